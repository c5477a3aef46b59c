/*
 * Runs the outputs that follow a settled order. It prints the selected papers one after another,
 * then, if SMS or email was asked for, fetches a signed receipt link and sends it in a chain of
 * asynchronous requests. Each failure adds a block that starts "The order was settled, but" to
 * m_blocks, and finish() joins the blocks into the warning that finished() carries. A
 * TAsyncRequestGuard ticket ties each HTTP answer to the run that started it. Ports in the context
 * can replace the printers and HTTP; without them the shared API client is used.
 */
#include "screens/PostCloseOutputsController.h"

#include "core/JsonAsciiWriter.h"
#include "core/SqlStatement.h"
#include "core/Tenant.h"
#include "core/TerminalConstants.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUrl>
#include <exception>

namespace {

// COALESCE turns missing values into 0 or empty text, so each column reads back without null
// handling; LIMIT 1 keeps one row for the master id.
constexpr const char *GuestContextSql =
    "SELECT Order_Seq, COALESCE(Value_Net, 0) AS Value_Net, COALESCE(DC_Customer_Mobile, '') AS DC_Customer_Mobile, "
    "COALESCE(DC_Customer_Email, '') AS DC_Customer_Email, COALESCE(Order_Downer_Line, '') AS Order_Downer_Line "
    "FROM OrdersMaster WHERE {TENANT} AND Master_ID = :Master_ID LIMIT 1";

const QString ReceiptLinkRoute = QStringLiteral("UniversalGuestCommunication/receiptLink");
const QString SmsRoute = QStringLiteral("UniversalGuestCommunication/sendSMSGuest");
const QString EmailRoute = QStringLiteral("UniversalGuestCommunication/sendEmailGuest");

// Every warning block starts with this, because the outputs run only after the order is settled.
const QString Settled = QStringLiteral("The order was settled, but ");

QString block(const QString &title, const QString &detail)
{
    return title + QLatin1Char('\n') + detail;
}

QString printBlock(const QString &what, const QString &desc)
{
    // A print failure also warns against settling again, since the payment is already stored.
    return block(Settled + what + QStringLiteral(" printing failed."),
                 QStringLiteral("Do not settle the order again.\n") + desc);
}

QString errorText(const THttpResult &reply)
{
    const QString body = reply.Body.trimmed();
    // An empty body falls back to the status code, for example "HTTP 500".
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

// A link the guest may be sent: a web address (http or https) with a host. Any other scheme (a script, a file, a
// telephone number) is not a receipt.
bool acceptableLink(const QString &link)
{
    // StrictMode refuses malformed text instead of repairing it; a relative link or one without a
    // host fails before the scheme is even looked at.
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

void setTenant(JsonAscii::TObject &body, const TTenant &tenant)
{
    body.set(QStringLiteral("Customer_ID"), JsonAscii::integer(tenant.CustomerId));
    body.set(QStringLiteral("Restaurant_ID"), JsonAscii::integer(tenant.RestaurantId));
    body.set(QStringLiteral("Outlet_ID"), JsonAscii::integer(tenant.OutletId));
}

QString language(const TPostCloseSettings &settings)
{
    return TPostCloseOutputsController::isArabic(settings) ? QStringLiteral("AR") : QStringLiteral("EN");
}

} // namespace

TPostCloseOutputsController::TPostCloseOutputsController(TPostCloseContext context, QObject *parent)
    : QObject(parent), m_context(std::move(context)), m_guard(new TAsyncRequestGuard(this))
{}

// ---- The steps ----------------------------------------------------------------------------------------

TOrderGuestContext TPostCloseOutputsController::LoadOrderGuestContext(const TTerminalScope &scope, qint64 MasterID)
{
    // A closed connection or an unknown order gives a default context, with no number, amount or
    // contacts.
    TOrderGuestContext guest;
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
    // The delivery line is searched for a number only when the mobile column is blank.
    if (guest.CustomerMobile.isEmpty())
        guest.CustomerMobile = ExtractMobileNumber(q.text(QStringLiteral("Order_Downer_Line")));
    guest.CustomerEmail = q.text(QStringLiteral("DC_Customer_Email")).trimmed();
    return guest;
}

QString TPostCloseOutputsController::ExtractMobileNumber(const QString &text)
{
    // A candidate is an optional plus, a digit, 5 to 18 digits, spaces or dashes, then a digit;
    // only the first candidate is tried. Example: "+12 345-678 90" strips to 10 digits and is
    // kept, while "12-34-56" strips to 6 and gives empty.
    static const QRegularExpression number(QStringLiteral("\\+?\\d[\\d\\s\\-]{5,18}\\d"));
    static const QRegularExpression notDigit(QStringLiteral("[^\\d]"));
    const QRegularExpressionMatch match = number.match(text.trimmed());
    if (!match.hasMatch())
        return QString();
    QString digits = match.captured(0);
    digits.remove(notDigit);
    return digits.size() >= 7 && digits.size() <= 15 ? digits : QString();
}

bool TPostCloseOutputsController::IsValidEmail(const QString &address)
{
    static const QRegularExpression pattern(QStringLiteral(
        "\\A[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(?:\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*@(?:[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}"
        "[A-Za-z0-9])?\\.)+[A-Za-z](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?\\z"));
    // The limits are checked before the pattern: at most 254 characters in all, and 1 to 64 before
    // the first @; an address with no @ fails the second check.
    if (address.size() > 254)
        return false;
    const qsizetype at = address.indexOf(u'@');
    if (at < 1 || at > 64)
        return false;
    return pattern.match(address).hasMatch();
}

void TPostCloseOutputsController::GetReceiptLink(qint64 MasterID, TStepDone done)
{
    QString error;
    // The same tenant check opens each request, so a station without numeric ids fails the step
    // without calling the server.
    if (!tenantReady(m_context, error)) {
        done(false, error);
        return;
    }
    const TTenant &tenant = m_context.scope.Tenant;
    get(ReceiptLinkRoute,
        {{QStringLiteral("customerId"), QString::number(tenant.CustomerId)},
         {QStringLiteral("restaurantId"), QString::number(tenant.RestaurantId)},
         {QStringLiteral("outletId"), QString::number(tenant.OutletId)},
         {QStringLiteral("masterId"), QString::number(MasterID)}},
        [done](const THttpResult &reply) {
            if (!reply.Ok()) {
                done(false, errorText(reply));
                return;
            }
            // Invalid JSON or a value that is not an object gives an empty object and ends as the
            // empty-link failure; the receiptUrl spelling is tried before ReceiptUrl.
            const QJsonObject answer = QJsonDocument::fromJson(reply.Body.toUtf8()).object();
            const QJsonValue value = answer.contains(QStringLiteral("receiptUrl"))
                                         ? answer.value(QStringLiteral("receiptUrl"))
                                         : answer.value(QStringLiteral("ReceiptUrl"));
            const QString link = value.toString().trimmed();
            if (link.isEmpty())
                done(false, QStringLiteral("Signed receipt link was empty in response."));
            else if (!acceptableLink(link))
                done(false, QStringLiteral("Signed receipt link is not a web (http or https) address."));
            else
                done(true, link);
        });
}

void TPostCloseOutputsController::SendReceiptSms(const TOrderGuestContext &guest, const QString &mobile,
                                                 const QString &link, TStepDone done)
{
    QString error;
    if (!tenantReady(m_context, error)) {
        done(false, error);
        return;
    }
    JsonAscii::TObject body;
    setTenant(body, m_context.scope.Tenant);
    body.set(QStringLiteral("Mobile_Numbers"), JsonAscii::array({JsonAscii::string(mobile)}));
    body.set(QStringLiteral("SMS_Text"), JsonAscii::string(SmsText(guest, link, m_context)));
    body.set(QStringLiteral("SMS_Language"), JsonAscii::string(language(m_context.settings)));
    body.set(QStringLiteral("MessageType"), JsonAscii::string(QStringLiteral("Transaction")));
    body.set(QStringLiteral("CurrencyCode"), JsonAscii::string(m_context.settings.Currency_Symbol_PL.trimmed()));
    body.set(QStringLiteral("PrependBranding"), JsonAscii::boolean(true));
    // A success carries no text; a failure carries the reply body or its status code.
    postJson(SmsRoute, QString::fromLatin1(body.toJson()),
             [done](const THttpResult &reply) { done(reply.Ok(), reply.Ok() ? QString() : errorText(reply)); });
}

void TPostCloseOutputsController::SendReceiptEmail(const TOrderGuestContext &guest, const QString &address,
                                                   const QString &link, TStepDone done)
{
    QString error;
    if (!tenantReady(m_context, error)) {
        done(false, error);
        return;
    }
    JsonAscii::TObject body;
    setTenant(body, m_context.scope.Tenant);
    body.set(QStringLiteral("Email_Receivers"), JsonAscii::array({JsonAscii::string(address)}));
    body.set(QStringLiteral("Email_Subject"), JsonAscii::string(EmailSubject(guest, m_context)));
    body.set(QStringLiteral("Email_Body"), JsonAscii::string(EmailBody(guest, link, m_context)));
    body.set(QStringLiteral("Language"), JsonAscii::string(language(m_context.settings)));
    postJson(EmailRoute, QString::fromLatin1(body.toJson()),
             [done](const THttpResult &reply) { done(reply.Ok(), reply.Ok() ? QString() : errorText(reply)); });
}

// ---- The guest texts ------------------------------------------------------------------------------------

bool TPostCloseOutputsController::isArabic(const TPostCloseSettings &settings)
{
    // Only "AR", in any letter case and with spaces trimmed, selects Arabic; every other value
    // gives English.
    return settings.Notifications_Language.trimmed().toUpper() == QLatin1String("AR");
}

QString TPostCloseOutputsController::AmountText(const TOrderGuestContext &guest, const TPostCloseContext &context)
{
    // The decimals are clamped to 0..3, so a currency setting of 5 still prints three places; the
    // symbol follows after a space when one is set.
    const int decimals = qBound(0, context.scope.Currency_Decimals, 3);
    QString text = RoundMoney(guest.ValueNet, decimals).toString(decimals);
    const QString symbol = context.settings.Currency_Symbol_PL.trimmed();
    if (!symbol.isEmpty())
        text += QLatin1Char(' ') + symbol;
    return text;
}

QString TPostCloseOutputsController::SmsText(const TOrderGuestContext &guest, const QString &link,
                                             const TPostCloseContext &context)
{
    const QString format =
        isArabic(context.settings)
            ? QStringLiteral("شكراً لزيارتكم! الطلب #%1 (%2). عرض الإيصال الإلكتروني (مبدئي): %3")
            : QStringLiteral("thank you! Order #%1 (%2). View your digital receipt (provisional): %3");
    return format.arg(QString::number(guest.OrderSeq), AmountText(guest, context), link);
}

QString TPostCloseOutputsController::EmailSubject(const TOrderGuestContext &guest, const TPostCloseContext &context)
{
    return (isArabic(context.settings) ? QStringLiteral("إيصالك الإلكتروني - طلب #%1")
                                       : QStringLiteral("Your Digital Receipt - Order #%1"))
        .arg(guest.OrderSeq);
}

QString TPostCloseOutputsController::EmailBody(const TOrderGuestContext &guest, const QString &link,
                                               const TPostCloseContext &context)
{
    const bool ar = isArabic(context.settings);
    // pick chooses between the English and the Arabic text for each message, so both languages
    // share one layout.
    auto pick = [ar](const char *en, const QString &arabic) { return ar ? arabic : QString::fromUtf8(en); };
    QString html = QStringLiteral("<div style=\"font-family:Segoe UI,Arial,sans-serif;max-width:560px;margin:0 auto;"
                                  "border:1px solid #e5e7eb;border-radius:12px;overflow:hidden;");
    // Arabic also sets right-to-left on the outer box.
    html += ar ? QStringLiteral("direction:rtl;\" dir=\"rtl\">") : QStringLiteral("\">");
    html += QStringLiteral("<div style=\"background:#0f766e;color:#fff;padding:20px;\"><h2 style=\"margin:0;\">") +
            pick("Thank You For Visiting Us!", QStringLiteral("شكراً لزيارتكم!")) + QStringLiteral("</h2></div>");
    html += QStringLiteral("<div style=\"padding:20px;\">");
    html += QStringLiteral("<p>") + pick("Order #: ", QStringLiteral("رقم الطلب: ")) + QStringLiteral("<b>#") +
            QString::number(guest.OrderSeq) + QStringLiteral("</b></p>");
    // The amount is escaped because the currency symbol comes from settings.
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

// ---- The run --------------------------------------------------------------------------------------------

void TPostCloseOutputsController::Run(qint64 MasterID, int OrderKind, const TPostClosePrintSelection &selection,
                                      const TOrderGuestContext &guest)
{
    // A run already under way, or a guard closed by Abandon, makes the call do nothing, so an
    // abandoned controller does not run again.
    if (m_running || m_guard->isClosed())
        return;
    m_blocks.clear();
    m_running = true;

    // Each document's "was settled, but" block, told now when it cannot be made, or later should its paper fail.
    const auto noticeOf = [](const QString &what) {
        // Both texts keep a %1 that is not filled here.
        return TPaperNotice{printBlock(what, QStringLiteral("%1")),
                            block(Settled + QStringLiteral("the ") + what + QStringLiteral(" has not printed yet."),
                                  QStringLiteral("%1"))};
    };
    auto printReceipt = [&](TReceiptPurpose purpose, const TPaperNotice &notice) -> TReceiptResult {
        if (m_context.ports.printReceipt)
            return m_context.ports.printReceipt(MasterID, rpsThermal, purpose, notice);
        // Without a print port the step returns an error result, which becomes a warning block
        // like any failed print.
        return {QStringLiteral("Error"), QStringLiteral("The receipt printer is not set up on this terminal.")};
    };
    auto print = [&](const QString &what, const std::function<TReceiptResult(const TPaperNotice &)> &job) {
        try {
            // A thrown exception and a failed result both become a block, so one document's
            // failure does not stop the next.
            const TReceiptResult result = job(noticeOf(what));
            if (!result.isOk())
                m_blocks << printBlock(what, result.Desc);
        } catch (const std::exception &e) {
            m_blocks << printBlock(what, QString::fromUtf8(e.what()));
        }
    };
    if (selection.PrintTaxInvoice)
        print(QStringLiteral("taxed invoice"), [&](const TPaperNotice &n) { return printReceipt(rpTaxInvoice, n); });
    // The kitchen copy prints only for takeaway orders, whatever the selection says.
    if (selection.PrintKitchenCopy && OrderKind == TOrderKind::Takeaway)
        print(QStringLiteral("kitchen copy"), [&](const TPaperNotice &n) { return printReceipt(rpKitchenCopy, n); });
    if (selection.PrintAccountantCopy) {
        print(QStringLiteral("accountant-copy"), [&](const TPaperNotice &n) {
            return m_context.ports.printAccountantCopy
                       ? m_context.ports.printAccountantCopy(MasterID, true, n)
                       : TReceiptResult::Error(QStringLiteral("The accountant-copy module is not available."));
        });
    }
    // Printing is done; with no delivery asked for, the run ends here and emits its warning at
    // once.
    if (!selection.SendSMS && !selection.SendEmail) {
        finish();
        return;
    }
    m_ticket = m_guard->start();
    // If the guard gives no valid ticket, finish still runs, so finished() is emitted and
    // m_running is cleared.
    if (!m_ticket.isValid()) {
        finish();
        return;
    }
    sendReceipt(MasterID, selection, guest);
}

void TPostCloseOutputsController::sendReceipt(qint64 MasterID, const TPostClosePrintSelection &selection,
                                              const TOrderGuestContext &guest)
{
    // Each answer goes on with the next step only while this run is still wanted.
    const auto step = [this](auto body) {
        // step wraps each continuation so that it runs only through whileCurrent with this run's
        // ticket. It also turns an exception thrown inside it into a delivery block followed by
        // finish, because no caller is left on the stack to catch it.
        return m_guard->whileCurrent(m_ticket, [this, body](bool ok, const QString &text) {
            try {
                body(ok, text);
            } catch (const std::exception &e) {
                fail(QStringLiteral("digital receipt delivery failed."), QString::fromUtf8(e.what()));
                finish();
            }
        });
    };
    // Email comes last on every path: it either sends and finishes in its callback, or finishes at
    // once when email was not chosen.
    const auto sendEmail = [this, step, guest, selection](const QString &link) {
        if (!selection.SendEmail) {
            finish();
            return;
        }
        SendReceiptEmail(guest, selection.EmailAddress, link, step([this](bool ok, const QString &error) {
                             if (!ok)
                                 fail(QStringLiteral("email receipt delivery failed."), error);
                             finish();
                         }));
    };
    try {
        // The chain goes link, then SMS if chosen, then email if chosen. An SMS failure is
        // recorded, but email still goes; a link failure ends the run, because neither message
        // would have a link to carry.
        GetReceiptLink(MasterID, step([this, step, guest, selection, sendEmail](bool ok, const QString &link) {
                           if (!ok) {
                               fail(QStringLiteral("digital receipt link generation failed."), link);
                               finish();
                               return;
                           }
                           if (!selection.SendSMS) {
                               sendEmail(link);
                               return;
                           }
                           SendReceiptSms(guest, selection.MobileNumber, link,
                                          step([this, link, sendEmail](bool sent, const QString &error) {
                                              if (!sent)
                                                  fail(QStringLiteral("SMS receipt delivery failed."), error);
                                              sendEmail(link);
                                          }));
                       }));
    } catch (const std::exception &e) {
        // This catches a throw while the first request is being started; throws inside later
        // answers are caught by step.
        fail(QStringLiteral("digital receipt delivery failed."), QString::fromUtf8(e.what()));
        finish();
    }
}

void TPostCloseOutputsController::fail(const QString &title, const QString &detail)
{
    m_blocks << block(Settled + title, detail);
}

void TPostCloseOutputsController::finish()
{
    // After Abandon, or once this run has finished, it does nothing, so finished() is emitted at
    // most once per run.
    if (!m_running)
        return;
    m_running = false;
    m_guard->finish(m_ticket);
    Q_EMIT finished(WarningMessage());
}

QString TPostCloseOutputsController::WarningMessage() const
{
    // Blocks are separated by newlines; the text is empty when every output succeeded.
    return m_blocks.join(QLatin1Char('\n'));
}

void TPostCloseOutputsController::Abandon()
{
    // Closing the guard makes Run refuse from now on; m_running is cleared without finished()
    // being emitted.
    m_guard->close();
    m_running = false;
}

void TPostCloseOutputsController::get(const QString &path, const TNameValuePairs &query, TPostClosePorts::TDone done)
{
    // An injected port replaces the shared HTTP client; either one gets the guard's context along
    // with the callback.
    if (m_context.ports.get)
        m_context.ports.get(path, query, m_guard->context(), std::move(done));
    else
        TApiHttp::Shared()->GetAsync(path, query, m_guard->context(), std::move(done));
}

void TPostCloseOutputsController::postJson(const QString &path, const QString &json, TPostClosePorts::TDone done)
{
    if (m_context.ports.postJson)
        m_context.ports.postJson(path, json, m_guard->context(), std::move(done));
    else
        TApiHttp::Shared()->PostJsonAsync(path, json, m_guard->context(), std::move(done));
}
