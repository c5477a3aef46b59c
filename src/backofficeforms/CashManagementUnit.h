// The cash management screen ("Cash Management Form"): the station's cash-box statement, its exports and prints,
// and the cash vouchers.
#pragma once

#include "backofficeforms/AccountStatementForm.h"
#include "backoffice/CashManagementController.h"
#include "backoffice/CashVoucherController.h"

#include <QPointer>
#include <functional>
#include <memory>

class TTouchKeyboard;

class TCashManagementForm : public TAccountStatementForm
{
    Q_OBJECT
public:
    // Runs a voucher dialog of `kind` modally; true when it saved a voucher. Empty: the terminal's own dialog
    // through the dialog factory.
    using TRunVoucher = std::function<bool(TCashVoucherKind kind, QWidget *parent)>;

    TCashManagementForm(TBackOfficeScope scope, QWidget *parent = nullptr, TRunVoucher runVoucher = {});

    // The program's on-screen keyboard, which the terminal's voucher dialogs use (none until set).
    void setKeyboard(TTouchKeyboard *keyboard);

    QPushButton *btn_Refresh = nullptr;
    QPushButton *btn_ExportExcel = nullptr;
    QPushButton *btn_IncreaseCash = nullptr;
    QPushButton *btn_DecreaseCash = nullptr;
    QPushButton *btn_PrintSOA = nullptr;
    QPushButton *btn_PrintA4 = nullptr;
    QPushButton *btn_Close = nullptr;

    TCashManagementController *controller() const { return m_controller; }

public Q_SLOTS:
    void btn_RefreshClick() { RefreshSOA(); }
    void btn_IncreaseCashClick();
    void btn_DecreaseCashClick();
    void btn_ExportExcelClick();
    void btn_PrintA4Click();
    void btn_PrintSOAClick();
    void btn_CloseClick();

private:
    void openVoucher(TCashVoucherKind kind);

    TBackOfficeScope m_scope;
    TRunVoucher m_runVoucher;
    QPointer<TTouchKeyboard> m_keyboard;
    TCashManagementController *m_controller = nullptr;
};
