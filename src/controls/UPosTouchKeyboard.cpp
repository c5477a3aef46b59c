/*
 * An on-screen keyboard for touch terminals, built in three layers. TKeyButton paints one key,
 * flat or in the platform style, and stays drawn down while latched. TKeyboardPopup is the popup
 * window: Popup sets mode, masking and style, LayoutKeys arranges English, Arabic or numeric keys
 * from a fixed pool of buttons, and the window places itself near the field, possibly moving the
 * field's dialog, then reports confirmation through OnSelect. TTouchKeyboard ties popups to
 * fields: it opens the popup on a tap, either for fields attached one by one or, with
 * ServeEveryField, for any editable field in the application, and on confirmation writes the text
 * back through the field's own editing path.
 */
#include "controls/UPosTouchKeyboard.h"

#include "controls/TouchControlsCommon.h"

#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTimeEdit>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QStyleOptionButton>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>

namespace {

// Each colour is given in the $BBGGRR form vclColor takes, and becomes a compile-time QRgb shared
// by the keys and the popup.
constexpr QRgb FormColor = vclColor(0x2D2A2A);
constexpr QRgb DisplayColor = vclColor(0x3D3939);
constexpr QRgb TitleColor = vclColor(0xC0C0C0);
constexpr QRgb KeyFillColor = vclColor(0x3D3939);
constexpr QRgb KeyDownColor = vclColor(0x5C5555);
constexpr QRgb KeyBorderColor = vclColor(0x504B4B);
constexpr QRgb FormBorderColor = vclColor(0x6A6464);

// The globe key steps through this pair with FLangIndex: index 0 is English, index 1 Arabic.
const TKeyboardMode LanguageCycle[2] = {kmEnglish, kmArabic};
// Set on a field a screen attached a keyboard to.
const char *const AttachedProperty = "touchKeyboardAttached";

// Builds key captions from a table of UTF-16 literals; row() below passes the array's own length,
// so no count is written by hand.
QStringList letters(const char16_t *const *list, int n)
{
    QStringList out;
    for (int i = 0; i < n; ++i)
        out << QString::fromUtf16(list[i]);
    return out;
}

const char16_t *const EnglishRow1[] = {u"q", u"w", u"e", u"r", u"t", u"y", u"u", u"i", u"o", u"p"};
const char16_t *const EnglishRow2[] = {u"a", u"s", u"d", u"f", u"g", u"h", u"j", u"k", u"l"};
const char16_t *const EnglishRow3[] = {u"z", u"x", u"c", u"v", u"b", u"n", u"m"};
const char16_t *const ArabicRow1[] = {u"ض", u"ص", u"ث", u"ق", u"ف", u"غ", u"ع", u"ه", u"خ", u"ح", u"ج", u"د"};
const char16_t *const ArabicRow2[] = {u"ش", u"س", u"ي", u"ب", u"ل", u"ا", u"ت", u"ن", u"م", u"ك", u"ط", u"ذ"};
// One caption here is two letters, which is why a key caption is a string and not a single
// character.
const char16_t *const ArabicRow3[] = {u"ئ", u"ء", u"ؤ", u"ر", u"لا", u"ى", u"ة", u"و", u"ز", u"ظ"};
const char16_t *const DigitRow[] = {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"0"};
const char16_t *const NumericRow2[] = {u"-", u"/", u"(", u")", u"$", u"&", u"@", u"\"", u".", u","};
const char16_t *const NumericRow3[] = {u"#", u"%", u"*", u"+", u"=", u";", u"!", u"?", u"'"};
const char16_t *const SymbolRow2[] = {u"[", u"]", u"{", u"}", u"<", u">", u"|", u"\\", u"^", u"~"};
const char16_t *const SymbolRow3[] = {u"€", u"£", u"¥", u"₹", u"©", u"®", u"™", u"°", u"±"};

template <size_t N> QStringList row(const char16_t *const (&list)[N])
{
    return letters(list, int(N));
}

// One planned key: caption, role and place, built in LayoutKeys before being copied onto a pooled
// button.
struct TKeyPlace {
    QString caption;
    TKeyButton::TKeyRole role;
    QRect rect;
};

} // namespace

// ---------------------------------------------------------------------------------------------------------------------

TKeyButton::TKeyButton(QWidget *parent) : QAbstractButton(parent)
{
    // Keys never take focus, so tapping one leaves the focus and caret in the display.
    setFocusPolicy(Qt::NoFocus);
    setFont(touchFont(16));
}

void TKeyButton::SetStyleElements(TStyleElements style)
{
    // An unchanged value skips the repaint; Popup sets the style on every key on each call.
    if (FStyle == style)
        return;
    FStyle = style;
    update();
}

void TKeyButton::SetLatched(bool latched)
{
    if (FLatched == latched)
        return;
    FLatched = latched;
    update();
}

void TKeyButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // A latched key, the shift key while shift is on, paints the same as a pressed one.
    const bool down = isDown() || FLatched;
    // With seClient the platform style draws the bevel, recoloured while down; otherwise a flat
    // fill and a one-pixel border in the fixed key colours.
    if (FStyle & seClient) {
        QStyleOptionButton opt;
        opt.initFrom(this);
        opt.rect = rect();
        opt.state |= down ? QStyle::State_Sunken : QStyle::State_Raised;
        if (down)
            opt.palette.setColor(QPalette::Button, QColor(KeyDownColor));
        style()->drawControl(QStyle::CE_PushButtonBevel, &opt, &p, this);
    } else {
        p.fillRect(rect(), QColor(down ? KeyDownColor : KeyFillColor));
        p.setPen(QColor(KeyBorderColor));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
    // With seFont the palette's button text colour is used, else white.
    p.setPen((FStyle & seFont) ? palette().color(QPalette::ButtonText) : QColor(Qt::white));
    p.setFont(font());
    p.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, text());
}

// ---------------------------------------------------------------------------------------------------------------------

TKeyboardPopup::TKeyboardPopup(QWidget *AOwner) : QWidget(AOwner, Qt::Popup | Qt::FramelessWindowHint)
{
    // Closing only hides the popup; the next Popup call reuses it, and its owner deletes it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(FormColor));
    pal.setColor(QPalette::Button, QColor(KeyFillColor));
    pal.setColor(QPalette::ButtonText, Qt::white);
    pal.setColor(QPalette::Base, QColor(DisplayColor));
    pal.setColor(QPalette::Text, Qt::white);
    pal.setColor(QPalette::WindowText, QColor(TitleColor));
    pal.setColor(QPalette::Light, QColor(KeyBorderColor));
    pal.setColor(QPalette::Dark, QColor(FormColor));
    pal.setColor(QPalette::Mid, QColor(KeyBorderColor));
    setPalette(pal);
    // paintEvent fills the whole background itself.
    setAutoFillBackground(false);

    FTitleLabel = new QLabel(this);
    FTitleLabel->setObjectName(QStringLiteral("lbl_KeyboardTitle"));
    // Light on the dark keyboard whatever the screen under it says its labels look like.
    FTitleLabel->setStyleSheet(QStringLiteral("QLabel#lbl_KeyboardTitle { color: #C0C0C0; background: transparent; }"));
    FTitleLabel->setAlignment(Qt::AlignCenter);
    FTitleLabel->setFont(touchFont(13));

    FDisplay = new QPlainTextEdit(this);
    FDisplay->setFrameShape(QFrame::NoFrame);
    FDisplay->setFont(touchFont(18));
    FDisplay->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FDisplay->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    FDisplay->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    FDisplay->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    FDisplay->installEventFilter(this);

    FMaskedDisplay = new QLineEdit(this);
    FMaskedDisplay->setFrame(false);
    FMaskedDisplay->setFont(touchFont(18));
    FMaskedDisplay->setEchoMode(QLineEdit::Password);
    FMaskedDisplay->installEventFilter(this);
    // Both displays share one place; Popup shows the masked line edit for a password field and the
    // plain text edit otherwise, and the event filter on each lets Enter and Escape act.
    FMaskedDisplay->hide();

    // A fixed pool of KeyCount buttons is made once; LayoutKeys reassigns their captions, roles
    // and places and hides the rest, so no button is created on a mode switch.
    FButtons.reserve(KeyCount);
    for (int i = 0; i < KeyCount; ++i) {
        auto *key = new TKeyButton(this);
        key->hide();
        // pressed starts the hold timer, released stops it, and clicked types, so a held key still
        // acts only once it is released.
        connect(key, &QAbstractButton::pressed, this, [this, key] { KeyDown(key); });
        connect(key, &QAbstractButton::released, this, [this] { KeyUp(); });
        connect(key, &QAbstractButton::clicked, this, [this, key] { KeyClick(key); });
        FButtons << key;
    }

    FTouchTimer = new QTimer(this);
    FTouchTimer->setInterval(HoldInterval);
    connect(FTouchTimer, &QTimer::timeout, this, &TKeyboardPopup::TouchTimerTimer);
}

TKeyboardPopup::~TKeyboardPopup() = default;

void TKeyboardPopup::Popup(QWidget *AParent, const QString &ATitle, const QString &ACurrentValue, int AWidth,
                           int AHeight, TStyleElements AStyle, TKeyboardMode AInitialMode, bool AAllowNewLine,
                           bool AMaskText)
{
    // Key sizes are kept at 1 or more, so the layout never works with zero or negative sizes.
    FKeyW = std::max(1, AWidth);
    FKeyH = std::max(1, AHeight);
    FMode = AInitialMode;
    FSymbolMode = false;
    FMasked = AMaskText;
    // A masked field never takes new lines, which also keeps its display one line tall.
    FAllowNewLine = AAllowNewLine && !AMaskText;
    // The display height has to be set before LayoutKeys, which reads DisplayHeight for the
    // position of the key rows.
    SizeDisplay();

    // Shift starts on only in the first English popup of this object, so the first letter comes
    // capitalised; later popups start in lower case.
    FShift = FFirstShow && AInitialMode == kmEnglish;
    FFirstShow = false;
    // FLastLangMode keeps the last letter layout, so a popup opened in numeric mode has its ABC
    // key return to it.
    if (FMode != kmNumeric)
        FLastLangMode = FMode;
    // The globe key always moves to the other language than the one the letters will return to.
    FLangIndex = FLastLangMode == kmArabic ? 1 : 0;

    FStyle = AStyle;
    for (TKeyButton *key : std::as_const(FButtons))
        key->SetStyleElements(AStyle);
    FTitleLabel->setText(ATitle);
    // A hold still counting from an earlier use is dropped.
    FTouchTimer->stop();
    FLastDownBtn = nullptr;
    if (FMasked) {
        FDisplay->hide();
        FDisplay->clear();
        FMaskedDisplay->setText(ACurrentValue);
        FMaskedDisplay->show();
    } else {
        FMaskedDisplay->hide();
        FMaskedDisplay->clear();
        FDisplay->setPlainText(ACurrentValue);
        FDisplay->show();
    }
    ApplyDirection();
    // LayoutKeys fixes the popup's size, which the placement below reads through width() and
    // height().
    LayoutKeys();

    // Below the edit, a quarter of the keyboard to its left; above it when there is no room below.
    QRect work;
    QScreen *screen = AParent ? AParent->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        work = screen->availableGeometry();
    // p is the field's bottom-left corner in global coordinates.
    const QPoint p = AParent ? AParent->mapToGlobal(QPoint(0, AParent->height())) : QPoint(0, 0);
    const int parentHeight = AParent ? AParent->height() : 0;
    // Example: a field at x 500 and a 540-wide keyboard give left 365, but never less than 10
    // pixels inside the work area.
    int left = std::max(p.x() - width() / 4, work.left() + 10);
    int top = p.y() + 5;
    if (!work.isNull()) {
        if (left + width() > work.x() + work.width())
            left = work.x() + work.width() - width() - 10;
        if (top + height() > work.y() + work.height()) {
            // No room below: above the edit, so that the field being typed stays in sight.
            const int above = p.y() - parentHeight - height() - 10;
            if (above >= work.top()) {
                top = above;
            } else {
                // A tall field (a memo) with room neither below nor above: beside it where there is room, else where
                // the keyboard covers the least of it, kept on the screen.
                const QRect field(AParent ? AParent->mapToGlobal(QPoint(0, 0)) : QPoint(),
                                  AParent ? AParent->size() : QSize());
                // besideTop lines up with the field's top but is clamped so the keyboard fits
                // vertically; the max keeps the range valid when the keyboard is taller than the
                // work area.
                const int besideTop =
                    std::clamp(field.top(), work.top(), std::max(work.top(), work.bottom() + 1 - height()));
                // Candidates in order: right of the field, left of it, above it, and pinned to the
                // bottom of the work area.
                const QList<QPoint> choices = {
                    {field.right() + 11, besideTop},
                    {field.left() - width() - 10, besideTop},
                    {left, std::max(above, work.top())},
                    {left, std::max(work.top(), work.bottom() + 1 - height())},
                };
                // If no candidate fits the work area, the last one, at the bottom, is used.
                QPoint best = choices.last();
                qint64 leastCovered = -1;
                for (const QPoint &at : choices) {
                    const QRect placed(at, size());
                    if (!work.contains(placed))
                        continue;
                    const QRect covered = placed.intersected(field);
                    const qint64 area = qint64(covered.width()) * covered.height();
                    // The fitting candidate with the least overlap wins, and a tie keeps the
                    // earlier one, so right beats left.
                    if (leastCovered < 0 || area < leastCovered) {
                        leastCovered = area;
                        best = at;
                    }
                }
                left = best.x();
                top = best.y();
            }
        }
    }
    move(left, top);
    // Placement comes first; MakeRoomFor may then move the field's window and this popup again.
    MakeRoomFor(AParent, work);

    show();
    // Focus goes to whichever display is shown, so a hardware keyboard types there too.
    Display()->setFocus(Qt::PopupFocusReason);
    CaretToEnd();
}

void TKeyboardPopup::MakeRoomFor(QWidget *field, const QRect &work)
{
    // Reset on every call, so hideEvent only moves back a window this call moved.
    FMovedWindow = nullptr;
    if (!field || work.isNull())
        return;
    const QRect fieldRect(field->mapToGlobal(QPoint(0, 0)), field->size());
    // Nothing to do when the popup already leaves the field uncovered.
    if (!geometry().intersects(fieldRect))
        return;
    // Still over the field: a dialog around it moves up or down, as little as it takes, so that the keyboard fits
    // below or above the field; it goes back when the keyboard closes. A screen that fills its display stays.
    QWidget *window = field->window();
    if (!window || window == this || window->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return;
    const QRect frame = window->frameGeometry();
    // Example: work bottom 767, field bottom 700, keyboard height 300 give 768 - 1006 = -238, so
    // the window would move up 238 pixels.
    const int below = work.bottom() + 1 - (fieldRect.bottom() + 1 + 5 + height()); // < 0: up by that much
    const int above = work.top() - (fieldRect.top() - 10 - height());              // > 0: down by that much
    int shift = 0;
    // Moving up is tried first, and only if the window's top stays in the work area; otherwise
    // moving down, if its bottom stays in it.
    if (below < 0 && frame.top() + below >= work.top())
        shift = below;
    else if (above > 0 && frame.bottom() + above <= work.bottom())
        shift = above;
    if (shift == 0)
        return;
    // The window and its old place are remembered for hideEvent to restore.
    FMovedWindow = window;
    FMovedFrom = window->pos();
    window->move(window->pos() + QPoint(0, shift));
    const QRect moved = fieldRect.translated(0, shift);
    // The popup is placed again next to the moved field, a quarter of its width to the left, kept
    // 10 pixels inside the work area.
    const int x = std::clamp(moved.left() - width() / 4, work.left() + 10,
                             std::max(work.left() + 10, work.right() + 1 - width() - 10));
    move(x, shift < 0 ? moved.bottom() + 1 + 5 : moved.top() - 10 - height());
}

QString TKeyboardPopup::GetText() const
{
    // Reads whichever display is in use; Popup cleared the other one.
    return FMasked ? FMaskedDisplay->text() : FDisplay->toPlainText();
}

QString TKeyboardPopup::Title() const
{
    return FTitleLabel->text();
}

QWidget *TKeyboardPopup::Display() const
{
    return FMasked ? static_cast<QWidget *>(FMaskedDisplay) : static_cast<QWidget *>(FDisplay);
}

int TKeyboardPopup::DisplayHeight() const
{
    // Two lines high when new lines are allowed, one line otherwise.
    return FAllowNewLine ? 70 : 35;
}

TKeyButton *TKeyboardPopup::FindKey(const QString &caption) const
{
    for (TKeyButton *key : FButtons) {
        // Only visible keys count, since hidden pool buttons keep captions from earlier layouts.
        if (!key->isHidden() && key->text() == caption)
            return key;
    }
    return nullptr;
}

QList<TKeyButton *> TKeyboardPopup::VisibleKeys() const
{
    QList<TKeyButton *> out;
    for (TKeyButton *key : FButtons) {
        if (!key->isHidden())
            out << key;
    }
    return out;
}

void TKeyboardPopup::SizeDisplay()
{
    FDisplay->setFixedHeight(DisplayHeight());
    FMaskedDisplay->setFixedHeight(DisplayHeight());
}

void TKeyboardPopup::ApplyDirection()
{
    // Only Arabic runs right to left; the numeric page is left to right even when opened from
    // Arabic.
    const Qt::LayoutDirection dir = FMode == kmArabic ? Qt::RightToLeft : Qt::LeftToRight;
    setLayoutDirection(dir);
    FDisplay->setLayoutDirection(dir);
    FMaskedDisplay->setLayoutDirection(dir);
    // The document's default text option is set as well, so the text's own direction and alignment
    // follow, not only the widget's.
    QTextOption option = FDisplay->document()->defaultTextOption();
    option.setTextDirection(dir);
    option.setAlignment(dir == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    FDisplay->document()->setDefaultTextOption(option);
}

void TKeyboardPopup::LayoutKeys()
{
    const int KW = FKeyW;
    const int KH = FKeyH;
    const int gap = 4;
    const int step = KW + gap;
    // The wide keys (shift and Sym) are one and a half keys across.
    const int wide = qRound(KW * 1.5);
    const bool newLines = FAllowNewLine;
    // T is where keys may start, under the title and display: the caret row sits 10 below it, and
    // the letter rows start one key row plus 14 below it, each further row KH + 4 lower.
    const int T = TitleHeight + DisplayHeight();
    const int yNav = T + 10;
    const int y0 = T + KH + 14;
    auto rowY = [&](int i) { return y0 + i * (KH + gap); };

    QList<TKeyPlace> keys;
    auto addRow = [&](const QStringList &captions, int x, int y) {
        for (const QString &c : captions) {
            keys << TKeyPlace{c, TKeyButton::krChar, QRect(x, y, KW, KH)};
            x += step;
        }
    };

    // Arabic rows hold 12 keys and English 10, with one more key step when the ↵ key needs room.
    // With 48-pixel keys English is 52 * 10 + 20 = 540 and Arabic 52 * 12 + 10 = 634.
    int w = FMode == kmArabic ? step * (newLines ? 13 : 12) + 10 : step * (newLines ? 11 : 10) + 20;
    switch (FMode) {
    case kmEnglish: {
        QStringList r1 = row(EnglishRow1), r2 = row(EnglishRow2), r3 = row(EnglishRow3);
        // Shift turns the captions upper case, and a typed character is always its caption.
        if (FShift) {
            for (QStringList *r : {&r1, &r2, &r3})
                for (QString &c : *r)
                    c = c.toUpper();
        }
        addRow(r1, 10, rowY(0));
        // The second row is indented by half a key; the third starts after the wide shift key.
        addRow(r2, 10 + KW / 2, rowY(1));
        keys << TKeyPlace{QStringLiteral("⇧"), TKeyButton::krShift, QRect(10, rowY(2), wide, KH)};
        addRow(r3, wide + 15, rowY(2));
        break;
    }
    case kmArabic:
        addRow(row(ArabicRow1), 5, rowY(0));
        addRow(row(ArabicRow2), 5, rowY(1));
        // The ten-key third Arabic row is centred: with 48-pixel keys it starts at (634 - 520) / 2
        // = 57.
        addRow(row(ArabicRow3), (w - 10 * step) / 2, rowY(2));
        break;
    case kmNumeric:
        addRow(row(DigitRow), 10, rowY(0));
        addRow(FSymbolMode ? row(SymbolRow2) : row(NumericRow2), 10, rowY(1));
        keys << TKeyPlace{FSymbolMode ? QStringLiteral("Sym") : QStringLiteral("Sym+"), TKeyButton::krSymbols,
                          QRect(10, rowY(2), wide, KH)};
        addRow(FSymbolMode ? row(SymbolRow3) : row(NumericRow3), wide + 15, rowY(2));
        // The wide key pushes the third row's last key past the letter width: widen instead of clipping it.
        for (const TKeyPlace &k : std::as_const(keys))
            w = std::max(w, k.rect.right() + 1 + 10);
        break;
    }

    // Bottom row: the mode key, the globe, space filling what is left, the optional ↵, and OK at
    // the right.
    const int y4 = rowY(3);
    const QString globe = QStringLiteral("🌐");
    if (FMode == kmArabic) {
        keys << TKeyPlace{QStringLiteral("123"), TKeyButton::krNumbers, QRect(5, y4, 2 * KW, KH)};
        keys << TKeyPlace{globe, TKeyButton::krLanguage, QRect(2 * KW + 10, y4, 2 * KW, KH)};
        keys << TKeyPlace{QStringLiteral("Space"), TKeyButton::krSpace,
                          QRect(4 * KW + 15, y4, w - (newLines ? 4 : 2) * KW - 4 * KW - 25, KH)};
        if (newLines)
            keys << TKeyPlace{QStringLiteral("↵"), TKeyButton::krNewLine, QRect(w - 4 * KW - 10, y4, 2 * KW, KH)};
        keys << TKeyPlace{QStringLiteral("OK"), TKeyButton::krOK, QRect(w - 2 * KW - 5, y4, 2 * KW, KH)};
    } else {
        if (FMode == kmNumeric)
            keys << TKeyPlace{QStringLiteral("ABC"), TKeyButton::krLetters, QRect(10, y4, 2 * KW, KH)};
        else
            keys << TKeyPlace{QStringLiteral("123"), TKeyButton::krNumbers, QRect(10, y4, 2 * KW, KH)};
        keys << TKeyPlace{globe, TKeyButton::krLanguage, QRect(2 * KW + 15, y4, 2 * KW, KH)};
        // Example, English with 48-pixel keys and no ↵: space starts at 212 and is 540 - 192 - 96
        // - 30 = 222 wide, ending at 434, where OK begins.
        keys << TKeyPlace{QStringLiteral("Space"), TKeyButton::krSpace,
                          QRect(4 * KW + 20, y4, w - 4 * KW - (newLines ? 4 : 2) * KW - 30, KH)};
        if (newLines)
            keys << TKeyPlace{QStringLiteral("↵"), TKeyButton::krNewLine, QRect(w - 4 * KW - 10, y4, 2 * KW, KH)};
        keys << TKeyPlace{QStringLiteral("OK"), TKeyButton::krOK, QRect(w - 2 * KW - 10, y4, 2 * KW, KH)};
    }

    // The caret keys stay in their left-to-right places whatever the language.
    keys << TKeyPlace{QStringLiteral("<"), TKeyButton::krLeft, QRect(10, yNav, 2 * KW, KH)};
    keys << TKeyPlace{QStringLiteral(">"), TKeyButton::krRight, QRect(2 * KW + 14, yNav, 2 * KW, KH)};
    // Clear and backspace stand at the right of the caret row; backspace lines up with the English
    // OK key.
    keys << TKeyPlace{QStringLiteral("Clear"), TKeyButton::krClear, QRect(w - 4 * KW - 14, yNav, 2 * KW, KH)};
    keys << TKeyPlace{QStringLiteral("⌫"), TKeyButton::krBackspace, QRect(w - 2 * KW - 10, yNav, 2 * KW, KH)};

    // Height: the rows' start y0, four key rows with their gaps, and a margin below.
    const int h = 4 * 4 + 4 * KH + y0 + 10;
    setFixedSize(w, h);
    FTitleLabel->setGeometry(0, 0, w, TitleHeight);
    FDisplay->setGeometry(0, TitleHeight, w, DisplayHeight());
    FMaskedDisplay->setGeometry(0, TitleHeight, w, DisplayHeight());

    // Every pooled button is reset, so no caption, latch or disabled state carries over from the
    // last layout.
    for (TKeyButton *key : std::as_const(FButtons)) {
        key->hide();
        key->setEnabled(true);
        key->SetLatched(false);
    }
    Q_ASSERT(keys.size() <= FButtons.size());
    // Planned keys go to pool buttons in order; the bound on both sizes keeps a release build from
    // reading past the pool.
    for (int i = 0; i < keys.size() && i < FButtons.size(); ++i) {
        TKeyButton *key = FButtons.at(i);
        key->SetRole(keys.at(i).role);
        key->setText(keys.at(i).caption);
        key->setGeometry(keys.at(i).rect);
        // The colour globe, and the Arabic letters of the substitute faces, read small at the letters' size.
        int pixels = 16;
        if (keys.at(i).role == TKeyButton::krLanguage)
            pixels = 24;
        else if (FMode == kmArabic && keys.at(i).role == TKeyButton::krChar)
            pixels = 20;
        key->setFont(touchFont(pixels));
        // Only the shift key latches, and only while shift is on.
        key->SetLatched(keys.at(i).role == TKeyButton::krShift && FShift);
        key->show();
    }
    update();
}

void TKeyboardPopup::SwitchMode(TKeyboardMode mode)
{
    FMode = mode;
    // A mode switch drops shift and the symbol page.
    FShift = false;
    FSymbolMode = false;
    if (mode != kmNumeric)
        FLastLangMode = mode;
    ApplyDirection();
    LayoutKeys();
}

void TKeyboardPopup::KeyClick(TKeyButton *key)
{
    switch (key->Role()) {
    case TKeyButton::krOK:
        Confirm();
        return;
    case TKeyButton::krNewLine:
        // The ↵ key is laid out only when new lines are allowed, and the check holds for the role
        // as well.
        if (FAllowNewLine)
            InsertText(QStringLiteral("\n"));
        return;
    case TKeyButton::krLeft:
        MoveCaret(-1);
        return;
    case TKeyButton::krRight:
        MoveCaret(1);
        return;
    case TKeyButton::krBackspace:
        Backspace();
        return;
    case TKeyButton::krClear:
        ClearDisplay();
        return;
    case TKeyButton::krShift:
        FShift = !FShift;
        LayoutKeys();
        return;
    case TKeyButton::krNumbers:
        SwitchMode(kmNumeric);
        return;
    case TKeyButton::krLetters:
        SwitchMode(FLastLangMode);
        return;
    case TKeyButton::krLanguage:
        // The globe flips between the two languages. In numeric mode the digits stay, and only the
        // language ABC returns to changes.
        FLangIndex = (FLangIndex + 1) % 2;
        FLastLangMode = LanguageCycle[FLangIndex];
        if (FMode != kmNumeric)
            SwitchMode(FLastLangMode);
        else
            LayoutKeys();
        return;
    case TKeyButton::krSymbols:
        FSymbolMode = !FSymbolMode;
        LayoutKeys();
        return;
    case TKeyButton::krSpace:
        InsertText(QStringLiteral(" "));
        return;
    case TKeyButton::krChar:
        InsertText(key->text());
        // Shift is one-shot: after one capital the keys return to lower case.
        if (FShift) {
            FShift = false;
            LayoutKeys();
        }
        return;
    }
}

void TKeyboardPopup::KeyDown(TKeyButton *key)
{
    // The hold count restarts on each press; the timer ticks every HoldInterval until release.
    FLastDownBtn = key;
    FHoldCount = 0;
    FTouchTimer->start();
}

void TKeyboardPopup::KeyUp()
{
    FTouchTimer->stop();
}

QString TKeyboardPopup::NextLetterVariant(const QString &caption)
{
    // Each entry maps a letter to the next in a closed cycle of four or of two, so a longer hold
    // keeps stepping round; a letter not in the table gives an empty string.
    static const QHash<QString, QString> next = {
        {QStringLiteral("ا"), QStringLiteral("أ")}, {QStringLiteral("أ"), QStringLiteral("آ")},
        {QStringLiteral("آ"), QStringLiteral("إ")}, {QStringLiteral("إ"), QStringLiteral("ا")},
        {QStringLiteral("و"), QStringLiteral("ؤ")}, {QStringLiteral("ؤ"), QStringLiteral("و")},
        {QStringLiteral("ي"), QStringLiteral("ئ")}, {QStringLiteral("ئ"), QStringLiteral("ي")},
        {QStringLiteral("ه"), QStringLiteral("ة")}, {QStringLiteral("ة"), QStringLiteral("ه")},
    };
    return next.value(caption);
}

void TKeyboardPopup::TouchTimerTimer()
{
    // A hold changes nothing outside the Arabic layout.
    if (FMode != kmArabic || !FLastDownBtn)
        return;
    ++FHoldCount;
    // After HoldTicks ticks the caption changes and counting starts again, so holding on steps
    // again.
    if (FHoldCount < HoldTicks)
        return;
    FHoldCount = 0;
    if (FLastDownBtn->Role() != TKeyButton::krChar)
        return;
    const QString variant = NextLetterVariant(FLastDownBtn->text());
    if (variant.isEmpty())
        return;
    // The key's caption itself changes, so the click on release types the variant; the next
    // LayoutKeys restores the plain letter.
    FLastDownBtn->setText(variant);
    Q_EMIT keyVariantShown(variant);
}

void TKeyboardPopup::Confirm()
{
    // OnSelect's handlers may delete the popup; the guard keeps close from reaching a destroyed
    // object.
    QPointer<TKeyboardPopup> self(this);
    Q_EMIT OnSelect();
    if (self)
        close();
}

void TKeyboardPopup::InsertText(const QString &text)
{
    if (FMasked) {
        FMaskedDisplay->insert(text);
        return;
    }
    QTextCursor c = FDisplay->textCursor();
    c.insertText(text);
    // The edited cursor is set back, so the widget's caret follows the insertion.
    FDisplay->setTextCursor(c);
    FDisplay->ensureCursorVisible();
}

void TKeyboardPopup::Backspace()
{
    if (FMasked) {
        FMaskedDisplay->backspace();
        return;
    }
    QTextCursor c = FDisplay->textCursor();
    // With a selection, backspace removes it, as on a hardware keyboard.
    if (c.hasSelection())
        c.removeSelectedText();
    else
        c.deletePreviousChar();
    FDisplay->setTextCursor(c);
}

void TKeyboardPopup::ClearDisplay()
{
    // Both displays are cleared, whichever is shown.
    FMaskedDisplay->clear();
    FDisplay->clear();
}

void TKeyboardPopup::MoveCaret(int delta)
{
    // In right-to-left mode the arrows follow the screen: the < key moves the caret visually left,
    // which in that text is forward.
    if (layoutDirection() == Qt::RightToLeft)
        delta = -delta;
    if (FMasked) {
        int pos = FMaskedDisplay->cursorPosition();
        if (FMaskedDisplay->hasSelectedText()) {
            // A selection collapses to its edge in the direction of travel, and the caret then
            // steps one further.
            pos = delta < 0 ? FMaskedDisplay->selectionStart() : FMaskedDisplay->selectionEnd();
            FMaskedDisplay->deselect();
        }
        // Clamped so the caret stays between 0 and the text's length.
        FMaskedDisplay->setCursorPosition(std::clamp(pos + delta, 0, int(FMaskedDisplay->text().size())));
        return;
    }
    QTextCursor c = FDisplay->textCursor();
    if (c.hasSelection()) {
        const int pos = delta < 0 ? c.selectionStart() : c.selectionEnd();
        c.clearSelection();
        c.setPosition(pos);
    }
    c.movePosition(delta < 0 ? QTextCursor::PreviousCharacter : QTextCursor::NextCharacter);
    FDisplay->setTextCursor(c);
}

void TKeyboardPopup::CaretToEnd()
{
    if (FMasked) {
        FMaskedDisplay->end(false);
        return;
    }
    FDisplay->moveCursor(QTextCursor::End);
}

bool TKeyboardPopup::eventFilter(QObject *watched, QEvent *event)
{
    if ((watched == FDisplay || watched == FMaskedDisplay) && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Enter confirms only in single-line mode; with new lines allowed it reaches the display
        // as a line break.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !FAllowNewLine) {
            Confirm();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            close();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TKeyboardPopup::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TKeyboardPopup::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The dialog MakeRoomFor moved goes back to where it was.
    if (FMovedWindow)
        FMovedWindow->move(FMovedFrom);
    FMovedWindow = nullptr;
    FTouchTimer->stop();
    // A password typed here is not kept once the keyboard has gone.
    FMaskedDisplay->clear();
}

void TKeyboardPopup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(FormColor));
    // The border is drawn only when the style includes seBorder.
    if (FStyle & seBorder) {
        p.setPen(QColor(FormBorderColor));
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

// ---------------------------------------------------------------------------------------------------------------------

TTouchKeyboard::TTouchKeyboard(QObject *AOwner) : QObject(AOwner) {}

TTouchKeyboard::~TTouchKeyboard()
{
    // PopupForMode creates the popup without a parent, so it is deleted here.
    delete FPopup;
}

bool TTouchKeyboard::CanEdit(const QWidget *target)
{
    // Only enabled, writable line edits, plain text edits and rich text edits get a keyboard.
    if (!target || !target->isEnabled())
        return false;
    if (auto *e = qobject_cast<const QLineEdit *>(target))
        return !e->isReadOnly();
    if (auto *e = qobject_cast<const QPlainTextEdit *>(target))
        return !e->isReadOnly();
    if (auto *e = qobject_cast<const QTextEdit *>(target))
        return !e->isReadOnly();
    return false;
}

bool TTouchKeyboard::AllowsNewLine(const QWidget *target)
{
    // Memos always take new lines; another widget does only when its WantReturns property is a
    // true bool.
    if (qobject_cast<const QPlainTextEdit *>(target) || qobject_cast<const QTextEdit *>(target))
        return true;
    const QVariant want = target ? target->property("WantReturns") : QVariant();
    // A WantReturns given as a string or an int does not count.
    return want.typeId() == QMetaType::Bool && want.toBool();
}

int TTouchKeyboard::TargetMaxLength(const QWidget *target)
{
    if (!target)
        return 0;
    // A line edit's own maxLength; another widget may give a MaxLength property, and 0 means no
    // limit in PopupSelect.
    if (auto *e = qobject_cast<const QLineEdit *>(target))
        return e->maxLength();
    bool ok = false;
    const int n = target->property("MaxLength").toInt(&ok);
    return ok ? n : 0;
}

bool TTouchKeyboard::IsPasswordField(const QWidget *target)
{
    auto *e = qobject_cast<const QLineEdit *>(target);
    // Every echo mode but Normal counts as masked.
    return e && e->echoMode() != QLineEdit::Normal;
}

QString TTouchKeyboard::TargetText(const QWidget *target)
{
    if (auto *e = qobject_cast<const QLineEdit *>(target))
        return e->text();
    if (auto *e = qobject_cast<const QPlainTextEdit *>(target))
        return e->toPlainText();
    if (auto *e = qobject_cast<const QTextEdit *>(target))
        return e->toPlainText();
    return QString();
}

void TTouchKeyboard::PopupFor(QWidget *ATarget, const QString &ATitle)
{
    PopupForMode(ATarget, ATitle, FInitialKeyboardMode);
}

void TTouchKeyboard::PopupForMode(QWidget *ATarget, const QString &ATitle, TKeyboardMode AMode)
{
    // Does nothing for a read-only, disabled or unsupported widget.
    if (!CanEdit(ATarget))
        return;
    // One popup, created on first use and reused; its confirmation always reaches PopupSelect.
    if (!FPopup) {
        FPopup = new TKeyboardPopup();
        connect(FPopup, &TKeyboardPopup::OnSelect, this, &TTouchKeyboard::PopupSelect);
    }
    // The field to write into is remembered for PopupSelect.
    FTarget = ATarget;
    TStyleElements style = FPopupStyleElements;
    if (FUseTargetStyleElements) {
        bool ok = false;
        const int own = ATarget->property("StyleElements").toInt(&ok);
        // When target style elements are in use, a field without a numeric StyleElements property
        // gets all elements.
        style = ok ? TStyleElements(own) : AllStyleElements;
    }
    FPopup->Popup(ATarget, ATitle.isEmpty() ? FDefaultTitle : ATitle, TargetText(ATarget), FKeyWidth, FKeyHeight, style,
                  AMode, AllowsNewLine(ATarget), IsPasswordField(ATarget));
}

void TTouchKeyboard::Close()
{
    if (IsOpen())
        FPopup->close();
}

bool TTouchKeyboard::IsOpen() const
{
    return FPopup && FPopup->isVisible();
}

namespace {

// A memo's whole text replaced through its cursor, as typing replaces a selection: it says textChanged and the
// change can be undone; the caret ends after the text.
template <class TEdit> void replaceDocument(TEdit *edit, const QString &text)
{
    QTextCursor cursor(edit->document());
    cursor.select(QTextCursor::Document);
    cursor.insertText(text);
    cursor.movePosition(QTextCursor::End);
    edit->setTextCursor(cursor);
}

} // namespace

void TTouchKeyboard::TypeInto(QLineEdit *edit, const QString &text)
{
    // Each insert can emit signals whose handlers may delete the edit; the QPointer lets the loop
    // stop when it goes.
    const QPointer<QLineEdit> e(edit);
    if (!e)
        return;
    // What was there goes, then each character goes in through the edit's own editing path: its validator, mask
    // and length judge every one as they judge a key, and it says textEdited and textChanged as for typing.
    e->selectAll();
    e->del();
    for (qsizetype i = 0; i < text.size() && e;) {
        // A surrogate pair goes in as one piece, so a character outside the BMP is never split; a
        // lone high surrogate at the end goes alone.
        const qsizetype n = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        e->insert(text.mid(i, n));
        i += n;
    }
    if (!e)
        return;
    e->end(false);
    // The keyboard closing ends the editing, as leaving the field does: a form that takes the value then hears it.
    // It is not the field's Enter, which starts what the form does on Enter (a search, a confirmation): the cashier
    // asked for the text only.
    if (auto *spin = qobject_cast<QAbstractSpinBox *>(e->parentWidget())) {
        // interpretText makes the spin box take the typed text as its value before editingFinished
        // is said.
        spin->interpretText();
        Q_EMIT spin->editingFinished();
        return;
    }
    // Only acceptable input says editingFinished, as QLineEdit itself does when focus leaves.
    if (e->hasAcceptableInput())
        Q_EMIT e->editingFinished();
}

void TTouchKeyboard::PopupSelect()
{
    // Guarded, since the field may have been deleted while the keyboard was open.
    QPointer<QWidget> target = FTarget;
    if (!target)
        return;
    QString text = FPopup->GetText();
    const int maxLength = TargetMaxLength(target);
    // Cutting to a limit may split a surrogate pair: with a limit of 10 and a pair at positions 9
    // and 10, the dangling high half goes and 9 characters remain.
    if (maxLength > 0 && text.size() > maxLength) {
        text.truncate(maxLength);
        if (!text.isEmpty() && text.back().isHighSurrogate())
            text.chop(1);
    }
    if (auto *e = qobject_cast<QLineEdit *>(target))
        TypeInto(e, text);
    else if (auto *e = qobject_cast<QPlainTextEdit *>(target))
        replaceDocument(e, text);
    else if (auto *e = qobject_cast<QTextEdit *>(target))
        replaceDocument(e, text);
    // The target may go with what its form did on the typing.
    if (target)
        Q_EMIT OnSelect(target, TargetText(target));
}

void TTouchKeyboard::Attach(QWidget *ATarget, const QString &ATitle, std::optional<TKeyboardMode> AMode)
{
    if (!ATarget)
        return;
    // The mark makes the every-field path skip this field, leaving it to this attachment.
    ATarget->setProperty(AttachedProperty, true);
    QObject *receiver = ATarget;
    // A scroll area's viewport is what receives the mouse, so the filter and the map key go on it.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(ATarget))
        receiver = area->viewport();
    FAttached.insert(receiver, TAttachment{ATarget, ATitle, AMode});
    receiver->installEventFilter(this);
    // Destroyed receivers leave the map, so no entry outlives its key object.
    connect(receiver, &QObject::destroyed, this, [this](QObject *gone) { FAttached.remove(gone); });
}

void TTouchKeyboard::Detach(QWidget *ATarget)
{
    for (auto it = FAttached.begin(); it != FAttached.end();) {
        // Entries whose target has already gone are dropped on any Detach call as well.
        if (it->target == ATarget || !it->target) {
            if (it->target)
                it->target->setProperty(AttachedProperty, QVariant());
            it.key()->removeEventFilter(this);
            it = FAttached.erase(it);
        } else {
            ++it;
        }
    }
}

bool TTouchKeyboard::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left-button release inside the widget opens a keyboard, so a press dragged out of the
    // field opens none.
    if (event->type() != QEvent::MouseButtonRelease || !watched->isWidgetType())
        return QObject::eventFilter(watched, event);
    auto *mouse = static_cast<QMouseEvent *>(event);
    auto *w = static_cast<QWidget *>(watched);
    if (mouse->button() != Qt::LeftButton || !w->rect().contains(mouse->position().toPoint()))
        return QObject::eventFilter(watched, event);
    // An attached field uses its own title and mode; the event always passes on, so the field
    // still gets its click.
    if (auto it = FAttached.constFind(watched); it != FAttached.constEnd()) {
        if (it->target)
            PopupForMode(it->target, it->title, it->mode.value_or(FInitialKeyboardMode));
        return QObject::eventFilter(watched, event);
    }
    if (!FServeEveryField)
        return QObject::eventFilter(watched, event);
    // Any other field of the program, as the application hands the tap on.
    QWidget *field = TextFieldOf(w);
    // Fields attached elsewhere, fields a keypad serves, and fields given a no-keyboard reason are
    // left alone.
    if (!field || !CanEdit(field) || HasAttachedKeyboard(field) || TypedByKeypad(field) ||
        !NoKeyboardReason(field).isEmpty())
        return QObject::eventFilter(watched, event);
    PopupForMode(field, FieldTitle(field), FieldMode(field, FInitialKeyboardMode));
    return QObject::eventFilter(watched, event);
}

namespace {
// The one keyboard that serves every field: a second would open over the first.
QPointer<TTouchKeyboard> servingKeyboard;
} // namespace

void TTouchKeyboard::ServeEveryField(bool on)
{
    // Without an application object there is nothing to install the filter on.
    if (on == FServeEveryField || !QCoreApplication::instance())
        return;
    // Turning it on here turns it off on the keyboard that served before, so one application
    // filter at most is installed.
    if (on && servingKeyboard && servingKeyboard != this)
        servingKeyboard->ServeEveryField(false);
    FServeEveryField = on;
    if (on) {
        QCoreApplication::instance()->installEventFilter(this);
        servingKeyboard = this;
    } else {
        QCoreApplication::instance()->removeEventFilter(this);
        if (servingKeyboard == this)
            servingKeyboard = nullptr;
    }
}

TTouchKeyboard *TTouchKeyboard::ServingEveryField()
{
    return servingKeyboard;
}

namespace {

// The spin box or drop-down a line belongs to, or the line itself: what the person sees as the field.
const QWidget *outerField(const QWidget *field)
{
    const QWidget *parent = field ? field->parentWidget() : nullptr;
    if (qobject_cast<const QLineEdit *>(field) &&
        (qobject_cast<const QAbstractSpinBox *>(parent) || qobject_cast<const QComboBox *>(parent)))
        return parent;
    return field;
}

QString cleanCaption(QString text)
{
    // Mnemonic ampersands go while && keeps a literal one: "Save && E&xit:" gives "Save & Exit".
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(u'&');
    text.replace(u'\x01', u'&');
    text = text.trimmed();
    if (text.endsWith(u':'))
        text.chop(1);
    return text.trimmed();
}

} // namespace

QWidget *TTouchKeyboard::TextFieldOf(QWidget *w)
{
    if (!w || w->window()->windowType() == Qt::Popup)
        return nullptr; // the keyboard's own display, a keypad's, a drop-down's list
    QWidget *field = w;
    // A tap on a memo lands on its viewport, so the scroll area owning that viewport is taken as
    // the field.
    if (QWidget *parent = w->parentWidget(); parent && !w->isWindow()) {
        if (auto *area = qobject_cast<QAbstractScrollArea *>(parent); area && area->viewport() == w)
            field = parent;
    }
    if (!qobject_cast<QLineEdit *>(field) && !qobject_cast<QPlainTextEdit *>(field) &&
        !qobject_cast<QTextEdit *>(field))
        return nullptr;
    // A date is picked on its calendar.
    if (qobject_cast<const QDateTimeEdit *>(outerField(field)))
        return nullptr;
    return field;
}

QString TTouchKeyboard::FieldTitle(const QWidget *field)
{
    const QWidget *outer = outerField(field);
    if (!outer)
        return QString();
    // Title order: the keyboardTitle property, a label whose buddy is the field, placeholder text,
    // accessible name, then the window title.
    if (const QString own = outer->property("keyboardTitle").toString(); !own.isEmpty())
        return own;
    for (const QLabel *label : outer->window()->findChildren<QLabel *>()) {
        if (label->buddy() == outer && !label->text().isEmpty())
            return cleanCaption(label->text());
    }
    if (auto *e = qobject_cast<const QLineEdit *>(field); e && !e->placeholderText().isEmpty())
        return e->placeholderText();
    if (auto *e = qobject_cast<const QPlainTextEdit *>(field); e && !e->placeholderText().isEmpty())
        return e->placeholderText();
    if (auto *e = qobject_cast<const QTextEdit *>(field); e && !e->placeholderText().isEmpty())
        return e->placeholderText();
    if (!outer->accessibleName().isEmpty())
        return outer->accessibleName();
    return outer->window()->windowTitle();
}

TKeyboardMode TTouchKeyboard::FieldMode(const QWidget *field, TKeyboardMode fallback)
{
    const QWidget *outer = outerField(field);
    // Spin boxes, and fields whose input hints ask for numbers, open on the digits page.
    if (qobject_cast<const QAbstractSpinBox *>(outer))
        return kmNumeric;
    constexpr Qt::InputMethodHints numbers =
        Qt::ImhDigitsOnly | Qt::ImhFormattedNumbersOnly | Qt::ImhDialableCharactersOnly | Qt::ImhPreferNumbers;
    if (outer && (outer->inputMethodHints() & numbers))
        return kmNumeric;
    return fallback;
}

// Stored as a QObject pointer on the given widget; TypedByKeypad reads it from the outer field, so
// a spin box or combo box has to carry it, not its inner line edit.
void SetTypedByKeypad(QWidget *field, QWidget *keypad)
{
    if (field)
        field->setProperty("typedByKeypad", QVariant::fromValue<QObject *>(keypad));
}

QWidget *TypedByKeypad(const QWidget *field)
{
    const QWidget *outer = outerField(field);
    return outer ? qobject_cast<QWidget *>(outer->property("typedByKeypad").value<QObject *>()) : nullptr;
}

// A non-empty reason is what turns the keyboard off; an empty one leaves the field served.
void SetNoKeyboard(QWidget *field, const QString &why)
{
    if (field)
        field->setProperty("noKeyboard", why);
}

QString NoKeyboardReason(const QWidget *field)
{
    const QWidget *outer = outerField(field);
    return outer ? outer->property("noKeyboard").toString() : QString();
}

bool HasAttachedKeyboard(const QWidget *field)
{
    const QWidget *outer = outerField(field);
    // Either the inner line edit or its spin box or combo box may carry the mark.
    return field &&
           (field->property(AttachedProperty).toBool() || (outer && outer->property(AttachedProperty).toBool()));
}

// Points at the keyboard CreateTouchKeyboard1 made, and is reset when that object is destroyed.
TTouchKeyboard *TouchKeyboard1 = nullptr;

std::unique_ptr<TTouchKeyboard> CreateTouchKeyboard1()
{
    auto keyboard = std::make_unique<TTouchKeyboard>();
    keyboard->setObjectName(QStringLiteral("TouchKeyboard1"));
    // Keys a fingertip wide.
    keyboard->SetKeyWidth(48);
    keyboard->SetKeyHeight(48);
    // No text field of the terminal is out of a finger's reach.
    keyboard->ServeEveryField();
    TTouchKeyboard *created = keyboard.get();
    TouchKeyboard1 = created;
    // Comparing with created keeps the destruction of this keyboard from clearing a pointer to a
    // keyboard made later.
    QObject::connect(created, &QObject::destroyed, [created] {
        if (TouchKeyboard1 == created)
            TouchKeyboard1 = nullptr;
    });
    // Ownership goes to the caller; TouchKeyboard1 stays set until the object is destroyed.
    return keyboard;
}
