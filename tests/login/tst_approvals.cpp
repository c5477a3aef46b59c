// The approval entry against the sandbox back office, every dialog answered through the scripted dialog factory:
// the user who holds the role gives only a reason; otherwise the hub, where a manager approves by PIN, by card
// or (tried elsewhere) from a phone; adding a reason; every cancel; and the data module left as it was.

#include "api/ApiHttp.h"
#include "controls/ReasonListWidget.h"
#include "controls/StyleManagerUnit.h"
#include "core/RegistrySettingsUnit.h"
#include "data/DataUnit1.h"
#include "loginforms/AddNewReasonUnit.h"
#include "loginforms/ApprovalHubUnit.h"
#include "loginforms/GetApproval.h"
#include "loginforms/ReasonByCardUnit.h"
#include "loginforms/ReasonDialog.h"
#include "loginforms/ReasonWithAuthorityUnit.h"
#include "loginforms/ReasonWithCobmoAndPasswordUnit.h"
#include "support/LateEvents.h"
#include "support/SandboxStation.h"
#include "support/ScreenPicture.h"
#include "support/ScriptedDialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QString VoidRole = QStringLiteral("Supervisor_VoidAfterKitchen");
const QString FirstVoidReason = QStringLiteral("Customer changed mind");
const QString LaylaCard = QStringLiteral("5f0e7c1a-3b2d-4c8e-9a61-0d4b7e2f8c11");
const QString SamiCard = QStringLiteral("c7e1b2a3-4d5f-4e6a-9b8c-3f0d1e2c4b33");
const QString FadiCard = QStringLiteral("3d5f7b9c-1e2a-4b4d-8f6c-8b0d2f4a6b66");
const QString HalaCard = QStringLiteral("4e6a8c0d-2f3b-4c5e-9a7d-9c1e3a5b7c77");

// qWaitFor keeps processing events while it polls. A timeout only logs a warning, so the scripted
// answer carries on and the test's later checks report the failure.
void settle(const std::function<bool()> &done)
{
    if (!QTest::qWaitFor(done, 10000))
        qWarning("a dialog did not settle within 10 s");
}

// A dialog that accepted itself keeps that result. Any other dialog is rejected so its exec
// returns. The final result code goes back to the dialog factory as the answer's outcome.
int closeWith(QDialog &d)
{
    if (d.result() != QDialog::Accepted)
        d.reject();
    return d.result();
}

// The hub: press one method's button (its dialog runs through the factory at once), then Cancel unless it
// approved.
ScriptedDialogs::TAnswer pressOnHub(const QString &button)
{
    // The button is found by object name. Its click runs the method's dialog at once, and that
    // dialog takes the next queued answer. So by the time closeWith runs, the hub may already have
    // accepted.
    return [button](QDialog &d) {
        d.findChild<QPushButton *>(button)->click();
        return closeWith(d);
    };
}

// The reason dialog of a user who holds the role: optionally pick a reason, then Confirm.
ScriptedDialogs::TAnswer giveReason(const QString &pick = QString())
{
    return [pick](QDialog &d) {
        // The cast holds only while the answerNext calls are queued in the order the dialogs open.
        auto &f = static_cast<TReasonWithAuthorityForm &>(d);
        // This waits for the reasons to load, so the pick and Confirm see the filled list.
        settle([&f] { return !f.isBusy(); });
        // An empty pick keeps the default selection. The first row of holderGivesOnlyAReason_data
        // expects that default to be FirstVoidReason.
        if (!pick.isEmpty())
            f.ReasonList->pick(pick);
        f.btn_Confirm->click();
        return closeWith(d);
    };
}

// The manager-PIN dialog: a user, a PIN, Confirm, and the answer awaited.
ScriptedDialogs::TAnswer answerManagerPin(const QString &user, const QString &pin)
{
    return [user, pin](QDialog &d) {
        auto &f = static_cast<TReasonWithCobmoAndPasswordForm &>(d);
        settle([&f] { return !f.isBusy(); });
        // An empty user leaves the combo on its placeholder entry, as the "nobody chosen" row
        // needs.
        if (!user.isEmpty())
            f.cb_Users->setCurrentIndex(f.cb_Users->findText(user));
        // btn_Digits is indexed by the digit itself, so "1234" presses buttons 1, 2, 3 and 4 in
        // that order.
        for (const QChar c : pin)
            f.btn_Digits.at(c.digitValue())->click();
        f.btn_Confirm->click();
        // Confirm starts the PIN check and the requests after it. The dialog accepts or shows its
        // message only once they are done, so this waits them out.
        settle([&f] { return !f.isBusy(); });
        return closeWith(d);
    };
}

// The manager-card dialog: a swiped card, then Confirm.
ScriptedDialogs::TAnswer answerManagerCard(const QString &text)
{
    return [text](QDialog &d) {
        auto &f = static_cast<TReasonByCardForm &>(d);
        settle([&f] { return !f.isBusy(); });
        // An empty text skips the swipe, so Confirm meets a dialog with no card.
        if (!text.isEmpty()) {
            f.edt_Card_Info->setText(text);
            // Return submits the swiped text. The wait lets the card lookup finish before Confirm
            // is pressed.
            QTest::keyClick(f.edt_Card_Info, Qt::Key_Return);
            settle([&f] { return !f.isBusy(); });
        }
        f.btn_Confirm->click();
        settle([&f] { return !f.isBusy(); });
        return closeWith(d);
    };
}

} // namespace

// m_dm and m_sandbox are used throughout. init opens the station before each test and cleanup
// closes it after, so every test starts with a fresh data module and an empty request log.
class tst_Approvals : public QObject, protected SandboxStation
{
    Q_OBJECT
public:
    // The terminal's screen: the dialogs show in the middle of it.
    static void initMain() { UseOffscreenScreen(QSize(1024, 768)); }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    // Each _data slot adds rows, and QtTest runs the paired test once per row, with QFETCH reading
    // that row's values.
    void holderGivesOnlyAReason_data();
    void holderGivesOnlyAReason();
    void managerPin_data();
    void managerPin();
    void managerCard_data();
    void managerCard();
    void cancelAtEachStep();
    void anotherMethodAfterACancel();
    void addReason();
    void noReasons_data();
    void noReasons();
    void usersLoadWhenReasonsFail();
    void closedBeforeTheAnswer();
    void approvalPort();
    void everyFormByTouch_data();
    void everyFormByTouch();

private:
    TTerminalScope scope() const { return m_dm->Scope(); }
    QString card(const QString &id, const QString &restaurant = QString()) const;
    void verifyUserUntouched();
};

void tst_Approvals::initTestCase()
{
    // The style is set once for the whole run, so the pictures in everyFormByTouch are taken in
    // it.
    TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
}

void tst_Approvals::init()
{
    // openStation returns an empty text on success; otherwise QVERIFY2 shows its reason.
    const QString why = openStation();
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // A waiter is logged in: voids after the kitchen send need a manager.
    m_dm->LoggedIn_Waiter_ID = QStringLiteral("103");
    m_dm->LoggedIn_Waiter_Name = QStringLiteral("Sami Nasser");
    m_dm->MyRolesQ.append(QStringLiteral("Waiter_OpenNewOrder"), QString(), QString());
}

void tst_Approvals::cleanup()
{
    closeStation();
}

// The swipe text joins the card id, the sandbox customer id and a restaurant id between fixed
// markers. The restaurant is the sandbox's own unless one is given. For id X it reads "%X?;" +
// customer + "?+" + restaurant + "?".
QString tst_Approvals::card(const QString &id, const QString &restaurant) const
{
    return QStringLiteral("%") + id + QStringLiteral("?;") + m_sandbox->customerId() + QStringLiteral("?+") +
           (restaurant.isEmpty() ? m_sandbox->restaurantId() : restaurant) + QStringLiteral("?");
}

// Whoever approved, the user logged in stays logged in with their own roles.
void tst_Approvals::verifyUserUntouched()
{
    // An approving manager must not replace the logged-in waiter, whether in identity or in roles.
    QCOMPARE(m_dm->LoggedIn_Waiter_ID, QStringLiteral("103"));
    QCOMPARE(m_dm->LoggedIn_Waiter_Name, QStringLiteral("Sami Nasser"));
    QCOMPARE(m_dm->MyRolesQ.roleIds(), QStringList{QStringLiteral("Waiter_OpenNewOrder")});
}

void tst_Approvals::holderGivesOnlyAReason_data()
{
    // pick is what the answer selects in the reason list; reason is the text the approval must
    // return.
    QTest::addColumn<QString>("pick");
    QTest::addColumn<QString>("reason");
    QTest::newRow("nothing picked: the first reason") << "" << FirstVoidReason;
    // This row shows the list matching a pick case-insensitively and answering with the list's own
    // spelling.
    QTest::newRow("picked in other letter case") << "ITEM RETURNED COLD"
                                                 << "Item returned cold";
}

void tst_Approvals::holderGivesOnlyAReason()
{
    QFETCH(QString, pick);
    QFETCH(QString, reason);
    // Holding the role makes getApproval skip the hub, so the log holds just the one reason
    // dialog.
    m_dm->MyRolesQ.append(VoidRole, QString(), QString());
    ScriptedDialogs dialogs;
    dialogs.answerNext(giveReason(pick));
    const TApprovalAnswer answer = Approvals::getApproval(scope(), Approvals::VoidReasons, VoidRole);
    QCOMPARE(dialogs.log(), QStringList{QStringLiteral("TReasonWithAuthorityForm Please Provide Reason")});
    QVERIFY(answer.Approved);
    // On the holder path the approver is the logged-in user.
    QCOMPARE(answer.AuthorizedBy, QStringLiteral("Sami Nasser"));
    QCOMPARE(answer.Reason, reason);
    QVERIFY(dialogs.messages().isEmpty());
    // The reasons request names the category for VoidReasons and the sandbox restaurant.
    const auto request = m_sandbox->lastRequest(QStringLiteral("RestaurantSettings/GetReasons"));
    QCOMPARE(request->queryValue(QStringLiteral("Reason_Category")), QStringLiteral("Void Reasons"));
    QCOMPARE(request->queryValue(QStringLiteral("Restaurant_ID")), m_sandbox->restaurantId());
    // A holder of the role is never asked for a PIN.
    QVERIFY(m_sandbox->requestsTo(QStringLiteral("POSUsers/ValidatePOSUserPIN")).isEmpty());
}

void tst_Approvals::managerPin_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("text");
    // pinChecks is the number of ValidatePOSUserPIN requests a row expects. Rows with 0 are
    // refused before any PIN is sent.
    QTest::addColumn<int>("pinChecks");
    QTest::newRow("manager") << "Layla Haddad"
                             << "1234"
                             << "" << 1;
    QTest::newRow("supervisor") << "Rana Aziz"
                                << "4444"
                                << "" << 1;
    QTest::newRow("wrong PIN") << "Layla Haddad"
                               << "1111"
                               << "The PIN is not correct." << 1;
    QTest::newRow("without the role") << "Sami Nasser"
                                      << "3333"
                                      << "This user is not authorized for this operation!" << 1;
    // Inactive and blocked managers approve nothing, whatever their PIN.
    QTest::newRow("blocked") << "Hala Saleh"
                             << "7777"
                             << "The user is blocked" << 0;
    QTest::newRow("inactive") << "Fadi Mourad"
                              << "6666"
                              << "The user is not active" << 0;
    // A three-digit PIN is refused locally, and no request goes out.
    QTest::newRow("three digits") << "Layla Haddad"
                                  << "123"
                                  << "Please enter 4-digit PIN!" << 0;
    QTest::newRow("nobody chosen") << ""
                                   << "1234"
                                   << "Please choose a user!" << 0;
}

void tst_Approvals::managerPin()
{
    QFETCH(QString, user);
    QFETCH(QString, pin);
    QFETCH(QString, text);
    QFETCH(int, pinChecks);
    ScriptedDialogs dialogs;
    // The hub opens first and its button opens the PIN dialog, so the answers are queued in that
    // order.
    dialogs.answerNext(pressOnHub(QStringLiteral("btn_Manager_Password")));
    dialogs.answerNext(answerManagerPin(user, pin));
    const TApprovalAnswer answer = Approvals::getApproval(scope(), Approvals::VoidReasons, VoidRole);
    // value(i) gives an empty string past the end of the log, so a dialog that never opened fails
    // the compare instead of crashing.
    QCOMPARE(dialogs.log().value(0), QStringLiteral("TApprovalHubForm Approval Hub"));
    QCOMPARE(dialogs.log().value(1), QStringLiteral("TReasonWithCobmoAndPasswordForm Please Provide Reason"));
    QCOMPARE(m_sandbox->requestsTo(QStringLiteral("POSUsers/ValidatePOSUserPIN")).size(), pinChecks);
    verifyUserUntouched();
    // On a refusal, exactly one message holds the expected text, and the answer carries no
    // approver and no reason.
    if (!text.isEmpty()) {
        QCOMPARE(dialogs.messages().size(), 1);
        QVERIFY2(dialogs.messages()[0].contains(text), qPrintable(dialogs.messages()[0]));
        QVERIFY(!answer.Approved);
        QVERIFY(answer.AuthorizedBy.isEmpty());
        QVERIFY(answer.Reason.isEmpty());
        return;
    }
    QVERIFY2(dialogs.messages().isEmpty(), qPrintable(dialogs.messages().join('|')));
    QVERIFY(answer.Approved);
    // The approver is the manager who was chosen, not the logged-in waiter.
    QCOMPARE(answer.AuthorizedBy, user);
    QCOMPARE(answer.Reason, FirstVoidReason);
    const auto check = m_sandbox->lastRequest(QStringLiteral("POSUsers/ValidatePOSUserPIN"));
    // The PIN request carries exactly these four fields, in this order.
    QCOMPARE(check->fieldNames(), QStringList({"Customer_ID", "Restaurant_ID", "User_ID", "PIN"}));
    QCOMPARE(check->field(QStringLiteral("PIN")), pin);
}

void tst_Approvals::managerCard_data()
{
    // An empty cardId means no swipe. A non-empty restaurant puts another restaurant's id into the
    // swipe text.
    QTest::addColumn<QString>("cardId");
    QTest::addColumn<QString>("restaurant");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("approver");
    QTest::newRow("manager") << LaylaCard << ""
                             << ""
                             << "Layla Haddad";
    QTest::newRow("without the role") << SamiCard << ""
                                      << "User is not authorized for this operation!"
                                      << "";
    QTest::newRow("inactive") << FadiCard << ""
                              << "The user is not active"
                              << "";
    QTest::newRow("blocked") << HalaCard << ""
                             << "The user is blocked"
                             << "";
    QTest::newRow("nobody's card") << "00000000-0000-4000-8000-000000000000"
                                   << ""
                                   << "User not found for this card."
                                   << "";
    QTest::newRow("other restaurant") << LaylaCard << "4300000999"
                                      << "This card is for another restaurant!"
                                      << "";
    QTest::newRow("no card") << ""
                             << ""
                             << "Please swipe a valid card first."
                             << "";
}

void tst_Approvals::managerCard()
{
    QFETCH(QString, cardId);
    QFETCH(QString, restaurant);
    QFETCH(QString, text);
    QFETCH(QString, approver);
    ScriptedDialogs dialogs;
    dialogs.answerNext(pressOnHub(QStringLiteral("btn_Manager_Card")));
    // No card id yields an empty text, which makes answerManagerCard skip the swipe.
    dialogs.answerNext(answerManagerCard(cardId.isEmpty() ? QString() : card(cardId, restaurant)));
    const TApprovalAnswer answer = Approvals::getApproval(scope(), Approvals::VoidReasons, VoidRole);
    // Index 1 is the card dialog that the hub button opened.
    QCOMPARE(dialogs.log().value(1), QStringLiteral("TReasonByCardForm Please Provide Reason"));
    verifyUserUntouched();
    if (!text.isEmpty()) {
        // The refusal, and "Please swipe a valid card first." from Confirm when the card was not accepted.
        QVERIFY2(!dialogs.messages().isEmpty() && dialogs.messages()[0] == text,
                 qPrintable(dialogs.messages().join('|')));
        QVERIFY(!answer.Approved);
        if (cardId == SamiCard) // refused only once the roles were in, at Confirm
            QCOMPARE(m_sandbox->requestsTo(QStringLiteral("POSUsers/GetPOSRolesOfUser")).size(), 1);
        return;
    }
    // On success no message may appear; the join shows any that did.
    QVERIFY2(dialogs.messages().isEmpty(), qPrintable(dialogs.messages().join('|')));
    QVERIFY(answer.Approved);
    QCOMPARE(answer.AuthorizedBy, approver);
    QCOMPARE(answer.Reason, FirstVoidReason);
    // A card needs no PIN.
    QVERIFY(m_sandbox->requestsTo(QStringLiteral("POSUsers/ValidatePOSUserPIN")).isEmpty());
}

void tst_Approvals::cancelAtEachStep()
{
    {
        ScriptedDialogs dialogs; // the hub cancelled
        const TApprovalAnswer answer = Approvals::getApproval(scope(), Approvals::VoidReasons, VoidRole);
        QVERIFY(!answer.Approved);
        QVERIFY(answer.AuthorizedBy.isEmpty() && answer.Reason.isEmpty());
        QCOMPARE(dialogs.log(), QStringList{QStringLiteral("TApprovalHubForm Approval Hub")});
    }
    // Each method's dialog is rejected, and then the hub, which has not accepted, is closed by
    // closeWith. The log must hold exactly the hub and that one method dialog.
    for (const char *method : {"btn_Manager_Card", "btn_Manager_Password", "btn_Manager_Mobile"}) {
        ScriptedDialogs dialogs; // a method's dialog cancelled, then the hub
        dialogs.answerNext(pressOnHub(QString::fromLatin1(method)));
        dialogs.answerNext([](QDialog &d) {
            d.reject();
            return int(QDialog::Rejected);
        });
        // A different category and role show that a cancel behaves the same outside void
        // approvals.
        const TApprovalAnswer answer =
            Approvals::getApproval(scope(), Approvals::ReOpenReasons, QStringLiteral("Supervisor_ReOpenOrder"));
        QVERIFY2(!answer.Approved, method);
        QVERIFY(answer.AuthorizedBy.isEmpty() && answer.Reason.isEmpty());
        QCOMPARE(dialogs.log().size(), 2);
    }
    verifyUserUntouched();
    {
        // The role is appended only after the hub cases, so only this last case takes the holder
        // path.
        m_dm->MyRolesQ.append(VoidRole, QString(), QString());
        ScriptedDialogs dialogs; // the reason dialog of a holder cancelled
        const TApprovalAnswer answer = Approvals::getApproval(scope(), Approvals::VoidReasons, VoidRole);
        QVERIFY(!answer.Approved);
        QCOMPARE(dialogs.log(), QStringList{QStringLiteral("TReasonWithAuthorityForm Please Provide Reason")});
    }
}

// A cancelled card dialog returns to the hub, and the PIN still approves.
void tst_Approvals::anotherMethodAfterACancel()
{
    ScriptedDialogs dialogs;
    // Each click runs its dialog at once. The second queued answer rejects the card dialog, and
    // the third answers the PIN dialog that opens next.
    dialogs.answerNext([](QDialog &hub) {
        hub.findChild<QPushButton *>(QStringLiteral("btn_Manager_Card"))->click();
        hub.findChild<QPushButton *>(QStringLiteral("btn_Manager_Password"))->click();
        return closeWith(hub);
    });
    dialogs.answerNext([](QDialog &d) {
        d.reject();
        return int(QDialog::Rejected);
    });
    dialogs.answerNext(answerManagerPin(QStringLiteral("Rana Aziz"), QStringLiteral("4444")));
    const TApprovalAnswer answer = Approvals::getApproval(scope(), Approvals::VoidReasons, VoidRole);
    QVERIFY(answer.Approved);
    QCOMPARE(answer.AuthorizedBy, QStringLiteral("Rana Aziz"));
}

void tst_Approvals::addReason()
{
    // The holder path is used so the reason dialog opens directly.
    m_dm->MyRolesQ.append(VoidRole, QString(), QString());
    ScriptedDialogs dialogs;
    dialogs.answerNext([](QDialog &d) {
        auto &f = static_cast<TReasonWithAuthorityForm &>(d);
        settle([&f] { return !f.isBusy(); });
        f.btn_Add_Reason->click(); // the add-reason dialog runs through the factory
        // This waits for the reload that follows the add, judged by the list holding 5 reasons.
        settle([&f] { return !f.isBusy() && f.ReasonList->reasons().size() == 5; });
        // The pick differs in letter case, yet the answer must carry the stored spelling.
        f.ReasonList->pick(QStringLiteral("spilled ON the floor"));
        f.btn_Confirm->click();
        return closeWith(d);
    });
    dialogs.answerNext([](QDialog &d) {
        auto &f = static_cast<TAddNewReasonForm &>(d);
        // Text of spaces only is refused locally, with one message and no request, as the checks
        // of a single AddReason and a single message show.
        f.edt_Reason->setText(QStringLiteral("   "));
        f.btn_Confirm->click(); // "Reason is Empty!", nothing sent
        // The surrounding spaces are trimmed: the request and the answer both carry the text
        // without them.
        f.edt_Reason->setText(QStringLiteral(" Spilled on the floor "));
        f.btn_Confirm->click();
        // This waits until the dialog accepts or re-enables Confirm, so a failed add does not hang
        // the answer.
        settle([&f] { return f.result() == QDialog::Accepted || f.btn_Confirm->isEnabled(); });
        return closeWith(d);
    });
    const TApprovalAnswer answer = Approvals::getApproval(scope(), Approvals::VoidReasons, VoidRole);
    QCOMPARE(dialogs.log().value(1), QStringLiteral("TAddNewReasonForm Add New Reason"));
    QCOMPARE(dialogs.messages(), QStringList{QStringLiteral("Reason is Empty!")});
    QVERIFY(answer.Approved);
    QCOMPARE(answer.Reason, QStringLiteral("Spilled on the floor"));
    const auto added = m_sandbox->requestsTo(QStringLiteral("RestaurantSettings/AddReason"));
    QCOMPARE(added.size(), 1);
    QCOMPARE(added[0].fieldNames(), QStringList({"Customer_ID", "Restaurant_ID", "Reason_Category", "Reason_Text"}));
    QCOMPARE(added[0].field(QStringLiteral("Reason_Category")), QStringLiteral("Void Reasons"));
    QCOMPARE(added[0].field(QStringLiteral("Reason_Text")), QStringLiteral("Spilled on the floor"));
    // There are two reason loads: one when the dialog opens and one after the add.
    QCOMPARE(m_sandbox->requestsTo(QStringLiteral("RestaurantSettings/GetReasons")).size(), 2);
}

void tst_Approvals::noReasons_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("text");
    // The holder's dialog and the hub's methods refuse with different texts when there are no
    // reasons.
    QTest::newRow("holder of the role") << ""
                                        << "Please Add Reason!";
    QTest::newRow("manager PIN") << "btn_Manager_Password"
                                 << "Please add or select a reason!";
    QTest::newRow("manager card") << "btn_Manager_Card"
                                  << "Please add or select a reason!";
}

void tst_Approvals::noReasons()
{
    QFETCH(QString, method);
    QFETCH(QString, text);
    // The reasons request is scripted to answer with an empty array.
    m_sandbox->script(QStringLiteral("RestaurantSettings/GetReasons"), {200, "[]"});
    ScriptedDialogs dialogs;
    if (method.isEmpty()) {
        m_dm->MyRolesQ.append(VoidRole, QString(), QString());
        dialogs.answerNext(giveReason());
    } else {
        dialogs.answerNext(pressOnHub(method));
        dialogs.answerNext(method.contains(QLatin1String("Card"))
                               ? answerManagerCard(card(LaylaCard))
                               : answerManagerPin(QStringLiteral("Layla Haddad"), QStringLiteral("1234")));
    }
    const TApprovalAnswer answer = Approvals::getApproval(scope(), Approvals::VoidReasons, VoidRole);
    QVERIFY(!answer.Approved);
    QCOMPARE(dialogs.messages(), QStringList{text});
    // With no reason to give, Confirm refuses before any PIN check or roles request is made.
    QVERIFY(m_sandbox->requestsTo(QStringLiteral("POSUsers/ValidatePOSUserPIN")).isEmpty());
    QVERIFY(m_sandbox->requestsTo(QStringLiteral("POSUsers/GetPOSRolesOfUser")).isEmpty());
}

// The reasons fail to load: the users are there all the same, and once a reason is added the manager
// approves without reopening the dialog.
void tst_Approvals::usersLoadWhenReasonsFail()
{
    // The reasons request is scripted to fail with a JSON detail, which the message must show.
    m_sandbox->script(QStringLiteral("RestaurantSettings/GetReasons"),
                      {500, R"({"detail":"reasons offline"})", QStringLiteral("application/json"), 0, false, 1});
    ScriptedDialogs dialogs;
    dialogs.answerNext(pressOnHub(QStringLiteral("btn_Manager_Password")));
    dialogs.answerNext([](QDialog &d) {
        auto &f = static_cast<TReasonWithCobmoAndPasswordForm &>(d);
        settle([&f] { return !f.isBusy(); });
        if (f.cb_Users->count() != 8) // "Choose User..." and the seven demo users
            return closeWith(d);
        // Adding a reason reloads the list, and the wait lasts until the list is no longer empty.
        f.btn_Add_Reason->click();
        settle([&f] { return !f.isBusy() && !f.ReasonList->isEmpty(); });
        f.cb_Users->setCurrentIndex(f.cb_Users->findText(QStringLiteral("Layla Haddad")));
        for (int digit : {1, 2, 3, 4})
            f.btn_Digits.at(digit)->click();
        f.btn_Confirm->click();
        settle([&f] { return !f.isBusy(); });
        return closeWith(d);
    });
    dialogs.answerNext([](QDialog &d) {
        auto &f = static_cast<TAddNewReasonForm &>(d);
        f.edt_Reason->setText(QStringLiteral("Guest allergy"));
        f.btn_Confirm->click();
        settle([&f] { return f.result() == QDialog::Accepted; });
        return closeWith(d);
    });
    const TApprovalAnswer answer = Approvals::getApproval(scope(), Approvals::VoidReasons, VoidRole);
    // The failure's detail is shown once, prefixed as a server error.
    QCOMPARE(dialogs.messages(), QStringList{QStringLiteral("Server Error: reasons offline")});
    QVERIFY(answer.Approved);
    QCOMPARE(answer.AuthorizedBy, QStringLiteral("Layla Haddad"));
    // Nothing is picked, so the answer is the list's first reason, not the one just added.
    QCOMPARE(answer.Reason, FirstVoidReason);
}

// The PIN dialog is closed while the manager's roles are on their way: the late answer approves nothing.
void tst_Approvals::closedBeforeTheAnswer()
{
    // The roles reply is scripted to include the role the approval needs, so only closing the form
    // can keep it from approving.
    m_sandbox->script(QStringLiteral("POSUsers/GetPOSRolesOfUser"),
                      {200, R"([{"Role_ID":"Supervisor_VoidAfterKitchen","Role_Name":"Void","Role_Group":"S"}])",
                       QStringLiteral("application/json"), 400});
    ScriptedDialogs dialogs;
    bool approvedLate = false;
    {
        // The form is built directly rather than through getApproval, so the test can close it in
        // the middle of a request. It is destroyed at the end of this block, before the late reply
        // is delivered.
        TReasonWithCobmoAndPasswordForm form(scope(), VoidRole, Approvals::VoidReasons);
        // Any accept, even one after the close, sets approvedLate.
        connect(&form, &QDialog::accepted, this, [&approvedLate] { approvedLate = true; });
        settle([&form] { return !form.isBusy(); });
        form.cb_Users->setCurrentIndex(form.cb_Users->findText(QStringLiteral("Layla Haddad")));
        for (int digit : {1, 2, 3, 4})
            form.btn_Digits.at(digit)->click();
        form.btn_Confirm->click();
        // The roles request follows the PIN's answer: the form is closed once it has reached the back office, while
        // the slow route holds its answer.
        QVERIFY(m_sandbox->waitForArrival(QStringLiteral("POSUsers/GetPOSRolesOfUser")));
        // Busy shows that the roles reply has not arrived yet.
        QVERIFY(form.isBusy());
        form.reject();
    }
    // All pending requests are waited out and their late events delivered before the checks, so a
    // late approval would show here.
    TApiHttp::WaitForPendingRequests();
    letLateEventsArrive(100);
    QVERIFY(!approvedLate);
    QVERIFY(dialogs.messages().isEmpty());
    verifyUserUntouched();
}

using TFormMaker = std::function<QDialog *(const TTerminalScope &)>;
// The std::function type must be registered as a metatype before it can serve as a QTest data
// column.
Q_DECLARE_METATYPE(TFormMaker)

void tst_Approvals::everyFormByTouch_data()
{
    // Each row builds one dialog on the scope it is given, so the test can create it after init
    // opened the station.
    QTest::addColumn<TFormMaker>("make");
    QTest::newRow("reason") << TFormMaker(
        [](const TTerminalScope &s) -> QDialog * { return new TReasonWithAuthorityForm(s, Approvals::VoidReasons); });
    QTest::newRow("hub") << TFormMaker(
        [](const TTerminalScope &s) -> QDialog * { return new TApprovalHubForm(s, VoidRole, Approvals::VoidReasons); });
    QTest::newRow("manager card") << TFormMaker([](const TTerminalScope &s) -> QDialog * {
        return new TReasonByCardForm(s, VoidRole, Approvals::VoidReasons);
    });
    QTest::newRow("manager PIN") << TFormMaker([](const TTerminalScope &s) -> QDialog * {
        return new TReasonWithCobmoAndPasswordForm(s, VoidRole, Approvals::VoidReasons);
    });
    QTest::newRow("add reason") << TFormMaker(
        [](const TTerminalScope &s) -> QDialog * { return new TAddNewReasonForm(s, Approvals::VoidReasons, nullptr); });
}

// Each reason and approval dialog with its reasons loaded, over the terminal's screen: whole, and every text field it
// has (the reason search, the new reason) a tap away from the keyboard.
void tst_Approvals::everyFormByTouch()
{
    QFETCH(TFormMaker, make);
    ScriptedDialogs dialogs;
    // The unique_ptr deletes the dialog when the row ends.
    const std::unique_ptr<QDialog> form(make(scope()));
    form->show();
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // Only reason dialogs wait for rows to fill the grid, since the picture should show the loaded
    // reasons.
    if (auto *reasons = qobject_cast<TReasonDialog *>(form.get()))
        settle([reasons] { return !reasons->isBusy() && reasons->grid_Reasons->rowCount() > 0; });
    // The picture is compared at the screen size under "login". Its name is taken from the data
    // tag with spaces made dashes, so "manager card" becomes "approval-manager-card".
    PELVORO_VERIFY_DIALOG_PICTURE(form.get(), QSize(1024, 768), QStringLiteral("login"),
                                  QStringLiteral("approval-") +
                                      QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'-'));
    // Loading and showing a dialog must raise no message.
    QVERIFY(dialogs.messages().isEmpty());
}

void tst_Approvals::approvalPort()
{
    ScriptedDialogs dialogs;
    dialogs.answerNext(pressOnHub(QStringLiteral("btn_Manager_Password")));
    dialogs.answerNext(answerManagerPin(QStringLiteral("Layla Haddad"), QStringLiteral("1234")));
    TControllerPorts ports;
    // The port takes a function rather than a scope, so it reads scope() each time it is called.
    ports.approve = Approvals::ApprovalPort([this] { return scope(); });
    // The call runs through the port into the same hub and PIN dialogs queued above.
    const TApprovalAnswer answer = ports.approval(Approvals::ReOpenReasons, QStringLiteral("Supervisor_ReOpenOrder"));
    QVERIFY(answer.Approved);
    QCOMPARE(answer.AuthorizedBy, QStringLiteral("Layla Haddad"));
    QCOMPARE(answer.Reason, QStringLiteral("Customer added items after payment"));
}

// QTEST_MAIN calls the static initMain before it creates the application, so the offscreen screen
// is in place before any dialog opens.
QTEST_MAIN(tst_Approvals)
#include "tst_approvals.moc"
