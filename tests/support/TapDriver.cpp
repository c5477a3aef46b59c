/*
 * Drives widgets as a finger would: taps are QTest mouse clicks, waits spin the event loop, and
 * text goes in through the program's touch keyboard or keypad, key by key. Every check reports
 * through one replaceable failure handler, which by default fails the running Qt test.
 * keyboardProblems and typingProblems tap each editable field of a window, judge the popup that
 * comes up and close it before the next field.
 */
#include "TapDriver.h"

#include "controls/UPosTouchKeyboard.h"
#include "controls/UTouchCalcEdit.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QThread>
#include <QValidator>

namespace TapDriver {

namespace {

// A function-local static, so one handler serves the whole process from its first use; the default
// reports at this source location, not the caller's.
TFailureHandler &failureHandler()
{
    static TFailureHandler handler = [](const QString &what) {
        QTest::qFail(what.toUtf8().constData(), __FILE__, __LINE__);
    };
    return handler;
}

} // namespace

TFailureHandler setFailureHandler(TFailureHandler handler)
{
    // Returns the handler it replaces, for the caller to put back; an empty handler leaves check
    // silent.
    return std::exchange(failureHandler(), std::move(handler));
}

bool check(bool ok, const QString &what)
{
    // Only a failure is reported, and only while a handler is set; ok is passed through so checks
    // chain with &&.
    if (!ok && failureHandler())
        failureHandler()(what);
    return ok;
}

bool waitFor(const std::function<bool()> &done, int ms)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        // Events run for at most 5 ms a round before done is asked, and the deadline only after
        // that, so done gets one look even when ms is 0.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (done())
            return true;
        if (timer.elapsed() > ms)
            return false;
        QThread::usleep(200);
    }
}

void settle()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    QCoreApplication::processEvents();
}

bool tap(QWidget *w, QPoint at)
{
    if (!check(w != nullptr, QStringLiteral("a widget to tap is missing")))
        return false;
    // A widget in a window that was never shown is not visible, so the window is shown before the
    // visibility check below.
    if (!w->window()->isVisible())
        w->window()->show();
    if (!check(w->isVisible() && w->isEnabled(), QStringLiteral("%1 cannot be tapped").arg(w->objectName())))
        return false;
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, at == QPoint(-1, -1) ? w->rect().center() : at);
    return true;
}

bool tapRow(QTableView *grid, int row)
{
    if (!check(grid && row >= 0 && row < grid->model()->rowCount(), QStringLiteral("no row %1 to tap").arg(row)))
        return false;
    // The middle column is tapped (column 2 of 5), after the row is scrolled into view so its
    // rectangle lies inside the viewport.
    const QModelIndex index = grid->model()->index(row, grid->model()->columnCount() / 2);
    grid->scrollTo(index);
    return tap(grid->viewport(), grid->visualRect(index).center());
}

bool pick(QComboBox *combo, const QString &text)
{
    const int index = combo->findText(text);
    if (!check(index >= 0, QStringLiteral("no \"%1\" to pick").arg(text)))
        return false;
    // At most three rounds of opening the list and tapping the entry, ending once it is current;
    // an entry already current takes no tap.
    for (int attempt = 0; attempt < 3 && combo->currentIndex() != index; ++attempt) {
        tap(combo);
        QAbstractItemView *view = combo->view();
        if (!waitFor([&] { return view->isVisible(); }))
            continue;
        const QModelIndex entry = view->model()->index(index, combo->modelColumn(), view->rootIndex());
        // A list shown for the first time may lay its rows out anew as it shows: the tap goes where the entry is now.
        QCoreApplication::processEvents();
        view->doItemsLayout();
        view->scrollTo(entry);
        // The list does not take the release of the tap that opened it: tap the entry until the list takes it. A
        // finger comes down where it lands: the list follows it there, then takes the tap.
        waitFor([&] {
            if (view->isVisible()) {
                const QPoint at = view->visualRect(entry).center();
                QTest::mouseMove(view->viewport(), at);
                QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
            }
            return !view->isVisible();
        });
    }
    return check(combo->currentIndex() == index, QStringLiteral("\"%1\" was not picked").arg(text));
}

bool typeKeys(TKeyboardPopup *keyboard, const QString &text)
{
    if (!check(keyboard && keyboard->isVisible(), QStringLiteral("no keyboard to type on")))
        return false;
    // Each key is looked up by caption on whatever layout is up when it is pressed; a missing
    // caption fails with that caption named.
    const auto press = [keyboard](const QString &caption) {
        TKeyButton *key = keyboard->FindKey(caption);
        return check(key != nullptr, QStringLiteral("no key \"%1\" on the keyboard").arg(caption)) && tap(key);
    };
    for (const QChar c : text) {
        if (c == u' ') {
            if (!press(QStringLiteral("Space")))
                return false;
            continue;
        }
        // Only ASCII letters take this branch; any other character is tried as a key as it stands,
        // with the numbers layout when it is missing.
        if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
            // The English letters, in the case wanted: Shift holds for one letter.
            if (keyboard->Mode() == kmNumeric && !press(QStringLiteral("ABC")))
                return false;
            if (keyboard->Mode() == kmArabic && !press(QStringLiteral("🌐")))
                return false;
            // Shift is pressed only when its state and the letter's case differ: for "Ab" it is
            // pressed before A, and not again before b.
            if (keyboard->Shift() != c.isUpper() && !press(QStringLiteral("⇧")))
                return false;
        } else if (!keyboard->FindKey(QString(c))) {
            // Digits and signs: the numbers layout, and its other signs when they are not on it.
            if (keyboard->Mode() != kmNumeric && !press(QStringLiteral("123")))
                return false;
            // Only one page switch is made, Sym or Sym+ by the current symbol mode; a sign on
            // neither page fails at the key press below.
            if (!keyboard->FindKey(QString(c)) &&
                !press(keyboard->SymbolMode() ? QStringLiteral("Sym") : QStringLiteral("Sym+")))
                return false;
        }
        if (!press(QString(c)))
            return false;
    }
    return true;
}

bool typeOnKeyboard(QWidget *field, const QString &text)
{
    QWidget *tapped = field;
    // A scroll area takes clicks on its viewport rather than its frame, so the tap goes there.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(field))
        tapped = area->viewport();
    if (!tap(tapped))
        return false;
    TKeyboardPopup *keyboard = nullptr;
    // The assignment in the condition keeps the popup that was found, so keyboard is set once this
    // check passes.
    if (!check(waitFor([&] { return (keyboard = shownPopup<TKeyboardPopup>()) != nullptr; }),
               QStringLiteral("no keyboard came up")))
        return false;
    // The result must equal text alone, so what the display held is cleared first when the
    // keyboard has a Clear key.
    if (TKeyButton *clear = keyboard->FindKey(QStringLiteral("Clear")))
        tap(clear);
    if (!typeKeys(keyboard, text))
        return false;
    // OK must exist, be tapped and close the keyboard; a layout without OK fails inside tap
    // through its null check.
    if (!tap(keyboard->FindKey(QStringLiteral("OK"))) ||
        !check(waitFor([&] { return !keyboard->isVisible(); }), QStringLiteral("the keyboard stayed up")))
        return false;
    const QString shown = TTouchKeyboard::TargetText(field);
    return check(shown == text, QStringLiteral("typed \"%1\", shown \"%2\"").arg(text, shown));
}

bool typeOnKeypad(TTouchCalcEdit *edit, TMoney amount)
{
    if (!tap(edit))
        return false;
    TCalcPopup *pad = nullptr;
    if (!check(waitFor([&] { return (pad = shownPopup<TCalcPopup>()) != nullptr; }),
               QStringLiteral("no keypad came up")))
        return false;
    // Its result is ignored: a keypad without C is reported through tap, but the amount is still
    // typed.
    tap(pad->Key(QStringLiteral("C")));
    // Each character of the amount's shortest text is a key caption: a text of "12.5" taps 1, 2, .
    // and 5.
    for (const QChar c : amount.toShortestString()) {
        if (!tap(pad->Key(QString(c))))
            return false;
    }
    if (!tap(pad->Key(QStringLiteral("OK"))) ||
        !check(waitFor([&] { return !pad->isVisible(); }), QStringLiteral("the keypad stayed up")))
        return false;
    return check(edit->ExactValue() == amount,
                 QStringLiteral("the keypad did not take %1").arg(amount.toShortestString()));
}

namespace {

QString describeField(const QWidget *field)
{
    // The class name, then # and the nearest object name from the field up to and including its
    // window: an unnamed QLineEdit inside a widget named edt_Pin gives QLineEdit#edt_Pin.
    QString name = QString::fromLatin1(field->metaObject()->className());
    const QWidget *named = field;
    while (named && named->objectName().isEmpty() && named != field->window())
        named = named->parentWidget();
    if (named && !named->objectName().isEmpty())
        name += u'#' + named->objectName();
    return name;
}

// Every text field a person could tap now: shown, enabled and not read-only.
QList<QWidget *> editableFields(QWidget *window)
{
    QList<QWidget *> fields;
    for (QWidget *w : window->findChildren<QWidget *>()) {
        // Widgets of other windows, such as a dialog parented here, and hidden or disabled widgets
        // are skipped; isVisibleTo lets a window that is not yet shown still be walked.
        if (w->window() != window || !w->isVisibleTo(window) || !w->isEnabled())
            continue;
        QWidget *field = TTouchKeyboard::TextFieldOf(w);
        // A widget is kept only when TextFieldOf maps it to itself, so a holder whose field is
        // another widget adds nothing, and that field is added when the walk reaches it.
        if (field == w && TTouchKeyboard::CanEdit(field))
            fields << field;
    }
    return fields;
}

QWidget *shownKeyboardOrKeypad()
{
    if (auto *keyboard = shownPopup<TKeyboardPopup>())
        return keyboard;
    return shownPopup<TCalcPopup>();
}

// A line that takes no letter but takes a digit: a count, a number, an amount.
bool takesDigitsOnly(const QWidget *field)
{
    const auto *line = qobject_cast<const QLineEdit *>(field);
    const QValidator *validator = line ? line->validator() : nullptr;
    if (!validator)
        return false;
    // The validator is probed with "a" and "1" at position 1; Intermediate counts as taking the
    // digit, so only Invalid for the letter and not for the digit marks a digit-only line.
    QString letter = QStringLiteral("a");
    QString digit = QStringLiteral("1");
    int at = 1;
    return validator->validate(letter, at) == QValidator::Invalid &&
           validator->validate(digit, at) != QValidator::Invalid;
}

// What a field shows, whatever kind of text field it is.
QString fieldText(const QWidget *field)
{
    return TTouchKeyboard::TargetText(field);
}

// Writes `text` back through the keyboard a tap on `field` brings up, without typing it key by key (it may hold
// characters no key types): its display takes the text, then "OK".
bool writeBack(QWidget *field, const QString &text)
{
    QWidget *tapped = field;
    if (auto *area = qobject_cast<QAbstractScrollArea *>(field))
        tapped = area->viewport();
    // A bare click rather than tap, so putting the text back reports nothing through the failure
    // handler.
    QTest::mouseClick(tapped, Qt::LeftButton, Qt::NoModifier, tapped->rect().center());
    TKeyboardPopup *keyboard = shownPopup<TKeyboardPopup>();
    if (!keyboard)
        return false;
    // The display takes the text in whichever of the two kinds it is; any other display is left
    // alone, and OK submits what it holds.
    if (auto *memo = qobject_cast<QPlainTextEdit *>(keyboard->Display()))
        memo->setPlainText(text);
    else if (auto *line = qobject_cast<QLineEdit *>(keyboard->Display()))
        line->setText(text);
    TKeyButton *ok = keyboard->FindKey(QStringLiteral("OK"));
    if (!ok)
        return false;
    QTest::mouseClick(ok, Qt::LeftButton);
    QCoreApplication::processEvents();
    return !keyboard->isVisible();
}

} // namespace

QStringList typingProblems(QWidget *window)
{
    QStringList problems;
    const QString windowName = QString::fromLatin1(window->metaObject()->className());
    // Held by QPointer because the typing may delete a field or its form; each use below checks
    // for null first.
    for (const QPointer<QWidget> field : editableFields(window)) {
        // Fields typed with a keypad, or with a reason for no keyboard, are not typed here;
        // keyboardProblems judges the keypad.
        if (!field || !field->isVisible() || !field->isEnabled() || TypedByKeypad(field) ||
            !NoKeyboardReason(field).isEmpty())
            continue;
        const QString name = windowName + QStringLiteral(", ") + describeField(field);
        const QString before = fieldText(field);
        // What the form hears: the signals a form may take the value from.
        QStringList heard;
        // Each connection is kept for the guard below, so the form's own connections stay in
        // place; the lambdas hold heard by reference.
        QList<QMetaObject::Connection> ears;
        auto *line = qobject_cast<QLineEdit *>(field.data());
        if (line) {
            ears << QObject::connect(line, &QLineEdit::textEdited, line,
                                     [&heard](const QString &t) { heard << QStringLiteral("textEdited ") + t; });
            // The end of the editing, from the spin box a line belongs to (its form listens to that).
            const auto ended = [&heard, line] { heard << QStringLiteral("editingFinished ") + line->text(); };
            // A line inside a spin box is heard through the spin box's editingFinished, which
            // records the line's text.
            if (auto *spin = qobject_cast<QAbstractSpinBox *>(line->parentWidget()))
                ears << QObject::connect(spin, &QAbstractSpinBox::editingFinished, line, ended);
            else
                ears << QObject::connect(line, &QLineEdit::editingFinished, line, ended);
        } else if (auto *memo = qobject_cast<QPlainTextEdit *>(field.data())) {
            ears << QObject::connect(memo, &QPlainTextEdit::textChanged, memo,
                                     [&heard, memo] { heard << QStringLiteral("textChanged ") + memo->toPlainText(); });
        } else if (auto *rich = qobject_cast<QTextEdit *>(field.data())) {
            ears << QObject::connect(rich, &QTextEdit::textChanged, rich,
                                     [&heard, rich] { heard << QStringLiteral("textChanged ") + rich->toPlainText(); });
        }
        // Runs on every exit from the iteration, continue included, so no lambda outlives heard.
        const auto deaf = qScopeGuard([&ears] {
            for (const QMetaObject::Connection &ear : std::as_const(ears))
                QObject::disconnect(ear);
        });

        QWidget *tapped = field;
        if (auto *area = qobject_cast<QAbstractScrollArea *>(field.data()))
            tapped = area->viewport();
        QTest::mouseClick(tapped, Qt::LeftButton, Qt::NoModifier, tapped->rect().center());
        TKeyboardPopup *keyboard = shownPopup<TKeyboardPopup>();
        if (!keyboard)
            continue; // keyboardProblems says so
        // Letters where the field opens the letters, digits where it opens the numbers.
        const QString probe = keyboard->Mode() == kmNumeric ? QStringLiteral("12") : QStringLiteral("ab");
        bool typed = false;
        {
            // A failed key is this field's problem, not the running test's.
            QString why;
            // While the swap holds, a failed key only records its message in why; the previous
            // handler is back before anything else is judged.
            const TFailureHandler previousHandler = setFailureHandler([&why](const QString &what) { why = what; });
            if (TKeyButton *clear = keyboard->FindKey(QStringLiteral("Clear")))
                tap(clear);
            typed = typeKeys(keyboard, probe) && tap(keyboard->FindKey(QStringLiteral("OK")));
            setFailureHandler(previousHandler);
            if (!typed)
                problems << name + QStringLiteral(": cannot be typed on the keyboard: ") + why;
        }
        QCoreApplication::processEvents();
        if (keyboard->isVisible())
            keyboard->close();
        if (!field) {
            // Its form went with the typing (a confirmation on the end of the editing): nothing to put back.
            continue;
        }
        if (typed) {
            const QString shown = fieldText(field);
            // A validator or a mask judges each character as a key: the field keeps what typing would keep.
            const bool judged = line && (line->validator() || !line->inputMask().isEmpty());
            // With a validator or a mask, any shown text is accepted: a line that takes one digit
            // may show "1" of the probe "12" without a report.
            if (shown != probe && !judged)
                problems << name + QStringLiteral(": typed \"%1\", the field shows \"%2\"").arg(probe, shown);
            // The last signal heard decides the end of editing: editingFinished must follow the
            // last textEdited and carry the shown text.
            const QString last = heard.isEmpty() ? QString() : heard.constLast();
            if (line) {
                // Matched against what the field shows, not against the probe, so a validator that
                // dropped keys does not fail this check.
                if (!heard.contains(QStringLiteral("textEdited ") + shown))
                    problems << name + QStringLiteral(": the form was not told the typed text (textEdited)");
                // Asked for only when the text is acceptable, since a line with a validator or
                // mask emits editingFinished only then.
                if (line->hasAcceptableInput() && last != QStringLiteral("editingFinished ") + shown)
                    problems << name + QStringLiteral(": the form was not told the editing ended (editingFinished)");
            } else if (!heard.contains(QStringLiteral("textChanged ") + shown)) {
                problems << name + QStringLiteral(": the form was not told the typed text (textChanged)");
            }
        }
        // Back as it was, by the same way.
        if (fieldText(field) != before && !writeBack(field, before))
            problems << name + QStringLiteral(": the text it had could not be written back");
        if (auto *shown = shownPopup<TKeyboardPopup>())
            shown->close();
        QCoreApplication::processEvents();
    }
    return problems;
}

// Taps each editable field and judges what comes up. A named keypad must be shown and enabled in
// this window; otherwise a keyboard must come up, open the numbers for a digit-only line and leave
// the field uncovered.
QStringList keyboardProblems(QWidget *window)
{
    QStringList problems;
    const QString windowName = QString::fromLatin1(window->metaObject()->className());
    for (const QPointer<QWidget> field : editableFields(window)) {
        if (!field || !field->isVisible())
            continue;
        const QString name = windowName + QStringLiteral(", ") + describeField(field);
        if (QWidget *keypad = TypedByKeypad(field)) {
            if (!keypad->isVisible() || !keypad->isEnabled() || keypad->window() != window)
                problems << name + QStringLiteral(": typed with a keypad that is not in view");
            continue;
        }
        if (!NoKeyboardReason(field).isEmpty())
            continue;
        QWidget *tapped = field;
        if (auto *area = qobject_cast<QAbstractScrollArea *>(field.data()))
            tapped = area->viewport();
        QTest::mouseClick(tapped, Qt::LeftButton, Qt::NoModifier, tapped->rect().center());
        QWidget *shown = shownKeyboardOrKeypad();
        if (!shown) {
            problems << name + QStringLiteral(": a tap brings up no keyboard");
            continue;
        }
        // A field that takes digits only opens the numbers.
        if (auto *keyboard = qobject_cast<TKeyboardPopup *>(shown);
            keyboard && keyboard->Mode() != kmNumeric && takesDigitsOnly(field))
            problems << name + QStringLiteral(": takes digits only, but the keyboard opens the letters");
        // The tap may have deleted the field, so the overlap is measured only while the pointer
        // still holds it.
        if (field) {
            const QRect fieldRect(field->mapToGlobal(QPoint(0, 0)), field->size());
            // Both rectangles are global: a keyboard from y 500 over a 44-high field at y 480
            // covers 24 rows of it.
            const QRect over = shown->frameGeometry().intersected(fieldRect);
            if (!over.isEmpty())
                problems << name + QStringLiteral(": the keyboard covers %1x%2 of the field")
                                       .arg(over.width())
                                       .arg(over.height());
        }
        shown->close();
        QCoreApplication::processEvents();
    }
    return problems;
}

} // namespace TapDriver
