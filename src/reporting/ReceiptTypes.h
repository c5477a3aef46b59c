#pragma once

#include <QString>

// The result of every printing entry point of the terminal, and the paper and purpose of a guest's receipt.

struct TReceiptResult {
    // "OK" (done, or nothing had to be printed), "Invalid" (a business rule refused the output) or "Error"
    // (a technical failure); Desc is shown to the user as it stands.
    QString Code = QStringLiteral("Error");
    QString Desc;

    bool isOk() const { return Code == QLatin1String("OK"); }
    static TReceiptResult Ok() { return {QStringLiteral("OK"), QStringLiteral("Everything is OK")}; }
    static TReceiptResult Invalid(const QString &desc) { return {QStringLiteral("Invalid"), desc}; }
    static TReceiptResult Error(const QString &desc) { return {QStringLiteral("Error"), desc}; }
};

enum TReceiptPaperSize { rpsThermal, rpsA4 };

enum TReceiptPurpose { rpCustomerCheck, rpReprint, rpTaxInvoice, rpKitchenCopy };

// What the cashier is told of a paper that did not print, or waits in its printer's queue: a heading before the
// reason, on a line of its own ("The kitchen send was saved, but local printing failed. ..."), or a text with "%1"
// where the reason goes; empty: the reason alone.
struct TPaperNotice {
    QString Failed;
    QString Waiting;

    // `outer`'s texts around `inner`'s: outer's heading, a line break and inner's text (a "%1" in outer takes
    // inner's text whole); empty texts fall away.
    static TPaperNotice Nested(const TPaperNotice &outer, const TPaperNotice &inner);
};
