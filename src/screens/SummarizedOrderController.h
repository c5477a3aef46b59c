// The order summary's controller: one order's row and its aggregated items, and the text of its delivery address.
#pragma once

#include "core/ControllerPorts.h"
#include "core/SqlStatement.h"
#include "core/TerminalScope.h"

#include <QObject>
#include <functional>

// Reads one order of the outlet (by the tenant and its Master_ID: ids are drawn per outlet, so the id alone can
// name another outlet's order in a shared database) and its lines grouped for reading. Nothing is written.
class TSummarizedOrderController : public QObject
{
    Q_OBJECT
public:
    // The printable text of a delivery address; empty when it cannot be had. May raise.
    using TAddressLookup = std::function<QString(const TTenant &tenant, qint64 Address_ID)>;

    // No lookup: the delivery-address service of the back office.
    TSummarizedOrderController(const TTerminalScope &scope, TControllerPorts ports, TAddressLookup lookup = {},
                               QObject *parent = nullptr);

    qint64 Selected_Master_ID = 0;

    // Reads the order and its items; raises EDatabaseError when the database refuses.
    void Load();
    bool hasOrder() const { return m_order.rowCount() > 0; }
    QVariant orderValue(const QString &column) const;
    const TCapturedRecordset &order() const { return m_order; }
    // Serial_Number, Item_Name ("Fees" or the category, a line break, the name with its add-ons and remarks),
    // Unit_Price, QTY, Total_Price, Category_ID: one row per category kind, name and unit price, fees last.
    const TCapturedRecordset &items() const { return m_items; }
    // "Address" is offered for direct-delivery orders only.
    bool addressVisible() const;

    // "Address": the order's delivery address in a message; a failure is a message too, never an exception.
    void ShowAddress();

    // The grouping of the item grid, for anyone who shows an order the same way.
    static TCapturedRecordset ItemsAggregate(const QSqlDatabase &connection, const TTenant &tenant, qint64 MasterID);

Q_SIGNALS:
    void loaded();

private:
    TTerminalScope m_scope;
    TControllerPorts m_ports;
    TAddressLookup m_lookup;
    TCapturedRecordset m_order;
    TCapturedRecordset m_items;
};
