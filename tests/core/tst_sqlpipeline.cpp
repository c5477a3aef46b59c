/*
 * Exercises TSqlPipeline and TSqlStatement against a live PostgreSQL database that TestDatabase
 * provides. Reads and writes are queued on statements and reach the server only when a result is
 * needed, a plain exec runs, or the pipeline commits; batches() counts those round trips.
 * initTestCase opens one named connection and creates Probe, and init puts it back to rows
 * (1,'one') and (2,'two') outside any transaction before each test. Statements made through keep()
 * live until the next init, so references to them stay usable after their pipeline's scope ends.
 * Later tests cover statements prepared again after DEALLOCATE ALL or a changed table, and rows
 * captured into TCapturedRecordset.
 */
#include "core/DbConnection.h"
#include "core/PgConnection.h"
#include "core/SqlPipeline.h"
#include "core/SqlStatement.h"
#include "support/TestDatabase.h"

#include <QSqlQuery>
#include <QtTest>
#include <optional>
#include <stdexcept>

// Statements sent in batches: what a batch answers, in which order its failures count, and what never
// reaches the server.
class tst_SqlPipeline : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs initTestCase once before all tests, init before each test, and cleanupTestCase
    // once after the last.
    void initTestCase();
    void init();
    void cleanupTestCase();

    void readsAndWritesInTwoBatches();
    void execTakesTheQueueAlong();
    // Each _data slot supplies the rows for the test of the same name, which reads them with
    // QFETCH.
    void firstFailureInQueueOrderCounts_data();
    void firstFailureInQueueOrderCounts();
    void refusedRowCountKeepsTheCommitBack();
    void guardedWriteOutsideABatch();
    void oneWriteKeptToOtherCounts();
    void unsentStatementsNeverRun();
    void forgottenStatementsArePreparedAgain();
    void readsBehindTheCommit_data();
    void readsBehindTheCommit();
    void statementsOfAChangedTableArePreparedAgain();
    void capturedRowsReadAsTheStatementReads_data();
    void capturedRowsReadAsTheStatementReads();
    void rowsTakenOneByOneFailAsTheStatementFails();

private:
    // Counts Probe rows matching a condition spliced into the SQL as written; -1 means the query
    // failed, distinct from a real count of 0.
    int rows(const QString &where = QStringLiteral("TRUE"));
    // Returns a statement owned by the fixture, so it outlives the block or lambda that made it.
    TSqlStatement &keep(const QString &sql, const TDatabaseParameters &parameters = {});

    // Stays null when no database can be made, and then every test is skipped.
    std::unique_ptr<TestDatabase> m_tdb;
    QSqlDatabase m_db;
    // Held through unique_ptr so each statement keeps its address when the vector grows; keep()
    // hands out references that must not move.
    std::vector<std::unique_ptr<TSqlStatement>> m_statements;
};

void tst_SqlPipeline::initTestCase()
{
    QString why;
    // On failure create() returns null and puts the reason in why.
    m_tdb = TestDatabase::create(&why);
    // Skipping in initTestCase skips the whole test case, not just this slot.
    if (!m_tdb)
        QSKIP(qPrintable(why));
    QString error;
    // The name "pipeline" is the one cleanupTestCase closes.
    m_db = DbConnection::open(QStringLiteral("pipeline"), m_tdb->params(), &error);
    QVERIFY2(m_db.isOpen(), qPrintable(error));
    QSqlQuery q(m_db);
    // Id is a primary key, so inserting an Id already present fails; readsBehindTheCommit uses
    // this to make a write fail.
    QVERIFY(q.exec(QStringLiteral("CREATE TABLE Probe (Id INTEGER PRIMARY KEY, Note VARCHAR(20))")));
}

void tst_SqlPipeline::init()
{
    // Statements from the previous test are destroyed first; as unsentStatementsNeverRun shows,
    // this also removes any still waiting in a queue.
    m_statements.clear();
    // A test that stops early can leave a transaction open or aborted; it is rolled back so the
    // reset below runs outside it and takes effect at once.
    if (DbTransactionState(m_db) != TDbTransactionState::Idle)
        DbRollbackTransaction(m_db);
    QSqlQuery(m_db).exec(QStringLiteral("DELETE FROM Probe"));
    QSqlQuery(m_db).exec(QStringLiteral("INSERT INTO Probe VALUES (1, 'one'), (2, 'two')"));
}

void tst_SqlPipeline::cleanupTestCase()
{
    m_statements.clear();
    // The fixture gives up its handle before the connection of that name is closed.
    m_db = QSqlDatabase();
    DbConnection::close(QStringLiteral("pipeline"));
}

int tst_SqlPipeline::rows(const QString &where)
{
    QSqlQuery q(m_db);
    // && short-circuits, so next() runs only when exec() succeeded, and value(0) only when a row
    // came back.
    return q.exec(QStringLiteral("SELECT COUNT(*) FROM Probe WHERE ") + where) && q.next() ? q.value(0).toInt() : -1;
}

TSqlStatement &tst_SqlPipeline::keep(const QString &sql, const TDatabaseParameters &parameters)
{
    m_statements.push_back(std::make_unique<TSqlStatement>(m_db, sql, parameters));
    return *m_statements.back();
}

// Reads are answered together in one batch, writes with a row count wait for the commit, and the
// commit sends them in a second batch.
void tst_SqlPipeline::readsAndWritesInTwoBatches()
{
    {
        // begin() sends nothing by itself; batches() is still 0 below.
        TSqlPipeline pipeline(m_db);
        pipeline.begin();
        QVERIFY(pipeline.inTransaction());
        TSqlStatement &first = keep(QStringLiteral("SELECT Note FROM Probe WHERE Id=:Id FOR UPDATE"),
                                    {TDatabaseParameter::Integer(QStringLiteral("Id"), 1)})
                                   .queue();
        TSqlStatement &count = keep(QStringLiteral("SELECT COUNT(*) AS N FROM Probe")).queue();
        // Moves row 2 to Id 12, so RETURNING gives 12; the later UPDATE names Id 12 and so sees
        // this write.
        TSqlStatement &draw = keep(QStringLiteral("UPDATE Probe SET Id=Id+10 WHERE Id=2 RETURNING Id")).queue();
        QCOMPARE(pipeline.batches(), 0);
        // The first next() sends all three queued statements; batches() stays 1 while the other
        // two are read.
        QVERIFY(first.next());
        QCOMPARE(pipeline.batches(), 1);
        QCOMPARE(first.text(QStringLiteral("Note")), QStringLiteral("one"));
        QVERIFY(count.next());
        QCOMPARE(count.integer(QStringLiteral("N")), 2);
        QVERIFY(draw.next());
        QCOMPARE(draw.integer(QStringLiteral("Id")), 12);
        QCOMPARE(pipeline.batches(), 1);

        // In a begun pipeline exec with a row count is queued rather than run, as the unchanged
        // batch count below shows; the callback runs only when the count differs, so these throws
        // stay silent.
        keep(QStringLiteral("INSERT INTO Probe VALUES (3, 'three')")).exec(1, [](int n) {
            throw std::runtime_error(std::to_string(n));
        });
        // Rows 1 and 12 both match, 2 rows as expected, so the callback is not called.
        keep(QStringLiteral("UPDATE Probe SET Note='changed' WHERE Id IN (1, 12)")).exec(2, [](int n) {
            throw std::runtime_error(std::to_string(n));
        });
        QCOMPARE(pipeline.batches(), 1);
        // An empty string from commit() means success; the two queued writes go out in the second
        // batch.
        QCOMPARE(pipeline.commit(), QString());
        QCOMPARE(pipeline.batches(), 2);
        QVERIFY(!pipeline.inTransaction());
    }
    QCOMPARE(DbTransactionState(m_db), TDbTransactionState::Idle);
    // Two starting rows plus the insert give 3; both updated rows read 'changed'.
    QCOMPARE(rows(), 3);
    QCOMPARE(rows(QStringLiteral("Note='changed'")), 2);
}

// A plain exec() sends the queued INSERT with it, so the count sees 3 rows, in one batch.
void tst_SqlPipeline::execTakesTheQueueAlong()
{
    TSqlPipeline pipeline(m_db);
    pipeline.begin();
    keep(QStringLiteral("INSERT INTO Probe VALUES (5, 'five')")).queue();
    TSqlStatement &count = keep(QStringLiteral("SELECT COUNT(*) AS N FROM Probe")).exec();
    QCOMPARE(pipeline.batches(), 1);
    QVERIFY(count.next());
    QCOMPARE(count.integer(QStringLiteral("N")), 3);
    QCOMPARE(DbTransactionState(m_db), TDbTransactionState::Active);
    // The transaction is still Active here; the direct rollback below is what undoes the INSERT
    // that already ran.
    pipeline.discard();
    QCOMPARE(DbRollbackTransaction(m_db), QString());
    QCOMPARE(rows(), 2);
}

// Each row queues two writes expecting one row each; only the first failure in queue order is
// raised.
void tst_SqlPipeline::firstFailureInQueueOrderCounts_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<QString>("raised");
    // Id 99 does not exist, so 0 rows change and the callback throws "refused 0".
    const QString refused = QStringLiteral("UPDATE Probe SET Note='x' WHERE Id=99");
    // Fails on the server with a division by zero, which aborts the transaction.
    const QString broken = QStringLiteral("UPDATE Probe SET Id=Id/0 WHERE Id=1");
    QTest::newRow("refusal, then server error") << refused << broken << "refused 0";
    QTest::newRow("server error, then refusal") << broken << refused << "division by zero";
    // With no WHERE both rows change, so the callback gets 2.
    QTest::newRow("refusal of two rows") << QStringLiteral("UPDATE Probe SET Note='x'") << broken << "refused 2";
}

// The failure comes out of after.next(), which sends the batch; it is an EDatabaseError for a
// server failure or the callback's runtime_error for a refusal.
void tst_SqlPipeline::firstFailureInQueueOrderCounts()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(QString, raised);
    const auto refuse = [](int n) { throw std::runtime_error("refused " + std::to_string(n)); };
    {
        TSqlPipeline pipeline(m_db);
        pipeline.begin();
        // Both exec calls only queue, because the pipeline has begun.
        keep(first).exec(1, refuse);
        keep(second).exec(1, refuse);
        TSqlStatement &after = keep(QStringLiteral("INSERT INTO Probe VALUES (7, 'after') RETURNING Id")).queue();
        QString what;
        try {
            after.next();
        } catch (const EDatabaseError &e) {
            what = e.message();
        } catch (const std::runtime_error &e) {
            what = QString::fromUtf8(e.what());
        }
        QCOMPARE(what, raised);
        // Every row includes the dividing UPDATE, so the server has aborted the transaction
        // whatever message won.
        QCOMPARE(DbTransactionState(m_db), TDbTransactionState::Aborted);
    }
    QCOMPARE(DbRollbackTransaction(m_db), QString());
    QCOMPARE(rows(QStringLiteral("Note='x' OR Id=7")), 0);
}

// A refused count makes commit() throw, the pipeline stays begun and the server transaction is
// aborted, so nothing is committed.
void tst_SqlPipeline::refusedRowCountKeepsTheCommitBack()
{
    {
        TSqlPipeline pipeline(m_db);
        pipeline.begin();
        keep(QStringLiteral("INSERT INTO Probe VALUES (8, 'eight')")).queue();
        // No row has Id 99: 0 rows against 1 expected.
        keep(QStringLiteral("UPDATE Probe SET Note='gone' WHERE Id=99")).exec(1, [](int n) {
            throw std::runtime_error("refused " + std::to_string(n));
        });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, pipeline.commit());
        QVERIFY(pipeline.begun());
        QCOMPARE(DbTransactionState(m_db), TDbTransactionState::Aborted);
    }
    QCOMPARE(DbRollbackTransaction(m_db), QString());
    // The queued INSERT ran, but the rollback removes row 8.
    QCOMPARE(rows(QStringLiteral("Id=8")), 0);
}

// Without a pipeline, exec with a count runs at once; this callback records the count instead of
// throwing, so the update of both rows stands.
void tst_SqlPipeline::guardedWriteOutsideABatch()
{
    int told = -1;
    TSqlStatement(m_db, QStringLiteral("UPDATE Probe SET Note='both'")).exec(1, [&told](int n) { told = n; });
    // Both Probe rows were updated, so the callback gets 2 rather than the expected 1.
    QCOMPARE(told, 2);
    QCOMPARE(rows(QStringLiteral("Note='both'")), 2);
}

void tst_SqlPipeline::oneWriteKeptToOtherCounts()
{
    // The same text, prepared on the connection as a plain write and as writes kept to two counts: each
    // run counts against its own number.
    const QString write = QStringLiteral("UPDATE Probe SET Note=Note || '+'");
    // A negative expected count queues the write with no count. Each run uses its own pipeline,
    // which ends when the lambda returns.
    const auto run = [&](int expected) {
        QString told;
        TSqlPipeline pipeline(m_db);
        pipeline.begin();
        if (expected < 0)
            keep(write).queue();
        else
            keep(write).exec(expected, [](int n) { throw std::runtime_error("refused " + std::to_string(n)); });
        try {
            told = pipeline.commit();
        } catch (const std::runtime_error &e) {
            told = QString::fromUtf8(e.what());
            // A refused run leaves the transaction aborted, so it is rolled back before the next
            // run begins.
            DbRollbackTransaction(m_db);
        }
        return told;
    };
    // Trace: runs with 2, with no count, and with 2 again succeed and each append '+'; the runs
    // with 1 and 3 see 2 rows, throw and roll back; both notes end in '+++'.
    QCOMPARE(run(2), QString());
    QCOMPARE(run(1), QStringLiteral("refused 2"));
    QCOMPARE(run(-1), QString());
    QCOMPARE(run(2), QString());
    QCOMPARE(run(3), QStringLiteral("refused 2"));
    QCOMPARE(rows(QStringLiteral("Note LIKE '%+++'")), 2);
}

// Queued statements that are discarded, destroyed, or still waiting when the pipeline goes away
// never reach the server.
void tst_SqlPipeline::unsentStatementsNeverRun()
{
    {
        TSqlPipeline pipeline(m_db);
        keep(QStringLiteral("INSERT INTO Probe VALUES (9, 'nine')")).queue();
        // discard() empties the queue, so the flush after it sends no batch.
        pipeline.discard();
        pipeline.flush();
        QCOMPARE(pipeline.batches(), 0);
        // A statement that goes away before its batch leaves it too.
        {
            TSqlStatement(m_db, QStringLiteral("INSERT INTO Probe VALUES (10, 'ten')")).queue();
        }
        QVERIFY(!pipeline.hasQueued());
        // Still queued when the pipeline's scope ends; the row count afterwards shows it never
        // ran.
        keep(QStringLiteral("INSERT INTO Probe VALUES (11, 'eleven')")).queue();
    }
    QCOMPARE(rows(QStringLiteral("Id IN (9, 10, 11)")), 0);
}

void tst_SqlPipeline::forgottenStatementsArePreparedAgain()
{
    // Each call keeps a new statement with the same text and bound Id, and reads it through the
    // pipeline; an empty string means no row.
    const auto note = [this](int id) {
        TSqlStatement &q = keep(QStringLiteral("SELECT Note FROM Probe WHERE Id=:Id"),
                                {TDatabaseParameter::Integer(QStringLiteral("Id"), id)})
                               .queue();
        return q.next() ? q.text(QStringLiteral("Note")) : QString();
    };
    TSqlPipeline pipeline(m_db);
    QCOMPARE(note(1), QStringLiteral("one"));
    // Drops every statement this connection prepared on the server.
    QSqlQuery(m_db).exec(QStringLiteral("DEALLOCATE ALL"));
    // Outside a transaction a batch of reads is simply sent again.
    QCOMPARE(note(2), QStringLiteral("two"));
    // Inside one the failure is the transaction's; the statement is prepared again afterwards.
    QSqlQuery(m_db).exec(QStringLiteral("DEALLOCATE ALL"));
    pipeline.begin();
    // Inside the transaction the missing prepared statement fails and the error is raised.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, note(1));
    QCOMPARE(DbRollbackTransaction(m_db), QString());
    // After the rollback the same text is prepared again and reads normally.
    QCOMPARE(note(1), QStringLiteral("one"));
}

void tst_SqlPipeline::readsBehindTheCommit_data()
{
    // What goes wrong, if anything: nothing, the second read, or the write before the COMMIT.
    QTest::addColumn<QString>("failing");
    // An empty string makes neither the write nor the read fail.
    QTest::newRow("all well") << QString();
    QTest::newRow("a read fails") << QStringLiteral("read");
    // Inserting Id 1, which already exists, breaks the primary key before the COMMIT.
    QTest::newRow("the write fails") << QStringLiteral("write");
}

// The callable passed to commit() queues reads after the COMMIT, and all of them go in the same
// single batch as the write.
void tst_SqlPipeline::readsBehindTheCommit()
{
    // Reads queued behind a COMMIT go in its batch and see what it committed; a failure among them is theirs
    // alone, and a transaction that does not commit leaves them with a failure of their own.
    QFETCH(QString, failing);
    // Raw pointers into statements that keep() owns; they stay valid after the pipeline's scope
    // ends.
    TSqlStatement *count = nullptr;
    TSqlStatement *broken = nullptr;
    TSqlStatement *after = nullptr;
    QString commitError;
    bool raised = false;
    {
        TSqlPipeline pipeline(m_db);
        pipeline.begin();
        // Either a new row 3 or a duplicate Id 1, by data row.
        keep(failing == QLatin1String("write") ? QStringLiteral("INSERT INTO Probe VALUES (1, 'taken')")
                                               : QStringLiteral("INSERT INTO Probe VALUES (3, 'three')"))
            .queue();
        try {
            commitError = pipeline.commit([&] {
                count = &keep(QStringLiteral("SELECT COUNT(*) AS N FROM Probe")).queue();
                // "read" makes this read divide by zero after the commit.
                broken = &keep(failing == QLatin1String("read") ? QStringLiteral("SELECT 1 / 0 AS N")
                                                                : QStringLiteral("SELECT 1 AS N"))
                              .queue();
                after = &keep(QStringLiteral("SELECT Note FROM Probe WHERE Id = 3")).queue();
            });
        } catch (const EDatabaseError &) {
            raised = true;
        }
        QCOMPARE(pipeline.batches(), 1);
    }
    // ran() holds for every queued read even when the write or a read failed.
    QVERIFY(count->ran() && broken->ran() && after->ran());
    if (failing == QLatin1String("write")) {
        QVERIFY(raised);
        // The failed transaction waits for its rollback, as the engine makes it.
        QCOMPARE(DbTransactionState(m_db), TDbTransactionState::Aborted);
        QCOMPARE(DbRollbackTransaction(m_db), QString());
        QCOMPARE(rows(), 2);
        // Reads behind a failed COMMIT raise their own error, both on next() and on capture().
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, count->next());
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, after->capture());
        return;
    }
    QVERIFY(!raised);
    QCOMPARE(commitError, QString());
    QCOMPARE(DbTransactionState(m_db), TDbTransactionState::Idle);
    QCOMPARE(rows(), 3);
    // The count sees the committed row 3: 2 + 1 = 3.
    QVERIFY(count->next());
    QCOMPARE(count->integer(QStringLiteral("N")), 3);
    if (failing == QLatin1String("read")) {
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, broken->next());
        // The read after it was cut short with it.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, after->next());
    } else {
        QVERIFY(broken->next());
        QVERIFY(after->next());
        QCOMPARE(after->text(QStringLiteral("Note")), QStringLiteral("three"));
    }
}

// A column added to a table (an upgrade run by another terminal) changes what a prepared "SELECT *" returns, which
// the server then refuses to run: the statement is prepared again, alone and in a batch, instead of failing on this
// connection until it is opened again.
void tst_SqlPipeline::statementsOfAChangedTableArePreparedAgain()
{
    // The pipeline is made only when batched is true, so the same statement runs alone or in a
    // batch. The statement is destroyed when the lambda returns; -1 means no row.
    const auto columns = [this](bool batched, int id) {
        std::optional<TSqlPipeline> pipeline;
        if (batched)
            pipeline.emplace(m_db);
        TSqlStatement q(m_db, QStringLiteral("SELECT * FROM Probe WHERE Id=:Id"),
                        {TDatabaseParameter::Integer(QStringLiteral("Id"), id)});
        q.queue();
        return q.next() ? q.columnCount() : -1;
    };
    // A second session, so the schema change comes from outside the connection under test.
    QSqlDatabase other = m_tdb->connect(QStringLiteral("upgrading terminal"));
    for (const bool batched : {false, true}) {
        const int before = columns(batched, 1);
        // Each pass adds a column with a different name, so the count must rise by one each time.
        QVERIFY(QSqlQuery(other).exec(QStringLiteral("ALTER TABLE Probe ADD COLUMN Extra_%1 INTEGER").arg(batched)));
        QCOMPARE(columns(batched, 2), before + 1);
    }
    // Inside a transaction the failure is the transaction's; the statement is prepared again afterwards.
    const int before = columns(false, 1);
    QVERIFY(QSqlQuery(other).exec(QStringLiteral("ALTER TABLE Probe ADD COLUMN Extra_In_Transaction INTEGER")));
    QCOMPARE(DbBeginTransaction(m_db), QString());
    // Inside a transaction the changed result raises an error instead of being prepared again.
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, columns(false, 1));
    QCOMPARE(DbRollbackTransaction(m_db), QString());
    // After the rollback the statement is prepared again and returns the extra column.
    QCOMPARE(columns(false, 1), before + 1);
}

void tst_SqlPipeline::capturedRowsReadAsTheStatementReads_data()
{
    QTest::addColumn<bool>("oneByOne");
    QTest::newRow("captured after the run") << false;
    QTest::newRow("taken a row at a time") << true;
}

// Rows captured from a run must match what next() and value() read from the same statement, cell
// by cell, in type, null flag and value.
void tst_SqlPipeline::capturedRowsReadAsTheStatementReads()
{
    QFETCH(bool, oneByOne);
    // Every kind of column, with and without a value: the captured rows read each cell when it is asked for.
    std::optional<TSqlStatement> statement;
    // Columns cover boolean, smallint, integer, bigint, float8, numeric, date, time, timestamp,
    // text, and an integer and a date that are null when n = 2.
    statement.emplace(m_db,
                      QStringLiteral("SELECT n % 2 = 0 AS b, n::smallint AS s, n AS i, n::bigint * 4000000000 AS l, "
                                     "n / 4.0::float8 AS f, (n * 1.125)::numeric(18,3) AS d, "
                                     "DATE '2024-05-30' + n AS day, TIME '13:45:10.250' AS t, "
                                     "TIMESTAMP '2024-05-30 21:07:08.123456' + n * INTERVAL '1 day' AS stamp, "
                                     "'Layla ' || n || ' ليلى' AS name, "
                                     "CASE WHEN n = 2 THEN NULL ELSE n END AS maybe, "
                                     "CASE WHEN n = 2 THEN NULL ELSE DATE '2024-01-01' END AS maybe_day "
                                     "FROM generate_series(1, 3) AS n ORDER BY n"));
    // exec() returns the statement itself, so capture() reads from the run just made.
    const TCapturedRecordset rows = oneByOne ? statement->execAndCapture() : statement->exec().capture();
    if (oneByOne)
        statement->exec(); // to read the same rows through the statement
    QCOMPARE(rows.rowCount(), 3);
    QCOMPARE(rows.columnCount(), 12);
    // The alias is lower-case d, so looking it up as "D" shows name lookup ignores case.
    QCOMPARE(rows.columnKind(rows.columnIndex(QStringLiteral("D"))), TSqlColumnKind::Decimal);
    QCOMPARE(rows.columnKind(rows.columnIndex(QStringLiteral("stamp"))), TSqlColumnKind::DateTime);
    for (int row = 0; row < 3; ++row) {
        QVERIFY(statement->next());
        for (int column = 0; column < rows.columnCount(); ++column) {
            const QVariant captured = rows.value(row, column);
            const QVariant read = statement->value(column);
            QCOMPARE(captured.typeId(), read.typeId());
            QCOMPARE(captured.isNull(), read.isNull());
            QCOMPARE(captured, read);
        }
    }
    QVERIFY(!statement->next());
    // For n = 2: 2 × 1.125 = 2.25, kept at the numeric's scale 3 as "2.250".
    QCOMPARE(rows.value(1, QStringLiteral("d")).toString(), QStringLiteral("2.250"));
    // Row 0 is n = 1, one day after the literal, read as local time and truncated to milliseconds.
    QCOMPARE(rows.value(0, QStringLiteral("stamp")).toDateTime(),
             QDateTime(QDate(2024, 5, 31), QTime(21, 7, 8, 123), Qt::LocalTime));
    QVERIFY(rows.value(1, QStringLiteral("maybe")).isNull());
    // The null cell keeps the column's date type.
    QCOMPARE(rows.value(1, QStringLiteral("maybe_day")).typeId(), QMetaType::QDate);

    // The rows outlive their statement, run again or gone; copies read the same, and rows appended come after.
    TCapturedRecordset copy = rows;
    // The statement is run again and destroyed before the captured rows are read, so they do not
    // depend on it.
    statement->exec();
    statement.reset();
    // Fills only b and s; every other cell of the new row is null.
    copy.appendRow({true, 9});
    QCOMPARE(copy.rowCount(), 4);
    QCOMPARE(rows.rowCount(), 3);
    QCOMPARE(copy.value(2, QStringLiteral("name")).toString(), QStringLiteral("Layla 3 ليلى"));
    QCOMPARE(copy.value(3, QStringLiteral("s")).toInt(), 9);
    QVERIFY(copy.value(3, QStringLiteral("name")).isNull());
    // Row 4 and column 12 lie past the end (4 rows, 12 columns) and give an invalid QVariant, not
    // a null.
    QVERIFY(!copy.value(4, 0).isValid());
    QVERIFY(!copy.value(0, 12).isValid());
    // For n = 3: 3 × 4000000000 = 12000000000, past the 32-bit range, so it needs bigint.
    QCOMPARE(rows.value(2, QStringLiteral("l")).toLongLong(), 12000000000LL);

    // Rows picked from results, in another order, repeated and without the last column, read as they read there;
    // a row appended by hand among them is taken as well.
    QStringList names;
    QList<TSqlColumnKind> kinds;
    // Stops one short, dropping the last column, maybe_day.
    for (int column = 0; column + 1 < rows.columnCount(); ++column) {
        names << rows.columnName(column);
        kinds << rows.columnKind(column);
    }
    // Has names and kinds but no rows; picked() takes its columns from it.
    const TCapturedRecordset shape(names, kinds);
    // Picks mix both recordsets, repeat a row, include copy's hand-appended row 3, and one pick is
    // empty, giving 0 rows.
    const QList<QList<TCapturedRecordset::TRowSource>> picks = {
        {{&rows, 2}, {&rows, 0}, {&copy, 1}, {&rows, 2}},
        {{&rows, 1}, {&copy, 3}, {&rows, 0}},
        {},
    };
    for (const QList<TCapturedRecordset::TRowSource> &pick : picks) {
        const TCapturedRecordset picked = TCapturedRecordset::picked(shape, pick);
        QCOMPARE(picked.columnCount(), shape.columnCount());
        QCOMPARE(picked.rowCount(), pick.size());
        for (int row = 0; row < pick.size(); ++row) {
            for (int column = 0; column < shape.columnCount(); ++column) {
                const QVariant taken = picked.value(row, column);
                // Column indexes match the source because the shape's columns are its first
                // columns in the same order.
                const QVariant there = pick[row].from->value(pick[row].row, column);
                QCOMPARE(taken.typeId(), there.typeId());
                QCOMPARE(taken.isNull(), there.isNull());
                QCOMPARE(taken, there);
                QVERIFY(picked.sameValue(row, column, *pick[row].from, pick[row].row, column));
            }
        }
    }
}

// Rows n = 1 and 2 come back (5 and 10) before n = 3 divides by zero.
void tst_SqlPipeline::rowsTakenOneByOneFailAsTheStatementFails()
{
    // A failure after some rows came: the rows are dropped and the server's message raised, as exec() raises it.
    const QString sql = QStringLiteral("SELECT n, 10 / (3 - n) AS share FROM generate_series(1, 5) AS n");
    QString execMessage, takenMessage;
    try {
        TSqlStatement(m_db, sql).exec();
    } catch (const EDatabaseError &e) {
        execMessage = e.message();
    }
    try {
        TSqlStatement(m_db, sql).execAndCapture();
    } catch (const EDatabaseError &e) {
        takenMessage = e.message();
    }
    QVERIFY(execMessage.contains(QStringLiteral("division by zero")));
    QCOMPARE(takenMessage, execMessage);
    // The connection goes on; no rows, and a statement that is not a query, come back empty.
    TSqlStatement none(m_db, QStringLiteral("SELECT Id, Note FROM Probe WHERE Id < 0"));
    // No rows still gives the statement's two columns.
    const TCapturedRecordset empty = none.execAndCapture();
    QCOMPARE(empty.rowCount(), 0);
    QCOMPARE(empty.columnCount(), 2);
    // A statement that returns no rows is captured as 0 rows.
    QCOMPARE(TSqlStatement(m_db, QStringLiteral("UPDATE Probe SET Note = Note")).execAndCapture().rowCount(), 0);
    // The statements a connection prepared are gone (another program's DEALLOCATE ALL): prepared again.
    TSqlStatement probe(m_db, QStringLiteral("SELECT Note FROM Probe ORDER BY Id"));
    QCOMPARE(probe.execAndCapture().rowCount(), 2);
    // Run through a TSqlStatement, the same as any other; probe's prepared statement is gone from
    // the server afterwards.
    TSqlStatement(m_db, QStringLiteral("DEALLOCATE ALL")).exec();
    const TCapturedRecordset again = probe.execAndCapture();
    QCOMPARE(again.rowCount(), 2);
    QCOMPARE(again.value(1, 0).toString(), QStringLiteral("two"));
    // In a batch the rows come with the batch.
    TSqlPipeline pipeline(m_db);
    TSqlStatement batched(m_db, QStringLiteral("SELECT Note FROM Probe ORDER BY Id"));
    QCOMPARE(batched.execAndCapture().value(0, 0).toString(), QStringLiteral("one"));
}

// Makes a main() with a QCoreApplication; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_SqlPipeline)
#include "tst_sqlpipeline.moc"
