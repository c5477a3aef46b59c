/*
 * Tests the terminal's start-up by running TerminalStartup with injected TStartupHooks. Each test
 * swaps hooks (units, data modules, main window, end of the main window, message display, lock
 * path) for lambdas that write to local lists, then checks run()'s exit code and those lists
 * against the expected order. The single-instance lock is tested across processes: main starts
 * this same executable again with "--hold-lock", so a child holds the lock while the test tries to
 * take it. init gives every test a fresh temporary folder and lock path. quietHooks sends messages
 * to a list instead of the screen and shortens the restart wait to 300 ms.
 */
#include "app/SingleInstanceUnit.h"
#include "app/SplashUnit.h"
#include "app/TerminalStartup.h"
#include "controls/StyleManagerUnit.h"
#include "core/MainThreadWait.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMainWindow>
#include <QProcess>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <cstdio>
#include <pwd.h>
#include <unistd.h>

namespace {

// The helper mode of this test program: another "terminal" that holds the lock until it is killed.
int holdLock(const char *path)
{
    // The instance is never destroyed, because pause() only returns to the loop, so the child
    // holds the lock until it is killed.
    TSingleInstance instance(QString::fromLocal8Bit(path));
    if (instance.acquire() != TSingleInstance::TResult::Acquired) {
        // Any result other than Acquired prints "refused" and exits with 2; the parent tests
        // expect "locked", so a refusal fails them.
        std::puts("refused");
        return 2;
    }
    std::puts("locked");
    // Stdout is a pipe here and so is buffered; without the flush the parent's waitForReadyRead
    // would wait its full 10 s, since pause() never returns.
    std::fflush(stdout);
    for (;;)
        ::pause();
}

// One call of showMessage: the message text and its caption, kept in call order.
struct TShown {
    QString text;
    QString caption;
};

// Writes "free <name>" to the log when destroyed, so the test can check the order in which adopted
// objects are freed.
class TNamedObject : public QObject
{
public:
    TNamedObject(const QString &name, QStringList &log) : m_log(log) { setObjectName(name); }
    ~TNamedObject() override { m_log << QStringLiteral("free ") + objectName(); }

private:
    // Refers to a list owned by the test, which must outlive this object.
    QStringList &m_log;
};

// Notes each close the window accepts.
class TCloseLog : public QObject
{
public:
    TCloseLog(QStringList &log, QObject *parent) : QObject(parent), m_log(log) {}

protected:
    // Reacts to Hide rather than Close, so a close the window ignores (it stays visible) writes
    // nothing. Returning false lets every event reach the window.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Hide)
            m_log << QStringLiteral("window closed");
        return false;
    }

private:
    QStringList &m_log;
};

} // namespace

// A main window that refuses the first close, as the real one does while the pole display is still stopping.
class TReluctantWindow : public QMainWindow
{
public:
    int closeAttempts = 0;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        // The first close event is ignored and every later one is accepted.
        if (++closeAttempts == 1)
            event->ignore();
        else
            event->accept();
    }
};

class tst_TerminalStartup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void stepsRunInOrder();
    void restartRefusalEndsWithExitCode1();
    void secondInstanceIsRefused();
    void lockSurvivesKilledOwner();
    void lockNeverInASharedFolder();
    void refusedCloseKeepsRunning();
    void dataModulesCanEndStartup();
    void failingStepIsShown();
    void sigtermEndsAsAtExit_data();
    void sigtermEndsAsAtExit();

private:
    TStartupHooks quietHooks(QList<TShown> &shown);
    // Replaced in init for each test, which deletes the previous test's folder and lock file with
    // it.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_lockPath;
};

void tst_TerminalStartup::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_lockPath = m_dir->filePath(QStringLiteral("terminal.lock"));
}

TStartupHooks tst_TerminalStartup::quietHooks(QList<TShown> &shown)
{
    TStartupHooks hooks;
    hooks.lockFilePath = m_lockPath;
    // The list is captured by reference, so these hooks must not run after the calling test's list
    // is gone.
    hooks.showMessage = [&shown](const QString &t, const QString &c) { shown.append({t, c}); };
    // Keeps the wait for a predecessor that will not quit short, so the timed-out restart case
    // ends quickly.
    hooks.restartGuard.waitMs = 300;
    return hooks;
}

void tst_TerminalStartup::stepsRunInOrder()
{
    QList<TShown> shown;
    QStringList log;
    QList<int> progress;
    TStartupHooks hooks = quietHooks(shown);
    hooks.initialiseUnits = [&] { log << QStringLiteral("units"); };
    hooks.createDataModules = [&](TStartupContext &context) {
        log << QStringLiteral("data modules");
        // Behind the splash, with the style and the title already set.
        TSplashForm *splash = context.splash();
        // The checks sit in a lambda that is called at once because QVERIFY and QCOMPARE return
        // from their enclosing function on failure. Here they leave only this void lambda, and the
        // hook can still return its bool.
        [&] {
            QVERIFY(splash);
            QVERIFY(splash->isVisible());
            // The splash shows 40 when the data modules start; the main window hook below expects
            // 50.
            QCOMPARE(splash->progress(), 40);
            QCOMPARE(TStyleManager::instance().activeStyleName(), QStringLiteral("Corvane Modern V5"));
            QCOMPARE(QGuiApplication::applicationDisplayName(), QStringLiteral("Pelvoro"));
            // The lock is held while the program runs.
            TSingleInstance other(m_lockPath);
            QCOMPARE(other.acquire(), TSingleInstance::TResult::AlreadyRunning);
        }();
        // Records every later progress value; the test expects 50, 60 and 100.
        connect(splash->ProgressBar1, &QProgressBar::valueChanged, [&progress](int v) { progress << v; });
        for (const char *name : {"TDataModule1", "TSharedOrderFunctionsHelper", "TReceiptPrintingDataModule",
                                 "TAccountantCopyPrintingDataModule"})
            context.adopt(std::make_unique<TNamedObject>(QLatin1String(name), log));
        return true;
    };
    hooks.createMainWindow = [&](TStartupContext &context) -> std::unique_ptr<QWidget> {
        log << QStringLiteral("main window at %1").arg(context.splash()->progress());
        auto window = std::make_unique<QMainWindow>();
        connect(window.get(), &QObject::destroyed, [&log] { log << QStringLiteral("free main window"); });
        // Once the event loop runs: the splash is gone, the window is up; closing it ends the loop.
        QTimer::singleShot(0, window.get(), [&log, &context, w = window.get()] {
            bool splashLeft = context.splash() != nullptr;
            for (QWidget *top : QApplication::topLevelWidgets())
                splashLeft = splashLeft || qobject_cast<TSplashForm *>(top);
            log << QStringLiteral("loop: window %1, splash %2")
                       .arg(w->isVisible() ? "shown" : "hidden", splashLeft ? "left" : "gone");
            // Closing the only window ends run's loop, and run then returns 0.
            w->close();
        });
        return window;
    };
    hooks.finaliseUnits = [&] { log << QStringLiteral("finalise"); };

    QCOMPARE(TerminalStartup(hooks).run({}), 0);
    QVERIFY(shown.isEmpty());
    QCOMPARE(log, QStringList({"units", "data modules", "main window at 50", "loop: window shown, splash gone",
                               "free main window", "free TAccountantCopyPrintingDataModule",
                               "free TReceiptPrintingDataModule", "free TSharedOrderFunctionsHelper",
                               "free TDataModule1", "finalise"}));
    QCOMPARE(progress, QList<int>({50, 60, 100}));
    // The lock went with the program.
    TSingleInstance next(m_lockPath);
    QCOMPARE(next.acquire(), TSingleInstance::TResult::Acquired);
}

void tst_TerminalStartup::restartRefusalEndsWithExitCode1()
{
    QList<TShown> shown;
    bool created = false;
    TStartupHooks hooks = quietHooks(shown);
    // The assignment yields true, so the hook both records the call and lets start-up go on.
    hooks.createDataModules = [&created](TStartupContext &) { return created = true; };

    // "--restart-after-pid" without a pid is refused before the lock is taken and before any data
    // module is made, with exit code 1.
    QCOMPARE(TerminalStartup(hooks).run({QStringLiteral("--restart-after-pid")}), 1);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).text, QStringLiteral("Invalid Corvane Pelvoro restart request."));
    QCOMPARE(shown.at(0).caption, QStringLiteral("Restart failed"));
    QVERIFY(!created);
    QVERIFY(!QFile::exists(m_lockPath)); // refused before the lock

    // A predecessor that will not go: refused after the wait, still with exit code 1.
    QProcess old;
    // The sleeping process stays alive much longer than the 300 ms wait, so the restart gives up
    // on it.
    old.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    QVERIFY(old.waitForStarted());
    shown.clear();
    // The pid of a process that is still running is passed as the predecessor.
    QCOMPARE(TerminalStartup(hooks).run({QStringLiteral("--restart-after-pid"), QString::number(old.processId())}), 1);
    old.kill();
    old.waitForFinished();
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).caption, QStringLiteral("Restart timed out"));
    QVERIFY(!created);
}

void tst_TerminalStartup::secondInstanceIsRefused()
{
    QProcess first;
    // Starts this program in helper mode, holding the lock at this test's path.
    first.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-lock"), m_lockPath});
    QVERIFY(first.waitForStarted());
    QVERIFY(first.waitForReadyRead(10000));
    QCOMPARE(first.readAllStandardOutput().trimmed(), QByteArray("locked"));
    QFile lockFile(m_lockPath);
    QVERIFY(lockFile.open(QIODevice::ReadOnly));
    // The lock's contents are kept so the test can show that the refused start did not rewrite
    // them.
    const QByteArray lockContent = lockFile.readAll();
    lockFile.close();

    QList<TShown> shown;
    bool created = false;
    TStartupHooks hooks = quietHooks(shown);
    hooks.createDataModules = [&created](TStartupContext &) { return created = true; };
    // A second instance that is refused still ends with exit code 0, after one message, without
    // creating data modules.
    QCOMPARE(TerminalStartup(hooks).run({}), 0);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).text, QStringLiteral("Corvane Pelvoro Terminal is already running."));
    QCOMPARE(shown.at(0).caption, QStringLiteral("Application already running"));
    QVERIFY(!created);

    // The running terminal is left alone.
    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY(lockFile.open(QIODevice::ReadOnly));
    QCOMPARE(lockFile.readAll(), lockContent);
    lockFile.close();

    first.kill();
    first.waitForFinished();
}

void tst_TerminalStartup::lockSurvivesKilledOwner()
{
    QProcess first;
    first.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-lock"), m_lockPath});
    QVERIFY(first.waitForStarted());
    QVERIFY(first.waitForReadyRead(10000));
    QCOMPARE(first.readAllStandardOutput().trimmed(), QByteArray("locked"));
    {
        TSingleInstance second(m_lockPath);
        QCOMPARE(second.acquire(), TSingleInstance::TResult::AlreadyRunning);
    }

    // A crash leaves the lock file behind, naming a process that no longer exists.
    QCOMPARE(::kill(pid_t(first.processId()), SIGKILL), 0);
    QVERIFY(first.waitForFinished());
    QVERIFY(QFile::exists(m_lockPath));

    QList<TShown> shown;
    bool created = false;
    TStartupHooks hooks = quietHooks(shown);
    // Returning false ends start-up without a main window; that the hook ran at all shows the
    // stale lock was taken over.
    hooks.createDataModules = [&](TStartupContext &) {
        created = true;
        return false; // enough: start-up got past the lock
    };
    QCOMPARE(TerminalStartup(hooks).run({}), 0);
    QVERIFY(shown.isEmpty());
    QVERIFY(created);
}

void tst_TerminalStartup::lockNeverInASharedFolder()
{
    // Without a usable runtime folder the lock used to fall back to a fixed name in /tmp, which another
    // user could create first.
    QTemporaryDir shared;
    QTemporaryDir home;
    // In QFile::Permissions 0x7777 sets read, write and execute for owner, user, group and other:
    // a folder anyone can write to.
    QVERIFY(QFile::setPermissions(shared.path(), QFile::Permissions(0x7777)));
    // A null value means the variable was unset, so the guard unsets it again rather than setting
    // it to an empty string.
    const QByteArray saved[] = {qgetenv("XDG_RUNTIME_DIR"), qgetenv("TMPDIR"), qgetenv("XDG_CACHE_HOME")};
    const auto restore = qScopeGuard([&] {
        const char *names[] = {"XDG_RUNTIME_DIR", "TMPDIR", "XDG_CACHE_HOME"};
        for (int i = 0; i < 3; ++i) {
            if (saved[i].isNull())
                qunsetenv(names[i]);
            else
                qputenv(names[i], saved[i]);
        }
    });
    // With no XDG_RUNTIME_DIR, TMPDIR pointing at the shared folder, and the cache folder in a
    // private temporary folder, only the cache folder is acceptable.
    qunsetenv("XDG_RUNTIME_DIR");
    qputenv("TMPDIR", QFile::encodeName(shared.path()));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home.path()));
    // What Qt would take as the runtime folder is in the way: no runtime folder at all.
    const passwd *account = ::getpwuid(::geteuid());
    QVERIFY(account);
    const QString user = QString::fromLocal8Bit(account->pw_name);
    // A plain file stands where Qt would make the "runtime-<user>" folder, so no runtime folder
    // can be used.
    QFile blocker(shared.filePath(QStringLiteral("runtime-") + user));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const QString path = TSingleInstance::defaultLockPath();
    QVERIFY2(!path.startsWith(shared.path()), qPrintable(path));
    QVERIFY2(path.startsWith(home.path()), qPrintable(path));
    const QFileInfo folder(QFileInfo(path).absolutePath());
    // The lock's folder must give no write access to group or others and no read access to others.
    QCOMPARE(folder.permissions() & (QFile::WriteGroup | QFile::WriteOther | QFile::ReadOther), QFile::Permissions());
    TSingleInstance instance(path);
    QCOMPARE(instance.acquire(), TSingleInstance::TResult::Acquired);

    // A lock in a folder that others may write to is never taken.
    TSingleInstance inShared(shared.filePath(QStringLiteral("terminal.lock")));
    // A lock path in the world-writable folder gives Failed, not Acquired, and the error text says
    // why.
    QCOMPARE(inShared.acquire(), TSingleInstance::TResult::Failed);
    QVERIFY2(inShared.errorText().contains(QLatin1String("not a folder of this user's alone")),
             qPrintable(inShared.errorText()));
}

void tst_TerminalStartup::refusedCloseKeepsRunning()
{
    QList<TShown> shown;
    QStringList log;
    TStartupHooks hooks = quietHooks(shown);
    hooks.createMainWindow = [&log](TStartupContext &) -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<TReluctantWindow>();
        TReluctantWindow *w = window.get();
        // The zero-delay close is refused. The 100 ms timer then logs that the window is still
        // shown and closes it again, and that close is accepted.
        QTimer::singleShot(0, w, [w] { w->close(); });
        QTimer::singleShot(100, w, [w, &log] {
            log << QStringLiteral("after refused close: %1").arg(w->isVisible() ? "shown" : "hidden");
            w->close();
        });
        return window;
    };
    QCOMPARE(TerminalStartup(hooks).run({}), 0);
    QCOMPARE(log, QStringList({"after refused close: shown"}));
}

void tst_TerminalStartup::dataModulesCanEndStartup()
{
    QList<TShown> shown;
    bool windowCreated = false;
    TStartupHooks hooks = quietHooks(shown);
    // Ending start-up from the data modules gives exit code 0, no main window, no message, no
    // splash left behind, and a free lock.
    hooks.createDataModules = [](TStartupContext &context) {
        context.splash()->hide(); // as the data module does while its settings dialog is open
        return false;
    };
    hooks.createMainWindow = [&windowCreated](TStartupContext &) -> std::unique_ptr<QWidget> {
        windowCreated = true;
        return std::make_unique<QMainWindow>();
    };
    QCOMPARE(TerminalStartup(hooks).run({}), 0);
    QVERIFY(!windowCreated);
    QVERIFY(shown.isEmpty());
    for (QWidget *top : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<TSplashForm *>(top));
    TSingleInstance next(m_lockPath);
    QCOMPARE(next.acquire(), TSingleInstance::TResult::Acquired);
}

void tst_TerminalStartup::failingStepIsShown()
{
    QList<TShown> shown;
    TStartupHooks hooks = quietHooks(shown);
    // An exception from a hook becomes one message with its what() text and the caption "Pelvoro",
    // and exit code 1.
    hooks.createDataModules = [](TStartupContext &) -> bool { throw std::runtime_error("database driver missing"); };
    QCOMPARE(TerminalStartup(hooks).run({}), 1);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).text, QStringLiteral("database driver missing"));
    QCOMPARE(shown.at(0).caption, QStringLiteral("Pelvoro"));
}

void tst_TerminalStartup::sigtermEndsAsAtExit_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<QStringList>("expected"); // what happened, in order
    QTest::newRow("the main window shows") << "window" << QStringList{"SIGTERM", "Exit", "window closed"};
    QTest::newRow("a dialog over the main window")
        << "dialog" << QStringList{"SIGTERM", "dialog rejected", "Exit", "window closed"};
    // The window refuses its first close (the pole display still stopping): it is asked again.
    QTest::newRow("a main window that refuses the first close")
        << "reluctant" << QStringList{"SIGTERM", "Exit", "window closed"};
    // A wait for the database is let finish: nothing is closed under it.
    QTest::newRow("a wait for the database") << "wait" << QStringList{"SIGTERM", "wait over", "Exit", "window closed"};
    // The settings dialog of a failed start-up connect: rejected, start-up ends without the main window.
    QTest::newRow("at start-up") << "startup" << QStringList{"SIGTERM", "dialog rejected", "no main window"};
}

// SIGTERM (a stop of the kiosk's service, a shutdown) ends the terminal as the cashier's Exit does, whatever is on
// the screen, with exit code 0: the kiosk does not start it again.
void tst_TerminalStartup::sigtermEndsAsAtExit()
{
    QFETCH(QString, when);
    QList<TShown> shown;
    QStringList log;
    TStartupHooks hooks = quietHooks(shown);
    // Raises SIGTERM in this same process; the test expects run to turn it into a call of
    // endMainWindow.
    const auto sigterm = [&log] {
        log << QStringLiteral("SIGTERM");
        ::kill(::getpid(), SIGTERM);
    };
    // exec() runs a nested loop; "dialog rejected" is logged only when the dialog ends rejected.
    const auto modal = [&log] {
        QDialog dialog;
        dialog.setModal(true);
        if (dialog.exec() == QDialog::Rejected)
            log << QStringLiteral("dialog rejected");
    };
    hooks.createDataModules = [&](TStartupContext &) {
        if (when == QLatin1String("startup")) {
            // The zero timer fires inside the dialog's own loop, so the signal arrives while the
            // dialog is up.
            QTimer::singleShot(0, sigterm);
            modal();
            return false;
        }
        return true;
    };
    hooks.createMainWindow = [&](TStartupContext &) -> std::unique_ptr<QWidget> {
        std::unique_ptr<QMainWindow> window;
        if (when == QLatin1String("reluctant"))
            window = std::make_unique<TReluctantWindow>();
        else
            window = std::make_unique<QMainWindow>();
        // The filter is a child of the window and is deleted with it.
        window->installEventFilter(new TCloseLog(log, window.get()));
        QTimer::singleShot(0, window.get(), [&] {
            if (when == QLatin1String("dialog")) {
                QTimer::singleShot(0, sigterm);
                modal();
            } else if (when == QLatin1String("wait")) {
                QTimer::singleShot(0, sigterm);
                // Ten turns of the wait's own loop, in which the signal arrives.
                int turns = 0;
                // The predicate is true on its eleventh call. "wait over" coming before "Exit" in
                // the expected log shows that the signal is acted on only after the wait returns.
                TMainThreadWait::until([&turns] { return ++turns > 10; });
                log << QStringLiteral("wait over");
            } else {
                sigterm();
            }
        });
        return window;
    };
    // For the reluctant window the first close here is refused, yet the expected log still ends
    // with "window closed", so the window must be asked to close again.
    hooks.endMainWindow = [&log](QWidget *window) {
        log << QStringLiteral("Exit");
        window->close();
    };
    const int code = TerminalStartup(hooks).run({});
    // Logged after run returns, because createMainWindow never runs in the start-up case.
    if (when == QLatin1String("startup"))
        log << QStringLiteral("no main window");
    QCOMPARE(code, 0);
    QTEST(log, "expected");
    // The default action is back once the terminal has ended.
    struct sigaction now = {};
    // Passing null as the new action only reads the current one; SIG_DFL shows that run put the
    // default back.
    QVERIFY(::sigaction(SIGTERM, nullptr, &now) == 0);
    QVERIFY(now.sa_handler == SIG_DFL);
}

int main(int argc, char *argv[])
{
    // Helper mode is checked before QApplication is built, and only for exactly one flag followed
    // by a path.
    if (argc == 3 && std::strcmp(argv[1], "--hold-lock") == 0)
        return holdLock(argv[2]);
    QApplication app(argc, argv);
    tst_TerminalStartup test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_terminalstartup.moc"
