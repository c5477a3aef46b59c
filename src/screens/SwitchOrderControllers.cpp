/*
 * Moves dine-in orders to another table and all of one waiter's orders to another waiter, and
 * leaves the writing to the order engine. The table controller keeps two captured lists, the open
 * dine-in orders and the free tables. currentOpened and currentAvailable index into these lists,
 * and Refresh resets them to the first row or to -1. Switch reads the selected rows, asks the
 * engine to move the order and then reloads both lists, whatever the engine answered. A missing
 * engine gives a failure result instead of a crash, and every outcome reaches the cashier through
 * the ports.
 */
#include "screens/SwitchOrderControllers.h"

#include "core/TerminalConstants.h"
#include "orders/SharedOrderFunctionsHelperUnit.h"

namespace {

using P = TDatabaseParameter;

TCapturedRecordset capture(const TTerminalScope &scope, const QString &sql, const TDatabaseParameters &extra = {})
{
    // Adds the tenant filter and its parameters to the caller's extra ones. Errors from exec are
    // not caught here: Refresh catches EDatabaseError.
    TSqlStatement statement(scope.Connection, TenantFilter::Sql(sql), TenantFilter::Parameters(scope.Tenant, extra));
    statement.exec();
    return statement.capture();
}

// Made when asked for: a result built at start-up would read the result codes of another file before they exist.
TOrderFunctionResult NoEngine()
{
    return TOrderFunctionResult::Failure(QStringLiteral("The order engine is not available."));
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
        // Only open dine-in orders, sorted by upper line, then lower line, so the first row is the
        // one selected after a refresh.
        m_opened =
            capture(m_scope,
                    QStringLiteral("SELECT Master_ID, Order_Upper_Line, Order_Downer_Line, DT_ID, "
                                   "Waiter_Name FROM OrdersMasterView WHERE {TENANT} AND "
                                   "Financial_Status = :Open_Status AND Order_Kind = :Order_Kind "
                                   "ORDER BY Order_Upper_Line, Order_Downer_Line"),
                    {TSharedOrderFunctionsHelper::NamedText(QStringLiteral("Open_Status"), TFinancialStatus::Open),
                     P::Integer(QStringLiteral("Order_Kind"), TOrderKind::DineIn)});
        // A table is free only when both it and its section are active and isOccupied is 0 or
        // null.
        m_available = capture(m_scope, QStringLiteral("SELECT s.Section_ID, s.Section_Name, t.DT_ID, t.DT_Name "
                                                      "FROM DinnerTables t JOIN DinnerSections s ON "
                                                      "s.Customer_ID = t.Customer_ID AND s.Restaurant_ID = "
                                                      "t.Restaurant_ID AND s.Outlet_ID = t.Outlet_ID AND "
                                                      "s.Section_ID = t.Section_ID WHERE {TENANT:t} AND "
                                                      "t.isActive = 1 AND s.isActive = 1 AND "
                                                      "COALESCE(t.isOccupied, 0) = 0 ORDER BY s.Section_Name, "
                                                      "t.DT_Name"));
    } catch (const EDatabaseError &e) {
        // If a query fails, that list and any list after it keep their earlier contents. The
        // selections are still reset and listsReset() is still emitted.
        error = e.message();
    }
    // For example, three open orders give 0, the first row, and none gives -1.
    currentOpened = m_opened.rowCount() > 0 ? 0 : -1;
    currentAvailable = m_available.rowCount() > 0 ? 0 : -1;
    Q_EMIT listsReset();
    // The error is told after listsReset(), so the view already shows the reset lists.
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
    // The indices are checked against the current row counts, because the selections may no longer
    // match the lists.
    if (currentOpened < 0 || currentOpened >= m_opened.rowCount()) {
        m_ports.tell(QStringLiteral("There are no opened table to switch from"), TMessageKind::Error);
        return false;
    }
    if (currentAvailable < 0 || currentAvailable >= m_available.rowCount()) {
        m_ports.tell(QStringLiteral("There are no available table to switch to"), TMessageKind::Error);
        return false;
    }
    // A name made only of spaces counts as no waiter.
    if (waiterName.trimmed().isEmpty()) {
        m_ports.tell(QStringLiteral("Please select a waiter"), TMessageKind::Error);
        return false;
    }
    const qint64 masterId = m_opened.value(currentOpened, QStringLiteral("Master_ID")).toLongLong();
    TOrderTableSwitch target;
    target.TableID = m_available.value(currentAvailable, QStringLiteral("DT_ID")).toLongLong();
    target.SectionName = m_available.value(currentAvailable, QStringLiteral("Section_Name")).toString();
    target.TableName = m_available.value(currentAvailable, QStringLiteral("DT_Name")).toString();
    target.WaiterName = waiterName;
    // The engine reads the order and the table again under their locks: what another terminal did since the
    // lists were read refuses the switch, and nothing is written.
    const TOrderFunctionResult result = m_engine ? m_engine->SwitchOrderTable(masterId, target) : NoEngine();
    // Reloaded on every outcome. On success the moved order's new table drops out of the free
    // list, and on refusal the lists show what the other terminal did. A Refresh error is told
    // before the engine's answer.
    Refresh();
    // isInvalid marks a refusal because the lists were out of date, told with a note that they
    // were reloaded. Any other failure is told below with a generic heading.
    if (result.isInvalid()) {
        m_ports.tell(result.Desc + QStringLiteral(" The lists have been refreshed."), TMessageKind::Error);
        return false;
    }
    if (!result.isOk()) {
        m_ports.tell(QStringLiteral("Something went wrong\r\n") + result.Desc, TMessageKind::Error);
        return false;
    }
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
    // Reset first, so a refused or failed call leaves the count at 0.
    m_moved = 0;
    // Empty names return false without a message; unlike the table switch, names are not trimmed.
    if (fromWaiter.isEmpty() || toWaiter.isEmpty())
        return false;
    QList<qint64> moved;
    const TOrderFunctionResult result =
        m_engine ? m_engine->SwitchWaiterOrders(fromWaiter, toWaiter, moved) : NoEngine();
    if (!result.isOk()) {
        m_ports.tell(QStringLiteral("Something Went Wrong!\r\nPlease Retry or Call System Administrator\r\n\r\nError "
                                    "Message:\r\n") +
                         result.Desc,
                     TMessageKind::Error);
        return false;
    }
    // The number of orders the engine reports in `moved`, zero if the waiter had none.
    m_moved = int(moved.size());
    m_ports.tell(QStringLiteral("Switching Done Successfully!"));
    return true;
}
