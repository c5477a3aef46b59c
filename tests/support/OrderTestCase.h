// The fixture base of the order tests: a fresh outlet database, the terminal's connection and an engine on it.
#pragma once

#include "orders/SharedOrderFunctionsHelperUnit.h"
#include "support/OrderTestOutlet.h"
#include "support/TestDatabase.h"

#include <QObject>
#include <QSqlDatabase>
#include <memory>

// A test class of the order engine derives from it and calls openOutletDatabase from initTestCase and
// resetOutlet from init:
//
//     void tst_X::initTestCase()
//     {
//         if (const QString why = openOutletDatabase(); !why.isEmpty())
//             QSKIP(qPrintable(why));
//         m_other = connectAs(QStringLiteral("other terminal"));
//     }
//     void tst_X::init() { resetOutlet(); }
//
// The engine reads m_context at the start of every operation, so a test changes the user or the roles
// between two operations by assigning to it.
class OrderTestCase : public QObject
{
    Q_OBJECT
protected:
    // A fresh database with the terminal's whole schema and the terminal's connection (NUMERIC read
    // exactly) under `terminalName`; why not, when no test server is set.
    QString openOutletDatabase(const QString &terminalName = QStringLiteral("terminal"));
    // The same on another server (a PrivatePgServer's).
    void openOutletDatabaseOn(const TDbConnectionParams &server,
                              const QString &terminalName = QStringLiteral("terminal"));
    // One more connection to the same database: another terminal, or an observer outside its transactions.
    QSqlDatabase connectAs(const QString &name);
    // What an earlier test left open is rolled back, the outlet is emptied and seeded again
    // (OrderTestOutlet::reset), m_context is OrderTestOutlet::context() again and m_engine a new engine on
    // the terminal's connection.
    void resetOutlet();

    std::unique_ptr<TestDatabase> m_tdb;
    QSqlDatabase m_db;
    std::unique_ptr<TSharedOrderFunctionsHelper> m_engine;
    TOrderEngineContext m_context;
};
