/*
 * Prints kitchen and void chits on the station printer through the scope's spooler, built from
 * captured snapshots, and replays chits the journal still lists as unprinted. PrintKitchenChit is
 * the single path: it refuses calls off the main thread and nested calls, takes a fresh scope,
 * checks that no transaction is open, and hands over to printVoid or printKitchenOrder. Each of
 * those loads a template, fills it and calls output. output prepares the report and then either
 * previews it (training mode) or submits or holds a paper whose hooks record the spooler's news in
 * the journal. HoldKeptChits rereads kept chits and holds them again.
 */
#include "printing/KitchenPrintingDataModule.h"

#include "orders/KitchenChitRecord.h"
#include "orders/VoidHelper.h"
#include "printing/PrintingSupport.h"
#include "printing/ReceiptQueries.h"
#include "printing/ReportVoidTemplate.h"
#include "reporting/ReportTemplates.h"

#include <QDir>
#include <QFileInfo>

using namespace PrintingSupport;

namespace {

// A captured result without columns was never opened: every query the engine captures has columns.
bool isOpen(const TCapturedRecordset &rows)
{
    return rows.columnCount() > 0;
}

} // namespace

TKitchenPrintingDataModule::TKitchenPrintingDataModule(TPrintingScopeProvider scope, QObject *parent)
    : QObject(parent), m_scopeProvider(scope), m_journal(scope)
{
    setObjectName(QStringLiteral("TKitchenPrintingDataModule"));
}

TKitchenPrintingDataModule::~TKitchenPrintingDataModule()
{
    // What the spooler told before the end is kept; what could not be written yet is offered again next time.
    m_journal.flush();
}

TReceiptResult TKitchenPrintingDataModule::PrintKitchenOrder(const TOrderKitchenSendInfo &Info)
{
    // Forwards with an empty void record; the public entries never hold the paper and never report
    // its id.
    return PrintKitchenChit(false, Info, TOrderVoidInfo());
}

TReceiptResult TKitchenPrintingDataModule::PrintKitchenVoid(const TOrderVoidInfo &Info)
{
    return PrintKitchenChit(true, TOrderKitchenSendInfo(), Info);
}

QString TKitchenPrintingDataModule::GetTemplatePath(const QString &relativePath) const
{
    return QDir(ReportTemplates::Folder()).filePath(relativePath);
}

TReceiptResult TKitchenPrintingDataModule::PrintKitchenChit(bool Void, const TOrderKitchenSendInfo &SendInfo,
                                                            const TOrderVoidInfo &VoidInfo, bool hold, qint64 *paperId)
{
    // The result starts as an Error so the early refusals only need to set Desc.
    TReceiptResult result = TReceiptResult::Error(QStringLiteral("Kitchen chit printing requires the main thread."));
    if (!OnMainThread())
        return result;
    // A nested call is refused before any member changes, so the running call's hold flag, paper
    // id and scope stay intact.
    if (m_busy) {
        result.Desc = QStringLiteral("Another kitchen/void chit operation is already in progress.");
        return result;
    }
    m_busy = true;
    // m_hold carries this call's choice into output, and m_paperId carries the paper id back out
    // to the caller.
    m_hold = hold;
    m_paperId = 0;
    // Cleared at the start as well, so no rows left by an earlier call reach this one.
    m_kitchenReport.clearDatasets();
    m_voidReport.clearDatasets();
    try {
        // A throwing or empty provider yields a default-constructed scope instead of an exception
        // escaping the call.
        m_scope = m_scopeProvider ? m_scopeProvider() : TPrintingScope();
    } catch (...) {
        m_scope = TPrintingScope();
    }

    try {
        guardTransaction();
        if (Void)
            printVoid(VoidInfo, result);
        else
            printKitchenOrder(SendInfo, result);
    } catch (const EPrintRefused &e) {
        // EPrintRefused marks a capture that cannot print and becomes Invalid; other exceptions
        // become Error.
        result = TReceiptResult::Invalid(e.text());
    } catch (const std::exception &e) {
        result = TReceiptResult::Error(QStringLiteral("Local kitchen/void chit printing failed: ") + MessageOf(e));
    } catch (...) {
        result = TReceiptResult::Error(QStringLiteral("Local kitchen/void chit printing failed: Unknown error"));
    }

    // The captured rows go with the call; the prepared pages stay for a look afterwards.
    m_kitchenReport.clearDatasets();
    m_voidReport.clearDatasets();
    // The id stays 0 when nothing was submitted or held: a failure, a training preview, or a chit
    // that needed no print.
    if (paperId)
        *paperId = m_paperId;
    // No connection or spooler taken for this call is kept after it returns.
    m_scope = TPrintingScope();
    m_busy = false;
    return result;
}

void TKitchenPrintingDataModule::guardTransaction() const
{
    const QSqlDatabase db = m_scope.Terminal.Connection;
    if (!db.isValid())
        throw EPrintFailed(QStringLiteral("The shared POS data module is not available."));
    // A closed connection passes, because the chit is built from captured data; only an open
    // transaction blocks it.
    if (db.isOpen() && InTransaction(db))
        throw EPrintFailed(
            QStringLiteral("Commit the kitchen send/void before printing its chit. A POS transaction is active."));
}

void TKitchenPrintingDataModule::printVoid(const TOrderVoidInfo &info, TReceiptResult &result)
{
    // A void with no kitchen items needs no chit and is reported as OK.
    if (!info.HasKitchenItems) {
        result = TReceiptResult{QStringLiteral("OK"), QStringLiteral("This void requires no terminal chit.")};
        return;
    }
    // The captured items must match AffectedCount exactly. For example, three affected items with
    // two captured are refused as Invalid, not failed.
    if (info.Context.Master_ID <= 0 || info.Items.isEmpty() || info.Items.size() != info.AffectedCount)
        throw EPrintRefused(QStringLiteral("The captured void chit is incomplete."));
    // Loading the template clears its previous pages first.
    loadTemplate(m_voidReport, KitchenVoidTemplate);
    // Its content comes from the named memos alone.
    m_voidReport.clearDatasets();
    // FillVoidReport writes into the named memos of m_voidReport through this view; AllItems is
    // passed along with the voided Items.
    TReportVoidTemplate view(m_voidReport);
    FillVoidReport(view, info.Context, info.Items, info.AllItems);
    // isVoid is true, which selects the void notice texts.
    output(m_voidReport, info.ChitTime, info.ChitID, QStringLiteral("Void chit, order %1").arg(info.Context.Master_Seq),
           true, result);
}

void TKitchenPrintingDataModule::printKitchenOrder(const TOrderKitchenSendInfo &info, TReceiptResult &result)
{
    // Reported as OK, not as an error, so the caller treats the send as handled.
    if (!info.PrintReceipt) {
        // The outlet's printing option leaves the kitchen to its own printers or tablets.
        result = TReceiptResult{QStringLiteral("OK"), QStringLiteral("This kitchen mode requires no terminal print.")};
        return;
    }
    // Only the ReceiptPrinter mode prints here; a snapshot for another mode, without a valid order
    // ID, or with nothing sent is refused.
    if (info.PrintingMode != PrintingOption::ReceiptPrinter || info.MasterID <= 0 || info.SentCount <= 0)
        throw EPrintRefused(QStringLiteral("The local kitchen-send snapshot is invalid."));
    if (!info.MasterSnapshot || !info.ItemsSnapshot)
        throw EPrintRefused(QStringLiteral("The captured kitchen header or items are missing."));
    // Missing or never-opened snapshots are refused (Invalid); an empty header, or a header of
    // another order, counts as a failure (Error).
    if (!isOpen(*info.MasterSnapshot) || !isOpen(*info.ItemsSnapshot))
        throw EPrintRefused(QStringLiteral("The captured kitchen datasets are closed."));
    const TCapturedRecordset &header = *info.MasterSnapshot;
    if (header.rowCount() == 0)
        throw EPrintFailed(QStringLiteral("The captured kitchen order header is empty."));
    // The header's Master_ID must equal the send's MasterID, so the printed header belongs to the
    // order that was sent.
    if (header.value(0, QStringLiteral("Master_ID")).toLongLong() != info.MasterID)
        throw EPrintFailed(QStringLiteral("The captured kitchen header belongs to a different order."));

    loadTemplate(m_kitchenReport, KitchenOrderTemplate);
    const QStringList owned = {ReportAlias::OrdersMaster, ReportAlias::KitchenOrders};
    // A template using an alias other than OrdersMaster and KitchenOrders fails before anything is
    // bound.
    if (const QStringList foreign = m_kitchenReport.foreignAliases(owned); !foreign.isEmpty())
        throw EPrintFailed(UnexpectedAliasText(QStringLiteral("kitchen"), foreign.first()));
    m_kitchenReport.clearDatasets();
    m_kitchenReport.bind(ReportAlias::OrdersMaster, ReceiptQueries::ReportDataset(header));
    m_kitchenReport.bind(ReportAlias::KitchenOrders, ReceiptQueries::ReportDataset(*info.ItemsSnapshot));
    output(m_kitchenReport, info.ChitTime, info.ChitID,
           QStringLiteral("Kitchen chit, order %1").arg(header.value(0, QStringLiteral("Order_Seq")).toString()), false,
           result);
}

void TKitchenPrintingDataModule::loadTemplate(TReportRenderer &report, const QString &relativePath)
{
    const QString path = GetTemplatePath(relativePath);
    if (!QFileInfo(path).isFile())
        throw EPrintFailed(QStringLiteral("Kitchen template not found: ") + path);
    // Old pages are dropped before loading, so a failed load leaves no earlier chit in the
    // renderer.
    report.clearPrepared();
    if (!report.load(path))
        throw EPrintFailed(report.errorString());
}

void TKitchenPrintingDataModule::output(TReportRenderer &report, const QDateTime &chitTime, const QString &chitId,
                                        const QString &caption, bool isVoid, TReceiptResult &result)
{
    // The time the chit shows; a chit printed again shows the time of its first attempt.
    if (chitTime.isValid())
        report.setClock([chitTime] { return chitTime; });
    else
        report.setClock({});
    // Preparation errors are joined with spaces into one failure message.
    if (!report.prepare())
        throw EPrintFailed(QStringLiteral("Kitchen/void chit preparation failed. ") + report.errors().join(u' '));
    // Checked again after preparing, just before dispatch, because no chit may go out while a
    // transaction is open.
    guardTransaction();

    TReportOutputRequest request;
    request.PrinterName = m_scope.Terminal.ThisStationPrinter;
    request.Preview = m_scope.Training_Mode;
    request.DocumentName = report.prepared().title;
    request.FollowJob = true;
    request.Caption = caption;
    // The failed notice puts the chit text first, then the dispatch text, then a %1 where the
    // printer's reason goes, and then the output note.
    request.Notice.Failed = (isVoid ? VoidFailedText : KitchenFailedText) + QLatin1Char('\n') + DispatchFailedText +
                            QStringLiteral("%1") + OutputRequestedText;
    request.Notice.Waiting = isVoid ? VoidWaitingText : KitchenWaitingText;
    TPaperHooks hooks;
    hooks.withContext(this);
    // A chit without an ID gets no journal hooks and is not added to m_handled, so nothing about
    // it is written to KitchenChits.
    if (!chitId.isEmpty()) {
        // Recorded before dispatch, so HoldKeptChits skips any chit this instance has already
        // sent, even one whose acceptance is not written yet.
        m_handled.insert(chitId);
        hooks.accepted = [this, chitId](const QString &jobRef) { m_journal.markAccepted(chitId, jobRef); };
        hooks.takenBack = [this, chitId] { m_journal.markTakenBack(chitId); };
        hooks.dismissed = [this, chitId] {
            // The scope is read at the moment of dismissal, because m_scope has been cleared by
            // then; the waiter logged in at that moment is recorded.
            const TPrintingScope scope = m_scopeProvider ? m_scopeProvider() : TPrintingScope();
            m_journal.markDismissed(chitId, scope.Terminal.LoggedIn_Waiter_Name);
        };
    }

    // In training mode the chit is shown, never printed.
    if (request.Preview) {
        // The hooks are not passed here, so a previewed chit gets no journal marks and no paper
        // id.
        const TReportOutputResult shown = TReportOutputService(m_scope.Spooler).output(report.prepared(), request);
        if (!shown.isDone())
            throw EPrintFailed(QStringLiteral("Kitchen/void printer dispatch did not complete. ") +
                               (shown.Desc.isEmpty() ? QStringLiteral("The printing was cancelled.") : shown.Desc));
        result = TReceiptResult::Ok();
        return;
    }
    // A missing spooler or a blank printer name fails with Error before anything is submitted.
    if (!m_scope.Spooler)
        throw EPrintFailed(QStringLiteral("Kitchen/void printer dispatch did not complete. Printing is not set up on "
                                          "this terminal."));
    if (request.PrinterName.trimmed().isEmpty())
        throw EPrintFailed(QStringLiteral("Kitchen/void printer dispatch did not complete. No printer is chosen for "
                                          "this station."));
    TPrintPaper paper;
    // The paper holds its own shared object built from the prepared report, so the renderer can be
    // reused for the next chit.
    paper.Report = std::make_shared<const TPreparedReport>(report.prepared());
    paper.Job.PrinterName = request.PrinterName.trimmed();
    paper.Job.DocumentName = request.DocumentName;
    paper.Job.FollowJob = true;
    paper.Caption = caption;
    paper.Notice = request.Notice;
    // For a replayed chit this is its first attempt's time, and it may be invalid when the caller
    // gave no time.
    paper.Submitted = chitTime;
    // A held paper waits with KeptReasonText until the user acts; a submitted one goes to the
    // printer. Either way the spooler's paper id is kept.
    if (m_hold)
        m_paperId = m_scope.Spooler->hold(std::move(paper), KeptReasonText, std::move(hooks));
    else
        m_paperId = m_scope.Spooler->submit(std::move(paper), std::move(hooks));
    // OK means the spooler has the paper, not that it printed; later news arrives through the
    // hooks.
    result = TReceiptResult::Ok();
}

QStringList TKitchenPrintingDataModule::HoldKeptChits(QList<qint64> *papers, QString *error)
{
    QStringList lines;
    const TPrintingScope scope = m_scopeProvider ? m_scopeProvider() : TPrintingScope();
    QList<TKeptChit> kept;
    try {
        // If the read fails, the reason goes into error and no lines are returned, so nothing is
        // held.
        kept = m_journal.unprinted(scope.Terminal.Station_Name);
    } catch (const std::exception &e) {
        if (error)
            *error = MessageOf(e);
        return lines;
    }
    for (const TKeptChit &chit : std::as_const(kept)) {
        // Chits this instance already sent are skipped, because their journal marks may still be
        // waiting to be written.
        if (m_handled.contains(chit.ChitID))
            continue;
        TReceiptResult result;
        qint64 paper = 0;
        QString why;
        // The first attempt's time is shown day first on a 24-hour clock.
        const QString when = chit.FirstAttempt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        if (chit.Kind == KitchenChitRecord::VoidKind) {
            TOrderVoidInfo info;
            // A record that cannot be read sets why; it is reported below and the chit stays kept.
            if (KitchenChitRecord::ReadVoid(chit.Data, info, &why)) {
                info.ChitID = chit.ChitID;
                // A capture without its own time takes the first attempt's time, so the reprint
                // shows when the chit was first tried.
                if (!info.ChitTime.isValid())
                    info.ChitTime = chit.FirstAttempt;
                // hold is true, so the paper waits in the spooler for the user instead of printing
                // now.
                result = PrintKitchenChit(true, TOrderKitchenSendInfo(), info, true, &paper);
                if (result.isOk())
                    lines << QStringLiteral("Void chit, order %1, voided %2").arg(info.Context.Master_Seq).arg(when);
            }
        } else {
            TOrderKitchenSendInfo info;
            if (KitchenChitRecord::ReadSend(chit.Data, info, &why)) {
                info.ChitID = chit.ChitID;
                if (!info.ChitTime.isValid())
                    info.ChitTime = chit.FirstAttempt;
                result = PrintKitchenChit(false, info, TOrderVoidInfo(), true, &paper);
                // Uses the order's Master_ID when the captured header is missing or empty.
                const QString sequence = info.MasterSnapshot && info.MasterSnapshot->rowCount() > 0
                                             ? info.MasterSnapshot->value(0, QStringLiteral("Order_Seq")).toString()
                                             : QString::number(chit.MasterID);
                if (result.isOk())
                    lines << QStringLiteral("Kitchen chit, order %1, sent %2").arg(sequence, when);
            }
        }
        // why takes precedence over the result's Desc as the reason given.
        if (!why.isEmpty() || !result.isOk()) {
            // It stays kept: offered again at the next start, once the terminal can make it.
            const QString reason = why.isEmpty() ? result.Desc : why;
            if (error)
                *error += (error->isEmpty() ? QString() : QStringLiteral("\n")) + reason;
            continue;
        }
        // Only papers with a positive id are listed; an OK that made no paper, such as a void with
        // no kitchen items, adds none.
        if (papers && paper > 0)
            *papers << paper;
    }
    return lines;
}

QString TKitchenPrintingDataModule::KeptChitsQuestion(const QStringList &lines)
{
    // Lists the lines from HoldKeptChits one per line inside the question.
    return QStringLiteral("The terminal stopped before these chits reached the kitchen printer; the kitchen has not "
                          "seen them:\n%1\n\nPrint them now? \"No\" keeps them in the list of papers not printed, "
                          "where each can be printed or given up.")
        .arg(lines.join(QLatin1Char('\n')));
}
