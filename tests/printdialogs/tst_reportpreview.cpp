/*
 * Tests the touch print windows and the choice of a starting printer. Each preview test hands a
 * TQtReportOutputSink a previewOpened hook, puts it behind a TPrintSpooler and a
 * TReportOutputService, and asks the service for a preview. The hook then drives the window from
 * inside that call, which does not return until the window is gone. The printer-dialog tests build
 * their queues from sampleQueues(), show the dialog over a widget the size of the screen, and read
 * its rows and choice. printDialogStartsOn calls the sink's static startPrinter directly, without
 * any window.
 */
#include "PrintFixtures.h"
#include "controls/StyleManagerUnit.h"
#include "printdialogs/PrinterChoiceDialog.h"
#include "printdialogs/QtReportOutputSink.h"
#include "printdialogs/ReportPreviewWindow.h"
#include "reporting/PrintSpooler.h"
#include "support/ScreenPicture.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

using namespace PrintFixtures;

namespace {

// Searches every descendant button for one whose text matches exactly and that is visible, and
// returns the first match. It returns nullptr when there is none, which each caller checks with
// QVERIFY before clicking.
QPushButton *buttonOf(QWidget &window, const QString &text)
{
    for (QPushButton *button : window.findChildren<QPushButton *>()) {
        if (button->text() == text && button->isVisible())
            return button;
    }
    return nullptr;
}

// A few queues as the print system describes them.
QList<TCupsQueue> sampleQueues()
{
    // receipt is the base queue: found, accepting, idle, on an 80 x 297 mm roll. Each other queue
    // copies it and changes only the fields set below, so the rest of its state is the same as
    // receipt's.
    TCupsQueue receipt;
    receipt.Name = QStringLiteral("receipt");
    receipt.Found = receipt.Accepting = true;
    receipt.PrinterState = TCupsQueue::State::Idle;
    receipt.MediaMm = QSizeF(80, 297);
    TCupsQueue office = receipt;
    office.Name = QStringLiteral("office-laser-first-floor");
    office.MediaMm = QSizeF(210, 297);
    office.PrinterState = TCupsQueue::State::Stopped;
    office.Reasons = {QStringLiteral("paused")};
    // A stopped queue with a Message. The printDialog test expects that message in its row, as
    // "Stopped: Out of paper".
    TCupsQueue kitchen = receipt;
    kitchen.Name = QStringLiteral("kitchen");
    kitchen.PrinterState = TCupsQueue::State::Stopped;
    kitchen.Reasons = {QStringLiteral("media-empty-error"), QStringLiteral("paused")};
    kitchen.Message = QStringLiteral("Out of paper");
    // Named "bar". Its media is cleared, so its paper is unknown, and it refuses jobs. Its row in
    // the dialog carries only "Refusing jobs", with no paper.
    TCupsQueue label = receipt;
    label.Name = QStringLiteral("bar");
    label.Accepting = false;
    label.MediaMm = QSizeF();
    return {receipt, office, kitchen, label};
}

} // namespace

// initMain is the Qt Test hook that runs before the application object exists. That is why the
// offscreen screen size can be set there.
class tst_ReportPreview : public QObject
{
    Q_OBJECT
public:
    // The terminal's smallest screen: the windows size themselves to it.
    static void initMain() { UseOffscreenScreen(QSize(1024, 768)); }

private Q_SLOTS:
    void initTestCase();
    void previewPagesAndClosesByATap_data();
    void previewPagesAndClosesByATap();
    void lazyPreviewShowsTheWholeReport();
    void lazyPreviewStopsWhenClosed_data();
    void lazyPreviewStopsWhenClosed();
    void printDialog_data();
    void printDialog();
    void printDialogStartsOn_data();
    void printDialogStartsOn();
};

// Set once for the whole run. The size checks below, such as the 48-pixel Close button and the fit
// checks, are measured in this style.
void tst_ReportPreview::initTestCase()
{
    // The terminal's own style: its buttons are wider than Qt's.
    TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
}

// Right to left is tried only on A4 at the smallest screen. Every other row is left to right.
void tst_ReportPreview::previewPagesAndClosesByATap_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("sheets");
    QTest::addColumn<bool>("rtl");
    QTest::newRow("roll receipt 1024x768") << QSize(1024, 768) << false << false;
    QTest::newRow("A4 report 1024x768") << QSize(1024, 768) << true << false;
    QTest::newRow("A4 report 1024x768 right to left") << QSize(1024, 768) << true << true;
    QTest::newRow("roll receipt 1920x1080") << QSize(1920, 1080) << false << false;
    QTest::newRow("A4 report 1920x1080") << QSize(1920, 1080) << true << false;
}

void tst_ReportPreview::previewPagesAndClosesByATap()
{
    // Every ordinary preview (statements, the daily report, A4 papers, receipts in training) is the touch preview:
    // whole on the screen without a window manager, paged and closed by taps.
    QFETCH(QSize, size);
    QFETCH(bool, sheets);
    QFETCH(bool, rtl);
    // The layout direction is application-wide. It is set back at the service call's end, before
    // any check there can leave the function, so a failed row does not leave later rows right to
    // left.
    QApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
    // sheets picks the A4 fixture, sheetReport(60). Otherwise the receipt fixture of the "mix"
    // templates is used.
    const TPreparedReport document = sheets ? sheetReport(60) : sampleReceipt(QStringLiteral("mix"));
    const int pages = int(document.pages.size());
    QStringList captions;
    bool closedByTap = false;
    TQtReportOutputSink::TDialogs dialogs;
    // Runs once the preview window is open, while service.output is still blocked on it. Every
    // check of the window happens here.
    dialogs.previewOpened = [&](TReportPreviewWindow &window) {
        // A failed check leaves the hook early: the window still goes, or the test would wait on it.
        const auto closeAnyway = qScopeGuard([&window] { window.reject(); });
        // Only 1024x768 is the offscreen screen's own size. For the larger row the window leaves
        // its maximized state and is given that size by hand.
        if (size != QSize(1024, 768)) {
            window.setWindowState(Qt::WindowNoState);
            window.setGeometry(QRect(QPoint(0, 0), size));
        }
        // Lets the pending show and resize events run, so the geometry measured next is final.
        QCoreApplication::processEvents();
        // On the terminal's screen it takes the whole screen by itself.
        if (size == QSize(1024, 768))
            QVERIFY2(window.frameGeometry().size() == size, qPrintable(QStringLiteral("%1 x %2")
                                                                           .arg(window.frameGeometry().width())
                                                                           .arg(window.frameGeometry().height())));
        PELVORO_VERIFY_FITS(&window, size);
        const QString name = QStringLiteral("preview-%1-%2x%3%4")
                                 .arg(sheets ? QStringLiteral("a4") : QStringLiteral("roll"))
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(rtl ? QStringLiteral("-rtl") : QString());
        QVERIFY(!SaveScreenPicture(&window, QStringLiteral("printdialogs"), name).isEmpty());
        captions << window.pageCaption();
        // Taps Last, then Previous, then First, and records the caption after each tap. A disabled
        // button is skipped, so a one-page document keeps "Page 1 of 1" all four times.
        for (const QString &tap : {QStringLiteral("Last"), QStringLiteral("Previous"), QStringLiteral("First")}) {
            QPushButton *button = buttonOf(window, tap);
            QVERIFY(button);
            if (button->isEnabled())
                QTest::mouseClick(button, Qt::LeftButton);
            captions << window.pageCaption();
        }
        QPushButton *close = buttonOf(window, QStringLiteral("Close"));
        // Each side of the Close button must be at least 48 pixels, a finger's target.
        QVERIFY(close && close->height() >= 48 && close->width() >= 48);
        QTest::mouseClick(close, Qt::LeftButton);
        // Read here, because the window is gone once the hook returns.
        closedByTap = window.isClosed();
    };
    TPrintSpooler spooler(std::make_shared<TQtReportOutputSink>(dialogs));
    TReportOutputService service(&spooler);
    TReportOutputRequest request;
    request.Preview = true;
    const TReportOutputResult result = service.output(document, request);
    QApplication::setLayoutDirection(Qt::LeftToRight);
    QVERIFY2(result.isDone(), qPrintable(result.Desc));
    QVERIFY(closedByTap);
    // For 5 pages the expected captions are "Page 1 of 5", "Page 5 of 5", "Page 4 of 5" and "Page
    // 1 of 5". The max(1, …) keeps one page at "Page 1 of 1" rather than page 0.
    const QString last = QStringLiteral("Page %1 of %1").arg(pages);
    const QString beforeLast = QStringLiteral("Page %1 of %2").arg(std::max(1, pages - 1)).arg(pages);
    QCOMPARE(captions, QStringList({QStringLiteral("Page 1 of %1").arg(pages), last, beforeLast,
                                    QStringLiteral("Page 1 of %1").arg(pages)}));
}

void tst_ReportPreview::lazyPreviewShowsTheWholeReport()
{
    // The preview opens on the first page while the others are laid out, the count growing; once the last is
    // laid out it shows every page as the whole layout has it, the number of pages filled in.
    TReportRenderer whole;
    LOAD_TEMPLATE(whole, pagedTemplate());
    whole.bind(QStringLiteral("ds"), manyItems(200));
    PREPARE(whole);
    const QList<TPreparedPage> &expected = whole.prepared().pages;
    QCOMPARE(expected.size(), 8);

    TLazyLayout lazy;
    LOAD_TEMPLATE(lazy.report, pagedTemplate());
    lazy.report.bind(QStringLiteral("ds"), manyItems(200));
    QStringList captions;
    QStringList firstFooters;
    QList<TPreparedPage> shown;
    QString finalCaption;
    TQtReportOutputSink::TDialogs dialogs;
    dialogs.previewOpened = [&](TReportPreviewWindow &window) {
        QVERIFY(window.isVisible());
        QCOMPARE(window.pageCaption(), QStringLiteral("Preparing the report..."));
        // Each pagesChanged records the caption and the first page's PageNo text. While layout
        // goes on, the handler stops there. After the last page it copies every page, shows the
        // page at index 4 (the fifth), and queues the close on the event loop instead of closing
        // inside the handler.
        QObject::connect(&window, &TReportPreviewWindow::pagesChanged, &window, [&] {
            captions << window.pageCaption();
            firstFooters << window.page(0).textsOf(u"PageNo").value(0);
            if (window.isLayingOut())
                return;
            for (int p = 0; p < window.pageCount(); ++p)
                shown << window.page(p);
            window.showPage(4);
            finalCaption = window.pageCaption();
            QTimer::singleShot(0, &window, &QDialog::reject);
        });
    };
    TPrintSpooler spooler(std::make_shared<TQtReportOutputSink>(dialogs));
    TReportOutputService service(&spooler);
    TReportOutputRequest request;
    request.Preview = true;
    request.DocumentName = QStringLiteral("Detailed sales");
    const TReportOutputResult result = service.previewStreamed(lazy.layOut(), request);
    QVERIFY2(result.isDone(), qPrintable(result.Desc));
    QVERIFY(!lazy.made.stopped);
    QCOMPARE(lazy.made.pages, 8);
    // There is one signal per page laid out, ending in "...", and one more once the count is
    // final. With 8 pages that makes 9 captions: the eighth is "Page 1 of 8..." and the ninth is
    // "Page 1 of 8".
    QCOMPARE(captions.size(), 9);
    QCOMPARE(captions.first(), QStringLiteral("Page 1 of 1..."));
    QCOMPARE(captions.at(7), QStringLiteral("Page 1 of 8..."));
    QCOMPARE(captions.last(), QStringLiteral("Page 1 of 8"));
    // The first page's footer is filled in after the fact. It goes from "Page 1 of ..." to "Page 1
    // of 8".
    QCOMPARE(firstFooters.first(), QStringLiteral("Page 1 of ..."));
    QCOMPARE(firstFooters.last(), QStringLiteral("Page 1 of 8"));
    QCOMPARE(finalCaption, QStringLiteral("Page 5 of 8"));
    QCOMPARE(shown.size(), expected.size());
    // Page sizes, item counts, and each item's name, text and rect must all match the whole
    // layout.
    for (int p = 0; p < shown.size(); ++p) {
        QCOMPARE(shown[p].size, expected[p].size);
        QCOMPARE(shown[p].items.size(), expected[p].items.size());
        for (int i = 0; i < shown[p].items.size(); ++i) {
            QCOMPARE(shown[p].items[i].name, expected[p].items[i].name);
            QCOMPARE(shown[p].items[i].text, expected[p].items[i].text);
            QCOMPARE(shown[p].items[i].rect, expected[p].items[i].rect);
        }
    }
}

void tst_ReportPreview::lazyPreviewStopsWhenClosed_data()
{
    QTest::addColumn<QString>("rowField");
    // In the close rows, laidOut equals closeAt: layout stops at the page where the window closed.
    // The error row closes nothing and expects no page laid out.
    QTest::addColumn<int>("closeAt"); // pages laid out when the user closes; 0: never
    QTest::addColumn<int>("laidOut");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("desc");
    using S = TReportOutputResult::Status;
    QTest::newRow("closed on the first page") << "ds.Item" << 1 << 1 << int(S::Done) << "";
    QTest::newRow("closed on the third page") << "ds.Item" << 3 << 3 << int(S::Done) << "";
    // An error is told as before, and the layout goes no further than the page where it was found.
    QTest::newRow("a field the rows lack")
        << "ds.Price" << 0 << 0 << int(S::Failed) << "The dataset \"ds\" has no field \"Price\".";
}

void tst_ReportPreview::lazyPreviewStopsWhenClosed()
{
    QFETCH(QString, rowField);
    QFETCH(int, closeAt);
    QFETCH(int, laidOut);
    QFETCH(int, status);
    QFETCH(QString, desc);
    TLazyLayout lazy;
    LOAD_TEMPLATE(lazy.report, pagedTemplate(rowField));
    lazy.report.bind(QStringLiteral("ds"), manyItems(200));
    QPointer<TReportPreviewWindow> opened;
    TQtReportOutputSink::TDialogs dialogs;
    dialogs.previewOpened = [&](TReportPreviewWindow &window) {
        opened = &window;
        // Closes only while layout is still running. Once layout has finished, reaching closeAt
        // pages rejects nothing.
        QObject::connect(&window, &TReportPreviewWindow::pagesChanged, &window, [&window, closeAt] {
            if (window.pageCount() == closeAt && window.isLayingOut())
                window.reject();
        });
    };
    TPrintSpooler spooler(std::make_shared<TQtReportOutputSink>(dialogs));
    TReportOutputService service(&spooler);
    TReportOutputRequest request;
    request.Preview = true;
    const TReportOutputResult result = service.previewStreamed(lazy.layOut(), request);
    QCOMPARE(int(result.status), status);
    QCOMPARE(result.Desc, desc);
    QCOMPARE(lazy.laidOut, laidOut);
    // stopped is true in every row, whether the window closed or the layout failed. In the full
    // run above it stays false.
    QVERIFY(lazy.made.stopped);
    // A QPointer becomes null when its window is destroyed, so this shows the window did not
    // outlive the call.
    QVERIFY(opened.isNull()); // gone with the call: nothing is left running
}

void tst_ReportPreview::printDialog_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1024x768") << QSize(1024, 768);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
}

void tst_ReportPreview::printDialog()
{
    // The printers as rows a finger picks, each with its paper and state; copies by "-" and "+".
    QFETCH(QSize, size);
    TPrintDialogRequest request;
    request.DocumentName = QStringLiteral("Tax Invoice");
    request.Queues = sampleQueues();
    request.StartPrinter = QStringLiteral("office-laser-first-floor");
    request.SheetPages = true;
    request.Note =
        QStringLiteral("The printer \"receipt\" is a roll printer (80 mm roll). Choose a printer for A4 paper.");
    // A plain widget the size of the row's screen is the dialog's parent. The fit check still
    // measures against the smallest screen, 1024x768.
    QWidget screen;
    screen.setWindowFlags(Qt::Widget);
    screen.setGeometry(QRect(QPoint(0, 0), size));
    screen.show();
    TPrinterChoiceDialog dialog(request, &screen);
    dialog.show();
    QCoreApplication::processEvents();
    PELVORO_VERIFY_FITS(&dialog, QSize(1024, 768));
    QVERIFY(!SaveScreenPicture(&screen, QStringLiteral("printdialogs"),
                               QStringLiteral("print-dialog-%1x%2").arg(size.width()).arg(size.height()), &dialog)
                 .isEmpty());

    auto *list = dialog.findChild<QListWidget *>(QStringLiteral("lst_Printers"));
    QVERIFY(list);
    QStringList rows;
    for (int row = 0; row < list->count(); ++row)
        rows << list->item(row)->text();
    // Each row is the name, a newline, then the paper and the state joined by " · ". With no known
    // paper, bar shows only its state.
    QCOMPARE(rows, QStringList({QStringLiteral("receipt\n80 mm roll · Ready"),
                                QStringLiteral("office-laser-first-floor\nA4 · Paused"),
                                QStringLiteral("kitchen\n80 mm roll · Stopped: Out of paper"),
                                QStringLiteral("bar\nRefusing jobs")}));
    QCOMPARE(dialog.choice().Printer, QStringLiteral("office-laser-first-floor"));
    auto *more = dialog.findChild<QPushButton *>(QStringLiteral("btn_MoreCopies"));
    auto *less = dialog.findChild<QPushButton *>(QStringLiteral("btn_LessCopies"));
    // Minus starts disabled. After plus, plus and minus the count is 2, so it starts at 1: 1 → 2 →
    // 3 → 2.
    QVERIFY(more && less && !less->isEnabled());
    QTest::mouseClick(more, Qt::LeftButton);
    QTest::mouseClick(more, Qt::LeftButton);
    QTest::mouseClick(less, Qt::LeftButton);
    // A click at the centre of row 0 picks receipt in place of the starting printer.
    const QRect receiptRow = list->visualItemRect(list->item(0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, receiptRow.center());
    QTest::mouseClick(dialog.findChild<QPushButton *>(QStringLiteral("btn_Print")), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.choice().Printer, QStringLiteral("receipt"));
    QCOMPARE(dialog.choice().Copies, 2);
}

void tst_ReportPreview::printDialogStartsOn_data()
{
    QTest::addColumn<bool>("sheet");
    QTest::addColumn<QString>("station");
    QTest::addColumn<QString>("systemDefault");
    QTest::addColumn<QString>("a4Printer");
    QTest::addColumn<QString>("startsOn");

    // receipt: 80 mm roll, ready; office-laser-first-floor: A4, paused; kitchen: a roll out of paper;
    // bar: paper not known, refusing jobs; spare: paper not known, ready.
    QTest::newRow("A4: the printer last chosen for A4") << true << "receipt"
                                                        << ""
                                                        << "office-laser-first-floor"
                                                        << "office-laser-first-floor";
    QTest::newRow("A4: that printer is gone, one that holds A4") << true << "receipt"
                                                                 << ""
                                                                 << "old-office"
                                                                 << "office-laser-first-floor";
    QTest::newRow("A4: the station's printer when it takes sheets") << true << "spare"
                                                                    << ""
                                                                    << ""
                                                                    << "spare";
    QTest::newRow("A4: the default when the station's is a roll") << true << "receipt"
                                                                  << "spare"
                                                                  << ""
                                                                  << "spare";
    // bar refuses jobs and kitchen is stopped, so neither is chosen. The row still expects
    // office-laser-first-floor, which is Stopped with only the reason "paused".
    QTest::newRow("A4: never one refusing jobs or stopped") << true << "bar"
                                                            << "kitchen"
                                                            << ""
                                                            << "office-laser-first-floor";
    QTest::newRow("roll: the station's printer") << false << "receipt"
                                                 << "spare"
                                                 << "office-laser-first-floor"
                                                 << "receipt";
    QTest::newRow("roll: the default when the station's is gone") << false << "gone"
                                                                  << "spare"
                                                                  << ""
                                                                  << "spare";
}

void tst_ReportPreview::printDialogStartsOn()
{
    QFETCH(bool, sheet);
    QFETCH(QString, station);
    QFETCH(QString, systemDefault);
    QFETCH(QString, a4Printer);
    QFETCH(QString, startsOn);
    QList<TCupsQueue> queues = sampleQueues();
    // spare is receipt with its paper unknown. The description above the rows counts it as a
    // printer that can take sheets.
    TCupsQueue spare = queues.first();
    spare.Name = QStringLiteral("spare");
    spare.MediaMm = QSizeF();
    queues << spare;
    // Listed in an order where the first queue that is no roll cannot print.
    std::rotate(queues.begin(), queues.begin() + 3, queues.end());
    QCOMPARE(TQtReportOutputSink::startPrinter(queues, sheet, station, systemDefault, a4Printer), startsOn);
}

QTEST_MAIN(tst_ReportPreview)
#include "tst_reportpreview.moc"
