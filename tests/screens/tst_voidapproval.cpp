// A void after the kitchen send, from the orders screen's item menu, approved through the terminal's own approval
// forms against the sandbox back office: by the demo manager's PIN, and from the manager's phone (the sandbox grants
// the remote approval after a few seconds). Refusals leave the line in place. Also the pictures the README shows.
#include "OrdersScreenFixture.h"
#include "api/ApiHttp.h"
#include "controls/ReasonListWidget.h"
#include "controls/StyleManagerUnit.h"
#include "loginforms/ApprovalHubUnit.h"
#include "loginforms/GeneralApprovalDialogUnit.h"
#include "loginforms/ReasonWithCobmoAndPasswordUnit.h"
#include "screenforms/OrdersManagementUnit.h"
#include "screens/OrderCommands.h"
#include "support/SandboxBackOffice.h"
#include "support/ScreenPicture.h"
#include "support/ScriptedDialogs.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

// Fixed server clock handed to the screen through serverUtcClock, so every run sees the same time.
const QDateTime Noon(QDate(2025, 3, 14), QTime(12, 0), Qt::UTC);
// Matched exactly against the item menu's action texts in voidFirstLine; if no action carries this
// caption, the test fails with "no void action".
const QString VoidItem = QStringLiteral("Void Selected Item");

// Pumps events until done returns true or ms runs out. A timeout only warns, so the caller carries
// on and the comparisons that follow show what went wrong.
void settle(const std::function<bool()> &done, int ms = 10000)
{
    if (!QTest::qWaitFor(done, ms))
        qWarning("a dialog did not settle in time");
}

// Rejects the dialog unless it already ended Accepted, so every scripted answer leaves its dialog
// finished. It then returns the final result for the screen to act on.
int closeWith(QDialog &d)
{
    if (d.result() != QDialog::Accepted)
        d.reject();
    return d.result();
}

// The screen with the dialog over it, dimmed, as the guest-facing station shows it.
void savePicture(QWidget *screen, QWidget *dialog, const QString &name)
{
    PELVORO_VERIFY_PICTURE(screen, QStringLiteral("screens"), name, dialog);
}

// The screen with the line's action menu dropped from the line's "⋯" button.
void saveMenuPicture(TOrdersManagementForm &form, const QString &name)
{
    QMenu *menu = form.ItemActionsMenu();
    // The first line's cell in the lines grid, in viewport coordinates; its bottom-left corner is
    // where the menu is dropped.
    const QRect cell = form.grd_Lines->visualRect(form.grd_Lines->model()->index(0, 0));
    // Mapped from the viewport to the form, then to global coordinates below, since QMenu::popup
    // takes a global position.
    const QPoint at = form.grd_Lines->viewport()->mapTo(&form, cell.bottomLeft());
    menu->popup(form.mapToGlobal(at));
    // Lets the popup lay out and appear before the picture is taken.
    QCoreApplication::processEvents();
    PELVORO_VERIFY_PICTURE(&form, QStringLiteral("screens"), name, menu);
    // Closes the menu after the picture so it does not stay open over the screen for the steps
    // that follow.
    menu->hide();
}

} // namespace

// Drives the void through the real approval dialogs. ScriptedDialogs answers each dialog as it
// opens, and the sandbox back office plays the server.
class tst_VoidApproval : public OrdersScreenFixture
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void byManagerPin_data();
    void byManagerPin();
    void byRemoteApproval_data();
    void byRemoteApproval();
    void cancelledOnTheHub();

private:
    // The orders screen of a waiter without the void role, with a dine-in order of two lines sent to the kitchen.
    std::unique_ptr<TOrdersManagementForm> openWithSentOrder(QSize size = QSize(1024, 768));
    void voidFirstLine(TOrdersManagementForm &form);
    int lines() const { return scalar(QStringLiteral("SELECT COUNT(*) FROM OrdersDetails")).toInt(); }
    // The sandbox answers every remote request from now on, `seconds` after it arrives.
    void sandboxAnswers(const QString &answer, int seconds, const QString &notes = QString());

    // Started once in initTestCase and shared by all tests; init clears its scripts and recorded
    // requests, so per-test request counts start at zero.
    std::unique_ptr<SandboxBackOffice> m_sandbox;
    // Filled by the screen's notify port as kind, a space, then the message; an approved void adds
    // exactly one entry, a refused one none.
    QStringList m_notices;
};

void tst_VoidApproval::initTestCase()
{
    // Set before any form is built, so the forms and their saved pictures use this style.
    TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
    if (!seedDemo())
        return;
    m_sandbox = std::make_unique<SandboxBackOffice>();
    // Carries the sandbox's failure reason into the test log.
    QVERIFY2(m_sandbox->isRunning(), qPrintable(m_sandbox->errorString()));
}

void tst_VoidApproval::init()
{
    resetDemo();
    // Frees every table after the reset, so openWithSentOrder's fixed table can always be opened.
    OrderTestOutlet::exec(m_db, QStringLiteral("UPDATE DinnerTables SET isOccupied = 0"));
    m_sandbox->configureClients(5000);
    // Drops answers scripted by an earlier sandboxAnswers call, so they do not carry over into
    // this test.
    m_sandbox->clearScripts();
    m_sandbox->clearRequests();
    m_notices.clear();
}

void tst_VoidApproval::cleanup()
{
    // Waits up to 20 s for HTTP requests still in flight, such as status polls, before the next
    // test resets the data.
    QVERIFY(TApiHttp::WaitForPendingRequests(20000));
    // Delivers events queued by those finished requests.
    QCoreApplication::processEvents();
}

void tst_VoidApproval::sandboxAnswers(const QString &answer, int seconds, const QString &notes)
{
    // Synchronous multipart post to the sandbox's own endpoint; Answer, After_Seconds and Notes
    // script how it replies to later remote requests.
    const THttpResult told = TApiHttp::Shared()->PostMultipartSync(
        QStringLiteral("Sandbox/AnswerApproval"), {{QStringLiteral("Answer"), answer},
                                                   {QStringLiteral("After_Seconds"), QString::number(seconds)},
                                                   {QStringLiteral("Notes"), notes}});
    // Any status other than 200 fails at once, since otherwise nothing would answer the remote
    // form.
    QCOMPARE(told.StatusCode, 200);
}

std::unique_ptr<TOrdersManagementForm> tst_VoidApproval::openWithSentOrder(QSize size)
{
    TOrdersManagementOptions options;
    options.settings.Currency_Symbol_PL = QStringLiteral("SAR");
    options.settings.serverUtcClock = [] { return Noon; };
    options.ports.notify = [this](const QString &message, const QString &kind, TNotificationDone) {
        m_notices << kind + u' ' + message;
    };
    // Always the same table; init freed every table, so each test opens one order on it.
    options.dialogs.chooseTable = []() -> std::optional<TTableChoice> {
        return TTableChoice{2003, QStringLiteral("Main Hall"), QStringLiteral("T3"), 2};
    };
    options.dialogs.addItem = [](const TMenuItem &, TAddItemChoice &) { return true; };
    options.commands.writeWelcome = [] {};
    TTerminalScope s = scope();
    // Length of the remote form's wait, which byRemoteApproval reads back as "Waiting... (30 s)".
    s.Remote_Approval_Waiting_Period = 30;
    auto form = TOrdersManagementForm::CreateWithOrderKind(TOrderKind::DineIn, s, m_engine.get(), options);
    form->resize(size);
    form->show();
    // Opens the order, adds the first two tiles as two lines and sends both, so the void below
    // comes after the kitchen send.
    QTest::mouseClick(form->btn_Open, Qt::LeftButton);
    QTest::mouseClick(form->grd_Items->tiles().at(0), Qt::LeftButton);
    QTest::mouseClick(form->grd_Items->tiles().at(1), Qt::LeftButton);
    QTest::mouseClick(form->btn_Kitchen, Qt::LeftButton);
    return form;
}

void tst_VoidApproval::voidFirstLine(TOrdersManagementForm &form)
{
    // The menu's actions work on the current line, so it is set to the first row before an action
    // is triggered.
    form.controller()->commands()->setCurrentLine(0);
    for (QAction *action : form.ItemActionsMenu()->actions()) {
        if (action->text() == VoidItem) {
            action->trigger();
            return;
        }
    }
    QFAIL("no void action");
}

void tst_VoidApproval::byManagerPin_data()
{
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("text"); // the PIN form's refusal; empty: approved
    // Approved rows also save pictures named with their size; the wrong-PIN row saves none.
    QTest::newRow("approved, 1024x768") << "1234" << QSize(1024, 768) << "";
    QTest::newRow("approved, 1920x1080") << "1234" << QSize(1920, 1080) << "";
    // Wrong PIN: the form shows this refusal, the scripted answer then rejects the form, and both
    // lines stay.
    QTest::newRow("wrong PIN, then cancelled") << "1111" << QSize(1024, 768) << "The PIN is not correct.";
}

void tst_VoidApproval::byManagerPin()
{
    QFETCH(QString, pin);
    QFETCH(QSize, size);
    QFETCH(QString, text);
    // Created before the form; the answers given to answerNext serve the dialogs in the order they
    // open, first the hub, then the PIN form.
    ScriptedDialogs dialogs;
    auto form = openWithSentOrder(size);
    QCOMPARE(lines(), 2);
    QVERIFY2(dialogs.messages().isEmpty(), qPrintable(dialogs.messages().join(u'\n')));
    // For example QSize(1024, 768) gives "1024x768".
    const QString suffix = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    const bool approves = text.isEmpty();

    // The hub: the waiter does not hold the void role, so a manager approves.
    dialogs.answerNext([&](QDialog &d) {
        if (approves)
            savePicture(form.get(), &d, QStringLiteral("void-approval-hub-") + suffix);
        // Picks approval by a manager's PIN, which opens the PIN form answered next.
        d.findChild<QPushButton *>(QStringLiteral("btn_Manager_Password"))->click();
        return closeWith(d);
    });
    dialogs.answerNext([&](QDialog &d) {
        auto &f = static_cast<TReasonWithCobmoAndPasswordForm &>(d);
        // Waits until the form is no longer busy, so its reason and user lists are filled before
        // picking from them.
        settle([&f] { return !f.isBusy(); });
        f.ReasonList->pick(QStringLiteral("Wrong item ordered"));
        f.cb_Users->setCurrentIndex(f.cb_Users->findText(QStringLiteral("Layla Haddad")));
        // Each character's digit value indexes btn_Digits; "1111" presses the button at index 1
        // four times.
        for (const QChar c : pin)
            f.btn_Digits.at(c.digitValue())->click();
        if (approves)
            savePicture(form.get(), &d, QStringLiteral("void-approval-pin-") + suffix);
        f.btn_Confirm->click();
        // Confirm checks the PIN with the back office; waiting lets that check finish before the
        // result is read.
        settle([&f] { return !f.isBusy(); });
        return closeWith(d);
    });
    // Taken before the void, so the menu picture shows both lines.
    if (approves)
        saveMenuPicture(*form, QStringLiteral("void-item-menu-") + suffix);
    voidFirstLine(*form);
    // Lets the PIN check and any follow-up requests finish before the tables and the screen are
    // inspected.
    QVERIFY(TApiHttp::WaitForPendingRequests(10000));

    QCOMPARE(dialogs.messages(), text.isEmpty() ? QStringList() : QStringList{text});
    // Exactly one PIN check reaches the sandbox, whether the PIN is right or wrong.
    QCOMPARE(m_sandbox->requestsTo(QStringLiteral("POSUsers/ValidatePOSUserPIN")).size(), 1);
    QCOMPARE(lines(), approves ? 1 : 2);
    QCOMPARE(form->controller()->lines().rowCount(), approves ? 1 : 2);
    // Only an approved void writes a row here, with the approving manager in Void_By.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM AfterKitchenVoids")).toInt(), approves ? 1 : 0);
    if (approves) {
        QCOMPARE(scalar(QStringLiteral("SELECT Void_By FROM AfterKitchenVoids")).toString().trimmed(),
                 QStringLiteral("Layla Haddad"));
        QCOMPARE(m_notices.size(), 1);
        QVERIFY2(m_notices.first().startsWith(QStringLiteral("Voiding ")), qPrintable(m_notices.first()));
        QVERIFY2(m_notices.first().contains(QStringLiteral("Layla Haddad")), qPrintable(m_notices.first()));
        savePicture(form.get(), nullptr, QStringLiteral("void-approved-") + suffix);
    } else {
        QVERIFY(m_notices.isEmpty());
    }
}

void tst_VoidApproval::byRemoteApproval_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("text"); // the remote form's message; empty: approved
    // The 2 s delay is the one passed by byRemoteApproval to sandboxAnswers.
    QTest::newRow("granted after 2 s, 1024x768") << "Approved" << QSize(1024, 768) << "";
    QTest::newRow("granted after 2 s, 1920x1080") << "Approved" << QSize(1920, 1080) << "";
    // The expected message is the form's decline text followed by the notes scripted for the
    // declined row.
    QTest::newRow("declined") << "Declined" << QSize(1024, 768) << "Manager Declined the request.\nNote: Not tonight";
}

void tst_VoidApproval::byRemoteApproval()
{
    QFETCH(QString, answer);
    QFETCH(QSize, size);
    QFETCH(QString, text);
    ScriptedDialogs dialogs;
    auto form = openWithSentOrder(size);
    QCOMPARE(lines(), 2);
    // Scripted before the void, so the sandbox already knows its answer when the form's request
    // arrives; only the declined row gets notes.
    sandboxAnswers(answer, 2, answer == QLatin1String("Declined") ? QStringLiteral("Not tonight") : QString());
    const QString suffix = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
    const bool approves = text.isEmpty();

    dialogs.answerNext([](QDialog &d) {
        d.findChild<QPushButton *>(QStringLiteral("btn_Manager_Mobile"))->click();
        return closeWith(d);
    });
    QString waiting;
    dialogs.answerNext([&](QDialog &d) {
        auto &f = static_cast<TGeneralApprovalDialog &>(d);
        f.show(); // its countdown shows only on a shown form
        settle([&f] { return !f.isBusy(); });
        f.cb_Users->setCurrentIndex(f.cb_Users->findText(QStringLiteral("Layla Haddad")));
        f.ReasonList->pick(QStringLiteral("Wrong item ordered"));
        f.btn_Request_Approval->click();
        // The progress bar appears once the request is sent; the status label then shows the
        // countdown.
        settle([&f] { return f.ProgressBar1->isVisible(); });
        // Read at the start of the wait, while the countdown still shows the full 30 s period.
        waiting = f.lbl_Status->text();
        if (approves)
            savePicture(form.get(), &d, QStringLiteral("void-approval-remote-") + suffix);
        // The manager answers from the phone a few seconds later; the form asks every third second.
        settle([&] { return f.result() == QDialog::Accepted || !dialogs.messages().isEmpty(); }, 15000);
        // A grant leaves the form Accepted; on a decline the form's message arrives instead, and
        // closeWith rejects the form.
        return closeWith(d);
    });
    voidFirstLine(*form);
    QVERIFY(TApiHttp::WaitForPendingRequests(10000));

    QCOMPARE(waiting, QStringLiteral("Waiting... (30 s)"));
    QCOMPARE(dialogs.messages(), approves ? QStringList() : QStringList{text});
    QCOMPARE(m_sandbox->requestsTo(QStringLiteral("Approvals/InitiateRequest")).size(), 1);
    // At least one status poll; the exact number depends on timing.
    QVERIFY(!m_sandbox->requestsTo(QStringLiteral("Approvals/CheckStatus")).isEmpty());
    QCOMPARE(lines(), approves ? 1 : 2);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM AfterKitchenVoids")).toInt(), approves ? 1 : 0);
    if (approves) {
        QCOMPARE(scalar(QStringLiteral("SELECT Void_By FROM AfterKitchenVoids")).toString().trimmed(),
                 QStringLiteral("Layla Haddad"));
        QCOMPARE(m_notices.size(), 1);
    } else {
        QVERIFY(m_notices.isEmpty());
    }
}

void tst_VoidApproval::cancelledOnTheHub()
{
    ScriptedDialogs dialogs;
    auto form = openWithSentOrder();
    dialogs.answerNext([](QDialog &d) {
        // Cancelling on the hub opens no further form, so one answer is enough.
        d.findChild<QPushButton *>(QStringLiteral("btn_Cancel"))->click();
        return closeWith(d);
    });
    voidFirstLine(*form);
    QCOMPARE(dialogs.messages(), QStringList());
    QCOMPARE(lines(), 2);
    QVERIFY(m_notices.isEmpty());
    // Passes whenever no PIN check reached the sandbox; other recorded requests are allowed.
    QVERIFY(m_sandbox->requests().isEmpty() ||
            m_sandbox->requestsTo(QStringLiteral("POSUsers/ValidatePOSUserPIN")).isEmpty());
}

QTEST_MAIN(tst_VoidApproval)
#include "tst_voidapproval.moc"
