// The order summary ("Order Aggregate Details"): one order's details, amounts, remarks and items, read only.
#pragma once

#include "core/TerminalScope.h"
#include "screens/SummarizedOrderController.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class TOrderSummaryPanel;
class TRecordsetTableModel;

// The caller sets Selected_Master_ID (through the constructor) and runs it; nothing is read back.
//
//     TSummarizedOrderForm::Execute(scope, SelectedOrder_ID, this);
class TSummarizedOrderForm : public QDialog
{
    Q_OBJECT
public:
    TSummarizedOrderForm(const TTerminalScope &scope, qint64 Selected_Master_ID, QWidget *parent = nullptr,
                         TSummarizedOrderController::TAddressLookup lookup = {});

    // Reads the order and runs the dialog through the dialog factory; a database failure is shown instead.
    static void Execute(const TTerminalScope &scope, qint64 Selected_Master_ID, QWidget *parent = nullptr);

    TSummarizedOrderController *controller() const { return m_controller; }
    qint64 Selected_Master_ID() const;

    // Reads the order (on activation); false after showing the database's refusal.
    bool Load();

    QLabel *lbl_OrderKind = nullptr;
    QLabel *lbl_UpperLine = nullptr;
    QLabel *lbl_DownerLine = nullptr;
    TOrderSummaryPanel *pnl_Summary = nullptr;
    QPlainTextEdit *mem_Remarks = nullptr;
    QTableView *grd_Items = nullptr;
    QPushButton *btn_Address = nullptr;
    QPushButton *btn_Close = nullptr;

private:
    void showOrder();

    TSummarizedOrderController *m_controller = nullptr;
    TRecordsetTableModel *m_itemsModel = nullptr;
};
