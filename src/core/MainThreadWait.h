// The main thread's waits on the outside: the window keeps painting, the busy form shows, and a deadline a cashier can
// bear.
#pragma once

#include <QElapsedTimer>
#include <QString>
#include <functional>

class QSqlDatabase;

// While a call of the main thread waits for the database or the back office, the terminal must not look dead: the
// waiting code calls idle() at least every SliceMs, which lets the event loop paint and run its timers (taps and
// keys are held back, so nothing new starts meanwhile) and, once the wait has lasted BusyFormAfterMs, shows the
// busy form through the presenter the program installed. Off the main thread a wait simply blocks.
//
//     TMainThreadWait wait(TMainThreadWait::DatabaseText);
//     while (!answered())
//         { block for at most wait.sliceMs(); wait.idle(); }
class TMainThreadWait
{
public:
    // A wait shorter than this never lets the event loop in: the usual quick answer runs nothing in between.
    static constexpr int FirstIdleMs = 50;
    static constexpr int SliceMs = 50;
    static constexpr int BusyFormAfterMs = 300;

    static const QString DatabaseText;
    static const QString BackOfficeText;

    explicit TMainThreadWait(QString message = QString());
    ~TMainThreadWait();
    TMainThreadWait(const TMainThreadWait &) = delete;
    TMainThreadWait &operator=(const TMainThreadWait &) = delete;

    // Whether this wait is on the main thread, and so lets the event loop in.
    bool pumps() const { return m_pumps; }
    // How long the caller may block before it calls idle() again (-1: as long as it likes).
    int sliceMs() const { return m_pumps ? SliceMs : -1; }
    qint64 elapsedMs() const { return m_clock.elapsed(); }
    // Lets the event loop paint and run timers when it is due; shows the busy form once the wait is long.
    void idle();
    // What the busy form says from now on (how far a long piece of work is); shown at once when it is up.
    void setMessage(const QString &message);

    // Waits, letting the event loop in, until `done` says so.
    static void until(const std::function<bool()> &done, const QString &message = QString());

    // Whether the calling thread is the main thread of a running application.
    static bool onMainThread();
    // Waits of the main thread now under way (nested ones included).
    static int depth();

    // Shows (busy true) or hides the busy form; the program installs one that uses its fetching form. Returns the
    // one installed before.
    using TPresenter = std::function<void(bool busy, const QString &message)>;
    static TPresenter setPresenter(TPresenter presenter);

private:
    QString m_message;
    QElapsedTimer m_clock;
    bool m_pumps = false;
    bool m_shown = false;
};

// The deadline of a call made for a screen (an order operation, a list, a dialog): how long the main thread may
// wait for the database or the back office before the action ends with a message. One setting of the station.
namespace InteractiveDeadline {

constexpr int DefaultMs = 10000;
constexpr int MinimumMs = 3000;
constexpr int MaximumMs = 60000;

int ms();
// Kept within MinimumMs and MaximumMs.
void setMs(int ms);

} // namespace InteractiveDeadline

// While it lives, the main thread's calls may take the longer deadlines of their own: the day close, the reports
// and the connect sequence. Back-office requests then keep the client's own time-outs; statements on `connection`
// (when given) keep the server's statement time-out. Scopes nest.
class TLongCallScope
{
public:
    TLongCallScope();
    explicit TLongCallScope(const QSqlDatabase &connection);
    ~TLongCallScope();
    TLongCallScope(const TLongCallScope &) = delete;
    TLongCallScope &operator=(const TLongCallScope &) = delete;

    // Whether a scope lives on the main thread now.
    static bool active();

private:
    QString m_connectionName;
    bool m_counted = false;
};
