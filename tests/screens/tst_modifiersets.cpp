// The modifier sets of a menu item as the add-item dialog gets them: read without a widget.
#include "OrdersScreenFixture.h"
#include "screens/ModifierSets.h"

#include <QtTest>

class tst_ModifierSets : public OrdersScreenFixture
{
    Q_OBJECT
private Q_SLOTS:
    // seedDemo runs once for the class; resetDemo restores the demo before each test.
    void initTestCase() { seedDemo(); }
    void init() { resetDemo(); }
    void cleanup();

    void demoSets();
    void orderAndTenant();
};

// Set_IDs from 900 up are the sets orderAndTenant inserts; deleting them leaves later tests with
// the demo sets alone.
void tst_ModifierSets::cleanup()
{
    if (m_db.isOpen())
        OrderTestOutlet::exec(m_db, QStringLiteral("DELETE FROM MenusItemsModifiersSets WHERE Set_ID >= 900"));
}

namespace {

QStringList titles(const QList<TModifierSet> &sets)
{
    QStringList out;
    for (const TModifierSet &set : sets)
        out << set.Set_Title;
    return out;
}

} // namespace

void tst_ModifierSets::demoSets()
{
    const QList<TModifierSet> sets = LoadModifierSets(scope(), 1201);
    // Item 1201 has two demo sets; the cooking set requires exactly one choice.
    QCOMPARE(titles(sets), QStringList({"Cooking Level", "Extras"}));
    QCOMPARE(sets[0].Min_Choice, 1);
    QCOMPARE(sets[0].Max_Choice, 1);
    QCOMPARE(sets[0].Message_Waiter, QStringLiteral("Ask how the meat should be cooked."));
    QCOMPARE(sets[0].Message_Customer_SL, QStringLiteral("كيف تفضل درجة الاستواء؟"));
    QStringList names;
    for (const TModifier &m : sets[0].AddOns)
        names << m.AddOn_Name_PL;
    QCOMPARE(names, QStringList({"Medium", "Rare", "Well Done"})); // by name
    QCOMPARE(sets[0].AddOns.first().AddOn_Name_SL, QStringLiteral("متوسط"));
    QCOMPARE(sets[1].AddOns.size(), 4);
    // An item without sets gives an empty list.
    QVERIFY(LoadModifierSets(scope(), 1001).isEmpty());
}

// The sets come in their display order (then by id), and only the restaurant's own.
void tst_ModifierSets::orderAndTenant()
{
    // Inserts a set for item 1201 under the demo customer with a choice range of 0 to 1 and no
    // add-ons.
    const auto insert = [this](qint64 restaurant, qint64 set, int order, const char *title) {
        OrderTestOutlet::exec(
            m_db, QStringLiteral("INSERT INTO MenusItemsModifiersSets (Customer_ID, Restaurant_ID, Item_ID, Set_ID, "
                                 "Set_Title, Display_Order, Min_Choice, Max_Choice) VALUES (%1, %2, 1201, %3, '%4', "
                                 "%5, 0, 1)")
                      .arg(m_demo.customerId)
                      .arg(restaurant)
                      .arg(set)
                      .arg(QLatin1String(title))
                      .arg(order));
    };
    insert(m_demo.restaurantId, 901, 0, "Sauce");
    insert(m_demo.restaurantId, 900, 2, "Bread");
    insert(m_demo.restaurantId + 1, 902, 0, "Another restaurant");
    // Sauce with order 0 comes first and Bread with order 2 last, with the demo sets between them,
    // although Bread's id 900 is lower; set 902 belongs to another restaurant and is left out.
    QCOMPARE(titles(LoadModifierSets(scope(), 1201)), QStringList({"Sauce", "Cooking Level", "Extras", "Bread"}));
}

QTEST_MAIN(tst_ModifierSets)
#include "tst_modifiersets.moc"
