// A working day's orders for the demo outlet, taken through the order engine as the terminal takes them: the screens
// then show what a restaurant's screens show in the middle of a shift.
#pragma once

#include "core/Tenant.h"

#include <QSqlDatabase>
#include <QString>

namespace DayOrders {

// What TakeDayOrders took.
struct TDayOrders {
    int settled = 0; // paid in cash, by card, by a delivery company; one with a discount, one reopened and paid again
    int open = 0;    // a dine-in at a table and a takeaway, still open; one with a line voided after the kitchen
    int voided = 0;  // every line voided after the kitchen, left open
    int forceClosed = 0; // its lines voided, then closed without a payment
};

// On the outlet's working date, when it holds no order yet: dine-in, takeaway, direct-delivery and delivery-company
// orders of the outlet's menu, tables and companies, as listed in TDayOrders, by the demo staff. Leaves a day that
// already has orders as it is (`taken` all zero). False, with the engine's or the database's message, when an order
// cannot be taken.
bool TakeDayOrders(const QSqlDatabase &db, const TTenant &tenant, TDayOrders *taken, QString *why);

} // namespace DayOrders
