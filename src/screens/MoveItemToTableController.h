// The move-item dialog's controller: the open dine-in orders an item can move to, and the one chosen.
#pragma once

#include "core/ControllerPorts.h"
#include "core/SqlStatement.h"
#include "core/TerminalScope.h"

#include <QObject>

// Lists, for the tenant, the open dine-in orders other than Current_Master_ID (Master_ID, Order_Seq,
// Order_Upper_Line as the section, Order_Downer_Line as the table) and hands back the one chosen in
// New_Master_ID. It reads only; the move itself is the order engine's.
class TMoveItemToTableController : public QObject
{
    Q_OBJECT
public:
    TMoveItemToTableController(const TTerminalScope &scope, TControllerPorts ports, QObject *parent = nullptr);

    qint64 Current_Master_ID = 0;
    qint64 New_Master_ID = 0;

    // Reads the candidates; raises EDatabaseError when the database refuses.
    void Load();
    const TCapturedRecordset &candidates() const { return m_candidates; }

    // "Confirm" on a row of the candidates (-1: none): false with "Please Choose The New Dining Table !"
    // when there is no such row, else New_Master_ID takes its Master_ID.
    bool Confirm(int row);

Q_SIGNALS:
    void candidatesReset();

private:
    TTerminalScope m_scope;
    TControllerPorts m_ports;
    TCapturedRecordset m_candidates;
};
