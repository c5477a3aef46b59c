// The remote approval: a request sent to a manager's phone, and the wait for the answer.
#pragma once

#include "api/ApprovalService.h"
#include "core/AsyncRequestGuard.h"
#include "core/ControllerPorts.h"
#include "core/TerminalScope.h"
#include "core/TickSource.h"

#include <QObject>
#include <QPointer>

enum class TRemoteApprovalState {
    Loading, // the managers are being loaded
    Idle,    // a request can be sent
    Sending, // the request is on its way
    Waiting, // the manager has it; the status is checked until the answer or the end of the waiting period
};

// Loads the managers who hold the role, sends one of them a request and waits for the answer: every tick
// (a second) counts down the waiting period (`Remote_Approval_Waiting_Period` of the scope), and whenever
// the seconds left are a multiple of 3 the request's status is checked. "Approved" (in any letter case)
// approves; "Declined" and the end of the period stop the wait, and a new request can be sent.
//
// Each status answer counts only for the request it asked about and only while that request is waited
// for: an answer that comes late, after the wait stopped or a newer request was sent, is dropped. A
// request whose answer names no Request_ID is a failed one, and a manager without an id is refused
// before anything is sent.
class TRemoteApprovalController : public QObject
{
    Q_OBJECT
public:
    static constexpr int PollingInterval = 3;
    static constexpr int TickMs = 1000;
    static inline const QString ApproversError =
        QStringLiteral("We did not find any manager with the required authority");

    // `ticks` drives the countdown (null: a timer of the controller's own).
    TRemoteApprovalController(const TTerminalScope &scope, const QString &Needed_Role, TControllerPorts ports,
                              TTickSource *ticks = nullptr, QObject *parent = nullptr);
    ~TRemoteApprovalController() override;

    QString Needed_Role() const { return m_role; }
    // The logged-in user, as the scope named them.
    QString Requester_Name() const { return m_scope.LoggedIn_Waiter_Name; }
    QString Requester_ID() const { return m_scope.LoggedIn_Waiter_ID; }
    TRemoteApprovalState state() const { return m_state; }
    TAsyncRequestGuard *guard() const { return m_guard; }
    const TApproversDataSet &Approvers() const { return m_approvers; }

    QString Selected_Approver_Name() const { return m_approverName; }
    qint64 Selected_Approver_ID() const { return m_approverId; }
    QString ChosenReason() const { return m_chosenReason; }
    QString CurrentRequestID() const { return m_requestId; }
    int ExpireSeconds() const { return m_expireSeconds; }
    int WaitingPeriod() const { return m_scope.Remote_Approval_Waiting_Period; }

    // Asks for the managers who hold the role; approversLoaded follows (with none after a failure, which
    // is told).
    void LoadApprovers();
    // Sends the request to the manager of row `row` of Approvers() (-1: "Choose Manager") for `reason`:
    // "Please Add Reason!" without reasons, "Please Choose Manager!" without a manager.
    void RequestApproval(int row, bool haveReasons, const QString &reason);
    // The dialog closed: the wait ends and nothing late acts.
    void Cancel();

Q_SIGNALS:
    void approversLoaded();
    void stateChanged(TRemoteApprovalState state);
    // The seconds left of the waiting period.
    void countdown(int secondsLeft);
    void approved();

private:
    void setState(TRemoteApprovalState state);
    void startWaiting(const QString &Request_ID);
    void stopWaiting();
    void tick();
    void checkStatus();
    void statusArrived(const QString &Request_ID, const TApprovalStatusDto &status, const QString &error);

    TTerminalScope m_scope;
    QString m_role;
    TControllerPorts m_ports;
    QPointer<TTickSource> m_ticks;
    TAsyncRequestGuard *m_guard = nullptr;
    TRequestTicket m_ticket;
    TRemoteApprovalState m_state = TRemoteApprovalState::Loading;
    TApproversDataSet m_approvers;
    QString m_approverName;
    qint64 m_approverId = 0;
    QString m_chosenReason;
    QString m_requestId;
    int m_expireSeconds = 0;
};
