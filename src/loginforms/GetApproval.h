// The approval entry: a reason and, where the user may not act alone, a manager's approval, for the actions
// that need both (reopening an order, voiding after the kitchen send).
#pragma once

#include "core/ControllerPorts.h"
#include "core/TerminalScope.h"
#include "login/ApprovalReasons.h"

#include <functional>

class QWidget;
class TTickSource;
class TTouchKeyboard;

namespace Approvals {

// Asks for a reason of `Reason_Category` and an authoriser who holds `Needed_Role`. A user who holds the
// role only picks a reason (TReasonWithAuthorityForm) and is the authoriser; anyone else gets the approval
// hub, where a manager approves by card, by PIN or from a phone. Approved with the authoriser's name and
// the reason, or (any cancel) not approved with both empty. Nothing is written to the data module: the
// user logged in stays logged in with their own roles. Every dialog runs through the dialog factory.
// `keyboard` is the program's on-screen keyboard for the reason dialogs (null: none).
TApprovalAnswer getApproval(const TTerminalScope &scope, const QString &Reason_Category, const QString &Needed_Role,
                            QWidget *parent = nullptr, TTickSource *ticks = nullptr,
                            TTouchKeyboard *keyboard = nullptr);

// The approval port of a screen controller (TControllerPorts::approve): getApproval with the scope as it
// stands when the approval is asked for.
std::function<TApprovalAnswer(const QString &Reason_Category, const QString &Role_ID)>
ApprovalPort(std::function<TTerminalScope()> scope, QWidget *parent = nullptr, TTouchKeyboard *keyboard = nullptr);

} // namespace Approvals
