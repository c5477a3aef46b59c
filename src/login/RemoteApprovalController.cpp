/*
 * Drives the remote approval as a small state machine: LoadApprovers goes Loading to Idle,
 * RequestApproval goes to Sending, a returned Request_ID goes to Waiting, and stopWaiting returns
 * to Idle. One ticket, kept in m_ticket, covers a request from sending to the end of the wait, and
 * every status check is tied to it. Each tick counts the waiting seconds down and polls on
 * multiples of PollingInterval.
 */
#include "login/RemoteApprovalController.h"

#include "core/TickSource.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcRemoteApproval, "pelvoro.login.remote-approval")

TRemoteApprovalController::TRemoteApprovalController(const TTerminalScope &scope, const QString &Needed_Role,
                                                     TControllerPorts ports, TTickSource *ticks, QObject *parent)
    : QObject(parent), m_scope(scope), m_role(Needed_Role), m_ports(std::move(ports)),
      m_ticks(ticks ? ticks : new TTickSource(this)), m_guard(new TAsyncRequestGuard(this))
{
    // Ticks from an injected source and from the controller's own timer reach the same slot, which
    // ignores them outside Waiting.
    connect(m_ticks, &TTickSource::tick, this, &TRemoteApprovalController::tick);
}

TRemoteApprovalController::~TRemoteApprovalController()
{
    // m_ticks is a QPointer, so an injected source that is already destroyed is skipped here.
    if (m_ticks)
        m_ticks->stop();
}

void TRemoteApprovalController::setState(TRemoteApprovalState state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged(state);
}

void TRemoteApprovalController::LoadApprovers()
{
    const TRequestTicket t = m_guard->start();
    if (!t.isValid())
        return;
    setState(TRemoteApprovalState::Loading);
    // Cleared before the fetch, so while loading and after a failure no row can be chosen.
    m_approvers.clear();
    TApprovalService::GetApproversAsync(m_scope.Tenant.Outlet_ID, m_role, ApproversError, m_guard->context(),
                                        m_guard->finishing(t, [this](std::optional<TApproversDataSet> approvers,
                                                                     const QString &error, const THttpResult &) {
                                            // Back to Idle on every answer, so after a failed load
                                            // RequestApproval still runs and refuses every row.
                                            setState(TRemoteApprovalState::Idle);
                                            if (!error.isEmpty() || !approvers) {
                                                m_ports.tell(error.isEmpty() ? ApproversError : error,
                                                             TMessageKind::Error);
                                            } else {
                                                m_approvers = std::move(*approvers);
                                                // No manager to ask is the same as a failed load.
                                                if (m_approvers.isEmpty())
                                                    m_ports.tell(ApproversError, TMessageKind::Error);
                                            }
                                            Q_EMIT approversLoaded();
                                        }));
}

void TRemoteApprovalController::RequestApproval(int row, bool haveReasons, const QString &reason)
{
    // Only Idle accepts a request; while Loading, Sending or Waiting the call is ignored without a
    // message.
    if (m_state != TRemoteApprovalState::Idle || m_guard->isClosed())
        return;
    if (!haveReasons) {
        m_ports.tell(QStringLiteral("Please Add Reason!"));
        return;
    }
    // A manager without an id (0 or not a number) is not asked: the request would go to nobody.
    if (row < 0 || row >= m_approvers.size() || m_approvers.at(row).Manager_ID <= 0) {
        m_ports.tell(QStringLiteral("Please Choose Manager!"));
        return;
    }
    const TRequestTicket t = m_guard->start();
    if (!t.isValid())
        return;
    // Kept beyond this request: the status checks of the wait reuse this ticket until stopWaiting
    // finishes it.
    m_ticket = t;
    const TApproverRow &manager = m_approvers.at(row);
    m_chosenReason = reason;
    m_approverName = manager.Manager_Name;
    m_approverId = manager.Manager_ID;
    m_requestId.clear();
    setState(TRemoteApprovalState::Sending);

    TApprovalRequest request;
    request.Customer_ID = m_scope.Tenant.Customer_ID;
    request.Restaurant_ID = m_scope.Tenant.Restaurant_ID;
    request.Outlet_ID = m_scope.Tenant.Outlet_ID;
    request.Requester_Name = Requester_Name();
    request.Target_Manager_ID = manager.Manager_ID;
    request.Request_Type = m_role;
    request.Request_Details = TApprovalService::RequestDetails(Requester_Name(), m_role);
    request.Reason_Text = reason;
    TApprovalService::InitiateRequestAsync(
        request, m_guard->context(),
        m_guard->whileCurrent(t, [this, t](const QString &Request_ID, const QString &error) {
            // An empty Request_ID counts as a failure, since no status could be checked without
            // it.
            if (!error.isEmpty() || Request_ID.isEmpty()) {
                m_guard->finish(t);
                setState(TRemoteApprovalState::Idle);
                m_ports.tell(QStringLiteral("Error: ") +
                                 (error.isEmpty() ? TApprovalService::InitiateErrorText : error),
                             TMessageKind::Error);
                return;
            }
            startWaiting(Request_ID);
        }));
}

void TRemoteApprovalController::startWaiting(const QString &Request_ID)
{
    m_requestId = Request_ID;
    // The countdown starts from the scope's waiting period, and countdown is emitted once with the
    // full value before the first tick.
    m_expireSeconds = m_scope.Remote_Approval_Waiting_Period;
    qCInfo(lcRemoteApproval).noquote() << "waiting" << m_expireSeconds << "s for request" << Request_ID;
    setState(TRemoteApprovalState::Waiting);
    Q_EMIT countdown(m_expireSeconds);
    if (m_ticks)
        m_ticks->start(TickMs);
}

void TRemoteApprovalController::stopWaiting()
{
    if (m_ticks)
        m_ticks->stop();
    // The request is over: every status answer still on its way is dropped from now on.
    m_guard->finish(m_ticket);
    m_ticket = TRequestTicket();
    setState(TRemoteApprovalState::Idle);
}

void TRemoteApprovalController::tick()
{
    if (m_state != TRemoteApprovalState::Waiting || m_guard->isClosed())
        return;
    // With a period of 10, the ticks show 9 down to 1 and status is checked at 9, 6 and 3. The
    // tick that reaches 0 ends the wait as expired, without a last check.
    --m_expireSeconds;
    Q_EMIT countdown(m_expireSeconds);
    // <= rather than ==, so a period of 0 or less expires on the first tick.
    if (m_expireSeconds <= 0) {
        stopWaiting();
        m_ports.tell(QStringLiteral("Request Expired. No response received."));
        return;
    }
    if (m_expireSeconds % PollingInterval == 0)
        checkStatus();
}

void TRemoteApprovalController::checkStatus()
{
    // The id is copied into the callback so statusArrived can tell an answer for an older request
    // from one for the current request.
    const QString id = m_requestId;
    TApprovalService::CheckStatusAsync(
        id, m_guard->context(),
        m_guard->whileCurrent(m_ticket, [this, id](const TApprovalStatusDto &status, const QString &error) {
            statusArrived(id, status, error);
        }));
}

void TRemoteApprovalController::statusArrived(const QString &Request_ID, const TApprovalStatusDto &status,
                                              const QString &error)
{
    // A failed check is skipped: the next one three seconds later tries again.
    if (m_state != TRemoteApprovalState::Waiting || Request_ID != m_requestId || !error.isEmpty())
        return;
    // Any other status, such as one still pending, leaves the wait running until the next check or
    // expiry.
    const QString &answer = status.Status;
    if (answer.compare(QLatin1String("Approved"), Qt::CaseInsensitive) == 0) {
        stopWaiting();
        qCInfo(lcRemoteApproval).noquote() << "request" << Request_ID << "approved by manager" << m_approverId;
        Q_EMIT approved();
    } else if (answer.compare(QLatin1String("Declined"), Qt::CaseInsensitive) == 0) {
        stopWaiting();
        // The manager's notes follow on a second line; an empty note leaves "Note: " with nothing
        // after it.
        m_ports.tell(QStringLiteral("Manager Declined the request.\nNote: ") + status.Notes);
    }
}

void TRemoteApprovalController::Cancel()
{
    // Unlike stopWaiting, this leaves the state as it is; tick checks isClosed, so a late tick
    // does nothing.
    if (m_ticks)
        m_ticks->stop();
    m_guard->close();
}
