#include "controls/TouchControlsCommon.h"

#include <QLocale>
#include <cmath>
#include <limits>

namespace {

int64_t pow10(int n)
{
    int64_t r = 1;
    while (n-- > 0)
        r *= 10;
    return r;
}

QString groupThousands(const QString &digits)
{
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += u',';
        out += digits.at(i);
    }
    return out;
}

} // namespace

QString PickLanguageText(TPrimaryLanguage language, const QString &primaryText, const QString &secondaryText)
{
    const QString &chosen = language == plSecondary ? secondaryText : primaryText;
    const QString &other = language == plSecondary ? primaryText : secondaryText;
    return chosen.isEmpty() ? other : chosen;
}

QStringList touchFontFamilies(const QString &preferred)
{
    return {preferred,
            QStringLiteral("Noto Sans"),
            QStringLiteral("DejaVu Sans"),
            QStringLiteral("Noto Sans Arabic"),
            QStringLiteral("Noto Naskh Arabic"),
            QStringLiteral("Noto Color Emoji")};
}

QFont touchFont(int pixelSize, bool bold, const QString &preferred)
{
    QFont f;
    f.setFamilies(touchFontFamilies(preferred));
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    return f;
}

QString FormatFloatMask(TMoney value, const QString &mask)
{
    // Split the mask into the literal text before the first placeholder, the number part and the rest.
    auto isPlaceholder = [](QChar c) { return c == u'0' || c == u'#' || c == u'.' || c == u','; };
    qsizetype first = 0;
    while (first < mask.size() && !isPlaceholder(mask.at(first)))
        ++first;
    qsizetype last = first;
    while (last < mask.size() && isPlaceholder(mask.at(last)))
        ++last;
    const QString prefix = mask.left(first);
    const QString number = mask.mid(first, last - first);
    const QString suffix = mask.mid(last);

    const qsizetype point = number.indexOf(u'.');
    const QString wholeMask = point < 0 ? number : number.left(point);
    const QString fracMask = point < 0 ? QString() : number.mid(point + 1).remove(u',');
    const bool grouping = wholeMask.contains(u',');
    const int minWhole = int(wholeMask.count(u'0'));
    const int minFrac = int(fracMask.count(u'0'));
    const int maxFrac = int(fracMask.count(u'0') + fracMask.count(u'#'));

    const int exactFrac = std::min(maxFrac, TMoney::MaxDecimals);
    const int64_t unit = pow10(TMoney::MaxDecimals - exactFrac);
    const int64_t scaled = divideRoundHalfAwayFromZero(value.raw(), unit);
    const bool negative = scaled < 0;
    const uint64_t absScaled = negative ? uint64_t(0) - uint64_t(scaled) : uint64_t(scaled);
    const uint64_t div = uint64_t(pow10(exactFrac));

    QString whole = absScaled / div == 0 ? QString() : QString::number(absScaled / div);
    while (whole.size() < minWhole)
        whole.prepend(u'0');
    QString frac =
        exactFrac > 0 ? QStringLiteral("%1").arg(absScaled % div, exactFrac, 10, QLatin1Char('0')) : QString();
    while (frac.size() < maxFrac)
        frac += u'0'; // places beyond what a TMoney holds are always zero
    while (frac.size() > minFrac && frac.endsWith(u'0'))
        frac.chop(1);
    if (whole.isEmpty() && frac.isEmpty())
        whole = QStringLiteral("0");

    QString out = negative ? QStringLiteral("-") : QString();
    out += prefix;
    out += grouping ? groupThousands(whole) : whole;
    if (!frac.isEmpty())
        out += u'.' + frac;
    out += suffix;
    return out;
}

QString FormatGroupedAmount(TMoney value, int decimals)
{
    QString mask = QStringLiteral("#,##0");
    if (decimals > 0)
        mask += u'.' + QString(decimals, u'0');
    return FormatFloatMask(value, mask);
}

QString ShortestAmountText(TMoney value)
{
    QString s = value.toString(TMoney::MaxDecimals);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    return s;
}

TMoney MoneyFromLongDouble(long double value)
{
    if (std::isnan(value))
        return {};
    constexpr long double limit = (long double)(std::numeric_limits<int64_t>::max() / TMoney::Scale - 1);
    if (value >= limit)
        return TMoney::fromUnits(int64_t(limit));
    if (value <= -limit)
        return TMoney::fromUnits(-int64_t(limit));
    const QString text = QString::number(double(value), 'f', QLocale::FloatingPointShortest);
    return TMoney::parse(text).value_or(TMoney());
}

long double MoneyToLongDouble(TMoney value)
{
    return (long double)value.raw() / (long double)TMoney::Scale;
}
