/*
 * Sets up the fixture in two stages: openOutletDatabase (or its On variant) creates the database
 * once, applies the schema and opens the terminal's connection, and resetOutlet before each test
 * empties and reseeds the outlet and builds a fresh engine on that connection.
 */
#include "support/OrderTestCase.h"

QString OrderTestCase::openOutletDatabase(const QString &terminalName)
{
    QString why;
    m_tdb = TestDatabase::create(&why);
    if (!m_tdb)
        return why;
    m_tdb->applySchema();
    m_db = connectAs(terminalName);
    return {};
}

void OrderTestCase::openOutletDatabaseOn(const TDbConnectionParams &server, const QString &terminalName)
{
    m_tdb = TestDatabase::create(server);
    m_tdb->applySchema();
    m_db = connectAs(terminalName);
}

QSqlDatabase OrderTestCase::connectAs(const QString &name)
{
    return OrderTestOutlet::connect(*m_tdb, name);
}

void OrderTestCase::resetOutlet()
{
    // A transaction an earlier test left open is rolled back first, so the reset's deletes do not
    // run inside it.
    if (m_db.isOpen() && DbTransactionState(m_db) != TDbTransactionState::Idle)
        DbRollbackTransaction(m_db);
    OrderTestOutlet::reset(m_db);
    m_context = OrderTestOutlet::context();
    m_engine = std::make_unique<TSharedOrderFunctionsHelper>();
    m_engine->setConnection(m_db);
    m_engine->setContextProvider([this] { return m_context; });
}
