/*
 * Builds the PIN login form: a user list and a read-only masked PIN field, filled from an
 * on-screen keypad or the keyboard, with Reset, Cancel and Login. It runs over a TLoginController.
 * The constructor asks for the users, and usersLoaded appends them after a placeholder, so a list
 * index minus one is the row in Users(). Login sends that row and the PIN; pinRejected clears the
 * field and loggedIn accepts. While a request runs, showBusy disables the controls, and
 * appendDigit, backspace and btn_SaveClick also refuse to act. done cancels the controller on
 * every close.
 */
#include "loginforms/LogInNumbersUnit.h"

#include "controls/KeypadStyle.h"
#include "controls/MessagePorts.h"
#include "controls/TouchControlsCommon.h"
#include "controls/UFetchingDataForm.h"
#include "login/LoginController.h"
#include "loginforms/LoginFormStyle.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// The sheet picks out widgets by the object names set in buildLayout and by the command property,
// so those names must stay as they are.
const char LogInNumbersSheet[] = R"(
TLogInNumbersForm { background: #F3F4F6; }
QComboBox#cb_Users {
    font-size: 22px; min-height: 60px; padding: 0px 12px;
    border: 2px solid #6B7280; border-radius: 8px; background: #FFFFFF; color: #111827;
}
QComboBox#cb_Users:disabled { color: #6B7280; background: #E5E7EB; }
QComboBox#cb_Users QAbstractItemView { font-size: 22px; }
QComboBox#cb_Users QAbstractItemView::item { min-height: 56px; }
QLineEdit#edt_Password {
    font-size: 40px; font-weight: 700; min-height: 72px; padding: 0px 12px;
    border: 2px solid #0B3D91; border-radius: 8px; background: #FFFFFF; color: #111827;
    lineedit-password-character: 42;
}
QPushButton[command="true"] {
    font-size: 22px; font-weight: 700; min-width: 104px; min-height: 64px; padding: 0px 8px;
    border-radius: 10px; color: #FFFFFF;
}
QPushButton#btn_Save { background: #15803D; border: 2px solid #15803D; }
QPushButton#btn_Save:pressed { background: #0F5E2C; }
QPushButton#btn_Cancel { background: #4B5563; border: 2px solid #4B5563; }
QPushButton#btn_Reset { background: #B45309; border: 2px solid #B45309; }
QPushButton[command="true"]:disabled { background: #D1D5DB; border-color: #D1D5DB; color: #4B5563; }
)";

// The rows of the user list, tall enough for a fingertip: the style's own rows are some 38 pixels.
class TTouchRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Short rows are raised to 56 pixels and taller ones are left alone: a 30-pixel hint becomes
    // 56, a 60-pixel hint stays 60.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(qMax(size.height(), 56));
        return size;
    }
};

} // namespace

TLogInNumbersForm::TLogInNumbersForm(TTerminalScope scope, TLoginController::TCommitLogin commit,
                                     TShowMessageFunc showMessage, QWidget *parent)
    : QDialog(parent), m_showMessage(MessageFuncOrDefault(showMessage))
{
    setObjectName(QStringLiteral("TLogInNumbersForm"));
    setWindowTitle(QStringLiteral("Log In By Numbers"));
    // A fixed-size form that must be answered: a title and a close button, nothing to minimise or maximise.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    buildLayout();
    setStyleSheet(QString::fromLatin1(LogInNumbersSheet) + KeypadStyle::keySheet());
    // The field reads its mask character from the sheet when the echo mode is set.
    edt_Password->setEchoMode(QLineEdit::Normal);
    edt_Password->setEchoMode(QLineEdit::Password);

    // The filter sits on the dialog and on every control, so a key press reaches eventFilter
    // whichever of them has the focus. The digit buttons exist only after buildLayout has run.
    QList<QWidget *> watched{this, cb_Users, edt_Password, btn_Backspace, btn_Reset, btn_Save, btn_Cancel};
    for (QPushButton *b : std::as_const(btn_Digits))
        watched << b;
    for (QWidget *w : std::as_const(watched))
        w->installEventFilter(this);

    // A failure shows the error icon in the terminal's own box; a sink handed in gets the text alone.
    TMessagePortOptions shown;
    shown.showText = m_showMessage;
    shown.errorsInOwnBox = !showMessage;
    TControllerPorts ports = MessagePorts(this, std::move(shown));
    m_controller = new TLoginController(scope, std::move(commit), std::move(ports), this);
    connect(m_controller, &TLoginController::busyChanged, this, &TLogInNumbersForm::showBusy);
    connect(m_controller, &TLoginController::usersLoaded, this, &TLogInNumbersForm::fillUsers);
    // A refused PIN is cleared, so the next digits start a new entry.
    connect(m_controller, &TLoginController::pinRejected, edt_Password, &QLineEdit::clear);
    connect(m_controller, &TLoginController::loggedIn, this, &QDialog::accept);

    // The load starts after every signal is connected, so even a load that finishes at once
    // reaches fillUsers.
    LoadUsersFromApi();
}

TLogInNumbersForm::~TLogInNumbersForm() = default;

void TLogInNumbersForm::buildLayout()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(28, 28, 28, 24);
    root->setSpacing(16);
    root->setSizeConstraint(QLayout::SetFixedSize);

    cb_Users = new QComboBox(this);
    cb_Users->setObjectName(QStringLiteral("cb_Users"));
    cb_Users->setFont(touchFont(22));
    cb_Users->setMaxVisibleItems(8);
    cb_Users->setItemDelegate(new TTouchRowDelegate(cb_Users));
    root->addWidget(cb_Users);
    // Picking a user moves the focus on to the PIN field.
    connect(cb_Users, &QComboBox::activated, this, [this] { edt_Password->setFocus(); });

    auto *pinRow = new QHBoxLayout;
    pinRow->setSpacing(12);
    edt_Password = new QLineEdit(this);
    edt_Password->setObjectName(QStringLiteral("edt_Password"));
    edt_Password->setEchoMode(QLineEdit::Password);
    edt_Password->setMaxLength(PinLength);
    // Being read-only, the field cannot be typed into directly. Digits arrive only through
    // appendDigit, from the keypad or from eventFilter, and that is where the length limit and the
    // busy check are applied.
    edt_Password->setReadOnly(true);
    edt_Password->setAlignment(Qt::AlignCenter);
    edt_Password->setFont(touchFont(40, true));
    edt_Password->setContextMenuPolicy(Qt::NoContextMenu);
    pinRow->addWidget(edt_Password, 1);
    btn_Backspace = LoginFormStyle::button(QStringLiteral("<"), "keypad", QStringLiteral("btn_Backspace"), this);
    pinRow->addWidget(btn_Backspace);
    root->addLayout(pinRow);
    connect(btn_Backspace, &QPushButton::clicked, this, [this] { backspace(); });

    auto *keypad = new QGridLayout;
    keypad->setSpacing(12);
    // Same phone-style grid as the change-PIN form: 7 goes to row (7−1)/3 = 2, column 0, and 0
    // goes to row 3, column 1.
    for (int digit = 0; digit <= 9; ++digit) {
        QPushButton *b =
            LoginFormStyle::button(QString::number(digit), "keypad", QStringLiteral("btn_%1").arg(digit), this);
        btn_Digits << b;
        connect(b, &QPushButton::clicked, this, [this, digit] { appendDigit(QChar(u'0' + digit)); });
        if (digit == 0)
            keypad->addWidget(b, 3, 1);
        else
            keypad->addWidget(b, (digit - 1) / 3, (digit - 1) % 3);
    }
    root->addLayout(keypad);

    ActivityIndicator1 = LoginFormStyle::addBusyRow(root, this);

    btn_Reset = LoginFormStyle::button(QStringLiteral("Reset"), "command", QStringLiteral("btn_Reset"), this);
    btn_Cancel = LoginFormStyle::button(QStringLiteral("Cancel"), "command", QStringLiteral("btn_Cancel"), this);
    btn_Save = LoginFormStyle::button(QStringLiteral("Login"), "command", QStringLiteral("btn_Save"), this);
    root->addLayout(LoginFormStyle::commandRow({btn_Reset, btn_Cancel, btn_Save}));
    // Reset clears only the PIN; the chosen user stays selected.
    connect(btn_Reset, &QPushButton::clicked, this, [this] { edt_Password->clear(); });
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_Save, &QPushButton::clicked, this, &TLogInNumbersForm::btn_SaveClick);
}

const std::optional<TPosUsersDataSet> &TLogInNumbersForm::UsersCDS() const
{
    return m_controller->Users();
}

bool TLogInNumbersForm::isBusy() const
{
    return m_controller->isBusy();
}

void TLogInNumbersForm::showBusy(bool busy)
{
    // Cancel is disabled as well, but the window's close button and Escape still reach done while
    // a request runs.
    ActivityIndicator1->setVisible(busy);
    for (QPushButton *b : std::as_const(btn_Digits))
        b->setEnabled(!busy);
    btn_Backspace->setEnabled(!busy);
    btn_Reset->setEnabled(!busy);
    cb_Users->setEnabled(!busy);
    btn_Save->setEnabled(!busy);
    btn_Cancel->setEnabled(!busy);
}

void TLogInNumbersForm::LoadUsersFromApi()
{
    // The placeholder is put in before the load, so fillUsers appends after it and the
    // index-minus-one mapping holds.
    cb_Users->clear();
    cb_Users->addItem(QStringLiteral("Choose User..."));
    cb_Users->setCurrentIndex(0);
    m_controller->LoadUsers();
}

void TLogInNumbersForm::fillUsers()
{
    // Nothing is cleared here, so repeated loads depend on LoadUsersFromApi's clear to avoid
    // duplicates.
    for (const TPosUserRow &u : *m_controller->Users())
        cb_Users->addItem(u.User_Name);
}

void TLogInNumbersForm::appendDigit(QChar digit)
{
    // A full PIN ignores further digits: with "1234" typed, a fifth digit is dropped.
    if (isBusy() || edt_Password->text().size() >= PinLength)
        return;
    edt_Password->setText(edt_Password->text() + digit);
}

void TLogInNumbersForm::backspace()
{
    if (isBusy())
        return;
    const QString pin = edt_Password->text();
    if (!pin.isEmpty())
        edt_Password->setText(pin.left(pin.size() - 1));
}

void TLogInNumbersForm::btn_SaveClick()
{
    if (isBusy())
        return;
    // The placeholder index 0 is sent as row −1. LUserId and LUserName are copied from the
    // controller right after Login returns.
    m_controller->Login(cb_Users->currentIndex() - 1, edt_Password->text());
    LUserId = m_controller->LUserId();
    LUserName = m_controller->LUserName();
}

void TLogInNumbersForm::done(int result)
{
    m_controller->Cancel();
    QDialog::done(result);
}

bool TLogInNumbersForm::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses are handled here; every other event passes through unchanged.
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    // Keys held with Ctrl, Alt or Meta are passed on so shortcuts still work; Shift is not
    // excluded.
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return QDialog::eventFilter(watched, event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // The key goes through click(), which does nothing on a disabled button, so keys respect
        // the busy state just as taps do.
        btn_Save->click();
        return true;
    case Qt::Key_Backspace:
        btn_Backspace->click();
        return true;
    default:
        break;
    }
    const QString text = key->text();
    // The digit is taken from the key's text, so both the main row and the numeric pad work, for
    // example "7" appends 7; any other key is passed on.
    if (text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9') {
        appendDigit(text.at(0));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
