// The reports over a long history: every one-day report on the last day, the detailed sales of its month, and the
// detailed sales of the whole year with its A4 pages. The history is N settled orders, 400 a working day (N/400
// days) with their lines, payments, voids and reopens, ending on the day reported on.
//
//     ./scripts/bench reports [--history N] [--runs R] [--year-runs Y] [--painters P] [--layout-threads T]
//                             [--compare] [--keep-pdf FILE] [--explain] [--no-year]
//
// Prints for each report the rows it shows, the median and the 99th percentile of R runs (default 9), and the table
// rows the server read for one run (from its statistics; a report that reads only its dates reads about what it
// shows). The year's report prints, from the tap, the first page and the whole of the PDF as the report screen writes
// it (its rows read on threads of their own while the first pages are laid out and written), then, read whole first
// as before, its query (and the CPU time it took here), when the preview shows
// its first page and when it has laid out the last, when the first page and the last reach the PDF they are written
// to as they are laid out and the CPU time the PDF took on all its threads, how long laying the pages out takes with
// nothing else, its rows laid out ahead and in order (medians and 99th percentiles of Y runs), the process's peak
// memory after the preview and after the PDF, and the machine's load. --layout-threads T lays the rows out ahead on T
// threads (default: as suits the computer; 0: in order, on the layout's own thread); --painters P paints the PDF's
// pages on P threads beside the layout (default: as suits the computer; 0: on the layout's own thread); --compare also
// writes the year's PDF with its rows laid out in order and through Qt's PDF writer; --keep-pdf keeps the last year's
// PDF in FILE. --explain prints the plans of the one-day, the month's and the year's detailed sales queries;
// --no-year leaves the year out. Under scripts/bench --callgrind it counts the instructions of the month's detailed
// sales, the year's PDF as the report screen writes it (from the tap, its rows read as they arrive), the year's query,
// its layout alone (rows ahead, then in order) and its PDF after the query (and, with --compare, laid out in order).
//
// Goals: every one-day report under 100 ms, the month's detailed sales under 150 ms at the 99th percentile; a year's
// detailed report on two CPUs: the first page within 0.5 s of the tap (in the preview and in the PDF), the whole PDF
// within 2.5 s, peak memory 150 MiB or less.
#include "backoffice/DailyManagerReportController.h"
#include "backoffice/ItemPaymentAuditReports.h"
#include "backoffice/PulseController.h"
#include "backoffice/ReportRowsReader.h"
#include "backoffice/ReportsBetweenDates.h"
#include "core/FormatSettingsUnit.h"
#include "core/NamedParameterParser.h"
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
#include "support/TimedParts.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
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

// The timed parts of the reports, counted apart under callgrind.
PELVORO_TIMED_PART(month)
PELVORO_TIMED_PART(query)
PELVORO_TIMED_PART(layout)
PELVORO_TIMED_PART(pdf)
PELVORO_TIMED_PART(layoutInOrder)
PELVORO_TIMED_PART(pdfInOrder)
PELVORO_TIMED_PART(streamedPdf)
PELVORO_TIMED_PARTS_END

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    int historyOrders = 150000, runs = 9, yearRuns = 3, painters = -1, layoutThreads = -1;
    bool explain = false, year = true, compare = false;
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
        else if (args[i] == QLatin1String("--layout-threads") && i + 1 < args.size())
            layoutThreads = std::max(0, args[++i].toInt());
        else if (args[i] == QLatin1String("--compare"))
            compare = true;
        else {
            std::fprintf(stderr, "usage: bench_reports [--history N] [--runs R] [--year-runs Y] [--painters P] "
                                 "[--layout-threads T] [--compare] [--keep-pdf FILE] [--explain] [--no-year]\n");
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
    std::printf("%-34s %8s %10s %10s %12s   %s\n", "report", "rows", "median ms", "p99 ms", "rows read", "goal");
    bool failed = false;
    // Runs `generate` R times (the first also counting the rows read) and prints its line.
    const auto measure = [&](const char *name, const char *goal, const std::function<int()> &generate,
                             void (*marked)() = nullptr) {
        std::vector<double> ms;
        qint64 read = 0;
        int rows = 0;
        for (int run = 0; run < runs; ++run) {
            if (run == 0)
                reads.start();
            QElapsedTimer timer;
            timer.start();
            if (marked)
                marked();
            rows = generate();
            if (marked)
                timedPartEnds();
            ms.push_back(double(timer.nsecsElapsed()) / 1e6);
            if (run == 0)
                read = reads.total();
            if (rows < 0) {
                failed = true;
                return;
            }
        }
        const TFigures f = figures(ms);
        std::printf("%-34s %8d %10.1f %10.1f %12lld   %s\n", name, rows, f.median, f.p99, static_cast<long long>(read),
                    goal);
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

    measure("sold items (day)", "< 100 ms", screenReport(ItemPaymentAuditReports::OrderedItems(), Day, Day));
    measure("sold modifiers (day)", "< 100 ms", screenReport(ItemPaymentAuditReports::OrderedModifiers(), Day, Day));
    measure("today's sales (day)", "< 100 ms", screenReport(ItemPaymentAuditReports::PaymentMethodsDaily(), Day, Day));
    measure("cash by cash box (day)", "< 100 ms", screenReport(ItemPaymentAuditReports::CashByCashbox(), Day, Day));
    measure("voided items (day)", "< 100 ms", screenReport(ItemPaymentAuditReports::VoidedItems(), Day, Day));
    measure("reopened orders (day)", "< 100 ms", screenReport(ItemPaymentAuditReports::ReOpenedOrders(), Day, Day));
    measure("detailed sales (day)", "< 100 ms", screenReport(ReportsBetweenDates::SalesByDateDetails(), Day, Day));
    measure("summarized sales (day)", "< 100 ms", screenReport(ReportsBetweenDates::SalesByDateSummary(), Day, Day));
    measure("manager report (day)", "< 100 ms", [&]() {
        TDailyManagerReportOptions options;
        options.ports = quiet().ports;
        TDailyManagerReportController controller(scope, options);
        return controller.Generate(Day) ? 1 : -1;
    });
    measure("pulse (day)", "< 100 ms", [&]() {
        TPulseOptions options;
        options.clock = [] { return QDateTime(Day, QTime(23, 0)); };
        options.ports = quiet().ports;
        TPulseController controller(scope, options);
        return controller.Generate() ? 1 : -1;
    });
    measure("detailed sales (month)", "p99 <= 150 ms",
            screenReport(ReportsBetweenDates::SalesByDateDetails(), Day.addDays(-29), Day), monthTimedPartBegins);
    measure("summarized sales (month)", "< 300 ms",
            screenReport(ReportsBetweenDates::SalesByDateSummary(), Day.addDays(-29), Day));
    if (failed)
        return 1;
    std::printf(
        "goals: every one-day report < 100 ms; the month's detailed sales p99 <= 150 ms (before: 202 ms median, "
        "314 ms p99 on two CPUs)\n");

    // The year's detailed sales as a user gets it, Y times (--year-runs, default 3), each from the tap: the query,
    // then the preview (pages laid out in one pass into the compact store it keeps, the number of pages filled in
    // when shown; the first page drawn as the screen shows it), then the PDF written page by page as it is laid out,
    // its rows laid out ahead on threads of their own (the number of pages written at the end). With --compare, the
    // same PDF with its rows laid out in order (the path before), and through Qt's PDF writer (in two passes: it
    // cannot go back to a page for the number of pages).
    if (year) {
        const double before = peakMiB();
        std::vector<double> arrivingFirst, arrivingAll, arrivingCpu, query, queryCpu, firstShown, previewAll,
            layoutOnly, layoutOnlyCpu, layoutInOrder, layoutInOrderCpu, firstPdf, pdfAll, pdfCpu, inOrderPdf,
            inOrderCpu, qtPdf, qtCpu;
        int rows = 0, pages = 0;
        double storeMiB = 0, pdfMiB = 0, qtMiB = 0, afterPreview = 0, afterPdf = 0;
        const TReportDefinition detailed = ReportsBetweenDates::SalesByDateDetails();
        // A query of the year's report, its parameters those its SQL names (as the report screen binds them).
        const auto yearQuery = [&](const QString &sql) {
            TReportRowsReader::TQuery q;
            q.sql = TenantFilter::Sql(sql);
            const QStringList named = ParseNamedParameters(q.sql).Names;
            for (const TDatabaseParameter &p : TenantFilter::Parameters(
                     scope.Tenant, {TDatabaseParameter::Date(QStringLiteral("Start_Date"), Day.addDays(-364)),
                                    TDatabaseParameter::Date(QStringLiteral("End_Date"), Day),
                                    TDatabaseParameter::Integer(QStringLiteral("All_Kinds"), 0),
                                    TDatabaseParameter::Integer(QStringLiteral("Order_Kind"), 0),
                                    TDatabaseParameter::Integer(QStringLiteral("All_Waiters"), 0),
                                    TDatabaseParameter::WideString(QStringLiteral("Waiter_Name"), {}, 255)})) {
                if (named.contains(p.Name, Qt::CaseInsensitive))
                    q.parameters << p;
            }
            q.feed = std::make_shared<TReportRowFeed>();
            return q;
        };
        for (int run = 0; run < yearRuns; ++run) {
            // The PDF as the report screen writes it: the rows read on threads of their own while the first pages
            // are laid out and written, from the tap.
            {
                QElapsedTimer tap;
                tap.start();
                const double cpuAtTap = processCpuMs();
                streamedPdfTimedPartBegins();
                TReportRenderer renderer;
                if (!renderer.load(ReportTemplates::TemplatePath(
                        QStringLiteral("en"), QStringLiteral("rep_Sales_Report_Detailed_Between_Dates_A4.fr3"))))
                    return 1;
                QTemporaryDir folder;
                QFile file(folder.filePath(QStringLiteral("year.pdf")));
                if (!folder.isValid() || !file.open(QIODevice::WriteOnly))
                    return 1;
                const QList<TReportRowsReader::TQuery> queries{yearQuery(detailed.DetailSql),
                                                               yearQuery(detailed.TotalsSql)};
                TReportRowsReader reader(db, queries);
                renderer.bind(QStringLiteral("repDS_Details"), TReportDataset(queries.at(0).feed));
                renderer.bind(QStringLiteral("repDS_Totals"), TReportDataset(queries.at(1).feed));
                TPdfPageWriter pdf(file, QStringLiteral("Detailed sales"), {}, painters);
                TReportPageStream stream;
                stream.totalPagesMayWait = true;
                stream.layoutThreads = layoutThreads;
                stream.page = [&](TPreparedPage &&page, int number) {
                    if (number == 1)
                        arrivingFirst.push_back(double(tap.nsecsElapsed()) / 1e6);
                    return pdf.add(page);
                };
                const TStreamedReport made = renderer.prepareStreamed(stream);
                if (!made.errors.isEmpty() || made.stopped || !pdf.finish()) {
                    std::fprintf(stderr, "%s %s\n", qPrintable(made.errors.join(u'\n')), qPrintable(pdf.error()));
                    return 1;
                }
                timedPartEnds();
                arrivingAll.push_back(double(tap.nsecsElapsed()) / 1e6);
                arrivingCpu.push_back(processCpuMs() - cpuAtTap);
            }
            QElapsedTimer tap;
            tap.start();
            const double cpuAtTap = processCpuMs();
            TReportScreenController report(ReportsBetweenDates::SalesByDateDetails(), scope, quiet());
            TReportFilterState year;
            year.Start_Date = Day.addDays(-364);
            year.End_Date = Day;
            queryTimedPartBegins();
            if (!report.Generate(year))
                return 1;
            timedPartEnds();
            query.push_back(double(tap.nsecsElapsed()) / 1e6);
            queryCpu.push_back(processCpuMs() - cpuAtTap);
            const double queryMs = query.back();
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
                stream.layoutThreads = layoutThreads;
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
            // The layout alone, every page let go at once: what the PDF cannot be faster than; its rows laid out
            // ahead, then in order.
            for (const int threads : {layoutThreads, 0}) {
                TReportRenderer renderer;
                if (!load(renderer))
                    return 1;
                TReportPageStream stream;
                stream.totalPagesMayWait = true;
                stream.layoutThreads = threads;
                stream.page = [](TPreparedPage &&, int) { return true; };
                QElapsedTimer timer;
                timer.start();
                const double cpuAtStart = processCpuMs();
                if (threads != 0)
                    layoutTimedPartBegins();
                else
                    layoutInOrderTimedPartBegins();
                renderer.prepareStreamed(stream);
                timedPartEnds();
                (threads != 0 ? layoutOnly : layoutInOrder).push_back(double(timer.nsecsElapsed()) / 1e6);
                (threads != 0 ? layoutOnlyCpu : layoutInOrderCpu).push_back(processCpuMs() - cpuAtStart);
            }
            // Our own writer, the rows laid out ahead (or, comparing, in order); the size of the last one's file.
            const auto ourPdf = [&](int threads, bool timed, std::vector<double> &whole, std::vector<double> &cpu,
                                    std::vector<double> *first) {
                TReportRenderer renderer;
                if (!load(renderer))
                    return false;
                QTemporaryDir folder;
                QFile file(folder.filePath(QStringLiteral("year.pdf")));
                if (!folder.isValid() || !file.open(QIODevice::WriteOnly)) {
                    std::fprintf(stderr, "no file for the PDF\n");
                    return false;
                }
                QElapsedTimer timer;
                timer.start();
                const double cpuAtStart = processCpuMs();
                if (timed)
                    pdfTimedPartBegins();
                else
                    pdfInOrderTimedPartBegins();
                TPdfPageWriter pdf(file, QStringLiteral("Detailed sales"), {}, painters);
                TReportPageStream stream;
                // As the export writes it: laid out once, the number of pages written at the end.
                stream.totalPagesMayWait = true;
                stream.layoutThreads = threads;
                stream.page = [&](TPreparedPage &&page, int number) {
                    if (number == 1 && first)
                        first->push_back(queryMs + double(timer.nsecsElapsed()) / 1e6);
                    return pdf.add(page);
                };
                const TStreamedReport made = renderer.prepareStreamed(stream);
                if (!made.errors.isEmpty() || made.stopped || !pdf.finish()) {
                    std::fprintf(stderr, "%s %s\n", qPrintable(made.errors.join(u'\n')), qPrintable(pdf.error()));
                    return false;
                }
                timedPartEnds();
                whole.push_back(queryMs + double(timer.nsecsElapsed()) / 1e6);
                cpu.push_back(processCpuMs() - cpuAtStart);
                file.close();
                pdfMiB = double(QFileInfo(file).size()) / 1048576.0;
                if (!keepPdf.isEmpty() && run == yearRuns - 1) {
                    QFile::remove(keepPdf);
                    QFile::copy(file.fileName(), keepPdf);
                }
                return true;
            };
            if (!ourPdf(layoutThreads, true, pdfAll, pdfCpu, &firstPdf))
                return 1;
            afterPdf = peakMiB();
            if (compare) {
                if (!ourPdf(0, false, inOrderPdf, inOrderCpu, nullptr))
                    return 1;
                // Qt's PDF writer, each page painted by QPainter as the screen's preview paints it.
                TReportRenderer renderer;
                if (!load(renderer))
                    return 1;
                QTemporaryDir folder;
                const QString path = folder.filePath(QStringLiteral("qt.pdf"));
                QElapsedTimer timer;
                timer.start();
                const double cpuAtStart = processCpuMs();
                QPdfWriter writer(path);
                writer.setResolution(600);
                writer.setCreator(QStringLiteral("bench_reports"));
                QPainter painter;
                TReportPageStream stream;
                stream.layoutThreads = 0;
                stream.page = [&](TPreparedPage &&page, int number) {
                    writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
                    writer.setPageSize(QPageSize(page.size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
                    if (number == 1 ? !painter.begin(&writer) : !writer.newPage())
                        return false;
                    painter.save();
                    painter.scale(writer.logicalDpiX() / 25.4, writer.logicalDpiY() / 25.4);
                    PaintPreparedPage(painter, page);
                    painter.restore();
                    return true;
                };
                const TStreamedReport made = renderer.prepareStreamed(stream);
                if (!made.errors.isEmpty() || made.stopped || !painter.end()) {
                    std::fprintf(stderr, "Qt's PDF writer failed\n");
                    return 1;
                }
                qtPdf.push_back(queryMs + double(timer.nsecsElapsed()) / 1e6);
                qtCpu.push_back(processCpuMs() - cpuAtStart);
                qtMiB = double(QFileInfo(path).size()) / 1048576.0;
            }
        }
        const auto line = [](const char *what, const std::vector<double> &ms, const char *goal = "") {
            if (ms.empty())
                return;
            const TFigures f = figures(ms);
            std::printf("  %-52s median %7.0f ms, p99 %7.0f ms%s\n", what, f.median, f.p99, goal);
        };
        const int threadsUsed = layoutThreads < 0 ? DefaultReportLayoutThreads() : layoutThreads;
        std::printf("detailed sales (year): %d rows, %d A4 pages, %d runs, each from the tap; load %s on %d CPUs; rows "
                    "laid out ahead on %d threads, the PDF's pages painted on %d\n",
                    rows, pages, yearRuns, qPrintable(MachineLoad::average()), QThread::idealThreadCount(), threadsUsed,
                    painters < 0 ? TPdfDocument::defaultPainters() : painters);
        line("first page in the PDF, rows read as they arrive", arrivingFirst, "   goal <= 500 ms");
        line("the whole PDF, rows read as they arrive", arrivingAll, "   goal <= 2500 ms on two CPUs");
        line("  CPU time from the tap, all threads (the server's not counted)", arrivingCpu);
        line("query (rows read whole, the path before)", query);
        line("  its CPU time here (the rest is the server's)", queryCpu);
        line("first page shown in the preview", firstShown, "   goal <= 500 ms");
        line("every page laid out in the preview", previewAll);
        line("laying every page out, nothing else (after the query)", layoutOnly);
        line("  its CPU time, all threads", layoutOnlyCpu);
        line("  the same, the rows laid out in order", layoutInOrder);
        line("  its CPU time", layoutInOrderCpu);
        line("first page in the PDF, rows read whole first", firstPdf);
        line("the whole PDF, rows read whole first", pdfAll);
        line("  CPU time of the PDF after the query, all threads", pdfCpu);
        line("the whole PDF, its rows laid out in order (before)", inOrderPdf);
        line("  CPU time of the PDF after the query, all threads", inOrderCpu);
        line("the whole PDF through Qt's PDF writer", qtPdf);
        line("  CPU time of the PDF after the query, all threads", qtCpu);
        std::printf("  before: 5.67 s on two CPUs (query 0.97 s, the layout on one thread 3.27 s); 13.8 s through Qt's "
                    "writer\n");
        std::printf(
            "  preview pages kept in %.1f MiB; PDF %.1f MiB%s; peak memory %.1f MiB after the preview, %.1f MiB "
            "after the PDF, %.1f MiB in all (%.1f MiB before)   goal <= 150 MiB\n",
            storeMiB, pdfMiB, compare ? qPrintable(QStringLiteral(" (Qt's writer: %1 MiB)").arg(qtMiB, 0, 'f', 1)) : "",
            afterPreview, afterPdf, peakMiB(), before);
    }

    if (explain) {
        const QString sql = QStringLiteral("EXPLAIN (ANALYZE, BUFFERS) ") +
                            TenantFilter::Sql(ReportsBetweenDates::SalesByDateDetails().DetailSql);
        for (const QDate from : {Day, Day.addDays(-29), Day.addDays(-364)}) {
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
