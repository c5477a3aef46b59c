#include "loginforms/LoginByCardUnit.h"

#include "controls/BusyWidgets.h"
#include "controls/UFetchingDataForm.h"
#include "data/DataUnit1.h"
#include "login/LoginController.h"
#include "login/LoginState.h"
#include "loginforms/LoginFormStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TLoginByCardForm::TLoginByCardForm(TDataModule1 *dataModule, TShowMessageFunc showMessage, QWidget *parent)
    : QDialog(parent), m_dataModule(dataModule), m_showMessage(MessageFuncOrDefault(showMessage))
{
    setObjectName(QStringLiteral("TLoginByCardForm"));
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
        .disable({edt_Card_Info, btn_Save, btn_Reset_Card})
        .indicate(ActivityIndicator1);
    connect(m_busy, &TBusyWidgets::busyChanged, this, [this](bool busy) {
        if (!busy && !m_controller->AllIsOK())
            edt_Card_Info->setFocus();
    });
    connect(m_controller, &TLoginController::cardRefused, this, &TLoginByCardForm::ClearCard);
    connect(m_controller, &TLoginController::cardUserShown, edt_User_On_Card, &QLineEdit::setText);
    connect(m_controller, &TLoginController::cardAccepted, this, [this] { btn_Save->setFocus(); });
    connect(m_controller, &TLoginController::loggedIn, this, &QDialog::accept);
}

TLoginByCardForm::~TLoginByCardForm() = default;

void TLoginByCardForm::buildLayout()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(28, 24, 28, 24);
    root->setSpacing(14);
    root->setSizeConstraint(QLayout::SetFixedSize);

    auto *heading = new QLabel(QStringLiteral("Swipe Your Card"), this);
    heading->setProperty("heading", true);
    root->addWidget(heading);

    edt_Card_Info = LoginFormStyle::field(QStringLiteral("edt_Card_Info"), true, this);
    edt_Card_Info->setMinimumWidth(520);
    // A reader's text is far shorter; a longer one is not a card.
    edt_Card_Info->setMaxLength(512);
    root->addWidget(edt_Card_Info);
    connect(edt_Card_Info, &QLineEdit::returnPressed, this, &TLoginByCardForm::CheckCardInfo);

    edt_User_On_Card = LoginFormStyle::field(QStringLiteral("edt_User_On_Card"), false, this);
    edt_User_On_Card->setReadOnly(true);
    edt_User_On_Card->setFocusPolicy(Qt::NoFocus);
    edt_User_On_Card->setPlaceholderText(QStringLiteral("User On Card"));
    root->addWidget(edt_User_On_Card);

    ActivityIndicator1 = LoginFormStyle::addBusyRow(root, this);

    btn_Reset_Card = LoginFormStyle::button(QStringLiteral("Clear"), "command", QStringLiteral("btn_Reset_Card"), this);
    btn_Cancel = LoginFormStyle::button(QStringLiteral("Cancel"), "command", QStringLiteral("btn_Cancel"), this);
    btn_Save = LoginFormStyle::button(QStringLiteral("Login"), "command", QStringLiteral("btn_Save"), this);
    root->addLayout(LoginFormStyle::commandRow({btn_Reset_Card}, {btn_Cancel, btn_Save}));
    connect(btn_Reset_Card, &QPushButton::clicked, this, &TLoginByCardForm::ClearCard);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_Save, &QPushButton::clicked, this, &TLoginByCardForm::btn_SaveClick);
}

bool TLoginByCardForm::FAllIsOK() const
{
    return m_controller->AllIsOK();
}

QString TLoginByCardForm::FSelectedUserID() const
{
    return m_controller->SelectedUserID();
}

QString TLoginByCardForm::FSelectedUserName() const
{
    return m_controller->SelectedUserName();
}

bool TLoginByCardForm::isBusy() const
{
    return m_controller->isBusy();
}

void TLoginByCardForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only when the form first appears: a message box closing over it must not wipe the card just read.
    if (!m_shown) {
        m_shown = true;
        ClearCard();
    }
}

void TLoginByCardForm::ClearCard()
{
    if (isBusy())
        return;
    m_controller->ClearCard();
    edt_Card_Info->clear();
    edt_User_On_Card->clear();
    edt_Card_Info->setFocus();
}

void TLoginByCardForm::CheckCardInfo()
{
    if (isBusy())
        return;
    edt_User_On_Card->clear();
    m_controller->ReadCard(edt_Card_Info->text(), TStaffCardVariant::CardOnly);
}

void TLoginByCardForm::btn_SaveClick()
{
    m_controller->LoginByCard();
}

void TLoginByCardForm::done(int result)
{
    m_controller->Cancel();
    QDialog::done(result);
}
