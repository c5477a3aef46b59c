// The two staff-card logins against the sandbox back office: the card read, its user looked up, the PIN (card
// and PIN), the roles, the one-step write of the login, each form's words, the back office failing, the
// buttons while a request runs, and the answers that come after the form was closed.

#include "api/ApiHttp.h"
#include "controls/StyleManagerUnit.h"
#include "controls/UFetchingDataForm.h"
#include "core/RegistrySettingsUnit.h"
#include "data/DataUnit1.h"
#include "login/LoginController.h"
#include "login/LoginState.h"
#include "loginforms/LoginByCardAndPasswordUnit.h"
#include "loginforms/LoginByCardUnit.h"
#include "support/LateEvents.h"
#include "support/SandboxStation.h"
#include "support/ScreenPicture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The demo users' cards (demo/backoffice.json).
const QString LaylaCard = QStringLiteral("5f0e7c1a-3b2d-4c8e-9a61-0d4b7e2f8c11");
const QString SamiCard = QStringLiteral("c7e1b2a3-4d5f-4e6a-9b8c-3f0d1e2c4b33");
const QString RanaCard = QStringLiteral("1b3c5d7e-9f0a-4b2c-8d4e-6f8a0c2e4d44");
const QString FadiCard = QStringLiteral("3d5f7b9c-1e2a-4b4d-8f6c-8b0d2f4a6b66"); // inactive
const QString HalaCard = QStringLiteral("4e6a8c0d-2f3b-4c5e-9a7d-9c1e3a5b7c77"); // blocked
const QString NobodysCard = QStringLiteral("00000000-0000-4000-8000-000000000000");

// The dialog over the terminal's 1024 x 768 screen.
void savePicture(QWidget *widget, const QString &name)
{
    PELVORO_VERIFY_DIALOG_PICTURE(widget, QSize(1024, 768), QStringLiteral("login"), name);
}

} // namespace

class tst_CardLogin : public QObject, protected SandboxStation
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void cardOnly_data();
    void cardOnly();
    void cardOnlyLoginBeforeACard();
    void cardOnlyCancelKeepsTheEarlierLogin();
    void cardAndPin_data();
    void cardAndPin();
    void cardAndPinRolesFail();
    void cardAndPinChecksBeforeSending();
    void backOfficeDown_data();
    void backOfficeDown();
    void oneRequestAtATime();
    void closedBeforeTheAnswer_data();
    void closedBeforeTheAnswer();
    void pictures();

private:
    QString card(const QString &id, const QString &restaurant = QString()) const;
    template <class TForm> std::unique_ptr<TForm> openForm();
    template <class TForm> void swipe(TForm &form, const QString &text);
    void typePin(TLoginByCardAndPasswordForm &form, const QString &pin);
    void verifyNobodyLoggedIn();
    int requestsTo(const char *route) const { return m_sandbox->requestsTo(QString::fromLatin1(route)).size(); }

    QStringList m_messages;
};

void tst_CardLogin::initTestCase()
{
    TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
}

void tst_CardLogin::init()
{
    const QString why = openStation();
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // Whoever was logged in before: a card login that does not complete leaves them as they were.
    m_dm->MyRolesQ.append(QStringLiteral("Earlier_Role"), QString(), QString());
    m_messages.clear();
}

void tst_CardLogin::cleanup()
{
    closeStation();
}

// Builds the reader's text as %id?;customer?+restaurant?, taking the sandbox's customer and, when
// no restaurant is given, the sandbox's restaurant. With a full 36-character card id and ten-digit
// ids this gives 1 + 36 + 2 + 10 + 2 + 10 + 1 = 62 characters.
QString tst_CardLogin::card(const QString &id, const QString &restaurant) const
{
    return QStringLiteral("%") + id + QStringLiteral("?;") + m_sandbox->customerId() + QStringLiteral("?+") +
           (restaurant.isEmpty() ? m_sandbox->restaurantId() : restaurant) + QStringLiteral("?");
}

template <class TForm> std::unique_ptr<TForm> tst_CardLogin::openForm()
{
    // Every form gets the station's scope, a CommitLoginTo on the data module to hand its login
    // to, and a message callback that records the text in m_messages instead of showing it. The
    // callback ignores the widget it is given.
    auto form = std::make_unique<TForm>(m_dm->Scope(), CommitLoginTo(m_dm.get()),
                                        [this](QWidget *, const QString &text) { m_messages << text; });
    // The form is shown so that visibility, focus and the simulated keys and clicks reach real
    // widgets. The caller owns it, and it is freed when the test function returns.
    form->show();
    return form;
}

// The reader types the text and ends it with Enter.
template <class TForm> void tst_CardLogin::swipe(TForm &form, const QString &text)
{
    // Focus comes first so that the Return key lands on the card field, as a reader's would.
    form.edt_Card_Info->setFocus();
    form.edt_Card_Info->setText(text);
    // Return ends the swipe. Callers then wait on isBusy or AllIsOK for the lookup it starts.
    QTest::keyClick(form.edt_Card_Info, Qt::Key_Return);
}

// Each character is clicked on the keypad button at its digit value, so '4' clicks btn_Digits[4].
// Only digit strings are passed here.
void tst_CardLogin::typePin(TLoginByCardAndPasswordForm &form, const QString &pin)
{
    for (const QChar c : pin)
        QTest::mouseClick(form.btn_Digits.at(c.digitValue()), Qt::LeftButton);
}

// This is the state init leaves: waiter id "0", no name, and Earlier_Role as the only role. A
// login that did not complete must leave all three as they are.
void tst_CardLogin::verifyNobodyLoggedIn()
{
    QCOMPARE(m_dm->LoggedIn_Waiter_ID, QStringLiteral("0"));
    QVERIFY(m_dm->LoggedIn_Waiter_Name.isEmpty());
    QCOMPARE(m_dm->MyRolesQ.roleIds(), QStringList{QStringLiteral("Earlier_Role")});
}

// An empty text column means the card is accepted. cardKept says whether the field keeps the typed
// text after a refusal, and userLookups counts the user lookups that reach the back office.
void tst_CardLogin::cardOnly_data()
{
    QTest::addColumn<QString>("cardId");
    QTest::addColumn<QString>("restaurant");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("cardKept");
    QTest::addColumn<int>("userLookups");
    QTest::newRow("good") << SamiCard << ""
                          << "" << true << 1;
    QTest::newRow("inactive") << FadiCard << ""
                              << "This user is inactive." << true << 1;
    QTest::newRow("blocked") << HalaCard << ""
                             << "This user is blocked." << true << 1;
    QTest::newRow("nobody's card") << NobodysCard << ""
                                   << "User not found for this card." << false << 1;
    // The restaurant in the text is not the sandbox's, so the card is refused before any user
    // lookup is sent.
    QTest::newRow("other restaurant") << SamiCard << "4300000999"
                                      << "This card belongs to another restaurant!" << false << 0;
    // 39 characters with the demo's ten-digit ids.
    QTest::newRow("39 characters") << SamiCard.left(13) << ""
                                   << "This is not a valid Corvane RMS card!" << false << 0;
}

void tst_CardLogin::cardOnly()
{
    QFETCH(QString, cardId);
    QFETCH(QString, restaurant);
    QFETCH(QString, text);
    QFETCH(bool, cardKept);
    QFETCH(int, userLookups);
    auto form = openForm<TLoginByCardForm>();
    QCOMPARE(form->windowTitle(), QStringLiteral("Login"));
    QCOMPARE(form->edt_Card_Info->echoMode(), QLineEdit::Password);
    const QString typed = card(cardId, restaurant);
    // This guards the row's premise: the short row only tests the length rule if its text is 1 +
    // 13 + 2 + 10 + 2 + 10 + 1 = 39 characters long.
    QVERIFY(cardId != SamiCard.left(13) || typed.size() == 39);
    swipe(*form, typed);
    // The test waits for the lookup to end and then lets any late event in, so the request counts
    // and messages checked below are final.
    QTRY_VERIFY(!form->isBusy());
    letLateEventsArrive();
    QCOMPARE(requestsTo("POSUsers/GetPOSUsersOfRestaurant"), userLookups);
    if (!text.isEmpty()) {
        QCOMPARE(m_messages, QStringList{text});
        QVERIFY(!form->AllIsOK());
        // Unknown-user and other-restaurant refusals empty the field, while inactive and blocked
        // users leave the typed text in place.
        QCOMPARE(form->edt_Card_Info->text(), cardKept ? typed : QString());
        QVERIFY(form->edt_User_On_Card->text().isEmpty());
        QCOMPARE(requestsTo("POSUsers/GetPOSRolesOfUser"), 0);
        // Login after a refusal must not use the refused card: it asks for a valid card again and
        // writes nothing.
        QTest::mouseClick(form->btn_Save, Qt::LeftButton);
        QCOMPARE(m_messages.last(), QStringLiteral("Please swipe a valid card first."));
        verifyNobodyLoggedIn();
        return;
    }
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('|')));
    QVERIFY(form->AllIsOK());
    QCOMPARE(form->edt_User_On_Card->text(), QStringLiteral("Sami Nasser"));
    QCOMPARE(form->SelectedUserID(), QStringLiteral("103"));
    // The roles have arrived, but nothing is written before Login.
    QCOMPARE(requestsTo("POSUsers/GetPOSRolesOfUser"), 1);
    verifyNobodyLoggedIn();
    QTest::mouseClick(form->btn_Save, Qt::LeftButton);
    // Only after Login accepts the dialog are the id, the name and the user's three roles written,
    // and these roles replace Earlier_Role.
    QCOMPARE(form->result(), int(QDialog::Accepted));
    QCOMPARE(m_dm->LoggedIn_Waiter_ID, QStringLiteral("103"));
    QCOMPARE(m_dm->LoggedIn_Waiter_Name, QStringLiteral("Sami Nasser"));
    QCOMPARE(m_dm->MyRolesQ.roleIds(),
             (QStringList{"Waiter_OpenNewOrder", "Waiter_SendToKitchen", "Waiter_AddItemToOrder"}));
}

// Login with no card is refused by the form itself, without any user lookup being sent.
void tst_CardLogin::cardOnlyLoginBeforeACard()
{
    auto form = openForm<TLoginByCardForm>();
    QTest::mouseClick(form->btn_Save, Qt::LeftButton);
    QCOMPARE(m_messages, QStringList{QStringLiteral("Please swipe a valid card first.")});
    QCOMPARE(requestsTo("POSUsers/GetPOSUsersOfRestaurant"), 0);
}

// The card was accepted and its user's roles are in, then the user walks away: nobody is logged in and the
// earlier roles are untouched.
void tst_CardLogin::cardOnlyCancelKeepsTheEarlierLogin()
{
    auto form = openForm<TLoginByCardForm>();
    swipe(*form, card(LaylaCard));
    QTRY_VERIFY(form->AllIsOK());
    // Cancel rejects the dialog even though a user and roles were found, and the earlier login
    // stays.
    QTest::mouseClick(form->btn_Cancel, Qt::LeftButton);
    QCOMPARE(form->result(), int(QDialog::Rejected));
    verifyNobodyLoggedIn();
    // Clear forgets the card too.
    auto again = openForm<TLoginByCardForm>();
    swipe(*again, card(LaylaCard));
    QTRY_VERIFY(again->AllIsOK());
    // Reset_Card drops both the text and the found user, so AllIsOK turns false. The single
    // message expected comes from Login, because neither swipe produced one.
    QTest::mouseClick(again->btn_Reset_Card, Qt::LeftButton);
    QVERIFY(!again->AllIsOK());
    QVERIFY(again->edt_Card_Info->text().isEmpty());
    QVERIFY(again->edt_User_On_Card->text().isEmpty());
    QTest::mouseClick(again->btn_Save, Qt::LeftButton);
    QCOMPARE(m_messages, QStringList{QStringLiteral("Please swipe a valid card first.")});
}

// shown is the name displayed after the swipe, and text is part of the expected message. loggedIn
// is the written user id, or empty when the login must fail.
void tst_CardLogin::cardAndPin_data()
{
    QTest::addColumn<QString>("cardText");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("loggedIn");
    QTest::addColumn<bool>("cardKept");

    // Both ids are fixed here; cardAndPin checks that each text carries the sandbox's customer id
    // before it swipes.
    const QString customer = QStringLiteral("4300000017");
    const QString restaurant = QStringLiteral("4300000123");
    // A given tail replaces the restaurant together with its closing ?. The "no final ?" row
    // passes the bare restaurant, so its text ends without the ?.
    auto cardText = [&](const QString &id, const QString &tail = QString()) {
        return QStringLiteral("%") + id + QStringLiteral("?;") + customer + QStringLiteral("?+") +
               (tail.isEmpty() ? restaurant + QStringLiteral("?") : tail);
    };
    QTest::newRow("good") << cardText(RanaCard) << "4444"
                          << "Rana Aziz"
                          << ""
                          << "104" << true;
    QTest::newRow("wrong PIN") << cardText(RanaCard) << "4445"
                               << "Rana Aziz"
                               << "The PIN is not correct."
                               << "" << true;
    // No length rule on this form: the back office decides.
    QTest::newRow("two digits") << cardText(RanaCard) << "44"
                                << "Rana Aziz"
                                << "The PIN is not correct."
                                << "" << true;
    QTest::newRow("inactive") << cardText(FadiCard) << "6666"
                              << "Fadi Mourad"
                              << "The user is not active"
                              << "" << true;
    QTest::newRow("blocked") << cardText(HalaCard) << "7777"
                             << "Hala Saleh"
                             << "The user is blocked"
                             << "" << true;
    // Not found among the users: the card text stays, selected for the next swipe.
    QTest::newRow("nobody's card") << cardText(NobodysCard) << "1234"
                                   << ""
                                   << "This card is for other restaurant!"
                                   << "" << true;
    // Refused by the card's own text: the card field is emptied.
    QTest::newRow("no final ?") << cardText(RanaCard, restaurant) << "4444"
                                << ""
                                << "This card is for other restaurant!"
                                << "" << false;
}

void tst_CardLogin::cardAndPin()
{
    QFETCH(QString, cardText);
    QFETCH(QString, pin);
    QFETCH(QString, shown);
    QFETCH(QString, text);
    QFETCH(QString, loggedIn);
    QFETCH(bool, cardKept);
    // This is the row's premise: the fixed customer id must be the sandbox's own.
    QVERIFY(cardText.contains(m_sandbox->customerId()));
    auto form = openForm<TLoginByCardAndPasswordForm>();
    swipe(*form, cardText);
    QTRY_VERIFY(!form->isBusy());
    QCOMPARE(form->edt_User_On_Card->text(), shown);
    // AllIsOK after the swipe picks the path. A found user goes on to the PIN; a refused card
    // stops here, and only its field is checked.
    const bool cardGood = form->AllIsOK();
    if (cardGood) {
        QVERIFY(m_messages.isEmpty());
        typePin(*form, pin);
        QTest::mouseClick(form->btn_Save, Qt::LeftButton);
        // Login sends the PIN check and, if it passes, the roles request, and the test waits for
        // both.
        QTRY_VERIFY(!form->isBusy());
    } else {
        QCOMPARE(form->edt_Card_Info->text(), cardKept ? cardText : QString());
    }
    if (loggedIn.isEmpty()) {
        // QTRY is used because the refusal may come from the PIN answer. Exactly one message is
        // expected, matched by substring.
        QTRY_COMPARE(m_messages.size(), 1);
        QVERIFY2(m_messages[0].contains(text), qPrintable(m_messages[0]));
        // After a refusal the form stays open, so the user can try again.
        QVERIFY(form->isVisible());
        if (cardGood) {
            QVERIFY(form->edt_Password->text().isEmpty()); // a rejected PIN is typed again
            // The PIN was sent exactly as typed, two digits included, so any length rule is left
            // to the back office.
            QCOMPARE(
                m_sandbox->lastRequest(QStringLiteral("POSUsers/ValidatePOSUserPIN"))->field(QStringLiteral("PIN")),
                pin);
        }
        // No failure path asks for roles.
        QCOMPARE(requestsTo("POSUsers/GetPOSRolesOfUser"), 0);
        verifyNobodyLoggedIn();
        return;
    }
    QCOMPARE(form->result(), int(QDialog::Accepted));
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(m_dm->LoggedIn_Waiter_ID, loggedIn);
    QCOMPARE(m_dm->LoggedIn_Waiter_Name, shown);
    // Earlier_Role is gone, because the new roles replace the list instead of adding to it.
    QVERIFY(m_dm->MyRolesQ.hasRole(QStringLiteral("Supervisor_VoidAfterKitchen")));
    QVERIFY(!m_dm->MyRolesQ.hasRole(QStringLiteral("Earlier_Role")));
    const auto check = m_sandbox->lastRequest(QStringLiteral("POSUsers/ValidatePOSUserPIN"));
    // The PIN check carries exactly these four fields, in this order.
    QCOMPARE(check->fieldNames(), QStringList({"Customer_ID", "Restaurant_ID", "User_ID", "PIN"}));
    QCOMPARE(check->field(QStringLiteral("User_ID")), loggedIn);
}

// The PIN was accepted but the roles did not come: nothing of the login is written, not even the user's
// name, and Cancel leaves it so.
void tst_CardLogin::cardAndPinRolesFail()
{
    // Only the roles route fails; the users lookup and the PIN check answer as the demo does.
    m_sandbox->script(QStringLiteral("POSUsers/GetPOSRolesOfUser"), {500, R"({"detail":"roles offline"})"});
    auto form = openForm<TLoginByCardAndPasswordForm>();
    swipe(*form, card(RanaCard));
    QTRY_VERIFY(form->AllIsOK());
    typePin(*form, QStringLiteral("4444"));
    QTest::mouseClick(form->btn_Save, Qt::LeftButton);
    // The user sees the detail from the 500 body, with a "Server Error: " prefix.
    QTRY_COMPARE(m_messages, QStringList{QStringLiteral("Server Error: roles offline")});
    verifyNobodyLoggedIn();
    // Unlike a wrong PIN, a roles failure keeps the typed PIN, so Login can simply be pressed
    // again.
    QCOMPARE(form->edt_Password->text(), QStringLiteral("4444"));
    QTest::mouseClick(form->btn_Cancel, Qt::LeftButton);
    verifyNobodyLoggedIn();
}

void tst_CardLogin::cardAndPinChecksBeforeSending()
{
    auto form = openForm<TLoginByCardAndPasswordForm>();
    // Pressed before any swipe, Login gives the first message; after the swipe, the missing PIN
    // gives the second.
    QTest::mouseClick(form->btn_Save, Qt::LeftButton);
    swipe(*form, card(LaylaCard));
    QTRY_VERIFY(form->AllIsOK());
    QTest::mouseClick(form->btn_Save, Qt::LeftButton);
    QCOMPARE(m_messages,
             (QStringList{QStringLiteral("Please Swipe Card First"), QStringLiteral("Please Enter Password!")}));
    // Five digits make four, and Reset empties the PIN.
    typePin(*form, QStringLiteral("12345"));
    // The fifth digit is ignored, so 12345 leaves 1234.
    QCOMPARE(form->edt_Password->text(), QStringLiteral("1234"));
    QTest::mouseClick(form->btn_Reset, Qt::LeftButton);
    QVERIFY(form->edt_Password->text().isEmpty());
    // Neither local refusal sent a PIN check.
    QCOMPARE(requestsTo("POSUsers/ValidatePOSUserPIN"), 0);
}

void tst_CardLogin::backOfficeDown_data()
{
    QTest::addColumn<bool>("withPin");
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<QString>("text");
    // A 503 is the expected text for both forms. The dropped-connection rows give an empty text,
    // and for them the message is only checked to be non-empty.
    const QString serverDown = QStringLiteral("Server Internal Error (503). Please contact support.");
    QTest::newRow("card only, 503") << false << false << serverDown;
    QTest::newRow("card and PIN, 503") << true << false << serverDown;
    QTest::newRow("card only, connection dropped") << false << true << "";
    QTest::newRow("card and PIN, connection dropped") << true << true << "";
}

void tst_CardLogin::backOfficeDown()
{
    QFETCH(bool, withPin);
    QFETCH(bool, dropped);
    QFETCH(QString, text);
    // The same 503 either arrives or, with dropConnection, never does. Only the users lookup is
    // scripted, so the failure comes at the first request after the swipe.
    SandboxAnswer answer{503, QByteArray()};
    answer.dropConnection = dropped;
    m_sandbox->script(QStringLiteral("POSUsers/GetPOSUsersOfRestaurant"), answer);
    // The form is held as a QDialog so that both branches end in the same checks. Each branch uses
    // its concrete type while it still needs the form's fields.
    std::unique_ptr<QDialog> form;
    if (withPin) {
        auto f = openForm<TLoginByCardAndPasswordForm>();
        swipe(*f, card(RanaCard));
        QTRY_VERIFY(!f->isBusy());
        QVERIFY(!f->AllIsOK());
        // After the failure the card field is enabled again, so a new swipe can be made.
        QVERIFY(f->edt_Card_Info->isEnabled());
        form = std::move(f);
    } else {
        auto f = openForm<TLoginByCardForm>();
        swipe(*f, card(RanaCard));
        QTRY_VERIFY(!f->isBusy());
        QVERIFY(!f->AllIsOK());
        QVERIFY(f->edt_Card_Info->isEnabled());
        form = std::move(f);
    }
    QCOMPARE(m_messages.size(), 1);
    if (!text.isEmpty())
        QCOMPARE(m_messages[0], text);
    else
        QVERIFY(!m_messages[0].isEmpty());
    QVERIFY(form->isVisible());
    verifyNobodyLoggedIn();
}

// A slow PIN check: Login, the keypad and the card field wait for it, so a double press sends one check;
// Cancel stays available.
void tst_CardLogin::oneRequestAtATime()
{
    // Only the PIN check is held back; the users and roles requests answer at once.
    m_sandbox->script(QStringLiteral("POSUsers/ValidatePOSUserPIN"),
                      {200, R"({"Status":"OK"})", QStringLiteral("application/json"), 400});
    auto form = openForm<TLoginByCardAndPasswordForm>();
    swipe(*form, card(RanaCard));
    QTRY_VERIFY(form->AllIsOK());
    typePin(*form, QStringLiteral("4444"));
    // click() runs the slot straight away, so the form is already busy on the next line without
    // any turn of the event loop.
    form->btn_Save->click();
    QVERIFY(form->isBusy());
    QVERIFY(!form->btn_Save->isEnabled());
    // Digit 1 stands in for the whole keypad.
    QVERIFY(!form->btn_Digits.at(1)->isEnabled());
    QVERIFY(!form->edt_Card_Info->isEnabled());
    QVERIFY(!form->btn_Reset_Card->isEnabled());
    QVERIFY(form->btn_Cancel->isEnabled());
    QVERIFY(form->ActivityIndicator1->isVisible());
    // A direct call gets past the disabled button, so the single request checked below must come
    // from the form's own busy guard.
    form->btn_SaveClick(); // even past the disabled button
    QTRY_COMPARE(form->result(), int(QDialog::Accepted));
    // Despite the second call, exactly one PIN check and one roles request were sent.
    QCOMPARE(requestsTo("POSUsers/ValidatePOSUserPIN"), 1);
    QCOMPARE(requestsTo("POSUsers/GetPOSRolesOfUser"), 1);
    QCOMPARE(m_dm->LoggedIn_Waiter_ID, QStringLiteral("104"));
}

void tst_CardLogin::closedBeforeTheAnswer_data()
{
    QTest::addColumn<bool>("withPin");
    QTest::addColumn<QString>("slowRoute");
    // Each row holds back one route, while the routes before it answer at once.
    QTest::newRow("card only, users") << false << "POSUsers/GetPOSUsersOfRestaurant";
    QTest::newRow("card only, roles") << false << "POSUsers/GetPOSRolesOfUser";
    QTest::newRow("card and PIN, users") << true << "POSUsers/GetPOSUsersOfRestaurant";
    QTest::newRow("card and PIN, PIN") << true << "POSUsers/ValidatePOSUserPIN";
    QTest::newRow("card and PIN, roles") << true << "POSUsers/GetPOSRolesOfUser";
}

// The form is closed (and freed) while its request runs: the late answer writes nothing, says nothing and
// does not crash.
void tst_CardLogin::closedBeforeTheAnswer()
{
    QFETCH(bool, withPin);
    QFETCH(QString, slowRoute);
    // Every row uses a 200 answer with a JSON body; the branches below pick the body for the route
    // that is held back.
    SandboxAnswer slow{200, QByteArray(), QStringLiteral("application/json"), 400};
    // The slow answer is the demo's own, held back: take it from a first, quick request.
    if (slowRoute == QLatin1String("POSUsers/ValidatePOSUserPIN"))
        slow.body = R"({"Status":"OK"})";
    else if (slowRoute == QLatin1String("POSUsers/GetPOSRolesOfUser"))
        slow.body = R"([{"Role_ID":"Waiter_OpenNewOrder","Role_Name":"Open","Role_Group":"Waiter"}])";
    else
        slow.body = QByteArray(R"([{"User_ID":"104","User_Name":"Rana Aziz","IsActive":true,"IsBlocked":false,)"
                               R"("Card_ID":")") +
                    RanaCard.toUtf8() + QByteArray(R"("}])");
    m_sandbox->script(slowRoute, slow);

    if (withPin) {
        auto form = openForm<TLoginByCardAndPasswordForm>();
        swipe(*form, card(RanaCard));
        // When the users lookup is the slow one, the form is still busy from the swipe. Otherwise
        // the test waits for the user and then types the PIN, to reach the PIN or roles request.
        if (slowRoute != QLatin1String("POSUsers/GetPOSUsersOfRestaurant")) {
            QTRY_VERIFY(form->AllIsOK());
            typePin(*form, QStringLiteral("4444"));
            form->btn_Save->click();
        }
        if (slowRoute == QLatin1String("POSUsers/GetPOSRolesOfUser")) {
            // The roles request follows the PIN's answer: the form is closed once it has reached the back office,
            // while the slow route holds its answer.
            QVERIFY(m_sandbox->waitForArrival(QStringLiteral("POSUsers/GetPOSRolesOfUser")));
        }
        // Every row closes the form while its held-back request is still outstanding.
        QVERIFY(form->isBusy());
        // reject() closes the form, and leaving the block frees it, before any held-back answer is
        // handled.
        form->reject();
    } else {
        auto form = openForm<TLoginByCardForm>();
        swipe(*form, card(RanaCard));
        QVERIFY(form->isBusy());
        // With the users answered and the name shown, the only request still outstanding is the
        // roles request.
        if (slowRoute == QLatin1String("POSUsers/GetPOSRolesOfUser"))
            QTRY_COMPARE(form->edt_User_On_Card->text(), QStringLiteral("Rana Aziz")); // the roles are asked for
        QVERIFY(form->isBusy());
        form->reject();
    }
    // The forms are gone now; their answers arrive afterwards.
    TApiHttp::WaitForPendingRequests();
    letLateEventsArrive(100);
    // The late answers said nothing and wrote nothing.
    QVERIFY(m_messages.isEmpty());
    verifyNobodyLoggedIn();
}

void tst_CardLogin::pictures()
{
    auto cardOnly = openForm<TLoginByCardForm>();
    swipe(*cardOnly, card(LaylaCard));
    QTRY_VERIFY(cardOnly->AllIsOK());
    // Each form must fit within 1024 x 720, which is less than the picture's 768 height.
    QVERIFY(cardOnly->width() <= 1024 && cardOnly->height() <= 720);
    savePicture(cardOnly.get(), QStringLiteral("login-by-card"));

    auto withPin = openForm<TLoginByCardAndPasswordForm>();
    swipe(*withPin, card(LaylaCard));
    QTRY_VERIFY(withPin->AllIsOK());
    // Two digits are typed, so the picture shows a partly entered PIN.
    typePin(*withPin, QStringLiteral("12"));
    QVERIFY(withPin->width() <= 1024 && withPin->height() <= 720);
    for (QPushButton *b : std::as_const(withPin->btn_Digits))
        QVERIFY(b->height() >= 48 && b->width() >= 48);
    savePicture(withPin.get(), QStringLiteral("login-by-card-and-pin"));
}

// QTEST_MAIN creates the application and runs the private slots in the order they are declared,
// calling init before each one and cleanup after it.
QTEST_MAIN(tst_CardLogin)
#include "tst_cardlogin.moc"
