// What the order engine's sources share: the refusal texts several operations give and the tenant filter of the
// engine's statements. Internal to the engine: nothing outside src/orders includes it.
#pragma once

#include "orders/SharedOrderFunctionsHelperUnit.h"

#include <QString>

namespace OrderEngine {

inline const QString TextOrderMissing = QStringLiteral("The order does not exist in this outlet.");
inline const QString TextOrderGone = QStringLiteral("The order no longer exists in this outlet.");
inline const QString TextNotOpen = QStringLiteral("The order is no longer Open.");
inline const QString TextFinancialRecords =
    QStringLiteral("This order has financial records. Refresh the screen and try again.");

// An engine statement with "{TENANT}" written out.
inline QString tenantSql(const char *sql)
{
    return TSharedOrderFunctionsHelper::TenantSql(QString::fromUtf8(sql));
}

} // namespace OrderEngine
