// The day close's statements on its outlet: the tenant's conditions filled in and its ids bound.
#pragma once

#include "core/SqlStatement.h"

#include <QSqlDatabase>
#include <QString>
#include <memory>

struct TCloseDayScope;

namespace CloseDaySql {

// ":Customer_ID", ":Restaurant_ID" and ":Outlet_ID" of the scope's outlet, then `extra`.
TDatabaseParameters tenant(const TCloseDayScope &scope, TDatabaseParameters extra = {});
// Runs `sql` on `db`, its "{TENANT}" replaced by the tenant's conditions. Raises EDatabaseError.
std::unique_ptr<TSqlStatement> run(const QSqlDatabase &db, const QString &sql, const TDatabaseParameters &parameters);
std::unique_ptr<TSqlStatement> run(const QSqlDatabase &db, const char *sql, const TDatabaseParameters &parameters);

} // namespace CloseDaySql
