#include "OutletSeed.h"

#include "core/DbConnection.h"
#include "core/RegistrySettingsUnit.h"
#include "core/SchemaCatalogue.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <limits>

using json = nlohmann::ordered_json;
using namespace SchemaCatalogue;

namespace {

QString fromUtf8(const std::string &s)
{
    return QString::fromStdString(s);
}

bool readId(const json &object, const char *name, qint64 *id, QString *error)
{
    const auto it = object.find(name);
    bool ok = false;
    if (it != object.end() && it->is_number_integer()) {
        *id = it->get<qint64>();
        ok = true;
    } else if (it != object.end() && it->is_string()) {
        *id = fromUtf8(it->get<std::string>()).toLongLong(&ok);
    }
    if (!ok || *id <= 0) {
        *error = QStringLiteral("tenant.%1 must be an id above 0").arg(QLatin1String(name));
        return false;
    }
    return true;
}

QVariant typedNull(TColumnType type)
{
    switch (type) {
    case TColumnType::Int64:
        return QVariant(QMetaType::fromType<qlonglong>());
    case TColumnType::Int32:
    case TColumnType::Bool:
        return QVariant(QMetaType::fromType<int>());
    default:
        return QVariant(QMetaType::fromType<QString>());
    }
}

// The value to bind for one member of a demo row, checked against the column's type. Numbers and
// times travel as text, so that the database reads decimals exactly.
bool toBindValue(const TColumnDef &column, const json &value, QVariant *bound, QString *error)
{
    const auto refuse = [&](const char *what) {
        *error = QStringLiteral("%1: %2, not %3").arg(column.name, QLatin1String(what), fromUtf8(value.dump()));
        return false;
    };
    if (value.is_null()) {
        *bound = typedNull(column.type);
        return true;
    }
    switch (column.type) {
    case TColumnType::Int64:
    case TColumnType::Int32: {
        qint64 v = 0;
        bool ok = false;
        if (value.is_number_integer()) {
            v = value.get<qint64>();
            ok = true;
        } else if (value.is_string()) {
            v = fromUtf8(value.get<std::string>()).toLongLong(&ok);
        }
        if (!ok)
            return refuse("a whole number");
        if (column.type == TColumnType::Int32 &&
            (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()))
            return refuse("a 32-bit number");
        *bound = column.type == TColumnType::Int32 ? QVariant(int(v)) : QVariant(qlonglong(v));
        return true;
    }
    case TColumnType::Bool:
        if (value.is_boolean()) {
            *bound = value.get<bool>() ? 1 : 0;
            return true;
        }
        if (value.is_number_integer() && (value.get<qint64>() == 0 || value.get<qint64>() == 1)) {
            *bound = int(value.get<qint64>());
            return true;
        }
        return refuse("true or false");
    case TColumnType::Decimal: {
        if (value.is_number() && !value.is_boolean()) {
            *bound = fromUtf8(value.dump());
            return true;
        }
        if (value.is_string()) {
            bool ok = false;
            const QString text = fromUtf8(value.get<std::string>()).trimmed();
            text.toDouble(&ok); // only to refuse what is no number at all; the database reads the text
            if (ok) {
                *bound = text;
                return true;
            }
        }
        return refuse("a number");
    }
    case TColumnType::Timestamp:
    case TColumnType::Date: {
        if (!value.is_string())
            return refuse("an ISO date");
        const QString text = fromUtf8(value.get<std::string>());
        if (column.type == TColumnType::Date || text.size() == 10) {
            const QDate d = QDate::fromString(text, Qt::ISODate);
            if (!d.isValid())
                return refuse("an ISO date");
            *bound = column.type == TColumnType::Date ? d.toString(Qt::ISODate)
                                                      : d.toString(Qt::ISODate) + QStringLiteral(" 00:00:00.000");
            return true;
        }
        const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!t.isValid())
            return refuse("an ISO date and time");
        *bound = t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
        return true;
    }
    case TColumnType::Text:
    case TColumnType::Memo: {
        if (!value.is_string())
            return refuse("a text");
        const QString text = fromUtf8(value.get<std::string>());
        if (column.type == TColumnType::Text && text.size() > column.size) {
            *error = QStringLiteral("%1: longer than %2 characters").arg(column.name).arg(column.size);
            return false;
        }
        *bound = text;
        return true;
    }
    }
    return refuse("a value");
}

bool insertRows(QSqlDatabase &db, const TDemoOutlet &demo, const TTableDef &table, const json &rows, const QDate &today,
                TSeedResult *result, QString *error)
{
    const QStringList tenant = tenantColumns(table.level);
    const QVariantList tenantValues{demo.customerId, demo.restaurantId, demo.outletId};
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const json &row = rows[r];
        const QString where = QStringLiteral("%1 row %2").arg(table.name).arg(r + 1);
        if (!row.is_object()) {
            *error = where + QStringLiteral(": not an object");
            return false;
        }
        QStringList columns = tenant;
        QVariantList values = tenantValues.mid(0, tenant.size());
        for (const auto &[name, value] : row.items()) {
            const TColumnDef *column = table.column(fromUtf8(name));
            // Names come from the catalogue only; a member it does not know is a mistake in the file.
            if (!column || column->name != fromUtf8(name)) {
                *error = where + QStringLiteral(": no column \"%1\"").arg(fromUtf8(name));
                return false;
            }
            if (tenant.contains(column->name)) {
                *error = where + QStringLiteral(": %1 comes from the tenant").arg(column->name);
                return false;
            }
            QVariant bound;
            if (!toBindValue(*column, value, &bound, error)) {
                *error = where + QStringLiteral(": ") + *error;
                return false;
            }
            columns << column->name;
            values << bound;
        }
        if (table.name == QLatin1String("POSGeneralSettings") && !columns.contains(QStringLiteral("Working_Date"))) {
            columns << QStringLiteral("Working_Date");
            values << today.toString(Qt::ISODate) + QStringLiteral(" 00:00:00.000");
        }

        QStringList marks;
        for (qsizetype i = 0; i < columns.size(); ++i)
            marks << QStringLiteral("?");
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3) ON CONFLICT DO NOTHING")
                      .arg(table.name, columns.join(QStringLiteral(", ")), marks.join(QStringLiteral(", "))));
        for (const QVariant &v : std::as_const(values))
            q.addBindValue(v);
        if (!q.exec()) {
            *error = where + QStringLiteral(": ") + q.lastError().text().trimmed();
            return false;
        }
        if (q.numRowsAffected() == 1)
            ++result->rowsInserted;
        else
            ++result->rowsAlreadyThere;
    }
    return true;
}

} // namespace

bool loadDemoOutlet(const QString &fileName, TDemoOutlet *demo, QString *error)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(fileName, f.errorString());
        return false;
    }
    const QByteArray bytes = f.readAll();
    json doc = json::parse(bytes.begin(), bytes.end(), nullptr, false);
    if (doc.is_discarded() || !doc.is_object()) {
        *error = QStringLiteral("%1 is not a JSON object").arg(fileName);
        return false;
    }
    for (const char *member : {"tenant", "outlet", "tables"}) {
        if (!doc.contains(member) || !doc.at(member).is_object()) {
            *error = QStringLiteral("%1 needs the objects \"tenant\", \"outlet\" and \"tables\"").arg(fileName);
            return false;
        }
    }
    const json &tenant = doc.at("tenant");
    const json &outlet = doc.at("outlet");
    if (!readId(tenant, "Customer_ID", &demo->customerId, error) ||
        !readId(tenant, "Restaurant_ID", &demo->restaurantId, error) ||
        !readId(tenant, "Outlet_ID", &demo->outletId, error))
        return false;
    const auto text = [&outlet](const char *name) {
        const auto it = outlet.find(name);
        return it != outlet.end() && it->is_string() ? fromUtf8(it->get<std::string>()) : QString();
    };
    demo->restaurantName = text("Restaurant_Name_PL");
    demo->outletName = text("Outlet_Name_PL");
    demo->tables = doc.at("tables");

    const QString backOfficeFile = QFileInfo(fileName).absoluteDir().filePath(QStringLiteral("backoffice.json"));
    QFile bf(backOfficeFile);
    if (bf.open(QIODevice::ReadOnly)) {
        const QByteArray boBytes = bf.readAll();
        const json bo = json::parse(boBytes.begin(), boBytes.end(), nullptr, false);
        if (bo.is_object() && bo.contains("stations") && bo.at("stations").is_array() && !bo.at("stations").empty()) {
            const json &station = bo.at("stations").at(0);
            const auto member = [&station](const char *name) {
                const auto it = station.find(name);
                return it != station.end() && it->is_string() ? fromUtf8(it->get<std::string>()) : QString();
            };
            demo->licenseCode = member("License_Code");
            demo->deviceToken = member("Device_Token");
        }
    }

    for (const auto &[name, rows] : demo->tables.items()) {
        const TTableDef *table = SchemaCatalogue::table(fromUtf8(name));
        if (!table || table->kind != TTableKind::Table || table->name != fromUtf8(name) ||
            table->name.startsWith(QLatin1String("Database"))) {
            *error = QStringLiteral("\"%1\" is no table the demo may fill").arg(fromUtf8(name));
            return false;
        }
        if (!rows.is_array()) {
            *error = QStringLiteral("\"%1\" must hold an array of rows").arg(fromUtf8(name));
            return false;
        }
    }
    // The settings row tells a seeded outlet from a new one.
    const auto settings = demo->tables.find("POSGeneralSettings");
    if (settings == demo->tables.end() || settings->size() != 1) {
        *error = QStringLiteral("the demo needs exactly one POSGeneralSettings row");
        return false;
    }
    return true;
}

bool seedDemoOutlet(QSqlDatabase &db, const TDemoOutlet &demo, const QDate &today, TSeedResult *result, QString *error)
{
    *result = TSeedResult{};
    if (!db.transaction()) {
        *error = db.lastError().text().trimmed();
        return false;
    }
    const auto fail = [&](const QString &why) {
        db.rollback();
        *error = why;
        return false;
    };

    QSqlQuery q(db);
    q.prepare(QStringLiteral(
        "SELECT 1 FROM POSGeneralSettings WHERE Customer_ID = ? AND Restaurant_ID = ? AND Outlet_ID = ?"));
    q.addBindValue(demo.customerId);
    q.addBindValue(demo.restaurantId);
    q.addBindValue(demo.outletId);
    if (!q.exec())
        return fail(q.lastError().text().trimmed());
    if (q.next()) {
        db.rollback();
        return true;
    }

    for (const auto &[name, rows] : demo.tables.items()) {
        const TTableDef *table = SchemaCatalogue::table(fromUtf8(name));
        QString why;
        if (!insertRows(db, demo, *table, rows, today, result, &why))
            return fail(why);
        ++result->tables;
    }
    if (!db.commit())
        return fail(db.lastError().text().trimmed());
    result->seeded = true;
    return true;
}

bool writeStationSettings(TSettingsTree &tree, const TDemoOutlet &demo, const TStationSetup &setup,
                          QStringList *written, QString *error)
{
    // This station's cash box: the first cash-box account of the demo chart.
    QString cashBox;
    const auto coa = demo.tables.find("CustomersCOA");
    if (coa != demo.tables.end()) {
        qint64 lowest = 0;
        for (const json &row : *coa) {
            const auto it = row.find("Account_ID");
            const qint64 id = it != row.end() && it->is_number_integer() ? it->get<qint64>() : 0;
            if (id >= 10102001 && id <= 10102999 && (lowest == 0 || id < lowest))
                lowest = id;
        }
        if (lowest > 0)
            cashBox = QString::number(lowest);
    }

    struct Entry {
        TSetting setting;
        QString value;
        // Where the database and the sandbox are: whoever runs the seed started them, so these follow
        // every run. Everything else is written only where it is missing.
        bool followsEveryRun = false;
    };
    using S = TSetting;
    const QList<Entry> entries{
        {S::Customer_ID, QString::number(demo.customerId)},
        {S::Restaurant_ID, QString::number(demo.restaurantId)},
        {S::Outlet_ID, QString::number(demo.outletId)},
        {S::Restaurant_Name_PL, demo.restaurantName},
        {S::Outlet_Name_PL, demo.outletName},
        {S::Cashbox_Account_ID, cashBox},
        {S::License_Code, demo.licenseCode},
        {S::Device_Token, demo.deviceToken},
        {S::Database_Source, DbConnection::formatSource(setup.dbHost, setup.dbPort), true},
        {S::Database_Catalog, setup.dbName, true},
        {S::Database_UserName, setup.dbUser, true},
        {S::Database_Password, setup.dbPassword, true},
        {S::Api_Base_Url, setup.apiUrl, true},
        {S::Api_Local_Url, setup.apiUrl, true},
        // The demo slideshow, shown once a second monitor is there.
        {S::UseImagesDisplay, setup.slidesFolder.isEmpty() ? QString() : QStringLiteral("1")},
        {S::ImagesFolder, setup.slidesFolder},
        {S::SecondsToSwitch, setup.slidesFolder.isEmpty() ? QString() : QStringLiteral("5")},
        // Without a printer the tax invoice, the checks and the chits of the demo become PDF files.
        {S::This_Station_Printer, setup.pdfFolder.isEmpty() ? QString() : QStringLiteral("PDF:") + setup.pdfFolder},
    };
    for (const Entry &e : entries) {
        if (e.value.isEmpty())
            continue;
        if (tree.has(e.setting) && (!e.followsEveryRun || tree.text(e.setting) == e.value))
            continue;
        if (!tree.set(e.setting, e.value, error))
            return false;
        *written << SettingKeys::path(e.setting);
    }
    return true;
}
