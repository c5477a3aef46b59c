/*
 * Builds a manager-approval reason dialog by adding a user combo, a read-only PIN field fed by an
 * on-screen keypad, and a Reset button to the base dialog's side column. A
 * TManagerApprovalController does the work. LoadUsers fills the combo through usersLoaded, and
 * Confirm hands the controller the chosen user, PIN and reason. Its approved signal copies the
 * approver and reason into the dialog and accepts, while pinRejected clears the PIN. Every close
 * goes through done, which cancels the controller first.
 */
#include "loginforms/ReasonWithCobmoAndPasswordUnit.h"

#include "controls/BusyWidgets.h"
#include "login/ManagerApprovalController.h"
#include "login/ReasonsController.h"
#include "loginforms/LoginFormStyle.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TReasonWithCobmoAndPasswordForm::TReasonWithCobmoAndPasswordForm(const TTerminalScope &scope,
                                                                 const QString &Needed_Role,
                                                                 const QString &Reason_Category, QWidget *parent)
    : TReasonDialog(scope, Reason_Category, TReasonsController::ManagerLoadError,
                    QStringLiteral("TReasonWithCobmoAndPasswordForm"), QStringLiteral("Confirm"),
                    QStringLiteral("btn_Confirm"), parent)
{
    setWindowTitle(QStringLiteral("Please Provide Reason"));

    auto *heading = new QLabel(QStringLiteral("Manager Password"), this);
    heading->setProperty("heading", true);
    side()->addWidget(heading);
    cb_Users = new QComboBox(this);
    cb_Users->setObjectName(QStringLiteral("cb_Users"));
    cb_Users->setMaxVisibleItems(8);
    // The placeholder sits at index 0, so a combo index minus one is a position in the
    // controller's user list, and the placeholder itself becomes -1.
    cb_Users->addItem(QStringLiteral("Choose User..."));
    side()->addWidget(cb_Users);
    auto *pinRow = new QHBoxLayout;
    pinRow->setSpacing(10);
    edt_Password = LoginFormStyle::field(QStringLiteral("edt_Password"), true, this);
    edt_Password->setMaxLength(PinLength);
    // Typing is blocked so digits arrive only through appendDigit, which enforces PinLength and
    // the busy check.
    edt_Password->setReadOnly(true);
    edt_Password->setAlignment(Qt::AlignCenter);
    pinRow->addWidget(edt_Password, 1);
    btn_Reset = LoginFormStyle::button(QStringLiteral("Reset"), "command", QStringLiteral("btn_Reset"), this);
    pinRow->addWidget(btn_Reset);
    side()->addLayout(pinRow);
    side()->addWidget(LoginFormStyle::keypad(this, btn_Digits, [this](QChar d) { appendDigit(d); }));
    side()->addStretch(1);
    applyStyle();

    m_controller = new TManagerApprovalController(scope, Needed_Role, TApproverMethod::Pin, ports(), this);
    // While the controller's guard is busy the combo and Reset are disabled, and the loop below
    // disables each keypad digit the same way.
    busy()->watch(m_controller->guard()).disable({cb_Users, btn_Reset});
    for (QPushButton *b : std::as_const(btn_Digits))
        busy()->disable({b});
    connect(m_controller, &TManagerApprovalController::usersLoaded, this, &TReasonWithCobmoAndPasswordForm::fillUsers);
    connect(m_controller, &TManagerApprovalController::pinRejected, edt_Password, &QLineEdit::clear);
    connect(m_controller, &TManagerApprovalController::approved, this, [this] {
        // The approver the PIN was checked for, not whatever the list shows once the check is back.
        AuthorizedUser = m_controller->AuthorizedUser();
        AuthorizedUserId = m_controller->AuthorizedUserId();
        ChosenReason = m_controller->ChosenReason();
        accept();
    });
    connect(btn_Reset, &QPushButton::clicked, edt_Password, &QLineEdit::clear);
    // Users are requested only after every connection is made, so a usersLoaded emitted during the
    // call still reaches fillUsers.
    m_controller->LoadUsers();
}

QString TReasonWithCobmoAndPasswordForm::Needed_Role() const
{
    return m_controller->Needed_Role();
}

void TReasonWithCobmoAndPasswordForm::fillUsers()
{
    // The list is rebuilt with the placeholder first again, keeping the index-minus-one mapping,
    // and the selection returns to "Choose User...".
    cb_Users->clear();
    cb_Users->addItem(QStringLiteral("Choose User..."));
    for (const TPosUserRow &u : *m_controller->Users())
        cb_Users->addItem(u.User_Name);
    cb_Users->setCurrentIndex(0);
}

void TReasonWithCobmoAndPasswordForm::appendDigit(QChar digit)
{
    // With PinLength 4 and "1234" already entered, a fifth digit is dropped.
    if (isBusy() || edt_Password->text().size() >= PinLength)
        return;
    edt_Password->setText(edt_Password->text() + digit);
}

void TReasonWithCobmoAndPasswordForm::btn_ConfirmClick()
{
    if (isBusy())
        return;
    // Index 0 (no user chosen) is passed as -1. The result comes back later through approved or
    // pinRejected rather than from this call.
    m_controller->ConfirmPin(cb_Users->currentIndex() - 1, edt_Password->text(), haveReasons(), currentReason());
}

void TReasonWithCobmoAndPasswordForm::done(int result)
{
    // Accept, reject and Esc all end here, so a pending controller request is cancelled before the
    // dialog closes.
    m_controller->Cancel();
    TReasonDialog::done(result);
}
