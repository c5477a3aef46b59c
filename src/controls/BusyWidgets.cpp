/*
 * Keeps a screen's widgets in step with its request guards. Each builder call records guards or
 * widgets as guarded pointers and refreshes at once, and each watched guard's busyChanged
 * refreshes again. Widgets are therefore enabled, disabled, shown and hidden from the current
 * state, and a destroyed guard or widget is skipped.
 */
#include "controls/BusyWidgets.h"

#include "core/AsyncRequestGuard.h"

#include <QWidget>

TBusyWidgets::TBusyWidgets(QObject *owner) : QObject(owner) {}

TBusyWidgets &TBusyWidgets::watch(TAsyncRequestGuard *guard)
{
    if (guard) {
        m_guards << guard;
        connect(guard, &TAsyncRequestGuard::busyChanged, this, &TBusyWidgets::refresh);
    }
    refresh();
    return *this;
}

TBusyWidgets &TBusyWidgets::disable(std::initializer_list<QWidget *> widgets)
{
    for (QWidget *w : widgets) {
        if (w)
            m_disabled << w;
    }
    refresh();
    return *this;
}

TBusyWidgets &TBusyWidgets::indicate(QWidget *indicator)
{
    if (indicator)
        m_indicators << indicator;
    refresh();
    return *this;
}

bool TBusyWidgets::isBusy() const
{
    for (const QPointer<TAsyncRequestGuard> &g : m_guards) {
        if (g && g->isBusy())
            return true;
    }
    return false;
}

void TBusyWidgets::refresh()
{
    const bool busy = isBusy();
    for (const QPointer<QWidget> &w : std::as_const(m_disabled)) {
        if (w)
            w->setEnabled(!busy);
    }
    for (const QPointer<QWidget> &w : std::as_const(m_indicators)) {
        if (w)
            w->setVisible(busy);
    }
    // The signal fires only on a change. Because m_lastBusy starts false, adding widgets while
    // idle refreshes them without emitting.
    if (busy != m_lastBusy) {
        m_lastBusy = busy;
        Q_EMIT busyChanged(busy);
    }
}
