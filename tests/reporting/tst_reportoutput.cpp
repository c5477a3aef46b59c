#include "ReportFixtures.h"
#include "reporting/PrintSpooler.h"
#include "reporting/ReportLayoutCache.h"
#include "reporting/ReportOutputService.h"
#include "reporting/ReportPainter.h"
#include "reporting/ReportTextLayout.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <sys/mount.h>

using namespace ReportFixtures;

namespace {

// Stands where the station's printers are: two queues, and a record of what reached them.
class TRecordingSink : public TReportOutputSink
{
public:
    QStringList installed = {QStringLiteral("Receipt_80"), QStringLiteral("Office_A4")};
    QString defaultName = QStringLiteral("Office_A4");
    QStringList calls; // "print <printer> <dialog>" or "preview <printer>"
    int pages = 0;

    QStringList printerNames(TPrintBatch &) override { return installed; }
    QString defaultPrinterName(TPrintBatch &) override { return defaultName; }
    // As the print system does: the queue named exactly, or the default one.
    TReportOutputResult print(const TPreparedReport &report, const TReportPrintJob &job, TPrintBatch &) override
    {
        const QString printer = job.UseDefaultPrinter ? defaultName : job.PrinterName;
        if (printer.isEmpty())
            return TReportOutputResult::Failed(QStringLiteral("No default printer is set on this computer."));
        if (!installed.contains(printer))
            return TReportOutputResult::Failed(
                QStringLiteral("The printer \"%1\" is not installed on this station.").arg(printer));
        calls << QStringLiteral("print %1 %2").arg(printer, job.ShowPrintDialog ? "dialog" : "silent");
        pages = int(report.pages.size());
        return TReportOutputResult::Done();
    }
    TReportOutputResult preview(const TPreparedReport &report, const TReportPrintJob &job, TPrintSpooler *) override
    {
        calls << QStringLiteral("preview %1").arg(job.PrinterName).trimmed();
        pages = int(report.pages.size());
        return TReportOutputResult::Done();
    }
    bool opens = true;
    bool openDocument(const QString &path) override
    {
        calls << QStringLiteral("open %1").arg(QFileInfo(path).fileName());
        return opens;
    }
};

// A service over a spooler that prints at once, as the tests of what the papers become need.
struct TPrinting {
    explicit TPrinting(std::shared_ptr<TReportOutputSink> sink, std::function<QDateTime()> clock = {})
        : spooler(std::move(sink), TPrintSpooler::TLimits(), TPrintSpooler::TMode::Inline),
          service(&spooler, std::move(clock))
    {}
    // Prints and waits for the outcome: Done with the file written, or Failed with the reason.
    TReportOutputResult output(const TPreparedReport &report, const TReportOutputRequest &request)
    {
        TReportOutputResult outcome;
        TPaperHooks hooks;
        hooks.settled = [&outcome](const TPaperStatus &status) {
            outcome = status.State == TPaperState::Printed ? TReportOutputResult::Done(status.FilePath)
                                                           : TReportOutputResult::Failed(status.Reason);
            return true;
        };
        const TReportOutputResult handed = service.output(report, request, std::move(hooks));
        return handed.isDone() && handed.PaperId > 0 ? outcome : handed;
    }
    TPrintSpooler spooler;
    TReportOutputService service;
};

QString pdfText(const QString &path)
{
    QProcess extractor;
    extractor.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), path, QStringLiteral("-")});
    if (!extractor.waitForFinished(30000) || extractor.exitCode() != 0)
        return QStringLiteral("pdftotext failed: ") + QString::fromLocal8Bit(extractor.readAllStandardError());
    return QString::fromUtf8(extractor.readAllStandardOutput());
}

QString pdfInfo(const QString &path, const QString &option = QString())
{
    QProcess info;
    QStringList arguments;
    if (!option.isEmpty())
        arguments << option;
    info.start(QStringLiteral("pdfinfo"), arguments << path);
    info.waitForFinished(30000);
    return QString::fromUtf8(info.readAllStandardOutput());
}

// The page as Qt draws laid-out text itself: every line of every text through QTextLayout, the fills, frames and
// lines as the report paints them.
void paintAsQtDrawsText(QPainter &painter, const TPreparedPage &page)
{
    TPreparedPage rest = page;
    for (TPreparedItem &item : rest.items) {
        if (item.kind == TPreparedItem::Kind::Text)
            item.text.clear();
    }
    PaintPreparedPage(painter, rest);
    for (const TPreparedItem &item : page.items) {
        if (item.kind != TPreparedItem::Kind::Text || item.text.isEmpty())
            continue;
        const TReportTextLayout layout(item.text, item.font, item.rect.width() - 2 * item.padding, item.align,
                                       item.directionMode, item.direction, item.wordWrap);
        painter.save();
        painter.translate(PreparedTextBounds(item).topLeft() - layout.boundsMm().topLeft());
        painter.scale(1 / TReportTextLayout::UnitsPerMm, 1 / TReportTextLayout::UnitsPerMm);
        painter.setPen(item.color);
        for (int i = 0; i < layout.paragraphCount(); ++i)
            layout.paragraph(i).draw(&painter, QPointF(0, 0));
        painter.restore();
    }
}

bool writeAsQtDrawsText(const QString &path, const TPreparedReport &report)
{
    QPdfWriter writer(path);
    writer.setResolution(600);
    QPainter painter;
    for (qsizetype i = 0; i < report.pages.size(); ++i) {
        const TPreparedPage &page = report.pages.at(i);
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
        writer.setPageSize(QPageSize(page.size, QPageSize::Millimeter, QString(), QPageSize::ExactMatch));
        if (i == 0 ? !painter.begin(&writer) : !writer.newPage())
            return false;
        painter.save();
        painter.scale(writer.logicalDpiX() / 25.4, writer.logicalDpiY() / 25.4);
        paintAsQtDrawsText(painter, page);
        painter.restore();
    }
    return painter.end();
}

// Every page of a PDF as pictures of 100 dots per inch.
QList<QImage> pdfPictures(const QString &path)
{
    QTemporaryDir dir;
    QProcess renderer;
    renderer.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("100"), QStringLiteral("-png"),
                                                path, dir.filePath(QStringLiteral("page"))});
    if (!renderer.waitForFinished(60000) || renderer.exitCode() != 0)
        return {};
    QList<QImage> pictures;
    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("page*.png")}, QDir::Files, QDir::Name);
    for (const QString &file : files)
        pictures << QImage(dir.filePath(file)).convertToFormat(QImage::Format_RGB32);
    return pictures;
}

// How many pixels of one picture have no pixel of the other, at the same place or one dot beside it, within a
// quarter of a colour's range. The renderer puts a glyph on whole rows of dots: two glyphs a thousandth of a
// millimetre apart may land a row apart, a glyph astray by more than a dot does not match.
int differentPixels(const QImage &a, const QImage &b)
{
    const auto near = [](QRgb p, QRgb q) {
        return std::abs(qRed(p) - qRed(q)) <= 64 && std::abs(qGreen(p) - qGreen(q)) <= 64 &&
               std::abs(qBlue(p) - qBlue(q)) <= 64;
    };
    const auto unmatched = [&near](const QImage &one, const QImage &other) {
        int count = 0;
        for (int y = 0; y < one.height(); ++y) {
            for (int x = 0; x < one.width(); ++x) {
                const QRgb p = one.pixel(x, y);
                bool matched = false;
                for (int dy = -1; dy <= 1 && !matched; ++dy) {
                    for (int dx = -1; dx <= 1 && !matched; ++dx) {
                        const int ox = x + dx, oy = y + dy;
                        matched = ox >= 0 && oy >= 0 && ox < other.width() && oy < other.height() &&
                                  near(p, other.pixel(ox, oy));
                    }
                }
                count += !matched;
            }
        }
        return count;
    };
    return std::max(unmatched(a, b), unmatched(b, a));
}

} // namespace

class tst_ReportOutput : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void printerChoice_data();
    void printerChoice();
    void noSpoolerPrintsNothing();
    void pdfFolderAsTheStationPrinter();
    void pdfFolderNamesNeverRunOut();
    void pdfFolderOnAFullDisk();
    void pdfHoldsTheReceipt();
    void streamedPdfHoldsTheWholeReport();
    void streamedPdfLeavesNoFileWhenItFails_data();
    void streamedPdfLeavesNoFileWhenItFails();
    void pdfNeverOverwrites();
    void pdfOpenedAfterwards();
    void pdfNameStaysInItsFolder();
    void pdfNameFitsTheFileSystem_data();
    void pdfNameFitsTheFileSystem();
    void pdfProperties();
    void pdfEmbedsEachPictureOnce();
    void linesShapedDirectlyStandWhereTheLayoutPutsThem();
    void pdfTextAsQtDrawsIt_data();
    void pdfTextAsQtDrawsIt();
};

void tst_ReportOutput::printerChoice_data()
{
    QTest::addColumn<QString>("printer");
    QTest::addColumn<bool>("useDefault");
    QTest::addColumn<bool>("preview");
    QTest::addColumn<bool>("dialog");
    QTest::addColumn<QString>("defaultName");
    QTest::addColumn<QString>("failure"); // empty when done
    QTest::addColumn<QStringList>("calls");

    QTest::newRow("station printer") << "Receipt_80" << false << false << false << "Office_A4"
                                     << "" << QStringList{"print Receipt_80 silent"};
    QTest::newRow("name with spaces around") << " Receipt_80 " << false << false << false << "Office_A4"
                                             << "" << QStringList{"print Receipt_80 silent"};
    QTest::newRow("A4 with the print dialog") << "Office_A4" << false << false << true << "Office_A4"
                                              << "" << QStringList{"print Office_A4 dialog"};
    QTest::newRow("no printer chosen") << "" << false << false << false << "Office_A4"
                                       << "No printer is chosen for this station." << QStringList{};
    QTest::newRow("printer no longer installed")
        << "Kitchen_80" << false << false << false << "Office_A4"
        << "The printer \"Kitchen_80\" is not installed on this station." << QStringList{};
    QTest::newRow("another letter case is another queue")
        << "receipt_80" << false << false << false << "Office_A4"
        << "The printer \"receipt_80\" is not installed on this station." << QStringList{};
    QTest::newRow("test receipt on the default printer") << "Receipt_80" << true << false << true << "Office_A4"
                                                         << "" << QStringList{"print Office_A4 dialog"};
    QTest::newRow("no default printer") << "" << true << false << false << ""
                                        << "No default printer is set on this computer." << QStringList{};
    QTest::newRow("training preview") << "Receipt_80" << false << true << false << "Office_A4"
                                      << "" << QStringList{"preview Receipt_80"};
    // The print system is not asked before a preview: printing from it starts at the station's printer, which the
    // print dialog finds or not.
    QTest::newRow("preview needs no printer") << "Kitchen_80" << false << true << false << "Office_A4"
                                              << "" << QStringList{"preview Kitchen_80"};
}

void tst_ReportOutput::printerChoice()
{
    QFETCH(QString, printer);
    QFETCH(bool, useDefault);
    QFETCH(bool, preview);
    QFETCH(bool, dialog);
    QFETCH(QString, defaultName);
    QFETCH(QString, failure);
    QFETCH(QStringList, calls);
    auto sink = std::make_shared<TRecordingSink>();
    sink->defaultName = defaultName;
    TPrinting printing(sink);
    TReportOutputRequest request;
    request.PrinterName = printer;
    request.UseDefaultPrinter = useDefault;
    request.Preview = preview;
    request.ShowPrintDialog = dialog;
    const TReportOutputResult result = printing.output(sampleReceipt(), request);
    QCOMPARE(result.isDone(), failure.isEmpty());
    QCOMPARE(result.Desc, failure);
    QCOMPARE(sink->calls, calls);
    if (!calls.isEmpty())
        QCOMPARE(sink->pages, 1);
}

void tst_ReportOutput::noSpoolerPrintsNothing()
{
    TReportOutputService service(nullptr);
    TReportOutputRequest request;
    request.PrinterName = QStringLiteral("Receipt_80");
    QCOMPARE(service.output(sampleReceipt(), request).Desc, QStringLiteral("Printing is not set up on this terminal."));
    request.Preview = true;
    QCOMPARE(service.output(sampleReceipt(), request).Desc,
             QStringLiteral("The preview is not available on this station."));
    // A file the user asked for is still written.
    QTemporaryDir dir;
    QVERIFY(service.exportPdf(sampleReceipt(), dir.path(), QStringLiteral("kept")).isDone());
}

// A station whose printer is "PDF:<folder>" writes each document there as a file of its own, named after the
// document and the moment, readable by this user only; the test receipt still goes to the system's default printer,
// and a preview needs no printer.
void tst_ReportOutput::pdfFolderAsTheStationPrinter()
{
    QTemporaryDir dir;
    auto sink = std::make_shared<TRecordingSink>();
    QDateTime now(QDate(2025, 3, 14), QTime(20, 38, 1, 123));
    TPrinting service(sink, [&now] { return now; });
    TReportOutputRequest request;
    request.PrinterName = QStringLiteral("PDF:") + dir.path();
    request.DocumentName = QStringLiteral("Tax Invoice");
    const TReportOutputResult first = service.output(sampleReceipt(), request);
    QVERIFY2(first.isDone(), qPrintable(first.Desc));
    QCOMPARE(first.FilePath, dir.filePath(QStringLiteral("Tax Invoice 2025-03-14 20-38-01-123.pdf")));
    QVERIFY(pdfText(first.FilePath).contains(QStringLiteral("TAX INVOICE"), Qt::CaseInsensitive));
    QCOMPARE(QFileInfo(first.FilePath).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The same moment: numbered, the first left as it was.
    const qint64 size = QFileInfo(first.FilePath).size();
    const TReportOutputResult second = service.output(sampleReceipt(), request);
    QCOMPARE(second.FilePath, dir.filePath(QStringLiteral("Tax Invoice 2025-03-14 20-38-01-123 (2).pdf")));
    QCOMPARE(QFileInfo(first.FilePath).size(), size);
    now = now.addMSecs(1);
    QCOMPARE(service.output(sampleReceipt(), request).FilePath,
             dir.filePath(QStringLiteral("Tax Invoice 2025-03-14 20-38-01-124.pdf")));
    QVERIFY(sink->calls.isEmpty());

    request.Preview = true;
    QVERIFY(service.output(sampleReceipt(), request).isDone());
    QCOMPARE(sink->calls, QStringList{"preview"});
    request.Preview = false;
    request.UseDefaultPrinter = true;
    QVERIFY(service.output(sampleReceipt(), request).isDone());
    QCOMPARE(sink->calls.last(), QStringLiteral("print Office_A4 silent"));
    request.UseDefaultPrinter = false;

    request.PrinterName = QStringLiteral("PDF: ");
    QCOMPARE(service.output(sampleReceipt(), request).Desc,
             QStringLiteral("No folder is set for this station's PDF documents."));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 3);

    // A folder that is not there yet is made, for this user only (its parents as the system makes them).
    const QString missing = dir.filePath(QStringLiteral("documents/station-1"));
    request.PrinterName = QStringLiteral("PDF:") + missing;
    const TReportOutputResult made = service.output(sampleReceipt(), request);
    QVERIFY2(made.isDone(), qPrintable(made.Desc));
    QCOMPARE(QFileInfo(made.FilePath).absolutePath(), missing);
    QCOMPARE(QFileInfo(missing).permissions() &
                 ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // A folder that cannot be made: said so, nothing written.
    QFile blocker(dir.filePath(QStringLiteral("a-file")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    request.PrinterName = QStringLiteral("PDF:") + dir.filePath(QStringLiteral("a-file/documents"));
    QCOMPARE(service.output(sampleReceipt(), request).Desc,
             QStringLiteral("The folder %1 for this station's PDF documents could not be created.")
                 .arg(dir.filePath(QStringLiteral("a-file/documents"))));
}

// A station's PDF folder on a disk with no room left: the paper fails, naming the folder and saying why in words a
// manager acts on, and no half-written file is left behind. The disk is a small tmpfs of the test's own, filled up.
void tst_ReportOutput::pdfFolderOnAFullDisk()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("documents"));
    QVERIFY(QDir().mkpath(folder));
    if (::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=512k,mode=0700") !=
        0)
        QSKIP(qPrintable(QStringLiteral("no small disk of the test's own (mount: %1)")
                             .arg(QString::fromLocal8Bit(std::strerror(errno)))));
    const auto unmount = qScopeGuard([&folder] { ::umount2(QFile::encodeName(folder).constData(), MNT_DETACH); });
    QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
    QVERIFY(filler.open(QIODevice::WriteOnly));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    filler.close();

    TPrinting service(std::make_shared<TRecordingSink>(),
                      [] { return QDateTime(QDate(2025, 3, 14), QTime(20, 38, 1, 123)); });
    TReportOutputRequest request;
    request.PrinterName = QStringLiteral("PDF:") + folder;
    request.DocumentName = QStringLiteral("Tax Invoice");
    const TReportOutputResult result = service.output(sampleReceipt(), request);
    QVERIFY(!result.isDone());
    QCOMPARE(result.Desc,
             QStringLiteral("The PDF file Tax Invoice 2025-03-14 20-38-01-123.pdf could not be written: no "
                            "space left on the disk of the folder %1.")
                 .arg(folder));
    QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("filler")});
}

// About three days of a busy station's invoices, all of one title and written in the same millisecond (the worst
// case): every one gets a file of its own, owner-only, and none is lost or overwritten.
void tst_ReportOutput::pdfFolderNamesNeverRunOut()
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("invoices"));
    TPrinting service(std::make_shared<TRecordingSink>(),
                      [] { return QDateTime(QDate(2025, 3, 14), QTime(20, 38, 1, 123)); });
    TPreparedReport invoice;
    invoice.title = QStringLiteral("Tax Invoice");
    invoice.pages.append(TPreparedPage{QSizeF(80, 40), {}});
    TReportOutputRequest request;
    request.PrinterName = QStringLiteral("PDF:") + folder;
    request.DocumentName = invoice.title;
    QSet<QString> written;
    for (int i = 0; i < 1001; ++i) {
        const TReportOutputResult r = service.output(invoice, request);
        QVERIFY2(r.isDone(), qPrintable(QStringLiteral("document %1: %2").arg(i + 1).arg(r.Desc)));
        written.insert(r.FilePath);
    }
    QCOMPARE(written.size(), 1001);
    QCOMPARE(written.contains(QDir(folder).filePath(QStringLiteral("Tax Invoice 2025-03-14 20-38-01-123 (1001).pdf"))),
             true);
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden);
    QCOMPARE(files.size(), 1001);
    for (const QFileInfo &file : files) {
        QVERIFY2((file.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser)) ==
                     (QFileDevice::ReadOwner | QFileDevice::WriteOwner),
                 qPrintable(file.fileName()));
        QVERIFY2(file.size() > 0, qPrintable(file.fileName()));
    }
    QCOMPARE(QFileInfo(folder).permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void tst_ReportOutput::pdfHoldsTheReceipt()
{
    QTemporaryDir dir;
    TPrinting printing(std::make_shared<TRecordingSink>());
    TReportOutputService &service = printing.service;
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("mix")}) {
        const TReportOutputResult written = service.exportPdf(sampleReceipt(language), dir.path(), language);
        QVERIFY2(written.isDone(), qPrintable(written.Desc));
        QCOMPARE(written.FilePath, dir.filePath(language + QStringLiteral(".pdf")));
        VERIFY_PDF_STRUCTURE(written.FilePath);
        QVERIFY(pdfInfo(written.FilePath).contains(QRegularExpression(QStringLiteral("Pages:\\s+1"))));
        const QString text = pdfText(written.FilePath);
        for (const QString &expected :
             {QStringLiteral("Olive & Ember Grill"), QStringLiteral("Tax Invoice"), QStringLiteral("Mixed Grill"),
              QStringLiteral("Fresh Orange Juice"), QStringLiteral("13.00"), QStringLiteral("21.60"),
              QStringLiteral("Sami Nasser"), QStringLiteral("14/03/2025 20:38"), QStringLiteral("See you soon")})
            QVERIFY2(text.contains(expected), qPrintable(language + ": " + expected + " not in\n" + text));
        // The page is the roll's width and the content's length.
        const QString info = pdfInfo(written.FilePath);
        QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Page size:\\s+227 x"))), qPrintable(info)); // 80 mm
    }
}

namespace {

TReportDataset sixtyItems()
{
    QList<QVariantList> rows;
    for (int i = 1; i <= 60; ++i)
        rows.append({QStringLiteral("Item %1").arg(i)});
    return table({"Item"}, rows);
}

} // namespace

void tst_ReportOutput::streamedPdfHoldsTheWholeReport()
{
    QTemporaryDir dir;
    auto sink = std::make_shared<TRecordingSink>();
    TPrinting printing(sink);
    TReportOutputService &service = printing.service;
    TReportRenderer whole;
    LOAD_TEMPLATE(whole, pagedTemplate());
    whole.bind(QStringLiteral("ds"), sixtyItems());
    PREPARE(whole);
    const TReportOutputResult kept = service.exportPdf(whole.prepared(), dir.path(), QStringLiteral("Kept"));
    QVERIFY2(kept.isDone(), qPrintable(kept.Desc));

    TReportRenderer streamed;
    LOAD_TEMPLATE(streamed, pagedTemplate());
    streamed.bind(QStringLiteral("ds"), sixtyItems());
    QList<double> told;
    TPdfOptions options;
    options.OpenAfterwards = true;
    const TReportOutputResult written = service.exportPdfStreamed(
        [&streamed](const TReportPageStream &stream) { return streamed.prepareStreamed(stream); }, dir.path(),
        QStringLiteral("Streamed"), QStringLiteral("Sold items"), options,
        [&told](double done) {
            told << done;
            return true;
        });
    QVERIFY2(written.isDone(), qPrintable(written.Desc));
    QCOMPARE(written.FilePath, dir.filePath(QStringLiteral("Streamed.pdf")));
    QVERIFY(sink->calls.contains(QStringLiteral("open Streamed.pdf")));
    QCOMPARE(told.size(), 3); // laid out once: the number of pages is written at the end
    VERIFY_PDF_STRUCTURE(written.FilePath);
    VERIFY_PDF_STRUCTURE(kept.FilePath);
    const QString info = pdfInfo(written.FilePath);
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Pages:\\s+3\\b"))), qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Sold items"))), qPrintable(info));
    QCOMPARE(pdfText(written.FilePath), pdfText(kept.FilePath));
    QVERIFY(pdfText(written.FilePath).contains(QStringLiteral("Page 3 of 3")));
}

void tst_ReportOutput::streamedPdfLeavesNoFileWhenItFails_data()
{
    QTest::addColumn<QString>("rowField");
    QTest::addColumn<bool>("bound");
    QTest::addColumn<int>("stopAt"); // the progress answers false at this telling; 0: never
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("desc");
    using S = TReportOutputResult::Status;
    QTest::newRow("a field the rows lack")
        << "ds.Price" << true << 0 << int(S::Failed) << "The dataset \"ds\" has no field \"Price\".";
    QTest::newRow("rows not bound") << "ds.Item" << false << 0 << int(S::Failed) << "The dataset \"ds\" is not bound.";
    QTest::newRow("stopped on the first page") << "ds.Item" << true << 1 << int(S::Cancelled) << "";
    QTest::newRow("stopped on the last page") << "ds.Item" << true << 3 << int(S::Cancelled) << "";
}

void tst_ReportOutput::streamedPdfLeavesNoFileWhenItFails()
{
    QFETCH(QString, rowField);
    QFETCH(bool, bound);
    QFETCH(int, stopAt);
    QFETCH(int, status);
    QFETCH(QString, desc);
    QTemporaryDir dir;
    auto sink = std::make_shared<TRecordingSink>();
    TPrinting printing(sink);
    TReportOutputService &service = printing.service;
    TReportRenderer report;
    LOAD_TEMPLATE(report, pagedTemplate(rowField));
    if (bound)
        report.bind(QStringLiteral("ds"), sixtyItems());
    int tellings = 0;
    TPdfOptions options;
    options.OpenAfterwards = true;
    const TReportOutputResult result = service.exportPdfStreamed(
        [&report](const TReportPageStream &stream) { return report.prepareStreamed(stream); }, dir.path(),
        QStringLiteral("Sold items"), QString(), options, [&](double) { return stopAt == 0 || ++tellings < stopAt; });
    QCOMPARE(int(result.status), status);
    QCOMPARE(result.Desc, desc);
    QVERIFY(result.FilePath.isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    QVERIFY(sink->calls.isEmpty());
}

void tst_ReportOutput::pdfNeverOverwrites()
{
    QTemporaryDir dir;
    TPrinting printing(std::make_shared<TRecordingSink>());
    TReportOutputService &service = printing.service;
    const TPreparedReport receipt = sampleReceipt();
    const TReportOutputResult first = service.exportPdf(receipt, dir.path(), QStringLiteral("Statement of Account"));
    QVERIFY(first.isDone());
    QFile mark(first.FilePath);
    QVERIFY(mark.open(QIODevice::WriteOnly | QIODevice::Append));
    mark.write("%% kept\n");
    mark.close();
    const qint64 size = QFileInfo(first.FilePath).size();

    const TReportOutputResult second =
        service.exportPdf(receipt, dir.path(), QStringLiteral("Statement of Account.pdf"));
    const TReportOutputResult third = service.exportPdf(receipt, dir.path(), QStringLiteral("Statement of Account"));
    QCOMPARE(QFileInfo(second.FilePath).fileName(), QStringLiteral("Statement of Account (2).pdf"));
    QCOMPARE(QFileInfo(third.FilePath).fileName(), QStringLiteral("Statement of Account (3).pdf"));
    QCOMPARE(QFileInfo(first.FilePath).size(), size);

    // An explicit path is refused, and left as it was, when a file is there.
    const TReportOutputResult refused = service.exportPdfTo(receipt, first.FilePath);
    QVERIFY(!refused.isDone());
    QCOMPARE(refused.Desc, QStringLiteral("The file %1 already exists; it was not overwritten.").arg(first.FilePath));
    QCOMPARE(QFileInfo(first.FilePath).size(), size);
    // The renderer's own export goes through the same refusal.
    TReportRenderer report;
    QVERIFY(report.load(sourceFile(QStringLiteral("Reports/mix/rep_TaxInvoice.fr3"))));
    bindSampleReceipt(report);
    PREPARE(report);
    QString error;
    QVERIFY(!report.exportPdf(first.FilePath, {}, &error));
    QVERIFY(error.contains(QLatin1String("already exists")));
    QCOMPARE(QFileInfo(first.FilePath).size(), size);

    const TReportOutputResult missing =
        service.exportPdf(receipt, dir.filePath(QStringLiteral("nowhere")), QStringLiteral("x"));
    QVERIFY(!missing.isDone());
    QVERIFY(missing.Desc.contains(QLatin1String("does not exist")));
}

void tst_ReportOutput::pdfOpenedAfterwards()
{
    QTemporaryDir dir;
    auto sink = std::make_shared<TRecordingSink>();
    TPrinting printing(sink);
    TReportOutputService &service = printing.service;
    TPdfOptions options;
    QVERIFY(service.exportPdf(sampleReceipt(), dir.path(), QStringLiteral("quiet"), options).isDone());
    QVERIFY(sink->calls.isEmpty());
    options.OpenAfterwards = true;
    const TReportOutputResult opened = service.exportPdf(sampleReceipt(), dir.path(), QStringLiteral("shown"), options);
    QVERIFY(opened.isDone() && opened.Desc.isEmpty());
    QCOMPARE(sink->calls, QStringList{"open shown.pdf"});
    // Written but not opened: done, and the text says where the file is.
    sink->opens = false;
    const TReportOutputResult unopened =
        service.exportPdf(sampleReceipt(), dir.path(), QStringLiteral("shown"), options);
    QVERIFY(unopened.isDone());
    QCOMPARE(unopened.Desc,
             QStringLiteral("The PDF file %1 was saved, but no program could open it.").arg(unopened.FilePath));
    QVERIFY(QFile::exists(unopened.FilePath));
}

void tst_ReportOutput::pdfNameStaysInItsFolder()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("Reports"))));
    TPrinting printing(std::make_shared<TRecordingSink>());
    TReportOutputService &service = printing.service;
    const TReportOutputResult written = service.exportPdf(sampleReceipt(), dir.filePath(QStringLiteral("Reports")),
                                                          QStringLiteral("../../etc/Sales 1/2"));
    QVERIFY(written.isDone());
    QCOMPARE(QFileInfo(written.FilePath).absolutePath(), QDir(dir.filePath(QStringLiteral("Reports"))).absolutePath());
    QCOMPARE(QFileInfo(written.FilePath).fileName(), QStringLiteral("_.._etc_Sales 1_2.pdf"));
}

void tst_ReportOutput::pdfNameFitsTheFileSystem_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("toFolder"); // the station's PDF folder (with the moment) or an export
    const QString latin = QStringLiteral("Statement of Account for ") + QString(300, QLatin1Char('x'));
    // Two bytes a letter once stored: the byte count, not the letter count, is what the file system limits.
    const QString arabic = QStringLiteral("كشف حساب ") + QString(200, QChar(0x0645));
    // Four bytes a letter, two QChars each: never cut in the middle of one.
    QString emoji = QStringLiteral("Receipt ");
    for (int i = 0; i < 70; ++i)
        emoji += QString::fromUcs4(U"\U0001F355", 1);
    for (const bool toFolder : {true, false}) {
        const char *where = toFolder ? "station folder" : "export";
        QTest::addRow("latin, %s", where) << latin << toFolder;
        QTest::addRow("arabic, %s", where) << arabic << toFolder;
        QTest::addRow("four-byte letters, %s", where) << emoji << toFolder;
    }
}

// A title too long for a file name is shortened; the moment and the number that tell the files apart stay whole.
void tst_ReportOutput::pdfNameFitsTheFileSystem()
{
    QFETCH(QString, title);
    QFETCH(bool, toFolder);
    QTemporaryDir dir;
    const QDateTime now(QDate(2025, 3, 14), QTime(20, 38, 1, 123));
    TPrinting service(std::make_shared<TRecordingSink>(), [&now] { return now; });
    const QString moment = toFolder ? QStringLiteral(" 2025-03-14 20-38-01-123") : QString();
    QStringList names;
    for (int i = 0; i < 3; ++i) {
        TReportOutputResult written;
        if (toFolder) {
            TReportOutputRequest request;
            request.PrinterName = QStringLiteral("PDF:") + dir.path();
            request.DocumentName = title;
            written = service.output(sampleReceipt(), request);
        } else {
            written = service.service.exportPdf(sampleReceipt(), dir.path(), title);
        }
        QVERIFY2(written.isDone(), qPrintable(written.Desc));
        const QString name = QFileInfo(written.FilePath).fileName();
        QVERIFY2(QFile::encodeName(name).size() <= 255, qPrintable(name));
        QVERIFY2(QFile::encodeName(name).size() > 200, qPrintable(name)); // shortened, not emptied
        const QString ending = moment + (i == 0 ? QString() : QStringLiteral(" (%1)").arg(i + 1)) + ".pdf";
        QVERIFY2(name.endsWith(ending), qPrintable(name));
        const QString kept = name.left(name.size() - ending.size());
        QVERIFY2(title.startsWith(kept) && kept.size() < title.size(), qPrintable(kept));
        QVERIFY(!kept.back().isHighSurrogate());
        names << name;
    }
    names.sort();
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), names);
}

void tst_ReportOutput::pdfTextAsQtDrawsIt_data()
{
    QTest::addColumn<QString>("language"); // of the receipt; empty: sixty items on three A4 pages; "styles"
    for (const char *language : {"en", "ar", "mix"})
        QTest::addRow("%s receipt", language) << language;
    QTest::newRow("A4 pages") << "";
    QTest::newRow("text styles") << "styles";
}

// The PDF draws each text from its kept glyphs: a reader extracts the same text, and the pages look the same, as
// when Qt draws the laid-out lines itself (Arabic joined and right to left, fallback fonts, every alignment).
void tst_ReportOutput::pdfTextAsQtDrawsIt()
{
    QFETCH(QString, language);
    TReportRenderer renderer;
    if (language.isEmpty()) {
        LOAD_TEMPLATE(renderer, pagedTemplate());
        renderer.bind(QStringLiteral("ds"), sixtyItems());
    } else if (language == QLatin1String("styles")) {
        // Underlined, wrapped and justified, centred and right-aligned text, Arabic, in boxes with frames and
        // fills between them.
        LOAD_TEMPLATE(renderer, a4Template(QStringLiteral(R"(
            <title height="120">
              <memo name="Under" width="90" height="8" underline="true" font-size="12">Underlined heading</memo>
              <memo name="Fill" left="100" width="90" height="8" fill="#e2efda" frame="all" align="center">Centred in a box</memo>
              <memo name="Wrap" top="12" width="60" height="40" align="justify">Justified text that wraps over several lines of a narrow box, with words long and short, to the end of its paragraph.</memo>
              <line name="Rule" left="65" top="12" width="0" height="40"/>
              <memo name="Right" left="70" top="12" width="60" height="10" align="right" bold="true" italic="true">1,234.50</memo>
              <memo name="Arabic" left="70" top="24" width="60" height="20" direction="rtl">فاتورة ضريبية: مشاوي مشكلة 13.00</memo>
              <memo name="Mixed" top="56" width="190" height="10" valign="bottom">Total المجموع 21.60 (Cash نقداً)</memo>
            </title>)")));
    } else {
        QVERIFY2(renderer.load(sourceFile(QStringLiteral("Reports/%1/rep_TaxInvoice.fr3").arg(language))),
                 qPrintable(renderer.errorString()));
        bindSampleReceipt(renderer);
        renderer.setClock([] { return QDateTime(QDate(2025, 3, 14), QTime(20, 41)); });
    }
    PREPARE(renderer);
    const TPreparedReport &report = renderer.prepared();
    QTemporaryDir dir;
    const QString ours = dir.filePath(QStringLiteral("ours.pdf"));
    const QString qts = dir.filePath(QStringLiteral("qt.pdf"));
    QFile file(ours);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QString error;
    const QByteArray bytes = PreparedReportPdf(report, {}, &error);
    QVERIFY2(!bytes.isEmpty(), qPrintable(error));
    file.write(bytes);
    file.close();
    QVERIFY(writeAsQtDrawsText(qts, report));
    VERIFY_PDF_STRUCTURE(ours);

    const QString text = pdfText(ours);
    QVERIFY2(text.contains(language.isEmpty() ? QStringLiteral("Page 3 of 3") : QStringLiteral("13.00")) ||
                 text.contains(QStringLiteral("Underlined heading")),
             qPrintable(text));
    // The same words on the same lines as in Qt's own PDF (the columns a reader makes of the gaps between them may
    // differ by a space; where the glyphs stand the pictures below hold). Qt's PDF gives joined Arabic letters and
    // ligatures as presentation forms ("\uFED3", "\uFB01"), which no search for the word finds: this one gives
    // the letters written, but for lam and alef, which a reader would put the wrong way round.
    const auto words = [](const QString &text) {
        return text.normalized(QString::NormalizationForm_KC)
            .replace(QRegularExpression(QStringLiteral("[ \\t]+")), QStringLiteral(" "));
    };
    QCOMPARE(words(text), words(pdfText(qts)));
    if (language == QLatin1String("ar") || language == QLatin1String("mix") || language == QLatin1String("styles"))
        QVERIFY2(text.contains(QStringLiteral("فاتورة ضريبية")), qPrintable(text));
    if (language == QLatin1String("styles"))
        QVERIFY2(text.contains(QStringLiteral("Justified text")), qPrintable(text));
    const QList<QImage> pictures = pdfPictures(ours);
    const QList<QImage> expected = pdfPictures(qts);
    QCOMPARE(pictures.size(), report.pages.size());
    QCOMPARE(expected.size(), pictures.size());
    for (qsizetype i = 0; i < pictures.size(); ++i) {
        QCOMPARE(pictures.at(i).size(), expected.at(i).size());
        const int different = differentPixels(pictures.at(i), expected.at(i));
        // The same glyphs at the same places render alike; a glyph or an underline astray is hundreds of pixels.
        QVERIFY2(different <= 20, qPrintable(QStringLiteral("page %1: %2 pixels differ").arg(i + 1).arg(different)));
    }
}

void tst_ReportOutput::pdfProperties()
{
    QTemporaryDir dir;
    TPdfOptions options;
    options.Title = QStringLiteral("Sales Report Summary Between Dates");
    options.Subject = QStringLiteral("Corvane Restaurant Management System - Sales Report Summary Between Dates");
    options.Keywords = QStringLiteral("Corvane Restaurant Management System");
    options.Author = QStringLiteral("Olive & Ember Grill");
    options.Creator = QStringLiteral("Voskel Solutions and Programs");
    const TReportOutputResult written =
        TReportOutputService(nullptr).exportPdf(sampleReceipt(), dir.path(), options.Title, options);
    QVERIFY(written.isDone());
    VERIFY_PDF_STRUCTURE(written.FilePath);
    const QString info = pdfInfo(written.FilePath);
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Title:\\s+Sales Report Summary Between Dates\n"))),
             qPrintable(info));
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("Creator:\\s+Voskel Solutions and Programs\n"))),
             qPrintable(info));
    const QString xmp = pdfInfo(written.FilePath, QStringLiteral("-meta"));
    QVERIFY2(xmp.contains(options.Subject) && xmp.contains(options.Keywords) &&
                 xmp.contains(QStringLiteral("Olive &amp; Ember Grill")),
             qPrintable(xmp));
}

namespace {

QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// A picture is embedded once however many objects and pages show it, also when each object was given its own copy
// (the logo read again for every object that shows it); a picture that differs is embedded on its own.
void tst_ReportOutput::pdfEmbedsEachPictureOnce()
{
    TReportRenderer report;
    LOAD_TEMPLATE(report, a4Template(QStringLiteral(R"(
        <title height="20">
          <picture name="LogoTitle" width="30" height="16"/>
          <picture name="LogoBeside" left="40" width="30" height="16"/>
          <picture name="Stamp" left="80" width="30" height="16"/>
        </title>
        <pageHeader height="20"><picture name="LogoHeader" width="30" height="16"/></pageHeader>
        <data dataset="ds" height="10"><memo name="Row" width="190" height="10">[ds.Item]</memo></data>)")));
    report.bind(QStringLiteral("ds"), sixtyItems());
    QImage logo(64, 32, QImage::Format_RGB32);
    logo.fill(QColor(0x2e, 0x7d, 0x32));
    const QByteArray logoBytes = pngOf(logo);
    for (const char16_t *name : {u"LogoTitle", u"LogoBeside", u"LogoHeader"})
        QVERIFY(report.setPicture(QStringView(name), logoBytes));
    QImage stamp = logo;
    stamp.setPixelColor(3, 3, Qt::red);
    QVERIFY(report.setPicture(u"Stamp", pngOf(stamp)));
    PREPARE(report);
    QVERIFY(report.prepared().pages.size() > 2);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pictures.pdf"));
    QString error;
    QVERIFY2(report.exportPdf(path, {}, &error), qPrintable(error));
    VERIFY_PDF_STRUCTURE(path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll().count("/Subtype /Image"), 2);
}

// The painter of a PDF shapes a line of plain Latin letters, digits and signs itself: each glyph is the one
// QTextLayout gives and stands where it puts it (within a fiftieth of a layout unit, a five-hundredth of a
// millimetre), whatever the alignment, weight, slant, size or kerning; a text it cannot shape so (Arabic, a line that
// wraps, a ligature, a font's fallback) is laid out as before.
void tst_ReportOutput::linesShapedDirectlyStandWhereTheLayoutPutsThem()
{
    QString memos;
    const QStringList texts{"1,234.500",
                            "150230",
                            "1000",
                            "-0.250",
                            "Page 12 of 4314",
                            "14/03/2025 20:38",
                            "AVATAR Tower",
                            "Wa To Ty Yo",
                            "Order No.",
                            "(Cash) 3.400",
                            "VAT: 15% [[x] {y}",
                            "office flat",
                            "فاتورة",
                            "Net Value:",
                            "A long remark that cannot stay on one line of this narrow box"};
    const QStringList styles{"",
                             "bold=\"true\"",
                             "italic=\"true\"",
                             "underline=\"true\"",
                             "font-size=\"15\"",
                             "font-size=\"7\" bold=\"true\""};
    const QStringList aligns{"left", "right", "center", "start", "end"};
    int top = 0;
    for (qsizetype t = 0; t < texts.size(); ++t) {
        for (qsizetype k = 0; k < styles.size(); ++k) {
            // Each text and style twice, in another width and alignment: the second is placed from the first's
            // shaping.
            for (int again = 0; again < 2; ++again) {
                const QString align = aligns.at((t + k + again) % aligns.size());
                const QString wrap = (t + k) % 2 ? QStringLiteral("wrap=\"false\"") : QString();
                memos += QStringLiteral(
                             R"(<memo name="T%1_%2_%3" top="%4" width="%5" height="6" align="%6" %7 %8>%9</memo>)")
                             .arg(t)
                             .arg(k)
                             .arg(again)
                             .arg(top)
                             .arg(again ? 45 : 60)
                             .arg(align, styles.at(k), wrap, texts.at(t).toHtmlEscaped());
                top += 6;
            }
        }
    }
    TReportRenderer report;
    LOAD_TEMPLATE(report, a4Template(QStringLiteral("<title height=\"%1\">%2</title>").arg(top).arg(memos)));
    PREPARE(report);
    TReportLayoutCache cache;
    int shaped = 0, laidOut = 0;
    for (const TPreparedPage &page : report.prepared().pages) {
        for (const TPreparedItem &item : page.items) {
            const qreal width = item.rect.width() - 2 * item.padding;
            const TPaintedText &painted = cache.textFor(item, width);
            // Arabic, and a line that wraps, are left to the layout.
            const bool arabic = item.text.front().unicode() >= 0x600;
            QVERIFY2(painted.layout() || !(arabic || (item.wordWrap && item.text.size() > 40)), qPrintable(item.name));
            if (painted.layout()) {
                ++laidOut;
                continue;
            }
            ++shaped;
            const std::unique_ptr<TReportTextLayout> layout = TReportLayoutCache::laidOut(item, item.font, width);
            QCOMPARE(painted.heightMm(), layout->heightMm());
            const QList<QGlyphRun> &mine = painted.glyphRuns();
            const QList<QGlyphRun> &theirs = layout->glyphRuns();
            QVERIFY2(mine.size() == 1 && theirs.size() == 1, qPrintable(item.text));
            QCOMPARE(mine.first().glyphIndexes(), theirs.first().glyphIndexes());
            const QList<QPointF> a = mine.first().positions();
            const QList<QPointF> b = theirs.first().positions();
            for (qsizetype i = 0; i < a.size(); ++i) {
                QVERIFY2((a.at(i) - b.at(i)).manhattanLength() <= 0.02,
                         qPrintable(QStringLiteral("%1 (%2): glyph %3 at %4,%5, the layout's at %6,%7")
                                        .arg(item.text, item.name)
                                        .arg(i)
                                        .arg(a.at(i).x())
                                        .arg(a.at(i).y())
                                        .arg(b.at(i).x())
                                        .arg(b.at(i).y())));
            }
            QCOMPARE(mine.first().underline(), theirs.first().underline());
            QCOMPARE(mine.first().rawFont().familyName(), theirs.first().rawFont().familyName());
            QCOMPARE(mine.first().rawFont().pixelSize(), theirs.first().rawFont().pixelSize());
        }
    }
    QVERIFY2(shaped >= 50, qPrintable(QString::number(shaped)));
    QVERIFY2(laidOut >= styles.size() + styles.size() / 2, qPrintable(QString::number(laidOut)));
}

QTEST_MAIN(tst_ReportOutput)
#include "tst_reportoutput.moc"
