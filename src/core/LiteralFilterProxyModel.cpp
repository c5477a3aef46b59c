/*
 * Keeps a source row when the trimmed filter text is empty or appears, ignoring letter case, in
 * the display text of any key column. setText and setKeyColumns store the new setting and then
 * call invalidateFilter so that filterAcceptsRow runs again over every row.
 */
#include "core/LiteralFilterProxyModel.h"

TLiteralFilterProxyModel::TLiteralFilterProxyModel(QObject *parent) : QSortFilterProxyModel(parent) {}

void TLiteralFilterProxyModel::setKeyColumns(const QList<int> &columns)
{
    m_columns = columns;
    // Filters again even when the columns are the same as before.
    invalidateFilter();
}

void TLiteralFilterProxyModel::setText(const QString &text)
{
    const QString trimmed = text.trimmed();
    // Compares after trimming, so typing an extra space causes no new filtering.
    if (trimmed == m_text)
        return;
    m_text = trimmed;
    invalidateFilter();
}

bool TLiteralFilterProxyModel::matches(const QString &value, const QString &text)
{
    const QString wanted = text.trimmed();
    return wanted.isEmpty() || value.contains(wanted, Qt::CaseInsensitive);
}

bool TLiteralFilterProxyModel::filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const
{
    if (m_text.isEmpty())
        return true;
    const QAbstractItemModel *source = sourceModel();
    // With no source model set, no row is kept.
    if (!source)
        return false;
    for (int column : m_columns) {
        const QModelIndex index = source->index(sourceRow, column, sourceParent);
        // A key column outside the source gives an invalid index and is skipped; contains() with a
        // QString looks for the text literally, never as a pattern.
        if (index.isValid() && source->data(index, Qt::DisplayRole).toString().contains(m_text, Qt::CaseInsensitive))
            return true;
    }
    return false;
}
