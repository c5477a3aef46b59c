/*
 * Loads one account's statement rows in the background, turns them into a report from the English
 * statement templates, and sends that report to a preview with a print dialog or to a PDF.
 * RefreshSOA fetches through the request guard and replaces m_statement only on success, then
 * emits statementChanged. Printing and ExportPdf both go through PrepareReport, which loads the
 * template, binds the rows under a single dataset alias and fills in the headings. Neither acts
 * while the guard reports a load in flight.
 */
#include "backoffice/AccountStatementController.h"

#include "reporting/ReportRenderer.h"
#include "reporting/ReportTemplates.h"

namespace {

// The only dataset name the statement templates may use; LoadEnglishTemplate rejects a template
// that names any other.
const QString StatementAlias = QStringLiteral("repDS_JVsDetailsQDS");

QDate workingDateOf(const TBackOfficeScope &scope)
{
    // An invalid working date from the terminal falls back to the computer's current date.
    const QDateTime working = scope.Terminal.WorkingDate();
    return working.isValid() ? working.date() : QDate::currentDate();
}

} // namespace

QString ReportPeriodText(const QDate &from, const QDate &to)
{
    // Day and month are padded to two digits and the year has four, unlike the yyyy-MM-dd sent to
    // the server in RefreshSOA.
    const QString shown = QStringLiteral("dd/MM/yyyy");
    return QStringLiteral("From ") + from.toString(shown) + QStringLiteral(" To ") + to.toString(shown);
}

TReportDataset ReportRowsOf(const TCapturedRecordset &rows)
{
    // Columns keep the captured order and names, so the template's fields must match the
    // recordset's column names.
    QStringList columns;
    for (int c = 0; c < rows.columnCount(); ++c)
        columns << rows.columnName(c);
    TReportDataset dataset(columns);
    // An empty recordset gives a dataset that has its columns but no rows.
    for (int r = 0; r < rows.rowCount(); ++r) {
        QVariantList values;
        for (int c = 0; c < rows.columnCount(); ++c)
            values << rows.value(r, c);
        dataset.appendRow(std::move(values));
    }
    return dataset;
}

bool LoadEnglishTemplate(TReportRenderer &report, const QString &file, const QStringList &aliases, QString *error)
{
    // `error` is written without a null check here, so callers must pass one; PrepareReport passes
    // a local string.
    if (!report.load(ReportTemplates::TemplatePath(QStringLiteral("en"), file))) {
        *error = report.errorString();
        return false;
    }
    // Only the first dataset name outside `aliases` goes into the message.
    if (const QStringList foreign = report.foreignAliases(aliases); !foreign.isEmpty()) {
        *error = QStringLiteral("The report template names a dataset it is not given: ") + foreign.first();
        return false;
    }
    return true;
}

void PreviewWithPrintDialog(const TReportRenderer &report, const QString &printer, const QString &documentName,
                            const TControllerPorts &ports, TPrintSpooler *spooler)
{
    TReportOutputRequest request;
    request.Preview = true;
    request.ShowPrintDialog = true;
    request.PrinterName = printer;
    request.DocumentName = documentName;
    const TReportOutputResult result = TReportOutputService(spooler).output(report.prepared(), request);
    // Only a failure is told; a cancelled dialog or a finished print says nothing.
    if (result.status == TReportOutputResult::Status::Failed)
        ports.tell(result.Desc, TMessageKind::Error);
}

TAccountStatementController::TAccountStatementController(TBackOfficeScope scope, TControllerPorts ports,
                                                         TStatementTexts texts, QObject *parent)
    : QObject(parent), m_scope(std::move(scope)), m_ports(std::move(ports)), m_texts(std::move(texts)),
      m_workingDate(workingDateOf(m_scope)), m_guard(new TAsyncRequestGuard(this)), m_statement(CreateSoaDataSet())
{}

void TAccountStatementController::RefreshSOA(const QDate &from, const QDate &to)
{
    const TStatementAccount account = Account();
    // An ID of zero or below counts as no account, and no request is sent.
    if (account.AccountID <= 0) {
        m_ports.tell(m_texts.NoAccount, TMessageKind::Error);
        return;
    }
    const TRequestTicket ticket = m_guard->start();
    // When the guard gives no valid ticket, no request starts and nothing is told.
    if (!ticket.isValid())
        return;
    const QString day = QStringLiteral("yyyy-MM-dd");
    // The restaurant ID is trimmed before sending, and the account ID goes as decimal text.
    FetchSoaAsync(m_scope.Terminal.Tenant.Restaurant_ID.trimmed(), QString::number(account.AccountID),
                  from.toString(day), to.toString(day), m_texts.LoadError, m_guard->context(),
                  m_guard->finishing(
                      ticket, [this](std::optional<TSoaDataSet> statement, const QString &error, const THttpResult &) {
                          // On failure the statement already shown is kept unchanged and
                          // statementChanged is not emitted.
                          if (!statement) {
                              m_ports.tell(QStringLiteral("Error: ") + error, TMessageKind::Error);
                              return;
                          }
                          m_statement = std::move(*statement);
                          emit statementChanged();
                      }));
}

bool TAccountStatementController::PrepareReport(TReportRenderer &report, bool a4, const QDate &from, const QDate &to,
                                                QString *error) const
{
    // Unlike LoadEnglishTemplate, this accepts a null `error` and then just returns false.
    auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    const QString file =
        a4 ? QStringLiteral("rep_StatementOfAccount_A4.fr3") : QStringLiteral("rep_StatementOfAccount_80.fr3");
    QString why;
    if (!LoadEnglishTemplate(report, file, {StatementAlias}, &why))
        return fail(why);
    const TStatementAccount account = Account();
    report.bind(StatementAlias, ReportRowsOf(m_statement));
    // A4 uses the terminal's report header and the A4 heading; the roll uses the receipt header
    // and the roll heading.
    report.setText(u"Mem_Restaurant_Name", a4 ? m_scope.Terminal.Report_Header : m_scope.Receipt_Header);
    report.setText(u"Mem_Account_Name", a4 ? account.HeadingA4 : account.HeadingRoll);
    report.setText(u"Mem_Date", ReportPeriodText(from, to));
    // The renderer's errors are joined with newlines into one message.
    if (!report.prepare())
        return fail(report.errors().join(u'\n'));
    return true;
}

void TAccountStatementController::print(bool a4, const QDate &from, const QDate &to)
{
    // The rows shown while a load runs are about to be replaced: nothing is printed from them.
    if (m_guard->isBusy())
        return;
    // The roll without rows is silent; A4 speaks only when EmptyA4 has text.
    if (!HasRows()) {
        if (a4 && !m_texts.EmptyA4.isEmpty())
            m_ports.tell(m_texts.EmptyA4);
        return;
    }
    TReportRenderer report;
    QString error;
    if (!PrepareReport(report, a4, from, to, &error)) {
        m_ports.tell(error, TMessageKind::Error);
        return;
    }
    // An empty printer name for A4 leaves the dialog without a preset printer.
    PreviewWithPrintDialog(report, a4 ? QString() : m_scope.Terminal.ThisStationPrinter, m_texts.DocumentName, m_ports,
                           m_scope.Spooler);
}

void TAccountStatementController::PrintA4(const QDate &from, const QDate &to)
{
    print(true, from, to);
}

void TAccountStatementController::PrintNarrow(const QDate &from, const QDate &to)
{
    print(false, from, to);
}

TReportOutputResult TAccountStatementController::ExportPdf(const QDate &from, const QDate &to, const QString &folder,
                                                           const QString &name)
{
    // These cases return Cancelled without telling the user anything.
    if (!HasRows() || folder.isEmpty() || m_guard->isBusy())
        return TReportOutputResult::Cancelled();
    TReportRenderer report;
    QString error;
    // The PDF always uses the A4 layout.
    if (!PrepareReport(report, true, from, to, &error)) {
        m_ports.tell(error, TMessageKind::Error);
        return TReportOutputResult::Failed(error);
    }
    TPdfOptions options;
    options.Title = m_texts.DocumentName;
    options.OpenAfterwards = true;
    TReportOutputResult result =
        TReportOutputService(m_scope.Spooler).exportPdf(report.prepared(), folder, name, options);
    // A finished export may still carry a description, which is told as a plain message.
    if (!result.isDone())
        m_ports.tell(result.Desc, TMessageKind::Error);
    else if (!result.Desc.isEmpty())
        m_ports.tell(result.Desc);
    return result;
}
