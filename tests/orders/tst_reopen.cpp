/*
 * Tests that reopen orders (the unpaid and settled paths and their in-transaction twins) and force
 * close empty orders, all against an outlet database. Each case builds order 1 with addWorthOrder,
 * then changes it with the comma-separated steps of applySetup. It takes a snapshot of whole
 * tables, calls the engine and compares the outcome text. When the engine refuses, the snapshot
 * must come back unchanged; when it succeeds, the flattened strings from state() and totals() must
 * match the expected row. A second connection shows what another session sees of work that is not
 * yet committed, and cleanup drops the test trigger and any open transaction so one case cannot
 * leak into the next.
 */
#include "OrderResults.h"
#include "orders/SharedOrderFunctionsHelperUnit.h"
#include "support/OrderTestCase.h"
#include "support/OrderTestOutlet.h"

#include <QtTest>

using namespace OrderTestOutlet;

using namespace OrderResults;

namespace {

// Builds the expected outcome text of a validation refusal, e.g. invalid("X") gives "Invalid | X",
// the same shape outcome() produces for an Invalid result.
QString invalid(const QString &text)
{
    return QStringLiteral("Invalid | ") + text;
}

// Chooses the entry point reopen() calls: Unpaid goes to ReopenOrder, Settled to
// ReopenSettledOrder; the same data row can therefore test both paths.
enum Mode { Unpaid, Settled };

} // namespace

// QtTest runs these private slots in declaration order; initTestCase runs once, while init and
// cleanup wrap every test function and every data row of the _data tables.
class tst_Reopen : public OrderTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void reopen_data();
    void reopen();
    void reopenFailureKeepsPayments();
    void reopenTwin();
    void forceClose_data();
    void forceClose();
    void forceClosedOrderStaysClosed();
    void forceCloseTwin();

private:
    // An order worth 20.000 with tips 2.000, a discount, fees and one line; a dine-in order is on TableId.
    void addWorthOrder(qint64 id, int kind, const QString &status);
    // Applies named steps to order 1 and its table after addWorthOrder; the steps run in the order
    // written, and an unknown step fails the case.
    void applySetup(const QString &setup);
    // Financial_Status|Kitchen_Status|Order_PayOption|Account_ID|Cashier_Name|Close_DateTime set # payments #
    // table # ReOpenedOrders rows
    QString state(qint64 masterId = 1);
    // Nineteen money and count columns joined by '|'; section 10 is Account_ID, which reopen()
    // leaves out of its comparison because reopening a settled order sets it back to 0.
    QString totals(qint64 masterId = 1);
    // Renders every row of the five tables as text, so equal snapshots before and after a call
    // prove nothing was written, counters included.
    QString snapshot();

    // Connection of a second session ("other terminal"); reopenTwin reads through it to show that
    // a caller's uncommitted work stays invisible to others.
    QSqlDatabase m_other;
};

void tst_Reopen::initTestCase()
{
    // An empty string means the database opened; any other text is the reason the whole test case
    // is skipped.
    if (const QString why = openOutletDatabase(); !why.isEmpty())
        QSKIP(qPrintable(why));
    m_other = connectAs(QStringLiteral("other terminal"));
    // Trigger function that always raises; it is created once here and only attached to
    // DinnerTables by reopenFailureKeepsPayments, so that the table update fails partway through a
    // reopen.
    exec(m_db, QStringLiteral("CREATE FUNCTION refuse_table() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                              "RAISE EXCEPTION 'table refused by the database'; END $$"));
}

void tst_Reopen::init()
{
    resetOutlet();
    // This name is what the unpaid reopen and the force close write as Cashier_Name, which is why
    // "Supervisor" appears in their expected rows.
    m_context.LoggedIn_Waiter_Name = QStringLiteral("Supervisor");
}

void tst_Reopen::cleanup()
{
    // The trigger exists only after reopenFailureKeepsPayments ran; pg_trigger is checked first
    // because a plain DROP TRIGGER fails when the trigger is absent.
    if (scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM pg_trigger WHERE tgname='refuse_table'")).toInt() > 0)
        exec(m_db, QStringLiteral("DROP TRIGGER refuse_table ON DinnerTables"));
    // A twin case that fails between its begin and its rollback leaves m_db inside a transaction;
    // rolling it back here keeps the next resetOutlet from running inside it.
    if (m_db.isOpen() && DbTransactionState(m_db) != TDbTransactionState::Idle)
        DbRollbackTransaction(m_db);
}

void tst_Reopen::addWorthOrder(qint64 id, int kind, const QString &status)
{
    addOrder(m_db, id, kind, status);
    // One sent line priced 20 with detail id id*10+1, e.g. 11 for order 1, so the totals written
    // below belong to a real line.
    addLine(m_db, id, id * 10 + 1, m("20"));
    // Only the exact status "Closed" counts as settled; a "Check" order keeps Pending, account 0
    // and no close time.
    const bool settled = status == u"Closed";
    exec(m_db, QStringLiteral("UPDATE OrdersDetails SET isSent=1 WHERE Master_ID=%1").arg(id));
    // Settled orders get the pay option Cash, account 5 and a close time, while the others get
    // Pending, 0 and NULL; state() shows these fields, and reopening must bring them back to the
    // unsettled values.
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Order_ItemsQty=1, Value_Grand=20, Value_Net=20, Tax_VAT=2.609, "
                              "Value_Net_Without_VAT=17.391, Order_Tips=2, Discount=1, Discount_Remarks='Guest', "
                              "Value_ExtraFees=0, Tax_Summary_Json='{}', Extra_Fees_Json='{\"fees\":[]}', "
                              "Order_PayOption=%2, Account_ID=%3, Cashier_Name='Cashier One', Close_DateTime=%4 "
                              "WHERE Master_ID=%1")
                   .arg(id)
                   .arg(settled ? QStringLiteral("'Cash'") : QStringLiteral("'Pending'"))
                   .arg(settled ? 5 : 0)
                   .arg(settled ? QStringLiteral("'2024-05-01 12:00:00'") : QStringLiteral("NULL")));
    // Two payments, 12 + 10 = 22, which equals the grand total of 20 plus the 2 in tips; a settled
    // reopen must delete both.
    if (settled) {
        addPayment(m_db, id, id * 10 + 1, m("12"));
        addPayment(m_db, id, id * 10 + 2, m("10"));
    } else if (kind == 1) {
        exec(m_db, QStringLiteral("UPDATE DinnerTables SET isOccupied=1, Table_Session_Token='guest-session' "
                                  "WHERE DT_ID=%1")
                       .arg(TableId));
    }
}

void tst_Reopen::applySetup(const QString &setup)
{
    // Steps are split on commas, trimmed, and empty pieces are skipped, so "no lines, paid" runs
    // two steps in that order.
    for (const QString &step : setup.split(u',', Qt::SkipEmptyParts)) {
        const QString s = step.trimmed();
        if (s == u"no payments") {
            exec(m_db, QStringLiteral("DELETE FROM OrdersPayments WHERE Master_ID=1"));
        } else if (s == u"paid") {
            // Payment id 50 of 5 on order 1, added on top of any payments from addWorthOrder.
            addPayment(m_db, 1, 50, m("5"));
        } else if (s == u"table taken") {
            // The table is occupied under a different token, as if new guests sat down after the
            // order closed; a reopen must refuse to take it.
            exec(m_db, QStringLiteral("UPDATE DinnerTables SET isOccupied=1, Table_Session_Token='new guests' "
                                      "WHERE DT_ID=%1")
                           .arg(TableId));
        } else if (s == u"table gone") {
            // DT_ID 999 names no table of the outlet, unlike DT_ID 0 below, which means no table
            // is assigned at all; the engine answers the two with different messages.
            exec(m_db, QStringLiteral("UPDATE OrdersMaster SET DT_ID=999 WHERE Master_ID=1"));
        } else if (s == u"no table") {
            exec(m_db, QStringLiteral("UPDATE OrdersMaster SET DT_ID=0 WHERE Master_ID=1"));
        } else if (s == u"force closed") {
            exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Order_PayOption='forced closed' WHERE Master_ID=1"));
        } else if (s == u"kitchen force closed") {
            exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Kitchen_Status='Forced Closed' WHERE Master_ID=1"));
        } else if (s == u"no reopen counter") {
            exec(m_db, QStringLiteral("DELETE FROM OutletsCounters WHERE Counter_Kind='ROO_ID'"));
        } else if (s == u"reopen counter at 6") {
            exec(m_db, QStringLiteral("UPDATE OutletsCounters SET Counter_Value=6 WHERE Counter_Kind='ROO_ID'"));
        } else if (s == u"no lines") {
            exec(m_db, QStringLiteral("DELETE FROM OrdersDetails WHERE Master_ID=1"));
        } else if (s == u"locked elsewhere") {
            // A lock taken by another user 30 seconds ago; forceClose expects it to be honoured.
            exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Financial_Status='Locked for Closing', "
                                      "Closing_Locked_By='Sara', Closing_Locked_At=LOCALTIMESTAMP(3) - INTERVAL "
                                      "'30 seconds' WHERE Master_ID=1"));
        } else if (s == u"stale lock elsewhere") {
            // The same lock taken 2 minutes 1 second ago; forceClose expects it to be treated as
            // left behind and ignored.
            exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Financial_Status='Locked for Closing', "
                                      "Closing_Locked_By='Sara', Closing_Locked_At=LOCALTIMESTAMP(3) - INTERVAL "
                                      "'2 minutes 1 second' WHERE Master_ID=1"));
        } else if (s == u"locked here") {
            // Takes the closing lock through this engine, so the force close meets a lock that
            // this terminal holds itself.
            QString previous;
            QCOMPARE(outcome(m_engine->AcquireClosingLock(1, previous)), OK);
        } else {
            // An unknown step fails the case instead of silently running with a different setup.
            QFAIL(qPrintable(QStringLiteral("unknown setup ") + s));
        }
    }
}

QString tst_Reopen::state(qint64 masterId)
{
    // Close_DateTime becomes "open" or "closed at", so no exact time has to be matched; concat_ws
    // skips NULL arguments, so a missing field drops out rather than leaving an empty slot.
    const QString header = scalar(m_db, QStringLiteral("SELECT concat_ws('|', Financial_Status, Kitchen_Status, "
                                                       "Order_PayOption, Account_ID, Cashier_Name, "
                                                       "CASE WHEN Close_DateTime IS NULL THEN 'open' ELSE "
                                                       "'closed at' END) FROM OrdersMaster WHERE Master_ID=%1")
                                            .arg(masterId))
                               .toString();
    // Payments as "id/amount" pairs joined by ';' in id order, or '' when there are none, which is
    // why refused and reopened rows read "#  #" with two spaces.
    const QString paid = scalar(m_db, QStringLiteral("SELECT COALESCE(string_agg(concat_ws('/', Payment_ID, Amount), "
                                                     "';' ORDER BY Payment_ID), '') FROM OrdersPayments "
                                                     "WHERE Master_ID=%1")
                                          .arg(masterId))
                             .toString();
    // Always the dine-in table TableId, whatever masterId is; a NULL token is shown as <null> so a
    // cleared session can be told apart from an empty one.
    const QString table = scalar(m_db, QStringLiteral("SELECT concat_ws('|', isOccupied, COALESCE(Table_Session_Token, "
                                                      "'<null>')) FROM DinnerTables WHERE DT_ID=%1")
                                           .arg(TableId))
                              .toString();
    // Each log row reads ROO_ID/Master_ID/date/[by]/[reason]/t; the brackets keep surrounding
    // spaces visible, and the last field is PostgreSQL's boolean "t" when the reopen time lies
    // within 60 seconds of now.
    const QString log =
        scalar(m_db, QStringLiteral("SELECT COALESCE(string_agg(concat_ws('/', ROO_ID, Master_ID, Working_Date::date, "
                                    "'[' || ReOpen_By || ']', '[' || ReOpen_Reason || ']', abs(extract(epoch FROM "
                                    "LOCALTIMESTAMP - ReOpen_DateTime)) < 60), ';' ORDER BY ROO_ID), '') "
                                    "FROM ReOpenedOrders"))
            .toString();
    // Four parts joined by " # " in the order header, payments, table, log; forceClose splits on
    // this separator to take parts 0 and 2.
    return header + QStringLiteral(" # ") + paid + QStringLiteral(" # ") + table + QStringLiteral(" # ") + log;
}

QString tst_Reopen::totals(qint64 masterId)
{
    return scalar(m_db, QStringLiteral("SELECT concat_ws('|', Order_ItemsQty, Value_Grand, Delivery_Charges, "
                                       "Value_With_Delivery_Charges, Discount, Value_After_Discount, Tax_VAT, "
                                       "Value_Net, Value_ExtraFees, Value_Net_Without_VAT, Account_ID, Customer_Cash, "
                                       "Customer_Change, Order_Covers, Order_Selective_TAX, Order_Tips, "
                                       "Tentative_Cost, COALESCE(Extra_Fees_Json, '<null>'), "
                                       "COALESCE(Tax_Summary_Json, '<null>')) FROM OrdersMaster WHERE Master_ID=%1")
                            .arg(masterId))
        .toString();
}

QString tst_Reopen::snapshot()
{
    // ReOpenedOrders has no ORDER BY here; the rows of the other tables are listed in key order.
    return scalar(m_db, QStringLiteral("SELECT concat_ws(' # ', (SELECT string_agg(om::text, ';' ORDER BY Master_ID) "
                                       "FROM OrdersMaster om), (SELECT string_agg(p::text, ';' ORDER BY Payment_ID) "
                                       "FROM OrdersPayments p), (SELECT string_agg(t::text, ';' ORDER BY DT_ID) FROM "
                                       "DinnerTables t), (SELECT string_agg(c::text, ';' ORDER BY Counter_Kind) FROM "
                                       "OutletsCounters c), (SELECT string_agg(r::text, ';') FROM ReOpenedOrders r))"))
        .toString();
}

// ---------------------------------------------------------------------------------------------------
// Reopen

void tst_Reopen::reopen_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<qint64>("masterId");
    QTest::addColumn<QString>("by");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("after"); // empty: nothing written

    // The expected log: ROO_ID 1 for order 1 on working day 2024-05-01, with the approver "
    // Manager " and the reason "Wrong table " stored untrimmed, as the brackets show.
    const QString log = QStringLiteral(" # 1/1/2024-05-01/[ Manager ]/[Wrong table ]/t");
    // An unpaid dine-in order keeps its table occupied under the original guest token when it is
    // reopened.
    const QString tableBusy = QStringLiteral("1|guest-session");
    const QString manager = QStringLiteral(" Manager ");
    const QString reason = QStringLiteral("Wrong table ");

    // The unpaid reopen sets Cashier_Name to the logged-in "Supervisor", while the settled rows
    // further down keep "Cashier One".
    QTest::newRow("unpaid check") << int(Unpaid) << 1 << "Check"
                                  << "" << qint64(1) << manager << reason << OK
                                  << "Open|Pending|Pending|0|Supervisor|open #  # " + tableBusy + log;
    // With the counter at 6, the next reopen log id is 7; a takeaway (kind 2) leaves the table
    // untouched at "0|<null>".
    QTest::newRow("unpaid check, second reopen id")
        << int(Unpaid) << 2 << "Check"
        << "reopen counter at 6" << qint64(1) << "M"
        << "R" << OK << "Open|Pending|Pending|0|Supervisor|open #  # 0|<null> # 7/1/2024-05-01/[M]/[R]/t";
    // ReopenOrder also accepts an order whose status is "Locked for Closing".
    QTest::newRow("unpaid locked for closing")
        << int(Unpaid) << 2 << "Locked for Closing"
        << "" << qint64(1) << manager << reason << OK << "Open|Pending|Pending|0|Supervisor|open #  # 0|<null>" + log;
    // The extra payment of 5 is enough for ReopenOrder to refuse.
    QTest::newRow("unpaid with a payment")
        << int(Unpaid) << 1 << "Check"
        << "paid" << qint64(1) << manager << reason
        << invalid(QStringLiteral("This order has financial records and cannot be reopened.")) << "";
    QTest::newRow("unpaid open") << int(Unpaid) << 1 << "Open"
                                 << "" << qint64(1) << manager << reason
                                 << invalid(QStringLiteral("The order is already Open.")) << "";
    // Both paths refuse an order that is already Open.
    QTest::newRow("settled open") << int(Settled) << 1 << "Open"
                                  << "" << qint64(1) << manager << reason
                                  << invalid(QStringLiteral("The order is already Open.")) << "";
    // A force-close mark in Order_PayOption or in Kitchen_Status refuses the reopen; the "while
    // open" row shows this check comes before the already-Open check.
    QTest::newRow("unpaid force closed") << int(Unpaid) << 1 << "Check"
                                         << "force closed" << qint64(1) << manager << reason
                                         << invalid(QStringLiteral("This order was force closed and cannot be "
                                                                   "reopened."))
                                         << "";
    QTest::newRow("settled kitchen force closed")
        << int(Settled) << 2 << "Closed"
        << "kitchen force closed" << qint64(1) << manager << reason
        << invalid(QStringLiteral("This order was force closed and cannot be reopened.")) << "";
    QTest::newRow("settled force closed while open")
        << int(Settled) << 2 << "Open"
        << "force closed" << qint64(1) << manager << reason
        << invalid(QStringLiteral("This order was force closed and cannot be reopened.")) << "";
    // ReopenSettledOrder takes only Closed or Check orders, so BeforeClose is refused.
    QTest::newRow("settled before close")
        << int(Settled) << 1 << "BeforeClose"
        << "" << qint64(1) << manager << reason
        << invalid(QStringLiteral("Only Closed or Check orders can be reopened here.")) << "";
    // The settled reopen deletes both payments, resets the pay option and account, keeps "Cashier
    // One", and occupies the table again with no session token.
    QTest::newRow("settled closed dine-in")
        << int(Settled) << 1 << "Closed"
        << "" << qint64(1) << manager << reason << OK << "Open|Pending|Pending|0|Cashier One|open #  # 1|<null>" + log;
    // The "paid" step adds a third payment; the settled path deletes all of them, and the takeaway
    // table stays free.
    QTest::newRow("settled check with a payment") << int(Settled) << 2 << "Check"
                                                  << "paid" << qint64(1) << manager << reason << OK
                                                  << "Open|Pending|Pending|0|Cashier One|open #  # 0|<null>" + log;
    // A table already occupied by someone else blocks the reopen.
    QTest::newRow("settled, table taken by a new order")
        << int(Settled) << 1 << "Closed"
        << "table taken" << qint64(1) << manager << reason
        << invalid(QStringLiteral("Table is already occupied!\r\nCannot re-open this order")) << "";
    // An unpaid order with status Closed and no payments still reaches the table check.
    QTest::newRow("unpaid closed without payments, table taken by a new order")
        << int(Unpaid) << 1 << "Closed"
        << "no payments, table taken" << qint64(1) << manager << reason
        << invalid(QStringLiteral("Table is already occupied!\r\nCannot re-open this order")) << "";
    QTest::newRow("settled, table gone") << int(Settled) << 1 << "Closed"
                                         << "table gone" << qint64(1) << manager << reason
                                         << invalid(QStringLiteral("The dining table no longer exists in this "
                                                                   "outlet."))
                                         << "";
    QTest::newRow("unpaid dine-in without table")
        << int(Unpaid) << 1 << "Check"
        << "no table" << qint64(1) << manager << reason
        << invalid(QStringLiteral("No dining table is assigned to this order.")) << "";
    // An approver made only of spaces counts as blank.
    QTest::newRow("blank approver") << int(Unpaid) << 1 << "Check"
                                    << "" << qint64(1) << "  " << reason
                                    << invalid(QStringLiteral("Reopening requires the authorizing user and reason."))
                                    << "";
    QTest::newRow("blank reason") << int(Settled) << 1 << "Check"
                                  << "" << qint64(1) << manager << ""
                                  << invalid(QStringLiteral("Reopening requires the authorizing user and reason."))
                                  << "";
    // 256 characters go past the 255-character limit; the "255 characters fit" row below passes,
    // and its "*" skips the state comparison.
    QTest::newRow("approver too long") << int(Unpaid) << 1 << "Check"
                                       << "" << qint64(1) << QString(256, u'a') << reason
                                       << invalid(QStringLiteral(
                                              "The authorizing user or reason exceeds its 255-character capacity."))
                                       << "";
    QTest::newRow("reason too long") << int(Settled) << 1 << "Check"
                                     << "" << qint64(1) << manager << QString(256, u'r')
                                     << invalid(QStringLiteral(
                                            "The authorizing user or reason exceeds its 255-character capacity."))
                                     << "";
    QTest::newRow("255 characters fit") << int(Unpaid) << 2 << "Check"
                                        << "" << qint64(1) << QString(255, u'a') << QString(255, u'r') << OK << "*";
    QTest::newRow("unknown order") << int(Unpaid) << 1 << "Check"
                                   << "" << qint64(5) << manager << reason
                                   << invalid(QStringLiteral("The order does not exist in this outlet.")) << "";
    // A zero id is refused before the engine looks the order up.
    QTest::newRow("order id 0") << int(Settled) << 1 << "Check"
                                << "" << qint64(0) << manager << reason
                                << invalid(QStringLiteral("Order ID must be greater than zero.")) << "";
    // A missing outlet counter is an Error, not Invalid, and the empty expected state requires the
    // failed work to be rolled back.
    QTest::newRow("reopen counter missing")
        << int(Settled) << 1 << "Check"
        << "no reopen counter" << qint64(1) << manager << reason
        << "Error | Reopening order failed: Outlet counter \"ROO_ID\" is not configured."
        << "";
}

void tst_Reopen::reopen()
{
    QFETCH(int, mode);
    QFETCH(int, kind);
    QFETCH(QString, status);
    QFETCH(QString, setup);
    QFETCH(qint64, masterId);
    QFETCH(QString, by);
    QFETCH(QString, reason);
    QFETCH(QString, expected);
    QFETCH(QString, after);
    addWorthOrder(1, kind, status);
    applySetup(setup);
    const QString totalsBefore = totals(masterId);
    const QString before = snapshot();

    TOrderReopenInfo info;
    // Preset to a non-zero value so a refusal must be seen clearing it back to 0.
    info.MasterID = 77;
    const TOrderFunctionResult r = mode == Unpaid ? m_engine->ReopenOrder(masterId, by, reason, info)
                                                  : m_engine->ReopenSettledOrder(masterId, by, reason, info);
    QCOMPARE(outcome(r), expected);
    // An empty expected state means a refusal: nothing may change and the info must carry no ids.
    if (after.isEmpty()) {
        QCOMPARE(snapshot(), before);
        QCOMPARE(info.MasterID, 0);
        QCOMPARE(info.ReopenLogID, 0);
        return;
    }
    if (after != u"*")
        QCOMPARE(state(masterId), after);
    // Totals, discount, tips and lines stay as they were.
    QCOMPARE(totals(masterId).section(u'|', 0, 9), totalsBefore.section(u'|', 0, 9));
    QCOMPARE(totals(masterId).section(u'|', 11), totalsBefore.section(u'|', 11));
    QCOMPARE(info.MasterID, masterId);
    QCOMPARE(info.OrderSequence, int(masterId));
    QCOMPARE(info.OrderKind, kind);
    QCOMPARE(info.ReopenLogID, scalar(m_db, QStringLiteral("SELECT MAX(ROO_ID) FROM ReOpenedOrders")).toLongLong());
    // The working date comes from the outlet setup, 2024-05-01 at midnight.
    QCOMPARE(info.WorkingDate, QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
    // Only one reopen is logged per case, so this scalar picks that row's time.
    QCOMPARE(info.EventTime, scalar(m_db, QStringLiteral("SELECT ReOpen_DateTime FROM ReOpenedOrders")).toDateTime());
}

void tst_Reopen::reopenFailureKeepsPayments()
{
    // The table refuses its update after the payments were deleted: they come back with the rest.
    addWorthOrder(1, 1, QStringLiteral("Closed"));
    // Attached only now, after the order is built, so that only the engine's own table update
    // fails.
    exec(m_db, QStringLiteral("CREATE TRIGGER refuse_table BEFORE UPDATE ON DinnerTables FOR EACH ROW "
                              "EXECUTE FUNCTION refuse_table()"));
    const QString before = snapshot();
    TOrderReopenInfo info;
    QCOMPARE(outcome(m_engine->ReopenSettledOrder(1, QStringLiteral("Manager"), QStringLiteral("Wrong"), info)),
             QStringLiteral("Error | Reopening order failed: table refused by the database"));
    QCOMPARE(snapshot(), before);
    // Both payments of 12 and 10 are back: they were deleted in the same transaction that the
    // failed table update rolled back.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM OrdersPayments")).toInt(), 2);
}

void tst_Reopen::reopenTwin()
{
    addWorthOrder(1, 2, QStringLiteral("Closed"));
    TOrderReopenInfo info;
    // An empty string means the caller's transaction has begun; the twin must work inside it.
    QCOMPARE(DbBeginTransaction(m_db), QString());
    QCOMPARE(outcome(m_engine->ReopenSettledOrderInTransaction(m_db, 1, QStringLiteral("Manager"),
                                                               QStringLiteral("Wrong"), info)),
             QStringLiteral("OK | The operation succeeded in the caller transaction; it has not been committed by "
                            "the helper."));
    // The log id is already drawn inside the uncommitted transaction.
    QCOMPARE(info.ReopenLogID, 1);
    // The other session still sees the two payments, so the twin did not commit.
    QCOMPARE(scalar(m_other, QStringLiteral("SELECT COUNT(*) FROM OrdersPayments")).toInt(), 2);
    QCOMPARE(DbRollbackTransaction(m_db), QString());
    // After the caller rolls back, the order is Closed again.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT Financial_Status FROM OrdersMaster")).toString(),
             QStringLiteral("Closed"));

    QCOMPARE(DbBeginTransaction(m_db), QString());
    // With the payments restored, the unpaid path refuses, and the refusal text adds advice to
    // roll back the caller's transaction.
    QCOMPARE(
        outcome(m_engine->ReopenOrderInTransaction(m_db, 1, QStringLiteral("Manager"), QStringLiteral("Wrong"), info)),
        QStringLiteral("Invalid | This order has financial records and cannot be reopened.\nStop this workflow "
                       "and roll back the caller-owned transaction."));
    QCOMPARE(info.MasterID, 0);
    QCOMPARE(DbRollbackTransaction(m_db), QString());
}

// ---------------------------------------------------------------------------------------------------
// Force close

void tst_Reopen::forceClose_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<qint64>("masterId");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("table"); // the dine-in table after; empty: nothing written

    // "no lines" stands for an order whose lines were all voided; the freed dine-in table ends as
    // "0|<null>".
    QTest::newRow("all lines voided") << 1 << "Open"
                                      << "no lines" << qint64(1) << OK << "0|<null>";
    QTest::newRow("check without lines") << 1 << "Check"
                                         << "no lines" << qint64(1) << OK << "0|<null>";
    // A takeaway order leaves the table that new guests occupy untouched.
    QTest::newRow("takeaway touches no table") << 2 << "Open"
                                               << "no lines, table taken" << qint64(1) << OK << "1|new guests";
    // A single remaining line blocks the force close.
    QTest::newRow("one line left") << 1 << "Open"
                                   << "" << qint64(1)
                                   << invalid(QStringLiteral("Void all items before force closing this order.")) << "";
    QTest::newRow("a payment") << 2 << "Check"
                               << "no lines, paid" << qint64(1)
                               << invalid(QStringLiteral("This order has financial records and cannot be force "
                                                         "closed."))
                               << "";
    // An order without its table is force closed all the same; the table it no longer names is left as it is.
    QTest::newRow("dine-in without table") << 1 << "Open"
                                           << "no lines, no table" << qint64(1) << OK << "1|guest-session";
    QTest::newRow("dine-in whose table is gone") << 1 << "Open"
                                                 << "no lines, table gone" << qint64(1) << OK << "1|guest-session";
    QTest::newRow("unknown order") << 1 << "Open"
                                   << "no lines" << qint64(5)
                                   << invalid(QStringLiteral("The order does not exist in this outlet.")) << "";
    // A fresh lock held elsewhere refuses; forceClose fills in {since} from the database.
    QTest::newRow("being closed on another terminal")
        << 2 << "Open"
        << "no lines, locked elsewhere" << qint64(1)
        << invalid(QStringLiteral("This order is locked for closing by Sara (since {since}).")) << "";
    // The stale lock and this terminal's own lock both let the force close go ahead and are
    // cleared.
    QTest::newRow("closing lock left behind") << 1 << "Open"
                                              << "no lines, stale lock elsewhere" << qint64(1) << OK << "0|<null>";
    QTest::newRow("closing lock of this terminal") << 1 << "Open"
                                                   << "no lines, locked here" << qint64(1) << OK << "0|<null>";
}

void tst_Reopen::forceClose()
{
    QFETCH(int, kind);
    QFETCH(QString, status);
    QFETCH(QString, setup);
    QFETCH(qint64, masterId);
    QFETCH(QString, expected);
    QFETCH(QString, table);
    addWorthOrder(1, kind, status);
    applySetup(setup);
    // Replaces {since} with the lock time formatted as HH24:MI; rows without the placeholder are
    // unchanged, and when no lock exists the NULL reads as an empty string.
    expected.replace(
        QStringLiteral("{since}"),
        scalar(m_db, QStringLiteral("SELECT to_char(Closing_Locked_At, 'HH24:MI') FROM OrdersMaster")).toString());
    const QString before = snapshot();
    QCOMPARE(outcome(m_engine->ForceCloseOrder(masterId)), expected);
    if (table.isEmpty()) {
        QCOMPARE(snapshot(), before);
        return;
    }
    // Status Closed, both kitchen status and pay option "Forced Closed", account 0, the logged-in
    // user as cashier, and a close time set.
    QCOMPARE(state().section(QStringLiteral(" # "), 0, 0),
             QStringLiteral("Closed|Forced Closed|Forced Closed|0|Supervisor|closed at"));
    // Every total is zeroed at three decimals, and both JSON columns become NULL.
    QCOMPARE(totals(), QStringLiteral("0|0.000|0.000|0.000|0.000|0.000|0.000|0.000|0.000|0.000|0|0.000|0.000|0|0.000|"
                                      "0.000|0.000|<null>|<null>"));
    // The close time is within a minute of now, and the closing-lock columns are cleared.
    QVERIFY(scalar(m_db, QStringLiteral("SELECT abs(extract(epoch FROM LOCALTIMESTAMP - Close_DateTime)) < 60 "
                                        "AND Closing_Locked_By IS NULL AND Closing_Locked_At IS NULL "
                                        "FROM OrdersMaster"))
                .toBool());
    // Part 2 of state() is the table, compared with the expected column of the data row.
    QCOMPARE(state().section(QStringLiteral(" # "), 2, 2), table);
    // The engine must also drop its in-memory claim on the lock, not only the columns in the
    // database.
    QVERIFY(!m_engine->hasClosingLockClaim(1));
}

void tst_Reopen::forceClosedOrderStaysClosed()
{
    addWorthOrder(1, 1, QStringLiteral("Check"));
    // Without lines, the Check order can be force closed.
    exec(m_db, QStringLiteral("DELETE FROM OrdersDetails"));
    QCOMPARE(outcome(m_engine->ForceCloseOrder(1)), OK);
    const QString before = snapshot();
    TOrderReopenInfo info;
    const QString refused = invalid(QStringLiteral("This order was force closed and cannot be reopened."));
    // Both reopen paths refuse a force-closed order with the same text.
    QCOMPARE(outcome(m_engine->ReopenOrder(1, QStringLiteral("Manager"), QStringLiteral("Wrong"), info)), refused);
    QCOMPARE(outcome(m_engine->ReopenSettledOrder(1, QStringLiteral("Manager"), QStringLiteral("Wrong"), info)),
             refused);
    QString previous;
    // The closing lock is refused as well, since the status is now Closed.
    QCOMPARE(outcome(m_engine->AcquireClosingLock(1, previous)),
             invalid(QStringLiteral("This order is already closed or being closed (Closed). Refresh your orders.")));
    QCOMPARE(snapshot(), before);
}

void tst_Reopen::forceCloseTwin()
{
    addWorthOrder(1, 1, QStringLiteral("Open"));
    exec(m_db, QStringLiteral("DELETE FROM OrdersDetails"));
    QCOMPARE(DbBeginTransaction(m_db), QString());
    QCOMPARE(outcome(m_engine->ForceCloseOrderInTransaction(m_db, 1)),
             QStringLiteral("OK | The operation succeeded in the caller transaction; it has not been committed by "
                            "the helper."));
    // Here the caller commits, so the force close becomes visible.
    QCOMPARE(DbCommitTransaction(m_db), QString());
    QCOMPARE(state().section(QStringLiteral(" # "), 0, 0),
             QStringLiteral("Closed|Forced Closed|Forced Closed|0|Supervisor|closed at"));
    // After the commit there is no active transaction left, so the twin fails with an Error.
    QCOMPARE(outcome(m_engine->ForceCloseOrderInTransaction(m_db, 1)),
             QStringLiteral("Error | Force closing empty order failed: An active caller-owned POS transaction is "
                            "required."));
}

// The test needs no GUI, only a core application object.
QTEST_GUILESS_MAIN(tst_Reopen)
#include "tst_reopen.moc"
