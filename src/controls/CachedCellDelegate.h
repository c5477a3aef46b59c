// An item delegate that keeps the pictures of the cells it painted, for grids repainted often.
#pragma once

#include <QCache>
#include <QFont>
#include <QPixmap>
#include <QStyledItemDelegate>

class QAbstractItemView;

// A view repaints whole rows and often its whole viewport (a row added above, a scroll, the selection moved), and
// the style lays out, shapes and draws every cell's text again each time. This delegate draws a cell once into a
// picture, with the row's panel under it as the view draws it, and afterwards copies the picture: the cell looks
// exactly as the style draws it. A picture is found by what the cell shows (its text, size, state, alignment,
// font and colours), so a changed value is drawn anew; the pictures together take about twice the view's area at
// most, the least recently used going first. Changing the view's font, palette, style or direction forgets them.
// Where the view's background is not one colour (a rounded frame's corners, a gradient) cells are drawn as they are.
class TCachedCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    explicit TCachedCellDelegate(QAbstractItemView *view);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Forgets every picture.
    void clear();
    // Forgets the cells' pictures but not what the view paints under them: the next paint draws every cell anew.
    void forgetCells() { m_cells.clear(); }
    // The pictures kept now, and how many cells were drawn anew (not copied) so far.
    int kept() const { return int(m_cells.count()); }
    int drawn() const { return m_drawn; }
    // Whether what the view paints under `rect` (viewport coordinates) is its one plain colour, as under every
    // other place that is: a picture of it may then be shown anywhere else in the view.
    bool plainUnder(const QRect &rect, qreal ratio) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Draws the cell at `option.rect` as the view is to show it (the style's item by default); `option` has been
    // filled from the index already.
    virtual void paintCell(QPainter *painter, const QStyleOptionViewItem &option) const;
    // Adds to `key` what the cell's picture depends on besides its size, state, font, colours and direction: by
    // default its text, alignment and elision.
    virtual void pictureKey(QString &key, const QStyleOptionViewItem &option) const;
    static void addToKey(QString &key, qint64 number);

private:
    // What the view paints under its cells: one colour, but for the corners a rounded frame leaves to its parent.
    struct TUnder {
        QSize size;
        qreal ratio = 0;
        bool plain = false; // one opaque colour under every cell but the corners'
        QColor colour;
        QList<QRect> corners; // where the view paints something else, or nothing
    };
    const TUnder &under(qreal ratio) const;
    void fitToView();

    QAbstractItemView *m_view;
    mutable TUnder m_under;
    mutable QFont m_font; // the font of the last cell, and its key
    mutable QString m_fontKey;
    mutable QCache<QString, QPixmap> m_cells;
    mutable int m_drawn = 0;
};
