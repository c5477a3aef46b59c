/*
 * Replays one dine-in order against PostgreSQL the way the order engine does it, from opening to a
 * split-payment close, with prepared statements sent in batches. The constructor prepares every
 * statement once and records how many outlet ids each takes; queue puts those ids in front of the
 * rest of the parameters and hands the call to the pipe, and sync sends everything queued and
 * returns the results in queue order, which order() then reads by index. Amounts are worked out
 * with the engine's own money, fee and tax helpers, so the written figures match what the engine
 * would write. Each operation is timed through Timer, and every check that fails ends the run.
 */
#include "FloorOrders.h"

#include "orders/FeeCalculatorHelperUnit.h"
#include "orders/TaxCalculatorHelperUnit.h"
#include "orders/VoidHelper.h"
#include "support/OrderTestOutlet.h"

#include <QDateTime>
#include <algorithm>

namespace OrderBench {

namespace {

// The outlet's ids come first: $1..$3, or as many of them as `tenant` says.
const struct {
    const char *name;
    const char *sql;
    // Number of leading parameters filled from the outlet's ids: 3 gives customer, restaurant and
    // outlet as $1..$3, 2 only the first two, 0 none; the statement's own parameters are numbered
    // from the next one, as in LockTable, where the table id is $4.
    int tenant = 3;
} Statements[] = {
    {"Begin", "BEGIN", 0},
    {"Commit", "COMMIT", 0},
    {"LockTable", "SELECT isOccupied FROM DinnerTables WHERE Customer_ID=$1 AND Restaurant_ID=$2 AND Outlet_ID=$3 "
                  "AND DT_ID=$4 FOR UPDATE"},
    {"ReadClock", "SELECT LOCALTIMESTAMP(3), Working_Date FROM POSGeneralSettings WHERE Customer_ID=$1 AND "
                  "Restaurant_ID=$2 AND Outlet_ID=$3 FOR SHARE"},
    {"ReadEventTime", "SELECT LOCALTIMESTAMP(3)", 0},
    {"DrawCounter", "UPDATE OutletsCounters SET Counter_Value=Counter_Value + 1 WHERE Customer_ID=$1 AND "
                    "Restaurant_ID=$2 AND Outlet_ID=$3 AND Counter_Kind=$4 AND Counter_Value >= 0 AND "
                    "Counter_Value < 9223372036854775807 RETURNING Counter_Value"},
    // Order numbers run 1 to 1000 and then start again: the draw of 1000 leaves 0 behind.
    {"DrawSequence", "UPDATE OutletsCounters SET Counter_Value=CASE WHEN Counter_Value >= 999 THEN 0 ELSE "
                     "Counter_Value + 1 END WHERE Customer_ID=$1 AND Restaurant_ID=$2 AND Outlet_ID=$3 AND "
                     "Counter_Kind='OrdersMaster_Seq' AND Counter_Value >= 0 AND Counter_Value < 9223372036854775807 "
                     "RETURNING CASE WHEN Counter_Value = 0 THEN 1000 ELSE Counter_Value END"},
    {"ReadFees",
     "SELECT Fee_ID, Fee_Name_PL, Fee_Name_SL, Calculation_Method, Amount, Percentage, "
     "Price_Includes_VAT, Tax_Category, Tax_Rate_Source, Tax_Percentage, Tax_Exemption_Reason_Code, "
     "Tax_Exemption_Reason, Account_ID, Unique_Per_Order, Apply_On_Order_Types, Apply_On_Outlets "
     "FROM RestaurantFees WHERE Customer_ID=$1 AND Restaurant_ID=$2 AND isActive = 1 AND Auto_Apply = 1 "
     "ORDER BY Display_Order, Fee_ID",
     2},
    {"InsertOrder",
     "INSERT INTO OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Order_Seq, Order_Kind, Order_Origin, "
     "Working_Date, Open_DateTime, Waiter_Name, Address_ID, Company_ID, DT_ID, Financial_Status, Kitchen_Status, "
     "Order_PayOption, Order_Upper_Line, Order_Downer_Line, Order_ItemsQty, Value_Grand, Delivery_Charges, "
     "Value_With_Delivery_Charges, Discount, Value_After_Discount, Extra_Fees_Json, Value_ExtraFees, Tax_VAT, "
     "Value_Net, Value_Net_Without_VAT, Tax_Summary_Json, Account_ID, Customer_Cash, Customer_Change, Order_Covers, "
     "Order_Selective_TAX, Order_Tips, Tentative_Cost, DC_Customer_Name, DC_Customer_Mobile) VALUES ($1, $2, $3, $4, "
     "$5, 1, 1, $6, $7, $8, 0, 0, $9, 'Open', 'Pending', 'Pending', $10, $11, 0, 0, 0, 0, 0, 0, $12, $13, $14, $15, "
     "$16, $17, 0, 0, 0, $18, 0, 0, 0, '', '')"},
    {"OccupyTable", "UPDATE DinnerTables SET isOccupied=1 WHERE Customer_ID=$1 AND Restaurant_ID=$2 AND Outlet_ID=$3 "
                    "AND DT_ID=$4"},
    {"FreeTable", "UPDATE DinnerTables SET isOccupied=0, Table_Session_Token=NULL WHERE Customer_ID=$1 AND "
                  "Restaurant_ID=$2 AND Outlet_ID=$3 AND DT_ID=$4"},
    {"LockOrder", "SELECT Order_Kind, Financial_Status, Order_Seq FROM OrdersMaster WHERE Customer_ID=$1 AND "
                  "Restaurant_ID=$2 AND Outlet_ID=$3 AND Master_ID=$4 FOR UPDATE"},
    {"LockPayments", "SELECT 1 FROM OrdersPayments WHERE Customer_ID=$1 AND Restaurant_ID=$2 AND Outlet_ID=$3 AND "
                     "Master_ID=$4 LIMIT 1 FOR UPDATE"},
    // Read after the order row is locked, so that it sums the lines as they are now.
    {"ReadSummary",
     "SELECT om.Delivery_Charges, om.Discount, om.Discount_Remarks, om.Extra_Fees_Json, s.n, s.grand, s.sel, s.cost "
     "FROM OrdersMaster om CROSS JOIN LATERAL (SELECT COUNT(1) AS n, COALESCE(SUM(od.Item_TaxedPrice), 0) AS grand, "
     "COALESCE(SUM(od.Item_Selective_Tax_Amount), 0) AS sel, COALESCE(SUM(od.Item_Cost), 0) AS cost FROM "
     "OrdersDetails od WHERE od.Customer_ID=om.Customer_ID AND od.Restaurant_ID=om.Restaurant_ID AND "
     "od.Outlet_ID=om.Outlet_ID AND od.Master_ID=om.Master_ID) s WHERE om.Customer_ID=$1 AND om.Restaurant_ID=$2 AND "
     "om.Outlet_ID=$3 AND om.Master_ID=$4"},
    {"InsertLine",
     "INSERT INTO OrdersDetails (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Detail_ID, Working_Date, "
     "Added_DateTime, Added_By, Sent_DateTime, Sent_By, Category_Kind, Category_ID, Item_ID, Item_Name_PL, "
     "Item_Name_SL, Item_Cost, Item_Price, Item_Selective_Tax_Amount, Item_TaxedPrice, Item_Qty, withRemarks, Remarks, "
     "AddOns_IDs, AddOns_Names_PL, AddOns_Names_SL, Seat_No, isComplementary, isCustody, isPrinted, isServed, "
     "isVoided, Voided_By, Revenue_Account, Expenses_Account, Cost_Policy, Recipe_ID, RawItem_ID) VALUES ($1, $2, $3, "
     "$4, $5, $6, $7, $8, NULL, NULL, $9, $10, $11, $12, $13, $14, $15, $16, $17, 1, $18, $19, $20, $21, $22, $23, "
     "$24, $25, 0, 0, 0, NULL, $26, $27, $28, $29, $30)"},
    {"WriteTotals",
     "UPDATE OrdersMaster SET Order_ItemsQty=$5, Value_Grand=$6, Delivery_Charges=$7, Value_With_Delivery_Charges=$8, "
     "Discount=$9, Discount_Remarks=$10, Value_After_Discount=$11, Extra_Fees_Json=$12, Value_ExtraFees=$13, "
     "Tax_VAT=$14, Value_Net=$15, Value_Net_Without_VAT=$16, Tax_Summary_Json=$17, Order_Selective_TAX=$18, "
     "Tentative_Cost=$19 WHERE Customer_ID=$1 AND Restaurant_ID=$2 AND Outlet_ID=$3 AND Master_ID=$4"},
    {"LockLines", "SELECT Detail_ID, isSent FROM OrdersDetails WHERE Customer_ID=$1 AND Restaurant_ID=$2 AND "
                  "Outlet_ID=$3 AND Master_ID=$4 ORDER BY Detail_ID FOR UPDATE"},
    {"ReadHeaderView", "SELECT * FROM OrdersMasterView WHERE Customer_ID=$1 AND Restaurant_ID=$2 AND Outlet_ID=$3 AND "
                       "Master_ID=$4"},
    {"ReadKitchenItems",
     "SELECT t.Displayed_Name_PL, t.Displayed_Name_SL, t.Remarks, t.Category_ID, t.QTY, mc.Category_Name_PL, "
     "mc.Category_Name_SL FROM (SELECT Displayed_Name_PL, Displayed_Name_SL, Remarks, MAX(Category_ID) AS Category_ID, "
     "COALESCE(SUM(Item_QTY), 0) AS QTY FROM OrdersDetailsStationsView WHERE Customer_ID=$1 AND Restaurant_ID=$2 AND "
     "Outlet_ID=$3 AND Master_ID=$4 AND isPrinted=0 GROUP BY Displayed_Name_PL, Displayed_Name_SL, Remarks) t LEFT "
     "JOIN MenusCategories mc ON mc.Customer_ID=$1 AND mc.Restaurant_ID=$2 AND mc.Category_ID=t.Category_ID ORDER BY "
     "mc.Display_Order NULLS FIRST, lower(mc.Category_Name_PL) NULLS FIRST, lower(t.Displayed_Name_PL), "
     "lower(t.Displayed_Name_SL), lower(t.Remarks) NULLS FIRST"},
    {"MarkSent", "UPDATE OrdersDetails SET isSent=1, Sent_DateTime=$5, Sent_By=$6 WHERE Customer_ID=$1 AND "
                 "Restaurant_ID=$2 AND Outlet_ID=$3 AND Master_ID=$4 AND isSent=0"},
    {"MarkPrinted", "UPDATE OrdersDetails SET isPrinted=1 WHERE Customer_ID=$1 AND Restaurant_ID=$2 AND Outlet_ID=$3 "
                    "AND Master_ID=$4"},
    {"LockLine", "SELECT *, Item_Price AS Price FROM OrdersDetails WHERE Customer_ID=$1 AND Restaurant_ID=$2 AND "
                 "Outlet_ID=$3 AND Master_ID=$4 AND Detail_ID=$5 FOR UPDATE"},
    {"InsertVoid",
     "INSERT INTO AfterKitchenVoids (Customer_ID, Restaurant_ID, Outlet_ID, AKV_ID, Void_WorkingDate, Void_DateTime, "
     "Void_By, Void_Reason, Master_Seq, Master_ID, Item_ID, Item_Name, Item_Price, isPrinted, isServed, withRemarks, "
     "Remarks, isNoted) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, $16, $17, 0)"},
    {"DeleteLine", "DELETE FROM OrdersDetails WHERE Customer_ID=$1 AND Restaurant_ID=$2 AND Outlet_ID=$3 AND "
                   "Master_ID=$4 AND Detail_ID=$5"},
    {"ReadStatus", "SELECT Financial_Status FROM OrdersMaster WHERE Customer_ID=$1 AND Restaurant_ID=$2 AND "
                   "Outlet_ID=$3 AND Master_ID=$4"},
    {"ReadItemsSent", "SELECT COUNT(1), COALESCE(SUM(CASE WHEN isSent = 0 THEN 1 ELSE 0 END), 0) FROM OrdersDetails "
                      "WHERE Customer_ID=$1 AND Restaurant_ID=$2 AND Outlet_ID=$3 AND Master_ID=$4"},
    {"ReadClosingLock",
     "SELECT Financial_Status, Closing_Locked_By, Closing_Locked_At, to_char(Closing_Locked_At, 'YYYY-MM-DD "
     "HH24:MI:SS.MS'), CASE WHEN Closing_Locked_At > (LOCALTIMESTAMP(3) + $5::bigint * INTERVAL '1 millisecond') - "
     "INTERVAL '2 minutes' THEN 1 ELSE 0 END FROM OrdersMaster WHERE Customer_ID=$1 AND Restaurant_ID=$2 AND "
     "Outlet_ID=$3 AND Master_ID=$4 FOR UPDATE"},
    {"TakeLock",
     "UPDATE OrdersMaster SET Financial_Status='Locked for Closing', Closing_Locked_By=$5, Closing_Locked_At="
     "(LOCALTIMESTAMP(3) + $6::bigint * INTERVAL '1 millisecond') WHERE Customer_ID=$1 AND Restaurant_ID=$2 AND "
     "Outlet_ID=$3 AND Master_ID=$4 AND (lower(Financial_Status) IN ('open', 'check') OR (lower(Financial_Status)="
     "'locked for closing' AND (Closing_Locked_At IS NULL OR Closing_Locked_At <= (LOCALTIMESTAMP(3) + $6::bigint * "
     "INTERVAL '1 millisecond') - INTERVAL '2 minutes'))) RETURNING to_char(Closing_Locked_At, 'YYYY-MM-DD "
     "HH24:MI:SS.MS')"},
    {"ReadSettlement",
     "SELECT om.Order_Kind, om.DT_ID, om.Company_ID, om.Order_Seq, om.Financial_Status, om.Value_Net, "
     "COALESCE(om.Order_Tips, 0), om.Discount, om.Discount_Remarks, paid.PaymentCount, paid.PaidTotal, "
     "last.Order_PayOption, last.Account_ID FROM OrdersMaster om CROSS JOIN LATERAL (SELECT COUNT(1) AS PaymentCount, "
     "COALESCE(SUM(op.Amount), 0) AS PaidTotal FROM OrdersPayments op WHERE op.Customer_ID=om.Customer_ID AND "
     "op.Restaurant_ID=om.Restaurant_ID AND op.Outlet_ID=om.Outlet_ID AND op.Master_ID=om.Master_ID) paid LEFT JOIN "
     "LATERAL (SELECT op.Order_PayOption, op.Account_ID FROM OrdersPayments op WHERE op.Customer_ID=om.Customer_ID "
     "AND op.Restaurant_ID=om.Restaurant_ID AND op.Outlet_ID=om.Outlet_ID AND op.Master_ID=om.Master_ID ORDER BY "
     "op.Order_PayOption DESC NULLS LAST, op.Payment_ID DESC LIMIT 1) last ON TRUE WHERE om.Customer_ID=$1 AND "
     "om.Restaurant_ID=$2 AND om.Outlet_ID=$3 AND om.Master_ID=$4"},
    {"WriteBeforeClose",
     "UPDATE OrdersMaster om SET Close_DateTime=$5, Cashier_Name=$6, Financial_Status='BeforeClose', "
     "Order_PayOption=$7, Account_ID=$8, Customer_Cash=$9, Customer_Change=$10, Closing_Locked_By=NULL, "
     "Closing_Locked_At=NULL WHERE om.Customer_ID=$1 AND om.Restaurant_ID=$2 AND om.Outlet_ID=$3 AND om.Master_ID=$4 "
     "AND lower(om.Financial_Status) IN ('open', 'check', 'beforeclose', 'locked for closing') AND om.Value_Net=$11 "
     "AND COALESCE(om.Order_Tips, 0)=$12 AND EXISTS (SELECT 1 FROM OrdersDetails od WHERE "
     "od.Customer_ID=om.Customer_ID AND od.Restaurant_ID=om.Restaurant_ID AND od.Outlet_ID=om.Outlet_ID AND "
     "od.Master_ID=om.Master_ID) AND NOT EXISTS (SELECT 1 FROM OrdersDetails od WHERE od.Customer_ID=om.Customer_ID "
     "AND od.Restaurant_ID=om.Restaurant_ID AND od.Outlet_ID=om.Outlet_ID AND od.Master_ID=om.Master_ID AND "
     "od.isSent = 0) AND (lower(om.Financial_Status) <> 'locked for closing' OR om.Closing_Locked_At IS NULL OR "
     "om.Closing_Locked_At <= (LOCALTIMESTAMP(3) + $15::bigint * INTERVAL '1 millisecond') - INTERVAL '2 minutes' OR "
     "(om.Closing_Locked_By=$13 AND om.Closing_Locked_At=CAST($14 AS TIMESTAMP(3))))"},
    {"InsertPayment",
     "INSERT INTO OrdersPayments (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Payment_ID, Working_Date, "
     "Order_PayOption, Account_ID, Account_Name, Amount, Cashier_Name) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, "
     "$10, $11)"},
    {"WriteClosed", "UPDATE OrdersMaster SET Financial_Status='Closed', Cashier_Name=$5 WHERE Customer_ID=$1 AND "
                    "Restaurant_ID=$2 AND Outlet_ID=$3 AND Master_ID=$4 AND Financial_Status='BeforeClose'"},
};

// Scales by 1/1 at three decimals before printing with three decimals, so every amount is bound in
// the same form the engine uses.
QByteArray money(TMoney amount)
{
    // As the engine binds a NUMERIC(18,3) value.
    return MulDivMoney(amount, 1, 1, 3).toString(3).toLatin1();
}

// A SQL NULL, which PgResult::value returns as a null array, reads as zero; any other text that
// does not parse ends the run.
TMoney moneyOf(const QByteArray &text)
{
    if (text.isNull())
        return TMoney();
    const auto parsed = TMoney::parse(QString::fromLatin1(text));
    if (!parsed)
        fail(QStringLiteral("not an amount: %1").arg(QString::fromLatin1(text)));
    return *parsed;
}

TPercentage percentageOf(const QByteArray &text)
{
    // Unlike moneyOf, a value that cannot be read falls back to the default percentage without
    // ending the run.
    const auto parsed = TPercentage::parse(QString::fromLatin1(text));
    return parsed ? *parsed : TPercentage();
}

QByteArray number(qint64 n)
{
    return QByteArray::number(n);
}

QByteArray flag(bool on)
{
    return on ? "1" : "0";
}

QByteArray nullable(const QString &text)
{
    // Empty text gives a null array rather than an empty one; only the fees JSON is bound this
    // way, while remarks are bound as an explicit empty string.
    return text.isEmpty() ? QByteArray() : text.toUtf8();
}

QByteArray terminalNow()
{
    // The local clock of the benchmark process, not the server's, with milliseconds; it stands for
    // the terminal's own clock at closing.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toLatin1();
}

// The fees that apply by themselves to a new order (worth nothing yet), as the engine builds them.
TRecalculatedFees autoAppliedFees(const PgResult &rows, int orderKind, const TOrderEngineContext &context)
{
    // Both amounts the fees are computed against are zero, as the order has no lines yet; only the
    // outlet's VAT rate and currency decimals matter.
    const TFeeCalcContext calc{TMoney(), TMoney(), context.Sales_VAT_Percentage, context.Currency_Decimals};
    QList<TExtraFeeEntry> fees;
    TRecalculatedFees out;
    for (int r = 0; r < rows.rows(); ++r) {
        // Columns 14 and 15 are Apply_On_Order_Types and Apply_On_Outlets in ReadFees' select
        // list; a fee is kept only when it applies to both the order kind and this outlet. Every
        // column index below follows that same list.
        if (!FeeAppliesTo(rows.text(r, 14), orderKind) ||
            !FeeAppliesTo(rows.text(r, 15), context.Outlet_ID.toLongLong()))
            continue;
        TFeeRule rule;
        rule.CalculationMethod = rows.text(r, 3);
        rule.ConfiguredAmount = moneyOf(rows.value(r, 4));
        rule.Percentage = percentageOf(rows.value(r, 5));
        rule.PriceIncludesVAT = rows.value(r, 6).toInt() != 0;
        rule.TaxCategory = rows.text(r, 7);
        rule.TaxRateSource = rows.text(r, 8);
        rule.ConfiguredTaxPercentage = percentageOf(rows.value(r, 9));
        // Each automatic fee is taken once, with a quantity of 1.
        const TFeeCalcResult fee = CalculateFeeForQuantity(rule, calc, 1);
        out.ValueExtraFees += fee.AmountIncludingVAT;
        TExtraFeeEntry entry;
        entry.FeeId = rows.value(r, 0).toLongLong();
        entry.FeeNamePL = rows.text(r, 1);
        entry.FeeNameSL = rows.text(r, 2);
        entry.CalculationMethod = rule.CalculationMethod;
        entry.Amount = rule.ConfiguredAmount;
        entry.Percentage = rule.Percentage;
        entry.PriceIncludesVat = rule.PriceIncludesVAT;
        entry.TaxCategory = rule.TaxCategory;
        entry.TaxRateSource = rule.TaxRateSource;
        entry.ResolvedTaxPercentage = fee.TaxPercentage;
        entry.TaxExemptionReasonCode = rows.text(r, 10).trimmed();
        entry.TaxExemptionReason = rows.text(r, 11).trimmed();
        entry.AccountId = rows.value(r, 12).toLongLong();
        entry.UniquePerOrder = rows.value(r, 13).toInt() != 0;
        entry.Qty = 1;
        entry.AmountExcludingVat = fee.AmountExcludingVAT;
        entry.VatAmount = fee.VATAmount;
        entry.AmountIncludingVat = fee.AmountIncludingVAT;
        fees << entry;
    }
    out.ExtraFeesJson = BuildExtraFeesJson(fees);
    // With no fee kept, the total is set to zero explicitly, alongside whatever BuildExtraFeesJson
    // gives for an empty list.
    if (fees.isEmpty())
        out.ValueExtraFees = TMoney();
    return out;
}

// The order's totals as they stand after a line of `taxed` (selective tax `selective`, cost `cost`) came
// (count +1) or went (count -1), from the summary read under the order's lock. The discount stays as it was
// given; the figures take no more of it than what is left of the order.
Params totals(const PgResult &summary, int count, TMoney taxed, TMoney selective, TMoney cost,
              const TOrderEngineContext &context)
{
    // Column order follows ReadSummary: delivery, discount, discount remarks, fees JSON, line
    // count, then the sums of taxed price, selective tax and cost. The summary is read before the
    // line is inserted or deleted in the same transaction, which is why the changed line is added
    // or taken off here.
    const TMoney delivery = moneyOf(summary.value(0, 0));
    const TMoney discount = moneyOf(summary.value(0, 1));
    const QByteArray remarks = summary.value(0, 2);
    const QString storedFees = summary.text(0, 3);
    const int items = summary.value(0, 4).toInt() + count;
    // Only the sign of count chooses between adding and taking off the line's amounts; the item
    // count itself moves by count.
    const TMoney grand = moneyOf(summary.value(0, 5)) + (count > 0 ? taxed : -taxed);
    const TMoney selectiveTotal = moneyOf(summary.value(0, 6)) + (count > 0 ? selective : -selective);
    const TMoney costTotal = moneyOf(summary.value(0, 7)) + (count > 0 ? cost : -cost);
    // The discount that is applied is held between zero and the order's worth: with grand 12,
    // delivery 0 and a stored discount of 15 it is 12, and a negative discount applies as 0.
    const TMoney applied = std::clamp(discount, TMoney(), std::max(TMoney(), grand + delivery));

    const int decimals = context.Currency_Decimals;
    const TPercentage vat = context.Sales_VAT_Percentage;
    // The stored fees are worked out again against the new grand total and the applied discount,
    // and the order's tax is then summed with those fees' tax inputs.
    const TRecalculatedFees fees = RecalculateFeesJson(storedFees, grand, applied, vat, decimals);
    TOrderTaxContext tax;
    tax.ValueGrand = grand;
    tax.DeliveryCharges = delivery;
    tax.Discount = applied;
    tax.OutletVATPercentage = vat;
    tax.CurrencyDecimals = decimals;
    const TOrderTaxSummary summed = CalculateOrderTax(tax, ParseFeeTaxInputs(fees.ExtraFeesJson));
    // The fifteen values fill $5..$19 of WriteTotals in order. Value_After_Discount uses the
    // applied discount, while the Discount column keeps the discount as it was stored; absent
    // remarks are written as an empty string.
    return {number(items),
            money(grand),
            money(delivery),
            money(grand + delivery),
            money(discount),
            remarks.isNull() ? QByteArray("") : remarks,
            money(grand + delivery - applied),
            nullable(fees.ExtraFeesJson),
            money(fees.ValueExtraFees),
            money(summed.VATTax),
            money(summed.TotalNetInclusive),
            money(summed.TotalVATExclusive),
            summed.TaxSummaryJson.toUtf8(),
            money(selectiveTotal),
            money(costTotal)};
}

} // namespace

// The pipe is built on the connection, which FloorOrders owns from here on; the context also
// supplies the outlet ids and the amounts' VAT rate and decimals.
FloorOrders::FloorOrders(PGconn *conn) : m_pipe(conn), m_context(benchContext())
{
    // Kept as UTF-8 so that queue can put the first one, two or three of them in front of any
    // statement's parameters.
    m_tenant = {m_context.Customer_ID.toUtf8(), m_context.Restaurant_ID.toUtf8(), m_context.Outlet_ID.toUtf8()};
    // Every statement is prepared once, by name, and its count of outlet ids is stored under the
    // same name, which queue looks up.
    for (const auto &s : Statements) {
        m_pipe.prepare(s.name, s.sql);
        m_tenantParams.insert(s.name, s.tenant);
    }
}

FloorOrders::~FloorOrders()
{
    // Closes the connection handed to the constructor.
    PQfinish(m_pipe.conn());
}

void FloorOrders::queue(const char *name, const Params &more)
{
    // An unknown name ends the run rather than sending an unprepared statement.
    const auto tenant = m_tenantParams.constFind(QByteArray(name));
    if (tenant == m_tenantParams.cend())
        fail(QStringLiteral("floor: no statement %1").arg(QLatin1String(name)));
    m_pipe.queue(name, m_tenant.first(*tenant) + more);
}

// Runs the eight operations of one order. Each one queues a batch, reads the results of its first
// sync by their position in the queue, checks them, and then queues the writes and the Commit for
// a second sync. The row locks taken by the reads are held until that Commit. Results at index 0
// always belong to Begin.
void FloorOrders::order(Timer &time)
{
    // The same table is used by every order, so an order that was never closed leaves it occupied
    // and the next Open fails.
    const QByteArray table = number(OrderTestOutlet::TableId);
    const QByteArray waiter = m_context.LoggedIn_Waiter_Name.toUtf8();
    QByteArray master;
    QList<QByteArray> lines;

    time(Open, [&] {
        queue("Begin");
        queue("LockTable", {table});
        queue("ReadClock");
        queue("DrawCounter", {"OrdersMaster_ID"});
        queue("DrawSequence");
        queue("ReadFees");
        const std::vector<PgResult> read = m_pipe.sync();
        // Result 1 is LockTable: the table must exist and show isOccupied 0.
        if (read[1].rows() != 1 || read[1].value() != "0")
            fail(QStringLiteral("floor: the table is taken"));
        // Result 3 is the OrdersMaster_ID counter draw, which becomes the order's id; result 4 is
        // its sequence number and result 2 its clock reading.
        master = read[3].value();
        const TRecalculatedFees fees = autoAppliedFees(read[5], TOrderKind::DineIn, m_context);
        // The order has no lines yet, so only the automatic fees carry tax.
        TOrderTaxContext tax;
        tax.OutletVATPercentage = m_context.Sales_VAT_Percentage;
        tax.CurrencyDecimals = m_context.Currency_Decimals;
        const TOrderTaxSummary summed = CalculateOrderTax(tax, ParseFeeTaxInputs(fees.ExtraFeesJson));
        // Fills $4..$18: id, sequence number, working date, open time, waiter, table, the two
        // display lines, the fee and tax figures, and 4 covers.
        queue("InsertOrder",
              {master, read[4].value(), read[2].value(0, 1), read[2].value(0, 0), waiter, table, "Hall", "T101",
               nullable(fees.ExtraFeesJson), money(fees.ValueExtraFees), money(summed.VATTax),
               money(summed.TotalNetInclusive), money(summed.TotalVATExclusive), summed.TaxSummaryJson.toUtf8(), "4"});
        queue("OccupyTable", {table});
        queue("Commit");
        m_pipe.sync();
    });
    // Records every opened order's id, kept after the operation so that its timing covers only the
    // database work.
    m_masters << master.toLongLong();

    for (int n = 0; n < ItemsPerOrder; ++n) {
        const TOrderItemInput item = menuItem(n);
        // Results: 1 LockOrder, 2 LockPayments, 3 ReadClock, 4 the OrdersDetail_ID draw, 5
        // ReadSummary.
        time(Add, [&] {
            queue("Begin");
            queue("LockOrder", {master});
            queue("LockPayments", {master});
            queue("ReadClock");
            queue("DrawCounter", {"OrdersDetail_ID"});
            queue("ReadSummary", {master});
            const std::vector<PgResult> read = m_pipe.sync();
            // An order takes items only while its status is Open and no payment exists.
            if (read[1].text(0, 1) != TFinancialStatus::Open || read[2].rows() != 0)
                fail(QStringLiteral("floor: the order cannot take items"));
            const QByteArray detail = read[4].value();
            // The line price is the base price plus add-ons at three decimals; the taxed price
            // adds the item's selective-tax percentage on top, scaled by TPercentage::Scale. For
            // Burger, 10 plus 2.5 gives a price of 12.5, and with a zero selective percentage its
            // taxed price is also 12.5, making the selective tax amount 0.
            const TMoney exact = item.BasePrice + item.AddOnsPrice;
            const TMoney price = MulDivMoney(exact, 1, 1, 3);
            const TMoney taxed = MulDivMoney(exact, 100 * TPercentage::Scale + item.SelectiveTaxPercentage.raw(),
                                             100 * TPercentage::Scale, 3);
            const QString remarks = item.Remarks.trimmed();
            // Fills $4..$30 in the order of InsertLine's VALUES list. The last three null values
            // stand for Cost_Policy, Recipe_ID and RawItem_ID, matching the IsNull flags set in
            // menuItem.
            queue("InsertLine", {master,
                                 detail,
                                 read[3].value(0, 1),
                                 read[3].value(0, 0),
                                 waiter,
                                 item.CategoryKind.toUtf8(),
                                 number(item.CategoryID),
                                 number(item.ItemID),
                                 item.NamePL.toUtf8(),
                                 item.NameSL.toUtf8(),
                                 money(item.UnitCost),
                                 money(price),
                                 money(taxed - price),
                                 money(taxed),
                                 flag(!remarks.isEmpty()),
                                 remarks.isEmpty() ? QByteArray("") : remarks.toUtf8(),
                                 item.AddOnsIDs.toUtf8(),
                                 item.AddOnsNamesPL.toUtf8(),
                                 item.AddOnsNamesSL.toUtf8(),
                                 number(item.SeatNumber),
                                 flag(item.Complimentary),
                                 flag(item.Custody),
                                 number(item.RevenueAccount),
                                 number(item.ExpensesAccount),
                                 QByteArray(),
                                 QByteArray(),
                                 QByteArray()});
            // The summary was read before this line was inserted, so count +1 adds the new line's
            // taxed price, selective tax and cost.
            queue("WriteTotals", Params{master} + totals(read[5], 1, taxed, taxed - price, item.UnitCost, m_context));
            queue("Commit");
            m_pipe.sync();
            // The line ids are kept in order, and the last one added becomes the line that is
            // voided later.
            lines << detail;
        });
    }

    // Results: 1 LockOrder, 2 LockPayments, 3 LockLines, 4 the event time, 5 the header view, 6
    // the kitchen items.
    time(Send, [&] {
        queue("Begin");
        queue("LockOrder", {master});
        queue("LockPayments", {master});
        queue("LockLines", {master});
        queue("ReadEventTime");
        queue("ReadHeaderView", {master});
        queue("ReadKitchenItems", {master});
        const std::vector<PgResult> read = m_pipe.sync();
        // The order must be Open, unpaid, and present exactly once in the header view.
        if (read[1].text(0, 1) != TFinancialStatus::Open || read[2].rows() != 0 || read[5].rows() != 1)
            fail(QStringLiteral("floor: the order cannot be sent"));
        // Marks every unsent line as sent at the server's event time; then every line of the order
        // is marked printed.
        queue("MarkSent", {master, read[4].value(), waiter});
        queue("MarkPrinted", {master});
        queue("Commit");
        m_pipe.sync();
    });

    // Commit is queued in the same batch as the reads, so this check takes a single round trip and
    // holds no locks afterwards.
    time(VoidCheck, [&] {
        queue("Begin");
        queue("LockOrder", {master});
        queue("LockPayments", {master});
        queue("LockLine", {master, lines.last()});
        queue("Commit");
        const std::vector<PgResult> read = m_pipe.sync();
        if (read[3].rows() != 1)
            fail(QStringLiteral("floor: the line to void is gone"));
    });

    // Results: 1 LockOrder, 2 LockPayments, 3 LockLine, 4 ReadClock, 5 the AKV_ID draw, 6
    // ReadSummary.
    time(Void, [&] {
        queue("Begin");
        queue("LockOrder", {master});
        queue("LockPayments", {master});
        queue("LockLine", {master, lines.last()});
        queue("ReadClock");
        // The line was sent, so it leaves an audit row: its id is drawn with the reads.
        queue("DrawCounter", {"AKV_ID"});
        queue("ReadSummary", {master});
        const std::vector<PgResult> read = m_pipe.sync();
        const PgResult &line = read[3];
        if (read[1].text(0, 1) != TFinancialStatus::Open || read[2].rows() != 0 || line.rows() != 1)
            fail(QStringLiteral("floor: the line cannot be voided"));
        // Looks columns up by name in the LockLine row; the names are lower case because
        // PostgreSQL folds unquoted identifiers, and "price" is that statement's alias for
        // Item_Price.
        auto column = [&](const char *name) { return line.value(0, PQfnumber(line.get(), name)); };
        const QString name = BuildBilingualItemName(
            QString::fromUtf8(column("item_name_pl")), QString::fromUtf8(column("addons_names_pl")),
            QString::fromUtf8(column("item_name_sl")), QString::fromUtf8(column("addons_names_sl")));
        const QByteArray remarks = column("remarks");
        // Fills $4..$17: audit id, working date, time, the voider and the reason, the order's
        // sequence number from LockOrder's third column, then the line's own fields.
        queue("InsertVoid",
              {read[5].value(), read[4].value(0, 1), read[4].value(0, 0), "Manager One", "Guest changed mind",
               read[1].value(0, 2), master, column("item_id"), name.toUtf8(), money(moneyOf(column("price"))),
               column("isprinted"), column("isserved"), column("withremarks"), remarks});
        queue("DeleteLine", {master, lines.last()});
        // The summary was read before DeleteLine, so it still includes the line; count -1 takes
        // off the amounts stored on that line rather than recomputing them.
        queue("WriteTotals", Params{master} + totals(read[6], -1, moneyOf(column("item_taxedprice")),
                                                     moneyOf(column("item_selective_tax_amount")),
                                                     moneyOf(column("item_cost")), m_context));
        queue("Commit");
        m_pipe.sync();
    });

    // Plain reads with no transaction: the order must still be Open, and ReadItemsSent's second
    // column, the count of unsent lines, must be 0.
    time(Validate, [&] {
        queue("ReadStatus", {master});
        queue("ReadItemsSent", {master});
        const std::vector<PgResult> read = m_pipe.sync();
        if (read[0].text() != TFinancialStatus::Open || read[1].value(0, 1) != "0")
            fail(QStringLiteral("floor: the order cannot close"));
    });

    QByteArray stamp;
    // The transaction stays open between the two syncs, so the order row locked FOR UPDATE by
    // ReadClosingLock is still held when TakeLock runs.
    time(Lock, [&] {
        queue("Begin");
        // The "0" is the millisecond offset added to the server's clock; in TakeLock and
        // WriteBeforeClose it is likewise "0".
        queue("ReadClosingLock", {master, "0"});
        const std::vector<PgResult> read = m_pipe.sync();
        if (read[1].text() != TFinancialStatus::Open)
            fail(QStringLiteral("floor: the order cannot be locked"));
        queue("TakeLock", {master, waiter, "0"});
        queue("Commit");
        const std::vector<PgResult> written = m_pipe.sync();
        // TakeLock returns a row only when its status conditions let the update through; its value
        // is the lock's timestamp as text.
        if (written[0].rows() != 1)
            fail(QStringLiteral("floor: the closing lock was not taken"));
        // Kept for Close, where WriteBeforeClose accepts a current lock only when both holder and
        // timestamp match.
        stamp = written[0].value();
    });

    // Results: 1 ReadClosingLock, 2 ReadSettlement, 3 ReadItemsSent, 4 ReadClock, 5 and 6 the two
    // Payment_ID draws.
    time(Close, [&] {
        queue("Begin");
        queue("ReadClosingLock", {master, "0"});
        queue("ReadSettlement", {master});
        queue("ReadItemsSent", {master});
        queue("ReadClock");
        queue("DrawCounter", {"Payment_ID"});
        queue("DrawCounter", {"Payment_ID"});
        const std::vector<PgResult> read = m_pipe.sync();
        const PgResult &order = read[2];
        // Settlement column 9 is the payment count: the order must have no payment yet and no
        // unsent line.
        if (order.rows() != 1 || order.value(0, 9) != "0" || read[3].value(0, 1) != "0")
            fail(QStringLiteral("floor: the order cannot be settled"));
        const TMoney net = moneyOf(order.value(0, 5));
        const TMoney tips = moneyOf(order.value(0, 6));
        const TMoney due = net + tips;
        // Integer division makes the cash half a multiple of 10 raw units, and the card takes the
        // rest, so the two always add up to the amount due: from a raw amount of 12345, cash gets
        // 6170 and card 6175.
        const TMoney half = TMoney::fromRaw(due.raw() / 20 * 10);
        // Keeps the first ten characters of the working date's text, its date part.
        const QByteArray workingDate = read[4].value(0, 1).left(10);
        // Fills $5..$15. Net and tips are bound as they were read, so the update applies only
        // while the order still holds those amounts; the waiter and stamp identify the closing
        // lock taken earlier.
        queue("WriteBeforeClose", {master, terminalNow(), waiter, "Split Payments", "0", money(TMoney()),
                                   money(TMoney()), money(net), money(tips), waiter, stamp, "0"});
        // Settlement column 1 is the order's table, which is freed in the same transaction that
        // closes the order.
        queue("FreeTable", {order.value(0, 1)});
        queue("InsertPayment", {master, read[5].value(), workingDate, "Cash", "5", "Cash Box", money(half), waiter});
        queue("InsertPayment", {master, read[6].value(), workingDate, "Card", "7", "Visa", money(due - half), waiter});
        // Moves the order from BeforeClose to Closed only after both payments are queued, all
        // within one Commit.
        queue("WriteClosed", {master, waiter});
        queue("Commit");
        m_pipe.sync();
    });
    // Records the order's summed times and any traces, and resets the timer for the next order.
    time.endOrder();
}

} // namespace OrderBench
