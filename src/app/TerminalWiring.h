// The composition root: what the terminal's start-up creates and how the screens are reached.
#pragma once

#include "app/MainUnit.h"
#include "app/TerminalServices.h"
#include "app/TerminalStartup.h"
#include "data/DataUnit1.h"
#include "orders/SharedOrderFunctionsHelperUnit.h"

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
};

namespace TerminalWiring {

inline const QString StartupConnectFailedText =
    QStringLiteral("Could not connect to database at startup. Check settings or click Auto-Discover.");

// The start-up steps of the terminal: the units' set-up, the data modules (the main data module, which
// connects behind the splash, then the order engine and the receipt and accountant-copy printing modules), the
// main window and the units' shutdown.
TStartupHooks MakeStartupHooks(TTerminalWiringOptions options = {});

// What the printing modules take at the start of every print: the terminal scope and the receipt settings.
TPrintingScope PrintingScope(const TDataModule1 &dataModule);

} // namespace TerminalWiring
