/*
 * Serialises kitchen chit records, a send or a void with optional recordset snapshots, to JSON
 * text and reads them back. Writers build nlohmann ordered_json, so members keep insertion order.
 * Readers go through parsed, which turns a parse exception or a false shape check into false plus
 * an error text. Recordsets are stored as name/kind column pairs plus rows of cells. Each column's
 * kind decides how its cells are written and rebuilt, so a null cell comes back as a null of the
 * column's type. Every date-time uses one millisecond format without an offset.
 */
#include "orders/KitchenChitRecord.h"

#include <QUuid>
#include <nlohmann/json.hpp>

using json = nlohmann::ordered_json;

namespace KitchenChitRecord {

namespace {

std::string utf8(const QString &text)
{
    // QString::toStdString yields UTF-8, and fromStdString reads it back as UTF-8.
    return text.toStdString();
}

QString qtext(const json &object, const char *member)
{
    // A missing member or a non-string value, numbers included, gives an empty text.
    const auto it = object.find(member);
    if (it == object.end() || !it->is_string())
        return QString();
    return QString::fromStdString(it->get<std::string>());
}

qint64 qint(const json &object, const char *member)
{
    // An integer or a numeric string is read, e.g. 42 or "42". A fractional number such as 4.2 or
    // an unparsable string gives 0, so 0 also stands for absent.
    const auto it = object.find(member);
    if (it == object.end())
        return 0;
    if (it->is_number_integer())
        return it->get<qint64>();
    if (it->is_string())
        return QString::fromStdString(it->get<std::string>()).toLongLong();
    return 0;
}

bool qbool(const json &object, const char *member)
{
    const auto it = object.find(member);
    // Only a JSON true counts. The string "true" or the number 1 gives false.
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// Times as the database's local clock gives them, to the millisecond.
const QString TimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

std::string timeText(const QDateTime &time)
{
    // An invalid time is written as an empty string, which qtime turns back into an invalid
    // QDateTime.
    return time.isValid() ? utf8(time.toString(TimeFormat)) : std::string();
}

QDateTime qtime(const json &object, const char *member)
{
    const QString text = qtext(object, member);
    return text.isEmpty() ? QDateTime() : QDateTime::fromString(text, TimeFormat);
}

const char *kindName(TSqlColumnKind kind)
{
    // These names must match kindOf's table, or a kind would come back as Text.
    switch (kind) {
    case TSqlColumnKind::Text:
        return "text";
    case TSqlColumnKind::Integer:
        return "integer";
    case TSqlColumnKind::Decimal:
        return "decimal";
    case TSqlColumnKind::Float:
        return "float";
    case TSqlColumnKind::Boolean:
        return "boolean";
    case TSqlColumnKind::Date:
        return "date";
    case TSqlColumnKind::Time:
        return "time";
    case TSqlColumnKind::DateTime:
        return "datetime";
    }
    // Reached only for a value outside the enum, which is then stored as text.
    return "text";
}

TSqlColumnKind kindOf(const std::string &name)
{
    // "text" has no entry because any unknown or missing kind already falls back to Text.
    static const std::pair<const char *, TSqlColumnKind> kinds[] = {
        {"integer", TSqlColumnKind::Integer},  {"decimal", TSqlColumnKind::Decimal}, {"float", TSqlColumnKind::Float},
        {"boolean", TSqlColumnKind::Boolean},  {"date", TSqlColumnKind::Date},       {"time", TSqlColumnKind::Time},
        {"datetime", TSqlColumnKind::DateTime}};
    for (const auto &[text, kind] : kinds) {
        if (name == text)
            return kind;
    }
    return TSqlColumnKind::Text;
}

json cellJson(const QVariant &value, TSqlColumnKind kind)
{
    // Invalid and null values become JSON null whatever the column's kind.
    if (!value.isValid() || value.isNull())
        return nullptr;
    switch (kind) {
    case TSqlColumnKind::Integer:
        return value.toLongLong();
    case TSqlColumnKind::Boolean:
        return value.toBool();
    case TSqlColumnKind::Float:
        return value.toDouble();
    case TSqlColumnKind::Date:
        return utf8(value.toDate().toString(Qt::ISODate));
    case TSqlColumnKind::Time:
        return utf8(value.toTime().toString(QStringLiteral("HH:mm:ss.zzz")));
    case TSqlColumnKind::DateTime:
        return timeText(value.toDateTime());
    // Decimals are kept as text so their digits never pass through a double.
    case TSqlColumnKind::Decimal:
    case TSqlColumnKind::Text:
        break;
    }
    return utf8(value.toString());
}

QVariant cellValue(const json &cell, TSqlColumnKind kind)
{
    const auto text = [&cell] {
        // Any non-string cell reads as an empty text for the kinds that parse text.
        return cell.is_string() ? QString::fromStdString(cell.get<std::string>()) : QString();
    };
    switch (kind) {
    case TSqlColumnKind::Integer:
        // A null keeps the column's type as a typed null QVariant. A number or a numeric string is
        // accepted as an integer.
        return cell.is_null() ? QVariant(QMetaType::fromType<qlonglong>())
                              : QVariant(qlonglong(cell.is_number() ? cell.get<qint64>() : text().toLongLong()));
    case TSqlColumnKind::Boolean:
        // Only a JSON true gives true. Any other non-null cell reads as false.
        return cell.is_null() ? QVariant(QMetaType::fromType<bool>()) : QVariant(cell.is_boolean() && cell.get<bool>());
    case TSqlColumnKind::Float:
        return cell.is_null() ? QVariant(QMetaType::fromType<double>())
                              : QVariant(cell.is_number() ? cell.get<double>() : text().toDouble());
    case TSqlColumnKind::Date:
        return cell.is_null() ? QVariant(QMetaType::fromType<QDate>())
                              : QVariant(QDate::fromString(text(), Qt::ISODate));
    case TSqlColumnKind::Time:
        return cell.is_null() ? QVariant(QMetaType::fromType<QTime>())
                              : QVariant(QTime::fromString(text(), QStringLiteral("HH:mm:ss.zzz")));
    case TSqlColumnKind::DateTime:
        return cell.is_null() ? QVariant(QMetaType::fromType<QDateTime>())
                              : QVariant(QDateTime::fromString(text(), TimeFormat));
    case TSqlColumnKind::Decimal:
    case TSqlColumnKind::Text:
        break;
    }
    // Decimal and Text cells both come back as QString variants.
    return cell.is_null() ? QVariant(QMetaType::fromType<QString>()) : QVariant(text());
}

json recordsetJson(const TCapturedRecordset &rows)
{
    // Columns are written first as name/kind objects, then each row as an array of cells in column
    // order.
    json columns = json::array();
    for (int c = 0; c < rows.columnCount(); ++c)
        columns.push_back({{"name", utf8(rows.columnName(c))}, {"kind", kindName(rows.columnKind(c))}});
    json cells = json::array();
    for (int r = 0; r < rows.rowCount(); ++r) {
        json row = json::array();
        for (int c = 0; c < rows.columnCount(); ++c)
            row.push_back(cellJson(rows.value(r, c), rows.columnKind(c)));
        cells.push_back(std::move(row));
    }
    return {{"columns", std::move(columns)}, {"rows", std::move(cells)}};
}

bool readRecordset(const json &object, TCapturedRecordset &rows)
{
    // Both arrays must be present, or the recordset is rejected.
    if (!object.is_object() || !object.contains("columns") || !object["columns"].is_array() ||
        !object.contains("rows") || !object["rows"].is_array())
        return false;
    QStringList names;
    QList<TSqlColumnKind> kinds;
    for (const json &column : object["columns"]) {
        if (!column.is_object())
            return false;
        names << qtext(column, "name");
        kinds << kindOf(column.value("kind", std::string()));
    }
    // `rows` is replaced before rows are read, so a later false leaves it holding what was read so
    // far.
    rows = TCapturedRecordset(names, kinds);
    for (const json &row : object["rows"]) {
        if (!row.is_array())
            return false;
        QVariantList values;
        // Cells beyond the column count are dropped.
        for (int c = 0; c < int(row.size()) && c < kinds.size(); ++c)
            values << cellValue(row[size_t(c)], kinds[c]);
        rows.appendRow(values);
    }
    return true;
}

template <class F> bool parsed(const QString &data, QString *error, F &&read)
{
    try {
        // json::parse throws on malformed text, and the catch below reports the parser's message.
        const json document = json::parse(data.toStdString());
        // A non-object document and a reader returning false share one error text. `error` may be
        // null.
        if (!document.is_object() || !read(document)) {
            if (error)
                *error = QStringLiteral("The kept chit is not one this terminal can read.");
            return false;
        }
        return true;
    } catch (const std::exception &e) {
        if (error)
            *error =
                QStringLiteral("The kept chit is not one this terminal can read: %1").arg(QString::fromUtf8(e.what()));
        return false;
    }
}

} // namespace

QString NewChitID()
{
    // A fresh random UUID, written without braces.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString RecordsetJson(const TCapturedRecordset &rows)
{
    return QString::fromStdString(recordsetJson(rows).dump());
}

bool ReadRecordset(const QString &text, TCapturedRecordset &rows, QString *error)
{
    return parsed(text, error, [&rows](const json &document) { return readRecordset(document, rows); });
}

QString SendData(const TOrderKitchenSendInfo &info)
{
    json document = {{"MasterID", info.MasterID},
                     {"SentCount", info.SentCount},
                     {"EventTime", timeText(info.EventTime)},
                     {"SentBy", utf8(info.SentBy)},
                     {"PrintingMode", utf8(info.PrintingMode)},
                     {"PrintReceipt", info.PrintReceipt},
                     {"ChitTime", timeText(info.ChitTime)}};
    // Snapshot members are written only when present, and ReadSend treats their absence as no
    // snapshot.
    if (info.MasterSnapshot)
        document["MasterSnapshot"] = recordsetJson(*info.MasterSnapshot);
    if (info.ItemsSnapshot)
        document["ItemsSnapshot"] = recordsetJson(*info.ItemsSnapshot);
    return QString::fromStdString(document.dump());
}

bool ReadSend(const QString &data, TOrderKitchenSendInfo &info, QString *error)
{
    return parsed(data, error, [&info](const json &d) {
        // The info is reset first, so a member missing from the document reads as its default.
        info = TOrderKitchenSendInfo();
        info.MasterID = qint(d, "MasterID");
        info.SentCount = int(qint(d, "SentCount"));
        info.EventTime = qtime(d, "EventTime");
        info.SentBy = qtext(d, "SentBy");
        info.PrintingMode = qtext(d, "PrintingMode");
        info.PrintReceipt = qbool(d, "PrintReceipt");
        info.ChitTime = qtime(d, "ChitTime");
        if (d.contains("MasterSnapshot")) {
            TCapturedRecordset rows;
            // A snapshot that is present but malformed fails the whole read.
            if (!readRecordset(d["MasterSnapshot"], rows))
                return false;
            info.MasterSnapshot = rows;
        }
        if (d.contains("ItemsSnapshot")) {
            TCapturedRecordset rows;
            if (!readRecordset(d["ItemsSnapshot"], rows))
                return false;
            info.ItemsSnapshot = rows;
        }
        // A document without a positive MasterID is refused, which covers a missing one since qint
        // gives 0.
        return info.MasterID > 0;
    });
}

QString VoidData(const TOrderVoidInfo &info)
{
    const TVoidContext &c = info.Context;
    json items = json::array();
    for (const TVoidItem &item : info.Items) {
        // Price is written as database text rather than a number, so no digits pass through a
        // double.
        items.push_back({{"AKV_ID", item.AKV_ID},
                         {"Detail_ID", item.Detail_ID},
                         {"Item_ID", item.Item_ID},
                         {"NamePL", utf8(item.NamePL)},
                         {"NameSL", utf8(item.NameSL)},
                         {"FullDisplayedName", utf8(item.FullDisplayedName)},
                         {"Remarks", utf8(item.Remarks)},
                         {"Price", utf8(item.Price.toDbText())},
                         {"IsPrinted", item.IsPrinted},
                         {"IsServed", item.IsServed},
                         {"WithRemarks", item.WithRemarks}});
    }
    const json document = {{"Context",
                            {{"Customer_ID", c.Customer_ID},
                             {"Restaurant_ID", c.Restaurant_ID},
                             {"Outlet_ID", c.Outlet_ID},
                             {"Master_ID", c.Master_ID},
                             {"Master_Seq", c.Master_Seq},
                             {"WorkingDate", timeText(c.WorkingDate)},
                             {"VoidDateTime", timeText(c.VoidDateTime)},
                             {"RestaurantHeader", utf8(c.RestaurantHeader)},
                             {"AuthorizedBy", utf8(c.AuthorizedBy)},
                             {"Reason", utf8(c.Reason)}}},
                           {"Items", std::move(items)},
                           {"AffectedCount", info.AffectedCount},
                           {"HasKitchenItems", info.HasKitchenItems},
                           {"AllItems", info.AllItems},
                           {"ChitTime", timeText(info.ChitTime)}};
    return QString::fromStdString(document.dump());
}

bool ReadVoid(const QString &data, TOrderVoidInfo &info, QString *error)
{
    return parsed(data, error, [&info](const json &d) {
        info = TOrderVoidInfo();
        // Context and Items are required, while every other member may be missing.
        if (!d.contains("Context") || !d["Context"].is_object() || !d.contains("Items") || !d["Items"].is_array())
            return false;
        const json &c = d["Context"];
        info.Context.Customer_ID = qint(c, "Customer_ID");
        info.Context.Restaurant_ID = qint(c, "Restaurant_ID");
        info.Context.Outlet_ID = qint(c, "Outlet_ID");
        info.Context.Master_ID = qint(c, "Master_ID");
        info.Context.Master_Seq = int(qint(c, "Master_Seq"));
        info.Context.WorkingDate = qtime(c, "WorkingDate");
        info.Context.VoidDateTime = qtime(c, "VoidDateTime");
        info.Context.RestaurantHeader = qtext(c, "RestaurantHeader");
        info.Context.AuthorizedBy = qtext(c, "AuthorizedBy");
        info.Context.Reason = qtext(c, "Reason");
        for (const json &i : d["Items"]) {
            // One non-object item fails the whole read.
            if (!i.is_object())
                return false;
            TVoidItem item;
            item.AKV_ID = qint(i, "AKV_ID");
            item.Detail_ID = qint(i, "Detail_ID");
            item.Item_ID = qint(i, "Item_ID");
            item.NamePL = qtext(i, "NamePL");
            item.NameSL = qtext(i, "NameSL");
            item.FullDisplayedName = qtext(i, "FullDisplayedName");
            item.Remarks = qtext(i, "Remarks");
            // A price that does not parse reads as 0.
            item.Price = TMoney::parse(qtext(i, "Price")).value_or(TMoney());
            item.IsPrinted = qbool(i, "IsPrinted");
            item.IsServed = qbool(i, "IsServed");
            item.WithRemarks = qbool(i, "WithRemarks");
            info.Items << item;
        }
        info.AffectedCount = int(qint(d, "AffectedCount"));
        info.HasKitchenItems = qbool(d, "HasKitchenItems");
        info.AllItems = qbool(d, "AllItems");
        info.ChitTime = qtime(d, "ChitTime");
        // As with a send, the read succeeds only with a positive Master_ID.
        return info.Context.Master_ID > 0;
    });
}

} // namespace KitchenChitRecord
