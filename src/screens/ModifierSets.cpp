#include "screens/ModifierSets.h"

#include "core/SqlStatement.h"
#include "core/Tenant.h"

using P = TDatabaseParameter;

namespace {

constexpr const char *SetsSql =
    "SELECT Set_ID, Set_Title, Display_Order, Min_Choice, Max_Choice, Message_Waiter, Message_Customer_SL, "
    "Message_Customer_PL FROM MenusItemsModifiersSets WHERE {RESTAURANT} AND Item_ID = :Item_ID "
    "ORDER BY Display_Order, Set_ID";
constexpr const char *AddOnsSql =
    "SELECT s.AddOn_ID, a.AddOn_Name_PL, a.AddOn_Name_SL, a.Price, a.Cost FROM MenusModifiersInSets s "
    "LEFT JOIN MenusAddOns a ON a.Customer_ID = s.Customer_ID AND a.Restaurant_ID = s.Restaurant_ID "
    "AND a.AddOn_ID = s.AddOn_ID WHERE {RESTAURANT:s} AND s.Set_ID = :Set_ID ORDER BY a.AddOn_Name_PL, s.AddOn_ID";

} // namespace

QList<TModifierSet> LoadModifierSets(const TTerminalScope &scope, qint64 Item_ID)
{
    QList<TModifierSet> sets;
    TSqlStatement q(
        scope.Connection, TenantFilter::Sql(QString::fromUtf8(SetsSql)),
        TenantFilter::RestaurantParameters(scope.Tenant, {P::LargeInt(QStringLiteral("Item_ID"), Item_ID)}));
    q.exec();
    while (q.next()) {
        TModifierSet set;
        set.Set_ID = q.largeInt(QStringLiteral("Set_ID"));
        set.Set_Title = q.text(QStringLiteral("Set_Title"));
        set.Min_Choice = q.integer(QStringLiteral("Min_Choice"));
        set.Max_Choice = q.integer(QStringLiteral("Max_Choice"));
        set.Message_Waiter = q.text(QStringLiteral("Message_Waiter"));
        set.Message_Customer_PL = q.text(QStringLiteral("Message_Customer_PL"));
        set.Message_Customer_SL = q.text(QStringLiteral("Message_Customer_SL"));
        sets.append(set);
    }
    for (TModifierSet &set : sets) {
        TSqlStatement a(
            scope.Connection, TenantFilter::Sql(QString::fromUtf8(AddOnsSql)),
            TenantFilter::RestaurantParameters(scope.Tenant, {P::LargeInt(QStringLiteral("Set_ID"), set.Set_ID)}));
        a.exec();
        while (a.next()) {
            set.AddOns.append({a.largeInt(QStringLiteral("AddOn_ID")), a.text(QStringLiteral("AddOn_Name_PL")),
                               a.text(QStringLiteral("AddOn_Name_SL")), a.money(QStringLiteral("Price")),
                               a.money(QStringLiteral("Cost")), false});
        }
    }
    return sets;
}
