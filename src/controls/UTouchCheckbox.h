// The touch check box.
#pragma once

#include "controls/TouchControlsCommon.h"

#include <QColor>
#include <QWidget>

enum TCheckBoxState { cbUnchecked, cbChecked, cbGrayed };

// A finger-sized check box that draws itself, with a caption in each language.
class TTouchCheckbox : public QWidget
{
    Q_OBJECT
public:
    static constexpr int Margin = 8;

    explicit TTouchCheckbox(QWidget *AOwner = nullptr);

    TCheckBoxState State() const { return FState; }
    void SetState(TCheckBoxState value);
    bool Checked() const { return FState == cbChecked; }
    void SetChecked(bool value) { SetState(value ? cbChecked : cbUnchecked); }
    bool AllowGrayed() const { return FAllowGrayed; }
    // Turning it off also turns a grayed box into an unchecked one (with OnChange).
    void SetAllowGrayed(bool value);
    QString Caption_PL() const { return FCaption_PL; }
    void SetCaption_PL(const QString &value);
    QString Caption_SL() const { return FCaption_SL; }
    void SetCaption_SL(const QString &value);
    TPrimaryLanguage PrimaryLanguage() const { return FPrimaryLanguage; }
    void SetPrimaryLanguage(TPrimaryLanguage value);
    // The caption drawn: the chosen language's, or the other when that one is empty.
    QString DisplayCaption() const;

    int BoxSize() const { return FBoxSize; }
    void SetBoxSize(int value);
    int CornerRadius() const { return FCornerRadius; }
    void SetCornerRadius(int value);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int value);
    QColor BoxFillColor() const { return FBoxFillColor; }
    void SetBoxFillColor(const QColor &value);
    QColor BoxBorderColor() const { return FBoxBorderColor; }
    void SetBoxBorderColor(const QColor &value);
    QColor TickColor() const { return FTickColor; }
    void SetTickColor(const QColor &value);
    QColor GrayedColor() const { return FGrayedColor; }
    void SetGrayedColor(const QColor &value);
    int TickWidth() const { return FTickWidth; }
    void SetTickWidth(int value);
    // The background; until it is set the box takes its parent's colour.
    QColor Color() const;
    void SetColor(const QColor &value);
    bool ParentColor() const { return FParentColor; }
    void SetParentColor(bool value);

    // What a tap does: unchecked, checked, (grayed,) unchecked; then OnClick.
    void Click();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void OnChange();
    void OnClick();

protected:
    // Runs on every change of State, before OnChange.
    virtual void StateChanged() {}

    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    TCheckBoxState FState = cbUnchecked;
    bool FAllowGrayed = false;
    QString FCaption_PL;
    QString FCaption_SL;
    TPrimaryLanguage FPrimaryLanguage = plPrimary;
    int FBoxSize = 30;
    int FCornerRadius = 6;
    int FSpacing = 12;
    QColor FBoxFillColor;
    QColor FBoxBorderColor;
    QColor FTickColor;
    int FTickWidth = 4;
    QColor FGrayedColor;
    QColor FColor = Qt::white;
    bool FParentColor = true;
    bool FPressed = false;
};
