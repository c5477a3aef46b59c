// The terminal's program with a finger beside it, for bench_terminal: corvane-pelvoro's own main (the same start-up,
// wiring and output sink, the station's settings from the user's settings file) linked with what the program links,
// and a driver that taps its way through it from the main window on. bench_terminal starts it once per run:
//
//     bench_terminal_driven start   log in by PIN, open the orders screen by "Dine-In", log out, exit
//     bench_terminal_driven shift N  log in, N rounds of a dine-in, a takeaway and a delivery, then close the day
//     bench_terminal_driven floor    the program's libraries loaded and its style set, the floor window shown
//
// It prints "mark <name> <CLOCK_MONOTONIC ns>" at the steps, "value <name> <number>" for counts and memory (KiB),
// "failure <text>" for anything that went wrong, and exits 0 only when everything went as scripted.
#include "FloorWindow.h"
#include "app/MainUnit.h"
#include "app/TerminalStartup.h"
#include "app/TerminalWiring.h"
#include "backofficeforms/UploadOrdersRestUnit.h"
#include "controls/DialogFactory.h"
#include "controls/LightFloorPlanViewer.h"
#include "controls/StyleManagerUnit.h"
#include "controls/UPosTouchKeyboard.h"
#include "controls/UTouchCalcEdit.h"
#include "controls/UTouchCheckbox.h"
#include "controls/UTouchModifierList.h"
#include "core/PgConnection.h"
#include "data/DataUnit1.h"
#include "loginforms/LogInNumbersUnit.h"
#include "printdialogs/QtReportOutputSink.h"
#include "reporting/ReportOutputService.h"
#include "screenforms/ChangePersonsCountUnit.h"
#include "screenforms/ChooseTableFromMapUnit.h"
#include "screenforms/NeoQtyUnit.h"
#include "screenforms/OrderKindDialogs.h"
#include "screenforms/OrdersManagementUnit.h"
#include "screenforms/PaymentDialogs.h"
#include "screenforms/PostCloseDialogUnit.h"
#include "screens/PaymentDialogsController.h"
#include "support/TapDriver.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <functional>
#include <malloc.h>
#include <map>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace TapDriver;

namespace {

const QString Manager = QStringLiteral("Layla Haddad");
const QString ManagerPin = QStringLiteral("1234");
const QString GuestMobile = QStringLiteral("0559870011");

// The login handler picks this user from the login form's user list and types this PIN on its
// keypad, digit by digit. The takeaway remarks form gets the mobile number typed into it.
qint64 monotonicNs()
{
    // CLOCK_MONOTONIC is one clock for the whole machine, so the parent can compare these marks
    // with its own. Seconds times 10^9 plus the nanosecond part fits a qint64 with room to spare.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void say(const QString &line)
{
    // Each line is flushed at once, so the parent sees a mark when it happens. Nothing is left in
    // the buffer if the process later ends by std::_Exit, which flushes no stdio buffers.
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// A value of /proc/self/status in KiB ("VmHWM", "VmRSS").
qint64 statusKiB(const char *field)
{
    // Returns -1 when the file can't be opened or the field is absent. For "VmRSS:   123456 kB"
    // the prefix "VmRSS:" is cut off, the rest trimmed to "123456 kB", and its first word 123456
    // returned. The colon in the prefix keeps "Rss" from matching "RssAnon:".
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// The peaks of the process's resident (Rss), proportional (Pss: a shared page counts divided among the processes that
// map it) and private memory, sampled every few milliseconds from /proc/self/smaps_rollup by a thread of its own
// that allocates nothing (so that it adds no heap of its own to what it measures).
// What the driver is doing, for the sampler to name the step at which the process peaked.
std::atomic<const char *> g_step{"start"};

// The constructor starts sampling at once and the destructor stops and joins the thread. As a
// TDriver member it samples from the driver's construction to its destruction. Every figure it
// holds is a peak that only grows through raise(), and each getter returns that peak, not a
// current value.
class TMemorySampler
{
public:
    TMemorySampler()
    {
        m_thread = std::thread([this] {
            // m_stop is checked once per turn, so the destructor waits at most for one sample and
            // one 5 ms sleep.
            while (!m_stop.load()) {
                sample();
                usleep(5000);
            }
        });
    }
    ~TMemorySampler()
    {
        m_stop = true;
        m_thread.join();
    }
    void sample()
    {
        // Raw open/read into a fixed stack buffer keeps the sample free of heap allocations. run()
        // also calls sample() from the GUI thread for a last reading.
        char text[4096];
        const int fd = ::open("/proc/self/smaps_rollup", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return;
        ssize_t size = 0;
        // One byte is kept for the terminating zero. The loop ends on end of file, on a read error
        // or on a full buffer, so a rollup longer than 4095 bytes is cut at that point.
        for (ssize_t got;
             size < ssize_t(sizeof text) - 1 && (got = ::read(fd, text + size, sizeof text - 1 - size)) > 0;)
            size += got;
        ::close(fd);
        text[size] = 0;
        // The leading newline ties a name to the start of a line and the colon to the whole field
        // name, so "\nPss:" skips "Pss_Dirty:". A missing field gives 0. atoll skips the spaces
        // and stops at " kB".
        auto field = [&text](const char *name) -> long long {
            const char *at = std::strstr(text, name);
            return at ? std::atoll(at + std::strlen(name)) : 0;
        };
        // Only a new Rss peak records the step and the time, so peakStep() and peakAt() name the
        // moment of the highest Rss, not of the Pss peak.
        if (raise(m_rss, field("\nRss:"))) {
            m_peakStep = g_step.load();
            m_peakAt = monotonicNs();
        }
        raise(m_pss, field("\nPss:"));
        // A trace of the changes of a MiB or more, for PELVORO_BENCH_TRACE.
        const qint64 anonymous = field("\nAnonymous:"), rss = field("\nRss:");
        // An entry is made when Anonymous has moved by 1024 KiB or more, either way, since the
        // last entry. For example, last 80000 and now 81100 gives an entry, and 81100 becomes the
        // new reference. Tracing stops after 4096 entries.
        if (m_traced < TraceSize && std::abs(anonymous - m_lastTraced) >= 1024) {
            m_trace[m_traced++] = {monotonicNs(), g_step.load(), anonymous, rss};
            m_lastTraced = anonymous;
        }
        // The private figure is the clean and dirty private parts of the same reading, added
        // before comparing.
        raise(m_private, field("\nPrivate_Clean:") + field("\nPrivate_Dirty:"));
        raise(m_anonymous, field("\nAnonymous:"));
    }
    qint64 pss() const { return m_pss.load(); }
    const char *peakStep() const { return m_peakStep.load(); }
    qint64 peakAt() const { return m_peakAt.load(); }
    void sayTrace() const
    {
        for (int i = 0; i < m_traced; ++i)
            say(QStringLiteral("trace %1 %2 %3 %4")
                    .arg(m_trace[i].at)
                    .arg(m_trace[i].anonymous)
                    .arg(m_trace[i].rss)
                    .arg(QLatin1String(m_trace[i].step)));
    }
    qint64 privatePeak() const { return m_private.load(); }
    qint64 anonymous() const { return m_anonymous.load(); }

private:
    // compare_exchange_weak reloads `was` when it fails, so the loop ends in one of two ways. It
    // returns false once the stored peak is at least v, or true once v is stored. Spurious
    // failures just retry.
    static bool raise(std::atomic<qint64> &peak, qint64 v)
    {
        for (qint64 was = peak.load(); v > was;) {
            if (peak.compare_exchange_weak(was, v))
                return true;
        }
        return false;
    }
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_rss{0}, m_pss{0}, m_private{0}, m_anonymous{0};
    std::atomic<const char *> m_peakStep{"start"};
    std::atomic<qint64> m_peakAt{0};
    struct TTrace {
        qint64 at;
        const char *step;
        qint64 anonymous, rss;
    };
    static constexpr int TraceSize = 4096;
    // The trace lives inside the object, so recording an entry never allocates.
    TTrace m_trace[TraceSize];
    int m_traced = 0;
    qint64 m_lastTraced = 0;
    std::thread m_thread;
};

// The process's memory now, mapping by mapping from /proc/self/smaps, in four parts: heap (the allocator's and every
// other anonymous mapping: the process's own), libraries (code and data of the program and its shared libraries),
// fonts and locale data (font files, fontconfig's caches, ICU's data, the locale archive) and other mapped files.
// Prints "value mem-<part>-<rss|pss|private> KiB" lines.
void reportBreakdown(const QString &when)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return;
    struct TPart {
        qint64 rss = 0, pss = 0, priv = 0;
    };
    std::map<QString, TPart> parts;
    std::map<QString, qint64> files; // file -> Rss, for the largest
    QString part, file;
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        if (line.isEmpty())
            continue;
        // A header such as "7f12a000-7f12b000 r-xp 00000000 08:01 1234 /usr/lib/libx.so" starts
        // with a hex digit and has a '-'. Its "08:01" has a colon but no ": ", which every field
        // line such as "Rss: 4 kB" has.
        if (std::isxdigit(uchar(line[0])) && line.contains('-') && !line.contains(':' + QByteArray(" "))) {
            const QList<QByteArray> words = line.simplified().split(' ');
            // The path is the sixth word onward, joined again so that paths with spaces survive.
            // An anonymous mapping has only five words and gets an empty file.
            file = words.size() >= 6 ? QString::fromLocal8Bit(words.mid(5).join(' ')) : QString();
            // Unnamed and bracketed mappings count as heap, except [vvar] and [vdso]. Fonts are
            // tested before ".so", so libicudata's .so counts under fonts.
            if (file.isEmpty() || file.startsWith(u'['))
                part = file == QLatin1String("[vvar]") || file == QLatin1String("[vdso]") ? QStringLiteral("other")
                                                                                          : QStringLiteral("heap");
            else if (file.contains(QLatin1String("/fonts/")) || file.contains(QLatin1String("fontconfig")) ||
                     file.contains(QLatin1String("libicudata")) || file.contains(QLatin1String("/locale")))
                part = QStringLiteral("fonts");
            else if (file.contains(QLatin1String(".so")) || file == QCoreApplication::applicationFilePath())
                part = QStringLiteral("libraries");
            else
                part = QStringLiteral("other");
            continue;
        }
        // Field lines have the form "Key: value kB". Keys other than the four matched below,
        // VmFlags among them, are read but add nothing.
        const int colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = line.left(colon);
        const qint64 kib = line.mid(colon + 1).trimmed().split(' ').value(0).toLongLong();
        if (key == "Rss") {
            parts[part].rss += kib;
            // Only real files go into the per-file table; bracketed and anonymous mappings stay
            // out of the largest-files list.
            if (!file.isEmpty() && !file.startsWith(u'['))
                files[file] += kib;
        } else if (key == "Pss")
            parts[part].pss += kib;
        else if (key == "Private_Clean" || key == "Private_Dirty")
            parts[part].priv += kib;
    }
    for (const auto &[name, sizes] : parts) {
        say(QStringLiteral("value mem-%1-%2-rss %3").arg(when, name).arg(sizes.rss));
        say(QStringLiteral("value mem-%1-%2-pss %3").arg(when, name).arg(sizes.pss));
        say(QStringLiteral("value mem-%1-%2-private %3").arg(when, name).arg(sizes.priv));
    }
    std::vector<std::pair<qint64, QString>> largest;
    for (const auto &[name, kib] : files)
        largest.emplace_back(kib, name);
    // Sorting through reverse iterators leaves the vector in descending order. Pairs compare by
    // KiB first and then by name.
    std::sort(largest.rbegin(), largest.rend());
    for (size_t i = 0; i < std::min<size_t>(12, largest.size()); ++i)
        say(QStringLiteral("file %1 %2 %3").arg(when).arg(largest[i].first).arg(largest[i].second));
}

// shift() stops its rounds and skips the day close once this holds anything, and runTerminal's
// exit code depends on it being empty.
QStringList g_failures;

// What went wrong is noted and printed; the driver goes on with what it can still do.
void noteFailure(const QString &what)
{
    g_failures << what;
    say(QStringLiteral("failure ") + what);
}

bool showAndSettle(QWidget &w)
{
    // It waits up to 5000 ms for the native window to be exposed. It settles either way and
    // returns the check's result, noting a failure with the widget's class name.
    w.show();
    const bool exposed = waitFor([&] { return w.windowHandle() && w.windowHandle()->isExposed(); }, 5000);
    settle();
    return check(exposed, QStringLiteral("%1 was not shown").arg(QString::fromLatin1(w.metaObject()->className())));
}

// Runs each dialog of the terminal by its class: its handler fills it in by taps and closes it. Message boxes are
// noted; a dialog without a handler is noted and rejected.
class TShiftDialogs : public TDialogFactory
{
public:
    using THandler = std::function<int(QDialog &)>;

    // Installed as the dialog factory for the object's lifetime. A later on() for the same class
    // name replaces the earlier handler, so each order's handlers capture that order's own state.
    TShiftDialogs() { TDialogFactory::install(this); }
    ~TShiftDialogs() override { TDialogFactory::install(nullptr); }

    void on(const QString &className, THandler handler) { m_handlers[className] = std::move(handler); }

    int exec(QDialog &dialog) override
    {
        const QString name = QString::fromLatin1(dialog.metaObject()->className());
        // Message boxes are never shown: their text is kept for the end report and Ok is returned.
        if (auto *box = qobject_cast<QMessageBox *>(&dialog)) {
            messages << box->text();
            return QMessageBox::Ok;
        }
        const auto handler = m_handlers.find(name);
        if (handler == m_handlers.end()) {
            check(false, QStringLiteral("unexpected window %1 \"%2\"").arg(name, dialog.windowTitle()));
            return QDialog::Rejected;
        }
        // While its handler runs, a dialog is in `handling`, so the driver's watch timer leaves it
        // alone. Nested dialogs each add and remove their own entry.
        handling << &dialog;
        const int result = handler->second(dialog);
        handling.removeAll(&dialog);
        dialog.hide();
        return result;
    }
    // Plain messages are kept too. Every confirmation is answered yes.
    void message(QWidget *, const QString &text, QMessageBox::Icon) override { messages << text; }
    bool confirm(QWidget *, const QString &) override { return true; }

    QStringList messages;
    QList<QPointer<QDialog>> handling;

private:
    std::map<QString, THandler> m_handlers;
};

// Only the two driven modes; "floor" is handled in main without a driver.
enum class TMode { Start, Shift };

// Drives the terminal from its main window on: found when it is first shown, then the login, the orders screen and
// in a shift the orders and the day close. Prints "mark <name> <monotonic ns>" and "value <name> <number>" lines
// for the benchmark's parent process.
class TDriver : public QObject
{
public:
    // The filter on the whole application sees the main window's first Show event, and the driver
    // starts from there.
    TDriver(TMode mode, int rounds) : m_mode(mode), m_rounds(rounds)
    {
        qApp->installEventFilter(this);
        // A window that came up outside the dialog factory (a print preview, a box of Qt's own) would wait for a
        // finger forever: it is noted and closed.
        m_watch.setInterval(100);
        // Every 100 ms any modal dialog that isn't in a handler's hands is noted as a failure and
        // rejected.
        connect(&m_watch, &QTimer::timeout, this, [this] {
            auto *modal = qobject_cast<QDialog *>(QApplication::activeModalWidget());
            if (modal && !m_dialogs.handling.contains(modal)) {
                check(false, QStringLiteral("a window of its own: %1 \"%2\"")
                                 .arg(QString::fromLatin1(modal->metaObject()->className()), modal->windowTitle()));
                modal->reject();
            }
        });
        m_watch.start();
    }

    static void mark(const char *name)
    {
        say(QStringLiteral("mark %1 %2").arg(QLatin1String(name)).arg(monotonicNs()));
    }
    // Values are printed with three decimals, integers included, e.g. "value orders 9.000".
    static void value(const QString &name, double v) { say(QStringLiteral("value %1 %2").arg(name).arg(v, 0, 'f', 3)); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only the first Show of a TMainForm counts; setting m_window makes every later Show pass
        // by. The filter returns false, so the event is always delivered.
        if (event->type() == QEvent::Show && !m_window) {
            if (auto *window = qobject_cast<TMainForm *>(watched)) {
                mark("window");
                m_window = window;
                // Posting run() lets the Show event finish before the first tap.
                QTimer::singleShot(0, this, [this] { run(); });
            }
        }
        return false;
    }

private:
    void run()
    {
        // The finger starts from the event loop's own level. The window may show while the terminal waits for its
        // database with the window painting meanwhile; started from inside that wait, every call of the run would
        // find the connection still busy with the call it waits for.
        if (TPgCallInProgress::isWaiting(QSqlDatabase::database(TDataModule1::ConnectionName, false))) {
            // It retries every 20 ms until the terminal's connection is no longer waiting.
            QTimer::singleShot(20, this, [this] { run(); });
            return;
        }
        // The window is made a plain 1024×768, so its layout doesn't depend on the screen it runs
        // on.
        m_window->setWindowState(Qt::WindowNoState);
        m_window->resize(1024, 768);
        settle();
        value(QStringLiteral("rss-window"), double(statusKiB("VmRSS")));
        if (logIn()) {
            if (m_mode == TMode::Start)
                openScreenOnce();
            else
                shift();
        }
        value(QStringLiteral("hwm"), double(statusKiB("VmHWM")));
        // A last sample from here makes the peaks include the state at the end of the run.
        m_sampler.sample();
        value(QStringLiteral("pss-peak"), double(m_sampler.pss()));
        value(QStringLiteral("private-peak"), double(m_sampler.privatePeak()));
        value(QStringLiteral("anonymous-peak"), double(m_sampler.anonymous()));
        say(QStringLiteral("peak-step ") + QLatin1String(m_sampler.peakStep()));
        say(QStringLiteral("mark peak %1").arg(m_sampler.peakAt()));
        if (qEnvironmentVariableIsSet("PELVORO_BENCH_TRACE"))
            m_sampler.sayTrace();
        // The breakdown is printed under the label "end", after the peaks and before the last RSS
        // figures.
        reportBreakdown(QStringLiteral("end"));
        value(QStringLiteral("rss-end"), double(statusKiB("VmRSS")));
        value(QStringLiteral("rss-anon"), double(statusKiB("RssAnon")));
        value(QStringLiteral("rss-file"), double(statusKiB("RssFile")));
        // Where the memory is, mapping by mapping, for a closer look.
        if (const QByteArray dump = qgetenv("PELVORO_BENCH_SMAPS"); !dump.isEmpty()) {
            QFile smaps(QStringLiteral("/proc/self/smaps"));
            QFile out(QString::fromLocal8Bit(dump));
            if (smaps.open(QIODevice::ReadOnly) && out.open(QIODevice::WriteOnly))
                out.write(smaps.readAll());
        }
        value(QStringLiteral("messages"), double(m_dialogs.messages.size()));
        for (const QString &text : std::as_const(m_dialogs.messages))
            say(QStringLiteral("message ") + text);
        // It logs out only if still logged in. m_window is a QPointer, so a main window already
        // destroyed is skipped.
        if (m_window && m_window->LoggedIn())
            tap(m_window->btn_LogOut);
        if (m_window)
            m_window->close();
    }

    bool logIn()
    {
        // Registered before the tap that opens the login form, so the form finds its handler when
        // it comes up.
        m_dialogs.on(QStringLiteral("TLogInNumbersForm"), [](QDialog &d) {
            auto &form = static_cast<TLogInNumbersForm &>(d);
            d.resize(480, 640);
            showAndSettle(d);
            // Waits up to 20 s for the form to be idle with at least two entries in its user list
            // before picking one.
            if (!check(waitFor([&] { return !form.isBusy() && form.cb_Users->count() >= 2; }, 20000),
                       QStringLiteral("the login form has no users")))
                return int(QDialog::Rejected);
            if (!pick(form.cb_Users, Manager))
                return int(QDialog::Rejected);
            // digitValue() of '1' is 1, so a four-digit PIN taps btn_Digits at indices 1, 2, 3 and
            // 4 in turn.
            for (const QChar c : ManagerPin)
                tap(form.btn_Digits.at(c.digitValue()));
            mark("pin");
            tap(form.btn_Save);
            // The form's result is returned whether or not it became Accepted within 20 s. The
            // main window's LoggedIn() then decides the outcome.
            waitFor([&] { return form.result() == QDialog::Accepted; }, 20000);
            return form.result();
        });
        g_step = "login";
        tap(m_window->btn_Login);
        // LoggedIn() is polled for up to 20 s after the tap; the result is only checked after the
        // mark and RSS value are printed.
        const bool in = waitFor([this] { return m_window && m_window->LoggedIn(); }, 20000);
        settle();
        mark("logged-in");
        value(QStringLiteral("rss-logged-in"), double(statusKiB("VmRSS")));
        return check(in, QStringLiteral("not logged in"));
    }

    // The orders screen from a tap on a kind: shown, then `work` on it, then "Home".
    void onOrdersScreen(QAbstractButton *kindButton, const char *markName,
                        const std::function<void(TOrdersManagementForm &)> &work)
    {
        // The screen runs as a dialog through the factory. `ran`, set by its handler, tells after
        // the tap whether it came up at all.
        bool ran = false;
        m_dialogs.on(QStringLiteral("TOrdersManagementForm"), [&](QDialog &d) {
            auto &screen = static_cast<TOrdersManagementForm &>(d);
            ran = true;
            screen.setWindowState(Qt::WindowNoState);
            screen.resize(1024, 768);
            showAndSettle(screen);
            if (markName)
                mark(markName);
            g_step = "an order on the orders screen";
            work(screen);
            tap(screen.btn_Home);
            // Leaving by Home, the dialog reports Rejected to whoever opened it.
            return int(QDialog::Rejected);
        });
        g_step = "opening the orders screen";
        tap(kindButton);
        g_step = "back on the main window";
        check(ran, QStringLiteral("the orders screen did not open"));
    }

    void openScreenOnce()
    {
        // The screen is opened once and only measured: tile count, listed orders and RSS.
        onOrdersScreen(m_window->btn_DineIn, "screen", [](TOrdersManagementForm &screen) {
            value(QStringLiteral("tiles"), screen.grd_Items->count());
            value(QStringLiteral("orders-listed"), screen.lst_Orders->model()->rowCount());
            value(QStringLiteral("rss-screen"), double(statusKiB("VmRSS")));
        });
    }

    void addItem(TOrdersManagementForm &screen, qint64 category, qint64 item, const QStringList &addOns = {})
    {
        // Category and item tiles are found by their object names, e.g. "tile_Item_1201".
        tap(screen.findChild<TMenuTile *>(QStringLiteral("tile_Category_%1").arg(category)));
        addTile(screen, screen.findChild<TMenuTile *>(QStringLiteral("tile_Item_%1").arg(item)), addOns);
    }

    // A tile of the big category the screen opens on: the `index`th, as the grid shows it.
    void addFromOpeningCategory(TOrdersManagementForm &screen, qint64 category, int index)
    {
        tap(screen.findChild<TMenuTile *>(QStringLiteral("tile_Category_%1").arg(category)));
        // The index wraps at the grid's tile count, capped at 24 and at least 1. With 30 tiles,
        // index 26 gives tile 2; with 5 tiles, index 7 gives tile 2. The rounds walk through
        // different tiles this way.
        addTile(screen, screen.grd_Items->tileOf(index % std::max(1, std::min(24, screen.grd_Items->count()))));
    }

    void addTile(TOrdersManagementForm &screen, TMenuTile *tile, const QStringList &addOns = {})
    {
        if (!check(tile != nullptr, QStringLiteral("no item tile")))
            return;
        // The quantity dialog's handler ticks the named add-ons on each page, going on by Next
        // when it is enabled, then confirms.
        m_dialogs.on(QStringLiteral("TNeoQtyForm"), [&](QDialog &d) {
            auto &form = static_cast<TNeoQtyForm &>(d);
            showAndSettle(d);
            // At least one page is handled even when the form has no sets.
            for (int page = 0; page < qMax(1, int(form.Sets().size())); ++page) {
                TTouchModifierList *list = form.lst_Modifiers;
                for (int row = 0; row < list->Items().Count(); ++row) {
                    if (!addOns.contains(list->Items()[row]->AddOn_Name_PL()))
                        continue;
                    const QRect area = list->ListRect();
                    // The row's centre: e.g. top 40 with rows 50 high gives row 2 at y = 40 + 100
                    // + 25 = 165. The tap only goes ahead when ItemAtPoint confirms that point is
                    // that row.
                    const QPoint at(area.center().x(), area.top() + row * list->RowHeight() + list->RowHeight() / 2);
                    if (list->ItemAtPoint(at) == row)
                        tap(list->viewport(), at);
                }
                if (form.btn_Next->isEnabled())
                    tap(form.btn_Next);
            }
            tap(form.btn_Confirm);
            return form.result();
        });
        g_step = "adding an item";
        const int before = screen.grd_Lines->model()->rowCount();
        const qint64 start = monotonicNs();
        tap(tile);
        // The time of the tile tap, including the whole quantity dialog, is kept in milliseconds
        // for the median.
        m_taps.push_back(double(monotonicNs() - start) / 1e6);
        // Each added item must add exactly one line to the order's grid.
        check(screen.grd_Lines->model()->rowCount() == before + 1, QStringLiteral("the item's line did not show"));
    }

    void closeOrder(TOrdersManagementForm &screen, bool split)
    {
        // `split` is captured by value because the handler is kept in the factory after this call
        // returns.
        m_dialogs.on(QStringLiteral("TPaymentTypeForm"), [=](QDialog &d) {
            auto &form = static_cast<TPaymentTypeForm &>(d);
            tap(split ? form.btn_Split : form.btn_Single);
            return form.result();
        });
        m_dialogs.on(QStringLiteral("TCloseTableForm"), [](QDialog &d) {
            auto &form = static_cast<TCloseTableForm &>(d);
            showAndSettle(d);
            // The card tender is chosen by its index in the tender list. An account is picked only
            // when none is selected and the list has one.
            pick(form.cb_Payment_Method, PaymentTenders::all().at(PaymentTenders::CardIndex));
            if (form.cb_Accounts->currentIndex() < 0 && form.cb_Accounts->count() > 0)
                pick(form.cb_Accounts, form.cb_Accounts->itemText(0));
            tap(form.btn_Confirm);
            return form.result();
        });
        m_dialogs.on(QStringLiteral("TSplitPaymentForm"), [](QDialog &d) {
            auto &form = static_cast<TSplitPaymentForm &>(d);
            showAndSettle(d);
            pick(form.cb_Payment_Method, PaymentTenders::all().at(PaymentTenders::CashIndex));
            if (form.cb_Accounts->currentIndex() < 0 && form.cb_Accounts->count() > 0)
                pick(form.cb_Accounts, form.cb_Accounts->itemText(0));
            // A cash part of 5 is added, then a card part with the amount the form holds at that
            // point.
            typeOnKeypad(form.edt_Amount, *TMoney::parse(QStringLiteral("5")));
            tap(form.btn_Add);
            pick(form.cb_Payment_Method, PaymentTenders::all().at(PaymentTenders::CardIndex));
            if (form.cb_Accounts->currentIndex() < 0 && form.cb_Accounts->count() > 0)
                pick(form.cb_Accounts, form.cb_Accounts->itemText(0));
            tap(form.btn_Add);
            tap(form.btn_Confirm);
            return form.result();
        });
        m_dialogs.on(QStringLiteral("TPostCloseDialogForm"), [](QDialog &d) {
            auto &form = static_cast<TPostCloseDialogForm &>(d);
            showAndSettle(d);
            // A tap toggles the checkbox, so it is tapped only when the tax invoice is not already
            // ticked.
            if (!form.chk_TaxInvoice->Checked())
                tap(form.chk_TaxInvoice);
            tap(form.btn_Proceed);
            return form.result();
        });
        g_step = "closing and paying an order, its check and invoice";
        tap(screen.btn_Close);
        g_step = "an order on the orders screen";
        // The count goes up after every Close tap. The day close later checks its own figure
        // against this count.
        ++m_closed;
        value(QStringLiteral("rss-order-%1").arg(m_closed), double(statusKiB("VmRSS")));
        value(QStringLiteral("hwm-order-%1").arg(m_closed), double(statusKiB("VmHWM")));
        // The terminal's own memory (what the libraries' pages are not), and what of it the allocator hands out now.
        value(QStringLiteral("anon-order-%1").arg(m_closed), double(statusKiB("RssAnon")));
        const struct mallinfo2 heap = mallinfo2();
        // uordblks (bytes in use in the arenas) plus hblkhd (bytes in mmap'd blocks), divided by
        // 1024 to give KiB.
        value(QStringLiteral("heap-order-%1").arg(m_closed), double(heap.uordblks + heap.hblkhd) / 1024.0);
    }

    // The order just opened on the screen, noted.
    bool opened(TOrdersManagementForm &screen, const char *kind)
    {
        // A new order must have a positive id not seen before in this run, so landing on an
        // earlier order fails here.
        const qint64 id = screen.controller()->SelectedOrder_ID();
        if (!check(id > 0 && !m_orders.contains(id), QStringLiteral("no new %1 order").arg(QLatin1String(kind))))
            return false;
        m_orders << id;
        return true;
    }

    void dineIn(int round)
    {
        onOrdersScreen(m_window->btn_DineIn, nullptr, [&](TOrdersManagementForm &screen) {
            // Tables cycle by round: round 0 gives 2003, round 3 gives 2006, round 4 is back at
            // 2003.
            const qint64 table = 2003 + round % 4;
            m_dialogs.on(QStringLiteral("TChooseTableFromMapForm"), [table](QDialog &d) {
                auto &picker = static_cast<TChooseTableFromMapForm &>(d);
                picker.resize(1024, 768);
                showAndSettle(picker);
                TLightFloorPlanItem *item = picker.FloorPlan->ItemById(table);
                if (!check(item != nullptr, QStringLiteral("no table %1 on the plan").arg(table)))
                    return int(QDialog::Rejected);
                // It clicks the centre of the table's bounds, mapped from plan coordinates to the
                // view's.
                QTest::mouseClick(picker.FloorPlan, Qt::LeftButton, Qt::NoModifier,
                                  picker.FloorPlan->PlanRectToView(item->Bounds()).center());
                settle();
                tap(picker.btn_Confirm);
                return picker.result();
            });
            m_dialogs.on(QStringLiteral("TChangePersonsCountForm"), [](QDialog &d) {
                auto &persons = static_cast<TChangePersonsCountForm &>(d);
                showAndSettle(d);
                // One tap on plus before confirming.
                tap(persons.btn_Plus);
                tap(persons.btn_Confirm);
                return d.result();
            });
            tap(screen.btn_Open);
            if (!opened(screen, "dine-in"))
                return;
            addItem(screen, 103, 1201, {QStringLiteral("Medium"), QStringLiteral("Extra Cheese")});
            addItem(screen, 103, 1202);
            addItem(screen, 104, 1301);
            addFromOpeningCategory(screen, 101, 2 * round);
            addFromOpeningCategory(screen, 101, 2 * round + 1);
            // The kitchen and check taps come before closing, so the order is sent and its check
            // printed first.
            g_step = "kitchen and check";
            tap(screen.btn_Kitchen);
            tap(screen.btn_Check);
            closeOrder(screen, false);
        });
    }

    void takeaway(int round)
    {
        onOrdersScreen(m_window->btn_Takeaway, nullptr, [&](TOrdersManagementForm &screen) {
            m_dialogs.on(QStringLiteral("TTakeawayRemarksForm"), [](QDialog &d) {
                auto &form = static_cast<TTakeawayRemarksForm &>(d);
                showAndSettle(d);
                typeOnKeyboard(form.edt_Mobile_Number, GuestMobile);
                tap(form.btn_Confirm);
                return form.result();
            });
            tap(screen.btn_Open);
            if (!opened(screen, "takeaway"))
                return;
            addItem(screen, 103, 1201, {QStringLiteral("Well Done")});
            addItem(screen, 104, 1301);
            addFromOpeningCategory(screen, 101, 2 * round + 7);
            addFromOpeningCategory(screen, 101, 2 * round + 8);
            tap(screen.btn_Kitchen);
            // Only the takeaway is paid by the split form; the dine-in and the delivery take a
            // single payment.
            closeOrder(screen, true);
        });
    }

    void delivery(int round)
    {
        onOrdersScreen(m_window->btn_DirectDelivery, nullptr, [&](TOrdersManagementForm &screen) {
            m_dialogs.on(QStringLiteral("TChooseDeliveryAddressForm"), [](QDialog &d) {
                auto &form = static_cast<TChooseDeliveryAddressForm &>(d);
                showAndSettle(d);
                typeOnKeyboard(form.edt_Phone, QStringLiteral("0501234567"));
                tap(form.btn_Search);
                // After the search it waits up to 20 s for the search button to be enabled again
                // with at least one address row, then takes the first row.
                if (!check(waitFor(
                               [&] {
                                   return form.btn_Search->isEnabled() && form.grd_Addresses->model() &&
                                          form.grd_Addresses->model()->rowCount() > 0;
                               },
                               20000),
                           QStringLiteral("no address found")))
                    return int(QDialog::Rejected);
                tapRow(form.grd_Addresses, 0);
                tap(form.btn_Confirm);
                return form.result();
            });
            tap(screen.btn_Open);
            if (!opened(screen, "delivery"))
                return;
            addItem(screen, 103, 1202);
            addItem(screen, 104, 1301);
            addFromOpeningCategory(screen, 101, 2 * round + 14);
            addFromOpeningCategory(screen, 101, 2 * round + 15);
            g_step = "kitchen and check";
            tap(screen.btn_Kitchen);
            tap(screen.btn_Check);
            closeOrder(screen, false);
        });
    }

    void closeTheDay()
    {
        QString success;
        // `success` is captured by reference; the tap below returns only after the upload form has
        // been handled.
        m_dialogs.on(QStringLiteral("TUploadOrdersRestForm"), [&](QDialog &d) {
            auto &form = static_cast<TUploadOrdersRestForm &>(d);
            showAndSettle(d);
            tap(form.btnPrepare);
            waitFor([&] { return form.btnUpload->isEnabled(); }, 20000);
            tap(form.btnUpload);
            // Upload is given up to 120 s, ending when both Close and Prepare are enabled again.
            waitFor([&] { return form.btnClose->isEnabled() && form.btnPrepare->isEnabled(); }, 120000);
            success = form.lblSuccess->text();
            tap(form.btnClose);
            return form.result();
        });
        g_step = "closing the day";
        tap(m_window->btn_Func_Close_Working_Day);
        say(QStringLiteral("day close: ") + success);
        // The success label must read "Success: N", where N is the number of orders closed in this
        // run, e.g. "Success: 9" after three rounds.
        check(success == QStringLiteral("Success: %1").arg(m_closed),
              QStringLiteral("the day close said \"%1\" for %2 orders").arg(success).arg(m_closed));
    }

    void shift()
    {
        // Each round runs three orders. The rounds stop at the first failure noted anywhere.
        for (int round = 0; round < m_rounds && g_failures.isEmpty(); ++round) {
            dineIn(round);
            takeaway(round);
            delivery(round);
            value(QStringLiteral("rss-round-%1").arg(round + 1), double(statusKiB("VmRSS")));
        }
        value(QStringLiteral("orders"), m_closed);
        value(QStringLiteral("hwm-orders"), double(statusKiB("VmHWM")));
        reportBreakdown(QStringLiteral("orders"));
        std::sort(m_taps.begin(), m_taps.end());
        // After sorting, the middle element; with 10 taps it is index 5, the upper of the two
        // middle values.
        if (!m_taps.empty())
            value(QStringLiteral("tap-median"), m_taps[m_taps.size() / 2]);
        // The day is closed only when every round went without a failure.
        if (g_failures.isEmpty())
            closeTheDay();
    }

    // The sampler comes first, so it starts before the other members and is destroyed after them.
    TMemorySampler m_sampler;
    TMode m_mode;
    int m_rounds;
    TShiftDialogs m_dialogs;
    QTimer m_watch;
    QPointer<TMainForm> m_window;
    QList<qint64> m_orders;
    int m_closed = 0;
    std::vector<double> m_taps;
};

// The terminal's process: the program's own main with the driver beside it.
int runTerminal(int argc, char **argv, TMode mode, int rounds)
{
    TDriver::mark("main");
    setFailureHandler(noteFailure);
    QApplication app(argc, argv);
    TDriver driver(mode, rounds);
    // A shift that hangs ends the process with what it has: ten minutes, and half a minute more a round.
    QTimer::singleShot(600000 + 30000 * rounds, [] {
        say(QStringLiteral("failure the run took longer than it may"));
        std::fflush(stdout);
        std::_Exit(3);
    });
    // The terminal's own start-up with its own wiring hooks; a non-zero exit code counts as a
    // failure.
    const int code = TerminalStartup(TerminalWiring::MakeStartupHooks()).run({});
    if (code != 0)
        check(false, QStringLiteral("the terminal ended with %1").arg(code));
    say(g_failures.isEmpty() ? QStringLiteral("done") : QStringLiteral("failed"));
    // 0 only when no failure was noted, 1 otherwise.
    return g_failures.isEmpty() ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // "floor" is tested before the argument count, so it runs whatever follows it, without a
    // driver.
    if (argc >= 2 && qstrcmp(argv[1], "floor") == 0) {
        QApplication app(argc, argv);
        TStyleManager::instance().trySetStyle(TerminalStartup::VisualStyle);
        return showFloorWindow(app);
    }
    if (argc != 3 && argc != 2) {
        std::fprintf(stderr, "usage: bench_terminal_driven start | shift <rounds> | floor\n");
        return 2;
    }
    // Any other first argument runs the start mode. An argument that isn't a number gives
    // std::atoi's 0 rounds.
    const bool shift = qstrcmp(argv[1], "shift") == 0;
    return runTerminal(argc, argv, shift ? TMode::Shift : TMode::Start, argc == 3 ? std::atoi(argv[2]) : 0);
}
