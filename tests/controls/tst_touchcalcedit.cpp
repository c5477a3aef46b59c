/*
 * Exercises TTouchCalcEdit, a read-only, right-aligned money edit holding a TMoney value, and the
 * TCalcPopup calculator it opens on a click. The value is formatted with ',' groups and '.'
 * decimals whatever the default locale, clamped to optional minimum and maximum limits, and
 * rounded half away from zero on decimal values. OnChange fires only when the value really
 * changes. In the popup, OK or Return writes the result back through the same clamping, while
 * Escape or closing discards it. CalcFixture shows an edit inside a window so clicks open the
 * popup, and clickKeys presses its keys by caption.
 */
#include "controls/TouchControlsCommon.h"
#include "controls/UTouchCalcEdit.h"

#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QtTest>

// Parses a test literal into TMoney and unwraps the parse result; every literal passed here is a
// valid number.
static TMoney money(const char *text)
{
    return TMoney::parse(QString::fromLatin1(text)).value();
}

// A window holding one calculator edit, shown the way a payment screen shows it.
struct CalcFixture {
    // window is declared before edit, so it is constructed first and can parent the edit, which it
    // then owns and deletes.
    QWidget window;
    TTouchCalcEdit *edit = new TTouchCalcEdit(&window);

    CalcFixture()
    {
        // Fixed geometry gives the clicks and the popup placement known coordinates.
        window.setGeometry(20, 20, 600, 400);
        edit->setGeometry(20, 20, 240, 48);
        window.show();
    }
    ~CalcFixture()
    {
        // CalcPopup() is null until the first opening, hence the check; an open popup is hidden
        // before the window goes.
        if (edit->CalcPopup())
            edit->CalcPopup()->hide();
    }

    TCalcPopup *open()
    {
        // A plain left click on the edit opens the calculator; the popup is returned for the test
        // to press, and it can be null if none opened.
        QTest::mouseClick(edit, Qt::LeftButton);
        return edit->CalcPopup();
    }
};

static bool clickKeys(TCalcPopup *popup, const QStringList &captions)
{
    // Keys are pressed in order. At the first caption with no key, the caption is logged and false
    // is returned, so the caller's QVERIFY fails after the earlier keys were already clicked.
    for (const QString &c : captions) {
        QPushButton *key = popup->Key(c);
        if (!key) {
            qWarning() << "no key" << c;
            return false;
        }
        QTest::mouseClick(key, Qt::LeftButton);
    }
    return true;
}

class tst_TouchCalcEdit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void text_data();
    void text();
    void textIgnoresTheMachineLocale();
    void decimalsAreKeptWithinZeroToFour();
    void limits();
    void changeFiresOnlyOnARealChange();
    void rounding_data();
    void rounding();
    void longDoubleValuesEnterExactly_data();
    void longDoubleValuesEnterExactly();
    void calculatorKeys_data();
    void calculatorKeys();
    void keyboardKeys();
    void okWritesTheClampedValue();
    void escapeAndOutsideClickChangeNothing();
    void pressOpensTheCalculatorOnlyWithItsButton();
    void popupIsResetOnEveryOpening();
    void margins();
    void placement();
    void buttonStyle();
};

void tst_TouchCalcEdit::text_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("new edit") << 2 << "0"
                              << "0.00";
    QTest::newRow("three decimals") << 3 << "1234.5"
                                    << "1,234.500";
    QTest::newRow("no decimals rounds half away") << 0 << "1234.5"
                                                  << "1,235";
    QTest::newRow("negative") << 2 << "-1234.5"
                              << "-1,234.50";
    QTest::newRow("millions") << 2 << "1234567.891"
                              << "1,234,567.89";
    // 1.005 and -0.005 show the rounding works on the decimal value and away from zero: the half
    // goes up to 1.01 and down to -0.01.
    QTest::newRow("decimal half") << 2 << "1.005"
                                  << "1.01";
    QTest::newRow("negative decimal half") << 2 << "-0.005"
                                           << "-0.01";
    QTest::newRow("four decimals") << 4 << "1.0005"
                                   << "1.0005";
}

void tst_TouchCalcEdit::text()
{
    QFETCH(int, decimals);
    QFETCH(QString, value);
    QFETCH(QString, text);
    TTouchCalcEdit edit;
    // Checked before SetCurrencyDecimals: a new edit shows two decimals.
    QCOMPARE(edit.text(), QStringLiteral("0.00"));
    edit.SetCurrencyDecimals(decimals);
    edit.SetExactValue(TMoney::parse(value).value());
    QCOMPARE(edit.text(), text);
    // The edit is read-only and right-aligned; only the horizontal part of alignment() is
    // compared.
    QVERIFY(edit.isReadOnly());
    QCOMPARE(edit.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
}

void tst_TouchCalcEdit::textIgnoresTheMachineLocale()
{
    const QLocale saved;
    // German uses '.' for groups and ',' for decimals; the edit is created and given its value
    // under that default locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TTouchCalcEdit edit;
    edit.SetValue(1234.5L);
    // Restored before the compare, because a failing QCOMPARE returns at once and would otherwise
    // leave the locale set for later tests.
    QLocale::setDefault(saved);
    QCOMPARE(edit.text(), QStringLiteral("1,234.50"));
}

void tst_TouchCalcEdit::decimalsAreKeptWithinZeroToFour()
{
    TTouchCalcEdit edit;
    QSignalSpy changed(&edit, &TTouchCalcEdit::OnChange);
    // 7 is clamped to the upper bound 4, and -3 to 0. The text is reformatted each time, but
    // OnChange stays silent because the value itself is still zero.
    edit.SetCurrencyDecimals(7);
    QCOMPARE(edit.CurrencyDecimals(), 4);
    QCOMPARE(edit.text(), QStringLiteral("0.0000"));
    edit.SetCurrencyDecimals(-3);
    QCOMPARE(edit.CurrencyDecimals(), 0);
    QCOMPARE(edit.text(), QStringLiteral("0"));
    QCOMPARE(changed.count(), 0);
}

void tst_TouchCalcEdit::limits()
{
    TTouchCalcEdit edit;
    edit.SetMinValue(money("5"));
    QCOMPARE(edit.ExactValue(), money("5")); // the current value is clamped at once
    edit.SetExactValue(money("2"));
    QCOMPARE(edit.ExactValue(), money("5"));
    // With the maximum still zero, a large value is taken as it is.
    edit.SetExactValue(money("1000000"));
    QCOMPARE(edit.ExactValue(), money("1000000"));

    // A maximum below the minimum lowers the minimum, and the value follows.
    edit.SetMaxValue(money("3"));
    QCOMPARE(edit.MinValue(), money("3"));
    QCOMPARE(edit.ExactValue(), money("3"));

    // A minimum above the maximum raises the maximum.
    edit.SetMinValue(money("10"));
    QCOMPARE(edit.MaxValue(), money("10"));
    QCOMPARE(edit.ExactValue(), money("10"));

    // Zero is "no limit", also for the maximum.
    edit.SetMaxValue(TMoney());
    edit.SetMinValue(TMoney());
    edit.SetExactValue(money("-7.25"));
    QCOMPARE(edit.ExactValue(), money("-7.25"));
}

void tst_TouchCalcEdit::changeFiresOnlyOnARealChange()
{
    TTouchCalcEdit edit;
    QSignalSpy changed(&edit, &TTouchCalcEdit::OnChange);
    // Setting the same amount twice emits OnChange once.
    edit.SetExactValue(money("5"));
    edit.SetExactValue(money("5"));
    QCOMPARE(changed.count(), 1);
    // A long double equal to the held 5 is no change either. 5.5 is a change, and Value() returns
    // it as a long double.
    edit.SetValue(5.0L);
    QCOMPARE(changed.count(), 1);
    edit.SetValue(5.5L);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(edit.Value(), 5.5L);
}

void tst_TouchCalcEdit::rounding_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("currencyDecimals");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    QTest::newRow("2.5 to 0") << "2.5" << 2 << 0 << "3";
    QTest::newRow("-2.5 to 0") << "-2.5" << 2 << 0 << "-3";
    QTest::newRow("1.0005 to 3") << "1.0005" << 2 << 3 << "1.001";
    QTest::newRow("-1.0005 to 3") << "-1.0005" << 2 << 3 << "-1.001";
    // 1.0004 to three places drops the 4 and leaves 1.000, written here as 1.
    QTest::newRow("1.0004 to 3") << "1.0004" << 2 << 3 << "1";
    QTest::newRow("1.005 to 2") << "1.005" << 2 << 2 << "1.01";
    QTest::newRow("1.2345 to 3") << "1.2345" << 2 << 3 << "1.235";
    QTest::newRow("2.675 to 2") << "2.675" << 2 << 2 << "2.68";
    QTest::newRow("0.0005 to 3") << "0.0005" << 2 << 3 << "0.001";
    // A negative count falls back to the currency decimals: with 3 of them, 12.3456 rounds to
    // 12.346.
    QTest::newRow("negative count uses the currency decimals") << "12.3456" << 3 << -1 << "12.346";
    // Asking for four or more decimals returns the value as it is.
    QTest::newRow("four decimals keep the value") << "12.3456" << 2 << 4 << "12.3456";
    QTest::newRow("more than four keep the value") << "12.3456" << 2 << 6 << "12.3456";
}

void tst_TouchCalcEdit::rounding()
{
    QFETCH(QString, value);
    QFETCH(int, currencyDecimals);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    TTouchCalcEdit edit;
    edit.SetCurrencyDecimals(currencyDecimals);
    edit.SetExactValue(TMoney::parse(value).value());
    // ExactRoundedValue gives a TMoney compared exactly; GetRoundedValue gives a floating value
    // that must equal the double parsed from the same expected text.
    QCOMPARE(edit.ExactRoundedValue(decimals), TMoney::parse(expected).value());
    QCOMPARE(double(edit.GetRoundedValue(decimals)), expected.toDouble());
}

void tst_TouchCalcEdit::longDoubleValuesEnterExactly_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");
    // Each of these rounds the wrong way when the rounding is done on the binary number.
    QTest::newRow("1.0005 to 3") << 1.0005 << 3 << "1.001";
    QTest::newRow("1.005 to 2") << 1.005 << 2 << "1.01";
    QTest::newRow("2.675 to 2") << 2.675 << 2 << "2.68";
    QTest::newRow("1.2345 to 3") << 1.2345 << 3 << "1.235";
}

void tst_TouchCalcEdit::longDoubleValuesEnterExactly()
{
    QFETCH(double, value);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    TTouchCalcEdit edit;
    // The double is widened to long double and passed through SetValue; each row then expects the
    // decimal result, for example 1.005 to two places gives 1.01.
    edit.SetValue((long double)value);
    QCOMPARE(edit.ExactRoundedValue(decimals), TMoney::parse(expected).value());
}

void tst_TouchCalcEdit::calculatorKeys_data()
{
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("display");
    QTest::newRow("leading zeros dropped") << QStringList{"0", "0", "7"} << "7";
    QTest::newRow("point first") << QStringList{"."} << "0.";
    QTest::newRow("one point only") << QStringList{"1", ".", ".", "5"} << "1.5";
    // An operation whose right operand is zero is dropped: 9 / 0 = leaves 9 on the display.
    QTest::newRow("division by zero ignored") << QStringList{"9", "/", "0", "="} << "9";
    // No precedence: 2+3 is worked out when * is pressed, giving 5*4 = 20 rather than 14.
    QTest::newRow("left to right") << QStringList{"2", "+", "3", "*", "4", "="} << "20";
    // Backspace on -5 shows 0, not a lone minus sign.
    QTest::newRow("backspace on -5") << QStringList{"5", "+/-", "BS"} << "0";
    QTest::newRow("negate") << QStringList{"9", "+/-"} << "-9";
    QTest::newRow("negate zero") << QStringList{"+/-"} << "0";
    QTest::newRow("clear") << QStringList{"4", "+", "4", "C"} << "0";
    QTest::newRow("clear forgets the operator") << QStringList{"4", "+", "C", "3", "="} << "3";
    QTest::newRow("exact decimals") << QStringList{".", "1", "+", ".", "2", "="} << "0.3";
    QTest::newRow("subtraction below zero") << QStringList{"5", "-", "8", "="} << "-3";
    // Division results are rounded to four decimals, half up: 10/3 gives 3.3333 and 2/3 gives
    // 0.6667.
    QTest::newRow("division rounds at four places") << QStringList{"1", "0", "/", "3", "="} << "3.3333";
    QTest::newRow("two thirds rounds up") << QStringList{"2", "/", "3", "="} << "0.6667";
    QTest::newRow("multiplication of decimals") << QStringList{"1", ".", "5", "*", "1", ".", "5", "="} << "2.25";
    // Digits past the fourth decimal are ignored, so the 6 is dropped.
    QTest::newRow("no fifth decimal") << QStringList{"1", ".", "2", "3", "4", "5", "6"} << "1.2345";
    QTest::newRow("backspace") << QStringList{"1", "2", "3", "BS"} << "12";
    QTest::newRow("digit after a result starts a new number") << QStringList{"2", "+", "2", "=", "7"} << "7";
    // 9000000000 * 9000000 is refused and the display keeps the left operand.
    QTest::newRow("overflow leaves the left operand")
        << QStringList{"9", "0", "0", "0", "0", "0", "0", "0", "0", "0", "*", "9", "0", "0", "0", "0", "0", "0", "="}
        << "9000000000";
}

void tst_TouchCalcEdit::calculatorKeys()
{
    QFETCH(QStringList, keys);
    QFETCH(QString, display);
    CalcFixture f;
    TCalcPopup *popup = f.open();
    // The popup starts from the edit's value, which is 0 for a new edit.
    QVERIFY(popup && popup->isVisible());
    QCOMPARE(popup->DisplayText(), QStringLiteral("0"));
    QVERIFY(clickKeys(popup, keys));
    QCOMPARE(popup->DisplayText(), display);
}

void tst_TouchCalcEdit::keyboardKeys()
{
    CalcFixture f;
    TCalcPopup *popup = f.open();
    // After an operator the display shows the operand being typed, so 12+3 shows 3.
    QTest::keyClicks(popup, QStringLiteral("12+3"));
    QCOMPARE(popup->DisplayText(), QStringLiteral("3"));
    // Keypad digits count the same as the main row: 7 is appended to 3.
    QTest::keyClick(popup, Qt::Key_7, Qt::KeypadModifier);
    QCOMPARE(popup->DisplayText(), QStringLiteral("37"));
    QTest::keyClick(popup, Qt::Key_Backspace);
    QCOMPARE(popup->DisplayText(), QStringLiteral("3"));
    // ',' from the keyboard is taken as the decimal point.
    QTest::keyClicks(popup, QStringLiteral(",5"));
    QCOMPARE(popup->DisplayText(), QStringLiteral("3.5"));
    QTest::keyClicks(popup, QStringLiteral("="));
    QCOMPARE(popup->DisplayText(), QStringLiteral("15.5"));
    QTest::keyClicks(popup, QStringLiteral("c"));
    QCOMPARE(popup->DisplayText(), QStringLiteral("0"));
    QTest::keyClicks(popup, QStringLiteral("6*2"));
    // The spy starts after the typing, so it counts only the write done by Return.
    QSignalSpy changed(f.edit, &TTouchCalcEdit::OnChange);
    QTest::keyClick(popup, Qt::Key_Return);
    QVERIFY(!popup->isVisible());
    QCOMPARE(f.edit->ExactValue(), money("12"));
    QCOMPARE(f.edit->text(), QStringLiteral("12.00"));
    QCOMPARE(changed.count(), 1);
}

void tst_TouchCalcEdit::okWritesTheClampedValue()
{
    CalcFixture f;
    f.edit->SetMinValue(money("5"));
    QSignalSpy changed(f.edit, &TTouchCalcEdit::OnChange);
    QSignalSpy hidden(f.edit, &TTouchCalcEdit::OnHideCalc);
    TCalcPopup *popup = f.open();
    // The popup opens with 5, because setting the minimum already raised the value from 0 to 5.
    QCOMPARE(popup->DisplayText(), QStringLiteral("5"));
    // 2 is below the minimum, so OK writes back 5, the value the edit already had, and no OnChange
    // is sent.
    QVERIFY(clickKeys(popup, {"C", "2", "OK"}));
    QVERIFY(!popup->isVisible());
    QCOMPARE(f.edit->ExactValue(), money("5"));
    QCOMPARE(changed.count(), 0); // it was 5 already

    // The same popup comes back, so the earlier pointer is used without reading the return value.
    f.open();
    QVERIFY(clickKeys(popup, {"1", "2", "+", "0", ".", "5", "OK"})); // OK finishes the pending sum
    QCOMPARE(f.edit->ExactValue(), money("12.5"));
    QCOMPARE(changed.count(), 1);
    // OnHideCalc fired once for each closing through OK.
    QCOMPARE(hidden.count(), 2);
}

void tst_TouchCalcEdit::escapeAndOutsideClickChangeNothing()
{
    CalcFixture f;
    f.edit->SetExactValue(money("3"));
    QSignalSpy changed(f.edit, &TTouchCalcEdit::OnChange);
    QSignalSpy hidden(f.edit, &TTouchCalcEdit::OnHideCalc);
    TCalcPopup *popup = f.open();
    QVERIFY(clickKeys(popup, {"9", "9"}));
    // Escape hides the popup without writing the typed 99.
    QTest::keyClick(popup, Qt::Key_Escape);
    QVERIFY(!popup->isVisible());
    QCOMPARE(hidden.count(), 1);
    f.open();
    QVERIFY(clickKeys(popup, {"4"}));
    popup->close(); // what a touch outside the popup does
    QCOMPARE(hidden.count(), 2);
    QCOMPARE(f.edit->ExactValue(), money("3"));
    QCOMPARE(changed.count(), 0);
}

void tst_TouchCalcEdit::pressOpensTheCalculatorOnlyWithItsButton()
{
    CalcFixture f;
    bool popupVisibleAtShowCalc = true;
    // The lambda records whether the popup was already visible at the moment OnShowCalc fired.
    QObject::connect(f.edit, &TTouchCalcEdit::OnShowCalc, f.edit,
                     [&] { popupVisibleAtShowCalc = f.edit->CalcPopup() && f.edit->CalcPopup()->isVisible(); });
    QSignalSpy shown(f.edit, &TTouchCalcEdit::OnShowCalc);
    QTest::mouseClick(f.edit, Qt::LeftButton, {}, QPoint(200, 20)); // anywhere on the edit
    QCOMPARE(shown.count(), 1);
    QVERIFY(!popupVisibleAtShowCalc); // fired before the calculator opens
    QVERIFY(f.edit->CalcPopup()->isVisible());
    // Opening the calculator leaves no text selected in the edit.
    QVERIFY(!f.edit->hasSelectedText());
    f.edit->CalcPopup()->hide();

    // A disabled edit neither emits OnShowCalc nor opens the popup.
    f.edit->setEnabled(false);
    QTest::mouseClick(f.edit, Qt::LeftButton);
    QCOMPARE(shown.count(), 1);
    QVERIFY(!f.edit->CalcPopup()->isVisible());

    f.edit->setEnabled(true);
    // With the button hidden, a click does not open the calculator either.
    f.edit->SetShowButton(false);
    QTest::mouseClick(f.edit, Qt::LeftButton);
    QCOMPARE(shown.count(), 1);
    QVERIFY(!f.edit->CalcPopup()->isVisible());
}

void tst_TouchCalcEdit::popupIsResetOnEveryOpening()
{
    CalcFixture f;
    f.edit->SetExactValue(money("12.5"));
    TCalcPopup *popup = f.open();
    // The display starts from the edit's value, 12.5.
    QCOMPARE(popup->DisplayText(), QStringLiteral("12.5"));
    // The pending + and the typed 1 are not confirmed, since hide() follows instead of OK.
    QVERIFY(clickKeys(popup, {"+", "1"}));
    popup->hide();
    QCOMPARE(f.open(), popup); // the same popup, reused
    QCOMPARE(popup->DisplayText(), QStringLiteral("12.5"));
    QVERIFY(clickKeys(popup, {"3", "="})); // no operator survived the closing
    QCOMPARE(popup->DisplayText(), QStringLiteral("3"));
}

void tst_TouchCalcEdit::margins()
{
    TTouchCalcEdit edit;
    // The right margin is the currency symbol's width, padded with a space on each side, plus 2;
    // the default symbol is $.
    const int symbol = edit.fontMetrics().horizontalAdvance(QStringLiteral(" $ "));
    // The left margin of 36 is kept for the button.
    QCOMPARE(edit.textMargins(), QMargins(36, 0, symbol + 2, 0));
    edit.SetShowButton(false);
    edit.SetShowCurrencySymbol(false);
    // Without the button and the symbol, both margins drop to 2.
    QCOMPARE(edit.textMargins(), QMargins(2, 0, 2, 0));
    edit.SetShowCurrencySymbol(true);
    edit.SetCurrencySymbol(QStringLiteral("SAR"));
    QCOMPARE(edit.textMargins().right(), edit.fontMetrics().horizontalAdvance(QStringLiteral(" SAR ")) + 2);
    // An empty symbol gives a right margin of 2 even though showing the symbol is still switched
    // on.
    edit.SetCurrencySymbol(QString());
    QCOMPARE(edit.textMargins().right(), 2);
    // The size hint is at least 48 pixels high, one touch-sized row.
    QVERIFY(edit.sizeHint().height() >= 48);
}

void tst_TouchCalcEdit::placement()
{
    CalcFixture f;
    const QRect work = f.window.screen()->availableGeometry();
    // The window fills the screen's available area and is waited on until exposed, so mapToGlobal
    // gives real screen positions.
    f.window.setGeometry(work);
    QVERIFY(QTest::qWaitForWindowExposed(&f.window));

    f.edit->setGeometry(100, 50, 200, 48);
    TCalcPopup *popup = f.open();
    // With room below, the popup's top-left sits at the edit's bottom-left corner, and its size is
    // the fixed PopupWidth by PopupHeight.
    QCOMPARE(popup->pos(), f.edit->mapToGlobal(QPoint(0, f.edit->height())));
    QCOMPARE(popup->size(), QSize(TCalcPopup::PopupWidth, TCalcPopup::PopupHeight));
    // Every key a fingertip wide, its caption whole.
    for (QPushButton *key : popup->findChildren<QPushButton *>()) {
        // Each key is at least 44 by 44 pixels and its caption plus 8 pixels fits its width; a
        // failure prints the caption.
        QVERIFY2(key->width() >= 44 && key->height() >= 44, qPrintable(key->text()));
        QVERIFY2(key->fontMetrics().horizontalAdvance(key->text()) + 8 <= key->width(), qPrintable(key->text()));
    }
    popup->hide();

    // An edit 60 pixels above the bottom leaves no room below, so the popup must end where the
    // edit begins.
    f.edit->setGeometry(100, work.height() - 60, 200, 48);
    f.open();
    QCOMPARE(popup->y(), f.edit->mapToGlobal(QPoint(0, 0)).y() - TCalcPopup::PopupHeight);
    popup->hide();

    // An edit 10 pixels from the right edge would push the popup off screen, so the popup is
    // shifted left until its right side meets the edge of the available area.
    f.edit->setGeometry(work.width() - 100, 50, 90, 48);
    f.open();
    QCOMPARE(popup->x() + popup->width(), work.x() + work.width());
}

void tst_TouchCalcEdit::buttonStyle()
{
    TTouchCalcEdit edit;
    TTouchCalcButtonStyle *style = edit.ButtonStyle();
    // A new edit's style draws the glyph u in the Marlett font and draws the triangle.
    QCOMPARE(style->GlyphChar(), QLatin1Char('u'));
    QCOMPARE(style->GlyphFont().family(), QStringLiteral("Marlett"));
    QVERIFY(style->DrawsTriangle());
    QSignalSpy changed(style, &TTouchCalcButtonStyle::OnChange);
    style->SetColor(Qt::red);
    // Setting the same colour again emits no second OnChange.
    style->SetColor(Qt::red);
    QCOMPARE(changed.count(), 1);
    TTouchCalcButtonStyle other;
    other.SetGlyphChar(QLatin1Char('x'));
    other.SetSeparatorColor(Qt::blue);
    // SetButtonStyle copies other's settings into the edit's existing style object. The pointer
    // taken earlier therefore sees the new glyph and separator colour, DrawsTriangle turns false,
    // and one OnChange fires for the whole copy.
    edit.SetButtonStyle(other);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(style->GlyphChar(), QLatin1Char('x'));
    QCOMPARE(style->SeparatorColor(), QColor(Qt::blue));
    QVERIFY(!style->DrawsTriangle());
}

// QTEST_MAIN builds the application and runs each slot; the moc include is needed for the Q_OBJECT
// class declared in this file.
QTEST_MAIN(tst_TouchCalcEdit)
#include "tst_touchcalcedit.moc"
