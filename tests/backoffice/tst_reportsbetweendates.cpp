// The reports between two dates on a month of orders made by the engine: totals against independent sums, the date
// range, the filters, exact averages, the outputs (preview, PDF, Excel) and the screens themselves.
#include "BackOfficeFixture.h"
#include "ReportsFixture.h"
#include "backofficeforms/ReportsBetweenDatesForms.h"
#include "controls/UFetchingDataForm.h"
#include "core/FormatSettingsUnit.h"
#include "reporting/ReportOutputService.h"
#include "support/ScriptedDialogs.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <minizip/unzip.h>

using namespace OrderTestOutlet;
using BackOfficeFixture::TRecordingSink;

namespace {

// The first sheet of a workbook as texts by cell reference ("A1").
QMap<QString, QString> readSheet(const QString &path)
{
    // Returns an empty map when the workbook cannot be opened.
    QMap<QString, QString> cells;
    unzFile zip = unzOpen(QFile::encodeName(path).constData());
    if (!zip)
        return cells;
    // Reads one archive entry whole; the 1 makes the name match case-sensitive, and a missing
    // entry gives empty bytes.
    const auto entry = [zip](const char *name) {
        QByteArray data;
        if (unzLocateFile(zip, name, 1) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK)
            return data;
        char buffer[8192];
        int n = 0;
        // unzReadCurrentFile returns the number of bytes read, zero at the end and a negative
        // value on error; both zero and negative stop the loop.
        while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
            data.append(buffer, n);
        unzCloseCurrentFile(zip);
        return data;
    };
    const QByteArray sheet = entry("xl/worksheets/sheet1.xml");
    const QByteArray shared = entry("xl/sharedStrings.xml");
    // Both entries are read into memory before the archive closes; the XML readers parse those
    // copies.
    unzClose(zip);
    QStringList strings;
    QXmlStreamReader s(shared);
    // Each <si> opens a new shared string and each <t> inside it is appended, so runs of rich text
    // join into one string; a <t> before any <si> is ignored.
    while (!s.atEnd()) {
        s.readNext();
        if (s.isStartElement() && s.name() == QLatin1String("si"))
            strings << QString();
        else if (s.isStartElement() && s.name() == QLatin1String("t") && !strings.isEmpty())
            strings.last() += s.readElementText();
    }
    QXmlStreamReader r(sheet);
    QString ref, type;
    while (!r.atEnd()) {
        r.readNext();
        // A <c> sets the reference and type for the value elements that follow it.
        if (r.isStartElement() && r.name() == QLatin1String("c")) {
            ref = r.attributes().value(QLatin1String("r")).toString();
            type = r.attributes().value(QLatin1String("t")).toString();
        } else if (r.isStartElement() && (r.name() == QLatin1String("v") || r.name() == QLatin1String("t"))) {
            const QString v = r.readElementText();
            // Type "s" means the value is an index into the shared strings, so a v of 3 reads the
            // fourth string; other cells, inline strings included, keep their text as written.
            cells.insert(ref, type == QLatin1String("s") ? strings.value(v.toInt()) : v);
        }
    }
    return cells;
}

} // namespace

// Lets TReportDefinition be stored in QTest data columns and read back with QFETCH.
Q_DECLARE_METATYPE(TReportDefinition)

class tst_ReportsBetweenDates : public ReportsFixture
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void totalsEqualIndependentSums_data();
    void totalsEqualIndependentSums();
    void firstAndLastDayIncluded();
    void startAfterEndIsEmpty();
    void averagesHaveTwoDecimals_data();
    void averagesHaveTwoDecimals();
    void averagesDoNotOverflow();
    void openAndCloseTimesOnTheTwelveHourClock();
    void filterHeading_data();
    void filterHeading();
    void printsThroughThePreview_data();
    void printsThroughThePreview();
    void pdfGoesToTheChosenFolderWithItsOwnOptions();
    void excelExportReadsBack();
    void nothingToExportOnAnEmptyMobileReport();
    void usersFillTheFilter();
    void failedUserLoadKeepsAll();
    void screensGenerateOnShowAsTheyShould_data();
    void screensGenerateOnShowAsTheyShould();
    void pictures();
};

void tst_ReportsBetweenDates::initTestCase()
{
    // Without the reports database every test in the class is skipped.
    if (const QString why = openReports(); !why.isEmpty())
        QSKIP(qPrintable(why));
}

void tst_ReportsBetweenDates::init()
{
    // The month is sold once; tests that need other rows add and remove their own.
    scriptDialogs();
}

void tst_ReportsBetweenDates::cleanup()
{
    // Ends the scripted dialogs that init started.
    endDialogs();
}

void tst_ReportsBetweenDates::totalsEqualIndependentSums_data()
{
    QTest::addColumn<TReportDefinition>("definition");
    QTest::addColumn<int>("kindIndex");
    QTest::addColumn<QString>("user");
    QTest::addColumn<qint64>("company");
    QTest::addColumn<QString>("where"); // the rows, written independently of the reports' SQL
    QTest::addColumn<bool>("grouped");
    using namespace ReportsBetweenDates;
    // The sale condition that most rows below build on: closed orders that were not force-closed.
    const QString sale = QStringLiteral("Financial_Status='Closed' AND Order_PayOption<>'Forced Closed'");
    QTest::newRow("detailed: every kind and waiter")
        << SalesByDateDetails() << 0 << QString() << qint64(0) << sale << false;
    // Kind index 4 in the filter is checked against Order_Kind=6 in the independent where.
    QTest::newRow("detailed: mobile delivery orders")
        << SalesByDateDetails() << 4 << QString() << qint64(0) << sale + QStringLiteral(" AND Order_Kind=6") << false;
    // The where compares the name with equality, so a report that matched names by pattern or
    // prefix would count more rows.
    QTest::newRow("detailed: waiter Sara, not Sarah")
        << SalesByDateDetails() << 0 << QStringLiteral("Sara") << qint64(0)
        << sale + QStringLiteral(" AND Waiter_Name='Sara'") << false;
    QTest::newRow("detailed: dine-in by Sami Nasser")
        << SalesByDateDetails() << 1 << QStringLiteral("Sami Nasser") << qint64(0)
        << sale + QStringLiteral(" AND Order_Kind=1 AND Waiter_Name='Sami Nasser'") << false;
    QTest::newRow("summary by kind") << SalesByDateSummary() << 0 << QString() << qint64(0) << sale << true;
    QTest::newRow("summary: takeaway by Sara")
        << SalesByDateSummary() << 2 << QStringLiteral("Sara") << qint64(0)
        << sale + QStringLiteral(" AND Order_Kind=2 AND Waiter_Name='Sara'") << true;
    QTest::newRow("discounted: every cashier")
        << DiscountedOrders() << 0 << QString() << qint64(0) << sale + QStringLiteral(" AND Discount>0") << false;
    // The only row allowed to find no orders, because its tag holds "none".
    QTest::newRow("discounted: cashier Omar Khalil, none")
        << DiscountedOrders() << 0 << QStringLiteral("Omar Khalil") << qint64(0)
        << sale + QStringLiteral(" AND Discount>0 AND Cashier_Name='Omar Khalil'") << false;
    // Complimentary orders fall outside the sale condition: they are closed, but paid as
    // complimentary.
    QTest::newRow("complimentary") << ComplementaryOrders() << 0 << QString() << qint64(0)
                                   << QStringLiteral("Financial_Status='Closed' AND Order_PayOption='Complimentary'")
                                   << false;
    QTest::newRow("mobile detailed: every company") << MobileCompaniesDetailed() << 0 << QString() << qint64(0)
                                                    << sale + QStringLiteral(" AND Order_Kind=6") << false;
    // The company filter is set with index 1 and the company's id, and the where filters on that
    // id.
    QTest::newRow("mobile detailed: Talabat") << MobileCompaniesDetailed() << 0 << QString() << Talabat
                                              << sale + QStringLiteral(" AND Order_Kind=6 AND Company_ID=77") << false;
    QTest::newRow("mobile summary") << MobileCompaniesSummary() << 0 << QString() << qint64(0)
                                    << sale + QStringLiteral(" AND Order_Kind=6") << true;
}

void tst_ReportsBetweenDates::totalsEqualIndependentSums()
{
    QFETCH(TReportDefinition, definition);
    QFETCH(int, kindIndex);
    QFETCH(QString, user);
    QFETCH(qint64, company);
    QFETCH(QString, where);
    QFETCH(bool, grouped);
    TReportScreenController controller(definition, scope(), quietOptions());
    TReportFilterState state = range(first(), last());
    state.KindIndex = kindIndex;
    // Index 1 stands for a named user and 0 for all users; companies follow the same scheme.
    state.UserIndex = user.isEmpty() ? 0 : 1;
    state.UserName = user;
    state.CompanyIndex = company ? 1 : 0;
    state.Company_ID = company;
    QVERIFY(controller.Generate(state));
    QVERIFY2(m_dialogs->messages().isEmpty(), qPrintable(m_dialogs->messages().join(u'\n')));

    // The CAST keeps orders whose working date carries a time of day inside the range.
    const QString rows = QStringLiteral(" FROM OrdersMaster WHERE CAST(Working_Date AS DATE) BETWEEN '2024-05-01' AND "
                                        "'2024-05-31' AND ") +
                         where;
    const int count = scalar(m_db, QStringLiteral("SELECT COUNT(*)") + rows).toInt();
    // A zero count in any other row would let every comparison below pass on empty sets.
    QVERIFY(count > 0 || QByteArray(QTest::currentDataTag()).contains("none"));
    const TCapturedRecordset &totals = controller.totals();
    QCOMPARE(totals.value(0, QStringLiteral("Total_Qty")).toInt(), count);
    // COALESCE turns a sum over no rows into zero, to match a totals row of zeros.
    for (const char *column : {"Value_Grand", "Discount", "Tax_VAT", "Value_Net", "Delivery_Charges", "Tentative_Cost"})
        QCOMPARE(TMoney::fromVariant(totals.value(0, QString::fromLatin1(column))),
                 money(m_db, QStringLiteral("SELECT COALESCE(SUM(%1), 0)").arg(QLatin1String(column)) + rows));
    QCOMPARE(totals.value(0, QStringLiteral("Order_Covers")).toInt(),
             scalar(m_db, QStringLiteral("SELECT COALESCE(SUM(Order_Covers), 0)") + rows).toInt());
    // Tips are checked only for definitions whose totals SQL reads them.
    if (definition.TotalsSql.contains(QLatin1String("Order_Tips")))
        QCOMPARE(TMoney::fromVariant(totals.value(0, QStringLiteral("Order_Tips"))),
                 money(m_db, QStringLiteral("SELECT COALESCE(SUM(Order_Tips), 0)") + rows));

    const TCapturedRecordset &details = controller.details();
    // Grouped reports have one detail row per group, so their counts and nets are summed before
    // comparing.
    if (grouped) {
        // One row per group, and the groups add up to the totals.
        int orders = 0;
        TMoney net;
        for (int row = 0; row < details.rowCount(); ++row) {
            orders += details.value(row, QStringLiteral("Total_Qty")).toInt();
            net = net + TMoney::fromVariant(details.value(row, QStringLiteral("Value_Net")));
        }
        QCOMPARE(orders, count);
        QCOMPARE(net, money(m_db, QStringLiteral("SELECT COALESCE(SUM(Value_Net), 0)") + rows));
    } else {
        QCOMPARE(details.rowCount(), count);
        // Detail rows come in strictly rising Master_ID order, so no order is listed twice.
        for (int row = 1; row < details.rowCount(); ++row)
            QVERIFY(details.value(row - 1, QStringLiteral("Master_ID")).toLongLong() <
                    details.value(row, QStringLiteral("Master_ID")).toLongLong());
    }
}

void tst_ReportsBetweenDates::firstAndLastDayIncluded()
{
    TReportScreenController controller(ReportsBetweenDates::SalesByDateDetails(), scope(), quietOptions());
    // The first and the last day, each as a one-day range, so both ends count as inclusive.
    for (const QDate &day : {first(), last()}) {
        QVERIFY(controller.Generate(range(day, day)));
        const int expected = scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM OrdersMaster WHERE Working_Date='%1' "
                                                         "AND Financial_Status='Closed' AND Order_PayOption<>'Forced "
                                                         "Closed'")
                                              .arg(day.toString(Qt::ISODate)))
                                 .toInt();
        QVERIFY(expected > 0);
        QCOMPARE(controller.details().rowCount(), expected);
        for (int row = 0; row < controller.details().rowCount(); ++row)
            QCOMPARE(controller.details().value(row, QStringLiteral("Working_Date")).toDateTime().date(), day);
    }
    // A working date kept with a time of day still belongs to its day.
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Working_Date = Working_Date + INTERVAL '13 hours' WHERE "
                              "Working_Date = '2024-05-31'"));
    QVERIFY(controller.Generate(range(first(), last())));
    const int withTime = controller.details().rowCount();
    // Restored by date, so the rows with the added time are found and reset.
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Working_Date = '2024-05-31' WHERE CAST(Working_Date AS DATE) = "
                              "'2024-05-31'"));
    QVERIFY(controller.Generate(range(first(), last())));
    // The same number of rows with and without the time of day.
    QCOMPARE(withTime, controller.details().rowCount());
}

void tst_ReportsBetweenDates::startAfterEndIsEmpty()
{
    TReportScreenController controller(ReportsBetweenDates::SalesByDateSummary(), scope(), quietOptions());
    // A start after the end gives an empty result, not an error.
    QVERIFY(controller.Generate(range(last(), first())));
    QCOMPARE(controller.details().rowCount(), 0);
    // The totals still have one row, with a zero count and net and a null average.
    QCOMPARE(controller.totals().value(0, QStringLiteral("Total_Qty")).toInt(), 0);
    QCOMPARE(TMoney::fromVariant(controller.totals().value(0, QStringLiteral("Value_Net"))), TMoney());
    QVERIFY(controller.totals().value(0, QStringLiteral("Avg_Net_Value_Per_Check")).isNull());
    // A null average shows as empty text, while a count of zero shows as 0.
    QCOMPARE(controller.totalsText({QString(), QStringLiteral("Avg_Net_Value_Per_Check")}), QString());
    QCOMPARE(controller.totalsText({QString(), QStringLiteral("Total_Qty"), TReportValueFormat::Count}),
             QStringLiteral("0"));
}

void tst_ReportsBetweenDates::averagesHaveTwoDecimals_data()
{
    QTest::addColumn<TReportDefinition>("definition");
    QTest::addColumn<QStringList>("nets");
    QTest::addColumn<QString>("average"); // the exact average cast to two decimals
    QTest::addColumn<QString>("rounded"); // what rounding to three decimals first would show
    // 145.000, 145.224 and 145.450 average 145.224666...: 145.22, never 145.225 (and 145.23 after it).
    // 10.000 and 10.010 average exactly 10.005: half away from zero, 10.01.
    for (const TReportDefinition &d : ReportsBetweenDates::All()) {
        // One pair of rows per report, named after its A4 template.
        QTest::addRow("%s, 145.2246...", qPrintable(d.TemplateA4))
            << d << QStringList{"145.000", "145.224", "145.450"} << "145.22"
            << "145.225";
        QTest::addRow("%s, exactly half", qPrintable(d.TemplateA4)) << d << QStringList{"10.000", "10.010"} << "10.01"
                                                                    << "10.005";
    }
}

void tst_ReportsBetweenDates::averagesHaveTwoDecimals()
{
    // Orders on a day of their own that every member lists: closed, paid as complimentary, discounted, of a
    // delivery company.
    QFETCH(TReportDefinition, definition);
    QFETCH(QStringList, nets);
    QFETCH(QString, average);
    QFETCH(QString, rounded);
    const QDate day(2024, 7, 2);
    QList<qint64> ids;
    for (const QString &net : std::as_const(nets)) {
        // Ids start at 900101, inside the range the guard deletes.
        const qint64 id = 900101 + ids.size();
        ids << id;
        addOrder(m_db, id, 6, QStringLiteral("Closed"));
        // Order_ItemsQty is the order's place in the list, 1, 2, 3, so items per check average
        // 2.00 for three orders and 1.50 for two. The discount, the complimentary payment and kind
        // 6 put the orders into every report in the list.
        exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Working_Date='%1', Value_Net=%2, Discount=1, "
                                  "Order_ItemsQty=%3, Order_Covers=1, Order_PayOption='Complimentary' WHERE "
                                  "Master_ID=%4")
                       .arg(day.toString(Qt::ISODate), net)
                       .arg(ids.size())
                       .arg(id));
    }
    // The guard deletes the orders on any exit, a failed check included, so other tests see the
    // seeded month unchanged.
    const auto removeOrders = qScopeGuard(
        [&] { exec(m_db, QStringLiteral("DELETE FROM OrdersMaster WHERE Master_ID BETWEEN 900101 AND 900199")); });
    BackOfficeFixture::TRecordingPrinting printing;
    auto &sink = printing.sink;
    // The recording printing takes the place of real output, and its sink keeps each printed
    // document.
    TReportScreenController controller(definition, scope(), printing.withOptions(quietOptions()));
    QVERIFY(controller.Output(TReportOutput::PrintA4, range(day, day)).isDone());
    if (!definition.TemplateNarrow.isEmpty())
        QVERIFY(controller.Output(TReportOutput::PrintNarrow, range(day, day)).isDone());
    QVERIFY2(m_dialogs->messages().isEmpty(), qPrintable(m_dialogs->messages().join(u'\n')));

    // The figure of an independent statement over the same orders.
    const TMoney expected = money(m_db, QStringLiteral("SELECT CAST(AVG(Value_Net) AS DECIMAL(10,2)) FROM OrdersMaster "
                                                       "WHERE CAST(Working_Date AS DATE) = '%1'")
                                            .arg(day.toString(Qt::ISODate)));
    QCOMPARE(expected, m(average.toLatin1().constData()));
    QCOMPARE(TMoney::fromVariant(controller.totals().value(0, QStringLiteral("Avg_Net_Value_Per_Check"))), expected);
    // A grouped report over one day has a single row, and that row carries the same average.
    if (definition.DetailSql.contains(QLatin1String("GROUP BY"), Qt::CaseInsensitive)) {
        QCOMPARE(controller.details().rowCount(), 1);
        QCOMPARE(TMoney::fromVariant(controller.details().value(0, QStringLiteral("Avg_Net_Value_Per_Check"))),
                 expected);
    }
    // On the screen's panel, and in the printed report.
    const QString shown = FormatSettings::FormatMoney(expected);
    QCOMPARE(controller.totalsText({QString(), QStringLiteral("Avg_Net_Value_Per_Check")}), shown);
    // One document from A4, plus a second when the report has a narrow template.
    QCOMPARE(sink->documents.size(), definition.TemplateNarrow.isEmpty() ? 1 : 2);
    for (const auto &document : std::as_const(sink->documents)) {
        const QStringList texts = document.texts();
        // The value that rounding to three decimals first would give never appears in a document.
        QVERIFY2(!texts.join(u'|').contains(rounded), qPrintable(texts.join(u'|')));
        // The discounted orders' panel shows no average.
        if (!definition.TemplateA4.contains(QLatin1String("Discounted")))
            QVERIFY2(texts.contains(shown), qPrintable(shown + QStringLiteral(" not in ") + texts.join(u'|')));
    }
    // The Average format shows two decimals.
    QCOMPARE(controller.totalsText({QString(), QStringLiteral("Avg_Items_Per_Check"), TReportValueFormat::Average}),
             nets.size() == 3 ? QStringLiteral("2.00") : QStringLiteral("1.50"));
}

void tst_ReportsBetweenDates::averagesDoNotOverflow()
{
    // Two orders of 150,000,000 each: an average that DECIMAL(10,2) could not hold is shown, not refused.
    const QDate day(2024, 7, 1);
    // Two takeaway orders on a day of their own.
    for (const qint64 id : {900001, 900002}) {
        addOrder(m_db, id, 2, QStringLiteral("Closed"));
        exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Working_Date='%1', Value_Net=150000000, "
                                  "Order_PayOption='Cash' WHERE Master_ID=%2")
                       .arg(day.toString(Qt::ISODate))
                       .arg(id));
    }
    TReportScreenController controller(ReportsBetweenDates::SalesByDateDetails(), scope(), quietOptions());
    QVERIFY(controller.Generate(range(day, day)));
    QVERIFY2(m_dialogs->messages().isEmpty(), qPrintable(m_dialogs->messages().join(u'\n')));
    // DECIMAL(10,2) holds at most 99,999,999.99, yet the average of 150,000,000 comes through
    // whole.
    QCOMPARE(TMoney::fromVariant(controller.totals().value(0, QStringLiteral("Avg_Net_Value_Per_Check"))),
             m("150000000"));
    exec(m_db, QStringLiteral("DELETE FROM OrdersMaster WHERE Master_ID IN (900001, 900002)"));
}

// The order reports show when an order was opened and closed as "dd/MM/yyyy hh:mm" with AM or PM.
void tst_ReportsBetweenDates::openAndCloseTimesOnTheTwelveHourClock()
{
    const QDate day(2024, 7, 2);
    addOrder(m_db, 900003, 2, QStringLiteral("Closed"));
    const auto removeOrder =
        qScopeGuard([this] { exec(m_db, QStringLiteral("DELETE FROM OrdersMaster WHERE Master_ID = 900003")); });
    // Paid in cash, discounted and of kind 6, the order is listed by the detailed, discounted and
    // mobile reports alike; 09:05 shows as 09:05 AM and 21:40 as 09:40 PM.
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Working_Date='%1', Order_PayOption='Cash', Discount=1, "
                              "Order_Kind=6, Open_DateTime='2024-07-02 09:05:00', "
                              "Close_DateTime='2024-07-02 21:40:00' WHERE Master_ID=900003")
                   .arg(day.toString(Qt::ISODate)));
    for (const TReportDefinition &definition :
         {ReportsBetweenDates::SalesByDateDetails(), ReportsBetweenDates::DiscountedOrders(),
          ReportsBetweenDates::MobileCompaniesDetailed()}) {
        TReportScreenController controller(definition, scope(), quietOptions());
        QVERIFY(controller.Generate(range(day, day)));
        QVERIFY2(m_dialogs->messages().isEmpty(), qPrintable(m_dialogs->messages().join(u'\n')));
        const TRecordsetTableModel *model = controller.detailsModel();
        QCOMPARE(model->rowCount(), 1);
        QStringList shown;
        // Columns are found by caption, so each report may place them where it likes.
        for (int column = 0; column < model->columnCount(); ++column) {
            const QString caption = model->headerData(column, Qt::Horizontal).toString();
            if (caption == QLatin1String("Open Time") || caption == QLatin1String("Close Time"))
                shown << model->index(0, column).data().toString();
        }
        QCOMPARE(shown, (QStringList{QStringLiteral("02/07/2024 09:05 AM"), QStringLiteral("02/07/2024 09:40 PM")}));
    }
    // On the screen, the grid scrolled to the times.
    for (const QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
        TReportScreenForm form(ReportsBetweenDates::SalesByDateDetails(), scope(), quietOptions());
        form.resize(size);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.dtp_Start_Date->setDate(day);
        form.dtp_End_Date->setDate(day);
        form.btn_Generate->click();
        // The row count is polled, so a generate that completes after the click returns still
        // passes.
        QTRY_COMPARE(form.grid_Details->model()->rowCount(), 1);
        const QAbstractItemModel *model = form.grid_Details->model();
        for (int column = 0; column < model->columnCount(); ++column) {
            if (model->headerData(column, Qt::Horizontal).toString() == QLatin1String("Close Time"))
                form.grid_Details->scrollTo(model->index(0, column));
        }
        PELVORO_VERIFY_PICTURE(&form, QStringLiteral("reports"),
                               QStringLiteral("times-%1x%2").arg(size.width()).arg(size.height()), nullptr, size);
    }
}

void tst_ReportsBetweenDates::filterHeading_data()
{
    QTest::addColumn<bool>("narrow");
    QTest::addColumn<QString>("expected");
    // The A4 heading joins its parts with " - ", while the 80 mm heading puts each part on its own
    // line.
    QTest::newRow("A4") << false << "From 01/05/2024 Till 31/05/2024 - Dine In Orders - Sara";
    QTest::newRow("80 mm") << true << "From 01/05/2024 Till 31/05/2024\nDine In Orders\nSara";
}

void tst_ReportsBetweenDates::filterHeading()
{
    QFETCH(bool, narrow);
    QFETCH(QString, expected);
    TReportFilterState state = range(first(), last());
    state.FilterTexts = {QStringLiteral("Dine In Orders"), QStringLiteral("Sara")};
    QCOMPARE(TReportScreenController::FilterHeading(state, narrow), expected);
}

void tst_ReportsBetweenDates::printsThroughThePreview_data()
{
    QTest::addColumn<TReportDefinition>("definition");
    QTest::addColumn<bool>("narrow");
    for (const TReportDefinition &d : ReportsBetweenDates::All()) {
        QTest::newRow(qPrintable(d.TemplateA4)) << d << false;
        if (!d.TemplateNarrow.isEmpty())
            QTest::newRow(qPrintable(d.TemplateNarrow)) << d << true;
    }
}

void tst_ReportsBetweenDates::printsThroughThePreview()
{
    QFETCH(TReportDefinition, definition);
    QFETCH(bool, narrow);
    // The printer name set here shows up in the sink's recorded calls.
    BackOfficeFixture::TRecordingPrinting printing(QStringLiteral("Receipt Printer"));
    auto &sink = printing.sink;
    TReportScreenController controller(definition, scope(), printing.withOptions(quietOptions()));
    TReportFilterState state = range(first(), last());
    state.FilterTexts = {QStringLiteral("All Orders Kinds")};
    const TReportOutputResult result =
        controller.Output(narrow ? TReportOutput::PrintNarrow : TReportOutput::PrintA4, state);
    QVERIFY2(result.isDone(), qPrintable(result.Desc + m_dialogs->messages().join(u'\n')));
    // The preview opens; printing from it asks which printer and how, on A4 and on 80 mm.
    QCOMPARE(sink->calls, QStringList{QStringLiteral("preview Receipt Printer dialog")});
    const QStringList texts = sink->documents.constFirst().texts();
    // The narrow report prints the restaurant name alone, while A4 adds the outlet.
    QVERIFY(texts.contains(narrow ? QStringLiteral("Corvane Grill") : QStringLiteral("Corvane Grill - Seef Mall")));
    QVERIFY(texts.contains(TReportScreenController::FilterHeading(state, narrow)));
    // The totals row prints the net of the month.
    const QString net =
        FormatSettings::FormatMoney(TMoney::fromVariant(controller.totals().value(0, QStringLiteral("Value_Net"))));
    QVERIFY2(texts.contains(net), qPrintable(net + QStringLiteral(" not in ") + texts.join(u'|')));
}

void tst_ReportsBetweenDates::pdfGoesToTheChosenFolderWithItsOwnOptions()
{
    BackOfficeFixture::TRecordingPrinting printing(QStringLiteral("Receipt Printer"));
    QTemporaryDir folder;
    TReportScreenOptions options = printing.withOptions(quietOptions());
    QStringList asked;
    // Records each title it is asked with and always answers with the temporary folder.
    options.askPdfFolder = [&](const QString &title) {
        asked << title;
        return folder.path();
    };
    TReportScreenController summary(ReportsBetweenDates::SalesByDateSummary(), scope(), options);
    TReportScreenController detailed(ReportsBetweenDates::SalesByDateDetails(), scope(), options);
    const TReportOutputResult a = summary.Output(TReportOutput::Pdf, range(first(), last()));
    // A second summary export into the same folder gets " (2)" rather than overwriting the first
    // file.
    const TReportOutputResult b = summary.Output(TReportOutput::Pdf, range(first(), last()));
    const TReportOutputResult c = detailed.Output(TReportOutput::Pdf, range(first(), last()));
    QVERIFY(a.isDone() && b.isDone() && c.isDone());
    QCOMPARE(QFileInfo(a.FilePath).absolutePath(), QDir(folder.path()).absolutePath());
    QCOMPARE(QFileInfo(a.FilePath).fileName(), QStringLiteral("Sales Report Summary Between Dates.pdf"));
    QCOMPARE(QFileInfo(b.FilePath).fileName(), QStringLiteral("Sales Report Summary Between Dates (2).pdf"));
    QCOMPARE(QFileInfo(c.FilePath).fileName(), QStringLiteral("Sales Report Detailed Between Dates.pdf"));
    // The folder is asked for once per export.
    QCOMPARE(asked.size(), 3);
    // Each export makes its own options: what the summary set does not reach the detailed report.
    QCOMPARE(summary.PdfOptions().Keywords, QStringLiteral("Corvane Restaurant Management System"));
    QCOMPARE(summary.PdfOptions().Subject,
             QStringLiteral("Corvane Restaurant Management System - Sales Report Summary Between Dates"));
    QCOMPARE(detailed.PdfOptions().Keywords, QString());
    QCOMPARE(detailed.PdfOptions().Creator, QString());
    TReportScreenController mobile(ReportsBetweenDates::MobileCompaniesDetailed(), scope(), options);
    // The mobile report's subject has no system-name prefix.
    QCOMPARE(mobile.PdfOptions().Subject, QStringLiteral("Mobile App Companies Sales Report Detailed"));

    // No folder chosen: nothing is written.
    options.askPdfFolder = [](const QString &) { return QString(); };
    TReportScreenController cancelled(ReportsBetweenDates::SalesByDateSummary(), scope(), options);
    QCOMPARE(cancelled.Output(TReportOutput::Pdf, range(first(), last())).status,
             TReportOutputResult::Status::Cancelled);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 3);
}

void tst_ReportsBetweenDates::excelExportReadsBack()
{
    QTemporaryDir folder;
    TReportScreenOptions options = quietOptions();
    QString suggested;
    // Keeps the suggested name and answers with a fixed path in the temporary folder.
    options.excel.askFileName = [&](const QString &name) {
        suggested = name;
        return folder.filePath(QStringLiteral("sales.xlsx"));
    };
    TReportScreenController controller(ReportsBetweenDates::SalesByDateDetails(), scope(), options);
    QCOMPARE(controller.Export(range(first(), last())), TExcelExportResult::Saved);
    QCOMPARE(suggested, QStringLiteral("Detailed Sales Report.xlsx"));
    const QMap<QString, QString> cells = readSheet(folder.filePath(QStringLiteral("sales.xlsx")));
    // Row 1 holds the captions, and data rows follow from row 2.
    QCOMPARE(cells.value(QStringLiteral("A1")), QStringLiteral("Order Number"));
    QCOMPARE(cells.value(QStringLiteral("M1")), QStringLiteral("Discount"));
    const int rows = controller.details().rowCount();
    QVERIFY(rows > 10);
    // With n detail rows the last data row is n + 1 and nothing follows it, so no totals row is
    // written: 40 rows end at A41.
    QVERIFY(cells.contains(QStringLiteral("A%1").arg(rows + 1)));
    QVERIFY(!cells.contains(QStringLiteral("A%1").arg(rows + 2)));
    // The net values read back add up to the report's total.
    double net = 0;
    // Column O carries the net; the values are summed as doubles and turned back into money for
    // the comparison.
    for (int row = 2; row <= rows + 1; ++row)
        net += cells.value(QStringLiteral("O%1").arg(row)).toDouble();
    QCOMPARE(TMoney::fromDouble(net), TMoney::fromVariant(controller.totals().value(0, QStringLiteral("Value_Net"))));
}

void tst_ReportsBetweenDates::nothingToExportOnAnEmptyMobileReport()
{
    TReportScreenOptions options = quietOptions();
    bool asked = false;
    options.excel.askFileName = [&](const QString &) {
        asked = true;
        return QString();
    };
    TReportScreenController controller(ReportsBetweenDates::MobileCompaniesDetailed(), scope(), options);
    // Not generated yet: the grid is empty, and Export does not generate.
    QCOMPARE(controller.Export(range(first(), last())), TExcelExportResult::NothingToExport);
    QCOMPARE(m_dialogs->messages(), QStringList{QStringLiteral("Nothing To Export")});
    QVERIFY(!asked);
}

void tst_ReportsBetweenDates::usersFillTheFilter()
{
    TReports_SalesByDate_DetailsForm form(scope(), quietOptions());
    // All Waiters comes first, then the loaded users.
    QCOMPARE(form.cb_Waiters->count(), 3);
    QCOMPARE(form.cb_Waiters->itemText(0), QStringLiteral("All Waiters"));
    QCOMPARE(form.cb_Waiters->itemText(2), QStringLiteral("Sara"));
    QVERIFY(form.btn_Generate->isEnabled());
    form.cb_Waiters->setCurrentIndex(2);
    // Kind index 2, together with the user at index 2.
    form.cb_Kinds->setCurrentIndex(2);
    form.btn_Generate->click();
    // The form's start date is the working date, so the expected count covers that day only.
    QCOMPARE(form.controller()->details().rowCount(),
             scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM OrdersMaster WHERE Waiter_Name='Sara' AND Order_Kind=2 "
                                         "AND Financial_Status='Closed' AND Working_Date = '2024-05-31'"))
                 .toInt());
    // The tips field on the totals panel is filled.
    QVERIFY(!form.totalsField(QStringLiteral("Order_Tips"))->text().isEmpty());
}

void tst_ReportsBetweenDates::failedUserLoadKeepsAll()
{
    TReportScreenOptions options = quietOptions();
    TReportUsersDone pending;
    // The callback is kept rather than called, so the test decides when and how the users arrive.
    options.fetchUsers = [&](const TTerminalScope &, const QString &, QObject *, TReportUsersDone done) {
        pending = std::move(done);
    };
    {
        TReports_DiscountedOrdersDailyForm form(scope(), options);
        // While the users load, Generate and the cashier filter wait.
        QVERIFY(!form.btn_Generate->isEnabled());
        QVERIFY(!form.cb_Cashiers->isEnabled());
        // nullopt stands for a failed load.
        pending(std::nullopt, QString());
        QCOMPARE(m_dialogs->messages(), QStringList{QStringLiteral("Cannot load cashiers")});
        // Only the All entry remains, and Generate is enabled again.
        QCOMPARE(form.cb_Cashiers->count(), 1);
        QCOMPARE(form.cb_Cashiers->currentText(), QStringLiteral("All Cashiers"));
        QVERIFY(form.btn_Generate->isEnabled());
    }
    {
        // An answer after the screen closed is dropped.
        m_dialogs = std::make_unique<ScriptedDialogs>();
        TDialogFactory::install(m_dialogs.get());
        // When this form asks for its users, pending is replaced by this form's callback, which is
        // answered below after the form is gone.
        auto *form = new TReports_SalesByDate_DetailsForm(scope(), options);
        form->reject();
        delete form;
        // The late answer must neither show a message nor touch the deleted form.
        pending(QStringList{QStringLiteral("Sara")}, QString());
        QVERIFY(m_dialogs->messages().isEmpty());
    }
}

void tst_ReportsBetweenDates::screensGenerateOnShowAsTheyShould_data()
{
    QTest::addColumn<TReportDefinition>("definition");
    for (const TReportDefinition &d : ReportsBetweenDates::All())
        QTest::newRow(qPrintable(d.FormName)) << d;
}

void tst_ReportsBetweenDates::screensGenerateOnShowAsTheyShould()
{
    QFETCH(TReportDefinition, definition);
    TReportScreenForm form(definition, scope(), quietOptions());
    QCOMPARE(form.windowTitle(), definition.Caption);
    // Before showing, the start date is the working date; it is moved to the first day so the
    // month is covered.
    QCOMPARE(form.dtp_Start_Date->date(), last()); // the working date
    form.dtp_Start_Date->setDate(first());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Only definitions marked GeneratesOnShow have run by the time the form is exposed.
    QCOMPARE(form.controller()->hasGenerated(), definition.GeneratesOnShow);
    // The narrow print button exists only when the definition has a narrow template.
    QCOMPARE(bool(form.btn_Print_Narrow), !definition.TemplateNarrow.isEmpty());
    if (definition.has(TReportFilter::Companies)) {
        // Three entries: the All entry and the companies, sorted by name.
        QCOMPARE(form.cb_Companies->count(), 3);
        QCOMPARE(form.cb_Companies->itemText(1), QStringLiteral("Careem")); // by name
    }
    form.btn_Generate->click();
    QVERIFY(form.controller()->hasGenerated());
    QVERIFY(m_dialogs->messages().isEmpty());
    // The month's figures on the terminal's screen and a large one.
    form.grid_Details->selectRow(1);
    verifyPictures(form, definition.FormName);
}

void tst_ReportsBetweenDates::pictures()
{
    // The wait box over the detailed report while a long report is laid out, telling how far it is.
    for (const QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
        TReportScreenForm form(ReportsBetweenDates::SalesByDateDetails(), scope(), quietOptions());
        form.dtp_Start_Date->setDate(first());
        form.resize(size);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.btn_Generate->click();
        form.activateWindow();
        // The presenter shows the wait box on true and updates its text on a second call; false
        // hides it.
        const TMainThreadWait::TPresenter presenter = TFetchingDataForm::WaitPresenter();
        presenter(true, QStringLiteral("Preparing the report... 0%"));
        presenter(true, QStringLiteral("Preparing the report... 42%"));
        TFetchingDataForm *box = nullptr;
        // The visible wait box is found among the top-level widgets.
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *found = qobject_cast<TFetchingDataForm *>(w); found && found->isVisible())
                box = found;
        }
        QVERIFY(box);
        QCOMPARE(box->lbl_Message->text(), QStringLiteral("Preparing the report... 42%"));
        // The box is passed along with the form so it appears in the picture.
        PELVORO_VERIFY_PICTURE(&form, QStringLiteral("reports"),
                               QStringLiteral("progress-%1x%2").arg(size.width()).arg(size.height()), box);
        presenter(false, QString());
    }
    // The summary and the detailed report as PDF files, for a look at their pages.
    const QString folder = TestOutputFolder(QStringLiteral("reports"));
    BackOfficeFixture::TRecordingPrinting printing(QStringLiteral("Receipt Printer"));
    TReportScreenOptions options = printing.withOptions(quietOptions());
    // Every PDF goes into the tests' output folder without asking.
    options.askPdfFolder = [folder](const QString &) { return folder; };
    for (const TReportDefinition &d :
         {ReportsBetweenDates::SalesByDateSummary(), ReportsBetweenDates::SalesByDateDetails()}) {
        TReportScreenController controller(d, scope(), options);
        TReportFilterState state = range(first(), last());
        // Filter texts for the headings, as the screen would hand them over.
        state.FilterTexts = {QStringLiteral("All Orders Kinds"), QStringLiteral("All Waiters")};
        QVERIFY(controller.Output(TReportOutput::Pdf, state).isDone());
    }
}

QTEST_MAIN(tst_ReportsBetweenDates)
#include "tst_reportsbetweendates.moc"
