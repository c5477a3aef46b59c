// The manager-card approval ("Please Provide Reason"): a reason, approved by a manager's staff card.
#pragma once

#include "loginforms/ReasonDialog.h"

class QLineEdit;
class QPushButton;
class TManagerApprovalController;

// The manager swipes a card into edt_Card_Info (the reader ends it with Enter): the card is read by the
// card-only rules in the dialog's own words, its user looked up and named in edt_User_On_Card. Confirm
// loads that manager's roles and approves with the grid's current reason when they hold Needed_Role.
class TReasonByCardForm : public TReasonDialog
{
    Q_OBJECT
public:
    TReasonByCardForm(const TTerminalScope &scope, const QString &Needed_Role, const QString &Reason_Category,
                      QWidget *parent = nullptr);

    QString Needed_Role() const;
    // The manager who approved (their name), after Accepted.
    QString AuthorizedUser;
    QString AuthorizedUserId;

    QLineEdit *edt_Card_Info = nullptr;
    QLineEdit *edt_User_On_Card = nullptr;
    QPushButton *btn_Clear = nullptr;
    TManagerApprovalController *controller() const { return m_controller; }

public Q_SLOTS:
    void CheckCardInfo();
    void ClearCard();

protected:
    void btn_ConfirmClick() override;
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    TManagerApprovalController *m_controller = nullptr;
};
