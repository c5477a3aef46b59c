/*
 * Runs the approval dialog an action needs and returns the outcome as a TApprovalAnswer. A user
 * who holds the role confirms a reason, and anyone else goes through the approval hub.
 */
#include "loginforms/GetApproval.h"

#include "controls/DialogFactory.h"
#include "controls/UPosTouchKeyboard.h"
#include "loginforms/ApprovalHubUnit.h"
#include "loginforms/ReasonWithAuthorityUnit.h"

#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcApproval, "pelvoro.login.approval")

namespace Approvals {

TApprovalAnswer getApproval(const TTerminalScope &scope, const QString &Reason_Category, const QString &Needed_Role,
                            QWidget *parent, TTickSource *ticks, TTouchKeyboard *keyboard)
{
    // The default answer is what every cancelled dialog returns.
    TApprovalAnswer answer;
    if (scope.hasRole(Needed_Role)) {
        TReasonWithAuthorityForm form(scope, Reason_Category, parent);
        form.setKeyboard(keyboard);
        if (Dialogs().exec(form) != QDialog::Accepted)
            return answer;
        answer.Approved = true;
        answer.AuthorizedBy = scope.LoggedIn_Waiter_Name;
        answer.Reason = form.ChosenReason;
    } else {
        TApprovalHubForm hub(scope, Needed_Role, Reason_Category, parent, ticks, keyboard);
        if (Dialogs().exec(hub) != QDialog::Accepted)
            return answer;
        answer.Approved = true;
        answer.AuthorizedBy = hub.AuthorizedUser;
        answer.Reason = hub.ChosenReason;
    }
    // Only approvals are logged; cancels return before this line.
    qCInfo(lcApproval).noquote() << Needed_Role << "approved for user" << scope.LoggedIn_Waiter_ID;
    return answer;
}

std::function<TApprovalAnswer(const QString &, const QString &)> ApprovalPort(std::function<TTerminalScope()> scope,
                                                                              QWidget *parent, TTouchKeyboard *keyboard)
{
    // The parent and keyboard are held as QPointer, so a port that outlives them passes null. The
    // scope is fetched again on each call, and no tick source is ever passed.
    return [scope = std::move(scope), owner = QPointer<QWidget>(parent),
            keyboard = QPointer<TTouchKeyboard>(keyboard)](const QString &Reason_Category, const QString &Role_ID) {
        return getApproval(scope ? scope() : TTerminalScope(), Reason_Category, Role_ID, owner.data(), nullptr,
                           keyboard.data());
    };
}

} // namespace Approvals
