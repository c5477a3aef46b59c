// The ports the terminal's screens take from the program's modules: the manager notifications and the receipt print.
#pragma once

#include "app/TerminalServices.h"
#include "core/ControllerPorts.h"
#include "reporting/ReceiptTypes.h"

#include <QPointer>
#include <functional>

namespace TerminalPorts {
// The manager notifications of the program's data module, answered "Error" once it is gone.
std::function<void(const QString &, const QString &, TNotificationDone)> Notifier(QPointer<TDataModule1> dataModule);
// The receipt printing module's print, as the screens take it; without the module the print fails.
std::function<TReceiptResult(qint64, TReceiptPaperSize, TReceiptPurpose)>
ReceiptPrinter(const TTerminalServicesPtr &services);
} // namespace TerminalPorts
