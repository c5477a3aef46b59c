// The orders of a range that carry a complimentary line, and the lines of the one selected: what the browser of
// orders with complimentary items shows. No widgets; TOrdersWithComplementaryItemsForm shows it.
#pragma once

#include "core/ControllerPorts.h"
#include "core/SqlStatement.h"
#include "core/TerminalScope.h"

#include <QDate>
#include <QObject>

class TOrdersWithComplementaryItemsController : public QObject
{
    Q_OBJECT
public:
    TOrdersWithComplementaryItemsController(const TTerminalScope &scope, TControllerPorts ports,
                                            QObject *parent = nullptr);

    // Reads the orders of the range (both days whole) and selects the first; false (told) on a database error,
    // with both lists then empty.
    bool GetResults(const QDate &start, const QDate &end);

    // OrdersMasterQ: every column of the order view.
    const TCapturedRecordset &orders() const { return m_orders; }
    // OrderDetailedQ of the selected order, with Item_Name_Full; empty when no order is selected.
    const TCapturedRecordset &lines() const { return m_lines; }
    int currentRow() const { return m_current; }
    bool hasCurrentOrder() const { return m_current >= 0 && m_current < m_orders.rowCount(); }
    // A column of the selected order (invalid without one).
    QVariant currentValue(const QString &column) const;
    // Selects an order (-1: none) and reloads its lines.
    void setCurrentRow(int row);
    // Reloads the lines of the selected order.
    void OrdersMasterQAfterScroll();

    // The shown name of a line: the name, a "Notes: " line with the remarks, then "Add-Ons:" and one line per
    // add-on (names split at "#"); no line break at the end.
    static QString OrderDetailedQCalcFields(const QString &itemName, const QString &remarks, const QString &addOnNames);
    // The tip as shown on the details panel ("#,##0.00#").
    static QString OrderTipGetText(const QVariant &tip);
    // The order-kind icon of a panel: 0 dine-in, 1 takeaway, 2 direct delivery, 3 delivery company, -1 none.
    static int OrderKindIconIndex(int orderKind);
    // The delivery-charge row shows only for an order that has a delivery charge.
    bool deliveryChargesVisible() const;

Q_SIGNALS:
    void ordersReset();
    void currentChanged();

private:
    void loadLines();

    TTerminalScope m_scope;
    TControllerPorts m_ports;
    TCapturedRecordset m_orders;
    TCapturedRecordset m_lines;
    int m_current = -1;
};
