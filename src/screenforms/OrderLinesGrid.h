// The grid of the selected order's lines on the orders screen.
#pragma once

#include <QCache>
#include <QHash>
#include <QPersistentModelIndex>
#include <QPixmap>
#include <QSignalBlocker>
#include <QTableView>
#include <optional>
#include <vector>

class TRecordsetTableModel;

// The lines, one row each: "M" (the line's "⋯" button), "St", "K", "S", "Item Name", "Q", "Price", "Added" and
// "Sent". Every column but the name is as wide as its caption or its widest value, the name takes what is left and
// wraps, and each row is as high as its name needs (48 pixels at least). The model tells it which lines came, went
// or changed (keyed by Detail_ID), and it measures only those; each line is painted once into a picture and then
// copied.
class TOrderLinesGrid : public QTableView
{
    Q_OBJECT
public:
    static constexpr int NameColumn = 4; // "Item Name", the one column that wraps
    static constexpr int LineRowHeight = 48;

    explicit TOrderLinesGrid(QWidget *parent = nullptr);

    TRecordsetTableModel *linesModel() const { return m_lines; }
    // Measures every line and caption again (the form calls it once its style is in place).
    void fitToContents();
    // Whether lines are copied from their kept pictures (on by default); off, every line is painted as a plain
    // table view paints it. The pictures kept now, and how many lines were painted into one so far.
    void setLinePicturesKept(bool kept);
    int linePicturesKept() const { return int(m_linePictures.count()); }
    int linesDrawn() const { return m_linesDrawn; }
    // Forgets every line's picture: the next paint draws each line anew.
    void forgetLines();

protected:
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    // Paints the lines of `region` from their pictures, drawing those not kept yet; returns what is left to paint.
    QRegion paintLines(const QRegion &region);
    // What every line's look depends on besides its own cells and state; the pictures go when it changes.
    QString lookKey() const;
    QString lineKey(int row, int height) const;
    QPixmap drawLine(int row, const QRect &line) const;
    void measureRows(int first, int last);
    void fitColumns();
    void fitRowHeights(int first, int last);
    int advance(const QString &text);
    // Repaints the rows from `row` down to the viewport's end.
    void repaintFrom(int row);
    // The rows `first` to `last` came: moves the lines below them down and paints the new ones.
    void moveLinesBelow(int first, int last);
    // The rows from `first` on were removed (m_removedFrom, m_removedHeight): moves the lines below them up.
    void moveLinesUp(int first);
    // Paints the viewport's corners again after the pixels of `moved` moved by (dx, dy).
    void repaintCorners(const QRect &moved, int dx, int dy);

    TRecordsetTableModel *m_lines = nullptr;
    // Each line's cells, as wide as they need to be (row after row, one entry a column).
    std::vector<int> m_cellWidths;
    QList<int> m_captionWidths;
    // What texts measure in the grid's font; what names need at the name column's width.
    QHash<QString, int> m_advances;
    QHash<QString, int> m_nameHeights;
    int m_nameWidth = -1;
    // While the model inserts rows: the row header's signals held back.
    std::optional<QSignalBlocker> m_rowHeaderQuiet;
    // Where the rows being removed were in the viewport, and how high they were together.
    int m_removedFrom = 0;
    int m_removedHeight = 0;
    // Each line painted once: found by what it shows (its texts, height and state) under the grid's look.
    bool m_keepLines = true;
    QCache<QString, QPixmap> m_linePictures;
    QString m_look;
    int m_linesDrawn = 0;
    // The cell under the pointer, as the view tracks it (its own is private): it is drawn hovered.
    QPersistentModelIndex m_hover;
};
