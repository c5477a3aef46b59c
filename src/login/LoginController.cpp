/*
 * The login flow without widgets, with three entry paths (user and PIN, card only, card and PIN)
 * that share one request guard and one commit step. Each request gets a ticket from m_guard.
 * Callbacks passed through finishing end the request when they run. Callbacks passed through
 * whileCurrent call finish themselves on every path that stops, so the ticket can be carried into
 * a chained request. Nothing is written until commitLogin hands the user, the name and the roles
 * to m_commit in one call. A card read keeps its user, and for card only its roles, in members
 * until LoginByCard commits them.
 */
#include "login/LoginController.h"

#include "api/CorvaneApiHelpers.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLogin, "pelvoro.login")

// The words of one card door.
struct TLoginController::TCardWords {
    QString usersError;
    QString rolesError;
    QString pinError;
    QString notFound;
    QString inactive;
    QString blocked;
    QString noCard;
};

// CardAndPin gets its own words and every other variant gets the card-only set. The card-only
// pinError is empty because that path never checks a PIN.
const TLoginController::TCardWords &TLoginController::wordsOf(TStaffCardVariant variant)
{
    static const TCardWords cardOnly{QStringLiteral("Server Error: Could not verify card"),
                                     QStringLiteral("Error loading roles"),
                                     QString(),
                                     QStringLiteral("User not found for this card."),
                                     QStringLiteral("This user is inactive."),
                                     QStringLiteral("This user is blocked."),
                                     QStringLiteral("Please swipe a valid card first.")};
    static const TCardWords cardAndPin{
        QStringLiteral("We Could Not Load POS Users"), QStringLiteral("We Could Not Load User Roles"),
        QStringLiteral("We Could Not Validate User"),  QStringLiteral("This card is for other restaurant!"),
        QStringLiteral("The user is not active"),      QStringLiteral("The user is blocked"),
        QStringLiteral("Please Swipe Card First")};
    return variant == TStaffCardVariant::CardAndPin ? cardAndPin : cardOnly;
}

TLoginController::TLoginController(const TTerminalScope &scope, TCommitLogin commit, TControllerPorts ports,
                                   QObject *parent)
    : QObject(parent), m_scope(scope), m_commit(std::move(commit)), m_ports(std::move(ports)),
      m_guard(new TAsyncRequestGuard(this))
{
    // The guard is a child of the controller, and its busy state is forwarded as the controller's
    // own.
    connect(m_guard, &TAsyncRequestGuard::busyChanged, this, &TLoginController::busyChanged);
}

void TLoginController::Cancel()
{
    // Closing the guard is what Login, ReadCard and the card logins check before doing anything.
    m_guard->close();
}

void TLoginController::LoadUsers()
{
    const TRequestTicket t = m_guard->start();
    // Without a valid ticket nothing is sent.
    if (!t.isValid())
        return;
    // Users() stays empty until the answer, so Login meanwhile refuses with "Please choose a
    // user!".
    m_users.reset();
    TFetchPosUsers::FetchAsync(
        m_scope.Tenant.Customer_ID, m_scope.Tenant.Restaurant_ID, QStringLiteral("Cannot load users"),
        m_guard->context(),
        m_guard->finishing(t, [this](std::optional<TPosUsersDataSet> users, const QString &error, const THttpResult &) {
            if (!error.isEmpty() || !users) {
                m_ports.tell(error.isEmpty() ? QStringLiteral("Cannot load users") : error, TMessageKind::Error);
                return;
            }
            m_users = std::move(users);
            Q_EMIT usersLoaded();
        }));
}

void TLoginController::Login(int row, const QString &pin)
{
    if (isBusy() || m_guard->isClosed())
        return;
    // `row` is 0-based in m_users; unlike the numbers form, there is no placeholder row here.
    if (row < 0 || !m_users || row >= m_users->size()) {
        m_ports.tell(QStringLiteral("Please choose a user!"));
        return;
    }
    const TPosUserRow &user = m_users->at(row);
    if (!user.IsActive) {
        m_ports.tell(QStringLiteral("User is inactive."));
        return;
    }
    // A blocked user is refused here too, whatever the back office says of the PIN.
    if (user.IsBlocked) {
        m_ports.tell(QStringLiteral("User is blocked."));
        return;
    }
    const QString typed = pin.trimmed();
    if (typed.size() < PinLength) {
        m_ports.tell(QStringLiteral("Enter 4-digit PIN"));
        return;
    }

    // The ticket is taken only after every local check has passed, so a refused entry never makes
    // the controller busy.
    const TRequestTicket t = m_guard->start();
    if (!t.isValid())
        return;
    m_userId = user.User_ID;
    m_userName = user.User_Name;
    checkPin(t, m_userId, m_userName, typed, QStringLiteral("Validation Failed"), QStringLiteral("Role loading error"));
}

void TLoginController::checkPin(const TRequestTicket &t, const QString &userId, const QString &userName,
                                const QString &pin, const QString &pinError, const QString &rolesError)
{
    // userId and userName are captured by value, so the commit uses this request's user even if
    // the members change meanwhile.
    auto rolesLoaded = [this, userId, userName, rolesError](const std::optional<TPosRolesDataSet> &roles,
                                                            const QString &error, const THttpResult &) {
        if (!error.isEmpty() || !roles) {
            m_ports.tell(error.isEmpty() ? rolesError : error, TMessageKind::Error);
            return;
        }
        commitLogin(userId, userName, *roles);
    };
    auto pinChecked = [this, t, userId, rolesError, rolesLoaded](const QString &error, const THttpResult &) {
        if (!error.isEmpty()) {
            // Finishing before pinRejected means a form clearing the PIN already sees isBusy
            // false.
            m_guard->finish(t);
            Q_EMIT pinRejected();
            m_ports.tell(error, TMessageKind::Error);
            return;
        }
        // The roles fetch reuses the PIN check's ticket, so the two count as one request that ends
        // when the roles answer arrives.
        TFetchRolesOfPosUser::FetchAsync(m_scope.Tenant.Customer_ID, m_scope.Tenant.Restaurant_ID, userId, rolesError,
                                         m_guard->context(), m_guard->finishing(t, rolesLoaded));
    };
    TCorvaneApi::PostMultipartOkAsync(QStringLiteral("POSUsers/ValidatePOSUserPIN"),
                                      {{QStringLiteral("Customer_ID"), m_scope.Tenant.Customer_ID},
                                       {QStringLiteral("Restaurant_ID"), m_scope.Tenant.Restaurant_ID},
                                       {QStringLiteral("User_ID"), userId},
                                       {QStringLiteral("PIN"), pin}},
                                      pinError, m_guard->context(), m_guard->whileCurrent(t, pinChecked));
}

// The only place a login is written. A missing commit, or one returning false, logs a warning, and
// loggedIn is not emitted.
void TLoginController::commitLogin(const QString &userId, const QString &userName, const TPosRolesDataSet &roles)
{
    // The user, the name and the roles are written together, and only now that every answer is good.
    if (!m_commit || !m_commit(userId, userName, roles)) {
        qCWarning(lcLogin) << "the login ended with nowhere to write it";
        return;
    }
    qCInfo(lcLogin).noquote() << "user" << userId << "logged in with" << roles.size() << "roles";
    Q_EMIT loggedIn();
}

// ---- The card doors -----------------------------------------------------------------------------

void TLoginController::ClearCard()
{
    m_cardAccepted = false;
    m_cardUserId.clear();
    m_cardUserName.clear();
    m_cardRoles.reset();
    // The user list goes too, because a card read loads its own copy.
    m_users.reset();
}

void TLoginController::ReadCard(const QString &typed, TStaffCardVariant variant)
{
    if (isBusy() || m_guard->isClosed())
        return;
    // Cleared before parsing, so a refused card leaves nothing of the previous card and AllIsOK is
    // false.
    ClearCard();
    // The card text is the card-only login's whole secret: it is never logged.
    const TStaffCard card = StaffCard::Parse(typed, variant, m_scope.Tenant);
    // A refused card is told before any request, so no ticket is taken.
    if (!card.Accepted) {
        m_ports.tell(card.Error);
        Q_EMIT cardRefused();
        return;
    }
    const TRequestTicket t = m_guard->start();
    if (!t.isValid())
        return;
    const TCardWords &words = wordsOf(variant);
    TFetchPosUsers::FetchAsync(
        m_scope.Tenant.Customer_ID, m_scope.Tenant.Restaurant_ID, words.usersError, m_guard->context(),
        m_guard->whileCurrent(t, [this, t, variant, id = card.Card_ID](std::optional<TPosUsersDataSet> users,
                                                                       const QString &error, const THttpResult &) {
            usersOfCard(users, error, id, variant, t);
        }));
}

void TLoginController::usersOfCard(const std::optional<TPosUsersDataSet> &users, const QString &error,
                                   const QString &Card_ID, TStaffCardVariant variant, const TRequestTicket &t)
{
    const TCardWords &words = wordsOf(variant);
    if (!error.isEmpty() || !users) {
        m_guard->finish(t);
        m_ports.tell(error.isEmpty() ? words.usersError : error);
        return;
    }
    // The list is kept, so Users() shows it after a card read.
    m_users = users;
    const TPosUserRow *user = nullptr;
    // The first user whose Card_ID matches wins.
    for (const TPosUserRow &row : *m_users) {
        if (row.Card_ID == Card_ID) {
            user = &row;
            break;
        }
    }
    if (!user) {
        m_guard->finish(t);
        m_ports.tell(words.notFound);
        // Only the card-only form empties its card field when no user matches.
        if (variant == TStaffCardVariant::CardOnly)
            Q_EMIT cardRefused();
        return;
    }
    const bool pinVariant = variant == TStaffCardVariant::CardAndPin;
    // The card-and-PIN form names the card's user even when it refuses the user.
    if (pinVariant)
        Q_EMIT cardUserShown(user->User_Name);
    // Inactive is checked first, so a user both inactive and blocked gets the inactive words.
    if (!user->IsActive || user->IsBlocked) {
        m_guard->finish(t);
        m_ports.tell(!user->IsActive ? words.inactive : words.blocked);
        return;
    }
    m_cardUserId = user->User_ID;
    m_cardUserName = user->User_Name;
    // Card and PIN is accepted without roles; checkPin loads them after the PIN.
    if (pinVariant) {
        m_guard->finish(t);
        m_cardAccepted = true;
        Q_EMIT cardAccepted();
        return;
    }

    // Card only names the user only after the active and blocked checks have passed.
    Q_EMIT cardUserShown(m_cardUserName);
    // Card only: the roles are loaded now but kept here; they are written with the user at Login, so a
    // Cancel leaves the roles of whoever was logged in before untouched.
    TFetchRolesOfPosUser::FetchAsync(
        m_scope.Tenant.Customer_ID, m_scope.Tenant.Restaurant_ID, m_cardUserId, words.rolesError, m_guard->context(),
        m_guard->finishing(t, [this, rolesError = words.rolesError](std::optional<TPosRolesDataSet> roles,
                                                                    const QString &error, const THttpResult &) {
            if (!error.isEmpty() || !roles) {
                m_ports.tell(error.isEmpty() ? rolesError : error);
                return;
            }
            m_cardRoles = std::move(roles);
            m_cardAccepted = true;
            Q_EMIT cardAccepted();
        }));
}

void TLoginController::LoginByCard()
{
    if (isBusy() || m_guard->isClosed())
        return;
    // Both are needed. After a card-and-PIN read the card is accepted but holds no roles, so this
    // still refuses.
    if (!m_cardAccepted || !m_cardRoles) {
        m_ports.tell(wordsOf(TStaffCardVariant::CardOnly).noCard);
        return;
    }
    commitLogin(m_cardUserId, m_cardUserName, *m_cardRoles);
}

void TLoginController::LoginByCardAndPin(const QString &pin)
{
    if (isBusy() || m_guard->isClosed())
        return;
    const TCardWords &words = wordsOf(TStaffCardVariant::CardAndPin);
    if (!m_cardAccepted) {
        m_ports.tell(words.noCard);
        return;
    }
    // A second check of the card's user before the PIN is sent.
    if (m_cardUserId.isEmpty()) {
        m_ports.tell(QStringLiteral("User Not Found"));
        return;
    }
    // 1 to 4 digits: on this form the back office decides on the length.
    const QString typed = pin.trimmed();
    if (typed.isEmpty()) {
        m_ports.tell(QStringLiteral("Please Enter Password!"));
        return;
    }
    const TRequestTicket t = m_guard->start();
    if (!t.isValid())
        return;
    checkPin(t, m_cardUserId, m_cardUserName, typed, words.pinError, words.rolesError);
}
