/*
 * Holds amounts and percentages as 64-bit fixed-point counts (raw values) in units of
 * 10^-MaxDecimals. It parses exact text and doubles into those counts, writes them back as text,
 * rounds them to currency places, and applies percentages and ratios. Products and quotients go
 * through 128-bit intermediates. Any result beyond the 64-bit count raises EMoneyRange through
 * throwOutOfRange, with the expression and the largest amount in its message. FormatMoneyMask
 * turns an amount into display text from a number mask such as "#,##0.00".
 */
#include "core/Money.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr int64_t pow10(int n)
{
    // 10 to the power n by repeated multiplication; n of zero or less gives 1.
    int64_t r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

} // namespace

namespace {

// Rounds the exact quotient n / d (d > 0) half away from zero. Both fit in 128 bits for every amount
// the terminal handles.
__int128 divideRound128(__int128 n, __int128 d)
{
    const __int128 q = n / d;
    const __int128 r = n % d;
    const __int128 absR = r < 0 ? -r : r;
    // A remainder of at least half the divisor moves away from zero. For n = 5, d = 3: q = 1, r =
    // 2, and 2 ≥ 1 gives 2. For n = -7, d = 2: q = -3, r = -1, and 1 ≥ 1 gives -4.
    if (absR >= d - absR)
        return n < 0 ? q - 1 : q + 1;
    return q;
}

} // namespace

int64_t divideRoundHalfAwayFromZero(int64_t a, int64_t b)
{
    // In 128 bits, so that neither the smallest 64-bit value nor a negative divisor can overflow.
    __int128 n = a;
    __int128 d = b;
    // Flips the signs of both so the divisor is positive, which divideRound128 requires.
    if (d < 0) {
        n = -n;
        d = -d;
    }
    const __int128 q = divideRound128(n, d);
    if (q > std::numeric_limits<int64_t>::max() || q < std::numeric_limits<int64_t>::min())
        MoneyDetail::throwOutOfRange("quotient", a, '/', b, 1);
    return int64_t(q);
}

namespace {

// Reads exact decimal text into a count of 10^-maxDecimals; digits beyond are rounded half away from zero.
std::optional<int64_t> parseFixed(QStringView text, int maxDecimals)
{
    // Empty or blank text, a lone sign, a lone ".", a second point or any other character all give
    // nullopt.
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool negative = false;
    if (text.front() == u'-' || text.front() == u'+') {
        negative = text.front() == u'-';
        text = text.mid(1);
    }
    const int64_t scale = pow10(maxDecimals);
    int64_t whole = 0;
    int64_t frac = 0;
    int fracDigits = 0;
    bool seenDigit = false;
    bool seenPoint = false;
    bool roundUp = false;
    // One less than the whole part that fits, leaving room for the fraction and a rounded-up unit.
    const int64_t maxWhole = std::numeric_limits<int64_t>::max() / scale - 1;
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
            // Checked before the multiplication, so the count never overflows; too long a whole
            // part is refused, not clamped.
            if (whole > (maxWhole - d) / 10)
                return std::nullopt;
            whole = whole * 10 + d;
        } else if (fracDigits < maxDecimals) {
            frac = frac * 10 + d;
            ++fracDigits;
        } else if (fracDigits == maxDecimals) {
            roundUp = d >= 5;
            ++fracDigits;
        }
    }
    if (!seenDigit)
        return std::nullopt;
    // Scales a short fraction to the full place count. With 4 places, "1.5" has frac 5 from one
    // digit, which becomes 5000, so the count is 15000.
    frac *= pow10(maxDecimals - std::min(fracDigits, maxDecimals));
    const int64_t raw = whole * scale + frac + (roundUp ? 1 : 0);
    // The sign is applied after rounding the magnitude, so rounding goes half away from zero for
    // negative text too.
    return negative ? -raw : raw;
}

// Fixed-point text of raw / 10^scaleDigits rounded half away from zero to `decimals`.
QString fixedText(int64_t raw, int scaleDigits, int decimals)
{
    // Asking for more places than the scale holds gives the scale's places. For raw -123456 with
    // scaleDigits 4 and decimals 2: unit 100, scaled -1235, and the text is "-12.35".
    decimals = std::clamp(decimals, 0, scaleDigits);
    const int64_t unit = pow10(scaleDigits - decimals);
    const int64_t scaled = divideRoundHalfAwayFromZero(raw, unit); // in 10^-decimals
    // Unsigned, so that the smallest 64-bit value has a magnitude too.
    const uint64_t absScaled = scaled < 0 ? uint64_t(0) - uint64_t(scaled) : uint64_t(scaled);
    const uint64_t div = uint64_t(pow10(decimals));
    // Written from the right: the decimals with their leading zeros, the point, the whole part, the sign.
    char text[48];
    char *const end = text + sizeof text;
    char *p = end;
    uint64_t fraction = absScaled % div;
    for (int i = 0; i < decimals; ++i, fraction /= 10)
        *--p = char('0' + fraction % 10);
    if (decimals > 0)
        *--p = '.';
    uint64_t whole = absScaled / div;
    do {
        *--p = char('0' + whole % 10);
        whole /= 10;
    } while (whole != 0);
    if (scaled < 0)
        *--p = '-';
    return QString::fromLatin1(p, end - p);
}

QString withoutTrailingZeros(QString s)
{
    // Text with no point is returned as it is, so the zeros of "100" stay.
    if (!s.contains(u'.'))
        return s;
    while (s.endsWith(u'0'))
        s.chop(1);
    if (s.endsWith(u'.'))
        s.chop(1);
    // Trimming "-0.0000" leaves "-0", which is written as "0".
    if (s == QLatin1String("-0"))
        s = QStringLiteral("0");
    return s;
}

// A result computed in 128 bits back to 64, or EMoneyRange: a clamped amount would be as wrong as a
// wrapped one.
int64_t narrowed(__int128 v, const char *what, int64_t left, char op, int64_t right, int64_t scale)
{
    if (v > std::numeric_limits<int64_t>::max() || v < std::numeric_limits<int64_t>::min())
        MoneyDetail::throwOutOfRange(what, left, op, right, scale);
    return int64_t(v);
}

QString decimalText(int64_t raw, int64_t scale)
{
    int digits = 0;
    // The number of decimals in a power-of-ten scale: 10000 gives 4.
    for (int64_t s = scale; s > 1; s /= 10)
        ++digits;
    return withoutTrailingZeros(fixedText(raw, digits, digits));
}

// A database or JSON value as a fixed-point amount: exact text, an integer, a double, or null (zero).
template <class T> T fixedFromVariant(const QVariant &value)
{
    // A null or invalid value is zero, not an error.
    if (value.isNull() || !value.isValid())
        return {};
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Every integer type goes to T::fromUnits through toLongLong.
        return T::fromUnits(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        // A double goes through fromDouble, which throws for a non-finite or too large value.
        return T::fromDouble(value.toDouble());
    default:
        if (value.userType() == qMetaTypeId<T>())
            return value.value<T>();
        // Any other value is read as text; text that does not parse becomes zero.
        return T::parse(value.toString()).value_or(T());
    }
}

} // namespace

void MoneyDetail::throwOutOfRange(const char *what, int64_t left, char op, int64_t right, int64_t scale)
{
    QString expression;
    // `op` picks the shape of the expression. 0 shows the left amount alone, 'n' its negation, 'x'
    // the left amount times the right as a plain integer, '/' both as raw integers, and any other
    // character both amounts with the operator between them.
    switch (op) {
    case 0:
        expression = decimalText(left, scale);
        break;
    case 'n':
        expression = QStringLiteral("-(%1)").arg(decimalText(left, scale));
        break;
    case 'x':
        expression = QStringLiteral("%1 x %2").arg(decimalText(left, scale)).arg(right);
        break;
    case '/':
        expression = QStringLiteral("%1 / %2").arg(left).arg(right);
        break;
    default:
        expression =
            QStringLiteral("%1 %2 %3").arg(decimalText(left, scale), QChar::fromLatin1(op), decimalText(right, scale));
        break;
    }
    // The largest raw count written at the given scale, so the message names the limit in the
    // caller's units.
    const QString limit = decimalText(std::numeric_limits<int64_t>::max(), scale);
    throw EMoneyRange(QStringLiteral("The %1 %2 is out of range: the largest the terminal holds is %3.")
                          .arg(QString::fromLatin1(what), expression, limit)
                          .toStdString());
}

std::optional<TMoney> TMoney::parse(QStringView text)
{
    const auto raw = parseFixed(text, MaxDecimals);
    if (!raw)
        return std::nullopt;
    return TMoney(*raw);
}

namespace {

// A double that no fixed-point value of `scale` holds (NaN, an infinity, or beyond the 64-bit count).
[[noreturn]] void throwDoubleOutOfRange(const char *what, double value, int64_t scale)
{
    // The double is shown with 17 significant digits, enough for it to read back as itself.
    throw EMoneyRange(QStringLiteral("The %1 %2 is out of range: the largest the terminal holds is %3.")
                          .arg(QString::fromLatin1(what), QString::number(value, 'g', 17),
                               decimalText(std::numeric_limits<int64_t>::max(), scale))
                          .toStdString());
}

} // namespace

TMoney TMoney::fromDouble(double value)
{
    // 9e14 units and their four decimals still fit the 64-bit count (9.22e14 is its end).
    if (!std::isfinite(value) || std::fabs(value) > 9.0e14)
        throwDoubleOutOfRange("amount", value, Scale);
    // Goes through fixed text with MaxDecimals places, so QString::number does the rounding to the
    // last place and parse reads the exact digits; a parse failure gives zero.
    return parse(QString::number(value, 'f', MaxDecimals)).value_or(TMoney());
}

TMoney TMoney::fromVariant(const QVariant &value)
{
    return fixedFromVariant<TMoney>(value);
}

QString TMoney::toString(int decimals) const
{
    return fixedText(m_raw, MaxDecimals, decimals);
}

QString TMoney::toShortestString() const
{
    return withoutTrailingZeros(fixedText(m_raw, MaxDecimals, MaxDecimals));
}

TPercentage TPercentage::fromDouble(double percent)
{
    // Non-finite or out-of-range percents throw; others are rounded to the nearest raw count by
    // llround, with halves going away from zero.
    if (!std::isfinite(percent) || std::fabs(percent) > 9.0e12)
        throwDoubleOutOfRange("percentage", percent, Scale);
    return TPercentage(std::llround(percent * Scale));
}

std::optional<TPercentage> TPercentage::parse(QStringView text)
{
    const auto raw = parseFixed(text, MaxDecimals);
    if (!raw)
        return std::nullopt;
    return TPercentage(*raw);
}

TPercentage TPercentage::fromVariant(const QVariant &value)
{
    return fixedFromVariant<TPercentage>(value);
}

QString TPercentage::toString(int decimals) const
{
    return fixedText(m_raw, MaxDecimals, decimals);
}

QString TPercentage::toShortestString() const
{
    return withoutTrailingZeros(fixedText(m_raw, MaxDecimals, MaxDecimals));
}

TMoney RoundMoney(TMoney value, int decimals)
{
    decimals = std::clamp(decimals, 0, 3);
    // Rounds the raw count to a multiple of `unit`, half away from zero, and multiplies back. The
    // product is checked, because rounding up near the top of the range can overflow.
    const int64_t unit = pow10(TMoney::MaxDecimals - decimals);
    int64_t rounded = 0;
    if (__builtin_mul_overflow(divideRoundHalfAwayFromZero(value.raw(), unit), unit, &rounded))
        MoneyDetail::throwOutOfRange("amount rounded from", value.raw(), 0, 0, TMoney::Scale);
    return TMoney::fromRaw(rounded);
}

TMoney RoundMoney(double value, int decimals)
{
    decimals = std::clamp(decimals, 0, 3);
    // Unlike the TMoney overload, a non-finite or too large double gives zero instead of throwing.
    if (!std::isfinite(value))
        return {};
    const long double p = (long double)pow10(decimals);
    // The extra 0.0000000001 lifts binary near-halves. 2.675 with 2 decimals is 267.49999999999997
    // after scaling, becomes 268 and gives 2.68; the sign is put back afterwards, so rounding goes
    // half away from zero.
    const long double scaled = std::trunc(std::fabs((long double)value) * p + 0.5000000001L);
    if (scaled > 9.0e14L)
        return {};
    const int64_t units = int64_t(scaled) * pow10(TMoney::MaxDecimals - decimals);
    return TMoney::fromRaw(value < 0 ? -units : units);
}

TMoney MulDivMoney(TMoney amount, int64_t numerator, int64_t denominator, int decimals)
{
    decimals = std::clamp(decimals, 0, TMoney::MaxDecimals);
    const int64_t unit = pow10(TMoney::MaxDecimals - decimals);
    // amount × numerator / (denominator × unit) is rounded once in 128 bits and then scaled back
    // by unit. The result is therefore rounded to `decimals` places, and only the final value is
    // narrowed to 64 bits.
    __int128 n = (__int128)amount.raw() * numerator;
    __int128 d = (__int128)denominator * unit;
    if (d < 0) {
        n = -n;
        d = -d;
    }
    return TMoney::fromRaw(
        narrowed(divideRound128(n, d) * unit, "result computed from the amount", amount.raw(), 0, 0, TMoney::Scale));
}

TMoney PercentOf(TMoney amount, TPercentage percent, int decimals)
{
    // The percentage's raw count over 100 × TPercentage::Scale is the fraction it stands for.
    return MulDivMoney(amount, percent.raw(), 100 * TPercentage::Scale, decimals);
}

TMoney AmountBeforePercent(TMoney gross, TPercentage percent, int decimals)
{
    // gross × 100 / (100 + percent) is the amount before the percent was added. A percent of -100
    // makes the sum zero, and the result is then zero.
    const int64_t denominator =
        MoneyDetail::checkedAdd("percentage", 100 * TPercentage::Scale, percent.raw(), TPercentage::Scale);
    if (denominator == 0)
        return {};
    return MulDivMoney(gross, 100 * TPercentage::Scale, denominator, decimals);
}

QString RoundDecimalText(QStringView text, int decimals)
{
    // Rounds decimal text half away from zero as text, to at most 3 places. Text that is not
    // digits with an optional sign and point, or that ends in a bare point, gives an empty string.
    decimals = std::clamp(decimals, 0, 3);
    const QStringView trimmed = text.trimmed();
    const bool negative = trimmed.startsWith(u'-');
    const QStringView unsigned_ = trimmed.startsWith(u'-') || trimmed.startsWith(u'+') ? trimmed.mid(1) : trimmed;
    const qsizetype point = unsigned_.indexOf(u'.');
    const QStringView whole = point < 0 ? unsigned_ : unsigned_.left(point);
    const QStringView fraction = point < 0 ? QStringView() : unsigned_.mid(point + 1);
    const auto digits = [](QStringView v) {
        return std::all_of(v.begin(), v.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
    };
    if ((whole.isEmpty() && fraction.isEmpty()) || !digits(whole) || !digits(fraction) ||
        (point >= 0 && fraction.isEmpty()))
        return QString();
    // Text already short enough comes back unpadded, with only a "+" dropped: "+3.5" at 2 places
    // is "3.5".
    if (fraction.size() <= decimals)
        return trimmed.startsWith(u'+') ? unsigned_.toString() : trimmed.toString();
    // The kept digits as one number; the first dropped digit says whether it grows by one in its last place.
    QString kept = (whole.isEmpty() ? QStringLiteral("0") : whole.toString());
    kept += fraction.left(decimals);
    // The carry runs through trailing nines. For "9.995" at 2 places, kept is "999"; the dropped
    // '5' turns it into "000", and a prepended '1' makes "1000". The result is "10.00".
    if (fraction[decimals] >= u'5') {
        qsizetype i = kept.size() - 1;
        for (; i >= 0 && kept[i] == u'9'; --i)
            kept[i] = u'0';
        if (i < 0)
            kept.prepend(u'1');
        else
            kept[i] = QChar(kept[i].unicode() + 1);
    }
    QString result = kept.left(kept.size() - decimals);
    // Strips the zeros of an unpadded whole part but keeps one, so "007.5" at 0 places becomes
    // "8".
    while (result.size() > 1 && result.startsWith(u'0'))
        result.remove(0, 1);
    if (decimals > 0)
        result += u'.' + kept.right(decimals);
    // A result rounded to zero takes no sign: "-0.0049" at 2 places is "0.00".
    const bool zero = std::all_of(kept.cbegin(), kept.cend(), [](QChar c) { return c == u'0'; });
    return negative && !zero ? u'-' + result : result;
}

int DecimalPlaces(TMoney amount)
{
    int places = TMoney::MaxDecimals;
    // Each trailing zero of the raw count takes one place off MaxDecimals. Raw 12340 gives
    // MaxDecimals − 1, and zero gives 0.
    for (int64_t unit = 10; places > 0 && amount.raw() % unit == 0; unit *= 10)
        --places;
    return places;
}

QString MoneyDecimalsRefusal(TMoney amount, int currencyDecimals)
{
    // Empty when the amount has no more places than the currency allows; otherwise the text tells
    // the cashier why the amount is refused.
    const int allowed = std::clamp(currencyDecimals, 0, TMoney::MaxDecimals);
    if (DecimalPlaces(amount) <= allowed)
        return QString();
    if (allowed == 0)
        return QStringLiteral("Enter a whole amount: this currency has no decimal places.");
    if (allowed == 1)
        return QStringLiteral("Enter the amount with no more than 1 decimal place.");
    return QStringLiteral("Enter the amount with no more than %1 decimal places.").arg(allowed);
}

TDiscountRounding DiscountRoundingFromText(QStringView rounding)
{
    if (rounding.compare(u"Round Up", Qt::CaseInsensitive) == 0)
        return TDiscountRounding::RoundUp;
    if (rounding.compare(u"Round Down", Qt::CaseInsensitive) == 0)
        return TDiscountRounding::RoundDown;
    // Any other text, empty text included, means FairRound.
    return TDiscountRounding::FairRound;
}

TMoney RoundPercentageDiscount(TMoney subTotal, TPercentage percent, QStringView rounding, int currencyDecimals)
{
    // The discount is counted in whole units, or in tenths when the currency has three decimals.
    const int64_t steps = currencyDecimals == 3 ? 10 : 1;
    // Two 64-bit factors always fit 128 bits; a third may not, so the tenths are taken in 64 bits first.
    int64_t scaled = 0;
    if (__builtin_mul_overflow(subTotal.raw(), steps, &scaled))
        MoneyDetail::throwOutOfRange("discount on the amount", subTotal.raw(), 'x', steps, TMoney::Scale);
    // n / d is the discount counted in whole units (or tenths). Adjusting q and r after the
    // division makes q the floor and r the remainder in [0, d), for negative amounts too.
    const __int128 n = (__int128)scaled * percent.raw();
    const __int128 d = (__int128)TMoney::Scale * 100 * TPercentage::Scale;
    __int128 q = n / d;
    __int128 r = n % d;
    if (r < 0) { // floor division
        q -= 1;
        r += d;
    }
    switch (DiscountRoundingFromText(rounding)) {
    case TDiscountRounding::RoundUp:
        if (r != 0)
            q += 1;
        break;
    case TDiscountRounding::RoundDown:
        break;
    case TDiscountRounding::FairRound:
        // Halves go to the even count. A 15% discount of 10 is 1.5, so q is 1 with 2r equal to d,
        // and the odd q becomes 2. A 25% discount is 2.5 and stays 2; a 12.5% discount of 10 is
        // 1.25 and gives 1.
        if (2 * r > d || (2 * r == d && (q % 2 != 0)))
            q += 1;
        break;
    }
    // Turns the whole units (or tenths) back into a raw count.
    return TMoney::fromRaw(
        narrowed(q * TMoney::Scale / steps, "discount on the amount", subTotal.raw(), 0, 0, TMoney::Scale));
}

QString FormatMoneyMask(TMoney value, QStringView fullMask)
{
    // Text before the first placeholder and after the last is copied as it stands.
    auto isPlaceholder = [](QChar c) { return c == u'0' || c == u'#' || c == u'.' || c == u','; };
    // The prefix runs up to the first '0', '#', '.' or ','. The mask is the run of such characters
    // after it, and the suffix is all the rest.
    qsizetype first = 0;
    while (first < fullMask.size() && !isPlaceholder(fullMask.at(first)))
        ++first;
    qsizetype last = first;
    while (last < fullMask.size() && isPlaceholder(fullMask.at(last)))
        ++last;
    const QStringView prefix = fullMask.left(first);
    const QStringView mask = fullMask.mid(first, last - first);
    const QStringView suffix = fullMask.mid(last);

    const qsizetype point = mask.indexOf(u'.');
    const QStringView whole = point < 0 ? mask : mask.left(point);
    const QStringView fraction = point < 0 ? QStringView() : mask.mid(point + 1);
    const bool grouping = whole.contains(u',');
    // Each '0' of the whole part is a digit that always shows, so "#,##0" shows at least one.
    const int minWhole = int(whole.count(u'0'));
    int minDecimals = 0;
    int maxDecimals = 0;
    // A '0' makes every place up to it required; a '#' adds an optional place. "#,##0.00#" gives a
    // minimum of 2 places and a maximum of 3.
    for (QChar c : fraction) {
        if (c == u'0') {
            ++maxDecimals;
            minDecimals = maxDecimals;
        } else if (c == u'#') {
            ++maxDecimals;
        }
    }
    // A mask may ask for more places than an amount holds: those are always zero.
    const int requiredDecimals = minDecimals;
    maxDecimals = std::min(maxDecimals, TMoney::MaxDecimals);
    minDecimals = std::min(minDecimals, maxDecimals);

    // The amount rounded half away from zero to the places shown; its digits are written into one buffer (a long
    // report formats a few amounts a row).
    const int64_t scaled = divideRoundHalfAwayFromZero(value.raw(), pow10(TMoney::MaxDecimals - maxDecimals));
    const bool negative = scaled < 0;
    const uint64_t magnitude = negative ? uint64_t(0) - uint64_t(scaled) : uint64_t(scaled);
    const uint64_t unit = uint64_t(pow10(maxDecimals));
    uint64_t fractionDigits = magnitude % unit;
    // After rounding to maxDecimals places, the magnitude splits into the whole part and the
    // fraction digits.
    uint64_t wholeDigits = magnitude / unit;

    char16_t places[TMoney::MaxDecimals];
    for (int i = maxDecimals - 1; i >= 0; --i, fractionDigits /= 10)
        places[i] = char16_t(u'0' + fractionDigits % 10);
    int shown = maxDecimals;
    // Optional trailing zero places are dropped down to the mask's minimum.
    while (shown > minDecimals && places[shown - 1] == u'0')
        --shown;
    // The whole part's digits, the lowest first; none when the mask lets a zero whole part go ("#.00": ".50").
    char16_t wholeText[20];
    int wholeCount = 0;
    const bool wholeIsZero = wholeDigits == 0;
    if (!wholeIsZero || minWhole > 0) {
        do {
            wholeText[wholeCount++] = char16_t(u'0' + wholeDigits % 10);
            wholeDigits /= 10;
        } while (wholeDigits != 0);
    }
    const int wholeShown = wholeCount == 0 ? 0 : std::max(wholeCount, minWhole);
    const int padded = std::max(shown, requiredDecimals);
    // A value that rounds to all zeros gets no minus sign, so -0.001 with "0.00" shows "0.00".
    bool allZero = wholeIsZero;
    for (int i = 0; i < shown && allZero; ++i)
        allZero = places[i] == u'0';

    QString result;
    result.reserve(1 + prefix.size() + wholeShown + wholeShown / 3 + 2 + padded + suffix.size());
    // The minus sign goes before the prefix.
    if (negative && !allZero)
        result += u'-';
    result += prefix;
    // A zero amount with no required whole digit and no places still shows "0": "#" with 0.4 gives
    // "0".
    if (wholeShown == 0 && padded == 0)
        result += u'0';
    // From the highest digit, a comma after every third from the right when the mask groups them.
    for (int i = wholeShown - 1; i >= 0; --i) {
        result += QChar(i < wholeCount ? wholeText[i] : u'0');
        // A comma follows every digit whose position from the right is a multiple of three.
        // 1234567.5 with "#,##0.00" gives "1,234,567.50".
        if (grouping && i > 0 && i % 3 == 0)
            result += u',';
    }
    if (padded > 0) {
        result += u'.';
        result.append(reinterpret_cast<const QChar *>(places), shown);
        // Places the mask requires beyond those the amount holds are written as zeros.
        for (int i = shown; i < padded; ++i)
            result += u'0';
    }
    result += suffix;
    return result;
}
