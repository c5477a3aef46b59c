// The login controller: the login flow (user, PIN check, roles, one-step commit) without widgets, behind the login
// forms.
#pragma once

#include "api/FetchPosUsers.h"
#include "api/FetchRolesOfPosUser.h"
#include "core/ControllerPorts.h"
#include "core/TerminalScope.h"

#include <QObject>
#include <functional>
#include <optional>

// Loads the restaurant's users, checks a user's PIN with the back office, loads the user's roles and only
// when both answers are good commits the user, the name and the roles together through `commit`. While a
// request runs nothing can start a second one; an answer that arrives after Cancel (or after the controller
// is gone) changes nothing. Messages go through the ports, in the system's words.
//
// A form builds its widgets, hands the controller the scope, the commit and its ports, and follows the
// signals; a test drives the same flow without any widget.
class TLoginController : public QObject
{
    Q_OBJECT
public:
    static constexpr int PinLength = 4;
    // Writes a login: the user, the name and the roles, in one step; false when there is nowhere to write it
    // any more (nothing is logged in then).
    using TCommitLogin =
        std::function<bool(const QString &User_ID, const QString &User_Name, const TPosRolesDataSet &Roles)>;

    TLoginController(const TTerminalScope &scope, TCommitLogin commit, TControllerPorts ports,
                     QObject *parent = nullptr);

    // The users as loaded (none before the answer or after a failed load).
    const std::optional<TPosUsersDataSet> &Users() const { return m_users; }
    // A request is running.
    bool isBusy() const { return m_busy; }
    // The user and name captured when a login was started.
    QString LUserId() const { return m_userId; }
    QString LUserName() const { return m_userName; }

    // Asks the back office for the users; usersLoaded follows when they arrive.
    void LoadUsers();
    // Logs in the user of row `row` of Users() (-1: none chosen) with `pin`: the checks before anything is
    // sent ("Please choose a user!", "User is inactive.", "User is blocked.", "Enter 4-digit PIN"), then the
    // PIN check, the roles and the commit; loggedIn follows.
    void Login(int row, const QString &pin);
    // The form closed: answers that arrive later change nothing.
    void Cancel();

Q_SIGNALS:
    void busyChanged(bool busy);
    void usersLoaded();
    // The back office refused the PIN (its words have been told): the PIN is to be typed again.
    void pinRejected();
    // The login is committed.
    void loggedIn();

private:
    void setBusy(bool busy);
    void pinChecked(const QString &error);
    void rolesLoaded(const std::optional<TPosRolesDataSet> &roles, const QString &error);

    TTerminalScope m_scope;
    TCommitLogin m_commit;
    TControllerPorts m_ports;
    std::optional<TPosUsersDataSet> m_users;
    QString m_userId;
    QString m_userName;
    bool m_busy = false;
    bool m_closed = false;
};
