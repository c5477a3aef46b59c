/*
 * Builds the six between-dates order report definitions that the report-screen frame shows. Each
 * builder starts from orderReport(), which turns on the A4 print dialog. It then sets the form,
 * caption, filters, a detail query, a totals query, grid columns, totals panel, print templates
 * and export titles. The detail and totals queries share one FROM/WHERE from ordersWhere plus the
 * report's condition list. Detail reports select DetailColumns ordered by Master_ID, summary
 * reports group the standard totals by a key, and totals queries return the totals alone. All()
 * calls the six builders in turn, so every call yields freshly built definitions.
 */
#include "backoffice/ReportsBetweenDates.h"

#include "core/ScreenIds.h"
#include "core/TerminalConstants.h"

namespace {

using namespace ReportFrameSql;
using F = TColumnFormat;

// The rows of a report: OrdersMasterView of the tenant and dates, with the report's own conditions.
QString ordersWhere(const QStringList &conditions)
{
    // The report's conditions follow the tenant and date-range terms, each joined by " AND ". For
    // example, {"A", "B"} ends the clause with "... AND <DateRange> AND A AND B".
    return QStringLiteral(" FROM OrdersMasterView WHERE {TENANT} AND ") + DateRange + QStringLiteral(" AND ") +
           conditions.join(QStringLiteral(" AND "));
}

// The columns the order reports read. Naming them, instead of every column of the view, leaves out the view's
// payment sums, which would cost a look into the payments for every order listed, and the order's JSON documents.
const QString DetailColumns = QStringLiteral(
    "Master_ID, Order_Seq, Working_Date, Order_Kind, Order_Kind_Desc, Order_Upper_Line, Order_Downer_Line, "
    "Waiter_Name, Cashier_Name, Order_PayOption, Order_ItemsQty, Value_Grand, Delivery_Charges, "
    "Value_With_Delivery_Charges, Discount, Value_After_Discount, Tax_VAT, Value_Net, Order_Tips, Customer_Cash, "
    "Customer_Change, Order_Covers, Tentative_Cost, Open_DateTime, Close_DateTime, Discount_Remarks, Driver_Name, "
    "Company_ID, DC_Customer_Name, DC_Customer_Mobile, Financial_Status");

QString detailSql(const QStringList &conditions)
{
    // Sorting by Master_ID shows the orders in order-number order, whatever order the view returns
    // them in.
    return QStringLiteral("SELECT ") + DetailColumns + ordersWhere(conditions) + QStringLiteral(" ORDER BY Master_ID");
}

QString totalsSql(const QStringList &conditions, bool withTips = false)
{
    // With no GROUP BY this gives a single row of totals over every matching order. `withTips`
    // goes to StandardTotalsColumns; only SalesByDateDetails sets it, together with
    // standardPanel(true), whose Tips field reads Order_Tips.
    return QStringLiteral("SELECT ") + StandardTotalsColumns(withTips) + ordersWhere(conditions);
}

QString groupedSql(const QString &keys, const QStringList &conditions)
{
    // The same key list is used as the leading select columns, the GROUP BY and the ORDER BY. So
    // "Order_Kind, Order_Kind_Desc" yields one totals row per kind, sorted by kind, and the keys
    // must be plain columns valid in all three places.
    return QStringLiteral("SELECT ") + keys + QStringLiteral(", ") + StandardTotalsColumns() + ordersWhere(conditions) +
           QStringLiteral(" GROUP BY ") + keys + QStringLiteral(" ORDER BY ") + keys;
}

// The column name is read as Latin-1 and the caption as UTF-8. The format defaults to Auto when a
// caller leaves it out.
TRecordsetColumn col(const char *name, const char *caption, F format = F::Auto)
{
    return {QString::fromLatin1(name), QString::fromUtf8(caption), format};
}

// The grid columns of the order reports, in the order they are shown.
const TRecordsetColumn OrderNumber = col("Master_ID", "Order Number", F::Integer);
const TRecordsetColumn OrderSeq = col("Order_Seq", "Order Seq", F::Integer);
const TRecordsetColumn WorkingDate = col("Working_Date", "Working Date", F::Date);
const TRecordsetColumn KindDesc = col("Order_Kind_Desc", "Order Kind", F::Text);
const TRecordsetColumn Details1 = col("Order_Upper_Line", "Order Details 1", F::Text);
const TRecordsetColumn Details2 = col("Order_Downer_Line", "Order Details 2", F::Text);
const TRecordsetColumn Waiter = col("Waiter_Name", "Waiter Name", F::Text);
const TRecordsetColumn Cashier = col("Cashier_Name", "Cashier Name", F::Text);
const TRecordsetColumn PayOption = col("Order_PayOption", "Payment Method", F::Text);
const TRecordsetColumn ItemsQty = col("Order_ItemsQty", "Items Qty", F::Integer);
const TRecordsetColumn Grand = col("Value_Grand", "Grand Value", F::Money);
const TRecordsetColumn Delivery = col("Delivery_Charges", "Delivery Charges", F::Money);
const TRecordsetColumn DiscountCol = col("Discount", "Discount", F::Money);
const TRecordsetColumn Vat = col("Tax_VAT", "TAX / VAT", F::Money);
const TRecordsetColumn Net = col("Value_Net", "Net Value", F::Money);
const TRecordsetColumn Tips = col("Order_Tips", "Order Tips", F::Money);
const TRecordsetColumn Cash = col("Customer_Cash", "Customer Cash", F::Money);
const TRecordsetColumn Change = col("Customer_Change", "Customer Change", F::Money);
const TRecordsetColumn Persons = col("Order_Covers", "Persons", F::Integer);
const TRecordsetColumn Cost = col("Tentative_Cost", "Tentative Cost", F::Money);
const TRecordsetColumn Opened = col("Open_DateTime", "Open Time", F::DateTime12);
const TRecordsetColumn Closed = col("Close_DateTime", "Close Time", F::DateTime12);
const TRecordsetColumn Remarks = col("Discount_Remarks", "Discount Remarks", F::Text);
const TRecordsetColumn Driver = col("Driver_Name", "Driver Name", F::Text);
const TRecordsetColumn DcName = col("DC_Customer_Name", "Customer Name", F::Text);
const TRecordsetColumn DcMobile = col("DC_Customer_Mobile", "Customer Mobile", F::Text);

// The key column comes first, followed by aggregate columns named as the grouped query's totals
// part returns them. The key must be one of the grouped keys: KindDesc for "Order_Kind,
// Order_Kind_Desc", and Order_Upper_Line for the company summary. The three averages are shown as
// text rather than money or integers.
QList<TRecordsetColumn> summaryColumns(const TRecordsetColumn &key)
{
    return {key,
            col("Total_Qty", "Orders Count", F::Integer),
            col("Order_ItemsQty", "Items in Order", F::Integer),
            col("Order_Covers", "Persons in Order", F::Integer),
            col("Value_Grand", "Grand Value", F::Money),
            Delivery,
            DiscountCol,
            col("Tax_VAT", "TAX  VAT", F::Money),
            col("Value_Net", "Net Value", F::Money),
            col("Tentative_Cost", "Tentative Cost", F::Money),
            col("Avg_Net_Value_Per_Check", "Value Per Check", F::Money),
            col("Avg_Items_Per_Check", "Items Per Check", F::Text),
            col("Avg_Persons_Per_Check", "Persons Per Check", F::Text)};
}

// The standard totals panel; `withTips` shows "Tips:" in place of "Tentative Cost:".
QList<TReportTotalsField> standardPanel(bool withTips = false)
{
    using V = TReportValueFormat;
    // Each field pairs a caption with a column of the totals query and a value format. The list
    // always has twelve fields, and `withTips` swaps only the seventh.
    return {{QStringLiteral("Orders Count:"), QStringLiteral("Total_Qty"), V::Count},
            {QStringLiteral("Grand Value:"), QStringLiteral("Value_Grand"), V::Money},
            {QStringLiteral("Discounts:"), QStringLiteral("Discount"), V::Money},
            {QStringLiteral("TAX / VAT:"), QStringLiteral("Tax_VAT"), V::Money},
            {QStringLiteral("Net Value:"), QStringLiteral("Value_Net"), V::Money},
            {QStringLiteral("Delivery Charges:"), QStringLiteral("Delivery_Charges"), V::Money},
            withTips
                ? TReportTotalsField{QStringLiteral("Tips:"), QStringLiteral("Order_Tips"), V::Money}
                : TReportTotalsField{QStringLiteral("Tentative Cost:"), QStringLiteral("Tentative_Cost"), V::Money},
            {QStringLiteral("Avg. Value Per Check:"), QStringLiteral("Avg_Net_Value_Per_Check"), V::Money},
            {QStringLiteral("Items Sold:"), QStringLiteral("Order_ItemsQty"), V::Count},
            {QStringLiteral("Avg. Items Per Check:"), QStringLiteral("Avg_Items_Per_Check"), V::Average},
            {QStringLiteral("Avg. Persons Per Check:"), QStringLiteral("Avg_Persons_Per_Check"), V::Average},
            {QStringLiteral("Persons Count:"), QStringLiteral("Order_Covers"), V::Count}};
}

// Built when a report is defined, never at start-up: the filters they join are constants of another file.
QStringList SalesConditions()
{
    // Waiter filter here, so SalesByDate reports offer the Waiters filter.
    return {SaleFilter, KindFilter, WaiterFilter};
}

QStringList DiscountedConditions()
{
    // "Discount > 0" keeps only orders that were discounted. The cashier filter replaces the
    // waiter filter, matching DiscountedOrders' Cashiers filter.
    return {SaleFilter, KindFilter, CashierFilter, QStringLiteral("Discount > 0")};
}

QStringList ComplimentaryConditions()
{
    // Selects closed orders paid as complimentary, with both values written through
    // SqlLiteral::text rather than pasted in. There is no SaleFilter here; the status and pay
    // option take its place.
    return {QStringLiteral("Financial_Status = ") + SqlLiteral::text(TFinancialStatus::Closed),
            QStringLiteral("Order_PayOption = ") + SqlLiteral::text(TPayOption::Complimentary), KindFilter,
            CashierFilter};
}

// What the six order reports share: printing from the preview, on A4 or 80 mm, asks which printer and how.
TReportDefinition orderReport()
{
    // Each builder copies this and changes only what its report needs, so a setting put here
    // reaches all six reports.
    TReportDefinition d;
    d.A4PrintDialog = true;
    return d;
}

QStringList MobileConditions()
{
    // Only delivery-company orders are kept. CompanyFilter pairs with the Companies filter the two
    // mobile reports offer.
    return {KindIs(TOrderKind::DeliveryCompany), SaleFilter, CompanyFilter};
}

} // namespace

namespace ReportsBetweenDates {

TReportDefinition SalesByDateDetails()
{
    // This is the only report here whose totals query and panel carry tips instead of tentative
    // cost.
    TReportDefinition d = orderReport();
    d.FormName = ScreenIds::TReports_SalesByDate_DetailsForm;
    d.Caption = QStringLiteral("Detailed Sales Report - Between Two Dates");
    d.Filters = {TReportFilter::Kinds, TReportFilter::Waiters};
    // The detail and totals queries come from the same condition list, so the grid and the panel
    // cover the same orders.
    d.DetailSql = detailSql(SalesConditions());
    d.TotalsSql = totalsSql(SalesConditions(), true);
    d.Columns = {OrderNumber, OrderSeq, WorkingDate, KindDesc, Details1,    Details2, Waiter, Cashier,
                 PayOption,   ItemsQty, Grand,       Delivery, DiscountCol, Vat,      Net,    Tips,
                 Cash,        Change,   Persons,     Opened,   Closed,      Remarks,  Driver};
    d.Totals = standardPanel(true);
    d.TemplateA4 = QStringLiteral("rep_Sales_Report_Detailed_Between_Dates_A4");
    d.ExcelTitle = QStringLiteral("Detailed Sales Report");
    d.PdfTitle = QStringLiteral("Sales Report Detailed Between Dates");
    // The report runs as soon as its screen is shown.
    d.GeneratesOnShow = true;
    return d;
}

TReportDefinition SalesByDateSummary()
{
    TReportDefinition d = orderReport();
    d.FormName = ScreenIds::TReports_SalesByDate_SummaryForm;
    d.Caption = QStringLiteral("Reports - Sales By Date - Summary");
    d.Filters = {TReportFilter::Kinds, TReportFilter::Waiters};
    // Grouping by both the kind and its description gives one row per kind.
    // summaryColumns(KindDesc) then shows the description as the row's key.
    d.DetailSql = groupedSql(QStringLiteral("Order_Kind, Order_Kind_Desc"), SalesConditions());
    d.TotalsSql = totalsSql(SalesConditions());
    d.Columns = summaryColumns(KindDesc);
    d.Totals = standardPanel();
    d.TemplateA4 = QStringLiteral("rep_Sales_Report_Summary_Between_Dates_A4");
    // The two summary reports also have an 80 mm template; the detail reports set only A4.
    d.TemplateNarrow = QStringLiteral("rep_Sales_Report_Summary_Between_Dates_80");
    d.ExcelTitle = QStringLiteral("Summarized Sales Report");
    d.PdfTitle = QStringLiteral("Sales Report Summary Between Dates");
    d.PdfSummaryMetadata = true;
    d.GeneratesOnShow = true;
    return d;
}

TReportDefinition DiscountedOrders()
{
    TReportDefinition d = orderReport();
    d.FormName = ScreenIds::TReports_DiscountedOrdersDailyForm;
    d.Caption = QStringLiteral("Report - Discounted Orders Between Two Dates");
    d.Filters = {TReportFilter::Kinds, TReportFilter::Cashiers};
    d.DetailSql = detailSql(DiscountedConditions());
    d.TotalsSql = totalsSql(DiscountedConditions());
    d.Columns = {OrderNumber, OrderSeq, WorkingDate, KindDesc,    Details1, Details2, Waiter, Cashier, PayOption,
                 ItemsQty,    Grand,    Delivery,    DiscountCol, Net,      Persons,  Opened, Closed};
    using V = TReportValueFormat;
    // This panel has four fields, unlike the twelve of standardPanel. It is still fed by
    // totalsSql, whose row holds more columns than are shown.
    d.Totals = {{QStringLiteral("Grand Value:"), QStringLiteral("Value_Grand"), V::Money},
                {QStringLiteral("Discounts:"), QStringLiteral("Discount"), V::Money},
                {QStringLiteral("Net Value:"), QStringLiteral("Value_Net"), V::Money},
                {QStringLiteral("Delivery Charges:"), QStringLiteral("Delivery_Charges"), V::Money}};
    // The discount remarks are given as the detail memo rather than as a grid column; Remarks is
    // not in this report's Columns.
    d.DetailMemoColumn = QStringLiteral("Discount_Remarks");
    d.DetailMemoCaption = QStringLiteral("Discount Remarks");
    d.TemplateA4 = QStringLiteral("rep_List_Of_Discounted_Order_Between_Dates_A4");
    d.ExcelTitle = QStringLiteral("List of Discounted Orders");
    d.PdfTitle = QStringLiteral("List Of Discounted Order Between Dates");
    // Unlike the sales reports, GeneratesOnShow is left as orderReport() set it.
    d.Progress = TReportProgress::WaitBox;
    return d;
}

TReportDefinition ComplementaryOrders()
{
    TReportDefinition d = orderReport();
    d.FormName = ScreenIds::TReports_ComplementaryOrdersDailyForm;
    d.Caption = QStringLiteral("Report - Complimentary Orders Between Two Dates");
    d.Filters = {TReportFilter::Kinds, TReportFilter::Cashiers};
    // The complimentary conditions define which orders appear; the Kinds and Cashiers filters
    // narrow them further.
    d.DetailSql = detailSql(ComplimentaryConditions());
    d.TotalsSql = totalsSql(ComplimentaryConditions());
    d.Columns = {OrderNumber, OrderSeq,  WorkingDate, KindDesc, Details1, Details2,    Waiter,
                 Cashier,     PayOption, ItemsQty,    Grand,    Delivery, DiscountCol, Vat,
                 Net,         Cash,      Change,      Persons,  Cost,     Opened,      Closed};
    d.Totals = standardPanel();
    d.TemplateA4 = QStringLiteral("rep_Complimentary_Orders_Between_Dates_A4");
    d.ExcelTitle = QStringLiteral("Complimentary Orders Between Dates");
    d.PdfTitle = QStringLiteral("Complimentary Orders Between Dates");
    d.GeneratesOnShow = true;
    d.Progress = TReportProgress::WaitBox;
    return d;
}

TReportDefinition MobileCompaniesDetailed()
{
    TReportDefinition d = orderReport();
    d.FormName = ScreenIds::TReports_MobileCompaniesOrdersDetailedForm;
    d.Caption = QStringLiteral("Reports - Mobile Companies Orders Detailed");
    d.Filters = {TReportFilter::Companies};
    d.DetailSql = detailSql(MobileConditions());
    d.TotalsSql = totalsSql(MobileConditions());
    d.Columns = {OrderNumber, OrderSeq, WorkingDate, KindDesc, Details1,    Details2, Waiter,  Cashier,
                 PayOption,   ItemsQty, Grand,       Delivery, DiscountCol, Vat,      Net,     Cash,
                 Change,      Persons,  Cost,        Opened,   Closed,      DcName,   DcMobile};
    d.Totals = standardPanel();
    d.TemplateA4 = QStringLiteral("rep_Sales_Mobile_Companies_Orders_Detailed_A4");
    d.ExcelTitle = QStringLiteral("Mobile Companies Orders Detailed");
    // This is the only report here that sets ExportRegenerates, ExportNeedsRows and
    // PdfSubjectPrefixed.
    d.ExportRegenerates = false;
    d.ExportNeedsRows = true;
    d.PdfTitle = QStringLiteral("Mobile App Companies Sales Report Detailed");
    d.PdfSubjectPrefixed = false;
    return d;
}

TReportDefinition MobileCompaniesSummary()
{
    TReportDefinition d = orderReport();
    d.FormName = ScreenIds::TReports_MobileCompaniesOrdersSummaryForm;
    d.Caption = QStringLiteral("Reports - Mobile Companies Orders Summary");
    d.Filters = {TReportFilter::Companies};
    // One totals row per Order_Upper_Line value, shown under the caption "Mobile Company".
    d.DetailSql = groupedSql(QStringLiteral("Order_Upper_Line"), MobileConditions());
    d.TotalsSql = totalsSql(MobileConditions());
    d.Columns = summaryColumns(col("Order_Upper_Line", "Mobile Company", F::Text));
    d.Totals = standardPanel();
    d.TemplateA4 = QStringLiteral("rep_Sales_Mobile_Companies_Orders_Summary_A4");
    d.TemplateNarrow = QStringLiteral("rep_Sales_Mobile_Companies_Orders_Summary_80");
    d.ExcelTitle = QStringLiteral("Mobile App Companies Sales - Summary");
    d.PdfTitle = QStringLiteral("Mobile App Companies Sales - Summary");
    d.PdfSummaryMetadata = true;
    return d;
}

QList<TReportDefinition> All()
{
    // The six are returned in the order the header declares them, each built anew by its function.
    return {SalesByDateDetails(),  SalesByDateSummary(),      DiscountedOrders(),
            ComplementaryOrders(), MobileCompaniesDetailed(), MobileCompaniesSummary()};
}

} // namespace ReportsBetweenDates
