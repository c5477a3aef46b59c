// The system's request to end the terminal (SIGTERM), delivered on the main thread.
#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM is what a service manager sends to stop the terminal (the kiosk's service stopped, the computer shut down,
// corvane-pelvoro-kiosk stop). The signal handler only writes to a pipe; its reading end wakes the main thread's event
// loop, which emits received() there, so the terminal ends as at Exit rather than in the middle of a statement.
// One object at a time handles the signal; the default action is back once it goes.
class TTerminationSignal : public QObject
{
    Q_OBJECT
public:
    explicit TTerminationSignal(QObject *parent = nullptr);
    ~TTerminationSignal() override;
    TTerminationSignal(const TTerminationSignal &) = delete;
    TTerminationSignal &operator=(const TTerminationSignal &) = delete;

    // Whether the handler is in place (false: the pipe could not be made, or another object handles it).
    bool isInstalled() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void received();

private:
    void readPipe();

    int m_pipe[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
};
