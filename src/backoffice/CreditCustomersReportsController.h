// The credit-customer report controllers: a customer's statement of account, the payments received in this outlet
// and the customers' outstanding balances, with their prints.
#pragma once

#include "backoffice/AccountStatementController.h"
#include "backoffice/BackOfficeScope.h"
#include "backoffice/CreditCustomersController.h"
#include "core/AsyncRequestGuard.h"
#include "core/ControllerPorts.h"
#include "reporting/ReportOutputService.h"

#include <QDate>
#include <QObject>
#include <functional>
#include <optional>

class TReportRenderer;

namespace CreditReportsTexts {
inline const QString NoData = QStringLiteral("No data.");
inline const QString NothingToExport = QStringLiteral("Nothing To Export");
inline const QString GenerateFirst = QStringLiteral("No data to print. Please click Generate first.");
inline const QString NoDataToPrint = QStringLiteral("No data to print.");
inline const QString NoPrivilege = QStringLiteral("No Privilege!");
inline const QString ConfirmDelete = QStringLiteral("Are You Sure You Want To Delete This Payment?");
inline const QString PaymentUpdated = QStringLiteral("Payment Updated Successfully");
inline const QString PaymentDeleted = QStringLiteral("Payment Deleted Successfully");
// The payment a change was started for is not in the list as it was loaded again meanwhile.
inline const QString PaymentGone = QStringLiteral(
    "This payment is no longer in the list (it was changed or removed meanwhile). Nothing was sent. Choose it again.");
inline const QString SoaError = QStringLiteral("Could not load SOA");
inline const QString StatementExport = QStringLiteral("Statement Of Account");
inline const QString PaymentsExport = QStringLiteral("Credit Customers Payments");
inline const QString BalancesExport = QStringLiteral("Credit Customers Balances");
inline const QString StatementPdfName = QStringLiteral("Statement of Account Between Dates");
inline const QString StatementPdfTitle = QStringLiteral("Statement of Account");
} // namespace CreditReportsTexts

// One customer's statement of its receivable account: name and account on the papers ("name - account" on A4, the
// account under the name on the roll), "No data." for A4 without rows, and the PDF.
class TStatementOfAcountController : public TAccountStatementController
{
    Q_OBJECT
public:
    TStatementOfAcountController(TBackOfficeScope scope, TControllerPorts ports, QObject *parent = nullptr);

    qint64 Selected_Account_ID = 0;
    QString Selected_Account_Name;

    TStatementAccount Account() const override;
    // Nothing without rows; the preview starts at the station's printer.
    void Print80(const QDate &from, const QDate &to) { PrintNarrow(from, to); }
    // The A4 statement as a PDF in `folder` (never over an existing file), opened afterwards. Nothing without rows
    // or without a folder.
    TReportOutputResult ExportPdf(const QDate &from, const QDate &to, const QString &folder)
    {
        return TAccountStatementController::ExportPdf(from, to, folder, CreditReportsTexts::StatementPdfName);
    }
};

// A payment as the list held it when a command was pressed: the ids a change or a deletion is sent with, whatever
// the list does while its dialog or question is open.
struct TCreditPaymentRef {
    qint64 PaymentID = 0;
    qint64 JVsMasterID = 0;
    qint64 CreditCustomerID = 0;
    qint64 CustomerAccountID = 0; // CreditCustomers_Account_ID
    qint64 ReceivingOutletID = 0;
    TCustomerPaymentValues Values; // as the payment dialog shows them
};

// The payments received in this outlet between two dates, their totals per method and receiving account, and their
// details, changes and deletions for a user with Cashier_ModifyCreditCustomersPayments. A change or a deletion takes
// its payment when its command is pressed (none while Generate loads, since the rows shown are about to be replaced)
// and is refused when a reload meanwhile no longer lists it.
class TCreditCustomersPaymentsController : public QObject
{
    Q_OBJECT
public:
    TCreditCustomersPaymentsController(TBackOfficeScope scope, TControllerPorts ports, QObject *parent = nullptr);

    QDate WorkingDate() const { return m_workingDate; }
    TAsyncRequestGuard *guard() const { return m_guard; }
    TAsyncRequestGuard *writeGuard() const { return m_writeGuard; }
    const TCapturedRecordset &Payments() const { return m_payments; }
    const TCapturedRecordset &Totals() const { return m_totals; }
    TMoney GrandTotal() const { return m_grandTotal; }

    void RefreshPayments(const QDate &from, const QDate &to);
    // One row per method and receiving account, ordered by method and then account, both compared without letter
    // case; a group's texts are those of its first payment in that order.
    static TCapturedRecordset GenerateTotalsTable(const TCapturedRecordset &payments);

    // The payment of `row` as listed now; none outside the list.
    std::optional<TCreditPaymentRef> PaymentAt(int row) const;
    // The payment of `row` for Details, Modify or Delete: none (and nothing said) without a row or while the list is
    // loading, none with "No Privilege!" without the role.
    std::optional<TCreditPaymentRef> TakePayment(int row);
    // Whether `PaymentID` is in the list as last loaded.
    bool isListed(qint64 PaymentID) const;
    // Sends the changed `payment` (checked like the payment dialog), then reloads.
    void ModifyPayment(const TCreditPaymentRef &payment, const TCustomerPaymentValues &values);
    // Asks, then deletes `payment` and reloads.
    void DeletePayment(const TCreditPaymentRef &payment);

    void PrintList(const QDate &from, const QDate &to);
    void PrintAgg(const QDate &from, const QDate &to);
    void Close();

Q_SIGNALS:
    void paymentsChanged();

private:
    void print(const QString &templateFile, const QDate &from, const QDate &to, const QString &emptyText);
    // False (and told) when a reload meanwhile dropped the payment a command was started for.
    bool stillListed(const TCreditPaymentRef &payment);

    TBackOfficeScope m_scope;
    TControllerPorts m_ports;
    QDate m_workingDate;
    QDate m_from;
    QDate m_to;
    TAsyncRequestGuard *m_guard = nullptr;
    TAsyncRequestGuard *m_writeGuard = nullptr;
    TCapturedRecordset m_payments;
    TCapturedRecordset m_totals;
    TMoney m_grandTotal;
};

// The outstanding balances of every credit customer and their total.
class TCreditCustomersBalancesController : public QObject
{
    Q_OBJECT
public:
    TCreditCustomersBalancesController(TBackOfficeScope scope, TControllerPorts ports, QObject *parent = nullptr);

    TAsyncRequestGuard *guard() const { return m_guard; }
    const TCapturedRecordset &Balances() const { return m_balances; }
    TMoney Total() const { return m_total; }

    void RefreshBalances();
    // "No data to print. Please click Generate first." without rows.
    void Print(bool a4);
    void Close() { m_guard->close(); }

Q_SIGNALS:
    void balancesChanged();

private:
    TBackOfficeScope m_scope;
    TControllerPorts m_ports;
    TAsyncRequestGuard *m_guard = nullptr;
    TCapturedRecordset m_balances;
    TMoney m_total;
};
