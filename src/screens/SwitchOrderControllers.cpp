#include "screens/SwitchOrderControllers.h"

#include "core/PgConnection.h"
#include "core/TerminalConstants.h"
#include "orders/SharedOrderFunctionsHelperUnit.h"

namespace {

using P = TDatabaseParameter;

// A switch that the state found under the locks refuses; nothing is written.
struct ESwitchRefused {
    QString text;
};

TCapturedRecordset capture(const TTerminalScope &scope, const QString &sql, const TDatabaseParameters &extra = {})
{
    TSqlStatement statement(scope.Connection, TenantFilter::Sql(sql), TenantFilter::Parameters(scope.Tenant, extra));
    statement.exec();
    return statement.capture();
}

// Runs a write that must change exactly one row.
void writeOneRow(const TTerminalScope &scope, const QString &sql, const TDatabaseParameters &extra,
                 const QString &refusal)
{
    TSqlStatement statement(scope.Connection, TenantFilter::Sql(sql), TenantFilter::Parameters(scope.Tenant, extra));
    statement.exec();
    if (statement.numRowsAffected() != 1)
        throw ESwitchRefused{refusal};
}

void rollbackIfOpen(const QSqlDatabase &connection)
{
    if (const TDbTransactionState state = DbTransactionState(connection);
        state == TDbTransactionState::Active || state == TDbTransactionState::Aborted)
        DbRollbackTransaction(connection);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Switch table

TSwitchOrderChangeTableController::TSwitchOrderChangeTableController(const TTerminalScope &scope,
                                                                     TSharedOrderFunctionsHelper *engine,
                                                                     TControllerPorts ports, QObject *parent)
    : QObject(parent), m_scope(scope), m_engine(engine), m_ports(std::move(ports))
{}

bool TSwitchOrderChangeTableController::Refresh()
{
    QString error;
    try {
        m_opened = capture(m_scope,
                           QStringLiteral("SELECT Master_ID, Order_Upper_Line, Order_Downer_Line, DT_ID, "
                                          "Waiter_Name FROM OrdersMasterView WHERE {TENANT} AND "
                                          "Financial_Status = 'Open' AND Order_Kind = :Order_Kind "
                                          "ORDER BY Order_Upper_Line, Order_Downer_Line"),
                           {P::Integer(QStringLiteral("Order_Kind"), TOrderKind::DineIn)});
        m_available = capture(m_scope, QStringLiteral("SELECT s.Section_ID, s.Section_Name, t.DT_ID, t.DT_Name "
                                                      "FROM DinnerTables t JOIN DinnerSections s ON "
                                                      "s.Customer_ID = t.Customer_ID AND s.Restaurant_ID = "
                                                      "t.Restaurant_ID AND s.Outlet_ID = t.Outlet_ID AND "
                                                      "s.Section_ID = t.Section_ID WHERE {TENANT:t} AND "
                                                      "t.isActive = 1 AND s.isActive = 1 AND "
                                                      "COALESCE(t.isOccupied, 0) = 0 ORDER BY s.Section_Name, "
                                                      "t.DT_Name"));
    } catch (const EDatabaseError &e) {
        error = e.message();
    }
    currentOpened = m_opened.rowCount() > 0 ? 0 : -1;
    currentAvailable = m_available.rowCount() > 0 ? 0 : -1;
    Q_EMIT listsReset();
    if (!error.isEmpty())
        m_ports.tell(error, TMessageKind::Error);
    return error.isEmpty();
}

QString TSwitchOrderChangeTableController::currentWaiter() const
{
    return currentOpened >= 0 ? m_opened.value(currentOpened, QStringLiteral("Waiter_Name")).toString() : QString();
}

bool TSwitchOrderChangeTableController::Switch(const QString &waiterName)
{
    if (currentOpened < 0 || currentOpened >= m_opened.rowCount()) {
        m_ports.tell(QStringLiteral("There are no opened table to switch from"), TMessageKind::Error);
        return false;
    }
    if (currentAvailable < 0 || currentAvailable >= m_available.rowCount()) {
        m_ports.tell(QStringLiteral("There are no available table to switch to"), TMessageKind::Error);
        return false;
    }
    if (waiterName.trimmed().isEmpty()) {
        m_ports.tell(QStringLiteral("Please select a waiter"), TMessageKind::Error);
        return false;
    }
    const qint64 masterId = m_opened.value(currentOpened, QStringLiteral("Master_ID")).toLongLong();
    const qint64 newTable = m_available.value(currentAvailable, QStringLiteral("DT_ID")).toLongLong();
    const QString sectionName = m_available.value(currentAvailable, QStringLiteral("Section_Name")).toString();
    const QString tableName = m_available.value(currentAvailable, QStringLiteral("DT_Name")).toString();

    const QSqlDatabase &db = m_scope.Connection;
    QString refusal;
    QString error;
    try {
        if (const QString begin = DbBeginTransaction(db); !begin.isEmpty())
            throw EDatabaseError(begin);
        // The order first, then the table, the same order the engine locks them in when it opens a table.
        const TCapturedRecordset order =
            capture(m_scope,
                    QStringLiteral("SELECT DT_ID FROM OrdersMaster WHERE {TENANT} AND Master_ID = :Master_ID AND "
                                   "Financial_Status = 'Open' AND Order_Kind = :Order_Kind FOR UPDATE"),
                    {P::LargeInt(QStringLiteral("Master_ID"), masterId),
                     P::Integer(QStringLiteral("Order_Kind"), TOrderKind::DineIn)});
        if (order.rowCount() != 1)
            throw ESwitchRefused{TextOrderGone};
        const qint64 oldTable = order.value(0, QStringLiteral("DT_ID")).toLongLong();
        if (oldTable == newTable)
            throw ESwitchRefused{TextTableTaken};
        const TCapturedRecordset table =
            capture(m_scope,
                    QStringLiteral("SELECT DT_ID FROM DinnerTables WHERE {TENANT} AND DT_ID = :DT_ID AND isActive = 1 "
                                   "AND COALESCE(isOccupied, 0) = 0 FOR UPDATE"),
                    {P::LargeInt(QStringLiteral("DT_ID"), newTable)});
        if (table.rowCount() != 1)
            throw ESwitchRefused{TextTableTaken};
        // A table flag that lags behind its orders does not seat two orders at one table.
        if (capture(m_scope,
                    QStringLiteral("SELECT Master_ID FROM OrdersMaster WHERE {TENANT} AND DT_ID = :DT_ID AND "
                                   "Order_Kind = :Order_Kind AND Financial_Status <> 'Closed' LIMIT 1"),
                    {P::LargeInt(QStringLiteral("DT_ID"), newTable),
                     P::Integer(QStringLiteral("Order_Kind"), TOrderKind::DineIn)})
                .rowCount() > 0)
            throw ESwitchRefused{TextTableTaken};

        writeOneRow(
            m_scope,
            QStringLiteral("UPDATE OrdersMaster SET Order_Upper_Line = :Order_Upper_Line, Order_Downer_Line = "
                           ":Order_Downer_Line, DT_ID = :DT_ID, Waiter_Name = :Waiter_Name WHERE {TENANT} "
                           "AND Master_ID = :Master_ID AND Financial_Status = 'Open'"),
            {P::WideString(QStringLiteral("Order_Upper_Line"), sectionName, OrdersMasterWidth::Order_Upper_Line),
             P::WideString(QStringLiteral("Order_Downer_Line"), tableName, OrdersMasterWidth::Order_Downer_Line),
             P::LargeInt(QStringLiteral("DT_ID"), newTable),
             P::WideString(QStringLiteral("Waiter_Name"), waiterName, OrdersMasterWidth::Waiter_Name),
             P::LargeInt(QStringLiteral("Master_ID"), masterId)},
            TextOrderGone);
        const QString setOccupied =
            QStringLiteral("UPDATE DinnerTables SET isOccupied = :New_Status WHERE {TENANT} AND DT_ID = :DT_ID");
        writeOneRow(m_scope, setOccupied,
                    {P::Flag(QStringLiteral("New_Status"), false), P::LargeInt(QStringLiteral("DT_ID"), oldTable)},
                    QStringLiteral("The order's table no longer exists in this outlet."));
        writeOneRow(m_scope, setOccupied,
                    {P::Flag(QStringLiteral("New_Status"), true), P::LargeInt(QStringLiteral("DT_ID"), newTable)},
                    TextTableTaken);
        if (const QString commit = DbCommitTransaction(db); !commit.isEmpty())
            throw EDatabaseError(commit);
    } catch (const ESwitchRefused &e) {
        refusal = e.text;
    } catch (const EDatabaseError &e) {
        error = e.message();
    }
    if (!refusal.isEmpty() || !error.isEmpty()) {
        rollbackIfOpen(db);
        m_ports.tell(refusal.isEmpty() ? QStringLiteral("Something went wrong\r\n") + error : refusal,
                     TMessageKind::Error);
        Refresh();
        return false;
    }
    if (m_engine)
        m_engine->NotifyOrderChanged(masterId);
    Refresh();
    m_ports.tell(TextSwitched);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Switch waiter

TSwitchOrderChangeWaiterController::TSwitchOrderChangeWaiterController(const TTerminalScope &scope,
                                                                       TSharedOrderFunctionsHelper *engine,
                                                                       TControllerPorts ports, QObject *parent)
    : QObject(parent), m_scope(scope), m_engine(engine), m_ports(std::move(ports))
{}

bool TSwitchOrderChangeWaiterController::Switch(const QString &fromWaiter, const QString &toWaiter)
{
    m_moved = 0;
    if (fromWaiter.isEmpty() || toWaiter.isEmpty())
        return false;
    const QSqlDatabase &db = m_scope.Connection;
    QList<qint64> moved;
    try {
        if (const QString begin = DbBeginTransaction(db); !begin.isEmpty())
            throw EDatabaseError(begin);
        TSqlStatement statement(
            db,
            TenantFilter::Sql(QStringLiteral("UPDATE OrdersMaster SET Waiter_Name = :To_Waiter WHERE {TENANT} AND "
                                             "Waiter_Name = :From_Waiter AND Financial_Status != 'Closed' "
                                             "RETURNING Master_ID")),
            TenantFilter::Parameters(
                m_scope.Tenant,
                {P::WideString(QStringLiteral("To_Waiter"), toWaiter, OrdersMasterWidth::Waiter_Name),
                 P::WideString(QStringLiteral("From_Waiter"), fromWaiter, OrdersMasterWidth::Waiter_Name)}));
        statement.exec();
        while (statement.next())
            moved << statement.largeInt(QStringLiteral("Master_ID"));
        if (const QString commit = DbCommitTransaction(db); !commit.isEmpty())
            throw EDatabaseError(commit);
    } catch (const EDatabaseError &e) {
        rollbackIfOpen(db);
        m_ports.tell(QStringLiteral("Something Went Wrong!\r\nPlease Retry or Call System Administrator\r\n\r\nError "
                                    "Message:\r\n") +
                         e.message(),
                     TMessageKind::Error);
        return false;
    }
    m_moved = int(moved.size());
    if (m_engine) {
        for (const qint64 id : moved)
            m_engine->NotifyOrderChanged(id);
    }
    m_ports.tell(QStringLiteral("Switching Done Successfully!"));
    return true;
}
