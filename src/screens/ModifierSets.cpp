/*
 * Reads the modifier sets of menu items, with their add-ons, from one joined query and groups the
 * rows into TModifierSet lists keyed by item. The query is built from three parts: a shared head,
 * then a filter for one item or for the items of one category, then a shared ORDER BY.
 * ModifierSetsByItem depends on that ordering, because it starts a new set only when Set_ID
 * changes from the previous row. LoadModifierSets runs its statement at once.
 * QueueCategoryModifierSets only queues its statement, and the caller passes it to
 * ModifierSetsByItem after its batch has run.
 */
#include "screens/ModifierSets.h"

#include "core/SqlStatement.h"
#include "core/Tenant.h"

using P = TDatabaseParameter;

namespace {

// The sets with their add-ons, a row per add-on (a set without add-ons has one row with no add-on); sets in display
// order, add-ons by name.
constexpr const char *SetsSql =
    "SELECT s.Item_ID, s.Set_ID, s.Set_Title, s.Min_Choice, s.Max_Choice, s.Message_Waiter, s.Message_Customer_SL, "
    "s.Message_Customer_PL, m.AddOn_ID, a.AddOn_Name_PL, a.AddOn_Name_SL, a.Price, a.Cost "
    "FROM MenusItemsModifiersSets s "
    "LEFT JOIN MenusModifiersInSets m ON m.Customer_ID = s.Customer_ID AND m.Restaurant_ID = s.Restaurant_ID "
    "AND m.Set_ID = s.Set_ID "
    "LEFT JOIN MenusAddOns a ON a.Customer_ID = m.Customer_ID AND a.Restaurant_ID = m.Restaurant_ID "
    "AND a.AddOn_ID = m.AddOn_ID WHERE {RESTAURANT:s} AND ";
// This is appended after the trailing AND of SetsSql and binds :Item_ID.
constexpr const char *OfItemSql = "s.Item_ID = :Item_ID ";
// Keeps only the items linked to :Cat_ID, and applies the restaurant filter to the subquery as
// well.
constexpr const char *OfCategorySql = "s.Item_ID IN (SELECT x.Item_ID FROM MenusItemsInCategories x "
                                      "WHERE {RESTAURANT:x} AND x.Category_ID = :Cat_ID) ";
// Ordering by Item_ID, Display_Order and Set_ID keeps every row of one set next to each other,
// which the grouping in ModifierSetsByItem relies on. Add-ons follow by AddOn_Name_PL, with
// AddOn_ID breaking ties.
constexpr const char *OrderSql = "ORDER BY s.Item_ID, s.Display_Order, s.Set_ID, a.AddOn_Name_PL, m.AddOn_ID";

} // namespace

QHash<qint64, QList<TModifierSet>> ModifierSetsByItem(TSqlStatement &q)
{
    QHash<qint64, QList<TModifierSet>> byItem;
    // Column positions are looked up once by name, so each row is then read by index.
    const int item = q.indexOf(QStringLiteral("Item_ID")), setId = q.indexOf(QStringLiteral("Set_ID")),
              title = q.indexOf(QStringLiteral("Set_Title")), minChoice = q.indexOf(QStringLiteral("Min_Choice")),
              maxChoice = q.indexOf(QStringLiteral("Max_Choice")), waiter = q.indexOf(QStringLiteral("Message_Waiter")),
              customerPL = q.indexOf(QStringLiteral("Message_Customer_PL")),
              customerSL = q.indexOf(QStringLiteral("Message_Customer_SL")),
              addOn = q.indexOf(QStringLiteral("AddOn_ID")), namePL = q.indexOf(QStringLiteral("AddOn_Name_PL")),
              nameSL = q.indexOf(QStringLiteral("AddOn_Name_SL")), price = q.indexOf(QStringLiteral("Price")),
              cost = q.indexOf(QStringLiteral("Cost"));
    // sets points at the current item's list in byItem. It is taken again from byItem[itemId]
    // whenever Item_ID changes, so it always refers to the list the latest lookup returned.
    QList<TModifierSet> *sets = nullptr;
    qint64 lastItem = 0;
    while (q.next()) {
        const qint64 itemId = q.value(item).toLongLong();
        // The !sets test makes the first row start an item even when its Item_ID equals the
        // initial lastItem of 0. For example, rows for items 7, 7, 9 look up byItem[7] once and
        // byItem[9] on the third row.
        if (!sets || itemId != lastItem) {
            sets = &byItem[itemId];
            lastItem = itemId;
        }
        const qint64 set = q.value(setId).toLongLong();
        // A set's columns repeat on every add-on row, so only the first row of each Set_ID creates
        // the TModifierSet. For example, set 3 with add-ons 10 and 11 comes as two rows and gives
        // one set holding two add-ons.
        if (sets->isEmpty() || sets->last().Set_ID != set) {
            TModifierSet next;
            next.Set_ID = set;
            next.Set_Title = q.value(title).toString();
            next.Min_Choice = q.value(minChoice).toInt();
            next.Max_Choice = q.value(maxChoice).toInt();
            next.Message_Waiter = q.value(waiter).toString();
            next.Message_Customer_PL = q.value(customerPL).toString();
            next.Message_Customer_SL = q.value(customerSL).toString();
            sets->append(next);
        }
        // A set with no add-ons comes from the LEFT JOIN as one row with a null AddOn_ID. It keeps
        // its TModifierSet from above but gets no TModifier. New add-ons start with IsSelected
        // false.
        if (!q.value(addOn).isNull()) {
            sets->last().AddOns.append({q.value(addOn).toLongLong(), q.value(namePL).toString(),
                                        q.value(nameSL).toString(), TMoney::fromVariant(q.value(price)),
                                        TMoney::fromVariant(q.value(cost)), false});
        }
    }
    // The query starts from the sets table, so an item without sets has no rows and never gets a
    // key.
    return byItem;
}

QList<TModifierSet> LoadModifierSets(const TTerminalScope &scope, qint64 Item_ID)
{
    TSqlStatement q(
        scope.Connection,
        TenantFilter::Sql(QString::fromUtf8(SetsSql) + QString::fromUtf8(OfItemSql) + QString::fromUtf8(OrderSql)),
        TenantFilter::RestaurantParameters(scope.Tenant, {P::LargeInt(QStringLiteral("Item_ID"), Item_ID)}));
    q.exec();
    // value() gives an empty list when the item has no sets, because no row created its key.
    return ModifierSetsByItem(q).value(Item_ID);
}

std::unique_ptr<TSqlStatement> QueueCategoryModifierSets(const TTerminalScope &scope, qint64 Category_ID)
{
    auto q = std::make_unique<TSqlStatement>(
        scope.Connection,
        TenantFilter::Sql(QString::fromUtf8(SetsSql) + QString::fromUtf8(OfCategorySql) + QString::fromUtf8(OrderSql)),
        TenantFilter::RestaurantParameters(scope.Tenant, {P::LargeInt(QStringLiteral("Cat_ID"), Category_ID)}));
    // The statement is queued, not executed, so its rows can only be read after its batch has run.
    // The returned pointer owns the statement until then.
    q->queue();
    return q;
}
