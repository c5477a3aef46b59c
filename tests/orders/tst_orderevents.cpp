/*
 * Checks the order engine's orderChanged signal. It carries the id of each order an operation
 * committed a change to, and it stays silent for refusals, failures and reads. init rebuilds the
 * same outlet before every test function and data row, so the ids in the data table depend on its
 * seed. changes() spies on the signal around one operation and returns the ids in emission order,
 * which afterCommitOnly compares along with the result code. The other tests cover a newly opened
 * order, a transaction the caller owns and announces itself, and a slot that calls back into the
 * engine.
 */
#include "core/TerminalConstants.h"
#include "support/OrderTestCase.h"

#include <QSignalSpy>
#include <QtTest>

using namespace OrderTestOutlet;

// The order-changed notice: after every operation that committed a change, for the orders it changed,
// and never for a refusal, a failure or a read.
class tst_OrderEvents : public OrderTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void afterCommitOnly_data();
    void afterCommitOnly();
    void openedOrderAnnouncesItsNewId();
    void callerTransactionAnnouncesAfterItsCommit();
    void listenerMayRunTheEngineAgain();

private:
    // Stores the operation's result through result, which must point to a live object. Returns the
    // first argument of every emission, in order and with repeats kept. Only emissions made before
    // operation() returns are counted.
    QList<qint64> changes(const std::function<TOrderFunctionResult()> &operation, TOrderFunctionResult *result);
};

void tst_OrderEvents::initTestCase()
{
    // An empty reason means the database opened; otherwise the whole test case is skipped instead
    // of failed.
    if (const QString why = openOutletDatabase(); !why.isEmpty())
        QSKIP(qPrintable(why));
}

void tst_OrderEvents::init()
{
    resetOutlet();
    addOrder(m_db, 10);
    // Detail 1 of order 10 is left unsent, and the data rows rely on it. A check on order 10 must
    // be refused, and MoveItem(10, 20, 1) must succeed.
    addLine(m_db, 10, 1, m("10"));
    addOrder(m_db, 20);
    addOrder(m_db, 30, TOrderKind::DirectDelivery);
    // A takeaway whose one line reached the kitchen: ready for its check.
    addOrder(m_db, 40, TOrderKind::Takeaway);
    addLine(m_db, 40, 2, m("5"));
    // Marking detail 2 sent leaves order 40 with nothing for the kitchen, so its customer check
    // can be prepared.
    exec(m_db, QStringLiteral("UPDATE OrdersDetails SET isSent=1 WHERE Detail_ID=2"));
    // Activates every dining table, SecondTableId included, which the table switch row moves order
    // 10 to.
    exec(m_db, QStringLiteral("UPDATE DinnerTables SET isActive=1"));
}

QList<qint64> tst_OrderEvents::changes(const std::function<TOrderFunctionResult()> &operation,
                                       TOrderFunctionResult *result)
{
    // The spy exists before the operation runs, so every emission the operation makes reaches it.
    QSignalSpy spy(m_engine->events(), &TOrderEvents::orderChanged);
    *result = operation();
    QList<qint64> ids;
    for (const QList<QVariant> &args : std::as_const(spy))
        ids << args.at(0).toLongLong();
    return ids;
}

void tst_OrderEvents::afterCommitOnly_data()
{
    using TOperation = std::function<TOrderFunctionResult(TSharedOrderFunctionsHelper &)>;
    QTest::addColumn<TOperation>("operation");
    QTest::addColumn<bool>("withoutRoles");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QList<qint64>>("announced");
    QTest::newRow("remarks") << TOperation([](auto &e) { return e.UpdateOrderRemarks(10, QStringLiteral("No salt")); })
                             << false << "OK" << QList<qint64>{10};
    QTest::newRow("totals") << TOperation([](auto &e) { return e.RecalculateOrder(10); }) << false << "OK"
                            << QList<qint64>{10};
    QTest::newRow("tips") << TOperation([](auto &e) { return e.ApplyTips(10, m("2")); }) << false << "OK"
                          << QList<qint64>{10};
    // QList comparison is ordered: the source order 10 must be announced before the target 20.
    QTest::newRow("a move announces both orders")
        << TOperation([](auto &e) { return e.MoveItem(10, 20, 1); }) << false << "OK" << QList<qint64>{10, 20};
    QTest::newRow("closing lock") << TOperation([](auto &e) {
        QString previous;
        return e.AcquireClosingLock(10, previous);
    }) << false << "OK" << QList<qint64>{10};
    QTest::newRow("refused: no such order")
        << TOperation([](auto &e) { return e.UpdateOrderRemarks(99, QStringLiteral("x")); }) << false << "Invalid"
        << QList<qint64>{};
    // The same call as the tips row, refused only because afterCommitOnly clears the context's
    // roles first.
    QTest::newRow("refused: no role") << TOperation([](auto &e) { return e.ApplyTips(10, m("2")); }) << true
                                      << "Invalid" << QList<qint64>{};
    QTest::newRow("driver") << TOperation([](auto &e) { return e.AssignDriver(30, QStringLiteral("Karim")); }) << false
                            << "OK" << QList<qint64>{30};
    QTest::newRow("refused: name longer than its column")
        << TOperation([](auto &e) { return e.AssignDriver(30, QString(51, u'x')); }) << false << "Invalid"
        << QList<qint64>{};
    QTest::newRow("first customer check") << TOperation([](auto &e) {
        TOrderCheckInfo info;
        return e.PrepareCustomerCheck(40, info);
    }) << false << "OK" << QList<qint64>{40};
    // Both calls run inside the spy, so the single expected 40 comes from the first call; the
    // repeat commits nothing and announces nothing.
    QTest::newRow("a check of a check changes nothing") << TOperation([](auto &e) {
        TOrderCheckInfo info;
        e.PrepareCustomerCheck(40, info);
        return e.PrepareCustomerCheck(40, info);
    }) << false << "OK" << QList<qint64>{40};
    QTest::newRow("refused: a check with a line for the kitchen") << TOperation([](auto &e) {
        TOrderCheckInfo info;
        return e.PrepareCustomerCheck(10, info);
    }) << false << "Invalid" << QList<qint64>{};
    QTest::newRow("table switch") << TOperation([](auto &e) {
        return e.SwitchOrderTable(10, TOrderTableSwitch{SecondTableId, QStringLiteral("Hall"), QStringLiteral("T102"),
                                                        QStringLiteral("Waiter Two")});
    }) << false << "OK" << QList<qint64>{10};
    // Expects all four seeded orders, in this order, from one call; the moved list itself is not
    // inspected.
    QTest::newRow("a waiter switch announces every order it moved") << TOperation([](auto &e) {
        QList<qint64> moved;
        return e.SwitchWaiterOrders(QStringLiteral("Waiter One"), QStringLiteral("Waiter Two"), moved);
    }) << false << "OK" << QList<qint64>{10, 20, 30, 40};
    // A read returns OK yet announces nothing.
    QTest::newRow("a read") << TOperation([](auto &e) {
        bool paid = false;
        return e.CheckOrderPayments(10, paid);
    }) << false << "OK" << QList<qint64>{};
}

void tst_OrderEvents::afterCommitOnly()
{
    using TOperation = std::function<TOrderFunctionResult(TSharedOrderFunctionsHelper &)>;
    QFETCH(TOperation, operation);
    QFETCH(bool, withoutRoles);
    QFETCH(QString, code);
    QFETCH(QList<qint64>, announced);
    if (withoutRoles)
        m_context.MyRoles.clear();
    TOrderFunctionResult result;
    QCOMPARE(changes([&] { return operation(*m_engine); }, &result), announced);
    QCOMPARE(result.Code, code);
}

void tst_OrderEvents::openedOrderAnnouncesItsNewId()
{
    TOrderOpenInput in;
    in.OrderKind = TOrderKind::Takeaway;
    in.PersonsCount = 1;
    TOrderOpenInfo info;
    TOrderFunctionResult result;
    // The new id is known only after OpenNewOrder fills info, and the one notice must carry
    // exactly that id.
    const QList<qint64> ids = changes([&] { return m_engine->OpenNewOrder(in, info); }, &result);
    QVERIFY2(result.isOk(), qPrintable(result.Desc));
    QVERIFY(info.MasterID > 0);
    QCOMPARE(ids, QList<qint64>{info.MasterID});
}

// A twin in the caller's transaction commits nothing, so it announces nothing; the caller announces once
// its own commit went through.
void tst_OrderEvents::callerTransactionAnnouncesAfterItsCommit()
{
    QSignalSpy spy(m_engine->events(), &TOrderEvents::orderChanged);
    QVERIFY(DbBeginTransaction(m_db).isEmpty());
    // The InTransaction variant works inside the transaction begun above and leaves the commit to
    // the caller.
    QVERIFY(m_engine->UpdateOrderRemarksInTransaction(m_db, 10, QStringLiteral("Later")).isOk());
    QCOMPARE(spy.count(), 0);
    QVERIFY(DbCommitTransaction(m_db).isEmpty());
    // The commit above emitted nothing, so the caller announces the order explicitly once its own
    // commit went through.
    m_engine->NotifyOrderChanged(10);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy.at(0).at(0).toLongLong(), 10);
}

// The notice comes once the engine is free: a screen refreshes, or runs the next operation, from its slot.
void tst_OrderEvents::listenerMayRunTheEngineAgain()
{
    TOrderFunctionResult inner;
    bool busy = true;
    // The checks after UpdateOrderRemarks returns need this slot to have run during that call. It
    // records whether the engine still reports itself busy and, for order 10, starts another
    // operation.
    connect(m_engine->events(), &TOrderEvents::orderChanged, this, [&](qint64 id) {
        busy = m_engine->isBusy();
        // Only order 10 triggers the inner call, so the notice for order 20 that RecalculateOrder
        // emits does not start another round.
        if (id == 10)
            inner = m_engine->RecalculateOrder(20);
    });
    QVERIFY(m_engine->UpdateOrderRemarks(10, QStringLiteral("Window seat")).isOk());
    // busy starts true, so this also fails when the slot never ran.
    QVERIFY(!busy);
    QVERIFY2(inner.isOk(), qPrintable(inner.Desc));
}

QTEST_GUILESS_MAIN(tst_OrderEvents)
#include "tst_orderevents.moc"
