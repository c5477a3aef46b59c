/*
 * Reads the accounts of one id range from the restaurant's local chart and finds a chosen account
 * in the list read. inRange picks one of two statements, limits it to the tenant through the
 * {RESTAURANT} filter, binds the range's first and last ids, and copies each row into a
 * TAccountRow. The indexOf overloads then locate a picker's current id in those rows, from a
 * number or from text.
 */
#include "core/AccountsRepo.h"

#include "core/SqlStatement.h"
#include "core/Tenant.h"

namespace {

// Between includes both ends, so a range from 100 to 199 yields 100 and 199 too; ordering by id
// after the name keeps accounts of equal name in a fixed order.
const char *const ActiveAccountsInRangeSql =
    "Select Account_ID, Account_Name From CustomersCOA "
    "Where {RESTAURANT} And Account_ID Between :First_Account And :Last_Account And isActive = 1 "
    "Order By Account_Name, Account_ID";

// The cash-box choice of the station settings lists inactive boxes too.
const char *const AnyAccountsInRangeSql = "Select Account_ID, Account_Name From CustomersCOA "
                                          "Where {RESTAURANT} And Account_ID Between :First_Account And :Last_Account "
                                          "Order By Account_Name, Account_ID";

} // namespace

namespace AccountsRepo {

TAccountRows inRange(const QSqlDatabase &connection, const TTenant &tenant, TAccountRange range, TActivity activity)
{
    const char *sql = activity == TActivity::ActiveOnly ? ActiveAccountsInRangeSql : AnyAccountsInRangeSql;
    TSqlStatement q(connection, TenantFilter::Sql(QString::fromLatin1(sql)),
                    TenantFilter::RestaurantParameters(
                        tenant, {TDatabaseParameter::LargeInt(QStringLiteral("First_Account"), range.First),
                                 TDatabaseParameter::LargeInt(QStringLiteral("Last_Account"), range.Last)}));
    q.exec();
    TAccountRows rows;
    while (q.next())
        rows.append({q.largeInt(QStringLiteral("Account_ID")), q.text(QStringLiteral("Account_Name"))});
    return rows;
}

int indexOf(const TAccountRows &rows, qint64 accountId)
{
    // An id of zero or below is never searched for, so it gives -1 even if a row held it.
    if (accountId <= 0)
        return -1;
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).Account_ID == accountId)
            return i;
    }
    return -1;
}

int indexOf(const TAccountRows &rows, const QString &accountIdText)
{
    bool ok = false;
    // Spaces around the text are dropped: " 42 " finds id 42, while "" or "4a" fail the conversion
    // and give -1.
    const qint64 id = accountIdText.trimmed().toLongLong(&ok);
    return ok ? indexOf(rows, id) : -1;
}

} // namespace AccountsRepo
