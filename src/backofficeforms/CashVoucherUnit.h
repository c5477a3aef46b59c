// The cash voucher dialogs: cash put into ("Increase Cash Form") or taken out of ("Decrease Cash Form") the cash box.
#pragma once

#include "backoffice/CashVoucherController.h"

#include <QDialog>
#include <QPointer>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TActivityIndicator;
class TBusyWidgets;
class TTouchCalcEdit;
class TTouchKeyboard;

// Both dialogs in one: the kind decides the captions, the source entries, the ranges and which side the cash box
// takes. It closes with OK only after a voucher was saved; Cancel drops whatever is still running.
class TCashVoucherForm : public QDialog
{
    Q_OBJECT
public:
    // `keyboard`: the program's on-screen keyboard for the reference and the remarks (null: none).
    TCashVoucherForm(TBackOfficeScope scope, TCashVoucherKind kind, TTouchKeyboard *keyboard,
                     QWidget *parent = nullptr);
    ~TCashVoucherForm() override;

    QLabel *lbl_SourceOfFund = nullptr;
    QComboBox *cb_SourceOfFund = nullptr;
    QLabel *lbl_Account = nullptr;
    // cb_AccountToCredit on the increase dialog, cb_AccountToDebit on the decrease dialog.
    QComboBox *cb_Account = nullptr;
    QDateEdit *dtp_TransactionDate = nullptr;
    TTouchCalcEdit *edt_Amount = nullptr;
    QLineEdit *edt_Reference_ID = nullptr;
    QPlainTextEdit *mem_Remarks = nullptr;
    QPushButton *btn_Save = nullptr;
    QPushButton *btn_Cancel = nullptr;
    TActivityIndicator *ActivityIndicator1 = nullptr;

    TCashVoucherController *controller() const { return m_controller; }
    // What the dialog holds now, as Confirm sends it.
    TCashVoucherInput Input() const;

public Q_SLOTS:
    void cb_SourceOfFundChange(int index);
    void btn_SaveClick();
    void edt_Reference_IDClick();
    void mem_RemarksClick();

protected:
    void done(int result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillAccounts();

    TCashVoucherController *m_controller = nullptr;
    QPointer<TTouchKeyboard> m_keyboard;
    TBusyWidgets *m_busy = nullptr;
};

class TIncreaseCashForm : public TCashVoucherForm
{
    Q_OBJECT
public:
    TIncreaseCashForm(TBackOfficeScope scope, TTouchKeyboard *keyboard, QWidget *parent = nullptr)
        : TCashVoucherForm(std::move(scope), TCashVoucherKind::Increase, keyboard, parent)
    {}
    QComboBox *cb_AccountToCredit() const { return cb_Account; }
};

class TDecreaseCashForm : public TCashVoucherForm
{
    Q_OBJECT
public:
    TDecreaseCashForm(TBackOfficeScope scope, TTouchKeyboard *keyboard, QWidget *parent = nullptr)
        : TCashVoucherForm(std::move(scope), TCashVoucherKind::Decrease, keyboard, parent)
    {}
    QComboBox *cb_AccountToDebit() const { return cb_Account; }
};
