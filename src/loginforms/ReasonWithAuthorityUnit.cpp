/*
 * A reason dialog for a user who already holds the role. The base TReasonDialog supplies the
 * reasons grid and busy state. Confirming stores the grid's current reason in ChosenReason and
 * closes with Accepted, with no manager check.
 */
#include "loginforms/ReasonWithAuthorityUnit.h"

#include "controls/DialogFactory.h"
#include "login/ReasonsController.h"

#include <QVBoxLayout>

TReasonWithAuthorityForm::TReasonWithAuthorityForm(const TTerminalScope &scope, const QString &Reason_Category,
                                                   QWidget *parent)
    : TReasonDialog(scope, Reason_Category, TReasonsController::AuthorityLoadError,
                    QStringLiteral("TReasonWithAuthorityForm"), QStringLiteral("Confirm"),
                    QStringLiteral("btn_Confirm"), parent)
{
    setWindowTitle(QStringLiteral("Please Provide Reason"));
    resize(640, 560);
    applyStyle();
}

void TReasonWithAuthorityForm::btn_ConfirmClick()
{
    if (isBusy())
        return;
    // With no reason in the grid the user is told so and the dialog stays open.
    if (!haveReasons()) {
        Dialogs().message(this, QStringLiteral("Please Add Reason!"));
        return;
    }
    // ChosenReason is set before accept(), because callers read it once the Accepted result is
    // back.
    ChosenReason = currentReason();
    accept();
}
