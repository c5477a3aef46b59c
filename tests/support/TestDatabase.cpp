#include "support/TestDatabase.h"

#include "core/DatabaseSchema.h"
#include "core/DatabaseVersionUnit.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QMutex>
#include <QProcessEnvironment>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <atomic>
#include <functional>

namespace {

TDbConnectionParams serverParams()
{
    const auto env = QProcessEnvironment::systemEnvironment();
    TDbConnectionParams p;
    p.host = env.value(QStringLiteral("PELVORO_TEST_PGHOST"));
    p.port = env.value(QStringLiteral("PELVORO_TEST_PGPORT"), QStringLiteral("5432")).toInt();
    p.user = env.value(QStringLiteral("PELVORO_TEST_PGUSER"));
    p.password = env.value(QStringLiteral("PELVORO_TEST_PGPASSWORD"));
    p.database = QStringLiteral("postgres");
    return p;
}

// This thread's connection to the server's maintenance database, opened on first use and kept for the life of the
// program: tests make and drop hundreds of databases, and a connection costs the server a process and a password
// exchange.
QSqlDatabase adminConnection(const TDbConnectionParams &server, QString *error)
{
    static QAtomicInt seq;
    thread_local const QString prefix = QStringLiteral("pelvoro-test-admin-%1").arg(seq.fetchAndAddRelaxed(1));
    const QString name = prefix + QStringLiteral("-%1").arg(server.port);
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen())
            return db;
    } // no copy of a lost one held while it is replaced
    return DbConnection::open(name, server, error);
}

// Runs `work` on the maintenance database; it says why it failed in its second argument. A connection that the
// server has dropped since its last use is opened again, once.
bool adminRun(const TDbConnectionParams &server, const std::function<bool(QSqlDatabase &, QString *)> &work,
              QString *error)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        QSqlDatabase db = adminConnection(server, error);
        if (!db.isOpen())
            return false;
        if (work(db, error))
            return true;
        QSqlQuery probe(db);
        if (probe.exec(QStringLiteral("SELECT 1")))
            return false;
        db.close();
    }
    return false;
}

bool exec(QSqlQuery &q, const QString &sql, QString *error)
{
    if (q.exec(sql))
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

bool adminExec(const TDbConnectionParams &server, const QString &sql, QString *error)
{
    return adminRun(
        server,
        [&sql](QSqlDatabase &db, QString *why) {
            QSqlQuery q(db);
            return exec(q, sql, why);
        },
        error);
}

} // namespace

std::unique_ptr<TestDatabase> TestDatabase::create(QString *why)
{
    const TDbConnectionParams server = serverParams();
    if (server.host.isEmpty()) {
        if (why)
            *why = QStringLiteral("no test PostgreSQL server: run the tests through ./scripts/test");
        return nullptr;
    }
    return create(server);
}

std::unique_ptr<TestDatabase> TestDatabase::create(const TDbConnectionParams &server)
{
    std::unique_ptr<TestDatabase> db(new TestDatabase);
    db->m_server = server;
    db->m_params = server;
    // Names are made here, never from outside input, so they can stand in the statement.
    db->m_params.database = QStringLiteral("pelvoro_test_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
    return db;
}

TestDatabase::~TestDatabase()
{
    for (const QString &name : std::as_const(m_connections))
        DbConnection::close(name);
    QString error;
    if (m_created &&
        !adminExec(m_server, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_params.database), &error))
        qWarning("cannot drop the test database %s: %s", qPrintable(m_params.database), qPrintable(error));
}

// The database is made when it is first used, so that one asked for with the schema is made once, as a copy.
void TestDatabase::ensureCreated(const QString &templateName) const
{
    if (m_created)
        return;
    QString error;
    const QString from = templateName.isEmpty() ? QStringLiteral("template0 ENCODING 'UTF8'") : templateName;
    // A file copy of a small template costs the server a third of the CPU of copying it page by page through the
    // write-ahead log, and tests make hundreds of databases.
    if (!adminExec(m_server,
                   QStringLiteral("CREATE DATABASE %1 TEMPLATE %2 STRATEGY FILE_COPY").arg(m_params.database, from),
                   &error))
        qFatal("cannot create the test database: %s", qPrintable(error));
    m_created = true;
}

const TDbConnectionParams &TestDatabase::params() const
{
    ensureCreated();
    return m_params;
}

QSqlDatabase TestDatabase::connect(const QString &connectionName)
{
    ensureCreated();
    QString error;
    QSqlDatabase db = DbConnection::open(connectionName, m_params, &error);
    if (!db.isOpen())
        qFatal("cannot connect to the test database: %s", qPrintable(error));
    m_connections << connectionName;
    return db;
}

namespace {

// Brings the database that `params` names to the current schema the way a terminal does at connect: an empty
// database gets the baseline and the upgrades.
void upgradeToCurrentSchema(const TDbConnectionParams &params)
{
    const QString name = QStringLiteral("pelvoro-test-schema");
    TSchemaCheckResult result;
    {
        QString error;
        QSqlDatabase db = DbConnection::open(name, params, &error);
        if (!db.isOpen())
            qFatal("cannot connect to create the schema: %s", qPrintable(error));
        result = TDatabaseVersionChecker(db).CheckDatabaseVersion();
    }
    DbConnection::close(name);
    if (result.outcome != TSchemaCheckResult::Outcome::Upgraded &&
        result.outcome != TSchemaCheckResult::Outcome::UpToDate)
        qFatal("cannot create the schema: %s", qPrintable(result.error));
}

// The name of the database that holds the current schema, ready to be copied: it changes with any script the
// program carries, so a server that outlives a build never hands out an old schema.
QString schemaTemplateName()
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(TDatabaseVersionChecker::ExpectedVersion.toUtf8());
    for (const QString &script :
         {TDatabaseVersionChecker::BaselineScriptName, TDatabaseVersionChecker::ScriptName,
          TDatabaseVersionChecker::SupplementScriptName, TDatabaseVersionChecker::AddOnPricesScriptName,
          TDatabaseVersionChecker::KitchenChitsScriptName, TDatabaseVersionChecker::LinesFillFactorScriptName}) {
        hash.addData(script.toUtf8());
        hash.addData(DatabaseSchema::scriptText(script).toUtf8());
    }
    return QStringLiteral("pelvoro_schema_%1").arg(QString::fromLatin1(hash.result().toHex().left(16)));
}

// Makes the schema template once per server: the first test program to ask builds it under a lock that every
// other waits for, in a database of its own that gets the template's name only when it is complete.
bool ensureSchemaTemplate(const TDbConnectionParams &server, const QString &templateName, QString *error)
{
    // Once per server and program.
    static QMutex madeLock;
    static QSet<int> made;
    {
        QMutexLocker lock(&madeLock);
        if (made.contains(server.port))
            return true;
    }
    const bool ok = adminRun(
        server,
        [&templateName, &server](QSqlDatabase &db, QString *why) {
            QSqlQuery q(db);
            // One lock for every test program on this server, held until the template exists.
            if (!exec(q, QStringLiteral("SELECT pg_advisory_lock(74210519)"), why))
                return false;
            bool done =
                exec(q, QStringLiteral("SELECT 1 FROM pg_database WHERE datname = '%1'").arg(templateName), why);
            if (done && !q.next()) {
                const QString building = templateName + QStringLiteral("_building");
                done =
                    exec(q, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(building), why) &&
                    exec(q, QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(building), why);
                if (done) {
                    TDbConnectionParams params = server;
                    params.database = building;
                    upgradeToCurrentSchema(params);
                    done = exec(q, QStringLiteral("ALTER DATABASE %1 RENAME TO %2").arg(building, templateName), why);
                }
            }
            QSqlQuery(db).exec(QStringLiteral("SELECT pg_advisory_unlock(74210519)"));
            return done;
        },
        error);
    if (ok) {
        QMutexLocker lock(&madeLock);
        made.insert(server.port);
    }
    return ok;
}

} // namespace

void TestDatabase::applySchema()
{
    // Most tests want the current schema and nothing else: copying a database that already has it costs a fraction
    // of running the scripts again. A database in use already gets the scripts run.
    if (!m_created) {
        const QString templateName = schemaTemplateName();
        QString error;
        if (!ensureSchemaTemplate(m_server, templateName, &error))
            qFatal("cannot make the schema template: %s", qPrintable(error));
        ensureCreated(templateName);
        return;
    }
    upgradeToCurrentSchema(m_params);
}
