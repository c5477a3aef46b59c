/*
 * Supplies the shared look and the building blocks of the touch login and approval forms. These
 * are one style sheet scoped to a form's object name, large fields, buttons that never take the
 * focus, a digit keypad, a hidden activity row and a command row. The sheet selects widgets by
 * dynamic properties (touch, masked, command, method, heading) and by object names. A widget is
 * styled only when it carries a property set by field or button, or bears one of the listed names.
 * apply walks the form's existing line edits, so it must run after the widgets are built.
 */
#include "loginforms/LoginFormStyle.h"

#include "controls/KeypadStyle.h"
#include "controls/TouchControlsCommon.h"
#include "controls/UFetchingDataForm.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>

namespace {

// Every %1 becomes the form's object name, so each rule reaches only widgets inside that form and
// never other windows.
const char Sheet[] = R"(
#%1 { background: #F3F4F6; }
#%1 QLabel { font-size: 18px; color: #111827; }
#%1 QLabel[heading="true"] { font-size: 24px; font-weight: 700; color: #0B3D91; }
#%1 QLineEdit[touch="true"], #%1 QComboBox {
    font-size: 22px; min-height: 56px; padding: 0px 12px;
    border: 2px solid #6B7280; border-radius: 8px; background: #FFFFFF; color: #111827;
}
#%1 QLineEdit[touch="true"]:focus { border-color: #0B3D91; }
#%1 QLineEdit[touch="true"]:read-only { background: #E5E7EB; }
#%1 QLineEdit[touch="true"]:disabled, #%1 QComboBox:disabled { color: #6B7280; background: #E5E7EB; }
#%1 QLineEdit[masked="true"] { font-size: 32px; font-weight: 700; lineedit-password-character: 42; }
#%1 QComboBox QAbstractItemView { font-size: 22px; }
#%1 QComboBox QAbstractItemView::item { min-height: 52px; }
#%1 QPushButton[command="true"] {
    font-size: 21px; font-weight: 700; min-width: 120px; min-height: 60px; padding: 0px 14px;
    border-radius: 10px; color: #FFFFFF; background: #1D4ED8; border: 2px solid #1D4ED8;
}
#%1 QPushButton[command="true"]:pressed { background: #1E3A8A; }
#%1 QPushButton#btn_Save, #%1 QPushButton#btn_Confirm, #%1 QPushButton#btn_Request_Approval {
    background: #15803D; border-color: #15803D;
}
#%1 QPushButton#btn_Save:pressed, #%1 QPushButton#btn_Confirm:pressed { background: #0F5E2C; }
#%1 QPushButton#btn_Cancel { background: #4B5563; border-color: #4B5563; }
#%1 QPushButton#btn_Reset, #%1 QPushButton#btn_Reset_Card, #%1 QPushButton#btn_Clear {
    background: #B45309; border-color: #B45309;
}
#%1 QPushButton[method="true"] { font-size: 22px; min-width: 220px; min-height: 120px; }
#%1 QPushButton[command="true"]:disabled, #%1 QPushButton#btn_Save:disabled, #%1 QPushButton#btn_Confirm:disabled,
#%1 QPushButton#btn_Request_Approval:disabled, #%1 QPushButton#btn_Cancel:disabled, #%1 QPushButton#btn_Reset:disabled,
#%1 QPushButton#btn_Reset_Card:disabled, #%1 QPushButton#btn_Clear:disabled {
    background: #D1D5DB; border-color: #D1D5DB; color: #4B5563;
}
#%1 QTableWidget { font-size: 20px; border: 2px solid #6B7280; border-radius: 8px; background: #FFFFFF; }
#%1 QTableWidget::item { padding: 4px 10px; border-bottom: 1px solid #E5E7EB; color: #111827; }
#%1 QTableWidget::item:selected { background: #0B3D91; color: #FFFFFF; }
#%1 QProgressBar {
    min-height: 28px; border: 2px solid #9CA3AF; border-radius: 8px; background: #FFFFFF; text-align: center;
    font-size: 16px;
}
#%1 QProgressBar::chunk { background: #1D4ED8; border-radius: 6px; }
)";

} // namespace

namespace LoginFormStyle {

QString sheet(const QString &formName)
{
    // A smaller key than the keypad forms': these forms hold more fields beside it.
    return QString::fromLatin1(Sheet).arg(formName) +
           KeypadStyle::keySheet("keypad", {30, 96, 68}, QLatin1Char('#') + formName + QLatin1Char(' '));
}

void apply(QWidget *form)
{
    form->setStyleSheet(sheet(form->objectName()));
    // A field reads its mask character from the sheet when its echo mode is set.
    const QList<QLineEdit *> edits = form->findChildren<QLineEdit *>();
    for (QLineEdit *edit : edits) {
        if (edit->property("masked").toBool()) {
            // Each field from field() is already in Password mode, and setting the same mode again
            // is ignored by QLineEdit. The detour through Normal forces a real change, so the
            // field takes the mask character from the sheet.
            edit->setEchoMode(QLineEdit::Normal);
            edit->setEchoMode(QLineEdit::Password);
        }
    }
}

QPushButton *button(const QString &caption, const char *kind, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // `kind` becomes a dynamic property set to true, which the sheet's property selectors match.
    b->setProperty(kind, true);
    // No button is default or auto-default. Enter in a field, as the card reader sends, therefore
    // never clicks one.
    b->setAutoDefault(false);
    b->setDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    // Keypad keys get size 30 and every other kind gets 21, both bold.
    b->setFont(touchFont(qstrcmp(kind, "keypad") == 0 ? 30 : 21, true));
    return b;
}

QLineEdit *field(const QString &name, bool masked, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(name);
    edit->setProperty("touch", true);
    edit->setFont(touchFont(22));
    edit->setContextMenuPolicy(Qt::NoContextMenu);
    if (masked) {
        edit->setProperty("masked", true);
        edit->setEchoMode(QLineEdit::Password);
    }
    return edit;
}

QWidget *keypad(QWidget *parent, QList<QPushButton *> &digits, const std::function<void(QChar)> &onDigit)
{
    // Digits keep the telephone order in a right-to-left form too.
    auto *pad = new QWidget(parent);
    pad->setObjectName(QStringLiteral("pnl_Keypad"));
    pad->setLayoutDirection(Qt::LeftToRight);
    auto *grid = new QGridLayout(pad);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(10);
    // Any earlier buttons are dropped from `digits` first, so that index k holds the key for digit
    // k.
    digits.clear();
    for (int digit = 0; digit <= 9; ++digit) {
        QPushButton *b = button(QString::number(digit), "keypad", QStringLiteral("btn_%1").arg(digit), pad);
        digits << b;
        // `digit` is captured by value for each key. The connection's context is `parent`, so it
        // ends when the form is destroyed.
        QObject::connect(b, &QPushButton::clicked, parent, [onDigit, digit] { onDigit(QChar(u'0' + digit)); });
        // Digit d from 1 to 9 goes to row (d-1)/3, column (d-1)%3. For example, 5 goes to row 1,
        // column 1, and 9 to row 2, column 2. Digit 0 sits at row 3, column 1, under 8.
        if (digit == 0)
            grid->addWidget(b, 3, 1);
        else
            grid->addWidget(b, (digit - 1) / 3, (digit - 1) % 3);
    }
    return pad;
}

TActivityIndicator *addBusyRow(QBoxLayout *layout, QWidget *form)
{
    auto *row = new QHBoxLayout;
    auto *indicator = new TActivityIndicator(form);
    indicator->setObjectName(QStringLiteral("ActivityIndicator1"));
    QSizePolicy keep = indicator->sizePolicy();
    // Keeping its size while hidden stops the row from collapsing, so nothing shifts when the
    // indicator shows.
    keep.setRetainSizeWhenHidden(true);
    indicator->setSizePolicy(keep);
    indicator->hide();
    row->addStretch(1);
    row->addWidget(indicator);
    row->addStretch(1);
    layout->addLayout(row);
    return indicator;
}

QHBoxLayout *commandRow(const QList<QPushButton *> &start, const QList<QPushButton *> &end)
{
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    for (QPushButton *b : start)
        row->addWidget(b);
    // The stretch is added only when both groups exist. A lone group stays packed at the leading
    // edge.
    if (!start.isEmpty() && !end.isEmpty())
        row->addStretch(1);
    for (QPushButton *b : end)
        row->addWidget(b);
    return row;
}

} // namespace LoginFormStyle
