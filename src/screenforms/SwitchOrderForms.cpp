/*
 * Implements two modal switch dialogs, each a thin widget layer over its own controller. The table
 * form shows opened and available tables side by side. Clicks write the chosen row indices into
 * the controller, Switch passes it the waiter name picked in the combo, and the controller's
 * listsReset signal refills both grids and restores their selection. The waiter form fills a From
 * combo and a To combo from one shared user-list request each time it is shown. It keeps Switch
 * disabled until both combos have answered and closes itself when the controller's Switch returns
 * true. Both forms fall back to the back-office user list when no loader is passed.
 */
#include "screenforms/SwitchOrderForms.h"

#include "controls/DialogFactory.h"
#include "controls/MessagePorts.h"
#include "core/RecordsetTableModel.h"
#include "screenforms/OrderBrowserView.h"
#include "screenforms/OrdersScreenStyle.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <memory>

namespace {

// Shared setup for both grids: whole-row single selection, no row numbers, fixed 48-pixel rows,
// and columns stretched to share the width evenly. setModel does not give the view ownership of
// the model; the caller parents it.
QTableView *tableView(const QString &name, TRecordsetTableModel *model, QWidget *parent)
{
    auto *view = new QTableView(parent);
    view->setObjectName(name);
    view->setModel(model);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->verticalHeader()->setVisible(false);
    view->verticalHeader()->setDefaultSectionSize(48);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    return view;
}

// Section heading label tagged with the title role used across these screens.
QLabel *title(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("role", QStringLiteral("title"));
    return label;
}

// Created hidden; callers show it only when there is error text to display.
QLabel *errorLabel(const QString &name, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setStyleSheet(QStringLiteral("color: #c0392b; font-weight: 600;"));
    label->setVisible(false);
    return label;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Switch table

TSwitchOrderChangeTableForm::TSwitchOrderChangeTableForm(const TTerminalScope &scope,
                                                         TSharedOrderFunctionsHelper *engine,
                                                         TPosUserCombo::TLoader loadWaiters, QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Switch Order - Change Tables"));
    // The object name is the class name taken from the meta-object.
    setObjectName(QString::fromLatin1(staticMetaObject.className()));
    OrdersScreenStyle::apply(this);
    m_controller = new TSwitchOrderChangeTableController(scope, engine, MessagePorts(this), this);

    // Both models are parented to the dialog and bound to their views below. Each column list
    // picks result fields by name, in display order.
    m_opened = new TRecordsetTableModel(this);
    m_opened->setColumns({{QStringLiteral("Order_Upper_Line"), QStringLiteral("Section"), TColumnFormat::Text},
                          {QStringLiteral("Order_Downer_Line"), QStringLiteral("Table"), TColumnFormat::Text},
                          {QStringLiteral("Waiter_Name"), QStringLiteral("Current Waiter"), TColumnFormat::Text}});
    m_available = new TRecordsetTableModel(this);
    m_available->setColumns({{QStringLiteral("Section_Name"), QStringLiteral("Section"), TColumnFormat::Text},
                             {QStringLiteral("DT_Name"), QStringLiteral("Table"), TColumnFormat::Text}});

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(10);
    layout->addWidget(title(QStringLiteral("Opened Tables"), this), 0, 0);
    layout->addWidget(title(QStringLiteral("Available Tables"), this), 0, 1);
    grid_OpenedTables = tableView(QStringLiteral("grid_OpenedTables"), m_opened, this);
    grid_AvailableTables = tableView(QStringLiteral("grid_AvailableTables"), m_available, this);
    layout->addWidget(grid_OpenedTables, 1, 0);
    layout->addWidget(grid_AvailableTables, 1, 1);
    auto *waiterRow = new QHBoxLayout;
    auto *waiterCaption = new QLabel(QStringLiteral("New Waiter:"), this);
    waiterCaption->setProperty("role", QStringLiteral("caption"));
    cb_NewWaiter = new TPosUserCombo(this);
    cb_NewWaiter->setObjectName(QStringLiteral("cb_NewWaiter"));
    lbl_WaiterError = errorLabel(QStringLiteral("lbl_WaiterError"), this);
    waiterRow->addWidget(waiterCaption);
    waiterRow->addWidget(cb_NewWaiter, 1);
    waiterRow->addWidget(lbl_WaiterError, 1);
    // The waiter row and the button row each span both grid columns.
    layout->addLayout(waiterRow, 2, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    btn_Save = OrdersScreenStyle::button(QStringLiteral("Switch"), "primary", QStringLiteral("btn_Save"), this);
    btn_Leave = OrdersScreenStyle::button(QStringLiteral("Leave This Form"), "nav", QStringLiteral("btn_Leave"), this);
    btn_Save->setMinimumHeight(56);
    btn_Leave->setMinimumHeight(56);
    buttons->addWidget(btn_Save);
    buttons->addStretch(1);
    buttons->addWidget(btn_Leave);
    layout->addLayout(buttons, 3, 0, 1, 2);
    // Only row 1, the grids, gains height when the dialog grows.
    layout->setRowStretch(1, 1);
    resize(1024, 700);

    connect(m_controller, &TSwitchOrderChangeTableController::listsReset, this,
            &TSwitchOrderChangeTableForm::showLists);
    // A click on an opened table stores its row as the controller's current opened index. It then
    // moves the waiter combo to that table's current waiter.
    connect(grid_OpenedTables, &QTableView::clicked, this, [this](const QModelIndex &index) {
        m_controller->currentOpened = index.row();
        SelectCurrentWaiter();
    });
    // A click on an available table only records its row and leaves the waiter combo alone.
    connect(grid_AvailableTables, &QTableView::clicked, this,
            [this](const QModelIndex &index) { m_controller->currentAvailable = index.row(); });
    // Switch gets the name selected in the combo; the controller decides whether the choice is
    // complete and reports any message.
    connect(btn_Save, &QPushButton::clicked, this, [this] { m_controller->Switch(cb_NewWaiter->selectedName()); });
    connect(btn_Leave, &QPushButton::clicked, this, &QDialog::accept);

    // The lists are refreshed before the waiter combo is loaded, so a waiter selection made during
    // the refresh lands in an empty combo. The load callback below selects the current waiter
    // again once the names have arrived.
    m_controller->Refresh();
    // An empty loader falls back to the back-office user list for this scope's customer and
    // restaurant.
    if (!loadWaiters)
        loadWaiters = TPosUserCombo::BackOfficeLoader(scope.Tenant.Customer_ID, scope.Tenant.Restaurant_ID);
    // The completion callback shows the error label only for non-empty text, and reselects the
    // current waiter whether or not loading failed.
    cb_NewWaiter->Load(loadWaiters, [this](const QString &error) {
        lbl_WaiterError->setText(error);
        lbl_WaiterError->setVisible(!error.isEmpty());
        SelectCurrentWaiter();
    });
}

// Rebinds both grids to the controller's current recordsets, then reselects the stored rows. A
// negative index means nothing is chosen and leaves that grid without a selection. The waiter
// combo follows the opened table.
void TSwitchOrderChangeTableForm::showLists()
{
    m_opened->setRecordset(m_controller->openedTables());
    m_available->setRecordset(m_controller->availableTables());
    if (m_controller->currentOpened >= 0)
        grid_OpenedTables->selectRow(m_controller->currentOpened);
    if (m_controller->currentAvailable >= 0)
        grid_AvailableTables->selectRow(m_controller->currentAvailable);
    SelectCurrentWaiter();
}

// Moves the combo to the name the controller gives for the current opened table;
// TPosUserCombo::selectName handles a name missing from its list.
void TSwitchOrderChangeTableForm::SelectCurrentWaiter()
{
    cb_NewWaiter->selectName(m_controller->currentWaiter());
}

// Runs with the default back-office loader; the dialog's result is ignored.
void TSwitchOrderChangeTableForm::Execute(const TTerminalScope &scope, TSharedOrderFunctionsHelper *engine,
                                          QWidget *parent)
{
    TSwitchOrderChangeTableForm form(scope, engine, {}, parent);
    Dialogs().exec(form);
}

// ---------------------------------------------------------------------------------------------------
// Switch waiter

TSwitchOrderChangeWaiterForm::TSwitchOrderChangeWaiterForm(const TTerminalScope &scope,
                                                           TSharedOrderFunctionsHelper *engine,
                                                           TPosUserCombo::TLoader loadWaiters, QWidget *parent)
    : QDialog(parent), m_loader(std::move(loadWaiters))
{
    setWindowTitle(QStringLiteral("Switch Orders - Change Waiter Form"));
    setObjectName(QString::fromLatin1(staticMetaObject.className()));
    OrdersScreenStyle::apply(this);
    m_controller = new TSwitchOrderChangeWaiterController(scope, engine, MessagePorts(this), this);
    // The loader is kept in a member because LoadWaiters calls it again on every show, not only
    // during construction.
    if (!m_loader)
        m_loader = TPosUserCombo::BackOfficeLoader(scope.Tenant.Customer_ID, scope.Tenant.Restaurant_ID);

    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    auto caption = [this](const QString &text) {
        auto *label = new QLabel(text, this);
        label->setProperty("role", QStringLiteral("caption"));
        return label;
    };
    cb_From = new TPosUserCombo(this);
    cb_From->setObjectName(QStringLiteral("cb_From"));
    cb_To = new TPosUserCombo(this);
    cb_To->setObjectName(QStringLiteral("cb_To"));
    layout->addWidget(caption(QStringLiteral("From Waiter:")), 0, 0);
    layout->addWidget(cb_From, 0, 1);
    layout->addWidget(caption(QStringLiteral("To Waiter:")), 1, 0);
    layout->addWidget(cb_To, 1, 1);
    lbl_Error = errorLabel(QStringLiteral("lbl_Error"), this);
    layout->addWidget(lbl_Error, 2, 0, 1, 2);
    auto *buttons = new QHBoxLayout;
    btn_Save = OrdersScreenStyle::button(QStringLiteral("Switch"), "primary", QStringLiteral("btn_Save"), this);
    btn_Leave = OrdersScreenStyle::button(QStringLiteral("Leave This Form"), "nav", QStringLiteral("btn_Leave"), this);
    btn_Save->setMinimumHeight(56);
    btn_Leave->setMinimumHeight(56);
    buttons->addWidget(btn_Save);
    buttons->addStretch(1);
    buttons->addWidget(btn_Leave);
    layout->addLayout(buttons, 3, 0, 1, 2);
    // Column 1, the combos, takes extra width, and row 2, the error label, takes extra height, so
    // the buttons stay at the bottom.
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(2, 1);
    resize(640, 360);

    // The dialog closes only when the controller reports a successful switch. On false it stays
    // open, and any explanation is left to the controller.
    connect(btn_Save, &QPushButton::clicked, this, [this] {
        if (m_controller->Switch(cb_From->selectedName(), cb_To->selectedName()))
            accept();
    });
    // Here Leave rejects, whereas the table form's Leave accepts.
    connect(btn_Leave, &QPushButton::clicked, this, &QDialog::reject);
}

// The base handler runs first, then the lists are requested, so every showing reloads them,
// including a hidden dialog shown again.
void TSwitchOrderChangeWaiterForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    LoadWaiters();
}

void TSwitchOrderChangeWaiterForm::LoadWaiters()
{
    // Save stays disabled until both combos have answered; m_pending counts the answers still
    // outstanding, starting at 2.
    btn_Save->setEnabled(false);
    lbl_Error->setVisible(false);
    m_pending = 2;
    // One request fills both lists.
    auto waiting = std::make_shared<QList<TPosUserCombo::TDone>>();
    // Each combo's Load gets a loader that only records that combo's done callback in the shared
    // list. The real loader runs once below and passes its result to every recorded callback.
    const TPosUserCombo::TLoader shared = [waiting](QObject *, TPosUserCombo::TDone done) {
        waiting->append(std::move(done));
    };
    for (TPosUserCombo *combo : {cb_From, cb_To}) {
        // For each combo, an error is written to the shared label; otherwise the first name is
        // selected when the list is not empty. Either way the count drops, so after the second
        // answer Save is enabled even if both failed. For example, 2 to 1 leaves Save disabled and
        // 1 to 0 enables it.
        combo->Load(shared, [this, combo](const QString &error) {
            if (!error.isEmpty()) {
                lbl_Error->setText(error);
                lbl_Error->setVisible(true);
            } else if (combo->count() > 0) {
                combo->setCurrentIndex(0);
            }
            if (--m_pending <= 0)
                btn_Save->setEnabled(true);
        });
    }
    // The single request forwards its names and error unchanged to each recorded callback, so both
    // combos receive the same list. The shared_ptr keeps the list alive inside both lambdas after
    // this method returns.
    m_loader(this, [waiting](std::optional<QStringList> names, const QString &error) {
        for (const TPosUserCombo::TDone &done : *waiting)
            done(names, error);
    });
}

void TSwitchOrderChangeWaiterForm::Execute(const TTerminalScope &scope, TSharedOrderFunctionsHelper *engine,
                                           QWidget *parent)
{
    // Runs with the default back-office loader; the dialog's result is ignored.
    TSwitchOrderChangeWaiterForm form(scope, engine, {}, parent);
    Dialogs().exec(form);
}
