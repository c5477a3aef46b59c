// Starts the terminal as the program does (its own start-up, settings, database and back office), then drives it
// like a person: "Log In", the demo user, the PIN on the keypad, "Login". It prints how long the program took to
// reach the logged-in main window, then opens every menu item and function button in turn (and generates what it opens
// when it is a report) and closes what came up. A screen's A4 paper is opened in its preview, which is held to the
// same rules and closed by a tap on its Close button, as a finger would on a screen without a window manager.
// Any message the terminal shows (an error, "No Privilege!", a start-up warning) and any command that opens nothing
// is printed and makes the exit code 1 (but for a web page the station has no address for, which says so), and so does
// a window that breaks the fit rules of a touch screen on the screen it shows on (the window, the widget and the rule
// are printed), or a text field a tap brings no keyboard up for. The terminal itself has no way in without a PIN; this
// program types it.
//
//   terminal-check [--user NAME] [--pin PIN] [--max-login-ms MS]
#include "app/MainCommands.h"
#include "app/MainUnit.h"
#include "app/TerminalStartup.h"
#include "app/TerminalWiring.h"
#include "loginforms/LogInNumbersUnit.h"
#include "printdialogs/QtReportOutputSink.h"
#include "support/ScreenFit.h"
#include "support/TapDriver.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <optional>

namespace {

void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

// The menu items a person can reach now, in menu order (submenus opened, separators and hidden items left out).
void reachableItems(QMenu *menu, QList<QAction *> &items)
{
    if (!menu->menuAction()->isVisible() || !menu->menuAction()->isEnabled() || !menu->isEnabled())
        return;
    for (QAction *a : menu->actions()) {
        if (a->isSeparator() || !a->isVisible())
            continue;
        if (a->menu())
            reachableItems(a->menu(), items);
        else if (a->isEnabled())
            items << a;
    }
}

// The station setting of a command that opens a web page, if it is one.
std::optional<TSetting> webPageOf(const QString &command)
{
    for (const TMainCommand &row : MainCommands::Table()) {
        if (row.Kind == TMainCommandKind::WebPage && row.InMenu.Name == command)
            return row.Page;
    }
    return std::nullopt;
}

// One command of the walk: a menu item or a button, with the name it is known by.
struct TStep {
    QString name;
    QPointer<QAction> action;
    QPointer<QAbstractButton> button;
};

class TDriver : public QObject
{
public:
    TDriver(const QElapsedTimer &clock, QString user, QString pin, QStringList &errors, QStringList &pages)
        : m_clock(clock), m_user(std::move(user)), m_pin(std::move(pin)), m_errors(errors), m_pages(pages)
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer.start();
    }

    qint64 loginMs = -1;

    // A message of the terminal while the walk runs: expected only from a web page whose address the station has
    // not set, naming that setting.
    bool expected(const QString &text)
    {
        const std::optional<TSetting> page = m_waiting ? webPageOf(m_current) : std::nullopt;
        if (!page || !text.contains(QStringLiteral("is not set for this station")) ||
            !text.contains(QStringLiteral("(%1)").arg(SettingKeys::path(*page))))
            return false;
        m_seen = QStringLiteral("not set, said so (%1)").arg(SettingKeys::path(*page));
        return true;
    }

private:
    void fail(const QString &text)
    {
        m_errors << text;
        say(QStringLiteral("ERROR: ") + text);
    }

    // Every broken fit rule of a window, every text field a tap does not bring the keyboard up for, and every one where
    // what is typed on that keyboard does not arrive as typing, once per window class and problem.
    void checkFit(QWidget *window)
    {
        for (const TFitProblem &problem : CheckScreenFit(window)) {
            const QString line = problem.toString();
            if (!m_fitSeen.contains(line)) {
                m_fitSeen << line;
                fail(QStringLiteral("does not fit: ") + line);
            }
        }
        for (const QString &line : TapDriver::keyboardProblems(window)) {
            if (!m_fitSeen.contains(line)) {
                m_fitSeen << line;
                fail(QStringLiteral("out of a finger's reach: ") + line);
            }
        }
        for (const QString &line : TapDriver::typingProblems(window)) {
            if (!m_fitSeen.contains(line)) {
                m_fitSeen << line;
                fail(QStringLiteral("typed on the keyboard, not taken: ") + line);
            }
        }
    }

    // The buttons of a screen that open its A4 paper (a report, a statement, a tax invoice) in the preview; `waiting`
    // when one is shown but not enabled yet (the screen still loads what it prints).
    static QList<QPushButton *> previewButtons(QWidget *screen, bool &waiting)
    {
        QList<QPushButton *> found;
        waiting = false;
        for (QPushButton *b : screen->findChildren<QPushButton *>()) {
            const QString name = b->objectName();
            if ((name != QLatin1String("btn_Print_A4") && name != QLatin1String("btn_PrintA4") &&
                 name != QLatin1String("btn_PrintInvoice")) ||
                !b->isVisible())
                continue;
            if (b->isEnabled())
                found << b;
            else
                waiting = true;
        }
        return found;
    }

    // A preview: held to the fit rules once its first page is there, then closed by a tap in the middle of its Close
    // button, which must be on the screen and on top there.
    void closePreview(QWidget *preview)
    {
        if (preview != m_preview) {
            m_preview = preview;
            m_previewTicks = 0;
            m_previewTapped = false;
        }
        ++m_previewTicks;
        const QString name = preview->windowTitle();
        if (m_previewTapped) {
            if (m_previewTicks > 100) {
                fail(QStringLiteral("%1: the preview \"%2\" did not close after a tap on Close").arg(m_current, name));
                static_cast<QDialog *>(preview)->reject();
            }
            return;
        }
        auto *pages = preview->findChild<QLabel *>(QStringLiteral("lbl_Pages"));
        if (m_previewTicks < 15 || (pages && pages->text().isEmpty() && m_previewTicks < 250))
            return;
        checkFit(preview);
        QPushButton *close = nullptr;
        for (QPushButton *b : preview->findChildren<QPushButton *>()) {
            if (b->text() == QLatin1String("Close") && b->isVisible())
                close = b;
        }
        if (!close) {
            fail(QStringLiteral("%1: the preview \"%2\" has no Close button").arg(m_current, name));
            static_cast<QDialog *>(preview)->reject();
            return;
        }
        const QPoint middle = close->mapToGlobal(close->rect().center());
        const QRect screen = preview->screen() ? preview->screen()->geometry() : QRect();
        if (!screen.contains(middle) || QApplication::widgetAt(middle) != close) {
            fail(QStringLiteral("%1: the Close button of the preview \"%2\" is not where a finger reaches it (%3,%4)")
                     .arg(m_current, name)
                     .arg(middle.x())
                     .arg(middle.y()));
            static_cast<QDialog *>(preview)->reject();
            return;
        }
        m_previewTapped = true;
        // On an X display the tap goes through the X server, as a touch screen's would, at the button's place on
        // the screen; elsewhere it is handed to the button. Either way from the event loop: the preview's own loop
        // ends with it.
        const QString xdotool = QGuiApplication::platformName() == QLatin1String("xcb")
                                    ? QStandardPaths::findExecutable(QStringLiteral("xdotool"))
                                    : QString();
        say(QStringLiteral("%1 -> preview \"%2\" (%3), closed by a tap on Close%4")
                .arg(m_current, name, pages ? pages->text() : QString(),
                     xdotool.isEmpty() ? QString() : QStringLiteral(" through the X server")));
        if (!xdotool.isEmpty()) {
            const QStringList tap{QStringLiteral("mousemove"), QString::number(middle.x()), QString::number(middle.y()),
                                  QStringLiteral("click"), QStringLiteral("1")};
            QTimer::singleShot(0, close, [xdotool, tap] { QProcess::startDetached(xdotool, tap); });
            return;
        }
        QTimer::singleShot(0, close, [close] {
            QTest::mousePress(close, Qt::LeftButton, Qt::NoModifier, close->rect().center());
            QTest::mouseRelease(close, Qt::LeftButton, Qt::NoModifier, close->rect().center());
        });
    }

    void tick()
    {
        switch (m_stage) {
        case Stage::Window:
            for (QWidget *w : QApplication::topLevelWidgets()) {
                if (auto *f = qobject_cast<TMainForm *>(w); f && f->isVisible())
                    m_window = f;
            }
            if (!m_window)
                return;
            m_stage = Stage::LoginForm;
            QTimer::singleShot(0, m_window, [w = m_window] { w->btn_Login->click(); });
            return;
        case Stage::LoginForm: {
            if (!m_window)
                return stop();
            if (m_window->LoggedIn())
                return loggedIn();
            auto *form = qobject_cast<TLogInNumbersForm *>(QApplication::activeModalWidget());
            if (!form) {
                if (++m_waited > 1500) {
                    fail(QStringLiteral("the PIN login form did not come up"));
                    return stop();
                }
                return;
            }
            if (form->isBusy() || form->cb_Users->count() < 2)
                return;
            const int index = form->cb_Users->findText(m_user);
            if (index < 0) {
                fail(QStringLiteral("the user %1 is not in the login list").arg(m_user));
                form->reject();
                return stop();
            }
            form->cb_Users->setCurrentIndex(index);
            for (const QChar c : std::as_const(m_pin)) {
                if (c.isDigit())
                    form->btn_Digits.at(c.digitValue())->click();
            }
            m_stage = Stage::LoggingIn;
            m_waited = 0;
            form->btn_Save->click();
            return;
        }
        case Stage::LoggingIn:
            if (!m_window)
                return stop();
            if (m_window->LoggedIn())
                return loggedIn();
            // The login form closes before the window takes the user in, and events waiting in the same turn of the
            // event loop (this check's timer among them) run in between: only a window still without a user a while
            // after the form has gone is a failed login.
            if (!QApplication::activeModalWidget() && ++m_waited > 50) {
                fail(QStringLiteral("the login ended without a logged-in user"));
                return stop();
            }
            return;
        case Stage::Walk:
            return walk();
        case Stage::Done:
            return;
        }
    }

    void loggedIn()
    {
        loginMs = m_clock.elapsed();
        say(QStringLiteral("logged in as %1 after %2 ms").arg(m_window->lbl_LoggedIn_Waiter_Name->text()).arg(loginMs));
        checkFit(m_window);
        // The menus in menu order, then the order kinds and the function panel.
        for (QAction *top : m_window->menuBar()->actions()) {
            if (!top->menu())
                continue;
            QList<QAction *> items;
            reachableItems(top->menu(), items);
            for (QAction *a : items) {
                if (a->objectName() != QLatin1String("Menu_Exit"))
                    m_steps.append({a->objectName(), a, nullptr});
            }
        }
        for (const auto &[button, kind] : m_window->OrderKindButtons())
            m_steps.append({button->objectName(), nullptr, button});
        for (QPushButton *b : m_window->pnl_Functions->findChildren<QPushButton *>())
            m_steps.append({b->objectName(), nullptr, b});
        m_stage = Stage::Walk;
    }

    void walk()
    {
        if (!m_window)
            return stop();
        QWidget *modal = QApplication::activeModalWidget();
        if (m_waiting) {
            if (modal) {
                // A message box, first or over the screen, is a message to somebody: the check fails.
                if (auto *box = qobject_cast<QMessageBox *>(modal); box && !m_boxes.contains(box)) {
                    m_boxes << box;
                    // But for the answer of a screen asked for a paper while it shows nothing to print.
                    if (m_previewHost && box->text().startsWith(QLatin1String("No data to print")))
                        say(QStringLiteral("%1: nothing to print, said so (\"%2\")").arg(m_current, box->text()));
                    else
                        fail(QStringLiteral("%1 showed \"%2\"").arg(m_current, box->text()));
                }
                if (m_seen.isEmpty())
                    m_seen = QString::fromLatin1(modal->metaObject()->className());
                // Let the screen load what it shows, hold it to the fit rules, then close it and whatever it opened.
                if (modal->objectName() == QLatin1String("ReportPreviewWindow"))
                    return closePreview(modal);
                if (modal == m_previewHost) {
                    // The screen's A4 papers once it has loaded what they print (2 s at most).
                    if (!m_previewQueued) {
                        bool waiting = false;
                        const QList<QPushButton *> previews = previewButtons(modal, waiting);
                        if (previews.isEmpty() && waiting && ++m_hostTicks < 100)
                            return;
                        m_previewQueued = true;
                        for (QPushButton *b : previews)
                            m_previewQueue << b;
                    }
                    // Then one preview after another, and the screen closes.
                    if (!m_previewQueue.isEmpty()) {
                        QPointer<QPushButton> next = m_previewQueue.takeFirst();
                        if (next && next->isVisible() && next->isEnabled())
                            QTimer::singleShot(0, next, [next] { QTest::mouseClick(next, Qt::LeftButton); });
                        return;
                    }
                    m_previewHost = nullptr;
                } else {
                    if (++m_waited < 15)
                        return;
                    checkFit(modal);
                    // A report shows its figures once generated: the screen full is held to the rules too.
                    if (m_seen == QString::fromLatin1(modal->metaObject()->className())) {
                        for (QPushButton *b : modal->findChildren<QPushButton *>()) {
                            if ((b->text() == QLatin1String("Generate") || b->text() == QLatin1String("Refresh")) &&
                                b->isVisible() && b->isEnabled()) {
                                b->click();
                                checkFit(modal);
                                break;
                            }
                        }
                        // Then its A4 papers, one preview after another.
                        m_previewHost = modal;
                        m_previewQueue.clear();
                        m_previewQueued = false;
                        m_hostTicks = 0;
                        return;
                    }
                }
                if (auto *dialog = qobject_cast<QDialog *>(modal))
                    dialog->reject();
                else
                    modal->close();
                return;
            }
            const bool page = m_pages.size() > m_pagesBefore;
            if (m_seen.isEmpty() && !page && ++m_waited < 150)
                return;
            if (page)
                m_seen = QStringLiteral("web page ") + m_pages.last();
            if (m_seen.isEmpty())
                fail(QStringLiteral("%1 opened nothing").arg(m_current));
            else
                say(QStringLiteral("%1 -> %2").arg(m_current, m_seen));
            m_waiting = false;
            return;
        }
        if (modal)
            return;
        if (m_next >= m_steps.size()) {
            say(QStringLiteral("%1 commands walked").arg(m_steps.size()));
            m_stage = Stage::Done;
            m_timer.stop();
            m_window->btn_LogOut->click();
            m_window->close();
            return;
        }
        const TStep step = m_steps.at(m_next++);
        m_current = step.name;
        m_seen.clear();
        m_waited = 0;
        m_waiting = true;
        m_pagesBefore = m_pages.size();
        QTimer::singleShot(0, m_window, [step] {
            if (step.action)
                step.action->trigger();
            else if (step.button)
                step.button->click();
        });
    }

    void stop()
    {
        m_stage = Stage::Done;
        m_timer.stop();
        if (m_window)
            m_window->close();
        else
            QCoreApplication::exit(1);
    }

    enum class Stage { Window, LoginForm, LoggingIn, Walk, Done };
    Stage m_stage = Stage::Window;
    const QElapsedTimer &m_clock;
    QString m_user;
    QString m_pin;
    QStringList &m_errors;
    QStringList &m_pages;
    QTimer m_timer;
    QPointer<TMainForm> m_window;
    QList<TStep> m_steps;
    QList<QPointer<QMessageBox>> m_boxes;
    int m_next = 0;
    int m_waited = 0;
    int m_pagesBefore = 0;
    bool m_waiting = false;
    QString m_current;
    QString m_seen;
    QStringList m_fitSeen;
    // The screen whose A4 papers are being previewed, the buttons still to tap, and the preview on view.
    QPointer<QWidget> m_previewHost;
    QList<QPointer<QPushButton>> m_previewQueue;
    QPointer<QWidget> m_preview;
    int m_previewTicks = 0;
    bool m_previewQueued = false;
    int m_hostTicks = 0;
    bool m_previewTapped = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QElapsedTimer sinceStart;
    sinceStart.start();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Logs in to the terminal with a demo PIN and opens every command."));
    parser.addHelpOption();
    const QCommandLineOption userOption(QStringLiteral("user"), QStringLiteral("The user to log in as."),
                                        QStringLiteral("name"), QStringLiteral("Layla Haddad"));
    const QCommandLineOption pinOption(QStringLiteral("pin"), QStringLiteral("The user's PIN."), QStringLiteral("pin"),
                                       QStringLiteral("1234"));
    const QCommandLineOption limitOption(QStringLiteral("max-login-ms"),
                                         QStringLiteral("Fail when the logged-in window takes longer than this."),
                                         QStringLiteral("ms"), QStringLiteral("0"));
    parser.addOptions({userOption, pinOption, limitOption});
    parser.process(app);

    QStringList errors;
    QStringList pages;
    TTerminalWiringOptions options;
    options.openDatabaseSettings = [&](TDataModule1 &, const QString &status) {
        errors << status;
        say(QStringLiteral("ERROR: ") + status);
    };
    options.showWarnings = [&](const QString &text) {
        errors << text;
        say(QStringLiteral("ERROR: ") + text);
    };
    TDriver *walking = nullptr;
    options.mainForm.showMessage = [&](QWidget *, const QString &text) {
        if (walking && walking->expected(text)) {
            say(QStringLiteral("the terminal said \"%1\"").arg(text));
            return;
        }
        errors << text;
        say(QStringLiteral("ERROR: the terminal said \"%1\"").arg(text));
    };
    // Web pages are noted, not handed to a browser.
    options.mainForm.openUrl = [&](const QUrl &url) {
        pages << url.toString();
        return true;
    };

    TDriver driver(sinceStart, parser.value(userOption), parser.value(pinOption), errors, pages);
    walking = &driver;
    const int code = TerminalStartup(TerminalWiring::MakeStartupHooks(options)).run({});
    if (driver.loginMs < 0) {
        say(QStringLiteral("FAILED: the logged-in main window was not reached"));
        return 1;
    }
    const qint64 limit = parser.value(limitOption).toLongLong();
    if (limit > 0 && driver.loginMs > limit)
        errors << QStringLiteral("the login took %1 ms, more than %2 ms").arg(driver.loginMs).arg(limit);
    say(QStringLiteral("time to the logged-in main window: %1 ms (program start to logged in); whole check %2 ms")
            .arg(driver.loginMs)
            .arg(sinceStart.elapsed()));
    if (code != 0 || !errors.isEmpty()) {
        say(QStringLiteral("FAILED: %1 error(s)").arg(errors.size()));
        return 1;
    }
    say(QStringLiteral("OK"));
    return 0;
}
