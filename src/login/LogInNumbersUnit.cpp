/*
 * A modal dialog that logs in a user chosen from a combo box with a 4-digit PIN typed on an
 * on-screen keypad or the keyboard. Building it starts loading the restaurant's users. Login
 * checks the chosen row locally, asks the back office to validate the PIN, then loads that user's
 * roles. Only when both answers are good does it write the user, the name and the roles into the
 * data module and accept. FBusy disables the inputs while a request runs, and FClosed, set in
 * done(), makes every late answer return without touching the form.
 */
#include "login/LogInNumbersUnit.h"

#include "api/CorvaneApiHelpers.h"
#include "controls/TouchControlsCommon.h"
#include "controls/UFetchingDataForm.h"
#include "data/DataUnit1.h"
#include "login/RolesUnit.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QPushButton>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcLogin, "pelvoro.login")

namespace {

// Keypad and command buttons are matched by the dynamic property makeButton sets, not by their
// class; the buttons themselves are matched by object name.
const char FormStyleSheet[] = R"(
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
QPushButton[keypad="true"] {
    font-size: 32px; font-weight: 700; min-width: 104px; min-height: 76px; padding: 0px;
    border: 2px solid #9CA3AF; border-radius: 10px; background: #FFFFFF; color: #111827;
}
QPushButton[keypad="true"]:pressed { background: #DBEAFE; border-color: #0B3D91; }
QPushButton[keypad="true"]:disabled { background: #E5E7EB; border-color: #D1D5DB; color: #9CA3AF; }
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

// `kind` becomes a true dynamic property that the sheet's [keypad="true"] and [command="true"]
// selectors match. With no focus and no auto-default, a button never takes Enter or keys away from
// the widget that has focus, so those keys reach eventFilter.
QPushButton *makeButton(const QString &caption, const char *kind, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setProperty(kind, true);
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace

// A null data module falls back to the global DataModule1, and a missing message function is
// replaced by MessageFuncOrDefault.
TLogInNumbersForm::TLogInNumbersForm(TDataModule1 *dataModule, TShowMessageFunc showMessage, QWidget *parent)
    : QDialog(parent), FDataModule(dataModule ? dataModule : DataModule1),
      FShowMessage(MessageFuncOrDefault(showMessage))
{
    setObjectName(QStringLiteral("TLogInNumbersForm"));
    setWindowTitle(QStringLiteral("Log In By Numbers"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    buildLayout();
    setStyleSheet(QString::fromLatin1(FormStyleSheet));
    // The field reads its mask character from the sheet when the echo mode is set.
    edt_Password->setEchoMode(QLineEdit::Normal);
    edt_Password->setEchoMode(QLineEdit::Password);

    // Every widget that can hold focus, each digit button included, gets the filter, so a key
    // press reaches eventFilter whichever of them has focus.
    QList<QWidget *> watched{this, cb_Users, edt_Password, btn_Backspace, btn_Reset, btn_Save, btn_Cancel};
    for (QPushButton *b : std::as_const(btn_Digits))
        watched << b;
    for (QWidget *w : std::as_const(watched))
        w->installEventFilter(this);

    // Loading starts here, so the form is busy, with its inputs disabled, from the moment it is
    // built until the users arrive.
    LoadUsersFromApi();
}

TLogInNumbersForm::~TLogInNumbersForm() = default;

void TLogInNumbersForm::buildLayout()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(28, 28, 28, 24);
    root->setSpacing(16);
    // SetFixedSize sizes the dialog to the layout's size hint and keeps it from being resized.
    root->setSizeConstraint(QLayout::SetFixedSize);

    cb_Users = new QComboBox(this);
    cb_Users->setObjectName(QStringLiteral("cb_Users"));
    cb_Users->setFont(touchFont(22));
    cb_Users->setMaxVisibleItems(8);
    root->addWidget(cb_Users);
    // Choosing a user moves focus to the PIN field.
    connect(cb_Users, &QComboBox::activated, this, [this] { edt_Password->setFocus(); });

    auto *pinRow = new QHBoxLayout;
    pinRow->setSpacing(12);
    edt_Password = new QLineEdit(this);
    edt_Password->setObjectName(QStringLiteral("edt_Password"));
    edt_Password->setEchoMode(QLineEdit::Password);
    edt_Password->setMaxLength(PinLength);
    // Read-only: the text changes only through appendDigit, backspace and Reset. The maximum
    // length is a second bound beside appendDigit's own check.
    edt_Password->setReadOnly(true);
    edt_Password->setAlignment(Qt::AlignCenter);
    edt_Password->setFont(touchFont(40, true));
    edt_Password->setContextMenuPolicy(Qt::NoContextMenu);
    pinRow->addWidget(edt_Password, 1);
    btn_Backspace = makeButton(QStringLiteral("<"), "keypad", QStringLiteral("btn_Backspace"), this);
    pinRow->addWidget(btn_Backspace);
    root->addLayout(pinRow);
    connect(btn_Backspace, &QPushButton::clicked, this, [this] { backspace(); });

    auto *keypad = new QGridLayout;
    keypad->setSpacing(12);
    // Digits 1 to 9 fill a 3x3 grid row by row, and 0 sits below in the middle. For digit 5,
    // (5-1)/3 = 1 and (5-1)%3 = 1, giving row 1, column 1. For digit 7 the result is row 2, column
    // 0.
    for (int digit = 0; digit <= 9; ++digit) {
        QPushButton *b = makeButton(QString::number(digit), "keypad", QStringLiteral("btn_%1").arg(digit), this);
        btn_Digits << b;
        connect(b, &QPushButton::clicked, this, [this, digit] { appendDigit(QChar(u'0' + digit)); });
        if (digit == 0)
            keypad->addWidget(b, 3, 1);
        else
            keypad->addWidget(b, (digit - 1) / 3, (digit - 1) % 3);
    }
    root->addLayout(keypad);

    auto *busyRow = new QHBoxLayout;
    ActivityIndicator1 = new TActivityIndicator(this);
    ActivityIndicator1->setObjectName(QStringLiteral("ActivityIndicator1"));
    // The hidden indicator keeps its space so that showing it does not change the fixed-size
    // dialog's size.
    QSizePolicy keep = ActivityIndicator1->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    ActivityIndicator1->setSizePolicy(keep);
    ActivityIndicator1->hide();
    busyRow->addStretch(1);
    busyRow->addWidget(ActivityIndicator1);
    busyRow->addStretch(1);
    root->addLayout(busyRow);

    auto *commands = new QHBoxLayout;
    commands->setSpacing(12);
    btn_Reset = makeButton(QStringLiteral("Reset"), "command", QStringLiteral("btn_Reset"), this);
    btn_Cancel = makeButton(QStringLiteral("Cancel"), "command", QStringLiteral("btn_Cancel"), this);
    btn_Save = makeButton(QStringLiteral("Login"), "command", QStringLiteral("btn_Save"), this);
    commands->addWidget(btn_Reset);
    commands->addWidget(btn_Cancel);
    commands->addWidget(btn_Save);
    root->addLayout(commands);
    // Reset empties only the PIN and leaves the chosen user.
    connect(btn_Reset, &QPushButton::clicked, this, [this] { edt_Password->clear(); });
    // Cancel goes through done(), which sets FClosed.
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_Save, &QPushButton::clicked, this, &TLogInNumbersForm::btn_SaveClick);
}

void TLogInNumbersForm::message(const QString &text)
{
    FShowMessage(this, text);
}

// Cancel is disabled too while busy. The keyboard path bypasses the buttons, so appendDigit,
// backspace and btn_SaveClick check FBusy themselves.
void TLogInNumbersForm::setBusy(bool busy)
{
    FBusy = busy;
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
    setBusy(true);
    // Index 0 is always the placeholder, so combo index i shows row i-1 of FUsersCDS.
    cb_Users->clear();
    cb_Users->addItem(QStringLiteral("Choose User..."));
    cb_Users->setCurrentIndex(0);
    // Forgetting the old list makes a Login before the answer refuse with "Please choose a user!".
    FUsersCDS.reset();

    const QString customer = FDataModule ? FDataModule->Customer_ID : QString();
    const QString restaurant = FDataModule ? FDataModule->Restaurant_ID : QString();
    TFetchPosUsers::FetchAsync(
        customer, restaurant, QStringLiteral("Cannot load users"), this,
        [this](std::optional<TPosUsersDataSet> users, const QString &error, const THttpResult &) {
            // Once the dialog has closed, the answer is dropped before any widget is touched.
            if (FClosed)
                return;
            setBusy(false);
            if (!error.isEmpty() || !users) {
                // An empty error with no data falls back to the generic text.
                message(error.isEmpty() ? QStringLiteral("Cannot load users") : error);
                return;
            }
            FUsersCDS = std::move(users);
            for (const TPosUserRow &u : std::as_const(*FUsersCDS))
                cb_Users->addItem(u.User_Name);
        });
}

void TLogInNumbersForm::appendDigit(QChar digit)
{
    // Digits beyond PinLength are ignored: with "1234" typed, a '5' changes nothing.
    if (FBusy || edt_Password->text().size() >= PinLength)
        return;
    edt_Password->setText(edt_Password->text() + digit);
}

void TLogInNumbersForm::backspace()
{
    if (FBusy)
        return;
    const QString pin = edt_Password->text();
    // An empty field stays empty.
    if (!pin.isEmpty())
        edt_Password->setText(pin.left(pin.size() - 1));
}

void TLogInNumbersForm::btn_SaveClick()
{
    if (FBusy || FClosed)
        return;
    const int index = cb_Users->currentIndex();
    // Index 0 is the placeholder, and the upper bound guards a list shorter than the combo. With
    // three users, only indices 1 to 3 pass, and they map to rows 0 to 2.
    if (index <= 0 || !FUsersCDS || index > FUsersCDS->size()) {
        message(QStringLiteral("Please choose a user!"));
        return;
    }
    const TPosUserRow &user = FUsersCDS->at(index - 1);
    if (!user.IsActive) {
        message(QStringLiteral("User is inactive."));
        return;
    }
    // A blocked user is refused here too, whatever the back office says of the PIN.
    if (user.IsBlocked) {
        message(QStringLiteral("User is blocked."));
        return;
    }
    // The field holds only digits and at most PinLength of them, so passing this check means
    // exactly four.
    const QString pin = edt_Password->text().trimmed();
    if (pin.size() < PinLength) {
        message(QStringLiteral("Enter 4-digit PIN"));
        return;
    }

    // Kept for rolesLoaded, which writes them only after both answers are good.
    LUserId = user.User_ID;
    LUserName = user.User_Name;
    // Busy stays set across both requests. It is cleared only by a PIN error or in rolesLoaded.
    setBusy(true);
    const QString customer = FDataModule ? FDataModule->Customer_ID : QString();
    const QString restaurant = FDataModule ? FDataModule->Restaurant_ID : QString();
    // pinChecked receives an empty error when the back office accepted the PIN.
    TCorvaneApi::PostMultipartOkAsync(QStringLiteral("POSUsers/ValidatePOSUserPIN"),
                                      {{QStringLiteral("Customer_ID"), customer},
                                       {QStringLiteral("Restaurant_ID"), restaurant},
                                       {QStringLiteral("User_ID"), LUserId},
                                       {QStringLiteral("PIN"), pin}},
                                      QStringLiteral("Validation Failed"), this,
                                      [this](const QString &error, const THttpResult &) { pinChecked(error); });
}

// After a refused PIN the form is unlocked and the PIN emptied so that it can be typed again.
// After an accepted PIN the form stays busy while the roles of LUserId are fetched.
void TLogInNumbersForm::pinChecked(const QString &error)
{
    if (FClosed)
        return;
    if (!error.isEmpty()) {
        setBusy(false);
        edt_Password->clear();
        message(error);
        return;
    }
    const QString customer = FDataModule ? FDataModule->Customer_ID : QString();
    const QString restaurant = FDataModule ? FDataModule->Restaurant_ID : QString();
    TFetchRolesOfPosUser::FetchAsync(customer, restaurant, LUserId, QStringLiteral("Role loading error"), this,
                                     [this](std::optional<TPosRolesDataSet> roles, const QString &error,
                                            const THttpResult &) { rolesLoaded(roles, error); });
}

void TLogInNumbersForm::rolesLoaded(const std::optional<TPosRolesDataSet> &roles, const QString &error)
{
    if (FClosed)
        return;
    // Busy is cleared before any outcome, so a roles error leaves the form usable.
    setBusy(false);
    if (!error.isEmpty() || !roles) {
        message(error.isEmpty() ? QStringLiteral("Role loading error") : error);
        return;
    }
    // The constructor's fallback DataModule1 may itself be null.
    if (!FDataModule) {
        qCWarning(lcLogin) << "the login ended after the data module had gone";
        return;
    }
    // The user, the name and the roles are written together, and only now that both answers are good.
    FDataModule->LoggedIn_Waiter_ID = LUserId;
    FDataModule->LoggedIn_Waiter_Name = LUserName;
    FillMyRolesQ(FDataModule->MyRolesQ, *roles);
    qCInfo(lcLogin).noquote() << "user" << LUserId << "logged in with" << roles->size() << "roles";
    accept();
}

// Accept, reject and closing the window all pass through here, so FClosed is set before the dialog
// goes and every later answer returns at its FClosed check.
void TLogInNumbersForm::done(int result)
{
    FClosed = true;
    QDialog::done(result);
}

bool TLogInNumbersForm::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses without Ctrl, Alt or Meta are handled; Shift is allowed.
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    if (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return QDialog::eventFilter(watched, event);
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter acts exactly as pressing Login, including its busy and closed checks.
        btn_Save->click();
        return true;
    case Qt::Key_Backspace:
        btn_Backspace->click();
        return true;
    default:
        break;
    }
    const QString text = key->text();
    // Digits from the main row and the numeric pad both arrive as one-character text. Returning
    // true keeps them from reaching the focused widget.
    if (text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9') {
        appendDigit(text.at(0));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
