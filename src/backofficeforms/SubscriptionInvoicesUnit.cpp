/*
 * Builds one invoices or payments list screen over a TSubscriptionInvoicesController. The list
 * kind picks the grid's columns, the window caption, the object name and which buttons exist. The
 * grid shows the controller's Rows() through a TRecordsetTableModel, which is pointed at them
 * again when a load starts and when it finishes. The progress bar turns while a load runs and then
 * fills to the number of elements loaded. Buttons pass the selected row to the controller, and the
 * first non-spontaneous show starts the first load.
 */
#include "backofficeforms/SubscriptionInvoicesUnit.h"

#include "backofficeforms/BackOfficeFormStyle.h"
#include "controls/BusyWidgets.h"
#include "controls/MessagePorts.h"
#include "core/RecordsetTableModel.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QList<TRecordsetColumn> gridColumns(TInvoiceList list)
{
    // Payments get seven single-line columns; both invoice lists share the twelve invoice columns,
    // whose captions are split with "\n" so the header takes two lines instead of width.
    if (list == TInvoiceList::AllPayments)
        return {{QStringLiteral("Payment_ID"), QStringLiteral("Payment No."), TColumnFormat::Integer},
                {QStringLiteral("Invoice_Reference_ID"), QStringLiteral("Invoice Ref. No."), TColumnFormat::Text},
                {QStringLiteral("Payment_Amount"), QStringLiteral("Payment Amount"), TColumnFormat::Amount},
                {QStringLiteral("Currency_PL"), QStringLiteral("Currency"), TColumnFormat::Text},
                {QStringLiteral("Payment_Method_ID"), QStringLiteral("Payment Method"), TColumnFormat::Text},
                {QStringLiteral("Payment_Date"), QStringLiteral("Payment Date"), TColumnFormat::Date},
                {QStringLiteral("Payment_Referance"), QStringLiteral("Payment Ref. No."), TColumnFormat::Text}};
    return {{QStringLiteral("Reference_ID"), QStringLiteral("Reference\nNo."), TColumnFormat::Text},
            {QStringLiteral("Invoice_Date"), QStringLiteral("Invoice\nDate"), TColumnFormat::Date},
            {QStringLiteral("Due_Date"), QStringLiteral("Due\nDate"), TColumnFormat::Date},
            {QStringLiteral("Invoice_Total"), QStringLiteral("Invoice\nTotal"), TColumnFormat::Amount},
            {QStringLiteral("Invoice_Discount"), QStringLiteral("Discount"), TColumnFormat::Amount},
            {QStringLiteral("Invoice_Net"), QStringLiteral("Invoice\nNet"), TColumnFormat::Amount},
            {QStringLiteral("Currency_PL"), QStringLiteral("Currency"), TColumnFormat::Text},
            {QStringLiteral("Payment_Status"), QStringLiteral("Payment\nStatus"), TColumnFormat::Text},
            {QStringLiteral("Paid_Amount"), QStringLiteral("Paid\nAmount"), TColumnFormat::Amount},
            {QStringLiteral("Balance"), QStringLiteral("Balance"), TColumnFormat::Amount},
            {QStringLiteral("Due_Status"), QStringLiteral("Due\nStatus"), TColumnFormat::Text},
            {QStringLiteral("Print_Link"), QStringLiteral("Print\nLink"), TColumnFormat::Text}};
}

QString captionOf(TInvoiceList list)
{
    // The AllPayments case breaks out to the shared return, so any value not named here also gets
    // the payments caption.
    switch (list) {
    case TInvoiceList::UnPaidBills:
        return QStringLiteral("Unpaid Bills Form");
    case TInvoiceList::AllBills:
        return QStringLiteral("All Bills Form");
    case TInvoiceList::AllPayments:
        break;
    }
    return QStringLiteral("All Payments Form");
}

QString classOf(TInvoiceList list)
{
    switch (list) {
    case TInvoiceList::UnPaidBills:
        // The object name is the subclass's meta-object class name even when the base class is
        // built directly, so a TInvoicesListForm made for UnPaidBills is still named
        // "TUnPaidBillsForm".
        return QString::fromLatin1(TUnPaidBillsForm::staticMetaObject.className());
    case TInvoiceList::AllBills:
        return QString::fromLatin1(TAllBillsForm::staticMetaObject.className());
    case TInvoiceList::AllPayments:
        break;
    }
    return QString::fromLatin1(TAllPaymentsForm::staticMetaObject.className());
}

} // namespace

TInvoicesListForm::TInvoicesListForm(TInvoiceList list, const QString &Customer_ID, QWidget *parent,
                                     TSubscriptionInvoicesController::TOpenUrl openUrl, const QString &invoicePagesUrl)
    : QDialog(parent)
{
    setObjectName(classOf(list));
    setWindowTitle(captionOf(list));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setStyleSheet(BackOfficeFormStyle::StyleSheet());
    setMinimumSize(1000, 640);
    // The controller is parented to the form and reports through this form's message ports; the
    // open-URL callback is moved in and may be empty.
    m_controller = new TSubscriptionInvoicesController(list, Customer_ID, MessagePorts(this), std::move(openUrl), this);
    m_controller->setInvoicePagesUrl(invoicePagesUrl);

    lbl_Banner = new QLabel(list == TInvoiceList::AllPayments ? SubscriptionInvoicesTexts::PaymentsBanner
                                                              : SubscriptionInvoicesTexts::BillsBanner,
                            this);
    lbl_Banner->setObjectName(QStringLiteral("lbl_Banner"));
    lbl_Banner->setWordWrap(true);
    pb_Details = new QProgressBar(this);
    pb_Details->setObjectName(QStringLiteral("pb_Details"));
    pb_Details->setTextVisible(false);
    // A range of 0..1 at value 0 shows an empty bar; 0..0 would show the turning busy bar before
    // any load started.
    pb_Details->setRange(0, 1);
    pb_Details->setValue(0);

    m_model = new TRecordsetTableModel(this);
    m_model->setColumns(gridColumns(list));
    // The model is bound at once so the grid has its columns and headers before the first load.
    m_model->setRecordset(m_controller->Rows());
    grd_Data = new QTableView(this);
    grd_Data->setObjectName(QStringLiteral("grd_Data"));
    BackOfficeFormStyle::SetUpGrid(grd_Data);
    grd_Data->setModel(m_model);
    grd_Data->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    // Twelve columns in view at 1024 x 768: two-word captions on two lines, each column as wide as its widest value.
    grd_Data->horizontalHeader()->setMinimumSectionSize(48);
    // The object-name selector limits the smaller font and tighter header padding to this grid, on
    // top of the shared grid set-up.
    grd_Data->setStyleSheet(QStringLiteral("QTableView#grd_Data { font-size: 12px; }"
                                           "QTableView#grd_Data QHeaderView::section { padding: 2px 4px; }"));
    // A status of two words may take two lines.
    grd_Data->verticalHeader()->setDefaultSectionSize(52);
    // On the still-empty model this fits the columns to their header captions.
    grd_Data->resizeColumnsToContents();

    btn_Refresh = BackOfficeFormStyle::MakeButton(QStringLiteral("Refresh"), QStringLiteral("btn_Refresh"), this);
    // Only the unpaid list can pay, only the invoice lists can print, and only the two lists other
    // than unpaid can export; buttons not created stay null.
    if (list == TInvoiceList::UnPaidBills)
        btn_PayBill = BackOfficeFormStyle::MakeButton(QStringLiteral("Online Payment"), QStringLiteral("btn_PayBill"),
                                                      this, true);
    if (list != TInvoiceList::AllPayments)
        btn_PrintBill =
            BackOfficeFormStyle::MakeButton(QStringLiteral("Print Bill"), QStringLiteral("btn_PrintBill"), this);
    if (list != TInvoiceList::UnPaidBills)
        btn_Export =
            BackOfficeFormStyle::MakeButton(QStringLiteral("Export to Excel"), QStringLiteral("btn_Export"), this);
    btn_Close = BackOfficeFormStyle::MakeButton(QStringLiteral("Close"), QStringLiteral("btn_Close"), this);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addWidget(btn_Refresh);
    buttons->addStretch(1);
    // Null buttons are skipped, so each list lays out only its own buttons, in this order, after
    // the stretch.
    for (QPushButton *b : {btn_PayBill, btn_PrintBill, btn_Export, btn_Close}) {
        if (b)
            buttons->addWidget(b);
    }

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(10);
    layout->addWidget(lbl_Banner);
    layout->addWidget(pb_Details);
    layout->addWidget(grd_Data, 1);
    layout->addLayout(buttons);

    BackOfficeFormStyle::FitToReadingSide(this);
    auto *busy = new TBusyWidgets(this);
    // While the controller's guard is held, Refresh stays disabled, so a second load cannot start
    // over a running one.
    busy->watch(m_controller->guard()).disable({btn_Refresh});

    connect(m_controller, &TSubscriptionInvoicesController::loadStarted, this, [this] {
        m_model->setRecordset(m_controller->Rows());
        pb_Details->setRange(0, 0); // turning while the request runs
    });
    connect(m_controller, &TSubscriptionInvoicesController::loadFinished, this, [this](int elements) {
        // qMax keeps an empty result from turning the bar busy. For example, 0 elements gives
        // range 0..1 at value 0, an empty bar, while 5 elements gives 0..5 at 5, a full bar.
        pb_Details->setRange(0, qMax(1, elements));
        pb_Details->setValue(elements);
        m_model->setRecordset(m_controller->Rows());
        grd_Data->resizeColumnsToContents();
        // Selecting the first row lets Pay and Print act without a tap; an empty list leaves no
        // selection, so SelectedRow returns -1.
        if (m_controller->HasRows())
            grd_Data->selectRow(0);
    });
    connect(btn_Refresh, &QPushButton::clicked, this, &TInvoicesListForm::FillTable);
    if (btn_PayBill)
        connect(btn_PayBill, &QPushButton::clicked, this, &TInvoicesListForm::btn_PayBillClick);
    if (btn_PrintBill)
        connect(btn_PrintBill, &QPushButton::clicked, this, &TInvoicesListForm::btn_PrintBillClick);
    if (btn_Export)
        connect(btn_Export, &QPushButton::clicked, this, &TInvoicesListForm::btn_ExportClick);
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::reject);
}

TInvoicesListForm::~TInvoicesListForm()
{
    // Close is also called from done, so a dialog that finished and is then destroyed reaches it
    // twice.
    m_controller->Close();
}

int TInvoicesListForm::SelectedRow() const
{
    const QModelIndexList rows = grd_Data->selectionModel()->selectedRows();
    // Only the first selected row counts, and -1 stands for no selection. The controller's PayBill
    // and PrintBill receive that value unchanged.
    return rows.isEmpty() ? -1 : rows.first().row();
}

void TInvoicesListForm::FillTable()
{
    m_controller->FillTable();
}

void TInvoicesListForm::btn_PayBillClick()
{
    m_controller->PayBill(SelectedRow());
}

void TInvoicesListForm::btn_PrintBillClick()
{
    m_controller->PrintBill(SelectedRow());
}

void TInvoicesListForm::btn_ExportClick()
{
    // With no rows the click does nothing and gives no message; otherwise the model is exported
    // with the hooks the form holds.
    if (m_controller->HasRows())
        ExportToExcel(m_model, m_controller->ExportTitle(), ExcelHooks);
}

void TInvoicesListForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous shows come from the window system, for example a restore after minimizing.
    // Together with m_loadedOnce, only the first show the program asks for loads; later loads come
    // from Refresh.
    if (!m_loadedOnce && !event->spontaneous()) {
        m_loadedOnce = true;
        FillTable();
    }
}

void TInvoicesListForm::done(int result)
{
    // The controller is closed before the dialog returns its result, whether through Close, Escape
    // or the window's close button.
    m_controller->Close();
    QDialog::done(result);
}
