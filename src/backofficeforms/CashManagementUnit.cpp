#include "backofficeforms/CashManagementUnit.h"

#include "backofficeforms/BackOfficeFormStyle.h"
#include "backofficeforms/CashVoucherUnit.h"
#include "controls/BusyWidgets.h"
#include "controls/DialogFactory.h"
#include "controls/UFetchingDataForm.h"
#include "controls/UPosTouchKeyboard.h"
#include "core/RecordsetTableModel.h"
#include "core/ScreenIds.h"
#include "data/DataUnit1.h"

#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TCashManagementForm::TCashManagementForm(TBackOfficeScope scope, QWidget *parent, TRunVoucher runVoucher)
    : QDialog(parent), m_scope(scope), m_runVoucher(std::move(runVoucher))
{
    setObjectName(ScreenIds::TCashManagementForm);
    setWindowTitle(QStringLiteral("Cash Management Form"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setStyleSheet(BackOfficeFormStyle::StyleSheet());
    setMinimumSize(1000, 700);
    m_controller = new TCashManagementController(std::move(scope), BackOfficeFormStyle::DialogPorts(this), this);

    auto makeDate = [this](const QString &name) {
        auto *d = new QDateEdit(this);
        d->setObjectName(name);
        // Before the format: a right-to-left date edit turns its sections round ("yyyy/MM/dd").
        d->setLayoutDirection(Qt::LeftToRight);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        d->setCalendarPopup(true);
        d->setDate(m_controller->WorkingDate());
        d->setMinimumWidth(200);
        return d;
    };
    dtp_Start_Date = makeDate(QStringLiteral("dtp_Start_Date"));
    dtp_End_Date = makeDate(QStringLiteral("dtp_End_Date"));
    btn_Refresh = BackOfficeFormStyle::MakeButton(QStringLiteral("Refresh"), QStringLiteral("btn_Refresh"), this, true);
    ActivityIndicator1 = new TActivityIndicator(this);
    ActivityIndicator1->setObjectName(QStringLiteral("ActivityIndicator1"));
    ActivityIndicator1->hide();

    auto *cashBox = new QLabel(QStringLiteral("CashBox: ") + m_controller->CashBox(), this);
    cashBox->setObjectName(QStringLiteral("lbl_CashBox"));
    cashBox->setStyleSheet(QStringLiteral("font-weight: 700; color: #0B3D91;"));

    auto *top = new QHBoxLayout;
    top->setSpacing(10);
    top->addWidget(new QLabel(QStringLiteral("From Date:"), this));
    top->addWidget(dtp_Start_Date);
    top->addWidget(new QLabel(QStringLiteral("To Date:"), this));
    top->addWidget(dtp_End_Date);
    top->addWidget(btn_Refresh);
    top->addWidget(ActivityIndicator1);
    top->addStretch(1);
    top->addWidget(cashBox);

    m_model = new TRecordsetTableModel(this);
    m_model->setColumns({{QStringLiteral("Detail_ID"), QStringLiteral("Detail_ID"), TColumnFormat::Integer},
                         {QStringLiteral("Working_Date"), QStringLiteral("Working_Date"), TColumnFormat::Date},
                         {QStringLiteral("Transaction_Kind"), QStringLiteral("Kind"), TColumnFormat::Text},
                         {QStringLiteral("Amount_Debit"), QStringLiteral("Debit"), TColumnFormat::Money},
                         {QStringLiteral("Amount_Credit"), QStringLiteral("Credit"), TColumnFormat::Money},
                         {QStringLiteral("Balance"), QStringLiteral("Balance"), TColumnFormat::Money},
                         {QStringLiteral("Reference_ID"), QStringLiteral("Reference"), TColumnFormat::Text}});
    m_model->setRecordset(m_controller->Statement());
    grd_SOA = new QTableView(this);
    grd_SOA->setObjectName(QStringLiteral("grd_SOA"));
    BackOfficeFormStyle::SetUpGrid(grd_SOA);
    grd_SOA->setModel(m_model);
    grd_SOA->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    for (const auto &[column, width] : {std::pair{0, 110}, {1, 130}, {2, 210}, {3, 130}, {4, 130}, {5, 130}})
        grd_SOA->setColumnWidth(column, width);

    btn_ExportExcel =
        BackOfficeFormStyle::MakeButton(QStringLiteral("To Excel"), QStringLiteral("btn_ExportExcel"), this);
    btn_IncreaseCash =
        BackOfficeFormStyle::MakeButton(QStringLiteral("Increase Cash"), QStringLiteral("btn_IncreaseCash"), this);
    btn_DecreaseCash =
        BackOfficeFormStyle::MakeButton(QStringLiteral("Decrease Cash"), QStringLiteral("btn_DecreaseCash"), this);
    btn_PrintSOA =
        BackOfficeFormStyle::MakeButton(QStringLiteral("Narrow Paper"), QStringLiteral("btn_PrintSOA"), this);
    btn_PrintA4 = BackOfficeFormStyle::MakeButton(QStringLiteral("A4 Paper"), QStringLiteral("btn_PrintA4"), this);
    btn_Close = BackOfficeFormStyle::MakeButton(QStringLiteral("Close"), QStringLiteral("btn_Close"), this);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(10);
    bottom->addWidget(btn_IncreaseCash);
    bottom->addWidget(btn_DecreaseCash);
    bottom->addStretch(1);
    bottom->addWidget(btn_ExportExcel);
    bottom->addWidget(btn_PrintSOA);
    bottom->addWidget(btn_PrintA4);
    bottom->addWidget(btn_Close);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->setSpacing(12);
    layout->addLayout(top);
    layout->addWidget(grd_SOA, 1);
    layout->addLayout(bottom);

    BackOfficeFormStyle::FitToReadingSide(this);
    auto *busy = new TBusyWidgets(this);
    busy->watch(m_controller->refreshGuard()).disable({btn_Refresh}).indicate(ActivityIndicator1);

    connect(m_controller, &TCashManagementController::statementChanged, this, [this] {
        m_model->setRecordset(m_controller->Statement());
        grd_SOA->resizeRowsToContents();
    });
    connect(btn_Refresh, &QPushButton::clicked, this, &TCashManagementForm::btn_RefreshClick);
    connect(btn_IncreaseCash, &QPushButton::clicked, this, &TCashManagementForm::btn_IncreaseCashClick);
    connect(btn_DecreaseCash, &QPushButton::clicked, this, &TCashManagementForm::btn_DecreaseCashClick);
    connect(btn_ExportExcel, &QPushButton::clicked, this, &TCashManagementForm::btn_ExportExcelClick);
    connect(btn_PrintA4, &QPushButton::clicked, this, &TCashManagementForm::btn_PrintA4Click);
    connect(btn_PrintSOA, &QPushButton::clicked, this, &TCashManagementForm::btn_PrintSOAClick);
    connect(btn_Close, &QPushButton::clicked, this, &TCashManagementForm::btn_CloseClick);
}

TCashManagementForm::~TCashManagementForm()
{
    m_controller->Close();
}

std::unique_ptr<TCashManagementForm> TCashManagementForm::create(TDataModule1 &dataModule, QWidget *parent)
{
    return std::make_unique<TCashManagementForm>(TBackOfficeScope::fromDataModule(dataModule), parent);
}

void TCashManagementForm::setKeyboard(TTouchKeyboard *keyboard)
{
    m_keyboard = keyboard;
}

void TCashManagementForm::RefreshSOA()
{
    m_controller->RefreshSOA(dtp_Start_Date->date(), dtp_End_Date->date());
}

void TCashManagementForm::openVoucher(TCashVoucherKind kind)
{
    if (!m_controller->MayOpenVoucher())
        return;
    bool saved = false;
    if (m_runVoucher) {
        saved = m_runVoucher(kind, this);
    } else {
        TCashVoucherForm form(m_scope, kind, m_keyboard, this);
        saved = Dialogs().exec(form) == QDialog::Accepted;
    }
    if (saved)
        RefreshSOA();
}

void TCashManagementForm::btn_IncreaseCashClick()
{
    openVoucher(TCashVoucherKind::Increase);
}

void TCashManagementForm::btn_DecreaseCashClick()
{
    openVoucher(TCashVoucherKind::Decrease);
}

void TCashManagementForm::btn_ExportExcelClick()
{
    if (!m_controller->HasRows()) {
        Dialogs().message(this, CashManagementTexts::NothingToExport);
        return;
    }
    ExportToExcel(m_model, CashManagementTexts::ExportName, ExcelHooks);
}

void TCashManagementForm::btn_PrintA4Click()
{
    m_controller->PrintA4(dtp_Start_Date->date(), dtp_End_Date->date());
}

void TCashManagementForm::btn_PrintSOAClick()
{
    m_controller->PrintNarrow(dtp_Start_Date->date(), dtp_End_Date->date());
}

void TCashManagementForm::btn_CloseClick()
{
    reject();
}

void TCashManagementForm::done(int result)
{
    m_controller->Close();
    QDialog::done(result);
}
