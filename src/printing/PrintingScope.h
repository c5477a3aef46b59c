// The printing scope: what the printing modules know of the terminal when a document is printed.
#pragma once

#include "core/TerminalScope.h"
#include "reporting/PrintSpooler.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <functional>

// The terminal scope and the receipt settings fetched from the back office, as one value taken at the start of
// every print, with the spooler the papers go to. The start-up builds it from the shared data module and the
// terminal's services; tests build their own.
struct TPrintingScope {
    TTerminalScope Terminal; // connection, tenant, logged-in user, the station's printer (ThisStationPrinter)
    QString Receipt_Language;
    QString Receipt_Header;
    QString Receipt_Footer;
    QImage LogoGraphic;
    QImage KitchenCopyGraphic;
    bool Training_Mode = false;       // documents are previewed, never printed
    bool PrintAccountantCopy = false; // the accountant copy is printed when not forced
    // Where the papers go (the terminal's print spooler); without one nothing prints.
    QPointer<TPrintSpooler> Spooler;
};

using TPrintingScopeProvider = std::function<TPrintingScope()>;
