/*
 * Builds the order-kind tile from one SVG resource tinted twice, in the normal colour and in the
 * lit one, and swaps the two as the pointer enters or leaves and as the tile is enabled or
 * disabled. Painting is done by hand: the style draws only the frame, then the current icon and
 * the caption are centred together as one block.
 */
#include "app/OrderKindButton.h"

#include "app/MainIcons.h"

#include <QEvent>
#include <QStyleOptionToolButton>
#include <QStylePainter>

namespace {
const QColor KindIconNormalColour(0x0B, 0x3D, 0x91);
const QColor KindIconDownColour(0xFF, 0xFF, 0xFF);
} // namespace

TOrderKindButton::TOrderKindButton(const QString &iconName, QWidget *parent) : QToolButton(parent)
{
    const QString resource = QStringLiteral(":/icons/%1.svg").arg(iconName);
    m_normal = QIcon(MainIcons::Tinted(resource, KindIconNormalColour, IconSize));
    m_down = QIcon(MainIcons::Tinted(resource, KindIconDownColour, IconSize));
    setIcon(m_normal);
    setIconSize(QSize(IconSize, IconSize));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setMinimumSize(200, 160);
    setFocusPolicy(Qt::NoFocus);
}

// A disabled tile keeps its normal icon under the pointer: the other colour is white, and on the grey of a disabled
// tile it would vanish.
void TOrderKindButton::enterEvent(QEnterEvent *event)
{
    setIcon(isEnabled() ? m_down : m_normal);
    QToolButton::enterEvent(event);
}

void TOrderKindButton::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange)
        setIcon(isEnabled() && underMouse() ? m_down : m_normal);
    QToolButton::changeEvent(event);
}

void TOrderKindButton::leaveEvent(QEvent *event)
{
    setIcon(m_normal);
    QToolButton::leaveEvent(event);
}

// The frame as the style draws it; the icon and the caption as one block in the middle.
void TOrderKindButton::paintEvent(QPaintEvent *)
{
    QStylePainter p(this);
    QStyleOptionToolButton frame;
    initStyleOption(&frame);
    // Text and icon are emptied in the option so the style paints only the frame; otherwise both
    // would be drawn twice, once by the style and once below.
    frame.text.clear();
    frame.icon = QIcon();
    p.drawComplexControl(QStyle::CC_ToolButton, frame);

    // Pressed also counts as lit, so the caption keeps the lit colour while the button is held
    // down.
    const bool lit = isEnabled() && (underMouse() || isDown());
    const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
    const QPixmap pixmap = icon().pixmap(iconSize(), devicePixelRatioF(), mode);
    const QStringList lines = text().split(QLatin1Char('\n'));
    const QFontMetrics fm(font());
    const int textHeight = int(lines.size()) * fm.lineSpacing();
    constexpr int Gap = 18;
    // The block is the icon, the gap and every caption line. For example, a height of 300, an icon
    // of 72, the gap of 18 and two lines of spacing 20 (textHeight 40) give top = (300 - 72 - 18 -
    // 40) / 2 = 85.
    const int top = (height() - iconSize().height() - Gap - textHeight) / 2;
    p.drawPixmap((width() - iconSize().width()) / 2, top, pixmap);
    p.setFont(font());
    // A disabled tile gets a grey caption. A lit one gets the same colour as its lit icon, and any
    // other tile gets the normal icon colour.
    p.setPen(!isEnabled() ? QColor(0x6B, 0x72, 0x80) : lit ? KindIconDownColour : KindIconNormalColour);
    // The caption box is inset 8 pixels on each side and is exactly as tall as its lines, starting
    // right under the icon and the gap.
    p.drawText(QRect(8, top + iconSize().height() + Gap, width() - 16, textHeight), Qt::AlignCenter, text());
}
