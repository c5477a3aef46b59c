/*
 * Lets the label shrink to about eight "M" widths, or less if its text is shorter, and paints its
 * text cut to the current contents width with a trailing "…".
 */
#include "app/ElidedLabel.h"

#include <QPainter>

QSize TElidedLabel::minimumSizeHint() const
{
    const QSize full = QLabel::minimumSizeHint();
    return QSize(qMin(full.width(), fontMetrics().horizontalAdvance(QLatin1Char('M')) * 8), full.height());
}

void TElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect area = contentsRect();
    // Elided to the contents rect, so the frame and margins are not counted as room for text.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    p.setPen(palette().color(foregroundRole()));
    p.drawText(area, int(alignment()), shown);
}
