// The two-line pole display on a serial port.
#pragma once

#include "displays/DisplayCodePage.h"

#include <QByteArrayList>
#include <QLoggingCategory>
#include <QMutex>
#include <QString>
#include <atomic>
#include <cstdint>
#include <memory>

class QThread;

Q_DECLARE_LOGGING_CATEGORY(lcPoleDisplay)

enum TTwoLineDisplayState { dsStarting, dsOnline, dsOffline, dsStopped, dsIdle };

namespace PoleDisplay {
class WakeEvent;
}

struct TTwoLineDisplayOptions {
    int retryPauseMs = 2000;   // pause after a failed connection before the next attempt
    int writeTimeoutMs = 5000; // one write must complete within this time
    QByteArray codePage = DisplayCodePage::systemAnsiCodePage();
};

// The serial two-line customer display ("pole display"). One worker thread keeps the port open, sends
// the latest pair of lines whenever it changes and reconnects on its own after a fault. The public
// methods are for the main thread and return at once; device faults show only in State(). Only the
// constructor can throw (std::system_error when the system refuses the wake event).
class TTwoLineDisplayHelper
{
public:
    using Options = TTwoLineDisplayOptions;

    explicit TTwoLineDisplayHelper(const QString &PortName, const Options &options = Options());
    // Stops the worker and waits for it; the worker leaves even a blocked write at once.
    ~TTwoLineDisplayHelper();

    TTwoLineDisplayHelper(const TTwoLineDisplayHelper &) = delete;
    TTwoLineDisplayHelper &operator=(const TTwoLineDisplayHelper &) = delete;

    // The station's port; an empty name sends the worker to idle. Ignored for the moment while a test runs.
    void ConfigurePort(const QString &PortName);
    // Test mode: the display on PortName replaces the configured one and stays blank until test lines come.
    void BeginTest(const QString &PortName);
    void ShowTestLines(const QString &Upper, const QString &Lower);
    // Back to the configured port with the normal lines (a cleared display when none were ever given).
    void EndTest();
    // The normal lines; only remembered while a test runs or no port is configured.
    void ShowLines(const QString &Upper, const QString &Lower);
    void RequestStop();
    TTwoLineDisplayState State() const { return m_state.load(); }

    // The writes of one display update, in order: clear, then each non-empty line in its own command.
    static QByteArrayList UpdateWrites(const QString &Upper, const QString &Lower, const DisplayCodePage &codePage);

private:
    struct ConnectionEnd {
        QString reason; // empty when the connection ended without a fault
        QString detail;
    };

    void switchPortLocked(const QString &port);
    void queueLinesLocked(const QString &upper, const QString &lower);
    bool isCurrentPort(int64_t revision);
    void setStateIfCurrent(int64_t revision, TTwoLineDisplayState state);
    bool stopOrPortChanged(int64_t revision);

    void run();
    ConnectionEnd runConnection(const QString &port, int64_t revision);
    void pauseAfterFailure(int64_t revision);

    const Options m_options;
    const DisplayCodePage m_codePage;

    QString m_portName;
    QString m_configuredPort;
    QString m_testPort;
    QString m_normalUpper;
    QString m_normalLower;
    bool m_hasNormalText = false;
    int64_t m_portRevision = 0;
    QMutex m_lock;
    std::unique_ptr<PoleDisplay::WakeEvent> m_wake;
    QThread *m_worker = nullptr;
    QString m_upper;
    QString m_lower;
    bool m_hasPendingText = false;
    int64_t m_revision = 0;
    std::atomic<TTwoLineDisplayState> m_state;
    std::atomic<bool> m_terminated = false;
};
