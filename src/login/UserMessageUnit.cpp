/*
 * Shows a message in a modal box sized for touch, and supplies that box as the default whenever a
 * caller gives no message function.
 */
#include "login/UserMessageUnit.h"

#include "controls/TouchControlsCommon.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QMessageBox>

void ShowTouchMessage(QWidget *parent, const QString &text)
{
    // Titled with the application's display name; exec blocks until OK closes it.
    QMessageBox box(QMessageBox::Information, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
    box.setFont(touchFont(20));
    if (QAbstractButton *ok = box.button(QMessageBox::Ok)) {
        ok->setMinimumSize(140, 56);
        ok->setFont(touchFont(20, true));
    }
    box.exec();
}

TShowMessageFunc MessageFuncOrDefault(const TShowMessageFunc &func)
{
    // An empty function gives ShowTouchMessage.
    return func ? func : TShowMessageFunc(ShowTouchMessage);
}
