// What the back-office screen tests share: a scope of the sandbox's demo tenant and a recording output sink.
#pragma once

#include "backoffice/BackOfficeScope.h"
#include "core/TerminalConstants.h"
#include "reporting/PrintSpooler.h"
#include "reporting/ReportOutputService.h"
#include "support/SandboxBackOffice.h"

#include <QFileInfo>
#include <QStringList>

namespace BackOfficeFixture {

// The demo station: cash box 10102001, the working date 2025-03-10, Omar Khalil logged in with `roles`.
inline TBackOfficeScope scopeOf(const SandboxBackOffice &sandbox,
                                const QStringList &roles = {TRoleIds::Cashier_IncreaseDecreaseCashBox})
{
    TBackOfficeScope scope;
    scope.Terminal.Tenant = TTenant::fromText(sandbox.customerId(), sandbox.restaurantId(), sandbox.outletId());
    scope.Terminal.LoggedIn_Waiter_ID = QStringLiteral("3");
    scope.Terminal.LoggedIn_Waiter_Name = QStringLiteral("Omar Khalil");
    scope.Terminal.MyRoles = roles;
    scope.Terminal.Currency_Decimals = 2;
    scope.Terminal.ThisStationCashBox = QStringLiteral("10102001");
    scope.Terminal.ThisStationPrinter = QStringLiteral("Receipt_80");
    scope.Terminal.Report_Header = QStringLiteral("Olive & Ember Grill");
    scope.Terminal.WorkingDateReader = [] { return QDateTime(QDate(2025, 3, 10), QTime(0, 0)); };
    scope.Receipt_Header = QStringLiteral("Olive & Ember - Marina Walk");
    scope.Currency_Symbol = QStringLiteral("SAR");
    return scope;
}

// Records every print and preview instead of reaching a printer, and every document it is asked to open.
class TRecordingSink : public TReportOutputSink
{
public:
    explicit TRecordingSink(QString printer = QStringLiteral("Receipt_80")) : m_printer(std::move(printer)) {}

    QStringList calls; // "preview <printer> dialog|silent", "open <file name>"
    QList<TPreparedReport> documents;

    QStringList printerNames(TPrintBatch &) override { return {m_printer}; }
    QString defaultPrinterName(TPrintBatch &) override { return m_printer; }
    TReportOutputResult print(const TPreparedReport &report, const TReportPrintJob &job, TPrintBatch &) override
    {
        return record(QStringLiteral("print"), report, job);
    }
    TReportOutputResult preview(const TPreparedReport &report, const TReportPrintJob &job, TPrintSpooler *) override
    {
        return record(QStringLiteral("preview"), report, job);
    }
    bool openDocument(const QString &path) override
    {
        calls << QStringLiteral("open ") + QFileInfo(path).fileName();
        return true;
    }

private:
    TReportOutputResult record(const QString &kind, const TPreparedReport &report, const TReportPrintJob &job)
    {
        calls << kind + u' ' + job.PrinterName + u' ' +
                     (job.ShowPrintDialog ? QStringLiteral("dialog") : QStringLiteral("silent"));
        documents << report;
        return TReportOutputResult::Done();
    }

    QString m_printer;
};

// A recording sink behind a spooler that prints at once: the scope or the options a screen is given print there.
class TRecordingPrinting
{
public:
    explicit TRecordingPrinting(QString printer = QStringLiteral("Receipt_80"))
        : sink(std::make_shared<TRecordingSink>(std::move(printer))),
          spooler(sink, TPrintSpooler::TLimits(), TPrintSpooler::TMode::Inline)
    {}
    TBackOfficeScope with(TBackOfficeScope scope)
    {
        scope.Spooler = &spooler;
        return scope;
    }
    template <class TOptions> TOptions withOptions(TOptions options)
    {
        options.spooler = &spooler;
        return options;
    }
    std::shared_ptr<TRecordingSink> sink;
    TPrintSpooler spooler;
};

} // namespace BackOfficeFixture
