#include "app/TerminalStartup.h"

#include "app/SingleInstanceUnit.h"
#include "app/SplashUnit.h"
#include "app/TerminationSignal.h"
#include "controls/StyleManagerUnit.h"
#include "controls/WindowPlacement.h"
#include "core/MainThreadWait.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLoggingCategory>
#include <QTimer>
#include <QWidget>
#include <exception>

Q_LOGGING_CATEGORY(lcStartup, "pelvoro.app.startup")
Q_LOGGING_CATEGORY(lcWindows, "pelvoro.app.windows")

const QString TerminalStartup::ApplicationTitle = QStringLiteral("Pelvoro");
const QString TerminalStartup::VisualStyle = QStringLiteral("Corvane Modern V5");

namespace {

int requestedExitCode = 0;

const QString AlreadyRunningText = QStringLiteral("Corvane Pelvoro Terminal is already running.");
const QString AlreadyRunningCaption = QStringLiteral("Application already running");

// Ends the event loop once the main window has closed; a close that the window refuses keeps it running, and
// hiding the window alone does not count as closing it.
class TMainWindowWatch : public QObject
{
public:
    explicit TMainWindowWatch(QWidget *window) : m_window(window) { window->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Close) {
            QTimer::singleShot(0, this, [this] {
                if (m_window && !m_window->isVisible())
                    QCoreApplication::quit();
            });
        }
        return false;
    }

private:
    QPointer<QWidget> m_window;
};

// Each window as it is shown (debug lines): what the cashier saw before a fault.
class TWindowLog : public QObject
{
protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType()) {
            const auto *widget = static_cast<QWidget *>(watched);
            if (widget->isWindow())
                qCDebug(lcWindows).noquote()
                    << "window shown:" << widget->metaObject()->className() << widget->objectName()
                    << QLatin1Char('"') + widget->windowTitle() + QLatin1Char('"');
        }
        return false;
    }
};

} // namespace

TStartupContext::~TStartupContext()
{
    while (!m_owned.empty())
        m_owned.pop_back();
}

TerminalStartup::TerminalStartup(TStartupHooks hooks) : m_hooks(std::move(hooks)) {}

int TerminalStartup::restartExitStatus()
{
    bool ok = false;
    const int status = qEnvironmentVariableIntValue("PELVORO_RESTART_EXIT_STATUS", &ok);
    return ok && status >= 2 && status <= 254 ? status : 0;
}

void TerminalStartup::requestExitCode(int code)
{
    requestedExitCode = code;
}

void TerminalStartup::show(const QString &text, const QString &caption) const
{
    (m_hooks.showMessage ? m_hooks.showMessage : TMessageBoxFunc(showPlainErrorBox))(text, caption);
}

int TerminalStartup::run(const QStringList &params)
{
    int exitCode = 0;
    try {
        exitCode = runSteps(params);
    } catch (const std::exception &e) {
        qCCritical(lcStartup) << "start-up failed:" << e.what();
        show(QString::fromLocal8Bit(e.what()), ApplicationTitle);
        exitCode = 1;
    } catch (...) {
        qCCritical(lcStartup) << "start-up failed";
        show(QStringLiteral("Corvane Pelvoro could not start."), ApplicationTitle);
        exitCode = 1;
    }
    if (m_hooks.finaliseUnits)
        m_hooks.finaliseUnits();
    if (m_ending)
        qCInfo(lcStartup) << "the terminal stopped at the system's request (SIGTERM), exit code" << exitCode;
    return exitCode;
}

void TerminalStartup::endStep()
{
    // A wait for the database or the back office comes to its end first: nothing is closed under it.
    if (TMainThreadWait::depth() > 0)
        return;
    if (QWidget *popup = QApplication::activePopupWidget()) {
        popup->close();
        return;
    }
    // A dialog is answered as by its Close; one that is busy (an upload, a print) refuses, and is asked again.
    if (QWidget *modal = QApplication::activeModalWidget()) {
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        return;
    }
    if (!m_mainWindow || !m_mainWindow->isVisible())
        return;
    if (!m_mainWindowAsked && m_hooks.endMainWindow) {
        m_mainWindowAsked = true;
        m_hooks.endMainWindow(m_mainWindow);
    } else {
        m_mainWindow->close();
    }
}

int TerminalStartup::runSteps(const QStringList &params)
{
    Q_ASSERT(qobject_cast<QApplication *>(QCoreApplication::instance()));
    qCInfo(lcStartup).noquote() << "Corvane Pelvoro" << QStringLiteral(PELVORO_VERSION) << "starts, process"
                                << QCoreApplication::applicationPid() << "from"
                                << QCoreApplication::applicationDirPath();

    // A stop of the kiosk's service or a shutdown (SIGTERM) ends the terminal as the cashier's Exit does.
    TTerminationSignal termination;
    QTimer ending;
    ending.setInterval(EndStepMs);
    QObject::connect(&ending, &QTimer::timeout, [this] { endStep(); });
    QObject::connect(&termination, &TTerminationSignal::received, &ending, [this, &ending] {
        if (!m_ending)
            qCInfo(lcStartup) << "asked to end (SIGTERM): the terminal closes as at Exit";
        m_ending = true;
        endStep();
        ending.start();
    });
    if (!termination.isInstalled())
        qCWarning(lcStartup) << "SIGTERM is not handled: a stop of the service ends the terminal at once";

    if (m_hooks.initialiseUnits)
        m_hooks.initialiseUnits();

    TRestartGuardOptions guard = m_hooks.restartGuard;
    if (!guard.showMessage)
        guard.showMessage = [this](const QString &text, const QString &caption) { show(text, caption); };
    if (!CheckRestartRequest(params, guard))
        return 1;

    TSingleInstance instance(m_hooks.lockFilePath.isEmpty() ? TSingleInstance::defaultLockPath()
                                                            : m_hooks.lockFilePath);
    switch (instance.acquire()) {
    case TSingleInstance::TResult::Acquired:
        break;
    case TSingleInstance::TResult::AlreadyRunning:
        qCInfo(lcStartup).noquote() << "another terminal is running:" << instance.errorText();
        show(AlreadyRunningText, AlreadyRunningCaption);
        return 0;
    case TSingleInstance::TResult::Failed:
        qCWarning(lcStartup).noquote() << "single-instance lock failed:" << instance.errorText();
        return 0;
    }

    // Every window of the terminal stays on its screen, and a maximised one fills it, also without a window manager.
    TWindowPlacementFilter placement;
    qApp->installEventFilter(&placement);
    TWindowLog windowLog;
    if (lcWindows().isDebugEnabled())
        qApp->installEventFilter(&windowLog);

    // Declared after the lock so that everything below is freed while the lock is still held.
    // Destroyed in reverse: the splash, the main window, then the adopted data modules.
    TStartupContext context;
    std::unique_ptr<QWidget> mainWindow;
    std::unique_ptr<TSplashForm> splash;

    splash = std::make_unique<TSplashForm>();
    context.m_splash = splash.get();
    splash->showNow();
    splash->setProgress(40);

    TStyleManager::instance().trySetStyle(VisualStyle);
    QGuiApplication::setApplicationDisplayName(ApplicationTitle);

    if (m_hooks.createDataModules && !m_hooks.createDataModules(context)) {
        qCInfo(lcStartup) << "the data modules ended start-up";
        return 0;
    }

    splash->setProgress(50);
    if (m_ending) {
        qCInfo(lcStartup) << "the terminal ends before its main window";
        return 0;
    }
    if (m_hooks.createMainWindow)
        mainWindow = m_hooks.createMainWindow(context);
    splash->setProgress(60);
    splash->setProgress(100);

    splash->hide();
    context.m_splash = nullptr;
    splash.reset();

    if (!mainWindow) {
        qCWarning(lcStartup) << "no main window";
        return 0;
    }
    TMainWindowWatch watch(mainWindow.get());
    m_mainWindow = mainWindow.get();
    mainWindow->show();
    requestedExitCode = 0;
    QApplication::exec();
    if (requestedExitCode != 0)
        qCInfo(lcStartup) << "the terminal ends with exit code" << requestedExitCode << "to be started again";
    return requestedExitCode;
}
