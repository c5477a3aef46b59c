/*
 * Builds the extra-fees dialog as a view over TFeesIntakeController. The constructor lays out the
 * fee picker with its input, the applied-fees table and the confirm buttons, and forwards user
 * actions to the controller. Whenever the controller emits changed, refresh rewrites the widgets
 * from its state. It sets m_refreshing meanwhile, so the signals this raises are not sent back as
 * user choices. The call order is InitializeOrderContext, then Prepare, then exec, as Execute
 * does. The result is read from the controller only after an accepted dialog.
 */
#include "screenforms/FeesIntakeUnit.h"

#include "controls/DialogFactory.h"
#include "controls/MessagePorts.h"
#include "controls/UPosTouchKeyboard.h"
#include "screenforms/OrderDialogsCommon.h"
#include "screenforms/OrdersScreenStyle.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

using OrdersScreenStyle::button;

namespace {
// Every amount on this dialog goes through this one mask, so the items-net label, the table cells
// and the total are formatted alike.
QString amountText(TMoney value)
{
    return FormatMoneyMask(value, u"#,##0.00#");
}
} // namespace

TFeesIntakeForm::TFeesIntakeForm(const TTerminalScope &scope, TAvailableFeesReader reader, QWidget *parent)
    : QDialog(parent)
{
    OrderDialogs::setUp(this, QStringLiteral("Order Extra Fees"), 900, 660);
    m_controller = new TFeesIntakeController(scope, MessagePorts(this), std::move(reader), this);
    auto *keyboard = new TTouchKeyboard(this);

    lbl_ItemsNet = OrderDialogs::value(QStringLiteral("lbl_ItemsNet"), this);
    cb_Fees = new QComboBox(this);
    cb_Fees->setObjectName(QStringLiteral("cb_Fees"));
    cb_Fees->setMinimumHeight(OrdersScreenStyle::TouchTarget);
    lbl_Input = OrderDialogs::caption(QStringLiteral("Qty:"), this);
    edt_Input = new QLineEdit(this);
    edt_Input->setObjectName(QStringLiteral("edt_Input"));
    edt_Input->setMinimumHeight(OrdersScreenStyle::TouchTarget);
    edt_Input->setMaximumWidth(160);
    // Numeric keyboard mode, with no caption for this input.
    keyboard->Attach(edt_Input, QString(), kmNumeric);
    btn_AddFee = button(QStringLiteral("Add"), "primary", QStringLiteral("btn_AddFee"), this);

    auto *top = new QGridLayout;
    top->addWidget(OrderDialogs::caption(QStringLiteral("Items Net (after Discount):"), this), 0, 0);
    // The items-net value spans columns 1 to 4, across the input and the Add button of the row
    // below.
    top->addWidget(lbl_ItemsNet, 0, 1, 1, 4);
    top->addWidget(OrderDialogs::caption(QStringLiteral("Fee:"), this), 1, 0);
    top->addWidget(cb_Fees, 1, 1);
    top->addWidget(lbl_Input, 1, 2);
    top->addWidget(edt_Input, 1, 3);
    top->addWidget(btn_AddFee, 1, 4);
    top->setColumnStretch(1, 1);

    grd_AppliedFees = new QTableWidget(0, 6, this);
    grd_AppliedFees->setObjectName(QStringLiteral("grd_AppliedFees"));
    grd_AppliedFees->setHorizontalHeaderLabels({QStringLiteral("Fee Name"), QStringLiteral("Method / Rate"),
                                                QStringLiteral("Qty"), QStringLiteral("Excl. VAT"),
                                                QStringLiteral("VAT"), QStringLiteral("Total")});
    // Base widths are scaled by 3/2 with integer division, e.g. 195 becomes 292 and 45 becomes 67.
    // Column 0 then stretches to take the rest.
    const int widths[] = {195, 115, 45, 75, 65, 80};
    for (int i = 0; i < 6; ++i)
        grd_AppliedFees->setColumnWidth(i, widths[i] * 3 / 2);
    grd_AppliedFees->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    grd_AppliedFees->verticalHeader()->hide();
    grd_AppliedFees->verticalHeader()->setDefaultSectionSize(OrdersScreenStyle::TouchTarget);
    // The table is read-only and selects one whole row; quantities and removals go through the
    // buttons below it.
    grd_AppliedFees->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grd_AppliedFees->setSelectionBehavior(QAbstractItemView::SelectRows);
    grd_AppliedFees->setSelectionMode(QAbstractItemView::SingleSelection);

    btn_IncQty = button(QStringLiteral("+ Qty"), "command", QStringLiteral("btn_IncQty"), this);
    btn_DecQty = button(QStringLiteral("- Qty"), "command", QStringLiteral("btn_DecQty"), this);
    btn_Remove = button(QStringLiteral("Remove"), "danger", QStringLiteral("btn_Remove"), this);
    lbl_TotalFees = OrderDialogs::value(QStringLiteral("lbl_TotalFees"), this);
    auto *rowButtons = new QHBoxLayout;
    for (QPushButton *b : {btn_IncQty, btn_DecQty, btn_Remove})
        rowButtons->addWidget(b);
    rowButtons->addStretch();
    rowButtons->addWidget(OrderDialogs::caption(QStringLiteral("Total Extra Fees:"), this));
    rowButtons->addWidget(lbl_TotalFees);

    btn_Confirm = button(QStringLiteral("Confirm"), "primary", QStringLiteral("btn_Confirm"), this);
    btn_Cancel = button(QStringLiteral("Cancel"), "command", QStringLiteral("btn_Cancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_Confirm);
    buttons->addWidget(btn_Cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(grd_AppliedFees, 1);
    layout->addLayout(rowButtons);
    layout->addLayout(buttons);

    connect(m_controller, &TFeesIntakeController::changed, this, &TFeesIntakeForm::refresh);
    // currentIndexChanged also fires on the clear, addItem and setCurrentIndex calls inside
    // refresh. The m_refreshing check keeps those from reaching Choose.
    connect(cb_Fees, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (!m_refreshing)
            m_controller->Choose(index);
    });
    // Same guard: rebuilding the rows and calling selectRow in refresh move the current cell
    // without it being a user selection.
    connect(grd_AppliedFees, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (!m_refreshing)
            m_controller->Select(row);
    });
    // Add receives the raw text. When it returns false, focus goes back to the input for another
    // try.
    connect(btn_AddFee, &QPushButton::clicked, this, [this] {
        if (!m_controller->Add(edt_Input->text()))
            edt_Input->setFocus();
    });
    // These three go straight to the controller, with no form logic in between.
    connect(btn_IncQty, &QPushButton::clicked, m_controller, &TFeesIntakeController::IncreaseQty);
    connect(btn_DecQty, &QPushButton::clicked, m_controller, &TFeesIntakeController::DecreaseQty);
    connect(btn_Remove, &QPushButton::clicked, m_controller, &TFeesIntakeController::Remove);
    connect(btn_Confirm, &QPushButton::clicked, this, [this] {
        if (m_controller->Confirm())
            accept();
    });
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFeesIntakeForm::InitializeOrderContext(int OrderKind, TMoney ItemsGross, TMoney Discount,
                                             const QString &ExtraFeesJson)
{
    m_controller->InitializeOrderContext(OrderKind, ItemsGross, Discount, ExtraFeesJson);
}

void TFeesIntakeForm::Prepare()
{
    m_controller->Start();
}

void TFeesIntakeForm::refresh()
{
    m_refreshing = true;
    const TFeesIntakeController &c = *m_controller;
    lbl_ItemsNet->setText(amountText(c.ItemsNet()));
    // The combo is refilled only when the count of available fees changes. Each item carries its
    // FeeID as item data.
    if (cb_Fees->count() != c.Available().size()) {
        cb_Fees->clear();
        for (const TAvailableFeeDef &f : c.Available())
            cb_Fees->addItem(FeeComboText(f), f.FeeID);
    }
    cb_Fees->setCurrentIndex(c.Chosen());
    lbl_Input->setText(c.InputLabel());
    // The input takes the fee's default only when another fee is chosen, never over what was typed.
    if (c.Chosen() != m_inputFee) {
        // m_inputFee starts at -2, so the first refresh always loads the input text, even if
        // Chosen() is -1.
        m_inputFee = c.Chosen();
        edt_Input->setText(c.InputText());
    }
    edt_Input->setEnabled(c.InputEnabled());
    btn_AddFee->setEnabled(c.AddEnabled());

    const QList<TAppliedFeeEntry> &entries = c.Applied();
    // Every refresh recreates all cells from Applied(). Columns from index 2 (Qty) onward are
    // right-aligned.
    grd_AppliedFees->setRowCount(int(entries.size()));
    for (int i = 0; i < entries.size(); ++i) {
        const TAppliedFeeEntry &e = entries.at(i);
        const QStringList cells{e.Def.FeeNamePL,         FeeMethodText(e),
                                QString::number(e.Qty),  amountText(e.AmountExcludingVAT),
                                amountText(e.VATAmount), amountText(e.AmountIncludingVAT)};
        for (int col = 0; col < cells.size(); ++col) {
            auto *item = new QTableWidgetItem(cells.at(col));
            if (col >= 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grd_AppliedFees->setItem(i, col, item);
        }
    }
    // A negative Selected() means no row, so the table selection is cleared to match.
    if (c.Selected() >= 0)
        grd_AppliedFees->selectRow(c.Selected());
    else
        grd_AppliedFees->clearSelection();
    lbl_TotalFees->setText(amountText(c.TotalExtraFees()));
    btn_Remove->setEnabled(c.CanRemove());
    btn_IncQty->setEnabled(c.CanIncreaseQty());
    btn_DecQty->setEnabled(c.CanDecreaseQty());
    m_refreshing = false;
}

bool TFeesIntakeForm::Execute(const TTerminalScope &scope, int OrderKind, TMoney ItemsGross, TMoney Discount,
                              const QString &ExtraFeesJson, TFeesIntakeResult &result, QWidget *parent)
{
    // Passes an empty reader. The result pairs the fee JSON with its total value, both read from
    // the controller after acceptance.
    TFeesIntakeForm form(scope, {}, parent);
    form.InitializeOrderContext(OrderKind, ItemsGross, Discount, ExtraFeesJson);
    form.Prepare();
    if (Dialogs().exec(form) != QDialog::Accepted)
        return false;
    result = {form.controller()->ResultExtraFeesJson(), form.controller()->ResultValueExtraFees()};
    return true;
}
