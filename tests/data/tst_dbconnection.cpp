/*
 * Table-driven test of DbConnection::parseSource. It splits a "host,port" string, trims blanks,
 * defaults the port to 5432 and rejects an empty host or a port outside 1 to 65535. Each valid row
 * also goes through formatSource and back, so the written form always parses to the same pair.
 */
#include "data/core/DbConnection.h"

#include <QtTest>

class tst_DbConnection : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parseSource_data();
    void parseSource();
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
    // The comma, not a colon, separates the port, so an IPv6 host with colons survives.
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

QTEST_GUILESS_MAIN(tst_DbConnection)
#include "tst_dbconnection.moc"
