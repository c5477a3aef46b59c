#pragma once

#include "data/core/Money.h"

#include <QColor>
#include <QFont>
#include <QString>
#include <QStringList>

// Which text of a _PL/_SL pair a touch control shows.
enum TPrimaryLanguage { plPrimary, plSecondary };

// The chosen language's text, or the other one when the chosen text is empty.
QString PickLanguageText(TPrimaryLanguage language, const QString &primaryText, const QString &secondaryText);

// A colour given as a $BBGGRR literal (blue in the high byte), the form the terminal keeps its colours in.
constexpr QRgb vclColor(quint32 bgr)
{
    return qRgb(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

// "Segoe UI" is not shipped on Linux: fall back to the Noto and DejaVu faces, which also carry the
// Arabic letters, the arrows and (in colour) the globe of the keyboard.
QStringList touchFontFamilies(const QString &preferred = QStringLiteral("Segoe UI"));
QFont touchFont(int pixelSize, bool bold = false, const QString &preferred = QStringLiteral("Segoe UI"));

// Touch controls start at this text size unless the screen sets its own font.
constexpr int TouchTextPixelSize = 16;

// A number mask in the "#,##0.00" style: "0" a required digit, "#" an optional one, "," anywhere in
// the whole part turns on thousands grouping, "." starts the decimals, any other character is copied.
// The value is rounded half away from zero on its exact decimal digits; "." and "," are the separators.
QString FormatFloatMask(TMoney value, const QString &mask);

// "#,##0" followed, for decimals > 0, by "." and that many zeros.
QString FormatGroupedAmount(TMoney value, int decimals);

// The shortest exact text of a value ("12.5", "-3", "0.0005"), no grouping.
QString ShortestAmountText(TMoney value);

// A long double brought to TMoney through its shortest decimal text, so 1.0005 stays 1.0005.
TMoney MoneyFromLongDouble(long double value);
long double MoneyToLongDouble(TMoney value);
