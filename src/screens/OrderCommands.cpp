/*
 * Runs the orders screen's commands from one static table: each row names a command, the role it
 * needs, ordered preconditions with their refusal texts, a prefix for unexpected failures and the
 * member that runs it. Execute finds the row, releases closing locks left behind, checks the role
 * and then the preconditions, and calls the run method; ERefused carries the engine's refusal
 * text, while other exceptions get the row's prefix. Each engine change in the run methods goes
 * through engineCall, which shows the wait, brackets the call between the screen's BeginChange and
 * EndChange, and keeps any refresh failure for refreshed to tell. Once the engine has stored a
 * change, later failures are told as failures of a saved change and the command still returns
 * true.
 */
#include "screens/OrderCommands.h"

#include "core/NotificationText.h"
#include "core/TerminalConstants.h"
#include "login/ApprovalReasons.h"
#include "orders/SharedOrderFunctionsHelperUnit.h"
#include "orders/VoidHelper.h"
#include "screens/OrdersManagementController.h"
#include "screens/OrdersScreenState.h"

#include <QLoggingCategory>
#include <QScopeGuard>
#include <stdexcept>

Q_LOGGING_CATEGORY(lcOrderCommands, "pelvoro.screens.commands")

namespace {

// Refusal texts shared by several table rows, so one check reads the same in every command that
// lists it.
const QString NoPrivilege = QStringLiteral("No Privilege!");
const QString LockedOnline = QStringLiteral("This CorvaneMenu order is already fully paid and cannot be modified.");
const QString NoOrderToChange = QStringLiteral("There is no order to change.");
const QString NoItemsInOrder = QStringLiteral("There are no items in this order.");
const QString NoLongerOpen = QStringLiteral("The order is no longer Open.");
const QString NotDineIn = QStringLiteral("This is not a Dine In order.");

// Turns an exception's what() text, read as UTF-8, into the text told to the cashier.
QString why(const std::exception &e)
{
    return QString::fromUtf8(e.what());
}

// A refused engine call ends the command with the engine's own text.
class ERefused : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

using C = TCommandCheck;

} // namespace

// Keeps references to the screen state, the scope and the ports and a pointer to the engine; all
// of them have to outlive the commands object.
TOrderCommands::TOrderCommands(TOrdersScreenState &screen, const TTerminalScope &scope,
                               TSharedOrderFunctionsHelper *engine, const TControllerPorts &ports, QObject *parent)
    : QObject(parent), m_screen(screen), m_scope(scope), m_engine(engine), m_ports(ports)
{}

// Puts the cursor on the first line, or, while an add is under way (m_addedItem not 0), on the
// first line carrying the added item; an empty list gives -1. Example: Item_IDs 5, 7, 9 give row 1
// with m_addedItem 7 and row 0 with m_addedItem 0. It sets the row directly, so currentLineChanged
// is not emitted.
void TOrderCommands::linesReset()
{
    const TCapturedRecordset &lines = m_screen.lines();
    m_currentLine = lines.rowCount() > 0 ? 0 : -1;
    for (int row = 0; m_addedItem != 0 && row < lines.rowCount(); ++row) {
        if (lines.value(row, QStringLiteral("Item_ID")).toLongLong() == m_addedItem) {
            m_currentLine = row;
            break;
        }
    }
}

// Built once on first call and never changed, so Row can hand out pointers into it. An empty Role
// skips the role check, preconditions run in the order listed and stop at the first that fails,
// and an empty FailedText tells the exception's text alone. In Add Item, HasItem comes before
// ItemFitsKind because ItemFitsKind indexes items() with m_pendingItem; Tip's HasOrder has an
// empty text, so it refuses silently.
const QList<TOrderCommandRow> &TOrderCommands::Table()
{
    static const QList<TOrderCommandRow> table = {
        {TOrderCommand::Open,
         QStringLiteral("Open"),
         TRoleIds::Waiter_OpenNewOrder,
         {},
         QStringLiteral("Opening the order failed. "),
         &TOrderCommands::runOpen},
        {TOrderCommand::AddItem,
         QStringLiteral("Add Item"),
         TRoleIds::Waiter_AddItemToOrder,
         {{C::HasItem, QStringLiteral("There Are No Items to Add !")},
          {C::HasOrder, QStringLiteral("There Are No Order to Add To!")},
          {C::StatusOpen, QStringLiteral("The Order Is Not Open Any More!")},
          {C::ItemFitsKind, QStringLiteral("Item is Dine-in Only!")},
          {C::NotLockedOnline, LockedOnline}},
         QStringLiteral("Adding the item failed.\n"),
         &TOrderCommands::runAddItem},
        {TOrderCommand::Kitchen,
         QStringLiteral("Kitchen"),
         TRoleIds::Waiter_SendToKitchen,
         {{C::HasOrder, QStringLiteral("There Are No Orders To Send To Kitchen!")}},
         QStringLiteral("Sending to kitchen failed. "),
         &TOrderCommands::runKitchen},
        {TOrderCommand::Check,
         QStringLiteral("Check"),
         TRoleIds::Cashier_PrintCustomerCheck,
         {{C::KindCheckable,
           QStringLiteral("Pro-Forma Check is available only for Dine-In and Direct Delivery orders.")}},
         QString(),
         &TOrderCommands::runCheck},
        {TOrderCommand::Close,
         QStringLiteral("Close"),
         TRoleIds::Cashier_CanCloseOrder,
         {},
         QStringLiteral("Settlement failed.\n"),
         &TOrderCommands::runClose},
        {TOrderCommand::Info,
         QStringLiteral("Info"),
         QString(),
         {{C::HasOrder, QStringLiteral("Orders List is Empty!")}},
         QString(),
         &TOrderCommands::runInfo},
        {TOrderCommand::Fees,
         QStringLiteral("Fees"),
         TRoleIds::Waiter_AddItemToOrder,
         {{C::HasOrder, QStringLiteral("There is no order to manage extra fees.")},
          {C::StatusOpen, QStringLiteral("Extra fees can only be modified while the order is Open.")}},
         QStringLiteral("The extra-fees action failed: "),
         &TOrderCommands::runFees},
        {TOrderCommand::Tip,
         QStringLiteral("Tip"),
         TRoleIds::Cashier_CanCloseOrder,
         {{C::HasOrder, QString()}},
         QStringLiteral("The tip action failed: "),
         &TOrderCommands::runTip},
        {TOrderCommand::Discount,
         QStringLiteral("Discount"),
         TRoleIds::Supervisor_GiveDiscount,
         {{C::HasOrder, QStringLiteral("There is no order to discount.")},
          {C::StatusOpen, NoLongerOpen},
          {C::HasLine, QStringLiteral("The order has no items.")},
          {C::NotLockedOnline, LockedOnline}},
         QStringLiteral("The discount action failed: "),
         &TOrderCommands::runDiscount},
        {TOrderCommand::OrderRemarks,
         QStringLiteral("Order Remarks"),
         QString(),
         {{C::HasOrder, QStringLiteral("There is no order to add remarks to.")},
          {C::StatusOpen, NoLongerOpen},
          {C::NotLockedOnline, LockedOnline}},
         QStringLiteral("The order-remarks action failed: "),
         &TOrderCommands::runOrderRemarks},
        {TOrderCommand::ChangeSeat,
         QStringLiteral("Change Seat Number"),
         QString(),
         {{C::HasOrder, NoOrderToChange},
          {C::NotLockedOnline, LockedOnline},
          {C::HasLine, NoItemsInOrder},
          {C::StatusOpen, NoLongerOpen},
          {C::KindDineIn, NotDineIn}},
         QStringLiteral("The seat-change action failed: "),
         &TOrderCommands::runChangeSeat},
        {TOrderCommand::MoveItem,
         QStringLiteral("Move Item To Another Table"),
         TRoleIds::Supervisor_MoveItem,
         {{C::HasOrder, QStringLiteral("Choose an order item to move.")},
          {C::HasLine, QStringLiteral("Choose an order item to move.")},
          {C::StatusOpen, NoLongerOpen},
          {C::KindDineIn, NotDineIn}},
         QStringLiteral("The item-move action failed: "),
         &TOrderCommands::runMoveItem},
        {TOrderCommand::ItemNote,
         QStringLiteral("Add Note To Selected Item"),
         QString(),
         {{C::HasOrder, NoOrderToChange},
          {C::NotLockedOnline, LockedOnline},
          {C::HasLine, NoItemsInOrder},
          {C::StatusOpen, NoLongerOpen},
          {C::LineNotPrinted, QStringLiteral("The item has already been printed for the kitchen.")}},
         QStringLiteral("The item-remarks action failed: "),
         &TOrderCommands::runItemNote},
        {TOrderCommand::VoidItem,
         QStringLiteral("Void Selected Item"),
         QString(),
         {{C::NotLockedOnline, LockedOnline},
          {C::HasOrder, QStringLiteral("There is no order to void from.")},
          {C::HasLine, QStringLiteral("There is no item to void.")}},
         QStringLiteral("Voiding failed. "),
         &TOrderCommands::runVoidItem},
        {TOrderCommand::VoidAllItems,
         QStringLiteral("Void All Items"),
         QString(),
         {{C::NotLockedOnline, LockedOnline}, {C::HasOrder, QStringLiteral("There is no order to void from.")}},
         QStringLiteral("Voiding failed. "),
         &TOrderCommands::runVoidAllItems},
        {TOrderCommand::Reopen,
         QStringLiteral("Re-Open This Order"),
         QString(),
         {{C::HasOrder, QStringLiteral("There is no order to reopen.")},
          {C::StatusNotOpen, QStringLiteral("The order is already Open.")},
          {C::NoPayments, QStringLiteral("This order has financial records and cannot be reopened.")}},
         QStringLiteral("The reopen action failed: "),
         &TOrderCommands::runReopen},
        {TOrderCommand::ForceClose,
         QStringLiteral("Force Close This Order"),
         QString(),
         {{C::HasOrder, QStringLiteral("There is no order to force close.")}},
         QStringLiteral("The force-close action failed: "),
         &TOrderCommands::runForceClose},
        {TOrderCommand::PersonsCount,
         QStringLiteral("Change Persons Count"),
         QString(),
         {{C::HasOrder, NoOrderToChange},
          {C::NotLockedOnline, LockedOnline},
          {C::StatusOpen, NoLongerOpen},
          {C::KindDineIn, NotDineIn}},
         QStringLiteral("The persons-count action failed: "),
         &TOrderCommands::runPersonsCount},
        {TOrderCommand::AssignDriver,
         QStringLiteral("Assign Driver"),
         QString(),
         {{C::HasOrder, NoOrderToChange},
          {C::NotLockedOnline, LockedOnline},
          {C::KindDirectDelivery, QStringLiteral("This is not a Direct Delivery order.")}},
         QStringLiteral("The driver-assignment action failed: "),
         &TOrderCommands::runAssignDriver},
        {TOrderCommand::ChangeDeliveryCompany,
         QStringLiteral("Change Delivery Company"),
         TRoleIds::Waiter_OpenNewOrder,
         {{C::HasOrder, NoOrderToChange},
          {C::NotLockedOnline, LockedOnline},
          {C::StatusOpen, NoLongerOpen},
          {C::KindDeliveryCompany, QStringLiteral("This is not a Delivery Company order.")}},
         QStringLiteral("The company-change action failed: "),
         &TOrderCommands::runChangeDeliveryCompany},
    };
    return table;
}

// Linear search in table order; a command without a row gives nullptr, which Execute turns into a
// silent false.
const TOrderCommandRow *TOrderCommands::Row(TOrderCommand command)
{
    for (const TOrderCommandRow &row : Table()) {
        if (row.Command == command)
            return &row;
    }
    return nullptr;
}

// ---- Running a row ------------------------------------------------------------------------------------

bool TOrderCommands::Execute(TOrderCommand command)
{
    const TOrderCommandRow *row = Row(command);
    if (!row)
        return false;
    // A closing lock of this terminal left behind by a dead link goes back before the order's status is looked at
    // (the list is read again when it does).
    if (m_engine && m_engine->hasUnreleasedClosingLocks())
        m_engine->ReleaseUnreleasedClosingLocks();
    // The role is checked before any precondition, so a user without it is told "No Privilege!"
    // even when no order is selected.
    if (!row->Role.isEmpty() && !m_scope.hasRole(row->Role)) {
        tell(NoPrivilege);
        return false;
    }
    // The preconditions sit inside the try because NoPayments asks the engine and throws when that
    // check fails, which then gets the row's failure prefix.
    try {
        for (const TCommandPrecondition &condition : row->Preconditions) {
            if (!passes(condition)) {
                // A condition with an empty text refuses without telling anything.
                if (!condition.Text.isEmpty())
                    tell(condition.Text);
                return false;
            }
        }
        // Calls the row's run method through its member pointer; its bool is the command's result.
        return (this->*row->Run)();
    } catch (const ERefused &e) {
        tell(why(e));
    } catch (const std::exception &e) {
        // Each command catches what follows its engine call itself; this is a failure before anything was stored.
        tell(row->FailedText.isEmpty() ? why(e) : row->FailedText + why(e));
    }
    return false;
}

// The pending index feeds HasItem, ItemFitsKind and runAddItem; the guard puts it back to -1 on
// every exit, so an AddItem run through Execute alone fails HasItem.
bool TOrderCommands::AddItemToOrder(int itemIndex)
{
    m_pendingItem = itemIndex;
    const auto clear = qScopeGuard([this] { m_pendingItem = -1; });
    return Execute(TOrderCommand::AddItem);
}

bool TOrderCommands::passes(const TCommandPrecondition &condition)
{
    // Status and kind are read once for every check, whether it uses them or not; the status is
    // trimmed before it is compared.
    const QString status = orderValue(QStringLiteral("Financial_Status")).toString().trimmed();
    const int kind = m_screen.SelectedOrder_Kind();
    switch (condition.Check) {
    case C::HasItem:
        // This bounds test is what makes the items() lookup of ItemFitsKind and runAddItem valid.
        return m_pendingItem >= 0 && m_pendingItem < m_screen.items().size();
    case C::HasOrder:
        return m_screen.hasCurrentOrder() && m_screen.SelectedOrder_ID() > 0;
    case C::HasLine:
        return currentLine() >= 0;
    case C::StatusOpen:
        return status == TFinancialStatus::Open;
    case C::StatusNotOpen:
        return status != TFinancialStatus::Open;
    case C::KindDineIn:
        return kind == TOrderKind::DineIn;
    case C::KindCheckable:
        return kind == TOrderKind::DineIn || kind == TOrderKind::DirectDelivery;
    case C::KindDirectDelivery:
        return kind == TOrderKind::DirectDelivery;
    case C::KindDeliveryCompany:
        return kind == TOrderKind::DeliveryCompany;
    case C::ItemFitsKind:
        return !m_screen.items()[m_pendingItem].Dinein_Only || kind == TOrderKind::DineIn;
    case C::NotLockedOnline:
        return !m_screen.IsLockedPaidCorvaneMenuOrder();
    case C::LineNotPrinted:
        // Without a current line the value is an invalid QVariant whose toInt is 0, so this
        // passes; ItemNote lists HasLine before it.
        return lineValue(QStringLiteral("isPrinted")).toInt() == 0;
    case C::NoPayments:
        // Sends the order id as text, which OrderHasPayments turns back into a number.
        return !OrderHasPayments(QString::number(m_screen.SelectedOrder_ID()));
    }
    // Reached only for a value outside the enumerators, which refuses.
    return false;
}

// An engine failure throws a plain runtime_error, not ERefused, so Execute adds the row's failure
// prefix to it.
bool TOrderCommands::OrderHasPayments(const QString &ReferenceID)
{
    bool has = false;
    const TOrderFunctionResult result = m_engine->CheckOrderPayments(ReferenceID.toLongLong(), has);
    if (!result.isOk())
        throw std::runtime_error(result.Desc.toStdString());
    return has;
}

// Clears the last refresh failure, shows the wait, opens the screen's change for the order to
// select and runs the call. The guards unwind in reverse, so EndChange runs first with the wait
// still up and HideSandGlass after it; both run even when the call throws. quick is only passed on
// to the wait.
TOrderFunctionResult
TOrderCommands::engineCall(const std::function<TOrderFunctionResult(TSharedOrderFunctionsHelper &)> &call,
                           qint64 select, bool quick)
{
    m_refreshFailure.clear();
    m_screen.ShowSandGlass(Wait(), quick);
    const auto hide = qScopeGuard([this] { m_screen.HideSandGlass(); });
    m_screen.BeginChange(select);
    const auto refresh = qScopeGuard([this] { m_refreshFailure = m_screen.EndChange(); });
    return call(*m_engine);
}

void TOrderCommands::refreshed(const QString &savedText)
{
    // Tells the saved-change text with the refresh failure under it and empties the failure, so
    // one failure is told once.
    if (!m_refreshFailure.isEmpty())
        tell(savedText + QLatin1Char('\n') + std::exchange(m_refreshFailure, QString()));
}

// Moves to the first line with that Detail_ID; with no match the cursor stays where it is.
void TOrderCommands::locateLine(qint64 detailId)
{
    const TCapturedRecordset &lines = m_screen.lines();
    for (int row = 0; row < lines.rowCount(); ++row) {
        if (lines.value(row, QStringLiteral("Detail_ID")).toLongLong() == detailId) {
            setCurrentLine(row);
            return;
        }
    }
}

// Moves to the first line carrying the item, so with the same item on several lines it lands on
// the earliest.
void TOrderCommands::locateItem(qint64 itemId)
{
    const TCapturedRecordset &lines = m_screen.lines();
    for (int row = 0; row < lines.rowCount(); ++row) {
        if (lines.value(row, QStringLiteral("Item_ID")).toLongLong() == itemId) {
            setCurrentLine(row);
            return;
        }
    }
}

int TOrderCommands::currentLine() const
{
    // Gives -1 when the lines are closed or a refresh left fewer rows than the stored index;
    // HasLine and lineValue both rely on this.
    return m_screen.linesOpen() && m_currentLine >= 0 && m_currentLine < m_screen.lines().rowCount() ? m_currentLine
                                                                                                     : -1;
}

void TOrderCommands::setCurrentLine(int row)
{
    // Out-of-range rows and the row already current are ignored, so currentLineChanged fires only
    // on a real move.
    if (row < 0 || row >= m_screen.lines().rowCount() || row == m_currentLine)
        return;
    m_currentLine = row;
    Q_EMIT currentLineChanged(row);
}

void TOrderCommands::notify(const QString &message, const QString &kind)
{
    // Hands the notice and its kind to the ports; kinds used here include "ComplimentaryItem",
    // "MovingItem", "Voiding" and "ReOpening".
    m_ports.sendNotification(message, kind);
}

QDateTime TOrderCommands::now() const
{
    // The clock port, when filled, replaces the computer's time.
    return m_settings.clock ? m_settings.clock() : QDateTime::currentDateTime();
}

QVariant TOrderCommands::orderValue(const QString &column) const
{
    return m_screen.currentOrderValue(column);
}

QVariant TOrderCommands::lineValue(const QString &column) const
{
    const int row = currentLine();
    // Without a current line this is an invalid QVariant, so currentDetailId gives 0.
    return row >= 0 ? m_screen.lines().value(row, column) : QVariant();
}

qint64 TOrderCommands::currentDetailId() const
{
    return lineValue(QStringLiteral("Detail_ID")).toLongLong();
}

void TOrderCommands::tell(const QString &text, TMessageKind kind) const
{
    // Every refusal and failure text of the commands reaches the cashier through this port.
    m_ports.tell(text, kind);
}

// ---- Open, add, kitchen, check ------------------------------------------------------------------------

bool TOrderCommands::runOpen()
{
    // A kind preset by the screen skips the kind dialog; TOrderKind::None asks for one, and
    // cancelling it opens nothing.
    int kind = m_screen.Selected_Order_Kind();
    if (kind == TOrderKind::None) {
        const std::optional<int> chosen = m_dialogs.chooseOrderKind ? m_dialogs.chooseOrderKind() : std::nullopt;
        if (!chosen)
            return false;
        kind = *chosen;
    }
    // The input is filled per kind below; the fields of the other kinds stay at their defaults.
    TOrderOpenInput input;
    input.OrderKind = kind;
    switch (kind) {
    case TOrderKind::DineIn: {
        const std::optional<TTableChoice> table = m_dialogs.chooseTable ? m_dialogs.chooseTable() : std::nullopt;
        if (!table)
            return false;
        input.TableID = table->TableID;
        input.TableSectionName = table->SectionName;
        input.TableName = table->TableName;
        input.PersonsCount = table->PersonsCount;
        break;
    }
    case TOrderKind::Takeaway:
        // Takeaway asks for the guest only when the setting is on; otherwise the order opens with
        // empty name and mobile.
        if (m_settings.Takeaway_Ask_For_Customer_Info) {
            const std::optional<TGuestContact> guest =
                m_dialogs.takeawayGuest ? m_dialogs.takeawayGuest({QStringLiteral("Guest"), QString()}) : std::nullopt;
            if (!guest)
                return false;
            // The dialog opens preset with "Guest" and an empty mobile, and what it returns is
            // trimmed.
            input.CustomerName = guest->CustomerName.trimmed();
            input.CustomerMobile = guest->CustomerMobile.trimmed();
        }
        break;
    case TOrderKind::DirectDelivery: {
        const std::optional<TDeliveryAddressChoice> address =
            m_dialogs.deliveryAddress ? m_dialogs.deliveryAddress(TMoney::fromUnits(10)) : std::nullopt;
        if (!address)
            return false;
        input.AddressID = address->AddressID;
        input.CustomerName = address->CustomerName;
        input.CustomerMobile = address->CustomerPhone;
        input.DeliveryCharges = address->DeliveryCharges;
        break;
    }
    case TOrderKind::DeliveryCompany: {
        const std::optional<TDeliveryCompanyChoice> company =
            m_dialogs.deliveryCompany ? m_dialogs.deliveryCompany() : std::nullopt;
        if (!company)
            return false;
        input.CompanyID = company->CompanyID;
        input.CompanyName = company->CompanyName;
        input.CompanyOrderReference = company->OrderReference;
        input.CustomerName = company->CustomerName;
        input.CustomerMobile = company->CustomerMobile;
        break;
    }
    default:
        // Any kind outside the four handled ones is refused before the engine is called.
        tell(QStringLiteral("Choose a supported order kind."));
        return false;
    }

    TOrderOpenInfo info;
    const TOrderFunctionResult result =
        engineCall([&](TSharedOrderFunctionsHelper &engine) { return engine.OpenNewOrder(input, info); },
                   TOrdersScreenState::TheChangedOrder);
    if (!result.isOk())
        throw ERefused(result.Desc.toStdString());
    refreshed(QStringLiteral("The new order was opened, but updating the view failed. Do not open another order just "
                             "to refresh."));
    return true;
}

bool TOrderCommands::runAddItem()
{
    const qint64 masterId = m_screen.SelectedOrder_ID();
    // Orders whose Order_Origin is 3 skip the payment check; any other order with payments is
    // refused and the list is read again from its first order.
    if (orderValue(QStringLiteral("Order_Origin")).toInt() != 3 && OrderHasPayments(QString::number(masterId))) {
        tell(QStringLiteral("This order has financial records!\nPlease refresh your screen and try again"));
        m_screen.RefreshFromFirstOrder();
        return false;
    }
    // The promotion as it stands now, not when the tiles were read: the dialog shows this price and the line is
    // added at it.
    const TMenuItem item = m_screen.ItemAtThisMoment(m_screen.items()[m_pendingItem]);
    TAddItemChoice choice;
    choice.SelectedPrice = item.Displayed_Price;
    // The price starts as the item's displayed price and the dialog may change it; an empty dialog
    // member counts as a cancel.
    if (!m_dialogs.addItem || !m_dialogs.addItem(item, choice))
        return false;

    // Every item field goes to the engine as read at this moment, with the dialog's quantity,
    // seat, price, add-ons and remarks.
    TOrderItemInput input;
    input.ItemID = item.Item_ID;
    input.CategoryID = item.Category_ID;
    input.CategoryKind = item.Category_Kind;
    input.NamePL = item.Item_Name_PL;
    input.NameSL = item.Item_Name_SL;
    input.DineInOnly = item.Dinein_Only;
    input.DisplayedPrice = item.Displayed_Price;
    input.BasePrice = item.Price;
    input.PromotionPrice = item.Promotion_Price;
    input.ActivePromotion = item.Active_Promotion;
    input.SelectiveTaxPercentage = item.Selective_TAX_Percentage;
    // Add-ons raise the unit cost: an item cost of 4.00 with 1.50 of add-ons gives 5.50.
    input.UnitCost = item.Cost + choice.TotalAddOnsCost;
    input.CostPolicy = item.Cost_Policy;
    input.CostPolicyIsNull = item.Cost_PolicyIsNull;
    input.RecipeID = item.Recipe_ID;
    input.RecipeIDIsNull = item.Recipe_IDIsNull;
    input.RawItemID = item.RawItem_ID;
    input.RawItemIDIsNull = item.RawItem_IDIsNull;
    input.RevenueAccount = item.Revenue_Account;
    input.ExpensesAccount = item.Cost_Account;
    input.Quantity = choice.Quantity;
    input.SeatNumber = choice.SeatNumber;
    input.SelectedPrice = choice.SelectedPrice;
    input.Complimentary = choice.Complimentary;
    input.Custody = choice.Custody;
    input.AddOnsIDs = choice.AddOnsIDs;
    input.AddOnsNamesPL = choice.AddOnsNamesPL;
    input.AddOnsNamesSL = choice.AddOnsNamesSL;
    input.AddOnsPrices = choice.AddOnsPrices;
    input.AddOnsPrice = choice.TotalAddOnsPrice;
    input.Remarks = choice.Remarks;

    TOrderItemAddInfo info;
    // The lines the add hands back are placed by the refresh its change brings, and by no later one.
    const auto placed = qScopeGuard([this] {
        m_screen.PlaceAddedLines(nullptr);
        m_addedItem = 0;
    });
    // Set before the call and cleared by the guard above, so linesReset, if it runs in between,
    // lands on this item.
    m_addedItem = item.Item_ID;
    const TOrderFunctionResult result = engineCall(
        [&](TSharedOrderFunctionsHelper &engine) {
            // The refresh below travels with the item's COMMIT: a tap waits for the server twice, not four times.
            // The lines are not read again: the add hands back those it wrote.
            m_screen.RefreshAfterNextOperation(masterId, false);
            const TOrderFunctionResult added = engine.AddItem(masterId, input, info);
            // The reads after commit are emptied as soon as the add returns, whether it succeeded
            // or not.
            engine.setReadsAfterCommit({});
            if (added.isOk())
                m_screen.PlaceAddedLines(&info);
            return added;
        },
        masterId, true);
    // Only a refused add throws; Execute shows the engine's text and nothing was stored.
    if (!result.isOk())
        throw ERefused(result.Desc.toStdString());
    try {
        // From here the items are stored: every later failure is told with a do-not-repeat text
        // and the command still returns true.
        if (input.Complimentary) {
            try {
                const QString text =
                    TNotificationText(m_scope.Report_Header)
                        .line(QStringLiteral("Complimentary Item: ") + input.NamePL)
                        .line(QStringLiteral("was added to Order No. ") + QString::number(info.OrderSequence))
                        .line(QStringLiteral("by ") + info.AddedBy + QStringLiteral("."))
                        .textAt(info.EventTime);
                // One notice per unit: the managers count complimentary units, not adds.
                for (int unit = 0; unit < info.Quantity; ++unit)
                    notify(text, QStringLiteral("ComplimentaryItem"));
            } catch (const std::exception &e) {
                // Caught here so that a failed notice still lets the refresh be reported and the
                // cursor be placed.
                tell(QStringLiteral("The items were added, but complimentary notification preparation/dispatch "
                                    "failed. Do not add them again.\n") +
                     why(e));
            }
        }
        refreshed(QStringLiteral("The items were added, but updating the view failed. Do not add them again."));
        locateItem(item.Item_ID);
    } catch (const std::exception &e) {
        tell(QStringLiteral("The items were added, but updating the view failed. Do not add them again.\n") + why(e));
    }
    return true;
}

bool TOrderCommands::runKitchen()
{
    const qint64 masterId = m_screen.SelectedOrder_ID();
    TOrderKitchenSendInfo info;
    const TOrderFunctionResult result =
        engineCall([&](TSharedOrderFunctionsHelper &engine) { return engine.SendToKitchen(masterId, info); }, masterId);
    // A refused send throws ERefused before anything is printed.
    if (!result.isOk())
        throw ERefused(result.Desc.toStdString());
    try {
        // The send is committed with its chit; the chit goes to the printer now, and what the printer makes of it
        // comes back to the cashier between actions (with Retry, which prints the same chit).
        if (info.PrintReceipt && m_settings.printKitchenChit) {
            const TReceiptResult chit = m_settings.printKitchenChit(info);
            if (!chit.isOk())
                tell(QStringLiteral("The kitchen send was saved, but local printing failed. Do not send the order "
                                    "again; arrange a kitchen reprint.\n") +
                     chit.Desc);
        }
        refreshed(QStringLiteral("The kitchen send was saved, but updating the view failed. Do not send the order "
                                 "again."));
    } catch (const std::exception &e) {
        tell(QStringLiteral("The kitchen send was saved, but updating the view failed. Do not send the order "
                            "again.\n") +
             why(e));
    }
    return true;
}

// Prints without engineCall: its own scope shows the wait and hides it before any message, an
// empty print port gives an Error result with the setup text, and the master list is read again
// whatever the print did. It returns true only when the print result is OK.
bool TOrderCommands::runCheck()
{
    const qint64 masterId = m_screen.SelectedOrder_ID();
    TReceiptResult result;
    {
        m_screen.ShowSandGlass(Wait());
        const auto hide = qScopeGuard([this] { m_screen.HideSandGlass(); });
        // The status is stored before this returns; the paper is on its way, and should it fail or wait the
        // cashier is told between actions.
        if (m_settings.printReceipt)
            result = m_settings.printReceipt(masterId, rpsThermal, rpCustomerCheck,
                                             {QString(), QStringLiteral("The check has not printed yet.")});
        else
            result = {QStringLiteral("Error"), QStringLiteral("The receipt printer is not set up on this terminal.")};
    }
    if (!result.isOk())
        tell(result.Desc);
    // The first check stores the status "Check" before it prints, through the receipt module and not this screen's
    // engine, so even a failed print may have changed the order: the list shows what the database holds either way.
    try {
        // Reads the master list directly rather than through engineCall, so its failure is caught
        // here and not kept for refreshed.
        m_screen.RefreshOrdersMaster();
    } catch (const std::exception &e) {
        tell(QStringLiteral("The check was handled, but refreshing the screen failed.\n") + why(e));
    }
    return result.isOk();
}

bool TOrderCommands::runInfo()
{
    // Without the summary dialog nothing is shown, and the command still counts as done.
    if (m_dialogs.orderSummary)
        m_dialogs.orderSummary(m_screen.SelectedOrder_ID());
    return true;
}

// ---- Money on the order -------------------------------------------------------------------------------

bool TOrderCommands::runFees()
{
    const qint64 masterId = m_screen.SelectedOrder_ID();
    // The dialog starts from the order's stored fees, discount, items gross and kind; its fees
    // text and fee value are saved as returned.
    TExtraFeesRequest request;
    request.OrderKind = m_screen.SelectedOrder_Kind();
    request.ExtraFeesJson = orderValue(QStringLiteral("Extra_Fees_Json")).toString();
    request.Discount = TMoney::fromVariant(orderValue(QStringLiteral("Discount")));
    request.ItemsGross = TMoney::fromVariant(orderValue(QStringLiteral("Value_Grand")));
    const std::optional<TExtraFeesChoice> fees = m_dialogs.extraFees ? m_dialogs.extraFees(request) : std::nullopt;
    // A cancelled fees dialog stores nothing and returns false without a message.
    if (!fees)
        return false;
    const TOrderFunctionResult result = engineCall(
        [&](TSharedOrderFunctionsHelper &engine) {
            return engine.ApplyExtraFees(masterId, fees->ExtraFeesJson, fees->ValueExtraFees);
        },
        masterId);
    if (!result.isOk())
        throw ERefused(result.Desc.toStdString());
    refreshed(QStringLiteral("Extra fees were saved, but refreshing the screen failed."));
    return true;
}

bool TOrderCommands::runTip()
{
    const qint64 masterId = m_screen.SelectedOrder_ID();
    const std::optional<TMoney> tip =
        m_dialogs.tips ? m_dialogs.tips(TMoney::fromVariant(orderValue(QStringLiteral("Order_Tips")))) : std::nullopt;
    if (!tip)
        return false;
    const TOrderFunctionResult result =
        engineCall([&](TSharedOrderFunctionsHelper &engine) { return engine.ApplyTips(masterId, *tip); }, masterId);
    if (!result.isOk())
        throw ERefused(result.Desc.toStdString());
    refreshed(QStringLiteral("The tip was saved, but refreshing the screen failed."));
    return true;
}

bool TOrderCommands::runDiscount()
{
    const qint64 masterId = m_screen.SelectedOrder_ID();
    TDiscountRequest request;
    // SubTotal and Total both start from the value with delivery charges.
    request.SubTotal = TMoney::fromVariant(orderValue(QStringLiteral("Value_With_Delivery_Charges")));
    request.Total = request.SubTotal;
    const std::optional<TDiscountChoice> choice = m_dialogs.discount ? m_dialogs.discount(request) : std::nullopt;
    if (!choice)
        return false;
    // Exact money rounded half away from zero to the currency's decimals, never a formatted text read back.
    const TMoney amount = RoundMoney(choice->Discount, m_scope.Currency_Decimals);
    // The stored remarks join the entry text and the trimmed remarks: "Staff" and " birthday "
    // give "Staff - birthday".
    const QString remarks = choice->EntryText + QStringLiteral(" - ") + choice->Remarks.trimmed();
    // With two currency decimals a dialog amount of 12.345 is applied as 12.35.
    const TOrderFunctionResult result = engineCall(
        [&](TSharedOrderFunctionsHelper &engine) { return engine.ApplyDiscount(masterId, amount, remarks); }, masterId);
    if (!result.isOk())
        throw ERefused(result.Desc.toStdString());
    refreshed(QStringLiteral("The discount was saved, but refreshing the screen failed."));
    return true;
}

// ---- Edits of the order and its lines -----------------------------------------------------------------

bool TOrderCommands::runOrderRemarks()
{
    const qint64 masterId = m_screen.SelectedOrder_ID();
    const std::optional<QString> text =
        m_dialogs.notes ? m_dialogs.notes(orderValue(QStringLiteral("Master_Remarks")).toString()) : std::nullopt;
    if (!text)
        return false;
    const TOrderFunctionResult result = engineCall(
        [&](TSharedOrderFunctionsHelper &engine) { return engine.UpdateOrderRemarks(masterId, *text); }, masterId);
    if (!result.isOk())
        throw ERefused(result.Desc.toStdString());
    refreshed(QStringLiteral(
        "Order remarks were saved, but refreshing the screen failed. Do not repeat the update just to refresh."));
    return true;
}

bool TOrderCommands::runItemNote()
{
    const qint64 masterId = m_screen.SelectedOrder_ID();
    // The line's id is taken before the dialog and the refresh, and locateLine returns the cursor
    // to it afterwards.
    const qint64 detailId = currentDetailId();
    const std::optional<QString> text =
        m_dialogs.notes ? m_dialogs.notes(lineValue(QStringLiteral("Remarks")).toString()) : std::nullopt;
    if (!text)
        return false;
    const TOrderFunctionResult result = engineCall(
        [&](TSharedOrderFunctionsHelper &engine) { return engine.UpdateItemRemarks(masterId, detailId, *text); },
        masterId);
    if (!result.isOk())
        throw ERefused(result.Desc.toStdString());
    refreshed(QStringLiteral("Item remarks was saved, but refreshing the screen failed."));
    // Placed after refreshed, so the cursor moves on the refreshed lines.
    locateLine(detailId);
    return true;
}

bool TOrderCommands::runChangeSeat()
{
    const qint64 masterId = m_screen.SelectedOrder_ID();
    const qint64 detailId = currentDetailId();
    const std::optional<int> seat = m_dialogs.itemSeat ? m_dialogs.itemSeat() : std::nullopt;
    if (!seat)
        return false;
    const TOrderFunctionResult result = engineCall(
        [&](TSharedOrderFunctionsHelper &engine) { return engine.ChangeItemSeat(masterId, detailId, *seat); },
        masterId);
    if (!result.isOk())
        throw ERefused(result.Desc.toStdString());
    refreshed(QStringLiteral("Seat number was saved, but refreshing the screen failed."));
    locateLine(detailId);
    return true;
}

bool TOrderCommands::runPersonsCount()
{
    const qint64 masterId = m_screen.SelectedOrder_ID();
    const std::optional<int> persons = m_dialogs.personsCount
                                           ? m_dialogs.personsCount(orderValue(QStringLiteral("Order_Covers")).toInt())
                                           : std::nullopt;
    if (!persons)
        return false;
    const TOrderFunctionResult result = engineCall(
        [&](TSharedOrderFunctionsHelper &engine) { return engine.UpdatePersonsCount(masterId, *persons); }, masterId);
    if (!result.isOk())
        throw ERefused(result.Desc.toStdString());
    refreshed(QStringLiteral("Persons count was saved, but refreshing the screen failed."));
    return true;
}

bool TOrderCommands::runAssignDriver()
{
    const qint64 masterId = m_screen.SelectedOrder_ID();
    const std::optional<QString> driver = m_dialogs.driver ? m_dialogs.driver() : std::nullopt;
    if (!driver)
        return false;
    const TOrderFunctionResult result = engineCall(
        [&](TSharedOrderFunctionsHelper &engine) { return engine.AssignDriver(masterId, *driver); }, masterId);
    if (!result.isOk())
        throw ERefused(result.Desc.toStdString());
    refreshed(QStringLiteral("Driver assignment was saved, but refreshing the screen failed."));
    return true;
}

bool TOrderCommands::runChangeDeliveryCompany()
{
    const qint64 masterId = m_screen.SelectedOrder_ID();
    const std::optional<TDeliveryCompanyChoice> company =
        m_dialogs.deliveryCompany ? m_dialogs.deliveryCompany() : std::nullopt;
    if (!company)
        return false;
    // Entry 0 is the list's choose entry, so picking it is refused before the engine is called.
    if (company->EntryIndex < 1) {
        tell(QStringLiteral("Choose a delivery company."));
        return false;
    }
    TOrderCompanyDetails details;
    details.CompanyID = company->CompanyID;
    details.CompanyName = company->CompanyName;
    details.OrderReference = company->OrderReference;
    details.CustomerName = company->CustomerName;
    details.CustomerMobile = company->CustomerMobile;
    const TOrderFunctionResult result = engineCall(
        [&](TSharedOrderFunctionsHelper &engine) { return engine.ChangeDeliveryCompany(masterId, details); }, masterId);
    if (!result.isOk())
        throw ERefused(result.Desc.toStdString());
    refreshed(QStringLiteral("Delivery company was saved, but refreshing the screen failed."));
    return true;
}

bool TOrderCommands::runMoveItem()
{
    const qint64 source = m_screen.SelectedOrder_ID();
    const qint64 detailId = currentDetailId();
    const std::optional<qint64> destination = m_dialogs.moveItem ? m_dialogs.moveItem(source) : std::nullopt;
    if (!destination)
        return false;
    const TOrderFunctionResult result = engineCall(
        [&](TSharedOrderFunctionsHelper &engine) { return engine.MoveItem(source, *destination, detailId); }, source);
    if (!result.isOk())
        throw ERefused(result.Desc.toStdString());
    try {
        try {
            // Unlike the other notices, this text takes its time from the clock port through
            // text() rather than from an engine-given event time.
            const QString text = TNotificationText(m_scope.Report_Header, m_settings.clock)
                                     .line(QStringLiteral("One item of Order No. ") + QString::number(source))
                                     .line(QStringLiteral("was moved to Order No. ") + QString::number(*destination) +
                                           QStringLiteral(" by ") + m_scope.LoggedIn_Waiter_Name + QStringLiteral("."))
                                     .text();
            notify(text, QStringLiteral("MovingItem"));
        } catch (const std::exception &e) {
            tell(QStringLiteral("The item move was saved, but notification preparation/dispatch failed. Do not move "
                                "the item again.\n") +
                 why(e));
        }
        // The notice has its own catch, so a refresh failure is still told when the notice fails.
        refreshed(
            QStringLiteral("The item move was saved, but refreshing the screen failed. Do not move the item again."));
    } catch (const std::exception &e) {
        tell(QStringLiteral("The item move was saved, but completing the action failed. Do not move the item "
                            "again.\n") +
             why(e));
    }
    return true;
}

bool TOrderCommands::runVoidItem()
{
    // Voids the current line only; runVoidAllItems runs the same path for the whole order.
    return runVoid(false);
}

bool TOrderCommands::runVoidAllItems()
{
    return runVoid(true);
}

// Asks the engine first whether an approval is needed, asks for it only then, and voids in a
// second engine call; for all items the detail id passed is 0.
bool TOrderCommands::runVoid(bool allItems)
{
    const qint64 masterId = m_screen.SelectedOrder_ID();
    const qint64 detailId = allItems ? 0 : currentDetailId();
    bool requiresApproval = false;
    TOrderFunctionResult result = engineCall(
        [&](TSharedOrderFunctionsHelper &engine) {
            return engine.GetVoidRequirements(masterId, detailId, allItems, requiresApproval);
        },
        masterId);
    if (!result.isOk())
        throw ERefused(result.Desc.toStdString());
    TApprovalAnswer approval;
    if (requiresApproval) {
        approval = m_ports.approval(Approvals::VoidReasons, TRoleIds::Supervisor_VoidAfterKitchen);
        // A refused approval returns before anything is voided.
        if (!approval.Approved)
            return false;
    }
    TOrderVoidInfo info;
    result = engineCall(
        [&](TSharedOrderFunctionsHelper &engine) {
            // The approval's authorizer and reason go with the void; when no approval was asked
            // they are those of a default TApprovalAnswer.
            return allItems ? engine.VoidAllItems(masterId, approval.AuthorizedBy, approval.Reason, info)
                            : engine.VoidItem(masterId, detailId, approval.AuthorizedBy, approval.Reason, info);
        },
        masterId);
    if (!result.isOk())
        throw ERefused(result.Desc.toStdString());
    try {
        // The chit and the notice go out only when the voided items include kitchen ones; an empty
        // void-chit port counts as printed.
        if (info.HasKitchenItems) {
            // The void is committed with its chit; the chit goes to the printer now (see runKitchen).
            const TReceiptResult chit =
                m_settings.printVoidChit ? m_settings.printVoidChit(info) : TReceiptResult::Ok();
            if (!chit.isOk())
                tell(QStringLiteral("The void was saved, but kitchen printing failed. Do not void the items again.\n") +
                     chit.Desc);
            // The notice has its own catch, so a failed notice does not hide a refresh failure.
            try {
                notify(BuildVoidNotificationText(info.Context, info.Items, info.AllItems), QStringLiteral("Voiding"));
            } catch (const std::exception &e) {
                tell(QStringLiteral("The void was saved, but notification preparation/dispatch failed. Do not void "
                                    "the items again.\n") +
                     why(e));
            }
        }
        refreshed(QStringLiteral("The void was saved, but updating the view failed. Do not void the items again."));
    } catch (const std::exception &e) {
        tell(QStringLiteral("The void was saved, but updating the view failed. Do not void the items again.\n") +
             why(e));
    }
    // The void is stored by now, so every failure above leaves the result true.
    return true;
}

bool TOrderCommands::runReopen()
{
    const qint64 masterId = m_screen.SelectedOrder_ID();
    // A reopen always asks for approval, before the engine is called.
    const TApprovalAnswer approval = m_ports.approval(Approvals::ReOpenReasons, TRoleIds::Supervisor_ReOpenOrder);
    if (!approval.Approved)
        return false;
    TOrderReopenInfo info;
    const TOrderFunctionResult result = engineCall(
        [&](TSharedOrderFunctionsHelper &engine) {
            return engine.ReopenOrder(masterId, approval.AuthorizedBy, approval.Reason, info);
        },
        masterId);
    if (!result.isOk())
        throw ERefused(result.Desc.toStdString());
    try {
        try {
            // The notice carries the engine's event time and order sequence, not the clock port's
            // time.
            const QString text =
                TNotificationText(m_scope.Report_Header)
                    .line(QStringLiteral("Order No. ") + QString::number(info.OrderSequence) +
                          QStringLiteral(" was re-opened by ") + approval.AuthorizedBy + QStringLiteral("."))
                    .after(QStringLiteral("Reason: ") + approval.Reason)
                    .textAt(info.EventTime);
            notify(text, QStringLiteral("ReOpening"));
        } catch (const std::exception &e) {
            tell(QStringLiteral("The order was reopened, but notification preparation/dispatch failed. Do not reopen "
                                "it again.\n") +
                 why(e));
        }
        refreshed(QStringLiteral("The order was reopened, but refreshing the screen failed. Do not reopen it again."));
    } catch (const std::exception &e) {
        tell(QStringLiteral("The order was reopened, but completing the action failed. Do not reopen it again.\n") +
             why(e));
    }
    return true;
}

bool TOrderCommands::runForceClose()
{
    const qint64 masterId = m_screen.SelectedOrder_ID();
    // Passes 0 as the order to select and rebuilds the whole screen with InitScreen afterwards.
    const TOrderFunctionResult result =
        engineCall([&](TSharedOrderFunctionsHelper &engine) { return engine.ForceCloseOrder(masterId); }, 0);
    if (!result.isOk())
        throw ERefused(result.Desc.toStdString());
    try {
        // A failed rebuild is told, but the force close is stored and the command still returns
        // true.
        m_screen.InitScreen();
    } catch (const std::exception &e) {
        tell(QStringLiteral("The order was force closed, but refreshing the screen failed. Do not repeat the "
                            "close.\n") +
             why(e));
    }
    return true;
}
