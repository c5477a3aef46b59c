// The start-up sequence: units, data modules, main window, shutdown.
#pragma once

#include "app/RestartGuardUnit.h"
#include "app/SplashUnit.h"
#include "controls/PlainMessageBox.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

// What start-up lends to the steps that build the program's long-lived objects.
class TStartupContext
{
public:
    TStartupContext() = default;
    ~TStartupContext();
    TStartupContext(const TStartupContext &) = delete;
    TStartupContext &operator=(const TStartupContext &) = delete;

    // The splash while it is up (null afterwards). The main data module hides it while its connection
    // settings dialog is open and shows it again with showNow() after a successful retry; it never deletes it.
    TSplashForm *splash() const { return m_splash; }

    // Keeps `object` until the program ends. Adopted objects are freed after the main window, in the reverse
    // order of adoption (so the main data module, adopted first, goes last).
    template <class T> T *adopt(std::unique_ptr<T> object)
    {
        T *raw = object.get();
        m_owned.push_back(std::unique_ptr<QObject>(object.release()));
        return raw;
    }

private:
    friend class TerminalStartup;
    QPointer<TSplashForm> m_splash;
    std::vector<std::unique_ptr<QObject>> m_owned;
};

// The steps of start-up that other parts of the program fill in.
struct TStartupHooks {
    // First of all, before the restart guard: set-up that the program's units need (the lock of the HTTP
    // clients, the network set-up of the LAN discovery).
    std::function<void()> initialiseUnits;
    // Creates and adopts the data modules, in this order: TDataModule1 (it connects to the database and reads
    // the settings behind the splash), TSharedOrderFunctionsHelper, TReceiptPrintingDataModule,
    // TAccountantCopyPrintingDataModule; the kitchen printing module is left for its first use. Returns false
    // to end the program quietly with exit code 0 (the database could not be reached and the user gave up).
    std::function<bool(TStartupContext &)> createDataModules;
    // Creates the main window. Start-up shows it and runs the event loop until it is closed.
    std::function<std::unique_ptr<QWidget>(TStartupContext &)> createMainWindow;
    // Last of all, after the main window and the data modules are gone.
    std::function<void()> finaliseUnits;
    // How the main window is closed when the system asks the terminal to end (SIGTERM): as the cashier's Exit.
    // Empty: the window is closed.
    std::function<void(QWidget *mainWindow)> endMainWindow;

    // The restart guard's and the "already running" boxes; empty: error boxes with no owner window.
    TMessageBoxFunc showMessage;
    // The restart guard's wait; its showMessage, when empty, is the one above.
    TRestartGuardOptions restartGuard;
    // The single-instance lock; empty: TSingleInstance::defaultLockPath().
    QString lockFilePath;
};

// The program's main routine after the application object exists: the restart guard, the single-instance
// lock, the splash, the visual style, the title, the data modules, the main window and the event loop.
class TerminalStartup
{
public:
    static const QString ApplicationTitle;
    static const QString VisualStyle;

    explicit TerminalStartup(TStartupHooks hooks = {});

    // `params`: the command line without the program's own name. Returns the process exit code: 1 when the
    // restart guard refuses (or start-up fails), the code asked for by requestExitCode, 0 otherwise.
    int run(const QStringList &params);

    // Under a service manager that starts the terminal again on one exit status (the kiosk unit sets
    // PELVORO_RESTART_EXIT_STATUS and restarts on it), a restart of the terminal is that exit status rather than a
    // second process: a process the terminal started itself would be ended with the service. 0 when not set (or not
    // a status from 2 to 254).
    static int restartExitStatus();
    // The exit code of the program once its main window has closed; 0 unless asked for.
    static void requestExitCode(int code);

    // How often an end the system asked for tries its next step (a dialog to close, a wait to let finish).
    static constexpr int EndStepMs = 100;

private:
    int runSteps(const QStringList &params);
    void show(const QString &text, const QString &caption) const;
    // One step towards the end the system asked for: the dialog on top closed, else the main window as at Exit.
    void endStep();

    TStartupHooks m_hooks;
    QPointer<QWidget> m_mainWindow;
    bool m_ending = false;
    bool m_mainWindowAsked = false;
};
