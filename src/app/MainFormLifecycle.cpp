/*
 * Runs the window's lifecycle: it starts the update check once through the options' factory,
 * restarts the program as a detached process, and lets the window close only once the customer
 * display has stopped. MayClose and retryClose share m_closeAllowed and one retry timer. The first
 * refused close disables the window and starts polling. Each tick asks again until the display
 * stops or displayCloseLimitMs has passed, then sets m_closeAllowed and closes the window, so that
 * second closeEvent passes at once. The destructor stops the timer and detaches the workflow
 * before the window goes.
 */
#include "app/MainFormLifecycle.h"

#include "app/MainUnit.h"
#include "app/RestartGuardUnit.h"
#include "data/DataUnit1.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QProcess>
#include <QTimer>
#include <exception>

Q_DECLARE_LOGGING_CATEGORY(lcMainForm)

namespace {

// The default starter. A detached QProcess outlives this process. On failure its errorString goes
// back through `error` when one is given, and the caller shows it.
bool startDetachedProgram(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                          QString *error)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setWorkingDirectory(workingDirectory);
    if (process.startDetached())
        return true;
    if (error)
        *error = process.errorString();
    return false;
}

} // namespace

TMainFormLifecycle::TMainFormLifecycle(TMainForm &window, TDataModule1 *dataModule, const TMainFormOptions &options,
                                       std::function<void(const QString &text)> showError)
    : m_window(window), m_dataModule(dataModule), m_options(options), m_showError(std::move(showError))
{}

TMainFormLifecycle::~TMainFormLifecycle()
{
    if (m_displayCloseTimer)
        m_displayCloseTimer->stop();
    // Nothing the update check still waits for may reach the window once it is gone.
    if (m_updateWorkflow) {
        // Detach comes before reset: the pointer is shared, so another holder can keep the
        // workflow alive after the reset, and detaching keeps its answers off the window.
        m_updateWorkflow->Detach();
        m_updateWorkflow.reset();
    }
}

// ---- The update check --------------------------------------------------------------------------------

void TMainFormLifecycle::StartUpdateCheck()
{
    if (m_updateCheckStarted)
        return;
    // Set before the factory runs, so a throwing factory or a later show never starts a second
    // check.
    m_updateCheckStarted = true;
    if (!m_options.startUpdateCheck)
        return;
    // A failed start is only logged and never reaches showEvent, which calls this; the window
    // shows either way.
    try {
        m_updateWorkflow = m_options.startUpdateCheck(m_window);
        if (m_updateWorkflow)
            m_updateWorkflow->Start();
    } catch (const std::exception &e) {
        qCWarning(lcMainForm) << "the update check could not start:" << e.what();
    } catch (...) {
        qCWarning(lcMainForm) << "the update check could not start";
    }
}

bool TMainFormLifecycle::UpdatePrompt(const QString &Msg, bool Required)
{
    // Both prompts relabel Yes and No. MyMessageDlg returns the clicked standard button, so only
    // Upgrade gives true and any other answer gives false.
    if (Required)
        return m_window.MyMessageDlg(Msg, QMessageBox::Warning, QStringLiteral("Update Required"),
                                     {QStringLiteral("Upgrade"), QStringLiteral("Exit")},
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    return m_window.MyMessageDlg(Msg, QMessageBox::Information, QStringLiteral("New Version Available"),
                                 {QStringLiteral("Upgrade"), QStringLiteral("Not Now")},
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString TMainFormLifecycle::UpdateDownloadPage() const
{
    // The QPointer reads null once the data module is destroyed, and the page is then empty.
    return m_dataModule ? m_dataModule->Scope().Update_Download_Page : QString();
}

// ---- The restart -------------------------------------------------------------------------------------

void TMainFormLifecycle::RestartApplication()
{
    if (m_restartRequested)
        return;
    QString error;
    // A starter in the options replaces startDetachedProgram; both take the same arguments.
    const auto startProgram = m_options.startProgram ? m_options.startProgram : startDetachedProgram;
    // The new instance gets RestartAfterPidSwitch followed by this process's id as text, and it
    // starts in the program's own directory.
    const bool started =
        startProgram(QCoreApplication::applicationFilePath(),
                     {QString::fromLatin1(RestartAfterPidSwitch), QString::number(QCoreApplication::applicationPid())},
                     QCoreApplication::applicationDirPath(), &error);
    // A failed start changes nothing: the flag stays false and the window stays enabled, so the
    // user can try again.
    if (!started) {
        m_showError(QStringLiteral("Corvane Pelvoro could not restart automatically.\r\n") + error +
                    QStringLiteral("\r\n") + QStringLiteral("Please close Corvane Pelvoro and start it again."));
        return;
    }
    // Set before the log-out and close, so CheckConnections and the login button see the restart
    // and keep the window disabled.
    m_restartRequested = true;
    m_window.setEnabled(false);
    if (m_updateWorkflow)
        m_updateWorkflow->Detach();
    try {
        // A throwing log-out must not stop the close, because the new instance is already running.
        m_window.LogOut();
    } catch (...) {
        qCWarning(lcMainForm) << "the log-out before the restart failed";
    }
    m_window.close();
}

// ---- The close ---------------------------------------------------------------------------------------

bool TMainFormLifecycle::customerDisplayStopped()
{
    // A hook in the options takes precedence. Without a data module there is no display to wait
    // for, so that counts as stopped.
    if (m_options.closeCustomerDisplay)
        return m_options.closeCustomerDisplay();
    return !m_dataModule || m_dataModule->CloseCustomerDisplay();
}

bool TMainFormLifecycle::MayClose()
{
    // Once allowed, the close stays allowed, so the timer's own close and any later close pass
    // without asking the display again.
    if (m_closeAllowed || customerDisplayStopped()) {
        if (m_displayCloseTimer)
            m_displayCloseTimer->stop();
        m_closeAllowed = true;
        return true;
    }
    // Only the first refusal starts the wait. Later close attempts while it runs just return
    // false.
    if (!m_displayCloseTimer) {
        m_displayCloseTimer = new QTimer(this);
        m_displayCloseTimer->setInterval(m_options.displayCloseRetryMs);
        connect(m_displayCloseTimer, &QTimer::timeout, this, [this] { retryClose(); });
        m_displayCloseClock.start();
        m_window.setEnabled(false);
        m_displayCloseTimer->start();
    }
    return false;
}

void TMainFormLifecycle::retryClose()
{
    const bool stopped = customerDisplayStopped();
    // For example, with a 500 ms interval and a 3000 ms limit, ticks return here until the display
    // stops or the clock passes 3000 ms; the close then goes ahead either way.
    if (!stopped && !m_displayCloseClock.hasExpired(m_options.displayCloseLimitMs))
        return;
    if (!stopped)
        qCWarning(lcMainForm) << "the pole display did not stop in time; the window closes anyway";
    m_displayCloseTimer->stop();
    // Set before close(), so MayClose in the closeEvent passes at once instead of starting the
    // wait again.
    m_closeAllowed = true;
    m_window.close();
}
