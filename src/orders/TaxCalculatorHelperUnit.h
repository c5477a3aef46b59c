// The tax calculator: VAT and selective tax of lines and fees.
#pragma once

#include "core/Money.h"

#include <QList>
#include <QString>

// The VAT figures of one extra fee of an order, as Extra_Fees_Json stores them.
struct TTaxFeeInput {
    QString TaxCategory;
    TPercentage ResolvedTaxPercentage;
    QString TaxExemptionReasonCode;
    QString TaxExemptionReason;
    TMoney AmountExcludingVAT;
    TMoney VATAmount;
    TMoney AmountIncludingVAT;
};

struct TOrderTaxContext {
    TMoney ValueGrand;
    TMoney DeliveryCharges;
    TMoney Discount;
    TPercentage OutletVATPercentage;
    int CurrencyDecimals = 3;
    QString OutletTaxExemptionReasonCode; // the engine passes both empty
    QString OutletTaxExemptionReason;
};

struct TTaxBucket {
    QString TaxCategory;
    TPercentage TaxRate;
    QString TaxExemptionReasonCode;
    QString TaxExemptionReason;
    TMoney TaxableAmount;
    TMoney VATAmount;
    TMoney GrossAmount;
};

struct TOrderTaxSummary {
    int Version = 1;
    TMoney TotalNetInclusive;   // stored as Value_Net
    TMoney TotalVATExclusive;   // stored as Value_Net_Without_VAT
    TMoney TotalVATedInclusive; // gross of the buckets that carry VAT
    TMoney VATTax;              // stored as Tax_VAT
    QList<TTaxBucket> Breakdown;
    QString TaxSummaryJson;
};

// VAT of an order (goods and delivery after discount, prices including VAT) and of its fees, gathered
// into buckets by category, rate and exemption code.
TOrderTaxSummary CalculateOrderTax(const TOrderTaxContext &context, const QList<TTaxFeeInput> &fees);
void AddToTaxBucket(QList<TTaxBucket> &buckets, const QString &category, const QString &exemptionCode, TMoney gross,
                    TMoney vat, TMoney taxable, const QString &exemptionReason, TPercentage rate);
// The Tax_Summary_Json document: amounts with exactly `decimals` decimals (0..3), "taxRate" with three.
QString BuildTaxSummaryJson(const TOrderTaxSummary &summary, int decimals);
// The Arabic name of a tax category ("Standard Rated", "Zero Rated", "Exempt", letter case and blanks ignored);
// the category as it is when it has none.
QString TaxCategoryNameSL(const QString &category);
// The fee inputs of an Extra_Fees_Json document; none for an empty or unreadable text.
QList<TTaxFeeInput> ParseFeeTaxInputs(const QString &extraFeesJson);
