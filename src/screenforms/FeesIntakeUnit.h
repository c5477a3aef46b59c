// The extra-fees dialog ("Order Extra Fees"): the fees of one open order, their quantities and amounts.
#pragma once

#include "core/Money.h"
#include "core/TerminalScope.h"
#include "screens/FeesIntakeController.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

// The result of the fees dialog, which the orders screen stores with ApplyExtraFees.
struct TFeesIntakeResult {
    QString ResultExtraFeesJson; // empty: no fees
    TMoney ResultValueExtraFees;
};

// The dialog writes nothing; the orders screen applies the result through the engine.
class TFeesIntakeForm : public QDialog
{
    Q_OBJECT
public:
    TFeesIntakeForm(const TTerminalScope &scope, TAvailableFeesReader reader = {}, QWidget *parent = nullptr);

    // Entry point for the orders screen: the order's kind, Value_Grand, Discount and Extra_Fees_Json. True with
    // the complete fee document and its total after "Confirm".
    static bool Execute(const TTerminalScope &scope, int OrderKind, TMoney ItemsGross, TMoney Discount,
                        const QString &ExtraFeesJson, TFeesIntakeResult &result, QWidget *parent = nullptr);

    void InitializeOrderContext(int OrderKind, TMoney ItemsGross, TMoney Discount, const QString &ExtraFeesJson);
    // Loads the fees; call before the dialog runs.
    void Prepare();
    TFeesIntakeController *controller() const { return m_controller; }

    QLabel *lbl_ItemsNet = nullptr;
    QComboBox *cb_Fees = nullptr;
    QLabel *lbl_Input = nullptr;
    QLineEdit *edt_Input = nullptr;
    QPushButton *btn_AddFee = nullptr;
    QTableWidget *grd_AppliedFees = nullptr;
    QPushButton *btn_IncQty = nullptr;
    QPushButton *btn_DecQty = nullptr;
    QPushButton *btn_Remove = nullptr;
    QLabel *lbl_TotalFees = nullptr;
    QPushButton *btn_Confirm = nullptr;
    QPushButton *btn_Cancel = nullptr;

private:
    void refresh();

    TFeesIntakeController *m_controller = nullptr;
    bool m_refreshing = false;
    int m_inputFee = -2;
};
