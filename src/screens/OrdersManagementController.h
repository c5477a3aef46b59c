// The orders screen's controller: the unsettled orders, the selected order's lines, the menu and the customer displays.
#pragma once

#include "core/ControllerPorts.h"
#include "core/Money.h"
#include "core/SqlStatement.h"
#include "core/TerminalScope.h"
#include "screens/ModifierSets.h"
#include "screens/OrdersScreenState.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

class TSharedOrderFunctionsHelper;
class TOrderCommands;

// A menu item's promotion as MenusItems keeps it.
struct TItemPromotion {
    bool Under_Promotion = false;
    bool Promotion_Full_Day = false;
    QDateTime Promotion_Start_Date;
    QDateTime Promotion_End_Date;
    QDateTime Promotion_Start_Time; // only the hour and minute count
    int Promotion_Duration = 0;     // minutes
};

// Whether the promotion runs at `localNow` (the outlet's local time): a full-day promotion on the dates
// from its start to its end date, both inclusive; otherwise a daily window from the start time for the
// duration, both ends inclusive, whatever the dates. A window that crosses midnight belongs to the day it
// started on, so it still runs after midnight.
bool IsPromotionActive(const TItemPromotion &promotion, const QDateTime &localNow);

// One menu item of the item tiles, with its promotion-aware price.
struct TMenuItem {
    qint64 Item_ID = 0;
    qint64 Category_ID = 0; // the category it was loaded for
    QString Category_Kind;
    qint64 Revenue_Account = 0;
    qint64 Cost_Account = 0;
    QString Item_Name_PL;
    QString Item_Name_SL;
    bool Dinein_Only = false;
    TMoney Price;
    TMoney Promotion_Price;
    TMoney Promotion_Taxed_Price;
    TMoney Cost;
    TPercentage Selective_TAX_Percentage;
    TMoney Taxed_Price;
    QString Cost_Policy;
    bool Cost_PolicyIsNull = true;
    qint64 Recipe_ID = 0;
    bool Recipe_IDIsNull = true;
    qint64 RawItem_ID = 0;
    bool RawItem_IDIsNull = true;
    bool Allow_Open_Price = false;
    TItemPromotion Promotion;
    bool Active_Promotion = false;
    TMoney Displayed_Price; // Promotion_Taxed_Price while the promotion runs, else Taxed_Price
};

struct TMenuCategory {
    qint64 Category_ID = 0;
    QString Category_Name_PL;
    QString Category_Name_SL;
};

// One entry of the name search: an item with its category.
struct TMenuSearchEntry {
    qint64 Item_ID = 0;
    qint64 Category_ID = 0;
    QString Item_Name_PL;
    QString Item_Name_SL;
    QString Category_Name_PL;
};

// What the add-item dialog hands back for one item.
struct TAddItemChoice {
    int Quantity = 1;
    int SeatNumber = 0;
    TMoney SelectedPrice;
    bool Complimentary = false;
    bool Custody = false;
    QString AddOnsIDs;     // "5,12,"
    QString AddOnsNamesPL; // "Rare#Extra Cheese#"
    QString AddOnsNamesSL;
    QString AddOnsPrices; // "0.250,0.000,": the price of each id, in the same order
    TMoney TotalAddOnsPrice;
    TMoney TotalAddOnsCost;
    QString Remarks;
};

// The customer displays as the screen drives them.
struct TOrdersScreenDisplays {
    std::function<void(const QString &upper, const QString &lower)> pole;
    std::function<void(int orderKind, const QString &orderKindDesc, TMoney valueNet)> showOrder;
    std::function<void()> showIdle;
};

// The station and restaurant settings the screen reads, taken when it opens.
struct TOrdersScreenSettings {
    int GMT_Offset_In_Minutes = 0;
    QString Currency_Symbol_PL;
    bool Limit_To_Waiter_Orders = false;
    // The database server's clock in UTC; empty: read from the server once per item list.
    std::function<QDateTime()> serverUtcClock;
};

// The orders screen without its widgets. It reads the lists through the SQL layer, changes orders only
// through the engine, and refreshes from the engine's order-changed signal alone (never by polling; a command's
// own changes come back through it too). Selection: SelectedOrder_ID follows the current order row except while
// the list is being reloaded; after a reload the same order stays selected while it is still listed, otherwise
// the first order is.
class TOrdersManagementController : public QObject, public TOrdersScreenState
{
    Q_OBJECT
public:
    TOrdersManagementController(const TTerminalScope &scope, TSharedOrderFunctionsHelper *engine,
                                TOrdersScreenSettings settings, TControllerPorts ports, TOrdersScreenDisplays displays,
                                QObject *parent = nullptr);
    ~TOrdersManagementController() override;

    // ---- The screen's fields, read here and changed only by the screen itself
    // The kind the screen was created for; the kind filter starts on it. Set before InitScreen.
    void SetInitialOrderKind(int kind);
    int FInitialOrderKind() const { return m_initialOrderKind; }
    int Selected_Order_Kind() const override { return m_kindFilter; }
    qint64 SelectedOrder_ID() const override { return m_selectedOrderId; }
    int SelectedOrder_Kind() const override { return m_selectedOrderKind; }
    // The list is being reloaded: a row change from the list is not taken meanwhile.
    bool isRefreshing() const { return m_refreshing; }

    // The kind filter: "All Orders" 0, "Dine In" 1, "Takeaway" 2, "Direct Delivery" 3, "Delivery Companies" 6.
    struct TKindFilterEntry {
        QString Text;
        int Kind;
    };
    static QList<TKindFilterEntry> OrderKindFilter();
    // The filter entry of Selected_Order_Kind; a kind not in the list resets it to 0 (entry 0).
    int SyncOrderKindFilter();
    // Chooses a filter entry (out of range: all kinds) and reloads the list.
    void ChooseOrderKindFilter(int entry);

    // ---- Loading
    // Categories, the first category's items, the order list and its lines, with the wait overlay.
    void InitScreen() override;
    void RefreshOrdersMaster() override;
    void RefreshFromFirstOrder() override;
    void RefreshItemsInOrder();
    // The next RefreshOrdersMaster, with `selectId` selected, is read together with the COMMIT of the engine's
    // next operation (in its batch, without a round trip of its own); when that operation does not commit, or
    // the selection has changed meanwhile, the refresh reads as usual.
    // Without `withLines` the lines are not read: the operation hands back what it changed (an add: see
    // PlaceAddedLines).
    void RefreshAfterNextOperation(qint64 selectId, bool withLines = true) override;
    void PlaceAddedLines(const TOrderItemAddInfo *added) override { m_linesAdded = added; }
    void Refresh2LinesDisplay();
    void UpdateCheckButton();
    // Selects the category and loads its items (a negative index clears them).
    void LoadCategoryItems(int index);
    // The current row of the order list changed (the list's click or keys); ignored while refreshing.
    void SetCurrentOrderRow(int row);

    // ---- State
    const TCapturedRecordset &orders() const { return m_orders; }
    int currentOrderRow() const { return m_currentRow; }
    bool hasCurrentOrder() const override { return m_currentRow >= 0 && m_currentRow < m_orders.rowCount(); }
    QVariant currentOrderValue(const QString &column) const override;
    // The lines of the current order, with Item_Name_Full, and "Y"/"N" in K_Text and S_Text.
    const TCapturedRecordset &lines() const override { return m_lines; }
    bool linesOpen() const override { return m_linesOpen; }
    const QList<TMenuCategory> &categories() const { return m_categories; }
    int currentCategory() const { return m_currentCategory; }
    const QList<TMenuItem> &items() const override { return m_items; }
    // The modifier sets of an item of the loaded category, read with its items.
    QList<TModifierSet> ModifierSetsOf(qint64 Item_ID) const;
    // The name search's list, read on first use after each InitScreen; raises EDatabaseError.
    const QList<TMenuSearchEntry> &searchEntries();
    // The entries whose item name (either language) contains `text`, letter case ignored.
    QList<TMenuSearchEntry> Search(const QString &text);
    bool checkVisible() const { return m_checkVisible; }
    int closeButtonWidth() const { return m_checkVisible ? 102 : 204; }
    bool busy() const { return m_busyDepth > 0; }
    // The work under way is quick (the database's answer alone): its wait need not show unless it lasts.
    bool busyIsQuick() const { return m_busyDepth > 0 && m_busyQuick; }
    QString busyMessage() const { return m_busyMessage; }

    // True when the current order came from the online channel (origin 3) and is fully or over paid.
    bool IsLockedPaidCorvaneMenuOrder() const override;

    // The wait overlay (busyChanged).
    void ShowSandGlass(const QString &message, bool quick = false) override;
    void HideSandGlass() override;
    // A command's engine call (see TOrdersScreenState).
    void BeginChange(qint64 select) override;
    QString EndChange() override;

    // "[Fee] " for fee lines, the name, a "Notes: " line and the "Add-Ons:" lines, with no closing line break.
    static QString ItemNameFull(const QString &categoryKind, const QString &namePL, const QString &remarks,
                                const QString &addOnsNamesPL);

    // ---- Commands of this screen (the command table runs them: commands())
    TOrderCommands *commands() const { return m_commands; }
    // The item tile at `index` of the loaded items.
    bool AddItemToOrder(int itemIndex);
    // A search entry: loads its category and adds the item.
    bool ChooseSearchEntry(const TMenuSearchEntry &entry);
    // "Open": a new order of the filter's kind (or the one the order-kind dialog gives).
    bool OpenNewOrder();
    // "Kitchen": sends the selected order's new lines.
    bool SendToKitchen();

    // The server's clock, read once, shifted to the outlet's local time.
    QDateTime LocalNow();
    QDateTime localTime(const QDateTime &serverUtc) const;
    // The item as it is sold at this moment: its promotion judged anew on one reading of the clock (the server's,
    // as it stood against this computer's when the items were read), and the price shown from that. A category left
    // open across the start or the end of a promotion then charges the price of the moment the item is added.
    TMenuItem ItemAtThisMoment(const TMenuItem &item) override;

Q_SIGNALS:
    void ordersReset();
    void currentOrderChanged();
    void linesReset();
    void categoriesReset();
    void itemsReset();
    void checkButtonChanged();
    void busyChanged(bool busy, const QString &message);

private:
    struct TListReads;
    std::unique_ptr<TSqlStatement> linesStatement(qint64 masterId) const;
    // The filter the list was read with: the versions of one list serve a read of the same list alone.
    QString listKey() const;
    // Queues the list's reads on the connection's pipeline: the orders changed since the list was last read, or all
    // of them (`whole`, or when no list of this filter has been read).
    std::shared_ptr<TListReads> queueListReads(qint64 selectId, bool withLines = true, bool whole = false);
    // The list the reads give, with the version of each order in `versions`; none when the answer does not add up
    // (an order listed in a version neither held nor read). `lenient` leaves such an order out instead.
    static std::optional<TCapturedRecordset> listOf(const TListReads &reads, QHash<qint64, qint64> &versions,
                                                    bool lenient);
    void showLines(const TCapturedRecordset &raw, qint64 masterId);
    // Places an add's lines among those shown; false when it cannot tell that they belong there.
    bool applyAddedLines(const TOrderItemAddInfo &added);
    // The lines shown: the columns read, then Item_Name_Full, K_Text and S_Text.
    static TCapturedRecordset shownLinesOf(const TCapturedRecordset &raw);
    static QVariantList shownLine(const TCapturedRecordset &raw, int row);
    void onOrderChanged(qint64 MasterID);
    // The refresh after a change; why it failed, empty when it did not.
    QString refreshAfterChange();
    void clearSelection();
    void loadCategories();
    void loadSearchList();
    TTenant tenant() const { return m_scope.Tenant; }

    TTerminalScope m_scope;
    TSharedOrderFunctionsHelper *m_engine = nullptr;
    TOrdersScreenSettings m_settings;
    TControllerPorts m_ports;
    TOrdersScreenDisplays m_displays;
    TOrderCommands *m_commands = nullptr;

    int m_initialOrderKind = 0;
    int m_kindFilter = 0;
    qint64 m_selectedOrderId = 0;
    int m_selectedOrderKind = 0;
    bool m_refreshing = false;

    TCapturedRecordset m_orders;
    QHash<qint64, qint64> m_orderVersions; // the version each listed order was read in
    QString m_listKnownAs;                 // the filter (listKey) m_orders was read with; empty: none
    int m_currentRow = -1;
    TCapturedRecordset m_lines;
    TCapturedRecordset m_linesRaw; // the lines as the server sent them, for the next read to compare with
    bool m_linesOpen = false;
    qint64 m_linesOf = 0;                            // the order whose lines are shown
    const TOrderItemAddInfo *m_linesAdded = nullptr; // the lines PlaceAddedLines hands the next refresh
    QList<TMenuCategory> m_categories;
    int m_currentCategory = -1;
    QList<TMenuItem> m_items;
    // The server's clock less this computer's, as measured when the items were read.
    std::optional<qint64> m_serverClockAheadMs;
    QHash<qint64, QList<TModifierSet>> m_modifierSets;
    QList<TMenuSearchEntry> m_search;
    bool m_searchLoaded = false;
    bool m_checkVisible = false;
    int m_busyDepth = 0;
    bool m_busyQuick = false;
    QString m_busyMessage;
    // A command's engine call under way (BeginChange): its notices wait for its end, then one refresh.
    int m_changeDepth = 0;
    qint64 m_selectAfterChange = 0;
    bool m_changed = false;
    qint64 m_changedOrder = 0;
    // The reads that go with the engine's next COMMIT, once it queued them (see RefreshAfterNextOperation).
    std::shared_ptr<std::shared_ptr<TListReads>> m_readsAhead;
};
