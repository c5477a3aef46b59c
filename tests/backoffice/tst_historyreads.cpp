// The reports of a day and of a month over a long history: each reads the rows of its own dates (by the indexes on
// the working dates), never the outlet's whole past, and the order reports do not look into the payments. A PDF
// written while its rows still arrive is the PDF written from rows read whole.

#include "ReportsFixture.h"
#include "backoffice/DailyManagerReportController.h"
#include "backoffice/ItemPaymentAuditReports.h"
#include "backoffice/PulseController.h"
#include "backoffice/ReportsBetweenDates.h"
#include "support/OrderHistory.h"
#include "support/TableReads.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

using namespace OrderTestOutlet;

namespace {

// 20,000 settled orders of 400 a day, up to the day reported on.
constexpr int HistoryOrders = 20000;
const QDate Day(2024, 5, 30);

enum class TReport {
    SoldItems,
    SoldModifiers,
    TodaysSales,
    CashByCashbox,
    VoidedItems,
    ReopenedOrders,
    DetailedSalesDay,
    SummarizedSalesDay,
    ComplimentaryOrdersDay,
    ManagerReport,
    Pulse,
};

} // namespace

Q_DECLARE_METATYPE(TReport)

class tst_HistoryReads : public ReportsFixture
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();

    void oneDayReadsItsDay_data();
    void oneDayReadsItsDay();
    void monthOfOrdersReadsNoPayments();
    void pdfFromArrivingRowsIsThePdfFromWholeRows_data();
    void pdfFromArrivingRowsIsThePdfFromWholeRows();

private:
    TReportScreenOptions quiet();
    QStringList m_told;
};

void tst_HistoryReads::initTestCase()
{
    if (const QString why = openOutletDatabase(); !why.isEmpty())
        QSKIP(qPrintable(why));
    resetOutlet();
    OrderHistory::TSettledOrders history;
    history.Orders = HistoryOrders;
    history.LastDay = Day;
    QString why;
    QVERIFY2(OrderHistory::SeedSettledOrders(m_db, TTenant::fromIds(CustomerId, RestaurantId, OutletId), history, &why),
             qPrintable(why));
}

TReportScreenOptions tst_HistoryReads::quiet()
{
    TReportScreenOptions options;
    options.ports.message = [this](const QString &text, TMessageKind) { m_told << text; };
    options.fetchUsers = [](const TTerminalScope &, const QString &, QObject *, TReportUsersDone done) {
        done(QStringList(), QString());
    };
    return options;
}

void tst_HistoryReads::oneDayReadsItsDay_data()
{
    QTest::addColumn<TReport>("report");
    QTest::newRow("sold items") << TReport::SoldItems;
    QTest::newRow("sold modifiers") << TReport::SoldModifiers;
    QTest::newRow("today's sales") << TReport::TodaysSales;
    QTest::newRow("cash by cash box") << TReport::CashByCashbox;
    QTest::newRow("voided items") << TReport::VoidedItems;
    QTest::newRow("reopened orders") << TReport::ReopenedOrders;
    QTest::newRow("detailed sales") << TReport::DetailedSalesDay;
    QTest::newRow("summarized sales") << TReport::SummarizedSalesDay;
    QTest::newRow("complimentary orders") << TReport::ComplimentaryOrdersDay;
    QTest::newRow("manager report") << TReport::ManagerReport;
    QTest::newRow("pulse") << TReport::Pulse;
}

void tst_HistoryReads::oneDayReadsItsDay()
{
    QFETCH(TReport, report);
    m_told.clear();
    TTerminalScope s = scope();
    s.WorkingDateReader = [] { return QDateTime(Day, QTime(0, 0)); };
    TReportFilterState state;
    state.Start_Date = state.End_Date = Day;
    const auto frame = [&](const TReportDefinition &definition) {
        TReportScreenController controller(definition, s, quiet());
        QVERIFY(controller.Generate(state));
        QVERIFY(controller.details().rowCount() > 0);
    };

    // The day holds 400 orders, their 1,170 lines and 390 payments; the history fifty times as many.
    TTableReads reads(m_db, {QStringLiteral("OrdersMaster"), QStringLiteral("OrdersDetails"),
                             QStringLiteral("OrdersPayments"), QStringLiteral("AfterKitchenVoids"),
                             QStringLiteral("ReOpenedOrders")});
    reads.start();
    switch (report) {
    case TReport::SoldItems:
        frame(ItemPaymentAuditReports::OrderedItems());
        break;
    case TReport::SoldModifiers: {
        // No add-ons in the history: the report is empty, and still reads only its day.
        TReportScreenController controller(ItemPaymentAuditReports::OrderedModifiers(), s, quiet());
        QVERIFY(controller.Generate(state));
        break;
    }
    case TReport::TodaysSales:
        frame(ItemPaymentAuditReports::PaymentMethodsDaily());
        break;
    case TReport::CashByCashbox:
        frame(ItemPaymentAuditReports::CashByCashbox());
        break;
    case TReport::VoidedItems:
        frame(ItemPaymentAuditReports::VoidedItems());
        break;
    case TReport::ReopenedOrders:
        frame(ItemPaymentAuditReports::ReOpenedOrders());
        break;
    case TReport::DetailedSalesDay:
        frame(ReportsBetweenDates::SalesByDateDetails());
        break;
    case TReport::SummarizedSalesDay:
        frame(ReportsBetweenDates::SalesByDateSummary());
        break;
    case TReport::ComplimentaryOrdersDay: {
        TReportScreenController controller(ReportsBetweenDates::ComplementaryOrders(), s, quiet());
        QVERIFY(controller.Generate(state));
        break;
    }
    case TReport::ManagerReport: {
        TDailyManagerReportOptions options;
        options.ports.message = [this](const QString &text, TMessageKind) { m_told << text; };
        TDailyManagerReportController controller(s, options);
        QVERIFY(controller.Generate(Day));
        QVERIFY(controller.text().contains(QLatin1String("Cash")));
        break;
    }
    case TReport::Pulse: {
        TPulseOptions options;
        options.clock = [] { return QDateTime(Day, QTime(23, 0)); };
        options.ports.message = [this](const QString &text, TMessageKind) { m_told << text; };
        TPulseController controller(s, options);
        QVERIFY(controller.Generate());
        QCOMPARE(controller.figuresDay(), Day);
        break;
    }
    }
    QVERIFY2(m_told.isEmpty(), qPrintable(m_told.join(u'\n')));
    // A scan of the history would read 20,000 orders or 58,500 lines.
    const qint64 read = reads.total();
    QVERIFY2(read < 8000, qPrintable(QString::number(read)));
}

void tst_HistoryReads::monthOfOrdersReadsNoPayments()
{
    // The detailed sales of a month list every order of it, and none of the payments behind them.
    TReportScreenController controller(ReportsBetweenDates::SalesByDateDetails(), scope(), quiet());
    TReportFilterState state;
    state.Start_Date = Day.addDays(-29);
    state.End_Date = Day;
    TTableReads reads(m_db, {QStringLiteral("OrdersMaster"), QStringLiteral("OrdersPayments")});
    reads.start();
    QVERIFY(controller.Generate(state));
    // 30 days of 400 orders, every 40th force-closed.
    QCOMPARE(controller.details().rowCount(), 30 * 400 - 300);
    QCOMPARE(reads.rows(QStringLiteral("OrdersPayments")), 0);
    QCOMPARE(controller.totals().value(0, QStringLiteral("Total_Qty")).toInt(), 30 * 400 - 300);
}

namespace {

// The text of a PDF as pdftotext reads it, the minute it was printed left out (the two exports may straddle one).
QString pdfText(const QString &path)
{
    QProcess extractor;
    extractor.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!extractor.waitForFinished(60000) || extractor.exitCode() != 0)
        return QStringLiteral("pdftotext failed: ") + QString::fromLocal8Bit(extractor.readAllStandardError());
    static const QRegularExpression printedAt(QStringLiteral("\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d"));
    return QString::fromUtf8(extractor.readAllStandardOutput()).replace(printedAt, QStringLiteral("(printed)"));
}

} // namespace

void tst_HistoryReads::pdfFromArrivingRowsIsThePdfFromWholeRows_data()
{
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QString>("waiter"); // empty: all waiters
    QTest::addColumn<int>("failingRow"); // the row whose reading fails (1-based); 0: none
    QTest::addColumn<bool>("written");
    QTest::newRow("no rows") << Day.addDays(3) << Day.addDays(3) << QString() << 0 << true;
    QTest::newRow("one page") << Day << Day << QStringLiteral("Waiter 3") << 0 << true;
    // Several chunks of rows, laid out ahead on threads while the rest arrive.
    QTest::newRow("a week, many pages") << Day.addDays(-6) << Day << QString() << 0 << true;
    // The second chunk fails: the first pages were already laid out and written.
    QTest::newRow("failure midway") << Day.addDays(-6) << Day << QString() << 1500 << false;
}

void tst_HistoryReads::pdfFromArrivingRowsIsThePdfFromWholeRows()
{
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QString, waiter);
    QFETCH(int, failingRow);
    QFETCH(bool, written);
    TReportDefinition definition = ReportsBetweenDates::SalesByDateDetails();
    if (failingRow > 0)
        definition.DetailSql = QStringLiteral("SELECT d.*, 1 / CASE WHEN row_number() OVER () = %1 THEN 0 ELSE 1 END "
                                              "AS Fault FROM (%2) d")
                                   .arg(failingRow)
                                   .arg(definition.DetailSql);
    TReportFilterState state;
    state.Start_Date = from;
    state.End_Date = to;
    if (!waiter.isEmpty()) {
        state.UserIndex = 1;
        state.UserName = waiter;
        state.KindIndex = 1; // dine-in
    }

    struct TMade {
        TReportOutputResult result;
        QStringList told;
        QStringList files;
        QString text;
        int rows = 0;
        QString totalNet;
    };
    const auto exportPdf = [&](bool arriving) {
        TMade made;
        QTemporaryDir folder;
        TReportScreenOptions options = quiet();
        options.streamPdfRows = arriving;
        options.askPdfFolder = [&folder](const QString &) { return folder.path(); };
        TReportScreenController controller(definition, scope(), options);
        m_told.clear();
        made.result = controller.Output(TReportOutput::Pdf, state);
        // Each export has a folder of its own.
        for (const QString &text : std::as_const(m_told))
            made.told << QString(text).replace(folder.path(), QStringLiteral("<folder>"));
        made.files = QDir(folder.path()).entryList(QDir::Files | QDir::Hidden);
        if (made.result.isDone())
            made.text = pdfText(made.result.FilePath);
        made.rows = controller.details().rowCount();
        made.totalNet = controller.totalsText({QString(), QStringLiteral("Value_Net")});
        return made;
    };
    const TMade whole = exportPdf(false);
    const TMade arriving = exportPdf(true);

    QCOMPARE(arriving.result.isDone(), written);
    QCOMPARE(whole.result.isDone(), written);
    QCOMPARE(arriving.told, whole.told);
    if (!written) {
        // The database's own words, and nothing in the folder: no short PDF, no file being written.
        QCOMPARE(arriving.told.size(), 1);
        QVERIFY2(arriving.told.first().contains(QLatin1String("division by zero")), qPrintable(arriving.told.first()));
        QCOMPARE(arriving.result.Desc, arriving.told.first());
        QCOMPARE(arriving.files, QStringList());
        QCOMPARE(arriving.rows, 0);
        return;
    }
    QCOMPARE(arriving.files, QStringList{QStringLiteral("Sales Report Detailed Between Dates.pdf")});
    QVERIFY(!arriving.text.startsWith(QLatin1String("pdftotext failed")));
    QCOMPARE(arriving.text, whole.text);
    // The grid and the totals panel show what the whole rows showed.
    QCOMPARE(arriving.rows, whole.rows);
    QCOMPARE(arriving.totalNet, whole.totalNet);
    if (from == to && waiter.isEmpty())
        QCOMPARE(arriving.rows, 0);
    else
        QVERIFY(arriving.rows > 0);
}

QTEST_MAIN(tst_HistoryReads)
#include "tst_historyreads.moc"
