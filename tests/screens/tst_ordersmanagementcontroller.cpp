// The orders screen without its widgets, on the demo outlet: the order list and its selection, the customer displays,
// the promotion prices, the line names and the add-item path through the engine.
#include "OrdersScreenFixture.h"
#include "core/PgConnection.h"
#include "screens/OrderCommands.h"
#include "screens/OrdersManagementController.h"
#include "support/OrderHistory.h"
#include "support/RoundTrips.h"
#include "support/TableReads.h"

#include <QSignalSpy>

using namespace OrderTestOutlet;

namespace {

// Exercises TOrdersManagementController without widgets on the demo outlet: each test builds one
// through the controller() helper, which records message-port texts and notifications into member
// lists, records customer-display calls in m_displays and fixes the server clock at noon UTC on a
// fixed day unless the settings bring their own. Orders are seeded straight into the database,
// often through a second connection acting as another terminal, and the controller's list,
// selection, lines and display calls are compared with what was written. The add-item tests
// replace commands()->dialogs().addItem with a lambda that fills the choice or records that it was
// asked, so the engine path runs with no dialog.
const QDateTime Noon(QDate(2025, 3, 14), QTime(12, 0), Qt::UTC);

QDateTime at(const char *text)
{
    // A trailing Z in the text makes the result UTC, which the promotion test relies on when
    // shifting to outlet time.
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate);
}

} // namespace

class tst_OrdersManagementController : public OrdersScreenFixture
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { seedDemo(); }
    void init() { resetDemo(); }

    void noUnsettledOrder();
    void kindFilter_data();
    void kindFilter();
    void limitToWaiterOrders();
    void selectionSurvivesRefreshesAndOtherTerminals();
    void displaysFollowEveryChange();
    void promotionWindow_data();
    void promotionWindow();
    void promotionPriceOfTheItemList();
    void itemNameFull_data();
    void itemNameFull();
    void lockedPaidOnlineOrder_data();
    void lockedPaidOnlineOrder();
    void addItemStoresTheChoice();
    void addItemRefusals_data();
    void addItemRefusals();
    void takeawayOpenedFilledAndSent();
    void complimentaryItemNotifiesTheManagers_data();
    void complimentaryItemNotifiesTheManagers();
    void tapOverAYearOfOrders();
    void refreshReadsAgainWhenTheAddFails();
    void listReadAgainIsWhatAFreshOpenReads_data();
    void listReadAgainIsWhatAFreshOpenReads();

private:
    // Builds a fresh controller for the given initial kind and settings, wiring its ports into
    // this test's recorders.
    std::unique_ptr<TOrdersManagementController> controller(int kind = 0, TOrdersScreenSettings settings = {});
    RecordedDisplays m_displays;
    // Texts sent to the message port, in call order; each call to controller() empties it.
    QStringList m_messages;
    QList<QPair<QString, QString>> m_notifications; // kind, text
    // When true, the notify port throws, to show how the add-item command behaves when a
    // notification cannot be sent.
    bool m_notifyFails = false;
};

std::unique_ptr<TOrdersManagementController> tst_OrdersManagementController::controller(int kind,
                                                                                        TOrdersScreenSettings settings)
{
    // Each call clears the recorders, so a test sees only the calls made after the controller it
    // just built.
    m_displays = RecordedDisplays();
    m_messages.clear();
    // Tests that pass their own clock keep it; the others read a fixed noon, so promotion checks
    // do not depend on the real time.
    if (!settings.serverUtcClock)
        settings.serverUtcClock = [] { return Noon; };
    settings.Currency_Symbol_PL = QStringLiteral("SAR");
    TControllerPorts ports;
    ports.message = [this](const QString &text, TMessageKind) { m_messages << text; };
    m_notifications.clear();
    ports.notify = [this](const QString &text, const QString &kind, TNotificationDone) {
        if (m_notifyFails)
            throw std::runtime_error("no route to the back office");
        m_notifications.append({kind, text});
    };
    auto c =
        std::make_unique<TOrdersManagementController>(scope(), m_engine.get(), settings, ports, m_displays.ports());
    // Set before the test calls InitScreen or a refresh, since the kind decides which orders the
    // first read lists.
    c->SetInitialOrderKind(kind);
    return c;
}

void tst_OrdersManagementController::noUnsettledOrder()
{
    // A closed order is settled, so the screen lists no order at all.
    addDemoOrder(1, TOrderKind::Takeaway, TFinancialStatus::Closed);
    auto c = controller();
    c->InitScreen();
    QCOMPARE(c->orders().rowCount(), 0);
    QCOMPARE(c->SelectedOrder_ID(), 0);
    QVERIFY(!c->linesOpen());
    QVERIFY(!c->checkVisible());
    // 204 is the close button's width with the check button hidden, twice the 102 it gets when the
    // check button shows.
    QCOMPARE(c->closeButtonWidth(), 204);
    // With no order the pole display shows number 0 and value 0.00, and the order display goes
    // idle.
    QCOMPARE(m_displays.calls, QStringList({"pole O. Number: 0 | O. Value: 0.00", "idle"}));
    // The menu is there all the same: the first category's items.
    QCOMPARE(c->categories().size(), 5);
    QCOMPARE(c->currentCategory(), 0);
    QCOMPARE(c->items().size(), 4);
    QVERIFY(!c->busy());
}

void tst_OrdersManagementController::kindFilter_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("selectedKind");
    QTest::addColumn<QList<qint64>>("listed");
    // Columns: the kind given at start, the filter entry it maps to, the kind that entry stands
    // for, and the Master_IDs listed. Kind 6 sits at entry 4, so entries are not kind numbers;
    // kind 5 has no entry and falls back to entry 0, all kinds.
    QTest::newRow("all kinds") << 0 << 0 << 0 << QList<qint64>{11, 12, 13, 16};
    QTest::newRow("dine-in") << 1 << 1 << 1 << QList<qint64>{11};
    QTest::newRow("direct delivery") << 3 << 3 << 3 << QList<qint64>{13};
    QTest::newRow("delivery companies") << 6 << 4 << 6 << QList<qint64>{16};
    QTest::newRow("a kind not in the list") << 5 << 0 << 0 << QList<qint64>{11, 12, 13, 16};
}

void tst_OrdersManagementController::kindFilter()
{
    QFETCH(int, kind);
    QFETCH(int, entry);
    QFETCH(int, selectedKind);
    QFETCH(QList<qint64>, listed);
    // Orders 11, 12, 13 and 16 get the kinds 1, 2, 3 and 6, so each ID is 10 plus its kind.
    for (int k : {1, 2, 3, 6})
        addDemoOrder(10 + k, k);
    addDemoOrder(20, TOrderKind::Takeaway, QStringLiteral("Open"), 4); // not an order origin the screen lists
    auto c = controller(kind);
    QCOMPARE(c->SyncOrderKindFilter(), entry);
    QCOMPARE(c->Selected_Order_Kind(), selectedKind);
    c->InitScreen();
    QList<qint64> ids;
    for (int row = 0; row < c->orders().rowCount(); ++row)
        ids << c->orders().value(row, QStringLiteral("Master_ID")).toLongLong();
    QCOMPARE(ids, listed);
    // The first listed order is selected as soon as the screen opens.
    QCOMPARE(c->SelectedOrder_ID(), listed.first());
    // Choosing another entry reloads the list.
    c->ChooseOrderKindFilter(2);
    QCOMPARE(c->orders().rowCount(), 1);
    QCOMPARE(c->SelectedOrder_ID(), 12);
    QCOMPARE(c->SelectedOrder_Kind(), 2);
}

void tst_OrdersManagementController::limitToWaiterOrders()
{
    addDemoOrder(1, 2, QStringLiteral("Open"), 1, QStringLiteral("Sami Nasser"));
    addDemoOrder(2, 2, QStringLiteral("Open"), 1, QStringLiteral("Omar Khalil"));
    TOrdersScreenSettings settings;
    settings.Limit_To_Waiter_Orders = true;
    auto c = controller(0, settings);
    // With the limit only order 1 stays, so the filter compares each order's Waiter_Name with the
    // screen's own user.
    c->RefreshOrdersMaster();
    QCOMPARE(c->orders().rowCount(), 1);
    QCOMPARE(c->SelectedOrder_ID(), 1);
    auto all = controller();
    all->RefreshOrdersMaster();
    QCOMPARE(all->orders().rowCount(), 2);
}

void tst_OrdersManagementController::selectionSurvivesRefreshesAndOtherTerminals()
{
    addDemoOrder(101, 2, QStringLiteral("Open"), 1, QStringLiteral("Sami Nasser"), QStringLiteral("5"), "B");
    addDemoOrder(102, 2, QStringLiteral("Open"), 1, QStringLiteral("Sami Nasser"), QStringLiteral("7"), "C");
    auto c = controller();
    c->InitScreen();
    QCOMPARE(c->SelectedOrder_ID(), 101);
    // Moving to row 1 selects 102; the refreshes below must keep that choice by ID, not by row.
    c->SetCurrentOrderRow(1);
    QCOMPARE(c->SelectedOrder_ID(), 102);

    // Another terminal opens an order that sorts first and changes the selected one.
    QSqlDatabase other = connectAs(QStringLiteral("other terminal"));
    addDemoOrder(100, 2, QStringLiteral("Open"), 1, QStringLiteral("Sami Nasser"), QStringLiteral("1"), "A");
    exec(other, QStringLiteral("UPDATE OrdersMaster SET Value_Net = 9.5 WHERE Master_ID = 102"));
    m_displays.calls.clear();
    c->RefreshOrdersMaster();
    QCOMPARE(c->orders().rowCount(), 3);
    // Order 100 now sorts first, pushing 102 to row 2; the selection follows the ID there, and its
    // new value 9.50 reaches both displays.
    QCOMPARE(c->currentOrderRow(), 2);
    QCOMPARE(c->SelectedOrder_ID(), 102);
    QVERIFY(!c->isRefreshing());
    QCOMPARE(m_displays.calls, QStringList({"pole O. Number: 102 | O. Value: 9.50", "order 2 Takeaway 9.50"}));

    // Settled elsewhere: the first listed order is selected.
    exec(other, QStringLiteral("UPDATE OrdersMaster SET Financial_Status = 'Closed' WHERE Master_ID = 102"));
    c->RefreshOrdersMaster();
    // Once 102 is settled it is no longer listed, so the selection falls back to the first row,
    // order 100.
    QCOMPARE(c->SelectedOrder_ID(), 100);
    QCOMPARE(c->currentOrderRow(), 0);

    // While the list reloads, a row change from the list is not taken.
    bool refreshing = false;
    // Reacts to ordersReset while the list is being replaced: isRefreshing is true there, and the
    // row change made inside it must be ignored.
    const auto connection = connect(c.get(), &TOrdersManagementController::ordersReset, this, [&] {
        refreshing = c->isRefreshing();
        c->SetCurrentOrderRow(1);
    });
    c->RefreshOrdersMaster();
    disconnect(connection);
    QVERIFY(refreshing);
    QCOMPARE(c->SelectedOrder_ID(), 100);
    // The row change made during the reload was dropped, so the selection stays on order 100 at
    // row 0.
    QCOMPARE(c->currentOrderRow(), 0);
}

void tst_OrdersManagementController::displaysFollowEveryChange()
{
    addDemoOrder(201, 2);
    addDemoOrder(202, 1);
    auto c = controller();
    c->InitScreen();
    QSignalSpy lines(c.get(), &TOrdersManagementController::linesReset);
    m_displays.calls.clear();

    // A change committed by the engine (here without the screen's own commands) refreshes list and displays.
    TOrderItemInput cola;
    cola.ItemID = 1303;
    cola.CategoryID = 104;
    cola.NamePL = QStringLiteral("Cola");
    cola.Quantity = 2;
    // Two colas at 0.50 make the order worth 1.00, the value both displays show below.
    cola.DisplayedPrice = cola.SelectedPrice = cola.BasePrice = *TMoney::parse(u"0.5");
    cola.RecipeIDIsNull = cola.RawItemIDIsNull = cola.CostPolicyIsNull = true;
    TOrderItemAddInfo info;
    // Added through the engine directly, not through the controller, yet the controller's list,
    // lines and displays follow the change.
    QVERIFY(m_engine->AddItem(202, cola, info).isOk());
    QCOMPARE(c->SelectedOrder_ID(), 202);
    QCOMPARE(m_displays.calls, QStringList({"pole O. Number: 202 | O. Value: 1.00", "order 1 Dine-In 1.00"}));
    // A quantity of 2 gives two lines, one per unit, as the add-item test also shows.
    QCOMPARE(c->lines().rowCount(), 2);
    QVERIFY(lines.count() >= 1);

    // A new selection shows the other order.
    m_displays.calls.clear();
    c->SetCurrentOrderRow(1);
    QCOMPARE(c->SelectedOrder_ID(), 201);
    QCOMPARE(m_displays.calls, QStringList({"pole O. Number: 201 | O. Value: 0.00", "order 2 Takeaway 0.00"}));
    // The check button shows for 202 and not for 201, and the close button's width halves to 102
    // while it shows.
    QVERIFY(!c->checkVisible());
    c->SetCurrentOrderRow(0);
    QVERIFY(c->checkVisible());
    QCOMPARE(c->closeButtonWidth(), 102);
}

void tst_OrdersManagementController::promotionWindow_data()
{
    QTest::addColumn<bool>("fullDay");
    QTest::addColumn<QString>("start"); // date of a full-day promotion, time of a daily window
    QTest::addColumn<QString>("end");   // end date of a full-day promotion
    QTest::addColumn<int>("duration");  // minutes of a daily window
    QTest::addColumn<QString>("now");
    QTest::addColumn<bool>("active");
    const QString d = QStringLiteral("2025-03-01T00:00:00");
    // Full-day rows: both the start and end dates count whole, so the end day is active up to
    // 23:59 and the next midnight is not.
    QTest::newRow("full day, before") << true << d << "2025-03-20T00:00:00" << 0 << "2025-02-28T23:59:00" << false;
    QTest::newRow("full day, first day") << true << d << "2025-03-20T00:00:00" << 0 << "2025-03-01T00:00:00" << true;
    QTest::newRow("full day, last day") << true << d << "2025-03-20T00:00:00" << 0 << "2025-03-20T23:59:00" << true;
    QTest::newRow("full day, expired") << true << d << "2025-03-20T00:00:00" << 0 << "2025-03-21T00:00:00" << false;
    const QString five = QStringLiteral("2020-01-01T17:00:00");
    // Daily rows: the start's date lies years back, so only its time counts; 17:00 plus 120
    // minutes covers 17:00 to 19:00 with both ends included.
    QTest::newRow("daily, before") << false << five << "" << 120 << "2025-03-14T16:59:00" << false;
    QTest::newRow("daily, at the start") << false << five << "" << 120 << "2025-03-14T17:00:00" << true;
    QTest::newRow("daily, inside") << false << five << "" << 120 << "2025-03-14T18:10:00" << true;
    QTest::newRow("daily, at the end") << false << five << "" << 120 << "2025-03-14T19:00:00" << true;
    QTest::newRow("daily, a minute after") << false << five << "" << 120 << "2025-03-14T19:01:00" << false;
    const QString ten = QStringLiteral("2020-01-01T22:00:00");
    // 22:00 plus 180 minutes runs to 01:00 the next day, both ends included; 01:01 and 21:59 the
    // next evening are outside the window.
    QTest::newRow("across midnight, before it") << false << ten << "" << 180 << "2025-03-14T23:30:00" << true;
    QTest::newRow("across midnight, after it") << false << ten << "" << 180 << "2025-03-15T00:30:00" << true;
    QTest::newRow("across midnight, at its end") << false << ten << "" << 180 << "2025-03-15T01:00:00" << true;
    QTest::newRow("across midnight, over") << false << ten << "" << 180 << "2025-03-15T01:01:00" << false;
    QTest::newRow("across midnight, next evening") << false << ten << "" << 180 << "2025-03-15T21:59:00" << false;
}

void tst_OrdersManagementController::promotionWindow()
{
    QFETCH(bool, fullDay);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QFETCH(int, duration);
    QFETCH(QString, now);
    QFETCH(bool, active);
    TItemPromotion p;
    p.Under_Promotion = true;
    p.Promotion_Full_Day = fullDay;
    if (fullDay) {
        p.Promotion_Start_Date = QDateTime::fromString(start, Qt::ISODate);
        p.Promotion_End_Date = QDateTime::fromString(end, Qt::ISODate);
    } else {
        p.Promotion_Start_Time = QDateTime::fromString(start, Qt::ISODate);
        p.Promotion_Duration = duration;
    }
    QCOMPARE(IsPromotionActive(p, QDateTime::fromString(now, Qt::ISODate)), active);
    // Clearing Under_Promotion turns the promotion off whatever its dates or window say.
    p.Under_Promotion = false;
    QVERIFY(!IsPromotionActive(p, QDateTime::fromString(now, Qt::ISODate)));
}

void tst_OrdersManagementController::promotionPriceOfTheItemList()
{
    // Kunafa on a daily window 22:00 for 3 hours (outlet time); the server runs on UTC and the outlet at UTC+3.
    exec(m_db, QStringLiteral("UPDATE MenusItems SET Under_Promotion = 1, Promotion_Full_Day = 0, "
                              "Promotion_Start_Time = '2020-01-01 22:00', Promotion_Duration = 180, "
                              "Promotion_Price = 19.5, Promotion_Taxed_Price = 21.75 WHERE Item_ID = 1401"));
    QDateTime serverUtc;
    TOrdersScreenSettings settings;
    settings.GMT_Offset_In_Minutes = 180;
    int reads = 0;
    // Counts how often the controller reads the clock while it builds the list, as well as
    // returning the time set for the case.
    settings.serverUtcClock = [&] {
        ++reads;
        return serverUtc;
    };
    auto c = controller(0, settings);
    c->InitScreen();
    const int desserts = 4;
    // Falls back to a default TMenuItem when the item is missing, which the Item_ID check below
    // then catches.
    auto kunafa = [&]() -> TMenuItem {
        for (const TMenuItem &item : c->items()) {
            if (item.Item_ID == 1401)
                return item;
        }
        return {};
    };
    const struct {
        const char *utc;
        bool active;
    } cases[] = {{"2025-03-14T18:59:00Z", false},  // 21:59 outlet time
                 {"2025-03-14T19:00:00Z", true},   // 22:00
                 {"2025-03-14T21:30:00Z", true},   // 00:30 the next day
                 {"2025-03-14T22:01:00Z", false}}; // 01:01
    for (const auto &test : cases) {
        serverUtc = at(test.utc);
        reads = 0;
        c->LoadCategoryItems(desserts);
        // One clock read serves every item, so all items in one list are judged against the same
        // instant.
        QCOMPARE(reads, 1); // one reading of the clock for the whole list
        const TMenuItem item = kunafa();
        QCOMPARE(item.Item_ID, 1401);
        QCOMPARE(item.Active_Promotion, test.active);
        // An active promotion shows the promotion's taxed price, 21.75, rather than the untaxed
        // 19.5; otherwise the item's own taxed price is shown.
        QCOMPARE(item.Displayed_Price.toString(2),
                 test.active ? QStringLiteral("21.75") : item.Taxed_Price.toString(2));
        // Price stays 26.00 in every case; the promotion changes only the price displayed.
        QCOMPARE(item.Price.toString(2), QStringLiteral("26.00"));
    }
}

void tst_OrdersManagementController::itemNameFull_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("remarks");
    QTest::addColumn<QString>("addOns");
    QTest::addColumn<QString>("full");
    QTest::newRow("plain") << "Food"
                           << "Hummus"
                           << ""
                           << ""
                           << "Hummus";
    // The kind " fees " still counts as a fee despite its spaces, so the name gets the "[Fee] "
    // prefix; add-ons split on '#' each get a line of their own.
    QTest::newRow("fee with remarks and add-ons") << " fees "
                                                  << "Packaging"
                                                  << "no ice"
                                                  << "A#B"
                                                  << "[Fee] Packaging\nNotes: no ice\nAdd-Ons:\nA\nB";
    // Remarks of only a space are left out, and the empty piece after the trailing '#' gives no
    // add-on line.
    QTest::newRow("add-ons as the dialog wrote them") << "Food"
                                                      << "Burger"
                                                      << " "
                                                      << "Rare#Extra Cheese#"
                                                      << "Burger\nAdd-Ons:\nRare\nExtra Cheese";
    QTest::newRow("one-letter add-on keeps its letter") << "Food"
                                                        << "Tea"
                                                        << ""
                                                        << "X"
                                                        << "Tea\nAdd-Ons:\nX";
}

void tst_OrdersManagementController::itemNameFull()
{
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, remarks);
    QFETCH(QString, addOns);
    QFETCH(QString, full);
    QCOMPARE(TOrdersManagementController::ItemNameFull(kind, name, remarks, addOns), full);
}

void tst_OrdersManagementController::lockedPaidOnlineOrder_data()
{
    QTest::addColumn<int>("origin");
    QTest::addColumn<QString>("payment");
    QTest::addColumn<bool>("locked");
    // Order 301 is worth 5: an online order paid 5 or 6 is locked, paid 4 or unpaid is not, and a
    // terminal order stays unlocked however much it is paid.
    QTest::newRow("online, fully paid") << 3 << "5" << true;
    QTest::newRow("online, over paid") << 3 << "6" << true;
    QTest::newRow("online, partly paid") << 3 << "4" << false;
    QTest::newRow("online, not paid") << 3 << "" << false;
    QTest::newRow("terminal, fully paid") << 1 << "5" << false;
}

void tst_OrdersManagementController::lockedPaidOnlineOrder()
{
    QFETCH(int, origin);
    QFETCH(QString, payment);
    QFETCH(bool, locked);
    addDemoOrder(301, 2, QStringLiteral("Open"), origin, QStringLiteral("Sami Nasser"), QStringLiteral("5"));
    if (!payment.isEmpty())
        addDemoPayment(301, payment);
    auto c = controller();
    // Before any read there is no current row, so nothing is locked.
    QVERIFY(!c->IsLockedPaidCorvaneMenuOrder()); // no current row
    c->RefreshOrdersMaster();
    QCOMPARE(c->IsLockedPaidCorvaneMenuOrder(), locked);
    bool hasPayments = false;
    // CheckOrderPayments reports any payment at all, whether or not the order is locked.
    QVERIFY(m_engine->CheckOrderPayments(301, hasPayments).isOk());
    QCOMPARE(hasPayments, !payment.isEmpty());
}

void tst_OrdersManagementController::addItemStoresTheChoice()
{
    addDemoOrder(401, TOrderKind::Takeaway);
    auto c = controller();
    c->InitScreen();
    c->LoadCategoryItems(2); // burgers
    int burger = -1;
    for (int i = 0; i < c->items().size(); ++i)
        burger = c->items()[i].Item_ID == 1201 ? i : burger;
    QVERIFY(burger >= 0);
    TMenuItem offered;
    c->commands()->dialogs().addItem = [&](const TMenuItem &item, TAddItemChoice &choice) {
        offered = item;
        choice.Quantity = 2;
        choice.SeatNumber = 3;
        choice.AddOnsIDs = QStringLiteral("602,611,");
        choice.AddOnsNamesPL = QStringLiteral("Medium#Extra Cheese#");
        choice.AddOnsNamesSL = QStringLiteral("متوسط#جبنة إضافية#");
        choice.AddOnsPrices = QStringLiteral("0.0000,4.0000,");
        choice.TotalAddOnsPrice = *TMoney::parse(u"4");
        choice.TotalAddOnsCost = *TMoney::parse(u"1.2");
        choice.Remarks = QStringLiteral("no onions");
        return true;
    };
    QSignalSpy busy(c.get(), &TOrdersManagementController::busyChanged);
    QVERIFY(c->AddItemToOrder(burger));
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
    QCOMPARE(offered.Item_ID, 1201);
    // With no promotion active, the price offered is the item's taxed price.
    QCOMPARE(offered.Displayed_Price, offered.Taxed_Price);
    // busyChanged fires twice, on and off, around the add.
    QCOMPARE(busy.count(), 2); // the wait overlay came and went
    // Each unit keeps what each add-on added to its price.
    QCOMPARE(scalar(QStringLiteral("SELECT string_agg(concat_ws('|', AddOns_IDs, AddOns_Names_PL, AddOns_Names_SL, "
                                   "AddOns_Prices, Seat_No, Remarks, Item_TaxedPrice, Item_Cost), ',' "
                                   "ORDER BY Detail_ID) FROM OrdersDetails WHERE Master_ID = 401"))
                 .toString(),
             QStringLiteral("602,611|Medium#Extra Cheese|متوسط#جبنة إضافية|0.000,4.000|3|no onions|42.000|14.200,"
                            "602,611|Medium#Extra Cheese|متوسط#جبنة إضافية|0.000,4.000|3|no onions|42.000|14.200"));
    // The screen shows the lines and the new totals at once.
    QCOMPARE(c->SelectedOrder_ID(), 401);
    int burgerLines = 0;
    for (int row = 0; row < c->lines().rowCount(); ++row) {
        if (c->lines().value(row, QStringLiteral("Item_ID")).toLongLong() == 1201) {
            ++burgerLines;
            // Each line's full name is built the way ItemNameFull builds it, from the name, the
            // remarks and the add-on names split on '#'.
            QCOMPARE(c->lines().value(row, QStringLiteral("Item_Name_Full")).toString(),
                     QStringLiteral("Classic Beef Burger\nNotes: no onions\nAdd-Ons:\nMedium\nExtra Cheese"));
        }
    }
    QCOMPARE(burgerLines, 2);
    // Two units at 42.000 each give a grand value of 84.00, shown at once without a separate
    // refresh.
    QCOMPARE(TMoney::fromVariant(c->currentOrderValue(QStringLiteral("Value_Grand"))).toString(2),
             QStringLiteral("84.00"));
}

void tst_OrdersManagementController::addItemRefusals_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("message");
    // Each row sets up one reason for refusal and the single message the screen must show for it.
    QTest::newRow("no role") << "no role"
                             << "No Privilege!";
    QTest::newRow("no order") << "no order"
                              << "There Are No Order to Add To!";
    QTest::newRow("not open") << "check"
                              << "The Order Is Not Open Any More!";
    QTest::newRow("dine-in only item on a takeaway") << "dine-in only"
                                                     << "Item is Dine-in Only!";
    QTest::newRow("paid online order") << "online paid"
                                       << "This CorvaneMenu order is already fully paid and cannot be modified.";
    QTest::newRow("payments on the order") << "payments"
                                           << "This order has financial records!\nPlease refresh your screen and try "
                                              "again";
}

void tst_OrdersManagementController::addItemRefusals()
{
    QFETCH(QString, setup);
    QFETCH(QString, message);
    // The "no order" row adds no order at all; the other rows add order 501, worth 5.
    if (setup != QLatin1String("no order")) {
        // "check" gives the order the Check status, and "online paid" gives it origin 3; every
        // other row uses origin 1 and Open.
        addDemoOrder(501, TOrderKind::Takeaway, setup == QLatin1String("check") ? QStringLiteral("Check") : "Open",
                     setup == QLatin1String("online paid") ? 3 : 1, QStringLiteral("Sami Nasser"), QStringLiteral("5"));
    }
    // A payment of 5 covers the whole order, so the online order is fully paid.
    if (setup == QLatin1String("online paid") || setup == QLatin1String("payments"))
        addDemoPayment(501, QStringLiteral("5"));
    if (setup == QLatin1String("no role"))
        m_roles.removeAll(TRoleIds::Waiter_AddItemToOrder);
    auto c = controller();
    c->InitScreen();
    c->LoadCategoryItems(1); // grills: the chef's special is dine-in only
    int item = -1;
    for (int i = 0; i < c->items().size(); ++i) {
        // Picks the first item whose Dinein_Only flag matches whether this row wants the
        // dine-in-only item.
        if (item < 0 && c->items()[i].Dinein_Only == (setup == QLatin1String("dine-in only")))
            item = i;
    }
    bool asked = false;
    // Records whether the dialog was reached; every refusal must come before it.
    c->commands()->dialogs().addItem = [&](const TMenuItem &, TAddItemChoice &) { return asked = true; };
    QVERIFY(!c->AddItemToOrder(item));
    QCOMPARE(m_messages, QStringList{message});
    QVERIFY(!asked);
    // No detail row was written to any order.
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM OrdersDetails")).toInt(), 0);
    if (setup == QLatin1String("payments"))
        QCOMPARE(c->SelectedOrder_ID(), 501); // reloaded: the first listed order again
}

void tst_OrdersManagementController::takeawayOpenedFilledAndSent()
{
    auto c = controller(TOrderKind::Takeaway);
    c->InitScreen();
    // A takeaway opens with no dialog set, becomes the selection and is the only order listed.
    QVERIFY(c->OpenNewOrder());
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
    const qint64 order = c->SelectedOrder_ID();
    QVERIFY(order > 0);
    QCOMPARE(c->SelectedOrder_Kind(), TOrderKind::Takeaway);
    QCOMPARE(c->orders().rowCount(), 1);
    // The default choice is accepted, so one unit of the first item is added.
    c->commands()->dialogs().addItem = [](const TMenuItem &, TAddItemChoice &) { return true; };
    QVERIFY(c->AddItemToOrder(0));
    QVERIFY(c->SendToKitchen());
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
    bool sent = false;
    for (int row = 0; row < c->lines().rowCount(); ++row) {
        if (c->lines().value(row, QStringLiteral("Item_ID")).toLongLong() == c->items()[0].Item_ID)
            sent = c->lines().value(row, QStringLiteral("K_Text")).toString() == QLatin1String("Y");
    }
    QVERIFY(sent);

    // A dine-in order needs its table: without a table picker nothing opens and nothing is said.
    c->ChooseOrderKindFilter(1);
    // Entry 1 is dine-in; with no table picker set, opening fails without a message and no second
    // order is written.
    QVERIFY(!c->OpenNewOrder());
    QVERIFY(m_messages.isEmpty());
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM OrdersMaster")).toInt(), 1);
}

void tst_OrdersManagementController::complimentaryItemNotifiesTheManagers_data()
{
    QTest::addColumn<bool>("complimentary");
    QTest::addColumn<bool>("notifyFails");
    QTest::newRow("three free units: three notifications") << true << false;
    QTest::newRow("a paid item: none") << false << false;
    QTest::newRow("the notification fails: told, the lines stay") << true << true;
}

void tst_OrdersManagementController::complimentaryItemNotifiesTheManagers()
{
    QFETCH(bool, complimentary);
    QFETCH(bool, notifyFails);
    m_notifyFails = notifyFails;
    // Resets the flag however the test ends, so the throwing port cannot leak into another row.
    const auto reset = qScopeGuard([this] { m_notifyFails = false; });
    addDemoOrder(451, TOrderKind::Takeaway);
    auto c = controller();
    c->InitScreen();
    c->LoadCategoryItems(2); // burgers
    int burger = -1;
    for (int i = 0; i < c->items().size(); ++i)
        burger = c->items()[i].Item_ID == 1201 ? i : burger;
    QVERIFY(burger >= 0);
    c->commands()->dialogs().addItem = [&](const TMenuItem &, TAddItemChoice &choice) {
        // Three units give three detail rows, and a complimentary choice gives one notification
        // for each.
        choice.Quantity = 3;
        choice.Complimentary = complimentary;
        choice.AddOnsIDs = QStringLiteral("602,");
        choice.AddOnsNamesPL = QStringLiteral("Medium#");
        choice.AddOnsNamesSL = QStringLiteral("متوسط#");
        return true;
    };
    QVERIFY(c->AddItemToOrder(burger));
    QCOMPARE(scalar(QStringLiteral("SELECT COUNT(*) FROM OrdersDetails WHERE Master_ID = 451")).toInt(), 3);
    // When the port throws, the lines stay committed, one message says so and warns against adding
    // them again, and nothing is recorded as sent.
    if (notifyFails) {
        QCOMPARE(m_messages, QStringList{QStringLiteral("The items were added, but complimentary notification "
                                                        "preparation/dispatch failed. Do not add them again.\n"
                                                        "no route to the back office")});
        QVERIFY(m_notifications.isEmpty());
        QCOMPARE(c->lines().rowCount(), 3); // the command went on and refreshed
        return;
    }
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
    if (!complimentary) {
        QVERIFY(m_notifications.isEmpty());
        return;
    }
    QCOMPARE(m_notifications.size(), 3);
    // Reads the database's own time of the addition, as the date and a 12-hour time separated by
    // '|', so the expected text matches what the controller wrote.
    const QString added = scalar(QStringLiteral("SELECT to_char(MIN(Added_DateTime), 'YYYY-MM-DD|HH12:MI AM') "
                                                "FROM OrdersDetails WHERE Master_ID = 451"))
                              .toString();
    // The notification's lines are the restaurant's name, the item, the order number, the waiter,
    // the date and the time, joined with CRLF.
    const QString text = QStringList{m_demo.restaurantName,
                                     QStringLiteral("Complimentary Item: Classic Beef Burger"),
                                     QStringLiteral("was added to Order No. 451"),
                                     QStringLiteral("by Sami Nasser."),
                                     QStringLiteral("Date: ") + added.section(u'|', 0, 0),
                                     QStringLiteral("Time: ") + added.section(u'|', 1, 1)}
                             .join(QStringLiteral("\r\n"));
    for (const auto &[kind, message] : m_notifications) {
        QCOMPARE(kind, QStringLiteral("ComplimentaryItem"));
        QCOMPARE(message, text);
    }
}

void tst_OrdersManagementController::tapOverAYearOfOrders()
{
    // A tap waits for the server three times, however old the outlet: the payment check, then the engine's two
    // batches, the second of which brings the list and the lines back with its COMMIT. The list reads the
    // unsettled orders alone.
    addDemoOrder(401, TOrderKind::Takeaway);
    addDemoOrder(402, TOrderKind::DineIn);
    OrderHistory::TSettledOrders history;
    // 20000 settled orders ending the day before the fixed clock; the refresh below must not read
    // them.
    history.Orders = 20000;
    history.LastDay = QDate(2025, 3, 13);
    QString why;
    QVERIFY2(OrderHistory::SeedSettledOrders(m_db, m_tenant, history, &why), qPrintable(why));
    auto c = controller();
    c->InitScreen();
    QCOMPARE(c->orders().rowCount(), 2);
    // Order 402 is listed first, so row 1 selects 401.
    c->SetCurrentOrderRow(1);
    QCOMPARE(c->SelectedOrder_ID(), 401);
    c->LoadCategoryItems(2);
    c->commands()->dialogs().addItem = [](const TMenuItem &, TAddItemChoice &) { return true; };

    // Counts the rows the database reads from OrdersMaster while the refresh runs.
    TTableReads reads(m_db, {QStringLiteral("OrdersMaster")});
    reads.start();
    c->RefreshOrdersMaster();
    const qint64 read = reads.rows(QStringLiteral("OrdersMaster"));
    // Fewer than 20 rows read despite 20000 settled orders.
    QVERIFY2(read < 20, qPrintable(QString::number(read)));

    TRoundTrips trips;
    trips.attach(m_db);
    for (int tap = 1; tap <= 3; ++tap) {
        // Empties the counter, so the next take() reports only the round trips of this tap.
        trips.take();
        // The index cycles through the category's items, so each tap adds a different item where
        // the category holds more than one.
        QVERIFY(c->AddItemToOrder(tap % c->items().size()));
        QByteArray trace;
        const int taken = trips.take(&trace);
        QVERIFY2(taken <= 3, trace.constData());
        QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
        // What the screen shows is what was committed.
        QCOMPARE(c->SelectedOrder_ID(), 401);
        // Each tap adds one line, so after tap n the order holds n lines and n items, and both
        // orders are still listed.
        QCOMPARE(c->lines().rowCount(), tap);
        QCOMPARE(c->currentOrderValue(QStringLiteral("Order_ItemsQty")).toInt(), tap);
        QCOMPARE(c->orders().rowCount(), 2);
    }
    trips.detach();
}

void tst_OrdersManagementController::refreshReadsAgainWhenTheAddFails()
{
    // An add the engine refuses brings nothing back with it: the next refresh reads the list itself.
    addDemoOrder(401, TOrderKind::Takeaway);
    auto c = controller();
    c->InitScreen();
    c->LoadCategoryItems(2);
    c->commands()->dialogs().addItem = [this](const TMenuItem &, TAddItemChoice &) {
        // Another terminal prints the check meanwhile.
        OrderTestOutlet::exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Financial_Status = 'Check'"));
        return true;
    };
    QVERIFY(!c->AddItemToOrder(0));
    QCOMPARE(m_messages.size(), 1);
    // The refused add read nothing back, so the list still shows the status from before the other
    // terminal's change.
    QCOMPARE(c->currentOrderValue(QStringLiteral("Financial_Status")).toString(), QStringLiteral("Open"));
    c->RefreshOrdersMaster();
    QCOMPARE(c->currentOrderValue(QStringLiteral("Financial_Status")).toString(), QStringLiteral("Check"));
    // The refused add left no line on the order.
    QCOMPARE(c->lines().rowCount(), 0);
}

void tst_OrdersManagementController::listReadAgainIsWhatAFreshOpenReads_data()
{
    // What another terminal writes between two reads of the list; the list read again after it, by a refresh or
    // with this terminal's next tap, must be the one a screen opened afresh reads: the same orders, in the same
    // order, with every column alike.
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("byWaiter");
    const QList<QPair<const char *, QString>> changes = {
        {"nothing", QString()},
        {"adds an order", QStringLiteral("INSERT")},
        {"renames an order so that it sorts first",
         QStringLiteral("UPDATE OrdersMaster SET Order_Upper_Line = 'A' WHERE Master_ID = 304")},
        {"adds an item", QStringLiteral("UPDATE OrdersMaster SET Order_ItemsQty = Order_ItemsQty + 1, "
                                        "Value_Net = Value_Net + 2.5, Value_Grand = Value_Grand + 2.5 "
                                        "WHERE Master_ID = 302")},
        {"voids an item", QStringLiteral("UPDATE OrdersMaster SET Value_Net = 0, Order_ItemsQty = 0 "
                                         "WHERE Master_ID = 303")},
        {"prints the check",
         QStringLiteral("UPDATE OrdersMaster SET Financial_Status = 'Check' WHERE Master_ID = 302")},
        {"settles an order", QStringLiteral("SETTLE")},
        {"reopens a settled order", QStringLiteral("REOPEN")},
        {"moves an order to another table",
         QStringLiteral("UPDATE OrdersMaster SET DT_ID = 7, Order_Upper_Line = 'Z' WHERE Master_ID = 302")},
        {"gives an order to another waiter",
         QStringLiteral("UPDATE OrdersMaster SET Waiter_Name = 'Omar Khalil' WHERE Master_ID = 302")},
        {"takes an order from another waiter",
         QStringLiteral("UPDATE OrdersMaster SET Waiter_Name = 'Sami Nasser' WHERE Master_ID = 304")},
        {"changes an order's kind", QStringLiteral("UPDATE OrdersMaster SET Order_Kind = 1 WHERE Master_ID = 302")},
        {"deletes an order", QStringLiteral("DELETE FROM OrdersMaster WHERE Master_ID = 303")},
        {"changes every order", QStringLiteral("UPDATE OrdersMaster SET Master_Remarks = 'rush'")},
    };
    // Fourteen changes under three filters give 42 rows: all kinds, takeaways only, and only this
    // user's orders.
    for (const auto &[name, change] : changes) {
        for (const auto &[filter, kind, byWaiter] :
             {std::tuple{"all", 0, false}, std::tuple{"takeaway", 2, false}, std::tuple{"my orders", 0, true}})
            QTest::addRow("%s, %s", name, filter) << change << kind << byWaiter;
    }
}

void tst_OrdersManagementController::listReadAgainIsWhatAFreshOpenReads()
{
    QFETCH(QString, change);
    QFETCH(int, kind);
    QFETCH(bool, byWaiter);
    const QString me = QStringLiteral("Sami Nasser"), other = QStringLiteral("Omar Khalil");
    // Orders 301 to 304 are open, 303 is dine-in and 304 belongs to another waiter; 305 is closed
    // with a payment, so only REOPEN brings it into the list.
    addDemoOrder(301, TOrderKind::Takeaway, TFinancialStatus::Open, 1, me, QStringLiteral("4"), QStringLiteral("M"));
    addDemoOrder(302, TOrderKind::Takeaway, TFinancialStatus::Open, 1, me, QStringLiteral("6"), QStringLiteral("N"));
    addDemoOrder(303, TOrderKind::DineIn, TFinancialStatus::Open, 1, me, QStringLiteral("8"), QStringLiteral("O"));
    addDemoOrder(304, TOrderKind::Takeaway, TFinancialStatus::Open, 1, other, QStringLiteral("3"), QStringLiteral("P"));
    addDemoOrder(305, TOrderKind::Takeaway, TFinancialStatus::Closed, 1, me, QStringLiteral("5"), QStringLiteral("Q"));
    addDemoPayment(305, QStringLiteral("5"));
    TOrdersScreenSettings settings;
    settings.Limit_To_Waiter_Orders = byWaiter;
    auto c = controller(kind, settings);
    c->InitScreen();
    c->LoadCategoryItems(2);
    c->commands()->dialogs().addItem = [](const TMenuItem &, TAddItemChoice &) { return true; };

    QSqlDatabase elsewhere = connectAs(QStringLiteral("other terminal"));
    const auto write = [&] {
        if (change == QLatin1String("INSERT")) {
            // The added order is written through the fixture's own connection, not the other
            // terminal's.
            addDemoOrder(306, TOrderKind::Takeaway, TFinancialStatus::Open, 1, me, QStringLiteral("1"),
                         QStringLiteral("B"));
        } else if (change == QLatin1String("SETTLE")) {
            // Closing the order and recording its payment commit together, so no read sees one
            // without the other.
            QVERIFY(elsewhere.transaction());
            exec(elsewhere,
                 QStringLiteral("UPDATE OrdersMaster SET Financial_Status = 'Closed' WHERE Master_ID = 302"));
            exec(elsewhere, QStringLiteral("INSERT INTO OrdersPayments (Customer_ID, Restaurant_ID, Outlet_ID, "
                                           "Master_ID, Payment_ID, Working_Date, Amount) SELECT Customer_ID, "
                                           "Restaurant_ID, Outlet_ID, 302, 302, '2025-03-14', 6 FROM OrdersMaster "
                                           "WHERE Master_ID = 302"));
            QVERIFY(elsewhere.commit());
        } else if (change == QLatin1String("REOPEN")) {
            QVERIFY(elsewhere.transaction());
            exec(elsewhere, QStringLiteral("UPDATE OrdersMaster SET Financial_Status = 'Open' WHERE Master_ID = 305"));
            exec(elsewhere, QStringLiteral("DELETE FROM OrdersPayments WHERE Master_ID = 305"));
            QVERIFY(elsewhere.commit());
        } else if (!change.isEmpty()) {
            exec(elsewhere, change);
        }
    };
    const auto sameAsAFreshOpen = [&](const char *after) {
        // A controller built afresh with the same kind and settings; its list is what every read
        // made by c must match.
        auto fresh = controller(kind, settings);
        fresh->InitScreen();
        const TCapturedRecordset &mine = c->orders();
        const TCapturedRecordset &theirs = fresh->orders();
        QCOMPARE(mine.columnCount(), theirs.columnCount());
        for (int col = 0; col < mine.columnCount(); ++col) {
            QCOMPARE(mine.columnName(col), theirs.columnName(col));
            QCOMPARE(mine.columnKind(col), theirs.columnKind(col));
        }
        QCOMPARE(mine.rowCount(), theirs.rowCount());
        for (int row = 0; row < mine.rowCount(); ++row) {
            for (int col = 0; col < mine.columnCount(); ++col) {
                const QVariant a = mine.value(row, col), b = theirs.value(row, col);
                // A null and an empty or zero value can compare equal as QVariants, so nullness is
                // checked on its own.
                QVERIFY2(a == b && a.isNull() == b.isNull(),
                         qPrintable(QStringLiteral("%1: row %2, %3: %4 / %5")
                                        .arg(QLatin1String(after))
                                        .arg(row)
                                        .arg(mine.columnName(col), a.toString(), b.toString())));
            }
        }
        if (mine.rowCount() > 0)
            QCOMPARE(c->currentOrderValue(QStringLiteral("Master_ID")).toLongLong(), c->SelectedOrder_ID());
    };

    // Read again by a refresh.
    write();
    c->RefreshOrdersMaster();
    sameAsAFreshOpen("a refresh");
    // Stops at the first mismatch, so later reads do not bury its message.
    if (QTest::currentTestFailed())
        return;
    // And with a tap of this terminal, the list read behind its COMMIT: first on the list just read, then after
    // the other terminal writes once more (the same change undone or done again where it can be).
    const auto tap = [&] {
        for (int row = 0; row < c->orders().rowCount(); ++row) {
            // Order 301 is a takeaway of this user that no change touches, so it is listed under
            // all three filters.
            if (c->orders().value(row, QStringLiteral("Master_ID")).toLongLong() == 301) {
                c->SetCurrentOrderRow(row);
                QVERIFY(c->AddItemToOrder(0));
                QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join(u'\n')));
                QCOMPARE(c->SelectedOrder_ID(), 301);
                return;
            }
        }
    };
    tap();
    sameAsAFreshOpen("a tap");
    if (QTest::currentTestFailed())
        return;
    // A second write by the other terminal, so the next tap's read must pick up a change made
    // after the previous read.
    exec(elsewhere,
         QStringLiteral("UPDATE OrdersMaster SET Order_Downer_Line = 'Later' WHERE Master_ID IN (302, 304)"));
    tap();
    sameAsAFreshOpen("a tap after another change");
}

QTEST_GUILESS_MAIN(tst_OrdersManagementController)
#include "tst_ordersmanagementcontroller.moc"
