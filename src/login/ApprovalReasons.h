// The reason categories of the actions that need a reason and, where the user may not act alone, a manager's
// approval (reopening an order, voiding after the kitchen send).
#pragma once

#include <QString>

namespace Approvals {

inline const QString ReOpenReasons = QStringLiteral("Re-Open Reasons");
inline const QString VoidReasons = QStringLiteral("Void Reasons");

} // namespace Approvals
