/*
 * Settles an order: it checks that the order may close, takes and gives back a closing lock on the
 * order row, and closes it with its payments. The lock is a LockedForClosing status on
 * OrdersMaster, with the holder's name and a millisecond stamp. This engine keeps each lock it
 * took in m_closingLockClaims, keyed by tenant and order. The stamp and the holder name together
 * tell its own take apart from one made since by another terminal. A lock older than two minutes
 * on the offset database clock may be taken over. Statements are queued and then read inside
 * ExecuteOrderOperation. A release that fails is marked, and ReleaseUnreleasedClosingLocks retries
 * it later.
 */
#include "orders/SharedOrderFunctionsHelperUnit.h"

#include <QLoggingCategory>
#include <QScopeGuard>
#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcOrders)

namespace {

const QString DescValidating = QStringLiteral("Validating order closure");
const QString DescAcquiring = QStringLiteral("Acquiring closing lock");
const QString DescClosing = QStringLiteral("Closing order");
const QString DescReleasing = QStringLiteral("Releasing closing lock");

// Refusal texts raised as EOrderValidation; TextChangedElsewhere is also the text of the close
// when its guarded update matches no row.
const QString TextNoOrder = QStringLiteral("There Are No Orders To Close!");
const QString TextCannotClose =
    QStringLiteral("This order is already closed or cannot be closed. Refresh your orders.");
const QString TextJustLocked =
    QStringLiteral("This order was just locked or closed by another terminal. Refresh your orders.");
const QString TextChangedElsewhere =
    QStringLiteral("The order changed or was settled by another POS. Refresh and try again.");
const QString TextTableGone = QStringLiteral("The dining table no longer exists in this outlet.");

// The pay option of a delivery-company settlement: it names both its one payment row and the
// order's pay option.
const QString CompanyPayOption = QStringLiteral("Mobile App Company");

// The statuses from which an order may still be settled, in lower case, as an SQL list.
QString closableStatusesSql()
{
    // Built once, as a function-local static, from the same four statuses that isClosableStatus
    // checks, so the C++ check and the close's SQL guard agree.
    static const QString sql =
        u'(' +
        SqlLiteral::list({TFinancialStatus::Open.toLower(), TFinancialStatus::Check.toLower(),
                          TFinancialStatus::BeforeClose.toLower(), TFinancialStatus::LockedForClosing.toLower()}) +
        u')';
    return sql;
}

// Closing_Locked_At to the millisecond, as text: the stamp that tells one take of a lock from another.
const char *const LockStampSql = "to_char(Closing_Locked_At, 'YYYY-MM-DD HH24:MI:SS.MS')";

QString tenantSql(const QString &sql)
{
    return TSharedOrderFunctionsHelper::TenantSql(sql);
}

bool isClosableStatus(const QString &status)
{
    // Compares ignoring letter case only; callers trim the status before asking.
    for (const QString &s : {TFinancialStatus::Open, TFinancialStatus::Check, TFinancialStatus::BeforeClose,
                             TFinancialStatus::LockedForClosing}) {
        if (status.compare(s, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool hasThreeDecimalsAtMost(TMoney amount)
{
    // True when the raw integer value is a multiple of 10; negative values work the same, since %
    // keeps the sign and zero stays zero.
    return amount.raw() % 10 == 0;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// The closing lock

QString TSharedOrderFunctionsHelper::DatabaseNowSql()
{
    // The database's local time to the millisecond, shifted by :Clock_Offset milliseconds; every
    // statement that embeds this must also bind ClockOffsetParameter.
    return QStringLiteral("(LOCALTIMESTAMP(3) + :Clock_Offset * INTERVAL '1 millisecond')");
}

TDatabaseParameter TSharedOrderFunctionsHelper::ClockOffsetParameter() const
{
    // Binds m_databaseClockOffsetMs as a 64-bit value for the marker in DatabaseNowSql.
    return TDatabaseParameter::LargeInt(QStringLiteral("Clock_Offset"), m_databaseClockOffsetMs);
}

QString TSharedOrderFunctionsHelper::ClosingLockKey(qint64 MasterID) const
{
    // Example: customer 1, restaurant 2, outlet 3 and order 45 give "1/2/3/45", so the same order
    // id under another tenant has another key.
    return QStringLiteral("%1/%2/%3/%4")
        .arg(m_tenant.CustomerId)
        .arg(m_tenant.RestaurantId)
        .arg(m_tenant.OutletId)
        .arg(MasterID);
}

bool TSharedOrderFunctionsHelper::hasClosingLockClaim(qint64 MasterID) const
{
    // Looks at each claim's MasterID, whatever tenant its key names.
    return std::any_of(m_closingLockClaims.cbegin(), m_closingLockClaims.cend(),
                       [MasterID](const TClosingLockClaim &claim) { return claim.MasterID == MasterID; });
}

bool TSharedOrderFunctionsHelper::hasUnreleasedClosingLocks() const
{
    // A claim whose release failed is one this engine still holds in the database.
    return std::any_of(m_closingLockClaims.cbegin(), m_closingLockClaims.cend(),
                       [](const TClosingLockClaim &claim) { return claim.ReleaseFailed; });
}

bool TSharedOrderFunctionsHelper::ReleaseUnreleasedClosingLocks()
{
    // Does nothing while another operation is busy or a release pass is already running, which
    // keeps this from re-entering itself; it then only reports whether any failed release remains.
    if (m_busy || m_releasingUnreleased || !hasUnreleasedClosingLocks())
        return !hasUnreleasedClosingLocks();
    m_releasingUnreleased = true;
    // Reads a screen wants back with its own next operation's COMMIT are not the release's to take.
    auto reads = std::exchange(m_readsAfterCommit, nullptr);
    // Restores the flag and the saved reads on every exit, an exception included.
    const auto done = qScopeGuard([this, &reads] {
        m_releasingUnreleased = false;
        m_readsAfterCommit = std::move(reads);
    });
    // Copied first, because ReleaseClosingLock removes or changes entries of m_closingLockClaims
    // while the loop runs.
    QList<TClosingLockClaim> pending;
    for (const TClosingLockClaim &claim : std::as_const(m_closingLockClaims)) {
        if (claim.ReleaseFailed)
            pending << claim;
    }
    for (const TClosingLockClaim &claim : std::as_const(pending)) {
        // A database still out of reach would refuse the others the same way: they wait for the next action.
        if (!ReleaseClosingLock(claim.MasterID, claim.PreviousStatus).isOk())
            break;
        qCInfo(lcOrders, "the closing lock of order %lld, left when the database did not answer, was released",
               claim.MasterID);
    }
    // True only when no claim is still marked as failed; after a break, the claims not yet tried
    // stay marked.
    return !hasUnreleasedClosingLocks();
}

bool TSharedOrderFunctionsHelper::TClosingLockState::isLockedElsewhere() const
{
    // Blocks only a lock for closing that is less than two minutes old and is not this engine's
    // claim; a stale lock, or one of its own, does not block.
    return Status.compare(TFinancialStatus::LockedForClosing, Qt::CaseInsensitive) == 0 && Fresh && !HeldHere;
}

QString TSharedOrderFunctionsHelper::ClosingLockedText(const TClosingLockState &state)
{
    const QString by =
        state.LockedBy.isEmpty() ? QStringLiteral(" by another terminal") : QStringLiteral(" by ") + state.LockedBy;
    return QStringLiteral("This order is locked for closing") + by + QStringLiteral(" (since ") +
           state.LockedAt.toString(QStringLiteral("HH:mm")) + QStringLiteral(").");
}

TSharedOrderFunctionsHelper::TClosingLockState TSharedOrderFunctionsHelper::ReadClosingLock(qint64 MasterID,
                                                                                            const QString &notFoundText)
{
    // The queue and take halves used together, for a caller that needs the lock state at once.
    return TakeClosingLock(QueueClosingLock(MasterID), MasterID, notFoundText);
}

TSqlStatement &TSharedOrderFunctionsHelper::QueueClosingLock(qint64 MasterID)
{
    // FOR UPDATE keeps the order row locked to the end of the transaction, so later updates in it
    // see the same row. Lock_Is_Fresh is 1 only for a stamp within two minutes of DatabaseNowSql;
    // a NULL stamp compares unknown and gives 0.
    return PrepareStatement(
               tenantSql(
                   QStringLiteral("SELECT Financial_Status, Closing_Locked_By, Closing_Locked_At, %1 AS Lock_Stamp, "
                                  "CASE WHEN Closing_Locked_At > %2 - INTERVAL '2 minutes' THEN 1 ELSE 0 END "
                                  "AS Lock_Is_Fresh FROM OrdersMaster WHERE {TENANT} AND Master_ID=:Master_ID "
                                  "FOR UPDATE")
                       .arg(QLatin1String(LockStampSql), DatabaseNowSql())),
               WithOrderParameters(MasterID, {ClockOffsetParameter()}))
        .queue();
}

TSharedOrderFunctionsHelper::TClosingLockState
TSharedOrderFunctionsHelper::TakeClosingLock(TSqlStatement &q, qint64 MasterID, const QString &notFoundText)
{
    // No row means there is no such order for this tenant; each caller supplies its own message.
    if (!q.next())
        throw EOrderValidation(notFoundText);
    TClosingLockState state;
    state.Status = q.text(QStringLiteral("Financial_Status")).trimmed();
    state.LockedBy = q.text(QStringLiteral("Closing_Locked_By")).trimmed();
    state.LockedAt = q.dateTime(QStringLiteral("Closing_Locked_At"));
    state.Fresh = q.integer(QStringLiteral("Lock_Is_Fresh")) == 1;
    const auto claim = m_closingLockClaims.constFind(ClosingLockKey(MasterID));
    // The lock is this engine's only when a claim exists and both the millisecond stamp text and
    // the holder match what the take returned. A takeover changes the stamp, and a cleared lock
    // has a NULL stamp, so neither reads as held here.
    state.HeldHere = claim != m_closingLockClaims.cend() && !q.isNull(QStringLiteral("Lock_Stamp")) &&
                     claim->LockedAt == q.text(QStringLiteral("Lock_Stamp")) &&
                     claim->LockedBy == q.text(QStringLiteral("Closing_Locked_By"));
    return state;
}

void TSharedOrderFunctionsHelper::CheckItemsSentForClose(qint64 MasterID)
{
    TakeItemsSentForClose(QueueItemsSentForClose(MasterID));
}

TSqlStatement &TSharedOrderFunctionsHelper::QueueItemsSentForClose(qint64 MasterID)
{
    // COALESCE makes UnsentCount 0 for an order without lines, which leaves the ItemCount test to
    // refuse that case.
    return PrepareStatement(
               tenantSql(QStringLiteral("SELECT COUNT(1) AS ItemCount, "
                                        "COALESCE(SUM(CASE WHEN isSent = 0 THEN 1 ELSE 0 END), 0) AS UnsentCount "
                                        "FROM OrdersDetails WHERE {TENANT} AND Master_ID=:Master_ID")),
               WithOrderParameters(MasterID))
        .queue();
}

void TSharedOrderFunctionsHelper::TakeItemsSentForClose(TSqlStatement &q)
{
    // An aggregate without GROUP BY returns exactly one row, so the result of next() is not
    // checked.
    q.next();
    // The empty order is refused first, with "no items" rather than "not sent".
    if (q.largeInt(QStringLiteral("ItemCount")) == 0)
        throw EOrderValidation(QStringLiteral("The order has no items."));
    if (q.largeInt(QStringLiteral("UnsentCount")) > 0)
        throw EOrderValidation(QStringLiteral("There are items not sent to the kitchen yet."));
}

// ---------------------------------------------------------------------------------------------------
// ValidateOrderCanClose

TOrderFunctionResult TSharedOrderFunctionsHelper::ValidateOrderCanClose(qint64 MasterID)
{
    // A read-only check of role, existence, closable status and sent lines, with no lock taken;
    // RunCloseOrder repeats these checks itself before writing.
    return ExecuteOrderOperation(
        QSqlDatabase(), TTransactionOwner::toReadOnly,
        [=, this](TOrderFunctionResult &result) {
            RequireRole(TRoleIds::Cashier_CanCloseOrder);
            TSqlStatement &q =
                PrepareStatement(tenantSql(QStringLiteral("SELECT Financial_Status FROM OrdersMaster WHERE {TENANT} "
                                                          "AND Master_ID=:Master_ID")),
                                 WithOrderParameters(MasterID))
                    .queue();
            // Queued before either result is read, and taken only after the status check passes.
            TSqlStatement &items = QueueItemsSentForClose(MasterID);
            if (!q.next())
                throw EOrderValidation(TextNoOrder);
            if (!isClosableStatus(q.text(QStringLiteral("Financial_Status")).trimmed()))
                throw EOrderValidation(TextCannotClose);
            TakeItemsSentForClose(items);
            result = TOrderFunctionResult::Success();
        },
        DescValidating);
}

// ---------------------------------------------------------------------------------------------------
// AcquireClosingLock

TOrderFunctionResult TSharedOrderFunctionsHelper::AcquireClosingLock(qint64 MasterID, QString &PreviousStatus)
{
    // Set before the operation, so any refusal leaves the caller with Open.
    PreviousStatus = TFinancialStatus::Open;
    QString previous;
    QString key;
    // Filled inside the operation but stored in m_closingLockClaims only after success, so a
    // rolled-back take leaves no claim behind.
    TClosingLockClaim claim;
    const TOrderFunctionResult result = ExecuteOrderOperation(
        QSqlDatabase(), TTransactionOwner::toHelper,
        [&, this](TOrderFunctionResult &result) {
            RequireRole(TRoleIds::Cashier_CanCloseOrder);
            // The take goes with the read of the lock (its own conditions guard it); a refusal below takes it
            // back with the transaction.
            TSqlStatement &read = QueueClosingLock(MasterID);
            // The logged-in waiter's name binds :LockedBy, and the same text later proves the
            // claim.
            claim.LockedBy = m_operationContext.LoggedIn_Waiter_Name;
            // A lock this engine holds is its own to take again, however fresh.
            const auto held = m_closingLockClaims.constFind(ClosingLockKey(MasterID));
            const bool holds = held != m_closingLockClaims.cend();
            // Takes the lock only from Open or Check, or over a lock for closing that has no
            // stamp, is two minutes old or older, or is exactly this engine's claim by holder and
            // stamp. Held_By and Held_At are NULL without a claim, so that last branch cannot
            // match. Closed and Before Close are not in the list, so such orders are never locked.
            TSqlStatement &take =
                PrepareStatement(
                    tenantSql(
                        QStringLiteral(
                            "UPDATE OrdersMaster SET Financial_Status=%3, "
                            "Closing_Locked_By=:LockedBy, Closing_Locked_At=%1 "
                            "WHERE {TENANT} AND Master_ID=:Master_ID AND (lower(Financial_Status) IN (%4) OR "
                            "(lower(Financial_Status)=%5 AND (Closing_Locked_At IS "
                            "NULL OR Closing_Locked_At <= %1 - INTERVAL '2 minutes' OR "
                            "(Closing_Locked_By=:Held_By AND Closing_Locked_At=CAST(:Held_At AS TIMESTAMP(3)))))) "
                            "RETURNING %2 AS Lock_Stamp")
                            .arg(
                                DatabaseNowSql(), QLatin1String(LockStampSql),
                                SqlLiteral::text(TFinancialStatus::LockedForClosing),
                                SqlLiteral::list({TFinancialStatus::Open.toLower(), TFinancialStatus::Check.toLower()}),
                                SqlLiteral::text(TFinancialStatus::LockedForClosing.toLower()))),
                    WithOrderParameters(
                        MasterID,
                        {TDatabaseParameter::WideString(QStringLiteral("LockedBy"), claim.LockedBy,
                                                        OrdersMasterWidth::Closing_Locked_By),
                         holds ? TDatabaseParameter::WideString(QStringLiteral("Held_By"), held->LockedBy,
                                                                OrdersMasterWidth::Closing_Locked_By)
                               : TDatabaseParameter::Null(QStringLiteral("Held_By"), TFieldType::ftWideString,
                                                          OrdersMasterWidth::Closing_Locked_By),
                         holds ? TDatabaseParameter::WideString(QStringLiteral("Held_At"), held->LockedAt, 30)
                               : TDatabaseParameter::Null(QStringLiteral("Held_At"), TFieldType::ftWideString, 30),
                         ClockOffsetParameter()}))
                    .queue();
            // Read before the update's result: the checks below judge the status as it was before
            // the take.
            const TClosingLockState state = TakeClosingLock(read, MasterID, TextNoOrder);
            // "Before Close" is how older terminals wrote the step before the close.
            for (const QString &closed : {TFinancialStatus::Closed, TFinancialStatus::BeforeClose,
                                          QStringLiteral("Before Close"), TKitchenStatus::ForcedClosed}) {
                if (state.Status.compare(closed, Qt::CaseInsensitive) == 0) {
                    throw EOrderValidation(QStringLiteral("This order is already closed or being closed (") +
                                           state.Status + QStringLiteral("). Refresh your orders."));
                }
            }
            const bool locked = state.Status.compare(TFinancialStatus::LockedForClosing, Qt::CaseInsensitive) == 0;
            // Example: another terminal's lock stamped 30 seconds ago is refused with its holder
            // and time; one stamped 3 minutes ago is stale, passes here, and the update takes it
            // over.
            if (locked && state.Fresh && !state.HeldHere)
                throw EOrderValidation(ClosingLockedText(state));
            // A lock taken over says nothing of what the order was before it; one of this engine's own does.
            previous = locked ? (state.HeldHere ? held->PreviousStatus : TFinancialStatus::Open) : state.Status;

            // No row changed means the row failed the update's own conditions, such as a status
            // other than Open, Check or a takeable lock, which the checks above let through.
            if (take.numRowsAffected() != 1 || !take.next())
                throw EOrderValidation(TextJustLocked);
            // The database's returned stamp, not the terminal's clock, is what later releases and
            // closes must match.
            claim.LockedAt = take.text(QStringLiteral("Lock_Stamp"));
            key = ClosingLockKey(MasterID);
            result = TOrderFunctionResult::Success();
        },
        DescAcquiring);
    // Only a success records the claim and hands the previous status back to the caller.
    if (result.isOk()) {
        PreviousStatus = previous;
        claim.MasterID = MasterID;
        claim.PreviousStatus = previous;
        m_closingLockClaims.insert(key, claim);
    }
    return Announce(result, {MasterID});
}

// ---------------------------------------------------------------------------------------------------
// ReleaseClosingLock

TOrderFunctionResult TSharedOrderFunctionsHelper::ReleaseClosingLock(qint64 MasterID, const QString &RestoreStatus)
{
    // The canonical spelling: the rest of the engine compares statuses exactly.
    const QString trimmed = RestoreStatus.trimmed();
    // Anything other than Check, after trimming and ignoring letter case, restores Open: " check "
    // gives Check, and "Before Close" gives Open.
    const QString restore = trimmed.compare(TFinancialStatus::Check, Qt::CaseInsensitive) == 0 ? TFinancialStatus::Check
                                                                                               : TFinancialStatus::Open;
    QString key;
    const TOrderFunctionResult result = ExecuteOrderOperation(
        QSqlDatabase(), TTransactionOwner::toHelper,
        [&, this](TOrderFunctionResult &result) {
            // Refused inside the operation, so the refusal comes back as the operation's result.
            if (MasterID <= 0)
                throw EOrderValidation(QStringLiteral("Order ID must be greater than zero."));
            key = ClosingLockKey(MasterID);
            const auto claim = m_closingLockClaims.constFind(key);
            // Only the lock this terminal holds is given back; one taken over since belongs to its new holder.
            if (claim != m_closingLockClaims.cend()) {
                // Matches only while the row still carries this engine's holder and stamp. A lock
                // taken over since changes no row, exec() still succeeds, and the claim is dropped
                // below.
                PrepareStatement(
                    tenantSql(QStringLiteral("UPDATE OrdersMaster SET Financial_Status=:RestoreStatus, "
                                             "Closing_Locked_By=NULL, Closing_Locked_At=NULL "
                                             "WHERE {TENANT} AND Master_ID=:Master_ID "
                                             "AND Financial_Status=%1 "
                                             "AND Closing_Locked_By=:Held_By "
                                             "AND Closing_Locked_At=CAST(:Held_At AS TIMESTAMP(3))")
                                  .arg(SqlLiteral::text(TFinancialStatus::LockedForClosing))),
                    WithOrderParameters(
                        MasterID, {TDatabaseParameter::WideString(QStringLiteral("RestoreStatus"), restore,
                                                                  OrdersMasterWidth::Financial_Status),
                                   TDatabaseParameter::WideString(QStringLiteral("Held_By"), claim->LockedBy,
                                                                  OrdersMasterWidth::Closing_Locked_By),
                                   TDatabaseParameter::WideString(QStringLiteral("Held_At"), claim->LockedAt, 30)}))
                    .exec();
            }
            // Also a success when there is no claim or no row changed, since nothing of this
            // engine's is then left to give back.
            result = TOrderFunctionResult::Success();
        },
        DescReleasing);
    if (result.isOk()) {
        m_closingLockClaims.remove(key);
    } else if (result.isError()) {
        // Not given back: this engine still holds the lock, and releases it before its next operation.
        for (TClosingLockClaim &claim : m_closingLockClaims) {
            if (claim.MasterID == MasterID) {
                claim.ReleaseFailed = true;
                claim.PreviousStatus = restore;
            }
        }
    }
    return Announce(result, {MasterID});
}

// ---------------------------------------------------------------------------------------------------
// CloseOrder

TOrderFunctionResult TSharedOrderFunctionsHelper::CloseOrder(qint64 MasterID, const TOrderClosureInput &Input,
                                                             TOrderClosureInfo &Info)
{
    return Announce(RunCloseOrder(MasterID, Input, Info), {MasterID});
}

TOrderFunctionResult TSharedOrderFunctionsHelper::RunCloseOrder(qint64 MasterID, const TOrderClosureInput &Input,
                                                                TOrderClosureInfo &Info)
{
    // Cleared first, so a failure leaves the caller an empty info.
    Info = TOrderClosureInfo();

    // What the preparation settles and the body writes.
    struct Plan {
        int orderKind = 0;
        qint64 tableId = 0;
        // Net and tips as read here; the close's update matches only if both are still the same.
        TMoney expectedNet;
        TMoney expectedTips;
        QString payOption;
        qint64 accountId = 0;
        TMoney cash;
        TMoney change;
        QList<TOrderClosurePayment> payments;
        TOrderClosureInfo info;
        // The claim key, kept so that a successful close can remove the claim.
        QString key;
    } plan;

    // Settles everything that can be refused before any write: role, status, lines, totals,
    // settlement kind and payments.
    const auto prepare = [&, this](TOrderFunctionResult &) {
        RequireRole(TRoleIds::Cashier_CanCloseOrder);
        // The status and the payments in one statement, so they always belong to the same moment: a close
        // that another terminal commits in between must not read as a payment total that does not add up.
        TSqlStatement &order =
            PrepareStatement(
                tenantSql(QStringLiteral(
                    "SELECT om.Order_Kind, om.DT_ID, om.Company_ID, om.Order_Seq, om.Financial_Status, om.Value_Net, "
                    "COALESCE(om.Order_Tips, 0) AS Order_Tips, om.Discount, om.Discount_Remarks, "
                    "paid.PaymentCount, paid.PaidTotal, last.Order_PayOption AS Last_PayOption, "
                    "last.Account_ID AS Last_Account_ID "
                    "FROM OrdersMaster om "
                    "CROSS JOIN LATERAL (SELECT COUNT(1) AS PaymentCount, COALESCE(SUM(op.Amount), 0) AS PaidTotal "
                    "FROM OrdersPayments op WHERE op.Customer_ID=om.Customer_ID AND op.Restaurant_ID=om.Restaurant_ID "
                    "AND op.Outlet_ID=om.Outlet_ID AND op.Master_ID=om.Master_ID) paid "
                    // The pay option and its account come from one payment row: the greatest pay option, the latest
                    // payment among equals.
                    "LEFT JOIN LATERAL (SELECT op.Order_PayOption, op.Account_ID FROM OrdersPayments op "
                    "WHERE op.Customer_ID=om.Customer_ID AND op.Restaurant_ID=om.Restaurant_ID "
                    "AND op.Outlet_ID=om.Outlet_ID AND op.Master_ID=om.Master_ID "
                    "ORDER BY op.Order_PayOption DESC NULLS LAST, op.Payment_ID DESC LIMIT 1) last ON TRUE "
                    "WHERE {TENANT:om} AND om.Master_ID=:Master_ID")),
                WithOrderParameters(MasterID))
                .queue();
        TSqlStatement &items = QueueItemsSentForClose(MasterID);
        if (!order.next())
            throw EOrderValidation(TextNoOrder);
        if (!isClosableStatus(order.text(QStringLiteral("Financial_Status")).trimmed()))
            throw EOrderValidation(TextCannotClose);
        plan.orderKind = order.integer(QStringLiteral("Order_Kind"));
        plan.tableId = order.largeInt(QStringLiteral("DT_ID"));
        const qint64 companyId = order.largeInt(QStringLiteral("Company_ID"));
        plan.expectedNet = order.money(QStringLiteral("Value_Net"));
        plan.expectedTips = order.money(QStringLiteral("Order_Tips"));
        const qint64 existingCount = order.largeInt(QStringLiteral("PaymentCount"));
        const TMoney paidTotal = order.money(QStringLiteral("PaidTotal"));
        QString prepaidPayOption = order.text(QStringLiteral("Last_PayOption")).trimmed();
        // With no payments, Last_Account_ID is NULL and reads as 0.
        const qint64 prepaidAccountId = order.largeInt(QStringLiteral("Last_Account_ID"));
        // With no pay option recorded, a prepaid settlement reports "Online Payment".
        if (prepaidPayOption.isEmpty())
            prepaidPayOption = QStringLiteral("Online Payment");

        TakeItemsSentForClose(items);

        // Example: net 20.000 and tips 2.000 make a due of 22.000, which must equal exactly the
        // total the screen prepared.
        const TMoney due = plan.expectedNet + plan.expectedTips;
        if (Input.ExpectedTotal != due)
            throw EOrderValidation(QStringLiteral("The order total changed. Refresh and prepare payment again."));

        plan.info.MasterID = MasterID;
        plan.info.OrderSequence = order.integer(QStringLiteral("Order_Seq"));
        plan.info.Discount = order.money(QStringLiteral("Discount"));
        plan.info.DiscountRemarks = order.text(QStringLiteral("Discount_Remarks"));
        // An injected terminal clock wins over the system time; this time becomes Close_DateTime.
        plan.info.EventTime = m_terminalClock ? m_terminalClock() : QDateTime::currentDateTime();

        plan.payments = Input.Payments;
        // A delivery-company order must settle by company, and any payments given are replaced by
        // one payment of the whole due to the company's receivables account.
        if (plan.orderKind == TOrderKind::DeliveryCompany) {
            if (Input.Kind != TOrderClosureKind::ockCompany)
                throw EOrderValidation(QStringLiteral("Delivery-company orders require company settlement."));
            // Looked up by customer, restaurant and company only; the outlet plays no part.
            TSqlStatement &company =
                OpenQuery(QStringLiteral("SELECT Receivables_Account, Company_Name FROM DeliveryCompanies "
                                         "WHERE Customer_ID=:Customer_ID AND Restaurant_ID=:Restaurant_ID "
                                         "AND Company_ID=:Company_ID"),
                          {TDatabaseParameter::LargeInt(QStringLiteral("Customer_ID"), m_tenant.CustomerId),
                           TDatabaseParameter::LargeInt(QStringLiteral("Restaurant_ID"), m_tenant.RestaurantId),
                           TDatabaseParameter::LargeInt(QStringLiteral("Company_ID"), companyId)});
            if (!company.next())
                throw EOrderValidation(
                    QStringLiteral("We could not find the company financial data. Please download assets first."));
            TOrderClosurePayment payment;
            payment.PayOption = CompanyPayOption;
            payment.AccountID = company.largeInt(QStringLiteral("Receivables_Account"));
            payment.AccountName = company.text(QStringLiteral("Company_Name"));
            payment.Amount = due;
            plan.payments = {payment};
        } else if (Input.Kind == TOrderClosureKind::ockCompany) {
            throw EOrderValidation(QStringLiteral("This order is not a delivery-company order."));
        }

        switch (Input.Kind) {
        case TOrderClosureKind::ockSingle:
            // Single settlement takes exactly one payment, whose option and account become the
            // order's, along with the cash and change as entered.
            if (plan.payments.size() != 1)
                throw EOrderValidation(QStringLiteral("Single settlement requires one payment."));
            plan.payOption = plan.payments.first().PayOption;
            plan.accountId = plan.payments.first().AccountID;
            plan.cash = Input.CustomerCash;
            plan.change = Input.CustomerChange;
            break;
        case TOrderClosureKind::ockSplit:
            // Split settlement needs two new payments unless payments already exist, e.g. one
            // earlier payment plus one now; a due of zero or less is refused.
            if (plan.payments.size() < 2 && existingCount == 0)
                throw EOrderValidation(QStringLiteral("Split settlement requires at least two payments."));
            if (due <= TMoney())
                throw EOrderValidation(QStringLiteral("The total payments value is not logical."));
            plan.payOption = QStringLiteral("Split Payments");
            break;
        case TOrderClosureKind::ockCompany:
            plan.payOption = CompanyPayOption;
            // Here payments holds the one company payment built above, since company settlement is
            // accepted only for delivery-company orders.
            plan.accountId = plan.payments.first().AccountID;
            break;
        case TOrderClosureKind::ockPrePaid:
            // Prepaid settlement writes no new payments; the existing ones must reach the due, and
            // the order takes the option and account of the payment chosen in the read.
            if (paidTotal < due)
                throw EOrderValidation(QStringLiteral("Existing payments do not cover the full order total."));
            plan.payOption = prepaidPayOption;
            plan.accountId = prepaidAccountId;
            plan.payments.clear();
            break;
        default:
            throw EOrderValidation(QStringLiteral("Unknown settlement kind."));
        }

        TMoney newPayments;
        for (const TOrderClosurePayment &payment : std::as_const(plan.payments)) {
            // Each new payment needs an account id of at least 1 and a non-blank option; an amount
            // of zero passes, a negative one does not.
            if (payment.AccountID < 1 || payment.PayOption.trimmed().isEmpty())
                throw EOrderValidation(QStringLiteral("Please choose a payment method and account."));
            if (payment.Amount.isNegative())
                throw EOrderValidation(QStringLiteral("Payment amounts cannot be negative."));
            if (!hasThreeDecimalsAtMost(payment.Amount))
                throw EOrderValidation(QStringLiteral("Payment amounts support up to three decimal places."));
            newPayments += payment.Amount;
        }
        // Apart from prepaid, earlier plus new payments must equal the due exactly: with a due of
        // 22.000 and 10.000 already paid, 12.000 must be paid now.
        if (Input.Kind != TOrderClosureKind::ockPrePaid && due != paidTotal + newPayments)
            throw EOrderValidation(QStringLiteral("The total order value does not match the total payment value."));
        plan.key = ClosingLockKey(MasterID);
    };

    // The locking read, table lock, clock and payment-id draws are all queued before any is read;
    // then come the checks and the writes.
    const auto body = [&, this](TOrderFunctionResult &result) {
        // The order row first: the guards below then read lines and payments as they are now. The clock and
        // the payments' ids come in the same batch; the writes go with the COMMIT.
        TSqlStatement &lockRow = QueueClosingLock(MasterID);
        // The order's table, locked after the order as everywhere: one removed from the outlet is not freed.
        TSqlStatement *table = nullptr;
        // Only a dine-in order with a table id locks a table; otherwise table stays null.
        if (plan.orderKind == TOrderKind::DineIn && plan.tableId > 0)
            table = &PrepareStatement(
                         tenantSql(QStringLiteral(
                             "SELECT DT_ID FROM DinnerTables WHERE {TENANT} AND DT_ID=:DT_ID FOR UPDATE")),
                         WithTenantParameters({TDatabaseParameter::LargeInt(QStringLiteral("DT_ID"), plan.tableId)}))
                         .queue();
        // The working date written on each payment row comes from this read.
        TSqlStatement &clock = QueueEventTimeAndWorkingDate();
        std::vector<TSqlStatement *> paymentDraws;
        // One counter increment per payment, each returning the next Payment_ID, so n payments
        // draw n successive values of the same counter row.
        for (qsizetype i = 0; i < plan.payments.size(); ++i) {
            paymentDraws.push_back(
                &PrepareStatement(
                     tenantSql(QStringLiteral("UPDATE OutletsCounters SET Counter_Value=Counter_Value + 1 "
                                              "WHERE {TENANT} AND Counter_Kind=:Counter_Kind RETURNING Counter_Value")),
                     WithTenantParameters(
                         {TDatabaseParameter::WideString(QStringLiteral("Counter_Kind"), QStringLiteral("Payment_ID"),
                                                         OutletsCountersWidth::Counter_Kind)}))
                     .queue());
        }
        // An order that disappeared since the preparation reads as changed elsewhere.
        const TClosingLockState lock = TakeClosingLock(lockRow, MasterID, TextChangedElsewhere);
        // Another terminal's fresh lock stops the close; a stale lock, or none, lets it go on, and
        // the update below checks again.
        if (lock.isLockedElsewhere())
            throw EOrderValidation(ClosingLockedText(lock));
        const TEventTime workingDay = TakeEventTimeAndWorkingDate(clock);

        const QString cashier = m_operationContext.LoggedIn_Waiter_Name;
        // Binds this engine's claim as Held_By and Held_At; without one they are NULL, and only an
        // unlocked row or a stale lock can match.
        const auto claim = m_closingLockClaims.constFind(plan.key);
        const bool claimed = claim != m_closingLockClaims.cend();
        // Writes Before Close with the pay option, cash, change and a cleared lock. It does so
        // only while the status is still closable, the net and tips are unchanged, the order has
        // lines and none are unsent, and any lock is stale or this engine's. Otherwise it is
        // refused with TextChangedElsewhere.
        ExecuteSingleRow(
            tenantSql(QStringLiteral(
                          "UPDATE OrdersMaster om SET Close_DateTime=:EventTime, Cashier_Name=:Cashier, "
                          "Financial_Status=%3, Order_PayOption=:PayOption, Account_ID=:Account_ID, "
                          "Customer_Cash=:Cash, Customer_Change=:Change, Closing_Locked_By=NULL, "
                          "Closing_Locked_At=NULL "
                          "WHERE {TENANT:om} AND om.Master_ID=:Master_ID AND lower(om.Financial_Status) IN %1 "
                          "AND om.Value_Net=:ExpectedNet AND COALESCE(om.Order_Tips, 0)=:ExpectedTips "
                          "AND EXISTS (SELECT 1 FROM OrdersDetails od WHERE od.Customer_ID=om.Customer_ID "
                          "AND od.Restaurant_ID=om.Restaurant_ID AND od.Outlet_ID=om.Outlet_ID "
                          "AND od.Master_ID=om.Master_ID) "
                          "AND NOT EXISTS (SELECT 1 FROM OrdersDetails od WHERE od.Customer_ID=om.Customer_ID "
                          "AND od.Restaurant_ID=om.Restaurant_ID AND od.Outlet_ID=om.Outlet_ID "
                          "AND od.Master_ID=om.Master_ID AND od.isSent = 0) "
                          "AND (lower(om.Financial_Status) <> %4 OR om.Closing_Locked_At IS NULL "
                          "OR om.Closing_Locked_At <= %2 - INTERVAL '2 minutes' "
                          "OR (om.Closing_Locked_By=:Held_By AND om.Closing_Locked_At=CAST(:Held_At AS TIMESTAMP(3))))")
                          .arg(closableStatusesSql(), DatabaseNowSql(), SqlLiteral::text(TFinancialStatus::BeforeClose),
                               SqlLiteral::text(TFinancialStatus::LockedForClosing.toLower()))),
            WithOrderParameters(
                MasterID,
                {TDatabaseParameter::DateTime(QStringLiteral("EventTime"), plan.info.EventTime),
                 TDatabaseParameter::WideString(QStringLiteral("Cashier"), cashier, OrdersMasterWidth::Cashier_Name),
                 TDatabaseParameter::WideString(QStringLiteral("PayOption"), plan.payOption,
                                                OrdersMasterWidth::Order_PayOption),
                 TDatabaseParameter::LargeInt(QStringLiteral("Account_ID"), plan.accountId),
                 TDatabaseParameter::Money(QStringLiteral("Cash"), plan.cash),
                 TDatabaseParameter::Money(QStringLiteral("Change"), plan.change),
                 TDatabaseParameter::Money(QStringLiteral("ExpectedNet"), plan.expectedNet),
                 TDatabaseParameter::Money(QStringLiteral("ExpectedTips"), plan.expectedTips),
                 claimed ? TDatabaseParameter::WideString(QStringLiteral("Held_By"), claim->LockedBy,
                                                          OrdersMasterWidth::Closing_Locked_By)
                         : TDatabaseParameter::Null(QStringLiteral("Held_By"), TFieldType::ftWideString,
                                                    OrdersMasterWidth::Closing_Locked_By),
                 claimed ? TDatabaseParameter::WideString(QStringLiteral("Held_At"), claim->LockedAt, 30)
                         : TDatabaseParameter::Null(QStringLiteral("Held_At"), TFieldType::ftWideString, 30),
                 ClockOffsetParameter()}),
            TextChangedElsewhere);

        // The table row is there only if its locking read returned it; freeing it clears the
        // occupancy and the session token.
        if (table && !table->isEmpty()) {
            ExecuteSingleRow(
                tenantSql(QStringLiteral("UPDATE DinnerTables SET isOccupied=0, Table_Session_Token=NULL "
                                         "WHERE {TENANT} AND DT_ID=:DT_ID")),
                WithTenantParameters({TDatabaseParameter::LargeInt(QStringLiteral("DT_ID"), plan.tableId)}),
                TextTableGone);
        } else if (plan.orderKind == TOrderKind::DineIn) {
            // Settled all the same: a table the back office removed, or none at all, must not keep an order open.
            qCWarning(lcOrders, "order %lld closes without freeing a dining table: table %lld is not in this outlet",
                      MasterID, plan.tableId);
        }

        // Payments pair with the counter draws by index, in the order both were made.
        for (qsizetype i = 0; i < plan.payments.size(); ++i) {
            const TOrderClosurePayment &payment = plan.payments[i];
            TSqlStatement &counter = *paymentDraws[size_t(i)];
            if (!counter.next())
                throw EOrderError(QStringLiteral("Payment counter is missing."));
            const qint64 paymentId = counter.largeInt(QStringLiteral("Counter_Value"));
            // Working_Date keeps only the date part of the working date.
            PrepareStatement(
                QStringLiteral("INSERT INTO OrdersPayments (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, "
                               "Payment_ID, Working_Date, Order_PayOption, Account_ID, Account_Name, Amount, "
                               "Cashier_Name) VALUES (:Customer_ID, :Restaurant_ID, :Outlet_ID, :Master_ID, "
                               ":Payment_ID, :Working_Date, :Order_PayOption, :Account_ID, :Account_Name, :Amount, "
                               ":Cashier_Name)"),
                WithOrderParameters(
                    MasterID, {TDatabaseParameter::LargeInt(QStringLiteral("Payment_ID"), paymentId),
                               TDatabaseParameter::Date(QStringLiteral("Working_Date"), workingDay.WorkingDate.date()),
                               TDatabaseParameter::WideString(QStringLiteral("Order_PayOption"), payment.PayOption,
                                                              OrdersPaymentsWidth::Order_PayOption),
                               TDatabaseParameter::LargeInt(QStringLiteral("Account_ID"), payment.AccountID),
                               TDatabaseParameter::WideString(QStringLiteral("Account_Name"), payment.AccountName,
                                                              OrdersPaymentsWidth::Account_Name),
                               TDatabaseParameter::Money(QStringLiteral("Amount"), payment.Amount),
                               TDatabaseParameter::WideString(QStringLiteral("Cashier_Name"), cashier,
                                                              OrdersPaymentsWidth::Cashier_Name)}))
                .queue();
        }

        // Last, Before Close becomes Closed; the status condition refuses the step if the first
        // update did not set Before Close.
        ExecuteSingleRow(
            tenantSql(
                QStringLiteral("UPDATE OrdersMaster SET Financial_Status=%1, "
                               "Cashier_Name=:Cashier WHERE {TENANT} AND Master_ID=:Master_ID "
                               "AND Financial_Status=%2")
                    .arg(SqlLiteral::text(TFinancialStatus::Closed), SqlLiteral::text(TFinancialStatus::BeforeClose))),
            WithOrderParameters(MasterID, {TDatabaseParameter::WideString(QStringLiteral("Cashier"), cashier,
                                                                          OrdersMasterWidth::Cashier_Name)}),
            QStringLiteral("The order could not be marked Closed."));
        result = TOrderFunctionResult::Success();
    };

    const TOrderFunctionResult result =
        ExecuteOrderOperation(QSqlDatabase(), TTransactionOwner::toHelper, body, prepare, DescClosing);
    // A failed close keeps the claim, so the lock remains this engine's to release or take again.
    if (result.isOk()) {
        Info = plan.info;
        m_closingLockClaims.remove(plan.key);
    }
    return result;
}
