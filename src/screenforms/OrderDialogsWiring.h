// The orders screen's own dialogs behind the commands' dialog port.
#pragma once

#include "core/TerminalScope.h"
#include "screens/OrderCommandDialogs.h"

#include <QString>

class QWidget;

// Fills every member of `dialogs` that is still empty with the terminal's dialog for it (payment, discount,
// fees, tips, order kind, takeaway guest, delivery address, company and driver, move item, order summary),
// each opened over `parent`. Members set already (a test's stand-ins) stay.
void FillOrderDialogs(TOrderCommandDialogs &dialogs, const TTerminalScope &scope, const QString &currencySymbol,
                      QWidget *parent);
