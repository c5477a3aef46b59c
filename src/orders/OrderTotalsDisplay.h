// The order totals as screens and receipts show them.
#pragma once

#include "core/Money.h"

#include <QList>
#include <QString>

// Texts that the order screens, the reprint screen and the customer history show for an order's fees
// and VAT. A document that cannot be read gives an empty breakdown.

// The rows behind the breakdowns, for screens and receipts that lay them out themselves.
struct TExtraFeeDisplayRow {
    QString Name; // "feeNamePL", else "feeNameSL", else "Fee"
    TMoney AmountIncludingVat;
};
struct TVATDisplayRow {
    QString Category; // "taxCategory", else "VAT"
    TPercentage Rate;
    TMoney TaxableAmount;
    TMoney VATAmount;
};
QList<TExtraFeeDisplayRow> ExtraFeesDisplayRows(const QString &extraFeesJson);
QList<TVATDisplayRow> VATDisplayRows(const QString &taxSummaryJson);

// One line per fee: "• <name>: <amount including VAT, 2 decimals>".
QString FormatExtraFeesBreakdown(const QString &extraFeesJson);
// The message of the fee details: the breakdown with a heading and the total, or "Extra Fees: <total>".
QString ShowExtraFeesBreakdown(const QString &extraFeesJson, TMoney feeTotal);
// One line per bucket: "• <category> (<rate>%): Net <taxable> | VAT <vat>".
QString FormatVATBreakdown(const QString &taxSummaryJson);
// The message of the VAT details: the breakdown with a heading and the total, or "VAT: <total>".
QString ShowVATBreakdown(const QString &taxSummaryJson, TMoney vatTotal);

// The hints of the totals panel of an order view; a control whose hint is empty shows none (and keeps
// the default cursor), one with a hint shows it with the hand-point cursor.
struct TTotalsPanelHints {
    QString ExtraFeesHint;
    QString VATHint;
};
TTotalsPanelHints TotalsPanelHints(const QString &taxSummaryJson, TMoney taxVAT, const QString &extraFeesJson,
                                   TMoney valueExtraFees, bool orderShown);
