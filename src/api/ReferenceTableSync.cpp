#include "api/ReferenceTableSync.h"

#include "core/PgConnection.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <libpq-fe.h>
#include <optional>

namespace ReferenceTableSync {

namespace {

using SchemaCatalogue::TColumnDef;
using SchemaCatalogue::TColumnType;

// Bound values per INSERT: many rows per statement keep a table of thousands of rows to a few round trips.
constexpr int MaxValuesPerInsert = 20000;
constexpr int MaxRowsPerInsert = 1000;

QList<TReferenceTable> tablesOf(TReferenceLevel level, std::initializer_list<const char *> names)
{
    QList<TReferenceTable> list;
    for (const char *name : names)
        list.append(TReferenceTable{QString::fromLatin1(name), level});
    return list;
}

// Builds the DOM like nlohmann's own parser, except that a number with a fraction or exponent is kept as
// the text that was sent.
class RawNumberDom
{
public:
    explicit RawNumberDom(TJson &root) : m_root(root) {}

    bool null() { return add(TJson(nullptr)); }
    bool boolean(bool value) { return add(TJson(value)); }
    bool number_integer(TJson::number_integer_t value) { return add(TJson(value)); }
    bool number_unsigned(TJson::number_unsigned_t value) { return add(TJson(value)); }
    bool number_float(TJson::number_float_t, const TJson::string_t &text) { return add(TJson(text)); }
    bool string(TJson::string_t &value) { return add(TJson(std::move(value))); }
    bool binary(TJson::binary_t &) { return add(TJson(nullptr)); }
    bool start_object(std::size_t) { return open(TJson::object()); }
    bool key(TJson::string_t &name)
    {
        if (!m_shape.key())
            return refuse();
        m_key = std::move(name);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(TJson::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string &, const TJson::exception &ex)
    {
        m_error = QString::fromUtf8(ex.what());
        return false;
    }

    const QString &error() const { return m_error; }

private:
    TJson *place(TJson &&value)
    {
        if (m_stack.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        TJson *parent = m_stack.back();
        if (parent->is_array()) {
            parent->push_back(std::move(value));
            return &parent->back();
        }
        TJson &slot = (*parent)[m_key];
        slot = std::move(value);
        return &slot;
    }
    bool add(TJson &&value)
    {
        place(std::move(value));
        return true;
    }
    // A container is filled through the pointer only while it is the innermost one, so growing its parent
    // afterwards cannot leave the pointer dangling.
    bool open(TJson &&container)
    {
        if (!m_shape.open())
            return refuse();
        m_stack.push_back(place(std::move(container)));
        return true;
    }
    bool close()
    {
        m_shape.close();
        m_stack.pop_back();
        return true;
    }
    bool refuse()
    {
        m_error = m_shape.refusal();
        return false;
    }

    TJson &m_root;
    std::vector<TJson *> m_stack;
    TJson::string_t m_key;
    QString m_error;
    CorvaneJsonSafe::TJsonShapeGuard m_shape;
};

// A member's text: a string's content, a number as sent, "true"/"false", an object or array as JSON.
std::optional<QString> memberText(const TJson *member)
{
    if (!member || member->is_null())
        return std::nullopt;
    switch (member->type()) {
    case TJson::value_t::object:
    case TJson::value_t::array:
        return QString::fromStdString(member->dump());
    default:
        return CorvaneJsonSafe::MemberText(*member);
    }
}

std::optional<qint64> integerOf(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral("^[+-]?[0-9]+$"));
    const QString s = text.trimmed();
    if (!pattern.match(s).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qint64 value = s.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

std::optional<int> flagOf(const QString &text)
{
    const QString s = text.trimmed().toLower();
    if (s == QLatin1String("true") || s == QLatin1String("yes") || s == QLatin1String("1"))
        return 1;
    if (s == QLatin1String("false") || s == QLatin1String("no") || s == QLatin1String("0"))
        return 0;
    if (const auto number = integerOf(s))
        return *number != 0 ? 1 : 0;
    return std::nullopt;
}

// The number as plain decimal text ("." separator, exponent applied), digits kept exactly.
std::optional<QString> decimalOf(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^([+-]?)([0-9]*)(?:\\.([0-9]*))?(?:[eE]([+-]?[0-9]{1,3}))?$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    QString intPart = m.captured(2);
    QString fraction = m.captured(3);
    if (intPart.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    int exponent = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    if (exponent > 0) {
        const int moved = std::min<int>(exponent, fraction.size());
        intPart += fraction.left(moved) + QString(exponent - moved, QLatin1Char('0'));
        fraction = fraction.mid(moved);
    } else if (exponent < 0) {
        const int moved = std::min<int>(-exponent, intPart.size());
        fraction = QString(-exponent - moved, QLatin1Char('0')) + intPart.right(moved) + fraction;
        intPart.chop(moved);
    }
    while (intPart.size() > 1 && intPart.startsWith(QLatin1Char('0')))
        intPart.remove(0, 1);
    if (intPart.isEmpty())
        intPart = QStringLiteral("0");
    QString result = m.captured(1) + intPart;
    if (!fraction.isEmpty())
        result += QLatin1Char('.') + fraction;
    return result;
}

// An ISO-8601 date, or date and time; in UTC when it carries an offset ("Z", "+03", "+0300", "+03:00"),
// else the wall-clock value as written.
std::optional<QDateTime> dateTimeOf(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^([0-9]{4})-([0-9]{2})-([0-9]{2})"
        "(?:[Tt ]([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:[.,]([0-9]+))?)?([Zz]|[+-][0-9]{2}(?::?[0-9]{2})?)?)?$"));
    const QRegularExpressionMatch m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QString fraction = m.captured(7).left(3).leftJustified(3, QLatin1Char('0'));
    const QTime time = m.captured(4).isEmpty() ? QTime(0, 0)
                                               : QTime(m.captured(4).toInt(), m.captured(5).toInt(),
                                                       m.captured(6).toInt(), fraction.toInt());
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    // Qt::UTC only as a carrier of the wall-clock fields: no local time zone ever shifts them.
    QDateTime value(date, time, Qt::UTC);
    const QString offset = m.captured(8);
    if (!offset.isEmpty() && offset.compare(QLatin1String("z"), Qt::CaseInsensitive) != 0) {
        const QString digits = offset.mid(1).remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        const int seconds = (hours * 60 + minutes) * 60;
        value = value.addSecs(offset.startsWith(QLatin1Char('-')) ? seconds : -seconds);
    }
    return value;
}

const TColumnDef *layoutColumn(const TTableLayout &layout, const QString &name)
{
    for (const TColumnDef &c : layout.columns) {
        if (c.name == name)
            return &c;
    }
    return nullptr;
}

// A tenant column of the download's scope, with the scope's value.
struct TScopeColumn {
    QString name;
    qint64 value = 0;
    bool key = false; // NOT NULL: the column partitions the table, so the replacement deletes by it
};

bool scopeColumns(const TTableLayout &layout, TReferenceLevel level, const TTenantScope &scope,
                  QList<TScopeColumn> *columns, QString *error)
{
    QList<QPair<QString, QString>> wanted;
    if (level != TReferenceLevel::General) {
        wanted << qMakePair(QStringLiteral("Customer_ID"), scope.CustomerID)
               << qMakePair(QStringLiteral("Restaurant_ID"), scope.RestaurantID);
    }
    if (level == TReferenceLevel::Outlet)
        wanted << qMakePair(QStringLiteral("Outlet_ID"), scope.OutletID);
    for (const auto &[name, text] : std::as_const(wanted)) {
        const TColumnDef *column = layoutColumn(layout, name);
        if (!column)
            continue;
        const std::optional<qint64> value = integerOf(text);
        if (!value) {
            *error = QStringLiteral("The station's %1 is not a number: \"%2\"").arg(name, text);
            return false;
        }
        columns->append(TScopeColumn{name, *value, !column->nullable});
    }
    return true;
}

// INSERT INTO table (columns) VALUES ($1,...,$n),($n+1,...): the values travel as parameters.
QString insertStatement(const TTableLayout &layout, int rowCount)
{
    QStringList names;
    for (const TColumnDef &c : layout.columns)
        names << c.name;
    QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES ").arg(layout.table, names.join(QStringLiteral(", ")));
    int n = 0;
    for (int r = 0; r < rowCount; ++r) {
        sql += r == 0 ? QStringLiteral("(") : QStringLiteral(",(");
        for (int c = 0; c < names.size(); ++c)
            sql += (c == 0 ? QStringLiteral("$") : QStringLiteral(",$")) + QString::number(++n);
        sql += QLatin1Char(')');
    }
    return sql;
}

// One statement with its parameters as text of the given types.
using TParameter = std::optional<QByteArray>; // nullopt: NULL

// The server type a column's values are sent as.
Oid typeOid(TColumnType type)
{
    switch (type) {
    case TColumnType::Int64:
        return 20; // int8
    case TColumnType::Int32:
        return 23; // int4
    case TColumnType::Bool:
        return 21; // int2, the flags' 0/1
    case TColumnType::Decimal:
        return 1700; // numeric
    case TColumnType::Timestamp:
        return 1114; // timestamp without time zone
    case TColumnType::Date:
        return 1082; // date
    case TColumnType::Text:
        return 1043; // varchar
    case TColumnType::Memo:
        return 25; // text
    }
    return 0;
}

bool run(PGconn *conn, const QByteArray &sql, const TParameter *params, const Oid *types, qsizetype count,
         QString *error)
{
    PgDiscardPendingResults(conn);
    std::vector<const char *> texts;
    texts.reserve(size_t(count));
    for (qsizetype i = 0; i < count; ++i)
        texts.push_back(params[i] ? params[i]->constData() : nullptr);
    PGresult *res = PQexecParams(conn, sql.constData(), int(texts.size()), types, texts.data(), nullptr, nullptr, 0);
    const ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    if (!ok) {
        const char *primary = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        const char *detail = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_DETAIL) : nullptr;
        *error = primary && *primary ? QString::fromUtf8(primary).trimmed() : PgConnectionError(conn);
        if (detail && *detail)
            *error += QLatin1Char(' ') + QString::fromUtf8(detail).trimmed();
    }
    PQclear(res);
    return ok;
}

// The statement's rows as text, first two columns; false with `error` set on failure.
bool runReturning(PGconn *conn, const QByteArray &sql, const TParameter *params, const Oid *types, qsizetype count,
                  QList<QPair<QByteArray, QByteArray>> *rows, QString *error)
{
    PgDiscardPendingResults(conn);
    std::vector<const char *> texts;
    for (qsizetype i = 0; i < count; ++i)
        texts.push_back(params[i] ? params[i]->constData() : nullptr);
    PGresult *res = PQexecParams(conn, sql.constData(), int(texts.size()), types, texts.data(), nullptr, nullptr, 0);
    const bool ok = res && PQresultStatus(res) == PGRES_TUPLES_OK;
    if (!ok) {
        *error = PgResultError(res, conn);
    } else {
        for (int r = 0; r < PQntuples(res); ++r)
            rows->append({QByteArray(PQgetvalue(res, r, 0)), QByteArray(PQgetvalue(res, r, 1))});
    }
    PQclear(res);
    return ok;
}

TParameter parameterText(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toString().toUtf8();
}

TTableSyncResult outcomeOf(const QString &table, TTableSyncResult::Outcome outcome, const QString &reason)
{
    TTableSyncResult r;
    r.outcome = outcome;
    r.table = table;
    r.reason = reason;
    return r;
}

QString errorText(const QSqlError &error)
{
    return error.text().trimmed();
}

// Occupancy from the outlet's unsettled dine-in orders (statuses compared as the engine does), in the same
// transaction as the replacement; then the sessions of the tables that are still occupied. `keys` hold
// the customer, restaurant and outlet of the replacement, in that order.
bool keepTableState(PGconn *conn, const std::vector<TParameter> &keys, const std::vector<Oid> &keyTypes,
                    const QList<QPair<QByteArray, QByteArray>> &sessions, QString *error)
{
    static const QByteArray occupancy =
        "UPDATE DinnerTables dt SET Table_Session_Token = NULL, isOccupied = CASE WHEN EXISTS (SELECT 1 FROM "
        "OrdersMaster om WHERE om.Customer_ID = dt.Customer_ID AND om.Restaurant_ID = dt.Restaurant_ID AND "
        "om.Outlet_ID = dt.Outlet_ID AND om.DT_ID = dt.DT_ID AND om.Order_Kind = 1 AND "
        "lower(btrim(COALESCE(om.Financial_Status, ''))) <> 'closed') THEN 1 ELSE 0 END "
        "WHERE dt.Customer_ID = $1 AND dt.Restaurant_ID = $2 AND dt.Outlet_ID = $3";
    if (!run(conn, occupancy, keys.data(), keyTypes.data(), qsizetype(keys.size()), error))
        return false;
    QStringList ids;
    QStringList tokens;
    for (const auto &[id, token] : sessions) {
        if (token.isEmpty())
            continue;
        ids << QString::fromLatin1(id);
        // Array elements quoted, with the quote and the backslash escaped.
        QString text = QString::fromUtf8(token);
        text.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
        tokens << QLatin1Char('"') + text + QLatin1Char('"');
    }
    if (ids.isEmpty())
        return true;
    static const QByteArray restore =
        "UPDATE DinnerTables dt SET Table_Session_Token = s.token FROM unnest($4::bigint[], $5::text[]) AS "
        "s(id, token) WHERE dt.Customer_ID = $1 AND dt.Restaurant_ID = $2 AND dt.Outlet_ID = $3 AND "
        "dt.DT_ID = s.id AND dt.isOccupied = 1";
    std::vector<TParameter> params = keys;
    params.push_back(QStringLiteral("{%1}").arg(ids.join(QLatin1Char(','))).toUtf8());
    params.push_back(QStringLiteral("{%1}").arg(tokens.join(QLatin1Char(','))).toUtf8());
    std::vector<Oid> types = keyTypes;
    types.push_back(0);
    types.push_back(0);
    return run(conn, restore, params.data(), types.data(), qsizetype(params.size()), error);
}

} // namespace

const QList<TReferenceTable> &silentDownloadTables()
{
    static const QList<TReferenceTable> tables =
        tablesOf(TReferenceLevel::Restaurant,
                 {"CustomersCOA", "DeliveryCompanies", "Menus", "MenusAddOns", "MenusAnnouncements", "MenusCategories",
                  "MenusItems", "MenusItemsInCategories", "MenusItemsInStations", "MenusItemsModifiersSets",
                  "MenusItemsTags", "MenusModifiersInSets", "MenusModifiersSets"}) +
        tablesOf(TReferenceLevel::Outlet, {"Menus"});
    return tables;
}

const QList<TReferenceTable> &manualDownloadTables()
{
    static const QList<TReferenceTable> tables =
        tablesOf(TReferenceLevel::General, {"AppTags", "OrdersKinds", "PaymentMethods"}) +
        tablesOf(TReferenceLevel::Restaurant,
                 {"CustomersCOA", "DeliveryCompanies", "RestaurantFees", "MenusAddOns", "MenusAnnouncements",
                  "MenusCategories", "MenusItems", "MenusItemsInCategories", "MenusItemsInStations",
                  "MenusItemsModifiersSets", "MenusItemsTags", "MenusModifiersInSets", "MenusModifiersSets"}) +
        tablesOf(TReferenceLevel::Outlet, {"Menus", "DinnerSections", "DinnerTables", "KitchenStations"});
    return tables;
}

QString endpoint(TReferenceLevel level)
{
    switch (level) {
    case TReferenceLevel::General:
        return QStringLiteral("OnPremisesSync/GetReferenceTableDataGeneral");
    case TReferenceLevel::Restaurant:
        return QStringLiteral("OnPremisesSync/GetReferenceTableDataByRestaurant");
    case TReferenceLevel::Outlet:
        return QStringLiteral("OnPremisesSync/GetReferenceTableDataByOutlet");
    }
    return QString();
}

TNameValuePairs queryParameters(const QString &table, TReferenceLevel level, const TTenantScope &scope)
{
    TNameValuePairs params{{QStringLiteral("TableName"), table}};
    if (level != TReferenceLevel::General) {
        params.append({QStringLiteral("Customer_ID"), scope.CustomerID});
        params.append({QStringLiteral("Restaurant_ID"), scope.RestaurantID});
    }
    if (level == TReferenceLevel::Outlet)
        params.append({QStringLiteral("Outlet_ID"), scope.OutletID});
    return params;
}

QString TTableSyncResult::logText() const
{
    switch (outcome) {
    case Outcome::Synced:
        return QStringLiteral("Table %1 OK. %2 rows synced.").arg(table).arg(rows);
    case Outcome::Skipped:
        return QStringLiteral("Table %1: 0 rows (skipped)").arg(table);
    case Outcome::DownloadError:
        return QStringLiteral("Table %1 download ERROR: %2").arg(table, reason);
    case Outcome::DbError:
        return QStringLiteral("Table %1 DB ERROR: %2").arg(table, reason);
    }
    return QString();
}

bool readTableLayout(QSqlDatabase &db, const QString &table, TTableLayout *layout, QString *error)
{
    const SchemaCatalogue::TTableDef *def = SchemaCatalogue::table(table);
    if (!def || !def->reference || def->kind != SchemaCatalogue::TTableKind::Table) {
        *error = QStringLiteral("%1 is not a reference table").arg(table);
        return false;
    }
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(def->name))) {
        *error = errorText(q.lastError());
        return false;
    }
    layout->table = def->name;
    layout->columns.clear();
    const QSqlRecord record = q.record();
    for (int i = 0; i < record.count(); ++i) {
        // A column the catalogue does not know keeps its default: its member name is not known.
        if (const TColumnDef *column = def->column(record.fieldName(i)))
            layout->columns.append(*column);
    }
    if (layout->columns.isEmpty()) {
        *error = QStringLiteral("%1 has no known columns").arg(def->name);
        return false;
    }
    return true;
}

TParsedRows parseRows(const QString &body)
{
    TParsedRows parsed;
    if (body.trimmed().isEmpty()) {
        parsed.ok = true; // no content: no rows
        return parsed;
    }
    TJson document;
    RawNumberDom dom(document);
    const std::string text = body.toStdString();
    if (!TJson::sax_parse(text, &dom)) {
        parsed.error = dom.error().isEmpty() ? QStringLiteral("not a JSON document") : dom.error();
        return parsed;
    }
    parsed.ok = true;
    if (!document.is_array())
        return parsed;
    for (TJson &element : document) {
        if (element.is_object())
            parsed.rows.push_back(std::move(element));
    }
    return parsed;
}

QVariant columnValue(const TJson *member, TColumnType type)
{
    const std::optional<QString> text = memberText(member);
    if (!text)
        return QVariant();
    switch (type) {
    case TColumnType::Int64:
    case TColumnType::Int32:
        if (const auto v = integerOf(*text))
            return qlonglong(*v);
        return QVariant();
    case TColumnType::Bool:
        if (const auto v = flagOf(*text))
            return *v;
        return QVariant();
    case TColumnType::Decimal:
        if (const auto v = decimalOf(*text))
            return *v;
        return QVariant();
    case TColumnType::Timestamp:
        if (const auto v = dateTimeOf(*text))
            return v->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        return QVariant();
    case TColumnType::Date:
        if (const auto v = dateTimeOf(*text))
            return v->date().toString(QStringLiteral("yyyy-MM-dd"));
        return QVariant();
    case TColumnType::Text:
    case TColumnType::Memo:
        return *text;
    }
    return QVariant();
}

bool downloadRows(const QString &table, TReferenceLevel level, const TTenantScope &scope, std::vector<TJson> *rows,
                  QString *reason)
{
    const THttpResult result = TApiHttp::Shared()->GetSync(endpoint(level), queryParameters(table, level, scope));
    if (!result.Ok()) {
        *reason = QStringLiteral("API Error: ") + result.Body;
        return false;
    }
    TParsedRows parsed = parseRows(result.Body);
    if (!parsed.ok) {
        *reason = QStringLiteral("JSON Parse Error: ") + parsed.error;
        return false;
    }
    *rows = std::move(parsed.rows);
    return true;
}

TTableSyncResult replaceRows(QSqlDatabase &db, const TTableLayout &layout, TReferenceLevel level,
                             const TTenantScope &scope, const std::vector<TJson> &rows)
{
    using Outcome = TTableSyncResult::Outcome;
    const QString &table = layout.table;
    if (rows.empty())
        return outcomeOf(table, Outcome::Skipped, QString());

    QList<TScopeColumn> scoped;
    QString error;
    if (!scopeColumns(layout, level, scope, &scoped, &error))
        return outcomeOf(table, Outcome::DbError, error);

    // Converted before the transaction opens, which keeps it short.
    const int columnCount = int(layout.columns.size());
    std::vector<TParameter> values;
    values.reserve(rows.size() * size_t(columnCount));
    for (const TJson &row : rows) {
        for (const TColumnDef &column : layout.columns) {
            const auto member = row.find(column.name.toStdString());
            const TJson *value = member == row.end() ? nullptr : &*member;
            const auto scopedColumn = std::find_if(scoped.cbegin(), scoped.cend(),
                                                   [&](const TScopeColumn &s) { return s.name == column.name; });
            // The scope's rows are what gets deleted, so rows are written inside it whatever they name.
            if (scopedColumn != scoped.cend() && (scopedColumn->key || !value || value->is_null()))
                values.push_back(QByteArray::number(scopedColumn->value));
            else
                values.push_back(parameterText(columnValue(value, column.type)));
        }
    }

    PGconn *conn = PgConnectionOf(db);
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return outcomeOf(table, Outcome::DbError, PgConnectionError(conn));
    QString message;
    if (!run(conn, "BEGIN", nullptr, nullptr, 0, &message))
        return outcomeOf(table, Outcome::DbError, message);
    auto abandon = [&] {
        QString ignored;
        run(conn, "ROLLBACK", nullptr, nullptr, 0, &ignored);
        return outcomeOf(table, Outcome::DbError, message);
    };

    QStringList conditions;
    std::vector<TParameter> keys;
    std::vector<Oid> keyTypes;
    for (const TScopeColumn &s : std::as_const(scoped)) {
        if (s.key) {
            conditions << QStringLiteral("%1 = $%2").arg(s.name).arg(conditions.size() + 1);
            keys.push_back(QByteArray::number(s.value));
            keyTypes.push_back(typeOid(TColumnType::Int64));
        }
    }
    const QString where =
        conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    // A dining table's row carries the terminal's own state, which the back office does not send: whether
    // an unsettled dine-in order sits at it, and its guest-ordering session. A replacement keeps both.
    const bool diningTables = table == QLatin1String("DinnerTables") && conditions.size() == 3;
    QList<QPair<QByteArray, QByteArray>> sessions; // DT_ID, Table_Session_Token
    if (diningTables) {
        if (!runReturning(conn,
                          (QStringLiteral("DELETE FROM DinnerTables") + where +
                           QStringLiteral(" RETURNING DT_ID, COALESCE(Table_Session_Token, '')"))
                              .toUtf8(),
                          keys.data(), keyTypes.data(), qsizetype(keys.size()), &sessions, &message))
            return abandon();
    } else if (!run(conn, (QStringLiteral("DELETE FROM %1").arg(table) + where).toUtf8(), keys.data(), keyTypes.data(),
                    qsizetype(keys.size()), &message)) {
        return abandon();
    }

    const int rowCount = int(rows.size());
    const int perStatement = std::clamp(MaxValuesPerInsert / columnCount, 1, MaxRowsPerInsert);
    std::vector<Oid> types;
    for (int r = 0; r < std::min(perStatement, rowCount); ++r) {
        for (const TColumnDef &column : layout.columns)
            types.push_back(typeOid(column.type));
    }
    QByteArray insert;
    int statementRows = 0;
    for (int first = 0; first < rowCount; first += perStatement) {
        const int chunk = std::min(perStatement, rowCount - first);
        if (chunk != statementRows) {
            insert = insertStatement(layout, chunk).toUtf8();
            statementRows = chunk;
        }
        if (!run(conn, insert, values.data() + qsizetype(first) * columnCount, types.data(),
                 qsizetype(chunk) * columnCount, &message))
            return abandon();
    }
    if (diningTables && !keepTableState(conn, keys, keyTypes, sessions, &message))
        return abandon();
    if (!run(conn, "COMMIT", nullptr, nullptr, 0, &message))
        return abandon();

    TTableSyncResult done;
    done.outcome = Outcome::Synced;
    done.table = table;
    done.rows = rowCount;
    return done;
}

TTableSyncResult syncTable(QSqlDatabase &db, const TReferenceTable &table, const TTenantScope &scope)
{
    using Outcome = TTableSyncResult::Outcome;
    TTableLayout layout;
    QString error;
    if (!readTableLayout(db, table.name, &layout, &error))
        return outcomeOf(table.name, Outcome::DownloadError, QStringLiteral("Schema Error: ") + error);
    std::vector<TJson> rows;
    if (!downloadRows(layout.table, table.level, scope, &rows, &error))
        return outcomeOf(layout.table, Outcome::DownloadError, error);
    return replaceRows(db, layout, table.level, scope, rows);
}

} // namespace ReferenceTableSync
