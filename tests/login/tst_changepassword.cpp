// The PIN change against the sandbox back office: the checks before anything is sent, the request and its
// answers, an answer that comes after the dialog closed, and the keypad that types into the focused field.

#include "api/ApiHttp.h"
#include "controls/StyleManagerUnit.h"
#include "controls/UFetchingDataForm.h"
#include "core/RegistrySettingsUnit.h"
#include "data/DataUnit1.h"
#include "login/ChangePasswordController.h"
#include "loginforms/ChangePasswordUnit.h"
#include "support/LateEvents.h"
#include "support/SandboxStation.h"
#include "support/ScreenPicture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString ChangeRoute = QStringLiteral("POSUsers/ChangePosUserPassword");

// The dialog as it stands over a screen of this size, darkened behind.
void savePicture(QWidget *dialog, const QSize &screen, const QString &name)
{
    PELVORO_VERIFY_DIALOG_PICTURE(dialog, screen, QStringLiteral("login"), name);
}

} // namespace

// Each test gets its own station from SandboxStation: init opens it, and cleanup closes it. m_dm
// and m_sandbox are used only between the two.
class tst_ChangePassword : public QObject, protected SandboxStation
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void goodChange();
    void backOfficeRefusals_data();
    void backOfficeRefusals();
    void backOfficeDown();
    void closedBeforeAnswer();
    void formClosedBeforeAnswer();
    void keypadFollowsFocus();
    void typingAndReset();
    void formConfirms();
    void pictures();

private:
    std::unique_ptr<TChangePasswordController> controller();
    std::unique_ptr<TChangePasswordForm> openForm();
    // Counts the requests the sandbox recorded on the change route. A refusal before sending reads
    // 0, and one accepted change reads 1.
    int changes() const { return int(m_sandbox->requestsTo(ChangeRoute).size()); }

    // Takes the place of the message box. The controller's and the form's message ports append
    // each text here, in order, so a test can compare the exact sequence.
    QStringList m_messages;
};

void tst_ChangePassword::initTestCase()
{
    // Set once for the whole run, because the field colour checked in keypadFollowsFocus and the
    // saved pictures depend on the active style.
    TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
}

void tst_ChangePassword::init()
{
    // openStation returns an empty string on success and the reason otherwise, which QVERIFY2
    // prints when it fails.
    const QString why = openStation();
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // Layla Haddad is logged in.
    m_dm->LoggedIn_Waiter_ID = QStringLiteral("101");
    m_dm->LoggedIn_Waiter_Name = QStringLiteral("Layla Haddad");
    // Cleared per test, so each comparison sees only the messages of the test that is running.
    m_messages.clear();
}

void tst_ChangePassword::cleanup()
{
    closeStation();
}

std::unique_ptr<TChangePasswordController> tst_ChangePassword::controller()
{
    TControllerPorts ports;
    // The message kind is ignored; only the text is kept.
    ports.message = [this](const QString &text, TMessageKind) { m_messages << text; };
    // The controller takes its scope from the station's data module, so the request carries the
    // logged-in user id set in init.
    return std::make_unique<TChangePasswordController>(m_dm->Scope(), ports);
}

std::unique_ptr<TChangePasswordForm> tst_ChangePassword::openForm()
{
    // The form gets the same message capture as the controller, with the widget argument ignored.
    auto form = std::make_unique<TChangePasswordForm>(m_dm->Scope(),
                                                      [this](QWidget *, const QString &text) { m_messages << text; });
    form->show();
    // Making the form the active window lets focus changes, clicks into fields and key clicks
    // reach it.
    QApplication::setActiveWindow(form.get());
    return form;
}

void tst_ChangePassword::refusedBeforeSending_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("message");
    QTest::newRow("both empty") << ""
                                << ""
                                << "Passwords can not be blank!";
    QTest::newRow("first empty") << ""
                                 << "1234"
                                 << "Passwords can not be blank!";
    QTest::newRow("second empty") << "1234"
                                  << ""
                                  << "Passwords can not be blank!";
    QTest::newRow("three digits each") << "123"
                                       << "123"
                                       << "Passwords must be 4 numbers!";
    QTest::newRow("one short") << "1234"
                               << "123"
                               << "Passwords must be 4 numbers!";
    QTest::newRow("not digits") << "12a4"
                                << "12a4"
                                << "Passwords must be 4 numbers!";
    QTest::newRow("different") << "1234"
                               << "1235"
                               << "Passwords do not match!";
}

void tst_ChangePassword::refusedBeforeSending()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, message);
    auto c = controller();
    // A refused entry must never enter the busy state, so this spy has to stay at zero rather than
    // rise and fall.
    QSignalSpy busy(c.get(), &TChangePasswordController::busyChanged);
    // Confirm returns false when it refuses. The rows show the order of the checks: blank comes
    // before length, and length before mismatch. For example, "1234" against "123" reports the
    // length, not the mismatch.
    QVERIFY(!c->Confirm(first, second));
    QCOMPARE(m_messages, QStringList{message});
    QVERIFY(!c->isBusy());
    QCOMPARE(busy.count(), 0);
    // Waits for anything in flight before counting, so a request that had been started would show
    // up in changes().
    TApiHttp::WaitForPendingRequests();
    QCOMPARE(changes(), 0);
}

void tst_ChangePassword::goodChange()
{
    auto c = controller();
    QSignalSpy changed(c.get(), &TChangePasswordController::passwordChanged);
    QVERIFY(c->Confirm(QStringLiteral("5678"), QStringLiteral("5678")));
    // Busy starts at once, before the answer comes, and that is what makes the repeated Confirm
    // below return false.
    QVERIFY(c->isBusy());
    // Nothing can send a second request while the first runs.
    QVERIFY(!c->Confirm(QStringLiteral("5678"), QStringLiteral("5678")));
    // passwordChanged comes with the answer; up to ten seconds are allowed for the round trip.
    QVERIFY(changed.wait(10000));
    QVERIFY(!c->isBusy());
    QCOMPARE(m_messages, QStringList{"Password Changed Successfully"});
    // Exactly one request reached the sandbox, though Confirm was called twice.
    QCOMPARE(changes(), 1);
    const auto request = m_sandbox->lastRequest(ChangeRoute);
    QVERIFY(request);
    QCOMPARE(request->method, QStringLiteral("POST"));
    // The field list is compared in order, so adding, removing or reordering a multipart field
    // fails this check.
    QCOMPARE(request->fieldNames(), QStringList({"Customer_ID", "Restaurant_ID", "User_ID", "New_Password"}));
    QCOMPARE(request->field(QStringLiteral("Customer_ID")), m_sandbox->customerId());
    QCOMPARE(request->field(QStringLiteral("Restaurant_ID")), m_sandbox->restaurantId());
    // The user id comes from the data module's logged-in waiter set in init, not from anything
    // typed.
    QCOMPARE(request->field(QStringLiteral("User_ID")), QStringLiteral("101"));
    QCOMPARE(request->field(QStringLiteral("New_Password")), QStringLiteral("5678"));

    // The back office now takes the new PIN for that user, and no longer the old one.
    auto pin = [&](const QString &value) {
        // A synchronous POST to the PIN check route that returns only the HTTP status. It reads
        // the back office's state directly, not through the controller.
        return TApiHttp::Shared()
            ->PostMultipartSync(QStringLiteral("POSUsers/ValidatePOSUserPIN"),
                                {{QStringLiteral("Customer_ID"), m_sandbox->customerId()},
                                 {QStringLiteral("Restaurant_ID"), m_sandbox->restaurantId()},
                                 {QStringLiteral("User_ID"), QStringLiteral("101")},
                                 {QStringLiteral("PIN"), value}})
            .StatusCode;
    };
    QCOMPARE(pin(QStringLiteral("5678")), 200);
    // Any status of 400 or above counts as a refusal of 1234, the PIN held before the change.
    QVERIFY(pin(QStringLiteral("1234")) >= 400);
}

void tst_ChangePassword::backOfficeRefusals_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // The controller's message is "Error: " plus the body's detail. Here detail "User not found."
    // gives "Error: User not found.", and the title is not used.
    QTest::newRow("user unknown") << 404 << QByteArray(R"({"title":"Not Found","detail":"User not found."})")
                                  << "Error: User not found.";
    // A 500 puts "Server Error: " before the detail, so detail "x" becomes "Error: Server Error:
    // x".
    QTest::newRow("server error") << 500 << QByteArray(R"({"detail":"x"})") << "Error: Server Error: x";
    // With no body the message falls back to the status code, so 400 gives "Error: Failed to
    // change password (HTTP 400)".
    QTest::newRow("refused without words") << 400 << QByteArray() << "Error: Failed to change password (HTTP 400)";
}

void tst_ChangePassword::backOfficeRefusals()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    // The sandbox answers the change route with this status and body until clearScripts is called
    // below.
    m_sandbox->script(ChangeRoute, {status, body});
    auto c = controller();
    QSignalSpy busy(c.get(), &TChangePasswordController::busyChanged);
    QSignalSpy changed(c.get(), &TChangePasswordController::passwordChanged);
    QVERIFY(c->Confirm(QStringLiteral("4321"), QStringLiteral("4321")));
    // Two busy changes, on then off, mark the end of the request; the messages are compared only
    // after that.
    QTRY_COMPARE_WITH_TIMEOUT(busy.count(), 2, 10000);
    QCOMPARE(m_messages, QStringList{message});
    QCOMPARE(changed.count(), 0);
    // Another try is possible at once.
    m_sandbox->clearScripts();
    // With the script gone the sandbox answers normally. The retry succeeding shows the controller
    // left its busy state fully after the refusal.
    QVERIFY(c->Confirm(QStringLiteral("4321"), QStringLiteral("4321")));
    QVERIFY(changed.wait(10000));
}

void tst_ChangePassword::backOfficeDown()
{
    // The connection drops before the answer; then nobody listens any more.
    m_sandbox->script(ChangeRoute, [] {
        // The answer is prepared, but the connection drops before it reaches the client, so the
        // controller sees a network failure.
        SandboxAnswer a{200, R"({"Message":"Password changed"})"};
        a.dropConnection = true;
        return a;
    }());
    auto c = controller();
    QSignalSpy busy(c.get(), &TChangePasswordController::busyChanged);
    QVERIFY(c->Confirm(QStringLiteral("4321"), QStringLiteral("4321")));
    QTRY_COMPARE_WITH_TIMEOUT(busy.count(), 2, 10000);
    QCOMPARE(m_messages.size(), 1);
    // Only the "Error: " prefix is checked, since the rest is the network layer's own text.
    QVERIFY2(m_messages.at(0).startsWith(QStringLiteral("Error: ")), qPrintable(m_messages.at(0)));

    // Destroying the sandbox leaves nothing listening, so the second Confirm fails while
    // connecting instead of during the answer.
    m_sandbox.reset();
    m_messages.clear();
    QVERIFY(c->Confirm(QStringLiteral("4321"), QStringLiteral("4321")));
    // The count goes on from 2: one more on and off makes 4.
    QTRY_COMPARE_WITH_TIMEOUT(busy.count(), 4, 20000);
    QCOMPARE(m_messages.size(), 1);
    // More than 7 characters means something follows the 7-character "Error: " prefix, so the
    // failure carries a reason.
    QVERIFY2(m_messages.at(0).startsWith(QStringLiteral("Error: ")) && m_messages.at(0).size() > 7,
             qPrintable(m_messages.at(0)));
    QVERIFY(!c->isBusy());
}

void tst_ChangePassword::closedBeforeAnswer()
{
    // The fourth value holds the answer back, so Cancel runs while the request is still open.
    m_sandbox->script(ChangeRoute, {200, R"({"Message":"Password changed"})", {}, 400});
    auto c = controller();
    QSignalSpy changed(c.get(), &TChangePasswordController::passwordChanged);
    QVERIFY(c->Confirm(QStringLiteral("2468"), QStringLiteral("2468")));
    c->Cancel();
    // Cancel does not withdraw a request that was already sent; the sandbox still records it.
    QTRY_COMPARE_WITH_TIMEOUT(changes(), 1, 10000);
    TApiHttp::WaitForPendingRequests();
    letLateEventsArrive();
    // Waiting for pending requests, then for late events, then draining the queue lets the held
    // answer be delivered fully before anything is checked.
    QCoreApplication::processEvents();
    // The answer changes nothing here: no word, no "changed", and the controller stays where it was left.
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(changed.count(), 0);
    // After Cancel, Confirm refuses at once and sends nothing, even with valid input.
    QVERIFY(!c->Confirm(QStringLiteral("2468"), QStringLiteral("2468")));
    QCOMPARE(changes(), 1);
}

void tst_ChangePassword::formClosedBeforeAnswer()
{
    m_sandbox->script(ChangeRoute, {200, R"({"Message":"Password changed"})", {}, 400});
    auto form = openForm();
    for (QChar d : QStringLiteral("1357"))
        form->btn_Digits.at(d.digitValue())->click();
    // Moving the focus sends the same keys to the confirmation field.
    form->edt_Password2->setFocus();
    for (QChar d : QStringLiteral("1357"))
        form->btn_Digits.at(d.digitValue())->click();
    form->btn_Save->click();
    QVERIFY(form->isBusy());
    // Save is disabled for as long as the request runs.
    QVERIFY(!form->btn_Save->isEnabled());
    // "Cancel" stays available while the request runs.
    QVERIFY(form->btn_Cancel->isEnabled());
    form->btn_Cancel->click();
    // Cancel closes the dialog with Rejected even though the request is still open.
    QCOMPARE(form->result(), int(QDialog::Rejected));
    // Destroying the form before the answer leaves the late answer with no form to reach.
    form.reset();
    QTRY_COMPARE_WITH_TIMEOUT(changes(), 1, 10000);
    TApiHttp::WaitForPendingRequests();
    letLateEventsArrive();
    QCoreApplication::processEvents();
    QVERIFY(m_messages.isEmpty());
    // The login stays as it was.
    QCOMPARE(m_dm->LoggedIn_Waiter_ID, QStringLiteral("101"));
}

void tst_ChangePassword::keypadFollowsFocus()
{
    auto form = openForm();
    QCOMPARE(form->windowTitle(), QStringLiteral("Change Password Form"));
    QCOMPARE(form->lbl_Password1->text(), QStringLiteral("The New Password:"));
    QCOMPARE(form->lbl_Password2->text(), QStringLiteral("Confirm New Password:"));
    QCOMPARE(form->edt_Password1->echoMode(), QLineEdit::Password);
    // The first field holds the focus when the dialog opens, so the keypad types there until
    // another field is chosen.
    QCOMPARE(form->FocusedEditControl(), form->edt_Password1);

    // A click into the confirmation field: the keypad fills it, not the first one.
    QTest::mouseClick(form->edt_Password2, Qt::LeftButton);
    QCOMPARE(form->FocusedEditControl(), form->edt_Password2);
    for (int d : {9, 8, 7})
        QTest::mouseClick(form->btn_Digits.at(d), Qt::LeftButton);
    QCOMPARE(form->edt_Password2->text(), QStringLiteral("987"));
    QVERIFY(form->edt_Password1->text().isEmpty());
    QVERIFY(form->edt_Password2->hasFocus());
    // Keypad digits go to the end of the text and the field keeps the focus, so the cursor sits
    // after the three digits.
    QCOMPARE(form->edt_Password2->cursorPosition(), 3);

    // Either "<" takes from the focused field.
    QTest::mouseClick(form->btn_Back1, Qt::LeftButton);
    QCOMPARE(form->edt_Password2->text(), QStringLiteral("98"));
    QVERIFY(form->edt_Password1->text().isEmpty());

    // No more than four digits.
    for (int d : {1, 2, 3, 4})
        QTest::mouseClick(form->btn_Digits.at(d), Qt::LeftButton);
    // From "98", the 1 and 2 make four digits; the 3 and 4 are dropped.
    QCOMPARE(form->edt_Password2->text(), QStringLiteral("9812"));

    // The focused field is yellow; the other one has the window's colour.
    auto colourOf = [](QLineEdit *field) { return field->grab().toImage().pixelColor(12, field->height() / 2); };
    QCOMPARE(colourOf(form->edt_Password2), QColor(0xFD, 0xE0, 0x47));
    QTest::mouseClick(form->edt_Password1, Qt::LeftButton);
    QCOMPARE(form->FocusedEditControl(), form->edt_Password1);
    QCOMPARE(colourOf(form->edt_Password1), QColor(0xFD, 0xE0, 0x47));
    // Only the focused field takes the highlight, and it moves with the focus.
    QVERIFY(colourOf(form->edt_Password2) != QColor(0xFD, 0xE0, 0x47));
    QTest::mouseClick(form->btn_Digits.at(5), Qt::LeftButton);
    QCOMPARE(form->edt_Password1->text(), QStringLiteral("5"));
    // btn_Back2 also deletes from whichever field has the focus, here taking the first field from
    // "5" to empty.
    QTest::mouseClick(form->btn_Back2, Qt::LeftButton);
    QVERIFY(form->edt_Password1->text().isEmpty());
}

void tst_ChangePassword::typingAndReset()
{
    auto form = openForm();
    // Only digits are kept, and at most four. From "1a2 3-45", the letter, space and dash are
    // dropped and the 5 is past the limit, leaving "1234".
    QTest::keyClicks(form->edt_Password1, QStringLiteral("1a2 3-45"));
    QCOMPARE(form->edt_Password1->text(), QStringLiteral("1234"));
    QTest::mouseClick(form->edt_Password2, Qt::LeftButton);
    QTest::keyClicks(form->edt_Password2, QStringLiteral("12"));
    // Reset empties both fields and puts the focus back on the first, whichever field had it.
    QTest::mouseClick(form->btn_Reset, Qt::LeftButton);
    QVERIFY(form->edt_Password1->text().isEmpty());
    QVERIFY(form->edt_Password2->text().isEmpty());
    QCOMPARE(form->FocusedEditControl(), form->edt_Password1);

    // Showing the dialog again starts with both fields empty.
    QTest::keyClicks(form->edt_Password1, QStringLiteral("77"));
    form->hide();
    form->show();
    // Showing the form clears the fields, so the "77" typed before hiding is gone.
    QVERIFY(form->edt_Password1->text().isEmpty());
    // Typing, Reset and showing again send nothing.
    QCOMPARE(changes(), 0);
}

void tst_ChangePassword::formConfirms()
{
    auto form = openForm();
    // Three digits in both fields: refused before anything is sent, the dialog stays.
    QTest::keyClicks(form->edt_Password1, QStringLiteral("123"));
    QTest::keyClicks(form->edt_Password2, QStringLiteral("123"));
    // The fields keep their text after a refusal, which the next step relies on.
    form->btn_Save->click();
    QCOMPARE(m_messages, QStringList{"Passwords must be 4 numbers!"});
    QVERIFY(form->isVisible());

    m_messages.clear();
    // Appending one digit to each field makes "1234" in both.
    QTest::keyClicks(form->edt_Password1, QStringLiteral("4"));
    QTest::keyClicks(form->edt_Password2, QStringLiteral("4"));
    // Enter in a field confirms too.
    QTest::keyClick(form->edt_Password2, Qt::Key_Return);
    // The dialog closes itself once the change is accepted, with Accepted as its result.
    QTRY_VERIFY_WITH_TIMEOUT(!form->isVisible(), 10000);
    QCOMPARE(form->result(), int(QDialog::Accepted));
    QCOMPARE(m_messages, QStringList{"Password Changed Successfully"});
    // The PIN sent is the text built up across both steps.
    QCOMPARE(m_sandbox->lastRequest(ChangeRoute)->field(QStringLiteral("New_Password")), QStringLiteral("1234"));
}

void tst_ChangePassword::pictures()
{
    auto form = openForm();
    QTest::mouseClick(form->edt_Password1, Qt::LeftButton);
    // The first field gets a full PIN and the second only two digits, so the pictures show both
    // states.
    for (int d : {4, 8, 1, 5})
        QTest::mouseClick(form->btn_Digits.at(d), Qt::LeftButton);
    QTest::mouseClick(form->edt_Password2, Qt::LeftButton);
    for (int d : {4, 8})
        QTest::mouseClick(form->btn_Digits.at(d), Qt::LeftButton);
    // Every target is large enough for a finger.
    for (QPushButton *b : form->findChildren<QPushButton *>())
        QVERIFY2(b->height() >= 48 && b->width() >= 48, qPrintable(b->objectName()));
    savePicture(form.get(), QSize(1024, 768), QStringLiteral("change-password-1024x768"));
    savePicture(form.get(), QSize(1920, 1080), QStringLiteral("change-password-1920x1080"));
}

QTEST_MAIN(tst_ChangePassword)
#include "tst_changepassword.moc"
