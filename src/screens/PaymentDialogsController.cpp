/*
 * Backs the close and split payment dialogs with logic that uses no widgets. A tender index picks
 * an account list through TTenderAccountChoice, which reads the chart through a reader that can be
 * swapped in and reports failures through the ports. TCloseTableController handles one payment
 * with the customer's cash and change. TSplitPaymentController keeps payment rows whose sum, taken
 * from the total, gives the balance. Both start with Start, which resets their amounts and selects
 * the card tender, and the setters that move the tender, account or amounts emit changed() so the
 * dialog redraws.
 */
#include "screens/PaymentDialogsController.h"

#include "core/SqlStatement.h"
#include "core/Tenant.h"

namespace PaymentTenders {
// The list order matches the *Index constants; text() and TenderAccounts' range check both depend
// on it.
QStringList all()
{
    return {Card, Cash, OnlinePayment, CreditCustomers, Complimentary};
}
QString text(int tender)
{
    const QStringList tenders = all();
    // An index out of range, including -1 before any tender is chosen, yields empty text.
    return tender >= 0 && tender < tenders.size() ? tenders.at(tender) : QString();
}
} // namespace PaymentTenders

namespace {

// Payments already stored for the order, oldest first; TenantFilter::Sql handles the {TENANT}
// placeholder, and TenantFilter::Parameters adds its values next to Master_ID.
const QString EarlierPaymentsSql =
    QStringLiteral("SELECT Account_ID, Account_Name, Order_PayOption, Amount FROM OrdersPayments "
                   "WHERE {TENANT} AND Master_ID = :Master_ID ORDER BY Payment_ID ASC");

// Cash has no case because TenderAccounts narrows it to the station's box itself; other indexes
// fall to a default-constructed range.
TAccountRange rangeOf(int tender)
{
    switch (tender) {
    case PaymentTenders::CardIndex:
        return TAccountRanges::CardTenders;
    case PaymentTenders::OnlinePaymentIndex:
        return TAccountRanges::OnlinePayment;
    case PaymentTenders::CreditCustomersIndex:
        return TAccountRanges::CreditCustomers;
    case PaymentTenders::ComplimentaryIndex:
        return TAccountRanges::Complimentary;
    default:
        return {};
    }
}

// An empty reader means the database one; the lambda captures its own copy of the scope, so it
// does not depend on the caller's object.
TAccountsReader defaultReader(const TTerminalScope &scope, TAccountsReader reader)
{
    if (reader)
        return reader;
    return [scope](TAccountRange range) { return AccountsRepo::inRange(scope, range); };
}

// The tender's accounts, a database failure told and giving none.
TAccountRows loadAccounts(const TTerminalScope &scope, int tender, const TAccountsReader &reader,
                          const TControllerPorts &ports)
{
    // Set only for the cash tender when the station setting gives no box; the message is told, but
    // the empty list is still returned.
    bool cashBoxMissing = false;
    try {
        TAccountRows rows = TenderAccounts(scope, tender, reader, &cashBoxMissing);
        if (cashBoxMissing)
            ports.tell(PaymentMessages::ConfigureCashBox, TMessageKind::Error);
        return rows;
    } catch (const EDatabaseError &e) {
        ports.tell(e.message(), TMessageKind::Error);
        return {};
    }
}

} // namespace

qint64 StationCashBoxAccount(const QString &ThisStationCashBox)
{
    bool ok = false;
    // Trimmed before parsing: " 42 " gives 42, while "42a", "", "0" or "-3" all give 0, which
    // TenderAccounts treats as no cash box.
    const qint64 id = ThisStationCashBox.trimmed().toLongLong(&ok);
    return ok && id > 0 ? id : 0;
}

TAccountRows TenderAccounts(const TTerminalScope &scope, int tender, const TAccountsReader &reader,
                            bool *cashBoxMissing)
{
    if (cashBoxMissing)
        *cashBoxMissing = false;
    if (tender < 0 || tender >= PaymentTenders::all().size())
        return {};
    // Each tender other than cash lists its whole range; cash is narrowed below to the one box.
    if (tender != PaymentTenders::CashIndex)
        return reader(rangeOf(tender));
    const qint64 cashBox = StationCashBoxAccount(scope.ThisStationCashBox);
    if (cashBox == 0) {
        if (cashBoxMissing)
            *cashBoxMissing = true;
        return {};
    }
    // The station chose its cash box from the whole range, so its name is looked up there; a box the chart
    // no longer lists keeps its number as its name rather than losing the payment's account.
    for (const TAccountRow &row : reader(TAccountRange{cashBox, cashBox}))
        if (row.Account_ID == cashBox)
            return {row};
    return {TAccountRow{cashBox, QString::number(cashBox)}};
}

// Blank text resolves to nothing. Otherwise the current row wins if its trimmed name matches
// exactly, with case counted. Failing that, a single match that ignores case wins. Example: with
// rows "Ali" and "ali", current index 0 and typed "Ali" gives 0; with current index -1 the two
// matches that ignore case give -1.
int ResolveAccountText(const TAccountRows &rows, int currentIndex, const QString &typed)
{
    const QString text = typed.trimmed();
    if (text.isEmpty())
        return -1;
    if (currentIndex >= 0 && currentIndex < rows.size() && rows.at(currentIndex).Account_Name.trimmed() == text)
        return currentIndex;
    int found = -1;
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).Account_Name.trimmed().compare(text, Qt::CaseInsensitive) != 0)
            continue;
        if (found >= 0)
            return -1; // two customers of that name: the text does not say which
        found = i;
    }
    return found;
}

QString TipRefusal(TMoney tip, int currencyDecimals)
{
    // The sign is checked before the decimals, so -0.005 is refused as negative, not as too fine.
    if (tip.isNegative())
        return PaymentMessages::NegativeTip;
    return MoneyDecimalsRefusal(tip, currencyDecimals);
}

QString PaymentAmountText(TMoney value)
{
    return FormatMoneyMask(value, u"#,##0.00#");
}

int DecimalsFor(TMoney value, int currencyDecimals)
{
    // Example with currency decimals 2: 10.50 equals its rounding to two places and gives 2, while
    // 10.505 does not and gives 3.
    return RoundMoney(value, 2) != value ? 3 : currencyDecimals;
}

// ---------------------------------------------------------------------------------------------------

TTenderAccountChoice::TTenderAccountChoice(const TTerminalScope &scope, const TControllerPorts &ports,
                                           TAccountsReader reader)
    : m_scope(scope), m_ports(ports), m_reader(defaultReader(scope, std::move(reader)))
{}

void TTenderAccountChoice::SelectTender(int tender)
{
    // Choosing a tender discards typed text and reloads the list; the first account is
    // preselected, or -1 when the list is empty.
    m_tender = tender;
    m_typed = false;
    m_typedAccount.clear();
    m_accounts = loadAccounts(m_scope, tender, m_reader, m_ports);
    m_accountIndex = m_accounts.isEmpty() ? -1 : 0;
}

void TTenderAccountChoice::SelectAccount(int index)
{
    // An index out of range clears the choice instead of keeping the previous one; picking from
    // the list also stops using the typed text.
    m_accountIndex = index >= 0 && index < m_accounts.size() ? index : -1;
    m_typed = false;
}

void TTenderAccountChoice::SetAccountText(const QString &typed)
{
    // The text is not matched here; ChosenAccount matches it when asked, against the list loaded
    // at that time.
    m_typed = true;
    m_typedAccount = typed;
}

int TTenderAccountChoice::ChosenAccount() const
{
    // The tender is checked first, so a missing method gets its own message before the account
    // one.
    if (m_tender < 0 || m_tender >= PaymentTenders::all().size()) {
        m_ports.tell(PaymentMessages::ChooseMethod, TMessageKind::Error);
        return -1;
    }
    const int account = m_typed ? ResolveAccountText(m_accounts, m_accountIndex, m_typedAccount) : m_accountIndex;
    if (account < 0 || account >= m_accounts.size()) {
        m_ports.tell(PaymentMessages::ChooseAccount, TMessageKind::Error);
        return -1;
    }
    return account;
}

// ---------------------------------------------------------------------------------------------------

TCloseTableController::TCloseTableController(const TTerminalScope &scope, TControllerPorts ports,
                                             TAccountsReader reader, QObject *parent)
    : QObject(parent), m_scope(scope), m_ports(std::move(ports)), m_choice(scope, m_ports, std::move(reader))
{}

void TCloseTableController::Start(TMoney Total, TMoney RegisteredTip)
{
    m_total = Total;
    m_registeredTip = RegisteredTip;
    // The previous result is cleared, so Result() stays empty until this run confirms.
    m_result = {};
    // The cash field's decimals follow the total: a total of 12.345 lets it take three decimals
    // even in a currency with two.
    m_cashDecimals = DecimalsFor(Total, m_scope.Currency_Decimals);
    // Card is preselected through the same path as a user's tender change, so cash and change are
    // reset with it.
    SelectTender(PaymentTenders::CardIndex);
}

void TCloseTableController::SelectTender(int tender)
{
    // Each tender change restarts the cash at the total with no change owed.
    m_customerCash = m_total;
    m_change = TMoney();
    m_choice.SelectTender(tender);
    emit changed();
}

void TCloseTableController::SelectAccount(int index)
{
    m_choice.SelectAccount(index);
    emit changed();
}

void TCloseTableController::SetCustomerCash(TMoney typed)
{
    // Example: typed 20.1234 is kept as 20.123, which is finer than hundredths and widens the
    // field to three decimals; nothing narrows it back during this run.
    m_customerCash = RoundMoney(typed, 3);
    if (RoundMoney(m_customerCash, 2) != m_customerCash)
        m_cashDecimals = 3;
    // The change may go negative while typing; Confirm refuses cash below the total for the cash
    // tender.
    m_change = m_customerCash - m_total;
    emit changed();
}

bool TCloseTableController::Confirm()
{
    const int account = m_choice.ChosenAccount();
    if (account < 0)
        return false;
    if (Tender() == PaymentTenders::CashIndex) {
        // Rounded again at confirm time, so the cash is always compared at three decimals.
        const TMoney cash = RoundMoney(m_customerCash, 3);
        if (cash < m_total) {
            m_ports.tell(PaymentMessages::CashBelowTotal, TMessageKind::Error);
            return false;
        }
        m_customerCash = cash;
        m_change = cash - m_total;
    }
    // The confirmed entry becomes the current one, which matters when it was found from typed
    // text.
    m_choice.KeepAccount(account);
    m_result.Pay_Option = PaymentTenders::text(Tender());
    m_result.Pay_Account_ID = Accounts().at(account).Account_ID;
    m_result.Pay_Account_Name = Accounts().at(account).Account_Name;
    m_result.Customer_Cash = m_customerCash;
    m_result.Change = m_change;
    emit changed();
    return true;
}

// ---------------------------------------------------------------------------------------------------

TSplitPaymentRows ReadEarlierPayments(const TTerminalScope &scope, qint64 MasterID)
{
    TSplitPaymentRows rows;
    // A master id of 0 or less, or a closed connection, gives no earlier payments and runs no
    // query.
    if (MasterID <= 0 || !scope.Connection.isOpen())
        return rows;
    TSqlStatement q(
        scope.Connection, TenantFilter::Sql(EarlierPaymentsSql),
        TenantFilter::Parameters(scope.Tenant, {TDatabaseParameter::LargeInt(QStringLiteral("Master_ID"), MasterID)}));
    q.exec();
    // Every stored row is marked PrePaid, which sets it apart from the Debit rows that Add
    // creates.
    while (q.next())
        rows.append({q.largeInt(QStringLiteral("Account_ID")), q.text(QStringLiteral("Account_Name")),
                     QStringLiteral("PrePaid"), q.money(QStringLiteral("Amount")),
                     q.text(QStringLiteral("Order_PayOption"))});
    return rows;
}

TMoney TSplitPaymentController::MaxAmount()
{
    // The cap on one row's amount, 999999999.999, parsed from text.
    return *TMoney::parse(u"999999999.999");
}

TSplitPaymentController::TSplitPaymentController(const TTerminalScope &scope, TControllerPorts ports,
                                                 TAccountsReader reader, TEarlierPaymentsReader earlier,
                                                 QObject *parent)
    : QObject(parent), m_scope(scope), m_ports(std::move(ports)), m_choice(scope, m_ports, std::move(reader)),
      m_earlier(std::move(earlier))
{
    // Same default as the accounts reader: the lambda holds its own copy of the scope.
    if (!m_earlier)
        m_earlier = [scope](qint64 MasterID) { return ReadEarlierPayments(scope, MasterID); };
}

void TSplitPaymentController::Start(qint64 MasterID, TMoney Total, TMoney RegisteredTip)
{
    m_total = Total;
    m_registeredTip = RegisteredTip;
    m_rows.clear();
    m_existing = 0;
    // A failed read is told and leaves no earlier rows, so new rows must pay the whole total.
    if (MasterID > 0) {
        try {
            m_rows = m_earlier(MasterID);
            // The count marks where the earlier rows end; CanRemove and NewPayments use it to keep
            // them.
            m_existing = int(m_rows.size());
        } catch (const EDatabaseError &e) {
            m_ports.tell(e.message(), TMessageKind::Error);
        }
    }
    // The balance is computed before the tender is chosen, so the amount field's decimals already
    // follow it.
    Recompute();
    SelectTender(PaymentTenders::CardIndex);
}

void TSplitPaymentController::SelectTender(int tender)
{
    m_choice.SelectTender(tender);
    emit changed();
}

void TSplitPaymentController::SelectAccount(int index)
{
    m_choice.SelectAccount(index);
    emit changed();
}

TMoney TSplitPaymentController::PaymentsTotal() const
{
    TMoney sum;
    for (const TSplitPaymentRow &row : m_rows)
        sum += row.Amount;
    return sum;
}

bool TSplitPaymentController::AddEnabled() const
{
    return AccountsEnabled() && m_balance > TMoney();
}

// One rule for the button and for "Confirm": at least two rows, so that a single payment goes through the
// close dialog instead.
bool TSplitPaymentController::ConfirmEnabled() const
{
    return m_total > TMoney() && m_balance.isZero() && m_rows.size() > 1;
}

bool TSplitPaymentController::Add(TMoney amount)
{
    const int account = m_choice.ChosenAccount();
    if (account < 0)
        return false;
    // Example with a currency of two decimals and a balance of 30.00: 0 or 1000000000 fails the
    // range, 10.0001 fails the three-decimal check, 10.005 fails the currency check, 35 exceeds
    // the balance, and 10.50 is added.
    if (amount <= TMoney() || amount > MaxAmount()) {
        m_ports.tell(PaymentMessages::AmountRange, TMessageKind::Error);
        return false;
    }
    const TMoney rounded = RoundMoney(amount, 3);
    if (rounded != amount || rounded <= TMoney()) {
        m_ports.tell(PaymentMessages::AmountDecimals, TMessageKind::Error);
        return false;
    }
    // Within those three, no finer than the field shows: the currency's decimals, or three for a balance that
    // needs them.
    if (const QString refusal = MoneyDecimalsRefusal(rounded, AmountDecimals()); !refusal.isEmpty()) {
        m_ports.tell(refusal, TMessageKind::Error);
        return false;
    }
    if (rounded > m_balance) {
        m_ports.tell(PaymentMessages::AmountAboveBalance, TMessageKind::Error);
        return false;
    }
    m_choice.KeepAccount(account);
    m_rows.append({Accounts().at(account).Account_ID, Accounts().at(account).Account_Name, QStringLiteral("Debit"),
                   rounded, PaymentTenders::text(Tender())});
    Recompute();
    return true;
}

bool TSplitPaymentController::Remove(int row)
{
    // Earlier payments and indexes out of range are refused, but the balance is recomputed and
    // changed() emitted either way.
    const bool removed = CanRemove(row);
    if (removed)
        m_rows.removeAt(row);
    Recompute();
    return removed;
}

void TSplitPaymentController::Recompute()
{
    // Add refuses amounts above the balance, so only earlier payments larger than the total can
    // make it negative, which turns AddEnabled off.
    m_balance = m_total - PaymentsTotal();
    emit changed();
}
