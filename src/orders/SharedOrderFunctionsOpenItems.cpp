// Opening orders, adding and moving items, and the small edits made while an order is taken.

#include "orders/OrderLinesOrder.h"
#include "orders/SharedOrderFunctionsHelperUnit.h"
#include "orders/TaxCalculatorHelperUnit.h"

#include <algorithm>
#include <limits>

namespace {

using P = TDatabaseParameter;
using Owner = TSharedOrderFunctionsHelper::TTransactionOwner;

// Each description is passed as the last argument of ExecuteOrderOperation by exactly one of the
// operations below, so every operation carries its own text.
const QString DescOpening = QStringLiteral("Opening new order");
const QString DescAddingItem = QStringLiteral("Adding item to order");
const QString DescMovingItem = QStringLiteral("Moving order item");
const QString DescOrderRemarks = QStringLiteral("Updating order remarks");
const QString DescPersonsCount = QStringLiteral("Updating persons count");
const QString DescItemRemarks = QStringLiteral("Updating item remarks");
const QString DescItemSeat = QStringLiteral("Changing item seat");
const QString DescDriver = QStringLiteral("Assigning driver");
const QString DescCompany = QStringLiteral("Changing delivery company");

// TextOrderGone is the failure text of the order-level updates that follow ValidateEditableOrder
// (driver, delivery company); TextItemGone is the failure text of the line-level updates (item
// remarks, seat).
const QString TextOrderGone = QStringLiteral("The order no longer exists in this outlet.");
const QString TextItemGone = QStringLiteral("The item no longer belongs to this order.");

// These suffixes are appended in RunAddItem to the primary-language and second-language names of a
// complimentary line, and are stored as part of the name itself.
const QString ComplimentarySuffixPL = QStringLiteral(" - Comp*");
const QString ComplimentarySuffixSL = QStringLiteral(" - تقدمة*");

// Converts a UTF-8 literal and passes it to TenantSql; every statement in this file that carries a
// {TENANT} placeholder is built either through this or through TenantSql directly.
QString tenantSql(const char *sql)
{
    return TSharedOrderFunctionsHelper::TenantSql(QString::fromUtf8(sql));
}

// The largest price or charge the terminal takes: the bound of every amount a person enters (payments and
// tips alike); the money columns (NUMERIC(18,3)) hold far more, so that currencies without decimals work.
const TMoney LargestAmount = TMoney::fromUnits(1000000000) - TMoney::fromRaw(10);
// Upper bound of Item.SelectiveTaxPercentage in RunAddItem, checked before its sign, in the same
// way as LargestAmount bounds the item's amounts.
const TPercentage LargestPercentage = TPercentage::fromUnits(100000) - TPercentage::fromRaw(100);

// Drops at most one trailing separator: "4,7,," becomes "4,7,", "4,7," becomes "4,7", and text
// without the separator is returned unchanged.
QString TrimTrailingSeparator(const QString &text, QChar separator)
{
    return text.endsWith(separator) ? text.chopped(1) : text;
}

// What each add-on of a unit was charged, one price per id in the order of the ids, for the report of sold
// modifiers: 0 on a complimentary line. Empty when the prices given do not match the ids or do not make the
// add-ons' total; the report then counts the menu's price.
QString ChargedAddOnPrices(const TOrderItemInput &item)
{
    // Worked example: AddOnsIDs "4,7," gives ids "4,7" and a count of 2; AddOnsPrices "1.5,2,"
    // splits into two prices with a total of 3.5; if AddOnsPrice is 3.5, each price is written
    // with toString(3) and joined by commas.
    const QString ids = TrimTrailingSeparator(item.AddOnsIDs, u',');
    // No add-ons means an empty result, which RunAddItem stores as NULL in AddOns_Prices.
    if (ids.trimmed().isEmpty())
        return QString();
    // The count is commas plus one, so an empty entry still counts: "4,,7" counts as three ids.
    const qsizetype count = ids.count(u',') + 1;
    const QStringList prices = TrimTrailingSeparator(item.AddOnsPrices, u',').split(u',');
    // A price list of a different length than the id list yields the empty result, rather than
    // prices lined up against the wrong add-ons.
    if (prices.size() != count)
        return QString();
    QStringList charged;
    TMoney total;
    for (const QString &text : prices) {
        const std::optional<TMoney> price = TMoney::parse(text.trimmed());
        // A single entry that cannot be parsed, is negative, or is above LargestAmount voids the
        // whole list.
        if (!price || price->isNegative() || *price > LargestAmount)
            return QString();
        total += *price;
        // On a complimentary line each entry is written as zero, but the real price still goes
        // into the total, so the comparison below still checks the list against the menu's add-on
        // sum.
        charged << (item.Complimentary ? TMoney() : *price).toString(3);
    }
    // The sum must match AddOnsPrice exactly. For example, prices "1,2" against an AddOnsPrice of
    // 3.5 return the empty result.
    return total == item.AddOnsPrice ? charged.join(u',') : QString();
}

// An order opens with no goods: its value is the delivery charge and the fees that apply by themselves.
const char *const InsertOrderSql =
    "INSERT INTO OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Order_Seq, Order_Kind, Order_Origin, "
    "Working_Date, Open_DateTime, Waiter_Name, Address_ID, Company_ID, DT_ID, Financial_Status, Kitchen_Status, "
    "Order_PayOption, Order_Upper_Line, Order_Downer_Line, Order_ItemsQty, Value_Grand, Delivery_Charges, "
    "Value_With_Delivery_Charges, Discount, Value_After_Discount, Extra_Fees_Json, Value_ExtraFees, Tax_VAT, "
    "Value_Net, Value_Net_Without_VAT, Tax_Summary_Json, Account_ID, Customer_Cash, Customer_Change, Order_Covers, "
    "Order_Selective_TAX, Order_Tips, Tentative_Cost, DC_Customer_Name, DC_Customer_Mobile) "
    "VALUES (:Customer_ID, :Restaurant_ID, :Outlet_ID, :Master_ID, :Order_Seq, :Order_Kind, 1, :Working_Date, "
    ":Open_DateTime, :Waiter_Name, :Address_ID, :Company_ID, :DT_ID, :Financial_Status, :Kitchen_Status, "
    ":Order_PayOption, :Order_Upper_Line, :Order_Downer_Line, 0, 0, :Delivery_Charges, :Value_With_Delivery_Charges, "
    "0, :Value_After_Discount, :Extra_Fees_Json, :Value_ExtraFees, :Tax_VAT, :Value_Net, :Value_Net_Without_VAT, "
    ":Tax_Summary_Json, 0, 0, 0, :Order_Covers, 0, 0, 0, :DC_Customer_Name, :DC_Customer_Mobile)";

// This counter kind is used in three places: to check room with QueueOutletCounterRoom, to draw
// with DrawOutletCounter, and as :Counter_Kind in InsertDetailsSql, whose ids are derived from the
// value just drawn.
const QString DetailIdCounter = QStringLiteral("OrdersDetail_ID");

// One line per unit, each with the next id of the counter (drawn just before: the last value drawn is in its row), as
// the rows written, with their version and how many of the order's lines came before them. isSent is left to its
// default: a new line is never sent.
QString InsertDetailsSql()
{
    // Built once and kept in a static. Detail_ID is Counter_Value - Units + Unit. For example,
    // after drawing 3 ids the counter reads 120, and units 1, 2 and 3 get 118, 119 and 120.
    // Row_Version and Line_Position come from the OrderLinesOrder helpers with the new row aliased
    // n and the compared rows aliased o.
    static const QString sql = TSharedOrderFunctionsHelper::TenantSql(
        QStringLiteral(
            "INSERT INTO OrdersDetails AS n (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Detail_ID, "
            "Working_Date, Added_DateTime, Added_By, Sent_DateTime, Sent_By, Category_Kind, Category_ID, Item_ID, "
            "Item_Name_PL, Item_Name_SL, Item_Cost, Item_Price, Item_Selective_Tax_Amount, Item_TaxedPrice, "
            "Item_Qty, withRemarks, Remarks, AddOns_IDs, AddOns_Names_PL, AddOns_Names_SL, Seat_No, "
            "isComplementary, isCustody, isPrinted, isServed, isVoided, Voided_By, Revenue_Account, "
            "Expenses_Account, Cost_Policy, Recipe_ID, RawItem_ID, AddOns_Prices) "
            "SELECT :Customer_ID, :Restaurant_ID, :Outlet_ID, :Master_ID, c.Counter_Value - :Units + u.Unit, "
            ":Working_Date, :Added_DateTime, :Added_By, NULL, NULL, :Category_Kind, :Category_ID, :Item_ID, "
            ":Item_Name_PL, :Item_Name_SL, :Item_Cost, :Item_Price, :Item_Selective_Tax_Amount, :Item_TaxedPrice, "
            "1, :withRemarks, :Remarks, :AddOns_IDs, :AddOns_Names_PL, :AddOns_Names_SL, :Seat_No, "
            ":isComplementary, :isCustody, 0, 0, 0, NULL, :Revenue_Account, :Expenses_Account, :Cost_Policy, "
            ":Recipe_ID, :RawItem_ID, :AddOns_Prices "
            "FROM OutletsCounters c CROSS JOIN generate_series(1, :Units) AS u(Unit) "
            "WHERE {TENANT:c} AND c.Counter_Kind = :Counter_Kind ORDER BY u.Unit "
            "RETURNING n.*, %1 AS Row_Version, (SELECT COUNT(*) FROM OrdersDetails o WHERE {TENANT:o} "
            "AND o.Master_ID = n.Master_ID AND %2) AS Line_Position")
            .arg(OrderLinesOrder::rowVersion(QStringLiteral("n")),
                 OrderLinesOrder::comesBefore(QStringLiteral("o"), QStringLiteral("n"))));
    return sql;
}

// Every out record starts empty and is filled only when the operation succeeded.
template <typename T> TOrderFunctionResult fillOnSuccess(const TOrderFunctionResult &result, T &out, const T &filled)
{
    // On failure the out record is reset to a default-constructed value, so a partly filled local
    // record never reaches the caller.
    out = result.isOk() ? filled : T();
    return result;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// OpenNewOrder

TOrderFunctionResult TSharedOrderFunctionsHelper::RunOpenNewOrder(const QSqlDatabase &connection,
                                                                  TTransactionOwner owner, const TOrderOpenInput &Input,
                                                                  TOrderOpenInfo &Info)
{
    // Info is cleared before anything runs, and the lambda fills only the local info, which is
    // copied out through fillOnSuccess after the operation returns.
    Info = TOrderOpenInfo();
    TOrderOpenInfo info;
    const TOrderFunctionResult result = ExecuteOrderOperation(
        connection, owner,
        [&, this](TOrderFunctionResult &result) {
            // Only known kinds pass. A known kind not handled by the switch keeps the defaults
            // below: no table, address or company, one person, zero delivery charge and blank
            // display lines.
            const int kind = Input.OrderKind;
            if (!TOrderKind::isKnown(kind))
                throw EOrderValidation(QStringLiteral("Choose a supported order kind."));

            qint64 tableId = 0;
            qint64 addressId = 0;
            qint64 companyId = 0;
            int persons = 1;
            TMoney delivery;
            QString upperLine;
            QString lowerLine;
            QString guestName;
            QString guestMobile;
            // Set only for a table order; its queued query is read only after the clock, counters
            // and fee rows have been queued as well.
            TSqlStatement *table = nullptr;
            switch (kind) {
            case 1: {
                // A table order needs both a table and a positive persons count, which becomes
                // Order_Covers.
                if (Input.TableID <= 0 || Input.PersonsCount <= 0)
                    throw EOrderValidation(QStringLiteral("Choose a dining table and at least one person."));
                // The table row stays locked to the commit, so a second terminal waits and then finds it taken.
                table =
                    &PrepareStatement(
                         tenantSql("SELECT isOccupied FROM DinnerTables WHERE {TENANT} AND DT_ID=:DT_ID FOR UPDATE"),
                         WithTenantParameters({P::LargeInt(QStringLiteral("DT_ID"), Input.TableID)}))
                         .queue();
                tableId = Input.TableID;
                persons = Input.PersonsCount;
                upperLine = Input.TableSectionName;
                lowerLine = Input.TableName;
                break;
            }
            // Name and mobile are trimmed here before becoming the two display lines; the address
            // branch below stores them untrimmed.
            case 2:
                upperLine = Input.CustomerName.trimmed();
                lowerLine = Input.CustomerMobile.trimmed();
                break;
            case 3:
                // Delivery charges are first bounded by LargestAmount, then passed to
                // ValidateDeliveryCharges and RequireCurrencyDecimals, before being rounded for
                // storage.
                if (Input.AddressID <= 0)
                    throw EOrderValidation(QStringLiteral("Choose a delivery address."));
                if (Input.DeliveryCharges > LargestAmount)
                    throw EOrderValidation(QStringLiteral("Delivery charges contain an invalid numeric value."));
                ValidateDeliveryCharges(Input.DeliveryCharges);
                RequireCurrencyDecimals(Input.DeliveryCharges);
                addressId = Input.AddressID;
                // The column keeps three decimals; the VAT is worked out on what it keeps.
                delivery = MulDivMoney(Input.DeliveryCharges, 1, 1, 3);
                upperLine = Input.CustomerName;
                lowerLine = Input.CustomerMobile;
                break;
            case 6:
                // A company order needs the company and a non-blank reference. The company name
                // and reference become the display lines, and the guest's name and mobile go to
                // the DC_Customer columns instead.
                if (Input.CompanyID <= 0 || Input.CompanyOrderReference.trimmed().isEmpty())
                    throw EOrderValidation(
                        QStringLiteral("Choose a delivery company and provide its order reference."));
                companyId = Input.CompanyID;
                upperLine = Input.CompanyName;
                lowerLine = Input.CompanyOrderReference;
                guestName = Input.CustomerName;
                guestMobile = Input.CustomerMobile;
                break;
            }

            // Everything the order needs is asked for in one go; a refusal takes the draws back with the
            // transaction.
            TSqlStatement &clock = QueueEventTimeAndWorkingDate();
            // Two separate outlet counters are drawn: one for the order's id and one for its
            // displayed sequence number.
            TSqlStatement &idDraw = QueueOutletCounter(QStringLiteral("OrdersMaster_ID"));
            TSqlStatement &sequenceDraw = QueueOutletCounter(QStringLiteral("OrdersMaster_Seq"));
            // Fees are queued here but resolved against the order kind only later, in
            // TakeAutoAppliedFees.
            TSqlStatement &feeRows = QueueAutoAppliedFees();
            // The table row was queued first, so it is read first. A missing row and an occupied
            // table are both refused before any value is taken from the other queued queries.
            if (table) {
                if (!table->next())
                    throw EOrderValidation(QStringLiteral("The dining table no longer exists in this outlet."));
                if (table->flag(QStringLiteral("isOccupied")))
                    throw EOrderValidation(QStringLiteral("Table is already occupied! Cannot open a new order."));
            }

            // The waiter comes from the operation context, not from Input, and is stored both on
            // the order and in the returned info.
            const QString waiter = m_operationContext.LoggedIn_Waiter_Name;
            const TEventTime time = TakeEventTimeAndWorkingDate(clock);
            const qint64 masterId = TakeOutletCounter(idDraw, QStringLiteral("OrdersMaster_ID"));
            const qint64 sequence = TakeOutletCounter(sequenceDraw, QStringLiteral("OrdersMaster_Seq"));
            // The counter is 64-bit, but Order_Seq and info.OrderSequence are int, so the bound is
            // checked before the casts that follow.
            if (sequence > std::numeric_limits<int>::max())
                throw EOrderError(QStringLiteral("The allocated order sequence exceeds the existing INT capacity."));

            const TAutoAppliedFees fees = TakeAutoAppliedFees(feeRows, kind);
            // With no goods yet, the tax is worked out only from the delivery charge and the
            // auto-applied fees, using the outlet's VAT percentage and currency decimals from the
            // operation context.
            TOrderTaxContext taxContext;
            taxContext.DeliveryCharges = delivery;
            taxContext.OutletVATPercentage = m_operationContext.Sales_VAT_Percentage;
            taxContext.CurrencyDecimals = m_operationContext.Currency_Decimals;
            const TOrderTaxSummary tax = CalculateOrderTax(taxContext, ParseFeeTaxInputs(fees.ExtraFeesJson));

            // Because there are no items and no discount, Value_With_Delivery_Charges and
            // Value_After_Discount both equal the delivery charge. An empty fee JSON is written as
            // NULL. The last argument is the failure text used by ExecuteSingleRow.
            ExecuteSingleRow(
                QString::fromUtf8(InsertOrderSql),
                WithOrderParameters(
                    masterId,
                    {P::Integer(QStringLiteral("Order_Seq"), int(sequence)),
                     P::Integer(QStringLiteral("Order_Kind"), kind),
                     P::DateTime(QStringLiteral("Working_Date"), time.WorkingDate),
                     P::DateTime(QStringLiteral("Open_DateTime"), time.EventTime),
                     P::WideString(QStringLiteral("Waiter_Name"), waiter, OrdersMasterWidth::Waiter_Name),
                     P::LargeInt(QStringLiteral("Address_ID"), addressId),
                     P::LargeInt(QStringLiteral("Company_ID"), companyId),
                     P::LargeInt(QStringLiteral("DT_ID"), tableId),
                     P::WideString(QStringLiteral("Financial_Status"), TFinancialStatus::Open,
                                   OrdersMasterWidth::Financial_Status),
                     P::WideString(QStringLiteral("Kitchen_Status"), TKitchenStatus::Pending,
                                   OrdersMasterWidth::Kitchen_Status),
                     P::WideString(QStringLiteral("Order_PayOption"), TPayOption::Pending,
                                   OrdersMasterWidth::Order_PayOption),
                     P::WideString(QStringLiteral("Order_Upper_Line"), upperLine, OrdersMasterWidth::Order_Upper_Line),
                     P::WideString(QStringLiteral("Order_Downer_Line"), lowerLine,
                                   OrdersMasterWidth::Order_Downer_Line),
                     P::Money(QStringLiteral("Delivery_Charges"), delivery),
                     P::Money(QStringLiteral("Value_With_Delivery_Charges"), delivery),
                     P::Money(QStringLiteral("Value_After_Discount"), delivery),
                     fees.ExtraFeesJson.isEmpty() ? P::Null(QStringLiteral("Extra_Fees_Json"), TFieldType::ftWideMemo)
                                                  : P::WideMemo(QStringLiteral("Extra_Fees_Json"), fees.ExtraFeesJson),
                     P::Money(QStringLiteral("Value_ExtraFees"), fees.ValueExtraFees, 18, 3),
                     P::Money(QStringLiteral("Tax_VAT"), tax.VATTax),
                     P::Money(QStringLiteral("Value_Net"), tax.TotalNetInclusive),
                     P::Money(QStringLiteral("Value_Net_Without_VAT"), tax.TotalVATExclusive, 18, 3),
                     P::WideMemo(QStringLiteral("Tax_Summary_Json"), tax.TaxSummaryJson),
                     P::Integer(QStringLiteral("Order_Covers"), persons),
                     P::WideString(QStringLiteral("DC_Customer_Name"), guestName, OrdersMasterWidth::DC_Customer_Name),
                     P::WideString(QStringLiteral("DC_Customer_Mobile"), guestMobile,
                                   OrdersMasterWidth::DC_Customer_Mobile)}),
                QStringLiteral("The new order could not be inserted."));

            // Order numbers run 1 to 1000 and then start again.
            if (sequence >= 1000) {
                // The reset is guarded by Counter_Value equal to the sequence just drawn. For
                // example, a draw of 1000 keeps 1000 for this order and sets the counter to 0; if
                // another draw has already moved the counter on, no row matches and the operation
                // fails.
                ExecuteSingleRow(
                    tenantSql(
                        "UPDATE OutletsCounters SET Counter_Value=0 WHERE {TENANT} AND Counter_Kind=:Counter_Kind "
                        "AND Counter_Value=:Current_Value"),
                    WithTenantParameters(
                        {P::WideString(QStringLiteral("Counter_Kind"), QStringLiteral("OrdersMaster_Seq"),
                                       OutletsCountersWidth::Counter_Kind),
                         P::LargeInt(QStringLiteral("Current_Value"), sequence)}),
                    QStringLiteral("The order sequence counter changed before its reset."));
            }
            // Only a dine-in order marks its table; for other kinds tableId stays 0.
            if (kind == TOrderKind::DineIn)
                SetTableOccupied(true, tableId);

            // The fields are written to the local info; Info itself stays empty unless the result
            // is a success.
            info.MasterID = masterId;
            info.OrderSequence = int(sequence);
            info.OrderKind = kind;
            info.WorkingDate = time.WorkingDate;
            info.EventTime = time.EventTime;
            info.WaiterName = waiter;
            result = TOrderFunctionResult::Success();
        },
        DescOpening);
    return fillOnSuccess(result, Info, info);
}

TOrderFunctionResult TSharedOrderFunctionsHelper::OpenNewOrder(const TOrderOpenInput &Input, TOrderOpenInfo &Info)
{
    // The id is known only once the operation has run.
    const TOrderFunctionResult result = RunOpenNewOrder(QSqlDatabase(), TTransactionOwner::toHelper, Input, Info);
    // Info is cleared on failure, so the id announced after a failed open is 0.
    return Announce(result, {Info.MasterID});
}

TOrderFunctionResult TSharedOrderFunctionsHelper::OpenNewOrderInTransaction(const QSqlDatabase &Connection,
                                                                            const TOrderOpenInput &Input,
                                                                            TOrderOpenInfo &Info)
{
    // The caller's connection and transaction are used, and no Announce is made here, unlike
    // OpenNewOrder.
    return RunOpenNewOrder(Connection, TTransactionOwner::toCaller, Input, Info);
}

// ---------------------------------------------------------------------------------------------------
// AddItem

TOrderFunctionResult TSharedOrderFunctionsHelper::RunAddItem(const QSqlDatabase &connection, TTransactionOwner owner,
                                                             qint64 MasterID, const TOrderItemInput &Item,
                                                             TOrderItemAddInfo &Info)
{
    // Same pattern as opening an order: Info is cleared first, and the local info is copied out
    // only on success.
    Info = TOrderItemAddInfo();
    TOrderItemAddInfo info;
    const TOrderFunctionResult result = ExecuteOrderOperation(
        connection, owner,
        [&, this](TOrderFunctionResult &result) {
            // All three ids must be positive before any query is queued.
            if (MasterID <= 0 || Item.ItemID <= 0 || Item.CategoryID <= 0)
                throw EOrderValidation(QStringLiteral("Order, item and category IDs must be greater than zero."));
            if (Item.Quantity < 1)
                throw EOrderValidation(QStringLiteral("Item quantity must be at least one."));
            // One row is written per unit: a mistyped quantity must not fill the order with thousands of rows.
            if (Item.Quantity > MaxItemQuantity)
                throw EOrderValidation(QStringLiteral("Quantity must be between 1 and 999."));
            if (Item.SeatNumber < 0)
                throw EOrderValidation(QStringLiteral("Seat number cannot be negative."));
            // The same six amounts are checked twice: first against LargestAmount, then for sign.
            // An oversized value therefore reports the invalid-value message, even if it is also
            // negative.
            const std::initializer_list<TMoney> amounts = {Item.SelectedPrice,  Item.DisplayedPrice, Item.BasePrice,
                                                           Item.PromotionPrice, Item.AddOnsPrice,    Item.UnitCost};
            for (const TMoney amount : amounts) {
                if (amount > LargestAmount)
                    throw EOrderValidation(QStringLiteral("Item pricing contains an invalid numeric value."));
            }
            if (Item.SelectiveTaxPercentage > LargestPercentage)
                throw EOrderValidation(QStringLiteral("Item pricing contains an invalid numeric value."));
            // A negative amount would take money off the order without a discount and its remarks.
            for (const TMoney amount : amounts) {
                if (amount.isNegative())
                    throw EOrderValidation(QStringLiteral("Item pricing cannot be negative."));
            }
            if (Item.SelectiveTaxPercentage.isNegative())
                throw EOrderValidation(QStringLiteral("Item pricing cannot be negative."));
            // An open price is typed at the terminal: no finer than the currency, like every typed amount.
            if (Item.SelectedPrice != Item.DisplayedPrice)
                RequireCurrencyDecimals(Item.SelectedPrice);

            // The order's lock, its payments, the clock, the room left in the line ids' counter and the order's
            // sums travel together; the ids are drawn, the lines written and the new totals with them go with the
            // COMMIT, and those writes hand back what they wrote.
            const TEditableOrderQuery orderRow = QueueEditableOrder(MasterID);
            TSqlStatement &clock = QueueEventTimeAndWorkingDate();
            TSqlStatement &room = QueueOutletCounterRoom(DetailIdCounter);
            TSqlStatement &totals = QueueOrderTotals(MasterID, true);

            const TEditableOrder order = TakeEditableOrder(orderRow, TOrderKind::None, true, false);
            const int sequence = order.Sequence;
            // A dine-in-only item is refused on any other order kind; this is checked after the
            // order row has been read, because the kind comes from it.
            if (Item.DineInOnly && order.Kind != TOrderKind::DineIn)
                throw EOrderValidation(QStringLiteral("Item is Dine-in Only!"));

            const TEventTime time = TakeEventTimeAndWorkingDate(clock);
            // The counter must have room for Quantity ids before the ids are drawn with
            // DrawOutletCounter.
            TakeOutletCounterRoom(room, DetailIdCounter, Item.Quantity);
            const QString addedBy = m_operationContext.LoggedIn_Waiter_Name;

            QString namePL = Item.NamePL;
            QString nameSL = Item.NameSL;
            TMoney price;
            TMoney taxedPrice;
            // A complimentary line keeps price and taxedPrice at zero, so its selective tax is
            // zero too; only the names change.
            if (Item.Complimentary) {
                namePL += ComplimentarySuffixPL;
                nameSL += ComplimentarySuffixSL;
            } else {
                // Price choice, worked through: with base 10, displayed 10 and selected 12, the
                // selected 12 wins as an open price; with selected equal to displayed and an
                // active promotion, the promotion price wins; otherwise the base price is used.
                // The add-ons' price is added in every case.
                TMoney unitPrice = Item.BasePrice;
                if (Item.SelectedPrice != Item.DisplayedPrice)
                    unitPrice = Item.SelectedPrice; // an open price
                else if (Item.ActivePromotion)
                    unitPrice = Item.PromotionPrice;
                const TMoney exact = unitPrice + Item.AddOnsPrice;
                // Menu prices come in the currency's decimals; one finer (a menu stored before its amounts were
                // brought to them) would leave the order's lines and its total in disagreement.
                if (DecimalPlaces(exact) > CurrencyDecimals())
                    throw EOrderValidation(
                        QStringLiteral("The price of this item (%1) has more decimal places than the currency (%2). "
                                       "Download the assets again, then add the item.")
                            .arg(exact.toShortestString())
                            .arg(CurrencyDecimals()));
                // The columns keep three decimals; the selective tax is what separates the two stored prices,
                // so that the order's sums of both always agree.
                price = MulDivMoney(exact, 1, 1, 3);
                // The taxed price is exact times (100 + percentage) over 100, at three decimals.
                // For exact 10 and a percentage of 5, that is 10 × 105 / 100 = 10.5, so the
                // selective tax is 0.5.
                taxedPrice = MulDivMoney(exact, 100 * TPercentage::Scale + Item.SelectiveTaxPercentage.raw(),
                                         100 * TPercentage::Scale, 3);
            }
            const TMoney selectiveTax = taxedPrice - price;
            // An empty result, meaning the prices did not match the ids or their sum, is stored as
            // NULL.
            const QString addOnPrices = ChargedAddOnPrices(Item);
            // A custody line takes its revenue account from the context's Payable_Custody_Account
            // instead of the item's own account.
            const qint64 revenueAccount =
                Item.Custody ? m_operationContext.Payable_Custody_Account : Item.RevenueAccount;
            // Remarks are trimmed, and withRemarks is derived from the trimmed text, so remarks
            // made only of spaces count as none.
            const QString remarks = Item.Remarks.trimmed();

            // The add-on ids lose one trailing ',' and the add-on names one trailing '#'. The
            // three nullable references become typed NULLs when their IsNull flags are set.
            const TDatabaseParameters row = {
                P::DateTime(QStringLiteral("Working_Date"), time.WorkingDate),
                P::DateTime(QStringLiteral("Added_DateTime"), time.EventTime),
                P::WideString(QStringLiteral("Added_By"), addedBy, OrdersDetailsWidth::Added_By),
                P::WideString(QStringLiteral("Category_Kind"), Item.CategoryKind, OrdersDetailsWidth::Category_Kind),
                P::LargeInt(QStringLiteral("Category_ID"), Item.CategoryID),
                P::LargeInt(QStringLiteral("Item_ID"), Item.ItemID),
                P::WideString(QStringLiteral("Item_Name_PL"), namePL, OrdersDetailsWidth::Item_Name_PL),
                P::WideString(QStringLiteral("Item_Name_SL"), nameSL, OrdersDetailsWidth::Item_Name_SL),
                P::Money(QStringLiteral("Item_Cost"), Item.UnitCost),
                P::Money(QStringLiteral("Item_Price"), price),
                P::Money(QStringLiteral("Item_Selective_Tax_Amount"), selectiveTax),
                P::Money(QStringLiteral("Item_TaxedPrice"), taxedPrice),
                P::Flag(QStringLiteral("withRemarks"), !remarks.isEmpty()),
                P::WideMemo(QStringLiteral("Remarks"), remarks),
                P::WideMemo(QStringLiteral("AddOns_IDs"), TrimTrailingSeparator(Item.AddOnsIDs, u',')),
                P::WideMemo(QStringLiteral("AddOns_Names_PL"), TrimTrailingSeparator(Item.AddOnsNamesPL, u'#')),
                P::WideMemo(QStringLiteral("AddOns_Names_SL"), TrimTrailingSeparator(Item.AddOnsNamesSL, u'#')),
                P::Integer(QStringLiteral("Seat_No"), Item.SeatNumber),
                P::Flag(QStringLiteral("isComplementary"), Item.Complimentary),
                P::Flag(QStringLiteral("isCustody"), Item.Custody),
                P::LargeInt(QStringLiteral("Revenue_Account"), revenueAccount),
                P::LargeInt(QStringLiteral("Expenses_Account"), Item.ExpensesAccount),
                Item.CostPolicyIsNull
                    ? P::Null(QStringLiteral("Cost_Policy"), TFieldType::ftWideString, OrdersDetailsWidth::Cost_Policy)
                    : P::WideString(QStringLiteral("Cost_Policy"), Item.CostPolicy, OrdersDetailsWidth::Cost_Policy),
                Item.RecipeIDIsNull ? P::Null(QStringLiteral("Recipe_ID"), TFieldType::ftLargeint)
                                    : P::LargeInt(QStringLiteral("Recipe_ID"), Item.RecipeID),
                Item.RawItemIDIsNull ? P::Null(QStringLiteral("RawItem_ID"), TFieldType::ftLargeint)
                                     : P::LargeInt(QStringLiteral("RawItem_ID"), Item.RawItemID),
                addOnPrices.isEmpty() ? P::Null(QStringLiteral("AddOns_Prices"), TFieldType::ftWideMemo)
                                      : P::WideMemo(QStringLiteral("AddOns_Prices"), addOnPrices),
            };
            // One row per unit, each with an id of its own drawn in the same transaction, in one statement: a
            // unit that fails takes the others back with it.
            DrawOutletCounter(DetailIdCounter, Item.Quantity);
            // A copy of the row parameters gets the counter kind and the unit count, which
            // generate_series turns into one row per unit.
            TDatabaseParameters parameters = row;
            parameters << P::WideString(QStringLiteral("Counter_Kind"), DetailIdCounter,
                                        OutletsCountersWidth::Counter_Kind)
                       << P::Integer(QStringLiteral("Units"), Item.Quantity);
            // The expected row count is Quantity, and the callback given with it throws the
            // insertion error.
            TSqlStatement &lines = PrepareStatement(InsertDetailsSql(), WithOrderParameters(MasterID, parameters))
                                       .execReturning(Item.Quantity, [](int) {
                                           throw EOrderError(QStringLiteral("The order detail could not be inserted."));
                                       });
            // Totals are finished with the discount preserved, adding Quantity units and
            // taxedPrice times Quantity. For example, 3 units at 10.5 add 31.5. A null return
            // means there is no order row to capture.
            TSqlStatement *orderAfter =
                FinishOrderTotals(totals, TDiscountMode::dmPreserve, TMoney(), QString(), MasterID,
                                  {Item.Quantity, TMoney::fromRaw(taxedPrice.raw() * Item.Quantity)}, true);
            info.LinesBefore = TakeLinesStamp(totals);
            // info and lines are captured by reference, so they must still exist whenever this
            // callback runs; info belongs to this method's frame, and its lines, ids and order are
            // filled only inside the callback.
            WhenWritten([&info, &lines, orderAfter] {
                info.Lines = lines.capture();
                const int id = info.Lines.columnIndex(QStringLiteral("Detail_ID"));
                // The Detail_ID column is looked up by name once, then read from every returned
                // row.
                for (int r = 0; r < info.Lines.rowCount(); ++r)
                    info.DetailIDs << info.Lines.value(r, id).toLongLong();
                // The statement hands its rows back in no promised order; the ids were drawn in insertion order.
                std::sort(info.DetailIDs.begin(), info.DetailIDs.end());
                if (orderAfter)
                    info.Order = orderAfter->capture();
            });

            // These fields come from values already known at this point, not from the rows
            // written.
            info.MasterID = MasterID;
            info.OrderSequence = sequence;
            info.Quantity = Item.Quantity;
            info.WorkingDate = time.WorkingDate;
            info.EventTime = time.EventTime;
            info.AddedBy = addedBy;
            result = TOrderFunctionResult::Success();
        },
        DescAddingItem);
    return fillOnSuccess(result, Info, info);
}

TOrderFunctionResult TSharedOrderFunctionsHelper::AddItem(qint64 MasterID, const TOrderItemInput &Item,
                                                          TOrderItemAddInfo &Info)
{
    // The order id comes from the argument, so it is announced whether or not the add succeeded.
    return Announce(RunAddItem(QSqlDatabase(), TTransactionOwner::toHelper, MasterID, Item, Info), {MasterID});
}

TOrderFunctionResult TSharedOrderFunctionsHelper::AddItemInTransaction(const QSqlDatabase &Connection, qint64 MasterID,
                                                                       const TOrderItemInput &Item,
                                                                       TOrderItemAddInfo &Info)
{
    // No Announce is made; the caller's transaction decides when the writes commit.
    return RunAddItem(Connection, TTransactionOwner::toCaller, MasterID, Item, Info);
}

// ---------------------------------------------------------------------------------------------------
// MoveItem

TOrderFunctionResult TSharedOrderFunctionsHelper::RunMoveItem(const QSqlDatabase &connection, TTransactionOwner owner,
                                                              qint64 SourceMasterID, qint64 DestinationMasterID,
                                                              qint64 DetailID)
{
    return ExecuteOrderOperation(
        connection, owner,
        [=, this](TOrderFunctionResult &result) {
            if (SourceMasterID <= 0 || DestinationMasterID <= 0)
                throw EOrderValidation(QStringLiteral("Choose valid source and destination orders."));
            // Moving a line to its own order is refused before any lock is taken.
            if (SourceMasterID == DestinationMasterID)
                throw EOrderValidation(QStringLiteral("Choose a different destination order."));
            // Always the lower id first, so that two moves in opposite directions cannot deadlock.
            ValidateEditableOrder(TOrderKind::DineIn, true, false, std::min(SourceMasterID, DestinationMasterID));
            ValidateEditableOrder(TOrderKind::DineIn, true, false, std::max(SourceMasterID, DestinationMasterID));
            // The line must still belong to the source order and not be printed before it may
            // move.
            ValidateItemNotPrinted(false, SourceMasterID, DetailID);
            // Restricting the update to the source master id means a line that has already left
            // the source order matches no row and fails with the given text.
            ExecuteSingleRow(tenantSql("UPDATE OrdersDetails SET Master_ID=:Destination_Master_ID WHERE {TENANT} "
                                       "AND Master_ID=:Master_ID AND Detail_ID=:Detail_ID"),
                             WithOrderParameters(SourceMasterID, {P::LargeInt(QStringLiteral("Destination_Master_ID"),
                                                                              DestinationMasterID),
                                                                  P::LargeInt(QStringLiteral("Detail_ID"), DetailID)}),
                             QStringLiteral("The item no longer belongs to the source order."));
            // Both orders' totals are recomputed with the discount preserved, since the line's
            // value leaves one order and joins the other.
            RecalculateOrderTotals(TDiscountMode::dmPreserve, TMoney(), QString(), DestinationMasterID);
            RecalculateOrderTotals(TDiscountMode::dmPreserve, TMoney(), QString(), SourceMasterID);
            result = TOrderFunctionResult::Success();
        },
        DescMovingItem);
}

TOrderFunctionResult TSharedOrderFunctionsHelper::MoveItem(qint64 SourceMasterID, qint64 DestinationMasterID,
                                                           qint64 DetailID)
{
    // Both orders are announced, as both change.
    return Announce(
        RunMoveItem(QSqlDatabase(), TTransactionOwner::toHelper, SourceMasterID, DestinationMasterID, DetailID),
        {SourceMasterID, DestinationMasterID});
}

TOrderFunctionResult TSharedOrderFunctionsHelper::MoveItemInTransaction(const QSqlDatabase &Connection,
                                                                        qint64 SourceMasterID,
                                                                        qint64 DestinationMasterID, qint64 DetailID)
{
    return RunMoveItem(Connection, TTransactionOwner::toCaller, SourceMasterID, DestinationMasterID, DetailID);
}

// ---------------------------------------------------------------------------------------------------
// Edits of an order and of its lines

TOrderFunctionResult TSharedOrderFunctionsHelper::RunUpdateOrderRemarks(const QSqlDatabase &connection,
                                                                        TTransactionOwner owner, qint64 MasterID,
                                                                        const QString &Remarks)
{
    return ExecuteOrderOperation(
        connection, owner,
        [=, this](TOrderFunctionResult &result) {
            // Remarks are stored as given, untrimmed and possibly empty. The only condition is
            // that the order exists in the outlet with the Open status.
            ExecuteSingleRow(
                tenantSql("UPDATE OrdersMaster SET Master_Remarks=:Master_Remarks WHERE {TENANT} "
                          "AND Master_ID=:Master_ID AND Financial_Status=:Open_Status"),
                WithOrderParameters(MasterID, {P::WideMemo(QStringLiteral("Master_Remarks"), Remarks),
                                               NamedText(QStringLiteral("Open_Status"), TFinancialStatus::Open)}),
                QStringLiteral("The order does not exist in this outlet or is no longer Open."));
            result = TOrderFunctionResult::Success();
        },
        DescOrderRemarks);
}

TOrderFunctionResult TSharedOrderFunctionsHelper::UpdateOrderRemarks(qint64 MasterID, const QString &Remarks)
{
    // Same wrapper shape as the other edits: the helper owns the transaction, and the order is
    // announced.
    return Announce(RunUpdateOrderRemarks(QSqlDatabase(), TTransactionOwner::toHelper, MasterID, Remarks), {MasterID});
}

TOrderFunctionResult TSharedOrderFunctionsHelper::UpdateOrderRemarksInTransaction(const QSqlDatabase &Connection,
                                                                                  qint64 MasterID,
                                                                                  const QString &Remarks)
{
    return RunUpdateOrderRemarks(Connection, TTransactionOwner::toCaller, MasterID, Remarks);
}

TOrderFunctionResult TSharedOrderFunctionsHelper::RunUpdatePersonsCount(const QSqlDatabase &connection,
                                                                        TTransactionOwner owner, qint64 MasterID,
                                                                        int PersonsCount)
{
    return ExecuteOrderOperation(
        connection, owner,
        [=, this](TOrderFunctionResult &result) {
            // A count below one is refused before the order row is locked.
            if (PersonsCount < 1)
                throw EOrderValidation(QStringLiteral("Persons count must be at least one."));
            // The order row is locked first: a close waiting on it has then committed its payments, and the
            // update below (a statement of its own) sees them.
            OpenQuery(tenantSql("SELECT 1 FROM OrdersMaster WHERE {TENANT} AND Master_ID=:Master_ID FOR UPDATE"),
                      WithOrderParameters(MasterID));
            // All four conditions are in one statement: Open, dine-in, the kind passed as Dine_In,
            // and no payment row with the same tenant keys and master id. A failure on any of them
            // reports the same message.
            ExecuteSingleRow(
                tenantSql("UPDATE OrdersMaster om SET Order_Covers=:New_Order_Covers WHERE {TENANT:om} "
                          "AND om.Master_ID=:Master_ID AND om.Financial_Status=:Open_Status AND om.Order_Kind=:Dine_In "
                          "AND NOT EXISTS (SELECT 1 FROM OrdersPayments op WHERE op.Customer_ID=om.Customer_ID "
                          "AND op.Restaurant_ID=om.Restaurant_ID AND op.Outlet_ID=om.Outlet_ID "
                          "AND op.Master_ID=om.Master_ID)"),
                WithOrderParameters(MasterID, {P::Integer(QStringLiteral("New_Order_Covers"), PersonsCount),
                                               NamedText(QStringLiteral("Open_Status"), TFinancialStatus::Open),
                                               P::Integer(QStringLiteral("Dine_In"), TOrderKind::DineIn)}),
                QStringLiteral("The order must exist in this outlet, be Open and Dine In, and have no payments."));
            result = TOrderFunctionResult::Success();
        },
        DescPersonsCount);
}

TOrderFunctionResult TSharedOrderFunctionsHelper::UpdatePersonsCount(qint64 MasterID, int PersonsCount)
{
    // Same wrapper shape: the helper owns the transaction, and the order is announced.
    return Announce(RunUpdatePersonsCount(QSqlDatabase(), TTransactionOwner::toHelper, MasterID, PersonsCount),
                    {MasterID});
}

TOrderFunctionResult TSharedOrderFunctionsHelper::UpdatePersonsCountInTransaction(const QSqlDatabase &Connection,
                                                                                  qint64 MasterID, int PersonsCount)
{
    return RunUpdatePersonsCount(Connection, TTransactionOwner::toCaller, MasterID, PersonsCount);
}

TOrderFunctionResult TSharedOrderFunctionsHelper::RunUpdateItemRemarks(const QSqlDatabase &connection,
                                                                       TTransactionOwner owner, qint64 MasterID,
                                                                       qint64 DetailID, const QString &Remarks)
{
    return ExecuteOrderOperation(
        connection, owner,
        [=, this](TOrderFunctionResult &result) {
            // A takeaway is often paid before it is ready, and its notes may still change.
            ValidateEditableOrder(TOrderKind::None, true, true, MasterID);
            // The first argument is true here and false for the seat change and the move, so item
            // remarks pass a different printed-line check than those.
            ValidateItemNotPrinted(true, MasterID, DetailID);
            // withRemarks is set to 1 whatever Remarks holds, and Remarks is stored as given,
            // unlike RunAddItem, which derives the flag from the trimmed text.
            ExecuteSingleRow(tenantSql("UPDATE OrdersDetails SET withRemarks=1, Remarks=:Remarks WHERE {TENANT} "
                                       "AND Master_ID=:Master_ID AND Detail_ID=:Detail_ID"),
                             WithOrderParameters(MasterID, {P::WideMemo(QStringLiteral("Remarks"), Remarks),
                                                            P::LargeInt(QStringLiteral("Detail_ID"), DetailID)}),
                             TextItemGone);
            result = TOrderFunctionResult::Success();
        },
        DescItemRemarks);
}

TOrderFunctionResult TSharedOrderFunctionsHelper::UpdateItemRemarks(qint64 MasterID, qint64 DetailID,
                                                                    const QString &Remarks)
{
    // Same wrapper shape: the helper owns the transaction, and the order is announced.
    return Announce(RunUpdateItemRemarks(QSqlDatabase(), TTransactionOwner::toHelper, MasterID, DetailID, Remarks),
                    {MasterID});
}

TOrderFunctionResult TSharedOrderFunctionsHelper::UpdateItemRemarksInTransaction(const QSqlDatabase &Connection,
                                                                                 qint64 MasterID, qint64 DetailID,
                                                                                 const QString &Remarks)
{
    return RunUpdateItemRemarks(Connection, TTransactionOwner::toCaller, MasterID, DetailID, Remarks);
}

TOrderFunctionResult TSharedOrderFunctionsHelper::RunChangeItemSeat(const QSqlDatabase &connection,
                                                                    TTransactionOwner owner, qint64 MasterID,
                                                                    qint64 DetailID, int SeatNumber)
{
    return ExecuteOrderOperation(
        connection, owner,
        [=, this](TOrderFunctionResult &result) {
            // Zero is accepted as the no-seat option named in the message; only negative seats are
            // refused.
            if (SeatNumber < 0)
                throw EOrderValidation(QStringLiteral("Choose a seat number or the no-seat option."));
            // Seats apply only to dine-in orders, and the line must pass the not-printed check
            // before its seat changes.
            ValidateEditableOrder(TOrderKind::DineIn, true, false, MasterID);
            ValidateItemNotPrinted(false, MasterID, DetailID);
            ExecuteSingleRow(tenantSql("UPDATE OrdersDetails SET Seat_No=:Seat_No WHERE {TENANT} "
                                       "AND Master_ID=:Master_ID AND Detail_ID=:Detail_ID"),
                             WithOrderParameters(MasterID, {P::Integer(QStringLiteral("Seat_No"), SeatNumber),
                                                            P::LargeInt(QStringLiteral("Detail_ID"), DetailID)}),
                             TextItemGone);
            result = TOrderFunctionResult::Success();
        },
        DescItemSeat);
}

TOrderFunctionResult TSharedOrderFunctionsHelper::ChangeItemSeat(qint64 MasterID, qint64 DetailID, int SeatNumber)
{
    // Same wrapper shape: the helper owns the transaction, and the order is announced.
    return Announce(RunChangeItemSeat(QSqlDatabase(), TTransactionOwner::toHelper, MasterID, DetailID, SeatNumber),
                    {MasterID});
}

TOrderFunctionResult TSharedOrderFunctionsHelper::ChangeItemSeatInTransaction(const QSqlDatabase &Connection,
                                                                              qint64 MasterID, qint64 DetailID,
                                                                              int SeatNumber)
{
    return RunChangeItemSeat(Connection, TTransactionOwner::toCaller, MasterID, DetailID, SeatNumber);
}

TOrderFunctionResult TSharedOrderFunctionsHelper::RunAssignDriver(const QSqlDatabase &connection,
                                                                  TTransactionOwner owner, qint64 MasterID,
                                                                  const QString &DriverName)
{
    return ExecuteOrderOperation(
        connection, owner,
        [=, this](TOrderFunctionResult &result) {
            // A blank name is refused, but a non-blank name is stored untrimmed.
            if (DriverName.trimmed().isEmpty())
                throw EOrderValidation(QStringLiteral("Choose a driver."));
            // A driver may be assigned or changed after the check was printed.
            ValidateEditableOrder(TOrderKind::DirectDelivery, false, false, MasterID);
            // The update itself has no status condition; the order's state was already checked by
            // ValidateEditableOrder.
            ExecuteSingleRow(tenantSql("UPDATE OrdersMaster SET Driver_Name=:Driver_Name WHERE {TENANT} "
                                       "AND Master_ID=:Master_ID"),
                             WithOrderParameters(MasterID, {P::WideString(QStringLiteral("Driver_Name"), DriverName,
                                                                          OrdersMasterWidth::Driver_Name)}),
                             TextOrderGone);
            result = TOrderFunctionResult::Success();
        },
        DescDriver);
}

TOrderFunctionResult TSharedOrderFunctionsHelper::AssignDriver(qint64 MasterID, const QString &DriverName)
{
    // Same wrapper shape: the helper owns the transaction, and the order is announced.
    return Announce(RunAssignDriver(QSqlDatabase(), TTransactionOwner::toHelper, MasterID, DriverName), {MasterID});
}

TOrderFunctionResult TSharedOrderFunctionsHelper::AssignDriverInTransaction(const QSqlDatabase &Connection,
                                                                            qint64 MasterID, const QString &DriverName)
{
    return RunAssignDriver(Connection, TTransactionOwner::toCaller, MasterID, DriverName);
}

TOrderFunctionResult TSharedOrderFunctionsHelper::RunChangeDeliveryCompany(const QSqlDatabase &connection,
                                                                           TTransactionOwner owner, qint64 MasterID,
                                                                           const TOrderCompanyDetails &Company)
{
    return ExecuteOrderOperation(
        connection, owner,
        [=, this](TOrderFunctionResult &result) {
            // The company id, its name and the reference are all required; the customer name and
            // mobile may be blank.
            if (Company.CompanyID <= 0 || Company.CompanyName.trimmed().isEmpty())
                throw EOrderValidation(QStringLiteral("Choose a delivery company."));
            if (Company.OrderReference.trimmed().isEmpty())
                throw EOrderValidation(QStringLiteral("Provide the company order reference."));
            // Only a delivery-company order may change its company.
            ValidateEditableOrder(TOrderKind::DeliveryCompany, true, false, MasterID);
            // Writes the same columns as opening a company order: the company name and reference
            // become the display lines, and the guest's name and mobile go to the DC_Customer
            // columns.
            ExecuteSingleRow(
                tenantSql("UPDATE OrdersMaster SET Company_ID=:Company_ID, Order_Upper_Line=:Order_Upper_Line, "
                          "Order_Downer_Line=:Order_Downer_Line, DC_Customer_Name=:DC_Customer_Name, "
                          "DC_Customer_Mobile=:DC_Customer_Mobile WHERE {TENANT} AND Master_ID=:Master_ID"),
                WithOrderParameters(MasterID,
                                    {P::LargeInt(QStringLiteral("Company_ID"), Company.CompanyID),
                                     P::WideString(QStringLiteral("Order_Upper_Line"), Company.CompanyName,
                                                   OrdersMasterWidth::Order_Upper_Line),
                                     P::WideString(QStringLiteral("Order_Downer_Line"), Company.OrderReference,
                                                   OrdersMasterWidth::Order_Downer_Line),
                                     P::WideString(QStringLiteral("DC_Customer_Name"), Company.CustomerName,
                                                   OrdersMasterWidth::DC_Customer_Name),
                                     P::WideString(QStringLiteral("DC_Customer_Mobile"), Company.CustomerMobile,
                                                   OrdersMasterWidth::DC_Customer_Mobile)}),
                TextOrderGone);
            result = TOrderFunctionResult::Success();
        },
        DescCompany);
}

TOrderFunctionResult TSharedOrderFunctionsHelper::ChangeDeliveryCompany(qint64 MasterID,
                                                                        const TOrderCompanyDetails &Company)
{
    // Same wrapper shape: the helper owns the transaction, and the order is announced.
    return Announce(RunChangeDeliveryCompany(QSqlDatabase(), TTransactionOwner::toHelper, MasterID, Company),
                    {MasterID});
}

TOrderFunctionResult
TSharedOrderFunctionsHelper::ChangeDeliveryCompanyInTransaction(const QSqlDatabase &Connection, qint64 MasterID,
                                                                const TOrderCompanyDetails &Company)
{
    // No Announce is made; the caller's transaction decides when the change commits.
    return RunChangeDeliveryCompany(Connection, TTransactionOwner::toCaller, MasterID, Company);
}
