// The extra-fee calculator.
#pragma once

#include "core/Money.h"

#include <QList>
#include <QString>

// How one extra fee is charged.
struct TFeeRule {
    QString CalculationMethod; // "Percentage", "External Amount" or a fixed-amount method
    TMoney ConfiguredAmount;
    TPercentage Percentage;
    bool PriceIncludesVAT = false;
    QString TaxCategory;   // "Standard Rated" carries VAT; every other category none
    QString TaxRateSource; // "Outlet": the outlet's VAT; otherwise ConfiguredTaxPercentage
    TPercentage ConfiguredTaxPercentage;
};

struct TFeeCalcContext {
    TMoney ValueGrand; // the order's goods value, VAT included
    TMoney Discount;
    TPercentage OutletVATPercentage;
    int CurrencyDecimals = 3;
};

struct TFeeCalcResult {
    TMoney PercentageBase; // to four decimals; the amount itself is computed from the exact base
    bool IsPercentage = false;
    TPercentage TaxPercentage;
    TMoney AmountExcludingVAT;
    TMoney VATAmount;
    TMoney AmountIncludingVAT;
};

TPercentage ResolveFeeTaxPercentage(const TFeeRule &rule, TPercentage outletVATPercentage);
// The order's goods value after discount without the outlet's VAT; delivery charges are not part of it.
TMoney FeePercentageBase(const TFeeRule &rule, const TFeeCalcContext &context);
TFeeCalcResult CalculateFee(const TFeeRule &rule, const TFeeCalcContext &context);
// A quantity of 2 or more multiplies the three amounts (no further rounding); below 1 counts as 1.
TFeeCalcResult CalculateFeeForQuantity(const TFeeRule &rule, const TFeeCalcContext &context, int quantity);

// Whether a JSON array of ids (numbers or numeric texts) names `id`. An empty text, a text that is not
// JSON or not an array, and an empty array apply to every id.
bool FeeAppliesTo(const QString &idArrayJson, qint64 id);

// One fee object of the Extra_Fees_Json document, member for member in the document's order.
struct TExtraFeeEntry {
    qint64 FeeId = 0;
    QString FeeNamePL;
    QString FeeNameSL;
    QString CalculationMethod;
    TMoney Amount;
    TPercentage Percentage;
    bool PriceIncludesVat = false;
    QString TaxCategory;
    QString TaxRateSource;
    TPercentage ResolvedTaxPercentage;
    QString TaxExemptionReasonCode; // written as null when blank
    QString TaxExemptionReason;     // written as null when blank
    qint64 AccountId = 0;
    bool UniquePerOrder = false;
    int Qty = 1;
    TMoney AmountExcludingVat;
    TMoney VatAmount;
    TMoney AmountIncludingVat;
};

// {"version":1,"fees":[...]}; an empty text when there is no fee.
QString BuildExtraFeesJson(const QList<TExtraFeeEntry> &fees);

struct TRecalculatedFees {
    QString ExtraFeesJson;
    TMoney ValueExtraFees; // sum of the fees' amounts including VAT
};

// Why a fee document may not be stored on an order: a fee whose amount or percentage is negative or beyond an
// amount's range, or whose quantity is not a whole number from 1 to 999 (a stored document's reader would make such
// values 0 or 1 without a word). Empty when every fee is sound, and for a text that is no fee document at all.
QString ExtraFeesRefusal(const QString &extraFeesJson);

// Re-evaluates every fee of the document against the order's value and discount. The four amount
// members ("resolvedTaxPercentage", "amountExcludingVat", "vatAmount", "amountIncludingVat") are
// rewritten at the end of each fee object; every other member stays as it was. An empty text gives an
// empty text; a text that is not an object with a "fees" array comes back unchanged with total 0.
TRecalculatedFees RecalculateFeesJson(const QString &extraFeesJson, TMoney orderValue, TMoney discount,
                                      TPercentage outletVATPercentage, int currencyDecimals);
