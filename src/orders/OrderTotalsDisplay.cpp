/*
 * Turns an order's extra-fees and tax-summary JSON documents into display rows, then into the
 * breakdown texts and the hints of the totals panel. The two row readers parse a document and skip
 * entries that are not objects. They give no rows at all when the document lacks its array, or
 * when any amount is out of money range. The Format functions make one bullet line per row. The
 * Show functions add a heading and a masked total, or fall back to a single total line when the
 * breakdown is empty. TotalsPanelHints reuses the Format functions.
 */
#include "orders/OrderTotalsDisplay.h"

#include "orders/OrderJson.h"

#include <QStringList>

namespace {

// Joins the bullet lines and the parts after a heading; the headings themselves end with CR LF.
const QString LineBreak = QStringLiteral("\n");
// Used only for the totals of the Show messages; the bullet lines use twoDecimals instead.
const QString TotalMask = QStringLiteral("#,##0.00#");

// "%.2f" of a document's number, rounded from its decimal value rather than its binary one.
QString twoDecimals(TMoney value)
{
    return value.toString(2);
}

} // namespace

QList<TExtraFeeDisplayRow> ExtraFeesDisplayRows(const QString &extraFeesJson)
{
    QList<TExtraFeeDisplayRow> rows;
    const auto doc = ParseOrderJson(extraFeesJson);
    // A document that fails to parse, is not an object or has no "fees" array gives no rows, so
    // ShowExtraFeesBreakdown falls back to the total alone.
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("fees") || !doc["fees"].is_array())
        return rows;
    for (const auto &fee : doc["fees"]) {
        if (!fee.is_object())
            continue;
        const QString name = ExtraFeeName(fee);
        try {
            // When JsonMoney raises EMoneyRange, the rows already read are dropped along with the
            // rest.
            rows.append({name, JsonMoney(fee, "amountIncludingVat")});
        } catch (const EMoneyRange &) {
            return {}; // an amount no order holds: the document cannot be read
        }
    }
    return rows;
}

QList<TVATDisplayRow> VATDisplayRows(const QString &taxSummaryJson)
{
    QList<TVATDisplayRow> rows;
    const auto doc = ParseOrderJson(taxSummaryJson);
    if (doc.is_discarded() || !doc.is_object() || !doc.contains("breakdown") || !doc["breakdown"].is_array())
        return rows;
    for (const auto &bucket : doc["breakdown"]) {
        if (!bucket.is_object())
            continue;
        QString category = JsonText(bucket, "taxCategory");
        // An empty or absent "taxCategory" shows as "VAT".
        if (category.isEmpty())
            category = QStringLiteral("VAT");
        try {
            rows.append({category, JsonPercentage(bucket, "taxRate"), JsonMoney(bucket, "taxableAmount"),
                         JsonMoney(bucket, "vatAmount")});
        } catch (const EMoneyRange &) {
            return {}; // an amount no order holds: the document cannot be read
        }
    }
    return rows;
}

QString FormatExtraFeesBreakdown(const QString &extraFeesJson)
{
    QStringList lines;
    for (const TExtraFeeDisplayRow &row : ExtraFeesDisplayRows(extraFeesJson))
        lines << QStringLiteral("• %1: %2").arg(row.Name, twoDecimals(row.AmountIncludingVat));
    return lines.join(LineBreak);
}

QString ShowExtraFeesBreakdown(const QString &extraFeesJson, TMoney feeTotal)
{
    const QString breakdown = FormatExtraFeesBreakdown(extraFeesJson);
    const QString total = FormatMoneyMask(feeTotal, TotalMask);
    if (breakdown.isEmpty())
        return QStringLiteral("Extra Fees: %1").arg(total);
    return QStringLiteral("Extra Fees Breakdown\r\n--------------------\r\n") + breakdown + LineBreak +
           QStringLiteral("--------------------") + LineBreak + QStringLiteral("Total Extra Fees: %1").arg(total);
}

QString FormatVATBreakdown(const QString &taxSummaryJson)
{
    QStringList lines;
    for (const TVATDisplayRow &row : VATDisplayRows(taxSummaryJson)) {
        lines << QStringLiteral("• %1 (%2%): Net %3 | VAT %4")
                     .arg(row.Category, row.Rate.toString(2), twoDecimals(row.TaxableAmount),
                          twoDecimals(row.VATAmount));
    }
    return lines.join(LineBreak);
}

QString ShowVATBreakdown(const QString &taxSummaryJson, TMoney vatTotal)
{
    const QString breakdown = FormatVATBreakdown(taxSummaryJson);
    const QString total = FormatMoneyMask(vatTotal, TotalMask);
    if (breakdown.isEmpty())
        return QStringLiteral("VAT: %1").arg(total);
    return QStringLiteral("VAT Summary Breakdown\r\n---------------------\r\n") + breakdown + LineBreak +
           QStringLiteral("---------------------") + LineBreak + QStringLiteral("Total VAT: %1").arg(total);
}

TTotalsPanelHints TotalsPanelHints(const QString &taxSummaryJson, TMoney taxVAT, const QString &extraFeesJson,
                                   TMoney valueExtraFees, bool orderShown)
{
    TTotalsPanelHints hints;
    // The fee hint is built only while an order is shown and its fees are not zero; otherwise it
    // stays empty, and the control shows no hint.
    if (orderShown && !valueExtraFees.isZero())
        hints.ExtraFeesHint = FormatExtraFeesBreakdown(extraFeesJson);
    // The VAT hint is built when the VAT is not zero or a summary text is present; an unreadable
    // summary still gives an empty hint.
    if (orderShown && (!taxVAT.isZero() || !taxSummaryJson.trimmed().isEmpty()))
        hints.VATHint = FormatVATBreakdown(taxSummaryJson);
    return hints;
}
