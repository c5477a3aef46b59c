// The subscription invoices screens: the unpaid invoices ("Unpaid Bills Form"), all invoices ("All Bills Form") and
// all payments ("All Payments Form").
#pragma once

#include "backoffice/SubscriptionInvoicesController.h"
#include "controls/ExcelExportUnit.h"

#include <QDialog>
#include <memory>

class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;
class TRecordsetTableModel;

// One list of invoices or payments. It loads when first shown and again on Refresh, never on a mere activation,
// so a message box about a failed load cannot start the next load.
class TInvoicesListForm : public QDialog
{
    Q_OBJECT
public:
    // `invoicePagesUrl`: the station's address of the back office's invoice pages (empty: not set).
    TInvoicesListForm(TInvoiceList list, const QString &Customer_ID, QWidget *parent = nullptr,
                      TSubscriptionInvoicesController::TOpenUrl openUrl = {}, const QString &invoicePagesUrl = {});
    ~TInvoicesListForm() override;

    QLabel *lbl_Banner = nullptr;
    QProgressBar *pb_Details = nullptr;
    QTableView *grd_Data = nullptr;
    QPushButton *btn_Refresh = nullptr;
    QPushButton *btn_PayBill = nullptr;   // the unpaid list only
    QPushButton *btn_PrintBill = nullptr; // the invoice lists only
    QPushButton *btn_Export = nullptr;    // all invoices and all payments only
    QPushButton *btn_Close = nullptr;

    // The Excel export's dialogs; tests replace them.
    TExcelExportHooks ExcelHooks;

    TSubscriptionInvoicesController *controller() const { return m_controller; }
    TRecordsetTableModel *tbl_Data() const { return m_model; }
    // The row selected in the grid, -1 for none.
    int SelectedRow() const;

public Q_SLOTS:
    void FillTable();
    void btn_PayBillClick();
    void btn_PrintBillClick();
    void btn_ExportClick();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    TSubscriptionInvoicesController *m_controller = nullptr;
    TRecordsetTableModel *m_model = nullptr;
    bool m_loadedOnce = false;
};

class TUnPaidBillsForm : public TInvoicesListForm
{
    Q_OBJECT
public:
    explicit TUnPaidBillsForm(const QString &Customer_ID, QWidget *parent = nullptr,
                              TSubscriptionInvoicesController::TOpenUrl openUrl = {},
                              const QString &invoicePagesUrl = {})
        : TInvoicesListForm(TInvoiceList::UnPaidBills, Customer_ID, parent, std::move(openUrl), invoicePagesUrl)
    {}
};

class TAllBillsForm : public TInvoicesListForm
{
    Q_OBJECT
public:
    explicit TAllBillsForm(const QString &Customer_ID, QWidget *parent = nullptr,
                           TSubscriptionInvoicesController::TOpenUrl openUrl = {}, const QString &invoicePagesUrl = {})
        : TInvoicesListForm(TInvoiceList::AllBills, Customer_ID, parent, std::move(openUrl), invoicePagesUrl)
    {}
};

class TAllPaymentsForm : public TInvoicesListForm
{
    Q_OBJECT
public:
    explicit TAllPaymentsForm(const QString &Customer_ID, QWidget *parent = nullptr,
                              TSubscriptionInvoicesController::TOpenUrl openUrl = {},
                              const QString &invoicePagesUrl = {})
        : TInvoicesListForm(TInvoiceList::AllPayments, Customer_ID, parent, std::move(openUrl), invoicePagesUrl)
    {}
};
