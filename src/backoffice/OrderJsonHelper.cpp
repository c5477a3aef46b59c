#include "backoffice/OrderJsonHelper.h"

#include "core/DbCallDeadline.h"
#include "core/JsonAsciiWriter.h"
#include "core/PgConnection.h"
#include "core/SchemaCatalogue.h"
#include "core/SqlPipeline.h"
#include "core/SqlStatement.h"
#include "core/Tenant.h"

#include <QDateTime>
#include <QHash>
#include <QSqlField>
#include <QStringList>
#include <algorithm>
#include <memory>
#include <optional>

namespace OrderJsonHelper {

namespace {

using SchemaCatalogue::TColumnType;

// The outlet and the orders of one build: one order, or a batch of them read together.
struct TOrderKeys {
    TTenant tenant;
    QList<int64_t> masterIds;
};

// Every statement reads the raw order tables under the outlet's three keys, for every order of the
// batch at once (the ids bound as one array), sorted by order and then as each array of the document lists its rows.
const QString MasterSql = TenantFilter::Sql(QStringLiteral(
    "SELECT * FROM OrdersMaster WHERE {TENANT} AND Master_ID = ANY(CAST(:Order_IDs AS BIGINT[])) ORDER BY Master_ID"));
const QString PaymentsSql =
    TenantFilter::Sql(QStringLiteral("SELECT * FROM OrdersPayments WHERE {TENANT} AND Master_ID = ANY(CAST(:Order_IDs "
                                     "AS BIGINT[])) ORDER BY Master_ID, Payment_ID"));
const QString DetailsSql =
    TenantFilter::Sql(QStringLiteral("SELECT * FROM OrdersDetails WHERE {TENANT} AND Master_ID = ANY(CAST(:Order_IDs "
                                     "AS BIGINT[])) ORDER BY Master_ID, Detail_ID"));
const QString VoidsSql =
    TenantFilter::Sql(QStringLiteral("SELECT * FROM AfterKitchenVoids WHERE {TENANT} AND Master_ID = "
                                     "ANY(CAST(:Order_IDs AS BIGINT[])) ORDER BY Master_ID, AKV_ID"));
const QString ReopensSql =
    TenantFilter::Sql(QStringLiteral("SELECT * FROM ReOpenedOrders WHERE {TENANT} AND Master_ID = ANY(CAST(:Order_IDs "
                                     "AS BIGINT[])) ORDER BY Master_ID, ROO_ID"));

// One statement for all add-ons the lines name; the ids go in as one array.
const QString AddOnsSql = TenantFilter::Sql(
    QStringLiteral("SELECT AddOn_ID, AddOn_Name_PL, AddOn_Name_SL, Price, Cost, Cost_Policy, Recipe_ID, RawItem_ID"
                   " FROM MenusAddOns WHERE {RESTAURANT} AND AddOn_ID = ANY(CAST(:AddOn_IDs AS BIGINT[]))"));

const QString OrdersMasterTable = QStringLiteral("OrdersMaster");
const QString OrdersPaymentsTable = QStringLiteral("OrdersPayments");
const QString OrdersDetailsTable = QStringLiteral("OrdersDetails");
const QString MenusAddOnsTable = QStringLiteral("MenusAddOns");
const QString AfterKitchenVoidsTable = QStringLiteral("AfterKitchenVoids");
const QString ReOpenedOrdersTable = QStringLiteral("ReOpenedOrders");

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

// A column the catalogue does not know, read through the SQL layer: the kind of its database type decides.
QByteArray valueByKind(const QVariant &v, TSqlColumnKind kind)
{
    switch (kind) {
    case TSqlColumnKind::Boolean:
        return JsonAscii::boolean(v.toBool());
    case TSqlColumnKind::Integer:
        return integerValue(v);
    case TSqlColumnKind::Decimal:
    case TSqlColumnKind::Float:
        return decimalValue(v);
    case TSqlColumnKind::Date:
    case TSqlColumnKind::Time:
    case TSqlColumnKind::DateTime:
        return dateTimeValue(v);
    case TSqlColumnKind::Text:
        break;
    }
    return textValue(v);
}

// How each column of a result is written, worked out once from its first row: the name the document
// uses and the type that encodes the values (the same choices FieldToJsonValue makes for every field).
struct TColumnPlan {
    QString name;
    QByteArray key; // the name as the document writes it, with its colon
    std::optional<TColumnType> type;
    TSqlColumnKind kind = TSqlColumnKind::Text;
    bool written = true;
};

// Columns the terminal keeps for its own reports: the document carries the order tables as the back office
// knows them.
bool isTerminalOnly(const QString &tableName, const QString &column)
{
    return tableName == OrdersDetailsTable && column.compare(QLatin1String("AddOns_Prices"), Qt::CaseInsensitive) == 0;
}

QList<TColumnPlan> columnPlans(const TSqlStatement &q, const QString &tableName)
{
    QList<TColumnPlan> plans;
    plans.reserve(q.columnCount());
    for (int i = 0; i < q.columnCount(); ++i) {
        const QString field = q.columnName(i);
        TColumnPlan plan;
        plan.name = SchemaCatalogue::canonicalColumnName(tableName, field);
        if (plan.name.isEmpty())
            plan.name = field;
        plan.key = JsonAscii::string(plan.name) + ':';
        plan.type = SchemaCatalogue::columnType(tableName, field);
        plan.kind = q.columnKind(i);
        plan.written = !isTerminalOnly(tableName, field);
        plans << plan;
    }
    return plans;
}

// A row's JSON text written in one buffer: room is made before each value, and the bytes go in without a
// container of their own for each value (a document is thousands of values; the writes are inlined even where
// the build does not inline on its own).
class TRowBuffer
{
public:
    explicit TRowBuffer(qsizetype sizeHint) : m_text(std::max<qsizetype>(sizeHint, 64), Qt::Uninitialized)
    {
        m_at = m_text.data();
        m_end = m_at + m_text.size();
    }
    // Makes room for `bytes` more; the cursor stays valid until the next call.
    Q_ALWAYS_INLINE char *room(qsizetype bytes)
    {
        if (m_end - m_at < bytes)
            grow(bytes);
        return m_at;
    }
    // Where the bytes written at room()'s cursor end.
    Q_ALWAYS_INLINE void wrote(char *end) { m_at = end; }
    Q_ALWAYS_INLINE void put(char c) { *room(1) = c, ++m_at; }
    Q_ALWAYS_INLINE void put(QByteArrayView bytes) { wrote(std::copy(bytes.begin(), bytes.end(), room(bytes.size()))); }
    qsizetype size() const { return m_at - m_text.constData(); }
    QByteArray take()
    {
        m_text.truncate(size());
        return std::move(m_text);
    }

private:
    void grow(qsizetype bytes)
    {
        const qsizetype used = m_at - m_text.data();
        m_text.resize(std::max(m_text.size() * 2, used + bytes));
        m_at = m_text.data() + used;
        m_end = m_text.data() + m_text.size();
    }

    QByteArray m_text;
    char *m_at = nullptr;
    char *m_end = nullptr;
};

// The current row of a statement read through the plans of its columns.
class TRowReader
{
public:
    TRowReader(const TSqlStatement &q, const QString &tableName) : m_q(q), m_tableName(tableName) {}

    // Called on every row; the plans are made on the first.
    void start()
    {
        if (m_plans.isEmpty())
            m_plans = columnPlans(m_q, m_tableName);
    }
    int indexOf(const QString &column) const
    {
        const auto known = m_indexes.constFind(column);
        if (known != m_indexes.cend())
            return *known;
        const int index = m_q.indexOf(column);
        m_indexes.insert(column, index);
        return index;
    }
    bool isNull(int i) const { return i < 0 || m_q.value(i).isNull(); }
    QVariant value(int i) const { return i < 0 ? QVariant() : m_q.value(i); }
    // The JSON text of a column's value; null for a column the result lacks.
    QByteArray json(int i) const
    {
        TRowBuffer out(32);
        writeJson(out, i);
        return out.take();
    }
    QByteArray json(const QString &column) const { return json(indexOf(column)); }
    // The same written to `out`. The commonest values are written straight from the server's text, as the value
    // the SQL layer makes of it would be written (its integers and NUMERIC digits are already as JSON writes
    // them, and plain ASCII is the same in UTF-8 and as characters); the others are read as values first.
    void writeJson(TRowBuffer &out, int i) const
    {
        QByteArrayView text;
        if (i < 0 || i >= m_plans.size() || !m_q.serverText(i, &text)) {
            out.put("null");
            return;
        }
        const TColumnPlan &plan = m_plans[i];
        if (plan.type) {
            switch (*plan.type) {
            case TColumnType::Int64:
            case TColumnType::Int32:
                if (plan.kind == TSqlColumnKind::Integer && !text.isEmpty()) {
                    out.put(text);
                    return;
                }
                break;
            case TColumnType::Decimal:
                if (plan.kind == TSqlColumnKind::Decimal) {
                    char *end = JsonAscii::writeDecimal(out.room(text.size() + 2), QLatin1StringView(text));
                    if (end)
                        out.wrote(end);
                    else
                        out.put("null");
                    return;
                }
                break;
            case TColumnType::Bool:
                if (plan.kind == TSqlColumnKind::Boolean || plan.kind == TSqlColumnKind::Integer) {
                    const bool on =
                        plan.kind == TSqlColumnKind::Boolean ? text.startsWith('t') : text != QByteArrayView("0");
                    out.put(on ? QByteArrayView("true") : QByteArrayView("false"));
                    return;
                }
                break;
            case TColumnType::Text:
            case TColumnType::Memo:
                if (plan.kind == TSqlColumnKind::Text && isAscii(text)) {
                    const QLatin1StringView latin(text);
                    out.wrote(JsonAscii::writeString(out.room(JsonAscii::escapedSize(latin)), latin));
                    return;
                }
                break;
            case TColumnType::Timestamp: {
                // A date-time straight from the server's text: making a local date-time of it first would ask
                // the zone about every value.
                QDate date;
                QTime time;
                if (m_q.wallClock(i, &date, &time)) {
                    out.wrote(JsonAscii::writeLocalDateTime(out.room(JsonAscii::LocalDateTimeSize), date, time));
                    return;
                }
                break;
            }
            case TColumnType::Date:
                break;
            }
        }
        const QVariant v = m_q.value(i);
        if (!v.isValid() || v.isNull())
            out.put("null");
        else
            out.put(plan.type ? valueByType(v, *plan.type) : valueByKind(v, plan.kind));
    }
    // The row as a JSON object, one member per written column in the result's order. With `replaced`, the first
    // member of that name (letter case aside) takes the name and `value` instead, or they are appended.
    QByteArray objectJson(const QString *replaced = nullptr, const QByteArray &value = {}) const
    {
        // The column a replaced member takes the place of, looked up once per name.
        if (replaced && (m_replaced != *replaced || m_replacedKey.isEmpty())) {
            m_replaced = *replaced;
            m_replacedKey = JsonAscii::string(*replaced) + ':';
            m_replacedAt = -1;
            for (int i = 0; i < m_plans.size() && m_replacedAt < 0; ++i) {
                if (m_plans[i].written && m_plans[i].name.compare(*replaced, Qt::CaseInsensitive) == 0)
                    m_replacedAt = i;
            }
        }
        const int replacedAt = replaced ? m_replacedAt : -1;
        TRowBuffer out(m_sizeHint + 16);
        out.put('{');
        bool first = true;
        for (int i = 0; i < m_plans.size(); ++i) {
            const TColumnPlan &plan = m_plans[i];
            if (!plan.written)
                continue;
            if (!first)
                out.put(',');
            first = false;
            if (i == replacedAt) {
                out.put(m_replacedKey);
                out.put(value);
                continue;
            }
            out.put(plan.key);
            writeJson(out, i);
        }
        if (replaced && replacedAt < 0) {
            if (!first)
                out.put(',');
            out.put(m_replacedKey);
            out.put(value);
        }
        out.put('}');
        m_sizeHint = std::max(m_sizeHint, out.size());
        return out.take();
    }

private:
    static bool isAscii(QByteArrayView text)
    {
        return std::all_of(text.begin(), text.end(), [](char c) { return uchar(c) < 0x80; });
    }
    const TSqlStatement &m_q;
    QString m_tableName;
    QList<TColumnPlan> m_plans;
    mutable QHash<QString, int> m_indexes;
    mutable qsizetype m_sizeHint = 0; // the longest row written so far
    mutable QString m_replaced;
    mutable QByteArray m_replacedKey;
    mutable int m_replacedAt = -1;
};

// The ids as the text of an array, bound as one parameter.
QString idArray(const QList<int64_t> &ids)
{
    QStringList texts;
    texts.reserve(ids.size());
    for (const int64_t id : ids)
        texts << QString::number(qlonglong(id));
    return u'{' + texts.join(u',') + u'}';
}

TDatabaseParameters orderParameters(const TOrderKeys &keys)
{
    return TenantFilter::Parameters(
        keys.tenant, {TDatabaseParameter::WideMemo(QStringLiteral("Order_IDs"), idArray(keys.masterIds))});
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

// The rows of one order as the statements of its batch found them.
struct TOrderRows {
    bool found = false;
    QByteArray master;
    QList<QByteArray> payments, details, voids, reopens;
    QList<TModifierLine> modifierLines;
};

using TOrdersRows = QHash<int64_t, TOrderRows>;

// Every row of one table for the orders of the batch, each as a row object in its order's list. With `replaced`,
// each row's member of that name takes the value of its column `from` (see TRowReader::objectJson); `perRow` sees
// each row as well. Rows of an order the batch did not ask for are not kept. The statement's result is read here,
// which sends its batch if it is still queued; a failure raises EDatabaseError.
struct TReplacedMember {
    QString name;
    QString from;
};

void collectRows(TSqlStatement &q, const QString &tableName, TOrdersRows *orders, QList<QByteArray> TOrderRows::*list,
                 const TReplacedMember *replaced = nullptr,
                 const std::function<void(const TRowReader &, TOrderRows &)> &perRow = {})
{
    TRowReader reader(q, tableName);
    int masterColumn = -1;
    while (q.next()) {
        reader.start();
        if (masterColumn < 0)
            masterColumn = reader.indexOf(QStringLiteral("Master_ID"));
        const auto order = orders->find(reader.value(masterColumn).toLongLong());
        if (order == orders->end())
            continue;
        ((*order).*list) << (replaced ? reader.objectJson(&replaced->name, reader.json(replaced->from))
                                      : reader.objectJson());
        if (perRow)
            perRow(reader, *order);
    }
}

// A zero written as the database writes one in that decimal column ("0.000").
QByteArray decimalZero(const QString &tableName, const QString &columnName)
{
    const SchemaCatalogue::TColumnDef *c = SchemaCatalogue::column(tableName, columnName);
    const int scale = c ? c->scale : 0;
    return scale > 0 ? QByteArray("0.") + QByteArray(scale, '0') : QByteArrayLiteral("0");
}

void addOnsOfOrders(const QSqlDatabase &db, const TOrderKeys &keys, const TOrdersRows &orders,
                    QHash<int64_t, TAddOn> *found)
{
    QList<int64_t> ids;
    for (const TOrderRows &order : orders) {
        for (const TModifierLine &line : order.modifierLines)
            ids << line.addOnIds;
    }
    if (ids.isEmpty())
        return;

    TSqlStatement q(db, AddOnsSql,
                    TenantFilter::RestaurantParameters(
                        keys.tenant, {TDatabaseParameter::WideMemo(QStringLiteral("AddOn_IDs"), idArray(ids))}));
    q.exec();
    TRowReader reader(q, MenusAddOnsTable);

    const QByteArray zeroPrice = decimalZero(MenusAddOnsTable, QStringLiteral("Price"));
    const QByteArray zeroCost = decimalZero(MenusAddOnsTable, QStringLiteral("Cost"));
    const QByteArray emptyText = JsonAscii::string(u"");
    const QByteArray zero = JsonAscii::integer(0);
    const QByteArray null = JsonAscii::null();
    const auto orDefault = [&null](const QByteArray &value, const QByteArray &fallback) {
        return value == null ? fallback : value;
    };
    while (q.next()) {
        reader.start();
        TAddOn a;
        a.namePL = orDefault(reader.json(QStringLiteral("AddOn_Name_PL")), emptyText);
        a.nameSL = orDefault(reader.json(QStringLiteral("AddOn_Name_SL")), emptyText);
        a.price = orDefault(reader.json(QStringLiteral("Price")), zeroPrice);
        a.cost = orDefault(reader.json(QStringLiteral("Cost")), zeroCost);
        a.costPolicy = reader.json(QStringLiteral("Cost_Policy"));
        a.recipeId = orDefault(reader.json(QStringLiteral("Recipe_ID")), zero);
        a.rawItemId = orDefault(reader.json(QStringLiteral("RawItem_ID")), zero);
        found->insert(q.value(0).toLongLong(), a);
    }
}

QByteArray modifiersArray(const QList<TModifierLine> &lines, const QHash<int64_t, TAddOn> &addOns)
{
    // The catalogue does not change: its zeros are worked out once.
    static const TAddOn missing{JsonAscii::string(u""),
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
    const QByteArray one = JsonAscii::integer(1);
    const QByteArray no = JsonAscii::boolean(false);
    QList<TModifierRow> rows;
    for (const TModifierLine &line : lines) {
        for (int64_t id : line.addOnIds) {
            const auto known = addOns.constFind(id);
            const TAddOn &a = known != addOns.constEnd() ? *known : missing;
            // Written member by member (plain names, nothing to escape in them).
            TRowBuffer row(512);
            const auto member = [&row](QByteArrayView nameAndColon, QByteArrayView value) {
                row.put(nameAndColon);
                row.put(value);
            };
            member("{\"Customer_ID\":", line.customerId);
            member(",\"Restaurant_ID\":", line.restaurantId);
            member(",\"Outlet_ID\":", line.outletId);
            member(",\"Master_ID\":", line.masterId);
            member(",\"Detail_ID\":", line.detailIdJson);
            member(",\"Working_Date\":", line.workingDate);
            member(",\"AddOn_ID\":", JsonAscii::integer(id));
            member(",\"AddOn_Name_PL\":", a.namePL);
            member(",\"AddOn_Name_SL\":", a.nameSL);
            member(",\"AddOn_Price\":", a.price);
            member(",\"Fixed_Cost\":", a.cost);
            member(",\"Item_Qty\":", one);
            member(",\"isComplementary\":", no);
            member(",\"Cost_Policy\":", a.costPolicy);
            member(",\"Recipe_ID\":", a.recipeId);
            member(",\"RawItem_ID\":", a.rawItemId);
            row.put('}');
            rows.append({line.detailId, id, row.take()});
        }
    }
    std::stable_sort(rows.begin(), rows.end(), [](const TModifierRow &a, const TModifierRow &b) {
        return a.detailId != b.detailId ? a.detailId < b.detailId : a.addOnId < b.addOnId;
    });
    QList<QByteArray> values;
    values.reserve(rows.size());
    for (const TModifierRow &row : rows)
        values << row.json;
    return JsonAscii::array(values);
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

// The documents of the batch's orders, or why none could be built: a failed statement fails the batch.
bool buildBatch(const QSqlDatabase &Connection, const TOrderKeys &keys, QList<TOrderJsonResult> *results,
                QString *error)
{
    TOrdersRows orders;
    orders.reserve(keys.masterIds.size());
    for (const int64_t id : keys.masterIds)
        orders.insert(id, TOrderRows());

    try {
        // The five reads go to the server as one batch; the add-ons the lines name follow in a second one.
        TSqlPipeline batch(Connection);
        const TDatabaseParameters parameters = orderParameters(keys);
        TSqlStatement master(Connection, MasterSql, parameters);
        TSqlStatement payments(Connection, PaymentsSql, parameters);
        TSqlStatement details(Connection, DetailsSql, parameters);
        TSqlStatement voids(Connection, VoidsSql, parameters);
        TSqlStatement reopens(Connection, ReopensSql, parameters);
        for (TSqlStatement *q : {&master, &payments, &details, &voids, &reopens})
            q->queue();

        TRowReader reader(master, OrdersMasterTable);
        int masterColumn = -1;
        while (master.next()) {
            reader.start();
            if (masterColumn < 0)
                masterColumn = reader.indexOf(QStringLiteral("Master_ID"));
            const auto order = orders.find(reader.value(masterColumn).toLongLong());
            if (order == orders.end() || order->found)
                continue;
            order->found = true;
            order->master = reader.objectJson();
        }

        collectRows(payments, OrdersPaymentsTable, &orders, &TOrderRows::payments);

        // Each line's "Fixed_Cost" is its Item_Cost. The modifiers are read from the same lines the document
        // lists, so the two always agree.
        const TReplacedMember fixedCost{QStringLiteral("Fixed_Cost"), QStringLiteral("Item_Cost")};
        const auto perDetail = [](const TRowReader &reader, TOrderRows &order) {
            const int addOnsColumn = reader.indexOf(QStringLiteral("AddOns_IDs"));
            if (addOnsColumn < 0 || reader.isNull(addOnsColumn))
                return;
            TModifierLine line;
            line.addOnIds = splitAddOnIds(reader.value(addOnsColumn).toString());
            if (line.addOnIds.isEmpty())
                return;
            line.detailId = reader.value(reader.indexOf(QStringLiteral("Detail_ID"))).toLongLong();
            line.customerId = reader.json(QStringLiteral("Customer_ID"));
            line.restaurantId = reader.json(QStringLiteral("Restaurant_ID"));
            line.outletId = reader.json(QStringLiteral("Outlet_ID"));
            line.masterId = reader.json(QStringLiteral("Master_ID"));
            line.detailIdJson = reader.json(QStringLiteral("Detail_ID"));
            line.workingDate = reader.json(QStringLiteral("Working_Date"));
            order.modifierLines << line;
        };
        collectRows(details, OrdersDetailsTable, &orders, &TOrderRows::details, &fixedCost, perDetail);
        collectRows(voids, AfterKitchenVoidsTable, &orders, &TOrderRows::voids);
        collectRows(reopens, ReOpenedOrdersTable, &orders, &TOrderRows::reopens);
    } catch (const EDatabaseError &e) {
        *error = e.message();
        return false;
    }

    QHash<int64_t, TAddOn> addOns;
    try {
        addOnsOfOrders(Connection, keys, orders, &addOns);
    } catch (const EDatabaseError &e) {
        *error = e.message();
        return false;
    }

    results->clear();
    results->reserve(keys.masterIds.size());
    for (const int64_t id : keys.masterIds) {
        const TOrderRows &order = orders[id];
        if (!order.found) {
            results->append(failure(MasterNotFoundText.toString()));
            continue;
        }
        JsonAscii::TObject root;
        root.append(QStringLiteral("Master"), order.master);
        root.append(QStringLiteral("Payments"), JsonAscii::array(order.payments));
        root.append(QStringLiteral("Details"), JsonAscii::array(order.details));
        root.append(QStringLiteral("Modifiers"), modifiersArray(order.modifierLines, addOns));
        root.append(QStringLiteral("AfterKitchenVoids"), JsonAscii::array(order.voids));
        root.append(QStringLiteral("ReOpenedOrders"), JsonAscii::array(order.reopens));

        TOrderJsonResult result;
        result.ok = true;
        result.json = QString::fromLatin1(root.toJson());
        result.reopenCount = int(order.reopens.size());
        results->append(result);
    }
    return true;
}

} // namespace

QList<TOrderJsonResult> BuildOrderJsons(const QSqlDatabase &Connection, int64_t CustomerID, int64_t RestaurantID,
                                        int64_t OutletID, const QList<int64_t> &MasterIDs)
{
    if (MasterIDs.isEmpty())
        return {};
    if (!Connection.isValid() || !Connection.isOpen())
        return QList<TOrderJsonResult>(MasterIDs.size(), failure(ConnectionIsNilText.toString()));

    const TOrderKeys keys{TTenant::fromIds(CustomerID, RestaurantID, OutletID), MasterIDs};
    QList<TOrderJsonResult> results;
    QString error;
    bool built = false;
    bool expired = false;
    QString expiredText;
    {
        // One bound for the batch: its statements and the rows they stream.
        const TDbCallDeadline deadline(Connection);
        // Every date-time of the batch with the zone's offset as it is now, asked once per wall-clock hour.
        const JsonAscii::TLocalOffsetsOnce offsetsOnce;
        built = buildBatch(Connection, keys, &results, &error);
        expired = deadline.expired();
        expiredText = deadline.expiredText();
    }
    if (expired)
        return QList<TOrderJsonResult>(MasterIDs.size(), failure(expiredText));
    // Inside a transaction the failure aborted, nothing more can be read: every order carries its cause.
    if (!built && (MasterIDs.size() == 1 || DbTransactionState(Connection) == TDbTransactionState::Aborted))
        return QList<TOrderJsonResult>(MasterIDs.size(), failure(error));
    if (built)
        return results;
    // The batch failed as a whole: each order on its own, so that a failure concerns that order alone.
    results.clear();
    for (const int64_t id : MasterIDs)
        results << BuildOrderJson(Connection, CustomerID, RestaurantID, OutletID, id);
    return results;
}

TOrderJsonResult BuildOrderJson(const QSqlDatabase &Connection, int64_t CustomerID, int64_t RestaurantID,
                                int64_t OutletID, int64_t MasterID)
{
    return BuildOrderJsons(Connection, CustomerID, RestaurantID, OutletID, {MasterID}).value(0);
}

} // namespace OrderJsonHelper
