/*
 * Draws touch tiles for menu categories and items, and arranges them in a scrolling grid backed by
 * a reusable pool of tile widgets. TTileGrid takes a count and an entry-at function, and derives
 * columns and tile width from the viewport. It sizes an inner widget to hold all rows, then binds
 * pool tiles only to entries around the visible rows. Tiles are rebound whenever the scroll bar
 * moves or the viewport resizes. A tile's entry index is what clicks and the current mark are
 * matched against.
 */
#include "screenforms/MenuTileGrid.h"

#include "controls/TouchControlsCommon.h"
#include "screenforms/OrdersScreenStyle.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

TMenuTile::TMenuTile(const QString &name, const QString &secondLine, bool category, QWidget *parent)
    : QAbstractButton(parent), m_name(name), m_secondLine(secondLine), m_category(category)
{
    setText(name);
    setFocusPolicy(Qt::NoFocus);
    // Only category tiles are checkable, so setChecked from the grid leaves item tiles unchanged.
    setCheckable(category);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(name);
    fitFont();
}

void TMenuTile::fitFont()
{
    // A name wraps between words; a word wider than the tile takes a smaller font rather than being cut.
    const int full = m_category ? 15 : 14;
    // 8 px of padding per side, matching the text rect in paintEvent; a 120 px tile leaves 104 px
    // per word.
    const int room = width() - 16;
    QFont font = touchFont(full, true);
    // Steps down from 15 or 14 to no less than 12; if a word is still too wide, 12 stays. With no
    // width yet (room <= 0), the first size is kept.
    for (int size = full; size > 11; --size) {
        font = touchFont(size, true);
        const QFontMetrics metrics(font);
        bool fits = true;
        for (const QString &word : m_name.split(u' ', Qt::SkipEmptyParts))
            fits = fits && metrics.horizontalAdvance(word) <= room;
        if (fits || room <= 0)
            break;
    }
    if (font != this->font())
        setFont(font);
}

void TMenuTile::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    fitFont();
}

QSize TMenuTile::sizeHint() const
{
    return QSize(MinWidth, m_category ? CategoryHeight : ItemHeight);
}

void TMenuTile::bind(const TTileEntry &entry, int index)
{
    // The grid compares this index to decide whether a tile needs rebinding; -1 marks a free tile.
    m_entry = index;
    m_name = entry.Name;
    m_secondLine = entry.SecondLine;
    setText(entry.Name);
    setAccessibleName(entry.Name);
    setObjectName(entry.ObjectName);
    fitFont();
    update();
}

void TMenuTile::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    QPainterPath path;
    path.addRoundedRect(r, 8, 8);
    // A checked category tile gets a stronger fill and white text. A pressed tile gets a darker
    // shade of whatever fill it would have.
    QColor fill = m_category ? (isChecked() ? QColor(0xE0, 0xA0, 0x30) : QColor(0xFD, 0xF3, 0xE1)) : QColor(Qt::white);
    if (isDown())
        fill = fill.darker(112);
    p.fillPath(path, fill);
    p.setPen(QPen(m_category ? QColor(0xC9, 0x8A, 0x1A) : QColor(0x9F, 0xB6, 0xD2), 1.5));
    p.drawPath(path);
    const QColor ink = m_category && isChecked() ? QColor(Qt::white) : QColor(0x1B, 0x22, 0x2C);
    const QRect text = rect().adjusted(8, 4, -8, -4);
    p.setFont(font());
    p.setPen(ink);
    if (m_secondLine.isEmpty()) {
        p.drawText(text, Qt::AlignCenter | Qt::TextWordWrap, m_name);
        return;
    }
    // With a second line, the name gives up the bottom 22 px, which the second line fills in its
    // own font and color.
    const int priceHeight = 22;
    p.drawText(text.adjusted(0, 0, 0, -priceHeight), Qt::AlignCenter | Qt::TextWordWrap, m_name);
    p.setFont(touchFont(14, true));
    p.setPen(QColor(0x1F, 0x5F, 0xA8));
    p.drawText(QRect(text.left(), text.bottom() - priceHeight, text.width(), priceHeight), Qt::AlignCenter,
               m_secondLine);
}

namespace {
constexpr int TileSpacing = 6;
// Tiles kept as widgets at the least, so that a small menu has all of its tiles even before the grid is laid out.
constexpr int TilesAtLeast = 48;
} // namespace

TTileGrid::TTileGrid(int tileHeight, bool category, QWidget *parent)
    : QWidget(parent), m_tileHeight(tileHeight), m_category(category)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    OrdersScreenStyle::touchScrollBar(m_scroll->verticalScrollBar());
    m_inner = new QWidget(m_scroll);
    m_scroll->setWidget(m_inner);
    layout->addWidget(m_scroll);
    // The columns follow the viewport, which is resized after the grid itself; the tiles follow the scrolling.
    m_scroll->viewport()->installEventFilter(this);
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, &TTileGrid::bindTiles);
}

bool TTileGrid::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize)
        relayout();
    return QWidget::eventFilter(watched, event);
}

void TTileGrid::setEntries(QList<TTileEntry> entries)
{
    const int count = int(entries.size());
    setEntries(count, [entries = std::move(entries)](int entry) { return entries[entry]; });
}

void TTileGrid::setEntries(int count, TEntryAt entryAt)
{
    m_count = count;
    m_entryAt = std::move(entryAt);
    // Every tile shows an entry of the new list from scratch.
    for (TMenuTile *tile : std::as_const(m_pool)) {
        if (tile->entry() >= 0)
            tile->bind(TTileEntry(), -1);
    }
    m_current = -1;
    m_scroll->verticalScrollBar()->setValue(0);
    relayout();
}

void TTileGrid::setCurrent(int entry)
{
    m_current = entry;
    for (TMenuTile *tile : std::as_const(m_shown))
        tile->setChecked(tile->entry() == m_current);
}

void TTileGrid::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

QRect TTileGrid::tileRect(int entry) const
{
    // Entry 10 with 4 columns lands in row 2, column 2; in a right-to-left layout the column
    // becomes 1.
    const int row = entry / m_columns;
    int column = entry % m_columns;
    if (layoutDirection() == Qt::RightToLeft)
        column = m_columns - 1 - column;
    return QRect(column * (m_tileWidth + TileSpacing), row * (m_tileHeight + TileSpacing), m_tileWidth, m_tileHeight);
}

void TTileGrid::relayout()
{
    const int width = m_scroll->viewport()->width();
    m_columns = qBound(3, (width + TileSpacing) / (TMenuTile::MinWidth + TileSpacing), 8);
    // The tiles widen to share the width evenly, at least 60 px each; e.g. 6 columns on 800 px
    // give (800-30)/6 = 128 px.
    m_tileWidth = qMax(60, (width - (m_columns - 1) * TileSpacing) / m_columns);
    const int rows = (m_count + m_columns - 1) / m_columns;
    // The inner height covers all rows, so the scroll bar spans the whole list though only some
    // tiles exist.
    m_inner->setMinimumHeight(qMax(0, rows * (m_tileHeight + TileSpacing) - TileSpacing));
    bindTiles();
}

void TTileGrid::bindTiles()
{
    // The rows in view and one on either side; never fewer tiles than TilesAtLeast while there are entries.
    const int rowHeight = m_tileHeight + TileSpacing;
    const int top = m_scroll->verticalScrollBar()->value();
    // Example: with rows of 100, scroll at 250 and a viewport of 400, rows 1 to 7 are bound. With
    // 4 columns, the 48-tile floor extends lastRow to 12.
    int firstRow = qMax(0, top / rowHeight - 1);
    int lastRow = (top + m_scroll->viewport()->height()) / rowHeight + 1;
    lastRow = qMax(lastRow, firstRow + (TilesAtLeast + m_columns - 1) / m_columns - 1);
    const int first = qMin(m_count, firstRow * m_columns);
    const int end = qMin(m_count, (lastRow + 1) * m_columns);
    // The pool only grows. Tiles past end are unbound and hidden, not deleted.
    while (m_pool.size() < end - first) {
        auto *tile = new TMenuTile(QString(), QString(), m_category, m_inner);
        // The click reports the tile's current entry, so a rebound tile reports its new one and a
        // free tile emits nothing.
        connect(tile, &QAbstractButton::clicked, this, [this, tile] {
            if (tile->entry() >= 0)
                Q_EMIT entryClicked(tile->entry());
        });
        m_pool << tile;
    }
    m_shown.clear();
    for (int i = 0; i < m_pool.size(); ++i) {
        TMenuTile *tile = m_pool[i];
        const int entry = first + i;
        if (entry < end) {
            // Pool tile i shows entry first+i; rebinding is skipped when the tile already holds
            // that entry.
            if (tile->entry() != entry)
                tile->bind(m_entryAt(entry), entry);
            tile->setChecked(entry == m_current);
            tile->setGeometry(tileRect(entry));
            tile->setVisible(true);
            m_shown << tile;
        } else if (tile->entry() >= 0) {
            tile->bind(TTileEntry(), -1);
            tile->setVisible(false);
        }
    }
}

TMenuTile *TTileGrid::tileOf(int entry)
{
    if (entry < 0 || entry >= m_count)
        return nullptr;
    const QRect r = tileRect(entry);
    // Scrolls with half a tile plus spacing as vertical margin, then binds so the entry's tile
    // exists.
    m_scroll->ensureVisible(r.center().x(), r.center().y(), 0, r.height() / 2 + TileSpacing);
    bindTiles();
    for (TMenuTile *tile : std::as_const(m_shown)) {
        if (tile->entry() == entry)
            return tile;
    }
    return nullptr;
}
