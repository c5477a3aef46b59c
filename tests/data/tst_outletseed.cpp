// The demo seed as scripts/run uses it: the real tool on the real demo outlet file.

#include "core/SchemaCatalogue.h"
#include "support/TestDatabase.h"
#include "support/SourceTree.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>

using namespace SchemaCatalogue;

namespace {

// Resolved once from the source tree. Every run uses this file unless a test passes another.
const QString DemoFile = SourceTreePath(QStringLiteral("demo/outlet.json"));

// exitCode stays -1 when the tool timed out or did not exit normally. output holds stdout and
// stderr merged.
struct TRun {
    int exitCode = -1;
    QString output;
};

// Returns an empty object if the file cannot be opened or is not a JSON object. initTestCase
// relies on that emptiness to detect a missing demo file.
QJsonObject demoDocument(const QString &fileName = DemoFile)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Every row of every table, as the database prints it: two equal snapshots mean nothing changed.
QStringList snapshot(QSqlDatabase &db)
{
    QStringList rows;
    // Views and DatabaseBatches are left out, so only rows of the other real tables take part in
    // the comparison.
    for (const TTableDef &t : tables()) {
        if (t.kind != TTableKind::Table || t.name == QLatin1String("DatabaseBatches"))
            continue;
        QSqlQuery q(db);
        // Casting the table alias renders each whole row as one text value. ORDER BY 1 makes the
        // order fixed, so equal contents give equal lists.
        if (!q.exec(QStringLiteral("SELECT CAST(t AS TEXT) FROM %1 t ORDER BY 1").arg(t.name)))
            return {q.lastError().text()};
        while (q.next())
            rows << t.name + QLatin1Char(' ') + q.value(0).toString();
    }
    return rows;
}

// Returns -1 after a warning when the query fails or yields no row. -1 never equals a real count,
// so the caller's check fails.
qint64 count(QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next()) {
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
        return -1;
    }
    return q.value(0).toLongLong();
}

// Masks st_mode with 0777 to keep only the permission bits, so callers compare directly to 0600.
// Returns -1 when stat fails, for example when the file is absent.
int fileMode(const QString &fileName)
{
    struct stat st {
    };
    if (::stat(QFile::encodeName(fileName).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 0777);
}

} // namespace

class tst_OutletSeed : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void seedingTwiceChangesNothing();
    void demoOutletHoldsTogether();
    void passwordOnlyFromTheEnvironment();
    void faultyDemoWritesNothing();

private:
    TRun runSeed(const TestDatabase &tdb, const QString &configHome, const QString &demoFile = DemoFile,
                 bool withPassword = true);
    // Path of the outlet-seed tool beside the test binary, set in initTestCase.
    QString m_tool;
};

void tst_OutletSeed::initTestCase()
{
    QString why;
    // With no test database available, the whole suite is skipped and the reason is reported.
    if (!TestDatabase::create(&why))
        QSKIP(qPrintable(why));
    m_tool = QCoreApplication::applicationDirPath() + QStringLiteral("/outlet-seed");
    QVERIFY2(QFileInfo(m_tool).isExecutable(), qPrintable(m_tool));
    QVERIFY2(!demoDocument().isEmpty(), qPrintable(DemoFile));
}

// Runs the tool against the test database and waits for it. The tool receives connection options,
// the demo file, a fixed API URL and a PDF folder inside configHome. The password travels only
// through the environment, and only when withPassword is set.
TRun tst_OutletSeed::runSeed(const TestDatabase &tdb, const QString &configHome, const QString &demoFile,
                             bool withPassword)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Points XDG_CONFIG_HOME at the temporary directory, so the settings file the tool writes
    // lands there instead of in the user's own configuration.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome);
    // Removed first, so a password inherited from the calling shell cannot reach the run that must
    // go without one.
    env.remove(QStringLiteral("PELVORO_DB_PASSWORD"));
    if (withPassword)
        env.insert(QStringLiteral("PELVORO_DB_PASSWORD"), tdb.params().password);
    QProcess p;
    p.setProcessEnvironment(env);
    // With both channels merged, the password and message checks cover everything the tool prints.
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(m_tool, {QStringLiteral("--host"), tdb.params().host, QStringLiteral("--port"),
                     QString::number(tdb.params().port), QStringLiteral("--database"), tdb.params().database,
                     QStringLiteral("--user"), tdb.params().user, QStringLiteral("--demo"), demoFile,
                     QStringLiteral("--api-url"), QStringLiteral("http://127.0.0.1:58080/api/v1/"),
                     QStringLiteral("--pdf-folder"), configHome + QStringLiteral("/documents")});
    TRun run;
    // Two-minute limit. On timeout the process is killed and reaped, and the returned run keeps
    // exitCode -1 and empty output.
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        return run;
    }
    // A crash counts as -1, like a timeout, never as the exit code.
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.output = QString::fromUtf8(p.readAll());
    return run;
}

void tst_OutletSeed::seedingTwiceChangesNothing()
{
    PELVORO_TEST_DATABASE(tdb);
    QTemporaryDir config;
    const QString settingsFile = config.filePath(QStringLiteral("Kelvadre Solutions/Corvane RMS.ini"));

    const TRun first = runSeed(*tdb, config.path());
    QVERIFY2(first.exitCode == 0, qPrintable(first.output));
    // The password must never appear in the tool's output.
    QVERIFY(!first.output.contains(tdb->params().password));
    QSqlDatabase db = tdb->connect(QStringLiteral("seed"));

    // Every demo row arrived, with the outlet's tenant columns added.
    const QJsonObject demoTables = demoDocument().value(QStringLiteral("tables")).toObject();
    // Each demo table's row count in the database must equal its array length in the file. JSON
    // keys are mapped to real table names through the catalogue.
    for (auto it = demoTables.begin(); it != demoTables.end(); ++it)
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(canonicalTableName(it.key()))),
                 qint64(it.value().toArray().size()));
    // Every menu item carries this outlet's customer and restaurant ids.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM MenusItems WHERE Customer_ID = 4300000017 "
                                      "AND Restaurant_ID = 4300000123")),
             qint64(demoTables.value(QStringLiteral("MenusItems")).toArray().size()));
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM DinnerTables WHERE Outlet_ID <> 4300000456")), 0);
    // Exactly one settings row exists, with today as its working date.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM POSGeneralSettings WHERE Working_Date = CURRENT_DATE")), 1);

    // The file holds the database password, so it must be readable and writable by the owner only.
    QCOMPARE(fileMode(settingsFile), 0600);
    {
        QSettings settings(settingsFile, QSettings::IniFormat);
        settings.beginGroup(QStringLiteral("Vantrel Edition"));
        QCOMPARE(settings.value(QStringLiteral("Customer_ID")).toString(), QStringLiteral("4300000017"));
        QCOMPARE(settings.value(QStringLiteral("Outlet_Name_PL")).toString(), QStringLiteral("Marina Walk"));
        QCOMPARE(settings.value(QStringLiteral("Cashbox_Account_ID")).toString(), QStringLiteral("10102001"));
        QVERIFY(!settings.value(QStringLiteral("License_Code")).toString().isEmpty());
        QVERIFY(!settings.value(QStringLiteral("Device_Token")).toString().isEmpty());
        QCOMPARE(settings.value(QStringLiteral("Database Local/Source")).toString(),
                 QStringLiteral("%1,%2").arg(tdb->params().host).arg(tdb->params().port));
        QCOMPARE(settings.value(QStringLiteral("Database Local/Catalog")).toString(), tdb->params().database);
        QCOMPARE(settings.value(QStringLiteral("Database Local/UserName")).toString(), tdb->params().user);
        QCOMPARE(settings.value(QStringLiteral("Database Local/Password")).toString(), tdb->params().password);
        QCOMPARE(settings.value(QStringLiteral("Api/Api_Base_Url")).toString(),
                 QStringLiteral("http://127.0.0.1:58080/api/v1/"));
        QCOMPARE(settings.value(QStringLiteral("Api Local/Api_Local_Url")).toString(),
                 QStringLiteral("http://127.0.0.1:58080/api/v1/"));
        // No printer yet: the documents become PDF files in the folder named.
        QCOMPARE(settings.value(QStringLiteral("Local Printer/This Station Printer")).toString(),
                 QStringLiteral("PDF:") + config.path() + QStringLiteral("/documents"));
        // Simulates the user picking a real printer. The second run must keep this choice.
        settings.setValue(QStringLiteral("Local Printer/This Station Printer"), QStringLiteral("Receipt_80"));
        // What the user changed in between stays and what is missing comes back; but where the database and
        // the sandbox are follows every run, as a wiped data folder or another port leaves them stale.
        settings.setValue(QStringLiteral("Outlet_Name_PL"), QStringLiteral("Renamed at the terminal"));
        settings.remove(QStringLiteral("Cashbox_Account_ID"));
        settings.setValue(QStringLiteral("Database Local/Source"), QStringLiteral("127.0.0.1,1"));
        settings.setValue(QStringLiteral("Database Local/Password"), QStringLiteral("password-of-a-wiped-cluster"));
        settings.setValue(QStringLiteral("Database Local/Catalog"), QStringLiteral("old_outlet"));
        settings.setValue(QStringLiteral("Api/Api_Base_Url"), QStringLiteral("http://127.0.0.1:1/api/v1/"));
        settings.remove(QStringLiteral("Api Local/Api_Local_Url"));
    }

    const QStringList before = snapshot(db);
    // Over 100 rows guards against a trivially empty snapshot or a single error string.
    QVERIFY(before.size() > 100);
    const TRun second = runSeed(*tdb, config.path());
    QVERIFY2(second.exitCode == 0, qPrintable(second.output));
    // The tool must report the data as present. The equal snapshots then prove it wrote nothing.
    QVERIFY2(second.output.contains(QLatin1String("already present")), qPrintable(second.output));
    QCOMPARE(snapshot(db), before);

    QSettings settings(settingsFile, QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Vantrel Edition"));
    QCOMPARE(settings.value(QStringLiteral("Outlet_Name_PL")).toString(), QStringLiteral("Renamed at the terminal"));
    QCOMPARE(settings.value(QStringLiteral("Local Printer/This Station Printer")).toString(),
             QStringLiteral("Receipt_80"));
    // A key deleted by the user is written back with the demo value.
    QCOMPARE(settings.value(QStringLiteral("Cashbox_Account_ID")).toString(), QStringLiteral("10102001"));
    // The connection and API keys tampered with above are rewritten to the current run's values.
    QCOMPARE(settings.value(QStringLiteral("Database Local/Source")).toString(),
             QStringLiteral("%1,%2").arg(tdb->params().host).arg(tdb->params().port));
    QCOMPARE(settings.value(QStringLiteral("Database Local/Password")).toString(), tdb->params().password);
    QCOMPARE(settings.value(QStringLiteral("Database Local/Catalog")).toString(), tdb->params().database);
    QCOMPARE(settings.value(QStringLiteral("Api/Api_Base_Url")).toString(),
             QStringLiteral("http://127.0.0.1:58080/api/v1/"));
    QCOMPARE(settings.value(QStringLiteral("Api Local/Api_Local_Url")).toString(),
             QStringLiteral("http://127.0.0.1:58080/api/v1/"));
    QVERIFY(!second.output.contains(tdb->params().password));
    QCOMPARE(fileMode(settingsFile), 0600);
}

void tst_OutletSeed::demoOutletHoldsTogether()
{
    PELVORO_TEST_DATABASE(tdb);
    QTemporaryDir config;
    const TRun run = runSeed(*tdb, config.path());
    QVERIFY2(run.exitCode == 0, qPrintable(run.output));
    QSqlDatabase db = tdb->connect(QStringLiteral("seed"));

    // Tenant ids that need all 64 bits.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM POSGeneralSettings WHERE Customer_ID > 4294967296 "
                                      "AND Restaurant_ID > 4294967296 AND Outlet_ID > 4294967296 "
                                      "AND Printing_Options = 'Receipt Printer'")),
             1);
    // All seven counters; only the order number starts again each day.
    QSqlQuery q(db);
    QVERIFY(
        q.exec(QStringLiteral("SELECT Counter_Kind, Reset_At_Close_Day FROM OutletsCounters ORDER BY Counter_Kind")));
    QStringList counters;
    while (q.next())
        counters << q.value(0).toString() + QLatin1Char('=') + q.value(1).toString();
    QCOMPARE(counters, (QStringList{"AKV_ID=0", "OrdersDetail_ID=0", "OrdersMaster_ID=0", "OrdersMaster_Seq=1",
                                    "Payment_ID=0", "ROO_ID=0", "RTP_ID=0"}));

    // The tenders of the payment dialogs find their accounts.
    for (const auto &[from, to] : {std::pair{10102001, 10102999},
                                   {10301001, 10301999},
                                   {10303001, 10303999},
                                   {10306001, 10306999},
                                   {10390001, 10399999}}) {
        // Each account range must hold at least one active account. The range start is printed on
        // failure.
        QVERIFY2(count(db, QStringLiteral(
                               "SELECT COUNT(*) FROM CustomersCOA WHERE isActive = 1 AND Account_ID BETWEEN %1 AND %2")
                               .arg(from)
                               .arg(to)) > 0,
                 qPrintable(QString::number(from)));
    }
    // Every delivery company's receivables account must exist in the chart of accounts.
    QCOMPARE(count(db, QStringLiteral(
                           "SELECT COUNT(*) FROM DeliveryCompanies d WHERE NOT EXISTS (SELECT 1 FROM CustomersCOA a "
                           "WHERE a.Account_ID = d.Receivables_Account)")),
             0);

    // The menu: every link names rows that exist; every item is in a category, has a price and a station.
    const QStringList dangling{
        "SELECT COUNT(*) FROM MenusCategories c WHERE NOT EXISTS (SELECT 1 FROM Menus m WHERE m.Menu_ID = c.Menu_ID "
        "AND m.isDefault = 1)",
        "SELECT COUNT(*) FROM MenusItemsInCategories l WHERE NOT EXISTS (SELECT 1 FROM MenusItems i WHERE i.Item_ID = "
        "l.Item_ID) "
        "OR NOT EXISTS (SELECT 1 FROM MenusCategories c WHERE c.Category_ID = l.Category_ID)",
        "SELECT COUNT(*) FROM MenusItems i WHERE NOT EXISTS (SELECT 1 FROM MenusItemsInCategories l WHERE l.Item_ID = "
        "i.Item_ID) "
        "OR i.Taxed_Price IS NULL OR i.Item_Name_SL IS NULL",
        "SELECT COUNT(*) FROM MenusItems i WHERE NOT EXISTS (SELECT 1 FROM MenusItemsInStations s JOIN KitchenStations "
        "k "
        "ON k.Station_ID = s.Station_ID WHERE s.Item_ID = i.Item_ID)",
        "SELECT COUNT(*) FROM MenusItemsModifiersSets l WHERE NOT EXISTS (SELECT 1 FROM MenusItems i WHERE i.Item_ID = "
        "l.Item_ID) "
        "OR NOT EXISTS (SELECT 1 FROM MenusModifiersSets s WHERE s.Set_ID = l.Set_ID AND s.Set_Title = l.Set_Title "
        "AND s.Min_Choice = l.Min_Choice AND s.Max_Choice = l.Max_Choice)",
        "SELECT COUNT(*) FROM MenusModifiersInSets l WHERE NOT EXISTS (SELECT 1 FROM MenusAddOns a WHERE a.AddOn_ID = "
        "l.AddOn_ID)",
        "SELECT COUNT(*) FROM MenusModifiersSets s WHERE s.Min_Choice > s.Max_Choice OR s.Max_Choice > "
        "(SELECT COUNT(*) FROM MenusModifiersInSets l WHERE l.Set_ID = s.Set_ID)",
        "SELECT COUNT(*) FROM MenusItemsTags l WHERE NOT EXISTS (SELECT 1 FROM AppTags t WHERE t.Tag_ID = l.Tag_ID)",
        "SELECT COUNT(*) FROM DinnerTables t WHERE NOT EXISTS (SELECT 1 FROM DinnerSections s WHERE s.Section_ID = "
        "t.Section_ID)",
    };
    // Each query counts broken rows, so each must be zero. The failing SQL is printed.
    for (const QString &sql : dangling)
        QVERIFY2(count(db, sql) == 0, qPrintable(sql));
    QVERIFY(count(db, QStringLiteral("SELECT COUNT(*) FROM MenusItems")) >= 20);
    // Exact counts tie the test to the demo file's contents, so editing the demo means updating
    // these.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM MenusModifiersSets")), 2);
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM DinnerSections")), 2);

    // A drawn floor plan names every active table of its section once and stays inside the plan.
    QVERIFY(q.exec(QStringLiteral(
        "SELECT Section_ID, Floor_Layout_Json FROM DinnerSections WHERE Floor_Layout_Json IS NOT NULL")));
    int layouts = 0;
    while (q.next()) {
        ++layouts;
        const qint64 section = q.value(0).toLongLong();
        // The layout is stored as JSON text, and its ids are strings, so the comparisons use
        // strings.
        const QJsonObject layout = QJsonDocument::fromJson(q.value(1).toString().toUtf8()).object();
        QCOMPARE(layout.value(QStringLiteral("Customer_ID")).toString(), QStringLiteral("4300000017"));
        QCOMPARE(layout.value(QStringLiteral("Restaurant_ID")).toString(), QStringLiteral("4300000123"));
        QCOMPARE(layout.value(QStringLiteral("Outlet_ID")).toString(), QStringLiteral("4300000456"));
        QCOMPARE(layout.value(QStringLiteral("Section_ID")).toString(), QString::number(section));
        const QJsonObject plan = layout.value(QStringLiteral("plan")).toObject();
        QStringList tables;
        for (const QJsonValue &v : layout.value(QStringLiteral("items")).toArray()) {
            const QJsonObject item = v.toObject();
            // Right and bottom edges must not pass the plan's width and height.
            QVERIFY(item.value(QStringLiteral("x")).toDouble() + item.value(QStringLiteral("w")).toDouble() <=
                    plan.value(QStringLiteral("width")).toDouble());
            QVERIFY(item.value(QStringLiteral("y")).toDouble() + item.value(QStringLiteral("h")).toDouble() <=
                    plan.value(QStringLiteral("height")).toDouble());
            QVERIFY(item.contains(QStringLiteral("cornerRadius")) && item.value(QStringLiteral("visible")).isBool());
            // Only items whose role is interactive stand for dinner tables. Other shapes are
            // ignored.
            if (item.value(QStringLiteral("role")).toString() == QLatin1String("interactive"))
                tables << item.value(QStringLiteral("DT_ID")).toString();
        }
        QSqlQuery t(db);
        QVERIFY(t.exec(
            QStringLiteral("SELECT DT_ID FROM DinnerTables WHERE isActive = 1 AND Section_ID = %1 ORDER BY DT_ID")
                .arg(section)));
        QStringList active;
        while (t.next())
            active << t.value(0).toString();
        // JSON item order is arbitrary, so the collected ids are sorted before comparison.
        tables.sort();
        QCOMPARE(tables, active);
    }
    // Exactly one section in the demo has a drawn plan.
    QCOMPARE(layouts, 1);
}

void tst_OutletSeed::passwordOnlyFromTheEnvironment()
{
    PELVORO_TEST_DATABASE(tdb);
    QTemporaryDir config;
    // Passing false leaves PELVORO_DB_PASSWORD unset, even if the caller's shell had it.
    const TRun run = runSeed(*tdb, config.path(), DemoFile, false);
    // Exit code 1 means the password is missing. The message must name the variable, and no
    // settings file may be written.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.output.contains(QLatin1String("PELVORO_DB_PASSWORD")), qPrintable(run.output));
    QVERIFY(!QFileInfo::exists(config.filePath(QStringLiteral("Kelvadre Solutions/Corvane RMS.ini"))));
}

void tst_OutletSeed::faultyDemoWritesNothing()
{
    PELVORO_TEST_DATABASE(tdb);
    QTemporaryDir work;
    // A table in the middle of the file names a column the schema does not have.
    QJsonObject doc = demoDocument();
    QJsonObject tablesObject = doc.value(QStringLiteral("tables")).toObject();
    QJsonArray tablesRows = tablesObject.value(QStringLiteral("DinnerTables")).toArray();
    // The last DinnerTables row gets a column the schema lacks, so earlier rows of that table are
    // valid.
    QJsonObject row = tablesRows.last().toObject();
    row.insert(QStringLiteral("Table_Colour"), QStringLiteral("green"));
    // QJson objects and arrays are values, so each changed level must be written back into its
    // parent.
    tablesRows.replace(tablesRows.size() - 1, row);
    tablesObject.insert(QStringLiteral("DinnerTables"), tablesRows);
    doc.insert(QStringLiteral("tables"), tablesObject);
    const QString faulty = work.filePath(QStringLiteral("faulty.json"));
    QFile f(faulty);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(QJsonDocument(doc).toJson());
    f.close();

    // The work directory serves as both the file location and the configuration home.
    const TRun run = runSeed(*tdb, work.path(), faulty);
    // Exit code 2 marks bad demo data, distinct from the missing password's 1.
    QCOMPARE(run.exitCode, 2);
    // The expected row number must match the last DinnerTables row's position in the demo file.
    // Adding or removing demo tables changes it.
    QVERIFY2(run.output.contains(QLatin1String("DinnerTables row 12: no column \"Table_Colour\"")),
             qPrintable(run.output));
    QSqlDatabase db = tdb->connect(QStringLiteral("seed"));
    // The schema is there; none of the demo rows are.
    QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM DatabaseVersion WHERE Version = '5.0.0'")), 1);
    // Tables unrelated to the faulty row are empty too, so the data load is all or nothing.
    for (const QString &table :
         {QStringLiteral("CustomersCOA"), QStringLiteral("DinnerSections"), QStringLiteral("DinnerTables"),
          QStringLiteral("POSGeneralSettings"), QStringLiteral("MenusItems")})
        QCOMPARE(count(db, QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)), 0);
    // A failed load writes no settings file.
    QVERIFY(!QFileInfo::exists(work.filePath(QStringLiteral("Kelvadre Solutions/Corvane RMS.ini"))));
}

QTEST_GUILESS_MAIN(tst_OutletSeed)
#include "tst_outletseed.moc"
