/*
 * Reads and shows the orders screen: the outlet's unsettled orders, the selected order's lines,
 * and the default menu's categories, items and name search, each kept as a captured recordset or
 * list the screen binds to. RefreshOrdersMaster reads the list by increments: it compares each
 * listed order's id and row version with the versions held, and reads again only the rows that
 * differ, in one pipeline round trip together with the selected order's lines. Reads queued behind
 * the engine's COMMIT by RefreshAfterNextOperation can stand in for that round trip. The engine's
 * orderChanged signal refreshes the list at once, or only once at EndChange while a BeginChange
 * bracket is open. Item promotions are judged on the server's UTC clock shifted by the outlet's
 * GMT offset, and the order commands are handed to TOrderCommands.
 */
#include "screens/OrdersManagementController.h"

#include "core/NotificationText.h"
#include "core/Tenant.h"
#include "core/TerminalConstants.h"
#include "orders/OrderLinesOrder.h"
#include "orders/SharedOrderFunctionsHelperUnit.h"
#include "screens/ModifierSets.h"
#include "screens/OrderCommands.h"

#include <QLoggingCategory>
#include <optional>
#include <stdexcept>

// The category under which a list or lines read that failed, or a refresh that threw, is logged
// before the screen reads again or reports it.
Q_LOGGING_CATEGORY(lcOrdersScreen, "pelvoro.screens.orders")

using P = TDatabaseParameter;

namespace {

// The unsettled orders of the outlet, by kind and optionally by waiter, as conditions on OrdersMaster under `alias`.
// The status is written out as the index of the unsettled orders has it, so that the list reads that index and not
// every order the outlet ever settled.
QString ListedOrdersSql(const QString &alias, bool byWaiter)
{
    // The trailing space is needed: ListedVersionsSql and ChangedOrdersSql put "ORDER BY" or "AND"
    // straight after this text. :All_Kinds gets the same value as :Selected_Order_Kind, so a kind
    // filter of 0 lists every kind and any other value lists that kind alone.
    QString sql = QStringLiteral("{TENANT:%1} AND %1.Financial_Status <> %2 AND %1.Order_Origin IN (1, 2, 3) "
                                 "AND (:All_Kinds = 0 OR %1.Order_Kind = :Selected_Order_Kind) ")
                      .arg(alias, SqlLiteral::text(TFinancialStatus::Closed));
    // queueListReads binds :Waiter_Name only when byWaiter is set, so the condition and its
    // parameter must always go together.
    if (byWaiter)
        sql += QStringLiteral("AND %1.Waiter_Name = :Waiter_Name ").arg(alias);
    return sql;
}

// The version of an OrdersMaster row: the transaction that last wrote it, a new one with every write. An order's
// payments are written only together with its header (the close, a reopen), so the version covers the whole row of
// the list.
QString OrderVersionSql(const QString &alias)
{
    // xmin is the PostgreSQL transaction id that last wrote the row; it has no cast to a number,
    // so it passes through text to become a BIGINT.
    return QStringLiteral("CAST(CAST(%1.xmin AS TEXT) AS BIGINT)").arg(alias);
}

// The listed orders in the list's order with their versions: a few bytes an order, read from the index of the
// unsettled orders and the headers alone.
QString ListedVersionsSql(bool byWaiter)
{
    // listOf reads this result by position, column 0 as the id and column 1 as the version, so the
    // column order must stay. Master_ID last makes the order total, so orders with equal kind and
    // lines keep one place from read to read.
    return QStringLiteral("SELECT om.Master_ID, %1 AS Row_Version FROM OrdersMaster om WHERE %2"
                          "ORDER BY om.Order_Kind, om.Order_Upper_Line, om.Order_Downer_Line, om.Master_ID")
        .arg(OrderVersionSql(QStringLiteral("om")), ListedOrdersSql(QStringLiteral("om"), byWaiter));
}

// The whole row of each listed order the screen does not hold in the version given (all of them when it holds
// none), with the version it was read in as the last column. The orders are picked first: left to itself the planner
// joins every listed order's row through the view before it drops those already held.
QString ChangedOrdersSql(bool byWaiter)
{
    // :Known_IDs and :Known_Versions are parallel array literals unnested into pairs. An order is
    // skipped only when both its id and its current version match a pair, so one written since it
    // was held is read again. Empty arrays "{}" read every listed order. listOf finds the version
    // by the name Listed_Row_Version in the last column.
    return QStringLiteral(
               "WITH l AS MATERIALIZED "
               "(SELECT om.Customer_ID, om.Restaurant_ID, om.Outlet_ID, om.Master_ID, %1 AS Row_Version "
               "FROM OrdersMaster om WHERE %2AND NOT EXISTS (SELECT 1 FROM unnest(CAST(:Known_IDs AS BIGINT[]), "
               "CAST(:Known_Versions AS BIGINT[])) AS k(Master_ID, Row_Version) "
               "WHERE k.Master_ID = om.Master_ID AND k.Row_Version = %1)) "
               "SELECT v.*, l.Row_Version AS Listed_Row_Version FROM l "
               "JOIN OrdersMasterView v ON v.Customer_ID = l.Customer_ID AND v.Restaurant_ID = l.Restaurant_ID "
               "AND v.Outlet_ID = l.Outlet_ID AND v.Master_ID = l.Master_ID")
        .arg(OrderVersionSql(QStringLiteral("om")), ListedOrdersSql(QStringLiteral("om"), byWaiter));
}

// In the order the engine places the lines it adds (OrderLinesOrder), with each line's version, so that an add's
// lines can be placed among these without reading them again.
const QString OrderDetailedSql =
    QStringLiteral(
        "SELECT Detail_ID, Category_Kind, isPrinted, isServed, isComplementary, isCustody, withRemarks, isVoided, "
        "Item_ID, Item_Name_PL, Item_Name_SL, Remarks, AddOns_Names_PL, AddOns_Names_SL, Item_Qty AS QTY, "
        "Item_Price AS Price, Item_TaxedPrice AS Taxed_Price, Item_Selective_Tax_Amount AS Selective_Tax, "
        "Item_Cost AS Cost, Revenue_Account, Expenses_Account, Seat_No, Added_DateTime, isSent, Sent_DateTime, "
        "Sent_By, %1 AS Row_Version FROM OrdersDetails WHERE {TENANT} AND Master_ID = :Master_ID ORDER BY %2")
        .arg(OrderLinesOrder::rowVersion(), OrderLinesOrder::orderBy());

// The columns of the lines read that OrdersDetails names otherwise (as the server spells them), with the names there:
// an added line handed back by the engine is read through it.
const QHash<QString, QString> &lineColumnSources()
{
    // The keys are lower case because applyAddedLines looks up the shown column's name lowered,
    // and a name missing here maps to itself. For example, the shown column QTY becomes "qty" and
    // is read from Item_Qty in the engine's lines, while Item_ID is read as Item_ID.
    static const QHash<QString, QString> sources = {
        {QStringLiteral("qty"), QStringLiteral("Item_Qty")},
        {QStringLiteral("price"), QStringLiteral("Item_Price")},
        {QStringLiteral("taxed_price"), QStringLiteral("Item_TaxedPrice")},
        {QStringLiteral("selective_tax"), QStringLiteral("Item_Selective_Tax_Amount")},
        {QStringLiteral("cost"), QStringLiteral("Item_Cost")},
    };
    return sources;
}

// Only the active categories of the restaurant's default menus are read, ordered by display order;
// the name and then the id break ties, so the tile order stays stable.
constexpr const char *CategoriesSql =
    "SELECT c.Category_ID, c.Category_Name_PL, c.Category_Name_SL FROM MenusCategories c "
    "WHERE {RESTAURANT:c} AND c.isActive = 1 AND c.Menu_ID IN "
    "(SELECT m.Menu_ID FROM Menus m WHERE {RESTAURANT:m} AND m.isDefault = 1) "
    "ORDER BY c.Display_Order, c.Category_Name_PL, c.Category_ID";

// LoadCategoryItems looks each of these columns up by name, once per read, so renaming a column
// here needs the same name there.
constexpr const char *ItemsSql =
    "SELECT i.Item_ID, i.Category_Kind, i.Revenue_Account, i.Cost_Account, i.Item_Name_PL, i.Item_Name_SL, "
    "i.Dinein_Only, i.Price, i.Promotion_Price, i.Promotion_Taxed_Price, i.Cost, i.Selective_TAX_Percentage, "
    "i.Taxed_Price, i.Cost_Policy, i.Recipe_ID, i.RawItem_ID, i.Allow_Open_Price, i.Under_Promotion, "
    "i.Promotion_Full_Day, i.Promotion_Start_Date, i.Promotion_End_Date, i.Promotion_Start_Time, "
    "i.Promotion_Duration FROM MenusItems i WHERE {RESTAURANT:i} AND i.isActive = 1 AND i.isPublished = 1 "
    "AND i.Item_ID IN (SELECT x.Item_ID FROM MenusItemsInCategories x WHERE {RESTAURANT:x} AND x.Category_ID = "
    ":Cat_ID) "
    "ORDER BY i.Item_Name_PL, i.Item_ID";

// The name search: every item of the default menu's active categories, in both languages.
constexpr const char *SearchSql =
    "SELECT i.Item_ID, x.Category_ID, i.Item_Name_PL, i.Item_Name_SL, c.Category_Name_PL FROM MenusItems i "
    "JOIN MenusItemsInCategories x ON x.Customer_ID = i.Customer_ID AND x.Restaurant_ID = i.Restaurant_ID "
    "AND x.Item_ID = i.Item_ID "
    "JOIN MenusCategories c ON c.Customer_ID = x.Customer_ID AND c.Restaurant_ID = x.Restaurant_ID "
    "AND c.Category_ID = x.Category_ID "
    "WHERE {RESTAURANT:i} AND i.isActive = 1 AND i.isPublished = 1 AND c.isActive = 1 AND c.Menu_ID IN "
    "(SELECT m.Menu_ID FROM Menus m WHERE {RESTAURANT:m} AND m.isDefault = 1) "
    "ORDER BY i.Item_Name_PL, c.Display_Order, i.Item_ID";

// The server's clock as a UTC timestamp without a zone, cut to milliseconds, so that it reads as a
// wall-clock UTC moment for wallClock and localTime.
constexpr const char *ServerUtcSql = "SELECT CAST(now() AT TIME ZONE 'UTC' AS TIMESTAMP(3)) AS Utc_Now";

// Compared by sameText, so " fees" and "FEES" both mark a fee line, which ItemNameFull prefixes
// with "[Fee] ".
const QString FeesKind = QStringLiteral("Fees");

// Moments compared as wall-clock readings, whatever time zone the process runs in.
QDateTime wallClock(const QDateTime &moment)
{
    // The date and time read in the moment's own zone are relabelled UTC, so later comparisons and
    // addSecs see no zone or daylight-saving shift: 14:00 at +03:00 becomes 14:00 UTC. An invalid
    // moment stays invalid.
    return moment.isValid() ? QDateTime(moment.date(), moment.time(), Qt::UTC) : QDateTime();
}

// Only the first text is trimmed; its only caller here passes the constant FeesKind as the second.
bool sameText(const QString &a, const QString &b)
{
    return a.trimmed().compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// A full-day promotion holds on each date from its start date to its end date, both included, and
// needs both dates. Otherwise it holds for Promotion_Duration minutes from the start time's hour
// and minute. For example, a start of 23:00 with 120 minutes is active at 00:30 through
// yesterday's window, 23:00 to 01:00.
bool IsPromotionActive(const TItemPromotion &promotion, const QDateTime &localNow)
{
    // LocalNow gives an invalid moment when the server clock returned no row; no promotion counts
    // as active then.
    if (!promotion.Under_Promotion || !localNow.isValid())
        return false;
    const QDateTime now = wallClock(localNow);
    if (promotion.Promotion_Full_Day) {
        const QDate today = now.date();
        return promotion.Promotion_Start_Date.isValid() && promotion.Promotion_End_Date.isValid() &&
               promotion.Promotion_Start_Date.date() <= today && today <= promotion.Promotion_End_Date.date();
    }
    if (!promotion.Promotion_Start_Time.isValid())
        return false;
    // The seconds of the start time are dropped, so 18:30:45 opens the window at 18:30:00.
    const QTime start(promotion.Promotion_Start_Time.time().hour(), promotion.Promotion_Start_Time.time().minute());
    // Today's window, and yesterday's for a window that runs past midnight into today.
    for (int daysBack = 0; daysBack <= 1; ++daysBack) {
        const QDateTime from(now.date().addDays(-daysBack), start, Qt::UTC);
        // The duration is widened to 64 bits before it is turned into seconds, so a large minute
        // count cannot overflow an int.
        const QDateTime to = from.addSecs(qint64(promotion.Promotion_Duration) * 60);
        // Both ends are included: with a 60-minute window from 18:00, 19:00:00 still counts and
        // 19:00:01 does not.
        if (from <= now && now <= to)
            return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------------

TOrdersManagementController::TOrdersManagementController(const TTerminalScope &scope,
                                                         TSharedOrderFunctionsHelper *engine,
                                                         TOrdersScreenSettings settings, TControllerPorts ports,
                                                         TOrdersScreenDisplays displays, QObject *parent)
    : QObject(parent), m_scope(scope), m_engine(engine), m_settings(std::move(settings)), m_ports(std::move(ports)),
      m_displays(std::move(displays))
{
    // TOrderCommands is parented to this controller and is deleted with it; it gets the controller
    // itself, so the commands act through this screen's state.
    m_commands = new TOrderCommands(*this, m_scope, m_engine, m_ports, this);
    // A signal-to-signal connection: each linesReset this controller emits is passed on to the
    // commands.
    connect(this, &TOrdersManagementController::linesReset, m_commands, &TOrderCommands::linesReset);
    // Without an engine nothing listens for order changes, and RefreshAfterNextOperation returns
    // early, so the list refreshes only when asked.
    if (m_engine)
        connect(m_engine->events(), &TOrderEvents::orderChanged, this, &TOrdersManagementController::onOrderChanged);
}

TOrdersManagementController::~TOrdersManagementController() = default;

// The position of an entry is the filter's index on the screen; SyncOrderKindFilter and
// ChooseOrderKindFilter translate between index and kind by this order.
QList<TOrdersManagementController::TKindFilterEntry> TOrdersManagementController::OrderKindFilter()
{
    return {{QStringLiteral("All Orders"), TOrderKind::None},
            {QStringLiteral("Dine In"), TOrderKind::DineIn},
            {QStringLiteral("Takeaway"), TOrderKind::Takeaway},
            {QStringLiteral("Direct Delivery"), TOrderKind::DirectDelivery},
            {QStringLiteral("Delivery Companies"), TOrderKind::DeliveryCompany}};
}

// Gives the index of the current kind filter. A kind the list does not offer, as
// SetInitialOrderKind may set, falls back to All Orders at index 0.
int TOrdersManagementController::SyncOrderKindFilter()
{
    const QList<TKindFilterEntry> entries = OrderKindFilter();
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].Kind == m_kindFilter)
            return i;
    }
    m_kindFilter = TOrderKind::None;
    return 0;
}

void TOrdersManagementController::ChooseOrderKindFilter(int entry)
{
    const QList<TKindFilterEntry> entries = OrderKindFilter();
    // An index out of range means All Orders. The new filter changes listKey, so the refresh that
    // follows reads the whole list rather than an increment.
    m_kindFilter = entry >= 0 && entry < entries.size() ? entries[entry].Kind : TOrderKind::None;
    RefreshOrdersMaster();
}

// Nothing is read here: the kind takes effect at the next RefreshOrdersMaster, which InitScreen
// runs.
void TOrdersManagementController::SetInitialOrderKind(int kind)
{
    m_initialOrderKind = kind;
    m_kindFilter = kind;
}

void TOrdersManagementController::ShowSandGlass(const QString &message, bool quick)
{
    // A wait inside a wait that shows shows too.
    m_busyQuick = m_busyDepth == 0 ? quick : m_busyQuick && quick;
    // Each show raises the depth and announces the latest message, even when the overlay is
    // already up.
    ++m_busyDepth;
    m_busyMessage = message;
    Q_EMIT busyChanged(true, message);
}

void TOrdersManagementController::HideSandGlass()
{
    // A hide without a matching show is ignored, so the depth never goes below zero.
    if (m_busyDepth == 0)
        return;
    // Only the hide that balances the first show clears the overlay: after two shows and one hide
    // it is still up.
    if (--m_busyDepth == 0) {
        m_busyMessage.clear();
        Q_EMIT busyChanged(false, QString());
    }
}

namespace {
// Hides the wait overlay however the work ends.
class TSandGlass
{
public:
    // The hide callback is taken out with std::exchange, so it runs once, whether by release() or
    // by the destructor during stack unwinding.
    TSandGlass(std::function<void()> hide) : m_hide(std::move(hide)) {}
    ~TSandGlass() { release(); }
    void release()
    {
        if (m_hide)
            std::exchange(m_hide, nullptr)();
    }

private:
    std::function<void()> m_hide;
};
} // namespace

// ---- Loading ----------------------------------------------------------------------------------------

void TOrdersManagementController::InitScreen()
{
    // The screen opens on the whole list, read anew.
    m_listKnownAs.clear();
    {
        // The inner block hides this wait before the orders wait is shown, so the two messages do
        // not stack.
        ShowSandGlass(QStringLiteral("Loading Categories and Items"));
        TSandGlass glass([this] { HideSandGlass(); });
        loadCategories();
        // The name search reads its list when it is first used: most openings of the screen never search.
        m_search.clear();
        m_searchLoaded = false;
        // The first category when there is any; -1 empties the items and their modifier sets.
        LoadCategoryItems(m_categories.isEmpty() ? -1 : 0);
    }
    ShowSandGlass(QStringLiteral("Loading orders and details"));
    TSandGlass glass([this] { HideSandGlass(); });
    // With no order selected, RefreshOrdersMaster selects the first listed order.
    m_selectedOrderId = 0;
    m_selectedOrderKind = 0;
    RefreshOrdersMaster();
}

// The lists are read whole before they replace what the screen shows: a read that fails leaves the last ones.
void TOrdersManagementController::loadCategories()
{
    // Built into a local list: if the read throws, m_categories keeps the last list.
    QList<TMenuCategory> categories;
    TSqlStatement q(m_scope.Connection, TenantFilter::Sql(QString::fromUtf8(CategoriesSql)),
                    TenantFilter::RestaurantParameters(tenant()));
    q.exec();
    while (q.next()) {
        categories.append({q.largeInt(QStringLiteral("Category_ID")), q.text(QStringLiteral("Category_Name_PL")),
                           q.text(QStringLiteral("Category_Name_SL"))});
    }
    m_categories = std::move(categories);
    // No category is current until LoadCategoryItems picks one.
    m_currentCategory = -1;
    Q_EMIT categoriesReset();
}

void TOrdersManagementController::loadSearchList()
{
    // The search list is built whole, like the categories, so a failed read leaves the last one in
    // place.
    QList<TMenuSearchEntry> search;
    TSqlStatement q(m_scope.Connection, TenantFilter::Sql(QString::fromUtf8(SearchSql)),
                    TenantFilter::RestaurantParameters(tenant()));
    q.exec();
    while (q.next()) {
        search.append({q.largeInt(QStringLiteral("Item_ID")), q.largeInt(QStringLiteral("Category_ID")),
                       q.text(QStringLiteral("Item_Name_PL")), q.text(QStringLiteral("Item_Name_SL")),
                       q.text(QStringLiteral("Category_Name_PL"))});
    }
    m_search = std::move(search);
    // Set only after a full read, so a read that throws is tried again on the next use.
    m_searchLoaded = true;
}

const QList<TMenuSearchEntry> &TOrdersManagementController::searchEntries()
{
    // The list is read on first use only.
    if (!m_searchLoaded)
        loadSearchList();
    return m_search;
}

// An item matches when either language's name contains the trimmed text, ignoring case. An item in
// two categories appears once for each, as SearchSql joins one row per category. An empty text
// returns nothing without reading the list.
QList<TMenuSearchEntry> TOrdersManagementController::Search(const QString &text)
{
    const QString wanted = text.trimmed();
    QList<TMenuSearchEntry> found;
    // Returning early here spares the search list's read when nothing was typed.
    if (wanted.isEmpty())
        return found;
    if (!m_searchLoaded)
        loadSearchList();
    for (const TMenuSearchEntry &entry : m_search) {
        if (entry.Item_Name_PL.contains(wanted, Qt::CaseInsensitive) ||
            entry.Item_Name_SL.contains(wanted, Qt::CaseInsensitive))
            found.append(entry);
    }
    return found;
}

QDateTime TOrdersManagementController::LocalNow()
{
    QDateTime utc;
    // An injected clock takes the place of the server query.
    if (m_settings.serverUtcClock) {
        utc = m_settings.serverUtcClock();
    } else {
        // One query per call; when it gives no row, utc stays invalid and the result is invalid
        // too.
        TSqlStatement q(m_scope.Connection, QString::fromUtf8(ServerUtcSql));
        q.exec();
        if (q.next())
            utc = q.dateTime(QStringLiteral("Utc_Now"));
    }
    // localTime shifts the UTC reading by the outlet's GMT offset.
    return localTime(utc);
}

// Judges one item's promotion at this moment and sets its shown price from the result.
TMenuItem TOrdersManagementController::ItemAtThisMoment(const TMenuItem &item)
{
    QDateTime now;
    // When LoadCategoryItems measured how far the server clock runs ahead of this machine, the
    // server time is estimated from the local clock without a round trip. For example, with the
    // server 1500 ms ahead, the local UTC time plus 1.5 s is used.
    if (!m_settings.serverUtcClock && m_serverClockAheadMs)
        now = localTime(wallClock(QDateTime::currentDateTimeUtc()).addMSecs(*m_serverClockAheadMs));
    else
        now = LocalNow();
    TMenuItem atNow = item;
    atNow.Active_Promotion = IsPromotionActive(item.Promotion, now);
    // The promotion's taxed price while it holds, the item's taxed price otherwise.
    atNow.Displayed_Price = atNow.Active_Promotion ? item.Promotion_Taxed_Price : item.Taxed_Price;
    return atNow;
}

// For example, a GMT_Offset_In_Minutes of 180 turns 09:00 UTC into 12:00.
QDateTime TOrdersManagementController::localTime(const QDateTime &utc) const
{
    return wallClock(utc).addSecs(qint64(m_settings.GMT_Offset_In_Minutes) * 60);
}

QList<TModifierSet> TOrdersManagementController::ModifierSetsOf(qint64 Item_ID) const
{
    // An item outside the current category's loaded sets gets an empty list.
    return m_modifierSets.value(Item_ID);
}

// An index out of range clears the items and sets and still emits itemsReset, leaving no category
// current.
void TOrdersManagementController::LoadCategoryItems(int index)
{
    QList<TMenuItem> items;
    QHash<qint64, QList<TModifierSet>> modifierSets;
    const int chosen = index >= 0 && index < m_categories.size() ? index : -1;
    if (chosen >= 0) {
        const qint64 categoryId = m_categories[chosen].Category_ID;
        // The clock, the items and their modifier sets in one round trip: a tap on a tile then opens the add-item
        // dialog on what is already here.
        TSqlPipeline batch(m_scope.Connection);
        std::optional<TSqlStatement> clock;
        // The server clock is queued only when no injected clock is set.
        if (!m_settings.serverUtcClock) {
            clock.emplace(m_scope.Connection, QString::fromUtf8(ServerUtcSql));
            clock->queue();
        }
        TSqlStatement q(
            m_scope.Connection, TenantFilter::Sql(QString::fromUtf8(ItemsSql)),
            TenantFilter::RestaurantParameters(tenant(), {P::LargeInt(QStringLiteral("Cat_ID"), categoryId)}));
        q.queue();
        // The sets statement is held until ModifierSetsByItem has read it, after the flush.
        const std::unique_ptr<TSqlStatement> sets = QueueCategoryModifierSets(m_scope, categoryId);
        batch.flush();
        // One reading of the clock for the whole list, so every item is judged at the same moment.
        QDateTime now;
        if (clock) {
            // When the clock returns no row, serverUtc stays invalid.
            const QDateTime serverUtc = clock->next() ? clock->dateTime(QStringLiteral("Utc_Now")) : QDateTime();
            if (serverUtc.isValid())
                m_serverClockAheadMs = wallClock(QDateTime::currentDateTimeUtc()).msecsTo(wallClock(serverUtc));
            // An invalid server reading gives an invalid moment, so no item of the list counts as
            // under promotion.
            now = localTime(serverUtc);
        } else {
            now = LocalNow();
        }
        // Thousands of rows: each column is found once, not on every row.
        const auto column = [&q](const char *name) { return q.indexOf(QString::fromLatin1(name)); };
        const int itemId = column("Item_ID"), kind = column("Category_Kind"), revenue = column("Revenue_Account"),
                  costAccount = column("Cost_Account"), namePL = column("Item_Name_PL"),
                  nameSL = column("Item_Name_SL"), dineInOnly = column("Dinein_Only"), price = column("Price"),
                  promotionPrice = column("Promotion_Price"), promotionTaxed = column("Promotion_Taxed_Price"),
                  cost = column("Cost"), selectiveTax = column("Selective_TAX_Percentage"),
                  taxedPrice = column("Taxed_Price"), costPolicy = column("Cost_Policy"), recipe = column("Recipe_ID"),
                  rawItem = column("RawItem_ID"), openPrice = column("Allow_Open_Price"),
                  underPromotion = column("Under_Promotion"), fullDay = column("Promotion_Full_Day"),
                  startDate = column("Promotion_Start_Date"), endDate = column("Promotion_End_Date"),
                  startTime = column("Promotion_Start_Time"), duration = column("Promotion_Duration");
        // One allocation for the whole result.
        items.reserve(q.rowCount());
        while (q.next()) {
            TMenuItem item;
            item.Item_ID = q.value(itemId).toLongLong();
            item.Category_ID = categoryId;
            item.Category_Kind = q.value(kind).toString();
            item.Revenue_Account = q.value(revenue).toLongLong();
            item.Cost_Account = q.value(costAccount).toLongLong();
            item.Item_Name_PL = q.value(namePL).toString();
            item.Item_Name_SL = q.value(nameSL).toString();
            item.Dinein_Only = q.value(dineInOnly).toInt() != 0;
            item.Price = TMoney::fromVariant(q.value(price));
            item.Promotion_Price = TMoney::fromVariant(q.value(promotionPrice));
            item.Promotion_Taxed_Price = TMoney::fromVariant(q.value(promotionTaxed));
            item.Cost = TMoney::fromVariant(q.value(cost));
            item.Selective_TAX_Percentage = TPercentage::fromVariant(q.value(selectiveTax));
            item.Taxed_Price = TMoney::fromVariant(q.value(taxedPrice));
            const QVariant policy = q.value(costPolicy);
            // The null flags are kept apart because toString and toLongLong turn NULL into an
            // empty text or zero, which could not be told from a stored value.
            item.Cost_PolicyIsNull = policy.isNull();
            item.Cost_Policy = policy.toString();
            const QVariant recipeId = q.value(recipe);
            item.Recipe_IDIsNull = recipeId.isNull();
            item.Recipe_ID = recipeId.toLongLong();
            const QVariant rawItemId = q.value(rawItem);
            item.RawItem_IDIsNull = rawItemId.isNull();
            item.RawItem_ID = rawItemId.toLongLong();
            item.Allow_Open_Price = q.value(openPrice).toInt() != 0;
            item.Promotion.Under_Promotion = q.value(underPromotion).toInt() != 0;
            item.Promotion.Promotion_Full_Day = q.value(fullDay).toInt() != 0;
            item.Promotion.Promotion_Start_Date = q.value(startDate).toDateTime();
            item.Promotion.Promotion_End_Date = q.value(endDate).toDateTime();
            item.Promotion.Promotion_Start_Time = q.value(startTime).toDateTime();
            item.Promotion.Promotion_Duration = q.value(duration).toInt();
            // Judged against the single reading `now` taken above.
            item.Active_Promotion = IsPromotionActive(item.Promotion, now);
            item.Displayed_Price = item.Active_Promotion ? item.Promotion_Taxed_Price : item.Taxed_Price;
            items.append(item);
        }
        // Read only after flush(), once the item rows have been taken.
        modifierSets = ModifierSetsByItem(*sets);
    }
    // Items, sets and current category are replaced together, so the screen never pairs one
    // category's items with another's sets.
    m_items = std::move(items);
    m_modifierSets = std::move(modifierSets);
    m_currentCategory = chosen;
    Q_EMIT itemsReset();
}

void TOrdersManagementController::clearSelection()
{
    // The kind is set again from the list when an order is next selected.
    m_selectedOrderId = 0;
    m_selectedOrderKind = 0;
}

// The reads of one refresh of the list: the listed orders with their versions, the rows of those the screen does not
// hold as they are now, and the lines of the order to be selected, which stays selected whenever it is still listed.
struct TOrdersManagementController::TListReads {
    // The ids and versions of the listed orders, in the list's order (ListedVersionsSql).
    std::unique_ptr<TSqlStatement> listed;
    // The full rows of the listed orders not held at their current version (ChangedOrdersSql).
    std::unique_ptr<TSqlStatement> orders;
    // The list the rows not read again come from, and its versions (empty: every row is read).
    TCapturedRecordset base;
    // Pairs Master_ID to row version for the rows held in base; they are also sent as :Known_IDs
    // and :Known_Versions.
    QHash<qint64, qint64> baseVersions;
    // Queued only when an order is to be selected and its lines were asked for.
    std::unique_ptr<TSqlStatement> lines;
    // The order the lines were read for; RefreshOrdersMaster shows them only if that order is
    // still the one selected.
    qint64 linesOf = 0;
    // The kind filter when the reads were queued; reads for another filter are not used.
    int kind = 0;
};

// The list's query as text, for example "2|0|" for kind 2 without the waiter limit. A different
// key than at the last read means the held rows came from another query and are not reused.
QString TOrdersManagementController::listKey() const
{
    return QStringLiteral("%1|%2|%3")
        .arg(m_kindFilter)
        .arg(m_settings.Limit_To_Waiter_Orders ? 1 : 0)
        .arg(m_settings.Limit_To_Waiter_Orders ? m_scope.LoggedIn_Waiter_Name : QString());
}

std::unique_ptr<TSqlStatement> TOrdersManagementController::linesStatement(qint64 masterId) const
{
    // Only built here: the caller executes it or queues it on a pipeline.
    return std::make_unique<TSqlStatement>(
        m_scope.Connection, TenantFilter::Sql(OrderDetailedSql),
        TenantFilter::Parameters(tenant(), {P::LargeInt(QStringLiteral("Master_ID"), masterId)}));
}

std::shared_ptr<TOrdersManagementController::TListReads>
TOrdersManagementController::queueListReads(qint64 selectId, bool withLines, bool whole)
{
    auto reads = std::make_shared<TListReads>();
    reads->kind = m_kindFilter;
    // The held rows serve as the base only for the same query and when a whole read is not forced;
    // otherwise the arrays stay "{}" and every listed order is read.
    if (!whole && m_listKnownAs == listKey()) {
        reads->base = m_orders;
        reads->baseVersions = m_orderVersions;
    }
    QStringList ids, versions;
    ids.reserve(reads->baseVersions.size());
    versions.reserve(reads->baseVersions.size());
    // Ids and versions come from one pass over the hash, so the two arrays pair up by position, as
    // in {12,15} with {881,905}.
    for (auto it = reads->baseVersions.cbegin(); it != reads->baseVersions.cend(); ++it) {
        ids << QString::number(it.key());
        versions << QString::number(it.value());
    }
    const bool byWaiter = m_settings.Limit_To_Waiter_Orders;
    // Every statement of the list gets the same kind and waiter parameters, so the listed read and
    // the changed read select the same orders.
    const auto parameters = [&](TDatabaseParameters more) {
        TDatabaseParameters all = {
            P::Integer(QStringLiteral("All_Kinds"), m_kindFilter),
            P::Integer(QStringLiteral("Selected_Order_Kind"), m_kindFilter),
        };
        if (byWaiter)
            all << P::WideString(QStringLiteral("Waiter_Name"), m_scope.LoggedIn_Waiter_Name, 255);
        all << more;
        return TenantFilter::Parameters(tenant(), all);
    };
    reads->listed = std::make_unique<TSqlStatement>(m_scope.Connection, TenantFilter::Sql(ListedVersionsSql(byWaiter)),
                                                    parameters({}));
    // Queued in the order listOf reads them: the listed orders, then the changed rows, then the
    // lines.
    reads->listed->queue();
    reads->orders = std::make_unique<TSqlStatement>(
        m_scope.Connection, TenantFilter::Sql(ChangedOrdersSql(byWaiter)),
        parameters({P::WideMemo(QStringLiteral("Known_IDs"), u'{' + ids.join(u',') + u'}'),
                    P::WideMemo(QStringLiteral("Known_Versions"), u'{' + versions.join(u',') + u'}')}));
    reads->orders->queue();
    reads->linesOf = selectId;
    if (selectId > 0 && withLines) {
        reads->lines = linesStatement(selectId);
        reads->lines->queue();
    }
    return reads;
}

// Merges the listed ids with the held rows and the rows read again. For example, with 12 held at
// version 881: 12 listed at 881 comes from the base, and 15 listed at 905 comes from the row read
// at 905. If 20 is listed at 910 but was read at 911, another write came between the statements,
// and the result is nullopt, or 20 is left out when lenient.
std::optional<TCapturedRecordset> TOrdersManagementController::listOf(const TListReads &reads,
                                                                      QHash<qint64, qint64> &versions, bool lenient)
{
    const TCapturedRecordset listed = reads.listed->capture();
    const TCapturedRecordset changed = reads.orders->capture();
    // The rows read carry their version as a last column the list does not show.
    const int versionColumn = changed.columnCount() - 1;
    // A result without the version column last cannot be merged, and the caller reads again.
    if (versionColumn < 1 ||
        changed.columnName(versionColumn).compare(QLatin1String("Listed_Row_Version"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    QStringList columns;
    QList<TSqlColumnKind> kinds;
    for (int c = 0; c < versionColumn; ++c) {
        columns << changed.columnName(c);
        kinds << changed.columnKind(c);
    }
    // The merged list has the columns of the rows read minus the version, which is also the shape
    // the held rows must have.
    const TCapturedRecordset shape(columns, kinds);
    const TCapturedRecordset &base = reads.base;
    QHash<qint64, int> baseRows;
    if (base.rowCount() > 0) {
        // Held rows of another shape cannot be mixed with the rows read now.
        if (base.columnCount() != versionColumn)
            return std::nullopt;
        for (int c = 0; c < versionColumn; ++c) {
            if (base.columnName(c) != columns[c] || base.columnKind(c) != kinds[c])
                return std::nullopt;
        }
        const int id = base.columnIndex(QStringLiteral("Master_ID"));
        baseRows.reserve(base.rowCount());
        for (int row = 0; row < base.rowCount(); ++row)
            baseRows.insert(base.value(row, id).toLongLong(), row);
    }
    const int changedId = changed.columnIndex(QStringLiteral("Master_ID"));
    QHash<qint64, int> changedRows;
    changedRows.reserve(changed.rowCount());
    for (int row = 0; row < changed.rowCount(); ++row)
        changedRows.insert(changed.value(row, changedId).toLongLong(), row);

    QList<TCapturedRecordset::TRowSource> rows;
    rows.reserve(listed.rowCount());
    // The versions are rebuilt from the listed orders alone, so an order no longer listed drops
    // out of them.
    versions.clear();
    versions.reserve(listed.rowCount());
    for (int row = 0; row < listed.rowCount(); ++row) {
        const qint64 id = listed.value(row, 0).toLongLong();
        const qint64 version = listed.value(row, 1).toLongLong();
        const auto known = reads.baseVersions.constFind(id);
        const auto inBase = baseRows.constFind(id);
        const auto read = changedRows.constFind(id);
        // A held row is used only when its held version equals the listed one and the row is still
        // in the base.
        if (known != reads.baseVersions.cend() && *known == version && inBase != baseRows.cend()) {
            rows.append({&base, *inBase});
        } else if (read != changedRows.cend() && changed.value(*read, versionColumn).toLongLong() == version) {
            rows.append({&changed, *read});
        } else if (lenient) {
            // Changed between the two reads and no longer listed by the second: the later one holds.
            continue;
        } else {
            // Another terminal wrote the order between the two statements of the read.
            return std::nullopt;
        }
        // A row skipped as lenient gets no version, so the next refresh reads it again.
        versions.insert(id, version);
    }
    // The rows are picked in the listed order, which is the list's sort order.
    return TCapturedRecordset::picked(shape, rows);
}

// Arms the engine to queue this screen's list reads in the same batch as its next COMMIT, so the
// refresh after the operation needs no round trip of its own. The controller holds the only strong
// reference to the slot in m_readsAhead; resetting it disarms the callback.
void TOrdersManagementController::RefreshAfterNextOperation(qint64 selectId, bool withLines)
{
    m_readsAhead.reset();
    if (!m_engine)
        return;
    auto slot = std::make_shared<std::shared_ptr<TListReads>>();
    m_readsAhead = slot;
    // The callback holds the slot weakly: once m_readsAhead lets go, lock() fails and nothing is
    // queued.
    m_engine->setReadsAfterCommit([this, weak = std::weak_ptr(slot), selectId, withLines](TSqlPipeline &batch) {
        const auto held = weak.lock();
        // Only behind the shared connection's COMMIT: on another connection the reads would not wait for it.
        if (!held || TSqlPipeline::of(m_scope.Connection) != &batch)
            return;
        *held = queueListReads(selectId, withLines);
    });
}

void TOrdersManagementController::RefreshOrdersMaster()
{
    // The add's lines are taken once, so they can never apply to a later refresh.
    const TOrderItemAddInfo *added = std::exchange(m_linesAdded, nullptr);
    // While the flag is set, onOrderChanged and SetCurrentOrderRow do nothing; the scope guard
    // clears it even when a read throws.
    m_refreshing = true;
    const auto done = qScopeGuard([this] { m_refreshing = false; });
    // The list shows no closing lock of this terminal that only a dead link kept from being released.
    if (m_engine && m_engine->hasUnreleasedClosingLocks())
        m_engine->ReleaseUnreleasedClosingLocks();
    // The reads that went with the engine's last COMMIT serve when they came back for this very list.
    std::shared_ptr<TListReads> reads;
    // Reads queued ahead are used only if their batch actually ran, for the same kind filter and
    // the same selected order.
    if (const auto ahead = std::exchange(m_readsAhead, nullptr); ahead && *ahead) {
        reads = *ahead;
        if (!reads->orders->ran() || reads->kind != m_kindFilter || reads->linesOf != m_selectedOrderId)
            reads.reset();
    }
    // Disarms the callback, so a later COMMIT does not queue reads nobody takes.
    if (m_engine)
        m_engine->setReadsAfterCommit({});
    std::optional<TCapturedRecordset> orders;
    QHash<qint64, qint64> versions;
    if (reads) {
        try {
            // Not lenient: any mismatch falls through to the round trips below.
            orders = listOf(*reads, versions, false);
        } catch (const EDatabaseError &e) {
            qCWarning(lcOrdersScreen).noquote() << "the list read with the change failed; read again:" << e.message();
        }
        if (!orders)
            reads.reset();
    }
    // One round trip for the list and the lines of the selected order: what changed since the list was last read,
    // then, should that not add up, the whole list (twice at most: another terminal may write between its reads).
    for (int attempt = 0; !orders; ++attempt) {
        TSqlPipeline batch(m_scope.Connection);
        reads = queueListReads(m_selectedOrderId, true, attempt > 0);
        batch.flush();
        orders = listOf(*reads, versions, attempt >= 2);
    }
    // The list, its versions and its key are replaced together, so the next increment is measured
    // against exactly these rows.
    m_orders = std::move(*orders);
    m_orderVersions = std::move(versions);
    m_listKnownAs = listKey();
    m_currentRow = -1;
    if (m_orders.rowCount() > 0) {
        const int idColumn = m_orders.columnIndex(QStringLiteral("Master_ID"));
        // The selected order keeps its row when it is still listed; otherwise the first row is
        // selected, so a settled order 15 gives way to the id in row 0.
        if (m_selectedOrderId > 0) {
            for (int row = 0; row < m_orders.rowCount(); ++row) {
                if (m_orders.value(row, idColumn).toLongLong() == m_selectedOrderId) {
                    m_currentRow = row;
                    break;
                }
            }
        }
        if (m_currentRow < 0) {
            m_currentRow = 0;
            m_selectedOrderId = m_orders.value(0, idColumn).toLongLong();
        }
        // The kind is taken from the list, which sets it after EndChange has cleared it.
        m_selectedOrderKind = m_orders.value(m_currentRow, QStringLiteral("Order_Kind")).toInt();
    } else {
        clearSelection();
    }
    Q_EMIT ordersReset();
    bool linesShown = false;
    // Lines read for an order that is no longer selected, as when the selection fell to row 0, are
    // not shown.
    if (reads->lines && hasCurrentOrder() && reads->linesOf == m_selectedOrderId) {
        try {
            showLines(reads->lines->capture(), reads->linesOf);
            linesShown = true;
        } catch (const EDatabaseError &e) {
            qCWarning(lcOrdersScreen).noquote() << "the lines read with the list failed; read again:" << e.message();
        }
    }
    // The lines an add handed back are tried only when no lines came with the list.
    if (!linesShown && added && hasCurrentOrder() && added->MasterID == m_selectedOrderId)
        linesShown = applyAddedLines(*added);
    // Falls back to reading the selected order's lines.
    if (!linesShown)
        RefreshItemsInOrder();
    Refresh2LinesDisplay();
    UpdateCheckButton();
    Q_EMIT currentOrderChanged();
}

QVariant TOrdersManagementController::currentOrderValue(const QString &column) const
{
    // A null QVariant when no order is current.
    return hasCurrentOrder() ? m_orders.value(m_currentRow, column) : QVariant();
}

// For example, kind "fees", name "Service" and add-ons "Cheese#Sauce#" give "[Fee]
// Service\nAdd-Ons:\nCheese\nSauce": empty parts between '#' are skipped, and notes, when present,
// come before the add-ons.
QString TOrdersManagementController::ItemNameFull(const QString &categoryKind, const QString &namePL,
                                                  const QString &remarks, const QString &addOnsNamesPL)
{
    QString text = sameText(categoryKind, FeesKind) ? QStringLiteral("[Fee] ") + namePL : namePL;
    if (!remarks.trimmed().isEmpty())
        text += QStringLiteral("\nNotes: ") + remarks;
    if (!addOnsNamesPL.trimmed().isEmpty()) {
        text += QStringLiteral("\nAdd-Ons:\n");
        const QStringList parts = addOnsNamesPL.split(u'#', Qt::SkipEmptyParts);
        for (const QString &part : parts)
            text += part + u'\n';
        // Only the closing line break goes, never a letter of the last add-on.
        if (text.endsWith(u'\n'))
            text.chop(1);
    }
    return text;
}

void TOrdersManagementController::RefreshItemsInOrder()
{
    // Without a current order the lines are emptied and marked not open, so applyAddedLines
    // declines any add.
    if (!hasCurrentOrder()) {
        m_lines = TCapturedRecordset();
        m_linesRaw = TCapturedRecordset();
        m_linesOpen = false;
        m_linesOf = 0;
        Q_EMIT linesReset();
        return;
    }
    const qint64 masterId = m_orders.value(m_currentRow, QStringLiteral("Master_ID")).toLongLong();
    // One round trip for the current row's lines.
    const std::unique_ptr<TSqlStatement> q = linesStatement(masterId);
    q->exec();
    showLines(q->capture(), masterId);
}

// The raw line columns followed by three shown ones: the full name, K_Text from isSent and S_Text
// from isServed. The recordset has no rows.
TCapturedRecordset TOrdersManagementController::shownLinesOf(const TCapturedRecordset &raw)
{
    QStringList columns;
    QList<TSqlColumnKind> kinds;
    for (int c = 0; c < raw.columnCount(); ++c) {
        columns << raw.columnName(c);
        kinds << raw.columnKind(c);
    }
    columns << QStringLiteral("Item_Name_Full") << QStringLiteral("K_Text") << QStringLiteral("S_Text");
    kinds << TSqlColumnKind::Text << TSqlColumnKind::Text << TSqlColumnKind::Text;
    return TCapturedRecordset(columns, kinds);
}

QVariantList TOrdersManagementController::shownLine(const TCapturedRecordset &raw, int row)
{
    // Any nonzero flag shows as "Y", zero or NULL as "N".
    auto yesNo = [](const QVariant &v) { return v.toInt() != 0 ? QStringLiteral("Y") : QStringLiteral("N"); };
    QVariantList values = raw.row(row);
    values << ItemNameFull(raw.value(row, QStringLiteral("Category_Kind")).toString(),
                           raw.value(row, QStringLiteral("Item_Name_PL")).toString(),
                           raw.value(row, QStringLiteral("Remarks")).toString(),
                           raw.value(row, QStringLiteral("AddOns_Names_PL")).toString())
           << yesNo(raw.value(row, QStringLiteral("isSent"))) << yesNo(raw.value(row, QStringLiteral("isServed")));
    return values;
}

void TOrdersManagementController::showLines(const TCapturedRecordset &raw, qint64 masterId)
{
    TCapturedRecordset lines = shownLinesOf(raw);
    // A line the server sends as it sent it last time is shown as it was built then: a tap that adds one line
    // converts one line, not the whole order.
    const int key = raw.columnIndex(QStringLiteral("Detail_ID"));
    // Earlier rows can be reused only if the raw columns match in count, name and kind and every
    // raw row has its shown row.
    const bool sameColumns =
        key >= 0 && m_linesRaw.columnCount() == raw.columnCount() && m_lines.rowCount() == m_linesRaw.rowCount() &&
        [&] {
            for (int c = 0; c < raw.columnCount(); ++c) {
                if (m_linesRaw.columnName(c) != raw.columnName(c) || m_linesRaw.columnKind(c) != raw.columnKind(c))
                    return false;
            }
            return true;
        }();
    QHash<QString, int> shownBefore;
    if (sameColumns) {
        shownBefore.reserve(m_linesRaw.rowCount());
        // When Detail_IDs repeat, the last earlier row with that id is the one compared.
        for (int row = 0; row < m_linesRaw.rowCount(); ++row)
            shownBefore.insert(m_linesRaw.value(row, key).toString(), row);
    }
    for (int row = 0; row < raw.rowCount(); ++row) {
        if (sameColumns) {
            const int before = shownBefore.value(raw.value(row, key).toString(), -1);
            bool same = before >= 0;
            for (int c = 0; same && c < raw.columnCount(); ++c)
                same = raw.sameValue(row, c, m_linesRaw, before, c);
            if (same) {
                lines.appendRow(m_lines.row(before));
                continue;
            }
        }
        lines.appendRow(shownLine(raw, row));
    }
    // The raw rows are kept so that the next showLines and applyAddedLines can compare against
    // them.
    m_linesRaw = raw;
    m_lines = lines;
    m_linesOpen = true;
    m_linesOf = masterId;
    Q_EMIT linesReset();
}

// Places the lines the engine handed back from an add among the shown lines, so no read is needed.
// It returns false, and the caller reads again, whenever the shown lines may not be the ones the
// add was placed among.
bool TOrdersManagementController::applyAddedLines(const TOrderItemAddInfo &added)
{
    const TCapturedRecordset &fresh = added.Lines;
    // Why the lines are read again after all, for whoever looks into a slow tap.
    const auto why = [](const char *reason) {
        qCDebug(lcOrdersScreen, "the lines an add handed back are not used (%s): read again", reason);
        return false;
    };
    if (!m_linesOpen || m_linesOf != added.MasterID || !added.LinesBefore.isKnown() || fresh.rowCount() == 0)
        return why("not this order's lines");
    // The lines shown must be the very lines the add was placed among: the same count and versions.
    const int version = m_linesRaw.columnIndex(QStringLiteral("Row_Version"));
    if (version < 0)
        return why("no versions shown");
    TOrderLinesStamp shown;
    shown.Count = m_linesRaw.rowCount();
    for (int row = 0; row < m_linesRaw.rowCount(); ++row)
        shown.Version += m_linesRaw.value(row, version).toLongLong();
    if (shown != added.LinesBefore)
        return why("the lines changed meanwhile");
    QList<int> from;
    for (int c = 0; c < m_linesRaw.columnCount(); ++c) {
        const QString name = m_linesRaw.columnName(c);
        // Each shown column is taken from the engine's column with the same name, or the one
        // lineColumnSources gives; a single missing column rejects the add.
        const int source = fresh.columnIndex(lineColumnSources().value(name.toLower(), name));
        if (source < 0)
            return why("a column missing");
        from << source;
    }
    // The units of one add differ in their ids alone, so they stand together, by id, where the first goes.
    const int id = fresh.columnIndex(QStringLiteral("Detail_ID"));
    const int position = fresh.columnIndex(QStringLiteral("Line_Position"));
    if (id < 0 || position < 0)
        return why("no place given");
    QList<int> order;
    for (int row = 0; row < fresh.rowCount(); ++row)
        order << row;
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return fresh.value(a, id).toLongLong() < fresh.value(b, id).toLongLong(); });
    // After sorting by id, the first unit's position is where the whole group goes, and every unit
    // must report that same position.
    const int at = fresh.value(order.first(), position).toInt();
    for (const int row : std::as_const(order)) {
        if (fresh.value(row, position).toInt() != at)
            return why("places apart");
    }
    // A position equal to the line count adds the group at the end.
    if (at < 0 || at > m_linesRaw.rowCount())
        return why("a place out of range");

    QStringList columns;
    QList<TSqlColumnKind> kinds;
    for (int c = 0; c < m_linesRaw.columnCount(); ++c) {
        columns << m_linesRaw.columnName(c);
        kinds << m_linesRaw.columnKind(c);
    }
    TCapturedRecordset raw(columns, kinds);
    TCapturedRecordset lines = shownLinesOf(raw);
    // The shown rows before the position are kept as they are, then the new units follow, then the
    // rest. For example, at 2 with 4 lines and 2 units, rows 0 and 1 come first, then the units,
    // then the old rows 2 and 3.
    for (int row = 0; row < at; ++row) {
        raw.appendRow(m_linesRaw.row(row));
        lines.appendRow(m_lines.row(row));
    }
    for (const int row : std::as_const(order)) {
        QVariantList values;
        values.reserve(from.size());
        for (const int source : std::as_const(from))
            values << fresh.value(row, source);
        raw.appendRow(values);
        // Each new unit is converted from the raw row just appended.
        lines.appendRow(shownLine(raw, raw.rowCount() - 1));
    }
    for (int row = at; row < m_linesRaw.rowCount(); ++row) {
        raw.appendRow(m_linesRaw.row(row));
        lines.appendRow(m_lines.row(row));
    }
    // m_linesOf and m_linesOpen stay as they were: the order did not change.
    m_linesRaw = raw;
    m_lines = lines;
    Q_EMIT linesReset();
    return true;
}

void TOrdersManagementController::Refresh2LinesDisplay()
{
    const int sequence = currentOrderValue(QStringLiteral("Order_Seq")).toInt();
    const TMoney net = TMoney::fromVariant(currentOrderValue(QStringLiteral("Value_Net")));
    // The pole display gets both lines whether or not an order is current.
    if (m_displays.pole) {
        m_displays.pole(QStringLiteral("O. Number: ") + QString::number(sequence),
                        QStringLiteral("O. Value: ") + FormatMoneyMask(net, u"#,##0.00#"));
    }
    if (hasCurrentOrder()) {
        if (m_displays.showOrder)
            m_displays.showOrder(currentOrderValue(QStringLiteral("Order_Kind")).toInt(),
                                 currentOrderValue(QStringLiteral("Order_Kind_Desc")).toString(), net);
    } else if (m_displays.showIdle) {
        m_displays.showIdle();
    }
}

void TOrdersManagementController::UpdateCheckButton()
{
    // The check button shows only for a selected dine-in or direct delivery order.
    const bool visible = m_selectedOrderId > 0 && (m_selectedOrderKind == TOrderKind::DineIn ||
                                                   m_selectedOrderKind == TOrderKind::DirectDelivery);
    // The signal goes out only when visibility changes.
    if (visible != m_checkVisible) {
        m_checkVisible = visible;
        Q_EMIT checkButtonChanged();
    }
}

void TOrdersManagementController::SetCurrentOrderRow(int row)
{
    // Ignored during a refresh, out of range, or on the row already current, so a selection the
    // screen sends back does not read the lines again.
    if (m_refreshing || row < 0 || row >= m_orders.rowCount() || row == m_currentRow)
        return;
    m_currentRow = row;
    m_selectedOrderId = m_orders.value(row, QStringLiteral("Master_ID")).toLongLong();
    m_selectedOrderKind = m_orders.value(row, QStringLiteral("Order_Kind")).toInt();
    RefreshItemsInOrder();
    Refresh2LinesDisplay();
    UpdateCheckButton();
    Q_EMIT currentOrderChanged();
}

void TOrdersManagementController::RefreshFromFirstOrder()
{
    // Clearing first makes the refresh select the first listed order.
    clearSelection();
    RefreshOrdersMaster();
}

// The one way a change reaches the screen, whoever made it: this screen's commands, a dialog, a printout.
void TOrdersManagementController::onOrderChanged(qint64 MasterID)
{
    // The list being read already sees the change (a closing lock released on the way in).
    if (m_refreshing)
        return;
    // Inside a change bracket the change is only noted, and the last order id noted wins;
    // EndChange refreshes once.
    if (m_changeDepth > 0) {
        m_changed = true;
        m_changedOrder = MasterID;
        return;
    }
    refreshAfterChange();
}

QString TOrdersManagementController::refreshAfterChange()
{
    // Any std::exception is logged and returned as its text; an empty text means the list was
    // refreshed.
    try {
        RefreshOrdersMaster();
        return QString();
    } catch (const std::exception &e) {
        const QString why = QString::fromUtf8(e.what());
        qCWarning(lcOrdersScreen).noquote() << "the order list could not be refreshed:" << why;
        return why;
    }
}

void TOrdersManagementController::BeginChange(qint64 select)
{
    // Only the outermost BeginChange clears what was noted; each call replaces the order to
    // select, so the last call's choice holds.
    if (m_changeDepth++ == 0) {
        m_changed = false;
        m_changedOrder = 0;
    }
    m_selectAfterChange = select;
}

QString TOrdersManagementController::EndChange()
{
    // Refreshes only when the outermost bracket closes and a change arrived during it.
    if (m_changeDepth == 0 || --m_changeDepth > 0 || !std::exchange(m_changed, false))
        return QString();
    // TheChangedOrder selects the last order reported changed, for example a new order's id; any
    // other value selects that order.
    m_selectedOrderId = m_selectAfterChange == TheChangedOrder ? m_changedOrder : m_selectAfterChange;
    m_selectedOrderKind = 0; // the list gives the selected order's kind
    return refreshAfterChange();
}

bool TOrdersManagementController::IsLockedPaidCorvaneMenuOrder() const
{
    if (!hasCurrentOrder())
        return false;
    const QString payments = currentOrderValue(QStringLiteral("Payments_Status")).toString().trimmed();
    // The origin must be 3 and the payment status "Fully Paid" or "Over Paid", trimmed and
    // ignoring case.
    return currentOrderValue(QStringLiteral("Order_Origin")).toInt() == 3 &&
           (payments.compare(QStringLiteral("Fully Paid"), Qt::CaseInsensitive) == 0 ||
            payments.compare(QStringLiteral("Over Paid"), Qt::CaseInsensitive) == 0);
}

// ---- Commands ---------------------------------------------------------------------------------------

bool TOrdersManagementController::ChooseSearchEntry(const TMenuSearchEntry &entry)
{
    // Switches the shown category to the entry's category, which reads its items in one round
    // trip, then adds the item. It returns false when the category is no longer shown or the item
    // is no longer in it.
    for (int i = 0; i < m_categories.size(); ++i) {
        if (m_categories[i].Category_ID != entry.Category_ID)
            continue;
        LoadCategoryItems(i);
        for (int j = 0; j < m_items.size(); ++j) {
            if (m_items[j].Item_ID == entry.Item_ID)
                return AddItemToOrder(j);
        }
        return false;
    }
    return false;
}

bool TOrdersManagementController::AddItemToOrder(int itemIndex)
{
    // The commands act through this controller, so refreshing after the add is left to the
    // order-change path.
    return m_commands->AddItemToOrder(itemIndex);
}

bool TOrdersManagementController::OpenNewOrder()
{
    return m_commands->Execute(TOrderCommand::Open);
}

bool TOrdersManagementController::SendToKitchen()
{
    return m_commands->Execute(TOrderCommand::Kitchen);
}
