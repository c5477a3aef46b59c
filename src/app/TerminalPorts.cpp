/*
 * Adapts the modules held by TTerminalServices into the std::function ports the screens call.
 * Ports on the data module capture a QPointer, so a call after the module is destroyed falls back
 * (an error answer, false, nothing or dsIdle) instead of touching it. Printer ports capture the
 * shared services and look their module up at every call. A module set later is therefore seen,
 * and a missing one yields a TReceiptResult error.
 */
#include "app/TerminalPorts.h"

#include "data/DataUnit1.h"
#include "printing/AccountantCopyPrintingDataModule.h"
#include "printing/KitchenPrintingDataModule.h"
#include "printing/ReceiptPrintingDataModule.h"

namespace TerminalPorts {

std::function<void(const QString &, const QString &, TNotificationDone)> Notifier(QPointer<TDataModule1> dataModule)
{
    return [dm = std::move(dataModule)](const QString &message, const QString &kind, TNotificationDone done) {
        // With the module gone, done is still answered, with kind "Error", so the caller is not
        // left waiting. An empty done gets nothing.
        if (!dm) {
            if (done)
                done(QStringLiteral("Error"), QStringLiteral("The terminal is closing."));
            return;
        }
        // done is moved into the asynchronous call, which answers it later.
        dm->SendNotificationAsyncWithReturn(message, kind, std::move(done));
    };
}

std::function<TReceiptResult(qint64, TReceiptPaperSize, TReceiptPurpose, const TPaperNotice &)>
ReceiptPrinter(const TTerminalServicesPtr &services)
{
    // Copies the shared pointer, which keeps the services object alive as long as the port.
    // services must not be null, since it is dereferenced at each call.
    return [services](qint64 MasterID, TReceiptPaperSize paper, TReceiptPurpose purpose, const TPaperNotice &notice) {
        if (TReceiptPrintingDataModule *receipts = services->receipts())
            return receipts->PrintCustomerReceipt(MasterID, paper, purpose, notice);
        return TReceiptResult::Error(QStringLiteral("The receipt printer is not set up on this terminal."));
    };
}

std::function<TReceiptResult(qint64, bool, const TPaperNotice &)>
AccountantCopyPrinter(const TTerminalServicesPtr &services)
{
    return [services](qint64 MasterID, bool force, const TPaperNotice &notice) {
        if (TAccountantCopyPrintingDataModule *copies = services->accountantCopies())
            return copies->PrintAccountantCopy(MasterID, force, notice);
        return TReceiptResult::Error(QStringLiteral("The accountant-copy module is not available."));
    };
}

std::function<TReceiptResult(const TOrderKitchenSendInfo &)> KitchenChitPrinter(const TTerminalServicesPtr &services)
{
    return [services](const TOrderKitchenSendInfo &info) {
        if (TKitchenPrintingDataModule *kitchen = services->kitchen())
            return kitchen->PrintKitchenOrder(info);
        return TReceiptResult::Error(QStringLiteral("The kitchen printer is not set up on this terminal."));
    };
}

std::function<TReceiptResult(const TOrderVoidInfo &)> VoidChitPrinter(const TTerminalServicesPtr &services)
{
    return [services](const TOrderVoidInfo &info) {
        // Voids go through the same kitchen module as chits, so both fail with the same message
        // when it is missing.
        if (TKitchenPrintingDataModule *kitchen = services->kitchen())
            return kitchen->PrintKitchenVoid(info);
        return TReceiptResult::Error(QStringLiteral("The kitchen printer is not set up on this terminal."));
    };
}

TPoleDisplayTestPort PoleDisplayTest(QPointer<TDataModule1> dataModule)
{
    // The four lambdas fill TPoleDisplayTestPort's members in their declaration order, and each
    // keeps its own QPointer copy.
    return {[dm = dataModule](const QString &port) { return dm && dm->BeginCustomerDisplayTest(port); },
            [dm = dataModule](const QString &upper, const QString &lower) {
                if (dm)
                    dm->ShowCustomerDisplayTest(upper, lower);
            },
            [dm = dataModule] {
                if (dm)
                    dm->EndCustomerDisplayTest();
            },
            [dm = dataModule] { return dm ? dm->CustomerDisplayState() : dsIdle; }};
}

} // namespace TerminalPorts
