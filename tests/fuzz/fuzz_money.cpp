// libFuzzer target: the money readers and what is done with what they read. The input is split at "|" into an
// amount text, a percentage text, a display mask, a rounding text and a fee document; the first eight bytes also
// make a binary double, so that every double the readers may meet (NaN, infinities, 1e300, subnormals) comes by.
// A value out of range must be refused with EMoneyRange; anything else that escapes, and every sanitizer finding,
// is a fault.

#include "core/Money.h"
#include "orders/FeeCalculatorHelperUnit.h"
#include "orders/OrderJson.h"
#include "orders/TaxCalculatorHelperUnit.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace {

// Runs `step`; a range refusal is an answer, not a fault.
template <class F> void refusable(F step)
{
    try {
        step();
    } catch (const EMoneyRange &) {
    }
}

void arithmetic(TMoney a, TMoney b, TPercentage p, QStringView mask, QStringView rounding)
{
    for (int decimals = -1; decimals <= 5; ++decimals) {
        refusable([&] { a.toString(decimals); });
        refusable([&] { RoundMoney(a, decimals); });
        refusable([&] { PercentOf(a, p, decimals); });
        refusable([&] { AmountBeforePercent(a, p, decimals); });
        refusable([&] { RoundPercentageDiscount(a, p, rounding, decimals); });
        refusable([&] { MulDivMoney(a, b.raw(), p.raw() == 0 ? 1 : p.raw(), decimals); });
        refusable([&] { p.toString(decimals); });
        DecimalPlaces(a);
        MoneyDecimalsRefusal(a, decimals);
    }
    refusable([&] { a + b; });
    refusable([&] { a - b; });
    refusable([&] { -a; });
    refusable([&] { a *(b.raw() % 100000); });
    refusable([&] { p + TPercentage::fromRaw(b.raw()); });
    refusable([&] { -p; });
    a.toShortestString();
    a.toDbText();
    p.toShortestString();
    FormatMoneyMask(a, mask);
    (void)(a <=> b);
}

void fees(const QString &document, TMoney value, TMoney discount, TPercentage vat)
{
    for (int decimals : {0, 2, 3}) {
        refusable([&] {
            const TRecalculatedFees fees = RecalculateFeesJson(document, value, discount, vat, decimals);
            TOrderTaxContext context;
            context.ValueGrand = value;
            context.Discount = discount;
            context.OutletVATPercentage = vat;
            context.CurrencyDecimals = decimals;
            CalculateOrderTax(context, ParseFeeTaxInputs(fees.ExtraFeesJson));
        });
        refusable([&] { ParseFeeTaxInputs(document); });
        refusable([&] { ExtraFeesRefusal(document); });
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QStringList parts = text.split(u'|');
    auto part = [&parts](int i) { return i < parts.size() ? parts.at(i) : QString(); };
    const QString amountText = part(0);
    const QString percentText = part(1);
    const QString mask = part(2);
    const QString rounding = part(3);
    const QString document = part(4);

    double binary = 0;
    if (size >= sizeof binary)
        std::memcpy(&binary, data, sizeof binary);
    const double read = amountText.toDouble();

    // Every way a value arrives: exact text, a database or JSON value, a binary double.
    const std::optional<TMoney> parsed = TMoney::parse(amountText);
    const std::optional<TPercentage> percent = TPercentage::parse(percentText);
    QList<TMoney> amounts;
    if (parsed)
        amounts << *parsed;
    // A whole number as a database driver hands it over (the text's, or the double's when a 64-bit count holds it).
    const qlonglong whole = std::isfinite(read) && std::fabs(read) < 9.2e18 ? qlonglong(read) : 0;
    for (const QVariant &v : {QVariant(amountText), QVariant(read), QVariant(binary), QVariant(whole),
                              QVariant(amountText.toLongLong()), QVariant(amountText.toULongLong())}) {
        refusable([&] { amounts << TMoney::fromVariant(v); });
        refusable([&] { TPercentage::fromVariant(v); });
    }
    for (double d : {read, binary, -binary}) {
        refusable([&] { amounts << TMoney::fromDouble(d); });
        refusable([&] { TPercentage::fromDouble(d); });
        RoundMoney(d, 2);
        RoundMoney(d, 3);
    }
    const nlohmann::ordered_json member = ParseOrderJson(QStringLiteral("{\"v\":") + amountText + u'}');
    if (!member.is_discarded()) {
        refusable([&] { amounts << JsonMoney(member, "v"); });
        refusable([&] { JsonPercentage(member, "v"); });
        JsonQuantity(member, "v");
    }

    const TPercentage p = percent.value_or(TPercentage());
    const TMoney other = amounts.isEmpty() ? TMoney() : amounts.constLast();
    for (const TMoney &a : std::as_const(amounts))
        arithmetic(a, other, p, mask, rounding);
    arithmetic(TMoney::fromRaw(std::numeric_limits<int64_t>::min()), other, p, mask, rounding);
    arithmetic(TMoney::fromRaw(std::numeric_limits<int64_t>::max()), other, p, mask, rounding);
    arithmetic(other, other, TPercentage::fromRaw(std::numeric_limits<int64_t>::max()), mask, rounding);
    arithmetic(other, other, TPercentage::fromRaw(std::numeric_limits<int64_t>::min()), mask, rounding);

    fees(document, other, amounts.isEmpty() ? TMoney() : amounts.constFirst(), p);
    return 0;
}
