/*
 * Builds the four order-browser dialogs. Each one creates its controller, fills a
 * TOrderBrowserViewOptions with the filters, details and line columns it shows, then hosts a
 * TOrderBrowserView built by buildView and appends its own command buttons to the view's
 * buttonRow. Buttons are wired to controller slots, and the close buttons accept the dialog. The
 * static Execute helpers build a dialog on the stack and run it through Dialogs().exec. The
 * customer history form also adds a guest summary panel, which it refreshes each time the
 * controller's current order changes.
 */
#include "screenforms/OrderBrowserForms.h"

#include "controls/DialogFactory.h"
#include "controls/MessagePorts.h"
#include "core/Money.h"
#include "screenforms/OrderBrowserView.h"
#include "screenforms/OrdersScreenStyle.h"

#include <QBoxLayout>
#include <QDateEdit>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Line columns shared by the reprint, reopen and customer history browsers: recordset field,
// header caption and display format, in table order.
QList<TRecordsetColumn> displayLineColumns()
{
    return {{QStringLiteral("Serial_Number"), QStringLiteral("#"), TColumnFormat::Integer},
            {QStringLiteral("Displayed_Name_PL"), QStringLiteral("Item Name"), TColumnFormat::Text},
            {QStringLiteral("Unit_Price"), QStringLiteral("Unit"), TColumnFormat::Money},
            {QStringLiteral("QTY"), QStringLiteral("Qty"), TColumnFormat::Integer},
            {QStringLiteral("Total_Price"), QStringLiteral("Total"), TColumnFormat::Money}};
}

// Common dialog set-up. The window object name is set to the dialog's class name, for example
// "TRePrintReceipetForm". The view fills the dialog with no margins. The dialog opens at 1024 x
// 700 and cannot shrink below 900 x 560. The returned view is parented to the form, so the form
// frees it.
TOrderBrowserView *buildView(QDialog *form, const QString &caption, TOrderBrowserController *controller,
                             TOrderBrowserViewOptions options)
{
    form->setWindowTitle(caption);
    form->setObjectName(form->metaObject()->className());
    OrdersScreenStyle::apply(form);
    auto *layout = new QVBoxLayout(form);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new TOrderBrowserView(controller, std::move(options), form);
    layout->addWidget(view);
    form->resize(1024, 700);
    form->setMinimumSize(900, 560);
    return view;
}

} // namespace

// ---------------------------------------------------------------------------------------------------

TRePrintReceipetForm::TRePrintReceipetForm(const TTerminalScope &scope, TOrderBrowserPorts ports, QWidget *parent)
    : QDialog(parent)
{
    // The reprint controller alone receives the printers and the clock from the ports. The message
    // port is built on this dialog, so messages are shown over it.
    m_controller = new TRePrintReceipetController(scope, MessagePorts(this, ports.ports), ports.printReceipt,
                                                  ports.printAccountantCopy, ports.clock, this);
    TOrderBrowserViewOptions options;
    // Only the reprint browser asks for the date filter, so only here does the view create
    // dt_Order_Date, which the block below relies on.
    options.DateFilter = true;
    options.Details = {QStringLiteral("Closed"), QStringLiteral("Paid By"), QStringLiteral("Cashier"),
                       QStringLiteral("Status"), QStringLiteral("Opened"),  QStringLiteral("Waiter")};
    options.LineColumns = displayLineColumns();
    // options is an lvalue here, so buildView receives a copy.
    m_view = buildView(this, QStringLiteral("Re-Print Receipet"), m_controller, options);
    btn_PrintInvoice =
        m_view->addCommand(QStringLiteral("Print Invoice"), "primary", QStringLiteral("btn_PrintInvoice"));
    btn_PrintReceipt =
        m_view->addCommand(QStringLiteral("Print Receipt"), "primary", QStringLiteral("btn_PrintReceipt"));
    btn_AccountantCopy =
        m_view->addCommand(QStringLiteral("Accountant Copy"), "command", QStringLiteral("btn_AccountantCopy"));
    // The stretch goes after the print commands, so Close sits at the far end of the row.
    m_view->buttonRow->addStretch(1);
    btn_Close = m_view->addCommand(QStringLiteral("Close"), "nav", QStringLiteral("btn_Close"));
    connect(btn_PrintInvoice, &QPushButton::clicked, m_controller, &TRePrintReceipetController::PrintInvoice);
    connect(btn_PrintReceipt, &QPushButton::clicked, m_controller, &TRePrintReceipetController::PrintReceipt);
    connect(btn_AccountantCopy, &QPushButton::clicked, m_controller, &TRePrintReceipetController::PrintAccountantCopy);
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::accept);
    {
        // Setting the date applies the filters once; the list is read again below for a date already shown.
        const QSignalBlocker block(m_view->dt_Order_Date);
        // An invalid WorkingDate falls back to today. The signal is blocked, so dateChanged does
        // not trigger a read here. The following ApplyFilters then writes the shown date back into
        // WorkingDate before reading.
        m_view->dt_Order_Date->setDate(m_controller->WorkingDate.isValid() ? m_controller->WorkingDate
                                                                           : QDate::currentDate());
    }
    m_view->ApplyFilters();
}

void TRePrintReceipetForm::Execute(const TTerminalScope &scope, TOrderBrowserPorts ports, QWidget *parent)
{
    TRePrintReceipetForm form(scope, std::move(ports), parent);
    Dialogs().exec(form);
}

// ---------------------------------------------------------------------------------------------------

TReOpenOrderForm::TReOpenOrderForm(const TTerminalScope &scope, TSharedOrderFunctionsHelper *engine,
                                   TOrderBrowserPorts ports, QWidget *parent)
    : QDialog(parent)
{
    // Reopen uses the shared order engine and needs no printers or clock from the ports.
    m_controller = new TReOpenOrderController(scope, engine, MessagePorts(this, ports.ports), this);
    TOrderBrowserViewOptions options;
    options.Details = {QStringLiteral("Status"),  QStringLiteral("Closed"), QStringLiteral("Cashier"),
                       QStringLiteral("Paid By"), QStringLiteral("Opened"), QStringLiteral("Waiter")};
    options.LineColumns = displayLineColumns();
    m_view = buildView(this, QStringLiteral("Re-Open Order Form"), m_controller, options);
    Button1 = m_view->addCommand(QStringLiteral("Re-Open"), "danger", QStringLiteral("Button1"));
    m_view->buttonRow->addStretch(1);
    btn_Leave = m_view->addCommand(QStringLiteral("Leave This Form"), "nav", QStringLiteral("btn_Leave"));
    connect(Button1, &QPushButton::clicked, m_controller, &TReOpenOrderController::ReOpen);
    // The controller alone decides whether "Re-Open" can be pressed. The button follows each
    // reopenEnabledChanged signal.
    connect(m_controller, &TReOpenOrderController::reopenEnabledChanged, Button1, &QPushButton::setEnabled);
    connect(btn_Leave, &QPushButton::clicked, this, &QDialog::accept);
    m_view->ApplyFilters();
}

void TReOpenOrderForm::Execute(const TTerminalScope &scope, TSharedOrderFunctionsHelper *engine,
                               TOrderBrowserPorts ports, QWidget *parent)
{
    TReOpenOrderForm form(scope, engine, std::move(ports), parent);
    Dialogs().exec(form);
}

// ---------------------------------------------------------------------------------------------------

TForceCloseOrderForm::TForceCloseOrderForm(const TTerminalScope &scope, TSharedOrderFunctionsHelper *engine,
                                           TOrderBrowserPorts ports, QWidget *parent)
    : QDialog(parent)
{
    m_controller = new TForceCloseOrderController(scope, engine, MessagePorts(this, ports.ports), this);
    TOrderBrowserViewOptions options;
    // With the kind and both search options off, the view builds no kind or search widgets, so
    // ApplyFilters leaves KindEntry, SearchEntry and SearchPhrase as the controller has them.
    options.KindFilter = false;
    options.SearchBy = false;
    options.SearchPhrase = false;
    options.Details = {QStringLiteral("Status"), QStringLiteral("Opened"), QStringLiteral("Waiter"),
                       QStringLiteral("Cashier")};
    // Its own line columns, with Item_Name and Taxed_Price in place of the shared set. Column 1 is
    // Qty here, which is the column the view stretches.
    options.LineColumns = {{QStringLiteral("Item_Name"), QStringLiteral("Item Name"), TColumnFormat::Text},
                           {QStringLiteral("QTY"), QStringLiteral("Qty"), TColumnFormat::Integer},
                           {QStringLiteral("Taxed_Price"), QStringLiteral("Price"), TColumnFormat::Money}};
    m_view = buildView(this, QStringLiteral("Force Close Order"), m_controller, options);
    Button1 = m_view->addCommand(QStringLiteral(" Force Close Selected Order "), "danger", QStringLiteral("Button1"));
    m_view->buttonRow->addStretch(1);
    btn_Leave = m_view->addCommand(QStringLiteral("Leave This Form"), "nav", QStringLiteral("btn_Leave"));
    connect(Button1, &QPushButton::clicked, m_controller, &TForceCloseOrderController::ForceClose);
    connect(btn_Leave, &QPushButton::clicked, this, &QDialog::accept);
    // This first read happens before the dialog is shown. The showEvent override reads the list
    // again when the dialog first appears.
    m_view->ApplyFilters();
}

void TForceCloseOrderForm::showEvent(QShowEvent *event)
{
    // The base handler runs first, then the list is read again.
    QDialog::showEvent(event);
    // Read again on every activation: the list changes on other terminals.
    m_view->ApplyFilters();
}

void TForceCloseOrderForm::Execute(const TTerminalScope &scope, TSharedOrderFunctionsHelper *engine,
                                   TOrderBrowserPorts ports, QWidget *parent)
{
    TForceCloseOrderForm form(scope, engine, std::move(ports), parent);
    Dialogs().exec(form);
}

// ---------------------------------------------------------------------------------------------------

TCustomerHistoryForm::TCustomerHistoryForm(const TTerminalScope &scope, TOrderBrowserPorts ports, QWidget *parent)
    : QDialog(parent)
{
    // Unlike the other browsers, this constructor does not call ApplyFilters. The list stays as
    // the controller starts until the user searches with "Go" or Return.
    m_controller = new TCustomerHistoryController(scope, MessagePorts(this, ports.ports), this);
    TOrderBrowserViewOptions options;
    options.KindFilter = false;
    options.SearchBy = false;
    // The phrase box is the only filter here, and its caption asks for the mobile number.
    options.PhraseCaption = QStringLiteral("Customer Mobile Number:");
    options.Details = {QStringLiteral("Status"), QStringLiteral("Paid By"), QStringLiteral("Opened"),
                       QStringLiteral("Waiter"), QStringLiteral("Cashier"), QStringLiteral("Driver")};
    options.LineColumns = displayLineColumns();
    m_view = buildView(this, QStringLiteral("Customer History Form"), m_controller, options);

    // The guest summary.
    m_view->pnl_Extra->setVisible(true);
    // pnl_Extra is hidden by default in the view, so it is shown before the frame is placed inside
    // it with a zero-margin layout.
    auto *frame = new QFrame(m_view->pnl_Extra);
    frame->setObjectName(QStringLiteral("panel"));
    auto *outer = new QVBoxLayout(m_view->pnl_Extra);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(frame);
    auto *grid = new QGridLayout(frame);
    grid->setContentsMargins(12, 8, 12, 8);
    grid->setHorizontalSpacing(16);
    // Two captions end with a space. summaryValue and showSummary must use these strings exactly,
    // trailing space included.
    const QStringList captions = {QStringLiteral("First Order Date"),  QStringLiteral("Last Order Date"),
                                  QStringLiteral("Orders Count"),      QStringLiteral("Order Average "),
                                  QStringLiteral("Least Order Value"), QStringLiteral("Largest Order Value ")};
    for (int i = 0; i < captions.size(); ++i) {
        auto *caption = new QLabel(captions.at(i), frame);
        caption->setProperty("role", QStringLiteral("caption"));
        auto *value = new QLabel(frame);
        value->setProperty("role", QStringLiteral("value"));
        value->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        // Three figures a line, each caption beside its value.
        grid->addWidget(caption, i / 3, (i % 3) * 2);
        grid->addWidget(value, i / 3, (i % 3) * 2 + 1);
        // Keeps caption and value label in panel order for lookup by caption.
        m_summary.append({captions.at(i), value});
    }
    m_view->buttonRow->addStretch(1);
    Button2 = m_view->addCommand(QStringLiteral("Close"), "nav", QStringLiteral("Button2"));
    connect(Button2, &QPushButton::clicked, this, &QDialog::accept);
    // The summary is refreshed on each current-order change, which is the signal the view also
    // uses to redraw the selection.
    connect(m_controller, &TOrderBrowserController::currentOrderChanged, this, &TCustomerHistoryForm::showSummary);
}

// Linear search by exact caption. It returns nullptr for a caption not built in the constructor.
QLabel *TCustomerHistoryForm::summaryValue(const QString &caption) const
{
    for (const auto &entry : m_summary) {
        if (entry.first == caption)
            return entry.second;
    }
    return nullptr;
}

void TCustomerHistoryForm::showSummary()
{
    const TCapturedRecordset &s = m_controller->summary();
    // Dates and amounts are filled only when the summary's first row reports at least one order.
    // With no row or a zero count they are cleared.
    const bool has = s.rowCount() > 0 && s.value(0, QStringLiteral("Orders_Qty")).toInt() > 0;
    auto date = [&](const char *column) {
        // A date column is shown as a date only, for example "05/03/2024".
        return has ? s.value(0, QLatin1String(column)).toDate().toString(QStringLiteral("dd/MM/yyyy")) : QString();
    };
    auto amount = [&](const char *column) {
        return has ? FormatMoneyMask(TMoney::fromVariant(s.value(0, QLatin1String(column))), u"#,##0.00#") : QString();
    };
    // Each lookup below must hit one of the six captions, because the result is dereferenced with
    // no null check.
    summaryValue(QStringLiteral("First Order Date"))->setText(date("Oldest_Order"));
    summaryValue(QStringLiteral("Last Order Date"))->setText(date("Last_Order"));
    // Unlike the other values, the count is shown whenever a row exists, so a zero count still
    // shows "0" while the rest stay blank.
    summaryValue(QStringLiteral("Orders Count"))
        ->setText(s.rowCount() > 0 ? s.value(0, QStringLiteral("Orders_Qty")).toString() : QString());
    summaryValue(QStringLiteral("Order Average "))->setText(amount("Avg_Order_Value"));
    summaryValue(QStringLiteral("Least Order Value"))->setText(amount("Least_Order_Value"));
    summaryValue(QStringLiteral("Largest Order Value "))->setText(amount("Max_Order_Value"));
}

void TCustomerHistoryForm::Execute(const TTerminalScope &scope, TOrderBrowserPorts ports, QWidget *parent)
{
    TCustomerHistoryForm form(scope, std::move(ports), parent);
    Dialogs().exec(form);
}
