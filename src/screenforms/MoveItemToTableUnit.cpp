/*
 * Shows the other open orders in a one-row-at-a-time table and lets the user pick the one an item
 * moves to, while TMoveItemToTableController does the loading and decides whether a choice stands.
 * The constructor builds the controller, gives it the starting master ID and refills the table's
 * model each time the controller resets its candidates. Load asks the controller for candidates
 * and turns a thrown exception into a critical message. Confirm hands the controller the chosen
 * row or -1, and only its yes closes the dialog. Execute runs Load, then the dialog, then reads
 * New_Master_ID from the controller.
 */
#include "screenforms/MoveItemToTableUnit.h"

#include "controls/DialogFactory.h"
#include "controls/MessagePorts.h"
#include "core/RecordsetTableModel.h"
#include "screenforms/OrdersScreenStyle.h"
#include "screens/MoveItemToTableController.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {
// Each row of the table is 56 px high; the grid's minimum height below is built from it.
constexpr int RowHeight = 56;
}

TMoveItemToTableForm::TMoveItemToTableForm(const TTerminalScope &scope, qint64 Current_Master_ID, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("TMoveItemToTableForm"));
    setWindowTitle(QStringLiteral("Move Item To Table Form"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    // Errors the controller reports through its message ports are shown with a warning icon.
    TMessagePortOptions shown;
    shown.errorIcon = QMessageBox::Warning;
    TControllerPorts ports = MessagePorts(this, std::move(shown));
    // The controller is a child of the dialog and dies with it; Current_Master_ID is stored on it
    // before any Load call.
    m_controller = new TMoveItemToTableController(scope, std::move(ports), this);
    m_controller->Current_Master_ID = Current_Master_ID;

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(20, 20, 20, 20);
    root->setSpacing(12);
    lbl_Title = new QLabel(QStringLiteral("Please Choose The New Table:"), this);
    lbl_Title->setObjectName(QStringLiteral("lbl_Title"));
    lbl_Title->setProperty("role", QStringLiteral("title"));
    root->addWidget(lbl_Title);

    grd_Orders = new QTableView(this);
    grd_Orders->setObjectName(QStringLiteral("grd_Orders"));
    // The model is parented to the table view, so it lives exactly as long as the view.
    m_model = new TRecordsetTableModel(grd_Orders);
    // Each column pairs a record field with its header caption and display format, in the order
    // the columns appear.
    m_model->setColumns({{QStringLiteral("Master_ID"), QStringLiteral("Order No."), TColumnFormat::Integer},
                         {QStringLiteral("Order_Seq"), QStringLiteral("Sequence"), TColumnFormat::Integer},
                         {QStringLiteral("Order_Upper_Line"), QStringLiteral("Section Name"), TColumnFormat::Text},
                         {QStringLiteral("Order_Downer_Line"), QStringLiteral("DT Name"), TColumnFormat::Text}});
    grd_Orders->setModel(m_model);
    grd_Orders->setSelectionBehavior(QAbstractItemView::SelectRows);
    grd_Orders->setSelectionMode(QAbstractItemView::SingleSelection);
    grd_Orders->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grd_Orders->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    grd_Orders->verticalHeader()->hide();
    // Fixed resize mode with a default size of RowHeight keeps every row 56 px whatever its text.
    grd_Orders->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grd_Orders->verticalHeader()->setDefaultSectionSize(RowHeight);
    OrdersScreenStyle::touchScrollBar(grd_Orders->verticalScrollBar());
    grd_Orders->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grd_Orders->horizontalHeader()->setMinimumHeight(40);
    // 5 * 56 + 40 = 320 px, room for the header and five rows before the table scrolls.
    grd_Orders->setMinimumSize(560, 5 * RowHeight + 40);
    grd_Orders->setStyleSheet(
        QStringLiteral("QTableView { font-size: 18px; } QTableView::item { padding: 0px 10px; }"));
    root->addWidget(grd_Orders, 1);

    auto *commands = new QHBoxLayout;
    commands->setSpacing(12);
    btn_Cancel = OrdersScreenStyle::button(QStringLiteral("Cancel"), "command", QStringLiteral("btn_Cancel"), this);
    btn_Confirm = OrdersScreenStyle::button(QStringLiteral("Confirm"), "primary", QStringLiteral("btn_Confirm"), this);
    for (QPushButton *b : {btn_Cancel, btn_Confirm})
        b->setStyleSheet(QStringLiteral("min-width: 150px; min-height: 56px;"));
    commands->addStretch(1);
    commands->addWidget(btn_Cancel);
    commands->addWidget(btn_Confirm);
    root->addLayout(commands);
    OrdersScreenStyle::apply(this);

    // The model is refilled whenever the controller announces a new candidate list, which is how
    // Load's result reaches the grid.
    connect(m_controller, &TMoveItemToTableController::candidatesReset, this,
            [this] { m_model->setRecordset(m_controller->candidates()); });
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_Confirm, &QPushButton::clicked, this, &TMoveItemToTableForm::Confirm);
    // A double-click takes the same path as the button; the clicked row is by then the current
    // index.
    connect(grd_Orders, &QTableView::doubleClicked, this, &TMoveItemToTableForm::Confirm);
}

qint64 TMoveItemToTableForm::Current_Master_ID() const
{
    return m_controller->Current_Master_ID;
}

qint64 TMoveItemToTableForm::New_Master_ID() const
{
    return m_controller->New_Master_ID;
}

bool TMoveItemToTableForm::Load()
{
    // A failure from the controller is never rethrown: it is shown and reported as false.
    try {
        m_controller->Load();
        return true;
    } catch (const std::exception &e) {
        Dialogs().message(this, QString::fromUtf8(e.what()), QMessageBox::Critical);
        return false;
    }
}

void TMoveItemToTableForm::Confirm()
{
    // A row counts only when the selection model has a selection and a valid current index;
    // otherwise -1 is passed and the controller gets the "no row" case.
    const QModelIndex current = grd_Orders->selectionModel()->currentIndex();
    const bool chosen = grd_Orders->selectionModel()->hasSelection() && current.isValid();
    // On false the dialog stays open so the user can pick again.
    if (m_controller->Confirm(chosen ? current.row() : -1))
        accept();
}

bool TMoveItemToTableForm::Execute(const TTerminalScope &scope, qint64 Current_Master_ID, qint64 &New_Master_ID,
                                   QWidget *parent)
{
    // The form lives on the stack, so New_Master_ID must be read from it before this function
    // returns.
    TMoveItemToTableForm form(scope, Current_Master_ID, parent);
    // A failed Load means the dialog is never shown.
    if (!form.Load() || Dialogs().exec(form) != QDialog::Accepted)
        return false;
    // The out-parameter is written only on acceptance; on every false return it keeps the caller's
    // value.
    New_Master_ID = form.New_Master_ID();
    return true;
}
