// The orders screen's commands: one table of role, preconditions and the work (dialog, engine, print, notify,
// refresh) of every command, and the closing of an order.
#pragma once

#include "core/ControllerPorts.h"
#include "core/TerminalScope.h"
#include "reporting/ReceiptTypes.h"
#include "screens/OrderCommandDialogs.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class TOrdersScreenState;
class TSharedOrderFunctionsHelper;
class TCapturedRecordset;
struct TOrderFunctionResult;

enum class TOrderCommand {
    Open,
    AddItem,
    Kitchen,
    Check,
    Close,
    Info,
    Fees,
    Tip,
    Discount,
    OrderRemarks,
    ChangeSeat,
    MoveItem,
    ItemNote,
    VoidItem,
    VoidAllItems,
    Reopen,
    ForceClose,
    PersonsCount,
    AssignDriver,
    ChangeDeliveryCompany,
};

// What a command checks before it asks anything, in the table's order.
enum class TCommandCheck {
    HasItem,       // an item tile or search entry is chosen
    HasOrder,      // an order is current
    HasLine,       // a line of the current order is current
    StatusOpen,    // Financial_Status "Open"
    StatusNotOpen, // Financial_Status anything but "Open"
    KindDineIn,    // SelectedOrder_Kind 1
    KindCheckable, // SelectedOrder_Kind 1 or 3
    KindDirectDelivery,
    KindDeliveryCompany,
    ItemFitsKind,    // a dine-in-only item goes only to a dine-in order
    NotLockedOnline, // not a fully paid online-channel order
    LineNotPrinted,  // the current line has not gone to the kitchen
    NoPayments,      // the order has no payment rows (asks the engine)
};

struct TCommandPrecondition {
    TCommandCheck Check;
    QString Text; // shown when the check fails; empty: the command ends without a word
};

class TOrderCommands;

// One row of the command table.
struct TOrderCommandRow {
    TOrderCommand Command;
    QString Caption;
    QString Role; // the role the user needs; empty: none on this screen
    QList<TCommandPrecondition> Preconditions;
    QString FailedText; // an exception before the engine stored anything: this text and the message
    bool (TOrderCommands::*Run)();
};

// Runs the commands of one orders screen on its controller's current order and line. Each command: the role
// ("No Privilege!"), the preconditions in order (the first failing one shows its text), the dialog, one engine
// operation, then printing, notifying and refreshing. A step that fails after the engine stored the change says
// so ("was saved, but ... Do not ... again.") and never undoes it. Main thread only.
class TOrderCommands : public QObject
{
    Q_OBJECT
public:
    using TPrintReceipt =
        std::function<TReceiptResult(qint64 MasterID, TReceiptPaperSize, TReceiptPurpose, const TPaperNotice &)>;

    // `screen` is what the commands read and ask of their screen; the engine and the ports are the screen's.
    TOrderCommands(TOrdersScreenState &screen, const TTerminalScope &scope, TSharedOrderFunctionsHelper *engine,
                   const TControllerPorts &ports, QObject *parent = nullptr);

    static const QList<TOrderCommandRow> &Table();
    static const TOrderCommandRow *Row(TOrderCommand command);

    void setDialogs(TOrderCommandDialogs dialogs) { m_dialogs = std::move(dialogs); }
    TOrderCommandDialogs &dialogs() { return m_dialogs; }
    void setSettings(TOrderCommandSettings settings) { m_settings = std::move(settings); }
    TOrderCommandSettings &settings() { return m_settings; }
    // The receipt module's PrintCustomerReceipt (the settings' printReceipt).
    void setPrintReceipt(TPrintReceipt print) { m_settings.printReceipt = std::move(print); }

    // Runs the command; true when the engine stored its change (or, for "Info", the dialog ran).
    bool Execute(TOrderCommand command);
    // The item tile `itemIndex` of the loaded items.
    bool AddItemToOrder(int itemIndex);

    // The current line of the order's lines (-1: none); the form follows the grid and the commands move it.
    int currentLine() const;
    void setCurrentLine(int row);
    // The screen read its lines afresh: they start on their first line, as a reopened query does.
    void linesReset();

    // The closing of the current order ("Close").
    bool ButtonCloseOrderClick() { return Execute(TOrderCommand::Close); }

Q_SIGNALS:
    // A command made this line current again (the line it changed or added).
    void currentLineChanged(int row);

private:
    // The rows' work, after the role and the preconditions passed.
    bool runOpen();
    bool runAddItem();
    bool runKitchen();
    bool runCheck();
    bool runClose();
    bool runInfo();
    bool runFees();
    bool runTip();
    bool runDiscount();
    bool runOrderRemarks();
    bool runChangeSeat();
    bool runMoveItem();
    bool runItemNote();
    bool runVoidItem();
    bool runVoidAllItems();
    bool runReopen();
    bool runForceClose();
    bool runPersonsCount();
    bool runAssignDriver();
    bool runChangeDeliveryCompany();

    bool passes(const TCommandPrecondition &condition);
    // Whether the order has payments; raises with the engine's text when it cannot tell.
    bool OrderHasPayments(const QString &ReferenceID);
    bool runVoid(bool allItems);
    // One engine call with the wait shown. The screen refreshes from the change notices the call brings, once,
    // when it returns, with `select` selected (TOrdersScreenState::BeginChange); why that refresh failed is kept
    // for refreshed(). A quick call (an item added: the database's answer alone) shows the wait only once it has
    // lasted long enough to be seen.
    TOrderFunctionResult engineCall(const std::function<TOrderFunctionResult(TSharedOrderFunctionsHelper &)> &call,
                                    qint64 select, bool quick = false);
    // "was saved, but" with `savedText` and the reason when the refresh after the last engine call failed.
    void refreshed(const QString &savedText);
    void locateLine(qint64 detailId);
    void locateItem(qint64 itemId);
    void notify(const QString &message, const QString &kind);
    QDateTime now() const;
    QVariant orderValue(const QString &column) const;
    QVariant lineValue(const QString &column) const;
    qint64 currentDetailId() const;
    void tell(const QString &text, TMessageKind kind = TMessageKind::Error) const;

    static const QString &Wait();
    // What the cashier is told, before the engine's words, of a settlement the database never confirmed.
    static const QString &SettlementUnknownText();

    // Closing
    struct TClosure;
    void SubmitOrderClosure(TClosure &closure);
    void FinishOrderClosure(TClosure &closure);

    TOrdersScreenState &m_screen;
    TTerminalScope m_scope;
    TSharedOrderFunctionsHelper *m_engine = nullptr;
    TControllerPorts m_ports;
    QString m_refreshFailure;
    TOrderCommandDialogs m_dialogs;
    TOrderCommandSettings m_settings;
    int m_pendingItem = -1;
    int m_currentLine = -1;
    // While an item is added: the item whose first line the lines read with the add start on, so that the grid
    // does not make the first line current on its way there.
    qint64 m_addedItem = 0;
};
