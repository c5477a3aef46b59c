/*
 * Computes the VAT summary of an order and stores it as JSON. CalculateOrderTax puts the order's
 * gross after discount into one standard- or zero-rated bucket, then adds each extra fee through
 * AddToTaxBucket. That function merges entries that share a category, rate and exemption code. The
 * buckets are then summed into the order's totals and written out by BuildTaxSummaryJson.
 * ParseFeeTaxInputs reads the fee figures from Extra_Fees_Json, and TaxCategoryNameSL gives the
 * second-language name of the three known categories.
 */
#include "orders/TaxCalculatorHelperUnit.h"

#include "orders/OrderJson.h"

#include <algorithm>

void AddToTaxBucket(QList<TTaxBucket> &buckets, const QString &category, const QString &exemptionCode, TMoney gross,
                    TMoney vat, TMoney taxable, const QString &exemptionReason, TPercentage rate)
{
    QString cat = category.trimmed();
    // A blank category is named from its rate, so a fee with no category joins the order's own
    // standard or zero bucket.
    if (cat.isEmpty())
        cat = rate.raw() > 0 ? QStringLiteral("Standard Rated") : QStringLiteral("Zero Rated");
    const QString code = exemptionCode.trimmed();
    const QString reason = exemptionReason.trimmed();
    // Rates closer than 0.0001 % are the same rate.
    constexpr int64_t sameRate = TPercentage::Scale / 10000;
    for (TTaxBucket &b : buckets) {
        const int64_t diff = b.TaxRate.raw() - rate.raw();
        // Category and exemption code match regardless of letter case, and the first matching
        // bucket takes the amounts.
        if (b.TaxCategory.compare(cat, Qt::CaseInsensitive) == 0 && (diff < 0 ? -diff : diff) < sameRate &&
            b.TaxExemptionReasonCode.compare(code, Qt::CaseInsensitive) == 0) {
            b.GrossAmount += gross;
            b.VATAmount += vat;
            b.TaxableAmount += taxable;
            // The first non-empty exemption reason of a bucket is kept, and later ones are
            // ignored.
            if (b.TaxExemptionReason.isEmpty())
                b.TaxExemptionReason = reason;
            return;
        }
    }
    // The initializer follows the field order of TTaxBucket (taxable, vat, gross), which differs
    // from this function's parameter order.
    buckets.append(TTaxBucket{cat, rate, code, reason, taxable, vat, gross});
}

TOrderTaxSummary CalculateOrderTax(const TOrderTaxContext &context, const QList<TTaxFeeInput> &fees)
{
    TOrderTaxSummary s;
    // Decimals are clamped to 0..3, and a negative VAT rate or discount is treated as zero.
    const int d = std::clamp(context.CurrencyDecimals, 0, 3);
    const TPercentage vat = std::max(TPercentage(), context.OutletVATPercentage);
    const TMoney discount = std::max(TMoney(), context.Discount);
    // With a grand value of 10.000, delivery of 1.000 and a discount of 2.000, gross is 9.000. A
    // discount above the total gives 0, never a negative gross.
    const TMoney gross = RoundMoney(std::max(TMoney(), context.ValueGrand + context.DeliveryCharges - discount), d);

    if (vat.raw() > 0) {
        const TMoney taxable = AmountBeforePercent(gross, vat, d);
        // VAT is taken as gross minus the taxable amount, so the bucket's taxable amount and VAT
        // always add up exactly to its gross.
        AddToTaxBucket(s.Breakdown, QStringLiteral("Standard Rated"), QString(), gross, gross - taxable, taxable,
                       QString(), vat);
    } else if (gross.raw() > 0 || fees.isEmpty()) {
        AddToTaxBucket(s.Breakdown, QStringLiteral("Zero Rated"), context.OutletTaxExemptionReasonCode, gross, TMoney(),
                       gross, context.OutletTaxExemptionReason, TPercentage());
    }
    for (const TTaxFeeInput &fee : fees) {
        const TPercentage rate = std::max(TPercentage(), fee.ResolvedTaxPercentage);
        // Each fee's amounts are rounded separately to the currency's decimals before they are
        // merged.
        AddToTaxBucket(s.Breakdown, fee.TaxCategory, fee.TaxExemptionReasonCode, RoundMoney(fee.AmountIncludingVAT, d),
                       RoundMoney(fee.VATAmount, d), RoundMoney(fee.AmountExcludingVAT, d), fee.TaxExemptionReason,
                       rate);
    }
    for (const TTaxBucket &b : std::as_const(s.Breakdown)) {
        s.TotalNetInclusive += b.GrossAmount;
        s.VATTax += b.VATAmount;
        // TotalVATedInclusive sums only the buckets with a positive rate, while TotalNetInclusive
        // sums all of them.
        if (b.TaxRate.raw() > 0)
            s.TotalVATedInclusive += b.GrossAmount;
    }
    s.TotalVATExclusive = s.TotalNetInclusive - s.VATTax;
    s.TaxSummaryJson = BuildTaxSummaryJson(s, d);
    return s;
}

QString BuildTaxSummaryJson(const TOrderTaxSummary &summary, int decimals)
{
    const int d = std::clamp(decimals, 0, 3);
    TOrderJsonWriter w;
    w.beginObject();
    w.key(u"version").integer(summary.Version);
    w.key(u"total_net_inclusive").number(summary.TotalNetInclusive.toString(d));
    w.key(u"total_vat_exclusive").number(summary.TotalVATExclusive.toString(d));
    w.key(u"total_vated_inclusive").number(summary.TotalVATedInclusive.toString(d));
    w.key(u"vat_tax").number(summary.VATTax.toString(d));
    w.key(u"breakdown").beginArray();
    for (const TTaxBucket &b : summary.Breakdown) {
        w.beginObject();
        w.key(u"taxCategory").string(b.TaxCategory);
        w.key(u"taxRate").number(b.TaxRate.toString(3));
        w.key(u"taxExemptionReasonCode");
        // An empty exemption code or reason is written as JSON null, not as an empty string.
        b.TaxExemptionReasonCode.isEmpty() ? w.null() : w.string(b.TaxExemptionReasonCode);
        w.key(u"taxExemptionReason");
        b.TaxExemptionReason.isEmpty() ? w.null() : w.string(b.TaxExemptionReason);
        w.key(u"taxableAmount").number(b.TaxableAmount.toString(d));
        w.key(u"vatAmount").number(b.VATAmount.toString(d));
        w.key(u"grossAmount").number(b.GrossAmount.toString(d));
        w.endObject();
    }
    w.endArray();
    w.endObject();
    return w.text();
}

QList<TTaxFeeInput> ParseFeeTaxInputs(const QString &extraFeesJson)
{
    QList<TTaxFeeInput> inputs;
    // A blank text, unreadable JSON, a non-object document or a missing or non-array "fees" all
    // yield an empty list. Non-object entries are skipped one by one.
    if (extraFeesJson.trimmed().isEmpty())
        return inputs;
    const auto doc = ParseOrderJson(extraFeesJson);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("fees") || !doc["fees"].is_array())
        return inputs;
    for (const auto &fee : doc["fees"]) {
        if (!fee.is_object())
            continue;
        TTaxFeeInput in;
        in.TaxCategory = JsonText(fee, "taxCategory");
        in.ResolvedTaxPercentage = JsonPercentage(fee, "resolvedTaxPercentage");
        in.TaxExemptionReasonCode = JsonText(fee, "taxExemptionReasonCode");
        in.TaxExemptionReason = JsonText(fee, "taxExemptionReason");
        in.AmountExcludingVAT = JsonMoney(fee, "amountExcludingVat");
        in.VATAmount = JsonMoney(fee, "vatAmount");
        in.AmountIncludingVAT = JsonMoney(fee, "amountIncludingVat");
        inputs.append(in);
    }
    return inputs;
}

QString TaxCategoryNameSL(const QString &category)
{
    // simplified() trims the text and collapses inner blanks, so " Zero  Rated " matches. An
    // unknown category is returned exactly as it was given.
    const QString key = category.simplified().toLower();
    if (key == QLatin1String("standard rated"))
        return QStringLiteral("خاضع للنسبة الأساسية");
    if (key == QLatin1String("zero rated"))
        return QStringLiteral("خاضع لنسبة الصفر");
    if (key == QLatin1String("exempt"))
        return QStringLiteral("معفى من الضريبة");
    return category;
}
