/*
 * Builds the add-reason dialog, attaches the on-screen keyboard to its one field and hands the
 * typed text to a TAddReasonController. The controller's request guard drives showBusy, and its
 * reasonAdded signal accepts the dialog. Any way of closing cancels the controller's request
 * first.
 */
#include "loginforms/AddNewReasonUnit.h"

#include "controls/MessagePorts.h"
#include "controls/UPosTouchKeyboard.h"
#include "login/ReasonsController.h"
#include "loginforms/LoginFormStyle.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TAddNewReasonForm::TAddNewReasonForm(const TTerminalScope &scope, const QString &Reason_Category,
                                     TTouchKeyboard *keyboard, QWidget *parent)
    : QDialog(parent), m_category(Reason_Category), m_keyboard(keyboard)
{
    setObjectName(QStringLiteral("TAddNewReasonForm"));
    setWindowTitle(QStringLiteral("Add New Reason"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(28, 24, 28, 24);
    root->setSpacing(14);
    root->setSizeConstraint(QLayout::SetFixedSize);
    auto *heading = new QLabel(Reason_Category, this);
    heading->setProperty("heading", true);
    root->addWidget(heading);
    root->addWidget(new QLabel(QStringLiteral("Reason:"), this));
    edt_Reason = LoginFormStyle::field(QStringLiteral("edt_Reason"), false, this);
    edt_Reason->setMinimumWidth(560);
    // Text beyond 250 characters cannot be typed.
    edt_Reason->setMaxLength(250);
    root->addWidget(edt_Reason);
    auto *commands = new QHBoxLayout;
    commands->setSpacing(12);
    btn_Cancel = LoginFormStyle::button(QStringLiteral("Cancel"), "command", QStringLiteral("btn_Cancel"), this);
    btn_Confirm = LoginFormStyle::button(QStringLiteral("Confirm"), "command", QStringLiteral("btn_Confirm"), this);
    commands->addStretch(1);
    commands->addWidget(btn_Cancel);
    commands->addWidget(btn_Confirm);
    root->addLayout(commands);
    LoginFormStyle::apply(this);

    // Attached here and detached in the destructor; through the QPointer both are skipped once the
    // keyboard is gone.
    if (m_keyboard)
        m_keyboard->Attach(edt_Reason, windowTitle());

    TControllerPorts ports = MessagePorts(this);
    // A child of the dialog, so the controller is destroyed with it.
    m_controller = new TAddReasonController(scope, Reason_Category, std::move(ports), this);
    connect(m_controller->guard(), &TAsyncRequestGuard::busyChanged, this, &TAddNewReasonForm::showBusy);
    connect(m_controller, &TAddReasonController::reasonAdded, this, &QDialog::accept);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_Confirm, &QPushButton::clicked, this, &TAddNewReasonForm::btn_ConfirmClick);
    connect(edt_Reason, &QLineEdit::returnPressed, this, &TAddNewReasonForm::btn_ConfirmClick);
}

TAddNewReasonForm::~TAddNewReasonForm()
{
    if (m_keyboard)
        m_keyboard->Detach(edt_Reason);
    // Restores the wait cursor if the dialog is destroyed while still busy.
    showBusy(false);
}

void TAddNewReasonForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    edt_Reason->setFocus();
}

void TAddNewReasonForm::showBusy(bool busy)
{
    edt_Reason->setEnabled(!busy);
    btn_Confirm->setEnabled(!busy);
    btn_Cancel->setEnabled(!busy);
    // m_waitCursor sets the override cursor at most once and restores it only when it was set,
    // because each setOverrideCursor needs its own restoreOverrideCursor; repeated busy or idle
    // calls change nothing.
    if (busy && !m_waitCursor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_waitCursor = true;
    } else if (!busy && m_waitCursor) {
        QApplication::restoreOverrideCursor();
        m_waitCursor = false;
    }
}

void TAddNewReasonForm::btn_ConfirmClick()
{
    m_controller->AddReason(edt_Reason->text());
}

void TAddNewReasonForm::done(int result)
{
    // Reached by accept, by reject and by Escape alike, so the request in flight is cancelled and
    // the cursor restored before the dialog closes.
    m_controller->Cancel();
    showBusy(false);
    QDialog::done(result);
}
