// The orders screen's own dialogs behind the commands' dialog port.
#pragma once

#include "core/TerminalScope.h"
#include "screens/OrderCommandDialogs.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;
class TTouchKeyboard;
struct TModifierSet;

// What the orders screen's dialogs need besides the window they open over.
struct TOrderDialogsContext {
    TTerminalScope Scope;
    QString CurrencySymbol;
    // The program's on-screen keyboard, for the kitchen notes of the add-item and notes dialogs (null: none).
    QPointer<TTouchKeyboard> Keyboard;
    // The modifier sets the screen read with an item's category; empty: the add-item dialog reads them itself.
    std::function<QList<TModifierSet>(qint64 Item_ID)> ModifierSetsOf;
};

// The one place the orders screen's dialogs are bound.
// Fills every member of `dialogs` that is still empty with the terminal's dialog for it (add item, table, notes, seat,
// persons count, payment, discount, fees, tips, order kind, takeaway guest, delivery address, company and driver,
// move item, order summary), each opened over `parent`. Members set already (a test's stand-ins) stay.
void FillOrderDialogs(TOrderCommandDialogs &dialogs, const TOrderDialogsContext &context, QWidget *parent);
