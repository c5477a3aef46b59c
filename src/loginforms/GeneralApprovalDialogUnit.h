// The remote-approval dialog ("Request Manager Approval"): a reason, approved by a manager from their phone.
#pragma once

#include "loginforms/ReasonDialog.h"

class QComboBox;
class QLabel;
class QProgressBar;
class TRemoteApprovalController;
class TTickSource;

// Lists the managers who hold Needed_Role in cb_Users ("Choose Manager" first, carrying the id "0");
// "Reuest Approval" sends the chosen manager a request with the grid's current reason and waits, the
// progress bar and "Waiting... (n s)" counting down the waiting period. The manager's "Approved" closes
// the dialog with Accepted; "Declined" and the end of the period show why and the dialog waits for a new
// request. Closing the dialog ends the wait, and answers after that change nothing.
class TGeneralApprovalDialog : public TReasonDialog
{
    Q_OBJECT
public:
    // `ticks` drives the countdown (null: a one-second timer).
    TGeneralApprovalDialog(const TTerminalScope &scope, const QString &Needed_Role, const QString &Reason_Category,
                           TTickSource *ticks = nullptr, QWidget *parent = nullptr);

    QString Needed_Role() const;
    QString Requester_Name() const;
    QString Requester_ID() const;
    // The manager the request went to (the authoriser), after Accepted.
    QString Selected_Approver_Name;
    // The id carried by the chosen item of cb_Users; empty for "Choose Manager".
    QString SelectedApprover_ID() const;

    QComboBox *cb_Users = nullptr;
    QPushButton *btn_Request_Approval = nullptr;
    QProgressBar *ProgressBar1 = nullptr;
    QLabel *lbl_Status = nullptr;
    TRemoteApprovalController *controller() const { return m_controller; }

protected:
    void btn_ConfirmClick() override;
    void done(int result) override;

private:
    void fillManagers();
    void showCountdown(int secondsLeft);
    void showWaiting(bool waiting);

    TRemoteApprovalController *m_controller = nullptr;
};
