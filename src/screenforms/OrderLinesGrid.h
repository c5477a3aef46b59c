// The grid of the selected order's lines on the orders screen.
#pragma once

#include <QHash>
#include <QSignalBlocker>
#include <QTableView>
#include <optional>
#include <vector>

class TRecordsetTableModel;

// The lines, one row each: "M" (the line's "⋯" button), "St", "K", "S", "Item Name", "Q", "Price", "Added" and
// "Sent". Every column but the name is as wide as its caption or its widest value, the name takes what is left and
// wraps, and each row is as high as its name needs (48 pixels at least). The model tells it which lines came, went
// or changed (keyed by Detail_ID), and it measures only those; the cells are painted once and then copied.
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

protected:
    bool event(QEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void selectionChanged(const QItemSelection &selected, const QItemSelection &deselected) override;

private:
    void measureRows(int first, int last);
    void fitColumns();
    void fitRowHeights(int first, int last);
    int advance(const QString &text);
    // Repaints the rows from `row` down to the viewport's end.
    void repaintFrom(int row);
    // The rows `first` to `last` came: moves the lines below them down and paints the new ones.
    void moveLinesBelow(int first, int last);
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
};
