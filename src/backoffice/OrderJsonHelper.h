// The order snapshot: one order as the JSON the back office takes with an upload.
#pragma once

#include <QByteArray>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringView>
#include <cstdint>
#include <functional>

class QSqlField;

// The snapshot of one order as the outlet database holds it, in the JSON the back office takes with an
// uploaded order: {"Master":{...},"Payments":[...],"Details":[...],"Modifiers":[...],
// "AfterKitchenVoids":[...],"ReOpenedOrders":[...]}. It only reads, and keeps nothing between calls.
namespace OrderJsonHelper {

// Either the document (plain ASCII, compact) or why there is none; nothing is thrown. `error` is
// ConnectionIsNilText, MasterNotFoundText or the database's own text of the statement that failed.
struct TOrderJsonResult {
    bool ok = false;
    QString json;
    QString error;
    // The rows of "ReOpenedOrders" in the document; -1 when the builder did not count them.
    int reopenCount = -1;
};

inline constexpr QStringView ConnectionIsNilText = u"OrderJsonHelper: Connection is nil.";
inline constexpr QStringView MasterNotFoundText = u"OrdersMaster not found for given keys.";

// Builds the document on `Connection` (which must be valid and open). Safe to call for every order
// of a day in turn: a failure concerns that order alone.
TOrderJsonResult BuildOrderJson(const QSqlDatabase &Connection, int64_t CustomerID, int64_t RestaurantID,
                                int64_t OutletID, int64_t MasterID);
// The documents of several orders of one outlet, one result per id in the order given, each the same as
// BuildOrderJson would build: six statements for the whole batch instead of six per order. When a
// statement fails, every order is built again on its own, so that a failure concerns that order alone;
// inside a transaction (which the failure aborted) every order fails with that statement's error.
QList<TOrderJsonResult> BuildOrderJsons(const QSqlDatabase &Connection, int64_t CustomerID, int64_t RestaurantID,
                                        int64_t OutletID, const QList<int64_t> &MasterIDs);

// The JSON text of one column value, encoded by the column's type in the schema catalogue when
// `tableName` names a table that has it, and by the driver's type otherwise (a column the catalogue
// does not know yet). A null pointer (a column the result lacks) and a NULL value give null.
QByteArray FieldToJsonValue(const QSqlField *Field, QStringView tableName = {});

// The add-on ids of one line's `AddOns_IDs`, in list order: blanks removed, split at the commas, and
// every piece that is not a 64-bit integer dropped; a repeated id stays repeated.
QList<int64_t> splitAddOnIds(QStringView addOnsIds);

} // namespace OrderJsonHelper
