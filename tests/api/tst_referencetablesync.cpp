/*
 * Tests the download of reference tables into the terminal's database. It covers which tables each
 * download lists and the endpoint and query used at each level, how one JSON member becomes a
 * column value, how response bodies are parsed and limited, how replaceRows swaps one tenant's
 * rows, and the whole syncTable round trip against a scripted SandboxBackOffice. Database tests
 * create their own schema with PELVORO_TEST_DATABASE and applySchema and then open a connection
 * named "rule". Back-office tests script the sandbox's answers before they call. The helpers in
 * the anonymous namespace stop the run through qFatal when setup fails, so a broken fixture never
 * shows up as a failed assertion.
 */
#include "api/ReferenceTableSync.h"
#include "core/DbConnection.h"
#include "support/SandboxBackOffice.h"
#include "support/TcpProxy.h"
#include "support/TestDatabase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace ReferenceTableSync;
using SchemaCatalogue::TColumnType;

// Registers the column type as a metatype so that QTest::addColumn and QFETCH can carry it in the
// data rows of columnValue.
Q_DECLARE_METATYPE(SchemaCatalogue::TColumnType)

namespace {

// The station scope used by most database tests: customer 11, restaurant 22, outlet 33. Expected
// row strings therefore begin with 11|22, and outlet replacements stamp 33.
const TTenantScope Scope{QStringLiteral("11"), QStringLiteral("22"), QStringLiteral("33")};

// Every row of a query, values joined by "|", NULL spelled out.
QStringList rowsOf(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    // The SQL text is fixed by each test, so a failing query means the fixture itself is wrong,
    // and qFatal stops the whole run instead of failing one check.
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    QStringList rows;
    while (q.next()) {
        QStringList values;
        // The column count is read from the current record, so the helper works for any SELECT. An
        // empty result gives an empty list, which compares equal to QStringList(). Row order is
        // whatever the query yields, so multi-row comparisons use ORDER BY.
        for (int i = 0; i < q.record().count(); ++i)
            values << (q.isNull(i) ? QStringLiteral("NULL") : q.value(i).toString());
        rows << values.join(QLatin1Char('|'));
    }
    return rows;
}

// Runs a statement whose result is not read, such as a seed INSERT or the DROP in schemaError. A
// failure stops the run, as in rowsOf.
void exec(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        qFatal("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
}

// Fixtures go through the same parseRows the download uses, so they meet the same member and depth
// limits. A fixture that does not parse stops the run.
std::vector<TJson> rowsFrom(const char *json)
{
    TParsedRows parsed = parseRows(QString::fromUtf8(json));
    if (!parsed.ok)
        qFatal("bad fixture: %s", qPrintable(parsed.error));
    // An implicit move on return applies only to a whole local, not to one of its members, so the
    // rows member is moved explicitly rather than copied.
    return std::move(parsed.rows);
}

// Used wherever a layout is only a precondition. The tests of refused layouts call readTableLayout
// directly so that they can inspect its false result and error text.
TTableLayout layoutOf(QSqlDatabase &db, const QString &table)
{
    TTableLayout layout;
    QString error;
    if (!readTableLayout(db, table, &layout, &error))
        qFatal("layout of %s: %s", qPrintable(table), qPrintable(error));
    return layout;
}

// Categories of three scopes: ours (11/22), another restaurant of the same customer, another customer.
void seedCategories(QSqlDatabase &db)
{
    // Two rows are in scope 11/22. One differs only in Restaurant_ID and one only in Customer_ID.
    // A delete that ignored either key column would remove one of them and change the comparison.
    exec(db, QStringLiteral("INSERT INTO MenusCategories (Customer_ID, Restaurant_ID, Category_ID, Category_Name_PL)"
                            " VALUES (11, 22, 1, 'old one'), (11, 22, 2, 'old two'),"
                            " (11, 23, 1, 'other restaurant'), (12, 22, 1, 'other customer')"));
}

// Sorting by all three key columns makes the comparisons independent of insertion order. Customer
// 11's rows sort before customer 12's.
const QString AllCategories = QStringLiteral("SELECT Customer_ID, Restaurant_ID, Category_ID, Category_Name_PL"
                                             " FROM MenusCategories ORDER BY 1, 2, 3");

} // namespace

// The slots fall into three groups: pure functions needing no database, replaceRows against a
// fresh test database, and syncTable against a sandbox back office. Each _data slot feeds rows to
// the slot of the same name through QFETCH.
class tst_ReferenceTableSync : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Needs neither a database nor a back office; it checks only the static table lists and the
    // request built for each level.
    void tableLists();
    void columnValue_data();
    void columnValue();
    void parseRows_data();
    void parseRows();

    // Each of these creates its own test database and schema, so rows left by one test never reach
    // another.
    void replaceTouchesOnlyItsScope();
    void replaceStoresConvertedValues();
    void failingInsertLeavesTableAsBefore();
    void outletMenusReplaceRestaurantMenus();
    void generalTableReplacedWhole();
    void badScopeIsRefused();
    void manyRowsInOneReplacement();
    void silentDatabaseEndsTheReplacement();
    void chargesThatAreNoNumberRefuseTheTable_data();
    void chargesThatAreNoNumberRefuseTheTable();

    // Each of these starts a SandboxBackOffice in the test itself and scripts its answers before
    // calling syncTable.
    void syncTableOutcomes_data();
    void syncTableOutcomes();
    void amountsInTheCurrencyDecimals_data();
    void amountsInTheCurrencyDecimals();
    void schemaError();
};

// Pins both table lists and the request of each level. The silent list holds no General tables.
// The manual list holds 20 tables split 3, 13 and 4 over the level indices. Every manual entry
// must be a reference table of SchemaCatalogue with exactly the same spelling.
void tst_ReferenceTableSync::tableLists()
{
    QStringList silent;
    for (const TReferenceTable &t : silentDownloadTables())
        silent << t.name + (t.level == TReferenceLevel::Outlet ? QStringLiteral("@outlet") : QString());
    QCOMPARE(silent, QStringList({"CustomersCOA", "DeliveryCompanies", "Menus", "MenusAddOns", "MenusAnnouncements",
                                  "MenusCategories", "MenusItems", "MenusItemsInCategories", "MenusItemsInStations",
                                  "MenusItemsModifiersSets", "MenusItemsTags", "MenusModifiersInSets",
                                  "MenusModifiersSets", "Menus@outlet"}));
    for (const TReferenceTable &t : silentDownloadTables())
        QVERIFY(t.level != TReferenceLevel::General);

    // Indexed by int(t.level). The array has three slots, so every level in the manual list must
    // convert to 0, 1 or 2.
    int perLevel[3] = {0, 0, 0};
    for (const TReferenceTable &t : manualDownloadTables()) {
        ++perLevel[int(t.level)];
        // Every table either download writes is a reference table of the catalogue, spelled as it is there.
        const SchemaCatalogue::TTableDef *def = SchemaCatalogue::table(t.name);
        QVERIFY2(def && def->reference && def->name == t.name, qPrintable(t.name));
    }
    QCOMPARE(perLevel[0], 3);
    QCOMPARE(perLevel[1], 13);
    QCOMPARE(perLevel[2], 4);

    // The scope digits are distinct so each query parameter can be traced to its field. General
    // sends only TableName, Restaurant adds customer and restaurant, and Outlet adds Outlet_ID as
    // well.
    const TTenantScope scope{"1", "2", "3"};
    QCOMPARE(endpoint(TReferenceLevel::General), QStringLiteral("OnPremisesSync/GetReferenceTableDataGeneral"));
    QCOMPARE(queryParameters("AppTags", TReferenceLevel::General, scope), TNameValuePairs({{"TableName", "AppTags"}}));
    QCOMPARE(endpoint(TReferenceLevel::Restaurant), QStringLiteral("OnPremisesSync/GetReferenceTableDataByRestaurant"));
    QCOMPARE(queryParameters("MenusItems", TReferenceLevel::Restaurant, scope),
             TNameValuePairs({{"TableName", "MenusItems"}, {"Customer_ID", "1"}, {"Restaurant_ID", "2"}}));
    QCOMPARE(endpoint(TReferenceLevel::Outlet), QStringLiteral("OnPremisesSync/GetReferenceTableDataByOutlet"));
    QCOMPARE(
        queryParameters("Menus", TReferenceLevel::Outlet, scope),
        TNameValuePairs({{"TableName", "Menus"}, {"Customer_ID", "1"}, {"Restaurant_ID", "2"}, {"Outlet_ID", "3"}}));
}

// Cases for converting one JSON member by column type. A value that cannot be read gives a null
// QVariant, not an error. Integers come back as qlonglong and booleans as int. Decimals,
// timestamps, dates and text come back as strings, and columnValue checks the type as well as the
// text.
void tst_ReferenceTableSync::columnValue_data()
{
    QTest::addColumn<TColumnType>("type");
    QTest::addColumn<QString>("member"); // the JSON text of the member's value; empty: no member
    QTest::addColumn<QVariant>("expected");

    const QVariant null;
    using T = TColumnType;
    // An empty member builds {}, so the lookup finds nothing and columnValue receives a null
    // pointer. That case and a JSON null both give null.
    QTest::newRow("missing") << T::Int64 << "" << null;
    QTest::newRow("null") << T::Text << "null" << null;

    QTest::newRow("int number") << T::Int64 << "42" << QVariant(qlonglong(42));
    // Text holding an integer is trimmed and may carry a sign, as "+7" shows. Int32 results come
    // back as qlonglong, the same as Int64.
    QTest::newRow("int text trimmed") << T::Int32 << R"(" -42 ")" << QVariant(qlonglong(-42));
    // 9007199254740993 is 2^53+1, which no double can hold. This case passes only if the integer
    // is read without going through floating point.
    QTest::newRow("int 64-bit exact") << T::Int64 << "9007199254740993" << QVariant(qlonglong(9007199254740993LL));
    QTest::newRow("int plus sign") << T::Int64 << R"("+7")" << QVariant(qlonglong(7));
    // A fraction is refused rather than truncated, even when it is zero, as 12.0 shows.
    QTest::newRow("int with fraction") << T::Int64 << "4.2" << null;
    QTest::newRow("int 12.0") << T::Int64 << "12.0" << null;
    QTest::newRow("int word") << T::Int64 << R"("abc")" << null;
    // Twenty digits exceed the 64-bit range, and the result is null rather than a wrapped or
    // clamped value.
    QTest::newRow("int overflow") << T::Int64 << "99999999999999999999" << null;
    // A JSON boolean is not taken as an integer, even for Int32.
    QTest::newRow("int boolean") << T::Int32 << "true" << null;

    // Booleans come back as int 1 or 0. Words are read without regard to case or padding, so " NO
    // " gives 0. Any whole number, sent as text or as a number, maps nonzero to 1 and zero to 0:
    // "2" and -3 give 1, and "00" gives 0.
    QTest::newRow("bool true") << T::Bool << "true" << QVariant(1);
    QTest::newRow("bool false") << T::Bool << "false" << QVariant(0);
    QTest::newRow("bool Yes") << T::Bool << R"("Yes")" << QVariant(1);
    QTest::newRow("bool NO padded") << T::Bool << R"(" NO ")" << QVariant(0);
    QTest::newRow("bool TRUE text") << T::Bool << R"("TRUE")" << QVariant(1);
    QTest::newRow("bool 2 text") << T::Bool << R"("2")" << QVariant(1);
    QTest::newRow("bool -3 number") << T::Bool << "-3" << QVariant(1);
    QTest::newRow("bool 0 number") << T::Bool << "0" << QVariant(0);
    QTest::newRow("bool 00 text") << T::Bool << R"("00")" << QVariant(0);
    QTest::newRow("bool maybe") << T::Bool << R"("maybe")" << null;
    // 1.5 is neither a whole number nor a known word, so it gives null, as do an empty text and
    // "maybe".
    QTest::newRow("bool 1.5") << T::Bool << "1.5" << null;
    QTest::newRow("bool empty text") << T::Bool << R"("")" << null;

    // Decimals are kept as text with the digits as sent. 1.250 keeps its trailing zero, and
    // 123456789012345.678 keeps digits that a double would lose.
    QTest::newRow("decimal number") << T::Decimal << "12.345" << QVariant("12.345");
    QTest::newRow("decimal digits kept") << T::Decimal << "1.250" << QVariant("1.250");
    QTest::newRow("decimal beyond double") << T::Decimal << "123456789012345.678" << QVariant("123456789012345.678");
    QTest::newRow("decimal integer") << T::Decimal << "18" << QVariant("18");
    QTest::newRow("decimal text trimmed") << T::Decimal << R"(" -0.5 ")" << QVariant("-0.5");
    // Exponents are written out in plain notation: 1.5E2 gives 150 and 15e-3 gives 0.015. A
    // leading point gains a zero, so ".5" gives 0.5.
    QTest::newRow("decimal exponent") << T::Decimal << "1.5E2" << QVariant("150");
    QTest::newRow("decimal negative exponent") << T::Decimal << "15e-3" << QVariant("0.015");
    QTest::newRow("decimal leading point") << T::Decimal << R"(".5")" << QVariant("0.5");
    // Only a point separates the fraction. A comma, whether as a decimal mark or a thousands
    // separator, gives null, and so does a point with no digits.
    QTest::newRow("decimal comma") << T::Decimal << R"("1,5")" << null;
    QTest::newRow("decimal thousands") << T::Decimal << R"("1,000.5")" << null;
    QTest::newRow("decimal word") << T::Decimal << R"("free")" << null;
    QTest::newRow("decimal lone point") << T::Decimal << R"(".")" << null;

    // Timestamps with an offset are converted to UTC text with milliseconds. 10:00 at +03:00
    // becomes 07:00.000, and 22:30:00.250 at -0230 becomes 01:00:00.250 of the following day.
    QTest::newRow("stamp offset to UTC") << T::Timestamp << R"("2024-05-01T10:00:00+03:00")"
                                         << QVariant("2024-05-01 07:00:00.000");
    QTest::newRow("stamp negative offset across midnight")
        << T::Timestamp << R"("2024-05-01T22:30:00.250-0230")" << QVariant("2024-05-02 01:00:00.250");
    QTest::newRow("stamp Z") << T::Timestamp << R"("2024-05-01T10:00:00Z")" << QVariant("2024-05-01 10:00:00.000");
    // Without an offset, the wall time is stored unchanged rather than shifted by any local zone,
    // and microseconds are cut to three places (.123456 becomes .123). A missing time or missing
    // seconds is filled with zeros.
    QTest::newRow("stamp without offset unchanged")
        << T::Timestamp << R"("2024-03-31T02:30:00.123456")" << QVariant("2024-03-31 02:30:00.123");
    QTest::newRow("stamp date only") << T::Timestamp << R"("2025-01-01")" << QVariant("2025-01-01 00:00:00.000");
    QTest::newRow("stamp minutes only") << T::Timestamp << R"("2025-01-01T08:15")"
                                        << QVariant("2025-01-01 08:15:00.000");
    // An offset of 25 hours, a month of 13, a day/month local format and a bare number are all
    // refused as null.
    QTest::newRow("stamp offset out of range") << T::Timestamp << R"("2024-05-01T10:00:00+25:00")" << null;
    QTest::newRow("stamp bad month") << T::Timestamp << R"("2024-13-01T10:00:00")" << null;
    QTest::newRow("stamp local format") << T::Timestamp << R"("01/05/2024 10:00")" << null;
    QTest::newRow("stamp number") << T::Timestamp << "20240501" << null;
    // A Date column takes the UTC day of the instant, so 01:00 at +03:00 falls on the previous
    // day.
    QTest::newRow("date with offset") << T::Date << R"("2024-05-01T01:00:00+03:00")" << QVariant("2024-04-30");
    QTest::newRow("date plain") << T::Date << R"("2024-05-01")" << QVariant("2024-05-01");

    // Text and Memo keep strings untrimmed and take any other JSON value as its JSON text. The
    // number 12.50 stays "12.50", false becomes "false", and an object is stored in compact form.
    QTest::newRow("text") << T::Text << R"("Hummus")" << QVariant("Hummus");
    QTest::newRow("text untrimmed") << T::Text << R"(" a ")" << QVariant(" a ");
    QTest::newRow("text of number as sent") << T::Text << "12.50" << QVariant("12.50");
    QTest::newRow("text of integer") << T::Text << "7" << QVariant("7");
    QTest::newRow("text of boolean") << T::Memo << "false" << QVariant("false");
    QTest::newRow("memo of object") << T::Memo << R"({"a":[1,2]})" << QVariant(R"({"a":[1,2]})");
}

void tst_ReferenceTableSync::columnValue()
{
    QFETCH(TColumnType, type);
    QFETCH(QString, member);
    QFETCH(QVariant, expected);

    // Wraps the member in a one-object array and parses it with rowsFrom, so the value goes
    // through the same JSON path as a downloaded row.
    const std::vector<TJson> rows =
        rowsFrom(("[{" + (member.isEmpty() ? QString() : QStringLiteral("\"v\":") + member) + "}]").toUtf8());
    const auto it = rows.front().find("v");
    // A missing member is passed as nullptr, which columnValue must treat the same as a JSON null.
    const QVariant actual = ReferenceTableSync::columnValue(it == rows.front().end() ? nullptr : &*it, type);
    QCOMPARE(actual.isNull(), expected.isNull());
    if (!expected.isNull()) {
        QCOMPARE(actual.toString(), expected.toString());
        // The type is compared as well, so an integer returned as a string, or a decimal returned
        // as a double, fails even when the text matches.
        QCOMPARE(actual.typeId(), expected.typeId());
    }
}

// Which bodies parseRows accepts, and how many row objects it keeps. Valid JSON that is not an
// array of objects is accepted with zero rows, and so is a blank body. Only syntax errors and the
// size limits fail.
void tst_ReferenceTableSync::parseRows_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("error"); // part of the error text

    QTest::newRow("empty array") << "[]" << true << 0 << "";
    QTest::newRow("object") << R"({"Item_ID":1})" << true << 0 << "";
    QTest::newRow("text value") << R"("rows")" << true << 0 << "";
    QTest::newRow("blank") << "  " << true << 0 << "";
    // Inside an array only objects count as rows. Numbers, strings, null and nested arrays are
    // skipped, so these six elements give two rows.
    QTest::newRow("objects and others") << R"([1, {"a":1}, "x", null, [{}], {"b":2.50}])" << true << 2 << "";
    QTest::newRow("not JSON") << "<html>oops</html>" << false << 0 << "parse error";
    QTest::newRow("truncated") << R"([{"a":1},{"b":)" << false << 0 << "parse error";

    // A row of 80,000 members took seconds to build; refused before it is built.
    const auto row = [](int members) {
        QString body = QStringLiteral("[{");
        for (int i = 0; i < members; ++i)
            body += QStringLiteral("%1\"k%2\":%2").arg(i ? QStringLiteral(",") : QString()).arg(i);
        return body + QStringLiteral("}]");
    };
    // By the error text the limit is 4096 members per row. 4096 is accepted, and the 80,000-member
    // row is refused before it is built.
    QTest::newRow("4096 members") << row(4096) << true << 1 << "";
    QTest::newRow("80,000 members") << row(80000) << false << 0 << "more than 4096 members";
    // nested(n) writes one '[' plus n-1 more, then n ']'. For example, nested(3) gives [[[]]], an
    // array three levels deep.
    const auto nested = [](int levels) {
        return QStringLiteral("[") + QString(levels - 1, QLatin1Char('[')) + QString(levels, QLatin1Char(']'));
    };
    // 64 levels parse to an outer array holding no objects, so zero rows. One more level is
    // refused with the depth limit in the error text.
    QTest::newRow("64 levels") << nested(64) << true << 0 << "";
    QTest::newRow("65 levels") << nested(65) << false << 0 << "deeper than 64 levels";
}

void tst_ReferenceTableSync::parseRows()
{
    QFETCH(QString, body);
    QFETCH(bool, ok);
    QFETCH(int, rows);
    QFETCH(QString, error);
    const TParsedRows parsed = ReferenceTableSync::parseRows(body);
    QCOMPARE(parsed.ok, ok);
    QCOMPARE(int(parsed.rows.size()), rows);
    // The error text is empty exactly when parsing succeeded, so a success never carries a stale
    // message and a failure always explains itself.
    QCOMPARE(parsed.error.isEmpty(), ok);
    if (!ok)
        QVERIFY2(parsed.error.contains(error), qPrintable(parsed.error));
}

void tst_ReferenceTableSync::replaceTouchesOnlyItsScope()
{
    // Each test creates and migrates its own database, then opens a named connection to it.
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase db = tdb->connect(QStringLiteral("rule"));
    seedCategories(db);

    // The row naming another restaurant is written inside the scope that is replaced: what gets deleted
    // and what gets inserted are always the same scope.
    const TTableSyncResult result = replaceRows(db, layoutOf(db, "menuscategories"), TReferenceLevel::Restaurant, Scope,
                                                rowsFrom(R"([{"Category_ID":5,"Category_Name_PL":"new five"},
                                                             {"Category_ID":1,"Category_Name_PL":"new one",
                                                              "Customer_ID":11,"Restaurant_ID":23}])"));
    // The layout was requested in lower case, yet the log uses the catalogue's spelling. Both rows
    // land in 11/22: "new one" replaces "old one", and "old two" disappears because it was not
    // sent. The rows of the other two scopes are untouched.
    QCOMPARE(result.logText(), QStringLiteral("Table MenusCategories OK. 2 rows synced."));
    QVERIFY(!result.isError());
    QCOMPARE(rowsOf(db, AllCategories), QStringList({"11|22|1|new one", "11|22|5|new five", "11|23|1|other restaurant",
                                                     "12|22|1|other customer"}));
}

void tst_ReferenceTableSync::replaceStoresConvertedValues()
{
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase db = tdb->connect(QStringLiteral("rule"));

    // One row exercises every conversion. Values that cannot be read ("maybe", "abc", "4.5" for an
    // integer column, and "soon") become NULL without failing the row, which still counts as
    // synced.
    const TTableSyncResult result =
        replaceRows(db, layoutOf(db, "MenusItems"), TReferenceLevel::Restaurant, Scope, rowsFrom(R"([
            {"Item_ID":1, "item_name_pl":"lower case", "Item_Name_SL":"حمص", "Dinein_Only":"Yes",
             "Under_Promotion":"2", "Promotion_Full_Day":"maybe", "isActive":true, "isPublished":0,
             "Price":"1.255", "Cost":0.3, "Selective_TAX_Percentage":"abc", "Preparation_Period":" 5 ",
             "Revenue_Account":"4.5", "Promotion_Start_Date":"2024-05-01T10:00:00+03:00",
             "Promotion_End_Date":"2024-05-01T10:00:00", "Promotion_Start_Time":"soon", "Cost_Policy":null}
        ])"));
    QCOMPARE(result.logText(), QStringLiteral("Table MenusItems OK. 1 rows synced."));
    // Member names are matched with their case, so item_name_pl leaves Item_Name_PL NULL. Cost 0.3
    // reads back as 0.300 at the column's scale. The start date with its offset is stored as 07:00
    // UTC, while the end date without an offset keeps 10:00.
    QCOMPARE(rowsOf(db, QStringLiteral("SELECT Customer_ID, Restaurant_ID, Item_ID, Item_Name_PL, Item_Name_SL,"
                                       " Dinein_Only, Under_Promotion, Promotion_Full_Day, isActive, isPublished,"
                                       " Price::text, Cost::text, Selective_TAX_Percentage, Preparation_Period,"
                                       " Revenue_Account, Promotion_Start_Date::text, Promotion_End_Date::text,"
                                       " Promotion_Start_Time, Cost_Policy FROM MenusItems")),
             QStringList({QString::fromUtf8("11|22|1|NULL|حمص|1|1|NULL|1|0|1.255|0.300|NULL|5|NULL"
                                            "|2024-05-01 07:00:00|2024-05-01 10:00:00|NULL|NULL")}));
}

void tst_ReferenceTableSync::failingInsertLeavesTableAsBefore()
{
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase db = tdb->connect(QStringLiteral("rule"));
    seedCategories(db);
    // The full table is captured before the failing replacement, so the comparison afterwards also
    // covers the scopes outside 11/22.
    const QStringList before = rowsOf(db, AllCategories);

    // Enough rows for several INSERT statements; the duplicate key sits in a later one.
    QByteArray json = "[";
    // 3000 rows, where row 2500 reuses key 7, so the failure comes in a later statement after
    // earlier inserts have run. All four seeded rows must survive, so the delete and the earlier
    // inserts are undone with the failed statement.
    for (int id = 1; id <= 3000; ++id)
        json += QByteArray("{\"Category_ID\":") + QByteArray::number(id == 2500 ? 7 : id) + "},";
    json += "{\"Category_ID\":\"x\"}]"; // a NOT NULL key that converts to NULL fails too
    const TTableSyncResult result = replaceRows(db, layoutOf(db, "MenusCategories"), TReferenceLevel::Restaurant, Scope,
                                                rowsFrom(json.constData()));
    QCOMPARE(result.outcome, TTableSyncResult::Outcome::DbError);
    QVERIFY(result.isError());
    QVERIFY2(result.logText().startsWith(QLatin1String("Table MenusCategories DB ERROR: ")),
             qPrintable(result.logText()));
    // The duplicate key comes before the trailing "x" row, and it is the reason reported.
    QVERIFY2(result.reason.contains(QLatin1String("duplicate key")), qPrintable(result.reason));
    QCOMPARE(rowsOf(db, AllCategories), before);

    // The connection is usable again: no transaction was left open.
    QCOMPARE(replaceRows(db, layoutOf(db, "MenusCategories"), TReferenceLevel::Restaurant, Scope,
                         rowsFrom(R"([{"Category_ID":9}])"))
                 .outcome,
             TTableSyncResult::Outcome::Synced);
    // Four seeded rows, minus the two of 11/22, plus the one new row, leave three.
    QCOMPARE(rowsOf(db, AllCategories).size(), 3);
}

void tst_ReferenceTableSync::outletMenusReplaceRestaurantMenus()
{
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase db = tdb->connect(QStringLiteral("rule"));
    // Seeds a menu of restaurant 23 with outlet 33. Neither replacement below may touch it,
    // because its restaurant differs from the scope's.
    exec(db, QStringLiteral("INSERT INTO Menus (Customer_ID, Restaurant_ID, Outlet_ID, Menu_ID, Menu_Name_PL)"
                            " VALUES (11, 23, 33, 1, 'other restaurant')"));
    const QString menus = QStringLiteral("SELECT Customer_ID, Restaurant_ID, Outlet_ID, Menu_ID, Menu_Name_PL"
                                         " FROM Menus ORDER BY 1, 2, 4");

    // At restaurant level only the customer and restaurant come from the scope. A row without
    // Outlet_ID keeps it NULL, and a row that sends outlet 34 keeps 34.
    QCOMPARE(replaceRows(db, layoutOf(db, "Menus"), TReferenceLevel::Restaurant, Scope,
                         rowsFrom(R"([{"Menu_ID":1,"Menu_Name_PL":"shared"},
                                      {"Menu_ID":2,"Menu_Name_PL":"other outlet","Outlet_ID":34}])"))
                 .rows,
             2);
    QCOMPARE(rowsOf(db, menus),
             QStringList({"11|22|NULL|1|shared", "11|22|34|2|other outlet", "11|23|33|1|other restaurant"}));

    // Menu keys are the restaurant's, so the outlet's menus take the place of all the restaurant's menus;
    // a row without an outlet gets the station's.
    QCOMPARE(replaceRows(db, layoutOf(db, "Menus"), TReferenceLevel::Outlet, Scope,
                         rowsFrom(R"([{"Menu_ID":1,"Menu_Name_PL":"outlet own"}])"))
                 .logText(),
             QStringLiteral("Table Menus OK. 1 rows synced."));
    // The outlet replacement removed both 11/22 menus, including the one of outlet 34, and stamped
    // the new row with outlet 33 from the scope. The 11/23 menu, although it has outlet 33, stays.
    QCOMPARE(rowsOf(db, menus), QStringList({"11|22|33|1|outlet own", "11|23|33|1|other restaurant"}));
}

void tst_ReferenceTableSync::generalTableReplacedWhole()
{
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase db = tdb->connect(QStringLiteral("rule"));
    exec(db, QStringLiteral("INSERT INTO AppTags (Tag_ID, Tag_Name_PL) VALUES (1, 'a'), (2, 'b')"));
    // General tables carry no tenant keys, so an empty TTenantScope is enough and the whole table
    // is replaced: tag 1 is gone.
    QCOMPARE(replaceRows(db, layoutOf(db, "AppTags"), TReferenceLevel::General, TTenantScope{},
                         rowsFrom(R"([{"Tag_ID":2,"Tag_Name_PL":"B","isActive":"yes"}])"))
                 .outcome,
             TTableSyncResult::Outcome::Synced);
    // "yes" reaches isActive as 1 through the case-insensitive boolean conversion.
    QCOMPARE(rowsOf(db, QStringLiteral("SELECT Tag_ID, Tag_Name_PL, isActive FROM AppTags")), QStringList({"2|B|1"}));

    // No rows: the table keeps what it has.
    const TTableSyncResult empty =
        replaceRows(db, layoutOf(db, "AppTags"), TReferenceLevel::General, TTenantScope{}, {});
    // An empty row list is reported as skipped rather than as an error, and nothing is deleted.
    QCOMPARE(empty.logText(), QStringLiteral("Table AppTags: 0 rows (skipped)"));
    QVERIFY(!empty.isError());
    QCOMPARE(rowsOf(db, QStringLiteral("SELECT Tag_ID FROM AppTags")), QStringList({"2"}));
}

void tst_ReferenceTableSync::badScopeIsRefused()
{
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase db = tdb->connect(QStringLiteral("rule"));
    seedCategories(db);
    // A scope whose Restaurant_ID is not a number is refused with a DB ERROR line that quotes the
    // value. All four seeded rows remain.
    const TTableSyncResult result =
        replaceRows(db, layoutOf(db, "MenusCategories"), TReferenceLevel::Restaurant,
                    TTenantScope{QStringLiteral("11"), QString(), QString()}, rowsFrom(R"([{"Category_ID":1}])"));
    QCOMPARE(result.logText(),
             QStringLiteral("Table MenusCategories DB ERROR: The station's Restaurant_ID is not a number: \"\""));
    QCOMPARE(rowsOf(db, AllCategories).size(), 4);

    TTableLayout layout;
    QString error;
    // readTableLayout refuses any name that is not a reference table of the catalogue. That covers
    // a real transactional table such as OrdersMaster and a name carrying a further SQL statement.
    QVERIFY(!readTableLayout(db, QStringLiteral("OrdersMaster"), &layout, &error));
    QCOMPARE(error, QStringLiteral("OrdersMaster is not a reference table"));
    QVERIFY(!readTableLayout(db, QStringLiteral("AppTags; DROP TABLE AppTags"), &layout, &error));
}

void tst_ReferenceTableSync::manyRowsInOneReplacement()
{
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase db = tdb->connect(QStringLiteral("rule"));
    // 28 columns: a statement holds fewer rows than the row cap, and the last statement is a short one.
    QByteArray json = "[";
    // Each row sends three members, and the price of row n is n.125. The sum is 2345·2346/2 =
    // 2750685, plus 2345 × 0.125 = 293.125, which gives 2750978.125.
    for (int id = 1; id <= 2345; ++id) {
        json += QByteArray(R"({"Item_ID":)") + QByteArray::number(id) + R"(,"Item_Name_PL":"item )" +
                QByteArray::number(id) + R"(","Price":)" + QByteArray::number(id) + ".125}";
        json += id < 2345 ? "," : "]";
    }
    const TTableSyncResult result =
        replaceRows(db, layoutOf(db, "MenusItems"), TReferenceLevel::Restaurant, Scope, rowsFrom(json.constData()));
    // min(Item_Name_PL) compares text, so "item 1" is the lowest name and the check proves that
    // the first row arrived. max(Item_ID) proves that the last one did.
    QCOMPARE(result.logText(), QStringLiteral("Table MenusItems OK. 2345 rows synced."));
    QCOMPARE(rowsOf(db, QStringLiteral("SELECT count(*), sum(Price)::text, min(Item_Name_PL), max(Item_ID)"
                                       " FROM MenusItems WHERE Customer_ID = 11 AND Restaurant_ID = 22")),
             QStringList({"2345|2750978.125|item 1|2345"}));
    // The server plans joins over the new rows with their real count, not as the empty table it had never analysed.
    QCOMPARE(
        rowsOf(db, QStringLiteral("SELECT CAST(reltuples AS BIGINT) FROM pg_class WHERE oid = 'menusitems'::regclass")),
        QStringList({"2345"}));
}

// The replacement's statements have the deadline of every other call on their connection: a link that goes silent
// ends the replacement with the deadline's message, and the next one works again.
void tst_ReferenceTableSync::silentDatabaseEndsTheReplacement()
{
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    // The connection goes through the proxy so that the test can switch the link between silent
    // and forwarding while the server itself keeps running.
    TcpProxy proxy(tdb->params().host, tdb->params().port);
    QVERIFY(proxy.isListening());
    TDbConnectionParams p = tdb->params();
    p.host = QStringLiteral("127.0.0.1");
    p.port = proxy.port();
    // Short limits keep the test quick. The 1500 ms response deadline is the value the error
    // message quotes as 1.5 seconds.
    p.connectTimeoutSeconds = 2;
    p.responseDeadlineMs = 1500;
    p.livenessDeadlineMs = 1000;
    {
        QString error;
        QSqlDatabase db = DbConnection::open(QStringLiteral("silent download"), p, &error);
        QVERIFY2(db.isOpen(), qPrintable(error));
        // Seeding, reading the layout and parsing all happen while the proxy forwards, so only the
        // replacement meets the silent link.
        seedCategories(db);
        const TTableLayout layout = layoutOf(db, QStringLiteral("MenusCategories"));
        const std::vector<TJson> rows = rowsFrom(R"([{"Category_ID":5,"Category_Name_PL":"new"}])");

        // The replacement ends at its deadline while the link is still silent.
        proxy.setMode(TcpProxy::Mode::Silent);
        const TTableSyncResult silent = replaceRows(db, layout, TReferenceLevel::Restaurant, Scope, rows);
        QCOMPARE(silent.outcome, TTableSyncResult::Outcome::DbError);
        QVERIFY2(silent.reason.startsWith(QLatin1String("The database did not answer within 1.5 seconds")),
                 qPrintable(silent.reason));

        // Whether the server got the batch before the link went quiet is not known; the next replacement finds the
        // connection lost, opens it again and replaces the rows either way.
        proxy.setMode(TcpProxy::Mode::Forward);
        // A second connection made by tdb rather than with the proxied parameters, so it reads the
        // outcome independently of db.
        QSqlDatabase observer = tdb->connect(QStringLiteral("observer"));
        // The rest of the action that timed out is not retried; the next one is, once the event loop has run.
        QCoreApplication::processEvents();
        // The same db handle is reused. After the event loop has run, replaceRows must find the
        // connection lost and reopen it rather than fail again.
        const TTableSyncResult again = replaceRows(db, layout, TReferenceLevel::Restaurant, Scope, rows);
        QVERIFY2(again.outcome == TTableSyncResult::Outcome::Synced, qPrintable(again.reason));
        // Rows 1 and 2 of 11/22 are gone and the new row 5 is present, whatever happened to the
        // batch that timed out. The other scopes' rows are unchanged.
        QCOMPARE(rowsOf(observer, AllCategories),
                 QStringList({QStringLiteral("11|22|5|new"), QStringLiteral("11|23|1|other restaurant"),
                              QStringLiteral("12|22|1|other customer")}));
    }
    // The braces destroy db and the observer before the named connection is closed.
    DbConnection::close(QStringLiteral("silent download"));
}

// A fee whose amount is no number, or a delivery company with a negative charge, would be charged as nothing (or
// as a credit) without a word: the table is refused, naming it, and keeps what it had.
void tst_ReferenceTableSync::chargesThatAreNoNumberRefuseTheTable_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QByteArray>("rows");
    QTest::addColumn<QString>("reason"); // empty: stored
    // Builds two fees: a valid fixed "Service" fee of 2, then "Packing" with members supplied by
    // each case. Every refusal therefore names the second fee, even though the first one is valid.
    const auto fee = [](const char *members) {
        return QByteArray(R"([{"Fee_ID":1,"Fee_Name_PL":"Service","Calculation_Method":"Fixed Amount","Amount":2},)"
                          R"({"Fee_ID":2,"Fee_Name_PL":"Packing",)") +
               members + "}]";
    };
    QTest::newRow("letters after digits") << "RestaurantFees" << fee(R"("Amount":"5abc")")
                                          << R"(the fee "Packing" has an amount that is not a number: "5abc")";
    QTest::newRow("a decimal comma") << "RestaurantFees" << fee(R"("Amount":"1,5")")
                                     << R"(the fee "Packing" has an amount that is not a number: "1,5")";
    QTest::newRow("NaN") << "RestaurantFees" << fee(R"("Amount":"NaN")")
                         << R"(the fee "Packing" has an amount that is not a number: "NaN")";
    QTest::newRow("an empty text") << "RestaurantFees" << fee(R"("Amount":"")")
                                   << R"(the fee "Packing" has an amount that is not a number: "")";
    // 1e400 is out of the range of a double, and it is reported like any other text that is not a
    // number.
    QTest::newRow("beyond the column") << "RestaurantFees" << fee(R"("Amount":"1e400")")
                                       << R"(the fee "Packing" has an amount that is not a number: "1e400")";
    // With no Calculation_Method, Packing still needs an amount. A percentage fee with Amount 0
    // fails because its percentage is missing. An External Amount fee passes with neither.
    QTest::newRow("a fixed fee without its amount")
        << "RestaurantFees" << fee(R"("Amount":null)") << R"(the fee "Packing" has no amount)";
    QTest::newRow("a percentage fee without its percentage")
        << "RestaurantFees" << fee(R"("Calculation_Method":"Percentage","Amount":0)")
        << R"(the fee "Packing" has no percentage)";
    QTest::newRow("an external fee needs no amount")
        << "RestaurantFees" << fee(R"("Calculation_Method":"External Amount")") << "";
    QTest::newRow("a percentage that is no number")
        << "RestaurantFees" << fee(R"("Calculation_Method":"Percentage","Percentage":"ten")")
        << R"(the fee "Packing" has a percentage that is not a number: "ten")";
    // One company, Rapid Rider, with the charges supplied by each case. A charge that is not a
    // number is refused just like a negative one.
    const auto company = [](const char *members) {
        return QByteArray(R"([{"Company_ID":7,"Company_Name":"Rapid Rider",)") + members + "}]";
    };
    QTest::newRow("a negative fixed charge") << "DeliveryCompanies" << company(R"("Per_Order_Fixed":-2.5)")
                                             << R"(the delivery company "Rapid Rider" has a negative fixed charge )"
                                                "per order: -2.5";
    QTest::newRow("a negative percentage") << "DeliveryCompanies" << company(R"("Per_Order_Percentage":"-15")")
                                           << R"(the delivery company "Rapid Rider" has a negative percentage per )"
                                              "order: -15";
    QTest::newRow("a charge that is no number") << "DeliveryCompanies" << company(R"("Per_Order_Minimum":"five")")
                                                << R"(the delivery company "Rapid Rider" has a minimum charge per )"
                                                   R"(order that is not a number: "five")";
    // Zero is not negative, even when written "-0.000", so these rows are stored.
    QTest::newRow("charges of 0") << "DeliveryCompanies"
                                  << company(R"("Per_Order_Fixed":0,"Per_Order_Minimum":"-0.000")") << "";
}

void tst_ReferenceTableSync::chargesThatAreNoNumberRefuseTheTable()
{
    QFETCH(QString, table);
    QFETCH(QByteArray, rows);
    QFETCH(QString, reason);
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase db = tdb->connect(QStringLiteral("rule"));
    // Selects whole rows ordered by the third column, so the before and after lists compare every
    // column of every row.
    const QString count = QStringLiteral("SELECT * FROM %1 ORDER BY 3").arg(table);
    // First stores one valid "Old" row, so that a refusal can be seen to keep it.
    QCOMPARE(replaceRows(db, layoutOf(db, table), TReferenceLevel::Restaurant, Scope,
                         rowsFrom(table == QLatin1String("RestaurantFees")
                                      ? R"([{"Fee_ID":9,"Fee_Name_PL":"Old","Amount":1}])"
                                      : R"([{"Company_ID":9,"Company_Name":"Old"}])"))
                 .outcome,
             TTableSyncResult::Outcome::Synced);
    const QStringList before = rowsOf(db, count);
    const TTableSyncResult result =
        replaceRows(db, layoutOf(db, table), TReferenceLevel::Restaurant, Scope, rowsFrom(rows.constData()));
    if (reason.isEmpty()) {
        QCOMPARE(result.outcome, TTableSyncResult::Outcome::Synced);
        return;
    }
    // A refusal is a DownloadError, not a DbError, and its line names the table and the offending
    // row.
    QCOMPARE(result.outcome, TTableSyncResult::Outcome::DownloadError);
    QCOMPARE(result.logText(), QStringLiteral("Table %1 download ERROR: %2").arg(table, reason));
    QCOMPARE(rowsOf(db, count), before);
}

// Each case scripts one answer of the back office for MenusCategories, and gives the log line and
// error flag that syncTable must produce.
void tst_ReferenceTableSync::syncTableOutcomes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<QString>("line"); // with the table's rows unchanged unless it says OK
    QTest::addColumn<bool>("isError");

    QTest::newRow("rows") << 200 << QByteArray(R"([{"Category_ID":8,"Category_Name_PL":"eight"}])") << false
                          << "Table MenusCategories OK. 1 rows synced." << false;
    // Valid JSON with no row objects is a skip, not an error. The same holds for a bare object, an
    // array of numbers and a blank body.
    QTest::newRow("empty array") << 200 << QByteArray("[]") << false << "Table MenusCategories: 0 rows (skipped)"
                                 << false;
    QTest::newRow("object") << 200 << QByteArray(R"({"Category_ID":8})") << false
                            << "Table MenusCategories: 0 rows (skipped)" << false;
    QTest::newRow("array without objects")
        << 200 << QByteArray("[1,2]") << false << "Table MenusCategories: 0 rows (skipped)" << false;
    // An answer that is not 200 is reported with its body after "API Error: ". A 404 without a
    // body leaves that text empty.
    QTest::newRow("server error") << 500 << QByteArray(R"({"title":"Boom"})") << false
                                  << R"(Table MenusCategories download ERROR: API Error: {"title":"Boom"})" << true;
    QTest::newRow("not found, no body") << 404 << QByteArray() << false
                                        << "Table MenusCategories download ERROR: API Error: " << true;
    // Parse errors carry the JSON parser's own message, including the line and column of the
    // fault.
    QTest::newRow("not JSON") << 200 << QByteArray("<html/>") << false
                              << "Table MenusCategories download ERROR: JSON Parse Error: "
                                 "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error "
                                 "while parsing value - invalid literal; last read: '<'"
                              << true;
    // The rows before the fault were already converted: none of them is written.
    QTest::newRow("rows, then cut off")
        << 200 << QByteArray(R"([{"Category_ID":8,"Category_Name_PL":"eight"},{"Category_ID":9,)") << false
        << "Table MenusCategories download ERROR: JSON Parse Error: [json.exception.parse_error.101] parse error at "
           "line 1, column 64: syntax error while parsing object key - unexpected end of input; expected string literal"
        << true;
    QTest::newRow("white space") << 200 << QByteArray(" \r\n\t ") << false << "Table MenusCategories: 0 rows (skipped)"
                                 << false;
    QTest::newRow("dropped") << 200 << QByteArray("[{\"Category_ID\":8}]") << true
                             << "Table MenusCategories download ERROR: API Error: " << true;
}

void tst_ReferenceTableSync::syncTableOutcomes()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, drop);
    QFETCH(QString, line);
    QFETCH(bool, isError);

    SandboxBackOffice sandbox;
    QVERIFY2(sandbox.isRunning(), qPrintable(sandbox.errorString()));
    // The sandbox's client setup is done before any answer is scripted or any request is sent.
    sandbox.configureClients(5000);
    SandboxAnswer answer{status, body};
    answer.dropConnection = drop;
    sandbox.script(endpoint(TReferenceLevel::Restaurant), answer);
    // The sandbox decides the tenant ids, so the seeded row, the scope and the expected query all
    // use its values.
    const TTenantScope scope{sandbox.customerId(), sandbox.restaurantId(), sandbox.outletId()};

    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase db = tdb->connect(QStringLiteral("rule"));
    exec(db, QStringLiteral("INSERT INTO MenusCategories (Customer_ID, Restaurant_ID, Category_ID, Category_Name_PL)"
                            " VALUES (%1, %2, 1, 'kept')")
                 .arg(scope.CustomerID, scope.RestaurantID));

    const TTableSyncResult result =
        syncTable(db, TReferenceTable{QStringLiteral("MenusCategories"), TReferenceLevel::Restaurant}, scope);
    // A dropped connection's detail text is not fixed, so the check requires only that something
    // follows the expected prefix.
    if (drop)
        QVERIFY2(result.logText().startsWith(line) && result.logText().size() > line.size(),
                 qPrintable(result.logText()));
    else
        QCOMPARE(result.logText(), line);
    QCOMPARE(result.isError(), isError);
    const QStringList rows = rowsOf(db, QStringLiteral("SELECT Category_ID, Category_Name_PL FROM MenusCategories"));
    // Only a Synced outcome may change the table. Every other outcome, skips included, must leave
    // the seeded "kept" row alone.
    QCOMPARE(rows,
             result.outcome == TTableSyncResult::Outcome::Synced ? QStringList{"8|eight"} : QStringList{"1|kept"});

    // The request is checked for every outcome: a GET carrying the table name and the
    // restaurant-level scope, without an Outlet_ID.
    const SandboxRequest request = *sandbox.lastRequest(endpoint(TReferenceLevel::Restaurant));
    QCOMPARE(request.method, QStringLiteral("GET"));
    QCOMPARE(request.query, (QList<QPair<QString, QString>>{{"TableName", "MenusCategories"},
                                                            {"Customer_ID", scope.CustomerID},
                                                            {"Restaurant_ID", scope.RestaurantID}}));
}

void tst_ReferenceTableSync::amountsInTheCurrencyDecimals_data()
{
    QTest::addColumn<int>("decimals");           // the terminal's; -1: not known to it
    QTest::addColumn<int>("backOfficeDecimals"); // Currency_Minor_Unit of the restaurant settings; -1: not answered
    QTest::addColumn<QString>("items");          // the stored item: prices, cost, selective tax
    QTest::addColumn<QString>("others");         // the add-on's price, the fee's amount and percentage
    QTest::addColumn<QString>("log");            // the rounding line of the items, then of the add-ons

    // With 2 decimals: Price 1.005 becomes 1.01, Taxed_Price 1.0049 becomes 1.00, -2.345 becomes
    // -2.35 and 0.335 becomes 0.34, so four amounts are rounded. Cost 0.3005 meets only the
    // column's three places (0.301), and the percentage stays 12.3456.
    QTest::newRow("2 decimals") << 2 << -1 << "1.010|1.000|-2.350|0.340|0.301|12.3456"
                                << "0.010|2.000|12.5000"
                                << "Table MenusItems: 4 amount(s) finer than the currency's 2 decimal(s) rounded "
                                   "(first: Price 1.005 to 1.01).|Table MenusAddOns: 1 amount(s) finer than the "
                                   "currency's 2 decimal(s) rounded (first: Price 0.005 to 0.01).";
    // With 3 decimals, only Taxed_Price 1.0049 is finer than the currency and becomes 1.005. The
    // add-on's 0.005 needs no rounding, so its part of the log is empty.
    QTest::newRow("3 decimals") << 3 << -1 << "1.005|1.005|-2.345|0.335|0.301|12.3456"
                                << "0.005|2.000|12.5000"
                                << "Table MenusItems: 1 amount(s) finer than the currency's 3 decimal(s) rounded "
                                   "(first: Taxed_Price 1.0049 to 1.005).|";
    // With no decimals: 1.005 and 1.0049 become 1, -2.345 becomes -2 and 0.335 becomes 0. The
    // add-on's 0.005 becomes 0.
    QTest::newRow("no decimals") << 0 << -1 << "1.000|1.000|-2.000|0.000|0.301|12.3456"
                                 << "0.000|2.000|12.5000"
                                 << "Table MenusItems: 4 amount(s) finer than the currency's 0 decimal(s) rounded "
                                    "(first: Price 1.005 to 1).|Table MenusAddOns: 1 amount(s) finer than the "
                                    "currency's 0 decimal(s) rounded (first: Price 0.005 to 0).";
    // A terminal that has never fetched its settings asks the back office.
    QTest::newRow("unknown here, 2 at the back office")
        << -1 << 2 << "1.010|1.000|-2.350|0.340|0.301|12.3456"
        << "0.010|2.000|12.5000"
        << "Table MenusItems: 4 amount(s) finer than the currency's 2 decimal(s) rounded (first: Price 1.005 to "
           "1.01).|Table MenusAddOns: 1 amount(s) finer than the currency's 2 decimal(s) rounded (first: Price 0.005 "
           "to 0.01).";
    // Nobody knows them: stored as sent (to the column's three places), and said so.
    QTest::newRow("unknown everywhere") << -1 << -1 << "1.005|1.005|-2.345|0.335|0.301|12.3456"
                                        << "0.005|2.000|12.5000"
                                        << "|";
}

// Amounts of money from the back office are brought to the currency's decimals where they are stored, by the
// system's one rounding, with a line in the log; percentages and costs are kept as sent.
void tst_ReferenceTableSync::amountsInTheCurrencyDecimals()
{
    QFETCH(int, decimals);
    QFETCH(int, backOfficeDecimals);
    QFETCH(QString, items);
    QFETCH(QString, others);
    QFETCH(QString, log);

    SandboxBackOffice sandbox;
    QVERIFY2(sandbox.isRunning(), qPrintable(sandbox.errorString()));
    sandbox.configureClients(5000);
    // When backOfficeDecimals is negative, the settings request is answered with a 503 so that it
    // fails. Otherwise the settings carry Currency_Minor_Unit.
    sandbox.script(QStringLiteral("OnPremisesSync/GetRestaurantSettings"),
                   backOfficeDecimals < 0
                       ? SandboxAnswer{503, R"({"title":"Unavailable"})"}
                       : SandboxAnswer{200, QStringLiteral(R"({"Restaurant_Name_PL":"R","Currency_Minor_Unit":%1,)"
                                                           R"("Sales_VAT_Percentage":15})")
                                                .arg(backOfficeDecimals)
                                                .toUtf8()});
    // CurrencyDecimals starts unset and is filled here only from the terminal's own value.
    // withCurrencyDecimals then asks the back office only if it is still unset, and leaves a note
    // if neither side knows.
    TTenantScope scope{sandbox.customerId(), sandbox.restaurantId(), sandbox.outletId(), std::nullopt};
    if (decimals >= 0)
        scope.CurrencyDecimals = decimals;
    QString note;
    scope = withCurrencyDecimals(scope, &note);
    // A note appears exactly when neither the terminal nor the back office supplied the decimals.
    QCOMPARE(note.isEmpty(), decimals >= 0 || backOfficeDecimals >= 0);
    if (!note.isEmpty())
        QVERIFY2(note.startsWith(QStringLiteral("Amounts are stored as sent: the currency's decimals are not known (")),
                 qPrintable(note));
    // The back office is asked only when the terminal does not know.
    QCOMPARE(sandbox.requestsTo(QStringLiteral("OnPremisesSync/GetRestaurantSettings")).isEmpty(), decimals >= 0);

    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase db = tdb->connect(QStringLiteral("rule"));
    // The items through the whole download (rows converted as they arrive), the add-ons and the fees as handed over.
    sandbox.script(endpoint(TReferenceLevel::Restaurant),
                   {200, R"([{"Item_ID":1, "Price":"1.005", "Taxed_Price":1.0049, "Promotion_Price":"-2.345",
                             "Promotion_Taxed_Price":"0.335", "Cost":"0.3005", "Selective_TAX_Percentage":"12.3456"}])"});
    // MenusItems goes through syncTable and the add-ons go through replaceRows, so rounding is
    // checked on both paths.
    const TTableSyncResult itemsResult =
        syncTable(db, TReferenceTable{QStringLiteral("MenusItems"), TReferenceLevel::Restaurant}, scope);
    QCOMPARE(itemsResult.logText(), QStringLiteral("Table MenusItems OK. 1 rows synced."));
    const TTableSyncResult addOnsResult =
        replaceRows(db, layoutOf(db, "MenusAddOns"), TReferenceLevel::Restaurant, scope,
                    rowsFrom(R"([{"AddOn_ID":1, "Price":0.005, "Cost":"0.0049"}])"));
    QCOMPARE(addOnsResult.logText(), QStringLiteral("Table MenusAddOns OK. 1 rows synced."));
    // The fee result is not checked. The row shows that Amount 2 and Percentage 12.5 are stored at
    // their column scales, with no currency rounding.
    replaceRows(db, layoutOf(db, "RestaurantFees"), TReferenceLevel::Restaurant, scope,
                rowsFrom(R"([{"Fee_ID":1, "Amount":"2", "Percentage":"12.5"}])"));

    QCOMPARE(rowsOf(db, QStringLiteral("SELECT Price::text, Taxed_Price::text, Promotion_Price::text, "
                                       "Promotion_Taxed_Price::text, Cost::text, Selective_TAX_Percentage::text "
                                       "FROM MenusItems"))
                 .join(u'/'),
             items);
    QCOMPARE(rowsOf(db, QStringLiteral("SELECT (SELECT Price::text FROM MenusAddOns), Amount::text, "
                                       "Percentage::text FROM RestaurantFees"))
                 .join(u'/'),
             others);
    // Log lines come from each result's roundingText for the decimals actually used. When no
    // decimals are known, the expected text is a lone separator.
    const int used = scope.CurrencyDecimals.value_or(-1);
    QCOMPARE(used < 0 ? QStringLiteral("|") : itemsResult.roundingText(used) + u'|' + addOnsResult.roundingText(used),
             log);
}

void tst_ReferenceTableSync::schemaError()
{
    SandboxBackOffice sandbox;
    QVERIFY2(sandbox.isRunning(), qPrintable(sandbox.errorString()));
    sandbox.configureClients(5000);
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase db = tdb->connect(QStringLiteral("rule"));
    // Dropping the table makes reading its layout fail inside syncTable.
    exec(db, QStringLiteral("DROP TABLE MenusItemsTags"));

    // A missing table is reported as a download error of kind Schema Error, not as a DB error. Its
    // reason names the table in the server's lower case.
    const TTableSyncResult result =
        syncTable(db, TReferenceTable{QStringLiteral("MenusItemsTags"), TReferenceLevel::Restaurant},
                  TTenantScope{sandbox.customerId(), sandbox.restaurantId(), sandbox.outletId()});
    QVERIFY2(result.logText().startsWith(QLatin1String("Table MenusItemsTags download ERROR: Schema Error: ")),
             qPrintable(result.logText()));
    QVERIFY2(result.reason.contains(QLatin1String("menusitemstags")), qPrintable(result.reason));
    QVERIFY(result.isError());
    // The layout is read first: nothing is downloaded for a table that cannot be written.
    QVERIFY(sandbox.requests().isEmpty());
}

// Runs the tests without a GUI application object. The moc include supplies the Q_OBJECT code of
// the class defined in this .cpp file.
QTEST_GUILESS_MAIN(tst_ReferenceTableSync)
#include "tst_referencetablesync.moc"
