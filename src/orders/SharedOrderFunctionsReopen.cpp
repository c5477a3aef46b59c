/*
 * Reopens a settled or unpaid order and force closes an empty one. Each operation has one runner
 * that public wrappers call in one of two ways: in a transaction of its own (toHelper, with the
 * result passed to Announce with the order id), or inside the caller's transaction (toCaller,
 * returned as is). Each runner first locks the OrdersMaster row FOR UPDATE inside the lambda given
 * to ExecuteOrderOperation. It refuses by throwing EOrderValidation and writes only after every
 * check has passed. The out parameter and m_closingLockClaims change only when the operation
 * reports success, so a refused call leaves Info at its default value.
 */
#include "orders/SharedOrderFunctionsHelperUnit.h"

namespace {

// Operation descriptions passed as the last argument of ExecuteOrderOperation for the reopen and
// force-close runs.
const QString DescReopening = QStringLiteral("Reopening order");
const QString DescForceClosing = QStringLiteral("Force closing empty order");

// Refusal when the locking SELECT finds no row for the order in this tenant.
const QString TextOrderMissing = QStringLiteral("The order does not exist in this outlet.");
// Refusal text given to ExecuteSingleRow for updates whose single order row is no longer found
// after it was locked.
const QString TextOrderGone = QStringLiteral("The order no longer exists in this outlet.");

// Turns a UTF-8 statement literal into a QString and lets TenantSql fill in its {TENANT} filter,
// so each statement here is scoped to the current tenant.
QString tenantSql(const char *sql)
{
    // Delegates to the helper class so these statements share the tenant filter built there.
    return TSharedOrderFunctionsHelper::TenantSql(QString::fromUtf8(sql));
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Reopen

TOrderFunctionResult TSharedOrderFunctionsHelper::RunReopenOrder(const QSqlDatabase &connection,
                                                                 TTransactionOwner owner, TReopenMode mode,
                                                                 qint64 MasterID, const QString &AuthorizedBy,
                                                                 const QString &Reason, TOrderReopenInfo &Info)
{
    // Reset first so a refused or failed call never hands back a previous call's data; the result
    // is built in the local info and copied out only at the end on success.
    Info = TOrderReopenInfo();
    TOrderReopenInfo info;
    QString key;
    // The lambda reports success only by setting result on its last lines; any throw before that
    // leaves result not ok, and nothing is copied to Info or removed from the claims.
    const TOrderFunctionResult result = ExecuteOrderOperation(
        connection, owner,
        [&, this](TOrderFunctionResult &result) {
            // Whitespace-only values count as missing, so an authorizer of "   " is refused before
            // any lock is taken.
            if (AuthorizedBy.trimmed().isEmpty() || Reason.trimmed().isEmpty())
                throw EOrderValidation(QStringLiteral("Reopening requires the authorizing user and reason."));
            // Lengths are checked untrimmed against the same widths used for the audit insert's
            // WideString parameters, so an overlong value is refused instead of reaching the
            // insert.
            if (AuthorizedBy.size() > ReOpenedOrdersWidth::ReOpen_By ||
                Reason.size() > ReOpenedOrdersWidth::ReOpen_Reason)
                throw EOrderValidation(
                    QStringLiteral("The authorizing user or reason exceeds its 255-character capacity."));

            // FOR UPDATE holds the order row until the transaction ends, so a concurrent reopen,
            // close or force close of the same order waits and then sees the new status.
            TSqlStatement &order =
                OpenQuery(tenantSql("SELECT Order_Kind, Order_Seq, DT_ID, Financial_Status, Kitchen_Status, "
                                    "Order_PayOption FROM OrdersMaster WHERE {TENANT} AND Master_ID=:Master_ID "
                                    "FOR UPDATE"),
                          WithOrderParameters(MasterID));
            // No row means the id is wrong or belongs to another tenant, because tenantSql adds
            // the tenant filter.
            if (!order.next())
                throw EOrderValidation(TextOrderMissing);
            // Called as soon as the row lock is held, before any further check can refuse.
            NoteOrderLocked(MasterID);
            const int kind = order.integer(QStringLiteral("Order_Kind"));
            const qint64 tableId = order.largeInt(QStringLiteral("DT_ID"));
            const QString status = order.text(QStringLiteral("Financial_Status"));
            // Either marker blocks a reopen, and both are compared case-insensitively, so a row
            // with only Kitchen_Status set to the forced-closed value is still refused.
            if (order.text(QStringLiteral("Order_PayOption")).compare(TPayOption::ForcedClosed, Qt::CaseInsensitive) ==
                    0 ||
                order.text(QStringLiteral("Kitchen_Status"))
                        .compare(TKitchenStatus::ForcedClosed, Qt::CaseInsensitive) == 0)
                throw EOrderValidation(QStringLiteral("This order was force closed and cannot be reopened."));
            if (status == TFinancialStatus::Open)
                throw EOrderValidation(QStringLiteral("The order is already Open."));
            // Settled mode accepts only Closed or Check. Unpaid mode accepts any status other than
            // Open, provided no payment rows exist (checked next). For example, a Check order with
            // no payments passes in both modes.
            if (mode == TReopenMode::rmSettled && status != TFinancialStatus::Closed &&
                status != TFinancialStatus::Check)
                throw EOrderValidation(QStringLiteral("Only Closed or Check orders can be reopened here."));
            // The unpaid path does not delete payments, so it must refuse any order that already
            // has them.
            if (mode == TReopenMode::rmUnpaid && OrderHasPaymentRows(MasterID))
                throw EOrderValidation(QStringLiteral("This order has financial records and cannot be reopened."));
            // The close freed the table, and a new order may have taken it since: in either mode.
            if (kind == TOrderKind::DineIn && status == TFinancialStatus::Closed) {
                // Locks the table row before it is marked occupied at the end, so two reopens
                // aimed at one table cannot both see it free.
                TSqlStatement &table = OpenQuery(
                    tenantSql("SELECT isOccupied FROM DinnerTables WHERE {TENANT} AND DT_ID=:DT_ID FOR UPDATE"),
                    WithTenantParameters({TDatabaseParameter::LargeInt(QStringLiteral("DT_ID"), tableId)}));
                // A closed dine-in order whose table was removed cannot be reseated.
                if (!table.next())
                    throw EOrderValidation(QStringLiteral("The dining table no longer exists in this outlet."));
                if (table.flag(QStringLiteral("isOccupied")))
                    throw EOrderValidation(QStringLiteral("Table is already occupied!\r\nCannot re-open this order"));
            }

            // The info fields are filled only after every check has passed.
            info.MasterID = MasterID;
            info.OrderSequence = order.integer(QStringLiteral("Order_Seq"));
            info.OrderKind = kind;
            // Event time and working date come from one read, so the audit row and the returned
            // info agree.
            const TEventTime time = ReadEventTimeAndWorkingDate();
            info.EventTime = time.EventTime;
            info.WorkingDate = time.WorkingDate;

            // A fresh outlet counter value becomes the audit row's ROO_ID and is returned to the
            // caller as ReopenLogID.
            info.ReopenLogID = AllocateOutletCounter(QStringLiteral("ROO_ID"));
            // The audit row is written before the order changes. ExecuteSingleRow's last argument
            // is the text it reports when the insert does not write its row.
            ExecuteSingleRow(
                QStringLiteral("INSERT INTO ReOpenedOrders (Customer_ID, Restaurant_ID, Outlet_ID, ROO_ID, Master_ID, "
                               "Working_Date, ReOpen_DateTime, ReOpen_By, ReOpen_Reason) VALUES (:Customer_ID, "
                               ":Restaurant_ID, :Outlet_ID, :ROO_ID, :Master_ID, :Working_Date, :ReOpen_DateTime, "
                               ":ReOpen_By, :ReOpen_Reason)"),
                WithOrderParameters(MasterID,
                                    {TDatabaseParameter::LargeInt(QStringLiteral("ROO_ID"), info.ReopenLogID),
                                     TDatabaseParameter::DateTime(QStringLiteral("Working_Date"), info.WorkingDate),
                                     TDatabaseParameter::DateTime(QStringLiteral("ReOpen_DateTime"), info.EventTime),
                                     TDatabaseParameter::WideString(QStringLiteral("ReOpen_By"), AuthorizedBy,
                                                                    ReOpenedOrdersWidth::ReOpen_By),
                                     TDatabaseParameter::WideString(QStringLiteral("ReOpen_Reason"), Reason,
                                                                    ReOpenedOrdersWidth::ReOpen_Reason)}),
                QStringLiteral("The reopen audit record could not be inserted."));

            // A settled reopen undoes the settlement: the pay option returns to pending, the close
            // time and account are cleared, and every payment row is deleted, so the order can be
            // settled again from scratch.
            if (mode == TReopenMode::rmSettled) {
                ExecuteSingleRow(
                    tenantSql("UPDATE OrdersMaster SET Financial_Status=:Open_Status, Order_PayOption=:Pending, "
                              "Close_DateTime=NULL, Account_ID=0 WHERE {TENANT} AND Master_ID=:Master_ID"),
                    WithOrderParameters(MasterID, {NamedText(QStringLiteral("Open_Status"), TFinancialStatus::Open),
                                                   NamedText(QStringLiteral("Pending"), TPayOption::Pending)}),
                    TextOrderGone);
                // Plain exec with no row count is expected, so an order with no payment rows, such
                // as a Check order, still passes.
                PrepareStatement(tenantSql("DELETE FROM OrdersPayments WHERE {TENANT} AND Master_ID=:Master_ID"),
                                 WithOrderParameters(MasterID))
                    .exec();
            } else {
                ExecuteSingleRow(
                    tenantSql("UPDATE OrdersMaster SET Financial_Status=:Open_Status, Cashier_Name=:Cashier_Name "
                              "WHERE {TENANT} AND Master_ID=:Master_ID"),
                    WithOrderParameters(MasterID,
                                        {NamedText(QStringLiteral("Open_Status"), TFinancialStatus::Open),
                                         TDatabaseParameter::WideString(QStringLiteral("Cashier_Name"),
                                                                        m_operationContext.LoggedIn_Waiter_Name,
                                                                        OrdersMasterWidth::Cashier_Name)}),
                    TextOrderGone);
            }
            // Runs for every dine-in order in both modes. A Check order never gave its table up,
            // so it is marked occupied again; a Closed one is reseated on the table locked above.
            if (kind == TOrderKind::DineIn)
                SetTableOccupied(true, tableId);
            // The key is built inside the lambda but used only after the operation has succeeded.
            key = ClosingLockKey(MasterID);
            result = TOrderFunctionResult::Success();
        },
        DescReopening);
    if (result.isOk()) {
        // Copied only on success, so Info stays at its default after any refusal.
        Info = info;
        // A lock this terminal held ended with the settlement it was taken for.
        m_closingLockClaims.remove(key);
    }
    return result;
}

// Unpaid reopen in its own transaction; the result goes through Announce with this order's id.
TOrderFunctionResult TSharedOrderFunctionsHelper::ReopenOrder(qint64 MasterID, const QString &AuthorizedBy,
                                                              const QString &Reason, TOrderReopenInfo &Info)
{
    return Announce(RunReopenOrder(QSqlDatabase(), TTransactionOwner::toHelper, TReopenMode::rmUnpaid, MasterID,
                                   AuthorizedBy, Reason, Info),
                    {MasterID});
}

// Unpaid reopen on the caller's connection and transaction, with no Announce call, so the caller
// decides what follows.
TOrderFunctionResult TSharedOrderFunctionsHelper::ReopenOrderInTransaction(const QSqlDatabase &Connection,
                                                                           qint64 MasterID, const QString &AuthorizedBy,
                                                                           const QString &Reason,
                                                                           TOrderReopenInfo &Info)
{
    return RunReopenOrder(Connection, TTransactionOwner::toCaller, TReopenMode::rmUnpaid, MasterID, AuthorizedBy,
                          Reason, Info);
}

// Settled reopen in its own transaction; it deletes payment rows, unlike ReopenOrder.
TOrderFunctionResult TSharedOrderFunctionsHelper::ReopenSettledOrder(qint64 MasterID, const QString &AuthorizedBy,
                                                                     const QString &Reason, TOrderReopenInfo &Info)
{
    return Announce(RunReopenOrder(QSqlDatabase(), TTransactionOwner::toHelper, TReopenMode::rmSettled, MasterID,
                                   AuthorizedBy, Reason, Info),
                    {MasterID});
}

// Settled reopen inside the caller's transaction, returned without Announce.
TOrderFunctionResult TSharedOrderFunctionsHelper::ReopenSettledOrderInTransaction(const QSqlDatabase &Connection,
                                                                                  qint64 MasterID,
                                                                                  const QString &AuthorizedBy,
                                                                                  const QString &Reason,
                                                                                  TOrderReopenInfo &Info)
{
    return RunReopenOrder(Connection, TTransactionOwner::toCaller, TReopenMode::rmSettled, MasterID, AuthorizedBy,
                          Reason, Info);
}

// ---------------------------------------------------------------------------------------------------
// Force close

TOrderFunctionResult TSharedOrderFunctionsHelper::RunForceCloseOrder(const QSqlDatabase &connection,
                                                                     TTransactionOwner owner, qint64 MasterID)
{
    // Filled inside the lambda and used after it only when the operation succeeded.
    QString key;
    const TOrderFunctionResult result = ExecuteOrderOperation(
        connection, owner,
        [&, this](TOrderFunctionResult &result) {
            // The order row is locked first, before payments, the closing lock and detail rows are
            // read.
            TSqlStatement &order =
                OpenQuery(tenantSql("SELECT Order_Kind, DT_ID, Financial_Status FROM OrdersMaster WHERE {TENANT} "
                                    "AND Master_ID=:Master_ID FOR UPDATE"),
                          WithOrderParameters(MasterID));
            if (!order.next())
                throw EOrderValidation(TextOrderMissing);
            NoteOrderLocked(MasterID);
            const int kind = order.integer(QStringLiteral("Order_Kind"));
            // Just after this, Financial_Status is trimmed and compared case-insensitively, so a
            // stored " closed " counts as Closed and its table is left alone.
            const qint64 tableId = order.largeInt(QStringLiteral("DT_ID"));
            // A closed order gave its table up when it was closed; by now the table may seat another order.
            const bool holdsTable = order.text(QStringLiteral("Financial_Status"))
                                        .trimmed()
                                        .compare(TFinancialStatus::Closed, Qt::CaseInsensitive) != 0;
            // Any payment row refuses the force close; only an order that was never paid can be
            // emptied this way.
            if (OrderHasPaymentRows(MasterID))
                throw EOrderValidation(QStringLiteral("This order has financial records and cannot be force closed."));
            // A cashier settling the order on another terminal keeps it.
            const TClosingLockState lock = ReadClosingLock(MasterID, TextOrderMissing);
            // Only a lock held by another terminal refuses. A lock this terminal holds lets the
            // order through; the update below clears Closing_Locked_By and Closing_Locked_At, and
            // the claim is dropped at the end.
            if (lock.isLockedElsewhere())
                throw EOrderValidation(ClosingLockedText(lock));
            // One detail row of any kind is enough to refuse; LIMIT 1 stops at the first one
            // found.
            if (!OpenQuery(tenantSql("SELECT Detail_ID FROM OrdersDetails WHERE {TENANT} AND Master_ID=:Master_ID "
                                     "LIMIT 1 FOR UPDATE"),
                           WithOrderParameters(MasterID))
                     .isEmpty())
                throw EOrderValidation(QStringLiteral("Void all items before force closing this order."));
            // The event time read here becomes Close_DateTime in the update that follows.
            const QDateTime eventTime = ReadEventTime();
            // Never paid, so nothing of it counts: the fees and the tax summary are cleared with every amount.
            ExecuteSingleRow(
                tenantSql("UPDATE OrdersMaster SET Financial_Status=:Closed_Status, Kitchen_Status=:Forced_Closed, "
                          "Order_PayOption=:Forced_Closed, Order_ItemsQty=0, Value_Grand=0, Delivery_Charges=0, "
                          "Value_With_Delivery_Charges=0, Discount=0, Value_After_Discount=0, Tax_VAT=0, "
                          "Value_Net=0, Value_ExtraFees=0, Value_Net_Without_VAT=0, Account_ID=0, Customer_Cash=0, "
                          "Customer_Change=0, Order_Covers=0, Order_Selective_TAX=0, Order_Tips=0, "
                          "Tentative_Cost=0, Extra_Fees_Json=NULL, Tax_Summary_Json=NULL, "
                          "Close_DateTime=:Close_DateTime, Cashier_Name=:Cashier_Name, "
                          "Closing_Locked_By=NULL, Closing_Locked_At=NULL "
                          "WHERE {TENANT} AND Master_ID=:Master_ID"),
                WithOrderParameters(MasterID,
                                    {NamedText(QStringLiteral("Closed_Status"), TFinancialStatus::Closed),
                                     NamedText(QStringLiteral("Forced_Closed"), TPayOption::ForcedClosed),
                                     TDatabaseParameter::DateTime(QStringLiteral("Close_DateTime"), eventTime),
                                     TDatabaseParameter::WideString(QStringLiteral("Cashier_Name"),
                                                                    m_operationContext.LoggedIn_Waiter_Name,
                                                                    OrdersMasterWidth::Cashier_Name)}),
                TextOrderGone);
            // Only a dine-in order that still holds its table frees it; a Closed order's table may
            // already seat another order.
            if (kind == TOrderKind::DineIn && holdsTable)
                FreeTableOfOrder(MasterID, tableId);
            // On success the key is used to drop this terminal's claim, whose lock the update
            // above cleared.
            key = ClosingLockKey(MasterID);
            result = TOrderFunctionResult::Success();
        },
        DescForceClosing);
    if (result.isOk())
        m_closingLockClaims.remove(key);
    return result;
}

// Force close in its own transaction, announced with the order id.
TOrderFunctionResult TSharedOrderFunctionsHelper::ForceCloseOrder(qint64 MasterID)
{
    return Announce(RunForceCloseOrder(QSqlDatabase(), TTransactionOwner::toHelper, MasterID), {MasterID});
}

// Force close inside the caller's transaction, returned without Announce.
TOrderFunctionResult TSharedOrderFunctionsHelper::ForceCloseOrderInTransaction(const QSqlDatabase &Connection,
                                                                               qint64 MasterID)
{
    return RunForceCloseOrder(Connection, TTransactionOwner::toCaller, MasterID);
}
