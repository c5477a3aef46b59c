/*
 * Tests the lookup fetchers for restaurant settings, receipt settings, reasons, POS users, their
 * roles, delivery companies and outlet stores. It runs them against a sandbox started with the
 * tests' own outlet file. Blocking fetchers fill a caller's struct or dataset and return success
 * plus an error text. Async fetchers hand an optional dataset, the error and the HTTP result to a
 * completion. The static `FromJson` parsers and `DecodeImageText` are checked without any network.
 * Data-driven slots pin down which body shapes succeed, and which error text each failing shape
 * yields.
 */
#include "api/FetchDeliveryCompanies.h"
#include "api/FetchOutletReceiptSettings.h"
#include "api/FetchOutletStores.h"
#include "api/FetchPosUsers.h"
#include "api/FetchReasons.h"
#include "api/FetchRestaurantGeneralSettings.h"
#include "api/FetchRolesOfPosUser.h"
#include "support/SandboxBackOffice.h"
#include "support/SourceTree.h"

#include <QtTest>

namespace {

// These route texts must match what each fetcher requests, for both scripting and recorded-request
// lookup.
const QString RestaurantRoute = QStringLiteral("OnPremisesSync/GetRestaurantSettings");
const QString ReceiptRoute = QStringLiteral("OnPremisesSync/GetReceiptSettings");
const QString CompaniesRoute = QStringLiteral("RestaurantSettings/GetDeliveryCompanies");
const QString StoresRoute = QStringLiteral("RestaurantSettings/GetStoresOfOutlet");

// Dereferences the parse result unchecked, so it is only given JSON literals written in this file.
TJson parse(const char *text)
{
    return *CorvaneJsonSafe::ParseJson(QString::fromUtf8(text));
}

} // namespace

class tst_Lookups : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void restaurantSettingsFromDemo();
    void restaurantSettingsShapes_data();
    void restaurantSettingsShapes();
    void receiptSettingsFromDemo();
    void receiptSettingsShapes_data();
    void receiptSettingsShapes();
    void decodeImageText_data();
    void decodeImageText();

    void reasons();
    void reasonsError();
    void usersFromJson();
    void usersFromDemo();
    void rolesReadExactNames();
    void rolesFromDemo();
    void asyncFetchesOfEmptyArrays();

    void deliveryCompanies();
    void deliveryCompaniesErrors_data();
    void deliveryCompaniesErrors();
    void outletStores_data();
    void outletStores();

private:
    std::unique_ptr<SandboxBackOffice> m_sandbox;
};

void tst_Lookups::initTestCase()
{
    // An outlet file of the tests' own: the demo outlet may change under them.
    m_sandbox = std::make_unique<SandboxBackOffice>(
        QString(), SourceTreePath(QStringLiteral("tests/api/data/sandbox-outlet.json")),
        SandboxBackOffice::demoBackOfficePath());
    // Stops the run with the sandbox's error if it did not start.
    QVERIFY2(m_sandbox->isRunning(), qPrintable(m_sandbox->errorString()));
}

void tst_Lookups::init()
{
    m_sandbox->configureClients(5000);
    m_sandbox->clearRequests();
    m_sandbox->clearScripts();
}

void tst_Lookups::cleanup()
{
    QVERIFY(TApiHttp::WaitForPendingRequests(20000));
    QCoreApplication::processEvents();
}

void tst_Lookups::restaurantSettingsFromDemo()
{
    TRestaurantGeneralSettings s;
    QString error;
    // Asks with the customer and restaurant ids, which the check at the end confirms, in that
    // order.
    QVERIFY2(FetchRestaurantSettings(m_sandbox->customerId(), m_sandbox->restaurantId(), s, error), qPrintable(error));
    QCOMPARE(error, QString());
    QCOMPARE(s.Restaurant_Name_PL, QStringLiteral("Olive & Ember Grill"));
    QCOMPARE(s.Restaurant_Name_SL, QString::fromUtf8("مشويات الزيتون والجمر"));
    QCOMPARE(s.Currency_Symbol_PL, QStringLiteral("SAR"));
    QCOMPARE(s.GMT_Offset_In_Minutes, 180);
    QCOMPARE(s.Currency_Minor_Unit, 2);
    QCOMPARE(s.Takeaway_Ask_For_Customer_Info, true);
    // Account numbers are read as 64-bit integers.
    QCOMPARE(s.Sales_Tax_Account, Q_INT64_C(20400001));
    QCOMPARE(s.Delivery_Revenue_Account, Q_INT64_C(40103001));
    QCOMPARE(s.Sales_VAT_Percentage, 15.0);

    const SandboxRequest req = *m_sandbox->lastRequest(RestaurantRoute);
    QCOMPARE(req.query, (QList<QPair<QString, QString>>{{"Customer_ID", m_sandbox->customerId()},
                                                        {"Restaurant_ID", m_sandbox->restaurantId()}}));
}

void tst_Lookups::restaurantSettingsShapes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("minorUnit");

    // A one-element array is read like the bare object inside it.
    QTest::newRow("one-element array") << 200 << QByteArray(R"([{"Restaurant_Name_PL":"X","Currency_Minor_Unit":3}])")
                                       << true << "" << 3;
    // A minor unit that is missing or unreadable falls back to 2.
    QTest::newRow("minor unit missing") << 200 << QByteArray(R"({"Restaurant_Name_PL":"X"})") << true << "" << 2;
    QTest::newRow("minor unit unreadable") << 200 << QByteArray(R"({"Currency_Minor_Unit":"two"})") << true << "" << 2;
    // An empty array, an array holding no object, and a bare value all give `No settings
    // returned`. Text that is not JSON at all, or only blanks, gives `Invalid JSON response`
    // instead.
    QTest::newRow("empty array") << 200 << QByteArray("[]") << false << "No settings returned" << 0;
    QTest::newRow("array of a number") << 200 << QByteArray("[1]") << false << "No settings returned" << 0;
    QTest::newRow("bare text value") << 200 << QByteArray(R"("x")") << false << "No settings returned" << 0;
    QTest::newRow("not JSON") << 200 << QByteArray("<html/>") << false << "Invalid JSON response" << 0;
    QTest::newRow("blank") << 200 << QByteArray(" ") << false << "Invalid JSON response" << 0;
    // Failure texts: `HTTP ` plus the code when there is no body, `detail` preferred over `title`,
    // and a plain text body used as it stands.
    QTest::newRow("404 empty") << 404 << QByteArray() << false << "HTTP 404" << 0;
    QTest::newRow("400 problem") << 400 << QByteArray(R"({"title":"Bad","detail":"Unknown restaurant"})") << false
                                 << "Unknown restaurant" << 0;
    QTest::newRow("500 text") << 500 << QByteArray("oops") << false << "oops" << 0;
}

void tst_Lookups::restaurantSettingsShapes()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(int, minorUnit);
    m_sandbox->script(RestaurantRoute, {status, body});
    TRestaurantGeneralSettings s;
    // Preset so that a failure can be seen to clear it. A failing row also expects a minor unit of
    // 0, so a failure resets the struct rather than applying the default of 2.
    s.Restaurant_Name_PL = QStringLiteral("stale");
    QString e;
    QCOMPARE(FetchRestaurantSettings(m_sandbox->customerId(), m_sandbox->restaurantId(), s, e), ok);
    QCOMPARE(e, error);
    QCOMPARE(s.Currency_Minor_Unit, minorUnit);
    if (!ok)
        QCOMPARE(s.Restaurant_Name_PL, QString()); // cleared, never stale
}

void tst_Lookups::receiptSettingsFromDemo()
{
    TOutletReceiptSettings s;
    QString error;
    // Receipt settings are asked for by outlet id only.
    QVERIFY2(FetchReceiptSettings(m_sandbox->outletId(), s, error), qPrintable(error));
    QCOMPARE(s.Login_Method, QStringLiteral("User Combo with Password"));
    QCOMPARE(s.Receipt_Language, QStringLiteral("en"));
    QVERIFY(s.Receipt_Header.startsWith(QLatin1String("Olive & Ember Grill")));
    QVERIFY(s.Receipt_Image_Bytes.startsWith("\x89PNG\r\n"));
    // A missing kitchen copy image gives empty bytes.
    QVERIFY(s.KitchenCopyImage_Bytes.isEmpty());
    QCOMPARE(m_sandbox->lastRequest(ReceiptRoute)->queryValue("Outlet_ID"), m_sandbox->outletId());
}

void tst_Lookups::receiptSettingsShapes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QByteArray>("image");

    // Unlike restaurant settings, receipt settings must come in an array: the bare object row
    // below is refused.
    QTest::newRow("array") << 200
                           << QByteArray(R"([{"Login_Method":"Card Only","Receipt_Image_Base64":"0X48656C6C6F"}])")
                           << true << "" << QByteArray("Hello");
    // An image text that will not decode leaves the bytes empty, and the fetch still succeeds.
    QTest::newRow("bad image still succeeds")
        << 200 << QByteArray(R"([{"Receipt_Image_Base64":"0xABC"}])") << true << "" << QByteArray();
    QTest::newRow("bare object refused") << 200 << QByteArray(R"({"Login_Method":"Card Only"})") << false
                                         << "Invalid JSON response" << QByteArray();
    QTest::newRow("empty array") << 200 << QByteArray("[]") << false << "No settings returned" << QByteArray();
    // Only the first element counts; when it is not an object the fetch fails, even though a later
    // element is one.
    QTest::newRow("first not an object") << 200 << QByteArray(R"(["x",{}])") << false << "No settings returned"
                                         << QByteArray();
    QTest::newRow("404") << 404 << QByteArray() << false << "HTTP 404" << QByteArray();
}

void tst_Lookups::receiptSettingsShapes()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(QByteArray, image);
    m_sandbox->script(ReceiptRoute, {status, body});
    TOutletReceiptSettings s;
    QString e;
    QCOMPARE(FetchReceiptSettings(m_sandbox->outletId(), s, e), ok);
    QCOMPARE(e, error);
    QCOMPARE(s.Receipt_Image_Bytes, image);
}

void tst_Lookups::decodeImageText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");

    // Accepted forms: base64, with line breaks ignored; a data URL, whose prefix is matched
    // ignoring case; and hex after a `0x` or `0X` prefix, with blanks around it trimmed. Every
    // malformed form below gives empty bytes rather than part of the data.
    QTest::newRow("base64") << "SGVsbG8=" << QByteArray("Hello");
    QTest::newRow("base64 wrapped") << "SGVs\r\nbG8=" << QByteArray("Hello");
    QTest::newRow("data url") << "data:image/png;base64,SGVsbG8=" << QByteArray("Hello");
    QTest::newRow("data url upper case") << "DATA:image/png;BASE64,SGVsbG8=" << QByteArray("Hello");
    QTest::newRow("hex lower prefix") << "0x48656c6c6f" << QByteArray("Hello");
    QTest::newRow("hex capital prefix") << "0X48656C6C6F" << QByteArray("Hello");
    QTest::newRow("hex with blanks around") << "  0x4869  " << QByteArray("Hi");
    // An odd number of hex digits cannot form whole bytes, so the result is empty.
    QTest::newRow("odd hex") << "0xABC" << QByteArray();
    QTest::newRow("hex prefix only") << "0x" << QByteArray();
    QTest::newRow("bad hex digit") << "0x4G" << QByteArray();
    QTest::newRow("bad base64") << "S*GVsbG8=" << QByteArray();
    // Text of blanks only gives empty bytes.
    QTest::newRow("empty") << "   " << QByteArray();
}

void tst_Lookups::decodeImageText()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(DecodeImageText(text), bytes);
}

void tst_Lookups::reasons()
{
    // Reasons with empty text, non-object elements and objects without the member are all dropped.
    // The lower-case `reason_text` is still read, which leaves two rows.
    m_sandbox->script(
        QStringLiteral("RestaurantSettings/GetReasons"),
        {200, R"([{"Reason_Text":"Cold"},{"Reason_Text":""},"text",{"reason_text":"Late"},{"Other":1}])"});
    std::optional<TReasonsDataSet> got;
    QString error = QStringLiteral("<none>");
    TFetchReasons::FetchAsync(m_sandbox->restaurantId(), QStringLiteral("Void Reasons"),
                              QStringLiteral("We Could Not Load Reasons"), this,
                              [&](std::optional<TReasonsDataSet> r, const QString &e, const THttpResult &) {
                                  got = std::move(r);
                                  error = e;
                              });
    QTRY_VERIFY(got.has_value());
    QCOMPARE(error, QString());
    QCOMPARE(got->size(), 2);
    QCOMPARE(got->at(0).Reason_Text, QStringLiteral("Cold"));
    QCOMPARE(got->at(1).Reason_Text, QStringLiteral("Late"));
    const SandboxRequest req = *m_sandbox->lastRequest(QStringLiteral("RestaurantSettings/GetReasons"));
    // The category travels as `Reason_Category`.
    QCOMPARE(req.queryValue("Reason_Category"), QStringLiteral("Void Reasons"));
}

void tst_Lookups::reasonsError()
{
    // A 404 without a body gives the caller's text with ` (HTTP 404)` appended, and no dataset.
    m_sandbox->script(QStringLiteral("RestaurantSettings/GetReasons"), {404, ""});
    bool called = false;
    TFetchReasons::FetchAsync(m_sandbox->restaurantId(), QStringLiteral("Void Reasons"),
                              QStringLiteral("Cannot load reasons"), this,
                              [&](std::optional<TReasonsDataSet> r, const QString &e, const THttpResult &res) {
                                  // Set before the checks, because a failing `QVERIFY` or
                                  // `QCOMPARE` returns from the lambda, and the wait below must
                                  // still end.
                                  called = true;
                                  QVERIFY(!r.has_value());
                                  QCOMPARE(e, QStringLiteral("Cannot load reasons (HTTP 404)"));
                                  QCOMPARE(res.StatusCode, 404);
                              });
    QTRY_VERIFY(called);
}

void tst_Lookups::usersFromJson()
{
    // Of the five elements the string is dropped, while the empty object is kept. The rest come
    // out sorted by name, ignoring letter case.
    const TPosUsersDataSet users = TFetchPosUsers::FromJson(parse(R"([
        {"User_ID":7,"User_Name":"zed","IsActive":"0","CashBox_ID":"10102001"},
        {"User_Name":"Amal","IsBlocked":"yes","Card_ID":"C1"},
        "not a user",
        {"user_id":"9","user_name":"Basel","isactive":null},
        {}
    ])"));
    QCOMPARE(users.size(), 4);
    // In name order, ignoring letter case.
    QCOMPARE(users.at(0).User_Name, QStringLiteral("Amal"));
    // A missing id becomes `N/A`. `IsActive` is true when missing or null and false for `"0"`, and
    // `"yes"` reads as a true `IsBlocked`.
    QCOMPARE(users.at(0).User_ID, QStringLiteral("N/A"));
    QCOMPARE(users.at(0).IsActive, true);
    QCOMPARE(users.at(0).IsBlocked, true);
    QCOMPARE(users.at(0).Card_ID, QStringLiteral("C1"));
    QCOMPARE(users.at(1).User_Name, QStringLiteral("Basel"));
    QCOMPARE(users.at(1).User_ID, QStringLiteral("9"));
    QCOMPARE(users.at(1).IsActive, true);
    // The empty object gets the name `Unknown`, which sorts between the other names.
    QCOMPARE(users.at(2).User_Name, QStringLiteral("Unknown"));
    QCOMPARE(users.at(3).User_Name, QStringLiteral("zed"));
    QCOMPARE(users.at(3).User_ID, QStringLiteral("7"));
    QCOMPARE(users.at(3).IsActive, false);
    // A cash box id given as text is read as a 64-bit integer.
    QCOMPARE(users.at(3).CashBox_ID, Q_INT64_C(10102001));
}

void tst_Lookups::usersFromDemo()
{
    std::optional<TPosUsersDataSet> got;
    TFetchPosUsers::FetchAsync(
        m_sandbox->customerId(), m_sandbox->restaurantId(), QStringLiteral("Cannot load users"), this,
        [&](std::optional<TPosUsersDataSet> u, const QString &, const THttpResult &) { got = std::move(u); });
    QTRY_VERIFY(got.has_value());
    // The demo has seven users, and the loop checks their names never decrease when compared
    // ignoring case.
    QCOMPARE(got->size(), 7);
    for (int i = 1; i < got->size(); ++i)
        QVERIFY(got->at(i - 1).User_Name.compare(got->at(i).User_Name, Qt::CaseInsensitive) <= 0);
    const auto fadi = std::find_if(got->begin(), got->end(), [](const TPosUserRow &u) { return u.User_ID == "106"; });
    QVERIFY(fadi != got->end());
    QCOMPARE(fadi->IsActive, false);
    // The PINs stay on the back office.
    QVERIFY(!m_sandbox->lastRequest(QStringLiteral("POSUsers/GetPOSUsersOfRestaurant"))->route.isEmpty());
}

void tst_Lookups::rolesReadExactNames()
{
    // Unlike the user fields, `Role_ID` is read only under its exact name. The `role_id` row is
    // kept with an empty id, and the number 5 is dropped.
    const TPosRolesDataSet roles = TFetchRolesOfPosUser::FromJson(
        parse(R"([{"Role_ID":"Waiter_OpenNewOrder","Role_Name":"Open","Role_Group":"Waiter"},
                  {"role_id":"Cashier_CanCloseOrder","Role_Name":"Close"}, 5])"));
    QCOMPARE(roles.size(), 2);
    QCOMPARE(roles.at(0).Role_ID, QStringLiteral("Waiter_OpenNewOrder"));
    QCOMPARE(roles.at(0).Role_Group, QStringLiteral("Waiter"));
    QCOMPARE(roles.at(1).Role_ID, QString());
    QCOMPARE(roles.at(1).Role_Name, QStringLiteral("Close"));
    QCOMPARE(roles.at(1).Role_Group, QString());
}

void tst_Lookups::rolesFromDemo()
{
    std::optional<TPosRolesDataSet> got;
    QString error;
    // The user id travels as `User_ID`; the demo gives this user three roles, in the order checked
    // below.
    TFetchRolesOfPosUser::FetchAsync(m_sandbox->customerId(), m_sandbox->restaurantId(), QStringLiteral("103"),
                                     QStringLiteral("Role loading error"), this,
                                     [&](std::optional<TPosRolesDataSet> r, const QString &e, const THttpResult &) {
                                         got = std::move(r);
                                         error = e;
                                     });
    QTRY_VERIFY(got.has_value());
    QCOMPARE(error, QString());
    QStringList ids;
    for (const TPosRoleRow &r : *got)
        ids << r.Role_ID;
    QCOMPARE(ids, QStringList({"Waiter_OpenNewOrder", "Waiter_SendToKitchen", "Waiter_AddItemToOrder"}));
    const SandboxRequest req = *m_sandbox->lastRequest(QStringLiteral("POSUsers/GetPOSRolesOfUser"));
    QCOMPARE(req.queryValue("User_ID"), QStringLiteral("103"));
}

void tst_Lookups::asyncFetchesOfEmptyArrays()
{
    // All three routes answer `[]`, and each fetcher must report an empty dataset, not a failure.
    for (const char *route :
         {"RestaurantSettings/GetReasons", "POSUsers/GetPOSUsersOfRestaurant", "POSUsers/GetPOSRolesOfUser"})
        m_sandbox->script(QString::fromLatin1(route), {200, "[]"});
    int done = 0;
    // The third parameter is `auto`, since only the dataset and the error matter here.
    TFetchReasons::FetchAsync("1", "c", "d", this, [&](std::optional<TReasonsDataSet> r, const QString &e, auto) {
        QVERIFY(r && r->isEmpty() && e.isEmpty());
        ++done;
    });
    TFetchPosUsers::FetchAsync("1", "2", "d", this, [&](std::optional<TPosUsersDataSet> r, const QString &e, auto) {
        QVERIFY(r && r->isEmpty() && e.isEmpty());
        ++done;
    });
    TFetchRolesOfPosUser::FetchAsync("1", "2", "3", "d", this,
                                     [&](std::optional<TPosRolesDataSet> r, const QString &e, auto) {
                                         QVERIFY(r && r->isEmpty() && e.isEmpty());
                                         ++done;
                                     });
    // Waits until all three completions have run.
    QTRY_COMPARE(done, 3);
}

void tst_Lookups::deliveryCompanies()
{
    auto target = NewDeliveryCompaniesDataSet();
    THttpResult result;
    QString error;
    QVERIFY2(
        FetchDeliveryCompaniesInto(target.get(), m_sandbox->restaurantId(), QStringLiteral("Default"), result, error),
        qPrintable(error));
    QCOMPARE(result.StatusCode, 200);
    QCOMPARE(target->size(), 3);
    // The rows below expect a percentage as a double, a fixed fee and a minimum as text, the
    // restaurant id from the sandbox, and the third company inactive.
    QCOMPARE(target->at(0).Company_Name, QStringLiteral("HungerStation")); // name order
    QCOMPARE(target->at(0).Per_Order_Percentage, 20.0);
    QCOMPARE(target->at(0).Per_Order_Fixed, QStringLiteral("2.5"));
    QCOMPARE(target->at(0).Restaurant_ID, m_sandbox->restaurantId().toLongLong());
    QCOMPARE(target->at(1).Company_Name, QStringLiteral("Jahez"));
    QCOMPARE(target->at(1).Per_Order_Minimum, QStringLiteral("5"));
    QCOMPARE(target->at(2).isActive, false);

    // isActive missing means active; an empty array is an empty success.
    m_sandbox->script(CompaniesRoute,
                      {200, R"([{"Company_ID":"9007199254740993","Company_Name":"Z"}])", {}, 0, false, 1});
    QVERIFY(FetchDeliveryCompaniesInto(target.get(), "1", "D", result, error));
    QCOMPARE(target->size(), 1);
    QCOMPARE(target->at(0).isActive, true);
    QCOMPARE(target->at(0).Company_ID, Q_INT64_C(9007199254740993));
    QCOMPARE(target->at(0).Per_Order_Fixed, QStringLiteral("0"));
    m_sandbox->script(CompaniesRoute, {200, "[]"});
    QVERIFY(FetchDeliveryCompaniesInto(target.get(), "1", "D", result, error));
    // The target is replaced, not appended to: the row left from the fetch above is gone.
    QVERIFY(target->isEmpty());
}

void tst_Lookups::deliveryCompaniesErrors_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("error");

    QTest::newRow("object") << 200 << QByteArray(R"({"Company_ID":1})") << "Invalid JSON response";
    QTest::newRow("not JSON") << 200 << QByteArray("<html/>") << "Invalid JSON response";
    QTest::newRow("404 empty") << 404 << QByteArray() << "HTTP 404";
    QTest::newRow("500 detail") << 500 << QByteArray(R"({"detail":"Database is down"})") << "Database is down";
}

void tst_Lookups::deliveryCompaniesErrors()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, error);
    m_sandbox->script(CompaniesRoute, {status, body});
    TDeliveryCompaniesDataSet target{TDeliveryCompanyRow()}; // left over from an earlier fetch
    THttpResult result;
    QString e;
    QVERIFY(!FetchDeliveryCompaniesInto(&target, "1", QStringLiteral("Default"), result, e));
    QCOMPARE(e, error);
    QCOMPARE(result.StatusCode, status);
    // A failed fetch empties the target instead of leaving the earlier rows in it.
    QVERIFY(target.isEmpty());

    // A null target fails with its own message.
    QVERIFY(!FetchDeliveryCompaniesInto(nullptr, "1", QStringLiteral("Default"), result, e));
    QCOMPARE(e, QStringLiteral("Target dataset is nil"));
}

void tst_Lookups::outletStores_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("rows");
    QTest::addColumn<QString>("error");

    // The number 7 is dropped. Of the two stores, the one with id 1 and name `A` must come first.
    QTest::newRow("array") << 200
                           << QByteArray(
                                  R"([{"Store_ID":2,"Full_Store_Name":"b"},{"Store_ID":1,"Full_Store_Name":"A"},7])")
                           << true << 2 << "";
    // Unlike the other fetchers, `null` and a blank body count as a store list with no stores.
    QTest::newRow("null: no stores") << 200 << QByteArray("null") << true << 0 << "";
    QTest::newRow("blank: no stores") << 200 << QByteArray("") << true << 0 << "";
    QTest::newRow("empty array") << 200 << QByteArray("[]") << true << 0 << "";
    // An object gives `Invalid JSON response` with ` (Expected Array)` appended, while text that
    // is not JSON gives the plain message.
    QTest::newRow("object") << 200 << QByteArray(R"({"Store_ID":1})") << false << 0
                            << "Invalid JSON response (Expected Array)";
    QTest::newRow("page that is not JSON")
        << 200 << QByteArray("<html>Sign in to the Wi-Fi</html>") << false << 0 << "Invalid JSON response";
    // A 403 uses the answer's `title` as the error.
    QTest::newRow("403") << 403 << QByteArray(R"({"title":"Forbidden"})") << false << 0 << "Forbidden";
}

void tst_Lookups::outletStores()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, ok);
    QFETCH(int, rows);
    QFETCH(QString, error);
    m_sandbox->script(StoresRoute, {status, body});
    THttpResult result;
    QString e;
    // Returns an owned dataset on success and null on failure, with the error text filled in.
    std::unique_ptr<TOutletStoresDataSet> stores = LoadOutletStores(m_sandbox->outletId(), "D", result, e);
    QCOMPARE(stores != nullptr, ok);
    QCOMPARE(e, error);
    if (stores) {
        QCOMPARE(stores->size(), rows);
        if (rows == 2) {
            QCOMPARE(stores->at(0).Full_Store_Name, QStringLiteral("A"));
            QCOMPARE(stores->at(0).Store_ID, Q_INT64_C(1));
        }
    }
}

QTEST_GUILESS_MAIN(tst_Lookups)
#include "tst_lookups.moc"
