/*
 * Builds the manager-card approval on top of the reason dialog. The card field, Clear and the
 * manager's name go into the side column. A manager-approval controller does the card reading, the
 * user lookup and the role check. The reader's Enter calls CheckCardInfo, and the controller
 * answers with cardRefused, cardUserFound or approved. On approved, the manager, the id and the
 * reason are copied into the public fields before accepting. done cancels the controller's request
 * before the base closes the dialog.
 */
#include "loginforms/ReasonByCardUnit.h"

#include "controls/BusyWidgets.h"
#include "controls/UPosTouchKeyboard.h"
#include "login/ManagerApprovalController.h"
#include "login/ReasonsController.h"
#include "loginforms/LoginFormStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TReasonByCardForm::TReasonByCardForm(const TTerminalScope &scope, const QString &Needed_Role,
                                     const QString &Reason_Category, QWidget *parent)
    : TReasonDialog(scope, Reason_Category, TReasonsController::ManagerLoadError, QStringLiteral("TReasonByCardForm"),
                    QStringLiteral("Confirm"), QStringLiteral("btn_Confirm"), parent)
{
    setWindowTitle(QStringLiteral("Please Provide Reason"));

    auto *heading = new QLabel(QStringLiteral("Manager Card"), this);
    heading->setProperty("heading", true);
    side()->addWidget(heading);
    side()->addWidget(new QLabel(QStringLiteral("Swipe the manager's card:"), this));
    auto *cardRow = new QHBoxLayout;
    cardRow->setSpacing(10);
    edt_Card_Info = LoginFormStyle::field(QStringLiteral("edt_Card_Info"), true, this);
    edt_Card_Info->setMinimumWidth(300);
    edt_Card_Info->setMaxLength(512);
    SetNoKeyboard(edt_Card_Info, QStringLiteral("the card reader types the card"));
    cardRow->addWidget(edt_Card_Info, 1);
    btn_Clear = LoginFormStyle::button(QStringLiteral("Clear"), "command", QStringLiteral("btn_Clear"), this);
    cardRow->addWidget(btn_Clear);
    side()->addLayout(cardRow);
    side()->addWidget(new QLabel(QStringLiteral("Authorized User:"), this));
    edt_User_On_Card = LoginFormStyle::field(QStringLiteral("edt_User_On_Card"), false, this);
    edt_User_On_Card->setReadOnly(true);
    edt_User_On_Card->setFocusPolicy(Qt::NoFocus);
    side()->addWidget(edt_User_On_Card);
    side()->addStretch(1);
    resize(920, 560);
    // The style comes after every widget exists, so that apply finds the masked card field and
    // sets its mask.
    applyStyle();

    m_controller = new TManagerApprovalController(scope, Needed_Role, TApproverMethod::Card, ports(), this);
    // While the controller's request runs, the card field and Clear are disabled too. This adds to
    // what the base disables while reasons load.
    busy()->watch(m_controller->guard()).disable({edt_Card_Info, btn_Clear});
    connect(m_controller, &TManagerApprovalController::cardRefused, this, &TReasonByCardForm::ClearCard);
    connect(m_controller, &TManagerApprovalController::cardUserFound, this, [this](const QString &name) {
        edt_User_On_Card->setText(name);
        // Confirm takes the focus only when there are reasons to confirm. Otherwise the focus
        // stays where it was.
        if (haveReasons())
            btn_Confirm->setFocus();
    });
    connect(m_controller, &TManagerApprovalController::approved, this, [this] {
        // The results are copied before accept(), so a caller reading them after Accepted finds
        // them set.
        AuthorizedUser = m_controller->AuthorizedUser();
        AuthorizedUserId = m_controller->AuthorizedUserId();
        ChosenReason = m_controller->ChosenReason();
        accept();
    });
    // The reader types into the focused field: after the reasons arrive the card field keeps the focus.
    connect(reasons(), &TReasonsController::reasonsLoaded, this, [this] {
        // The focus moves only when the field is enabled; during a controller request it is
        // disabled.
        if (edt_Card_Info->isEnabled())
            edt_Card_Info->setFocus();
    });
    connect(edt_Card_Info, &QLineEdit::returnPressed, this, &TReasonByCardForm::CheckCardInfo);
    connect(btn_Clear, &QPushButton::clicked, this, &TReasonByCardForm::ClearCard);
}

QString TReasonByCardForm::Needed_Role() const
{
    return m_controller->Needed_Role();
}

void TReasonByCardForm::showEvent(QShowEvent *event)
{
    TReasonDialog::showEvent(event);
    edt_Card_Info->setFocus();
}

void TReasonByCardForm::ClearCard()
{
    m_controller->ClearCard();
    edt_Card_Info->clear();
    edt_User_On_Card->clear();
    edt_Card_Info->setFocus();
}

void TReasonByCardForm::CheckCardInfo()
{
    // A second Enter while a card is being checked is ignored, so only one read runs at a time.
    if (isBusy())
        return;
    // The name from the previous card is cleared before the new lookup, so a stale manager never
    // shows beside a new card.
    edt_User_On_Card->clear();
    m_controller->ReadCard(edt_Card_Info->text());
}

void TReasonByCardForm::btn_ConfirmClick()
{
    if (isBusy())
        return;
    // The form does not refuse an empty reason list here. The controller gets haveReasons()
    // together with the grid's current reason.
    m_controller->ConfirmCard(haveReasons(), currentReason());
}

void TReasonByCardForm::done(int result)
{
    // The approval request is cancelled first, and then the base cancels the reasons load and
    // closes.
    m_controller->Cancel();
    TReasonDialog::done(result);
}
