// Terminals that die in the middle of their work: the process killed outright, or its database session
// ended by the server. Whatever moment it happens at, the tables hold only whole operations, and the
// terminal never reports as done what is not in the database.
#include "OrderInvariants.h"
#include "OrderResults.h"
#include "TerminalDriverProcess.h"
#include "support/OrderTestCase.h"
#include "support/OrderTestOutlet.h"

#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QtTest>

using namespace OrderTestOutlet;

using namespace OrderResults;

namespace {

QString show(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// How the terminal words a session that the server ended: in its own words, never the server's or libpq's.
const QRegularExpression ConnectionLost(
    QStringLiteral("^(?!.*(terminating connection|server closed the connection unexpectedly|no connection to the "
                   "server|could not receive data|could not send data)).*(The database server closed the connection "
                   "before it answered|The connection to the database was lost in the middle of a transaction)"),
    QRegularExpression::DotMatchesEverythingOption);

} // namespace

class tst_CrashRecovery : public OrderTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void killedTerminalsLeaveWholeOperations();
    void endedSessionsReportErrors();
    void terminalsKilledWhileOthersWork();

private:
    // Waits until no session of the terminal is left on the server.
    bool waitForSessionsGone(const TerminalDriver &terminal);
    // The terminal's engine session: its process id and whether it waits for a lock.
    qint64 engineSession(const TerminalDriver &terminal, bool *waitsForLock = nullptr);
    quint64 seed();

    QSqlDatabase m_holder;
};

void tst_CrashRecovery::initTestCase()
{
    if (const QString why = openOutletDatabase(QStringLiteral("observer")); !why.isEmpty())
        QSKIP(qPrintable(why));
    m_holder = connectAs(QStringLiteral("holder"));
}

void tst_CrashRecovery::init()
{
    resetOutlet();
    for (qint64 table = 103; table <= 108; ++table) {
        exec(m_db, QStringLiteral("INSERT INTO DinnerTables (Customer_ID, Restaurant_ID, Outlet_ID, DT_ID, Section_ID, "
                                  "DT_Name, isOccupied) VALUES (%1, %2, %3, %4, 1, 'T%4', 0)")
                       .arg(CustomerId)
                       .arg(RestaurantId)
                       .arg(OutletId)
                       .arg(table));
    }
    // A service charge that follows every dine-in order's value, so that the fees are recalculated too.
    exec(m_db,
         QStringLiteral("INSERT INTO RestaurantFees (Customer_ID, Restaurant_ID, Fee_ID, Fee_Name_PL, Fee_Name_SL, "
                        "Calculation_Method, Amount, Percentage, Price_Includes_VAT, Tax_Category, "
                        "Tax_Rate_Source, Tax_Percentage, Account_ID, Unique_Per_Order, Apply_On_Order_Types, "
                        "Apply_On_Outlets, isActive, Auto_Apply, Display_Order) VALUES (%1, %2, 3, 'Service', "
                        "'خدمة', 'Percentage', 0, 12.5, 0, 'Standard Rated', 'Outlet', 0, 4001, 1, '[1]', '', 1, "
                        "1, 1)")
             .arg(CustomerId)
             .arg(RestaurantId));
}

quint64 tst_CrashRecovery::seed()
{
    bool ok = false;
    const quint64 given =
        QProcessEnvironment::systemEnvironment().value(QStringLiteral("PELVORO_CRASH_SEED")).toULongLong(&ok);
    const quint64 s = ok ? given : QRandomGenerator::system()->generate64();
    qInfo("seed %llu (set PELVORO_CRASH_SEED=%llu to repeat this run)", s, s);
    return s;
}

bool tst_CrashRecovery::waitForSessionsGone(const TerminalDriver &terminal)
{
    return QTest::qWaitFor(
        [&] {
            return scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname=current_database() "
                                               "AND application_name LIKE '%1%'")
                                    .arg(terminal.applicationNamePrefix()))
                       .toInt() == 0;
        },
        30000);
}

qint64 tst_CrashRecovery::engineSession(const TerminalDriver &terminal, bool *waitsForLock)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT pid, COALESCE(wait_event_type, '') = 'Lock' FROM pg_stat_activity "
                             "WHERE datname=current_database() AND application_name = ?"));
    q.addBindValue(terminal.engineApplicationName());
    if (!q.exec() || !q.next())
        return 0;
    if (waitsForLock)
        *waitsForLock = q.value(1).toBool();
    return q.value(0).toLongLong();
}

void tst_CrashRecovery::killedTerminalsLeaveWholeOperations()
{
    // One terminal after another works through the mixed operations of a shift and is killed at a random
    // moment; the next one carries on with what the last left, locks included. Each new terminal's
    // database clock reads 3 minutes later than the last one's, as if time had passed before the restart,
    // so that it may take over the closing locks its predecessor left behind.
    // At least Kills terminals; more while the shift is not yet whole, as on a busy machine a terminal gets through
    // fewer operations before it is killed.
    constexpr int Kills = 60;
    constexpr int MostKills = 600;
    const quint64 runSeed = seed();
    QRandomGenerator rng(runSeed);
    QHash<QString, int> done; // "op code" -> how often
    const QStringList shift = {QStringLiteral("open"),   QStringLiteral("add"),      QStringLiteral("send"),
                               QStringLiteral("void"),   QStringLiteral("discount"), QStringLiteral("tips"),
                               QStringLiteral("settle"), QStringLiteral("reopen")};
    const auto wholeShift = [&] {
        for (const QString &op : shift) {
            if (done.value(op + QStringLiteral(" OK")) == 0)
                return false;
        }
        return scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM OrdersMaster WHERE Financial_Status='Closed'"))
                   .toInt() > 0;
    };
    for (int k = 0; k < MostKills && (k < Kills || !wholeShift()); ++k) {
        TerminalDriver terminal(QStringLiteral("Terminal %1").arg(k));
        QString why;
        QVERIFY2(terminal.start(m_tdb->params().database,
                                {QStringLiteral("--mixed"), QString::number(rng.generate64()),
                                 QStringLiteral("--clock-offset-ms"), QString::number(qint64(k) * 180'000)},
                                &why),
                 qPrintable(why));
        // Read as it goes, so the terminal never waits on a full pipe.
        QDeadlineTimer life(30 + rng.bounded(500));
        while (!life.hasExpired())
            terminal.next(int(std::max<qint64>(1, life.remainingTime())));
        terminal.kill();
        QVERIFY2(waitForSessionsGone(terminal), qPrintable(terminal.name()));

        for (const QJsonObject &line : terminal.lines()) {
            const QString code = str(line, "code");
            QVERIFY2(code == QLatin1String("OK") || code == QLatin1String("Invalid"),
                     qPrintable(QStringLiteral("%1 (kill %2, seed %3): %4")
                                    .arg(terminal.name())
                                    .arg(k)
                                    .arg(runSeed)
                                    .arg(show(line))));
            ++done[str(line, "op") + u' ' + code];
        }
        const QStringList broken = OrderInvariants::violations(m_db);
        QVERIFY2(
            broken.isEmpty(),
            qPrintable(QStringLiteral("after kill %1 (seed %2):\n%3").arg(k).arg(runSeed).arg(broken.join(u'\n'))));
    }
    qInfo() << "operations finished between the kills:" << done;
    // The run did reach the whole of the shift.
    for (const QString &op : shift)
        QVERIFY2(done.value(op + QStringLiteral(" OK")) > 0, qPrintable(op));
    QVERIFY(wholeShift());
}

void tst_CrashRecovery::endedSessionsReportErrors()
{
    // The server ends the terminal's database session, sometimes while an operation waits inside its
    // transaction (a day close holds the outlet's settings row), sometimes at a random moment. The
    // operation under way reports the lost connection as an error, never as done; the terminal carries on
    // with a new session, and the tables hold only whole operations.
    constexpr int Ends = 8;
    const quint64 runSeed = seed();
    QRandomGenerator rng(runSeed);
    TerminalDriver terminal(QStringLiteral("Terminal X"));
    QString why;
    QVERIFY2(
        terminal.start(m_tdb->params().database, {QStringLiteral("--mixed"), QString::number(rng.generate64())}, &why),
        qPrintable(why));
    auto terminate = [&](qint64 pid) {
        return scalar(m_db, QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)).toBool();
    };
    auto readFor = [&](int ms) {
        QDeadlineTimer t(ms);
        while (!t.hasExpired())
            terminal.next(int(std::max<qint64>(1, t.remainingTime())));
    };
    int reportedWhileWaiting = 0;
    for (int i = 0; i < Ends; ++i) {
        readFor(50 + rng.bounded(250));
        if (i % 2 == 0) {
            exec(m_holder, QStringLiteral("BEGIN"));
            exec(m_holder, QStringLiteral("SELECT 1 FROM POSGeneralSettings FOR UPDATE"));
            qint64 pid = 0;
            bool waiting = false;
            for (int t = 0; t < 1000 && !waiting; ++t) {
                terminal.next(10);
                pid = engineSession(terminal, &waiting);
            }
            QVERIFY2(waiting, "the terminal never needed the settings row");
            // What the terminal finished before it came to wait.
            while (!terminal.next(200).isEmpty()) {
            }
            const int before = int(terminal.lines().size());
            QVERIFY(terminate(pid));
            exec(m_holder, QStringLiteral("ROLLBACK"));
            // The waiting operation's own answer.
            const QJsonObject answer = terminal.next(20000);
            QVERIFY2(terminal.lines().size() == before + 1, "the terminal reported before its operation ended");
            QVERIFY2(str(answer, "code") == QLatin1String("Error") &&
                         ConnectionLost.match(str(answer, "desc")).hasMatch() &&
                         str(answer, "desc").contains(QLatin1String(" failed: ")),
                     qPrintable(show(answer)));
            ++reportedWhileWaiting;
        } else {
            const qint64 pid = engineSession(terminal);
            if (pid)
                terminate(pid);
        }
        // Back at work on a new session.
        bool carriedOn = false;
        for (int t = 0; t < 200 && !carriedOn; ++t)
            carriedOn = str(terminal.next(100), "code") == QLatin1String("OK");
        QVERIFY2(carriedOn, "the terminal did not carry on after its session ended");
        const QStringList broken = OrderInvariants::violations(m_db);
        QVERIFY2(broken.isEmpty(),
                 qPrintable(QStringLiteral("after end %1 (seed %2):\n%3").arg(i).arg(runSeed).arg(broken.join(u'\n'))));
    }
    terminal.kill();
    QCOMPARE(reportedWhileWaiting, Ends / 2);
    // Every error the terminal reported is the lost connection; every success is in the database (the
    // terminal checks each from its other connection and reports a mismatch).
    for (const QJsonObject &line : terminal.lines()) {
        const QString code = str(line, "code");
        QVERIFY2(code == QLatin1String("OK") || code == QLatin1String("Invalid") ||
                     (code == QLatin1String("Error") && ConnectionLost.match(str(line, "desc")).hasMatch()),
                 qPrintable(show(line)));
    }
    QVERIFY(waitForSessionsGone(terminal));
    QCOMPARE(OrderInvariants::violations(m_db).join(u'\n'), QString());
}

void tst_CrashRecovery::terminalsKilledWhileOthersWork()
{
    // Three terminals work the same orders at once; now and then one of them is killed and another takes
    // its place. What the others do meanwhile never fails for a technical reason, and every snapshot of
    // the tables holds only whole operations.
    constexpr int Kills = 30;
    constexpr int Terminals = 3;
    const quint64 runSeed = seed();
    QRandomGenerator rng(runSeed);
    std::vector<std::unique_ptr<TerminalDriver>> running(Terminals);
    int started = 0;
    auto startOne = [&](int slot) {
        running[slot] = std::make_unique<TerminalDriver>(QStringLiteral("Terminal %1").arg(started));
        QString why;
        const bool ok =
            running[slot]->start(m_tdb->params().database,
                                 {QStringLiteral("--mixed"), QString::number(rng.generate64()),
                                  QStringLiteral("--clock-offset-ms"), QString::number(qint64(started) * 180'000),
                                  // another terminal may change an order right after a success
                                  QStringLiteral("--no-audit")},
                                 &why);
        ++started;
        return ok ? QString() : why;
    };
    QHash<QString, int> done;
    auto check = [&](TerminalDriver &t) {
        for (const QJsonObject &line : t.lines()) {
            const QString code = str(line, "code");
            if (code != QLatin1String("OK") && code != QLatin1String("Invalid"))
                return QStringLiteral("%1 (seed %2): %3").arg(t.name()).arg(runSeed).arg(show(line));
            ++done[str(line, "op") + u' ' + code];
        }
        return QString();
    };
    for (int slot = 0; slot < Terminals; ++slot) {
        const QString why = startOne(slot);
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
    for (int k = 0; k < Kills; ++k) {
        QDeadlineTimer life(50 + rng.bounded(400));
        while (!life.hasExpired()) {
            for (auto &t : running)
                t->next(5);
        }
        const int slot = rng.bounded(Terminals);
        running[slot]->kill();
        const QString failure = check(*running[slot]);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        const QStringList broken = OrderInvariants::violations(m_db);
        QVERIFY2(
            broken.isEmpty(),
            qPrintable(QStringLiteral("after kill %1 (seed %2):\n%3").arg(k).arg(runSeed).arg(broken.join(u'\n'))));
        const QString why = startOne(slot);
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
    for (auto &t : running) {
        t->kill();
        const QString failure = check(*t);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
    }
    qInfo() << "operations finished:" << done;
    QCOMPARE(OrderInvariants::violations(m_db).join(u'\n'), QString());
}

QTEST_GUILESS_MAIN(tst_CrashRecovery)
#include "tst_crashrecovery.moc"
