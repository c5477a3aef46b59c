// The look of the card login forms and the approval dialogs: one style sheet, the touch buttons and the keypad.
#pragma once

#include <QList>
#include <QString>
#include <functional>

class QBoxLayout;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;
class TActivityIndicator;

namespace LoginFormStyle {

// The style sheet of a form whose object name is `formName`: large fields, keypad keys of at least
// 68 px, and command buttons coloured by their names (btn_Save/btn_Confirm green, btn_Cancel grey,
// btn_Reset/btn_Reset_Card/btn_Clear amber).
QString sheet(const QString &formName);

// Sets the sheet of `form` (by its object name) and lets its masked fields take their mask character from it.
void apply(QWidget *form);

// A touch button that never takes the focus from the field being filled; `kind` is "keypad" or "command".
QPushButton *button(const QString &caption, const char *kind, const QString &name, QWidget *parent);

// A large single-line field named `name`; `masked` shows every character as "*".
QLineEdit *field(const QString &name, bool masked, QWidget *parent);

// The digits "1" to "9" in three columns and "0" alone in the middle of the fourth row, left to right
// whatever the form's direction; `digits` gets the buttons indexed by their digit, and a click calls
// `onDigit`.
QWidget *keypad(QWidget *parent, QList<QPushButton *> &digits, const std::function<void(QChar)> &onDigit);

// Adds to `layout` the row where `form` shows that it waits: its activity indicator ("ActivityIndicator1"), centred
// and hidden, keeping its room while hidden so that nothing moves when it shows. Returns the indicator.
TActivityIndicator *addBusyRow(QBoxLayout *layout, QWidget *form);

// The row of command buttons at the foot of a form, 12 px apart: `start` from the leading edge, then, when both
// are given, a stretch, then `end`.
QHBoxLayout *commandRow(const QList<QPushButton *> &start, const QList<QPushButton *> &end = {});

} // namespace LoginFormStyle
