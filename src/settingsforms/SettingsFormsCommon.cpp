/*
 * Holds the style sheet and button maker that the station and outlet settings forms share. Widgets
 * opt into looks through dynamic properties the sheet selects on: "status" and "hint" for labels,
 * and "tool", "command" and "secondary" for buttons.
 */
#include "settingsforms/SettingsFormsCommon.h"

#include <QPushButton>

namespace SettingsForms {

// Each property selector below applies only to widgets whose property is set true; for instance
// the station form's status labels set "status" and so get the boxed bold look.
const char *const StyleSheet = R"(
QDialog { background: #F3F4F6; }
QLabel { font-size: 18px; color: #111827; }
QLabel[status="true"] {
    font-size: 18px; font-weight: 700; color: #0B3D91; background: #FFFFFF;
    border: 1px solid #CBD5E1; border-radius: 6px; padding: 4px 10px; min-height: 40px;
}
QLabel[hint="true"] { font-size: 16px; color: #92400E; }
QGroupBox {
    font-size: 18px; font-weight: 700; color: #0B3D91; border: 2px solid #CBD5E1; border-radius: 10px;
    margin-top: 14px; padding: 12px 10px 10px 10px; background: #FFFFFF;
}
QGroupBox::title { subcontrol-origin: margin; left: 12px; padding: 0px 4px; }
QComboBox, QLineEdit, QSpinBox {
    font-size: 18px; min-height: 48px; padding: 0px 10px; border: 2px solid #9CA3AF; border-radius: 8px;
    background: #FFFFFF; color: #111827;
}
QComboBox:disabled, QLineEdit:read-only { background: #E5E7EB; color: #374151; }
QComboBox QAbstractItemView { font-size: 18px; }
QComboBox QAbstractItemView::item { min-height: 48px; }
QSpinBox { min-width: 120px; }
QSpinBox::up-button, QSpinBox::down-button { width: 40px; }
QCheckBox { font-size: 18px; min-height: 48px; spacing: 12px; color: #111827; }
QCheckBox::indicator { width: 32px; height: 32px; }
QListWidget {
    font-size: 18px; border: 2px solid #9CA3AF; border-radius: 8px; background: #FFFFFF; color: #111827;
}
QListWidget::item { min-height: 52px; padding: 0px 10px; }
QListWidget::item:selected { background: #DBEAFE; color: #0B3D91; }
QPushButton[tool="true"] {
    font-size: 18px; font-weight: 700; min-width: 96px; min-height: 48px; padding: 0px 12px;
    border: 2px solid #0B3D91; border-radius: 8px; background: #FFFFFF; color: #0B3D91;
}
QPushButton[tool="true"]:pressed { background: #DBEAFE; }
QPushButton[tool="true"]:disabled { border-color: #D1D5DB; color: #9CA3AF; background: #F3F4F6; }
QPushButton[command="true"] {
    font-size: 20px; font-weight: 700; min-width: 140px; min-height: 56px; padding: 0px 16px;
    border-radius: 10px; color: #FFFFFF; background: #15803D; border: 2px solid #15803D;
}
QPushButton[command="true"]:pressed { background: #0F5E2C; }
QPushButton[command="true"][secondary="true"] { background: #4B5563; border-color: #4B5563; }
QPushButton[command="true"]:disabled { background: #D1D5DB; border-color: #D1D5DB; color: #4B5563; }
)";

// kind is used as the property name: makeButton(..., "tool", ...) sets tool=true, so the button
// matches the QPushButton[tool="true"] rules.
QPushButton *makeButton(const QString &caption, const QString &name, const char *kind, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setProperty(kind, true);
    // Auto-default off and no focus: pressing Enter in a field cannot trigger the button, and
    // tapping it leaves the caret in the field.
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

} // namespace SettingsForms
