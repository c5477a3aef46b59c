// The post-close step without its dialog: the settled order's guest, the chosen documents and the digital receipt.
#pragma once

#include "api/ApiHttp.h"
#include "core/AsyncRequestGuard.h"
#include "core/Money.h"
#include "core/TerminalScope.h"
#include "reporting/ReceiptTypes.h"
#include "reporting/ReportOutputService.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// The dialog's answer.
struct TPostClosePrintSelection {
    bool PrintTaxInvoice = false;
    bool PrintKitchenCopy = false;
    bool PrintAccountantCopy = false;
    bool SendWhatsApp = false;
    bool SendSMS = false;
    bool SendEmail = false;
    QString MobileNumber; // trimmed
    QString EmailAddress; // trimmed
};

// The settled order as the guest sees it.
struct TOrderGuestContext {
    int OrderSeq = 0;
    TMoney ValueNet;
    QString CustomerMobile;
    QString CustomerEmail;
};

// The settings the post-close step reads, taken when the screen opens.
struct TPostCloseSettings {
    bool PrintDoubleCheck = false;    // the kitchen copy of a takeaway order is ticked
    bool PrintAccountantCopy = false; // the accountant copy is ticked
    QString Notifications_Language;   // "AR" sends the guest Arabic texts
    QString Currency_Symbol_PL;
};

// What the post-close step reaches outside itself; empty printers fail ("The receipt printer is not set up on this
// terminal."), empty requests go to the cloud client TApiHttp::Shared(). A print is "OK" once the paper is on its
// way: should it fail or wait, the cashier is told later with the notice's texts before the printer's reason. The
// back office is asked asynchronously: the answer comes to `done` on the main thread, and not at all once `context`
// is gone.
struct TPostClosePorts {
    using TDone = std::function<void(const THttpResult &)>;
    std::function<TReceiptResult(qint64 MasterID, TReceiptPaperSize, TReceiptPurpose, const TPaperNotice &)>
        printReceipt;
    std::function<TReceiptResult(qint64 MasterID, bool ForcePrint, const TPaperNotice &)> printAccountantCopy;
    std::function<void(const QString &path, const TNameValuePairs &query, QObject *context, TDone done)> get;
    std::function<void(const QString &path, const QString &json, QObject *context, TDone done)> postJson;
};

// Everything one post-close step needs.
struct TPostCloseContext {
    TTerminalScope scope;
    TPostCloseSettings settings;
    TPostClosePorts ports;
};

// Runs the chosen outputs of a settled order, each on its own, in a fixed order: the tax invoice, the kitchen copy,
// the accountant copy, then the digital receipt (its link, the SMS, the e-mail). The documents go to the printer at
// once and print while the cashier goes on (a paper that fails later is told then, with its "was settled, but"
// block); the digital receipt's requests go to the back office asynchronously, one after the other, so the main
// thread never waits on the cloud or the printer. finished() tells the warning blocks of the outputs that failed, once
// everything chosen was tried. Answers that come after the controller is gone or abandoned are dropped. Main thread
// only.
class TPostCloseOutputsController : public QObject
{
    Q_OBJECT
public:
    explicit TPostCloseOutputsController(TPostCloseContext context, QObject *parent = nullptr);

    // The steps, each usable on its own.
    static TOrderGuestContext LoadOrderGuestContext(const TTerminalScope &scope, qint64 MasterID);
    // The first phone number of a text: 7 to 15 digits, nothing else; empty when there is none.
    static QString ExtractMobileNumber(const QString &text);
    static bool IsValidEmail(const QString &address);
    // The three requests; `done` gets success, and the link or the error text.
    using TStepDone = std::function<void(bool ok, const QString &linkOrError)>;
    void GetReceiptLink(qint64 MasterID, TStepDone done);
    void SendReceiptSms(const TOrderGuestContext &guest, const QString &mobile, const QString &link, TStepDone done);
    void SendReceiptEmail(const TOrderGuestContext &guest, const QString &address, const QString &link, TStepDone done);

    // The guest texts, in the language of the station's notifications.
    static bool isArabic(const TPostCloseSettings &settings);
    // ValueNet in the currency's decimals, then the trimmed currency symbol when there is one.
    static QString AmountText(const TOrderGuestContext &guest, const TPostCloseContext &context);
    static QString SmsText(const TOrderGuestContext &guest, const QString &link, const TPostCloseContext &context);
    static QString EmailSubject(const TOrderGuestContext &guest, const TPostCloseContext &context);
    static QString EmailBody(const TOrderGuestContext &guest, const QString &link, const TPostCloseContext &context);

    // Starts the outputs of `selection`; finished() follows, at once when no digital receipt was chosen.
    void Run(qint64 MasterID, int OrderKind, const TPostClosePrintSelection &selection,
             const TOrderGuestContext &guest);
    bool isRunning() const { return m_running; }
    // The warning blocks so far, one per output that failed, separated by a line break.
    QString WarningMessage() const;
    // Gives the step up: nothing more is sent, and answers still to come are dropped.
    void Abandon();

Q_SIGNALS:
    void finished(const QString &WarningMessage);

private:
    void sendReceipt(qint64 MasterID, const TPostClosePrintSelection &selection, const TOrderGuestContext &guest);
    void fail(const QString &title, const QString &detail);
    void finish();
    void get(const QString &path, const TNameValuePairs &query, TPostClosePorts::TDone done);
    void postJson(const QString &path, const QString &json, TPostClosePorts::TDone done);

    TPostCloseContext m_context;
    TAsyncRequestGuard *m_guard = nullptr;
    TRequestTicket m_ticket;
    QStringList m_blocks;
    bool m_running = false;
};
