/*
 * Answers role questions for the logged-in user and describes the known roles. RoleTable lists
 * each guarded role with the actions it gates and how a missing role is handled, and AllRoleIds
 * returns its ids in table order. RoleCaption turns an id into readable words. HasRole reads the
 * data module's MyRolesQ, which FillMyRolesQ replaces from a roles data set.
 */
#include "login/RolesUnit.h"

#include "data/DataUnit1.h"

#include <algorithm>

namespace Roles {

const QList<TRoleGuard> &RoleTable()
{
    using namespace TRoleIds;
    using M = TMissingRole;
    // A function-local static, built once on first call and shared by every later caller.
    static const QList<TRoleGuard> table{
        {Waiter_OpenNewOrder, QStringLiteral("opening a new order; changing the delivery company of an order"),
         M::NoPrivilegeMessage},
        {Waiter_SendToKitchen, QStringLiteral("sending the order's new items to the kitchen"), M::NoPrivilegeMessage},
        {Waiter_AddItemToOrder, QStringLiteral("adding an item to an order; opening the extra-fees dialog"),
         M::NoPrivilegeMessage},
        {Waiter_OpenPrice, QStringLiteral("the calculator button of the price field of open-price items"),
         M::ControlHidden},
        {Cashier_PrintCustomerCheck, QStringLiteral("printing the customer check"), M::NoPrivilegeMessage},
        {Cashier_CanCloseOrder,
         QStringLiteral("the close and tips buttons of the orders screen; registering tips, validating a close, "
                        "taking the closing lock and closing an order"),
         M::OperationInvalid},
        {Cashier_FastReports, QStringLiteral("the quick-report buttons (also open to Reporting_GenerateReports)"),
         M::NoPrivilegeMessage},
        {Cashier_IncreaseDecreaseCashBox, QStringLiteral("the cash increase and cash decrease vouchers"),
         M::NoPrivilegeMessage},
        {Cashier_CreditCustomersPayments, QStringLiteral("receiving a payment from a credit customer"),
         M::PaymentMessage},
        {Cashier_ModifyCreditCustomersPayments,
         QStringLiteral("modifying, viewing the details of and deleting a credit-customer payment"),
         M::NoPrivilegeMessage},
        {Supervisor_GiveDiscount, QStringLiteral("the discount dialog"), M::NoPrivilegeMessage},
        {Supervisor_MoveItem, QStringLiteral("moving an item to another table's order"), M::NoPrivilegeMessage},
        {Supervisor_AddComplimentaryItem, QStringLiteral("the complimentary check box of the add-item dialog"),
         M::ControlDisabled},
        {Supervisor_ReOpenOrder, QStringLiteral("reopening an order (reason category \"Re-Open Reasons\")"),
         M::ApprovalHub},
        {Supervisor_VoidAfterKitchen,
         QStringLiteral("voiding items after the kitchen send (reason category \"Void Reasons\")"), M::ApprovalHub},
        {Supervisor_SwitchTable, QStringLiteral("the switch-table screen"), M::NoPrivilegeMessage},
        {Supervisor_SwitchWaiters, QStringLiteral("the switch-waiter screen"), M::NoPrivilegeMessage},
        {Supervisor_CloseWorkingDate, QStringLiteral("the close-working-day button"), M::NoPrivilegeMessage},
        {Supervisor_ChangeWorkingDay, QStringLiteral("the working-date form"), M::NoPrivilegeMessage},
        {Supervisor_ManageCreditCustomers,
         QStringLiteral("the credit-customer management, payments and outstanding-balances menus"),
         M::NoPrivilegeMessage},
        {Reporting_GenerateReports,
         QStringLiteral("the Reports menu after login; also accepted by the quick-report buttons"), M::ControlDisabled},
        {Reporting_GenerateCharts, QStringLiteral("the Charts menu after login"), M::ControlDisabled},
    };
    return table;
}

QString RoleCaption(const QString &Role_ID)
{
    // Only the first underscore splits group from name: "Supervisor_VoidAfterKitchen" gives
    // "Supervisor" and "VoidAfterKitchen". An id with no underscore has no group.
    const int split = Role_ID.indexOf(u'_');
    const QString group = split < 0 ? QString() : Role_ID.left(split);
    const QString name = split < 0 ? Role_ID : Role_ID.mid(split + 1);
    QString words;
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        // A capital after a small letter starts a word ("VoidAfter"); so does the last capital of a run before a
        // small letter ("POSUser" is "POS User").
        const bool startsWord =
            i > 0 && c.isUpper() &&
            (name.at(i - 1).isLower() || (i + 1 < name.size() && name.at(i + 1).isLower() && name.at(i - 1).isUpper()));
        // Further underscores in the name become spaces, so "a_b_c" reads "a: b c".
        if (c == u'_')
            words += u' ';
        else {
            if (startsWord)
                words += u' ';
            words += c;
        }
    }
    // Collapses the doubled spaces that consecutive underscores leave, and trims any at the ends.
    words = words.simplified();
    // Example: "Supervisor_VoidAfterKitchen" becomes "Supervisor: Void After Kitchen".
    return group.isEmpty() ? words : group + QStringLiteral(": ") + words;
}

QStringList AllRoleIds()
{
    QStringList ids;
    for (const TRoleGuard &g : RoleTable())
        ids << g.Role_ID;
    return ids;
}

bool HasRole(const TDataModule1 *dataModule, const QString &Role_ID)
{
    // A missing data module, an empty user id or the id "0" all mean nobody is logged in, and
    // nobody holds any role.
    if (!dataModule)
        return false;
    const QString &who = dataModule->LoggedIn_Waiter_ID;
    if (who.isEmpty() || who == QLatin1String("0"))
        return false;
    // MyRolesQ holds what FillMyRolesQ last wrote, so the answer follows the last committed login.
    return dataModule->MyRolesQ.hasRole(Role_ID);
}

bool HasAnyRole(const TDataModule1 *dataModule, const QStringList &Role_IDs)
{
    // An empty list gives false; otherwise true as soon as one id passes HasRole, in list order.
    return std::any_of(Role_IDs.cbegin(), Role_IDs.cend(), [&](const QString &id) { return HasRole(dataModule, id); });
}

} // namespace Roles

void FillMyRolesQ(TMyRoles &MyRolesQ, const TPosRolesDataSet &Roles)
{
    // Cleared first, so the roles of an earlier login never carry into the new one; rows are
    // appended in data-set order.
    MyRolesQ.clear();
    for (const TPosRoleRow &r : Roles)
        MyRolesQ.append(r.Role_ID, r.Role_Name, r.Role_Group);
}
