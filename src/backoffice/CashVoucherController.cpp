/*
 * Runs the cash voucher dialog's logic without widgets: the texts of each kind, the mapping from a
 * source entry to an account range, the account lookup and the save. ChooseSource fetches the
 * range's accounts through the accounts guard, which drops answers for choices made before the
 * last one. Save checks the input against those accounts and the working date, then posts one
 * detail line through the save guard. Close shuts both guards.
 */
#include "backoffice/CashVoucherController.h"

const TCashVoucherTexts &TCashVoucherTexts::of(TCashVoucherKind kind)
{
    // Both text sets are built once, on the first call, and returned by reference, so a caller may
    // keep the reference for the controller's life.
    static const TCashVoucherTexts increase{QStringLiteral("Increase Cash Form"),
                                            QStringLiteral("Source of Fund:"),
                                            {QStringLiteral("Choose Source of Fund"), QStringLiteral("Bank Account"),
                                             QStringLiteral("Transfer From Cash Box"), QStringLiteral("Cash Over"),
                                             QStringLiteral("Petty Cash"), QStringLiteral("Partner Loan")},
                                            QStringLiteral("Account to Credit:"),
                                            QStringLiteral("Cash Increase"),
                                            QStringLiteral("Cash increase saved successfully."),
                                            QStringLiteral("Please Choose Source Of Fund"),
                                            QStringLiteral("Please Choose Account to Credit")};
    static const TCashVoucherTexts decrease{
        QStringLiteral("Decrease Cash Form"),
        QStringLiteral("Reason of Decrease:"),
        {QStringLiteral("Choose Reason to Decrease"), QStringLiteral("Deposite Bank Account"),
         QStringLiteral("Transfer To Cash Box"), QStringLiteral("Cash Short"), QStringLiteral("Replenish Petty Cash"),
         QStringLiteral("Partner Withdrawal"), QStringLiteral("Pay For Expenses"),
         QStringLiteral("Return from Customer Difference")},
        QStringLiteral("Account to Debit:"),
        QStringLiteral("Cash Decrease"),
        QStringLiteral("Cash decrease saved successfully."),
        QStringLiteral("Please Choose Reason of Decrease"),
        QStringLiteral("Please Choose Account to Debit")};
    // Increase picks the first set; any other kind gets the decrease set.
    return kind == TCashVoucherKind::Increase ? increase : decrease;
}

// Indexes follow the SourceEntries order in of(): 1 to 5 name the same ranges for both kinds,
// while 6 (expenses) and 7 (customer differences) exist only for Decrease. Increase with 6 or 7
// therefore gives nullopt, like 0 and every other index.
std::optional<TAccountRange> TCashVoucherController::RangeOf(TCashVoucherKind kind, int sourceIndex)
{
    switch (sourceIndex) {
    case 1:
        return TAccountRanges::BankAccounts;
    case 2:
        return TAccountRanges::CashBoxes;
    case 3:
        return TAccountRanges::CashOverShort;
    case 4:
        return TAccountRanges::PettyCash;
    case 5:
        return TAccountRanges::Partners;
    case 6:
        if (kind == TCashVoucherKind::Decrease)
            return TAccountRanges::Expenses;
        break;
    case 7:
        if (kind == TCashVoucherKind::Decrease)
            return TAccountRanges::CustomerDifferences;
        break;
    default:
        break;
    }
    return std::nullopt;
}

TCashVoucherController::TCashVoucherController(TBackOfficeScope scope, TCashVoucherKind kind, TControllerPorts ports,
                                               QObject *parent)
    : QObject(parent), m_scope(std::move(scope)), m_kind(kind), m_ports(std::move(ports)),
      m_accountsGuard(new TAsyncRequestGuard(this)), m_saveGuard(new TAsyncRequestGuard(this))
{
    const QDateTime working = m_scope.Terminal.WorkingDate();
    // Without a valid working date from the terminal, today's date is used, so the date check in
    // Save always has an upper bound.
    m_workingDate = working.isValid() ? working.date() : QDate::currentDate();
}

qint64 TCashVoucherController::cashBox() const
{
    bool ok = false;
    const qint64 account = m_scope.Terminal.ThisStationCashBox.trimmed().toLongLong(&ok);
    // A blank, non-numeric or non-positive setting gives 0, which Save refuses before building the
    // voucher.
    return ok && account > 0 ? account : 0;
}

void TCashVoucherController::ChooseSource(int sourceIndex)
{
    // Whatever was asked before no longer counts: its answer is for a range that is not chosen any more.
    m_accountsGuard->abandon();
    // Cleared first so the list never shows the previous range's accounts, even when the new
    // choice has no range.
    m_accounts.clear();
    const std::optional<TAccountRange> range = RangeOf(m_kind, sourceIndex);
    if (!range) {
        // With no range there is nothing to ask; listeners learn that the list is now empty.
        emit accountsChanged();
        return;
    }
    const TRequestTicket ticket = m_accountsGuard->start();
    // Without a valid ticket the method returns with the list cleared and without any signal.
    if (!ticket.isValid())
        return;
    emit accountsLoading();
    TSimpleAccountingService::GetAccountsInRangeAsync(
        m_scope.Terminal.Tenant.RestaurantId, range->First, range->Last, m_accountsGuard->context(),
        m_accountsGuard->finishing(ticket, [this](std::optional<TAccountSelectionList> accounts, const QString &error) {
            // A failed load leaves the list empty rather than keeping old accounts; the error is
            // told after accountsChanged, so the view is already cleared when the message shows.
            m_accounts = accounts.value_or(TAccountSelectionList());
            emit accountsChanged();
            if (!error.isEmpty())
                m_ports.tell(QStringLiteral("Error loading accounts: ") + error, TMessageKind::Error);
        }));
}

void TCashVoucherController::Save(const TCashVoucherInput &input)
{
    // A second Confirm while a save runs, or any Save after Close, is ignored without a message.
    if (m_saveGuard->isBusy() || m_saveGuard->isClosed())
        return;
    const TCashVoucherTexts &t = texts();
    // The checks stop at the first refusal, so the user sees one message at a time, in the
    // dialog's field order.
    if (!RangeOf(m_kind, input.SourceIndex)) {
        m_ports.tell(t.ChooseSource);
        return;
    }
    // While a load runs the list has been cleared, so no index could be valid; the bounds check
    // also keeps the at() call below in range.
    if (isLoadingAccounts() || input.AccountIndex < 0 || input.AccountIndex >= m_accounts.size()) {
        m_ports.tell(t.ChooseAccount);
        return;
    }
    // Only amounts above a default TMoney pass.
    if (input.Amount <= TMoney()) {
        m_ports.tell(CashVoucherTexts::EnterAmount);
        return;
    }
    // An empty refusal text means the amount fits the currency's decimals; any other text is shown
    // as the reason.
    if (const QString refusal = MoneyDecimalsRefusal(input.Amount, CurrencyDecimals()); !refusal.isEmpty()) {
        m_ports.tell(refusal);
        return;
    }
    if (input.Reference.trimmed().isEmpty()) {
        m_ports.tell(CashVoucherTexts::EnterReference);
        return;
    }
    if (input.Remarks.trimmed().isEmpty()) {
        m_ports.tell(CashVoucherTexts::EnterRemarks);
        return;
    }
    // An invalid date gets the same message as a date after the working date; earlier dates are
    // allowed.
    if (!input.TransactionDate.isValid() || input.TransactionDate > m_workingDate) {
        m_ports.tell(CashVoucherTexts::DateAfterWorkingDate);
        return;
    }
    // A voucher against no cash box would post half a journal entry to account 0.
    const qint64 box = cashBox();
    if (box <= 0) {
        m_ports.tell(CashVoucherTexts::NoCashBox, TMessageKind::Error);
        return;
    }

    // The cash box goes into CashAccountID and the chosen account into the single detail line,
    // with the amount as entered.
    const TTenant &tenant = m_scope.Terminal.Tenant;
    TCashVoucher voucher;
    voucher.CustomerID = tenant.CustomerId;
    voucher.RestaurantID = tenant.RestaurantId;
    voucher.CashAccountID = box;
    voucher.CashOutletID = tenant.OutletId;
    voucher.TransactionDate = input.TransactionDate;
    voucher.TransactionKind = t.TransactionKind;
    voucher.ReferenceNumber = input.Reference.trimmed();
    voucher.Remarks = input.Remarks.trimmed();
    voucher.CreatedBy = m_scope.Terminal.LoggedIn_Waiter_Name;
    voucher.Details = {
        TVoucherDetailItem{m_accounts.at(input.AccountIndex).Account_ID, tenant.OutletId, input.Amount, QString()}};

    // The ticket is taken only after every check has passed, so a refused input never marks the
    // guard busy.
    const TRequestTicket ticket = m_saveGuard->start();
    if (!ticket.isValid())
        return;
    // On error the callback tells it and stops; on success it tells the kind's Saved text and then
    // emits saved.
    auto done = m_saveGuard->finishing(ticket, [this](const QString &error) {
        if (!error.isEmpty()) {
            m_ports.tell(QStringLiteral("Failed: ") + error, TMessageKind::Error);
            return;
        }
        m_ports.tell(texts().Saved);
        emit saved();
    });
    // Only the service call differs between the kinds; TransactionKind has already been taken from
    // texts().
    if (m_kind == TCashVoucherKind::Increase)
        TSimpleAccountingService::CreateIncreaseVoucherAsync(voucher, m_saveGuard->context(), std::move(done));
    else
        TSimpleAccountingService::CreateDecreaseVoucherAsync(voucher, m_saveGuard->context(), std::move(done));
}

void TCashVoucherController::Close()
{
    // With the save guard closed, any later Save returns at once.
    m_accountsGuard->close();
    m_saveGuard->close();
}
