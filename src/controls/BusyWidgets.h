// The busy widgets of a screen: its submit buttons disabled and its activity indicator shown while a request runs.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <initializer_list>

class QWidget;
class TAsyncRequestGuard;

// Follows one or more request guards of a screen: while any of them is busy the widgets given to
// disable() are disabled and those given to indicate() are shown; when none is, the first are enabled
// and the others hidden. So a double click can never send a request twice:
//
//     m_busy = new TBusyWidgets(this);
//     m_busy->watch(controller->guard()).disable({btn_Save, btn_Reset, edt_Card_Info}).indicate(ActivityIndicator1);
class TBusyWidgets : public QObject
{
    Q_OBJECT
public:
    explicit TBusyWidgets(QObject *owner);

    TBusyWidgets &watch(TAsyncRequestGuard *guard);
    TBusyWidgets &disable(std::initializer_list<QWidget *> widgets);
    TBusyWidgets &indicate(QWidget *indicator);

    // One of the guards is busy.
    bool isBusy() const;
    // Sets the widgets as the guards stand now.
    void refresh();

Q_SIGNALS:
    void busyChanged(bool busy);

private:
    QList<QPointer<TAsyncRequestGuard>> m_guards;
    QList<QPointer<QWidget>> m_disabled;
    QList<QPointer<QWidget>> m_indicators;
    bool m_lastBusy = false;
};
