/*
 * Tests the cash voucher controller and its increase and decrease dialogs against the sandbox back
 * office. Choosing a source fetches the accounts of that source's range, and Save checks the input
 * in a fixed order before sending a single voucher. Late answers and repeated saves are dropped.
 * Controller tests drive TCashVoucherController directly and read the requests the sandbox
 * recorded, while form tests click, tap and type on the dialogs and collect their message boxes
 * through ScriptedDialogs. init resets the sandbox before each test and cleanup waits for pending
 * requests, so a slow scripted answer cannot spill into the next test.
 */
#include "BackOfficeFixture.h"
#include "backofficeforms/CashVoucherUnit.h"
#include "controls/StyleManagerUnit.h"
#include "controls/UPosTouchKeyboard.h"
#include "controls/UTouchCalcEdit.h"
#include "support/LateEvents.h"
#include "support/ScreenPicture.h"
#include "support/ScriptedDialogs.h"
#include "support/TapDriver.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

namespace {
// The route for the accounts of one source's range; the other two receive the saved vouchers.
const QString RangeRoute = QStringLiteral("SimplifiedAccounting/GetAccountsInRange");
const QString IncreaseRoute = QStringLiteral("SimplifiedAccounting/CreateIncreaseVoucher");
const QString DecreaseRoute = QStringLiteral("SimplifiedAccounting/CreateDecreaseVoucher");
} // namespace

// QTest data columns need a registered metatype, and both data functions use TCashVoucherKind as a
// column.
Q_DECLARE_METATYPE(TCashVoucherKind)

// The cash vouchers: the accounts of a source's range, the checks of Confirm and the voucher sent, against the
// sandbox back office with slow and refused answers.
class tst_CashVoucher : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void rangeOfEachSource_data();
    void rangeOfEachSource();
    void slowAnswerForAnEarlierSourceIsDropped();
    void refusalsInOrder_data();
    void refusalsInOrder();
    void stationWithoutCashBoxSendsNothing();
    void increaseOf50();
    void decreaseTakesTheCreditSide();
    void failureKeepsTheDialogOpen();
    void confirmSendsOnce();
    void lateAnswerAfterCloseDoesNothing();
    void formControls();
    void typedOnTheKeyboardIsSent();

private:
    // Collects the controller's message texts in m_messages and drops their kind.
    TControllerPorts ports();
    // A controller whose source is chosen and whose accounts have arrived.
    void chooseAndWait(TCashVoucherController &c, int source);

    // Created once in initTestCase and kept across tests; init resets its clients, requests and
    // scripts.
    std::unique_ptr<SandboxBackOffice> m_sandbox;
    // Cleared by init, so each test compares only the messages it caused.
    QStringList m_messages;
};

void tst_CashVoucher::initTestCase()
{
    m_sandbox = std::make_unique<SandboxBackOffice>();
    // Stops the run with the sandbox's own error text when it could not start.
    QVERIFY2(m_sandbox->isRunning(), qPrintable(m_sandbox->errorString()));
}

void tst_CashVoucher::init()
{
    // Redone before every test with the clears below, so one test's scripts and requests never
    // reach another.
    m_sandbox->configureClients(5000);
    m_sandbox->clearRequests();
    m_sandbox->clearScripts();
    m_messages.clear();
}

void tst_CashVoucher::cleanup()
{
    // A slow answer left in flight must land within 20 s, and processEvents delivers it before the
    // next test.
    QVERIFY(TApiHttp::WaitForPendingRequests(20000));
    QCoreApplication::processEvents();
}

TControllerPorts tst_CashVoucher::ports()
{
    TControllerPorts p;
    p.message = [this](const QString &text, TMessageKind) { m_messages << text; };
    return p;
}

void tst_CashVoucher::chooseAndWait(TCashVoucherController &c, int source)
{
    c.ChooseSource(source);
    // When the source asks for nothing, loading is already false and the wait ends at once;
    // otherwise it fails after 10 s.
    QVERIFY(QTest::qWaitFor([&] { return !c.isLoadingAccounts(); }, 10000));
}

void tst_CashVoucher::rangeOfEachSource_data()
{
    QTest::addColumn<TCashVoucherKind>("kind");
    QTest::addColumn<int>("source");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    const auto inc = TCashVoucherKind::Increase;
    const auto dec = TCashVoucherKind::Decrease;
    // Each row gives the inclusive account range that one source of one kind asks for; source 0
    // and an index the increase has no entry for ask nothing, marked by empty range columns.
    QTest::newRow("bank") << inc << 1 << "10201001"
                          << "10201999";
    QTest::newRow("from cash box") << inc << 2 << "10102001"
                                   << "10102999";
    QTest::newRow("cash over") << inc << 3 << "50305004"
                               << "50305004";
    QTest::newRow("petty cash") << inc << 4 << "10101001"
                                << "10101999";
    QTest::newRow("partner loan") << inc << 5 << "20300001"
                                  << "20300999";
    QTest::newRow("deposit") << dec << 1 << "10201001"
                             << "10201999";
    QTest::newRow("cash short") << dec << 3 << "50305004"
                                << "50305004";
    QTest::newRow("expenses") << dec << 6 << "50303001"
                              << "50303999";
    QTest::newRow("customer difference") << dec << 7 << "50304001"
                                         << "50304999";
    QTest::newRow("first entry") << inc << 0 << ""
                                 << "";
    QTest::newRow("no such entry on the increase") << inc << 6 << ""
                                                   << "";
}

void tst_CashVoucher::rangeOfEachSource()
{
    QFETCH(TCashVoucherKind, kind);
    QFETCH(int, source);
    QFETCH(QString, start);
    QFETCH(QString, end);
    TCashVoucherController c(BackOfficeFixture::scopeOf(*m_sandbox), kind, ports());
    chooseAndWait(c, source);
    const auto req = m_sandbox->lastRequest(RangeRoute);
    // Empty range columns mean no request was made and the account list stays empty.
    if (start.isEmpty()) {
        QVERIFY(!req);
        QVERIFY(c.Accounts().isEmpty());
        return;
    }
    QVERIFY(req);
    QCOMPARE(req->queryValue("Restaurant_ID"), m_sandbox->restaurantId());
    QCOMPARE(req->queryValue("Range_Start"), start);
    QCOMPARE(req->queryValue("Range_End"), end);
    // Every account returned must lie in the range asked for, compared as numbers.
    for (const TAccountSelectionDto &a : c.Accounts())
        QVERIFY(a.Account_ID >= start.toLongLong() && a.Account_ID <= end.toLongLong());
    // Source 3's range starts and ends on the same account, so exactly one account comes back.
    if (source == 3)
        QCOMPARE(c.Accounts().size(), 1);
    QCOMPARE(m_messages, QStringList());
}

void tst_CashVoucher::slowAnswerForAnEarlierSourceIsDropped()
{
    // The bank accounts come late; the cash-over account, asked second, comes first.
    SandboxAnswer slow{200, R"([{"Account_ID":10201001,"Account_Display_Name":"Bank"}])"};
    // Only the first request on the route is slowed by 700 ms; the second gets the sandbox's
    // answer at once.
    slow.delayMs = 700;
    slow.times = 1;
    m_sandbox->script(RangeRoute, slow);
    TCashVoucherController c(BackOfficeFixture::scopeOf(*m_sandbox), TCashVoucherKind::Increase, ports());
    QSignalSpy changed(&c, &TCashVoucherController::accountsChanged);
    c.ChooseSource(1);
    // The second source is chosen once the first request has reached the back office (its answer comes 700 ms on),
    // so that the two overlap.
    QVERIFY(m_sandbox->waitForArrival(RangeRoute));
    c.ChooseSource(3);
    // Loading ends when the answer for the latest source arrives, even while the earlier request
    // is still out.
    QTRY_VERIFY(!c.isLoadingAccounts());
    QCOMPARE(c.Accounts().size(), 1);
    QCOMPARE(c.Accounts().at(0).Account_ID, Q_INT64_C(50305004));
    // Both requests did reach the back office; the slow one is then let through below.
    QTRY_COMPARE(m_sandbox->requestsTo(RangeRoute).size(), 2);
    QVERIFY(TApiHttp::WaitForPendingRequests(20000));
    letLateEventsArrive(100);
    QCOMPARE(c.Accounts().size(), 1);
    QCOMPARE(c.Accounts().at(0).Account_ID, Q_INT64_C(50305004));
    // accountsChanged fired once, for source 3; the bank answer that came later changed nothing.
    QCOMPARE(changed.size(), 1);

    // Back to the first entry: the accounts go without a request.
    m_sandbox->clearRequests();
    // Going back to source 0 empties the list at once, without a fetch.
    c.ChooseSource(0);
    QVERIFY(c.Accounts().isEmpty());
    QVERIFY(m_sandbox->requestsTo(RangeRoute).isEmpty());
}

void tst_CashVoucher::refusalsInOrder_data()
{
    QTest::addColumn<TCashVoucherKind>("kind");
    QTest::addColumn<int>("source");
    QTest::addColumn<int>("account");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<QString>("remarks");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("message");
    const auto inc = TCashVoucherKind::Increase;
    const auto dec = TCashVoucherKind::Decrease;
    const QDate d(2025, 3, 9);
    // Each row breaks a single check, and the checks run in this order: source or reason, account
    // (-1 means none chosen, 0 is the first), amount above zero, no more decimals than the
    // currency allows, non-blank reference, non-blank remarks, then a date no later than the
    // working date.
    QTest::newRow("no source") << inc << 0 << 0 << "50"
                               << "R"
                               << "M" << d << "Please Choose Source Of Fund";
    QTest::newRow("no reason") << dec << 0 << 0 << "50"
                               << "R"
                               << "M" << d << "Please Choose Reason of Decrease";
    QTest::newRow("no account") << inc << 3 << -1 << "50"
                                << "R"
                                << "M" << d << "Please Choose Account to Credit";
    QTest::newRow("no account to debit") << dec << 3 << -1 << "50"
                                         << "R"
                                         << "M" << d << "Please Choose Account to Debit";
    QTest::newRow("zero amount") << inc << 3 << 0 << "0"
                                 << "R"
                                 << "M" << d << "Please Enter An Amount";
    QTest::newRow("negative amount") << inc << 3 << 0 << "-5"
                                     << "R"
                                     << "M" << d << "Please Enter An Amount";
    // 12.345 carries three decimals where the fixture's currency allows two.
    QTest::newRow("finer than the currency") << inc << 3 << 0 << "12.345"
                                             << "R"
                                             << "M" << d << "Enter the amount with no more than 2 decimal places.";
    QTest::newRow("blank reference") << inc << 3 << 0 << "50"
                                     << "  \t"
                                     << "M" << d << "Please Enter Reference Text";
    QTest::newRow("blank remarks") << inc << 3 << 0 << "50"
                                   << "R"
                                   << " \n " << d << "Please Enter Remarks";
    // A day past the working date is refused, even with every other field valid.
    QTest::newRow("after the working date") << inc << 3 << 0 << "50"
                                            << "R"
                                            << "M" << QDate(2025, 3, 11) << CashVoucherTexts::DateAfterWorkingDate;
}

void tst_CashVoucher::refusalsInOrder()
{
    QFETCH(TCashVoucherKind, kind);
    QFETCH(int, source);
    QFETCH(int, account);
    QFETCH(QString, amount);
    QFETCH(QString, reference);
    QFETCH(QString, remarks);
    QFETCH(QDate, date);
    QFETCH(QString, message);
    TCashVoucherController c(BackOfficeFixture::scopeOf(*m_sandbox), kind, ports());
    chooseAndWait(c, source);
    // Every amount in the rows parses, so the dereference always has a value.
    c.Save({source, account, date, *TMoney::parse(amount), reference, remarks});
    // Only the first failing check reports, as a single message.
    QCOMPARE(m_messages, QStringList{message});
    QVERIFY(m_sandbox->requestsTo(IncreaseRoute).isEmpty());
    QVERIFY(m_sandbox->requestsTo(DecreaseRoute).isEmpty());
}

void tst_CashVoucher::stationWithoutCashBoxSendsNothing()
{
    // Three station settings that count as having no cash box: empty, "0" and a non-numeric text.
    for (const QString &box : {QString(), QStringLiteral("0"), QStringLiteral("cash")}) {
        m_messages.clear();
        TBackOfficeScope scope = BackOfficeFixture::scopeOf(*m_sandbox);
        scope.Terminal.ThisStationCashBox = box;
        TCashVoucherController c(scope, TCashVoucherKind::Increase, ports());
        chooseAndWait(c, 3);
        c.Save({3, 0, QDate(2025, 3, 10), TMoney::fromUnits(5), "R", "M"});
        QCOMPARE(m_messages, QStringList{CashVoucherTexts::NoCashBox});
    }
    // None of the three saves reached the increase route.
    QVERIFY(m_sandbox->requestsTo(IncreaseRoute).isEmpty());
}

void tst_CashVoucher::increaseOf50()
{
    TCashVoucherController c(BackOfficeFixture::scopeOf(*m_sandbox), TCashVoucherKind::Increase, ports());
    QSignalSpy saved(&c, &TCashVoucherController::saved);
    chooseAndWait(c, 1);
    QVERIFY(!c.Accounts().isEmpty());
    const qint64 account = c.Accounts().at(0).Account_ID;
    // Reference and remarks are padded with spaces, which the sent request must not carry.
    c.Save({1, 0, QDate(2025, 3, 8), TMoney::fromUnits(50), "  DEP-7 ", " float for the day "});
    QTRY_COMPARE(saved.size(), 1);
    QCOMPARE(m_messages, QStringList{"Cash increase saved successfully."});
    const SandboxRequest req = *m_sandbox->lastRequest(IncreaseRoute);
    QCOMPARE(req.field("Customer_ID"), m_sandbox->customerId());
    QCOMPARE(req.field("Restaurant_ID"), m_sandbox->restaurantId());
    // An increase puts the cash box account on the debit side; the chosen account goes in Details.
    QCOMPARE(req.field("Debit_Account_ID"), QStringLiteral("10102001"));
    QCOMPARE(req.field("Debit_Outlet_ID"), m_sandbox->outletId());
    // The transaction date is sent as yyyy-MM-dd.
    QCOMPARE(req.field("Transaction_Date"), QStringLiteral("2025-03-08"));
    QCOMPARE(req.field("Transaction_Kind"), QStringLiteral("Cash Increase"));
    QCOMPARE(req.field("Reference_Number"), QStringLiteral("DEP-7"));
    QCOMPARE(req.field("Remarks"), QStringLiteral("float for the day"));
    QCOMPARE(req.field("Created_By"), QStringLiteral("Omar Khalil"));
    // Details is a JSON list with one line: the first account of the range, the outlet, amount 50
    // written without decimals and a null Due_Date.
    QCOMPARE(req.field("Details"), QStringLiteral(R"([{"Account_ID":%1,"Outlet_ID":%2,"Amount":50,"Due_Date":null}])")
                                       .arg(account)
                                       .arg(m_sandbox->outletId()));
}

void tst_CashVoucher::decreaseTakesTheCreditSide()
{
    TCashVoucherController c(BackOfficeFixture::scopeOf(*m_sandbox), TCashVoucherKind::Decrease, ports());
    QSignalSpy saved(&c, &TCashVoucherController::saved);
    chooseAndWait(c, 6);
    QVERIFY(!c.Accounts().isEmpty());
    c.Save({6, 0, QDate(2025, 3, 10), *TMoney::parse(u"12.75"), "EXP-1", "cleaning"});
    QTRY_COMPARE(saved.size(), 1);
    QCOMPARE(m_messages, QStringList{"Cash decrease saved successfully."});
    const SandboxRequest req = *m_sandbox->lastRequest(DecreaseRoute);
    // The third and fourth field names are the credit pair, where an increase sends the debit
    // pair.
    QCOMPARE(req.fieldNames().mid(2, 2), (QStringList{"Credit_Account_ID", "Credit_Outlet_ID"}));
    QCOMPARE(req.field("Credit_Account_ID"), QStringLiteral("10102001"));
    QCOMPARE(req.field("Transaction_Kind"), QStringLiteral("Cash Decrease"));
    // 12.75 keeps its two decimals and is followed by a comma, since more fields come after
    // Amount.
    QVERIFY(req.field("Details").contains(QStringLiteral("\"Amount\":12.75,")));
}

void tst_CashVoucher::failureKeepsTheDialogOpen()
{
    // A 400 with a detail field is reported as "Failed: " followed by that detail.
    m_sandbox->script(IncreaseRoute, {400, R"({"detail":"Period closed"})"});
    TCashVoucherController c(BackOfficeFixture::scopeOf(*m_sandbox), TCashVoucherKind::Increase, ports());
    QSignalSpy saved(&c, &TCashVoucherController::saved);
    chooseAndWait(c, 3);
    c.Save({3, 0, QDate(2025, 3, 10), TMoney::fromUnits(5), "R", "M"});
    QTRY_COMPARE(m_messages, QStringList{"Failed: Period closed"});
    // saved is not emitted, so a dialog stays open; the idle guard lets the user confirm again.
    QCOMPARE(saved.size(), 0);
    QVERIFY(!c.saveGuard()->isBusy());
}

void tst_CashVoucher::confirmSendsOnce()
{
    SandboxAnswer slow{200, R"({"Status":"OK"})"};
    slow.delayMs = 400;
    m_sandbox->script(IncreaseRoute, slow);
    TCashVoucherController c(BackOfficeFixture::scopeOf(*m_sandbox), TCashVoucherKind::Increase, ports());
    QSignalSpy saved(&c, &TCashVoucherController::saved);
    chooseAndWait(c, 3);
    const TCashVoucherInput input{3, 0, QDate(2025, 3, 10), TMoney::fromUnits(5), "R", "M"};
    c.Save(input);
    QVERIFY(c.saveGuard()->isBusy());
    // This second Save comes while the first is still in flight, and the busy guard drops it.
    c.Save(input);
    QTRY_COMPARE(saved.size(), 1);
    // Only one voucher reached the back office.
    QCOMPARE(m_sandbox->requestsTo(IncreaseRoute).size(), 1);
}

void tst_CashVoucher::lateAnswerAfterCloseDoesNothing()
{
    SandboxAnswer slow{200, R"({"Status":"OK"})"};
    slow.delayMs = 300;
    m_sandbox->script(IncreaseRoute, slow);
    TCashVoucherController c(BackOfficeFixture::scopeOf(*m_sandbox), TCashVoucherKind::Increase, ports());
    QSignalSpy saved(&c, &TCashVoucherController::saved);
    chooseAndWait(c, 3);
    c.Save({3, 0, QDate(2025, 3, 10), TMoney::fromUnits(5), "R", "M"});
    // Closed while the slow save is in flight; its later OK must neither emit saved nor send a
    // message.
    c.Close();
    QVERIFY(TApiHttp::WaitForPendingRequests(20000));
    letLateEventsArrive(100);
    QCOMPARE(saved.size(), 0);
    QCOMPARE(m_messages, QStringList());
}

void tst_CashVoucher::formControls()
{
    ScriptedDialogs dialogs;
    TDecreaseCashForm form(BackOfficeFixture::scopeOf(*m_sandbox), nullptr);
    QCOMPARE(form.windowTitle(), QStringLiteral("Decrease Cash Form"));
    QCOMPARE(form.cb_AccountToDebit()->objectName(), QStringLiteral("cb_AccountToDebit"));
    // Eight entries: the first entry, which stands for no choice, then the decrease's sources, of
    // which the rows above use 1, 3, 6 and 7.
    QCOMPARE(form.cb_SourceOfFund->count(), 8);
    QCOMPARE(form.cb_SourceOfFund->itemText(1), QStringLiteral("Deposite Bank Account"));
    QCOMPARE(form.dtp_TransactionDate->date(), QDate(2025, 3, 10));
    // The maximum is the working date, so QDateEdit clamps the later date set below back to it.
    QCOMPARE(form.dtp_TransactionDate->maximumDate(), QDate(2025, 3, 10));
    form.dtp_TransactionDate->setDate(QDate(2025, 3, 20));
    QCOMPARE(form.dtp_TransactionDate->date(), QDate(2025, 3, 10));
    // Before a source is chosen the account combo holds only its prompt.
    QCOMPARE(form.cb_Account->count(), 1);
    QCOMPARE(form.cb_Account->itemText(0), QStringLiteral("Choose Account"));

    form.cb_SourceOfFund->setCurrentIndex(3);
    // While the accounts load, the prompt changes and Save stays disabled until the answer
    // arrives.
    QCOMPARE(form.cb_Account->itemText(0), QStringLiteral("Loading..."));
    QVERIFY(!form.btn_Save->isEnabled());
    QTRY_VERIFY(form.btn_Save->isEnabled());
    // The prompt plus the single account of source 3.
    QCOMPARE(form.cb_Account->count(), 2);
    QCOMPARE(form.cb_Account->currentIndex(), 0);
    form.cb_Account->setCurrentIndex(1);
    form.edt_Amount->SetExactValue(*TMoney::parse(u"7.5"));
    form.edt_Reference_ID->setText(QStringLiteral("SHORT-1"));
    form.mem_Remarks->setPlainText(QStringLiteral("counted at close"));
    const TCashVoucherInput input = form.Input();
    QCOMPARE(input.SourceIndex, 3);
    // Combo row 1 becomes account index 0, because row 0 holds the prompt.
    QCOMPARE(input.AccountIndex, 0);
    QCOMPARE(input.Amount, *TMoney::parse(u"7.5"));

    QTest::mouseClick(form.btn_Save, Qt::LeftButton);
    // Save is disabled while the voucher is being sent, so a second click does nothing.
    QVERIFY(!form.btn_Save->isEnabled());
    QTRY_COMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(dialogs.messages(), QStringList{"Cash decrease saved successfully."});
    // The one account of source 3 is the one sent in Details.
    QVERIFY(
        m_sandbox->lastRequest(DecreaseRoute)->field("Details").contains(QStringLiteral("\"Account_ID\":50305004")));
}

// The reference and the remarks typed on the on-screen keyboard, which opens titled "Reference" and "Remarks", are
// what the voucher sends; on the terminal's screen and a large one every field of the dialog takes the keyboard.
void tst_CashVoucher::typedOnTheKeyboardIsSent()
{
    // The style is set before the form is built, so the dialog's pictures use it.
    TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
    ScriptedDialogs dialogs;
    const std::unique_ptr<TTouchKeyboard> keyboard = CreateTouchKeyboard1();
    TIncreaseCashForm form(BackOfficeFixture::scopeOf(*m_sandbox), keyboard.get());
    form.cb_SourceOfFund->setCurrentIndex(3);
    QTRY_VERIFY(form.btn_Save->isEnabled());
    form.cb_Account->setCurrentIndex(1);
    for (const QSize size : {QSize(1024, 768), QSize(1920, 1080)})
        PELVORO_VERIFY_DIALOG_PICTURE(&form, size, QStringLiteral("cash"),
                                      QStringLiteral("increase-cash-%1x%2").arg(size.width()).arg(size.height()));

    QStringList titles;
    for (QWidget *field : std::initializer_list<QWidget *>{form.edt_Reference_ID, form.mem_Remarks}) {
        // For the plain-text edit the tap goes to its viewport, the widget of a
        // QAbstractScrollArea that receives mouse events.
        QWidget *tapped = field == form.mem_Remarks ? form.mem_Remarks->viewport() : field;
        QVERIFY(TapDriver::tap(tapped));
        QVERIFY(keyboard->IsOpen());
        titles << keyboard->Popup()->Title();
        // Closed after each title is read, so the next tap has to open it again.
        keyboard->Close();
    }
    QCOMPARE(titles, (QStringList{"Reference", "Remarks"}));
    QVERIFY(TapDriver::typeOnKeyboard(form.edt_Reference_ID, QStringLiteral("DEP-7")));
    QVERIFY(TapDriver::typeOnKeyboard(form.mem_Remarks, QStringLiteral("Float for the day")));
    // The amount is entered on the keypad of the amount field, not on the keyboard.
    QVERIFY(TapDriver::typeOnKeypad(form.edt_Amount, TMoney::fromUnits(50)));
    QTest::mouseClick(form.btn_Save, Qt::LeftButton);
    QTRY_COMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(dialogs.messages(), QStringList{"Cash increase saved successfully."});
    const SandboxRequest req = *m_sandbox->lastRequest(IncreaseRoute);
    QCOMPARE(req.field("Reference_Number"), QStringLiteral("DEP-7"));
    QCOMPARE(req.field("Remarks"), QStringLiteral("Float for the day"));
    // The amount typed as 50 is sent without decimals.
    QVERIFY(req.field("Details").contains(QStringLiteral("\"Amount\":50,")));
}

QTEST_MAIN(tst_CashVoucher)
#include "tst_cashvoucher.moc"
