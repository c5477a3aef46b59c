/*
 * Checks how a tenant is built from the customer, restaurant and outlet texts, and how tenant
 * markers in SQL are expanded into conditions with matching parameters. Each text parses alone
 * into a 64-bit id. A text that does not parse makes the tenant invalid and is reported as held. A
 * parsed zero or negative id keeps it valid but not complete. The last test runs the expanded
 * statements on a test database to show that only the tenant's rows come back, for the outlet and
 * for the whole restaurant.
 */
#include "core/Tenant.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <QtTest>

class tst_Tenant : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fromText_data();
    void fromText();
    void filterSql_data();
    void filterSql();
    void filterParameters();
    void confinesRows();
};

void tst_Tenant::fromText_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("complete");
    // The expected CustomerId, RestaurantId and OutletId, in that order; a text that does not
    // parse shows as 0.
    QTest::addColumn<QList<qint64>>("ids");
    // The first text that failed to parse, exactly as given; "" in the rows where every text
    // parsed.
    QTest::addColumn<QString>("firstInvalid");
    // Ids above 2^31 (4300000017 and so on), which is why the ids are held as qint64.
    QTest::newRow("numbers") << QStringList{"4300000017", "4300000123", "4300000456"} << true << true
                             << QList<qint64>{4300000017, 4300000123, 4300000456} << "";
    // Blanks, tabs and newlines around a number are ignored when parsing.
    QTest::newRow("blanks around") << QStringList{" 7 ", "8\t", "\n9"} << true << true << QList<qint64>{7, 8, 9} << "";
    // Every text parses, so the tenant is valid, but a zero id leaves it incomplete; the negative
    // row below shows the same for a negative id.
    QTest::newRow("zero outlet") << QStringList{"7", "8", "0"} << true << false << QList<qint64>{7, 8, 0} << "";
    QTest::newRow("negative") << QStringList{"7", "-8", "9"} << true << false << QList<qint64>{7, -8, 9} << "";
    // Only the first failing text is reported, and with its blanks kept (" abc "), not trimmed;
    // the later "x" also fails but is not named.
    QTest::newRow("letters, kept as held")
        << QStringList{"7", " abc ", "x"} << false << false << QList<qint64>{7, 0, 0} << " abc ";
    // An empty text makes the tenant invalid, and the first invalid text is then that empty text,
    // so an empty firstInvalidText() alone does not prove the tenant valid.
    QTest::newRow("empty customer") << QStringList{"", "8", "9"} << false << false << QList<qint64>{0, 8, 9} << "";
    // 99999999999999999999 is above the qint64 maximum of about 9.22e18, so it fails as text
    // rather than wrapping around, and its id stays 0.
    QTest::newRow("beyond 64 bits") << QStringList{"7", "8", "99999999999999999999"} << false << false
                                    << QList<qint64>{7, 8, 0} << "99999999999999999999";
    // Only whole integers are accepted: "7.0" fails even though its value is whole.
    QTest::newRow("decimal") << QStringList{"7.0", "8", "9"} << false << false << QList<qint64>{0, 8, 9} << "7.0";
}

void tst_Tenant::fromText()
{
    QFETCH(QStringList, texts);
    QFETCH(bool, valid);
    QFETCH(bool, complete);
    QFETCH(QList<qint64>, ids);
    QFETCH(QString, firstInvalid);
    // fromText takes the texts in customer, restaurant, outlet order.
    const TTenant t = TTenant::fromText(texts[0], texts[1], texts[2]);
    QCOMPARE(t.isValid(), valid);
    QCOMPARE(t.isComplete(), complete);
    QCOMPARE(QList<qint64>({t.CustomerId, t.RestaurantId, t.OutletId}), ids);
    QCOMPARE(t.firstInvalidText(), firstInvalid);
    // The restaurant text is kept untouched next to the parsed id, even when it is invalid or
    // surrounded by blanks.
    QCOMPARE(t.Restaurant_ID, texts[1]);
}

void tst_Tenant::filterSql_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("expected");
    // {TENANT} becomes three conditions joined by AND, customer then restaurant then outlet, each
    // bound to a named placeholder with the column's own name; the rest of the statement is left
    // alone.
    QTest::newRow("outlet") << "SELECT 1 FROM OrdersMaster WHERE {TENANT} AND Master_ID=:Master_ID"
                            << "SELECT 1 FROM OrdersMaster WHERE Customer_ID=:Customer_ID AND "
                               "Restaurant_ID=:Restaurant_ID AND Outlet_ID=:Outlet_ID AND Master_ID=:Master_ID";
    // An alias after the colon prefixes each column but not the placeholder names.
    QTest::newRow("alias") << "WHERE {TENANT:om}"
                           << "WHERE om.Customer_ID=:Customer_ID AND om.Restaurant_ID=:Restaurant_ID AND "
                              "om.Outlet_ID=:Outlet_ID";
    // {RESTAURANT} leaves out the outlet condition; both the aliased and the plain form can appear
    // in one statement.
    QTest::newRow("restaurant") << "WHERE {RESTAURANT:MenusItems} AND {RESTAURANT}"
                                << "WHERE MenusItems.Customer_ID=:Customer_ID AND MenusItems.Restaurant_ID="
                                   ":Restaurant_ID AND Customer_ID=:Customer_ID AND Restaurant_ID=:Restaurant_ID";
    // Each marker is expanded on its own, so the same placeholder names appear more than once.
    QTest::newRow("twice") << "{TENANT:a} {TENANT:b}"
                           << "a.Customer_ID=:Customer_ID AND a.Restaurant_ID=:Restaurant_ID AND a.Outlet_ID="
                              ":Outlet_ID b.Customer_ID=:Customer_ID AND b.Restaurant_ID=:Restaurant_ID AND "
                              "b.Outlet_ID=:Outlet_ID";
    // Only the exact upper-case markers are replaced; "{tenant}" stays as written.
    QTest::newRow("no marker") << "SELECT '{tenant}'"
                               << "SELECT '{tenant}'";
}

void tst_Tenant::filterSql()
{
    QFETCH(QString, sql);
    QFETCH(QString, expected);
    QCOMPARE(TenantFilter::Sql(sql), expected);
}

void tst_Tenant::filterParameters()
{
    const TTenant t = TTenant::fromIds(7, 8, 9);
    // The tenant's three parameters come first, then the extra ones in the order given.
    const TDatabaseParameters p = TenantFilter::Parameters(t, {TDatabaseParameter::LargeInt("Master_ID", 1)});
    QStringList names;
    for (const TDatabaseParameter &x : p)
        names << QStringLiteral("%1=%2").arg(x.Name, x.Value.toString());
    QCOMPARE(names, QStringList({"Customer_ID=7", "Restaurant_ID=8", "Outlet_ID=9", "Master_ID=1"}));
    // The restaurant list holds only the customer and restaurant parameters.
    QCOMPARE(TenantFilter::RestaurantParameters(t).size(), 2);
}

// The filter through the SQL layer, for the outlet and for the restaurant: only the tenant's rows come back.
void tst_Tenant::confinesRows()
{
    PELVORO_TEST_DATABASE(tdb);
    QSqlDatabase db = tdb->connect(QStringLiteral("tenant"));
    QSqlQuery setup(db);
    QVERIFY(setup.exec(QStringLiteral("CREATE TABLE T (Customer_ID BIGINT, Restaurant_ID BIGINT, Outlet_ID BIGINT, "
                                      "Name TEXT)")));
    // Apart from 'ours' (7, 8, 9), each row differs from the tenant in exactly one column, so each
    // condition has a row that only it keeps out.
    QVERIFY(setup.exec(QStringLiteral("INSERT INTO T VALUES (7, 8, 9, 'ours'), (7, 8, 10, 'other outlet'), "
                                      "(7, 11, 9, 'other restaurant'), (12, 8, 9, 'other customer')")));
    const TTenant t = TTenant::fromIds(7, 8, 9);

    // The statement is expanded first and then bound with the full outlet parameter list, whose
    // names match the placeholders.
    TSqlStatement outlet(db, TenantFilter::Sql(QStringLiteral("SELECT Name FROM T WHERE {TENANT} ORDER BY Name")),
                         TenantFilter::Parameters(t));
    outlet.exec();
    QStringList names;
    while (outlet.next())
        names << outlet.text(QStringLiteral("Name"));
    QCOMPARE(names, QStringList({"ours"}));

    // The aliased restaurant form with its two-parameter list: the row from another outlet now
    // passes, while the other restaurant and the other customer still do not.
    TSqlStatement restaurant(db,
                             TenantFilter::Sql(QStringLiteral("SELECT Name FROM T WHERE {RESTAURANT:T} ORDER BY Name")),
                             TenantFilter::RestaurantParameters(t));
    restaurant.exec();
    names.clear();
    while (restaurant.next())
        names << restaurant.text(QStringLiteral("Name"));
    // ORDER BY Name puts 'other outlet' before 'ours', because 't' sorts before 'u'.
    QCOMPARE(names, QStringList({"other outlet", "ours"}));
}

// Runs the tests under a QCoreApplication, which the SQL layer needs, without a GUI.
QTEST_GUILESS_MAIN(tst_Tenant)
#include "tst_tenant.moc"
