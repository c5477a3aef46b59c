/*
 * Lists the restaurant's fees that suit an order, keeps the fees applied to it and converts them
 * to and from the order's stored Extra_Fees_Json document, holding the extra-fees dialog's logic
 * without widgets. The free functions load fee definitions from RestaurantFees, read and write the
 * document and give the list and grid texts, while TFeesIntakeController holds the dialog's state.
 * InitializeOrderContext must come before Start, which loads the offered fees through the reader,
 * reads the stored fees and recalculates. Every later change to the applied list goes through
 * Recalculate, which emits changed. Confirm sets the result JSON and total that the caller reads.
 */
#include "screens/FeesIntakeController.h"

#include "api/CorvaneJsonSafe.h"
#include "core/SqlStatement.h"
#include "core/Tenant.h"
#include "orders/FeeCalculatorHelperUnit.h"
#include "orders/OrderOperationRecords.h"

namespace {

// {RESTAURANT} is replaced by TenantFilter::Sql with the tenant's restaurant condition. Rows come
// in Display_Order with Fee_ID breaking ties, which is the order the dialog lists them. The two
// Apply_On columns are read only for filtering and are not kept in the definition.
const QString AvailableFeesSql = QStringLiteral(
    "SELECT Fee_ID, Fee_Name_PL, Fee_Name_SL, Calculation_Method, Amount, Percentage, Price_Includes_VAT, "
    "Tax_Category, Tax_Rate_Source, Tax_Percentage, Tax_Exemption_Reason_Code, Tax_Exemption_Reason, Account_ID, "
    "Unique_Per_Order, Apply_On_Order_Types, Apply_On_Outlets FROM RestaurantFees "
    "WHERE {RESTAURANT} AND isActive = 1 ORDER BY Display_Order, Fee_ID");

QString amountText(TMoney value)
{
    // The mask groups thousands and shows two to three decimals, so the list and grid show 1250.5
    // as "1,250.50".
    return FormatMoneyMask(value, u"#,##0.00#");
}

// Reads an id member as trimmed decimal text; anything that is not a whole number gives 0 rather
// than failing the entry.
qint64 idOf(const TJson &value)
{
    bool ok = false;
    const qint64 id = CorvaneJsonSafe::MemberText(value).trimmed().toLongLong(&ok);
    return ok ? id : 0;
}

} // namespace

// Each row must pass FeeAppliesTo twice, once for the order kind and once for the station's
// outlet; a row failing either is skipped. A database error is not caught here, and Start catches
// it.
QList<TAvailableFeeDef> LoadAvailableFees(const TTerminalScope &scope, int OrderKind)
{
    QList<TAvailableFeeDef> fees;
    TSqlStatement q(scope.Connection, TenantFilter::Sql(AvailableFeesSql),
                    TenantFilter::RestaurantParameters(scope.Tenant));
    q.exec();
    while (q.next()) {
        if (!FeeAppliesTo(q.text(QStringLiteral("Apply_On_Order_Types")), OrderKind) ||
            !FeeAppliesTo(q.text(QStringLiteral("Apply_On_Outlets")), scope.Tenant.OutletId))
            continue;
        TAvailableFeeDef f;
        f.FeeID = q.largeInt(QStringLiteral("Fee_ID"));
        f.FeeNamePL = q.text(QStringLiteral("Fee_Name_PL"));
        f.FeeNameSL = q.text(QStringLiteral("Fee_Name_SL"));
        f.CalculationMethod = q.text(QStringLiteral("Calculation_Method"));
        f.Amount = q.money(QStringLiteral("Amount"));
        f.Percentage = q.percentage(QStringLiteral("Percentage"));
        f.PriceIncludesVAT = q.flag(QStringLiteral("Price_Includes_VAT"));
        f.TaxCategory = q.text(QStringLiteral("Tax_Category"));
        f.TaxRateSource = q.text(QStringLiteral("Tax_Rate_Source"));
        f.TaxPercentage = q.percentage(QStringLiteral("Tax_Percentage"));
        f.TaxExemptionReasonCode = q.text(QStringLiteral("Tax_Exemption_Reason_Code"));
        f.TaxExemptionReason = q.text(QStringLiteral("Tax_Exemption_Reason"));
        f.AccountID = q.largeInt(QStringLiteral("Account_ID"));
        f.UniquePerOrder = q.flag(QStringLiteral("Unique_Per_Order"));
        fees.append(f);
    }
    return fees;
}

// An entry that is not an object is skipped. A member that is missing keeps the default of
// TAppliedFeeEntry, so an entry with no qty has Qty 1.
QList<TAppliedFeeEntry> ReadExtraFeesJson(const QString &ExtraFeesJson, bool *damaged)
{
    QList<TAppliedFeeEntry> entries;
    if (damaged)
        *damaged = false;
    // Blank or whitespace-only text means an order without fees, not a damaged one.
    if (ExtraFeesJson.trimmed().isEmpty())
        return entries;
    const std::optional<TJson> doc = CorvaneJsonSafe::ParseJson(ExtraFeesJson);
    const TJson *fees = doc && doc->is_object() ? JsonFind(*doc, "fees") : nullptr;
    // A non-empty refusal from ExtraFeesRefusal on the whole text counts as damage, just as an
    // unparsable document or a missing fees array does, and all fees are dropped together.
    if (!fees || !fees->is_array() || !ExtraFeesRefusal(ExtraFeesJson).isEmpty()) {
        if (damaged)
            *damaged = true;
        return entries;
    }
    for (const TJson &f : *fees) {
        if (!f.is_object())
            continue;
        TAppliedFeeEntry e;
        // A member that is missing or null leaves the field as it was.
        auto text = [&f](const char *name, QString &out) {
            if (f.contains(name) && !f[name].is_null())
                out = CorvaneJsonSafe::MemberText(f[name]);
        };
        // Only the text "true", in any case, gives true; a present member with any other value
        // gives false.
        auto flag = [&f](const char *name, bool &out) {
            if (f.contains(name))
                out = CorvaneJsonSafe::MemberText(f[name]).compare(u"true", Qt::CaseInsensitive) == 0;
        };
        if (f.contains("feeId"))
            e.Def.FeeID = idOf(f["feeId"]);
        if (f.contains("accountId"))
            e.Def.AccountID = idOf(f["accountId"]);
        text("feeNamePL", e.Def.FeeNamePL);
        text("feeNameSL", e.Def.FeeNameSL);
        text("calculationMethod", e.Def.CalculationMethod);
        text("taxCategory", e.Def.TaxCategory);
        text("taxRateSource", e.Def.TaxRateSource);
        text("taxExemptionReasonCode", e.Def.TaxExemptionReasonCode);
        text("taxExemptionReason", e.Def.TaxExemptionReason);
        // An amount or percentage that cannot be parsed becomes zero instead of failing the entry.
        if (f.contains("amount"))
            e.Def.Amount = TMoney::parse(CorvaneJsonSafe::GetDecimalText(f, "amount")).value_or(TMoney());
        if (f.contains("percentage"))
            e.Def.Percentage =
                TPercentage::parse(CorvaneJsonSafe::GetDecimalText(f, "percentage")).value_or(TPercentage());
        if (f.contains("resolvedTaxPercentage"))
            e.Def.TaxPercentage =
                TPercentage::parse(CorvaneJsonSafe::GetDecimalText(f, "resolvedTaxPercentage")).value_or(TPercentage());
        flag("priceIncludesVat", e.Def.PriceIncludesVAT);
        flag("uniquePerOrder", e.Def.UniquePerOrder);
        if (f.contains("qty")) {
            bool ok = false;
            const int qty = CorvaneJsonSafe::MemberText(f["qty"]).trimmed().toInt(&ok);
            // An unparsable qty falls back to 1 and a qty below 1 is raised to 1, so "0" and "-3"
            // both read as 1.
            e.Qty = ok ? qMax(1, qty) : 1;
        }
        // For an external fee the stored amount is the one typed when it was added, and
        // Recalculate and BuildExtraFeesJson use ExternalAmount for such fees.
        e.ExternalAmount = e.Def.Amount;
        entries.append(e);
    }
    return entries;
}

QString BuildExtraFeesJson(const QList<TAppliedFeeEntry> &entries)
{
    QList<TExtraFeeEntry> fees;
    for (const TAppliedFeeEntry &e : entries) {
        TExtraFeeEntry f;
        f.FeeId = e.Def.FeeID;
        f.FeeNamePL = e.Def.FeeNamePL;
        f.FeeNameSL = e.Def.FeeNameSL;
        f.CalculationMethod = e.Def.CalculationMethod;
        // External fees store the typed amount; other fees store their configured amount.
        f.Amount = e.Def.isExternal() ? e.ExternalAmount : e.Def.Amount;
        f.Percentage = e.Def.Percentage;
        f.PriceIncludesVat = e.Def.PriceIncludesVAT;
        f.TaxCategory = e.Def.TaxCategory;
        f.TaxRateSource = e.Def.TaxRateSource;
        f.ResolvedTaxPercentage = e.Def.TaxPercentage;
        // A blank or whitespace-only exemption code or reason is written as a null QString instead
        // of the blank text.
        f.TaxExemptionReasonCode =
            e.Def.TaxExemptionReasonCode.trimmed().isEmpty() ? QString() : e.Def.TaxExemptionReasonCode;
        f.TaxExemptionReason = e.Def.TaxExemptionReason.trimmed().isEmpty() ? QString() : e.Def.TaxExemptionReason;
        f.AccountId = e.Def.AccountID;
        f.UniquePerOrder = e.Def.UniquePerOrder;
        f.Qty = e.Qty;
        f.AmountExcludingVat = e.AmountExcludingVAT;
        f.VatAmount = e.VATAmount;
        f.AmountIncludingVat = e.AmountIncludingVAT;
        fees.append(f);
    }
    // Hands the converted entries to the BuildExtraFeesJson overload that takes TExtraFeeEntry,
    // which writes the document itself.
    return BuildExtraFeesJson(fees);
}

QString FeeComboText(const TAvailableFeeDef &fee)
{
    // A percentage fee shows its rate in the parentheses, an external fee shows "(External)" and
    // any other fee shows its fixed amount through amountText.
    if (fee.isPercentage())
        return QStringLiteral("%1 (%2%)").arg(fee.FeeNamePL, fee.Percentage.toString(2));
    if (fee.isExternal())
        return QStringLiteral("%1 (External)").arg(fee.FeeNamePL);
    return QStringLiteral("%1 (%2)").arg(fee.FeeNamePL, amountText(fee.Amount));
}

QString FeeMethodText(const TAppliedFeeEntry &entry)
{
    if (entry.Def.isPercentage())
        return QStringLiteral("%1%").arg(entry.Def.Percentage.toString(2));
    if (entry.Def.isExternal())
        return QStringLiteral("Ext (%1)").arg(amountText(entry.ExternalAmount));
    return QStringLiteral("Fixed (%1)").arg(amountText(entry.Def.Amount));
}

// ---------------------------------------------------------------------------------------------------

TFeesIntakeController::TFeesIntakeController(const TTerminalScope &scope, TControllerPorts ports,
                                             TAvailableFeesReader reader, QObject *parent)
    : QObject(parent), m_scope(scope), m_ports(std::move(ports)), m_reader(std::move(reader))
{
    // With no reader injected, the controller queries the database with the scope it was given.
    if (!m_reader)
        m_reader = [scope](int OrderKind) { return LoadAvailableFees(scope, OrderKind); };
}

void TFeesIntakeController::InitializeOrderContext(int OrderKind, TMoney ItemsGross, TMoney Discount,
                                                   const QString &ExtraFeesJson)
{
    // Start reads the order kind and the stored document from here, and the results from an
    // earlier Confirm are cleared.
    m_orderKind = OrderKind;
    m_itemsGross = ItemsGross;
    m_discount = Discount;
    m_storedJson = ExtraFeesJson;
    m_resultJson.clear();
    m_resultValue = TMoney();
}

void TFeesIntakeController::Start()
{
    try {
        // If loading fails, the dialog still opens with no offered fees after the error is told,
        // and the stored fees are still read.
        m_available = m_reader(m_orderKind);
    } catch (const EDatabaseError &e) {
        m_available.clear();
        m_ports.tell(e.message(), TMessageKind::Error);
    }
    m_applied = ReadExtraFeesJson(m_storedJson, &m_damaged);
    // A document that cannot be read must not vanish unnoticed: the order still carries it.
    if (m_damaged)
        m_ports.tell(FeesMessages::DamagedWarning, TMessageKind::Error);
    // Recalculate and then Choose each emit changed. Choose picks the first offered fee, or none
    // when the list is empty.
    m_selected = -1;
    Recalculate();
    Choose(m_available.isEmpty() ? -1 : 0);
}

TMoney TFeesIntakeController::ItemsNet() const
{
    // A discount larger than the items never gives a negative net: 10.00 gross with 12.00 discount
    // gives 0.
    const TMoney net = m_itemsGross - m_discount;
    return net.isNegative() ? TMoney() : net;
}

void TFeesIntakeController::Choose(int index)
{
    // Any index outside the offered list clears the choice to -1.
    m_chosen = index >= 0 && index < m_available.size() ? index : -1;
    // An external fee pre-fills the input with its configured amount in "0.00#" form. Every other
    // fee, and no choice, pre-fills a quantity of "1".
    m_inputText = m_chosen >= 0 && m_available.at(m_chosen).isExternal()
                      ? FormatMoneyMask(m_available.at(m_chosen).Amount, u"0.00#")
                      : QStringLiteral("1");
    emit changed();
}

QString TFeesIntakeController::InputLabel() const
{
    return m_chosen >= 0 && m_available.at(m_chosen).isExternal() ? QStringLiteral("Amount:") : QStringLiteral("Qty:");
}

bool TFeesIntakeController::InputEnabled() const
{
    if (m_chosen < 0)
        return false;
    const TAvailableFeeDef &f = m_available.at(m_chosen);
    // A fixed or percentage fee that is unique per order always has quantity 1, so its input is
    // disabled. An external fee always needs an amount.
    return f.isExternal() || !f.UniquePerOrder;
}

bool TFeesIntakeController::Add(const QString &typed)
{
    if (m_chosen < 0)
        return false;
    const TAvailableFeeDef &def = m_available.at(m_chosen);
    const QString text = typed.trimmed();
    int qty = 1;
    TMoney amount = def.Amount;
    // The calculator would count a negative setting as 0 and add a fee of nothing without a word.
    if (def.isPercentage() ? def.Percentage.isNegative() : !def.isExternal() && def.Amount.isNegative()) {
        m_ports.tell(FeesMessages::NegativeSetting.arg(def.FeeNamePL), TMessageKind::Error);
        return false;
    }
    if (def.isExternal()) {
        // Only the "." the terminal formats with: "1,250" is neither 1250 nor 1.25.
        const std::optional<TMoney> value = TMoney::parse(text);
        // Zero and negative amounts are refused, and so is text that does not parse.
        if (!value || *value <= TMoney()) {
            m_ports.tell(FeesMessages::InvalidAmount, TMessageKind::Error);
            return false;
        }
        // The amount must not have more decimals than the currency allows, and
        // MoneyDecimalsRefusal gives the message.
        if (const QString refusal = MoneyDecimalsRefusal(*value, m_scope.Currency_Decimals); !refusal.isEmpty()) {
            m_ports.tell(refusal, TMessageKind::Error);
            return false;
        }
        amount = *value;
    } else if (!def.UniquePerOrder) {
        bool ok = false;
        qty = text.toInt(&ok);
        if (!ok || qty < 1) {
            m_ports.tell(FeesMessages::InvalidQuantity, TMessageKind::Error);
            return false;
        }
    }
    int existing = -1;
    // Looks for an applied entry with the same FeeID; if there are several, the last one is found.
    for (int i = 0; i < m_applied.size(); ++i)
        if (m_applied.at(i).Def.FeeID == def.FeeID)
            existing = i;
    if (existing >= 0 && def.UniquePerOrder) {
        m_ports.tell(FeesMessages::UniqueApplied.arg(def.FeeNamePL), TMessageKind::Error);
        return false;
    }
    // Example: an entry at qty 998 plus a typed 2 gives total 1000, which is checked against
    // MaxItemQuantity before anything changes.
    const int total = (existing >= 0 ? m_applied.at(existing).Qty : 0) + qty;
    if (qty > MaxItemQuantity || total > MaxItemQuantity) {
        m_ports.tell(FeesMessages::QuantityRange, TMessageKind::Error);
        return false;
    }
    if (existing >= 0) {
        // Adding to an existing external entry adds one to its quantity and replaces its amount
        // with the new one, so qty 2 at 5.00 plus 7.00 becomes qty 3 at 7.00.
        m_applied[existing].Qty = total;
        if (def.isExternal())
            m_applied[existing].ExternalAmount = amount;
    } else {
        TAppliedFeeEntry e;
        e.Def = def;
        e.Qty = qty;
        e.ExternalAmount = amount;
        m_applied.append(e);
    }
    Recalculate();
    return true;
}

void TFeesIntakeController::Select(int entry)
{
    // Any index outside the applied list clears the selection to -1.
    m_selected = entry >= 0 && entry < m_applied.size() ? entry : -1;
    emit changed();
}

bool TFeesIntakeController::CanIncreaseQty() const
{
    // Quantity buttons are off for unique fees, and the quantity stays between 1 and
    // MaxItemQuantity.
    return m_selected >= 0 && !m_applied.at(m_selected).Def.UniquePerOrder &&
           m_applied.at(m_selected).Qty < MaxItemQuantity;
}

bool TFeesIntakeController::CanDecreaseQty() const
{
    return m_selected >= 0 && !m_applied.at(m_selected).Def.UniquePerOrder && m_applied.at(m_selected).Qty > 1;
}

void TFeesIntakeController::IncreaseQty()
{
    if (!CanIncreaseQty())
        return;
    ++m_applied[m_selected].Qty;
    Recalculate();
}

void TFeesIntakeController::DecreaseQty()
{
    if (!CanDecreaseQty())
        return;
    --m_applied[m_selected].Qty;
    Recalculate();
}

void TFeesIntakeController::Remove()
{
    if (m_selected < 0)
        return;
    // After the last entry is removed the selection moves up one row; removing the only entry
    // leaves -1.
    m_applied.removeAt(m_selected);
    if (m_selected >= m_applied.size())
        m_selected = int(m_applied.size()) - 1;
    Recalculate();
}

TMoney TFeesIntakeController::TotalExtraFees() const
{
    // Sums the amounts including VAT from the last Recalculate, so it is current only after a
    // change has gone through Recalculate.
    TMoney sum;
    for (const TAppliedFeeEntry &e : m_applied)
        sum += e.AmountIncludingVAT;
    return sum;
}

bool TFeesIntakeController::Confirm()
{
    // When the stored document was damaged, saying no keeps the dialog open and leaves the results
    // unset, so the order keeps its old text.
    if (m_damaged && !m_ports.ask(FeesMessages::ReplaceDamaged))
        return false;
    m_resultValue = TotalExtraFees();
    m_resultJson = BuildExtraFeesJson(m_applied);
    return true;
}

void TFeesIntakeController::Recalculate()
{
    // Every fee is calculated against the same items gross, discount, sales VAT rate and currency
    // decimals.
    const TFeeCalcContext context{m_itemsGross, m_discount, m_scope.Sales_VAT_Percentage, m_scope.Currency_Decimals};
    for (TAppliedFeeEntry &e : m_applied) {
        TFeeRule rule;
        rule.CalculationMethod = e.Def.CalculationMethod;
        rule.ConfiguredAmount = e.Def.isExternal() ? e.ExternalAmount : e.Def.Amount;
        rule.Percentage = e.Def.Percentage;
        rule.PriceIncludesVAT = e.Def.PriceIncludesVAT;
        rule.TaxCategory = e.Def.TaxCategory;
        rule.TaxRateSource = e.Def.TaxRateSource;
        rule.ConfiguredTaxPercentage = e.Def.TaxPercentage;
        const TFeeCalcResult r = CalculateFeeForQuantity(rule, context, e.Qty);
        // The resolved rate is written back into Def.TaxPercentage, so the next recalculation
        // passes the resolved rate in as the configured one, and BuildExtraFeesJson writes it as
        // resolvedTaxPercentage.
        e.Def.TaxPercentage = r.TaxPercentage;
        e.AmountExcludingVAT = r.AmountExcludingVAT;
        e.VATAmount = r.VATAmount;
        e.AmountIncludingVAT = r.AmountIncludingVAT;
    }
    // Keeps the selection in range when the applied list has shrunk.
    if (m_selected >= m_applied.size())
        m_selected = -1;
    emit changed();
}
