// What the order tests compare: an engine function's result as "Code | Desc", and a text field of a reply.
#pragma once

#include "orders/SharedOrderFunctionsHelperUnit.h"

#include <QJsonObject>
#include <QString>

namespace OrderResults {

inline const QString OK = QStringLiteral("OK | Everything is OK");

inline QString outcome(const TOrderFunctionResult &r)
{
    return r.Code + QStringLiteral(" | ") + r.Desc;
}

inline QString str(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

} // namespace OrderResults
