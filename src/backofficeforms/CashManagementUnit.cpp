/*
 * The cash management screen: a statement form wired to a TCashManagementController. The
 * constructor makes the seven buttons and hands them to build(): Refresh as the load button, the
 * export and both prints as readers. Increase and Decrease open a voucher dialog, either through
 * the injected runner or a TCashVoucherForm, and reload the statement only when a voucher was
 * saved. Printing uses the dates in the pickers, not those of the rows already loaded.
 */
#include "backofficeforms/CashManagementUnit.h"

#include "backofficeforms/BackOfficeFormStyle.h"
#include "backofficeforms/CashVoucherUnit.h"
#include "controls/DialogFactory.h"
#include "controls/MessagePorts.h"
#include "controls/UPosTouchKeyboard.h"

#include <QDateEdit>
#include <QPushButton>

// m_scope takes a copy for the voucher dialogs; the parameter is moved into the controller only in
// the body, after that copy exists.
TCashManagementForm::TCashManagementForm(TBackOfficeScope scope, QWidget *parent, TRunVoucher runVoucher)
    : TAccountStatementForm(QString::fromLatin1(staticMetaObject.className()), QStringLiteral("Cash Management Form"),
                            parent),
      m_scope(scope), m_runVoucher(std::move(runVoucher))
{
    m_controller = new TCashManagementController(std::move(scope), MessagePorts(this), this);
    btn_Refresh = button(QStringLiteral("Refresh"), QStringLiteral("btn_Refresh"), true);
    btn_ExportExcel = button(QStringLiteral("To Excel"), QStringLiteral("btn_ExportExcel"));
    btn_IncreaseCash = button(QStringLiteral("Increase Cash"), QStringLiteral("btn_IncreaseCash"));
    btn_DecreaseCash = button(QStringLiteral("Decrease Cash"), QStringLiteral("btn_DecreaseCash"));
    btn_PrintSOA = button(QStringLiteral("Narrow Paper"), QStringLiteral("btn_PrintSOA"));
    btn_PrintA4 = button(QStringLiteral("A4 Paper"), QStringLiteral("btn_PrintA4"));
    btn_Close = button(QStringLiteral("Close"), QStringLiteral("btn_Close"));
    // The bottom row has Increase and Decrease on the left, and Export, both prints and Close on
    // the right. The three readers wait while a refresh runs.
    build(m_controller, btn_Refresh, {btn_IncreaseCash, btn_DecreaseCash},
          {btn_ExportExcel, btn_PrintSOA, btn_PrintA4, btn_Close}, {btn_ExportExcel, btn_PrintSOA, btn_PrintA4});

    connect(btn_IncreaseCash, &QPushButton::clicked, this, &TCashManagementForm::btn_IncreaseCashClick);
    connect(btn_DecreaseCash, &QPushButton::clicked, this, &TCashManagementForm::btn_DecreaseCashClick);
    connect(btn_ExportExcel, &QPushButton::clicked, this, &TCashManagementForm::btn_ExportExcelClick);
    connect(btn_PrintA4, &QPushButton::clicked, this, &TCashManagementForm::btn_PrintA4Click);
    connect(btn_PrintSOA, &QPushButton::clicked, this, &TCashManagementForm::btn_PrintSOAClick);
    connect(btn_Close, &QPushButton::clicked, this, &TCashManagementForm::btn_CloseClick);
}

void TCashManagementForm::setKeyboard(TTouchKeyboard *keyboard)
{
    m_keyboard = keyboard;
}

// The controller decides whether a voucher may open; when it refuses, no dialog appears. A saved
// voucher reloads the statement for the dates now in the pickers.
void TCashManagementForm::openVoucher(TCashVoucherKind kind)
{
    if (!m_controller->MayOpenVoucher())
        return;
    bool saved = false;
    if (m_runVoucher) {
        saved = m_runVoucher(kind, this);
    } else {
        // The QPointer converts to null if the keyboard was destroyed, so the dialog then opens
        // without one.
        TCashVoucherForm form(m_scope, kind, m_keyboard, this);
        // TCashVoucherForm accepts only after its controller reports a save, so Accepted means a
        // voucher was stored.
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
    exportStatement(CashManagementTexts::ExportName, CashManagementTexts::NothingToExport);
}

void TCashManagementForm::btn_PrintA4Click()
{
    // Prints the range in the pickers, which may differ from the range of the rows in the grid.
    m_controller->PrintA4(dtp_Start_Date->date(), dtp_End_Date->date());
}

void TCashManagementForm::btn_PrintSOAClick()
{
    m_controller->PrintNarrow(dtp_Start_Date->date(), dtp_End_Date->date());
}

void TCashManagementForm::btn_CloseClick()
{
    // reject() goes through done(), which closes the controller.
    reject();
}
