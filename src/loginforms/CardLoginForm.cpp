/*
 * Shared body of the card login forms. The constructor sets only the window; the caller builds the
 * card fields and buttons and then calls connectController, which creates the TLoginController and
 * wires its signals. A swipe arrives as the card field's Return and goes to ReadCard with the
 * form's variant. While the controller works its guard disables the inputs, its signals show the
 * user on the card, and loggedIn accepts the dialog.
 */
#include "loginforms/CardLoginForm.h"

#include "controls/BusyWidgets.h"
#include "controls/MessagePorts.h"
#include "controls/UFetchingDataForm.h"
#include "controls/UPosTouchKeyboard.h"
#include "login/LoginController.h"
#include "loginforms/LoginFormStyle.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TCardLoginForm::TCardLoginForm(TStaffCardVariant variant, const QString &objectName, TTerminalScope scope,
                               TLoginController::TCommitLogin commit, TShowMessageFunc showMessage, QWidget *parent)
    : QDialog(parent), m_variant(variant), m_showMessage(MessageFuncOrDefault(showMessage)), m_scope(std::move(scope)),
      m_commit(std::move(commit))
{
    setObjectName(objectName);
    setWindowTitle(QStringLiteral("Login"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
}

TCardLoginForm::~TCardLoginForm() = default;

void TCardLoginForm::buildCardFields(QVBoxLayout *fields, int cardFieldWidth)
{
    auto *heading = new QLabel(QStringLiteral("Swipe Your Card"), this);
    heading->setProperty("heading", true);
    fields->addWidget(heading);

    edt_Card_Info = LoginFormStyle::field(QStringLiteral("edt_Card_Info"), true, this);
    edt_Card_Info->setMinimumWidth(cardFieldWidth);
    // A reader's text is far shorter; a longer one is not a card.
    edt_Card_Info->setMaxLength(512);
    SetNoKeyboard(edt_Card_Info, QStringLiteral("the card reader types the card"));
    // The card is read when Return arrives in the field.
    connect(edt_Card_Info, &QLineEdit::returnPressed, this, &TCardLoginForm::CheckCardInfo);

    edt_User_On_Card = LoginFormStyle::field(QStringLiteral("edt_User_On_Card"), false, this);
    // Only the controller's cardUserShown fills it; it takes no focus, so the card field keeps it.
    edt_User_On_Card->setReadOnly(true);
    edt_User_On_Card->setFocusPolicy(Qt::NoFocus);
    edt_User_On_Card->setPlaceholderText(QStringLiteral("User On Card"));
}

void TCardLoginForm::makeButtons()
{
    btn_Reset_Card = LoginFormStyle::button(QStringLiteral("Clear"), "command", QStringLiteral("btn_Reset_Card"), this);
    btn_Cancel = LoginFormStyle::button(QStringLiteral("Cancel"), "command", QStringLiteral("btn_Cancel"), this);
    btn_Save = LoginFormStyle::button(QStringLiteral("Login"), "command", QStringLiteral("btn_Save"), this);
    connect(btn_Reset_Card, &QPushButton::clicked, this, &TCardLoginForm::ClearCard);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_Save, &QPushButton::clicked, this, &TCardLoginForm::btn_SaveClick);
}

// Needs edt_Card_Info, btn_Reset_Card, btn_Save and ActivityIndicator1 to exist, so
// buildCardFields and makeButtons come first. It moves m_commit into the controller, so it runs
// once, and it must run before any method that uses m_controller.
void TCardLoginForm::connectController(const QList<QWidget *> &alsoBusy)
{
    LoginFormStyle::apply(this);

    TMessagePortOptions shown;
    shown.showText = m_showMessage;
    TControllerPorts ports = MessagePorts(this, std::move(shown));
    m_controller = new TLoginController(m_scope, std::move(m_commit), std::move(ports), this);
    m_busy = new TBusyWidgets(this);
    m_busy->watch(m_controller->guard())
        .disable({edt_Card_Info, btn_Reset_Card, btn_Save})
        .indicate(ActivityIndicator1);
    // Widgets the caller passes are disabled along with the card field and buttons while the
    // controller is busy.
    for (QWidget *w : alsoBusy)
        m_busy->disable({w});
    connect(m_busy, &TBusyWidgets::busyChanged, this, [this](bool busy) {
        // A card that was not accepted stays selected, ready for the next swipe to replace it.
        if (!busy && !m_controller->AllIsOK()) {
            edt_Card_Info->setFocus();
            edt_Card_Info->selectAll();
        }
    });
    connect(m_controller, &TLoginController::cardRefused, this, [this] { cardRefused(); });
    connect(m_controller, &TLoginController::cardUserShown, edt_User_On_Card, &QLineEdit::setText);
    connect(m_controller, &TLoginController::cardAccepted, this, [this] { cardAccepted(); });
    connect(m_controller, &TLoginController::loggedIn, this, &QDialog::accept);
}

bool TCardLoginForm::AllIsOK() const
{
    return m_controller->AllIsOK();
}

QString TCardLoginForm::SelectedUserID() const
{
    return m_controller->SelectedUserID();
}

QString TCardLoginForm::SelectedUserName() const
{
    return m_controller->SelectedUserName();
}

bool TCardLoginForm::isBusy() const
{
    return m_controller->isBusy();
}

void TCardLoginForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only when the form first appears: a message box closing over it must not wipe the card just read.
    if (!m_shown) {
        m_shown = true;
        ClearCard();
    }
}

void TCardLoginForm::ClearCard()
{
    // A Clear during a request is ignored, so the text being read stays.
    if (isBusy())
        return;
    m_controller->ClearCard();
    edt_Card_Info->clear();
    edt_User_On_Card->clear();
    edt_Card_Info->setFocus();
}

void TCardLoginForm::CheckCardInfo()
{
    if (isBusy())
        return;
    // The previous user goes at once; the text stays selected so the next swipe replaces it
    // instead of appending.
    edt_User_On_Card->clear();
    edt_Card_Info->selectAll();
    edt_Card_Info->setFocus();
    m_controller->ReadCard(edt_Card_Info->text(), m_variant);
}

void TCardLoginForm::done(int result)
{
    // Any close first cancels the controller's request.
    m_controller->Cancel();
    QDialog::done(result);
}
