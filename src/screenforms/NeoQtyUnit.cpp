/*
 * Lets the waiter set how an item is added (quantity, price, seat, complimentary tick, kitchen
 * notes) and choose add-ons page by page, one modifier set per page. SetItem resets every control
 * and keeps its own copy of the sets in FSets. ShowSet fills the modifier list from the current
 * set, and SaveCurrentSelections writes the list's ticks back before the page changes or Confirm
 * runs, so FSets always holds the choices. Confirm checks quantity, price and each set's minimum,
 * builds the add-on strings and totals, then accepts; Choice packs everything for the engine. The
 * on-screen keyboard is held through a QPointer, so a keyboard already destroyed is not touched
 * when detaching.
 */
#include "screenforms/NeoQtyUnit.h"

#include "controls/DialogFactory.h"
#include "controls/UPosTouchKeyboard.h"
#include "controls/UTouchCalcEdit.h"
#include "controls/UTouchCheckbox.h"
#include "controls/UTouchModifierList.h"
#include "core/TerminalConstants.h"
#include "screenforms/OrdersScreenStyle.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Index 0 of the seat list is "No Seat Number" and seats 1 to 68 follow, so a combo index equals
// its seat number; Choice relies on that.
constexpr int SeatCount = 68;
// The modifiers page's width beside the main panel.
constexpr int ModifiersWidth = 408;

} // namespace

TNeoQtyForm::TNeoQtyForm(const TTerminalScope &scope, const QString &currencySymbol, TTouchKeyboard *keyboard,
                         QWidget *parent)
    : QDialog(parent), m_scope(scope), m_keyboard(keyboard)
{
    setObjectName(QStringLiteral("TNeoQtyForm"));
    setWindowTitle(QStringLiteral("Choose Qty Form"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(12);
    auto *body = new QHBoxLayout;
    body->setSpacing(12);
    root->addLayout(body, 1);

    // The main panel: quantity, price, seat, the two ticks and the notes.
    auto *main = new QFrame(this);
    main->setObjectName(QStringLiteral("panel"));
    // The main panel (400) and the modifiers page (ModifiersWidth, 408) sit side by side with 12
    // px between them.
    main->setFixedWidth(400);
    auto *grid = new QGridLayout(main);
    grid->setContentsMargins(14, 12, 14, 12);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(8);
    lbl_ItemName = new QLabel(main);
    lbl_ItemName->setObjectName(QStringLiteral("lbl_ItemName"));
    lbl_ItemName->setProperty("role", QStringLiteral("title"));
    lbl_ItemName->setWordWrap(true);
    grid->addWidget(lbl_ItemName, 0, 0, 1, 4);
    auto caption = [main](const QString &text) {
        auto *l = new QLabel(text, main);
        l->setProperty("role", QStringLiteral("caption"));
        return l;
    };
    grid->addWidget(caption(QStringLiteral("Enter Qty:")), 1, 0, 1, 4);
    btn_Minus = OrdersScreenStyle::button(QStringLiteral("-"), "command", QStringLiteral("btn_Minus"), main);
    btn_Plus = OrdersScreenStyle::button(QStringLiteral("+"), "command", QStringLiteral("btn_Plus"), main);
    btn_Minus->setFixedSize(64, 48);
    btn_Plus->setFixedSize(64, 48);
    edt_Qty = new TTouchCalcEdit(main);
    edt_Qty->setObjectName(QStringLiteral("edt_Qty"));
    // The quantity field shows no decimals and no symbol; Confirm still checks range and whole
    // units itself, since the calculator can produce other values.
    edt_Qty->SetCurrencyDecimals(0);
    edt_Qty->SetShowCurrencySymbol(false);
    edt_Qty->SetMinValue(TMoney::fromUnits(1));
    edt_Qty->SetMaxValue(TMoney::fromUnits(MaxItemQuantity));
    edt_Qty->setMinimumHeight(48);
    grid->addWidget(btn_Minus, 2, 0);
    grid->addWidget(edt_Qty, 2, 1, 1, 2);
    grid->addWidget(btn_Plus, 2, 3);
    grid->addWidget(caption(QStringLiteral("Item Price:")), 3, 0, 1, 4);
    edt_Price = new TTouchCalcEdit(main);
    edt_Price->setObjectName(QStringLiteral("edt_Price"));
    // The price uses the terminal's currency decimals, and its symbol is shown only when one was
    // given.
    edt_Price->SetCurrencyDecimals(scope.Currency_Decimals);
    edt_Price->SetCurrencySymbol(currencySymbol);
    edt_Price->SetShowCurrencySymbol(!currencySymbol.isEmpty());
    edt_Price->setMinimumHeight(48);
    grid->addWidget(edt_Price, 4, 0, 1, 4);
    grid->addWidget(caption(QStringLiteral("Seat Number:")), 5, 0, 1, 4);
    cb_Seats = new QComboBox(main);
    cb_Seats->setObjectName(QStringLiteral("cb_Seats"));
    cb_Seats->setMinimumHeight(48);
    cb_Seats->addItem(QStringLiteral("No Seat Number"));
    // Seats are padded to two digits: seat 7 reads "Seat 07".
    for (int seat = 1; seat <= SeatCount; ++seat)
        cb_Seats->addItem(QStringLiteral("Seat %1").arg(seat, 2, 10, QLatin1Char('0')));
    cb_Seats->setMaxVisibleItems(8);
    grid->addWidget(cb_Seats, 6, 0, 1, 4);
    chk_Complimentary = new TTouchCheckbox(main);
    chk_Complimentary->setObjectName(QStringLiteral("chk_Complimentary"));
    chk_Complimentary->SetCaption_PL(QStringLiteral("Complimentary"));
    chk_Complimentary->setMinimumHeight(48);
    chk_Custody = new TTouchCheckbox(main);
    chk_Custody->setObjectName(QStringLiteral("chk_Custody"));
    chk_Custody->SetCaption_PL(QStringLiteral("Custody"));
    chk_Custody->setMinimumHeight(48);
    // Stretch factors 3 and 2 give the complimentary tick three fifths of the row.
    auto *ticks = new QHBoxLayout;
    ticks->addWidget(chk_Complimentary, 3);
    ticks->addWidget(chk_Custody, 2);
    grid->addLayout(ticks, 7, 0, 1, 4);
    grid->addWidget(caption(QStringLiteral("Notes:")), 8, 0, 1, 4);
    Mem_Remarks = new QPlainTextEdit(main);
    Mem_Remarks->setObjectName(QStringLiteral("Mem_Remarks"));
    Mem_Remarks->setPlaceholderText(QStringLiteral("Kitchen Notes"));
    Mem_Remarks->setToolTip(QStringLiteral("Kitchen Notes"));
    Mem_Remarks->setMinimumHeight(72);
    grid->addWidget(Mem_Remarks, 9, 0, 1, 4);
    // Row 9, the notes, takes any extra height the dialog gets.
    grid->setRowStretch(9, 1);
    body->addWidget(main);

    // The modifiers page, one set at a time.
    pnl_Modifiers = new QFrame(this);
    pnl_Modifiers->setObjectName(QStringLiteral("panel"));
    pnl_Modifiers->setFixedWidth(ModifiersWidth);
    auto *mods = new QVBoxLayout(pnl_Modifiers);
    mods->setContentsMargins(12, 10, 12, 10);
    mods->setSpacing(6);
    lbl_Page = new QLabel(QStringLiteral("Modifiers"), pnl_Modifiers);
    lbl_Page->setObjectName(QStringLiteral("lbl_Page"));
    lbl_Page->setProperty("role", QStringLiteral("caption"));
    lbl_SetTitle = new QLabel(pnl_Modifiers);
    lbl_SetTitle->setObjectName(QStringLiteral("lbl_SetTitle"));
    lbl_SetTitle->setProperty("role", QStringLiteral("title"));
    lbl_SetMessage = new QLabel(pnl_Modifiers);
    lbl_SetMessage->setObjectName(QStringLiteral("lbl_SetMessage"));
    lbl_SetMessage->setWordWrap(true);
    lbl_SetMessage->setStyleSheet(
        QStringLiteral("color: #6b4e16; background: #fdf3e1; border-radius: 4px; padding: 4px;"));
    lst_Modifiers = new TTouchModifierList(pnl_Modifiers);
    lst_Modifiers->setObjectName(QStringLiteral("lst_Modifiers"));
    lst_Modifiers->SetShowTotal(true);
    lst_Modifiers->SetCurrencyDecimals(scope.Currency_Decimals);
    lst_Modifiers->SetCurrencySymbol(currencySymbol);
    lst_Modifiers->SetShowCurrencySymbol(true);
    lst_Modifiers->SetRowHeight(48);
    lst_Modifiers->SetBoxSize(30);
    lst_Modifiers->SetPriceColumnWidth(120);
    // Refusals raised by the modifier list itself appear as information messages owned by this
    // dialog.
    lst_Modifiers->SetDenyMessageHandler(
        [this](const QString &text) { Dialogs().message(this, text, QMessageBox::Information); });
    auto *paging = new QHBoxLayout;
    btn_Previous =
        OrdersScreenStyle::button(QStringLiteral("Previous"), "command", QStringLiteral("btn_Previous"), pnl_Modifiers);
    btn_Next = OrdersScreenStyle::button(QStringLiteral("Next"), "command", QStringLiteral("btn_Next"), pnl_Modifiers);
    paging->addWidget(btn_Previous);
    paging->addWidget(btn_Next);
    mods->addWidget(lbl_Page);
    mods->addWidget(lbl_SetTitle);
    mods->addWidget(lbl_SetMessage);
    mods->addWidget(lst_Modifiers, 1);
    mods->addLayout(paging);
    body->addWidget(pnl_Modifiers);

    auto *commands = new QHBoxLayout;
    btn_Cancel = OrdersScreenStyle::button(QStringLiteral("Cancel"), "command", QStringLiteral("btn_Cancel"), this);
    btn_Confirm = OrdersScreenStyle::button(QStringLiteral("Confirm"), "primary", QStringLiteral("btn_Confirm"), this);
    btn_Cancel->setMinimumWidth(160);
    btn_Confirm->setMinimumWidth(200);
    commands->addStretch(1);
    commands->addWidget(btn_Cancel);
    commands->addWidget(btn_Confirm);
    root->addLayout(commands);
    OrdersScreenStyle::apply(this);
    setMinimumHeight(600);

    // The decrement runs only while the value is above 1, so a quantity of 1 stays 1.
    connect(btn_Minus, &QPushButton::clicked, this, [this] {
        if (edt_Qty->ExactValue() > TMoney::fromUnits(1))
            edt_Qty->SetExactValue(edt_Qty->ExactValue() - TMoney::fromUnits(1));
    });
    // The plus button has no cap of its own; Confirm refuses any value above MaxItemQuantity.
    connect(btn_Plus, &QPushButton::clicked, this,
            [this] { edt_Qty->SetExactValue(edt_Qty->ExactValue() + TMoney::fromUnits(1)); });
    connect(btn_Next, &QPushButton::clicked, this, &TNeoQtyForm::Next);
    connect(btn_Previous, &QPushButton::clicked, this, &TNeoQtyForm::Previous);
    connect(btn_Confirm, &QPushButton::clicked, this, &TNeoQtyForm::Confirm);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The keyboard opens for the notes box with "Kitchen Notes" as its caption.
    if (m_keyboard)
        m_keyboard->Attach(Mem_Remarks, QStringLiteral("Kitchen Notes"));
}

TNeoQtyForm::~TNeoQtyForm()
{
    // The QPointer is null if the keyboard was destroyed first, so Detach runs only on a live
    // keyboard.
    if (m_keyboard)
        m_keyboard->Detach(Mem_Remarks);
}

TTouchKeyboard *TNeoQtyForm::keyboard() const
{
    return m_keyboard;
}

void TNeoQtyForm::SetItem(const TMenuItem &item)
{
    // Reads the item's modifier sets from the database through the scope, then resets the dialog
    // with them.
    SetItem(item, LoadModifierSets(m_scope, item.Item_ID));
}

void TNeoQtyForm::SetItem(const TMenuItem &item, const QList<TModifierSet> &sets)
{
    // Every opening starts as a new dialog would, also when the orders screen opens the same one again.
    setResult(0);
    // The item's ID and its listed price are kept; Confirm compares the typed price against
    // FDisplayed_Price.
    FItem_ID = item.Item_ID;
    FDisplayed_Price = item.Displayed_Price;
    // The second-language name follows after a dot separator only when it is not empty.
    lbl_ItemName->setText(item.Item_Name_SL.isEmpty()
                              ? item.Item_Name_PL
                              : item.Item_Name_PL + QStringLiteral("  ·  ") + item.Item_Name_SL);
    edt_Qty->SetExactValue(TMoney::fromUnits(1));
    cb_Seats->setCurrentIndex(0);
    chk_Custody->SetChecked(false);
    // Custody is cleared and disabled on every opening; nothing in this dialog enables it.
    chk_Custody->setEnabled(false);
    edt_Price->SetExactValue(item.Displayed_Price);
    chk_Complimentary->SetChecked(false);
    // The complimentary tick can be used only by a user holding the supervisor role for
    // complimentary items.
    chk_Complimentary->setEnabled(m_scope.hasRole(TRoleIds::Supervisor_AddComplimentaryItem));
    // Without the right (or for a fixed-price item) the price cannot change: the field is read-only.
    edt_Price->SetShowButton(item.Allow_Open_Price && m_scope.hasRole(TRoleIds::Waiter_OpenPrice));
    // The price field is usable exactly when its calculator button is shown, which needs both an
    // open-price item and the Waiter_OpenPrice role.
    edt_Price->setEnabled(edt_Price->ShowButton());
    Mem_Remarks->clear();

    // The dialog works on its own copy of the sets, so ticks made here leave the caller's list as
    // it was.
    FSets = sets;
    // -1 means "no sets"; every paging and saving method checks for it.
    FCurrentSetIndex = FSets.isEmpty() ? -1 : 0;
    pnl_Modifiers->setVisible(!FSets.isEmpty());
    // With index -1, UpdatePaging disables both buttons and leaves the label alone, so the empty
    // branch below sets the label back to "Modifiers".
    UpdatePaging();
    if (FSets.isEmpty()) {
        lbl_Page->setText(QStringLiteral("Modifiers"));
        lbl_SetTitle->clear();
        lbl_SetMessage->clear();
        // The previous item's add-ons are cleared from the list, so none linger when the page is
        // hidden.
        lst_Modifiers->Items().Clear();
        lst_Modifiers->NotifyItemsChanged();
    } else {
        ShowSet();
    }
    // A hidden dialog takes its size when it is shown; laying it out now would only style every control early.
    if (isVisible())
        adjustSize();
}

void TNeoQtyForm::UpdatePaging()
{
    // Example with 3 sets at index 2: Previous is enabled, Next is disabled, and the label reads
    // "Modifiers 3 of 3".
    const int count = int(FSets.size());
    btn_Previous->setEnabled(FCurrentSetIndex > 0);
    btn_Next->setEnabled(FCurrentSetIndex >= 0 && FCurrentSetIndex < count - 1);
    if (FCurrentSetIndex >= 0)
        lbl_Page->setText(QStringLiteral("Modifiers %1 of %2").arg(FCurrentSetIndex + 1).arg(count));
}

void TNeoQtyForm::ShowSet()
{
    // Nothing is shown when there are no sets or the index is outside them.
    if (FCurrentSetIndex < 0 || FCurrentSetIndex >= FSets.size())
        return;
    const TModifierSet &set = FSets[FCurrentSetIndex];
    FUpdatingUI = true;
    lbl_SetTitle->setText(set.Set_Title);
    lbl_SetMessage->setText(set.Message_Waiter);
    lbl_SetMessage->setVisible(!set.Message_Waiter.trimmed().isEmpty());
    lst_Modifiers->SetMinChoice(set.Min_Choice);
    lst_Modifiers->SetMaxChoice(set.Max_Choice);
    // A set that allows at most one choice makes the list single-choice; any other maximum allows
    // several.
    lst_Modifiers->SetChoiceMode(set.Max_Choice == 1 ? cmSingle : cmMultiple);
    lst_Modifiers->Items().Clear();
    // Each add-on's saved IsSelected is passed in, so coming back to a page shows the ticks left
    // there.
    for (const TModifier &addOn : set.AddOns)
        lst_Modifiers->Items().Add(addOn.AddOn_ID, addOn.AddOn_Name_PL, addOn.AddOn_Name_SL, addOn.Price, addOn.Cost,
                                   addOn.IsSelected);
    lst_Modifiers->NotifyItemsChanged();
    FUpdatingUI = false;
}

void TNeoQtyForm::SaveCurrentSelections()
{
    if (FCurrentSetIndex < 0 || FCurrentSetIndex >= FSets.size())
        return;
    TModifierSet &set = FSets[FCurrentSetIndex];
    // Rows are matched to add-ons by AddOn_ID. A row with no matching add-on changes nothing, and
    // every add-on sharing a row's ID takes that row's state.
    for (int i = 0; i < lst_Modifiers->Items().Count(); ++i) {
        const TModifierItem *row = lst_Modifiers->Items()[i];
        for (TModifier &addOn : set.AddOns) {
            if (addOn.AddOn_ID == row->Addon_ID())
                addOn.IsSelected = row->isSelected();
        }
    }
}

void TNeoQtyForm::Refuse(const QString &text)
{
    Dialogs().message(this, text, QMessageBox::Warning);
}

void TNeoQtyForm::Next()
{
    // Next does nothing on the last page or when there are no sets (size - 1 is then -1 and the
    // index is -1).
    if (FCurrentSetIndex < 0 || FCurrentSetIndex >= FSets.size() - 1)
        return;
    QString deny;
    // The current page must meet its minimum before its ticks are saved and the page moves on; a
    // refusal keeps the page.
    if (!lst_Modifiers->ValidateMinChoice(deny)) {
        Refuse(deny);
        return;
    }
    SaveCurrentSelections();
    ++FCurrentSetIndex;
    UpdatePaging();
    ShowSet();
}

void TNeoQtyForm::Previous()
{
    // Previous skips the minimum check but still saves the page's ticks; Confirm checks every set
    // later.
    if (FCurrentSetIndex <= 0)
        return;
    SaveCurrentSelections();
    --FCurrentSetIndex;
    UpdatePaging();
    ShowSet();
}

void TNeoQtyForm::Confirm()
{
    // The page on screen is saved first, so its ticks count in the checks and outputs below.
    SaveCurrentSelections();
    const TMoney quantity = edt_Qty->ExactValue();
    // The checks run in order (below 1, above the maximum, fractional, negative price, price
    // decimals, set minimums); the first failure is shown and the dialog stays open.
    if (quantity < TMoney::fromUnits(1)) {
        Refuse(QStringLiteral("Please Enter Qty!"));
        return;
    }
    if (quantity > TMoney::fromUnits(MaxItemQuantity)) {
        Refuse(QStringLiteral("Quantity must be between 1 and 999."));
        return;
    }
    // The calculator divides: 7 / 2 would otherwise become 3 units without a word.
    if (DecimalPlaces(quantity) > 0) {
        Refuse(QStringLiteral("Quantity must be a whole number."));
        return;
    }
    // The calculator has a sign key: an open price below 0 would take money off without a discount.
    const TMoney price = edt_Price->ExactValue();
    if (price.isNegative()) {
        Refuse(QStringLiteral("Item pricing cannot be negative."));
        return;
    }
    // The decimals check applies only to a typed price; the item's own price passes as listed. Any
    // non-empty text from MoneyDecimalsRefusal is shown as the refusal.
    if (price != FDisplayed_Price) {
        if (const QString refusal = MoneyDecimalsRefusal(price, m_scope.Currency_Decimals); !refusal.isEmpty()) {
            Refuse(refusal);
            return;
        }
    }
    // Minimums are counted from the saved IsSelected flags of every set, not just the page on
    // screen.
    for (const TModifierSet &set : FSets) {
        int chosen = 0;
        for (const TModifier &addOn : set.AddOns)
            chosen += addOn.IsSelected ? 1 : 0;
        if (chosen < set.Min_Choice) {
            Refuse(set.Set_Title + QStringLiteral("\nPlease choose at least ") + QString::number(set.Min_Choice));
            return;
        }
    }
    // The outputs are cleared first, so a reused dialog or a second Confirm never appends to old
    // values.
    AddOns_IDs.clear();
    AddOns_Names_PL.clear();
    AddOns_Names_SL.clear();
    AddOns_Prices.clear();
    TotalAddOns_Price = TMoney();
    TotalAddOns_Cost = TMoney();
    for (const TModifierSet &set : FSets) {
        for (const TModifier &addOn : set.AddOns) {
            if (!addOn.IsSelected)
                continue;
            // Each chosen add-on is appended with a trailing separator, in set order and then
            // add-on order: add-ons 12 and 15 give "12,15,", and their names give "A#B#".
            AddOns_IDs += QString::number(addOn.AddOn_ID) + u',';
            AddOns_Names_PL += addOn.AddOn_Name_PL + u'#';
            AddOns_Names_SL += addOn.AddOn_Name_SL + u'#';
            // Prices use the database text form, comma-separated like the IDs.
            AddOns_Prices += addOn.Price.toDbText() + u',';
            TotalAddOns_Price += addOn.Price;
            TotalAddOns_Cost += addOn.Cost;
        }
    }
    // The dialog accepts only after all outputs are built.
    accept();
}

TAddItemChoice TNeoQtyForm::Choice() const
{
    TAddItemChoice choice;
    // Whole units only (Confirm refuses any other).
    choice.Quantity = int(edt_Qty->ExactValue().raw() / TMoney::Scale);
    // The combo index is the seat: 0 for none, 5 for "Seat 05".
    choice.SeatNumber = cb_Seats->currentIndex();
    choice.SelectedPrice = edt_Price->ExactValue();
    choice.Complimentary = chk_Complimentary->Checked();
    choice.Custody = chk_Custody->Checked();
    choice.AddOnsIDs = AddOns_IDs;
    choice.AddOnsNamesPL = AddOns_Names_PL;
    choice.AddOnsNamesSL = AddOns_Names_SL;
    choice.AddOnsPrices = AddOns_Prices;
    choice.TotalAddOnsPrice = TotalAddOns_Price;
    choice.TotalAddOnsCost = TotalAddOns_Cost;
    // The notes are passed as typed, untrimmed and with their line breaks.
    choice.Remarks = Mem_Remarks->toPlainText();
    return choice;
}
