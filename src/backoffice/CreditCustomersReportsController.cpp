/*
 * Runs three credit-customer report screens: a statement of one customer's account, the payments
 * of a date range, and the outstanding balances. The payments and balances controllers fetch a
 * recordset from the back office through a TAsyncRequestGuard, keep it with a running total, and
 * print it through a report template. While that guard is busy, rows are neither taken nor
 * printed, because they are about to be replaced. The payments controller also changes and deletes
 * single payments through a second guard, then reloads the last requested period (m_from, m_to).
 */
#include "backoffice/CreditCustomersReportsController.h"

#include "api/CreditCustomerService.h"
#include "backoffice/CreditPaymentWrite.h"
#include "core/TerminalConstants.h"
#include "reporting/ReportRenderer.h"
#include "reporting/ReportTemplates.h"

#include <algorithm>
#include <numeric>

namespace {

// Dataset names used when loading the report templates and when binding their rows.
const QString PaymentsAlias = QStringLiteral("repDS_Payments");
const QString TotalsAlias = QStringLiteral("repDS_Totals");
const QString BalancesAlias = QStringLiteral("repDS_Balances");

// The terminal's working date; today's date when the terminal has no valid working date.
QDate workingDateOf(const TBackOfficeScope &scope)
{
    const QDateTime working = scope.Terminal.WorkingDate();
    return working.isValid() ? working.date() : QDate::currentDate();
}

} // namespace

// ---- Statement of account ---------------------------------------------------------------------------------------

TStatementOfAcountController::TStatementOfAcountController(TBackOfficeScope scope, TControllerPorts ports,
                                                           QObject *parent)
    : TAccountStatementController(std::move(scope), std::move(ports),
                                  {CreditReportsTexts::SoaError, CreditCustomersTexts::SelectCustomer,
                                   CreditReportsTexts::NoData, CreditReportsTexts::StatementPdfTitle},
                                  parent)
{}

// The statement's account with its number appended to the name: for ID 10390005 and name "0555 -
// Name", the second field is "0555 - Name - 10390005" and the third puts the number on a line of
// its own.
TStatementAccount TStatementOfAcountController::Account() const
{
    const QString account = QString::number(Selected_Account_ID);
    return {Selected_Account_ID, Selected_Account_Name + QStringLiteral(" - ") + account,
            Selected_Account_Name + u'\n' + account};
}

// ---- Payments ---------------------------------------------------------------------------------------------------

TCreditCustomersPaymentsController::TCreditCustomersPaymentsController(TBackOfficeScope scope, TControllerPorts ports,
                                                                       QObject *parent)
    : QObject(parent), m_scope(std::move(scope)), m_ports(std::move(ports)), m_workingDate(workingDateOf(m_scope)),
      m_guard(new TAsyncRequestGuard(this)), m_writeGuard(new TAsyncRequestGuard(this)),
      m_payments(TCreditCustomerService::NewCreditPaymentsTable()), m_totals(GenerateTotalsTable(m_payments))
{}

void TCreditCustomersPaymentsController::RefreshPayments(const QDate &from, const QDate &to)
{
    // Without a valid ticket nothing is fetched, and the stored period stays the previous one.
    const TRequestTicket ticket = m_guard->start();
    if (!ticket.isValid())
        return;
    // The period is stored before the reply arrives, so a later change or delete reloads this
    // period even when this load fails.
    m_from = from;
    m_to = to;
    const TTenant &tenant = m_scope.Terminal.Tenant;
    TCreditCustomerService::FetchPaymentsAsync(
        tenant.CustomerId, tenant.RestaurantId, tenant.OutletId, from, to, m_guard->context(),
        m_guard->finishing(
            ticket, [this](std::optional<TCapturedRecordset> payments, const QString &error, const THttpResult &) {
                // On failure the previous payments, totals and grand total stay as they were, and
                // no signal is emitted.
                if (!payments) {
                    m_ports.tell(QStringLiteral("Error loading payments: ") + error, TMessageKind::Error);
                    return;
                }
                m_payments = std::move(*payments);
                // The grand total is recomputed from zero over every row's Payment_Amount.
                m_grandTotal = TMoney();
                for (int r = 0; r < m_payments.rowCount(); ++r)
                    m_grandTotal += TMoney::fromVariant(m_payments.value(r, "Payment_Amount"));
                m_totals = GenerateTotalsTable(m_payments);
                emit paymentsChanged();
            }));
}

// Sums Payment_Amount per (method, receiving account) pair, both compared case-insensitively. If
// any of the three columns is absent, the empty three-column table is returned. Example: rows
// Cash/Box 10, Card/Bank 7, cash/Box 5 sort to Card/Bank, Cash/Box, cash/Box and give two rows:
// Card/Bank 7 and Cash/Box 15. A group is named with the spelling of its first row.
TCapturedRecordset TCreditCustomersPaymentsController::GenerateTotalsTable(const TCapturedRecordset &payments)
{
    TCapturedRecordset totals(
        {QStringLiteral("Payment_Method"), QStringLiteral("Receiving_Account_Name"), QStringLiteral("Total_Amount")},
        {TSqlColumnKind::Text, TSqlColumnKind::Text, TSqlColumnKind::Decimal});
    const int method = payments.columnIndex(QStringLiteral("Payment_Method"));
    const int account = payments.columnIndex(QStringLiteral("Receiving_Account_Name"));
    const int amount = payments.columnIndex(QStringLiteral("Payment_Amount"));
    if (method < 0 || account < 0 || amount < 0)
        return totals;
    // The order and the grouping use one rule, so "cash" and "Cash" make one group, never two interleaved ones.
    auto compare = [](const QString &a, const QString &b) { return QString::compare(a, b, Qt::CaseInsensitive); };
    // Row indices are sorted instead of the rows themselves. The stable sort keeps equal keys in
    // their loaded order, which decides which spelling names a group.
    QList<int> order(payments.rowCount());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (const int c = compare(payments.value(a, method).toString(), payments.value(b, method).toString()); c != 0)
            return c < 0;
        return compare(payments.value(a, account).toString(), payments.value(b, account).toString()) < 0;
    });
    QString groupMethod;
    QString groupAccount;
    TMoney sum;
    // Whether a group is being summed. It is closed when the key changes and once more after the
    // loop, so the last group is also appended.
    bool open = false;
    for (int row : std::as_const(order)) {
        const QString m = payments.value(row, method).toString();
        const QString a = payments.value(row, account).toString();
        if (open && (compare(m, groupMethod) != 0 || compare(a, groupAccount) != 0)) {
            totals.appendRow({groupMethod, groupAccount, sum.toDbText()});
            open = false;
        }
        if (!open) {
            groupMethod = m;
            groupAccount = a;
            sum = TMoney();
            open = true;
        }
        // An amount is added only after a possible flush, so it always counts toward its own
        // group.
        sum += TMoney::fromVariant(payments.value(row, amount));
    }
    if (open)
        totals.appendRow({groupMethod, groupAccount, sum.toDbText()});
    return totals;
}

std::optional<TCreditPaymentRef> TCreditCustomersPaymentsController::PaymentAt(int row) const
{
    // Out-of-range rows, including any row of an empty list, give no payment.
    if (row < 0 || row >= m_payments.rowCount())
        return std::nullopt;
    TCreditPaymentRef p;
    p.PaymentID = m_payments.value(row, "Payment_ID").toLongLong();
    p.JVsMasterID = m_payments.value(row, "JVs_Master_ID").toLongLong();
    p.CreditCustomerID = m_payments.value(row, "CreditCustomer_ID").toLongLong();
    p.CustomerAccountID = m_payments.value(row, "CreditCustomers_Account_ID").toLongLong();
    p.ReceivingOutletID = m_payments.value(row, "Receiving_Outlet_ID").toLongLong();
    TCustomerPaymentValues &v = p.Values;
    // Only the date part of Payment_Date is kept for the dialog.
    v.PaymentDate = m_payments.value(row, "Payment_Date").toDateTime().date();
    v.Amount = TMoney::fromVariant(m_payments.value(row, "Payment_Amount"));
    v.PaymentMethod = m_payments.value(row, "Payment_Method").toString();
    v.AccountID = m_payments.value(row, "Receiving_Account_ID").toLongLong();
    v.AccountName = m_payments.value(row, "Receiving_Account_Name").toString();
    v.PaymentKind = m_payments.value(row, "Payment_Kind").toString();
    v.Remarks = m_payments.value(row, "Remarks").toString();
    return p;
}

std::optional<TCreditPaymentRef> TCreditCustomersPaymentsController::TakePayment(int row)
{
    // The rows shown while Generate loads are about to be replaced: nothing is taken from them.
    if (m_guard->isBusy())
        return std::nullopt;
    std::optional<TCreditPaymentRef> payment = PaymentAt(row);
    if (!payment)
        return std::nullopt;
    if (!m_scope.Terminal.hasRole(TRoleIds::Cashier_ModifyCreditCustomersPayments)) {
        m_ports.tell(CreditReportsTexts::NoPrivilege);
        return std::nullopt;
    }
    return payment;
}

bool TCreditCustomersPaymentsController::isListed(qint64 PaymentID) const
{
    // A linear scan of the list as last loaded, matching on Payment_ID.
    for (int r = 0; r < m_payments.rowCount(); ++r) {
        if (m_payments.value(r, "Payment_ID").toLongLong() == PaymentID)
            return true;
    }
    return false;
}

bool TCreditCustomersPaymentsController::stillListed(const TCreditPaymentRef &payment)
{
    // A payment without an ID above zero counts as gone, just like one a reload no longer lists.
    if (payment.PaymentID > 0 && isListed(payment.PaymentID))
        return true;
    m_ports.tell(CreditReportsTexts::PaymentGone, TMessageKind::Error);
    return false;
}

void TCreditCustomersPaymentsController::ModifyPayment(const TCreditPaymentRef &payment,
                                                       const TCustomerPaymentValues &values)
{
    // The role is checked again when the change is sent, not only when the payment is taken.
    if (!m_scope.Terminal.hasRole(TRoleIds::Cashier_ModifyCreditCustomersPayments)) {
        m_ports.tell(CreditReportsTexts::NoPrivilege);
        return;
    }
    // A change request for the payment's journal entry, customer, customer account and receiving
    // outlet, carrying the dialog's new values. The check that the payment is still listed and the
    // reload of the stored period are passed to CreditPaymentWrites::Send.
    TCreditPaymentWrite write;
    write.Kind = TCreditPaymentWriteKind::Change;
    write.JVsMasterID = payment.JVsMasterID;
    write.CreditCustomerID = payment.CreditCustomerID;
    write.CustomerAccountID = payment.CustomerAccountID;
    write.OutletID = payment.ReceivingOutletID;
    write.Values = values;
    write.FailedPrefix = QStringLiteral("Update Failed: ");
    write.DoneText = CreditReportsTexts::PaymentUpdated;
    CreditPaymentWrites::Send(
        m_scope.Terminal, m_ports, *m_writeGuard, write, [this, &payment] { return stillListed(payment); },
        [this] { RefreshPayments(m_from, m_to); });
}

void TCreditCustomersPaymentsController::DeletePayment(const TCreditPaymentRef &payment)
{
    if (!m_scope.Terminal.hasRole(TRoleIds::Cashier_ModifyCreditCustomersPayments)) {
        m_ports.tell(CreditReportsTexts::NoPrivilege);
        return;
    }
    // Nothing is sent when the user declines the confirmation.
    if (!m_ports.ask(CreditReportsTexts::ConfirmDelete))
        return;
    // Checked after the confirmation, because a write or a reload may have run while the question
    // was open. A payment the new list no longer holds is reported and not deleted.
    if (m_writeGuard->isBusy() || !stillListed(payment))
        return;
    const TRequestTicket ticket = m_writeGuard->start();
    if (!ticket.isValid())
        return;
    TCreditCustomerService::DeletePaymentAsync(
        m_scope.Terminal.Tenant.CustomerId, m_scope.Terminal.Tenant.RestaurantId, payment.PaymentID,
        payment.JVsMasterID, m_writeGuard->context(), m_writeGuard->finishing(ticket, [this](const QString &error) {
            // A non-empty error string means the delete failed; the list then stays as it is.
            if (!error.isEmpty()) {
                m_ports.tell(QStringLiteral("Delete Failed: ") + error, TMessageKind::Error);
                return;
            }
            m_ports.tell(CreditReportsTexts::PaymentDeleted);
            // After success, the last requested period is reloaded.
            RefreshPayments(m_from, m_to);
        }));
}

void TCreditCustomersPaymentsController::print(const QString &templateFile, const QDate &from, const QDate &to,
                                               const QString &emptyText)
{
    // The rows shown while Generate loads are about to be replaced: nothing is printed from them.
    if (m_guard->isBusy())
        return;
    // An empty list shows the caller's message instead of a report.
    if (m_payments.rowCount() == 0) {
        m_ports.tell(emptyText);
        return;
    }
    // Totals are rebuilt from the payments now held before they are bound, so the two datasets
    // always match.
    m_totals = GenerateTotalsTable(m_payments);
    TReportRenderer report;
    QString error;
    // Loading is given both dataset aliases; a failure is shown with its error text.
    if (!LoadEnglishTemplate(report, templateFile, {PaymentsAlias, TotalsAlias}, &error)) {
        m_ports.tell(error, TMessageKind::Error);
        return;
    }
    report.bind(PaymentsAlias, ReportRowsOf(m_payments));
    report.bind(TotalsAlias, ReportRowsOf(m_totals));
    report.setText(u"Mem_Restaurant_Name", m_scope.Terminal.Report_Header);
    // The header shows the period passed in, which may differ from the period last loaded.
    report.setText(u"Mem_Date", ReportPeriodText(from, to));
    // When preparing the report fails, its errors are shown one per line.
    if (!report.prepare()) {
        m_ports.tell(report.errors().join(u'\n'), TMessageKind::Error);
        return;
    }
    PreviewWithPrintDialog(report, m_scope.Terminal.ThisStationPrinter, CreditReportsTexts::PaymentsExport, m_ports,
                           m_scope.Spooler);
}

void TCreditCustomersPaymentsController::PrintList(const QDate &from, const QDate &to)
{
    // The full payment list on A4; with no rows it asks to generate first.
    print(QStringLiteral("rep_CreditCustomersPayments_A4.fr3"), from, to, CreditReportsTexts::GenerateFirst);
}

void TCreditCustomersPaymentsController::PrintAgg(const QDate &from, const QDate &to)
{
    // The totals by method and receiving account; with no rows it reports that there is nothing to
    // print.
    print(QStringLiteral("rep_CreditCustomersPayments_Aggregate.fr3"), from, to, CreditReportsTexts::NoDataToPrint);
}

void TCreditCustomersPaymentsController::Close()
{
    // Both guards are closed, the loading one and the writing one.
    m_guard->close();
    m_writeGuard->close();
}

// ---- Balances ---------------------------------------------------------------------------------------------------

TCreditCustomersBalancesController::TCreditCustomersBalancesController(TBackOfficeScope scope, TControllerPorts ports,
                                                                       QObject *parent)
    : QObject(parent), m_scope(std::move(scope)), m_ports(std::move(ports)), m_guard(new TAsyncRequestGuard(this)),
      m_balances(TCreditCustomerService::NewCustomerBalancesTable())
{}

void TCreditCustomersBalancesController::RefreshBalances()
{
    const TRequestTicket ticket = m_guard->start();
    // Without a valid ticket nothing is fetched, and the total and the signal are left untouched.
    if (!ticket.isValid())
        return;
    // The total is cleared and announced before the request, so the view shows zero while loading
    // even though the old rows stay.
    m_total = TMoney();
    emit balancesChanged();
    TCreditCustomerService::FetchBalancesAsync(
        m_scope.Terminal.Tenant.CustomerId, m_scope.Terminal.Tenant.RestaurantId, m_guard->context(),
        m_guard->finishing(
            ticket, [this](std::optional<TCapturedRecordset> balances, const QString &error, const THttpResult &) {
                // On failure the old rows stay, but the total remains zero; the signal refreshes
                // the view anyway.
                if (!balances) {
                    m_ports.tell(error, TMessageKind::Error);
                    emit balancesChanged();
                    return;
                }
                m_balances = std::move(*balances);
                m_total = TMoney();
                for (int r = 0; r < m_balances.rowCount(); ++r)
                    m_total += TMoney::fromVariant(m_balances.value(r, "Balance"));
                emit balancesChanged();
            }));
}

void TCreditCustomersBalancesController::Print(bool a4)
{
    // The rows shown while Generate loads are about to be replaced: nothing is printed from them.
    if (m_guard->isBusy())
        return;
    if (m_balances.rowCount() == 0) {
        m_ports.tell(CreditReportsTexts::GenerateFirst);
        return;
    }
    TReportRenderer report;
    QString error;
    // A4 selects the A4 template and the terminal's report header; otherwise the 80 template and
    // the receipt header are used.
    const QString file = a4 ? QStringLiteral("rep_CreditCustomersOutstandingBalances_A4.fr3")
                            : QStringLiteral("rep_CreditCustomersOutstandingBalances_80.fr3");
    if (!LoadEnglishTemplate(report, file, {BalancesAlias}, &error)) {
        m_ports.tell(error, TMessageKind::Error);
        return;
    }
    report.bind(BalancesAlias, ReportRowsOf(m_balances));
    report.setText(u"Mem_Restaurant_Name", a4 ? m_scope.Terminal.Report_Header : m_scope.Receipt_Header);
    if (!report.prepare()) {
        m_ports.tell(report.errors().join(u'\n'), TMessageKind::Error);
        return;
    }
    PreviewWithPrintDialog(report, m_scope.Terminal.ThisStationPrinter, CreditReportsTexts::BalancesExport, m_ports,
                           m_scope.Spooler);
}
