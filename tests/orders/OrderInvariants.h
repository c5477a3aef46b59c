/*
 * Checks a test outlet's order tables for rules that hold only between complete operations, and
 * returns each broken rule as one readable line. violations() opens one read-only repeatable-read
 * transaction, reads every order header of the outlet together with totals of its lines and
 * payments, and recomputes its money columns with the engine's fee and tax helpers. It then looks
 * for rows without their order, void audits with the wrong order number, counters behind the ids
 * drawn from them, and tables whose occupied flag does not match their open dine-in orders, before
 * committing. The helpers in detail build the outlet filter and the join condition that every
 * query shares.
 */
#pragma once

// What must hold of the test outlet's order tables whenever no operation is half done, checked by the
// tests that run terminals as processes and kill them. The totals an operation recalculates are worked
// out again with the engine's own calculation, from the lines and the header's own inputs.

#include "orders/FeeCalculatorHelperUnit.h"
#include "orders/TaxCalculatorHelperUnit.h"
#include "support/OrderTestOutlet.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>

namespace OrderInvariants {

// The outlet whose orders are checked, with the VAT and currency decimals its totals were worked out with.
struct TCheckedOutlet {
    // Each member defaults to the shared test outlet, so callers pass an outlet only to check
    // another one.
    qint64 CustomerId = OrderTestOutlet::CustomerId;
    qint64 RestaurantId = OrderTestOutlet::RestaurantId;
    qint64 OutletId = OrderTestOutlet::OutletId;
    TOrderEngineContext Context = OrderTestOutlet::context();
};

namespace detail {

inline QString tenant(const QString &alias, const TCheckedOutlet &outlet)
{
    // The ids are numbers placed with arg, and the alias comes from the queries below, so the
    // filter is plain SQL text.
    return QStringLiteral("%1.Customer_ID=%2 AND %1.Restaurant_ID=%3 AND %1.Outlet_ID=%4")
        .arg(alias)
        .arg(outlet.CustomerId)
        .arg(outlet.RestaurantId)
        .arg(outlet.OutletId);
}

// The same rows of another table of the same outlet.
inline QString sameOutlet(const QString &a, const QString &b)
{
    // Master_ID is part of the condition, so a row is paired only with its own order, not with any
    // order of the outlet.
    return QStringLiteral("%1.Customer_ID=%2.Customer_ID AND %1.Restaurant_ID=%2.Restaurant_ID AND "
                          "%1.Outlet_ID=%2.Outlet_ID AND %1.Master_ID=%2.Master_ID")
        .arg(a, b);
}

inline TMoney money(const QSqlQuery &q, const char *column)
{
    // The column is read by name from the current row of the query.
    return TMoney::fromVariant(q.value(QLatin1String(column)));
}

} // namespace detail

// Every broken rule, one line each; empty when the tables hold only whole operations. All of it is read
// in one snapshot. `sequenceStart` is the "OrdersMaster_Seq" counter before the first order was opened.
inline QStringList violations(QSqlDatabase db, qint64 sequenceStart = 0, const TCheckedOutlet &outlet = {})
{
    using detail::money;
    using detail::sameOutlet;
    // Binds the outlet once, so each query only names the alias to filter.
    const auto tenant = [&outlet](const QString &alias) { return detail::tenant(alias, outlet); };
    QStringList out;
    QSqlQuery q(db);
    // A failed query becomes a line of the result and makes its section skip, while the later
    // sections still run.
    auto run = [&](const QString &sql) {
        if (!q.exec(sql)) {
            out << QStringLiteral("query failed: %1: %2").arg(q.lastError().text(), sql);
            return false;
        }
        return true;
    };
    // Without the snapshot nothing is read; the failure line is the whole answer.
    if (!run(QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY")))
        return out;

    const TOrderEngineContext &ctx = outlet.Context;
    qint64 orders = 0;
    qint64 maxMaster = 0;
    // Two lateral subqueries give each order its line count, the sums of taxed price, selective
    // tax and cost, the unsent lines, and its payment count and total; COALESCE makes the sums 0
    // for an order without rows.
    if (run(QStringLiteral(
                "SELECT om.Master_ID, om.Order_Seq, om.Financial_Status, om.Kitchen_Status, om.Order_PayOption, "
                "om.Order_ItemsQty, om.Value_Grand, om.Delivery_Charges, om.Value_With_Delivery_Charges, om.Discount, "
                "om.Value_After_Discount, COALESCE(om.Extra_Fees_Json, '') AS Fees, om.Value_ExtraFees, om.Tax_VAT, "
                "om.Value_Net, om.Value_Net_Without_VAT, COALESCE(om.Tax_Summary_Json, '') AS Summary, "
                "om.Order_Selective_TAX, om.Tentative_Cost, COALESCE(om.Order_Tips, 0) AS Tips, om.Order_Covers, "
                "(om.Closing_Locked_By IS NOT NULL AND om.Closing_Locked_At IS NOT NULL) AS Lock_Set, "
                "(om.Closing_Locked_By IS NULL AND om.Closing_Locked_At IS NULL) AS Lock_Clear, "
                "l.n AS Lines, l.grand AS Lines_Grand, l.sel AS Lines_Tax, l.cost AS Lines_Cost, l.unsent AS Unsent, "
                "p.n AS Payments, p.total AS Paid "
                "FROM OrdersMaster om "
                "CROSS JOIN LATERAL (SELECT COUNT(*) AS n, COALESCE(SUM(od.Item_TaxedPrice), 0) AS grand, "
                "COALESCE(SUM(od.Item_Selective_Tax_Amount), 0) AS sel, COALESCE(SUM(od.Item_Cost), 0) AS cost, "
                "COUNT(*) FILTER (WHERE od.isSent = 0) AS unsent FROM OrdersDetails od WHERE %2) l "
                "CROSS JOIN LATERAL (SELECT COUNT(*) AS n, COALESCE(SUM(p.Amount), 0) AS total FROM OrdersPayments p "
                "WHERE %3) p "
                "WHERE %1 ORDER BY om.Master_ID")
                .arg(tenant(QStringLiteral("om")), sameOutlet(QStringLiteral("od"), QStringLiteral("om")),
                     sameOutlet(QStringLiteral("p"), QStringLiteral("om"))))) {
        while (q.next()) {
            const qint64 id = q.value(QStringLiteral("Master_ID")).toLongLong();
            ++orders;
            // With distinct ids starting at 1, the count of orders equals the highest id only when
            // no id is missing, which is checked after the loop.
            maxMaster = std::max(maxMaster, id);
            auto fail = [&](const QString &what) { out << QStringLiteral("order %1: %2").arg(id).arg(what); };
            // The message shows both amounts to 4 decimals.
            auto same = [&](const char *what, TMoney stored, TMoney expected) {
                if (stored != expected)
                    fail(QStringLiteral("%1 is %2, expected %3")
                             .arg(QLatin1String(what), stored.toString(4), expected.toString(4)));
            };
            const QString status = q.value(QStringLiteral("Financial_Status")).toString();
            const qint64 lines = q.value(QStringLiteral("Lines")).toLongLong();
            const qint64 payments = q.value(QStringLiteral("Payments")).toLongLong();
            const int seq = q.value(QStringLiteral("Order_Seq")).toInt();
            // Order numbers run from 1 to 1000 and wrap: with sequenceStart 998, order id 2 gets
            // (998 + 2 - 1) % 1000 + 1 = 1000 and order id 3 gets 1.
            if (seq != int((sequenceStart + id - 1) % 1000) + 1)
                fail(QStringLiteral("order number %1 was not drawn with the order id").arg(seq));
            // Any status outside these four is the mark of an operation caught halfway.
            if (!QStringList{QStringLiteral("Open"), QStringLiteral("Check"), QStringLiteral("Locked for Closing"),
                             QStringLiteral("Closed")}
                     .contains(status))
                fail(QStringLiteral("status \"%1\" is visible to another connection").arg(status));

            // A forced-closed order must be Closed with the same pay option, hold no lines or
            // payments, and have every amount and count at zero; the rest of the checks do not
            // apply to it.
            if (q.value(QStringLiteral("Kitchen_Status")).toString() == QLatin1String("Forced Closed")) {
                if (status != QLatin1String("Closed") ||
                    q.value(QStringLiteral("Order_PayOption")).toString() != QLatin1String("Forced Closed"))
                    fail(QStringLiteral("force closed but %1").arg(status));
                if (lines || payments)
                    fail(QStringLiteral("force closed with %1 lines and %2 payments").arg(lines).arg(payments));
                for (const char *c : {"Value_Grand", "Delivery_Charges", "Value_With_Delivery_Charges", "Discount",
                                      "Value_After_Discount", "Value_ExtraFees", "Tax_VAT", "Value_Net",
                                      "Value_Net_Without_VAT", "Order_Selective_TAX", "Tentative_Cost", "Tips"})
                    same(c, money(q, c), TMoney());
                if (q.value(QStringLiteral("Order_ItemsQty")).toInt() ||
                    q.value(QStringLiteral("Order_Covers")).toInt())
                    fail(QStringLiteral("force closed with counts left"));
                continue;
            }

            // The item quantity is compared with the number of line rows, not with a sum of
            // quantities.
            if (q.value(QStringLiteral("Order_ItemsQty")).toLongLong() != lines)
                fail(QStringLiteral("Order_ItemsQty %1 for %2 lines")
                         .arg(q.value(QStringLiteral("Order_ItemsQty")).toLongLong())
                         .arg(lines));
            const TMoney grand = money(q, "Value_Grand");
            const TMoney delivery = money(q, "Delivery_Charges");
            const TMoney discount = money(q, "Discount");
            same("Value_Grand", grand, money(q, "Lines_Grand"));
            same("Order_Selective_TAX", money(q, "Order_Selective_TAX"), money(q, "Lines_Tax"));
            same("Tentative_Cost", money(q, "Tentative_Cost"), money(q, "Lines_Cost"));
            same("Value_With_Delivery_Charges", money(q, "Value_With_Delivery_Charges"), grand + delivery);
            // The discount stays as it was given, also above what a void or a move left of the order; the
            // figures take no more of it than the goods and the delivery charge.
            if (discount.isNegative())
                fail(QStringLiteral("discount %1 below 0").arg(discount.toString(3)));
            // The upper bound is never below 0, so the range given to std::clamp stays valid; with
            // goods 10, delivery 2 and discount 15 the applied discount is 12 and the value after
            // discount is 0.
            const TMoney applied = std::clamp(discount, TMoney(), std::max(TMoney(), grand + delivery));
            same("Value_After_Discount", money(q, "Value_After_Discount"), grand + delivery - applied);

            // The fees are recalculated from the stored fee JSON, the goods and the applied
            // discount, and the recalculated JSON then feeds the tax calculation.
            const TRecalculatedFees fees =
                RecalculateFeesJson(q.value(QStringLiteral("Fees")).toString(), grand, applied,
                                    ctx.Sales_VAT_Percentage, ctx.Currency_Decimals);
            TOrderTaxContext tax;
            tax.ValueGrand = grand;
            tax.DeliveryCharges = delivery;
            tax.Discount = applied;
            tax.OutletVATPercentage = ctx.Sales_VAT_Percentage;
            tax.CurrencyDecimals = ctx.Currency_Decimals;
            const TOrderTaxSummary summary = CalculateOrderTax(tax, ParseFeeTaxInputs(fees.ExtraFeesJson));
            // Stored amounts are compared with the engine's results rounded to 3 decimals; the tax
            // summary JSON is compared as an exact string.
            same("Value_ExtraFees", money(q, "Value_ExtraFees"), RoundMoney(fees.ValueExtraFees, 3));
            same("Tax_VAT", money(q, "Tax_VAT"), RoundMoney(summary.VATTax, 3));
            same("Value_Net", money(q, "Value_Net"), RoundMoney(summary.TotalNetInclusive, 3));
            same("Value_Net_Without_VAT", money(q, "Value_Net_Without_VAT"), RoundMoney(summary.TotalVATExclusive, 3));
            if (q.value(QStringLiteral("Summary")).toString() != summary.TaxSummaryJson)
                fail(QStringLiteral("Tax_Summary_Json %1, expected %2")
                         .arg(q.value(QStringLiteral("Summary")).toString(), summary.TaxSummaryJson));

            // Payments belong only to closed orders; a closed one needs at least one payment
            // totalling its net value plus tips, and at least one line with none left unsent.
            if (payments > 0 && status != QLatin1String("Closed"))
                fail(QStringLiteral("%1 payments on an order in status \"%2\"").arg(payments).arg(status));
            if (status == QLatin1String("Closed")) {
                if (payments == 0)
                    fail(QStringLiteral("closed without payments"));
                same("payments of the closed order", money(q, "Paid"), money(q, "Value_Net") + money(q, "Tips"));
                if (lines == 0 || q.value(QStringLiteral("Unsent")).toLongLong() > 0)
                    fail(QStringLiteral("closed with %1 lines, %2 of them unsent")
                             .arg(lines)
                             .arg(q.value(QStringLiteral("Unsent")).toLongLong()));
            }
            const bool locked = status == QLatin1String("Locked for Closing");
            // Both lock columns must be set while the status is "Locked for Closing" and both
            // empty otherwise; one set and one empty fails in every status.
            if (locked ? !q.value(QStringLiteral("Lock_Set")).toBool()
                       : !q.value(QStringLiteral("Lock_Clear")).toBool())
                fail(QStringLiteral("closing lock columns do not match status \"%1\"").arg(status));
        }
    }
    // Also fires when ids skip a number or when no order was read but an id was.
    if (orders != maxMaster)
        out << QStringLiteral("%1 orders but the highest order id is %2").arg(orders).arg(maxMaster);

    // Rows that only make sense beside their order.
    const struct {
        const char *table;
        const char *key;
    } owned[] = {{"OrdersDetails", "Detail_ID"},
                 {"OrdersPayments", "Payment_ID"},
                 {"AfterKitchenVoids", "AKV_ID"},
                 {"ReOpenedOrders", "ROO_ID"},
                 {"ReadyToPrint", "RTP_ID"}};
    // Each row of these tables must find a header with the same outlet and Master_ID.
    for (const auto &o : owned) {
        if (run(QStringLiteral("SELECT x.%2 FROM %1 x WHERE %3 AND NOT EXISTS (SELECT 1 FROM OrdersMaster om "
                               "WHERE %4)")
                    .arg(QLatin1String(o.table), QLatin1String(o.key), tenant(QStringLiteral("x")),
                         sameOutlet(QStringLiteral("om"), QStringLiteral("x"))))) {
            while (q.next())
                out << QStringLiteral("%1 %2 without its order").arg(QLatin1String(o.table), q.value(0).toString());
        }
    }
    // A void audit has to carry the order number of the order it belongs to.
    if (run(QStringLiteral("SELECT x.AKV_ID FROM AfterKitchenVoids x JOIN OrdersMaster om ON %1 "
                           "WHERE %2 AND x.Master_Seq <> om.Order_Seq")
                .arg(sameOutlet(QStringLiteral("om"), QStringLiteral("x")), tenant(QStringLiteral("x"))))) {
        while (q.next())
            out << QStringLiteral("void audit %1 names another order number").arg(q.value(0).toString());
    }

    // Each counter stands at or above every id drawn from it; the order id and number exactly at the last.
    const struct {
        const char *kind;
        const char *table;
        const char *key;
    } counters[] = {{"OrdersMaster_ID", "OrdersMaster", "Master_ID"}, {"OrdersDetail_ID", "OrdersDetails", "Detail_ID"},
                    {"Payment_ID", "OrdersPayments", "Payment_ID"},   {"AKV_ID", "AfterKitchenVoids", "AKV_ID"},
                    {"ROO_ID", "ReOpenedOrders", "ROO_ID"},           {"RTP_ID", "ReadyToPrint", "RTP_ID"}};
    for (const auto &c : counters) {
        // A missing counter row reads as 0, so it fails whenever its table already holds ids.
        if (run(QStringLiteral("SELECT (SELECT Counter_Value FROM OutletsCounters x WHERE %1 AND Counter_Kind='%2'), "
                               "(SELECT COALESCE(MAX(%4), 0) FROM %3 x WHERE %1)")
                    .arg(tenant(QStringLiteral("x")), QLatin1String(c.kind), QLatin1String(c.table),
                         QLatin1String(c.key))) &&
            q.next()) {
            const qint64 counter = q.value(0).toLongLong();
            const qint64 highest = q.value(1).toLongLong();
            // Only the order id counter must equal the highest id; the others may stand above it,
            // since ids can be drawn without a row surviving.
            const bool exact = qstrcmp(c.kind, "OrdersMaster_ID") == 0;
            if (exact ? counter != highest : counter < highest)
                out << QStringLiteral("counter %1 is %2, the highest id is %3")
                           .arg(QLatin1String(c.kind))
                           .arg(counter)
                           .arg(highest);
        }
    }
    if (run(QStringLiteral("SELECT Counter_Value FROM OutletsCounters x WHERE %1 AND Counter_Kind='OrdersMaster_Seq'")
                .arg(tenant(QStringLiteral("x")))) &&
        q.next()) {
        // The counter keeps the last number modulo 1000, so after number 1000 it holds 0; with no
        // orders it must still be at sequenceStart.
        const qint64 last = maxMaster ? (sequenceStart + maxMaster - 1) % 1000 + 1 : sequenceStart;
        if (q.value(0).toLongLong() != last % 1000)
            out << QStringLiteral("counter OrdersMaster_Seq is %1 after order number %2")
                       .arg(q.value(0).toLongLong())
                       .arg(last);
    }

    // A table is taken exactly while one unsettled dine-in order sits at it.
    if (run(QStringLiteral("SELECT dt.DT_ID, dt.isOccupied, (SELECT COUNT(*) FROM OrdersMaster om WHERE %2 AND "
                           "om.Order_Kind = 1 AND om.DT_ID = dt.DT_ID AND om.Financial_Status <> 'Closed') "
                           "FROM DinnerTables dt WHERE %1 ORDER BY dt.DT_ID")
                .arg(tenant(QStringLiteral("dt")), tenant(QStringLiteral("om"))))) {
        while (q.next()) {
            const int occupied = q.value(1).toInt();
            const qint64 seated = q.value(2).toLongLong();
            // More than one unsettled dine-in order at a table fails, and so does an isOccupied
            // that is not 1 with exactly one order and 0 otherwise.
            if (seated > 1 || occupied != (seated == 1 ? 1 : 0))
                out << QStringLiteral("table %1: isOccupied %2 with %3 unsettled orders")
                           .arg(q.value(0).toLongLong())
                           .arg(occupied)
                           .arg(seated);
        }
    }
    // Ends the read-only snapshot; a failed COMMIT is reported like any other query.
    run(QStringLiteral("COMMIT"));
    return out;
}

} // namespace OrderInvariants
