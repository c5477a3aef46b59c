/*
 * Builds the approval hub and runs the chosen approval method as a nested modal dialog. Each
 * method's click builds its dialog on the stack with the hub's scope, role, category and keyboard
 * and runs it through the dialog factory. On Accepted it copies the manager's name, id and reason
 * into the hub's public fields and accepts the hub; any other result returns to the hub unchanged.
 */
#include "loginforms/ApprovalHubUnit.h"

#include "controls/DialogFactory.h"
#include "controls/UPosTouchKeyboard.h"
#include "login/RemoteApprovalController.h"
#include "login/RolesUnit.h"
#include "loginforms/GeneralApprovalDialogUnit.h"
#include "loginforms/LoginFormStyle.h"
#include "loginforms/ReasonByCardUnit.h"
#include "loginforms/ReasonWithCobmoAndPasswordUnit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QPushButton *methodButton(const QString &caption, const QString &hint, const QString &name, QWidget *parent)
{
    // Caption and hint share one button on two lines; the dynamic property "method" sets these
    // three buttons apart from Cancel.
    QPushButton *b = LoginFormStyle::button(caption + QLatin1Char('\n') + hint, "command", name, parent);
    b->setProperty("method", true);
    return b;
}

} // namespace

TApprovalHubForm::TApprovalHubForm(const TTerminalScope &scope, const QString &Needed_Role,
                                   const QString &Reason_Category, QWidget *parent, TTickSource *ticks,
                                   TTouchKeyboard *keyboard)
    : QDialog(parent), m_scope(scope), m_role(Needed_Role), m_category(Reason_Category), m_ticks(ticks),
      m_keyboard(keyboard)
{
    setObjectName(QStringLiteral("TApprovalHubForm"));
    setWindowTitle(QStringLiteral("Approval Hub"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(28, 24, 28, 24);
    root->setSpacing(18);
    root->setSizeConstraint(QLayout::SetFixedSize);
    auto *heading = new QLabel(QStringLiteral("Choose Approval Method"), this);
    heading->setProperty("heading", true);
    heading->setAlignment(Qt::AlignCenter);
    root->addWidget(heading);
    auto *why = new QLabel(
        QStringLiteral("%1 needs a manager's approval (%2).").arg(Reason_Category, Roles::RoleCaption(Needed_Role)),
        this);
    why->setObjectName(QStringLiteral("lbl_Needed_Role"));
    why->setAlignment(Qt::AlignCenter);
    why->setWordWrap(true);
    root->addWidget(why);

    auto *methods = new QHBoxLayout;
    methods->setSpacing(16);
    btn_Manager_Card = methodButton(QStringLiteral("Manager Card"), QStringLiteral("swipe a card"),
                                    QStringLiteral("btn_Manager_Card"), this);
    btn_Manager_Password = methodButton(QStringLiteral("Manager Password"), QStringLiteral("choose and type a PIN"),
                                        QStringLiteral("btn_Manager_Password"), this);
    btn_Manager_Mobile = methodButton(QStringLiteral("Manager Mobile"), QStringLiteral("ask from a phone"),
                                      QStringLiteral("btn_Manager_Mobile"), this);
    methods->addWidget(btn_Manager_Card);
    methods->addWidget(btn_Manager_Password);
    methods->addWidget(btn_Manager_Mobile);
    root->addLayout(methods);

    auto *commands = new QHBoxLayout;
    btn_Cancel = LoginFormStyle::button(QStringLiteral("Cancel"), "command", QStringLiteral("btn_Cancel"), this);
    commands->addStretch(1);
    commands->addWidget(btn_Cancel);
    root->addLayout(commands);
    LoginFormStyle::apply(this);

    connect(btn_Manager_Card, &QPushButton::clicked, this, &TApprovalHubForm::btn_Manager_CardClick);
    connect(btn_Manager_Password, &QPushButton::clicked, this, &TApprovalHubForm::btn_Manager_PasswordClick);
    connect(btn_Manager_Mobile, &QPushButton::clicked, this, &TApprovalHubForm::btn_Manager_MobileClick);
    // Rejecting leaves AuthorizedUser, AuthorizedUserId and ChosenReason empty, since only an
    // accepted method fills them, and accepting closes the hub.
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TApprovalHubForm::btn_Manager_CardClick()
{
    TReasonByCardForm form(m_scope, m_role, m_category, this);
    form.setKeyboard(m_keyboard);
    // Any result but Accepted returns without touching the hub's fields, and the hub stays open
    // for another method.
    if (Dialogs().exec(form) != QDialog::Accepted)
        return;
    AuthorizedUser = form.AuthorizedUser;
    AuthorizedUserId = form.AuthorizedUserId;
    ChosenReason = form.ChosenReason;
    accept();
}

void TApprovalHubForm::btn_Manager_PasswordClick()
{
    TReasonWithCobmoAndPasswordForm form(m_scope, m_role, m_category, this);
    form.setKeyboard(m_keyboard);
    if (Dialogs().exec(form) != QDialog::Accepted)
        return;
    AuthorizedUser = form.AuthorizedUser;
    AuthorizedUserId = form.AuthorizedUserId;
    ChosenReason = form.ChosenReason;
    accept();
}

void TApprovalHubForm::btn_Manager_MobileClick()
{
    // Only the remote approval takes the tick source; a null one is passed on as it is.
    TGeneralApprovalDialog form(m_scope, m_role, m_category, m_ticks, this);
    form.setKeyboard(m_keyboard);
    if (Dialogs().exec(form) != QDialog::Accepted)
        return;
    // The mobile approval gives its approver's name in a field and the id as a number through its
    // controller. The number is turned into text so that all three methods fill AuthorizedUserId
    // the same way.
    AuthorizedUser = form.Selected_Approver_Name;
    AuthorizedUserId = QString::number(form.controller()->Selected_Approver_ID());
    ChosenReason = form.ChosenReason;
    accept();
}
