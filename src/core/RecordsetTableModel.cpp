#include "core/RecordsetTableModel.h"

#include "core/FormatSettingsUnit.h"

namespace {

bool isNumber(TColumnFormat format, TSqlColumnKind kind)
{
    switch (format) {
    case TColumnFormat::Money:
    case TColumnFormat::Integer:
    case TColumnFormat::Percentage:
        return true;
    case TColumnFormat::Auto:
        return kind == TSqlColumnKind::Decimal || kind == TSqlColumnKind::Integer || kind == TSqlColumnKind::Float;
    default:
        return false;
    }
}

TColumnFormat resolved(TColumnFormat format, TSqlColumnKind kind)
{
    if (format != TColumnFormat::Auto)
        return format;
    switch (kind) {
    case TSqlColumnKind::Decimal:
        return TColumnFormat::Money;
    case TSqlColumnKind::Integer:
        return TColumnFormat::Integer;
    case TSqlColumnKind::Date:
        return TColumnFormat::Date;
    case TSqlColumnKind::DateTime:
        return TColumnFormat::DateTime;
    case TSqlColumnKind::Boolean:
        return TColumnFormat::Flag;
    case TSqlColumnKind::Text:
    case TSqlColumnKind::Float:
    case TSqlColumnKind::Time:
        break;
    }
    return TColumnFormat::Text;
}

bool flagOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString().trimmed();
        return text == QLatin1String("1") || text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    }
    return value.toLongLong() != 0 || (value.typeId() == QMetaType::Bool && value.toBool());
}

} // namespace

TRecordsetTableModel::TRecordsetTableModel(QObject *parent) : QAbstractTableModel(parent) {}

void TRecordsetTableModel::setRecordset(const TCapturedRecordset &recordset)
{
    beginResetModel();
    m_recordset = recordset;
    resolveColumns();
    endResetModel();
}

void TRecordsetTableModel::setColumns(const QList<TRecordsetColumn> &columns)
{
    beginResetModel();
    m_columns = columns;
    resolveColumns();
    endResetModel();
}

void TRecordsetTableModel::resolveColumns()
{
    m_shown.clear();
    if (m_columns.isEmpty()) {
        for (int c = 0; c < m_recordset.columnCount(); ++c)
            m_shown.append({c, m_recordset.columnName(c), TColumnFormat::Auto});
        return;
    }
    for (const TRecordsetColumn &column : std::as_const(m_columns)) {
        m_shown.append({m_recordset.columnIndex(column.Name), column.Caption.isEmpty() ? column.Name : column.Caption,
                        column.Format});
    }
}

QVariant TRecordsetTableModel::rawValue(int row, const QString &column) const
{
    return m_recordset.value(row, column);
}

int TRecordsetTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_recordset.rowCount();
}

int TRecordsetTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_shown.size());
}

TSqlColumnKind TRecordsetTableModel::columnKind(int column) const
{
    if (column < 0 || column >= m_shown.size())
        return TSqlColumnKind::Text;
    return m_recordset.columnKind(m_shown.at(column).source);
}

QVariant TRecordsetTableModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_recordset.rowCount() || index.column() >= m_shown.size())
        return {};
    const TShownColumn &column = m_shown.at(index.column());
    const TSqlColumnKind kind = m_recordset.columnKind(column.source);
    const QVariant value = m_recordset.value(index.row(), column.source);
    switch (role) {
    case Qt::DisplayRole:
        return formatValue(value, column.format, kind);
    case Qt::EditRole:
    case RawValueRole:
        return value;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::AlignVCenter |
                                   (isNumber(column.format, kind) ? Qt::AlignTrailing : Qt::AlignLeading));
    default:
        return {};
    }
}

QVariant TRecordsetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Vertical)
        return section + 1;
    return section >= 0 && section < m_shown.size() ? QVariant(m_shown.at(section).caption) : QVariant();
}

QString TRecordsetTableModel::formatValue(const QVariant &value, TColumnFormat format, TSqlColumnKind kind)
{
    if (!value.isValid() || value.isNull())
        return QString();
    // A value no amount holds is shown as it came, never as 0 and never as a crash of the view.
    switch (resolved(format, kind)) {
    case TColumnFormat::Money:
        try {
            return FormatSettings::FormatMoney(TMoney::fromVariant(value));
        } catch (const EMoneyRange &) {
            return value.toString();
        }
    case TColumnFormat::Integer:
        return QString::number(value.toLongLong());
    case TColumnFormat::Percentage:
        try {
            return TPercentage::fromVariant(value).toShortestString() + QLatin1Char('%');
        } catch (const EMoneyRange &) {
            return value.toString() + QLatin1Char('%');
        }
    case TColumnFormat::Date:
        return FormatSettings::FormatDate(value.toDate());
    case TColumnFormat::DateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? FormatSettings::FormatDate(dt) + dt.time().toString(QStringLiteral(" HH:mm")) : QString();
    }
    case TColumnFormat::TimeOfDay: {
        const QTime time = value.typeId() == QMetaType::QTime ? value.toTime() : value.toDateTime().time();
        return time.isValid() ? time.toString(QStringLiteral("HH:mm")) : QString();
    }
    case TColumnFormat::Flag:
        return flagOf(value) ? QStringLiteral("Yes") : QStringLiteral("No");
    case TColumnFormat::Text:
    case TColumnFormat::Auto:
        break;
    }
    return value.toString();
}
