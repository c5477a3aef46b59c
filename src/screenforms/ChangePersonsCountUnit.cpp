/*
 * Builds the modal persons-count dialog: a caption, a centred digit field between "-" and "+"
 * steppers, and Cancel/Confirm buttons. The controller holds the count. The form forwards typed
 * text and stepper clicks to the controller and writes the field back whenever the controller
 * emits countChanged. Confirm and Cancel only close the dialog, so the caller reads Persons_Qty
 * from the controller afterwards. The starting count of 1 is set only after every connection
 * exists, so any countChanged it causes already reaches the field.
 */
#include "screenforms/ChangePersonsCountUnit.h"

#include "controls/KeypadStyle.h"
#include "controls/TouchControlsCommon.h"
#include "screens/ChangePersonsCountController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace {

// Rules select widgets by object name and by the "command" property that makeButton sets, so
// renaming a widget or changing that property drops its look.
const char FormStyleSheet[] = R"(
TChangePersonsCountForm { background: #F3F4F6; }
QLabel#lbl_Persons { font-size: 22px; font-weight: 700; color: #111827; }
QLineEdit#edt_Persons {
    font-size: 40px; font-weight: 700; min-height: 76px; min-width: 140px; padding: 0px 12px;
    border: 2px solid #0B3D91; border-radius: 8px; background: #FFFFFF; color: #111827;
}
QPushButton[command="true"] {
    font-size: 22px; font-weight: 700; min-width: 150px; min-height: 64px; padding: 0px 12px;
    border-radius: 10px; color: #FFFFFF;
}
QPushButton#btn_Confirm { background: #15803D; border: 2px solid #15803D; }
QPushButton#btn_Confirm:pressed { background: #0F5E2C; }
QPushButton#btn_Cancel { background: #4B5563; border: 2px solid #4B5563; }
)";

// Sets a dynamic property named by kind to true so the sheet's [kind="true"] selectors match.
// Without auto-default, no button becomes the dialog's default for Enter. With no focus, taps
// leave the focus in the count field.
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

TChangePersonsCountForm::TChangePersonsCountForm(QWidget *parent)
    : QDialog(parent), m_controller(new TChangePersonsCountController(this))
{
    setObjectName(QStringLiteral("TChangePersonsCountForm"));
    setWindowTitle(QStringLiteral("Change Persons Count"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(28, 24, 28, 24);
    root->setSpacing(18);
    root->setSizeConstraint(QLayout::SetFixedSize);

    lbl_Persons = new QLabel(QStringLiteral("Persons:"), this);
    lbl_Persons->setObjectName(QStringLiteral("lbl_Persons"));
    root->addWidget(lbl_Persons);

    auto *countRow = new QHBoxLayout;
    countRow->setSpacing(12);
    btn_Minus = makeButton(QStringLiteral("-"), "stepper", QStringLiteral("btn_Minus"), this);
    edt_Persons = new QLineEdit(this);
    edt_Persons->setObjectName(QStringLiteral("edt_Persons"));
    edt_Persons->setAlignment(Qt::AlignCenter);
    // The field takes the shared touch font at 40 pt bold, the same size the sheet asks for.
    edt_Persons->setFont(touchFont(40, true));
    // Digits only, and never a count of 0: the keyboard opens on its numbers, titled "Persons".
    edt_Persons->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[1-9][0-9]{0,3}")), edt_Persons));
    // With the validator above the field holds 1 to 9999: a leading zero or a fifth digit is
    // refused as typed.
    edt_Persons->setInputMethodHints(Qt::ImhDigitsOnly);
    lbl_Persons->setBuddy(edt_Persons);
    btn_Plus = makeButton(QStringLiteral("+"), "stepper", QStringLiteral("btn_Plus"), this);
    countRow->addWidget(btn_Minus);
    countRow->addWidget(edt_Persons, 1);
    countRow->addWidget(btn_Plus);
    root->addLayout(countRow);

    auto *commands = new QHBoxLayout;
    commands->setSpacing(12);
    btn_Cancel = makeButton(QStringLiteral("Cancel"), "command", QStringLiteral("btn_Cancel"), this);
    btn_Confirm = makeButton(QStringLiteral("Confirm"), "command", QStringLiteral("btn_Confirm"), this);
    commands->addWidget(btn_Cancel);
    commands->addStretch(1);
    commands->addWidget(btn_Confirm);
    root->addLayout(commands);
    // The stepper buttons take their look from KeypadStyle's sheet for the "stepper" property,
    // appended after the form's own rules.
    setStyleSheet(QString::fromLatin1(FormStyleSheet) + KeypadStyle::keySheet("stepper", {36, 88}));

    // The controller's count is the one source; the field only mirrors it as plain decimal text.
    connect(m_controller, &TChangePersonsCountController::countChanged, this,
            [this](int count) { edt_Persons->setText(QString::number(count)); });
    // textEdited, not textChanged: it fires only on the user's typing, so the setText from
    // countChanged above is not sent back to the controller as a new edit.
    connect(edt_Persons, &QLineEdit::textEdited, m_controller, &TChangePersonsCountController::SetText);
    connect(btn_Minus, &QPushButton::clicked, m_controller, &TChangePersonsCountController::Decrease);
    connect(btn_Plus, &QPushButton::clicked, m_controller, &TChangePersonsCountController::Increase);
    connect(btn_Confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Starts every dialog at one person; callers may set another count before running it.
    SetPersons_Qty(1);
}

// Reads the count from the controller, not from the field's text.
int TChangePersonsCountForm::Persons_Qty() const
{
    return m_controller->Persons_Qty();
}

// Goes through the controller so the field is updated by countChanged like any other change.
void TChangePersonsCountForm::SetPersons_Qty(int value)
{
    m_controller->SetPersons_Qty(value);
}
