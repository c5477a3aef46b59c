/*
 * Runs the day close's statements on one outlet: tenant() puts the scope's three ids ahead of the
 * caller's parameters, and run() fills in the tenant conditions, executes, and hands back the
 * executed statement for its rows to be read.
 */
#include "backoffice/CloseDaySql.h"

#include "backoffice/CloseDayService.h"
#include "core/Tenant.h"

namespace CloseDaySql {

TDatabaseParameters tenant(const TCloseDayScope &scope, TDatabaseParameters extra)
{
    return TenantFilter::Parameters(TTenant::fromIds(scope.CustomerID, scope.RestaurantID, scope.OutletID),
                                    std::move(extra));
}

std::unique_ptr<TSqlStatement> run(const QSqlDatabase &db, const QString &sql, const TDatabaseParameters &parameters)
{
    auto statement = std::make_unique<TSqlStatement>(db, TenantFilter::Sql(sql), parameters);
    statement->exec();
    return statement;
}

std::unique_ptr<TSqlStatement> run(const QSqlDatabase &db, const char *sql, const TDatabaseParameters &parameters)
{
    // Converts the text as Latin-1 and goes through the QString overload, so both forms are
    // filtered and run alike.
    return run(db, QString::fromLatin1(sql), parameters);
}

} // namespace CloseDaySql
