/*
 * Style helpers that the back-office dialogs share: one style sheet, a command-button factory,
 * grid settings and a pass that aligns a form for its reading direction. The sheet's button rules
 * key off the dynamic properties "command" and "primary", which MakeButton sets. A button made any
 * other way gets none of those rules. FitToReadingSide only touches the children that exist when
 * it is called, so a form calls it after building its widgets.
 */
#include "backofficeforms/BackOfficeFormStyle.h"

#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace BackOfficeFormStyle {

// The :disabled button rule comes after the primary rule and has the same specificity (one
// attribute plus one pseudo-state against two attributes). The later rule wins, so a disabled
// primary button also turns grey; placed above, it would lose to the green. QLabel#lbl_Banner
// matches by object name only.
QString StyleSheet()
{
    return QStringLiteral(R"(
QDialog { background: #F3F4F6; }
QLabel { font-size: 18px; color: #1F2937; }
QLabel#lbl_Banner { font-size: 18px; font-weight: 600; color: #7C2D12; background: #FEF3C7;
    border: 1px solid #FCD34D; border-radius: 8px; padding: 8px 12px; }
QLineEdit, QComboBox, QDateEdit, QPlainTextEdit {
    font-size: 20px; min-height: 52px; padding: 0px 10px;
    border: 2px solid #6B7280; border-radius: 8px; background: #FFFFFF; color: #111827;
}
QPlainTextEdit { padding: 6px 10px; }
QComboBox QAbstractItemView { font-size: 20px; }
QComboBox QAbstractItemView::item { min-height: 48px; }
QComboBox::drop-down, QDateEdit::drop-down { width: 48px; }
QDateEdit::up-button, QDateEdit::down-button { width: 40px; }
QLineEdit:focus, QComboBox:focus, QDateEdit:focus, QPlainTextEdit:focus { border-color: #0B3D91; }
QTableView { font-size: 17px; background: #FFFFFF; gridline-color: #E5E7EB; selection-background-color: #BFDBFE;
    selection-color: #111827; border: 1px solid #CBD5E1; }
QHeaderView::section { font-size: 16px; font-weight: 700; background: #E5E7EB; color: #1F2937; padding: 6px;
    border: 0px; border-right: 1px solid #D1D5DB; }
QProgressBar { min-height: 14px; max-height: 14px; border: 1px solid #CBD5E1; border-radius: 6px; background: #FFFFFF; }
QProgressBar::chunk { background: #0B3D91; border-radius: 5px; }
QPushButton[command="true"] {
    font-size: 18px; font-weight: 700; min-width: 120px; min-height: 56px; padding: 0px 12px;
    border: 2px solid #0B3D91; border-radius: 10px; background: #FFFFFF; color: #0B3D91;
}
QPushButton[command="true"]:pressed { background: #DBEAFE; }
QPushButton[command="true"][primary="true"] { background: #15803D; border-color: #15803D; color: #FFFFFF; }
QPushButton[command="true"][primary="true"]:pressed { background: #0F5E2C; }
QPushButton[command="true"]:disabled { background: #E5E7EB; border-color: #D1D5DB; color: #6B7280; }
)");
}

// The properties are set before the widget is first polished, so the sheet picks them up when the
// window shows. Changing them later needs the style re-applied.
QPushButton *MakeButton(const QString &caption, const QString &name, QWidget *parent, bool primary)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setProperty("command", true);
    b->setProperty("primary", primary);
    // Without this, a QDialog makes its buttons auto-default, so Enter in a field would press one.
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// Rows are 44 px high and the vertical header is hidden. Headers are centred, and no column
// shrinks below 80 px.
void SetUpGrid(QTableView *grid)
{
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setAlternatingRowColors(true);
    grid->verticalHeader()->setDefaultSectionSize(44);
    grid->verticalHeader()->hide();
    grid->horizontalHeader()->setMinimumSectionSize(80);
    grid->horizontalHeader()->setStretchLastSection(true);
    grid->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
}

// In a right-to-left form, AlignRight is combined with AlignAbsolute so Qt doesn't mirror it back
// to the left. In a left-to-right form, plain AlignLeft is already the reading side.
void FitToReadingSide(QWidget *form)
{
    const bool rightToLeft = form->layoutDirection() == Qt::RightToLeft;
    for (QLabel *label : form->findChildren<QLabel *>()) {
        // Only the horizontal part is replaced; a vertical choice such as AlignTop on a tall
        // field's label survives.
        const Qt::Alignment vertical = label->alignment() & Qt::AlignVertical_Mask;
        label->setAlignment(vertical | (rightToLeft ? Qt::AlignRight | Qt::AlignAbsolute : Qt::AlignLeft));
    }
    // Each date edit is forced left to right, and so is its inner line edit, which findChildren
    // reaches recursively. The digits are then aligned absolutely left so "dd/MM/yyyy" never turns
    // round.
    for (QDateEdit *date : form->findChildren<QDateEdit *>()) {
        date->setLayoutDirection(Qt::LeftToRight);
        for (QLineEdit *text : date->findChildren<QLineEdit *>()) {
            text->setLayoutDirection(Qt::LeftToRight);
            text->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
        }
    }
}

} // namespace BackOfficeFormStyle
