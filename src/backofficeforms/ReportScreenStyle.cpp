/*
 * Builds the shared report-screen look: one style sheet whose rules match widget types and the
 * "caption", "totals" and "kind" dynamic properties, and factory functions that create pickers,
 * combo boxes, buttons and captions carrying the object names and property values those rules
 * match. A button or label only gets its property-keyed styling when the property is set, so
 * buttons made without makeButton and labels made without makeCaption keep the plain look.
 */
#include "backofficeforms/ReportScreenStyle.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QPushButton>

namespace ReportScreenStyle {

QString StyleSheet(const QString &formName)
{
    // The first rule's selector is formName exactly as given, so the caller must pass text that is
    // a valid selector for the form itself. The other rules reach every matching child. The totals
    // rules apply only to widgets whose "totals" property is true. The bare [kind] rule sizes
    // every button with any kind, and the three colour rules pick by its value.
    return formName + QStringLiteral(R"( { background: #F3F4F6; }
QLabel[caption="true"] { font-size: 17px; font-weight: 600; color: #111827; }
QLabel[totals="true"] { font-size: 15px; color: #374151; }
QDateEdit, QComboBox {
    font-size: 18px; min-height: 48px; padding: 0px 8px;
    border: 2px solid #0B3D91; border-radius: 8px; background: #FFFFFF; color: #111827;
}
QDateEdit { min-width: 150px; }
QComboBox { min-width: 190px; }
QComboBox QAbstractItemView { font-size: 18px; }
QComboBox QAbstractItemView::item { min-height: 48px; }
QCalendarWidget QToolButton { font-size: 18px; min-height: 48px; min-width: 48px; }
QCalendarWidget QAbstractItemView { font-size: 18px; }
QLineEdit[totals="true"] {
    font-size: 16px; font-weight: 700; min-height: 34px; padding: 0px 6px;
    border: 1px solid #D1D5DB; border-radius: 6px; background: #FFFFFF; color: #111827;
}
QTableView { font-size: 14px; background: #FFFFFF; gridline-color: #E5E7EB; }
QHeaderView::section { font-size: 14px; font-weight: 600; padding: 6px; background: #E5E7EB; border: none;
    border-right: 1px solid #D1D5DB; }
QPlainTextEdit { font-size: 16px; background: #FFFFFF; border: 1px solid #D1D5DB; border-radius: 6px; }
QPushButton[kind] {
    font-size: 18px; font-weight: 700; min-width: 132px; min-height: 52px; padding: 0px 10px;
    border-radius: 10px; color: #FFFFFF;
}
QPushButton[kind="primary"] { background: #0B3D91; border: 2px solid #0B3D91; }
QPushButton[kind="primary"]:pressed { background: #082C6A; }
QPushButton[kind="command"] { background: #15803D; border: 2px solid #15803D; }
QPushButton[kind="command"]:pressed { background: #0F5E2C; }
QPushButton[kind="close"] { background: #4B5563; border: 2px solid #4B5563; }
QPushButton[kind]:disabled { background: #9CA3AF; border-color: #9CA3AF; }
)");
}

QDateEdit *makePicker(const QString &name, QWidget *parent)
{
    auto *picker = new QDateEdit(parent);
    picker->setObjectName(name);
    // The calendar pops up on tap instead of needing the small arrow buttons to step the date.
    picker->setCalendarPopup(true);
    picker->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // Sets the popup's minimum size so its day cells are large enough for a finger; the style
    // sheet enlarges its fonts and tool buttons to match.
    picker->calendarWidget()->setMinimumSize(400, 320);
    return picker;
}

QComboBox *makeCombo(const QString &name, QWidget *parent)
{
    auto *combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(false);
    // Width follows 14 characters rather than the longest item, so a long waiter or company name
    // cannot widen the filter strip.
    combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    combo->setMinimumContentsLength(14);
    return combo;
}

QPushButton *makeButton(const QString &caption, const QString &name, QWidget *parent, const char *kind)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    // Stored as a QString so the style sheet's [kind="primary"] style selectors compare equal. Qt
    // applies property selectors when the widget is polished, so changing kind later needs a
    // repolish.
    button->setProperty("kind", QString::fromLatin1(kind));
    // Without this, a QPushButton inside a QDialog becomes the default on focus and Enter would
    // press it.
    button->setAutoDefault(false);
    return button;
}

QLabel *makeCaption(const QString &text, QWidget *buddy, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setProperty("caption", true);
    // A mnemonic in the text, if any, moves focus to the buddy picker or combo box.
    label->setBuddy(buddy);
    return label;
}

} // namespace ReportScreenStyle
