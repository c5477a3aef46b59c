/*
 * Builds the four modal payment dialogs of the orders screen. Each has a static Execute that
 * builds the form on the stack, runs it through Dialogs().exec and copies the result out only when
 * it is accepted. The close-order and split-payment forms are views over their controllers. Widget
 * signals go to controller setters, the controller emits changed, and refresh rewrites every
 * widget from the controller's state. While refresh runs, m_refreshing mutes the widget signals
 * that its own writes raise. The payment-type and tips forms keep their result in a public field
 * that is set just before accept.
 */
#include "screenforms/PaymentDialogs.h"

#include "controls/DialogFactory.h"
#include "controls/MessagePorts.h"
#include "controls/UTouchCalcEdit.h"
#include "screenforms/OrderDialogsCommon.h"
#include "screenforms/OrdersScreenStyle.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QVBoxLayout>

using OrdersScreenStyle::button;

namespace {

// The items come from PaymentTenders::all() in order, so a combo index is used directly as the
// tender index of SelectTender and Tender().
QComboBox *tenderList(QWidget *parent)
{
    auto *cb = new QComboBox(parent);
    cb->setObjectName(QStringLiteral("cb_Payment_Method"));
    cb->addItems(PaymentTenders::all());
    cb->setMinimumHeight(OrdersScreenStyle::TouchTarget);
    // The list's own painter, so that its rows take the style sheet's fingertip height.
    cb->setItemDelegate(new QStyledItemDelegate(cb));
    return cb;
}

// The list starts empty and fillAccounts fills it later. NoInsert keeps text typed in the editable
// mode from being added as a new item, so the item count keeps matching the controller's account
// rows.
QComboBox *accountList(QWidget *parent)
{
    auto *cb = new QComboBox(parent);
    cb->setObjectName(QStringLiteral("cb_Accounts"));
    cb->setMinimumHeight(OrdersScreenStyle::TouchTarget);
    cb->setItemDelegate(new QStyledItemDelegate(cb));
    cb->setInsertPolicy(QComboBox::NoInsert);
    return cb;
}

// The accounts of the tender in the list, the editable one for credit customers.
void fillAccounts(QComboBox *cb, const TAccountRows &rows, int current, bool editable)
{
    // clear can emit currentIndexChanged. The callers run this inside refresh with m_refreshing
    // set, so that signal does not reach the controller.
    cb->clear();
    cb->setEditable(editable);
    for (const TAccountRow &row : rows)
        cb->addItem(row.Account_Name, row.Account_ID);
    cb->setCurrentIndex(current);
    // An empty account list leaves the combo disabled; any row enables it.
    cb->setEnabled(!rows.isEmpty());
}

// The decimals start from the scope's Currency_Decimals, and refresh may replace them with the
// controller's decimals. The symbol starts hidden; the split and tips forms turn it on.
TTouchCalcEdit *amountEdit(const QString &name, const TTerminalScope &scope, QWidget *parent)
{
    auto *e = new TTouchCalcEdit(parent);
    e->setObjectName(name);
    e->SetCurrencyDecimals(scope.Currency_Decimals);
    e->SetShowCurrencySymbol(false);
    e->setMinimumHeight(OrdersScreenStyle::TouchTarget);
    return e;
}

QHBoxLayout *buttonRow(QPushButton *confirm, QPushButton *cancel)
{
    auto *row = new QHBoxLayout;
    // The stretch pushes the confirm and cancel buttons to the right edge.
    row->addStretch();
    row->addWidget(confirm);
    row->addWidget(cancel);
    return row;
}

} // namespace

// ---------------------------------------------------------------------------------------------------

TPaymentTypeForm::TPaymentTypeForm(QWidget *parent) : QDialog(parent)
{
    OrderDialogs::setUp(this, QStringLiteral("Payment Type Form"), 460, 320);
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("Choose Payment Type"), this);
    heading->setAlignment(Qt::AlignCenter);
    layout->addWidget(heading);
    btn_Single = button(QStringLiteral("Single Payment"), "primary", QStringLiteral("btn_Single"), this);
    btn_Split = button(QStringLiteral("Split Payments"), "primary", QStringLiteral("btn_Split"), this);
    btn_Cancel = button(QStringLiteral("Cancel"), "command", QStringLiteral("btn_Cancel"), this);
    // Each choice button is made 64px tall, above the 48px touch minimum.
    for (QPushButton *b : {btn_Single, btn_Split, btn_Cancel}) {
        b->setMinimumHeight(64);
        layout->addWidget(b);
    }
    // Payment_Type is set before accept, so Execute finds it as soon as exec returns.
    connect(btn_Single, &QPushButton::clicked, this, [this] {
        Payment_Type = QStringLiteral("Single");
        accept();
    });
    connect(btn_Split, &QPushButton::clicked, this, [this] {
        Payment_Type = QStringLiteral("Split");
        accept();
    });
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TPaymentTypeForm::showEvent(QShowEvent *event)
{
    // Clears any choice left from an earlier showing. A dialog closed other than by a choice then
    // reports an empty type.
    Payment_Type.clear();
    btn_Single->setFocus();
    QDialog::showEvent(event);
}

bool TPaymentTypeForm::Execute(QString &Payment_Type, QWidget *parent)
{
    TPaymentTypeForm form(parent);
    form.Payment_Type.clear();
    // An accepted dialog with an empty type still counts as no choice. The caller's Payment_Type
    // is written only when the result is true.
    if (Dialogs().exec(form) != QDialog::Accepted || form.Payment_Type.isEmpty())
        return false;
    Payment_Type = form.Payment_Type;
    return true;
}

// ---------------------------------------------------------------------------------------------------

TCloseTableForm::TCloseTableForm(const TTerminalScope &scope, TAccountsReader reader, QWidget *parent)
    : QDialog(parent), m_scope(scope)
{
    OrderDialogs::setUp(this, QStringLiteral("Close Order Form"), 620, 520);
    m_controller = new TCloseTableController(scope, MessagePorts(this), std::move(reader), this);

    auto *grid = new QGridLayout;
    lbl_Total = OrderDialogs::value(QStringLiteral("lbl_Total"), this);
    lbl_RegisteredTip = OrderDialogs::value(QStringLiteral("lbl_RegisteredTip"), this);
    cb_Payment_Method = tenderList(this);
    cb_Accounts = accountList(this);
    edt_Customer = amountEdit(QStringLiteral("edt_Customer"), scope, this);
    edt_Change = amountEdit(QStringLiteral("edt_Change"), scope, this);
    // The change is shown only, so the calculator button on its field stays hidden.
    edt_Change->SetShowButton(false);
    int row = 0;
    // Each pair becomes one row, with the caption in column 0 and the widget in column 1, in this
    // order from the top.
    for (auto [text, widget] : std::initializer_list<std::pair<QString, QWidget *>>{
             {QStringLiteral("Order Total (Including Tip):"), lbl_Total},
             {QStringLiteral("Registered Tip:"), lbl_RegisteredTip},
             {QStringLiteral("Payment Method:"), cb_Payment_Method},
             {QStringLiteral("Account:"), cb_Accounts},
             {QStringLiteral("Customer Cash:"), edt_Customer},
             {QStringLiteral("Change:"), edt_Change}}) {
        grid->addWidget(OrderDialogs::caption(text, this), row, 0);
        grid->addWidget(widget, row++, 1);
    }
    grid->setColumnStretch(1, 1);
    btn_Confirm = button(QStringLiteral("Confirm"), "primary", QStringLiteral("btn_Confirm"), this);
    btn_Cancel = button(QStringLiteral("Cancel"), "command", QStringLiteral("btn_Cancel"), this);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttonRow(btn_Confirm, btn_Cancel));

    // Every controller change redraws the whole form through refresh.
    connect(m_controller, &TCloseTableController::changed, this, &TCloseTableForm::refresh);
    connect(cb_Payment_Method, &QComboBox::currentIndexChanged, this, [this](int index) {
        // The guard stops refresh's own setCurrentIndex calls from being sent back to the
        // controller as if the user had chosen them.
        if (!m_refreshing)
            m_controller->SelectTender(index);
    });
    connect(cb_Accounts, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_refreshing)
            m_controller->SelectAccount(index);
    });
    connect(cb_Accounts, &QComboBox::editTextChanged, this, [this](const QString &text) {
        // Typed account text is passed on only while the list is editable.
        if (!m_refreshing && cb_Accounts->isEditable())
            m_controller->SetAccountText(text);
    });
    // The customer's cash is taken when the calculator closes, not on each keystroke.
    connect(edt_Customer, &TTouchCalcEdit::OnHideCalc, this,
            [this] { m_controller->SetCustomerCash(edt_Customer->ExactValue()); });
    connect(btn_Confirm, &QPushButton::clicked, this, [this] {
        // When the controller's Confirm returns false, the dialog stays open.
        if (m_controller->Confirm())
            accept();
    });
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TCloseTableForm::Prepare(TMoney Total, TMoney RegisteredTip)
{
    // Must run before exec; Execute calls it right after construction.
    m_controller->Start(Total, RegisteredTip);
    cb_Payment_Method->setFocus();
}

void TCloseTableForm::refresh()
{
    // Stays set for the whole pass, so the handlers connected in the constructor ignore the
    // signals raised by the writes below.
    m_refreshing = true;
    const TCloseTableController &c = *m_controller;
    lbl_Total->setText(PaymentAmountText(c.Total()));
    lbl_RegisteredTip->setText(PaymentAmountText(c.RegisteredTip()));
    cb_Payment_Method->setCurrentIndex(c.Tender());
    // The account list is rebuilt only when its size, its editable mode or its first Account_ID
    // differs from the controller's; otherwise only the selection moves. For example, with the
    // same three accounts and the controller moving from index 0 to 2, only setCurrentIndex(2)
    // runs.
    if (cb_Accounts->count() != c.Accounts().size() || cb_Accounts->isEditable() != c.AccountsEditable() ||
        (c.Accounts().size() > 0 && cb_Accounts->itemData(0).toLongLong() != c.Accounts().first().Account_ID))
        fillAccounts(cb_Accounts, c.Accounts(), c.AccountIndex(), c.AccountsEditable());
    else if (cb_Accounts->currentIndex() != c.AccountIndex())
        cb_Accounts->setCurrentIndex(c.AccountIndex());
    // The decimals are set before the value, so each value is shown at the controller's precision.
    edt_Customer->SetCurrencyDecimals(c.CustomerCashDecimals());
    edt_Customer->SetExactValue(c.CustomerCash());
    edt_Customer->SetShowButton(c.CalcButtonVisible());
    edt_Change->SetCurrencyDecimals(c.CustomerCashDecimals());
    edt_Change->SetExactValue(c.Change());
    m_refreshing = false;
}

bool TCloseTableForm::Execute(const TTerminalScope &scope, TMoney Total, TMoney RegisteredTip,
                              TCloseTableResult &result, QWidget *parent)
{
    TCloseTableForm form(scope, {}, parent);
    form.Prepare(Total, RegisteredTip);
    if (Dialogs().exec(form) != QDialog::Accepted)
        return false;
    // The result is written only when the dialog is accepted.
    result = form.controller()->Result();
    return true;
}

// ---------------------------------------------------------------------------------------------------

TSplitPaymentForm::TSplitPaymentForm(const TTerminalScope &scope, const QString &currencySymbol, TAccountsReader reader,
                                     TEarlierPaymentsReader earlier, QWidget *parent)
    : QDialog(parent), m_scope(scope), m_currencySymbol(currencySymbol)
{
    OrderDialogs::setUp(this, QStringLiteral("Split Payment Form"), 900, 680);
    m_controller = new TSplitPaymentController(scope, MessagePorts(this), std::move(reader), std::move(earlier), this);

    auto *grid = new QGridLayout;
    lbl_Total = OrderDialogs::value(QStringLiteral("lbl_Total"), this);
    lbl_RegisteredTip = OrderDialogs::value(QStringLiteral("lbl_RegisteredTip"), this);
    cb_Payment_Method = tenderList(this);
    cb_Accounts = accountList(this);
    edt_Amount = amountEdit(QStringLiteral("edt_Amount"), scope, this);
    // Unlike the close form, the amount shows the currency symbol; Prepare sets which symbol.
    edt_Amount->SetShowCurrencySymbol(true);
    btn_Add = button(QStringLiteral("Add"), "primary", QStringLiteral("btn_Add"), this);
    int row = 0;
    for (auto [text, widget] : std::initializer_list<std::pair<QString, QWidget *>>{
             {QStringLiteral("Order Total (Including Tips):"), lbl_Total},
             {QStringLiteral("Registered Tip:"), lbl_RegisteredTip},
             {QStringLiteral("Payment Method:"), cb_Payment_Method},
             {QStringLiteral("Account:"), cb_Accounts},
             {QStringLiteral("Amount:"), edt_Amount}}) {
        grid->addWidget(OrderDialogs::caption(text, this), row, 0);
        grid->addWidget(widget, row++, 1);
    }
    // After the loop, row is 5, so Add lands in row 4, column 2, beside the amount field.
    grid->addWidget(btn_Add, row - 1, 2);
    grid->setColumnStretch(1, 1);

    // Three columns: the account name, the amount, and one Remove button per row.
    grd_Payments = new QTableWidget(0, 3, this);
    grd_Payments->setObjectName(QStringLiteral("grd_Payments"));
    grd_Payments->setHorizontalHeaderLabels({QStringLiteral("Account Name"), QStringLiteral("Amount"), QString()});
    grd_Payments->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    grd_Payments->setColumnWidth(1, 160);
    grd_Payments->setColumnWidth(2, 130);
    // Rows are a little taller than a touch target so the Remove buttons fit.
    grd_Payments->verticalHeader()->setDefaultSectionSize(OrdersScreenStyle::TouchTarget + 4);
    grd_Payments->verticalHeader()->hide();
    grd_Payments->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grd_Payments->setSelectionBehavior(QAbstractItemView::SelectRows);

    auto *totals = new QGridLayout;
    lbl_PaymentsTotal = OrderDialogs::value(QStringLiteral("lbl_PaymentsTotal"), this);
    lbl_PaymentsCount = OrderDialogs::value(QStringLiteral("lbl_PaymentsCount"), this);
    lbl_Balance = OrderDialogs::value(QStringLiteral("lbl_Balance"), this);
    totals->addWidget(OrderDialogs::caption(QStringLiteral("Payments Total:"), this), 0, 0);
    totals->addWidget(lbl_PaymentsTotal, 0, 1);
    totals->addWidget(OrderDialogs::caption(QStringLiteral("Payments Count:"), this), 0, 2);
    totals->addWidget(lbl_PaymentsCount, 0, 3);
    totals->addWidget(OrderDialogs::caption(QStringLiteral("Balance:"), this), 0, 4);
    totals->addWidget(lbl_Balance, 0, 5);

    btn_Confirm = button(QStringLiteral("Confirm"), "primary", QStringLiteral("btn_Confirm"), this);
    btn_Cancel = button(QStringLiteral("Cancel"), "command", QStringLiteral("btn_Cancel"), this);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addWidget(grd_Payments, 1);
    layout->addLayout(totals);
    layout->addLayout(buttonRow(btn_Confirm, btn_Cancel));

    connect(m_controller, &TSplitPaymentController::changed, this, &TSplitPaymentForm::refresh);
    connect(cb_Payment_Method, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_refreshing)
            m_controller->SelectTender(index);
    });
    connect(cb_Accounts, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_refreshing)
            m_controller->SelectAccount(index);
    });
    connect(cb_Accounts, &QComboBox::editTextChanged, this, [this](const QString &text) {
        if (!m_refreshing && cb_Accounts->isEditable())
            m_controller->SetAccountText(text);
    });
    // The amount is read when Add is tapped. refresh then resets the field to the new balance.
    connect(btn_Add, &QPushButton::clicked, this, [this] { m_controller->Add(edt_Amount->ExactValue()); });
    connect(btn_Confirm, &QPushButton::clicked, this, [this] {
        if (m_controller->Confirm())
            accept();
    });
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TSplitPaymentForm::Prepare(qint64 MasterID, TMoney Total, TMoney RegisteredTip)
{
    edt_Amount->SetCurrencySymbol(m_currencySymbol);
    m_controller->Start(MasterID, Total, RegisteredTip);
    cb_Payment_Method->setFocus();
}

void TSplitPaymentForm::refresh()
{
    m_refreshing = true;
    const TSplitPaymentController &c = *m_controller;
    lbl_Total->setText(PaymentAmountText(c.Total()));
    lbl_RegisteredTip->setText(PaymentAmountText(c.RegisteredTip()));
    cb_Payment_Method->setCurrentIndex(c.Tender());
    // Here the editable mode follows the tender through PaymentTenders::isEditable, where the
    // close form asks its controller.
    if (cb_Accounts->count() != c.Accounts().size() ||
        cb_Accounts->isEditable() != PaymentTenders::isEditable(c.Tender()) ||
        (c.Accounts().size() > 0 && cb_Accounts->itemData(0).toLongLong() != c.Accounts().first().Account_ID))
        fillAccounts(cb_Accounts, c.Accounts(), c.AccountIndex(), PaymentTenders::isEditable(c.Tender()));
    else if (cb_Accounts->currentIndex() != c.AccountIndex())
        cb_Accounts->setCurrentIndex(c.AccountIndex());
    // Applied after fillAccounts, which itself enables the combo whenever there are rows, so the
    // controller's AccountsEnabled has the last word.
    cb_Accounts->setEnabled(c.AccountsEnabled());

    const TSplitPaymentRows &rows = c.Payments();
    // The grid is rebuilt only when the row count differs, or when the last row's stored raw
    // amount differs from the controller's last row. For example, rows [A 10, B 5] with B changed
    // to 7 keep the same count, but the last amount differs, so every row is rebuilt.
    if (grd_Payments->rowCount() != rows.size() ||
        (!rows.isEmpty() &&
         grd_Payments->item(rows.size() - 1, 1)->data(Qt::UserRole).toLongLong() != rows.last().Amount.raw())) {
        grd_Payments->setRowCount(int(rows.size()));
        for (int i = 0; i < rows.size(); ++i) {
            const TSplitPaymentRow &p = rows.at(i);
            // A PrePaid account shows its payment kind in brackets after its name.
            const QString name = p.Account_Nature == QLatin1String("PrePaid")
                                     ? QStringLiteral("%1 (%2)").arg(p.Account_Name, p.Payment_Kind)
                                     : p.Account_Name;
            grd_Payments->setItem(i, 0, new QTableWidgetItem(name));
            auto *amount = new QTableWidgetItem(PaymentAmountText(p.Amount));
            // The raw amount is stored so that the next refresh can compare it without parsing the
            // shown text.
            amount->setData(Qt::UserRole, qint64(p.Amount.raw()));
            amount->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grd_Payments->setItem(i, 1, amount);
            // A new button is made for each rebuild. setCellWidget hands it to the table, which
            // deletes the widget it replaces.
            auto *remove = button(QStringLiteral("Remove"), "danger", QStringLiteral("btn_Remove_%1").arg(i), nullptr);
            remove->setEnabled(c.CanRemove(i));
            // Each button captures its row index i, which the controller's Remove takes.
            connect(remove, &QPushButton::clicked, this, [this, i] { m_controller->Remove(i); });
            grd_Payments->setCellWidget(i, 2, remove);
            // The row takes the button whole, clear of the next row's.
            remove->ensurePolished();
            // ensurePolished makes the sheet's 48px minimum height count in minimumSizeHint. One
            // pixel is added for the grid line when the grid shows.
            grd_Payments->setRowHeight(
                i, std::max(grd_Payments->rowHeight(i), remove->minimumSizeHint().height() + grd_Payments->showGrid()));
        }
    }
    lbl_PaymentsTotal->setText(PaymentAmountText(c.PaymentsTotal()));
    // The count is formatted with digit grouping and no decimals.
    lbl_PaymentsCount->setText(FormatMoneyMask(TMoney::fromUnits(rows.size()), u"#,##0"));
    lbl_Balance->setText(PaymentAmountText(c.Balance()));
    edt_Amount->SetCurrencyDecimals(c.AmountDecimals());
    // The amount field always restarts at the remaining balance, so a tap on Add settles what is
    // left.
    edt_Amount->SetExactValue(c.Balance());
    btn_Add->setEnabled(c.AddEnabled());
    btn_Confirm->setEnabled(c.ConfirmEnabled());
    m_refreshing = false;
}

bool TSplitPaymentForm::Execute(const TTerminalScope &scope, const QString &currencySymbol, qint64 MasterID,
                                TMoney Total, TMoney RegisteredTip, TSplitPaymentResult &result, QWidget *parent)
{
    TSplitPaymentForm form(scope, currencySymbol, {}, {}, parent);
    form.Prepare(MasterID, Total, RegisteredTip);
    if (Dialogs().exec(form) != QDialog::Accepted)
        return false;
    // The result is written only when the dialog is accepted; the caller submits its new payments.
    result = form.controller()->Result();
    return true;
}

// ---------------------------------------------------------------------------------------------------

TRegisterTipsForm::TRegisterTipsForm(const TTerminalScope &scope, const QString &currencySymbol, QWidget *parent)
    : QDialog(parent)
{
    OrderDialogs::setUp(this, QStringLiteral("Register Tips"), 480, 260);
    edt_Tip = amountEdit(QStringLiteral("edt_Tip"), scope, this);
    edt_Tip->SetCurrencySymbol(currencySymbol);
    edt_Tip->SetShowCurrencySymbol(true);
    btn_Confirm = button(QStringLiteral("Confirm"), "primary", QStringLiteral("btn_Confirm"), this);
    btn_Cancel = button(QStringLiteral("Cancel"), "command", QStringLiteral("btn_Cancel"), this);
    auto *layout = new QVBoxLayout(this);
    // The caption tells the user that 0 clears the tip.
    layout->addWidget(OrderDialogs::caption(QStringLiteral("Tip Value (0 clears the tip):"), this));
    layout->addWidget(edt_Tip);
    layout->addStretch();
    layout->addLayout(buttonRow(btn_Confirm, btn_Cancel));
    connect(btn_Confirm, &QPushButton::clicked, this, [this] {
        const TMoney tip = edt_Tip->ExactValue();
        // TipRefusal judges the tip at the field's decimals. A non-empty refusal is shown as a
        // critical message, and the dialog stays open with Tip_Value unchanged.
        if (const QString refusal = TipRefusal(tip, edt_Tip->CurrencyDecimals()); !refusal.isEmpty()) {
            Dialogs().message(this, refusal, QMessageBox::Critical);
            return;
        }
        Tip_Value = tip;
        accept();
    });
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TRegisterTipsForm::Execute(const TTerminalScope &scope, const QString &currencySymbol, TMoney currentTip,
                                TMoney &Tip_Value, QWidget *parent)
{
    TRegisterTipsForm form(scope, currencySymbol, parent);
    // The current tip is shown first. The caller's Tip_Value is written only after Confirm.
    form.edt_Tip->SetExactValue(currentTip);
    if (Dialogs().exec(form) != QDialog::Accepted)
        return false;
    Tip_Value = form.Tip_Value;
    return true;
}
