// The order browsers' controllers: reprint, reopen, force close and customer history, each over one order list with
// its current order and the current order's lines.
#pragma once

#include "core/ControllerPorts.h"
#include "core/NotificationText.h"
#include "core/SqlStatement.h"
#include "core/TerminalScope.h"
#include "orders/OrderSearch.h"
#include "reporting/ReceiptTypes.h"

#include <QDate>
#include <QObject>
#include <functional>

class TSharedOrderFunctionsHelper;

// The list, the current order and its lines. The list is read again by ApplyFilters; the current order stays the
// same while it is listed, otherwise it is the first one. Nothing throws out of a command: failures are messages.
class TOrderBrowserController : public QObject
{
    Q_OBJECT
public:
    TOrderBrowserController(const TTerminalScope &scope, TControllerPorts ports, QObject *parent = nullptr);

    // ---- Filters (the browsers that have them)
    int KindEntry = 0;   // an entry of OrderSearch::KindEntries()
    int SearchEntry = 0; // an entry of OrderSearch::FieldCaptions()
    QString SearchPhrase;

    // Reads the list and the current order's lines; false (with the message shown) when it could not.
    virtual bool ApplyFilters();
    // The same without a message: the error's text, empty when the list was read.
    QString Refresh();

    const TCapturedRecordset &orders() const { return m_orders; }
    int currentOrderRow() const { return m_current; }
    bool hasCurrentOrder() const { return m_current >= 0 && m_current < m_orders.rowCount(); }
    qint64 currentMasterId() const;
    QVariant currentOrderValue(const QString &column) const;
    void SetCurrentOrderRow(int row);
    // A wheel turn over the cards: towards the user (delta below 0) one order down, otherwise one up.
    void MoveByWheel(int delta);

    const TCapturedRecordset &lines() const { return m_lines; }

    const TTerminalScope &scope() const { return m_scope; }

Q_SIGNALS:
    void ordersReset();
    void currentOrderChanged();

protected:
    // The list for the filters; raises EDatabaseError.
    virtual TCapturedRecordset readOrders() = 0;
    // The lines of an order; raises EDatabaseError. The grouped display lines unless a browser shows others.
    virtual TCapturedRecordset readLines(qint64 MasterID);
    void loadLines();
    void tell(const QString &text, TMessageKind kind = TMessageKind::Error) const { m_ports.tell(text, kind); }
    // The search condition of the filters (kind and phrase).
    QList<TOrderSearchCondition> filterConditions() const;

    TTerminalScope m_scope;
    TControllerPorts m_ports;

private:
    TCapturedRecordset m_orders;
    TCapturedRecordset m_lines;
    int m_current = -1;
};

// The reprint screen: the settled, not force-closed orders of a working date; the invoice (A4) and the receipt
// (80 mm) of the current order, each followed by the "RePrinting" notification, and the accountant copy.
class TRePrintReceipetController : public TOrderBrowserController
{
    Q_OBJECT
public:
    using TPrintReceipt =
        std::function<TReceiptResult(qint64 MasterID, TReceiptPaperSize, TReceiptPurpose, const TPaperNotice &)>;
    using TPrintAccountantCopy = std::function<TReceiptResult(qint64 MasterID, bool ForcePrint, const TPaperNotice &)>;

    // No receipt printer: a reprint fails with "The receipt printing module is not available."; no accountant-copy
    // printer: the copy fails likewise. No clock: the computer's. A print that is on its way counts as printed here:
    // what the printer makes of it is told to the cashier later.
    TRePrintReceipetController(const TTerminalScope &scope, TControllerPorts ports, TPrintReceipt printReceipt = {},
                               TPrintAccountantCopy printAccountantCopy = {}, TNotificationClock clock = {},
                               QObject *parent = nullptr);

    QDate WorkingDate; // the outlet's working date when the screen opens

    // "Print Invoice" / "Print Receipt": true when printed or on its way (and the notification sent).
    bool PrintInvoice() { return reprint(rpsA4); }
    bool PrintReceipt() { return reprint(rpsThermal); }
    // "Accountant Copy" of the order shown as current.
    bool PrintAccountantCopy();

    // The "RePrinting" text of the current order.
    QString RePrintingText() const;

protected:
    TCapturedRecordset readOrders() override;

private:
    bool reprint(TReceiptPaperSize paper);
    TPrintReceipt m_printReceipt;
    TPrintAccountantCopy m_printAccountantCopy;
    TNotificationClock m_clock;
};

// The reopen screen: the working date's "Closed" and "Check" orders of the terminal's own channels, reopened through
// the engine after a manager's approval.
class TReOpenOrderController : public TOrderBrowserController
{
    Q_OBJECT
public:
    TReOpenOrderController(const TTerminalScope &scope, TSharedOrderFunctionsHelper *engine, TControllerPorts ports,
                           QObject *parent = nullptr);

    // "Re-Open": true when the order was reopened.
    bool ReOpen();
    bool reopenEnabled() const { return m_reopenEnabled; }

Q_SIGNALS:
    void reopenEnabledChanged(bool enabled);

protected:
    TCapturedRecordset readOrders() override;

private:
    void setReopenEnabled(bool enabled);
    TSharedOrderFunctionsHelper *m_engine = nullptr;
    bool m_reopenEnabled = true;
};

// The force-close screen: every order that is not closed, force-closed through the engine's checked path.
class TForceCloseOrderController : public TOrderBrowserController
{
    Q_OBJECT
public:
    TForceCloseOrderController(const TTerminalScope &scope, TSharedOrderFunctionsHelper *engine, TControllerPorts ports,
                               QObject *parent = nullptr);

    // " Force Close Selected Order ": true when the order was closed.
    bool ForceClose();

    // "Item Name": the name, a "Notes: " line with the remarks, then "Add-Ons:" and one add-on per line.
    static QString ItemName(const QString &namePL, const QString &remarks, const QString &addOnsNamesPL);

protected:
    TCapturedRecordset readOrders() override;
    // The order's lines one by one (Item_Name, QTY, Taxed_Price), by seat, sent flag and name.
    TCapturedRecordset readLines(qint64 MasterID) override;

private:
    TSharedOrderFunctionsHelper *m_engine = nullptr;
};

// The customer history: the settled orders of a guest found by mobile number, and the guest's summary.
class TCustomerHistoryController : public TOrderBrowserController
{
    Q_OBJECT
public:
    TCustomerHistoryController(const TTerminalScope &scope, TControllerPorts ports, QObject *parent = nullptr);

    // An empty phrase: "Please Enter Customer Mobile Number!" and nothing is read.
    bool ApplyFilters() override;
    // Orders_Qty, Orders_Total, Oldest_Order, Last_Order, Least_Order_Value, Max_Order_Value, Avg_Order_Value.
    const TCapturedRecordset &summary() const { return m_summary; }

protected:
    TCapturedRecordset readOrders() override;

private:
    TCapturedRecordset m_summary;
};
