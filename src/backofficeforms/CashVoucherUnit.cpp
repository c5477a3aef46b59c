/*
 * One dialog class serves both voucher kinds, driving a TCashVoucherController that supplies
 * captions, source entries and ranges for its kind. Changing the source calls ChooseSource. The
 * controller's accountsLoading and accountsChanged signals replace the account entries, and
 * Confirm sends Input() to Save. The controller's saved signal accepts the dialog. A busy watcher
 * on the save and accounts guards disables Confirm and the account list while either runs. Mouse
 * releases on the reference and remarks fields pop up the on-screen keyboard, when one was given.
 */
#include "backofficeforms/CashVoucherUnit.h"

#include "backofficeforms/BackOfficeFormStyle.h"
#include "controls/BusyWidgets.h"
#include "controls/MessagePorts.h"
#include "controls/UFetchingDataForm.h"
#include "controls/UPosTouchKeyboard.h"
#include "controls/UTouchCalcEdit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TCashVoucherForm::TCashVoucherForm(TBackOfficeScope scope, TCashVoucherKind kind, TTouchKeyboard *keyboard,
                                   QWidget *parent)
    : QDialog(parent), m_keyboard(keyboard)
{
    // The scope moves into the controller; all texts below come from it, for this kind.
    m_controller = new TCashVoucherController(std::move(scope), kind, MessagePorts(this), this);
    const TCashVoucherTexts &t = m_controller->texts();
    const bool increase = kind == TCashVoucherKind::Increase;
    setObjectName(increase ? QStringLiteral("TIncreaseCashForm") : QStringLiteral("TDecreaseCashForm"));
    setWindowTitle(t.Caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setStyleSheet(BackOfficeFormStyle::StyleSheet());
    setMinimumSize(720, 640);

    auto *title = new QLabel(t.Caption, this);
    title->setObjectName(QStringLiteral("lbl_Title"));
    title->setStyleSheet(QStringLiteral("font-size: 26px; font-weight: 700; color: #0B3D91;"));

    lbl_SourceOfFund = new QLabel(t.SourceLabel, this);
    cb_SourceOfFund = new QComboBox(this);
    cb_SourceOfFund->setObjectName(QStringLiteral("cb_SourceOfFund"));
    // The entries are added before currentIndexChanged is connected below, so filling the list
    // does not call ChooseSource.
    cb_SourceOfFund->addItems(t.SourceEntries);

    lbl_Account = new QLabel(t.AccountLabel, this);
    cb_Account = new QComboBox(this);
    cb_Account->setObjectName(increase ? QStringLiteral("cb_AccountToCredit") : QStringLiteral("cb_AccountToDebit"));
    // Entry 0 is a placeholder until accounts arrive; Input() subtracts one for it.
    cb_Account->addItem(CashVoucherTexts::ChooseAccountEntry);

    dtp_TransactionDate = new QDateEdit(this);
    dtp_TransactionDate->setObjectName(QStringLiteral("dtp_TransactionDate"));
    // Before the format: a right-to-left date edit turns its sections round ("yyyy/MM/dd").
    dtp_TransactionDate->setLayoutDirection(Qt::LeftToRight);
    dtp_TransactionDate->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    dtp_TransactionDate->setCalendarPopup(true);
    // The maximum is set before the date, so no day after the working date can be picked.
    dtp_TransactionDate->setMaximumDate(m_controller->WorkingDate());
    dtp_TransactionDate->setDate(m_controller->WorkingDate());

    edt_Amount = new TTouchCalcEdit(this);
    edt_Amount->setObjectName(QStringLiteral("edt_Amount"));
    edt_Amount->SetCurrencyDecimals(m_controller->CurrencyDecimals());
    edt_Amount->SetCurrencySymbol(m_controller->CurrencySymbol());
    // The symbol is shown only when the controller gives a non-empty one.
    edt_Amount->SetShowCurrencySymbol(!m_controller->CurrencySymbol().isEmpty());
    edt_Amount->setMinimumHeight(52);

    edt_Reference_ID = new QLineEdit(this);
    edt_Reference_ID->setObjectName(QStringLiteral("edt_Reference_ID"));
    edt_Reference_ID->setMaxLength(100);
    mem_Remarks = new QPlainTextEdit(this);
    mem_Remarks->setObjectName(QStringLiteral("mem_Remarks"));
    mem_Remarks->setMinimumHeight(100);
    // A QPlainTextEdit gets its mouse events on its viewport, so the filter goes there, and
    // eventFilter compares against the viewport.
    edt_Reference_ID->installEventFilter(this);
    mem_Remarks->viewport()->installEventFilter(this);

    ActivityIndicator1 = new TActivityIndicator(this);
    ActivityIndicator1->setObjectName(QStringLiteral("ActivityIndicator1"));
    ActivityIndicator1->hide();
    btn_Save = BackOfficeFormStyle::MakeButton(QStringLiteral("Confirm"), QStringLiteral("btn_Save"), this, true);
    btn_Cancel = BackOfficeFormStyle::MakeButton(QStringLiteral("Cancel"), QStringLiteral("btn_Cancel"), this);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(10);
    // Shared by reference with add, which moves it down one row per call.
    int row = 0;
    auto add = [&](const QString &caption, QWidget *field, Qt::Alignment vertical = Qt::AlignVCenter) {
        auto *label = new QLabel(caption, this);
        label->setAlignment(vertical);
        grid->addWidget(label, row, 0);
        grid->addWidget(field, row++, 1);
    };
    // The first two rows use the member labels whose text comes from the controller, so they
    // bypass add.
    grid->addWidget(lbl_SourceOfFund, row, 0);
    grid->addWidget(cb_SourceOfFund, row++, 1);
    grid->addWidget(lbl_Account, row, 0);
    grid->addWidget(cb_Account, row++, 1);
    add(QStringLiteral("Transaction Date:"), dtp_TransactionDate);
    add(QStringLiteral("Amount:"), edt_Amount);
    add(QStringLiteral("Reference:"), edt_Reference_ID);
    // The remarks label sits at the top of its tall field; FitToReadingSide keeps that vertical
    // choice.
    add(QStringLiteral("Remarks:"), mem_Remarks, Qt::AlignTop);
    grid->setColumnStretch(1, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ActivityIndicator1);
    buttons->addStretch(1);
    buttons->addWidget(btn_Save);
    buttons->addWidget(btn_Cancel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(14);
    layout->addWidget(title);
    layout->addLayout(grid);
    layout->addStretch(1);
    layout->addLayout(buttons);

    // Confirm waits for the accounts and for a voucher being sent, so a double click never sends two.
    BackOfficeFormStyle::FitToReadingSide(this);
    m_busy = new TBusyWidgets(this);
    m_busy->watch(m_controller->saveGuard())
        .watch(m_controller->accountsGuard())
        .disable({btn_Save, cb_Account})
        .indicate(ActivityIndicator1);

    // Connected only now, after the entries exist, so only a user's change reaches the controller.
    connect(cb_SourceOfFund, &QComboBox::currentIndexChanged, this, &TCashVoucherForm::cb_SourceOfFundChange);
    // While accounts load, the list holds only the loading entry, and Input() reports no account
    // (-1).
    connect(m_controller, &TCashVoucherController::accountsLoading, this, [this] {
        cb_Account->clear();
        cb_Account->addItem(CashVoucherTexts::LoadingEntry);
    });
    connect(m_controller, &TCashVoucherController::accountsChanged, this, &TCashVoucherForm::fillAccounts);
    // accept() goes through done(), which closes the controller.
    connect(m_controller, &TCashVoucherController::saved, this, &QDialog::accept);
    connect(btn_Save, &QPushButton::clicked, this, &TCashVoucherForm::btn_SaveClick);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Closes the controller also when the dialog is destroyed without done().
TCashVoucherForm::~TCashVoucherForm()
{
    m_controller->Close();
}

TCashVoucherInput TCashVoucherForm::Input() const
{
    TCashVoucherInput input;
    input.SourceIndex = cb_SourceOfFund->currentIndex();
    // Entry 0 is "Choose Account" (or "Loading..."): the accounts follow it in the controller's order.
    input.AccountIndex = m_controller->isLoadingAccounts() ? -1 : cb_Account->currentIndex() - 1;
    input.TransactionDate = dtp_TransactionDate->date();
    input.Amount = edt_Amount->ExactValue(); // as typed: an amount finer than the currency is refused, not rounded
    input.Reference = edt_Reference_ID->text();
    input.Remarks = mem_Remarks->toPlainText();
    return input;
}

// Each account's ID rides along as item data, though Input() sends the index. The selection
// returns to the placeholder, so a new source needs a new choice.
void TCashVoucherForm::fillAccounts()
{
    cb_Account->clear();
    cb_Account->addItem(CashVoucherTexts::ChooseAccountEntry);
    for (const TAccountSelectionDto &account : m_controller->Accounts())
        cb_Account->addItem(account.Account_Display_Name, QVariant::fromValue(account.Account_ID));
    cb_Account->setCurrentIndex(0);
}

void TCashVoucherForm::cb_SourceOfFundChange(int index)
{
    m_controller->ChooseSource(index);
}

void TCashVoucherForm::btn_SaveClick()
{
    m_controller->Save(Input());
}

// Nothing happens without a keyboard, or once the one given was destroyed.
void TCashVoucherForm::edt_Reference_IDClick()
{
    if (m_keyboard)
        m_keyboard->PopupFor(edt_Reference_ID, QStringLiteral("Reference"));
}

void TCashVoucherForm::mem_RemarksClick()
{
    if (m_keyboard)
        m_keyboard->PopupFor(mem_Remarks, QStringLiteral("Remarks"));
}

// The event is still passed on to the base class, so the field handles the click as usual.
bool TCashVoucherForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        if (watched == edt_Reference_ID)
            edt_Reference_IDClick();
        else if (watched == mem_Remarks->viewport())
            mem_RemarksClick();
    }
    return QDialog::eventFilter(watched, event);
}

// Reached through Confirm's accept, Cancel's reject and the window's close button alike.
void TCashVoucherForm::done(int result)
{
    // A closed dialog acts on no late answer.
    m_controller->Close();
    QDialog::done(result);
}
