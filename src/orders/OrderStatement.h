#pragma once

#include "core/Money.h"
#include "core/PgConnection.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

// The types a statement parameter may declare. ftBoolean binds as SMALLINT 0/1, the form of every flag
// column; ftUnknown and ftBlob exist so that a parameter without a usable type can be refused.
enum class TFieldType {
    ftUnknown,
    ftSmallint,
    ftInteger,
    ftBoolean,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftDate,
    ftTime,
    ftDateTime,
    ftWideString,
    ftLargeint,
    ftFMTBcd,
    ftWideMemo,
    ftBlob,
};

// One typed statement parameter. An invalid Value means "not assigned" (refused); a null QVariant
// (see DbNull) binds SQL NULL. Size is the text capacity in characters.
struct TDatabaseParameter {
    QString Name;
    TFieldType DataType = TFieldType::ftUnknown;
    QVariant Value;
    int Size = 0;
    int Precision = 0;
    int Scale = 0;

    static TDatabaseParameter Create(const QString &name, TFieldType dataType, const QVariant &value, int size,
                                     int precision, int scale);

    // Shortcuts for the usual column kinds.
    static TDatabaseParameter LargeInt(const QString &name, qint64 value);
    static TDatabaseParameter Integer(const QString &name, int value);
    static TDatabaseParameter SmallInt(const QString &name, int value);
    static TDatabaseParameter Flag(const QString &name, bool value);
    // Money as decimal(precision, scale); the amount is rounded half away from zero to the scale.
    static TDatabaseParameter Money(const QString &name, TMoney value, int precision = 18, int scale = 3);
    static TDatabaseParameter WideString(const QString &name, const QString &value, int capacity);
    static TDatabaseParameter WideMemo(const QString &name, const QString &value);
    static TDatabaseParameter DateTime(const QString &name, const QDateTime &value);
    static TDatabaseParameter Date(const QString &name, const QDate &value);
    static TDatabaseParameter Null(const QString &name, TFieldType dataType, int size = 0, int precision = 0,
                                   int scale = 0);
};
using TDatabaseParameters = QList<TDatabaseParameter>;

// The value that binds SQL NULL.
QVariant DbNull();

// A statement whose ":Name" markers became positional "$n" placeholders, one per occurrence in order.
// Quoted text (also E'' and dollar quoting), quoted identifiers, comments and "::" casts are left alone.
struct TNamedParameterSql {
    QString Text;
    QStringList Names;
    QString Error; // not empty when the statement cannot be parsed
};
TNamedParameterSql ParseNamedParameters(QStringView sql);

// A detached copy of a result: it stays readable after its statement and transaction are gone.
class TCapturedRecordset
{
public:
    int columnCount() const { return int(m_columns.size()); }
    QString columnName(int column) const { return m_columns.value(column); }
    int columnIndex(const QString &name) const; // -1 when absent; letter case does not matter
    int rowCount() const { return int(m_rows.size()); }
    QVariant value(int row, int column) const;
    QVariant value(int row, const QString &column) const;

private:
    friend class TOrderStatement;
    QStringList m_columns;
    QList<QVariantList> m_rows;
};

// One statement of an order operation, executed on the operation's connection with every value bound
// as a typed parameter. Results arrive as exact text where it matters: NUMERIC as a QString that
// TMoney::fromVariant reads exactly, timestamps as local QDateTime, SMALLINT flags as int.
class TOrderStatement
{
public:
    // Checks and binds `parameters` to the markers of `sql`. Refusals raise EOrderError, a text longer
    // than its capacity raises EOrderValidation.
    TOrderStatement(const QSqlDatabase &connection, const QString &sql, const TDatabaseParameters &parameters);
    ~TOrderStatement();
    TOrderStatement(const TOrderStatement &) = delete;
    TOrderStatement &operator=(const TOrderStatement &) = delete;

    const QString &sql() const { return m_sql; }
    int parameterCount() const { return int(m_values.size()); }

    // Runs the statement; a database error raises EOrderError with the server's message.
    TOrderStatement &exec();
    // Moves to the next row of the result (the first one after exec).
    bool next();
    bool isEmpty() const { return rowCount() == 0; }
    int rowCount() const;
    // Rows the last command changed (or returned).
    int numRowsAffected() const;

    QVariant value(const QString &column) const;
    QVariant value(int column) const;
    bool isNull(const QString &column) const { return value(column).isNull(); }
    qint64 largeInt(const QString &column) const { return value(column).toLongLong(); }
    int integer(const QString &column) const { return value(column).toInt(); }
    bool flag(const QString &column) const;
    TMoney money(const QString &column) const { return TMoney::fromVariant(value(column)); }
    TPercentage percentage(const QString &column) const { return TPercentage::fromVariant(value(column)); }
    QString text(const QString &column) const { return value(column).toString(); }
    QDateTime dateTime(const QString &column) const { return value(column).toDateTime(); }

    TCapturedRecordset capture() const;
    // Frees the result; the statement may run again.
    void close();

private:
    int columnIndex(const QString &column) const;
    QVariant cell(int row, int column) const;

    QSqlDatabase m_connection;
    QString m_sql;
    std::vector<QByteArray> m_values;
    std::vector<bool> m_nulls;
    std::vector<unsigned int> m_types;
    struct Result;
    std::unique_ptr<Result> m_result;
    int m_row = -1;
};

