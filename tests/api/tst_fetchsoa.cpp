/*
 * Tests the statement-of-account fetch against the sandbox back office. `FetchSoa` is the blocking
 * call: it sends the restaurant, account and date range, and turns the answer into a
 * `TSoaDataSet`. `ReadSoaReply` does the parsing on its own and is fed hand-built `THttpResult`
 * values here, so status and body shapes can be tried without a network. The rows come out ordered
 * by `Detail_ID`, with amounts kept as exact text. `FetchSoaAsync` delivers the same outcome to a
 * completion that is dropped if its context object dies first.
 */
#include "api/FetchSOA.h"
#include "support/LateEvents.h"
#include "support/SandboxBackOffice.h"

#include <QtTest>
#include <thread>

namespace {
// Both `script` and `lastRequest` match on this route text.
const QString Route = QStringLiteral("Reports/GetStatementOfAccount");
// The caller's fallback text, used when there is neither an HTTP answer nor any transport text.
const QString DefaultError = QStringLiteral("Could not load Cash Statement");

// Builds a reply for `ReadSoaReply` directly. Status 0 stands for no HTTP answer at all, with the
// body then carrying any transport text.
THttpResult answer(int status, const QString &body)
{
    THttpResult result;
    result.StatusCode = status;
    result.Body = body;
    return result;
}
} // namespace

// The statement of account: the outcomes of a fetch, the rows in Detail_ID order with exact amounts.
class tst_FetchSoa : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void outcomes_data();
    void outcomes();
    void noDataset();
    void rowsSortedAndExact();
    void demoStatementThroughTheBlockingFetch();
    void asyncDroppedOnceTheContextIsGone();

private:
    std::unique_ptr<SandboxBackOffice> m_sandbox;
};

void tst_FetchSoa::initTestCase()
{
    m_sandbox = std::make_unique<SandboxBackOffice>();
    QVERIFY2(m_sandbox->isRunning(), qPrintable(m_sandbox->errorString()));
}

void tst_FetchSoa::init()
{
    m_sandbox->configureClients(5000);
    m_sandbox->clearRequests();
    m_sandbox->clearScripts();
}

void tst_FetchSoa::cleanup()
{
    QVERIFY(TApiHttp::WaitForPendingRequests(20000));
    QCoreApplication::processEvents();
}

void tst_FetchSoa::outcomes_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("dropped");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("rows");
    // A non-success status without a body gives `HTTP ` plus the code.
    QTest::newRow("401 without a body") << 401 << QByteArray() << false << false << "HTTP 401" << 0;
    // Unlike the delivery service, the `detail` text becomes the whole error, with no prefix.
    QTest::newRow("server words") << 500 << QByteArray(R"({"detail":"Ledger busy"})") << false << false << "Ledger busy"
                                  << 0;
    // An object body and a blank body are both refused as invalid JSON: only an array is accepted.
    QTest::newRow("object") << 200 << QByteArray("{}") << false << false << "Invalid JSON response" << 0;
    QTest::newRow("blank") << 200 << QByteArray("") << false << false << "Invalid JSON response" << 0;
    QTest::newRow("empty array") << 200 << QByteArray("[]") << false << true << "" << 0;
    // Non-object elements are skipped, leaving one row.
    QTest::newRow("non-objects skipped") << 200 << QByteArray(R"([1,"x",{"Detail_ID":4}])") << false << true << "" << 1;
}

void tst_FetchSoa::outcomes()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, dropped);
    QFETCH(bool, ok);
    QFETCH(QString, error);
    QFETCH(int, rows);
    SandboxAnswer answer{status, body};
    answer.dropConnection = dropped;
    m_sandbox->script(Route, answer);
    // Holds a value only when the fetch succeeds, which the check below asserts.
    std::optional<TSoaDataSet> dataSet;
    THttpResult result;
    QString got;
    QCOMPARE(
        FetchSoa(m_sandbox->restaurantId(), "10102001", "2025-01-01", "2025-01-31", DefaultError, dataSet, result, got),
        ok);
    QCOMPARE(got, error);
    // The HTTP status is reported back even when the fetch fails.
    QCOMPARE(result.StatusCode, status);
    QCOMPARE(dataSet.has_value(), ok);
    if (ok)
        QCOMPARE(dataSet->rowCount(), rows);
    const SandboxRequest req = *m_sandbox->lastRequest(Route);
    // The query carries the restaurant, account, start date and end date, in that order.
    QCOMPARE(req.query, (QList<QPair<QString, QString>>{{"Restaurant_ID", m_sandbox->restaurantId()},
                                                        {"Account_ID", "10102001"},
                                                        {"Start_Date", "2025-01-01"},
                                                        {"End_Date", "2025-01-31"}}));
}

void tst_FetchSoa::noDataset()
{
    THttpResult result;
    QString error;
    // A null target is refused before anything is sent; the check below confirms the route saw no
    // request.
    QVERIFY(!FillSoaFromApi(nullptr, "1", "2", "", "", DefaultError, result, error));
    QCOMPARE(error, QStringLiteral("Target dataset is nil"));
    QVERIFY(m_sandbox->requestsTo(Route).isEmpty());

    // No answer at all: the transport's words.
    TSoaDataSet dataSet = CreateSoaDataSet();
    // With status 0 and an empty body the fallback text is the error. With a body, that body
    // becomes the error as it stands.
    QVERIFY(!ReadSoaReply(answer(0, QString()), DefaultError, dataSet, error));
    QCOMPARE(error, DefaultError);
    QVERIFY(!ReadSoaReply(answer(0, QStringLiteral("EApiHttpError: refused")), DefaultError, dataSet, error));
    QCOMPARE(error, QStringLiteral("EApiHttpError: refused"));
}

void tst_FetchSoa::rowsSortedAndExact()
{
    TSoaDataSet dataSet;
    QString error;
    // The rows are given out of `Detail_ID` order, mixing numbers and text for the amounts.
    QVERIFY(ReadSoaReply(answer(200, QStringLiteral(R"([
        {"Detail_ID":3,"Working_Date":"2025-01-03T00:00:00","Amount_Debit":0.1,"Amount_Credit":0,"Balance":0.3},
        {"Detail_ID":9007199254740993,"Working_Date":"bad","Reference_ID":"R","Transaction_Kind":"K","Balance":"1e2"},
        {"Detail_ID":1,"Working_Date":"2025-01-01","Amount_Debit":"12.345","Balance":12.345},
        {"Detail_ID":2,"Amount_Credit":99999999999.9999,"Balance":-1}])")),
                         DefaultError, dataSet, error));
    QCOMPARE(dataSet.rowCount(), 4);
    // Rows are sorted ascending by `Detail_ID`, whatever order they arrived in.
    QCOMPARE(dataSet.value(0, "Detail_ID").toLongLong(), 1);
    QCOMPARE(dataSet.value(1, "Detail_ID").toLongLong(), 2);
    QCOMPARE(dataSet.value(2, "Detail_ID").toLongLong(), 3);
    // This id is one more than 2^53, so a double would round it. The row keeps it exactly as a
    // 64-bit integer.
    QCOMPARE(dataSet.value(3, "Detail_ID").toLongLong(), Q_INT64_C(9007199254740993));
    // Amounts keep their exact decimal text: `"12.345"` given as text, `0.1` and
    // `99999999999.9999` given as JSON numbers, and `"1e2"` turned into `"100"`.
    QCOMPARE(dataSet.value(0, "Amount_Debit").toString(), QStringLiteral("12.345"));
    QCOMPARE(dataSet.value(1, "Amount_Credit").toString(), QStringLiteral("99999999999.9999"));
    QCOMPARE(dataSet.value(2, "Amount_Debit").toString(), QStringLiteral("0.1"));
    QCOMPARE(dataSet.value(3, "Balance").toString(), QStringLiteral("100"));
    // A working date is the day as written, whatever this computer's time zone; an unreadable one is empty.
    QCOMPARE(dataSet.value(0, "Working_Date").toDateTime().date(), QDate(2025, 1, 1));
    QCOMPARE(dataSet.value(2, "Working_Date").toDateTime(), QDateTime(QDate(2025, 1, 3), QTime(0, 0)));
    // An unreadable working date becomes a null value rather than some default date.
    QVERIFY(dataSet.value(3, "Working_Date").isNull());
    QCOMPARE(dataSet.value(3, "Transaction_Kind").toString(), QStringLiteral("K"));
}

void tst_FetchSoa::demoStatementThroughTheBlockingFetch()
{
    // The fetch blocks: a pool thread's call.
    std::optional<TSoaDataSet> dataSet;
    THttpResult result;
    QString error;
    bool ok = false;
    // The blocking fetch runs on its own thread, and `join` comes before any check so the thread's
    // writes are complete and visible.
    std::thread worker([&] {
        ok = FetchSoa(m_sandbox->restaurantId(), "10102001", "2025-01-01", "2025-01-31", DefaultError, dataSet, result,
                      error);
    });
    worker.join();
    QVERIFY2(ok, qPrintable(error));
    QCOMPARE(dataSet->rowCount(), 1);
    QCOMPARE(dataSet->value(0, "Transaction_Kind").toString(), QStringLiteral("Opening Balance"));
    // The demo's opening balance read back through `TMoney` equals 500 whole units.
    QCOMPARE(TMoney::parse(dataSet->value(0, "Balance").toString()), std::optional<TMoney>(TMoney::fromUnits(500)));
}

void tst_FetchSoa::asyncDroppedOnceTheContextIsGone()
{
    m_sandbox->script(Route, {200, "[]", QStringLiteral("application/json"), 300});
    bool called = false;
    auto context = std::make_unique<QObject>();
    // The context is destroyed right after the call, before any answer can be delivered.
    FetchSoaAsync("1", "10102001", "", "", DefaultError, context.get(),
                  [&](std::optional<TSoaDataSet>, const QString &, const THttpResult &) { called = true; });
    context.reset();
    QVERIFY(TApiHttp::WaitForPendingRequests(20000));
    letLateEventsArrive();
    QVERIFY(!called);

    std::optional<TSoaDataSet> got;
    // The same call with a living context does deliver. So the `!called` above comes from the lost
    // context, not from a fetch that never completes.
    FetchSoaAsync("1", "10102001", "", "", DefaultError, this,
                  [&](std::optional<TSoaDataSet> d, const QString &, const THttpResult &) { got = std::move(d); });
    QTRY_VERIFY(got.has_value());
}

QTEST_MAIN(tst_FetchSoa)
#include "tst_fetchsoa.moc"
