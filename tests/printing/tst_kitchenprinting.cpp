/*
 * Tests the kitchen and void chit printing module in two ways. First directly, from
 * TOrderKitchenSendInfo and TOrderVoidInfo records built by sendInfo and voidInfo. Then through
 * the order engine, whose SendToKitchen, VoidItem and VoidAllItems fill those records for the
 * module to print. Every test gets a fresh TRecordingPrinting, scope and module from init; the
 * module reads m_scope through a lambda, so tests change the scope afterwards. Results are checked
 * three ways: outcomes as "Code | Desc", output through the sink's calls and texts, and chit state
 * through KitchenChits marks read after journal().flush(). cleanup rolls back any transaction a
 * failing test leaves open.
 */
#include "PrintingFixtures.h"
#include "controls/DialogFactory.h"
#include "core/FormatSettingsUnit.h"
#include "orders/KitchenChitRecord.h"
#include "orders/VoidHelper.h"
#include "printing/KitchenPrintingDataModule.h"
#include "support/OrderTestCase.h"
#include "support/ScriptedDialogs.h"

#include <QMessageBox>
#include <QThread>
#include <QtConcurrent>
#include <QtTest>

using namespace OrderTestOutlet;
using namespace PrintingFixtures;

namespace {

// Joins code and description so one comparison checks both, e.g. "OK | Everything is OK".
QString outcome(const TReceiptResult &r)
{
    return r.Code + QStringLiteral(" | ") + r.Desc;
}

// Start of the module's error outcomes. Failed.mid(8) drops "Error | " (8 characters), giving the
// wording the cashier is told.
const QString Failed = QStringLiteral("Error | Local kitchen/void chit printing failed: ");

// The chit's text with its rich-text line breaks as plain ones.
QString plain(QString text)
{
    // Taken by value, so replacing U+2028 and U+2029 with '\n' changes only the copy. Expected
    // strings can then use plain newlines.
    return text.replace(QChar(QChar::LineSeparator), u'\n').replace(QChar(QChar::ParagraphSeparator), u'\n');
}

// Applies plain to each text, keeping order, so whole lists of memo texts compare against plain
// literals.
QStringList plainTexts(const QStringList &texts)
{
    QStringList out;
    for (const QString &t : texts)
        out << plain(t);
    return out;
}

// One-row header for the given order. Its Master_ID must match info.MasterID: the "other header"
// row builds header(11) for order 10 and expects a different-order error.
TCapturedRecordset header(qint64 masterId)
{
    TCapturedRecordset rows(
        {QStringLiteral("Master_ID"), QStringLiteral("Order_Seq"), QStringLiteral("Order_Kind_Desc"),
         QStringLiteral("Order_Upper_Line"), QStringLiteral("Order_Downer_Line"), QStringLiteral("DC_Customer_Name"),
         QStringLiteral("Waiter_Name"), QStringLiteral("Order_Covers"), QStringLiteral("Master_Remarks")});
    rows.appendRow({masterId, 12, QStringLiteral("Dine-In"), QStringLiteral("Hall"), QStringLiteral("T101"), QVariant(),
                    QStringLiteral("Waiter One"), 2, QVariant()});
    return rows;
}

// One line: Hummus, quantity 1, in category 2 (Starters), with no remarks.
TCapturedRecordset kitchenLines()
{
    TCapturedRecordset rows({QStringLiteral("Displayed_Name_PL"), QStringLiteral("Displayed_Name_SL"),
                             QStringLiteral("Remarks"), QStringLiteral("Category_ID"), QStringLiteral("QTY"),
                             QStringLiteral("Category_Name_PL"), QStringLiteral("Category_Name_SL")});
    rows.appendRow({QStringLiteral("Hummus"), QStringLiteral("حمص"), QVariant(), 2, 1, QStringLiteral("Starters"),
                    QStringLiteral("المقبلات")});
    return rows;
}

// A valid receipt-printer send of one line. Each kitchenChit row breaks exactly one part of it.
TOrderKitchenSendInfo sendInfo(qint64 masterId = 10)
{
    TOrderKitchenSendInfo info;
    info.MasterID = masterId;
    info.SentCount = 1;
    info.PrintingMode = PrintingOption::ReceiptPrinter;
    info.PrintReceipt = true;
    info.MasterSnapshot = header(masterId);
    info.ItemsSnapshot = kitchenLines();
    return info;
}

// A void of one sent item with remarks. AffectedCount 1 matches the one entry in Items; the
// "count" row makes them differ.
TOrderVoidInfo voidInfo(bool all = false)
{
    TOrderVoidInfo info;
    info.HasKitchenItems = true;
    info.AllItems = all;
    info.Context.Master_ID = 10;
    info.Context.Master_Seq = 12;
    info.Context.RestaurantHeader = QStringLiteral("Test Restaurant");
    info.Context.AuthorizedBy = QStringLiteral("Rana Aziz");
    info.Context.Reason = QStringLiteral("Guest changed mind");
    // A fixed time keeps the expected Mem_VoidDateTime text stable.
    info.Context.VoidDateTime = QDateTime(QDate(2024, 5, 1), QTime(20, 15, 30));
    TVoidItem item;
    // Primary and secondary names separated by a blank line. voidChitContent expects this copied
    // after "1 x " in the items text.
    item.FullDisplayedName = QStringLiteral("Hummus\n\nحمص");
    item.Remarks = QStringLiteral("No garlic");
    info.Items << item;
    info.AffectedCount = 1;
    return info;
}

} // namespace

class tst_KitchenPrinting : public OrderTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void kitchenChit_data();
    void kitchenChit();
    void voidChit_data();
    void voidChit();
    void voidChitContent();
    void templateFailures_data();
    void templateFailures();
    void guards();
    void printerFailureSaysOutputWasRequested();

    void kitchenSendPrintsTheUnsentLines();
    void kitchenSendUnderOtherOptionsKeepsNoChit();
    void voidAfterTheKitchenPrintsItsChit();
    void voidOfUnsentLinesKeepsNoChit();
    void twinKeepsItsChitInTheCallersTransaction();
    void failedChitRetriedPrintsTheSameContent();
    void failedChitStaysUnmarked();
    void chitKeptByThePrinterIsToldNotPrintedAgain_data();
    void chitKeptByThePrinterIsToldNotPrintedAgain();
    void keptChitIsOfferedAtTheNextStart();
    void givenUpChitIsNotOfferedAgain();

private:
    // The send of order 10 with one unsent line.
    TOrderKitchenSendInfo sendOrder();
    // Accepted_At and Dismissed_At of the chit, "-" for null ("-/-": neither).
    QString chitMarks(const QString &chitId);

    // Owns sink and spooler. m_sink points into it and is replaced together with it.
    std::unique_ptr<TRecordingPrinting> m_printing;
    TRecordingSink *m_sink = nullptr;
    // Copied out by the module's lambda on each call, so fields set after init take effect.
    TPrintingScope m_scope;
    std::unique_ptr<TKitchenPrintingDataModule> m_module;
};

void tst_KitchenPrinting::initTestCase()
{
    if (const QString why = openOutletDatabase(); !why.isEmpty())
        QSKIP(qPrintable(why));
    FormatSettings::ApplyFormatSettings(3);
}

void tst_KitchenPrinting::init()
{
    resetOutlet();
    exec(m_db, QStringLiteral("DELETE FROM MenusCategories"));
    // The module goes first, so it is never left pointing at a spooler that has been destroyed
    // when m_printing is replaced.
    m_module.reset();
    m_printing = std::make_unique<TRecordingPrinting>();
    m_sink = m_printing->sink.get();
    m_scope = outletScope(m_db);
    m_scope.Spooler = &m_printing->spooler;
    // The engine context gets the same station name and printer, so chits the engine keeps belong
    // to till-1, where journal.unprinted("till-1") looks for them.
    m_scope.Terminal.Station_Name = QStringLiteral("till-1");
    m_context.Station_Name = m_scope.Terminal.Station_Name;
    m_context.ThisStationPrinter = m_scope.Terminal.ThisStationPrinter;
    m_module = std::make_unique<TKitchenPrintingDataModule>([this] { return m_scope; });
}

TOrderKitchenSendInfo tst_KitchenPrinting::sendOrder()
{
    addOrder(m_db, 10);
    addLine(m_db, 10, 101,
            TLine{QStringLiteral("Hummus"), QStringLiteral("حمص"), 1, QStringLiteral("Food"), QStringLiteral("1.000"),
                  QString(), QString(), QString(), false, false});
    TOrderKitchenSendInfo info;
    if (m_engine->SendToKitchen(10, info).Code != QLatin1String("OK"))
        qWarning("the send failed");
    return info;
}

QString tst_KitchenPrinting::chitMarks(const QString &chitId)
{
    // Yields "-" for each null mark, "accepted" for Accepted_At, or "given up by " plus
    // Dismissed_By. The chit id is substituted with arg, so only ids produced by the engine are
    // passed.
    return scalar(m_db, QStringLiteral("SELECT CASE WHEN Accepted_At IS NULL THEN '-' ELSE 'accepted' END || '/' || "
                                       "CASE WHEN Dismissed_At IS NULL THEN '-' ELSE 'given up by ' || Dismissed_By "
                                       "END FROM KitchenChits WHERE Chit_ID='%1'")
                            .arg(chitId))
        .toString();
}

void tst_KitchenPrinting::cleanup()
{
    // A test that fails between DbBeginTransaction and its rollback would otherwise leave the
    // transaction open for the next test's resetOutlet.
    if (m_db.isOpen() && DbTransactionState(m_db) != TDbTransactionState::Idle)
        DbRollbackTransaction(m_db);
}

// ---------------------------------------------------------------------------------------------------
// The module, from records

void tst_KitchenPrinting::kitchenChit_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("result");
    QTest::addColumn<bool>("printed");

    // Expected texts shared by several rows.
    const QString noPrint = QStringLiteral("OK | This kitchen mode requires no terminal print.");
    const QString invalid = QStringLiteral("Invalid | The local kitchen-send snapshot is invalid.");
    // Only receipt-printer and training rows print. The three kitchen modes need no terminal
    // print, and "mode" claims a print under KitchenPrinters, which is invalid.
    QTest::newRow("receipt printer") << ""
                                     << "OK | Everything is OK" << true;
    QTest::newRow("kitchen printers") << "Kitchen Printers" << noPrint << false;
    QTest::newRow("mix mode") << "Mix Mode (Kitchen Printers and Tablets)" << noPrint << false;
    QTest::newRow("tablets") << "Kichen Tablets or KDS" << noPrint << false;
    QTest::newRow("another mode claiming a print") << "mode" << invalid << false;
    QTest::newRow("no order") << "master 0" << invalid << false;
    QTest::newRow("nothing sent") << "sent 0" << invalid << false;
    // Missing header or items, a closed recordset, an empty header and a foreign header each give
    // their own error.
    QTest::newRow("no header") << "no header"
                               << "Invalid | The captured kitchen header or items are missing." << false;
    QTest::newRow("no items") << "no items"
                              << "Invalid | The captured kitchen header or items are missing." << false;
    QTest::newRow("a closed capture") << "closed"
                                      << "Invalid | The captured kitchen datasets are closed." << false;
    QTest::newRow("an empty header") << "empty header"
                                     << Failed + QStringLiteral("The captured kitchen order header is empty.") << false;
    QTest::newRow("another order's header")
        << "other header" << Failed + QStringLiteral("The captured kitchen header belongs to a different order.")
        << false;
    QTest::newRow("training mode") << "training"
                                   << "OK | Everything is OK" << true;
}

void tst_KitchenPrinting::kitchenChit()
{
    QFETCH(QString, change);
    QFETCH(QString, result);
    QFETCH(bool, printed);
    TOrderKitchenSendInfo info = sendInfo();
    // Both "Kitchen Printers" and "Kichen Tablets or KDS" start with "Ki". These rows also clear
    // PrintReceipt and both snapshots, as a send in those modes would.
    if (change.startsWith(QLatin1String("Ki")) || change.startsWith(QLatin1String("Mix"))) {
        info.PrintingMode = change;
        info.PrintReceipt = false;
        info.MasterSnapshot.reset();
        info.ItemsSnapshot.reset();
    } else if (change == QLatin1String("mode")) {
        // Keeps the print request and snapshots but names a kitchen-printer mode, so the module
        // must reject the combination.
        info.PrintingMode = PrintingOption::KitchenPrinters;
    } else if (change == QLatin1String("master 0")) {
        info.MasterID = 0;
    } else if (change == QLatin1String("sent 0")) {
        info.SentCount = 0;
    } else if (change == QLatin1String("no header")) {
        info.MasterSnapshot.reset();
    } else if (change == QLatin1String("no items")) {
        info.ItemsSnapshot.reset();
    } else if (change == QLatin1String("closed")) {
        // A default TCapturedRecordset counts as closed, which this row expects to be reported.
        info.ItemsSnapshot = TCapturedRecordset();
    } else if (change == QLatin1String("empty header")) {
        // Columns with no row: the header exists but is empty.
        info.MasterSnapshot = TCapturedRecordset(QStringList{QStringLiteral("Master_ID")});
    } else if (change == QLatin1String("other header")) {
        info.MasterSnapshot = header(11);
    } else if (change == QLatin1String("training")) {
        m_scope.Training_Mode = true;
    }
    QCOMPARE(outcome(m_module->PrintKitchenOrder(info)), result);
    // Exactly one output call for printed rows, none for refused ones.
    QCOMPARE(m_sink->calls.size(), printed ? 1 : 0);
    if (printed) {
        QCOMPARE(m_sink->calls.first(), m_scope.Training_Mode ? QStringLiteral("preview Receipt_80 silent")
                                                              : QStringLiteral("print Receipt_80 silent"));
        // Receipt-printer chits come from the en folder.
        QCOMPARE(m_module->rep_KitchenOrder().reportTemplate().path(),
                 QDir(ReportTemplates::Folder()).filePath(QStringLiteral("en/rep_KitchenOrder.fr3")));
    }
}

void tst_KitchenPrinting::voidChit_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("result");

    // Only the unchanged void prints. A void of nothing sent needs no chit. A count that
    // disagrees, no items or order 0 is an incomplete capture.
    QTest::newRow("a void of sent lines") << ""
                                          << "OK | Everything is OK";
    QTest::newRow("nothing had reached the kitchen") << "unsent"
                                                     << "OK | This void requires no terminal chit.";
    QTest::newRow("count differs") << "count"
                                   << "Invalid | The captured void chit is incomplete.";
    QTest::newRow("no items") << "no items"
                              << "Invalid | The captured void chit is incomplete.";
    QTest::newRow("no order") << "master 0"
                              << "Invalid | The captured void chit is incomplete.";
}

void tst_KitchenPrinting::voidChit()
{
    QFETCH(QString, change);
    QFETCH(QString, result);
    TOrderVoidInfo info = voidInfo();
    if (change == QLatin1String("unsent"))
        info = TOrderVoidInfo{TVoidContext(), {}, 2, false, false, {}, {}};
    else if (change == QLatin1String("count"))
        info.AffectedCount = 2;
    else if (change == QLatin1String("no items"))
        info.Items.clear();
    else if (change == QLatin1String("master 0"))
        info.Context.Master_ID = 0;
    QCOMPARE(outcome(m_module->PrintKitchenVoid(info)), result);
    // Only the unchanged row reaches the sink.
    QCOMPARE(m_sink->calls.size(), change.isEmpty() ? 1 : 0);
}

void tst_KitchenPrinting::voidChitContent()
{
    TOrderVoidInfo info = voidInfo();
    TVoidItem second;
    second.FullDisplayedName = QStringLiteral("Cola");
    info.Items << second;
    info.AffectedCount = 2;
    // Text in report-field syntax must be printed literally. Mem_Reason below is expected to equal
    // it, not the order's net value.
    info.Context.Reason = QStringLiteral("[repDS_OrdersMaster.Value_Net]"); // typed by staff: printed as it is
    QCOMPARE(outcome(m_module->PrintKitchenVoid(info)), QStringLiteral("OK | Everything is OK"));
    // Void chits use the mix folder's template.
    QCOMPARE(m_module->rep_KitchenVoid().reportTemplate().path(),
             QDir(ReportTemplates::Folder()).filePath(QStringLiteral("mix/rep_KitchenVoid.fr3")));
    QVERIFY(m_sink->lastHas(QStringLiteral("Title_Single")));
    QVERIFY(!m_sink->lastHas(QStringLiteral("Title_All")));
    // Mem_Items equals BuildVoidItemsText. The literal shows its shape: "1 x " and the name, a
    // remarks block, a dashed separator, then "1 x Cola" with no remarks.
    QCOMPARE(m_sink->lastTextsOf(QStringLiteral("Mem_Items")), QStringList{BuildVoidItemsText(info.Items)});
    QCOMPARE(m_sink->lastTextsOf(QStringLiteral("Mem_Items")).first(),
             QStringLiteral("1 x Hummus\n\nحمص\nRemarks | ملاحظات:\nNo garlic\n\n------------------------\n1 x Cola"));
    QCOMPARE(m_sink->lastTextsOf(QStringLiteral("Mem_Reason")), QStringList{info.Context.Reason});
    QCOMPARE(m_sink->lastTextsOf(QStringLiteral("Mem_AuthorizedBy")), QStringList{QStringLiteral("Rana Aziz")});
    // The sequence 12 and the reference 10 come from Master_Seq and Master_ID. The count 2 comes
    // from AffectedCount, not from counting Items.
    QCOMPARE(m_sink->lastTextsOf(QStringLiteral("Mem_OrderSequence")), QStringList{QStringLiteral("12")});
    QCOMPARE(m_sink->lastTextsOf(QStringLiteral("Mem_OrderReference")), QStringList{QStringLiteral("10")});
    QCOMPARE(m_sink->lastTextsOf(QStringLiteral("Mem_AffectedCount")), QStringList{QStringLiteral("2")});
    // The void time is printed as yyyy-MM-dd HH:mm:ss.
    QCOMPARE(m_sink->lastTextsOf(QStringLiteral("Mem_VoidDateTime")),
             QStringList{QStringLiteral("2024-05-01 20:15:30")});

    info.AllItems = true;
    QCOMPARE(outcome(m_module->PrintKitchenVoid(info)), QStringLiteral("OK | Everything is OK"));
    QVERIFY(!m_sink->lastHas(QStringLiteral("Title_Single")));
    QVERIFY(m_sink->lastHas(QStringLiteral("Title_All")));
}

void tst_KitchenPrinting::templateFailures_data()
{
    // isVoid picks which module method is called, and relative picks which template file is
    // removed or edited.
    QTest::addColumn<bool>("isVoid");
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("from"); // empty: the template is removed
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("error");

    QTest::newRow("no kitchen template") << false << "en/rep_KitchenOrder.fr3"
                                         << ""
                                         << ""
                                         << "Kitchen template not found: %1";
    QTest::newRow("no void template") << true << "mix/rep_KitchenVoid.fr3"
                                      << ""
                                      << ""
                                      << "Kitchen template not found: %1";
    QTest::newRow("a kitchen alias it does not own") << false << "en/rep_KitchenOrder.fr3"
                                                     << "[repDS_KitchenOrders.Remarks]"
                                                     << "[repDS_Items.Remarks]"
                                                     << R"(Unexpected kitchen dataset alias "repDS_Items".)";
    // Renaming one action heading or one memo must make the void template unusable.
    QTest::newRow("a void template without a heading") << true << "mix/rep_KitchenVoid.fr3"
                                                       << R"(name="Title_All")"
                                                       << R"(name="Title_Whole")"
                                                       << "The Mix void template is missing its action headings.";
    QTest::newRow("a void template without a memo") << true << "mix/rep_KitchenVoid.fr3"
                                                    << R"(name="Mem_Reason")"
                                                    << R"(name="Mem_Why")"
                                                    << "Void report is missing Mem_Reason.";
}

void tst_KitchenPrinting::templateFailures()
{
    QFETCH(bool, isVoid);
    QFETCH(QString, relative);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, error);
    TTemplateCopy copy;
    if (from.isEmpty())
        QVERIFY(copy.remove(relative));
    else
        QVERIFY(copy.edit(relative, from, to));
    // While in scope, the module reads templates from the copy, whose paths appear in the "not
    // found" errors.
    TScopedTemplateFolder folder(copy.folder());
    const TReceiptResult r = isVoid ? m_module->PrintKitchenVoid(voidInfo()) : m_module->PrintKitchenOrder(sendInfo());
    // Rows with %1 get the copy's path filled in.
    QCOMPARE(outcome(r), Failed + (error.contains(QLatin1String("%1")) ? error.arg(copy.path(relative)) : error));
    // A rejected template sends nothing to the sink.
    QVERIFY(m_sink->calls.isEmpty());
}

void tst_KitchenPrinting::guards()
{
    // An open transaction on the shared connection refuses both kinds of chit with the same text.
    QCOMPARE(DbBeginTransaction(m_db), QString());
    const QString active =
        Failed + QStringLiteral("Commit the kitchen send/void before printing its chit. A POS transaction is active.");
    QCOMPARE(outcome(m_module->PrintKitchenOrder(sendInfo())), active);
    QCOMPARE(outcome(m_module->PrintKitchenVoid(voidInfo())), active);
    QCOMPARE(DbRollbackTransaction(m_db), QString());

    // A transaction begun while the chit is printed (the preview runs the event loop) is seen before the output.
    m_scope.Training_Mode = true;
    // Maps the inner call's busy refusal to Done, and any other inner outcome to a failure
    // carrying its text.
    m_sink->answer = [&](const TPreparedReport &) {
        // A second chit while the first is in its preview.
        const TReceiptResult inner = m_module->PrintKitchenVoid(voidInfo());
        return inner.Desc == QLatin1String("Another kitchen/void chit operation is already in progress.")
                   ? TReportOutputResult::Done()
                   : TReportOutputResult::Failed(inner.Desc);
    };
    QCOMPARE(outcome(m_module->PrintKitchenOrder(sendInfo())), QStringLiteral("OK | Everything is OK"));
    m_sink->answer = {};

    // An invalid connection is reported with the "data module" wording.
    m_scope.Terminal.Connection = QSqlDatabase();
    QCOMPARE(outcome(m_module->PrintKitchenOrder(sendInfo())),
             Failed + QStringLiteral("The shared POS data module is not available."));

    // QtConcurrent::run runs on a pool thread and result() waits for it. The module refuses
    // because it is not on the main thread.
    const TReceiptResult fromWorker =
        QtConcurrent::run([this] { return m_module->PrintKitchenOrder(sendInfo()); }).result();
    QCOMPARE(outcome(fromWorker), QStringLiteral("Error | Kitchen chit printing requires the main thread."));
}

void tst_KitchenPrinting::printerFailureSaysOutputWasRequested()
{
    // Handed over at once; the printer's refusal reaches the cashier afterwards, with the chit's own wording.
    m_sink->answer = [](const TPreparedReport &) { return TReportOutputResult::Failed(QStringLiteral("Paper out.")); };
    // The outcome is OK although the sink failed. The failure is told afterwards with
    // KitchenFailedText as its first line.
    QCOMPARE(outcome(m_module->PrintKitchenOrder(sendInfo())), QStringLiteral("OK | Everything is OK"));
    QCOMPARE(m_printing->told,
             QStringList{TKitchenPrintingDataModule::KitchenFailedText + u'\n' + Failed.mid(8) +
                         QStringLiteral("Kitchen/void printer dispatch did not complete. Paper out. Output was "
                                        "requested; verify the printer/preview before retrying.")});
}

// ---------------------------------------------------------------------------------------------------
// Through the order engine

void tst_KitchenPrinting::kitchenSendPrintsTheUnsentLines()
{
    // Grills gets 2 and Starters 1 as the last argument. The chit lists Starters first, following
    // that value rather than the category ids.
    addCategory(m_db, 1, QStringLiteral("Grills"), QStringLiteral("المشويات"), 2);
    addCategory(m_db, 2, QStringLiteral("Starters"), QStringLiteral("المقبلات"), 1);
    addOrder(m_db, 10);
    // Sent and printed by an earlier send: not on this chit.
    addLine(m_db, 10, 101, TLine{QStringLiteral("Hummus"), QStringLiteral("حمص"), 2});
    // Two identical unsent grills with '#'-separated add-ons are expected to merge into "2 x Mixed
    // Grill", with each add-on on its own line in both languages.
    for (qint64 detail : {102, 103})
        addLine(m_db, 10, detail,
                TLine{QStringLiteral("Mixed Grill"), QStringLiteral("مشاوي مشكلة"), 1, QStringLiteral("Food"),
                      QStringLiteral("6.500"), QStringLiteral("Medium#Extra Garlic"), QStringLiteral("متوسط#ثوم إضافي"),
                      QString(), false, false});
    // The third TLine value matches a category id: Fattoush in 2 (Starters), the grills in 1
    // (Grills). Fattoush carries the one remark.
    addLine(m_db, 10, 104,
            TLine{QStringLiteral("Fattoush"), QStringLiteral("فتوش"), 2, QStringLiteral("Food"),
                  QStringLiteral("1.500"), QString(), QString(), QStringLiteral("No onion"), false, false});

    TOrderKitchenSendInfo info;
    QCOMPARE(m_engine->SendToKitchen(10, info).Code, QStringLiteral("OK"));
    // The engine prints nothing: the send comes back with its chit, which the terminal hands to the printer.
    QVERIFY(m_sink->calls.isEmpty());
    // The module prints exactly the snapshot the engine returned in info.
    QCOMPARE(outcome(m_module->PrintKitchenOrder(info)), QStringLiteral("OK | Everything is OK"));
    QCOMPARE(m_sink->calls, QStringList{QStringLiteral("print Receipt_80 silent")});
    // Exactly the lines of this send, by category order, the two grills as one dish of 2 with its add-ons.
    QCOMPARE(plainTexts(m_sink->lastTextsOf(QStringLiteral("Mem_Item"))),
             (QStringList{QStringLiteral("1 x Fattoush"), QStringLiteral("2 x Mixed Grill\nMedium\nExtra Garlic")}));
    QCOMPARE(m_sink->lastTextsOf(QStringLiteral("Mem_Category")),
             (QStringList{QStringLiteral("- Starters -"), QStringLiteral("- Grills -")}));
    QCOMPARE(m_sink->lastTextsOf(QStringLiteral("Mem_ItemRemarks")),
             (QStringList{QStringLiteral("No onion"), QString()}));
    QCOMPARE(m_sink->lastTextsOf(QStringLiteral("Mem_Item_SL")),
             (QStringList{QStringLiteral("فتوش"), QStringLiteral("مشاوي مشكلة\nمتوسط\nثوم إضافي")}));
    QCOMPARE(m_sink->lastTextsOf(QStringLiteral("Mem_OrderNo")), QStringList{QStringLiteral("#10")});
    // Three is 1 Fattoush plus 2 grills; the Hummus from the earlier send is not counted.
    QCOMPARE(m_sink->lastTextsOf(QStringLiteral("Mem_ItemCount")), QStringList{QStringLiteral("Items: 3")});
    // The send itself is committed and every line is marked printed.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM OrdersDetails WHERE isSent=1 AND isPrinted=1")).toInt(),
             4);
}

void tst_KitchenPrinting::kitchenSendUnderOtherOptionsKeepsNoChit()
{
    addOrder(m_db, 10);
    addLine(m_db, 10, 101,
            TLine{QStringLiteral("Hummus"), QString(), 1, QStringLiteral("Food"), QStringLiteral("1.000"), QString(),
                  QString(), QString(), false, false});
    // Under kitchen printers the engine keeps no chit (empty ChitID, no row), and the module
    // answers that no terminal print is needed.
    m_context.PrintingOptions = PrintingOption::KitchenPrinters;
    TOrderKitchenSendInfo info;
    QCOMPARE(m_engine->SendToKitchen(10, info).Code, QStringLiteral("OK"));
    QVERIFY(info.ChitID.isEmpty());
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM KitchenChits")).toInt(), 0);
    QCOMPARE(outcome(m_module->PrintKitchenOrder(info)),
             QStringLiteral("OK | This kitchen mode requires no terminal print."));
    QVERIFY(m_sink->calls.isEmpty());
}

void tst_KitchenPrinting::voidAfterTheKitchenPrintsItsChit()
{
    addOrder(m_db, 10);
    addLine(m_db, 10, 101,
            TLine{QStringLiteral("Hummus"), QStringLiteral("حمص"), 1, QStringLiteral("Food"), QStringLiteral("1.000"),
                  QString(), QString(), QStringLiteral("No garlic")});
    addLine(m_db, 10, 102, TLine{QStringLiteral("Cola"), QStringLiteral("كولا")});
    TOrderVoidInfo info;
    QCOMPARE(m_engine->VoidItem(10, 101, QStringLiteral("Rana Aziz"), QStringLiteral("Wrong table"), info).Code,
             QStringLiteral("OK"));
    QVERIFY(!info.ChitID.isEmpty());
    QCOMPARE(info.ChitTime, info.Context.VoidDateTime);
    QCOMPARE(chitMarks(info.ChitID), QStringLiteral("-/-"));
    QCOMPARE(outcome(m_module->PrintKitchenVoid(info)), QStringLiteral("OK | Everything is OK"));
    QCOMPARE(m_sink->calls.size(), 1);
    QCOMPARE(m_sink->lastTextsOf(QStringLiteral("Mem_Reason")), QStringList{QStringLiteral("Wrong table")});
    QCOMPARE(m_sink->lastTextsOf(QStringLiteral("Mem_AuthorizedBy")), QStringList{QStringLiteral("Rana Aziz")});
    QCOMPARE(m_sink->lastTextsOf(QStringLiteral("Mem_Items")),
             QStringList{QStringLiteral("1 x Hummus\n\nحمص\nRemarks | ملاحظات:\nNo garlic")});
    QVERIFY(m_sink->lastHas(QStringLiteral("Title_Single")));
    // The accept mark is checked only after the module's journal is flushed.
    QVERIFY(m_module->journal().flush());
    QCOMPARE(chitMarks(info.ChitID), QStringLiteral("accepted/-"));

    // info is reused; VoidAllItems overwrites it, and the second chit carries the all-items
    // heading.
    QCOMPARE(m_engine->VoidAllItems(10, QStringLiteral("Rana Aziz"), QStringLiteral("Guest left"), info).Code,
             QStringLiteral("OK"));
    QCOMPARE(outcome(m_module->PrintKitchenVoid(info)), QStringLiteral("OK | Everything is OK"));
    QCOMPARE(m_sink->calls.size(), 2);
    QVERIFY(m_sink->lastHas(QStringLiteral("Title_All")));
    QVERIFY(!m_sink->lastHas(QStringLiteral("Title_Single")));
}

void tst_KitchenPrinting::voidOfUnsentLinesKeepsNoChit()
{
    addOrder(m_db, 10);
    addLine(m_db, 10, 101,
            TLine{QStringLiteral("Hummus"), QString(), 1, QStringLiteral("Food"), QStringLiteral("1.000"), QString(),
                  QString(), QString(), false, false});
    TOrderVoidInfo info;
    // Empty authoriser and reason are accepted here. The line was never sent, so there are no
    // kitchen items and no chit.
    QCOMPARE(m_engine->VoidItem(10, 101, QString(), QString(), info).Code, QStringLiteral("OK"));
    QVERIFY(!info.HasKitchenItems);
    QVERIFY(info.ChitID.isEmpty());
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM KitchenChits")).toInt(), 0);
}

void tst_KitchenPrinting::twinKeepsItsChitInTheCallersTransaction()
{
    // The chit goes with the send: a send rolled back leaves no chit to offer, one committed leaves it kept.
    addOrder(m_db, 10);
    addLine(m_db, 10, 101,
            TLine{QStringLiteral("Hummus"), QString(), 1, QStringLiteral("Food"), QStringLiteral("1.000"), QString(),
                  QString(), QString(), false, false});
    // The rollback pass runs first and leaves the line unsent, so the commit pass can send it
    // again. It expects 0 kept chits after rollback and 1 after commit.
    for (const bool commit : {false, true}) {
        QCOMPARE(DbBeginTransaction(m_db), QString());
        TOrderKitchenSendInfo info;
        QCOMPARE(m_engine->SendToKitchenInTransaction(m_db, 10, info).Code, QStringLiteral("OK"));
        QVERIFY(!info.ChitID.isEmpty());
        QCOMPARE(commit ? DbCommitTransaction(m_db) : DbRollbackTransaction(m_db), QString());
        QCOMPARE(scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM KitchenChits WHERE Station_Name='till-1' AND "
                                             "Chit_Kind='Kitchen' AND Master_ID=10"))
                     .toInt(),
                 commit ? 1 : 0);
    }
    QVERIFY(m_sink->calls.isEmpty());
}

void tst_KitchenPrinting::failedChitRetriedPrintsTheSameContent()
{
    // The first output fails; every later one succeeds.
    int attempts = 0;
    m_sink->answer = [&](const TPreparedReport &) {
        if (++attempts > 1)
            return TReportOutputResult::Done();
        return TReportOutputResult::Failed(QStringLiteral("Paper out."));
    };
    const TOrderKitchenSendInfo info = sendOrder();
    QCOMPARE(outcome(m_module->PrintKitchenOrder(info)), QStringLiteral("OK | Everything is OK"));
    // Told once, with Retry; the chit stays unmarked meanwhile.
    QCOMPARE(m_printing->told.size(), 1);
    QVERIFY(m_printing->told.first().startsWith(TKitchenPrintingDataModule::KitchenFailedText));
    const QList<TPaperStatus> papers = m_printing->spooler.papers();
    // One failed paper is left with Retry offered and a caption naming the order.
    QCOMPARE(papers.size(), 1);
    QCOMPARE(papers.first().State, TPaperState::Failed);
    QVERIFY(papers.first().CanRetry);
    QCOMPARE(papers.first().Caption, QStringLiteral("Kitchen chit, order 10"));
    QVERIFY(m_module->journal().flush());
    QCOMPARE(chitMarks(info.ChitID), QStringLiteral("-/-"));

    // A new line is sent meanwhile: the retry still prints exactly the first chit, with its first attempt's time.
    addLine(m_db, 10, 102,
            TLine{QStringLiteral("Cola"), QString(), 1, QStringLiteral("Food"), QStringLiteral("1.000"), QString(),
                  QString(), QString(), false, false});
    // Retrying is complete when retry returns here: attempts reads 2 right after.
    m_printing->spooler.retry(papers.first().Id);
    QCOMPARE(attempts, 2);
    QCOMPARE(m_sink->documents.size(), 2);
    // The retry prints the texts captured at the first attempt, so the Cola added since does not
    // appear.
    QCOMPARE(m_sink->documents.at(1).texts(), m_sink->documents.at(0).texts());
    QVERIFY(plainTexts(m_sink->documents.at(1).texts()).contains(QStringLiteral("1 x Hummus")));
    QVERIFY(m_printing->spooler.papers().isEmpty());
    // Success after a retry tells the cashier nothing more.
    QCOMPARE(m_printing->told.size(), 1);
    QVERIFY(m_module->journal().flush());
    QCOMPARE(chitMarks(info.ChitID), QStringLiteral("accepted/-"));
}

void tst_KitchenPrinting::failedChitStaysUnmarked()
{
    // A chit whose printer never took it stays kept, to be offered at the next start, whatever else happened.
    m_sink->answer = [](const TPreparedReport &) { return TReportOutputResult::Failed(QStringLiteral("Jammed.")); };
    const TOrderKitchenSendInfo info = sendOrder();
    QCOMPARE(outcome(m_module->PrintKitchenOrder(info)), QStringLiteral("OK | Everything is OK"));
    // The send itself stays saved although its chit failed.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT isSent FROM OrdersDetails")).toInt(), 1);
    QVERIFY(m_module->journal().flush());
    QCOMPARE(chitMarks(info.ChitID), QStringLiteral("-/-"));
    // A separate journal over the same scope finds the chit in the database. It gives the first
    // attempt's time and Receipt_80, and nothing under another station name.
    TKitchenChitJournal journal([this] { return m_scope; });
    const QList<TKeptChit> kept = journal.unprinted(QStringLiteral("till-1"));
    QCOMPARE(kept.size(), 1);
    QCOMPARE(kept.first().ChitID, info.ChitID);
    QCOMPARE(kept.first().FirstAttempt, info.EventTime);
    QCOMPARE(kept.first().Printer, QStringLiteral("Receipt_80"));
    QVERIFY(journal.unprinted(QStringLiteral("till-2")).isEmpty());
}

void tst_KitchenPrinting::chitKeptByThePrinterIsToldNotPrintedAgain_data()
{
    QTest::addColumn<bool>("isVoid");
    QTest::newRow("kitchen chit") << false;
    QTest::newRow("void chit") << true;
}

void tst_KitchenPrinting::chitKeptByThePrinterIsToldNotPrintedAgain()
{
    // A paused printer keeps the chit in its queue: printing it again would bring the kitchen two. The cashier is
    // told that it waits, and it offers no Retry.
    QFETCH(bool, isVoid);
    // Message the sink returns with Queued, as a paused printer would.
    const QString kept = QStringLiteral("The printer \"Receipt_80\" is paused: the document is waiting in its queue "
                                        "and prints as soon as the printer is resumed.");
    m_sink->answer = [&](const TPreparedReport &) { return TReportOutputResult::Queued(kept); };
    const TReceiptResult result =
        isVoid ? m_module->PrintKitchenVoid(voidInfo()) : m_module->PrintKitchenOrder(sendInfo());
    QCOMPARE(outcome(result), QStringLiteral("OK | Everything is OK"));
    // Told text is VoidWaitingText or KitchenWaitingText, a newline, then the sink's message.
    QCOMPARE(m_printing->told, QStringList{(isVoid ? TKitchenPrintingDataModule::VoidWaitingText
                                                   : TKitchenPrintingDataModule::KitchenWaitingText) +
                                           u'\n' + kept});
    const QList<TPaperStatus> papers = m_printing->spooler.papers();
    QCOMPARE(papers.size(), 1);
    // A queued chit is Waiting, not Failed.
    QCOMPARE(papers.first().State, TPaperState::Waiting);
    m_printing->spooler.retry(papers.first().Id); // not a failure: nothing is printed again
    // Still one print call, and the last job the sink recorded has FollowJob set.
    QCOMPARE(m_sink->calls.size(), 1);
    QVERIFY(m_sink->jobs.last().FollowJob);
}

void tst_KitchenPrinting::keptChitIsOfferedAtTheNextStart()
{
    // A chit a stopped terminal never printed is held for the cashier at the next start, with its first attempt's
    // time, and printed once when chosen.
    m_sink->answer = [](const TPreparedReport &) { return TReportOutputResult::Failed(QStringLiteral("Off.")); };
    const TOrderKitchenSendInfo info = sendOrder();
    QCOMPARE(outcome(m_module->PrintKitchenOrder(info)), QStringLiteral("OK | Everything is OK"));
    // This run's own chit is its spooler's to retry, not a kept one.
    QList<qint64> held;
    // HoldKeptChits returns one line per chit it holds and fills held with their paper ids; here
    // there are none.
    QVERIFY(m_module->HoldKeptChits(&held).isEmpty());

    // The next start: a new spooler and module.
    m_module.reset();
    m_printing = std::make_unique<TRecordingPrinting>();
    m_sink = m_printing->sink.get();
    m_scope.Spooler = &m_printing->spooler;
    m_module = std::make_unique<TKitchenPrintingDataModule>([this] { return m_scope; });
    QString error;
    const QStringList lines = m_module->HoldKeptChits(&held, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    // Each line reads "Kitchen chit, order N, sent " followed by the first attempt's time as
    // dd/MM/yyyy HH:mm:ss.
    QCOMPARE(lines, QStringList{QStringLiteral("Kitchen chit, order 10, sent ") +
                                info.EventTime.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))});
    QCOMPARE(held.size(), 1);
    QVERIFY(m_sink->calls.isEmpty()); // held, not printed
    const std::optional<TPaperStatus> paper = m_printing->spooler.paper(held.first());
    QVERIFY(paper);
    QCOMPARE(paper->State, TPaperState::Held);
    // The held paper keeps the first attempt's time, not the time of this start.
    QCOMPARE(paper->Submitted, info.EventTime);
    // The question shown to the cashier includes every held line.
    QVERIFY(TKitchenPrintingDataModule::KeptChitsQuestion(lines).contains(lines.first()));

    // Chosen once: printed once, marked accepted after flush, and no longer offered.
    m_printing->spooler.retry(held.first());
    QCOMPARE(m_sink->calls.size(), 1);
    QVERIFY(plainTexts(m_sink->lastTexts()).contains(QStringLiteral("1 x Hummus")));
    QVERIFY(m_module->journal().flush());
    QCOMPARE(chitMarks(info.ChitID), QStringLiteral("accepted/-"));
    // Cleared first, so ids left from the earlier call cannot make the final check pass.
    held.clear();
    QVERIFY(m_module->HoldKeptChits(&held).isEmpty());
    QVERIFY(held.isEmpty());
}

void tst_KitchenPrinting::givenUpChitIsNotOfferedAgain()
{
    m_sink->answer = [](const TPreparedReport &) { return TReportOutputResult::Failed(QStringLiteral("Off.")); };
    const TOrderKitchenSendInfo info = sendOrder();
    QCOMPARE(outcome(m_module->PrintKitchenOrder(info)), QStringLiteral("OK | Everything is OK"));
    const QList<TPaperStatus> papers = m_printing->spooler.papers();
    QCOMPARE(papers.size(), 1);
    // Dismissing removes the paper and marks the chit given up under the name the fixtures give
    // the cashier.
    m_printing->spooler.dismiss(papers.first().Id);
    QVERIFY(m_printing->spooler.papers().isEmpty());
    QVERIFY(m_module->journal().flush());
    QCOMPARE(chitMarks(info.ChitID), QStringLiteral("-/given up by Cashier One"));
    TKitchenChitJournal journal([this] { return m_scope; });
    // A given-up chit is no longer returned as unprinted.
    QVERIFY(journal.unprinted(QStringLiteral("till-1")).isEmpty());
}

QTEST_MAIN(tst_KitchenPrinting)
#include "tst_kitchenprinting.moc"
