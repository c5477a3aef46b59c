// The schema catalogue: the canonical spelling and type of every column of the outlet database.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// Every table and view of the outlet database with its columns in database order, their canonical
// spelling and their logical type. PostgreSQL returns identifiers in lower case; code that writes
// names out (the order snapshot, the reference-data download, the demo seed) takes them from here.
// The schema scripts in db/ and this list are held together by a test against the live database.
namespace SchemaCatalogue {

enum class TColumnType {
    Int64,     // BIGINT
    Int32,     // INTEGER
    Bool,      // SMALLINT 0/1
    Decimal,   // NUMERIC(size, scale)
    Timestamp, // TIMESTAMP(3), outlet clock
    Date,      // DATE
    Text,      // VARCHAR(size)
    Memo,      // TEXT
};

struct TColumnDef {
    QString name; // canonical spelling, e.g. "Master_ID"
    TColumnType type = TColumnType::Text;
    int size = 0;  // Text: maximum length; Decimal: precision
    int scale = 0; // Decimal only
    bool nullable = true;
};

enum class TTableKind { Table, View };

// Which tenant columns the rows carry; for reference tables also the level of the endpoint that
// serves them (None = general).
enum class TTenantLevel { None, Restaurant, Outlet };

struct TTableDef {
    QString name;
    TTableKind kind = TTableKind::Table;
    TTenantLevel level = TTenantLevel::None;
    bool reference = false; // a local copy of back-office data
    QList<TColumnDef> columns;

    const TColumnDef *column(QStringView columnName) const; // case-insensitive; null when unknown
    QStringList columnNames() const;
};

// The tables, then the views.
const QList<TTableDef> &tables();

// Lookups ignore letter case; they return null / empty / nullopt for names not in the schema.
const TTableDef *table(QStringView tableName);
const TColumnDef *column(QStringView tableName, QStringView columnName);
QString canonicalTableName(QStringView tableName);
QString canonicalColumnName(QStringView tableName, QStringView lowerName);
std::optional<TColumnType> columnType(QStringView tableName, QStringView columnName);

// "Customer_ID", "Restaurant_ID" and, for outlet data, "Outlet_ID".
QStringList tenantColumns(TTenantLevel level);

// "int64", "int32", "bool", "decimal", "timestamp", "date", "text", "memo".
QString typeName(TColumnType type);

} // namespace SchemaCatalogue
