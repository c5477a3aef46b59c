// The touch calculator edit: an amount field that opens a calculator.
#pragma once

#include "core/Money.h"

#include <QColor>
#include <QFont>
#include <QLineEdit>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

class QPushButton;

// The look of the calculator edit's drop-down button.
class TTouchCalcButtonStyle : public QObject
{
    Q_OBJECT
public:
    explicit TTouchCalcButtonStyle(QObject *parent = nullptr);

    QColor Color() const { return FColor; }
    void SetColor(const QColor &value);
    QColor GlyphColor() const { return FGlyphColor; }
    void SetGlyphColor(const QColor &value);
    QColor SeparatorColor() const { return FSeparatorColor; }
    void SetSeparatorColor(const QColor &value);
    // "Marlett" with "u" is the classic drop-down triangle; it is drawn as a triangle where the font is missing.
    QFont GlyphFont() const { return FGlyphFont; }
    void SetGlyphFont(const QFont &value);
    QChar GlyphChar() const { return FGlyphChar; }
    void SetGlyphChar(QChar value);
    bool DrawsTriangle() const;

    void Assign(const TTouchCalcButtonStyle &source);

Q_SIGNALS:
    void OnChange();

private:
    QColor FColor;
    QColor FGlyphColor;
    QColor FSeparatorColor;
    QFont FGlyphFont;
    QChar FGlyphChar = QLatin1Char('u');
};

// The on-screen calculator: a 4 x 5 key pad under a display. Its arithmetic is exact (ten-thousandths).
class TCalcPopup : public QWidget
{
    Q_OBJECT
public:
    // Keys a fingertip wide: 4 columns of 60 px, 5 rows of 52 px under the display.
    static constexpr int PopupWidth = 240;
    static constexpr int PopupHeight = 304;
    static constexpr int DisplayHeight = 44;

    explicit TCalcPopup(QWidget *AOwner = nullptr);

    // Zero limits mean no limit.
    void Popup(QWidget *AParent, TMoney ACurrentValue, TMoney AMinValue, TMoney AMaxValue);
    TMoney Value() const { return FValue; }
    QString DisplayText() const;
    TMoney MinValue() const { return FMinValue; }
    TMoney MaxValue() const { return FMaxValue; }

    // The key with this caption ("7", "+/-", "OK", ...).
    QPushButton *Key(const QString &caption) const;
    // What a key (or its keyboard character) does.
    void PressKey(const QString &caption);

    static TMoney Clamp(TMoney value, TMoney minValue, TMoney maxValue);

Q_SIGNALS:
    void OnSelect();
    void OnHide();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void Digit(QChar digit);
    void DecimalPoint();
    void Operator(const QString &op);
    void Equals();
    void ClearAll();
    void BackSpace();
    void Negate();
    void Ok();
    void EvaluatePending();
    TMoney DisplayNumber() const;
    void SetDisplay(const QString &text);

    QLineEdit *FDisplay = nullptr;
    TMoney FValue;
    TMoney FLastValue;
    QString FPendingOp;
    bool FNewNumber = true;
    TMoney FMinValue;
    TMoney FMaxValue;
    QList<QPushButton *> FKeys;
};

// A read-only amount field that opens the calculator when touched. The amount is exact: ExactValue gives
// the TMoney, Value the same number as a long double for callers that want a plain number.
class TTouchCalcEdit : public QLineEdit
{
    Q_OBJECT
public:
    static constexpr int ButtonWidth = 32;

    explicit TTouchCalcEdit(QWidget *AOwner = nullptr);
    ~TTouchCalcEdit() override;

    static QString Version() { return QStringLiteral("2.0.3 - Fixed Parent Form OnActivate Issue"); }

    TMoney ExactValue() const { return FValue; }
    void SetExactValue(TMoney value);
    long double Value() const;
    void SetValue(long double value);

    // Zero means no limit.
    TMoney MinValue() const { return FMinValue; }
    void SetMinValue(TMoney value);
    TMoney MaxValue() const { return FMaxValue; }
    void SetMaxValue(TMoney value);

    int CurrencyDecimals() const { return FCurrencyDecimals; }
    void SetCurrencyDecimals(int value);
    bool ShowButton() const { return FShowButton; }
    void SetShowButton(bool value);
    QString CurrencySymbol() const { return FCurrencySymbol; }
    void SetCurrencySymbol(const QString &value);
    bool ShowCurrencySymbol() const { return FShowCurrencySymbol; }
    void SetShowCurrencySymbol(bool value);
    TTouchCalcButtonStyle *ButtonStyle() const { return FButtonStyle; }
    void SetButtonStyle(const TTouchCalcButtonStyle &value) { FButtonStyle->Assign(value); }

    // Rounded half away from zero on the exact decimal digits; a negative count means CurrencyDecimals.
    TMoney ExactRoundedValue(int ADecimals = -1) const;
    long double GetRoundedValue(int ADecimals = -1) const;

    // Opens the calculator as a touch on the edit does (only when enabled and the button is shown).
    void ShowCalc();
    TCalcPopup *CalcPopup() const { return FCalcPopup; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // The amount changed, by code or by the calculator.
    void OnChange();
    void OnShowCalc();
    void OnHideCalc();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void UpdateText();
    void UpdateMargins();
    QRect ClientRect() const;
    int SymbolWidth() const;

    TMoney FValue;
    QPointer<TCalcPopup> FCalcPopup;
    int FCurrencyDecimals = 2;
    bool FShowButton = true;
    QString FCurrencySymbol = QStringLiteral("$");
    bool FShowCurrencySymbol = true;
    TTouchCalcButtonStyle *FButtonStyle = nullptr;
    TMoney FMinValue;
    TMoney FMaxValue;
    bool FPressOpenedCalc = false;
};
