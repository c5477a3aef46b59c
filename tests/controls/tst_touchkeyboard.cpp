/*
 * Tests TTouchKeyboard, which opens a TKeyboardPopup for a target edit, collects text in the
 * popup's display and writes it back to the target when OK is pressed. The tests drive the popup
 * by clicking keys found by their caption through the press and type helpers. They use a fixture
 * window that holds a line edit, a plain memo and a rich-text edit. The checks cover titles,
 * one-shot Shift, the English, Arabic, numbers and symbols layouts, key geometry, Arabic hold
 * variants, caret keys, placement on screen, the signals heard on write-back, and cancelling.
 * Popup() is only used after a PopupFor or PopupForMode call has opened the keyboard.
 */
#include "controls/UPosTouchKeyboard.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtTest>

// A window with the edits a screen would hand to the keyboard, and the keyboard as the data module
// configures it (40 x 40 keys).
struct KeyboardFixture {
    // The window must be declared before the edits, because their default member initialisers take
    // &window, and members are built in declaration order.
    QWidget window;
    QLineEdit *line = new QLineEdit(&window);
    QPlainTextEdit *memo = new QPlainTextEdit(&window);
    QTextEdit *rich = new QTextEdit(&window);
    // The keyboard is not a child of the window; it opens its popup separately for whichever
    // target it is given.
    TTouchKeyboard keyboard;

    KeyboardFixture()
    {
        window.setGeometry(20, 20, 600, 400);
        line->setGeometry(10, 10, 200, 40);
        memo->setGeometry(10, 60, 200, 80);
        rich->setGeometry(10, 150, 200, 80);
        // The 40 x 40 key size is the basis of every size and position expected in the geometry
        // rows.
        keyboard.SetKeyWidth(40);
        keyboard.SetKeyHeight(40);
        window.show();
    }
    // The destructor body runs before any member is destroyed, so an open popup is closed while
    // its target edits still exist.
    ~KeyboardFixture() { keyboard.Close(); }

    // Popup() is null when no popup exists, for example after a target has been refused.
    TKeyboardPopup *popup() const { return keyboard.Popup(); }
};

static bool press(TKeyboardPopup *popup, const QString &caption)
{
    // A null popup is tolerated, so pressing on a closed keyboard fails with a warning instead of
    // crashing.
    TKeyButton *key = popup ? popup->FindKey(caption) : nullptr;
    if (!key) {
        qWarning() << "no visible key" << caption;
        return false;
    }
    // The click goes to the key button itself, as a touch on that key would.
    QTest::mouseClick(key, Qt::LeftButton);
    return true;
}

static bool type(TKeyboardPopup *popup, const QStringList &captions)
{
    // Typing stops at the first caption not found, and the false result makes the caller's QVERIFY
    // fail at that point.
    for (const QString &c : captions) {
        if (!press(popup, c))
            return false;
    }
    return true;
}

class tst_TouchKeyboard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void shiftIsOneShotAndOnlyOnFirstOpening();
    void targetsThatCannotBeEditedAreIgnored_data();
    void targetsThatCannotBeEditedAreIgnored();
    void maximumLengthCutsAtWriteBack();
    void cancelLeavesTargetUnchanged_data();
    void cancelLeavesTargetUnchanged();
    void lineEditEnterConfirms();
    void writeBackIsHeardAsTyping_data();
    void writeBackIsHeardAsTyping();
    void writeBackIntoASpinBox();
    void writeBackIntoAMemoIsHeard();
    void multiLineTargets_data();
    void multiLineTargets();
    void geometry_data();
    void geometry();
    void arabicTypingRightToLeft();
    void holdCyclesArabicVariants_data();
    void holdCyclesArabicVariants();
    void holdWithTheRealTimer();
    void holdDoesNothingOutsideArabic();
    void numbersAndBackReturnToTheLastLanguage();
    void globeAlwaysSwitchesLanguage();
    void symbolsTypeTheirOwnCharacters();
    void switchingLayoutClearsShiftAndSymbols();
    void caretKeys();
    void caretKeysAreMirroredInArabic();
    void backspaceAndClear();
    void placementBelowAboveAndInsideTheScreen();
    void dialogMakesRoomForItsMemo();
    void passwordTargetsAreNeverShownInClear();
    void retargetingWritesOnlyTheLastTarget();
    void destroyedTargetIsForgotten();
    void attachedEditOpensOnClick();
};

void tst_TouchKeyboard::shiftIsOneShotAndOnlyOnFirstOpening()
{
    KeyboardFixture f;
    QSignalSpy selected(&f.keyboard, &TTouchKeyboard::OnSelect);
    // On the first opening, the title comes from the argument and Shift is latched. Shift is
    // one-shot: the "H" key is found in capitals, and after it the lower-case "i" key is shown.
    f.keyboard.PopupFor(f.line, QStringLiteral("Name"));
    QVERIFY(f.keyboard.IsOpen());
    QCOMPARE(f.popup()->Title(), QStringLiteral("Name"));
    QVERIFY(f.popup()->Shift());
    QVERIFY(f.popup()->FindKey(QStringLiteral("⇧"))->Latched());
    QVERIFY(type(f.popup(), {"H", "i"}));
    QVERIFY(!f.popup()->Shift());
    QVERIFY(press(f.popup(), "OK"));
    QVERIFY(!f.keyboard.IsOpen());
    QCOMPARE(f.line->text(), QStringLiteral("Hi"));
    QCOMPARE(selected.count(), 1);
    // OnSelect carries the target widget and the text that was written back.
    QCOMPARE(selected.at(0).at(0).value<QWidget *>(), f.line);
    QCOMPARE(selected.at(0).at(1).toString(), QStringLiteral("Hi"));

    // The second opening starts in small letters, and Shift can be turned on by hand for one letter.
    f.keyboard.PopupFor(f.line);
    QVERIFY(!f.popup()->Shift());
    QCOMPARE(f.popup()->GetText(), QStringLiteral("Hi"));
    // Shift pressed by hand again covers only the next letter, so the expected result is "J"
    // followed by a lower-case "o".
    QVERIFY(type(f.popup(), {"⇧", "J", "o"}));
    QVERIFY(press(f.popup(), "OK"));
    QCOMPARE(f.line->text(), QStringLiteral("HiJo"));
}

void tst_TouchKeyboard::targetsThatCannotBeEditedAreIgnored_data()
{
    QTest::addColumn<QString>("kind");
    QTest::newRow("read-only line") << "readonly";
    QTest::newRow("disabled line") << "disabled";
    QTest::newRow("read-only memo") << "readonlymemo";
    QTest::newRow("not an edit") << "label";
    QTest::newRow("null") << "null";
}

// Each row must make PopupFor refuse the target: the keyboard stays closed and no popup exists.
void tst_TouchKeyboard::targetsThatCannotBeEditedAreIgnored()
{
    QFETCH(QString, kind);
    KeyboardFixture f;
    QLabel label(QStringLiteral("x"), &f.window);
    QWidget *target = f.line;
    if (kind == "readonly")
        f.line->setReadOnly(true);
    else if (kind == "disabled")
        f.line->setEnabled(false);
    else if (kind == "readonlymemo")
        f.memo->setReadOnly(true), target = f.memo;
    else if (kind == "label")
        target = &label;
    else
        target = nullptr;
    f.keyboard.PopupFor(target);
    QVERIFY(!f.keyboard.IsOpen());
    QVERIFY(!f.keyboard.Popup());
}

void tst_TouchKeyboard::maximumLengthCutsAtWriteBack()
{
    KeyboardFixture f;
    f.line->setMaxLength(4);
    QSignalSpy selected(&f.keyboard, &TTouchKeyboard::OnSelect);
    f.keyboard.PopupForMode(f.line, QString(), kmEnglish);
    QVERIFY(press(f.popup(), "⇧")); // the first opening has Shift on: turn it off
    // The display keeps all six letters; the cut to the line edit's maximum length of 4 happens
    // only at write-back, with the caret at the end and the shortened text in OnSelect.
    QVERIFY(type(f.popup(), {"a", "b", "c", "d", "e", "f"}));
    QCOMPARE(f.popup()->GetText(), QStringLiteral("abcdef"));
    QVERIFY(press(f.popup(), "OK"));
    QCOMPARE(f.line->text(), QStringLiteral("abcd"));
    QCOMPARE(f.line->cursorPosition(), 4);
    QCOMPARE(selected.count(), 1);
    QCOMPARE(selected.at(0).at(1).toString(), QStringLiteral("abcd"));

    // A memo has no length of its own; a MaxLength property gives it one.
    f.memo->setProperty("MaxLength", 3);
    f.keyboard.PopupFor(f.memo);
    QVERIFY(type(f.popup(), {"x", "y", "z", "w"}));
    QVERIFY(press(f.popup(), "OK"));
    QCOMPARE(f.memo->toPlainText(), QStringLiteral("xyz"));
}

void tst_TouchKeyboard::cancelLeavesTargetUnchanged_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Escape in the display") << "escape";
    QTest::newRow("Close by the owner") << "close";
    QTest::newRow("popup loses the screen") << "hide";
}

void tst_TouchKeyboard::cancelLeavesTargetUnchanged()
{
    QFETCH(QString, how);
    KeyboardFixture f;
    f.line->setText(QStringLiteral("keep"));
    QSignalSpy selected(&f.keyboard, &TTouchKeyboard::OnSelect);
    f.keyboard.PopupFor(f.line);
    // "Clear" empties the display before typing. Each of the three ways of closing must count as a
    // cancel: there is no write-back and no OnSelect.
    QVERIFY(type(f.popup(), {"Clear", "X", "y"}));
    if (how == "escape")
        QTest::keyClick(f.popup()->Display(), Qt::Key_Escape);
    else if (how == "close")
        f.keyboard.Close();
    else
        f.popup()->close();
    QVERIFY(!f.keyboard.IsOpen());
    QCOMPARE(f.line->text(), QStringLiteral("keep"));
    QCOMPARE(selected.count(), 0);
}

void tst_TouchKeyboard::lineEditEnterConfirms()
{
    KeyboardFixture f;
    f.keyboard.PopupFor(f.line);
    // A single-line target gets no new-line key and the 35 px display; a multi-line target gets 70
    // px.
    QVERIFY(!f.popup()->FindKey(QStringLiteral("↵")));
    QCOMPARE(f.popup()->DisplayHeight(), 35);
    QVERIFY(type(f.popup(), {"A", "b"}));
    // Return in the display confirms the text, as OK does.
    QTest::keyClick(f.popup()->Display(), Qt::Key_Return);
    QVERIFY(!f.keyboard.IsOpen());
    QCOMPARE(f.line->text(), QStringLiteral("Ab"));
}

namespace {

// What a line edit says while it is edited: its signals in order, each with the text it carried.
struct LineEditEar {
    // Each entry records a signal's name followed by the text it carried, so two edits can be
    // compared as plain string lists.
    QStringList heard;
    explicit LineEditEar(QLineEdit *e)
    {
        // Passing the edit as the context object ends these connections when the edit is
        // destroyed.
        QObject::connect(e, &QLineEdit::textEdited, e, [this](const QString &t) { heard << "textEdited " + t; });
        QObject::connect(e, &QLineEdit::textChanged, e, [this](const QString &t) { heard << "textChanged " + t; });
        QObject::connect(e, &QLineEdit::returnPressed, e, [this, e] { heard << "returnPressed " + e->text(); });
        QObject::connect(e, &QLineEdit::editingFinished, e, [this, e] { heard << "editingFinished " + e->text(); });
    }
};

} // namespace

// A form hears the keyboard's OK as it hears keys typed into the field and the field left: the same signals in the
// same order with the same texts, whichever it listens to; a validator judges each character as it judges a key.
void tst_TouchKeyboard::writeBackIsHeardAsTyping_data()
{
    // The columns are the text before editing, an optional validator pattern, the password echo
    // flag, the keys to press, and the expected final text.
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("validator");
    QTest::addColumn<bool>("password");
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("after");
    QTest::newRow("a name") << ""
                            << "" << false << QStringList{"a", "b"} << "ab";
    QTest::newRow("replacing a text") << "old"
                                      << "" << false << QStringList{"Clear", "1", "2"} << "12";
    QTest::newRow("a password") << ""
                                << "" << true << QStringList{"s", "3"} << "s3";
    // Worked row: with the pattern [1-9][0-9]{0,3}, "Clear" removes the "5", "2" is accepted, "."
    // is refused and "4" is appended, which gives "24".
    QTest::newRow("digits only, a dot refused")
        << "5"
        << "[1-9][0-9]{0,3}" << false << QStringList{"Clear", "2", ".", "4"} << "24";
    QTest::newRow("cleared") << "7"
                             << "" << false << QStringList{"Clear"} << "";
}

void tst_TouchKeyboard::writeBackIsHeardAsTyping()
{
    QFETCH(QString, before);
    QFETCH(QString, validator);
    QFETCH(bool, password);
    QFETCH(QStringList, keys);
    QFETCH(QString, after);
    KeyboardFixture f;
    QLineEdit typed(&f.window);
    typed.setGeometry(300, 10, 200, 40);
    typed.show();
    // Both edits get the same validator, echo mode and text. f.line receives the keyboard's
    // write-back and typed receives real key presses, so the two can be compared.
    for (QLineEdit *e : {f.line, &typed}) {
        if (!validator.isEmpty())
            e->setValidator(new QRegularExpressionValidator(QRegularExpression(validator), e));
        if (password)
            e->setEchoMode(QLineEdit::Password);
        e->setText(before);
        // Out of the focus chain: a focus that moves says editingFinished of its own.
        e->setFocusPolicy(Qt::NoFocus);
    }
    const LineEditEar keyboardEar(f.line);
    const LineEditEar keysEar(&typed);

    // The keyboard opens on numbers and "ABC" switches to letters. A key missing from the current
    // layout makes the loop toggle between the numbers and letters layouts before pressing it.
    f.keyboard.PopupForMode(f.line, QString(), kmNumeric);
    QVERIFY(press(f.popup(), "ABC"));
    for (const QString &key : keys) {
        if (!f.popup()->FindKey(key))
            QVERIFY(press(f.popup(), f.popup()->Mode() == kmNumeric ? "ABC" : "123"));
        QVERIFY(press(f.popup(), key));
    }
    QVERIFY(press(f.popup(), "OK"));
    QCOMPARE(f.line->text(), after);

    // The same by keys: select all, delete, each character; then the editing ends.
    QTest::keyClick(&typed, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&typed, Qt::Key_Delete);
    // Only single-character captions are typed, so "Clear" is dropped; the Ctrl+A and Delete above
    // stand in for it.
    const QString wanted = QString(keys.filter(QRegularExpression("^.$")).join(QString()));
    QTest::keyClicks(&typed, wanted);
    QCOMPARE(typed.text(), after);
    // The write-back must produce exactly the signal sequence of real typing, plus one
    // editingFinished. Typing alone does not emit editingFinished here, because the edit has no
    // focus to lose.
    QCOMPARE(keyboardEar.heard, keysEar.heard + QStringList{"editingFinished " + after});
}

// A spin box's line takes the typed number as its value, also when it waits for the end of the editing.
void tst_TouchKeyboard::writeBackIntoASpinBox()
{
    KeyboardFixture f;
    QSpinBox spin(&f.window);
    spin.setRange(1, 99);
    // With keyboard tracking off, the spin box commits its value only when editing ends. Expecting
    // one valueChanged and one editingFinished therefore shows that the write-back ends the
    // editing.
    spin.setKeyboardTracking(false);
    spin.setGeometry(300, 10, 120, 40);
    spin.show();
    QSignalSpy values(&spin, &QSpinBox::valueChanged);
    QSignalSpy finished(&spin, &QSpinBox::editingFinished);
    auto *line = spin.findChild<QLineEdit *>();
    QVERIFY(line);
    // FieldMode picks the numbers layout for a spin box's line, even when English is the fallback.
    QCOMPARE(TTouchKeyboard::FieldMode(line, kmEnglish), kmNumeric);
    f.keyboard.PopupForMode(line, QString(), kmNumeric);
    QVERIFY(type(f.popup(), {"Clear", "4", "2"}));
    QVERIFY(press(f.popup(), "OK"));
    QCOMPARE(spin.value(), 42);
    QCOMPARE(values.count(), 1);
    QCOMPARE(finished.count(), 1);
}

// A memo says textChanged once for the whole text, as a paste does, and the change can be undone.
void tst_TouchKeyboard::writeBackIntoAMemoIsHeard()
{
    KeyboardFixture f;
    f.memo->setPlainText(QStringLiteral("old"));
    QSignalSpy changed(f.memo, &QPlainTextEdit::textChanged);
    f.keyboard.PopupFor(f.memo);
    QVERIFY(type(f.popup(), {"Clear", "N", "e", "w"})); // the first opening has Shift on
    QVERIFY(press(f.popup(), "OK"));
    QCOMPARE(f.memo->toPlainText(), QStringLiteral("New"));
    // Only at least one textChanged is required, not an exact count.
    QVERIFY(changed.count() >= 1);
    // A single undo must restore "old", so the write-back has to be one undoable edit.
    f.memo->undo();
    QCOMPARE(f.memo->toPlainText(), QStringLiteral("old"));
}

void tst_TouchKeyboard::multiLineTargets_data()
{
    QTest::addColumn<bool>("rich");
    QTest::newRow("plain memo") << false;
    QTest::newRow("rich text edit") << true;
}

void tst_TouchKeyboard::multiLineTargets()
{
    QFETCH(bool, rich);
    KeyboardFixture f;
    // Both pointers are cast to QWidget so that the conditional operator has one common type.
    QWidget *target = rich ? static_cast<QWidget *>(f.rich) : static_cast<QWidget *>(f.memo);
    f.keyboard.PopupFor(target);
    QVERIFY(f.popup()->AllowNewLine());
    QVERIFY(f.popup()->FindKey(QStringLiteral("↵")));
    // Worked width: 11 keys of 40 px with a 4 px step, plus 20, gives (40 + 4) * 11 + 20 = 504.
    // That is one column more than the 460 px of the single-line English layout.
    QCOMPARE(f.popup()->DisplayHeight(), 70);
    QCOMPARE(f.popup()->width(), (40 + 4) * 11 + 20);
    QVERIFY(type(f.popup(), {"A", "↵", "b"}));
    // Enter in the display breaks the line too instead of confirming.
    QTest::keyClick(f.popup()->Display(), Qt::Key_Return);
    QVERIFY(f.keyboard.IsOpen());
    QVERIFY(press(f.popup(), "c"));
    QVERIFY(press(f.popup(), "OK"));
    // Shift of the first opening gives "A". The new-line key and Return in the display each break
    // the line, so TargetText reads back "A\nb\nc".
    QCOMPARE(TTouchKeyboard::TargetText(target), QStringLiteral("A\nb\nc"));
}

void tst_TouchKeyboard::geometry_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("firstKey");
    QTest::addColumn<QRect>("firstKeyRect");
    // Title 20 + display 35: navigation row at 65, letter rows from 109, 44 apart.
    QTest::newRow("English") << "line" << int(kmEnglish) << QSize(460, 295) << "q" << QRect(10, 109, 40, 40);
    QTest::newRow("English second row") << "line" << int(kmEnglish) << QSize(460, 295) << "a" << QRect(30, 153, 40, 40);
    // The Shift key is 60 px wide, so "z" starts at 10 + 60 + 5 = 75 on the same row at y = 197.
    QTest::newRow("English shift") << "line" << int(kmEnglish) << QSize(460, 295) << "⇧" << QRect(10, 197, 60, 40);
    QTest::newRow("English z") << "line" << int(kmEnglish) << QSize(460, 295) << "z" << QRect(75, 197, 40, 40);
    QTest::newRow("English space") << "line" << int(kmEnglish) << QSize(460, 295) << "Space"
                                   << QRect(180, 241, 190, 40);
    QTest::newRow("English OK") << "line" << int(kmEnglish) << QSize(460, 295) << "OK" << QRect(370, 241, 80, 40);
    QTest::newRow("caret left") << "line" << int(kmEnglish) << QSize(460, 295) << "<" << QRect(10, 65, 80, 40);
    QTest::newRow("caret right") << "line" << int(kmEnglish) << QSize(460, 295) << ">" << QRect(94, 65, 80, 40);
    QTest::newRow("Clear") << "line" << int(kmEnglish) << QSize(460, 295) << "Clear" << QRect(286, 65, 80, 40);
    QTest::newRow("backspace") << "line" << int(kmEnglish) << QSize(460, 295) << "⌫" << QRect(370, 65, 80, 40);
    // The memo's 70 px display adds 35 px to the height, so 295 becomes 330, and the bottom row
    // moves from 241 to 276.
    QTest::newRow("memo English new line key")
        << "memo" << int(kmEnglish) << QSize(504, 330) << "↵" << QRect(334, 276, 80, 40);
    // The Arabic layout is 538 px wide and its first row starts at x = 5 instead of 10.
    QTest::newRow("Arabic") << "line" << int(kmArabic) << QSize(538, 295) << "ض" << QRect(5, 109, 40, 40);
    QTest::newRow("Arabic centred third row")
        << "line" << int(kmArabic) << QSize(538, 295) << "ئ" << QRect(49, 197, 40, 40);
    QTest::newRow("Arabic space") << "line" << int(kmArabic) << QSize(538, 295) << "Space" << QRect(175, 241, 273, 40);
    QTest::newRow("Arabic OK") << "line" << int(kmArabic) << QSize(538, 295) << "OK" << QRect(453, 241, 80, 40);
    // The numbers layout is widened so that the last key of its third row is not cut off.
    QTest::newRow("numbers") << "line" << int(kmNumeric) << QSize(477, 295) << "'" << QRect(427, 197, 40, 40);
    QTest::newRow("numbers Sym+") << "line" << int(kmNumeric) << QSize(477, 295) << "Sym+" << QRect(10, 197, 60, 40);
}

void tst_TouchKeyboard::geometry()
{
    QFETCH(QString, target);
    QFETCH(int, mode);
    QFETCH(QSize, size);
    QFETCH(QString, firstKey);
    QFETCH(QRect, firstKeyRect);
    KeyboardFixture f;
    f.keyboard.PopupForMode(target == "memo" ? static_cast<QWidget *>(f.memo) : f.line, QString(), TKeyboardMode(mode));
    // The first English opening has Shift on, so it is turned off before measuring; this makes the
    // letter captions match the table.
    if (mode == kmEnglish && f.popup()->Shift())
        QVERIFY(press(f.popup(), "⇧"));
    QCOMPARE(f.popup()->size(), size);
    TKeyButton *key = f.popup()->FindKey(firstKey);
    QVERIFY(key);
    QCOMPARE(key->geometry(), firstKeyRect);
    // Besides the one key in the row, every visible key must lie wholly inside the popup, and a
    // failure names the key's caption.
    for (TKeyButton *k : f.popup()->VisibleKeys())
        QVERIFY2(f.popup()->rect().contains(k->geometry()), qPrintable(k->text()));
}

void tst_TouchKeyboard::arabicTypingRightToLeft()
{
    KeyboardFixture f;
    f.keyboard.PopupForMode(f.line, QString(), kmArabic);
    QCOMPARE(f.popup()->Mode(), kmArabic);
    QVERIFY(!f.popup()->Shift());
    // The Arabic layout opens without Shift and sets right-to-left on both the popup and its
    // display.
    QCOMPARE(f.popup()->layoutDirection(), Qt::RightToLeft);
    QCOMPARE(f.popup()->Display()->layoutDirection(), Qt::RightToLeft);
    // The single "لا" key types two characters, as the expected text shows.
    QVERIFY(type(f.popup(), {"س", "ل", "ا", "م", "Space", "لا"}));
    QVERIFY(press(f.popup(), "OK"));
    QCOMPARE(f.line->text(), QStringLiteral("سلام لا"));
}

void tst_TouchKeyboard::holdCyclesArabicVariants_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("ticks");
    QTest::addColumn<QString>("typed");
    // Every fourth tick moves to the next variant of the held letter. Alef has three variants and
    // is back to itself after 16 ticks, waw has one variant and is back after 8, and "ب" has none.
    QTest::newRow("three ticks change nothing") << "ا" << 3 << "ا";
    QTest::newRow("fourth tick: hamza above") << "ا" << 4 << "أ";
    QTest::newRow("eight ticks: madda") << "ا" << 8 << "آ";
    QTest::newRow("twelve ticks: hamza below") << "ا" << 12 << "إ";
    QTest::newRow("sixteen ticks: back to alef") << "ا" << 16 << "ا";
    QTest::newRow("waw") << "و" << 4 << "ؤ";
    QTest::newRow("waw twice") << "و" << 8 << "و";
    QTest::newRow("ya") << "ي" << 4 << "ئ";
    QTest::newRow("ha") << "ه" << 4 << "ة";
    QTest::newRow("ta marbuta key") << "ة" << 4 << "ه";
    QTest::newRow("no variants") << "ب" << 8 << "ب";
}

void tst_TouchKeyboard::holdCyclesArabicVariants()
{
    QFETCH(QString, key);
    QFETCH(int, ticks);
    QFETCH(QString, typed);
    KeyboardFixture f;
    f.keyboard.PopupForMode(f.line, QString(), kmArabic);
    TKeyButton *button = f.popup()->FindKey(key);
    QVERIFY(button);
    // Pressing starts the touch timer. The test then calls TouchTimerTimer directly instead of
    // waiting, and the key's caption changes to the current variant.
    QTest::mousePress(button, Qt::LeftButton);
    QVERIFY(f.popup()->TouchTimer()->isActive());
    for (int i = 0; i < ticks; ++i)
        f.popup()->TouchTimerTimer();
    QCOMPARE(button->text(), typed);
    // Releasing stops the timer and types the caption showing at that moment.
    QTest::mouseRelease(button, Qt::LeftButton);
    QVERIFY(!f.popup()->TouchTimer()->isActive());
    QCOMPARE(f.popup()->GetText(), typed);
    // The changed caption stays until the next layout.
    QCOMPARE(button->text(), typed);
    // Switching to numbers and back rebuilds the layout, so the key with its original caption is
    // found again.
    QVERIFY(press(f.popup(), "123"));
    QVERIFY(press(f.popup(), "ABC"));
    QVERIFY(f.popup()->FindKey(key));
}

void tst_TouchKeyboard::holdWithTheRealTimer()
{
    KeyboardFixture f;
    f.keyboard.PopupForMode(f.line, QString(), kmArabic);
    // This slot runs the real timer at 150 ms and waits up to 20 s for keyVariantShown.
    QCOMPARE(f.popup()->TouchTimer()->interval(), 150);
    TKeyButton *alef = f.popup()->FindKey(QStringLiteral("ا"));
    QVERIFY(alef);
    QSignalSpy variants(f.popup(), &TKeyboardPopup::keyVariantShown);
    QSignalSpy ticks(f.popup()->TouchTimer(), &QTimer::timeout);
    QTest::mousePress(alef, Qt::LeftButton);
    QVERIFY(variants.wait(20000));
    // The variant shows at the hold's fourth tick, not before.
    QVERIFY2(ticks.count() >= TKeyboardPopup::HoldTicks, qPrintable(QString::number(ticks.count())));
    QCOMPARE(variants.at(0).at(0).toString(), QStringLiteral("أ"));
    QTest::mouseRelease(alef, Qt::LeftButton);
    QVERIFY(press(f.popup(), "OK"));
    QCOMPARE(f.line->text(), QStringLiteral("أ"));
}

void tst_TouchKeyboard::holdDoesNothingOutsideArabic()
{
    KeyboardFixture f;
    // On the numbers layout, hold ticks change nothing, and the release types "1" once.
    f.keyboard.PopupForMode(f.line, QString(), kmNumeric);
    TKeyButton *one = f.popup()->FindKey(QStringLiteral("1"));
    QTest::mousePress(one, Qt::LeftButton);
    for (int i = 0; i < 8; ++i)
        f.popup()->TouchTimerTimer();
    QTest::mouseRelease(one, Qt::LeftButton);
    QCOMPARE(f.popup()->GetText(), QStringLiteral("1"));
}

void tst_TouchKeyboard::numbersAndBackReturnToTheLastLanguage()
{
    KeyboardFixture f;
    f.keyboard.PopupForMode(f.line, QString(), kmArabic);
    // "123" switches from Arabic to the numbers layout, which is left-to-right. "ABC" then returns
    // to the last language, Arabic.
    QVERIFY(press(f.popup(), "123"));
    QCOMPARE(f.popup()->Mode(), kmNumeric);
    QCOMPARE(f.popup()->layoutDirection(), Qt::LeftToRight);
    QVERIFY(type(f.popup(), {"1", "2", "."}));
    QVERIFY(press(f.popup(), "ABC"));
    QCOMPARE(f.popup()->Mode(), kmArabic);
    QVERIFY(f.popup()->FindKey(QStringLiteral("ض")));

    // The globe on the numbers layout only changes the language "ABC" returns to.
    QVERIFY(press(f.popup(), "123"));
    QVERIFY(press(f.popup(), "🌐"));
    QCOMPARE(f.popup()->Mode(), kmNumeric);
    QCOMPARE(f.popup()->LastLangMode(), kmEnglish);
    QVERIFY(press(f.popup(), "ABC"));
    QCOMPARE(f.popup()->Mode(), kmEnglish);
    // English reached through "ABC" has Shift off, and the text "12." typed earlier survives the
    // layout switches.
    QVERIFY(!f.popup()->Shift());
    QCOMPARE(f.popup()->GetText(), QStringLiteral("12."));
}

void tst_TouchKeyboard::globeAlwaysSwitchesLanguage()
{
    KeyboardFixture f;
    // Opened straight in Arabic, the first press of the globe goes to English.
    f.keyboard.PopupForMode(f.line, QString(), kmArabic);
    // The globe toggles between English and Arabic on each press.
    QVERIFY(press(f.popup(), "🌐"));
    QCOMPARE(f.popup()->Mode(), kmEnglish);
    QVERIFY(press(f.popup(), "🌐"));
    QCOMPARE(f.popup()->Mode(), kmArabic);
    f.keyboard.Close();
    // A later opening in English after a session that ended in Arabic still switches on the first press.
    f.keyboard.PopupForMode(f.line, QString(), kmEnglish);
    QCOMPARE(f.popup()->Mode(), kmEnglish);
    QVERIFY(press(f.popup(), "🌐"));
    QCOMPARE(f.popup()->Mode(), kmArabic);
}

void tst_TouchKeyboard::symbolsTypeTheirOwnCharacters()
{
    KeyboardFixture f;
    f.keyboard.PopupForMode(f.line, QString(), kmNumeric);
    // The numbers layout has "@" but no "[". "Sym+" replaces them with the symbols, and the
    // switching key's caption becomes "Sym".
    QVERIFY(f.popup()->FindKey(QStringLiteral("@")));
    QVERIFY(!f.popup()->FindKey(QStringLiteral("[")));
    QVERIFY(press(f.popup(), "Sym+"));
    QVERIFY(f.popup()->SymbolMode());
    QVERIFY(f.popup()->FindKey(QStringLiteral("Sym")));
    QVERIFY(f.popup()->FindKey(QStringLiteral("€")));
    QVERIFY(!f.popup()->FindKey(QStringLiteral("@")));
    // "<" and ">" of the symbols type themselves; the caret keys are separate keys with the same captions.
    QList<TKeyButton *> lessThan;
    for (TKeyButton *k : f.popup()->VisibleKeys())
        if (k->text() == "<")
            lessThan << k;
    QCOMPARE(lessThan.size(), 2);
    // Of the two "<" keys, only the one with the krChar role is clicked, and the result "<€{"
    // shows that it typed its character instead of moving the caret.
    for (TKeyButton *k : lessThan)
        if (k->Role() == TKeyButton::krChar)
            QTest::mouseClick(k, Qt::LeftButton);
    QVERIFY(type(f.popup(), {"€", "{"}));
    QVERIFY(press(f.popup(), "Sym"));
    QVERIFY(!f.popup()->SymbolMode());
    QVERIFY(press(f.popup(), "OK"));
    QCOMPARE(f.line->text(), QStringLiteral("<€{"));
}

void tst_TouchKeyboard::switchingLayoutClearsShiftAndSymbols()
{
    KeyboardFixture f;
    f.keyboard.PopupFor(f.line);
    // Shift is cleared by switching to numbers, symbols are cleared by "ABC", and the next "123"
    // shows "Sym+" again.
    QVERIFY(f.popup()->Shift());
    QVERIFY(press(f.popup(), "123"));
    QVERIFY(!f.popup()->Shift());
    QVERIFY(press(f.popup(), "Sym+"));
    QVERIFY(press(f.popup(), "ABC"));
    QVERIFY(!f.popup()->SymbolMode());
    QVERIFY(press(f.popup(), "123"));
    QVERIFY(f.popup()->FindKey(QStringLiteral("Sym+")));
}

void tst_TouchKeyboard::caretKeys()
{
    KeyboardFixture f;
    f.line->setText(QStringLiteral("abc"));
    f.keyboard.PopupFor(f.line);
    // Worked caret moves: in "abc" the caret starts at 3, two "<" take it to 1, and "x" gives
    // "axbc". From 2, four "<" stop at 0, and "y" gives "yaxbc".
    QVERIFY(press(f.popup(), "⇧"));
    QVERIFY(type(f.popup(), {"<", "<", "x"}));
    QCOMPARE(f.popup()->GetText(), QStringLiteral("axbc"));
    QVERIFY(type(f.popup(), {"<", "<", "<", "<", "y"})); // stops at the start
    QCOMPARE(f.popup()->GetText(), QStringLiteral("yaxbc"));
    // With a selection the caret first goes to the selection's end, then one further.
    auto *memo = qobject_cast<QPlainTextEdit *>(f.popup()->Display());
    QVERIFY(memo);
    QTextCursor c = memo->textCursor();
    c.setPosition(1);
    c.setPosition(3, QTextCursor::KeepAnchor);
    memo->setTextCursor(c);
    QVERIFY(type(f.popup(), {">", "z"}));
    QCOMPARE(f.popup()->GetText(), QStringLiteral("yaxbzc"));
    QVERIFY(type(f.popup(), {">", ">", ">", "w"})); // stops at the end
    QCOMPARE(f.popup()->GetText(), QStringLiteral("yaxbzcw"));
}

void tst_TouchKeyboard::caretKeysAreMirroredInArabic()
{
    KeyboardFixture f;
    f.line->setText(QStringLiteral("بت"));
    f.keyboard.PopupForMode(f.line, QString(), kmArabic);
    // Right to left, ">" moves towards the start of the text.
    QVERIFY(type(f.popup(), {">", "س"}));
    QCOMPARE(f.popup()->GetText(), QStringLiteral("بست"));
    QVERIFY(type(f.popup(), {"<", "<", "ن"}));
    QCOMPARE(f.popup()->GetText(), QStringLiteral("بستن"));
}

void tst_TouchKeyboard::backspaceAndClear()
{
    KeyboardFixture f;
    f.line->setText(QStringLiteral("hello"));
    f.keyboard.PopupFor(f.line);
    // Backspace first removes the last character of "hello". With the selection 1..3 ("el") of
    // "hell", it removes the selection, leaving "hl". After "Clear", backspace on an empty display
    // changes nothing.
    QVERIFY(press(f.popup(), "⌫"));
    QCOMPARE(f.popup()->GetText(), QStringLiteral("hell"));
    auto *memo = qobject_cast<QPlainTextEdit *>(f.popup()->Display());
    QTextCursor c = memo->textCursor();
    c.setPosition(1);
    c.setPosition(3, QTextCursor::KeepAnchor);
    memo->setTextCursor(c);
    QVERIFY(press(f.popup(), "⌫"));
    QCOMPARE(f.popup()->GetText(), QStringLiteral("hl"));
    QVERIFY(press(f.popup(), "Clear"));
    QCOMPARE(f.popup()->GetText(), QString());
    QVERIFY(press(f.popup(), "⌫")); // nothing left to delete
    QCOMPARE(f.popup()->GetText(), QString());
}

void tst_TouchKeyboard::placementBelowAboveAndInsideTheScreen()
{
    KeyboardFixture f;
    const QRect work = f.window.screen()->availableGeometry();
    // The window fills the available screen area, so each edit can be placed against the edges of
    // the work area.
    f.window.setGeometry(work);
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));

    // Room below: under the edit, a quarter of the keyboard's width to its left, kept 10 px inside.
    f.line->setGeometry(300, 50, 200, 40);
    f.keyboard.PopupFor(f.line);
    QPoint p = f.line->mapToGlobal(QPoint(0, f.line->height()));
    // With room below, the popup's left edge is a quarter of its width left of the edit, and its
    // top is 5 px under the edit's bottom.
    QCOMPARE(f.popup()->pos(), QPoint(p.x() - f.popup()->width() / 4, p.y() + 5));
    f.keyboard.Close();

    f.line->setGeometry(5, 50, 200, 40);
    f.keyboard.PopupFor(f.line);
    QCOMPARE(f.popup()->x(), work.left() + 10);
    f.keyboard.Close();

    // Near the bottom of the work area the keyboard opens above the edit.
    f.line->setGeometry(300, work.height() - 60, 200, 40);
    f.keyboard.PopupFor(f.line);
    p = f.line->mapToGlobal(QPoint(0, f.line->height()));
    QCOMPARE(f.popup()->y(), p.y() - f.line->height() - f.popup()->height() - 10);
    QVERIFY(f.popup()->geometry().bottom() < f.line->mapToGlobal(QPoint(0, 0)).y());
    f.keyboard.Close();

    // Near the right edge it is pulled back inside.
    f.line->setGeometry(work.width() - 120, 50, 100, 40);
    f.keyboard.PopupFor(f.line);
    QCOMPARE(f.popup()->x() + f.popup()->width(), work.x() + work.width() - 10);
    f.keyboard.Close();

    // A memo with room for the keyboard neither below nor above: beside it, never over it.
    const QRect tall(0, work.height() / 2 - 200, 200, 400);
    for (const int x : {20, work.width() - 220}) {
        f.memo->setGeometry(tall.translated(x, 0));
        f.keyboard.PopupFor(f.memo);
        const QRect memo(f.memo->mapToGlobal(QPoint(0, 0)), f.memo->size());
        QVERIFY2(!f.popup()->geometry().intersects(memo), qPrintable(QStringLiteral("memo at %1").arg(x)));
        QVERIFY(work.contains(f.popup()->geometry()));
        f.keyboard.Close();
    }
}

// A memo in the middle of a dialog, too tall for the keyboard above or below it and too wide for it beside: the dialog
// moves while the keyboard is up, so that the memo stays in sight, and goes back when it closes.
void tst_TouchKeyboard::dialogMakesRoomForItsMemo()
{
    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    QDialog dialog;
    auto *layout = new QVBoxLayout(&dialog);
    auto *memo = new QPlainTextEdit(&dialog);
    // The memo is left only 200 px narrower than the work area, so there is no room beside it, and
    // it is a third of the height tall.
    memo->setMinimumSize(work.width() - 200, work.height() / 3);
    layout->addWidget(memo);
    dialog.adjustSize();
    dialog.move(work.center() - dialog.rect().center());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    const QPoint home = dialog.pos();
    TTouchKeyboard keyboard;
    keyboard.SetKeyWidth(48);
    keyboard.SetKeyHeight(48);
    keyboard.PopupFor(memo);
    QVERIFY(keyboard.IsOpen());
    const QRect field(memo->mapToGlobal(QPoint(0, 0)), memo->size());
    QVERIFY(!keyboard.Popup()->geometry().intersects(field));
    QVERIFY(work.contains(keyboard.Popup()->geometry()));
    QVERIFY(dialog.pos() != home);
    keyboard.Close();
    // Close must put the dialog back exactly where it was shown.
    QCOMPARE(dialog.pos(), home);
}

void tst_TouchKeyboard::passwordTargetsAreNeverShownInClear()
{
    KeyboardFixture f;
    f.line->setEchoMode(QLineEdit::Password);
    f.line->setText(QStringLiteral("secret"));
    f.keyboard.PopupFor(f.line);
    // For a password target, the display is a visible QLineEdit in Password echo mode, and no
    // QPlainTextEdit in the popup may hold the text.
    QVERIFY(f.popup()->TextMasked());
    auto *display = qobject_cast<QLineEdit *>(f.popup()->Display());
    QVERIFY(display);
    QCOMPARE(display->echoMode(), QLineEdit::Password);
    QVERIFY(display->isVisible());
    for (QPlainTextEdit *memo : f.popup()->findChildren<QPlainTextEdit *>())
        QVERIFY(memo->toPlainText().isEmpty());
    QVERIFY(press(f.popup(), "X"));
    QVERIFY(press(f.popup(), "OK"));
    // The display starts with the target's "secret"; "X" comes from Shift of the first opening and
    // is appended.
    QCOMPARE(f.line->text(), QStringLiteral("secretX"));
    // After OK, the masked display is emptied.
    QVERIFY(display->text().isEmpty());
    // The next opening for a plain edit goes back to the ordinary display.
    f.keyboard.PopupFor(f.memo);
    QVERIFY(!f.popup()->TextMasked());
    QVERIFY(qobject_cast<QPlainTextEdit *>(f.popup()->Display()));
}

void tst_TouchKeyboard::retargetingWritesOnlyTheLastTarget()
{
    KeyboardFixture f;
    QLineEdit other(&f.window);
    other.setGeometry(300, 10, 100, 40);
    other.show();
    f.line->setText(QStringLiteral("one"));
    f.keyboard.PopupFor(f.line);
    // A second PopupFor while the keyboard is open retargets it. Only the last target receives the
    // text, and the first keeps "one".
    f.keyboard.PopupFor(&other);
    QVERIFY(f.keyboard.IsOpen());
    QCOMPARE(f.keyboard.Target(), &other);
    QVERIFY(type(f.popup(), {"k"}));
    QVERIFY(press(f.popup(), "OK"));
    QCOMPARE(other.text(), QStringLiteral("k"));
    QCOMPARE(f.line->text(), QStringLiteral("one"));
}

void tst_TouchKeyboard::destroyedTargetIsForgotten()
{
    KeyboardFixture f;
    auto *doomed = new QLineEdit(&f.window);
    doomed->show();
    QSignalSpy selected(&f.keyboard, &TTouchKeyboard::OnSelect);
    f.keyboard.PopupFor(doomed);
    // The target is deleted while the popup is open. OK must then close the keyboard without
    // emitting OnSelect.
    delete doomed;
    QVERIFY(press(f.popup(), "OK"));
    QCOMPARE(selected.count(), 0);
    QVERIFY(!f.keyboard.IsOpen());
}

void tst_TouchKeyboard::attachedEditOpensOnClick()
{
    KeyboardFixture f;
    // Attach stores a title and a mode per edit, and a click on an attached edit opens the
    // keyboard with them. The memo, attached without a mode, opens in English.
    f.keyboard.Attach(f.line, QStringLiteral("Phone"), kmNumeric);
    f.keyboard.Attach(f.memo, QStringLiteral("Notes"));
    QTest::mouseClick(f.line, Qt::LeftButton);
    QVERIFY(f.keyboard.IsOpen());
    QCOMPARE(f.popup()->Mode(), kmNumeric);
    QCOMPARE(f.popup()->Title(), QStringLiteral("Phone"));
    QVERIFY(type(f.popup(), {"0", "5"}));
    QVERIFY(press(f.popup(), "OK"));
    QCOMPARE(f.line->text(), QStringLiteral("05"));

    // A QPlainTextEdit takes mouse input on its viewport, so the click goes there.
    QTest::mouseClick(f.memo->viewport(), Qt::LeftButton);
    QVERIFY(f.keyboard.IsOpen());
    QCOMPARE(f.popup()->Title(), QStringLiteral("Notes"));
    QCOMPARE(f.popup()->Mode(), kmEnglish);
    f.keyboard.Close();

    // After Detach, a click on the edit no longer opens the keyboard.
    f.keyboard.Detach(f.line);
    QTest::mouseClick(f.line, Qt::LeftButton);
    QVERIFY(!f.keyboard.IsOpen());
}

QTEST_MAIN(tst_TouchKeyboard)
#include "tst_touchkeyboard.moc"
