// A finger for programs that drive the terminal's screens as a cashier does: taps on widgets, grid rows and
// drop-down lists, typing on the on-screen keyboard and keypad, and waits on what a step brings up. The whole-shift
// test and the terminal benchmark's driver both use it.
#pragma once

#include "core/Money.h"

#include <QApplication>
#include <QPoint>
#include <QString>
#include <functional>

class QComboBox;
class QLineEdit;
class QTableView;
class QWidget;
class TKeyboardPopup;
class TTouchCalcEdit;

namespace TapDriver {

// Told what went wrong when a step cannot be done. By default a failed step fails the running Qt test; a program
// that is no test (a benchmark) sets its own. Returns the handler that was set before.
using TFailureHandler = std::function<void(const QString &what)>;
TFailureHandler setFailureHandler(TFailureHandler handler);

// Hands `what` to the failure handler when `ok` is false; returns `ok`.
bool check(bool ok, const QString &what);

// Runs the event loop until `done` holds, for at most `ms`; looks often, so that a time taken after it is close to
// when it came true. Fails nothing: the caller says what a timeout means.
bool waitFor(const std::function<bool()> &done, int ms = 5000);

// Lays out and paints what the last step changed.
void settle();

// A left press and release on `w` at `at` (its middle when not given), its window shown first.
bool tap(QWidget *w, QPoint at = QPoint(-1, -1));

// A row of a grid, tapped in its middle column.
bool tapRow(QTableView *grid, int row);

// The shown top-level popup of class T, or none.
template <class T> T *shownPopup()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *popup = qobject_cast<T *>(w); popup && popup->isVisible())
            return popup;
    }
    return nullptr;
}

// Picks `text` from a drop-down list: a tap opens it, a tap on the entry chooses it.
bool pick(QComboBox *combo, const QString &text);

// Taps the keys that type `text` on the shown keyboard, as a cashier does: Shift before a capital letter, "123",
// "ABC" and "Sym+" to reach digits and signs. Fails on a character no key types.
bool typeKeys(TKeyboardPopup *keyboard, const QString &text);

// Types `text` on the on-screen keyboard a tap on the text field `field` (a line or a memo) brings up (after
// "Clear"), then taps its "OK"; the field then holds exactly `text`.
bool typeOnKeyboard(QWidget *field, const QString &text);

// Types `amount` on the keypad a tap on `edit` brings up, then taps its "OK".
bool typeOnKeypad(TTouchCalcEdit *edit, TMoney amount);

// Taps every editable text field of `window` in view and says, one line each, which brings up neither the on-screen
// keyboard nor a keypad, and which the keyboard that comes up covers; a field typed with its form's own keypad needs
// that keypad in view, and one that takes no keyboard a reason. Each keyboard is closed again unchanged.
QStringList keyboardProblems(QWidget *window);

// Types into every editable text field of `window` in view through the on-screen keyboard a tap brings up (letters
// where it opens the letters, digits where it opens the numbers) and says, one line each, where the typing did not
// arrive: a field that shows something else (unless its validator judged the keys), a line edit that did not say
// textEdited with the typed text and then editingFinished, a memo that did not say textChanged. Each field then gets
// its text back through the keyboard.
QStringList typingProblems(QWidget *window);

} // namespace TapDriver
