// The look the report, manager-report and chart screens share: touch-sized pickers, combo boxes and buttons.
#pragma once

#include <QString>

class QComboBox;
class QDateEdit;
class QLabel;
class QPushButton;
class QWidget;

namespace ReportScreenStyle {

// The style sheet of a report screen whose object name is `formName`.
QString StyleSheet(const QString &formName);
// A "dd/MM/yyyy" date picker with a calendar large enough for a finger.
QDateEdit *makePicker(const QString &name, QWidget *parent);
// A pick-only combo box.
QComboBox *makeCombo(const QString &name, QWidget *parent);
// A button of the button column; `kind` picks its colour ("primary", "command", "close").
QPushButton *makeButton(const QString &caption, const QString &name, QWidget *parent, const char *kind = "command");
// The caption of a picker or combo box, tied to it.
QLabel *makeCaption(const QString &text, QWidget *buddy, QWidget *parent);

} // namespace ReportScreenStyle
