// What the order dialogs share: their buttons and their look.
#pragma once

#include <QString>

class QDialog;
class QGridLayout;
class QLabel;
class QPushButton;
class QWidget;

namespace OrderDialogs {

// The dialog's caption, the screen's style and a size that fits 1024 x 768.
void setUp(QDialog *dialog, const QString &caption, int width, int height);
// A label of the dialog's form column.
QLabel *caption(const QString &text, QWidget *parent);
// A read-only value beside a caption.
QLabel *value(const QString &objectName, QWidget *parent);

} // namespace OrderDialogs
