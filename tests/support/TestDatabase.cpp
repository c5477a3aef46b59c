#include "support/TestDatabase.h"

#include "core/DatabaseVersionUnit.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QProcessEnvironment>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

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

// Runs one statement on the server's maintenance database.
bool adminExec(const QString &sql, QString *error)
{
    static QAtomicInt seq;
    const QString name = QStringLiteral("pelvoro-test-admin-%1").arg(seq.fetchAndAddRelaxed(1));
    bool ok = false;
    {
        QSqlDatabase db = DbConnection::open(name, serverParams(), error);
        if (db.isOpen()) {
            QSqlQuery q(db);
            ok = q.exec(sql);
            if (!ok && error)
                *error = q.lastError().text();
        }
    }
    DbConnection::close(name);
    return ok;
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
    std::unique_ptr<TestDatabase> db(new TestDatabase);
    db->m_params = server;
    // Names are made here, never from outside input, so they can stand in the statement.
    db->m_params.database = QStringLiteral("pelvoro_test_%1").arg(QUuid::createUuid().toString(QUuid::Id128).left(16));
    QString error;
    if (!adminExec(QStringLiteral("CREATE DATABASE %1 TEMPLATE template0 ENCODING 'UTF8'").arg(db->m_params.database),
                   &error)) {
        qFatal("cannot create the test database: %s", qPrintable(error));
    }
    return db;
}

TestDatabase::~TestDatabase()
{
    for (const QString &name : std::as_const(m_connections))
        DbConnection::close(name);
    QString error;
    if (!adminExec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(m_params.database), &error))
        qWarning("cannot drop the test database %s: %s", qPrintable(m_params.database), qPrintable(error));
}

QSqlDatabase TestDatabase::connect(const QString &connectionName)
{
    QString error;
    QSqlDatabase db = DbConnection::open(connectionName, m_params, &error);
    if (!db.isOpen())
        qFatal("cannot connect to the test database: %s", qPrintable(error));
    m_connections << connectionName;
    return db;
}

void TestDatabase::applySchema()
{
    // The path every terminal takes at connect: an empty database gets the baseline and the upgrades.
    const QString name = QStringLiteral("pelvoro-test-schema");
    TSchemaCheckResult result;
    {
        QString error;
        QSqlDatabase db = DbConnection::open(name, m_params, &error);
        if (!db.isOpen())
            qFatal("cannot connect to create the schema: %s", qPrintable(error));
        result = TDatabaseVersionChecker(db).CheckDatabaseVersion();
    }
    DbConnection::close(name);
    if (result.outcome != TSchemaCheckResult::Outcome::Upgraded &&
        result.outcome != TSchemaCheckResult::Outcome::UpToDate)
        qFatal("cannot create the schema: %s", qPrintable(result.error));
}
