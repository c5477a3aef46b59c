// The look the settings and diagnostics forms share: touch-sized fields and buttons, status colours.
#pragma once

#include "settings/StatusTone.h"

#include <QString>

class QPushButton;
class QWidget;

namespace SettingsFormStyle {

// The sheet of a settings form: 22 px text, fields and buttons at least 56 px high, a status line
// ("tone" property: working navy, success green, failure red) and read-only report panes in a fixed-width font.
QString StyleSheet();
// A command button that keeps the keyboard focus where it is.
QPushButton *MakeButton(const QString &caption, const QString &name, QWidget *parent);
// The value of the "tone" property for the sheet.
QString ToneName(TStatusTone tone);
// Lines up every label of `form` on the side its layout reads from: an English caption would otherwise
// keep to the left of a screen laid out right to left.
void AlignLabelsToReadingSide(QWidget *form);

} // namespace SettingsFormStyle
