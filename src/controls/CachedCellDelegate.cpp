/*
 * Paints item-view cells through a cache of pixmaps, keyed by everything a cell's picture depends
 * on. Once per viewport size and pixel ratio, under() samples what the view paints behind the
 * cells and decides whether it is one opaque colour apart from corner patches. Only in that case
 * does paint() copy or keep pictures; otherwise it draws the cell directly. The event filter
 * resizes the cache budget with the viewport and forgets everything on polish, font, palette,
 * style or direction changes. The state is mutable because paint() is const.
 */
#include "controls/CachedCellDelegate.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace {

// Two copies of the view's area, in bytes; never less than a small grid's.
constexpr qsizetype LeastBytes = 512 * 1024;

} // namespace

TCachedCellDelegate::TCachedCellDelegate(QAbstractItemView *view) : QStyledItemDelegate(view), m_view(view)
{
    // The view receives the polish, font, palette, style and direction events, while the viewport
    // receives resizes, so both are filtered.
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    fitToView();
}

void TCachedCellDelegate::clear()
{
    m_cells.clear();
    m_under = TUnder();
}

const TCachedCellDelegate::TUnder &TCachedCellDelegate::under(qreal ratio) const
{
    QWidget *viewport = m_view->viewport();
    // The sample is reused until the viewport's size or the painter's pixel ratio changes; clear()
    // resets it, so the next call samples again.
    if (m_under.size == viewport->size() && qFuzzyCompare(m_under.ratio, ratio))
        return m_under;
    m_under = TUnder();
    m_under.size = viewport->size();
    m_under.ratio = ratio;
    // A fresh TUnder has plain false, so an empty viewport makes every cell draw directly.
    if (viewport->size().isEmpty())
        return m_under;
    // What is under the cells: the view's own background and frame there (a sheet's background, clipped to a
    // rounded frame), then the viewport's brush and what the style paints for it.
    QImage image(viewport->size() * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    m_view->render(&image, QPoint(), QRegion(viewport->geometry()), QWidget::DrawWindowBackground);
    {
        QPainter p(&image);
        if (viewport->autoFillBackground())
            p.fillRect(viewport->rect(), viewport->palette().brush(viewport->backgroundRole()));
        if (viewport->testAttribute(Qt::WA_StyledBackground)) {
            QStyleOption option;
            option.initFrom(viewport);
            option.rect = viewport->rect();
            viewport->style()->drawPrimitive(QStyle::PE_Widget, &option, &p, viewport);
        }
    }
    // The centre pixel is taken as the candidate colour. A translucent one could not pre-fill a
    // picture, so the result stays not plain.
    const QRgb colour = image.pixel(image.width() / 2, image.height() / 2);
    if (qAlpha(colour) != 255)
        return m_under;
    // Anything else than that colour may only be in the corners (a rounded frame), whose cells are then drawn as is.
    const int corner = qMin(int(24 * ratio), qMin(image.width(), image.height()) / 2);
    QRect odd[4];
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] == colour)
                continue;
            const bool left = x < corner, right = x >= image.width() - corner;
            const bool top = y < corner, bottom = y >= image.height() - corner;
            // A differing pixel outside all four corner squares ends the scan with plain still
            // false.
            if (!(left || right) || !(top || bottom))
                return m_under;
            // Slots 0 to 3 are top-left, top-right, bottom-left and bottom-right. OR-ing grows
            // each slot into the bounding box of its differing pixels.
            odd[(top ? 0 : 2) + (left ? 0 : 1)] |= QRect(x, y, 1, 1);
        }
    }
    for (const QRect &rect : odd) {
        if (!rect.isEmpty())
            m_under.corners << QRectF(rect.x() / ratio, rect.y() / ratio, rect.width() / ratio, rect.height() / ratio)
                                   .toAlignedRect();
    }
    m_under.colour = QColor::fromRgba(colour);
    m_under.plain = true;
    return m_under;
}

bool TCachedCellDelegate::plainUnder(const QRect &rect, qreal ratio) const
{
    const TUnder &background = under(ratio);
    if (!background.plain)
        return false;
    for (const QRect &corner : background.corners) {
        if (corner.intersects(rect))
            return false;
    }
    return true;
}

void TCachedCellDelegate::fitToView()
{
    const QSize area = m_view->viewport()->size() * m_view->devicePixelRatio();
    // For example, an 800 by 600 viewport at ratio 1 allows 2*800*600*4 = 3,840,000 bytes. A 200
    // by 100 one would allow only 160,000, so the 524,288-byte floor applies instead.
    m_cells.setMaxCost(qMax(LeastBytes, 2 * qsizetype(area.width()) * area.height() * 4));
}

bool TCachedCellDelegate::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == m_view->viewport())
            fitToView();
        break;
    case QEvent::Polish:
    case QEvent::FontChange:
    case QEvent::PaletteChange:
    case QEvent::StyleChange:
    case QEvent::LayoutDirectionChange:
        if (watched == m_view)
            clear();
        break;
    default:
        break;
    }
    // Events are only observed here and are passed on unchanged to the base class.
    return QStyledItemDelegate::eventFilter(watched, event);
}

void TCachedCellDelegate::paintCell(QPainter *painter, const QStyleOptionViewItem &option) const
{
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &option, painter, widget);
}

void TCachedCellDelegate::pictureKey(QString &key, const QStyleOptionViewItem &option) const
{
    key += option.text;
    addToKey(key, qint64(option.displayAlignment.toInt()));
    addToKey(key, qint64(option.textElideMode));
}

void TCachedCellDelegate::addToKey(QString &key, qint64 number)
{
    // Four characters a number: the key is built without formatting a number or allocating for each.
    for (int shift = 0; shift < 64; shift += 16)
        key += QChar(char16_t(quint64(number) >> shift));
}

void TCachedCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    // The picture goes onto the view's own background: where that is not one opaque colour, the cell is drawn as is.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    const TUnder &background = under(ratio);
    // A non-affine painter transform would distort a copied pixmap, so such cells are drawn
    // directly.
    bool asIs = !background.plain || cell.rect.isEmpty() || !painter->transform().isAffine();
    for (const QRect &corner : background.corners)
        asIs = asIs || corner.intersects(cell.rect);
    if (asIs) {
        ++m_drawn;
        paintCell(painter, cell);
        return;
    }
    // Picks the palette group the style will paint with: disabled first, then the active or
    // inactive window state.
    const QPalette::ColorGroup group = !cell.state.testFlag(QStyle::State_Enabled) ? QPalette::Disabled
                                       : cell.state.testFlag(QStyle::State_Active) ? QPalette::Active
                                                                                   : QPalette::Inactive;
    // The font key is recomputed only when the font differs from the previous cell's.
    if (cell.font != m_font) {
        m_font = cell.font;
        m_fontKey = cell.font.key();
    }
    QString key;
    key.reserve(cell.text.size() + 80 + m_fontKey.size());
    pictureKey(key, cell);
    // The 0x1F separates the subclass's part, whose length varies, from the fixed-width numbers
    // that follow.
    key += QChar(0x1F);
    // The ratio enters as thousandths, so a ratio of 1.5 becomes 1500.
    for (const qint64 part :
         {qint64(cell.rect.width()), qint64(cell.rect.height()), qint64(cell.state.toInt()), qint64(cell.features),
          qint64(cell.direction), qint64(cell.viewItemPosition), qint64(ratio * 1000),
          qint64(cell.palette.color(group, QPalette::Text).rgba()),
          qint64(cell.palette.color(group, QPalette::HighlightedText).rgba()),
          qint64(cell.palette.color(group, QPalette::Highlight).rgba()),
          qint64(cell.palette.color(group, QPalette::WindowText).rgba()),
          qint64(cell.palette.color(group, QPalette::Base).rgba()), qint64(background.colour.rgba()),
          qint64(cell.backgroundBrush.style()), qint64(cell.backgroundBrush.color().rgba())})
        addToKey(key, part);
    key += m_fontKey;

    if (const QPixmap *kept = m_cells.object(key)) {
        painter->drawPixmap(cell.rect.topLeft(), *kept);
        return;
    }
    ++m_drawn;
    QPixmap picture(cell.rect.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    // The picture is pre-filled with the plain background colour, which is why copies are made
    // only where the view's background is that colour.
    picture.fill(background.colour);
    {
        QPainter on(&picture);
        on.setRenderHints(painter->renderHints());
        on.setFont(painter->font());
        on.setPen(painter->pen());
        QStyleOptionViewItem at = cell;
        at.rect.moveTopLeft(QPoint(0, 0));
        // The row panel is drawn from the option as the view passed it, before initStyleOption,
        // moved to the picture's origin.
        QStyleOptionViewItem row = option;
        row.rect = at.rect;
        // What the view drew under the cell before it asked for it.
        const QWidget *widget = option.widget;
        (widget ? widget->style() : QApplication::style())
            ->drawPrimitive(QStyle::PE_PanelItemViewRow, &row, &on, widget);
        paintCell(&on, at);
    }
    painter->drawPixmap(cell.rect.topLeft(), picture);
    const qsizetype bytes = qsizetype(picture.width()) * picture.height() * 4;
    // QCache takes ownership of the new pixmap with its byte cost. A picture costing more than the
    // whole budget is drawn but not kept.
    if (bytes <= m_cells.maxCost())
        m_cells.insert(key, new QPixmap(picture), bytes);
}
