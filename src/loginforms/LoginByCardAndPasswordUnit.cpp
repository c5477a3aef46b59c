/*
 * Builds the card-and-PIN login form on the shared card-login base, which supplies the card
 * fields, the command buttons and the controller link. This file adds the masked PIN field, the
 * on-screen keypad and Reset. Digits reach the PIN only through appendDigit, which caps it at
 * PinLength. Login hands the PIN to the controller. The controller's answers come back as card
 * focus moves and as a cleared PIN when the PIN is rejected.
 */
#include "loginforms/LoginByCardAndPasswordUnit.h"

#include "login/LoginController.h"
#include "loginforms/LoginFormStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TLoginByCardAndPasswordForm::TLoginByCardAndPasswordForm(TTerminalScope scope, TLoginController::TCommitLogin commit,
                                                         TShowMessageFunc showMessage, QWidget *parent)
    : TCardLoginForm(TStaffCardVariant::CardAndPin, QStringLiteral("TLoginByCardAndPasswordForm"), std::move(scope),
                     std::move(commit), std::move(showMessage), parent)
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
    // The card row and the command row below use the widgets these two calls provide, so both
    // calls must come before them.
    buildCardFields(fields, 360);
    makeButtons();
    auto *cardRow = new QHBoxLayout;
    cardRow->setSpacing(10);
    cardRow->addWidget(edt_Card_Info, 1);
    cardRow->addWidget(btn_Reset_Card);
    fields->addLayout(cardRow);
    fields->addWidget(edt_User_On_Card);

    auto *pinLabel = new QLabel(QStringLiteral("PIN"), this);
    fields->addWidget(pinLabel);
    edt_Password = LoginFormStyle::field(QStringLiteral("edt_Password"), true, this);
    edt_Password->setMaxLength(PinLength);
    // The field is read-only, so the PIN changes only through the keypad, Reset and pinRejected.
    edt_Password->setReadOnly(true);
    edt_Password->setAlignment(Qt::AlignCenter);
    fields->addWidget(edt_Password);

    ActivityIndicator1 = LoginFormStyle::addBusyRow(fields, this);
    fields->addStretch(1);

    // Every key press goes through appendDigit, where the busy check and the length cap live.
    columns->addWidget(LoginFormStyle::keypad(this, btn_Digits, [this](QChar d) { appendDigit(d); }));

    btn_Reset = LoginFormStyle::button(QStringLiteral("Reset"), "command", QStringLiteral("btn_Reset"), this);
    root->addLayout(LoginFormStyle::commandRow({btn_Reset}, {btn_Cancel, btn_Save}));
    // Reset empties only the PIN. The card and its named user stay.
    connect(btn_Reset, &QPushButton::clicked, edt_Password, &QLineEdit::clear);

    // Reset and all ten digit keys join the widgets disabled while a request runs, so the PIN
    // cannot change during the check.
    QList<QWidget *> alsoBusy{btn_Reset};
    for (QPushButton *b : std::as_const(btn_Digits))
        alsoBusy << b;
    connectController(alsoBusy);
    // A rejected PIN empties the field. Without this, four digits would stay and appendDigit would
    // refuse every further key.
    connect(m_controller, &TLoginController::pinRejected, edt_Password, &QLineEdit::clear);
}

void TLoginByCardAndPasswordForm::cardRefused()
{
    // Only the text goes: the field is ready for the next swipe.
    edt_Card_Info->clear();
    edt_Card_Info->setFocus();
}

void TLoginByCardAndPasswordForm::cardAccepted()
{
    // Once the card is taken, the focus leaves the card field for the PIN.
    edt_Password->setFocus();
}

void TLoginByCardAndPasswordForm::appendDigit(QChar digit)
{
    // A press is ignored while busy or once PinLength digits are held. With "1234" shown, a fifth
    // key leaves the text as it is.
    if (isBusy() || edt_Password->text().size() >= PinLength)
        return;
    edt_Password->setText(edt_Password->text() + digit);
}

void TLoginByCardAndPasswordForm::btn_SaveClick()
{
    // The PIN is sent as it stands, even when shorter than PinLength or empty.
    m_controller->LoginByCardAndPin(edt_Password->text());
}
