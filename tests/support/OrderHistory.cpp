/*
 * Builds an outlet's order history with set-based INSERT ... SELECT statements over
 * generate_series, one statement per table, so thousands of orders cost a handful of round trips.
 * SeedSettledOrders first finds a free id block for each of five tables, then writes master rows,
 * lines, payments, voids and reopen records whose ids, dates and values all derive from the order
 * index i, then raises the outlet's counters and runs ANALYZE. The menu functions write numbered
 * items and link them to a category. Each function stops at the first failing statement and
 * reports it through the optional `why`.
 */
#include "support/OrderHistory.h"

#include <QSqlError>
#include <QSqlQuery>

namespace OrderHistory {

namespace {

// Executes one statement on `db`; on failure fills `why` (when given) with the driver's message
// followed by the statement itself, and on success hands the finished query to `result` so the
// caller can read its rows.
bool run(QSqlDatabase db, const QString &sql, QString *why, QSqlQuery *result = nullptr)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        if (why)
            *why = q.lastError().text() + QStringLiteral("\n") + sql;
        return false;
    }
    if (result)
        *result = std::move(q);
    return true;
}

QString tenantWhere(const TTenant &t)
{
    return QStringLiteral("Customer_ID = %1 AND Restaurant_ID = %2 AND Outlet_ID = %3")
        .arg(t.CustomerId)
        .arg(t.RestaurantId)
        .arg(t.OutletId);
}

// The first id above both the table's ids and its counter.
bool nextId(QSqlDatabase db, const TTenant &t, const QString &table, const QString &column, const QString &counter,
            qint64 *id, QString *why)
{
    // The query takes the larger of the table's highest id for this outlet and the counter's
    // value, each COALESCEd to 0 when there is none; table max 120 and counter 150 give 151, and
    // an empty table with no counter row gives 1.
    QSqlQuery q;
    if (!run(db,
             QStringLiteral("SELECT GREATEST((SELECT COALESCE(MAX(%2), 0) FROM %1 WHERE %3), (SELECT "
                            "COALESCE(MAX(Counter_Value), 0) FROM OutletsCounters WHERE %3 AND Counter_Kind = '%4'))")
                 .arg(table, column, tenantWhere(t), counter),
             why, &q) ||
        !q.next())
        return false;
    *id = q.value(0).toLongLong() + 1;
    return true;
}

} // namespace

bool SeedSettledOrders(QSqlDatabase db, const TTenant &t, const TSettledOrders &o, QString *why)
{
    // Nothing to write: success is returned without touching the database, so the counters are not
    // moved either.
    if (o.Orders <= 0)
        return true;
    // Each variable becomes the first id of its table's block; a non-zero FirstMasterId is taken
    // as given and skips the master lookup, while the other four are always looked up.
    qint64 master = o.FirstMasterId, detail = 0, payment = 0, akv = 0, roo = 0;
    if ((master == 0 && !nextId(db, t, QStringLiteral("OrdersMaster"), QStringLiteral("Master_ID"),
                                QStringLiteral("OrdersMaster_ID"), &master, why)) ||
        !nextId(db, t, QStringLiteral("OrdersDetails"), QStringLiteral("Detail_ID"), QStringLiteral("OrdersDetail_ID"),
                &detail, why) ||
        !nextId(db, t, QStringLiteral("OrdersPayments"), QStringLiteral("Payment_ID"), QStringLiteral("Payment_ID"),
                &payment, why) ||
        !nextId(db, t, QStringLiteral("AfterKitchenVoids"), QStringLiteral("AKV_ID"), QStringLiteral("AKV_ID"), &akv,
                why) ||
        !nextId(db, t, QStringLiteral("ReOpenedOrders"), QStringLiteral("ROO_ID"), QStringLiteral("ROO_ID"), &roo, why))
        return false;

    const int lines = std::max(1, o.LinesPerOrder);
    const QString tenant = QStringLiteral("%1, %2, %3").arg(t.CustomerId).arg(t.RestaurantId).arg(t.OutletId);
    // Order i (0 .. Orders-1): its id, its working day (the last PerDay orders on LastDay, and so on backwards)
    // and its moments on that day.
    const QString orders = QStringLiteral("FROM generate_series(0, %1) i").arg(o.Orders - 1);
    // Integer division groups indexes into days counted back from LastDay: with Orders 1000 and
    // PerDay 400, i 600..999 give offset 0 (LastDay), i 200..599 offset 1, i 0..199 offset 2, so
    // only the oldest day is partial. PerDay is kept at least 1 so the SQL never divides by zero.
    const QString day = QStringLiteral("(DATE '%1' - ((%2 - 1 - i) / %3))")
                            .arg(o.LastDay.toString(Qt::ISODate))
                            .arg(o.Orders)
                            .arg(std::max(1, o.PerDay));
    // Orders open one minute apart from 11:00, wrapping every 600 orders, so i 0 opens at 11:00
    // and i 599 at 20:59; closing, sending, voiding and reopening times are fixed offsets from
    // this.
    const QString opened = day + QStringLiteral(" + TIME '11:00' + (i % 600) * INTERVAL '1 minute'");
    const QString id = QStringLiteral("(%1 + i)").arg(master);
    // True for i 39, 79, 119 and so on; those orders get zero values and status 'Forced Closed',
    // and no lines or payment.
    const QString forced = QStringLiteral("(i % 40 = 39)");
    // Every line sells at 11.500 VAT included, so with 3 lines an order is worth 34.500, of which
    // ROUND(34.5 * 15 / 115, 3) = 4.500 is VAT and 30.000 the value without it.
    const QString value = QStringLiteral("(%1 * 11.500)").arg(lines);

    // Each QString::arg fills the lowest-numbered markers left, so the order of the arg calls
    // decides what %1, %2 ... stand for. The inserted SQL fragments keep a space after every %, as
    // in "i % 600", so a later arg call does not take them for markers.
    const QStringList statements = {
        QStringLiteral(
            "INSERT INTO OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Order_Seq, Order_Kind, "
            "Order_Origin, Working_Date, Open_DateTime, Close_DateTime, Waiter_Name, Cashier_Name, Driver_Name, "
            "DT_ID, Financial_Status, Kitchen_Status, Order_PayOption, Order_Upper_Line, Order_Downer_Line, "
            "Order_ItemsQty, Value_Grand, Value_With_Delivery_Charges, Value_After_Discount, Tax_VAT, Value_Net, "
            "Value_Net_Without_VAT, Account_ID, Customer_Cash, Order_Covers, Tentative_Cost, Tax_Summary_Json, "
            "isUploaded, Uploaded_DateTime) "
            "SELECT %1, %2, i % 1000 + 1, (ARRAY[1, 2, 3, 6])[i % 4 + 1], 1, %3, %4, %4 + INTERVAL '35 minutes', "
            "'Waiter ' || i % 7, 'Cashier ' || i % 3, CASE WHEN i % 4 = 2 THEN 'Driver ' || i % 5 END, "
            "CASE WHEN i % 4 = 0 THEN i % 30 + 1 ELSE 0 END, 'Closed', CASE WHEN %5 THEN 'Forced Closed' ELSE "
            "'Pending' END, CASE WHEN %5 THEN 'Forced Closed' ELSE 'Cash' END, 'Hall ' || i % 4, 'Table ' || i % 30, "
            "CASE WHEN %5 THEN 0 ELSE %6 END, CASE WHEN %5 THEN 0 ELSE %7 END, CASE WHEN %5 THEN 0 ELSE %7 END, "
            "CASE WHEN %5 THEN 0 ELSE %7 END, CASE WHEN %5 THEN 0 ELSE ROUND(%7 * 15 / 115, 3) END, "
            "CASE WHEN %5 THEN 0 ELSE %7 END, CASE WHEN %5 THEN 0 ELSE %7 - ROUND(%7 * 15 / 115, 3) END, "
            "CASE WHEN %5 THEN 0 ELSE 10102001 END, CASE WHEN %5 THEN 0 ELSE 50 END, CASE WHEN %5 THEN 0 ELSE "
            "i % 4 + 1 END, CASE WHEN %5 THEN 0 ELSE %6 * 3.250 END, CASE WHEN %5 THEN NULL ELSE "
            "'{\"Lines\":[{\"Rate\":15,\"Taxable\":' || ROUND(%7 * 100 / 115, 3) || ',\"VAT\":' || "
            "ROUND(%7 * 15 / 115, 3) || '}]}' END, 1, %4 + INTERVAL '1 day' ")
                .arg(tenant, id, day, opened, forced)
                .arg(lines)
                .arg(value) +
            orders,
        QStringLiteral(
            "INSERT INTO OrdersDetails (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Detail_ID, Working_Date, "
            "Added_DateTime, Added_By, Sent_DateTime, Sent_By, Category_Kind, Category_ID, Item_ID, Item_Name_PL, "
            "Item_Name_SL, Item_Cost, Item_Price, Item_TaxedPrice, Item_Qty, isComplementary, isPrinted, isServed, "
            "isSent, Revenue_Account, Expenses_Account) "
            "SELECT %1, %2, %3 + i * %4 + k, %5, %6, 'Waiter ' || i % 7, %6 + INTERVAL '5 minutes', "
            "'Waiter ' || i % 7, 'Food', 1 + k, 100 + (i + k) % 60, 'Dish ' || (i + k) % 60, 'طبق ' || (i + k) % 60, "
            "3.250, CASE WHEN k = 0 AND i % 20 = 0 THEN 0 ELSE 11.500 END, CASE WHEN k = 0 AND i % 20 = 0 THEN 0 "
            "ELSE 11.500 END, 1, CASE WHEN k = 0 AND i % 20 = 0 THEN 1 ELSE 0 END, 1, 1, 1, 40101001, 50101001 ")
                .arg(tenant, id)
                .arg(detail)
                .arg(lines)
                .arg(day, opened) +
            orders + QStringLiteral(", generate_series(0, %1) k WHERE NOT %2").arg(lines - 1).arg(forced),
        QStringLiteral("INSERT INTO OrdersPayments (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Payment_ID, "
                       "Working_Date, Order_PayOption, Account_ID, Account_Name, Amount, Cashier_Name) "
                       "SELECT %1, %2, %3 + i, %4, 'Cash', 10102001, 'Cash Box', %5, 'Cashier ' || i % 3 ")
                .arg(tenant, id)
                .arg(payment)
                .arg(day, value) +
            orders + QStringLiteral(" WHERE NOT %1").arg(forced),
        QStringLiteral("INSERT INTO AfterKitchenVoids (Customer_ID, Restaurant_ID, Outlet_ID, AKV_ID, "
                       "Void_WorkingDate, Void_DateTime, Void_By, Void_Reason, Master_Seq, Master_ID, Item_ID, "
                       "Item_Name, Item_Price, isPrinted, isServed, isNoted, isUploaded) "
                       "SELECT %1, %2 + i / 50, %3, %4 + INTERVAL '10 minutes', 'Manager', 'Guest changed mind', "
                       "i % 1000 + 1, %5, 100 + i % 60, 'Dish ' || i % 60, 11.500, 1, 0, 1, 1 ")
                .arg(tenant)
                .arg(akv)
                .arg(day, opened, id) +
            orders + QStringLiteral(" WHERE i % 50 = 0"),
        QStringLiteral("INSERT INTO ReOpenedOrders (Customer_ID, Restaurant_ID, Outlet_ID, ROO_ID, Master_ID, "
                       "Working_Date, ReOpen_DateTime, ReOpen_By, ReOpen_Reason, isUploaded) "
                       "SELECT %1, %2 + i / 50, %3, %4, %5 + INTERVAL '20 minutes', 'Manager', 'Wrong payment', 1 ")
                .arg(tenant)
                .arg(roo)
                .arg(id, day, opened) +
            orders + QStringLiteral(" WHERE i % 50 = 25"),
    };
    // Statements run in list order, master rows first; the first failure returns at once with
    // `why` holding the driver's message and the SQL.
    for (const QString &sql : statements) {
        if (!run(db, sql, why))
            return false;
    }
    // Orders taken afterwards draw ids above these.
    const QString where = tenantWhere(t);
    // Each counter is raised to no less than the highest id its table was just given: master +
    // Orders - 1 is the last order's id, detail + Orders * lines is one above the last line id,
    // and with Orders 1000 the voids run akv .. akv + 19 while the counter goes to akv + 20.
    const QList<QPair<QString, qint64>> counters = {
        {QStringLiteral("OrdersMaster_ID"), master + o.Orders - 1},
        {QStringLiteral("OrdersDetail_ID"), detail + qint64(o.Orders) * lines},
        {QStringLiteral("Payment_ID"), payment + o.Orders - 1},
        {QStringLiteral("AKV_ID"), akv + o.Orders / 50},
        {QStringLiteral("ROO_ID"), roo + o.Orders / 50},
    };
    // GREATEST only ever raises a counter, so one already above the new value keeps it.
    for (const auto &[kind, last] : counters) {
        if (!run(db,
                 QStringLiteral("UPDATE OutletsCounters SET Counter_Value = GREATEST(Counter_Value, %1) WHERE %2 AND "
                                "Counter_Kind = '%3'")
                     .arg(last)
                     .arg(where, kind),
                 why))
            return false;
    }
    // ANALYZE refreshes the planner's statistics for each table just filled.
    for (const char *table :
         {"OrdersMaster", "OrdersDetails", "OrdersPayments", "AfterKitchenVoids", "ReOpenedOrders"}) {
        if (!run(db, QStringLiteral("ANALYZE %1").arg(QLatin1String(table)), why))
            return false;
    }
    return true;
}

bool SeedMenuItems(QSqlDatabase db, qint64 customerId, qint64 restaurantId, qint64 categoryId, int count,
                   qint64 firstItemId, QString *why)
{
    if (count <= 0)
        return true;
    // Item ids run firstItemId .. firstItemId + count - 1 (500 and 3 give 500, 501, 502); both
    // inserts use this row source, so each item gets exactly one category link.
    const QString rows = QStringLiteral("FROM generate_series(%1, %2) g").arg(firstItemId).arg(firstItemId + count - 1);
    // Prices cycle through 40 values: g 41 gives 5 + 1 + 0.250 = 6.250 for both price and taxed
    // price. The && chain stops at the first failed statement, whose message is then in `why`.
    return run(db,
               QStringLiteral("INSERT INTO MenusItems (Customer_ID, Restaurant_ID, Item_ID, Item_Name_PL, "
                              "Item_Name_SL, Category_Kind, Revenue_Account, Cost_Account, Preparation_Period, "
                              "Dinein_Only, Price, Cost, Selective_TAX_Percentage, Taxed_Price, Under_Promotion, "
                              "Promotion_Price, Promotion_Taxed_Price, Promotion_Full_Day, Allow_Open_Price, isActive, "
                              "isPublished) "
                              "SELECT %1, %2, g, 'Menu item ' || g, 'صنف ' || g, 'Food', 40101001, 50101001, 10, 0, "
                              "5 + g % 40 + 0.250, 2.100, 0, 5 + g % 40 + 0.250, 0, 0, 0, 0, 0, 1, 1 ")
                       .arg(customerId)
                       .arg(restaurantId) +
                   rows,
               why) &&
           run(db,
               QStringLiteral("INSERT INTO MenusItemsInCategories (Customer_ID, Restaurant_ID, Category_ID, Item_ID) "
                              "SELECT %1, %2, %3, g ")
                       .arg(customerId)
                       .arg(restaurantId)
                       .arg(categoryId) +
                   rows,
               why) &&
           run(db, QStringLiteral("ANALYZE MenusItems"), why) &&
           run(db, QStringLiteral("ANALYZE MenusItemsInCategories"), why);
}

bool SeedMenuItemsInOpeningCategory(QSqlDatabase db, qint64 customerId, qint64 restaurantId, int count,
                                    qint64 firstItemId, QString *why)
{
    QSqlQuery first(db);
    // Categories are ordered by display order, then name, then id, the later keys breaking ties so
    // the same category is picked on every run.
    if (!first.exec(QStringLiteral("SELECT c.Category_ID FROM MenusCategories c JOIN Menus m ON m.Customer_ID = "
                                   "c.Customer_ID AND m.Restaurant_ID = c.Restaurant_ID AND m.Menu_ID = c.Menu_ID "
                                   "WHERE c.Customer_ID = %1 AND c.Restaurant_ID = %2 AND c.isActive = 1 AND "
                                   "m.isDefault = 1 ORDER BY c.Display_Order, c.Category_Name_PL, c.Category_ID "
                                   "LIMIT 1")
                        .arg(customerId)
                        .arg(restaurantId))) {
        if (why)
            *why = first.lastError().text();
        return false;
    }
    // A restaurant without a default menu, or whose default menu has no active category, ends here
    // with no item written.
    if (!first.next()) {
        if (why)
            *why = QStringLiteral("the default menu has no active category");
        return false;
    }
    return SeedMenuItems(db, customerId, restaurantId, first.value(0).toLongLong(), count, firstItemId, why);
}

} // namespace OrderHistory
