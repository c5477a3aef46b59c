// The orders screen's command table and the closing of an order, on the demo outlet through the real engine: every
// refusal with its text before anything is asked or stored, the engine's own refusals, the steps after a stored
// change (print, notify, refresh) and the closing lock on every path.
#include "OrdersScreenFixture.h"
#include "screenforms/OrdersManagementUnit.h"
#include "screens/OrderCommands.h"
#include "support/ScriptedDialogs.h"

#include <QMenu>
#include <QPushButton>
#include <stdexcept>

using namespace OrderTestOutlet;

namespace {

const QDateTime Noon(QDate(2025, 3, 14), QTime(12, 0), Qt::UTC);
const QDateTime Evening(QDate(2025, 3, 14), QTime(21, 15));

struct Notice {
    QString kind;
    QString text;
};

} // namespace

class tst_OrderCommands : public OrdersScreenFixture
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { seedDemo(); }
    void init()
    {
        resetDemo();
        // A table an earlier test seated is free again.
        OrderTestOutlet::exec(m_db, QStringLiteral("UPDATE DinnerTables SET isOccupied = 0"));
        m_messages.clear();
        m_notices.clear();
        m_asked.clear();
        m_confirm = false;
        m_approval = TApprovalAnswer();
        m_postClose.clear();
        m_welcomes = 0;
        m_printAccountantCopy = false;
        m_paymentType.reset();
        m_single = nullptr;
        m_split = nullptr;
        m_postCloseAnswer = nullptr;
        m_discount.reset();
        m_addItem = TAddItemChoice();
        m_decimals = 2;
        m_serverNow = Noon;
        m_shownPrice.reset();
    }

    void refusals_data();
    void refusals();
    void engineRefusalShownUnchanged_data();
    void engineRefusalShownUnchanged();
    void dineInThroughTheTablePicker();
    void openCancelledOrUnsupported();
    void complimentaryNoticePerUnit();
    void promotionJudgedWhenTheItemIsAdded_data();
    void promotionJudgedWhenTheItemIsAdded();
    void voidAfterKitchenNeedsApproval();
    void voidBeforeKitchenSendsNothing();
    void reopenWithApproval();
    void discountRoundedToTheCurrency_data();
    void discountRoundedToTheCurrency();
    void checkPrintFailureStillRefreshes();
    void checkKeptByThePrinterIsTold();
    void kitchenChitFailure();
    void editsOfLinesKeepTheLine();
    void addedLinesEqualAFreshRead_data();
    void addedLinesEqualAFreshRead();

    void closeSingle();
    void closeBranches_data();
    void closeBranches();
    void closeRefusedReleasesTheLock();
    void failureAfterTheSettlementKeepsIt();
    void lockHeldByAnotherTerminal();
    void appliedDiscountNotice_data();
    void appliedDiscountNotice();
    void theScreensButtonsAndMenus();

private:
    std::unique_ptr<TOrdersManagementController> screen(int kind = 0);
    // Stand-ins for every dialog: each records its name in m_asked and answers from the test's members.
    TOrderCommandDialogs dialogs();
    void addDemoLine(qint64 masterId, qint64 detailId, bool printed = false,
                     const QString &taxed = QStringLiteral("50"));
    // A takeaway order with one line sent to the kitchen, through the commands; the order's id.
    qint64 sentOrder(TOrdersManagementController &c, int kind = TOrderKind::Takeaway);
    // A payment taken before the close, with an id of its own beside the counter's.
    void addPaymentRow(qint64 masterId, TMoney amount)
    {
        OrderTestOutlet::exec(m_db, QStringLiteral("INSERT INTO OrdersPayments (Customer_ID, Restaurant_ID, Outlet_ID, "
                                                   "Master_ID, Payment_ID, Working_Date, Order_PayOption, Account_ID, "
                                                   "Account_Name, Amount) VALUES (%1, %2, %3, %4, %5, '2025-03-14', "
                                                   "'Card', 10301001, 'Card Terminal', %6)")
                                        .arg(m_demo.customerId)
                                        .arg(m_demo.restaurantId)
                                        .arg(m_demo.outletId)
                                        .arg(masterId)
                                        .arg(900000 + masterId)
                                        .arg(amount.toDbText()));
    }
    QString status(qint64 masterId) const
    {
        return scalar(QStringLiteral("SELECT Financial_Status FROM OrdersMaster WHERE Master_ID = %1").arg(masterId))
            .toString()
            .trimmed();
    }
    QStringList noticeKinds() const
    {
        QStringList kinds;
        for (const Notice &n : m_notices)
            kinds << n.kind;
        return kinds;
    }

    QStringList m_messages;
    QList<Notice> m_notices;
    QStringList m_asked;
    bool m_confirm = false;
    TApprovalAnswer m_approval;
    QStringList m_postClose;
    int m_welcomes = 0;
    bool m_printAccountantCopy = false;
    // Answers of the stand-ins.
    std::optional<TPaymentTypeChoice> m_paymentType;
    std::function<std::optional<TSinglePaymentChoice>(const TSinglePaymentRequest &)> m_single;
    std::function<std::optional<TSplitPaymentChoice>(const TSplitPaymentRequest &)> m_split;
    std::function<QString(int, qint64)> m_postCloseAnswer;
    std::optional<TDiscountChoice> m_discount;
    TAddItemChoice m_addItem;
    int m_decimals = 2;
    // The database server's clock, and the price the add-item dialog was opened with.
    QDateTime m_serverNow = Noon;
    std::optional<TMoney> m_shownPrice;
};

std::unique_ptr<TOrdersManagementController> tst_OrderCommands::screen(int kind)
{
    TOrdersScreenSettings settings;
    settings.serverUtcClock = [this] { return m_serverNow; };
    settings.Currency_Symbol_PL = QStringLiteral("SAR");
    TControllerPorts ports;
    ports.message = [this](const QString &text, TMessageKind) { m_messages << text; };
    ports.confirm = [this](const QString &question) {
        m_asked << QStringLiteral("confirm ") + question;
        return m_confirm;
    };
    ports.approve = [this](const QString &category, const QString &role) {
        m_asked << QStringLiteral("approve %1 %2").arg(category, role);
        return m_approval;
    };
    ports.notify = [this](const QString &message, const QString &kind, TNotificationDone) {
        m_notices.append({kind, message});
    };
    TTerminalScope s = scope();
    s.Report_Header = QStringLiteral("Olive & Ember Grill");
    s.Currency_Decimals = m_decimals;
    auto c = std::make_unique<TOrdersManagementController>(s, m_engine.get(), settings, ports, TOrdersScreenDisplays());
    c->SetInitialOrderKind(kind);
    c->commands()->setDialogs(dialogs());
    TOrderCommandSettings commandSettings;
    commandSettings.clock = [] { return Evening; };
    commandSettings.PrintAccountantCopy = m_printAccountantCopy;
    commandSettings.writeWelcome = [this] { ++m_welcomes; };
    c->commands()->setSettings(commandSettings);
    return c;
}

TOrderCommandDialogs tst_OrderCommands::dialogs()
{
    TOrderCommandDialogs d;
    d.chooseOrderKind = [this]() -> std::optional<int> {
        m_asked << QStringLiteral("orderKind");
        return std::nullopt;
    };
    d.chooseTable = [this]() -> std::optional<TTableChoice> {
        m_asked << QStringLiteral("table");
        return TTableChoice{2001, QStringLiteral("Main Hall"), QStringLiteral("T1"), 2};
    };
    d.deliveryCompany = [this]() -> std::optional<TDeliveryCompanyChoice> {
        m_asked << QStringLiteral("company");
        return TDeliveryCompanyChoice{1,
                                      1,
                                      QStringLiteral("QuickBite Delivery"),
                                      QStringLiteral("QB-77"),
                                      QStringLiteral("Lina"),
                                      QStringLiteral("0501234567")};
    };
    d.addItem = [this](const TMenuItem &, TAddItemChoice &choice) {
        m_asked << QStringLiteral("addItem");
        const TMoney price = choice.SelectedPrice;
        m_shownPrice = price;
        choice = m_addItem;
        choice.SelectedPrice = price;
        return true;
    };
    d.orderSummary = [this](qint64) { m_asked << QStringLiteral("summary"); };
    d.extraFees = [this](const TExtraFeesRequest &) -> std::optional<TExtraFeesChoice> {
        m_asked << QStringLiteral("fees");
        return std::nullopt;
    };
    d.tips = [this](TMoney) -> std::optional<TMoney> {
        m_asked << QStringLiteral("tips");
        return std::nullopt;
    };
    d.discount = [this](const TDiscountRequest &) {
        m_asked << QStringLiteral("discount");
        return m_discount;
    };
    d.notes = [this](const QString &preset) -> std::optional<QString> {
        m_asked << QStringLiteral("notes");
        return preset + QStringLiteral(" no onions");
    };
    d.itemSeat = [this]() -> std::optional<int> {
        m_asked << QStringLiteral("seat");
        return 3;
    };
    d.moveItem = [this](qint64) -> std::optional<qint64> {
        m_asked << QStringLiteral("move");
        return std::nullopt;
    };
    d.personsCount = [this](int) -> std::optional<int> {
        m_asked << QStringLiteral("persons");
        return 4;
    };
    d.driver = [this]() -> std::optional<QString> {
        m_asked << QStringLiteral("driver");
        return std::nullopt;
    };
    d.paymentType = [this]() {
        m_asked << QStringLiteral("paymentType");
        return m_paymentType;
    };
    d.closeSingle = [this](const TSinglePaymentRequest &request) -> std::optional<TSinglePaymentChoice> {
        m_asked << QStringLiteral("closeSingle ") + request.Total.toString(2);
        return m_single ? m_single(request) : std::nullopt;
    };
    d.splitPayment = [this](const TSplitPaymentRequest &request) -> std::optional<TSplitPaymentChoice> {
        m_asked << QStringLiteral("split %1 %2").arg(request.MasterID).arg(request.Total.toString(2));
        return m_split ? m_split(request) : std::nullopt;
    };
    d.postCloseOutputs = [this](int kind, qint64 masterId) {
        m_postClose << QStringLiteral("%1 %2").arg(kind).arg(masterId);
        return m_postCloseAnswer ? m_postCloseAnswer(kind, masterId) : QString();
    };
    return d;
}

void tst_OrderCommands::addDemoLine(qint64 masterId, qint64 detailId, bool printed, const QString &taxed)
{
    OrderTestOutlet::exec(
        m_db, QStringLiteral("INSERT INTO OrdersDetails (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Detail_ID, "
                             "Working_Date, Added_DateTime, Added_By, Category_ID, Item_ID, Item_Name_PL, Item_Cost, "
                             "Item_Price, Item_Selective_Tax_Amount, Item_TaxedPrice, isPrinted, isSent) VALUES (%1, "
                             "%2, %3, %4, %5, '2025-03-14', LOCALTIMESTAMP, 'Sami Nasser', 101, 1001, 'Hummus', 0, "
                             "%6, 0, %6, %7, %7)")
                  .arg(m_demo.customerId)
                  .arg(m_demo.restaurantId)
                  .arg(m_demo.outletId)
                  .arg(masterId)
                  .arg(detailId)
                  .arg(taxed)
                  .arg(printed ? 1 : 0));
}

qint64 tst_OrderCommands::sentOrder(TOrdersManagementController &c, int kind)
{
    c.SetInitialOrderKind(kind);
    c.InitScreen();
    m_addItem = TAddItemChoice();
    if (!c.OpenNewOrder() || !c.AddItemToOrder(0) || !c.SendToKitchen())
        return 0;
    return c.SelectedOrder_ID();
}

// ---- The command table ------------------------------------------------------------------------------

void tst_OrderCommands::refusals_data()
{
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("missingRole");
    QTest::addColumn<QString>("message");

    using O = TOrderCommand;
    const QString none;
    const QString locked = QStringLiteral("This CorvaneMenu order is already fully paid and cannot be modified.");
    auto row = [](const char *name, O command, const char *setup, const QString &role, const QString &message) {
        QTest::newRow(name) << int(command) << QString::fromLatin1(setup) << role << message;
    };
    row("open: no role", O::Open, "dinein", TRoleIds::Waiter_OpenNewOrder, QStringLiteral("No Privilege!"));
    row("kitchen: no role", O::Kitchen, "dinein", TRoleIds::Waiter_SendToKitchen, QStringLiteral("No Privilege!"));
    row("kitchen: no order", O::Kitchen, "none", none, QStringLiteral("There Are No Orders To Send To Kitchen!"));
    row("check: no role", O::Check, "dinein", TRoleIds::Cashier_PrintCustomerCheck, QStringLiteral("No Privilege!"));
    row("check: takeaway", O::Check, "takeaway", none,
        QStringLiteral("Pro-Forma Check is available only for Dine-In and Direct Delivery orders."));
    row("close: no role", O::Close, "dinein", TRoleIds::Cashier_CanCloseOrder, QStringLiteral("No Privilege!"));
    row("close: no order", O::Close, "none", none, QStringLiteral("There Are No Orders To Close!"));
    row("info: no order", O::Info, "none", none, QStringLiteral("Orders List is Empty!"));
    row("fees: no role", O::Fees, "dinein", TRoleIds::Waiter_AddItemToOrder, QStringLiteral("No Privilege!"));
    row("fees: no order", O::Fees, "none", none, QStringLiteral("There is no order to manage extra fees."));
    row("fees: checked order", O::Fees, "check", none,
        QStringLiteral("Extra fees can only be modified while the order is Open."));
    row("tip: no role", O::Tip, "dinein", TRoleIds::Cashier_CanCloseOrder, QStringLiteral("No Privilege!"));
    row("tip: no order says nothing", O::Tip, "none", none, QString());
    row("discount: no role", O::Discount, "dinein", TRoleIds::Supervisor_GiveDiscount, QStringLiteral("No Privilege!"));
    row("discount: no order", O::Discount, "none", none, QStringLiteral("There is no order to discount."));
    row("discount: checked order", O::Discount, "check", none, QStringLiteral("The order is no longer Open."));
    row("discount: no lines", O::Discount, "empty", none, QStringLiteral("The order has no items."));
    row("discount: paid online order", O::Discount, "locked", none, locked);
    row("remarks: no order", O::OrderRemarks, "none", none, QStringLiteral("There is no order to add remarks to."));
    row("remarks: checked order", O::OrderRemarks, "check", none, QStringLiteral("The order is no longer Open."));
    row("remarks: paid online order", O::OrderRemarks, "locked", none, locked);
    row("seat: no order", O::ChangeSeat, "none", none, QStringLiteral("There is no order to change."));
    row("seat: paid online order", O::ChangeSeat, "locked", none, locked);
    row("seat: no lines", O::ChangeSeat, "empty", none, QStringLiteral("There are no items in this order."));
    row("seat: checked order", O::ChangeSeat, "check", none, QStringLiteral("The order is no longer Open."));
    row("seat: takeaway", O::ChangeSeat, "takeaway", none, QStringLiteral("This is not a Dine In order."));
    row("move: no role", O::MoveItem, "dinein", TRoleIds::Supervisor_MoveItem, QStringLiteral("No Privilege!"));
    row("move: no lines", O::MoveItem, "empty", none, QStringLiteral("Choose an order item to move."));
    row("move: checked order", O::MoveItem, "check", none, QStringLiteral("The order is no longer Open."));
    row("move: takeaway", O::MoveItem, "takeaway", none, QStringLiteral("This is not a Dine In order."));
    row("note: no order", O::ItemNote, "none", none, QStringLiteral("There is no order to change."));
    row("note: paid online order", O::ItemNote, "locked", none, locked);
    row("note: no lines", O::ItemNote, "empty", none, QStringLiteral("There are no items in this order."));
    row("note: checked order", O::ItemNote, "check", none, QStringLiteral("The order is no longer Open."));
    row("note: printed line", O::ItemNote, "printed", none,
        QStringLiteral("The item has already been printed for the kitchen."));
    row("void: paid online order", O::VoidItem, "locked", none, locked);
    row("void: no order", O::VoidItem, "none", none, QStringLiteral("There is no order to void from."));
    row("void: no lines", O::VoidItem, "empty", none, QStringLiteral("There is no item to void."));
    row("void all: paid online order", O::VoidAllItems, "locked", none, locked);
    row("void all: no order", O::VoidAllItems, "none", none, QStringLiteral("There is no order to void from."));
    row("reopen: no order", O::Reopen, "none", none, QStringLiteral("There is no order to reopen."));
    row("reopen: open order", O::Reopen, "dinein", none, QStringLiteral("The order is already Open."));
    row("reopen: with payments", O::Reopen, "checkPaid", none,
        QStringLiteral("This order has financial records and cannot be reopened."));
    row("force close: no order", O::ForceClose, "none", none, QStringLiteral("There is no order to force close."));
    row("persons: no order", O::PersonsCount, "none", none, QStringLiteral("There is no order to change."));
    row("persons: paid online order", O::PersonsCount, "locked", none, locked);
    row("persons: checked order", O::PersonsCount, "check", none, QStringLiteral("The order is no longer Open."));
    row("persons: takeaway", O::PersonsCount, "takeaway", none, QStringLiteral("This is not a Dine In order."));
    row("driver: no order", O::AssignDriver, "none", none, QStringLiteral("There is no order to change."));
    row("driver: paid online order", O::AssignDriver, "locked", none, locked);
    row("driver: dine-in", O::AssignDriver, "dinein", none, QStringLiteral("This is not a Direct Delivery order."));
    row("company: no role", O::ChangeDeliveryCompany, "dinein", TRoleIds::Waiter_OpenNewOrder,
        QStringLiteral("No Privilege!"));
    row("company: no order", O::ChangeDeliveryCompany, "none", none, QStringLiteral("There is no order to change."));
    row("company: paid online order", O::ChangeDeliveryCompany, "locked", none, locked);
    row("company: checked order", O::ChangeDeliveryCompany, "check", none,
        QStringLiteral("The order is no longer Open."));
    row("company: dine-in", O::ChangeDeliveryCompany, "dinein", none,
        QStringLiteral("This is not a Delivery Company order."));
}

void tst_OrderCommands::refusals()
{
    QFETCH(int, command);
    QFETCH(QString, setup);
    QFETCH(QString, missingRole);
    QFETCH(QString, message);

    m_roles << TRoleIds::Cashier_PrintCustomerCheck << TRoleIds::Supervisor_GiveDiscount
            << TRoleIds::Supervisor_MoveItem;
    m_roles.removeAll(missingRole);
    const qint64 order = 501;
    if (setup == QLatin1String("dinein") || setup == QLatin1String("printed")) {
        addDemoOrder(order, TOrderKind::DineIn);
        addDemoLine(order, 9001, setup == QLatin1String("printed"));
    } else if (setup == QLatin1String("takeaway")) {
        addDemoOrder(order, TOrderKind::Takeaway);
        addDemoLine(order, 9001);
    } else if (setup == QLatin1String("check")) {
        addDemoOrder(order, TOrderKind::DineIn, TFinancialStatus::Check);
        addDemoLine(order, 9001);
    } else if (setup == QLatin1String("checkPaid")) {
        addDemoOrder(order, TOrderKind::DineIn, TFinancialStatus::Check, 1, QStringLiteral("Sami Nasser"),
                     QStringLiteral("50"));
        addDemoLine(order, 9001);
        addDemoPayment(order, QStringLiteral("20"));
    } else if (setup == QLatin1String("empty")) {
        addDemoOrder(order, TOrderKind::DineIn);
    } else if (setup == QLatin1String("locked")) {
        addDemoOrder(order, TOrderKind::DineIn, TFinancialStatus::Open, 3, QStringLiteral("Sami Nasser"),
                     QStringLiteral("50"));
        addDemoLine(order, 9001);
        addDemoPayment(order, QStringLiteral("50"));
    }
    auto c = screen();
    c->InitScreen();
    const QString before = status(order);
    const int lines = scalar(QStringLiteral("SELECT COUNT(*) FROM OrdersDetails WHERE isVoided = 0")).toInt();

    QVERIFY(!c->commands()->Execute(TOrderCommand(command)));
    QCOMPARE(m_messages, message.isEmpty() ? QStringList() : QStringList{message});
    // Nothing was asked and nothing changed.
    QCOMPARE(m_asked, QStringList());
    QCOMPARE(m_notices.size(), 0);
    QCOMPARE(status(order), before);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM OrdersDetails WHERE isVoided = 0")).toInt(), lines);
}

void tst_OrderCommands::engineRefusalShownUnchanged_data()
{
    QTest::addColumn<int>("command");
    QTest::newRow("force close of an order with lines") << int(TOrderCommand::ForceClose);
    // The screen lets a paid online order go to the kitchen; the engine refuses an order with payments.
    QTest::newRow("kitchen of a paid online order") << int(TOrderCommand::Kitchen);
}

void tst_OrderCommands::engineRefusalShownUnchanged()
{
    QFETCH(int, command);
    addDemoOrder(501, TOrderKind::DineIn, TFinancialStatus::Open, 3, QStringLiteral("Sami Nasser"),
                 QStringLiteral("50"));
    addDemoLine(501, 9001);
    addDemoPayment(501, QStringLiteral("50"));
    auto c = screen();
    c->InitScreen();
    QVERIFY(!c->commands()->Execute(TOrderCommand(command)));

    // The same call again, straight to the engine, gives the text the screen must have shown unchanged.
    TOrderFunctionResult direct;
    TOrderKitchenSendInfo info;
    direct = TOrderCommand(command) == TOrderCommand::ForceClose ? m_engine->ForceCloseOrder(501)
                                                                 : m_engine->SendToKitchen(501, info);
    QVERIFY(!direct.isOk());
    QCOMPARE(m_messages, QStringList{direct.Desc});
    QCOMPARE(status(501), TFinancialStatus::Open);
}

void tst_OrderCommands::dineInThroughTheTablePicker()
{
    auto c = screen(TOrderKind::DineIn);
    c->InitScreen();
    QVERIFY(c->OpenNewOrder());
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
    QCOMPARE(m_asked, QStringList{QStringLiteral("table")});
    const qint64 order = c->SelectedOrder_ID();
    QVERIFY(order > 0);
    QCOMPARE(c->SelectedOrder_Kind(), TOrderKind::DineIn);
    QCOMPARE(c->currentOrderValue(QStringLiteral("Master_ID")).toLongLong(), order);
    QCOMPARE(scalar(QStringLiteral("SELECT DT_ID FROM OrdersMaster WHERE Master_ID = %1").arg(order)).toLongLong(),
             2001);
    QCOMPARE(scalar(QStringLiteral("SELECT Order_Covers FROM OrdersMaster WHERE Master_ID = %1").arg(order)).toInt(),
             2);
    QVERIFY(scalar(QStringLiteral("SELECT isOccupied FROM DinnerTables WHERE DT_ID = 2001")).toBool());

    // The persons count and the seat of a line go through their dialogs and stay on the same line.
    QVERIFY(c->AddItemToOrder(0));
    QVERIFY(c->commands()->Execute(TOrderCommand::PersonsCount));
    QCOMPARE(scalar(QStringLiteral("SELECT Order_Covers FROM OrdersMaster WHERE Master_ID = %1").arg(order)).toInt(),
             4);
    QVERIFY(c->commands()->Execute(TOrderCommand::ChangeSeat));
    QCOMPARE(scalar(QStringLiteral("SELECT Seat_No FROM OrdersDetails WHERE Master_ID = %1").arg(order)).toInt(), 3);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
}

void tst_OrderCommands::openCancelledOrUnsupported()
{
    auto c = screen(TOrderKind::None);
    c->InitScreen();
    // The order-kind dialog cancelled: nothing opens, nothing is said.
    QVERIFY(!c->OpenNewOrder());
    QCOMPARE(m_asked, QStringList{QStringLiteral("orderKind")});
    QVERIFY(m_messages.isEmpty());
    c->commands()->dialogs().chooseOrderKind = [] { return std::optional<int>(5); };
    QVERIFY(!c->OpenNewOrder());
    QCOMPARE(m_messages, QStringList{QStringLiteral("Choose a supported order kind.")});
    // A delivery-company order takes the company dialog's entry.
    c->ChooseOrderKindFilter(4); // "Delivery Companies"
    QVERIFY(c->OpenNewOrder());
    QCOMPARE(scalar(QStringLiteral("SELECT Company_ID FROM OrdersMaster")).toLongLong(), 1);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM OrdersMaster")).toInt(), 1);
}

void tst_OrderCommands::complimentaryNoticePerUnit()
{
    m_roles << TRoleIds::Supervisor_AddComplimentaryItem;
    auto c = screen(TOrderKind::Takeaway);
    c->InitScreen();
    QVERIFY(c->OpenNewOrder());
    m_addItem.Quantity = 3;
    m_addItem.Complimentary = true;
    QVERIFY(c->AddItemToOrder(1));
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
    QCOMPARE(noticeKinds(), QStringList(3, QStringLiteral("ComplimentaryItem")));
    const QString name = c->items()[1].Item_Name_PL;
    const QStringList lines = m_notices.first().text.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.mid(0, 4),
             (QStringList{QStringLiteral("Olive & Ember Grill"), QStringLiteral("Complimentary Item: ") + name,
                          QStringLiteral("was added to Order No. 1"), QStringLiteral("by Sami Nasser.")}));
    QVERIFY(lines.value(4).startsWith(QStringLiteral("Date: ")));
    // The added item's line is the current one.
    const int line = c->commands()->currentLine();
    QVERIFY(line >= 0);
    QCOMPARE(c->lines().value(line, QStringLiteral("Item_ID")).toLongLong(), c->items()[1].Item_ID);
}

// The tiles of a category are read once; a promotion that starts or ends while they stay on the screen is judged
// when the item is added, for the price the dialog shows and the price of the line alike.
void tst_OrderCommands::promotionJudgedWhenTheItemIsAdded_data()
{
    QTest::addColumn<QString>("windowStart"); // today's promotion window, an hour long (server time, no offset)
    QTest::addColumn<bool>("atLoad");
    QTest::addColumn<bool>("atAdd");
    QTest::newRow("starts after the tiles were read") << "12:30" << false << true;
    QTest::newRow("ends after the tiles were read") << "11:15" << true << false;
}

void tst_OrderCommands::promotionJudgedWhenTheItemIsAdded()
{
    QFETCH(QString, windowStart);
    QFETCH(bool, atLoad);
    QFETCH(bool, atAdd);
    auto c = screen(TOrderKind::Takeaway);
    c->InitScreen();
    QVERIFY(!c->items().isEmpty());
    const qint64 itemId = c->items()[0].Item_ID;
    OrderTestOutlet::exec(m_db, QStringLiteral("UPDATE MenusItems SET Under_Promotion = 1, Promotion_Full_Day = 0, "
                                               "Promotion_Start_Time = '2020-01-01 %1', Promotion_Duration = 60, "
                                               "Promotion_Price = 1.5, Promotion_Taxed_Price = 1.75 "
                                               "WHERE Item_ID = %2")
                                    .arg(windowStart)
                                    .arg(itemId));
    c->LoadCategoryItems(c->currentCategory());
    QCOMPARE(c->items()[0].Item_ID, itemId);
    QCOMPARE(c->items()[0].Active_Promotion, atLoad);
    const TMoney regular = c->items()[0].Taxed_Price;
    const TMoney regularBase = c->items()[0].Price;
    const TMoney promotion = *TMoney::parse(QStringLiteral("1.75"));
    const TMoney promotionBase = *TMoney::parse(QStringLiteral("1.5"));

    m_serverNow = Noon.addSecs(45 * 60); // 12:45
    QVERIFY(c->OpenNewOrder());
    QVERIFY(c->AddItemToOrder(0));
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
    QCOMPARE(m_shownPrice, std::optional<TMoney>(atAdd ? promotion : regular));
    QCOMPARE(TMoney::fromVariant(
                 scalar(QStringLiteral("SELECT Item_Price FROM OrdersDetails WHERE Item_ID = %1").arg(itemId))),
             atAdd ? promotionBase : regularBase);
}

void tst_OrderCommands::voidAfterKitchenNeedsApproval()
{
    auto c = screen();
    const qint64 order = sentOrder(*c);
    QVERIFY(order > 0);
    m_asked.clear();

    // Refused approval: the command ends without a word.
    QVERIFY(!c->commands()->Execute(TOrderCommand::VoidItem));
    QCOMPARE(m_asked, QStringList{QStringLiteral("approve Void Reasons Supervisor_VoidAfterKitchen")});
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM OrdersDetails")).toInt(), 1);

    m_approval = {true, QStringLiteral("Maha Karim"), QStringLiteral("Wrong item")};
    QVERIFY(c->commands()->Execute(TOrderCommand::VoidItem));
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM OrdersDetails")).toInt(), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT Void_By FROM AfterKitchenVoids")).toString().trimmed(),
             QStringLiteral("Maha Karim"));
    QCOMPARE(noticeKinds(), QStringList{QStringLiteral("Voiding")});
    QVERIFY(m_notices.first().text.contains(QStringLiteral("Maha Karim")));
    QCOMPARE(c->SelectedOrder_ID(), order);
}

void tst_OrderCommands::voidBeforeKitchenSendsNothing()
{
    auto c = screen(TOrderKind::Takeaway);
    c->InitScreen();
    QVERIFY(c->OpenNewOrder());
    QVERIFY(c->AddItemToOrder(0));
    QVERIFY(c->AddItemToOrder(1));
    m_asked.clear();
    QVERIFY(c->commands()->Execute(TOrderCommand::VoidAllItems));
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
    QCOMPARE(m_asked, QStringList()); // no approval for lines the kitchen never saw
    QCOMPARE(m_notices.size(), 0);
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM OrdersDetails")).toInt(), 0);
}

void tst_OrderCommands::reopenWithApproval()
{
    addDemoOrder(501, TOrderKind::Takeaway, TFinancialStatus::Check);
    addDemoLine(501, 9001);
    auto c = screen();
    c->InitScreen();
    QVERIFY(!c->commands()->Execute(TOrderCommand::Reopen)); // the approval refused
    QCOMPARE(status(501), TFinancialStatus::Check);

    m_approval = {true, QStringLiteral("Maha Karim"), QStringLiteral("Guest came back")};
    QVERIFY(c->commands()->Execute(TOrderCommand::Reopen));
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
    QCOMPARE(status(501), TFinancialStatus::Open);
    QCOMPARE(noticeKinds(), QStringList{QStringLiteral("ReOpening")});
    const QStringList lines = m_notices.first().text.split(QStringLiteral("\r\n"));
    QCOMPARE(lines.value(1), QStringLiteral("Order No. 501 was re-opened by Maha Karim."));
    QCOMPARE(lines.last(), QStringLiteral("Reason: Guest came back"));
    QCOMPARE(c->currentOrderValue(QStringLiteral("Financial_Status")).toString().trimmed(), TFinancialStatus::Open);
}

void tst_OrderCommands::discountRoundedToTheCurrency_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("dialog");
    QTest::addColumn<QString>("stored");
    QTest::newRow("two decimals") << 2 << "12.3456"
                                  << "12.35";
    QTest::newRow("half away from zero") << 2 << "1.005"
                                         << "1.01";
    QTest::newRow("three decimals keep the third") << 3 << "7.1255"
                                                   << "7.126";
}

void tst_OrderCommands::discountRoundedToTheCurrency()
{
    QFETCH(int, decimals);
    QFETCH(QString, dialog);
    QFETCH(QString, stored);
    m_roles << TRoleIds::Supervisor_GiveDiscount;
    m_context.Currency_Decimals = decimals;
    addDemoOrder(501, TOrderKind::DineIn);
    addDemoLine(501, 9001);
    QVERIFY(m_engine->RecalculateOrder(501).isOk());
    m_decimals = decimals;
    auto c = screen();
    c->InitScreen();
    m_discount =
        TDiscountChoice{TMoney::parse(dialog).value(), QStringLiteral("Loyal guest"), QStringLiteral("  regular  ")};
    QVERIFY(c->commands()->Execute(TOrderCommand::Discount));
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
    QCOMPARE(money(m_db, QStringLiteral("SELECT Discount FROM OrdersMaster WHERE Master_ID = 501")),
             TMoney::parse(stored).value());
    QCOMPARE(scalar(QStringLiteral("SELECT Discount_Remarks FROM OrdersMaster WHERE Master_ID = 501")).toString(),
             QStringLiteral("Loyal guest - regular"));
    // The list shows the stored discount at once.
    QCOMPARE(TMoney::fromVariant(c->currentOrderValue(QStringLiteral("Discount"))), TMoney::parse(stored).value());
}

void tst_OrderCommands::checkPrintFailureStillRefreshes()
{
    m_roles << TRoleIds::Cashier_PrintCustomerCheck;
    addDemoOrder(501, TOrderKind::DineIn);
    addDemoLine(501, 9001, true);
    auto c = screen();
    c->InitScreen();
    // The receipt module stores "Check" before it prints; here the printer then fails.
    c->commands()->setPrintReceipt(
        [this](qint64 masterId, TReceiptPaperSize paper, TReceiptPurpose purpose, const TPaperNotice &) {
            m_asked << QStringLiteral("print %1 %2 %3").arg(masterId).arg(int(paper)).arg(int(purpose));
            OrderTestOutlet::exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Financial_Status = 'Check'"));
            return TReceiptResult{QStringLiteral("Error"),
                                  QStringLiteral("The order status was saved as Check, but printing failed.")};
        });
    QVERIFY(!c->commands()->Execute(TOrderCommand::Check));
    QCOMPARE(m_asked, QStringList{QStringLiteral("print 501 %1 %2").arg(int(rpsThermal)).arg(int(rpCustomerCheck))});
    QCOMPARE(m_messages, QStringList{QStringLiteral("The order status was saved as Check, but printing failed.")});
    QCOMPARE(c->currentOrderValue(QStringLiteral("Financial_Status")).toString().trimmed(), TFinancialStatus::Check);
}

void tst_OrderCommands::checkKeptByThePrinterIsTold()
{
    // The check is on its way once the status is stored: the command is done at once, and should the printer keep it
    // in its queue the cashier is told later, with the check's own heading.
    m_roles << TRoleIds::Cashier_PrintCustomerCheck;
    addDemoOrder(501, TOrderKind::DineIn);
    addDemoLine(501, 9001, true);
    auto c = screen();
    c->InitScreen();
    TPaperNotice notice;
    c->commands()->setPrintReceipt([&](qint64, TReceiptPaperSize, TReceiptPurpose, const TPaperNotice &given) {
        OrderTestOutlet::exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Financial_Status = 'Check'"));
        notice = given;
        return TReceiptResult::Ok();
    });
    QVERIFY(c->commands()->Execute(TOrderCommand::Check));
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(notice.Waiting, QStringLiteral("The check has not printed yet."));
    QCOMPARE(c->currentOrderValue(QStringLiteral("Financial_Status")).toString().trimmed(), TFinancialStatus::Check);
}

void tst_OrderCommands::kitchenChitFailure()
{
    // The engine stores the send with its chit and prints nothing; the command hands the chit to the printer and
    // goes on. A chit that cannot even be made is told at once, pointing at a kitchen reprint.
    m_context.PrintingOptions = PrintingOption::ReceiptPrinter;
    QList<TOrderKitchenSendInfo> chits;
    auto c = screen(TOrderKind::Takeaway);
    c->commands()->settings().printKitchenChit = [&chits](const TOrderKitchenSendInfo &info) {
        chits << info;
        return chits.size() == 1 ? TReceiptResult::Ok()
                                 : TReceiptResult::Invalid(QStringLiteral("The captured kitchen datasets are closed."));
    };
    c->InitScreen();
    QVERIFY(c->OpenNewOrder());
    QVERIFY(c->AddItemToOrder(0));
    QVERIFY(c->SendToKitchen());
    QCOMPARE(chits.size(), 1);
    QVERIFY(!chits.first().ChitID.isEmpty());
    QVERIFY(chits.first().ItemsSnapshot && chits.first().ItemsSnapshot->rowCount() == 1);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
    QCOMPARE(c->lines().value(0, QStringLiteral("K_Text")).toString(), QStringLiteral("Y"));

    QVERIFY(c->AddItemToOrder(1));
    QVERIFY(c->SendToKitchen());
    QCOMPARE(m_messages, QStringList{QStringLiteral("The kitchen send was saved, but local printing failed. Do not "
                                                    "send the order again; arrange a kitchen reprint.\nThe captured "
                                                    "kitchen datasets are closed.")});
}

void tst_OrderCommands::editsOfLinesKeepTheLine()
{
    auto c = screen(TOrderKind::Takeaway);
    c->InitScreen();
    QVERIFY(c->OpenNewOrder());
    QVERIFY(c->AddItemToOrder(0));
    QVERIFY(c->AddItemToOrder(1));
    QCOMPARE(c->lines().rowCount(), 2);
    const int row = c->lines().value(0, QStringLiteral("Item_ID")).toLongLong() == c->items()[1].Item_ID ? 0 : 1;
    c->commands()->setCurrentLine(row);
    const qint64 detail = c->lines().value(row, QStringLiteral("Detail_ID")).toLongLong();
    QVERIFY(c->commands()->Execute(TOrderCommand::ItemNote));
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
    QCOMPARE(c->lines().value(c->commands()->currentLine(), QStringLiteral("Detail_ID")).toLongLong(), detail);
    QCOMPARE(scalar(QStringLiteral("SELECT Remarks FROM OrdersDetails WHERE Detail_ID = %1").arg(detail))
                 .toString()
                 .trimmed(),
             QStringLiteral("no onions"));
    // The order's remarks through the same notes dialog.
    QVERIFY(c->commands()->Execute(TOrderCommand::OrderRemarks));
    QCOMPARE(c->currentOrderValue(QStringLiteral("Master_Remarks")).toString().trimmed(), QStringLiteral("no onions"));
}

void tst_OrderCommands::addedLinesEqualAFreshRead_data()
{
    QTest::addColumn<QString>("before");
    QTest::newRow("a new order") << "";
    QTest::newRow("after a kitchen send") << "kitchen";
    QTest::newRow("with a discount") << "discount";
    QTest::newRow("a line written by another till") << "another till";
}

// An add places the lines it wrote among those shown instead of reading the order again: what is shown after each
// add must be exactly what a fresh read of the database shows, lines and totals, in the same order.
void tst_OrderCommands::addedLinesEqualAFreshRead()
{
    QFETCH(QString, before);
    m_roles << TRoleIds::Supervisor_GiveDiscount << TRoleIds::Supervisor_AddComplimentaryItem;
    auto c = screen(TOrderKind::Takeaway);
    c->InitScreen();
    QVERIFY(c->OpenNewOrder());
    const qint64 order = c->SelectedOrder_ID();
    QVERIFY(c->AddItemToOrder(2));
    QVERIFY(c->AddItemToOrder(0));
    if (before == QLatin1String("kitchen")) {
        QVERIFY(c->SendToKitchen());
    } else if (before == QLatin1String("discount")) {
        m_discount =
            TDiscountChoice{TMoney::parse(QStringLiteral("1.5")).value(), QStringLiteral("Loyal guest"), QString()};
        QVERIFY(c->commands()->Execute(TOrderCommand::Discount));
    } else if (before == QLatin1String("another till")) {
        // Unseen by this screen: the add finds the lines it would be placed among changed and reads them all.
        addDemoLine(order, 990001);
    }
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));

    const auto shown = [&] {
        QList<QVariantList> rows;
        for (int row = 0; row < c->lines().rowCount(); ++row)
            rows << c->lines().row(row);
        return rows;
    };
    const QStringList totals = {QStringLiteral("Order_ItemsQty"), QStringLiteral("Value_Grand"),
                                QStringLiteral("Discount"), QStringLiteral("Value_Net"),
                                QStringLiteral("Value_With_Tips")};
    const auto orderShown = [&] {
        QVariantList values;
        for (const QString &column : totals)
            values << c->currentOrderValue(column);
        return values;
    };
    // The same item again (beside its own line), several units with modifiers, notes and a seat, a free one,
    // an item that sorts first.
    struct Add {
        int item;
        TAddItemChoice choice;
    };
    TAddItemChoice modified;
    modified.Quantity = 3;
    modified.SeatNumber = 2;
    modified.AddOnsIDs = QStringLiteral("5,12,");
    modified.AddOnsNamesPL = QStringLiteral("Rare#Extra Cheese#");
    modified.AddOnsNamesSL = QStringLiteral("Rare#Extra Cheese#");
    modified.AddOnsPrices = QStringLiteral("0.250,0.000,");
    modified.TotalAddOnsPrice = TMoney::parse(QStringLiteral("0.25")).value();
    modified.Remarks = QStringLiteral("no onions");
    TAddItemChoice free;
    free.Complimentary = true;
    const QList<Add> adds = {{2, TAddItemChoice()}, {1, modified}, {0, free}, {3, TAddItemChoice()}};
    for (const Add &add : adds) {
        m_addItem = add.choice;
        const int linesBefore = c->lines().rowCount();
        QVERIFY(c->AddItemToOrder(add.item));
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
        QCOMPARE(c->SelectedOrder_ID(), order);
        QVERIFY(c->lines().rowCount() >= linesBefore + add.choice.Quantity);
        const QList<QVariantList> afterAdd = shown();
        const QVariantList orderAfterAdd = orderShown();
        c->RefreshOrdersMaster();
        QCOMPARE(c->SelectedOrder_ID(), order);
        QCOMPARE(afterAdd, shown());
        QCOMPARE(orderAfterAdd, orderShown());
        QCOMPARE(c->lines().rowCount(),
                 scalar(QStringLiteral("SELECT COUNT(*) FROM OrdersDetails WHERE Master_ID = %1").arg(order)).toInt());
    }
}

// ---- Closing ------------------------------------------------------------------------------------------

void tst_OrderCommands::closeSingle()
{
    auto c = screen();
    const qint64 order = sentOrder(*c);
    QVERIFY(order > 0);
    const TMoney total = TMoney::fromVariant(c->currentOrderValue(QStringLiteral("Value_With_Tips")));
    m_asked.clear();
    m_paymentType = TPaymentTypeChoice::Single;
    m_single = [total](const TSinglePaymentRequest &request) -> std::optional<TSinglePaymentChoice> {
        if (request.Total != total)
            return std::nullopt;
        return TSinglePaymentChoice{request.Total,
                                    TMoney::fromUnits(100),
                                    TMoney::fromUnits(100) - request.Total,
                                    QStringLiteral("Card"),
                                    10301001,
                                    QStringLiteral("Card Terminal")};
    };
    QVERIFY(c->commands()->ButtonCloseOrderClick());
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
    QCOMPARE(m_asked, (QStringList{QStringLiteral("paymentType"), QStringLiteral("closeSingle ") + total.toString(2)}));
    QCOMPARE(status(order), TFinancialStatus::Closed);
    QCOMPARE(m_postClose, QStringList{QStringLiteral("%1 %2").arg(TOrderKind::Takeaway).arg(order)});
    QCOMPARE(m_welcomes, 1);
    QCOMPARE(c->orders().rowCount(), 0);
    QCOMPARE(c->SelectedOrder_ID(), 0);
    QCOMPARE(money(m_db, QStringLiteral("SELECT SUM(Amount) FROM OrdersPayments WHERE Master_ID = %1").arg(order)),
             total);
}

void tst_OrderCommands::closeBranches_data()
{
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<QString>("after"); // the order's status afterwards
    QTest::newRow("company order: no dialog") << "company" << QStringList() << TFinancialStatus::Closed;
    QTest::newRow("fully paid, answered No")
        << "paidNo" << QStringList{"confirm This order is already fully paid. Close order and free table?"}
        << TFinancialStatus::Check;
    QTest::newRow("fully paid, answered Yes")
        << "paidYes" << QStringList{"confirm This order is already fully paid. Close order and free table?"}
        << TFinancialStatus::Closed;
    QTest::newRow("partially paid: split with its payments")
        << "partly" << QStringList{"split ORDER TOTAL"} << TFinancialStatus::Closed;
    QTest::newRow("payment type cancelled") << "typeCancelled" << QStringList{"paymentType"} << TFinancialStatus::Check;
    QTest::newRow("close dialog cancelled")
        << "singleCancelled" << QStringList{"paymentType", "closeSingle TOTAL"} << TFinancialStatus::Check;
    QTest::newRow("split dialog cancelled")
        << "splitCancelled" << QStringList{"paymentType", "split 0 TOTAL"} << TFinancialStatus::Check;
}

void tst_OrderCommands::closeBranches()
{
    QFETCH(QString, situation);
    QFETCH(QStringList, asked);
    QFETCH(QString, after);
    auto c = screen();
    const qint64 order =
        sentOrder(*c, situation == QLatin1String("company") ? TOrderKind::DeliveryCompany : TOrderKind::Takeaway);
    QVERIFY(order > 0);
    const TMoney total = TMoney::fromVariant(c->currentOrderValue(QStringLiteral("Value_With_Tips")));
    const TMoney part = TMoney::fromRaw(total.raw() / 2);
    if (situation != QLatin1String("company")) {
        // The check printed: the previous status the lock gives back.
        OrderTestOutlet::exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Financial_Status = 'Check'"));
    }
    if (situation.startsWith(QLatin1String("paid")))
        addPaymentRow(order, total);
    if (situation == QLatin1String("partly"))
        addPaymentRow(order, part);
    m_confirm = situation == QLatin1String("paidYes");
    m_paymentType = situation == QLatin1String("typeCancelled")     ? std::nullopt
                    : situation == QLatin1String("singleCancelled") ? std::optional(TPaymentTypeChoice::Single)
                                                                    : std::optional(TPaymentTypeChoice::Split);
    m_split = [&](const TSplitPaymentRequest &request) -> std::optional<TSplitPaymentChoice> {
        if (situation != QLatin1String("partly"))
            return std::nullopt;
        return TSplitPaymentChoice{
            request.Total, {{QStringLiteral("Card"), QStringLiteral("Card Terminal"), 10301001, request.Total - part}}};
    };
    c->RefreshOrdersMaster();
    m_asked.clear();
    const bool closed = c->commands()->ButtonCloseOrderClick();
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
    asked.replaceInStrings(QStringLiteral("ORDER"), QString::number(order));
    asked.replaceInStrings(QStringLiteral("TOTAL"), total.toString(2));
    QCOMPARE(m_asked, asked);
    QCOMPARE(status(order), after);
    QCOMPARE(closed, after == TFinancialStatus::Closed);
    // Released with the previous status, or gone with the settlement: no lock is left behind.
    QVERIFY(scalar(QStringLiteral("SELECT Closing_Locked_By FROM OrdersMaster WHERE Master_ID = %1").arg(order))
                .toString()
                .trimmed()
                .isEmpty() ||
            after == TFinancialStatus::Closed);
    QVERIFY(!m_engine->hasClosingLockClaim(order));
    QCOMPARE(m_postClose.size(), closed ? 1 : 0);
}

void tst_OrderCommands::closeRefusedReleasesTheLock()
{
    auto c = screen();
    const qint64 order = sentOrder(*c);
    m_paymentType = TPaymentTypeChoice::Single;
    // A payment without an account: the engine refuses the settlement.
    m_single = [](const TSinglePaymentRequest &request) -> std::optional<TSinglePaymentChoice> {
        return TSinglePaymentChoice{request.Total, request.Total, TMoney(), QStringLiteral("Card"), 0, QString()};
    };
    QVERIFY(!c->commands()->ButtonCloseOrderClick());
    QCOMPARE(m_messages,
             QStringList{QStringLiteral("Settlement failed.\nPlease choose a payment method and account.")});
    QCOMPARE(status(order), TFinancialStatus::Open);
    QVERIFY(!m_engine->hasClosingLockClaim(order));
    QVERIFY(m_postClose.isEmpty());
}

void tst_OrderCommands::failureAfterTheSettlementKeepsIt()
{
    auto c = screen();
    const qint64 order = sentOrder(*c);
    m_paymentType = TPaymentTypeChoice::Single;
    m_single = [](const TSinglePaymentRequest &request) -> std::optional<TSinglePaymentChoice> {
        return TSinglePaymentChoice{request.Total,          request.Total, TMoney(),
                                    QStringLiteral("Card"), 10301001,      QStringLiteral("Card Terminal")};
    };
    m_postCloseAnswer = [](int, qint64) -> QString { throw std::runtime_error("printer jammed"); };
    QVERIFY(c->commands()->ButtonCloseOrderClick());
    QCOMPARE(m_messages, QStringList{QStringLiteral("The order was settled, but updating the view or finishing output "
                                                    "failed. Do not settle the order again.\nprinter jammed")});
    QCOMPARE(status(order), TFinancialStatus::Closed);
    QVERIFY(!c->busy());

    // A warning of the outputs is shown as it comes.
    init();
    auto d = screen();
    const qint64 second = sentOrder(*d);
    m_paymentType = TPaymentTypeChoice::Single;
    m_single = [](const TSinglePaymentRequest &request) -> std::optional<TSinglePaymentChoice> {
        return TSinglePaymentChoice{request.Total,          request.Total, TMoney(),
                                    QStringLiteral("Card"), 10301001,      QStringLiteral("Card Terminal")};
    };
    m_postCloseAnswer = [](int, qint64) {
        return QStringLiteral("The order was settled, but SMS receipt delivery "
                              "failed.\nHTTP 500");
    };
    QVERIFY(d->commands()->ButtonCloseOrderClick());
    QCOMPARE(m_messages,
             QStringList{QStringLiteral("The order was settled, but SMS receipt delivery failed.\nHTTP 500")});
    QCOMPARE(status(second), TFinancialStatus::Closed);
}

void tst_OrderCommands::lockHeldByAnotherTerminal()
{
    auto c = screen();
    const qint64 order = sentOrder(*c);
    QSqlDatabase otherDb = connectAs(QStringLiteral("till two"));
    TSharedOrderFunctionsHelper other;
    other.setConnection(otherDb);
    TOrderEngineContext context = m_context;
    context.MyRoles = m_roles;
    context.LoggedIn_Waiter_Name = QStringLiteral("Omar Haddad");
    other.setContext(context);
    QString previous;
    QVERIFY(other.AcquireClosingLock(order, previous).isOk());

    m_asked.clear();
    QVERIFY(!c->commands()->ButtonCloseOrderClick());
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().startsWith(QStringLiteral("This order is locked for closing by Omar Haddad")),
             qPrintable(m_messages.first()));
    QCOMPARE(m_asked, QStringList()); // no dialog
    QCOMPARE(status(order), TFinancialStatus::LockedForClosing);
    QVERIFY(other.hasClosingLockClaim(order)); // the other terminal's lock is untouched
    QVERIFY(other.ReleaseClosingLock(order, previous).isOk());
}

void tst_OrderCommands::appliedDiscountNotice_data()
{
    QTest::addColumn<bool>("accountantCopy");
    QTest::addColumn<bool>("split");
    QTest::addColumn<QString>("text");
    QTest::newRow("setting off: no notice") << false << false << QString();
    QTest::newRow("single settlement")
        << true << false
        << "Olive & Ember Grill\r\nOrder No. ORDER, Seq. 1 was discounted by Sami Nasser.\r\nDate: 2025-03-14\r\n"
           "Time: 09:15 PM\r\nRemarks: Loyal guest - regular";
    QTest::newRow("split settlement: one line")
        << true << true
        << "Olive & Ember Grill - Order No. ORDER, Seq. 1 was discounted by Sami Nasser nn 2025-03-14 09:15 PM with "
           "the following remarks: Loyal guest - regular";
}

void tst_OrderCommands::appliedDiscountNotice()
{
    QFETCH(bool, accountantCopy);
    QFETCH(bool, split);
    QFETCH(QString, text);
    m_roles << TRoleIds::Supervisor_GiveDiscount;
    m_printAccountantCopy = accountantCopy;
    auto c = screen();
    const qint64 order = sentOrder(*c);
    m_discount = TDiscountChoice{TMoney::fromUnits(1), QStringLiteral("Loyal guest"), QStringLiteral("regular")};
    QVERIFY(c->commands()->Execute(TOrderCommand::Discount));
    const TMoney total = TMoney::fromVariant(c->currentOrderValue(QStringLiteral("Value_With_Tips")));
    m_paymentType = split ? TPaymentTypeChoice::Split : TPaymentTypeChoice::Single;
    m_single = [](const TSinglePaymentRequest &request) -> std::optional<TSinglePaymentChoice> {
        return TSinglePaymentChoice{request.Total,          request.Total, TMoney(),
                                    QStringLiteral("Card"), 10301001,      QStringLiteral("Card Terminal")};
    };
    const TMoney cash = TMoney::fromRaw(total.raw() / 2);
    m_split = [cash](const TSplitPaymentRequest &request) -> std::optional<TSplitPaymentChoice> {
        return TSplitPaymentChoice{
            request.Total,
            {{QStringLiteral("Cash"), QStringLiteral("Main Cash Box"), 10102001, cash},
             {QStringLiteral("Card"), QStringLiteral("Card Terminal"), 10301001, request.Total - cash}}};
    };
    QVERIFY(c->commands()->ButtonCloseOrderClick());
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
    QCOMPARE(status(order), TFinancialStatus::Closed);
    if (text.isEmpty()) {
        QCOMPARE(m_notices.size(), 0);
    } else {
        QCOMPARE(noticeKinds(), QStringList{QStringLiteral("AppliedDiscount")});
        QCOMPARE(m_notices.first().text, QString(text).replace(QStringLiteral("ORDER"), QString::number(order)));
    }
}

// ---- Through the screen --------------------------------------------------------------------------------

void tst_OrderCommands::theScreensButtonsAndMenus()
{
    ScriptedDialogs scripted;
    TOrdersManagementOptions options;
    options.settings.Currency_Symbol_PL = QStringLiteral("SAR");
    options.settings.serverUtcClock = [] { return Noon; };
    options.ports.notify = [this](const QString &message, const QString &kind, TNotificationDone) {
        m_notices.append({kind, message});
    };
    options.dialogs = dialogs();
    options.commands.writeWelcome = [this] { ++m_welcomes; };
    auto form = TOrdersManagementForm::CreateWithOrderKind(TOrderKind::DineIn, scope(), m_engine.get(), options);
    form->resize(1024, 768);
    form->show();

    // Open through the table picker, add from a tile, send, close: every step from the screen's own buttons.
    QTest::mouseClick(form->btn_Open, Qt::LeftButton);
    QCOMPARE(m_asked, QStringList{QStringLiteral("table")});
    QVERIFY2(scripted.messages().isEmpty(), qPrintable(scripted.messages().join(u'\n')));
    QTest::mouseClick(form->grd_Items->tiles().first(), Qt::LeftButton);
    QTest::mouseClick(form->btn_Kitchen, Qt::LeftButton);
    const qint64 order = form->controller()->SelectedOrder_ID();
    QVERIFY(order > 0);
    QCOMPARE(form->controller()->lines().rowCount(), 1);
    QVERIFY(form->btn_Check->isVisible());

    // The menus: the line's actions, and the order's with the dine-in entry.
    QStringList items;
    for (QAction *action : form->ItemActionsMenu()->actions()) {
        if (!action->isSeparator())
            items << action->text();
    }
    QCOMPARE(items, (QStringList{"Change Seat Number", "Move Item To Another Table", "Add Note To Selected Item",
                                 "Void Selected Item", "Void All Items"}));
    QStringList orders;
    for (QAction *action : form->OrderActionsMenu()->actions()) {
        if (!action->isSeparator())
            orders << action->text();
    }
    QCOMPARE(orders, (QStringList{"Re-Open This Order", "Force Close This Order", "Change Persons Count"}));
    form->OrderActionsMenu()->actions().last()->trigger();
    QCOMPARE(scalar(QStringLiteral("SELECT Order_Covers FROM OrdersMaster WHERE Master_ID = %1").arg(order)).toInt(),
             4);

    m_paymentType = TPaymentTypeChoice::Single;
    m_single = [](const TSinglePaymentRequest &request) -> std::optional<TSinglePaymentChoice> {
        return TSinglePaymentChoice{request.Total,          request.Total, TMoney(),
                                    QStringLiteral("Card"), 10301001,      QStringLiteral("Card Terminal")};
    };
    QTest::mouseClick(form->btn_Close, Qt::LeftButton);
    QVERIFY2(scripted.messages().isEmpty(), qPrintable(scripted.messages().join(u'\n')));
    QCOMPARE(status(order), TFinancialStatus::Closed);
    QCOMPARE(m_postClose.size(), 1);
    QCOMPARE(m_welcomes, 1);
    QVERIFY(!scalar(QStringLiteral("SELECT isOccupied FROM DinnerTables WHERE DT_ID = 2001")).toBool());
    QCOMPARE(form->controller()->orders().rowCount(), 0);
}

QTEST_MAIN(tst_OrderCommands)
#include "tst_ordercommands.moc"
