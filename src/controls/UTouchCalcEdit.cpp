/*
 * Implements a read-only amount field that opens an on-screen calculator popup, and the style
 * object that paints the field's drop-down button. The edit keeps an exact TMoney value, formats
 * it with a thousands mask, and reserves text margins for the button on the left and the currency
 * symbol on the right, which paintEvent then draws over the line edit. A left press creates the
 * popup once and calls Popup with the current value and limits. Keys drive a small left-to-right
 * state machine made of the display text, the left operand, the pending operator and the
 * new-number flag. OK evaluates, clamps and emits OnSelect, which the edit turns into
 * SetExactValue before the popup hides and reports OnHide.
 */
#include "controls/UTouchCalcEdit.h"

#include "controls/TouchControlsCommon.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScreen>
#include <QStyleOptionFrame>

namespace {

// Shared by the popup's palette and its paintEvent, so both fill with the same background.
constexpr QRgb CalcColor = vclColor(0xF2F2F2);
// Caption colour of the OK key, set through its palette on top of the style sheet rule for key_OK.
constexpr QRgb OkColor = vclColor(0x008000);

// Key captions row by row. The constructor lays the keys out in this order and PressKey dispatches
// on the same strings, so a caption changed here must also be matched there.
const char *const CalcKeys[5][4] = {
    {"7", "8", "9", "/"}, {"4", "5", "6", "*"}, {"1", "2", "3", "-"}, {"0", ".", "C", "+"}, {"BS", "+/-", "=", "OK"},
};

// Applies op to two fixed-point amounts through their raw integers and returns nullopt on
// overflow, division by zero or an unknown operator. Multiplication divides the raw product by
// Scale, and division multiplies the left raw value by Scale first. Both work in 128 bits, so the
// intermediate value cannot overflow before the final range check.
std::optional<TMoney> combine(TMoney left, TMoney right, QChar op)
{
    int64_t r = 0;
    switch (op.unicode()) {
    case u'+':
        if (__builtin_add_overflow(left.raw(), right.raw(), &r))
            return std::nullopt;
        return TMoney::fromRaw(r);
    case u'-':
        if (__builtin_sub_overflow(left.raw(), right.raw(), &r))
            return std::nullopt;
        return TMoney::fromRaw(r);
    case u'*':
    case u'/': {
        __int128 num = op == u'*' ? __int128(left.raw()) * right.raw() : __int128(left.raw()) * TMoney::Scale;
        __int128 den = op == u'*' ? __int128(TMoney::Scale) : __int128(right.raw());
        if (den == 0)
            return std::nullopt;
        // Moves the sign onto the numerator so that den is positive, which the half-rounding
        // comparison below relies on.
        if (den < 0)
            num = -num, den = -den;
        __int128 q = num / den;
        const __int128 rem = num % den;
        const __int128 absRem = rem < 0 ? -rem : rem;
        // Rounds half away from zero. C++ division truncates toward zero, so num -7 and den 2 give
        // q -3 and rem -1; absRem 1 >= 2 - 1, so q becomes -4.
        if (absRem >= den - absRem)
            q += num < 0 ? -1 : 1;
        // The result must fit the int64 raw value of a TMoney.
        if (q > std::numeric_limits<int64_t>::max() || q < std::numeric_limits<int64_t>::min())
            return std::nullopt;
        return TMoney::fromRaw(int64_t(q));
    }
    }
    return std::nullopt;
}

// Available geometry of the widget's screen, falling back to the primary screen. It returns a null
// QRect when there is no screen, which Popup treats as no adjustment.
QRect workArea(const QWidget *w)
{
    QScreen *screen = w ? w->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------------

TTouchCalcButtonStyle::TTouchCalcButtonStyle(QObject *parent)
    : QObject(parent), FColor(QApplication::palette().color(QPalette::Button)),
      FGlyphColor(QApplication::palette().color(QPalette::WindowText)),
      FSeparatorColor(QApplication::palette().color(QPalette::Dark))
{
    // Together with the default glyph character, this makes DrawsTriangle true for a newly created
    // style.
    FGlyphFont.setFamily(QStringLiteral("Marlett"));
    FGlyphFont.setPointSize(10);
}

void TTouchCalcButtonStyle::SetColor(const QColor &value)
{
    // Each setter emits OnChange only on a real change; the edit connects OnChange to its own
    // update.
    if (FColor == value)
        return;
    FColor = value;
    Q_EMIT OnChange();
}

void TTouchCalcButtonStyle::SetGlyphColor(const QColor &value)
{
    if (FGlyphColor == value)
        return;
    FGlyphColor = value;
    Q_EMIT OnChange();
}

void TTouchCalcButtonStyle::SetSeparatorColor(const QColor &value)
{
    if (FSeparatorColor == value)
        return;
    FSeparatorColor = value;
    Q_EMIT OnChange();
}

void TTouchCalcButtonStyle::SetGlyphFont(const QFont &value)
{
    if (FGlyphFont == value)
        return;
    FGlyphFont = value;
    Q_EMIT OnChange();
}

void TTouchCalcButtonStyle::SetGlyphChar(QChar value)
{
    if (FGlyphChar == value)
        return;
    FGlyphChar = value;
    Q_EMIT OnChange();
}

// True only for that character with that font family, compared case-insensitively. The edit then
// paints a vector triangle instead of drawing the glyph as text.
bool TTouchCalcButtonStyle::DrawsTriangle() const
{
    return FGlyphChar == QLatin1Char('u') &&
           FGlyphFont.family().compare(QLatin1String("Marlett"), Qt::CaseInsensitive) == 0;
}

// Copies every field at once and emits OnChange unconditionally, even when nothing differs.
void TTouchCalcButtonStyle::Assign(const TTouchCalcButtonStyle &source)
{
    FColor = source.FColor;
    FGlyphColor = source.FGlyphColor;
    FSeparatorColor = source.FSeparatorColor;
    FGlyphFont = source.FGlyphFont;
    FGlyphChar = source.FGlyphChar;
    Q_EMIT OnChange();
}

// ---------------------------------------------------------------------------------------------------------------------

TCalcPopup::TCalcPopup(QWidget *AOwner) : QWidget(AOwner, Qt::Popup | Qt::FramelessWindowHint)
{
    // The fixed size matches the absolute key geometry set below; no layout is involved.
    setFixedSize(PopupWidth, PopupHeight);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(CalcColor));
    setPalette(pal);

    // Read-only and unfocusable, so key presses reach the popup's keyPressEvent and the display
    // changes only through SetDisplay.
    FDisplay = new QLineEdit(this);
    FDisplay->setReadOnly(true);
    FDisplay->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    FDisplay->setLayoutDirection(Qt::LeftToRight);
    FDisplay->setFocusPolicy(Qt::NoFocus);
    QFont displayFont = touchFont(18, true);
    displayFont.setPointSize(18);
    FDisplay->setFont(displayFont);
    FDisplay->setGeometry(0, 0, PopupWidth, DisplayHeight);

    const int keyW = PopupWidth / 4;
    const int keyH = (PopupHeight - DisplayHeight) / 5;
    // Its own look, so that the style sheet of the screen it opens over (coloured command buttons with padding) does
    // not paint its keys over their captions.
    setStyleSheet(QStringLiteral(
        "QPushButton { background: #FFFFFF; color: #1B222C; border: 1px solid #C8CCD2; border-radius: 0; padding: 0;"
        "  min-height: 0; min-width: 0; font-size: 18px; font-weight: 600; }"
        "QPushButton:pressed { background: #DBEAFE; }"
        "QPushButton#key_OK { color: #008000; font-weight: 700; }"
        "QLineEdit { background: #FFFFFF; color: #1B222C; border: 0; padding: 0 6px; }"));
    QFont keyFont = touchFont(13);
    keyFont.setPixelSize(18);
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 4; ++c) {
            const QString caption = QString::fromLatin1(CalcKeys[r][c]);
            auto *key = new QPushButton(caption, this);
            key->setObjectName(caption == QLatin1String("OK") ? QStringLiteral("key_OK") : QStringLiteral("key"));
            // Keys take no focus, so the popup keeps keyboard focus after a tap.
            key->setFocusPolicy(Qt::NoFocus);
            key->setAutoDefault(false);
            QFont f = keyFont;
            if (caption == QLatin1String("OK")) {
                f.setBold(true);
                QPalette kp = key->palette();
                kp.setColor(QPalette::ButtonText, QColor(OkColor));
                key->setPalette(kp);
            }
            key->setFont(f);
            key->setGeometry(c * keyW, DisplayHeight + r * keyH, keyW, keyH);
            // The caption is captured by value, so each key sends its own text to PressKey, the
            // same path the keyboard uses.
            connect(key, &QPushButton::clicked, this, [this, caption] { PressKey(caption); });
            FKeys << key;
        }
    }
    SetDisplay(QStringLiteral("0"));
}

// A zero limit is skipped, so zero itself can never act as a bound. With min 0 and max 10, -5
// comes back unchanged; with min 1 it becomes 1.
TMoney TCalcPopup::Clamp(TMoney value, TMoney minValue, TMoney maxValue)
{
    if (!minValue.isZero() && value < minValue)
        value = minValue;
    if (!maxValue.isZero() && value > maxValue)
        value = maxValue;
    return value;
}

void TCalcPopup::Popup(QWidget *AParent, TMoney ACurrentValue, TMoney AMinValue, TMoney AMaxValue)
{
    FMinValue = AMinValue;
    FMaxValue = AMaxValue;
    // When both limits are set but crossed, the minimum is pulled down to the maximum so that
    // Clamp works on a consistent range.
    if (!FMinValue.isZero() && !FMaxValue.isZero() && FMinValue > FMaxValue)
        FMinValue = FMaxValue;
    FValue = Clamp(ACurrentValue, FMinValue, FMaxValue);
    SetDisplay(FValue.toShortestString());
    // Each opening resets the calculator: the next digit replaces the shown value, and no
    // operation is pending.
    FNewNumber = true;
    FLastValue = TMoney();
    FPendingOp.clear();

    // Just below the edit's left edge, or above it when there is no room below; kept on the edit's screen.
    const QRect work = workArea(AParent);
    const QPoint p = AParent ? AParent->mapToGlobal(QPoint(0, AParent->height())) : QPoint();
    const int parentHeight = AParent ? AParent->height() : 0;
    int left = p.x();
    int top = p.y();
    if (!work.isNull()) {
        // Flips above the edit when the popup would pass the bottom of the work area. Example: an
        // edit 48 px high whose bottom is at global y 948, with the work area ending at 1000: 948
        // + 304 > 1000, so top = 948 - 48 - 304 = 596 and the popup ends at the edit's top, 900.
        if (top + height() > work.y() + work.height())
            top = p.y() - parentHeight - height();
        // Horizontal overflow shifts the popup left, and the next line then holds its left edge at
        // the work area's left.
        if (left + width() > work.x() + work.width())
            left = work.x() + work.width() - width();
        left = std::max(left, work.x());
    }
    move(left, top);
    show();
    // Called after show so that the popup holds focus and receives keys.
    setFocus(Qt::PopupFocusReason);
}

QString TCalcPopup::DisplayText() const
{
    return FDisplay->text();
}

QPushButton *TCalcPopup::Key(const QString &caption) const
{
    for (QPushButton *key : FKeys) {
        if (key->text() == caption)
            return key;
    }
    return nullptr;
}

void TCalcPopup::SetDisplay(const QString &text)
{
    FDisplay->setText(text);
}

TMoney TCalcPopup::DisplayNumber() const
{
    // Text that does not parse counts as zero.
    return TMoney::parse(FDisplay->text()).value_or(TMoney());
}

void TCalcPopup::PressKey(const QString &caption)
{
    // Accepts both button captions and single keyboard characters, so ',' also means decimal point
    // and 'c' clears. Unknown captions do nothing.
    if (caption.size() == 1 && caption.at(0).isDigit())
        Digit(caption.at(0));
    else if (caption == QLatin1String(".") || caption == QLatin1String(","))
        DecimalPoint();
    else if (caption == QLatin1String("+") || caption == QLatin1String("-") || caption == QLatin1String("*") ||
             caption == QLatin1String("/"))
        Operator(caption);
    else if (caption == QLatin1String("="))
        Equals();
    else if (caption == QLatin1String("C") || caption == QLatin1String("c"))
        ClearAll();
    else if (caption == QLatin1String("BS"))
        BackSpace();
    else if (caption == QLatin1String("+/-"))
        Negate();
    else if (caption == QLatin1String("OK"))
        Ok();
}

void TCalcPopup::Digit(QChar digit)
{
    // Starts a fresh number after an operator, equals or Popup. A lone '0' is replaced rather than
    // extended, so '0' then '7' shows '7', and '-0' then '5' shows '-5'.
    QString text = FNewNumber ? QStringLiteral("0") : FDisplay->text();
    if (text == QLatin1String("0"))
        text.clear();
    else if (text == QLatin1String("-0"))
        text = QStringLiteral("-");
    text += digit;
    // Amounts keep four decimals and stay within the range of an amount: further digits are not taken.
    const qsizetype point = text.indexOf(u'.');
    // Counts the digits after the point: "1.2345" plus "6" would have five decimals and is
    // refused.
    if (point >= 0 && text.size() - point - 1 > TMoney::MaxDecimals)
        return;
    // A candidate that no longer parses as an amount is refused, and the display stays as it was.
    if (!TMoney::parse(text))
        return;
    SetDisplay(text);
    // The new-number state ends only once a digit has been accepted.
    FNewNumber = false;
}

void TCalcPopup::DecimalPoint()
{
    // After an operator, the number starts as "0.". A second point is ignored but still ends the
    // new-number state.
    QString text = FNewNumber ? QStringLiteral("0") : FDisplay->text();
    if (!text.contains(u'.'))
        text += u'.';
    SetDisplay(text);
    FNewNumber = false;
}

void TCalcPopup::EvaluatePending()
{
    // With no pending operation there is nothing to combine, and the display stays as it is.
    if (FPendingOp.isEmpty())
        return;
    // Division by zero, and a result beyond the range of an amount, leave the left operand as it was.
    if (const auto result = combine(FLastValue, DisplayNumber(), FPendingOp.at(0)))
        FLastValue = *result;
    // Shows the result; on failure it shows the unchanged left operand, so 8 / 0 = displays 8.
    SetDisplay(FLastValue.toShortestString());
    FPendingOp.clear();
}

void TCalcPopup::Operator(const QString &op)
{
    // Evaluates left to right with no precedence: for 2 + 3 * 4 =, the display shows 5 when '*' is
    // pressed and then 20.
    EvaluatePending();
    // Read back from the display, so after a chained operator the left operand is the result just
    // shown.
    FLastValue = DisplayNumber();
    FPendingOp = op;
    FNewNumber = true;
}

void TCalcPopup::Equals()
{
    EvaluatePending();
    // The pending operation is already cleared, so a second '=' changes nothing; the next digit
    // starts a new number.
    FNewNumber = true;
}

void TCalcPopup::ClearAll()
{
    SetDisplay(QStringLiteral("0"));
    FLastValue = TMoney();
    FPendingOp.clear();
    FNewNumber = true;
}

void TCalcPopup::BackSpace()
{
    QString text = FDisplay->text();
    // Removing the last character may leave an empty string or "-"; both are shown as "0". The
    // new-number flag is left as it is.
    text.chop(1);
    if (text.isEmpty() || text == QLatin1String("-"))
        text = QStringLiteral("0");
    SetDisplay(text);
}

void TCalcPopup::Negate()
{
    // Goes through DisplayNumber, so the display is rewritten from the parsed amount rather than
    // by toggling a sign character.
    SetDisplay((-DisplayNumber()).toShortestString());
}

void TCalcPopup::Ok()
{
    // A pending operation is finished first, so 5 + 3 OK takes 8, which is then clamped to the
    // limits.
    EvaluatePending();
    FValue = Clamp(DisplayNumber(), FMinValue, FMaxValue);
    // A slot connected to OnSelect may destroy the popup; the guard keeps hide from running on a
    // deleted object.
    QPointer<TCalcPopup> self(this);
    Q_EMIT OnSelect();
    if (self)
        hide();
}

void TCalcPopup::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Backspace:
        BackSpace();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        Ok();
        return;
    // Escape closes without OnSelect, so the edit keeps its old value; OnHide still fires from
    // hideEvent.
    case Qt::Key_Escape:
        hide();
        return;
    default:
        break;
    }
    const QString text = event->text();
    if (text.size() == 1) {
        const QChar c = text.at(0);
        // Only ASCII digits are passed on, since isDigit also accepts digits from other scripts.
        if (c.isDigit() && c.unicode() < 128) {
            Digit(c);
            return;
        }
        // Characters that have a key go through PressKey; anything else falls through to QWidget.
        static const QString handled = QStringLiteral(".,+-*/=Cc");
        if (handled.contains(c)) {
            PressKey(QString(c));
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void TCalcPopup::hideEvent(QHideEvent *event)
{
    // Fires however the popup closes: OK, Escape, or a click outside, which closes a Qt::Popup
    // window.
    QWidget::hideEvent(event);
    Q_EMIT OnHide();
}

void TCalcPopup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Fills the background behind the display and keys with the same colour the palette uses.
    p.fillRect(rect(), QColor(CalcColor));
}

// ---------------------------------------------------------------------------------------------------------------------

TTouchCalcEdit::TTouchCalcEdit(QWidget *AOwner) : QLineEdit(AOwner)
{
    // The edit owns the style, and any style change repaints the edit.
    FButtonStyle = new TTouchCalcButtonStyle(this);
    connect(FButtonStyle, &TTouchCalcButtonStyle::OnChange, this, qOverload<>(&QWidget::update));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setLayoutDirection(Qt::LeftToRight);
    // Read-only: the text is only ever produced by UpdateText from FValue.
    setReadOnly(true);
    QFont f = font();
    f.setPixelSize(TouchTextPixelSize);
    setFont(f);
    // Margins are set first so that the text set next is laid out clear of the button and symbol
    // areas.
    UpdateMargins();
    UpdateText();
}

TTouchCalcEdit::~TTouchCalcEdit()
{
    // The QPointer reads as null if the popup is already gone, and the delete then does nothing.
    delete FCalcPopup;
}

void TTouchCalcEdit::SetExactValue(TMoney value)
{
    // Every assignment path clamps. An equal value still refreshes the text, for example after a
    // decimals change, but emits no OnChange.
    value = TCalcPopup::Clamp(value, FMinValue, FMaxValue);
    if (value == FValue) {
        UpdateText();
        return;
    }
    FValue = value;
    UpdateText();
    Q_EMIT OnChange();
}

long double TTouchCalcEdit::Value() const
{
    return MoneyToLongDouble(FValue);
}

void TTouchCalcEdit::SetValue(long double value)
{
    SetExactValue(MoneyFromLongDouble(value));
}

void TTouchCalcEdit::SetMinValue(TMoney value)
{
    if (value == FMinValue)
        return;
    FMinValue = value;
    // Raising the minimum above a set maximum lifts the maximum too, and the value is then
    // re-clamped and may emit OnChange. With min 0, max 50 and value 20, SetMinValue(100) gives
    // max 100 and value 100.
    if (!FMinValue.isZero() && !FMaxValue.isZero() && FMinValue > FMaxValue)
        FMaxValue = FMinValue;
    SetExactValue(FValue);
}

void TTouchCalcEdit::SetMaxValue(TMoney value)
{
    if (value == FMaxValue)
        return;
    FMaxValue = value;
    // Mirror of SetMinValue: lowering the maximum below a set minimum pulls the minimum down with
    // it before the value is re-clamped.
    if (!FMinValue.isZero() && !FMaxValue.isZero() && FMaxValue < FMinValue)
        FMinValue = FMaxValue;
    SetExactValue(FValue);
}

void TTouchCalcEdit::SetCurrencyDecimals(int value)
{
    if (value == FCurrencyDecimals)
        return;
    // Held between 0 and 4 decimals, the most an amount carries.
    FCurrencyDecimals = std::clamp(value, 0, 4);
    UpdateMargins();
    UpdateText();
}

void TTouchCalcEdit::SetShowButton(bool value)
{
    if (value == FShowButton)
        return;
    FShowButton = value;
    UpdateMargins();
    update();
}

void TTouchCalcEdit::SetCurrencySymbol(const QString &value)
{
    if (value == FCurrencySymbol)
        return;
    FCurrencySymbol = value;
    UpdateMargins();
    update();
}

void TTouchCalcEdit::SetShowCurrencySymbol(bool value)
{
    if (value == FShowCurrencySymbol)
        return;
    FShowCurrencySymbol = value;
    UpdateMargins();
    update();
}

TMoney TTouchCalcEdit::ExactRoundedValue(int ADecimals) const
{
    // A count at or above MaxDecimals needs no rounding, because the value has no finer digits.
    const int decimals = ADecimals < 0 ? FCurrencyDecimals : ADecimals;
    if (decimals >= TMoney::MaxDecimals)
        return FValue; // an amount holds no more than four decimals
    return RoundMoney(FValue, decimals);
}

long double TTouchCalcEdit::GetRoundedValue(int ADecimals) const
{
    return MoneyToLongDouble(ExactRoundedValue(ADecimals));
}

void TTouchCalcEdit::UpdateText()
{
    // Builds the mask from the decimal count: 2 gives "#,##0.00", and 0 gives "#,##0" with no
    // point.
    const QString text =
        FormatMoneyMask(FValue, FCurrencyDecimals > 0 ? QStringLiteral("#,##0.") + QString(FCurrencyDecimals, u'0')
                                                      : QStringLiteral("#,##0"));
    // Calls setText only when the text really changes; update still repaints the overlays.
    if (text != QLineEdit::text())
        setText(text);
    update();
}

int TTouchCalcEdit::SymbolWidth() const
{
    if (!FShowCurrencySymbol || FCurrencySymbol.isEmpty())
        return 0;
    // Measured with a space on each side, so the symbol keeps a gap from both the amount and the
    // frame.
    return fontMetrics().horizontalAdvance(QLatin1Char(' ') + FCurrencySymbol + QLatin1Char(' '));
}

void TTouchCalcEdit::UpdateMargins()
{
    // Text margins keep the amount clear of what paintEvent covers. The left gets the button width
    // plus 4 px, the right gets the symbol width plus 2 px, and each side is 2 px otherwise.
    const int left = FShowButton ? ButtonWidth + 4 : 2;
    const int symbol = SymbolWidth();
    const int right = symbol > 0 ? symbol + 2 : 2;
    setTextMargins(left, 0, right, 0);
    update();
}

QRect TTouchCalcEdit::ClientRect() const
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    // The style's contents rectangle, so the button and symbol are painted inside the frame.
    return style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
}

void TTouchCalcEdit::paintEvent(QPaintEvent *event)
{
    // The base paints first; the button and the symbol are drawn on top of it.
    QLineEdit::paintEvent(event);
    QPainter p(this);
    const QRect client = ClientRect();
    if (FShowButton) {
        const QRect button(client.left(), client.top(), ButtonWidth, client.height());
        p.fillRect(button, FButtonStyle->Color());
        p.setPen(FButtonStyle->SeparatorColor());
        p.drawLine(button.right(), button.top(), button.right(), button.bottom());
        if (FButtonStyle->DrawsTriangle()) {
            // A 10 px wide triangle pointing down, with its top edge 2.5 px above the centre and
            // its tip 3.5 px below.
            const qreal w = 10;
            const QPointF c = QRectF(button).center();
            QPainterPath path;
            path.moveTo(c.x() - w / 2, c.y() - w / 4);
            path.lineTo(c.x() + w / 2, c.y() - w / 4);
            path.lineTo(c.x(), c.y() + w / 4 + 1);
            path.closeSubpath();
            // Antialiasing is switched on only for the triangle path and off again afterwards.
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(path, FButtonStyle->GlyphColor());
            p.setRenderHint(QPainter::Antialiasing, false);
        } else {
            p.setFont(FButtonStyle->GlyphFont());
            p.setPen(FButtonStyle->GlyphColor());
            p.drawText(button, Qt::AlignCenter | Qt::TextSingleLine, QString(FButtonStyle->GlyphChar()));
        }
    }
    if (const int symbol = SymbolWidth(); symbol > 0) {
        // The symbol strip sits at the right of the client area and is filled with the base colour
        // first, so any text that reaches it is covered.
        const QRect area(client.right() + 1 - symbol, client.top(), symbol, client.height());
        p.fillRect(area, palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Base));
        p.setFont(font());
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        // The trailing space keeps the symbol off the right edge, matching the padding SymbolWidth
        // measured.
        p.drawText(area, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, FCurrencySymbol + QLatin1Char(' '));
    }
}

void TTouchCalcEdit::ShowCalc()
{
    if (!isEnabled() || !FShowButton)
        return;
    // Created once and reused, with the edit as parent; the connections are made only at that
    // point.
    if (!FCalcPopup) {
        FCalcPopup = new TCalcPopup(this);
        // The popup's value goes through SetExactValue, so the edit's own limits apply again and
        // OnChange fires only on a change.
        connect(FCalcPopup, &TCalcPopup::OnSelect, this, [this] { SetExactValue(FCalcPopup->Value()); });
        connect(FCalcPopup, &TCalcPopup::OnHide, this, &TTouchCalcEdit::OnHideCalc);
    }
    // Emitted before Popup. A slot may delete the popup, which the QPointer check below detects.
    Q_EMIT OnShowCalc();
    if (FCalcPopup)
        FCalcPopup->Popup(this, FValue, FMinValue, FMaxValue);
}

void TTouchCalcEdit::mousePressEvent(QMouseEvent *event)
{
    FPressOpenedCalc = false;
    // A disabled edit ignores presses entirely, and they never reach QLineEdit.
    if (!isEnabled())
        return;
    // Any left press on the enabled edit opens the calculator, not only a press on the button
    // area.
    if (FShowButton && event->button() == Qt::LeftButton) {
        // The press belongs to the calculator: no caret, no selection in the edit.
        FPressOpenedCalc = true;
        event->accept();
        ShowCalc();
        return;
    }
    QLineEdit::mousePressEvent(event);
}

void TTouchCalcEdit::mouseReleaseEvent(QMouseEvent *event)
{
    // Swallows the release that matches a press which opened the calculator, so QLineEdit never
    // sees only half of the pair.
    if (FPressOpenedCalc) {
        FPressOpenedCalc = false;
        event->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(event);
}

void TTouchCalcEdit::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Double clicks are swallowed while the button is shown, so QLineEdit does not select a word.
    if (FShowButton && isEnabled() && event->button() == Qt::LeftButton) {
        event->accept();
        return;
    }
    QLineEdit::mouseDoubleClickEvent(event);
}

void TTouchCalcEdit::changeEvent(QEvent *event)
{
    QLineEdit::changeEvent(event);
    // The symbol width depends on the font, so the margins are recalculated.
    if (event->type() == QEvent::FontChange)
        UpdateMargins();
}

QSize TTouchCalcEdit::sizeHint() const
{
    QSize s = QLineEdit::sizeHint();
    // At least 48 px high for touch use; the width stays QLineEdit's.
    s.setHeight(std::max(s.height(), 48));
    return s;
}

QSize TTouchCalcEdit::minimumSizeHint() const
{
    QSize s = QLineEdit::minimumSizeHint();
    s.setHeight(std::max(s.height(), 48));
    return s;
}
