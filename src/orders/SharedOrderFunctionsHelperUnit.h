// The order engine: every change to an order, each inside a transaction.
#pragma once

#include "core/Money.h"
#include "core/SqlPipeline.h"
#include "core/SqlStatement.h"
#include "core/Tenant.h"
#include "core/TerminalConstants.h"
#include "core/TerminalScope.h"
#include "orders/OrderClosingRecords.h"
#include "orders/OrderEvents.h"
#include "orders/OrderExceptions.h"
#include "orders/OrderOperationRecords.h"

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QThread;

// The result of every order operation.
struct TOrderFunctionResult {
    QString Code; // "OK", "Invalid" (a business rule refused) or "Error" (a technical failure)
    QString Desc; // the user-facing text; "Everything is OK" after success

    static TOrderFunctionResult Success(const QString &desc = QStringLiteral("Everything is OK"));
    static TOrderFunctionResult Invalid(const QString &desc);
    static TOrderFunctionResult Failure(const QString &desc);

    bool isOk() const { return Code == QLatin1String("OK"); }
    bool isInvalid() const { return Code == QLatin1String("Invalid"); }
    bool isError() const { return Code == QLatin1String("Error"); }
    // The line that opens the failure of a COMMIT whose outcome is not known (it went out, no answer came back):
    // the change may or may not be in the database.
    static inline const QString UncertainCommitContext = QStringLiteral("Commit failed; the outcome may be uncertain");
    bool isOutcomeUncertain() const { return isError() && Desc.contains(UncertainCommitContext); }
};

// What the engine needs to know of the terminal's settings and the logged-in user: a part of the terminal
// scope, which the engine takes afresh at the start of every operation.
struct TOrderEngineContext {
    QString Customer_ID; // tenant ids as the settings keep them (text)
    QString Restaurant_ID;
    QString Outlet_ID;
    QString LoggedIn_Waiter_Name;
    QStringList MyRoles; // Role_ID of every role of the logged-in user
    int Currency_Decimals = 2;
    TPercentage Sales_VAT_Percentage;
    QString PrintingOptions;
    qint64 Payable_Custody_Account = 0;
    QString Report_Header;
    // The station the chits it prints are kept under, and its printer (KitchenChits).
    QString Station_Name;
    QString ThisStationPrinter;

    // A role check is one exact lookup of the role id.
    bool hasRole(const QString &roleId) const { return MyRoles.contains(roleId, Qt::CaseSensitive); }
    TTenant tenant() const { return TTenant::fromText(Customer_ID, Restaurant_ID, Outlet_ID); }

    static TOrderEngineContext fromScope(const TTerminalScope &scope);
};

// Widths of the text columns the engine writes. Bound texts are refused above these, before the
// database sees them.
namespace OrdersMasterWidth {
constexpr int Waiter_Name = 50;
constexpr int Cashier_Name = 50;
constexpr int Driver_Name = 50;
constexpr int Financial_Status = 50;
constexpr int Kitchen_Status = 50;
constexpr int Order_PayOption = 255;
constexpr int Order_Upper_Line = 50;
constexpr int Order_Downer_Line = 50;
constexpr int Discount_Remarks = 255;
constexpr int DC_Customer_Name = 50;
constexpr int DC_Customer_Mobile = 50;
constexpr int Closing_Locked_By = 100;
} // namespace OrdersMasterWidth
namespace OrdersDetailsWidth {
constexpr int Added_By = 255;
constexpr int Sent_By = 255;
constexpr int Category_Kind = 50;
constexpr int Item_Name_PL = 255;
constexpr int Item_Name_SL = 255;
constexpr int Voided_By = 255;
constexpr int Cost_Policy = 50;
} // namespace OrdersDetailsWidth
namespace OrdersPaymentsWidth {
constexpr int Order_PayOption = 255;
constexpr int Account_Name = 255;
constexpr int Cashier_Name = 255;
} // namespace OrdersPaymentsWidth
namespace AfterKitchenVoidsWidth {
constexpr int Void_By = 255;
constexpr int Void_Reason = 255;
constexpr int Item_Name = 1024;
} // namespace AfterKitchenVoidsWidth
namespace ReOpenedOrdersWidth {
constexpr int ReOpen_By = 255;
constexpr int ReOpen_Reason = 255;
} // namespace ReOpenedOrdersWidth
namespace OutletsCountersWidth {
constexpr int Counter_Kind = 50;
} // namespace OutletsCountersWidth

struct TOrderColumnWidth {
    const char *Table;
    const char *Column;
    int Width;
};
// Every width above, for checking them against the schema.
QList<TOrderColumnWidth> OrderColumnWidths();

// The order engine. Every change that taking and settling an order makes to the order tables goes
// through one of its operations, each inside a transaction on the shared connection.
//
// An engine belongs to the thread that created it (the main thread for the terminal's one engine) and
// runs one operation at a time. Operations never throw: they answer with a TOrderFunctionResult.
//
// Writing an operation: pack its arguments into a body (a lambda that fills the result) and hand it to
// ExecuteOrderOperation with the owner and the description. Inside the body use the building blocks
// below; each of them raises on refusal (EOrderValidation -> "Invalid", EOrderError -> "Error"), so a
// body never needs to test their outcome, and nothing after a refused step can be committed.
class TSharedOrderFunctionsHelper
{
public:
    enum class TTransactionOwner {
        toHelper,  // the operation begins, commits and rolls back its own transaction
        toCaller,  // the caller's transaction on the shared connection; never committed or rolled back here
        toReadOnly // no transaction; reads only
    };
    enum class TDiscountMode {
        dmPreserve, // the discount and remarks stored on the order
        dmReplace,  // the given ones
        dmApply     // the given ones, checked against the order
    };
    enum class TReopenMode { rmUnpaid, rmSettled };
    using TDatabaseParameter = ::TDatabaseParameter;
    using TOperationStep = std::function<void(TOrderFunctionResult &result)>;

    TSharedOrderFunctionsHelper();
    ~TSharedOrderFunctionsHelper();
    TSharedOrderFunctionsHelper(const TSharedOrderFunctionsHelper &) = delete;
    TSharedOrderFunctionsHelper &operator=(const TSharedOrderFunctionsHelper &) = delete;

    // Change notices: orderChanged(MasterID) after every operation that committed a change to an order,
    // never after a refusal, a failure or a read. An *InTransaction twin commits nothing itself: its caller
    // calls NotifyOrderChanged for each order once its own transaction has committed.
    TOrderEvents *events() { return &m_events; }
    void NotifyOrderChanged(qint64 MasterID);

    // The shared connection every operation uses (a closed one is opened when an operation starts).
    void setConnection(const QSqlDatabase &connection) { m_connection = connection; }
    QSqlDatabase connection() const { return m_connection; }
    // A fixed context, or a provider asked at the start of every operation.
    void setContext(const TOrderEngineContext &context);
    void setContextProvider(std::function<TOrderEngineContext()> provider) { m_contextProvider = std::move(provider); }
    // Reads the caller wants back together with the next operation's COMMIT (a screen's refresh after its own
    // change): `queue` is called with that operation's batch, once its writes and COMMIT are queued, and queues
    // its statements on the shared connection; they go out behind the COMMIT in the same round trip and see what
    // it committed. Only the next operation that starts takes it, whatever its outcome; when that operation
    // commits otherwise, or not at all, `queue` is never called and its statements never run (see
    // TSqlStatement::ran). A failure among these reads is theirs alone, never the operation's.
    void setReadsAfterCommit(std::function<void(TSqlPipeline &)> queue) { m_readsAfterCommit = std::move(queue); }

    // ---- Totals, discounts and tips -----------------------------------------------------------
    TOrderFunctionResult RecalculateOrder(qint64 MasterID);
    TOrderFunctionResult RecalculateOrderInTransaction(const QSqlDatabase &Connection, qint64 MasterID);
    TOrderFunctionResult RecalculateOrderWithDiscount(qint64 MasterID, TMoney Discount, const QString &DiscountRemarks);
    TOrderFunctionResult RecalculateOrderWithDiscountInTransaction(const QSqlDatabase &Connection, qint64 MasterID,
                                                                   TMoney Discount, const QString &DiscountRemarks);
    TOrderFunctionResult ApplyDiscount(qint64 MasterID, TMoney Discount, const QString &DiscountRemarks);
    TOrderFunctionResult ApplyDiscountInTransaction(const QSqlDatabase &Connection, qint64 MasterID, TMoney Discount,
                                                    const QString &DiscountRemarks);
    TOrderFunctionResult ApplyTips(qint64 MasterID, TMoney Tips);
    TOrderFunctionResult CheckOrderPayments(qint64 MasterID, bool &HasPayments);
    TOrderFunctionResult CheckOrderPaymentsInTransaction(const QSqlDatabase &Connection, qint64 MasterID,
                                                         bool &HasPayments);

    // ---- Extra fees -----------------------------------------------------------------------------
    TOrderFunctionResult ApplyExtraFees(qint64 MasterID, const QString &ExtraFeesJson, TMoney ValueExtraFees);

    // ---- Reopen, force close and the closing workflow --------------------------------------------
    // A reopen brings a checked or settled order back to "Open" and leaves a ReOpenedOrders row; the
    // settled form also deletes the order's payments. The approver and reason come from the caller's
    // approval step.
    TOrderFunctionResult ReopenOrder(qint64 MasterID, const QString &AuthorizedBy, const QString &Reason,
                                     TOrderReopenInfo &Info);
    TOrderFunctionResult ReopenOrderInTransaction(const QSqlDatabase &Connection, qint64 MasterID,
                                                  const QString &AuthorizedBy, const QString &Reason,
                                                  TOrderReopenInfo &Info);
    TOrderFunctionResult ReopenSettledOrder(qint64 MasterID, const QString &AuthorizedBy, const QString &Reason,
                                            TOrderReopenInfo &Info);
    TOrderFunctionResult ReopenSettledOrderInTransaction(const QSqlDatabase &Connection, qint64 MasterID,
                                                         const QString &AuthorizedBy, const QString &Reason,
                                                         TOrderReopenInfo &Info);
    // Ends an order without lines or payments, with every amount 0; it can never be reopened.
    TOrderFunctionResult ForceCloseOrder(qint64 MasterID);
    TOrderFunctionResult ForceCloseOrderInTransaction(const QSqlDatabase &Connection, qint64 MasterID);

    // The customer check: the first one of an open order turns it into "Check" with the logged-in user as its
    // cashier; one of an order already in "Check" changes nothing (the document is printed again). Refused while
    // the order has no lines or lines not sent to the kitchen, has payments, or is closed or being closed. The
    // printing module runs it and prints once it has committed.
    TOrderFunctionResult PrepareCustomerCheck(qint64 MasterID, TOrderCheckInfo &Info);
    TOrderFunctionResult PrepareCustomerCheckInTransaction(const QSqlDatabase &Connection, qint64 MasterID,
                                                           TOrderCheckInfo &Info);

    // Settling: ValidateOrderCanClose, AcquireClosingLock (keep PreviousStatus), the payment dialogs,
    // CloseOrder, and ReleaseClosingLock with PreviousStatus whenever CloseOrder did not return "OK".
    // The closing lock belongs to this engine (the terminal's session) and to the user who took it: only
    // its holder closes or releases it, until another terminal takes it over after 2 minutes.
    TOrderFunctionResult ValidateOrderCanClose(qint64 MasterID);
    TOrderFunctionResult AcquireClosingLock(qint64 MasterID, QString &PreviousStatus);
    TOrderFunctionResult CloseOrder(qint64 MasterID, const TOrderClosureInput &Input, TOrderClosureInfo &Info);
    TOrderFunctionResult ReleaseClosingLock(qint64 MasterID, const QString &RestoreStatus);
    // Whether this engine took the order's closing lock and has not closed or released it since; another
    // terminal may have taken it over meanwhile.
    bool hasClosingLockClaim(qint64 MasterID) const;
    // A release that failed (the link died with the close, the server went away) leaves the lock with this
    // engine, which gives it back before its next operation: a lock this terminal holds never keeps its own
    // cashier out of the order once the database answers again. This runs those releases now (a screen calls
    // it before it looks at an order's status); true when none is left to do.
    bool ReleaseUnreleasedClosingLocks();
    bool hasUnreleasedClosingLocks() const;

    // ---- The switch screens ----------------------------------------------------------------------
    // Moves an open dine-in order to a free table of the outlet, with the table's names as its caption lines and
    // the given waiter, and frees its old table. The order and the new table are read again under their locks:
    // an order settled or a table taken on another terminal meanwhile is refused and nothing is written.
    TOrderFunctionResult SwitchOrderTable(qint64 MasterID, const TOrderTableSwitch &Target);
    TOrderFunctionResult SwitchOrderTableInTransaction(const QSqlDatabase &Connection, qint64 MasterID,
                                                       const TOrderTableSwitch &Target);
    // Hands every order of one waiter that is not closed, of any working date and kind, to another waiter;
    // MovedOrders lists them (a change notice for each after the commit).
    TOrderFunctionResult SwitchWaiterOrders(const QString &FromWaiter, const QString &ToWaiter,
                                            QList<qint64> &MovedOrders);
    TOrderFunctionResult SwitchWaiterOrdersInTransaction(const QSqlDatabase &Connection, const QString &FromWaiter,
                                                         const QString &ToWaiter, QList<qint64> &MovedOrders);

    // The terminal's clock, which stamps a settlement.
    void setTerminalClock(std::function<QDateTime()> clock) { m_terminalClock = std::move(clock); }
    // Shifts this engine's reading of the database clock, which stamps and ages closing locks; for tests
    // of the take-over (0 in the terminal).
    void setDatabaseClockOffset(qint64 milliseconds) { m_databaseClockOffsetMs = milliseconds; }

private:
    struct TClosingLockClaim {
        QString LockedBy; // the user name written to Closing_Locked_By
        QString LockedAt; // Closing_Locked_At as the database wrote it, to the millisecond
        qint64 MasterID = 0;
        QString PreviousStatus;     // what the order goes back to when the lock is released
        bool ReleaseFailed = false; // a release was asked for and did not reach the database
    };
    struct TClosingLockState {
        QString Status; // Financial_Status, trimmed
        QString LockedBy;
        QDateTime LockedAt;
        bool Fresh = false;    // taken less than 2 minutes ago by the database clock
        bool HeldHere = false; // this engine's claim matches the row
        bool isLockedElsewhere() const;
    };
    TOrderFunctionResult RunReopenOrder(const QSqlDatabase &connection, TTransactionOwner owner, TReopenMode mode,
                                        qint64 MasterID, const QString &AuthorizedBy, const QString &Reason,
                                        TOrderReopenInfo &Info);
    TOrderFunctionResult RunForceCloseOrder(const QSqlDatabase &connection, TTransactionOwner owner, qint64 MasterID);
    TOrderFunctionResult RunPrepareCustomerCheck(const QSqlDatabase &connection, TTransactionOwner owner,
                                                 qint64 MasterID, TOrderCheckInfo &Info);
    TOrderFunctionResult RunSwitchOrderTable(const QSqlDatabase &connection, TTransactionOwner owner, qint64 MasterID,
                                             const TOrderTableSwitch &Target);
    TOrderFunctionResult RunSwitchWaiterOrders(const QSqlDatabase &connection, TTransactionOwner owner,
                                               const QString &FromWaiter, const QString &ToWaiter,
                                               QList<qint64> &MovedOrders);
    TOrderFunctionResult RunCloseOrder(qint64 MasterID, const TOrderClosureInput &Input, TOrderClosureInfo &Info);
    void CheckItemsSentForClose(qint64 MasterID);
    TSqlStatement &QueueItemsSentForClose(qint64 MasterID);
    static void TakeItemsSentForClose(TSqlStatement &q);
    // The order's status and closing lock, the row locked; raises "notFoundText" when there is no order.
    TClosingLockState ReadClosingLock(qint64 MasterID, const QString &notFoundText);
    TSqlStatement &QueueClosingLock(qint64 MasterID);
    TClosingLockState TakeClosingLock(TSqlStatement &q, qint64 MasterID, const QString &notFoundText);
    static QString ClosingLockedText(const TClosingLockState &state);
    QString ClosingLockKey(qint64 MasterID) const;
    // The database clock of the closing lock, as an SQL expression over ":Clock_Offset".
    static QString DatabaseNowSql();
    TDatabaseParameter ClockOffsetParameter() const;

    // Emits the change notices of a committed operation (an "OK" result) and hands the result on.
    TOrderFunctionResult Announce(TOrderFunctionResult result, std::initializer_list<qint64> MasterIDs);

    // Writes the chit of a send or a void in the operation's transaction (KitchenChits); its key.
    QString RecordChit(qint64 MasterID, const QString &kind, const QDateTime &firstAttempt, const QString &data);

    TOrderEvents m_events;
    std::function<QDateTime()> m_terminalClock;
    qint64 m_databaseClockOffsetMs = 0;
    QHash<QString, TClosingLockClaim> m_closingLockClaims;
    bool m_releasingUnreleased = false;

public:
    // ---- The runner -----------------------------------------------------------------------------
    // `connection` matters only for toCaller (it must be the shared connection, inside a transaction).
    // The preparation step runs before the transaction begins; the body inside it. Both get the same
    // result, which starts empty: the body must set it (Success, Invalid or Failure).
    TOrderFunctionResult ExecuteOrderOperation(const QSqlDatabase &connection, TTransactionOwner owner,
                                               const TOperationStep &body, const TOperationStep &preparation,
                                               const QString &description);
    TOrderFunctionResult ExecuteOrderOperation(const QSqlDatabase &connection, TTransactionOwner owner,
                                               const TOperationStep &body, const QString &description)
    {
        return ExecuteOrderOperation(connection, owner, body, TOperationStep(), description);
    }
    bool isBusy() const { return m_busy; }

    // ---- Building blocks: only inside a running operation ---------------------------------------
    const TOrderEngineContext &context() const { return m_operationContext; }
    qint64 customerId() const { return m_tenant.CustomerId; }
    qint64 restaurantId() const { return m_tenant.RestaurantId; }
    qint64 outletId() const { return m_tenant.OutletId; }

    // The statement with "{TENANT}" replaced by the three tenant conditions (":Customer_ID" and so on),
    // and "{TENANT:om}" by the same on the alias om (TenantFilter::Sql); bind them with WithTenantParameters.
    static QString TenantSql(QString sql) { return TenantFilter::Sql(std::move(sql)); }
    // A statement registered with the operation (freed when it ends), its ":Name" markers bound from
    // `parameters`.
    TSqlStatement &PrepareStatement(const QString &sql, const TDatabaseParameters &parameters = {});
    // PrepareStatement and run it: for reads.
    TSqlStatement &OpenQuery(const QString &sql, const TDatabaseParameters &parameters = {});
    TDatabaseParameters WithTenantParameters(TDatabaseParameters parameters = {}) const;
    // Raises "Order ID must be greater than zero." for MasterID <= 0.
    TDatabaseParameters WithOrderParameters(qint64 MasterID, TDatabaseParameters parameters = {}) const;
    // Exactly one row changed, else: none raises EOrderValidation(notFoundText), more raise an error.
    void ExecuteSingleRow(const QString &sql, const TDatabaseParameters &parameters, const QString &notFoundText);
    void ExecuteExpectedRows(const QString &sql, const TDatabaseParameters &parameters, int expectedCount);
    // The next value of an outlet counter, drawn under a row lock inside the operation's transaction.
    qint64 AllocateOutletCounter(const QString &counterKind);
    // The same in two halves, so that the draw travels with the operation's other reads: queue the draw
    // first, take its value once the batch is needed.
    TSqlStatement &QueueOutletCounter(const QString &counterKind);
    qint64 TakeOutletCounter(TSqlStatement &draw, const QString &counterKind);
    // The counter's row is locked from its draw to the commit, and every other writer of the outlet's rows that
    // draws from it waits that long: a write that goes out with the COMMIT draws its values itself. Its reads ask
    // first whether `count` values can be drawn (without locking the row: QueueOutletCounterRoom, then
    // TakeOutletCounterRoom, which raises what AllocateOutletCounter would); then DrawOutletCounter queues the draw
    // of `count` values with the writes, after which the writes read the last value drawn from the counter's row,
    // the others being the `count - 1` below it.
    TSqlStatement &QueueOutletCounterRoom(const QString &counterKind);
    void TakeOutletCounterRoom(TSqlStatement &room, const QString &counterKind, int count);
    void DrawOutletCounter(const QString &counterKind, int count);
    // Locks the order row (once per operation) and tells whether it has payments (asked once per
    // operation, again after the operation wrote payments).
    bool OrderHasPaymentRows(qint64 MasterID);
    // The order row is locked by this operation's transaction: later guards need not lock it again.
    void NoteOrderLocked(qint64 MasterID);
    struct TEditableOrder {
        int Kind = 0;
        int Sequence = 0;
    };
    // Locks the order row; raises the rule's text when the order may not be edited.
    TEditableOrder ValidateEditableOrder(int requiredKind, bool requireOpen, bool takeawayMayHavePayments,
                                         qint64 MasterID);
    // The same in two halves: the order row's lock and its payments asked for together, judged later.
    struct TEditableOrderQuery {
        TSqlStatement *Order = nullptr;
        TSqlStatement *Payments = nullptr; // null when the operation already knows
        qint64 MasterID = 0;
    };
    TEditableOrderQuery QueueEditableOrder(qint64 MasterID);
    TEditableOrder TakeEditableOrder(const TEditableOrderQuery &query, int requiredKind, bool requireOpen,
                                     bool takeawayMayHavePayments);
    void ValidateItemNotPrinted(bool requireNotPrinted, qint64 MasterID, qint64 DetailID);
    // The order's lines (all, or the one), locked, ordered by Detail_ID; the query stands on its first row.
    TSqlStatement &LockOrderItems(bool allItems, qint64 DetailID, qint64 MasterID);
    TSqlStatement &QueueOrderItems(bool allItems, qint64 DetailID, qint64 MasterID);
    static TSqlStatement &TakeOrderItems(TSqlStatement &q);
    void SetTableOccupied(bool occupied, qint64 tableId);
    // Frees the dining table an order leaves, ending its session; an order without a table (0) or whose table is no
    // longer in the outlet (removed in the back office and by the reference download) leaves none, with a log line,
    // so that it can still be closed.
    void FreeTableOfOrder(qint64 MasterID, qint64 tableId);
    struct TEventTime {
        QDateTime EventTime;   // the database server's clock
        QDateTime WorkingDate; // the outlet's working date, held against a day close until commit
    };
    TEventTime ReadEventTimeAndWorkingDate();
    TSqlStatement &QueueEventTimeAndWorkingDate();
    static TEventTime TakeEventTimeAndWorkingDate(TSqlStatement &q);
    QDateTime ReadEventTime();
    // Raises a refusal for a negative delivery charge (an order's value may only grow by it).
    static void ValidateDeliveryCharges(TMoney deliveryCharges);
    // The decimals an amount typed for an order may have: the currency's, at most the columns' three.
    int CurrencyDecimals() const;
    // Raises the refusal of an amount typed with more decimals than the currency has.
    void RequireCurrencyDecimals(TMoney typed) const;
    // Raises "No Privilege!" when the logged-in user lacks the role.
    void RequireRole(const QString &roleId) const;
    // Recomputes every header total of the order from its lines, fees and discount, in one UPDATE.
    void RecalculateOrderTotals(TDiscountMode mode, TMoney discount, const QString &discountRemarks, qint64 MasterID);
    // The same in two halves: the lines are summed with the operation's reads (after its lock of the order
    // row), and the operation tells what it adds or takes away before the UPDATE, which sums the lines
    // again as they then stand.
    struct TLinesChange {
        int Count = 0;
        TMoney TaxedValue;
    };
    // With `stampLines`, the read also gives the lines' stamp (TakeLinesStamp, once FinishOrderTotals has read it).
    TSqlStatement &QueueOrderTotals(qint64 MasterID, bool stampLines = false);
    // With `returnOrder`, the UPDATE hands back the order's row as it wrote it: the statement returned, whose rows
    // are there once the writes have gone out (null without).
    TSqlStatement *FinishOrderTotals(TSqlStatement &order, TDiscountMode mode, TMoney discount,
                                     const QString &discountRemarks, qint64 MasterID, const TLinesChange &change,
                                     bool returnOrder = false);
    static TOrderLinesStamp TakeLinesStamp(const TSqlStatement &order);
    // `step` runs once the operation's writes have gone out and succeeded (after its COMMIT when it owns the
    // transaction), before its statements are released: to keep what the writes handed back. A failure in it
    // is logged and leaves the operation's result as it is.
    void WhenWritten(std::function<void()> step) { m_whenWritten = std::move(step); }
    struct TAutoAppliedFees {
        QString ExtraFeesJson;
        TMoney ValueExtraFees;
    };
    // The fees that apply by themselves to a new order of the kind in this outlet.
    TAutoAppliedFees LoadAutoAppliedFees(int orderKind);
    TSqlStatement &QueueAutoAppliedFees();
    TAutoAppliedFees TakeAutoAppliedFees(TSqlStatement &q, int orderKind);

    // A named status, kitchen status or pay option (core/TerminalConstants.h) bound to a statement that writes or
    // compares it, so that no statement spells one again.
    static TDatabaseParameter NamedText(const QString &name, const QString &value)
    {
        return TDatabaseParameter::WideString(name, value, OrdersMasterWidth::Order_PayOption);
    }

    // Adds a failure line to the result (after a line break when it already failed) and makes it "Error".
    static void AppendFailure(TOrderFunctionResult &result, const QString &context, const QString &message);

private:
    TOrderFunctionResult RunRecalculateOrder(const QSqlDatabase &connection, TTransactionOwner owner,
                                             TDiscountMode mode, qint64 MasterID, TMoney discount,
                                             const QString &discountRemarks);
    TOrderFunctionResult RunCheckOrderPayments(const QSqlDatabase &connection, TTransactionOwner owner, qint64 MasterID,
                                               bool &HasPayments);
    void ReleaseStatements(TOrderFunctionResult &result);
    void requireRunning() const;

    QSqlDatabase m_connection;
    std::function<TOrderEngineContext()> m_contextProvider;
    QThread *m_ownerThread = nullptr;

    bool m_busy = false;
    bool m_readOnly = false;
    bool m_preparing = false;
    QSqlDatabase m_operationConnection;
    TSqlPipeline *m_pipeline = nullptr; // the running operation's batches
    std::function<void(TSqlPipeline &)> m_readsAfterCommit;
    std::function<void()> m_whenWritten;
    TTenant m_tenant;
    TOrderEngineContext m_operationContext;
    std::vector<std::unique_ptr<TSqlStatement>> m_statements;
    // What this operation's transaction already holds or found out.
    QSet<qint64> m_lockedOrders;
    QHash<qint64, bool> m_paymentRows;

public:
    // Opening orders, items and edits; voids and the kitchen send
    // (records in orders/OrderOperationRecords.h). Each *InTransaction twin runs in the caller's
    // transaction on the shared connection.
    TOrderFunctionResult OpenNewOrder(const TOrderOpenInput &Input, TOrderOpenInfo &Info);
    TOrderFunctionResult OpenNewOrderInTransaction(const QSqlDatabase &Connection, const TOrderOpenInput &Input,
                                                   TOrderOpenInfo &Info);
    TOrderFunctionResult AddItem(qint64 MasterID, const TOrderItemInput &Item, TOrderItemAddInfo &Info);
    TOrderFunctionResult AddItemInTransaction(const QSqlDatabase &Connection, qint64 MasterID,
                                              const TOrderItemInput &Item, TOrderItemAddInfo &Info);
    TOrderFunctionResult MoveItem(qint64 SourceMasterID, qint64 DestinationMasterID, qint64 DetailID);
    TOrderFunctionResult MoveItemInTransaction(const QSqlDatabase &Connection, qint64 SourceMasterID,
                                               qint64 DestinationMasterID, qint64 DetailID);
    TOrderFunctionResult UpdateOrderRemarks(qint64 MasterID, const QString &Remarks);
    TOrderFunctionResult UpdateOrderRemarksInTransaction(const QSqlDatabase &Connection, qint64 MasterID,
                                                         const QString &Remarks);
    TOrderFunctionResult UpdatePersonsCount(qint64 MasterID, int PersonsCount);
    TOrderFunctionResult UpdatePersonsCountInTransaction(const QSqlDatabase &Connection, qint64 MasterID,
                                                         int PersonsCount);
    TOrderFunctionResult UpdateItemRemarks(qint64 MasterID, qint64 DetailID, const QString &Remarks);
    TOrderFunctionResult UpdateItemRemarksInTransaction(const QSqlDatabase &Connection, qint64 MasterID,
                                                        qint64 DetailID, const QString &Remarks);
    TOrderFunctionResult ChangeItemSeat(qint64 MasterID, qint64 DetailID, int SeatNumber);
    TOrderFunctionResult ChangeItemSeatInTransaction(const QSqlDatabase &Connection, qint64 MasterID, qint64 DetailID,
                                                     int SeatNumber);
    TOrderFunctionResult AssignDriver(qint64 MasterID, const QString &DriverName);
    TOrderFunctionResult AssignDriverInTransaction(const QSqlDatabase &Connection, qint64 MasterID,
                                                   const QString &DriverName);
    TOrderFunctionResult ChangeDeliveryCompany(qint64 MasterID, const TOrderCompanyDetails &Company);
    TOrderFunctionResult ChangeDeliveryCompanyInTransaction(const QSqlDatabase &Connection, qint64 MasterID,
                                                            const TOrderCompanyDetails &Company);
    TOrderFunctionResult SendToKitchen(qint64 MasterID, TOrderKitchenSendInfo &Info);
    TOrderFunctionResult SendToKitchenInTransaction(const QSqlDatabase &Connection, qint64 MasterID,
                                                    TOrderKitchenSendInfo &Info);
    TOrderFunctionResult GetVoidRequirements(qint64 MasterID, qint64 DetailID, bool AllItems, bool &RequiresApproval);
    TOrderFunctionResult GetVoidRequirementsInTransaction(const QSqlDatabase &Connection, qint64 MasterID,
                                                          qint64 DetailID, bool AllItems, bool &RequiresApproval);
    TOrderFunctionResult VoidItem(qint64 MasterID, qint64 DetailID, const QString &AuthorizedBy, const QString &Reason,
                                  TOrderVoidInfo &Info);
    TOrderFunctionResult VoidItemInTransaction(const QSqlDatabase &Connection, qint64 MasterID, qint64 DetailID,
                                               const QString &AuthorizedBy, const QString &Reason,
                                               TOrderVoidInfo &Info);
    TOrderFunctionResult VoidAllItems(qint64 MasterID, const QString &AuthorizedBy, const QString &Reason,
                                      TOrderVoidInfo &Info);
    TOrderFunctionResult VoidAllItemsInTransaction(const QSqlDatabase &Connection, qint64 MasterID,
                                                   const QString &AuthorizedBy, const QString &Reason,
                                                   TOrderVoidInfo &Info);

private:
    TOrderFunctionResult RunOpenNewOrder(const QSqlDatabase &connection, TTransactionOwner owner,
                                         const TOrderOpenInput &Input, TOrderOpenInfo &Info);
    TOrderFunctionResult RunAddItem(const QSqlDatabase &connection, TTransactionOwner owner, qint64 MasterID,
                                    const TOrderItemInput &Item, TOrderItemAddInfo &Info);
    TOrderFunctionResult RunMoveItem(const QSqlDatabase &connection, TTransactionOwner owner, qint64 SourceMasterID,
                                     qint64 DestinationMasterID, qint64 DetailID);
    TOrderFunctionResult RunUpdateOrderRemarks(const QSqlDatabase &connection, TTransactionOwner owner, qint64 MasterID,
                                               const QString &Remarks);
    TOrderFunctionResult RunUpdatePersonsCount(const QSqlDatabase &connection, TTransactionOwner owner, qint64 MasterID,
                                               int PersonsCount);
    TOrderFunctionResult RunUpdateItemRemarks(const QSqlDatabase &connection, TTransactionOwner owner, qint64 MasterID,
                                              qint64 DetailID, const QString &Remarks);
    TOrderFunctionResult RunChangeItemSeat(const QSqlDatabase &connection, TTransactionOwner owner, qint64 MasterID,
                                           qint64 DetailID, int SeatNumber);
    TOrderFunctionResult RunAssignDriver(const QSqlDatabase &connection, TTransactionOwner owner, qint64 MasterID,
                                         const QString &DriverName);
    TOrderFunctionResult RunChangeDeliveryCompany(const QSqlDatabase &connection, TTransactionOwner owner,
                                                  qint64 MasterID, const TOrderCompanyDetails &Company);
    TOrderFunctionResult RunSendToKitchen(const QSqlDatabase &connection, TTransactionOwner owner, qint64 MasterID,
                                          TOrderKitchenSendInfo &Info);
    TOrderFunctionResult RunGetVoidRequirements(const QSqlDatabase &connection, TTransactionOwner owner,
                                                qint64 MasterID, qint64 DetailID, bool AllItems,
                                                bool &RequiresApproval);
    TOrderFunctionResult RunVoidItems(const QSqlDatabase &connection, TTransactionOwner owner, qint64 MasterID,
                                      qint64 DetailID, bool AllItems, const QString &AuthorizedBy,
                                      const QString &Reason, TOrderVoidInfo &Info);
};

// The terminal's one engine, created at start-up right after the shared data module.
extern TSharedOrderFunctionsHelper *SharedOrderFunctionsHelper;
