#include "support/StationSettings.h"

#include "core/RegistrySettingsUnit.h"
#include "support/SandboxBackOffice.h"

#include <QtTest>

namespace StationSettings {

void write(TSettingsTree &tree, const TDbConnectionParams &db, const SandboxBackOffice &sandbox)
{
    struct TEntry {
        QString key;
        QString name;
        QString value;
    };
    const QList<TEntry> entries{
        {TSettingsTree::Root, QStringLiteral("Customer_ID"), sandbox.customerId()},
        {TSettingsTree::Root, QStringLiteral("Restaurant_ID"), sandbox.restaurantId()},
        {TSettingsTree::Root, QStringLiteral("Outlet_ID"), sandbox.outletId()},
        {TSettingsTree::Root, QStringLiteral("Restaurant_Name_PL"), RestaurantName},
        {TSettingsTree::Root, QStringLiteral("Outlet_Name_PL"), OutletName},
        {TSettingsTree::Root, QStringLiteral("License_Code"), sandbox.licenseCode()},
        {TSettingsTree::Root, QStringLiteral("Device_Token"), sandbox.deviceToken()},
        {TSettingsTree::Api, QStringLiteral("Api_Base_Url"), sandbox.baseUrl()},
        {TSettingsTree::ApiLocal, QStringLiteral("Api_Local_Url"), sandbox.baseUrl()},
        {TSettingsTree::ApiLocal, QStringLiteral("Api_Local_Key"), sandbox.localApiKey()},
        {TSettingsTree::DatabaseLocal, QStringLiteral("Source"), DbConnection::formatSource(db.host, db.port)},
        {TSettingsTree::DatabaseLocal, QStringLiteral("Catalog"), db.database},
        {TSettingsTree::DatabaseLocal, QStringLiteral("UserName"), db.user},
        {TSettingsTree::DatabaseLocal, QStringLiteral("Password"), db.password},
    };
    for (const TEntry &e : entries) {
        QString error;
        if (!tree.setValue(e.key, e.name, e.value, &error))
            qFatal("cannot write the station settings: %s", qPrintable(error));
    }
}

} // namespace StationSettings
