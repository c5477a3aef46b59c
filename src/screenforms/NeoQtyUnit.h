// The add-item dialog ("Choose Qty Form"): quantity, price, seat, complimentary, kitchen notes and the item's modifier
// sets.
#pragma once

#include "core/Money.h"
#include "core/TerminalScope.h"
#include "orders/OrderOperationRecords.h"
#include "screens/ModifierSets.h"
#include "screens/OrdersManagementController.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QFrame;
class TTouchCalcEdit;
class TTouchCheckbox;
class TTouchKeyboard;
class TTouchModifierList;

// The caller sets the item (SetItem), runs the dialog and on OK reads the outputs (or Choice()). Nothing
// is written to the database. "Next" and "Confirm" test the sets' minimum choice, "Previous" does not. SetItem
// starts the dialog afresh (quantity 1, no seat, nothing ticked, no notes, no add-on chosen), so a caller may keep
// one dialog and open it for item after item without styling its controls anew each time.
class TNeoQtyForm : public QDialog
{
    Q_OBJECT
public:
    // `keyboard`: the program's on-screen keyboard, which opens when the kitchen notes are touched (null: none).
    TNeoQtyForm(const TTerminalScope &scope, const QString &currencySymbol, TTouchKeyboard *keyboard,
                QWidget *parent = nullptr);
    TTouchKeyboard *keyboard() const;
    ~TNeoQtyForm() override;

    // The item as the orders screen listed it (its Displayed_Price at the screen's moment); loads its sets
    // from the database.
    void SetItem(const TMenuItem &item);
    // The item and the sets given (for callers and tests that bring their own).
    void SetItem(const TMenuItem &item, const QList<TModifierSet> &sets);

    qint64 FItem_ID = 0;
    TMoney FDisplayed_Price; // the item's own price: a price other than it is typed

    TTouchCalcEdit *edt_Qty = nullptr;
    TTouchCalcEdit *edt_Price = nullptr;
    QComboBox *cb_Seats = nullptr;
    TTouchCheckbox *chk_Complimentary = nullptr;
    TTouchCheckbox *chk_Custody = nullptr;
    QPlainTextEdit *Mem_Remarks = nullptr;
    QPushButton *btn_Minus = nullptr;
    QPushButton *btn_Plus = nullptr;
    QPushButton *btn_Previous = nullptr;
    QPushButton *btn_Next = nullptr;
    QPushButton *btn_Confirm = nullptr;
    QPushButton *btn_Cancel = nullptr;
    QLabel *lbl_ItemName = nullptr;
    QLabel *lbl_Page = nullptr;
    QLabel *lbl_SetTitle = nullptr;
    QLabel *lbl_SetMessage = nullptr;
    TTouchModifierList *lst_Modifiers = nullptr;
    QFrame *pnl_Modifiers = nullptr;

    // Outputs, valid after OK.
    QString AddOns_IDs;
    QString AddOns_Names_PL;
    QString AddOns_Names_SL;
    QString AddOns_Prices;
    TMoney TotalAddOns_Price;
    TMoney TotalAddOns_Cost;

    const QList<TModifierSet> &Sets() const { return FSets; }
    int CurrentSetIndex() const { return FCurrentSetIndex; }
    // Everything the screen hands to the engine.
    TAddItemChoice Choice() const;

    void Next();
    void Previous();
    void Confirm();

private:
    void ShowSet();
    void SaveCurrentSelections();
    void UpdatePaging();
    void Refuse(const QString &text);

    TTerminalScope m_scope;
    QPointer<TTouchKeyboard> m_keyboard;
    QList<TModifierSet> FSets;
    int FCurrentSetIndex = -1;
    bool FUpdatingUI = false;
};
