// The login controller: the login flow (user or staff card, PIN check, roles, one-step commit) without widgets,
// behind the login forms.
#pragma once

#include "api/FetchPosUsers.h"
#include "api/FetchRolesOfPosUser.h"
#include "core/AsyncRequestGuard.h"
#include "core/ControllerPorts.h"
#include "core/TerminalScope.h"
#include "login/StaffCard.h"

#include <QObject>
#include <functional>
#include <optional>

// Loads the restaurant's users, checks a user's PIN with the back office, loads the user's roles and only
// when every answer is good commits the user, the name and the roles together through `commit`. It has
// three front doors, one per login method:
//   - by user and PIN ("User Combo with Password"): LoadUsers, then Login;
//   - by card only ("Card Only"): ReadCard, then LoginByCard;
//   - by card and PIN ("Card with Password"): ReadCard, then LoginByCardAndPin.
// While a request runs nothing can start a second one (guard() drives the forms' buttons); an answer that
// arrives after Cancel (or after the controller is gone) changes nothing. Messages go through the ports,
// in the system's words, which differ between the doors.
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
    bool isBusy() const { return m_guard->isBusy(); }
    TAsyncRequestGuard *guard() const { return m_guard; }
    // The user and name captured when a login by user and PIN was started.
    QString LUserId() const { return m_userId; }
    QString LUserName() const { return m_userName; }

    // Asks the back office for the users; usersLoaded follows when they arrive.
    void LoadUsers();
    // Logs in the user of row `row` of Users() (-1: none chosen) with `pin`: the checks before anything is
    // sent ("Please choose a user!", "User is inactive.", "User is blocked.", "Enter 4-digit PIN"), then the
    // PIN check, the roles and the commit; loggedIn follows.
    void Login(int row, const QString &pin);
    // The form closed: answers that arrive later change nothing, and nothing starts any more.
    void Cancel();

    // ---- The card doors ---------------------------------------------------------------------------
    // Reads a card text as the reader typed it by the rules of `variant` (CardOnly or CardAndPin). A card
    // refused by its shape or restaurant is told and cardRefused follows; a card of this restaurant loads
    // the users and looks its user up: cardUserShown with the name, then (card only) the user's roles,
    // and cardAccepted once the card may log in. A new card first forgets the one read before.
    void ReadCard(const QString &typed, TStaffCardVariant variant);
    // Forgets the card read, its user and the user list.
    void ClearCard();
    // A card was read, its user found (and, card only, the user's roles loaded).
    bool AllIsOK() const { return m_cardAccepted; }
    QString SelectedUserID() const { return m_cardUserId; }
    QString SelectedUserName() const { return m_cardUserName; }
    // Card only: commits the card's user with the roles loaded for it ("Please swipe a valid card first."
    // before a good card).
    void LoginByCard();
    // Card and PIN: checks the PIN of the card's user, loads the roles and commits ("Please Swipe Card
    // First", "User Not Found", "Please Enter Password!" before anything is sent).
    void LoginByCardAndPin(const QString &pin);

Q_SIGNALS:
    void busyChanged(bool busy);
    void usersLoaded();
    // The back office refused the PIN (its words have been told): the PIN is to be typed again.
    void pinRejected();
    // The login is committed.
    void loggedIn();
    // The card text was refused: the card field is to be emptied.
    void cardRefused();
    // The user the card belongs to.
    void cardUserShown(const QString &User_Name);
    // The card may log in (card only: press Login; card and PIN: type the PIN).
    void cardAccepted();

private:
    struct TCardWords;
    static const TCardWords &wordsOf(TStaffCardVariant variant);

    void usersOfCard(const std::optional<TPosUsersDataSet> &users, const QString &error, const QString &Card_ID,
                     TStaffCardVariant variant, const TRequestTicket &ticket);
    // The PIN check of `userId`, then its roles, then the commit, as one request.
    void checkPin(const TRequestTicket &ticket, const QString &userId, const QString &userName, const QString &pin,
                  const QString &pinError, const QString &rolesError);
    void commitLogin(const QString &userId, const QString &userName, const TPosRolesDataSet &roles);

    TTerminalScope m_scope;
    TCommitLogin m_commit;
    TControllerPorts m_ports;
    TAsyncRequestGuard *m_guard = nullptr;
    std::optional<TPosUsersDataSet> m_users;
    QString m_userId;
    QString m_userName;

    bool m_cardAccepted = false;
    QString m_cardUserId;
    QString m_cardUserName;
    std::optional<TPosRolesDataSet> m_cardRoles;
};
