// The role table and the one role check.
#pragma once

#include "api/FetchRolesOfPosUser.h"
#include "core/TerminalConstants.h"

#include <QList>
#include <QString>
#include <QStringList>

class TDataModule1;
class TMyRoles;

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
// A role identifier in words for people ("Supervisor_VoidAfterKitchen" is "Supervisor: Void After Kitchen").
QString RoleCaption(const QString &Role_ID);

// The one role check of the terminal: the identifier whole and in the same letter case among the roles
// of the user logged in now. Nobody logged in holds no role, whatever the last login left behind.
bool HasRole(const TDataModule1 *dataModule, const QString &Role_ID);
// True when the user holds at least one of the roles.
bool HasAnyRole(const TDataModule1 *dataModule, const QStringList &Role_IDs);

} // namespace Roles

// Replaces the user's roles with those the back office delivered, in their order.
void FillMyRolesQ(TMyRoles &MyRolesQ, const TPosRolesDataSet &Roles);
