// How long the report renderer takes: an 80 mm tax invoice of 40 lines (the shipped bilingual template, with its
// fee and VAT sub-bands), prepared again and again as a receipt printer would ask for it, and a 20-page A4 list
// with groups, a repeated column header and "Page n of m". Prints the median, the 99th percentile and the
// largest time of each step, and the time to write each as a PDF. Needs no database and no display:
//
//     build/bin/bench_receipt_render [--runs 500]        (or: scripts/bench receipt_render)
#include "reporting/ReportRenderer.h"
#include "reporting/ReportTemplates.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSysInfo>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Prints the reason to stderr and ends the whole process with status 1. Being noreturn lets pdfMs
// call it where it would otherwise have to return a value.
[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench_receipt_render: %s\n", qPrintable(what));
    std::exit(1);
}

// Holds one step's summary in milliseconds; only figures() fills it.
struct TFigures {
    double median = 0;
    double p99 = 0;
    double max = 0;
};

// Takes the timings by value so it sorts its own copy. The median is the element at size/2, which
// is the upper middle for an even count. p99 is index floor(size*0.99), held to the last element:
// 500 runs give index 495, and 10 runs give index 9, the maximum. It needs at least one timing,
// and every caller here passes ten or more.
TFigures figures(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    TFigures f;
    f.median = ms[ms.size() / 2];
    f.p99 = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
    f.max = ms.back();
    return f;
}

// Calls `step` `runs` times and returns each call's wall time in milliseconds, in run order. The
// timer wraps only the call, so the push_back is not counted.
template <typename Step> std::vector<double> time(int runs, Step step)
{
    std::vector<double> ms;
    ms.reserve(size_t(runs));
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return ms;
}

// Prints one row of the Markdown table whose header main prints. The widths 48 and 8 line up with
// that header's columns.
void print(const char *what, const TFigures &f)
{
    std::printf("| %-48s | %8.2f | %8.2f | %8.2f |\n", what, f.median, f.p99, f.max);
}

// Holds pairs of primary-language and second-language dish names. A newline inside a name makes a
// multi-line item cell.
const char *const Items[][2] = {
    {"Mixed Grill", "مشاوي مشكلة"},
    {"Ribeye Steak\nMedium\nMushrooms", "ستيك ريب آي\nمتوسط\nفطر"},
    {"Classic Beef Burger\nExtra Cheese", "برجر لحم كلاسيك\nجبنة إضافية"},
    {"Hummus", "حمص"},
    {"Fattoush", "فتوش"},
    {"Fresh Orange Juice", "عصير برتقال طازج"},
    {"Arabic Coffee", "قهوة عربية"},
    {"Kunafa", "كنافة"},
};

// Fills the invoice template's three datasets and its text, picture and clock fields. The dataset
// and field names must match those the template refers to.
void bindInvoice(TReportRenderer &report, int lines)
{
    QList<QVariantList> items;
    // Line i takes dish i mod 8, so 40 lines cycle the eight dishes five times. The category is
    // i/8+1, so 40 lines make five categories. The quantity runs 1 to 3. Price example: i=10 gives
    // 1+10%9=2 and 100+70%900=170, so "2.170".
    for (int i = 0; i < lines; ++i) {
        const auto &item = Items[i % std::size(Items)];
        // A category heading every eight lines, as a receipt of many dishes has.
        items.append({i + 1, QStringLiteral("Category %1").arg(i / 8 + 1), QStringLiteral("الفئة %1").arg(i / 8 + 1),
                      QString::fromUtf8(item[0]), QString::fromUtf8(item[1]), 1 + i % 3,
                      QStringLiteral("%1.%2").arg(1 + i % 9).arg(100 + i * 7 % 900)});
    }
    // The field list must be in the same order as the values in each row.
    report.bind(QStringLiteral("repDS_ItemsInOrder"),
                TReportDataset({"Serial_Number", "Category_Name_PL", "Category_Name_SL", "Item_Name_PL", "Item_Name_SL",
                                "QTY", "Price"},
                               items));
    // Binds a single master row. Its amounts are three-decimal strings, and the two JSON strings
    // carry the fee and tax breakdowns.
    report.bind(
        QStringLiteral("repDS_OrdersMaster"),
        TReportDataset(
            {"Order_Seq",         "Order_Kind_Desc",  "Order_Upper_Line",
             "Order_Downer_Line", "Close_DateTime",   "Waiter_Name",
             "Cashier_Name",      "Value_Grand",      "Delivery_Charges",
             "Discount",          "Value_ExtraFees",  "Tax_VAT",
             "Value_Net",         "Customer_Cash",    "Customer_Change",
             "Extra_Fees_Json",   "Tax_Summary_Json", "Value_Net_Without_VAT",
             "Order_Tips",        "Value_With_Tips",  "Order_Kind_Desc_SL"},
            {{57,
              "Dine-In",
              "Main Hall",
              "T7",
              QDateTime(QDate(2025, 3, 14), QTime(20, 38)),
              "Sami Nasser",
              "Omar Khalil",
              "212.400",
              "0.000",
              "0.000",
              "21.240",
              "21.240",
              "233.640",
              "240.000",
              "6.360",
              R"({"version":1,"fees":[{"feeId":1,"feeNamePL":"Service Charge","feeNameSL":"رسوم الخدمة","qty":1,)"
              R"("amountExcludingVat":19.309,"vatAmount":1.931,"amountIncludingVat":21.240}]})",
              R"({"version":1,"breakdown":[{"taxCategory":"Standard Rated","taxRate":10.000,"taxableAmount":212.400,)"
              R"("vatAmount":21.240,"grossAmount":233.640},{"taxCategory":"Zero Rated","taxRate":0.000,)"
              R"("taxableAmount":0.000,"vatAmount":0.000,"grossAmount":0.000}]})",
              "212.400",
              "10.000",
              "243.640",
              "محلي"}}));
    report.bind(QStringLiteral("repDS_PaymentsQ"),
                TReportDataset({"Order_PayOption", "Order_PayOption_SL", "Amount"},
                               {{"Card", "بطاقة", "110.000"}, {"Cash", "نقدي", "133.640"}}));
    report.setText(
        u"Mem_RestName_en",
        QStringLiteral("Olive & Ember Grill - Marina Walk\nزيتون وجمر - ممشى المارينا\nVAT No. 220000123400003"));
    report.setText(u"mem_Receipt_Footer", QStringLiteral("Table bookings 1700 0000"));
    report.setText(u"mem_Address_Details", QString());
    report.setText(u"mem_Reprinted", QString());
    // Uses a plain white 300x160 image as the logo, so the picture has something to draw without
    // reading a file.
    QImage logo(300, 160, QImage::Format_RGB32);
    logo.fill(Qt::white);
    report.setPicture(u"img_Logo", logo);
    // Fixes the clock, so any time the report prints is the same on every run.
    report.setClock([] { return QDateTime(QDate(2025, 3, 14), QTime(20, 41)); });
}

// A sales list of the kind the report screens print: grouped by day, a column header on every page.
const char SalesTemplate[] = R"(<report version="1" title="Sales Report Detailed Between Dates">
  <page paper="A4" margins="12 10 12 10" font-size="9">
    <title height="14"><memo width="186" height="10" font-size="16" bold="true">Sales Report Detailed Between Dates</memo></title>
    <pageHeader height="8"><memo width="186" height="6" bold="true">Olive &amp; Ember Grill - Marina Walk</memo>
      <line top="7" width="186" height="0" pen="0.3"/></pageHeader>
    <data dataset="repDS_Details" height="5">
      <header height="6" repeat="true">
        <memo width="20" height="5" bold="true">Order</memo><memo left="20" width="70" height="5" bold="true">Waiter</memo>
        <memo left="90" width="40" height="5" bold="true">Kind</memo><memo left="130" width="56" height="5" bold="true" align="right">Net</memo>
      </header>
      <group condition="repDS_Details.Working_Date">
        <groupHeader height="6"><memo width="186" height="6" bold="true" format="dd/MM/yyyy">[repDS_Details.Working_Date]</memo></groupHeader>
        <groupFooter height="6"><memo left="90" width="96" height="5" bold="true" align="right">[COUNT(repDS_Details)] orders: [SUM(repDS_Details.Value_Net)|#,##0.000]</memo></groupFooter>
      </group>
      <memo width="20" height="5">[repDS_Details.Order_Seq]</memo>
      <memo left="20" width="70" height="5">[repDS_Details.Waiter_Name]</memo>
      <memo left="90" width="40" height="5">[repDS_Details.Order_Kind_Desc]</memo>
      <memo left="130" width="56" height="5" align="right" format="#,##0.000">[repDS_Details.Value_Net]</memo>
    </data>
    <summary height="8"><memo left="90" width="96" height="6" bold="true" align="right" format="#,##0.000">Total [SUM(repDS_Details.Value_Net)]</memo></summary>
    <pageFooter height="6"><memo width="186" height="5" align="center">Page [Page] of [TotalPages]</memo></pageFooter>
  </page>
</report>)";

// The day is i/60, so 800 rows cover days 0 to 13 and the date group changes every 60 rows. Waiter
// and kind cycle with i mod 4. Net example: i=5 gives 5+5=10 and 100+185=285, so "10.285".
void bindSales(TReportRenderer &report, int rows)
{
    const char *waiters[] = {"Sami Nasser", "Layla Haddad", "Rana Aziz", "Omar Khalil"};
    const char *kinds[] = {"Dine-In", "Takeaway", "Direct Delivery", "Delivery Companies"};
    QList<QVariantList> data;
    for (int i = 0; i < rows; ++i)
        data.append({QDate(2025, 3, 1).addDays(i / 60), i + 1, waiters[i % 4], kinds[i % 4],
                     QStringLiteral("%1.%2").arg(5 + i % 40).arg(100 + i * 37 % 900)});
    report.bind(QStringLiteral("repDS_Details"),
                TReportDataset({"Working_Date", "Order_Seq", "Waiter_Name", "Order_Kind_Desc", "Value_Net"}, data));
}

// Writes the already prepared pages to an in-memory buffer, so disk speed is kept out of the
// timing. The timer starts after the buffer opens. `*bytes` gets the PDF size from the latest
// call.
double pdfMs(const TReportRenderer &report, qint64 *bytes)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QElapsedTimer timer;
    timer.start();
    if (!WritePreparedReportPdf(buffer, report.prepared(), {}))
        fail(QStringLiteral("the PDF was not written"));
    *bytes = buffer.size();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    // Falls back to the offscreen platform only when none is set, so the bench needs no display
    // but a caller's own choice still stands.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption runsOption(QStringLiteral("runs"), QStringLiteral("preparations of each report"),
                                        QStringLiteral("n"), QStringLiteral("500"));
    parser.addOption(runsOption);
    parser.addHelpOption();
    parser.process(app);
    // Reads the run count, 500 by default and never fewer than 10. A value that is not a number
    // reads as 0 and so becomes 10.
    const int runs = std::max(10, parser.value(runsOption).toInt());

    const QString invoicePath =
        ReportTemplates::TemplatePath(QStringLiteral("mix"), QStringLiteral("rep_TaxInvoice.fr3"));
    TReportRenderer invoice;
    if (!invoice.load(invoicePath))
        fail(invoice.errorString());
    bindInvoice(invoice, 40);
    // Does one checked preparation before any timing. The timed prepare() calls later ignore their
    // result, so a template or binding error has to surface here.
    if (!invoice.prepare())
        fail(invoice.errors().join(u' '));
    // Takes the height of the first prepared page; the last line reports it as millimetres of
    // roll.
    const double rollLength = invoice.prepared().pages.first().size.height();
    // Runs these 20 preparations untimed, so the measured runs don't carry the cost of first use.
    time(20, [&] { invoice.prepare(); }); // warm the font caches

    std::printf("%s, %s, %d cores; %d runs each\n\n", qPrintable(QSysInfo::prettyProductName()),
                qPrintable(QSysInfo::currentCpuArchitecture()), QThread::idealThreadCount(), runs);
    std::printf("| step (ms)                                        |   median |      p99 |      max |\n");
    std::printf("|--------------------------------------------------|---------:|---------:|---------:|\n");
    // Prepares the same loaded and bound renderer again, so this row times preparation alone.
    print("80 mm tax invoice, 40 lines: prepare", figures(time(runs, [&] { invoice.prepare(); })));
    // Builds a new renderer on each run, so loading and binding are timed too. Its load and
    // prepare results are not checked.
    print("the same: load the template, bind, prepare", figures(time(runs, [&] {
              TReportRenderer fresh;
              fresh.load(invoicePath);
              bindInvoice(fresh, 40);
              fresh.prepare();
          })));
    qint64 invoiceBytes = 0;
    std::vector<double> invoicePdf;
    // Caps the PDF writes at 100. invoiceBytes keeps the size from the last write.
    for (int i = 0; i < std::min(runs, 100); ++i)
        invoicePdf.push_back(pdfMs(invoice, &invoiceBytes));
    print("the same: write the PDF", figures(invoicePdf));

    TReportRenderer sales;
    if (!sales.loadFromData(QByteArray(SalesTemplate), QStringLiteral("sales_A4.fr3")))
        fail(sales.errorString());
    // Starts at 800 rows and grows by 20, binding and preparing again each time, until the list
    // reaches at least 20 pages.
    int rows = 800;
    bindSales(sales, rows);
    sales.prepare();
    // As many rows as fill twenty pages.
    while (sales.prepared().pages.size() < 20) {
        rows += 20;
        bindSales(sales, rows);
        sales.prepare();
    }
    // Only the last preparation's errors are checked.
    if (!sales.errors().isEmpty())
        fail(sales.errors().join(u' '));
    // Uses a tenth as many runs as the invoice, at least 10; for example 500 gives 50. The PDF
    // writes below are capped at 20.
    const int salesRuns = std::max(10, runs / 10);
    print("A4 list, 20 pages: prepare", figures(time(salesRuns, [&] { sales.prepare(); })));
    qint64 salesBytes = 0;
    std::vector<double> salesPdf;
    for (int i = 0; i < std::min(salesRuns, 20); ++i)
        salesPdf.push_back(pdfMs(sales, &salesBytes));
    print("the same: write the PDF", figures(salesPdf));

    // `rows` is the final count left by the growth loop, and the page count comes from the last
    // preparation.
    std::printf("\ninvoice: %.0f mm of roll, PDF %lld bytes; A4 list: %d rows on %lld pages, PDF %lld bytes\n",
                rollLength, static_cast<long long>(invoiceBytes), rows,
                static_cast<long long>(sales.prepared().pages.size()), static_cast<long long>(salesBytes));
    return 0;
}
