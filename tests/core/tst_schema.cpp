/*
 * Checks the schema's views, column defaults and constraints against a real database. Each test
 * inserts rows into the base tables through the small helpers below, then reads derived columns
 * back from views such as OrdersMasterView, OrdersDetailsStationsView and SoldModifiersView.
 * initTestCase skips the whole run when no test database can be made. init gives every test
 * function a fresh database with the schema applied and its own connection, and cleanup releases
 * both. Rows of a second outlet of the same restaurant show whether a view joins on all the tenant
 * keys or mixes outlets.
 */
#include "support/TestDatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

namespace {

// The outlet the rows below belong to; another outlet of the same restaurant shares the database.
constexpr qint64 C = 5000000001, R = 5000000002, O = 5000000003, OtherOutlet = 5000000004;

// Prepares the statement and binds values by position. On failure, the message goes to error when
// a pointer is given, so tests that expect a rejection stay quiet; otherwise it is logged as a
// warning together with the SQL.
bool exec(QSqlDatabase &db, const QString &sql, const QVariantList &values = {}, QString *error = nullptr)
{
    QSqlQuery q(db);
    q.prepare(sql);
    for (const QVariant &v : values)
        q.addBindValue(v);
    if (q.exec())
        return true;
    if (error)
        *error = q.lastError().text();
    else
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    return false;
}

// Adds one order with a fixed working date and Order_Seq 1. The value is passed as text so the
// decimal arrives exact, and tips are a QVariant so they can be NULL. QVERIFY returns only from
// this void helper, so a failed insert is recorded while the calling test goes on.
void insertOrder(QSqlDatabase &db, qint64 outlet, qint64 masterId, int kind, const QString &valueNet,
                 const QVariant &tips)
{
    QVERIFY(exec(db,
                 QStringLiteral(
                     "INSERT INTO OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Order_Seq, "
                     "Order_Kind, Working_Date, Value_Net, Order_Tips) VALUES (?, ?, ?, ?, 1, ?, '2025-03-01', ?, ?)"),
                 {C, R, outlet, masterId, kind, valueNet, tips}));
}

// Adds one cash payment to a fixed account. Payment_ID must differ between payments of the same
// order at the same outlet.
void insertPayment(QSqlDatabase &db, qint64 outlet, qint64 masterId, qint64 paymentId, const QString &amount)
{
    QVERIFY(
        exec(db,
             QStringLiteral("INSERT INTO OrdersPayments (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Payment_ID, "
                            "Working_Date, Order_PayOption, Account_ID, Amount) VALUES (?, ?, ?, ?, ?, '2025-03-01', "
                            "'Cash', 10102001, ?)"),
             {C, R, outlet, masterId, paymentId, amount}));
}

// Adds one order line, always to order 1 of outlet O in category 101. Each name and add-on
// argument is a QVariant, so a test can pass NULL, an empty string or text.
void insertLine(QSqlDatabase &db, qint64 detailId, qint64 itemId, const QVariant &namePL, const QVariant &nameSL,
                const QVariant &addOnIds, const QVariant &addOnsPL, const QVariant &addOnsSL)
{
    QVERIFY(exec(
        db,
        QStringLiteral("INSERT INTO OrdersDetails (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Detail_ID, "
                       "Working_Date, Item_ID, Category_ID, Item_Name_PL, Item_Name_SL, AddOns_IDs, AddOns_Names_PL, "
                       "AddOns_Names_SL) VALUES (?, ?, ?, 1, ?, '2025-03-01', ?, 101, ?, ?, ?, ?, ?)"),
        {C, R, O, detailId, itemId, namePL, nameSL, addOnIds, addOnsPL, addOnsSL}));
}

// A QVariant of type QString with no value, so the bound parameter is a NULL of text type.
QVariant nullText()
{
    return QVariant(QMetaType::fromType<QString>());
}

} // namespace

// Uses one database per test function: m_tdb owns it, and m_db is the connection the tests query.
class tst_Schema : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void paymentsStatus_data();
    void paymentsStatus();
    void orderKindText_data();
    void orderKindText();
    void stationsViewComposesNames();
    void soldModifiersFollowTheLists();
    void moneyAddsUpExactly();
    void newLineIsNotSent();
    void counterRowsAreUnique();

private:
    std::unique_ptr<TestDatabase> m_tdb;
    QSqlDatabase m_db;
};

// Only probes whether a test database can be created at all; if it cannot, every test is skipped
// with the reason returned.
void tst_Schema::initTestCase()
{
    QString why;
    if (!TestDatabase::create(&why))
        QSKIP(qPrintable(why));
}

// Runs before each test, so every test starts from empty tables and rows never leak between tests.
void tst_Schema::init()
{
    m_tdb = TestDatabase::create();
    m_tdb->applySchema();
    m_db = m_tdb->connect(QStringLiteral("schema"));
}

// Drops the connection handle before destroying the database holder, so no handle still refers to
// the connection when m_tdb goes.
void tst_Schema::cleanup()
{
    m_db = QSqlDatabase();
    m_tdb.reset();
}

// Each row gives the order's net value, its tips (NULL or text), the amounts paid, and the
// expected status, total due, payment count and total paid, all as three-decimal text.
void tst_Schema::paymentsStatus_data()
{
    QTest::addColumn<QString>("valueNet");
    QTest::addColumn<QVariant>("tips");
    QTest::addColumn<QStringList>("payments");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("valueWithTips");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("paid");

    const QVariant noTips = nullText();
    QTest::newRow("no payment") << "10.000" << noTips << QStringList{} << "Not Paid"
                                << "10.000" << 0 << "0.000";
    // With nothing due and nothing paid, the status is still "Not Paid", not "Fully Paid", even
    // though zero paid equals zero due.
    QTest::newRow("nothing due, no payment") << "0.000" << noTips << QStringList{} << "Not Paid"
                                             << "0.000" << 0 << "0.000";
    QTest::newRow("partial") << "10.000" << noTips << QStringList{"4.000"} << "Partially Paid"
                             << "10.000" << 1 << "4.000";
    // NULL tips add nothing: 4.000 + 6.000 = 10.000 equals the net value, so the order is fully
    // paid.
    QTest::newRow("exact, NULL tips count 0") << "10.000" << noTips << QStringList{"4.000", "6.000"} << "Fully Paid"
                                              << "10.000" << 2 << "10.000";
    QTest::newRow("exact with tips") << "10.000" << QVariant("1.500") << QStringList{"11.500"} << "Fully Paid"
                                     << "11.500" << 1 << "11.500";
    // Tips are part of what is due: 10.000 + 1.500 = 11.500, so a payment of 10.000 leaves the
    // order only partially paid.
    QTest::newRow("tips not covered") << "10.000" << QVariant("1.500") << QStringList{"10.000"} << "Partially Paid"
                                      << "11.500" << 1 << "10.000";
    // A surplus of one thousandth is enough for "Over Paid".
    QTest::newRow("over") << "10.000" << noTips << QStringList{"10.001"} << "Over Paid"
                          << "10.000" << 1 << "10.001";
}

void tst_Schema::paymentsStatus()
{
    QFETCH(QString, valueNet);
    QFETCH(QVariant, tips);
    QFETCH(QStringList, payments);

    insertOrder(m_db, O, 7, 1, valueNet, tips);
    // Payment ids run 1, 2, … so each payment of the order has its own key.
    qint64 paymentId = 1;
    for (const QString &amount : std::as_const(payments))
        insertPayment(m_db, O, 7, paymentId++, amount);
    // The same order number at another outlet, paid in full: none of it belongs to this order.
    insertOrder(m_db, OtherOutlet, 7, 1, valueNet, tips);
    // This reuses payment id 1 and order 7. If the view ignored Outlet_ID, the 99.000 would be
    // counted here and every row would turn into "Over Paid".
    insertPayment(m_db, OtherOutlet, 7, 1, QStringLiteral("99.000"));

    QSqlQuery q(m_db);
    // Returns numeric columns as text, so "10.000" keeps its three decimals instead of passing
    // through a double.
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    q.prepare(
        QStringLiteral("SELECT Payments_Status, Value_With_Tips, Payments_Count, Payments_Value FROM OrdersMasterView "
                       "WHERE Customer_ID = ? AND Restaurant_ID = ? AND Outlet_ID = ? AND Master_ID = 7"));
    q.addBindValue(C);
    q.addBindValue(R);
    q.addBindValue(O);
    QVERIFY(q.exec());
    QVERIFY(q.next());
    QTEST(q.value(0).toString(), "status");
    QTEST(q.value(1).toString(), "valueWithTips");
    QTEST(q.value(2).toInt(), "count");
    QTEST(q.value(3).toString(), "paid");
    // Exactly one row: joining the payments must not repeat the order.
    QVERIFY(!q.next());
}

// OrdersKinds names kind 1 "Eat In", yet kind 1 is expected as "Dine-In", so kinds 1, 2, 3 and 6
// keep their built-in text. Kind 5 takes the table's name, and kind 9, found in neither, falls
// back to "Order".
void tst_Schema::orderKindText_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("dine-in") << 1 << "Dine-In";
    QTest::newRow("takeaway") << 2 << "Takeaway";
    QTest::newRow("direct delivery") << 3 << "Direct Delivery";
    QTest::newRow("delivery companies") << 6 << "Delivery Companies";
    QTest::newRow("kind named by the back office") << 5 << "Online Orders";
    QTest::newRow("kind named nowhere") << 9 << "Order";
}

void tst_Schema::orderKindText()
{
    QFETCH(int, kind);
    QVERIFY(exec(m_db,
                 QStringLiteral(
                     "INSERT INTO OrdersKinds (Order_Kind, Kind_Name_PL) VALUES (1, 'Eat In'), (5, 'Online Orders')")));
    insertOrder(m_db, O, 1, kind, QStringLiteral("1.000"), nullText());

    QSqlQuery q(m_db);
    // No filter is needed, because this test inserts a single order.
    QVERIFY(q.exec(QStringLiteral("SELECT Order_Kind_Desc FROM OrdersMasterView")));
    QVERIFY(q.next());
    QTEST(q.value(0).toString(), "text");
}

void tst_Schema::stationsViewComposesNames()
{
    // The names carry blanks around them and empty parts between the "#" separators. The expected
    // text shows the names trimmed, the empty parts dropped and the rest joined with newlines.
    insertLine(m_db, 1, 1201, QStringLiteral(" Burger "), QStringLiteral("برجر"), QStringLiteral("611,612"),
               QStringLiteral("Cheese# #Mushrooms"), QStringLiteral("جبن##فطر"));
    insertLine(m_db, 2, 1201, QStringLiteral(" Burger "), QStringLiteral("برجر"), QStringLiteral("611,612"),
               QStringLiteral("Cheese# #Mushrooms"), QStringLiteral("جبن##فطر"));
    // A line with no add-ons and no second-language name still gets a row.
    insertLine(m_db, 3, 1301, QStringLiteral("Cola"), nullText(), nullText(), nullText(), QString());
    // The burger is made at two stations of this outlet; station 1 is another outlet's.
    QVERIFY(exec(m_db,
                 QStringLiteral("INSERT INTO KitchenStations (Customer_ID, Restaurant_ID, Outlet_ID, Station_ID) "
                                "VALUES (?, ?, ?, 1), (?, ?, ?, 4), (?, ?, ?, 3)"),
                 {C, R, OtherOutlet, C, R, O, C, R, O}));
    // The insert has no column list, so the values follow the table's column order: tenant ids,
    // item, station.
    QVERIFY(exec(
        m_db,
        QStringLiteral("INSERT INTO MenusItemsInStations VALUES (?, ?, 1201, 1), (?, ?, 1201, 4), (?, ?, 1201, 3)"),
        {C, R, C, R, C, R}));

    QSqlQuery q(m_db);
    QVERIFY(
        q.exec(QStringLiteral("SELECT Detail_ID, Displayed_Name_PL, Displayed_Name_SL, Item_QTY, isPrinted, Station_ID "
                              "FROM OrdersDetailsStationsView ORDER BY Detail_ID")));
    // Each burger line appears once, even though its item is made at stations 3 and 4 of this
    // outlet. This row shows station 3, and station 1 of the other outlet is never taken.
    QVERIFY(q.next());
    QCOMPARE(q.value(1).toString(), QStringLiteral("Burger\nCheese\nMushrooms"));
    QCOMPARE(q.value(2).toString(), QStringLiteral("برجر\nجبن\nفطر"));
    QCOMPARE(q.value(3).toInt(), 1);
    QCOMPARE(q.value(4).toInt(), 0);
    QCOMPARE(q.value(5).toLongLong(), 3);
    QVERIFY(q.next());
    QVERIFY(q.next());
    QCOMPARE(q.value(1).toString(), QStringLiteral("Cola"));
    QCOMPARE(q.value(2).toString(), QString());
    // An item made at no station still appears, with a NULL station.
    QVERIFY(q.value(5).isNull());
    QVERIFY(!q.next());

    // The kitchen snapshot's grouping counts every unit once, however many stations make it.
    QVERIFY(q.exec(QStringLiteral("SELECT Displayed_Name_PL, SUM(Item_QTY) FROM OrdersDetailsStationsView "
                                  "WHERE isPrinted = 0 GROUP BY Displayed_Name_PL, Displayed_Name_SL, Remarks "
                                  "ORDER BY Displayed_Name_PL")));
    // The burger names sort before "Cola". Two burger lines of one unit each sum to 2, not 4.
    QVERIFY(q.next());
    QCOMPARE(q.value(1).toInt(), 2);
    QVERIFY(q.next());
    QCOMPARE(q.value(1).toInt(), 1);
}

void tst_Schema::soldModifiersFollowTheLists()
{
    // Gives the menu's own names and prices for add-ons 5 and 9; add-on 7 has no menu row.
    QVERIFY(exec(m_db,
                 QStringLiteral("INSERT INTO MenusAddOns (Customer_ID, Restaurant_ID, AddOn_ID, AddOn_Name_PL, "
                                "AddOn_Name_SL, Price) VALUES (?, ?, 5, 'Cheese (menu)', 'جبن', 0.250), "
                                "(?, ?, 9, 'Sauce', 'صلصة', 0.100)"),
                 {C, R, C, R}));
    // Blanks and a word among the ids; the names stay in step with the pieces.
    insertLine(m_db, 1, 1201, QStringLiteral("Burger"), QString(), QStringLiteral("5, x,7"),
               QStringLiteral("Cheese#Bad#Onion"), QString());
    // An empty id list yields no modifier rows.
    insertLine(m_db, 2, 1201, QStringLiteral("Burger"), QString(), QStringLiteral(""), QString(), QString());
    // A trailing comma adds no id. With its names NULL, the line takes both names and the price
    // from the menu.
    insertLine(m_db, 3, 1201, QStringLiteral("Burger"), QString(), QStringLiteral("9,"), nullText(), nullText());
    QVERIFY(exec(m_db, QStringLiteral("UPDATE OrdersDetails SET Item_Price = 4.350")));
    // A line that kept what it charged for each add-on, and a complimentary one that did not.
    insertLine(m_db, 4, 1201, QStringLiteral("Burger"), QString(), QStringLiteral("5,9"),
               QStringLiteral("Cheese#Sauce"), QString());
    // The add-on prices are kept by position, so 5 is charged 0.300 and 9 is charged 0.150,
    // instead of the menu's 0.250 and 0.100.
    QVERIFY(exec(m_db, QStringLiteral("UPDATE OrdersDetails SET Item_Price = 4.450, AddOns_Prices = '0.300, 0.150' "
                                      "WHERE Detail_ID = 4")));
    insertLine(m_db, 5, 1201, QStringLiteral("Burger - Comp*"), QString(), QStringLiteral("5"),
               QStringLiteral("Cheese"), QString());
    // A complimentary line's add-ons are sold at 0.000 whatever the menu charges.
    QVERIFY(exec(m_db, QStringLiteral("UPDATE OrdersDetails SET isComplementary = 1 WHERE Detail_ID = 5")));

    QSqlQuery q(m_db);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    QVERIFY(q.exec(QStringLiteral("SELECT Detail_ID, AddOn_ID, AddOn_Name_PL, AddOn_Name_SL, Price, Working_Date "
                                  "FROM SoldModifiersView ORDER BY Detail_ID, AddOn_ID")));
    QStringList rows;
    while (q.next()) {
        rows << QStringLiteral("%1 %2 %3 %4 %5 %6")
                    .arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(), q.value(3).toString(),
                         q.value(4).toString(), q.value(5).toDate().toString(Qt::ISODate));
    }
    QCOMPARE(rows, (QStringList{QStringLiteral("1 5 Cheese جبن 0.250 2025-03-01"),
                                QStringLiteral("1 7 Onion  0.000 2025-03-01"),
                                QStringLiteral("3 9 Sauce صلصة 0.100 2025-03-01"),
                                QStringLiteral("4 5 Cheese جبن 0.300 2025-03-01"),
                                QStringLiteral("4 9 Sauce صلصة 0.150 2025-03-01"),
                                QStringLiteral("5 5 Cheese جبن 0.000 2025-03-01")}));
}

// As binary doubles, 0.1 + 0.2 + 0.3 does not equal 0.6 exactly. The sum must stay decimal for the
// order to count as fully paid.
void tst_Schema::moneyAddsUpExactly()
{
    insertOrder(m_db, O, 1, 1, QStringLiteral("0.600"), nullText());
    insertPayment(m_db, O, 1, 1, QStringLiteral("0.100"));
    insertPayment(m_db, O, 1, 2, QStringLiteral("0.200"));
    insertPayment(m_db, O, 1, 3, QStringLiteral("0.300"));

    QSqlQuery q(m_db);
    q.setNumericalPrecisionPolicy(QSql::HighPrecision);
    // The join repeats the order once for each of the three payments, so its single Value_Net is
    // taken with MAX.
    QVERIFY(q.exec(QStringLiteral(
        "SELECT SUM(Amount), SUM(Amount) = 0.600, SUM(Amount) = MAX(om.Value_Net) "
        "FROM OrdersPayments p JOIN OrdersMaster om USING (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID)")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("0.600"));
    QVERIFY(q.value(1).toBool());
    QVERIFY(q.value(2).toBool());
    QVERIFY(q.exec(QStringLiteral("SELECT Payments_Status FROM OrdersMasterView")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("Fully Paid"));
}

// Inserting without these columns shows their defaults: nothing sent, printed or served, and a
// quantity of 1.
void tst_Schema::newLineIsNotSent()
{
    insertLine(m_db, 1, 1201, QStringLiteral("Burger"), QString(), QString(), QString(), QString());
    QSqlQuery q(m_db);
    QVERIFY(q.exec(QStringLiteral("SELECT isSent, isPrinted, isServed, Item_Qty FROM OrdersDetails")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toInt(), 0);
    QCOMPARE(q.value(1).toInt(), 0);
    QCOMPARE(q.value(2).toInt(), 0);
    QCOMPARE(q.value(3).toInt(), 1);

    QString error;
    // 2 is outside what the check constraint allows, so the update fails; the server's message
    // names the check.
    QVERIFY(!exec(m_db, QStringLiteral("UPDATE OrdersDetails SET isSent = 2"), {}, &error));
    QVERIFY2(error.contains(QLatin1String("check")), qPrintable(error));
}

void tst_Schema::counterRowsAreUnique()
{
    QSqlQuery q(m_db);
    // pg_indexes stores names in lower case, as PostgreSQL folds unquoted identifiers.
    QVERIFY(q.exec(
        QStringLiteral("SELECT indexdef FROM pg_indexes WHERE indexname = 'outletscounters_nonclusteredindex'")));
    QVERIFY(q.next());
    QVERIFY(q.value(0).toString().startsWith(QLatin1String("CREATE UNIQUE INDEX")));

    const QString insert =
        QStringLiteral("INSERT INTO OutletsCounters (Customer_ID, Restaurant_ID, Outlet_ID, Counter_Kind) "
                       "VALUES (?, ?, ?, ?)");
    QVERIFY(exec(m_db, insert, {C, R, O, QStringLiteral("Payment_ID")}));
    // The same counter kind at another outlet of the restaurant is allowed.
    QVERIFY(exec(m_db, insert, {C, R, OtherOutlet, QStringLiteral("Payment_ID")}));
    QString error;
    // A second row with the same tenant keys and kind is rejected by the unique index. The error
    // is captured only so the expected failure logs nothing.
    QVERIFY(!exec(m_db, insert, {C, R, O, QStringLiteral("Payment_ID")}, &error));
}

// Builds main() on a QCoreApplication; these tests need no GUI.
QTEST_GUILESS_MAIN(tst_Schema)
#include "tst_schema.moc"
