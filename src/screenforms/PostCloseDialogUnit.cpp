/*
 * Runs the step after an order is settled. RunPostCloseOutputs reads the guest's contact details
 * from the order, shows the options dialog prefilled with them, and then prints each chosen
 * document. For SMS or email it first fetches a signed receipt link from the cloud and then sends
 * it. Each output is tried on its own, and a failure becomes a text block in the warning message
 * instead of stopping the rest. The context's ports can replace printing and HTTP; when they are
 * empty, the shared cloud client and the accountant-copy module are used.
 */
#include "screenforms/PostCloseDialogUnit.h"

#include "api/ApiHttp.h"
#include "controls/DialogFactory.h"
#include "controls/UTouchCheckbox.h"
#include "core/JsonAsciiWriter.h"
#include "core/SqlStatement.h"
#include "core/Tenant.h"
#include "core/TerminalConstants.h"
#include "printing/AccountantCopyPrintingDataModule.h"
#include "screenforms/OrdersScreenStyle.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>
#include <QVBoxLayout>
#include <stdexcept>

namespace {

// The query is passed through TenantFilter::Sql together with tenant parameters before it runs.
// COALESCE turns missing columns into zero or empty text, so an empty stored mobile can fall back
// to the owner line.
constexpr const char *GuestContextSql =
    "SELECT Order_Seq, COALESCE(Value_Net, 0) AS Value_Net, COALESCE(DC_Customer_Mobile, '') AS DC_Customer_Mobile, "
    "COALESCE(DC_Customer_Email, '') AS DC_Customer_Email, COALESCE(Order_Downer_Line, '') AS Order_Downer_Line "
    "FROM OrdersMaster WHERE {TENANT} AND Master_ID = :Master_ID LIMIT 1";

const QString ReceiptLinkRoute = QStringLiteral("UniversalGuestCommunication/receiptLink");
const QString SmsRoute = QStringLiteral("UniversalGuestCommunication/sendSMSGuest");
const QString EmailRoute = QStringLiteral("UniversalGuestCommunication/sendEmailGuest");

// Prefix of every failure block, telling the operator that the settlement itself stands.
const QString Settled = QStringLiteral("The order was settled, but ");

// A warning block is a title line followed by its detail on the next line.
QString block(const QString &title, const QString &detail)
{
    return title + QLatin1Char('\n') + detail;
}

// For example, printBlock("kitchen copy", "Paper out") gives "The order was settled, but kitchen
// copy printing failed.", then "Do not settle the order again.", then "Paper out", each on its own
// line.
QString printBlock(const QString &what, const QString &desc)
{
    return block(Settled + what + QStringLiteral(" printing failed."),
                 QStringLiteral("Do not settle the order again.\n") + desc);
}

// A blank or whitespace-only body is replaced by the status code, for example "HTTP 500", so a
// failed reply never leaves Error empty.
QString errorText(const THttpResult &reply)
{
    const QString body = reply.Body.trimmed();
    return body.isEmpty() ? QStringLiteral("HTTP %1").arg(reply.StatusCode) : body;
}

// The guest-communication requests go out only for a station whose tenant ids are numbers: a request for
// tenant 0 would reach nobody's guests, or somebody else's.
bool tenantReady(const TPostCloseContext &context, QString &error)
{
    if (context.scope.Tenant.isComplete())
        return true;
    error = QStringLiteral("The station's customer, restaurant or outlet id is not a number; the digital receipt "
                           "cannot be sent.");
    return false;
}

// A link the guest may be sent: https, or plain http to this computer (the sandbox back office).
bool acceptableLink(const QString &link)
{
    // StrictMode refuses malformed addresses, and an address without a host, such as a relative
    // path, is refused as well.
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    const QString host = url.host().toLower();
    // Plain http passes only for localhost, ::1 or a dotted 127.x.x.x literal; any other http host
    // is refused.
    static const QRegularExpression loopbackV4(QStringLiteral("^127\\.\\d{1,3}\\.\\d{1,3}\\.\\d{1,3}$"));
    return scheme == QLatin1String("http") &&
           (host == QLatin1String("localhost") || host == QLatin1String("::1") || loopbackV4.match(host).hasMatch());
}

// A port set in the context takes precedence over the shared client, so callers can replace the
// network call.
THttpResult cloudGet(const TPostCloseContext &context, const QString &path, const TNameValuePairs &query)
{
    if (context.ports.get)
        return context.ports.get(path, query);
    return TApiHttp::Shared()->GetSync(path, query);
}

THttpResult cloudPost(const TPostCloseContext &context, const QString &path, const QString &json)
{
    if (context.ports.postJson)
        return context.ports.postJson(path, json);
    return TApiHttp::Shared()->PostJsonSync(path, json);
}

// The tenant ids go out as JSON integers. Both callers check tenantReady before they get here.
void setTenant(JsonAscii::TObject &body, const TTenant &tenant)
{
    body.set(QStringLiteral("Customer_ID"), JsonAscii::integer(tenant.CustomerId));
    body.set(QStringLiteral("Restaurant_ID"), JsonAscii::integer(tenant.RestaurantId));
    body.set(QStringLiteral("Outlet_ID"), JsonAscii::integer(tenant.OutletId));
}

} // namespace

// Builds every widget once, and Prepare then sets their states for each order. Every checkbox
// change reruns updateFields so the text fields follow the ticks.
TPostCloseDialogForm::TPostCloseDialogForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TPostCloseDialogForm"));
    setWindowTitle(QStringLiteral("Post-Close Options"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(20, 16, 20, 16);
    root->setSpacing(8);
    lbl_Heading = new QLabel(QStringLiteral("Order Closed - Select Outputs"), this);
    lbl_Heading->setObjectName(QStringLiteral("lbl_Heading"));
    lbl_Heading->setProperty("role", QStringLiteral("title"));
    root->addWidget(lbl_Heading);
    // box creates a touch checkbox with its two captions, appends it to the column in call order
    // and wires it to updateFields.
    auto box = [this, root](const QString &name, const QString &pl, const QString &sl) {
        auto *b = new TTouchCheckbox(this);
        b->setObjectName(name);
        b->SetCaption_PL(pl);
        b->SetCaption_SL(sl);
        b->setMinimumHeight(OrdersScreenStyle::TouchTarget);
        root->addWidget(b);
        connect(b, &TTouchCheckbox::OnChange, this, &TPostCloseDialogForm::updateFields);
        return b;
    };
    chk_TaxInvoice = box(QStringLiteral("chk_TaxInvoice"), QStringLiteral("Print Taxed Invoice"),
                         QStringLiteral("طباعة الفاتورة الضريبية"));
    chk_KitchenCopy = box(QStringLiteral("chk_KitchenCopy"), QStringLiteral("Print Kitchen Copy"),
                          QStringLiteral("طباعة نسخة المطبخ"));
    chk_AccountantCopy = box(QStringLiteral("chk_AccountantCopy"), QStringLiteral("Print Accountant Copy"),
                             QStringLiteral("طباعة نسخة المحاسب"));
    chk_WhatsApp =
        box(QStringLiteral("chk_WhatsApp"), QStringLiteral("Send via WhatsApp"), QStringLiteral("إرسال عبر واتساب"));
    chk_SMS = box(QStringLiteral("chk_SMS"), QStringLiteral("Send via SMS"), QStringLiteral("إرسال رسالة نصية"));
    chk_Email =
        box(QStringLiteral("chk_Email"), QStringLiteral("Send via Email"), QStringLiteral("إرسال بالبريد الإلكتروني"));

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(10);
    edt_Mobile = new QLineEdit(this);
    edt_Mobile->setObjectName(QStringLiteral("edt_Mobile"));
    edt_Mobile->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    edt_Email = new QLineEdit(this);
    edt_Email->setObjectName(QStringLiteral("edt_Email"));
    edt_Email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    for (QLineEdit *edit : {edt_Mobile, edt_Email})
        edit->setMinimumHeight(OrdersScreenStyle::TouchTarget);
    auto caption = [this](const QString &text) {
        auto *label = new QLabel(text, this);
        label->setProperty("role", QStringLiteral("caption"));
        return label;
    };
    fields->addWidget(caption(QStringLiteral("Customer Mobile:")), 0, 0);
    fields->addWidget(edt_Mobile, 0, 1);
    fields->addWidget(caption(QStringLiteral("Email Address:")), 1, 0);
    fields->addWidget(edt_Email, 1, 1);
    fields->setColumnStretch(1, 1);
    root->addLayout(fields);
    root->addStretch(1);
    btn_Proceed = OrdersScreenStyle::button(QStringLiteral("Proceed"), "primary", QStringLiteral("btn_Proceed"), this);
    btn_Proceed->setMinimumHeight(56);
    root->addWidget(btn_Proceed);
    OrdersScreenStyle::apply(this);
    connect(btn_Proceed, &QPushButton::clicked, this, &TPostCloseDialogForm::Proceed);
    // This is the base height; Prepare adds 50 when the kitchen-copy row is shown.
    resize(520, 512);
}

void TPostCloseDialogForm::Prepare(int OrderKind, const QString &GuestEmail, const QString &GuestMobile,
                                   const TPostCloseSettings &settings)
{
    m_orderKind = OrderKind;
    // Delivery-company orders start with the tax invoice unticked; every other kind starts with it
    // ticked.
    chk_TaxInvoice->SetChecked(OrderKind != TOrderKind::DeliveryCompany);
    // The kitchen copy exists only for takeaway orders. It is hidden for other kinds, and ticked
    // only when the double-check setting is on.
    const bool kitchenCopy = OrderKind == TOrderKind::Takeaway;
    chk_KitchenCopy->setVisible(kitchenCopy);
    chk_KitchenCopy->SetChecked(kitchenCopy && settings.PrintDoubleCheck);
    chk_AccountantCopy->SetChecked(settings.PrintAccountantCopy);
    chk_WhatsApp->SetChecked(false);
    // After Prepare, WhatsApp is unticked and disabled, so Selection reports it off and the mobile
    // field follows SMS alone.
    chk_WhatsApp->setEnabled(false);
    chk_SMS->SetChecked(false);
    chk_SMS->setEnabled(true);
    chk_Email->SetChecked(false);
    chk_Email->setEnabled(true);
    // Guest details are trimmed before they prefill the fields; empty values leave the fields
    // empty for typing.
    edt_Mobile->setText(GuestMobile.trimmed());
    edt_Email->setText(GuestEmail.trimmed());
    resize(width(), kitchenCopy ? 562 : 512);
    // Runs last so the fields' enabled state matches the ticks that were just set.
    updateFields();
}

void TPostCloseDialogForm::updateFields()
{
    // The mobile field is editable when any phone channel is active; the email field only when
    // email is ticked.
    edt_Mobile->setEnabled(chk_SMS->Checked() || (chk_WhatsApp->isEnabled() && chk_WhatsApp->Checked()));
    edt_Email->setEnabled(chk_Email->Checked());
}

TPostClosePrintSelection TPostCloseDialogForm::Selection() const
{
    TPostClosePrintSelection s;
    s.PrintTaxInvoice = chk_TaxInvoice->Checked();
    // The kitchen copy is reported only for takeaway orders, even if the hidden box is ticked.
    s.PrintKitchenCopy = m_orderKind == TOrderKind::Takeaway && chk_KitchenCopy->Checked();
    s.PrintAccountantCopy = chk_AccountantCopy->Checked();
    s.SendWhatsApp = chk_WhatsApp->isEnabled() && chk_WhatsApp->Checked();
    s.SendSMS = chk_SMS->isEnabled() && chk_SMS->Checked();
    s.SendEmail = chk_Email->isEnabled() && chk_Email->Checked();
    // Both texts are returned even for unticked channels; RunPostCloseOutputs uses each one only
    // with its matching flag.
    s.MobileNumber = edt_Mobile->text().trimmed();
    s.EmailAddress = edt_Email->text().trimmed();
    return s;
}

void TPostCloseDialogForm::Proceed()
{
    const TPostClosePrintSelection s = Selection();
    // The checks run in order and stop at the first problem. The dialog stays open with focus on
    // the field to correct.
    if ((s.SendSMS || s.SendWhatsApp) && s.MobileNumber.isEmpty()) {
        Dialogs().message(this, QStringLiteral("Enter a mobile number for WhatsApp or SMS delivery."),
                          QMessageBox::Warning);
        edt_Mobile->setFocus();
        return;
    }
    if (s.SendEmail && s.EmailAddress.isEmpty()) {
        Dialogs().message(this, QStringLiteral("Enter an email address for email delivery."), QMessageBox::Warning);
        edt_Email->setFocus();
        return;
    }
    // Only the email address is checked for format; the mobile number only has to be non-empty.
    if (s.SendEmail && !IsValidEmail(s.EmailAddress)) {
        Dialogs().message(
            this, QStringLiteral("Enter a valid email address, for example ") + SampleEmail + QStringLiteral("."),
            QMessageBox::Warning);
        edt_Email->setFocus();
        edt_Email->selectAll();
        return;
    }
    accept();
}

bool TPostCloseDialogForm::Execute(QWidget *owner, int OrderKind, TPostClosePrintSelection &Selection,
                                   const QString &GuestEmail, const QString &GuestMobile,
                                   const TPostCloseSettings &settings)
{
    // The form lives on the stack, so the selection is copied out before the form is destroyed.
    // Selection is left untouched when the dialog is not accepted.
    TPostCloseDialogForm form(owner);
    form.Prepare(OrderKind, GuestEmail, GuestMobile, settings);
    if (Dialogs().exec(form) != QDialog::Accepted)
        return false;
    Selection = form.Selection();
    return true;
}

// ---- The steps ----------------------------------------------------------------------------------------

TOrderGuestContext TPostCloseDialogForm::LoadOrderGuestContext(const TTerminalScope &scope, qint64 MasterID)
{
    TOrderGuestContext guest;
    // A closed connection or a missing order yields the default context: sequence 0, a zero amount
    // and empty contacts.
    if (!scope.Connection.isOpen())
        return guest;
    TSqlStatement q(
        scope.Connection, TenantFilter::Sql(QString::fromUtf8(GuestContextSql)),
        TenantFilter::Parameters(scope.Tenant, {TDatabaseParameter::LargeInt(QStringLiteral("Master_ID"), MasterID)}));
    q.exec();
    if (!q.next())
        return guest;
    guest.OrderSeq = q.integer(QStringLiteral("Order_Seq"));
    guest.ValueNet = q.money(QStringLiteral("Value_Net"));
    guest.CustomerMobile = q.text(QStringLiteral("DC_Customer_Mobile")).trimmed();
    if (guest.CustomerMobile.isEmpty())
        guest.CustomerMobile = ExtractMobileNumber(q.text(QStringLiteral("Order_Downer_Line")));
    guest.CustomerEmail = q.text(QStringLiteral("DC_Customer_Email")).trimmed();
    return guest;
}

QString TPostCloseDialogForm::ExtractMobileNumber(const QString &text)
{
    // The pattern needs 7 to 20 characters that start and end with a digit. Separators are then
    // stripped and 7 to 15 digits must remain; for example "Tel +966 50-123-4567 door 3" gives
    // "966501234567", which has 12 digits.
    static const QRegularExpression number(QStringLiteral("\\+?\\d[\\d\\s\\-]{5,18}\\d"));
    static const QRegularExpression notDigit(QStringLiteral("[^\\d]"));
    const QRegularExpressionMatch match = number.match(text.trimmed());
    if (!match.hasMatch())
        return QString();
    QString digits = match.captured(0);
    digits.remove(notDigit);
    // Only the first match is tried. If it has too few or too many digits, later numbers in the
    // text are not examined.
    return digits.size() >= 7 && digits.size() <= 15 ? digits : QString();
}

bool TPostCloseDialogForm::IsValidEmail(const QString &address)
{
    // \A and \z anchor the whole string. The domain needs at least one dot, each label has 1 to 63
    // characters and does not start or end with a hyphen, and the last label starts with a letter.
    static const QRegularExpression pattern(QStringLiteral(
        "\\A[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*@(?:[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}"
        "[A-Za-z0-9])?\\.)+[A-Za-z](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\z"));
    // The whole address may have at most 254 characters, and 1 to 64 before the first @. A missing
    // @ gives -1 and fails here. The pattern then refuses a second @, since neither part allows
    // one.
    if (address.size() > 254)
        return false;
    const qsizetype at = address.indexOf(u'@');
    if (at < 1 || at > 64)
        return false;
    return pattern.match(address).hasMatch();
}

bool TPostCloseDialogForm::GetReceiptLink(const TPostCloseContext &context, qint64 MasterID, QString &Link,
                                          QString &Error)
{
    // Link is cleared first so that a failed call never leaves an old link behind.
    Link.clear();
    if (!tenantReady(context, Error))
        return false;
    const TTenant &tenant = context.scope.Tenant;
    const THttpResult reply = cloudGet(context, ReceiptLinkRoute,
                                       {{QStringLiteral("customerId"), QString::number(tenant.CustomerId)},
                                        {QStringLiteral("restaurantId"), QString::number(tenant.RestaurantId)},
                                        {QStringLiteral("outletId"), QString::number(tenant.OutletId)},
                                        {QStringLiteral("masterId"), QString::number(MasterID)}});
    if (!reply.Ok()) {
        Error = errorText(reply);
        return false;
    }
    const QJsonObject answer = QJsonDocument::fromJson(reply.Body.toUtf8()).object();
    // Both the receiptUrl and ReceiptUrl keys are read. A body that is not a JSON object yields an
    // empty object and so ends in the empty-link error.
    const QJsonValue value = answer.contains(QStringLiteral("receiptUrl")) ? answer.value(QStringLiteral("receiptUrl"))
                                                                           : answer.value(QStringLiteral("ReceiptUrl"));
    Link = value.toString().trimmed();
    if (Link.isEmpty()) {
        Error = QStringLiteral("Signed receipt link was empty in response.");
        return false;
    }
    // A refused link is cleared again, so callers only ever receive links that passed
    // acceptableLink.
    if (!acceptableLink(Link)) {
        Link.clear();
        Error = QStringLiteral("Signed receipt link is not an https address.");
        return false;
    }
    return true;
}

bool TPostCloseDialogForm::isArabic(const TPostCloseSettings &settings)
{
    return settings.Notifications_Language.trimmed().toUpper() == QLatin1String("AR");
}

QString TPostCloseDialogForm::AmountText(const TOrderGuestContext &guest, const TPostCloseContext &context)
{
    // Decimals are clamped to 0..3, so a scope value of 5 prints 3 decimals. For example, 12.3456
    // with 2 decimals and the symbol "SAR" gives "12.35 SAR".
    const int decimals = qBound(0, context.scope.Currency_Decimals, 3);
    QString text = RoundMoney(guest.ValueNet, decimals).toString(decimals);
    const QString symbol = context.settings.Currency_Symbol_PL.trimmed();
    if (!symbol.isEmpty())
        text += QLatin1Char(' ') + symbol;
    return text;
}

QString TPostCloseDialogForm::SmsText(const TOrderGuestContext &guest, const QString &link,
                                      const TPostCloseContext &context)
{
    // In both languages, %1 takes the order number, %2 the amount text and %3 the link.
    const QString format =
        isArabic(context.settings)
            ? QStringLiteral("شكراً لزيارتكم! الطلب #%1 (%2). عرض الإيصال الإلكتروني (مبدئي): %3")
            : QStringLiteral("thank you! Order #%1 (%2). View your digital receipt (provisional): %3");
    return format.arg(QString::number(guest.OrderSeq), AmountText(guest, context), link);
}

QString TPostCloseDialogForm::EmailSubject(const TOrderGuestContext &guest, const TPostCloseContext &context)
{
    return (isArabic(context.settings) ? QStringLiteral("إيصالك الإلكتروني - طلب #%1")
                                       : QStringLiteral("Your Digital Receipt - Order #%1"))
        .arg(guest.OrderSeq);
}

QString TPostCloseDialogForm::EmailBody(const TOrderGuestContext &guest, const QString &link,
                                        const TPostCloseContext &context)
{
    const bool ar = isArabic(context.settings);
    // pick chooses the Arabic or the English string for each visible text.
    auto pick = [ar](const char *en, const QString &arabic) { return ar ? arabic : QString::fromUtf8(en); };
    QString html = QStringLiteral("<div style=\"font-family:Segoe UI,Arial,sans-serif;max-width:560px;margin:0 auto;"
                                  "border:1px solid #e5e7eb;border-radius:12px;overflow:hidden;");
    // Arabic mail sets right-to-left direction both in the style and in the dir attribute.
    html += ar ? QStringLiteral("direction:rtl;\" dir=\"rtl\">") : QStringLiteral("\">");
    html += QStringLiteral("<div style=\"background:#0f766e;color:#fff;padding:20px;\"><h2 style=\"margin:0;\">") +
            pick("Thank You For Visiting Us!", QStringLiteral("شكراً لزيارتكم!")) + QStringLiteral("</h2></div>");
    html += QStringLiteral("<div style=\"padding:20px;\">");
    html += QStringLiteral("<p>") + pick("Order #: ", QStringLiteral("رقم الطلب: ")) + QStringLiteral("<b>#") +
            QString::number(guest.OrderSeq) + QStringLiteral("</b></p>");
    html += QStringLiteral("<p>") + pick("Total: ", QStringLiteral("الإجمالي: ")) + QStringLiteral("<b>") +
            AmountText(guest, context).toHtmlEscaped() + QStringLiteral("</b></p>");
    // The link comes from the back office: checked for its scheme before, escaped for the attribute here.
    html += QStringLiteral("<p><a href=\"") + link.toHtmlEscaped() +
            QStringLiteral("\" style=\"display:inline-block;background:#0f766e;color:#fff;padding:10px 18px;"
                           "border-radius:6px;text-decoration:none;font-weight:bold;\">") +
            pick("View Digital Receipt (Provisional)", QStringLiteral("عرض الإيصال الإلكتروني (مبدئي)")) +
            QStringLiteral("</a></p>");
    html += QStringLiteral("<p style=\"font-size:12px;color:#92400e;\">") +
            pick("Note: Provisional outlet receipt until final close.",
                 QStringLiteral("ملاحظة: هذا إيصال مبدئي من الفرع حتى الإغلاق النهائي.")) +
            QStringLiteral("</p>");
    html += QStringLiteral("</div></div>");
    return html;
}

bool TPostCloseDialogForm::SendReceiptSms(const TPostCloseContext &context, const TOrderGuestContext &guest,
                                          const QString &mobile, const QString &link, QString &Error)
{
    // The tenant check fails before any request is built, and it supplies its own error text.
    if (!tenantReady(context, Error))
        return false;
    JsonAscii::TObject body;
    setTenant(body, context.scope.Tenant);
    // The single recipient is sent as a one-element array.
    body.set(QStringLiteral("Mobile_Numbers"), JsonAscii::array({JsonAscii::string(mobile)}));
    body.set(QStringLiteral("SMS_Text"), JsonAscii::string(SmsText(guest, link, context)));
    body.set(QStringLiteral("SMS_Language"),
             JsonAscii::string(isArabic(context.settings) ? QStringLiteral("AR") : QStringLiteral("EN")));
    body.set(QStringLiteral("MessageType"), JsonAscii::string(QStringLiteral("Transaction")));
    // CurrencyCode carries the trimmed symbol setting exactly as configured.
    body.set(QStringLiteral("CurrencyCode"), JsonAscii::string(context.settings.Currency_Symbol_PL.trimmed()));
    body.set(QStringLiteral("PrependBranding"), JsonAscii::boolean(true));
    const THttpResult reply = cloudPost(context, SmsRoute, QString::fromLatin1(body.toJson()));
    if (reply.Ok())
        return true;
    Error = errorText(reply);
    return false;
}

bool TPostCloseDialogForm::SendReceiptEmail(const TPostCloseContext &context, const TOrderGuestContext &guest,
                                            const QString &address, const QString &link, QString &Error)
{
    if (!tenantReady(context, Error))
        return false;
    JsonAscii::TObject body;
    setTenant(body, context.scope.Tenant);
    body.set(QStringLiteral("Email_Receivers"), JsonAscii::array({JsonAscii::string(address)}));
    body.set(QStringLiteral("Email_Subject"), JsonAscii::string(EmailSubject(guest, context)));
    body.set(QStringLiteral("Email_Body"), JsonAscii::string(EmailBody(guest, link, context)));
    body.set(QStringLiteral("Language"),
             JsonAscii::string(isArabic(context.settings) ? QStringLiteral("AR") : QStringLiteral("EN")));
    const THttpResult reply = cloudPost(context, EmailRoute, QString::fromLatin1(body.toJson()));
    if (reply.Ok())
        return true;
    Error = errorText(reply);
    return false;
}

void TPostCloseDialogForm::RunPostCloseOutputs(QWidget *owner, int OrderKind, QString &WarningMessage, qint64 MasterID,
                                               const TPostCloseContext &context)
{
    // WarningMessage is cleared up front so that a cancelled dialog leaves it empty.
    WarningMessage.clear();
    QStringList blocks;
    TOrderGuestContext guest;
    // If the database throws, guest keeps its defaults: an empty prefill, and order number 0 and a
    // zero amount in any texts that are sent.
    try {
        guest = LoadOrderGuestContext(context.scope, MasterID);
    } catch (const std::exception &) {
        // The dialog still opens: the guest's details are only a convenience.
    }
    TPostClosePrintSelection selection;
    if (!Execute(owner, OrderKind, selection, guest.CustomerEmail, guest.CustomerMobile, context.settings))
        return;

    // Every receipt uses the thermal paper size. Without a printReceipt port, each receipt returns
    // an error result instead of throwing.
    auto printReceipt = [&](TReceiptPurpose purpose) -> TReceiptResult {
        if (context.ports.printReceipt)
            return context.ports.printReceipt(MasterID, rpsThermal, purpose);
        return {QStringLiteral("Error"), QStringLiteral("The receipt printer is not set up on this terminal.")};
    };
    // print turns a failed result or an exception into a single block, so the next output still
    // runs.
    auto print = [&](const QString &what, const std::function<TReceiptResult()> &job) {
        try {
            const TReceiptResult result = job();
            if (!result.isOk())
                blocks << printBlock(what, result.Desc);
        } catch (const std::exception &e) {
            blocks << printBlock(what, QString::fromUtf8(e.what()));
        }
    };
    if (selection.PrintTaxInvoice)
        print(QStringLiteral("taxed invoice"), [&] { return printReceipt(rpTaxInvoice); });
    // The order kind is checked again, so only takeaway orders print a kitchen copy whatever the
    // selection says.
    if (selection.PrintKitchenCopy && OrderKind == TOrderKind::Takeaway)
        print(QStringLiteral("kitchen copy"), [&] { return printReceipt(rpKitchenCopy); });
    if (selection.PrintAccountantCopy) {
        print(QStringLiteral("accountant-copy"), [&] {
            // true is passed as the ForcePrint argument.
            return context.ports.printAccountantCopy ? context.ports.printAccountantCopy(MasterID, true)
                                                     : TAccountantCopyPrintingDataModule::Print(MasterID, true);
        });
    }
    // One link serves both SMS and email. If the link cannot be made, neither message is sent and
    // a single block reports it.
    if (selection.SendSMS || selection.SendEmail) {
        try {
            QString link;
            QString error;
            if (!GetReceiptLink(context, MasterID, link, error)) {
                blocks << block(Settled + QStringLiteral("digital receipt link generation failed."), error);
            } else {
                // error is shared by both sends; each failed send overwrites it with its own text
                // before adding its block.
                if (selection.SendSMS && !SendReceiptSms(context, guest, selection.MobileNumber, link, error))
                    blocks << block(Settled + QStringLiteral("SMS receipt delivery failed."), error);
                if (selection.SendEmail && !SendReceiptEmail(context, guest, selection.EmailAddress, link, error))
                    blocks << block(Settled + QStringLiteral("email receipt delivery failed."), error);
            }
        } catch (const std::exception &e) {
            // An exception from the link request or from either send skips any remaining send and
            // yields one general block.
            blocks << block(Settled + QStringLiteral("digital receipt delivery failed."), QString::fromUtf8(e.what()));
        }
    }
    // The blocks are joined by newlines, so the message is empty only when no output failed.
    WarningMessage = blocks.join(QLatin1Char('\n'));
}
