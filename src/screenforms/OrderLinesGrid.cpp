#include "screenforms/OrderLinesGrid.h"

#include "controls/CachedCellDelegate.h"
#include "controls/TouchControlsCommon.h"
#include "core/RecordsetTableModel.h"
#include "screenforms/OrdersScreenStyle.h"

#include <QEvent>
#include <QHeaderView>
#include <QHoverEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyleOption>

namespace {

// How far the frame's rounded corners reach into the viewport, at most.
constexpr int FrameCorner = 8;

// Texts measured at most, before the measures are forgotten and taken again.
constexpr int LineMeasuresKept = 4096;

// The lines' pictures take at most about twice the viewport's area; never less than a small grid's.
constexpr qsizetype LeastLinePictureBytes = 512 * 1024;

// Four characters a number: keys are built without formatting numbers.
void addToKey(QString &key, qint64 number)
{
    for (int shift = 0; shift < 64; shift += 16)
        key += QChar(char16_t(quint64(number) >> shift));
}

// The "⋯" button of the first column: the line's actions. Every row's is the same picture.
class TLineActionsDelegate : public TCachedCellDelegate
{
public:
    using TCachedCellDelegate::TCachedCellDelegate;

protected:
    void paintCell(QPainter *painter, const QStyleOptionViewItem &option) const override
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        const QRect r = QRect(0, 0, 40, 40).translated(option.rect.center() - QPoint(19, 19));
        QPainterPath path;
        path.addRoundedRect(QRectF(r), 6, 6);
        painter->fillPath(path, QColor(0xEE, 0xF1, 0xF5));
        painter->setPen(QColor(0xB7, 0xC0, 0xCB));
        painter->drawPath(path);
        painter->setPen(QColor(0x1B, 0x22, 0x2C));
        painter->setFont(touchFont(18, true));
        painter->drawText(r, Qt::AlignCenter, QStringLiteral("⋯"));
        painter->restore();
    }
    void pictureKey(QString &key, const QStyleOptionViewItem &) const override { key += QStringLiteral("⋯"); }
};

// The grid's header. A table view's header repaints itself whole whenever the selection changes, since a section
// is drawn highlighted while the selection reaches into its column: when a line's selection moves to another line
// nothing there changes, and only the sections whose look changed are repainted.
class TLinesHeader : public QHeaderView
{
public:
    explicit TLinesHeader(QWidget *parent) : QHeaderView(Qt::Horizontal, parent)
    {
        // As a table view's own header.
        setSectionsClickable(true);
        setHighlightSections(true);
    }

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override
    {
        // What each section shows, as painted last: a change of selection is compared with it.
        if (logicalIndex >= 0) {
            if (m_painted.size() < count())
                m_painted.resize(count(), -1);
            m_painted[logicalIndex] = look(logicalIndex);
        }
        QHeaderView::paintSection(painter, rect, logicalIndex);
    }

    void selectionChanged(const QItemSelection &, const QItemSelection &) override
    {
        if (!isVisible() || !updatesEnabled())
            return;
        QRegion changed;
        for (int section = 0; section < count(); ++section) {
            if (section < m_painted.size() && m_painted[section] == look(section))
                continue;
            // A section's look also says whether the sections beside it are selected.
            for (const int near : {section - 1, section, section + 1}) {
                if (near >= 0 && near < count() && !isSectionHidden(near))
                    changed += QRect(sectionViewportPosition(near), 0, sectionSize(near), viewport()->height());
            }
        }
        viewport()->update(changed);
    }

    void currentChanged(const QModelIndex &current, const QModelIndex &old) override
    {
        // The current cell's column shows in a header only while the header itself has the focus.
        if (hasFocus())
            QHeaderView::currentChanged(current, old);
    }

private:
    // How the selection meets a section's column: reaches into it (1), takes it whole (2).
    int look(int section) const
    {
        const QItemSelectionModel *selection = selectionModel();
        if (!selection)
            return 0;
        return (selection->columnIntersectsSelection(section, rootIndex()) ? 1 : 0) |
               (selection->isColumnSelected(section, rootIndex()) ? 2 : 0);
    }

    mutable QList<int> m_painted;
};

} // namespace

TOrderLinesGrid::TOrderLinesGrid(QWidget *parent) : QTableView(parent)
{
    setObjectName(QStringLiteral("grd_Lines"));
    m_lines = new TRecordsetTableModel(this);
    m_lines->setColumns({{QStringLiteral("Detail_ID"), QStringLiteral("M"), TColumnFormat::Text},
                         {QStringLiteral("Seat_No"), QStringLiteral("St"), TColumnFormat::Integer},
                         {QStringLiteral("K_Text"), QStringLiteral("K"), TColumnFormat::Text},
                         {QStringLiteral("S_Text"), QStringLiteral("S"), TColumnFormat::Text},
                         {QStringLiteral("Item_Name_Full"), QStringLiteral("Item Name"), TColumnFormat::Text},
                         {QStringLiteral("QTY"), QStringLiteral("Q"), TColumnFormat::Integer},
                         {QStringLiteral("Taxed_Price"), QStringLiteral("Price"), TColumnFormat::Money},
                         // The lines of an unsettled order are the day's: the time says when.
                         {QStringLiteral("Added_DateTime"), QStringLiteral("Added"), TColumnFormat::TimeOfDay},
                         {QStringLiteral("Sent_DateTime"), QStringLiteral("Sent"), TColumnFormat::TimeOfDay}});
    // A line added, voided or sent is told as such: the grid keeps its place and repaints what changed.
    m_lines->setKeyColumn(QStringLiteral("Detail_ID"));
    setHorizontalHeader(new TLinesHeader(this));
    // Lines removed move only the lines below them up (the header is kept quiet as for an insert). Where they
    // were is taken before the view and its header let them go: this is connected before the model is set.
    connect(m_lines, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this](const QModelIndex &, int first, int last) {
        m_removedFrom = rowViewportPosition(first);
        m_removedHeight = rowViewportPosition(last) + rowHeight(last) - m_removedFrom;
        m_rowHeaderQuiet.emplace(verticalHeader());
    });
    setModel(m_lines);
    setItemDelegate(new TCachedCellDelegate(this));
    setItemDelegateForColumn(0, new TLineActionsDelegate(this));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    OrdersScreenStyle::touchScrollBar(verticalScrollBar());
    QHeaderView *header = horizontalHeader();
    header->setMinimumSectionSize(30);
    header->setSectionResizeMode(QHeaderView::Fixed);
    header->setSectionResizeMode(NameColumn, QHeaderView::Stretch);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(LineRowHeight);
    // The viewport paints its own background (viewportEvent), so that the window may move its pixels when lines
    // are inserted or it scrolls, instead of painting them again.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);

    // A wider or narrower name column wraps the names anew.
    connect(header, &QHeaderView::sectionResized, this, [this](int section) {
        if (section == NameColumn)
            fitRowHeights(0, m_lines->rowCount() - 1);
    });
    connect(m_lines, &QAbstractItemModel::modelReset, this, &TOrderLinesGrid::fitToContents);
    connect(m_lines, &QAbstractItemModel::layoutChanged, this, &TOrderLinesGrid::fitToContents);
    // A table view lays itself out anew and repaints its whole viewport whenever its row count changes (its row
    // header tells it so). Lines inserted move only the lines below them: the header is kept quiet meanwhile, and
    // the grid lays out its scroll range and repaints from the first new line down itself.
    connect(m_lines, &QAbstractItemModel::rowsAboutToBeInserted, this,
            [this] { m_rowHeaderQuiet.emplace(verticalHeader()); });
    connect(m_lines, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &, int first, int last) {
        const int columns = m_lines->columnCount();
        m_cellWidths.insert(m_cellWidths.begin() + qsizetype(first) * columns,
                            size_t(last - first + 1) * size_t(columns), 0);
        measureRows(first, last);
        fitColumns();
        // A new line higher than the others would otherwise have the view repaint every line below it.
        fitRowHeights(first, last);
        m_rowHeaderQuiet.reset();
        updateGeometries();
        moveLinesBelow(first, last);
    });
    connect(m_lines, &QAbstractItemModel::rowsRemoved, this, [this](const QModelIndex &, int first, int last) {
        const int columns = m_lines->columnCount();
        m_cellWidths.erase(m_cellWidths.begin() + qsizetype(first) * columns,
                           m_cellWidths.begin() + qsizetype(last + 1) * columns);
        fitColumns();
        m_rowHeaderQuiet.reset();
        updateGeometries();
        moveLinesUp(first);
    });
    connect(m_lines, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &topLeft, const QModelIndex &bottomRight) {
                measureRows(topLeft.row(), bottomRight.row());
                fitColumns();
                fitRowHeights(topLeft.row(), bottomRight.row());
            });
}

void TOrderLinesGrid::repaintFrom(int row)
{
    QWidget *area = viewport();
    const int top = qMax(0, rowViewportPosition(row));
    if (top < area->height())
        area->update(QRect(0, top, area->width(), area->height() - top));
}

void TOrderLinesGrid::moveLinesBelow(int first, int last)
{
    // The lines below the new ones look as they did, only lower: their pixels are moved down in the window's
    // buffer and only the new lines are painted. Lines that came above the first one in sight move every line.
    QWidget *area = viewport();
    const int top = rowViewportPosition(first);
    const int shift = rowViewportPosition(last) + rowHeight(last) - top;
    if (top < 0 || shift <= 0) {
        repaintFrom(first);
        return;
    }
    if (top < area->height()) {
        const QRect moved(0, top, area->width(), area->height() - top);
        area->scroll(0, shift, moved);
        repaintCorners(moved, 0, shift);
    }
}

void TOrderLinesGrid::moveLinesUp(int first)
{
    // The lines below the removed ones look as they did, only higher: their pixels are moved up and the place they
    // leave at the viewport's end is painted. Lines removed above the first one in sight move every line.
    QWidget *area = viewport();
    const int rows = m_lines->rowCount();
    const int top = first < rows ? rowViewportPosition(first)
                    : rows > 0   ? rowViewportPosition(rows - 1) + rowHeight(rows - 1)
                                 : 0;
    if (m_removedFrom < 0 || top < 0 || m_removedHeight <= 0) {
        repaintFrom(0);
        return;
    }
    if (top < area->height()) {
        const QRect moved(0, top, area->width(), area->height() - top);
        area->scroll(0, -m_removedHeight, moved);
        repaintCorners(moved, 0, -m_removedHeight);
    }
}

void TOrderLinesGrid::selectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    QTableView::selectionChanged(selected, deselected);
    // Right to left, the view's region of a selection misses the viewport's last column of pixels; with pixels
    // moved rather than painted again, that column would keep a line's old look. The lines are painted whole.
    QWidget *area = viewport();
    for (const QItemSelection *lines : {&selected, &deselected}) {
        for (const QItemSelectionRange &range : *lines) {
            const int top = rowViewportPosition(range.top());
            const int bottom = rowViewportPosition(range.bottom()) + rowHeight(range.bottom());
            area->update(QRect(0, top, area->width(), bottom - top));
        }
    }
}

void TOrderLinesGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    repaintCorners(viewport()->rect(), dx, dy);
}

void TOrderLinesGrid::repaintCorners(const QRect &moved, int dx, int dy)
{
    // The frame's rounded corners reach into the viewport and stay where they are when its pixels move: a corner
    // that pixels moved into is painted again, and so is the place a corner's pixels moved to.
    QWidget *area = viewport();
    const int right = area->width() - FrameCorner, low = area->height() - FrameCorner;
    const QRect movedTo = moved.translated(dx, dy) & moved;
    QRegion corners;
    // Only where the viewport meets the frame (not a header or a scroll bar) are its corners the frame's.
    const QRect inside = contentsRect(), shown = area->geometry();
    const bool left = shown.left() == inside.left(), rightEdge = shown.right() == inside.right();
    const bool topEdge = shown.top() == inside.top(), bottom = shown.bottom() == inside.bottom();
    for (const QPoint &at : {QPoint(0, 0), QPoint(right, 0), QPoint(0, low), QPoint(right, low)}) {
        if (!((at.x() == 0 ? left : rightEdge) && (at.y() == 0 ? topEdge : bottom)))
            continue;
        const QRect corner(at, QSize(FrameCorner, FrameCorner));
        if (corner.intersects(movedTo))
            corners += corner;
        if (corner.intersects(moved))
            corners += corner.translated(dx, dy) & movedTo;
    }
    area->update(corners);
}

bool TOrderLinesGrid::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize: {
        // The header does not tell when the name column stretches with the grid (a scroll bar coming or going);
        // the viewport's resize does, and the names wrap anew.
        const auto *resize = static_cast<QResizeEvent *>(event);
        if (resize->size().width() != resize->oldSize().width())
            QMetaObject::invokeMethod(
                this, [this] { fitRowHeights(0, m_lines->rowCount() - 1); }, Qt::QueuedConnection);
        break;
    }
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
        m_hover = indexAt(static_cast<QHoverEvent *>(event)->position().toPoint());
        break;
    case QEvent::HoverLeave:
    case QEvent::Leave:
        m_hover = QPersistentModelIndex();
        break;
    case QEvent::Paint: {
        auto *paint = static_cast<QPaintEvent *>(event);
        const QRegion rest = paintLines(paint->region());
        if (rest.isEmpty())
            return true;
        {
            // What shows through an ordinary view's viewport, under the cells: the grid's own styled background and
            // its frame's rounded corners, drawn as the grid draws them.
            QPainter painter(viewport());
            painter.setClipRegion(rest);
            painter.translate(-viewport()->pos());
            QStyleOption option;
            option.initFrom(this);
            style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
            drawFrame(&painter);
        }
        if (rest == paint->region())
            return QTableView::viewportEvent(event);
        QPaintEvent part(rest);
        return QTableView::viewportEvent(&part);
    }
    default:
        break;
    }
    return QTableView::viewportEvent(event);
}

void TOrderLinesGrid::setLinePicturesKept(bool kept)
{
    m_keepLines = kept;
    forgetLines();
    viewport()->update();
}

void TOrderLinesGrid::forgetLines()
{
    m_linePictures.clear();
    m_look.clear();
}

QString TOrderLinesGrid::lookKey() const
{
    // Where the columns are and how the grid draws its cells; the font, palette, style and direction forget the
    // pictures when they change (event).
    const QHeaderView *header = horizontalHeader();
    QString key;
    key.reserve(8 * header->count() + 48);
    for (int visual = 0; visual < header->count(); ++visual) {
        const int column = header->logicalIndex(visual);
        addToKey(key, column);
        addToKey(key, header->isSectionHidden(column) ? -1 : header->sectionSize(column));
    }
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    for (const qint64 part :
         {qint64(header->offset()), qint64(viewport()->width()), qint64(viewport()->devicePixelRatio() * 1000),
          qint64(option.state.toInt()), qint64(showGrid()), qint64(gridStyle()), qint64(wordWrap()),
          qint64(textElideMode()), qint64(hasFocus() || viewport()->hasFocus()), qint64(isRightToLeft())})
        addToKey(key, part);
    return key;
}

QString TOrderLinesGrid::lineKey(int row, int height) const
{
    QString key;
    key.reserve(128);
    addToKey(key, height);
    const QModelIndex current = currentIndex();
    const QItemSelectionModel *selection = selectionModel();
    for (int column = 0; column < m_lines->columnCount(); ++column) {
        const QModelIndex index = m_lines->index(row, column);
        addToKey(key, (selection && selection->isSelected(index) ? 1 : 0) | (index == m_hover ? 2 : 0) |
                          (index == current ? 4 : 0) | (m_lines->flags(index).testFlag(Qt::ItemIsEnabled) ? 8 : 0));
        // The first column's cell is the line's button, the same picture in every line.
        if (column == 0)
            continue;
        addToKey(key, index.data(Qt::TextAlignmentRole).toInt());
        key += index.data().toString();
        key += QChar(0x1F);
    }
    return key;
}

QRegion TOrderLinesGrid::paintLines(const QRegion &region)
{
    const auto *cells = dynamic_cast<const TCachedCellDelegate *>(itemDelegate());
    if (!m_keepLines || !cells || m_lines->rowCount() == 0 || alternatingRowColors())
        return region;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    // A grid line the style draws along the first row or column only where a paint begins depends on the region
    // painted, not on the line: such a grid is painted as it is.
    if (showGrid() && (horizontalHeader()->isHidden() || verticalHeader()->isHidden()) &&
        style()->styleHint(QStyle::SH_Table_AlwaysDrawLeftTopGridLines, &option, this))
        return region;
    const QString look = lookKey();
    if (look != m_look) {
        m_linePictures.clear();
        m_look = look;
        const QSize area = viewport()->size() * viewport()->devicePixelRatio();
        m_linePictures.setMaxCost(qMax(LeastLinePictureBytes, 2 * qsizetype(area.width()) * area.height() * 4));
    }
    const QRect bounds = region.boundingRect();
    const int first = rowAt(bounds.top());
    if (first < 0)
        return region;
    int last = rowAt(bounds.bottom());
    if (last < 0)
        last = m_lines->rowCount() - 1;
    const qreal ratio = viewport()->devicePixelRatio();
    const int width = viewport()->width();
    QRegion rest = region;
    QPainter painter;
    for (int row = first; row <= last; ++row) {
        if (isRowHidden(row))
            continue;
        const QRect line(0, rowViewportPosition(row), width, rowHeight(row));
        // A line over anything but the grid's plain background (a rounded frame's corner) is painted as it is.
        if (!region.intersects(line) || !cells->plainUnder(line, ratio))
            continue;
        const QString key = lineKey(row, line.height());
        QPixmap picture;
        if (const QPixmap *kept = m_linePictures.object(key)) {
            picture = *kept;
        } else {
            picture = drawLine(row, line);
            ++m_linesDrawn;
            const qsizetype bytes = qsizetype(picture.width()) * picture.height() * 4;
            if (bytes <= m_linePictures.maxCost())
                m_linePictures.insert(key, new QPixmap(picture), bytes);
        }
        if (!painter.isActive())
            painter.begin(viewport());
        painter.drawPixmap(line.topLeft(), picture);
        rest -= line;
    }
    return rest;
}

QPixmap TOrderLinesGrid::drawLine(int row, const QRect &line) const
{
    // The line as a table view paints it (its cells, each over the row's panel, then the grid's lines), over what
    // the viewport shows under it: the same steps, on a picture.
    QWidget *area = viewport();
    const qreal ratio = area->devicePixelRatio();
    QPixmap picture(line.size() * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(area->palette().color(area->backgroundRole()));
    QPainter painter(&picture);
    painter.setFont(area->font());
    painter.setPen(area->palette().color(area->foregroundRole()));
    painter.setBackground(area->palette().brush(area->backgroundRole()));
    painter.translate(0, -line.top());
    {
        painter.save();
        painter.translate(-area->pos());
        QStyleOption under;
        under.initFrom(this);
        style()->drawPrimitive(QStyle::PE_Widget, &under, &painter, this);
        const_cast<TOrderLinesGrid *>(this)->drawFrame(&painter);
        painter.restore();
    }

    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const bool grid = showGrid();
    const int gridSize = grid ? 1 : 0;
    const bool rightToLeft = isRightToLeft();
    const QHeaderView *header = horizontalHeader();
    // The part of the line a table view paints: up to its last column.
    QRect dirty(0, line.top(), area->width(), line.height());
    const int end = header->length() - header->offset() - (rightToLeft ? 0 : 1);
    if (rightToLeft)
        dirty.setLeft(qMax(dirty.left(), area->width() - end));
    else
        dirty.setRight(qMin(dirty.right(), end));
    if (!dirty.isValid())
        return picture;
    int left = header->visualIndexAt(dirty.left());
    int right = header->visualIndexAt(dirty.right());
    if (rightToLeft)
        std::swap(left, right);
    if (left == -1)
        left = 0;
    if (right == -1)
        right = header->count() - 1;

    const int rowHeightInside = rowHeight(row) - gridSize;
    const QModelIndex current = currentIndex();
    const bool focus = (hasFocus() || area->hasFocus()) && current.isValid();
    for (int visual = left; visual <= right; ++visual) {
        const int column = header->logicalIndex(visual);
        if (header->isSectionHidden(column))
            continue;
        const QModelIndex index = m_lines->index(row, column);
        if (!index.isValid())
            continue;
        QStyleOptionViewItem cell = option;
        cell.rect = QRect(columnViewportPosition(column) + (grid && rightToLeft ? 1 : 0), line.top(),
                          columnWidth(column) - gridSize, rowHeightInside);
        if (selectionModel() && selectionModel()->isSelected(index))
            cell.state |= QStyle::State_Selected;
        if (index == m_hover)
            cell.state |= QStyle::State_MouseOver;
        if (option.state.testFlag(QStyle::State_Enabled)) {
            QPalette::ColorGroup group = QPalette::Normal;
            if (!m_lines->flags(index).testFlag(Qt::ItemIsEnabled)) {
                cell.state &= ~QStyle::State_Enabled;
                group = QPalette::Disabled;
            }
            cell.palette.setCurrentColorGroup(group);
        }
        if (index == current && focus)
            cell.state |= QStyle::State_HasFocus;
        style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &cell, &painter, this);
        itemDelegateForIndex(index)->paint(&painter, cell, index);
    }
    if (grid) {
        const QColor colour =
            QColor::fromRgba(static_cast<QRgb>(style()->styleHint(QStyle::SH_Table_GridLineColor, &option, this)));
        painter.setPen(QPen(colour, 1, gridStyle()));
        const int y = line.top() + rowHeightInside;
        painter.drawLine(QLineF(dirty.left(), y, dirty.right(), y).translated(0.5, 0.5));
        for (int visual = left; visual <= right; ++visual) {
            const int column = header->logicalIndex(visual);
            if (header->isSectionHidden(column))
                continue;
            int x = columnViewportPosition(column);
            if (!rightToLeft)
                x += columnWidth(column) - gridSize;
            painter.drawLine(QLineF(x, dirty.top(), x, dirty.bottom()).translated(0.5, 0.5));
        }
    }
    return picture;
}

bool TOrderLinesGrid::event(QEvent *event)
{
    const bool done = QTableView::event(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
    case QEvent::PaletteChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::Polish:
        forgetLines();
        break;
    default:
        break;
    }
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
        m_advances.clear();
        m_nameHeights.clear();
        m_captionWidths.clear();
        if (m_lines)
            fitToContents();
    }
    return done;
}

void TOrderLinesGrid::fitToContents()
{
    m_captionWidths.clear();
    m_cellWidths.assign(size_t(m_lines->rowCount()) * size_t(m_lines->columnCount()), 0);
    measureRows(0, m_lines->rowCount() - 1);
    fitColumns();
    fitRowHeights(0, m_lines->rowCount() - 1);
}

int TOrderLinesGrid::advance(const QString &text)
{
    const auto known = m_advances.constFind(text);
    if (known != m_advances.cend())
        return known.value();
    if (m_advances.size() >= LineMeasuresKept)
        m_advances.clear();
    const int width = fontMetrics().horizontalAdvance(text);
    m_advances.insert(text, width);
    return width;
}

void TOrderLinesGrid::measureRows(int first, int last)
{
    const int columns = m_lines->columnCount();
    for (int row = first; row <= last; ++row) {
        // The first column holds the line's button; the name wraps in what is left.
        for (int c = 1; c < columns; ++c) {
            if (c != NameColumn)
                m_cellWidths[size_t(row) * columns + c] = advance(m_lines->index(row, c).data().toString()) + 12;
        }
    }
}

void TOrderLinesGrid::fitColumns()
{
    // Every column shows at 1024 x 768: each but the name is as wide as its caption or its widest value, whichever
    // is wider; the name takes what is left and wraps.
    QHeaderView *header = horizontalHeader();
    const int columns = m_lines->columnCount();
    if (m_captionWidths.size() != columns) {
        m_captionWidths.clear();
        for (int c = 0; c < columns; ++c)
            m_captionWidths << (c == 0 ? 48 : header->sectionSizeHint(c));
    }
    const int rows = m_lines->rowCount();
    for (int c = 0; c < columns; ++c) {
        if (c == NameColumn)
            continue;
        int width = m_captionWidths[c];
        for (int row = 0; c > 0 && row < rows; ++row)
            width = qMax(width, m_cellWidths[size_t(row) * columns + c]);
        if (header->sectionSize(c) != width)
            header->resizeSection(c, width);
    }
}

void TOrderLinesGrid::fitRowHeights(int first, int last)
{
    // Most names are one line at the default height; only the others are laid out, each text once at a width.
    ensurePolished();
    const int textWidth = qMax(40, columnWidth(NameColumn) - 14);
    if (textWidth != m_nameWidth) {
        m_nameHeights.clear();
        m_nameWidth = textWidth;
    }
    for (int row = first; row <= last; ++row) {
        const QString text = m_lines->index(row, NameColumn).data().toString();
        int height = LineRowHeight;
        if (text.contains(u'\n') || advance(text) > textWidth) {
            auto known = m_nameHeights.constFind(text);
            if (known == m_nameHeights.cend()) {
                if (m_nameHeights.size() >= LineMeasuresKept)
                    m_nameHeights.clear();
                const QRect needed = fontMetrics().boundingRect(QRect(0, 0, textWidth, 100000), Qt::TextWordWrap, text);
                known = m_nameHeights.insert(text, qMax(LineRowHeight, needed.height() + 14));
            }
            height = known.value();
        }
        if (rowHeight(row) != height)
            setRowHeight(row, height);
    }
}
