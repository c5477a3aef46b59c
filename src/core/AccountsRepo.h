// The chart-of-accounts repository: the accounts of one fixed range, as every account picker reads them.
#pragma once

#include "core/TerminalConstants.h"
#include "core/TerminalScope.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

// One account of the local chart (CustomersCOA) as a picker offers it: the name shown, the id kept.
struct TAccountRow {
    qint64 Account_ID = 0;
    QString Account_Name;

    bool operator==(const TAccountRow &other) const = default;
};
using TAccountRows = QList<TAccountRow>;

// The accounts of a range (TAccountRanges) in the restaurant's local chart of accounts. The payment
// screens and the credit-customer payments offer only active accounts; the station's cash-box choice
// offers every cash box, active or not. Database failures raise EDatabaseError.
namespace AccountsRepo {

enum class TActivity {
    ActiveOnly, // isActive = 1
    Any,
};

// The accounts of `range` of the tenant's customer and restaurant, ordered by Account_Name (then by id).
TAccountRows inRange(const QSqlDatabase &connection, const TTenant &tenant, TAccountRange range,
                     TActivity activity = TActivity::ActiveOnly);
inline TAccountRows inRange(const TTerminalScope &scope, TAccountRange range,
                            TActivity activity = TActivity::ActiveOnly)
{
    return inRange(scope.Connection, scope.Tenant, range, activity);
}

// The station settings' cash-box list: every account of the cash-box range, whether active or not.
inline TAccountRows cashBoxes(const TTerminalScope &scope)
{
    return inRange(scope, TAccountRanges::CashBoxes, TActivity::Any);
}

// The receivable account of a credit customer: the parent account plus the customer's id, or 0 for an id
// that the range cannot hold (below 1 or above 9999).
constexpr qint64 creditCustomerAccount(qint64 customerId)
{
    const qint64 account = TAccountRanges::CreditCustomersParent + customerId;
    return TAccountRanges::CreditCustomers.contains(account) ? account : 0;
}

// The index of `accountId` in `rows`, or -1; an id text that is empty or not a number is found nowhere.
int indexOf(const TAccountRows &rows, qint64 accountId);
int indexOf(const TAccountRows &rows, const QString &accountIdText);

} // namespace AccountsRepo
