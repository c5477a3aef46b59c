/*
 * Carries one manager approval through a TAsyncRequestGuard: each entry point takes a ticket
 * before sending, and wraps the answer with finishing or whileCurrent on that ticket. The card
 * path parses the card, reloads the users and keeps the matching active user for ConfirmCard. The
 * PIN path takes a row of the list LoadUsers fetched and validates the PIN. Both hand their ticket
 * to checkRoles, which approves when the user's roles include the needed one.
 */
#include "login/ManagerApprovalController.h"

#include "api/CorvaneApiHelpers.h"
#include "login/StaffCard.h"

#include <QLoggingCategory>
#include <algorithm>

Q_LOGGING_CATEGORY(lcManagerApproval, "pelvoro.login.approval")

namespace {

const QString InactiveText = QStringLiteral("The user is not active");
const QString BlockedText = QStringLiteral("The user is blocked");

} // namespace

TManagerApprovalController::TManagerApprovalController(const TTerminalScope &scope, const QString &Needed_Role,
                                                       TApproverMethod method, TControllerPorts ports, QObject *parent)
    : QObject(parent), m_scope(scope), m_role(Needed_Role), m_method(method), m_ports(std::move(ports)),
      m_guard(new TAsyncRequestGuard(this))
{}

void TManagerApprovalController::Cancel()
{
    // ReadCard, ConfirmCard and ConfirmPin test isClosed and return, so nothing of theirs starts
    // after Cancel.
    m_guard->close();
}

void TManagerApprovalController::ClearCard()
{
    // ReadCard clears these before every read, so a refused or failed card never leaves an earlier
    // manager for ConfirmCard.
    m_cardAccepted = false;
    m_cardUserId.clear();
    m_cardUserName.clear();
}

void TManagerApprovalController::ReadCard(const QString &typed)
{
    // Ignored while a request runs or after Cancel: a second swipe during a lookup is dropped, not
    // queued.
    if (isBusy() || m_guard->isClosed())
        return;
    ClearCard();
    const TStaffCard card = StaffCard::Parse(typed, TStaffCardVariant::ManagerCard, m_scope.Tenant);
    if (!card.Accepted) {
        m_ports.tell(card.Error);
        Q_EMIT cardRefused();
        return;
    }
    const TRequestTicket t = m_guard->start();
    if (!t.isValid())
        return;
    const QString usersError = QStringLiteral("Cannot verify card");
    // Every card reloads the whole user list and searches it by Card_ID; the id is captured by
    // value for the later callback.
    TFetchPosUsers::FetchAsync(
        m_scope.Tenant.Customer_ID, m_scope.Tenant.Restaurant_ID, usersError, m_guard->context(),
        m_guard->finishing(t, [this, usersError, id = card.Card_ID](std::optional<TPosUsersDataSet> users,
                                                                    const QString &error, const THttpResult &) {
            // The fetch's own error text wins; an empty error with no data falls back to
            // usersError.
            if (!error.isEmpty() || !users) {
                m_ports.tell(error.isEmpty() ? usersError : error, TMessageKind::Error);
                return;
            }
            // This replaces any list LoadUsers loaded, so row numbers the PIN path handed out now
            // index this newer list.
            m_users = std::move(users);
            const auto user = std::find_if(m_users->cbegin(), m_users->cend(),
                                           [&id](const TPosUserRow &row) { return row.Card_ID == id; });
            if (user == m_users->cend()) {
                m_ports.tell(QStringLiteral("User not found for this card."));
                Q_EMIT cardRefused();
                return;
            }
            // Unlike an unknown card, an inactive or blocked user gets no cardRefused signal;
            // m_cardAccepted stays false from ClearCard.
            if (!user->IsActive || user->IsBlocked) {
                m_ports.tell(!user->IsActive ? InactiveText : BlockedText);
                return;
            }
            m_cardUserId = user->User_ID;
            m_cardUserName = user->User_Name;
            m_cardAccepted = true;
            Q_EMIT cardUserFound(m_cardUserName);
        }));
}

void TManagerApprovalController::ConfirmCard(bool haveReasons, const QString &reason)
{
    if (isBusy() || m_guard->isClosed())
        return;
    // Reasons are checked before the card, so with neither the user sees only the reason message.
    if (!haveReasons) {
        m_ports.tell(NoReasonText);
        return;
    }
    if (!m_cardAccepted) {
        m_ports.tell(QStringLiteral("Please swipe a valid card first."));
        return;
    }
    const TRequestTicket t = m_guard->start();
    // The card stays accepted after the role check, so a refused or failed check can be confirmed
    // again without a new swipe.
    if (t.isValid())
        checkRoles(t, m_cardUserId, m_cardUserName, reason);
}

void TManagerApprovalController::LoadUsers()
{
    const TRequestTicket t = m_guard->start();
    if (!t.isValid())
        return;
    // Dropped before fetching, so after a failed load m_users stays empty and ConfirmPin answers
    // "Please choose a user!" for every row.
    m_users.reset();
    const QString usersError = QStringLiteral("Cannot load users");
    TFetchPosUsers::FetchAsync(m_scope.Tenant.Customer_ID, m_scope.Tenant.Restaurant_ID, usersError, m_guard->context(),
                               m_guard->finishing(t, [this, usersError](std::optional<TPosUsersDataSet> users,
                                                                        const QString &error, const THttpResult &) {
                                   if (!error.isEmpty() || !users) {
                                       m_ports.tell(error.isEmpty() ? usersError : error, TMessageKind::Error);
                                       return;
                                   }
                                   m_users = std::move(users);
                                   Q_EMIT usersLoaded();
                               }));
}

void TManagerApprovalController::ConfirmPin(int row, const QString &pin, bool haveReasons, const QString &reason)
{
    if (isBusy() || m_guard->isClosed())
        return;
    if (!haveReasons) {
        m_ports.tell(NoReasonText);
        return;
    }
    // Row -1 (none chosen) and rows past the end are refused; so is any row before a list has been
    // loaded.
    if (row < 0 || !m_users || row >= m_users->size()) {
        m_ports.tell(QStringLiteral("Please choose a user!"));
        return;
    }
    const TPosUserRow user = m_users->at(row);
    // An inactive or blocked manager approves nothing, whichever way they prove who they are.
    if (!user.IsActive || user.IsBlocked) {
        m_ports.tell(!user.IsActive ? InactiveText : BlockedText);
        return;
    }
    const QString typed = pin.trimmed();
    // Only the length is checked here: " 1234 " passes as "1234"; whether it is the user's PIN is
    // the request's answer.
    if (typed.size() < PinLength) {
        m_ports.tell(QStringLiteral("Please enter 4-digit PIN!"));
        return;
    }
    const TRequestTicket t = m_guard->start();
    if (!t.isValid())
        return;
    // whileCurrent, not finishing: a valid PIN keeps the ticket open for checkRoles, so the error
    // branch below finishes the ticket itself.
    TCorvaneApi::PostMultipartOkAsync(
        QStringLiteral("POSUsers/ValidatePOSUserPIN"),
        {{QStringLiteral("Customer_ID"), m_scope.Tenant.Customer_ID},
         {QStringLiteral("Restaurant_ID"), m_scope.Tenant.Restaurant_ID},
         {QStringLiteral("User_ID"), user.User_ID},
         {QStringLiteral("PIN"), typed}},
        QStringLiteral("Validation Error"), m_guard->context(),
        m_guard->whileCurrent(t, [this, t, user, reason](const QString &error, const THttpResult &) {
            if (!error.isEmpty()) {
                m_guard->finish(t);
                Q_EMIT pinRejected();
                m_ports.tell(error, TMessageKind::Error);
                return;
            }
            checkRoles(t, user.User_ID, user.User_Name, reason);
        }));
}

void TManagerApprovalController::checkRoles(const TRequestTicket &t, const QString &userId, const QString &userName,
                                            const QString &reason)
{
    const bool card = m_method == TApproverMethod::Card;
    const QString rolesError = card ? QStringLiteral("Auth error") : QStringLiteral("Auth Error");
    TFetchRolesOfPosUser::FetchAsync(
        m_scope.Tenant.Customer_ID, m_scope.Tenant.Restaurant_ID, userId, rolesError, m_guard->context(),
        m_guard->finishing(t, [this, card, rolesError, userId, userName, reason](
                                  std::optional<TPosRolesDataSet> roles, const QString &error, const THttpResult &) {
            if (!error.isEmpty() || !roles) {
                m_ports.tell(error.isEmpty() ? rolesError : error, TMessageKind::Error);
                return;
            }
            // Approval needs a role row whose Role_ID equals the needed role exactly; names and
            // groups are not compared.
            const bool holds = std::any_of(roles->cbegin(), roles->cend(),
                                           [this](const TPosRoleRow &r) { return r.Role_ID == m_role; });
            if (!holds) {
                m_ports.tell(card ? QStringLiteral("User is not authorized for this operation!")
                                  : QStringLiteral("This user is not authorized for this operation!"));
                return;
            }
            // Written only on approval; a refused check leaves the values of any earlier approval
            // in place.
            m_authorizedUser = userName;
            m_authorizedUserId = userId;
            m_chosenReason = reason;
            qCInfo(lcManagerApproval).noquote() << "user" << userId << "approved" << m_role;
            Q_EMIT approved();
        }));
}
