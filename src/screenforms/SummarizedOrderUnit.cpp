/*
 * Builds a modal, read-only dialog that shows one order, with header labels, a summary panel and
 * remarks on the left and an items table on the right, all filled from a
 * TSummarizedOrderController. The constructor stores the order ID on the controller and renders
 * once with whatever the controller holds at that point. showOrder is connected to the
 * controller's loaded signal, so each load the controller reports refreshes every widget. Execute
 * builds the form on the stack and runs Load. It opens the dialog through the dialog factory only
 * when Load succeeded, so a failed read shows its error and no dialog.
 */
#include "screenforms/SummarizedOrderUnit.h"

#include "controls/DialogFactory.h"
#include "controls/MessagePorts.h"
#include "core/RecordsetTableModel.h"
#include "screenforms/OrderSummaryPanel.h"
#include "screenforms/OrdersScreenStyle.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Lower limit for each item row's height after the rows are fitted to their text; rows whose
// wrapped text needs more keep their taller height.
constexpr int MinimumRowHeight = 48;
}

TSummarizedOrderForm::TSummarizedOrderForm(const TTerminalScope &scope, qint64 Selected_Master_ID, QWidget *parent,
                                           TSummarizedOrderController::TAddressLookup lookup)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TSummarizedOrderForm"));
    setWindowTitle(QStringLiteral("Order Aggregate Details"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    // The controller reports messages through ports bound to this dialog and is parented to it, so
    // it is destroyed with the form.
    TControllerPorts ports = MessagePorts(this);
    m_controller = new TSummarizedOrderController(scope, std::move(ports), std::move(lookup), this);
    // The ID is set before any Load. The showOrder call at the end of the constructor runs before
    // any order has been read.
    m_controller->Selected_Master_ID = Selected_Master_ID;

    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 16);
    root->setSpacing(12);

    // Left: the order's header, its summary and its remarks.
    auto *left = new QVBoxLayout;
    left->setSpacing(8);
    auto *header = new QFrame(this);
    header->setObjectName(QStringLiteral("panel"));
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setContentsMargins(12, 8, 12, 8);
    headerLayout->setSpacing(2);
    lbl_OrderKind = new QLabel(header);
    lbl_OrderKind->setObjectName(QStringLiteral("lbl_OrderKind"));
    lbl_OrderKind->setProperty("role", QStringLiteral("title"));
    lbl_UpperLine = new QLabel(header);
    lbl_UpperLine->setObjectName(QStringLiteral("lbl_UpperLine"));
    lbl_UpperLine->setProperty("role", QStringLiteral("value"));
    lbl_DownerLine = new QLabel(header);
    lbl_DownerLine->setObjectName(QStringLiteral("lbl_DownerLine"));
    lbl_DownerLine->setProperty("role", QStringLiteral("value"));
    headerLayout->addWidget(lbl_OrderKind);
    headerLayout->addWidget(lbl_UpperLine);
    headerLayout->addWidget(lbl_DownerLine);
    left->addWidget(header);

    pnl_Summary = new TOrderSummaryPanel(this);
    left->addWidget(pnl_Summary);
    mem_Remarks = new QPlainTextEdit(this);
    mem_Remarks->setObjectName(QStringLiteral("mem_Remarks"));
    mem_Remarks->setReadOnly(true);
    mem_Remarks->setPlaceholderText(QStringLiteral("Order remarks"));
    mem_Remarks->setMinimumHeight(64);
    // Stretch factor 1 gives the remarks box all spare vertical space in the left column; the
    // header, summary panel and buttons keep their size hints.
    left->addWidget(mem_Remarks, 1);

    auto *commands = new QHBoxLayout;
    commands->setSpacing(12);
    btn_Address = OrdersScreenStyle::button(QStringLiteral("Address"), "command", QStringLiteral("btn_Address"), this);
    btn_Close = OrdersScreenStyle::button(QStringLiteral("Close"), "primary", QStringLiteral("btn_Close"), this);
    // Both command buttons get the same touch-sized minimum width and height through their own
    // style sheets.
    for (QPushButton *b : {btn_Address, btn_Close})
        b->setStyleSheet(QStringLiteral("min-width: 150px; min-height: 56px;"));
    commands->addWidget(btn_Address);
    commands->addStretch(1);
    commands->addWidget(btn_Close);
    left->addLayout(commands);

    // Right: the items, grouped.
    grd_Items = new QTableView(this);
    grd_Items->setObjectName(QStringLiteral("grd_Items"));
    // The model is parented to the table, so it is freed with the view. Its column list binds
    // result fields by name to a header and a format, in display order.
    m_itemsModel = new TRecordsetTableModel(grd_Items);
    m_itemsModel->setColumns({{QStringLiteral("Serial_Number"), QStringLiteral("#"), TColumnFormat::Integer},
                              {QStringLiteral("Item_Name"), QStringLiteral("Item Name"), TColumnFormat::Text},
                              {QStringLiteral("Unit_Price"), QStringLiteral("Unit"), TColumnFormat::Money},
                              {QStringLiteral("QTY"), QStringLiteral("Qty"), TColumnFormat::Integer},
                              {QStringLiteral("Total_Price"), QStringLiteral("Total"), TColumnFormat::Money}});
    grd_Items->setModel(m_itemsModel);
    grd_Items->setSelectionBehavior(QAbstractItemView::SelectRows);
    grd_Items->setSelectionMode(QAbstractItemView::SingleSelection);
    grd_Items->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grd_Items->setWordWrap(true);
    grd_Items->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    grd_Items->verticalHeader()->hide();
    OrdersScreenStyle::touchScrollBar(grd_Items->verticalScrollBar());
    QHeaderView *columns = grd_Items->horizontalHeader();
    // Every column sizes to its content except column 1, Item Name, which takes the remaining
    // width so long names wrap instead of widening the table.
    columns->setSectionResizeMode(QHeaderView::ResizeToContents);
    columns->setSectionResizeMode(1, QHeaderView::Stretch);
    grd_Items->setMinimumWidth(420);
    grd_Items->setStyleSheet(QStringLiteral("QTableView { font-size: 16px; } QTableView::item { padding: 4px 6px; }"));

    // Stretch factors 4 and 5 split spare width between the left column and the items table, about
    // 44% to 56%.
    root->addLayout(left, 4);
    root->addWidget(grd_Items, 5);
    OrdersScreenStyle::apply(this);

    connect(m_controller, &TSummarizedOrderController::loaded, this, &TSummarizedOrderForm::showOrder);
    // The Address button calls the controller directly; whether it is visible at all is decided in
    // showOrder from addressVisible.
    connect(btn_Address, &QPushButton::clicked, m_controller, &TSummarizedOrderController::ShowAddress);
    // Close only accepts the dialog; Execute ignores the result.
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::accept);
    // First render, before any Load: the widgets show what the controller holds now, and the panel
    // receives hasOrder's current value.
    showOrder();
}

qint64 TSummarizedOrderForm::Selected_Master_ID() const
{
    return m_controller->Selected_Master_ID;
}

// Exceptions derived from std::exception that the controller throws while reading are caught here
// and shown in a critical message box parented to this form. The caller then gets false and should
// not run the dialog. Exceptions of other types pass through.
bool TSummarizedOrderForm::Load()
{
    try {
        m_controller->Load();
        return true;
    } catch (const std::exception &e) {
        Dialogs().message(this, QString::fromUtf8(e.what()), QMessageBox::Critical);
        return false;
    }
}

// Re-renders every widget from the controller's current state; it runs once from the constructor
// and again on each loaded signal.
void TSummarizedOrderForm::showOrder()
{
    const bool shown = m_controller->hasOrder();
    // The same lookup is handed to the summary panel, so the panel reads its columns through the
    // controller without holding a reference to it.
    auto value = [this](const QString &column) { return m_controller->orderValue(column); };
    lbl_OrderKind->setText(value(QStringLiteral("Order_Kind_Desc")).toString());
    lbl_UpperLine->setText(value(QStringLiteral("Order_Upper_Line")).toString());
    lbl_DownerLine->setText(value(QStringLiteral("Order_Downer_Line")).toString());
    // shown tells the panel whether the controller currently has an order.
    pnl_Summary->setOrder(value, shown);
    mem_Remarks->setPlainText(value(QStringLiteral("Master_Remarks")).toString());
    btn_Address->setVisible(m_controller->addressVisible());
    m_itemsModel->setRecordset(m_controller->items());
    // Rows are first fitted to their wrapped text, then raised to the minimum. For example, a
    // one-line row fitted to 30 pixels becomes 48, while a three-line row fitted to 70 stays 70.
    grd_Items->resizeRowsToContents();
    for (int row = 0; row < m_itemsModel->rowCount(); ++row) {
        if (grd_Items->rowHeight(row) < MinimumRowHeight)
            grd_Items->setRowHeight(row, MinimumRowHeight);
    }
}

// The form lives on the stack for the modal run and uses the default address lookup. When Load
// fails, its message has already been shown, so the dialog is not opened.
void TSummarizedOrderForm::Execute(const TTerminalScope &scope, qint64 Selected_Master_ID, QWidget *parent)
{
    TSummarizedOrderForm form(scope, Selected_Master_ID, parent);
    if (form.Load())
        Dialogs().exec(form);
}
