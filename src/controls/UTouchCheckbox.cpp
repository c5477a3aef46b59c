/*
 * Draws a touch-sized tri-state check box whose caption is picked between two language texts, and
 * turns a left press and release inside it, or the Space key, into Click. Click moves unchecked to
 * checked, checked to grayed or unchecked depending on AllowGrayed, and grayed to unchecked.
 * SetState repaints, calls StateChanged and emits OnChange, and OnClick follows. Most look setters
 * just store and repaint, Color comes from the parent's background while ParentColor is set, and
 * paintEvent mirrors box and caption for right-to-left layout.
 */
#include "controls/UTouchCheckbox.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

TTouchCheckbox::TTouchCheckbox(QWidget *AOwner)
    : QWidget(AOwner), FBoxFillColor(QColor(vclColor(0xFFFFFF))), FBoxBorderColor(QColor(vclColor(0x606060))),
      FTickColor(QColor(vclColor(0x00A2FF))), FGrayedColor(QColor(vclColor(0xC0C0C0)))
{
    // paintEvent fills every pixel, so Qt need not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Accepts focus by tab and click, which the Space key handling needs.
    setFocusPolicy(Qt::StrongFocus);
    QFont f = font();
    f.setPixelSize(TouchTextPixelSize);
    setFont(f);
    resize(200, 40);
}

void TTouchCheckbox::SetState(TCheckBoxState value)
{
    if (value == FState)
        return;
    FState = value;
    update();
    // Runs only on a real change: a repaint is scheduled, then the StateChanged hook runs, then
    // OnChange is emitted.
    StateChanged();
    Q_EMIT OnChange();
}

void TTouchCheckbox::SetAllowGrayed(bool value)
{
    if (value == FAllowGrayed)
        return;
    FAllowGrayed = value;
    // Turning grayed off while the box is grayed drops it to unchecked, which emits OnChange.
    if (!value && FState == cbGrayed)
        SetState(cbUnchecked);
    update();
}

void TTouchCheckbox::SetCaption_PL(const QString &value)
{
    if (value == FCaption_PL)
        return;
    FCaption_PL = value;
    update();
}

void TTouchCheckbox::SetCaption_SL(const QString &value)
{
    if (value == FCaption_SL)
        return;
    FCaption_SL = value;
    update();
}

void TTouchCheckbox::SetPrimaryLanguage(TPrimaryLanguage value)
{
    if (value == FPrimaryLanguage)
        return;
    FPrimaryLanguage = value;
    update();
}

QString TTouchCheckbox::DisplayCaption() const
{
    return PickLanguageText(FPrimaryLanguage, FCaption_PL, FCaption_SL);
}

void TTouchCheckbox::SetBoxSize(int value)
{
    // These look setters store without comparing and always repaint.
    FBoxSize = value;
    update();
}

void TTouchCheckbox::SetCornerRadius(int value)
{
    FCornerRadius = value;
    update();
}

void TTouchCheckbox::SetSpacing(int value)
{
    FSpacing = value;
    update();
}

void TTouchCheckbox::SetBoxFillColor(const QColor &value)
{
    FBoxFillColor = value;
    update();
}

void TTouchCheckbox::SetBoxBorderColor(const QColor &value)
{
    FBoxBorderColor = value;
    update();
}

void TTouchCheckbox::SetTickColor(const QColor &value)
{
    FTickColor = value;
    update();
}

void TTouchCheckbox::SetGrayedColor(const QColor &value)
{
    FGrayedColor = value;
    update();
}

void TTouchCheckbox::SetTickWidth(int value)
{
    FTickWidth = value;
    update();
}

QColor TTouchCheckbox::Color() const
{
    // Uses the parent's colour for its own background role, read on each paint; SetColor ends this
    // mode.
    if (FParentColor && parentWidget())
        return parentWidget()->palette().color(parentWidget()->backgroundRole());
    return FColor;
}

void TTouchCheckbox::SetColor(const QColor &value)
{
    FColor = value;
    FParentColor = false;
    update();
}

void TTouchCheckbox::SetParentColor(bool value)
{
    FParentColor = value;
    update();
}

void TTouchCheckbox::Click()
{
    if (!isEnabled())
        return;
    switch (FState) {
    case cbUnchecked:
        SetState(cbChecked);
        break;
    case cbChecked:
        SetState(FAllowGrayed ? cbGrayed : cbUnchecked);
        break;
    case cbGrayed:
        SetState(cbUnchecked);
        break;
    }
    // OnClick follows the state change and its OnChange; a disabled box emits neither.
    Q_EMIT OnClick();
}

QSize TTouchCheckbox::sizeHint() const
{
    // Laid out, it is never shorter than a finger.
    const int text = fontMetrics().horizontalAdvance(DisplayCaption());
    // The width is at least 200 and the height at least 48, whatever the box size.
    return QSize(std::max(200, 2 * Margin + FBoxSize + FSpacing + text), std::max(48, FBoxSize + 2 * Margin));
}

QSize TTouchCheckbox::minimumSizeHint() const
{
    return QSize(2 * Margin + FBoxSize, std::max(48, FBoxSize + 2 * Margin));
}

void TTouchCheckbox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const bool enabled = isEnabled();
    const QPalette &pal = palette();
    const QColor text = enabled ? pal.color(QPalette::Active, QPalette::WindowText)
                                : pal.color(QPalette::Disabled, QPalette::WindowText);
    const QColor fill = enabled ? FBoxFillColor : pal.color(QPalette::Button);
    const QColor tick = enabled ? FTickColor : QColor(vclColor(0x808080));
    const QColor grayed = enabled ? FGrayedColor : pal.color(QPalette::Dark);
    p.fillRect(rect(), Color());

    const int m = Margin;
    const int box = FBoxSize;
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Centres the box vertically.
    const int top = (height() - box) / 2;
    const QRect boxRect = rtl ? QRect(width() - m - box, top, box, box) : QRect(m, top, box, box);
    // The caption fills the space between the box plus spacing and the far margin. In a narrow
    // widget its width can be zero or negative, and then no caption is drawn.
    const QRect captionRect =
        rtl ? QRect(m, 0, boxRect.left() - FSpacing - m, height())
            : QRect(boxRect.right() + 1 + FSpacing, 0, width() - m - (boxRect.right() + 1 + FSpacing), height());

    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(FBoxBorderColor, 1));
    if (!enabled)
        p.setPen(QPen(pal.color(QPalette::Disabled, QPalette::WindowText), 1));
    p.setBrush(fill);
    // The half-pixel inset puts the 1 px border on pixel centres; the radius used is half of
    // CornerRadius.
    p.drawRoundedRect(QRectF(boxRect).adjusted(0.5, 0.5, -0.5, -0.5), FCornerRadius / 2.0, FCornerRadius / 2.0);
    p.setBrush(Qt::NoBrush);
    if (FState == cbChecked) {
        QPen pen(tick, std::max(1, FTickWidth));
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        const QPoint o = boxRect.topLeft();
        // Tick points are proportions of the box: for a 24 px box they are (5,13), (10,17) and
        // (18,7) from its top-left.
        const QPoint points[3] = {o + QPoint(box * 22 / 100, box * 55 / 100),
                                  o + QPoint(box * 42 / 100, box * 72 / 100),
                                  o + QPoint(box * 78 / 100, box * 32 / 100)};
        p.drawPolyline(points, 3);
    } else if (FState == cbGrayed) {
        // Grayed shows a filled square inset by a quarter of the box, so a 24 px box gives a 12 px
        // square.
        const int inset = box / 4;
        p.fillRect(boxRect.adjusted(inset, inset, -inset, -inset), grayed);
    }
    p.setRenderHint(QPainter::Antialiasing, false);

    p.setPen(text);
    p.setFont(font());
    if (captionRect.width() > 0) {
        const QString caption = fontMetrics().elidedText(DisplayCaption(), Qt::ElideRight, captionRect.width());
        // AlignAbsolute stops Qt from mirroring the alignment a second time, since right-to-left
        // is already handled here.
        p.drawText(captionRect,
                   Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::TextSingleLine,
                   caption);
    }

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = rect();
        focus.backgroundColor = Color();
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

void TTouchCheckbox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton && isEnabled())
        FPressed = true;
    // Accepted even when not armed, so presses never propagate to the parent.
    event->accept();
}

void TTouchCheckbox::mouseReleaseEvent(QMouseEvent *event)
{
    // A click needs a press armed here and a release inside the widget, so sliding the finger off
    // cancels it.
    const bool click = FPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    FPressed = false;
    event->accept();
    if (click)
        Click();
}

void TTouchCheckbox::keyPressEvent(QKeyEvent *event)
{
    // Auto-repeat is ignored, so holding Space toggles only once.
    if (event->key() == Qt::Key_Space && !event->isAutoRepeat()) {
        Click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TTouchCheckbox::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Repaints so that the focus frame appears or disappears.
    update();
}

void TTouchCheckbox::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}
