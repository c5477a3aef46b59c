// The credit-customer controller: the restaurant's account customers, their changes, their payments and the local
// receivable account of each.
#pragma once

#include "api/CreditCustomerService.h"
#include "backoffice/BackOfficeScope.h"
#include "core/AccountsRepo.h"
#include "core/AsyncRequestGuard.h"
#include "core/ControllerPorts.h"

#include <QDate>
#include <QObject>
#include <QStringList>
#include <optional>

class TLiteralFilterProxyModel;
class TRecordsetTableModel;

namespace CreditCustomersTexts {
inline const QString NameEmpty = QStringLiteral("Customer Name is Empty!");
inline const QString MobileEmpty = QStringLiteral("Customer Mobile is Empty!");
inline const QString Created = QStringLiteral("Customer Created Successfully");
inline const QString Updated = QStringLiteral("Customer Updated Successfully");
inline const QString PaymentRegistered = QStringLiteral("Payment Registered Successfully");
inline const QString NothingToModify = QStringLiteral("There are no Customers to Modify!");
inline const QString SelectCustomer = QStringLiteral("Please select a customer first.");
inline const QString NoPaymentPermission = QStringLiteral("You do not have permission to receive payments!");
inline const QString AddCaption = QStringLiteral("Add New Credit Customer");
inline const QString ModifyCaption = QStringLiteral("Modify Credit Customer");
inline const QString AmountNotPositive = QStringLiteral("The payment amount must be more than zero.");
inline const QString NoAccount = QStringLiteral("Please choose the account that receives the payment.");
// The customer a command was started for is not in the list as it was loaded again meanwhile.
inline const QString CustomerGone =
    QStringLiteral("This customer is no longer in the list (it was changed or removed meanwhile). Nothing was "
                   "sent. Choose the customer again.");
inline const QString CashBoxNotANumber =
    QStringLiteral("This station's cash box is not an account number. Choose its cash box in the station settings "
                   "first.");
// The back office saved the customer, but the local chart has no room for its account.
inline const QString IdOutOfRange =
    QStringLiteral("The customer was saved in the back office, but its number %1 is beyond the credit-customer "
                   "accounts of this terminal (10390001 to 10399999): it has no account here and cannot be charged "
                   "on this terminal.");
} // namespace CreditCustomersTexts

// The choices of the two dialogs, in their order.
namespace CreditCustomerChoices {
inline const QStringList Kinds{QStringLiteral("Company"), QStringLiteral("Individual"), QStringLiteral("Staff")};
inline const QString DefaultKind = QStringLiteral("Individual");
inline const QStringList PaymentMethods{QStringLiteral("Cash Payment"),   QStringLiteral("Card Payment"),
                                        QStringLiteral("Online Payment"), QStringLiteral("Bank Check"),
                                        QStringLiteral("Bank Transfer"),  QStringLiteral("Partner Current Account")};
inline const QStringList PaymentKinds{QStringLiteral("Against Balance"), QStringLiteral("Advanced Payment"),
                                      QStringLiteral("Subscription")};
} // namespace CreditCustomerChoices

// A customer as the list held it when a command was pressed. A command acts on this customer whatever the list does
// while its dialog is open.
struct TCreditCustomerRef {
    qint64 CreditCustomerID = 0;
    qint64 AccountID = 0;
    QString Name;
    QString Mobile;
    QString Kind;
    QString Remarks;
    bool IsActive = true;
    TMoney Balance;
};

// What the details dialog edits.
struct TCustomerDetails {
    QString Name;
    QString Mobile;
    QString Kind = CreditCustomerChoices::DefaultKind;
    QString Remarks;
    bool IsActive = true;
};

// What the payment dialog edits (a new payment, or a payment that is changed).
struct TCustomerPaymentValues {
    QDate PaymentDate;
    TMoney Amount;
    QString PaymentMethod = CreditCustomerChoices::PaymentMethods.constFirst();
    qint64 AccountID = 0; // Selected_Account_ID
    QString AccountName;  // Selected_Account_Name
    QString PaymentKind = CreditCustomerChoices::PaymentKinds.constFirst();
    QString Remarks;
};

namespace CreditCustomerRules {
// The details dialog's check: name and mobile trimmed in place; the refusal, or empty.
QString ValidateDetails(TCustomerDetails &details);
// The payment dialog's check: an amount above zero with no more decimals than the currency has, and a receiving
// account; the refusal, or empty.
QString ValidatePayment(const TCustomerPaymentValues &payment, int currencyDecimals);
// The accounts a payment method offers (index in PaymentMethods): the station's cash box alone for cash, else the
// active accounts of the method's range by name. False with the message when the cash box is not a number;
// database failures raise EDatabaseError.
bool AccountsFor(const TTerminalScope &scope, int methodIndex, TAccountRows &rows, QString *error);
// The receivable account's name in the local chart: the mobile, " - " and the name.
QString AccountName(const QString &mobile, const QString &name);
// The name the details dialog shows: without a leading mobile + " - " when the stored name begins with exactly that.
QString NameWithoutMobile(const QString &storedName, const QString &mobile);
} // namespace CreditCustomerRules

// The payment dialog without its widgets: the accounts the chosen method offers, read from the local chart, and the
// account chosen among them.
class TCustomerPaymentController : public QObject
{
    Q_OBJECT
public:
    TCustomerPaymentController(TTerminalScope scope, TControllerPorts ports, QObject *parent = nullptr);

    const TTerminalScope &scope() const { return m_scope; }
    // The payment's method (its index in PaymentMethods; another method keeps the current one) and its accounts.
    // A payment's own account (`AccountID`, `AccountName`) stays chosen even when the method does not offer it, until
    // another is picked: a changed payment keeps its receiving account.
    void SetPayment(const TCustomerPaymentValues &payment);
    int Method() const { return m_method; }
    // Loads the accounts of the method and chooses the first; a cash box that is not a number or a failed read is
    // told, and the list stays empty and disabled.
    void SelectMethod(int methodIndex);
    const TAccountRows &Accounts() const { return m_accounts; }
    bool AccountsEnabled() const { return m_accountsLoaded; }
    // The entry of Accounts() chosen; -1 when the chosen account is none of them (or none is chosen).
    int AccountIndex() const;
    void SelectAccount(int index);
    qint64 Selected_Account_ID() const { return m_accountId; }
    QString Selected_Account_Name() const { return m_accountName; }

Q_SIGNALS:
    void accountsChanged();

private:
    TTerminalScope m_scope;
    TControllerPorts m_ports;
    int m_method = 0;
    TAccountRows m_accounts;
    bool m_accountsLoaded = false;
    qint64 m_accountId = 0;
    QString m_accountName;
};

// The customer list of the management screen and everything done to a customer. The list comes from the back office
// when the screen shows, when a filter changes and after a change; the search is a literal part of the name in any
// letter case. A change is made in the back office first; only then is the customer's receivable account written to
// the local chart (CustomersCOA), in a transaction of its own whose failure is logged, not shown (the next
// reference-data download brings the account). One change at a time: a second one waits for nothing, it is refused
// while the first runs, so a double tap makes one customer or one payment. A change of a customer takes the customer
// when its command is pressed (none while the list is loading, since the row shown is about to be replaced) and keeps
// it through its dialog; it is refused when a reload meanwhile no longer lists that customer.
class TCreditCustomersController : public QObject
{
    Q_OBJECT
public:
    TCreditCustomersController(TBackOfficeScope scope, TControllerPorts ports, QObject *parent = nullptr);
    ~TCreditCustomersController() override;

    const TBackOfficeScope &scope() const { return m_scope; }
    // The customers as loaded, and the rows that pass the search (the grid's model).
    TRecordsetTableModel *CustomersMemTable() const { return m_table; }
    TLiteralFilterProxyModel *visibleCustomers() const { return m_visible; }
    TAsyncRequestGuard *listGuard() const { return m_listGuard; }
    TAsyncRequestGuard *writeGuard() const { return m_writeGuard; }

    bool ShowActiveOnly() const { return m_activeOnly; }
    bool ShowNonZeroOnly() const { return m_nonZeroOnly; }
    // Each change reloads the list.
    void setShowActiveOnly(bool on);
    void setShowNonZeroOnly(bool on);
    void setSearchText(const QString &text);

    // Reloads from the back office; then the current row is the customer `LocateAfterLoad` when it is above 0 and
    // listed (else the first row). A reload asked while one runs replaces it.
    void RefreshCustomers(qint64 LocateAfterLoad = 0);

    // The current row among the visible ones (-1 when none) and its values by column name.
    int currentRow() const { return m_currentRow; }
    void setCurrentRow(int visibleRow);
    QVariant current(const QString &column) const;
    qint64 currentCustomerId() const;

    // The current customer as listed now; none without a current row or while the list is loading.
    std::optional<TCreditCustomerRef> currentCustomer() const;
    // Whether `CreditCustomerID` is in the list as last loaded.
    bool isListed(qint64 CreditCustomerID) const;

    // Adds a customer whose details passed the dialog's check.
    void AddCustomer(TCustomerDetails details);
    // The current customer and its details for the dialog; false (and told) when the list is empty, false while the
    // list is loading.
    bool PrepareModify(TCreditCustomerRef &customer, TCustomerDetails &details);
    // Sends the new details of `customer` (as PrepareModify took it).
    void ModifyCustomer(const TCreditCustomerRef &customer, TCustomerDetails details);
    // Whether a payment may be taken for the current customer: the role (told when missing), a current row and a
    // list that is not loading. Takes the customer and fills the dialog's defaults: the working date and the
    // customer's balance.
    bool PreparePayment(TCreditCustomerRef &customer, TCustomerPaymentValues &payment);
    // Registers a payment of `customer` (as PreparePayment took it); a payment that fails the dialog's check is told
    // and not sent.
    void ReceivePayment(const TCreditCustomerRef &customer, const TCustomerPaymentValues &payment);
    // The current customer's receivable account and name for the statement; false (and told) when there is none,
    // false while the list is loading.
    bool PrepareStatement(qint64 &accountId, QString &accountName);

    void Close();

Q_SIGNALS:
    void customersChanged();
    void currentRowChanged(int visibleRow);

private:
    void loaded(TCapturedRecordset table, qint64 locate);
    // False (and told) when a reload meanwhile dropped the customer a command was started for.
    bool stillListed(const TCreditCustomerRef &customer);
    bool writeLocalAccount(const char *sql, qint64 account, const QString &accountName, const QString &remarks);
    QDate workingDate() const;

    TBackOfficeScope m_scope;
    TControllerPorts m_ports;
    TRecordsetTableModel *m_table = nullptr;
    TLiteralFilterProxyModel *m_visible = nullptr;
    TAsyncRequestGuard *m_listGuard = nullptr;
    TAsyncRequestGuard *m_writeGuard = nullptr;
    bool m_activeOnly = true;
    bool m_nonZeroOnly = true;
    int m_currentRow = -1;
};
