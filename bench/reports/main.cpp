// The reports over a long history: every one-day report on the last day, the detailed sales of its month, and the
// detailed sales of the whole year with its A4 pages. The history is N settled orders, 400 a working day (N/400
// days) with their lines, payments, voids and reopens, ending on the day reported on.
//
//     ./scripts/bench reports [--history N] [--runs R] [--year-runs Y] [--painters P] [--keep-pdf FILE] [--explain]
//                             [--no-year]
//
// Prints for each report the rows it shows, the median and the 99th percentile of R runs (default 9), and the table
// rows the server read for one run (from its statistics; a report that reads only its dates reads about what it
// shows). The year's report prints, from the tap, its query, when the preview shows its first page and when it has
// laid out the last, when the first page and the last reach the PDF they are written to as they are laid out and
// the CPU time the PDF took on all its threads, how long laying the pages out takes with nothing else (medians and
// 99th percentiles of Y runs), the process's peak memory after the preview and after the PDF, and the machine's load.
// --painters P paints the PDF's pages on P threads beside the layout (default: as suits the computer; 0: on the
// layout's own thread); --keep-pdf keeps the last year's PDF in FILE. --explain prints the plans of the one-day and the
// month's detailed sales queries; --no-year leaves the year out.
//
// Goals: every one-day report under 100 ms, a month under 300 ms; a year's detailed report: the preview's first page
// under 1 s, the whole PDF in 4 s or less, peak memory 150 MiB or less.
#include "backoffice/DailyManagerReportController.h"
#include "backoffice/ItemPaymentAuditReports.h"
#include "backoffice/PulseController.h"
#include "backoffice/ReportsBetweenDates.h"
#include "core/FormatSettingsUnit.h"
#include "core/Tenant.h"
#include "reporting/PdfDocument.h"
#include "reporting/PreparedPageStore.h"
#include "reporting/ReportPainter.h"
#include "reporting/ReportRenderer.h"
#include "reporting/ReportTemplates.h"
#include "support/MachineLoad.h"
#include "support/OrderHistory.h"
#include "support/OrderTestOutlet.h"
#include "support/TableReads.h"
#include "support/TestDatabase.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <sys/resource.h>
#include <vector>

namespace {

const QDate Day(2024, 5, 30);

double peakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) / 1024.0;
}

struct TFigures {
    double median = 0;
    double p99 = 0;
};

// The CPU time this process has used, on every thread: the PDF's own work, much less moved by other programs on a
// shared machine than the time on the clock.
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

TFigures figures(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))]};
}

// Whether a report screen told the user something: no report of the benchmark should have to.
bool g_told = false;

TReportScreenOptions quiet()
{
    TReportScreenOptions options;
    options.ports.message = [](const QString &text, TMessageKind) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        g_told = true;
    };
    options.fetchUsers = [](const TTerminalScope &, const QString &, QObject *, TReportUsersDone done) {
        done(QStringList(), QString());
    };
    return options;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    int historyOrders = 150000, runs = 9, yearRuns = 3, painters = -1;
    bool explain = false, year = true;
    QString keepPdf;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--explain"))
            explain = true;
        else if (args[i] == QLatin1String("--no-year"))
            year = false;
        else if (args[i] == QLatin1String("--year-runs") && i + 1 < args.size())
            yearRuns = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--history") && i + 1 < args.size())
            historyOrders = args[++i].toInt();
        else if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--keep-pdf") && i + 1 < args.size())
            keepPdf = args[++i];
        else if (args[i] == QLatin1String("--painters") && i + 1 < args.size())
            painters = std::max(0, args[++i].toInt());
        else {
            std::fprintf(stderr, "usage: bench_reports [--history N] [--runs R] [--year-runs Y] [--painters P] "
                                 "[--explain] [--no-year]\n");
            return 2;
        }
    }
    QString why;
    auto tdb = TestDatabase::create(&why);
    if (!tdb) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    tdb->applySchema();
    QSqlDatabase db = OrderTestOutlet::connect(*tdb, QStringLiteral("bench"));
    OrderTestOutlet::seed(db);
    FormatSettings::ApplyFormatSettings(3);
    const TTenant tenant =
        TTenant::fromIds(OrderTestOutlet::CustomerId, OrderTestOutlet::RestaurantId, OrderTestOutlet::OutletId);
    OrderHistory::TSettledOrders history;
    history.Orders = historyOrders;
    history.LastDay = Day;
    if (!OrderHistory::SeedSettledOrders(db, tenant, history, &why)) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }

    TTerminalScope scope;
    scope.Connection = db;
    scope.Tenant = tenant;
    scope.LoggedIn_Waiter_ID = QStringLiteral("1");
    scope.LoggedIn_Waiter_Name = QStringLiteral("Layla Haddad");
    scope.Currency_Decimals = 3;
    scope.Report_Header = QStringLiteral("Corvane Grill");
    scope.WorkingDateReader = [] { return QDateTime(Day, QTime(0, 0)); };

    TTableReads reads(db, {QStringLiteral("OrdersMaster"), QStringLiteral("OrdersDetails"),
                           QStringLiteral("OrdersPayments"), QStringLiteral("AfterKitchenVoids"),
                           QStringLiteral("ReOpenedOrders")});
    std::printf("reports over %d settled orders of history (%d a day), the day %s; load %s\n", historyOrders,
                history.PerDay, qPrintable(Day.toString(Qt::ISODate)), qPrintable(MachineLoad::average()));
    std::printf("%-34s %8s %10s %10s %12s\n", "report", "rows", "median ms", "p99 ms", "rows read");
    bool failed = false;
    // Runs `generate` R times (the first also counting the rows read) and prints its line.
    const auto measure = [&](const char *name, const std::function<int()> &generate) {
        std::vector<double> ms;
        qint64 read = 0;
        int rows = 0;
        for (int run = 0; run < runs; ++run) {
            if (run == 0)
                reads.start();
            QElapsedTimer timer;
            timer.start();
            rows = generate();
            ms.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (run == 0)
                read = reads.total();
            if (rows < 0) {
                failed = true;
                return;
            }
        }
        const TFigures f = figures(ms);
        std::printf("%-34s %8d %10.1f %10.1f %12lld\n", name, rows, f.median, f.p99, static_cast<long long>(read));
    };
    const auto screenReport = [&](const TReportDefinition &definition, QDate from, QDate to) {
        return [&scope, definition, from, to]() {
            TReportScreenController controller(definition, scope, quiet());
            TReportFilterState state;
            state.Start_Date = from;
            state.End_Date = to;
            return controller.Generate(state) ? int(controller.details().rowCount()) : -1;
        };
    };

    measure("sold items (day)", screenReport(ItemPaymentAuditReports::OrderedItems(), Day, Day));
    measure("sold modifiers (day)", screenReport(ItemPaymentAuditReports::OrderedModifiers(), Day, Day));
    measure("today's sales (day)", screenReport(ItemPaymentAuditReports::PaymentMethodsDaily(), Day, Day));
    measure("cash by cash box (day)", screenReport(ItemPaymentAuditReports::CashByCashbox(), Day, Day));
    measure("voided items (day)", screenReport(ItemPaymentAuditReports::VoidedItems(), Day, Day));
    measure("reopened orders (day)", screenReport(ItemPaymentAuditReports::ReOpenedOrders(), Day, Day));
    measure("detailed sales (day)", screenReport(ReportsBetweenDates::SalesByDateDetails(), Day, Day));
    measure("summarized sales (day)", screenReport(ReportsBetweenDates::SalesByDateSummary(), Day, Day));
    measure("manager report (day)", [&]() {
        TDailyManagerReportOptions options;
        options.ports = quiet().ports;
        TDailyManagerReportController controller(scope, options);
        return controller.Generate(Day) ? 1 : -1;
    });
    measure("pulse (day)", [&]() {
        TPulseOptions options;
        options.clock = [] { return QDateTime(Day, QTime(23, 0)); };
        options.ports = quiet().ports;
        TPulseController controller(scope, options);
        return controller.Generate() ? 1 : -1;
    });
    measure("detailed sales (month)", screenReport(ReportsBetweenDates::SalesByDateDetails(), Day.addDays(-29), Day));
    measure("summarized sales (month)", screenReport(ReportsBetweenDates::SalesByDateSummary(), Day.addDays(-29), Day));
    if (failed)
        return 1;

    // The year's detailed sales as a user gets it, Y times (--year-runs, default 3), each from the tap: the query,
    // then the preview (pages laid out in one pass into the compact store it keeps, the number of pages filled in
    // when shown; the first page drawn as the screen shows it), then the PDF written page by page as it is laid out
    // (the first pass only counts the pages, as the footer prints their number).
    if (year) {
        const double before = peakMiB();
        std::vector<double> query, firstShown, previewAll, layoutOnly, firstPdf, pdfAll, pdfCpu;
        int rows = 0, pages = 0;
        double storeMiB = 0, pdfMiB = 0, afterPreview = 0;
        for (int run = 0; run < yearRuns; ++run) {
            QElapsedTimer tap;
            tap.start();
            TReportScreenController report(ReportsBetweenDates::SalesByDateDetails(), scope, quiet());
            TReportFilterState year;
            year.Start_Date = Day.addDays(-364);
            year.End_Date = Day;
            if (!report.Generate(year))
                return 1;
            query.push_back(double(tap.nsecsElapsed()) / 1e6);
            rows = report.details().rowCount();
            // The rows as the report screen hands them to the template: read where they are.
            const auto dataset = [](const TCapturedRecordset &captured) {
                QStringList columns;
                for (int c = 0; c < captured.columnCount(); ++c)
                    columns << captured.columnName(c);
                return TReportDataset(columns, captured.rowCount(),
                                      [captured](int row, int column) { return captured.value(row, column); });
            };
            const auto load = [&](TReportRenderer &renderer) {
                if (!renderer.load(ReportTemplates::TemplatePath(
                        QStringLiteral("en"), QStringLiteral("rep_Sales_Report_Detailed_Between_Dates_A4.fr3")))) {
                    std::fprintf(stderr, "%s\n", qPrintable(renderer.errorString()));
                    return false;
                }
                renderer.bind(QStringLiteral("repDS_Details"), dataset(report.details()));
                renderer.bind(QStringLiteral("repDS_Totals"), dataset(report.totals()));
                return true;
            };
            {
                TReportRenderer renderer;
                if (!load(renderer))
                    return 1;
                TPreparedPageStore store;
                TReportPageStream stream;
                stream.totalPagesMayWait = true;
                stream.page = [&](TPreparedPage &&page, int number) {
                    store.append(page);
                    if (number == 1) {
                        TPreparedPage shown = store.page(0);
                        shown.fillTotalPages(0);
                        // A landscape A4 page as wide as a 1024-pixel screen.
                        const QImage drawn = RenderPreparedPage(shown, 88);
                        if (drawn.isNull())
                            return false;
                        firstShown.push_back(double(tap.nsecsElapsed()) / 1e6);
                    }
                    return true;
                };
                const TStreamedReport made = renderer.prepareStreamed(stream);
                if (!made.errors.isEmpty() || made.stopped) {
                    std::fprintf(stderr, "%s\n", qPrintable(made.errors.join(u'\n')));
                    return 1;
                }
                previewAll.push_back(double(tap.nsecsElapsed()) / 1e6);
                pages = made.pages;
                storeMiB = double(store.bytes()) / 1048576.0;
                afterPreview = peakMiB();
            }
            {
                // The layout alone, every page let go at once: what the PDF cannot be faster than on one thread.
                TReportRenderer renderer;
                if (!load(renderer))
                    return 1;
                TReportPageStream stream;
                stream.totalPagesMayWait = true;
                stream.page = [](TPreparedPage &&, int) { return true; };
                QElapsedTimer timer;
                timer.start();
                renderer.prepareStreamed(stream);
                layoutOnly.push_back(double(timer.nsecsElapsed()) / 1e6);
            }
            TReportRenderer renderer;
            if (!load(renderer))
                return 1;
            QTemporaryDir folder;
            QFile file(folder.filePath(QStringLiteral("year.pdf")));
            if (!folder.isValid() || !file.open(QIODevice::WriteOnly)) {
                std::fprintf(stderr, "no file for the PDF\n");
                return 1;
            }
            QElapsedTimer timer;
            timer.start();
            const double cpuAtStart = processCpuMs();
            const double queryMs = query.back();
            TPdfPageWriter pdf(file, QStringLiteral("Detailed sales"), {}, painters);
            TReportPageStream stream;
            // As the export writes it: laid out once, the number of pages written at the end.
            stream.totalPagesMayWait = true;
            stream.page = [&](TPreparedPage &&page, int number) {
                if (number == 1)
                    firstPdf.push_back(queryMs + double(timer.nsecsElapsed()) / 1e6);
                return pdf.add(page);
            };
            const TStreamedReport made = renderer.prepareStreamed(stream);
            if (!made.errors.isEmpty() || made.stopped || !pdf.finish()) {
                std::fprintf(stderr, "%s %s\n", qPrintable(made.errors.join(u'\n')), qPrintable(pdf.error()));
                return 1;
            }
            pdfAll.push_back(queryMs + double(timer.nsecsElapsed()) / 1e6);
            pdfCpu.push_back(processCpuMs() - cpuAtStart);
            file.close();
            pdfMiB = double(QFileInfo(file).size()) / 1048576.0;
            if (!keepPdf.isEmpty() && run == yearRuns - 1) {
                QFile::remove(keepPdf);
                QFile::copy(file.fileName(), keepPdf);
            }
        }
        const auto line = [](const char *what, const std::vector<double> &ms) {
            const TFigures f = figures(ms);
            std::printf("  %-44s median %8.0f ms, p99 %8.0f ms\n", what, f.median, f.p99);
        };
        std::printf(
            "detailed sales (year): %d rows, %d A4 pages, %d runs, each from the tap; load %s on %d CPUs; the PDF's "
            "pages painted on %d threads beside the layout\n",
            rows, pages, yearRuns, qPrintable(MachineLoad::average()), QThread::idealThreadCount(),
            painters < 0 ? TPdfDocument::defaultPainters() : painters);
        line("query", query);
        line("first page shown in the preview", firstShown);
        line("every page laid out in the preview", previewAll);
        line("laying every page out, nothing else (after the query)", layoutOnly);
        line("first page in the PDF", firstPdf);
        line("the whole PDF", pdfAll);
        line("CPU time of the PDF after the query, all threads", pdfCpu);
        std::printf(
            "  goal: the whole PDF in 4 s or less; before: 13.8 s (query 0.8 s, counting the pages 1.1 s, about "
            "11 s in Qt's PDF writer)\n");
        std::printf("  preview pages kept in %.1f MiB; PDF %.1f MiB; peak memory %.1f MiB after the preview, %.1f MiB "
                    "after the PDF (%.1f MiB before)\n",
                    storeMiB, pdfMiB, afterPreview, peakMiB(), before);
    }

    if (explain) {
        const QString sql = QStringLiteral("EXPLAIN (ANALYZE, BUFFERS) ") +
                            TenantFilter::Sql(ReportsBetweenDates::SalesByDateDetails().DetailSql);
        for (const QDate from : {Day, Day.addDays(-29)}) {
            std::printf("plan of the detailed sales from %s:\n", qPrintable(from.toString(Qt::ISODate)));
            TSqlStatement plan(
                db, sql,
                TenantFilter::Parameters(scope.Tenant,
                                         {TDatabaseParameter::Date(QStringLiteral("Start_Date"), from),
                                          TDatabaseParameter::Date(QStringLiteral("End_Date"), Day),
                                          TDatabaseParameter::Integer(QStringLiteral("All_Kinds"), 0),
                                          TDatabaseParameter::Integer(QStringLiteral("Order_Kind"), 0),
                                          TDatabaseParameter::Integer(QStringLiteral("All_Waiters"), 0),
                                          TDatabaseParameter::WideString(QStringLiteral("Waiter_Name"), {}, 255)}));
            plan.exec();
            while (plan.next())
                std::printf("%s\n", qPrintable(plan.value(0).toString()));
        }
    }
    return g_told ? 1 : 0;
}
