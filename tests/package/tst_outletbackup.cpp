// The outlet database's backup and restore as docs/deployment.md gives them (outlet-db-backup, outlet-db-restore),
// run against a database of the test server that holds settled orders and belongs to a role of its own, as an
// outlet's database belongs to the terminals' role: the dump is kept owner-only, old ones go after the days to keep
// (never the newest, never other files), a dump cut short never counts as a backup; the restored database holds
// every order, line and payment again, value for value, belongs to the terminals' role, whose terminal then changes
// its schema; a restore from a dump cut short, over an existing database without --replace or for a role that does
// not exist changes nothing; --replace ends the sessions of the database it replaces and keeps it aside.
#include "core/DatabaseVersionUnit.h"
#include "core/DbConnection.h"
#include "core/Tenant.h"
#include "support/OrderHistory.h"
#include "support/SourceTree.h"
#include "support/TestDatabase.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUuid>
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
    void backupOfADumpCutShortFails();
    void restoreFindsEveryOrder();
    void restoredDatabaseTakesTheTerminalsSchemaChanges();
    void restoreRefusals_data();
    void restoreRefusals();
    void replaceEndsTheSessionsAndKeepsTheOldDatabase();

private:
    TScriptResult script(const QString &name, const QStringList &arguments, const QString &path = QString()) const;
    // Per order table: its row count and a digest of every row's values, in the database named.
    QStringList tableDigests(const QString &database);
    // A connection to `database` as the terminals' role.
    QSqlDatabase connectAsRole(const QString &name, const QString &database, QString *error);
    QVariant scalar(const QString &sql, const QVariantList &values = {});
    bool databaseExists(const QString &database);
    void dropDatabase(const QString &database);
    // The databases a --replace kept aside, or a failed restore left.
    QStringList leftOver();
    QString restoredName() const { return m_db->params().database + QStringLiteral("_restored"); }
    // A copy of the good dump with only its first nine tenths.
    QString cutShortDump();

    std::unique_ptr<TestDatabase> m_db;
    QTemporaryDir m_dir;
    QString m_dump;
    QString m_role;
    QString m_rolePassword;
};

TScriptResult tst_OutletBackup::script(const QString &name, const QStringList &arguments, const QString &path) const
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const TDbConnectionParams &p = m_db->params();
    env.insert(QStringLiteral("PGHOST"), p.host);
    env.insert(QStringLiteral("PGPORT"), QString::number(p.port));
    env.insert(QStringLiteral("PGUSER"), p.user);
    env.insert(QStringLiteral("PGPASSWORD"), p.password);
    if (!path.isEmpty())
        env.insert(QStringLiteral("PATH"), path + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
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

QSqlDatabase tst_OutletBackup::connectAsRole(const QString &name, const QString &database, QString *error)
{
    TDbConnectionParams p = m_db->params();
    p.database = database;
    p.user = m_role;
    p.password = m_rolePassword;
    return DbConnection::open(name, p, error);
}

QVariant tst_OutletBackup::scalar(const QString &sql, const QVariantList &values)
{
    QSqlQuery q(m_db->connect(QStringLiteral("scalar")));
    q.prepare(sql);
    for (const QVariant &value : values)
        q.addBindValue(value);
    return q.exec() && q.next() ? q.value(0) : QVariant();
}

bool tst_OutletBackup::databaseExists(const QString &database)
{
    return scalar(QStringLiteral("SELECT 1 FROM pg_database WHERE datname = ?"), {database}).isValid();
}

void tst_OutletBackup::dropDatabase(const QString &database)
{
    QSqlQuery q(m_db->connect(QStringLiteral("drop")));
    q.exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(database));
}

QStringList tst_OutletBackup::leftOver()
{
    QSqlQuery q(m_db->connect(QStringLiteral("left over")));
    q.prepare(QStringLiteral("SELECT datname FROM pg_database WHERE datname LIKE ? OR datname = ? ORDER BY datname"));
    q.addBindValue(restoredName() + QStringLiteral("\\_before\\_%"));
    q.addBindValue(restoredName() + QStringLiteral("_restoring"));
    QStringList names;
    if (q.exec())
        while (q.next())
            names << q.value(0).toString();
    return names;
}

QString tst_OutletBackup::cutShortDump()
{
    QFile good(m_dump);
    if (!good.open(QIODevice::ReadOnly))
        return QString();
    const QByteArray bytes = good.readAll();
    const QString path = m_dir.filePath(QStringLiteral("cut-short.dump"));
    QFile cut(path);
    if (!cut.open(QIODevice::WriteOnly | QIODevice::Truncate) || cut.write(bytes.left(bytes.size() * 9 / 10)) < 0)
        return QString();
    return path;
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

    // As at an outlet: the database and everything in it belongs to the terminals' role (one of this test's own,
    // the server being shared), and the terminal keeps a table of its own that a later version adds.
    m_role = QStringLiteral("corvane_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(12));
    m_rolePassword = QUuid::createUuid().toString(QUuid::Id128);
    QSqlQuery setup(m_db->connect(QStringLiteral("seed")));
    QVERIFY2(setup.exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(m_role, m_rolePassword)),
             qPrintable(setup.lastError().text()));
    QVERIFY(setup.exec(QStringLiteral("ALTER DATABASE \"%1\" OWNER TO %2").arg(m_db->params().database, m_role)));
    QVERIFY2(
        setup.exec(
            QStringLiteral(
                "DO $$ DECLARE o record; BEGIN "
                "FOR o IN SELECT c.relname, c.relkind FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                "WHERE n.nspname = 'public' AND c.relkind IN ('r', 'v', 'S', 'm') LOOP "
                "EXECUTE format('ALTER %s public.%I OWNER TO %I', CASE o.relkind WHEN 'v' THEN 'VIEW' "
                "WHEN 'm' THEN 'MATERIALIZED VIEW' WHEN 'S' THEN 'SEQUENCE' ELSE 'TABLE' END, o.relname, '%1'); "
                "END LOOP; END $$")
                .arg(m_role)),
        qPrintable(setup.lastError().text()));
    QVERIFY(setup.exec(QStringLiteral("DROP TABLE EndOfDaySteps")));
    dropDatabase(restoredName());
}

void tst_OutletBackup::cleanupTestCase()
{
    if (!m_db)
        return;
    dropDatabase(restoredName());
    for (const QString &name : leftOver())
        dropDatabase(name);
    // The role goes, once what it owns is the test's again.
    QSqlQuery q(m_db->connect(QStringLiteral("drop role")));
    q.exec(QStringLiteral("ALTER DATABASE \"%1\" OWNER TO CURRENT_USER").arg(m_db->params().database));
    q.exec(QStringLiteral("REASSIGN OWNED BY %1 TO CURRENT_USER").arg(m_role));
    q.exec(QStringLiteral("DROP OWNED BY %1").arg(m_role));
    q.exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(m_role));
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

// pg_dump ends well but its file is cut short on the way (a disk that filled, a copy that broke off): the backup reads
// the dump to its last row, finds it short and fails, keeping no part of it and the backups made before.
void tst_OutletBackup::backupOfADumpCutShortFails()
{
    QVERIFY2(!m_dump.isEmpty(), "no dump: backupKeepsItsDays failed");
    const QString pgDump = QStandardPaths::findExecutable(QStringLiteral("pg_dump"));
    QVERIFY(!pgDump.isEmpty());
    const QString tools = m_dir.filePath(QStringLiteral("cutting-tools"));
    QVERIFY(QDir().mkpath(tools));
    QFile wrapper(tools + QStringLiteral("/pg_dump"));
    QVERIFY(wrapper.open(QIODevice::WriteOnly));
    wrapper.write(QStringLiteral("#!/bin/sh\n"
                                 "%1 \"$@\" || exit $?\n"
                                 "for a in \"$@\"; do case $a in --file=*) file=${a#--file=} ;; esac; done\n"
                                 "truncate -s $(( $(stat -c %s \"$file\") * 9 / 10 )) \"$file\"\n")
                      .arg(pgDump)
                      .toUtf8());
    wrapper.close();
    QVERIFY(wrapper.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    const QString folder = QFileInfo(m_dump).path();
    const QStringList before = QDir(folder).entryList(QDir::Files, QDir::Name);
    const TScriptResult backup =
        script(QStringLiteral("outlet-db-backup"),
               {QStringLiteral("--database"), m_db->params().database, QStringLiteral("--dir"), folder}, tools);
    QVERIFY2(backup.exitCode != 0, qPrintable(backup.output));
    QVERIFY2(backup.output.contains(QStringLiteral("does not read back to its end; no backup was made")),
             qPrintable(backup.output));
    QCOMPARE(QDir(folder).entryList(QDir::Files, QDir::Name), before);
}

void tst_OutletBackup::restoreFindsEveryOrder()
{
    QVERIFY2(!m_dump.isEmpty(), "no dump: backupKeepsItsDays failed");
    const TScriptResult restore =
        script(QStringLiteral("outlet-db-restore"), {QStringLiteral("--owner"), m_role, m_dump, restoredName()});
    QVERIFY2(restore.exitCode == 0, qPrintable(restore.output));
    QVERIFY2(restore.output.contains(QStringLiteral("restored and checked: schema ")) &&
                 restore.output.contains(QStringLiteral("; OrdersMaster 240, OrdersDetails ")),
             qPrintable(restore.output));
    const QStringList before = tableDigests(m_db->params().database);
    const QStringList after = tableDigests(restoredName());
    QCOMPARE(after, before);
    QVERIFY2(before.first().startsWith(QStringLiteral("OrdersMaster: 240 rows")), qPrintable(before.first()));
    QVERIFY2(!before.at(1).contains(QStringLiteral(": 0 rows")), qPrintable(before.at(1)));
    QVERIFY2(!before.at(2).contains(QStringLiteral(": 0 rows")), qPrintable(before.at(2)));
    QCOMPARE(
        scalar(QStringLiteral("SELECT pg_get_userbyid(datdba) FROM pg_database WHERE datname = ?"), {restoredName()})
            .toString(),
        m_role);
    QVERIFY(leftOver().isEmpty());
}

// The restored database is the terminals' own: at its next connect the terminal, logged in as their role, adds the
// table its version keeps (it was not there when the dump was made).
void tst_OutletBackup::restoredDatabaseTakesTheTerminalsSchemaChanges()
{
    QVERIFY2(databaseExists(restoredName()), "no restored database: restoreFindsEveryOrder failed");
    QString error;
    {
        QSqlDatabase terminal = connectAsRole(QStringLiteral("terminal"), restoredName(), &error);
        QVERIFY2(terminal.isOpen(), qPrintable(error));
        TDatabaseVersionChecker checker(terminal);
        const TSchemaCheckResult result = checker.CheckDatabaseVersion();
        QVERIFY2(result.connectMayContinue(), qPrintable(result.error));
        QSqlQuery q(terminal);
        QVERIFY2(q.exec(QStringLiteral("SELECT pg_get_userbyid(relowner) FROM pg_class WHERE relname = "
                                       "'endofdaysteps'")) &&
                     q.next(),
                 qPrintable(q.lastError().text()));
        QCOMPARE(q.value(0).toString(), m_role);
    }
    DbConnection::close(QStringLiteral("terminal"));
}

void tst_OutletBackup::restoreRefusals_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    QTest::newRow("over an existing database")
        << "exists" << 3 << "exists; --replace puts the restored one in its place and keeps the old one";
    QTest::newRow("a dump cut short, replacing")
        << "cut short" << 4 << "does not read to its end (cut short or damaged): nothing was changed";
    QTest::newRow("not a dump, replacing")
        << "not a dump" << 4 << "does not read to its end (cut short or damaged): nothing was changed";
    QTest::newRow("for a role that is not there")
        << "no role" << 3 << "the role nobody_here does not exist here: restore the roles first";
}

// Each refusal leaves the restored database as it was, with no other database beside it.
void tst_OutletBackup::restoreRefusals()
{
    QFETCH(QString, kind);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    QVERIFY2(!m_dump.isEmpty(), "no dump: backupKeepsItsDays failed");
    if (!databaseExists(restoredName()))
        QVERIFY(script(QStringLiteral("outlet-db-restore"), {QStringLiteral("--owner"), m_role, m_dump, restoredName()})
                    .exitCode == 0);
    const QStringList digestsBefore = tableDigests(restoredName());
    QStringList arguments{QStringLiteral("--owner"), m_role, m_dump, restoredName()};
    if (kind == QLatin1String("cut short")) {
        arguments = {QStringLiteral("--replace"), QStringLiteral("--owner"), m_role, cutShortDump(), restoredName()};
    } else if (kind == QLatin1String("not a dump")) {
        const QString notADump = m_dir.filePath(QStringLiteral("not-a-dump.dump"));
        QFile file(notADump);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PGDMP but not really");
        file.close();
        arguments = {QStringLiteral("--replace"), QStringLiteral("--owner"), m_role, notADump, restoredName()};
    } else if (kind == QLatin1String("no role")) {
        arguments = {QStringLiteral("--replace"), QStringLiteral("--owner"), QStringLiteral("nobody_here"), m_dump,
                     restoredName()};
    }
    const TScriptResult restore = script(QStringLiteral("outlet-db-restore"), arguments);
    QVERIFY2(restore.output.contains(says), qPrintable(restore.output));
    QCOMPARE(restore.exitCode, exitCode);
    QVERIFY(databaseExists(restoredName()));
    QCOMPARE(tableDigests(restoredName()), digestsBefore);
    QCOMPARE(leftOver(), QStringList());
}

// Over a database in use: its sessions are ended, the restored one takes its name, and the one it replaced is kept
// aside, closed to connections, with what it held.
void tst_OutletBackup::replaceEndsTheSessionsAndKeepsTheOldDatabase()
{
    QVERIFY2(!m_dump.isEmpty(), "no dump: backupKeepsItsDays failed");
    if (!databaseExists(restoredName()))
        QVERIFY(script(QStringLiteral("outlet-db-restore"), {QStringLiteral("--owner"), m_role, m_dump, restoredName()})
                    .exitCode == 0);
    QString error;
    {
        QSqlDatabase terminal = connectAsRole(QStringLiteral("still connected"), restoredName(), &error);
        QVERIFY2(terminal.isOpen(), qPrintable(error));
        // What happened after the backup: an order the restore takes back, kept in the old database.
        QSqlQuery q(terminal);
        QVERIFY2(q.exec(QStringLiteral("DELETE FROM OrdersPayments")), qPrintable(q.lastError().text()));

        const TScriptResult restore =
            script(QStringLiteral("outlet-db-restore"),
                   {QStringLiteral("--replace"), QStringLiteral("--owner"), m_role, m_dump, restoredName()});
        QCOMPARE(restore.exitCode, 0);
        QVERIFY2(restore.output.contains(QStringLiteral("ended the sessions of ")), qPrintable(restore.output));
        QVERIFY2(restore.output.contains(QStringLiteral("restored into ") + restoredName()),
                 qPrintable(restore.output));
        // The terminal's session was ended.
        QVERIFY(!QSqlQuery(terminal).exec(QStringLiteral("SELECT 1")));
    }
    DbConnection::close(QStringLiteral("still connected"));
    QCOMPARE(tableDigests(restoredName()), tableDigests(m_db->params().database));
    const QStringList kept = leftOver();
    QCOMPARE(kept.size(), 1);
    QVERIFY2(kept.first().startsWith(restoredName() + QStringLiteral("_before_")), qPrintable(kept.first()));
    QCOMPARE(scalar(QStringLiteral("SELECT datallowconn FROM pg_database WHERE datname = ?"), {kept.first()}).toBool(),
             false);
    // Opened to look at it: the payments deleted after the backup are missing there, as they were.
    QSqlQuery open(m_db->connect(QStringLiteral("open kept")));
    QVERIFY(open.exec(QStringLiteral("ALTER DATABASE \"%1\" ALLOW_CONNECTIONS true").arg(kept.first())));
    QVERIFY(tableDigests(kept.first()).at(2).startsWith(QStringLiteral("OrdersPayments: 0 rows")));
    dropDatabase(kept.first());
}

QTEST_MAIN(tst_OutletBackup)
#include "tst_outletbackup.moc"
