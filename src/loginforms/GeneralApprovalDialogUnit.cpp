/*
 * Builds the remote-approval dialog on TReasonDialog's reason grid. It adds a side panel with the
 * manager list, a status line and a progress bar, and runs over a TRemoteApprovalController. The
 * constructor starts loading approvers: approversLoaded refills cb_Users, stateChanged shows the
 * waiting widgets only in Waiting, and countdown updates them. The base's confirm button sends the
 * chosen manager's row and the current reason. The controller's approved signal copies the
 * approver and reason, then accepts. done cancels the controller before the dialog closes.
 */
#include "loginforms/GeneralApprovalDialogUnit.h"

#include "controls/BusyWidgets.h"
#include "controls/UFetchingDataForm.h"
#include "login/ReasonsController.h"
#include "login/RemoteApprovalController.h"
#include "loginforms/LoginFormStyle.h"

#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

TGeneralApprovalDialog::TGeneralApprovalDialog(const TTerminalScope &scope, const QString &Needed_Role,
                                               const QString &Reason_Category, TTickSource *ticks, QWidget *parent)
    : TReasonDialog(scope, Reason_Category, TReasonsController::AuthorityLoadError,
                    QStringLiteral("TGeneralApprovalDialog"), QStringLiteral("Reuest Approval"),
                    QStringLiteral("btn_Request_Approval"), parent)
{
    setWindowTitle(QStringLiteral("Request Manager Approval"));
    // btn_Request_Approval names the base's btn_Confirm; it is not a second button.
    btn_Request_Approval = btn_Confirm;

    auto *heading = new QLabel(QStringLiteral("Manager Mobile"), this);
    heading->setProperty("heading", true);
    side()->addWidget(heading);
    side()->addWidget(new QLabel(QStringLiteral("User With Authorization"), this));
    cb_Users = new QComboBox(this);
    cb_Users->setObjectName(QStringLiteral("cb_Users"));
    cb_Users->setMinimumWidth(320);
    cb_Users->setMaxVisibleItems(8);
    cb_Users->addItem(QStringLiteral("Choose Manager"), QStringLiteral("0"));
    side()->addWidget(cb_Users);
    side()->addSpacing(12);
    lbl_Status = new QLabel(this);
    lbl_Status->setObjectName(QStringLiteral("lbl_Status"));
    lbl_Status->setAlignment(Qt::AlignCenter);
    side()->addWidget(lbl_Status);
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    side()->addWidget(ProgressBar1);
    side()->addStretch(1);
    // The status line and the progress bar stay hidden until the controller enters Waiting.
    showWaiting(false);
    resize(920, 560);
    applyStyle();

    m_controller = new TRemoteApprovalController(scope, Needed_Role, ports(), ticks, this);
    busy()->watch(m_controller->guard());
    // The progress bar shows the wait; the turning indicator only the loading and the sending.
    auto indicate = [this] {
        ActivityIndicator1->setVisible(isBusy() && m_controller->state() != TRemoteApprovalState::Waiting);
    };
    connect(m_controller->guard(), &TAsyncRequestGuard::busyChanged, this, indicate);
    connect(reasons()->guard(), &TAsyncRequestGuard::busyChanged, this, indicate);
    connect(m_controller, &TRemoteApprovalController::stateChanged, this, indicate);
    connect(m_controller, &TRemoteApprovalController::approversLoaded, this, &TGeneralApprovalDialog::fillManagers);
    connect(m_controller, &TRemoteApprovalController::countdown, this, &TGeneralApprovalDialog::showCountdown);
    connect(m_controller, &TRemoteApprovalController::stateChanged, this,
            [this](TRemoteApprovalState state) { showWaiting(state == TRemoteApprovalState::Waiting); });
    connect(m_controller, &TRemoteApprovalController::approved, this, [this] {
        // Both values are copied before accept(), so they can be read once exec returns.
        Selected_Approver_Name = m_controller->Selected_Approver_Name();
        ChosenReason = m_controller->ChosenReason();
        accept();
    });
    m_controller->LoadApprovers();
}

QString TGeneralApprovalDialog::Needed_Role() const
{
    return m_controller->Needed_Role();
}

QString TGeneralApprovalDialog::Requester_Name() const
{
    return m_controller->Requester_Name();
}

QString TGeneralApprovalDialog::Requester_ID() const
{
    return m_controller->Requester_ID();
}

QString TGeneralApprovalDialog::SelectedApprover_ID() const
{
    // Index 0 is the placeholder, so it gives an empty string, not its "0".
    return cb_Users->currentIndex() > 0 ? cb_Users->currentData().toString() : QString();
}

void TGeneralApprovalDialog::fillManagers()
{
    // The list is rebuilt from scratch, so a second load does not repeat managers. Row i of
    // Approvers() ends up at index i + 1, with its Manager_ID stored as text.
    cb_Users->clear();
    cb_Users->addItem(QStringLiteral("Choose Manager"), QStringLiteral("0"));
    for (const TApproverRow &m : m_controller->Approvers())
        cb_Users->addItem(m.Manager_Name, QString::number(m.Manager_ID));
    cb_Users->setCurrentIndex(0);
}

void TGeneralApprovalDialog::showWaiting(bool waiting)
{
    ProgressBar1->setVisible(waiting);
    lbl_Status->setVisible(waiting);
    if (waiting) {
        // qMax keeps the range at least 0 to 1: a WaitingPeriod of 0 would give 0 to 0, which
        // QProgressBar draws as an endless busy bar.
        ProgressBar1->setRange(0, qMax(1, m_controller->WaitingPeriod()));
        showCountdown(m_controller->ExpireSeconds());
    }
}

void TGeneralApprovalDialog::showCountdown(int secondsLeft)
{
    // A negative count sets the bar to 0, while the label shows the number as given.
    ProgressBar1->setValue(qMax(0, secondsLeft));
    lbl_Status->setText(QStringLiteral("Waiting... (%1 s)").arg(secondsLeft));
}

void TGeneralApprovalDialog::btn_ConfirmClick()
{
    // The placeholder shifts indices by one: the first manager, at index 1, is sent as row 0, and
    // "Choose Manager" is sent as −1.
    m_controller->RequestApproval(cb_Users->currentIndex() - 1, haveReasons(), currentReason());
}

void TGeneralApprovalDialog::done(int result)
{
    m_controller->Cancel();
    TReasonDialog::done(result);
}
