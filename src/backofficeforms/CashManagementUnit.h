// The cash management screen ("Cash Management Form"): the station's cash-box statement, its exports and prints,
// and the cash vouchers.
#pragma once

#include "backoffice/CashManagementController.h"
#include "backoffice/CashVoucherController.h"
#include "controls/ExcelExportUnit.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <memory>

class QDateEdit;
class QPushButton;
class QTableView;
class TActivityIndicator;
class TDataModule1;
class TRecordsetTableModel;
class TTouchKeyboard;

class TCashManagementForm : public QDialog
{
    Q_OBJECT
public:
    // Runs a voucher dialog of `kind` modally; true when it saved a voucher. Empty: the terminal's own dialog
    // through the dialog factory.
    using TRunVoucher = std::function<bool(TCashVoucherKind kind, QWidget *parent)>;

    TCashManagementForm(TBackOfficeScope scope, QWidget *parent = nullptr, TRunVoucher runVoucher = {});
    ~TCashManagementForm() override;
    static std::unique_ptr<TCashManagementForm> create(TDataModule1 &dataModule, QWidget *parent = nullptr);

    // The program's on-screen keyboard, which the terminal's voucher dialogs use (none until set).
    void setKeyboard(TTouchKeyboard *keyboard);

    QDateEdit *dtp_Start_Date = nullptr;
    QDateEdit *dtp_End_Date = nullptr;
    QPushButton *btn_Refresh = nullptr;
    TActivityIndicator *ActivityIndicator1 = nullptr;
    QTableView *grd_SOA = nullptr;
    QPushButton *btn_ExportExcel = nullptr;
    QPushButton *btn_IncreaseCash = nullptr;
    QPushButton *btn_DecreaseCash = nullptr;
    QPushButton *btn_PrintSOA = nullptr;
    QPushButton *btn_PrintA4 = nullptr;
    QPushButton *btn_Close = nullptr;

    // The Excel export's dialogs; tests replace them.
    TExcelExportHooks ExcelHooks;

    TCashManagementController *controller() const { return m_controller; }
    TRecordsetTableModel *SoaMemTable() const { return m_model; }

public Q_SLOTS:
    void RefreshSOA();
    void btn_RefreshClick() { RefreshSOA(); }
    void btn_IncreaseCashClick();
    void btn_DecreaseCashClick();
    void btn_ExportExcelClick();
    void btn_PrintA4Click();
    void btn_PrintSOAClick();
    void btn_CloseClick();

protected:
    void done(int result) override;

private:
    void openVoucher(TCashVoucherKind kind);

    TBackOfficeScope m_scope;
    TRunVoucher m_runVoucher;
    QPointer<TTouchKeyboard> m_keyboard;
    TCashManagementController *m_controller = nullptr;
    TRecordsetTableModel *m_model = nullptr;
};
