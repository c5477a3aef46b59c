/*
 * Checks OrderJsonHelper's BuildOrderJson and BuildOrderJsons against a PostgreSQL test database
 * seeded with one fixture order, comparing both the exact output bytes and the same text parsed by
 * nlohmann::ordered_json, which keeps member order. Most test functions create a fresh database
 * through SEEDED_DATABASE, build the fixture order with BUILD_FIXTURE_ORDER, then alter rows,
 * schema, connection or local time zone and check what the builder writes. The default locale and
 * local zone are process-wide state: initTestCase sets them once, and cleanup puts the zone back
 * after every test function and data row. Both macros expand to QVERIFY calls, so they only work
 * inside void test functions.
 */
#include "OrderSnapshotFixture.h"
#include "backoffice/OrderJsonHelper.h"
#include "support/TestDatabase.h"

#include <QFile>
#include <QLocale>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTimeZone>
#include <QtTest>
#include <nlohmann/json.hpp>

using namespace OrderSnapshotFixture;
using nlohmann::ordered_json;

namespace {

// The expected document is stored beside the test data and compared byte for byte, so any change
// in member order, spacing or number formatting shows up as a failure.
QString goldenPath()
{
    return QStringLiteral(PELVORO_BACKOFFICE_TEST_DATA "/order-snapshot.json");
}

void saveForReview(const QString &fileName, const QByteArray &bytes)
{
    // Output is written only when this environment variable names a directory; otherwise the
    // function returns without touching the disk.
    const QString dir = qEnvironmentVariable("PELVORO_TEST_OUTPUT");
    if (dir.isEmpty())
        return;
    // The result of mkpath is not checked; if the directory cannot be made, the open below fails
    // and nothing is written.
    QDir().mkpath(dir);
    QFile f(dir + u'/' + fileName);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// Uses the fixture's four keys, so every test builds the same order unless it asks for other keys.
OrderJsonHelper::TOrderJsonResult buildFixtureOrder(const QSqlDatabase &db)
{
    return OrderJsonHelper::BuildOrderJson(db, CustomerID, RestaurantID, OutletID, MasterID);
}

// ordered_json keeps members in the order they were parsed, so this list is the document's own
// member order, which several tests compare exactly.
QStringList memberNames(const ordered_json &object)
{
    QStringList names;
    for (const auto &item : object.items())
        names << QString::fromStdString(item.key());
    return names;
}

} // namespace

// A fresh database with the schema and the fixture order, open as `db`.
#define SEEDED_DATABASE(db)                                                                                            \
    PELVORO_TEST_DATABASE(tdb);                                                                                        \
    tdb->applySchema();                                                                                                \
    QSqlDatabase db = tdb->connect(QStringLiteral("snapshot"));                                                        \
    QVERIFY(seed(db));

// Builds the fixture order's document into `text` (the ASCII text) and `doc` (parsed).
#define BUILD_FIXTURE_ORDER(db, text, doc)                                                                             \
    const OrderJsonHelper::TOrderJsonResult text##_result = buildFixtureOrder(db);                                     \
    QVERIFY2(text##_result.ok, qPrintable(text##_result.error));                                                       \
    const QByteArray text = text##_result.json.toLatin1();                                                             \
    const ordered_json doc = ordered_json::parse(text.toStdString());

// Qt Test runs the private slots in declaration order, calls initTestCase once before all of them
// and cleanup after each test function, or after each row of a data-driven one.
class tst_OrderJsonHelper : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void goldenDocument();
    // Each _data slot supplies rows that Qt Test feeds one at a time to the slot of the same name
    // without the suffix.
    void orderOfOtherKeysIsNotFound_data();
    void orderOfOtherKeysIsNotFound();
    void missingConnection();
    void databaseErrorsPassThrough();
    void emptyArraysArePresent();
    void batchOfOrders();

    void splitAddOnIds_data();
    void splitAddOnIds();
    void modifierRows();

    void fixedCost();
    void valueEncoding();
    void timestamps_data();
    void timestamps();
    void columnsTheCatalogueDoesNotKnow();
};

// A German locale uses a comma as decimal point, which lets valueEncoding show that decimals are
// not formatted through the locale.
void tst_OrderJsonHelper::initTestCase()
{
    // Decimals must not follow the terminal's locale.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    setLocalZone("Asia/Riyadh");
    // The zone is checked after setting it so that a machine without time zone data fails here
    // with a clear message instead of giving wrong offsets later.
    QVERIFY2(QTimeZone("Asia/Riyadh").isValid(), "the time zone database (tzdata) is missing");
}

void tst_OrderJsonHelper::cleanup()
{
    // timestamps switches the local zone per row; without this reset, later tests would format
    // offsets in the last row's zone.
    setLocalZone("Asia/Riyadh");
}

void tst_OrderJsonHelper::goldenDocument()
{
    SEEDED_DATABASE(db);
    const OrderJsonHelper::TOrderJsonResult result = buildFixtureOrder(db);
    QVERIFY2(result.ok, qPrintable(result.error));
    QVERIFY(result.error.isEmpty());
    const QByteArray actual = result.json.toLatin1();
    // The actual text is written before the comparison, so a failing run still leaves the document
    // that was built.
    saveForReview(QStringLiteral("order-snapshot.actual.json"), actual);

    QFile golden(goldenPath());
    QVERIFY2(golden.open(QIODevice::ReadOnly), qPrintable(golden.fileName()));
    const QByteArray expected = golden.readAll();
    if (actual != expected) {
        // Finds the first differing byte; if one text is a prefix of the other, at ends at the
        // shorter length.
        qsizetype at = 0;
        while (at < actual.size() && at < expected.size() && actual[at] == expected[at])
            ++at;
        // Shows up to 160 bytes starting 60 before the difference; qMax keeps the start at zero,
        // so a difference at byte 10 shows bytes 0 to 159, and mid stops at the end of the text.
        QFAIL(qPrintable(QStringLiteral("differs at byte %1:\nexpected ...%2\nactual   ...%3")
                             .arg(at)
                             .arg(QString::fromLatin1(expected.mid(qMax(0, at - 60), 160)),
                                  QString::fromLatin1(actual.mid(qMax(0, at - 60), 160)))));
    }

    // The same document through a generic parser: six members in order, the row counts of the order.
    const ordered_json doc = ordered_json::parse(actual.toStdString());
    // The parsed check confirms the six top-level members and their order independently of the
    // golden file.
    QCOMPARE(memberNames(doc),
             QStringList({"Master", "Payments", "Details", "Modifiers", "AfterKitchenVoids", "ReOpenedOrders"}));
    QVERIFY(doc["Master"].is_object());
    // These counts are the fixture order's rows: two payments, five lines, six add-on rows taken
    // from the lines, one void and one reopen record.
    QCOMPARE(doc["Payments"].size(), 2u);
    QCOMPARE(doc["Details"].size(), 5u);
    QCOMPARE(doc["Modifiers"].size(), 6u);
    QCOMPARE(doc["AfterKitchenVoids"].size(), 1u);
    QCOMPARE(doc["ReOpenedOrders"].size(), 1u);
}

void tst_OrderJsonHelper::orderOfOtherKeysIsNotFound_data()
{
    QTest::addColumn<qint64>("customerId");
    QTest::addColumn<qint64>("restaurantId");
    QTest::addColumn<qint64>("outletId");
    QTest::addColumn<qint64>("masterId");
    // Each key but one is the fixture order's; lines, payments and voids exist under most of these keys.
    QTest::newRow("other outlet") << qint64(CustomerID) << qint64(RestaurantID) << qint64(8) << qint64(MasterID);
    QTest::newRow("other restaurant") << qint64(CustomerID) << qint64(43) << qint64(OutletID) << qint64(MasterID);
    QTest::newRow("customer one below") << qint64(CustomerID - 1) << qint64(RestaurantID) << qint64(OutletID)
                                        << qint64(MasterID);
    QTest::newRow("other order") << qint64(CustomerID) << qint64(RestaurantID) << qint64(OutletID)
                                 << qint64(MasterID - 1);
}

void tst_OrderJsonHelper::orderOfOtherKeysIsNotFound()
{
    QFETCH(qint64, customerId);
    QFETCH(qint64, restaurantId);
    QFETCH(qint64, outletId);
    QFETCH(qint64, masterId);
    SEEDED_DATABASE(db);
    // Only the fixture order's header is left.
    QVERIFY(exec(db, QStringLiteral("DELETE FROM OrdersMaster WHERE NOT (Customer_ID = 9007199254740993"
                                    " AND Restaurant_ID = 42 AND Outlet_ID = 7)")));
    const OrderJsonHelper::TOrderJsonResult result =
        OrderJsonHelper::BuildOrderJson(db, customerId, restaurantId, outletId, masterId);
    // A missing header must give no partial text, only the fixed message.
    QVERIFY(!result.ok);
    QVERIFY(result.json.isEmpty());
    QCOMPARE(result.error, QStringLiteral("OrdersMaster not found for given keys."));
    // The fixture order is still buildable, so the failure above comes from the changed key alone.
    QVERIFY(buildFixtureOrder(db).ok);
}

void tst_OrderJsonHelper::missingConnection()
{
    const QString nil = QStringLiteral("OrderJsonHelper: Connection is nil.");
    // A default-constructed QSqlDatabase is invalid and was never opened; it gets the same message
    // as a closed one.
    OrderJsonHelper::TOrderJsonResult result = OrderJsonHelper::BuildOrderJson(QSqlDatabase(), 1, 2, 3, 4);
    QVERIFY(!result.ok);
    QCOMPARE(result.error, nil);

    // A connection that was open once and is closed now.
    SEEDED_DATABASE(db);
    // The first build proves the connection worked before it was closed.
    QVERIFY(buildFixtureOrder(db).ok);
    db.close();
    result = buildFixtureOrder(db);
    QVERIFY(!result.ok);
    QCOMPARE(result.error, nil);
}

void tst_OrderJsonHelper::databaseErrorsPassThrough()
{
    SEEDED_DATABASE(db);
    // A second session changes the schema and ends the first one while the builder's connection
    // stays in use.
    QSqlDatabase admin = tdb->connect(QStringLiteral("admin"));

    // A table missing from an outlet database: the statement's own error, nothing else.
    QVERIFY(exec(admin, QStringLiteral("ALTER TABLE MenusAddOns RENAME TO MenusAddOnsOld")));
    OrderJsonHelper::TOrderJsonResult result = buildFixtureOrder(db);
    QVERIFY(!result.ok);
    QVERIFY(result.json.isEmpty());
    QVERIFY2(result.error.contains(QStringLiteral("relation \"menusaddons\" does not exist")),
             qPrintable(result.error));
    // The table is renamed back and the build checked again, so the next steps start from a
    // working schema.
    QVERIFY(exec(admin, QStringLiteral("ALTER TABLE MenusAddOnsOld RENAME TO MenusAddOns")));
    QVERIFY(buildFixtureOrder(db).ok);

    // The server ends the session: its reads, made outside a transaction, are made again on a session opened
    // afresh, and the order comes out whole.
    const auto whole = buildFixtureOrder(db).json;
    QSqlQuery pid(db);
    QVERIFY(pid.exec(QStringLiteral("SELECT pg_backend_pid()")) && pid.next());
    const qint64 ended = pid.value(0).toLongLong();
    // Terminating the backend of the builder's session forces the builder to notice the lost
    // connection and open a new one.
    QVERIFY(exec(admin, QStringLiteral("SELECT pg_terminate_backend(%1)").arg(ended)));
    result = buildFixtureOrder(db);
    QVERIFY2(result.ok, qPrintable(result.error));
    QCOMPARE(result.json, whole);
    // A different backend process id proves the build above ran on a new session and not on the
    // old one.
    QVERIFY(pid.exec(QStringLiteral("SELECT pg_backend_pid()")) && pid.next());
    QVERIFY(pid.value(0).toLongLong() != ended);
}

void tst_OrderJsonHelper::batchOfOrders()
{
    // A second order of the outlet: the fixture order's rows under the next lower id, without its reopen
    // record.
    SEEDED_DATABASE(db);
    const qint64 second = MasterID - 1;
    // An empty id name marks OrdersMaster, whose rows have no id of their own to shift.
    for (const auto &[table, id] : {std::pair{"OrdersMaster", ""},
                                    {"OrdersPayments", "Payment_ID"},
                                    {"OrdersDetails", "Detail_ID"},
                                    {"AfterKitchenVoids", "AKV_ID"}}) {
        // Row ids are shifted by 1000 so the copies do not collide with the originals, for example
        // Detail_ID 1001 becomes 2001.
        const QString bump = *id ? QStringLiteral(", %1 = %1 + 1000").arg(QLatin1String(id)) : QString();
        // CREATE TABLE AS keeps the source's column order, so the INSERT ... SELECT * below lines
        // up column for column.
        QVERIFY(exec(db, QStringLiteral("CREATE TEMP TABLE copied AS SELECT * FROM %1 WHERE Master_ID = %2")
                             .arg(QLatin1String(table))
                             .arg(MasterID)));
        // With an id column the statement reads, for example, SET Master_ID = second, Detail_ID =
        // Detail_ID + 1000; for OrdersMaster only Master_ID changes.
        QVERIFY(exec(db, QStringLiteral("UPDATE copied SET Master_ID = %1%2").arg(second).arg(bump)));
        QVERIFY(exec(db, QStringLiteral("INSERT INTO %1 SELECT * FROM copied").arg(QLatin1String(table))));
        // Dropping the temporary table lets the next loop pass create it again under the same
        // name.
        QVERIFY(exec(db, QStringLiteral("DROP TABLE copied")));
    }

    const OrderJsonHelper::TOrderJsonResult first = buildFixtureOrder(db);
    const OrderJsonHelper::TOrderJsonResult alone =
        OrderJsonHelper::BuildOrderJson(db, CustomerID, RestaurantID, OutletID, second);
    QVERIFY2(first.ok && alone.ok, qPrintable(first.error + alone.error));
    // The copy has the fixture's five lines, so its document is not simply an empty order.
    QCOMPARE(ordered_json::parse(alone.json.toStdString())["Details"].size(), 5u);

    // Each document of the batch is the one built alone, in the order asked for; an unknown order fails alone.
    const QList<OrderJsonHelper::TOrderJsonResult> batch =
        OrderJsonHelper::BuildOrderJsons(db, CustomerID, RestaurantID, OutletID, {second, 12345, int64_t(MasterID)});
    QCOMPARE(batch.size(), 3);
    QVERIFY(batch[0].ok);
    QCOMPARE(batch[0].json, alone.json);
    // reopenCount follows the order's reopen records: none were copied for the second order, while
    // the fixture order has one.
    QCOMPARE(batch[0].reopenCount, 0);
    QVERIFY(!batch[1].ok);
    QCOMPARE(batch[1].error, QStringLiteral("OrdersMaster not found for given keys."));
    QVERIFY(batch[2].ok);
    QCOMPARE(batch[2].json, first.json);
    QCOMPARE(batch[2].reopenCount, 1);

    // A statement that fails fails every order with its own text, not the batch as a whole.
    QSqlDatabase admin = tdb->connect(QStringLiteral("admin"));
    // The table is not renamed back; each test function works on its own fresh database.
    QVERIFY(exec(admin, QStringLiteral("ALTER TABLE MenusAddOns RENAME TO MenusAddOnsOld")));
    const QList<OrderJsonHelper::TOrderJsonResult> failed =
        OrderJsonHelper::BuildOrderJsons(db, CustomerID, RestaurantID, OutletID, {second, int64_t(MasterID)});
    QCOMPARE(failed.size(), 2);
    for (const OrderJsonHelper::TOrderJsonResult &r : failed) {
        QVERIFY(!r.ok);
        QVERIFY2(r.error.contains(QStringLiteral("relation \"menusaddons\" does not exist")), qPrintable(r.error));
    }
    // Inside a transaction, which the failure aborts, every order still carries the statement's own error.
    QVERIFY(exec(db, QStringLiteral("BEGIN")));
    const QList<OrderJsonHelper::TOrderJsonResult> inTransaction =
        OrderJsonHelper::BuildOrderJsons(db, CustomerID, RestaurantID, OutletID, {second, int64_t(MasterID)});
    // The rollback runs before the checks so that a failed QVERIFY cannot leave the session inside
    // the aborted transaction.
    QVERIFY(exec(db, QStringLiteral("ROLLBACK")));
    QCOMPARE(inTransaction.size(), 2);
    for (const OrderJsonHelper::TOrderJsonResult &r : inTransaction)
        QVERIFY2(r.error.contains(QStringLiteral("relation \"menusaddons\" does not exist")), qPrintable(r.error));
}

void tst_OrderJsonHelper::emptyArraysArePresent()
{
    // This test does not seed the fixture; it inserts only a header with the columns it needs.
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase db = tdb->connect(QStringLiteral("snapshot"));
    QVERIFY(exec(db, QStringLiteral("INSERT INTO OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID,"
                                    " Order_Seq, Order_Kind, Working_Date) VALUES (1, 2, 3, 4, 1, 2, '2024-03-05')")));
    const OrderJsonHelper::TOrderJsonResult result = OrderJsonHelper::BuildOrderJson(db, 1, 2, 3, 4);
    QVERIFY2(result.ok, qPrintable(result.error));
    // The output is compact, with no spaces after colons or commas.
    QVERIFY(result.json.startsWith(QStringLiteral("{\"Master\":{\"Customer_ID\":1,\"Restaurant_ID\":2,")));
    // Sections without rows are written as empty arrays rather than left out, and they appear in
    // the same order as in the full document.
    QVERIFY(result.json.endsWith(QStringLiteral(
        "},\"Payments\":[],\"Details\":[],\"Modifiers\":[],\"AfterKitchenVoids\":[],\"ReOpenedOrders\":[]}")));
}

void tst_OrderJsonHelper::splitAddOnIds_data()
{
    QTest::addColumn<QString>("list");
    QTest::addColumn<QList<qint64>>("ids");
    // Rows trace the splitting rules: "1 2, 3" gives 12 and 3 because blanks inside a piece are
    // removed, and a piece that is not a plain signed decimal integer is dropped while its
    // neighbours stay.
    QTest::newRow("comma and blank") << "5, 7" << QList<qint64>{5, 7};
    QTest::newRow("empty") << "" << QList<qint64>{};
    QTest::newRow("blanks only") << "  " << QList<qint64>{};
    QTest::newRow("a word among ids") << "12,x,15" << QList<qint64>{12, 15};
    QTest::newRow("repeated id") << "3,3" << QList<qint64>{3, 3};
    QTest::newRow("empty pieces") << ",1,,2," << QList<qint64>{1, 2};
    QTest::newRow("blanks inside a number") << "1 2, 3" << QList<qint64>{12, 3};
    QTest::newRow("tabs and line breaks") << "\t8,\r\n9 " << QList<qint64>{8, 9};
    QTest::newRow("signs") << "-4,+6" << QList<qint64>{-4, 6};
    QTest::newRow("leading zeros") << "007" << QList<qint64>{7};
    // Decimal points, hex, exponents and the non-ASCII digit each make their whole piece be
    // dropped.
    QTest::newRow("not integers") << "1.5,0x10,1e3,٣" << QList<qint64>{};
    // Pieces with ampersands or angle brackets are dropped, so only 4 remains.
    QTest::newRow("markup characters") << "1&2,<3>,4" << QList<qint64>{4};
    QTest::newRow("largest id") << "9223372036854775807" << QList<qint64>{Q_INT64_C(9223372036854775807)};
    // A value one above the largest 64-bit integer is dropped instead of wrapping or stopping the
    // split.
    QTest::newRow("beyond 64 bits") << "9223372036854775808,1" << QList<qint64>{1};
    QTest::newRow("order kept") << "9,2,5" << QList<qint64>{9, 2, 5};
}

void tst_OrderJsonHelper::splitAddOnIds()
{
    QFETCH(QString, list);
    QFETCH(QList<qint64>, ids);
    // The result is copied into QList<qint64> because int64_t and qint64 are not guaranteed to be
    // the same type, and QCOMPARE needs matching list types.
    const QList<int64_t> actual = OrderJsonHelper::splitAddOnIds(list);
    QCOMPARE(QList<qint64>(actual.begin(), actual.end()), ids);
}

void tst_OrderJsonHelper::modifierRows()
{
    SEEDED_DATABASE(db);
    BUILD_FIXTURE_ORDER(db, text, doc);
    const ordered_json &modifiers = doc["Modifiers"];

    // Lines 1001 "5, 7", 1003 "15,x,12" (ordered by id), 1004 "3,3"; 1002 "" and 1005 NULL give none.
    QList<std::pair<int, int>> keys;
    // Within one line the builder writes modifier rows sorted by add-on id, so "15,x,12" gives 12
    // then 15, while a repeated id gives two rows.
    for (const auto &m : modifiers)
        keys.append({m["Detail_ID"].get<int>(), m["AddOn_ID"].get<int>()});
    QCOMPARE(keys, (QList<std::pair<int, int>>{{1001, 5}, {1001, 7}, {1003, 12}, {1003, 15}, {1004, 3}, {1004, 3}}));

    // Modifier rows have this fixed member order, starting with the line's keys and working date.
    QCOMPARE(memberNames(modifiers[0]),
             QStringList({"Customer_ID", "Restaurant_ID", "Outlet_ID", "Master_ID", "Detail_ID", "Working_Date",
                          "AddOn_ID", "AddOn_Name_PL", "AddOn_Name_SL", "AddOn_Price", "Fixed_Cost", "Item_Qty",
                          "isComplementary", "Cost_Policy", "Recipe_ID", "RawItem_ID"}));

    // Found, with a NULL raw item: 0.
    QVERIFY(text.contains("{\"Customer_ID\":9007199254740993,\"Restaurant_ID\":42,\"Outlet_ID\":7,"
                          "\"Master_ID\":9223372036854775807,\"Detail_ID\":1001,"
                          "\"Working_Date\":\"2024-03-05T00:00:00.000+03:00\",\"AddOn_ID\":5,"
                          "\"AddOn_Name_PL\":\"Cheese\",\"AddOn_Name_SL\":\"\\u062C\\u0628\\u0646\","
                          "\"AddOn_Price\":1.500,\"Fixed_Cost\":0.400,\"Item_Qty\":1,\"isComplementary\":false,"
                          "\"Cost_Policy\":\"Recipe\",\"Recipe_ID\":77,\"RawItem_ID\":0}"));
    // Found, with NULL names, price and cost: the defaults.
    QVERIFY(text.contains("\"AddOn_ID\":12,\"AddOn_Name_PL\":\"Olives\",\"AddOn_Name_SL\":\"\",\"AddOn_Price\":0.000,"
                          "\"Fixed_Cost\":0.000,\"Item_Qty\":1,\"isComplementary\":false,\"Cost_Policy\":\"Raw\","
                          "\"Recipe_ID\":0,\"RawItem_ID\":0}"));
    // 15 is on another restaurant's menu only: missing here.
    QVERIFY(text.contains("\"AddOn_ID\":15,\"AddOn_Name_PL\":\"\",\"AddOn_Name_SL\":\"\",\"AddOn_Price\":0.000,"
                          "\"Fixed_Cost\":0.000,\"Item_Qty\":1,\"isComplementary\":false,\"Cost_Policy\":null,"
                          "\"Recipe_ID\":0,\"RawItem_ID\":0}"));
    // No text from the other restaurant's menu row may reach this order's document.
    QVERIFY(!text.contains("Elsewhere"));

    // A list that once broke the whole upload of its order still yields the ids it holds.
    QVERIFY(exec(db, QStringLiteral("UPDATE OrdersDetails SET AddOns_IDs = '<7>&amp;,5' WHERE Detail_ID = 1002")));
    BUILD_FIXTURE_ORDER(db, text2, doc2);
    QCOMPARE(doc2["Modifiers"].size(), 7u);
    QCOMPARE(doc2["Modifiers"][2]["Detail_ID"].get<int>(), 1002);
    QCOMPARE(doc2["Modifiers"][2]["AddOn_ID"].get<int>(), 5);
}

void tst_OrderJsonHelper::fixedCost()
{
    SEEDED_DATABASE(db);
    {
        BUILD_FIXTURE_ORDER(db, text, doc);
        const ordered_json &line = doc["Details"][0];
        // Fixed_Cost is added to every line after the table's columns, so it is the last member
        // while Customer_ID stays first.
        QCOMPARE(QString::fromStdString(line.items().begin().key()), QStringLiteral("Customer_ID"));
        QCOMPARE(memberNames(line).last(), QStringLiteral("Fixed_Cost"));
        // Fixed_Cost carries the line's Item_Cost, written with the column's three decimals.
        QVERIFY(text.contains("\"RawItem_ID\":null,\"Fixed_Cost\":4.125}"));
    }

    // An outlet database whose lines allow a NULL cost.
    QVERIFY(exec(db, QStringLiteral("ALTER TABLE OrdersDetails ALTER COLUMN Item_Cost DROP NOT NULL")));
    QVERIFY(exec(db, QStringLiteral("UPDATE OrdersDetails SET Item_Cost = NULL WHERE Detail_ID = 1002")));
    {
        BUILD_FIXTURE_ORDER(db, text, doc);
        const ordered_json &line = doc["Details"][1];
        // A NULL cost gives null in both members, not 0.
        QVERIFY(line["Item_Cost"].is_null());
        QVERIFY(line["Fixed_Cost"].is_null());
        QCOMPARE(memberNames(line).last(), QStringLiteral("Fixed_Cost"));
        // dump() returns the number exactly as parsed, so the three decimals of the other line are
        // kept.
        QCOMPARE(doc["Details"][0]["Fixed_Cost"].dump(), std::string("4.125"));
    }

    // A table that has a column of that name keeps it in its place, with the line's cost in it.
    QVERIFY(exec(db, QStringLiteral("ALTER TABLE OrdersDetails ADD COLUMN Fixed_Cost NUMERIC(18,3) DEFAULT 99")));
    QVERIFY(exec(db, QStringLiteral("ALTER TABLE OrdersDetails ADD COLUMN Later_Note VARCHAR(20) DEFAULT 'n'")));
    {
        BUILD_FIXTURE_ORDER(db, text, doc);
        const QStringList names = memberNames(doc["Details"][0]);
        QCOMPARE(names.filter(QStringLiteral("fixed_cost"), Qt::CaseInsensitive).size(), 1);
        // The known Fixed_Cost keeps its spelling while the unknown column comes after it under
        // the lower-case name PostgreSQL reports.
        QCOMPARE(names.mid(names.size() - 2), QStringList({"Fixed_Cost", "later_note"}));
        QVERIFY(text.contains("\"Fixed_Cost\":4.125,\"later_note\":\"n\"}"));
        QVERIFY(doc["Details"][1]["Fixed_Cost"].is_null());
    }

    // No field at all: null.
    QCOMPARE(OrderJsonHelper::FieldToJsonValue(nullptr, u"OrdersDetails"), QByteArray("null"));
}

void tst_OrderJsonHelper::valueEncoding()
{
    SEEDED_DATABASE(db);
    BUILD_FIXTURE_ORDER(db, text, doc);

    // Plain ASCII from end to end.
    for (const char c : text)
        QVERIFY2(uchar(c) >= 32 && uchar(c) <= 127, qPrintable(QString::number(uchar(c))));

    // 64-bit integers with all their digits, unquoted.
    QVERIFY(text.startsWith("{\"Master\":{\"Customer_ID\":9007199254740993,\"Restaurant_ID\":42,\"Outlet_ID\":7,"
                            "\"Master_ID\":9223372036854775807,\"Order_Seq\":17,"));
    QVERIFY(text.contains("\"Recipe_ID\":9007199254740993,"));
    // Parsing back as int64_t gives the exact stored keys, so no digits were lost by passing
    // through a double.
    QCOMPARE(doc["Master"]["Customer_ID"].get<int64_t>(), CustomerID);
    QCOMPARE(doc["Master"]["Master_ID"].get<int64_t>(), MasterID);

    // Flags.
    QVERIFY(text.contains("\"withRemarks\":true,"));
    QVERIFY(text.contains("\"isServed\":false,"));
    QVERIFY(text.contains("\"isUploaded\":false,"));
    QVERIFY(doc["Details"][4]["isComplementary"].is_boolean());
    QVERIFY(doc["Details"][4]["isComplementary"].get<bool>());

    // Exact decimals, unquoted, with a point under a comma locale; NULL decimals are null.
    QCOMPARE(QLocale().decimalPoint(), QStringLiteral(","));
    // Decimals keep the column's scale, so 1234.5 is written with three places and without quotes.
    QVERIFY(text.contains("\"Value_Grand\":1234.500,"));
    QVERIFY(text.contains("\"Tentative_Cost\":12.345,"));
    QVERIFY(text.contains("\"Order_Tips\":null,"));
    QVERIFY(text.contains("\"Amount\":1000.000,"));
    QVERIFY(doc["Master"]["Order_Tips"].is_null());

    // Text: Arabic, an emoji beyond the BMP, quotes, a backslash and control characters.
    QVERIFY(text.contains("\"Cashier_Name\":\"\\u0633\\u0627\\u0631\\u0629\","));
    QVERIFY(text.contains("\"Master_Remarks\":\"No \\\"ice\\\"\\u000Aback\\\\slash \\u0009 tab \\uD83D\\uDE00\","));
    // Parsing the text back gives the original string, which shows the escapes are valid JSON.
    QCOMPARE(QString::fromStdString(doc["Master"]["Master_Remarks"].get<std::string>()),
             QStringLiteral("No \"ice\"\nback\\slash \t tab 😀"));
    QCOMPARE(QString::fromStdString(doc["Details"][4]["Item_Name_SL"].get<std::string>()),
             QStringLiteral("ماء - تقدمة*"));
    // A column holding JSON text is written as a JSON string, not spliced in as a nested value,
    // and NULL stays null.
    QVERIFY(text.contains("\"Extra_Fees_Json\":null,\"Value_ExtraFees\":0.000,\"Tax_Summary_Json\":\"[]\","));
}

void tst_OrderJsonHelper::timestamps_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("opened");     // a TIMESTAMP(3) in March
    QTest::addColumn<QString>("paymentDay"); // a DATE
    QTest::addColumn<QString>("reopenedAt"); // a TIMESTAMP(3) as stored
    QTest::addColumn<QString>("reopened");   // and as written
    const QString july = QStringLiteral("2024-07-01 09:00:00");
    // UTC offsets are written as Z, and zones with half-hour offsets keep their minutes.
    QTest::newRow("Riyadh") << QByteArray("Asia/Riyadh") << "2024-03-05T12:34:56.007+03:00"
                            << "2024-03-05T00:00:00.000+03:00" << july << "2024-07-01T09:00:00.000+03:00";
    QTest::newRow("UTC") << QByteArray("UTC") << "2024-03-05T12:34:56.007Z"
                         << "2024-03-05T00:00:00.000Z" << july << "2024-07-01T09:00:00.000Z";
    QTest::newRow("Kolkata") << QByteArray("Asia/Kolkata") << "2024-03-05T12:34:56.007+05:30"
                             << "2024-03-05T00:00:00.000+05:30" << july << "2024-07-01T09:00:00.000+05:30";
    // Offsets of the instant itself: standard time in March, summer time in July.
    QTest::newRow("New York") << QByteArray("America/New_York") << "2024-03-05T12:34:56.007-05:00"
                              << "2024-03-05T00:00:00.000-05:00" << july << "2024-07-01T09:00:00.000-04:00";
    QTest::newRow("St John's") << QByteArray("America/St_Johns") << "2024-03-05T12:34:56.007-03:30"
                               << "2024-03-05T00:00:00.000-03:30" << july << "2024-07-01T09:00:00.000-02:30";
    // The last moment before the night the clocks go forward and the first after it.
    QTest::newRow("New York, before the spring change")
        << QByteArray("America/New_York") << "2024-03-05T12:34:56.007-05:00"
        << "2024-03-05T00:00:00.000-05:00"
        << "2024-03-10 01:59:59.999"
        << "2024-03-10T01:59:59.999-05:00";
    QTest::newRow("New York, after the spring change")
        << QByteArray("America/New_York") << "2024-03-05T12:34:56.007-05:00"
        << "2024-03-05T00:00:00.000-05:00"
        << "2024-03-10 03:00:00"
        << "2024-03-10T03:00:00.000-04:00";
    // A stored time the clocks skip or show twice: standard time, as the server itself reads it.
    QTest::newRow("New York, in the skipped hour") << QByteArray("America/New_York") << "2024-03-05T12:34:56.007-05:00"
                                                   << "2024-03-05T00:00:00.000-05:00"
                                                   << "2024-03-10 02:30:00"
                                                   << "2024-03-10T02:30:00.000-05:00";
    QTest::newRow("New York, in the repeated hour") << QByteArray("America/New_York") << "2024-03-05T12:34:56.007-05:00"
                                                    << "2024-03-05T00:00:00.000-05:00"
                                                    << "2024-11-03 01:30:00"
                                                    << "2024-11-03T01:30:00.000-05:00";
}

void tst_OrderJsonHelper::timestamps()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, opened);
    QFETCH(QString, paymentDay);
    QFETCH(QString, reopenedAt);
    QFETCH(QString, reopened);
    QVERIFY2(QTimeZone(zone).isValid(), zone.constData());

    SEEDED_DATABASE(db);
    // The reopen time is stored as given, without zone, before the local zone changes; only the
    // build runs in the row's zone.
    QVERIFY(exec(db, QStringLiteral("UPDATE ReOpenedOrders SET ReOpen_DateTime = '%1'").arg(reopenedAt)));
    // The zone is switched after seeding so that only the offsets in the output change; cleanup
    // restores the fixture zone afterwards.
    setLocalZone(zone);
    BUILD_FIXTURE_ORDER(db, text, doc);

    // The stored wall-clock time is written as it is; only the offset follows the zone.
    QCOMPARE(QString::fromStdString(doc["Master"]["Open_DateTime"].get<std::string>()), opened);
    QCOMPARE(QString::fromStdString(doc["Payments"][0]["Working_Date"].get<std::string>()), paymentDay);
    QCOMPARE(QString::fromStdString(doc["ReOpenedOrders"][0]["ReOpen_DateTime"].get<std::string>()), reopened);
    // Milliseconds always, also when they are zero.
    const QString closed = QString::fromStdString(doc["Master"]["Close_DateTime"].get<std::string>());
    // Only the first 23 characters are compared because the offset varies by row, while the
    // milliseconds must always show three digits, trailing zero included.
    QCOMPARE(closed.left(23), QStringLiteral("2024-03-05T13:05:00.120"));
    // A NULL timestamp is written as null.
    QVERIFY(doc["Details"][1]["Sent_DateTime"].is_null());
}

void tst_OrderJsonHelper::columnsTheCatalogueDoesNotKnow()
{
    SEEDED_DATABASE(db);
    // The added columns cover text, a four-place numeric, a float, a boolean, a large bigint, a
    // timestamp and a numeric left NULL.
    QVERIFY(exec(db, QStringLiteral("ALTER TABLE OrdersPayments ADD COLUMN Terminal_Ref VARCHAR(20) DEFAULT 'T-1',"
                                    " ADD COLUMN Fee_Amount NUMERIC(12,4) DEFAULT 1.2500,"
                                    " ADD COLUMN Rate REAL DEFAULT 0.5, ADD COLUMN Is_Online BOOLEAN DEFAULT TRUE,"
                                    " ADD COLUMN Batch_No BIGINT DEFAULT 9007199254740995,"
                                    " ADD COLUMN Settled_At TIMESTAMP(3) DEFAULT '2024-03-06 01:02:03.004',"
                                    " ADD COLUMN Empty_Amount NUMERIC(12,2)")));
    BUILD_FIXTURE_ORDER(db, text, doc);

    // Appended after the known columns, under the database's names, encoded by the driver's types.
    QVERIFY(text.contains("\"Cashier_Name\":\"\\u0633\\u0627\\u0631\\u0629\",\"terminal_ref\":\"T-1\","
                          "\"fee_amount\":1.2500,\"rate\":0.5,\"is_online\":true,\"batch_no\":9007199254740995,"
                          "\"settled_at\":\"2024-03-06T01:02:03.004+03:00\",\"empty_amount\":null}"));
    // Extra columns must not change which payment rows are read.
    QCOMPARE(doc["Payments"].size(), 2u);
}

// QTEST_GUILESS_MAIN supplies main with a QCoreApplication, and the moc include is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(tst_OrderJsonHelper)
#include "tst_orderjsonhelper.moc"
