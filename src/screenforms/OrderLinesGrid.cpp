#include "screenforms/OrderLinesGrid.h"

#include "controls/CachedCellDelegate.h"
#include "controls/TouchControlsCommon.h"
#include "core/RecordsetTableModel.h"
#include "screenforms/OrdersScreenStyle.h"

#include <QEvent>
#include <QHeaderView>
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
    // The header does not tell when the name column stretches with the grid (a scroll bar coming or going); the
    // viewport's resize does, and the names wrap anew.
    if (event->type() == QEvent::Resize) {
        const auto *resize = static_cast<QResizeEvent *>(event);
        if (resize->size().width() != resize->oldSize().width())
            QMetaObject::invokeMethod(
                this, [this] { fitRowHeights(0, m_lines->rowCount() - 1); }, Qt::QueuedConnection);
    }
    if (event->type() == QEvent::Paint) {
        // What shows through an ordinary view's viewport, under the cells: the grid's own styled background and
        // its frame's rounded corners, drawn as the grid draws them.
        QPainter painter(viewport());
        painter.translate(-viewport()->pos());
        QStyleOption option;
        option.initFrom(this);
        style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
        drawFrame(&painter);
    }
    return QTableView::viewportEvent(event);
}

bool TOrderLinesGrid::event(QEvent *event)
{
    const bool done = QTableView::event(event);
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
