#include "screenforms/OrderDialogsCommon.h"

#include "controls/DialogFactory.h"
#include "screenforms/OrdersScreenStyle.h"

#include <QDialog>
#include <QLabel>
#include <QPointer>

namespace OrderDialogs {

TControllerPorts ports(QWidget *owner)
{
    TControllerPorts p;
    p.message = [owner = QPointer<QWidget>(owner)](const QString &text, TMessageKind kind) {
        Dialogs().message(owner, text, kind == TMessageKind::Error ? QMessageBox::Critical : QMessageBox::Information);
    };
    p.confirm = [owner = QPointer<QWidget>(owner)](const QString &question) {
        return Dialogs().confirm(owner, question);
    };
    return p;
}

void setUp(QDialog *dialog, const QString &caption, int width, int height)
{
    dialog->setWindowTitle(caption);
    OrdersScreenStyle::apply(dialog);
    dialog->resize(width, height);
}

QLabel *caption(const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setMinimumHeight(OrdersScreenStyle::TouchTarget);
    return l;
}

QLabel *value(const QString &objectName, QWidget *parent)
{
    auto *l = new QLabel(parent);
    l->setObjectName(objectName);
    l->setMinimumHeight(OrdersScreenStyle::TouchTarget);
    l->setStyleSheet(QStringLiteral("font-weight: bold;"));
    return l;
}

} // namespace OrderDialogs
