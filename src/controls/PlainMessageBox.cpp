/*
 * Shows a critical message box that has no parent window.
 */
#include "controls/PlainMessageBox.h"

#include <QMessageBox>

void showPlainErrorBox(const QString &text, const QString &caption)
{
    QMessageBox::critical(nullptr, caption, text);
}
