// The switch screens' controllers: an open dine-in order moved to a free table, and a waiter's orders handed over.
#pragma once

#include "core/ControllerPorts.h"
#include "core/SqlStatement.h"
#include "core/TerminalScope.h"

#include <QObject>

class TSharedOrderFunctionsHelper;

// "Switch Order - Change Tables": the open dine-in orders and the free tables. The switch is the order engine's: it
// re-reads both under row locks inside its transaction, so a table taken or an order settled on another terminal
// meanwhile is refused and nothing is written.
class TSwitchOrderChangeTableController : public QObject
{
    Q_OBJECT
public:
    // `engine` moves the order (and announces it to the screens that show it).
    TSwitchOrderChangeTableController(const TTerminalScope &scope, TSharedOrderFunctionsHelper *engine,
                                      TControllerPorts ports, QObject *parent = nullptr);

    static inline const QString TextSwitched = QStringLiteral("Switching Done Successfully!");
    static inline const QString TextTableTaken =
        QStringLiteral("The chosen table is no longer free. The lists have been refreshed.");
    static inline const QString TextOrderGone =
        QStringLiteral("The order is no longer open on a table. The lists have been refreshed.");

    // Reads both lists; false with the message shown when it could not.
    bool Refresh();
    // Master_ID, Order_Upper_Line, Order_Downer_Line, DT_ID, Waiter_Name.
    const TCapturedRecordset &openedTables() const { return m_opened; }
    // Section_ID, Section_Name, DT_ID, DT_Name.
    const TCapturedRecordset &availableTables() const { return m_available; }
    int currentOpened = -1;
    int currentAvailable = -1;
    // The waiter of the current open order (empty without one).
    QString currentWaiter() const;

    // "Switch" with the waiter chosen (empty: none chosen, or the list still loading).
    bool Switch(const QString &waiterName);

Q_SIGNALS:
    void listsReset();

private:
    TTerminalScope m_scope;
    TSharedOrderFunctionsHelper *m_engine = nullptr;
    TControllerPorts m_ports;
    TCapturedRecordset m_opened;
    TCapturedRecordset m_available;
};

// "Switch Orders - Change Waiter Form": every order of one waiter that is not closed goes to another.
class TSwitchOrderChangeWaiterController : public QObject
{
    Q_OBJECT
public:
    TSwitchOrderChangeWaiterController(const TTerminalScope &scope, TSharedOrderFunctionsHelper *engine,
                                       TControllerPorts ports, QObject *parent = nullptr);

    // True when switched (the screen then closes); with either name empty nothing happens.
    bool Switch(const QString &fromWaiter, const QString &toWaiter);
    // The orders the last switch moved.
    int movedOrders() const { return m_moved; }

private:
    TTerminalScope m_scope;
    TSharedOrderFunctionsHelper *m_engine = nullptr;
    TControllerPorts m_ports;
    int m_moved = 0;
};
