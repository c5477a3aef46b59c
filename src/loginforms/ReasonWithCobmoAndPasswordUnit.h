// The manager-PIN approval ("Please Provide Reason"): a reason, approved by a manager chosen from the users
// with their PIN.
#pragma once

#include "loginforms/ReasonDialog.h"

#include <QList>

class QComboBox;
class QLineEdit;
class QPushButton;
class TManagerApprovalController;

// The users load when the dialog is created, on their own: a failed reasons load leaves the user list
// usable. Confirm checks the chosen manager's PIN with the back office, loads their roles and approves with
// the grid's current reason when they hold Needed_Role; the authoriser is the name chosen in cb_Users.
class TReasonWithCobmoAndPasswordForm : public TReasonDialog
{
    Q_OBJECT
public:
    static constexpr int PinLength = 4;

    TReasonWithCobmoAndPasswordForm(const TTerminalScope &scope, const QString &Needed_Role,
                                    const QString &Reason_Category, QWidget *parent = nullptr);

    QString Needed_Role() const;
    // The manager who approved (the name shown in the user list), after Accepted.
    QString AuthorizedUser;
    QString AuthorizedUserId;

    QComboBox *cb_Users = nullptr;
    QLineEdit *edt_Password = nullptr;
    QList<QPushButton *> btn_Digits; // index = the digit
    QPushButton *btn_Reset = nullptr;
    TManagerApprovalController *controller() const { return m_controller; }

protected:
    void btn_ConfirmClick() override;
    void done(int result) override;

private:
    void appendDigit(QChar digit);
    void fillUsers();

    TManagerApprovalController *m_controller = nullptr;
};
