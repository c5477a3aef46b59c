/*
 * Builds the credit-customer report windows: a statement of account, a read-only payment info
 * dialog, payments received between two dates, and outstanding balances. Each window creates its
 * own controller as a Qt child, gives it MessagePorts(this) for its messages, and binds a
 * TRecordsetTableModel to the controller's recordset. The payments and balances windows rebind
 * that model and reset their total when the controller signals a change. TBusyWidgets disables the
 * buttons while a controller guard is held. Both of those windows close their controller in done()
 * and again in their destructor. The helpers in the unnamed namespace give the windows the same
 * look for dates, grids, totals and buttons.
 */
#include "backofficeforms/CreditCustomersReportsUnit.h"

#include "backofficeforms/BackOfficeFormStyle.h"
#include "backofficeforms/CreditCustomersManagementUnit.h"
#include "controls/BusyWidgets.h"
#include "controls/DialogFactory.h"
#include "controls/MessagePorts.h"
#include "controls/UFetchingDataForm.h"
#include "core/FormatSettingsUnit.h"
#include "core/RecordsetTableModel.h"

#include <QDateEdit>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Makes a date picker with a calendar popup and a fixed day/month/year format, starting on the
// given date.
QDateEdit *dateEdit(const QString &name, const QDate &date, QWidget *parent)
{
    auto *d = new QDateEdit(parent);
    d->setObjectName(name);
    // Before the format: a right-to-left date edit turns its sections round.
    d->setLayoutDirection(Qt::LeftToRight);
    // Uses the same pattern as the payment details dialog, so dates read the same in the pickers
    // and in the details.
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    d->setCalendarPopup(true);
    d->setDate(date);
    d->setMinimumWidth(180);
    return d;
}

// Applies the shared grid style before the model is attached. Columns can be resized by the user,
// and the last one stretches, so widths set later on the earlier columns leave the last column to
// fill the rest of the row.
QTableView *grid(const QString &name, QAbstractItemModel *model, QWidget *parent)
{
    auto *view = new QTableView(parent);
    view->setObjectName(name);
    BackOfficeFormStyle::SetUpGrid(view);
    view->setModel(model);
    view->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    view->horizontalHeader()->setStretchLastSection(true);
    return view;
}

// Makes the read-only, right-aligned, bold box that shows a grand total; the forms fill it with
// FormatSettings::FormatMoney.
QLineEdit *totalEdit(const QString &name, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setReadOnly(true);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setMinimumWidth(220);
    edit->setStyleSheet(QStringLiteral("font-weight: 700;"));
    return edit;
}

// The indicator starts hidden; the forms pass it to TBusyWidgets::indicate.
TActivityIndicator *indicator(QWidget *parent)
{
    auto *i = new TActivityIndicator(parent);
    i->setObjectName(QStringLiteral("ActivityIndicator1"));
    i->hide();
    return i;
}

// Thin wrapper over BackOfficeFormStyle::MakeButton; `primary` is set only for Generate here and
// for Close in the payment info dialog.
QPushButton *button(const QString &caption, const QString &name, QWidget *parent, bool primary = false)
{
    return BackOfficeFormStyle::MakeButton(caption, name, parent, primary);
}

// Window settings shared by the payments and balances windows: no context-help button,
// maximizable, a minimum of 1000x700, and the back-office style sheet.
void setUpWindow(QDialog *dialog, const QString &name, const QString &caption)
{
    dialog->setObjectName(name);
    dialog->setWindowTitle(caption);
    dialog->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    dialog->setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    dialog->setStyleSheet(BackOfficeFormStyle::StyleSheet());
    dialog->setMinimumSize(1000, 700);
}

// Folder picker that opens in the user's Documents folder and shows folders only. It returns an
// empty string when the dialog is cancelled or nothing is selected.
QString askPdfFolderWithDialog(QWidget *parent)
{
    QFileDialog dialog(parent, QStringLiteral("Save PDF In Folder"),
                       QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (Dialogs().exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().constFirst();
}

} // namespace

// ---- Statement of account ---------------------------------------------------------------------------------------

TStatementOfAcountForm::TStatementOfAcountForm(TBackOfficeScope scope, QWidget *parent)
    : TAccountStatementForm(QStringLiteral("TStatementOfAcountForm"), QStringLiteral("Statement Of Acount Form"),
                            parent)
{
    // The controller is a Qt child of the form, so it is deleted together with the form.
    m_controller = new TStatementOfAcountController(std::move(scope), MessagePorts(this), this);
    // AskPdfFolder is a hook that can be replaced. btn_PDFClick checks it before calling it, and
    // uses an empty folder when the hook is unset.
    AskPdfFolder = askPdfFolderWithDialog;
    btn_Generate = button(QStringLiteral("Generate"), QStringLiteral("btn_Generate"), true);
    btn_Export = button(QStringLiteral("Export"), QStringLiteral("btn_Export"));
    btn_Print_A4 = button(QStringLiteral("Print A4"), QStringLiteral("btn_Print_A4"));
    btn_Print_80 = button(QStringLiteral("Print"), QStringLiteral("btn_Print_80"));
    btn_PDF = button(QStringLiteral("PDF"), QStringLiteral("btn_PDF"));
    btn_Close = button(QStringLiteral("Close"), QStringLiteral("btn_Close"));
    build(m_controller, btn_Generate, {}, {btn_Export, btn_Print_A4, btn_Print_80, btn_PDF, btn_Close},
          {btn_Export, btn_Print_A4, btn_Print_80, btn_PDF});
    connect(btn_Export, &QPushButton::clicked, this, &TStatementOfAcountForm::btn_ExportClick);
    connect(btn_Print_A4, &QPushButton::clicked, this, &TStatementOfAcountForm::btn_Print_A4Click);
    connect(btn_Print_80, &QPushButton::clicked, this, &TStatementOfAcountForm::btn_Print_80Click);
    connect(btn_PDF, &QPushButton::clicked, this, &TStatementOfAcountForm::btn_PDFClick);
    connect(btn_Close, &QPushButton::clicked, this, &TStatementOfAcountForm::btn_CloseClick);
}

// Copies the form's selected account into the controller. The print and PDF handlers call it just
// before they use the controller, so the controller works on the account the form holds at that
// moment.
void TStatementOfAcountForm::syncAccount()
{
    m_controller->Selected_Account_ID = Selected_Account_ID;
    m_controller->Selected_Account_Name = Selected_Account_Name;
}

void TStatementOfAcountForm::btn_ExportClick()
{
    // Passes the statement's export texts and the nothing-to-export message to the shared export
    // routine.
    exportStatement(CreditReportsTexts::StatementExport, CreditReportsTexts::NothingToExport);
}

void TStatementOfAcountForm::btn_Print_A4Click()
{
    syncAccount();
    // The dates are read from the pickers when the button is clicked, not taken from the last
    // Generate. The paper therefore covers whatever range the pickers show now.
    m_controller->PrintA4(dtp_Start_Date->date(), dtp_End_Date->date());
}

void TStatementOfAcountForm::btn_Print_80Click()
{
    syncAccount();
    m_controller->Print80(dtp_Start_Date->date(), dtp_End_Date->date());
}

void TStatementOfAcountForm::btn_PDFClick()
{
    // Returns with no message when there are no rows, before the folder dialog would open.
    if (!m_controller->HasRows())
        return;
    syncAccount();
    // The folder is empty when the hook is unset or the user cancels; ExportPdf receives it either
    // way.
    const QString folder = AskPdfFolder ? AskPdfFolder(this) : QString();
    m_controller->ExportPdf(dtp_Start_Date->date(), dtp_End_Date->date(), folder);
}

// ---- Payment info -----------------------------------------------------------------------------------------------

TCreditCustomerPaymentInfoForm::TCreditCustomerPaymentInfoForm(QWidget *parent) : QDialog(parent)
{
    // Read-only view of one payment. btn_PaymentDetailsClick fills the public fields and runs the
    // dialog modally; it has no controller of its own.
    setObjectName(QStringLiteral("TCreditCustomerPaymentInfoForm"));
    setWindowTitle(QStringLiteral("Payment Info"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setStyleSheet(BackOfficeFormStyle::StyleSheet());
    setMinimumWidth(560);
    auto field = [this](const QString &name) {
        auto *edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setReadOnly(true);
        return edit;
    };
    edt_Payment_Date = field(QStringLiteral("edt_Payment_Date"));
    edt_Payment_Amount = field(QStringLiteral("edt_Payment_Amount"));
    edt_Payment_Method = field(QStringLiteral("edt_Payment_Method"));
    edt_Account_Name = field(QStringLiteral("edt_Account_Name"));
    edt_Payment_Kind = field(QStringLiteral("edt_Payment_Kind"));
    mem_Remarks = new QPlainTextEdit(this);
    mem_Remarks->setObjectName(QStringLiteral("mem_Remarks"));
    mem_Remarks->setReadOnly(true);
    mem_Remarks->setFixedHeight(96);
    // Close is the only button, so it is styled as the primary one.
    btn_Close = button(QStringLiteral("Close"), QStringLiteral("btn_Close"), this, true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 16);
    auto *form = new QFormLayout;
    form->setSpacing(10);
    form->addRow(QStringLiteral("Payment Date:"), edt_Payment_Date);
    form->addRow(QStringLiteral("Payment Amount:"), edt_Payment_Amount);
    form->addRow(QStringLiteral("Payment Method:"), edt_Payment_Method);
    form->addRow(QStringLiteral("Account:"), edt_Account_Name);
    form->addRow(QStringLiteral("Payment Kind:"), edt_Payment_Kind);
    form->addRow(QStringLiteral("Remarks:"), mem_Remarks);
    layout->addLayout(form);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(btn_Close);
    layout->addLayout(row);
    BackOfficeFormStyle::FitToReadingSide(this);
    // The caller does not look at the result, so accepting only closes the dialog.
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::accept);
}

// ---- Payments ---------------------------------------------------------------------------------------------------

TCreditCustomersPaymentsForm::TCreditCustomersPaymentsForm(TBackOfficeScope scope, QWidget *parent)
    : QDialog(parent), m_scope(scope)
{
    // The object name comes from the class name in Qt's meta-object.
    setUpWindow(this, QString::fromLatin1(staticMetaObject.className()),
                QStringLiteral("Credit Customers Payments Between Two Dates"));
    // Moving `scope` here is fine: m_scope was already copied from it in the initializer list,
    // which runs before the body.
    m_controller = new TCreditCustomersPaymentsController(std::move(scope), MessagePorts(this), this);

    // Both pickers start on the controller's working date, so the first Generate covers that
    // single day.
    dtp_Start = dateEdit(QStringLiteral("dtp_Start"), m_controller->WorkingDate(), this);
    dtp_End = dateEdit(QStringLiteral("dtp_End"), m_controller->WorkingDate(), this);
    btn_Generate = button(QStringLiteral("Generate"), QStringLiteral("btn_Generate"), this, true);
    ActivityIndicator1 = indicator(this);
    auto *note = new QLabel(QStringLiteral("Payments received in this outlet only"), this);
    note->setObjectName(QStringLiteral("lbl_Note"));
    note->setStyleSheet(QStringLiteral("color: #0B3D91; font-weight: 700;"));

    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(new QLabel(QStringLiteral("From Date:"), this));
    top->addWidget(dtp_Start);
    top->addWidget(new QLabel(QStringLiteral("To Date:"), this));
    top->addWidget(dtp_End);
    top->addWidget(btn_Generate);
    top->addWidget(ActivityIndicator1);
    top->addStretch(1);

    // Each column maps a recordset field to a caption and a display format. The controller's
    // recordset is bound right away, so the grid shows its headers before any Generate.
    m_model = new TRecordsetTableModel(this);
    m_model->setColumns(
        {{QStringLiteral("Payment_Date"), QStringLiteral("Date"), TColumnFormat::Date},
         {QStringLiteral("CreditCustomer_Name"), QStringLiteral("Customer Name"), TColumnFormat::Text},
         {QStringLiteral("Payment_Kind"), QStringLiteral("Payment Kind"), TColumnFormat::Text},
         {QStringLiteral("Payment_Amount"), QStringLiteral("Amount"), TColumnFormat::Money},
         {QStringLiteral("Payment_Method"), QStringLiteral("Payment Method"), TColumnFormat::Text},
         {QStringLiteral("Receiving_Account_Name"), QStringLiteral("Receiving Account"), TColumnFormat::Text}});
    m_model->setRecordset(m_controller->Payments());
    grd_Payments = grid(QStringLiteral("grd_Payments"), m_model, this);
    // Widths are given for the first five columns only; the sixth, Receiving Account, takes the
    // rest of the row through the grid's stretch-last-section setting.
    for (const auto &[column, width] : {std::pair{0, 130}, {1, 200}, {2, 150}, {3, 130}, {4, 150}})
        grd_Payments->setColumnWidth(column, width);

    edt_Grand_Total = totalEdit(QStringLiteral("edt_Grand_Total"), this);
    // Shows a zero total, formatted with the terminal's currency decimals, until the first load.
    edt_Grand_Total->setText(FormatSettings::FormatMoney(TMoney(), m_scope.Terminal.Currency_Decimals));
    btn_Export = button(QStringLiteral("Export"), QStringLiteral("btn_Export"), this);
    btn_ModifyPayment = button(QStringLiteral("Modify"), QStringLiteral("btn_ModifyPayment"), this);
    btn_DeletePayment = button(QStringLiteral("Delete"), QStringLiteral("btn_DeletePayment"), this);
    btn_PaymentDetails = button(QStringLiteral("Details"), QStringLiteral("btn_PaymentDetails"), this);
    btn_Print_A4 = button(QStringLiteral("Print List"), QStringLiteral("btn_Print_A4"), this);
    btn_Print_Agg = button(QStringLiteral("Print Agg"), QStringLiteral("btn_Print_Agg"), this);
    btn_Close = button(QStringLiteral("Close"), QStringLiteral("btn_Close"), this);

    auto *totals = new QHBoxLayout;
    totals->addWidget(btn_PaymentDetails);
    totals->addWidget(btn_ModifyPayment);
    totals->addWidget(btn_DeletePayment);
    totals->addStretch(1);
    totals->addWidget(new QLabel(QStringLiteral("Grand Total:"), this));
    totals->addWidget(edt_Grand_Total);
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    bottom->addStretch(1);
    for (QPushButton *b : {btn_Export, btn_Print_A4, btn_Print_Agg, btn_Close})
        bottom->addWidget(b);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);
    layout->addLayout(top);
    layout->addWidget(note);
    layout->addWidget(grd_Payments, 1);
    layout->addLayout(totals);
    layout->addLayout(bottom);
    BackOfficeFormStyle::FitToReadingSide(this);

    auto *busy = new TBusyWidgets(this);
    // Export and the papers read the rows shown: they wait while Generate replaces them.
    busy->watch(m_controller->guard()).disable({btn_Generate, btn_Export, btn_Print_A4, btn_Print_Agg});
    // The commands on a payment wait for a change being sent and for a list being loaded, which replaces the row
    // they would take.
    auto *rowBusy = new TBusyWidgets(this);
    // The indicator is attached only here, so it shows both while a change is being sent and while
    // a list is loading.
    rowBusy->watch(m_controller->writeGuard())
        .watch(m_controller->guard())
        .disable({btn_ModifyPayment, btn_DeletePayment, btn_PaymentDetails})
        .indicate(ActivityIndicator1);
    // Rebinds the model, recomputes the grand total, and selects the first row. Selecting a row
    // gives the row commands a current index, so currentRow is not -1 right after a load.
    connect(m_controller, &TCreditCustomersPaymentsController::paymentsChanged, this, [this] {
        m_model->setRecordset(m_controller->Payments());
        edt_Grand_Total->setText(
            FormatSettings::FormatMoney(m_controller->GrandTotal(), m_scope.Terminal.Currency_Decimals));
        if (m_model->rowCount() > 0)
            grd_Payments->selectRow(0);
    });
    connect(btn_Generate, &QPushButton::clicked, this, &TCreditCustomersPaymentsForm::btn_GenerateClick);
    connect(btn_Export, &QPushButton::clicked, this, &TCreditCustomersPaymentsForm::btn_ExportClick);
    connect(btn_ModifyPayment, &QPushButton::clicked, this, &TCreditCustomersPaymentsForm::btn_ModifyPaymentClick);
    connect(btn_DeletePayment, &QPushButton::clicked, this, &TCreditCustomersPaymentsForm::btn_DeletePaymentClick);
    connect(btn_PaymentDetails, &QPushButton::clicked, this, &TCreditCustomersPaymentsForm::btn_PaymentDetailsClick);
    connect(btn_Print_A4, &QPushButton::clicked, this, &TCreditCustomersPaymentsForm::btn_Print_A4Click);
    connect(btn_Print_Agg, &QPushButton::clicked, this, &TCreditCustomersPaymentsForm::btn_Print_AggClick);
    // Reject goes through done(), which closes the controller.
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::reject);
}

// Closes the controller also when the form is destroyed without passing through done().
TCreditCustomersPaymentsForm::~TCreditCustomersPaymentsForm()
{
    m_controller->Close();
}

// Returns -1 when the grid has no current cell. Each caller hands the value to TakePayment and
// returns when the result is empty.
int TCreditCustomersPaymentsForm::currentRow() const
{
    const QModelIndex index = grd_Payments->currentIndex();
    return index.isValid() ? index.row() : -1;
}

void TCreditCustomersPaymentsForm::RefreshPayments()
{
    m_controller->RefreshPayments(dtp_Start->date(), dtp_End->date());
}

void TCreditCustomersPaymentsForm::btn_ExportClick()
{
    // Only the model's row count is checked. An empty list gets a message instead of an empty
    // workbook.
    if (m_model->rowCount() == 0) {
        Dialogs().message(this, CreditReportsTexts::NothingToExport);
        return;
    }
    ExportToExcel(m_model, CreditReportsTexts::PaymentsExport, ExcelHooks);
}

void TCreditCustomersPaymentsForm::btn_PaymentDetailsClick()
{
    // The payment is taken from the controller by row, not read from the model; an empty result
    // ends the click with nothing shown.
    const std::optional<TCreditPaymentRef> payment = m_controller->TakePayment(currentRow());
    if (!payment)
        return;
    const TCustomerPaymentValues &v = payment->Values;
    TCreditCustomerPaymentInfoForm info(this);
    // Uses the same date pattern as the pickers, and the amount uses the terminal's currency
    // decimals.
    info.edt_Payment_Date->setText(v.PaymentDate.toString(QStringLiteral("dd/MM/yyyy")));
    info.edt_Payment_Amount->setText(FormatSettings::FormatMoney(v.Amount, m_scope.Terminal.Currency_Decimals));
    info.edt_Payment_Kind->setText(v.PaymentKind);
    info.edt_Payment_Method->setText(v.PaymentMethod);
    info.edt_Account_Name->setText(v.AccountName);
    info.mem_Remarks->setPlainText(v.Remarks);
    Dialogs().exec(info);
}

void TCreditCustomersPaymentsForm::btn_ModifyPaymentClick()
{
    const std::optional<TCreditPaymentRef> payment = m_controller->TakePayment(currentRow());
    if (!payment)
        return;
    // The edit dialog gets m_scope for its currency settings. setValues runs before exec, as the
    // dialog requires.
    TCustomerPaymentForm dialog(m_scope, this);
    dialog.setValues(payment->Values);
    if (Dialogs().exec(dialog) != QDialog::Accepted)
        return;
    // The change is sent only on Accepted. It carries both the original payment reference and the
    // edited values.
    m_controller->ModifyPayment(*payment, dialog.values());
}

void TCreditCustomersPaymentsForm::btn_DeletePaymentClick()
{
    // This form asks nothing before the call; it deletes whichever payment the current row yields.
    if (const std::optional<TCreditPaymentRef> payment = m_controller->TakePayment(currentRow()))
        m_controller->DeletePayment(*payment);
}

void TCreditCustomersPaymentsForm::btn_Print_A4Click()
{
    // Like the other papers, this reads the pickers at click time, which may differ from the range
    // last generated.
    m_controller->PrintList(dtp_Start->date(), dtp_End->date());
}

void TCreditCustomersPaymentsForm::btn_Print_AggClick()
{
    // The aggregate paper uses the same click-time date range as the list.
    m_controller->PrintAgg(dtp_Start->date(), dtp_End->date());
}

// Closes the controller on every way the dialog ends, accept or reject, before the base class
// hides it.
void TCreditCustomersPaymentsForm::done(int result)
{
    m_controller->Close();
    QDialog::done(result);
}

// ---- Balances ---------------------------------------------------------------------------------------------------

TRepCreditCustomersOutstandingBalancesForm::TRepCreditCustomersOutstandingBalancesForm(TBackOfficeScope scope,
                                                                                       QWidget *parent)
    : QDialog(parent), m_scope(scope)
{
    // Same window setup as the payments form, named after this class.
    setUpWindow(this, QString::fromLatin1(staticMetaObject.className()),
                QStringLiteral("Report - Credit Customers Outstanding Balances"));
    // As in the payments form, m_scope was copied in the initializer list before `scope` is moved
    // here.
    m_controller = new TCreditCustomersBalancesController(std::move(scope), MessagePorts(this), this);

    btn_Generate = button(QStringLiteral("Generate"), QStringLiteral("btn_Generate"), this, true);
    ActivityIndicator1 = indicator(this);
    auto *top = new QHBoxLayout;
    top->addWidget(btn_Generate);
    top->addWidget(ActivityIndicator1);
    top->addStretch(1);

    // Three columns: the account's integer ID, its name, and its balance shown as money.
    m_model = new TRecordsetTableModel(this);
    m_model->setColumns({{QStringLiteral("Account_ID"), QStringLiteral("Account ID"), TColumnFormat::Integer},
                         {QStringLiteral("Account_Name"), QStringLiteral("Account Name"), TColumnFormat::Text},
                         {QStringLiteral("Balance"), QStringLiteral("Balance"), TColumnFormat::Money}});
    m_model->setRecordset(m_controller->Balances());
    grd_Balances = grid(QStringLiteral("grd_Balances"), m_model, this);
    // Only the ID and name get widths; Balance is the last column and stretches.
    grd_Balances->setColumnWidth(0, 160);
    grd_Balances->setColumnWidth(1, 420);

    edt_Total = totalEdit(QStringLiteral("edt_Total"), this);
    // Shows a zero total until the first load.
    edt_Total->setText(FormatSettings::FormatMoney(TMoney(), m_scope.Terminal.Currency_Decimals));
    btn_Export = button(QStringLiteral("Export"), QStringLiteral("btn_Export"), this);
    btn_Print = button(QStringLiteral("Print"), QStringLiteral("btn_Print"), this);
    btn_Print_A4 = button(QStringLiteral("Print A4"), QStringLiteral("btn_Print_A4"), this);
    btn_Close = button(QStringLiteral("Close"), QStringLiteral("btn_Close"), this);
    auto *totals = new QHBoxLayout;
    totals->addStretch(1);
    totals->addWidget(new QLabel(QStringLiteral("Grand Total:"), this));
    totals->addWidget(edt_Total);
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    bottom->addStretch(1);
    for (QPushButton *b : {btn_Export, btn_Print, btn_Print_A4, btn_Close})
        bottom->addWidget(b);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);
    layout->addLayout(top);
    layout->addWidget(grd_Balances, 1);
    layout->addLayout(totals);
    layout->addLayout(bottom);
    BackOfficeFormStyle::FitToReadingSide(this);

    auto *busy = new TBusyWidgets(this);
    // A single guard covers loading, export and both papers, and the indicator follows that same
    // guard.
    busy->watch(m_controller->guard())
        .disable({btn_Generate, btn_Export, btn_Print, btn_Print_A4})
        .indicate(ActivityIndicator1);
    // Rebinds the model, updates the total, and selects the first row when the new list is not
    // empty.
    connect(m_controller, &TCreditCustomersBalancesController::balancesChanged, this, [this] {
        m_model->setRecordset(m_controller->Balances());
        edt_Total->setText(FormatSettings::FormatMoney(m_controller->Total(), m_scope.Terminal.Currency_Decimals));
        if (m_model->rowCount() > 0)
            grd_Balances->selectRow(0);
    });
    connect(btn_Generate, &QPushButton::clicked, this, &TRepCreditCustomersOutstandingBalancesForm::btn_GenerateClick);
    connect(btn_Export, &QPushButton::clicked, this, &TRepCreditCustomersOutstandingBalancesForm::btn_ExportClick);
    connect(btn_Print, &QPushButton::clicked, this, &TRepCreditCustomersOutstandingBalancesForm::btn_PrintClick);
    connect(btn_Print_A4, &QPushButton::clicked, this, &TRepCreditCustomersOutstandingBalancesForm::btn_Print_A4Click);
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::reject);
}

TRepCreditCustomersOutstandingBalancesForm::~TRepCreditCustomersOutstandingBalancesForm()
{
    m_controller->Close();
}

void TRepCreditCustomersOutstandingBalancesForm::RefreshBalances()
{
    m_controller->RefreshBalances();
}

void TRepCreditCustomersOutstandingBalancesForm::btn_ExportClick()
{
    if (m_model->rowCount() == 0) {
        Dialogs().message(this, CreditReportsTexts::NothingToExport);
        return;
    }
    ExportToExcel(m_model, CreditReportsTexts::BalancesExport, ExcelHooks);
}

void TRepCreditCustomersOutstandingBalancesForm::btn_PrintClick()
{
    // `false` here and `true` under Print A4 is the only difference between the two print buttons.
    m_controller->Print(false);
}

void TRepCreditCustomersOutstandingBalancesForm::btn_Print_A4Click()
{
    m_controller->Print(true);
}

// Closes the controller on accept and on reject before the base class ends the dialog.
void TRepCreditCustomersOutstandingBalancesForm::done(int result)
{
    m_controller->Close();
    QDialog::done(result);
}
