// The terminal when its database server is restarted (pg_ctl restart -m fast) in the middle of an order, on a cluster
// of the test's own: the server ends every session with words of its own, which the cashier never sees. The next
// tap opens the connection afresh and does what it was for; a read the restart cut short runs once more; a write it
// cut short, and a settlement whose COMMIT met it, are told in the terminal's words as of unknown outcome.
#include "OrdersScreenFixture.h"
#include "core/DbConnection.h"
#include "core/PgConnection.h"
#include "core/SqlStatement.h"
#include "screenforms/NeoQtyUnit.h"
#include "screenforms/OrdersManagementUnit.h"
#include "support/PrivatePgServer.h"
#include "support/ScriptedDialogs.h"
#include "support/TcpProxy.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QListView>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <thread>

namespace {

// What the server says when it ends a session, which must never reach a message.
const QString ServerWords = QStringLiteral("terminating connection due to administrator command");

QString lineFlags(const TOrdersManagementForm &form, int column)
{
    QStringList flags;
    const QAbstractItemModel *model = form.grd_Lines->model();
    for (int row = 0; row < model->rowCount(); ++row)
        flags << model->index(row, column).data().toString();
    return flags.join(u',');
}

} // namespace

class tst_ServerRestart : public OrdersScreenFixture
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init()
    {
        // An earlier test's restart may have ended the fixture's session.
        QCOMPARE(DbReopenIfLost(m_db), QString());
        resetDemo();
    }
    void cleanupTestCase();

    void tapsAfterARestart_data();
    void tapsAfterARestart();
    void statementsCutShortByARestart_data();
    void statementsCutShortByARestart();
    void settlementCommitMeetsARestart();

private:
    // Restarts the server once the event loop runs again (from inside a wait for the database).
    void restartSoon(int ms);

    std::unique_ptr<PrivatePgServer> m_server;
};

void tst_ServerRestart::initTestCase()
{
    QString why;
    m_server = PrivatePgServer::start(&why);
    if (!m_server)
        QSKIP(qPrintable(why));
    seedDemo(&m_server->params());
}

void tst_ServerRestart::cleanupTestCase()
{
    m_engine.reset();
    m_db = QSqlDatabase();
    m_tdb.reset();
    m_server.reset();
}

void tst_ServerRestart::restartSoon(int ms)
{
    QTimer::singleShot(ms, this, [this] { QCOMPARE(m_server->restart(), QString()); });
}

void tst_ServerRestart::tapsAfterARestart_data()
{
    QTest::addColumn<QString>("tap");
    QTest::newRow("an item's tile") << "item";
    QTest::newRow("another category") << "category";
    QTest::newRow("Refresh") << "refresh";
    QTest::newRow("Kitchen") << "kitchen";
}

// An order is under way when the server restarts; the cashier's next tap does what it was for, without a word.
void tst_ServerRestart::tapsAfterARestart()
{
    QFETCH(QString, tap);
    ScriptedDialogs dialogs;
    dialogs.answerEvery(QStringLiteral("TNeoQtyForm"), [](QDialog &d) {
        auto &neo = dynamic_cast<TNeoQtyForm &>(d);
        neo.btn_Confirm->click();
        return neo.result();
    });
    auto form = TOrdersManagementForm::CreateWithOrderKind(TOrderKind::Takeaway, scope(), m_engine.get(),
                                                           TOrdersManagementOptions());
    form->setWindowFlags(Qt::Widget);
    form->resize(1024, 768);
    form->show();
    QCoreApplication::processEvents();
    QTest::mouseClick(form->btn_Open, Qt::LeftButton);
    QTest::mouseClick(form->findChild<TMenuTile *>(QStringLiteral("tile_Category_104")), Qt::LeftButton);
    QTest::mouseClick(form->findChild<TMenuTile *>(QStringLiteral("tile_Item_1303")), Qt::LeftButton);
    QCOMPARE(form->grd_Lines->model()->rowCount(), 1);
    QVERIFY2(dialogs.messages().isEmpty(), qPrintable(dialogs.messages().join(u'|')));

    QCOMPARE(m_server->restart(), QString());
    if (tap == QLatin1String("item")) {
        QTest::mouseClick(form->findChild<TMenuTile *>(QStringLiteral("tile_Item_1303")), Qt::LeftButton);
        QCOMPARE(form->grd_Lines->model()->rowCount(), 2);
    } else if (tap == QLatin1String("category")) {
        QTest::mouseClick(form->findChild<TMenuTile *>(QStringLiteral("tile_Category_103")), Qt::LeftButton);
        QVERIFY(form->findChild<TMenuTile *>(QStringLiteral("tile_Item_1201")));
    } else if (tap == QLatin1String("refresh")) {
        QTest::mouseClick(form->btn_Refresh, Qt::LeftButton);
        QVERIFY(!form->pnl_LoadFailed->isVisible());
        QCOMPARE(form->lst_Orders->model()->rowCount(), 1);
        QCOMPARE(form->grd_Lines->model()->rowCount(), 1);
    } else {
        QTest::mouseClick(form->btn_Kitchen, Qt::LeftButton);
        QCOMPARE(lineFlags(*form, 2), QStringLiteral("Y"));
    }
    QVERIFY2(dialogs.messages().isEmpty(), qPrintable(dialogs.messages().join(u'|')));
}

void tst_ServerRestart::statementsCutShortByARestart_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("read");
    QTest::newRow("a read") << "statement" << true;
    QTest::newRow("a batch of reads") << "batch" << true;
    QTest::newRow("a report's rows") << "capture" << true;
    QTest::newRow("a write") << "statement" << false;
}

// The restart ends the session while the statement runs: a read runs once more on the connection opened afresh;
// a write outside a transaction may or may not have been done, and the cashier is told so in the terminal's words.
void tst_ServerRestart::statementsCutShortByARestart()
{
    QFETCH(QString, how);
    QFETCH(bool, read);
    // The statement runs until the server is restarted, however late that comes on a busy machine; run again on the
    // restarted server, it answers at once.
    const QString started = scalar(QStringLiteral("SELECT pg_postmaster_start_time()::text")).toString();
    QVERIFY(!started.isEmpty());
    const QString pause =
        QStringLiteral("(SELECT pg_sleep(CASE WHEN pg_postmaster_start_time()::text = '%1' THEN 120 ELSE 0 END)) AS "
                       "pause")
            .arg(started);
    const QString readSql = QStringLiteral("SELECT 41 + 1 AS Answer FROM ") + pause;
    const QString writeSql = QStringLiteral("UPDATE OutletsCounters SET Counter_Value = Counter_Value FROM ") + pause;
    restartSoon(150);
    QString failure;
    QVariant answer;
    try {
        if (how == QLatin1String("batch")) {
            TSqlPipeline batch(m_db);
            TSqlStatement first(m_db, readSql);
            TSqlStatement second(m_db, QStringLiteral("SELECT 7 AS Answer"));
            first.queue();
            second.queue();
            batch.flush();
            QVERIFY(second.next());
            QCOMPARE(second.integer(QStringLiteral("Answer")), 7);
            QVERIFY(first.next());
            answer = first.value(QStringLiteral("Answer"));
        } else if (how == QLatin1String("capture")) {
            const TCapturedRecordset rows = TSqlStatement(m_db, readSql).execAndCapture();
            QCOMPARE(rows.rowCount(), 1);
            answer = rows.value(0, QStringLiteral("Answer"));
        } else {
            TSqlStatement q(m_db, read ? readSql : writeSql);
            q.exec();
            if (read && q.next())
                answer = q.value(QStringLiteral("Answer"));
        }
    } catch (const EDatabaseError &e) {
        failure = e.message();
    }
    QCoreApplication::processEvents();
    if (read) {
        QCOMPARE(failure, QString());
        QCOMPARE(answer.toInt(), 42);
    } else {
        QCOMPARE(failure, PgConnectionLostText());
        QVERIFY(!failure.contains(ServerWords));
    }
    // The connection serves the next action.
    QVERIFY(TSqlStatement(m_db, QStringLiteral("SELECT 1 AS One")).exec().next());
}

// The settlement's COMMIT reaches the server, which commits it and is restarted before its answer gets back: the
// close is told as of unknown outcome, in the terminal's words; the order is settled once, and the terminal's next
// action gives back no lock it does not hold.
void tst_ServerRestart::settlementCommitMeetsARestart()
{
    // A takeaway worth 9.00 with its line sent to the kitchen.
    addDemoOrder(801, TOrderKind::Takeaway, QStringLiteral("Open"), 1, QStringLiteral("Sami Nasser"),
                 QStringLiteral("9"));
    addDemoLine(801, 8011, 1303, 104, QStringLiteral("Cola"), QStringLiteral("9"));
    OrderTestOutlet::exec(m_db, QStringLiteral("UPDATE OrdersDetails SET isSent = 1"));
    TcpProxy proxy(m_server->params().host, m_server->params().port);
    QVERIFY(proxy.isListening());
    const OrderTestOutlet::ProxiedConnection proxied(m_tdb->params(), proxy,
                                                     QStringLiteral("terminal through the proxy"));
    QVERIFY2(proxied.db.isOpen(), qPrintable(proxied.error));
    m_engine->setConnection(proxied.db);

    QString previous;
    QCOMPARE(m_engine->AcquireClosingLock(801, previous).Desc, QStringLiteral("Everything is OK"));
    proxy.silenceWhenClientSends("COMMIT", true);
    // The server has the COMMIT: once it has committed the settlement, it is restarted, and the link with it goes
    // down before its answer came through.
    const TDbConnectionParams direct = m_tdb->params();
    std::atomic<bool> stop = false;
    QString restarted = QStringLiteral("not restarted");
    std::thread restarter([&] {
        const QString name = QStringLiteral("watching the settlement");
        bool committed = false;
        {
            QSqlDatabase watch = DbConnection::open(name, direct);
            const QDeadlineTimer deadline(60000);
            while (!stop && !committed && !deadline.hasExpired()) {
                QSqlQuery q(watch);
                committed = q.exec(QStringLiteral("SELECT COUNT(*) FROM OrdersPayments WHERE Master_ID = 801")) &&
                            q.next() && q.value(0).toInt() == 1;
                if (!committed)
                    QThread::msleep(10);
            }
        }
        DbConnection::close(name);
        if (!committed)
            return;
        restarted = m_server->restart();
        // Every connection through the proxy is closed by the time setMode returns.
        proxy.setMode(TcpProxy::Mode::Down);
        proxy.setMode(TcpProxy::Mode::Forward);
    });
    const auto joinRestarter = qScopeGuard([&] {
        stop = true;
        if (restarter.joinable())
            restarter.join();
    });
    TOrderClosureInput input;
    input.Kind = TOrderClosureKind::ockSingle;
    input.ExpectedTotal = *TMoney::parse(u"9");
    input.Payments = {{QStringLiteral("Cash"), QStringLiteral("Cash Box"), 10101001, *TMoney::parse(u"9")}};
    TOrderClosureInfo info;
    const TOrderFunctionResult closed = m_engine->CloseOrder(801, input, info);
    QVERIFY(proxy.silencedByMarker());
    stop = true;
    restarter.join();
    QCOMPARE(restarted, QString());
    QVERIFY2(closed.isOutcomeUncertain(), qPrintable(closed.Desc));
    QVERIFY2(closed.Desc.startsWith(TOrderFunctionResult::UncertainCommitContext + QStringLiteral(": ") +
                                    PgConnectionLostText()),
             qPrintable(closed.Desc));
    QVERIFY(!closed.Desc.contains(ServerWords));

    // The orders screen gives the lock back after a close that failed: there is none left to give.
    QCoreApplication::processEvents();
    QCOMPARE(m_engine->ReleaseClosingLock(801, previous).Desc, QStringLiteral("Everything is OK"));
    QCOMPARE(DbReopenIfLost(m_db), QString());
    QCOMPARE(scalar(QStringLiteral("SELECT Financial_Status || '|' || COALESCE(Closing_Locked_By, '') FROM "
                                   "OrdersMaster WHERE Master_ID = 801"))
                 .toString(),
             QStringLiteral("Closed|"));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM OrdersPayments WHERE Master_ID = 801")).toInt(), 1);
    QVERIFY(!m_engine->hasUnreleasedClosingLocks());
}

QTEST_MAIN(tst_ServerRestart)
#include "tst_serverrestart.moc"
