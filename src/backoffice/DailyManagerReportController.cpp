/*
 * Builds the daily manager report as a list of text lines. Generate runs five tenant-filtered
 * queries for one working day and appends a section for each. It then asks for the credit-payment
 * summary through a guard, so a later Generate can drop an earlier answer. appendCredit adds those
 * lines and marks the report complete. The CR LF-joined text is what `print` puts into a template
 * memo and what Notify sends; Notify runs only when the report is complete and no sending is under
 * way.
 */
#include "backoffice/DailyManagerReportController.h"

#include "backoffice/ReportScreenFrame.h"
#include "core/FormatSettingsUnit.h"
#include "core/MainThreadWait.h"
#include "core/SqlStatement.h"
#include "core/Tenant.h"
#include "core/TerminalConstants.h"
#include "reporting/ReportOutputService.h"
#include "reporting/ReportRenderer.h"
#include "reporting/ReportTemplates.h"

#include <QFileInfo>
#include <QLocale>
#include <QPointer>

namespace {

// The whole working day, whatever time of day a working date was stored with.
const QString DayRange =
    QStringLiteral("Working_Date >= CAST(:The_Day AS DATE) AND Working_Date < CAST(:The_Day AS DATE) + 1");
// Closed orders whose pay option is not forced-closed. The summary, dine-in and per-kind queries
// share this filter.
const QString DaySales =
    QStringLiteral(" AND Financial_Status = %1 AND Order_PayOption <> %2")
        .arg(SqlLiteral::text(TFinancialStatus::Closed), SqlLiteral::text(TPayOption::ForcedClosed));
// Outside-sales orders are left out of the summary and the per-kind section. The dine-in query
// selects its own kind and does not need this.
const QString NotOutsideSales = QStringLiteral(" AND Order_Kind <> ") + SqlLiteral::number(TOrderKind::OutsideSales);

// Aggregates without GROUP BY give exactly one row, and COALESCE turns an empty day's sums into
// zeros instead of nulls.
const QString OrdersSummarySql =
    QStringLiteral("SELECT COUNT(1) AS Total_Qty, COALESCE(SUM(Value_Grand), 0) AS Value_Grand, "
                   "COALESCE(SUM(Delivery_Charges), 0) AS Delivery_Charges, COALESCE(SUM(Discount), 0) AS Discount, "
                   "COALESCE(SUM(Tax_VAT), 0) AS Tax_VAT, COALESCE(SUM(Value_Net), 0) AS Value_Net, ") +
    ReportFrameSql::PerCheckAverage(QStringLiteral("Value_Net"), QStringLiteral("Avg_Net_Value_Per_Check")) +
    QStringLiteral(", ") +
    ReportFrameSql::PerCheckAverage(QStringLiteral("1.00 * Order_ItemsQty"), QStringLiteral("Avg_Items_Per_Check")) +
    QStringLiteral(" FROM OrdersMaster WHERE {TENANT} AND ") + DayRange + DaySales + NotOutsideSales;

const QString DineInSql =
    QStringLiteral("SELECT ") +
    ReportFrameSql::PerCheckAverage(QStringLiteral("1.00 * Order_Covers"), QStringLiteral("Average_Per_PAC")) +
    QStringLiteral(" FROM OrdersMaster WHERE {TENANT} AND ") + DayRange + DaySales +
    QStringLiteral(" AND Order_Kind = ") + SqlLiteral::number(TOrderKind::DineIn);

const QString SalesByKindSql =
    QStringLiteral("SELECT Order_Kind, Order_Kind_Desc, COUNT(1) AS Total_Qty, COALESCE(SUM(Value_Net), 0) AS "
                   "Value_Net FROM OrdersMasterView WHERE {TENANT} AND ") +
    DayRange + DaySales + NotOutsideSales +
    QStringLiteral(" GROUP BY Order_Kind, Order_Kind_Desc ORDER BY Order_Kind, Order_Kind_Desc");

// Every payment of the day, whatever became of its order.
const QString SalesByMethodSql = QStringLiteral(
    "SELECT Order_PayOption AS Payment_Method, COUNT(1) AS Orders_Count, COALESCE(SUM(Amount), 0) AS Net_Total "
    "FROM OrdersPayments WHERE {TENANT} AND Working_Date = CAST(:The_Day AS DATE) "
    "GROUP BY Order_PayOption ORDER BY Order_PayOption");

// Groups delivery-company orders by company. The LEFT JOIN keeps orders whose company has no
// DeliveryCompanies row: their name is null and their percentage 0, so their net passes unchanged.
// Example: a net of 200 at 15% gives 200 × (1 − 0.15) = 170, cast to three decimals. The day range
// is spelled out with the `om` alias, since DayRange has none.
const QString SalesByCompaniesSql =
    QStringLiteral(
        "SELECT DC.Company_Name, COUNT(1) AS Orders_Count, COALESCE(SUM(om.Order_ItemsQty), 0) AS Total_ItemsQty, "
        "COALESCE(SUM(om.Value_Net), 0) AS Value_Net_Before_Company_Percentage, "
        "COALESCE(DC.Per_Order_Percentage, 0) AS Company_Percentage, "
        "CAST(COALESCE(SUM(om.Value_Net), 0) * (1 - (COALESCE(DC.Per_Order_Percentage, 0) / 100.0)) AS NUMERIC(18,3)) "
        "AS Value_Net_After_Company_Percentage "
        "FROM OrdersMaster om LEFT JOIN DeliveryCompanies DC ON DC.Customer_ID = om.Customer_ID "
        "AND DC.Restaurant_ID = om.Restaurant_ID AND DC.Company_ID = om.Company_ID "
        "WHERE {TENANT:om} AND om.Working_Date >= CAST(:The_Day AS DATE) "
        "AND om.Working_Date < CAST(:The_Day AS DATE) + 1 AND om.Order_Kind = %1 AND om.Financial_Status = %2 "
        "AND om.Order_PayOption <> %3 "
        "GROUP BY om.Company_ID, DC.Company_Name, DC.Per_Order_Percentage ORDER BY DC.Company_Name, om.Company_ID")
        .arg(SqlLiteral::number(TOrderKind::DeliveryCompany), SqlLiteral::text(TFinancialStatus::Closed),
             SqlLiteral::text(TPayOption::ForcedClosed));

QString money(const QVariant &value)
{
    return FormatSettings::FormatMoney(TMoney::fromVariant(value));
}

} // namespace

// Both guards are children of the controller and go with it.
TDailyManagerReportController::TDailyManagerReportController(const TTerminalScope &scope,
                                                             TDailyManagerReportOptions options, QObject *parent)
    : QObject(parent), m_scope(scope), m_options(std::move(options)), m_creditGuard(new TAsyncRequestGuard(this)),
      m_notifyGuard(new TAsyncRequestGuard(this))
{}

void TDailyManagerReportController::tell(const QString &text, TMessageKind kind) const
{
    m_options.ports.tell(text, kind);
}

QString TDailyManagerReportController::text() const
{
    return m_lines.join(QStringLiteral("\r\n"));
}

QString TDailyManagerReportController::PercentageText(TPercentage percentage)
{
    // Rounds to three decimals by formatting and parsing back, then prints the shortest form. For
    // example, 12.5 becomes "12.500", then 12.5, then "12.5". If parsing fails, the three-decimal
    // text is used as it stands.
    const std::optional<TPercentage> rounded = TPercentage::parse(percentage.toString(3));
    return rounded ? rounded->toShortestString() : percentage.toString(3);
}

QString TDailyManagerReportController::CompanyLine(const QString &name, int orders, TMoney before,
                                                   TPercentage percentage, TMoney after)
{
    // With 4 orders at 15%, this yields "<name>: 4 Orders, Total: <before> - 15% = <after>", with
    // both amounts in the money format.
    return QStringLiteral("%1: %2 Orders, Total: %3 - %4% = %5")
        .arg(name)
        .arg(orders)
        .arg(FormatSettings::FormatMoney(before), PercentageText(percentage), FormatSettings::FormatMoney(after));
}

bool TDailyManagerReportController::Generate(const QDate &day)
{
    // Whatever the back office still owes for an earlier day is dropped from here on.
    m_creditGuard->abandon();
    // The reset comes before any query, so a failure partway leaves only this day's partial lines.
    // It also leaves the report incomplete, so Notify is refused.
    m_lines.clear();
    m_complete = false;
    // One parameter set holds the tenant keys and The_Day and is shared by every query below.
    const TDatabaseParameters parameters =
        TenantFilter::Parameters(m_scope.Tenant, {TDatabaseParameter::Date(QStringLiteral("The_Day"), day)});
    // Each query runs inside a long-call scope on the connection. Its rows are captured so they
    // outlive the statement.
    auto query = [&](const QString &sql) {
        const TLongCallScope longCalls(m_scope.Connection);
        TSqlStatement statement(m_scope.Connection, TenantFilter::Sql(sql), parameters);
        statement.exec();
        return statement.capture();
    };
    // An EDatabaseError from any query jumps to the catch. The sections built before it stay in
    // m_lines.
    try {
        m_lines << QStringLiteral("Daily Report") << m_options.Receipt_Header
                << QLocale::c().toString(day, QStringLiteral("ddd dd/MM/yyyy")) << QString()
                << QStringLiteral("Orders Summary");
        const TCapturedRecordset summary = query(OrdersSummarySql);
        // The summary query returns a single row, so every total is read from row 0.
        auto total = [&summary](const char *column) { return summary.value(0, QString::fromLatin1(column)); };
        m_lines << QStringLiteral("Orders Count: ") + QString::number(total("Total_Qty").toLongLong())
                << QStringLiteral("Grand Total: ") + money(total("Value_Grand"))
                << QStringLiteral("Delivery Charges: ") + money(total("Delivery_Charges"))
                << QStringLiteral("Discounts: ") + money(total("Discount"))
                << QStringLiteral("VAT / TAX: ") + money(total("Tax_VAT"))
                << QStringLiteral("Net Total: ") + money(total("Value_Net"))
                << QStringLiteral("Value Per Check: ") + money(total("Avg_Net_Value_Per_Check"))
                << QStringLiteral("Items Per Check: ") + money(total("Avg_Items_Per_Check"));
        const TCapturedRecordset dineIn = query(DineInSql);
        m_lines << QStringLiteral("Covers Per Check (Dine In): ") +
                       money(dineIn.value(0, QStringLiteral("Average_Per_PAC")));

        m_lines << QString() << QStringLiteral("Sales By Order Kind");
        const TCapturedRecordset kinds = query(SalesByKindSql);
        // An empty section gets NoSalesText so its heading is not left bare.
        if (kinds.rowCount() == 0)
            m_lines << NoSalesText;
        for (int row = 0; row < kinds.rowCount(); ++row)
            m_lines << QStringLiteral("%1: (%2) %3")
                           .arg(kinds.value(row, QStringLiteral("Order_Kind_Desc")).toString())
                           .arg(kinds.value(row, QStringLiteral("Total_Qty")).toLongLong())
                           .arg(money(kinds.value(row, QStringLiteral("Value_Net"))));

        m_lines << QString() << QStringLiteral("Sales By Payment Method");
        const TCapturedRecordset methods = query(SalesByMethodSql);
        if (methods.rowCount() == 0)
            m_lines << NoSalesText;
        // This section compares the working date exactly and counts every payment whatever its
        // order's status. Its totals can therefore differ from the per-kind section.
        for (int row = 0; row < methods.rowCount(); ++row)
            m_lines << methods.value(row, QStringLiteral("Payment_Method")).toString() + QStringLiteral(": ") +
                           money(methods.value(row, QStringLiteral("Net_Total")));

        m_lines << QString() << QStringLiteral("Mobile Companies Sales");
        const TCapturedRecordset companies = query(SalesByCompaniesSql);
        if (companies.rowCount() == 0)
            m_lines << NoSalesText;
        // A company missing from DeliveryCompanies has a null name, which becomes an empty name in
        // its line.
        for (int row = 0; row < companies.rowCount(); ++row)
            m_lines << CompanyLine(
                companies.value(row, QStringLiteral("Company_Name")).toString(),
                companies.value(row, QStringLiteral("Orders_Count")).toInt(),
                TMoney::fromVariant(companies.value(row, QStringLiteral("Value_Net_Before_Company_Percentage"))),
                TPercentage::fromVariant(companies.value(row, QStringLiteral("Company_Percentage"))),
                TMoney::fromVariant(companies.value(row, QStringLiteral("Value_Net_After_Company_Percentage"))));
        // Only the heading is written here; the credit lines follow when the answer comes.
        m_lines << QString() << QStringLiteral("Credit Customers Payments");
    } catch (const EDatabaseError &e) {
        // Emits the change so the view shows the partial lines; m_complete stays false.
        Q_EMIT changed();
        tell(e.message());
        return false;
    }

    // The ticket is started before checking for a request, so that with no request it can be
    // finished at once.
    const TRequestTicket ticket = m_creditGuard->start();
    // The credit lines appended later come after this blank line.
    m_lines << QString();
    // The view shows the orders part while the credit answer is pending.
    Q_EMIT changed();
    if (!m_options.creditSummary) {
        // With no request, the ticket is finished and the report is completed at once with the
        // failure line "…: not available on this terminal".
        m_creditGuard->finish(ticket);
        appendCredit(std::nullopt, QStringLiteral("not available on this terminal"));
        return true;
    }
    // The answer passes through `finishing`, so an answer abandoned by a later Generate is never
    // appended. Generate returns true before the answer arrives.
    m_options.creditSummary(
        m_scope, day, m_creditGuard->context(),
        m_creditGuard->finishing(ticket, [this](std::optional<TCreditPaymentSummary> rows, const QString &error) {
            appendCredit(std::move(rows), error);
        }));
    return true;
}

void TDailyManagerReportController::appendCredit(std::optional<TCreditPaymentSummary> rows, const QString &error)
{
    // Rows that come with a non-empty error are also treated as a failure.
    if (!rows || !error.isEmpty()) {
        // A failure reads as one, not as a day without payments.
        m_lines << (error.isEmpty() ? CreditFailedText : CreditFailedText + QStringLiteral(": ") + error);
    } else if (rows->isEmpty()) {
        m_lines << NoPaymentsText;
    } else {
        for (const TCreditPaymentSummaryRow &row : *rows)
            m_lines << QStringLiteral("%1: (%2) %3")
                           .arg(row.Payment_Kind)
                           .arg(row.Total_Qty)
                           .arg(FormatSettings::FormatMoney(row.Total_Amount));
    }
    // The report counts as complete even after a failure line, so it can still be sent.
    m_complete = true;
    Q_EMIT changed();
}

TReportOutputResult TDailyManagerReportController::PrintA4()
{
    return print(QStringLiteral("rep_ManagerDailyReport_A4"));
}

TReportOutputResult TDailyManagerReportController::PrintNarrow()
{
    return print(QStringLiteral("rep_ManagerDailyReport_80"));
}

TReportOutputResult TDailyManagerReportController::print(const QString &templateName)
{
    // Templates are taken from the "en" set, with the ".fr3" extension.
    const QString path = ReportTemplates::TemplatePath(QStringLiteral("en"), templateName + QStringLiteral(".fr3"));
    auto fail = [this](const QString &text) {
        tell(text);
        return TReportOutputResult::Failed(text);
    };
    if (!QFileInfo(path).isFile())
        return fail(QStringLiteral("Report template not found: ") + path);
    TReportRenderer report;
    if (!report.load(path))
        return fail(report.errorString());
    // Any alias left means the template names a dataset this report does not supply; the first one
    // is named in the message.
    if (!report.aliases().isEmpty())
        return fail(QStringLiteral("The report template names a dataset it is not given: ") + report.aliases().first());
    // The whole text goes into the memo Mem_Data, as no datasets are given.
    if (!report.setText(u"Mem_Data", text()))
        return fail(QStringLiteral("The report template has no memo Mem_Data."));
    if (!report.prepare())
        return fail(report.errors().join(u'\n'));
    TReportOutputRequest request;
    // The preview opens on this station's printer without a print dialog.
    request.PrinterName = m_scope.ThisStationPrinter;
    request.Preview = true;
    request.ShowPrintDialog = false;
    request.DocumentName = QStringLiteral("Daily Manager Report");
    TReportOutputResult result = TReportOutputService(m_options.spooler).output(report.prepared(), request);
    // Only a failure is told; other outcomes are returned without a message.
    if (result.status == TReportOutputResult::Status::Failed)
        tell(result.Desc);
    return result;
}

void TDailyManagerReportController::Notify()
{
    // Refused until the credit lines are in, and while a notification is still being sent.
    if (!canNotify())
        return;
    const TRequestTicket ticket = m_notifyGuard->start();
    if (!ticket.isValid())
        return;
    // The flag is set before sending and cleared in the answer, and each change is signalled to
    // the view.
    m_notifying = true;
    Q_EMIT changed();
    m_options.ports.sendNotification(
        text(), NotificationKind,
        m_notifyGuard->finishing(ticket, [this](const QString &code, const QString &description) {
            m_notifying = false;
            Q_EMIT changed();
            // Only the code "OK" counts as success; any other code is told together with its
            // description.
            if (code == QLatin1String("OK"))
                tell(NotificationSentText, TMessageKind::Information);
            else
                tell(QStringLiteral("Failed (%1): %2").arg(code, description));
        }));
}
