/*
 * Builds the credit-customer management window and its two modal dialogs, one for a customer's
 * details and one for a payment. The management form shows the controller's filtered customer list
 * in a grid beside a panel of the current customer's fields, and it keeps the grid's current row
 * and the controller's current row in step in both directions. Add, Modify and Payment each open a
 * dialog, and only the values of an accepted dialog reach the controller. The statement button
 * either hands the account to the injected openStatement callback or opens a statement form. Busy
 * widgets tie the buttons and the activity indicator to the controller's write and list guards;
 * the list loads on the first show, and the controller is closed both when the dialog finishes and
 * when it is destroyed.
 */
#include "backofficeforms/CreditCustomersManagementUnit.h"

#include "backofficeforms/BackOfficeFormStyle.h"
#include "backofficeforms/CreditCustomersReportsUnit.h"
#include "controls/BusyWidgets.h"
#include "controls/DialogFactory.h"
#include "controls/MessagePorts.h"
#include "controls/UFetchingDataForm.h"
#include "controls/UTouchCalcEdit.h"
#include "controls/UTouchCheckbox.h"
#include "core/FormatSettingsUnit.h"
#include "core/LiteralFilterProxyModel.h"
#include "core/RecordsetTableModel.h"
#include "core/SqlStatement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// The remarks limit serves two purposes: it is the keyboard's MaxLength property and the cut
// applied after each change.
constexpr int RemarksLimit = 255;

// Makes a fixed-height remarks editor that both dialogs share, so they cut remarks the same way.
QPlainTextEdit *remarksEdit(const QString &name, QWidget *parent)
{
    auto *edit = new QPlainTextEdit(parent);
    edit->setObjectName(name);
    edit->setFixedHeight(96);
    // The keyboard's title for the remarks of both dialogs, and where it cuts what is typed there.
    edit->setProperty("keyboardTitle", QStringLiteral("Notes / Remarks"));
    edit->setProperty("MaxLength", RemarksLimit);
    // Remarks are stored in 255 characters; longer text is not accepted as it is typed.
    QObject::connect(edit, &QPlainTextEdit::textChanged, edit, [edit] {
        // Setting the shortened text fires textChanged again, but the text is now at the limit, so
        // the second pass changes nothing. For example, pasting 300 characters keeps the first
        // 255.
        const QString text = edit->toPlainText();
        if (text.size() > RemarksLimit) {
            edit->setPlainText(text.left(RemarksLimit));
            // setPlainText puts the cursor back at the start, so it is moved to the end and typing
            // continues after the kept text.
            edit->moveCursor(QTextCursor::End);
        }
    });
    return edit;
}

// On an empty box, addItems makes the first item current. A 52-pixel height keeps the box usable
// by touch.
QComboBox *choiceBox(const QString &name, const QStringList &items, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItems(items);
    box->setMinimumHeight(52);
    return box;
}

// Puts Confirm and Cancel right-aligned in one row under the form. Only Cancel is wired here, to
// reject; the caller connects the confirm button, which is both written through the out-parameter
// and returned.
QPushButton *dialogButtons(QDialog *dialog, QVBoxLayout *layout, QPushButton **confirm, const QString &confirmName,
                           QPushButton **close)
{
    *confirm = BackOfficeFormStyle::MakeButton(QStringLiteral("Confirm"), confirmName, dialog, true);
    *close = BackOfficeFormStyle::MakeButton(QStringLiteral("Cancel"), QStringLiteral("btn_Close"), dialog);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(*confirm);
    row->addWidget(*close);
    layout->addLayout(row);
    QObject::connect(*close, &QPushButton::clicked, dialog, &QDialog::reject);
    return *confirm;
}

} // namespace

// ---- Customer details ------------------------------------------------------------------------------------------

TCustomerDetailsForm::TCustomerDetailsForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TCustomerDetailsForm"));
    setWindowTitle(QStringLiteral("Customer Details Form"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setStyleSheet(BackOfficeFormStyle::StyleSheet());
    setMinimumWidth(560);

    edt_Customer_Name = new QLineEdit(this);
    edt_Customer_Name->setObjectName(QStringLiteral("edt_Customer_Name"));
    // These lengths cap what can be typed into the name and mobile fields; the mobile field asks
    // input methods for dialable characters only.
    edt_Customer_Name->setMaxLength(200);
    edt_Customer_Mobile = new QLineEdit(this);
    edt_Customer_Mobile->setObjectName(QStringLiteral("edt_Customer_Mobile"));
    edt_Customer_Mobile->setMaxLength(50);
    edt_Customer_Mobile->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    edt_Customer_Mobile->setProperty("keyboardTitle", QStringLiteral("Mobile Number"));
    edt_Customer_Name->setProperty("keyboardTitle", QStringLiteral("Customer Name"));
    cb_Customer_Kind = choiceBox(QStringLiteral("cb_Customer_Kind"), CreditCustomerChoices::Kinds, this);
    // A new customer starts with the default kind and, below, as active; setDetails overrides
    // both.
    cb_Customer_Kind->setCurrentText(CreditCustomerChoices::DefaultKind);
    mem_Remarks = remarksEdit(QStringLiteral("mem_Remarks"), this);
    chk_isActive = new QCheckBox(QStringLiteral("Active"), this);
    chk_isActive->setObjectName(QStringLiteral("chk_isActive"));
    chk_isActive->setChecked(true);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 16);
    auto *form = new QFormLayout;
    form->setSpacing(10);
    form->addRow(QStringLiteral("Customer Name"), edt_Customer_Name);
    form->addRow(QStringLiteral("Customer Phone / Mobile"), edt_Customer_Mobile);
    form->addRow(QStringLiteral("Customer Kind"), cb_Customer_Kind);
    form->addRow(QStringLiteral("Remarks"), mem_Remarks);
    form->addRow(QString(), chk_isActive);
    layout->addLayout(form);
    // For this dialog the Confirm button is btn_Add, and its click runs validation before accept.
    dialogButtons(this, layout, &btn_Add, QStringLiteral("btn_Add"), &btn_Close);
    BackOfficeFormStyle::FitToReadingSide(this);
    connect(btn_Add, &QPushButton::clicked, this, &TCustomerDetailsForm::btn_AddClick);
}

void TCustomerDetailsForm::setDetails(const TCustomerDetails &details)
{
    edt_Customer_Name->setText(details.Name);
    edt_Customer_Mobile->setText(details.Mobile);
    // A kind outside the fixed choices is not forced into the box, so the box keeps the kind it
    // already shows, such as the default from the constructor.
    if (CreditCustomerChoices::Kinds.contains(details.Kind))
        cb_Customer_Kind->setCurrentText(details.Kind);
    mem_Remarks->setPlainText(details.Remarks);
    chk_isActive->setChecked(details.IsActive);
}

// Reads the fields exactly as they stand; any tidying is left to ValidateDetails.
TCustomerDetails TCustomerDetailsForm::details() const
{
    TCustomerDetails d;
    d.Name = edt_Customer_Name->text();
    d.Mobile = edt_Customer_Mobile->text();
    d.Kind = cb_Customer_Kind->currentText();
    d.Remarks = mem_Remarks->toPlainText();
    d.IsActive = chk_isActive->isChecked();
    return d;
}

void TCustomerDetailsForm::btn_AddClick()
{
    TCustomerDetails d = details();
    // The name and mobile are copied from d back into the edits before the refusal is checked. If
    // the validation altered them, the user therefore sees the altered values whether or not the
    // dialog closes.
    const QString refusal = CreditCustomerRules::ValidateDetails(d);
    edt_Customer_Name->setText(d.Name);
    edt_Customer_Mobile->setText(d.Mobile);
    if (!refusal.isEmpty()) {
        Dialogs().message(this, refusal, QMessageBox::Warning);
        (d.Name.isEmpty() ? edt_Customer_Name : edt_Customer_Mobile)->setFocus();
        return;
    }
    // The dialog is accepted only when ValidateDetails returned an empty refusal.
    accept();
}

// ---- Customer payment ------------------------------------------------------------------------------------------

TCustomerPaymentForm::TCustomerPaymentForm(const TBackOfficeScope &scope, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TCustomerPaymentForm"));
    setWindowTitle(QStringLiteral("Customer Payment Form"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setStyleSheet(BackOfficeFormStyle::StyleSheet());
    setMinimumWidth(620);

    dtp_Payment_Date = new QDateEdit(this);
    dtp_Payment_Date->setObjectName(QStringLiteral("dtp_Payment_Date"));
    // The date reads left to right even after FitToReadingSide mirrors the dialog.
    dtp_Payment_Date->setLayoutDirection(Qt::LeftToRight);
    dtp_Payment_Date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    dtp_Payment_Date->setCalendarPopup(true);
    edt_Amount = new TTouchCalcEdit(this);
    edt_Amount->setObjectName(QStringLiteral("edt_Amount"));
    // The amount's decimals and symbol come from the scope. The symbol is shown only when the
    // scope has one.
    edt_Amount->SetCurrencyDecimals(scope.Terminal.Currency_Decimals);
    edt_Amount->SetCurrencySymbol(scope.Currency_Symbol);
    edt_Amount->SetShowCurrencySymbol(!scope.Currency_Symbol.isEmpty());
    edt_Amount->setMinimumHeight(52);
    cb_Payment_Method = choiceBox(QStringLiteral("cb_Payment_Method"), CreditCustomerChoices::PaymentMethods, this);
    // Accounts starts empty. showAccounts fills it each time the controller reports
    // accountsChanged.
    cb_Accounts = choiceBox(QStringLiteral("cb_Accounts"), {}, this);
    cb_Payment_Kind = choiceBox(QStringLiteral("cb_Payment_Kind"), CreditCustomerChoices::PaymentKinds, this);
    mem_Remarks = remarksEdit(QStringLiteral("mem_Remarks"), this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 16);
    auto *form = new QFormLayout;
    form->setSpacing(10);
    form->addRow(QStringLiteral("Payment Date:"), dtp_Payment_Date);
    form->addRow(QStringLiteral("Payment Amount:"), edt_Amount);
    form->addRow(QStringLiteral("Payment Method:"), cb_Payment_Method);
    form->addRow(QStringLiteral("Account:"), cb_Accounts);
    form->addRow(QStringLiteral("Payment Kind:"), cb_Payment_Kind);
    form->addRow(QStringLiteral("Remarks:"), mem_Remarks);
    layout->addLayout(form);
    dialogButtons(this, layout, &btn_Confirm, QStringLiteral("btn_Confirm"), &btn_Close);
    BackOfficeFormStyle::FitToReadingSide(this);

    // The controller gets the terminal part of the scope and reports messages through this dialog.
    m_controller = new TCustomerPaymentController(scope.Terminal, MessagePorts(this), this);
    connect(m_controller, &TCustomerPaymentController::accountsChanged, this, &TCustomerPaymentForm::showAccounts);
    // activated fires only on a user's choice, not on setCurrentIndex, so setValues below tells
    // the controller about the method itself.
    connect(cb_Payment_Method, &QComboBox::activated, this, &TCustomerPaymentForm::cb_Payment_MethodChange);
    connect(cb_Accounts, &QComboBox::activated, this, &TCustomerPaymentForm::cb_AccountsChange);
    connect(btn_Confirm, &QPushButton::clicked, this, &TCustomerPaymentForm::btn_ConfirmClick);
}

void TCustomerPaymentForm::showAccounts()
{
    // The box's signals are held while it is cleared and refilled, so listeners never see the
    // empty or half-filled states.
    const QSignalBlocker block(cb_Accounts);
    cb_Accounts->clear();
    for (const TAccountRow &row : m_controller->Accounts())
        cb_Accounts->addItem(row.Account_Name, row.Account_ID);
    cb_Accounts->setCurrentIndex(m_controller->AccountIndex());
    cb_Accounts->setEnabled(m_controller->AccountsEnabled());
    // The chosen account is cached here, and values() reads it from these fields rather than from
    // the box.
    Selected_Account_ID = m_controller->Selected_Account_ID();
    Selected_Account_Name = m_controller->Selected_Account_Name();
}

void TCustomerPaymentForm::cb_Payment_MethodChange()
{
    // The controller works from the method's index in the fixed list, not its text.
    m_controller->SelectMethod(cb_Payment_Method->currentIndex());
}

void TCustomerPaymentForm::cb_AccountsChange()
{
    m_controller->SelectAccount(cb_Accounts->currentIndex());
}

void TCustomerPaymentForm::setValues(const TCustomerPaymentValues &payment)
{
    dtp_Payment_Date->setDate(payment.PaymentDate);
    edt_Amount->SetExactValue(payment.Amount);
    // A method or kind outside the fixed lists leaves that box as it was.
    if (const int method = CreditCustomerChoices::PaymentMethods.indexOf(payment.PaymentMethod); method >= 0)
        cb_Payment_Method->setCurrentIndex(method);
    if (const int kind = CreditCustomerChoices::PaymentKinds.indexOf(payment.PaymentKind); kind >= 0)
        cb_Payment_Kind->setCurrentIndex(kind);
    mem_Remarks->setPlainText(payment.Remarks);
    // The controller is given the method that is actually shown. For an unknown method, that is
    // the box's current item instead of the passed text.
    TCustomerPaymentValues shown = payment;
    shown.PaymentMethod = cb_Payment_Method->currentText();
    m_controller->SetPayment(shown);
}

TCustomerPaymentValues TCustomerPaymentForm::values() const
{
    TCustomerPaymentValues v;
    v.PaymentDate = dtp_Payment_Date->date();
    v.Amount = edt_Amount->ExactValue();
    v.PaymentMethod = cb_Payment_Method->currentText();
    // The account comes from the last showAccounts, i.e. the controller's selection, not from
    // cb_Accounts' text.
    v.AccountID = Selected_Account_ID;
    v.AccountName = Selected_Account_Name;
    v.PaymentKind = cb_Payment_Kind->currentText();
    v.Remarks = mem_Remarks->toPlainText();
    return v;
}

void TCustomerPaymentForm::btn_ConfirmClick()
{
    // The payment is checked with the controller's own currency decimals; any refusal keeps the
    // dialog open.
    if (const QString refusal = CreditCustomerRules::ValidatePayment(values(), m_controller->scope().Currency_Decimals);
        !refusal.isEmpty()) {
        Dialogs().message(this, refusal, QMessageBox::Warning);
        return;
    }
    accept();
}

// ---- The management window -------------------------------------------------------------------------------------

TCreditCustomersManagementForm::TCreditCustomersManagementForm(TBackOfficeScope scope, QWidget *parent,
                                                               TOpenStatement openStatement)
    : QDialog(parent), m_scope(scope), m_openStatement(std::move(openStatement))
{
    // The object name is the class name taken from the meta-object.
    setObjectName(QString::fromLatin1(staticMetaObject.className()));
    setWindowTitle(QStringLiteral("Credit Customers Management Form"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setStyleSheet(BackOfficeFormStyle::StyleSheet());
    setMinimumSize(1000, 700);
    // m_scope was already copied in the initialiser list, so moving scope into the controller here
    // leaves m_scope intact.
    m_controller = new TCreditCustomersController(std::move(scope), MessagePorts(this), this);

    edt_Search = new QLineEdit(this);
    edt_Search->setObjectName(QStringLiteral("edt_Search"));
    edt_Search->setPlaceholderText(QStringLiteral("Search"));
    edt_Search->setClearButtonEnabled(true);
    edt_Search->setMinimumWidth(200);
    // Both filter boxes start checked, and their clicks are forwarded to the controller below.
    auto touchCheck = [this](const QString &name, const QString &caption) {
        auto *box = new TTouchCheckbox(this);
        box->setObjectName(name);
        box->SetCaption_PL(caption);
        box->SetChecked(true);
        box->setMinimumHeight(52);
        box->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        // The caption whole beside its box, in the box's own (styled) font.
        box->ensurePolished();
        box->setMinimumWidth(box->sizeHint().width() + 8);
        return box;
    };
    chk_ShowActiveOnly = touchCheck(QStringLiteral("chk_ShowActiveOnly"), QStringLiteral("Show Active Customers Only"));
    chk_ShowNonZeroOnly = touchCheck(QStringLiteral("chk_ShowNonZeroOnly"), QStringLiteral("Show With Balance Only"));
    ActivityIndicator1 = new TActivityIndicator(this);
    ActivityIndicator1->setObjectName(QStringLiteral("ActivityIndicator1"));
    ActivityIndicator1->hide();

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(edt_Search, 1);
    top->addWidget(chk_ShowActiveOnly);
    top->addWidget(chk_ShowNonZeroOnly);
    top->addWidget(ActivityIndicator1);

    grd_Customers = new QTableView(this);
    grd_Customers->setObjectName(QStringLiteral("grd_Customers"));
    BackOfficeFormStyle::SetUpGrid(grd_Customers);
    grd_Customers->setModel(m_controller->visibleCustomers());
    // The first column takes the spare width; the second is sized to its contents.
    grd_Customers->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    grd_Customers->horizontalHeader()->setSectionResizeMode(1, QHeaderView::ResizeToContents);

    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnl_Details"));
    auto *details = new QFormLayout(panel);
    details->setSpacing(8);
    // Each detail is a bold, mouse-selectable, word-wrapped label added as a form row under its
    // caption. The labels are filled by showCurrent.
    auto value = [panel, details](const QString &name, const QString &caption) {
        auto *label = new QLabel(panel);
        label->setObjectName(name);
        label->setWordWrap(true);
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        label->setStyleSheet(QStringLiteral("font-weight: 700;"));
        details->addRow(caption, label);
        return label;
    };
    lbl_Account_ID = value(QStringLiteral("lbl_Account_ID"), QStringLiteral("Account ID"));
    lbl_Customer_Kind = value(QStringLiteral("lbl_Customer_Kind"), QStringLiteral("Customer Kind"));
    lbl_Customer_Mobile = value(QStringLiteral("lbl_Customer_Mobile"), QStringLiteral("Customer Mobile"));
    lbl_Remarks = value(QStringLiteral("lbl_Remarks"), QStringLiteral("Remarks"));
    lbl_Transactions = value(QStringLiteral("lbl_Transactions"), QStringLiteral("Transactions"));
    lbl_Total_Debit = value(QStringLiteral("lbl_Total_Debit"), QStringLiteral("Total Debit"));
    lbl_Total_Credit = value(QStringLiteral("lbl_Total_Credit"), QStringLiteral("Total Credit"));
    lbl_Active = value(QStringLiteral("lbl_Active"), QStringLiteral("Active"));
    panel->setMinimumWidth(330);

    auto *middle = new QHBoxLayout;
    middle->setSpacing(14);
    middle->addWidget(grd_Customers, 3);
    middle->addWidget(panel, 2);

    btn_Add = BackOfficeFormStyle::MakeButton(QStringLiteral("Add New"), QStringLiteral("btn_Add"), this, true);
    btn_Modify = BackOfficeFormStyle::MakeButton(QStringLiteral("Modify"), QStringLiteral("btn_Modify"), this);
    btn_Receive_Payment =
        BackOfficeFormStyle::MakeButton(QStringLiteral("Payment"), QStringLiteral("btn_Receive_Payment"), this);
    btn_SOA = BackOfficeFormStyle::MakeButton(QStringLiteral("SOA"), QStringLiteral("btn_SOA"), this);
    btn_Close = BackOfficeFormStyle::MakeButton(QStringLiteral("Close"), QStringLiteral("btn_Close"), this);
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    bottom->addWidget(btn_Add);
    bottom->addWidget(btn_Modify);
    bottom->addWidget(btn_Receive_Payment);
    bottom->addWidget(btn_SOA);
    bottom->addStretch(1);
    bottom->addWidget(btn_Close);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);
    layout->addLayout(top);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);
    BackOfficeFormStyle::FitToReadingSide(this);

    auto *listBusy = new TBusyWidgets(this);
    // The activity indicator is tied to the list guard, which covers a customer list being loaded.
    listBusy->watch(m_controller->listGuard()).indicate(ActivityIndicator1);
    // A change runs one at a time: its buttons wait for the back office's answer. The commands on a customer also
    // wait for a list being loaded, which replaces the row they would take.
    auto *writeBusy = new TBusyWidgets(this);
    writeBusy->watch(m_controller->writeGuard()).disable({btn_Add});
    auto *rowBusy = new TBusyWidgets(this);
    rowBusy->watch(m_controller->writeGuard())
        .watch(m_controller->listGuard())
        .disable({btn_Modify, btn_Receive_Payment, btn_SOA});

    connect(edt_Search, &QLineEdit::textChanged, this, &TCreditCustomersManagementForm::edt_SearchKeyUp);
    connect(chk_ShowActiveOnly, &TTouchCheckbox::OnClick, this,
            &TCreditCustomersManagementForm::chk_ShowActiveOnlyClick);
    connect(chk_ShowNonZeroOnly, &TTouchCheckbox::OnClick, this,
            &TCreditCustomersManagementForm::chk_ShowNonZeroOnlyClick);
    connect(btn_Add, &QPushButton::clicked, this, &TCreditCustomersManagementForm::btn_AddClick);
    connect(btn_Modify, &QPushButton::clicked, this, &TCreditCustomersManagementForm::btn_ModifyClick);
    connect(btn_Receive_Payment, &QPushButton::clicked, this,
            &TCreditCustomersManagementForm::btn_Receive_PaymentClick);
    connect(btn_SOA, &QPushButton::clicked, this, &TCreditCustomersManagementForm::btn_SOAClick);
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::reject);
    // When the grid loses its current index, the controller is given row -1.
    connect(grd_Customers->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &index) { m_controller->setCurrentRow(index.isValid() ? index.row() : -1); });
    connect(m_controller, &TCreditCustomersController::currentRowChanged, this, [this](int row) {
        // The grid is moved only when it differs from the controller, so the selection change it
        // causes does not bounce back as a new request. A row of -1 leaves the grid's selection
        // alone.
        if (row >= 0 && grd_Customers->currentIndex().row() != row)
            grd_Customers->selectRow(row);
        showCurrent();
    });
    // Fills the panel for the state before any list has loaded.
    showCurrent();
}

TCreditCustomersManagementForm::~TCreditCustomersManagementForm()
{
    // Close also runs from done(), so a dialog that was finished and then destroyed calls it
    // twice.
    m_controller->Close();
}

void TCreditCustomersManagementForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // On every show the search text is selected, so typing replaces it.
    edt_Search->selectAll();
    edt_Search->setFocus();
    // Once per opening: reloading on every activation would ask again after each message box, and with the back
    // office unreachable the error would never stop coming back.
    if (!m_loadedOnce) {
        m_loadedOnce = true;
        RefreshCustomers(0);
    }
}

void TCreditCustomersManagementForm::showCurrent()
{
    // Kind, mobile and remarks always take current()'s text. The other labels are blanked
    // explicitly when currentRow() is below zero.
    auto text = [this](const QString &column) { return m_controller->current(column).toString(); };
    const bool any = m_controller->currentRow() >= 0;
    lbl_Account_ID->setText(any ? text(QStringLiteral("Account_ID")) : QString());
    lbl_Customer_Kind->setText(text(QStringLiteral("CreditCustomer_Kind")));
    lbl_Customer_Mobile->setText(text(QStringLiteral("CreditCustomer_Mobile")));
    lbl_Remarks->setText(text(QStringLiteral("Remarks")));
    lbl_Transactions->setText(any ? text(QStringLiteral("Transactions_Count")) : QString());
    // Totals are read as money from the row and formatted with the terminal's currency decimals.
    lbl_Total_Debit->setText(
        any ? FormatSettings::FormatMoney(TMoney::fromVariant(m_controller->current(QStringLiteral("Total_Debit"))),
                                          m_scope.Terminal.Currency_Decimals)
            : QString());
    lbl_Total_Credit->setText(
        any ? FormatSettings::FormatMoney(TMoney::fromVariant(m_controller->current(QStringLiteral("Total_Credit"))),
                                          m_scope.Terminal.Currency_Decimals)
            : QString());
    // The active flag is shown as Yes or No, and left blank with no row.
    lbl_Active->setText(any ? (m_controller->current(QStringLiteral("isActive")).toBool() ? QStringLiteral("Yes")
                                                                                          : QStringLiteral("No"))
                            : QString());
}

void TCreditCustomersManagementForm::edt_SearchKeyUp()
{
    // Every change of the search text, typed or cleared, is passed to the controller as it
    // happens.
    m_controller->setSearchText(edt_Search->text());
}

void TCreditCustomersManagementForm::chk_ShowActiveOnlyClick()
{
    m_controller->setShowActiveOnly(chk_ShowActiveOnly->Checked());
}

void TCreditCustomersManagementForm::chk_ShowNonZeroOnlyClick()
{
    m_controller->setShowNonZeroOnly(chk_ShowNonZeroOnly->Checked());
}

void TCreditCustomersManagementForm::btn_AddClick()
{
    // A click that arrives while a change is still running does nothing. The check comes before
    // the dialog opens, so nothing is typed in vain.
    if (m_controller->writeGuard()->isBusy())
        return;
    TCustomerDetailsForm dialog(this);
    dialog.setWindowTitle(CreditCustomersTexts::AddCaption);
    // Add always starts from default details, regardless of the selected customer.
    dialog.setDetails(TCustomerDetails());
    if (Dialogs().exec(dialog) != QDialog::Accepted)
        return;
    m_controller->AddCustomer(dialog.details());
}

void TCreditCustomersManagementForm::btn_ModifyClick()
{
    if (m_controller->writeGuard()->isBusy())
        return;
    TCreditCustomerRef customer;
    TCustomerDetails details;
    // PrepareModify fills the customer reference and its current details. When it returns false,
    // no dialog opens.
    if (!m_controller->PrepareModify(customer, details))
        return;
    TCustomerDetailsForm dialog(this);
    dialog.setWindowTitle(CreditCustomersTexts::ModifyCaption);
    dialog.setDetails(details);
    if (Dialogs().exec(dialog) != QDialog::Accepted)
        return;
    // The reference taken before the dialog opened is used, so the customer modified is the one
    // that was current when Modify was pressed.
    m_controller->ModifyCustomer(customer, dialog.details());
}

void TCreditCustomersManagementForm::btn_Receive_PaymentClick()
{
    if (m_controller->writeGuard()->isBusy())
        return;
    TCreditCustomerRef customer;
    TCustomerPaymentValues payment;
    // PreparePayment supplies the customer and the starting payment values, and the dialog opens
    // only when it succeeds.
    if (!m_controller->PreparePayment(customer, payment))
        return;
    TCustomerPaymentForm dialog(m_scope, this);
    dialog.setValues(payment);
    if (Dialogs().exec(dialog) != QDialog::Accepted)
        return;
    m_controller->ReceivePayment(customer, dialog.values());
}

void TCreditCustomersManagementForm::btn_SOAClick()
{
    // Unlike the other commands, this one checks no guard here and relies on PrepareStatement to
    // supply the account and name.
    qint64 account = 0;
    QString name;
    if (!m_controller->PrepareStatement(account, name))
        return;
    // When a callback was given, it opens the statement instead of the built-in form.
    if (m_openStatement) {
        m_openStatement(account, name, this);
        return;
    }
    TStatementOfAcountForm statement(m_scope, this);
    statement.Selected_Account_ID = account;
    statement.Selected_Account_Name = name;
    Dialogs().exec(statement);
}

void TCreditCustomersManagementForm::done(int result)
{
    // The controller is closed before the dialog finishes, whether the result is accept or reject.
    m_controller->Close();
    QDialog::done(result);
}
