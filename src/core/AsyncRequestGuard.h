// The async request guard: keeps a screen's back-office requests from acting late, twice or on a closed screen.
#pragma once

#include <QObject>
#include <QPointer>
#include <utility>

// One request as the guard started it: the guard's generation at that moment. A default ticket is invalid
// (nothing was started).
class TRequestTicket
{
public:
    TRequestTicket() = default;
    bool isValid() const { return m_generation != 0; }
    quint64 generation() const { return m_generation; }

private:
    friend class TAsyncRequestGuard;
    explicit TRequestTicket(quint64 generation) : m_generation(generation) {}
    quint64 m_generation = 0;
};

// Every screen that asks the back office something owns one guard per line of requests (the reasons of a
// dialog, its users, its PIN check...). The guard lives as a child of the screen or its controller and
// makes three promises:
//   - a completion is dropped once the guard (and so its owner) is gone: hand `context()` to the API call;
//   - a completion is dropped unless its request is still the one running: each start() begins a new
//     generation, and finish(), abandon() and close() end it, so a late answer to an earlier request, or
//     one that arrives after the screen was closed, never acts;
//   - one request at a time: start() refuses while one runs, and busyChanged drives the screen's submit
//     buttons (controls/BusyWidgets.h disables them while the guard is busy).
//
//     TRequestTicket t = m_guard.start();
//     if (!t.isValid())
//         return;                                   // one is running, or the screen closed
//     TFetchReasons::FetchAsync(id, category, error, m_guard.context(),
//         m_guard.finishing(t, [this](auto reasons, const QString &error, const THttpResult &) { ... }));
//
// A request made of several calls (a PIN check, then the roles) passes whileCurrent() for the steps that
// go on and finishing() for the last; a step that fails calls finish(t) itself. The owner calls close()
// when its screen closes (QDialog::done), after which nothing starts and nothing late is delivered.
// Main thread only.
class TAsyncRequestGuard : public QObject
{
    Q_OBJECT
public:
    explicit TAsyncRequestGuard(QObject *owner = nullptr);

    // A request is running.
    bool isBusy() const { return m_busy; }
    // The owner closed: nothing starts any more.
    bool isClosed() const { return m_closed; }
    quint64 generation() const { return m_generation; }
    // The object to give an API call as its completion's context.
    QObject *context() { return this; }

    // Begins a request: busy, a new generation. An invalid ticket, and nothing changes, while another
    // request runs or once the guard is closed.
    TRequestTicket start();
    // Whether the answers of `ticket` still count: the guard is open and its request is the one running.
    bool isCurrent(const TRequestTicket &ticket) const;
    // The request of `ticket` is over; nothing happens when it is not the one running.
    void finish(const TRequestTicket &ticket);
    // Gives up the running request without waiting for its answer, which will be dropped.
    void abandon();
    // The owner is closing: the running request is given up and nothing starts any more.
    void close();

    // `done` to run while the request of `ticket` is still the one running; the request goes on.
    template <class F> auto whileCurrent(const TRequestTicket &ticket, F done)
    {
        return [guard = QPointer<TAsyncRequestGuard>(this), ticket, done = std::move(done)](auto &&...args) {
            if (!guard || !guard->isCurrent(ticket))
                return;
            done(std::forward<decltype(args)>(args)...);
        };
    }
    // `done` to run as the last step of the request of `ticket`: the request is finished first, so `done`
    // may start the next one.
    template <class F> auto finishing(const TRequestTicket &ticket, F done)
    {
        return [guard = QPointer<TAsyncRequestGuard>(this), ticket, done = std::move(done)](auto &&...args) {
            if (!guard || !guard->isCurrent(ticket))
                return;
            guard->finish(ticket);
            done(std::forward<decltype(args)>(args)...);
        };
    }

Q_SIGNALS:
    void busyChanged(bool busy);

private:
    void setBusy(bool busy);

    quint64 m_generation = 0;
    bool m_busy = false;
    bool m_closed = false;
};
