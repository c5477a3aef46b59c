// What the station and outlet settings forms share: their look at arm's length and the message port of a dialog.
#pragma once

#include "core/ControllerPorts.h"

#include <QString>

class QDialog;
class QPushButton;
class QWidget;

namespace SettingsForms {

// The forms' style sheet: large text, finger-sized buttons, lists and fields.
extern const char *const StyleSheet;

// A button that never takes the focus from the fields, marked for the style sheet ("command" or "tool").
QPushButton *makeButton(const QString &caption, const QString &name, const char *kind, QWidget *parent);

// The ports of a settings dialog: messages and questions through the dialog factory, parented to `dialog`.
TControllerPorts dialogPorts(QWidget *dialog);

} // namespace SettingsForms
