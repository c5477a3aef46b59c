#include "core/DbConnection.h"
#include "core/MainThreadWait.h"
#include "core/PgConnection.h"
#include "core/SqlStatement.h"
#include "support/StallMeter.h"
#include "support/TcpProxy.h"
#include "support/TestDatabase.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>
#include <atomic>
#include <thread>

namespace {

// What every connection asks of TCP: keepalive probes and a bound on unacknowledged data.
const QString Keepalives =
    QStringLiteral("keepalives=1;keepalives_idle=30;keepalives_interval=10;keepalives_count=3;tcp_user_timeout=60000");

// The test database's settings with the proxy in front of it.
TDbConnectionParams throughProxy(TDbConnectionParams params, const TcpProxy &proxy)
{
    params.host = QStringLiteral("127.0.0.1");
    params.port = proxy.port();
    return params;
}

// What the busy form was told, in order: "shown <message>" and "hidden".
struct RecordedPresenter {
    QStringList calls;
    TMainThreadWait::TPresenter previous;
    RecordedPresenter()
    {
        previous = TMainThreadWait::setPresenter([this](bool busy, const QString &message) {
            calls << (busy ? QStringLiteral("shown ") + message : QStringLiteral("hidden"));
        });
    }
    ~RecordedPresenter() { TMainThreadWait::setPresenter(previous); }
};

QString failureOf(const std::function<void()> &work)
{
    try {
        work();
    } catch (const EDatabaseError &e) {
        return e.message();
    }
    return QString();
}

QString show(QSqlDatabase db, const QString &setting)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SHOW ") + setting) || !q.next())
        return QStringLiteral("<%1>").arg(q.lastError().text());
    return q.value(0).toString();
}

} // namespace

class tst_DbConnection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parseSource_data();
    void parseSource();
    void serversOfASource_data();
    void serversOfASource();
    void connectOptionsOfSeveralServers();
    void theServerThatAnswersIsTaken();
    void firstOpenPassesOverAServerThatDropsIt();
    void connectOptions_data();
    void connectOptions();
    void sessionOptionsReachTheServer();
    void callBounds_data();
    void callBounds();
    void silentLinkEndsTheWait();
    void lostConnectionIsOpenedAgain();
    void statementsPreparedOncePerSession();
    void waitOnASilentLinkKeepsTheLoopRunning();
    void nextStatementAfterATimeOutWorks();
    void connectionLostInsideATransaction();
    void callWhileWaitingIsRefused();
    void longCallsKeepTheServersTimeOut();
    void longCallSeesASilentLink_data();
    void longCallSeesASilentLink();
};

void tst_DbConnection::parseSource_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    QTest::newRow("host and port") << "127.0.0.1,54329" << true << "127.0.0.1" << 54329;
    QTest::newRow("bare host") << "outlet-db" << true << "outlet-db" << 5432;
    QTest::newRow("blanks around") << "  outlet-db , 6000 " << true << "outlet-db" << 6000;
    QTest::newRow("IPv6 host") << "::1,5433" << true << "::1" << 5433;
    QTest::newRow("no host") << ",5432" << false << "" << 0;
    QTest::newRow("empty") << "" << false << "" << 0;
    QTest::newRow("host and port with a colon") << "outlet-db:6000" << true << "outlet-db" << 6000;
    QTest::newRow("port not a number") << "outlet-db:pg" << false << "" << 0;
    QTest::newRow("port 0") << "outlet-db,0" << false << "" << 0;
    QTest::newRow("port too large") << "outlet-db,65536" << false << "" << 0;
}

void tst_DbConnection::parseSource()
{
    QFETCH(QString, source);
    QFETCH(bool, valid);
    QString host;
    int port = 0;
    QCOMPARE(DbConnection::parseSource(source, &host, &port), valid);
    if (!valid)
        return;
    QTEST(host, "host");
    QTEST(port, "port");
    // What the settings hold reads back the same.
    QString again;
    int againPort = 0;
    QVERIFY(DbConnection::parseSource(DbConnection::formatSource(host, port), &again, &againPort));
    QCOMPARE(again, host);
    QCOMPARE(againPort, port);
}

void tst_DbConnection::serversOfASource_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("servers"); // "host port", in order; empty: refused

    QTest::newRow("one host") << "outlet-db" << QStringList{"outlet-db 5432"};
    QTest::newRow("host,port as before") << "10.0.0.5,5433" << QStringList{"10.0.0.5 5433"};
    QTest::newRow("two hosts") << "db1, db2" << QStringList{"db1 5432", "db2 5432"};
    QTest::newRow("two hosts and their port") << "db1,db2,5433" << QStringList{"db1 5433", "db2 5433"};
    QTest::newRow("host:port pairs") << "10.0.0.5:5432,10.0.0.6:5433" << QStringList{"10.0.0.5 5432", "10.0.0.6 5433"};
    QTest::newRow("one port of its own, the others the shared one")
        << "db1:6000,db2,5433" << QStringList{"db1 6000", "db2 5433"};
    QTest::newRow("IPv6 addresses") << "[fd00::5]:5433,fd00::6" << QStringList{"fd00::5 5433", "fd00::6 5432"};
    QTest::newRow("an empty item") << "db1,,db2" << QStringList();
    QTest::newRow("a bad port in the list") << "db1:5432,db2:0" << QStringList();
    QTest::newRow("a port alone") << ",5432" << QStringList();
    QTest::newRow("an open bracket") << "[fd00::5:5433" << QStringList();
    QTest::newRow("a blank inside a host") << "db 1,db2" << QStringList();
    // "host,port" whose port is a word: a list of two hosts, as "db1,db2" is; only digits make the port.
    QTest::newRow("a word where the port was") << "db,port" << QStringList{"db 5432", "port 5432"};
    QTest::newRow("host and port apart") << "db 5433" << QStringList();
}

void tst_DbConnection::serversOfASource()
{
    QFETCH(QString, source);
    QFETCH(QStringList, servers);
    TDbConnectionParams params;
    QCOMPARE(DbConnection::parseSource(source, &params), !servers.isEmpty());
    if (servers.isEmpty())
        return;
    QStringList found{params.host + QLatin1Char(' ') + QString::number(params.port)};
    for (const TDbServer &server : std::as_const(params.otherServers))
        found << server.host + QLatin1Char(' ') + QString::number(server.port);
    QCOMPARE(found, servers);
}

void tst_DbConnection::connectOptionsOfSeveralServers()
{
    TDbConnectionParams p;
    QVERIFY(DbConnection::parseSource(QStringLiteral("db1:6000,db2,5433"), &p));
    p.keepalivesIdleSeconds = 0;
    p.tcpUserTimeoutMs = 0;
    const QString server = QStringLiteral("options='-c jit=off -c max_parallel_workers_per_gather=0'");
    // Each host its port; of them the one that takes writes.
    QCOMPARE(DbConnection::connectOptions(p),
             QStringLiteral("connect_timeout=10;port='6000,5433';target_session_attrs=read-write;") + server);
    // One server: the connection is as it always was.
    QVERIFY(DbConnection::parseSource(QStringLiteral("db1,5433"), &p));
    QCOMPARE(DbConnection::connectOptions(p), QStringLiteral("connect_timeout=10;") + server);
}

// Two servers of one outlet, each behind a proxy of its own: the connection takes the first that answers, and after
// it goes away the other, which it then tries first; a server that takes the connection and never answers (its
// computer hung) costs only its share of the deadline.
void tst_DbConnection::theServerThatAnswersIsTaken()
{
    PELVORO_TEST_DATABASE(tdb);
    TcpProxy first(tdb->params().host, tdb->params().port);
    TcpProxy second(tdb->params().host, tdb->params().port);
    QVERIFY(first.isListening() && second.isListening());
    TDbConnectionParams p = tdb->params();
    QVERIFY(DbConnection::parseSource(QStringLiteral("127.0.0.1:%1,127.0.0.1:%2").arg(first.port()).arg(second.port()),
                                      &p));
    p.connectTimeoutSeconds = 2;
    p.responseDeadlineMs = 1500;
    p.livenessDeadlineMs = 1000;
    const auto deadlineBack = qScopeGuard([before = InteractiveDeadline::ms()] { InteractiveDeadline::setMs(before); });
    InteractiveDeadline::setMs(InteractiveDeadline::MinimumMs);
    {
        QString error;
        QSqlDatabase db = DbConnection::open(QStringLiteral("servers"), p, &error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        QCOMPARE(first.accepted(), 1);
        QCOMPARE(second.accepted(), 0);
        QVERIFY(TSqlStatement(db, QStringLiteral("SELECT 1 AS One")).exec().next());

        // The first goes away (a server that takes the connection and drops it, which libpq's list alone would not
        // pass over): the next statement finds the second, which is tried first from then on.
        first.setMode(TcpProxy::Mode::Down);
        QVERIFY(TSqlStatement(db, QStringLiteral("SELECT 1 AS One")).exec().next());
        QVERIFY(second.accepted() > 0);
        QVERIFY(db.connectOptions().contains(QStringLiteral("port='%1,%2'").arg(second.port()).arg(first.port())));

        // The second goes away, the first is back: found again.
        first.setMode(TcpProxy::Mode::Forward);
        second.setMode(TcpProxy::Mode::Down);
        const int acceptedBefore = first.accepted();
        QVERIFY(TSqlStatement(db, QStringLiteral("SELECT 1 AS One")).exec().next());
        QVERIFY(first.accepted() > acceptedBefore);
        QVERIFY(db.connectOptions().contains(QStringLiteral("port='%1,%2'").arg(first.port()).arg(second.port())));

        // Both away: the message names every server.
        first.setMode(TcpProxy::Mode::Down);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, TSqlStatement(db, QStringLiteral("SELECT 1")).exec());
        const QString away = DbReopenIfLost(db);
        QVERIFY2(
            away.startsWith(
                QStringLiteral("None of the database servers can be reached: 127.0.0.1 port %1: ").arg(first.port())) &&
                away.contains(QStringLiteral("; 127.0.0.1 port %1: ").arg(second.port())),
            qPrintable(away));

        // The second back: found again, and put first.
        second.setMode(TcpProxy::Mode::Forward);
        QCOMPARE(DbReopenIfLost(db), QString());
        QVERIFY(db.connectOptions().contains(QStringLiteral("port='%1,%2'").arg(second.port()).arg(first.port())));
        QVERIFY(TSqlStatement(db, QStringLiteral("SELECT 1 AS One")).exec().next());

        // The second goes silent: the statement ends at its deadline, and the next action finds the first.
        first.setMode(TcpProxy::Mode::Forward);
        second.setMode(TcpProxy::Mode::Silent);
        const int firstAccepted = first.accepted();
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, TSqlStatement(db, QStringLiteral("SELECT 1")).exec());
        QCoreApplication::processEvents();
        QCOMPARE(DbReopenIfLost(db), QString());
        QVERIFY(first.accepted() > firstAccepted);
        QVERIFY(db.connectOptions().contains(QStringLiteral("port='%1,%2'").arg(first.port()).arg(second.port())));
        QVERIFY(TSqlStatement(db, QStringLiteral("SELECT 1 AS One")).exec().next());
    }
    DbConnection::close(QStringLiteral("servers"));
}

// At start-up the primary takes connections and drops them (a server being shut down): libpq's list alone would stop
// there; the open, the answering server found first, takes the standby.
void tst_DbConnection::firstOpenPassesOverAServerThatDropsIt()
{
    PELVORO_TEST_DATABASE(tdb);
    TcpProxy primary(tdb->params().host, tdb->params().port);
    TcpProxy standby(tdb->params().host, tdb->params().port);
    QVERIFY(primary.isListening() && standby.isListening());
    primary.setMode(TcpProxy::Mode::Down);
    TDbConnectionParams p = tdb->params();
    QVERIFY(DbConnection::parseSource(
        QStringLiteral("127.0.0.1:%1,127.0.0.1:%2").arg(primary.port()).arg(standby.port()), &p));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("first open"));
        DbConnection::configure(db, p);
        QVERIFY(!db.open());
        DbPreferAnsweringServer(db);
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        QVERIFY(db.connectOptions().contains(QStringLiteral("port='%1,%2'").arg(standby.port()).arg(primary.port())));
    }
    DbConnection::close(QStringLiteral("first open"));
}

void tst_DbConnection::connectOptions_data()
{
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("application");
    QTest::addColumn<QString>("options");

    const QString head = QStringLiteral("connect_timeout=10;") + Keepalives;
    // The server probes its side of the link alike.
    const QString server =
        QStringLiteral("-c tcp_keepalives_idle=30 -c tcp_keepalives_interval=10 -c tcp_keepalives_count=3 -c jit=off "
                       "-c max_parallel_workers_per_gather=0");
    QTest::newRow("nothing but the time-outs") << 0 << ""
                                               << "" << head + ";options='" + server + "'";
    QTest::newRow("time-out and zone") << 120000 << "Asia/Riyadh"
                                       << ""
                                       << head + ";options='" + server +
                                              " -c statement_timeout=120000 -c TimeZone=Asia/Riyadh'";
    QTest::newRow("zone with sign") << 0 << "Etc/GMT+3"
                                    << "" << head + ";options='" + server + " -c TimeZone=Etc/GMT+3'";
    QTest::newRow("not a zone name is left out") << 5000 << "UTC' host=evil"
                                                 << "" << head + ";options='" + server + " -c statement_timeout=5000'";
    QTest::newRow("application name quoted")
        << 0 << ""
        << "till's pc\\ - Pelvoro" << head + ";application_name='till\\'s pc\\\\ - Pelvoro';options='" + server + "'";
}

void tst_DbConnection::connectOptions()
{
    QFETCH(int, timeoutMs);
    QFETCH(QString, zone);
    QFETCH(QString, application);
    TDbConnectionParams p;
    p.statementTimeoutMs = timeoutMs;
    p.timeZone = zone;
    p.applicationName = application;
    QTEST(DbConnection::connectOptions(p), "options");
}

void tst_DbConnection::sessionOptionsReachTheServer()
{
    PELVORO_TEST_DATABASE(tdb);
    TDbConnectionParams p = tdb->params();
    p.statementTimeoutMs = 120000;
    p.timeZone = QStringLiteral("America/St_Johns");
    p.applicationName = QStringLiteral("O'Brien's till - Pelvoro");
    QString error;
    {
        QSqlDatabase db = DbConnection::open(QStringLiteral("session"), p, &error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        for (int pass = 0; pass < 2; ++pass) {
            QCOMPARE(show(db, QStringLiteral("statement_timeout")), QStringLiteral("2min"));
            QCOMPARE(show(db, QStringLiteral("TimeZone")), QStringLiteral("America/St_Johns"));
            QCOMPARE(show(db, QStringLiteral("application_name")), QStringLiteral("O'Brien's till - Pelvoro"));
            QCOMPARE(show(db, QStringLiteral("tcp_keepalives_idle")), QStringLiteral("30"));
            QCOMPARE(show(db, QStringLiteral("tcp_keepalives_count")), QStringLiteral("3"));
            QCOMPARE(show(db, QStringLiteral("jit")), QStringLiteral("off"));
            QCOMPARE(show(db, QStringLiteral("max_parallel_workers_per_gather")), QStringLiteral("0"));
            // A connection opened again (as the engine does after a drop) keeps them.
            db.close();
            QVERIFY(db.open());
        }
    }
    DbConnection::close(QStringLiteral("session"));
}

void tst_DbConnection::callBounds_data()
{
    QTest::addColumn<int>("statementTimeoutMs");
    QTest::addColumn<int>("responseDeadlineMs");
    QTest::addColumn<int>("statementBound");

    QTest::newRow("the server's time-out and a grace") << 120000 << 0 << 130000;
    QTest::newRow("a deadline of its own") << 120000 << 2500 << 2500;
    QTest::newRow("no time-out, no bound") << 0 << 0 << 0;
}

void tst_DbConnection::callBounds()
{
    QFETCH(int, statementTimeoutMs);
    QFETCH(int, responseDeadlineMs);
    TDbConnectionParams p;
    p.statementTimeoutMs = statementTimeoutMs;
    p.responseDeadlineMs = responseDeadlineMs;
    QTEST(DbConnection::callBounds(p).statementMs, "statementBound");
    QCOMPARE(DbConnection::callBounds(p).livenessMs, 5000);
}

void tst_DbConnection::silentLinkEndsTheWait()
{
    // The link goes silent without a reset: the kernel keeps acknowledging, the server never answers.
    PELVORO_TEST_DATABASE(tdb);
    TcpProxy proxy(tdb->params().host, tdb->params().port);
    QVERIFY(proxy.isListening());
    TDbConnectionParams p = throughProxy(tdb->params(), proxy);
    p.connectTimeoutSeconds = 2;
    p.responseDeadlineMs = 1500;
    p.livenessDeadlineMs = 1000;
    {
        QString error;
        QSqlDatabase db = DbConnection::open(QStringLiteral("silent"), p, &error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        QVERIFY(DbConnectionAlive(db));
        QCOMPARE(TSqlStatement(db, QStringLiteral("SELECT 41 + 1 AS v")).exec().next(), true);

        proxy.setMode(TcpProxy::Mode::Silent);
        QVERIFY(!DbConnectionAlive(db));
        QCOMPARE(DbTransactionState(db), TDbTransactionState::Closed);

        // The rest of the action leaves the connection alone: reopening it would wait as long once more.
        proxy.setMode(TcpProxy::Mode::Forward);
        QVERIFY(DbReopenIfLost(db).startsWith(QStringLiteral("The database did not answer within 1 seconds")));
        // A statement on a connection opened afresh by the next action meets the same silence, and its own bound.
        QCoreApplication::processEvents();
        QCOMPARE(DbReopenIfLost(db), QString());
        proxy.setMode(TcpProxy::Mode::Silent);
        QString failure;
        try {
            TSqlStatement(db, QStringLiteral("SELECT pg_sleep(0)")).exec();
        } catch (const EDatabaseError &e) {
            failure = e.message();
        }
        QCOMPARE(failure, QStringLiteral("The database did not answer within 1.5 seconds; the connection was closed "
                                         "and is opened again at its next use."));
        // Transaction commands are bounded alike.
        proxy.setMode(TcpProxy::Mode::Forward);
        QCoreApplication::processEvents();
        QCOMPARE(DbReopenIfLost(db), QString());
        proxy.setMode(TcpProxy::Mode::Silent);
        QVERIFY(DbBeginTransaction(db).startsWith(QStringLiteral("The database did not answer within 1.5 seconds")));
    }
    DbConnection::close(QStringLiteral("silent"));
}

void tst_DbConnection::lostConnectionIsOpenedAgain()
{
    PELVORO_TEST_DATABASE(tdb);
    TcpProxy proxy(tdb->params().host, tdb->params().port);
    QVERIFY(proxy.isListening());
    TDbConnectionParams p = throughProxy(tdb->params(), proxy);
    p.connectTimeoutSeconds = 2;
    {
        QString error;
        QSqlDatabase db = DbConnection::open(QStringLiteral("restarted"), p, &error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        TSqlStatement(db, QStringLiteral("SET application_name = 'before'")).exec();
        const int opened = proxy.accepted();

        // The server goes away: a statement fails, and so does every reopen while it is away, naming it.
        proxy.setMode(TcpProxy::Mode::Down);
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, TSqlStatement(db, QStringLiteral("SELECT 1")).exec());
        for (int attempt = 0; attempt < 2; ++attempt) {
            const QString away = DbReopenIfLost(db);
            QVERIFY2(
                away.startsWith(
                    QStringLiteral("The database server 127.0.0.1, port %1 cannot be reached: ").arg(proxy.port())),
                qPrintable(away));
        }

        // Back: the next use opens it afresh (a new session: what the old one set is gone).
        proxy.setMode(TcpProxy::Mode::Forward);
        QCOMPARE(DbReopenIfLost(db), QString());
        QVERIFY(proxy.accepted() > opened);
        TSqlStatement q(db, QStringLiteral("SELECT current_setting('application_name') AS a"));
        QVERIFY(q.exec().next());
        QCOMPARE(q.text(QStringLiteral("a")), p.applicationName);

        // A live connection inside a transaction is its owner's: left as it is.
        QCOMPARE(DbBeginTransaction(db), QString());
        TSqlStatement(db, QStringLiteral("SET LOCAL application_name = 'inside'")).exec();
        QCOMPARE(DbReopenIfLost(db), QString());
        QCOMPARE(DbTransactionState(db), TDbTransactionState::Active);
        QCOMPARE(DbRollbackTransaction(db), QString());
    }
    DbConnection::close(QStringLiteral("restarted"));
}

void tst_DbConnection::statementsPreparedOncePerSession()
{
    PELVORO_TEST_DATABASE(tdb);
    {
        QString error;
        QSqlDatabase db = DbConnection::open(QStringLiteral("prepared"), tdb->params(), &error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        const auto next = [&db](int value) {
            TSqlStatement q(db, QStringLiteral("SELECT CAST(:Value AS INTEGER) + 1 AS Next_Value"),
                            {TDatabaseParameter::Integer(QStringLiteral("Value"), value)});
            return q.exec().next() ? q.integer(QStringLiteral("Next_Value")) : -1;
        };
        const auto prepared = [&db] {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM pg_prepared_statements WHERE name LIKE 'pelvoro%'")) ||
                !q.next())
                return -1;
            return q.value(0).toInt();
        };

        // The same statement with other values is prepared once.
        QCOMPARE(next(1), 2);
        QCOMPARE(next(2), 3);
        QCOMPARE(prepared(), 1);

        // The server forgot them: outside a transaction the run goes through, prepared again.
        QSqlQuery(db).exec(QStringLiteral("DEALLOCATE ALL"));
        QCOMPARE(prepared(), 0);
        QCOMPARE(next(3), 4);
        QCOMPARE(prepared(), 1);

        // Inside a transaction the failure is the transaction's; the statement is prepared again afterwards.
        QSqlQuery(db).exec(QStringLiteral("DEALLOCATE ALL"));
        QCOMPARE(DbBeginTransaction(db), QString());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, next(4));
        QCOMPARE(DbRollbackTransaction(db), QString());
        QCOMPARE(next(5), 6);

        // A connection opened afresh is another session: nothing of the old one is assumed.
        db.close();
        QVERIFY(db.open());
        QCOMPARE(prepared(), 0);
        QCOMPARE(next(6), 7);
        QCOMPARE(prepared(), 1);
    }
    DbConnection::close(QStringLiteral("prepared"));
}

void tst_DbConnection::waitOnASilentLinkKeepsTheLoopRunning()
{
    PELVORO_TEST_DATABASE(tdb);
    TcpProxy proxy(tdb->params().host, tdb->params().port);
    QVERIFY(proxy.isListening());
    TDbConnectionParams p = throughProxy(tdb->params(), proxy);
    p.responseDeadlineMs = 1500;
    {
        QString error;
        QSqlDatabase db = DbConnection::open(QStringLiteral("painting"), p, &error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        RecordedPresenter presenter;
        // A quick answer never lets the event loop in, nor shows the busy form.
        QCOMPARE(TSqlStatement(db, QStringLiteral("SELECT 1 AS v")).exec().next(), true);
        QCOMPARE(presenter.calls, QStringList());

        // The event loop runs timers while the busy form is up.
        proxy.setMode(TcpProxy::Mode::Silent);
        StallMeter meter;
        int ticksWhileShown = 0;
        meter.onTick([&] {
            if (presenter.calls.size() == 1)
                ++ticksWhileShown;
        });
        const QString failure = failureOf([&] { TSqlStatement(db, QStringLiteral("SELECT 2 AS v")).exec(); });
        QVERIFY2(failure.startsWith(QStringLiteral("The database did not answer within 1.5 seconds")),
                 qPrintable(failure));
        QVERIFY(ticksWhileShown > 0);
        QCOMPARE(presenter.calls,
                 (QStringList{QStringLiteral("shown ") + TMainThreadWait::DatabaseText, QStringLiteral("hidden")}));
    }
    DbConnection::close(QStringLiteral("painting"));
}

void tst_DbConnection::nextStatementAfterATimeOutWorks()
{
    PELVORO_TEST_DATABASE(tdb);
    TcpProxy proxy(tdb->params().host, tdb->params().port);
    QVERIFY(proxy.isListening());
    TDbConnectionParams p = throughProxy(tdb->params(), proxy);
    p.responseDeadlineMs = 1500;
    InteractiveDeadline::setMs(InteractiveDeadline::MinimumMs);
    const auto restore = qScopeGuard([] { InteractiveDeadline::setMs(InteractiveDeadline::DefaultMs); });
    {
        QString error;
        QSqlDatabase db = DbConnection::open(QStringLiteral("recovered"), p, &error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        const auto value = [&db] {
            TSqlStatement q(db, QStringLiteral("SELECT CAST(:V AS INTEGER) * 2 AS v"),
                            {TDatabaseParameter::Integer(QStringLiteral("V"), 21)});
            return q.exec().next() ? q.integer(QStringLiteral("v")) : -1;
        };
        QCOMPARE(value(), 42);
        proxy.setMode(TcpProxy::Mode::Silent);
        const int beforeTimeOut = proxy.accepted();
        const QString timedOut = failureOf(value);
        QVERIFY(timedOut.startsWith(QStringLiteral("The database did not answer within 1.5 seconds")));
        // The call that timed out is cancelled on a connection of its own, sent from a thread of its own: it is
        // counted before what follows, however late it runs on a busy machine. The wait polls without running the
        // event loop, which would end the action.
        for (QDeadlineTimer cancelSent(30000); proxy.accepted() <= beforeTimeOut && !cancelSent.hasExpired();)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        QCOMPARE(proxy.accepted(), beforeTimeOut + 1);
        // The rest of the action is told the same at once, rather than waiting as long once more: no new
        // connection is tried and the event loop never runs, as it would during a wait.
        StallMeter meter;
        int ticks = meter.ticks();
        const int tried = proxy.accepted();
        QCOMPARE(failureOf(value), timedOut);
        QCOMPARE(meter.ticks(), ticks);
        QCOMPARE(proxy.accepted(), tried);

        // The next action, still silent: opening the connection again gives up at the interactive deadline, and
        // the window keeps painting meanwhile (Qt's driver would block for the whole connect time-out).
        QCoreApplication::processEvents();
        ticks = meter.ticks();
        const QString away = failureOf(value);
        QVERIFY2(away == QStringLiteral("The database server 127.0.0.1, port %1 cannot be reached: no answer within 3 "
                                        "seconds")
                             .arg(proxy.port()),
                 qPrintable(away));
        QVERIFY(meter.ticks() > ticks);

        // Back: the next action's first statement opens a connection afresh, its statements prepared anew.
        proxy.setMode(TcpProxy::Mode::Forward);
        QCoreApplication::processEvents();
        const int opened = proxy.accepted();
        QCOMPARE(value(), 42);
        QVERIFY(proxy.accepted() > opened);
        QCOMPARE(value(), 42);
        QCOMPARE(DbTransactionState(db), TDbTransactionState::Idle);
    }
    DbConnection::close(QStringLiteral("recovered"));
}

void tst_DbConnection::connectionLostInsideATransaction()
{
    PELVORO_TEST_DATABASE(tdb);
    TcpProxy proxy(tdb->params().host, tdb->params().port);
    QVERIFY(proxy.isListening());
    TDbConnectionParams p = throughProxy(tdb->params(), proxy);
    {
        QString error;
        QSqlDatabase db = DbConnection::open(QStringLiteral("midway"), p, &error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        TSqlStatement(db, QStringLiteral("CREATE TEMPORARY TABLE t (v INTEGER)")).exec();
        QCOMPARE(DbBeginTransaction(db), QString());
        TSqlStatement(db, QStringLiteral("INSERT INTO t VALUES (1)")).exec();

        // The server goes away and comes back in the middle of the transaction: the work that goes on is told
        // once that its transaction is gone, rather than carrying on outside it on a new connection.
        proxy.setMode(TcpProxy::Mode::Down);
        QVERIFY(!failureOf([&] { TSqlStatement(db, QStringLiteral("INSERT INTO t VALUES (2)")).exec(); }).isEmpty());
        proxy.setMode(TcpProxy::Mode::Forward);
        QCOMPARE(failureOf([&] { TSqlStatement(db, QStringLiteral("SELECT 3")).exec(); }), PgLostInTransactionText());
        // The next piece of work starts afresh.
        TSqlStatement q(db, QStringLiteral("SELECT to_regclass('pg_temp.t') IS NULL AS gone"));
        QVERIFY(q.exec().next());
        QVERIFY(q.flag(QStringLiteral("gone")));
        QCOMPARE(DbBeginTransaction(db), QString());
        QCOMPARE(DbRollbackTransaction(db), QString());
    }
    DbConnection::close(QStringLiteral("midway"));
}

void tst_DbConnection::callWhileWaitingIsRefused()
{
    PELVORO_TEST_DATABASE(tdb);
    {
        QString error;
        QSqlDatabase db = DbConnection::open(QStringLiteral("nested"), tdb->params(), &error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        // The statement waits for a lock that another session gives up only once the event the wait lets in has
        // run; that event must not touch the connection whose answer is awaited.
        const TDbConnectionParams params = tdb->params();
        QSemaphore locked;
        QSemaphore unlock;
        std::thread holder([&] {
            {
                QSqlDatabase other = DbConnection::open(QStringLiteral("holder"), params);
                QSqlQuery q(other);
                if (q.exec(QStringLiteral("SELECT pg_advisory_lock(4711)")))
                    locked.release();
                (void)unlock.tryAcquire(1, 30000);
                q.exec(QStringLiteral("SELECT pg_advisory_unlock(4711)"));
            }
            DbConnection::close(QStringLiteral("holder"));
        });
        const auto letGo = qScopeGuard([&] {
            unlock.release();
            holder.join();
        });
        QVERIFY(locked.tryAcquire(1, 30000));
        QString nested = QStringLiteral("not run");
        QTimer::singleShot(0, [&] {
            nested = failureOf([&] { TSqlStatement(db, QStringLiteral("SELECT 1")).exec(); });
            if (DbReopenIfLost(db) != PgWaitingText() || DbBeginTransaction(db) != PgWaitingText())
                nested = QStringLiteral("reached the connection");
            unlock.release();
        });
        TSqlStatement slow(db, QStringLiteral("SELECT 7 AS v FROM (SELECT pg_advisory_lock(4711)) AS l"));
        QVERIFY(slow.exec().next());
        QCOMPARE(slow.integer(QStringLiteral("v")), 7);
        QCOMPARE(nested, PgWaitingText());
        QCOMPARE(TSqlStatement(db, QStringLiteral("SELECT 1 AS v")).exec().next(), true);
    }
    DbConnection::close(QStringLiteral("nested"));
}

void tst_DbConnection::longCallsKeepTheServersTimeOut()
{
    PELVORO_TEST_DATABASE(tdb);
    TDbConnectionParams p = tdb->params();
    p.statementTimeoutMs = 5000;
    p.responseDeadlineMs = 1000;
    {
        QString error;
        QSqlDatabase db = DbConnection::open(QStringLiteral("report"), p, &error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        const auto report = [&db] { TSqlStatement(db, QStringLiteral("SELECT pg_sleep(1.5)")).exec(); };
        // A screen's statement ends at the interactive bound; a report's waits for the server's own time-out.
        QVERIFY(failureOf(report).startsWith(QStringLiteral("The database did not answer within 1 seconds")));
        QCoreApplication::processEvents(); // the next action
        {
            const TLongCallScope longCalls(db);
            QCOMPARE(failureOf(report), QString());
        }
        QVERIFY(!failureOf(report).isEmpty());
    }
    DbConnection::close(QStringLiteral("report"));
}

void tst_DbConnection::longCallSeesASilentLink_data()
{
    QTest::addColumn<bool>("silent");
    QTest::newRow("a statement that works keeps its long bound") << false;
    QTest::newRow("a silent link ends the wait within seconds") << true;
}

void tst_DbConnection::longCallSeesASilentLink()
{
    // A report's statement may run for two minutes; while it waits, its server is checked: one that answers lets
    // the statement finish, one behind a link gone silent while it runs the statement ends the wait while the server
    // is still at it, instead of after two minutes.
    QFETCH(bool, silent);
    PELVORO_TEST_DATABASE(tdb);
    TcpProxy proxy(tdb->params().host, tdb->params().port);
    QVERIFY(proxy.isListening());
    TDbConnectionParams p = throughProxy(tdb->params(), proxy);
    p.statementTimeoutMs = 120000;
    p.responseDeadlineMs = 3000;
    p.applicationName = QStringLiteral("pelvoro-long-call");
    // Longer than the server's liveness check; behind a silent link, long enough to be running still when the
    // check gives up, however busy the machine.
    const QString statement = silent ? QStringLiteral("SELECT pg_sleep(60)") : QStringLiteral("SELECT pg_sleep(6)");
    // The statement sleeping on the server (while it is only being prepared, it does not wait yet).
    const QString running = QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname = '%1' AND "
                                           "application_name = 'pelvoro-long-call' AND wait_event = 'PgSleep'")
                                .arg(tdb->params().database);
    const TDbConnectionParams direct = tdb->params();
    // The link goes silent once the server runs the statement.
    std::atomic<bool> stop = false;
    std::atomic<bool> silenced = false;
    std::thread cable;
    if (silent) {
        cable = std::thread([&] {
            {
                QSqlDatabase observer = DbConnection::open(QStringLiteral("cable"), direct);
                const QDeadlineTimer deadline(30000);
                while (!stop && !silenced && !deadline.hasExpired()) {
                    QSqlQuery q(observer);
                    if (q.exec(running) && q.next() && q.value(0).toInt() == 1) {
                        proxy.setMode(TcpProxy::Mode::Silent);
                        silenced = true;
                    } else {
                        QThread::msleep(10);
                    }
                }
            }
            DbConnection::close(QStringLiteral("cable"));
        });
    }
    const QSqlDatabase observer = tdb->connect(QStringLiteral("long-call observer"));
    const auto endTheStatement = qScopeGuard([&] {
        stop = true;
        if (cable.joinable())
            cable.join();
        QSqlQuery q(observer);
        q.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '%1' AND "
                              "application_name = 'pelvoro-long-call'")
                   .arg(tdb->params().database));
    });
    {
        QString error;
        QSqlDatabase db = DbConnection::open(QStringLiteral("long"), p, &error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        QCOMPARE(TSqlStatement(db, QStringLiteral("SELECT 1 AS v")).exec().next(), true);
        const TLongCallScope longCalls(db);
        StallMeter meter;
        const int ticks = meter.ticks();
        const QString failure = failureOf([&db, &statement] { TSqlStatement(db, statement).exec(); });
        if (!silent) {
            QCOMPARE(failure, QString());
        } else {
            QVERIFY(silenced);
            QSqlQuery q(observer);
            QVERIFY(q.exec(running) && q.next());
            QCOMPARE(q.value(0).toInt(), 1);
            QCOMPARE(failure, QStringLiteral("The database server stopped answering (the link to it is silent: no "
                                             "answer within 3 seconds); the connection was closed and is opened "
                                             "again at its next use."));
            QCOMPARE(DbTransactionState(db), TDbTransactionState::Closed);
        }
        // The window painted while the statement ran.
        QVERIFY(meter.ticks() > ticks);
    }
    DbConnection::close(QStringLiteral("long"));
}

QTEST_GUILESS_MAIN(tst_DbConnection)
#include "tst_dbconnection.moc"
