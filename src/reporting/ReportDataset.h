#pragma once

#include <QHash>
#include <QJsonArray>
#include <QList>
#include <QStringList>
#include <QVariant>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

class TReportRowFeed;

// The rows a report template reads under one dataset alias, held in memory: column names and values.
// Column names are matched without regard to letter case, since PostgreSQL hands them back in lower case.
class TReportDataset
{
public:
    // A dataset that is bound but was never opened: a report prints it as empty.
    TReportDataset() = default;
    // An open dataset with these columns (and rows, each as long as the column list).
    explicit TReportDataset(QStringList columns, QList<QVariantList> rows = {});
    // An open dataset over `rowCount` rows held elsewhere, each value read from `cell` when the report asks for
    // it: a long report's rows are not copied.
    using TCellReader = std::function<QVariant(int row, int column)>;
    TReportDataset(QStringList columns, int rowCount, TCellReader cell);
    // One row per JSON object, one column per member name; strings, numbers, booleans and
    // null keep their type, nested objects and arrays become their compact JSON text. Other elements are skipped.
    static TReportDataset fromJsonArray(const QJsonArray &array);
    // An open dataset over rows still arriving: the layout starts on the first rows and waits for each later one as
    // it needs it. Its columns are waited for when first asked for (a summary's totals read last).
    explicit TReportDataset(std::shared_ptr<const TReportRowFeed> feed);

    bool isOpen() const { return m_open; }
    const QStringList &columns() const { return m_feed ? feedColumns().columns : m_columns; }
    // -1 when the dataset has no such column.
    int columnIndex(QStringView name) const;
    // The same for a name already in lower case, without making a lower-case copy.
    int columnIndexOfLowerCase(const QString &name) const
    {
        return (m_feed ? feedColumns().index : m_index).value(name, -1);
    }
    // Every row; over a feed, waits until every row has come.
    int rowCount() const;
    // Whether `row` exists; over a feed, waits only until that row has come (or the rows ended).
    bool hasRow(int row) const;
    // The rows known now without waiting: how far a layout over a feed can tell it is.
    int rowsSoFar() const;
    // The feed's failure once its rows ended early; empty for rows held here.
    QString failure() const;
    QVariant value(int row, int column) const;
    QVariant value(int row, QStringView column) const { return value(row, columnIndex(column)); }

    // Appends a row (after those read from elsewhere); missing values are null, extra values are dropped.
    void appendRow(QVariantList values);

private:
    // A feed's columns, taken from it once, when first asked for (on any thread), and shared by every copy.
    struct TFeedColumns {
        std::mutex lock;
        std::atomic<bool> known{false};
        QStringList columns;
        QHash<QString, int> index;
    };
    const TFeedColumns &feedColumns() const
    {
        return m_feedColumns->known.load(std::memory_order_acquire) ? *m_feedColumns : takeFeedColumns();
    }
    const TFeedColumns &takeFeedColumns() const;

    bool m_open = false;
    QStringList m_columns;
    QHash<QString, int> m_index; // lower-cased name -> column
    std::shared_ptr<TFeedColumns> m_feedColumns;
    int m_readRows = 0;
    TCellReader m_cell;
    QList<QVariantList> m_rows;
    std::shared_ptr<const TReportRowFeed> m_feed;
};
