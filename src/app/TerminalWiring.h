// The composition root: what the terminal's start-up creates and how the screens are reached.
#pragma once

#include "app/MainUnit.h"
#include "app/TerminalServices.h"
#include "app/TerminalStartup.h"
#include "data/DataUnit1.h"
#include "orders/SharedOrderFunctionsHelperUnit.h"
#include "reporting/PrintSpooler.h"

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

struct TPrintingScope;

// What the program's start-up is made of; tests replace the parts that would wait for a person.
struct TTerminalWiringOptions {
    TDataModuleOptions dataModule;
    // Opens the database connection settings at start-up after the first connect failed, with the status
    // text to show; the data module's isConnected() afterwards decides whether the program goes on.
    // Empty: the database connection settings form, its status line showing the text in red.
    std::function<void(TDataModule1 &dataModule, const QString &statusText)> openDatabaseSettings;
    // Shows the data module's start-up warnings once the splash is gone. Empty: the main window's warnings
    // banner (a warning box when the window is not the terminal's own).
    std::function<void(const QString &text)> showWarnings;
    // Creates the main window. Empty: TMainForm with `mainForm`.
    std::function<std::unique_ptr<QWidget>(TStartupContext &, TDataModule1 &)> createMainWindow;
    // What the main window opens: the orders screen, the day close and the other screens.
    TMainFormOptions mainForm;
    // Where the print spooler sends the papers. Empty: the station's printers through CUPS, the touch print dialog
    // and the preview (TQtReportOutputSink).
    std::function<std::shared_ptr<TReportOutputSink>()> outputSink;
    TPrintSpooler::TLimits spoolerLimits;
    // Asks at start whether to print the kitchen chits the station kept from before it stopped (the lines naming
    // them): true to print them now. Empty: a question through the dialog factory, between the cashier's actions.
    std::function<bool(const QStringList &lines)> askKeptChits;
    // Told the services once the start-up has made the data modules (a test looks at what it made).
    std::function<void(const TTerminalServicesPtr &services)> servicesMade;
};

namespace TerminalWiring {

inline const QString StartupConnectFailedText =
    QStringLiteral("Could not connect to database at startup. Check settings or click Auto-Discover.");

// The start-up steps of the terminal: the units' set-up, the data modules (the main data module, which
// connects behind the splash, then the order engine, the print spooler with what tells the cashier of its papers,
// and the receipt, accountant-copy and kitchen printing modules), the main window (then the kitchen chits kept from
// before a stop, offered to the cashier) and the units' shutdown.
TStartupHooks MakeStartupHooks(TTerminalWiringOptions options = {});

// What the printing modules take at the start of every print: the terminal scope, the receipt settings and the
// spooler.
TPrintingScope PrintingScope(const TDataModule1 &dataModule, TPrintSpooler *spooler = nullptr);

// Holds the kitchen chits this station kept from before a stop in the spooler's list and asks the cashier whether
// to print them now (`ask`, empty: the terminal's question). The number held.
int OfferKeptChits(TKitchenPrintingDataModule &kitchen, TPrintSpooler &spooler,
                   const std::function<bool(const QStringList &lines)> &ask = {});

} // namespace TerminalWiring
