// What the station and outlet settings forms share: their look at arm's length.
#pragma once

#include <QString>

class QDialog;
class QPushButton;
class QWidget;

namespace SettingsForms {

// The forms' style sheet: large text, finger-sized buttons, lists and fields.
extern const char *const StyleSheet;

// A button that never takes the focus from the fields, marked for the style sheet ("command" or "tool").
QPushButton *makeButton(const QString &caption, const QString &name, const char *kind, QWidget *parent);

} // namespace SettingsForms
