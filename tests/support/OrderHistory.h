// An outlet's past, written straight into the order tables: settled orders of many working days, and a large menu.
#pragma once

#include "core/Tenant.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>

namespace OrderHistory {

// What SeedSettledOrders writes.
struct TSettledOrders {
    int Orders = 0;   // orders in all
    int PerDay = 400; // orders per working day; the days run up to and including LastDay
    QDate LastDay;    // the last working date of the history
    int LinesPerOrder = 3;
    qint64 FirstMasterId = 0; // 0: above every order, line and payment id the tables already hold
};

// Settled, uploaded orders of `tenant`, each with its lines (one a sent complimentary line in every 20th
// order), one payment, and an after-kitchen void and a reopen record in every 50th order; dine-in, takeaway,
// delivery and company orders in turn, every 40th force-closed. The outlet's counters are moved past the
// ids written, so that orders taken afterwards get new ones. Statistics are gathered afterwards, as an
// outlet's server has them. False, with the database's message, when a statement fails.
bool SeedSettledOrders(QSqlDatabase db, const TTenant &tenant, const TSettledOrders &orders, QString *why = nullptr);

// `count` active, published items of the restaurant in the category `categoryId` (which must exist), named
// "Menu item N", with ids from `firstItemId` on.
bool SeedMenuItems(QSqlDatabase db, qint64 customerId, qint64 restaurantId, qint64 categoryId, int count,
                   qint64 firstItemId, QString *why = nullptr);

// The same in the category the orders screen opens on: the first active one of the restaurant's default menu.
bool SeedMenuItemsInOpeningCategory(QSqlDatabase db, qint64 customerId, qint64 restaurantId, int count,
                                    qint64 firstItemId, QString *why = nullptr);

} // namespace OrderHistory
