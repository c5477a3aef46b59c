#include "app/TerminalPorts.h"

#include "data/DataUnit1.h"
#include "printing/ReceiptPrintingDataModule.h"

namespace TerminalPorts {

std::function<void(const QString &, const QString &, TNotificationDone)> Notifier(QPointer<TDataModule1> dataModule)
{
    return [dm = std::move(dataModule)](const QString &message, const QString &kind, TNotificationDone done) {
        if (!dm) {
            if (done)
                done(QStringLiteral("Error"), QStringLiteral("The terminal is closing."));
            return;
        }
        dm->SendNotificationAsyncWithReturn(message, kind, std::move(done));
    };
}

std::function<TReceiptResult(qint64, TReceiptPaperSize, TReceiptPurpose)>
ReceiptPrinter(const TTerminalServicesPtr &services)
{
    return [services](qint64 MasterID, TReceiptPaperSize paper, TReceiptPurpose purpose) {
        if (TReceiptPrintingDataModule *receipts = services->receipts())
            return receipts->PrintCustomerReceipt(MasterID, paper, purpose);
        return TReceiptResult::Error(QStringLiteral("The receipt printer is not set up on this terminal."));
    };
}

TPoleDisplayTestPort PoleDisplayTest(QPointer<TDataModule1> dataModule)
{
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
