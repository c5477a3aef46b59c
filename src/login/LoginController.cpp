#include "login/LoginController.h"

#include "api/CorvaneApiHelpers.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLogin, "pelvoro.login")

TLoginController::TLoginController(const TTerminalScope &scope, TCommitLogin commit, TControllerPorts ports,
                                   QObject *parent)
    : QObject(parent), m_scope(scope), m_commit(std::move(commit)), m_ports(std::move(ports))
{}

void TLoginController::setBusy(bool busy)
{
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

void TLoginController::Cancel()
{
    m_closed = true;
}

void TLoginController::LoadUsers()
{
    if (m_closed)
        return;
    setBusy(true);
    m_users.reset();
    TFetchPosUsers::FetchAsync(
        m_scope.Tenant.Customer_ID, m_scope.Tenant.Restaurant_ID, QStringLiteral("Cannot load users"), this,
        [this](std::optional<TPosUsersDataSet> users, const QString &error, const THttpResult &) {
            if (m_closed)
                return;
            setBusy(false);
            if (!error.isEmpty() || !users) {
                m_ports.tell(error.isEmpty() ? QStringLiteral("Cannot load users") : error, TMessageKind::Error);
                return;
            }
            m_users = std::move(users);
            Q_EMIT usersLoaded();
        });
}

void TLoginController::Login(int row, const QString &pin)
{
    if (m_busy || m_closed)
        return;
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

    m_userId = user.User_ID;
    m_userName = user.User_Name;
    setBusy(true);
    TCorvaneApi::PostMultipartOkAsync(QStringLiteral("POSUsers/ValidatePOSUserPIN"),
                                      {{QStringLiteral("Customer_ID"), m_scope.Tenant.Customer_ID},
                                       {QStringLiteral("Restaurant_ID"), m_scope.Tenant.Restaurant_ID},
                                       {QStringLiteral("User_ID"), m_userId},
                                       {QStringLiteral("PIN"), typed}},
                                      QStringLiteral("Validation Failed"), this,
                                      [this](const QString &error, const THttpResult &) { pinChecked(error); });
}

void TLoginController::pinChecked(const QString &error)
{
    if (m_closed)
        return;
    if (!error.isEmpty()) {
        setBusy(false);
        Q_EMIT pinRejected();
        m_ports.tell(error, TMessageKind::Error);
        return;
    }
    TFetchRolesOfPosUser::FetchAsync(m_scope.Tenant.Customer_ID, m_scope.Tenant.Restaurant_ID, m_userId,
                                     QStringLiteral("Role loading error"), this,
                                     [this](std::optional<TPosRolesDataSet> roles, const QString &error,
                                            const THttpResult &) { rolesLoaded(roles, error); });
}

void TLoginController::rolesLoaded(const std::optional<TPosRolesDataSet> &roles, const QString &error)
{
    if (m_closed)
        return;
    setBusy(false);
    if (!error.isEmpty() || !roles) {
        m_ports.tell(error.isEmpty() ? QStringLiteral("Role loading error") : error, TMessageKind::Error);
        return;
    }
    // The user, the name and the roles are written together, and only now that both answers are good.
    if (!m_commit || !m_commit(m_userId, m_userName, *roles)) {
        qCWarning(lcLogin) << "the login ended with nowhere to write it";
        return;
    }
    qCInfo(lcLogin).noquote() << "user" << m_userId << "logged in with" << roles->size() << "roles";
    Q_EMIT loggedIn();
}
