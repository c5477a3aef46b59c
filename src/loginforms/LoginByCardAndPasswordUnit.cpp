#include "loginforms/LoginByCardAndPasswordUnit.h"

#include "controls/BusyWidgets.h"
#include "controls/UFetchingDataForm.h"
#include "data/DataUnit1.h"
#include "login/LoginController.h"
#include "login/LoginState.h"
#include "loginforms/LoginFormStyle.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TLoginByCardAndPasswordForm::TLoginByCardAndPasswordForm(TDataModule1 *dataModule, TShowMessageFunc showMessage,
                                                         QWidget *parent)
    : QDialog(parent), m_dataModule(dataModule), m_showMessage(MessageFuncOrDefault(showMessage))
{
    setObjectName(QStringLiteral("TLoginByCardAndPasswordForm"));
    setWindowTitle(QStringLiteral("Login"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    buildLayout();
    LoginFormStyle::apply(this);

    TControllerPorts ports;
    ports.message = [this](const QString &text, TMessageKind) { m_showMessage(this, text); };
    m_controller = new TLoginController(m_dataModule ? m_dataModule->Scope() : TTerminalScope(),
                                        CommitLoginTo(m_dataModule), std::move(ports), this);
    m_busy = new TBusyWidgets(this);
    m_busy->watch(m_controller->guard())
        .disable({edt_Card_Info, btn_Reset_Card, btn_Reset, btn_Save})
        .indicate(ActivityIndicator1);
    for (QPushButton *b : std::as_const(btn_Digits))
        m_busy->disable({b});
    connect(m_busy, &TBusyWidgets::busyChanged, this, [this](bool busy) {
        // A card that was not accepted stays selected, ready for the next swipe to replace it.
        if (!busy && !m_controller->AllIsOK()) {
            edt_Card_Info->setFocus();
            edt_Card_Info->selectAll();
        }
    });
    connect(m_controller, &TLoginController::cardRefused, this, [this] {
        edt_Card_Info->clear();
        edt_Card_Info->setFocus();
    });
    connect(m_controller, &TLoginController::cardUserShown, edt_User_On_Card, &QLineEdit::setText);
    connect(m_controller, &TLoginController::cardAccepted, this, [this] { edt_Password->setFocus(); });
    connect(m_controller, &TLoginController::pinRejected, edt_Password, &QLineEdit::clear);
    connect(m_controller, &TLoginController::loggedIn, this, &QDialog::accept);
}

TLoginByCardAndPasswordForm::~TLoginByCardAndPasswordForm() = default;

void TLoginByCardAndPasswordForm::buildLayout()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(28, 24, 28, 24);
    root->setSpacing(14);
    root->setSizeConstraint(QLayout::SetFixedSize);

    auto *columns = new QHBoxLayout;
    columns->setSpacing(24);
    root->addLayout(columns);

    // The card and the PIN on one side, the keypad on the other: the form fits a 1024 x 768 screen.
    auto *fields = new QVBoxLayout;
    fields->setSpacing(12);
    columns->addLayout(fields);
    auto *heading = new QLabel(QStringLiteral("Swipe Your Card"), this);
    heading->setProperty("heading", true);
    fields->addWidget(heading);
    auto *cardRow = new QHBoxLayout;
    cardRow->setSpacing(10);
    edt_Card_Info = LoginFormStyle::field(QStringLiteral("edt_Card_Info"), true, this);
    edt_Card_Info->setMinimumWidth(360);
    edt_Card_Info->setMaxLength(512);
    cardRow->addWidget(edt_Card_Info, 1);
    btn_Reset_Card = LoginFormStyle::button(QStringLiteral("Clear"), "command", QStringLiteral("btn_Reset_Card"), this);
    cardRow->addWidget(btn_Reset_Card);
    fields->addLayout(cardRow);
    connect(edt_Card_Info, &QLineEdit::returnPressed, this, &TLoginByCardAndPasswordForm::CheckCardInfo);

    edt_User_On_Card = LoginFormStyle::field(QStringLiteral("edt_User_On_Card"), false, this);
    edt_User_On_Card->setReadOnly(true);
    edt_User_On_Card->setFocusPolicy(Qt::NoFocus);
    edt_User_On_Card->setPlaceholderText(QStringLiteral("User On Card"));
    fields->addWidget(edt_User_On_Card);

    auto *pinLabel = new QLabel(QStringLiteral("PIN"), this);
    fields->addWidget(pinLabel);
    edt_Password = LoginFormStyle::field(QStringLiteral("edt_Password"), true, this);
    edt_Password->setMaxLength(PinLength);
    edt_Password->setReadOnly(true);
    edt_Password->setAlignment(Qt::AlignCenter);
    fields->addWidget(edt_Password);

    ActivityIndicator1 = LoginFormStyle::addBusyRow(fields, this);
    fields->addStretch(1);

    columns->addWidget(LoginFormStyle::keypad(this, btn_Digits, [this](QChar d) { appendDigit(d); }));

    btn_Reset = LoginFormStyle::button(QStringLiteral("Reset"), "command", QStringLiteral("btn_Reset"), this);
    btn_Cancel = LoginFormStyle::button(QStringLiteral("Cancel"), "command", QStringLiteral("btn_Cancel"), this);
    btn_Save = LoginFormStyle::button(QStringLiteral("Login"), "command", QStringLiteral("btn_Save"), this);
    root->addLayout(LoginFormStyle::commandRow({btn_Reset}, {btn_Cancel, btn_Save}));
    connect(btn_Reset, &QPushButton::clicked, edt_Password, &QLineEdit::clear);
    connect(btn_Reset_Card, &QPushButton::clicked, this, &TLoginByCardAndPasswordForm::ClearCard);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_Save, &QPushButton::clicked, this, &TLoginByCardAndPasswordForm::btn_SaveClick);
}

bool TLoginByCardAndPasswordForm::AllisOK() const
{
    return m_controller->AllIsOK();
}

QString TLoginByCardAndPasswordForm::SelectedUserID() const
{
    return m_controller->SelectedUserID();
}

QString TLoginByCardAndPasswordForm::SelectedUserName() const
{
    return m_controller->SelectedUserName();
}

bool TLoginByCardAndPasswordForm::isBusy() const
{
    return m_controller->isBusy();
}

void TLoginByCardAndPasswordForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!m_shown) {
        m_shown = true;
        edt_Card_Info->setFocus();
    }
}

void TLoginByCardAndPasswordForm::appendDigit(QChar digit)
{
    if (isBusy() || edt_Password->text().size() >= PinLength)
        return;
    edt_Password->setText(edt_Password->text() + digit);
}

void TLoginByCardAndPasswordForm::ClearCard()
{
    if (isBusy())
        return;
    m_controller->ClearCard();
    edt_Card_Info->clear();
    edt_User_On_Card->clear();
    edt_Card_Info->setFocus();
}

void TLoginByCardAndPasswordForm::CheckCardInfo()
{
    if (isBusy())
        return;
    edt_User_On_Card->clear();
    edt_Card_Info->selectAll();
    edt_Card_Info->setFocus();
    m_controller->ReadCard(edt_Card_Info->text(), TStaffCardVariant::CardAndPin);
}

void TLoginByCardAndPasswordForm::btn_SaveClick()
{
    m_controller->LoginByCardAndPin(edt_Password->text());
}

void TLoginByCardAndPasswordForm::done(int result)
{
    m_controller->Cancel();
    QDialog::done(result);
}
