// The post-close outputs ("Post-Close Options"): the documents of a settled order and its digital receipt.
#pragma once

#include "core/Money.h"
#include "core/TerminalScope.h"
#include "reporting/ReceiptTypes.h"

#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class TTouchCheckbox;
struct THttpResult;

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

// What the post-close step reaches outside itself; empty members are the terminal's own (the accountant-copy
// module, the cloud client TApiHttp::Shared()), but without a receipt printer the receipts fail with "The receipt
// printer is not set up on this terminal."
struct TPostClosePorts {
    std::function<TReceiptResult(qint64 MasterID, TReceiptPaperSize, TReceiptPurpose)> printReceipt;
    std::function<TReceiptResult(qint64 MasterID, bool ForcePrint)> printAccountantCopy;
    std::function<THttpResult(const QString &path, const QList<QPair<QString, QString>> &query)> get;
    std::function<THttpResult(const QString &path, const QString &json)> postJson;
};

// Everything one post-close step needs.
struct TPostCloseContext {
    TTerminalScope scope;
    TPostCloseSettings settings;
    TPostClosePorts ports;
};

// The dialog: which documents to print and whether to send the guest the digital receipt.
class TPostCloseDialogForm : public QDialog
{
    Q_OBJECT
public:
    explicit TPostCloseDialogForm(QWidget *parent = nullptr);

    // The whole post-close step of a settled order: the dialog, then each chosen output on its own. Never
    // throws; WarningMessage holds one block per output that failed, empty when all went well (or the dialog was
    // closed other than by "Proceed").
    static void RunPostCloseOutputs(QWidget *owner, int OrderKind, QString &WarningMessage, qint64 MasterID,
                                    const TPostCloseContext &context);
    // Creates, prepares and runs the dialog; true only when "Proceed" closed it.
    static bool Execute(QWidget *owner, int OrderKind, TPostClosePrintSelection &Selection, const QString &GuestEmail,
                        const QString &GuestMobile, const TPostCloseSettings &settings);

    // The steps.
    static TOrderGuestContext LoadOrderGuestContext(const TTerminalScope &scope, qint64 MasterID);
    // The first phone number of a text: 7 to 15 digits, nothing else; empty when there is none.
    static QString ExtractMobileNumber(const QString &text);
    static bool IsValidEmail(const QString &address);
    static bool GetReceiptLink(const TPostCloseContext &context, qint64 MasterID, QString &Link, QString &Error);
    static bool SendReceiptSms(const TPostCloseContext &context, const TOrderGuestContext &guest, const QString &mobile,
                               const QString &link, QString &Error);
    static bool SendReceiptEmail(const TPostCloseContext &context, const TOrderGuestContext &guest,
                                 const QString &address, const QString &link, QString &Error);

    // The guest texts, in the language of the station's notifications.
    static bool isArabic(const TPostCloseSettings &settings);
    // ValueNet in the currency's decimals, then the trimmed currency symbol when there is one.
    static QString AmountText(const TOrderGuestContext &guest, const TPostCloseContext &context);
    static QString SmsText(const TOrderGuestContext &guest, const QString &link, const TPostCloseContext &context);
    static QString EmailSubject(const TOrderGuestContext &guest, const TPostCloseContext &context);
    static QString EmailBody(const TOrderGuestContext &guest, const QString &link, const TPostCloseContext &context);

    // The sample address of the invalid-address message.
    static inline const QString SampleEmail = QStringLiteral("guest@example.com");

    void Prepare(int OrderKind, const QString &GuestEmail, const QString &GuestMobile,
                 const TPostCloseSettings &settings);
    TPostClosePrintSelection Selection() const;
    // "Proceed": refuses a missing mobile or a missing or invalid address, else closes with OK.
    void Proceed();

    QLabel *lbl_Heading = nullptr;
    TTouchCheckbox *chk_TaxInvoice = nullptr;
    TTouchCheckbox *chk_KitchenCopy = nullptr;
    TTouchCheckbox *chk_AccountantCopy = nullptr;
    TTouchCheckbox *chk_WhatsApp = nullptr;
    TTouchCheckbox *chk_SMS = nullptr;
    TTouchCheckbox *chk_Email = nullptr;
    QLineEdit *edt_Mobile = nullptr;
    QLineEdit *edt_Email = nullptr;
    QPushButton *btn_Proceed = nullptr;

private:
    void updateFields();
    int m_orderKind = 0;
};
