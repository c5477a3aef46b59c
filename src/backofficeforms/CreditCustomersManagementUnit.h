// The credit-customer screens: the management window ("Credit Customers Management Form") and its two dialogs, the
// customer's details and a customer's payment.
#pragma once

#include "backoffice/CreditCustomersController.h"

#include <QDialog>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class TActivityIndicator;
class TTouchCalcEdit;
class TTouchCheckbox;

// Name, mobile, kind, remarks and the active flag of a credit customer. Confirm trims name and mobile and refuses
// either empty; the caller sets the caption.
class TCustomerDetailsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCustomerDetailsForm(QWidget *parent = nullptr);

    QLineEdit *edt_Customer_Name = nullptr;
    QLineEdit *edt_Customer_Mobile = nullptr;
    QComboBox *cb_Customer_Kind = nullptr;
    QPlainTextEdit *mem_Remarks = nullptr;
    QCheckBox *chk_isActive = nullptr;
    QPushButton *btn_Add = nullptr;
    QPushButton *btn_Close = nullptr;

    void setDetails(const TCustomerDetails &details);
    TCustomerDetails details() const;

public Q_SLOTS:
    void btn_AddClick();
};

// Date, amount, method, receiving account, kind and remarks of a payment. The accounts follow the method; Confirm
// refuses an amount that is not above zero and a missing account. The amount shows the restaurant's currency
// decimals and primary currency symbol.
class TCustomerPaymentForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCustomerPaymentForm(const TBackOfficeScope &scope, QWidget *parent = nullptr);

    QDateEdit *dtp_Payment_Date = nullptr;
    TTouchCalcEdit *edt_Amount = nullptr;
    QComboBox *cb_Payment_Method = nullptr;
    QComboBox *cb_Accounts = nullptr;
    QComboBox *cb_Payment_Kind = nullptr;
    QPlainTextEdit *mem_Remarks = nullptr;
    QPushButton *btn_Confirm = nullptr;
    QPushButton *btn_Close = nullptr;

    qint64 Selected_Account_ID = 0;
    QString Selected_Account_Name;

    // Fills the dialog and loads the method's accounts (call it before showing). A method or kind that is not one of
    // the dialog's keeps its choice; the account named like `payment.AccountName` is chosen when the method offers it,
    // and `payment.AccountID` is kept as the chosen account either way until the user picks another (a changed payment
    // keeps its receiving account).
    void setValues(const TCustomerPaymentValues &payment);
    TCustomerPaymentValues values() const;
    TCustomerPaymentController *controller() const { return m_controller; }

public Q_SLOTS:
    void cb_Payment_MethodChange();
    void cb_AccountsChange();
    void btn_ConfirmClick();

private:
    void showAccounts();

    TCustomerPaymentController *m_controller = nullptr;
};

class TCreditCustomersManagementForm : public QDialog
{
    Q_OBJECT
public:
    // Runs the statement of account of a customer's receivable account modally. Empty: the terminal's own window.
    using TOpenStatement = std::function<void(qint64 accountId, const QString &accountName, QWidget *parent)>;

    TCreditCustomersManagementForm(TBackOfficeScope scope, QWidget *parent = nullptr,
                                   TOpenStatement openStatement = {});
    ~TCreditCustomersManagementForm() override;

    QLineEdit *edt_Search = nullptr;
    TTouchCheckbox *chk_ShowActiveOnly = nullptr;
    TTouchCheckbox *chk_ShowNonZeroOnly = nullptr;
    QTableView *grd_Customers = nullptr;
    QLabel *lbl_Account_ID = nullptr;
    QLabel *lbl_Customer_Kind = nullptr;
    QLabel *lbl_Customer_Mobile = nullptr;
    QLabel *lbl_Remarks = nullptr;
    QLabel *lbl_Transactions = nullptr;
    QLabel *lbl_Total_Debit = nullptr;
    QLabel *lbl_Total_Credit = nullptr;
    QLabel *lbl_Active = nullptr;
    QPushButton *btn_Add = nullptr;
    QPushButton *btn_Modify = nullptr;
    QPushButton *btn_Receive_Payment = nullptr;
    QPushButton *btn_SOA = nullptr;
    QPushButton *btn_Close = nullptr;
    TActivityIndicator *ActivityIndicator1 = nullptr;

    TCreditCustomersController *controller() const { return m_controller; }

public Q_SLOTS:
    void RefreshCustomers(qint64 LocateAfterLoad = 0) { m_controller->RefreshCustomers(LocateAfterLoad); }
    void edt_SearchKeyUp();
    void chk_ShowActiveOnlyClick();
    void chk_ShowNonZeroOnlyClick();
    void btn_AddClick();
    void btn_ModifyClick();
    void btn_Receive_PaymentClick();
    void btn_SOAClick();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void showCurrent();

    TBackOfficeScope m_scope;
    TOpenStatement m_openStatement;
    TCreditCustomersController *m_controller = nullptr;
    bool m_loadedOnce = false;
};
