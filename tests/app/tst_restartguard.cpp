/*
 * Tests the restart guard `CheckRestartRequest`, which decides from the command-line parameters
 * whether a restarted program may go on. Each table row names a kind of predecessor process.
 * `guard()` starts a `sleep` child to play it, puts the child's pid in place of "<pid>" and
 * collects messages through the `showMessage` callback. It then compares the result, the single
 * message and whether the child still ran when the guard returned. Every row runs once with pidfd
 * waiting and once with polling. A separate test lowers the open-file limit so waiting fails, and
 * checks that the system's reason is shown.
 */
#include "app/RestartGuardUnit.h"

#include <QFile>
#include <QProcess>
#include <QtTest>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const QString Switch = QStringLiteral("--restart-after-pid");
// These texts are compared verbatim with what `showMessage` receives, so they must match the
// guard's wording exactly.
const QString InvalidText = QStringLiteral("Invalid Corvane Pelvoro restart request.");
const QString TimedOutText = QStringLiteral("The previous Corvane Pelvoro process did not close within 60 seconds. "
                                            "Close it and start Corvane Pelvoro again.");
const QString CouldNotWaitText = QStringLiteral("Could not wait for the previous Corvane Pelvoro process.");

// Which process a row's "<pid>" stands for.
enum class TPid { None, ExitsSoon, OutlivesWait, AlreadyEnded, Own };

// One `showMessage` call, text and caption in the order they were passed.
struct TShown {
    QString text;
    QString caption;
};

} // namespace

// Registering the enum lets QTest table columns hold `TPid` values.
Q_DECLARE_METATYPE(TPid)

class tst_RestartGuard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void guard_data();
    void guard();
    void waitFailureShowsSystemText();

private:
    qint64 startChild(QProcess &process, const QString &seconds);
    static bool processRuns(qint64 pid);
};

// Returns false when the /proc entry cannot be opened, that is once the process is reaped or never
// existed.
bool tst_RestartGuard::processRuns(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "<pid> (<name>) <state> ...": a zombie has ended.
    const QByteArray text = stat.readAll();
    // The last ')' is used because a process name may itself contain ')'. In "12 (a) b) S ...",
    // close+2 is 'S'.
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && close + 2 < text.size() && text.at(close + 2) != 'Z';
}

qint64 tst_RestartGuard::startChild(QProcess &process, const QString &seconds)
{
    // Returns 0 when the child fails to start, which the callers' `QVERIFY(id > 0)` turns into a
    // failure.
    process.start(QStringLiteral("sleep"), {seconds});
    if (!process.waitForStarted())
        return 0;
    return process.processId();
}

void tst_RestartGuard::guard_data()
{
    QTest::addColumn<bool>("usePidfd");
    QTest::addColumn<QStringList>("params"); // "<pid>" is replaced by the process of column pid
    QTest::addColumn<TPid>("pid");
    QTest::addColumn<bool>("goesOn");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("caption");

    const QString none;
    const QString failed = QStringLiteral("Restart failed");
    for (const bool pidfd : {true, false}) {
        // The lambda fills the first column, `usePidfd`, and returns the row so the remaining
        // columns chain on.
        const auto row = [pidfd](const char *name) -> QTestData & {
            return QTest::addRow("%s, %s", name, pidfd ? "pidfd" : "polling") << pidfd;
        };
        row("no parameters") << QStringList() << TPid::None << true << none << none;
        // The switch is not the first parameter, so the guard is expected to go on without
        // waiting, although the process is alive.
        row("other first parameter") << QStringList{"--demo", "<pid>"} << TPid::OutlivesWait << true << none << none;
        row("previous process exits soon") << QStringList{Switch, "<pid>"} << TPid::ExitsSoon << true << none << none;
        row("switch in capitals") << QStringList{"--RESTART-AFTER-PID", "<pid>"} << TPid::ExitsSoon << true << none
                                  << none;
        row("previous process already ended")
            << QStringList{Switch, "<pid>"} << TPid::AlreadyEnded << true << none << none;
        row("previous process outlives the wait") << QStringList{Switch, "<pid>"} << TPid::OutlivesWait << false
                                                  << TimedOutText << QStringLiteral("Restart timed out");
        row("not a number") << QStringList{Switch, "abc"} << TPid::None << false << InvalidText << failed;
        row("missing pid") << QStringList{Switch} << TPid::None << false << InvalidText << failed;
        row("own pid") << QStringList{Switch, "<pid>"} << TPid::Own << false << InvalidText << failed;
        row("zero") << QStringList{Switch, "0"} << TPid::None << false << InvalidText << failed;
        row("three parameters") << QStringList{Switch, "<pid>", "x"} << TPid::ExitsSoon << false << InvalidText
                                << failed;
        row("fraction") << QStringList{Switch, "12.5"} << TPid::None << false << InvalidText << failed;
        row("beyond 32 bits") << QStringList{Switch, "99999999999"} << TPid::None << false << InvalidText << failed;
        // "-1" is expected to pass silently, with no message.
        row("negative pid names no process") << QStringList{Switch, "-1"} << TPid::None << true << none << none;
    }
}

void tst_RestartGuard::guard()
{
    QFETCH(bool, usePidfd);
    QFETCH(QStringList, params);
    QFETCH(TPid, pid);
    QFETCH(bool, goesOn);
    QFETCH(QString, text);
    QFETCH(QString, caption);

    QProcess child;
    qint64 id = 0;
    switch (pid) {
    case TPid::None:
        break;
    case TPid::ExitsSoon:
        id = startChild(child, QStringLiteral("0.3"));
        QVERIFY(id > 0);
        break;
    case TPid::OutlivesWait:
        id = startChild(child, QStringLiteral("30"));
        QVERIFY(id > 0);
        break;
    case TPid::AlreadyEnded:
        // Waiting here lets the child end and be reaped before the guard looks for it.
        id = startChild(child, QStringLiteral("0"));
        QVERIFY(id > 0);
        QVERIFY(child.waitForFinished());
        break;
    case TPid::Own:
        id = QCoreApplication::applicationPid();
        break;
    }
    params.replaceInStrings(QStringLiteral("<pid>"), QString::number(id));

    QList<TShown> shown;
    TRestartGuardOptions options;
    // 20000 ms leaves a 0.3 s child ample time even on a slow machine. 400 ms keeps the time-out
    // rows short.
    options.waitMs = pid == TPid::ExitsSoon ? 20000 : 400;
    options.usePidfd = usePidfd;
    options.showMessage = [&shown](const QString &t, const QString &c) { shown.append({t, c}); };

    const bool result = CheckRestartRequest(params, options);
    // Whether the predecessor was still running when the guard returned (a process that has ended but is not yet
    // reaped by this test, its parent, counts as ended).
    const bool stillRunning = id > 0 && processRuns(id);

    QCOMPARE(result, goesOn);
    if (text.isEmpty()) {
        QVERIFY(shown.isEmpty());
    } else {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.at(0).text, text);
        QCOMPARE(shown.at(0).caption, caption);
    }
    // A restart goes on only once its predecessor has ended, and gives up on one that outlives the wait while it
    // still runs.
    if (pid == TPid::ExitsSoon && goesOn)
        QVERIFY(!stillRunning);
    // Only rows with the switch first are expected to wait; the "other first parameter" row
    // returns while its child still runs.
    if (pid == TPid::OutlivesWait && params.first() == Switch)
        QVERIFY(stillRunning);

    // Stops the 30 s child so it does not outlive its row.
    if (child.state() != QProcess::NotRunning) {
        child.kill();
        child.waitForFinished();
    }
}

// With no file descriptor left the guard cannot watch the predecessor; it says so with the system's reason.
void tst_RestartGuard::waitFailureShowsSystemText()
{
    QProcess child;
    const qint64 id = startChild(child, QStringLiteral("30"));
    QVERIFY(id > 0);

    QList<TShown> shown;
    TRestartGuardOptions options;
    options.waitMs = 400;
    options.showMessage = [&shown](const QString &t, const QString &c) { shown.append({t, c}); };

    rlimit saved{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &saved), 0);
    // `dup` returns the lowest free descriptor. If 0–5 are in use it returns 6, and a soft limit
    // of 6 then allows no new descriptor.
    const int lowestFree = dup(0);
    QVERIFY(lowestFree >= 0);
    ::close(lowestFree);
    rlimit tight = saved;
    tight.rlim_cur = rlim_t(lowestFree);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &tight), 0);
    const bool result = CheckRestartRequest({Switch, QString::number(id)}, options);
    // The limit is restored before any check, since a failing `QVERIFY` or `QCOMPARE` returns
    // early and would leave it tight.
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &saved), 0);

    child.kill();
    child.waitForFinished();

    QVERIFY(!result);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown.at(0).caption, QStringLiteral("Restart failed"));
    // "Too many open files" is the system's text for running out of descriptors, appended after a
    // newline.
    QCOMPARE(shown.at(0).text, CouldNotWaitText + QLatin1Char('\n') + QStringLiteral("Too many open files"));
}

// A `QCoreApplication` is created without a GUI, which `applicationPid()` in the "own pid" rows
// relies on.
QTEST_GUILESS_MAIN(tst_RestartGuard)
#include "tst_restartguard.moc"
