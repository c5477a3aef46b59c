/*
 * Tests the shared order engine's operation runner and the statement layer built on it: ownership
 * of transactions, guards before and after the body, commit and rollback failures, named-parameter
 * parsing, type-checked binding and reading, and the building blocks that order functions use.
 * Most cases hand a body lambda to run(), which calls ExecuteOrderOperation; the body first writes
 * the MarkSql mark, then does the work under test. marked() reads the mark through a separate
 * observer connection, which sees only committed data, so a mark found there proves a commit and
 * its absence proves a rollback or a refusal. EngineProbe carries a deferred unique constraint so
 * that a commit itself can be made to fail.
 */
#include "OrderResults.h"
#include "core/NamedParameterParser.h"
#include "orders/SharedOrderFunctionsHelperUnit.h"
#include "support/OrderTestCase.h"
#include "support/OrderTestOutlet.h"

#include <QSemaphore>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

using namespace OrderTestOutlet;
using Owner = TSharedOrderFunctionsHelper::TTransactionOwner;
using P = TDatabaseParameter;
// Registers the parameter list type so that QTest can use it as a data column in
// statementRefusals_data.
Q_DECLARE_METATYPE(TDatabaseParameters)

using namespace OrderResults;

namespace {

// Description passed to every run; the runner puts it in front of its Error messages, which
// failed() rebuilds.
const QString Desc = QStringLiteral("Testing the runner");

// E.g. failed("x") gives "Error | Testing the runner failed: x", the shape of a runner-level
// failure.
QString failed(const QString &message)
{
    return QStringLiteral("Error | ") + Desc + QStringLiteral(" failed: ") + message;
}

// A mark that a body leaves behind, to see whether anything of it was committed.
const QString MarkSql =
    QStringLiteral("UPDATE DinnerTables SET Table_Session_Token='mark' WHERE Customer_ID=:Customer_ID "
                   "AND Restaurant_ID=:Restaurant_ID AND Outlet_ID=:Outlet_ID AND DT_ID=101");

} // namespace

// Each data-driven slot pairs with its _data table; init resets the outlet and empties EngineProbe
// between rows.
class tst_Runner : public OrderTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void guards_data();
    void guards();
    void reentrantCallIsRefused();
    void otherThreadIsRefused();
    void unreadResultsOfAScreenDoNotBlock();
    void closedConnectionIsOpened();
    void callerOwnedTransaction();
    void engineOwnedTransaction();
    void commitAndRollbackChain_data();
    void commitAndRollbackChain();
    void appendFailure();

    void parser_data();
    void parser();
    void statementRefusals_data();
    void statementRefusals();
    void statementsOutsideAnOperation();
    void bindingKeepsValuesExact();
    void infiniteTimestampsReadAsNoDate();
    void repeatedStatementBindsByName();
    void columnsFoundByName();
    void timestampsReadToTheMillisecond();
    void capacityFollowsColumnWidth();
    void columnWidthsMatchSchema();

    void rowCounts_data();
    void rowCounts();
    void counters_data();
    void counters();
    void counterDrawnTwiceAtOnce();
    void eventTime();
    void negativeDeliveryCharges();
    void tableOccupancy();
    void editableOrder_data();
    void editableOrder();
    void orderItems_data();
    void orderItems();
    void capturedRowsOutliveTheOperation();

private:
    // Runs `body` in an engine-owned transaction and says whether its mark was committed.
    TOrderFunctionResult run(const TSharedOrderFunctionsHelper::TOperationStep &body, Owner owner = Owner::toHelper);
    // True only when table 101 carries the mark in committed data, as the observer session sees
    // it.
    bool marked();

    // A second session that sees only committed rows; it also kills m_db's server process in
    // closedConnectionIsOpened.
    QSqlDatabase m_observer;
};

void tst_Runner::initTestCase()
{
    if (const QString why = openOutletDatabase(); !why.isEmpty())
        QSKIP(qPrintable(why));
    m_observer = connectAs(QStringLiteral("observer"));
    // The duplicate check is deferred to commit time, so inserting 1 twice succeeds inside the
    // body and the COMMIT then fails.
    exec(m_db, QStringLiteral("CREATE TABLE EngineProbe (Id INTEGER, "
                              "CONSTRAINT EngineProbe_Unique UNIQUE (Id) DEFERRABLE INITIALLY DEFERRED)"));
}

void tst_Runner::init()
{
    resetOutlet();
    // Clears probe rows, so a duplicate can only come from the current case.
    exec(m_db, QStringLiteral("DELETE FROM EngineProbe"));
}

TOrderFunctionResult tst_Runner::run(const TSharedOrderFunctionsHelper::TOperationStep &body, Owner owner)
{
    // Only a caller-owned run passes m_db; the other owners get a default QSqlDatabase and the
    // engine uses the connection it was given.
    return m_engine->ExecuteOrderOperation(owner == Owner::toCaller ? m_db : QSqlDatabase(), owner, body, Desc);
}

bool tst_Runner::marked()
{
    // Compares the token of table 101 with "mark"; a NULL token reads as an empty string and gives
    // false.
    return scalar(m_observer, QStringLiteral("SELECT Table_Session_Token FROM DinnerTables WHERE DT_ID=101"))
               .toString() == QLatin1String("mark");
}

// ---------------------------------------------------------------------------------------------------
// The runner

void tst_Runner::guards_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("expected");
    // Guards that refuse before the body runs: a missing connection, a bad tenant or outlet id, no
    // body, or a transaction that does not fit the owner.
    QTest::newRow("no connection") << "no connection" << failed("The POS database connection is not available.");
    QTest::newRow("tenant 0") << "tenant 0" << failed("The POS tenant/outlet identity is invalid.");
    // The restaurant id is converted to a number, and that conversion's error text is passed
    // through.
    QTest::newRow("tenant not a number") << "tenant abc" << failed("'abc' is not a valid integer value");
    QTest::newRow("no body") << "no body" << failed("The shared database operation is not defined.");
    QTest::newRow("engine-owned inside a transaction")
        << "helper in transaction"
        << failed("This operation owns its transaction; an active transaction already exists.");
    // A read-only run inside an open transaction is refused and pointed to the InTransaction
    // method.
    QTest::newRow("read-only inside a transaction")
        << "read-only in transaction"
        << failed("Standalone payment checks must run before the transaction. Use the InTransaction method for an "
                  "active caller transaction.");
    QTest::newRow("caller-owned on another connection")
        << "other connection" << failed("The existing POS database connection is required.");
    QTest::newRow("caller-owned without a transaction")
        << "caller without transaction" << failed("An active caller-owned POS transaction is required.");
    // The last three rows pass every guard, so the body runs; the result it leaves (an unknown
    // code, the default value, a blank description) is then rejected.
    QTest::newRow("undefined code") << "undefined code" << failed("The operation returned an undefined result code.");
    QTest::newRow("result left empty") << "empty result" << failed("The operation returned an undefined result code.");
    QTest::newRow("blank description") << "blank description"
                                       << failed("The operation returned no result description.");
}

void tst_Runner::guards()
{
    QFETCH(QString, scenario);
    QFETCH(QString, expected);
    bool bodyRan = false;
    Owner owner = Owner::toHelper;
    QSqlDatabase connection;
    // Records that it ran, writes the mark, then leaves a result chosen by the scenario; "empty
    // result" leaves it untouched.
    TSharedOrderFunctionsHelper::TOperationStep body = [&](TOrderFunctionResult &result) {
        bodyRan = true;
        m_engine->PrepareStatement(MarkSql, m_engine->WithTenantParameters()).exec();
        if (scenario == QLatin1String("undefined code"))
            result = {QStringLiteral("Maybe"), QStringLiteral("Perhaps")};
        else if (scenario == QLatin1String("blank description"))
            result = TOrderFunctionResult::Success(QStringLiteral("  "));
        else if (scenario != QLatin1String("empty result"))
            result = TOrderFunctionResult::Success();
    };
    // The context is copied, changed for the tenant scenarios, and set back, so the engine
    // validates the ids it will bind.
    TOrderEngineContext ctx = context();
    if (scenario == QLatin1String("no connection"))
        m_engine->setConnection(QSqlDatabase());
    if (scenario == QLatin1String("tenant 0"))
        ctx.Outlet_ID = QStringLiteral("0");
    if (scenario == QLatin1String("tenant abc"))
        ctx.Restaurant_ID = QStringLiteral("abc");
    m_engine->setContext(ctx);
    if (scenario == QLatin1String("no body"))
        body = nullptr;
    // Opens a transaction on m_db before the call, for the owners that must refuse an existing
    // one.
    if (scenario == QLatin1String("helper in transaction") || scenario == QLatin1String("read-only in transaction"))
        QVERIFY(DbBeginTransaction(m_db).isEmpty());
    if (scenario == QLatin1String("read-only in transaction"))
        owner = Owner::toReadOnly;
    if (scenario == QLatin1String("other connection") || scenario == QLatin1String("caller without transaction")) {
        owner = Owner::toCaller;
        connection = scenario == QLatin1String("other connection") ? m_observer : m_db;
        // The observer's own transaction makes the only fault the wrong connection, not a missing
        // transaction.
        if (scenario == QLatin1String("other connection"))
            QVERIFY(DbBeginTransaction(m_observer).isEmpty());
    }

    const TOrderFunctionResult r = m_engine->ExecuteOrderOperation(connection, owner, body, Desc);
    // Rolls back both sessions, so any write a refused run left uncommitted is gone and the next
    // row starts idle.
    if (DbTransactionState(m_observer) != TDbTransactionState::Idle)
        DbRollbackTransaction(m_observer);
    if (DbTransactionState(m_db) != TDbTransactionState::Idle)
        DbRollbackTransaction(m_db);
    QCOMPARE(outcome(r), expected);
    // Even when the body ran and wrote the mark, the rejected result must roll it back.
    QVERIFY(!marked());
    // The busy flag must be cleared on every refusal path, or the next operation would be refused
    // as re-entrant.
    QVERIFY(!m_engine->isBusy());
    // Only the scenarios named for a code, result or description pass the earlier guards, so only
    // they reach the body.
    const bool bodyShouldRun = scenario.contains(QLatin1String("code")) || scenario.contains(QLatin1String("result")) ||
                               scenario.contains(QLatin1String("description"));
    QCOMPARE(bodyRan, bodyShouldRun);
}

void tst_Runner::reentrantCallIsRefused()
{
    TOrderFunctionResult inner;
    const TOrderFunctionResult outer = run([&](TOrderFunctionResult &result) {
        QVERIFY(m_engine->isBusy());
        // The nested call is refused while the outer one keeps its own transaction and still
        // commits the mark.
        inner = m_engine->RecalculateOrder(1);
        m_engine->PrepareStatement(MarkSql, m_engine->WithTenantParameters()).exec();
        result = TOrderFunctionResult::Success();
    });
    QCOMPARE(outcome(inner), QStringLiteral("Error | Another shared order operation is already running."));
    QCOMPARE(outcome(outer), QStringLiteral("OK | Everything is OK"));
    QVERIFY(marked());
    QVERIFY(!m_engine->isBusy());
}

void tst_Runner::otherThreadIsRefused()
{
    TOrderFunctionResult r;
    // Calls the engine from a thread other than the one that created it.
    std::unique_ptr<QThread> worker(QThread::create([&] { r = m_engine->RecalculateOrder(1); }));
    // The guard waits for the worker even when a check below returns early, so the QThread is not
    // destroyed while it runs.
    const auto joinWorker = qScopeGuard([&] { worker->wait(); });
    worker->start();
    // Allows the worker up to 10 seconds to finish.
    QVERIFY(worker->wait(10000));
    QCOMPARE(outcome(r), QStringLiteral("Error | Order functions must run on the main application thread."));
    QVERIFY(!m_engine->isBusy());
}

void tst_Runner::unreadResultsOfAScreenDoNotBlock()
{
    // A screen's list query on the shared connection, read only half-way when an operation starts.
    QSqlQuery list(m_db);
    // Forward-only, so the 5000 rows stay partly unread on the shared connection while the
    // operation starts.
    list.setForwardOnly(true);
    QVERIFY(list.exec(QStringLiteral("SELECT generate_series(1, 5000)")));
    // One row is read and the rest stay pending; the operation must still run and commit.
    QVERIFY(list.next());
    const TOrderFunctionResult r = run([&](TOrderFunctionResult &result) {
        m_engine->PrepareStatement(MarkSql, m_engine->WithTenantParameters()).exec();
        result = TOrderFunctionResult::Success();
    });
    QCOMPARE(outcome(r), QStringLiteral("OK | Everything is OK"));
    QVERIFY(marked());
}

void tst_Runner::closedConnectionIsOpened()
{
    // A connection closed by the application must be opened again by the runner.
    m_db.close();
    const TOrderFunctionResult r = run([&](TOrderFunctionResult &result) {
        m_engine->PrepareStatement(MarkSql, m_engine->WithTenantParameters()).exec();
        result = TOrderFunctionResult::Success();
    });
    QCOMPARE(outcome(r), QStringLiteral("OK | Everything is OK"));
    QVERIFY(m_db.isOpen());
    QVERIFY(marked());

    // The server dropped the connection between two operations.
    exec(m_db, QStringLiteral("UPDATE DinnerTables SET Table_Session_Token=NULL"));
    // Finds m_db's server process and ends it from the observer, then waits up to 10 seconds until
    // it is gone.
    const int pid = scalar(m_db, QStringLiteral("SELECT pg_backend_pid()")).toInt();
    QVERIFY(scalar(m_observer, QStringLiteral("SELECT pg_terminate_backend(%1)").arg(pid)).toBool());
    QTRY_COMPARE_WITH_TIMEOUT(
        scalar(m_observer, QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE pid=%1").arg(pid)).toInt(), 0,
        10000);
    // The runner must notice the dropped connection and reconnect before it runs the body.
    const TOrderFunctionResult again = run([&](TOrderFunctionResult &result) {
        m_engine->PrepareStatement(MarkSql, m_engine->WithTenantParameters()).exec();
        result = TOrderFunctionResult::Success();
    });
    QCOMPARE(outcome(again), QStringLiteral("OK | Everything is OK"));
    QVERIFY(marked());
}

void tst_Runner::callerOwnedTransaction()
{
    // Success: the work stays in the caller's transaction until the caller ends it.
    QVERIFY(DbBeginTransaction(m_db).isEmpty());
    TOrderFunctionResult r = run(
        [&](TOrderFunctionResult &result) {
            m_engine->PrepareStatement(MarkSql, m_engine->WithTenantParameters()).exec();
            result = TOrderFunctionResult::Success();
        },
        Owner::toCaller);
    QCOMPARE(outcome(r), QStringLiteral("OK | The operation succeeded in the caller transaction; it has not been "
                                        "committed by the helper."));
    // On success the caller's transaction stays active and the mark is not yet committed.
    QCOMPARE(DbTransactionState(m_db), TDbTransactionState::Active);
    QVERIFY(!marked());
    // The caller's rollback discards the mark.
    QVERIFY(DbRollbackTransaction(m_db).isEmpty());
    QVERIFY(!marked());

    // A refusal leaves the caller's transaction to the caller.
    QVERIFY(DbBeginTransaction(m_db).isEmpty());
    // A validation exception becomes an Invalid result with advice to roll back, and the
    // transaction is left for the caller.
    r = run([&](TOrderFunctionResult &) { throw EOrderValidation(QStringLiteral("The rule refused.")); },
            Owner::toCaller);
    QCOMPARE(outcome(r), QStringLiteral("Invalid | The rule refused.\nStop this workflow and roll back the "
                                        "caller-owned transaction."));
    QCOMPARE(DbTransactionState(m_db), TDbTransactionState::Active);

    // A body that ends the caller's transaction.
    r = run(
        [&](TOrderFunctionResult &result) {
            // A COMMIT in the body ends the caller's transaction; the runner reports an Error that
            // chains the unexpected end and the failed check.
            m_engine->PrepareStatement(QStringLiteral("COMMIT")).exec();
            result = TOrderFunctionResult::Success();
        },
        Owner::toCaller);
    QCOMPARE(outcome(r),
             failed("The operation ended its transaction unexpectedly; verify the database outcome before retrying.\n"
                    "Checking the caller transaction failed: The caller transaction is no longer active; verify the "
                    "database outcome before retrying.\n"
                    "Stop this workflow and roll back the caller-owned transaction."));

    // A public twin: its failure text carries the same advice.
    QVERIFY(DbBeginTransaction(m_db).isEmpty());
    // A nonexistent order id refused inside a caller transaction carries the same advice.
    r = m_engine->RecalculateOrderInTransaction(m_db, 424242);
    QCOMPARE(outcome(r), QStringLiteral("Invalid | The order does not exist in this outlet.\nStop this workflow and "
                                        "roll back the caller-owned transaction."));
    QVERIFY(DbRollbackTransaction(m_db).isEmpty());
}

void tst_Runner::engineOwnedTransaction()
{
    // Committed at the end...
    TOrderFunctionResult r = run([&](TOrderFunctionResult &result) {
        // For a helper-owned run, the engine opens the transaction before the body and ends it
        // afterwards.
        QCOMPARE(DbTransactionState(m_db), TDbTransactionState::Active);
        m_engine->PrepareStatement(MarkSql, m_engine->WithTenantParameters()).exec();
        result = TOrderFunctionResult::Success();
    });
    QCOMPARE(outcome(r), QStringLiteral("OK | Everything is OK"));
    QVERIFY(marked());
    QCOMPARE(DbTransactionState(m_db), TDbTransactionState::Idle);

    // ...rolled back on a refusal or a result that is not OK...
    exec(m_db, QStringLiteral("UPDATE DinnerTables SET Table_Session_Token=NULL"));
    // A refusal thrown after the write rolls the mark back.
    r = run([&](TOrderFunctionResult &) {
        m_engine->PrepareStatement(MarkSql, m_engine->WithTenantParameters()).exec();
        throw EOrderValidation(QStringLiteral("Refused after writing."));
    });
    QCOMPARE(outcome(r), QStringLiteral("Invalid | Refused after writing."));
    QVERIFY(!marked());
    // An Invalid result left by the body rolls back just the same.
    r = run([&](TOrderFunctionResult &result) {
        m_engine->PrepareStatement(MarkSql, m_engine->WithTenantParameters()).exec();
        result = TOrderFunctionResult::Invalid(QStringLiteral("Not this time."));
    });
    QCOMPARE(outcome(r), QStringLiteral("Invalid | Not this time."));
    QVERIFY(!marked());

    // ...and a read-only operation has none.
    r = run(
        [&](TOrderFunctionResult &result) {
            // A read-only run gets no transaction, yet OpenQuery still works.
            QCOMPARE(DbTransactionState(m_db), TDbTransactionState::Idle);
            QCOMPARE(m_engine->OpenQuery(QStringLiteral("SELECT 1 AS One")).rowCount(), 1);
            result = TOrderFunctionResult::Success();
        },
        Owner::toReadOnly);
    QCOMPARE(outcome(r), QStringLiteral("OK | Everything is OK"));
}

void tst_Runner::commitAndRollbackChain_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<bool>("markCommitted");
    // The deferred duplicate fails at commit; the failed commit ends the transaction, so the
    // rollback that follows cannot be confirmed.
    QTest::newRow("commit fails")
        << "deferred violation"
        << QStringLiteral(
               "Error | Commit failed; the outcome may be uncertain: duplicate key value violates unique "
               "constraint \"engineprobe_unique\"\nRollback could not be confirmed: The owned transaction is "
               "no longer active; verify the database outcome before retrying.")
        << false;
    // The body's own COMMIT has already saved the mark, hence markCommitted is true despite the
    // Error.
    QTest::newRow("body ends the transaction")
        << "body commits"
        << failed("The operation ended its transaction unexpectedly; verify the database outcome before retrying.\n"
                  "Rollback could not be confirmed: The owned transaction is no longer active; verify the database "
                  "outcome before retrying.")
        << true;
    // A database error caught by the body still keeps the runner from committing.
    QTest::newRow("failed statement swallowed")
        << "swallowed" << failed("A statement of the operation failed and the database aborted its transaction.")
        << false;
    QTest::newRow("failed statement") << "raised" << failed("division by zero") << false;
    // An exception not of the engine's own types is reported with its what() text.
    QTest::newRow("foreign exception") << "std" << failed("out of range") << false;
}

void tst_Runner::commitAndRollbackChain()
{
    QFETCH(QString, scenario);
    QFETCH(QString, expected);
    QFETCH(bool, markCommitted);
    const TOrderFunctionResult r = run([&](TOrderFunctionResult &result) {
        // Writes the mark first, so each row shows whether anything was committed.
        m_engine->PrepareStatement(MarkSql, m_engine->WithTenantParameters()).exec();
        if (scenario == QLatin1String("deferred violation")) {
            m_engine->PrepareStatement(QStringLiteral("INSERT INTO EngineProbe (Id) VALUES (1), (1)")).exec();
        } else if (scenario == QLatin1String("body commits")) {
            m_engine->PrepareStatement(QStringLiteral("COMMIT")).exec();
        } else if (scenario == QLatin1String("swallowed")) {
            try {
                m_engine->OpenQuery(QStringLiteral("SELECT 1/0"));
            } catch (const EDatabaseError &) {
                // carrying on after a failed statement must not lead to a commit
            }
        } else if (scenario == QLatin1String("raised")) {
            m_engine->OpenQuery(QStringLiteral("SELECT 1/0"));
        } else if (scenario == QLatin1String("std")) {
            throw std::out_of_range("out of range");
        }
        result = TOrderFunctionResult::Success();
    });
    QCOMPARE(outcome(r), expected);
    QCOMPARE(marked(), markCommitted);
    // Whatever path was taken, the connection ends idle and the engine not busy.
    QCOMPARE(DbTransactionState(m_db), TDbTransactionState::Idle);
    QVERIFY(!m_engine->isBusy());
}

void tst_Runner::appendFailure()
{
    // Appending to a Success turns it into an Error that holds only the appended "prefix: text".
    TOrderFunctionResult r = TOrderFunctionResult::Success();
    TSharedOrderFunctionsHelper::AppendFailure(r, QStringLiteral("First"), QStringLiteral("one."));
    QCOMPARE(outcome(r), QStringLiteral("Error | First: one."));
    // Later failures are added on new lines after the earlier text.
    TSharedOrderFunctionsHelper::AppendFailure(r, QStringLiteral("Second"), QStringLiteral("two."));
    QCOMPARE(outcome(r), QStringLiteral("Error | First: one.\nSecond: two."));
    // An Invalid result keeps its text ahead of the appended failure but becomes an Error.
    r = TOrderFunctionResult::Invalid(QStringLiteral("Refused."));
    TSharedOrderFunctionsHelper::AppendFailure(r, QStringLiteral("Rollback failed"), QStringLiteral("gone."));
    QCOMPARE(outcome(r), QStringLiteral("Error | Refused.\nRollback failed: gone."));
    // An Invalid result with empty text gains no leading blank line.
    r = TOrderFunctionResult::Invalid(QString());
    TSharedOrderFunctionsHelper::AppendFailure(r, QStringLiteral("Only"), QStringLiteral("this."));
    QCOMPARE(outcome(r), QStringLiteral("Error | Only: this."));
}

// ---------------------------------------------------------------------------------------------------
// Statements

void tst_Runner::parser_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("error");
    const QString none;
    // Each :Name becomes $1, $2, ... in order of appearance, and the names are kept in that order.
    QTest::newRow("markers in order") << "SELECT :A, :b_2"
                                      << "SELECT $1, $2" << QStringList{"A", "b_2"} << none;
    // A name used twice yields two positional markers, each listed.
    QTest::newRow("a name twice is two markers")
        << "WHERE x=:Customer_ID OR y=:Customer_ID"
        << "WHERE x=$1 OR y=$2" << QStringList{"Customer_ID", "Customer_ID"} << none;
    // The :: of a cast is not a marker, whether it follows a marker or a literal.
    QTest::newRow("casts") << "SELECT :A::bigint, '1'::text"
                           << "SELECT $1::bigint, '1'::text" << QStringList{"A"} << none;
    // Colons inside single-quoted text, with '' as an escaped quote, are left alone.
    QTest::newRow("quoted text") << "SELECT ':No', 'it''s :no', :Yes"
                                 << "SELECT ':No', 'it''s :no', $1" << QStringList{"Yes"} << none;
    // In E'' text a backslash escapes the quote, so the string goes on past \'.
    QTest::newRow("escaped quoted text") << R"(SELECT E'\' :no', :Yes)"
                                         << R"(SELECT E'\' :no', $1)" << QStringList{"Yes"} << none;
    // In plain quoted text a backslash is an ordinary character, so the quote after it ends the
    // string.
    QTest::newRow("plain text keeps backslashes") << R"(SELECT 'a\', :Yes)"
                                                  << R"(SELECT 'a\', $1)" << QStringList{"Yes"} << none;
    QTest::newRow("quoted identifier") << "SELECT \"a:b\", :Yes"
                                       << "SELECT \"a:b\", $1" << QStringList{"Yes"} << none;
    QTest::newRow("line comment") << "SELECT 1 -- :no\n, :Yes"
                                  << "SELECT 1 -- :no\n, $1" << QStringList{"Yes"} << none;
    // Block comments nest, so :c lies inside the outer comment.
    QTest::newRow("nested block comment") << "/* :a /* :b */ :c */ SELECT :Yes"
                                          << "/* :a /* :b */ :c */ SELECT $1" << QStringList{"Yes"} << none;
    // Text between $$ or $tag$ delimiters is skipped.
    QTest::newRow("dollar quoting") << "SELECT $$ :a $$, $t$ :b $t$, :Yes"
                                    << "SELECT $$ :a $$, $t$ :b $t$, $1" << QStringList{"Yes"} << none;
    // A colon followed by a digit, as in times and array slices, is not a marker.
    QTest::newRow("times and slices") << "SELECT '10:30', a[1:2]"
                                      << "SELECT '10:30', a[1:2]" << QStringList() << none;
    // The three unterminated forms (text, comment, quoted identifier) give the same error.
    QTest::newRow("unterminated text") << "SELECT 'abc, :A"
                                       << "" << QStringList()
                                       << "The database statement has an unterminated quoted text or comment.";
    QTest::newRow("unterminated comment")
        << "SELECT /* :A"
        << "" << QStringList() << "The database statement has an unterminated quoted text or comment.";
    QTest::newRow("unterminated identifier")
        << "SELECT \"a"
        << "" << QStringList() << "The database statement has an unterminated quoted text or comment.";
    // Statements with positional $n markers are refused; parameters must be named.
    QTest::newRow("positional markers") << "SELECT $1"
                                        << "" << QStringList()
                                        << "The database statement must name its parameters (\":Name\").";
}

void tst_Runner::parser()
{
    QFETCH(QString, sql);
    QFETCH(QString, text);
    QFETCH(QStringList, names);
    QFETCH(QString, error);
    const TNamedParameterSql parsed = ParseNamedParameters(sql);
    // The error is always compared; text and names only when the statement parsed.
    QCOMPARE(parsed.Error, error);
    if (error.isEmpty()) {
        QCOMPARE(parsed.Text, text);
        QCOMPARE(parsed.Names, names);
    }
}

void tst_Runner::statementRefusals_data()
{
    QTest::addColumn<QString>("sql");
    QTest::addColumn<TDatabaseParameters>("parameters");
    QTest::addColumn<QString>("expected");
    const QString select = QStringLiteral("SELECT :A AS a");
    // A statement of spaces only counts as empty.
    QTest::newRow("empty statement") << "  " << TDatabaseParameters() << failed("The database statement is empty.");
    // A name of spaces only counts as having no name.
    QTest::newRow("parameter without a name") << select << TDatabaseParameters{P::Integer("A", 1), P::Integer(" ", 2)}
                                              << failed("A database parameter has no name.");
    // Names are compared without regard to case, so "A" and "a" collide.
    QTest::newRow("name twice in other case") << select << TDatabaseParameters{P::Integer("A", 1), P::Integer("a", 2)}
                                              << failed("Parameter \"a\" was defined more than once.");
    QTest::newRow("marker without a value") << "SELECT :A, :B" << TDatabaseParameters{P::Integer("A", 1)}
                                            << failed("SQL parameter \"B\" has no typed value.");
    // A null QVariant counts as no value; a NULL must be given with P::Null, as in
    // bindingKeepsValuesExact.
    QTest::newRow("value not assigned") << select
                                        << TDatabaseParameters{P::Create("A", TFieldType::ftInteger, QVariant(), 0, 0,
                                                                         0)}
                                        << failed("Parameter \"A\" has no assigned value.");
    QTest::newRow("type undefined") << select << TDatabaseParameters{P::Create("A", TFieldType::ftUnknown, 1, 0, 0, 0)}
                                    << failed("Parameter \"A\" has an unsupported or undefined type.");
    // Blob values are not supported for binding.
    QTest::newRow("type unsupported") << select << TDatabaseParameters{P::Create("A", TFieldType::ftBlob, 1, 0, 0, 0)}
                                      << failed("Parameter \"A\" has an unsupported or undefined type.");
    QTest::newRow("negative size") << select
                                   << TDatabaseParameters{P::Create("A", TFieldType::ftWideMemo, QStringLiteral("x"),
                                                                    -1, 0, 0)}
                                   << failed("Parameter \"A\" has an invalid size.");
    QTest::newRow("text without capacity") << select << TDatabaseParameters{P::WideString("A", QStringLiteral("x"), 0)}
                                           << failed("Parameter \"A\" requires an explicit text capacity.");
    // Precision must lie in 1..38 and scale must not exceed precision.
    QTest::newRow("decimal precision 0") << select << TDatabaseParameters{P::Money("A", TMoney(), 0, 0)}
                                         << failed("Parameter \"A\" requires valid decimal precision and scale.");
    QTest::newRow("decimal precision 39") << select << TDatabaseParameters{P::Money("A", TMoney(), 39, 3)}
                                          << failed("Parameter \"A\" requires valid decimal precision and scale.");
    QTest::newRow("decimal scale above precision")
        << select << TDatabaseParameters{P::Money("A", TMoney(), 2, 3)}
        << failed("Parameter \"A\" requires valid decimal precision and scale.");
    // 123.456 needs 6 digits, one more than decimal(5,3) allows.
    QTest::newRow("decimal too large") << select << TDatabaseParameters{P::Money("A", m("123.456"), 5, 3)}
                                       << failed("Parameter \"A\" does not fit decimal(5,3).");
    // 40000 is beyond the small-integer maximum of 32767.
    QTest::newRow("small integer too large") << select << TDatabaseParameters{P::SmallInt("A", 40000)}
                                             << failed("Parameter \"A\" holds a value that its type cannot take.");
    QTest::newRow("typed value not in the statement")
        << select << TDatabaseParameters{P::Integer("A", 1), P::Integer("Extra", 2)}
        << failed("Typed parameter \"Extra\" does not occur in the SQL.");
    // Text over its capacity is an Invalid refusal rather than an Error: 4 characters against 3.
    QTest::newRow("text over its capacity")
        << select << TDatabaseParameters{P::WideString("A", QStringLiteral("abcd"), 3)}
        << QStringLiteral("Invalid | The value for \"A\" exceeds its 3-character capacity.");
    // Three emoji take 6 UTF-16 units but count as 3 characters, so they fit a capacity of 3.
    QTest::newRow("capacity counts characters, not UTF-16 units")
        << select << TDatabaseParameters{P::WideString("A", QStringLiteral("\U0001F600\U0001F600\U0001F600"), 3)}
        << QStringLiteral("OK | Everything is OK");
    QTest::newRow("unterminated text") << "SELECT ':A" << TDatabaseParameters()
                                       << failed("The database statement has an unterminated quoted text or comment.");
    // A memo value has no capacity check.
    QTest::newRow("memo of any length") << select
                                        << TDatabaseParameters{P::WideMemo("A", QString(5000, QLatin1Char('x')))}
                                        << QStringLiteral("OK | Everything is OK");
}

void tst_Runner::statementRefusals()
{
    QFETCH(QString, sql);
    QFETCH(TDatabaseParameters, parameters);
    QFETCH(QString, expected);
    const TOrderFunctionResult r = run([&](TOrderFunctionResult &result) {
        // The mark goes first, so every refusal must also roll it back.
        m_engine->PrepareStatement(MarkSql, m_engine->WithTenantParameters()).exec();
        m_engine->OpenQuery(sql, parameters);
        result = TOrderFunctionResult::Success();
    });
    QCOMPARE(outcome(r), expected);
    QCOMPARE(marked(), r.isOk());
}

void tst_Runner::statementsOutsideAnOperation()
{
    QString message;
    try {
        // With no operation running, the engine has no transaction to prepare the statement in,
        // and it throws.
        m_engine->PrepareStatement(QStringLiteral("SELECT 1"));
    } catch (const EOrderError &e) {
        message = e.message();
    }
    QCOMPARE(message, QStringLiteral("A shared database operation requires its active transaction."));
}

void tst_Runner::bindingKeepsValuesExact()
{
    // Local time with milliseconds, so the value read back must match to the millisecond.
    const QDateTime stamp(QDate(2024, 5, 1), QTime(13, 45, 12, 345), Qt::LocalTime);
    // Quotes, a backslash and a colon inside a bound value reach the database unchanged, as the
    // comparison of row[5] below checks.
    const QString arabic = QStringLiteral("شاي بالنعناع 'x' \\ :y");
    QVariantList row;
    qint64 twice = 0;
    const TOrderFunctionResult r = run([&](TOrderFunctionResult &result) {
        TSqlStatement &q = m_engine->OpenQuery(
            QStringLiteral("SELECT :Big AS big, :Int AS int, :Flag AS flag, :Money AS money, :Money4 AS money4, "
                           ":Text AS text, :Memo AS memo, :Stamp AS stamp, :Day AS day, :Null AS nothing, "
                           "CAST(:Money AS NUMERIC(18,3)) * 3 AS tripled"),
            {P::LargeInt("Big", 9007199254740993LL), P::Integer("Int", -7), P::Flag("Flag", true),
             P::Money("Money", m("12.3456")), P::Money("Money4", m("0.0001"), 18, 4), P::WideString("Text", arabic, 50),
             P::WideMemo("Memo", QString()), P::DateTime("Stamp", stamp), P::Date("Day", QDate(2024, 2, 29)),
             P::Null("Null", TFieldType::ftLargeint)});
        QVERIFY(q.next());
        for (const char *column :
             {"big", "int", "flag", "money", "money4", "text", "memo", "stamp", "day", "nothing", "tripled"})
            row << q.value(QString::fromLatin1(column));
        // One typed value binds every occurrence of its name.
        TSqlStatement &t = m_engine->OpenQuery(
            QStringLiteral("SELECT COUNT(*) AS n FROM DinnerTables WHERE Customer_ID=:Customer_ID "
                           "AND Restaurant_ID=:Restaurant_ID AND Outlet_ID=:Outlet_ID AND Customer_ID=:Customer_ID"),
            m_engine->WithTenantParameters());
        t.next();
        twice = t.largeInt(QStringLiteral("n"));
        result = TOrderFunctionResult::Success();
    });
    QCOMPARE(outcome(r), QStringLiteral("OK | Everything is OK"));
    QCOMPARE(row.size(), 11);
    QCOMPARE(row[0].toLongLong(), 9007199254740993LL);
    QCOMPARE(row[1].toInt(), -7);
    QCOMPARE(row[2].toInt(), 1);
    QCOMPARE(TMoney::fromVariant(row[3]).toDbText(), QStringLiteral("12.3460")); // bound at scale 3
    QCOMPARE(TMoney::fromVariant(row[4]).toDbText(), QStringLiteral("0.0001"));
    QCOMPARE(row[5].toString(), arabic);
    // An empty memo is read back as an empty string, not NULL.
    QCOMPARE(row[6].toString(), QString());
    QVERIFY(!row[6].isNull());
    QCOMPARE(row[7].toDateTime(), stamp);
    QCOMPARE(row[8].toDate(), QDate(2024, 2, 29));
    // A typed NULL comes back NULL.
    QVERIFY(row[9].isNull());
    // 12.3456 is bound at scale 3 as 12.346, and 12.346 × 3 = 37.038.
    QCOMPARE(row[10].toString(), QStringLiteral("37.038"));
    // Customer_ID appears twice but takes one value, and the outlet has two tables, hence 2.
    QCOMPARE(twice, 2);
}

void tst_Runner::infiniteTimestampsReadAsNoDate()
{
    // "infinity" is shorter than a date: it must read as no date-time, never be patched in place.
    QVariantList row;
    const TOrderFunctionResult r = run([&](TOrderFunctionResult &result) {
        TSqlStatement &q = m_engine->OpenQuery(
            QStringLiteral("SELECT 'infinity'::timestamptz AS a, '-infinity'::timestamptz AS b, "
                           "'infinity'::timestamp AS c, '2024-05-01 10:00:00.250+03'::timestamptz AS d"),
            {});
        QVERIFY(q.next());
        for (const char *column : {"a", "b", "c", "d"})
            row << q.value(QString::fromLatin1(column));
        result = TOrderFunctionResult::Success();
    });
    QCOMPARE(outcome(r), QStringLiteral("OK | Everything is OK"));
    QCOMPARE(row.size(), 4);
    // Both signs of infinity, with or without time zone, read as an invalid QDateTime.
    QVERIFY(!row[0].toDateTime().isValid());
    QVERIFY(!row[1].toDateTime().isValid());
    QVERIFY(!row[2].toDateTime().isValid());
    // 10:00:00.250 at +03 is 07:00:00.250 UTC.
    QCOMPARE(row[3].toDateTime().toUTC(), QDateTime(QDate(2024, 5, 1), QTime(7, 0, 0, 250), Qt::UTC));
}

void tst_Runner::repeatedStatementBindsByName()
{
    // The same text run again and again: its values are matched by name each time, whatever order or
    // case they come in, and names that do not fit are still refused after a run that fitted.
    const QString sql = QStringLiteral("SELECT :A AS a, :B AS b, :A + :B AS c");
    // Each run pairs a parameter list with the expected "a b c" values or the expected outcome.
    const struct {
        TDatabaseParameters parameters;
        QString expected;
    } runs[] = {
        {{P::Integer("A", 1), P::Integer("B", 2)}, QStringLiteral("1 2 3")},
        {{P::Integer("A", 4), P::Integer("B", 5)}, QStringLiteral("4 5 9")},
        {{P::Integer("B", 6), P::Integer("A", 7)}, QStringLiteral("7 6 13")},
        {{P::Integer("b", 8), P::Integer(" a ", 9)}, QStringLiteral("9 8 17")},
        {{P::Integer("A", 1), P::Integer("B", 2), P::Integer("C", 3)},
         failed("Typed parameter \"C\" does not occur in the SQL.")},
        {{P::Integer("A", 1), P::Integer("B", 2)}, QStringLiteral("1 2 3")},
        {{P::Integer("A", 1)}, failed("SQL parameter \"B\" has no typed value.")},
        {{P::Integer("A", 1), P::Integer("a", 2)}, failed("Parameter \"a\" was defined more than once.")},
        {{P::Integer("A", 10), P::Integer("B", 20)}, QStringLiteral("10 20 30")},
    };
    for (const auto &run : runs) {
        QString got;
        const TOrderFunctionResult r = this->run([&](TOrderFunctionResult &result) {
            TSqlStatement &q = m_engine->OpenQuery(sql, run.parameters);
            QVERIFY(q.next());
            got = QStringLiteral("%1 %2 %3")
                      .arg(q.integer(QStringLiteral("a")))
                      .arg(q.integer(QStringLiteral("b")))
                      .arg(q.integer(QStringLiteral("c")));
            result = TOrderFunctionResult::Success();
        });
        // A successful run is judged by the values read, a refusal by its outcome text.
        QCOMPARE(r.isOk() ? got : outcome(r), run.expected);
    }
}

void tst_Runner::columnsFoundByName()
{
    QVariantList found;
    QString missing;
    const TOrderFunctionResult r = run([&](TOrderFunctionResult &result) {
        TSqlStatement &q = m_engine->OpenQuery(
            QStringLiteral("SELECT 1 AS Total, 2 AS total_net, 3 AS \"Ümlaut\", 4 AS \"TOTAL\""), {});
        QVERIFY(q.next());
        // Any case; of two columns with one name, the last.
        for (const char *name : {"total", "TOTAL_NET", "ümlaut", "ÜMLAUT"})
            found << q.value(QString::fromUtf8(name)).toInt();
        // Close but different names are not matched and raise an error for each lookup.
        for (const char *name : {"Totals", "Total_Ne"}) {
            try {
                q.value(QString::fromUtf8(name));
            } catch (const EDatabaseError &e) {
                missing += e.message();
            }
        }
        result = TOrderFunctionResult::Success();
    });
    QCOMPARE(outcome(r), QStringLiteral("OK | Everything is OK"));
    QCOMPARE(found, (QVariantList{4, 2, 3, 3}));
    QCOMPARE(missing, QStringLiteral("The statement returned no column \"Totals\".The statement returned no column "
                                     "\"Total_Ne\"."));
}

void tst_Runner::timestampsReadToTheMillisecond()
{
    const QDate day(2024, 5, 1);
    // Each text is cast in SQL and read back; the second column checks that the expected value,
    // bound as a parameter, equals the text truncated to milliseconds.
    const struct {
        const char *text;
        QDateTime expected;
    } cases[] = {
        {"2024-05-01 10:00:00", QDateTime(day, QTime(10, 0), Qt::LocalTime)},
        {"2024-05-01 10:00:00.5", QDateTime(day, QTime(10, 0, 0, 500), Qt::LocalTime)},
        {"2024-05-01 10:00:00.25", QDateTime(day, QTime(10, 0, 0, 250), Qt::LocalTime)},
        {"2024-05-01 23:59:59.999", QDateTime(day, QTime(23, 59, 59, 999), Qt::LocalTime)},
        {"2024-05-01 23:59:59.999999", QDateTime(day, QTime(23, 59, 59, 999), Qt::LocalTime)},
        {"2024-05-01 00:00:00.000001", QDateTime(day, QTime(0, 0), Qt::LocalTime)},
        {"0900-02-28 08:30:00", QDateTime(QDate(900, 2, 28), QTime(8, 30), Qt::LocalTime)},
    };
    // .999999 reads as .999 and .000001 as .000, so fractions are truncated, not rounded; year 900
    // is read as well.
    for (const auto &c : cases) {
        QDateTime read;
        QByteArray written;
        const TOrderFunctionResult r = run([&](TOrderFunctionResult &result) {
            TSqlStatement &q = m_engine->OpenQuery(
                QStringLiteral("SELECT CAST(:Text AS TIMESTAMP(6)) AS stamp, date_trunc('milliseconds', "
                               "CAST(:Text AS TIMESTAMP(6))) = CAST(:Stamp AS TIMESTAMP(6)) AS same"),
                {P::WideString("Text", QString::fromLatin1(c.text), 40), P::DateTime("Stamp", c.expected)});
            QVERIFY(q.next());
            read = q.value(QStringLiteral("stamp")).toDateTime();
            written = q.flag(QStringLiteral("same")) ? "same" : "differs";
            result = TOrderFunctionResult::Success();
        });
        QCOMPARE(outcome(r), QStringLiteral("OK | Everything is OK"));
        QCOMPARE(read, c.expected);
        // A stamp bound back is the same one, to the millisecond.
        QCOMPARE(written, QByteArray("same"));
    }
}

void tst_Runner::capacityFollowsColumnWidth()
{
    // The waiter's name is refused by its column's width, before the database sees it.
    addOrder(m_db, 5001);
    // A name of 50 characters fits the column width of 50, and 51 is refused; U+0645 is outside
    // ASCII, so characters rather than bytes are counted.
    for (int length : {50, 51}) {
        const TOrderFunctionResult r = run([&](TOrderFunctionResult &result) {
            m_engine->ExecuteSingleRow(
                QStringLiteral("UPDATE OrdersMaster SET Waiter_Name=:Waiter_Name WHERE Customer_ID=:Customer_ID "
                               "AND Restaurant_ID=:Restaurant_ID AND Outlet_ID=:Outlet_ID AND Master_ID=:Master_ID"),
                m_engine->WithOrderParameters(5001, {P::WideString("Waiter_Name", QString(length, QChar(0x0645)),
                                                                   OrdersMasterWidth::Waiter_Name)}),
                QStringLiteral("gone"));
            result = TOrderFunctionResult::Success();
        });
        if (length == 50) {
            QCOMPARE(outcome(r), QStringLiteral("OK | Everything is OK"));
        } else {
            QCOMPARE(outcome(r), QStringLiteral("Invalid | The value for \"Waiter_Name\" exceeds its 50-character "
                                                "capacity."));
        }
    }
    // The committed name is the 50-character one, because the refused run rolled back.
    QCOMPARE(scalar(m_observer, QStringLiteral("SELECT length(Waiter_Name) FROM OrdersMaster")).toInt(), 50);
}

void tst_Runner::columnWidthsMatchSchema()
{
    // Each width declared in the engine must equal the column's character_maximum_length in the
    // schema.
    for (const TOrderColumnWidth &w : OrderColumnWidths()) {
        const QVariant width =
            scalar(m_observer, QStringLiteral("SELECT character_maximum_length FROM information_schema.columns WHERE "
                                              "table_name=lower('%1') AND column_name=lower('%2')")
                                   .arg(QLatin1String(w.Table), QLatin1String(w.Column)));
        // A column missing from the schema fails the check and names table.column.
        QVERIFY2(width.isValid(), qPrintable(QStringLiteral("%1.%2").arg(w.Table, w.Column)));
        QCOMPARE(width.toInt(), w.Width);
    }
}

// ---------------------------------------------------------------------------------------------------
// Building blocks

void tst_Runner::rowCounts_data()
{
    QTest::addColumn<QString>("block");
    QTest::addColumn<QString>("where");
    QTest::addColumn<int>("expectedCount");
    QTest::addColumn<QString>("expected");
    // ExecuteSingleRow passes when exactly one row changes; no row yields the given text as
    // Invalid, and two rows an Error.
    QTest::newRow("single row") << "single"
                                << "DT_ID=101" << 0 << "OK | Everything is OK";
    QTest::newRow("single row finds none") << "single"
                                           << "DT_ID=999" << 0 << "Invalid | The table is gone.";
    QTest::newRow("single row finds two")
        << "single"
        << "DT_ID>0" << 0 << failed("Expected one affected record; the provider reported 2 rows.");
    // ExecuteExpectedRows compares the count it is given, here 2, with the rows changed; a
    // mismatch is an Error.
    QTest::newRow("expected rows") << "expected"
                                   << "DT_ID>0" << 2 << "OK | Everything is OK";
    QTest::newRow("expected rows differ")
        << "expected"
        << "DT_ID>0" << 3
        << failed("Expected 3 affected order details; the provider reported 2. Refresh before retrying.");
}

void tst_Runner::rowCounts()
{
    QFETCH(QString, block);
    QFETCH(QString, where);
    QFETCH(int, expectedCount);
    QFETCH(QString, expected);
    const QString sql =
        QStringLiteral("UPDATE DinnerTables SET Table_Session_Token='mark' WHERE Customer_ID=:Customer_ID "
                       "AND Restaurant_ID=:Restaurant_ID AND Outlet_ID=:Outlet_ID AND ") +
        where;
    const TOrderFunctionResult r = run([&](TOrderFunctionResult &result) {
        if (block == QLatin1String("single"))
            m_engine->ExecuteSingleRow(sql, m_engine->WithTenantParameters(), QStringLiteral("The table is gone."));
        else
            m_engine->ExecuteExpectedRows(sql, m_engine->WithTenantParameters(), expectedCount);
        result = TOrderFunctionResult::Success();
    });
    QCOMPARE(outcome(r), expected);
    // Committed marks: 1 for DT_ID=101, 2 for DT_ID>0, and 0 whenever the run was refused.
    QCOMPARE(scalar(m_observer, QStringLiteral("SELECT COUNT(*) FROM DinnerTables WHERE Table_Session_Token='mark'"))
                 .toInt(),
             r.isOk() ? (where == QLatin1String("DT_ID=101") ? 1 : 2) : 0);
}

void tst_Runner::counters_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("stored"); // empty: no row
    QTest::addColumn<bool>("failAfterwards");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("storedAfter");
    // A stored 41 hands out 42 and stores 42.
    QTest::newRow("next value") << "OrdersDetail_ID"
                                << "41" << false << "OK | 42"
                                << "42";
    QTest::newRow("missing row") << "OrdersDetail_ID"
                                 << "" << false << failed("Outlet counter \"OrdersDetail_ID\" is not configured.")
                                 << "";
    // A negative stored value, or the largest 64-bit value, can hand out no further id and stays
    // as it is.
    QTest::newRow("negative value") << "AKV_ID"
                                    << "-1" << false << failed("Outlet counter \"AKV_ID\" cannot allocate another ID.")
                                    << "-1";
    QTest::newRow("largest value") << "ROO_ID"
                                   << "9223372036854775807" << false
                                   << failed("Outlet counter \"ROO_ID\" cannot allocate another ID.")
                                   << "9223372036854775807";
    // The draw of 8 is rolled back with the refusal, leaving 7 stored.
    QTest::newRow("a later refusal takes the draw back") << "Payment_ID"
                                                         << "7" << true << "Invalid | Something later refused."
                                                         << "7";
}

void tst_Runner::counters()
{
    QFETCH(QString, kind);
    QFETCH(QString, stored);
    QFETCH(bool, failAfterwards);
    QFETCH(QString, expected);
    QFETCH(QString, storedAfter);
    const QString counterSql =
        QStringLiteral("SELECT Counter_Value FROM OutletsCounters WHERE Counter_Kind='%1'").arg(kind);
    // An empty stored column deletes the counter row; otherwise the row is set to that value.
    if (stored.isEmpty())
        exec(m_db, QStringLiteral("DELETE FROM OutletsCounters WHERE Counter_Kind='%1'").arg(kind));
    else
        exec(m_db,
             QStringLiteral("UPDATE OutletsCounters SET Counter_Value=%1 WHERE Counter_Kind='%2'").arg(stored, kind));
    const TOrderFunctionResult r = run([&](TOrderFunctionResult &result) {
        const qint64 id = m_engine->AllocateOutletCounter(kind);
        if (failAfterwards)
            throw EOrderValidation(QStringLiteral("Something later refused."));
        result = TOrderFunctionResult::Success(QString::number(id));
    });
    QCOMPARE(outcome(r), expected);
    QCOMPARE(scalar(m_observer, counterSql).toString(), storedAfter);
}

void tst_Runner::counterDrawnTwiceAtOnce()
{
    // Two terminals, each with its own connection and engine, draw the same counter at the same time: the
    // second waits for the first's lock and gets the next value.
    QSemaphore firstDrew;
    QSemaphore releaseFirst;
    qint64 firstValue = 0;
    qint64 secondValue = 0;
    TOrderFunctionResult firstResult;
    TOrderFunctionResult secondResult;
    // Connection settings for the two threads; each opens its own named connection.
    const TDbConnectionParams params = m_tdb->params();
    // Opens a connection, builds a separate engine on it and draws Payment_ID; with holdLock set
    // it signals and waits inside the body, so its transaction and row lock stay open.
    auto terminal = [&](const QString &name, qint64 &value, TOrderFunctionResult &result, bool holdLock) {
        {
            // The inner scope ends the QSqlDatabase handle and the engine before the named
            // connection is closed.
            QSqlDatabase db = DbConnection::open(name, params);
            TSharedOrderFunctionsHelper engine;
            engine.setConnection(db);
            engine.setContext(context());
            result = engine.ExecuteOrderOperation(
                QSqlDatabase(), Owner::toHelper,
                [&](TOrderFunctionResult &r) {
                    value = engine.AllocateOutletCounter(QStringLiteral("Payment_ID"));
                    if (holdLock) {
                        firstDrew.release();
                        releaseFirst.acquire();
                    }
                    r = TOrderFunctionResult::Success();
                },
                Desc);
        }
        DbConnection::close(name);
    };
    std::unique_ptr<QThread> first(
        QThread::create([&] { terminal(QStringLiteral("first terminal"), firstValue, firstResult, true); }));
    std::unique_ptr<QThread> second(
        QThread::create([&] { terminal(QStringLiteral("second terminal"), secondValue, secondResult, false); }));
    // Whatever the verdict, the terminals are let go and have ended before the case does.
    const auto joinTerminals = qScopeGuard([&] {
        releaseFirst.release();
        first->wait();
        second->wait();
    });
    first->start();
    // Waits up to 20 seconds for the first thread to hold the drawn counter before starting the
    // second.
    QVERIFY(firstDrew.tryAcquire(1, 20000));
    second->start();

    // The second terminal is seen waiting on the first one's row lock before the first one commits.
    bool secondWaited = false;
    // Polls for up to 400 × 25 ms = 10 seconds until exactly one session in this database waits on
    // a lock.
    for (int i = 0; i < 400 && !secondWaited; ++i) {
        secondWaited = scalar(m_observer, QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE "
                                                         "datname=current_database() AND wait_event_type='Lock'"))
                           .toInt() == 1;
        if (!secondWaited)
            QThread::msleep(25);
    }
    // The second thread must still be blocked before the first thread is released.
    QVERIFY(!second->isFinished());
    releaseFirst.release();
    QVERIFY(first->wait(20000));
    QVERIFY(second->wait(20000));
    QVERIFY(secondWaited);
    QCOMPARE(outcome(firstResult), QStringLiteral("OK | Everything is OK"));
    QCOMPARE(outcome(secondResult), QStringLiteral("OK | Everything is OK"));
    // The first thread draws 1 and the second 2, so the second read the value the first had
    // committed.
    QCOMPARE(firstValue, 1);
    QCOMPARE(secondValue, 2);
    QCOMPARE(
        scalar(m_observer, QStringLiteral("SELECT Counter_Value FROM OutletsCounters WHERE Counter_Kind='Payment_ID'"))
            .toLongLong(),
        2);
}

void tst_Runner::eventTime()
{
    TSharedOrderFunctionsHelper::TEventTime time;
    QDateTime alone;
    TOrderFunctionResult r = run([&](TOrderFunctionResult &result) {
        time = m_engine->ReadEventTimeAndWorkingDate();
        alone = m_engine->ReadEventTime();
        result = TOrderFunctionResult::Success();
    });
    QCOMPARE(outcome(r), QStringLiteral("OK | Everything is OK"));
    // The working date is taken from the outlet settings, 2024-05-01 at midnight.
    QCOMPARE(time.WorkingDate, QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
    QVERIFY(time.EventTime.isValid());
    // A later read of the event time is never earlier than the first.
    QVERIFY(alone >= time.EventTime);

    // Without settings the working date cannot be read, the run fails and the mark is rolled back.
    exec(m_db, QStringLiteral("DELETE FROM POSGeneralSettings"));
    r = run([&](TOrderFunctionResult &result) {
        m_engine->PrepareStatement(MarkSql, m_engine->WithTenantParameters()).exec();
        m_engine->ReadEventTimeAndWorkingDate();
        result = TOrderFunctionResult::Success();
    });
    QCOMPARE(outcome(r), failed("The outlet working date is not configured."));
    QVERIFY(!marked());
}

void tst_Runner::negativeDeliveryCharges()
{
    auto check = [&](const char *amount) {
        return run([&](TOrderFunctionResult &result) {
            m_engine->PrepareStatement(MarkSql, m_engine->WithTenantParameters()).exec();
            TSharedOrderFunctionsHelper::ValidateDeliveryCharges(m(amount));
            result = TOrderFunctionResult::Success();
        });
    };
    // -0.001, the smallest negative amount at scale 3, is refused, and 0 is allowed.
    QCOMPARE(outcome(check("-0.001")), QStringLiteral("Invalid | Delivery charges cannot be negative."));
    QVERIFY(!marked());
    QCOMPARE(outcome(check("0")), QStringLiteral("OK | Everything is OK"));
}

void tst_Runner::tableOccupancy()
{
    // Gives every table the token session-1, so the test can tell which tokens are kept and which
    // cleared.
    exec(m_db, QStringLiteral("UPDATE DinnerTables SET Table_Session_Token='session-1'"));
    auto setOccupied = [&](bool occupied, qint64 table) {
        return run([&](TOrderFunctionResult &result) {
            m_engine->SetTableOccupied(occupied, table);
            result = TOrderFunctionResult::Success();
        });
    };
    const QString state = QStringLiteral("SELECT isOccupied || ',' || COALESCE(Table_Session_Token, '-') FROM "
                                         "DinnerTables WHERE DT_ID=%1");
    // Occupying a table keeps its token, freeing it clears the token, and the other table is not
    // touched.
    QCOMPARE(outcome(setOccupied(true, TableId)), QStringLiteral("OK | Everything is OK"));
    QCOMPARE(scalar(m_observer, state.arg(TableId)).toString(), QStringLiteral("1,session-1"));
    QCOMPARE(outcome(setOccupied(false, TableId)), QStringLiteral("OK | Everything is OK"));
    QCOMPARE(scalar(m_observer, state.arg(TableId)).toString(), QStringLiteral("0,-"));
    // Table 0 means none assigned, and 999 a table that no longer exists; the two give different
    // refusals.
    QCOMPARE(outcome(setOccupied(true, 0)), QStringLiteral("Invalid | No dining table is assigned to this order."));
    QCOMPARE(outcome(setOccupied(true, 999)),
             QStringLiteral("Invalid | The dining table no longer exists in this outlet."));
    QCOMPARE(scalar(m_observer, state.arg(SecondTableId)).toString(), QStringLiteral("0,session-1"));
}

void tst_Runner::editableOrder_data()
{
    QTest::addColumn<qint64>("masterId");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("paid");
    QTest::addColumn<int>("requiredKind");
    QTest::addColumn<bool>("requireOpen");
    QTest::addColumn<bool>("takeawayMayHavePayments");
    QTest::addColumn<QString>("expected");
    const QString ok = QStringLiteral("OK | Everything is OK");
    // A required kind of 0 accepts any kind, e.g. kind 3.
    QTest::newRow("open dine-in") << qint64(10) << 1 << "Open" << false << 1 << true << false << ok;
    QTest::newRow("any kind") << qint64(10) << 3 << "Open" << false << 0 << true << false << ok;
    QTest::newRow("missing order") << qint64(11) << 1 << "Open" << false << 0 << true << false
                                   << "Invalid | The order does not exist in this outlet.";
    QTest::newRow("order id 0") << qint64(0) << 1 << "Open" << false << 0 << true << false
                                << "Invalid | Order ID must be greater than zero.";
    QTest::newRow("wrong kind") << qint64(10) << 2 << "Open" << false << 1 << true << false
                                << "Invalid | This action is not available for this order kind.";
    QTest::newRow("not open") << qint64(10) << 1 << "Check" << false << 0 << true << false
                              << "Invalid | The order is no longer Open.";
    // Status must be exactly "Open"; "OPEN" is refused.
    QTest::newRow("open in other letter case")
        << qint64(10) << 1 << "OPEN" << false << 0 << true << false << "Invalid | The order is no longer Open.";
    // With requireOpen false the status is not checked.
    QTest::newRow("status not required") << qint64(10) << 1 << "Check" << false << 0 << false << false << ok;
    QTest::newRow("paid") << qint64(10) << 1 << "Open" << true << 0 << true << false
                          << "Invalid | This order has financial records. Refresh the screen and try again.";
    // The payment exemption applies only to a takeaway (kind 2), and only when it is asked for.
    QTest::newRow("paid dine-in, takeaway exemption") << qint64(10) << 1 << "Open" << true << 0 << true << true
                                                      << "Invalid | This order has financial records. Refresh the "
                                                         "screen and try again.";
    QTest::newRow("paid takeaway, exemption") << qint64(10) << 2 << "Open" << true << 0 << true << true << ok;
    QTest::newRow("paid takeaway, no exemption")
        << qint64(10) << 2 << "Open" << true << 0 << true << false
        << "Invalid | This order has financial records. Refresh the screen and try again.";
}

void tst_Runner::editableOrder()
{
    QFETCH(qint64, masterId);
    QFETCH(int, kind);
    QFETCH(QString, status);
    QFETCH(bool, paid);
    QFETCH(int, requiredKind);
    QFETCH(bool, requireOpen);
    QFETCH(bool, takeawayMayHavePayments);
    QFETCH(QString, expected);
    addOrder(m_db, 10, kind, status);
    // Order 11 belongs to another outlet of the same restaurant.
    exec(m_db, QStringLiteral("INSERT INTO OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Order_Seq, "
                              "Order_Kind, Working_Date) VALUES (%1, %2, %3, 11, 1, 1, '2024-05-01')")
                   .arg(CustomerId)
                   .arg(RestaurantId)
                   .arg(OutletId + 1));
    if (paid)
        addPayment(m_db, 10, 1, m("5"));
    const TOrderFunctionResult r = run([&](TOrderFunctionResult &result) {
        // Written before the check: a refusal must take it back.
        m_engine->PrepareStatement(MarkSql, m_engine->WithTenantParameters()).exec();
        m_engine->ValidateEditableOrder(requiredKind, requireOpen, takeawayMayHavePayments, masterId);
        result = TOrderFunctionResult::Success();
    });
    QCOMPARE(outcome(r), expected);
    QCOMPARE(marked(), r.isOk());
}

void tst_Runner::orderItems_data()
{
    QTest::addColumn<QString>("block");
    QTest::addColumn<qint64>("masterId");
    QTest::addColumn<qint64>("detailId");
    // For "printed" the flag is requirement of not-printed; for "lock" it selects all lines of the
    // order.
    QTest::addColumn<bool>("flag"); // require not printed / all items
    QTest::addColumn<QString>("expected");
    QTest::newRow("unprinted line") << "printed" << qint64(10) << qint64(2) << true << "OK | Everything is OK";
    QTest::newRow("printed line") << "printed" << qint64(10) << qint64(1) << true
                                  << "Invalid | The item has already been printed for the kitchen.";
    QTest::newRow("printed line, test off") << "printed" << qint64(10) << qint64(1) << false << "OK | Everything is OK";
    QTest::newRow("line id 0") << "printed" << qint64(10) << qint64(0) << false
                               << "Invalid | Item detail ID must be greater than zero.";
    QTest::newRow("line of another order")
        << "printed" << qint64(10) << qint64(3) << false << "Invalid | The item no longer belongs to this order.";
    QTest::newRow("lock one line") << "lock" << qint64(10) << qint64(2) << false << "OK | 2";
    // With all items selected and no detail id, both lines of order 10 come back in id order.
    QTest::newRow("lock all lines") << "lock" << qint64(10) << qint64(0) << true << "OK | 1,2";
    QTest::newRow("lock a missing line") << "lock" << qint64(10) << qint64(3) << false
                                         << "Invalid | There are no matching items in this order. Refresh the screen.";
    // Neither a detail id nor the all-items flag, or no order id, is refused before any query
    // runs.
    QTest::newRow("lock without identity")
        << "lock" << qint64(10) << qint64(0) << false << "Invalid | A valid order/item identity is required.";
    QTest::newRow("lock without order") << "lock" << qint64(0) << qint64(0) << true
                                        << "Invalid | A valid order/item identity is required.";
}

void tst_Runner::orderItems()
{
    QFETCH(QString, block);
    QFETCH(qint64, masterId);
    QFETCH(qint64, detailId);
    QFETCH(bool, flag);
    QFETCH(QString, expected);
    addOrder(m_db, 10);
    addOrder(m_db, 20);
    addLine(m_db, 10, 1, m("5"));
    addLine(m_db, 10, 2, m("6"));
    addLine(m_db, 20, 3, m("7"));
    exec(m_db, QStringLiteral("UPDATE OrdersDetails SET isPrinted=1 WHERE Detail_ID=1"));
    const TOrderFunctionResult r = run([&](TOrderFunctionResult &result) {
        if (block == QLatin1String("printed")) {
            m_engine->ValidateItemNotPrinted(flag, masterId, detailId);
            result = TOrderFunctionResult::Success();
            return;
        }
        // The statement is already on its first row, so the loop reads that row before moving on.
        TSqlStatement &q = m_engine->LockOrderItems(flag, detailId, masterId);
        QStringList ids;
        do {
            ids << QString::number(q.largeInt(QStringLiteral("Detail_ID")));
            // Price and Item_Price must hold the same amount for each locked row.
            QCOMPARE(q.money(QStringLiteral("Price")), q.money(QStringLiteral("Item_Price")));
        } while (q.next());
        result = TOrderFunctionResult::Success(ids.join(u','));
    });
    QCOMPARE(outcome(r), expected);
}

void tst_Runner::capturedRowsOutliveTheOperation()
{
    addOrder(m_db, 10);
    addLine(m_db, 10, 1, m("5.5"));
    addLine(m_db, 10, 2, m("6"));
    TCapturedRecordset lines;
    const TOrderFunctionResult r = run([&](TOrderFunctionResult &result) {
        // capture() copies the rows, so they can be read after the statement and the operation are
        // gone.
        lines = m_engine->LockOrderItems(true, 0, 10).capture();
        result = TOrderFunctionResult::Success();
    });
    QCOMPARE(outcome(r), QStringLiteral("OK | Everything is OK"));
    QCOMPARE(lines.rowCount(), 2);
    // Column lookups on captured rows ignore case, as "item_taxedprice" shows.
    QVERIFY(lines.columnIndex(QStringLiteral("Item_TaxedPrice")) >= 0);
    QCOMPARE(TMoney::fromVariant(lines.value(0, QStringLiteral("item_taxedprice"))), m("5.5"));
    QCOMPARE(lines.value(1, QStringLiteral("Detail_ID")).toLongLong(), 2);
    // A NULL timestamp keeps its QDateTime type while being null.
    QCOMPARE(lines.value(0, QStringLiteral("Sent_DateTime")).typeId(), QMetaType::QDateTime);
    QVERIFY(lines.value(0, QStringLiteral("Sent_DateTime")).isNull());
    // Row 2 does not exist; reading it gives an invalid QVariant rather than an error.
    QVERIFY(!lines.value(2, 0).isValid());
}

// Runs the test case with a full application object.
QTEST_MAIN(tst_Runner)
#include "tst_runner.moc"
