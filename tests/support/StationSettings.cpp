/*
 * Writes a fixed list of station settings into a settings tree: identities, licence and addresses
 * come from the sandbox, and the database entries from the connection parameters. Every value goes
 * through the tree's own set, in list order.
 */
#include "support/StationSettings.h"

#include "core/RegistrySettingsUnit.h"
#include "support/SandboxBackOffice.h"

#include <QtTest>

namespace StationSettings {

void write(TSettingsTree &tree, const TDbConnectionParams &db, const SandboxBackOffice &sandbox)
{
    struct TEntry {
        TSetting setting;
        QString value;
    };
    using S = TSetting;
    // One server as "host,port"; several (a primary and its standby) as "host:port" items in their order.
    QString source = DbConnection::formatSource(db.host, db.port);
    // With standbys the single-server form is dropped: host db1 at 5432 with a standby db2 at 5433
    // gives "db1:5432,db2:5433".
    if (!db.otherServers.isEmpty()) {
        QStringList servers{db.host + QLatin1Char(':') + QString::number(db.port)};
        for (const TDbServer &server : db.otherServers)
            servers << server.host + QLatin1Char(':') + QString::number(server.port);
        source = servers.join(QLatin1Char(','));
    }
    // Both API addresses, the base and the local one, get the sandbox's one base URL.
    const QList<TEntry> entries{
        {S::Customer_ID, sandbox.customerId()},
        {S::Restaurant_ID, sandbox.restaurantId()},
        {S::Outlet_ID, sandbox.outletId()},
        {S::Restaurant_Name_PL, RestaurantName},
        {S::Outlet_Name_PL, OutletName},
        {S::License_Code, sandbox.licenseCode()},
        {S::Device_Token, sandbox.deviceToken()},
        {S::Api_Base_Url, sandbox.baseUrl()},
        {S::Api_Local_Url, sandbox.baseUrl()},
        {S::Api_Local_Key, sandbox.localApiKey()},
        {S::Database_Source, source},
        {S::Database_Catalog, db.database},
        {S::Database_UserName, db.user},
        {S::Database_Password, db.password},
    };
    for (const TEntry &e : entries) {
        QString error;
        // The first refused value ends the whole process through qFatal, with the tree's error
        // text.
        if (!tree.set(e.setting, e.value, &error))
            qFatal("cannot write the station settings: %s", qPrintable(error));
    }
}

} // namespace StationSettings
