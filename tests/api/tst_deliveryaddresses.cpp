/*
 * Tests the delivery-address service against a sandbox back office. Each slot either lets the
 * sandbox answer with its demo data or scripts a route with a status and body. It then calls a
 * service function, waits for the completion and checks two things: the parsed result and the
 * query or form fields the sandbox recorded. `initTestCase` starts one sandbox that every slot
 * shares, `init` resets it before each slot, and `cleanup` drains pending requests. The
 * completions capture the slot's locals by reference, so none may still be running once the slot
 * returns. The last slot checks the table model without any network.
 */
#include "api/DeliveryAddressesService.h"
#include "support/LateEvents.h"
#include "support/SandboxBackOffice.h"

#include <QtTest>

namespace {

using TPairs = QList<QPair<QString, QString>>;

// Each route must equal the path the service requests, because `lastRequest`, `requestsTo` and
// `script` all match on this text.
const QString SearchRoute = QStringLiteral("DeliveryAddresses/GetDeliveryAddressesOfPhoneNumber");
const QString AllRoute = QStringLiteral("DeliveryAddresses/GetAllDeliveryAddresses");
const QString AddRoute = QStringLiteral("DeliveryAddresses/AddDeliveryAddress");
const QString ModifyRoute = QStringLiteral("DeliveryAddresses/ModifyDeliveryAddress");
const QString SummaryRoute = QStringLiteral("DeliveryAddresses/GetDeliveryCustomerSummary");
const QString DriversRoute = QStringLiteral("DeliveryAddresses/GetActiveDrivers");
const QString DetailsRoute = QStringLiteral("DeliveryAddresses/GetAddressDetailsString");

// Fills all nine texts and leaves `Address_ID` at its default. The add and modify tests can then
// compare the posted fields one to one with `addressFieldsAfter`.
TDeliveryAddress sampleAddress()
{
    TDeliveryAddress a;
    a.Phone_Number = QStringLiteral("0559876543");
    a.Customer_Name = QStringLiteral("Salma Idris");
    a.City = QStringLiteral("Jeddah");
    a.Area = QStringLiteral("Al Rawdah");
    a.Street = QStringLiteral("Prince Sultan");
    a.Building = QStringLiteral("9");
    a.Floor = QStringLiteral("2");
    a.Flat = QStringLiteral("4");
    a.Remarks = QStringLiteral("Gate B");
    return a;
}

// The address fields as the back office is sent them, after `first`.
TPairs addressFieldsAfter(const TPairs &first)
{
    // `QList` compares element by element in order. So the service must post the leading id fields
    // first, then these nine texts in exactly this order; a reordered field fails the test.
    return first + TPairs{{"Phone_Number", "0559876543"},
                          {"Customer_Name", "Salma Idris"},
                          {"City", "Jeddah"},
                          {"Area", "Al Rawdah"},
                          {"Street", "Prince Sultan"},
                          {"Building", "9"},
                          {"Floor", "2"},
                          {"Flat", "4"},
                          {"Remarks", "Gate B"}};
}

} // namespace

// One sandbox serves every slot. Scripts and recorded requests are cleared per slot, so a slot
// sees only its own traffic.
class tst_DeliveryAddresses : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void searchByPhone();
    void addressLists_data();
    void addressLists();
    void fetchAllFailure();
    void addAddress_data();
    void addAddress();
    void modifyAddress();
    void customerHistory_data();
    void customerHistory();
    void drivers();
    void driversFailureGivesNoList();
    void addressDetails_data();
    void addressDetails();
    void completionDroppedWithItsOwner();
    void tableModel();

private:
    // Builds the tenant from the sandbox's own ids so that the demo data answers. The drivers and
    // details tests compare the recorded query against these same ids.
    TTenant station() const
    {
        return TTenant::fromText(m_sandbox->customerId(), m_sandbox->restaurantId(), m_sandbox->outletId());
    }
    // Created once in `initTestCase` and kept for the whole run.
    std::unique_ptr<SandboxBackOffice> m_sandbox;
};

void tst_DeliveryAddresses::initTestCase()
{
    m_sandbox = std::make_unique<SandboxBackOffice>();
    // Stops the run with the sandbox's own error text if it did not start, since no slot can pass
    // without it.
    QVERIFY2(m_sandbox->isRunning(), qPrintable(m_sandbox->errorString()));
}

void tst_DeliveryAddresses::init()
{
    // The per-slot reset: the clients are configured again, and the recorded requests and scripts
    // are cleared. Unscripted routes then get the demo answers, and `lastRequest` reflects only
    // this slot.
    m_sandbox->configureClients(5000);
    m_sandbox->clearRequests();
    m_sandbox->clearScripts();
}

void tst_DeliveryAddresses::cleanup()
{
    // A bounded wait for outstanding requests, failing the slot if any are still running. The
    // event pass below then lets queued completions run before the next slot begins.
    QVERIFY(TApiHttp::WaitForPendingRequests(20000));
    QCoreApplication::processEvents();
}

void tst_DeliveryAddresses::searchByPhone()
{
    // The demo back office keeps two addresses for this phone.
    std::unique_ptr<TDeliveryAddressesTable> table;
    // A sentinel that the completion overwrites. If the callback never ran, the comparison fails
    // on this readable text.
    QString error = QStringLiteral("not called");
    // Stays 0 until the completion runs. `QTRY_COMPARE` spins the event loop until it reads 200 or
    // times out.
    int status = 0;
    // Phone, customer id and restaurant id; the completion gets an owned table, an error text and
    // the HTTP result.
    TDeliveryAddressesService::SearchByPhoneAsync(
        QStringLiteral("0501234567"), 4300000017, 4300000123, this,
        [&](std::unique_ptr<TDeliveryAddressesTable> t, const QString &e, const THttpResult &r) {
            table = std::move(t);
            error = e;
            status = r.StatusCode;
        });
    QTRY_COMPARE(status, 200);
    QCOMPARE(error, QString());
    QVERIFY(table);
    QCOMPARE(table->size(), 2);
    QCOMPARE(table->at(0).Address_ID, Q_INT64_C(1));
    QCOMPARE(table->at(0).Customer_Name, QStringLiteral("Ahmed Ali"));
    QCOMPARE(table->at(0).Street, QStringLiteral("King Fahd Road"));
    QCOMPARE(table->at(0).Flat, QStringLiteral("7"));
    QCOMPARE(table->at(1).Remarks, QStringLiteral("Office"));
    // The search sends the customer id, then the restaurant id, then the phone, as query items in
    // that order.
    QCOMPARE(m_sandbox->lastRequest(SearchRoute)->query,
             (TPairs{{"Customer_ID", "4300000017"}, {"Restaurant_ID", "4300000123"}, {"Phone_Number", "0501234567"}}));
}

void tst_DeliveryAddresses::addressLists_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("rows"); // "id|name|city" per row

    QTest::newRow("empty array: an empty table") << QByteArray("[]") << QStringList();
    // Member names are matched ignoring case: `"address_id":"6"` gives id 6 from text, and
    // `"CITY"` gives the city. The missing name becomes empty, hence `"6||Y"`, and the string
    // element produces no row.
    QTest::newRow("a string among objects is skipped")
        << QByteArray(R"([{"Address_ID":5,"Customer_Name":"A","City":"X"},"junk",{"address_id":"6","CITY":"Y"}])")
        << QStringList{"5|A|X", "6||Y"};
    // An object with no members still makes a row: id 0 and empty texts.
    QTest::newRow("missing members: 0 and empty texts") << QByteArray(R"([{}])") << QStringList{"0||"};
}

void tst_DeliveryAddresses::addressLists()
{
    QFETCH(QByteArray, body);
    QFETCH(QStringList, rows);
    m_sandbox->script(AllRoute, {200, body});
    // Gets a value only when a table arrived. `QTRY_VERIFY` therefore waits for a delivered table,
    // not just for a call.
    std::optional<QStringList> got;
    QString error = QStringLiteral("not called");
    TDeliveryAddressesService::FetchAllAsync(
        7, 8, this, [&](std::unique_ptr<TDeliveryAddressesTable> table, const QString &e, const THttpResult &) {
            error = e;
            QStringList out;
            if (table) {
                for (const TDeliveryAddress &a : *table)
                    out << QStringLiteral("%1|%2|%3").arg(a.Address_ID).arg(a.Customer_Name, a.City);
                got = out;
            }
        });
    QTRY_VERIFY(got.has_value());
    QCOMPARE(error, QString());
    QCOMPARE(*got, rows);
    // Fetching all addresses sends only the two ids.
    QCOMPARE(m_sandbox->lastRequest(AllRoute)->query, (TPairs{{"Customer_ID", "7"}, {"Restaurant_ID", "8"}}));
}

void tst_DeliveryAddresses::fetchAllFailure()
{
    // A 200 whose body is an object, not an array. A good status alone does not make a table: the
    // completion gets null and an error.
    m_sandbox->script(AllRoute, {200, R"({"not":"an array"})"});
    bool called = false;
    // Starts true so that the false checked below must come from the completion.
    bool gotTable = true;
    QString error;
    TDeliveryAddressesService::FetchAllAsync(
        7, 8, this, [&](std::unique_ptr<TDeliveryAddressesTable> table, const QString &e, const THttpResult &) {
            called = true;
            gotTable = table != nullptr;
            error = e;
        });
    QTRY_VERIFY(called);
    QVERIFY(!gotTable);
    QVERIFY(!error.isEmpty());

    // The connection dropped after the status line: no table either.
    m_sandbox->clearScripts();
    // The trailing `true` makes the sandbox drop the connection, as the comment above says. The
    // completion must again get no table and a non-empty error.
    m_sandbox->script(AllRoute, {200, "", {}, 0, true});
    called = false;
    TDeliveryAddressesService::FetchAllAsync(
        7, 8, this, [&](std::unique_ptr<TDeliveryAddressesTable> table, const QString &e, const THttpResult &) {
            called = true;
            gotTable = table != nullptr;
            error = e;
        });
    QTRY_VERIFY(called);
    QVERIFY(!gotTable);
    QVERIFY(!error.isEmpty());
}

void tst_DeliveryAddresses::addAddress_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("error");

    // The `Address_ID` in the answer becomes the new id; the message text is not treated as an
    // error.
    QTest::newRow("new id") << 200 << QByteArray(R"({"Address_ID":77,"Message":"Address added"})") << qint64(77)
                            << QString();
    // A success answer without an id gives 0 and no error.
    QTest::newRow("an answer without an id") << 200 << QByteArray(R"({"Message":"ok"})") << qint64(0) << QString();
    // A 500 gives `Server Error: ` followed by the answer's `detail`, and id 0.
    QTest::newRow("server error") << 500 << QByteArray(R"({"detail":"x"})") << qint64(0)
                                  << QStringLiteral("Server Error: x");
}

void tst_DeliveryAddresses::addAddress()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(qint64, id);
    QFETCH(QString, error);
    m_sandbox->script(AddRoute, {status, body});
    // -1 is the sentinel, because every case hands back 0 or more. The wait below ends only once
    // the completion ran.
    qint64 newId = -1;
    QString got;
    TDeliveryAddressesService::AddAddressAsync(sampleAddress(), 4300000017, 4300000123, this,
                                               [&](qint64 i, const QString &e) {
                                                   newId = i;
                                                   got = e;
                                               });
    QTRY_VERIFY(newId != -1);
    QCOMPARE(newId, id);
    QCOMPARE(got, error);
    const SandboxRequest request = *m_sandbox->lastRequest(AddRoute);
    QCOMPARE(request.method, QStringLiteral("POST"));
    // Sent as a POST with form fields: the two ids first, then the nine address texts.
    QCOMPARE(request.fields, addressFieldsAfter({{"Customer_ID", "4300000017"}, {"Restaurant_ID", "4300000123"}}));
}

void tst_DeliveryAddresses::modifyAddress()
{
    qint64 id = -1;
    QString error = QStringLiteral("not called");
    // Modify takes no customer or restaurant id; the address id is the only key sent.
    TDeliveryAddressesService::ModifyAddressAsync(2, sampleAddress(), this, [&](qint64 i, const QString &e) {
        id = i;
        error = e;
    });
    QTRY_VERIFY(id != -1);
    QCOMPARE(id, qint64(0)); // never a new id
    QCOMPARE(error, QString());
    // The address id and the nine texts only.
    QCOMPARE(m_sandbox->lastRequest(ModifyRoute)->fields, addressFieldsAfter({{"Address_ID", "2"}}));

    // An address the back office does not know: its refusal, and still 0.
    id = -1;
    // 999 is not among the demo addresses. The sandbox's refusal text is passed on as the error,
    // and the id stays 0.
    TDeliveryAddressesService::ModifyAddressAsync(999, sampleAddress(), this, [&](qint64 i, const QString &e) {
        id = i;
        error = e;
    });
    QTRY_VERIFY(id != -1);
    QCOMPARE(id, qint64(0));
    QCOMPARE(error, QStringLiteral("No delivery address 999."));
}

void tst_DeliveryAddresses::customerHistory_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected"); // qty|total|first|last|avg
    QTest::addColumn<bool>("failed");

    // An empty array is not an error: a zero summary with empty dates arrives, and the error text
    // stays empty.
    QTest::newRow("nothing received: all zero") << 200 << QByteArray("[]") << QStringLiteral("0|0|||0") << false;
    // Only the first element is read; the second, with `Orders_Qty` 99, is ignored. Counts given
    // as text are read, a decimal comma as in `"41,5"` gives 41.5, and a date may arrive as a
    // number instead of text.
    QTest::newRow("the first element")
        << 200
        << QByteArray(R"([{"Orders_Qty":"3","Orders_Total":"41,5","First_Order_Date":"2025-01-02T10:00:00Z",)"
                      R"("Last_Order_Date":1741948800,"Avg_Order_Value":13.833},{"Orders_Qty":99}])")
        << QStringLiteral("3|41.5|2025-01-02T10:00:00Z|2025-03-14T10:40:00Z|13.833") << false;
    // A first element that is not an object gives the zero summary with no error.
    QTest::newRow("a first element that is no object: zero")
        << 200 << QByteArray(R"([5])") << QStringLiteral("0|0|||0") << false;
    // On a 500 the completion still gets the zero summary, now with a non-empty error.
    QTest::newRow("server error") << 500 << QByteArray(R"({"detail":"down"})") << QStringLiteral("0|0|||0") << true;
}

void tst_DeliveryAddresses::customerHistory()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    QFETCH(bool, failed);
    m_sandbox->script(SummaryRoute, {status, body});
    std::optional<QString> got;
    QString error;
    TDeliveryAddressesService::GetCustomerHistoryAsync(
        QStringLiteral("0501234567"), 1, 2, 3, this, [&](const TCustomerHistoryDto &h, const QString &e) {
            error = e;
            got = QStringLiteral("%1|%2|%3|%4|%5")
                      .arg(h.Orders_Qty)
                      .arg(h.Orders_Total)
                      .arg(h.First_Order_Date.toString(Qt::ISODate), h.Last_Order_Date.toString(Qt::ISODate))
                      .arg(h.Avg_Order_Value);
        });
    QTRY_VERIFY(got.has_value());
    QCOMPARE(*got, expected);
    QCOMPARE(!error.isEmpty(), failed);
    // The summary query adds `Outlet_ID` between the restaurant id and the phone.
    QCOMPARE(
        m_sandbox->lastRequest(SummaryRoute)->query,
        (TPairs{{"Customer_ID", "1"}, {"Restaurant_ID", "2"}, {"Outlet_ID", "3"}, {"Phone_Number", "0501234567"}}));
}

void tst_DeliveryAddresses::drivers()
{
    // The demo's active drivers, asked for with the station's ids as stored.
    std::unique_ptr<QList<TDriverDto>> list;
    QString error = QStringLiteral("not called");
    bool called = false;
    // The station's ids are sent as the sandbox stores them, and the demo answers with two active
    // drivers.
    TDeliveryAddressesService::GetDriversAsync(station(), this,
                                               [&](std::unique_ptr<QList<TDriverDto>> l, const QString &e) {
                                                   list = std::move(l);
                                                   error = e;
                                                   called = true;
                                               });
    QTRY_VERIFY(called);
    QCOMPARE(error, QString());
    QVERIFY(list);
    QCOMPARE(list->size(), 2);
    QCOMPARE(list->at(0).Driver_ID, Q_INT64_C(1));
    QCOMPARE(list->at(1).Displayed_Name, QStringLiteral("Majed (Car 2)"));
    // Only the customer and restaurant ids are sent; the outlet id is left out.
    QCOMPARE(m_sandbox->lastRequest(DriversRoute)->query,
             (TPairs{{"Customer_ID", m_sandbox->customerId()}, {"Restaurant_ID", m_sandbox->restaurantId()}}));
}

void tst_DeliveryAddresses::driversFailureGivesNoList()
{
    // A 503 with a `title` gives `Server Error: ` followed by that title, and no list at all.
    m_sandbox->script(DriversRoute, {503, R"({"title":"Unavailable"})"});
    bool called = false;
    bool gotList = true;
    QString error;
    TDeliveryAddressesService::GetDriversAsync(station(), this,
                                               [&](std::unique_ptr<QList<TDriverDto>> l, const QString &e) {
                                                   called = true;
                                                   gotList = l != nullptr;
                                                   error = e;
                                               });
    QTRY_VERIFY(called);
    QVERIFY(!gotList);
    QCOMPARE(error, QStringLiteral("Server Error: Unavailable"));

    // An empty list is a list.
    m_sandbox->clearScripts();
    // A 200 with `[]` must give a non-null empty list and no error, which tells "no drivers" apart
    // from a failed fetch.
    m_sandbox->script(DriversRoute, {200, "[]"});
    called = false;
    TDeliveryAddressesService::GetDriversAsync(station(), this,
                                               [&](std::unique_ptr<QList<TDriverDto>> l, const QString &e) {
                                                   called = true;
                                                   gotList = l && l->isEmpty() && e.isEmpty();
                                               });
    QTRY_VERIFY(called);
    QVERIFY(gotList);
}

void tst_DeliveryAddresses::addressDetails_data()
{
    QTest::addColumn<qint64>("id");
    QTest::addColumn<int>("status"); // 0: the demo answer
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("expected");

    // The demo's address joined into one line with labels for building, floor and flat.
    QTest::newRow("demo address") << qint64(1) << 0 << QByteArray()
                                  << QStringLiteral("Riyadh, Al Olaya, King Fahd Road, Building 12, Floor 3, Flat 7, "
                                                    "Ring twice");
    // For an unknown id the demo answers 404, and the result is an empty string rather than an
    // error.
    QTest::newRow("unknown address: 404") << qint64(404) << 0 << QByteArray() << QString();
    // Printing goes on without an address, whatever the answer holds.
    QTest::newRow("an array") << qint64(1) << 200 << QByteArray("[]") << QString();
    QTest::newRow("a string") << qint64(1) << 200 << QByteArray(R"("Riyadh")") << QString();
    QTest::newRow("not JSON") << qint64(1) << 200 << QByteArray("<html>") << QString();
    QTest::newRow("no member") << qint64(1) << 200 << QByteArray(R"({"Address_ID":1})") << QString();
    // The member name is matched ignoring case, as in the address lists.
    QTest::newRow("member of another case")
        << qint64(1) << 200 << QByteArray(R"({"address_details":"Here"})") << QStringLiteral("Here");
}

void tst_DeliveryAddresses::addressDetails()
{
    QFETCH(qint64, id);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, expected);
    // Status 0 leaves the route unscripted, so the demo back office answers.
    if (status)
        m_sandbox->script(DetailsRoute, {status, body});
    // A blocking call that returns the text itself; every failure shape in the data rows comes
    // back as an empty string.
    QCOMPARE(TDeliveryAddressesService::GetAddressDetailsString(station(), id), expected);
    QCOMPARE(m_sandbox->lastRequest(DetailsRoute)->query, (TPairs{{"Customer_ID", m_sandbox->customerId()},
                                                                  {"Restaurant_ID", m_sandbox->restaurantId()},
                                                                  {"Address_ID", QString::number(id)}}));

    // No address, no request.
    m_sandbox->clearRequests();
    // Id 0 returns an empty string without sending anything; the check below confirms the sandbox
    // saw no request.
    QCOMPARE(TDeliveryAddressesService::GetAddressDetailsString(station(), 0), QString());
    QVERIFY(m_sandbox->requestsTo(DetailsRoute).isEmpty());
}

void tst_DeliveryAddresses::completionDroppedWithItsOwner()
{
    // The owner is destroyed right after the call. The request must still reach the sandbox once,
    // but its completion must never run.
    m_sandbox->script(AllRoute, {200, "[]", {}, 300});
    bool called = false;
    auto owner = std::make_unique<QObject>();
    TDeliveryAddressesService::FetchAllAsync(
        1, 2, owner.get(),
        [&](std::unique_ptr<TDeliveryAddressesTable>, const QString &, const THttpResult &) { called = true; });
    // Deleting the owner is what must cancel delivery of the completion.
    owner.reset();
    QVERIFY(TApiHttp::WaitForPendingRequests(10000));
    QCoreApplication::processEvents();
    // Gives queued or posted events a last chance to arrive, so `!called` is not checked too
    // early.
    letLateEventsArrive();
    QVERIFY(!called);
    // Exactly one request went out even though nobody was left to receive its answer.
    QCOMPARE(m_sandbox->requestsTo(AllRoute).size(), 1);

    // Without a completion the request still runs.
    TDeliveryAddressesService::AddAddressAsync(sampleAddress(), 1, 2, nullptr, {});
    QVERIFY(TApiHttp::WaitForPendingRequests(10000));
    QCOMPARE(m_sandbox->requestsTo(AddRoute).size(), 1);
}

void tst_DeliveryAddresses::tableModel()
{
    TDeliveryAddressesModel model;
    TDeliveryAddress a = sampleAddress();
    a.Address_ID = 12;
    TDeliveryAddress b;
    b.Address_ID = 13;
    b.Customer_Name = QStringLiteral("نورة");
    model.setAddresses({a, b});
    QCOMPARE(model.rowCount(), 2);
    // Ten columns: the address id and the nine texts.
    QCOMPARE(model.columnCount(), 10);
    QCOMPARE(model.headerData(TDeliveryAddressesModel::colPhone_Number, Qt::Horizontal).toString(),
             QStringLiteral("Phone_Number"));
    QCOMPARE(model.data(model.index(0, TDeliveryAddressesModel::colAddress_ID)).toLongLong(), Q_INT64_C(12));
    QCOMPARE(model.data(model.index(0, TDeliveryAddressesModel::colRemarks)).toString(), QStringLiteral("Gate B"));
    QCOMPARE(model.data(model.index(1, TDeliveryAddressesModel::colCustomer_Name)).toString(), QStringLiteral("نورة"));
    // `rowOf` looks rows up by `Address_ID`, and an unknown id gives -1.
    QCOMPARE(model.rowOf(13), 1);
    QCOMPARE(model.rowOf(99), -1);
    // A row past the end gives a default address with id 0 instead of failing.
    QCOMPARE(model.address(5).Address_ID, Q_INT64_C(0));
}

QTEST_GUILESS_MAIN(tst_DeliveryAddresses)
#include "tst_deliveryaddresses.moc"
