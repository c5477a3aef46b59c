// The order browsers' search: sequence, 64-bit order numbers, exact amounts and mobiles with LIKE's wildcards as plain
// text; and the display lines of an order, read by the tenant and the order id.
#include "orders/OrderSearch.h"
#include "support/OrderTestCase.h"

#include <QtTest>

using namespace OrderTestOutlet;

namespace {

// 3000000001 exceeds the largest 32-bit signed value, 2147483647, so this order id only survives
// 64-bit handling.
constexpr qint64 Above31 = 3000000001LL;
// 2^53 + 1: a double reads it as 2^53.
constexpr qint64 Above53 = 9007199254740993LL;

// Both the search and the display lines are scoped by this tenant, built from the outlet's three
// ids.
TTenant tenant()
{
    return TTenant::fromIds(CustomerId, RestaurantId, OutletId);
}

} // namespace

class tst_OrderSearch : public OrderTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (const QString why = openOutletDatabase(); !why.isEmpty())
            QSKIP(qPrintable(why));
    }
    void init() { resetOutlet(); }

    void searchTable_data();
    void searchTable();
    void kindFilter_data();
    void kindFilter();
    void displayLines();

private:
    // Adds a closed order, then sets its sequence, net value, lower line and company mobile; a
    // null dcMobile writes SQL NULL. The texts are pasted into the statement as they are, so
    // fixtures must hold no single quote.
    void order(qint64 id, int seq, int kind, const char *net, const char *downerLine, const char *dcMobile = nullptr)
    {
        addOrder(m_db, id, kind, QStringLiteral("Closed"));
        // arg(seq) fills %1, the three-string arg fills %2 to %4, and arg(id) fills the remaining
        // %5.
        exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Order_Seq=%1, Value_Net=%2, Order_Downer_Line='%3', "
                                  "DC_Customer_Mobile=%4 WHERE Master_ID=%5")
                       .arg(seq)
                       .arg(QLatin1String(net), QLatin1String(downerLine),
                            dcMobile ? u'\'' + QLatin1String(dcMobile) + u'\'' : QStringLiteral("NULL"))
                       .arg(id));
    }
    // Runs the browser query with no other filters and returns the ids ordered by Master_ID. That
    // ordering is why the expected lists put 4 and 5 before Above31.
    QList<qint64> found(const QList<TOrderSearchCondition> &conditions)
    {
        const TCapturedRecordset rows =
            OrderSearch::Orders(m_db, tenant(), QString(), {}, conditions, QStringLiteral("Order By Master_ID"));
        QList<qint64> ids;
        for (int row = 0; row < rows.rowCount(); ++row)
            ids << rows.value(row, QStringLiteral("Master_ID")).toLongLong();
        return ids;
    }
    void seedOrders()
    {
        // Order 1's lower line holds a literal % and _ for the mobile rows to find as text.
        order(1, 1, 2, "12.500", "0555%12_34");
        order(Above31, 2, 1, "7.000", "T1");
        order(Above53, 3, 6, "12.501", "Company", "0599123456");
        // 0555012034 would match the pattern 0555%12_34 if % and _ were wildcards (0555, 0, 12, 0,
        // 34). The mobile rows that find only order 1 therefore prove both are plain text.
        order(4, 4, 3, "3.000", "0555012034");
        order(5, 5, 1, "12.500", "0555%12_34"); // a dine-in order's lower line is its table, never a mobile
    }
};

void tst_OrderSearch::searchTable_data()
{
    QTest::addColumn<int>("field");
    QTest::addColumn<QString>("phrase");
    QTest::addColumn<QList<qint64>>("expected");
    using F = TOrderSearchField;
    const QList<qint64> all = {1, 4, 5, Above31, Above53};
    QTest::newRow("seq") << int(F::OrderSeq) << "2" << QList<qint64>{Above31};
    // A phrase that is no number searches sequence 0, which no seeded order has.
    QTest::newRow("seq not a number searches 0") << int(F::OrderSeq) << "abc" << QList<qint64>{};
    // 4294967298 is 2^32 + 2; cut to 32 bits it would be 2, which is Above31's sequence. The empty
    // result shows there is no wrap.
    QTest::newRow("seq above 2^31 is not a sequence") << int(F::OrderSeq) << "4294967298" << QList<qint64>{};
    QTest::newRow("number above 2^31") << int(F::OrderNumber) << "3000000001" << QList<qint64>{Above31};
    // Surrounding spaces are trimmed before the number is read.
    QTest::newRow("number above 2^53") << int(F::OrderNumber) << " 9007199254740993 " << QList<qint64>{Above53};
    // A double holds Above53 as exactly this value, so finding nothing shows the comparison keeps
    // full 64-bit precision.
    QTest::newRow("2^53 is another order") << int(F::OrderNumber) << "9007199254740992" << QList<qint64>{};
    QTest::newRow("net 12.500") << int(F::NetAmount) << "12.500" << QList<qint64>{1, 5};
    // 12.5 and 12.500 are the same amount, matching orders 1 and 5.
    QTest::newRow("net 12.5") << int(F::NetAmount) << "12.5" << QList<qint64>{1, 5};
    QTest::newRow("net 12.501") << int(F::NetAmount) << "12.501" << QList<qint64>{Above53};
    // The fourth decimal is kept, not rounded away to 12.500.
    QTest::newRow("net 12.5004 is no stored amount") << int(F::NetAmount) << "12.5004" << QList<qint64>{};
    QTest::newRow("net not a number searches 0") << int(F::NetAmount) << "twelve" << QList<qint64>{};
    QTest::newRow("mobile with % and _") << int(F::MobileNumber) << "%12_34" << QList<qint64>{1};
    QTest::newRow("_ is no wildcard") << int(F::MobileNumber) << "12_34" << QList<qint64>{1};
    // Order 5's lower line also holds %, but it is dine-in and its lower line is no mobile, so
    // only order 1 matches.
    QTest::newRow("% alone is no wildcard") << int(F::MobileNumber) << "%" << QList<qint64>{1};
    QTest::newRow("escape character is plain") << int(F::MobileNumber) << "!" << QList<qint64>{};
    QTest::newRow("company mobile") << int(F::MobileNumber) << "0599" << QList<qint64>{Above53};
    QTest::newRow("delivery lower line") << int(F::MobileNumber) << "5550120" << QList<qint64>{4};
    // A blank phrase builds an empty condition, which searchTable leaves out, so every order is
    // listed.
    QTest::newRow("blank phrase searches nothing") << int(F::MobileNumber) << "   " << all;
}

void tst_OrderSearch::searchTable()
{
    QFETCH(int, field);
    QFETCH(QString, phrase);
    QFETCH(QList<qint64>, expected);
    seedOrders();
    const TOrderSearchCondition condition = OrderSearch::Condition(TOrderSearchField(field), phrase);
    QList<TOrderSearchCondition> conditions;
    // Condition() may return an empty condition; only a non-empty one is passed on to the query.
    if (!condition.isEmpty())
        conditions << condition;
    QCOMPARE(found(conditions), expected);
}

void tst_OrderSearch::kindFilter_data()
{
    QTest::addColumn<int>("entry");
    QTest::addColumn<QList<qint64>>("expected");
    QTest::newRow("Show All") << 0 << QList<qint64>{1, 4, 5, Above31, Above53};
    // Orders 5 and Above31 are the two seeded with kind 1.
    QTest::newRow("Dine In Orders") << 1 << QList<qint64>{5, Above31};
    QTest::newRow("Delivery Companies") << 4 << QList<qint64>{Above53};
    // An entry index beyond the list behaves like Show All.
    QTest::newRow("out of range: all") << 9 << QList<qint64>{1, 4, 5, Above31, Above53};
}

void tst_OrderSearch::kindFilter()
{
    QFETCH(int, entry);
    QFETCH(QList<qint64>, expected);
    seedOrders();
    // KindOfEntry turns the browser's entry index into a kind, and KindCondition turns that kind
    // into one condition.
    QCOMPARE(found({OrderSearch::KindCondition(OrderSearch::KindOfEntry(entry))}), expected);
}

void tst_OrderSearch::displayLines()
{
    addOrder(m_db, 1, 2, QStringLiteral("Closed"));
    // Drinks has Display_Order 1 and Burgers 2, and the expected rows list Drinks before Burgers.
    exec(m_db, QStringLiteral("INSERT INTO MenusCategories (Customer_ID, Restaurant_ID, Category_ID, Category_Name_PL, "
                              "Display_Order, isActive) VALUES (%1, %2, 1, 'Burgers', 2, 1), (%1, %2, 2, 'Drinks', 1, "
                              "1)")
                   .arg(CustomerId)
                   .arg(RestaurantId));
    // Adds one detail row; a null kind, add-ons or remarks becomes SQL NULL. The placeholders fill
    // in order: %1 to %6 take one arg each, then name, price, add-ons and remarks become %7 to
    // %10.
    auto line = [this](qint64 outlet, qint64 detail, qint64 category, const char *kind, const char *name,
                       const char *price, const char *addOns, const char *remarks) {
        exec(m_db, QStringLiteral("INSERT INTO OrdersDetails (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, "
                                  "Detail_ID, Working_Date, Category_Kind, Category_ID, Item_Name_PL, Item_TaxedPrice, "
                                  "AddOns_Names_PL, Remarks) VALUES (%1, %2, %3, 1, %4, '2024-05-01', %5, %6, '%7', "
                                  "%8, %9, %10)")
                       .arg(CustomerId)
                       .arg(RestaurantId)
                       .arg(outlet)
                       .arg(detail)
                       .arg(kind ? u'\'' + QLatin1String(kind) + u'\'' : QStringLiteral("NULL"))
                       .arg(category)
                       .arg(QLatin1String(name), QLatin1String(price),
                            addOns ? u'\'' + QLatin1String(addOns) + u'\'' : QStringLiteral("NULL"),
                            remarks ? u'\'' + QLatin1String(remarks) + u'\'' : QStringLiteral("NULL")));
    };
    // Category 0 has no MenusCategories row. The expected output lists this line under Fees, its
    // Category_Kind, after both named categories.
    line(OutletId, 1, 0, "Fees", "Service", "2.000", nullptr, nullptr);
    // The two equal Burger lines are shown once, with QTY 2 and a total of 11.000 (2 × 5.500). The
    // add-ons text is split at each # under an Add-Ons: heading, followed by the remarks.
    line(OutletId, 2, 1, "Food", "Burger", "5.500", "Cheese#Bacon#", "no onion");
    line(OutletId, 3, 1, "Food", "Burger", "5.500", "Cheese#Bacon#", "no onion");
    line(OutletId, 4, 2, nullptr, "Cola", "1.250", nullptr, nullptr);
    // The same order id in another outlet of the restaurant is another order.
    line(OutletId + 1, 5, 2, nullptr, "Tea of another outlet", "1.000", nullptr, nullptr);

    // The Tea line shares order id 1 but not the outlet, so it is absent from the result.
    const TCapturedRecordset lines = OrderSearch::DisplayLines(m_db, tenant(), 1);
    QStringList shown;
    for (int row = 0; row < lines.rowCount(); ++row) {
        // Prices go through TMoney at three decimals, so the text does not depend on the variant
        // type the query returns.
        shown << QStringLiteral("%1|%2|%3|%4|%5|%6")
                     .arg(lines.value(row, QStringLiteral("Serial_Number")).toString(),
                          lines.value(row, QStringLiteral("Category_Name_PL")).toString(),
                          lines.value(row, QStringLiteral("Displayed_Name_PL")).toString(),
                          TMoney::fromVariant(lines.value(row, QStringLiteral("Unit_Price"))).toString(3),
                          lines.value(row, QStringLiteral("QTY")).toString(),
                          TMoney::fromVariant(lines.value(row, QStringLiteral("Total_Price"))).toString(3));
    }
    // Serial numbers run 1 to 3 in the order the rows are listed.
    QCOMPARE(shown, QStringList({QStringLiteral("1|Drinks|Cola|1.250|1|1.250"),
                                 QStringLiteral("2|Burgers|Burger\nAdd-Ons:\nCheese\nBacon\nno onion|5.500|2|11.000"),
                                 QStringLiteral("3|Fees|Service|2.000|1|2.000")}));
}

QTEST_GUILESS_MAIN(tst_OrderSearch)
#include "tst_ordersearch.moc"
