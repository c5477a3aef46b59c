// The reference-table replacement: the outlet's reference tables filled from the local API's rows.
#pragma once

#include "api/ApiHttp.h"
#include "api/CorvaneJsonSafe.h"
#include "core/SchemaCatalogue.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

// The replacement of the outlet's local copies of back-office reference data, one table at a time:
// read the local layout, download the table from the cloud, convert the rows to the column types and
// replace the scope's rows in one transaction. The silent download after every connect and the manual
// download screen both go through here.
namespace ReferenceTableSync {

// Which download endpoint serves a table, and therefore which tenant scope the rows belong to.
enum class TReferenceLevel { General, Restaurant, Outlet };

// The station's tenant identifiers, as the settings hold them (sent to the back office as text), and the
// decimals of the restaurant's currency: the amounts a download brings (holdsAmount) are rounded to them, half away
// from zero, before they are stored, so that no price or charge is finer than what the orders can hold. Unknown
// decimals leave the amounts as sent (see withCurrencyDecimals).
struct TTenantScope {
    QString CustomerID;
    QString RestaurantID;
    QString OutletID;
    std::optional<int> CurrencyDecimals = std::nullopt;
};

// Whether a reference column holds an amount of money someone is charged (a price, a fee, a company's charge): a
// decimal with the three places of the outlet's amounts (percentages keep four), other than the items' costs.
bool holdsAmount(const SchemaCatalogue::TColumnDef &column);

// `scope` with its currency decimals known when it can be: as given, else from the back office's restaurant
// settings (Currency_Minor_Unit, brought to 0..3 as the terminal does). When they stay unknown `note` says so.
TTenantScope withCurrencyDecimals(TTenantScope scope, QString *note);

struct TReferenceTable {
    QString name; // as the back office's TableName and the local table know it
    TReferenceLevel level = TReferenceLevel::General;
};

// The silent download's tables in processing order: the restaurant-level group, then the outlet-level
// Menus (Menus thus twice: the outlet's own menus replace the restaurant's when the outlet has any).
const QList<TReferenceTable> &silentDownloadTables();
// The manual download's three groups in processing order: general, restaurant, outlet.
const QList<TReferenceTable> &manualDownloadTables();

QString endpoint(TReferenceLevel level);
// "TableName", then the scope values the level asks for.
TNameValuePairs queryParameters(const QString &table, TReferenceLevel level, const TTenantScope &scope);

// How one table ended; logText() is the line the download logs for it.
struct TTableSyncResult {
    enum class Outcome { Synced, Skipped, DownloadError, DbError };
    Outcome outcome = Outcome::Skipped;
    QString table;
    int rows = 0; // rows written (Synced)
    // Amounts finer than the currency's decimals that were rounded, and the first of them as "Column a to b".
    int roundedAmounts = 0;
    QString firstRounding;
    QString
        reason; // DownloadError: "Schema Error: ...", "API Error: ...", "JSON Parse Error: ..."; DbError: the message

    bool isError() const { return outcome == Outcome::DownloadError || outcome == Outcome::DbError; }
    QString logText() const;
    // The line that tells which amounts were rounded; empty when none was.
    QString roundingText(int currencyDecimals) const;
};

// A local table as the replacement writes it: the catalogue's columns that the live table has, in the
// live table's order, with their canonical names (the JSON member names) and logical types.
struct TTableLayout {
    QString table; // canonical name, taken from the catalogue, never from outside input
    QList<SchemaCatalogue::TColumnDef> columns;
};

// Only the catalogue's reference tables are accepted. False with `error` set when the name is not one
// of them or the table cannot be read on `db`.
bool readTableLayout(QSqlDatabase &db, const QString &table, TTableLayout *layout, QString *error);

// The rows of a download: every element of the top-level array that is an object. Numbers with a
// fraction or exponent keep their text exactly as sent (as JSON strings), so decimals never pass
// through a double.
struct TParsedRows {
    bool ok = false; // false: the body is not JSON; `error` says why
    QString error;
    std::vector<TJson> rows; // empty when the body is not an array or holds no object
};
// A body handed over (moved in) is freed as soon as its UTF-8 copy is made, before the rows are built.
TParsedRows parseRows(QString body);
// The same for a body as received (UTF-8).
TParsedRows parseRows(const QByteArray &text);

// The value bound for a column from its row member (null for a missing member): QVariant() is SQL NULL,
// qlonglong for integers, int 0/1 for flags, exact decimal text for decimals, "yyyy-MM-dd HH:mm:ss.zzz"
// for time stamps (converted to UTC only when the text carries an offset) and "yyyy-MM-dd" for dates.
QVariant columnValue(const TJson *member, SchemaCatalogue::TColumnType type);

// Replaces the scope's rows of the table with `rows` in one transaction on `db`: DELETE of the rows of
// the tenant scope (other restaurants and outlets keep theirs), then the inserts, then commit. Empty
// `rows` leave the table as it is (Skipped). Any failure rolls back and leaves the table as it was.
// Rows handed over (moved in) are freed once they are converted, before the statements go to the server.
TTableSyncResult replaceRows(QSqlDatabase &db, const TTableLayout &layout, TReferenceLevel level,
                             const TTenantScope &scope, std::vector<TJson> rows);

// The whole rule for one table: layout, download, rows, replacement.
TTableSyncResult syncTable(QSqlDatabase &db, const TReferenceTable &table, const TTenantScope &scope);

} // namespace ReferenceTableSync
