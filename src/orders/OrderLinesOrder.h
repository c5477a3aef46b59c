// The order an order's lines are listed in, as SQL: the orders screen reads them in it and the engine tells where a
// line it adds goes in it.
#pragma once

#include <QString>

// Fee lines last, then by seat, the lines not yet sent before those sent, by name (no name last) and by id.
namespace OrderLinesOrder {

// The category kind of fee lines.
inline const QString FeesKind = QStringLiteral("Fees");

// The terms of an ORDER BY over OrdersDetails rows under `alias` (a table name or alias; empty: none).
QString orderBy(const QString &alias = QString());
// A condition: the line under `earlier` comes before the line under `line` in that order (both OrdersDetails rows).
QString comesBefore(const QString &earlier, const QString &line);
// The version of an OrdersDetails row under `alias`: the transaction that last wrote it (a new one with every
// write), as a number. Summed over an order's lines with their count (TOrderLinesStamp) it tells whether anyone
// changed them.
QString rowVersion(const QString &alias = QString());

} // namespace OrderLinesOrder
