/*
 * Presents a captured recordset as a Qt table through a list of shown columns, resolved from the
 * configured columns against the recordset's column names. setRecordset first tries changeRows,
 * which diffs old and new rows by a key column and reports removals, insertions and changed
 * values; otherwise it resets the model. While changeRows runs, m_mapped and m_rowMap make
 * rowCount and sourceRow describe each intermediate state, so views see counts that agree with
 * every begin/end call. data and formatValue turn raw values into display text and alignment.
 */
#include "core/RecordsetTableModel.h"

#include "core/FormatSettingsUnit.h"

#include <QHash>
#include <QLocale>

namespace {

// Decides right alignment only. Under Auto, Float counts as a number, although resolved shows it
// as plain text.
bool isNumber(TColumnFormat format, TSqlColumnKind kind)
{
    switch (format) {
    case TColumnFormat::Money:
    case TColumnFormat::Amount:
    case TColumnFormat::Integer:
    case TColumnFormat::Percentage:
        return true;
    case TColumnFormat::Auto:
        return kind == TSqlColumnKind::Decimal || kind == TSqlColumnKind::Integer || kind == TSqlColumnKind::Float;
    default:
        return false;
    }
}

// Auto picks a format from the kind. Float, Time and Text have no special format and fall through
// to Text.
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

// A string counts as set only when it is "1" or "true" in any case, so "yes" or "2" reads as No.
// Other values are set when they are non-zero or true.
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
    // A reset also re-resolves the columns, because their source indexes belong to the recordset
    // just replaced.
    if (changeRows(recordset))
        return;
    beginResetModel();
    m_recordset = recordset;
    resolveColumns();
    endResetModel();
}

bool TRecordsetTableModel::changeRows(const TCapturedRecordset &after)
{
    // Kept as a copy because m_recordset is replaced halfway through, while the old values are
    // still needed to compare cells.
    const TCapturedRecordset before = m_recordset;
    const int columns = before.columnCount();
    // The first load, which has no columns yet, or a change of column names or kinds always takes
    // the reset path. With equal names, the source indexes in m_shown stay valid without resolving
    // again.
    if (m_keyColumn.isEmpty() || columns == 0 || after.columnCount() != columns)
        return false;
    for (int c = 0; c < columns; ++c) {
        if (before.columnName(c) != after.columnName(c) || before.columnKind(c) != after.columnKind(c))
            return false;
    }
    const int key = before.columnIndex(m_keyColumn);
    if (key < 0)
        return false;
    // Each row of `after` by its key; a key twice, or rows kept in another order, and the views are reset.
    QHash<QString, int> afterRows;
    afterRows.reserve(after.rowCount());
    for (int row = 0; row < after.rowCount(); ++row) {
        const QString name = after.value(row, key).toString();
        if (afterRows.contains(name))
            return false;
        afterRows.insert(name, row);
    }
    QList<int> keptAs(before.rowCount(), -1);
    QList<bool> kept(after.rowCount(), false);
    int last = -1;
    // Kept rows must map to strictly increasing rows of `after`. With old keys A, B, C and new C,
    // A: A maps to 1, B is gone, and C maps to 0, which is not above 1, so the model resets.
    // Removes and inserts cannot express a reordering.
    for (int row = 0; row < before.rowCount(); ++row) {
        const auto found = afterRows.constFind(before.value(row, key).toString());
        if (found == afterRows.cend())
            continue;
        if (found.value() <= last)
            return false;
        last = found.value();
        keptAs[row] = last;
        kept[last] = true;
    }

    // The rows that went, from the last one up, while the model still shows `before`.
    m_mapped = true;
    m_rowMap.resize(before.rowCount());
    for (int row = 0; row < before.rowCount(); ++row)
        m_rowMap[row] = row;
    // Removal runs from the bottom, so the indexes of earlier rows stay valid, and each contiguous
    // gone run is one beginRemoveRows. With keptAs [0,-1,-1,1,-1], row 4 goes first, then rows 1–2
    // together.
    for (int row = before.rowCount() - 1; row >= 0;) {
        if (keptAs[row] >= 0) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && keptAs[first - 1] < 0)
            --first;
        beginRemoveRows(QModelIndex(), first, row);
        // The map shrinks between begin and end, so rowCount already gives the new count when
        // endRemoveRows notifies the views.
        m_rowMap.remove(first, row - first + 1);
        endRemoveRows();
        row = first - 1;
    }
    // The rows kept, now read from `after`; then the rows that came, from the first one down.
    m_recordset = after;
    m_rowMap.clear();
    // The model now shows the kept rows in old order; because their new indexes ascend, row i
    // points at the i-th kept row of `after`.
    for (int row = 0; row < before.rowCount(); ++row) {
        if (keptAs[row] >= 0)
            m_rowMap.append(keptAs[row]);
    }
    // Inserting top-down makes each model position equal its index in `after`. With kept
    // [F,T,F,F], the map goes [1], then [0,1], then [0,1,2,3].
    for (int row = 0; row < after.rowCount();) {
        if (kept[row]) {
            ++row;
            continue;
        }
        int end = row + 1;
        while (end < after.rowCount() && !kept[end])
            ++end;
        beginInsertRows(QModelIndex(), row, end - 1);
        for (int inserted = row; inserted < end; ++inserted)
            m_rowMap.insert(inserted, inserted);
        endInsertRows();
        row = end;
    }
    // After every insertion the map is the identity, so direct reading resumes.
    m_mapped = false;
    m_rowMap.clear();

    // The rows kept whose shown values changed, in runs.
    const int shown = columnCount();
    auto changed = [&](int beforeRow, int afterRow) {
        for (const TShownColumn &column : std::as_const(m_shown)) {
            // Shown columns without a source (-1) are never compared.
            if (column.source >= 0 && !before.sameValue(beforeRow, column.source, after, afterRow, column.source))
                return true;
        }
        return false;
    };
    int runFirst = -1, runLast = -1;
    auto flush = [&] {
        if (runFirst >= 0 && shown > 0)
            Q_EMIT dataChanged(index(runFirst, 0), index(runLast, shown - 1));
        runFirst = runLast = -1;
    };
    // Changed rows are grouped into runs of consecutive new indexes; a gap flushes the run, so
    // [2,3,5] sends 2–3 and then 5.
    for (int row = 0; row < before.rowCount(); ++row) {
        const int now = keptAs[row];
        if (now < 0 || !changed(row, now))
            continue;
        if (runFirst >= 0 && now != runLast + 1)
            flush();
        if (runFirst < 0)
            runFirst = now;
        runLast = now;
    }
    flush();
    return true;
}

void TRecordsetTableModel::setColumns(const QList<TRecordsetColumn> &columns)
{
    beginResetModel();
    m_columns = columns;
    resolveColumns();
    endResetModel();
}

// Must run after every replacement of m_recordset by reset. A configured name the recordset lacks
// gets source -1.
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
    // Goes through sourceRow, so it also answers correctly while changeRows is reporting.
    return row >= 0 && row < rowCount() ? m_recordset.value(sourceRow(row), column) : QVariant();
}

int TRecordsetTableModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return m_mapped ? int(m_rowMap.size()) : m_recordset.rowCount();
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
    // Rejects rows past rowCount, which follows m_rowMap during an update.
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= m_shown.size())
        return {};
    const TShownColumn &column = m_shown.at(index.column());
    const TSqlColumnKind kind = m_recordset.columnKind(column.source);
    // A view asks for every role of every cell it paints; the value is read for the roles that show it.
    switch (role) {
    case Qt::DisplayRole:
        return formatValue(m_recordset.value(sourceRow(index.row()), column.source), column.format, kind);
    case Qt::EditRole:
    case RawValueRole:
        return m_recordset.value(sourceRow(index.row()), column.source);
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
    // Rows are numbered from 1 in the vertical header.
    if (orientation == Qt::Vertical)
        return section + 1;
    return section >= 0 && section < m_shown.size() ? QVariant(m_shown.at(section).caption) : QVariant();
}

QString TRecordsetTableModel::formatValue(const QVariant &value, TColumnFormat format, TSqlColumnKind kind)
{
    // Null and invalid values show as an empty string under every format.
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
    case TColumnFormat::Amount:
        try {
            return FormatMoneyMask(TMoney::fromVariant(value), u"#,##0.00#");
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
        // The time is added on the 24-hour clock after the configured date format; an invalid
        // date-time gives an empty string.
        return dt.isValid() ? FormatSettings::FormatDate(dt) + dt.time().toString(QStringLiteral(" HH:mm")) : QString();
    }
    case TColumnFormat::DateTime12: {
        const QDateTime dt = value.toDateTime();
        // The C locale keeps the day order and the AM/PM markers fixed whatever the system locale
        // is.
        return dt.isValid() ? QLocale::c().toString(dt, QStringLiteral("dd/MM/yyyy hh:mm AP")) : QString();
    }
    case TColumnFormat::TimeOfDay: {
        // Takes a QTime as it is; any other value gives the time part of its date-time.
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
