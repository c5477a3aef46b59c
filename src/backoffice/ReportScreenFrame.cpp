/*
 * Runs a report's queries for a filter state and turns the rows into the grid, the totals panel
 * and the printed or PDF output. Generate goes through run and parametersFor to execute the detail
 * and totals SQL, then hands both recordsets to showRows, the only place that sets the grid model,
 * m_totals, m_grandTotal and m_generated before emitting generated. Output either regenerates and
 * lays out the whole report (outputWhole), or, for a PDF with streamPdfRows set, lets
 * TReportRowsReader feed the rows while the pages are written and fills the grid afterwards. The
 * waiter or cashier list loads asynchronously through the request guard and arrives by
 * usersLoaded.
 */
#include "backoffice/ReportScreenFrame.h"

#include "api/FetchPosUsers.h"
#include "backoffice/ReportRowsReader.h"
#include "core/FormatSettingsUnit.h"
#include "core/MainThreadWait.h"
#include "core/Money.h"
#include "core/NamedParameterParser.h"
#include "core/Tenant.h"
#include "core/TerminalConstants.h"
#include "reporting/ReportOutputService.h"
#include "reporting/ReportRenderer.h"
#include "reporting/ReportTemplates.h"

#include <QFileInfo>
#include <QLoggingCategory>

// The log category under which Generate records a failed query with the report's form name.
Q_LOGGING_CATEGORY(lcReportFrame, "pelvoro.backoffice.reports")

namespace ReportFrameSql {

// A date parameter compared with a TIMESTAMP column: the end is the start of the day after, so a working date
// stored with a time of day still counts on its own day, and the index on the working date serves the range.
const QString DateRange =
    QStringLiteral("Working_Date >= CAST(:Start_Date AS DATE) AND Working_Date < CAST(:End_Date AS DATE) + 1");
// Built once from the closed status and the forced-close pay option, both written into the SQL as
// literals rather than bound.
const QString SaleFilter =
    QStringLiteral("Financial_Status = %1 AND Order_PayOption <> %2")
        .arg(SqlLiteral::text(TFinancialStatus::Closed), SqlLiteral::text(TPayOption::ForcedClosed));
// When :All_Kinds is 0 the OR is true and every kind passes; parametersFor binds the same value to
// both names, so a nonzero kind both turns the filter on and names the kind compared.
const QString KindFilter = QStringLiteral("(:All_Kinds = 0 OR Order_Kind = :Order_Kind)");
// :All_Waiters carries the combo index, so index 0 (all) lets every row through and any other
// index compares :Waiter_Name.
const QString WaiterFilter = QStringLiteral("(:All_Waiters = 0 OR Waiter_Name = :Waiter_Name)");
// Uses the same parameters as WaiterFilter but compares the cashier column, so a cashier report
// binds its choice under the waiter names.
const QString CashierFilter = QStringLiteral("(:All_Waiters = 0 OR Cashier_Name = :Waiter_Name)");
// :GetAll carries the company combo index; when it is 0, :Company_ID is bound as 0 and never
// compared.
const QString CompanyFilter = QStringLiteral("(:GetAll = 0 OR Company_ID = :Company_ID)");

QString KindIs(int kind)
{
    // The kind is written into the SQL text as a literal, so these pieces need no parameter.
    return QStringLiteral("Order_Kind = ") + SqlLiteral::number(kind);
}

QString KindIsNot(int kind)
{
    return QStringLiteral("Order_Kind <> ") + SqlLiteral::number(kind);
}

QString PerCheckAverage(const QString &expression, const QString &alias)
{
    // Wide enough for any average of NUMERIC(18,3) amounts; rounded straight from the exact average, never from
    // an average rounded before.
    return QStringLiteral("CAST(AVG(%1) AS NUMERIC(38,2)) AS %2").arg(expression, alias);
}

QString StandardTotalsColumns(bool withTips)
{
    // COALESCE turns the sums over an empty date range into 0 instead of NULL; the averages
    // appended below are left uncoalesced and stay NULL then.
    QString sql = QStringLiteral("COUNT(1) AS Total_Qty, "
                                 "COALESCE(SUM(Order_ItemsQty), 0) AS Order_ItemsQty, "
                                 "COALESCE(SUM(Value_Grand), 0) AS Value_Grand, "
                                 "COALESCE(SUM(Delivery_Charges), 0) AS Delivery_Charges, "
                                 "COALESCE(SUM(Value_With_Delivery_Charges), 0) AS Value_With_Delivery_Charges, "
                                 "COALESCE(SUM(Discount), 0) AS Discount, "
                                 "COALESCE(SUM(Value_After_Discount), 0) AS Value_After_Discount, "
                                 "COALESCE(SUM(Tax_VAT), 0) AS Tax_VAT, "
                                 "COALESCE(SUM(Value_Net), 0) AS Value_Net, "
                                 "COALESCE(SUM(Order_Covers), 0) AS Order_Covers, "
                                 "COALESCE(SUM(Tentative_Cost), 0) AS Tentative_Cost, ");
    // Inserted before the averages; each piece ends in ", " so the averages can follow directly.
    if (withTips)
        sql += QStringLiteral("COALESCE(SUM(Order_Tips), 0) AS Order_Tips, ");
    // Multiplying by 1.00 makes the integer quantity and cover counts decimal before AVG, so the
    // average keeps its fraction; for example 3 checks of 2, 3 and 3 items give 2.67 rather than a
    // truncated 2.
    sql += QStringList{PerCheckAverage(QStringLiteral("Value_Net"), QStringLiteral("Avg_Net_Value_Per_Check")),
                       PerCheckAverage(QStringLiteral("1.00 * Order_ItemsQty"), QStringLiteral("Avg_Items_Per_Check")),
                       PerCheckAverage(QStringLiteral("1.00 * Order_Covers"), QStringLiteral("Avg_Persons_Per_Check"))}
               .join(QStringLiteral(", "));
    return sql;
}

} // namespace ReportFrameSql

namespace {

// The dataset names a template sees when the definition gives no TemplateAlias; foreignAlias
// accepts only these two then.
const QString DetailsAlias = QStringLiteral("repDS_Details");
const QString TotalsAlias = QStringLiteral("repDS_Totals");
// Put before the PDF title in the document's Subject when PdfSubjectPrefixed is set.
const QString PdfSubjectPrefix = QStringLiteral("Corvane Restaurant Management System - ");

// The order kinds by combo item: all, dine-in, takeaway, direct delivery, delivery companies.
constexpr int KindsByIndex[] = {TOrderKind::None, TOrderKind::DineIn, TOrderKind::Takeaway, TOrderKind::DirectDelivery,
                                TOrderKind::DeliveryCompany};

// {RESTAURANT} is expanded by TenantFilter::Sql; ordering by ID after the name keeps the order
// fixed for companies sharing a name.
const QString CompaniesSql = QStringLiteral(
    "SELECT Company_ID, Company_Name FROM DeliveryCompanies WHERE {RESTAURANT} ORDER BY Company_Name, Company_ID");

// The rows as the template reads them: each value read from the captured rows when it is printed, so a long
// report is not copied.
TReportDataset reportDataset(const TCapturedRecordset &rows)
{
    // Column names in recordset order, so the template's field positions match the values the
    // lambda returns.
    QStringList columns;
    for (int column = 0; column < rows.columnCount(); ++column)
        columns << rows.columnName(column);
    // The row count is fixed when the dataset is made; each cell is fetched by the lambda only
    // when the template asks for it.
    return TReportDataset(columns, rows.rowCount(), [rows](int row, int column) { return rows.value(row, column); });
}

// What the wait box says while a report is laid out.
QString preparingText(double done)
{
    // `done` is a fraction from 0 to 1; the cast truncates, so 0.426 shows "42%".
    return QStringLiteral("Preparing the report... %1%").arg(int(done * 100));
}

// The progress of a layout told in a wait box, which comes up with the first step: the window keeps painting meanwhile.
auto layoutProgress(std::optional<TMainThreadWait> &wait)
{
    // The lambda holds `wait` by reference, so the optional must outlive every call; both output
    // paths declare it in the same scope as the service that calls back. It always returns true.
    return [&wait](double done) {
        // The wait box is created on the first progress step only, so a layout that never reports
        // progress never shows it.
        if (!wait)
            wait.emplace(preparingText(done));
        wait->setMessage(preparingText(done));
        wait->idle();
        return true;
    };
}

void defaultUsersLookup(const TTerminalScope &scope, const QString &defaultError, QObject *context,
                        TReportUsersDone done)
{
    // Adapts the POS user fetch to the frame's callback: a list of names, or no list with an error
    // text.
    TFetchPosUsers::FetchAsync(
        scope.Tenant.Customer_ID, scope.Tenant.Restaurant_ID, defaultError, context,
        [done = std::move(done)](std::optional<TPosUsersDataSet> users, const QString &error, const THttpResult &) {
            // A missing data set or any error text counts as failure; the error is passed on as
            // received, possibly empty, and StartUsersLoad falls back to the definition's text.
            if (!users || !error.isEmpty()) {
                done(std::nullopt, error);
                return;
            }
            // Names keep the order the service returned them in.
            QStringList names;
            for (const TPosUserRow &user : *users)
                names << user.User_Name;
            done(names, QString());
        });
}

} // namespace

QString TReportDefinition::UsersErrorText() const
{
    // A report with neither filter gets the waiters text.
    return has(TReportFilter::Cashiers) ? QStringLiteral("Cannot load cashiers")
                                        : QStringLiteral("Cannot load waiters");
}

TReportScreenController::TReportScreenController(const TReportDefinition &definition, const TTerminalScope &scope,
                                                 TReportScreenOptions options, QObject *parent)
    : QObject(parent), m_definition(definition), m_scope(scope), m_options(std::move(options)),
      m_details(new TRecordsetTableModel(this)), m_usersGuard(new TAsyncRequestGuard(this))
{
    // The grid has its columns from the definition before any rows are loaded.
    m_details->setColumns(m_definition.Columns);
    // An empty lookup in the options is replaced here, so StartUsersLoad can call fetchUsers
    // without a check.
    if (!m_options.fetchUsers)
        m_options.fetchUsers = defaultUsersLookup;
}

int TReportScreenController::KindOfIndex(int index)
{
    // Index 1 gives DineIn and 4 gives DeliveryCompany; any index outside 0..4, such as -1 or 5,
    // falls back to None, the same as "all".
    return index >= 0 && index < int(std::size(KindsByIndex)) ? KindsByIndex[index] : TOrderKind::None;
}

QStringList TReportScreenController::CategoryItems()
{
    // The position in this list is the CategoryIndex that parametersFor binds as the kind.
    return {QStringLiteral("All Kinds"), QStringLiteral("Food"),   QStringLiteral("Kids Menu"),
            QStringLiteral("Beverages"), QStringLiteral("Sweets"), QStringLiteral("Shisha")};
}

QPair<QDate, QDate> TReportScreenController::MonthOf(const QDate &day)
{
    // The last day is the first of the next month minus one, so 28, 29, 30 or 31 comes out right
    // from QDate.
    const QDate start(day.year(), day.month(), 1);
    return {start, start.addMonths(1).addDays(-1)};
}

QStringList TReportScreenController::KindItems()
{
    // The order matches KindsByIndex; KindOfIndex turns a position here into the order kind bound.
    return {QStringLiteral("All Orders Kinds"), QStringLiteral("Dine In Orders"), QStringLiteral("Take Away Orders"),
            QStringLiteral("Direct Delivery Ordrs"), QStringLiteral("Mobile Delivery Orders")};
}

void TReportScreenController::tell(const QString &text, TMessageKind kind) const
{
    m_options.ports.tell(text, kind);
}

TDatabaseParameters TReportScreenController::parametersFor(const QString &sql, const TReportFilterState &state) const
{
    const bool categories = m_definition.has(TReportFilter::Categories);
    // A category report binds the category combo index itself as the kind; other reports map the
    // kind combo position through KindOfIndex.
    const int kind = categories ? state.CategoryIndex : KindOfIndex(state.KindIndex);
    // Every frame parameter is built for each run; the tenant's own parameters are added by
    // TenantFilter::Parameters.
    const TDatabaseParameters all = TenantFilter::Parameters(
        m_scope.Tenant,
        {TDatabaseParameter::Date(QStringLiteral("Start_Date"), state.Start_Date),
         TDatabaseParameter::Date(QStringLiteral("End_Date"), state.End_Date),
         TDatabaseParameter::Integer(QStringLiteral("All_Kinds"), kind),
         TDatabaseParameter::Integer(QStringLiteral("Order_Kind"), kind),
         TDatabaseParameter::Integer(QStringLiteral("All_Waiters"), state.UserIndex),
         TDatabaseParameter::WideString(QStringLiteral("Waiter_Name"), state.UserName.left(255), 255),
         TDatabaseParameter::Integer(QStringLiteral("GetAll"), state.CompanyIndex),
         TDatabaseParameter::LargeInt(QStringLiteral("Company_ID"), state.CompanyIndex == 0 ? 0 : state.Company_ID),
         TDatabaseParameter::WideString(QStringLiteral("Category_Kind"), state.CategoryText.left(50), 50)});
    // A report binds only the parameters its SQL names.
    const QStringList named = ParseNamedParameters(sql).Names;
    // Names are matched without regard to case, and any parameter the SQL does not name is dropped
    // rather than bound.
    TDatabaseParameters used;
    for (const TDatabaseParameter &p : all) {
        if (named.contains(p.Name, Qt::CaseInsensitive))
            used << p;
    }
    return used;
}

TCapturedRecordset TReportScreenController::run(const QString &sql, const TReportFilterState &state) const
{
    // Tenant placeholders are expanded first, so the parameter names are read from the final text
    // that executes.
    const QString text = TenantFilter::Sql(sql);
    // A report may run as long as the server lets a statement run.
    const TLongCallScope longCalls(m_scope.Connection);
    TSqlStatement statement(m_scope.Connection, text, parametersFor(text, state));
    // Rows taken a row at a time: a year's orders are never held twice.
    return statement.execAndCapture();
}

bool TReportScreenController::Generate(const TReportFilterState &state)
{
    try {
        // A failure in either query throws before showRows, so the grid, totals and grand total
        // keep the previous run's values.
        TCapturedRecordset details = run(m_definition.DetailSql, state);
        // A report without totals SQL gets an empty recordset, which totalsText treats as no
        // value.
        TCapturedRecordset totals =
            m_definition.TotalsSql.isEmpty() ? TCapturedRecordset() : run(m_definition.TotalsSql, state);
        showRows(details, totals);
    } catch (const EDatabaseError &e) {
        // The failure is logged, told to the user, and reported as false; the message is not
        // passed back to the caller.
        qCWarning(lcReportFrame).noquote() << m_definition.FormName << "failed:" << e.message();
        tell(e.message());
        return false;
    }
    return true;
}

QString TReportScreenController::totalsText(const TReportTotalsField &field) const
{
    // Before any Generate, or when the totals query returned no row, every field shows empty text.
    if (m_totals.rowCount() == 0)
        return QString();
    const QVariant value = m_totals.value(0, field.Column);
    // A NULL, such as an average over no orders, shows as empty rather than 0.
    if (value.isNull())
        return QString();
    const TMoney amount = TMoney::fromVariant(value);
    // Count and Average use fixed masks: 1234.5 shows "1,235" as a Count and "1,234.50" as an
    // Average; Money leaves the switch for the currency format.
    switch (field.Format) {
    case TReportValueFormat::Count:
        return FormatMoneyMask(amount, u"#,##0");
    case TReportValueFormat::Average:
        return FormatMoneyMask(amount, u"#,##0.00");
    case TReportValueFormat::Money:
        break;
    }
    return FormatSettings::FormatMoney(amount);
}

QString TReportScreenController::grandTotalText() const
{
    return FormatSettings::FormatMoney(m_grandTotal);
}

QString TReportScreenController::DateMemo(const TReportFilterState &state) const
{
    const QString format = QStringLiteral("dd/MM/yyyy");
    // A one-day report shows only the start date; every other date mode shows the range.
    if (m_definition.Dates == TReportDates::Day)
        return state.Start_Date.toString(format);
    return QStringLiteral("From ") + state.Start_Date.toString(format) + QStringLiteral(" To ") +
           state.End_Date.toString(format);
}

QString TReportScreenController::FilterHeading(const TReportFilterState &state, bool narrow)
{
    const QString format = QStringLiteral("dd/MM/yyyy");
    // Uses "Till" where DateMemo uses "To"; each is what its own memo prints.
    QString heading = QStringLiteral("From ") + state.Start_Date.toString(format) + QStringLiteral(" Till ") +
                      state.End_Date.toString(format);
    for (const QString &text : state.FilterTexts)
        heading += (narrow ? QStringLiteral("\n") : QStringLiteral(" - ")) + text;
    return heading;
}

TPdfOptions TReportScreenController::PdfOptions() const
{
    TPdfOptions options;
    options.Title = m_definition.PdfTitle;
    options.Subject =
        m_definition.PdfSubjectPrefixed ? PdfSubjectPrefix + m_definition.PdfTitle : m_definition.PdfTitle;
    // Only summary reports carry keywords, creator and author; the others leave them unset.
    if (m_definition.PdfSummaryMetadata) {
        options.Keywords = QStringLiteral("Corvane Restaurant Management System");
        options.Creator = PdfCreator;
        options.Author = PdfAuthor;
    }
    // Every export asks for the file to open once it is written.
    options.OpenAfterwards = true;
    return options;
}

TReportOutputResult TReportScreenController::Output(TReportOutput output, const TReportFilterState &state)
{
    // Only the PDF can be streamed; the A4 and 80 mm prints always go through outputWhole.
    if (output == TReportOutput::Pdf && m_options.streamPdfRows)
        return outputPdfStreamed(state);
    return outputWhole(output, state);
}

// Loads the template `name` into `report`. What stops it is told to the cashier and returned; empty when loaded.
QString TReportScreenController::loadTemplate(const QString &name, TReportRenderer &report) const
{
    // Templates are always looked up in the "en" folder, with ".fr3" appended to the definition's
    // name.
    const QString path = ReportTemplates::TemplatePath(QStringLiteral("en"), name + QStringLiteral(".fr3"));
    QString problem;
    // The checks stop at the first problem: a missing file, then a failed load, then a dataset
    // name the report does not bind.
    if (!QFileInfo(path).isFile())
        problem = QStringLiteral("Report template not found: ") + path;
    else if (!report.load(path))
        problem = report.errorString();
    else
        problem = foreignAlias(report);
    // The problem is told here, so callers only pass the text on in their result.
    if (!problem.isEmpty())
        tell(problem);
    return problem;
}

TReportOutputResult TReportScreenController::outputWhole(TReportOutput output, const TReportFilterState &state)
{
    // The query failure has already been told by Generate, so the result carries no text.
    if (!Generate(state))
        return TReportOutputResult::Failed(QString());
    const bool narrow = output == TReportOutput::PrintNarrow;
    const QString name = narrow ? m_definition.TemplateNarrow : m_definition.TemplateA4;
    // A definition with no template for this output, such as no 80 mm template, fails silently.
    if (name.isEmpty())
        return TReportOutputResult::Failed(QString());
    TReportRenderer report;
    if (const QString problem = loadTemplate(name, report); !problem.isEmpty())
        return TReportOutputResult::Failed(problem);
    // The details are taken from the grid's model, which Generate has just refreshed.
    bindRows(report, reportDataset(details()), reportDataset(m_totals));
    fillMemos(report, state, narrow);

    // A long report takes a while to lay out: the window keeps painting and the wait box tells how far it is. A
    // preview that shows its pages as they are laid out tells it itself, and the wait box never comes up.
    std::optional<TMainThreadWait> wait;
    const auto progress = layoutProgress(wait);
    // The service drives the layout through this stream, so the pages reach the file or the
    // preview as each one is ready.
    const auto layOut = [&report](const TReportPageStream &stream) { return report.prepareStreamed(stream); };
    TReportOutputService service(m_options.spooler);
    if (output == TReportOutput::Pdf) {
        // Without an askPdfFolder hook the folder is empty and the export is cancelled.
        const QString folder = m_options.askPdfFolder ? m_options.askPdfFolder(m_definition.PdfTitle) : QString();
        if (folder.isEmpty())
            return TReportOutputResult::Cancelled();
        // The pages go into the file as they are laid out: a year's report is never held whole.
        return toldPdfResult(service.exportPdfStreamed(layOut, folder, m_definition.PdfTitle,
                                                       report.reportTemplate().title(), PdfOptions(), progress));
    }
    TReportOutputRequest request;
    request.PrinterName = m_scope.ThisStationPrinter;
    request.Preview = true;
    request.ShowPrintDialog = m_definition.A4PrintDialog;
    // The 80 mm print skips the preview when set to Direct or DirectWithDialog; the A4 print
    // always previews, with the dialog following A4PrintDialog.
    if (narrow && m_definition.NarrowPrint != TReportPrintMode::Preview) {
        request.Preview = false;
        request.ShowPrintDialog = m_definition.NarrowPrint == TReportPrintMode::DirectWithDialog;
    }
    request.DocumentName = m_definition.PdfTitle;
    TReportOutputResult result;
    if (request.Preview) {
        // The preview opens on the first page while the rest are laid out.
        result = service.previewStreamed(layOut, request, progress);
    } else {
        // A direct print is laid out whole before it is sent; the renderer's errors are joined one
        // per line into the told message.
        if (!report.prepare(progress)) {
            const QString problem = report.errors().join(u'\n');
            tell(problem);
            return TReportOutputResult::Failed(problem);
        }
        result = service.output(report.prepared(), request);
    }
    // Only failures are told here; a cancelled or finished print says nothing.
    if (result.status == TReportOutputResult::Status::Failed)
        tell(result.Desc);
    return result;
}

QString TReportScreenController::foreignAlias(const TReportRenderer &report) const
{
    // With an alias of its own the template may name only that dataset; otherwise only the two
    // default aliases.
    const QStringList aliases = m_definition.TemplateAlias.isEmpty() ? QStringList{DetailsAlias, TotalsAlias}
                                                                     : QStringList{m_definition.TemplateAlias};
    const QStringList foreign = report.foreignAliases(aliases);
    // Only the first unexpected alias is named in the message.
    return foreign.isEmpty()
               ? QString()
               : QStringLiteral("The report template names a dataset it is not given: ") + foreign.first();
}

void TReportScreenController::bindRows(TReportRenderer &report, TReportDataset details, TReportDataset totals) const
{
    // A template of its own names one dataset: the details under its alias.
    if (m_definition.TemplateAlias.isEmpty()) {
        report.bind(DetailsAlias, std::move(details));
        report.bind(TotalsAlias, std::move(totals));
    } else {
        report.bind(m_definition.TemplateAlias, std::move(details));
    }
}

void TReportScreenController::fillMemos(TReportRenderer &report, const TReportFilterState &state, bool narrow) const
{
    // The 80 mm print carries the receipt header; A4 and PDF carry the scope's report header.
    report.setText(u"Mem_Restaurant_Name", narrow ? m_options.Receipt_Header : m_scope.Report_Header);
    if (m_definition.DatedMemos) {
        report.setText(u"Mem_Date", DateMemo(state));
        if (m_definition.has(TReportFilter::Categories))
            report.setText(narrow ? u"Mem_Kind" : u"Mem_Category", state.CategoryText);
        if (m_definition.CashBoxMemo)
            report.setText(u"Mem_CashBox", m_definition.has(TReportFilter::Cashiers) ? state.UserName : QString());
    } else {
        report.setText(u"Mem_Filter_Heading", FilterHeading(state, narrow));
    }
    // The figures of the totals panel, for a template that prints them beside its rows (the orders of the day
    // still open, under the payments of the one-day report).
    for (const TReportTotalsField &field : std::as_const(m_definition.Totals))
        report.setText(QString(QStringLiteral("Mem_") + field.Column), totalsText(field));
}

TReportOutputResult TReportScreenController::toldPdfResult(const TReportOutputResult &result) const
{
    // A cancelled export is returned without a message.
    if (result.status == TReportOutputResult::Status::Cancelled)
        return result;
    // A result that is neither cancelled nor done is told as an error with its own text.
    if (!result.isDone()) {
        tell(result.Desc);
        return result;
    }
    // A finished export may still carry a note, which is told as information.
    if (!result.Desc.isEmpty())
        tell(result.Desc, TMessageKind::Information);
    return result;
}

TReportOutputResult TReportScreenController::outputPdfStreamed(const TReportFilterState &state)
{
    // Without an A4 template there is nothing to write; the result carries no text.
    if (m_definition.TemplateA4.isEmpty())
        return TReportOutputResult::Failed(QString());
    TReportRenderer report;
    if (const QString problem = loadTemplate(m_definition.TemplateA4, report); !problem.isEmpty())
        return TReportOutputResult::Failed(problem);
    // A template that prints the totals panel's figures beside the rows needs them before its first page.
    for (const TReportTotalsField &field : std::as_const(m_definition.Totals)) {
        // The totals are only read during the export here, so a template printing them beside its
        // rows goes the whole way instead, regenerating first and asking for the folder itself.
        if (report.findObject(QString(QStringLiteral("Mem_") + field.Column)))
            return outputWhole(TReportOutput::Pdf, state);
    }
    const QString folder = m_options.askPdfFolder ? m_options.askPdfFolder(m_definition.PdfTitle) : QString();
    if (folder.isEmpty())
        return TReportOutputResult::Cancelled();

    // The rows are read on threads of their own while the first pages are laid out and written: the file is
    // begun before the last row has come. The totals are read beside them, for the summary at the end.
    QList<TReportRowsReader::TQuery> queries;
    // Each query gets its tenant-expanded SQL, only the parameters it names, and a feed of its own
    // for the reader to fill.
    const auto query = [this, &state](const QString &sql) {
        TReportRowsReader::TQuery q;
        q.sql = TenantFilter::Sql(sql);
        q.parameters = parametersFor(q.sql, state);
        q.feed = std::make_shared<TReportRowFeed>();
        return q;
    };
    queries << query(m_definition.DetailSql);
    if (!m_definition.TotalsSql.isEmpty())
        queries << query(m_definition.TotalsSql);
    // The detail feed is always first in the list; the totals feed exists only when the report has
    // totals SQL.
    const std::shared_ptr<TReportRowFeed> detailRows = queries.first().feed;
    const std::shared_ptr<TReportRowFeed> totalRows = queries.size() > 1 ? queries.at(1).feed : nullptr;
    // The reader is built over the queries and lives until this function returns, past the export
    // that reads its feeds.
    TReportRowsReader reader(m_scope.Connection, queries);
    // A report without totals SQL still binds an empty totals dataset under the default alias.
    bindRows(report, TReportDataset(detailRows),
             totalRows ? TReportDataset(totalRows) : reportDataset(TCapturedRecordset()));
    // The streamed PDF is A4, so the memos are filled as for the wide layout.
    fillMemos(report, state, false);
    std::optional<TMainThreadWait> wait;
    const auto progress = layoutProgress(wait);
    const auto layOut = [&report](const TReportPageStream &stream) { return report.prepareStreamed(stream); };
    TReportOutputService service(m_options.spooler);
    const TReportOutputResult result = service.exportPdfStreamed(
        layOut, folder, m_definition.PdfTitle, report.reportTemplate().title(), PdfOptions(), progress);
    // Rows that all came go to the grid as Generate would have put them; a report that failed keeps what it showed.
    if (result.isDone() && detailRows->failure().isEmpty() && (!totalRows || totalRows->failure().isEmpty()))
        showRows(TCapturedRecordset::joined(detailRows->chunks()),
                 totalRows ? TCapturedRecordset::joined(totalRows->chunks()) : TCapturedRecordset());
    return toldPdfResult(result);
}

void TReportScreenController::showRows(const TCapturedRecordset &details, const TCapturedRecordset &totals)
{
    TMoney grand;
    // Without a grand-total column the sum stays at its default; with one, detail rows of 10.50
    // and 4.25 give 14.75.
    if (!m_definition.GrandTotalColumn.isEmpty()) {
        for (int row = 0; row < details.rowCount(); ++row)
            grand = grand + TMoney::fromVariant(details.value(row, m_definition.GrandTotalColumn));
    }
    // All state is set before generated is emitted, so its listeners read the new rows, totals and
    // grand total.
    m_details->setRecordset(details);
    m_totals = totals;
    m_grandTotal = grand;
    m_generated = true;
    Q_EMIT generated();
}

TExcelExportResult TReportScreenController::Export(const TReportFilterState &state)
{
    // A report that needs rows exports what the grid already holds, without running the queries
    // again, and an empty grid stops with an information message.
    if (m_definition.ExportNeedsRows) {
        if (details().rowCount() == 0) {
            tell(NothingToExportText, TMessageKind::Information);
            return TExcelExportResult::NothingToExport;
        }
    } else if (m_definition.ExportRegenerates && !Generate(state)) {
        return TExcelExportResult::Failed;
    }
    return ExportModelToExcel(m_details, m_definition.ExcelTitle, m_options.excel);
}

QList<QPair<qint64, QString>> TReportScreenController::LoadCompanies()
{
    QList<QPair<qint64, QString>> companies;
    try {
        // {RESTAURANT} is expanded, and only the restaurant's parameters are bound.
        const QString sql = TenantFilter::Sql(CompaniesSql);
        TSqlStatement statement(m_scope.Connection, sql, TenantFilter::RestaurantParameters(m_scope.Tenant));
        statement.exec();
        // Companies are appended in the order of the SQL, by name and then by ID.
        while (statement.next())
            companies.append(
                {statement.largeInt(QStringLiteral("Company_ID")), statement.text(QStringLiteral("Company_Name"))});
    } catch (const EDatabaseError &e) {
        // The companies read before a failure stay in the list that is returned, next to the told
        // message.
        tell(e.message());
    }
    return companies;
}

void TReportScreenController::StartUsersLoad()
{
    // Any earlier request is abandoned before a new ticket is taken, so only the newest load
    // answers through the callback below.
    m_usersGuard->abandon();
    const TRequestTicket ticket = m_usersGuard->start();
    // Without a valid ticket nothing is fetched, and no usersLoaded follows.
    if (!ticket.isValid())
        return;
    m_options.fetchUsers(
        m_scope, m_definition.UsersErrorText(), m_usersGuard->context(),
        m_usersGuard->finishing(ticket, [this](std::optional<QStringList> names, const QString &error) {
            if (!names || !error.isEmpty()) {
                // An empty error text is replaced by the definition's "Cannot load ..." text, so
                // the user always gets a message.
                tell(error.isEmpty() ? m_definition.UsersErrorText() : error);
                // An empty list still follows a failure, so the form can finish its combo with
                // just its "All ..." item.
                Q_EMIT usersLoaded({});
                return;
            }
            Q_EMIT usersLoaded(*names);
        }));
}
