// The look of the orders screen and its item dialogs: finger-sized buttons and readable text.
#pragma once

#include <QString>

class QPushButton;
class QScrollBar;
class QWidget;

namespace OrdersScreenStyle {

// Targets are at least this tall and wide.
constexpr int TouchTarget = 48;

// A push button of the screen; `role` is "command", "primary", "danger", "nav" or "tile".
QPushButton *button(const QString &caption, const char *role, const QString &objectName, QWidget *parent);
// The style sheet of the screen and its dialogs, applied to a top-level widget (a dialog whose nearest styled
// ancestor already carries it inherits it instead).
void apply(QWidget *window);
const QString &styleSheet();
// A scroll bar a finger drags: TouchTarget thick, whatever style is in force.
void touchScrollBar(QScrollBar *bar);

} // namespace OrdersScreenStyle
