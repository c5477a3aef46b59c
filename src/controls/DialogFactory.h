// The dialog factory: every modal dialog and message box of the screens runs through it, so tests answer them without
// showing anything.
#pragma once

#include <QMessageBox>
#include <QString>

class QDialog;
class QWidget;

// Runs the screens' modal dialogs. The terminal's own factory shows them (exec); a test installs one of
// its own that answers each dialog (fills it, accepts or rejects it) without a modal loop, so no exec()
// blocks a headless test. Screens never call QDialog::exec or a static QMessageBox function themselves:
// they call Dialogs().exec(dialog), Dialogs().message(...) or Dialogs().confirm(...).
class TDialogFactory
{
public:
    virtual ~TDialogFactory();

    // Runs `dialog` modally and returns its result (QDialog::Accepted, QDialog::Rejected or the button of a
    // message box).
    virtual int exec(QDialog &dialog);
    // One message box with the system's text, one large "OK" and the program's name as the caption.
    virtual void message(QWidget *parent, const QString &text, QMessageBox::Icon icon = QMessageBox::Information);
    // A question with "Yes" and "No"; true for "Yes".
    virtual bool confirm(QWidget *parent, const QString &text);

    // The factory in force: the one installed last, else the terminal's own.
    static TDialogFactory &current();
    // Installs `factory` (not owned; null restores the terminal's own) and returns the one it replaces.
    static TDialogFactory *install(TDialogFactory *factory);
};

// The factory in force.
inline TDialogFactory &Dialogs()
{
    return TDialogFactory::current();
}

// A failure told with the error icon and "Retry" and "Close" (only "OK" when `canRetry` is false), through the
// factory in force; true for "Retry".
bool AskToRetry(QWidget *parent, const QString &text, bool canRetry);
