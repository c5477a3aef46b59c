/*
 * Builds the working day's pulse for one outlet. Generate runs eleven statements with the same
 * tenant and day parameters and keeps each recordset under its name. derive then reduces those
 * recordsets to the headline figures, and BuildPulseJson renders the figures and some raw rows as
 * one ASCII JSON document. SendPulseAsync works only after a successful Generate: it builds the
 * document again with a fresh id for the stored day and posts it as form fields through the
 * injectable post function. The clock, the id generator and the poster come from TPulseOptions,
 * and the constructor fills in defaults for the id generator and the poster.
 */
#include "backoffice/PulseController.h"

#include "api/CorvaneApiHelpers.h"
#include "backoffice/ReportScreenFrame.h"
#include "core/FormatSettingsUnit.h"
#include "core/JsonAsciiWriter.h"
#include "core/SqlStatement.h"
#include "core/Tenant.h"
#include "core/TerminalConstants.h"

#include <QLocale>
#include <tuple>

namespace {

// The whole working day, whatever time of day a working date was stored with.
QString dayOf(const QString &column)
{
    // For example, dayOf("Working_Date") yields "Working_Date >= CAST(:The_Day AS DATE) AND
    // Working_Date < CAST(:The_Day AS DATE) + 1", a half-open range that covers the whole day.
    return column + QStringLiteral(" >= CAST(:The_Day AS DATE) AND ") + column +
           QStringLiteral(" < CAST(:The_Day AS DATE) + 1");
}

// The named kinds and statuses the statements compare with.
const QString PendingText = SqlLiteral::text(TPayOption::Pending);
// Each constant is the SQL literal text of a status or kind, spliced into the statements below.
const QString ClosedText = SqlLiteral::text(TFinancialStatus::Closed);
const QString ForcedClosedText = SqlLiteral::text(TPayOption::ForcedClosed);
const QString DineIn = SqlLiteral::number(TOrderKind::DineIn);
const QString DeliveryCompany = SqlLiteral::number(TOrderKind::DeliveryCompany);
const QString OpenOrCheckList = SqlLiteral::list({TFinancialStatus::Open, TFinancialStatus::Check});

// No payment option yet.
const QString Pending = QStringLiteral("COALESCE(NULLIF(Order_PayOption, ''), %1) = %1").arg(PendingText);
// Open orders and printed checks.
const QString OpenOrCheck = QStringLiteral("Financial_Status IN (%1)").arg(OpenOrCheckList);
// The day's settled sales.
const QString DaySales = QStringLiteral(" AND Financial_Status = %1 AND Order_PayOption <> %2 AND Order_Kind <> %3")
                             .arg(ClosedText, ForcedClosedText, SqlLiteral::number(TOrderKind::OutsideSales));

// The day's settled sales; the tips are summed too, so the pulse's tips are the day's.
const QString OrdersSummarySql =
    QStringLiteral("SELECT COUNT(1) AS Total_Qty, COALESCE(SUM(Value_Net), 0) AS Value_Net, "
                   "COALESCE(SUM(Order_Covers), 0) AS Order_Covers, ") +
    ReportFrameSql::PerCheckAverage(QStringLiteral("Value_Net"), QStringLiteral("Avg_Net_Value_Per_Check")) +
    QStringLiteral(", COALESCE(SUM(Discount), 0) AS Discount, COALESCE(SUM(Tax_VAT), 0) AS Tax_VAT, "
                   "COALESCE(SUM(Delivery_Charges), 0) AS Delivery_Charges, COALESCE(SUM(Order_Tips), 0) AS Order_Tips "
                   "FROM OrdersMaster WHERE {TENANT} AND ") +
    dayOf(QStringLiteral("Working_Date")) + DaySales;

// Reads the view for Order_Kind_Desc and groups on both the kind and its description, so one kind
// with two descriptions gives two rows.
const QString SalesByKindSql =
    QStringLiteral("SELECT Order_Kind, Order_Kind_Desc, COUNT(1) AS Total_Qty, COALESCE(SUM(Value_Net), 0) AS "
                   "Value_Net, COALESCE(SUM(Order_Covers), 0) AS Order_Covers FROM OrdersMasterView WHERE {TENANT} "
                   "AND ") +
    dayOf(QStringLiteral("Working_Date")) + DaySales +
    QStringLiteral(" GROUP BY Order_Kind, Order_Kind_Desc ORDER BY Order_Kind, Order_Kind_Desc");

// Matches the day with plain equality rather than dayOf. Orders_Count counts payment rows per
// option, so an order paid in two parts counts twice.
const QString SalesByMethodSql = QStringLiteral(
    "SELECT Order_PayOption AS Payment_Method, COUNT(1) AS Orders_Count, COALESCE(SUM(Amount), 0) AS Net_Total "
    "FROM OrdersPayments WHERE {TENANT} AND Working_Date = CAST(:The_Day AS DATE) "
    "GROUP BY Order_PayOption ORDER BY Order_PayOption");

// The oldest opening rather than its age: the age is taken on the terminal's clock, as every other age.
const QString ActiveOrdersStatsSql =
    QStringLiteral("SELECT COUNT(1) AS Active_Count, MIN(Open_DateTime) AS Oldest_Open FROM OrdersMaster WHERE "
                   "{TENANT} AND ") +
    dayOf(QStringLiteral("Working_Date")) + QStringLiteral(" AND Order_Kind <> ") + DineIn + QStringLiteral(" AND ") +
    OpenOrCheck + QStringLiteral(" AND ") + Pending;

// Unlike ActiveOrdersStatsSql, this list includes dine-in orders. It sorts oldest first with
// Master_ID as the tie-break and returns at most 50 rows; derive and BuildPulseJson both read from
// it.
const QString ActiveOrdersTopSql =
    QStringLiteral("SELECT Master_ID, Order_Seq, Order_Kind_Desc, Open_DateTime, Kitchen_Status, DT_ID, Waiter_Name, "
                   "Cashier_Name, Order_Upper_Line, Order_Downer_Line, Order_ItemsQty, Value_Net FROM "
                   "OrdersMasterView WHERE {TENANT} AND ") +
    dayOf(QStringLiteral("Working_Date")) + QStringLiteral(" AND ") + OpenOrCheck + QStringLiteral(" AND ") + Pending +
    QStringLiteral(" ORDER BY Open_DateTime ASC, Master_ID LIMIT 50");

// The covers seated now at each dine-in table.
const QString CoversNow =
    QStringLiteral("(SELECT DT_ID, SUM(COALESCE(Order_Covers, 0)) AS Covers FROM OrdersMaster WHERE {TENANT} AND "
                   "Order_Kind = %1 AND DT_ID > 0 AND Working_Date >= CAST(:The_Day AS DATE) AND Working_Date < "
                   "CAST(:The_Day AS DATE) + 1 AND TRIM(Financial_Status) IN (%2) AND "
                   "UPPER(TRIM(COALESCE(NULLIF(Order_PayOption, ''), %3))) = UPPER(%3) GROUP BY DT_ID) c")
        .arg(DineIn, OpenOrCheckList, PendingText);

// Counts each active table once. Covers come from CoversNow joined on DT_ID, and COALESCE makes
// the sum 0 when no table has an open dine-in order.
const QString TablesTotalsSql =
    QStringLiteral("SELECT COUNT(1) AS Total_Tables, COALESCE(SUM(CASE WHEN t.isOccupied = 1 THEN 1 ELSE 0 END), 0) AS "
                   "Occupied_Tables, COALESCE(SUM(c.Covers), 0) AS Covers_Now FROM DinnerTables t LEFT JOIN ") +
    CoversNow + QStringLiteral(" ON c.DT_ID = t.DT_ID WHERE {TENANT:t} AND t.isActive = 1");

// The LEFT JOINs together with COUNT(t.DT_ID) keep a section that has no active table, with
// Total_Tables 0.
const QString TablesBySectionSql =
    QStringLiteral("SELECT s.Section_Name, COUNT(t.DT_ID) AS Total_Tables, COALESCE(SUM(CASE WHEN t.isOccupied = 1 "
                   "THEN 1 ELSE 0 END), 0) AS Occupied_Tables, COALESCE(SUM(c.Covers), 0) AS Covers_Now FROM "
                   "DinnerSections s LEFT JOIN DinnerTables t ON t.Customer_ID = s.Customer_ID AND t.Restaurant_ID = "
                   "s.Restaurant_ID AND t.Outlet_ID = s.Outlet_ID AND t.Section_ID = s.Section_ID AND t.isActive = 1 "
                   "LEFT JOIN ") +
    CoversNow +
    QStringLiteral(" ON c.DT_ID = t.DT_ID WHERE {TENANT:s} AND s.isActive = 1 GROUP BY s.Section_ID, s.Section_Name "
                   "ORDER BY s.Section_Name");

// The void value is the sum of Item_Price over the voids whose Void_WorkingDate falls on the day.
const QString VoidsSummarySql =
    QStringLiteral("SELECT COUNT(1) AS AKV_Count, COALESCE(SUM(Item_Price), 0) AS AKV_Value "
                   "FROM AfterKitchenVoids WHERE {TENANT} AND ") +
    dayOf(QStringLiteral("Void_WorkingDate"));

const QString ReopenedSummarySql =
    QStringLiteral("SELECT COUNT(1) AS ROO_Count FROM ReOpenedOrders WHERE {TENANT} AND ") +
    dayOf(QStringLiteral("Working_Date"));

// Delivery-company orders that are still open and unpaid, grouped by the company name in
// Order_Upper_Line. Delivery_Charges has no COALESCE, so a company whose charges are all NULL gets
// NULL, and companies() then leaves that key out.
const QString DeliveryActiveSql =
    QStringLiteral("SELECT Order_Upper_Line, COUNT(1) AS Total_Qty, COALESCE(SUM(Order_ItemsQty), 0) AS "
                   "Order_ItemsQty, COALESCE(SUM(Value_Net), 0) AS Value_Net, COALESCE(SUM(Order_Covers), 0) AS "
                   "Order_Covers, SUM(Delivery_Charges) AS Delivery_Charges, COALESCE(SUM(Discount), 0) AS Discount, "
                   "COALESCE(SUM(Tax_VAT), 0) AS Tax_VAT FROM OrdersMaster WHERE {TENANT} AND ") +
    dayOf(QStringLiteral("Working_Date")) + QStringLiteral(" AND Order_Kind = ") + DeliveryCompany +
    QStringLiteral(" AND ") + OpenOrCheck + QStringLiteral(" AND ") + Pending +
    QStringLiteral(" GROUP BY Order_Upper_Line ORDER BY Order_Upper_Line");

// Open orders, checks and settled orders of delivery companies, except force-closed ones. For
// example, a blank pay option reads as Pending, which differs from ForcedClosed, so the order is
// kept.
const QString DeliveryTodaySql =
    QStringLiteral("SELECT Order_Upper_Line, COUNT(1) AS Total_Qty, COALESCE(SUM(Order_ItemsQty), 0) AS "
                   "Order_ItemsQty, COALESCE(SUM(Value_Net), 0) AS Value_Net, COALESCE(SUM(Order_Covers), 0) AS "
                   "Order_Covers FROM OrdersMaster WHERE {TENANT} AND ") +
    dayOf(QStringLiteral("Working_Date")) +
    QStringLiteral(" AND Order_Kind = %1 AND Financial_Status IN (%2, %3) AND "
                   "COALESCE(NULLIF(Order_PayOption, ''), %4) <> %5 GROUP BY Order_Upper_Line "
                   "ORDER BY Order_Upper_Line")
        .arg(DeliveryCompany, OpenOrCheckList, ClosedText, PendingText, ForcedClosedText);

// The eleven queries, in the order Generate runs them.
const QList<QPair<QString, QString>> Queries = {
    {QStringLiteral("Orders_Summary"), OrdersSummarySql},
    {QStringLiteral("Sales_By_Kind"), SalesByKindSql},
    {QStringLiteral("Sales_By_Method"), SalesByMethodSql},
    {QStringLiteral("ActiveOrdersStatsQ"), ActiveOrdersStatsSql},
    {QStringLiteral("ActiveOrdersTopQ"), ActiveOrdersTopSql},
    {QStringLiteral("TablesTotalsQ"), TablesTotalsSql},
    {QStringLiteral("TablesBySectionQ"), TablesBySectionSql},
    {QStringLiteral("AfterKitchenVoidsSummaryQ"), VoidsSummarySql},
    {QStringLiteral("ReOpenedOrdersSummaryQ"), ReopenedSummarySql},
    {QStringLiteral("DeliveryCompaniesActiveQ"), DeliveryActiveSql},
    {QStringLiteral("DeliveryCompaniesTodayToNowQ"), DeliveryTodaySql},
};

using namespace JsonAscii;

// An amount as a plain JSON number with every digit it has and no trailing zeros.
QByteArray number(const TMoney &amount)
{
    // For example, "12.500" becomes "12.5" and "3.00" becomes "3". A value with no decimal point,
    // such as "100", keeps its zeros.
    QString digits = amount.toString();
    if (digits.contains(u'.')) {
        while (digits.endsWith(u'0'))
            digits.chop(1);
        if (digits.endsWith(u'.'))
            digits.chop(1);
    }
    // Falls back to "0" when decimal rejects the digits.
    return decimal(digits).value_or(QByteArrayLiteral("0"));
}

QByteArray text(const QVariant &value)
{
    // A NULL column gives the JSON string of an empty QString, not null.
    return string(value.isNull() ? QString() : value.toString());
}

qint64 whole(const QVariant &value)
{
    // NULL reads as 0, and so does the invalid QVariant that a missing first row yields.
    return value.isNull() ? 0 : value.toLongLong();
}

// A local time with no zone, used for every timestamp in the document and in the post fields.
const QString TimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

} // namespace

TPulseController::TPulseController(const TTerminalScope &scope, TPulseOptions options, QObject *parent)
    : QObject(parent), m_scope(scope), m_options(std::move(options)), m_postGuard(new TAsyncRequestGuard(this))
{
    // The default id generator makes a random UUID.
    if (!m_options.newGuid)
        m_options.newGuid = [] { return QUuid::createUuid(); };
    if (!m_options.post) {
        // The default poster copies the fields into a multipart form for Route. It drops the HTTP
        // result and passes only the error text to done; the callback in SendPulseAsync treats an
        // empty text as success.
        m_options.post = [](const QList<QPair<QString, QString>> &fields, const QString &defaultError, QObject *context,
                            TPulsePostDone done) {
            TNameValuePairs form;
            for (const auto &[name, value] : fields)
                form.append({name, value});
            TCorvaneApi::PostMultipartOkAsync(
                Route, form, defaultError, context,
                [done = std::move(done)](const QString &error, const THttpResult &) { done(error); });
        };
    }
}

void TPulseController::tell(const QString &text, TMessageKind kind) const
{
    m_options.ports.tell(text, kind);
}

// The options clock, when set, drives every age and timestamp; otherwise the system clock is used.
QDateTime TPulseController::now() const
{
    return m_options.clock ? m_options.clock() : QDateTime::currentDateTime();
}

QString TPulseController::moneyText(const TMoney &amount) const
{
    return FormatSettings::FormatMoney(amount);
}

bool TPulseController::Generate()
{
    // The scope's working date is used when it is valid, and otherwise the date of now().
    const QDateTime working = m_scope.WorkingDate();
    const QDate day = working.isValid() ? working.date() : now().date();
    // Results are gathered locally, so a failing statement leaves the previous queries, figures,
    // document and m_generated exactly as they were.
    QHash<QString, TCapturedRecordset> results;
    try {
        for (const auto &[name, sql] : Queries) {
            const QString expanded = TenantFilter::Sql(sql);
            TSqlStatement statement(
                m_scope.Connection, expanded,
                TenantFilter::Parameters(m_scope.Tenant, {TDatabaseParameter::Date(QStringLiteral("The_Day"), day)}));
            statement.exec();
            results.insert(name, statement.capture());
        }
    } catch (const EDatabaseError &e) {
        // The first failing statement ends Generate, and none of the later statements run.
        tell(e.message());
        return false;
    }
    // The figures must be derived before the document is built, because BuildPulseJson reads
    // m_figures.
    m_queries = results;
    m_day = day;
    m_generated = true;
    derive();
    // This document gets its own id; SendPulseAsync builds another document with a different id.
    m_json = BuildPulseJson(day, m_options.newGuid());
    Q_EMIT generated();
    return true;
}

void TPulseController::derive()
{
    TFigures f;
    const TCapturedRecordset &summary = m_queries.value(QStringLiteral("Orders_Summary"));
    // An empty recordset gives an invalid QVariant.
    auto first = [](const TCapturedRecordset &rows, const QString &column) {
        return rows.rowCount() > 0 ? rows.value(0, column) : QVariant();
    };
    f.NetSales = TMoney::fromVariant(first(summary, QStringLiteral("Value_Net")));
    f.Orders = whole(first(summary, QStringLiteral("Total_Qty")));
    f.Guests = whole(first(summary, QStringLiteral("Order_Covers")));
    f.AvgCheck = TMoney::fromVariant(first(summary, QStringLiteral("Avg_Net_Value_Per_Check")));
    f.Discount = TMoney::fromVariant(first(summary, QStringLiteral("Discount")));
    f.TaxVat = TMoney::fromVariant(first(summary, QStringLiteral("Tax_VAT")));
    f.DeliveryCharges = TMoney::fromVariant(first(summary, QStringLiteral("Delivery_Charges")));
    f.Tips = TMoney::fromVariant(first(summary, QStringLiteral("Order_Tips")));

    const TCapturedRecordset &stats = m_queries.value(QStringLiteral("ActiveOrdersStatsQ"));
    const TCapturedRecordset &top = m_queries.value(QStringLiteral("ActiveOrdersTopQ"));
    f.ActiveOrders = whole(first(stats, QStringLiteral("Active_Count")));
    // When the count is 0, the row count of the top list is used instead. That list also includes
    // dine-in orders and holds at most 50 rows.
    if (f.ActiveOrders == 0)
        f.ActiveOrders = top.rowCount();
    const QDateTime oldest = first(stats, QStringLiteral("Oldest_Open")).toDateTime();
    // For example, an order opened at 10:05 with the clock at 10:47 gives 2520 seconds / 60 = 42.
    // An opening later than the clock is clamped to 0.
    f.OldestMinutes = oldest.isValid() ? qMax<qint64>(0, oldest.secsTo(now()) / 60) : 0;

    const TCapturedRecordset &tables = m_queries.value(QStringLiteral("TablesTotalsQ"));
    const TCapturedRecordset &sections = m_queries.value(QStringLiteral("TablesBySectionQ"));
    f.TotalTables = whole(first(tables, QStringLiteral("Total_Tables")));
    f.OccupiedTables = whole(first(tables, QStringLiteral("Occupied_Tables")));
    // When the totals row reports no tables, both figures are rebuilt from the per-section rows.
    if (f.TotalTables == 0) {
        f.OccupiedTables = 0;
        for (int row = 0; row < sections.rowCount(); ++row) {
            f.TotalTables += whole(sections.value(row, QStringLiteral("Total_Tables")));
            f.OccupiedTables += whole(sections.value(row, QStringLiteral("Occupied_Tables")));
        }
    }
    // Integer division truncates; for example, 7 of 9 tables gives 700 / 9 = 77.
    f.OccupancyPct = f.TotalTables > 0 ? f.OccupiedTables * 100 / f.TotalTables : 0;

    // Each pair of pointers collects one statement's totals summed over all of its company rows.
    for (const auto &[name, orders, net] :
         {std::tuple{QStringLiteral("DeliveryCompaniesTodayToNowQ"), &f.DeliveryTodayOrders, &f.DeliveryTodayNet},
          std::tuple{QStringLiteral("DeliveryCompaniesActiveQ"), &f.DeliveryActiveOrders, &f.DeliveryActiveNet}}) {
        const TCapturedRecordset &rows = m_queries.value(name);
        for (int row = 0; row < rows.rowCount(); ++row) {
            *orders += whole(rows.value(row, QStringLiteral("Total_Qty")));
            *net = *net + TMoney::fromVariant(rows.value(row, QStringLiteral("Value_Net")));
        }
    }
    const TCapturedRecordset &voids = m_queries.value(QStringLiteral("AfterKitchenVoidsSummaryQ"));
    f.VoidsCount = whole(first(voids, QStringLiteral("AKV_Count")));
    f.VoidsValue = TMoney::fromVariant(first(voids, QStringLiteral("AKV_Value")));
    f.ReopenedCount =
        whole(first(m_queries.value(QStringLiteral("ReOpenedOrdersSummaryQ")), QStringLiteral("ROO_Count")));
    // Kds becomes true when any listed order has a kitchen status that is neither blank nor
    // "Pending" (compared without case). Only the rows of the top list are examined.
    for (int row = 0; row < top.rowCount(); ++row) {
        const QString status = top.value(row, QStringLiteral("Kitchen_Status")).toString().trimmed();
        if (!status.isEmpty() && status.compare(QLatin1String("Pending"), Qt::CaseInsensitive) != 0)
            f.Kds = true;
    }
    m_figures = f;
}

QString TPulseController::SnapshotText(const QDate &day) const
{
    const TFigures &f = m_figures;
    // The C locale keeps the day name and the digits the same whatever the system locale is.
    const QLocale c = QLocale::c();
    QStringList lines = {QStringLiteral("Situation Snapshot"),
                         c.toString(day, QStringLiteral("ddd dd/MM/yyyy")) + QStringLiteral(" \u2022 ") +
                             now().toString(QStringLiteral("HH:mm")),
                         QString(),
                         QStringLiteral("Net Sales: %1").arg(moneyText(f.NetSales)),
                         QStringLiteral("Orders: %1 \u2022 Guests: %2 \u2022 Avg Check: %3")
                             .arg(f.Orders)
                             .arg(f.Guests)
                             .arg(moneyText(f.AvgCheck)),
                         QStringLiteral("Active Orders Now: %1").arg(f.ActiveOrders)};
    // Each optional line appears only when its figure is above zero. The discount line appears
    // only when the discount is greater than a default TMoney.
    if (f.DeliveryTodayOrders > 0)
        lines << QStringLiteral("Delivery Companies (Today): %1 orders \u2022 Net %2")
                     .arg(f.DeliveryTodayOrders)
                     .arg(moneyText(f.DeliveryTodayNet));
    if (f.DeliveryActiveOrders > 0)
        lines << QStringLiteral("Delivery Companies Active Now: %1 orders").arg(f.DeliveryActiveOrders);
    if (f.TotalTables > 0)
        lines << QStringLiteral("Tables: %1/%2 occupied (%3%)")
                     .arg(f.OccupiedTables)
                     .arg(f.TotalTables)
                     .arg(f.OccupancyPct);
    if (f.Discount > TMoney())
        lines << QStringLiteral("Discounts: %1").arg(moneyText(f.Discount));
    if (f.VoidsCount > 0)
        lines << QStringLiteral("After-Kitchen Voids: %1 (%2)").arg(f.VoidsCount).arg(moneyText(f.VoidsValue));
    if (f.ReopenedCount > 0)
        lines << QStringLiteral("Re-Opened Orders: %1").arg(f.ReopenedCount);
    return lines.join(u'\n');
}

QByteArray TPulseController::BuildPulseJson(const QDate &day, const QUuid &pulseId) const
{
    const TFigures &f = m_figures;
    // One clock reading serves generated_at_local and every age_min, so they agree with each
    // other.
    const QDateTime clock = now();

    TObject meta;
    meta.append(QStringLiteral("pulse_id"), string(pulseId.toString(QUuid::WithoutBraces)));
    meta.append(QStringLiteral("working_date"), string(day.toString(QStringLiteral("yyyy-MM-dd"))));
    meta.append(QStringLiteral("generated_at_local"), string(clock.toString(TimeFormat)));
    meta.append(QStringLiteral("scope"), string(u"Today_To_Now"));
    meta.append(QStringLiteral("customer_id"), string(m_scope.Tenant.Customer_ID));
    meta.append(QStringLiteral("restaurant_id"), string(m_scope.Tenant.Restaurant_ID));
    meta.append(QStringLiteral("outlet_id"), string(m_scope.Tenant.Outlet_ID));
    // The message carries the same plain-text snapshot that SnapshotText gives.
    meta.append(QStringLiteral("message"), string(SnapshotText(day)));

    QList<QByteArray> alerts;
    // Each alert is serialized as soon as it is made and appended in the order the checks run.
    auto alert = [&alerts](const char *severity, const char *title, const QString &detail) {
        TObject a;
        a.append(QStringLiteral("severity"), string(QString::fromLatin1(severity)));
        a.append(QStringLiteral("title"), string(QString::fromLatin1(title)));
        a.append(QStringLiteral("detail"), string(detail));
        alerts << a.toJson();
    };
    if (f.OldestMinutes >= OldOrderMinutes)
        alert("warn", "Old active order detected",
              QStringLiteral("Oldest active order is %1 minutes.").arg(f.OldestMinutes));
    // The occupancy alert requires at least one table.
    if (f.TotalTables > 0 && f.OccupancyPct >= HighOccupancyPercent)
        alert("info", "High occupancy",
              QStringLiteral("Occupancy is %1% (%2/%3).").arg(f.OccupancyPct).arg(f.OccupiedTables).arg(f.TotalTables));
    if (f.VoidsCount >= HighVoidsCount)
        alert(
            "warn", "High after-kitchen voids",
            QStringLiteral("%1 items voided after kitchen (value %2).").arg(f.VoidsCount).arg(moneyText(f.VoidsValue)));
    if (f.ReopenedCount >= ReopenedCount)
        alert("warn", "Orders re-opened", QStringLiteral("%1 orders re-opened today.").arg(f.ReopenedCount));

    TObject headline;
    headline.append(QStringLiteral("net_sales"), number(f.NetSales));
    headline.append(QStringLiteral("orders_count"), integer(f.Orders));
    headline.append(QStringLiteral("guests"), integer(f.Guests));
    headline.append(QStringLiteral("avg_check"), number(f.AvgCheck));
    headline.append(QStringLiteral("delivery_charges"), number(f.DeliveryCharges));
    headline.append(QStringLiteral("discount"), number(f.Discount));
    headline.append(QStringLiteral("tax_vat"), number(f.TaxVat));
    headline.append(QStringLiteral("tips"), number(f.Tips));
    headline.append(QStringLiteral("delivery_companies_today_orders"), integer(f.DeliveryTodayOrders));
    headline.append(QStringLiteral("delivery_companies_today_net"), number(f.DeliveryTodayNet));
    headline.append(QStringLiteral("delivery_companies_active_orders"), integer(f.DeliveryActiveOrders));
    headline.append(QStringLiteral("delivery_companies_active_net"), number(f.DeliveryActiveNet));

    QList<QByteArray> top;
    const TCapturedRecordset &topRows = m_queries.value(QStringLiteral("ActiveOrdersTopQ"));
    // The document lists at most eight of the up to fifty active orders.
    for (int row = 0; row < topRows.rowCount() && row < 8; ++row) {
        auto v = [&](const char *column) { return topRows.value(row, QString::fromLatin1(column)); };
        TObject o;
        o.append(QStringLiteral("master_id"), integer(whole(v("Master_ID"))));
        o.append(QStringLiteral("order_seq"), integer(whole(v("Order_Seq"))));
        o.append(QStringLiteral("kind"), text(v("Order_Kind_Desc")));
        o.append(QStringLiteral("waiter"), text(v("Waiter_Name")));
        o.append(QStringLiteral("cashier"), text(v("Cashier_Name")));
        o.append(QStringLiteral("table_id"), integer(whole(v("DT_ID"))));
        o.append(QStringLiteral("title"), text(v("Order_Upper_Line")));
        o.append(QStringLiteral("subtitle"), text(v("Order_Downer_Line")));
        const QDateTime opened = v("Open_DateTime").toDateTime();
        // open_at and age_min are left out when Open_DateTime is not a valid date-time. age_min is
        // not clamped, unlike oldest_active_minutes.
        if (opened.isValid()) {
            o.append(QStringLiteral("open_at"), string(opened.toString(TimeFormat)));
            o.append(QStringLiteral("age_min"), integer(opened.secsTo(clock) / 60));
        }
        o.append(QStringLiteral("items_qty"), integer(whole(v("Order_ItemsQty"))));
        o.append(QStringLiteral("net"), number(TMoney::fromVariant(v("Value_Net"))));
        o.append(QStringLiteral("kitchen_status"), text(v("Kitchen_Status")));
        top << o.toJson();
    }
    TObject kitchen;
    // Printing mode adds a note instead of a kitchen status.
    kitchen.append(QStringLiteral("mode"), string(f.Kds ? u"KDS" : u"Printing"));
    kitchen.append(QStringLiteral("status_available"), boolean(f.Kds));
    if (!f.Kds)
        kitchen.append(QStringLiteral("note"),
                       string(u"Kitchen status is not tracked in real-time for this outlet (printing mode)."));
    TObject live;
    live.append(QStringLiteral("active_orders_count"), integer(f.ActiveOrders));
    live.append(QStringLiteral("oldest_active_minutes"), integer(f.OldestMinutes));
    live.append(QStringLiteral("active_orders_top"), array(top));
    live.append(QStringLiteral("kitchen"), kitchen.toJson());

    QList<QByteArray> bySection;
    const TCapturedRecordset &sections = m_queries.value(QStringLiteral("TablesBySectionQ"));
    for (int row = 0; row < sections.rowCount(); ++row) {
        TObject s;
        s.append(QStringLiteral("section"), text(sections.value(row, QStringLiteral("Section_Name"))));
        s.append(QStringLiteral("total_tables"), integer(whole(sections.value(row, QStringLiteral("Total_Tables")))));
        s.append(QStringLiteral("occupied_tables"),
                 integer(whole(sections.value(row, QStringLiteral("Occupied_Tables")))));
        s.append(QStringLiteral("covers_now"), integer(whole(sections.value(row, QStringLiteral("Covers_Now")))));
        bySection << s.toJson();
    }
    TObject tables;
    tables.append(QStringLiteral("total_tables"), integer(f.TotalTables));
    tables.append(QStringLiteral("occupied_tables"), integer(f.OccupiedTables));
    tables.append(QStringLiteral("occupancy_pct"), integer(f.OccupancyPct));
    tables.append(QStringLiteral("by_section"), array(bySection));

    // Only the active list asks for charges, and a NULL charge leaves the key out.
    auto companies = [this](const QString &query, bool withCharges) {
        QList<QByteArray> list;
        const TCapturedRecordset &rows = m_queries.value(query);
        for (int row = 0; row < rows.rowCount(); ++row) {
            TObject c;
            c.append(QStringLiteral("company"), text(rows.value(row, QStringLiteral("Order_Upper_Line"))));
            c.append(QStringLiteral("orders"), integer(whole(rows.value(row, QStringLiteral("Total_Qty")))));
            c.append(QStringLiteral("net"), number(TMoney::fromVariant(rows.value(row, QStringLiteral("Value_Net")))));
            c.append(QStringLiteral("covers"), integer(whole(rows.value(row, QStringLiteral("Order_Covers")))));
            const QVariant charges = rows.value(row, QStringLiteral("Delivery_Charges"));
            if (withCharges && !charges.isNull())
                c.append(QStringLiteral("delivery_charges"), number(TMoney::fromVariant(charges)));
            list << c.toJson();
        }
        return array(list);
    };
    TObject delivery;
    delivery.append(QStringLiteral("today_to_now_orders"), integer(f.DeliveryTodayOrders));
    delivery.append(QStringLiteral("today_to_now_net"), number(f.DeliveryTodayNet));
    delivery.append(QStringLiteral("active_now_orders"), integer(f.DeliveryActiveOrders));
    delivery.append(QStringLiteral("active_now_net"), number(f.DeliveryActiveNet));
    delivery.append(QStringLiteral("today_to_now"), companies(QStringLiteral("DeliveryCompaniesTodayToNowQ"), false));
    delivery.append(QStringLiteral("active_now"), companies(QStringLiteral("DeliveryCompaniesActiveQ"), true));

    QList<QByteArray> channels;
    const TCapturedRecordset &kinds = m_queries.value(QStringLiteral("Sales_By_Kind"));
    // One entry per row of Sales_By_Kind, in that statement's order.
    for (int row = 0; row < kinds.rowCount(); ++row) {
        TObject k;
        k.append(QStringLiteral("kind"), text(kinds.value(row, QStringLiteral("Order_Kind_Desc"))));
        k.append(QStringLiteral("orders"), integer(whole(kinds.value(row, QStringLiteral("Total_Qty")))));
        k.append(QStringLiteral("net"), number(TMoney::fromVariant(kinds.value(row, QStringLiteral("Value_Net")))));
        k.append(QStringLiteral("covers"), integer(whole(kinds.value(row, QStringLiteral("Order_Covers")))));
        channels << k.toJson();
    }
    QList<QByteArray> payments;
    const TCapturedRecordset &methods = m_queries.value(QStringLiteral("Sales_By_Method"));
    // One entry per pay option, with Orders_Count passed through as the orders value.
    for (int row = 0; row < methods.rowCount(); ++row) {
        TObject p;
        p.append(QStringLiteral("method"), text(methods.value(row, QStringLiteral("Payment_Method"))));
        p.append(QStringLiteral("orders"), integer(whole(methods.value(row, QStringLiteral("Orders_Count")))));
        p.append(QStringLiteral("net"), number(TMoney::fromVariant(methods.value(row, QStringLiteral("Net_Total")))));
        payments << p.toJson();
    }
    TObject voids;
    voids.append(QStringLiteral("count"), integer(f.VoidsCount));
    voids.append(QStringLiteral("value"), number(f.VoidsValue));
    TObject reopened;
    reopened.append(QStringLiteral("count"), integer(f.ReopenedCount));
    TObject flags;
    flags.append(QStringLiteral("after_kitchen_voids"), voids.toJson());
    flags.append(QStringLiteral("reopened_orders"), reopened.toJson());

    TObject snapshot;
    snapshot.append(QStringLiteral("alerts"), array(alerts));
    snapshot.append(QStringLiteral("headline"), headline.toJson());
    snapshot.append(QStringLiteral("live"), live.toJson());
    snapshot.append(QStringLiteral("tables"), tables.toJson());
    snapshot.append(QStringLiteral("delivery_companies"), delivery.toJson());
    snapshot.append(QStringLiteral("channel_mix"), array(channels));
    snapshot.append(QStringLiteral("payments"), array(payments));
    snapshot.append(QStringLiteral("red_flags"), flags.toJson());

    // A fixed note; no comparative data is built here.
    TObject backlook;
    backlook.append(QStringLiteral("note"),
                    string(u"Comparative backlook is available when Yesterday/LastWeek datasets are provided."));

    TObject pulse;
    // The layout version of the document.
    pulse.append(QStringLiteral("v"), integer(2));
    pulse.append(QStringLiteral("meta"), meta.toJson());
    pulse.append(QStringLiteral("snapshot"), snapshot.toJson());
    pulse.append(QStringLiteral("backlook"), backlook.toJson());
    return pulse.toJson();
}

void TPulseController::SendPulseAsync()
{
    // Before any successful Generate, the user is only told to generate first, and nothing is
    // posted.
    if (!m_generated) {
        tell(GenerateFirstText, TMessageKind::Information);
        return;
    }
    const TRequestTicket ticket = m_postGuard->start();
    // When the guard gives no valid ticket, the method returns without telling anything.
    if (!ticket.isValid())
        return;
    // One id for the post and for the document, and the day the figures were taken for on both.
    const QUuid id = m_options.newGuid();
    // Uses the day and figures of the last Generate, not the scope's current working date.
    const QByteArray json = BuildPulseJson(m_day, id);
    // now() is read again here, so Generated_At_Local can differ slightly from generated_at_local
    // inside the document.
    const QList<QPair<QString, QString>> fields = {
        {QStringLiteral("Customer_ID"), m_scope.Tenant.Customer_ID},
        {QStringLiteral("Restaurant_ID"), m_scope.Tenant.Restaurant_ID},
        {QStringLiteral("Outlet_ID"), m_scope.Tenant.Outlet_ID},
        {QStringLiteral("Pulse_ID"), id.toString(QUuid::WithoutBraces)},
        {QStringLiteral("Generated_At_Local"), now().toString(TimeFormat)},
        {QStringLiteral("Working_Date"), m_day.toString(QStringLiteral("yyyy-MM-dd"))},
        {QStringLiteral("Pulse_Data"), QString::fromLatin1(json)}};
    // The guard's context and its finishing wrapper carry the callback, which reports a non-empty
    // error under ErrorTitle and otherwise UploadedText.
    m_options.post(fields, DefaultErrorText, m_postGuard->context(),
                   m_postGuard->finishing(ticket, [this](const QString &error) {
                       if (!error.isEmpty())
                           tell(ErrorTitle + u'\n' + error);
                       else
                           tell(UploadedText, TMessageKind::Information);
                   }));
}
