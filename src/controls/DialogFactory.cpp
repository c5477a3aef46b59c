/*
 * Implements the dialog factory. The base class runs dialogs with exec and builds touch-sized
 * message boxes, while a file-local pointer decides which factory current() returns. message,
 * confirm and AskToRetry all pass their box through a factory's exec, so an installed test factory
 * answers them instead.
 */
#include "controls/DialogFactory.h"

#include "controls/TouchControlsCommon.h"

#include <QAbstractButton>
#include <QDialog>
#include <QGuiApplication>

namespace {

TDialogFactory *installed = nullptr;

void makeTouchBox(QMessageBox &box)
{
    box.setFont(touchFont(20));
    for (QAbstractButton *b : box.buttons()) {
        b->setMinimumSize(140, 56);
        b->setFont(touchFont(20, true));
    }
}

} // namespace

TDialogFactory::~TDialogFactory() = default;

int TDialogFactory::exec(QDialog &dialog)
{
    return dialog.exec();
}

void TDialogFactory::message(QWidget *parent, const QString &text, QMessageBox::Icon icon)
{
    QMessageBox box(icon, QGuiApplication::applicationDisplayName(), text, QMessageBox::Ok, parent);
    makeTouchBox(box);
    exec(box);
}

bool TDialogFactory::confirm(QWidget *parent, const QString &text)
{
    QMessageBox box(QMessageBox::Question, QGuiApplication::applicationDisplayName(), text,
                    QMessageBox::Yes | QMessageBox::No, parent);
    // The default button is No, so pressing Enter or tapping by accident does not confirm.
    box.setDefaultButton(QMessageBox::No);
    makeTouchBox(box);
    return exec(box) == QMessageBox::Yes;
}

TDialogFactory &TDialogFactory::current()
{
    // A function-local static, built on first use, serves when nothing is installed.
    static TDialogFactory terminal;
    return installed ? *installed : terminal;
}

TDialogFactory *TDialogFactory::install(TDialogFactory *factory)
{
    // Returns the previous factory, so a test can put it back afterwards.
    return std::exchange(installed, factory);
}

bool AskToRetry(QWidget *parent, const QString &text, bool canRetry)
{
    if (!canRetry) {
        // The message goes through the factory in force, so an installed factory also answers this
        // case.
        Dialogs().message(parent, text, QMessageBox::Critical);
        return false;
    }
    QMessageBox box(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), text,
                    QMessageBox::Retry | QMessageBox::Close, parent);
    box.setDefaultButton(QMessageBox::Retry);
    makeTouchBox(box);
    return Dialogs().exec(box) == QMessageBox::Retry;
}
