#pragma once

#include "api/FetchRolesOfPosUser.h"

#include <QList>
#include <QString>
#include <QStringList>

class TDataModule1;
class TMyRoles;

// Every role identifier the terminal checks; the back office assigns them to users.
namespace TRoleIds {
inline const QString Waiter_OpenNewOrder = QStringLiteral("Waiter_OpenNewOrder");
inline const QString Waiter_SendToKitchen = QStringLiteral("Waiter_SendToKitchen");
inline const QString Waiter_AddItemToOrder = QStringLiteral("Waiter_AddItemToOrder");
inline const QString Waiter_OpenPrice = QStringLiteral("Waiter_OpenPrice");
inline const QString Cashier_PrintCustomerCheck = QStringLiteral("Cashier_PrintCustomerCheck");
inline const QString Cashier_CanCloseOrder = QStringLiteral("Cashier_CanCloseOrder");
inline const QString Cashier_FastReports = QStringLiteral("Cashier_FastReports");
inline const QString Cashier_IncreaseDecreaseCashBox = QStringLiteral("Cashier_IncreaseDecreaseCashBox");
inline const QString Cashier_CreditCustomersPayments = QStringLiteral("Cashier_CreditCustomersPayments");
inline const QString Cashier_ModifyCreditCustomersPayments = QStringLiteral("Cashier_ModifyCreditCustomersPayments");
inline const QString Supervisor_GiveDiscount = QStringLiteral("Supervisor_GiveDiscount");
inline const QString Supervisor_MoveItem = QStringLiteral("Supervisor_MoveItem");
inline const QString Supervisor_AddComplimentaryItem = QStringLiteral("Supervisor_AddComplimentaryItem");
inline const QString Supervisor_ReOpenOrder = QStringLiteral("Supervisor_ReOpenOrder");
inline const QString Supervisor_VoidAfterKitchen = QStringLiteral("Supervisor_VoidAfterKitchen");
inline const QString Supervisor_SwitchTable = QStringLiteral("Supervisor_SwitchTable");
inline const QString Supervisor_SwitchWaiters = QStringLiteral("Supervisor_SwitchWaiters");
inline const QString Supervisor_CloseWorkingDate = QStringLiteral("Supervisor_CloseWorkingDate");
inline const QString Supervisor_ChangeWorkingDay = QStringLiteral("Supervisor_ChangeWorkingDay");
inline const QString Supervisor_ManageCreditCustomers = QStringLiteral("Supervisor_ManageCreditCustomers");
inline const QString Reporting_GenerateReports = QStringLiteral("Reporting_GenerateReports");
inline const QString Reporting_GenerateCharts = QStringLiteral("Reporting_GenerateCharts");
} // namespace TRoleIds

// What a missing role means to its caller.
enum class TMissingRole {
    NoPrivilegeMessage, // "No Privilege!" and the action does nothing
    PaymentMessage,     // "You do not have permission to receive payments!"
    OperationInvalid,   // an order operation answers "Invalid" with "No Privilege!"
    ControlHidden,      // the control it guards is hidden
    ControlDisabled,    // the control it guards stays disabled
    ApprovalHub,        // a manager can approve instead
};

// One row of the role table: the role and what it guards.
struct TRoleGuard {
    QString Role_ID;
    QString Guards;
    TMissingRole OnMissing;
};

namespace Roles {

inline const QString NoPrivilegeText = QStringLiteral("No Privilege!");
inline const QString NoPaymentPermissionText = QStringLiteral("You do not have permission to receive payments!");

// The whole table, one row per role identifier.
const QList<TRoleGuard> &RoleTable();
QStringList AllRoleIds();

// The one role check of the terminal: the identifier whole and in the same letter case among the roles
// of the user logged in now. Nobody logged in holds no role, whatever the last login left behind.
bool HasRole(const TDataModule1 *dataModule, const QString &Role_ID);
// The same on the program's data module.
bool HasRole(const QString &Role_ID);
// True when the user holds at least one of the roles.
bool HasAnyRole(const TDataModule1 *dataModule, const QStringList &Role_IDs);

} // namespace Roles

// Replaces the user's roles with those the back office delivered, in their order.
void FillMyRolesQ(TMyRoles &MyRolesQ, const TPosRolesDataSet &Roles);
