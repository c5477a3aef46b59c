#pragma once

#include <QString>

// The result of every printing entry point of the terminal, and the paper and purpose of a guest's receipt.

struct TReceiptResult {
    // "OK" (done, or nothing had to be printed), "Invalid" (a business rule refused the output) or "Error"
    // (a technical failure); Desc is shown to the user as it stands.
    QString Code = QStringLiteral("Error");
    QString Desc;
    // "OK", but the printer has not printed it yet: its queue keeps it (paused, held, or not printed within the
    // wait). Desc tells the user why.
    bool Waiting = false;

    bool isOk() const { return Code == QLatin1String("OK"); }
    static TReceiptResult Ok() { return {QStringLiteral("OK"), QStringLiteral("Everything is OK")}; }
    static TReceiptResult Queued(const QString &desc) { return {QStringLiteral("OK"), desc, true}; }
    static TReceiptResult Invalid(const QString &desc) { return {QStringLiteral("Invalid"), desc}; }
    static TReceiptResult Error(const QString &desc) { return {QStringLiteral("Error"), desc}; }
};

enum TReceiptPaperSize { rpsThermal, rpsA4 };

enum TReceiptPurpose { rpCustomerCheck, rpReprint, rpTaxInvoice, rpKitchenCopy };
