/*
 * Provides helpers shared by the touch controls. They choose between a text and its
 * second-language form, build a pixel-sized font with script and emoji fallbacks, and convert
 * money to and from long double.
 */
#include "controls/TouchControlsCommon.h"

#include <QLocale>
#include <cmath>
#include <limits>

QString PickLanguageText(TPrimaryLanguage language, const QString &primaryText, const QString &secondaryText)
{
    const QString &chosen = language == plSecondary ? secondaryText : primaryText;
    const QString &other = language == plSecondary ? primaryText : secondaryText;
    // An empty chosen text falls back to the other language.
    return chosen.isEmpty() ? other : chosen;
}

QStringList touchFontFamilies(const QString &preferred)
{
    // The caller's family is tried first, then families that cover Latin, Arabic and emoji.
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

TMoney MoneyFromLongDouble(long double value)
{
    // NaN gives a default TMoney.
    if (std::isnan(value))
        return {};
    constexpr long double limit = (long double)(std::numeric_limits<int64_t>::max() / TMoney::Scale - 1);
    // Values at or beyond the limit, infinities included, are clamped so the scaled value stays
    // within int64_t.
    if (value >= limit)
        return TMoney::fromUnits(int64_t(limit));
    if (value <= -limit)
        return TMoney::fromUnits(-int64_t(limit));
    // Going through the shortest decimal text makes 0.1 parse as 0.1 rather than its binary
    // expansion; a failed parse gives a default TMoney.
    const QString text = QString::number(double(value), 'f', QLocale::FloatingPointShortest);
    return TMoney::parse(text).value_or(TMoney());
}

long double MoneyToLongDouble(TMoney value)
{
    return (long double)value.raw() / (long double)TMoney::Scale;
}
