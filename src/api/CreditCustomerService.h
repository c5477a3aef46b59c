// The credit-customer service: the restaurant's account customers, their payments and balances in the back office.
#pragma once

#include "api/ApiHttp.h"
#include "api/CorvaneJsonSafe.h"
#include "core/Money.h"
#include "core/SqlStatement.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// One kind of payment of a day and its totals.
struct TPaymentSummaryDto {
    QString Payment_Kind;
    int Total_Qty = 0;
    TMoney Total_Amount;
};
using TPaymentSummaryList = QList<TPaymentSummaryDto>;

// A credit customer as it is created or changed.
struct TCreditCustomerFields {
    qint64 CustomerID = 0;
    qint64 RestaurantID = 0;
    qint64 CreditCustomerID = 0; // an update's customer
    qint64 AccountID = 0;        // an update's receivable account
    QString Name;
    QString Mobile;
    QString Kind;
    QString Remarks;
    bool IsActive = true;
    QString CreatedBy; // a creation's user
};

// A payment of a credit customer as it is registered or changed.
struct TCreditPaymentFields {
    qint64 CustomerID = 0;
    qint64 RestaurantID = 0;
    qint64 JVsMasterID = 0; // the journal voucher of a payment that is changed
    qint64 CreditCustomerID = 0;
    qint64 CustomerAccountID = 0;
    qint64 PaymentAccountID = 0;
    qint64 OutletID = 0;
    QString PaymentMethod;
    QString PaymentKind;
    TMoney Amount;
    QDate PaymentDate;
    QString Remarks;
    QString CreatedBy;
};

// The nine requests of the credit customers. Reads hand a new table (a captured recordset whose amounts are
// exact decimal text) or list to the completion, or none and the error text; writes hand the error text,
// empty on success. Completions run once, on the main thread, and are dropped once `context` is gone. Ids
// are 64-bit everywhere; amounts travel as their exact decimal text with a point.
struct TCreditCustomerService {
    static inline const QString ListError = QStringLiteral("Could not load customer list");
    static inline const QString PaymentsError = QStringLiteral("Could not load payments");
    static inline const QString BalancesError = QStringLiteral("Could not load customer balances");
    static inline const QString SummaryError = QStringLiteral("Could not load the credit payments summary");
    static inline const QString SummaryReadError = QStringLiteral("Could not read the credit payments summary");
    static inline const QString CreateError = QStringLiteral("Failed to create customer");
    static inline const QString NoIdError =
        QStringLiteral("Failed to create customer: the back office did not return the new customer's number");
    static inline const QString UpdateError = QStringLiteral("Failed to update customer");
    static inline const QString AddPaymentError = QStringLiteral("Failed to register payment");
    static inline const QString UpdatePaymentError = QStringLiteral("Failed to update payment");
    static inline const QString DeletePaymentError = QStringLiteral("Failed to delete payment");

    using TTableProc =
        std::function<void(std::optional<TCapturedRecordset> Table, const QString &Error, const THttpResult &Result)>;
    using TSummaryProc = std::function<void(std::optional<TPaymentSummaryList> Summary, const QString &Error)>;
    using TCreateProc = std::function<void(qint64 CreditCustomerID, const QString &Error)>;
    using TWriteProc = std::function<void(const QString &Error)>;

    // GET "CreditCustomers/GetCreditCustomers".
    static void FetchListAsync(qint64 RestaurantID, const QString &StatusFilter, const QString &BalanceFilter,
                               QObject *context, TTableProc OnCompleted);
    // GET "CreditCustomers/GetCreditCustomerPaymentsForOutlet"; an invalid date is an open bound.
    static void FetchPaymentsAsync(qint64 CustomerID, qint64 RestaurantID, qint64 ReceivingOutletID,
                                   const QDate &DateFrom, const QDate &DateTo, QObject *context,
                                   TTableProc OnCompleted);
    // GET "CreditCustomers/GetCreditCustomersWithBalance".
    static void FetchBalancesAsync(qint64 CustomerID, qint64 RestaurantID, QObject *context, TTableProc OnCompleted);
    // GET "CreditCustomers/GetCreditPaymentsSummary". An answer that cannot be read is an error, never an empty
    // summary.
    static void GetPaymentSummaryAsync(qint64 CustomerID, qint64 RestaurantID, qint64 ReceivingOutletID,
                                       const QDate &TheDay, QObject *context, TSummaryProc OnCompleted);

    // POST "CreditCustomers/CreateCreditCustomer": the new customer's id ("CreditCustomer_ID", else "id"). An
    // answer without an id above 0 is an error, so no account is ever made for customer 0.
    static void CreateAsync(const TCreditCustomerFields &Customer, QObject *context, TCreateProc OnCompleted);
    // POST "CreditCustomers/UpdateCreditCustomer".
    static void UpdateAsync(const TCreditCustomerFields &Customer, QObject *context, TWriteProc OnCompleted);
    // POST "CreditCustomers/AddCreditCustomerPayment".
    static void AddPaymentAsync(const TCreditPaymentFields &Payment, QObject *context, TWriteProc OnCompleted);
    // POST "CreditCustomers/DropAndCreateCreditCustomerPayment": the payment of JVsMasterID dropped and made again.
    static void UpdatePaymentAsync(const TCreditPaymentFields &Payment, QObject *context, TWriteProc OnCompleted);
    // POST "CreditCustomers/DeleteCreditCustomerPayment".
    static void DeletePaymentAsync(qint64 CustomerID, qint64 RestaurantID, qint64 PaymentID, qint64 JVsMasterID,
                                   QObject *context, TWriteProc OnCompleted);

    // The empty tables with their columns, and the same filled from an answer's array (object elements only).
    static TCapturedRecordset NewCreditCustomersTable(const TJson *Array = nullptr);
    static TCapturedRecordset NewCreditPaymentsTable(const TJson *Array = nullptr);
    static TCapturedRecordset NewCustomerBalancesTable(const TJson *Array = nullptr);
    static TPaymentSummaryList PaymentSummaryFromJson(const TJson &Array);

    // The form fields of the writes, in the order the back office reads them.
    static TNameValuePairs CreateFields(const TCreditCustomerFields &Customer);
    static TNameValuePairs UpdateFields(const TCreditCustomerFields &Customer);
    static TNameValuePairs AddPaymentFields(const TCreditPaymentFields &Payment);
    static TNameValuePairs UpdatePaymentFields(const TCreditPaymentFields &Payment);
    // The id a creation's answer names: "CreditCustomer_ID", or "id" when that is missing or 0.
    static qint64 CreatedId(const TJson &Answer);
    static QString BoolToApiText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }
};
