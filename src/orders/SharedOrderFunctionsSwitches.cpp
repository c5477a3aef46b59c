// The customer check's status and the moves of the switch screens: order changes that other modules ask for.

#include "orders/SharedOrderFunctionsHelperUnit.h"

#include <QLoggingCategory>
#include <algorithm>

// Declares lcOrders for the warning in the table switch. Q_DECLARE_LOGGING_CATEGORY only declares
// the category, so its definition must be linked in.
Q_DECLARE_LOGGING_CATEGORY(lcOrders)

namespace {

using P = TDatabaseParameter;

// Operation descriptions passed to ExecuteOrderOperation by the check, table-switch and
// waiter-switch runners.
const QString DescCheck = QStringLiteral("Preparing customer check");
const QString DescSwitchingTable = QStringLiteral("Switching order table");
const QString DescSwitchingWaiter = QStringLiteral("Switching waiter orders");

// One refusal covers a non-positive table id, a switch to the same table, a table that is
// inactive, occupied or seating another order, and a failed occupied-flag update.
const QString TextTableTaken = QStringLiteral("The chosen table is no longer free.");
// Used when the order is not an open dine-in order, either at the locking read or at the guarded
// move.
const QString TextNotOnTable = QStringLiteral("The order is no longer open on a table.");

QString tenantSql(const char *sql)
{
    // Fills in the {TENANT} filter of a statement held as a UTF-8 literal.
    return TSharedOrderFunctionsHelper::TenantSql(QString::fromUtf8(sql));
}

// Compares a stored status with a named one, trimming only the stored side and ignoring case, so "
// open " matches Open.
bool sameStatus(const QString &status, const QString &named)
{
    return status.trimmed().compare(named, Qt::CaseInsensitive) == 0;
}

// Binds a status value at the width of the Financial_Status column.
P statusParameter(const char *name, const QString &status)
{
    return P::WideString(QString::fromLatin1(name), status, OrdersMasterWidth::Financial_Status);
}

// ---- The customer check ---------------------------------------------------------------------------------------

const char *const CheckOrderSql =
    "SELECT Financial_Status FROM OrdersMaster WHERE {TENANT} AND Master_ID=:Master_ID FOR UPDATE";
// COUNT always yields one row, even for an order with no lines, so Lines and Unsent read 0 instead
// of there being no row.
const char *const CheckLinesSql =
    "SELECT CAST(COUNT(1) AS INTEGER) AS Lines, CAST(COUNT(1) FILTER (WHERE isSent = 0) AS INTEGER) AS Unsent "
    "FROM OrdersDetails WHERE {TENANT} AND Master_ID=:Master_ID";
// An existence probe: one row means at least one payment, no row means none.
const char *const CheckPaymentsSql =
    "SELECT 1 AS HasPayment FROM OrdersPayments WHERE {TENANT} AND Master_ID=:Master_ID LIMIT 1";
// Only an open order becomes a check: a closing lock or a settlement of another terminal stays as it is.
const char *const MarkAsCheckSql =
    "UPDATE OrdersMaster SET Financial_Status=:Check_Status, Cashier_Name=:Cashier_Name "
    "WHERE {TENANT} AND Master_ID=:Master_ID AND lower(btrim(Financial_Status))=lower(:Open_Status)";

// ---- Switch table ------------------------------------------------------------------------------------------

// The order first, then the table: the order in which opening a table and closing an order lock them.
const char *const OrderOnTableSql = "SELECT DT_ID FROM OrdersMaster WHERE {TENANT} AND Master_ID = :Master_ID AND "
                                    "Financial_Status = :Open_Status AND Order_Kind = :Order_Kind FOR UPDATE";
// The target table must be active and not occupied, with a NULL isOccupied read as free; FOR
// UPDATE locks it for the rest of the switch.
const char *const FreeTableSql = "SELECT DT_ID FROM DinnerTables WHERE {TENANT} AND DT_ID = :DT_ID AND "
                                 "isActive = 1 AND COALESCE(isOccupied, 0) = 0 FOR UPDATE";
// A table flag that lags behind its orders does not seat two orders at one table.
const char *const SeatedOrderSql = "SELECT Master_ID FROM OrdersMaster WHERE {TENANT} AND DT_ID = :DT_ID AND "
                                   "Order_Kind = :Order_Kind AND Financial_Status <> :Closed_Status LIMIT 1";
// The move repeats the Open condition, so an order that left Open after the locking read is not
// moved, and ExecuteSingleRow reports it.
const char *const MoveOrderSql =
    "UPDATE OrdersMaster SET Order_Upper_Line = :Order_Upper_Line, Order_Downer_Line = :Order_Downer_Line, "
    "DT_ID = :DT_ID, Waiter_Name = :Waiter_Name WHERE {TENANT} AND Master_ID = :Master_ID AND "
    "Financial_Status = :Open_Status";
// The guests' ordering session stays with the table: a switch moves only the order.
const char *const TableStatusSql = "UPDATE DinnerTables SET isOccupied = :New_Status WHERE {TENANT} AND DT_ID = :DT_ID";
// RETURNING yields a row only when the table exists, which is how the switch notices an old table
// that is gone.
const char *const FreeOldTableSql =
    "UPDATE DinnerTables SET isOccupied = 0 WHERE {TENANT} AND DT_ID = :DT_ID RETURNING DT_ID";

// ---- Switch waiter ---------------------------------------------------------------------------------------

const char *const MoveWaiterOrdersSql =
    "UPDATE OrdersMaster SET Waiter_Name = :To_Waiter WHERE {TENANT} AND Waiter_Name = :From_Waiter AND "
    "Financial_Status != :Closed_Status RETURNING Master_ID";

} // namespace

// ---------------------------------------------------------------------------------------------------
// The customer check

TOrderFunctionResult TSharedOrderFunctionsHelper::RunPrepareCustomerCheck(const QSqlDatabase &connection,
                                                                          TTransactionOwner owner, qint64 MasterID,
                                                                          TOrderCheckInfo &Info)
{
    // Same pattern as the reopen: Info is reset first and receives the local info only on success.
    Info = TOrderCheckInfo();
    TOrderCheckInfo info;
    const TOrderFunctionResult result = ExecuteOrderOperation(
        connection, owner,
        [&, this](TOrderFunctionResult &result) {
            // A non-positive id is refused before any statement is prepared.
            if (MasterID <= 0)
                throw EOrderValidation(QStringLiteral("The order does not exist."));
            // The order row stays locked from these reads to the status change: a closing lock being taken on
            // another terminal is waited for and then seen.
            TSqlStatement &order = PrepareStatement(tenantSql(CheckOrderSql), WithOrderParameters(MasterID)).queue();
            // All three statements are queued before any result is read, with the locking order
            // read queued first.
            TSqlStatement &lines = PrepareStatement(tenantSql(CheckLinesSql), WithOrderParameters(MasterID)).queue();
            TSqlStatement &payments =
                PrepareStatement(tenantSql(CheckPaymentsSql), WithOrderParameters(MasterID)).queue();
            // No order row means the id is not in this tenant.
            if (!order.next())
                throw EOrderValidation(QStringLiteral("The order does not exist."));
            NoteOrderLocked(MasterID);
            // The count row always exists (see CheckLinesSql), so this read needs no check.
            lines.next();
            // A check needs at least one line, and all lines must already be sent; for example, 5
            // lines with 1 unsent is refused.
            if (lines.integer(QStringLiteral("Lines")) == 0)
                throw EOrderValidation(QStringLiteral("The order has no items."));
            if (lines.integer(QStringLiteral("Unsent")) > 0)
                throw EOrderValidation(QStringLiteral("There are items not sent to the kitchen yet."));
            const QString status = order.text(QStringLiteral("Financial_Status")).trimmed();
            // Closed status or any payment row refuses, whatever the other checks say.
            if (sameStatus(status, TFinancialStatus::Closed) || !payments.isEmpty())
                throw EOrderValidation(
                    QStringLiteral("The order is already closed or has financial records. Refresh your orders."));
            // Another terminal taking payment holds the order "Locked for Closing": a check would drop its lock.
            if (!sameStatus(status, TFinancialStatus::Open) && !sameStatus(status, TFinancialStatus::Check))
                throw EOrderValidation(QStringLiteral("This order is already closed or being closed (") + status +
                                       QStringLiteral("). Refresh your orders."));
            // Recorded for both Open and Check orders, so the caller sees which one it was.
            info.PreviousStatus = status;
            // Only an Open order is written. A Check order is left as is and StatusSaved stays
            // false, which the wrapper uses to skip Announce.
            if (sameStatus(status, TFinancialStatus::Open)) {
                PrepareStatement(
                    tenantSql(MarkAsCheckSql),
                    WithOrderParameters(MasterID, {statusParameter("Check_Status", TFinancialStatus::Check),
                                                   P::WideString(QStringLiteral("Cashier_Name"),
                                                                 m_operationContext.LoggedIn_Waiter_Name,
                                                                 OrdersMasterWidth::Cashier_Name),
                                                   statusParameter("Open_Status", TFinancialStatus::Open)}))
                    .exec(1, [](int) {
                        // The callback passed with the expected count of 1 throws, so the
                        // operation fails instead of reporting success when the guarded update
                        // does not change the single row.
                        throw EOrderError(QStringLiteral("The customer-check status could not be updated."));
                    });
                info.StatusSaved = true;
            }
            result = TOrderFunctionResult::Success();
        },
        DescCheck);
    // Copied only on success, so StatusSaved reads true only when the update ran and the operation
    // succeeded.
    if (result.isOk())
        Info = info;
    return result;
}

TOrderFunctionResult TSharedOrderFunctionsHelper::PrepareCustomerCheck(qint64 MasterID, TOrderCheckInfo &Info)
{
    const TOrderFunctionResult result =
        RunPrepareCustomerCheck(QSqlDatabase(), TTransactionOwner::toHelper, MasterID, Info);
    // A check of a check changed nothing.
    if (Info.StatusSaved)
        return Announce(result, {MasterID});
    return result;
}

TOrderFunctionResult TSharedOrderFunctionsHelper::PrepareCustomerCheckInTransaction(const QSqlDatabase &Connection,
                                                                                    qint64 MasterID,
                                                                                    TOrderCheckInfo &Info)
{
    // Runs inside the caller's transaction; no Announce follows, whether or not the status
    // changed.
    return RunPrepareCustomerCheck(Connection, TTransactionOwner::toCaller, MasterID, Info);
}

// ---------------------------------------------------------------------------------------------------
// Switch table

TOrderFunctionResult TSharedOrderFunctionsHelper::RunSwitchOrderTable(const QSqlDatabase &connection,
                                                                      TTransactionOwner owner, qint64 MasterID,
                                                                      const TOrderTableSwitch &Target)
{
    // The result is returned directly because this operation has no out data to copy.
    return ExecuteOrderOperation(
        connection, owner,
        [&, this](TOrderFunctionResult &result) {
            // A non-positive table id cannot name a free table, so it gets the same refusal as a
            // taken one.
            if (Target.TableID <= 0)
                throw EOrderValidation(TextTableTaken);
            // The waiter is required and is written to the order with the move.
            if (Target.WaiterName.trimmed().isEmpty())
                throw EOrderValidation(QStringLiteral("Please select a waiter"));
            // One Order_Kind parameter serves both the order read and the seated-order probe.
            const P dineIn = P::Integer(QStringLiteral("Order_Kind"), TOrderKind::DineIn);
            const P newTable = P::LargeInt(QStringLiteral("DT_ID"), Target.TableID);
            TSqlStatement &order =
                PrepareStatement(
                    tenantSql(OrderOnTableSql),
                    WithOrderParameters(MasterID, {statusParameter("Open_Status", TFinancialStatus::Open), dineIn}))
                    .queue();
            TSqlStatement &table = PrepareStatement(tenantSql(FreeTableSql), WithTenantParameters({newTable})).queue();
            TSqlStatement &seated =
                PrepareStatement(tenantSql(SeatedOrderSql),
                                 WithTenantParameters(
                                     {newTable, dineIn, statusParameter("Closed_Status", TFinancialStatus::Closed)}))
                    .queue();
            // Fails when the order is missing, not Open or not dine-in, since the read filters on
            // all three.
            if (!order.next())
                throw EOrderValidation(TextNotOnTable);
            NoteOrderLocked(MasterID);
            // The order's current table, freed after the move.
            const qint64 oldTable = order.largeInt(QStringLiteral("DT_ID"));
            // Example: moving an order from table 7 to table 7 is refused. Table 9 is refused if
            // it is inactive, flagged occupied, or already seats a non-closed dine-in order even
            // while its flag reads free.
            if (oldTable == Target.TableID || table.isEmpty() || !seated.isEmpty())
                throw EOrderValidation(TextTableTaken);

            // Writes the section and table names, the new table id and the chosen waiter in one
            // guarded update.
            ExecuteSingleRow(
                tenantSql(MoveOrderSql),
                WithOrderParameters(MasterID, {P::WideString(QStringLiteral("Order_Upper_Line"), Target.SectionName,
                                                             OrdersMasterWidth::Order_Upper_Line),
                                               P::WideString(QStringLiteral("Order_Downer_Line"), Target.TableName,
                                                             OrdersMasterWidth::Order_Downer_Line),
                                               newTable,
                                               P::WideString(QStringLiteral("Waiter_Name"), Target.WaiterName,
                                                             OrdersMasterWidth::Waiter_Name),
                                               statusParameter("Open_Status", TFinancialStatus::Open)}),
                TextNotOnTable);
            // The table it leaves is freed, unless the order had none or the back office removed it.
            if (oldTable <= 0 || OpenQuery(tenantSql(FreeOldTableSql),
                                           WithTenantParameters({P::LargeInt(QStringLiteral("DT_ID"), oldTable)}))
                                     .isEmpty())
                qCWarning(lcOrders, "order %lld moves to table %lld; the table it leaves (%lld) is not in this outlet",
                          MasterID, Target.TableID, oldTable);
            // The new table is flagged occupied only after the old one is freed; a row count other
            // than one refuses with TextTableTaken.
            ExecuteSingleRow(tenantSql(TableStatusSql),
                             WithTenantParameters({P::Flag(QStringLiteral("New_Status"), true), newTable}),
                             TextTableTaken);
            // Reached only when the move, the freeing of the old table and the new flag have all
            // gone through.
            result = TOrderFunctionResult::Success();
        },
        DescSwitchingTable);
}

// Switch in its own transaction, announced with the moved order's id.
TOrderFunctionResult TSharedOrderFunctionsHelper::SwitchOrderTable(qint64 MasterID, const TOrderTableSwitch &Target)
{
    return Announce(RunSwitchOrderTable(QSqlDatabase(), TTransactionOwner::toHelper, MasterID, Target), {MasterID});
}

TOrderFunctionResult TSharedOrderFunctionsHelper::SwitchOrderTableInTransaction(const QSqlDatabase &Connection,
                                                                                qint64 MasterID,
                                                                                const TOrderTableSwitch &Target)
{
    // Runs inside the caller's transaction, without Announce.
    return RunSwitchOrderTable(Connection, TTransactionOwner::toCaller, MasterID, Target);
}

// ---------------------------------------------------------------------------------------------------
// Switch waiter

TOrderFunctionResult TSharedOrderFunctionsHelper::RunSwitchWaiterOrders(const QSqlDatabase &connection,
                                                                        TTransactionOwner owner,
                                                                        const QString &FromWaiter,
                                                                        const QString &ToWaiter,
                                                                        QList<qint64> &MovedOrders)
{
    // Cleared first; the ids move into MovedOrders only on success.
    MovedOrders.clear();
    QList<qint64> moved;
    const TOrderFunctionResult result = ExecuteOrderOperation(
        connection, owner,
        [&, this](TOrderFunctionResult &result) {
            // Only empty names are refused; unlike the table switch, whitespace is not trimmed
            // here.
            if (FromWaiter.isEmpty() || ToWaiter.isEmpty())
                throw EOrderValidation(QStringLiteral("Choose both waiters."));
            // One update reassigns every order of FromWaiter that is not Closed and returns the id
            // of each order moved.
            TSqlStatement &update =
                PrepareStatement(
                    tenantSql(MoveWaiterOrdersSql),
                    WithTenantParameters(
                        {P::WideString(QStringLiteral("To_Waiter"), ToWaiter, OrdersMasterWidth::Waiter_Name),
                         P::WideString(QStringLiteral("From_Waiter"), FromWaiter, OrdersMasterWidth::Waiter_Name),
                         statusParameter("Closed_Status", TFinancialStatus::Closed)}))
                    .queue();
            // One statement: it and the end of its own transaction travel together.
            if (m_pipeline && owner == TTransactionOwner::toHelper)
                m_pipeline->queueCommit();
            // Each returned row is one moved order; none at all still counts as success.
            while (update.next())
                moved << update.largeInt(QStringLiteral("Master_ID"));
            // Sorted ascending, so MovedOrders and the notifications that follow run in id order.
            std::sort(moved.begin(), moved.end());
            result = TOrderFunctionResult::Success();
        },
        DescSwitchingWaiter);
    // Only a successful run hands the ids out.
    if (result.isOk())
        MovedOrders = moved;
    return result;
}

TOrderFunctionResult TSharedOrderFunctionsHelper::SwitchWaiterOrders(const QString &FromWaiter, const QString &ToWaiter,
                                                                     QList<qint64> &MovedOrders)
{
    // Runs in its own transaction; each moved order is then notified on its own instead of through
    // Announce.
    const TOrderFunctionResult result =
        RunSwitchWaiterOrders(QSqlDatabase(), TTransactionOwner::toHelper, FromWaiter, ToWaiter, MovedOrders);
    if (result.isOk()) {
        // One NotifyOrderChanged call per moved id; an empty list notifies nothing.
        for (const qint64 id : std::as_const(MovedOrders))
            NotifyOrderChanged(id);
    }
    return result;
}

TOrderFunctionResult TSharedOrderFunctionsHelper::SwitchWaiterOrdersInTransaction(const QSqlDatabase &Connection,
                                                                                  const QString &FromWaiter,
                                                                                  const QString &ToWaiter,
                                                                                  QList<qint64> &MovedOrders)
{
    // Runs inside the caller's transaction and sends no notifications; the caller gets the ids in
    // MovedOrders.
    return RunSwitchWaiterOrders(Connection, TTransactionOwner::toCaller, FromWaiter, ToWaiter, MovedOrders);
}
