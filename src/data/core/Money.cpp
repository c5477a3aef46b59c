/*
 * Fixed-point money arithmetic on whole ten-thousandths. The rounding divide is shared by toString
 * and RoundMoney to cut the raw count to fewer decimals. parse builds the raw count digit by digit
 * without floating point, and fromVariant sends database values through it.
 */
#include "data/core/Money.h"

#include <limits>

namespace {

constexpr int64_t pow10(int n)
{
    // For 0..4 the result is 1..10000; a negative n gives 1.
    int64_t r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

} // namespace

int64_t divideRoundHalfAwayFromZero(int64_t a, int64_t b)
{
    // With b made positive, C++ truncation gives q and r the sign of a, so one test covers both
    // signs: 7/2 gives q 3, r 1, 1 >= 1, so 4; -7/2 gives q -3, r -1, so -4; 5/3 gives 2.
    if (b < 0) {
        a = -a;
        b = -b;
    }
    const int64_t q = a / b;
    const int64_t r = a % b;
    // |r| * 2 >= b  <=>  |r| >= b - |r|, which cannot overflow.
    const int64_t absR = r < 0 ? -r : r;
    if (absR >= b - absR)
        return a < 0 ? q - 1 : q + 1;
    return q;
}

std::optional<TMoney> TMoney::parse(QStringView text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool negative = false;
    if (text.front() == u'-' || text.front() == u'+') {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    int64_t whole = 0;
    int64_t frac = 0; // in ten-thousandths
    int fracDigits = 0;
    bool seenDigit = false;
    bool seenPoint = false;
    bool roundUp = false;
    // Keeps whole * Scale + frac + 1 within int64_t, since frac is at most 9999.
    constexpr int64_t maxWhole = std::numeric_limits<int64_t>::max() / Scale - 1;
    for (QChar c : text) {
        if (c == u'.') {
            if (seenPoint)
                return std::nullopt;
            seenPoint = true;
            continue;
        }
        if (c < u'0' || c > u'9')
            return std::nullopt;
        seenDigit = true;
        const int d = c.unicode() - u'0';
        if (!seenPoint) {
            // Checked before the multiply so whole * 10 + d never passes maxWhole.
            if (whole > (maxWhole - d) / 10)
                return std::nullopt;
            whole = whole * 10 + d;
        } else if (fracDigits < MaxDecimals) {
            frac = frac * 10 + d;
            ++fracDigits;
        } else if (fracDigits == MaxDecimals) {
            // Only the fifth decimal decides rounding; digits after it are read for validity and
            // otherwise ignored.
            roundUp = d >= 5;
            ++fracDigits;
        }
    }
    // Rejects text that is only a sign and/or a point, such as "-" or ".".
    if (!seenDigit)
        return std::nullopt;
    // Scales short fractions up: ".5" leaves frac 5 with one digit, times 1000 gives 5000.
    frac *= pow10(MaxDecimals - std::min(fracDigits, MaxDecimals));
    // "12.34567" gives 120000 + 3456 + 1 = 123457; the sign is applied afterwards, so the rounding
    // is away from zero for negatives too.
    int64_t raw = whole * Scale + frac + (roundUp ? 1 : 0);
    return TMoney(negative ? -raw : raw);
}

TMoney TMoney::fromVariant(const QVariant &value)
{
    // Null or invalid values count as zero.
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return fromUnits(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        // The double is formatted with four decimals and then parsed as text; any value that does
        // not parse becomes zero.
        return parse(QString::number(value.toDouble(), 'f', MaxDecimals)).value_or(TMoney());
    default:
        return parse(value.toString()).value_or(TMoney());
    }
}

QString TMoney::toString(int decimals) const
{
    decimals = std::clamp(decimals, 0, MaxDecimals);
    const int64_t unit = pow10(MaxDecimals - decimals);
    // raw -15000 with 2 decimals: unit 100, scaled -150, then "-1" and "50" give "-1.50". raw -49
    // rounds to 0 and prints "0.00" with no minus sign.
    const int64_t scaled = divideRoundHalfAwayFromZero(m_raw, unit); // in 10^-decimals
    const int64_t absScaled = scaled < 0 ? -scaled : scaled;
    const int64_t div = pow10(decimals);
    QString s = scaled < 0 ? QStringLiteral("-") : QString();
    s += QString::number(absScaled / div);
    if (decimals > 0)
        s += u'.' + QStringLiteral("%1").arg(absScaled % div, decimals, 10, QLatin1Char('0'));
    return s;
}

TMoney RoundMoney(TMoney value, int decimals)
{
    decimals = std::clamp(decimals, 0, 3);
    const int64_t unit = pow10(TMoney::MaxDecimals - decimals);
    // raw 123450 (12.345) with 2 decimals: 1234.5 rounds to 1235, times 100 gives 123500 (12.35).
    return TMoney::fromRaw(divideRoundHalfAwayFromZero(value.raw(), unit) * unit);
}
