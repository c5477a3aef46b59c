/*
 * Builds and reads a report's dataset rows, held in one of three ways: rows copied in, rows read
 * on demand through a cell reader, or a feed whose rows and columns arrive later. Each reader
 * checks for a feed first. Otherwise the first m_readRows rows come from the reader and any
 * appended rows follow them from m_rows. Column names are indexed in lower case. Over a feed, the
 * columns are taken once, under a mutex, and shared by every copy.
 */
#include "reporting/ReportDataset.h"

#include "reporting/ReportRowFeed.h"

#include <QJsonDocument>
#include <QJsonObject>

TReportDataset::TReportDataset(QStringList columns, QList<QVariantList> rows)
    : m_open(true), m_columns(std::move(columns))
{
    for (int i = 0; i < m_columns.size(); ++i)
        m_index.insert(m_columns.at(i).toLower(), i);
    // Each row goes through appendRow, which pads or cuts it to the column count: with three
    // columns, a five-value row keeps its first three values.
    m_rows.reserve(rows.size());
    for (QVariantList &row : rows)
        appendRow(std::move(row));
}

TReportDataset::TReportDataset(QStringList columns, int rowCount, TCellReader cell) : TReportDataset(std::move(columns))
{
    // A null reader gives no read rows, and a negative count counts as zero.
    m_readRows = cell ? std::max(0, rowCount) : 0;
    m_cell = std::move(cell);
}

TReportDataset::TReportDataset(std::shared_ptr<const TReportRowFeed> feed) : TReportDataset(QStringList())
{
    m_feed = std::move(feed);
    if (m_feed)
        m_feedColumns = std::make_shared<TFeedColumns>();
}

const TReportDataset::TFeedColumns &TReportDataset::takeFeedColumns() const
{
    TFeedColumns &shared = *m_feedColumns;
    std::lock_guard locked(shared.lock);
    // This is checked again under the lock so that two threads that both saw it unset take the
    // columns only once; the release store pairs with the acquire load in feedColumns().
    if (!shared.known.load(std::memory_order_relaxed)) {
        // Rows that failed before their columns came have none: their failure ends the report.
        m_feed->waitForColumns();
        shared.columns = m_feed->columns();
        for (int i = 0; i < shared.columns.size(); ++i)
            shared.index.insert(shared.columns.at(i).toLower(), i);
        shared.known.store(true, std::memory_order_release);
    }
    return shared;
}

int TReportDataset::rowCount() const
{
    return m_feed ? m_feed->rowCount() : m_readRows + int(m_rows.size());
}

bool TReportDataset::hasRow(int row) const
{
    return m_feed ? m_feed->hasRow(row) : row >= 0 && row < m_readRows + int(m_rows.size());
}

int TReportDataset::rowsSoFar() const
{
    return m_feed ? m_feed->rowsSoFar() : m_readRows + int(m_rows.size());
}

QString TReportDataset::failure() const
{
    // A feed's failure is reported only once its rows have ended.
    return m_feed && m_feed->ended() ? m_feed->failure() : QString();
}

namespace {

QVariant fromJson(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::String:
        return value.toString();
    case QJsonValue::Double:
        return value.toDouble();
    case QJsonValue::Bool:
        return value.toBool();
    case QJsonValue::Array:
        return QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact));
    default:
        return QVariant();
    }
}

} // namespace

TReportDataset TReportDataset::fromJsonArray(const QJsonArray &array)
{
    TReportDataset dataset(QStringList{});
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            continue;
        const QJsonObject object = element.toObject();
        // A member name not seen before adds a column and pads every earlier row and this one with
        // null, so every row stays as long as the column list: [{"a":1},{"b":2}] gives columns a
        // and b, rows (1, null) and (null, 2).
        QVariantList row(dataset.m_columns.size());
        for (auto it = object.begin(); it != object.end(); ++it) {
            int column = dataset.columnIndex(it.key());
            if (column < 0) {
                column = int(dataset.m_columns.size());
                dataset.m_columns.append(it.key());
                dataset.m_index.insert(it.key().toLower(), column);
                for (QVariantList &earlier : dataset.m_rows)
                    earlier.append(QVariant());
                row.append(QVariant());
            }
            row[column] = fromJson(it.value());
        }
        dataset.m_rows.append(std::move(row));
    }
    return dataset;
}

int TReportDataset::columnIndex(QStringView name) const
{
    return columnIndexOfLowerCase(name.toString().toLower());
}

QVariant TReportDataset::value(int row, int column) const
{
    if (m_feed)
        return column >= 0 && m_feed->hasRow(row) ? m_feed->value(row, column) : QVariant();
    if (row < 0 || row >= m_readRows + int(m_rows.size()) || column < 0)
        return QVariant();
    // With m_readRows 2, row 3 reads m_rows[1]; a read row's column is checked against the column
    // list before the reader is called.
    if (row < m_readRows)
        return column < m_columns.size() ? m_cell(row, column) : QVariant();
    return m_rows.at(row - m_readRows).value(column);
}

void TReportDataset::appendRow(QVariantList values)
{
    values.resize(m_columns.size());
    m_rows.append(std::move(values));
}
