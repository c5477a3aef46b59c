// The outlet database's backup and restore as docs/deployment.md gives them (outlet-db-backup, outlet-db-restore),
// run against a database of the test server that holds settled orders: the dump is kept owner-only, old ones go
// after the days to keep (never the newest, never other files), and the restored database holds every order, line
// and payment again, value for value; a restore over an existing database or from a file that is no dump changes
// nothing.
#include "core/Tenant.h"
#include "support/OrderHistory.h"
#include "support/SourceTree.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct TScriptResult {
    int exitCode = -1;
    QString output;
};

const QStringList OrderTables{QStringLiteral("OrdersMaster"), QStringLiteral("OrdersDetails"),
                              QStringLiteral("OrdersPayments"), QStringLiteral("ReOpenedOrders"),
                              QStringLiteral("AfterKitchenVoids")};

} // namespace

class tst_OutletBackup : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void backupKeepsItsDays();
    void restoreFindsEveryOrder();
    void restoreRefusals_data();
    void restoreRefusals();

private:
    TScriptResult script(const QString &name, const QStringList &arguments) const;
    // Per order table: its row count and a digest of every row's values, in the database named.
    QStringList tableDigests(const QString &database);
    bool databaseExists(const QString &database);
    void dropDatabase(const QString &database);
    QString restoredName() const { return m_db->params().database + QStringLiteral("_restored"); }

    std::unique_ptr<TestDatabase> m_db;
    QTemporaryDir m_dir;
    QString m_dump;
};

TScriptResult tst_OutletBackup::script(const QString &name, const QStringList &arguments) const
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const TDbConnectionParams &p = m_db->params();
    env.insert(QStringLiteral("PGHOST"), p.host);
    env.insert(QStringLiteral("PGPORT"), QString::number(p.port));
    env.insert(QStringLiteral("PGUSER"), p.user);
    env.insert(QStringLiteral("PGPASSWORD"), p.password);
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(SourceTreePath(QStringLiteral("packaging/outlet-database/") + name), arguments);
    TScriptResult result;
    if (!process.waitForFinished(120000))
        process.kill();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

QStringList tst_OutletBackup::tableDigests(const QString &database)
{
    const QString connection = QStringLiteral("digest-") + database;
    QStringList digests;
    {
        QSqlDatabase db = QSqlDatabase::cloneDatabase(m_db->connect(QStringLiteral("digest-source")), connection);
        db.setDatabaseName(database);
        if (!db.open())
            return {QStringLiteral("cannot open ") + database};
        for (const QString &table : OrderTables) {
            QSqlQuery q(db);
            if (!q.exec(QStringLiteral("SELECT count(*), md5(coalesce(string_agg(t::text, '|' ORDER BY t::text), '')) "
                                       "FROM %1 t")
                            .arg(table)) ||
                !q.next()) {
                digests << table + QStringLiteral(": ") + q.lastError().text();
                continue;
            }
            digests << QStringLiteral("%1: %2 rows, %3").arg(table, q.value(0).toString(), q.value(1).toString());
        }
    }
    QSqlDatabase::removeDatabase(connection);
    QSqlDatabase::removeDatabase(QStringLiteral("digest-source"));
    return digests;
}

bool tst_OutletBackup::databaseExists(const QString &database)
{
    QSqlQuery q(m_db->connect(QStringLiteral("exists")));
    q.prepare(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = :name"));
    q.bindValue(QStringLiteral(":name"), database);
    return q.exec() && q.next();
}

void tst_OutletBackup::dropDatabase(const QString &database)
{
    QSqlQuery q(m_db->connect(QStringLiteral("drop")));
    q.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(database));
}

void tst_OutletBackup::initTestCase()
{
    QString why;
    m_db = TestDatabase::create(&why);
    if (!m_db)
        QSKIP(qPrintable(why));
    QVERIFY(m_dir.isValid());
    m_db->applySchema();
    OrderHistory::TSettledOrders history;
    history.Orders = 240;
    history.PerDay = 60;
    history.LastDay = QDate(2025, 3, 14);
    QVERIFY2(OrderHistory::SeedSettledOrders(m_db->connect(QStringLiteral("seed")), TTenant::fromIds(7, 70, 700),
                                             history, &why),
             qPrintable(why));
    dropDatabase(restoredName());
}

void tst_OutletBackup::cleanupTestCase()
{
    if (m_db)
        dropDatabase(restoredName());
}

void tst_OutletBackup::backupKeepsItsDays()
{
    const QString folder = m_dir.filePath(QStringLiteral("backups"));
    QVERIFY(QDir().mkpath(folder));
    const QString database = m_db->params().database;
    // Last month's dump and roles go after 14 days; a file of somebody else's stays.
    const QStringList old{database + QStringLiteral("-20250101-033000.dump"),
                          QStringLiteral("roles-20250101-033000.sql"), QStringLiteral("notes.txt")};
    for (const QString &name : old) {
        QFile file(QDir(folder).filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("old");
        QVERIFY(file.flush());
        QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-30), QFileDevice::FileModificationTime));
    }
    const TScriptResult backup =
        script(QStringLiteral("outlet-db-backup"), {QStringLiteral("--database"), database, QStringLiteral("--dir"),
                                                    folder, QStringLiteral("--keep-days"), QStringLiteral("14")});
    QVERIFY2(backup.exitCode == 0, qPrintable(backup.output));
    const QStringList dumps = QDir(folder).entryList({database + QStringLiteral("-*.dump")}, QDir::Files);
    QCOMPARE(dumps.size(), 1);
    QVERIFY(dumps.first() != old.first());
    QVERIFY(!QFile::exists(QDir(folder).filePath(old.at(1))));
    QVERIFY(QFile::exists(QDir(folder).filePath(QStringLiteral("notes.txt"))));
    QVERIFY(QDir(folder).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty());
    m_dump = QDir(folder).filePath(dumps.first());
    // The orders of guests, readable by the backup's owner alone.
    QCOMPARE(QFile::permissions(m_dump) & 0xF077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QCOMPARE(QFile::permissions(folder) & 0xF077,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // With no day to keep, the dumps older than a day go, but never the newest.
    const QString earlier = QDir(folder).filePath(database + QStringLiteral("-20250201-033000.dump"));
    QVERIFY(QFile::rename(m_dump, earlier));
    QFile file(earlier);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QVERIFY(file.setFileTime(QDateTime::currentDateTime().addDays(-40), QFileDevice::FileModificationTime));
    file.close();
    const TScriptResult second =
        script(QStringLiteral("outlet-db-backup"), {QStringLiteral("--database"), database, QStringLiteral("--dir"),
                                                    folder, QStringLiteral("--keep-days"), QStringLiteral("0")});
    QVERIFY2(second.exitCode == 0, qPrintable(second.output));
    const QStringList kept = QDir(folder).entryList({database + QStringLiteral("-*.dump")}, QDir::Files);
    QCOMPARE(kept.size(), 1);
    QVERIFY(!QFile::exists(earlier));
    m_dump = QDir(folder).filePath(kept.first());
}

void tst_OutletBackup::restoreFindsEveryOrder()
{
    QVERIFY2(!m_dump.isEmpty(), "no dump: backupKeepsItsDays failed");
    const TScriptResult restore = script(QStringLiteral("outlet-db-restore"), {m_dump, restoredName()});
    QVERIFY2(restore.exitCode == 0, qPrintable(restore.output));
    const QStringList before = tableDigests(m_db->params().database);
    const QStringList after = tableDigests(restoredName());
    QCOMPARE(after, before);
    QVERIFY2(before.first().startsWith(QStringLiteral("OrdersMaster: 240 rows")), qPrintable(before.first()));
    QVERIFY2(!before.at(1).contains(QStringLiteral(": 0 rows")), qPrintable(before.at(1)));
    QVERIFY2(!before.at(2).contains(QStringLiteral(": 0 rows")), qPrintable(before.at(2)));
}

void tst_OutletBackup::restoreRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("exitCode"); // -1: any but 0
    QTest::addColumn<QString>("says");
    QTest::addColumn<bool>("restoredAfter"); // the restored database is there afterwards
    QTest::newRow("over an existing database") << "exists" << 3 << "exists; --replace drops it first" << true;
    QTest::newRow("not a dump") << "not a dump" << -1 << "" << false; // pg_restore's own refusal
    QTest::newRow("over an existing database, replaced") << "replace" << 0 << "restored into" << true;
}

void tst_OutletBackup::restoreRefusals()
{
    QFETCH(QString, kind);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    QFETCH(bool, restoredAfter);
    QVERIFY2(!m_dump.isEmpty(), "no dump: backupKeepsItsDays failed");
    QString dump = m_dump;
    if (kind == QLatin1String("not a dump")) {
        dropDatabase(restoredName());
        dump = m_dir.filePath(QStringLiteral("not-a-dump.dump"));
        QFile file(dump);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PGDMP but not really");
    } else if (!databaseExists(restoredName())) {
        QVERIFY(script(QStringLiteral("outlet-db-restore"), {m_dump, restoredName()}).exitCode == 0);
    }
    QStringList arguments{dump, restoredName()};
    if (kind == QLatin1String("replace"))
        arguments.prepend(QStringLiteral("--replace"));
    const TScriptResult restore = script(QStringLiteral("outlet-db-restore"), arguments);
    QVERIFY2(restore.output.contains(says), qPrintable(restore.output));
    if (exitCode < 0)
        QVERIFY2(restore.exitCode != 0, qPrintable(restore.output));
    else
        QCOMPARE(restore.exitCode, exitCode);
    QCOMPARE(databaseExists(restoredName()), restoredAfter);
    if (restoredAfter)
        QCOMPARE(tableDigests(restoredName()), tableDigests(m_db->params().database));
}

QTEST_MAIN(tst_OutletBackup)
#include "tst_outletbackup.moc"
