#include "core/DbConnection.h"
#include "support/TestDatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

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
    void connectOptions_data();
    void connectOptions();
    void sessionOptionsReachTheServer();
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
    QTest::newRow("port not a number") << "outlet-db,pg" << false << "" << 0;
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

void tst_DbConnection::connectOptions_data()
{
    QTest::addColumn<int>("timeoutMs");
    QTest::addColumn<QString>("zone");
    QTest::addColumn<QString>("application");
    QTest::addColumn<QString>("options");

    QTest::newRow("nothing but the connect time-out") << 0 << ""
                                                      << ""
                                                      << "connect_timeout=10";
    QTest::newRow("time-out and zone")
        << 120000 << "Asia/Riyadh"
        << ""
        << "connect_timeout=10;options='-c statement_timeout=120000 -c TimeZone=Asia/Riyadh'";
    QTest::newRow("zone with sign") << 0 << "Etc/GMT+3"
                                    << ""
                                    << "connect_timeout=10;options='-c TimeZone=Etc/GMT+3'";
    QTest::newRow("not a zone name is left out") << 5000 << "UTC' host=evil"
                                                 << ""
                                                 << "connect_timeout=10;options='-c statement_timeout=5000'";
    QTest::newRow("application name quoted") << 0 << ""
                                             << "till's pc\\ - Pelvoro"
                                             << "connect_timeout=10;application_name='till\\'s pc\\\\ - Pelvoro'";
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
            // A connection opened again (as the engine does after a drop) keeps them.
            db.close();
            QVERIFY(db.open());
        }
    }
    DbConnection::close(QStringLiteral("session"));
}

QTEST_GUILESS_MAIN(tst_DbConnection)
#include "tst_dbconnection.moc"
