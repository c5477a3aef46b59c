/*
 * Builds a fixed-size touch dialog with two calendar date pickers, each flanked by a day-back and
 * a day-on button, and hands all loading and saving to a working-date controller created in the
 * constructor. Each time the dialog is shown, showEvent calls FormActivate, which asks the
 * controller to load and then bounds both pickers from the stored values. "Confirm" passes both
 * picked dates to the controller and closes the dialog only when the controller reports Saved.
 * Styling comes from one style sheet that matches dynamic properties ("caption", "step",
 * "command") and object names, so those must stay in step with the sheet.
 */
#include "settingsforms/WorkingDateUnit.h"

#include "controls/MessagePorts.h"
#include "controls/TouchControlsCommon.h"
#include "settings/WorkingDateController.h"

#include <QCalendarWidget>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The selectors depend on the boolean properties set by makeButton and buildLayout and on the
// object names btn_Save and btn_Cancel; renaming either drops the styling without any error.
const char FormStyleSheet[] = R"(
TWorkingDateForm { background: #F3F4F6; }
QLabel[caption="true"] { font-size: 22px; font-weight: 600; color: #111827; }
QDateEdit {
    font-size: 26px; font-weight: 700; min-height: 64px; min-width: 300px; padding: 0px 12px;
    border: 2px solid #0B3D91; border-radius: 8px; background: #FFFFFF; color: #111827;
}
QDateEdit::drop-down {
    subcontrol-origin: padding; subcontrol-position: center right; width: 56px;
    border: none; border-left: 1px solid #D1D5DB;
}
QDateEdit::down-arrow { image: url(:/styles/corvane-modern/combo-arrow.svg); width: 20px; height: 12px; }
QPushButton[step="true"] {
    font-size: 30px; font-weight: 700; min-width: 64px; max-width: 64px; min-height: 64px; padding: 0px;
    border: 2px solid #9CA3AF; border-radius: 10px; background: #FFFFFF; color: #111827;
}
QPushButton[step="true"]:pressed { background: #DBEAFE; border-color: #0B3D91; }
QPushButton[step="true"]:disabled { background: #E5E7EB; border-color: #D1D5DB; color: #9CA3AF; }
QCalendarWidget QToolButton { font-size: 20px; min-height: 48px; min-width: 48px; }
QCalendarWidget QAbstractItemView { font-size: 20px; }
QPushButton[command="true"] {
    font-size: 22px; font-weight: 700; min-width: 160px; min-height: 64px; padding: 0px 8px;
    border-radius: 10px; color: #FFFFFF;
}
QPushButton#btn_Save { background: #15803D; border: 2px solid #15803D; }
QPushButton#btn_Save:pressed { background: #0F5E2C; }
QPushButton#btn_Cancel { background: #4B5563; border: 2px solid #4B5563; }
)";

// Pickers show day/month/year and open a calendar popup enlarged to at least 420 by 340 pixels so
// a finger can hit the days.
QDateEdit *makePicker(const QString &name, QWidget *parent)
{
    auto *picker = new QDateEdit(parent);
    picker->setObjectName(name);
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    picker->setFont(touchFont(26, true));
    picker->calendarWidget()->setMinimumSize(420, 340);
    return picker;
}

// `kind` names the boolean dynamic property set to true, which the style sheet matches: "command"
// by default, "step" for the day buttons. Auto-default is off so that a focused button does not
// become the dialog's default and fire on Enter.
QPushButton *makeButton(const QString &caption, const QString &name, QWidget *parent, const char *kind = "command")
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setProperty(kind, true);
    b->setAutoDefault(false);
    return b;
}

// A day back and a day on beside a picker, for a finger; the picker keeps them within its bounds.
void addDaySteps(QGridLayout *grid, int row, QDateEdit *picker, const QString &name, QWidget *parent)
{
    // The back caption is U+2212, the minus sign, so it lines up with "+" in the large font. Both
    // buttons take no focus, so tapping them leaves keyboard focus in the picker.
    QPushButton *back = makeButton(QString(QChar(0x2212)), name + QStringLiteral("_Back"), parent, "step");
    QPushButton *on = makeButton(QStringLiteral("+"), name + QStringLiteral("_On"), parent, "step");
    back->setFocusPolicy(Qt::NoFocus);
    on->setFocusPolicy(Qt::NoFocus);
    grid->addWidget(back, row, 2);
    grid->addWidget(on, row, 3);
    // The picker is the connection's context: if it is destroyed first, the lambdas are
    // disconnected and never touch a dangling pointer.
    QObject::connect(back, &QPushButton::clicked, picker, [picker] { picker->setDate(picker->date().addDays(-1)); });
    QObject::connect(on, &QPushButton::clicked, picker, [picker] { picker->setDate(picker->date().addDays(1)); });
}

} // namespace

TWorkingDateForm::TWorkingDateForm(TTerminalScope scope, TNotify notify, QWidget *parent, TNotificationClock clock)
    : QDialog(parent)
{
    setObjectName(QString::fromLatin1(staticMetaObject.className()));
    setWindowTitle(QStringLiteral("Working Date Form"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    buildLayout();
    setStyleSheet(QString::fromLatin1(FormStyleSheet));

    // The notification's answer may arrive once this dialog is gone: then it shows over the dialog's parent.
    TControllerPorts ports = MessagePorts(this);
    // The notify callback supplied by the caller replaces whatever MessagePorts put there; the
    // controller is parented to the dialog, so it is deleted with it.
    ports.notify = std::move(notify);
    m_controller = new TWorkingDateController(std::move(scope), std::move(ports), std::move(clock), this);
}

TWorkingDateForm::~TWorkingDateForm() = default;

void TWorkingDateForm::buildLayout()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(32, 28, 32, 24);
    root->setSpacing(24);
    // SetFixedSize makes the dialog take exactly its layout's size hint, so it cannot be resized
    // and grows only with its contents.
    root->setSizeConstraint(QLayout::SetFixedSize);

    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(18);
    lbl_Working_Date = new QLabel(QStringLiteral("Working Date:"), this);
    lbl_Close_Date = new QLabel(QStringLiteral("Last Close Date:"), this);
    // The "caption" property selects the larger label style in the sheet.
    for (QLabel *l : {lbl_Working_Date, lbl_Close_Date})
        l->setProperty("caption", true);
    dtp_Working_Date = makePicker(QStringLiteral("dtp_Working_Date"), this);
    dtp_Close_Date = makePicker(QStringLiteral("dtp_Close_Date"), this);
    // Buddies let a label's mnemonic or a tap on it move focus to its picker.
    lbl_Working_Date->setBuddy(dtp_Working_Date);
    lbl_Close_Date->setBuddy(dtp_Close_Date);
    grid->addWidget(lbl_Working_Date, 0, 0);
    grid->addWidget(dtp_Working_Date, 0, 1);
    grid->addWidget(lbl_Close_Date, 1, 0);
    grid->addWidget(dtp_Close_Date, 1, 1);
    // The step buttons go into columns 2 and 3 of the same grid rows as their pickers.
    addDaySteps(grid, 0, dtp_Working_Date, QStringLiteral("btn_Working_Date"), this);
    addDaySteps(grid, 1, dtp_Close_Date, QStringLiteral("btn_Close_Date"), this);
    root->addLayout(grid);

    auto *commands = new QHBoxLayout;
    commands->setSpacing(12);
    btn_Cancel = makeButton(QStringLiteral("Cancel"), QStringLiteral("btn_Cancel"), this);
    btn_Save = makeButton(QStringLiteral("Confirm"), QStringLiteral("btn_Save"), this);
    // The stretch pushes both commands to the right edge, Cancel first and Confirm last.
    commands->addStretch(1);
    commands->addWidget(btn_Cancel);
    commands->addWidget(btn_Save);
    root->addLayout(commands);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_Save, &QPushButton::clicked, this, &TWorkingDateForm::btn_SaveClick);
}

void TWorkingDateForm::showEvent(QShowEvent *event)
{
    // The base handler runs first; then every show reloads from the stored row, so values edited
    // but not confirmed in an earlier showing are discarded.
    QDialog::showEvent(event);
    FormActivate();
}

void TWorkingDateForm::FormActivate()
{
    // When loading fails, Confirm is disabled and the pickers keep whatever they held before.
    const bool loaded = m_controller->Load();
    btn_Save->setEnabled(loaded);
    if (!loaded)
        return;
    // The working date can only stay or move on; the last closing date can only stay or move back.
    const QDate working = m_controller->StoredWorkingDate().date();
    const QDateTime closed = m_controller->StoredLastClosedDay();
    // With no valid last-closed day, the closing date starts one day before the working date: a
    // working date of 10/03 gives 09/03.
    const QDate lastClosed = closed.isValid() ? closed.date() : working.addDays(-1);
    // Each bound is set or cleared before setDate, so a bound left from an earlier showing cannot
    // clamp the new date; the working date may only move forward, the closing date only backward.
    dtp_Working_Date->setMinimumDate(working);
    dtp_Working_Date->clearMaximumDate();
    dtp_Working_Date->setDate(working);
    dtp_Close_Date->clearMinimumDate();
    dtp_Close_Date->setMaximumDate(lastClosed);
    dtp_Close_Date->setDate(lastClosed);
}

void TWorkingDateForm::btn_SaveClick()
{
    // The slot is public and can be invoked directly, so it checks the button state itself rather
    // than relying on a disabled button swallowing clicks.
    if (!btn_Save->isEnabled())
        return;
    // Any outcome other than Saved leaves the dialog open for another attempt or Cancel.
    if (m_controller->Confirm(dtp_Working_Date->date(), dtp_Close_Date->date()) ==
        TWorkingDateController::TOutcome::Saved)
        accept();
}
