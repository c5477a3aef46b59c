// The station-settings loader: what the data module takes from this station's settings file at every connect.
#pragma once

#include "api/ApiSettings.h"
#include "core/SettingKeys.h"

#include <QMap>
#include <QString>
#include <optional>

class TSettingsTree;

// The "Database Local" values: the outlet's database server, database and the terminal's login there.
struct TStationDatabase {
    QString Source;
    QString Catalog;
    QString UserName;
    QString Password; // never logged or shown
};

// The station's settings as the file holds them. A group whose key the file does not have is empty: the data module
// keeps the values it had for it.
struct TStationSettings {
    // The root key: the tenant, the names, the cash box and the station's switches.
    struct TIdentity {
        QString Customer_ID;
        QString Restaurant_ID;
        QString Outlet_ID;
        QString Restaurant_Name_PL;
        QString Outlet_Name_PL;
        QString Cashbox_Account_ID;
        bool Training_Mode = false;
        bool Limit_To_Waiter_Orders = false;
        QString Notifications_Language;
    };
    // "Two Lines Display": the pole display.
    struct TPoleDisplay {
        bool Use2LinesDisplay = false;
        QString ComPort;
    };

    std::optional<TIdentity> Identity;
    // The back office's and the local API's addresses and the station's identity towards them, by their own rules.
    TApiEndpointSettings Endpoints;
    // The maker's web pages ("Web Pages"), trimmed; empty: not set.
    QMap<TSetting, QString> WebPages;
    std::optional<TStationDatabase> Database;
    std::optional<QString> ThisStationPrinter; // "Local Printer"
    std::optional<TPoleDisplay> PoleDisplay;
    // How long the cashier waits on the database or the back office before the wait gives up.
    int InteractiveDeadlineMs = 0;
    int Remote_Approval_Waiting_Period = 0;
};

namespace StationSettingsLoader {
// The whole file. A number that is no number reads as its default, with a line in the log naming the setting.
TStationSettings Load(const TSettingsTree &tree);
} // namespace StationSettingsLoader
