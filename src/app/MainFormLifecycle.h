// The main window's lifecycle: the update check started once it first shows, the restart after a move to another
// database server, and the close that waits for the pole display to stop (but not for ever).
#pragma once

#include "app/PosUpdateUnit.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QTimer;
class TDataModule1;
class TMainForm;
struct TMainFormOptions;

// Belongs to the window and lives as long as it does; everything on the main thread.
class TMainFormLifecycle : public QObject
{
public:
    // `showError` shows a failure to the user as the window does.
    TMainFormLifecycle(TMainForm &window, TDataModule1 *dataModule, const TMainFormOptions &options,
                       std::function<void(const QString &text)> showError);
    // The update check is detached: nothing it still waits for reaches the window.
    ~TMainFormLifecycle() override;

    // ---- The update check
    // Once per run, when the window first shows.
    void StartUpdateCheck();
    IPosUpdateWorkflow *UpdateWorkflow() const { return m_updateWorkflow.get(); }
    // Asks whether to upgrade (true: yes).
    bool UpdatePrompt(const QString &Msg, bool Required);
    // The station's update download page (empty: none is set).
    QString UpdateDownloadPage() const;

    // ---- The restart
    // Starts the program again, then logs out and closes the window; says why when the program could not start.
    void RestartApplication();
    bool RestartRequested() const { return m_restartRequested; }

    // ---- The close
    // Whether the window may close now. Otherwise it waits disabled while the pole display stops, and closes by
    // itself once it has (or the time limit has passed).
    bool MayClose();

private:
    bool customerDisplayStopped();
    void retryClose();

    TMainForm &m_window;
    QPointer<TDataModule1> m_dataModule;
    const TMainFormOptions &m_options;
    std::function<void(const QString &text)> m_showError;
    bool m_updateCheckStarted = false;
    std::shared_ptr<IPosUpdateWorkflow> m_updateWorkflow;
    bool m_restartRequested = false;
    bool m_closeAllowed = false;
    QTimer *m_displayCloseTimer = nullptr;
    QElapsedTimer m_displayCloseClock;
};
