// Totals, discounts and tips, and the extra fees: the recalculation every change of an order's lines ends with.
#include "orders/FeeCalculatorHelperUnit.h"
#include "orders/OrderJson.h"
#include "orders/OrderLinesOrder.h"
#include "orders/SharedOrderFunctionsHelperUnit.h"
#include "orders/SharedOrderFunctionsShared.h"
#include "orders/TaxCalculatorHelperUnit.h"

namespace {

// Each of these descriptions is handed to ExecuteOrderOperation with the operation it names.
const QString DescRecalculating = QStringLiteral("Recalculating order totals");
const QString DescTips = QStringLiteral("Registering order tips");
const QString DescCheckingPayments = QStringLiteral("Checking order payments");
const QString DescExtraFees = QStringLiteral("Updating extra fees");

} // namespace

// ---------------------------------------------------------------------------------------------------
// Totals, discounts and tips

void TSharedOrderFunctionsHelper::RecalculateOrderTotals(TDiscountMode mode, TMoney discount,
                                                         const QString &discountRemarks, qint64 MasterID)
{
    // The order row is locked before its lines are summed, by a statement of its own: lines change only
    // under that lock, but a statement that has to wait for it still sums what it saw when it started, and
    // would miss the lines the lock's holder committed meanwhile.
    OrderHasPaymentRows(MasterID);
    // An empty TLinesChange means the figures come only from the lines already stored. The
    // statement pointer that FinishOrderTotals can return is not used here.
    FinishOrderTotals(QueueOrderTotals(MasterID), mode, discount, discountRemarks, MasterID, TLinesChange());
}

// With stampLines set, the query also returns the sum of the lines' row versions as Lines_Version.
// TakeLinesStamp reads that column from the same statement.
TSqlStatement &TSharedOrderFunctionsHelper::QueueOrderTotals(qint64 MasterID, bool stampLines)
{
    // The row-version expression is built for the alias od, which is the alias the lateral
    // subquery gives OrdersDetails. COALESCE makes an order without lines stamp 0 instead of NULL.
    const QString stamp = stampLines ? QStringLiteral(", COALESCE(SUM(%1), 0) AS Lines_Version")
                                           .arg(OrderLinesOrder::rowVersion(QStringLiteral("od")))
                                     : QString();
    // Yields at most one row: the order's stored discount, fee and delivery figures, plus the
    // count and taxed sum of its lines matched on customer, restaurant, outlet and master. COUNT
    // and COALESCE make an empty order read 0 items and 0 value. FOR UPDATE OF om locks only the
    // master row, not the lines. The statement is returned so that FinishOrderTotals can step
    // through it.
    return PrepareStatement(OrderEngine::tenantSql(
                                "SELECT om.Financial_Status, om.Delivery_Charges, om.Discount, om.Discount_Remarks, "
                                "om.Extra_Fees_Json, s.* "
                                "FROM OrdersMaster om CROSS JOIN LATERAL ("
                                "SELECT COUNT(1) AS ItemCount, COALESCE(SUM(od.Item_TaxedPrice), 0) AS Value_Grand%1 "
                                "FROM OrdersDetails od WHERE od.Customer_ID=om.Customer_ID "
                                "AND od.Restaurant_ID=om.Restaurant_ID AND od.Outlet_ID=om.Outlet_ID "
                                "AND od.Master_ID=om.Master_ID) s "
                                "WHERE {TENANT:om} AND om.Master_ID=:Master_ID FOR UPDATE OF om")
                                .arg(stamp),
                            WithOrderParameters(MasterID))
        .queue();
}

// Turns the line count and version sum of a queued totals statement into a stamp.
TOrderLinesStamp TSharedOrderFunctionsHelper::TakeLinesStamp(const TSqlStatement &order)
{
    TOrderLinesStamp stamp;
    // The column is missing when the statement was queued without stampLines. In that case the
    // stamp is returned as it was default-constructed.
    if (order.indexOf(QStringLiteral("Lines_Version")) < 0)
        return stamp;
    stamp.Count = order.integer(QStringLiteral("ItemCount"));
    stamp.Version = order.largeInt(QStringLiteral("Lines_Version"));
    return stamp;
}

// Validates the locked order, settles the discount, recomputes fees and tax, and writes every
// total in one UPDATE. The statement must come from QueueOrderTotals, because the columns read
// here are the ones it selects. It returns the updated row only when returnOrder is set, and
// otherwise nullptr.
TSqlStatement *TSharedOrderFunctionsHelper::FinishOrderTotals(TSqlStatement &order, TDiscountMode mode, TMoney discount,
                                                              const QString &discountRemarks, qint64 MasterID,
                                                              const TLinesChange &change, bool returnOrder)
{
    // No row means no order with this Master_ID under the current tenant.
    if (!order.next())
        throw EOrderValidation(OrderEngine::TextOrderMissing);
    // This comparison is exact and case-sensitive, unlike the status check in ApplyTips.
    if (order.text(QStringLiteral("Financial_Status")) != TFinancialStatus::Open)
        throw EOrderValidation(OrderEngine::TextNotOpen);
    // Once any payment row exists, the totals are frozen and every mode is refused.
    if (OrderHasPaymentRows(MasterID))
        throw EOrderValidation(OrderEngine::TextFinancialRecords);

    const TMoney delivery = order.money(QStringLiteral("Delivery_Charges"));
    // change carries lines that the stored rows do not yet include. Example: stored lines worth
    // 50.000 in 3 items with a change of +12.500 and 1 item give a valueGrand of 62.500 and 4
    // items.
    const TMoney valueGrand = order.money(QStringLiteral("Value_Grand")) + change.TaxedValue;
    const int itemCount = order.integer(QStringLiteral("ItemCount")) + change.Count;
    const QString storedFees = order.text(QStringLiteral("Extra_Fees_Json"));
    // The largest discount dmApply accepts: goods plus delivery. With 62.500 of goods and 5.000 of
    // delivery the limit is 67.500.
    const TMoney discountLimit = valueGrand + delivery;

    QString remarks;
    // dmPreserve ignores the discount and remarks it is given and keeps the ones stored on the
    // order. The other modes take the arguments as they are.
    if (mode == TDiscountMode::dmPreserve) {
        discount = order.money(QStringLiteral("Discount"));
        remarks = order.text(QStringLiteral("Discount_Remarks"));
    } else {
        remarks = discountRemarks;
    }
    // Only dmApply checks for items, remarks and the limit. dmReplace may store a discount larger
    // than the order's value, and only the applied share below is capped.
    if (mode == TDiscountMode::dmApply) {
        if (itemCount == 0)
            throw EOrderValidation(QStringLiteral("The order has no items to discount."));
        if (remarks.trimmed().isEmpty())
            throw EOrderValidation(QStringLiteral("Provide discount remarks."));
        if (discount > discountLimit)
            throw EOrderValidation(QStringLiteral("The discount exceeds the current order value."));
    }
    // The order keeps its discount as it was given: a line voided or moved away and added again finds it whole.
    // What this calculation takes of it is never more than the goods and the delivery charge, so that no figure
    // of the order goes below nothing while the discount is larger than what is left.
    const TMoney appliedDiscount = std::clamp(discount, TMoney(), std::max(TMoney(), discountLimit));

    // Example for the capping: goods 40, delivery 5 and a stored discount of 60 give a limit of
    // 45, so 45 is applied. The max keeps the upper bound of std::clamp from falling below its
    // lower bound when a negative change drives the limit under zero.
    const int decimals = m_operationContext.Currency_Decimals;
    const TPercentage vat = m_operationContext.Sales_VAT_Percentage;
    // The fees stored on the order are recomputed against the new goods value and the applied
    // discount. The JSON they produce is the one written back.
    const TRecalculatedFees fees = RecalculateFeesJson(storedFees, valueGrand, appliedDiscount, vat, decimals);
    TOrderTaxContext taxContext;
    taxContext.ValueGrand = valueGrand;
    taxContext.DeliveryCharges = delivery;
    taxContext.Discount = appliedDiscount;
    taxContext.OutletVATPercentage = vat;
    taxContext.CurrencyDecimals = decimals;
    // Fee tax inputs are parsed from the recomputed JSON, so fee VAT follows the same figures as
    // the order's own VAT.
    const TOrderTaxSummary tax = CalculateOrderTax(taxContext, ParseFeeTaxInputs(fees.ExtraFeesJson));

    // Item count, goods value, selective tax and cost come from a subquery over the lines as they
    // stand when this UPDATE runs. Discount stores the full given amount, while
    // Value_After_Discount subtracts only the applied one. With 40 + 5 − 45 that value is 0.
    const QString update = OrderEngine::tenantSql(
        "UPDATE OrdersMaster om SET Order_ItemsQty=DetailsSummary.ItemCount, "
        "Value_Grand=DetailsSummary.Value_Grand, Delivery_Charges=:Delivery_Charges, "
        "Value_With_Delivery_Charges=DetailsSummary.Value_Grand + :Delivery_Charges, "
        "Discount=:Discount, Discount_Remarks=:Discount_Remarks, "
        "Value_After_Discount=DetailsSummary.Value_Grand + :Delivery_Charges - :Applied_Discount, "
        "Extra_Fees_Json=:Extra_Fees_Json, Value_ExtraFees=:Value_ExtraFees, Tax_VAT=:Tax_VAT, "
        "Value_Net=:Value_Net, Value_Net_Without_VAT=:Value_Net_Without_VAT, Tax_Summary_Json=:Tax_Summary_Json, "
        "Order_Selective_TAX=DetailsSummary.Selective_Tax, Tentative_Cost=DetailsSummary.Cost "
        "FROM (SELECT COUNT(1) AS ItemCount, COALESCE(SUM(Item_TaxedPrice), 0) AS Value_Grand, "
        "COALESCE(SUM(Item_Selective_Tax_Amount), 0) AS Selective_Tax, COALESCE(SUM(Item_Cost), 0) AS Cost "
        "FROM OrdersDetails WHERE {TENANT} AND Master_ID=:Master_ID) AS DetailsSummary "
        "WHERE {TENANT:om} AND om.Master_ID=:Master_ID");
    // When the recomputed fees JSON is empty, Extra_Fees_Json is stored as NULL rather than as
    // empty text.
    const TDatabaseParameters parameters = WithOrderParameters(
        MasterID, {TDatabaseParameter::Money(QStringLiteral("Delivery_Charges"), delivery),
                   TDatabaseParameter::Money(QStringLiteral("Discount"), discount),
                   TDatabaseParameter::Money(QStringLiteral("Applied_Discount"), appliedDiscount),
                   TDatabaseParameter::WideString(QStringLiteral("Discount_Remarks"), remarks,
                                                  OrdersMasterWidth::Discount_Remarks),
                   fees.ExtraFeesJson.isEmpty()
                       ? TDatabaseParameter::Null(QStringLiteral("Extra_Fees_Json"), TFieldType::ftWideMemo)
                       : TDatabaseParameter::WideMemo(QStringLiteral("Extra_Fees_Json"), fees.ExtraFeesJson),
                   TDatabaseParameter::Money(QStringLiteral("Value_ExtraFees"), fees.ValueExtraFees),
                   TDatabaseParameter::Money(QStringLiteral("Tax_VAT"), tax.VATTax),
                   TDatabaseParameter::Money(QStringLiteral("Value_Net"), tax.TotalNetInclusive),
                   TDatabaseParameter::Money(QStringLiteral("Value_Net_Without_VAT"), tax.TotalVATExclusive),
                   TDatabaseParameter::WideMemo(QStringLiteral("Tax_Summary_Json"), tax.TaxSummaryJson)});
    // ExecuteSingleRow reports TextOrderGone when no row is updated.
    if (!returnOrder) {
        ExecuteSingleRow(update, parameters, OrderEngine::TextOrderGone);
        return nullptr;
    }
    // The callback throws in either case it receives: 0 rows is a validation error saying the
    // order is gone, and any other count is an internal error. The result points to the prepared
    // statement, which holds the updated om.* row.
    return &PrepareStatement(update + QStringLiteral(" RETURNING om.*"), parameters).execReturning(1, [](int rows) {
        if (rows == 0)
            throw EOrderValidation(OrderEngine::TextOrderGone);
        throw EOrderError(QStringLiteral("Expected one affected record; the provider reported %1 rows.").arg(rows));
    });
}

// Shared body of every recalculation entry point. The connection and the owner decide whose
// transaction the work runs in, and mode decides how the discount is treated.
TOrderFunctionResult TSharedOrderFunctionsHelper::RunRecalculateOrder(const QSqlDatabase &connection,
                                                                      TTransactionOwner owner, TDiscountMode mode,
                                                                      qint64 MasterID, TMoney discount,
                                                                      const QString &discountRemarks)
{
    return ExecuteOrderOperation(
        connection, owner,
        [=, this](TOrderFunctionResult &result) {
            // A preserved discount is not checked, because the arguments are ignored and the
            // stored value is used.
            if (mode != TDiscountMode::dmPreserve && discount.isNegative())
                throw EOrderValidation(QStringLiteral("The discount cannot be negative."));
            // A discount finer than the currency would leave the order's value after discount in a unit the
            // totals and the tender never show.
            if (mode != TDiscountMode::dmPreserve)
                RequireCurrencyDecimals(discount);
            // Discounts are kept to the database's three decimals.
            RecalculateOrderTotals(mode, MulDivMoney(discount, 1, 1, 3), discountRemarks, MasterID);
            // This point is reached only if no check or write threw an exception.
            result = TOrderFunctionResult::Success();
        },
        DescRecalculating);
}

// Runs in a transaction owned by the helper, keeps the stored discount, and passes the order's ID
// to Announce with the result.
TOrderFunctionResult TSharedOrderFunctionsHelper::RecalculateOrder(qint64 MasterID)
{
    return Announce(RunRecalculateOrder(QSqlDatabase(), TTransactionOwner::toHelper, TDiscountMode::dmPreserve,
                                        MasterID, TMoney(), QString()),
                    {MasterID});
}

// Uses the caller's connection and transaction, and returns the result without Announce.
TOrderFunctionResult TSharedOrderFunctionsHelper::RecalculateOrderInTransaction(const QSqlDatabase &Connection,
                                                                                qint64 MasterID)
{
    return RunRecalculateOrder(Connection, TTransactionOwner::toCaller, TDiscountMode::dmPreserve, MasterID, TMoney(),
                               QString());
}

// Replaces the discount and remarks without dmApply's checks. Only the sign and the currency
// decimals are checked in RunRecalculateOrder.
TOrderFunctionResult TSharedOrderFunctionsHelper::RecalculateOrderWithDiscount(qint64 MasterID, TMoney Discount,
                                                                               const QString &DiscountRemarks)
{
    return Announce(RunRecalculateOrder(QSqlDatabase(), TTransactionOwner::toHelper, TDiscountMode::dmReplace, MasterID,
                                        Discount, DiscountRemarks),
                    {MasterID});
}

TOrderFunctionResult
TSharedOrderFunctionsHelper::RecalculateOrderWithDiscountInTransaction(const QSqlDatabase &Connection, qint64 MasterID,
                                                                       TMoney Discount, const QString &DiscountRemarks)
{
    return RunRecalculateOrder(Connection, TTransactionOwner::toCaller, TDiscountMode::dmReplace, MasterID, Discount,
                               DiscountRemarks);
}

// dmApply also requires at least one item, non-blank remarks and a discount no larger than goods
// plus delivery.
TOrderFunctionResult TSharedOrderFunctionsHelper::ApplyDiscount(qint64 MasterID, TMoney Discount,
                                                                const QString &DiscountRemarks)
{
    return Announce(RunRecalculateOrder(QSqlDatabase(), TTransactionOwner::toHelper, TDiscountMode::dmApply, MasterID,
                                        Discount, DiscountRemarks),
                    {MasterID});
}

TOrderFunctionResult TSharedOrderFunctionsHelper::ApplyDiscountInTransaction(const QSqlDatabase &Connection,
                                                                             qint64 MasterID, TMoney Discount,
                                                                             const QString &DiscountRemarks)
{
    return RunRecalculateOrder(Connection, TTransactionOwner::toCaller, TDiscountMode::dmApply, MasterID, Discount,
                               DiscountRemarks);
}

// Stores the tip on the order without touching its totals. Range and precision are checked before
// any transaction opens, and a failure returns Invalid instead of throwing.
TOrderFunctionResult TSharedOrderFunctionsHelper::ApplyTips(qint64 MasterID, TMoney Tips)
{
    if (MasterID <= 0)
        return TOrderFunctionResult::Invalid(QStringLiteral("Choose a valid order."));
    // Upper bound for a tip.
    const TMoney maximum = *TMoney::parse(u"999999999.999");
    // Negative tips are refused, and so is any raw value that is not a multiple of 10.
    if (Tips.isNegative() || Tips > maximum || Tips.raw() % 10 != 0)
        return TOrderFunctionResult::Invalid(
            QStringLiteral("Enter a non-negative tip with up to three decimal places."));
    return Announce(
        ExecuteOrderOperation(
            QSqlDatabase(), TTransactionOwner::toHelper,
            [=, this](TOrderFunctionResult &result) {
                // Currency precision is checked before the role, inside the operation, so either
                // failure goes through ExecuteOrderOperation.
                RequireCurrencyDecimals(Tips);
                RequireRole(TRoleIds::Cashier_CanCloseOrder);
                TSqlStatement &q =
                    OpenQuery(OrderEngine::tenantSql("SELECT Financial_Status, Order_Origin FROM OrdersMaster "
                                                     "WHERE {TENANT} AND Master_ID=:Master_ID FOR UPDATE"),
                              WithOrderParameters(MasterID));
                if (!q.next())
                    throw EOrderValidation(OrderEngine::TextOrderMissing);
                // Recorded only after the row lock has been obtained.
                NoteOrderLocked(MasterID);
                const int origin = q.integer(QStringLiteral("Order_Origin"));
                // Only origins 1 and 2 are accepted here.
                if (origin != 1 && origin != 2)
                    throw EOrderValidation(QStringLiteral("Register tips for this order in its originating app."));
                const QString status = q.text(QStringLiteral("Financial_Status"));
                // Unlike FinishOrderTotals, this check ignores letter case and also accepts a
                // prepared check.
                if (status.compare(TFinancialStatus::Open, Qt::CaseInsensitive) != 0 &&
                    status.compare(TFinancialStatus::Check, Qt::CaseInsensitive) != 0)
                    throw EOrderValidation(
                        QStringLiteral("Tips can only be registered on an Open order or a prepared check."));
                // Payments freeze the tip just as they freeze the totals.
                if (OrderHasPaymentRows(MasterID))
                    throw EOrderValidation(OrderEngine::TextFinancialRecords);
                // Only Order_Tips is written. Value_Net and the other totals are left as they are.
                ExecuteSingleRow(
                    OrderEngine::tenantSql(
                        "UPDATE OrdersMaster SET Order_Tips=:Order_Tips WHERE {TENANT} AND Master_ID=:Master_ID"),
                    WithOrderParameters(MasterID, {TDatabaseParameter::Money(QStringLiteral("Order_Tips"), Tips)}),
                    OrderEngine::TextOrderGone);
                result = TOrderFunctionResult::Success();
            },
            DescTips),
        {MasterID});
}

// HasPayments is cleared first and set only when the operation succeeds, so a failure always
// reports false.
TOrderFunctionResult TSharedOrderFunctionsHelper::RunCheckOrderPayments(const QSqlDatabase &connection,
                                                                        TTransactionOwner owner, qint64 MasterID,
                                                                        bool &HasPayments)
{
    HasPayments = false;
    bool found = false;
    TOrderFunctionResult result = ExecuteOrderOperation(
        connection, owner,
        [&, this](TOrderFunctionResult &result) {
            // Inside the caller's transaction the lookup goes through OrderHasPaymentRows, which
            // RecalculateOrderTotals also uses to lock the order row. Otherwise a plain query that
            // stops at the first payment is enough.
            if (owner == TTransactionOwner::toCaller) {
                found = OrderHasPaymentRows(MasterID);
            } else {
                found = !OpenQuery(OrderEngine::tenantSql("SELECT 1 AS HasPayment FROM OrdersPayments WHERE {TENANT} "
                                                          "AND Master_ID=:Master_ID LIMIT 1"),
                                   WithOrderParameters(MasterID))
                             .isEmpty();
            }
            result = TOrderFunctionResult::Success();
        },
        DescCheckingPayments);
    // Even if found was set, an operation that failed reports no payments.
    HasPayments = result.isOk() && found;
    return result;
}

// Read-only owner, so the query runs without writing anything.
TOrderFunctionResult TSharedOrderFunctionsHelper::CheckOrderPayments(qint64 MasterID, bool &HasPayments)
{
    return RunCheckOrderPayments(QSqlDatabase(), TTransactionOwner::toReadOnly, MasterID, HasPayments);
}

TOrderFunctionResult TSharedOrderFunctionsHelper::CheckOrderPaymentsInTransaction(const QSqlDatabase &Connection,
                                                                                  qint64 MasterID, bool &HasPayments)
{
    return RunCheckOrderPayments(Connection, TTransactionOwner::toCaller, MasterID, HasPayments);
}

// ---------------------------------------------------------------------------------------------------
// Extra fees

TSharedOrderFunctionsHelper::TAutoAppliedFees TSharedOrderFunctionsHelper::LoadAutoAppliedFees(int orderKind)
{
    // Queues the fee query and reads it straight away.
    return TakeAutoAppliedFees(QueueAutoAppliedFees(), orderKind);
}

// Returns the tenant's active fees that are set to apply automatically. They are ordered by
// Display_Order and then Fee_ID, so fees with equal display order keep a stable sequence. Order
// kind and outlet are filtered in TakeAutoAppliedFees, not in SQL.
TSqlStatement &TSharedOrderFunctionsHelper::QueueAutoAppliedFees()
{
    return PrepareStatement(
               QStringLiteral(
                   "SELECT Fee_ID, Fee_Name_PL, Fee_Name_SL, Calculation_Method, Amount, Percentage, "
                   "Price_Includes_VAT, Tax_Category, Tax_Rate_Source, Tax_Percentage, Tax_Exemption_Reason_Code, "
                   "Tax_Exemption_Reason, Account_ID, Unique_Per_Order, Apply_On_Order_Types, Apply_On_Outlets "
                   "FROM RestaurantFees WHERE Customer_ID=:Customer_ID AND Restaurant_ID=:Restaurant_ID "
                   "AND isActive = 1 AND Auto_Apply = 1 ORDER BY Display_Order, Fee_ID"),
               {TDatabaseParameter::LargeInt(QStringLiteral("Customer_ID"), m_tenant.CustomerId),
                TDatabaseParameter::LargeInt(QStringLiteral("Restaurant_ID"), m_tenant.RestaurantId)})
        .queue();
}

// Builds fee entries for a new order, with each fee's amounts already calculated, plus their JSON
// and their total including VAT.
TSharedOrderFunctionsHelper::TAutoAppliedFees TSharedOrderFunctionsHelper::TakeAutoAppliedFees(TSqlStatement &q,
                                                                                               int orderKind)
{
    // A new order is worth nothing yet, so a percentage fee starts at 0.
    const TFeeCalcContext context{TMoney(), TMoney(), m_operationContext.Sales_VAT_Percentage,
                                  m_operationContext.Currency_Decimals};
    QList<TExtraFeeEntry> fees;
    TAutoAppliedFees out;
    while (q.next()) {
        // A fee is skipped unless both its order-type list and its outlet list admit the order
        // kind and the tenant's outlet.
        if (!FeeAppliesTo(q.text(QStringLiteral("Apply_On_Order_Types")), orderKind) ||
            !FeeAppliesTo(q.text(QStringLiteral("Apply_On_Outlets")), m_tenant.OutletId))
            continue;
        TFeeRule rule;
        rule.CalculationMethod = q.text(QStringLiteral("Calculation_Method"));
        rule.ConfiguredAmount = q.money(QStringLiteral("Amount"));
        rule.Percentage = q.percentage(QStringLiteral("Percentage"));
        rule.PriceIncludesVAT = q.flag(QStringLiteral("Price_Includes_VAT"));
        rule.TaxCategory = q.text(QStringLiteral("Tax_Category"));
        rule.TaxRateSource = q.text(QStringLiteral("Tax_Rate_Source"));
        rule.ConfiguredTaxPercentage = q.percentage(QStringLiteral("Tax_Percentage"));
        // Each auto-applied fee is counted once, and its tax percentage is resolved by the
        // calculator.
        const TFeeCalcResult r = CalculateFeeForQuantity(rule, context, 1);
        // The running total includes VAT, the same basis as AmountIncludingVat on each entry.
        out.ValueExtraFees += r.AmountIncludingVAT;

        TExtraFeeEntry fee;
        fee.FeeId = q.largeInt(QStringLiteral("Fee_ID"));
        fee.FeeNamePL = q.text(QStringLiteral("Fee_Name_PL"));
        fee.FeeNameSL = q.text(QStringLiteral("Fee_Name_SL"));
        fee.CalculationMethod = rule.CalculationMethod;
        fee.Amount = rule.ConfiguredAmount;
        fee.Percentage = rule.Percentage;
        fee.PriceIncludesVat = rule.PriceIncludesVAT;
        fee.TaxCategory = rule.TaxCategory;
        fee.TaxRateSource = rule.TaxRateSource;
        fee.ResolvedTaxPercentage = r.TaxPercentage;
        // Exemption texts are trimmed before they go into the JSON.
        fee.TaxExemptionReasonCode = q.text(QStringLiteral("Tax_Exemption_Reason_Code")).trimmed();
        fee.TaxExemptionReason = q.text(QStringLiteral("Tax_Exemption_Reason")).trimmed();
        fee.AccountId = q.largeInt(QStringLiteral("Account_ID"));
        fee.UniquePerOrder = q.flag(QStringLiteral("Unique_Per_Order"));
        fee.Qty = 1;
        fee.AmountExcludingVat = r.AmountExcludingVAT;
        fee.VatAmount = r.VATAmount;
        fee.AmountIncludingVat = r.AmountIncludingVAT;
        fees << fee;
    }
    // The JSON is built even when no fee matched.
    out.ExtraFeesJson = BuildExtraFeesJson(fees);
    if (fees.isEmpty())
        out.ValueExtraFees = TMoney();
    return out;
}

// Stores the caller's fee JSON and total, then recalculates the order inside the same transaction.
// The recalculation replaces both values with figures derived from the stored fees.
TOrderFunctionResult TSharedOrderFunctionsHelper::ApplyExtraFees(qint64 MasterID, const QString &ExtraFeesJson,
                                                                 TMoney ValueExtraFees)
{
    return Announce(
        ExecuteOrderOperation(
            QSqlDatabase(), TTransactionOwner::toHelper,
            [=, this](TOrderFunctionResult &result) {
                // Blank JSON skips validation and is stored as it was given.
                if (!ExtraFeesJson.trimmed().isEmpty()) {
                    const auto doc = ParseOrderJson(ExtraFeesJson);
                    // The document must be an object whose fees member is an array, or the call is
                    // refused before any row is locked.
                    if (doc.is_discarded() || !doc.is_object() || !doc.contains("fees") || !doc["fees"].is_array())
                        throw EOrderValidation(QStringLiteral("The extra fees document is not valid."));
                    // The calculator would count a negative amount as 0 and a quantity below 1 as 1, silently.
                    if (const QString refusal = ExtraFeesRefusal(ExtraFeesJson); !refusal.isEmpty())
                        throw EOrderValidation(refusal);
                }
                // The order row is locked before its status and payments are checked, so neither
                // can change before the update.
                TSqlStatement &q =
                    OpenQuery(OrderEngine::tenantSql("SELECT Financial_Status FROM OrdersMaster WHERE {TENANT} "
                                                     "AND Master_ID=:Master_ID FOR UPDATE"),
                              WithOrderParameters(MasterID));
                if (!q.next())
                    throw EOrderValidation(OrderEngine::TextOrderMissing);
                NoteOrderLocked(MasterID);
                // This comparison is exact, as in FinishOrderTotals.
                if (q.text(QStringLiteral("Financial_Status")) != TFinancialStatus::Open)
                    throw EOrderValidation(QStringLiteral("Extra fees can only be modified while the order is Open."));
                if (OrderHasPaymentRows(MasterID))
                    throw EOrderValidation(OrderEngine::TextFinancialRecords);
                // The values written here are overwritten by the recalculation that follows.
                // Value_ExtraFees therefore ends up as the recomputed total, not the caller's
                // figure.
                ExecuteSingleRow(
                    OrderEngine::tenantSql(
                        "UPDATE OrdersMaster SET Extra_Fees_Json=:Extra_Fees_Json, Value_ExtraFees=:Value_ExtraFees "
                        "WHERE {TENANT} AND Master_ID=:Master_ID"),
                    WithOrderParameters(MasterID,
                                        {TDatabaseParameter::WideMemo(QStringLiteral("Extra_Fees_Json"), ExtraFeesJson),
                                         TDatabaseParameter::Money(QStringLiteral("Value_ExtraFees"), ValueExtraFees)}),
                    OrderEngine::TextOrderGone);
                // The stored fees are evaluated again against the order as it is now.
                RecalculateOrderTotals(TDiscountMode::dmPreserve, TMoney(), QString(), MasterID);
                // Success is set only after both the fee update and the recalculation have
                // completed.
                result = TOrderFunctionResult::Success();
            },
            DescExtraFees),
        {MasterID});
}
