// The login by user and PIN ("Log In By Numbers"): the form over the login controller.
#pragma once

#include "api/FetchPosUsers.h"
#include "login/LoginController.h"
#include "loginforms/UserMessageUnit.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;
class TActivityIndicator;
class TLoginController;

// The user list is loaded when the form is created; Login checks the PIN with the back office, then loads
// the user's roles, and only when both have succeeded writes the user and the roles into the data module,
// in one step, and closes with Accepted. While a request runs nothing can start a second one; an answer
// that arrives after the form was closed changes nothing. The flow is the login controller's; the form
// holds the widgets, the keypad and the keys.
class TLogInNumbersForm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int PinLength = 4;

    // `scope` gives the tenant; `commit` receives the login (the data module's, from the login's own unit).
    TLogInNumbersForm(TTerminalScope scope, TLoginController::TCommitLogin commit, TShowMessageFunc showMessage = {},
                      QWidget *parent = nullptr);
    ~TLogInNumbersForm() override;

    QComboBox *cb_Users = nullptr;
    QLineEdit *edt_Password = nullptr;
    QList<QPushButton *> btn_Digits; // index = the digit
    QPushButton *btn_Backspace = nullptr;
    QPushButton *btn_Reset = nullptr;
    QPushButton *btn_Save = nullptr;
    QPushButton *btn_Cancel = nullptr;
    TActivityIndicator *ActivityIndicator1 = nullptr;

    // The users as loaded (none before the answer or after a failed load); item k of cb_Users is row k - 1.
    const std::optional<TPosUsersDataSet> &UsersCDS() const;
    // A request is running: keypad, user list, Login and Cancel are disabled.
    bool isBusy() const;
    TLoginController *controller() const { return m_controller; }

    // The user and name captured when Login was pressed.
    QString LUserId;
    QString LUserName;

public Q_SLOTS:
    void LoadUsersFromApi();
    void btn_SaveClick();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    void buildLayout();
    void showBusy(bool busy);
    void fillUsers();
    void appendDigit(QChar digit);
    void backspace();

    TShowMessageFunc m_showMessage;
    TLoginController *m_controller = nullptr;
};
