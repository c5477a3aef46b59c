/*
 * Prints the accountant copy of one settled order. PrintAccountantCopy refuses calls off the main
 * thread and calls made while another runs, takes a fresh scope from the provider, and calls run.
 * run checks the connection, reads the order, items and payments in one read-only snapshot,
 * commits it, fills the template and hands the prepared report to OutputPreparedReport. Exceptions
 * become a TReceiptResult. finish then rolls back a read that was begun but not committed, and
 * notes on any failure that output had been requested. The scope and the busy, read and output
 * flags last for one call only and are reset at its start or end.
 */
#include "printing/AccountantCopyPrintingDataModule.h"

#include "core/TerminalConstants.h"
#include "printing/PrintingSupport.h"
#include "printing/ReceiptQueries.h"
#include "reporting/ReportTemplates.h"

#include <QFileInfo>

using namespace PrintingSupport;

namespace {

// A later failure makes the result an error; what it said before stays unless it was the success text.
void appendFailure(TReceiptResult &result, const QString &text)
{
    // An Ok result's Desc is only the success text, so it is replaced rather than extended.
    // Example: an Error "X" becomes "X\n" plus the new text, while an Error with an empty Desc
    // gets the new text alone.
    const bool keep = !result.isOk() && !result.Desc.isEmpty();
    result.Code = QStringLiteral("Error");
    result.Desc = keep ? result.Desc + QLatin1Char('\n') + text : text;
}

} // namespace

TAccountantCopyPrintingDataModule::TAccountantCopyPrintingDataModule(TPrintingScopeProvider scope, QObject *parent)
    : QObject(parent), m_scopeProvider(std::move(scope))
{
    setObjectName(QStringLiteral("TAccountantCopyPrintingDataModule"));
}

TAccountantCopyPrintingDataModule::~TAccountantCopyPrintingDataModule() = default;

QString TAccountantCopyPrintingDataModule::GetTemplatePath() const
{
    // The second argument is the folder used when the receipt language gives none, as the header
    // states.
    const QString language = ReportTemplates::LanguageFolder(m_scope.Receipt_Language, QStringLiteral("en"));
    return ReportTemplates::TemplatePath(language, QStringLiteral("rep_AccountantCheck.fr3"));
}

TReportOutputResult TAccountantCopyPrintingDataModule::OutputPreparedReport(bool Preview)
{
    TReportOutputRequest request;
    request.PrinterName = m_scope.Terminal.ThisStationPrinter;
    // run passes Training_Mode here, so a training terminal shows the copy instead of sending it
    // to ThisStationPrinter.
    request.Preview = Preview;
    request.DocumentName = m_report.prepared().title;
    request.Caption = m_caption;
    // Worded as a copy that failed before it left.
    request.Notice = TPaperNotice::Nested(
        m_notice, {QStringLiteral("Accountant-copy printing failed: Accountant-copy printer dispatch did not complete. "
                                  "%1") +
                       OutputRequestedText,
                   QString()});
    // Goes through the spooler of the scope captured for this call; run then uses isDone() to
    // decide whether the copy counts as dispatched.
    return TReportOutputService(m_scope.Spooler).output(m_report.prepared(), request);
}

TReceiptResult TAccountantCopyPrintingDataModule::PrintAccountantCopy(qint64 MasterID, bool ForcePrint,
                                                                      const TPaperNotice &Notice)
{
    // The result starts as an Error so the two early refusals only set Desc; it is cleared once
    // the call is accepted.
    TReceiptResult result = TReceiptResult::Error(QStringLiteral("Accountant-copy printing requires the main thread."));
    if (!OnMainThread())
        return result;
    // A second call while one runs is refused before any member is reset, so the running call's
    // flags, scope and notice stay intact.
    if (m_busy) {
        result.Desc = QStringLiteral("Another accountant-copy operation is already in progress.");
        return result;
    }
    m_busy = true;
    result.Desc.clear();
    // finish reads these per-call flags to decide on a rollback and on the output note, so they
    // must be reset before run.
    m_readBegun = false;
    m_readCommitted = false;
    m_outputRequested = false;
    m_notice = Notice;
    m_caption.clear();
    try {
        // A throwing or empty provider yields a default-constructed scope instead of an exception
        // escaping the call.
        m_scope = m_scopeProvider ? m_scopeProvider() : TPrintingScope();
    } catch (...) {
        m_scope = TPrintingScope();
    }

    try {
        run(MasterID, ForcePrint, result);
    } catch (const EPrintRefused &e) {
        // EPrintRefused marks a request that cannot be printed, such as a missing or unsettled
        // order, and becomes Invalid rather than Error.
        result = TReceiptResult::Invalid(e.text());
    } catch (const std::exception &e) {
        result = TReceiptResult::Error(QStringLiteral("Accountant-copy printing failed: ") + MessageOf(e));
        // Once output was requested the copy may already be with the spooler, so the cashier is
        // told that as well.
        if (m_outputRequested)
            result.Desc += OutputRequestedText;
    } catch (...) {
        result = TReceiptResult::Error(QStringLiteral("Accountant-copy printing failed: Unknown error"));
    }
    // finish runs after every outcome, including caught exceptions, so a read transaction left
    // open is always dealt with.
    finish(result);
    // No connection or spooler taken for this call is kept after it returns.
    m_scope = TPrintingScope();
    m_busy = false;
    return result;
}

void TAccountantCopyPrintingDataModule::run(qint64 MasterID, bool ForcePrint, TReceiptResult &result)
{
    // The connection checks run in order (valid, open, no open transaction); each failure throws
    // EPrintFailed and ends as an Error.
    const QSqlDatabase db = m_scope.Terminal.Connection;
    if (!db.isValid())
        throw EPrintFailed(QStringLiteral("The shared POS connection is not available."));
    if (!IsOpen(db))
        throw EPrintFailed(QStringLiteral("The POS database connection is not open."));
    // The copy must show committed data, so an open transaction here means the settlement has not
    // been committed yet.
    if (InTransaction(db))
        throw EPrintFailed(QStringLiteral(
            "Accountant-copy printing must follow a successful settlement commit. An active transaction exists."));
    // A non-positive ID returns Invalid and a disabled setting returns OK, both without throwing
    // and before any read begins.
    if (MasterID <= 0) {
        result = TReceiptResult::Invalid(QStringLiteral("A valid order ID is required."));
        return;
    }
    // ForcePrint overrides PrintAccountantCopy; when printing is disabled the result is still OK,
    // so callers treat the copy as done.
    if (!ForcePrint && !m_scope.PrintAccountantCopy) {
        result = TReceiptResult{QStringLiteral("OK"), QStringLiteral("Accountant-copy printing is disabled.")};
        return;
    }
    const TTenant &tenant = m_scope.Terminal.Tenant;
    if (!tenant.isComplete())
        throw EPrintFailed(QStringLiteral("The POS tenant/outlet identity is invalid."));

    // Drops the pages of an earlier copy, so rep_Check shows no stale report when this one fails
    // before preparing.
    m_report.clearPrepared();
    // One snapshot for the three reads: a change on another terminal is seen whole or not at all.
    Begin(db, "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY");
    // Set right after Begin, so finish knows a rollback may be owed if any read or check below
    // throws.
    m_readBegun = true;
    const TCapturedRecordset order = ReceiptQueries::OrderRow(db, tenant, MasterID);
    // An order that is missing for this tenant, is not closed, or was force-closed is refused
    // (Invalid) rather than failed.
    if (order.rowCount() == 0)
        throw EPrintRefused(QStringLiteral("The order does not exist in this outlet."));
    if (!SameText(order.value(0, QStringLiteral("Financial_Status")).toString(), TFinancialStatus::Closed) ||
        SameText(order.value(0, QStringLiteral("Order_PayOption")).toString(), TPayOption::ForcedClosed))
        throw EPrintRefused(QStringLiteral("The order is not successfully settled. Accountant copy was not printed."));
    const TCapturedRecordset items = ReceiptQueries::ItemsInOrder(db, tenant, MasterID);
    const TCapturedRecordset payments = ReceiptQueries::PaymentsByAccount(db, tenant, MasterID);
    // The snapshot ends before the template is touched, so no transaction stays open while the
    // report is built and printed.
    Commit(db);
    m_readCommitted = true;

    const QString path = GetTemplatePath();
    // A missing or unreadable template fails before any dataset is bound, and so does one using an
    // alias outside the three owned ones.
    if (!QFileInfo(path).isFile())
        throw EPrintFailed(QStringLiteral("Accountant-copy template not found: ") + path);
    if (!m_report.load(path))
        throw EPrintFailed(m_report.errorString());
    const QStringList owned = {ReportAlias::OrdersMaster, ReportAlias::ItemsInOrder, ReportAlias::Payments};
    if (const QStringList foreign = m_report.foreignAliases(owned); !foreign.isEmpty())
        throw EPrintFailed(UnexpectedAliasText(QStringLiteral("accountant-copy"), foreign.first()));
    // The datasets are built from the captured recordsets, so the report reads no live data after
    // the commit.
    m_report.clearDatasets();
    m_report.bind(ReportAlias::OrdersMaster, ReceiptQueries::OrderDataset(order));
    m_report.bind(ReportAlias::ItemsInOrder, ReceiptQueries::ReportDataset(items));
    m_report.bind(ReportAlias::Payments, ReceiptQueries::ReportDataset(payments));
    // Example: an Order_Seq of 42 gives the caption "Accountant copy, order 42".
    m_caption = QStringLiteral("Accountant copy, order %1").arg(order.value(0, QStringLiteral("Order_Seq")).toString());
    // The receipt header goes into the memo named Mem_RestName_en; a template without that object,
    // or with it as another kind, is rejected.
    if (m_report.objectKind(u"Mem_RestName_en") != TReportObjectKind::Memo)
        throw EPrintFailed(QStringLiteral("Accountant-copy template requires Mem_RestName_en."));
    m_report.setText(u"Mem_RestName_en", m_scope.Receipt_Header);

    if (!m_report.prepare())
        throw EPrintFailed(QStringLiteral("Accountant-copy preparation failed. ") + m_report.errors().join(u' '));
    // Checked again just before output, because printing must not start while a POS transaction is
    // open.
    if (InTransaction(db))
        throw EPrintFailed(QStringLiteral("A POS transaction is active; accountant-copy output was blocked."));

    // Set before the call, so any exception from the output is reported with the note that output
    // was requested.
    m_outputRequested = true;
    const TReportOutputResult output = OutputPreparedReport(m_scope.Training_Mode);
    // A dispatch that is not done and gives no reason is reported as a cancellation.
    if (!output.isDone())
        throw EPrintFailed(QStringLiteral("Accountant-copy printer dispatch did not complete. ") +
                           (output.Desc.isEmpty() ? QStringLiteral("The printing was cancelled.") : output.Desc));
    result = TReceiptResult::Ok();
}

void TAccountantCopyPrintingDataModule::finish(TReceiptResult &result)
{
    // Only a read that was begun and not committed needs cleanup. If its transaction is still open
    // it is rolled back; if the transaction has vanished, that is reported as a failure.
    if (m_readBegun && !m_readCommitted) {
        const QSqlDatabase db = m_scope.Terminal.Connection;
        if (InTransaction(db)) {
            if (const QString error = Rollback(db); !error.isEmpty())
                appendFailure(result, QStringLiteral("Read transaction rollback failed: ") + error);
        } else {
            appendFailure(result,
                          QStringLiteral("The read transaction ended unexpectedly; verify the POS connection."));
        }
    }
    // Adds the output note to any failure once output was requested, unless the description
    // already says so.
    if (m_outputRequested && !result.isOk() && !result.Desc.contains(QLatin1String("Output was requested")))
        result.Desc += OutputRequestedText;
}
