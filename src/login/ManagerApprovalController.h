// The manager's approval on the spot: a manager who holds the role approves with a staff card or with a PIN.
#pragma once

#include "api/FetchPosUsers.h"
#include "api/FetchRolesOfPosUser.h"
#include "core/AsyncRequestGuard.h"
#include "core/ControllerPorts.h"
#include "core/TerminalScope.h"

#include <QObject>
#include <optional>

// How the manager proves who they are.
enum class TApproverMethod {
    Card, // the manager's staff card ("Manager Card")
    Pin,  // the manager chosen from the users, with the PIN ("Manager Password")
};

// Identifies a manager, checks with the back office that the manager holds the role the action needs, and
// then approves with the manager's name and the reason the dialog gives. Inactive and blocked managers
// are refused on both paths, before anything is sent. The manager is kept only for this approval: nothing
// is written to the data module, so the user logged in stays logged in with their own roles. While a
// request runs nothing starts a second one; answers after Cancel change nothing.
class TManagerApprovalController : public QObject
{
    Q_OBJECT
public:
    static constexpr int PinLength = 4;
    static inline const QString NoReasonText = QStringLiteral("Please add or select a reason!");

    TManagerApprovalController(const TTerminalScope &scope, const QString &Needed_Role, TApproverMethod method,
                               TControllerPorts ports, QObject *parent = nullptr);

    TApproverMethod method() const { return m_method; }
    QString Needed_Role() const { return m_role; }
    TAsyncRequestGuard *guard() const { return m_guard; }
    bool isBusy() const { return m_guard->isBusy(); }
    // The users as last loaded (the PIN path's list; the card path loads them for each card).
    const std::optional<TPosUsersDataSet> &Users() const { return m_users; }

    // What an approval gave.
    QString AuthorizedUser() const { return m_authorizedUser; }
    QString AuthorizedUserId() const { return m_authorizedUserId; }
    QString ChosenReason() const { return m_chosenReason; }

    // ---- By card ----------------------------------------------------------------------------------
    // Reads the manager's card: a refused card is told and cardRefused follows; a card of this restaurant
    // loads the users, and cardUserFound names the active manager it belongs to.
    void ReadCard(const QString &typed);
    void ClearCard();
    bool CardAccepted() const { return m_cardAccepted; }
    // With the card's manager: "Please add or select a reason!" without reasons (`haveReasons`), "Please
    // swipe a valid card first." without a card; then the manager's roles: approved with `reason`, or
    // "User is not authorized for this operation!".
    void ConfirmCard(bool haveReasons, const QString &reason);

    // ---- By PIN -----------------------------------------------------------------------------------
    // Asks for the users (on its own, whatever becomes of the reasons); usersLoaded follows.
    void LoadUsers();
    // With the manager of row `row` of Users() (-1: none chosen) and `pin`: "Please add or select a reason!",
    // "Please choose a user!", "The user is not active", "The user is blocked", "Please enter 4-digit PIN!"
    // before anything is sent; then the PIN check and the roles: approved with `reason`, or "This user is
    // not authorized for this operation!".
    void ConfirmPin(int row, const QString &pin, bool haveReasons, const QString &reason);

    // The dialog closed: nothing late acts, nothing starts.
    void Cancel();

Q_SIGNALS:
    void usersLoaded();
    void cardRefused();
    void cardUserFound(const QString &User_Name);
    void pinRejected();
    void approved();

private:
    // Loads the roles of `userId` and approves when they hold the role.
    void checkRoles(const TRequestTicket &ticket, const QString &userId, const QString &userName,
                    const QString &reason);

    TTerminalScope m_scope;
    QString m_role;
    TApproverMethod m_method;
    TControllerPorts m_ports;
    TAsyncRequestGuard *m_guard = nullptr;
    std::optional<TPosUsersDataSet> m_users;
    bool m_cardAccepted = false;
    QString m_cardUserId;
    QString m_cardUserName;
    QString m_authorizedUser;
    QString m_authorizedUserId;
    QString m_chosenReason;
};
