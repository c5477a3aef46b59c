/*
 * Computes extra fees on an order and keeps the order's fee document in step. CalculateFee
 * resolves the tax rate and takes the amount either as a percentage of the VAT-free goods value
 * after discount or as a fixed amount. It then splits that amount into excluding, VAT and
 * including parts, and CalculateFeeForQuantity scales them. BuildExtraFeesJson writes entries as a
 * versioned document, and ExtraFeesRefusal vets a stored document. RecalculateFeesJson re-runs the
 * calculation for each stored fee and rewrites that fee's amount members.
 */
#include "orders/FeeCalculatorHelperUnit.h"

#include "orders/OrderJson.h"
#include "orders/OrderOperationRecords.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// This is 100 percent in TPercentage's raw units, the scale that every numerator and denominator
// below uses.
constexpr int64_t Hundred = 100 * TPercentage::Scale;

bool sameText(const QString &a, QLatin1String b)
{
    // Matching ignores surrounding blanks and case, so " percentage " matches "Percentage".
    return a.trimmed().compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

TPercentage ResolveFeeTaxPercentage(const TFeeRule &rule, TPercentage outletVATPercentage)
{
    // Any other tax category, blank included, gives a zero rate, so the fee carries no VAT.
    if (!sameText(rule.TaxCategory, QLatin1String("Standard Rated")))
        return {};
    // A source other than "Outlet", blank included, takes the rule's own configured rate.
    const TPercentage t =
        sameText(rule.TaxRateSource, QLatin1String("Outlet")) ? outletVATPercentage : rule.ConfiguredTaxPercentage;
    return t.isNegative() ? TPercentage() : t;
}

namespace {

TMoney goodsAfterDiscount(const TFeeCalcContext &context)
{
    // A negative discount counts as none. A discount above the goods value gives 0 rather than a
    // negative base, e.g. goods 10, discount 15 gives 0.
    const TMoney discount = std::max(TMoney(), context.Discount);
    return std::max(TMoney(), context.ValueGrand - discount);
}

// The denominator that takes the outlet's VAT out of the base: 100 + VAT (in millionths of a percent).
int64_t baseDenominator(const TFeeCalcContext &context)
{
    // A zero or negative outlet VAT leaves the base undivided instead of lowering the denominator.
    return context.OutletVATPercentage.raw() > 0 ? Hundred + context.OutletVATPercentage.raw() : Hundred;
}

} // namespace

TMoney FeePercentageBase(const TFeeRule &, const TFeeCalcContext &context)
{
    // Only reported as PercentageBase. CalculateFee computes the amount straight from goods and
    // percentage, so this four-decimal rounding never reaches the fee.
    return MulDivMoney(goodsAfterDiscount(context), Hundred, baseDenominator(context), TMoney::MaxDecimals);
}

TFeeCalcResult CalculateFee(const TFeeRule &rule, const TFeeCalcContext &context)
{
    TFeeCalcResult r;
    // Out-of-range decimals are pinned, e.g. 5 becomes 3 and -1 becomes 0.
    const int d = std::clamp(context.CurrencyDecimals, 0, 3);
    const TPercentage t = ResolveFeeTaxPercentage(rule, context.OutletVATPercentage);
    r.TaxPercentage = t;

    // Round(amount): the percentage of the exact base, or the configured amount.
    TMoney amount;
    if (sameText(rule.CalculationMethod, QLatin1String("Percentage"))) {
        r.IsPercentage = true;
        r.PercentageBase = FeePercentageBase(rule, context);
        // A negative percentage charges nothing.
        const TPercentage p = std::max(TPercentage(), rule.Percentage);
        // p / 100 x goods x 100 / (100 + VAT) = goods x p / (100 + VAT)
        const int64_t denominator = context.OutletVATPercentage.raw() > 0 ? baseDenominator(context) : Hundred;
        // Worked example: goods 115.000, no discount, VAT 15%, fee 10% gives 115.000 x 10 / 115 =
        // 10.000. There is a single rounding, to d decimals.
        amount = MulDivMoney(goodsAfterDiscount(context), p.raw(), denominator, d);
    } else {
        // A negative configured amount is floored at 0 before rounding.
        amount = RoundMoney(std::max(TMoney(), rule.ConfiguredAmount), d);
    }

    // A zero rate makes all three amounts equal to the computed amount.
    if (t.raw() <= 0) {
        r.AmountExcludingVAT = amount;
        r.VATAmount = TMoney();
        r.AmountIncludingVAT = amount;
    } else if (rule.PriceIncludesVAT) {
        r.AmountIncludingVAT = amount;
        // The amount already holds the VAT. VAT is taken as the difference, so excluding plus VAT
        // always equals the amount, e.g. 11.500 at 15% gives 10.000 and 1.500.
        r.AmountExcludingVAT = AmountBeforePercent(amount, t, d);
        r.VATAmount = r.AmountIncludingVAT - r.AmountExcludingVAT;
    } else {
        r.AmountExcludingVAT = amount;
        // The VAT goes on top, e.g. 10.000 at 15% gives 1.500 VAT and 11.500 in total.
        r.VATAmount = PercentOf(amount, t, d);
        r.AmountIncludingVAT = r.AmountExcludingVAT + r.VATAmount;
    }
    return r;
}

TFeeCalcResult CalculateFeeForQuantity(const TFeeRule &rule, const TFeeCalcContext &context, int quantity)
{
    TFeeCalcResult r = CalculateFee(rule, context);
    // Quantities of 1, 0 or below leave the single fee. Multiplying already-rounded amounts keeps
    // the three parts consistent.
    if (quantity >= 2) {
        r.AmountExcludingVAT = r.AmountExcludingVAT * quantity;
        r.VATAmount = r.VATAmount * quantity;
        r.AmountIncludingVAT = r.AmountIncludingVAT * quantity;
    }
    return r;
}

bool FeeAppliesTo(const QString &idArrayJson, qint64 id)
{
    // No list means the fee is unrestricted.
    if (idArrayJson.trimmed().isEmpty())
        return true;
    const auto json = ParseOrderJson(idArrayJson);
    if (json.is_discarded() || !json.is_array() || json.empty())
        return true;
    for (const auto &element : json) {
        // Elements that JsonInt64 cannot turn into an id are skipped, not treated as an error.
        if (const auto elementId = JsonInt64(element); elementId && *elementId == id)
            return true;
    }
    return false;
}

namespace {

void writeOptionalText(TOrderJsonWriter &w, QStringView key, const QString &value)
{
    w.key(key);
    // The key is always written. A blank or whitespace-only value becomes JSON null rather than an
    // empty string.
    if (value.trimmed().isEmpty())
        w.null();
    else
        w.string(value);
}

} // namespace

QString BuildExtraFeesJson(const QList<TExtraFeeEntry> &fees)
{
    // No fees gives an empty text, not a document with an empty array.
    if (fees.isEmpty())
        return {};
    TOrderJsonWriter w;
    w.beginObject().key(u"version").integer(1).key(u"fees").beginArray();
    for (const TExtraFeeEntry &f : fees) {
        w.beginObject();
        w.key(u"feeId").integer(f.FeeId);
        w.key(u"feeNamePL").string(f.FeeNamePL);
        w.key(u"feeNameSL").string(f.FeeNameSL);
        w.key(u"calculationMethod").string(f.CalculationMethod);
        w.key(u"amount").number(f.Amount.toShortestString());
        w.key(u"percentage").number(f.Percentage.toShortestString());
        w.key(u"priceIncludesVat").boolean(f.PriceIncludesVat);
        w.key(u"taxCategory").string(f.TaxCategory);
        w.key(u"taxRateSource").string(f.TaxRateSource);
        w.key(u"resolvedTaxPercentage").number(f.ResolvedTaxPercentage.toShortestString());
        writeOptionalText(w, u"taxExemptionReasonCode", f.TaxExemptionReasonCode);
        writeOptionalText(w, u"taxExemptionReason", f.TaxExemptionReason);
        w.key(u"accountId").integer(f.AccountId);
        w.key(u"uniquePerOrder").boolean(f.UniquePerOrder);
        // A quantity below 1 is stored as 1.
        w.key(u"qty").integer(std::max(1, f.Qty));
        w.key(u"amountExcludingVat").number(f.AmountExcludingVat.toShortestString());
        w.key(u"vatAmount").number(f.VatAmount.toShortestString());
        w.key(u"amountIncludingVat").number(f.AmountIncludingVat.toShortestString());
        w.endObject();
    }
    w.endArray().endObject();
    return w.text();
}

QString ExtraFeesRefusal(const QString &extraFeesJson)
{
    // An empty result means the document may be stored.
    if (extraFeesJson.trimmed().isEmpty())
        return QString();
    const auto doc = ParseOrderJson(extraFeesJson);
    // A text that is not a fee document is not refused. RecalculateFeesJson passes such text
    // through untouched.
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("fees") || !doc["fees"].is_array())
        return QString();
    for (const auto &fee : doc["fees"]) {
        if (!fee.is_object())
            continue;
        const QString name = ExtraFeeName(fee);
        // Read as 0 it would be charged as nothing without a word: a fee whose amount or percentage is there but is
        // no number is refused, as any other amount that is not one.
        for (const auto &[member, what] : {std::pair{"amount", "an amount"}, std::pair{"percentage", "a percentage"}}) {
            if (const std::optional<QString> bad = JsonNumberProblem(fee, member))
                return QStringLiteral("The fee \"%1\" has %2 that is not a number: %3.")
                    .arg(name, QLatin1String(what), *bad);
        }
        try {
            // JsonMoney and JsonPercentage throw EMoneyRange for values that do not fit, which the
            // catch below turns into a refusal.
            if (JsonMoney(fee, "amount").isNegative())
                return QStringLiteral("The fee \"%1\" has a negative amount.").arg(name);
            if (JsonPercentage(fee, "percentage").isNegative())
                return QStringLiteral("The fee \"%1\" has a negative percentage.").arg(name);
        } catch (const EMoneyRange &) {
            return QStringLiteral("The fee \"%1\" has an amount beyond what an order holds.").arg(name);
        }
        // A quantity that is no number at all counts as 1; a number must be a whole one within the bounds.
        const auto qty = fee.find("qty");
        // A fee with no "qty" is accepted.
        if (qty == fee.end())
            continue;
        std::optional<double> number;
        if (qty->is_number()) {
            number = qty->get<double>();
        } else if (qty->is_string()) {
            // A string is parsed after trimming. One that is no number leaves `number` empty, so
            // the fee is accepted.
            bool ok = false;
            const double d = QString::fromStdString(qty->get<std::string>()).trimmed().toDouble(&ok);
            if (ok)
                number = d;
        }
        // Examples: 3 and "3" pass, while 0, 2.5 and NaN fail. The message names 1 and 999 as
        // fixed text.
        if (number && !(*number >= 1 && *number <= MaxItemQuantity && *number == std::trunc(*number)))
            return QStringLiteral("The fee \"%1\": Quantity must be between 1 and 999.").arg(name);
    }
    return QString();
}

TRecalculatedFees RecalculateFeesJson(const QString &extraFeesJson, TMoney orderValue, TMoney discount,
                                      TPercentage outletVATPercentage, int currencyDecimals)
{
    TRecalculatedFees out;
    // An empty text gives an empty document and a total of 0.
    if (extraFeesJson.trimmed().isEmpty())
        return out;
    auto doc = ParseOrderJson(extraFeesJson);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("fees") || !doc["fees"].is_array()) {
        out.ExtraFeesJson = extraFeesJson;
        return out;
    }
    const TFeeCalcContext context{orderValue, discount, outletVATPercentage, currencyDecimals};
    // Iterating by reference makes the rewrites below land in `doc`, which is serialised at the
    // end.
    for (auto &fee : doc["fees"]) {
        if (!fee.is_object())
            continue;
        TFeeRule rule;
        rule.CalculationMethod = JsonText(fee, "calculationMethod");
        rule.ConfiguredAmount = JsonMoney(fee, "amount");
        rule.Percentage = JsonPercentage(fee, "percentage");
        rule.PriceIncludesVAT = JsonTextIsTrue(fee, "priceIncludesVat");
        rule.TaxCategory = JsonText(fee, "taxCategory");
        rule.TaxRateSource = JsonText(fee, "taxRateSource");
        // The stored resolved rate serves as the configured rate, so a fee not sourced from
        // "Outlet" keeps the rate it was saved with.
        rule.ConfiguredTaxPercentage = JsonPercentage(fee, "resolvedTaxPercentage");
        const int quantity = JsonQuantity(fee, "qty");
        const TFeeCalcResult r = CalculateFeeForQuantity(rule, context, quantity);
        // The total sums including-VAT amounts after quantity scaling.
        out.ValueExtraFees += r.AmountIncludingVAT;
        // Removed and appended again, so the four move to the end of the object.
        for (const char *member : {"resolvedTaxPercentage", "amountExcludingVat", "vatAmount", "amountIncludingVat"})
            fee.erase(member);
        // Values are written as JSON doubles, not as the shortest-decimal text used by
        // BuildExtraFeesJson.
        fee["resolvedTaxPercentage"] = r.TaxPercentage.toDouble();
        fee["amountExcludingVat"] = r.AmountExcludingVAT.toDouble();
        fee["vatAmount"] = r.VATAmount.toDouble();
        fee["amountIncludingVat"] = r.AmountIncludingVAT.toDouble();
    }
    TOrderJsonWriter w;
    w.value(doc);
    out.ExtraFeesJson = w.text();
    return out;
}
