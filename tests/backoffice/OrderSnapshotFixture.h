/*
 * Builds the seed SQL once and replays it on demand: seed runs every statement of statements() in
 * order through exec, which logs the failing SQL with the driver's error and stops the run. The
 * rows insert literal key values rather than the constants, so the constants and the SQL text must
 * be kept in step by hand. setLocalZone swaps the process's time zone so that timestamps are
 * written with another zone's offsets.
 */
#pragma once

// One settled dine-in order of an outlet whose ids lie beyond 2^53, with two payments, five lines
// (add-on lists "5, 7", "", "15,x,12", "3,3" and NULL), a void after the kitchen send and a reopen;
// plus rows of the same order id under other tenant keys, which the snapshot must never pick up.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QtTest>
#include <cstdint>
#include <ctime>

namespace OrderSnapshotFixture {

// The bystander rows use 9007199254740992, one less than this id and exactly the value a trip
// through double yields, so any reader that rounds the key through a double matches the wrong
// tenant's rows.
constexpr int64_t CustomerID = 9007199254740993LL; // 2^53 + 1: a double would make it ...992
constexpr int64_t RestaurantID = 42;
// Bystander rows differ from the real order only by outlet 8, restaurant 43 or the customer id
// just below this one.
constexpr int64_t OutletID = 7;
// Every row, bystanders included, shares this Master_ID, so only the three tenant keys can tell
// the snapshot's rows from the others.
constexpr int64_t MasterID = 9223372036854775807LL; // the largest 64-bit id

inline const QStringList &statements()
{
    static const QStringList sql{
        // The order.
        QStringLiteral(
            "INSERT INTO OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Order_Seq, Order_Kind,"
            " Working_Date, Open_DateTime, Close_DateTime, Waiter_Name, Cashier_Name, DT_ID, Financial_Status,"
            " Kitchen_Status, Order_PayOption, Order_Upper_Line, Order_Downer_Line, Master_Remarks, Order_ItemsQty,"
            " Value_Grand, Value_With_Delivery_Charges, Discount, Discount_Remarks, Value_After_Discount, Tax_VAT,"
            " Value_Net, Value_Net_Without_VAT, Account_ID, Order_Covers, Order_Tips, Tentative_Cost,"
            " Extra_Fees_Json, Tax_Summary_Json)"
            " VALUES (9007199254740993, 42, 7, 9223372036854775807, 17, 1,"
            " '2024-03-05 00:00:00', '2024-03-05 12:34:56.007', '2024-03-05 13:05:00.120', 'Sami',"
            " 'سارة', 3, 'Closed', 'Pending', 'Split Payments', 'Terrace', 'T4',"
            " E'No \"ice\"\\nback\\\\slash \\t tab 😀', 5, 1234.500, 1234.500, 0.250, NULL, 1234.250,"
            " 160.989, 1234.250, 1073.261, 0, 4, NULL, 12.345, NULL, '[]')"),
        QStringLiteral(
            "INSERT INTO OrdersPayments (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Payment_ID, Working_Date,"
            " Order_PayOption, Account_ID, Account_Name, Amount, Cashier_Name) VALUES"
            " (9007199254740993, 42, 7, 9223372036854775807, 502, '2024-03-05', 'Card', 1102, 'Mada', 234.250,"
            "  'سارة'),"
            " (9007199254740993, 42, 7, 9223372036854775807, 501, '2024-03-05', 'Cash', 1101, 'Cash Box', 1000,"
            "  'سارة')"),
        QStringLiteral(
            "INSERT INTO OrdersDetails (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Detail_ID, Working_Date,"
            " Added_DateTime, Added_By, Sent_DateTime, Sent_By, Category_Kind, Category_ID, Item_ID, Item_Name_PL,"
            " Item_Name_SL, Item_Cost, Item_Price, Item_Selective_Tax_Amount, Item_TaxedPrice, withRemarks, Remarks,"
            " AddOns_IDs, AddOns_Names_PL, AddOns_Names_SL, isComplementary, isPrinted, isSent, Revenue_Account,"
            " Expenses_Account, Cost_Policy, Recipe_ID, RawItem_ID) VALUES"
            " (9007199254740993, 42, 7, 9223372036854775807, 1001, '2024-03-05', '2024-03-05 12:35:00.001', 'Sami',"
            "  '2024-03-05 12:36:00.500', 'Sami', 'Food', 10, 100, 'Burger', 'برجر', 4.125, 1000.000, 0, 1000.000,"
            "  1, 'well done', '5, 7', 'Cheese#Bacon', 'جبن#لحم', 0, 1, 1, 4001, 5001, 'Recipe', 9007199254740993,"
            "  NULL),"
            " (9007199254740993, 42, 7, 9223372036854775807, 1002, '2024-03-05', '2024-03-05 12:35:00.002', 'Sami',"
            "  NULL, NULL, 'Drinks', 11, 200, 'Tea', 'شاي', 0.300, 6.500, 0, 6.500, 0, NULL, '', NULL, NULL, 0, 0,"
            "  0, 4001, 5001, NULL, NULL, NULL),"
            " (9007199254740993, 42, 7, 9223372036854775807, 1003, '2024-03-05', '2024-03-05 12:35:00.003', 'Sami',"
            "  NULL, NULL, 'Food', 10, 101, 'Salad', 'سلطة', 2.000, 220.000, 0, 220.000, 0, NULL, '15,x,12', NULL,"
            "  NULL, 0, 0, 0, 4001, 5001, NULL, NULL, NULL),"
            " (9007199254740993, 42, 7, 9223372036854775807, 1004, '2024-03-05', '2024-03-05 12:35:00.004', 'Sami',"
            "  NULL, NULL, 'Food', 10, 102, 'Fries', 'بطاطس', 1.000, 8.000, 0, 8.000, 0, NULL, '3,3', NULL, NULL, 0,"
            "  0, 0, 4001, 5001, NULL, NULL, NULL),"
            " (9007199254740993, 42, 7, 9223372036854775807, 1005, '2024-03-05', '2024-03-05 12:35:00.005', 'Sami',"
            "  NULL, NULL, 'Drinks', 11, 201, 'Water - Comp*', 'ماء - تقدمة*', 0.100, 0, 0, 0, 0, NULL, NULL, NULL,"
            "  NULL, 1, 0, 0, 4001, 5001, NULL, NULL, NULL)"),
        // Add-on 15 exists only under another restaurant: for this order it is missing from the menu.
        QStringLiteral(
            "INSERT INTO MenusAddOns (Customer_ID, Restaurant_ID, AddOn_ID, AddOn_Name_PL, AddOn_Name_SL, Price, Cost,"
            " Cost_Policy, Recipe_ID, RawItem_ID, isActive) VALUES"
            " (9007199254740993, 42, 5, 'Cheese', 'جبن', 1.500, 0.400, 'Recipe', 77, NULL, 1),"
            " (9007199254740993, 42, 7, 'Bacon', 'لحم', 2.000, 0.900, NULL, NULL, 88, 1),"
            " (9007199254740993, 42, 12, 'Olives', NULL, NULL, NULL, 'Raw', NULL, NULL, 1),"
            " (9007199254740993, 42, 3, 'Salt', 'ملح', 0, 0.010, NULL, 0, 0, 0),"
            " (9007199254740993, 43, 15, 'Elsewhere', 'هناك', 9.999, 9.999, 'Recipe', 1, 1, 1)"),
        QStringLiteral(
            "INSERT INTO AfterKitchenVoids (Customer_ID, Restaurant_ID, Outlet_ID, AKV_ID, Void_WorkingDate,"
            " Void_DateTime, Void_By, Void_Reason, Master_Seq, Master_ID, Item_ID, Item_Name, Item_Price, isPrinted,"
            " isServed, withRemarks, Remarks, isNoted) VALUES"
            " (9007199254740993, 42, 7, 301, '2024-03-05', '2024-03-05 12:50:10.000', 'Manager', 'Guest changed mind',"
            "  17, 9223372036854775807, 103, 'Steak | ستيك', 45.000, 1, 0, 0, NULL, 0)"),
        QStringLiteral(
            "INSERT INTO ReOpenedOrders (Customer_ID, Restaurant_ID, Outlet_ID, ROO_ID, Master_ID, Working_Date,"
            " ReOpen_DateTime, ReOpen_By, ReOpen_Reason) VALUES"
            " (9007199254740993, 42, 7, 401, 9223372036854775807, '2024-03-05', '2024-03-05 13:01:02.345', 'Manager',"
            "  'Wrong payment')"),

        // The same order id under other keys.
        QStringLiteral(
            "INSERT INTO OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Order_Seq, Order_Kind,"
            " Working_Date) VALUES (9007199254740993, 42, 8, 9223372036854775807, 1, 2, '2024-03-05'),"
            " (9007199254740993, 43, 7, 9223372036854775807, 1, 2, '2024-03-05'),"
            " (9007199254740992, 42, 7, 9223372036854775807, 1, 2, '2024-03-05')"),
        QStringLiteral(
            "INSERT INTO OrdersPayments (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Payment_ID, Working_Date,"
            " Amount) VALUES (9007199254740993, 42, 8, 9223372036854775807, 503, '2024-03-05', 1),"
            " (9007199254740992, 42, 7, 9223372036854775807, 504, '2024-03-05', 1)"),
        QStringLiteral(
            "INSERT INTO OrdersDetails (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Detail_ID, Working_Date,"
            " AddOns_IDs) VALUES (9007199254740993, 42, 8, 9223372036854775807, 1006, '2024-03-05', '5'),"
            " (9007199254740993, 43, 7, 9223372036854775807, 1007, '2024-03-05', '5')"),
        QStringLiteral(
            "INSERT INTO AfterKitchenVoids (Customer_ID, Restaurant_ID, Outlet_ID, AKV_ID, Void_WorkingDate, Master_ID)"
            " VALUES (9007199254740993, 42, 8, 302, '2024-03-05', 9223372036854775807)"),
        QStringLiteral(
            "INSERT INTO ReOpenedOrders (Customer_ID, Restaurant_ID, Outlet_ID, ROO_ID, Master_ID, Working_Date)"
            " VALUES (9007199254740992, 42, 7, 402, 9223372036854775807, '2024-03-05')"),
    };
    // A function-local static, so the list is built on the first call only and every call returns
    // a reference to the same list.
    return sql;
}

// Runs one statement on `db`, returning false on failure instead of failing the test, so the
// caller chooses whether to stop.
inline bool exec(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql)) {
        // The SQL is printed before the error so the log shows which of the long statements
        // failed; the qPrintable buffers live until the end of this full expression.
        qWarning("%s\n%s", qPrintable(sql), qPrintable(q.lastError().text()));
        return false;
    }
    return true;
}

// Stops at the first statement that fails; the statements before it stay applied, since no
// transaction wraps the loop.
inline bool seed(QSqlDatabase db)
{
    for (const QString &sql : statements()) {
        if (!exec(db, sql))
            return false;
    }
    return true;
}

// The process's local time zone from now on (the builder writes offsets of the local zone).
inline void setLocalZone(const QByteArray &ianaId)
{
    // TZ must be set before tzset, because tzset re-reads it so that the C library's local-time
    // conversions use the new zone from then on.
    qputenv("TZ", ianaId);
    tzset();
}

} // namespace OrderSnapshotFixture
