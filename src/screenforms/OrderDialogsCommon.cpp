/*
 * Builds the parts every order dialog shares: setUp titles, styles and sizes a dialog, caption
 * makes a label of touch height, and value makes a named, bold label of touch height whose text is
 * set later.
 */
#include "screenforms/OrderDialogsCommon.h"

#include "screenforms/OrdersScreenStyle.h"

#include <QDialog>
#include <QLabel>

namespace OrderDialogs {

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
