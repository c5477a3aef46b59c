// What the touch controls share: the touch font, the two languages, colours and money at the edge.
#pragma once

#include "core/Money.h"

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

// A long double brought to TMoney through its shortest decimal text, so 1.0005 stays 1.0005.
TMoney MoneyFromLongDouble(long double value);
long double MoneyToLongDouble(TMoney value);
