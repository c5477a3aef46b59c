/*
 * Builds the discount dialog as a thin view over TDiscountController. The constructor lays out the
 * type combo, three amount edits and a remarks line, then wires each user action to a controller
 * call. When the controller emits changed, refresh copies its entries, current choice and amounts
 * back into the widgets. Prepare must run before the dialog executes, to clear the remarks and
 * start the controller with the amounts. Execute does this and hands back the controller's Result
 * only when Confirm accepted the dialog.
 */
#include "screenforms/DiscountUnit.h"

#include "controls/DialogFactory.h"
#include "controls/MessagePorts.h"
#include "controls/UPosTouchKeyboard.h"
#include "controls/UTouchCalcEdit.h"
#include "screenforms/OrderDialogsCommon.h"
#include "screenforms/OrdersScreenStyle.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TDiscountForm::TDiscountForm(const TTerminalScope &scope, const QString &currencySymbol, TDiscountsFetcher fetcher,
                             QWidget *parent)
    : QDialog(parent)
{
    OrderDialogs::setUp(this, QStringLiteral("Discount Form"), 620, 500);
    m_controller = new TDiscountController(scope, MessagePorts(this), std::move(fetcher), this);
    m_keyboard = new TTouchKeyboard(this);

    cb_Discounts = new QComboBox(this);
    cb_Discounts->setObjectName(QStringLiteral("cb_Discounts"));
    cb_Discounts->setMinimumHeight(OrdersScreenStyle::TouchTarget);
    // Shared setup for the three money edits, so all of them use the terminal's currency decimals
    // and symbol. The calculator button starts hidden, and refresh shows it as CalcButtonVisible
    // says.
    auto amount = [&](const QString &name) {
        auto *e = new TTouchCalcEdit(this);
        e->setObjectName(name);
        e->SetCurrencyDecimals(scope.Currency_Decimals);
        e->SetCurrencySymbol(currencySymbol);
        e->SetShowButton(false);
        e->setMinimumHeight(OrdersScreenStyle::TouchTarget);
        return e;
    };
    edt_SubTotal = amount(QStringLiteral("edt_SubTotal"));
    edt_Discount = amount(QStringLiteral("edt_Discount"));
    edt_Total = amount(QStringLiteral("edt_Total"));
    edt_Discount_Remarks = new QLineEdit(this);
    edt_Discount_Remarks->setObjectName(QStringLiteral("edt_Discount_Remarks"));
    edt_Discount_Remarks->setMinimumHeight(OrdersScreenStyle::TouchTarget);
    m_keyboard->Attach(edt_Discount_Remarks, QStringLiteral("Discount Remarks"));

    auto *grid = new QGridLayout;
    int row = 0;
    // Each pair becomes one grid row, with the caption in column 0 and the widget in column 1.
    // Column 1 then takes the spare width.
    for (auto [text, widget] :
         std::initializer_list<std::pair<QString, QWidget *>>{{QStringLiteral("Discount Type:"), cb_Discounts},
                                                              {QStringLiteral("Sub Total:"), edt_SubTotal},
                                                              {QStringLiteral("Discount:"), edt_Discount},
                                                              {QStringLiteral("Total:"), edt_Total},
                                                              {QStringLiteral("Remarks:"), edt_Discount_Remarks}}) {
        grid->addWidget(OrderDialogs::caption(text, this), row, 0);
        grid->addWidget(widget, row++, 1);
    }
    grid->setColumnStretch(1, 1);
    btn_Save = OrdersScreenStyle::button(QStringLiteral("Confirm"), "primary", QStringLiteral("btn_Save"), this);
    btn_Cancel = OrdersScreenStyle::button(QStringLiteral("Cancel"), "command", QStringLiteral("btn_Cancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_Save);
    buttons->addWidget(btn_Cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttons);

    connect(m_controller, &TDiscountController::changed, this, &TDiscountForm::refresh);
    // activated fires only on a user's choice, not on the setCurrentIndex call in refresh, so
    // redrawing never feeds back into Select.
    connect(cb_Discounts, &QComboBox::activated, this, [this](int index) { m_controller->Select(index); });
    // The typed discount reaches the controller only when the calculator closes, not on each
    // keystroke.
    connect(edt_Discount, &TTouchCalcEdit::OnHideCalc, this,
            [this] { m_controller->SetAmountDiscount(edt_Discount->ExactValue()); });
    // Confirm receives the remarks text and decides; a false result leaves the dialog open.
    connect(btn_Save, &QPushButton::clicked, this, [this] {
        if (m_controller->Confirm(edt_Discount_Remarks->text()))
            accept();
    });
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TDiscountForm::Prepare(TMoney Sub_Total, TMoney Discount, TMoney Total)
{
    edt_Discount_Remarks->clear();
    m_controller->Start(Sub_Total, Discount, Total);
    btn_Save->setFocus();
}

void TDiscountForm::refresh()
{
    m_refreshing = true;
    const TDiscountController &c = *m_controller;
    // The items are rebuilt only when the count changes. Each item stores its Discount_ID as item
    // data.
    if (cb_Discounts->count() != c.Entries().size()) {
        cb_Discounts->clear();
        for (const TDiscountEntry &e : c.Entries())
            cb_Discounts->addItem(e.Text, e.Discount_ID);
    }
    cb_Discounts->setCurrentIndex(c.Current());
    edt_SubTotal->SetExactValue(c.Sub_Total());
    edt_Discount->SetExactValue(c.Discount());
    edt_Discount->SetShowButton(c.CalcButtonVisible());
    edt_Total->SetExactValue(c.Total());
    m_refreshing = false;
}

bool TDiscountForm::Execute(const TTerminalScope &scope, const QString &currencySymbol, TMoney Sub_Total,
                            TDiscountResult &result, QWidget *parent)
{
    // Passes an empty fetcher. Prepare opens with no discount and the total equal to the sub
    // total, e.g. 50.00 shows as 50.00 / 0 / 50.00.
    TDiscountForm form(scope, currencySymbol, {}, parent);
    form.Prepare(Sub_Total, TMoney(), Sub_Total);
    if (Dialogs().exec(form) != QDialog::Accepted)
        return false;
    result = form.controller()->Result();
    return true;
}
