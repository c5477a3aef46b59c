/*
 * Builds the shared frame of the reason dialogs. The category heading and the reason list sit on
 * the left, and a side column beside them is filled by the subclass. The command row holds Add New
 * Reason, the activity indicator, Cancel and a confirm button whose caption and name the subclass
 * gives. A reasons controller loads the category's reasons at construction. While that load runs,
 * a TBusyWidgets set disables Confirm and Add New Reason and shows the indicator. Confirm calls
 * the subclass's btn_ConfirmClick, Cancel rejects, and done cancels the reasons request before
 * closing.
 */
#include "loginforms/ReasonDialog.h"

#include "controls/BusyWidgets.h"
#include "controls/DialogFactory.h"
#include "controls/MessagePorts.h"
#include "controls/ReasonListWidget.h"
#include "controls/UFetchingDataForm.h"
#include "controls/UPosTouchKeyboard.h"
#include "login/ReasonsController.h"
#include "loginforms/AddNewReasonUnit.h"
#include "loginforms/LoginFormStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TReasonDialog::TReasonDialog(const TTerminalScope &scope, const QString &Reason_Category, const QString &loadError,
                             const QString &objectName, const QString &confirmCaption, const QString &confirmName,
                             QWidget *parent)
    : QDialog(parent), m_scope(scope), m_category(Reason_Category)
{
    setObjectName(objectName);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(24, 20, 24, 20);
    root->setSpacing(14);

    auto *columns = new QHBoxLayout;
    columns->setSpacing(24);
    // Only the columns take the stretch, so the command row keeps its height when the dialog
    // grows.
    root->addLayout(columns, 1);

    auto *reasonColumn = new QVBoxLayout;
    reasonColumn->setSpacing(10);
    auto *heading = new QLabel(Reason_Category, this);
    heading->setObjectName(QStringLiteral("lbl_Reason_Category"));
    heading->setProperty("heading", true);
    reasonColumn->addWidget(heading);
    ReasonList = new TReasonList(this);
    ReasonList->setMinimumWidth(440);
    // These are shortcuts to the list's own search field and grid.
    edt_Search_Reason = ReasonList->edt_Search_Reason;
    grid_Reasons = ReasonList->grid_Reasons;
    reasonColumn->addWidget(ReasonList, 1);
    columns->addLayout(reasonColumn, 1);

    m_side = new QVBoxLayout;
    m_side->setSpacing(12);
    columns->addLayout(m_side);

    auto *commands = new QHBoxLayout;
    commands->setSpacing(12);
    btn_Add_Reason =
        LoginFormStyle::button(QStringLiteral("Add New Reason"), "command", QStringLiteral("btn_Add_Reason"), this);
    ActivityIndicator1 = new TActivityIndicator(this);
    ActivityIndicator1->setObjectName(QStringLiteral("ActivityIndicator1"));
    // The hidden indicator keeps its room, so the buttons around it never move when it shows.
    QSizePolicy keep = ActivityIndicator1->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    ActivityIndicator1->setSizePolicy(keep);
    ActivityIndicator1->hide();
    btn_Cancel = LoginFormStyle::button(QStringLiteral("Cancel"), "command", QStringLiteral("btn_Cancel"), this);
    btn_Confirm = LoginFormStyle::button(confirmCaption, "command", confirmName, this);
    commands->addWidget(btn_Add_Reason);
    commands->addStretch(1);
    commands->addWidget(ActivityIndicator1);
    commands->addStretch(1);
    commands->addWidget(btn_Cancel);
    commands->addWidget(btn_Confirm);
    root->addLayout(commands);

    m_reasons = new TReasonsController(scope, Reason_Category, loadError, ports(), this);
    connect(m_reasons, &TReasonsController::reasonsLoaded, this, [this](const QStringList &reasons) {
        ReasonList->setReasons(reasons);
        // After a load, the search field takes the focus, ready to filter the new list.
        edt_Search_Reason->setFocus();
    });
    m_busy = new TBusyWidgets(this);
    m_busy->watch(m_reasons->guard()).disable({btn_Confirm, btn_Add_Reason}).indicate(ActivityIndicator1);

    connect(btn_Add_Reason, &QPushButton::clicked, this, &TReasonDialog::AddNewReason);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The lambda calls the virtual btn_ConfirmClick, so the subclass's override runs.
    connect(btn_Confirm, &QPushButton::clicked, this, [this] { btn_ConfirmClick(); });
    LoadReasons();
}

TReasonDialog::~TReasonDialog() = default;

void TReasonDialog::applyStyle()
{
    LoginFormStyle::apply(this);
}

TControllerPorts TReasonDialog::ports()
{
    return MessagePorts(this);
}

bool TReasonDialog::isBusy() const
{
    return m_busy->isBusy();
}

bool TReasonDialog::haveReasons() const
{
    return !ReasonList->isEmpty();
}

QString TReasonDialog::currentReason() const
{
    return ReasonList->currentReason();
}

void TReasonDialog::LoadReasons()
{
    // Any earlier choice and the search filter are cleared before the request, so a reload starts
    // from the full list.
    ChosenReason.clear();
    ReasonList->clearSearch();
    m_reasons->Load();
}

void TReasonDialog::setKeyboard(TTouchKeyboard *keyboard)
{
    m_keyboard = keyboard;
}

void TReasonDialog::AddNewReason()
{
    // Adding a reason is ignored while a request runs.
    if (isBusy())
        return;
    // m_keyboard is a QPointer, so a keyboard destroyed since setKeyboard reaches the add form as
    // null.
    TAddNewReasonForm form(m_scope, m_category, m_keyboard, this);
    // The list is reloaded only when a reason was stored. A cancelled add-reason dialog leaves it
    // as it was.
    if (Dialogs().exec(form) == QDialog::Accepted)
        m_reasons->Load();
}

void TReasonDialog::done(int result)
{
    // The reasons request is cancelled before the dialog closes. A subclass that overrides done
    // must still end here.
    m_reasons->Cancel();
    QDialog::done(result);
}
