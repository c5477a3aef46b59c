#include "backoffice/OrderJsonHelper.h"

#include "core/DbCallDeadline.h"
#include "core/JsonAsciiWriter.h"
#include "core/SchemaCatalogue.h"
#include "core/Tenant.h"

#include <QDateTime>
#include <QHash>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <algorithm>

namespace OrderJsonHelper {

namespace {

using SchemaCatalogue::TColumnType;

struct TOrderKeys {
    TTenant tenant;
    int64_t masterId = 0;
};

// Every statement reads the raw order tables under the order's four keys.
const QString MasterSql =
    TenantFilter::Sql(QStringLiteral("SELECT * FROM OrdersMaster WHERE {TENANT} AND Master_ID = :Master_ID LIMIT 1"));
const QString PaymentsSql = TenantFilter::Sql(
    QStringLiteral("SELECT * FROM OrdersPayments WHERE {TENANT} AND Master_ID = :Master_ID ORDER BY Payment_ID"));
const QString DetailsSql = TenantFilter::Sql(
    QStringLiteral("SELECT * FROM OrdersDetails WHERE {TENANT} AND Master_ID = :Master_ID ORDER BY Detail_ID"));
const QString VoidsSql = TenantFilter::Sql(
    QStringLiteral("SELECT * FROM AfterKitchenVoids WHERE {TENANT} AND Master_ID = :Master_ID ORDER BY AKV_ID"));
const QString ReopensSql = TenantFilter::Sql(
    QStringLiteral("SELECT * FROM ReOpenedOrders WHERE {TENANT} AND Master_ID = :Master_ID ORDER BY ROO_ID"));

// One statement for all add-ons the order's lines name; the ids go in as one bound array.
const QString AddOnsSql = TenantFilter::Sql(
    QStringLiteral("SELECT AddOn_ID, AddOn_Name_PL, AddOn_Name_SL, Price, Cost, Cost_Policy, Recipe_ID, RawItem_ID"
                   " FROM MenusAddOns WHERE {RESTAURANT} AND AddOn_ID = ANY(CAST(:AddOn_IDs AS BIGINT[]))"));

const QString OrdersMasterTable = QStringLiteral("OrdersMaster");
const QString OrdersPaymentsTable = QStringLiteral("OrdersPayments");
const QString OrdersDetailsTable = QStringLiteral("OrdersDetails");
const QString MenusAddOnsTable = QStringLiteral("MenusAddOns");
const QString AfterKitchenVoidsTable = QStringLiteral("AfterKitchenVoids");
const QString ReOpenedOrdersTable = QStringLiteral("ReOpenedOrders");

// Set and read on the main thread, like the connection it hands out.
TScopeProvider scopeProvider;

QByteArray integerValue(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UInt:
        return JsonAscii::unsignedInteger(v.toULongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return JsonAscii::floating(v.toDouble());
    default:
        break;
    }
    bool ok = false;
    const qlonglong n = v.toLongLong(&ok);
    if (ok)
        return JsonAscii::integer(n);
    return JsonAscii::decimal(v.toString()).value_or(JsonAscii::null());
}

QByteArray decimalValue(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::QString:
    case QMetaType::QByteArray:
        // NUMERIC read with high precision: the database's exact text.
        return JsonAscii::decimal(v.toString()).value_or(JsonAscii::null());
    case QMetaType::Double:
    case QMetaType::Float:
        return JsonAscii::floating(v.toDouble());
    default:
        return integerValue(v);
    }
}

QByteArray dateTimeValue(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::QDateTime: {
        const QDateTime dt = v.toDateTime();
        return JsonAscii::localDateTime(dt.date(), dt.time());
    }
    case QMetaType::QDate:
        return JsonAscii::localDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::QTime:
        // A time of day alone is a date-time on day zero of the date-time arithmetic peers use.
        return JsonAscii::localDateTime(QDate(1899, 12, 30), v.toTime());
    default:
        return JsonAscii::string(v.toString());
    }
}

QByteArray textValue(const QVariant &v)
{
    if (v.metaType().id() == QMetaType::QByteArray)
        return JsonAscii::string(QString::fromLatin1(v.toByteArray()));
    return JsonAscii::string(v.toString());
}

QByteArray valueByType(const QVariant &v, TColumnType type)
{
    switch (type) {
    case TColumnType::Int64:
    case TColumnType::Int32:
        return integerValue(v);
    case TColumnType::Bool:
        return JsonAscii::boolean(v.toBool());
    case TColumnType::Decimal:
        return decimalValue(v);
    case TColumnType::Timestamp:
    case TColumnType::Date:
        return dateTimeValue(v);
    case TColumnType::Text:
    case TColumnType::Memo:
        return textValue(v);
    }
    return textValue(v);
}

// A column the catalogue does not know: the driver's declared type decides, the value's own type
// says how it was read (NUMERIC is declared double but read as exact text).
QByteArray valueByDriverType(const QVariant &v, QMetaType declared)
{
    switch (declared.id()) {
    case QMetaType::Bool:
        return JsonAscii::boolean(v.toBool());
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return integerValue(v);
    case QMetaType::Double:
    case QMetaType::Float:
        return decimalValue(v);
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime:
        return dateTimeValue(v);
    default:
        return textValue(v);
    }
}

JsonAscii::TObject rowObject(const QSqlRecord &record, const QString &tableName)
{
    JsonAscii::TObject row;
    for (int i = 0; i < record.count(); ++i) {
        const QSqlField field = record.field(i);
        QString name = SchemaCatalogue::canonicalColumnName(tableName, field.name());
        if (name.isEmpty())
            name = field.name();
        row.append(name, FieldToJsonValue(&field, tableName));
    }
    return row;
}

// The statement with its keys written in: they are 64-bit integers of ours, and a statement sent whole
// is one round trip where the driver's prepared form takes three (prepare, execute, deallocate).
QString withKeys(QString sql, const TOrderKeys &keys)
{
    sql.replace(QStringLiteral(":Customer_ID"), QString::number(keys.tenant.CustomerId));
    sql.replace(QStringLiteral(":Restaurant_ID"), QString::number(keys.tenant.RestaurantId));
    sql.replace(QStringLiteral(":Outlet_ID"), QString::number(keys.tenant.OutletId));
    sql.replace(QStringLiteral(":Master_ID"), QString::number(qlonglong(keys.masterId)));
    return sql;
}

bool runQuery(QSqlQuery &q, const QString &sql, const TOrderKeys &keys, QString *error)
{
    q.setForwardOnly(true);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!q.exec(withKeys(sql, keys))) {
        *error = q.lastError().text();
        return false;
    }
    return true;
}

// Every row of one table of the order as an array of row objects; `perRow` may adjust each row.
bool rowsArray(const QSqlDatabase &db, const QString &sql, const QString &tableName, const TOrderKeys &keys,
               QByteArray *out, QString *error,
               const std::function<void(const QSqlRecord &, JsonAscii::TObject &)> &perRow = {})
{
    QSqlQuery q(db);
    if (!runQuery(q, sql, keys, error))
        return false;
    QList<QByteArray> rows;
    while (q.next()) {
        const QSqlRecord record = q.record();
        JsonAscii::TObject row = rowObject(record, tableName);
        if (perRow)
            perRow(record, row);
        rows << row.toJson();
    }
    if (q.lastError().isValid()) {
        *error = q.lastError().text();
        return false;
    }
    *out = JsonAscii::array(rows);
    return true;
}

QByteArray fieldValue(const QSqlRecord &record, const QString &columnName, const QString &tableName)
{
    const int i = record.indexOf(columnName);
    if (i < 0)
        return JsonAscii::null();
    const QSqlField field = record.field(i);
    return FieldToJsonValue(&field, tableName);
}

// What a modifier row takes from its order line.
struct TModifierLine {
    int64_t detailId = 0;
    QByteArray customerId, restaurantId, outletId, masterId, detailIdJson, workingDate;
    QList<int64_t> addOnIds;
};

struct TAddOn {
    QByteArray namePL, nameSL, price, cost, costPolicy, recipeId, rawItemId;
};

// A zero written as the database writes one in that decimal column ("0.000").
QByteArray decimalZero(const QString &tableName, const QString &columnName)
{
    const SchemaCatalogue::TColumnDef *c = SchemaCatalogue::column(tableName, columnName);
    const int scale = c ? c->scale : 0;
    return scale > 0 ? QByteArray("0.") + QByteArray(scale, '0') : QByteArrayLiteral("0");
}

bool addOnsOfOrder(const QSqlDatabase &db, const TOrderKeys &keys, const QList<TModifierLine> &lines,
                   QHash<int64_t, TAddOn> *found, QString *error)
{
    QStringList ids;
    for (const TModifierLine &line : lines) {
        for (int64_t id : line.addOnIds)
            ids << QString::number(qlonglong(id));
    }
    if (ids.isEmpty())
        return true;

    QSqlQuery q(db);
    // The ids are integers read from the lines (splitAddOnIds keeps nothing else).
    if (!runQuery(
            q, QString(AddOnsSql).replace(QStringLiteral(":AddOn_IDs"), QStringLiteral("'{%1}'").arg(ids.join(u','))),
            keys, error))
        return false;

    const QByteArray zeroPrice = decimalZero(MenusAddOnsTable, QStringLiteral("Price"));
    const QByteArray zeroCost = decimalZero(MenusAddOnsTable, QStringLiteral("Cost"));
    const QByteArray emptyText = JsonAscii::string(u"");
    const QByteArray zero = JsonAscii::integer(0);
    const QByteArray null = JsonAscii::null();
    const auto orDefault = [&null](const QByteArray &value, const QByteArray &fallback) {
        return value == null ? fallback : value;
    };
    while (q.next()) {
        const QSqlRecord r = q.record();
        TAddOn a;
        a.namePL = orDefault(fieldValue(r, QStringLiteral("AddOn_Name_PL"), MenusAddOnsTable), emptyText);
        a.nameSL = orDefault(fieldValue(r, QStringLiteral("AddOn_Name_SL"), MenusAddOnsTable), emptyText);
        a.price = orDefault(fieldValue(r, QStringLiteral("Price"), MenusAddOnsTable), zeroPrice);
        a.cost = orDefault(fieldValue(r, QStringLiteral("Cost"), MenusAddOnsTable), zeroCost);
        a.costPolicy = fieldValue(r, QStringLiteral("Cost_Policy"), MenusAddOnsTable);
        a.recipeId = orDefault(fieldValue(r, QStringLiteral("Recipe_ID"), MenusAddOnsTable), zero);
        a.rawItemId = orDefault(fieldValue(r, QStringLiteral("RawItem_ID"), MenusAddOnsTable), zero);
        found->insert(q.value(0).toLongLong(), a);
    }
    if (q.lastError().isValid()) {
        *error = q.lastError().text();
        return false;
    }
    return true;
}

bool modifiersArray(const QSqlDatabase &db, const TOrderKeys &keys, const QList<TModifierLine> &lines, QByteArray *out,
                    QString *error)
{
    QHash<int64_t, TAddOn> addOns;
    if (!addOnsOfOrder(db, keys, lines, &addOns, error))
        return false;

    const TAddOn missing{JsonAscii::string(u""),
                         JsonAscii::string(u""),
                         decimalZero(MenusAddOnsTable, QStringLiteral("Price")),
                         decimalZero(MenusAddOnsTable, QStringLiteral("Cost")),
                         JsonAscii::null(),
                         JsonAscii::integer(0),
                         JsonAscii::integer(0)};

    struct TModifierRow {
        int64_t detailId;
        int64_t addOnId;
        QByteArray json;
    };
    QList<TModifierRow> rows;
    for (const TModifierLine &line : lines) {
        for (int64_t id : line.addOnIds) {
            const TAddOn &a = addOns.contains(id) ? addOns[id] : missing;
            JsonAscii::TObject row;
            row.append(QStringLiteral("Customer_ID"), line.customerId);
            row.append(QStringLiteral("Restaurant_ID"), line.restaurantId);
            row.append(QStringLiteral("Outlet_ID"), line.outletId);
            row.append(QStringLiteral("Master_ID"), line.masterId);
            row.append(QStringLiteral("Detail_ID"), line.detailIdJson);
            row.append(QStringLiteral("Working_Date"), line.workingDate);
            row.append(QStringLiteral("AddOn_ID"), JsonAscii::integer(id));
            row.append(QStringLiteral("AddOn_Name_PL"), a.namePL);
            row.append(QStringLiteral("AddOn_Name_SL"), a.nameSL);
            row.append(QStringLiteral("AddOn_Price"), a.price);
            row.append(QStringLiteral("Fixed_Cost"), a.cost);
            row.append(QStringLiteral("Item_Qty"), JsonAscii::integer(1));
            row.append(QStringLiteral("isComplementary"), JsonAscii::boolean(false));
            row.append(QStringLiteral("Cost_Policy"), a.costPolicy);
            row.append(QStringLiteral("Recipe_ID"), a.recipeId);
            row.append(QStringLiteral("RawItem_ID"), a.rawItemId);
            rows.append({line.detailId, id, row.toJson()});
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const TModifierRow &a, const TModifierRow &b) {
        return a.detailId != b.detailId ? a.detailId < b.detailId : a.addOnId < b.addOnId;
    });
    QList<QByteArray> values;
    values.reserve(rows.size());
    for (const TModifierRow &row : rows)
        values << row.json;
    *out = JsonAscii::array(values);
    return true;
}

TOrderJsonResult failure(const QString &error)
{
    TOrderJsonResult result;
    result.error = error;
    return result;
}

} // namespace

QList<int64_t> splitAddOnIds(QStringView addOnsIds)
{
    QString cleaned;
    cleaned.reserve(addOnsIds.size());
    for (const QChar c : addOnsIds) {
        if (!c.isSpace())
            cleaned += c;
    }
    QList<int64_t> ids;
    for (QStringView piece : QStringView(cleaned).split(u',')) {
        bool ok = false;
        const qlonglong id = piece.trimmed().toLongLong(&ok, 10);
        if (ok)
            ids << id;
    }
    return ids;
}

QByteArray FieldToJsonValue(const QSqlField *Field, QStringView tableName)
{
    if (!Field || Field->isNull())
        return JsonAscii::null();
    const QVariant v = Field->value();
    if (!v.isValid() || v.isNull())
        return JsonAscii::null();
    if (!tableName.isEmpty()) {
        if (const auto type = SchemaCatalogue::columnType(tableName, Field->name()))
            return valueByType(v, *type);
    }
    return valueByDriverType(v, Field->metaType());
}

namespace {

TOrderJsonResult buildOrderJson(const QSqlDatabase &Connection, int64_t CustomerID, int64_t RestaurantID,
                                int64_t OutletID, int64_t MasterID)
{
    if (!Connection.isValid() || !Connection.isOpen())
        return failure(ConnectionIsNilText.toString());

    const TOrderKeys keys{TTenant::fromIds(CustomerID, RestaurantID, OutletID), MasterID};
    QString error;

    QByteArray master;
    {
        QSqlQuery q(Connection);
        if (!runQuery(q, MasterSql, keys, &error))
            return failure(error);
        if (!q.next()) {
            if (q.lastError().isValid())
                return failure(q.lastError().text());
            return failure(MasterNotFoundText.toString());
        }
        master = rowObject(q.record(), OrdersMasterTable).toJson();
    }

    QByteArray payments;
    if (!rowsArray(Connection, PaymentsSql, OrdersPaymentsTable, keys, &payments, &error))
        return failure(error);

    // The modifiers are read from the same lines the document lists, so the two always agree.
    QList<TModifierLine> modifierLines;
    const auto perDetail = [&modifierLines](const QSqlRecord &record, JsonAscii::TObject &row) {
        row.setIgnoringCase(QStringLiteral("Fixed_Cost"),
                            fieldValue(record, QStringLiteral("Item_Cost"), OrdersDetailsTable));

        const int addOnsColumn = record.indexOf(QStringLiteral("AddOns_IDs"));
        if (addOnsColumn < 0 || record.isNull(addOnsColumn))
            return;
        TModifierLine line;
        line.addOnIds = splitAddOnIds(record.value(addOnsColumn).toString());
        if (line.addOnIds.isEmpty())
            return;
        line.detailId = record.value(QStringLiteral("Detail_ID")).toLongLong();
        line.customerId = fieldValue(record, QStringLiteral("Customer_ID"), OrdersDetailsTable);
        line.restaurantId = fieldValue(record, QStringLiteral("Restaurant_ID"), OrdersDetailsTable);
        line.outletId = fieldValue(record, QStringLiteral("Outlet_ID"), OrdersDetailsTable);
        line.masterId = fieldValue(record, QStringLiteral("Master_ID"), OrdersDetailsTable);
        line.detailIdJson = fieldValue(record, QStringLiteral("Detail_ID"), OrdersDetailsTable);
        line.workingDate = fieldValue(record, QStringLiteral("Working_Date"), OrdersDetailsTable);
        modifierLines << line;
    };
    QByteArray details;
    if (!rowsArray(Connection, DetailsSql, OrdersDetailsTable, keys, &details, &error, perDetail))
        return failure(error);

    QByteArray modifiers;
    if (!modifiersArray(Connection, keys, modifierLines, &modifiers, &error))
        return failure(error);

    QByteArray voids;
    if (!rowsArray(Connection, VoidsSql, AfterKitchenVoidsTable, keys, &voids, &error))
        return failure(error);

    QByteArray reopens;
    int reopenCount = 0;
    if (!rowsArray(Connection, ReopensSql, ReOpenedOrdersTable, keys, &reopens, &error,
                   [&reopenCount](const QSqlRecord &, JsonAscii::TObject &) { ++reopenCount; }))
        return failure(error);

    JsonAscii::TObject root;
    root.append(QStringLiteral("Master"), master);
    root.append(QStringLiteral("Payments"), payments);
    root.append(QStringLiteral("Details"), details);
    root.append(QStringLiteral("Modifiers"), modifiers);
    root.append(QStringLiteral("AfterKitchenVoids"), voids);
    root.append(QStringLiteral("ReOpenedOrders"), reopens);

    TOrderJsonResult result;
    result.ok = true;
    result.json = QString::fromLatin1(root.toJson());
    result.reopenCount = reopenCount;
    return result;
}

} // namespace

TOrderJsonResult BuildOrderJson(const QSqlDatabase &Connection, int64_t CustomerID, int64_t RestaurantID,
                                int64_t OutletID, int64_t MasterID)
{
    // One bound for the whole document: its queries and the rows they stream.
    const TDbCallDeadline deadline(Connection);
    TOrderJsonResult result = buildOrderJson(Connection, CustomerID, RestaurantID, OutletID, MasterID);
    if (deadline.expired())
        return failure(deadline.expiredText());
    return result;
}

void setScopeProvider(TScopeProvider provider)
{
    scopeProvider = std::move(provider);
}

TTerminalScope currentScope()
{
    return scopeProvider ? scopeProvider() : TTerminalScope{};
}

TOrderJsonResult BuildOrderJsonFromDataModule(int64_t CustomerID, int64_t RestaurantID, int64_t OutletID,
                                              int64_t MasterID)
{
    return BuildOrderJson(currentScope().Connection, CustomerID, RestaurantID, OutletID, MasterID);
}

} // namespace OrderJsonHelper
