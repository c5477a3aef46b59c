/*
 * Builds the PIN change dialog: two masked fields of up to PinLength digits, a digit keypad, a "<"
 * beside each field, and Reset, Cancel and Confirm, all over a TChangePasswordController that
 * checks and sends the new PIN. The keypad and both "<" buttons write into m_focused, which the
 * event filter sets when either field takes the focus and focusField sets when the form moves it.
 * Confirm, or Enter in either field, passes both texts to the controller. Its busyChanged drives
 * showBusy and its passwordChanged accepts the dialog. Accept, reject and Escape all reach done,
 * which cancels the controller before the dialog closes.
 */
#include "loginforms/ChangePasswordUnit.h"

#include "controls/KeypadStyle.h"
#include "controls/MessagePorts.h"
#include "controls/TouchControlsCommon.h"
#include "controls/UFetchingDataForm.h"
#include "controls/UPosTouchKeyboard.h"
#include "login/ChangePasswordController.h"
#include "loginforms/LoginFormStyle.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// The sheet picks out widgets by the object names and the caption, pin and command dynamic
// properties that buildLayout sets, so renaming a widget or dropping a property loses its style;
// the keypad keys' rules are appended from KeypadStyle in the constructor.
const char ChangePasswordSheet[] = R"(
TChangePasswordForm { background: #F3F4F6; }
QLabel[caption="true"] { font-size: 20px; font-weight: 600; color: #111827; }
QLineEdit[pin="true"] {
    font-size: 36px; font-weight: 700; min-height: 64px; min-width: 220px; padding: 0px 12px;
    border: 2px solid #0B3D91; border-radius: 8px; background: palette(window); color: #111827;
    lineedit-password-character: 42;
}
QLineEdit[pin="true"]:focus { background: #FDE047; }
QPushButton[command="true"] {
    font-size: 22px; font-weight: 700; min-width: 120px; min-height: 64px; padding: 0px 8px;
    border-radius: 10px; color: #FFFFFF;
}
QPushButton#btn_Save { background: #15803D; border: 2px solid #15803D; }
QPushButton#btn_Save:pressed { background: #0F5E2C; }
QPushButton#btn_Cancel { background: #4B5563; border: 2px solid #4B5563; }
QPushButton#btn_Reset { background: #B45309; border: 2px solid #B45309; }
QPushButton[command="true"]:disabled { background: #D1D5DB; border-color: #D1D5DB; color: #4B5563; }
)";

} // namespace

TChangePasswordForm::TChangePasswordForm(TTerminalScope scope, TShowMessageFunc showMessage, QWidget *parent)
    : QDialog(parent), m_showMessage(MessageFuncOrDefault(showMessage))
{
    setObjectName(QString::fromLatin1(staticMetaObject.className()));
    setWindowTitle(QStringLiteral("Change Password Form"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    buildLayout();
    setStyleSheet(QString::fromLatin1(ChangePasswordSheet) + KeypadStyle::keySheet());
    // The fields read their mask character from the sheet when the echo mode is set.
    for (QLineEdit *field : {edt_Password1, edt_Password2}) {
        field->setEchoMode(QLineEdit::Normal);
        field->setEchoMode(QLineEdit::Password);
        // The dialog filters both fields' events: a focus-in records the field the keypad writes
        // to, and Enter or Return confirms.
        field->installEventFilter(this);
    }

    TMessagePortOptions shown;
    shown.showText = m_showMessage;
    TControllerPorts ports = MessagePorts(this, std::move(shown));
    // The controller is a child of the dialog, so it is destroyed with it, and its messages go out
    // through the ports built on m_showMessage.
    m_controller = new TChangePasswordController(std::move(scope), std::move(ports), this);
    connect(m_controller, &TChangePasswordController::busyChanged, this, &TChangePasswordForm::showBusy);
    // Only the controller's passwordChanged accepts the dialog; btn_SaveClick never closes it
    // itself, so a refused or failed change leaves the dialog open.
    connect(m_controller, &TChangePasswordController::passwordChanged, this, &QDialog::accept);
}

TChangePasswordForm::~TChangePasswordForm() = default;

void TChangePasswordForm::buildLayout()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(28, 24, 28, 24);
    root->setSpacing(14);
    // SetFixedSize holds the dialog at the size its layout asks for, so the touch layout cannot be
    // stretched or squeezed.
    root->setSizeConstraint(QLayout::SetFixedSize);

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(12);
    fields->setVerticalSpacing(12);
    // Builds one row: caption in column 0, field in column 1, its "<" in column 2. The label,
    // field and button are written through the references, which sets the members. The validator's
    // limit of four digits is written out separately from PinLength, so both must be changed
    // together.
    auto addField = [&](int row, const QString &caption, const QString &name, const QString &backName, QLabel *&label,
                        QLineEdit *&field, QPushButton *&back) {
        label = new QLabel(caption, this);
        label->setObjectName(name + QStringLiteral("_Caption"));
        label->setProperty("caption", true);
        field = new QLineEdit(this);
        field->setObjectName(name);
        field->setProperty("pin", true);
        field->setMaxLength(PinLength);
        field->setAlignment(Qt::AlignCenter);
        field->setFont(touchFont(36, true));
        field->setContextMenuPolicy(Qt::NoContextMenu);
        field->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,4}")), field));
        label->setBuddy(field);
        back = LoginFormStyle::button(QStringLiteral("<"), "keypad", backName, this);
        fields->addWidget(label, row, 0);
        fields->addWidget(field, row, 1);
        fields->addWidget(back, row, 2);
        connect(back, &QPushButton::clicked, this, [this] { backspace(); });
    };
    addField(0, QStringLiteral("The New Password:"), QStringLiteral("edt_Password1"), QStringLiteral("btn_Back1"),
             lbl_Password1, edt_Password1, btn_Back1);
    addField(1, QStringLiteral("Confirm New Password:"), QStringLiteral("edt_Password2"), QStringLiteral("btn_Back2"),
             lbl_Password2, edt_Password2, btn_Back2);
    // Only the field column stretches, so the captions and "<" buttons keep their natural width.
    fields->setColumnStretch(1, 1);
    root->addLayout(fields);

    auto *keypad = new QGridLayout;
    keypad->setSpacing(12);
    // Digits 1 to 9 fill rows 0 to 2 like a phone keypad, for example 5 goes to row (5−1)/3 = 1,
    // column (5−1)%3 = 1, and 0 sits alone at row 3, column 1, under 8.
    for (int digit = 0; digit <= 9; ++digit) {
        QPushButton *b =
            LoginFormStyle::button(QString::number(digit), "keypad", QStringLiteral("btn_%1").arg(digit), this);
        btn_Digits << b;
        // The digit is captured by value, so each button appends its own character; u'0' + digit
        // gives '0' to '9'.
        connect(b, &QPushButton::clicked, this, [this, digit] { appendDigit(QChar(u'0' + digit)); });
        if (digit == 0)
            keypad->addWidget(b, 3, 1);
        else
            keypad->addWidget(b, (digit - 1) / 3, (digit - 1) % 3);
    }
    auto *keypadRow = new QHBoxLayout;
    keypadRow->addStretch(1);
    keypadRow->addLayout(keypad);
    keypadRow->addStretch(1);
    root->addLayout(keypadRow);
    // A tap on a PIN field chooses the field the digits go to: no on-screen keyboard opens over the keys.
    for (QLineEdit *field : {edt_Password1, edt_Password2})
        SetTypedByKeypad(field, btn_Digits.at(1));

    ActivityIndicator1 = LoginFormStyle::addBusyRow(root, this);

    btn_Reset = LoginFormStyle::button(QStringLiteral("Reset"), "command", QStringLiteral("btn_Reset"), this);
    btn_Cancel = LoginFormStyle::button(QStringLiteral("Cancel"), "command", QStringLiteral("btn_Cancel"), this);
    btn_Save = LoginFormStyle::button(QStringLiteral("Confirm"), "command", QStringLiteral("btn_Save"), this);
    root->addLayout(LoginFormStyle::commandRow({btn_Reset, btn_Cancel, btn_Save}));
    connect(btn_Reset, &QPushButton::clicked, this, &TChangePasswordForm::btn_ResetClick);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_Save, &QPushButton::clicked, this, &TChangePasswordForm::btn_SaveClick);
    // The first field is the keypad's target from the start, before any focus event has arrived.
    m_focused = edt_Password1;
}

bool TChangePasswordForm::isBusy() const
{
    return m_controller->isBusy();
}

// Each showing starts with both fields empty and the first one focused, so a dialog that is shown
// again shows no digits from the time before.
void TChangePasswordForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    edt_Password1->clear();
    edt_Password2->clear();
    focusField(edt_Password1);
}

// Only Confirm and the indicator follow the busy state; the fields, keypad, Reset and Cancel stay
// usable while a request runs.
void TChangePasswordForm::showBusy(bool busy)
{
    ActivityIndicator1->setVisible(busy);
    btn_Save->setEnabled(!busy);
}

// The cursor goes to the end of the text so that later digits are appended.
void TChangePasswordForm::focusField(QLineEdit *field)
{
    m_focused = field;
    field->setFocus(Qt::OtherFocusReason);
    field->setCursorPosition(int(field->text().size()));
}

void TChangePasswordForm::appendDigit(QChar digit)
{
    // If m_focused is null, for example after the field it pointed to was destroyed, the first
    // field is used.
    QLineEdit *field = m_focused ? m_focused.data() : edt_Password1;
    // A full field takes no more digits: "1234" stays "1234". The focus is put back either way, so
    // the field keeps its highlight after a keypad tap.
    if (field->text().size() < PinLength)
        field->setText(field->text() + digit);
    focusField(field);
}

void TChangePasswordForm::backspace()
{
    // Removes the last digit, so "123" becomes "12"; an empty field stays empty but still gets the
    // focus back.
    QLineEdit *field = m_focused ? m_focused.data() : edt_Password1;
    const QString text = field->text();
    if (!text.isEmpty())
        field->setText(text.left(text.size() - 1));
    focusField(field);
}

void TChangePasswordForm::btn_ResetClick()
{
    edt_Password1->clear();
    edt_Password2->clear();
    focusField(edt_Password1);
}

void TChangePasswordForm::btn_SaveClick()
{
    // Enter calls this slot directly, so the check on Confirm's enabled state is what stops a
    // second request while one is running.
    if (!btn_Save->isEnabled())
        return;
    m_controller->Confirm(edt_Password1->text(), edt_Password2->text());
}

void TChangePasswordForm::done(int result)
{
    // The controller is cancelled first on every way of closing, so a late answer cannot act on a
    // closed dialog.
    m_controller->Cancel();
    QDialog::done(result);
}

bool TChangePasswordForm::eventFilter(QObject *watched, QEvent *event)
{
    // Focus-in events from the two fields only update m_focused and are still passed on; an Enter
    // or Return in a field confirms and is swallowed, so it goes no further.
    if (event->type() == QEvent::FocusIn && (watched == edt_Password1 || watched == edt_Password2)) {
        m_focused = static_cast<QLineEdit *>(watched);
    } else if (event->type() == QEvent::KeyPress && (watched == edt_Password1 || watched == edt_Password2)) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            btn_SaveClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
