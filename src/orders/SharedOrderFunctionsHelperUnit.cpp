/*
 * Runs order operations one at a time on the thread that constructed the helper, over one POS
 * database connection, and turns their outcome into an OK, Invalid or Error result.
 * ExecuteOrderOperation chooses who owns the transaction: the helper, the caller, or nobody for
 * read-only work. It then runs an optional preparation and a body, which queue statements into a
 * TSqlPipeline and read the results later. Finally it commits or rolls back and maps every
 * exception to a result. The building blocks come mostly in Queue/Take pairs: a statement is
 * queued first and its rows are taken after the batch returns. Per-operation state (statements,
 * locked orders, known payment rows, tenant, context) is filled during a call and cleared by a
 * scope guard when the call returns.
 */
#include "orders/SharedOrderFunctionsHelperUnit.h"

#include "orders/SharedOrderFunctionsShared.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QThread>
#include <limits>
#include <utility>

// Category for the warnings logged when an operation ends in Error and when order-side effects can
// only be logged.
Q_LOGGING_CATEGORY(lcOrders, "pelvoro.orders")

TSharedOrderFunctionsHelper *SharedOrderFunctionsHelper = nullptr;

namespace {

// Separates the lines that AppendFailure and the caller-transaction notice add to a result
// description.
const QString LineBreak = QStringLiteral("\n");

// ExecuteOrderOperation rejects any result code other than these three.
const QString CodeOK = QStringLiteral("OK");
const QString CodeInvalid = QStringLiteral("Invalid");
const QString CodeError = QStringLiteral("Error");

} // namespace

// Pairs each table and text column with its width constant. A column name that occurs in two
// tables, such as Order_PayOption or Cashier_Name, has one entry per table.
QList<TOrderColumnWidth> OrderColumnWidths()
{
    return {
        {"OrdersMaster", "Waiter_Name", OrdersMasterWidth::Waiter_Name},
        {"OrdersMaster", "Cashier_Name", OrdersMasterWidth::Cashier_Name},
        {"OrdersMaster", "Driver_Name", OrdersMasterWidth::Driver_Name},
        {"OrdersMaster", "Financial_Status", OrdersMasterWidth::Financial_Status},
        {"OrdersMaster", "Kitchen_Status", OrdersMasterWidth::Kitchen_Status},
        {"OrdersMaster", "Order_PayOption", OrdersMasterWidth::Order_PayOption},
        {"OrdersMaster", "Order_Upper_Line", OrdersMasterWidth::Order_Upper_Line},
        {"OrdersMaster", "Order_Downer_Line", OrdersMasterWidth::Order_Downer_Line},
        {"OrdersMaster", "Discount_Remarks", OrdersMasterWidth::Discount_Remarks},
        {"OrdersMaster", "DC_Customer_Name", OrdersMasterWidth::DC_Customer_Name},
        {"OrdersMaster", "DC_Customer_Mobile", OrdersMasterWidth::DC_Customer_Mobile},
        {"OrdersMaster", "Closing_Locked_By", OrdersMasterWidth::Closing_Locked_By},
        {"OrdersDetails", "Added_By", OrdersDetailsWidth::Added_By},
        {"OrdersDetails", "Sent_By", OrdersDetailsWidth::Sent_By},
        {"OrdersDetails", "Category_Kind", OrdersDetailsWidth::Category_Kind},
        {"OrdersDetails", "Item_Name_PL", OrdersDetailsWidth::Item_Name_PL},
        {"OrdersDetails", "Item_Name_SL", OrdersDetailsWidth::Item_Name_SL},
        {"OrdersDetails", "Voided_By", OrdersDetailsWidth::Voided_By},
        {"OrdersDetails", "Cost_Policy", OrdersDetailsWidth::Cost_Policy},
        {"OrdersPayments", "Order_PayOption", OrdersPaymentsWidth::Order_PayOption},
        {"OrdersPayments", "Account_Name", OrdersPaymentsWidth::Account_Name},
        {"OrdersPayments", "Cashier_Name", OrdersPaymentsWidth::Cashier_Name},
        {"AfterKitchenVoids", "Void_By", AfterKitchenVoidsWidth::Void_By},
        {"AfterKitchenVoids", "Void_Reason", AfterKitchenVoidsWidth::Void_Reason},
        {"AfterKitchenVoids", "Item_Name", AfterKitchenVoidsWidth::Item_Name},
        {"ReOpenedOrders", "ReOpen_By", ReOpenedOrdersWidth::ReOpen_By},
        {"ReOpenedOrders", "ReOpen_Reason", ReOpenedOrdersWidth::ReOpen_Reason},
        {"OutletsCounters", "Counter_Kind", OutletsCountersWidth::Counter_Kind},
    };
}

// Copies the outlet identity and the terminal settings (roles, currency decimals, VAT, printing,
// report header, station printer) from a terminal scope into an engine context.
TOrderEngineContext TOrderEngineContext::fromScope(const TTerminalScope &scope)
{
    TOrderEngineContext c;
    c.Customer_ID = scope.Tenant.Customer_ID;
    c.Restaurant_ID = scope.Tenant.Restaurant_ID;
    c.Outlet_ID = scope.Tenant.Outlet_ID;
    c.LoggedIn_Waiter_Name = scope.LoggedIn_Waiter_Name;
    c.MyRoles = scope.MyRoles;
    c.Currency_Decimals = scope.Currency_Decimals;
    c.Sales_VAT_Percentage = scope.Sales_VAT_Percentage;
    c.PrintingOptions = scope.PrintingOptions;
    c.Payable_Custody_Account = scope.Payable_Custody_Account;
    c.Report_Header = scope.Report_Header;
    c.Station_Name = scope.Station_Name;
    c.ThisStationPrinter = scope.ThisStationPrinter;
    return c;
}

// ---------------------------------------------------------------------------------------------------
// TOrderFunctionResult

TOrderFunctionResult TOrderFunctionResult::Success(const QString &desc)
{
    return {CodeOK, desc};
}

TOrderFunctionResult TOrderFunctionResult::Invalid(const QString &desc)
{
    return {CodeInvalid, desc};
}

TOrderFunctionResult TOrderFunctionResult::Failure(const QString &desc)
{
    return {CodeError, desc};
}

// ---------------------------------------------------------------------------------------------------
// The runner

TSharedOrderFunctionsHelper::TSharedOrderFunctionsHelper() : m_ownerThread(QThread::currentThread()) {}

TSharedOrderFunctionsHelper::~TSharedOrderFunctionsHelper() = default;

// IDs of zero or below are ignored silently, so callers may pass the ID of an order that was never
// saved.
void TSharedOrderFunctionsHelper::NotifyOrderChanged(qint64 MasterID)
{
    if (MasterID > 0)
        Q_EMIT m_events.orderChanged(MasterID);
}

// Returns the result unchanged. orderChanged is emitted for each listed ID only when the result is
// OK. For example, Announce(Failure(...), {5, 7}) emits nothing, and a repeated ID emits twice.
TOrderFunctionResult TSharedOrderFunctionsHelper::Announce(TOrderFunctionResult result,
                                                           std::initializer_list<qint64> MasterIDs)
{
    if (result.isOk()) {
        for (const qint64 id : MasterIDs)
            NotifyOrderChanged(id);
    }
    return result;
}

void TSharedOrderFunctionsHelper::setContext(const TOrderEngineContext &context)
{
    // The context is captured by value, so changes to the caller's object after this call do not
    // reach later operations; each operation calls the provider once, at its start.
    m_contextProvider = [context] { return context; };
}

// A non-OK description is extended on a new line, while an OK description is replaced because it
// would contradict the failure. For example, "Save failed: x" plus ("Rollback failed", "y") gives
// "Save failed: x\nRollback failed: y". The code always becomes Error, even when it was Invalid.
void TSharedOrderFunctionsHelper::AppendFailure(TOrderFunctionResult &result, const QString &context,
                                                const QString &message)
{
    const QString line = context + QStringLiteral(": ") + message;
    if (result.Code != CodeOK && !result.Desc.isEmpty())
        result.Desc += LineBreak + line;
    else
        result.Desc = line;
    result.Code = CodeError;
}

TOrderFunctionResult TSharedOrderFunctionsHelper::ExecuteOrderOperation(const QSqlDatabase &connection,
                                                                        TTransactionOwner owner,
                                                                        const TOperationStep &body,
                                                                        const TOperationStep &preparation,
                                                                        const QString &description)
{
    // Both early returns below happen before m_busy is set and before the reset guard exists. A
    // call from another thread, or a second call while one runs, therefore leaves the running
    // operation's state untouched.
    TOrderFunctionResult result =
        TOrderFunctionResult::Failure(QStringLiteral("Order functions must run on the main application thread."));
    if (QThread::currentThread() != m_ownerThread)
        return result;
    result = TOrderFunctionResult::Failure(QStringLiteral("Another shared order operation is already running."));
    if (m_busy)
        return result;
    // A closing lock this engine could not give back goes back first, now that the database may answer again.
    if (owner != TTransactionOwner::toCaller && hasUnreleasedClosingLocks())
        ReleaseUnreleasedClosingLocks();

    // From here on the reset guard clears m_busy on every way out, so a failed operation never
    // blocks the next one.
    m_busy = true;
    m_readOnly = owner == TTransactionOwner::toReadOnly;
    // A commit-time read registered before this call is taken out of the member, so it serves only
    // this operation's commit batch and never a later one.
    const std::function<void(TSqlPipeline &)> readsAfterCommit = std::exchange(m_readsAfterCommit, nullptr);
    m_whenWritten = nullptr;
    bool ownsTransaction = false;
    bool callerTransactionAccepted = false;
    // The operation's statements go to the server in batches: its reads together, its writes together
    // with the COMMIT (see TSqlPipeline).
    std::optional<TSqlPipeline> pipeline;
    bool commitSent = false;
    QString commitError;
    // The guard is declared after pipeline, so it runs first and nulls m_pipeline before the
    // pipeline is destroyed. It runs at return, after the commit and rollback code below, which
    // still needs m_operationConnection.
    const auto reset = qScopeGuard([this] {
        m_pipeline = nullptr;
        m_preparing = false;
        m_readOnly = false;
        m_statements.clear();
        m_lockedOrders.clear();
        m_paymentRows.clear();
        m_operationConnection = QSqlDatabase();
        m_tenant = TTenant();
        m_operationContext = TOrderEngineContext();
        m_whenWritten = nullptr;
        m_busy = false;
    });

    try {
        if (!m_connection.isValid())
            throw EOrderError(QStringLiteral("The POS database connection is not available."));
        QSqlDatabase db = m_connection;
        // A caller-owned transaction must live on the engine's own connection, matched by
        // connection name; any other connection is refused.
        if (owner == TTransactionOwner::toCaller) {
            if (!connection.isValid() || connection.connectionName() != m_connection.connectionName())
                throw EOrderError(QStringLiteral("The existing POS database connection is required."));
            db = connection;
        }

        // With no provider set, a default context is used, and the tenant checks below decide
        // whether it can run.
        m_operationContext = m_contextProvider ? m_contextProvider() : TOrderEngineContext();
        // Every statement of the operation is confined to this outlet.
        m_tenant = m_operationContext.tenant();
        // isValid reports the text that failed to parse as an integer; isComplete then catches an
        // identity that parsed but lacks a part.
        if (!m_tenant.isValid())
            throw EOrderError(QStringLiteral("'%1' is not a valid integer value").arg(m_tenant.firstInvalidText()));
        if (!m_tenant.isComplete())
            throw EOrderError(QStringLiteral("The POS tenant/outlet identity is invalid."));

        if (!body)
            throw EOrderError(QStringLiteral("The shared database operation is not defined."));

        // Unread rows of a screen's query would make the connection look busy.
        DbDiscardPendingResults(db);
        // An aborted caller transaction is refused as well. callerTransactionAccepted is set only
        // past this check, so the closing caller-transaction notice is added only when the
        // caller's transaction was found active.
        if (owner == TTransactionOwner::toCaller) {
            if (DbTransactionState(db) != TDbTransactionState::Active)
                throw EOrderError(QStringLiteral("An active caller-owned POS transaction is required."));
            callerTransactionAccepted = true;
        } else {
            // A connection the server dropped (a restart, a network cut) holds no transaction of ours yet,
            // so it is opened afresh like a closed one. The operation finds out with its first statement
            // (below) instead of paying a round trip to ask.
            if (const QString lost = DbReopenIfClosed(db); !lost.isEmpty())
                throw EOrderError(lost);
            // For helper-owned and read-only operations, any open transaction, even an aborted
            // one, is refused rather than joined.
            const TDbTransactionState state = DbTransactionState(db);
            if (state == TDbTransactionState::Active || state == TDbTransactionState::Aborted) {
                throw EOrderError(
                    owner == TTransactionOwner::toReadOnly
                        ? QStringLiteral("Standalone payment checks must run before the transaction. "
                                         "Use the InTransaction method for an active caller transaction.")
                        : QStringLiteral("This operation owns its transaction; an active transaction already exists."));
            }
        }
        // Set only after every check passes; until then requireRunning refuses statements because
        // this connection is invalid.
        m_operationConnection = db;
        pipeline.emplace(db);
        m_pipeline = &*pipeline;

        // Drops the preset failure. The body must fill the result: the checks after it reject a
        // blank description and any code other than the three.
        result = TOrderFunctionResult();
        // A step that only reads (the preparation, a read-only body) repeats safely on a connection opened afresh
        // when the server had dropped the idle one.
        const auto readAgainIfDropped = [&](const std::function<void()> &read) {
            try {
                read();
            } catch (const EDatabaseError &) {
                if (!DbConnectionLost(db))
                    throw;
                if (const QString lost = DbReopenIfClosed(db); !lost.isEmpty())
                    throw EOrderError(lost);
                pipeline->discard();
                m_statements.clear();
                result = TOrderFunctionResult();
                read();
            }
        };
        if (preparation) {
            // m_preparing lets requireRunning accept statements before BEGIN. It also keeps
            // NoteOrderLocked and the payment cache from recording locks that end with their
            // statement.
            m_preparing = true;
            const auto donePreparing = qScopeGuard([this] { m_preparing = false; });
            readAgainIfDropped([&] { preparation(result); });
            // The preparation's queued reads go out now, before BEGIN is queued.
            pipeline->flush();
        }

        if (owner == TTransactionOwner::toHelper) {
            // BEGIN is only queued here and leaves with the next flush; the clean-up after the
            // catch blocks relies on pipeline->begun() to know whether it left.
            pipeline->begin();
            ownsTransaction = true;
        }

        const auto runBody = [&] {
            try {
                body(result);
            } catch (...) {
                // What the body queued before it failed would have run before the failure: a failure among
                // it is the one to tell.
                if (pipeline->hasQueuedStatements())
                    pipeline->flush();
                throw;
            }
        };
        // Only read-only bodies are repeated after a dropped connection; a body inside a
        // transaction runs once.
        if (owner == TTransactionOwner::toReadOnly)
            readAgainIfDropped(runBody);
        else
            runBody();

        if (result.Code != CodeOK && result.Code != CodeInvalid && result.Code != CodeError)
            throw EOrderError(QStringLiteral("The operation returned an undefined result code."));
        if (result.Desc.trimmed().isEmpty())
            throw EOrderError(QStringLiteral("The operation returned no result description."));
        // Writes still queued go out with the COMMIT (below); in any other case they go out now. A body
        // that only reads may have sent its COMMIT with its reads.
        const bool earlyCommit = pipeline->commitQueuedOrSent();
        // The COMMIT rides with the queued writes only when the helper owns the transaction, the
        // body said OK and no COMMIT was queued yet. For example, an Invalid body in a helper
        // transaction flushes its writes now and the transaction is rolled back below.
        const bool commitWithWrites = ownsTransaction && result.Code == CodeOK && !earlyCommit;
        if (!commitWithWrites)
            pipeline->flush();
        // A COMMIT the body queued itself has already gone out with the flush above; its error is
        // read back from the pipeline.
        if (earlyCommit && result.Code == CodeOK) {
            commitSent = true;
            commitError = pipeline->commitError();
        }
        // Skipped for read-only work and for an early COMMIT, where no open transaction is
        // expected any more.
        if (owner != TTransactionOwner::toReadOnly && !earlyCommit) {
            const TDbTransactionState state = DbTransactionState(db);
            // A statement that failed inside the body aborted the transaction, even if the body went on.
            if (state == TDbTransactionState::Aborted)
                throw EOrderError(
                    QStringLiteral("A statement of the operation failed and the database aborted its transaction."));
            if (state != TDbTransactionState::Active)
                throw EOrderError(QStringLiteral(
                    "The operation ended its transaction unexpectedly; verify the database outcome before retrying."));
        }
        // A failure among the writes that go out with the COMMIT is the operation's own.
        if (commitWithWrites) {
            // Set before the call, so if commit throws, the transaction still counts as begun and
            // the clean-up below checks its state and rolls back.
            commitSent = true;
            TSqlPipeline &batch = *pipeline;
            // The commit-time read runs in the same batch, after the COMMIT.
            commitError = pipeline->commit(readsAfterCommit ? std::function<void()>([&] { readsAfterCommit(batch); })
                                                            : std::function<void()>());
        }
        // What the writes handed back is kept before the statements go; the change is saved whatever happens here.
        if (const std::function<void()> written = std::exchange(m_whenWritten, nullptr);
            written && result.Code == CodeOK && commitError.isEmpty()) {
            try {
                written();
            } catch (const std::exception &e) {
                // A failure here is only logged; the result stays OK.
                qCWarning(lcOrders, "what the writes handed back could not be kept: %s", e.what());
            }
        }
    } catch (const EOrderValidation &e) {
        // Validation errors and over-long values become Invalid with the bare message. Every other
        // failure becomes Error, prefixed with the description: for example "Void item" and "x"
        // give "Void item failed: x".
        result = TOrderFunctionResult::Invalid(e.message());
    } catch (const EOrderException &e) {
        result = TOrderFunctionResult::Failure(description + QStringLiteral(" failed: ") + e.message());
    } catch (const EDatabaseValueTooLong &e) {
        result = TOrderFunctionResult::Invalid(e.message());
    } catch (const EDatabaseError &e) {
        result = TOrderFunctionResult::Failure(description + QStringLiteral(" failed: ") + e.message());
    } catch (const std::exception &e) {
        result = TOrderFunctionResult::Failure(description + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
    } catch (...) {
        result = TOrderFunctionResult::Failure(description + QStringLiteral(" failed: ") +
                                               QStringLiteral("An unexpected failure occurred."));
    }

    // Nothing queued after a failure goes out; a transaction whose BEGIN never left has nothing to end.
    if (pipeline) {
        // Anything still queued after a failure is dropped rather than sent.
        pipeline->discard();
        if (ownsTransaction && !pipeline->begun() && !commitSent)
            ownsTransaction = false;
    }
    // Statements are closed before the commit or rollback below, and any failure to close them is
    // appended to the result.
    ReleaseStatements(result);

    const QSqlDatabase db = m_operationConnection;
    bool committed = false;
    // A COMMIT that went out but reported an error is appended under UncertainCommitContext,
    // because the server may still have committed.
    if (ownsTransaction && commitSent && result.Code == CodeOK) {
        if (commitError.isEmpty())
            committed = true;
        else
            AppendFailure(result, TOrderFunctionResult::UncertainCommitContext, commitError);
    } else if (ownsTransaction && result.Code == CodeOK) {
        const QString &commitContext = TOrderFunctionResult::UncertainCommitContext;
        if (DbTransactionState(db) != TDbTransactionState::Active) {
            AppendFailure(result, commitContext, QStringLiteral("The owned transaction is no longer active."));
        } else if (const QString error = DbCommitTransaction(db); !error.isEmpty()) {
            AppendFailure(result, commitContext, error);
        } else {
            committed = true;
        }
    }
    // An owned transaction that was not committed is rolled back if the server still holds it,
    // active or aborted. If it is gone, the outcome is reported as unconfirmed and the transaction
    // is forgotten.
    if (ownsTransaction && !committed) {
        const TDbTransactionState state = DbTransactionState(db);
        if (state == TDbTransactionState::Active || state == TDbTransactionState::Aborted) {
            if (const QString error = DbRollbackTransaction(db); !error.isEmpty())
                AppendFailure(result, QStringLiteral("Rollback failed; verify the database outcome before retrying"),
                              error);
        } else {
            AppendFailure(result, QStringLiteral("Rollback could not be confirmed"),
                          QStringLiteral("The owned transaction is no longer active; verify the database outcome "
                                         "before retrying."));
            // Said here: the next operation opens the lost connection afresh.
            DbForgetLostTransaction(db);
        }
    }
    // The helper never commits or rolls back a caller's transaction. On success, the body's
    // description is replaced by a fixed notice; on failure, the caller is told to roll back.
    if (owner == TTransactionOwner::toCaller && callerTransactionAccepted) {
        const TDbTransactionState state = DbTransactionState(db);
        if (state != TDbTransactionState::Active && state != TDbTransactionState::Aborted) {
            AppendFailure(result, QStringLiteral("Checking the caller transaction failed"),
                          QStringLiteral("The caller transaction is no longer active; verify the database outcome "
                                         "before retrying."));
        }
        if (result.Code == CodeOK)
            result.Desc = QStringLiteral(
                "The operation succeeded in the caller transaction; it has not been committed by the helper.");
        else
            result.Desc += LineBreak + QStringLiteral("Stop this workflow and roll back the caller-owned transaction.");
    }
    // Only Error results are logged; Invalid results are expected refusals.
    if (result.Code == CodeError)
        qCWarning(lcOrders, "%s", qUtf8Printable(result.Desc));
    return result;
}

void TSharedOrderFunctionsHelper::ReleaseStatements(TOrderFunctionResult &result)
{
    // Statements are closed and released in reverse creation order. Each step has its own try, so
    // one failure does not stop the rest. Numbers are 1-based in creation order: a failure closing
    // the third statement reads "Closing statement 3 failed: ...".
    for (int i = int(m_statements.size()) - 1; i >= 0; --i) {
        try {
            m_statements[i]->close();
        } catch (const std::exception &e) {
            AppendFailure(result, QStringLiteral("Closing statement %1 failed").arg(i + 1),
                          QString::fromUtf8(e.what()));
        }
        try {
            m_statements[i].reset();
        } catch (const std::exception &e) {
            AppendFailure(result, QStringLiteral("Releasing statement %1 failed").arg(i + 1),
                          QString::fromUtf8(e.what()));
        }
    }
    m_statements.clear();
}

// ---------------------------------------------------------------------------------------------------
// Building blocks

void TSharedOrderFunctionsHelper::requireRunning() const
{
    // A statement is allowed only while an operation runs on a valid connection and it is
    // preparing, read-only, or inside an active transaction. Statements after an abort are
    // therefore refused.
    if (!m_busy || !m_operationConnection.isValid() ||
        !(m_preparing || m_readOnly || DbTransactionState(m_operationConnection) == TDbTransactionState::Active))
        throw EOrderError(QStringLiteral("A shared database operation requires its active transaction."));
}

TSqlStatement &TSharedOrderFunctionsHelper::PrepareStatement(const QString &sql, const TDatabaseParameters &parameters)
{
    requireRunning();
    // A write of payments makes what the operation knew of them stale.
    if (!m_paymentRows.isEmpty() && !sql.startsWith(u"SELECT", Qt::CaseInsensitive) &&
        sql.contains(u"OrdersPayments", Qt::CaseInsensitive))
        m_paymentRows.clear();
    // The statement is owned by m_statements until ReleaseStatements. Because it lives on the
    // heap, the returned reference stays valid when the vector grows.
    m_statements.push_back(std::make_unique<TSqlStatement>(m_operationConnection, sql, parameters));
    return *m_statements.back();
}

TSqlStatement &TSharedOrderFunctionsHelper::OpenQuery(const QString &sql, const TDatabaseParameters &parameters)
{
    return PrepareStatement(sql, parameters).exec();
}

TDatabaseParameters TSharedOrderFunctionsHelper::WithTenantParameters(TDatabaseParameters parameters) const
{
    // Adds this operation's tenant parameters for the {TENANT} filter.
    return TenantFilter::Parameters(m_tenant, std::move(parameters));
}

TDatabaseParameters TSharedOrderFunctionsHelper::WithOrderParameters(qint64 MasterID,
                                                                     TDatabaseParameters parameters) const
{
    // Master_ID is put first, then the tenant parameters are added; an ID of zero or below is
    // refused as Invalid before any SQL runs.
    if (MasterID <= 0)
        throw EOrderValidation(QStringLiteral("Order ID must be greater than zero."));
    parameters.prepend(TDatabaseParameter::LargeInt(QStringLiteral("Master_ID"), MasterID));
    return WithTenantParameters(std::move(parameters));
}

void TSharedOrderFunctionsHelper::ExecuteSingleRow(const QString &sql, const TDatabaseParameters &parameters,
                                                   const QString &notFoundText)
{
    // In a batch the count is checked when the batch comes back, in its order.
    PrepareStatement(sql, parameters).exec(1, [notFoundText](int rows) {
        // Called only when the affected count differs from 1. Zero rows gives the caller's text as
        // Invalid; two or more rows is an Error.
        if (rows == 0)
            throw EOrderValidation(notFoundText);
        throw EOrderError(QStringLiteral("Expected one affected record; the provider reported %1 rows.").arg(rows));
    });
}

void TSharedOrderFunctionsHelper::ExecuteExpectedRows(const QString &sql, const TDatabaseParameters &parameters,
                                                      int expectedCount)
{
    // For example, expecting 3 affected details and getting 2 is an Error that asks for a refresh.
    PrepareStatement(sql, parameters).exec(expectedCount, [expectedCount](int rows) {
        throw EOrderError(
            QStringLiteral("Expected %1 affected order details; the provider reported %2. Refresh before retrying.")
                .arg(expectedCount)
                .arg(rows));
    });
}

qint64 TSharedOrderFunctionsHelper::AllocateOutletCounter(const QString &counterKind)
{
    // Draws one value and turns an empty draw into a precise error.
    return TakeOutletCounter(QueueOutletCounter(counterKind), counterKind);
}

TSqlStatement &TSharedOrderFunctionsHelper::QueueOutletCounter(const QString &counterKind)
{
    const TDatabaseParameter kind =
        TDatabaseParameter::WideString(QStringLiteral("Counter_Kind"), counterKind, OutletsCountersWidth::Counter_Kind);
    // One statement draws the value under the row's lock; the guards keep a broken counter from
    // handing out an ID.
    return PrepareStatement(
               OrderEngine::tenantSql("UPDATE OutletsCounters SET Counter_Value=Counter_Value + 1 WHERE {TENANT} "
                                      "AND Counter_Kind=:Counter_Kind AND Counter_Value >= 0 "
                                      "AND Counter_Value < 9223372036854775807 RETURNING Counter_Value"),
               WithTenantParameters({kind}))
        .queue();
}

qint64 TSharedOrderFunctionsHelper::TakeOutletCounter(TSqlStatement &draw, const QString &counterKind)
{
    // Returns the incremented value. With no row back, a second SELECT tells a missing counter row
    // (not configured) from a guarded one (exhausted).
    if (draw.next())
        return draw.largeInt(QStringLiteral("Counter_Value"));
    // Nothing drawn: tell a missing counter from one that cannot go on.
    const TDatabaseParameter kind =
        TDatabaseParameter::WideString(QStringLiteral("Counter_Kind"), counterKind, OutletsCountersWidth::Counter_Kind);
    if (OpenQuery(OrderEngine::tenantSql(
                      "SELECT Counter_Value FROM OutletsCounters WHERE {TENANT} AND Counter_Kind=:Counter_Kind"),
                  WithTenantParameters({kind}))
            .isEmpty())
        throw EOrderError(QStringLiteral("Outlet counter \"%1\" is not configured.").arg(counterKind));
    throw EOrderError(QStringLiteral("Outlet counter \"%1\" cannot allocate another ID.").arg(counterKind));
}

TSqlStatement &TSharedOrderFunctionsHelper::QueueOutletCounterRoom(const QString &counterKind)
{
    // Reads the current counter value in the operation's batch so TakeOutletCounterRoom can check
    // there is room before DrawOutletCounter adds to it.
    return PrepareStatement(
               OrderEngine::tenantSql(
                   "SELECT Counter_Value FROM OutletsCounters WHERE {TENANT} AND Counter_Kind=:Counter_Kind"),
               WithTenantParameters({TDatabaseParameter::WideString(QStringLiteral("Counter_Kind"), counterKind,
                                                                    OutletsCountersWidth::Counter_Kind)}))
        .queue();
}

void TSharedOrderFunctionsHelper::TakeOutletCounterRoom(TSqlStatement &room, const QString &counterKind, int count)
{
    if (!room.next())
        throw EOrderError(QStringLiteral("Outlet counter \"%1\" is not configured.").arg(counterKind));
    const qint64 value = room.largeInt(QStringLiteral("Counter_Value"));
    // The value must satisfy 0 ≤ value ≤ max − count, so adding count cannot overflow. With count
    // 5, max−5 passes and max−4 is refused.
    if (value < 0 || value > std::numeric_limits<qint64>::max() - count)
        throw EOrderError(QStringLiteral("Outlet counter \"%1\" cannot allocate another ID.").arg(counterKind));
}

void TSharedOrderFunctionsHelper::DrawOutletCounter(const QString &counterKind, int count)
{
    // The same guards as a draw of one value at a time; the row was there when the operation's reads asked.
    PrepareStatement(OrderEngine::tenantSql("UPDATE OutletsCounters SET Counter_Value=Counter_Value + :Count "
                                            "WHERE {TENANT} AND Counter_Kind=:Counter_Kind AND Counter_Value >= 0 "
                                            "AND Counter_Value <= 9223372036854775807 - :Count"),
                     WithTenantParameters({TDatabaseParameter::WideString(QStringLiteral("Counter_Kind"), counterKind,
                                                                          OutletsCountersWidth::Counter_Kind),
                                           TDatabaseParameter::Integer(QStringLiteral("Count"), count)}))
        .exec(1, [counterKind](int) {
            throw EOrderError(QStringLiteral("Outlet counter \"%1\" cannot allocate another ID.").arg(counterKind));
        });
}

void TSharedOrderFunctionsHelper::NoteOrderLocked(qint64 MasterID)
{
    // Outside a transaction a lock ends with its statement.
    if (!m_preparing && !m_readOnly)
        m_lockedOrders.insert(MasterID);
}

bool TSharedOrderFunctionsHelper::OrderHasPaymentRows(qint64 MasterID)
{
    // A missing payment row cannot be locked: the order row is locked instead, as every writer of
    // payments locks it before inserting.
    if (!m_lockedOrders.contains(MasterID)) {
        OpenQuery(
            OrderEngine::tenantSql("SELECT 1 FROM OrdersMaster WHERE {TENANT} AND Master_ID=:Master_ID FOR UPDATE"),
            WithOrderParameters(MasterID));
        NoteOrderLocked(MasterID);
    }
    if (const auto known = m_paymentRows.constFind(MasterID); known != m_paymentRows.cend())
        return *known;
    const bool found =
        !OpenQuery(OrderEngine::tenantSql(
                       "SELECT 1 AS HasPayment FROM OrdersPayments WHERE {TENANT} AND Master_ID=:Master_ID "
                       "LIMIT 1 FOR UPDATE"),
                   WithOrderParameters(MasterID))
             .isEmpty();
    // The answer is cached only inside a transaction; in preparation or read-only work, every call
    // asks again.
    if (!m_preparing && !m_readOnly)
        m_paymentRows.insert(MasterID, found);
    return found;
}

TSharedOrderFunctionsHelper::TEditableOrder
TSharedOrderFunctionsHelper::ValidateEditableOrder(int requiredKind, bool requireOpen, bool takeawayMayHavePayments,
                                                   qint64 MasterID)
{
    return TakeEditableOrder(QueueEditableOrder(MasterID), requiredKind, requireOpen, takeawayMayHavePayments);
}

TSharedOrderFunctionsHelper::TEditableOrderQuery TSharedOrderFunctionsHelper::QueueEditableOrder(qint64 MasterID)
{
    TEditableOrderQuery query;
    query.MasterID = MasterID;
    query.Order =
        &PrepareStatement(OrderEngine::tenantSql("SELECT Order_Kind, Financial_Status, Order_Seq FROM OrdersMaster "
                                                 "WHERE {TENANT} AND Master_ID=:Master_ID FOR UPDATE"),
                          WithOrderParameters(MasterID))
             .queue();
    // Asked behind the lock of the order row, in the same batch: every writer of payments locks that row
    // before it inserts, and a missing payment row cannot be locked.
    if (!m_paymentRows.contains(MasterID))
        query.Payments =
            &PrepareStatement(OrderEngine::tenantSql("SELECT 1 AS HasPayment FROM OrdersPayments WHERE {TENANT} "
                                                     "AND Master_ID=:Master_ID LIMIT 1 FOR UPDATE"),
                              WithOrderParameters(MasterID))
                 .queue();
    return query;
}

TSharedOrderFunctionsHelper::TEditableOrder
TSharedOrderFunctionsHelper::TakeEditableOrder(const TEditableOrderQuery &query, int requiredKind, bool requireOpen,
                                               bool takeawayMayHavePayments)
{
    TSqlStatement &q = *query.Order;
    // A missing order row is Invalid. Once found, the lock and the payment answer are recorded, so
    // OrderHasPaymentRows below issues no further query inside a transaction.
    if (!q.next())
        throw EOrderValidation(OrderEngine::TextOrderMissing);
    NoteOrderLocked(query.MasterID);
    if (query.Payments && !m_preparing && !m_readOnly)
        m_paymentRows.insert(query.MasterID, !query.Payments->isEmpty());
    const TEditableOrder order{q.integer(QStringLiteral("Order_Kind")), q.integer(QStringLiteral("Order_Seq"))};
    // TOrderKind::None accepts any kind.
    if (requiredKind != TOrderKind::None && requiredKind != order.Kind)
        throw EOrderValidation(QStringLiteral("This action is not available for this order kind."));
    if (requireOpen && q.text(QStringLiteral("Financial_Status")) != TFinancialStatus::Open)
        throw EOrderValidation(OrderEngine::TextNotOpen);
    // A takeaway may already carry payments when the caller allows it; every other order with
    // payment rows is refused as Invalid.
    if (takeawayMayHavePayments && order.Kind == TOrderKind::Takeaway)
        return order;
    if (OrderHasPaymentRows(query.MasterID))
        throw EOrderValidation(OrderEngine::TextFinancialRecords);
    return order;
}

void TSharedOrderFunctionsHelper::ValidateItemNotPrinted(bool requireNotPrinted, qint64 MasterID, qint64 DetailID)
{
    // The detail row is locked even when requireNotPrinted is false, in which case the call only
    // confirms the item belongs to the order.
    if (DetailID <= 0)
        throw EOrderValidation(QStringLiteral("Item detail ID must be greater than zero."));
    TSqlStatement &q =
        OpenQuery(OrderEngine::tenantSql("SELECT isPrinted FROM OrdersDetails WHERE {TENANT} "
                                         "AND Master_ID=:Master_ID AND Detail_ID=:Detail_ID FOR UPDATE"),
                  WithOrderParameters(MasterID, {TDatabaseParameter::LargeInt(QStringLiteral("Detail_ID"), DetailID)}));
    if (!q.next())
        throw EOrderValidation(QStringLiteral("The item no longer belongs to this order."));
    if (requireNotPrinted && q.flag(QStringLiteral("isPrinted")))
        throw EOrderValidation(QStringLiteral("The item has already been printed for the kitchen."));
}

TSqlStatement &TSharedOrderFunctionsHelper::LockOrderItems(bool allItems, qint64 DetailID, qint64 MasterID)
{
    return TakeOrderItems(QueueOrderItems(allItems, DetailID, MasterID));
}

TSqlStatement &TSharedOrderFunctionsHelper::QueueOrderItems(bool allItems, qint64 DetailID, qint64 MasterID)
{
    // With allItems, DetailID is not checked and the SQL ignores it through :All_Items = 1. The
    // rows come back locked and ordered by Detail_ID, with Item_Price also exposed as Price.
    if (MasterID <= 0 || (!allItems && DetailID <= 0))
        throw EOrderValidation(QStringLiteral("A valid order/item identity is required."));
    return PrepareStatement(
               OrderEngine::tenantSql(
                   "SELECT *, Item_Price AS Price FROM OrdersDetails WHERE {TENANT} AND Master_ID=:Master_ID "
                   "AND (:All_Items = 1 OR Detail_ID=:Detail_ID) ORDER BY Detail_ID FOR UPDATE"),
               WithOrderParameters(MasterID, {TDatabaseParameter::Integer(QStringLiteral("All_Items"), allItems),
                                              TDatabaseParameter::LargeInt(QStringLiteral("Detail_ID"), DetailID)}))
        .queue();
}

TSqlStatement &TSharedOrderFunctionsHelper::TakeOrderItems(TSqlStatement &q)
{
    // Returns the statement already positioned on its first row, so callers read that row before
    // calling next() again.
    if (!q.next())
        throw EOrderValidation(QStringLiteral("There are no matching items in this order. Refresh the screen."));
    return q;
}

void TSharedOrderFunctionsHelper::SetTableOccupied(bool occupied, qint64 tableId)
{
    // Occupied is bound twice under two names, once for the SET and once for the CASE. The update
    // must touch exactly one row of this outlet.
    if (tableId <= 0)
        throw EOrderValidation(QStringLiteral("No dining table is assigned to this order."));
    // Freeing a table always ends its session.
    ExecuteSingleRow(OrderEngine::tenantSql("UPDATE DinnerTables SET isOccupied=:Occupied, Table_Session_Token = "
                                            "CASE WHEN :Occupied2 = 0 THEN NULL ELSE Table_Session_Token END "
                                            "WHERE {TENANT} AND DT_ID=:DT_ID"),
                     WithTenantParameters({TDatabaseParameter::Flag(QStringLiteral("Occupied"), occupied),
                                           TDatabaseParameter::Flag(QStringLiteral("Occupied2"), occupied),
                                           TDatabaseParameter::LargeInt(QStringLiteral("DT_ID"), tableId)}),
                     QStringLiteral("The dining table no longer exists in this outlet."));
}

void TSharedOrderFunctionsHelper::FreeTableOfOrder(qint64 MasterID, qint64 tableId)
{
    // Never throws for a missing table. A tableId of zero or below skips the update and logs the
    // same warning as a table that matched no row.
    if (tableId > 0 &&
        !OpenQuery(OrderEngine::tenantSql("UPDATE DinnerTables SET isOccupied=0, Table_Session_Token=NULL "
                                          "WHERE {TENANT} AND DT_ID=:DT_ID RETURNING DT_ID"),
                   WithTenantParameters({TDatabaseParameter::LargeInt(QStringLiteral("DT_ID"), tableId)}))
             .isEmpty())
        return;
    qCWarning(lcOrders, "order %lld leaves no dining table to free: table %lld is not in this outlet", MasterID,
              tableId);
}

TSharedOrderFunctionsHelper::TEventTime TSharedOrderFunctionsHelper::ReadEventTimeAndWorkingDate()
{
    return TakeEventTimeAndWorkingDate(QueueEventTimeAndWorkingDate());
}

TSqlStatement &TSharedOrderFunctionsHelper::QueueEventTimeAndWorkingDate()
{
    // FOR SHARE keeps a day close from moving the working date until this transaction ends.
    return PrepareStatement(OrderEngine::tenantSql("SELECT LOCALTIMESTAMP(3) AS Event_Time, Working_Date "
                                                   "FROM POSGeneralSettings WHERE {TENANT} FOR SHARE"),
                            WithTenantParameters())
        .queue();
}

TSharedOrderFunctionsHelper::TEventTime TSharedOrderFunctionsHelper::TakeEventTimeAndWorkingDate(TSqlStatement &q)
{
    // A missing settings row or a null Working_Date is an Error, not Invalid, because it is outlet
    // configuration.
    if (!q.next() || q.isNull(QStringLiteral("Working_Date")))
        throw EOrderError(QStringLiteral("The outlet working date is not configured."));
    return {q.dateTime(QStringLiteral("Event_Time")), q.dateTime(QStringLiteral("Working_Date"))};
}

QDateTime TSharedOrderFunctionsHelper::ReadEventTime()
{
    // Reads the server's local time to the millisecond, without the tenant filter or any lock.
    TSqlStatement &q = OpenQuery(QStringLiteral("SELECT LOCALTIMESTAMP(3) AS Event_Time"));
    q.next();
    return q.dateTime(QStringLiteral("Event_Time"));
}

void TSharedOrderFunctionsHelper::ValidateDeliveryCharges(TMoney deliveryCharges)
{
    // Zero charges are allowed; only negative ones are refused.
    if (deliveryCharges.isNegative())
        throw EOrderValidation(QStringLiteral("Delivery charges cannot be negative."));
}

int TSharedOrderFunctionsHelper::CurrencyDecimals() const
{
    // The order columns keep three decimals whatever the currency says.
    return std::clamp(m_operationContext.Currency_Decimals, 0, 3);
}

void TSharedOrderFunctionsHelper::RequireCurrencyDecimals(TMoney typed) const
{
    // A non-empty refusal means the amount has more decimals than allowed, and it is reported as
    // Invalid.
    if (const QString refusal = MoneyDecimalsRefusal(typed, CurrencyDecimals()); !refusal.isEmpty())
        throw EOrderValidation(refusal);
}

void TSharedOrderFunctionsHelper::RequireRole(const QString &roleId) const
{
    // A missing role is Invalid, so it is reported without the "failed:" prefix and is not logged.
    if (!m_operationContext.hasRole(roleId))
        throw EOrderValidation(QStringLiteral("No Privilege!"));
}
