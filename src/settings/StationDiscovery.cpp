/*
 * Builds this station's discovery environment from its stored scan-subnets setting, passing an
 * empty text when no data module is given.
 */
#include "settings/StationDiscovery.h"

#include "core/RegistrySettingsUnit.h"
#include "data/DataUnit1.h"

TDiscoveryEnvironment StationDiscoveryEnvironment(TDataModule1 *dataModule)
{
    const QString setting = dataModule ? dataModule->SettingsTree().text(TSetting::Scan_Subnets) : QString();
    return TDiscoveryEnvironment::standard(setting);
}
