// The terminal's own start-up: the data module connecting behind the splash, the failure path with the
// database settings, the order engine wired to the data module, the warnings.

#include "DayOrders.h"
#include "OutletSeed.h"
#include "app/MainCommands.h"
#include "app/MainUnit.h"
#include "app/SplashUnit.h"
#include "app/TerminalWiring.h"
#include "controls/UPosTouchKeyboard.h"
#include "core/MainThreadWait.h"
#include "core/RegistrySettingsUnit.h"
#include "loginforms/LogInNumbersUnit.h"
#include "printing/AccountantCopyPrintingDataModule.h"
#include "printing/KitchenPrintingDataModule.h"
#include "printing/PrintingScope.h"
#include "printing/ReceiptPrintingDataModule.h"
#include "reporting/PrintSpooler.h"
#include "screenforms/OrdersManagementUnit.h"
#include "settingsforms/DatabaseConnectionSettingsUnit.h"
#include "support/LateEvents.h"
#include "support/SandboxBackOffice.h"
#include "support/ScreenPicture.h"
#include "support/ScriptedDialogs.h"
#include "support/SourceTree.h"
#include "support/StationSettings.h"
#include "support/TapDriver.h"
#include "support/TestDatabase.h"
#include "support/TestSplit.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

namespace {

// The terminal's main window once it shows; null before.
TMainForm *shownMainWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *f = qobject_cast<TMainForm *>(w); f && f->isVisible())
            return f;
    }
    return nullptr;
}

// The PIN login form once its users are loaded; null before.
TLogInNumbersForm *readyLoginForm()
{
    auto *form = qobject_cast<TLogInNumbersForm *>(QApplication::activeModalWidget());
    return form && !form->isBusy() && form->cb_Users->count() >= 2 ? form : nullptr;
}

// Chooses the user and types the PIN on the keypad, as a person does.
void typeUserAndPin(TLogInNumbersForm &form, const QString &user, const QString &pin)
{
    form.cb_Users->setCurrentIndex(form.cb_Users->findText(user));
    for (const QChar c : pin)
        form.btn_Digits.at(c.digitValue())->click();
}

// A login driven from a timer, as a person does it once the terminal has started: press "Log In" when the main
// window shows, choose the user and type the PIN when the users are loaded, press "Login". Each tick of the test's
// timer calls step(), which says when the user is logged in and the unpaid-bills count (which follows a login) has
// come. `onWindow` sees the window before "Log In" is pressed, `beforeLogin` the form before "Login" is.
class ScriptedLogin
{
public:
    ScriptedLogin(QString user, QString pin) : m_user(std::move(user)), m_pin(std::move(pin)) {}

    std::function<void(TMainForm &)> onWindow;
    std::function<void(TMainForm &, TLogInNumbersForm &)> beforeLogin;

    bool step()
    {
        if (m_stage == 0) {
            m_window = shownMainWindow();
            if (!m_window)
                return false;
            if (onWindow)
                onWindow(*m_window);
            m_stage = 1;
            QTimer::singleShot(100, m_window, [w = m_window] {
                if (w)
                    w->btn_Login->click();
            });
        } else if (m_stage == 1) {
            TLogInNumbersForm *form = readyLoginForm();
            if (!form)
                return false;
            m_stage = 2;
            typeUserAndPin(*form, m_user, m_pin);
            if (beforeLogin)
                beforeLogin(*m_window, *form);
            form->btn_Save->click();
        } else if (m_stage == 2) {
            if (!m_window->LoggedIn() || !m_window->btn_GoUnPaidBills->isVisible())
                return false;
            m_stage = 3;
        }
        return m_stage == 3;
    }

    TMainForm *window() const { return m_window; }

private:
    QString m_user;
    QString m_pin;
    int m_stage = 0;
    QPointer<TMainForm> m_window;
};

bool splashShowing()
{
    const QWidgetList tops = QApplication::topLevelWidgets();
    return std::any_of(tops.cbegin(), tops.cend(),
                       [](QWidget *w) { return qobject_cast<TSplashForm *>(w) && w->isVisible(); });
}

// The window (with `over` over it) held to the fit rules on its screen.
void savePicture(QWidget *widget, const QString &name, QWidget *over = nullptr)
{
    PELVORO_VERIFY_PICTURE(widget, QStringLiteral("app"), name, over);
}

int closedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// Where the station's settings put the Help menu's pages (the injected browser opens nothing).
const QString HelpBase = QStringLiteral("https://help.outlet.example/pelvoro/");
const QList<std::pair<TSetting, QString>> HelpPages{{TSetting::Support_Ticket_Page, QStringLiteral("tickets/new")},
                                                    {TSetting::Ticket_Status_Page, QStringLiteral("tickets")},
                                                    {TSetting::Training_Manuals_Page, QStringLiteral("manuals")},
                                                    {TSetting::Training_Videos_Page, QStringLiteral("videos")},
                                                    {TSetting::Users_FAQ_Page, QStringLiteral("faq")}};

// A demo user who can log in, with the PIN and the roles the back office gives.
struct TDemoUser {
    QString name;
    QString pin;
    QStringList roles;
};

// When one of the window's own buttons (those of the status bar and the order kinds) can be used.
enum class TGate {
    Always,       // from start-up, logged in or not
    LoggedOut,    // only while nobody is logged in
    LoggedIn,     // once somebody is logged in
    BillsChecked, // once a login has counted the unpaid bills (the demo restaurant has two), also after logout
};

// One button or menu item of the main window: its name, caption, the roles of which the command asks for one
// (none: nobody is refused), whether it is hidden, whether a user (null: nobody logged in) can use it, and what it
// opens: a screen class, "web:" and the page, or nothing (log in and out, exit).
struct TCommandRow {
    QString name;
    QString caption;
    QStringList roles;
    bool hidden = false;
    std::function<bool(const TDemoUser *user, bool billsChecked)> usable;
    QString opens;
};

TCommandRow ownButton(const QString &name, const QString &caption, TGate gate, const QString &opens = {})
{
    return {name,
            caption,
            {},
            false,
            [gate](const TDemoUser *user, bool billsChecked) {
                switch (gate) {
                case TGate::Always:
                    return true;
                case TGate::LoggedOut:
                    return !user;
                case TGate::LoggedIn:
                    return user != nullptr;
                case TGate::BillsChecked:
                    return billsChecked;
                }
                return false;
            },
            opens};
}

// Whether the place sits in a hidden row or under a hidden menu.
bool hiddenPlace(const TMainCommand &row, const TMainCommandEntry &place)
{
    if (row.Flags.testFlag(TMainCommandFlag::Hidden))
        return true;
    for (const TMainCommand *in = MainCommands::Container(place.Parent); in;
         in = MainCommands::Container(in->InMenu.Parent)) {
        if (in->Flags.testFlag(TMainCommandFlag::Hidden))
            return true;
    }
    return false;
}

// The main window's own buttons, then every menu item and panel button of its command table, as the table places and
// gates them.
QList<TCommandRow> commandTable()
{
    QList<TCommandRow> rows{
        ownButton(QStringLiteral("btn_Login"), QStringLiteral("Log In"), TGate::LoggedOut),
        ownButton(QStringLiteral("btn_LogOut"), QStringLiteral("Log Out"), TGate::LoggedIn),
        ownButton(QStringLiteral("btn_Exit"), QStringLiteral("Exit"), TGate::Always),
        ownButton(QStringLiteral("btn_GoUnPaidBills"), QStringLiteral("(2) Unpaid Bills"), TGate::BillsChecked,
                  QStringLiteral("TUnPaidBillsForm")),
        ownButton(QStringLiteral("btn_DineIn"), QStringLiteral("Dine In"), TGate::LoggedIn,
                  QStringLiteral("TOrdersManagementForm")),
        ownButton(QStringLiteral("btn_Takeaway"), QStringLiteral("Takeaway"), TGate::LoggedIn,
                  QStringLiteral("TOrdersManagementForm")),
        ownButton(QStringLiteral("btn_DirectDelivery"), QStringLiteral("Direct Delivery"), TGate::LoggedIn,
                  QStringLiteral("TOrdersManagementForm")),
        ownButton(QStringLiteral("btn_DeliveryCompanies"), QStringLiteral("Delivery Companies"), TGate::LoggedIn,
                  QStringLiteral("TOrdersManagementForm")),
    };
    for (const TMainCommand &row : MainCommands::Table()) {
        if (row.Kind == TMainCommandKind::Menu || row.Kind == TMainCommandKind::PanelGroup ||
            row.Kind == TMainCommandKind::Separator)
            continue;
        QString opens;
        if (row.Kind == TMainCommandKind::Screen)
            opens = row.Screen;
        else if (row.Kind == TMainCommandKind::OrdersScreen)
            opens = QStringLiteral("TOrdersManagementForm");
        for (const auto &[page, address] : HelpPages) {
            if (row.Kind == TMainCommandKind::WebPage && row.Page == page)
                opens = QStringLiteral("web:") + HelpBase + address;
        }
        for (const TMainCommandEntry *place : {&row.InMenu, &row.OnPanel}) {
            if (!place->isPlaced())
                continue;
            rows.append({place->Name, QString(place->Caption).simplified(), place->Roles, hiddenPlace(row, *place),
                         [&row, place](const TDemoUser *user, bool) {
                             TMainCommandUser who = TMainCommandUser::Holding(user ? user->roles : QStringList());
                             who.LoggedIn = user != nullptr;
                             return MainCommands::EnabledFor(row, *place, who);
                         },
                         opens});
        }
    }
    return rows;
}

QList<TDemoUser> demoUsers()
{
    QFile file(SourceTreePath(QStringLiteral("demo/backoffice.json")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QList<TDemoUser> users;
    const QJsonArray array = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("users")).toArray();
    for (const QJsonValue &v : array) {
        const QJsonObject u = v.toObject();
        if (!u.value(QStringLiteral("IsActive")).toBool() || u.value(QStringLiteral("IsBlocked")).toBool())
            continue;
        QStringList roles;
        for (const QJsonValue &r : u.value(QStringLiteral("Roles")).toArray())
            roles << r.toString();
        users.append(
            {u.value(QStringLiteral("User_Name")).toString(), u.value(QStringLiteral("PIN")).toString(), roles});
    }
    return users;
}

// The button or menu item of that name, its caption, and whether a person can use it now: shown, enabled, and
// every menu above it open to them.
struct TCommandState {
    bool found = false;
    QString caption;
    bool usable = false;
    bool shown = false;
};

TCommandState commandState(TMainForm &window, const QString &name)
{
    TCommandState state;
    if (name.startsWith(u"btn_")) {
        auto *button = window.findChild<QAbstractButton *>(name);
        if (!button)
            return state;
        state.found = true;
        state.caption = button->text().simplified();
        state.shown = button->isVisible();
        state.usable = state.shown && button->isEnabled();
        return state;
    }
    QAction *action = window.action(name);
    if (!action)
        return state;
    state.found = true;
    state.caption = action->text();
    state.shown = action->isVisible();
    state.usable = state.shown && action->isEnabled();
    for (QObject *o = action->parent(); qobject_cast<QMenu *>(o); o = o->parent()) {
        auto *menu = static_cast<QMenu *>(o);
        state.shown = state.shown && menu->menuAction()->isVisible();
        state.usable = state.usable && state.shown && menu->isEnabled() && menu->menuAction()->isEnabled();
    }
    return state;
}

// Where the state of each command differs from the table, for nobody logged in or for `user`.
QStringList commandTableDifferences(TMainForm &window, const TDemoUser *user, bool billsChecked)
{
    QStringList differences;
    const QString who = user ? user->name : QStringLiteral("nobody");
    for (const TCommandRow &row : commandTable()) {
        const TCommandState state = commandState(window, row.name);
        if (!state.found) {
            differences << QStringLiteral("%1: %2 is missing").arg(who, row.name);
            continue;
        }
        // The unpaid-bills button names its count only once it is shown.
        if ((state.shown || row.name != QLatin1String("btn_GoUnPaidBills")) && state.caption != row.caption)
            differences << QStringLiteral("%1: %2 reads \"%3\"").arg(who, row.name, state.caption);
        if (state.usable != row.usable(user, billsChecked))
            differences << QStringLiteral("%1: %2 is %3").arg(who, row.name, state.usable ? "usable" : "not usable");
        if (row.hidden && state.shown)
            differences << QStringLiteral("%1: %2 is shown").arg(who, row.name);
    }
    return differences;
}

} // namespace

class tst_TerminalWiring : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void unreachableDatabaseEndsQuietly();
    void defaultStartupOpensTheSettingsForm();
    void settingsScreensBeforeLogin();
    void retryFromSettingsGoesOn();
    void warningsAfterSplash();
    void newcomerLogsIn();
    void takeawayButtonOpensTheOrdersScreen();
    void commandTableForEveryDemoUser();
    void everyCommandOpensItsScreenLeftToRight();
    void everyCommandOpensItsScreenRightToLeft();

private:
    void walkEveryCommand(bool rightToLeft);
    TStartupHooks hooks(TTerminalWiringOptions options);
    // The sandbox's outlet with its working date in the database, and this station set up for both; the error.
    QString seedOutletStation(TestDatabase &tdb);
    // The demo outlet of the sandbox's tenant, its working date holding a day's orders of every sort, and this
    // station set up for it; the error.
    QString seedDayInFullSwing(TestDatabase &tdb);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SandboxBackOffice> m_sandbox;
    QString m_settingsFile;
    QList<QPair<QString, QString>> m_shown;
};

void tst_TerminalWiring::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_settingsFile = m_dir->filePath(QStringLiteral("Corvane RMS.ini"));
    m_sandbox = std::make_unique<SandboxBackOffice>();
    QVERIFY2(m_sandbox->isRunning(), qPrintable(m_sandbox->errorString()));
    m_shown.clear();
}

void tst_TerminalWiring::cleanup()
{
    QThreadPool::globalInstance()->waitForDone();
    m_sandbox.reset();
    m_dir.reset();
}

TStartupHooks tst_TerminalWiring::hooks(TTerminalWiringOptions options)
{
    options.dataModule.settingsFileName = m_settingsFile;
    options.dataModule.silentSyncRunner = [](const TSilentSyncJob &) {};
    TStartupHooks h = TerminalWiring::MakeStartupHooks(std::move(options));
    h.lockFilePath = m_dir->filePath(QStringLiteral("terminal.lock"));
    h.showMessage = [this](const QString &t, const QString &c) { m_shown.append({t, c}); };
    h.restartGuard.waitMs = 300;
    return h;
}

void tst_TerminalWiring::unreachableDatabaseEndsQuietly()
{
    TDbConnectionParams nowhere;
    nowhere.host = QStringLiteral("127.0.0.1");
    nowhere.port = closedPort();
    nowhere.database = QStringLiteral("outlet");
    nowhere.user = QStringLiteral("corvane");
    StationSettings::write(*std::make_unique<TSettingsTree>(m_settingsFile), nowhere, *m_sandbox);

    QStringList statuses;
    bool splashDuringSettings = true;
    bool windowCreated = false;
    TTerminalWiringOptions options;
    options.openDatabaseSettings = [&](TDataModule1 &dm, const QString &status) {
        statuses << status;
        splashDuringSettings = splashShowing();
        QVERIFY(!dm.isConnected());
        QVERIFY(!dm.LastConnectError().isEmpty());
    };
    options.createMainWindow = [&](TStartupContext &, TDataModule1 &) -> std::unique_ptr<QWidget> {
        windowCreated = true;
        return std::make_unique<QWidget>();
    };

    QCOMPARE(TerminalStartup(hooks(options)).run({}), 0);
    // The system's own words, then which server was tried and why it failed.
    QCOMPARE(statuses.size(), 1);
    const QStringList lines = statuses.first().split(u'\n');
    QCOMPARE(lines.value(0), QStringLiteral("Could not connect to database at startup. Check settings or click "
                                            "Auto-Discover."));
    QVERIFY2(lines.value(1).startsWith(
                 QStringLiteral("The database server 127.0.0.1, port %1 cannot be reached: ").arg(nowhere.port)),
             qPrintable(statuses.first()));
    QVERIFY2(lines.value(1).contains(QLatin1String("refused")), qPrintable(statuses.first()));
    QVERIFY(!splashDuringSettings);
    QVERIFY(!windowCreated);
    QVERIFY(m_shown.isEmpty());
    QVERIFY(!splashShowing());
    QCOMPARE(DataModule1, nullptr);
    QCOMPARE(SharedOrderFunctionsHelper, nullptr);
    QVERIFY(m_sandbox->requests().isEmpty());
}

void tst_TerminalWiring::defaultStartupOpensTheSettingsForm()
{
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    TDbConnectionParams nowhere = tdb->params();
    nowhere.port = closedPort();
    StationSettings::write(*std::make_unique<TSettingsTree>(m_settingsFile), nowhere, *m_sandbox);

    // The first time the form is closed as it is: the terminal ends. The second time the right port is saved
    // from it: the terminal goes on with the database it connected to.
    for (const bool fix : {false, true}) {
        ScriptedDialogs dialogs;
        QString status;
        QString tone;
        dialogs.answerNext([&](QDialog &dialog) {
            auto *form = qobject_cast<TDatabaseConnectionSettingsForm *>(&dialog);
            if (!form)
                return int(QDialog::Rejected);
            status = form->lbl_Status->text();
            tone = form->lbl_Status->property("tone").toString();
            if (!fix)
                return int(QDialog::Rejected);
            form->edt_Source->setText(DbConnection::formatSource(tdb->params().host, tdb->params().port));
            // Another server: its password is typed, the stored one stays with the stored host.
            QTest::keyClicks(form->edt_Password, tdb->params().password);
            form->btn_SaveApply->click();
            return form->result();
        });
        bool windowCreated = false;
        TTerminalWiringOptions options;
        options.createMainWindow = [&](TStartupContext &, TDataModule1 &dm) -> std::unique_ptr<QWidget> {
            windowCreated = dm.isConnected();
            auto window = std::make_unique<QWidget>();
            QTimer::singleShot(0, window.get(), [w = window.get()] { w->close(); });
            return window;
        };
        QCOMPARE(TerminalStartup(hooks(options)).run({}), 0);
        QCOMPARE(dialogs.log().value(0),
                 QStringLiteral("TDatabaseConnectionSettingsForm Database Connection Settings"));
        // The reason names the server and the port it tried.
        QVERIFY2(status.startsWith(TerminalWiring::StartupConnectFailedText +
                                   QStringLiteral("\nThe database server 127.0.0.1, port %1 ").arg(nowhere.port)),
                 qPrintable(status));
        QCOMPARE(tone, QStringLiteral("failure"));
        QCOMPARE(windowCreated, fix);
        // At start-up there is no main window to restart: no question.
        QVERIFY(dialogs.questions().isEmpty());
    }
    TSettingsTree stored(m_settingsFile);
    QCOMPARE(stored.text(TSetting::Database_Source),
             DbConnection::formatSource(tdb->params().host, tdb->params().port));
}

void tst_TerminalWiring::settingsScreensBeforeLogin()
{
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    StationSettings::write(*std::make_unique<TSettingsTree>(m_settingsFile), tdb->params(), *m_sandbox);
    const QString newHost = QStringLiteral("localhost,%1").arg(tdb->params().port);
    ScriptedDialogs dialogs;
    dialogs.answerNext([](QDialog &dialog) { return dialog.result(); }); // the API status screen
    // From the menu, another host that works is saved, and the restart offered afterwards is taken.
    dialogs.answerNext([&](QDialog &dialog) {
        auto *form = qobject_cast<TDatabaseConnectionSettingsForm *>(&dialog);
        if (!form)
            return int(QDialog::Rejected);
        form->edt_Source->setText(newHost);
        QTest::keyClicks(form->edt_Password, tdb->params().password);
        form->btn_SaveApply->click();
        return form->result();
    });
    dialogs.confirmNext(true);
    QStringList restarts;
    TTerminalWiringOptions options;
    options.openDatabaseSettings = [](TDataModule1 &, const QString &) { QFAIL("the database was reachable"); };
    options.dataModule.internetProbe = [] { return true; };
    options.mainForm.startProgram = [&](const QString &, const QStringList &arguments, const QString &, QString *) {
        restarts << arguments.value(0);
        return true;
    };
    QStringList seen;
    QTimer driver;
    driver.setInterval(20);
    connect(&driver, &QTimer::timeout, this, [&] {
        // A tap never comes while the window waits on the database (the wait lets timers run, not input): on a busy
        // machine this timer would otherwise open the settings in the middle of the window's own call.
        if (TMainThreadWait::depth() > 0)
            return;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *window = qobject_cast<TMainForm *>(w);
            if (!window || !window->isVisible())
                continue;
            driver.stop();
            // Logged out, a station can still be set up.
            for (const char *name : {"Menu_CheckAPIHealth", "Menu_DatabaseConnectionSettings"}) {
                QAction *a = window->action(QLatin1String(name));
                seen << QStringLiteral("%1 %2").arg(QLatin1String(name), a && a->isEnabled() ? "on" : "off");
                if (a)
                    a->trigger();
            }
            // The restart has closed the window; should it not have, the test ends all the same.
            QTimer::singleShot(0, window, [window = QPointer<TMainForm>(window)] {
                if (window && window->isVisible())
                    window->close();
            });
            return;
        }
    });
    driver.start();
    QCOMPARE(TerminalStartup(hooks(options)).run({}), 0);
    QCOMPARE(seen, QStringList({"Menu_CheckAPIHealth on", "Menu_DatabaseConnectionSettings on"}));
    const QStringList log = dialogs.log();
    QCOMPARE(log.value(0), QStringLiteral("TCheckApiStatusForm API Status & Connectivity Diagnostics"));
    QCOMPARE(log.value(1), QStringLiteral("TDatabaseConnectionSettingsForm Database Connection Settings"));
    QCOMPARE(dialogs.questions().size(), 1);
    QVERIFY(dialogs.questions().first().startsWith(
        QStringLiteral("Database connection settings saved and reconnected to %1.\n").arg(newHost)));
    // The window restarted the program and closed.
    QCOMPARE(restarts.size(), 1);
    QCOMPARE(TSettingsTree(m_settingsFile).text(TSetting::Database_Source), newHost);
}

void tst_TerminalWiring::retryFromSettingsGoesOn()
{
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    TDbConnectionParams nowhere = tdb->params();
    nowhere.port = closedPort();
    StationSettings::write(*std::make_unique<TSettingsTree>(m_settingsFile), nowhere, *m_sandbox);

    int settingsOpened = 0;
    QStringList log;
    TTerminalWiringOptions options;
    TTerminalServicesPtr services;
    QPointer<TPrintSpooler> spooler;
    QPointer<TReceiptPrintingDataModule> receipts;
    options.servicesMade = [&](const TTerminalServicesPtr &made) {
        services = made;
        spooler = made->spooler();
        receipts = made->receipts();
    };
    options.openDatabaseSettings = [&](TDataModule1 &dm, const QString &) {
        ++settingsOpened;
        // What the settings form does on "Save && Apply".
        TSettingsTree tree(m_settingsFile);
        QVERIFY(
            tree.set(TSetting::Database_Source, DbConnection::formatSource(tdb->params().host, tdb->params().port)));
        QVERIFY2(dm.Reconnect(), qPrintable(dm.LastConnectError()));
    };
    options.createMainWindow = [&](TStartupContext &context, TDataModule1 &dm) -> std::unique_ptr<QWidget> {
        log << QStringLiteral("splash %1").arg(context.splash() && context.splash()->isVisible() ? "shown" : "hidden");
        // The engine works on the data module's connection with its settings.
        [&] {
            QVERIFY(SharedOrderFunctionsHelper);
            QCOMPARE(SharedOrderFunctionsHelper->connection().connectionName(), QStringLiteral("pelvoro-main"));
            QVERIFY(SharedOrderFunctionsHelper->connection().isOpen());
            dm.LoggedIn_Waiter_Name = QStringLiteral("Maya");
            dm.MyRolesQ.append(QStringLiteral("Cashier_CloseOrder"), QString(), QString());
            dm.Sales_VAT_Percentage = TPercentage::fromUnits(5);
            dm.Currency_Decimals = 3;
            const TOrderEngineContext c = TOrderEngineContext::fromScope(dm.Scope());
            QCOMPARE(c.Customer_ID, m_sandbox->customerId());
            QCOMPARE(c.Restaurant_ID, m_sandbox->restaurantId());
            QCOMPARE(c.Outlet_ID, m_sandbox->outletId());
            QCOMPARE(c.LoggedIn_Waiter_Name, QStringLiteral("Maya"));
            QVERIFY(c.hasRole(QStringLiteral("Cashier_CloseOrder")));
            QCOMPARE(c.Sales_VAT_Percentage, TPercentage::fromUnits(5));
            QCOMPARE(c.Currency_Decimals, 3);
            QCOMPARE(c.Report_Header, StationSettings::RestaurantName + " - " + StationSettings::OutletName);

            // The spooler and the printing modules come after the engine, the modules printing through the spooler.
            QVERIFY(services);
            QVERIFY(services->spooler());
            QVERIFY(services->receipts());
            QVERIFY(services->accountantCopies());
            QVERIFY(services->kitchen());
            // They print with the receipt settings in force when a document starts.
            dm.Receipt_Language = QStringLiteral("ar");
            dm.Receipt_Header = QStringLiteral("Header");
            dm.Training_Mode = true;
            const TPrintingScope printing = TerminalWiring::PrintingScope(dm, services->spooler());
            QCOMPARE(printing.Spooler.data(), services->spooler());
            QCOMPARE(printing.Receipt_Language, QStringLiteral("ar"));
            QCOMPARE(printing.Receipt_Header, QStringLiteral("Header"));
            QVERIFY(printing.Training_Mode);
            QCOMPARE(printing.Terminal.LoggedIn_Waiter_Name, QStringLiteral("Maya"));
            QVERIFY(printing.Terminal.Connection.isOpen());

            // The one on-screen keyboard, with the terminal's keys, belongs to the start-up, not the data module.
            QVERIFY(TouchKeyboard1);
            QCOMPARE(TouchKeyboard1->KeyWidth(), 48);
            QCOMPARE(TouchKeyboard1->KeyHeight(), 48);
            QVERIFY(!dm.findChild<QObject *>(QStringLiteral("TouchKeyboard1")));
        }();
        auto window = std::make_unique<QWidget>();
        QTimer::singleShot(0, window.get(), [w = window.get()] { w->close(); });
        return window;
    };

    QCOMPARE(TerminalStartup(hooks(options)).run({}), 0);
    QCOMPARE(settingsOpened, 1);
    QCOMPARE(log, QStringList({"splash shown"}));
    QVERIFY(m_shown.isEmpty());
    // Everything went with the program.
    QCOMPARE(DataModule1, nullptr);
    QCOMPARE(SharedOrderFunctionsHelper, nullptr);
    QCOMPARE(TouchKeyboard1, nullptr);
    QVERIFY(!spooler);
    QVERIFY(!receipts);
}

void tst_TerminalWiring::warningsAfterSplash()
{
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    StationSettings::write(*std::make_unique<TSettingsTree>(m_settingsFile), tdb->params(), *m_sandbox);
    for (const char *route : {"OnPremisesSync/GetRestaurantSettings", "OnPremisesSync/GetReceiptSettings"})
        m_sandbox->script(QLatin1String(route), {503, R"({"title":"Service Unavailable"})"});

    QStringList warnings;
    bool splashDuringWarnings = true;
    QString laterWarning;
    TTerminalWiringOptions options;
    options.openDatabaseSettings = [](TDataModule1 &, const QString &) { QFAIL("the database was reachable"); };
    options.showWarnings = [&](const QString &text) {
        warnings << text;
        splashDuringWarnings = splashShowing();
    };
    options.createMainWindow = [&](TStartupContext &, TDataModule1 &dm) -> std::unique_ptr<QWidget> {
        auto window = std::make_unique<TMainForm>(&dm);
        TMainForm *w = window.get();
        QTimer::singleShot(50, w, [&, w, dmp = &dm] {
            // A reconnect that meets the same outage: the window itself shows it.
            dmp->Reconnect();
            QTimer::singleShot(50, w, [&, w] {
                laterWarning = w->lbl_Warnings->isVisible() ? w->lbl_Warnings->text() : QString();
                savePicture(w, QStringLiteral("main-form-warnings"));
                w->close();
            });
        });
        return window;
    };

    QCOMPARE(TerminalStartup(hooks(options)).run({}), 0);
    QCOMPARE(warnings.size(), 1);
    QVERIFY(!splashDuringWarnings);
    QVERIFY(warnings[0].startsWith(QStringLiteral("The restaurant settings could not be fetched")));
    QVERIFY(warnings[0].contains(QStringLiteral("\n\nThe receipt settings could not be fetched")));
    QVERIFY(laterWarning.contains(QStringLiteral("The restaurant settings could not be fetched")));
}

QString tst_TerminalWiring::seedOutletStation(TestDatabase &tdb)
{
    tdb.applySchema();
    {
        QSqlDatabase db = tdb.connect(QStringLiteral("fixture"));
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO POSGeneralSettings (Customer_ID, Restaurant_ID, Outlet_ID, "
                                 "Working_Date, Printing_Options) VALUES (:c, :r, :o, :d, 'Receipt Printer')"));
        q.bindValue(QStringLiteral(":c"), m_sandbox->customerId().toLongLong());
        q.bindValue(QStringLiteral(":r"), m_sandbox->restaurantId().toLongLong());
        q.bindValue(QStringLiteral(":o"), m_sandbox->outletId().toLongLong());
        q.bindValue(QStringLiteral(":d"), QDate(2025, 6, 14));
        if (!q.exec())
            return q.lastError().text();
    }
    StationSettings::write(*std::make_unique<TSettingsTree>(m_settingsFile), tdb.params(), *m_sandbox);
    return QString();
}

QString tst_TerminalWiring::seedDayInFullSwing(TestDatabase &tdb)
{
    tdb.applySchema();
    {
        QSqlDatabase db = tdb.connect(QStringLiteral("fixture"));
        TDemoOutlet demo;
        QString error;
        TSeedResult seeded;
        DayOrders::TDayOrders taken;
        if (!loadDemoOutlet(SourceTreePath(QStringLiteral("demo/outlet.json")), &demo, &error) ||
            !seedDemoOutlet(db, demo, QDate(2025, 6, 14), &seeded, &error) ||
            !DayOrders::TakeDayOrders(db, TTenant::fromIds(demo.customerId, demo.restaurantId, demo.outletId), &taken,
                                      &error))
            return error;
        if (QString::number(demo.customerId) != m_sandbox->customerId())
            return QStringLiteral("the demo outlet is not the sandbox's tenant");
    }
    StationSettings::write(*std::make_unique<TSettingsTree>(m_settingsFile), tdb.params(), *m_sandbox);
    return QString();
}

void tst_TerminalWiring::newcomerLogsIn()
{
    PELVORO_TEST_DATABASE(tdb);
    const QString outletError = seedOutletStation(*tdb);
    QVERIFY2(outletError.isEmpty(), qPrintable(outletError));

    QStringList messages;
    QStringList seen;
    TTerminalWiringOptions options;
    options.dataModule.internetProbe = [] { return true; };
    options.openDatabaseSettings = [](TDataModule1 &, const QString &) { QFAIL("the database was reachable"); };
    options.mainForm.showMessage = [&](QWidget *, const QString &text) { messages << text; };

    // What a newcomer does: press "Log In", choose the demo user, type the PIN, press "Login".
    ScriptedLogin login(QStringLiteral("Layla Haddad"), QStringLiteral("1234"));
    login.onWindow = [](TMainForm &window) {
        window.setWindowState(Qt::WindowNoState);
        window.resize(1280, 800);
    };
    login.beforeLogin = [](TMainForm &window, TLogInNumbersForm &form) {
        // The login form over the window, as the newcomer sees it.
        savePicture(&window, QStringLiteral("newcomer-login"), &form);
    };
    QTimer driver;
    driver.setInterval(20);
    bool done = false;
    connect(&driver, &QTimer::timeout, this, [&] {
        if (done || !login.step())
            return;
        done = true;
        TMainForm *window = login.window();
        seen << window->lbl_LoggedIn_Waiter_Name->text() << window->lbl_Working_Date->text();
        seen << (window->Menu_Reports->menuAction()->isEnabled() ? "Reports" : "")
             << (window->Menu_Charts->menuAction()->isEnabled() ? "Charts" : "");
        // The station and outlet settings forms are wired in, and so are the cash management and the subscription
        // bills.
        for (const char *name : {"Menu_ThisPOSSettings", "Menu_StoreSettings", "Menu_KitchenOrders", "Menu_CashBox",
                                 "Menu_UnPaidBills", "Menu_AllBills", "Menu_AllPayments"})
            seen << (window->action(QLatin1String(name))->isEnabled() ? QLatin1String(name) : QLatin1String("-"));
        QTimer::singleShot(100, window, [window] {
            savePicture(window, QStringLiteral("newcomer-logged-in"));
            window->close();
        });
    });
    driver.start();

    QCOMPARE(TerminalStartup(hooks(options)).run({}), 0);
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join('|')));
    QVERIFY(done);
    QCOMPARE(seen, QStringList({"Layla Haddad", "Sat 14/06/2025", "Reports", "Charts", "Menu_ThisPOSSettings",
                                "Menu_StoreSettings", "Menu_KitchenOrders", "Menu_CashBox", "Menu_UnPaidBills",
                                "Menu_AllBills", "Menu_AllPayments"}));
    QCOMPARE(m_sandbox->lastRequest(QStringLiteral("POSUsers/ValidatePOSUserPIN"))->field(QStringLiteral("PIN")),
             QStringLiteral("1234"));
}

// The main window's Takeaway button, with the terminal's own wiring: the orders screen opens for takeaway orders,
// maximised and modal, and "Home" brings the main window back.
void tst_TerminalWiring::takeawayButtonOpensTheOrdersScreen()
{
    PELVORO_TEST_DATABASE(tdb);
    const QString outletError = seedOutletStation(*tdb);
    QVERIFY2(outletError.isEmpty(), qPrintable(outletError));

    QStringList messages;
    QStringList seen;
    TTerminalWiringOptions options;
    options.dataModule.internetProbe = [] { return true; };
    options.openDatabaseSettings = [](TDataModule1 &, const QString &) { QFAIL("the database was reachable"); };
    options.mainForm.showMessage = [&](QWidget *, const QString &text) { messages << text; };

    ScriptedLogin login(QStringLiteral("Layla Haddad"), QStringLiteral("1234"));
    QTimer driver;
    driver.setInterval(20);
    int stage = 2;
    QPointer<TMainForm> window;
    connect(&driver, &QTimer::timeout, this, [&] {
        if (stage == 2) {
            if (!login.step() || !login.window()->btn_Takeaway->isEnabled())
                return;
            window = login.window();
            stage = 3;
            // The click runs the screen modally; the driver goes on inside its event loop.
            QTimer::singleShot(0, window, [&] { QTest::mouseClick(window->btn_Takeaway, Qt::LeftButton); });
        } else if (stage == 3) {
            auto *screen = qobject_cast<TOrdersManagementForm *>(QApplication::activeModalWidget());
            if (!screen || !screen->isVisible())
                return;
            stage = 4;
            seen << screen->windowTitle() << screen->cb_OrderKind->currentText()
                 << QString::number(screen->controller()->Selected_Order_Kind())
                 << (screen->windowState().testFlag(Qt::WindowMaximized) ? "maximised" : "not maximised")
                 << (window->pnl_Buttons->isEnabled() ? "buttons free" : "buttons held");
            screen->btn_Home->click();
        } else if (stage == 4) {
            if (QApplication::activeModalWidget())
                return;
            stage = 5;
            seen << (window->pnl_Buttons->isEnabled() ? "buttons free" : "buttons held");
            window->close();
        }
    });
    driver.start();

    QCOMPARE(TerminalStartup(hooks(options)).run({}), 0);
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join('|')));
    QCOMPARE(stage, 5);
    QCOMPARE(seen, QStringList({"Orders Management", "Takeaway", "2", "maximised", "buttons held", "buttons free"}));
}

// Every button and menu item of the main window against the command table, logged out and then logged in as each demo
// user who can log in (through the PIN form, against the sandbox's users and roles): caption, when it is usable and
// whether it is hidden. A command whose role the user lacks says "No Privilege!" and opens nothing; the web pages of
// the Help menu go to the browser; the hidden items do nothing even when triggered.
void tst_TerminalWiring::commandTableForEveryDemoUser()
{
    PELVORO_TEST_DATABASE(tdb);
    const QString outletError = seedOutletStation(*tdb);
    QVERIFY2(outletError.isEmpty(), qPrintable(outletError));
    {
        TSettingsTree tree(m_settingsFile);
        for (const auto &[page, address] : HelpPages)
            QVERIFY(tree.set(page, HelpBase + address));
    }
    const QList<TDemoUser> users = demoUsers();
    QVERIFY(users.size() >= 4);

    QStringList messages;
    QList<QUrl> pages;
    TTerminalWiringOptions options;
    options.dataModule.internetProbe = [] { return true; };
    options.openDatabaseSettings = [](TDataModule1 &, const QString &) { QFAIL("the database was reachable"); };
    options.mainForm.showMessage = [&](QWidget *, const QString &text) { messages << text; };
    options.mainForm.openUrl = [&](const QUrl &url) {
        pages << url;
        return true;
    };

    QStringList differences;
    QStringList loggedIn;
    // Whatever a command opens is closed again and noted.
    QStringList opened;
    QTimer closer;
    closer.setInterval(50);
    connect(&closer, &QTimer::timeout, this, [&] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            if (qobject_cast<TLogInNumbersForm *>(modal))
                return;
            opened << QString::fromLatin1(modal->metaObject()->className());
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
        }
    });

    auto logIn = [&](TMainForm &window, const TDemoUser &user) {
        QTimer form;
        form.setInterval(20);
        connect(&form, &QTimer::timeout, this, [&] {
            TLogInNumbersForm *login = readyLoginForm();
            if (!login)
                return;
            form.stop();
            typeUserAndPin(*login, user.name, user.pin);
            login->btn_Save->click();
        });
        form.start();
        window.btn_Login->click();
        form.stop();
        // The unpaid-bills count comes after the login.
        const bool settled =
            QTest::qWaitFor([&] { return !window.LoggedIn() || window.btn_GoUnPaidBills->isVisible(); }, 10000);
        return settled && window.LoggedIn() && window.lbl_LoggedIn_Waiter_Name->text() == user.name;
    };

    auto walkTable = [&](TMainForm &window) {
        window.setWindowState(Qt::WindowNoState);
        window.resize(1280, 800);
        (void)QTest::qWaitFor([&] { return window.size() == QSize(1280, 800); }, 10000);
        differences << commandTableDifferences(window, nullptr, false);
        for (const TDemoUser &user : users) {
            if (!logIn(window, user)) {
                differences << user.name + QStringLiteral(" could not log in: ") + messages.join(u'|');
                continue;
            }
            loggedIn << user.name;
            differences << commandTableDifferences(window, &user, true);
            // The role checks: refused with "No Privilege!", nothing opened.
            for (const TCommandRow &row : commandTable()) {
                if (row.roles.isEmpty() || !row.usable(&user, true))
                    continue;
                const bool allowed = std::any_of(row.roles.cbegin(), row.roles.cend(),
                                                 [&](const QString &r) { return user.roles.contains(r); });
                if (allowed)
                    continue;
                messages.clear();
                opened.clear();
                if (auto *button = window.findChild<QAbstractButton *>(row.name))
                    button->click();
                else if (QAction *action = window.action(row.name))
                    action->trigger();
                letLateEventsArrive(60);
                if (messages != QStringList{QStringLiteral("No Privilege!")} || !opened.isEmpty())
                    differences << QStringLiteral("%1: %2 said %3 and opened %4")
                                       .arg(user.name, row.name, messages.join(u'|'), opened.join(u','));
            }
            for (const TCommandRow &row : commandTable()) {
                if (!row.hidden && !row.opens.startsWith(u"web:"))
                    continue;
                messages.clear();
                opened.clear();
                pages.clear();
                if (QAction *action = window.action(row.name))
                    action->trigger();
                letLateEventsArrive(60);
                const QStringList expected = row.hidden ? QStringList() : QStringList{row.opens.mid(4)};
                QStringList got;
                for (const QUrl &url : std::as_const(pages))
                    got << url.toString();
                if (got != expected || !messages.isEmpty() || !opened.isEmpty())
                    differences << QStringLiteral("%1: %2 opened %3 %4, said %5")
                                       .arg(user.name, row.name, got.join(u','), opened.join(u','),
                                            messages.join(u'|'));
            }
            window.btn_LogOut->click();
            differences << commandTableDifferences(window, nullptr, true);
        }
        window.close();
    };

    QTimer driver;
    driver.setInterval(20);
    connect(&driver, &QTimer::timeout, this, [&] {
        if (TMainForm *f = shownMainWindow()) {
            driver.stop();
            closer.start();
            QTimer::singleShot(50, f, [&, f] { walkTable(*f); });
        }
    });
    driver.start();

    QCOMPARE(TerminalStartup(hooks(options)).run({}), 0);
    closer.stop();
    QStringList expectedUsers;
    for (const TDemoUser &user : users)
        expectedUsers << user.name;
    QCOMPARE(loggedIn, expectedUsers);
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(u'\n')));
}

// Walks the screens of the main window's commands as a person at a 1024 x 768 touch screen would: opens each one,
// holds it to the fit rules, taps each of its buttons in turn and holds whatever comes up (a dialog, a message, a
// menu) to the same rules before closing it. A tap that closes the screen opens it again for the next button.
class TScreenWalk : public QObject
{
public:
    struct TCommand {
        QString name;  // the button or menu item of the main window
        QString opens; // the class of the screen it opens
    };

    TScreenWalk(TMainForm *window, QList<TCommand> commands, QString direction)
        : m_window(window), m_commands(std::move(commands)), m_direction(std::move(direction))
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] { tick(); });
    }

    void start() { m_timer.start(); }
    bool done() const { return m_phase == Phase::Done; }
    // What each command opened first: its class, a message box's class and text, or "nothing".
    QStringList opened;
    // The fit rules each window broke, one line each (without repeats).
    QStringList problems;
    // The windows held to the rules, by class, and those that were not.
    QStringList checked;
    QStringList notHeld;

private:
    enum class Phase {
        Idle,
        WaitScreen,
        SettleScreen,
        NextButton,
        WaitDialog,
        SettleDialog,
        WaitDialogGone,
        Closing,
        Done
    };

    QWidget *top() const
    {
        if (QWidget *popup = QApplication::activePopupWidget())
            return popup;
        return QApplication::activeModalWidget();
    }

    static QString nameOf(QWidget *w)
    {
        QString name = QString::fromLatin1(w->metaObject()->className());
        if (auto *box = qobject_cast<QMessageBox *>(w))
            name += u' ' + box->text();
        return name;
    }

    void check(QWidget *w)
    {
        // The file chooser of an export is the toolkit's own, not the terminal's: it is noted, not held to the rules.
        if (qobject_cast<QFileDialog *>(w)) {
            notHeld << QString::fromLatin1(w->metaObject()->className()) + u' ' + w->windowTitle();
            return;
        }
        if (const QString name = QString::fromLatin1(w->metaObject()->className()); !checked.contains(name))
            checked << name;
        // Every text field in reach of a finger: a tap brings up the keyboard beside it, or its form's keypad; and
        // what is typed on that keyboard reaches the field and the form as typing does.
        for (const QString &line :
             DescribeFitProblems(CheckScreenFit(w)) + TapDriver::keyboardProblems(w) + TapDriver::typingProblems(w)) {
            const QString entry = m_direction + QStringLiteral(": ") + line;
            if (!problems.contains(entry))
                problems << entry;
        }
    }

    // Held to the rules from the event loop, not from within the walk's tick: tapping the fields runs the event loop,
    // where work the screen started on an earlier tap (a search of the network) may end in a message box, and the
    // walk's timer, which answers such a box, does not fire again while its own tick is on the stack. `closeAfter`
    // closes the window once it has been looked at.
    void checkSoon(QWidget *w, bool closeAfter = false)
    {
        m_checking = w;
        m_checkPending = true;
        QTimer::singleShot(0, this, [this, w = QPointer<QWidget>(w), closeAfter] {
            if (w)
                check(w);
            if (w && closeAfter)
                closeWindow(w);
            m_checkPending = false;
            m_checking = nullptr;
        });
    }

    // Closed from the event loop, not from within the walk's tick: a close that asks a question or shows a message
    // runs a loop of its own, and the walk's timer does not fire again until the tick that closed has returned.
    static void closeWindow(QWidget *w)
    {
        // One close at a time: a tick while the close's own question is up must not ask it again.
        if (w->property("walkClosing").toBool())
            return;
        w->setProperty("walkClosing", true);
        QTimer::singleShot(0, w, [window = QPointer<QWidget>(w)] {
            if (!window)
                return;
            if (auto *dialog = qobject_cast<QDialog *>(window.data()))
                dialog->reject();
            else
                window->close();
            if (window)
                window->setProperty("walkClosing", false);
        });
    }

    // The buttons of the screen a person may tap without leaving it, in a fixed order.
    static QList<QAbstractButton *> buttonsOf(QWidget *screen)
    {
        static const QStringList leaving = {QStringLiteral("Close"), QStringLiteral("Cancel"), QStringLiteral("Home"),
                                            QStringLiteral("Exit"), QStringLiteral("Back")};
        QList<QAbstractButton *> buttons;
        for (QAbstractButton *b : screen->findChildren<QAbstractButton *>()) {
            if (b->window() != screen || !b->isVisibleTo(screen) || !b->isEnabled() ||
                b->objectName().startsWith(QLatin1String("qt_")) || qobject_cast<QLineEdit *>(b->parentWidget()))
                continue;
            if (leaving.contains(b->text().remove(u'&').trimmed()))
                continue;
            buttons << b;
        }
        return buttons;
    }

    void trigger(const QString &name)
    {
        QTimer::singleShot(0, m_window, [window = m_window, name] {
            if (!window)
                return;
            if (name.startsWith(u"btn_")) {
                if (auto *button = window->findChild<QAbstractButton *>(name))
                    button->click();
            } else if (QAction *action = window->action(name)) {
                action->trigger();
            }
        });
    }

    void tick()
    {
        QWidget *now = top();
        if (m_checkPending) {
            // A message that came up while a window is being looked at is answered as a person would.
            if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget()); box && box != m_checking)
                closeWindow(box);
            return;
        }
        switch (m_phase) {
        case Phase::Idle:
            if (now)
                return closeWindow(now);
            if (m_next >= m_commands.size()) {
                m_phase = Phase::Done;
                m_timer.stop();
                return;
            }
            m_reopening = false;
            m_button = 0;
            trigger(m_commands.at(m_next).name);
            m_phase = Phase::WaitScreen;
            m_waited = 0;
            return;
        case Phase::WaitScreen:
            if (!now) {
                if (++m_waited > 150) {
                    if (!m_reopening)
                        opened << QStringLiteral("nothing");
                    finishCommand();
                }
                return;
            }
            if (!m_reopening)
                opened << nameOf(now);
            if (QString::fromLatin1(now->metaObject()->className()) != m_commands.at(m_next).opens) {
                // Something else came first: it is noted above; closed, and the command is done.
                m_phase = Phase::Closing;
                return;
            }
            m_screen = now;
            m_phase = Phase::SettleScreen;
            m_waited = 0;
            return;
        case Phase::SettleScreen:
            // Let the screen load what it shows.
            if (++m_waited < 10)
                return;
            if (!m_reopening)
                checkSoon(m_screen);
            m_phase = Phase::NextButton;
            return;
        case Phase::NextButton: {
            if (!m_screen)
                return reopen();
            if (now != m_screen) {
                if (now) {
                    m_dialog = now;
                    m_phase = Phase::SettleDialog;
                    m_waited = 0;
                }
                return;
            }
            // Each kind of screen has its buttons walked once.
            const QString screenClass = QString::fromLatin1(m_screen->metaObject()->className());
            const QList<QAbstractButton *> buttons = m_walkedClasses.contains(screenClass) && !m_reopening
                                                         ? QList<QAbstractButton *>()
                                                         : buttonsOf(m_screen);
            if (m_button >= buttons.size()) {
                m_walkedClasses.insert(screenClass);
                closeWindow(m_screen);
                m_phase = Phase::Closing;
                return;
            }
            QPointer<QAbstractButton> button = buttons.at(m_button++);
            QTimer::singleShot(0, m_screen, [button] {
                if (button)
                    QTest::mouseClick(button, Qt::LeftButton);
            });
            m_phase = Phase::WaitDialog;
            m_waited = 0;
            return;
        }
        case Phase::WaitDialog:
            if (!m_screen)
                return reopen();
            if (now && now != m_screen) {
                m_dialog = now;
                m_phase = Phase::SettleDialog;
                m_waited = 0;
            } else if (++m_waited > 12) {
                // The tap changed the screen itself (a report generated, a list filtered): held to the rules again.
                checkSoon(m_screen);
                m_phase = Phase::NextButton;
            }
            return;
        case Phase::SettleDialog:
            if (!m_dialog) {
                m_phase = Phase::NextButton;
                return;
            }
            if (++m_waited < 5)
                return;
            checkSoon(m_dialog, true);
            m_phase = Phase::WaitDialogGone;
            m_waited = 0;
            return;
        case Phase::WaitDialogGone:
            if (now && now != m_screen && now != m_dialog) {
                // Closing it brought up another one (a question, a message).
                m_dialog = now;
                m_phase = Phase::SettleDialog;
                m_waited = 0;
            } else if (!m_dialog || !m_dialog->isVisible()) {
                m_phase = Phase::NextButton;
            } else if (++m_waited > 50) {
                m_dialog->hide();
            }
            return;
        case Phase::Closing:
            if (now)
                return closeWindow(now);
            finishCommand();
            return;
        case Phase::Done:
            return;
        }
    }

    void reopen()
    {
        // The tap left the screen: open it again and go on with the next button.
        if (top())
            return closeWindow(top());
        m_reopening = true;
        trigger(m_commands.at(m_next).name);
        m_phase = Phase::WaitScreen;
        m_waited = 0;
    }

    void finishCommand()
    {
        ++m_next;
        m_phase = Phase::Idle;
    }

    QPointer<TMainForm> m_window;
    QList<TCommand> m_commands;
    QString m_direction;
    QTimer m_timer;
    Phase m_phase = Phase::Idle;
    int m_next = 0;
    int m_button = 0;
    int m_waited = 0;
    bool m_reopening = false;
    QPointer<QWidget> m_screen;
    QPointer<QWidget> m_dialog;
    QPointer<QWidget> m_checking;
    bool m_checkPending = false;
    QSet<QString> m_walkedClasses;
};

// Logged in with every role, each function button and menu item of the main window opens its own screen through the
// terminal's wiring, and nothing else comes up first (no message, no other window). On the terminal's 1024 x 768
// screen, left to right and right to left, every screen and everything its buttons open fits the touch rules, a tap
// on each of its text fields brings up the on-screen keyboard (or its keypad) without covering the field, and what is
// typed on that keyboard reaches the field and its form as typing does.
// (Two functions rather than two rows of data: each runs as a test of its own, side by side with the other.)
void tst_TerminalWiring::everyCommandOpensItsScreenLeftToRight()
{
    walkEveryCommand(false);
}

void tst_TerminalWiring::everyCommandOpensItsScreenRightToLeft()
{
    walkEveryCommand(true);
}

void tst_TerminalWiring::walkEveryCommand(bool rightToLeft)
{
    PELVORO_TEST_DATABASE(tdb);
    // A day in full swing: the screens show settled, open, voided and force-closed orders.
    const QString outletError = seedDayInFullSwing(*tdb);
    QVERIFY2(outletError.isEmpty(), qPrintable(outletError));
    QApplication::setLayoutDirection(rightToLeft ? Qt::RightToLeft : Qt::LeftToRight);
    const auto restoreDirection = qScopeGuard([] { QApplication::setLayoutDirection(Qt::LeftToRight); });

    // Every command that opens a screen, with the screen it opens.
    QList<TScreenWalk::TCommand> commands;
    for (const TCommandRow &row : commandTable()) {
        if (!row.hidden && row.opens.startsWith(u'T'))
            commands.append({row.name, row.opens});
    }
    TTerminalWiringOptions options;
    options.dataModule.internetProbe = [] { return true; };
    options.openDatabaseSettings = [](TDataModule1 &, const QString &) { QFAIL("the database was reachable"); };
    // Messages of the main window come as message boxes, which the walk holds to the rules too.
    options.mainForm.openUrl = [](const QUrl &) { return true; };

    QTimer driver;
    driver.setInterval(20);
    int stage = 0;
    QPointer<TMainForm> window;
    std::unique_ptr<TScreenWalk> walk;
    QStringList windowProblems;
    ScriptedLogin login(QStringLiteral("Layla Haddad"), QStringLiteral("1234"));
    login.onWindow = [&](TMainForm &shown) {
        // The main window takes the screen it is on.
        if (shown.frameGeometry() != shown.screen()->availableGeometry())
            windowProblems << QStringLiteral("the main window is at %1,%2 %3x%4")
                                  .arg(shown.frameGeometry().x())
                                  .arg(shown.frameGeometry().y())
                                  .arg(shown.frameGeometry().width())
                                  .arg(shown.frameGeometry().height());
        windowProblems << DescribeFitProblems(CheckScreenFit(&shown));
    };
    login.beforeLogin = [&](TMainForm &, TLogInNumbersForm &form) {
        windowProblems << DescribeFitProblems(CheckScreenFit(&form));
    };
    connect(&driver, &QTimer::timeout, this, [&] {
        if (stage == 0) {
            if (!login.step())
                return;
            window = login.window();
            stage = 3;
            windowProblems << DescribeFitProblems(CheckScreenFit(window));
            walk = std::make_unique<TScreenWalk>(
                window, commands, rightToLeft ? QStringLiteral("right to left") : QStringLiteral("left to right"));
            walk->start();
        } else if (stage == 3) {
            if (!walk->done())
                return;
            stage = 4;
            window->close();
        }
    });
    driver.start();

    QCOMPARE(TerminalStartup(hooks(options)).run({}), 0);
    QCOMPARE(stage, 4);
    QStringList expected;
    for (const auto &command : commands)
        expected << command.opens;
    for (int i = 0; i < commands.size(); ++i)
        QVERIFY2(walk->opened.value(i) == expected.at(i),
                 qPrintable(commands.at(i).name + QStringLiteral(" opened ") + walk->opened.value(i)));
    qInfo().noquote() << "held to the fit rules:" << walk->checked.join(QStringLiteral(", "));
    qInfo().noquote() << "not held to them:" << walk->notHeld.join(QStringLiteral(", "));
    const QStringList problems = windowProblems + walk->problems;
    for (const QString &problem : problems)
        qWarning().noquote() << problem;
    QVERIFY2(problems.isEmpty(), qPrintable(QStringLiteral("%1 broken fit rules").arg(problems.size())));
}

// The terminal's screen: 1024 x 768.
int main(int argc, char *argv[])
{
    UseOffscreenScreen(QSize(1024, 768));
    QApplication app(argc, argv);
    QTEST_SET_MAIN_SOURCE_PATH
    tst_TerminalWiring test;
    std::vector<char *> args(argv, argv + argc);
    args.push_back(nullptr);
    std::vector<QByteArray> functions;
    if (!PelvoroTests::ApplySkippedFunctions(args, tst_TerminalWiring::staticMetaObject, functions))
        return 0;
    return QTest::qExec(&test, int(args.size()) - 1, args.data());
}
#include "tst_terminalwiring.moc"
