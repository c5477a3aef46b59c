/*
 * Backs the credit customers screen and its payment dialog. The rule functions trim and check the
 * details, check a payment and find a payment method's accounts; TCustomerPaymentController keeps
 * the dialog's chosen method and account. TCreditCustomersController loads the list from the back
 * office through one request guard, where the newest load replaces a running one, keeps the
 * current row of the filtered view, and sends creates, changes and payments through a second
 * guard. After a create or change succeeds it writes the customer's receivable account in the
 * local chart of accounts and reloads the list on that customer.
 */
#include "backoffice/CreditCustomersController.h"

#include "backoffice/CreditPaymentWrite.h"
#include "core/DbTransaction.h"
#include "core/LiteralFilterProxyModel.h"
#include "core/RecordsetTableModel.h"
#include "core/SqlStatement.h"
#include "core/Tenant.h"
#include "core/TerminalConstants.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCreditCustomers, "pelvoro.backoffice.credit")

namespace {

// The receivable account of a new customer. The name takes the column's full width: the account is the
// customer's for good and the later renames write the same width.
const char *const Comm_InsertLocal =
    "Insert Into CustomersCOA (Customer_ID, Restaurant_ID, Account_ID, Account_Name, Parent_ID, Group_ID, "
    "Account_Nature, Remarks, isActive, CanAddChild, isProtected) "
    "Values (:Customer_ID, :Restaurant_ID, :Receivable_Account, :Account_Name, :Parent_ID, :Group_ID, "
    ":Account_Nature, :Remarks, 1, 0, 0)";

// {RESTAURANT} is filled by TenantFilter::Sql and bound by the restaurant parameters in
// writeLocalAccount, so only this restaurant's account of that id is renamed.
const char *const Comm_UpdateCOALocal = "Update CustomersCOA Set Account_Name = :Account_Name, Remarks = :Remarks "
                                        "Where {RESTAURANT} And Account_ID = :Receivable_Account";

// These match the widths the parameters are declared with; longer text is cut with left() before
// binding instead of failing.
constexpr int AccountNameWidth = 255;
constexpr int RemarksWidth = 255;

// The method's range of accounts, by its index in the payment dialog (cash is the station's box).
std::optional<TAccountRange> rangeOfMethod(int index)
{
    switch (index) {
    case 1:
        return TAccountRanges::CardTenders;
    case 2:
        return TAccountRanges::OnlinePayment;
    case 3:
    // Both indexes list the bank accounts.
    case 4:
        return TAccountRanges::BankAccounts;
    case 5:
        return TAccountRanges::Partners;
    // Index 0 and any unknown index give no range, which AccountsFor takes to mean the station's
    // cash box.
    default:
        return std::nullopt;
    }
}

} // namespace

// ---- Rules ------------------------------------------------------------------------------------------------------

namespace CreditCustomerRules {

QString ValidateDetails(TCustomerDetails &details)
{
    // Trims in place, so the caller keeps the trimmed values for saving; the name is checked
    // first, so with both empty the name refusal is returned.
    details.Name = details.Name.trimmed();
    details.Mobile = details.Mobile.trimmed();
    if (details.Name.isEmpty())
        return CreditCustomersTexts::NameEmpty;
    if (details.Mobile.isEmpty())
        return CreditCustomersTexts::MobileEmpty;
    // An empty string means the details are accepted.
    return QString();
}

QString ValidatePayment(const TCustomerPaymentValues &payment, int currencyDecimals)
{
    // Zero and negative amounts are refused before the decimals are checked, so 0 gives
    // AmountNotPositive whatever its decimals.
    if (payment.Amount <= TMoney())
        return CreditCustomersTexts::AmountNotPositive;
    if (const QString refusal = MoneyDecimalsRefusal(payment.Amount, currencyDecimals); !refusal.isEmpty())
        return refusal;
    // Account id 0 means none is chosen, as SelectMethod leaves it when the method's list is empty
    // or fails to load.
    if (payment.AccountID <= 0)
        return CreditCustomersTexts::NoAccount;
    return QString();
}

bool AccountsFor(const TTerminalScope &scope, int methodIndex, TAccountRows &rows, QString *error)
{
    // Cleared first so a failure never leaves the accounts of an earlier method.
    rows.clear();
    if (const auto range = rangeOfMethod(methodIndex)) {
        rows = AccountsRepo::inRange(scope, *range);
        return true;
    }
    bool numeric = false;
    // The cash box is a text setting: " 12 " gives the one-account range 12..12, while "" or "abc"
    // fails toLongLong and 0 or "-3" is refused as well.
    const qint64 box = scope.ThisStationCashBox.trimmed().toLongLong(&numeric);
    if (!numeric || box <= 0) {
        if (error)
            *error = CreditCustomersTexts::CashBoxNotANumber;
        return false;
    }
    rows = AccountsRepo::inRange(scope, TAccountRange{box, box});
    return true;
}

QString AccountName(const QString &mobile, const QString &name)
{
    // For example "555" and "Kiosk" give "555 - Kiosk"; NameWithoutMobile takes the same prefix
    // off again.
    return mobile + QStringLiteral(" - ") + name;
}

QString NameWithoutMobile(const QString &storedName, const QString &mobile)
{
    const QString prefix = mobile + QStringLiteral(" - ");
    // Only the exact current prefix is stripped: "555 - Kiosk" with mobile "555" gives "Kiosk",
    // but after the mobile changed the stored name comes back whole; an empty mobile strips
    // nothing.
    if (!mobile.isEmpty() && storedName.startsWith(prefix))
        return storedName.mid(prefix.size());
    return storedName;
}

} // namespace CreditCustomerRules

// ---- The payment dialog -----------------------------------------------------------------------------------------

TCustomerPaymentController::TCustomerPaymentController(TTerminalScope scope, TControllerPorts ports, QObject *parent)
    : QObject(parent), m_scope(std::move(scope)), m_ports(std::move(ports))
{}

void TCustomerPaymentController::SetPayment(const TCustomerPaymentValues &payment)
{
    // An unknown method keeps the previous index; SelectMethod then reloads that method's accounts
    // and chooses the first.
    if (const int method = CreditCustomerChoices::PaymentMethods.indexOf(payment.PaymentMethod); method >= 0)
        m_method = method;
    SelectMethod(m_method);
    // A stored account replaces the first-account default even when the loaded list lacks it;
    // AccountIndex then looks for it by id, then by name.
    if (payment.AccountID > 0) {
        m_accountId = payment.AccountID;
        m_accountName = payment.AccountName;
        emit accountsChanged();
    }
}

void TCustomerPaymentController::SelectMethod(int methodIndex)
{
    m_method = methodIndex;
    // Reset before the load, so a failed load leaves no account chosen, which ValidatePayment
    // refuses with NoAccount.
    m_accounts.clear();
    m_accountId = 0;
    m_accountName.clear();
    QString error;
    try {
        // AccountsFor reports a bad cash box through its result and error text; a database failure
        // arrives as EDatabaseError and ends the same way.
        m_accountsLoaded = CreditCustomerRules::AccountsFor(m_scope, methodIndex, m_accounts, &error);
    } catch (const EDatabaseError &e) {
        m_accountsLoaded = false;
        error = e.message();
    }
    if (!m_accountsLoaded) {
        m_accounts.clear();
        emit accountsChanged();
        m_ports.tell(error, TMessageKind::Error);
        return;
    }
    if (!m_accounts.isEmpty()) {
        // The first account listed is chosen by default.
        m_accountId = m_accounts.constFirst().Account_ID;
        m_accountName = m_accounts.constFirst().Account_Name;
    }
    emit accountsChanged();
}

int TCustomerPaymentController::AccountIndex() const
{
    // -1 means no entry is shown as chosen.
    if (m_accountId <= 0)
        return -1;
    for (int i = 0; i < m_accounts.size(); ++i) {
        if (m_accounts.at(i).Account_ID == m_accountId)
            return i;
    }
    // A changed payment's account shows by its name when the chart holds it under another number.
    for (int i = 0; i < m_accounts.size(); ++i) {
        if (!m_accountName.isEmpty() && m_accounts.at(i).Account_Name == m_accountName)
            return i;
    }
    return -1;
}

void TCustomerPaymentController::SelectAccount(int index)
{
    // An index outside the list, such as -1, leaves the choice as it was and signals nothing.
    if (index < 0 || index >= m_accounts.size())
        return;
    m_accountId = m_accounts.at(index).Account_ID;
    m_accountName = m_accounts.at(index).Account_Name;
    emit accountsChanged();
}

// ---- The controller ---------------------------------------------------------------------------------------------

TCreditCustomersController::TCreditCustomersController(TBackOfficeScope scope, TControllerPorts ports, QObject *parent)
    : QObject(parent), m_scope(std::move(scope)), m_ports(std::move(ports)), m_table(new TRecordsetTableModel(this)),
      m_visible(new TLiteralFilterProxyModel(this)), m_listGuard(new TAsyncRequestGuard(this)),
      m_writeGuard(new TAsyncRequestGuard(this))
{
    // The view shows these two columns; current() reads the other fields, such as
    // CreditCustomer_ID, from the recordset by name.
    m_table->setColumns(
        {{QStringLiteral("CreditCustomer_Name"), QStringLiteral("Credit Customer"), TColumnFormat::Text},
         {QStringLiteral("Balance"), QStringLiteral("Balance"), TColumnFormat::Money}});
    // The list starts with the recordset the service builds, before any load answers.
    m_table->setRecordset(TCreditCustomerService::NewCreditCustomersTable());
    m_visible->setSourceModel(m_table);
    // Column 0, the name, is the filter's key column.
    m_visible->setKeyColumns({0});
}

TCreditCustomersController::~TCreditCustomersController()
{
    // Closes both request guards as the controller goes, as Close() does when called before.
    Close();
}

QDate TCreditCustomersController::workingDate() const
{
    const QDateTime working = m_scope.Terminal.WorkingDate();
    // Without a valid working date the computer's own date is used.
    return working.isValid() ? working.date() : QDate::currentDate();
}

void TCreditCustomersController::setShowActiveOnly(bool on)
{
    // An unchanged flag triggers no reload.
    if (on == m_activeOnly)
        return;
    m_activeOnly = on;
    // Reloads with the new filter and keeps the current customer selected if the new list still
    // holds it.
    RefreshCustomers(currentCustomerId());
}

void TCreditCustomersController::setShowNonZeroOnly(bool on)
{
    if (on == m_nonZeroOnly)
        return;
    m_nonZeroOnly = on;
    RefreshCustomers(currentCustomerId());
}

void TCreditCustomersController::setSearchText(const QString &text)
{
    // Taken before the filter changes, since the current row refers to the old view.
    const qint64 before = currentCustomerId();
    m_visible->setText(text);
    int row = -1;
    // Finds the same customer in the filtered view; with none selected (id 0) the loop does not
    // run, and if the customer is filtered out the first row is chosen, or -1 when the view is
    // empty.
    for (int r = 0; r < m_visible->rowCount() && before > 0; ++r) {
        const int source = m_visible->mapToSource(m_visible->index(r, 0)).row();
        if (m_table->rawValue(source, QStringLiteral("CreditCustomer_ID")).toLongLong() == before)
            row = r;
    }
    setCurrentRow(row >= 0 ? row : (m_visible->rowCount() > 0 ? 0 : -1));
}

void TCreditCustomersController::RefreshCustomers(qint64 LocateAfterLoad)
{
    // The newest question wins: a filter ticked while a load runs asks again with the new filters.
    if (m_listGuard->isBusy())
        m_listGuard->abandon();
    // An invalid ticket means nothing is asked.
    const TRequestTicket ticket = m_listGuard->start();
    if (!ticket.isValid())
        return;
    // Each flag goes as a word, with "All" when it is off.
    TCreditCustomerService::FetchListAsync(
        m_scope.Terminal.Tenant.RestaurantId, m_activeOnly ? QStringLiteral("Active") : QStringLiteral("All"),
        m_nonZeroOnly ? QStringLiteral("NonZero") : QStringLiteral("All"), m_listGuard->context(),
        m_listGuard->finishing(ticket, [this, LocateAfterLoad](std::optional<TCapturedRecordset> table,
                                                               const QString &error, const THttpResult &) {
            // A failed load keeps the table and row already shown; only the error is told.
            if (!table) {
                m_ports.tell(error, TMessageKind::Error);
                return;
            }
            loaded(std::move(*table), LocateAfterLoad);
        }));
}

void TCreditCustomersController::loaded(TCapturedRecordset table, qint64 locate)
{
    m_table->setRecordset(table);
    emit customersChanged();
    // The first visible row is the default; the loop moves to the located customer, and if the
    // filter hides it row 0 stays.
    int row = m_visible->rowCount() > 0 ? 0 : -1;
    if (locate > 0) {
        for (int r = 0; r < m_visible->rowCount(); ++r) {
            const int source = m_visible->mapToSource(m_visible->index(r, 0)).row();
            if (m_table->rawValue(source, QStringLiteral("CreditCustomer_ID")).toLongLong() == locate) {
                row = r;
                break;
            }
        }
    }
    m_currentRow = -2; // always announce the row after a load: the model was reset
    setCurrentRow(row);
}

void TCreditCustomersController::setCurrentRow(int visibleRow)
{
    // Any row outside the view, such as 5 in a view of 3 rows, becomes -1 (none).
    if (visibleRow < 0 || visibleRow >= m_visible->rowCount())
        visibleRow = -1;
    // The same row signals nothing, unless loaded() first set m_currentRow to -2.
    if (visibleRow == m_currentRow)
        return;
    m_currentRow = visibleRow;
    emit currentRowChanged(visibleRow);
}

QVariant TCreditCustomersController::current(const QString &column) const
{
    if (m_currentRow < 0 || m_currentRow >= m_visible->rowCount())
        return QVariant();
    // Maps the visible row through the filter to the table's own row before reading it.
    const int source = m_visible->mapToSource(m_visible->index(m_currentRow, 0)).row();
    return m_table->rawValue(source, column);
}

qint64 TCreditCustomersController::currentCustomerId() const
{
    // 0 when no row is current, since an invalid QVariant converts to 0; the callers take 0 as no
    // customer.
    return current(QStringLiteral("CreditCustomer_ID")).toLongLong();
}

std::optional<TCreditCustomerRef> TCreditCustomersController::currentCustomer() const
{
    // The row shown while a load runs is about to be replaced: nothing is taken from it.
    if (m_currentRow < 0 || m_listGuard->isBusy())
        return std::nullopt;
    TCreditCustomerRef c;
    c.CreditCustomerID = currentCustomerId();
    c.AccountID = current(QStringLiteral("Account_ID")).toLongLong();
    c.Name = current(QStringLiteral("CreditCustomer_Name")).toString();
    c.Mobile = current(QStringLiteral("CreditCustomer_Mobile")).toString();
    c.Kind = current(QStringLiteral("CreditCustomer_Kind")).toString();
    c.Remarks = current(QStringLiteral("Remarks")).toString();
    c.IsActive = current(QStringLiteral("isActive")).toBool();
    // The balance comes from the loaded list, so it is as old as the last load.
    c.Balance = TMoney::fromVariant(current(QStringLiteral("Balance")));
    return c;
}

bool TCreditCustomersController::isListed(qint64 CreditCustomerID) const
{
    // Searches the whole table, not only the filtered rows, so a customer hidden by the search
    // still counts as listed.
    for (int r = 0; r < m_table->rowCount(); ++r) {
        if (m_table->rawValue(r, QStringLiteral("CreditCustomer_ID")).toLongLong() == CreditCustomerID)
            return true;
    }
    return false;
}

bool TCreditCustomersController::stillListed(const TCreditCustomerRef &customer)
{
    // An id of 0 is never treated as listed; otherwise the user is told the customer is gone.
    if (customer.CreditCustomerID > 0 && isListed(customer.CreditCustomerID))
        return true;
    m_ports.tell(CreditCustomersTexts::CustomerGone, TMessageKind::Error);
    return false;
}

bool TCreditCustomersController::writeLocalAccount(const char *sql, qint64 account, const QString &accountName,
                                                   const QString &remarks)
{
    // The local chart is written on the terminal's connection in a transaction of its own, after
    // the back office call has already succeeded, so a failure here cannot undo that call.
    const QSqlDatabase &db = m_scope.Terminal.Connection;
    const TTenant &tenant = m_scope.Terminal.Tenant;
    TDbTransaction tx(db);
    try {
        tx.begin();
        TDatabaseParameters extra{
            TDatabaseParameter::LargeInt(QStringLiteral("Receivable_Account"), account),
            TDatabaseParameter::WideString(QStringLiteral("Account_Name"), accountName.left(AccountNameWidth),
                                           AccountNameWidth),
            TDatabaseParameter::WideString(QStringLiteral("Remarks"), remarks.left(RemarksWidth), RemarksWidth)};
        // Compares pointers, not text: only the Comm_InsertLocal constant itself gets the
        // parameters the insert alone uses.
        if (sql == Comm_InsertLocal) {
            // Parent and group are both the credit customers' parent account, and the nature of
            // this receivable is Debit.
            extra << TDatabaseParameter::LargeInt(QStringLiteral("Parent_ID"), TAccountRanges::CreditCustomersParent)
                  << TDatabaseParameter::LargeInt(QStringLiteral("Group_ID"), TAccountRanges::CreditCustomersParent)
                  << TDatabaseParameter::WideString(QStringLiteral("Account_Nature"), QStringLiteral("Debit"), 50);
        }
        TSqlStatement q(db, TenantFilter::Sql(QString::fromLatin1(sql)),
                        TenantFilter::RestaurantParameters(tenant, std::move(extra)));
        q.exec();
        tx.commit();
        return true;
    } catch (const EDatabaseError &e) {
        tx.rollback();
        // The back office holds the customer; the reference-data download brings its account.
        qCWarning(lcCreditCustomers).noquote() << "the local account" << account << "was not written:" << e.message();
        // Both callers in this file ignore the result, so the failure is only logged.
        return false;
    }
}

void TCreditCustomersController::AddCustomer(TCustomerDetails details)
{
    // Validation trims in place, so the trimmed name and mobile go both to the back office and
    // into the account name.
    if (const QString refusal = CreditCustomerRules::ValidateDetails(details); !refusal.isEmpty()) {
        m_ports.tell(refusal);
        return;
    }
    const TRequestTicket ticket = m_writeGuard->start();
    if (!ticket.isValid())
        return;
    TCreditCustomerFields fields;
    fields.CustomerID = m_scope.Terminal.Tenant.CustomerId;
    fields.RestaurantID = m_scope.Terminal.Tenant.RestaurantId;
    fields.Name = details.Name;
    fields.Mobile = details.Mobile;
    fields.Kind = details.Kind;
    fields.Remarks = details.Remarks;
    fields.IsActive = details.IsActive;
    // The creator recorded is the logged-in waiter's name.
    fields.CreatedBy = m_scope.Terminal.LoggedIn_Waiter_Name;
    TCreditCustomerService::CreateAsync(
        fields, m_writeGuard->context(),
        m_writeGuard->finishing(ticket, [this, details](qint64 id, const QString &error) {
            if (!error.isEmpty()) {
                m_ports.tell(QStringLiteral("Error: ") + error, TMessageKind::Error);
                return;
            }
            // The account is derived from the new id; 0 means that id gives no account in the
            // customers' range.
            const qint64 account = AccountsRepo::creditCustomerAccount(id);
            if (account == 0) {
                // An account outside the range would land in another part of the chart.
                m_ports.tell(CreditCustomersTexts::IdOutOfRange.arg(id), TMessageKind::Error);
            } else {
                // A new account is written without remarks, named "mobile - name".
                writeLocalAccount(Comm_InsertLocal, account,
                                  CreditCustomerRules::AccountName(details.Mobile, details.Name), QString());
                m_ports.tell(CreditCustomersTexts::Created);
            }
            // Reloads even after the account error, locating the new customer.
            RefreshCustomers(id);
        }));
}

bool TCreditCustomersController::PrepareModify(TCreditCustomerRef &customer, TCustomerDetails &details)
{
    // Checked before currentCustomer(), which gives none without a word; here the user is told.
    if (m_currentRow < 0) {
        m_ports.tell(CreditCustomersTexts::NothingToModify);
        return false;
    }
    const std::optional<TCreditCustomerRef> chosen = currentCustomer();
    if (!chosen)
        return false;
    customer = *chosen;
    details.Mobile = customer.Mobile;
    // The dialog edits the plain name; the stored one may carry the mobile prefix.
    details.Name = CreditCustomerRules::NameWithoutMobile(customer.Name, customer.Mobile);
    details.IsActive = customer.IsActive;
    details.Remarks = customer.Remarks;
    // An unknown kind falls back to the default, so the dialog's choice stays among the known
    // kinds.
    details.Kind =
        CreditCustomerChoices::Kinds.contains(customer.Kind) ? customer.Kind : CreditCustomerChoices::DefaultKind;
    return true;
}

void TCreditCustomersController::ModifyCustomer(const TCreditCustomerRef &customer, TCustomerDetails details)
{
    if (const QString refusal = CreditCustomerRules::ValidateDetails(details); !refusal.isEmpty()) {
        m_ports.tell(refusal);
        return;
    }
    // With a write still running nothing is sent; then the customer must still be in the loaded
    // table.
    if (m_writeGuard->isBusy() || !stillListed(customer))
        return;
    const TRequestTicket ticket = m_writeGuard->start();
    if (!ticket.isValid())
        return;
    TCreditCustomerFields fields;
    fields.CustomerID = m_scope.Terminal.Tenant.CustomerId;
    fields.RestaurantID = m_scope.Terminal.Tenant.RestaurantId;
    fields.CreditCustomerID = customer.CreditCustomerID;
    // The account id is the listed row's, not one derived again from the customer id.
    fields.AccountID = customer.AccountID;
    fields.Name = details.Name;
    fields.Mobile = details.Mobile;
    fields.Kind = details.Kind;
    fields.Remarks = details.Remarks;
    fields.IsActive = details.IsActive;
    TCreditCustomerService::UpdateAsync(
        fields, m_writeGuard->context(), m_writeGuard->finishing(ticket, [this, fields](const QString &error) {
            if (!error.isEmpty()) {
                m_ports.tell(QStringLiteral("Error: ") + error, TMessageKind::Error);
                return;
            }
            // Only an account of the customers' range is renamed: a wrong id never touches another account.
            if (TAccountRanges::CreditCustomers.contains(fields.AccountID))
                writeLocalAccount(Comm_UpdateCOALocal, fields.AccountID,
                                  CreditCustomerRules::AccountName(fields.Mobile, fields.Name), fields.Remarks);
            m_ports.tell(CreditCustomersTexts::Updated);
            RefreshCustomers(fields.CreditCustomerID);
        }));
}

bool TCreditCustomersController::PreparePayment(TCreditCustomerRef &customer, TCustomerPaymentValues &payment)
{
    // Checked here to tell the user; ReceivePayment checks again and gives up silently.
    if (!m_scope.Terminal.hasRole(TRoleIds::Cashier_CreditCustomersPayments)) {
        m_ports.tell(CreditCustomersTexts::NoPaymentPermission);
        return false;
    }
    const std::optional<TCreditCustomerRef> chosen = currentCustomer();
    if (!chosen)
        return false;
    customer = *chosen;
    payment = TCustomerPaymentValues();
    payment.PaymentDate = workingDate();
    // The amount starts at the full balance: 1,250.00 owed gives 1,250.00 to pay.
    payment.Amount = customer.Balance;
    return true;
}

void TCreditCustomersController::ReceivePayment(const TCreditCustomerRef &customer,
                                                const TCustomerPaymentValues &payment)
{
    // Without the role nothing is sent and nothing is told.
    if (!m_scope.Terminal.hasRole(TRoleIds::Cashier_CreditCustomersPayments))
        return;
    TCreditPaymentWrite write;
    write.Kind = TCreditPaymentWriteKind::Receive;
    write.CreditCustomerID = customer.CreditCustomerID;
    write.CustomerAccountID = customer.AccountID;
    write.OutletID = m_scope.Terminal.Tenant.OutletId;
    write.Values = payment;
    write.FailedPrefix = QStringLiteral("Error: ");
    write.DoneText = CreditCustomersTexts::PaymentRegistered;
    // The id is copied, so the refresh callback does not depend on customer.
    const qint64 paid = customer.CreditCustomerID;
    // customer is captured by reference: the listed check reads the caller's object, so that
    // object must still exist whenever Send calls the check.
    CreditPaymentWrites::Send(
        m_scope.Terminal, m_ports, *m_writeGuard, write, [this, &customer] { return stillListed(customer); },
        [this, paid] { RefreshCustomers(paid); });
}

bool TCreditCustomersController::PrepareStatement(qint64 &accountId, QString &accountName)
{
    if (m_currentRow < 0) {
        m_ports.tell(CreditCustomersTexts::SelectCustomer);
        return false;
    }
    const std::optional<TCreditCustomerRef> chosen = currentCustomer();
    if (!chosen)
        return false;
    accountId = chosen->AccountID;
    // The statement is titled with the stored name, mobile prefix included.
    accountName = chosen->Name;
    return true;
}

void TCreditCustomersController::Close()
{
    // Closes both guards; the destructor calls this too, so closing twice must be allowed.
    m_listGuard->close();
    m_writeGuard->close();
}
