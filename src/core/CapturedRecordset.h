// The captured recordset: a detached copy of a statement's result, read a cell at a time.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

struct pg_result;

// What a result column holds, from the type the database gave it.
enum class TSqlColumnKind {
    Text,
    Integer, // SMALLINT, INTEGER, BIGINT
    Decimal, // NUMERIC, read as exact text
    Float,
    Boolean,
    Date,
    Time,
    DateTime,
};

// A detached copy of a result: it stays readable after its statement and transaction are gone. Tests
// and screens without a database build one with appendRow.
// A captured result keeps the server's text of its rows in one buffer (shared by every copy, never changed) and
// reads a cell into its value when it is asked for: a long report's rows cost their text alone, and a grid
// converts only the cells it shows.
class TCapturedRecordset
{
public:
    TCapturedRecordset() = default;
    // An empty result with these columns (of kind Text unless given).
    explicit TCapturedRecordset(const QStringList &columns, const QList<TSqlColumnKind> &kinds = {});

    int columnCount() const { return int(m_columns.size()); }
    QString columnName(int column) const { return m_columns.value(column); }
    TSqlColumnKind columnKind(int column) const { return m_kinds.value(column, TSqlColumnKind::Text); }
    int columnIndex(const QString &name) const; // -1 when absent; letter case does not matter
    int rowCount() const { return m_textRows + int(m_rows.size()); }
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString &column) const;
    // Whether a cell holds what a cell of another recordset holds: the server's text compared as it came where both
    // have it (nothing converted), the values otherwise.
    bool sameValue(int row, int column, const TCapturedRecordset &other, int otherRow, int otherColumn) const;
    // Every cell of a row, as value() reads them.
    QVariantList row(int row) const;
    // Adds a row (after those of the result); missing cells are null, extra ones are dropped.
    void appendRow(QVariantList row);
    // The rows of `parts` one after the other, as one result (the columns of the first): a result read in chunks
    // made whole again.
    static TCapturedRecordset joined(const QList<TCapturedRecordset> &parts);
    // A result of rows taken from others, in the order given, with the columns of `shape`: each row's first
    // shape.columnCount() cells. A row keeps the server's text where it has it (nothing is converted), so a list
    // that takes most of its rows from its last reading costs their bytes alone.
    struct TRowSource {
        const TCapturedRecordset *from = nullptr;
        int row = 0;
    };
    static TCapturedRecordset picked(const TCapturedRecordset &shape, const QList<TRowSource> &rows);

private:
    friend class TCapturedRecordsetBuilder;
    QStringList m_columns;
    QList<TSqlColumnKind> m_kinds;
    struct TRowText;
    std::shared_ptr<const TRowText> m_text; // the captured rows, read as they are asked for
    int m_textRows = 0;
    QList<QVariantList> m_rows; // rows appended
};

// Builds a captured recordset from a result's rows as they arrive (TSqlStatement::capture and
// TSqlStatement::execAndCapture).
class TCapturedRecordsetBuilder
{
public:
    TCapturedRecordsetBuilder();
    // The result's columns, from the first answer that has them.
    void setColumns(const pg_result *res);
    void appendRow(const pg_result *res, int row);
    // The recordset with every row appended so far.
    TCapturedRecordset take();
    int rowCount() const { return m_rows.m_textRows; }

private:
    TCapturedRecordset m_rows;
    std::shared_ptr<TCapturedRecordset::TRowText> m_text;
};
