/*
 * Runs the modal dialogs that choose an order kind and collect what each kind needs: a takeaway
 * guest's name and mobile, a delivery address found by phone or newly entered, a delivery company
 * with its order reference, and a driver. Each dialog has a static Execute that builds it on the
 * stack, runs it through Dialogs().exec and copies its fields into the caller's out-parameters
 * only when it is accepted. The address and driver dialogs leave loading to controllers and close
 * them in done(), so accept and reject both end the controller's work. Local helpers share the
 * Enter-key test, line edits of touch height and right-aligned button rows.
 */
#include "screenforms/OrderKindDialogs.h"

#include "api/FetchDeliveryCompanies.h"
#include "controls/BusyWidgets.h"
#include "controls/DialogFactory.h"
#include "controls/MessagePorts.h"
#include "controls/UPosTouchKeyboard.h"
#include "controls/UTouchCalcEdit.h"
#include "core/TerminalConstants.h"
#include "screenforms/OrderDialogsCommon.h"
#include "screenforms/OrdersScreenStyle.h"
#include "screens/DeliveryAddressesController.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTableView>
#include <QVBoxLayout>

using OrdersScreenStyle::button;

namespace {

// True only for a key press of Return or the keypad's Enter, so filters treat both as confirm.
bool isEnter(QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent *>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// A maxLength of 0 or less leaves QLineEdit's own limit in place.
QLineEdit *edit(const QString &name, int maxLength, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMinimumHeight(OrdersScreenStyle::TouchTarget);
    if (maxLength > 0)
        e->setMaxLength(maxLength);
    return e;
}

// The leading stretch pushes the buttons to the right edge, in the order given.
QHBoxLayout *buttonRow(std::initializer_list<QPushButton *> buttons)
{
    auto *row = new QHBoxLayout;
    row->addStretch();
    for (QPushButton *b : buttons)
        row->addWidget(b);
    return row;
}

} // namespace

// ---------------------------------------------------------------------------------------------------

TChooseOrderKindForm::TChooseOrderKindForm(QWidget *parent) : QDialog(parent)
{
    // Each tile stores its kind in ChosenOrder_Kind and accepts; Cancel rejects without touching
    // the kind.
    OrderDialogs::setUp(this, QStringLiteral("Choose Order Kind"), 520, 440);
    auto *layout = new QVBoxLayout(this);
    btn_DineIn = button(QStringLiteral("Dine in Order"), "tile", QStringLiteral("btn_DineIn"), this);
    btn_Takeaway = button(QStringLiteral("Takeaway Order"), "tile", QStringLiteral("btn_Takeaway"), this);
    btn_DirectDelivery =
        button(QStringLiteral("Direct Delivery Order"), "tile", QStringLiteral("btn_DirectDelivery"), this);
    btn_MobileApp = button(QStringLiteral("Mobile App Delivery Order"), "tile", QStringLiteral("btn_MobileApp"), this);
    btn_Cancel = button(QStringLiteral("Cancel"), "command", QStringLiteral("btn_Cancel"), this);
    // Pairs each tile with its order kind; the Mobile App tile maps to the delivery-company kind.
    const std::pair<QPushButton *, int> kinds[] = {{btn_DineIn, TOrderKind::DineIn},
                                                   {btn_Takeaway, TOrderKind::Takeaway},
                                                   {btn_DirectDelivery, TOrderKind::DirectDelivery},
                                                   {btn_MobileApp, TOrderKind::DeliveryCompany}};
    for (auto [b, kind] : kinds) {
        b->setMinimumHeight(64);
        layout->addWidget(b);
        // The init-capture copies the pair's kind into the lambda, so each tile keeps its own
        // value after the loop moves on.
        connect(b, &QPushButton::clicked, this, [this, kind = kind] {
            ChosenOrder_Kind = kind;
            accept();
        });
    }
    layout->addWidget(btn_Cancel);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Refuses a cancelled dialog and also an accepted one whose kind TOrderKind::isKnown rejects, so
// the caller's ChosenOrder_Kind changes only to a known kind.
bool TChooseOrderKindForm::Execute(int &ChosenOrder_Kind, QWidget *parent)
{
    TChooseOrderKindForm form(parent);
    if (Dialogs().exec(form) != QDialog::Accepted || !TOrderKind::isKnown(form.ChosenOrder_Kind))
        return false;
    ChosenOrder_Kind = form.ChosenOrder_Kind;
    return true;
}

// ---------------------------------------------------------------------------------------------------

TTakeawayRemarksForm::TTakeawayRemarksForm(QWidget *parent) : QDialog(parent)
{
    OrderDialogs::setUp(this, QStringLiteral("Takeaway Remarks"), 560, 300);
    // The keyboard is the dialog's child and serves the attached edits; the mobile field gets the
    // numeric layout.
    auto *keyboard = new TTouchKeyboard(this);
    edt_Customer_Name = edit(QStringLiteral("edt_Customer_Name"), 0, this);
    edt_Mobile_Number = edit(QStringLiteral("edt_Mobile_Number"), 0, this);
    keyboard->Attach(edt_Customer_Name, QStringLiteral("Guest Name"));
    keyboard->Attach(edt_Mobile_Number, QStringLiteral("Mobile Number"), kmNumeric);
    btn_Confirm = button(QStringLiteral("Confirm"), "primary", QStringLiteral("btn_Confirm"), this);
    btn_Cancel = button(QStringLiteral("Cancel"), "command", QStringLiteral("btn_Cancel"), this);
    auto *grid = new QGridLayout;
    grid->addWidget(OrderDialogs::caption(QStringLiteral("Guest Name:"), this), 0, 0);
    grid->addWidget(edt_Customer_Name, 0, 1);
    grid->addWidget(OrderDialogs::caption(QStringLiteral("Mobile Number:"), this), 1, 0);
    grid->addWidget(edt_Mobile_Number, 1, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttonRow({btn_Confirm, btn_Cancel}));
    // Enter on any of these four widgets reaches eventFilter and accepts, whichever of them has
    // focus.
    for (QWidget *w : std::initializer_list<QWidget *>{edt_Customer_Name, edt_Mobile_Number, btn_Confirm, btn_Cancel})
        w->installEventFilter(this);
    connect(btn_Confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

bool TTakeawayRemarksForm::eventFilter(QObject *watched, QEvent *event)
{
    // The key is consumed, so the edit or button never sees it.
    if (isEnter(event)) {
        accept();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TTakeawayRemarksForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Focus and select-all come after the base show, so typing at once replaces the prefilled
    // name.
    edt_Customer_Name->setFocus();
    edt_Customer_Name->selectAll();
}

bool TTakeawayRemarksForm::Execute(QString &Customer_Name, QString &Mobile_Number, QWidget *parent)
{
    TTakeawayRemarksForm form(parent);
    // The name starts as "Guest", so a guest who gives none still gets a name; the mobile starts
    // empty.
    form.edt_Customer_Name->setText(QStringLiteral("Guest"));
    form.edt_Mobile_Number->clear();
    if (Dialogs().exec(form) != QDialog::Accepted)
        return false;
    // Both values are trimmed and can come back empty if the operator cleared them.
    Customer_Name = form.edt_Customer_Name->text().trimmed();
    Mobile_Number = form.edt_Mobile_Number->text().trimmed();
    return true;
}

// ---------------------------------------------------------------------------------------------------

TAddressDetForm::TAddressDetForm(QWidget *parent) : QDialog(parent)
{
    OrderDialogs::setUp(this, QStringLiteral("Address Detail Form"), 620, 600);
    auto *keyboard = new TTouchKeyboard(this);
    // The phone takes at most 16 characters, and the validator allows digits only; the other
    // single-line edits are capped at 32.
    edt_Phone = edit(QStringLiteral("edt_Phone"), 16, this);
    edt_Phone->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edt_Phone));
    edt_Customer_Name = edit(QStringLiteral("edt_Customer_Name"), 32, this);
    edt_Area = edit(QStringLiteral("edt_Area"), 32, this);
    edt_Building = edit(QStringLiteral("edt_Building"), 32, this);
    edt_Floor = edit(QStringLiteral("edt_Floor"), 32, this);
    edt_Flat = edit(QStringLiteral("edt_Flat"), 32, this);
    edt_Remarks = new QPlainTextEdit(this);
    edt_Remarks->setObjectName(QStringLiteral("edt_Remarks"));
    edt_Remarks->setMaximumHeight(90);
    // QPlainTextEdit has no length cap, so text over 64 characters is cut to 64 and the cursor
    // moves to the end. setPlainText fires textChanged again, but that pass finds 64 and stops.
    connect(edt_Remarks, &QPlainTextEdit::textChanged, this, [this] {
        if (edt_Remarks->toPlainText().size() > 64) {
            edt_Remarks->setPlainText(edt_Remarks->toPlainText().left(64));
            edt_Remarks->moveCursor(QTextCursor::End);
        }
    });
    keyboard->Attach(edt_Phone, QStringLiteral("Mobile Number"), kmNumeric);
    keyboard->Attach(edt_Customer_Name, QStringLiteral("Customer Name"));
    keyboard->Attach(edt_Area, QStringLiteral("Area"));
    keyboard->Attach(edt_Building, QStringLiteral("Building"));
    keyboard->Attach(edt_Floor, QStringLiteral("Floor"));
    keyboard->Attach(edt_Flat, QStringLiteral("Flat"));
    keyboard->Attach(edt_Remarks, QStringLiteral("Notes / Remarks"));
    auto *grid = new QGridLayout;
    int row = 0;
    // Fields are placed in list order; row++ advances after the field is placed, so caption and
    // field share a row.
    for (auto [text, widget] :
         std::initializer_list<std::pair<QString, QWidget *>>{{QStringLiteral("Phone:"), edt_Phone},
                                                              {QStringLiteral("Customer Name:"), edt_Customer_Name},
                                                              {QStringLiteral("Area:"), edt_Area},
                                                              {QStringLiteral("Building:"), edt_Building},
                                                              {QStringLiteral("Floor:"), edt_Floor},
                                                              {QStringLiteral("Flat:"), edt_Flat},
                                                              {QStringLiteral("Remarks:"), edt_Remarks}}) {
        grid->addWidget(OrderDialogs::caption(text, this), row, 0);
        grid->addWidget(widget, row++, 1);
    }
    btn_Save = button(QStringLiteral("Save"), "primary", QStringLiteral("btn_Save"), this);
    btn_Cancel = button(QStringLiteral("Cancel"), "command", QStringLiteral("btn_Cancel"), this);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttonRow({btn_Save, btn_Cancel}));
    // Only the phone is required: a blank or spaces-only phone shows PhoneBlank and keeps the
    // dialog open.
    connect(btn_Save, &QPushButton::clicked, this, [this] {
        if (edt_Phone->text().trimmed().isEmpty()) {
            Dialogs().message(this, DeliveryMessages::PhoneBlank, QMessageBox::Critical);
            return;
        }
        accept();
    });
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Only the phone is trimmed; the other fields come back as typed.
TDeliveryAddress TAddressDetForm::Address() const
{
    TDeliveryAddress a;
    a.Phone_Number = edt_Phone->text().trimmed();
    a.Customer_Name = edt_Customer_Name->text();
    a.Area = edt_Area->text();
    a.Building = edt_Building->text();
    a.Floor = edt_Floor->text();
    a.Flat = edt_Flat->text();
    a.Remarks = edt_Remarks->toPlainText();
    return a;
}

// Fills each edit from the matching field that Address() reads back.
void TAddressDetForm::SetAddress(const TDeliveryAddress &address)
{
    edt_Phone->setText(address.Phone_Number);
    edt_Customer_Name->setText(address.Customer_Name);
    edt_Area->setText(address.Area);
    edt_Building->setText(address.Building);
    edt_Floor->setText(address.Floor);
    edt_Flat->setText(address.Flat);
    edt_Remarks->setPlainText(address.Remarks);
}

// ---------------------------------------------------------------------------------------------------

TChooseDeliveryAddressForm::TChooseDeliveryAddressForm(const TTerminalScope &scope, const QString &currencySymbol,
                                                       QWidget *parent)
    : QDialog(parent)
{
    OrderDialogs::setUp(this, QStringLiteral("Choose Address Form"), 960, 680);
    // The controller owns the address model, the search, adding and history; it is this dialog's
    // child and reports through this dialog's message ports.
    m_controller = new TChooseDeliveryAddressController(scope, MessagePorts(this), this);
    auto *keyboard = new TTouchKeyboard(this);
    edt_Phone = edit(QStringLiteral("edt_Phone"), 20, this);
    keyboard->Attach(edt_Phone, QStringLiteral("Enter Phone / Mobile Number"), kmNumeric);
    btn_Search = button(QStringLiteral("Search"), "primary", QStringLiteral("btn_Search"), this);
    btn_New = button(QStringLiteral("New"), "command", QStringLiteral("btn_New"), this);
    btn_History = button(QStringLiteral("Show History"), "command", QStringLiteral("btn_History"), this);
    ActivityIndicator = new QLabel(QStringLiteral("Working..."), this);
    ActivityIndicator->setObjectName(QStringLiteral("ActivityIndicator"));
    ActivityIndicator->hide();
    auto *top = new QHBoxLayout;
    top->addWidget(OrderDialogs::caption(QStringLiteral("Phone:"), this));
    top->addWidget(edt_Phone, 1);
    top->addWidget(btn_Search);
    top->addWidget(btn_New);
    top->addWidget(btn_History);
    top->addWidget(ActivityIndicator);
    lbl_Hint = new QLabel(DeliveryMessages::TypePhone, this);
    lbl_Hint->setObjectName(QStringLiteral("lbl_Hint"));
    lbl_Hint->setWordWrap(true);
    QFont hintFont = lbl_Hint->font();
    hintFont.setBold(true);
    lbl_Hint->setFont(hintFont);
    lbl_Hint->hide();

    grd_Addresses = new QTableView(this);
    grd_Addresses->setObjectName(QStringLiteral("grd_Addresses"));
    grd_Addresses->setModel(DeliveryAddressCaptions(m_controller->model(), this));
    // Hides every column but the customer name; the rest of the current address is shown in
    // lbl_Details.
    for (int c = 0; c < TDeliveryAddressesModel::ColumnCount; ++c)
        grd_Addresses->setColumnHidden(c, c != TDeliveryAddressesModel::colCustomer_Name);
    grd_Addresses->horizontalHeader()->setStretchLastSection(true);
    grd_Addresses->verticalHeader()->hide();
    grd_Addresses->verticalHeader()->setDefaultSectionSize(OrdersScreenStyle::TouchTarget);
    grd_Addresses->setSelectionBehavior(QAbstractItemView::SelectRows);
    grd_Addresses->setSelectionMode(QAbstractItemView::SingleSelection);
    grd_Addresses->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lbl_Details = new QLabel(this);
    lbl_Details->setObjectName(QStringLiteral("lbl_Details"));
    lbl_Details->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    lbl_Details->setWordWrap(true);
    auto *middle = new QHBoxLayout;
    middle->addWidget(grd_Addresses, 1);
    middle->addWidget(lbl_Details, 1);

    edt_Delivery_Charges = new TTouchCalcEdit(this);
    edt_Delivery_Charges->setObjectName(QStringLiteral("edt_Delivery_Charges"));
    edt_Delivery_Charges->SetCurrencyDecimals(scope.Currency_Decimals);
    edt_Delivery_Charges->SetCurrencySymbol(currencySymbol);
    edt_Delivery_Charges->setMinimumHeight(OrdersScreenStyle::TouchTarget);
    btn_Confirm = button(QStringLiteral("Confirm"), "primary", QStringLiteral("btn_Confirm"), this);
    btn_Cancel = button(QStringLiteral("Cancel"), "command", QStringLiteral("btn_Cancel"), this);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(OrderDialogs::caption(QStringLiteral("Delivery Charges:"), this));
    bottom->addWidget(edt_Delivery_Charges);
    bottom->addStretch();
    bottom->addWidget(btn_Confirm);
    bottom->addWidget(btn_Cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(lbl_Hint);
    layout->addLayout(middle, 1);
    layout->addLayout(bottom);

    // One request at a time: every button that starts one waits while one runs; Confirm waits too, since a search
    // replaces the addresses it would take one from.
    m_busy = new TBusyWidgets(this);
    m_busy->watch(m_controller->guard())
        .disable({btn_Search, btn_New, btn_History, btn_Confirm})
        .indicate(ActivityIndicator);

    // The button and Enter in the phone field start the same search with the untrimmed text.
    connect(btn_Search, &QPushButton::clicked, this, [this] { m_controller->PerformSearch(edt_Phone->text()); });
    connect(edt_Phone, &QLineEdit::returnPressed, this, [this] { m_controller->PerformSearch(edt_Phone->text()); });
    // The detail form starts with the phone typed here; only a saved entry reaches the controller.
    connect(btn_New, &QPushButton::clicked, this, [this] {
        TAddressDetForm entry(this);
        entry.edt_Phone->setText(edt_Phone->text());
        if (Dialogs().exec(entry) == QDialog::Accepted)
            m_controller->AddAddress(entry.Address());
    });
    connect(btn_History, &QPushButton::clicked, this, [this] { m_controller->ShowHistory(currentRow()); });
    connect(m_controller, &TChooseDeliveryAddressController::phoneChanged, edt_Phone, &QLineEdit::setText);
    // When the controller needs a phone, the hint shows and the phone takes focus; any edit of the
    // phone hides the hint again.
    connect(m_controller, &TChooseDeliveryAddressController::phoneNeeded, this, [this] {
        lbl_Hint->show();
        edt_Phone->setFocus();
    });
    connect(edt_Phone, &QLineEdit::textChanged, lbl_Hint, &QWidget::hide);
    // After each search the first row, if any, becomes current, so Confirm has a default;
    // showDetails runs either way, so an empty result clears the details.
    connect(m_controller, &TChooseDeliveryAddressController::searched, this, [this] {
        if (m_controller->model()->rowCount() > 0)
            grd_Addresses->selectRow(0);
        showDetails();
    });
    connect(grd_Addresses->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TChooseDeliveryAddressForm::showDetails);
    // Confirm needs a current row and a charge that DeliveryChargeRefusal accepts; an empty
    // refusal text means the charge passes.
    connect(btn_Confirm, &QPushButton::clicked, this, [this] {
        const int row = currentRow();
        if (row < 0) {
            Dialogs().message(this, DeliveryMessages::SelectAddress, QMessageBox::Critical);
            return;
        }
        if (const QString refusal =
                DeliveryChargeRefusal(edt_Delivery_Charges->ExactValue(), edt_Delivery_Charges->CurrencyDecimals());
            !refusal.isEmpty()) {
            Dialogs().message(this, refusal, QMessageBox::Critical);
            return;
        }
        // Copies the row's id, name and phone; Execute reads the charge from the edit afterwards.
        const TDeliveryAddress a = m_controller->model()->address(row);
        SelectedAddress = a.Address_ID;
        Customer_Name = a.Customer_Name;
        Customer_Phone = a.Phone_Number;
        accept();
    });
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    edt_Phone->setFocus();
}

// Closes the controller on destruction as well, for a dialog destroyed without done().
TChooseDeliveryAddressForm::~TChooseDeliveryAddressForm()
{
    m_controller->close();
}

// Reads the selection model's current index; -1 means no row is current.
int TChooseDeliveryAddressForm::currentRow() const
{
    const QModelIndex current = grd_Addresses->selectionModel()->currentIndex();
    return current.isValid() ? current.row() : -1;
}

void TChooseDeliveryAddressForm::showDetails()
{
    const int row = currentRow();
    if (row < 0) {
        lbl_Details->clear();
        return;
    }
    const TDeliveryAddress a = m_controller->model()->address(row);
    // QString::arg with seven strings fills %1 to %7 in order, one field per line.
    lbl_Details->setText(QStringLiteral("Phone: %1\nName: %2\nArea: %3\nBuilding: %4\nFloor: %5\nFlat: %6\nRemarks: %7")
                             .arg(a.Phone_Number, a.Customer_Name, a.Area, a.Building, a.Floor, a.Flat, a.Remarks));
}

// Closes the controller before the result is set, for accept and reject alike.
void TChooseDeliveryAddressForm::done(int result)
{
    m_controller->close();
    QDialog::done(result);
}

bool TChooseDeliveryAddressForm::Execute(const TTerminalScope &scope, const QString &currencySymbol,
                                         TMoney defaultCharge, TChosenDeliveryAddress &result, QWidget *parent)
{
    TChooseDeliveryAddressForm form(scope, currencySymbol, parent);
    // SelectedAddress is 0 until Confirm sets it; the charge edit starts at defaultCharge.
    form.SelectedAddress = 0;
    form.edt_Delivery_Charges->SetExactValue(defaultCharge);
    if (Dialogs().exec(form) != QDialog::Accepted)
        return false;
    result = {form.SelectedAddress, form.Customer_Name, form.Customer_Phone, form.edt_Delivery_Charges->ExactValue()};
    return true;
}

// ---------------------------------------------------------------------------------------------------

TChooseDeliveryCompanyForm::TChooseDeliveryCompanyForm(const TTerminalScope &scope, QWidget *parent) : QDialog(parent)
{
    OrderDialogs::setUp(this, QStringLiteral("Choose Delivery Company"), 620, 420);
    // Kept as a member because eventFilter opens it for the order number.
    m_keyboard = new TTouchKeyboard(this);
    cb_Companies = new QComboBox(this);
    cb_Companies->setObjectName(QStringLiteral("cb_Companies"));
    cb_Companies->setMinimumHeight(OrdersScreenStyle::TouchTarget);
    edt_Order_Number = edit(QStringLiteral("edt_Order_Number"), 0, this);
    edt_DC_Customer_Name = edit(QStringLiteral("edt_DC_Customer_Name"), 0, this);
    edt_DC_Customer_Mobile = edit(QStringLiteral("edt_DC_Customer_Mobile"), 0, this);
    m_keyboard->Attach(edt_DC_Customer_Name, QStringLiteral("Enter Customer Name"));
    m_keyboard->Attach(edt_DC_Customer_Mobile, QStringLiteral("Enter Phone / Mobile Number"), kmNumeric);
    // The order number's keyboard names the company chosen at the moment it opens.
    edt_Order_Number->installEventFilter(this);
    auto *grid = new QGridLayout;
    int row = 0;
    for (auto [text, widget] : std::initializer_list<std::pair<QString, QWidget *>>{
             {QStringLiteral("Company:"), cb_Companies},
             {QStringLiteral("Order Number:"), edt_Order_Number},
             {QStringLiteral("Customer Name:"), edt_DC_Customer_Name},
             {QStringLiteral("Customer Mobile:"), edt_DC_Customer_Mobile}}) {
        grid->addWidget(OrderDialogs::caption(text, this), row, 0);
        grid->addWidget(widget, row++, 1);
    }
    btn_Confirm = button(QStringLiteral("Confirm"), "primary", QStringLiteral("btn_Confirm"), this);
    btn_Cancel = button(QStringLiteral("Cancel"), "command", QStringLiteral("btn_Cancel"), this);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addStretch();
    layout->addLayout(buttonRow({btn_Confirm, btn_Cancel}));
    // edt_Order_Number was given the filter above, so Enter there confirms as well.
    for (QWidget *w : std::initializer_list<QWidget *>{cb_Companies, edt_DC_Customer_Name, edt_DC_Customer_Mobile,
                                                       btn_Confirm, btn_Cancel})
        w->installEventFilter(this);
    connect(btn_Confirm, &QPushButton::clicked, this, &TChooseDeliveryCompanyForm::confirm);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Companies are fetched while the dialog is built. On failure the error is shown and the combo
    // stays empty, so confirm refuses with ChooseCompany because currentIndex is -1.
    TDeliveryCompaniesDataSet companies;
    THttpResult http;
    QString error;
    if (!FetchDeliveryCompaniesInto(&companies, scope.Tenant.Restaurant_ID, DeliveryMessages::CompaniesError, http,
                                    error)) {
        Dialogs().message(this, error, QMessageBox::Critical);
        return;
    }
    // Entry 0 is the "choose" placeholder with id 0; only active companies follow it.
    cb_Companies->addItem(QStringLiteral("Choose Mobile App"), qint64(0));
    for (const TDeliveryCompanyRow &c : std::as_const(companies))
        if (c.isActive)
            cb_Companies->addItem(c.Company_Name, c.Company_ID);
    cb_Companies->setCurrentIndex(0);
}

// Enter on any watched widget confirms; a press on the order number opens the numeric keyboard
// with a caption such as "Enter " + company + " Order Number".
bool TChooseDeliveryCompanyForm::eventFilter(QObject *watched, QEvent *event)
{
    if (isEnter(event)) {
        confirm();
        return true;
    }
    if (watched == edt_Order_Number && event->type() == QEvent::MouseButtonPress) {
        m_keyboard->PopupForMode(
            edt_Order_Number, QStringLiteral("Enter ") + cb_Companies->currentText() + QStringLiteral(" Order Number"),
            kmNumeric);
        // Returning false lets the press reach the edit as well, so it still takes focus.
        return false;
    }
    return QDialog::eventFilter(watched, event);
}

void TChooseDeliveryCompanyForm::confirm()
{
    // Refuses index 0, the placeholder, and -1, an empty list.
    if (cb_Companies->currentIndex() <= 0) {
        Dialogs().message(this, DeliveryMessages::ChooseCompany, QMessageBox::Critical);
        return;
    }
    // The trimmed number is written back, so Choice() returns it trimmed; a number blank after
    // trimming is refused.
    edt_Order_Number->setText(edt_Order_Number->text().trimmed());
    if (edt_Order_Number->text().isEmpty()) {
        Dialogs().message(this, DeliveryMessages::ReferenceMissing, QMessageBox::Critical);
        return;
    }
    accept();
}

TChosenDeliveryCompany TChooseDeliveryCompanyForm::Choice() const
{
    // The company id comes from the entry's data, 0 for the placeholder.
    return {cb_Companies->currentData().toLongLong(), cb_Companies->currentText(), edt_Order_Number->text(),
            edt_DC_Customer_Name->text(), edt_DC_Customer_Mobile->text()};
}

bool TChooseDeliveryCompanyForm::Execute(const TTerminalScope &scope, TChosenDeliveryCompany &result, QWidget *parent)
{
    TChooseDeliveryCompanyForm form(scope, parent);
    if (Dialogs().exec(form) != QDialog::Accepted)
        return false;
    result = form.Choice();
    return true;
}

// ---------------------------------------------------------------------------------------------------

TDriverOrderAssignmentForm::TDriverOrderAssignmentForm(const TTerminalScope &scope, QWidget *parent) : QDialog(parent)
{
    OrderDialogs::setUp(this, QStringLiteral("Driver Order Assignment"), 560, 260);
    // The controller loads the drivers and signals changed; it is the dialog's child and reports
    // through its message ports.
    m_controller = new TDriverListController(scope, MessagePorts(this), this);
    cb_Drivers = new QComboBox(this);
    cb_Drivers->setObjectName(QStringLiteral("cb_Drivers"));
    cb_Drivers->setMinimumHeight(OrdersScreenStyle::TouchTarget);
    btn_Confirm = button(QStringLiteral("Confirm"), "primary", QStringLiteral("btn_Confirm"), this);
    btn_Cancel = button(QStringLiteral("Cancel"), "command", QStringLiteral("btn_Cancel"), this);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(OrderDialogs::caption(QStringLiteral("Driver:"), this));
    layout->addWidget(cb_Drivers);
    layout->addStretch();
    layout->addLayout(buttonRow({btn_Confirm, btn_Cancel}));
    // Each change rebuilds the list from the controller's entries and enables Confirm only while
    // Loaded() holds.
    connect(m_controller, &TDriverListController::changed, this, [this] {
        cb_Drivers->clear();
        for (const TDriverDto &d : m_controller->Entries())
            cb_Drivers->addItem(d.Displayed_Name, d.Driver_ID);
        cb_Drivers->setCurrentIndex(0);
        btn_Confirm->setEnabled(m_controller->Loaded());
    });
    connect(btn_Confirm, &QPushButton::clicked, this, [this] {
        // Refused while the list is not loaded or the current index is 0 or -1, so the first entry
        // listed is never taken as a driver.
        if (cb_Drivers->currentIndex() <= 0 || !m_controller->Loaded()) {
            Dialogs().message(this, DeliveryMessages::ChooseDriver, QMessageBox::Critical);
            return;
        }
        Selected_Driver_ID = cb_Drivers->currentData().toLongLong();
        Selected_Driver_Name = cb_Drivers->currentText();
        accept();
    });
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Set before loading starts, so a cancelled dialog holds 0.
    Selected_Driver_ID = 0;
    m_controller->LoadDrivers();
}

// Closes the controller whether the dialog is accepted or rejected, then finishes as QDialog does.
void TDriverOrderAssignmentForm::done(int result)
{
    m_controller->close();
    QDialog::done(result);
}

bool TDriverOrderAssignmentForm::Execute(const TTerminalScope &scope, qint64 &Selected_Driver_ID,
                                         QString &Selected_Driver_Name, QWidget *parent)
{
    TDriverOrderAssignmentForm form(scope, parent);
    if (Dialogs().exec(form) != QDialog::Accepted)
        return false;
    Selected_Driver_ID = form.Selected_Driver_ID;
    Selected_Driver_Name = form.Selected_Driver_Name;
    return true;
}
