// The throwaway test database on the test server.
#pragma once

#include "core/DbConnection.h"

#include <QSqlDatabase>
#include <QStringList>
#include <memory>

// A fresh, empty PostgreSQL database on the throwaway server that scripts/test starts (its address
// comes from the PELVORO_TEST_PG* environment). The database is dropped when the object goes.
class TestDatabase
{
public:
    // Null, with `why` set, when no test server is configured.
    static std::unique_ptr<TestDatabase> create(QString *why = nullptr);
    // The same on another server (a PrivatePgServer), whose maintenance database `server` names.
    static std::unique_ptr<TestDatabase> create(const TDbConnectionParams &server);
    ~TestDatabase();

    TestDatabase(const TestDatabase &) = delete;
    TestDatabase &operator=(const TestDatabase &) = delete;

    const TDbConnectionParams &params() const;
    // Opens one more connection (under a name of its own) to this database.
    QSqlDatabase connect(const QString &connectionName);
    // Gives this database the terminal's whole current schema: before its first use, as a copy of a database on the
    // same server that the scripts were run on once; after it, by running the scripts.
    void applySchema();

private:
    TestDatabase() = default;
    // Creates the database on the server, from `templateName` when given, the first time it is needed.
    void ensureCreated(const QString &templateName = QString()) const;

    TDbConnectionParams m_server;
    TDbConnectionParams m_params;
    mutable bool m_created = false;
    QStringList m_connections;
};

// Inside a Qt Test function: a fresh database in `var`, or the test is skipped when no server is set.
#define PELVORO_TEST_DATABASE(var)                                                                                     \
    QString var##_why;                                                                                                 \
    auto var = TestDatabase::create(&var##_why);                                                                       \
    if (!var)                                                                                                          \
        QSKIP(qPrintable(var##_why));
