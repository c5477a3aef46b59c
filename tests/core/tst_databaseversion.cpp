/*
 * Exercises the schema check a terminal runs at connect, against a real database. An empty
 * database gets the baseline and the upgrade, a database of the previous release is upgraded, and
 * a current one only receives the pieces re-applied at every connect: the end-of-day steps table,
 * add-on prices, the order lines' fillfactor and the read indexes. Helpers read back version rows,
 * batch rows, tables and the column shape. runCheck builds one TDatabaseVersionChecker per call
 * with a replaceable script source, a time limit and a counter for its after-check hook. The
 * failure tests expect an unchanged schema, data and version rows, a single upgrade between two
 * racing terminals, and a failed connect for a login without rights.
 */
#include "core/DatabaseSchema.h"
#include "core/DatabaseVersionUnit.h"
#include "support/TestDatabase.h"

#include <QAtomicInt>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>
#include <QtTest>

using Outcome = TSchemaCheckResult::Outcome;

namespace {

// The scripts as the checker reads them. This is runCheck's default source, and the failing
// sources wrap it for every script they leave unchanged.
QString realScript(const QString &name)
{
    return DatabaseSchema::scriptText(name);
}

// A database as a terminal of the previous release left it: the 4.5.0 schema only.
void applyBaselineOnly(QSqlDatabase &db)
{
    // The baseline runs in one transaction and is committed only after every statement succeeded.
    // A failing QVERIFY returns from this helper only, and the calling test goes on.
    QString error;
    QVERIFY(db.transaction());
    QVERIFY2(DatabaseSchema::runScript(db, realScript(TDatabaseVersionChecker::BaselineScriptName), &error),
             qPrintable(error));
    QVERIFY(db.commit());
}

void exec(QSqlDatabase &db, const QString &sql)
{
    // As in applyBaselineOnly, a failure returns from this helper only. The message carries the
    // driver's error and the SQL that failed.
    QSqlQuery q(db);
    QVERIFY2(q.exec(sql), qPrintable(q.lastError().text() + QLatin1String(" in ") + sql));
}

QStringList versions(QSqlDatabase &db)
{
    QSqlQuery q(db);
    // A missing table gives "<no table>" rather than an empty list, so a comparison with expected
    // versions fails visibly.
    if (!q.exec(QStringLiteral("SELECT Version FROM DatabaseVersion ORDER BY Version")))
        return {QStringLiteral("<no table>")};
    QStringList v;
    while (q.next())
        v << q.value(0).toString();
    return v;
}

int batchRows(QSqlDatabase &db)
{
    QSqlQuery q(db);
    // -1 when the table is missing or unreadable, which tells it apart from an existing table with
    // no rows.
    if (!q.exec(QStringLiteral("SELECT COUNT(*) FROM DatabaseBatches")) || !q.next())
        return -1;
    return q.value(0).toInt();
}

bool tableExists(QSqlDatabase &db, const QString &lowerName)
{
    QSqlQuery q(db);
    // Names are compared in lower case because PostgreSQL folds unquoted identifiers.
    // current_schema() limits the lookup to the schema this connection works in.
    q.prepare(QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() "
                             "AND table_name = ?"));
    q.addBindValue(lowerName);
    return q.exec() && q.next();
}

// Every column of every table and view, with its type: what "the schema" is for these tests.
QStringList schemaShape(QSqlDatabase &db)
{
    QSqlQuery q(db);
    // On a failed query the error text becomes the only entry, so any comparison of shapes fails
    // and shows why.
    if (!q.exec(QStringLiteral(
            "SELECT table_name || '.' || column_name || ' ' || data_type FROM information_schema.columns "
            "WHERE table_schema = current_schema() ORDER BY table_name, ordinal_position")))
        return {q.lastError().text()};
    QStringList shape;
    while (q.next())
        shape << q.value(0).toString();
    return shape;
}

// The real scripts, with the names asked for written down.
TDatabaseVersionChecker::TScriptSource recordingScripts(QStringList &asked)
{
    // asked is captured by reference, so the list must outlive every check that uses this source.
    // Names asked over several connects accumulate in order.
    return [&asked](const QString &name) {
        asked << name;
        return realScript(name);
    };
}

// afterChecks counts calls of the checker's after-check hook during one CheckDatabaseVersion.
struct TCheckRun {
    TSchemaCheckResult result;
    int afterChecks = 0;
};

TCheckRun runCheck(QSqlDatabase db, TDatabaseVersionChecker::TScriptSource source = realScript,
                   std::chrono::milliseconds limit = TDatabaseVersionChecker::DefaultTimeLimit)
{
    TCheckRun run;
    // The connection is moved into a checker that lives only for this call, so each call is a
    // fresh connect.
    TDatabaseVersionChecker checker(std::move(db));
    checker.setScriptSource(std::move(source));
    checker.setTimeLimit(limit);
    checker.setAfterCheck([&run] { ++run.afterChecks; });
    run.result = checker.CheckDatabaseVersion();
    return run;
}

} // namespace

class tst_DatabaseVersion : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void emptyDatabaseGetsBaselineAndUpgrade();
    void previousReleaseIsUpgraded();
    void missingVersionTableStartsAt380();
    void recordedBatchLeavesOtherVersionAlone();
    void endOfDayStepsTableAtEveryConnect();
    void addOnPricesAtEveryConnect();
    void linesFillFactorAtEveryConnect_data();
    void linesFillFactorAtEveryConnect();
    void readIndexesAtEveryConnect();
    void expectedVersionSkipsBatchCheck();
    void severalVersionRowsBecomeOne();
    void failedUpgradeChangesNothing_data();
    void failedUpgradeChangesNothing();
    void twoTerminalsUpgradeOnce();
    void checkWithoutRightsFailsTheConnect();
};

void tst_DatabaseVersion::emptyDatabaseGetsBaselineAndUpgrade()
{
    PELVORO_TEST_DATABASE(tdb);
    QSqlDatabase db = tdb->connect(QStringLiteral("check"));

    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const TCheckRun first = runCheck(db);
    QCOMPARE(first.result.outcome, Outcome::Upgraded);
    // An empty database is reported as found at "V 3.8.0", the same version given to a database
    // without a version table.
    QCOMPARE(first.result.versionFound, QStringLiteral("V 3.8.0"));
    QCOMPARE(first.afterChecks, 1);
    // After an upgrade there is exactly one version row, "5.0.0", without the "V " prefix the
    // older rows carry.
    QCOMPARE(versions(db), QStringList{QStringLiteral("5.0.0")});

    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("SELECT Batch_ID, Batch_Desc, Batch_Date FROM DatabaseBatches")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("Batch_From_4.5.0_To_5.0.0"));
    QCOMPARE(q.value(1).toString(), QStringLiteral("This DB batch will upgrade the database to version 5.0.0"));
    const QDateTime recorded = q.value(2).toDateTime();
    // A second of slack on each side of the recorded Batch_Date.
    QVERIFY2(recorded >= before && recorded <= QDateTime::currentDateTime().addSecs(1),
             qPrintable(recorded.toString()));
    QVERIFY(!q.next());
    // Both the baseline and the upgrade reached the database.
    QVERIFY(tableExists(db, QStringLiteral("ordersdetails")));
    QVERIFY(schemaShape(db).contains(QStringLiteral("ordersmaster.closing_locked_by character varying")));

    // A second connect finds the current version, and the batch row count stays at 1.
    const TCheckRun second = runCheck(db);
    QCOMPARE(second.result.outcome, Outcome::UpToDate);
    QCOMPARE(second.afterChecks, 1);
    QCOMPARE(batchRows(db), 1);
}

void tst_DatabaseVersion::previousReleaseIsUpgraded()
{
    PELVORO_TEST_DATABASE(tdb);
    QSqlDatabase db = tdb->connect(QStringLiteral("check"));
    applyBaselineOnly(db);
    // Precondition: the baseline lacks the column the upgrade adds, so finding it afterwards
    // proves the upgrade ran.
    QVERIFY(!schemaShape(db).contains(QStringLiteral("ordersmaster.closing_locked_by character varying")));

    const TCheckRun run = runCheck(db);
    QCOMPARE(run.result.outcome, Outcome::Upgraded);
    QCOMPARE(run.result.versionFound, QStringLiteral("V 4.5.0"));
    QCOMPARE(versions(db), QStringList{QStringLiteral("5.0.0")});
    QCOMPARE(batchRows(db), 1);
    QVERIFY(schemaShape(db).contains(QStringLiteral("ordersmaster.closing_locked_by character varying")));
    QVERIFY(tableExists(db, QStringLiteral("restaurantfees")));
}

void tst_DatabaseVersion::missingVersionTableStartsAt380()
{
    PELVORO_TEST_DATABASE(tdb);
    QSqlDatabase db = tdb->connect(QStringLiteral("check"));
    applyBaselineOnly(db);
    exec(db, QStringLiteral("DROP TABLE DatabaseVersion"));

    // A failing upgrade shows what the check itself did: the table with its first row, kept.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("failed and was rolled back")));
    // Only the upgrade script is replaced by a failing one. Every other script the check asks for
    // stays real.
    const TCheckRun failed = runCheck(db, [](const QString &name) {
        return name == TDatabaseVersionChecker::ScriptName ? QStringLiteral("SELECT * FROM no_such_table;")
                                                           : realScript(name);
    });
    QCOMPARE(failed.result.outcome, Outcome::UpgradeFailed);
    // The "V 3.8.0" row the check wrote for itself survives the rolled-back upgrade, and no batch
    // row exists, so the retry below starts from the same point.
    QCOMPARE(versions(db), QStringList{QStringLiteral("V 3.8.0")});
    QCOMPARE(batchRows(db), 0);

    const TCheckRun upgraded = runCheck(db);
    QCOMPARE(upgraded.result.outcome, Outcome::Upgraded);
    QCOMPARE(upgraded.result.versionFound, QStringLiteral("V 3.8.0"));
    QCOMPARE(versions(db), QStringList{QStringLiteral("5.0.0")});
}

void tst_DatabaseVersion::recordedBatchLeavesOtherVersionAlone()
{
    PELVORO_TEST_DATABASE(tdb);
    QSqlDatabase db = tdb->connect(QStringLiteral("check"));
    applyBaselineOnly(db);
    // A batch row written by hand with the upgrade's id marks the upgrade as done without its
    // schema changes.
    exec(db,
         QStringLiteral("INSERT INTO DatabaseBatches VALUES ('Batch_From_4.5.0_To_5.0.0', 'by hand', LOCALTIMESTAMP)"));
    const QStringList shape = schemaShape(db);

    // Two connects in a row must report the same thing and add nothing more the second time.
    for (int connect = 0; connect < 2; ++connect) {
        const TCheckRun run = runCheck(db);
        QCOMPARE(run.result.outcome, Outcome::BatchRecorded);
        QCOMPARE(run.afterChecks, 1);
        QCOMPARE(versions(db), QStringList{QStringLiteral("V 4.5.0")});
        QCOMPARE(batchRows(db), 1);
        // Only what the terminal keeps for itself was added: the tables of end-of-day steps and of kitchen chits,
        // and the add-on prices of order lines with the view of sold modifiers that reads them.
        QStringList now = schemaShape(db);
        // removeIf returns how many entries it removed, so "> 0" proves the connect added columns
        // of that table.
        QVERIFY(now.removeIf([](const QString &c) { return c.startsWith(QLatin1String("endofdaysteps.")); }) > 0);
        QVERIFY(now.removeIf([](const QString &c) { return c.startsWith(QLatin1String("kitchenchits.")); }) > 0);
        QVERIFY(now.removeAll(QStringLiteral("ordersdetails.addons_prices text")) == 1);
        QVERIFY(now.removeIf([](const QString &c) { return c.startsWith(QLatin1String("soldmodifiersview.")); }) > 0);
        // With the added columns taken away, the shape equals the snapshot: nothing else was
        // changed or removed.
        QCOMPARE(now, shape);
    }
}

void tst_DatabaseVersion::addOnPricesAtEveryConnect()
{
    // A database of this version made before order lines kept their add-on prices gets the column and the view
    // of sold modifiers at the next connect, with its version rows and its lines as they were.
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase db = tdb->connect(QStringLiteral("check"));
    QVERIFY(schemaShape(db).contains(QStringLiteral("ordersdetails.addons_prices text")));
    // The view goes first because it reads AddOns_Prices, and the column could not be dropped
    // while the view used it.
    exec(db, QStringLiteral("DROP VIEW SoldModifiersView"));
    exec(db, QStringLiteral("ALTER TABLE OrdersDetails DROP COLUMN AddOns_Prices"));
    // An older line naming add-on 7 with no recorded prices, matched by the add-on 7 row inserted
    // next.
    exec(db, QStringLiteral("INSERT INTO OrdersDetails (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Detail_ID, "
                            "Working_Date, AddOns_IDs, Item_Price) VALUES (1, 2, 3, 4, 5, '2025-03-01', '7', 2)"));
    exec(db, QStringLiteral("INSERT INTO MenusAddOns (Customer_ID, Restaurant_ID, AddOn_ID, AddOn_Name_PL, Price) "
                            "VALUES (1, 2, 7, 'Olives', 0.25)"));
    const QStringList before = versions(db);

    QStringList asked;
    const auto source = recordingScripts(asked);
    for (int connect = 0; connect < 2; ++connect) {
        // One recording source over both connects, so asked holds every name either connect asked
        // for.
        const TCheckRun run = runCheck(db, source);
        QCOMPARE(run.result.outcome, Outcome::UpToDate);
        QVERIFY(schemaShape(db).contains(QStringLiteral("ordersdetails.addons_prices text")));
        QCOMPARE(versions(db), before);
    }
    // Exactly one name over two connects: the second connect finds the column and asks for no
    // script.
    QCOMPARE(asked, QStringList{TDatabaseVersionChecker::AddOnPricesScriptName});
    // The older line, without recorded prices, counts the menu's price.
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("SELECT AddOn_Name_PL, Price FROM SoldModifiersView")) && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("Olives"));
    // The price comes from MenusAddOns, 0.25, because the line itself recorded none.
    QCOMPARE(q.value(1).toDouble(), 0.25);
}

void tst_DatabaseVersion::linesFillFactorAtEveryConnect_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("kept");
    QTest::addColumn<bool>("scriptRuns");

    // RESET clears the option, and the connect must put back fillfactor=90 by running its script.
    // An administrator's 70 must stay, and no script is asked for.
    QTest::newRow("made before the lines kept room") << "RESET (fillfactor)"
                                                     << "fillfactor=90" << true;
    QTest::newRow("an administrator's own") << "SET (fillfactor = 70)"
                                            << "fillfactor=70" << false;
}

void tst_DatabaseVersion::linesFillFactorAtEveryConnect()
{
    // The order lines' pages keep room for their updates in every database: a new one has it from its first
    // connect, one made before gets it at the next connect, with its version rows as they were; a fillfactor
    // set by hand stays.
    QFETCH(QString, setting);
    QFETCH(QString, kept);
    QFETCH(bool, scriptRuns);
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase db = tdb->connect(QStringLiteral("check"));
    // Reads the table's storage options as one comma-joined string, or "<no table>" when pg_class
    // has no such row.
    const auto options = [&db] {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT array_to_string(reloptions, ',') FROM pg_class WHERE oid = "
                              "'ordersdetails'::regclass"));
        return q.next() ? q.value(0).toString() : QStringLiteral("<no table>");
    };
    // A database made by applySchema already has fillfactor=90 before anything is changed.
    QCOMPARE(options(), QStringLiteral("fillfactor=90"));
    exec(db, QStringLiteral("ALTER TABLE OrdersDetails ") + setting);
    const QStringList before = versions(db);

    QStringList asked;
    const auto source = recordingScripts(asked);
    for (int connect = 0; connect < 2; ++connect) {
        const TCheckRun run = runCheck(db, source);
        QCOMPARE(run.result.outcome, Outcome::UpToDate);
        QCOMPARE(options(), kept);
        QCOMPARE(versions(db), before);
    }
    QCOMPARE(asked, scriptRuns ? QStringList{TDatabaseVersionChecker::LinesFillFactorScriptName} : QStringList());
}

void tst_DatabaseVersion::endOfDayStepsTableAtEveryConnect()
{
    // A database of this version made before the table existed gets it at the next connect, under the
    // schema lock, with its version rows as they were; a second connect finds it and changes nothing.
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase db = tdb->connect(QStringLiteral("check"));
    // The table is there after applySchema, so dropping it below simulates a database made before
    // it existed.
    QVERIFY(tableExists(db, QStringLiteral("endofdaysteps")));
    exec(db, QStringLiteral("DROP TABLE EndOfDaySteps"));
    const QStringList before = versions(db);
    const int batches = batchRows(db);

    QStringList asked;
    const auto source = recordingScripts(asked);
    for (int connect = 0; connect < 2; ++connect) {
        const TCheckRun run = runCheck(db, source);
        QCOMPARE(run.result.outcome, Outcome::UpToDate);
        QCOMPARE(run.afterChecks, 1);
        QVERIFY(tableExists(db, QStringLiteral("endofdaysteps")));
        QCOMPARE(versions(db), before);
        QCOMPARE(batchRows(db), batches);
    }
    // Only the supplement script is asked for, once, over both connects: the second connect finds
    // the table and does nothing.
    QCOMPARE(asked, QStringList{TDatabaseVersionChecker::SupplementScriptName});

    // Without the script the connect goes on; the next one tries again.
    exec(db, QStringLiteral("DROP TABLE EndOfDaySteps"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("end-of-day steps could not be created")));
    // Empty script text for every name: the check logs the warning, leaves the table absent and
    // still reports UpToDate.
    const TCheckRun missing = runCheck(db, [](const QString &) { return QString(); });
    QCOMPARE(missing.result.outcome, Outcome::UpToDate);
    QVERIFY(!tableExists(db, QStringLiteral("endofdaysteps")));
    // The next connect with the real scripts creates the table.
    QCOMPARE(runCheck(db).result.outcome, Outcome::UpToDate);
    QVERIFY(tableExists(db, QStringLiteral("endofdaysteps")));

    // A table made before the steps kept their state gets the state, its rows as they were; once only.
    exec(db, QStringLiteral("ALTER TABLE EndOfDaySteps DROP COLUMN Step_State, DROP COLUMN Sent_At"));
    // A row inserted while the state columns are missing. After the supplement it must keep
    // Last_Error, and the re-added columns read NULL.
    exec(db, QStringLiteral("INSERT INTO EndOfDaySteps (Customer_ID, Restaurant_ID, Outlet_ID, Working_Date, "
                            "Step_Name, Attempts, Last_Error) VALUES (1, 2, 3, '2024-05-01', 'Cost Voucher', 1, "
                            "'Ledger locked')"));
    asked.clear();
    for (int connect = 0; connect < 2; ++connect)
        QCOMPARE(runCheck(db, source).result.outcome, Outcome::UpToDate);
    // The supplement runs once to add the two columns back, and the second connect asks for
    // nothing.
    QCOMPARE(asked, QStringList{TDatabaseVersionChecker::SupplementScriptName});
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("SELECT Last_Error, Step_State IS NULL, Sent_At IS NULL FROM EndOfDaySteps")));
    QVERIFY(q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("Ledger locked"));
    QCOMPARE(q.value(1).toBool(), true);
    QCOMPARE(q.value(2).toBool(), true);
}

void tst_DatabaseVersion::readIndexesAtEveryConnect()
{
    // A database of this version made before the order reads had their indexes gets them at the next
    // connect, each as the baseline makes it, with its version and batch rows as they were; a second connect
    // changes nothing.
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase db = tdb->connect(QStringLiteral("check"));
    // Seven indexes; a missing one would make the count check below fail before anything is
    // dropped.
    const QStringList names{
        QStringLiteral("afterkitchenvoids_workingdate_index"), QStringLiteral("ordersdetails_master_index"),
        QStringLiteral("ordersdetails_workingdate_index"),     QStringLiteral("ordersmaster_unsettled_index"),
        QStringLiteral("orderspayments_master_index"),         QStringLiteral("orderspayments_workingdate_index"),
        QStringLiteral("reopenedorders_workingdate_index")};
    // Each index by its definition, so that one made at a connect must be the baseline's.
    const auto indexes = [&db, &names] {
        QSqlQuery q(db);
        q.exec(QStringLiteral("SELECT indexname, indexdef FROM pg_indexes WHERE schemaname = current_schema() AND "
                              "indexname IN ('%1') ORDER BY indexname")
                   .arg(names.join(QStringLiteral("', '"))));
        QStringList found;
        while (q.next())
            found << q.value(0).toString() + QStringLiteral(": ") + q.value(1).toString();
        return found;
    };
    // Snapshot of the baseline's definitions. The indexes made at a connect must match them name
    // for name and definition for definition.
    const QStringList all = indexes();
    QCOMPARE(all.size(), names.size());
    for (const QString &name : names)
        exec(db, QStringLiteral("DROP INDEX %1").arg(name));
    QVERIFY(indexes().isEmpty());
    const QStringList before = versions(db);
    const int batches = batchRows(db);
    for (int connect = 0; connect < 2; ++connect) {
        const TCheckRun run = runCheck(db);
        QCOMPARE(run.result.outcome, Outcome::UpToDate);
        QCOMPARE(indexes(), all);
        QCOMPARE(versions(db), before);
        QCOMPARE(batchRows(db), batches);
    }
    // Over a few days of lines, an order's lines are read by the order's index and a day's by the day's.
    exec(db, QStringLiteral("INSERT INTO OrdersDetails (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Detail_ID, "
                            "Working_Date) SELECT 1, 2, 3, g / 3, g, DATE '2024-05-01' + g / 1200 "
                            "FROM generate_series(1, 12000) g"));
    // The insert above makes lines g = 1 to 12000: Master_ID = g / 3 puts up to three lines on
    // each order, and Working_Date = 2024-05-01 + g / 1200 spreads them over eleven dates, about
    // 1200 per day. ANALYZE gives the planner statistics before the EXPLAINs.
    exec(db, QStringLiteral("ANALYZE OrdersDetails"));
    // The EXPLAIN rows are joined into one text, so one search finds the index name anywhere in
    // the plan.
    const auto plan = [&db](const QString &where) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("EXPLAIN SELECT * FROM OrdersDetails WHERE Customer_ID=1 AND Restaurant_ID=2 AND "
                              "Outlet_ID=3 AND ") +
               where);
        QString text;
        while (q.next())
            text += q.value(0).toString();
        return text;
    };
    // Master_ID = 4 matches g = 12, 13 and 14, three of 12000 lines, so the order's index is
    // expected.
    const QString order = plan(QStringLiteral("Master_ID=4"));
    QVERIFY2(order.contains(QLatin1String("ordersdetails_master_index")), qPrintable(order));
    // 2024-05-03 is g / 1200 = 2, that is g = 2400 to 3599, one day of 1200 lines, so the day's
    // index is expected.
    const QString day = plan(QStringLiteral("Working_Date >= '2024-05-03' AND Working_Date < '2024-05-04'"));
    QVERIFY2(day.contains(QLatin1String("ordersdetails_workingdate_index")), qPrintable(day));
}

void tst_DatabaseVersion::expectedVersionSkipsBatchCheck()
{
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase db = tdb->connect(QStringLiteral("check"));
    // Dropping DatabaseBatches makes any batch check visible, because that check would create the
    // table again.
    exec(db, QStringLiteral("DROP TABLE DatabaseBatches"));

    int scriptsAsked = 0;
    const TCheckRun run = runCheck(db, [&scriptsAsked](const QString &name) {
        ++scriptsAsked;
        return realScript(name);
    });
    QCOMPARE(run.result.outcome, Outcome::UpToDate);
    QCOMPARE(run.afterChecks, 1);
    // No script is asked for at all when the version row is already current.
    QCOMPARE(scriptsAsked, 0);
    // The batch check would have created its table again.
    QVERIFY(!tableExists(db, QStringLiteral("databasebatches")));
}

void tst_DatabaseVersion::severalVersionRowsBecomeOne()
{
    PELVORO_TEST_DATABASE(tdb);
    QSqlDatabase db = tdb->connect(QStringLiteral("check"));
    applyBaselineOnly(db);
    // A second, older version row. After the upgrade only one row, "5.0.0", remains.
    exec(db, QStringLiteral("INSERT INTO DatabaseVersion VALUES ('V 4.0.0')"));

    const TCheckRun run = runCheck(db);
    QCOMPARE(run.result.outcome, Outcome::Upgraded);
    QCOMPARE(versions(db), QStringList{QStringLiteral("5.0.0")});
}

void tst_DatabaseVersion::failedUpgradeChangesNothing_data()
{
    QTest::addColumn<QString>("upgradeScript");
    QTest::addColumn<int>("timeLimitMs");

    // The real upgrade script is read once here and reused by the rows that build on it.
    const QString real = realScript(TDatabaseVersionChecker::ScriptName);
    // The real steps run first and must be undone with the failing one.
    QTest::newRow("error after the real steps") << real + QStringLiteral("\nSELECT * FROM no_such_table;") << 300000;
    // An empty script text for the upgrade must fail the upgrade.
    QTest::newRow("script missing") << QString() << 300000;
    // pg_sleep(30) against a 2000 ms limit, so the upgrade is stopped by the time limit and must
    // be undone like an error.
    QTest::newRow("script over the time limit") << real + QStringLiteral("\nSELECT pg_sleep(30);") << 2000;
}

void tst_DatabaseVersion::failedUpgradeChangesNothing()
{
    QFETCH(QString, upgradeScript);
    QFETCH(int, timeLimitMs);

    PELVORO_TEST_DATABASE(tdb);
    QSqlDatabase db = tdb->connect(QStringLiteral("check"));
    applyBaselineOnly(db);
    // An order row written before the check, so the test can show that data survives both the
    // failed attempt and the retry.
    exec(db, QStringLiteral(
                 "INSERT INTO OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Order_Seq, "
                 "Order_Kind, Working_Date, Financial_Status) VALUES (1, 2, 3, 4, 1, 1, '2025-03-01', 'closed')"));
    const QStringList shape = schemaShape(db);

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("failed and was rolled back")));
    const TCheckRun failed = runCheck(
        db,
        [&upgradeScript](const QString &name) {
            return name == TDatabaseVersionChecker::ScriptName ? upgradeScript : realScript(name);
        },
        std::chrono::milliseconds(timeLimitMs));
    QCOMPARE(failed.result.outcome, Outcome::UpgradeFailed);
    QVERIFY(!failed.result.error.isEmpty());
    // The after-check hook still runs once after a failed upgrade, unlike a failed check.
    QCOMPARE(failed.afterChecks, 1);
    // The shape equals the snapshot, so no step of the upgrade stayed in place.
    QCOMPARE(schemaShape(db), shape);
    QCOMPARE(versions(db), QStringList{QStringLiteral("V 4.5.0")});
    QCOMPARE(batchRows(db), 0);
    QSqlQuery q(db);
    QVERIFY(q.exec(QStringLiteral("SELECT Financial_Status FROM OrdersMaster")) && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("closed"));

    // The next connect tries again.
    const TCheckRun retried = runCheck(db);
    // The retry uses the real scripts and upgrades, and the order row is still "closed"
    // afterwards.
    QCOMPARE(retried.result.outcome, Outcome::Upgraded);
    QCOMPARE(versions(db), QStringList{QStringLiteral("5.0.0")});
    QVERIFY(q.exec(QStringLiteral("SELECT Financial_Status FROM OrdersMaster")) && q.next());
    QCOMPARE(q.value(0).toString(), QStringLiteral("closed"));
}

void tst_DatabaseVersion::twoTerminalsUpgradeOnce()
{
    PELVORO_TEST_DATABASE(tdb);
    // Each thread opens its own connection from these parameters, because a QSqlDatabase
    // connection may only be used in the thread that created it.
    const TDbConnectionParams params = tdb->params();

    // Atomic because both threads' sources may count at the same time.
    QAtomicInt upgradesRun;
    // A slow upgrade, so that the second terminal arrives while the first one is still at it.
    const TDatabaseVersionChecker::TScriptSource source = [&upgradesRun](const QString &name) {
        if (name != TDatabaseVersionChecker::ScriptName)
            return realScript(name);
        upgradesRun.fetchAndAddOrdered(1);
        // The extra second of sleep keeps the first upgrade open while the other terminal arrives.
        return realScript(name) + QStringLiteral("\nSELECT pg_sleep(1);");
    };

    TSchemaCheckResult results[2];
    QThread *threads[2];
    for (int i = 0; i < 2; ++i) {
        // Each thread writes only its own slot of results, so the two never write the same memory.
        threads[i] = QThread::create([&, i] {
            const QString name = QStringLiteral("terminal-%1").arg(i);
            {
                QString error;
                QSqlDatabase db = DbConnection::open(name, params, &error);
                if (!db.isOpen()) {
                    results[i].error = error;
                } else {
                    TDatabaseVersionChecker checker(db);
                    checker.setScriptSource(source);
                    results[i] = checker.CheckDatabaseVersion();
                }
            }
            DbConnection::close(name);
        });
        threads[i]->start();
    }
    for (QThread *t : threads) {
        // A minute per thread; a check that never returns fails the test here instead of hanging
        // it.
        QVERIFY(t->wait(60000));
        delete t;
    }

    QList<Outcome> outcomes{results[0].outcome, results[1].outcome};
    // One Upgraded and one UpToDate, together with a single run of the upgrade script and one
    // batch row, show the terminals upgraded once between them.
    QVERIFY2(outcomes.contains(Outcome::Upgraded) && outcomes.contains(Outcome::UpToDate),
             qPrintable(results[0].error + QLatin1String(" / ") + results[1].error));
    QCOMPARE(upgradesRun.loadAcquire(), 1);
    QSqlDatabase db = tdb->connect(QStringLiteral("check"));
    QCOMPARE(batchRows(db), 1);
    QCOMPARE(versions(db), QStringList{QStringLiteral("5.0.0")});
}

void tst_DatabaseVersion::checkWithoutRightsFailsTheConnect()
{
    PELVORO_TEST_DATABASE(tdb);
    QSqlDatabase admin = tdb->connect(QStringLiteral("admin"));
    // A login that may connect but not create anything (the schema belongs to the database owner).
    const QString role = QStringLiteral("pelvoro_norights_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    const QString password = QUuid::createUuid().toString(QUuid::Id128);
    exec(admin, QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(role, password));
    // The guard closes the connection and drops the role even when a check below fails.
    auto dropRole = qScopeGuard([&] {
        DbConnection::close(QStringLiteral("norights"));
        QSqlQuery(admin).exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(role));
    });

    TDbConnectionParams params = tdb->params();
    params.user = role;
    params.password = password;
    QString error;
    QSqlDatabase db = DbConnection::open(QStringLiteral("norights"), params, &error);
    QVERIFY2(db.isOpen(), qPrintable(error));

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("schema check failed: .*permission denied")));
    const TCheckRun run = runCheck(db);
    // A check that cannot even read or create its tables is CheckFailed. The connect may not
    // continue, the after-check hook never runs, and no version table is left behind.
    QCOMPARE(run.result.outcome, Outcome::CheckFailed);
    QVERIFY2(run.result.error.contains(QLatin1String("permission denied")), qPrintable(run.result.error));
    QVERIFY(!run.result.connectMayContinue());
    QCOMPARE(run.afterChecks, 0);
    QVERIFY(!tableExists(admin, QStringLiteral("databaseversion")));
}

QTEST_GUILESS_MAIN(tst_DatabaseVersion)
#include "tst_databaseversion.moc"
