#include "reporting/ReportDataset.h"

#include <QJsonDocument>
#include <QJsonObject>

TReportDataset::TReportDataset(QStringList columns, QList<QVariantList> rows)
    : m_open(true), m_columns(std::move(columns))
{
    for (int i = 0; i < m_columns.size(); ++i)
        m_index.insert(m_columns.at(i).toLower(), i);
    m_rows.reserve(rows.size());
    for (QVariantList &row : rows)
        appendRow(std::move(row));
}

TReportDataset::TReportDataset(QStringList columns, int rowCount, TCellReader cell) : TReportDataset(std::move(columns))
{
    m_readRows = cell ? std::max(0, rowCount) : 0;
    m_cell = std::move(cell);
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
    return m_index.value(name.toString().toLower(), -1);
}

QVariant TReportDataset::value(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0)
        return QVariant();
    if (row < m_readRows)
        return column < m_columns.size() ? m_cell(row, column) : QVariant();
    return m_rows.at(row - m_readRows).value(column);
}

void TReportDataset::appendRow(QVariantList values)
{
    values.resize(m_columns.size());
    m_rows.append(std::move(values));
}
