// The post-close outputs of a settled order: the dialog's presets and refusals, the guest's mobile and address,
// each output on its own with its warning block, and the digital receipt through the sandbox back office.
#include "OrdersScreenFixture.h"
#include "api/ApiHttp.h"
#include "controls/StyleManagerUnit.h"
#include "controls/UTouchCheckbox.h"
#include "core/MainThreadWait.h"
#include "screenforms/PostCloseDialogUnit.h"
#include "support/SandboxBackOffice.h"
#include "support/ScreenPicture.h"
#include "support/ScriptedDialogs.h"
#include "support/StallMeter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>

// Drives the post-close dialog and its outputs controller against the demo database and a sandbox
// back office that is started once for the whole run. Most tests build a context whose print ports
// record into m_printed instead of printing. They script the next dialog answer with
// ScriptedDialogs and then call RunPostCloseOutputs, which shows the dialog and runs the chosen
// prints and sends. The sandbox is shared across tests, so tests clear its recorded requests
// before a run and drop scripted answers afterwards. init resets the demo data before each test
// function. The mobile and e-mail helpers and the form's presets are checked directly, with no
// dialog run.
class tst_PostCloseDialog : public OrdersScreenFixture
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Qt calls this before every test function, so each one starts from fresh demo rows, including
    // order 501 that addGuestOrder recreates.
    void init() { resetDemo(); }

    void extractMobileNumber_data();
    void extractMobileNumber();
    void emailValidity_data();
    void emailValidity();
    void presetsByKind_data();
    void presetsByKind();
    void proceedRefusals();
    void digitalReceiptInBothLanguages_data();
    void digitalReceiptInBothLanguages();
    void everyOutputRunsOnItsOwn();
    void receiptLinkRefusals_data();
    void receiptLinkRefusals();
    void webLinksAreSent_data();
    void webLinksAreSent();
    void tenantNotANumberSendsNothing();
    void closedDialogSkipsEverything();
    void digitalReceiptWaitKeepsPainting();
    void lateAnswersAreDropped_data();
    void lateAnswersAreDropped();
    void pictures();

private:
    TPostCloseContext context(const QString &language = QStringLiteral("EN"), int decimals = 2);
    // Answers the next dialog: ticks SMS and e-mail with the given details, then "Proceed".
    void proceedWith(ScriptedDialogs &dialogs, bool sms, bool email,
                     const QString &mobile = QStringLiteral("0501234567"),
                     const QString &address = QStringLiteral("lina@example.com"));
    void addGuestOrder(const QString &net, const QString &mobile, const QString &downerLine);

    std::unique_ptr<SandboxBackOffice> m_sandbox;
    QStringList m_printed;
};

void tst_PostCloseDialog::initTestCase()
{
    // Set before any form is built, so every form below, and the heights and pictures checked from
    // it, use the same style.
    TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
    // When seeding fails the sandbox is never started, so m_sandbox stays empty.
    if (!seedDemo())
        return;
    m_sandbox = std::make_unique<SandboxBackOffice>();
    // Stops the run with the sandbox's own reason when its server could not start.
    QVERIFY2(m_sandbox->isRunning(), qPrintable(m_sandbox->errorString()));
    // The clients are pointed at the sandbox here, once, so every later back-office call in any
    // test reaches it.
    m_sandbox->configureClients();
}

TPostCloseContext tst_PostCloseDialog::context(const QString &language, int decimals)
{
    // Emptied on every call, so what a test reads from m_printed covers only the run that used
    // this context.
    m_printed.clear();
    TPostCloseContext c;
    c.scope = scope();
    // Decimals come from the row: net 10.125 shows as 10.13 with 2 and as 10.125 with 3.
    c.scope.Currency_Decimals = decimals;
    c.settings.Notifications_Language = language;
    // The symbol is padded with blanks; later checks expect a plain "KWD" both in the message text
    // and in CurrencyCode.
    c.settings.Currency_Symbol_PL = QStringLiteral(" KWD ");
    // Records "receipt <master id> <purpose as int>" and reports success, so no printer is needed.
    c.ports.printReceipt = [this](qint64 masterId, TReceiptPaperSize, TReceiptPurpose purpose, const TPaperNotice &) {
        m_printed << QStringLiteral("receipt %1 %2").arg(masterId).arg(int(purpose));
        return TReceiptResult{QStringLiteral("OK"), QString()};
    };
    // Records the accountant copy with its force flag, which appears as 1 when true, for example
    // "accountant 501 1".
    c.ports.printAccountantCopy = [this](qint64 masterId, bool force, const TPaperNotice &) {
        m_printed << QStringLiteral("accountant %1 %2").arg(masterId).arg(force);
        return TReceiptResult{QStringLiteral("OK"), QString()};
    };
    return c;
}

void tst_PostCloseDialog::proceedWith(ScriptedDialogs &dialogs, bool sms, bool email, const QString &mobile,
                                      const QString &address)
{
    // The handler runs later, when the dialog is shown, so it captures by value; references to
    // these parameters would no longer be valid by then.
    dialogs.answerNext([=](QDialog &d) {
        // Only valid because the dialog shown by RunPostCloseOutputs is a TPostCloseDialogForm.
        auto &form = static_cast<TPostCloseDialogForm &>(d);
        form.chk_SMS->SetChecked(sms);
        form.chk_Email->SetChecked(email);
        form.edt_Mobile->setText(mobile);
        form.edt_Email->setText(address);
        // Proceed runs the same checks as the button, so a refusal leaves the result as Rejected.
        form.Proceed();
        // The returned value is what the scripted dialog reports as its exec result.
        return form.result();
    });
}

void tst_PostCloseDialog::addGuestOrder(const QString &net, const QString &mobile, const QString &downerLine)
{
    addDemoOrder(501, TOrderKind::DirectDelivery, TFinancialStatus::Closed, 1, QStringLiteral("Sami Nasser"), net);
    // Stores the guest details on the order. The e-mail address is fixed, so any run that ticks
    // e-mail has an address preset.
    OrderTestOutlet::exec(m_db, QStringLiteral("UPDATE OrdersMaster SET DC_Customer_Mobile = '%1', "
                                               "Order_Downer_Line = '%2', DC_Customer_Email = 'lina@example.com'")
                                    .arg(mobile, downerLine));
}

void tst_PostCloseDialog::extractMobileNumber_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mobile");
    // Only the digits are kept and the separators are dropped: "050 123 4567" becomes
    // "0501234567".
    QTest::newRow("groups with blanks") << "Ahmad - 050 123 4567"
                                        << "0501234567";
    // The plus sign and dashes are dropped, leaving twelve digits.
    QTest::newRow("international with dashes") << "+971-50-123-4567"
                                               << "971501234567";
    // Six digits are too few and give an empty result, while seven are accepted; together these
    // two rows pin the lower bound.
    QTest::newRow("six digits") << "Tel 123456"
                                << "";
    QTest::newRow("seven digits") << "Tel 1234567"
                                  << "1234567";
    // Twenty digits are refused, so the upper limit lies somewhere between twelve and nineteen.
    QTest::newRow("twenty digits") << "12345678901234567890"
                                   << "";
    QTest::newRow("no digits") << "Guest"
                               << "";
}

void tst_PostCloseDialog::extractMobileNumber()
{
    QFETCH(QString, text);
    QFETCH(QString, mobile);
    QCOMPARE(TPostCloseOutputsController::ExtractMobileNumber(text), mobile);
}

void tst_PostCloseDialog::emailValidity_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << "first.last@sub.example.org" << true;
    // Apostrophe and grave accent are allowed in the local part.
    QTest::newRow("grave accent and apostrophe") << "o'ne`il@example.com" << true;
    QTest::newRow("domain without a dot") << "a@b" << false;
    QTest::newRow("domain starting with a dash") << "x@-a.com" << false;
    QTest::newRow("no local part") << "@example.com" << false;
    // The local part may have 64 characters but not 65.
    QTest::newRow("64-character local part") << QString(64, u'a') + "@example.com" << true;
    QTest::newRow("65-character local part") << QString(65, u'a') + "@example.com" << false;
    // 2 + 249 + 4 makes 255 characters in all, and that is refused.
    QTest::newRow("255 characters") << "a@" + QString(249, u'b') + ".com" << false;
    // Consecutive dots in the local part are refused.
    QTest::newRow("two dots") << "a..b@example.com" << false;
}

void tst_PostCloseDialog::emailValidity()
{
    QFETCH(QString, address);
    QFETCH(bool, valid);
    QCOMPARE(TPostCloseOutputsController::IsValidEmail(address), valid);
}

void tst_PostCloseDialog::presetsByKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("doubleCheck");
    QTest::addColumn<bool>("invoice");
    QTest::addColumn<bool>("kitchenShown");
    QTest::addColumn<bool>("kitchenTicked");
    QTest::addColumn<int>("height");
    // Rows give the order kind as a number. Takeaway shows the kitchen copy box and adds 50 pixels
    // of height. The box is ticked only when double check is on. The delivery-company kind leaves
    // the tax invoice unticked.
    QTest::newRow("dine-in") << 1 << true << true << false << false << 512;
    QTest::newRow("takeaway, double check on") << 2 << true << true << true << true << 562;
    QTest::newRow("takeaway, double check off") << 2 << false << true << true << false << 562;
    QTest::newRow("delivery company: no invoice") << 6 << false << false << false << false << 512;
}

void tst_PostCloseDialog::presetsByKind()
{
    QFETCH(int, kind);
    QFETCH(bool, doubleCheck);
    QFETCH(bool, invoice);
    QFETCH(bool, kitchenShown);
    QFETCH(bool, kitchenTicked);
    QFETCH(int, height);
    TPostCloseSettings settings;
    settings.PrintDoubleCheck = doubleCheck;
    settings.PrintAccountantCopy = true;
    TPostCloseDialogForm form;
    form.Prepare(kind, QStringLiteral(" lina@example.com "), QStringLiteral(" 0501234567 "), settings);
    QCOMPARE(form.chk_TaxInvoice->Checked(), invoice);
    QCOMPARE(form.chk_KitchenCopy->isVisibleTo(&form), kitchenShown);
    QCOMPARE(form.chk_KitchenCopy->Checked(), kitchenTicked);
    QVERIFY(form.chk_AccountantCopy->Checked());
    // WhatsApp stays disabled and SMS unticked whatever the kind or details given.
    QVERIFY(!form.chk_WhatsApp->isEnabled());
    QVERIFY(!form.chk_SMS->Checked());
    QCOMPARE(form.height(), height);
    QCOMPARE(form.edt_Mobile->text(), QStringLiteral("0501234567"));
    QCOMPARE(form.edt_Email->text(), QStringLiteral("lina@example.com"));
    // The fields follow their tick boxes.
    QVERIFY(!form.edt_Mobile->isEnabled());
    QVERIFY(!form.edt_Email->isEnabled());
    form.chk_SMS->SetChecked(true);
    QVERIFY(form.edt_Mobile->isEnabled());
    form.chk_Email->SetChecked(true);
    QVERIFY(form.edt_Email->isEnabled());
}

void tst_PostCloseDialog::proceedRefusals()
{
    // Created only to collect the refusal messages; no dialog is answered, because the form is
    // never shown and Proceed is called directly.
    ScriptedDialogs dialogs;
    TPostCloseDialogForm form;
    // Empty mobile and address, so each ticked output has nothing to send to.
    form.Prepare(1, QString(), QString(), TPostCloseSettings());
    form.chk_SMS->SetChecked(true);
    // SMS ticked with no mobile: first refusal.
    form.Proceed();
    form.chk_SMS->SetChecked(false);
    form.chk_Email->SetChecked(true);
    // E-mail ticked with no address: second refusal.
    form.Proceed();
    // A domain with no dot fails the same rule as "a@b", giving the third refusal.
    form.edt_Email->setText(QStringLiteral("lina@localhost"));
    form.Proceed();
    QCOMPARE(dialogs.messages(),
             (QStringList{QStringLiteral("Enter a mobile number for WhatsApp or SMS delivery."),
                          QStringLiteral("Enter an email address for email delivery."),
                          QStringLiteral("Enter a valid email address, for example guest@example.com.")}));
    // None of the three refusals closes the form.
    QCOMPARE(form.result(), int(QDialog::Rejected));
    form.edt_Email->setText(QStringLiteral("lina@example.com"));
    form.Proceed();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    const TPostClosePrintSelection s = form.Selection();
    // The tax invoice comes from the dine-in preset, not from anything ticked here.
    QVERIFY(s.SendEmail && !s.SendSMS && s.PrintTaxInvoice);
}

void tst_PostCloseDialog::digitalReceiptInBothLanguages_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("sms");
    QTest::addColumn<QString>("subject");
    QTest::newRow("English, three decimals")
        << "fr" << 3 << "thank you! Order #501 (10.125 KWD). View your digital receipt (provisional): LINK"
        << "Your Digital Receipt - Order #501";
    QTest::newRow("Arabic") << "ar" << 2
                            << QStringLiteral(
                                   "شكراً لزيارتكم! الطلب #501 (10.13 KWD). عرض الإيصال الإلكتروني (مبدئي): LINK")
                            << QStringLiteral("إيصالك الإلكتروني - طلب #501");
}

void tst_PostCloseDialog::digitalReceiptInBothLanguages()
{
    QFETCH(QString, language);
    QFETCH(int, decimals);
    QFETCH(QString, sms);
    QFETCH(QString, subject);
    // The guest's mobile comes from the lower list line when the order holds none.
    addGuestOrder(QStringLiteral("10.125"), QString(), QStringLiteral("Lina - 050 123 4567"));
    m_sandbox->clearRequests();
    ScriptedDialogs dialogs;
    QString presetMobile;
    dialogs.answerNext([&](QDialog &d) {
        auto &form = static_cast<TPostCloseDialogForm &>(d);
        presetMobile = form.edt_Mobile->text();
        form.chk_SMS->SetChecked(true);
        form.chk_Email->SetChecked(true);
        form.Proceed();
        return form.result();
    });
    QString warning = QStringLiteral("stale");
    TPostCloseDialogForm::RunPostCloseOutputs(nullptr, TOrderKind::DirectDelivery, warning, 501,
                                              context(language, decimals));
    QCOMPARE(warning, QString());
    QCOMPARE(presetMobile, QStringLiteral("0501234567"));
    // Only the tax invoice is printed: the default settings ask for no accountant or kitchen copy.
    QCOMPARE(m_printed, QStringList{QStringLiteral("receipt 501 %1").arg(int(rpTaxInvoice))});

    // The link request carries the order's master id and the demo customer id.
    const auto link = m_sandbox->lastRequest(QStringLiteral("UniversalGuestCommunication/receiptLink"));
    QVERIFY(link);
    QCOMPARE(link->queryValue(QStringLiteral("masterId")), QStringLiteral("501"));
    QCOMPARE(link->queryValue(QStringLiteral("customerId")), QString::number(m_demo.customerId));
    const auto smsRequest = m_sandbox->lastRequest(QStringLiteral("UniversalGuestCommunication/sendSMSGuest"));
    QVERIFY(smsRequest);
    // Plain ASCII on the wire: every other character escaped.
    for (const char ch : smsRequest->body)
        QVERIFY(uchar(ch) < 128);
    const QJsonObject smsBody = QJsonDocument::fromJson(smsRequest->body).object();
    // Takes what follows the last ": ", which is the link placed at the end of the message; this
    // real link replaces the LINK placeholder of the row.
    const QString sentLink = smsBody.value(QStringLiteral("SMS_Text")).toString().section(QStringLiteral(": "), -1);
    // With no scripted answer, the sandbox makes the link itself, on the local address.
    QVERIFY2(sentLink.startsWith(QStringLiteral("http://127.0.0.1:")), qPrintable(sentLink));
    QCOMPARE(smsBody.value(QStringLiteral("SMS_Text")).toString(),
             QString(sms).replace(QStringLiteral("LINK"), sentLink));
    QCOMPARE(smsBody.value(QStringLiteral("SMS_Language")).toString(),
             language == QLatin1String("ar") ? QStringLiteral("AR") : QStringLiteral("EN"));
    QCOMPARE(smsBody.value(QStringLiteral("Mobile_Numbers")).toArray().first().toString(),
             QStringLiteral("0501234567"));
    QCOMPARE(smsBody.value(QStringLiteral("Customer_ID")).toInteger(), m_demo.customerId);
    QCOMPARE(smsBody.value(QStringLiteral("MessageType")).toString(), QStringLiteral("Transaction"));
    QCOMPARE(smsBody.value(QStringLiteral("CurrencyCode")).toString(), QStringLiteral("KWD"));
    QVERIFY(smsBody.value(QStringLiteral("PrependBranding")).toBool());

    const auto mail = m_sandbox->lastRequest(QStringLiteral("UniversalGuestCommunication/sendEmailGuest"));
    QVERIFY(mail);
    const QJsonObject mailBody = QJsonDocument::fromJson(mail->body).object();
    QCOMPARE(mailBody.value(QStringLiteral("Email_Subject")).toString(), subject);
    QCOMPARE(mailBody.value(QStringLiteral("Email_Receivers")).toArray().first().toString(),
             QStringLiteral("lina@example.com"));
    const QString html = mailBody.value(QStringLiteral("Email_Body")).toString();
    // In the e-mail the link is inside an href and HTML-escaped.
    QVERIFY(html.contains(QStringLiteral("<a href=\"") + sentLink.toHtmlEscaped() + u'"'));
    // Right-to-left direction is set only for Arabic.
    QCOMPARE(html.contains(QStringLiteral("direction:rtl;")), language == QLatin1String("ar"));
    // The amount is bold and rounded to the context's decimals.
    QVERIFY(html.contains(decimals == 3 ? QStringLiteral("<b>10.125 KWD</b>") : QStringLiteral("<b>10.13 KWD</b>")));
}

void tst_PostCloseDialog::everyOutputRunsOnItsOwn()
{
    addGuestOrder(QStringLiteral("20"), QStringLiteral("0509999999"), QString());
    m_sandbox->clearRequests();
    // A single 500 answer for SMS, with times set to 1, so any later SMS request is answered
    // normally.
    SandboxAnswer failed;
    failed.status = 500;
    failed.times = 1;
    m_sandbox->script(QStringLiteral("UniversalGuestCommunication/sendSMSGuest"), failed);
    TPostCloseContext c = context();
    c.settings.PrintDoubleCheck = true;
    c.settings.PrintAccountantCopy = true;
    QList<TPaperNotice> notices;
    // This port replaces the one from context(): it records only the purpose and keeps every
    // notice passed in.
    c.ports.printReceipt = [this, &notices](qint64, TReceiptPaperSize, TReceiptPurpose purpose,
                                            const TPaperNotice &notice) {
        m_printed << QString::number(int(purpose));
        notices << notice;
        // The tax invoice cannot be made at all; the kitchen copy is on its way (what its printer makes of it is told
        // later, with its own block before the printer's reason).
        return purpose == rpTaxInvoice ? TReceiptResult{QStringLiteral("Error"), QStringLiteral("Paper out")}
                                       : TReceiptResult{QStringLiteral("OK"), QString()};
    };
    ScriptedDialogs dialogs;
    proceedWith(dialogs, true, true);
    QString warning;
    // Takeaway with double check on adds the kitchen copy; the accountant copy goes to its own
    // port, forced.
    TPostCloseDialogForm::RunPostCloseOutputs(nullptr, TOrderKind::Takeaway, warning, 501, c);
    QCOMPARE(m_printed, (QStringList{QString::number(int(rpTaxInvoice)), QString::number(int(rpKitchenCopy)),
                                     QStringLiteral("accountant 501 1")}));
    // Blocks are joined in the order the outputs ran. The tax invoice block carries the printer's
    // reason. The SMS block carries the HTTP status. The kitchen copy reported OK, so it adds
    // nothing.
    QCOMPARE(warning, QStringLiteral("The order was settled, but taxed invoice printing failed.\nDo not settle the "
                                     "order again.\nPaper out\nThe order was settled, but SMS receipt "
                                     "delivery failed.\nHTTP 500"));
    // Two notices, from the tax invoice and the kitchen copy; the accountant copy takes its notice
    // through the other port, which still records into m_printed.
    QCOMPARE(notices.size(), 2);
    // The kitchen copy's notices are templates whose %1 is left for the printer's reason, which is
    // filled in later.
    QCOMPARE(notices.at(1).Failed, QStringLiteral("The order was settled, but kitchen copy printing failed.\nDo not "
                                                  "settle the order again.\n%1"));
    QCOMPARE(notices.at(1).Waiting,
             QStringLiteral("The order was settled, but the kitchen copy has not printed yet.\n%1"));
    // The e-mail still went out after the failed SMS.
    QVERIFY(m_sandbox->lastRequest(QStringLiteral("UniversalGuestCommunication/sendEmailGuest")));
    // Drops any scripted answer still left, so the SMS route answers normally in later tests.
    m_sandbox->clearScripts();
}

void tst_PostCloseDialog::receiptLinkRefusals_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("detail");
    QTest::newRow("no link") << QByteArray("{}") << "Signed receipt link was empty in response.";
    // This row uses the key "ReceiptUrl" with a blank value; the expected detail is the same as
    // for no link at all.
    QTest::newRow("blank link") << QByteArray(R"({"ReceiptUrl":"  "})") << "Signed receipt link was empty in response.";
    // Only http and https schemes are taken; javascript and file links are refused with their own
    // detail.
    QTest::newRow("script link") << QByteArray(R"x({"receiptUrl":"javascript:alert(1)"})x")
                                 << "Signed receipt link is not a web (http or https) address.";
    QTest::newRow("file link") << QByteArray(R"({"receiptUrl":"file:///etc/passwd"})")
                               << "Signed receipt link is not a web (http or https) address.";
    // An https address with an empty host is refused as well.
    QTest::newRow("no host") << QByteArray(R"({"receiptUrl":"https:///r/1"})")
                             << "Signed receipt link is not a web (http or https) address.";
}

void tst_PostCloseDialog::receiptLinkRefusals()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, detail);
    addGuestOrder(QStringLiteral("20"), QStringLiteral("0509999999"), QString());
    m_sandbox->clearRequests();
    SandboxAnswer link;
    link.body = answer;
    m_sandbox->script(QStringLiteral("UniversalGuestCommunication/receiptLink"), link);
    ScriptedDialogs dialogs;
    proceedWith(dialogs, true, true);
    QString warning;
    TPostCloseDialogForm::RunPostCloseOutputs(nullptr, TOrderKind::DirectDelivery, warning, 501, context());
    // Cleared before the checks, since a failed QCOMPARE returns at once and would leave the
    // scripted link for the next row.
    m_sandbox->clearScripts();
    QCOMPARE(warning, QStringLiteral("The order was settled, but digital receipt link generation failed.\n") + detail);
    // Once the link is refused, neither the SMS nor the e-mail is sent.
    QVERIFY(m_sandbox->requestsTo(QStringLiteral("UniversalGuestCommunication/sendSMSGuest")).isEmpty());
    QVERIFY(m_sandbox->requestsTo(QStringLiteral("UniversalGuestCommunication/sendEmailGuest")).isEmpty());
}

// Any web address of the back office's goes to the guest, plain http as well as https.
void tst_PostCloseDialog::webLinksAreSent_data()
{
    QTest::addColumn<QString>("link");
    QTest::newRow("http elsewhere") << "http://receipts.example.com/r/1";
    QTest::newRow("https") << "https://receipts.example.com/r/2?sig=a%2Bb";
    // The scheme is matched without regard to case.
    QTest::newRow("HTTP in capitals") << "HTTP://receipts.example.com/r/3";
}

void tst_PostCloseDialog::webLinksAreSent()
{
    QFETCH(QString, link);
    addGuestOrder(QStringLiteral("20"), QStringLiteral("0509999999"), QString());
    m_sandbox->clearRequests();
    SandboxAnswer answer;
    // Compact JSON keeps the link exactly as given, so the escape %2B must reach the SMS
    // unchanged.
    answer.body = QJsonDocument(QJsonObject{{QStringLiteral("receiptUrl"), link}}).toJson(QJsonDocument::Compact);
    m_sandbox->script(QStringLiteral("UniversalGuestCommunication/receiptLink"), answer);
    ScriptedDialogs dialogs;
    // Only SMS is ticked, so the SMS text alone is checked for the link at its end.
    proceedWith(dialogs, true, false);
    QString warning = QStringLiteral("stale");
    TPostCloseDialogForm::RunPostCloseOutputs(nullptr, TOrderKind::DirectDelivery, warning, 501, context());
    m_sandbox->clearScripts();
    QCOMPARE(warning, QString());
    const auto sms = m_sandbox->lastRequest(QStringLiteral("UniversalGuestCommunication/sendSMSGuest"));
    QVERIFY(sms);
    const QString text = QJsonDocument::fromJson(sms->body).object().value(QStringLiteral("SMS_Text")).toString();
    QVERIFY2(text.endsWith(QStringLiteral(": ") + link), qPrintable(text));
}

void tst_PostCloseDialog::tenantNotANumberSendsNothing()
{
    addGuestOrder(QStringLiteral("20"), QStringLiteral("0509999999"), QString());
    m_sandbox->clearRequests();
    TPostCloseContext c = context();
    // With no database connection, the refusal has to come from the tenant check before anything
    // is read.
    c.scope.Connection = QSqlDatabase(); // nothing to read either
    // "43x" is not a number, so no id can be built from it.
    c.scope.Tenant = TTenant::fromText(QStringLiteral("43x"), QString::number(m_demo.restaurantId),
                                       QString::number(m_demo.outletId));
    ScriptedDialogs dialogs;
    proceedWith(dialogs, true, false);
    QString warning;
    TPostCloseDialogForm::RunPostCloseOutputs(nullptr, TOrderKind::DineIn, warning, 501, c);
    QVERIFY2(warning.startsWith(QStringLiteral("The order was settled, but digital receipt link generation failed.\n"
                                               "The station's customer, restaurant or outlet id is not a number")),
             qPrintable(warning));
    // Not a single request reaches the sandbox, not even for the link.
    QVERIFY(m_sandbox->requests().isEmpty());
}

void tst_PostCloseDialog::closedDialogSkipsEverything()
{
    addGuestOrder(QStringLiteral("20"), QString(), QString());
    // Nothing is scripted, so the one dialog shown is rejected.
    ScriptedDialogs dialogs; // the dialog is closed: rejected
    QString warning = QStringLiteral("stale");
    TPostCloseDialogForm::RunPostCloseOutputs(nullptr, TOrderKind::DineIn, warning, 501, context());
    // The stale warning is cleared even though nothing ran.
    QCOMPARE(warning, QString());
    QVERIFY(m_printed.isEmpty());
    // The dialog was shown exactly once and then nothing else was asked.
    QCOMPARE(dialogs.log().size(), 1);
}

void tst_PostCloseDialog::digitalReceiptWaitKeepsPainting()
{
    addGuestOrder(QStringLiteral("20"), QStringLiteral("0509999999"), QString());
    m_sandbox->clearRequests();
    // Every sandbox answer now waits 1.2 s.
    m_sandbox->setAnswerDelay(1200);
    QStringList presented;
    // The busy presenter records the message while the form is shown and "hidden" when it is taken
    // down; the previous one is kept for restoring.
    const TMainThreadWait::TPresenter previous = TMainThreadWait::setPresenter(
        [&](bool busy, const QString &message) { presented << (busy ? message : QStringLiteral("hidden")); });
    // Restores the delay and the presenter even when a check fails and returns early, so later
    // tests get prompt answers.
    const auto restore = qScopeGuard([&] {
        m_sandbox->setAnswerDelay(0);
        TMainThreadWait::setPresenter(previous);
    });
    ScriptedDialogs dialogs;
    proceedWith(dialogs, true, true);
    // How many answers had come when the event loop ran a timer with the busy form up.
    StallMeter meter;
    QSet<int> answeredAtTicks;
    // Counts are taken only while the busy form is up, that is, once the message is recorded and
    // before "hidden".
    meter.onTick([&] {
        if (presented.size() == 1)
            answeredAtTicks << int(m_sandbox->requests().size());
    });
    QString warning = QStringLiteral("stale");
    TPostCloseDialogForm::RunPostCloseOutputs(nullptr, TOrderKind::DineIn, warning, 501, context());
    // Three answers one after the other, each 1.2 s late: the event loop ran while the back office held each of
    // them, and the busy form said why.
    QCOMPARE(warning, QString());
    // Counts of 0, 1 and 2 show that ticks ran during each of the three waits, for the link, the
    // SMS and the e-mail.
    QVERIFY2(answeredAtTicks.contains(0) && answeredAtTicks.contains(1) && answeredAtTicks.contains(2),
             qPrintable(QString::number(answeredAtTicks.size())));
    // The busy form is shown once for the whole sequence and hidden once, not once for each
    // request.
    QCOMPARE(presented, (QStringList{TPostCloseDialogForm::SendingText, QStringLiteral("hidden")}));
    QCOMPARE(m_sandbox->requestsTo(QStringLiteral("UniversalGuestCommunication/sendEmailGuest")).size(), 1);
}

void tst_PostCloseDialog::lateAnswersAreDropped_data()
{
    QTest::addColumn<bool>("deleted"); // the controller goes with its screen, else it is abandoned
    QTest::newRow("screen gone") << true;
    QTest::newRow("abandoned") << false;
}

void tst_PostCloseDialog::lateAnswersAreDropped()
{
    QFETCH(bool, deleted);
    m_sandbox->clearRequests();
    SandboxAnswer slow;
    slow.body = R"({"receiptUrl":"https://receipts.example.com/r/501"})";
    // Only the link answer is slow; the 600 ms gives time to delete or abandon the controller
    // before it comes.
    slow.delayMs = 600;
    m_sandbox->script(QStringLiteral("UniversalGuestCommunication/receiptLink"), slow);
    // Built with no parent, so only this test deletes it.
    auto *outputs = new TPostCloseOutputsController(context());
    int finished = 0;
    connect(outputs, &TPostCloseOutputsController::finished, this, [&] { ++finished; });
    TPostClosePrintSelection selection;
    selection.SendSMS = true;
    selection.MobileNumber = QStringLiteral("0501234567");
    TOrderGuestContext guest;
    guest.OrderSeq = 501;
    outputs->Run(501, TOrderKind::DineIn, selection, guest);
    // Run returns at once, with the link request still pending.
    QVERIFY(outputs->isRunning());
    if (deleted) {
        // The controller goes with its screen; the pending reply must not reach it afterwards.
        delete outputs;
    } else {
        // Abandon stops the run at once while the object lives on.
        outputs->Abandon();
        QVERIFY(!outputs->isRunning());
    }
    // The link comes, late: nothing goes on from it.
    QTRY_COMPARE(m_sandbox->requestsTo(QStringLiteral("UniversalGuestCommunication/receiptLink")).size(), 1);
    // Waits for the pending HTTP reply; processEvents then delivers anything queued from it before
    // the checks.
    QVERIFY(TApiHttp::WaitForPendingRequests(5000));
    QCoreApplication::processEvents();
    // The late link starts no SMS and no finished signal, whether the controller was deleted or
    // abandoned.
    QVERIFY(m_sandbox->requestsTo(QStringLiteral("UniversalGuestCommunication/sendSMSGuest")).isEmpty());
    QCOMPARE(finished, 0);
    if (!deleted)
        delete outputs;
    m_sandbox->clearScripts();
}

void tst_PostCloseDialog::pictures()
{
    // The same form is pictured on two screen sizes.
    for (const QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
        QWidget screen;
        screen.resize(size);
        QPalette backdrop = screen.palette();
        // A filled backdrop gives the picture a fixed colour behind the form.
        backdrop.setColor(QPalette::Window, QColor(0x2b, 0x34, 0x40));
        screen.setPalette(backdrop);
        screen.setAutoFillBackground(true);
        TPostCloseDialogForm form(&screen);
        // As a plain child widget the form paints inside the screen widget instead of as its own
        // window.
        form.setWindowFlags(Qt::Widget);
        TPostCloseSettings settings;
        settings.PrintDoubleCheck = true;
        form.Prepare(TOrderKind::Takeaway, QStringLiteral("lina@example.com"), QStringLiteral("0501234567"), settings);
        form.chk_SMS->SetChecked(true);
        // Centred on the screen using the form's own size after Prepare.
        form.move((size.width() - form.width()) / 2, (size.height() - form.height()) / 2);
        screen.show();
        // Lets layout and painting happen before the picture is taken.
        QCoreApplication::processEvents();
        PELVORO_VERIFY_PICTURE(&screen, QStringLiteral("screens"),
                               QStringLiteral("postclose-%1x%2").arg(size.width()).arg(size.height()));
        // Every target a finger can hit.
        for (TTouchCheckbox *box : form.findChildren<TTouchCheckbox *>())
            QVERIFY(!box->isVisibleTo(&form) || box->height() >= 48);
        QVERIFY(form.btn_Proceed->height() >= 48);
    }
}

// Builds the application and runs every private slot; the .moc include is needed because the
// Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(tst_PostCloseDialog)
#include "tst_postclosedialog.moc"
