// The credit-customer report windows: a customer's statement of account, the payments received in this outlet, the
// outstanding balances, and the read-only details of one payment.
#pragma once

#include "backofficeforms/AccountStatementForm.h"
#include "backoffice/CreditCustomersReportsController.h"
#include "controls/ExcelExportUnit.h"

#include <QDialog>
#include <functional>
#include <memory>

class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class TActivityIndicator;
class TRecordsetTableModel;

// Where a PDF goes: the folder the user chose, or empty when cancelled.
using TAskPdfFolder = std::function<QString(QWidget *parent)>;

class TStatementOfAcountForm : public TAccountStatementForm
{
    Q_OBJECT
public:
    // Ties the statement form to the given back-office scope; Selected_Account_ID and
    // Selected_Account_Name start at 0 and empty and are filled in by whoever opens the window.
    explicit TStatementOfAcountForm(TBackOfficeScope scope, QWidget *parent = nullptr);

    // Set by the opener before the window shows.
    qint64 Selected_Account_ID = 0;
    QString Selected_Account_Name;

    QPushButton *btn_Generate = nullptr;
    QPushButton *btn_Export = nullptr;
    QPushButton *btn_Print_A4 = nullptr;
    QPushButton *btn_Print_80 = nullptr;
    QPushButton *btn_PDF = nullptr;
    QPushButton *btn_Close = nullptr;

    // Supplies the folder for the PDF button; an empty result means the user cancelled, and any
    // callable with this signature can stand in for a folder dialog.
    TAskPdfFolder AskPdfFolder;

    TStatementOfAcountController *controller() const { return m_controller; }

public Q_SLOTS:
    // Generate only reruns RefreshSOA, so clicking it and any other refresh of the statement give
    // the same result.
    void btn_GenerateClick() { RefreshSOA(); }
    void btn_ExportClick();
    void btn_Print_A4Click();
    void btn_Print_80Click();
    void btn_PDFClick();
    // Close rejects the dialog, so an exec() call returns QDialog::Rejected.
    void btn_CloseClick() { reject(); }

protected:
    void syncAccount() override;

private:
    // Null until the constructor assigns it; callers reach it through controller().
    TStatementOfAcountController *m_controller = nullptr;
};

// The details of one payment, read only.
class TCreditCustomerPaymentInfoForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCreditCustomerPaymentInfoForm(QWidget *parent = nullptr);

    QLineEdit *edt_Payment_Date = nullptr;
    QLineEdit *edt_Payment_Amount = nullptr;
    QLineEdit *edt_Payment_Method = nullptr;
    QLineEdit *edt_Account_Name = nullptr;
    QLineEdit *edt_Payment_Kind = nullptr;
    QPlainTextEdit *mem_Remarks = nullptr;
    QPushButton *btn_Close = nullptr;
};

// Payments received between dtp_Start and dtp_End, listed in grd_Payments with their sum in
// edt_Grand_Total, plus modify, delete, details, export and print actions on them.
class TCreditCustomersPaymentsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCreditCustomersPaymentsForm(TBackOfficeScope scope, QWidget *parent = nullptr);
    ~TCreditCustomersPaymentsForm() override;

    QDateEdit *dtp_Start = nullptr;
    QDateEdit *dtp_End = nullptr;
    QPushButton *btn_Generate = nullptr;
    QPushButton *btn_Export = nullptr;
    QPushButton *btn_ModifyPayment = nullptr;
    QPushButton *btn_DeletePayment = nullptr;
    QPushButton *btn_PaymentDetails = nullptr;
    QPushButton *btn_Print_A4 = nullptr;
    QPushButton *btn_Print_Agg = nullptr;
    QPushButton *btn_Close = nullptr;
    QLineEdit *edt_Grand_Total = nullptr;
    TActivityIndicator *ActivityIndicator1 = nullptr;
    QTableView *grd_Payments = nullptr;

    TExcelExportHooks ExcelHooks;

    TCreditCustomersPaymentsController *controller() const { return m_controller; }
    // Exposes the grid's model so callers can read the same rows the user sees.
    TRecordsetTableModel *PaymentsMemTable() const { return m_model; }
    int currentRow() const;

public Q_SLOTS:
    void RefreshPayments();
    // Generate only forwards to RefreshPayments, which can also be called directly as a slot.
    void btn_GenerateClick() { RefreshPayments(); }
    void btn_ExportClick();
    void btn_ModifyPaymentClick();
    void btn_DeletePaymentClick();
    void btn_PaymentDetailsClick();
    void btn_Print_A4Click();
    void btn_Print_AggClick();

protected:
    // accept() and reject() both end in done(), so this override runs on every way the payments
    // window closes, including btn_Close.
    void done(int result) override;

private:
    // The scope is kept by value for the form's lifetime, separately from the one handed to the
    // controller.
    TBackOfficeScope m_scope;
    TCreditCustomersPaymentsController *m_controller = nullptr;
    TRecordsetTableModel *m_model = nullptr;
};

// Outstanding credit-customer balances in grd_Balances, with their total in edt_Total and export
// and print actions.
class TRepCreditCustomersOutstandingBalancesForm : public QDialog
{
    Q_OBJECT
public:
    explicit TRepCreditCustomersOutstandingBalancesForm(TBackOfficeScope scope, QWidget *parent = nullptr);
    ~TRepCreditCustomersOutstandingBalancesForm() override;

    QPushButton *btn_Generate = nullptr;
    QPushButton *btn_Export = nullptr;
    QPushButton *btn_Print = nullptr;
    QPushButton *btn_Print_A4 = nullptr;
    QPushButton *btn_Close = nullptr;
    QLineEdit *edt_Total = nullptr;
    TActivityIndicator *ActivityIndicator1 = nullptr;
    QTableView *grd_Balances = nullptr;

    TExcelExportHooks ExcelHooks;

    TCreditCustomersBalancesController *controller() const { return m_controller; }
    TRecordsetTableModel *BalancesMemTable() const { return m_model; }

public Q_SLOTS:
    void RefreshBalances();
    // Generate only forwards to RefreshBalances.
    void btn_GenerateClick() { RefreshBalances(); }
    void btn_ExportClick();
    void btn_PrintClick();
    void btn_Print_A4Click();

protected:
    // As in the payments form, every close path of the balances window runs through this override.
    void done(int result) override;

private:
    TBackOfficeScope m_scope;
    TCreditCustomersBalancesController *m_controller = nullptr;
    TRecordsetTableModel *m_model = nullptr;
};
