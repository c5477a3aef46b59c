/*
 * Prints an order's customer check, reprint, tax invoice or kitchen copy on the station printer,
 * or previews it. PrintCustomerReceipt guards the thread and re-entry, resets the per-print
 * fields, takes a fresh scope and calls run. run checks the connection, and for a check lets the
 * engine commit the status first. It then reads the order, its items and its payments in one
 * read-only snapshot, fills and prepares the template, and hands it to the spooler.
 * m_unprintedChecks lasts across calls; it remembers checks whose first print did not settle, so
 * their next print is not marked as a reprint.
 */
#include "printing/ReceiptPrintingDataModule.h"

#include "api/DeliveryAddressesService.h"
#include "core/TerminalConstants.h"
#include "orders/SharedOrderFunctionsHelperUnit.h"
#include "printing/PrintingSupport.h"
#include "printing/ReceiptQueries.h"
#include "reporting/ReportTemplates.h"

#include <QFileInfo>

using namespace PrintingSupport;

namespace {

// Used both for a non-positive id and for an order row that the snapshot does not find.
const QString TextNoOrder = QStringLiteral("The order does not exist.");

QString orderText(const TCapturedRecordset &order, const char *column)
{
    // Reads the first row only; OrderRow is expected to return at most one row per id.
    return order.value(0, QString::fromLatin1(column)).toString();
}

} // namespace

TReceiptPrintingDataModule::TReceiptPrintingDataModule(TPrintingScopeProvider scope,
                                                       TSharedOrderFunctionsHelper *engine, QObject *parent)
    : QObject(parent), m_scopeProvider(std::move(scope)), m_engine(engine)
{
    setObjectName(QStringLiteral("TReceiptPrintingDataModule"));
}

TReceiptPrintingDataModule::~TReceiptPrintingDataModule() = default;

namespace {

// How the cashier's list of papers names a document of an order.
QString captionOf(TReceiptPurpose purpose, TReceiptPaperSize paper, const QString &sequence)
{
    // Stays empty for a purpose not listed. For example, rpTaxInvoice with sequence "17" gives
    // "Tax invoice, order 17", and an empty sequence gives just "Tax invoice".
    QString what;
    switch (purpose) {
    case rpCustomerCheck:
        what = QStringLiteral("Check");
        break;
    case rpReprint:
        what = paper == rpsA4 ? QStringLiteral("Reprinted A4 invoice") : QStringLiteral("Reprinted receipt");
        break;
    case rpTaxInvoice:
        what = QStringLiteral("Tax invoice");
        break;
    case rpKitchenCopy:
        what = QStringLiteral("Kitchen copy");
        break;
    }
    return sequence.isEmpty() ? what : QStringLiteral("%1, order %2").arg(what, sequence);
}

} // namespace

QString TReceiptPrintingDataModule::GetReceiptLanguageFolder() const
{
    // Reads m_scope, which is only filled while PrintCustomerReceipt runs; outside a print it is
    // the default scope.
    return ReportTemplates::LanguageFolder(m_scope.Receipt_Language, QStringLiteral("mix"));
}

QString TReceiptPrintingDataModule::GetReceiptTemplatePath(TReceiptPaperSize PaperSize, TReceiptPurpose Purpose) const
{
    // A customer check keeps the pro-forma file, a reprint and a tax invoice share the tax-invoice
    // file, and the paper size picks its variant. For example, rpReprint on rpsA4 gives
    // rep_TaxInvoice_A4.fr3 in the language folder.
    QString file = QStringLiteral("rep_ProFormaCheck.fr3");
    switch (Purpose) {
    case rpCustomerCheck:
        break;
    case rpReprint:
    case rpTaxInvoice:
        file = PaperSize == rpsA4 ? QStringLiteral("rep_TaxInvoice_A4.fr3") : QStringLiteral("rep_TaxInvoice.fr3");
        break;
    case rpKitchenCopy:
        file = QStringLiteral("rep_KitchenCopy.fr3");
        break;
    }
    return ReportTemplates::TemplatePath(GetReceiptLanguageFolder(), file);
}

QString TReceiptPrintingDataModule::GetReceiptAddressDetails(qint64 AddressID)
{
    // A non-positive id leaves the address memo blank without calling the service.
    if (AddressID <= 0)
        return QString();
    return TDeliveryAddressesService::GetAddressDetailsString(m_scope.Terminal.Tenant, AddressID);
}

TReportOutputRequest TReceiptPrintingDataModule::outputRequest(bool Preview) const
{
    TReportOutputRequest request;
    request.PrinterName = m_scope.Terminal.ThisStationPrinter;
    request.Preview = Preview;
    // The print dialog is offered for A4 only; thermal output goes straight to the station
    // printer.
    request.ShowPrintDialog = m_paper == rpsA4;
    // The title comes from whatever is prepared at the time; run clears the prepared report before
    // the printer check.
    request.DocumentName = m_report.prepared().title;
    return request;
}

TReportOutputResult TReceiptPrintingDataModule::OutputPreparedReport(bool Preview)
{
    TReportOutputRequest request = outputRequest(Preview);
    request.Caption = m_caption;
    // A check whose status was saved here says so before the printer's reason, as a failure before the paper left.
    TPaperNotice own;
    if (m_purpose == rpCustomerCheck && m_statusSaved)
        own.Failed = StatusSavedText + QStringLiteral("%1");
    request.Notice = TPaperNotice::Nested(m_notice, own);
    TPaperHooks hooks;
    hooks.withContext(this);
    // A check that has never printed is no reprint when it is printed again: it is known to have printed once
    // its printer has it.
    if (m_purpose == rpCustomerCheck && !Preview && m_firstCheck) {
        // The id is added before output, so a check whose paper fails stays listed; the settled
        // hook removes it only once the spooler reports Printed or Waiting.
        m_unprintedChecks.insert(m_masterId);
        hooks.settled = [this, id = m_masterId](const TPaperStatus &status) {
            if (status.State == TPaperState::Printed || status.State == TPaperState::Waiting)
                m_unprintedChecks.remove(id);
            return false;
        };
    }
    return TReportOutputService(m_scope.Spooler).output(m_report.prepared(), request, std::move(hooks));
}

TReportOutputResult TReceiptPrintingDataModule::CheckStationPrinter()
{
    // Uses Training_Mode alone as the preview flag, so it tests the same printer route the check
    // will take on thermal paper.
    return TReportOutputService(m_scope.Spooler).checkPrinter(outputRequest(m_scope.Training_Mode));
}

TReceiptResult TReceiptPrintingDataModule::PrintCustomerReceipt(qint64 MasterID, TReceiptPaperSize PaperSize,
                                                                TReceiptPurpose Purpose, const TPaperNotice &Notice)
{
    // Starts as an Error with empty text, so each early exit only has to set Desc.
    TReceiptResult result = TReceiptResult::Error(QString());
    if (!OnMainThread()) {
        result.Desc = QStringLiteral("Receipt printing requires the main thread.");
        return result;
    }
    // A modal preview runs the event loop: a second press must not start another document inside this one.
    if (m_busy) {
        result.Desc = QStringLiteral("Another receipt operation is already in progress.");
        return result;
    }
    // Each per-print field is reset because the module is reused for every print;
    // m_unprintedChecks is deliberately left as it is.
    m_busy = true;
    m_copiesHandled = 0;
    m_statusSaved = false;
    m_ownTransaction = false;
    m_paper = PaperSize;
    m_purpose = Purpose;
    m_notice = Notice;
    m_masterId = MasterID;
    m_firstCheck = false;
    m_caption.clear();
    try {
        // A provider that throws leaves a default scope, and run then fails on its invalid
        // connection instead of the exception escaping.
        m_scope = m_scopeProvider ? m_scopeProvider() : TPrintingScope();
    } catch (...) {
        m_scope = TPrintingScope();
    }

    run(MasterID, PaperSize, Purpose, result);

    // Still set only when run threw between Begin and Commit. A failed rollback turns even an
    // Invalid result into an Error and appends the reason.
    if (m_ownTransaction) {
        const QSqlDatabase db = m_scope.Terminal.Connection;
        const QString error = InTransaction(db) ? Rollback(db) : QString();
        m_ownTransaction = false;
        if (!error.isEmpty()) {
            result.Code = QStringLiteral("Error");
            result.Desc += QStringLiteral(" Receipt cleanup failed: ") + error;
        }
    }
    // Dropping the scope means no connection or spooler is held between prints.
    m_scope = TPrintingScope();
    m_busy = false;
    return result;
}

void TReceiptPrintingDataModule::run(qint64 MasterID, TReceiptPaperSize PaperSize, TReceiptPurpose Purpose,
                                     TReceiptResult &result)
{
    // Cleared so that a failure never leaves the previous document prepared.
    m_report.clearPrepared();
    if (MasterID <= 0) {
        result = TReceiptResult::Invalid(TextNoOrder);
        return;
    }
    try {
        const QSqlDatabase db = m_scope.Terminal.Connection;
        const TTenant &tenant = m_scope.Terminal.Tenant;
        if (!db.isValid())
            throw EPrintFailed(QStringLiteral("The shared POS data module is not available."));
        if (!IsOpen(db))
            throw EPrintFailed(QStringLiteral("The POS database connection is not open."));
        // A check printed from inside someone's transaction would show what may still be rolled back.
        if (InTransaction(db))
            throw EPrintFailed(QStringLiteral("Finish the current POS transaction before printing a customer check."));

        const bool check = Purpose == rpCustomerCheck;
        // The check's status is the engine's to change: it holds the order row from its checks to the change and
        // commits before anything is printed.
        bool alreadyCheck = Purpose == rpReprint;
        // The checks run in this order so that nothing changes the order before the engine and the
        // printer are known to be able to produce the check.
        if (check) {
            if (!m_engine)
                throw EPrintFailed(QStringLiteral("The order engine is not available on this terminal."));
            // A printer that would refuse the check must not leave the order in "Check" without one.
            if (const TReportOutputResult printer = CheckStationPrinter(); !printer.isDone())
                throw EPrintFailed(printer.Desc);
            TOrderCheckInfo checked;
            const TOrderFunctionResult prepared = m_engine->PrepareCustomerCheck(MasterID, checked);
            if (prepared.isInvalid())
                throw EPrintRefused(prepared.Desc);
            if (!prepared.isOk())
                throw EPrintFailed(prepared.Desc);
            m_statusSaved = checked.StatusSaved;
            // A check whose first print failed has not been printed before: this one is no reprint.
            alreadyCheck = !checked.StatusSaved && !m_unprintedChecks.contains(MasterID);
            m_firstCheck = !alreadyCheck;
        }

        // The document reads the order, its lines and its payments as one snapshot.
        Begin(db, "BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY");
        // Set right after Begin, so any throw up to Commit makes PrintCustomerReceipt roll the
        // snapshot back.
        m_ownTransaction = true;
        const TCapturedRecordset order = ReceiptQueries::OrderRow(db, tenant, MasterID);
        if (order.rowCount() == 0)
            throw EPrintRefused(TextNoOrder);
        const TCapturedRecordset items = ReceiptQueries::ItemsInOrder(db, tenant, MasterID);
        if (items.rowCount() == 0)
            throw EPrintRefused(QStringLiteral("The order has no items."));

        TReportDataset payments; // the check prints none: bound, never opened
        // Other documents need a Closed financial status and a pay option other than ForcedClosed,
        // and only they read tender totals.
        if (!check) {
            const QString status = orderText(order, "Financial_Status").trimmed();
            if (!SameText(status, TFinancialStatus::Closed) ||
                SameText(orderText(order, "Order_PayOption"), TPayOption::ForcedClosed))
                throw EPrintRefused(QStringLiteral("The order is not settled yet."));
            payments = ReceiptQueries::ReportDataset(ReceiptQueries::TenderTotals(db, tenant, MasterID));
        }
        Commit(db);
        m_ownTransaction = false;

        // Fetched before anything is printed; the request blocks without running the event loop, so nothing the
        // user does can slip in between.
        QString address;
        // Only direct-delivery orders look up an address; for the rest the memo stays empty.
        if (order.value(0, QStringLiteral("Order_Kind")).toInt() == TOrderKind::DirectDelivery)
            address = GetReceiptAddressDetails(order.value(0, QStringLiteral("Address_ID")).toLongLong());

        const QString path = GetReceiptTemplatePath(PaperSize, Purpose);
        if (!QFileInfo(path).isFile())
            throw EPrintFailed(QStringLiteral("Receipt template not found: ") + path);
        if (!m_report.load(path))
            throw EPrintFailed(m_report.errorString());
        // The template may use only these three aliases; the first other alias found is reported.
        const QStringList owned = {ReportAlias::OrdersMaster, ReportAlias::ItemsInOrder, ReportAlias::Payments};
        if (const QStringList foreign = m_report.foreignAliases(owned); !foreign.isEmpty())
            throw EPrintFailed(UnexpectedAliasText(QStringLiteral("receipt"), foreign.first()));
        m_report.clearDatasets();
        m_report.bind(ReportAlias::OrdersMaster, ReceiptQueries::OrderDataset(order));
        m_report.bind(ReportAlias::ItemsInOrder, ReceiptQueries::ReportDataset(items));
        m_report.bind(ReportAlias::Payments, payments);

        // A missing memo or logo picture fails before anything is set or printed, instead of
        // printing a partial document.
        for (const char *memo : {"Mem_RestName_en", "mem_Receipt_Footer", "mem_Address_Details", "mem_Reprinted"}) {
            if (m_report.objectKind(QString::fromLatin1(memo)) != TReportObjectKind::Memo)
                throw EPrintFailed(QStringLiteral("Receipt template requires memo \"%1\".").arg(QLatin1String(memo)));
        }
        if (m_report.objectKind(u"img_Logo") != TReportObjectKind::Picture)
            throw EPrintFailed(QStringLiteral("Receipt template requires picture \"img_Logo\"."));

        m_caption = captionOf(Purpose, PaperSize, orderText(order, "Order_Seq"));
        m_report.setText(u"Mem_RestName_en", m_scope.Receipt_Header);
        m_report.setText(u"mem_Receipt_Footer", m_scope.Receipt_Footer);
        m_report.setText(u"mem_Address_Details", address);
        // The Reprinted mark appears only on thermal paper; an A4 reprint carries none.
        m_report.setText(u"mem_Reprinted", alreadyCheck && PaperSize == rpsThermal ? ReprintedText : QString());
        m_report.setPicture(u"img_Logo", Purpose == rpKitchenCopy ? m_scope.KitchenCopyGraphic : m_scope.LogoGraphic);

        const TMoney change = TMoney::fromVariant(order.value(0, QStringLiteral("Customer_Change")));
        // Change 0 with pay option Cash shows the cash amount and hides the change, while change
        // 2.50 shows both whatever the pay option.
        const bool showChange = change > TMoney();
        const bool showCash = showChange || SameText(orderText(order, "Order_PayOption"), TPayOption::Cash);
        m_report.setVisible(u"lbl_Cash", showCash);
        m_report.setVisible(u"val_Cash", showCash);
        m_report.setVisible(u"lbl_Change", showChange);
        m_report.setVisible(u"val_Change", showChange);

        if (!m_report.prepare())
            throw EPrintFailed(QStringLiteral("Receipt preparation failed. ") + m_report.errors().join(u' '));
        // A4 is always previewed, and training mode previews every paper size.
        const bool preview = m_scope.Training_Mode || PaperSize == rpsA4;
        const TReportOutputResult output = OutputPreparedReport(preview);
        // A cancelled dialog or preview is reported as an error, so a saved check status still
        // gets its notice below.
        if (output.status == TReportOutputResult::Status::Cancelled)
            throw EPrintFailed(QStringLiteral("The printing was cancelled."));
        if (!output.isDone())
            throw EPrintFailed(output.Desc);
        ++m_copiesHandled;
        // On its way: whether it prints is the spooler's to tell. A preview shows what the check is.
        if (check && preview)
            m_unprintedChecks.remove(MasterID);
        result = TReceiptResult::Ok();
    } catch (const EPrintRefused &e) {
        result = TReceiptResult::Invalid(e.text());
    } catch (const std::exception &e) {
        result = TReceiptResult::Error(MessageOf(e));
        // The status was committed but no paper came out, so the id is listed and the next print
        // is not marked as a reprint.
        if (m_statusSaved) {
            result.Desc.prepend(StatusSavedText);
            m_unprintedChecks.insert(MasterID);
        }
        if (m_copiesHandled > 0)
            result.Desc += QStringLiteral(" %1 copy/copies were already handled; do not retry all copies blindly.")
                               .arg(m_copiesHandled);
    } catch (...) {
        // Non-standard exceptions get generic text but the same saved-status handling.
        result = TReceiptResult::Error(QStringLiteral("Unknown error"));
        if (m_statusSaved) {
            result.Desc.prepend(StatusSavedText);
            m_unprintedChecks.insert(MasterID);
        }
    }
}
