// The login by staff card only ("Login", login method "Card Only"): the form over the login controller.
#pragma once

#include "loginforms/CardLoginForm.h"

// Once the card is read its user's roles are loaded too; Login then writes the user, the name and the roles into
// the data module in one step.
class TLoginByCardForm : public TCardLoginForm
{
    Q_OBJECT
public:
    // `scope` gives the tenant; `commit` receives the login.
    TLoginByCardForm(TTerminalScope scope, TLoginController::TCommitLogin commit, TShowMessageFunc showMessage = {},
                     QWidget *parent = nullptr);

public Q_SLOTS:
    void btn_SaveClick() override;

protected:
    void cardRefused() override;
    void cardAccepted() override;
};
