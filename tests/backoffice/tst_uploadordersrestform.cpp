/*
 * Tests the dialog that uploads a day's orders and closes the working day. Each slot builds a
 * fresh schema with a seeded day, a sandbox back office server and the form. It then clicks
 * Prepare and Upload and checks the labels, progress bars, log lines, messages, the requests the
 * sandbox received and the stored working date. Messages reach the test either through the form's
 * message proc, recorded in a Told, or as real boxes held by a MessageBoxCatcher. The clock is
 * pinned to Now so every log timestamp can be compared exactly, and pictures of the dialog are
 * saved at each stage.
 */
#include "DayCloseFixture.h"
#include "backofficeforms/UploadOrdersRestUnit.h"
#include "controls/StyleManagerUnit.h"
#include "core/RegistrySettingsUnit.h"
#include "data/DataUnit1.h"
#include "support/MessageBoxCatcher.h"
#include "support/ScreenPicture.h"
#include "support/StationSettings.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QtTest>

using namespace DayCloseFixture;

namespace {

// Pictures of the dialog for review (PELVORO_TEST_OUTPUT/backoffice, else the temporary folder), over the terminal's
// 1024 x 768 screen and held to the fit rules.
void saveScreenshot(QWidget *widget, const QString &name)
{
    PELVORO_VERIFY_DIALOG_PICTURE(widget, QSize(1024, 768), QStringLiteral("backoffice"), name);
}

// Today's date with a fixed time, so every log line's "HH:mm:ss" prefix is 18:45:30; it is built
// once at start-up, so a run that crosses midnight keeps the earlier date.
const QDateTime Now(QDate::currentDate(), QTime(18, 45, 30));

TCloseDayOptions options()
{
    TCloseDayOptions o;
    // The form takes its time from this clock, which is why the tests can build the expected log
    // prefixes from Now.
    o.clock = [] { return Now; };
    return o;
}

// The last message the form sent; each message overwrites icon, text and details and adds one to
// count, so a count of zero means no message was sent.
struct Told {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString text;
    QString details;
    int count = 0;
};

void catchMessages(TUploadOrdersRestForm &form, Told &told)
{
    // The lambda captures told by reference and writes into the caller's Told, which must still
    // exist whenever the form sends a message.
    form.setMessageProc([&told](QMessageBox::Icon icon, const QString &text, const QString &details) {
        told = {icon, text, details, told.count + 1};
    });
}

QStringList logLines(const TUploadOrdersRestForm &form)
{
    // An empty log splits into one empty string rather than an empty list, so createdState checks
    // toPlainText().isEmpty() instead of using this helper.
    return form.reLog->toPlainText().split(u'\n');
}

} // namespace

// Declares tdb, db, sandboxDir, sandbox and form in the calling slot; its QVERIFY calls return
// from that slot on failure, so it fits only in a void test function. The form is shown and
// exposed before the slot's checks, so sizes and pictures reflect real geometry.
#define FORM_SETUP(closed, forced)                                                                                     \
    PELVORO_TEST_DATABASE(tdb);                                                                                        \
    tdb->applySchema();                                                                                                \
    QSqlDatabase db = OrderTestOutlet::connect(*tdb, QStringLiteral("terminal"));                                      \
    seedDay(db, closed, forced);                                                                                       \
    QTemporaryDir sandboxDir;                                                                                          \
    auto sandbox = startSandbox(sandboxDir);                                                                           \
    QVERIFY(sandbox && sandbox->isRunning());                                                                          \
    TUploadOrdersRestForm form(scope(db), options());                                                                  \
    form.show();                                                                                                       \
    QVERIFY(QTest::qWaitForWindowExposed(&form));

// QtTest runs each private slot as one test case, and a slot ending in _data supplies the rows for
// the slot of the same name.
class tst_UploadOrdersRestForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void createdState();
    void closeTheDay();
    void refusedPreparationEnablesNothing();
    void uploadErrorsAreShown();
    void failedVoucherIsNotReportedAsSuccess();
    void uncertainStepIsAsked_data();
    void uncertainStepIsAsked();
    void databaseAwayAtCreation();
    void openedFromTheDataModule();
};

void tst_UploadOrdersRestForm::initTestCase()
{
    // Set once before any case, so button sizes and the saved pictures are all measured under the
    // same style.
    TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
}

void tst_UploadOrdersRestForm::createdState()
{
    FORM_SETUP(3, 1);
    QCOMPARE(form.windowTitle(), QStringLiteral("Upload Sales and Close Day Form"));
    QCOMPARE(form.lblWorkingDate->text(), QStringLiteral("Working Day: Wed 01/05/2024"));
    QCOMPARE(form.btnPrepare->text(), QStringLiteral("Prepare Uploads"));
    QCOMPARE(form.btnUpload->text(), QStringLiteral("Upload Sales Data"));
    QCOMPARE(form.btnClose->text(), QStringLiteral("Close"));
    QVERIFY(form.btnPrepare->isEnabled());
    QVERIFY(!form.btnUpload->isEnabled());
    // QVERIFY2 prints the failing label's text, so a non-zero count shows what the label actually
    // read.
    for (QLabel *l :
         {form.lblTotal, form.lblProcessed, form.lblRemaining, form.lblSuccess, form.lblSkipped, form.lblFailed})
        QVERIFY2(l->text().endsWith(QStringLiteral(": 0")), qPrintable(l->text()));
    QCOMPARE(form.pbOrders->value(), 0);
    QVERIFY(form.reLog->toPlainText().isEmpty());
    // Touch targets.
    for (QPushButton *b : {form.btnPrepare, form.btnUpload, form.btnClose})
        QVERIFY2(b->height() >= 48 && b->width() >= 48, qPrintable(b->objectName()));
    // The log's scroll bar must be wide enough to drag with a finger, like the 48-pixel buttons
    // above.
    QVERIFY(form.reLog->verticalScrollBar()->width() >= 40);
    saveScreenshot(&form, QStringLiteral("dayclose-before"));
}

void tst_UploadOrdersRestForm::closeTheDay()
{
    FORM_SETUP(4, 1);
    // With FORM_SETUP(4, 1) the preparation finds five pending orders, which sets both the Total
    // label and the order bar's maximum.
    QTest::mouseClick(form.btnPrepare, Qt::LeftButton);
    QVERIFY(form.btnUpload->isEnabled());
    QCOMPARE(form.lblTotal->text(), QStringLiteral("Total: 5"));
    QCOMPARE(form.lblRemaining->text(), QStringLiteral("Remaining: 5"));
    QCOMPARE(form.pbOrders->maximum(), 5);
    QCOMPARE(form.pbEOD->maximum(), 9);
    const QString time = Now.toString(QStringLiteral("HH:mm:ss"));
    QCOMPARE(logLines(form), QStringList({time + QStringLiteral(" - Preparing EOD..."),
                                          time + QStringLiteral(" - Checking last closing date/time..."),
                                          time + QStringLiteral(" - Found 5 pending orders.")}));
    // The log is rich text, and this checks its HTML carries the colour code the preparation lines
    // are written in.
    QVERIFY(form.reLog->toHtml().contains(QStringLiteral("#1b7a2e")));
    saveScreenshot(&form, QStringLiteral("dayclose-prepared"));

    // Midway: the dialog keeps drawing, shows progress and cannot be closed.
    bool checkedMidway = false;
    // The upload runs inside the click, so this handler fires before mouseClick returns; a failed
    // QVERIFY here only leaves the lambda, and checkedMidway stays true once the match is found.
    connect(form.service(), &TCloseDayService::logLine, this, [&](const QString &text, bool) {
        // Matches only the second order's line, FirstOrder + 1, so the counts below describe one
        // finished order.
        if (text != QStringLiteral("Order %1: OK").arg(FirstOrder + 1))
            return;
        checkedMidway = true;
        QVERIFY(form.isRunning());
        QVERIFY(!form.btnPrepare->isEnabled());
        QVERIFY(!form.btnUpload->isEnabled());
        QVERIFY(!form.btnClose->isEnabled());
        // A reject while the close is running must leave the dialog open.
        form.reject();
        QVERIFY(form.isVisible());
        // The second order's line comes before it is counted.
        QCOMPARE(form.lblProcessed->text(), QStringLiteral("Processed: 1"));
        QCOMPARE(form.lblRemaining->text(), QStringLiteral("Remaining: 4"));
        QCOMPARE(form.pbOrders->value(), 1);
        saveScreenshot(&form, QStringLiteral("dayclose-during"));
    });
    MessageBoxCatcher box(QStringLiteral("backoffice"), QStringLiteral("dayclose-complete-message"));
    QTest::mouseClick(form.btnUpload, Qt::LeftButton);
    QVERIFY(checkedMidway);
    // QTRY_COMPARE polls until the caught box has shown its text.
    QTRY_COMPARE(box.text(), QStringLiteral("End of Day Complete. System Date Updated."));

    QCOMPARE(form.lblWorkingDate->text(), QStringLiteral("Working Day: Thu 02/05/2024"));
    QCOMPARE(form.lblProcessed->text(), QStringLiteral("Processed: 5"));
    QCOMPARE(form.lblRemaining->text(), QStringLiteral("Remaining: 0"));
    // Five orders end as four successes and one skip, with no failure.
    QCOMPARE(form.lblSuccess->text(), QStringLiteral("Success: 4"));
    QCOMPARE(form.lblSkipped->text(), QStringLiteral("Skipped: 1"));
    QCOMPARE(form.lblFailed->text(), QStringLiteral("Failed: 0"));
    QCOMPARE(form.pbOrders->value(), 5);
    QCOMPARE(form.pbEOD->value(), form.pbEOD->maximum());
    QVERIFY(form.btnPrepare->isEnabled());
    QVERIFY(!form.btnUpload->isEnabled());
    QVERIFY(form.btnClose->isEnabled());
    // Compared exactly, so the expected text keeps the spelling the form writes.
    QCOMPARE(logLines(form).last(), time + QStringLiteral(" - Working Date: FLIPPED SUCCESSFULY"));
    // The stored working date moved forward one day, matching the label above.
    QCOMPARE(workingDate(db), Day.addDays(1));
    saveScreenshot(&form, QStringLiteral("dayclose-after"));

    QTest::mouseClick(form.btnClose, Qt::LeftButton);
    QVERIFY(!form.isVisible());
    // Closing after a finished day gives Accepted, which execDayClose passes on to its caller.
    QCOMPARE(form.result(), int(QDialog::Accepted));
}

void tst_UploadOrdersRestForm::refusedPreparationEnablesNothing()
{
    // After this first preparation the upload is enabled; the order added below must then make a
    // second preparation refuse.
    FORM_SETUP(2, 0);
    Told told;
    catchMessages(form, told);
    QTest::mouseClick(form.btnPrepare, Qt::LeftButton);
    QVERIFY(form.btnUpload->isEnabled());

    // An order opened in the meantime: the next preparation is refused and disables the upload again.
    addOrder(db, 1700, 1, QStringLiteral("Check"));
    QTest::mouseClick(form.btnPrepare, Qt::LeftButton);
    QVERIFY(!form.btnUpload->isEnabled());
    QVERIFY(form.btnPrepare->isEnabled());
    // The refusal is reported only in the log, as the zero message count below confirms.
    QVERIFY(logLines(form).last().endsWith(QStringLiteral(" - CRITICAL: Open orders found. Close them first.")));
    QVERIFY(form.reLog->toHtml().contains(QStringLiteral("#c62828")));
    // A refused preparation resets the total to zero instead of keeping the earlier count.
    QCOMPARE(form.lblTotal->text(), QStringLiteral("Total: 0"));
    QCOMPARE(told.count, 0);
}

void tst_UploadOrdersRestForm::uploadErrorsAreShown()
{
    FORM_SETUP(3, 0);
    Told told;
    catchMessages(form, told);
    // Every order sync gets this 400 answer, as Failed: 3 shows, and the response's detail text is
    // what follows "FAILED - " in each order's log line.
    sandbox->script(QStringLiteral("OnPremisesSync/SyncFullOrder"),
                    {400, R"({"title":"Bad Request","detail":"الطلب مكرر"})"});
    QTest::mouseClick(form.btnPrepare, Qt::LeftButton);
    QTest::mouseClick(form.btnUpload, Qt::LeftButton);
    // Exactly one warning sums up all the failures, and its details say the day stayed open.
    QCOMPARE(told.count, 1);
    QCOMPARE(told.icon, QMessageBox::Warning);
    QCOMPARE(told.text, QStringLiteral("Upload Errors Detected. Please retry."));
    QVERIFY(told.details.contains(QStringLiteral("The working day was not closed")));
    QCOMPARE(form.lblFailed->text(), QStringLiteral("Failed: 3"));
    QVERIFY(logLines(form).contains(Now.toString(QStringLiteral("HH:mm:ss")) +
                                    QStringLiteral(" - Order %1: FAILED - الطلب مكرر").arg(FirstOrder)));
    // With failed uploads the working day is not advanced, and Upload is disabled until the next
    // preparation.
    QCOMPARE(form.lblWorkingDate->text(), QStringLiteral("Working Day: Wed 01/05/2024"));
    QVERIFY(form.btnPrepare->isEnabled());
    QVERIFY(!form.btnUpload->isEnabled());
    saveScreenshot(&form, QStringLiteral("dayclose-upload-errors"));
}

void tst_UploadOrdersRestForm::failedVoucherIsNotReportedAsSuccess()
{
    FORM_SETUP(2, 0);
    // The order uploads succeed and only the cost voucher gets a server error, so the date
    // advances while the final message still warns.
    sandbox->script(QStringLiteral("CloseDay/GenerateCostVoucher"), {500, R"({"detail":"Store 3 is closed"})"});
    QTest::mouseClick(form.btnPrepare, Qt::LeftButton);
    {
        MessageBoxCatcher box(QStringLiteral("backoffice"), QStringLiteral("dayclose-voucher-failed-message"));
        QTest::mouseClick(form.btnUpload, Qt::LeftButton);
        QTRY_COMPARE(box.text(), QStringLiteral("The working date was advanced, but some end-of-day steps failed."));
        QCOMPARE(box.icon(), QMessageBox::Warning);
        // The details list each failed step first, in the form "step: FAILED - detail".
        QVERIFY(box.details().startsWith(QStringLiteral("Cost Voucher: FAILED - Store 3 is closed")));
        // A server error: the back office may have made it, so it is not sent again blindly.
        QVERIFY(box.details().contains(QStringLiteral("the next close names it and asks")));
    }
    // The success sentence must not appear in the log when any step failed.
    QVERIFY(!form.reLog->toPlainText().contains(QStringLiteral("End of Day Complete")));
    QVERIFY(logLines(form).last().endsWith(QStringLiteral(" - Working Date: FLIPPED SUCCESSFULY")));
    QCOMPARE(form.lblWorkingDate->text(), QStringLiteral("Working Day: Thu 02/05/2024"));
    QCOMPARE(workingDate(db), Day.addDays(1));
    saveScreenshot(&form, QStringLiteral("dayclose-voucher-failed"));
}

void tst_UploadOrdersRestForm::uncertainStepIsAsked_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<bool>("rightToLeft");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<int>("sentAgain");

    // Only the "Send Again" answer resends the earlier voucher, so sentAgain is 1 only in those
    // rows.
    QTest::newRow("1024x768, send again") << QSize(1024, 768) << false << "Send Again" << 1;
    QTest::newRow("1920x1080, it is there") << QSize(1920, 1080) << false << "It Is There" << 0;
    QTest::newRow("1024x768, right to left, not now") << QSize(1024, 768) << true << "Not Now" << 0;
    QTest::newRow("1920x1080, right to left, send again") << QSize(1920, 1080) << true << "Send Again" << 1;
}

void tst_UploadOrdersRestForm::uncertainStepIsAsked()
{
    // A close of the day before was cut off while its revenue voucher was on its way: the preparation names the
    // step, and the upload asks the manager in a question box (tapped at arm's length) before sending it again.
    QFETCH(QSize, screen);
    QFETCH(bool, rightToLeft);
    QFETCH(QString, answer);
    QFETCH(int, sentAgain);
    const Qt::LayoutDirection direction = QApplication::layoutDirection();
    // The guard restores the layout direction even when a QVERIFY returns early; the direction is
    // set before FORM_SETUP so the form is built in it.
    const auto restore = qScopeGuard([direction] { QApplication::setLayoutDirection(direction); });
    if (rightToLeft)
        QApplication::setLayoutDirection(Qt::RightToLeft);
    FORM_SETUP(2, 0);
    Told told;
    catchMessages(form, told);
    // Sized to the row's screen, so the question box's fit is checked against that screen.
    form.resize(screen);
    const QString cashier = rightToLeft ? QStringLiteral("ليلى حداد") : QStringLiteral("Cashier One");
    // Ten columns and ten values: a row for the previous working day's revenue voucher, left in
    // the Sending state with one attempt and a send time, with the cashier's name for %4.
    exec(db,
         QStringLiteral("INSERT INTO EndOfDaySteps (Customer_ID, Restaurant_ID, Outlet_ID, Working_Date, Step_Name, "
                        "Cashier_Name, Store_ID, Attempts, Step_State, Sent_At) VALUES (%1, %2, %3, '2024-04-30', "
                        "'Revenue Voucher', '%4', 3, 1, 'Sending', '2024-04-30 23:41:07')")
             .arg(CustomerId)
             .arg(RestaurantId)
             .arg(OutletId)
             .arg(cashier));

    QTest::mouseClick(form.btnPrepare, Qt::LeftButton);
    QVERIFY(form.btnUpload->isEnabled());
    const QString time = Now.toString(QStringLiteral("HH:mm:ss"));
    // The first three lines are the standard preparation lines seen in closeTheDay, so mid(3)
    // leaves the two lines that name the unfinished step.
    QCOMPARE(logLines(form).mid(3),
             QStringList({time + QStringLiteral(" - Revenue Voucher of 2024-04-30: OUTCOME NOT KNOWN - It was sent at "
                                                "30/04/2024 23:41:07 by %1, and the close stopped before the back "
                                                "office's answer was recorded.")
                                     .arg(cashier),
                          time + QStringLiteral(" - Check the back office's vouchers of outlet 9 for a revenue voucher "
                                                "of 30/04/2024. The upload asks before it is sent again.")}));

    // For example, the 1920x1080 right-to-left row gives "dayclose-uncertain-step-1920x1080-rtl".
    const QString name = QStringLiteral("dayclose-uncertain-step-%1x%2%3")
                             .arg(screen.width())
                             .arg(screen.height())
                             .arg(rightToLeft ? QStringLiteral("-rtl") : QString());
    QString question, details;
    QStringList buttons;
    QTimer answering;
    // The question box runs its own modal loop inside the upload click, so a 10 ms timer polls for
    // it. The timer stops before anything else so a later tick cannot act on the same box again,
    // and only the box named UncertainStepQuestion is handled.
    connect(&answering, &QTimer::timeout, this, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box->objectName() != QLatin1String("UncertainStepQuestion"))
            return;
        answering.stop();
        question = box->text();
        details = box->informativeText();
        for (QAbstractButton *b : box->buttons()) {
            buttons << b->text();
            QVERIFY2(b->height() >= 48 && b->width() >= 48, qPrintable(b->text()));
        }
        PELVORO_VERIFY_FITS(box, screen);
        SaveScreenPicture(&form, QStringLiteral("backoffice"), name, box);
        for (QAbstractButton *b : box->buttons()) {
            // Clicks the row's answer, which closes the box and lets the upload continue.
            if (b->text() == answer)
                QTest::mouseClick(b, Qt::LeftButton);
        }
    });
    answering.start(10);
    // Returns only after the box has been answered and the close has run to its end.
    QTest::mouseClick(form.btnUpload, Qt::LeftButton);
    QCOMPARE(question, QStringLiteral("The Revenue Voucher of Tue 30/04/2024 may already be in the back office."));
    QVERIFY(details.contains(QStringLiteral("with the same key (9/2024-04-30/revenue-voucher)")));
    // Sorted so the check does not depend on the order in which the box lays out its buttons.
    buttons.sort();
    QCOMPARE(buttons,
             QStringList({QStringLiteral("It Is There"), QStringLiteral("Not Now"), QStringLiteral("Send Again")}));
    SaveScreenPicture(&form, QStringLiteral("backoffice"), name + QStringLiteral("-after"));

    int sent = 0;
    // Only requests for the earlier working date are counted; the current day's own revenue
    // voucher has another Working_Date and is skipped.
    for (const SandboxRequest &r : sandbox->requestsTo(QStringLiteral("CloseDay/GenerateRevenueVoucher"))) {
        if (r.field(QStringLiteral("Working_Date")) == QLatin1String("2024-04-30")) {
            ++sent;
            // A resend must carry the stored idempotency key and the cashier who first sent the
            // voucher.
            QCOMPARE(r.header(QStringLiteral("Idempotency-Key")), QStringLiteral("9/2024-04-30/revenue-voucher"));
            QCOMPARE(r.field(QStringLiteral("Cashier_Name")), cashier);
        }
    }
    QCOMPARE(sent, sentAgain);
    // The working date advances whichever answer is given, "Not Now" included.
    QCOMPARE(workingDate(db), Day.addDays(1));
    // "Not Now" leaves the earlier step unresolved, so that case ends with the warning rather than
    // the completion message.
    QCOMPARE(told.text, answer == QLatin1String("Not Now")
                            ? QStringLiteral("The working date was advanced, but some end-of-day steps failed.")
                            : QStringLiteral("End of Day Complete. System Date Updated."));
}

void tst_UploadOrdersRestForm::databaseAwayAtCreation()
{
    // Opened while the database could not be read: the dialog says so instead of a date of 1899, and the
    // preparation reads the working day once the database answers.
    FORM_SETUP(1, 0);
    // A copy of the normal scope with no working date and a reader that returns Day, as a scope
    // made while the database was away would look.
    TCloseDayScope away = scope(db);
    away.WorkingDate = QDateTime();
    away.WorkingDateReader = [] { return QDateTime(Day, QTime(0, 0)); };
    TUploadOrdersRestForm late(away, options());
    // The label says the date is unknown instead of showing an empty date.
    QCOMPARE(late.lblWorkingDate->text(), QStringLiteral("Working Day: unknown (the database cannot be reached)"));
    // The preparation calls WorkingDateReader, which fills in the date and lets the upload go
    // ahead.
    QTest::mouseClick(late.btnPrepare, Qt::LeftButton);
    QCOMPARE(late.lblWorkingDate->text(), QStringLiteral("Working Day: Wed 01/05/2024"));
    QVERIFY(late.btnUpload->isEnabled());
}

// The main window's way in, on the data module's scope: its connection, tenant, user and working date.
void tst_UploadOrdersRestForm::openedFromTheDataModule()
{
    // Built by hand instead of with FORM_SETUP, because here the dialog is made and run by
    // execDayClose from the data module's scope.
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase db = OrderTestOutlet::connect(*tdb, QStringLiteral("fixture"));
    seedDay(db, 2, 0);
    // The cost voucher request below must carry this store, 4.
    exec(db, QStringLiteral("UPDATE POSGeneralSettings SET Default_Store_ID = 4"));
    QTemporaryDir dir;
    auto sandbox = startSandbox(dir);
    QVERIFY(sandbox && sandbox->isRunning());
    const QString settingsFile = dir.filePath(QStringLiteral("Corvane RMS.ini"));
    {
        // Scoped so the tree is gone before the data module opens the same file.
        TSettingsTree tree(settingsFile);
        StationSettings::write(tree, tdb->params(), *sandbox);
    }
    TDataModuleOptions o;
    o.settingsFileName = settingsFile;
    // Replaced with a no-op and a probe that always answers true, so the data module does not
    // depend on them in this test.
    o.silentSyncRunner = [](const TSilentSyncJob &) {};
    o.internetProbe = [] { return true; };
    TDataModule1 dm(o);
    QVERIFY2(dm.Connect(), qPrintable(dm.LastConnectError()));
    // This name must reach the back office as Cashier_Name in the cost voucher request.
    dm.LoggedIn_Waiter_Name = QStringLiteral("ليلى");

    bool drove = false;
    // A zero timer runs once execDayClose's modal loop has started, so the dialog is then the
    // active modal widget.
    QTimer::singleShot(0, this, [&] {
        // Whatever fails below, the dialog goes away so that the test ends.
        const auto closeDialog = qScopeGuard([] {
            if (QWidget *still = QApplication::activeModalWidget())
                still->close();
        });
        auto *form = qobject_cast<TUploadOrdersRestForm *>(QApplication::activeModalWidget());
        QVERIFY(form);
        Told told;
        catchMessages(*form, told);
        QCOMPARE(form->lblWorkingDate->text(), QStringLiteral("Working Day: Wed 01/05/2024"));
        QTest::mouseClick(form->btnPrepare, Qt::LeftButton);
        QTest::mouseClick(form->btnUpload, Qt::LeftButton);
        QCOMPARE(told.text, QStringLiteral("End of Day Complete. System Date Updated."));
        QTest::mouseClick(form->btnClose, Qt::LeftButton);
        drove = true;
    });
    // execDayClose returns the dialog's result, which is Accepted once Close is clicked after a
    // finished day.
    QCOMPARE(TUploadOrdersRestForm::execDayClose(TCloseDayScope::fromScope(dm.Scope()), nullptr),
             int(QDialog::Accepted));
    QVERIFY(drove);
    // The data module's own view of today moved forward, not only the database row.
    QCOMPARE(dm.WhatIsToday().date(), Day.addDays(1));
    // Two orders synced, matching the two that seedDay(db, 2, 0) left in the day.
    QCOMPARE(sandbox->requestsTo(QStringLiteral("OnPremisesSync/SyncFullOrder")).size(), 2);
    const auto cost = sandbox->lastRequest(QStringLiteral("CloseDay/GenerateCostVoucher"));
    QVERIFY(cost);
    QCOMPARE(cost->field(QStringLiteral("Outlet_ID")), QString::number(OutletId));
    QCOMPARE(cost->field(QStringLiteral("Store_ID")), QStringLiteral("4"));
    QCOMPARE(cost->field(QStringLiteral("Cashier_Name")), QStringLiteral("ليلى"));
}

QTEST_MAIN(tst_UploadOrdersRestForm)
#include "tst_uploadordersrestform.moc"
