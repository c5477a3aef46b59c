/*
 * Two address dialogs, each driving its own TDeliveryAddressesController. The management form
 * filters the list by the phone-search text and shows the current row in read-only fields. Add New
 * hands the search text to the controller, and Modify hands it the current row; an optional entry
 * callback is passed on as the controller's editor. The full-list form loads every address when
 * asked, shows the count and the current row's remarks, and exports the grid's model. In both
 * forms the controller's busy guards drive the activity indicator and button disabling, and the
 * controller is closed when the dialog finishes and again when it is destroyed.
 */
#include "screenforms/DeliveryAddressesUnit.h"

#include "controls/BusyWidgets.h"
#include "controls/DialogFactory.h"
#include "controls/MessagePorts.h"
#include "controls/UFetchingDataForm.h"
#include "core/LiteralFilterProxyModel.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// One sheet for both forms; the [primary="true"] and [readOnly="true"] rules depend on the
// property that button sets and on QLineEdit's readOnly property.
QString bookStyleSheet()
{
    return QStringLiteral(R"(
QDialog { background: #F3F4F6; }
QLabel { font-size: 18px; color: #1F2937; }
QLabel#lbl_Count { font-weight: 700; color: #0B3D91; }
QLineEdit, QPlainTextEdit { font-size: 20px; min-height: 52px; padding: 0px 10px; border: 2px solid #6B7280;
    border-radius: 8px; background: #FFFFFF; color: #111827; }
QLineEdit[readOnly="true"], QPlainTextEdit[readOnly="true"] { background: #F9FAFB; border-color: #CBD5E1; }
QLineEdit:focus { border-color: #0B3D91; }
QTableView { font-size: 17px; background: #FFFFFF; gridline-color: #E5E7EB; selection-background-color: #BFDBFE;
    selection-color: #111827; border: 1px solid #CBD5E1; }
QHeaderView::section { font-size: 16px; font-weight: 700; background: #E5E7EB; color: #1F2937; padding: 6px;
    border: 0px; border-right: 1px solid #D1D5DB; }
QPushButton { font-size: 18px; font-weight: 700; min-width: 120px; min-height: 56px; padding: 0px 12px;
    border: 2px solid #0B3D91; border-radius: 10px; background: #FFFFFF; color: #0B3D91; }
QPushButton:pressed { background: #DBEAFE; }
QPushButton[primary="true"] { background: #15803D; border-color: #15803D; color: #FFFFFF; }
QPushButton:disabled { background: #E5E7EB; border-color: #D1D5DB; color: #6B7280; }
)");
}

// Always writes "primary", true or false, so each button matches exactly one of the sheet's button
// looks.
QPushButton *button(const QString &caption, const QString &name, QWidget *parent, bool primary = false)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setProperty("primary", primary);
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// A read-only grid with one selectable whole row at a time, 44 px rows for touch, and no
// row-number column.
QTableView *grid(const QString &name, QAbstractItemModel *model, QWidget *parent)
{
    auto *view = new QTableView(parent);
    view->setObjectName(name);
    view->setModel(model);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setAlternatingRowColors(true);
    view->verticalHeader()->setDefaultSectionSize(44);
    view->verticalHeader()->hide();
    view->horizontalHeader()->setStretchLastSection(true);
    return view;
}

// Both forms name their indicator ActivityIndicator1 and keep it hidden until a busy guard shows
// it.
TActivityIndicator *indicator(QWidget *parent)
{
    auto *i = new TActivityIndicator(parent);
    i->setObjectName(QStringLiteral("ActivityIndicator1"));
    i->hide();
    return i;
}

} // namespace

// ---- The address book -------------------------------------------------------------------------------------------

TDeliveryAddressesManagementForm::TDeliveryAddressesManagementForm(TTerminalScope scope, TAddressEntry entry,
                                                                   QWidget *parent)
    : QDialog(parent)
{
    // The object name comes from the class's metaobject, so it follows the class name. Without an
    // entry callback the controller receives an empty TEditAddress.
    setObjectName(QString::fromLatin1(staticMetaObject.className()));
    setWindowTitle(QStringLiteral("Delivery Addresses Management Form"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setStyleSheet(bookStyleSheet());
    setMinimumSize(1000, 700);
    TDeliveryAddressesController::TEditAddress edit;
    if (entry)
        edit = [this, entry](TDeliveryAddress &address) { return entry(address, this); };
    // The controller's messages open over this form through its own message ports.
    m_controller = new TDeliveryAddressesController(std::move(scope), MessagePorts(this), std::move(edit), this);

    edt_Phone_No = new QLineEdit(this);
    edt_Phone_No->setObjectName(QStringLiteral("edt_Phone_No"));
    edt_Phone_No->setToolTip(QStringLiteral("Search for address by phone number"));
    edt_Phone_No->setPlaceholderText(QStringLiteral("Search for address by phone number"));
    edt_Phone_No->setClearButtonEnabled(true);
    ActivityIndicator1 = indicator(this);
    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(new QLabel(QStringLiteral("Search By Phone / Mobile Number:"), this));
    top->addWidget(edt_Phone_No, 1);
    top->addWidget(ActivityIndicator1);

    // The grid shows the controller's filtered (visible) rows through DeliveryAddressCaptions,
    // with the ID column hidden.
    grd_Addresses =
        grid(QStringLiteral("grd_Addresses"), DeliveryAddressCaptions(m_controller->visibleAddresses(), this), this);
    grd_Addresses->setColumnHidden(TDeliveryAddressesModel::colAddress_ID, true);
    // Every column in view at 1024 x 768: the phone number keeps its width, the others share the rest and wrap
    // their words onto a second line; each row is as high as its longest value, and never below a fingertip.
    grd_Addresses->setWordWrap(true);
    grd_Addresses->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grd_Addresses->horizontalHeader()->setSectionResizeMode(TDeliveryAddressesModel::colPhone_Number,
                                                            QHeaderView::ResizeToContents);
    // "Customer Name" is the longest caption: its column is as wide as the caption needs.
    QHeaderView *header = grd_Addresses->horizontalHeader();
    header->setSectionResizeMode(TDeliveryAddressesModel::colCustomer_Name, QHeaderView::Fixed);
    // Polishing first applies the sheet's bold header font, so sectionSizeHint measures the
    // caption as it will be drawn.
    header->ensurePolished();
    header->resizeSection(TDeliveryAddressesModel::colCustomer_Name,
                          header->sectionSizeHint(TDeliveryAddressesModel::colCustomer_Name));
    // The columns that share the rest fill the width themselves; a stretched last one would keep a width of
    // its own and push past the edge.
    header->setStretchLastSection(false);
    grd_Addresses->verticalHeader()->setMinimumSectionSize(44);
    grd_Addresses->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    // Detail fields are read-only mirrors of the current row; the sheet gives them the lighter
    // read-only look.
    auto field = [this](const QString &name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(name);
        e->setReadOnly(true);
        return e;
    };
    edt_Phone = field(QStringLiteral("edt_Phone"));
    edt_Name = field(QStringLiteral("edt_Name"));
    edt_Area = field(QStringLiteral("edt_Area"));
    edt_Building = field(QStringLiteral("edt_Building"));
    edt_Floor = field(QStringLiteral("edt_Floor"));
    edt_Flat = field(QStringLiteral("edt_Flat"));
    edt_Remarks = field(QStringLiteral("edt_Remarks"));
    auto *details = new QGridLayout;
    details->setHorizontalSpacing(10);
    details->setVerticalSpacing(8);
    const QList<std::pair<QString, QLineEdit *>> fields{
        {QStringLiteral("Phone"), edt_Phone},    {QStringLiteral("Name"), edt_Name},
        {QStringLiteral("Area"), edt_Area},      {QStringLiteral("Building"), edt_Building},
        {QStringLiteral("Floor"), edt_Floor},    {QStringLiteral("Flat"), edt_Flat},
        {QStringLiteral("Remarks"), edt_Remarks}};
    // Two fields per grid row: i = 0 puts Phone at row 0, columns 0 and 1; i = 1 puts Name at row
    // 0, columns 2 and 3; i = 6 puts Remarks alone at row 3, columns 0 and 1.
    for (int i = 0; i < fields.size(); ++i) {
        const int row = i / 2;
        const int column = (i % 2) * 2;
        details->addWidget(new QLabel(fields.at(i).first, this), row, column);
        details->addWidget(fields.at(i).second, row, column + 1);
    }
    // Only the field columns 1 and 3 take spare width; the label columns keep their natural size.
    details->setColumnStretch(1, 1);
    details->setColumnStretch(3, 1);

    btn_Add = button(QStringLiteral("Add New"), QStringLiteral("btn_Add"), this, true);
    btn_Modify = button(QStringLiteral("Modify"), QStringLiteral("btn_Modify"), this);
    btn_Close = button(QStringLiteral("Close"), QStringLiteral("btn_Close"), this);
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    bottom->addWidget(btn_Add);
    bottom->addWidget(btn_Modify);
    bottom->addStretch(1);
    bottom->addWidget(btn_Close);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);
    layout->addLayout(top);
    layout->addWidget(grd_Addresses, 1);
    layout->addLayout(details);
    layout->addLayout(bottom);

    // Shows the indicator while the controller's load guard is busy.
    auto *busy = new TBusyWidgets(this);
    busy->watch(m_controller->guard()).indicate(ActivityIndicator1);
    // Modify takes the row shown: it waits while a load replaces the rows and while a change is on its way.
    auto *rowBusy = new TBusyWidgets(this);
    rowBusy->watch(m_controller->guard()).watch(m_controller->writeGuard()).disable({btn_Modify});
    // textChanged fires on every change, typed, pasted or cleared with the clear button, so the
    // filter always matches the field.
    connect(edt_Phone_No, &QLineEdit::textChanged, this, &TDeliveryAddressesManagementForm::edt_Phone_NoKeyUp);
    connect(btn_Add, &QPushButton::clicked, this, &TDeliveryAddressesManagementForm::btn_AddClick);
    connect(btn_Modify, &QPushButton::clicked, this, &TDeliveryAddressesManagementForm::btn_ModifyClick);
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::reject);
    connect(grd_Addresses->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &TDeliveryAddressesManagementForm::showCurrent);
    // Picks row 0 only when rows exist and nothing is current, so a row the user picked is kept.
    // It then always refreshes the detail fields.
    auto selectFirst = [this] {
        // By index, not selectRow: a right-to-left view not yet laid out selects nothing for a row.
        if (m_controller->visibleAddresses()->rowCount() > 0 && currentRow() < 0)
            grd_Addresses->setCurrentIndex(grd_Addresses->model()->index(0, TDeliveryAddressesModel::colPhone_Number));
        showCurrent();
    };
    // Runs after a load, a filter change, and rows removed or inserted, so the detail fields never
    // show a row that has left the view.
    connect(m_controller, &TDeliveryAddressesController::addressesChanged, this, selectFirst);
    connect(m_controller->visibleAddresses(), &QAbstractItemModel::layoutChanged, this, selectFirst);
    connect(m_controller->visibleAddresses(), &QAbstractItemModel::rowsRemoved, this, selectFirst);
    connect(m_controller->visibleAddresses(), &QAbstractItemModel::rowsInserted, this, selectFirst);
}

// Also closes here, for a form deleted without going through done.
TDeliveryAddressesManagementForm::~TDeliveryAddressesManagementForm()
{
    m_controller->Close();
}

// -1 when the grid has no current index, for example on an empty or fully filtered list.
int TDeliveryAddressesManagementForm::currentRow() const
{
    const QModelIndex index = grd_Addresses->currentIndex();
    return index.isValid() ? index.row() : -1;
}

// Loads only on a show that has no loaded list and no load already running, so showing the form
// again neither reloads nor starts a second load.
void TDeliveryAddressesManagementForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_controller->hasLoaded() && !m_controller->guard()->isBusy())
        RefreshList();
}

void TDeliveryAddressesManagementForm::showCurrent()
{
    // The row is a row of the filtered view; the controller maps it to the address shown there.
    const TDeliveryAddress a = m_controller->visibleAddress(currentRow());
    edt_Phone->setText(a.Phone_Number);
    edt_Name->setText(a.Customer_Name);
    edt_Area->setText(a.Area);
    edt_Building->setText(a.Building);
    edt_Floor->setText(a.Floor);
    edt_Flat->setText(a.Flat);
    edt_Remarks->setText(a.Remarks);
}

void TDeliveryAddressesManagementForm::edt_Phone_NoKeyUp()
{
    m_controller->setFilterText(edt_Phone_No->text());
}

void TDeliveryAddressesManagementForm::btn_AddClick()
{
    // The controller receives the current search text along with the request to add.
    m_controller->AddNew(edt_Phone_No->text());
}

void TDeliveryAddressesManagementForm::btn_ModifyClick()
{
    // Passes -1 when no row is current; Modify is also disabled while either guard is busy.
    m_controller->Modify(currentRow());
}

// Accept, reject and Close all pass through done, so the controller is closed before the dialog
// result is set.
void TDeliveryAddressesManagementForm::done(int result)
{
    m_controller->Close();
    QDialog::done(result);
}

// ---- The full list ----------------------------------------------------------------------------------------------

TDeliveryAddressesFullListForm::TDeliveryAddressesFullListForm(TTerminalScope scope, QWidget *parent) : QDialog(parent)
{
    setObjectName(QString::fromLatin1(staticMetaObject.className()));
    setWindowTitle(QStringLiteral("Delivery Addresses Full List"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setStyleSheet(bookStyleSheet());
    setMinimumSize(1000, 700);
    // No edit callback: this form only lists and exports.
    m_controller = new TDeliveryAddressesController(std::move(scope), MessagePorts(this), {}, this);

    btn_GetData = button(QStringLiteral("Get Addressess"), QStringLiteral("btn_GetData"), this, true);
    ActivityIndicator1 = indicator(this);
    // The count starts at zero and is rewritten after each load.
    lbl_Count = new QLabel(DeliveryAddressesTexts::CountCaption + QStringLiteral("0"), this);
    lbl_Count->setObjectName(QStringLiteral("lbl_Count"));
    auto *top = new QHBoxLayout;
    top->addWidget(btn_GetData);
    top->addWidget(ActivityIndicator1);
    top->addStretch(1);
    top->addWidget(lbl_Count);

    grd_Addresses =
        grid(QStringLiteral("grd_Addresses"), DeliveryAddressCaptions(m_controller->addresses(), this), this);
    using C = TDeliveryAddressesModel;
    // City, street, remarks and the ID are hidden; remarks appear in the box below the grid
    // instead.
    for (int column : {C::colAddress_ID, C::colCity, C::colStreet, C::colRemarks})
        grd_Addresses->setColumnHidden(column, true);
    // Fixed starting widths for the visible columns; the last visible column stretches over the
    // rest.
    for (const auto &[column, width] : {std::pair{int(C::colPhone_Number), 150},
                                        {int(C::colCustomer_Name), 240},
                                        {int(C::colArea), 200},
                                        {int(C::colBuilding), 150},
                                        {int(C::colFloor), 90}})
        grd_Addresses->setColumnWidth(column, width);

    mem_Remarks = new QPlainTextEdit(this);
    mem_Remarks->setObjectName(QStringLiteral("mem_Remarks"));
    mem_Remarks->setReadOnly(true);
    mem_Remarks->setFixedHeight(80);

    btn_Export = button(QStringLiteral("Export"), QStringLiteral("btn_Export"), this);
    btn_Close = button(QStringLiteral("Close"), QStringLiteral("btn_Close"), this);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btn_Export);
    bottom->addWidget(btn_Close);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);
    layout->addLayout(top);
    layout->addWidget(grd_Addresses, 1);
    layout->addWidget(new QLabel(QStringLiteral("Remarks"), this));
    layout->addWidget(mem_Remarks);
    layout->addLayout(bottom);

    auto *busy = new TBusyWidgets(this);
    // Get Addresses is disabled while a load runs, so a second click cannot start another.
    busy->watch(m_controller->guard()).disable({btn_GetData}).indicate(ActivityIndicator1);
    connect(btn_GetData, &QPushButton::clicked, this, &TDeliveryAddressesFullListForm::RefreshList);
    connect(btn_Export, &QPushButton::clicked, this, &TDeliveryAddressesFullListForm::btn_ExportClick);
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::reject);
    // After each load the count is updated and row 0 becomes current when there is one, which also
    // fills the remarks box through currentRowChanged.
    connect(m_controller, &TDeliveryAddressesController::addressesChanged, this, [this] {
        lbl_Count->setText(DeliveryAddressesTexts::CountCaption +
                           QString::number(m_controller->addresses()->rowCount()));
        if (m_controller->addresses()->rowCount() > 0)
            grd_Addresses->setCurrentIndex(grd_Addresses->model()->index(0, TDeliveryAddressesModel::colPhone_Number));
    });
    // Shows the remarks of the newly current row, looked up by that row's index in the
    // controller's address list.
    connect(grd_Addresses->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &index) {
                mem_Remarks->setPlainText(m_controller->addresses()->address(index.row()).Remarks);
            });
}

TDeliveryAddressesFullListForm::~TDeliveryAddressesFullListForm()
{
    m_controller->Close();
}

// The controller receives the text to report if loading fails.
void TDeliveryAddressesFullListForm::RefreshList()
{
    m_controller->RefreshList(DeliveryAddressesTexts::ListLoadError);
}

// An empty list shows a message instead of exporting. Otherwise the grid's own model is exported,
// so the captions match what the grid shows.
void TDeliveryAddressesFullListForm::btn_ExportClick()
{
    if (m_controller->addresses()->rowCount() == 0) {
        Dialogs().message(this, DeliveryAddressesTexts::NothingToExport);
        return;
    }
    ExportToExcel(grd_Addresses->model(), DeliveryAddressesTexts::ExportName, ExcelHooks);
}

// Same as the management form: the controller is closed before the dialog result is set.
void TDeliveryAddressesFullListForm::done(int result)
{
    m_controller->Close();
    QDialog::done(result);
}
