/*
 * Turns the settings tree into a TStationSettings in one pass. Optional groups (root identity,
 * Database Local, Local Printer, Two Lines Display) are filled only when the tree has their key,
 * so an absent group stays empty. Endpoints, web pages and the two timing numbers are always read.
 * Timing values that are not numbers are logged with the setting's path.
 */
#include "data/StationSettingsLoader.h"

#include "core/RegistrySettingsUnit.h"
#include "data/DataUnit1.h"

namespace StationSettingsLoader {

TStationSettings Load(const TSettingsTree &tree)
{
    using S = TSetting;
    TStationSettings settings;

    // Without the root key Identity stays nullopt, so the tenant IDs already in use are not
    // cleared by an empty group.
    if (tree.hasKey(TSettingGroup::Root)) {
        TStationSettings::TIdentity identity;
        identity.Customer_ID = tree.text(S::Customer_ID);
        identity.Restaurant_ID = tree.text(S::Restaurant_ID);
        identity.Outlet_ID = tree.text(S::Outlet_ID);
        identity.Restaurant_Name_PL = tree.text(S::Restaurant_Name_PL);
        identity.Outlet_Name_PL = tree.text(S::Outlet_Name_PL);
        identity.Cashbox_Account_ID = tree.text(S::Cashbox_Account_ID);
        identity.Training_Mode = tree.isOn(S::Training_Mode);
        identity.Limit_To_Waiter_Orders = tree.isOn(S::Limit_To_Waiter_Orders);
        identity.Notifications_Language = tree.text(S::Notifications_Language);
        settings.Identity = identity;
    }

    // Read on every load whatever the tree holds; ReadApiEndpointSettings applies its own rules.
    settings.Endpoints = ReadApiEndpointSettings(tree);

    // Every key of the WebPages group gets an entry, so a setting the file lacks appears as an
    // empty, trimmed string rather than being absent from the map.
    for (const TSettingKey &key : SettingKeys::all()) {
        if (key.Group == TSettingGroup::WebPages)
            settings.WebPages.insert(key.Id, tree.text(key.Id).trimmed());
    }

    if (tree.hasKey(TSettingGroup::DatabaseLocal))
        settings.Database = TStationDatabase{tree.text(S::Database_Source), tree.text(S::Database_Catalog),
                                             tree.text(S::Database_UserName), tree.text(S::Database_Password)};

    if (tree.hasKey(TSettingGroup::LocalPrinter))
        settings.ThisStationPrinter = tree.text(S::This_Station_Printer);

    // A missing flag means off rather than a failed connect.
    if (tree.hasKey(TSettingGroup::TwoLinesDisplay))
        settings.PoleDisplay = TStationSettings::TPoleDisplay{tree.isOn(S::Use2LinesDisplay), tree.text(S::ComPort)};

    bool ok = false;
    // The setting is in seconds and the field in milliseconds: 10 becomes 10000.
    settings.InteractiveDeadlineMs = tree.number(S::Interactive_Deadline_Seconds, &ok) * 1000;
    if (!ok)
        qCWarning(lcDataModule).noquote()
            << SettingKeys::path(S::Interactive_Deadline_Seconds) << "is not a number of seconds; 10 are used";

    // `ok` is reused here; number() sets it again for this setting.
    settings.Remote_Approval_Waiting_Period = tree.number(S::Remote_Approval_Waiting_Period, &ok);
    if (!ok)
        qCWarning(lcDataModule).noquote()
            << SettingKeys::path(S::Remote_Approval_Waiting_Period) << "is not a number of seconds; 180 is used";
    return settings;
}

} // namespace StationSettingsLoader
