/*
 * Routes login-screen messages to an information box, or to a caller-supplied function when one is
 * set.
 */
#include "loginforms/UserMessageUnit.h"

#include "controls/DialogFactory.h"

void ShowTouchMessage(QWidget *parent, const QString &text)
{
    Dialogs().message(parent, text, QMessageBox::Information);
}

TShowMessageFunc MessageFuncOrDefault(const TShowMessageFunc &func)
{
    return func ? func : TShowMessageFunc(ShowTouchMessage);
}
