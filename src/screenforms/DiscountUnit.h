// The discount dialog ("Discount Form"): none, a typed amount or one of the restaurant's percentage discounts.
#pragma once

#include "core/Money.h"
#include "core/TerminalScope.h"
#include "screens/DiscountController.h"

#include <QDialog>

class QComboBox;
class QLineEdit;
class QPushButton;
class TTouchCalcEdit;
class TTouchKeyboard;

// The dialog changes nothing: the orders screen applies the result through the engine (ApplyDiscount).
class TDiscountForm : public QDialog
{
    Q_OBJECT
public:
    TDiscountForm(const TTerminalScope &scope, const QString &currencySymbol, TDiscountsFetcher fetcher = {},
                  QWidget *parent = nullptr);

    // Entry point for the orders screen: `Sub_Total` is the order's value with delivery charges. True with the
    // discount, the total and the remarks (result.DiscountRemarks() for the order) after "Confirm".
    static bool Execute(const TTerminalScope &scope, const QString &currencySymbol, TMoney Sub_Total,
                        TDiscountResult &result, QWidget *parent = nullptr);

    // The amounts shown and the list fetched; call before the dialog runs.
    void Prepare(TMoney Sub_Total, TMoney Discount, TMoney Total);
    TDiscountController *controller() const { return m_controller; }

    QComboBox *cb_Discounts = nullptr;
    TTouchCalcEdit *edt_SubTotal = nullptr;
    TTouchCalcEdit *edt_Discount = nullptr;
    TTouchCalcEdit *edt_Total = nullptr;
    QLineEdit *edt_Discount_Remarks = nullptr;
    QPushButton *btn_Save = nullptr;
    QPushButton *btn_Cancel = nullptr;

private:
    void refresh();

    TDiscountController *m_controller = nullptr;
    TTouchKeyboard *m_keyboard = nullptr;
    bool m_refreshing = false;
};
