// The list filter of the screens: rows whose chosen columns contain the typed text, as plain text.
#pragma once

#include <QList>
#include <QSortFilterProxyModel>
#include <QString>

// Keeps the source rows in which any of the key columns contains the filter text, letter case ignored. The
// text is never an expression or a pattern: a quote, "%", "_" or "*" is looked for as itself. An empty (or
// blank) text keeps every row. The order of the rows stays the source's.
class TLiteralFilterProxyModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit TLiteralFilterProxyModel(QObject *parent = nullptr);

    void setKeyColumns(const QList<int> &columns);
    QList<int> keyColumns() const { return m_columns; }
    // The text is trimmed; the rows are filtered again at once.
    void setText(const QString &text);
    QString text() const { return m_text; }

    // Whether `value` passes a filter of `text`, by the same rule.
    static bool matches(const QString &value, const QString &text);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    QList<int> m_columns;
    QString m_text;
};
