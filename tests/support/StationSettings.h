// A station's settings file for tests.
#pragma once

#include "core/DbConnection.h"

#include <QString>

class SandboxBackOffice;
class TSettingsTree;

// A station's settings file for tests: the sandbox's tenant and station identity, both API addresses
// at the sandbox and "Database Local" at `db` (with its other servers), as the installation and the demo seed write
// them.
namespace StationSettings {

inline const QString RestaurantName = QStringLiteral("Station Restaurant");
inline const QString OutletName = QStringLiteral("Station Outlet");

void write(TSettingsTree &tree, const TDbConnectionParams &db, const SandboxBackOffice &sandbox);

} // namespace StationSettings
