// The login by staff card and PIN ("Login", login method "Card with Password"): the form over the login controller.
#pragma once

#include "loginforms/CardLoginForm.h"

// Once the card is read and its user named, the PIN comes from the keypad; Login checks it with the back office,
// loads the user's roles and only when both have succeeded writes the user, the name and the roles into the data
// module, in one step. While a request runs the keypad and Reset are disabled too, so a double press never sends the
// PIN twice.
class TLoginByCardAndPasswordForm : public TCardLoginForm
{
    Q_OBJECT
public:
    static constexpr int PinLength = 4;

    // `scope` gives the tenant; `commit` receives the login.
    TLoginByCardAndPasswordForm(TTerminalScope scope, TLoginController::TCommitLogin commit,
                                TShowMessageFunc showMessage = {}, QWidget *parent = nullptr);

    QLineEdit *edt_Password = nullptr;
    QList<QPushButton *> btn_Digits; // index = the digit
    QPushButton *btn_Reset = nullptr;

public Q_SLOTS:
    void btn_SaveClick() override;

protected:
    void cardRefused() override;
    void cardAccepted() override;

private:
    void appendDigit(QChar digit);
};
