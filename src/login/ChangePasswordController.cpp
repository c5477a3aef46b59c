/*
 * Checks a new PIN entered twice, then hands it to the users service asynchronously and reports
 * the outcome through the ports and the passwordChanged signal. Confirm refuses while a request is
 * running or after Cancel, and the busy state lasts until the answer comes. An answer that arrives
 * after Cancel is only logged.
 */
#include "login/ChangePasswordController.h"

#include "api/POSUsersService.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcChangePassword, "pelvoro.login.pin")

namespace {

bool isPin(const QString &text)
{
    // Exactly PinLength characters, each '0' to '9'. Example: "12a4" and "123" both fail.
    if (text.size() != TChangePasswordController::PinLength)
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

TChangePasswordController::TChangePasswordController(const TTerminalScope &scope, TControllerPorts ports,
                                                     QObject *parent)
    : QObject(parent), m_scope(scope), m_ports(std::move(ports))
{}

void TChangePasswordController::setBusy(bool busy)
{
    // busyChanged is emitted only on a real change.
    if (m_busy == busy)
        return;
    m_busy = busy;
    Q_EMIT busyChanged(busy);
}

void TChangePasswordController::Cancel()
{
    // The request is not stopped. The flag only makes a later answer be ignored and refuses any
    // further Confirm.
    m_closed = true;
}

QString TChangePasswordController::CheckEntries(const QString &Password1, const QString &Password2)
{
    // Checks run in order: blank, then format, then match. Example: "1234" and "12345" get the
    // format message, not "do not match".
    if (Password1.isEmpty() || Password2.isEmpty())
        return QStringLiteral("Passwords can not be blank!");
    // A PIN is four digits; anything else is refused in the same words as a short one.
    if (!isPin(Password1) || !isPin(Password2))
        return QStringLiteral("Passwords must be 4 numbers!");
    if (Password1 != Password2)
        return QStringLiteral("Passwords do not match!");
    return QString();
}

bool TChangePasswordController::Confirm(const QString &Password1, const QString &Password2)
{
    if (m_busy || m_closed)
        return false;
    const QString refusal = CheckEntries(Password1, Password2);
    if (!refusal.isEmpty()) {
        m_ports.tell(refusal);
        return false;
    }
    setBusy(true);
    TPOSUsersService::ChangePasswordAsync(m_scope.Tenant.Customer_ID, m_scope.Tenant.Restaurant_ID,
                                          m_scope.LoggedIn_Waiter_ID, Password1, this,
                                          [this](const QString &error) { answered(error); });
    // True means the request was sent, not that the PIN changed.
    return true;
}

void TChangePasswordController::answered(const QString &error)
{
    if (m_closed) {
        qCInfo(lcChangePassword) << "a PIN change was answered after its form closed; nothing is shown";
        return;
    }
    // The busy state is left only when the answer is shown.
    setBusy(false);
    if (!error.isEmpty()) {
        m_ports.tell(QStringLiteral("Error: ") + error, TMessageKind::Error);
        return;
    }
    qCInfo(lcChangePassword).noquote() << "user" << m_scope.LoggedIn_Waiter_ID << "changed the PIN";
    m_ports.tell(QStringLiteral("Password Changed Successfully"));
    Q_EMIT passwordChanged();
}
