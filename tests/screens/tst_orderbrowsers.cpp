// The order browsers without their widgets, on the test outlet with the engine's orders: reprint through the output
// sink, reopen behind the approval, force close through the engine's checked path, the switches racing another
// terminal, and the customer history.
#include "../printing/PrintingFixtures.h"
#include "core/DbConnection.h"
#include "core/TerminalConstants.h"
#include "printing/AccountantCopyPrintingDataModule.h"
#include "printing/ReceiptPrintingDataModule.h"
#include "screenforms/PosUserCombo.h"
#include "screens/OrderBrowserController.h"
#include "screens/SwitchOrderControllers.h"
#include "support/OrderTestCase.h"

#include <QSignalSpy>
#include <QtTest>
#include <atomic>
#include <thread>

using namespace OrderTestOutlet;
using namespace PrintingFixtures;

namespace {

// Drives the order-browser controllers (reprint, reopen, force close, table and waiter switch,
// customer history) and the user combo against a seeded outlet database, with no widgets involved.
// Before every case, init resets the outlet, seeds one menu category and installs a recording
// printer whose spooler and sink capture anything a printing module would print. Controllers
// report back through the callbacks built in ports(): messages and approval requests land in
// m_messages, approvals are answered from m_approval after m_duringApproval runs, and
// notifications are stored in m_sent and completed with m_notifyCode. scope() pins the working
// date, and Evening is the clock handed to reprint controllers, so every date and time they write
// is predictable. Cases then read the database directly through scalar() to check what each
// controller wrote.
const QDateTime Evening(QDate(2024, 5, 1), QTime(21, 15));

// One captured notification: its text and the kind tag the controller gave it, such as RePrinting
// or ReOpening, compared field by field by the cases.
struct TSent {
    QString message;
    QString kind;
};

} // namespace

// Each private slot is one QtTest case, with init run before each; a slot ending in _data supplies
// rows, and the matching case runs once per row.
class tst_OrderBrowsers : public OrderTestCase
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once; when the outlet database cannot be opened, the whole class is skipped with the
    // reason instead of every case failing.
    void initTestCase();
    // Runs before every case so that no rows, printed documents, messages, approval answers or
    // hooks leak from one case into the next.
    void init();

    void reprintListsSettledOrdersOfTheDate();
    void reprintRollAndInvoiceThroughTheSink_data();
    void reprintRollAndInvoiceThroughTheSink();
    void reprintRefusedSendsNothing();
    void accountantCopyPrintsTheOrderShown();
    void accountantCopyWithoutOrderOrSetting();
    void wheelMovesTheCurrentOrder();

    void reopenListing();
    void reopenApproved();
    void reopenCancelledOrRefused_data();
    void reopenCancelledOrRefused();
    void reopenNotificationFailureIsShown();
    void reopenActsOnTheOrderChosen();

    void forceCloseEmptyOrder();
    void forceCloseRefused_data();
    void forceCloseRefused();
    void forceCloseItemName();

    void switchTable_data();
    void switchTable();
    void switchTableRacingAnotherTerminal_data();
    void switchTableRacingAnotherTerminal();
    void switchTableOrderSettledMeanwhile();
    void switchTableNeedsAWaiter();
    void switchWaiter();

    void customerHistory();
    void posUserComboLoading();

private:
    // The fixture's terminal scope with only its working-date reader replaced.
    TTerminalScope scope() const;
    // A fresh set of controller callbacks bound to this object's capture fields; each controller
    // gets its own copy at construction.
    TControllerPorts ports();
    // A closed takeaway order of the working date with two lines and a payment.
    void settledOrder(qint64 id, int kind = TOrderKind::Takeaway, const QString &status = TFinancialStatus::Closed);
    // Activates every section and table and puts open dine-in order 1 at TableId with that table
    // marked occupied, so the switch cases start with one opened table and one free one.
    void seedTables();

    // Every text a controller shows through the message port, plus one "approval <category>
    // <role>" line per approval request, in call order.
    QStringList m_messages;
    QList<TSent> m_sent;
    // Answer returned to every approval request; init resets it to a default-constructed answer.
    TApprovalAnswer m_approval;
    std::function<void()> m_duringApproval; // what happens while the approval is asked for
    // Code passed to each notification's completion; "Error" makes the reopen controller report a
    // failed dispatch.
    QString m_notifyCode = QStringLiteral("OK");
    // Owns the recording spooler and sink; it is replaced in init, so m_sink must be taken again
    // from the new instance.
    std::unique_ptr<TRecordingPrinting> m_printer;
    // Non-owning pointer into m_printer; holds the documents received and an optional answer hook
    // that decides how each one is returned.
    TRecordingSink *m_sink = nullptr;
    // Printing configuration read by the printing modules through lambdas at call time, so a
    // change made after a module is built, such as switching accountant copies off, still takes
    // effect.
    TPrintingScope m_printing;
};

void tst_OrderBrowsers::initTestCase()
{
    // An empty reason means the database opened; anything else is passed to QSKIP.
    if (const QString why = openOutletDatabase(); !why.isEmpty())
        QSKIP(qPrintable(why));
}

void tst_OrderBrowsers::init()
{
    resetOutlet();
    // The categories are cleared and replaced with a single one, so any menu-dependent output is
    // the same in every case.
    exec(m_db, QStringLiteral("DELETE FROM MenusCategories"));
    addCategory(m_db, 1, QStringLiteral("Grills"), QStringLiteral("المشويات"), 2);
    // A new recording printer per case, with the printing scope's spooler pointed at it so modules
    // built from m_printing print into the sink rather than a real queue.
    m_printer = std::make_unique<TRecordingPrinting>();
    m_sink = m_printer->sink.get();
    m_printing = outletScope(m_db);
    m_printing.Spooler = &m_printer->spooler;
    m_messages.clear();
    m_sent.clear();
    m_approval = TApprovalAnswer();
    m_duringApproval = nullptr;
    m_notifyCode = QStringLiteral("OK");
}

TTerminalScope tst_OrderBrowsers::scope() const
{
    // Copies the fixture's terminal scope and overrides only the working-date reader; midnight of
    // the day is returned, and the reprint listing checks that the controller's WorkingDate is
    // that day.
    TTerminalScope s = m_printing.Terminal;
    s.WorkingDateReader = [] { return QDateTime(QDate(2024, 5, 1), QTime(0, 0)); };
    return s;
}

TControllerPorts tst_OrderBrowsers::ports()
{
    TControllerPorts p;
    // The message kind is ignored; only the text is recorded.
    p.message = [this](const QString &text, TMessageKind) { m_messages << text; };
    // Logs the category and role asked for, for example "approval Re-Open Reasons
    // Supervisor_ReOpenOrder", runs the optional hook, then returns the preset answer.
    p.approve = [this](const QString &category, const QString &role) {
        m_messages << QStringLiteral("approval %1 %2").arg(category, role);
        if (m_duringApproval)
            m_duringApproval();
        return m_approval;
    };
    // Records the notification and, when the controller passed a completion, calls it
    // synchronously with m_notifyCode and a fixed description that the reopen failure message
    // repeats.
    p.notify = [this](const QString &message, const QString &kind, TNotificationDone done) {
        m_sent.append({message, kind});
        if (done)
            done(m_notifyCode, QStringLiteral("The back office is away."));
    };
    return p;
}

void tst_OrderBrowsers::settledOrder(qint64 id, int kind, const QString &status)
{
    // addOrder creates the row; the update then gives it totals, a cash pay option, an item count
    // and a close time on the working date so that the reprint and reopen lists pick it up.
    addOrder(m_db, id, kind, status);
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Cashier_Name='Earlier Cashier', Value_Grand=3.250, "
                              "Value_Net=3.250, Order_PayOption='Cash', Close_DateTime='2024-05-01 21:30', "
                              "Order_ItemsQty=2 WHERE Master_ID=%1")
                   .arg(id));
    addLine(m_db, id, id * 10 + 1, TLine{QStringLiteral("Hummus"), QStringLiteral("حمص")});
    addLine(m_db, id, id * 10 + 2,
            TLine{QStringLiteral("Mixed Grill"), QStringLiteral("مشاوي مشكلة"), 1, QStringLiteral("Food"),
                  QStringLiteral("2.250")});
    // A payment of 3.250 that matches Value_Grand; the reopen cases count it in OrdersPayments to
    // see whether it was removed.
    addPayment(m_db, id, id, m("3.250"));
}

// ---------------------------------------------------------------------------------------------------
// Reprint

void tst_OrderBrowsers::reprintListsSettledOrdersOfTheDate()
{
    settledOrder(1);
    settledOrder(2, TOrderKind::DineIn);
    // Order 3 is still at Check, order 4 is force closed and order 5 belongs to the previous day,
    // so only orders 1 and 2 should be listed.
    settledOrder(3, TOrderKind::Takeaway, TFinancialStatus::Check);
    addOrder(m_db, 4, TOrderKind::Takeaway, TFinancialStatus::Closed);
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Order_PayOption='Forced Closed' WHERE Master_ID=4"));
    settledOrder(5);
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Working_Date='2024-04-30' WHERE Master_ID=5"));

    // Built with scope and ports only; the print callbacks stay empty because this case only
    // lists.
    TRePrintReceipetController c(scope(), ports());
    QCOMPARE(c.WorkingDate, QDate(2024, 5, 1));
    QVERIFY(c.ApplyFilters());
    QCOMPARE(c.orders().rowCount(), 2);
    QCOMPARE(c.currentMasterId(), 2); // Order_Seq DESC
    QCOMPARE(c.lines().rowCount(), 2);
    c.KindEntry = 2; // "Takeaway Orders"
    QVERIFY(c.ApplyFilters());
    // Filtering by kind drops dine-in order 2 and leaves takeaway order 1.
    QCOMPARE(c.orders().rowCount(), 1);
    QCOMPARE(c.currentMasterId(), 1);
    // Changing WorkingDate and applying the filters again lists the previous day's settled order
    // 5.
    c.WorkingDate = QDate(2024, 4, 30);
    QVERIFY(c.ApplyFilters());
    QCOMPARE(c.currentMasterId(), 5);
}

void tst_OrderBrowsers::reprintRollAndInvoiceThroughTheSink_data()
{
    QTest::addColumn<bool>("a4");
    QTest::addColumn<QString>("kept"); // the printer's queue keeps it without printing it yet, saying this later
    QTest::newRow("roll") << false << "";
    QTest::newRow("A4 invoice") << true << "";
    // A Queued result carrying the spooler's text stands for a paper held by a paused printer.
    QTest::newRow("roll kept by a paused printer") << false << "The printer \"Receipt_80\" is paused.";
}

void tst_OrderBrowsers::reprintRollAndInvoiceThroughTheSink()
{
    QFETCH(bool, a4);
    QFETCH(QString, kept);
    settledOrder(7);
    // Only the paused-printer row overrides the sink's answer, so the document comes back queued
    // with that text.
    if (!kept.isEmpty())
        m_sink->answer = [&kept](const TPreparedReport &) { return TReportOutputResult::Queued(kept); };
    // The module reads the printing scope through a lambda, so it sees m_printing with the
    // recording spooler.
    TReceiptPrintingDataModule module([this] { return m_printing; });
    // After ports come the customer-receipt printer, an empty accountant-copy printer and a clock
    // fixed at Evening, which gives the evening time in the notice.
    TRePrintReceipetController c(
        scope(), ports(),
        [&module](qint64 id, TReceiptPaperSize paper, TReceiptPurpose purpose, const TPaperNotice &notice) {
            return module.PrintCustomerReceipt(id, paper, purpose, notice);
        },
        {}, [] { return Evening; });
    QVERIFY(c.ApplyFilters());
    // Each row prints once, either the A4 invoice or the roll receipt.
    QVERIFY(a4 ? c.PrintInvoice() : c.PrintReceipt());
    // A paper the printer keeps is the spooler's to tell, once, when it knows.
    QVERIFY(m_messages.isEmpty());
    // told lists what the spooler announced; it stays empty unless the sink answered Queued.
    QCOMPARE(m_printer->told, kept.isEmpty() ? QStringList() : QStringList{kept});
    QCOMPARE(m_sink->documents.size(), 1);
    // The reprinted mark appears on the roll but not on the A4 invoice.
    QCOMPARE(m_sink->lastTexts().join(u'\n').contains(TReceiptPrintingDataModule::ReprintedText), !a4);
    QVERIFY(m_sink->lastTexts().join(u'\n').contains(QStringLiteral("Mixed Grill")));
    // A successful reprint sends exactly one RePrinting notice naming the order, the cashier and
    // the Evening date and time, with CRLF line breaks.
    QCOMPARE(m_sent.size(), 1);
    QCOMPARE(m_sent.first().kind, QStringLiteral("RePrinting"));
    QCOMPARE(m_sent.first().message, QStringLiteral("Test Restaurant - Test Outlet\r\n"
                                                    "Receipt for Order No. 7 was re-printed by Cashier One.\r\n"
                                                    "Date: 2024-05-01\r\nTime: 09:15 PM"));
    // The status of a settled order stays as it was.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT Financial_Status FROM OrdersMaster WHERE Master_ID=7")).toString(),
             TFinancialStatus::Closed);
}

void tst_OrderBrowsers::reprintRefusedSendsNothing()
{
    settledOrder(7);
    TRePrintReceipetController c(
        scope(), ports(),
        [](qint64, TReceiptPaperSize, TReceiptPurpose, const TPaperNotice &) {
            return TReceiptResult::Invalid(QStringLiteral("No paper."));
        },
        {}, [] { return Evening; });
    QVERIFY(c.ApplyFilters());
    QVERIFY(!c.PrintReceipt());
    QCOMPARE(m_messages, QStringList{QStringLiteral("No paper.")});
    QVERIFY(m_sent.isEmpty());
}

void tst_OrderBrowsers::accountantCopyPrintsTheOrderShown()
{
    settledOrder(1);
    settledOrder(2);
    QList<qint64> printed;
    // Records which order the controller asks to print; a forced call would return an Error
    // result.
    TRePrintReceipetController c(scope(), ports(), {}, [&printed](qint64 id, bool force, const TPaperNotice &) {
        printed << id;
        return force ? TReceiptResult::Error(QStringLiteral("forced")) : TReceiptResult::Ok();
    });
    QVERIFY(c.ApplyFilters());
    c.SetCurrentOrderRow(1); // order 1 tapped
    c.SearchEntry = 0;
    c.SearchPhrase = QStringLiteral("2"); // a new search shows order 2 only
    QVERIFY(c.ApplyFilters());
    QVERIFY(c.PrintAccountantCopy());
    // The copy goes to the order current in the latest listing, not the row tapped before the new
    // search.
    QCOMPARE(printed, QList<qint64>{2});
    // An accountant copy sends no notification.
    QVERIFY(m_sent.isEmpty());
}

void tst_OrderBrowsers::accountantCopyWithoutOrderOrSetting()
{
    settledOrder(1);
    // Accountant copies are switched off before the module is built; the module reads the flag
    // only when printing.
    m_printing.PrintAccountantCopy = false;
    TAccountantCopyPrintingDataModule module([this] { return m_printing; });
    TRePrintReceipetController c(scope(), ports(), {}, [&module](qint64 id, bool force, const TPaperNotice &notice) {
        return module.PrintAccountantCopy(id, force, notice);
    });
    // Nothing listed: the module asks for an order.
    c.SearchPhrase = QStringLiteral("99");
    QVERIFY(c.ApplyFilters());
    QVERIFY(!c.PrintAccountantCopy());
    QCOMPARE(m_messages,
             QStringList{QStringLiteral("Accountant-copy printing failed.\nA valid order ID is required.")});
    // Copies switched off: the module prints nothing, and the screen says so.
    m_messages.clear();
    // Clearing the phrase lists order 1 again, so this refusal comes from the disabled setting
    // rather than from a missing order.
    c.SearchPhrase.clear();
    QVERIFY(c.ApplyFilters());
    QVERIFY(!c.PrintAccountantCopy());
    QCOMPARE(m_messages, QStringList{QStringLiteral("Accountant-copy printing is disabled.")});
    // Neither refusal reaches the sink.
    QVERIFY(m_sink->documents.isEmpty());
}

void tst_OrderBrowsers::wheelMovesTheCurrentOrder()
{
    settledOrder(1);
    settledOrder(2);
    settledOrder(3);
    TRePrintReceipetController c(scope(), ports());
    QVERIFY(c.ApplyFilters());
    // The newest order by sequence is listed first, so order 3 starts as current.
    QCOMPARE(c.currentMasterId(), 3);
    c.MoveByWheel(-120); // towards the user: down
    QCOMPARE(c.currentMasterId(), 2);
    c.MoveByWheel(-120);
    c.MoveByWheel(-120); // past the last stays
    QCOMPARE(c.currentMasterId(), 1);
    // A positive delta moves back up one row.
    c.MoveByWheel(120);
    QCOMPARE(c.currentMasterId(), 2);
    // The lines model follows the current order as the wheel moves it.
    QCOMPARE(c.lines().rowCount(), 2);
}

// ---------------------------------------------------------------------------------------------------
// Reopen

void tst_OrderBrowsers::reopenListing()
{
    settledOrder(1);
    settledOrder(2, TOrderKind::Takeaway, TFinancialStatus::Check);
    addOrder(m_db, 3, TOrderKind::Takeaway, TFinancialStatus::Open);
    // The trailing argument puts order 4 on a different channel from the rest.
    addOrder(m_db, 4, TOrderKind::Takeaway, TFinancialStatus::Closed, TMoney(), 3); // online channel
    addOrder(m_db, 5, TOrderKind::Takeaway, TFinancialStatus::Closed);
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Order_PayOption='Forced Closed' WHERE Master_ID=5"));
    settledOrder(6);
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Working_Date='2024-04-30' WHERE Master_ID=6"));
    // Order 3 is still open, order 4 is on another channel, order 5 is force closed and order 6
    // belongs to the previous day; two of the six are expected in the list.
    TReOpenOrderController c(scope(), m_engine.get(), ports());
    QVERIFY(c.ApplyFilters());
    QCOMPARE(c.orders().rowCount(), 2);
    c.SearchPhrase = QStringLiteral("abc"); // "Order Seq." 0
    QVERIFY(c.ApplyFilters());
    QCOMPARE(c.orders().rowCount(), 0);
    // With nothing listed, ReOpen refuses before asking for approval, so the refusal is the only
    // message.
    QVERIFY(!c.ReOpen());
    QCOMPARE(m_messages, QStringList{QStringLiteral("There are no orders to reopen!")});
}

void tst_OrderBrowsers::reopenActsOnTheOrderChosen()
{
    // The list moves to another order while the approval is asked for (read again, or turned by the wheel).
    settledOrder(1);
    settledOrder(2);
    m_approval = {true, QStringLiteral("Manager Mona"), QStringLiteral("Wrong tender")};
    TReOpenOrderController c(scope(), m_engine.get(), ports());
    QVERIFY(c.ApplyFilters());
    QCOMPARE(c.orders().rowCount(), 2);
    // Row 1 is made current; the approval hook then moves the list to row 0, yet the reopen must
    // apply to the order that was current when ReOpen began.
    c.SetCurrentOrderRow(1);
    const qint64 chosen = c.currentMasterId();
    m_duringApproval = [&c] { c.SetCurrentOrderRow(0); };
    QVERIFY(c.ReOpen());
    // Whichever order row 1 held, the other one must stay closed.
    const qint64 other = chosen == 1 ? 2 : 1;
    auto status = [this](qint64 id) {
        return scalar(m_db, QStringLiteral("SELECT Financial_Status FROM OrdersMaster WHERE Master_ID=%1").arg(id))
            .toString();
    };
    QCOMPARE(status(chosen), TFinancialStatus::Open);
    QCOMPARE(status(other), TFinancialStatus::Closed);
}

void tst_OrderBrowsers::reopenApproved()
{
    settledOrder(1);
    m_approval = {true, QStringLiteral("Manager Mona"), QStringLiteral("Wrong tender")};
    TReOpenOrderController c(scope(), m_engine.get(), ports());
    // Counts reopenEnabledChanged emissions across the reopen; two are expected, with the flag
    // ending true.
    QSignalSpy enabled(&c, &TReOpenOrderController::reopenEnabledChanged);
    QVERIFY(c.ApplyFilters());
    QVERIFY(c.ReOpen());
    // The approval request is the only message: a successful reopen shows no confirmation text.
    QCOMPARE(m_messages, QStringList{QStringLiteral("approval Re-Open Reasons Supervisor_ReOpenOrder")});
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT Financial_Status FROM OrdersMaster WHERE Master_ID=1")).toString(),
             TFinancialStatus::Open);
    // Reopening removes the payment that settledOrder added.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM OrdersPayments WHERE Master_ID=1")).toInt(), 0);
    // A single ReOpenedOrders row records who approved the reopen and why.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT ReOpen_By || '/' || ReOpen_Reason FROM ReOpenedOrders")).toString(),
             QStringLiteral("Manager Mona/Wrong tender"));
    QCOMPARE(m_sent.size(), 1);
    QCOMPARE(m_sent.first().kind, QStringLiteral("ReOpening"));
    // The notice has five CRLF-separated lines; this controller is built without a clock, so only
    // the prefixes of the date and time lines are checked.
    const QStringList lines = m_sent.first().message.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 5);
    QCOMPARE(lines.at(0), QStringLiteral("Test Restaurant - Test Outlet"));
    QCOMPARE(lines.at(1), QStringLiteral("Order No. 1 was re-opened by Manager Mona."));
    QVERIFY(lines.at(2).startsWith(QStringLiteral("Date: ")));
    QVERIFY(lines.at(3).startsWith(QStringLiteral("Time: ")));
    QCOMPARE(lines.at(4), QStringLiteral("Reason: Wrong tender"));
    // The list no longer shows it, and the button is enabled again.
    QCOMPARE(c.orders().rowCount(), 0);
    QCOMPARE(enabled.size(), 2);
    QVERIFY(c.reopenEnabled());
}

void tst_OrderBrowsers::reopenCancelledOrRefused_data()
{
    QTest::addColumn<bool>("approved");
    // The second row approves, but the order is set to Open in the database after the list was
    // read, so the engine's own status check refuses.
    QTest::addColumn<bool>("reopenedElsewhere");
    QTest::addColumn<QString>("message");
    QTest::newRow("approval cancelled") << false << false << QString();
    QTest::newRow("engine refuses") << true << true << QStringLiteral("The order is already Open.");
}

void tst_OrderBrowsers::reopenCancelledOrRefused()
{
    QFETCH(bool, approved);
    QFETCH(bool, reopenedElsewhere);
    QFETCH(QString, message);
    settledOrder(1);
    m_approval = {approved, approved ? QStringLiteral("Manager Mona") : QString(),
                  approved ? QStringLiteral("Wrong tender") : QString()};
    TReOpenOrderController c(scope(), m_engine.get(), ports());
    QVERIFY(c.ApplyFilters());
    // Stands for another terminal reopening order 1 between the listing and ReOpen.
    if (reopenedElsewhere)
        exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Financial_Status='Open' WHERE Master_ID=1"));
    QVERIFY(!c.ReOpen());
    // Approval is asked for in both rows; the refusal text follows only when the engine ran and
    // refused.
    QStringList expected = {QStringLiteral("approval Re-Open Reasons Supervisor_ReOpenOrder")};
    if (!message.isEmpty())
        expected << message;
    QCOMPARE(m_messages, expected);
    QVERIFY(m_sent.isEmpty());
    // Neither path removes the payment or writes a reopen record, and the button is left enabled.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM OrdersPayments WHERE Master_ID=1")).toInt(), 1);
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM ReOpenedOrders")).toInt(), 0);
    QVERIFY(c.reopenEnabled());
}

void tst_OrderBrowsers::reopenNotificationFailureIsShown()
{
    settledOrder(1);
    m_approval = {true, QStringLiteral("Manager Mona"), QStringLiteral("Wrong tender")};
    // Completing with "Error" after a successful reopen makes the controller warn and append the
    // description handed to the completion.
    m_notifyCode = QStringLiteral("Error");
    TReOpenOrderController c(scope(), m_engine.get(), ports());
    QVERIFY(c.ApplyFilters());
    QVERIFY(c.ReOpen());
    QCOMPARE(m_messages.last(), QStringLiteral("The order was reopened, but notification preparation/dispatch "
                                               "failed. Do not reopen it again.\nThe back office is away."));
}

// ---------------------------------------------------------------------------------------------------
// Force close

void tst_OrderBrowsers::forceCloseEmptyOrder()
{
    // An open dine-in order with no lines, sitting at TableId, which is then marked occupied.
    addOrder(m_db, 1, TOrderKind::DineIn, TFinancialStatus::Open);
    exec(m_db, QStringLiteral("UPDATE DinnerTables SET isOccupied=1 WHERE DT_ID=%1").arg(TableId));
    // All its lines were voided; the service charge applied when it was opened is still on it.
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Value_ExtraFees=5.000, Value_Net=5.000, Tax_VAT=0.652, "
                              "Extra_Fees_Json='{\"fees\":[{\"Fee_ID\":3}]}', Tax_Summary_Json='[{\"Rate\":15}]' "
                              "WHERE Master_ID=1"));
    addOrder(m_db, 2, TOrderKind::Takeaway, TFinancialStatus::Closed);
    // Only open order 1 is offered; closed order 2 is not.
    TForceCloseOrderController c(scope(), m_engine.get(), ports());
    QVERIFY(c.ApplyFilters());
    QCOMPARE(c.orders().rowCount(), 1);
    // A successful force close shows no message.
    QVERIFY(c.ForceClose());
    QCOMPARE(m_messages, QStringList());
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT Financial_Status || '/' || Order_PayOption || '/' || Cashier_Name "
                                         "FROM OrdersMaster WHERE Master_ID=1"))
                 .toString(),
             QStringLiteral("Closed/Forced Closed/Cashier One"));
    // The order engine's force close governs: an order closed without payment keeps no fee, so its fee value and
    // documents are cleared with the other amounts instead of being kept beside a net of 0.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT Value_ExtraFees || '/' || Value_Net || '/' || Tax_VAT || '/' || "
                                         "COALESCE(Extra_Fees_Json, 'null') || '/' || COALESCE(Tax_Summary_Json, "
                                         "'null') FROM OrdersMaster WHERE Master_ID=1"))
                 .toString(),
             QStringLiteral("0.000/0.000/0.000/null/null"));
    // The table the order sat at is freed.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT isOccupied FROM DinnerTables WHERE DT_ID=%1").arg(TableId)).toInt(),
             0);
    QCOMPARE(c.orders().rowCount(), 0);
    // The list was read again and is empty, so a second attempt is refused with the no-orders
    // text.
    QVERIFY(!c.ForceClose());
    QCOMPARE(m_messages, QStringList{QStringLiteral("Ther are no orders to close!")});
}

void tst_OrderBrowsers::forceCloseRefused_data()
{
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("message");
    QTest::newRow("items listed") << "listed"
                                  << "Please void all items before closing!";
    QTest::newRow("an item added on another terminal") << "added"
                                                       << "Void all items before force closing this order.";
    QTest::newRow("a payment") << "payment"
                               << "This order has financial records and cannot be force closed.";
    QTest::newRow("another terminal's closing lock") << "lock"
                                                     << "This order is locked for closing by Other Cashier";
}

void tst_OrderBrowsers::forceCloseRefused()
{
    QFETCH(QString, why);
    QFETCH(QString, message);
    addOrder(m_db, 1, TOrderKind::Takeaway, TFinancialStatus::Open);
    // "listed" adds a line before the list is read, so the refusal comes from what the controller
    // shows.
    if (why == QLatin1String("listed")) {
        addLine(m_db, 1, 11, m("1.000"));
        exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Order_ItemsQty=1 WHERE Master_ID=1"));
    }
    TForceCloseOrderController c(scope(), m_engine.get(), ports());
    QVERIFY(c.ApplyFilters());
    std::unique_ptr<TSharedOrderFunctionsHelper> other;
    // The other rows change the order only after the list was read, so the refusal must come from
    // the engine's checks at close time.
    if (why == QLatin1String("added")) {
        addLine(m_db, 1, 11, m("1.000"));
    } else if (why == QLatin1String("payment")) {
        addPayment(m_db, 1, 1, m("1.000"));
    } else if (why == QLatin1String("lock")) {
        // A second engine on its own connection, acting as Other Cashier, takes the closing lock
        // on order 1 before this terminal tries.
        other = std::make_unique<TSharedOrderFunctionsHelper>();
        other->setConnection(connectAs(QStringLiteral("other terminal")));
        other->setContextProvider([] {
            TOrderEngineContext context = OrderTestOutlet::context();
            context.LoggedIn_Waiter_Name = QStringLiteral("Other Cashier");
            return context;
        });
        QString previous;
        const TOrderFunctionResult lock = other->AcquireClosingLock(1, previous);
        QVERIFY2(lock.isOk(), qPrintable(lock.Desc));
    }
    QVERIFY(!c.ForceClose());
    QCOMPARE(m_messages.size(), 1);
    // Only the message's start is compared, leaving room for text after it.
    QVERIFY2(m_messages.first().startsWith(message), qPrintable(m_messages.first()));
    // Whatever the reason for the refusal, the order is not marked as forced closed.
    QVERIFY(scalar(m_db, QStringLiteral("SELECT Order_PayOption FROM OrdersMaster WHERE Master_ID=1")).toString() !=
            TPayOption::ForcedClosed);
}

void tst_OrderBrowsers::forceCloseItemName()
{
    // A note of a single space is dropped and an empty add-on list adds nothing, leaving the plain
    // name.
    QCOMPARE(TForceCloseOrderController::ItemName(QStringLiteral("Burger"), QStringLiteral(" "), QString()),
             QStringLiteral("Burger"));
    // Add-ons separated by '#' go one per line under "Add-Ons:" after the notes; the trailing '#'
    // adds no empty line.
    QCOMPARE(TForceCloseOrderController::ItemName(QStringLiteral("Burger"), QStringLiteral("well done"),
                                                  QStringLiteral("Cheese#Bacon#")),
             QStringLiteral("Burger\nNotes: well done\nAdd-Ons:\nCheese\nBacon"));
}

// ---------------------------------------------------------------------------------------------------
// Switch table and waiter

void tst_OrderBrowsers::seedTables()
{
    exec(m_db, QStringLiteral("UPDATE DinnerSections SET isActive=1"));
    exec(m_db, QStringLiteral("UPDATE DinnerTables SET isActive=1"));
    addOrder(m_db, 1, TOrderKind::DineIn, TFinancialStatus::Open); // at TableId
    exec(m_db, QStringLiteral("UPDATE DinnerTables SET isOccupied=1 WHERE DT_ID=%1").arg(TableId));
}

// A switch moves the order to the free table and frees the one it leaves; an order whose table the back office
// removed, or that has none, still moves to a table that is there.
void tst_OrderBrowsers::switchTable_data()
{
    QTest::addColumn<QString>("leaves");
    QTest::addColumn<QString>("tablesAfter");
    QTest::newRow("its own table") << "table"
                                   << "{old}=0,{new}=1";
    // "gone" deletes the old table row, so only the new table remains to be checked afterwards.
    QTest::newRow("a table removed from the outlet") << "gone"
                                                     << "{new}=1";
    // "none" sets the order's DT_ID to 0, so no table is released and TableId stays occupied from
    // seedTables.
    QTest::newRow("no table") << "none"
                              << "{old}=1,{new}=1";
}

void tst_OrderBrowsers::switchTable()
{
    QFETCH(QString, leaves);
    QFETCH(QString, tablesAfter);
    seedTables();
    if (leaves == QLatin1String("gone"))
        exec(m_db, QStringLiteral("DELETE FROM DinnerTables WHERE DT_ID=%1").arg(TableId));
    else if (leaves == QLatin1String("none"))
        exec(m_db, QStringLiteral("UPDATE OrdersMaster SET DT_ID=0 WHERE Master_ID=1"));
    TSwitchOrderChangeTableController c(scope(), m_engine.get(), ports());
    QVERIFY(c.Refresh());
    // One opened table and one free table are expected in every row, including those where the
    // order's table is gone or unset.
    QCOMPARE(c.openedTables().rowCount(), 1);
    QCOMPARE(c.availableTables().rowCount(), 1);
    // The current waiter is read from order 1 as seeded.
    QCOMPARE(c.currentWaiter(), QStringLiteral("Waiter One"));
    QVERIFY(c.Switch(QStringLiteral("Waiter Two")));
    QCOMPARE(m_messages, QStringList{TSwitchOrderChangeTableController::TextSwitched});
    // The order takes the new table's section, its name T<id>, its id and the chosen waiter.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT Order_Upper_Line || '/' || Order_Downer_Line || '/' || DT_ID || '/' "
                                         "|| Waiter_Name FROM OrdersMaster WHERE Master_ID=1"))
                 .toString(),
             QStringLiteral("Hall/T%1/%1/Waiter Two").arg(SecondTableId));
    // The expected string replaces {old} and {new} with the real table ids, so "{old}=0,{new}=1"
    // becomes the occupancy of both tables ordered by id.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT string_agg(DT_ID || '=' || isOccupied, ',' ORDER BY DT_ID) FROM "
                                         "DinnerTables"))
                 .toString(),
             tablesAfter.replace(QStringLiteral("{old}"), QString::number(TableId))
                 .replace(QStringLiteral("{new}"), QString::number(SecondTableId)));
}

void tst_OrderBrowsers::switchTableRacingAnotherTerminal_data()
{
    QTest::addColumn<bool>("otherFirst");
    QTest::newRow("the other terminal commits first") << true;
    QTest::newRow("the switch commits first") << false;
}

// Two stations go for the free table at once, each inside its own transaction: this one switches order 1 to it,
// another terminal (a thread with its own connection and engine) opens a new order at it. The one that comes second
// really waits for the first one's lock, and is then refused; nothing is half-written.
void tst_OrderBrowsers::switchTableRacingAnotherTerminal()
{
    QFETCH(bool, otherFirst);
    seedTables();
    TSwitchOrderChangeTableController c(scope(), m_engine.get(), ports());
    QVERIFY(c.Refresh());
    QCOMPARE(c.availableTables().rowCount(), 1);
    // Both counters set to 100 give the other terminal's new order id 101, which the final check
    // expects.
    exec(m_db, QStringLiteral("UPDATE OutletsCounters SET Counter_Value=100 WHERE Counter_Kind IN "
                              "('OrdersMaster_ID', 'OrdersMaster_Seq')"));
    // The observer connection stays outside both transactions, so it can see this terminal's
    // sessions waiting.
    QSqlDatabase observer = connectAs(QStringLiteral("observer"));
    const qint64 thisStation = scalar(m_db, QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
    // Whether the session waits for a row lock, asked on a connection outside both transactions.
    const auto waitsForLock = [](QSqlDatabase db, qint64 pid) {
        return scalar(db, QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid = %1 AND "
                                         "wait_event_type = 'Lock'")
                              .arg(pid))
                   .toInt() == 1;
    };

    // The other terminal uses the same connection parameters and the test context plus the right
    // to open new orders.
    const TDbConnectionParams params = m_tdb->params();
    TOrderEngineContext context = OrderTestOutlet::context();
    context.MyRoles << TRoleIds::Waiter_OpenNewOrder;
    // otherStation publishes the thread's backend pid, otherInside says its open ran but is not
    // committed, switchWaited records that this terminal was seen blocked, and commitOther
    // releases the thread.
    std::atomic<qint64> otherStation = 0;
    std::atomic<bool> otherInside = false;
    std::atomic<bool> switchWaited = false;
    std::atomic<bool> commitOther = false;
    TOrderFunctionResult opened;
    std::thread other([&] {
        {
            QString error;
            // Two connections: one for the engine's work and one to watch this terminal's session,
            // since the first is inside a transaction.
            QSqlDatabase db = DbConnection::open(QStringLiteral("racing terminal"), params, &error);
            QSqlDatabase watch = DbConnection::open(QStringLiteral("racing observer"), params, &error);
            otherStation = scalar(db, QStringLiteral("SELECT pg_backend_pid()")).toLongLong();
            TSharedOrderFunctionsHelper engine;
            engine.setConnection(db);
            engine.setContext(context);
            TOrderOpenInput input;
            input.OrderKind = TOrderKind::DineIn;
            input.TableID = SecondTableId;
            input.PersonsCount = 2;
            input.TableSectionName = QStringLiteral("Hall");
            input.TableName = QStringLiteral("T102");
            TOrderOpenInfo info;
            if (otherFirst) {
                // Inside its transaction with the table row locked, until this terminal's switch waits for it.
                DbBeginTransaction(db);
                opened = engine.OpenNewOrderInTransaction(db, input, info);
                otherInside = true;
                // Polls up to 1000 times, 10 ms apart (about ten seconds), for the switch to block
                // on the locked table row.
                for (int i = 0; i < 1000 && !switchWaited; ++i) {
                    switchWaited = waitsForLock(watch, thisStation);
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                // Holds the transaction open until the main thread releases it.
                while (!commitOther)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                DbCommitTransaction(db);
            } else {
                // Here the thread starts only after the switch holds its transaction, opening
                // through the non-transactional call, which then blocks on the switch's lock.
                while (!commitOther)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                opened = engine.OpenNewOrder(input, info);
            }
        }
        // The inner block has ended, so the QSqlDatabase handles inside it are gone before the
        // named connections are closed.
        DbConnection::close(QStringLiteral("racing observer"));
        DbConnection::close(QStringLiteral("racing terminal"));
    });
    // Whatever the verdict, the other terminal is let go and has ended before the case does.
    const auto joinOther = qScopeGuard([&] {
        if (other.joinable()) {
            commitOther = true;
            // A transaction left active or aborted by a failed check is rolled back first;
            // otherwise the other thread could stay blocked on this connection's locks and join
            // would never return.
            if (const TDbTransactionState t = DbTransactionState(m_db);
                t == TDbTransactionState::Active || t == TDbTransactionState::Aborted)
                DbRollbackTransaction(m_db);
            other.join();
        }
    });
    // QTRY_VERIFY polls, running the event loop, until the thread has published its pid.
    QTRY_VERIFY(otherStation.load() > 0);

    if (otherFirst) {
        QTRY_VERIFY(otherInside.load());
        QVERIFY2(opened.isOk(), qPrintable(opened.Desc));
        // The switch blocks on the table row; the other terminal commits once it sees the switch waiting.
        commitOther = true;
        // Switch blocks on the row lock until the thread commits, then is refused because the
        // table is now taken.
        QVERIFY(!c.Switch(QStringLiteral("Waiter Two")));
        other.join();
        // Shows the switch really waited rather than finding the table already occupied.
        QVERIFY(switchWaited.load());
        QCOMPARE(m_messages, QStringList{TSwitchOrderChangeTableController::TextTableTaken});
        // The lists were read again: no free table is offered any more.
        QCOMPARE(c.availableTables().rowCount(), 0);
    } else {
        // The switch holds the order and the table inside its transaction while the other terminal asks for the
        // table; it commits once the other one waits.
        QCOMPARE(DbBeginTransaction(m_db), QString());
        // The transactional switch call is used directly so the commit can be held back while the
        // other terminal tries.
        TOrderTableSwitch target{SecondTableId, QStringLiteral("Hall"), QStringLiteral("T102"),
                                 QStringLiteral("Waiter Two")};
        const TOrderFunctionResult switched = m_engine->SwitchOrderTableInTransaction(m_db, 1, target);
        QVERIFY2(switched.isOk(), qPrintable(switched.Desc));
        commitOther = true;
        // Commits only after the other terminal's open is seen blocked on this transaction's lock.
        QTRY_VERIFY(waitsForLock(observer, otherStation));
        QCOMPARE(DbCommitTransaction(m_db), QString());
        other.join();
        // Once unblocked, the engine sees the table occupied and refuses the new order.
        QCOMPARE(opened.Code + QStringLiteral(" | ") + opened.Desc,
                 QStringLiteral("Invalid | Table is already occupied! Cannot open a new order."));
    }

    // One order per table, each table occupied by its own order, nothing half-written.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT string_agg(Master_ID || '@' || DT_ID || '/' || Waiter_Name, ',' "
                                         "ORDER BY Master_ID) FROM OrdersMaster"))
                 .toString(),
             otherFirst ? QStringLiteral("1@%1/Waiter One,101@%2/Cashier One").arg(TableId).arg(SecondTableId)
                        : QStringLiteral("1@%1/Waiter Two").arg(SecondTableId));
    // When the other terminal won, order 1 keeps TableId and order 101 holds the second table;
    // when the switch won, TableId is freed and order 1 holds the second table.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT string_agg(DT_ID || '=' || isOccupied, ',' ORDER BY DT_ID) FROM "
                                         "DinnerTables"))
                 .toString(),
             QStringLiteral("%1=%2,%3=1").arg(TableId).arg(otherFirst ? 1 : 0).arg(SecondTableId));
}

void tst_OrderBrowsers::switchTableOrderSettledMeanwhile()
{
    seedTables();
    TSwitchOrderChangeTableController c(scope(), m_engine.get(), ports());
    QVERIFY(c.Refresh());
    // The order is closed after the lists were read, so the switch finds it gone and must leave
    // the free table unoccupied.
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Financial_Status='Closed' WHERE Master_ID=1"));
    QVERIFY(!c.Switch(QStringLiteral("Waiter Two")));
    QCOMPARE(m_messages, QStringList{TSwitchOrderChangeTableController::TextOrderGone});
    QCOMPARE(
        scalar(m_db, QStringLiteral("SELECT isOccupied FROM DinnerTables WHERE DT_ID=%1").arg(SecondTableId)).toInt(),
        0);
}

void tst_OrderBrowsers::switchTableNeedsAWaiter()
{
    seedTables();
    TSwitchOrderChangeTableController c(scope(), m_engine.get(), ports());
    QVERIFY(c.Refresh());
    // An empty waiter is refused before any table check.
    QVERIFY(!c.Switch(QString()));
    QCOMPARE(m_messages, QStringList{QStringLiteral("Please select a waiter")});
    // With every table occupied and the lists read again, there is nowhere to switch to.
    exec(m_db, QStringLiteral("UPDATE DinnerTables SET isOccupied=1"));
    QVERIFY(c.Refresh());
    m_messages.clear();
    QVERIFY(!c.Switch(QStringLiteral("Waiter Two")));
    QCOMPARE(m_messages, QStringList{QStringLiteral("There are no available table to switch to")});
}

void tst_OrderBrowsers::switchWaiter()
{
    // Orders 1 to 4 start with Waiter One, one per status; order 2 gets an older working date and
    // order 9 belongs to another waiter.
    const QStringList statuses = {TFinancialStatus::Open, TFinancialStatus::Check, TFinancialStatus::LockedForClosing,
                                  TFinancialStatus::Closed};
    for (int i = 0; i < statuses.size(); ++i)
        addOrder(m_db, i + 1, TOrderKind::Takeaway, statuses.at(i));
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Working_Date='2024-04-20' WHERE Master_ID=2"));
    addOrder(m_db, 9, TOrderKind::Takeaway, TFinancialStatus::Open);
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Waiter_Name='Waiter Nine' WHERE Master_ID=9"));
    QList<qint64> announced;
    // Collects every order id the engine announces as changed.
    QObject::connect(m_engine->events(), &TOrderEvents::orderChanged, [&announced](qint64 id) { announced << id; });

    TSwitchOrderChangeWaiterController c(scope(), m_engine.get(), ports());
    // An empty source waiter is refused without a message.
    QVERIFY(!c.Switch(QString(), QStringLiteral("Waiter Two")));
    QVERIFY(m_messages.isEmpty());
    QVERIFY(c.Switch(QStringLiteral("Waiter One"), QStringLiteral("Waiter Two")));
    // The Open, Check and LockedForClosing orders move whatever their working date; closed order 4
    // and Waiter Nine's order stay.
    QCOMPARE(c.movedOrders(), 3);
    QCOMPARE(m_messages, QStringList{QStringLiteral("Switching Done Successfully!")});
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT string_agg(Master_ID || '=' || Waiter_Name, ',' ORDER BY Master_ID) "
                                         "FROM OrdersMaster"))
                 .toString(),
             QStringLiteral("1=Waiter Two,2=Waiter Two,3=Waiter Two,4=Waiter One,9=Waiter Nine"));
    // Sorted because only which orders were announced is checked, not their order.
    std::sort(announced.begin(), announced.end());
    QCOMPARE(announced, QList<qint64>({1, 2, 3}));
}

// ---------------------------------------------------------------------------------------------------
// Customer history

void tst_OrderBrowsers::customerHistory()
{
    // Every order gets the same mobile number in Order_Downer_Line, with its own net value and
    // working date.
    auto order = [this](qint64 id, int kind, const QString &status, const char *net, const char *date) {
        addOrder(m_db, id, kind, status);
        exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Order_Downer_Line='0555123456', Value_Net=%1, "
                                  "Working_Date='%2' WHERE Master_ID=%3")
                       .arg(QLatin1String(net), QLatin1String(date))
                       .arg(id));
    };
    order(1, TOrderKind::Takeaway, TFinancialStatus::Closed, "10.000", "2024-04-01");
    order(2, TOrderKind::DirectDelivery, TFinancialStatus::Closed, "30.000", "2024-05-01");
    // Order 3 is force closed, order 4 is dine-in and order 5 is still at Check; none of them
    // should count toward the history.
    order(3, TOrderKind::Takeaway, TFinancialStatus::Closed, "99.000", "2024-05-01");
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Order_PayOption='Forced Closed' WHERE Master_ID=3"));
    order(4, TOrderKind::DineIn, TFinancialStatus::Closed, "50.000", "2024-05-01"); // a table, not a mobile
    order(5, TOrderKind::Takeaway, TFinancialStatus::Check, "20.000", "2024-05-01");

    TCustomerHistoryController c(scope(), ports());
    // A phrase of spaces counts as empty.
    c.SearchPhrase = QStringLiteral("   ");
    QVERIFY(!c.ApplyFilters());
    QCOMPARE(m_messages, QStringList{QStringLiteral("Please Enter Customer Mobile Number!")});
    // A partial number matches, leaving orders 1 and 2.
    c.SearchPhrase = QStringLiteral("123");
    QVERIFY(c.ApplyFilters());
    QCOMPARE(c.orders().rowCount(), 2);
    QCOMPARE(c.currentMasterId(), 2); // newest first
    const TCapturedRecordset &s = c.summary();
    // The summary covers the two matches: 10 + 30 = 40 total, 40 / 2 = 20 average, from the older
    // order's date to the working date.
    QCOMPARE(s.value(0, QStringLiteral("Orders_Qty")).toInt(), 2);
    QCOMPARE(TMoney::fromVariant(s.value(0, QStringLiteral("Orders_Total"))), m("40"));
    QCOMPARE(TMoney::fromVariant(s.value(0, QStringLiteral("Avg_Order_Value"))), m("20"));
    QCOMPARE(s.value(0, QStringLiteral("Oldest_Order")).toDate(), QDate(2024, 4, 1));
    QCOMPARE(s.value(0, QStringLiteral("Last_Order")).toDate(), QDate(2024, 5, 1));
}

void tst_OrderBrowsers::posUserComboLoading()
{
    TPosUserCombo combo;
    TPosUserCombo::TDone pending;
    // The loader stores the completion instead of calling it, so the combo stays in its loading
    // state.
    combo.Load([&pending](QObject *, TPosUserCombo::TDone done) { pending = std::move(done); });
    QVERIFY(combo.isLoading());
    QCOMPARE(combo.currentText(), TPosUserCombo::LoadingText);
    QCOMPARE(combo.selectedName(), QString());
    // A selection made while loading is ignored and stays unset after the names arrive.
    combo.selectName(QStringLiteral("Waiter One"));
    QCOMPARE(combo.selectedName(), QString());
    // Completing with two names and no error fills the list and ends loading.
    pending(QStringList{QStringLiteral("Waiter One"), QStringLiteral("Waiter Two")}, QString());
    QVERIFY(!combo.isLoading());
    QCOMPARE(combo.count(), 2);
    QCOMPARE(combo.selectedName(), QString());
    // Only a listed name can be selected; an unknown name clears the selection.
    combo.selectName(QStringLiteral("Waiter Two"));
    QCOMPARE(combo.selectedName(), QStringLiteral("Waiter Two"));
    combo.selectName(QStringLiteral("Someone Else"));
    QCOMPARE(combo.selectedName(), QString());

    QString error;
    // A loader that completes at once with no list and the default error reports that error
    // through the second callback and leaves the combo empty.
    combo.Load([](QObject *, TPosUserCombo::TDone done) { done(std::nullopt, TPosUserCombo::DefaultError); },
               [&error](const QString &e) { error = e; });
    QCOMPARE(error, TPosUserCombo::DefaultError);
    QCOMPARE(combo.count(), 0);
}

// QTEST_MAIN creates the application object and runs every slot; the moc include supplies the
// Q_OBJECT code for a class defined in this source file.
QTEST_MAIN(tst_OrderBrowsers)
#include "tst_orderbrowsers.moc"
