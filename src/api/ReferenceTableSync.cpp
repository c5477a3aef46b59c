#include "api/ReferenceTableSync.h"

#include "api/FetchRestaurantGeneralSettings.h"
#include "core/FormatSettingsUnit.h"
#include "core/Money.h"
#include "core/PgConnection.h"
#include "core/SqlPipeline.h"
#include "core/SqlStatement.h"
#include "core/Tenant.h"
#include "core/TerminalConstants.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace ReferenceTableSync {

Q_LOGGING_CATEGORY(lcReferenceSync, "pelvoro.api.referencesync")

namespace {

using SchemaCatalogue::TColumnDef;
using SchemaCatalogue::TColumnType;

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
    // Given `onRow`, each object of the top-level array is handed over as soon as it is complete and not kept, so
    // that a download of thousands of rows never holds more than one of them as a document.
    using TRowSink = std::function<void(TJson &&row)>;
    explicit RawNumberDom(TJson &root, TRowSink onRow = {}) : m_root(root), m_onRow(std::move(onRow)) {}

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
        const bool row = m_onRow && m_stack.size() == 2 && m_stack.front() == &m_root && m_root.is_array() &&
                         m_stack.back()->is_object();
        m_stack.pop_back();
        if (row) {
            auto &elements = m_root.get_ref<TJson::array_t &>();
            TJson complete = std::move(elements.back());
            elements.pop_back();
            m_onRow(std::move(complete));
        }
        return true;
    }
    bool refuse()
    {
        m_error = m_shape.refusal();
        return false;
    }

    TJson &m_root;
    TRowSink m_onRow;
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

// The SQL type of a column's array: the values arrive as one array per column, in the text form the server reads.
const char *arrayType(TColumnType type)
{
    switch (type) {
    case TColumnType::Int64:
        return "BIGINT[]";
    case TColumnType::Int32:
        return "INTEGER[]";
    case TColumnType::Bool:
        return "SMALLINT[]"; // the flags' 0/1
    case TColumnType::Decimal:
        return "NUMERIC[]";
    case TColumnType::Timestamp:
        return "TIMESTAMP[]";
    case TColumnType::Date:
        return "DATE[]";
    case TColumnType::Text:
    case TColumnType::Memo:
        break;
    }
    return "TEXT[]";
}

// INSERT INTO table (columns) SELECT * FROM ROWS FROM (unnest(:c1), ...): every row in one statement, each
// column's values bound as one array parameter, so the statement stays the same whatever the number of rows.
QString insertStatement(const TTableLayout &layout)
{
    QStringList names;
    QStringList arrays;
    for (int c = 0; c < layout.columns.size(); ++c) {
        names << layout.columns[c].name;
        arrays
            << QStringLiteral("unnest(CAST(:c%1 AS %2))").arg(c).arg(QLatin1String(arrayType(layout.columns[c].type)));
    }
    return QStringLiteral("INSERT INTO %1 (%2) SELECT * FROM ROWS FROM (%3)")
        .arg(layout.table, names.join(QStringLiteral(", ")), arrays.join(QStringLiteral(", ")));
}

// One column's values as the text of an array: every element quoted (the quote and the backslash escaped), NULL
// as the bare word.
class TArrayText
{
public:
    explicit TArrayText(qsizetype rows) { m_text.reserve(rows * 8 + 2); }
    void append(const std::optional<QString> &value)
    {
        m_text += m_text.isEmpty() ? u'{' : u',';
        if (!value) {
            m_text += QLatin1String("NULL");
            return;
        }
        m_text += u'"';
        for (const QChar c : *value) {
            if (c == u'"' || c == u'\\')
                m_text += u'\\';
            m_text += c;
        }
        m_text += u'"';
    }
    QString finish()
    {
        m_text += m_text.isEmpty() ? QStringLiteral("{}") : QStringLiteral("}");
        return std::move(m_text);
    }

private:
    QString m_text;
};

std::optional<QString> elementText(const QVariant &value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toString();
}

TTableSyncResult outcomeOf(const QString &table, TTableSyncResult::Outcome outcome, const QString &reason)
{
    TTableSyncResult r;
    r.outcome = outcome;
    r.table = table;
    r.reason = reason;
    return r;
}

void rollbackIfOpen(const QSqlDatabase &db)
{
    if (const TDbTransactionState state = DbTransactionState(db);
        state == TDbTransactionState::Active || state == TDbTransactionState::Aborted)
        DbRollbackTransaction(db);
}

// Occupancy from the outlet's unsettled dine-in orders (statuses compared as the engine does), in the same
// transaction as the replacement; then the sessions of the tables that are still occupied.
const char *const TableOccupancySql =
    "UPDATE DinnerTables dt SET Table_Session_Token = NULL, isOccupied = CASE WHEN EXISTS (SELECT 1 FROM "
    "OrdersMaster om WHERE om.Customer_ID = dt.Customer_ID AND om.Restaurant_ID = dt.Restaurant_ID AND "
    "om.Outlet_ID = dt.Outlet_ID AND om.DT_ID = dt.DT_ID AND om.Order_Kind = :Dine_In AND "
    "lower(btrim(COALESCE(om.Financial_Status, ''))) <> lower(:Closed_Status)) THEN 1 ELSE 0 END "
    "WHERE {TENANT:dt}";
const char *const TableSessionsSql =
    "UPDATE DinnerTables dt SET Table_Session_Token = s.token FROM unnest(CAST(:Table_IDs AS BIGINT[]), "
    "CAST(:Tokens AS TEXT[])) AS s(id, token) WHERE {TENANT:dt} AND dt.DT_ID = s.id AND dt.isOccupied = 1";

// The planner's statistics of `table` after a replacement brought it `rowsNow` rows of one scope: analysed again when
// its count of rows is far from the one the statistics hold, or when it never had any. Right after the first
// download of a big menu the server knows nothing of the tables yet and plans every join over them as a nested loop
// over all their rows: seconds for each screen that lists the menu, until autovacuum gets round to the table. A table
// of a few dozen rows is left alone. The statistics only help plans: a failure is logged and nothing else.
void refreshStaleStatistics(QSqlDatabase &db, const QString &table, qint64 rowsNow)
{
    constexpr qint64 SmallTable = 50;
    try {
        TSqlStatement planned(
            db,
            QStringLiteral("SELECT CAST(c.reltuples AS BIGINT) AS Planned FROM pg_class c WHERE c.oid "
                           "= to_regclass(:Table_Name)"),
            {TDatabaseParameter::WideMemo(QStringLiteral("Table_Name"), table.toLower())});
        if (!planned.exec().next())
            return;
        // -1: never analysed (nor vacuumed).
        const qint64 counted = planned.largeInt(QStringLiteral("Planned"));
        if (rowsNow < SmallTable || (counted >= 0 && std::abs(rowsNow - counted) <= SmallTable + counted / 5))
            return;
        TSqlStatement(db, QStringLiteral("ANALYZE %1").arg(table)).exec();
    } catch (const EDatabaseError &e) {
        qCWarning(lcReferenceSync).noquote() << "the statistics of" << table << "were not refreshed:" << e.message();
    }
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

QString TTableSyncResult::roundingText(int currencyDecimals) const
{
    if (roundedAmounts == 0)
        return QString();
    return QStringLiteral("Table %1: %2 amount(s) finer than the currency's %3 decimal(s) rounded (first: %4).")
        .arg(table)
        .arg(roundedAmounts)
        .arg(currencyDecimals)
        .arg(firstRounding);
}

bool holdsAmount(const TColumnDef &column)
{
    // A cost is the kitchen's estimate, kept as the back office worked it out: nobody is charged it.
    return column.type == TColumnType::Decimal && column.scale == 3 && column.name != u"Cost";
}

TTenantScope withCurrencyDecimals(TTenantScope scope, QString *note)
{
    if (scope.CurrencyDecimals) {
        scope.CurrencyDecimals = FormatSettings::NormalizeCurrencyDecimals(*scope.CurrencyDecimals);
        return scope;
    }
    TRestaurantGeneralSettings settings;
    QString error;
    if (FetchRestaurantSettings(scope.CustomerID, scope.RestaurantID, settings, error)) {
        scope.CurrencyDecimals = FormatSettings::NormalizeCurrencyDecimals(settings.Currency_Minor_Unit);
    } else if (note) {
        *note = QStringLiteral("Amounts are stored as sent: the currency's decimals are not known (%1).").arg(error);
    }
    return scope;
}

bool readTableLayout(QSqlDatabase &db, const QString &table, TTableLayout *layout, QString *error)
{
    const SchemaCatalogue::TTableDef *def = SchemaCatalogue::table(table);
    if (!def || !def->reference || def->kind != SchemaCatalogue::TTableKind::Table) {
        *error = QStringLiteral("%1 is not a reference table").arg(table);
        return false;
    }
    TCapturedRecordset live;
    try {
        // The name comes from the catalogue, never from outside input.
        TSqlStatement q(db, QStringLiteral("SELECT * FROM %1 LIMIT 0").arg(def->name));
        live = q.exec().capture();
    } catch (const EDatabaseError &e) {
        *error = e.message();
        return false;
    }
    layout->table = def->name;
    layout->columns.clear();
    for (int i = 0; i < live.columnCount(); ++i) {
        // A column the catalogue does not know keeps its default: its member name is not known.
        if (const TColumnDef *column = def->column(live.columnName(i)))
            layout->columns.append(*column);
    }
    if (layout->columns.isEmpty()) {
        *error = QStringLiteral("%1 has no known columns").arg(def->name);
        return false;
    }
    return true;
}

namespace {

// A body of nothing but white space: no content, so no rows.
bool blank(const QByteArray &text)
{
    return std::all_of(text.cbegin(), text.cend(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// Parses `text` (UTF-8) as a download's rows, each object of its top-level array handed to `onRow` as soon as it is
// complete. False with `error` set when the text is not JSON (rows before the fault may have been handed over).
bool parseRowsInto(const QByteArray &text, const RawNumberDom::TRowSink &onRow, QString *error)
{
    TJson document;
    RawNumberDom dom(document, onRow);
    if (!TJson::sax_parse(text.cbegin(), text.cend(), &dom)) {
        *error = dom.error().isEmpty() ? QStringLiteral("not a JSON document") : dom.error();
        return false;
    }
    return true;
}

} // namespace

TParsedRows parseRows(QString body)
{
    const QByteArray text = body.toUtf8();
    body = QString(); // a big menu's body is megabytes: not kept beside its copy and the rows
    return parseRows(text);
}

TParsedRows parseRows(const QByteArray &text)
{
    TParsedRows parsed;
    if (blank(text)) {
        parsed.ok = true; // no content: no rows
        return parsed;
    }
    parsed.ok = parseRowsInto(
        text, [&parsed](TJson &&row) { parsed.rows.push_back(std::move(row)); }, &parsed.error);
    if (!parsed.ok)
        parsed.rows.clear();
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

namespace {

// A number of the row that a column holding `integerDigits` digits before the point takes: its text, or none.
std::optional<QString> holdableNumber(const QString &text, int integerDigits)
{
    const std::optional<QString> number = decimalOf(text);
    if (!number)
        return std::nullopt;
    QString digits = number->section(u'.', 0, 0);
    if (digits.startsWith(u'-') || digits.startsWith(u'+'))
        digits.remove(0, 1);
    return digits.size() <= integerDigits ? number : std::nullopt;
}

// The charges the terminal applies to orders must be numbers it can charge: a row whose fee or delivery-company
// charge is not one would be stored as nothing and charged as 0 without a word. Such a row refuses the whole table
// (which keeps its content), naming the fee or the company. Empty when the row is fine.
QString refusedRow(const QString &table, const TJson &row)
{
    const auto text = [&row](const char *name) -> std::optional<QString> {
        const auto member = row.find(name);
        return memberText(member == row.end() ? nullptr : &*member);
    };
    const auto named = [&](const char *nameColumn, const char *idColumn, const QString &what) {
        const QString name = text(nameColumn).value_or(QString()).trimmed();
        return name.isEmpty() ? QStringLiteral("%1 %2").arg(what, text(idColumn).value_or(QStringLiteral("?")))
                              : QStringLiteral("%1 \"%2\"").arg(what, name);
    };
    constexpr int AmountDigits = 15;    // NUMERIC(18,3)
    constexpr int PercentageDigits = 5; // NUMERIC(9,4)
    if (table == QLatin1String("RestaurantFees")) {
        const QString fee = named("Fee_Name_PL", "Fee_ID", QStringLiteral("the fee"));
        const struct {
            const char *column;
            const char *what;
            int digits;
        } numbers[] = {{"Amount", "an amount", AmountDigits},
                       {"Percentage", "a percentage", PercentageDigits},
                       {"Tax_Percentage", "a tax percentage", PercentageDigits}};
        for (const auto &n : numbers) {
            const std::optional<QString> value = text(n.column);
            if (value && !holdableNumber(*value, n.digits))
                return QStringLiteral("%1 has %2 that is not a number: \"%3\"").arg(fee, QLatin1String(n.what), *value);
        }
        // What the fee is charged by must be there: a fixed amount, or the percentage of a percentage fee (the amount
        // of an external fee is typed at the terminal).
        const QString method = text("Calculation_Method").value_or(QString()).trimmed();
        const bool percentage = method.compare(QLatin1String("Percentage"), Qt::CaseInsensitive) == 0;
        const bool external = method.compare(QLatin1String("External Amount"), Qt::CaseInsensitive) == 0;
        if (percentage && !text("Percentage"))
            return QStringLiteral("%1 has no percentage").arg(fee);
        if (!percentage && !external && !text("Amount"))
            return QStringLiteral("%1 has no amount").arg(fee);
        return QString();
    }
    if (table == QLatin1String("DeliveryCompanies")) {
        const QString company = named("Company_Name", "Company_ID", QStringLiteral("the delivery company"));
        const struct {
            const char *column;
            const char *what;
            int digits;
        } charges[] = {{"Per_Order_Percentage", "percentage per order", PercentageDigits},
                       {"Per_Order_Fixed", "fixed charge per order", AmountDigits},
                       {"Per_Order_Minimum", "minimum charge per order", AmountDigits}};
        for (const auto &c : charges) {
            const std::optional<QString> value = text(c.column);
            if (!value)
                continue;
            const std::optional<QString> number = holdableNumber(*value, c.digits);
            if (!number)
                return QStringLiteral("%1 has a %2 that is not a number: \"%3\"")
                    .arg(company, QLatin1String(c.what), *value);
            const bool negative =
                number->startsWith(u'-') &&
                std::any_of(number->cbegin(), number->cend(), [](QChar d) { return d > u'0' && d <= u'9'; });
            if (negative)
                return QStringLiteral("%1 has a negative %2: %3").arg(company, QLatin1String(c.what), *value);
        }
    }
    return QString();
}

// The rows converted as they come, one array text per column, so that no row is kept once it is converted.
class TColumnTexts
{
public:
    TColumnTexts(const TTableLayout &layout, const QList<TScopeColumn> &scoped, qsizetype expectedRows,
                 std::optional<int> currencyDecimals)
        : m_layout(layout), m_currencyDecimals(currencyDecimals)
    {
        for (const TColumnDef &column : layout.columns) {
            m_names.push_back(column.name.toStdString());
            const auto scopedColumn = std::find_if(scoped.cbegin(), scoped.cend(),
                                                   [&](const TScopeColumn &s) { return s.name == column.name; });
            m_scoped.push_back(scopedColumn == scoped.cend() ? std::nullopt : std::optional(*scopedColumn));
            m_columns.emplace_back(expectedRows);
        }
    }
    void add(const TJson &row)
    {
        if (m_refusal.isEmpty())
            m_refusal = refusedRow(m_layout.table, row);
        if (!m_refusal.isEmpty())
            return;
        for (size_t c = 0; c < m_columns.size(); ++c) {
            const auto member = row.find(m_names[c]);
            const TJson *value = member == row.end() ? nullptr : &*member;
            const std::optional<TScopeColumn> &scoped = m_scoped[c];
            // The scope's rows are what gets deleted, so rows are written inside it whatever they name.
            if (scoped && (scoped->key || !value || value->is_null()))
                m_columns[c].append(QString::number(scoped->value));
            else
                m_columns[c].append(inCurrency(c, elementText(columnValue(value, m_layout.columns[int(c)].type))));
        }
        ++m_rows;
    }
    qint64 rows() const { return m_rows; }
    // Why the table is refused (a row whose charge is not one), or empty.
    const QString &refusal() const { return m_refusal; }
    int roundedAmounts() const { return m_rounded; }
    const QString &firstRounding() const { return m_firstRounding; }
    // The columns' arrays as the parameters c0, c1, ...
    TDatabaseParameters finish()
    {
        TDatabaseParameters values;
        for (size_t c = 0; c < m_columns.size(); ++c)
            values << TDatabaseParameter::WideMemo(QStringLiteral("c%1").arg(c), m_columns[c].finish());
        std::vector<TArrayText>().swap(m_columns);
        return values;
    }

private:
    // An amount of money brought to the currency's decimals, the one rounding of the system; counted when that
    // changes its value.
    std::optional<QString> inCurrency(size_t c, std::optional<QString> text)
    {
        const TColumnDef &column = m_layout.columns[int(c)];
        if (!text || !m_currencyDecimals || !holdsAmount(column))
            return text;
        const QString rounded = RoundDecimalText(*text, *m_currencyDecimals);
        if (rounded.isEmpty())
            return text;
        const qsizetype point = text->indexOf(u'.');
        const qsizetype dropped = point < 0 ? text->size() : point + 1 + *m_currencyDecimals;
        const bool finer = std::any_of(text->cbegin() + std::min(dropped, text->size()), text->cend(),
                                       [](QChar d) { return d != u'0'; });
        if (finer && m_rounded++ == 0)
            m_firstRounding = QStringLiteral("%1 %2 to %3").arg(column.name, *text, rounded);
        return rounded;
    }

    const TTableLayout &m_layout;
    std::optional<int> m_currencyDecimals;
    QString m_refusal;
    int m_rounded = 0;
    QString m_firstRounding;
    std::vector<std::string> m_names;
    std::vector<std::optional<TScopeColumn>> m_scoped;
    std::vector<TArrayText> m_columns;
    qint64 m_rows = 0;
};

// GET of the table's endpoint, each row of the reply handed to `onRow` as soon as it is parsed; the reply stays as
// the bytes received (a big menu is megabytes). False with the download reason ("API Error: " + body, "JSON Parse
// Error: " + message) in `reason`.
bool downloadRows(const QString &table, TReferenceLevel level, const TTenantScope &scope,
                  const RawNumberDom::TRowSink &onRow, QString *reason)
{
    THttpResult result = TApiHttp::Shared()->GetBytesSync(endpoint(level), queryParameters(table, level, scope));
    if (!result.Ok()) {
        *reason = QStringLiteral("API Error: ") + result.Body;
        return false;
    }
    const QByteArray body = std::exchange(result.Bytes, QByteArray());
    QString error;
    if (!blank(body) && !parseRowsInto(body, onRow, &error)) {
        *reason = QStringLiteral("JSON Parse Error: ") + error;
        return false;
    }
    return true;
}

// The replacement itself, for rows already converted.
TTableSyncResult writeRows(QSqlDatabase &db, const TTableLayout &layout, const QList<TScopeColumn> &scoped,
                           TDatabaseParameters values, qint64 rowCount);

// A stored table's result with the amounts its rows had rounded.
TTableSyncResult withRoundings(TTableSyncResult result, const TColumnTexts &texts)
{
    if (result.outcome == TTableSyncResult::Outcome::Synced) {
        result.roundedAmounts = texts.roundedAmounts();
        result.firstRounding = texts.firstRounding();
    }
    return result;
}

} // namespace

TTableSyncResult replaceRows(QSqlDatabase &db, const TTableLayout &layout, TReferenceLevel level,
                             const TTenantScope &scope, std::vector<TJson> rows)
{
    using Outcome = TTableSyncResult::Outcome;
    if (rows.empty())
        return outcomeOf(layout.table, Outcome::Skipped, QString());

    QList<TScopeColumn> scoped;
    QString error;
    if (!scopeColumns(layout, level, scope, &scoped, &error))
        return outcomeOf(layout.table, Outcome::DbError, error);

    // Converted before the transaction opens, which keeps it short: one array text per column.
    TColumnTexts texts(layout, scoped, qsizetype(rows.size()), scope.CurrencyDecimals);
    for (const TJson &row : rows)
        texts.add(row);
    if (!texts.refusal().isEmpty())
        return outcomeOf(layout.table, Outcome::DownloadError, texts.refusal());
    // The rows are all in the column texts now: freed before the texts are sent, not held beside them.
    std::vector<TJson>().swap(rows);
    return withRoundings(writeRows(db, layout, scoped, texts.finish(), texts.rows()), texts);
}

namespace {

TTableSyncResult writeRows(QSqlDatabase &db, const TTableLayout &layout, const QList<TScopeColumn> &scoped,
                           TDatabaseParameters values, qint64 rowCount)
{
    using Outcome = TTableSyncResult::Outcome;
    const QString &table = layout.table;
    QStringList conditions;
    TDatabaseParameters keys;
    for (const TScopeColumn &s : std::as_const(scoped)) {
        if (s.key) {
            conditions << QStringLiteral("%1 = :%1").arg(s.name);
            keys << TDatabaseParameter::LargeInt(s.name, s.value);
        }
    }
    const QString where =
        conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    // A dining table's row carries the terminal's own state, which the back office does not send: whether
    // an unsettled dine-in order sits at it, and its guest-ordering session. A replacement keeps both.
    const bool diningTables = table == QLatin1String("DinnerTables") && conditions.size() == 3;

    // The deletion and the inserts go to the server as one batch with the COMMIT; the dining tables wait for their
    // sessions once, between the two.
    try {
        if (const QString lost = DbReopenIfClosed(db); !lost.isEmpty())
            return outcomeOf(table, Outcome::DbError, lost);
        TSqlPipeline pipeline(db);
        pipeline.begin();
        TSqlStatement remove(db,
                             QStringLiteral("DELETE FROM %1").arg(table) + where +
                                 (diningTables ? QStringLiteral(" RETURNING DT_ID, Table_Session_Token") : QString()),
                             keys);
        remove.queue();
        std::unique_ptr<TSqlStatement> sessions;
        if (diningTables) {
            QStringList ids;
            TArrayText tokens(remove.rowCount());
            while (remove.next()) {
                const QString token = remove.text(QStringLiteral("Table_Session_Token"));
                if (token.isEmpty())
                    continue;
                ids << QString::number(remove.largeInt(QStringLiteral("DT_ID")));
                tokens.append(token);
            }
            // The three keys are the tenant's, under the names of the tenant filter.
            sessions = std::make_unique<TSqlStatement>(
                db, TenantFilter::Sql(QString::fromLatin1(TableSessionsSql)),
                keys + TDatabaseParameters{TDatabaseParameter::WideMemo(QStringLiteral("Table_IDs"),
                                                                        QStringLiteral("{%1}").arg(ids.join(u','))),
                                           TDatabaseParameter::WideMemo(QStringLiteral("Tokens"), tokens.finish())});
        }
        TSqlStatement insert(db, insertStatement(layout), values);
        insert.queue();
        std::unique_ptr<TSqlStatement> occupancy;
        if (diningTables) {
            occupancy = std::make_unique<TSqlStatement>(
                db, TenantFilter::Sql(QString::fromLatin1(TableOccupancySql)),
                keys + TDatabaseParameters{TDatabaseParameter::Integer(QStringLiteral("Dine_In"), TOrderKind::DineIn),
                                           TDatabaseParameter::WideString(QStringLiteral("Closed_Status"),
                                                                          TFinancialStatus::Closed,
                                                                          TFinancialStatus::Closed.size())});
            occupancy->queue();
            sessions->queue();
        }
        if (const QString error = pipeline.commit(); !error.isEmpty()) {
            rollbackIfOpen(db);
            return outcomeOf(table, Outcome::DbError, error);
        }
    } catch (const EDatabaseError &e) {
        rollbackIfOpen(db);
        return outcomeOf(table, Outcome::DbError, e.message());
    }

    refreshStaleStatistics(db, table, rowCount);

    TTableSyncResult done;
    done.outcome = Outcome::Synced;
    done.table = table;
    done.rows = int(rowCount);
    return done;
}

} // namespace

TTableSyncResult syncTable(QSqlDatabase &db, const TReferenceTable &table, const TTenantScope &scope)
{
    using Outcome = TTableSyncResult::Outcome;
    TTableLayout layout;
    QString error;
    if (!readTableLayout(db, table.name, &layout, &error))
        return outcomeOf(table.name, Outcome::DownloadError, QStringLiteral("Schema Error: ") + error);
    QList<TScopeColumn> scoped;
    QString scopeError;
    const bool inScope = scopeColumns(layout, table.level, scope, &scoped, &scopeError);

    // Each row is converted as soon as it is parsed.
    TColumnTexts texts(layout, scoped, 0, scope.CurrencyDecimals);
    qint64 rows = 0;
    const auto convert = [&](TJson &&row) {
        ++rows;
        if (inScope)
            texts.add(row);
    };
    if (!downloadRows(layout.table, table.level, scope, convert, &error))
        return outcomeOf(layout.table, Outcome::DownloadError, error);
    if (rows == 0)
        return outcomeOf(layout.table, Outcome::Skipped, QString());
    if (!inScope)
        return outcomeOf(layout.table, Outcome::DbError, scopeError);
    if (!texts.refusal().isEmpty())
        return outcomeOf(layout.table, Outcome::DownloadError, texts.refusal());
    return withRoundings(writeRows(db, layout, scoped, texts.finish(), rows), texts);
}

} // namespace ReferenceTableSync
