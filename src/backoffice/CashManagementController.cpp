#include "backoffice/CashManagementController.h"

#include "core/TerminalConstants.h"
#include "reporting/ReportOutputService.h"
#include "reporting/ReportRenderer.h"
#include "reporting/ReportTemplates.h"

namespace {

const QString StatementAlias = QStringLiteral("repDS_JVsDetailsQDS");

QString dayText(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

TReportDataset reportRows(const TSoaDataSet &statement)
{
    QStringList columns;
    for (int c = 0; c < statement.columnCount(); ++c)
        columns << statement.columnName(c);
    TReportDataset rows(columns);
    for (int r = 0; r < statement.rowCount(); ++r) {
        QVariantList values;
        for (int c = 0; c < statement.columnCount(); ++c)
            values << statement.value(r, c);
        rows.appendRow(std::move(values));
    }
    return rows;
}

} // namespace

TCashManagementController::TCashManagementController(TBackOfficeScope scope, TControllerPorts ports, QObject *parent)
    : QObject(parent), m_scope(std::move(scope)), m_ports(std::move(ports)), m_guard(new TAsyncRequestGuard(this)),
      m_statement(CreateSoaDataSet())
{
    const QDateTime working = m_scope.Terminal.WorkingDate();
    m_workingDate = working.isValid() ? working.date() : QDate::currentDate();
}

void TCashManagementController::RefreshSOA(const QDate &from, const QDate &to)
{
    bool numeric = false;
    const qint64 box = CashBox().toLongLong(&numeric);
    if (!numeric || box <= 0) {
        m_ports.tell(CashManagementTexts::NoCashBox, TMessageKind::Error);
        return;
    }
    const TRequestTicket ticket = m_guard->start();
    if (!ticket.isValid())
        return;
    FetchSoaAsync(m_scope.Terminal.Tenant.Restaurant_ID.trimmed(), QString::number(box), dayText(from), dayText(to),
                  CashManagementTexts::LoadError, m_guard->context(),
                  m_guard->finishing(
                      ticket, [this](std::optional<TSoaDataSet> statement, const QString &error, const THttpResult &) {
                          if (!statement) {
                              m_ports.tell(QStringLiteral("Error: ") + error, TMessageKind::Error);
                              return;
                          }
                          m_statement = std::move(*statement);
                          emit statementChanged();
                      }));
}

bool TCashManagementController::MayOpenVoucher()
{
    if (!m_scope.Terminal.hasRole(TRoleIds::Cashier_IncreaseDecreaseCashBox)) {
        m_ports.tell(CashManagementTexts::NoPrivilege);
        return false;
    }
    bool numeric = false;
    if (CashBox().toLongLong(&numeric) <= 0 || !numeric) {
        m_ports.tell(CashManagementTexts::NoCashBox, TMessageKind::Error);
        return false;
    }
    return true;
}

bool TCashManagementController::PrepareReport(TReportRenderer &report, bool a4, const QDate &from, const QDate &to,
                                              QString *error) const
{
    // The statement prints in English whatever the receipts' language.
    const QString file =
        a4 ? QStringLiteral("rep_StatementOfAccount_A4.fr3") : QStringLiteral("rep_StatementOfAccount_80.fr3");
    if (!report.load(ReportTemplates::TemplatePath(QStringLiteral("en"), file))) {
        if (error)
            *error = report.errorString();
        return false;
    }
    report.bind(StatementAlias, reportRows(m_statement));
    report.setText(u"Mem_Restaurant_Name", a4 ? m_scope.Terminal.Report_Header : m_scope.Receipt_Header);
    report.setText(u"Mem_Account_Name", QStringLiteral("CashBox: ") + CashBox());
    const QString shown = QStringLiteral("dd/MM/yyyy");
    report.setText(u"Mem_Date",
                   QStringLiteral("From ") + from.toString(shown) + QStringLiteral(" To ") + to.toString(shown));
    if (!report.prepare()) {
        if (error)
            *error = report.errors().join(u'\n');
        return false;
    }
    return true;
}

void TCashManagementController::print(bool a4, const QDate &from, const QDate &to)
{
    if (!HasRows())
        return;
    TReportRenderer report;
    QString error;
    if (!PrepareReport(report, a4, from, to, &error)) {
        m_ports.tell(error, TMessageKind::Error);
        return;
    }
    TReportOutputRequest request;
    request.Preview = true;
    request.ShowPrintDialog = true;
    request.PrinterName = a4 ? QString() : m_scope.Terminal.ThisStationPrinter;
    request.DocumentName = CashManagementTexts::ExportName;
    const TReportOutputResult result = TReportOutputService().output(report.prepared(), request);
    if (result.status == TReportOutputResult::Status::Failed)
        m_ports.tell(result.Desc, TMessageKind::Error);
}

void TCashManagementController::PrintA4(const QDate &from, const QDate &to)
{
    print(true, from, to);
}

void TCashManagementController::PrintNarrow(const QDate &from, const QDate &to)
{
    print(false, from, to);
}

void TCashManagementController::Close()
{
    m_guard->close();
}
