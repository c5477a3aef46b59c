#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>

class TSettingsTree;

// The demo outlet file (demo/outlet.json, shared with the sandbox back office):
//   {"tenant": {"Customer_ID": "<id>", "Restaurant_ID": "<id>", "Outlet_ID": "<id>"},
//    "outlet": {"Restaurant_Name_PL": "...", "Outlet_Name_PL": "..."},
//    "tables": {"<Table>": [{"<Column>": value, ...}, ...], ...}}
// Rows leave out the tenant columns (each table's own, by its level) and name columns as the schema
// catalogue spells them. POSGeneralSettings may leave out Working_Date: the seed uses the day it runs.
struct TDemoOutlet {
    qint64 customerId = 0;
    qint64 restaurantId = 0;
    qint64 outletId = 0;
    QString restaurantName;
    QString outletName;
    nlohmann::ordered_json tables;
    // This station's identity towards the back office: the first station of backoffice.json beside
    // the outlet file, the one the sandbox back office knows.
    QString licenseCode;
    QString deviceToken;
};

bool loadDemoOutlet(const QString &fileName, TDemoOutlet *demo, QString *error);

struct TSeedResult {
    bool seeded = false; // false: the outlet's settings row was there already, nothing was written
    int tables = 0;
    int rowsInserted = 0;
    int rowsAlreadyThere = 0; // rows of tables shared with other outlets (same key)
};

// Inserts every demo row, in one transaction, when the outlet's POSGeneralSettings row is missing.
bool seedDemoOutlet(QSqlDatabase &db, const TDemoOutlet &demo, const QDate &today, TSeedResult *result, QString *error);

struct TStationSetup {
    QString dbHost;
    int dbPort = 5432;
    QString dbName;
    QString dbUser;
    QString dbPassword;
    QString apiUrl;
    // The second screen's slides; empty: the slideshow settings are left alone.
    QString slidesFolder;
    // Where the station writes its documents as PDF files while no printer is chosen; empty: left alone.
    QString pdfFolder;
};

// Writes the station's settings for the demo outlet. Where the database and the back office are
// ("Database Local" Source, Catalog, UserName, Password; "Api/Api_Base_Url", "Api Local/Api_Local_Url")
// is written whenever it differs, since whoever runs the seed has just started that database and that
// sandbox; every other value only where it is missing. `written` receives the key and value names
// written (never the values).
bool writeStationSettings(TSettingsTree &tree, const TDemoOutlet &demo, const TStationSetup &setup,
                          QStringList *written, QString *error);
