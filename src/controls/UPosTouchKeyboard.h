// The on-screen touch keyboard and its popup.
#pragma once

#include <QAbstractButton>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;

enum TKeyboardMode { kmEnglish, kmArabic, kmNumeric };

// Which parts of a window follow the application's style rather than the control's own colours.
enum TStyleElement { seFont = 0x1, seClient = 0x2, seBorder = 0x4 };
Q_DECLARE_FLAGS(TStyleElements, TStyleElement)
Q_DECLARE_OPERATORS_FOR_FLAGS(TStyleElements)
constexpr TStyleElements AllStyleElements = TStyleElements(seFont | seClient | seBorder);

// One key of the on-screen keyboard. Character keys insert their caption; the others act by role, so
// the "<" and ">" of the symbol layout type their character instead of moving the caret.
class TKeyButton : public QAbstractButton
{
    Q_OBJECT
public:
    enum TKeyRole {
        krChar,
        krOK,
        krNewLine,
        krLeft,
        krRight,
        krBackspace,
        krClear,
        krShift,
        krNumbers,
        krLetters,
        krLanguage,
        krSymbols,
        krSpace
    };

    explicit TKeyButton(QWidget *parent = nullptr);

    TKeyRole Role() const { return FRole; }
    void SetRole(TKeyRole role) { FRole = role; }
    // Drawn by the application's style (client element on) or in the keyboard's own dark colours.
    void SetStyleElements(TStyleElements style);
    // Shown as held down while a latching key (Shift) is on.
    void SetLatched(bool latched);
    bool Latched() const { return FLatched; }

    QSize sizeHint() const override { return size(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TKeyRole FRole = krChar;
    TStyleElements FStyle;
    bool FLatched = false;
};

// The keyboard window: a title, a display line and up to 70 keys laid out for English, Arabic or
// numbers and symbols. It edits its own display; the owner writes the text back on OnSelect.
class TKeyboardPopup : public QWidget
{
    Q_OBJECT
public:
    static constexpr int KeyCount = 70;
    static constexpr int TitleHeight = 20;
    static constexpr int HoldInterval = 150;
    static constexpr int HoldTicks = 4;

    explicit TKeyboardPopup(QWidget *AOwner = nullptr);
    ~TKeyboardPopup() override;

    // AMaskText: the display shows bullets (the target is a password field).
    void Popup(QWidget *AParent, const QString &ATitle, const QString &ACurrentValue, int AWidth, int AHeight,
               TStyleElements AStyle, TKeyboardMode AInitialMode, bool AAllowNewLine, bool AMaskText = false);
    QString GetText() const;

    TKeyboardMode Mode() const { return FMode; }
    TKeyboardMode LastLangMode() const { return FLastLangMode; }
    int LangIndex() const { return FLangIndex; }
    bool Shift() const { return FShift; }
    bool SymbolMode() const { return FSymbolMode; }
    bool AllowNewLine() const { return FAllowNewLine; }
    bool TextMasked() const { return FMasked; }
    QString Title() const;

    // The visible key with this caption, or null.
    TKeyButton *FindKey(const QString &caption) const;
    QList<TKeyButton *> VisibleKeys() const;
    // The widget that holds the typed text and the caret (a memo, or a masked line for passwords).
    QWidget *Display() const;
    int DisplayHeight() const;

    // One tick of the hold timer; the timer calls it every 150 ms while a key is held.
    void TouchTimerTimer();
    QTimer *TouchTimer() const { return FTouchTimer; }

    static QString NextLetterVariant(const QString &caption);

Q_SIGNALS:
    // Confirmed: the owner reads GetText and writes it back. The popup closes right after.
    void OnSelect();
    // A held key changed to its next letter variant.
    void keyVariantShown(const QString &caption);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void LayoutKeys();
    void SwitchMode(TKeyboardMode mode);
    void KeyClick(TKeyButton *key);
    void KeyDown(TKeyButton *key);
    void KeyUp();
    void Confirm();
    void SizeDisplay();
    void ApplyDirection();
    // Where the keyboard would still cover `field`, moves the field's dialog clear of it (back when it hides).
    void MakeRoomFor(QWidget *field, const QRect &work);

    // Operations on whichever display is in use.
    void InsertText(const QString &text);
    void Backspace();
    void ClearDisplay();
    void MoveCaret(int delta);
    void CaretToEnd();

    QPlainTextEdit *FDisplay = nullptr;
    QLineEdit *FMaskedDisplay = nullptr;
    QLabel *FTitleLabel = nullptr;
    bool FShift = false;
    TKeyboardMode FMode = kmEnglish;
    QList<TKeyButton *> FButtons;
    int FKeyW = 45;
    int FKeyH = 50;
    QTimer *FTouchTimer = nullptr;
    int FHoldCount = 0;
    QPointer<TKeyButton> FLastDownBtn;
    QPointer<QWidget> FMovedWindow; // the dialog moved to make room, and where it was
    QPoint FMovedFrom;
    bool FSymbolMode = false;
    bool FAllowNewLine = false;
    int FLangIndex = 0;
    TKeyboardMode FLastLangMode = kmEnglish;
    bool FFirstShow = true;
    bool FMasked = false;
    TStyleElements FStyle = AllStyleElements;
};

// The one on-screen keyboard of the terminal. It is not a widget: any screen hands it the edit to
// fill (QLineEdit, QPlainTextEdit or QTextEdit) and it opens its popup under that edit.
class TTouchKeyboard : public QObject
{
    Q_OBJECT
public:
    explicit TTouchKeyboard(QObject *AOwner = nullptr);
    ~TTouchKeyboard() override;

    void PopupFor(QWidget *ATarget, const QString &ATitle = QString());
    void PopupForMode(QWidget *ATarget, const QString &ATitle, TKeyboardMode AMode);
    void Close();
    bool IsOpen() const;

    // Opens the keyboard whenever the edit is clicked (the usual click handler of a screen's edit);
    // without a mode it opens in InitialKeyboardMode.
    void Attach(QWidget *ATarget, const QString &ATitle = QString(), std::optional<TKeyboardMode> AMode = {});
    void Detach(QWidget *ATarget);

    // Every editable text field of the program opens this keyboard when tapped, as if its screen had attached it,
    // unless a keyboard is attached to it already (this one or a screen's own), it is typed with a keypad of its own
    // form (SetTypedByKeypad) or it says why it takes none (SetNoKeyboard). The title is FieldTitle, the layout
    // FieldMode. A date field is not a text field: a tap opens its calendar.
    void ServeEveryField(bool on = true);
    bool ServesEveryField() const { return FServeEveryField; }
    // The keyboard that serves every field now, or null.
    static TTouchKeyboard *ServingEveryField();

    // The text field a tap on `w` edits (w itself, the edit a viewport shows, the line of a spin box or an editable
    // drop-down), or null.
    static QWidget *TextFieldOf(QWidget *w);
    // A field's title: its "keyboardTitle" property, else the text of the label it is the buddy of, its placeholder,
    // its accessible name, or its window's title.
    static QString FieldTitle(const QWidget *field);
    // Numbers for a field that asks for them (a spin box, or input method hints for digits, numbers or a dial),
    // `fallback` for any other.
    static TKeyboardMode FieldMode(const QWidget *field, TKeyboardMode fallback);

    int KeyWidth() const { return FKeyWidth; }
    void SetKeyWidth(int value) { FKeyWidth = value; }
    int KeyHeight() const { return FKeyHeight; }
    void SetKeyHeight(int value) { FKeyHeight = value; }
    QString DefaultTitle() const { return FDefaultTitle; }
    void SetDefaultTitle(const QString &value) { FDefaultTitle = value; }
    TKeyboardMode InitialKeyboardMode() const { return FInitialKeyboardMode; }
    void SetInitialKeyboardMode(TKeyboardMode value) { FInitialKeyboardMode = value; }
    bool UseTargetStyleElements() const { return FUseTargetStyleElements; }
    void SetUseTargetStyleElements(bool value) { FUseTargetStyleElements = value; }
    TStyleElements PopupStyleElements() const { return FPopupStyleElements; }
    void SetPopupStyleElements(TStyleElements value) { FPopupStyleElements = value; }

    // The popup once it has been opened (null before), and the edit it writes to.
    TKeyboardPopup *Popup() const { return FPopup; }
    QWidget *Target() const { return FTarget; }

    // What the keyboard reads from a target edit.
    static bool CanEdit(const QWidget *target);
    static bool AllowsNewLine(const QWidget *target);
    static int TargetMaxLength(const QWidget *target);
    static bool IsPasswordField(const QWidget *target);
    static QString TargetText(const QWidget *target);
    // Writes `text` into a line edit as if it were typed there and the field then left: the old text is deleted,
    // each character inserted (textEdited, textChanged, its validator judging each), then editingFinished when the
    // edit takes the text (a spin box interprets it and says editingFinished). The keyboard's write-back goes this
    // way, so that a form hears the keyboard as it hears keys, whichever of these it listens to.
    static void TypeInto(QLineEdit *edit, const QString &text);

Q_SIGNALS:
    // After a confirmed text was written into the target: the target and its new text.
    void OnSelect(QWidget *Target, const QString &Text);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void PopupSelect();

    struct TAttachment {
        QPointer<QWidget> target;
        QString title;
        std::optional<TKeyboardMode> mode;
    };

    TKeyboardPopup *FPopup = nullptr;
    QPointer<QWidget> FTarget;
    int FKeyWidth = 45;
    int FKeyHeight = 50;
    QString FDefaultTitle;
    TKeyboardMode FInitialKeyboardMode = kmEnglish;
    bool FUseTargetStyleElements = true;
    TStyleElements FPopupStyleElements = AllStyleElements;
    QHash<QObject *, TAttachment> FAttached; // keyed by the object that receives the clicks
    bool FServeEveryField = false;
};

// A field typed with a keypad of its own form (a PIN beside its digit keys): no keyboard opens for it.
void SetTypedByKeypad(QWidget *field, QWidget *keypad);
QWidget *TypedByKeypad(const QWidget *field);
// A field that takes no keyboard, and why (a card reader fills it).
void SetNoKeyboard(QWidget *field, const QString &why);
QString NoKeyboardReason(const QWidget *field);
// Whether a screen attached a keyboard to the field (TTouchKeyboard::Attach).
bool HasAttachedKeyboard(const QWidget *field);

// The one on-screen keyboard of the program while it runs, or null: screens call
// TouchKeyboard1->PopupFor(edit, title). The start-up creates it with CreateTouchKeyboard1.
extern TTouchKeyboard *TouchKeyboard1;

// The program's keyboard with the terminal's keys (48 x 48), serving every text field; it is TouchKeyboard1 until it is
// destroyed.
std::unique_ptr<TTouchKeyboard> CreateTouchKeyboard1();
