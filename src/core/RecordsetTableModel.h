// The table model over a captured recordset, the one model between SQL results and the grids of the screens.
#pragma once

#include "core/SqlStatement.h"

#include <QAbstractTableModel>
#include <QList>
#include <QString>

// How a column's cells are shown.
enum class TColumnFormat {
    Auto,       // by the column's kind: NUMERIC as money, dates and date-times in the short date format
    Text,       // the value as text
    Money,      // an amount with the current currency format ("1,234.500")
    Integer,    // a whole number without grouping ("4300000123")
    Percentage, // an exact percentage with its own decimals and "%" ("15%", "12.5%")
    Amount,     // an amount in the fixed mask "#,##0.00#", whatever the currency's decimals ("1,234.50", "0.125")
    Date,       // the short date format ("31/12/2024")
    DateTime,   // the short date format and the time ("31/12/2024 13:45")
    DateTime12, // "dd/MM/yyyy hh:mm" on the 12-hour clock with AM/PM ("31/12/2024 01:45 PM")
    TimeOfDay,  // the time alone ("13:45")
    Flag,       // "Yes" / "No" for 1/0 and true/false
};

// One column of the grid: the recordset column it shows (by name, letter case ignored), its caption and
// its format.
struct TRecordsetColumn {
    QString Name;
    QString Caption; // empty: the column name
    TColumnFormat Format = TColumnFormat::Auto;
};

// A read-only table over a captured recordset. Qt::DisplayRole gives the formatted text (money through the
// format settings, so the grid follows the currency decimals), Qt::EditRole and RawValueRole the value as
// captured (NUMERIC as its exact text), Qt::TextAlignmentRole right-aligns numbers. The model holds its own
// copy: nothing is read from the database after setRecordset.
class TRecordsetTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    static constexpr int RawValueRole = Qt::UserRole + 1;

    explicit TRecordsetTableModel(QObject *parent = nullptr);

    // Replaces the rows; the columns stay as set. Without a key column, or when the rows kept are not in the order
    // they were, it is a model reset. With one, the views are told which rows went, which came and which changed
    // (any column shown), so that they keep their scroll position, selection and row sizes and repaint only what
    // changed.
    void setRecordset(const TCapturedRecordset &recordset);
    // The recordset column whose value names a row (letter case ignored; empty: none).
    void setKeyColumn(const QString &name) { m_keyColumn = name; }
    const TCapturedRecordset &recordset() const { return m_recordset; }
    // The columns shown, in order; none set: every column of the recordset with its name and Auto.
    void setColumns(const QList<TRecordsetColumn> &columns);

    // The kind of the recordset column a shown column takes its values from (Text when it has none).
    TSqlColumnKind columnKind(int column) const;
    // The captured value of a row by recordset column name (invalid when there is no such row or column).
    QVariant rawValue(int row, const QString &column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // The text a value shows with a format (Auto decided by `kind`).
    static QString formatValue(const QVariant &value, TColumnFormat format, TSqlColumnKind kind);

protected:
    // The recordset row shown at a row of the model (they differ only while setRecordset tells its changes).
    int sourceRow(int row) const { return m_mapped ? m_rowMap.at(row) : row; }

private:
    // What setRecordset tells the views, or false when it has to reset them.
    bool changeRows(const TCapturedRecordset &recordset);
    struct TShownColumn {
        int source = -1; // column of the recordset; -1 when it lacks the name
        QString caption;
        TColumnFormat format = TColumnFormat::Auto;
    };
    void resolveColumns();

    TCapturedRecordset m_recordset;
    QList<TRecordsetColumn> m_columns;
    QList<TShownColumn> m_shown;
    QString m_keyColumn;
    // While setRecordset tells its changes: the recordset row of each row of the model.
    bool m_mapped = false;
    QList<int> m_rowMap;
};
