// The payment dialogs' controllers: tenders and their accounts, the close dialog's cash and change, the split
// dialog's payment rows and balance, without widgets.
#pragma once

#include "core/AccountsRepo.h"
#include "core/ControllerPorts.h"
#include "core/Money.h"
#include "core/TerminalScope.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

// The tenders both payment dialogs offer, in this order.
namespace PaymentTenders {
inline const QString Card = QStringLiteral("Card");
inline const QString Cash = QStringLiteral("Cash");
inline const QString OnlinePayment = QStringLiteral("Online Payment");
inline const QString CreditCustomers = QStringLiteral("Credit Customers");
inline const QString Complimentary = QStringLiteral("Complimentary");
constexpr int CardIndex = 0;
constexpr int CashIndex = 1;
constexpr int OnlinePaymentIndex = 2;
constexpr int CreditCustomersIndex = 3;
constexpr int ComplimentaryIndex = 4;

QStringList all();
// The tender's text; empty outside the list.
QString text(int tender);
// Only the credit-customer list can be typed in, so that typing finds a customer.
constexpr bool isEditable(int tender)
{
    return tender == CreditCustomersIndex;
}
} // namespace PaymentTenders

namespace PaymentMessages {
inline const QString ChooseMethod = QStringLiteral("Please Choose Payment Method!");
inline const QString ChooseAccount = QStringLiteral("Please Choose Account!");
inline const QString ConfigureCashBox =
    QStringLiteral("Configure the cashbox for this station before adding a cash payment.");
inline const QString CashBelowTotal = QStringLiteral("Customer cash must be at least the order total including tips.");
inline const QString AmountRange = QStringLiteral("Enter a positive payment amount within the supported range.");
inline const QString AmountDecimals =
    QStringLiteral("Enter a positive payment amount with up to three decimal places.");
inline const QString AmountAboveBalance = QStringLiteral("The payment amount exceeds the remaining balance.");
inline const QString NegativeTip = QStringLiteral("You can not enter negative tip");
} // namespace PaymentMessages

// Reads the active accounts of a range (the chart of accounts in the outlet database by default).
using TAccountsReader = std::function<TAccountRows(TAccountRange range)>;

// The station's cash-box account when its setting is a whole number above 0, else 0.
qint64 StationCashBoxAccount(const QString &ThisStationCashBox);

// The accounts a tender offers: its range of the chart, or for "Cash" exactly the station's cash box (none,
// with `cashBoxMissing` set, when the station has no valid one).
TAccountRows TenderAccounts(const TTerminalScope &scope, int tender, const TAccountsReader &reader,
                            bool *cashBoxMissing = nullptr);

// The entry of `rows` that typed text names: the current entry when its text is the typed text, else the one
// entry of that name (letter case ignored). -1 when none or several match, so that a payment is never booked
// to an account other than the one shown.
int ResolveAccountText(const TAccountRows &rows, int currentIndex, const QString &typed);

// The tender and its account as a payment dialog chooses them: the tender's accounts read when it is chosen (a
// failure told through the ports and giving none), then an entry picked from them or its name typed (the credit
// customers' editable list).
class TTenderAccountChoice
{
public:
    TTenderAccountChoice(const TTerminalScope &scope, const TControllerPorts &ports, TAccountsReader reader);

    int Tender() const { return m_tender; }
    void SelectTender(int tender);
    const TAccountRows &Accounts() const { return m_accounts; }
    int AccountIndex() const { return m_accountIndex; }
    void SelectAccount(int index);
    void SetAccountText(const QString &typed);
    // The entry a payment would go to: -1, told through the ports, when no tender or no single account is chosen.
    int ChosenAccount() const;
    // The payment went to that entry: it becomes the current one.
    void KeepAccount(int account) { m_accountIndex = account; }

private:
    TTerminalScope m_scope;
    TControllerPorts m_ports;
    TAccountsReader m_reader;
    int m_tender = -1;
    TAccountRows m_accounts;
    int m_accountIndex = -1;
    QString m_typedAccount;
    bool m_typed = false;
};

// The tips dialog's check: a negative tip ("You can not enter negative tip") or one finer than the currency is
// refused; empty when the tip may be registered.
QString TipRefusal(TMoney tip, int currencyDecimals);

// "#,##0.00#", the amounts of the payment dialogs.
QString PaymentAmountText(TMoney value);
// The currency decimals, or three when `value` is not a whole number of hundredths.
int DecimalsFor(TMoney value, int currencyDecimals);

// What the close dialog hands back after "Confirm".
struct TCloseTableResult {
    QString Pay_Option; // the tender's text
    qint64 Pay_Account_ID = 0;
    QString Pay_Account_Name;
    TMoney Customer_Cash; // edt_Customer: the cash handed over, the total unless the tender is "Cash"
    TMoney Change;        // edt_Change
};

// The single-payment close: one tender, one account, the customer's cash and the change.
class TCloseTableController : public QObject
{
    Q_OBJECT
public:
    TCloseTableController(const TTerminalScope &scope, TControllerPorts ports, TAccountsReader reader = {},
                          QObject *parent = nullptr);

    // As the dialog is shown: the amounts, then tender 0 handled as a tender change.
    void Start(TMoney Total, TMoney RegisteredTip);
    TMoney Total() const { return m_total; }
    TMoney RegisteredTip() const { return m_registeredTip; }

    int Tender() const { return m_choice.Tender(); }
    void SelectTender(int tender);
    const TAccountRows &Accounts() const { return m_choice.Accounts(); }
    int AccountIndex() const { return m_choice.AccountIndex(); }
    void SelectAccount(int index);
    // The text typed in the editable credit-customer list.
    void SetAccountText(const QString &typed) { m_choice.SetAccountText(typed); }
    bool AccountsEditable() const { return PaymentTenders::isEditable(Tender()); }
    // Only "Cash" lets the customer's cash be typed.
    bool CalcButtonVisible() const { return Tender() == PaymentTenders::CashIndex; }

    TMoney CustomerCash() const { return m_customerCash; }
    int CustomerCashDecimals() const { return m_cashDecimals; }
    TMoney Change() const { return m_change; }
    // The cash as the calculator left it: kept to three decimals, the change follows.
    void SetCustomerCash(TMoney typed);

    // True when the payment may close the dialog; a refusal is told through the ports.
    bool Confirm();
    const TCloseTableResult &Result() const { return m_result; }

Q_SIGNALS:
    void changed();

private:
    TTerminalScope m_scope;
    TControllerPorts m_ports;
    TTenderAccountChoice m_choice;
    TMoney m_total;
    TMoney m_registeredTip;
    TMoney m_customerCash;
    int m_cashDecimals = 2;
    TMoney m_change;
    TCloseTableResult m_result;
};

// One row of the split dialog's payments.
struct TSplitPaymentRow {
    qint64 Account_ID = 0;
    QString Account_Name;
    QString Account_Nature; // "PrePaid" for an earlier payment, "Debit" for a new one
    TMoney Amount;
    QString Payment_Kind; // the tender's text

    bool operator==(const TSplitPaymentRow &) const = default;
};
using TSplitPaymentRows = QList<TSplitPaymentRow>;

// What the split dialog hands back after "Confirm": all rows, the earlier payments first.
struct TSplitPaymentResult {
    TSplitPaymentRows Payments;
    int FExistingPaymentsCount = 0;
    // The rows the caller submits: those after the earlier payments.
    TSplitPaymentRows NewPayments() const { return Payments.mid(FExistingPaymentsCount); }
};

// Reads an order's earlier payments (the outlet database by default); raises EDatabaseError.
using TEarlierPaymentsReader = std::function<TSplitPaymentRows(qint64 MasterID)>;
TSplitPaymentRows ReadEarlierPayments(const TTerminalScope &scope, qint64 MasterID);

// The split payment: rows of tenders that together settle the total exactly.
class TSplitPaymentController : public QObject
{
    Q_OBJECT
public:
    // The highest amount one row takes.
    static TMoney MaxAmount();

    TSplitPaymentController(const TTerminalScope &scope, TControllerPorts ports, TAccountsReader reader = {},
                            TEarlierPaymentsReader earlier = {}, QObject *parent = nullptr);

    // As the dialog is shown: the rows emptied, the earlier payments of `MasterID` (0: none) loaded, tender 0.
    void Start(qint64 MasterID, TMoney Total, TMoney RegisteredTip);
    TMoney Total() const { return m_total; }
    TMoney RegisteredTip() const { return m_registeredTip; }

    int Tender() const { return m_choice.Tender(); }
    void SelectTender(int tender);
    const TAccountRows &Accounts() const { return m_choice.Accounts(); }
    int AccountIndex() const { return m_choice.AccountIndex(); }
    void SelectAccount(int index);
    void SetAccountText(const QString &typed) { m_choice.SetAccountText(typed); }
    bool AccountsEnabled() const { return !Accounts().isEmpty(); }

    const TSplitPaymentRows &Payments() const { return m_rows; }
    int FExistingPaymentsCount() const { return m_existing; }
    TMoney PaymentsTotal() const;
    TMoney Balance() const { return m_balance; }
    // The amount field: its decimals and the balance it is preset to.
    int AmountDecimals() const { return DecimalsFor(m_balance, m_scope.Currency_Decimals); }
    bool AddEnabled() const;
    bool ConfirmEnabled() const;
    // Whether "Remove" on this row deletes it (new rows only).
    bool CanRemove(int row) const { return row >= m_existing && row < m_rows.size(); }

    // Appends a row for the chosen account; a refusal is told through the ports.
    bool Add(TMoney amount);
    bool Remove(int row);
    bool Confirm() const { return ConfirmEnabled(); }
    TSplitPaymentResult Result() const { return {m_rows, m_existing}; }

Q_SIGNALS:
    void changed();

private:
    void Recompute();

    TTerminalScope m_scope;
    TControllerPorts m_ports;
    TTenderAccountChoice m_choice;
    TEarlierPaymentsReader m_earlier;
    TMoney m_total;
    TMoney m_registeredTip;
    TSplitPaymentRows m_rows;
    int m_existing = 0;
    TMoney m_balance;
};
