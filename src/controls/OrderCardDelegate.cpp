/*
 * Turns an order recordset into a one-column list of card roles, and paints each row as a rounded
 * card. The model maps a view row to a recordset row through sourceRow() and reads columns by
 * name. The delegate reads only those roles, so any model that gives them can feed it. Drawn kind
 * icons are cached in the delegate and keyed by kind, size and pixel ratio. setKindIcon() empties
 * that cache, so a replaced icon is redrawn on the next paint.
 */
#include "controls/OrderCardDelegate.h"

#include "controls/TouchControlsCommon.h"
#include "core/TerminalConstants.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>

// ---- The model --------------------------------------------------------------------------------------

TOrderCardListModel::TOrderCardListModel(QObject *parent) : TRecordsetTableModel(parent)
{
    // Master_ID is the key the base model uses to match old and new orders when a new recordset
    // arrives.
    setKeyColumn(QStringLiteral("Master_ID"));
    // What a card shows: a new list repaints the cards whose columns of these changed.
    QList<TRecordsetColumn> shown;
    // Only these columns count as shown; a change in any other column does not repaint a card.
    for (const char *name : {"Master_ID", "Order_Seq", "Order_Upper_Line", "Order_Downer_Line", "Order_Kind",
                             "Order_Kind_Desc", "Financial_Status"})
        shown.append({QString::fromLatin1(name), QString(), TColumnFormat::Auto});
    setColumns(shown);
}

// Linear scan over the view rows, each mapped to its recordset row; -1 covers both a missing
// Master_ID column and an unlisted order.
int TOrderCardListModel::rowOf(qint64 masterId) const
{
    const TCapturedRecordset &orders = recordset();
    const int column = orders.columnIndex(QStringLiteral("Master_ID"));
    // Without the column no row can match, so the loop is skipped.
    if (column < 0)
        return -1;
    for (int row = 0; row < rowCount(); ++row) {
        if (orders.value(sourceRow(row), column).toLongLong() == masterId)
            return row;
    }
    return -1;
}

int TOrderCardListModel::columnCount(const QModelIndex &parent) const
{
    // Child indexes get no columns, which keeps this a flat list.
    return parent.isValid() ? 0 : 1;
}

QVariant TOrderCardListModel::data(const QModelIndex &index, int role) const
{
    // Rows past rowCount() are refused before sourceRow() is asked to map them.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TCapturedRecordset &orders = recordset();
    const int row = sourceRow(index.row());
    switch (role) {
    case TOrderCardRole::MasterID:
        return orders.value(row, QStringLiteral("Master_ID")).toLongLong();
    case TOrderCardRole::OrderSeq:
        return orders.value(row, QStringLiteral("Order_Seq")).toInt();
    case TOrderCardRole::UpperLine: {
        // An order without a table or a customer name says at least what kind it is.
        const QString upper = orders.value(row, QStringLiteral("Order_Upper_Line")).toString();
        // A blank or whitespace-only upper line falls back to the kind description.
        return upper.trimmed().isEmpty() ? orders.value(row, QStringLiteral("Order_Kind_Desc")).toString() : upper;
    }
    case TOrderCardRole::DownerLine:
        return orders.value(row, QStringLiteral("Order_Downer_Line")).toString();
    case TOrderCardRole::OrderKind:
        return orders.value(row, QStringLiteral("Order_Kind")).toInt();
    case TOrderCardRole::FinancialStatus:
        // Trimmed, so the delegate's exact comparison with the open status is not upset by
        // padding.
        return orders.value(row, QStringLiteral("Financial_Status")).toString().trimmed();
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        // simplified() closes the gaps left by empty parts: sequence 12, an empty upper line and
        // "Ali" give "12  Ali", which becomes "12 Ali".
        return QStringLiteral("%1 %2 %3")
            .arg(orders.value(row, QStringLiteral("Order_Seq")).toString(),
                 orders.value(row, QStringLiteral("Order_Upper_Line")).toString(),
                 orders.value(row, QStringLiteral("Order_Downer_Line")).toString())
            .simplified();
    default:
        return {};
    }
}

// ---- The delegate -----------------------------------------------------------------------------------

namespace {

QIcon resourceIcon(const QString &name)
{
    const QString path = QStringLiteral(":/icons/%1.svg").arg(name);
    // A missing resource gives a null icon, and paint() then draws no icon for that kind.
    return QFile::exists(path) ? QIcon(path) : QIcon();
}

} // namespace

TOrderCardDelegate::TOrderCardDelegate(QObject *parent)
    : QStyledItemDelegate(parent), m_freeColor(vclColor(0xCBD39B)), m_occupiedColor(vclColor(0x3844F0))
{}

void TOrderCardDelegate::setColors(const QColor &freeColor, const QColor &occupiedColor)
{
    m_freeColor = freeColor;
    m_occupiedColor = occupiedColor;
}

void TOrderCardDelegate::setKindIcon(int orderKind, const QIcon &icon)
{
    // The cached pictures may hold the old icon, so all of them are dropped.
    m_icons.insert(orderKind, icon);
    m_iconPictures.clear();
}

QIcon TOrderCardDelegate::kindIcon(int orderKind) const
{
    // An icon set through setKindIcon() wins over the built-in one, even if it is null.
    if (m_icons.contains(orderKind))
        return m_icons.value(orderKind);
    switch (orderKind) {
    case TOrderKind::DineIn:
        return resourceIcon(QStringLiteral("ic_waiter"));
    case TOrderKind::Takeaway:
        return resourceIcon(QStringLiteral("ic_takeaway_1"));
    case TOrderKind::DirectDelivery:
        return resourceIcon(QStringLiteral("ic_food_delivery_van"));
    case TOrderKind::DeliveryCompany:
        return resourceIcon(QStringLiteral("ic_delivery_company"));
    default:
        return {};
    }
}

QRect TOrderCardDelegate::iconRect(const QRect &cardRect, Qt::LayoutDirection direction) const
{
    // The icon is centred vertically: a card 88 high gives a top of (88 - 40) / 2 = 24.
    const int top = cardRect.top() + (cardRect.height() - IconSize) / 2;
    // The icon sits 14 px inside the trailing edge. Left to right with a rect at x 0 and width
    // 196, right() is 195, so left = 195 - 14 - 40 + 1 = 142, and the icon spans 142 to 181.
    const int left = direction == Qt::RightToLeft ? cardRect.left() + 14 : cardRect.right() - 14 - IconSize + 1;
    return QRect(left, top, IconSize, IconSize);
}

QSize TOrderCardDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    return QSize(CardWidth, CardHeight);
}

void TOrderCardDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const bool rtl = option.direction == Qt::RightToLeft;
    const bool current = option.state.testFlag(QStyle::State_Selected);
    // The inset leaves a 4 px horizontal and 3 px vertical gap between neighbouring cards. A 196 x
    // 88 rect at the origin gives a card from (4,3) to (191,84).
    const QRect card = option.rect.adjusted(4, 3, -4, -3);
    const QString status = index.data(TOrderCardRole::FinancialStatus).toString();
    // The comparison is exact and case-sensitive; any status other than the open one gets the
    // occupied colour.
    const QColor bar = status.compare(TFinancialStatus::Open, Qt::CaseSensitive) == 0 ? m_freeColor : m_occupiedColor;

    // The clip, pen, font and hints set below are undone by restore() at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(card), 8, 8);
    painter->fillPath(shape, current ? QColor(0xE8, 0xF1, 0xFB) : QColor(Qt::white));
    painter->setPen(QPen(current ? QColor(0x1F, 0x5F, 0xA8) : QColor(0xC9, 0xCF, 0xD6), current ? 2 : 1));
    painter->drawPath(shape);

    // The status bar along the leading edge.
    painter->setClipPath(shape);
    // The clip path keeps the bar and the marker inside the rounded corners.
    const int barWidth = 10;
    const QRect barRect = rtl ? QRect(card.right() - barWidth + 1, card.top(), barWidth, card.height())
                              : QRect(card.left(), card.top(), barWidth, card.height());
    painter->fillRect(barRect, bar);
    // The marker of the current card along the bottom.
    if (current)
        painter->fillRect(QRect(card.left(), card.bottom() - 5, card.width(), 6), QColor(0x1F, 0x5F, 0xA8));
    painter->setClipping(false);

    // Computed from the uninset option.rect, the same rect a caller can pass to iconRect() for hit
    // testing.
    const QRect icon = iconRect(option.rect, option.direction);
    // An icon is drawn from its vector image once: later cards copy the picture.
    const int orderKind = index.data(TOrderCardRole::OrderKind).toInt();
    // A painter without a device falls back to a ratio of 1.
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    const QString key = QStringLiteral("%1 %2x%3 %4").arg(orderKind).arg(icon.width()).arg(icon.height()).arg(ratio);
    auto picture = m_iconPictures.constFind(key);
    // On a miss the picture is drawn once. A kind with no icon stores a null pixmap, so the lookup
    // is not repeated.
    if (picture == m_iconPictures.cend()) {
        QPixmap drawn;
        const QIcon kind = kindIcon(orderKind);
        if (!kind.isNull()) {
            // The pixmap is sized in device pixels and tagged with the ratio, so it is painted
            // sharply at its logical size.
            drawn = QPixmap(icon.size() * ratio);
            drawn.setDevicePixelRatio(ratio);
            drawn.fill(Qt::transparent);
            QPainter on(&drawn);
            kind.paint(&on, QRect(QPoint(0, 0), icon.size()));
        }
        picture = m_iconPictures.insert(key, drawn);
    }
    if (!picture->isNull())
        painter->drawPixmap(icon.topLeft(), *picture);

    // The text lies between the bar and the icon. With the card above, the bar ends at 13, so the
    // text starts at 23; the icon starts at 142, so the text ends at 134 and is 111 wide.
    const int textLeft = rtl ? icon.right() + 8 : barRect.right() + 10;
    const int textRight = rtl ? barRect.left() - 10 : icon.left() - 8;
    // qMax keeps the width from going negative when the card is too narrow.
    const QRect text(textLeft, card.top() + 6, qMax(0, textRight - textLeft), card.height() - 14);
    // The rectangles are mirrored here already.
    const Qt::Alignment align = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::AlignAbsolute;
    // The three lines share the height equally: 82 - 14 = 68 gives lines of 22 px.
    const int lineHeight = text.height() / 3;
    painter->setPen(QColor(0x1B, 0x22, 0x2C));
    painter->setFont(touchFont(20, true));
    painter->drawText(QRect(text.left(), text.top(), text.width(), lineHeight), align,
                      QStringLiteral("#%1").arg(index.data(TOrderCardRole::OrderSeq).toInt()));
    painter->setFont(touchFont(14, true));
    const QFontMetrics upper(painter->font());
    // Each line reads in its own direction (a phone number stays in order on a card read right to left).
    const auto isolated = [](const QString &line) { return QChar(0x2068) + line + QChar(0x2069); };
    painter->drawText(
        QRect(text.left(), text.top() + lineHeight, text.width(), lineHeight), align,
        isolated(upper.elidedText(index.data(TOrderCardRole::UpperLine).toString(), Qt::ElideRight, text.width())));
    painter->setFont(touchFont(13));
    painter->setPen(QColor(0x4A, 0x55, 0x63));
    const QFontMetrics lower(painter->font());
    painter->drawText(
        QRect(text.left(), text.top() + 2 * lineHeight, text.width(), lineHeight), align,
        isolated(lower.elidedText(index.data(TOrderCardRole::DownerLine).toString(), Qt::ElideRight, text.width())));
    painter->restore();
}
