// The order browsers' screens: reprint ("Re-Print Receipet"), reopen ("Re-Open Order Form"), force close ("Force
// Close Order") and the customer history ("Customer History Form").
#pragma once

#include "core/ControllerPorts.h"
#include "core/NotificationText.h"
#include "core/TerminalScope.h"
#include "screens/OrderBrowserController.h"

#include <QDialog>

class QLabel;
class QPushButton;
class TOrderBrowserView;
class TSharedOrderFunctionsHelper;

// What the terminal hands a browser: the notification and approval ports (the message port is the form's own).
struct TOrderBrowserPorts {
    TControllerPorts ports;
    // The reprint's printers and clock (see TRePrintReceipetController): the terminal's receipt module, which the
    // wiring hands in; empty accountant-copy printer and clock: the terminal's module and the computer's clock.
    TRePrintReceipetController::TPrintReceipt printReceipt;
    TRePrintReceipetController::TPrintAccountantCopy printAccountantCopy;
    TNotificationClock clock;
};

class TRePrintReceipetForm : public QDialog
{
    Q_OBJECT
public:
    TRePrintReceipetForm(const TTerminalScope &scope, TOrderBrowserPorts ports, QWidget *parent = nullptr);
    // Creates the screen, shows it modally and frees it.
    static void Execute(const TTerminalScope &scope, TOrderBrowserPorts ports, QWidget *parent = nullptr);

    TRePrintReceipetController *controller() const { return m_controller; }
    TOrderBrowserView *view() const { return m_view; }
    QPushButton *btn_PrintInvoice = nullptr;
    QPushButton *btn_PrintReceipt = nullptr;
    QPushButton *btn_AccountantCopy = nullptr;
    QPushButton *btn_Close = nullptr;

private:
    TRePrintReceipetController *m_controller = nullptr;
    TOrderBrowserView *m_view = nullptr;
};

class TReOpenOrderForm : public QDialog
{
    Q_OBJECT
public:
    TReOpenOrderForm(const TTerminalScope &scope, TSharedOrderFunctionsHelper *engine, TOrderBrowserPorts ports,
                     QWidget *parent = nullptr);
    // Creates the screen, shows it modally and frees it.
    static void Execute(const TTerminalScope &scope, TSharedOrderFunctionsHelper *engine, TOrderBrowserPorts ports,
                        QWidget *parent = nullptr);

    TReOpenOrderController *controller() const { return m_controller; }
    TOrderBrowserView *view() const { return m_view; }
    QPushButton *Button1 = nullptr; // "Re-Open"
    QPushButton *btn_Leave = nullptr;

private:
    TReOpenOrderController *m_controller = nullptr;
    TOrderBrowserView *m_view = nullptr;
};

class TForceCloseOrderForm : public QDialog
{
    Q_OBJECT
public:
    TForceCloseOrderForm(const TTerminalScope &scope, TSharedOrderFunctionsHelper *engine, TOrderBrowserPorts ports,
                         QWidget *parent = nullptr);
    static void Execute(const TTerminalScope &scope, TSharedOrderFunctionsHelper *engine, TOrderBrowserPorts ports,
                        QWidget *parent = nullptr);

    TForceCloseOrderController *controller() const { return m_controller; }
    TOrderBrowserView *view() const { return m_view; }
    QPushButton *Button1 = nullptr; // " Force Close Selected Order "
    QPushButton *btn_Leave = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    TForceCloseOrderController *m_controller = nullptr;
    TOrderBrowserView *m_view = nullptr;
};

class TCustomerHistoryForm : public QDialog
{
    Q_OBJECT
public:
    TCustomerHistoryForm(const TTerminalScope &scope, TOrderBrowserPorts ports, QWidget *parent = nullptr);
    static void Execute(const TTerminalScope &scope, TOrderBrowserPorts ports, QWidget *parent = nullptr);

    TCustomerHistoryController *controller() const { return m_controller; }
    TOrderBrowserView *view() const { return m_view; }
    // The guest summary's values by caption ("First Order Date", "Orders Count", ...).
    QLabel *summaryValue(const QString &caption) const;
    QPushButton *Button2 = nullptr; // "Close"

private:
    void showSummary();
    TCustomerHistoryController *m_controller = nullptr;
    TOrderBrowserView *m_view = nullptr;
    QList<QPair<QString, QLabel *>> m_summary;
};
