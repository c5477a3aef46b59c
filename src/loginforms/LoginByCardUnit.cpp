/*
 * Builds the card-only login form as one column: the card field, the named user, the busy row,
 * then Reset Card, Cancel and Login. The controller link comes from the TCardLoginForm base. Login
 * sends nothing but the card already read.
 */
#include "loginforms/LoginByCardUnit.h"

#include "controls/UFetchingDataForm.h"
#include "login/LoginController.h"
#include "loginforms/LoginFormStyle.h"

#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TLoginByCardForm::TLoginByCardForm(TTerminalScope scope, TLoginController::TCommitLogin commit,
                                   TShowMessageFunc showMessage, QWidget *parent)
    : TCardLoginForm(TStaffCardVariant::CardOnly, QStringLiteral("TLoginByCardForm"), std::move(scope),
                     std::move(commit), std::move(showMessage), parent)
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(28, 24, 28, 24);
    root->setSpacing(14);
    root->setSizeConstraint(QLayout::SetFixedSize);

    buildCardFields(root, 520);
    root->addWidget(edt_Card_Info);
    root->addWidget(edt_User_On_Card);
    ActivityIndicator1 = LoginFormStyle::addBusyRow(root, this);
    makeButtons();
    root->addLayout(LoginFormStyle::commandRow({btn_Reset_Card}, {btn_Cancel, btn_Save}));

    // No extra widgets need disabling during a request, because this form has no keypad.
    connectController({});
}

void TLoginByCardForm::cardRefused()
{
    // A refused card goes through ClearCard, not just a cleared field as in the PIN form.
    ClearCard();
}

void TLoginByCardForm::cardAccepted()
{
    // An accepted card moves the focus to Login.
    btn_Save->setFocus();
}

void TLoginByCardForm::btn_SaveClick()
{
    m_controller->LoginByCard();
}
