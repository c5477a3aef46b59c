// The back-office screens' scope: the terminal scope and the few settings of the data module they print or show.
#pragma once

#include "core/TerminalScope.h"
#include "reporting/PrintSpooler.h"

#include <QPointer>
#include <QString>

// Taken when a back-office screen opens; tests build their own.
struct TBackOfficeScope {
    TTerminalScope Terminal;
    QString Receipt_Header;          // the roll prints' heading
    QString Currency_Symbol;         // the restaurant's primary currency symbol
    QPointer<TPrintSpooler> Spooler; // where its papers go; without one nothing prints
};
