/*
 * Carries out the session steps on a data module held through a QPointer, so every method checks
 * it first and does nothing or answers empty once it is gone. The connection check runs its
 * back-office probe on a pool thread and reports through a watcher owned by the controller. The
 * unpaid-bills query goes to the shared API helper with the controller as context.
 */
#include "login/SessionController.h"

#include "api/CorvaneApiHelpers.h"
#include "core/TerminalConstants.h"
#include "data/DataUnit1.h"

#include <QFutureWatcher>
#include <QtConcurrent>

TSessionController::TSessionController(TDataModule1 *dataModule, QObject *parent)
    : QObject(parent), m_dataModule(dataModule)
{}

void TSessionController::CheckConnections(std::function<void(const QString &problem)> done)
{
    // Without internet or a data module the answer comes at once, and no check is counted as
    // running.
    if (!m_dataModule || !m_dataModule->hasInternet()) {
        done(NotConnectedText);
        return;
    }
    // Counted before the thread starts and undone in the finished handler, so
    // isCheckingConnections stays true while a probe is out; overlapping calls each add one.
    ++m_checking;
    const TDataModule1 *dm = m_dataModule.data();
    auto *watcher = new QFutureWatcher<bool>(this);
    // The watcher is a child of the controller, so this handler runs on the controller's thread;
    // the watcher then deletes itself later.
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, done = std::move(done)] {
        watcher->deleteLater();
        --m_checking;
        done(watcher->result() ? QString() : ApiNotAvailableText);
    });
    watcher->setFuture(QtConcurrent::run([dm] { return dm->apiReachable(); }));
}

TLoginFormKind TSessionController::LoginFormKind(QString *problem) const
{
    const QString method = m_dataModule ? m_dataModule->Login_Method : QString();
    // Exact, case-sensitive matches; any other text, empty included, reaches the last branch.
    if (method == QLatin1String("User Combo with Password"))
        return TLoginFormKind::UserComboWithPassword;
    if (method == QLatin1String("Card with Password"))
        return TLoginFormKind::CardWithPassword;
    if (method == QLatin1String("Card Only"))
        return TLoginFormKind::CardOnly;
    if (problem)
        *problem = LoginMethodNotDefinedText;
    return TLoginFormKind::UserComboWithPassword;
}

bool TSessionController::CompleteLogin()
{
    if (!m_dataModule)
        return false;
    const QString &who = m_dataModule->LoggedIn_Waiter_ID;
    // An id of "0" counts as nobody, the same as an empty one.
    if (who.isEmpty() || who == QLatin1String("0"))
        return false;
    m_dataModule->SecondScreen().ShowWelcome(m_dataModule->Restaurant_Name_PL, m_dataModule->LoggedIn_Waiter_Name);
    return true;
}

QString TSessionController::LoggedInName() const
{
    return m_dataModule ? m_dataModule->LoggedIn_Waiter_Name : QString();
}

void TSessionController::LogOut()
{
    if (!m_dataModule)
        return;
    m_dataModule->ClearLoggedInUser();
    m_dataModule->SecondScreen().ShowWelcome(m_dataModule->Restaurant_Name_PL, QString());
    m_dataModule->SecondScreen().ShowIdle();
}

void TSessionController::CheckUnpaidBills(std::function<void(int count, const QString &error)> done)
{
    // With no data module, `done` is never called.
    if (!m_dataModule)
        return;
    TCorvaneApi::GetJsonIntFieldAsync(
        QStringLiteral("Invoicing/GetCountUnPaidInvoices"),
        {{QStringLiteral("Customer_ID"), m_dataModule->Customer_ID}}, QStringLiteral("Unpaid_Count"), 0,
        BillsNotCheckedText, this,
        [done = std::move(done)](int count, const QString &error, const THttpResult &) { done(count, error); });
}
