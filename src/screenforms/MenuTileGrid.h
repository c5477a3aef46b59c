// The menu's tiles on the orders screen: a category or an item per tile, in a grid that scrolls.
#pragma once

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QWidget>
#include <functional>

class QScrollArea;

// What a menu tile shows: a category's name, or an item's name and price.
struct TTileEntry {
    QString Name;
    QString SecondLine;
    QString ObjectName; // "tile_Item_1201", by which tests and tools find the tile
};

// A menu tile: a category, or an item with its price, painted large enough to hit with a finger.
class TMenuTile : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int ItemHeight = 88;
    static constexpr int CategoryHeight = 56;
    static constexpr int MinWidth = 112;

    TMenuTile(const QString &name, const QString &secondLine, bool category, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // The line under the name: an item's price with the currency.
    const QString &secondLine() const { return m_secondLine; }
    // Shows another entry (the grid reuses its tiles as it scrolls).
    void bind(const TTileEntry &entry, int index);
    // The entry of the grid it shows; -1 while it shows none.
    int entry() const { return m_entry; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void fitFont();

    QString m_name;
    QString m_secondLine;
    bool m_category = false;
    int m_entry = -1;
};

// Tiles in as many columns as the width allows (3 to 8), scrolled when they do not fit. Only the tiles in view
// (and a row on either side) are widgets, reused as the grid scrolls, so that a menu of thousands of items opens
// as fast as one of a dozen.
class TTileGrid : public QWidget
{
    Q_OBJECT
public:
    TTileGrid(int tileHeight, bool category, QWidget *parent = nullptr);
    // The entry at an index, asked for only when a tile comes to show it.
    using TEntryAt = std::function<TTileEntry(int entry)>;
    void setEntries(int count, TEntryAt entryAt);
    void setEntries(QList<TTileEntry> entries);
    int count() const { return m_count; }
    // The tiles that show entries now, in the entries' order.
    const QList<TMenuTile *> &tiles() const { return m_shown; }
    // Scrolls the entry into view; its tile, or null for an entry out of range.
    TMenuTile *tileOf(int entry);
    // The checked entry of a category grid (-1: none).
    void setCurrent(int entry);
    int columns() const { return m_columns; }
    QScrollArea *scrollArea() const { return m_scroll; }

Q_SIGNALS:
    void entryClicked(int entry);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void relayout();
    void bindTiles();
    QRect tileRect(int entry) const;
    int m_tileHeight;
    bool m_category;
    int m_columns = 3;
    int m_tileWidth = 0;
    int m_current = -1;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_inner = nullptr;
    int m_count = 0;
    TEntryAt m_entryAt;
    QList<TMenuTile *> m_pool;
    QList<TMenuTile *> m_shown;
};
