/*
 * Describes ten back-office reports: sold items and modifiers, complimentary items, takings by
 * payment method, cash by box and by cashier, and the voids and reopened orders. Most reports
 * start from a shared base (itemList or paymentReport), then set their own SQL, columns, print
 * templates and export titles. The SQL is assembled from helpers that add the tenant placeholder,
 * a whole-day working-date range and, for item lists, the category filter. Every statement needs
 * :Start_Date and :End_Date bound; the item lists also need :All_Kinds and :Category_Kind. All()
 * returns the ten reports in a fixed order.
 */
#include "backoffice/ItemPaymentAuditReports.h"

#include "core/ScreenIds.h"
#include "core/TerminalConstants.h"

namespace {

using F = TColumnFormat;

// The column name is read as Latin-1 and the caption as UTF-8. Columns given no format fall back
// to F::Auto.
TRecordsetColumn col(const char *name, const char *caption, F format = F::Auto)
{
    return {QString::fromLatin1(name), QString::fromUtf8(caption), format};
}

// A working-date column of `alias` from :Start_Date to :End_Date, both days whole.
QString range(const QString &column)
{
    // The range is half-open on whole days: both bounds are cast to DATE, so any time part is
    // dropped, and the end bound is the day after :End_Date. With start and end on the same day,
    // only that day's rows match.
    return column + QStringLiteral(" >= CAST(:Start_Date AS DATE) AND ") + column +
           QStringLiteral(" < CAST(:End_Date AS DATE) + 1");
}

// When :All_Kinds is 0, every line passes. Otherwise only lines whose Category_Kind equals
// :Category_Kind pass. The filter assumes the details table is aliased d.
const QString CategoryFilter = QStringLiteral("(:All_Kinds = 0 OR d.Category_Kind = :Category_Kind)");

// The order header of a line, joined on the whole key.
const QString JoinMaster =
    QStringLiteral(" JOIN OrdersMaster m ON m.Customer_ID = d.Customer_ID AND m.Restaurant_ID = "
                   "d.Restaurant_ID AND m.Outlet_ID = d.Outlet_ID AND m.Master_ID = d.Master_ID");

// The item lists' grouping: count, sale and cost per item name; `price` is the column summed as the sale.
QString itemsSql(const QString &price, const QString &join, const QStringList &conditions)
{
    // COALESCE turns the sums of an empty group into 0 instead of null. `join` is pasted straight
    // after the table, so it must be empty or begin with a space. `conditions` must hold at least
    // one entry, or the WHERE clause ends up with two ANDs side by side.
    return QStringLiteral("SELECT d.Item_Name_PL AS Item_Name, COALESCE(SUM(d.Item_Qty), 0) AS Total_Count, "
                          "COALESCE(SUM(d.") +
           price +
           QStringLiteral("), 0) AS Total_Sale, COALESCE(SUM(d.Item_Cost), 0) AS Total_Cost FROM OrdersDetails d") +
           join + QStringLiteral(" WHERE {TENANT:d} AND ") + conditions.join(QStringLiteral(" AND ")) +
           QStringLiteral(" AND ") + CategoryFilter +
           QStringLiteral(" GROUP BY d.Item_Name_PL ORDER BY d.Item_Name_PL");
}

// The payments of a range grouped by `keys`, summed as Cash_Total; `order` empty leaves the order to the database.
QString paymentsSql(const QString &keys, const QStringList &conditions, const QString &order)
{
    // `keys` is used in both the SELECT and the GROUP BY, so it must be a plain list of columns.
    // Unlike itemsSql, `conditions` may be empty here because each condition brings its own AND.
    QString sql = QStringLiteral("SELECT ") + keys +
                  QStringLiteral(", COALESCE(SUM(Amount), 0) AS Cash_Total FROM OrdersPayments WHERE {TENANT} AND ") +
                  range(QStringLiteral("Working_Date"));
    for (const QString &condition : conditions)
        sql += QStringLiteral(" AND ") + condition;
    sql += QStringLiteral(" GROUP BY ") + keys;
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order;
    return sql;
}

// The order of an audit row, when it still exists.
QString joinOrder(const QString &alias)
{
    // Being a LEFT JOIN, an audit row whose order is gone still appears, with every m column null.
    return QStringLiteral(" LEFT JOIN OrdersMasterView m ON m.Customer_ID = %1.Customer_ID AND m.Restaurant_ID = "
                          "%1.Restaurant_ID AND m.Outlet_ID = %1.Outlet_ID AND m.Master_ID = %1.Master_ID")
        .arg(alias);
}

// Shared base of the four item lists. They filter by category and preview the narrow print.
// OrderedItems and OrderedModifiers change the print mode, and OrderedModifiers also drops the
// filter.
TReportDefinition itemList(const char *form, const char *caption)
{
    TReportDefinition d;
    d.FormName = QString::fromLatin1(form);
    d.Caption = QString::fromUtf8(caption);
    d.Filters = {TReportFilter::Categories};
    d.TemplateAlias = QStringLiteral("repDS_Totals");
    d.DatedMemos = true;
    d.ExportRegenerates = false;
    d.NarrowPrint = TReportPrintMode::Preview;
    d.A4PrintDialog = true;
    return d;
}

// Shared base of the four payment reports. The grand total sums Cash_Total, the alias that
// paymentsSql gives its sum, so the two names must stay the same.
TReportDefinition paymentReport(const char *form, const char *caption)
{
    TReportDefinition d;
    d.FormName = QString::fromLatin1(form);
    d.Caption = QString::fromUtf8(caption);
    d.Dates = TReportDates::ShortRange;
    d.TemplateAlias = QStringLiteral("repDS_Totals");
    d.DatedMemos = true;
    d.GrandTotalColumn = QStringLiteral("Cash_Total");
    d.PdfSubjectPrefixed = false;
    d.NarrowPrint = TReportPrintMode::Direct;
    return d;
}

// Each column name must match an alias in the report's SQL.
const QList<TRecordsetColumn> ItemColumns = {
    col("Item_Name", "Item Name", F::Text), col("Total_Count", "Total Count", F::Integer),
    col("Total_Sale", "Total Sale", F::Money), col("Total_Cost", "Total Cost", F::Money)};
// The complimentary lists show no sale column, though itemsSql still computes Total_Sale.
const QList<TRecordsetColumn> ComplimentaryColumns = {col("Item_Name", "Item Name", F::Text),
                                                      col("Total_Count", "Count", F::Integer),
                                                      col("Total_Cost", "Cost", F::Money)};
const QList<TRecordsetColumn> PaymentColumns = {col("Order_PayOption", "Payment Method", F::Text),
                                                col("Account_Name", "Account Name", F::Text),
                                                col("Cash_Total", "Net Total", F::Money)};
// Used as both the grouping and the sort order, so rows come out sorted by method and then by
// account.
const QString PaymentKeys = QStringLiteral("Order_PayOption, Account_Name");
// The pay option goes through SqlLiteral::text rather than being concatenated raw into the SQL.
const QString CashOnly = QStringLiteral("Order_PayOption = ") + SqlLiteral::text(TPayOption::Cash);
// Settled orders, by the order's own working date.
const QString SettledMaster = QStringLiteral("m.Financial_Status = ") + SqlLiteral::text(TFinancialStatus::Closed);

} // namespace

namespace ItemPaymentAuditReports {

TReportDefinition OrderedItems()
{
    // Every line of the range, whatever its order's status: what was ordered, open checks included.
    TReportDefinition d = itemList("TRepListOfOrderedItemsForm", "Report - List Of Sold Menu Items");
    // No join, and the only condition is the line's own working date. Lines of open, settled or
    // any other order status are all counted, at their taxed price.
    d.DetailSql = itemsSql(QStringLiteral("Item_TaxedPrice"), QString(), {range(QStringLiteral("d.Working_Date"))});
    d.Columns = ItemColumns;
    d.TemplateA4 = QStringLiteral("rep_List_Of_Items_Ordered_Between_Dates_A4");
    d.TemplateNarrow = QStringLiteral("rep_List_Of_Items_Ordered_Between_Dates_80");
    d.NarrowPrint = TReportPrintMode::DirectWithDialog;
    d.ExcelTitle = QStringLiteral("List Of Ordered Items");
    d.PdfTitle = QStringLiteral("List Of Items Ordered Between Dates");
    return d;
}

TReportDefinition OrderedModifiers()
{
    TReportDefinition d = itemList("TRepListOfOrderedModifiersForm", "Report - List Of Ordered Modifiers Form");
    // The filter is cleared because this query reads SoldModifiersView and has no d.Category_Kind
    // to filter on.
    d.Filters = {};
    // COUNT(1) gives one per sold modifier row, and the sale is the sum of Price.
    d.DetailSql = QStringLiteral("SELECT AddOn_Name_PL, COUNT(1) AS Total_Count, COALESCE(SUM(Price), 0) AS Total_Sale "
                                 "FROM SoldModifiersView WHERE {TENANT} AND ") +
                  range(QStringLiteral("Working_Date")) +
                  QStringLiteral(" GROUP BY AddOn_Name_PL ORDER BY AddOn_Name_PL");
    d.Columns = {col("AddOn_Name_PL", "Modifier Name", F::Text), col("Total_Count", "Total Count", F::Integer),
                 col("Total_Sale", "Total Sale", F::Money)};
    d.TemplateA4 = QStringLiteral("rep_List_Of_Modifiers_Ordered_Between_Dates_A4");
    d.TemplateNarrow = QStringLiteral("rep_List_Of_Modifiers_Ordered_Between_Dates_80");
    d.NarrowPrint = TReportPrintMode::DirectWithDialog;
    d.ExcelTitle = QStringLiteral("List Of Sold Modifiers");
    d.PdfTitle = QStringLiteral("List Of Modifiers Ordered Between Dates");
    return d;
}

TReportDefinition ComplimentaryItems()
{
    TReportDefinition d =
        itemList("TRepListOfComplimentaryItemsForm", "Report - Complimentary Items Sold in Normal Orders");
    // Sums Item_Price, not the taxed price. COALESCE turns a null pay option into '', so such
    // orders are kept rather than dropped by NOT IN. The date tested is the order's working date,
    // not the line's.
    d.DetailSql = itemsSql(QStringLiteral("Item_Price"), JoinMaster,
                           {QStringLiteral("d.isComplementary = 1"), SettledMaster,
                            QStringLiteral("COALESCE(m.Order_PayOption, '') NOT IN (%1)")
                                .arg(SqlLiteral::list({TPayOption::Complimentary, TPayOption::ForcedClosed})),
                            range(QStringLiteral("m.Working_Date"))});
    d.Columns = ComplimentaryColumns;
    d.TemplateA4 = QStringLiteral("rep_ListOfComplimentaryItemsInNormalOrders_A4");
    d.TemplateNarrow = QStringLiteral("rep_ListOfComplimentaryItemsInNormalOrders_80");
    d.ExcelTitle = QStringLiteral("List of Complimentary Items");
    d.PdfTitle = QStringLiteral("List of Complimentary Items");
    return d;
}

TReportDefinition ItemsInComplimentaryOrders()
{
    TReportDefinition d =
        itemList("TRepListOfItemsInComplimentaryOrdersForm", "Report -Items Sold In Complimentery Orders");
    // The opposite case to ComplimentaryItems: every line of a settled order paid as
    // Complimentary, whether or not the line itself is flagged complimentary.
    d.DetailSql =
        itemsSql(QStringLiteral("Item_Price"), JoinMaster,
                 {SettledMaster, QStringLiteral("m.Order_PayOption = ") + SqlLiteral::text(TPayOption::Complimentary),
                  range(QStringLiteral("m.Working_Date"))});
    d.Columns = ComplimentaryColumns;
    d.TemplateA4 = QStringLiteral("rep_ListOfItemsInComplimentaryOrdersByDate_A4");
    d.TemplateNarrow = QStringLiteral("rep_ListOfItemsInComplimentaryOrdersByDate_80");
    d.ExcelTitle = QStringLiteral("List Of Items In Complimentary Orders");
    // Only this report sets ExportNeedsRows.
    d.ExportNeedsRows = true;
    d.PdfTitle = QStringLiteral("List Of Items in Complimentary Orders");
    return d;
}

TReportDefinition PaymentMethodsDaily()
{
    TReportDefinition d =
        paymentReport("TReports_AllPaymentMethodsDailyForm", "Sales By Payment Methods - Daily Report");
    // Overrides the base's ShortRange, so the range helper gets the same day as start and end and
    // covers exactly that day.
    d.Dates = TReportDates::Day;
    d.DetailSql = paymentsSql(PaymentKeys, {}, PaymentKeys);
    // OpenedOrdersQ: the day's orders not settled yet; the total is 0, not empty, when there is none.
    d.TotalsSql = QStringLiteral("SELECT COUNT(1) AS Open_Count, COALESCE(SUM(Value_Net), 0) AS Open_Total FROM "
                                 "OrdersMaster WHERE {TENANT} AND Financial_Status IN (%1) AND ")
                      .arg(SqlLiteral::list({TFinancialStatus::Open, TFinancialStatus::Check})) +
                  range(QStringLiteral("Working_Date"));
    // Each entry maps a caption to an alias of TotalsSql, giving the count and value of orders
    // still Open or Check alongside the grand total of payments.
    d.Totals = {
        {QStringLiteral("Count Of Still Open Orders:"), QStringLiteral("Open_Count"), TReportValueFormat::Count},
        {QStringLiteral("Grand Total For Still Open Orders:"), QStringLiteral("Open_Total"),
         TReportValueFormat::Money}};
    d.GrandTotalCaption = QStringLiteral("Grand Total For Closed Orders:");
    d.Columns = PaymentColumns;
    d.CashBoxMemo = true;
    d.TemplateA4 = QStringLiteral("rep_Sales_By_Payment_Methods_Daily_A4");
    d.TemplateNarrow = QStringLiteral("rep_Sales_By_Payment_Methods_Daily_80");
    d.PdfTitle = QStringLiteral("Sales Report By Payment Method Daily");
    return d;
}

TReportDefinition PaymentMethodsMonthly()
{
    TReportDefinition d =
        paymentReport("TReports_AllPaymentMethodsMonthlyForm", "Sales By Payment Methods - Between Two Dates");
    // Sets OpensOnMonth; the SQL is the same as the daily report's.
    d.OpensOnMonth = true;
    d.DetailSql = paymentsSql(PaymentKeys, {}, PaymentKeys);
    d.Columns = PaymentColumns;
    d.CashBoxMemo = true;
    d.A4PrintDialog = true;
    d.TemplateA4 = QStringLiteral("rep_Sales_AllPaymentMethods_BetweenTwoDates_A4");
    d.TemplateNarrow = QStringLiteral("rep_Sales_AllPaymentMethods_BetweenTwoDates_80");
    d.PdfTitle = QStringLiteral("Sales Report By Payment Method Between Dates");
    return d;
}

TReportDefinition CashByCashbox()
{
    TReportDefinition d = paymentReport("TReports_CashTransactionsByCashboxForm", "Cash Sales - By Cashbox");
    // Ordered by the cash box, so the rows come the same way on every run and in every print.
    d.DetailSql = paymentsSql(QStringLiteral("Account_Name"), {CashOnly}, QStringLiteral("Account_Name"));
    d.Columns = {col("Account_Name", "Cash Box", F::Text), col("Cash_Total", "Total Cash", F::Money)};
    d.TemplateA4 = QStringLiteral("rep_CashTransactionsByCashbox_A4");
    d.TemplateNarrow = QStringLiteral("rep_CashTransactionsByCashbox_80");
    d.PdfTitle = QStringLiteral("Cash Transactions By Cashbox");
    return d;
}

TReportDefinition CashByCashier()
{
    TReportDefinition d = paymentReport("TReports_CashTransactionsByCashierForm", "Cash Transactions - By Cashier");
    d.Filters = {TReportFilter::Cashiers};
    // The cashier filter is added as one more AND condition after the cash-only one, and the
    // report offers the Cashiers filter so the SQL can use it.
    d.DetailSql = paymentsSql(QStringLiteral("Cashier_Name"), {CashOnly, ReportFrameSql::CashierFilter},
                              QStringLiteral("Cashier_Name"));
    d.Columns = {col("Cashier_Name", "Cashier Name", F::Text), col("Cash_Total", "Total Cash", F::Money)};
    d.CashBoxMemo = true;
    d.TemplateA4 = QStringLiteral("rep_CashTransactionsByCashier_A4");
    d.TemplateNarrow = QStringLiteral("rep_CashTransactionsByCashier_80");
    d.PdfTitle = QStringLiteral("Cash Transactions By Cashier");
    return d;
}

TReportDefinition VoidedItems()
{
    TReportDefinition d;
    d.FormName = ScreenIds::TVoidedItemsForm;
    d.Caption = QStringLiteral("Report - Voided Items Between Two Dates");
    d.Dates = TReportDates::ShortRange;
    // No filters are set. Rows are matched by the void's working date and sorted by AKV_ID, and
    // the order columns may be null (see joinOrder).
    d.DetailSql =
        QStringLiteral("SELECT v.AKV_ID, v.Void_WorkingDate, v.Void_DateTime, v.Void_By, v.Void_Reason, v.Master_ID, "
                       "v.Item_Name, v.Item_Price, v.isServed, m.Order_Kind_Desc, m.Order_Seq, m.Close_DateTime, "
                       "m.Order_PayOption FROM AfterKitchenVoids v") +
        joinOrder(QStringLiteral("v")) + QStringLiteral(" WHERE {TENANT:v} AND ") +
        range(QStringLiteral("v.Void_WorkingDate")) + QStringLiteral(" ORDER BY v.AKV_ID");
    d.Columns = {col("Void_WorkingDate", "Working Date", F::Date),
                 col("Void_DateTime", "Void Date Time", F::DateTime),
                 col("Void_By", "Void By", F::Text),
                 col("Item_Name", "Item Name", F::Text),
                 col("Item_Price", "Item Price", F::Money),
                 col("isServed", "Served", F::Flag),
                 col("Master_ID", "Order Number", F::Integer),
                 col("Order_Seq", "Order Seq", F::Integer),
                 col("Order_Kind_Desc", "Order Kind", F::Text),
                 col("Close_DateTime", "Close Date Time", F::DateTime),
                 col("Order_PayOption", "Payed By", F::Text)};
    d.ExcelTitle = QStringLiteral("List Of Voided Items");
    return d;
}

TReportDefinition ReOpenedOrders()
{
    TReportDefinition d;
    d.FormName = QStringLiteral("TReOpenedOrdersForm");
    d.Caption = QStringLiteral("Report - Re-Opened Orders Between Two Dates");
    d.Dates = TReportDates::ShortRange;
    // Sorted by reopen time, with ROO_ID breaking ties so rows with the same timestamp keep a
    // stable order.
    d.DetailSql = QStringLiteral("SELECT r.ROO_ID, r.Working_Date, r.Master_ID, r.ReOpen_DateTime, r.ReOpen_By, "
                                 "r.ReOpen_Reason, m.Order_Kind_Desc, m.Order_Seq, m.Close_DateTime, m.Order_PayOption "
                                 "FROM ReOpenedOrders r") +
                  joinOrder(QStringLiteral("r")) + QStringLiteral(" WHERE {TENANT:r} AND ") +
                  range(QStringLiteral("r.Working_Date")) + QStringLiteral(" ORDER BY r.ReOpen_DateTime, r.ROO_ID");
    d.Columns = {col("Working_Date", "Working Date", F::Date),
                 col("ReOpen_DateTime", "Re-Open Date Time", F::DateTime),
                 col("ReOpen_By", "Re-Open By", F::Text),
                 col("Order_Kind_Desc", "Order Kind", F::Text),
                 col("Master_ID", "Order Number", F::Integer),
                 col("Order_Seq", "Order Seq", F::Integer),
                 col("Close_DateTime", "Close Date Time", F::DateTime),
                 col("Order_PayOption", "Payed By", F::Text)};
    d.ExcelTitle = QStringLiteral("List Of Re-Opened Orders");
    return d;
}

QList<TReportDefinition> All()
{
    // Each call builds a fresh definition, so the callers of this list can change their copies
    // freely.
    return {OrderedItems(),        OrderedModifiers(),      ComplimentaryItems(), ItemsInComplimentaryOrders(),
            PaymentMethodsDaily(), PaymentMethodsMonthly(), CashByCashbox(),      CashByCashier(),
            VoidedItems(),         ReOpenedOrders()};
}

} // namespace ItemPaymentAuditReports
