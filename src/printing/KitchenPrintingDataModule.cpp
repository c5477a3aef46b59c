#include "printing/KitchenPrintingDataModule.h"

#include "orders/VoidHelper.h"
#include "printing/PrintingSupport.h"
#include "printing/ReceiptQueries.h"
#include "printing/ReportVoidTemplate.h"
#include "reporting/ReportTemplates.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

using namespace PrintingSupport;

TKitchenPrintingDataModule *KitchenPrintingDataModule = nullptr;

namespace {

TPrintingScopeProvider &kitchenScope()
{
    static TPrintingScopeProvider provider;
    return provider;
}

// A captured result without columns was never opened: every query the engine captures has columns.
bool isOpen(const TCapturedRecordset &rows)
{
    return rows.columnCount() > 0;
}

} // namespace

TKitchenPrintingDataModule::TKitchenPrintingDataModule(TPrintingScopeProvider scope, QObject *parent)
    : QObject(parent), m_scopeProvider(std::move(scope))
{
    setObjectName(QStringLiteral("TKitchenPrintingDataModule"));
}

TKitchenPrintingDataModule::~TKitchenPrintingDataModule()
{
    if (KitchenPrintingDataModule == this)
        KitchenPrintingDataModule = nullptr;
}

void TKitchenPrintingDataModule::setDefaultScopeProvider(TPrintingScopeProvider scope)
{
    kitchenScope() = std::move(scope);
}

TKitchenPrintingDataModule *TKitchenPrintingDataModule::Instance()
{
    if (!KitchenPrintingDataModule)
        KitchenPrintingDataModule = new TKitchenPrintingDataModule(kitchenScope(), QCoreApplication::instance());
    return KitchenPrintingDataModule;
}

namespace {

template <class TCall> TReceiptResult onInstance(TCall call)
{
    if (!OnMainThread())
        return TReceiptResult::Error(QStringLiteral("Kitchen chit printing requires the main thread."));
    TKitchenPrintingDataModule *module = nullptr;
    try {
        module = TKitchenPrintingDataModule::Instance();
    } catch (const std::exception &e) {
        return TReceiptResult::Error(QStringLiteral("The kitchen printing module could not be created: ") +
                                     MessageOf(e));
    }
    return call(*module);
}

} // namespace

TReceiptResult TKitchenPrintingDataModule::PrintOrder(const TOrderKitchenSendInfo &Info)
{
    return onInstance([&](TKitchenPrintingDataModule &module) { return module.PrintKitchenOrder(Info); });
}

TReceiptResult TKitchenPrintingDataModule::PrintVoid(const TOrderVoidInfo &Info)
{
    return onInstance([&](TKitchenPrintingDataModule &module) { return module.PrintKitchenVoid(Info); });
}

TReceiptResult TKitchenPrintingDataModule::PrintKitchenOrder(const TOrderKitchenSendInfo &Info)
{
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

TReportOutputResult TKitchenPrintingDataModule::OutputPreparedReport(bool Preview)
{
    const TReportRenderer &report = m_current ? *m_current : m_kitchenReport;
    TReportOutputRequest request;
    request.PrinterName = m_scope.Terminal.ThisStationPrinter;
    request.Preview = Preview;
    request.DocumentName = report.prepared().title;
    // A chit is done once the printer has printed it, not once the print system has queued it.
    request.FollowJob = true;
    return TReportOutputService().output(report.prepared(), request);
}

TReceiptResult TKitchenPrintingDataModule::PrintKitchenChit(bool Void, const TOrderKitchenSendInfo &SendInfo,
                                                            const TOrderVoidInfo &VoidInfo)
{
    TReceiptResult result = TReceiptResult::Error(QStringLiteral("Kitchen chit printing requires the main thread."));
    if (!OnMainThread())
        return result;
    if (m_busy) {
        result.Desc = QStringLiteral("Another kitchen/void chit operation is already in progress.");
        return result;
    }
    m_busy = true;
    m_outputRequested = false;
    m_current = nullptr;
    m_kitchenReport.clearDatasets();
    m_voidReport.clearDatasets();
    try {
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
        result = TReceiptResult::Invalid(e.text());
    } catch (const std::exception &e) {
        result = TReceiptResult::Error(QStringLiteral("Local kitchen/void chit printing failed: ") + MessageOf(e));
    } catch (...) {
        result = TReceiptResult::Error(QStringLiteral("Local kitchen/void chit printing failed: Unknown error"));
    }

    // The captured rows go with the call; the prepared pages stay for a look afterwards.
    m_kitchenReport.clearDatasets();
    m_voidReport.clearDatasets();
    if (m_outputRequested && !result.isOk())
        result.Desc += OutputRequestedText;
    m_current = nullptr;
    m_scope = TPrintingScope();
    m_busy = false;
    return result;
}

void TKitchenPrintingDataModule::guardTransaction() const
{
    const QSqlDatabase db = m_scope.Terminal.Connection;
    if (!db.isValid())
        throw EPrintFailed(QStringLiteral("The shared POS data module is not available."));
    if (db.isOpen() && InTransaction(db))
        throw EPrintFailed(
            QStringLiteral("Commit the kitchen send/void before printing its chit. A POS transaction is active."));
}

void TKitchenPrintingDataModule::printVoid(const TOrderVoidInfo &info, TReceiptResult &result)
{
    if (!info.HasKitchenItems) {
        result = TReceiptResult{QStringLiteral("OK"), QStringLiteral("This void requires no terminal chit.")};
        return;
    }
    if (info.Context.Master_ID <= 0 || info.Items.isEmpty() || info.Items.size() != info.AffectedCount)
        throw EPrintRefused(QStringLiteral("The captured void chit is incomplete."));
    loadTemplate(m_voidReport, KitchenVoidTemplate);
    // Its content comes from the named memos alone.
    m_voidReport.clearDatasets();
    TReportVoidTemplate view(m_voidReport);
    FillVoidReport(view, info.Context, info.Items, info.AllItems);
    output(m_voidReport, info.ChitTime, result);
}

void TKitchenPrintingDataModule::printKitchenOrder(const TOrderKitchenSendInfo &info, TReceiptResult &result)
{
    if (!info.PrintReceipt) {
        // The outlet's printing option leaves the kitchen to its own printers or tablets.
        result = TReceiptResult{QStringLiteral("OK"), QStringLiteral("This kitchen mode requires no terminal print.")};
        return;
    }
    if (info.PrintingMode != PrintingOption::ReceiptPrinter || info.MasterID <= 0 || info.SentCount <= 0)
        throw EPrintRefused(QStringLiteral("The local kitchen-send snapshot is invalid."));
    if (!info.MasterSnapshot || !info.ItemsSnapshot)
        throw EPrintRefused(QStringLiteral("The captured kitchen header or items are missing."));
    if (!isOpen(*info.MasterSnapshot) || !isOpen(*info.ItemsSnapshot))
        throw EPrintRefused(QStringLiteral("The captured kitchen datasets are closed."));
    const TCapturedRecordset &header = *info.MasterSnapshot;
    if (header.rowCount() == 0)
        throw EPrintFailed(QStringLiteral("The captured kitchen order header is empty."));
    if (header.value(0, QStringLiteral("Master_ID")).toLongLong() != info.MasterID)
        throw EPrintFailed(QStringLiteral("The captured kitchen header belongs to a different order."));

    loadTemplate(m_kitchenReport, KitchenOrderTemplate);
    const QStringList owned = {ReportAlias::OrdersMaster, ReportAlias::KitchenOrders};
    if (const QStringList foreign = m_kitchenReport.foreignAliases(owned); !foreign.isEmpty())
        throw EPrintFailed(UnexpectedAliasText(QStringLiteral("kitchen"), foreign.first()));
    m_kitchenReport.clearDatasets();
    m_kitchenReport.bind(ReportAlias::OrdersMaster, ReceiptQueries::ReportDataset(header));
    m_kitchenReport.bind(ReportAlias::KitchenOrders, ReceiptQueries::ReportDataset(*info.ItemsSnapshot));
    output(m_kitchenReport, info.ChitTime, result);
}

void TKitchenPrintingDataModule::loadTemplate(TReportRenderer &report, const QString &relativePath)
{
    const QString path = GetTemplatePath(relativePath);
    if (!QFileInfo(path).isFile())
        throw EPrintFailed(QStringLiteral("Kitchen template not found: ") + path);
    report.clearPrepared();
    if (!report.load(path))
        throw EPrintFailed(report.errorString());
}

void TKitchenPrintingDataModule::output(TReportRenderer &report, const QDateTime &chitTime, TReceiptResult &result)
{
    m_current = &report;
    // The time the chit shows; a chit printed again shows the time of its first attempt.
    if (chitTime.isValid())
        report.setClock([chitTime] { return chitTime; });
    else
        report.setClock({});
    if (!report.prepare())
        throw EPrintFailed(QStringLiteral("Kitchen/void chit preparation failed. ") + report.errors().join(u' '));
    guardTransaction();
    m_outputRequested = true;
    const TReportOutputResult printed = OutputPreparedReport(m_scope.Training_Mode);
    if (!printed.isDone())
        throw EPrintFailed(QStringLiteral("Kitchen/void printer dispatch did not complete. ") +
                           (printed.Desc.isEmpty() ? QStringLiteral("The printing was cancelled.") : printed.Desc));
    result = printed.Waiting ? TReceiptResult::Queued(printed.Desc) : TReceiptResult::Ok();
}
