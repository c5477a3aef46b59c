// The payment dialogs of the orders screen: payment type, single-payment close, split payment and tips.
#pragma once

#include "core/Money.h"
#include "core/TerminalScope.h"
#include "screens/PaymentDialogsController.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class TTouchCalcEdit;

// The choice between one payment and several ("Single" or "Split").
class TPaymentTypeForm : public QDialog
{
    Q_OBJECT
public:
    explicit TPaymentTypeForm(QWidget *parent = nullptr);

    // Entry point for the orders screen: true with `Payment_Type` "Single" or "Split" after a choice.
    static bool Execute(QString &Payment_Type, QWidget *parent = nullptr);

    QString Payment_Type;
    QPushButton *btn_Single = nullptr;
    QPushButton *btn_Split = nullptr;
    QPushButton *btn_Cancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;
};

// "Close Order Form": one tender and account settle the whole total; "Cash" takes the customer's cash.
class TCloseTableForm : public QDialog
{
    Q_OBJECT
public:
    TCloseTableForm(const TTerminalScope &scope, TAccountsReader reader = {}, QWidget *parent = nullptr);

    // Entry point for the orders screen: `Total` is the order's Value_With_Tips, `RegisteredTip` its
    // Order_Tips. True with the tender, account, cash and change after "Confirm".
    static bool Execute(const TTerminalScope &scope, TMoney Total, TMoney RegisteredTip, TCloseTableResult &result,
                        QWidget *parent = nullptr);

    // The amounts shown; call before the dialog runs.
    void Prepare(TMoney Total, TMoney RegisteredTip);
    TCloseTableController *controller() const { return m_controller; }

    QLabel *lbl_Total = nullptr;
    QLabel *lbl_RegisteredTip = nullptr;
    QComboBox *cb_Payment_Method = nullptr;
    QComboBox *cb_Accounts = nullptr;
    TTouchCalcEdit *edt_Customer = nullptr;
    TTouchCalcEdit *edt_Change = nullptr;
    QPushButton *btn_Confirm = nullptr;
    QPushButton *btn_Cancel = nullptr;

private:
    void refresh();

    TTerminalScope m_scope;
    TCloseTableController *m_controller = nullptr;
    bool m_refreshing = false;
};

// "Split Payment Form": several rows of tenders that settle the total exactly; earlier payments come first.
class TSplitPaymentForm : public QDialog
{
    Q_OBJECT
public:
    TSplitPaymentForm(const TTerminalScope &scope, const QString &currencySymbol, TAccountsReader reader = {},
                      TEarlierPaymentsReader earlier = {}, QWidget *parent = nullptr);

    // Entry point for the orders screen: the order (0: no earlier payments), its Value_With_Tips and Order_Tips;
    // `currencySymbol` is the primary currency symbol (Currency_Symbol_PL). True with every row after
    // "Confirm"; the caller submits result.NewPayments().
    static bool Execute(const TTerminalScope &scope, const QString &currencySymbol, qint64 MasterID, TMoney Total,
                        TMoney RegisteredTip, TSplitPaymentResult &result, QWidget *parent = nullptr);

    void Prepare(qint64 MasterID, TMoney Total, TMoney RegisteredTip);
    TSplitPaymentController *controller() const { return m_controller; }

    QLabel *lbl_Total = nullptr;
    QLabel *lbl_RegisteredTip = nullptr;
    QComboBox *cb_Payment_Method = nullptr;
    QComboBox *cb_Accounts = nullptr;
    TTouchCalcEdit *edt_Amount = nullptr;
    QPushButton *btn_Add = nullptr;
    QTableWidget *grd_Payments = nullptr;
    QLabel *lbl_PaymentsTotal = nullptr;
    QLabel *lbl_PaymentsCount = nullptr;
    QLabel *lbl_Balance = nullptr;
    QPushButton *btn_Confirm = nullptr;
    QPushButton *btn_Cancel = nullptr;

private:
    void refresh();

    TTerminalScope m_scope;
    QString m_currencySymbol;
    TSplitPaymentController *m_controller = nullptr;
    bool m_refreshing = false;
};

// "Register Tips": the order's tip; 0 clears it, a negative one is refused.
class TRegisterTipsForm : public QDialog
{
    Q_OBJECT
public:
    TRegisterTipsForm(const TTerminalScope &scope, const QString &currencySymbol, QWidget *parent = nullptr);

    // Entry point for the orders screen: `currentTip` shown first with the primary currency symbol; true with
    // the new tip after "Confirm".
    static bool Execute(const TTerminalScope &scope, const QString &currencySymbol, TMoney currentTip,
                        TMoney &Tip_Value, QWidget *parent = nullptr);

    TMoney Tip_Value;
    TTouchCalcEdit *edt_Tip = nullptr;
    QPushButton *btn_Confirm = nullptr;
    QPushButton *btn_Cancel = nullptr;
};
