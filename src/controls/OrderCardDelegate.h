// The order card: one unsettled or settled order as a 196 x 88 card of an order list, with its colour bar and kind
// icon.
#pragma once

#include "core/RecordsetTableModel.h"

#include <QColor>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QStyledItemDelegate>

// The roles an order card reads; TOrderCardListModel gives them from an order recordset, any other list
// model can give them too.
namespace TOrderCardRole {
enum : int {
    MasterID = Qt::UserRole + 1, // qint64
    OrderSeq,                    // int
    UpperLine,                   // Order_Upper_Line
    DownerLine,                  // Order_Downer_Line
    OrderKind,                   // int (a TOrderKind)
    FinancialStatus,             // "Open", "Check", ...
};
}

// The orders of a captured recordset as cards: the columns Master_ID, Order_Seq, Order_Upper_Line,
// Order_Downer_Line, Order_Kind and Financial_Status (letter case ignored; a missing one reads empty). A new
// recordset is told to the views order by order (by Master_ID): a card whose columns are the same is not repainted.
class TOrderCardListModel : public TRecordsetTableModel
{
    Q_OBJECT
public:
    explicit TOrderCardListModel(QObject *parent = nullptr);

    // The row of the order, -1 when it is not listed.
    int rowOf(qint64 masterId) const;

    // A list: one column.
    QModelIndex index(int row, int column = 0, const QModelIndex &parent = QModelIndex()) const override
    {
        return TRecordsetTableModel::index(row, column, parent);
    }
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};

// Paints an order card: the bar in freeColor for an "Open" order and occupiedColor otherwise, the
// sequence, the two lines, the kind's icon (none for a kind without one) and a marker bar on the current
// card. Right to left it mirrors.
class TOrderCardDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int CardWidth = 196;
    static constexpr int CardHeight = 88;
    static constexpr int IconSize = 40;

    explicit TOrderCardDelegate(QObject *parent = nullptr);

    // $CBD39B and $3844F0 of the terminal's colours.
    QColor freeColor() const { return m_freeColor; }
    QColor occupiedColor() const { return m_occupiedColor; }
    void setColors(const QColor &freeColor, const QColor &occupiedColor);
    // The icon of a kind; by default the terminal's ic_waiter, ic_takeaway_1, ic_food_delivery_van and
    // ic_delivery_company for kinds 1, 2, 3 and 6 (from the ":/icons" resources, when the program has them).
    void setKindIcon(int orderKind, const QIcon &icon);
    QIcon kindIcon(int orderKind) const;
    // Where a card shows its kind icon (a press there opens the order's actions menu).
    QRect iconRect(const QRect &cardRect, Qt::LayoutDirection direction) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QColor m_freeColor;
    QColor m_occupiedColor;
    QHash<int, QIcon> m_icons;
    // Each kind's icon drawn once at the size and pixel ratio a card shows it.
    mutable QHash<QString, QPixmap> m_iconPictures;
};
