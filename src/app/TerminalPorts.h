// The ports the terminal's screens take from the program's modules: the manager notifications, the printing modules'
// prints and the pole display's test.
#pragma once

#include "app/TerminalServices.h"
#include "core/ControllerPorts.h"
#include "orders/OrderOperationRecords.h"
#include "reporting/ReceiptTypes.h"
#include "settings/POSSettingsController.h"

#include <QPointer>
#include <functional>

namespace TerminalPorts {
// The manager notifications of the program's data module, answered "Error" once it is gone.
std::function<void(const QString &, const QString &, TNotificationDone)> Notifier(QPointer<TDataModule1> dataModule);
// The printing modules' prints, as the screens take them; without the module the print fails.
std::function<TReceiptResult(qint64, TReceiptPaperSize, TReceiptPurpose, const TPaperNotice &)>
ReceiptPrinter(const TTerminalServicesPtr &services);
std::function<TReceiptResult(qint64, bool, const TPaperNotice &)>
AccountantCopyPrinter(const TTerminalServicesPtr &services);
std::function<TReceiptResult(const TOrderKitchenSendInfo &)> KitchenChitPrinter(const TTerminalServicesPtr &services);
std::function<TReceiptResult(const TOrderVoidInfo &)> VoidChitPrinter(const TTerminalServicesPtr &services);
// The pole display of the program's data module, as the station settings test it; idle once the module is gone.
TPoleDisplayTestPort PoleDisplayTest(QPointer<TDataModule1> dataModule);
} // namespace TerminalPorts
