/*
 * Builds the orders screen's look from one shared style sheet, kept in a function-local static,
 * plus helpers that use it. The button factory tags each button with a "role" property, and the
 * sheet's attribute selectors match on that property. apply sets the sheet on a window. It first
 * walks up the parent chain, so a dialog whose nearest styled ancestor already carries the same
 * sheet skips setting its own copy. touchScrollBar widens a single scroll bar on its own.
 */
#include "screenforms/OrdersScreenStyle.h"

#include "controls/TouchControlsCommon.h"

#include <QPushButton>
#include <QScrollBar>
#include <QWidget>

namespace OrdersScreenStyle {

// The role property is what the sheet's QPushButton[role="..."] rules select on. A role with no
// rule of its own, such as "command", gets the plain QPushButton look. With no focus and no
// auto-default, a tap never moves the keyboard focus or makes the button the dialog's Enter
// target.
QPushButton *button(const QString &caption, const char *role, const QString &objectName, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(objectName);
    b->setProperty("role", QString::fromLatin1(role));
    b->setMinimumSize(TouchTarget, TouchTarget);
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoDefault(false);
    return b;
}

void apply(QWidget *window)
{
    window->setFont(touchFont(15));
    const QString &sheet = styleSheet();
    // A dialog over the orders screen inherits the screen's sheet: a copy of its own would be parsed
    // again on every opening (the add-item dialog opens on every tap of an item tile) and match every
    // rule twice.
    for (const QWidget *above = window->parentWidget(); above; above = above->parentWidget()) {
        // Ancestors with no sheet of their own are passed over. The first ancestor that has a
        // sheet decides: the same sheet means the window inherits it, and any other sheet means
        // the window sets its own.
        if (above->styleSheet().isEmpty())
            continue;
        if (above->styleSheet() == sheet)
            return;
        break;
    }
    // Reached for a top-level window with no styled ancestor, or one whose nearest styled ancestor
    // carries a different sheet.
    window->setStyleSheet(sheet);
}

const QString &styleSheet()
{
    // The sheet is built once, on the first call. The returned reference stays valid for the
    // program's run, and apply compares ancestors' sheets with it by content.
    static const QString sheet = QStringLiteral(
        "QDialog { background: #eef1f5; }"
        "QFrame#panel { background: white; border: 1px solid #cfd6de; border-radius: 8px; }"
        "QPushButton { font-size: 16px; font-weight: 600; border-radius: 6px; padding: 4px 6px; min-width: 48px;"
        "  min-height: 48px;"
        "  background: #ffffff; border: 1px solid #b7c0cb; color: #1b222c; }"
        "QPushButton:pressed { background: #d7e3f1; }"
        "QPushButton:disabled { color: #98a2ae; background: #f3f5f7; border-color: #d8dde3; }"
        "QPushButton[role=\"primary\"] { background: #1f5fa8; color: white; border-color: #1f5fa8; }"
        "QPushButton[role=\"primary\"]:disabled { background: #9fb6d2; color: #eef3f9; }"
        "QPushButton[role=\"danger\"] { background: #c0392b; color: white; border-color: #c0392b; }"
        "QPushButton[role=\"nav\"] { background: #37474f; color: white; border-color: #37474f; }"
        "QPushButton[role=\"category\"] { background: #fdf3e1; border-color: #e0b461; font-size: 15px; }"
        "QPushButton[role=\"category\"]:checked { background: #e0a030; color: white; border-color: #c98a1a; }"
        "QPushButton[role=\"item\"] { background: #ffffff; border-color: #9fb6d2; font-size: 14px; text-align: center; "
        "}"
        "QComboBox { min-height: 44px; font-size: 16px; padding: 0 8px; border: 1px solid #b7c0cb;"
        "  border-radius: 6px; background: white; }"
        "QComboBox QAbstractItemView { font-size: 16px; }"
        "QComboBox QAbstractItemView::item { min-height: 44px; }"
        "QLineEdit, QPlainTextEdit { font-size: 16px; border: 1px solid #b7c0cb; border-radius: 6px;"
        "  background: white; padding: 4px; }"
        "QLineEdit { min-height: 40px; }"
        "QLabel[role=\"caption\"] { color: #4a5563; font-size: 14px; }"
        "QLabel[role=\"value\"] { color: #1b222c; font-size: 15px; font-weight: 600; }"
        "QLabel[role=\"total\"] { color: #1f5fa8; font-size: 20px; font-weight: 700; }"
        "QLabel[role=\"title\"] { font-size: 18px; font-weight: 700; color: #1b222c; }"
        "QTableView { background: white; gridline-color: #e3e7ec; font-size: 14px; selection-background-color: #d7e3f1;"
        "  selection-color: #1b222c; }"
        "QHeaderView::section { background: #37474f; color: white; font-weight: 600; padding: 4px 2px; border: 0; }"
        "QListView { background: #e3e8ee; border: 0; }");
    return sheet;
}

void touchScrollBar(QScrollBar *bar)
{
    // A sheet on the bar alone sets its thickness to TouchTarget (48px) across its orientation.
    // The vertical bar gets a width and the horizontal bar a height.
    bar->setStyleSheet(bar->orientation() == Qt::Vertical
                           ? QStringLiteral("QScrollBar:vertical { width: %1px; }").arg(TouchTarget)
                           : QStringLiteral("QScrollBar:horizontal { height: %1px; }").arg(TouchTarget));
}

} // namespace OrdersScreenStyle
