/*
 * Lets code on the main thread block on the database or the back office while the window still
 * paints. A TMainThreadWait starts its clock and raises the main-thread depth counter in its
 * constructor. idle() or until() runs the event loop and, past BusyFormAfterMs, shows the busy
 * form through the one installed presenter; the destructor lowers the depth and hides the form if
 * this wait showed it. The interactive deadline is an atomic setting, and TLongCallScope counts
 * the main thread's long-call scopes.
 */
#include "core/MainThreadWait.h"

#include "core/DbCallDeadline.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSqlDatabase>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>

const QString TMainThreadWait::DatabaseText = QStringLiteral("Waiting for the database to answer...");
const QString TMainThreadWait::BackOfficeText = QStringLiteral("Waiting for the back office to answer...");

namespace {

TMainThreadWait::TPresenter &presenter()
{
    // A function-local static, so it exists at the first call; it is empty until setPresenter
    // installs one.
    static TMainThreadWait::TPresenter installed;
    return installed;
}

// Main thread only.
int g_depth = 0;
// Set by whichever wait shows the busy form, so a nested wait never shows a second form over the
// first.
bool g_busyFormShown = false;
int g_longScopes = 0;

// Atomic, because the deadline may be read off the main thread while a screen changes it.
std::atomic<int> g_interactiveMs{InteractiveDeadline::DefaultMs};

} // namespace

TMainThreadWait::TMainThreadWait(QString message) : m_message(std::move(message)), m_pumps(onMainThread())
{
    // The clock runs on every thread; only a main-thread wait counts towards depth(), so the
    // destructor undoes exactly what the constructor did.
    m_clock.start();
    if (m_pumps)
        ++g_depth;
}

TMainThreadWait::~TMainThreadWait()
{
    if (!m_pumps)
        return;
    --g_depth;
    // Only the wait that showed the form hides it and clears the shared flag, so a later wait may
    // show it again.
    if (m_shown) {
        g_busyFormShown = false;
        if (presenter())
            presenter()(false, QString());
    }
}

void TMainThreadWait::idle()
{
    if (!m_pumps)
        return;
    const qint64 now = m_clock.elapsed();
    // Before FirstIdleMs nothing runs, so a quick answer never lets timers or painting in.
    if (now < FirstIdleMs)
        return;
    if (!g_busyFormShown && now >= BusyFormAfterMs && presenter()) {
        g_busyFormShown = true;
        m_shown = true;
        presenter()(true, m_message.isEmpty() ? DatabaseText : m_message);
    }
    // User input is held back, so a tap cannot start a new action inside the wait.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TMainThreadWait::setMessage(const QString &message)
{
    m_message = message;
    // Pushes the new text at once when this wait's form is up; otherwise it is kept for when the
    // form shows.
    if (m_shown && presenter())
        presenter()(true, m_message);
}

void TMainThreadWait::until(const std::function<bool()> &done, const QString &message)
{
    // An answer already there costs no wait object and no depth.
    if (done())
        return;
    TMainThreadWait wait(message);
    if (!wait.pumps()) {
        // Off the main thread there is no loop to run: polls `done` every 10 ms.
        while (!done())
            QThread::msleep(10);
        return;
    }
    // A loop of its own: the answer arrives as a queued call, which processEvents alone would only see at
    // the next look.
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
            return;
        }
        // The same rule as idle(), but its default text is the back office's. Setting wait.m_shown
        // makes the wait's destructor hide the form when until() returns.
        if (!wait.m_shown && !g_busyFormShown && wait.elapsedMs() >= BusyFormAfterMs && presenter()) {
            g_busyFormShown = true;
            wait.m_shown = true;
            presenter()(true, wait.m_message.isEmpty() ? BackOfficeText : wait.m_message);
        }
    });
    tick.start();
    // Returns when the timer sees `done`; user input stays held back as in idle().
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

bool TMainThreadWait::onMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

int TMainThreadWait::depth()
{
    // Off the main thread this is 0, because waits there are never counted.
    return onMainThread() ? g_depth : 0;
}

TMainThreadWait::TPresenter TMainThreadWait::setPresenter(TPresenter installed)
{
    // Hands back the previous presenter, so a caller can put it back afterwards.
    return std::exchange(presenter(), std::move(installed));
}

// ---- The interactive deadline ---------------------------------------------------------------------------

namespace InteractiveDeadline {

int ms()
{
    return g_interactiveMs.load();
}

void setMs(int ms)
{
    // For example, 1000 becomes MinimumMs (3000) and 120000 becomes MaximumMs (60000).
    g_interactiveMs.store(std::clamp(ms, MinimumMs, MaximumMs));
}

} // namespace InteractiveDeadline

// ---- Long calls -----------------------------------------------------------------------------------------

TLongCallScope::TLongCallScope()
{
    // Only main-thread scopes are counted, matching active(), which answers false on any other
    // thread.
    if (TMainThreadWait::onMainThread()) {
        ++g_longScopes;
        m_counted = true;
    }
}

TLongCallScope::TLongCallScope(const QSqlDatabase &connection) : TLongCallScope()
{
    m_connectionName = connection.connectionName();
    // An empty connection name starts no long bound, and the destructor then ends none, so begin
    // and end stay paired.
    if (!m_connectionName.isEmpty())
        DbCallBounds::beginLong(m_connectionName);
}

TLongCallScope::~TLongCallScope()
{
    if (m_counted)
        --g_longScopes;
    if (!m_connectionName.isEmpty())
        DbCallBounds::endLong(m_connectionName);
}

bool TLongCallScope::active()
{
    return TMainThreadWait::onMainThread() && g_longScopes > 0;
}
