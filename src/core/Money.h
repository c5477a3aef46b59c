// Money and percentages as exact decimals, never doubles.
#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>
#include <compare>
#include <cstdint>
#include <optional>
#include <stdexcept>

// An amount or a percentage that would leave the range its type holds. The arithmetic of TMoney and
// TPercentage raises it instead of wrapping round to a wrong, often negative, value.
class EMoneyRange : public std::overflow_error
{
public:
    using std::overflow_error::overflow_error;
};

namespace MoneyDetail {
// Throws EMoneyRange naming the operation that left the range: "The amount 900000000000000 +
// 900000000000000 is out of range ...". `op` is '+', '-', 'x' (times a plain factor), 'n' (negation)
// or 0 (a value on its own); `scale` is the type's, so the operands are written as decimals.
[[noreturn]] void throwOutOfRange(const char *what, int64_t left, char op, int64_t right, int64_t scale);

constexpr int64_t checkedAdd(const char *what, int64_t a, int64_t b, int64_t scale)
{
    int64_t r = 0;
    if (__builtin_add_overflow(a, b, &r))
        throwOutOfRange(what, a, '+', b, scale);
    return r;
}
constexpr int64_t checkedSub(const char *what, int64_t a, int64_t b, int64_t scale)
{
    int64_t r = 0;
    if (__builtin_sub_overflow(a, b, &r))
        throwOutOfRange(what, a, '-', b, scale);
    return r;
}
constexpr int64_t checkedNegate(const char *what, int64_t a, int64_t scale)
{
    int64_t r = 0;
    if (__builtin_sub_overflow(int64_t(0), a, &r))
        throwOutOfRange(what, a, 'n', 0, scale);
    return r;
}
// `raw` in the type's scale times a plain factor (a quantity).
constexpr int64_t checkedMul(const char *what, int64_t raw, int64_t factor, int64_t scale)
{
    int64_t r = 0;
    if (__builtin_mul_overflow(raw, factor, &r))
        throwOutOfRange(what, raw, 'x', factor, scale);
    return r;
}
// Whole units to the type's scale.
constexpr int64_t checkedUnits(const char *what, int64_t units, int64_t scale)
{
    int64_t r = 0;
    if (__builtin_mul_overflow(units, scale, &r))
        throwOutOfRange(what, units, 0, 0, 1);
    return r;
}
} // namespace MoneyDetail

// An amount of money as a whole count of ten-thousandths. It never passes through binary floating
// point: it is read from and written to the database as exact decimal text. Its range is that of the
// 64-bit count (about +-922 trillion); arithmetic that would leave it throws EMoneyRange.
class TMoney
{
public:
    static constexpr int64_t Scale = 10000;
    static constexpr int MaxDecimals = 4;

    constexpr TMoney() = default;
    static constexpr TMoney fromRaw(int64_t tenThousandths) { return TMoney(tenThousandths); }
    // Whole currency units; EMoneyRange beyond the range.
    static constexpr TMoney fromUnits(int64_t units)
    {
        return TMoney(MoneyDetail::checkedUnits("amount", units, Scale));
    }

    // Exact decimal text ("-12.345", "7", ".5", "+3.1"); "." is the only separator. Digits beyond the
    // fourth decimal are rounded half away from zero. Empty, malformed or out-of-range text gives nullopt.
    static std::optional<TMoney> parse(QStringView text);
    // A database value: exact text (NUMERIC read with high precision), an integer, or null (zero).
    // A double is accepted only as a last resort and is rounded to four decimals. An integer or a double
    // beyond the range throws EMoneyRange, as fromUnits and fromDouble do.
    static TMoney fromVariant(const QVariant &value);
    // Nearest ten-thousandth of a binary floating-point value. A value beyond the range, an infinity and
    // NaN throw EMoneyRange: none of them is an amount, and 0 in their place would be a wrong one.
    static TMoney fromDouble(double value);

    constexpr int64_t raw() const { return m_raw; }
    constexpr bool isZero() const { return m_raw == 0; }
    constexpr bool isNegative() const { return m_raw < 0; }

    // Rounded half away from zero to `decimals` (0..4), "." separator, no grouping ("-1.50").
    QString toString(int decimals = MaxDecimals) const;
    // The exact value for binding to a NUMERIC parameter.
    QString toDbText() const { return toString(MaxDecimals); }
    // The shortest exact text, without trailing zeros ("11.5", "2", "-0.0005").
    QString toShortestString() const;
    // Only for charts and other displays that need a number; never for arithmetic on money.
    double toDouble() const { return double(m_raw) / Scale; }

    // Each throws EMoneyRange rather than wrap.
    constexpr TMoney operator-() const { return TMoney(MoneyDetail::checkedNegate("amount", m_raw, Scale)); }
    constexpr TMoney operator+(TMoney o) const
    {
        return TMoney(MoneyDetail::checkedAdd("amount", m_raw, o.m_raw, Scale));
    }
    constexpr TMoney operator-(TMoney o) const
    {
        return TMoney(MoneyDetail::checkedSub("amount", m_raw, o.m_raw, Scale));
    }
    constexpr TMoney operator*(int64_t n) const { return TMoney(MoneyDetail::checkedMul("amount", m_raw, n, Scale)); }
    constexpr TMoney &operator+=(TMoney o) { return *this = *this + o; }
    constexpr TMoney &operator-=(TMoney o) { return *this = *this - o; }
    constexpr auto operator<=>(const TMoney &) const = default;

private:
    constexpr explicit TMoney(int64_t raw) : m_raw(raw) {}
    int64_t m_raw = 0;
};

// A percentage as a whole count of millionths of a percent (15 % is 15'000'000), so that rates such as
// 15, 12.5 or 7.75 are exact and money can be multiplied by them without binary floating point. Like
// TMoney, its arithmetic throws EMoneyRange rather than wrap.
class TPercentage
{
public:
    static constexpr int64_t Scale = 1000000;
    static constexpr int MaxDecimals = 6;

    constexpr TPercentage() = default;
    static constexpr TPercentage fromRaw(int64_t millionths) { return TPercentage(millionths); }
    static constexpr TPercentage fromUnits(int64_t percent)
    {
        return TPercentage(MoneyDetail::checkedUnits("percentage", percent, Scale));
    }
    // Nearest millionth of the value (10 means 10 %). Beyond the range, infinities and NaN throw
    // EMoneyRange.
    static TPercentage fromDouble(double percent);
    // Exact decimal text as TMoney::parse reads it, to six decimals.
    static std::optional<TPercentage> parse(QStringView text);
    // A database or JSON value: exact text, an integer, a double, or null (zero). Beyond the range
    // throws EMoneyRange.
    static TPercentage fromVariant(const QVariant &value);

    constexpr int64_t raw() const { return m_raw; }
    constexpr bool isZero() const { return m_raw == 0; }
    constexpr bool isNegative() const { return m_raw < 0; }
    double toDouble() const { return double(m_raw) / Scale; }
    // Rounded half away from zero to `decimals` (0..6).
    QString toString(int decimals) const;
    // The shortest exact text ("15", "12.5").
    QString toShortestString() const;

    constexpr TPercentage operator-() const
    {
        return TPercentage(MoneyDetail::checkedNegate("percentage", m_raw, Scale));
    }
    constexpr TPercentage operator+(TPercentage o) const
    {
        return TPercentage(MoneyDetail::checkedAdd("percentage", m_raw, o.m_raw, Scale));
    }
    constexpr TPercentage operator-(TPercentage o) const
    {
        return TPercentage(MoneyDetail::checkedSub("percentage", m_raw, o.m_raw, Scale));
    }
    constexpr auto operator<=>(const TPercentage &) const = default;

private:
    constexpr explicit TPercentage(int64_t raw) : m_raw(raw) {}
    int64_t m_raw = 0;
};

// Rounds half away from zero to `decimals` places; decimals outside 0..3 are brought into that range.
TMoney RoundMoney(TMoney value, int decimals);
// The same rounding for a value that arrives as binary floating point: half away from zero with the
// tolerance 0.5000000001, so 2.345 at 2 decimals gives 2.35 although its binary form lies just below.
TMoney RoundMoney(double value, int decimals);

// The same rounding on an amount written out in decimal digits ("-12.34567", "1.005"), done on the digits
// themselves, so an amount with more places than TMoney keeps, or beyond its range, is rounded exactly
// (1.00049 to 3 places gives 1.000, never 1.001 by way of 1.0005). `decimals` 0..3 as above. The result has
// no more than `decimals` places ("2" and "2.5" stay as they are); empty when `text` is not such a number.
QString RoundDecimalText(QStringView text, int decimals);

// Divides a / b rounding half away from zero (b != 0). The building block of percentages on TMoney.
int64_t divideRoundHalfAwayFromZero(int64_t a, int64_t b);

// amount x numerator / denominator, computed exactly and rounded half away from zero to `decimals`
// places (0..4; 4 keeps every ten-thousandth). denominator must not be 0. Like the percentage helpers
// below, it throws EMoneyRange when the result does not fit.
TMoney MulDivMoney(TMoney amount, int64_t numerator, int64_t denominator, int decimals);
// amount x percent / 100, rounded half away from zero to `decimals` (0..4).
TMoney PercentOf(TMoney amount, TPercentage percent, int decimals);
// The amount whose value plus `percent` of it is `gross`: gross / (1 + percent / 100), rounded half
// away from zero to `decimals` (0..4). This takes VAT out of a VAT-inclusive amount. A percentage of
// -100 gives 0; one so large that 100 + percent leaves the range throws EMoneyRange.
TMoney AmountBeforePercent(TMoney gross, TPercentage percent, int decimals);

// The decimal places an amount needs (0..4): 12.5 needs 1, 12.50 as well, 12 none.
int DecimalPlaces(TMoney amount);
// One rule for every amount a user types: none may have more decimal places than the currency has
// (`currencyDecimals`, 0..4). The refusal the user is shown, or empty when the amount fits.
QString MoneyDecimalsRefusal(TMoney amount, int currencyDecimals);

// How a percentage discount is brought to a whole number of currency units (tenths with three
// currency decimals): up, down, or to the nearest with ties to even.
enum class TDiscountRounding { RoundUp, RoundDown, FairRound };
// "Round Up" and "Round Down" in any letter case; "Fiar Round" and every other text round to nearest.
TDiscountRounding DiscountRoundingFromText(QStringView rounding);
// `percent` of `subTotal` rounded as the discount's rounding text says; with three currency decimals
// the result keeps one decimal (tenths), otherwise none.
TMoney RoundPercentageDiscount(TMoney subTotal, TPercentage percent, QStringView rounding, int currencyDecimals);

// Formats like the numeric masks of the settings ("#,##0.00#", "#,##0.000", "0.00", "#,##0"): ","
// before the point groups thousands, "0" after it is a decimal always shown, "#" one shown only when
// not zero. Text around the number part ("SAR #,##0.00") is copied. Rounded half away from zero; at
// most four decimals.
QString FormatMoneyMask(TMoney value, QStringView mask);

Q_DECLARE_METATYPE(TMoney)
Q_DECLARE_METATYPE(TPercentage)
