/*
 * Checks when the order engine hands a kitchen chit to its chit port. Before each test a recording
 * port is installed. It logs every call together with what a second database connection sees and
 * whether the engine's own connection is still in a transaction. Each expected log string
 * therefore shows whether the chit was handed over after the commit. The tests vary the printing
 * option, the operation, refused operations, port failures and the in-transaction variants, and
 * read the outcome the engine leaves in info.Chit.
 */
#include "orders/SharedOrderFunctionsHelperUnit.h"
#include "support/OrderTestCase.h"
#include "support/OrderTestOutlet.h"

#include <QSignalSpy>
#include <QtTest>
#include <stdexcept>

using namespace OrderTestOutlet;

namespace {

// A chit port that records what it is given and what the database holds at that moment.
class TRecordingPort : public TKitchenChitPort
{
public:
    // A second connection that reads the outlet database the way another terminal would.
    QSqlDatabase observer;
    // The engine's own connection, probed only for its transaction state.
    QSqlDatabase terminal;
    QStringList calls;
    bool fail = false;
    TKitchenChitOutcome answer{true, QStringLiteral("OK"), QStringLiteral("Everything is OK")};
    int changesSeen = -1; // orderChanged signals already emitted when the port ran
    // When set, each call copies the spy's emission count into changesSeen. When null, changesSeen
    // stays −1.
    QSignalSpy *spy = nullptr;

    // Logs the master ID, the sent count and the snapshot row count, writing −1 when no items
    // snapshot was passed. The observed state is appended last.
    TKitchenChitOutcome PrintKitchenOrder(const TOrderKitchenSendInfo &Info) override
    {
        calls << QStringLiteral("order %1 sent %2 items %3 %4")
                     .arg(Info.MasterID)
                     .arg(Info.SentCount)
                     .arg(Info.ItemsSnapshot ? Info.ItemsSnapshot->rowCount() : -1)
                     .arg(state());
        return finish();
    }
    TKitchenChitOutcome PrintKitchenVoid(const TOrderVoidInfo &Info) override
    {
        calls << QStringLiteral("void %1 items %2 %3").arg(Info.Context.Master_ID).arg(Info.Items.size()).arg(state());
        return finish();
    }

private:
    // What another terminal sees and whether the terminal's connection is still inside a transaction.
    QString state()
    {
        // Counts sent lines through the observer, not through the engine's connection.
        const int sent = scalar(observer, QStringLiteral("SELECT COUNT(*) FROM OrdersDetails WHERE isSent=1")).toInt();
        const bool open = DbTransactionState(terminal) != TDbTransactionState::Idle;
        if (spy)
            changesSeen = int(spy->count());
        return QStringLiteral("seen-sent %1%2").arg(sent).arg(open ? QStringLiteral(" in-transaction") : QString());
    }
    // Throws when fail is set, so tests can see how the engine handles a port exception. Otherwise
    // returns the preset answer, which tests may replace.
    TKitchenChitOutcome finish()
    {
        if (fail)
            throw std::runtime_error("printer exploded");
        return answer;
    }
};

} // namespace

// The engine hands the chit of a committed kitchen send or void to its chit port, and only then.
class tst_KitchenChitPort : public OrderTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void sendPrintsAfterTheCommit();
    void sendUnderOtherOptionsAsksNothing_data();
    void sendUnderOtherOptionsAsksNothing();
    void voidOfKitchenLinesPrints();
    void refusedOperationsAskNothing();
    void failingPortNeverFailsTheOperation();
    void twinsNeverPrint();

private:
    std::shared_ptr<TRecordingPort> m_port;
    QSqlDatabase m_observer;
};

// Skips the whole case with the reason text when the outlet database cannot be opened. The
// observer connection is opened once and reused by every test.
void tst_KitchenChitPort::initTestCase()
{
    if (const QString why = openOutletDatabase(); !why.isEmpty())
        QSKIP(qPrintable(why));
    m_observer = connectAs(QStringLiteral("observer"));
}

void tst_KitchenChitPort::init()
{
    resetOutlet();
    m_port = std::make_shared<TRecordingPort>();
    m_port->observer = m_observer;
    m_port->terminal = m_db;
    m_engine->setKitchenChitPort(m_port);
    addOrder(m_db, 10);
    addLine(m_db, 10, 1, m("2"));
    addLine(m_db, 10, 2, m("3"));
}

void tst_KitchenChitPort::sendPrintsAfterTheCommit()
{
    QSignalSpy changes(m_engine->events(), &TOrderEvents::orderChanged);
    m_port->spy = &changes;
    TOrderKitchenSendInfo info;
    QCOMPARE(m_engine->SendToKitchen(10, info).Code, QStringLiteral("OK"));
    // The port saw the send committed (another terminal sees both lines sent) and the engine's connection free.
    QCOMPARE(m_port->calls, QStringList{QStringLiteral("order 10 sent 2 items 2 seen-sent 2")});
    QCOMPARE(m_port->changesSeen, 0); // the chit comes before the screens refresh
    QCOMPARE(changes.count(), 1);
    QCOMPARE(info.Chit.Attempted, true);
    QCOMPARE(info.Chit.Code, QStringLiteral("OK"));
}

void tst_KitchenChitPort::sendUnderOtherOptionsAsksNothing_data()
{
    QTest::addColumn<QString>("option");
    QTest::newRow("kitchen printers") << PrintingOption::KitchenPrinters;
    QTest::newRow("mix mode") << PrintingOption::MixMode;
    QTest::newRow("tablets") << PrintingOption::KitchenTablets;
}

// Under kitchen printers, mix mode or tablets the send still succeeds. The port is never called,
// and the chit outcome reads not attempted but OK.
void tst_KitchenChitPort::sendUnderOtherOptionsAsksNothing()
{
    QFETCH(QString, option);
    m_context.PrintingOptions = option;
    TOrderKitchenSendInfo info;
    QCOMPARE(m_engine->SendToKitchen(10, info).Code, QStringLiteral("OK"));
    QVERIFY(m_port->calls.isEmpty());
    QCOMPARE(info.Chit.Attempted, false);
    QVERIFY(info.Chit.isOk());
}

void tst_KitchenChitPort::voidOfKitchenLinesPrints()
{
    exec(m_db, QStringLiteral("UPDATE OrdersDetails SET isSent=1 WHERE Detail_ID=1"));
    TOrderVoidInfo info;
    QCOMPARE(m_engine->VoidAllItems(10, QStringLiteral("Manager"), QStringLiteral("Reason"), info).Code,
             QStringLiteral("OK"));
    QCOMPARE(m_port->calls, QStringList{QStringLiteral("void 10 items 2 seen-sent 0")});
    QCOMPARE(info.Chit.Code, QStringLiteral("OK"));

    // A void of a line the kitchen never saw needs no chit.
    addLine(m_db, 10, 3, m("1"));
    m_port->calls.clear();
    QCOMPARE(m_engine->VoidItem(10, 3, QString(), QString(), info).Code, QStringLiteral("OK"));
    QVERIFY(m_port->calls.isEmpty());
    QCOMPARE(info.Chit.Attempted, false);
}

void tst_KitchenChitPort::refusedOperationsAskNothing()
{
    TOrderKitchenSendInfo info;
    QCOMPARE(m_engine->SendToKitchen(10, info).Code, QStringLiteral("OK"));
    m_port->calls.clear();
    QCOMPARE(m_engine->SendToKitchen(10, info).Desc, QStringLiteral("Nothing To Send To Kitchen!"));
    TOrderVoidInfo voided;
    QCOMPARE(m_engine->VoidItem(10, 1, QString(), QString(), voided).Code, QStringLiteral("Invalid"));
    QVERIFY(m_port->calls.isEmpty());
    QCOMPARE(info.Chit.Attempted, false);
    QCOMPARE(voided.Chit.Attempted, false);
}

// A throwing port becomes a chit outcome of Error carrying the exception text. The send still
// reports OK with its usual description, and both lines stay sent.
void tst_KitchenChitPort::failingPortNeverFailsTheOperation()
{
    m_port->fail = true;
    TOrderKitchenSendInfo info;
    const TOrderFunctionResult result = m_engine->SendToKitchen(10, info);
    QCOMPARE(result.Code, QStringLiteral("OK"));
    QCOMPARE(result.Desc, QStringLiteral("Everything is OK"));
    QCOMPARE(info.Chit.Code, QStringLiteral("Error"));
    QCOMPARE(info.Chit.Desc, QStringLiteral("printer exploded"));
    QVERIFY(!info.Chit.isOk());
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM OrdersDetails WHERE isSent=1")).toInt(), 2);

    m_port->fail = false;
    m_port->answer = {false, QStringLiteral("Error"), QStringLiteral("Paper out.")};
    TOrderVoidInfo voided;
    QCOMPARE(m_engine->VoidItem(10, 1, QStringLiteral("Manager"), QStringLiteral("Reason"), voided).Code,
             QStringLiteral("OK"));
    // Whatever the port answers, it was asked.
    QCOMPARE(voided.Chit.Attempted, true);
    QCOMPARE(voided.Chit.Desc, QStringLiteral("Paper out."));
}

// Inside a caller-managed transaction, neither the send variant nor the void variant calls the
// port, not even after the caller commits.
void tst_KitchenChitPort::twinsNeverPrint()
{
    QCOMPARE(DbBeginTransaction(m_db), QString());
    TOrderKitchenSendInfo info;
    QCOMPARE(m_engine->SendToKitchenInTransaction(m_db, 10, info).Code, QStringLiteral("OK"));
    TOrderVoidInfo voided;
    QCOMPARE(
        m_engine->VoidItemInTransaction(m_db, 10, 1, QStringLiteral("Manager"), QStringLiteral("Reason"), voided).Code,
        QStringLiteral("OK"));
    QCOMPARE(DbCommitTransaction(m_db), QString());
    QVERIFY(m_port->calls.isEmpty());
    QVERIFY(info.MasterSnapshot.has_value()); // the caller prints from it after its commit
}

// Runs with a core Qt application and no GUI.
QTEST_GUILESS_MAIN(tst_KitchenChitPort)
#include "tst_kitchenchitport.moc"
