// The main window against the sandbox back office: logged out at start, the connection checks before a
// login, the login methods, the menus and buttons the user's roles allow, log out, the unpaid-bills counter,
// the order kinds, the day close, the commands' role checks, the restart, the warnings banner and the close
// that waits for the pole display (but not for ever).

#include "api/ApiHttp.h"
#include "app/MainCommands.h"
#include "app/MainUnit.h"
#include "controls/StyleManagerUnit.h"
#include "controls/UFetchingDataForm.h"
#include "core/RegistrySettingsUnit.h"
#include "core/SqlStatement.h"
#include "core/WebAddress.h"
#include "data/DataUnit1.h"
#include "login/RolesUnit.h"
#include "loginforms/LogInNumbersUnit.h"
#include "loginforms/LoginByCardAndPasswordUnit.h"
#include "loginforms/LoginByCardUnit.h"
#include "support/LateEvents.h"
#include "support/PtyPair.h"
#include "support/SandboxStation.h"
#include "support/ScreenPicture.h"
#include "support/ScriptedDialogs.h"
#include "support/TcpProxy.h"
#include "support/TestDatabase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// The window as it is on its screen, or with `over` (a dialog, a menu) over it, held to the fit rules.
void savePicture(QWidget *widget, const QString &name, QWidget *over = nullptr)
{
    // Unlike the dialog pictures, no screen size is passed; the window is taken at whatever size
    // the test gave it.
    PELVORO_VERIFY_PICTURE(widget, QStringLiteral("app"), name, over);
}

// A login form that logs the given user in (or is cancelled) as soon as it is shown.
class TStubLoginForm : public QDialog
{
public:
    // The result of onShow decides the outcome: true accepts the dialog and false rejects it.
    // Before returning, it may set the logged-in user on the data module.
    TStubLoginForm(std::function<bool(QDialog &)> onShow, QWidget *parent)
        : QDialog(parent), m_onShow(std::move(onShow))
    {}

protected:
    void showEvent(QShowEvent *event) override
    {
        QDialog::showEvent(event);
        // A zero-delay timer finishes the dialog from its own event loop once the dialog is shown,
        // not from inside the show event itself.
        QTimer::singleShot(0, this, [this] { done(m_onShow(*this) ? Accepted : Rejected); });
    }

private:
    // Called once each time the dialog is shown.
    std::function<bool(QDialog &)> m_onShow;
};

// Runs `step` on the modal dialog of type T once it is up and `ready` says so.
template <class T> void whenModal(std::function<bool(T *)> ready, std::function<void(T *)> step)
{
    // The timer has no parent; it deletes itself with deleteLater once the step has run, and until
    // then it keeps polling.
    auto *timer = new QTimer;
    // The modal dialog appears only after the click that opens it, inside that dialog's own event
    // loop, so the test polls every 20 ms instead of waiting in one place.
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, ready, step] {
        // Only the active modal widget counts, and only if it is of type T. Any other modal widget
        // on top keeps the timer waiting.
        auto *dialog = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!dialog || !ready(dialog))
            return;
        // The timer is stopped before the step runs, so a step that enters a nested event loop
        // cannot see this timer fire again.
        timer->stop();
        timer->deleteLater();
        // The step may call whenModal again to wait for a later state of the same dialog, as the
        // card login tests do.
        step(dialog);
    });
    timer->start();
}

} // namespace

// The station base gives each test a sandbox back office (m_sandbox), a data module (m_dm) and a
// settings file. init opens the station and cleanup closes it.
class tst_MainForm : public QObject, protected SandboxStation
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void startsLoggedOut();
    void menuStructure();
    void loginEnablesByRoles_data();
    void loginEnablesByRoles();
    void loginWithPinThroughTheWindow_data();
    void loginWithPinThroughTheWindow();
    void loginByCardThroughTheWindow_data();
    void loginByCardThroughTheWindow();
    void cancelledLoginChangesNothing();
    void connectionChecks_data();
    void connectionChecks();
    void loginMethods_data();
    void loginMethods();
    void logOutDisablesWhatItShould();
    void unpaidBills_data();
    void unpaidBills();
    void orderKinds();
    void orderKindsWithoutScreen();
    void orderKindIcons();
    void commandsCheckTheirRoles_data();
    void commandsCheckTheirRoles();
    void closeWorkingDay_data();
    void closeWorkingDay();
    void restart();
    void restartFails();
    void warningsBanner();
    void closeWaitsForPoleDisplay();
    void closeDoesNotWaitForEver();
    void exitButtons();
    void updateCheck();
    void helpPages_data();
    void helpPages();
    void helpPageNotOpened();
    void greetsOnPoleDisplay();
    void secondScreenFollowsTheWindow();
    void captionAndWorkingDate();
    void pictures();
    void fitsCommonScreens_data();
    void fitsCommonScreens();
    void disabledLooksDisabled();
    void errorsShowTheErrorIcon();

private:
    void remakeDataModule(const TDbConnectionParams &db = {});
    TMainFormOptions options();
    std::unique_ptr<TMainForm> makeWindow(TMainFormOptions o);
    void loginAs(TMainForm &w, const QStringList &roles, const QString &name = QStringLiteral("Maya Test"));
    void verifyLoggedOut(TMainForm &w);

    // Copied into every data module the station builds, through m_adjustDataModule, so
    // remakeDataModule picks up options a test sets first.
    TSecondScreenOptions m_secondScreenOptions;
    // Every text the window would have shown in a message box, in order, as collected by
    // options().
    QStringList m_messages;
    // The answer the test's internet probe gives. Setting it to false takes the window's "not
    // connected" path.
    bool m_online = true;
    // Counts the probe's calls, so the restart test can show that Log In no longer checks the
    // connection.
    int m_internetChecks = 0;
    // The kind of each login form the window asked for, one entry per request.
    QList<TLoginFormKind> m_loginKinds;
    // The roles and the name that the login form from options() gives to the user it logs in.
    QStringList m_loginRoles;
    QString m_loginName;
    // False makes that login form reject, as a user who cancels would.
    bool m_loginAccepts = true;
};

void tst_MainForm::initTestCase()
{
    TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
}

void tst_MainForm::init()
{
    // Every field is reset for each test function, so one test's scripted state cannot leak into
    // the next.
    m_messages.clear();
    m_online = true;
    m_internetChecks = 0;
    m_loginKinds.clear();
    m_loginRoles.clear();
    m_loginName = QStringLiteral("Maya Test");
    m_loginAccepts = true;
    m_secondScreenOptions = TSecondScreenOptions();
    // Installed before openStation, so the data module it builds already carries this test's
    // second-screen options and internet probe.
    m_adjustDataModule = [this](TDataModuleOptions &o) {
        o.secondScreenOptions = m_secondScreenOptions;
        // The probe reads m_online when it is called, so a test can change the answer after the
        // window exists.
        o.internetProbe = [this] {
            ++m_internetChecks;
            return m_online;
        };
    };
    // openStation returns an empty string on success and otherwise the reason, which becomes the
    // failure message.
    const QString why = openStation();
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // User and PIN is the login method for every test unless the test sets another one.
    m_dm->Login_Method = QStringLiteral("User Combo with Password");
}

void tst_MainForm::cleanup()
{
    // Runs after every test function, including one that failed.
    closeStation();
}

// The data module made again, for the second screen's options of the test or on a database.
void tst_MainForm::remakeDataModule(const TDbConnectionParams &db)
{
    // The data module is built again, so settings files written and options changed before this
    // call take effect.
    const QString why = makeDataModule(db);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // With a database given, the login method is not forced here.
    if (db.database.isEmpty())
        m_dm->Login_Method = QStringLiteral("User Combo with Password");
}

TMainFormOptions tst_MainForm::options()
{
    TMainFormOptions o;
    // Messages are recorded instead of shown, so no modal box blocks a test.
    o.showMessage = [this](QWidget *, const QString &text) { m_messages << text; };
    // Each login request records its kind and gets a TStubLoginForm instead of the terminal's
    // form.
    o.createLoginForm = [this](TLoginFormKind kind, QWidget *parent) -> std::unique_ptr<QDialog> {
        m_loginKinds << kind;
        return std::make_unique<TStubLoginForm>(
            [this](QDialog &) {
                // Rejecting leaves the data module untouched, which cancelledLoginChangesNothing
                // relies on.
                if (!m_loginAccepts)
                    return false;
                TPosRolesDataSet roles;
                // Each role gets its id as both id and name, all under a single group.
                for (const QString &r : std::as_const(m_loginRoles))
                    roles.append({r, r, QStringLiteral("Group")});
                // A fixed waiter id. exitButtons checks that the File menu's Exit keeps it, while
                // a log-out resets it to "0".
                m_dm->LoggedIn_Waiter_ID = QStringLiteral("777");
                m_dm->LoggedIn_Waiter_Name = m_loginName;
                // These are the roles the window reads when it enables its menus after the login.
                FillMyRolesQ(m_dm->MyRolesQ, roles);
                return true;
            },
            parent);
    };
    return o;
}

std::unique_ptr<TMainForm> tst_MainForm::makeWindow(TMainFormOptions o)
{
    auto w = std::make_unique<TMainForm>(m_dm.get(), std::move(o));
    // A normal, not maximized, 1280 by 800 window, so geometry checks such as the status bar's
    // right edge work on known sizes.
    w->setWindowState(Qt::WindowNoState);
    w->resize(1280, 800);
    w->show();
    // Lets the window finish showing and laying out before the test looks at it.
    QCoreApplication::processEvents();
    return w;
}

void tst_MainForm::loginAs(TMainForm &w, const QStringList &roles, const QString &name)
{
    m_loginRoles = roles;
    m_loginName = name;
    // The whole login, including the form, finishes inside this click. LoggedIn is checked right
    // after it, with the recorded messages as the failure text.
    QTest::mouseClick(w.btn_Login, Qt::LeftButton);
    QVERIFY2(w.LoggedIn(), qPrintable(m_messages.join('|')));
}

void tst_MainForm::verifyLoggedOut(TMainForm &w)
{
    QVERIFY(!w.LoggedIn());
    // A logged-out data module holds the waiter id "0" and an empty name.
    QCOMPARE(m_dm->LoggedIn_Waiter_ID, QStringLiteral("0"));
    QVERIFY(m_dm->LoggedIn_Waiter_Name.isEmpty());
    QCOMPARE(w.lbl_LoggedIn_Waiter_Name->text(), QStringLiteral("Not Logged In Yet !"));
    QVERIFY(w.btn_Login->isEnabled());
    QVERIFY(!w.btn_LogOut->isEnabled());
    // While logged out, the function panel and the order buttons are hidden, and the background
    // image and logo show instead.
    QVERIFY(!w.pnl_Functions->isVisible());
    QVERIFY(!w.pnl_Functions->isEnabled());
    QVERIFY(!w.pnl_Buttons->isVisible());
    QVERIFY(w.img_Background->isVisible());
    QVERIFY(w.img_Logo->isVisible());
    // Menus that need a user are disabled as whole menus, through their menu actions.
    QVERIFY(!w.Menu_ChangePassword->isEnabled());
    QVERIFY(!w.Menu_Tools->menuAction()->isEnabled());
    QVERIFY(!w.Menu_Reports->menuAction()->isEnabled());
    QVERIFY(!w.Menu_Charts->menuAction()->isEnabled());
    QVERIFY(!w.Menu_OutletSettings->menuAction()->isEnabled());
}

void tst_MainForm::startsLoggedOut()
{
    auto w = makeWindow(options());
    // The caption constant is fixed; once a database supplies the names, the window title can
    // differ from it, as captionAndWorkingDate shows.
    QCOMPARE(TMainForm::InitialCaption, QStringLiteral("Corvane Restaurant Management System - Pelvoro Module"));
    verifyLoggedOut(*w);
    QVERIFY(w->btn_Exit->isEnabled());
    // No unpaid-bills count shows until a login asks for one.
    QVERIFY(!w->btn_GoUnPaidBills->isVisible());
    QVERIFY(!w->ActivityIndicator1->isVisible());
    QCOMPARE(w->Label1->text(), QStringLiteral("Logged In User:"));
    QCOMPARE(w->Label2->text(), QStringLiteral("Working Date:"));
    QCOMPARE(w->btn_Login->text(), QStringLiteral("Log In"));
    QCOMPARE(w->btn_LogOut->text(), QStringLiteral("Log Out"));
    QCOMPARE(w->btn_Exit->text(), QStringLiteral("Exit"));
    // The always-available menus.
    for (QMenu *m : {w->Menu_File, w->Menu_Settings, w->Menu_Bills, w->Menu_Help})
        QVERIFY2(m->menuAction()->isEnabled(), qPrintable(m->title()));
    // Exit is found by its object name, because it is not a member of the window.
    QVERIFY(w->action(QStringLiteral("Menu_Exit"))->isEnabled());
    QVERIFY(w->Menu_About->isEnabled());
    // Status-bar buttons: right-aligned Log In, Log Out, Exit, 8 apart, the last 8 from the edge.
    QTRY_VERIFY(w->btn_Exit->geometry().right() > 1200);
    // right() is inclusive, hence the minus one. With a panel 1280 wide, a button whose right() is
    // 1271 gives 1280 - 1 - 1271 = 8.
    QCOMPARE(w->pnl_Status->width() - 1 - w->btn_Exit->geometry().right(), 8);
    // The gap between neighbours is the right button's left() minus the left button's right()
    // minus one, again because right() is inclusive.
    QCOMPARE(w->btn_Exit->geometry().left() - w->btn_LogOut->geometry().right() - 1, 8);
    QCOMPARE(w->btn_LogOut->geometry().left() - w->btn_Login->geometry().right() - 1, 8);
    // Every status-bar button is at least 48 pixels high, the touch size these tests use
    // throughout.
    for (QPushButton *b : {w->btn_Login, w->btn_LogOut, w->btn_Exit})
        QVERIFY(b->height() >= 48);
}

// The menus and the function panel are the command table's: each menu lists its rows' captions in their order (a
// separator where the table has one), each group of the panel its rows' buttons; the hidden items stay hidden and
// disabled whoever logs in, and a command whose screen is not in this build stays disabled with its caption.
void tst_MainForm::menuStructure()
{
    auto w = makeWindow(options());
    QStringList top;
    for (QAction *a : w->menuBar()->actions())
        top << a->text();
    // The top-level menus, in this order.
    QCOMPARE(top, QStringList({"File", "Tools", "Reports", "Charts", "Settings", "Bills", "Help"}));

    // The expected contents come from the command table. For each menu object name they are the
    // captions in table order, with "-" for a separator; for each panel group they are the
    // buttons' object names.
    QHash<QString, QStringList> tableMenus;
    QHash<QString, QStringList> tableGroups;
    for (const TMainCommand &row : MainCommands::Table()) {
        // Any row with a menu parent adds to the list, even one whose action is hidden.
        if (!row.InMenu.Parent.isEmpty())
            tableMenus[row.InMenu.Parent]
                << (row.Kind == TMainCommandKind::Separator ? QStringLiteral("-") : row.InMenu.Caption);
        // Group rows are not buttons themselves, so they are left out.
        if (row.OnPanel.isPlaced() && row.Kind != TMainCommandKind::PanelGroup)
            tableGroups[row.OnPanel.Parent] << row.OnPanel.Name;
    }
    // Stops an empty table from making the comparisons below pass with nothing to compare.
    QVERIFY(!tableMenus.isEmpty() && !tableGroups.isEmpty());
    for (auto it = tableMenus.cbegin(); it != tableMenus.cend(); ++it) {
        auto *menu = w->findChild<QMenu *>(it.key());
        QVERIFY2(menu, qPrintable(it.key()));
        QStringList shown;
        for (QAction *a : menu->actions())
            shown << (a->isSeparator() ? QStringLiteral("-") : a->text());
        // The order matters: the menu must list its actions exactly in table order.
        QCOMPARE(shown, it.value());
    }
    for (auto it = tableGroups.cbegin(); it != tableGroups.cend(); ++it) {
        auto *group = w->findChild<QGroupBox *>(it.key());
        QVERIFY2(group, qPrintable(it.key()));
        QStringList buttons;
        for (QPushButton *b : group->findChildren<QPushButton *>())
            buttons << b->objectName();
        // The buttons come from findChildren in child order, so this comparison also checks that
        // the group holds them in table order.
        QCOMPARE(buttons, it.value());
    }

    // The hidden items stay hidden and disabled whoever logs in.
    const QStringList hidden{"Menu_Style", "Pulse1", "Json1", "FloorPlan1", "Menu_CreatSupportTicket"};
    // Run before and after a login with every role, so no set of roles can enable or reveal these
    // items.
    auto checkHidden = [&] {
        for (const QString &name : hidden) {
            QAction *a = w->action(name);
            QVERIFY2(a && !a->isEnabled(), qPrintable(name));
        }
        // Only the first four names must also be invisible. Menu_CreatSupportTicket is checked as
        // disabled only, and its Support menu as hidden and disabled as a whole.
        for (const QString &name : hidden.mid(0, 4))
            QVERIFY2(!w->action(name)->isVisible(), qPrintable(name));
        QVERIFY(!w->Menu_Support->menuAction()->isVisible());
        QVERIFY(!w->Menu_Support->menuAction()->isEnabled());
    };
    checkHidden();
    // Every known role, the widest set a user can hold.
    loginAs(*w, Roles::AllRoleIds());
    checkHidden();
    // Invoked anyway, a hidden item opens nothing.
    w->Menu_Style->trigger();
    // Triggering the hidden action must not open any modal dialog.
    QVERIFY(!QApplication::activeModalWidget());

    // Commands whose screens are not in this build stay disabled, with their captions.
    for (const char *name : {"Menu_CheckAPIHealth", "Menu_CashBox", "Menu_DailyReport", "Menu_ThisPOSSettings",
                             "Menu_UnPaidBills", "Menu_Charts_SalesOrdersKind", "Menu_WorkingDate"})
        QVERIFY2(!w->action(QLatin1String(name))->isEnabled(), name);
    // No screens are given in options(), so these panel buttons stay disabled even for a user with
    // every role.
    for (const char *name :
         {"btn_Func_Switch_Tables", "btn_Close_Order", "btn_FastReports_SoldItems", "btn_Func_Close_Working_Day"})
        QVERIFY2(!w->functionButton(QLatin1String(name))->isEnabled(), name);
    // A training page opens a web address and needs no screen, so it stays enabled.
    QVERIFY(w->action(QStringLiteral("Menu_TrainingManuals"))->isEnabled());
}

void tst_MainForm::loginEnablesByRoles_data()
{
    QTest::addColumn<QStringList>("roles");
    // Whether the Reports and Charts menus are expected to be enabled.
    QTest::addColumn<bool>("reports");
    QTest::addColumn<bool>("charts");
    QTest::newRow("no roles") << QStringList() << false << false;
    QTest::newRow("waiter") << QStringList{"Waiter_OpenNewOrder", "Waiter_SendToKitchen"} << false << false;
    QTest::newRow("reports only") << QStringList{"Reporting_GenerateReports"} << true << false;
    QTest::newRow("charts only") << QStringList{"Reporting_GenerateCharts"} << false << true;
    QTest::newRow("both") << QStringList{"Reporting_GenerateCharts", "Reporting_GenerateReports"} << true << true;
    // Role ids must match exactly. A lower-case id, or an id with extra letters, opens neither
    // menu.
    QTest::newRow("other letter case") << QStringList{"reporting_generatereports", "Reporting_GenerateChartsX"} << false
                                       << false;
    QTest::newRow("every role") << Roles::AllRoleIds() << true << true;
}

void tst_MainForm::loginEnablesByRoles()
{
    QFETCH(QStringList, roles);
    QFETCH(bool, reports);
    QFETCH(bool, charts);
    TMainFormOptions o = options();
    // The orders, password-change and upload screens are given so their commands can be enabled;
    // without them these commands would stay disabled whatever the roles.
    o.openOrdersScreen = [](int) {};
    o.screens.insert(QStringLiteral("TChangePasswordForm"), [](QWidget *) {});
    o.screens.insert(QStringLiteral("TUploadOrdersRestForm"), [](QWidget *) {});
    auto w = makeWindow(o);
    // The name is given so that the label's text can be compared below.
    loginAs(*w, roles, QStringLiteral("Rana Aziz"));

    QCOMPARE(w->lbl_LoggedIn_Waiter_Name->text(), QStringLiteral("Rana Aziz"));
    QVERIFY(!w->btn_Login->isEnabled());
    QVERIFY(w->btn_LogOut->isEnabled());
    QVERIFY(w->pnl_Functions->isVisible());
    QVERIFY(w->pnl_Functions->isEnabled());
    QVERIFY(w->pnl_Buttons->isVisible());
    QVERIFY(!w->img_Background->isVisible());
    QVERIFY(!w->img_Logo->isVisible());
    // With an orders screen set, every order-kind button is visible and enabled after the login.
    for (const auto &[button, kind] : w->OrderKindButtons())
        QVERIFY2(button->isVisible() && button->isEnabled(), qPrintable(button->objectName()));
    QVERIFY(w->Menu_ChangePassword->isEnabled());
    QVERIFY(w->Menu_Tools->menuAction()->isEnabled());
    QVERIFY(w->Menu_OutletSettings->menuAction()->isEnabled());
    QCOMPARE(w->Menu_Reports->menuAction()->isEnabled(), reports);
    QCOMPARE(w->Menu_Charts->menuAction()->isEnabled(), charts);
    // The day-close button is enabled even for role sets without its role. Using it then refuses
    // instead, as commandsCheckTheirRoles checks.
    QVERIFY(w->btn_Func_Close_Working_Day->isEnabled());
    QVERIFY(w->btn_Func_OrdersScreen->isEnabled());
    // A successful login shows no message.
    QVERIFY(m_messages.isEmpty());
}

void tst_MainForm::loginWithPinThroughTheWindow_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<bool>("reports");
    QTest::addColumn<bool>("charts");
    // Each row is a demo user of the sandbox back office with the PIN, and whether the Reports and
    // Charts menus are expected enabled.
    QTest::newRow("manager") << "Layla Haddad"
                             << "1234" << true << true;
    QTest::newRow("supervisor without charts") << "Rana Aziz"
                                               << "4444" << true << false;
    QTest::newRow("waiter") << "Sami Nasser"
                            << "3333" << false << false;
}

void tst_MainForm::loginWithPinThroughTheWindow()
{
    QFETCH(QString, user);
    QFETCH(QString, pin);
    QFETCH(bool, reports);
    QFETCH(bool, charts);
    TMainFormOptions o = options();
    // Null makes the window build its own login forms, so the terminal's real PIN form is used.
    o.createLoginForm = nullptr; // the terminal's own form
    auto w = makeWindow(o);

    // Waits until the form is not busy and has loaded its users (more than one combo entry). Then
    // it picks the user, types the PIN and saves.
    whenModal<TLogInNumbersForm>([](TLogInNumbersForm *f) { return !f->isBusy() && f->cb_Users->count() > 1; },
                                 [user, pin](TLogInNumbersForm *f) {
                                     f->cb_Users->setCurrentIndex(f->cb_Users->findText(user));
                                     // The digit buttons are indexed by digit value: the character
                                     // '4' presses btn_Digits.at(4).
                                     for (const QChar c : pin)
                                         f->btn_Digits.at(c.digitValue())->click();
                                     f->btn_Save->click();
                                 });
    // The click stays in the modal form until the step above saves it.
    QTest::mouseClick(w->btn_Login, Qt::LeftButton);
    QVERIFY2(w->LoggedIn(), qPrintable(m_messages.join('|')));
    QCOMPARE(w->lbl_LoggedIn_Waiter_Name->text(), user);
    QCOMPARE(m_dm->LoggedIn_Waiter_Name, user);
    QCOMPARE(w->Menu_Reports->menuAction()->isEnabled(), reports);
    QCOMPARE(w->Menu_Charts->menuAction()->isEnabled(), charts);
    // The unpaid-bills count went out with the login; the demo has two unpaid bills.
    QTRY_VERIFY(w->btn_GoUnPaidBills->isVisible());
    // The count arrives after the login has returned, hence the wait just above. The caption puts
    // the count in brackets before "Unpaid Bills"; the demo's two bills give "(2) Unpaid Bills".
    QCOMPARE(w->btn_GoUnPaidBills->text(), QStringLiteral("(2) Unpaid Bills"));
    QVERIFY(m_messages.isEmpty());
}

// The outlet's card methods open the terminal's card forms; the card of the demo supervisor logs her in.
void tst_MainForm::loginByCardThroughTheWindow_data()
{
    QTest::addColumn<QString>("method");
    QTest::newRow("card only") << "Card Only";
    QTest::newRow("card and PIN") << "Card with Password";
}

void tst_MainForm::loginByCardThroughTheWindow()
{
    QFETCH(QString, method);
    // The method string decides which card form the window opens.
    m_dm->Login_Method = method;
    TMainFormOptions o = options();
    o.createLoginForm = nullptr; // the terminal's own forms
    auto w = makeWindow(o);
    // The card text joins a fixed text with the sandbox's customer and restaurant ids.
    const QString card = QStringLiteral("%") + QStringLiteral("1b3c5d7e-9f0a-4b2c-8d4e-6f8a0c2e4d44?;") +
                         m_sandbox->customerId() + QStringLiteral("?+") + m_sandbox->restaurantId() +
                         QStringLiteral("?");
    if (method == QLatin1String("Card Only")) {
        // Two stages: first the card is entered and Return pressed, then the test waits until the
        // form reports AllIsOK before saving.
        whenModal<TLoginByCardForm>([](TLoginByCardForm *) { return true; },
                                    [card](TLoginByCardForm *f) {
                                        f->edt_Card_Info->setText(card);
                                        QTest::keyClick(f->edt_Card_Info, Qt::Key_Return);
                                        // The card check finishes later, so saving waits for
                                        // AllIsOK instead of clicking at once.
                                        whenModal<TLoginByCardForm>([](TLoginByCardForm *f) { return f->AllIsOK(); },
                                                                    [](TLoginByCardForm *f) { f->btn_Save->click(); });
                                    });
    } else {
        whenModal<TLoginByCardAndPasswordForm>([](TLoginByCardAndPasswordForm *) { return true; },
                                               [card](TLoginByCardAndPasswordForm *f) {
                                                   f->edt_Card_Info->setText(card);
                                                   QTest::keyClick(f->edt_Card_Info, Qt::Key_Return);
                                                   whenModal<TLoginByCardAndPasswordForm>(
                                                       [](TLoginByCardAndPasswordForm *f) { return f->AllIsOK(); },
                                                       [](TLoginByCardAndPasswordForm *f) {
                                                           // The PIN is typed on the digit pad only after the
                                                           // card has been accepted.
                                                           for (int d : {4, 4, 4, 4})
                                                               f->btn_Digits.at(d)->click();
                                                           f->btn_Save->click();
                                                       });
                                               });
    }
    QTest::mouseClick(w->btn_Login, Qt::LeftButton);
    QVERIFY2(w->LoggedIn(), qPrintable(m_messages.join('|')));
    // The card belongs to a demo user with the reporting role, so the Reports menu is enabled.
    QCOMPARE(m_dm->LoggedIn_Waiter_Name, QStringLiteral("Rana Aziz"));
    QCOMPARE(w->lbl_LoggedIn_Waiter_Name->text(), QStringLiteral("Rana Aziz"));
    QVERIFY(w->Menu_Reports->menuAction()->isEnabled());
    QVERIFY(m_messages.isEmpty());
}

void tst_MainForm::cancelledLoginChangesNothing()
{
    // The login form rejects, as for a user who cancels.
    m_loginAccepts = false;
    auto w = makeWindow(options());
    QTest::mouseClick(w->btn_Login, Qt::LeftButton);
    // Exactly one form was asked for, and cancelling it leaves the window logged out in every
    // respect.
    QCOMPARE(m_loginKinds.size(), 1);
    verifyLoggedOut(*w);
    QVERIFY(m_messages.isEmpty());
}

void tst_MainForm::connectionChecks_data()
{
    QTest::addColumn<bool>("online");
    QTest::addColumn<int>("statusAnswer");
    QTest::addColumn<QString>("text");
    // Each row gives the internet probe's answer, the status of the back office's health check (0
    // means the connection is dropped) and the one message expected.
    QTest::newRow("no network") << false << 200 << "You Are Not Connected to Internet!";
    QTest::newRow("back office down") << true << 503 << "Corvane Api Server is not available, please try again later";
    QTest::newRow("back office drops the line")
        << true << 0 << "Corvane Api Server is not available, please try again later";
}

void tst_MainForm::connectionChecks()
{
    QFETCH(bool, online);
    QFETCH(int, statusAnswer);
    QFETCH(QString, text);
    m_online = online;
    // For 0 the status stays 200, but the sandbox drops the connection instead of answering.
    SandboxAnswer answer{statusAnswer == 0 ? 200 : statusAnswer, R"({"Status":"Down"})"};
    answer.dropConnection = statusAnswer == 0;
    // A 200 row leaves the health check unscripted, so the sandbox gives its usual answer.
    if (statusAnswer != 200)
        m_sandbox->script(QStringLiteral("GeneralUtilities/GetApiStatus"), answer);

    auto w = makeWindow(options());
    QTest::mouseClick(w->btn_Login, Qt::LeftButton);
    QCOMPARE(m_messages, QStringList{text});
    // A failed check stops the login before any login form is created.
    QVERIFY(m_loginKinds.isEmpty()); // no login form
    verifyLoggedOut(*w);
    QVERIFY(w->isEnabled());
    // The busy indicator is hidden again after the failed check.
    QVERIFY(!w->ActivityIndicator1->isVisible());
    // Gives late network replies time to arrive, so a request sent after the check would show up
    // below.
    letLateEventsArrive();
    // No unpaid-bills request goes out without a login.
    QVERIFY(m_sandbox->requestsTo(QStringLiteral("Invoicing/GetCountUnPaidInvoices")).isEmpty());
    // Offline, the health check is never sent, because the internet probe is asked first.
    QCOMPARE(m_sandbox->requestsTo(QStringLiteral("GeneralUtilities/GetApiStatus")).size(), online ? 1 : 0);
}

void tst_MainForm::loginMethods_data()
{
    QTest::addColumn<QString>("method");
    QTest::addColumn<QList<TLoginFormKind>>("kinds");
    QTest::addColumn<QStringList>("texts");
    const auto pin = TLoginFormKind::UserComboWithPassword;
    const QString notDefined = QStringLiteral("Login Method is Not Defined!");
    QTest::newRow("user and PIN") << "User Combo with Password" << QList<TLoginFormKind>{pin} << QStringList();
    QTest::newRow("card and PIN") << "Card with Password" << QList<TLoginFormKind>{TLoginFormKind::CardWithPassword}
                                  << QStringList();
    QTest::newRow("card only") << "Card Only" << QList<TLoginFormKind>{TLoginFormKind::CardOnly} << QStringList();
    // An empty, differently cased or unknown method says the method is not defined and then falls
    // back to the user-and-PIN form. "card only" in lower case does not match.
    QTest::newRow("empty") << "" << QList<TLoginFormKind>{pin} << QStringList{notDefined};
    QTest::newRow("other letter case") << "card only" << QList<TLoginFormKind>{pin} << QStringList{notDefined};
    QTest::newRow("unknown") << "Face ID" << QList<TLoginFormKind>{pin} << QStringList{notDefined};
}

void tst_MainForm::loginMethods()
{
    QFETCH(QString, method);
    QFETCH(QList<TLoginFormKind>, kinds);
    QFETCH(QStringList, texts);
    m_dm->Login_Method = method;
    auto w = makeWindow(options());
    // The login uses no roles; only the form kind and the messages are checked.
    loginAs(*w, {});
    QCOMPARE(m_loginKinds, kinds);
    QCOMPARE(m_messages, texts);
}

void tst_MainForm::logOutDisablesWhatItShould()
{
    TMainFormOptions o = options();
    o.openOrdersScreen = [](int) {};
    o.screens.insert(QStringLiteral("TChangePasswordForm"), [](QWidget *) {});
    auto w = makeWindow(o);
    loginAs(*w, Roles::AllRoleIds());
    QVERIFY(w->Menu_Reports->menuAction()->isEnabled());
    QTest::mouseClick(w->btn_LogOut, Qt::LeftButton);
    verifyLoggedOut(*w);
    // Nobody keeps the last user's rights while the terminal waits for the next one.
    QVERIFY(m_dm->MyRolesQ.isEmpty());
    // Role checks through the data module also see the cleared roles.
    QVERIFY(!Roles::HasRole(m_dm.get(), TRoleIds::Supervisor_CloseWorkingDate));
    // The next login replaces the roles.
    loginAs(*w, {TRoleIds::Reporting_GenerateCharts});
    QVERIFY(!w->Menu_Reports->menuAction()->isEnabled());
    QVERIFY(w->Menu_Charts->menuAction()->isEnabled());
    // The new login's roles replace the old ones rather than adding to them.
    QCOMPARE(m_dm->MyRolesQ.roleIds(), QStringList{"Reporting_GenerateCharts"});
}

void tst_MainForm::unpaidBills_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("texts");
    // Each row gives the status and body of the count answer, the caption expected (empty means
    // the button is hidden) and the messages expected.
    QTest::newRow("none") << 200 << QByteArray(R"({"Unpaid_Count":0})") << QString() << QStringList();
    QTest::newRow("three") << 200 << QByteArray(R"({"Unpaid_Count":3})") << "(3) Unpaid Bills" << QStringList();
    // A body without Unpaid_Count counts as no bills: nothing shows and no message appears.
    QTest::newRow("member missing") << 200 << QByteArray(R"({"Other":5})") << QString() << QStringList();
    // Only a server error reaches the user: a fixed first line, then the body's detail after
    // "Server Error: ".
    QTest::newRow("server error") << 500 << QByteArray(R"({"detail":"billing offline"})") << QString()
                                  << QStringList{"We Could Not Check Your Bills\r\nServer Error: billing offline"};
}

void tst_MainForm::unpaidBills()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, caption);
    QFETCH(QStringList, texts);
    auto w = makeWindow(options());
    // A count shown before is cleared first.
    w->btn_GoUnPaidBills->setText(QStringLiteral("(9) Unpaid Bills"));
    // An earlier count is planted to show that a new check clears it at once, before the answer
    // arrives.
    w->btn_GoUnPaidBills->show();
    m_sandbox->script(QStringLiteral("Invoicing/GetCountUnPaidInvoices"), {status, body});
    // The call only starts the request; right after it the button is hidden and its text empty.
    w->CheckUnPaidInvoicesCount();
    QVERIFY(!w->btn_GoUnPaidBills->isVisible());
    QVERIFY(w->btn_GoUnPaidBills->text().isEmpty());
    // Waits until the sandbox has seen the request, then for the HTTP layer and for late events,
    // so the answer has been applied before the checks.
    QTRY_VERIFY(m_sandbox->lastRequest(QStringLiteral("Invoicing/GetCountUnPaidInvoices")).has_value());
    TApiHttp::WaitForPendingRequests();
    letLateEventsArrive();
    QCOMPARE(m_messages, texts);
    QCOMPARE(w->btn_GoUnPaidBills->isVisible(), !caption.isEmpty());
    QCOMPARE(w->btn_GoUnPaidBills->text(), caption);
    // The request carries the sandbox's customer id as a query value.
    QCOMPARE(m_sandbox->lastRequest(QStringLiteral("Invoicing/GetCountUnPaidInvoices"))
                 ->queryValue(QStringLiteral("Customer_ID")),
             m_sandbox->customerId());
    // The 12 pixel gap from Log In is checked only when the button shows; the status bar's layout
    // settles later, hence QTRY.
    if (!caption.isEmpty()) {
        // Between the sand glass and Log In, 12 left of Log In.
        QTRY_COMPARE(w->btn_Login->geometry().left() - w->btn_GoUnPaidBills->geometry().right() - 1, 12);
    }
}

void tst_MainForm::orderKinds()
{
    QList<int> opened;
    QList<bool> panelEnabledMeanwhile;
    QList<bool> ordersButtonEnabledMeanwhile;
    // Set to true later to make the orders screen throw.
    bool fail = false;
    TMainFormOptions o = options();
    // Assigned after makeWindow; the callback only runs on clicks, by which time it is set.
    TMainForm *window = nullptr;
    o.openOrdersScreen = [&](int kind) {
        opened << kind;
        // Recorded inside the callback to see what the window disabled while the orders screen was
        // open.
        panelEnabledMeanwhile << window->pnl_Buttons->isEnabled();
        ordersButtonEnabledMeanwhile << window->btn_Func_OrdersScreen->isEnabled();
        if (fail)
            throw std::runtime_error("The orders screen could not load the floor plan.");
    };
    auto w = makeWindow(o);
    window = w.get();
    loginAs(*w, {});
    QCOMPARE(w->btn_DineIn->text(), QStringLiteral("Dine In"));
    QCOMPARE(w->btn_Takeaway->text(), QStringLiteral("Takeaway"));
    QCOMPARE(w->btn_DirectDelivery->text(), QStringLiteral("Direct\r\nDelivery"));
    QCOMPARE(w->btn_DeliveryCompanies->text(), QStringLiteral("Delivery\r\nCompanies"));
    // Each tile must first reach its touch size, at least 200 by 160, after layout; then it is
    // clicked.
    for (const auto &[button, kind] : w->OrderKindButtons()) {
        QTRY_VERIFY(button->width() >= 200 && button->height() >= 160);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The kind numbers that reach the screen for Dine In, Takeaway, Direct Delivery and Delivery
    // Companies, in that order.
    QCOMPARE(opened, QList<int>({1, 2, 3, 6}));
    // The whole button panel is disabled while an order kind's screen is open, and enabled again
    // afterwards.
    QCOMPARE(panelEnabledMeanwhile, QList<bool>({false, false, false, false}));
    QVERIFY(w->pnl_Buttons->isEnabled());

    // The function button opens the screen without a kind and holds only itself.
    QTest::mouseClick(w->btn_Func_OrdersScreen, Qt::LeftButton);
    // The function button passes kind 0 and disables only itself, leaving the panel enabled.
    QCOMPARE(opened.last(), 0);
    QCOMPARE(ordersButtonEnabledMeanwhile.last(), false);
    QCOMPARE(panelEnabledMeanwhile.last(), true);
    QVERIFY(w->btn_Func_OrdersScreen->isEnabled());

    // A screen that fails still gives the panel back, and says why.
    fail = true;
    // The callback throws. The window then gives the panel back, shows the exception's text and
    // keeps the user logged in.
    QTest::mouseClick(w->btn_Takeaway, Qt::LeftButton);
    QVERIFY(w->pnl_Buttons->isEnabled());
    QCOMPARE(m_messages, QStringList{"The orders screen could not load the floor plan."});
    QVERIFY(w->LoggedIn());
}

void tst_MainForm::orderKindsWithoutScreen()
{
    auto w = makeWindow(options());
    loginAs(*w, Roles::AllRoleIds());
    // Without an orders screen, the tiles show but are disabled, and they still have their icons.
    for (const auto &[button, kind] : w->OrderKindButtons())
        QVERIFY2(button->isVisible() && !button->isEnabled(), qPrintable(button->objectName()));
    QVERIFY(!w->btn_Func_OrdersScreen->isEnabled());
    QVERIFY(!w->btn_DineIn->icon().isNull());
}

void tst_MainForm::orderKindIcons()
{
    TMainFormOptions o = options();
    o.openOrdersScreen = [](int) {};
    auto w = makeWindow(o);
    loginAs(*w, {});
    // The icon's colour: the normal list, and the other one while the pointer is over the button.
    const auto inkOf = [](QToolButton *b) {
        // Renders the icon at 72 by 72 with a device pixel ratio of 2 and scans it row by row for
        // the first fully opaque pixel. That pixel's colour name stands for the icon's ink.
        const QImage image = b->icon().pixmap(QSize(72, 72), 2.0).toImage();
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.alpha() == 255)
                    return c.name();
            }
        }
        // An icon with no opaque pixel gives an empty name, which fails the comparisons.
        return QString();
    };
    for (const auto &[button, kind] : w->OrderKindButtons()) {
        QCOMPARE(button->iconSize(), QSize(72, 72));
        // The normal ink is the same colour the touch style uses for its highlight.
        QCOMPARE(inkOf(button), QStringLiteral("#0b3d91"));
        // Enter and leave events are sent directly, so the hover icon can be checked without
        // moving a real pointer.
        QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
        QCoreApplication::sendEvent(button, &enter);
        // Under the pointer the ink turns white, and it turns back after the leave event.
        QCOMPARE(inkOf(button), QStringLiteral("#ffffff"));
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(button, &leave);
        QCOMPARE(inkOf(button), QStringLiteral("#0b3d91"));
    }
}

void tst_MainForm::commandsCheckTheirRoles_data()
{
    QTest::addColumn<QStringList>("roles");
    using namespace TRoleIds;
    QTest::newRow("no roles") << QStringList();
    QTest::newRow("fast reports") << QStringList{Cashier_FastReports};
    QTest::newRow("charts, switch waiters") << QStringList{Reporting_GenerateCharts, Supervisor_SwitchWaiters};
    QTest::newRow("reports, credit customers, working date")
        << QStringList{Reporting_GenerateReports, Supervisor_ManageCreditCustomers, Supervisor_ChangeWorkingDay};
    QTest::newRow("every role") << Roles::AllRoleIds();
}

// Every menu item and panel button of a screen, for a user with these roles: enabled as its row says; used, it opens
// its screen over the window when the row lets the user in, and otherwise says "No Privilege!" and opens nothing.
void tst_MainForm::commandsCheckTheirRoles()
{
    QFETCH(QStringList, roles);
    QList<QPair<QString, QWidget *>> opened;
    TMainFormOptions o = options();
    for (const TMainCommand &row : MainCommands::Table()) {
        // Only plain screen rows get a recording opener. Rows flagged ChecksConnections get none,
        // so they stay without a screen and are skipped below.
        if (row.Kind == TMainCommandKind::Screen && !row.Flags.testFlag(TMainCommandFlag::ChecksConnections))
            o.screens.insert(row.Screen, [&opened, screen = row.Screen](QWidget *parent) {
                opened.append({screen, parent});
            });
    }
    auto w = makeWindow(o);
    loginAs(*w, roles);
    // The user as the window sees it after the login, so the expectations come from the same set
    // of roles.
    const TMainCommandUser user = w->CommandUser();
    QStringList differences;
    for (const TMainCommand &row : MainCommands::Table()) {
        if (row.Kind != TMainCommandKind::Screen || !o.screens.contains(row.Screen))
            continue;
        for (const TMainCommandEntry *place : {&row.InMenu, &row.OnPanel}) {
            if (!place->isPlaced())
                continue;
            // Menu places are looked up as actions and panel places as buttons.
            QAction *a = place == &row.InMenu ? w->action(place->Name) : nullptr;
            QPushButton *b = place == &row.OnPanel ? w->functionButton(place->Name) : nullptr;
            // A placed command that has neither widget counts as a difference.
            if (!a && !b) {
                differences << place->Name + QStringLiteral(" is missing");
                continue;
            }
            const bool enabled = a ? a->isEnabled() : b->isEnabled();
            // Enablement must match EnabledFor for this place. A mismatch is recorded, but an
            // enabled item is still used below.
            if (enabled != MainCommands::EnabledFor(row, *place, user))
                differences << place->Name + (enabled ? QStringLiteral(" is enabled") : QStringLiteral(" is disabled"));
            // A disabled item cannot be used, so nothing more is checked for it.
            if (!enabled)
                continue;
            // Cleared for each item, so each item's effect is judged on its own.
            m_messages.clear();
            opened.clear();
            if (a)
                a->trigger();
            else
                QTest::mouseClick(b, Qt::LeftButton);
            const bool opens = MainCommands::OpensFor(row, *place, user);
            // When allowed, the row's screen opens exactly once, with the window as parent, and no
            // message appears. When refused, nothing opens and the only message is "No
            // Privilege!".
            const QList<QPair<QString, QWidget *>> expected =
                opens ? QList<QPair<QString, QWidget *>>{{row.Screen, w.get()}} : QList<QPair<QString, QWidget *>>();
            if (opened != expected || m_messages != (opens ? QStringList() : QStringList{"No Privilege!"}))
                differences << QStringLiteral("%1 opened %2 screens and said %3")
                                   .arg(place->Name)
                                   .arg(opened.size())
                                   .arg(m_messages.join(u'|'));
        }
    }
    // All differences are reported together instead of stopping at the first.
    QVERIFY2(differences.isEmpty(), qPrintable(differences.join(u'\n')));
}

void tst_MainForm::closeWorkingDay_data()
{
    QTest::addColumn<QStringList>("roles");
    QTest::addColumn<bool>("online");
    QTest::addColumn<int>("apiStatus");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<bool>("stillLoggedIn");
    const QStringList supervisor{TRoleIds::Supervisor_CloseWorkingDate};
    // Each row gives the roles, the internet probe's answer, the health-check status, the message
    // expected, whether the screen opened, and whether the user is still logged in.
    QTest::newRow("opens") << supervisor << true << 200 << QString() << true << true;
    QTest::newRow("without the role") << QStringList{TRoleIds::Supervisor_ChangeWorkingDay} << true << 200
                                      << "No Privilege!" << false << true;
    // A failed connection check before the day close logs the user out. The refusal for a missing
    // role keeps the user logged in.
    QTest::newRow("no network") << supervisor << false << 200 << "You Are Not Connected to Internet!" << false << false;
    QTest::newRow("back office down") << supervisor << true << 503
                                      << "Corvane Api Server is not available, please try again later" << false
                                      << false;
}

void tst_MainForm::closeWorkingDay()
{
    QFETCH(QStringList, roles);
    QFETCH(bool, online);
    QFETCH(int, apiStatus);
    QFETCH(QString, text);
    QFETCH(bool, opened);
    QFETCH(bool, stillLoggedIn);
    QList<QWidget *> openedWith;
    TMainFormOptions o = options();
    o.screens.insert(QStringLiteral("TUploadOrdersRestForm"), [&](QWidget *parent) { openedWith << parent; });
    auto w = makeWindow(o);
    loginAs(*w, roles);
    QCOMPARE(w->btn_Func_Close_Working_Day->text(), QStringLiteral("Close Working Day"));
    m_online = online;
    if (apiStatus != 200)
        m_sandbox->script(QStringLiteral("GeneralUtilities/GetApiStatus"), {apiStatus, R"({"Status":"Down"})"});
    // A stale text shows whether the working date is read again after the day close.
    w->lbl_Working_Date->setText(QStringLiteral("stale"));

    QTest::mouseClick(w->btn_Func_Close_Working_Day, Qt::LeftButton);
    QCOMPARE(m_messages, text.isEmpty() ? QStringList() : QStringList{text});
    QCOMPARE(openedWith.size(), opened ? 1 : 0);
    if (opened) {
        // The day-close screen opens with the main window as its parent.
        QCOMPARE(openedWith.first(), static_cast<QWidget *>(w.get()));
        // Shown again afterwards: the day close may have moved it on (no database here: it says so).
        QCOMPARE(w->lbl_Working_Date->text(), QStringLiteral("Database unavailable"));
    }
    QCOMPARE(w->LoggedIn(), stillLoggedIn);
    if (!stillLoggedIn)
        verifyLoggedOut(*w);
}

void tst_MainForm::restart()
{
    QStringList started;
    TMainFormOptions o = options();
    // Records the program, its arguments and its folder instead of starting anything, and reports
    // success.
    o.startProgram = [&](const QString &program, const QStringList &arguments, const QString &folder, QString *) {
        started << program << arguments << folder;
        return true;
    };
    auto w = makeWindow(o);
    loginAs(*w, Roles::AllRoleIds());
    w->RestartApplication();
    // The restart runs the same binary, passing its own pid after --restart-after-pid, from the
    // binary's folder.
    QCOMPARE(started, QStringList({QCoreApplication::applicationFilePath(), "--restart-after-pid",
                                   QString::number(QCoreApplication::applicationPid()),
                                   QCoreApplication::applicationDirPath()}));
    QVERIFY(w->RestartRequested());
    QVERIFY(!w->isVisible()); // closed
    // The user is logged out as part of the restart.
    QCOMPARE(m_dm->LoggedIn_Waiter_ID, QStringLiteral("0"));
    // A second request, or Log In, does nothing now.
    w->RestartApplication();
    // Still four entries: a second restart request starts nothing.
    QCOMPARE(started.size(), 4);
    const int checks = m_internetChecks;
    // After a restart Log In returns at once: the probe is not called and no new login form is
    // asked for.
    w->btn_LoginClick();
    QCOMPARE(m_internetChecks, checks);
    QCOMPARE(m_loginKinds.size(), 1);
    QVERIFY(m_messages.isEmpty());
}

void tst_MainForm::restartFails()
{
    TMainFormOptions o = options();
    // Reports failure with an error text, which becomes the middle line of the message.
    o.startProgram = [](const QString &, const QStringList &, const QString &, QString *error) {
        *error = QStringLiteral("No such file or directory");
        return false;
    };
    auto w = makeWindow(o);
    w->RestartApplication();
    QCOMPARE(m_messages, QStringList{"Corvane Pelvoro could not restart automatically.\r\nNo such file or "
                                     "directory\r\nPlease close Corvane Pelvoro and start it again."});
    // After a failure the window stays open and usable, and no restart is marked as requested.
    QVERIFY(w->isVisible());
    QVERIFY(w->isEnabled());
    QVERIFY(!w->RestartRequested());
}

void tst_MainForm::warningsBanner()
{
    auto w = makeWindow(options());
    QVERIFY(!w->pnl_Warnings->isVisible());
    // A 503 from the settings fetch makes reading the restaurant settings fail and leave a warning
    // behind.
    m_sandbox->script(QStringLiteral("OnPremisesSync/GetRestaurantSettings"), {503, R"({"title":"Unavailable"})"});
    QVERIFY(!m_dm->ReadRestaurantGeneralSettings());
    // The warning reaches the banner later, hence QTRY.
    QTRY_VERIFY(w->pnl_Warnings->isVisible());
    QVERIFY(w->lbl_Warnings->text().startsWith(QStringLiteral("The restaurant settings could not be fetched")));
    QVERIFY(m_dm->TakeSettingsWarnings().isEmpty()); // taken by the window
    QVERIFY(m_messages.isEmpty());                   // nobody was stopped
    QVERIFY(w->btn_DismissWarnings->height() >= 48);
    QTest::mouseClick(w->btn_DismissWarnings, Qt::LeftButton);
    QVERIFY(!w->pnl_Warnings->isVisible());
    // Two banner calls join their texts with a blank line between them.
    w->ShowWarningBanner(QStringLiteral("First"));
    w->ShowWarningBanner(QStringLiteral("Second"));
    // Dismissing cleared the earlier warning, so only the two new texts remain.
    QCOMPARE(w->lbl_Warnings->text(), QStringLiteral("First\n\nSecond"));
}

void tst_MainForm::closeWaitsForPoleDisplay()
{
    int asked = 0;
    QList<bool> enabledWhileWaiting;
    TMainFormOptions o = options();
    TMainForm *window = nullptr;
    // The display reports that it has stopped only on the fourth question. Every question after
    // the first records whether the window was enabled at that moment.
    o.closeCustomerDisplay = [&] {
        ++asked;
        if (asked > 1)
            enabledWhileWaiting << window->isEnabled();
        return asked >= 4;
    };
    auto w = makeWindow(o);
    window = w.get();
    // The first close is refused while the display is still running; the window stays visible but
    // is disabled.
    QVERIFY(!w->close()); // refused for now
    QVERIFY(w->isVisible());
    QVERIFY(!w->isEnabled());
    QTRY_VERIFY(!w->isVisible()); // closes on a later tick, nobody asking again
    // Only once the display said it had stopped.
    QCOMPARE(asked, 4);
    // The window stayed disabled for the whole wait.
    QVERIFY(!enabledWhileWaiting.contains(true));
}

void tst_MainForm::closeDoesNotWaitForEver()
{
    int asked = 0;
    TMainFormOptions o = options();
    o.closeCustomerDisplay = [&] {
        ++asked;
        return false;
    };
    // A 400 ms limit on the wait, after which the window closes even though the display never
    // reports that it stopped.
    o.displayCloseLimitMs = 400;
    auto w = makeWindow(o);
    QVERIFY(!w->close());
    // The timeout is generous because only the 400 ms limit has to pass.
    QTRY_VERIFY_WITH_TIMEOUT(!w->isVisible(), 20000);
    // It asked again until its limit, then closed all the same.
    QVERIFY(asked >= 2);
}

void tst_MainForm::exitButtons()
{
    {
        auto w = makeWindow(options());
        // A login with one role, so that a log-out can be seen in the waiter id.
        loginAs(*w, {TRoleIds::Waiter_OpenNewOrder});
        QTest::mouseClick(w->btn_Exit, Qt::LeftButton);
        QVERIFY(!w->isVisible());
        QCOMPARE(m_dm->LoggedIn_Waiter_ID, QStringLiteral("0")); // logged out first
    }
    {
        auto w = makeWindow(options());
        loginAs(*w, {TRoleIds::Waiter_OpenNewOrder});
        // The menu's Exit closes the window but does not log the user out.
        w->action(QStringLiteral("Menu_Exit"))->trigger();
        QVERIFY(!w->isVisible());
        QCOMPARE(m_dm->LoggedIn_Waiter_ID, QStringLiteral("777")); // the File menu's Exit only closes
    }
}

void tst_MainForm::updateCheck()
{
    // A stand-in for the update check, counting what the window asks of it.
    struct TCounted : IPosUpdateWorkflow {
        // Pointers to the test's counters, so the test can still read the counts after the
        // workflow object is gone.
        int *starts;
        int *detaches;
        TCounted(int *s, int *d) : starts(s), detaches(d) {}
        void Start() override { ++*starts; }
        void Detach() override { ++*detaches; }
    };
    int created = 0;
    int started = 0;
    int detached = 0;
    TMainFormOptions o = options();
    // Counts creations; the window keeps the shared pointer this returns.
    o.startUpdateCheck = [&](TMainForm &) -> std::shared_ptr<IPosUpdateWorkflow> {
        ++created;
        return std::make_shared<TCounted>(&started, &detached);
    };
    // A starter that always succeeds, so that the restart below goes through.
    o.startProgram = [](const QString &, const QStringList &, const QString &, QString *) { return true; };
    auto w = makeWindow(o);
    // Hiding and showing the window again must not start a second check: created and started both
    // stay at one.
    w->hide();
    w->show();
    QCOMPARE(created, 1); // once per run
    QCOMPARE(started, 1);
    QVERIFY(w->UpdateWorkflow());
    QCOMPARE(detached, 0);

    // The prompt: the first button means "upgrade".
    QStringList seen;
    // Records the box's title, text and button captions, then answers Yes.
    whenModal<QMessageBox>([](QMessageBox *) { return true; },
                           [&](QMessageBox *box) {
                               seen << box->windowTitle() << box->text();
                               for (QAbstractButton *b : box->buttons())
                                   seen << b->text();
                               box->button(QMessageBox::Yes)->click();
                           });
    // Yes on the optional prompt means "upgrade" and returns true.
    QVERIFY(w->UpdatePrompt(QStringLiteral("Version 5.1 is ready."), false));
    QCOMPARE(seen, QStringList({"New Version Available", "Version 5.1 is ready.", "Upgrade", "Not Now"}));
    seen.clear();
    whenModal<QMessageBox>([](QMessageBox *) { return true; },
                           [&](QMessageBox *box) {
                               seen << box->windowTitle();
                               for (QAbstractButton *b : box->buttons())
                                   seen << b->text();
                               box->button(QMessageBox::No)->click();
                           });
    // With the required flag the title and the second button change, and No returns false.
    QVERIFY(!w->UpdatePrompt(QStringLiteral("Version 6 is required."), true));
    QCOMPARE(seen, QStringList({"Update Required", "Upgrade", "Exit"}));

    loginAs(*w, {});
    // Closing for an update logs the user out first, as the Exit button does.
    w->UpdateClose();
    QVERIFY(!w->isVisible());
    QCOMPARE(m_dm->LoggedIn_Waiter_ID, QStringLiteral("0"));

    // A restart lets go of the update check, and so does the window when it goes.
    w->show();
    // The restart detaches the workflow once; destroying the window detaches it a second time.
    w->RestartApplication();
    QCOMPARE(detached, 1);
    w.reset();
    QCOMPARE(detached, 2);

    // Without a check (or with none created) the window carries on.
    o.startUpdateCheck = [](TMainForm &) { return std::shared_ptr<IPosUpdateWorkflow>(); };
    auto plain = makeWindow(o);
    plain->show();
    // A null workflow stays null, and the window shows normally without one.
    QVERIFY(!plain->UpdateWorkflow());
}

void tst_MainForm::helpPages_data()
{
    QTest::addColumn<QString>("address"); // null: no value in the settings
    QTest::addColumn<QString>("opened");  // empty: refused with the message
    QTest::addColumn<QString>("message"); // "not set": the page's own "not set" message
    const QString notWeb = WebAddress::NotAWebPageText;
    const QString notSet = QStringLiteral("not set");
    // Quotes and spaces are percent-encoded in the address that is opened.
    QTest::newRow("https, quotes escaped") << "https://help.example/manuals?title=\"Day close\""
                                           << "https://help.example/manuals?title=%22Day%20close%22" << QString();
    QTest::newRow("http") << "http://127.0.0.1:8080/faq"
                          << "http://127.0.0.1:8080/faq" << QString();
    // Only http and https addresses open. File, javascript, relative and malformed addresses are
    // refused, and the reason quotes the address.
    QTest::newRow("file") << "file:///usr/bin/xterm" << QString() << notWeb.arg("file:///usr/bin/xterm");
    QTest::newRow("javascript") << "javascript:alert(1)" << QString() << notWeb.arg("javascript:alert(1)");
    // A missing, empty or blank setting gives the page's own "not set" message.
    QTest::newRow("not set") << QString() << QString() << notSet;
    QTest::newRow("empty") << "" << QString() << notSet;
    QTest::newRow("blank") << "   " << QString() << notSet;
    QTest::newRow("relative") << "faq.html" << QString() << notWeb.arg("faq.html");
    QTest::newRow("space in the scheme") << "https ://help.example" << QString() << notWeb.arg("https ://help.example");
}

// The training pages are enabled whatever their addresses hold. Each address is the station's own setting, with no
// made-up default: a page without one says which setting to set, only a web page reaches the browser, anything else
// is refused with the reason.
void tst_MainForm::helpPages()
{
    QFETCH(QString, address);
    QFETCH(QString, opened);
    QFETCH(QString, message);
    QList<QUrl> urls;
    TMainFormOptions o = options();
    o.openUrl = [&](const QUrl &url) {
        urls << url;
        return true;
    };
    // Each entry gives the page's menu action, its setting and its "not set" message.
    const QList<std::tuple<const char *, TSetting, const char *>> pages{
        {"Menu_TrainingManuals", TSetting::Training_Manuals_Page,
         "The address of the page \"Training Manuals\" is not set for this station, so it cannot be opened. Ask "
         "your administrator to set it (Web Pages/Training_Manuals_Page)."},
        {"Menu_TrainingVideos", TSetting::Training_Videos_Page,
         "The address of the page \"Training Videos\" is not set for this station, so it cannot be opened. Ask your "
         "administrator to set it (Web Pages/Training_Videos_Page)."},
        {"Menu_UsersFAQ", TSetting::Users_FAQ_Page,
         "The address of the page \"Users' FAQ\" is not set for this station, so it cannot be opened. Ask your "
         "administrator to set it (Web Pages/Users_FAQ_Page)."},
    };
    {
        // Scoped so that the tree is gone before the data module loads the settings file again.
        TSettingsTree tree(m_settingsFile);
        // A null address removes the setting; any other value, even an empty or blank one, is
        // written.
        for (const auto &[name, page, notSet] : pages)
            QVERIFY(address.isNull() ? tree.remove(page) : tree.set(page, address));
    }
    m_dm->LoadRegistrySettings();
    auto w = makeWindow(o);
    for (const auto &[name, page, notSet] : pages) {
        urls.clear();
        m_messages.clear();
        QAction *a = w->action(QLatin1String(name));
        // Each page is enabled and visible, whatever its address holds.
        QVERIFY2(a && a->isEnabled() && a->isVisible(), name);
        a->trigger();
        if (opened.isEmpty()) {
            QVERIFY2(urls.isEmpty(), name);
            // The "not set" marker stands for the page's own message; any other text is the
            // expected message itself.
            QCOMPARE(m_messages,
                     QStringList{message == QLatin1String("not set") ? QString::fromUtf8(notSet) : message});
        } else {
            QCOMPARE(urls.size(), 1);
            // Compared in fully encoded form, so the escaping of quotes and spaces is checked too.
            QCOMPARE(urls[0].toString(QUrl::FullyEncoded), opened);
            QVERIFY(m_messages.isEmpty());
        }
    }
}

// A browser that does not start is said so, not taken for an opened page.
void tst_MainForm::helpPageNotOpened()
{
    TMainFormOptions o = options();
    // A failing browser must produce a message, not count as an opened page.
    o.openUrl = [](const QUrl &) { return false; };
    QVERIFY(TSettingsTree(m_settingsFile).set(TSetting::Users_FAQ_Page, QStringLiteral("https://help.example/faq")));
    m_dm->LoadRegistrySettings();
    auto w = makeWindow(o);
    w->action(QStringLiteral("Menu_UsersFAQ"))->trigger();
    QCOMPARE(m_messages, QStringList{QStringLiteral(
                             "The page https://help.example/faq could not be opened: no web browser answered.")});
}

void tst_MainForm::greetsOnPoleDisplay()
{
    // A pseudo-terminal pair serves as the pole display's serial port.
    PtyPair pty;
    QVERIFY2(pty.isOpen(), qPrintable(pty.error()));
    {
        TSettingsTree tree(m_settingsFile);
        // The two-line display is turned on and pointed at the pseudo-terminal's device.
        QVERIFY(tree.set(TSetting::Use2LinesDisplay, 1));
        QVERIFY(tree.set(TSetting::ComPort, pty.devicePath()));
    }
    m_dm->LoadRegistrySettings();
    m_dm->Restaurant_Name_PL = QStringLiteral("Cedar House");
    // Applies the port from the settings just loaded before the window greets.
    m_dm->ApplyCustomerDisplayPort();
    auto w = makeWindow(options());
    // Reads what the window wrote to the port, up to the restaurant name followed by a carriage
    // return.
    const QByteArray shown = pty.readUntil("Cedar House\r");
    QVERIFY2(shown.contains("Welcome To") && shown.contains("Cedar House"), shown.constData());
    // The close waits for the display's worker and then goes.
    QTRY_VERIFY_WITH_TIMEOUT((w->close(), !w->isVisible()), 5000);
}

// Two monitors, the guest's beside the cashier's.
class TTwoMonitors : public TScreenProvider
{
public:
    QList<TMonitorInfo> monitors() const override
    {
        // The first monitor is the primary one, 1280 by 800; the second, 800 by 480, starts at x
        // 1280, to its right.
        return {{QRect(0, 0, 1280, 800), true, nullptr}, {QRect(1280, 0, 800, 480), false, nullptr}};
    }
};

void tst_MainForm::secondScreenFollowsTheWindow()
{
    const QString slides = m_stationDir->filePath(QStringLiteral("slides"));
    QVERIFY(QDir().mkpath(slides));
    // One small slide, so the image display has something to show.
    QImage slide(64, 48, QImage::Format_RGB32);
    slide.fill(Qt::darkGreen);
    QVERIFY(slide.save(slides + QStringLiteral("/1.png")));
    {
        TSettingsTree tree(m_settingsFile);
        QVERIFY(tree.set(TSetting::UseImagesDisplay, 1));
        QVERIFY(tree.set(TSetting::ImagesFolder, slides));
    }
    // Both go into the data module's second-screen options, which remakeDataModule applies
    // together with the settings just written.
    m_secondScreenOptions.screens = std::make_shared<TTwoMonitors>();
    // A manual clock, so the show does not move on by itself during the test.
    m_secondScreenOptions.clock = std::make_shared<TManualDisplayClock>();
    remakeDataModule();
    m_dm->Restaurant_Name_PL = QStringLiteral("Nile Garden");
    TSecondScreenHelper &screen = m_dm->SecondScreen();

    TMainFormOptions o = options();
    // The orders callback puts an order on the second screen, as an orders screen would.
    o.openOrdersScreen = [&](int kind) { screen.ShowOrder(kind, QString(), *TMoney::parse(QStringLiteral("12.5"))); };
    auto w = makeWindow(o);
    // Shown: the greeting, and the show on the guest's monitor.
    QVERIFY(screen.IsShowing());
    QVERIFY(screen.Window()->isVisible());
    // The guest's window covers the whole second monitor.
    QCOMPARE(screen.Window()->geometry(), QRect(1280, 0, 800, 480));
    QCOMPARE(screen.Window()->lbl_Header().Caption, QStringLiteral("Welcome To Nile Garden"));

    loginAs(*w, {}, QStringLiteral("Layla Haddad"));
    // After the login the header adds the serving user's name on a second line.
    QCOMPARE(screen.Window()->lbl_Header().Caption,
             QStringLiteral("Welcome To Nile Garden\r\nYou're being served by Layla Haddad"));

    // Back from the orders screen, the guest sees no order any more.
    QTest::mouseClick(w->btn_Takeaway, Qt::LeftButton);
    // Once the orders screen has returned, the order label is hidden and the idle footer shows.
    QVERIFY(!screen.Window()->lbl_OrderKind().Visible);
    QVERIFY(screen.Window()->lbl_IdleFooter().Visible);

    // An order shown directly is cleared by the log-out, which also drops the user's line from the
    // header.
    screen.ShowOrder(1, QString(), *TMoney::parse(QStringLiteral("3")));
    QTest::mouseClick(w->btn_LogOut, Qt::LeftButton);
    QCOMPARE(screen.Window()->lbl_Header().Caption, QStringLiteral("Welcome To Nile Garden"));
    QVERIFY(screen.Window()->lbl_IdleFooter().Visible);

    // The window goes, and the second screen with it.
    w.reset();
    // Destroying the window shuts the second screen down and hides its window.
    QVERIFY(screen.IsShuttingDown());
    QVERIFY(!screen.IsShowing());
    QVERIFY(!screen.Window()->isVisible());
}

void tst_MainForm::captionAndWorkingDate()
{
    // Needs a real database, which the macro provides as tdb.
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    {
        QSqlDatabase db = tdb->connect(QStringLiteral("fixture"));
        QSqlQuery q(db);
        // One settings row for the sandbox's customer, restaurant and outlet, with a fixed working
        // date.
        q.prepare(QStringLiteral("INSERT INTO POSGeneralSettings (Customer_ID, Restaurant_ID, Outlet_ID, "
                                 "Working_Date, Printing_Options) VALUES (:c, :r, :o, :d, 'Receipt Printer')"));
        q.bindValue(QStringLiteral(":c"), m_sandbox->customerId().toLongLong());
        q.bindValue(QStringLiteral(":r"), m_sandbox->restaurantId().toLongLong());
        q.bindValue(QStringLiteral(":o"), m_sandbox->outletId().toLongLong());
        q.bindValue(QStringLiteral(":d"), QDate(2024, 3, 5));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
    // Through a link that can go down, as when the database server stops and starts again.
    TcpProxy proxy(tdb->params().host, tdb->params().port);
    // The proxy sits between the data module and the database, so the test can cut the link and
    // restore it.
    QVERIFY(proxy.isListening());
    TDbConnectionParams params = tdb->params();
    // The data module connects through the proxy's local port instead of directly to the database.
    params.host = QStringLiteral("127.0.0.1");
    params.port = proxy.port();
    remakeDataModule(params);
    auto w = makeWindow(options());
    // With a database, the title carries the restaurant and outlet names read from it.
    QCOMPARE(w->windowTitle(), QStringLiteral("Corvane Restaurant Management System - ") + m_dm->Restaurant_Name_PL +
                                   QStringLiteral(", ") + m_dm->Outlet_Name_PL);
    QVERIFY(!m_dm->Restaurant_Name_PL.isEmpty());
    // The working date shows as an abbreviated weekday followed by day/month/year.
    QCOMPARE(w->lbl_Working_Date->text(), QStringLiteral("Tue 05/03/2024"));

    // Away: no date of 1899, but what is the matter, with the reason at hand.
    proxy.setMode(TcpProxy::Mode::Down);
    // FormActivate refreshes the working date. With the link down, it shows "Database unavailable"
    // and a tooltip that names the proxy's port.
    w->FormActivate();
    QCOMPARE(w->lbl_Working_Date->text(), QStringLiteral("Database unavailable"));
    QVERIFY2(w->lbl_Working_Date->toolTip().contains(QStringLiteral("port %1").arg(proxy.port())),
             qPrintable(w->lbl_Working_Date->toolTip()));
    savePicture(w.get(), QStringLiteral("main-window-database-unavailable"));
    // Back: the next refresh reads it again.
    proxy.setMode(TcpProxy::Mode::Forward);
    // With the link back, the next refresh reads the date again and clears the tooltip.
    w->FormActivate();
    QCOMPARE(w->lbl_Working_Date->text(), QStringLiteral("Tue 05/03/2024"));
    QVERIFY(w->lbl_Working_Date->toolTip().isEmpty());

    // Activated while another call waits for the server on the same connection (a slow server lets events in): the
    // database is there, so the label keeps its date rather than calling it unavailable, and reads it once more
    // after the wait.
    QSqlDatabase holder = tdb->connect(QStringLiteral("holder"));
    // A second connection takes the advisory lock, so the module's own query below has to wait for
    // it.
    QVERIFY(QSqlQuery(holder).exec(QStringLiteral("SELECT pg_advisory_lock(4712)")));
    // Releases every advisory lock of that connection, whatever happens later in the test.
    const auto unlock =
        qScopeGuard([&holder] { QSqlQuery(holder).exec(QStringLiteral("SELECT pg_advisory_unlock_all()")); });
    w->lbl_Working_Date->setText(QStringLiteral("shown before"));
    QString during;
    // Runs while the module's query is waiting, because a slow query lets events in. It refreshes,
    // records the label, then releases the lock so the waiting query can finish.
    QTimer::singleShot(0, w.get(), [&] {
        w->FormActivate();
        during = w->lbl_Working_Date->text();
        QSqlQuery(holder).exec(QStringLiteral("SELECT pg_advisory_unlock(4712)"));
    });
    // Blocks on the module's own connection until the timer above releases the lock.
    QVERIFY(TSqlStatement(m_dm->ADOConnection1(), QStringLiteral("SELECT pg_advisory_xact_lock(4712)")).exec().next());
    // During the wait the label kept its text instead of reporting the database as unavailable.
    QCOMPARE(during, QStringLiteral("shown before"));
    // After the wait, the refresh held back during it reads the date.
    QTRY_COMPARE(w->lbl_Working_Date->text(), QStringLiteral("Tue 05/03/2024"));
    QVERIFY(w->lbl_Working_Date->toolTip().isEmpty());
}

void tst_MainForm::pictures()
{
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    {
        QSqlDatabase db = tdb->connect(QStringLiteral("fixture"));
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO POSGeneralSettings (Customer_ID, Restaurant_ID, Outlet_ID, "
                                 "Working_Date, Printing_Options) VALUES (:c, :r, :o, :d, 'Receipt Printer')"));
        q.bindValue(QStringLiteral(":c"), m_sandbox->customerId().toLongLong());
        q.bindValue(QStringLiteral(":r"), m_sandbox->restaurantId().toLongLong());
        q.bindValue(QStringLiteral(":o"), m_sandbox->outletId().toLongLong());
        q.bindValue(QStringLiteral(":d"), QDate(2025, 6, 14));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
    // A fixed working date and the sandbox ids give the pictures known contents.
    remakeDataModule(tdb->params());
    TMainFormOptions o = options();
    o.openOrdersScreen = [](int) {};
    o.createLoginForm = nullptr;
    auto w = makeWindow(o);
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    savePicture(w.get(), QStringLiteral("main-window-logged-out"));

    // Three digits are typed, the picture of the form over the window is taken 50 ms later, then
    // the last digit and Save complete the login.
    whenModal<TLogInNumbersForm>([](TLogInNumbersForm *f) { return !f->isBusy() && f->cb_Users->count() > 1; },
                                 [&w](TLogInNumbersForm *f) {
                                     f->cb_Users->setCurrentIndex(
                                         f->cb_Users->findText(QStringLiteral("Layla Haddad")));
                                     for (const char *d : {"1", "2", "3"})
                                         f->btn_Digits.at(QString::fromLatin1(d).toInt())->click();
                                     // Delayed so that the typed digits have painted before the
                                     // picture is taken.
                                     QTimer::singleShot(50, f, [&w, f] {
                                         savePicture(w.get(), QStringLiteral("login-over-main-window"), f);
                                         f->btn_Digits.at(4)->click();
                                         f->btn_Save->click();
                                     });
                                 });
    QTest::mouseClick(w->btn_Login, Qt::LeftButton);
    QVERIFY2(w->LoggedIn(), qPrintable(m_messages.join('|')));
    QTRY_VERIFY(w->btn_GoUnPaidBills->isVisible());
    // The status bar is laid out again once the count is in: the button shows its whole caption.
    QTRY_VERIFY(w->btn_GoUnPaidBills->width() >= w->btn_GoUnPaidBills->sizeHint().width());
    savePicture(w.get(), QStringLiteral("main-window-logged-in"));
    // Opens the Reports menu through the menu bar, so that its pop-up can be pictured.
    w->menuBar()->setActiveAction(w->Menu_Reports->menuAction());
    // A platform without pop-up menus shows none; the picture is then left out.
    (void)QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 1000);
    if (QWidget *popup = QApplication::activePopupWidget())
        savePicture(w.get(), QStringLiteral("main-window-reports-menu"), popup);
    // Closed afterwards, so the pop-up does not outlive the window.
    if (QWidget *popup = QApplication::activePopupWidget())
        popup->close();
}

void tst_MainForm::fitsCommonScreens_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::newRow("1024x768") << QSize(1024, 768);
    QTest::newRow("1366x768") << QSize(1366, 768);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
}

void tst_MainForm::fitsCommonScreens()
{
    // The common restaurant touch screens: the window asks for no more than the screen, everything on it
    // is inside, and it grows with the screen.
    QFETCH(QSize, screen);
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    {
        QSqlDatabase db = tdb->connect(QStringLiteral("fixture"));
        QSqlQuery q(db);
        q.prepare(QStringLiteral("INSERT INTO POSGeneralSettings (Customer_ID, Restaurant_ID, Outlet_ID, "
                                 "Working_Date, Printing_Options) VALUES (:c, :r, :o, :d, 'Receipt Printer')"));
        q.bindValue(QStringLiteral(":c"), m_sandbox->customerId().toLongLong());
        q.bindValue(QStringLiteral(":r"), m_sandbox->restaurantId().toLongLong());
        q.bindValue(QStringLiteral(":o"), m_sandbox->outletId().toLongLong());
        q.bindValue(QStringLiteral(":d"), QDate(2025, 6, 14));
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
    remakeDataModule(tdb->params());
    TMainFormOptions o = options();
    o.openOrdersScreen = [](int) {};
    // Every screen there, so that the window looks as the terminal's own does.
    for (const TMainCommand &row : MainCommands::Table()) {
        if (row.Kind == TMainCommandKind::Screen)
            o.screens.insert(row.Screen, [](QWidget *) {});
    }
    // Built directly, not through makeWindow, which would resize the window to 1280 by 800.
    auto w = std::make_unique<TMainForm>(m_dm.get(), o);
    w->setWindowState(Qt::WindowNoState);
    // The window takes exactly the screen size under test.
    w->resize(screen);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    const QString size = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
    // The window must ask for no more than the screen and keep the screen's size. Every visible
    // button of the window itself must lie inside it and be at least 48 by 48.
    const auto checkInside = [&](const QString &state) {
        QVERIFY2(w->minimumSizeHint().width() <= screen.width() && w->minimumSizeHint().height() <= screen.height(),
                 qPrintable(QStringLiteral("%1: asks for %2x%3")
                                .arg(state)
                                .arg(w->minimumSizeHint().width())
                                .arg(w->minimumSizeHint().height())));
        QCOMPARE(w->size(), screen);
        const QRect window = w->rect();
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
            // Buttons that are hidden, that sit in menus or that belong to other top-level windows
            // are skipped.
            if (!b->isVisibleTo(w.get()) || qobject_cast<QMenu *>(b->window()) || b->window() != w.get())
                continue;
            // Mapped into the window's coordinates, so that nested buttons are compared with the
            // window's rectangle.
            const QRect r(b->mapTo(w.get(), QPoint(0, 0)), b->size());
            QVERIFY2(window.contains(r), qPrintable(QStringLiteral("%1: %2 at %3,%4 %5x%6 is outside the window")
                                                        .arg(state, b->objectName())
                                                        .arg(r.x())
                                                        .arg(r.y())
                                                        .arg(r.width())
                                                        .arg(r.height())));
            QVERIFY2(r.height() >= 48 && r.width() >= 48,
                     qPrintable(
                         QStringLiteral("%1: %2 is %3x%4").arg(state, b->objectName()).arg(r.width()).arg(r.height())));
        }
    };
    checkInside(QStringLiteral("logged out"));
    savePicture(w.get(), QStringLiteral("main-window-logged-out-") + size);

    // The reporting, charts and day-close roles, so those menus and buttons show.
    loginAs(*w,
            {TRoleIds::Reporting_GenerateReports, TRoleIds::Reporting_GenerateCharts,
             TRoleIds::Supervisor_CloseWorkingDate},
            QStringLiteral("Layla Haddad"));
    QTRY_VERIFY(w->btn_GoUnPaidBills->isVisible());
    QTRY_VERIFY(w->btn_GoUnPaidBills->width() >= w->btn_GoUnPaidBills->sizeHint().width());
    checkInside(QStringLiteral("logged in"));
    // The count is read whole, whatever the width.
    QVERIFY(w->btn_GoUnPaidBills->width() >= w->btn_GoUnPaidBills->sizeHint().width());
    // Menu rows are as tall as a fingertip.
    for (QAction *top : w->menuBar()->actions()) {
        QMenu *menu = top->menu();
        QVERIFY(menu);
        // Polished and sized, so that actionGeometry gives real row heights without the menu being
        // opened.
        menu->ensurePolished();
        menu->adjustSize();
        for (QAction *a : menu->actions())
            if (!a->isSeparator() && a->isVisible())
                QVERIFY2(menu->actionGeometry(a).height() >= 48, qPrintable(a->text()));
    }
    // The tiles grow with the screen.
    QVERIFY(w->btn_DineIn->height() >= (screen.height() - 300) / 2);
    savePicture(w.get(), QStringLiteral("main-window-logged-in-") + size);
}

void tst_MainForm::disabledLooksDisabled()
{
    // Without the bills screen the unpaid-bills button is there but disabled, and must look it.
    auto w = makeWindow(options());
    loginAs(*w, {});
    QTRY_VERIFY(w->btn_GoUnPaidBills->isVisible());
    QVERIFY(!w->btn_GoUnPaidBills->isEnabled());
    // Samples the colour 8 pixels in from the left, halfway down, in the button's own rendering.
    const auto fill = [](QWidget *b) { return b->grab().toImage().pixelColor(8, b->height() / 2); };
    const QColor disabled = fill(w->btn_GoUnPaidBills);
    // Enabled only for the comparison; the disabled look must differ and be less saturated.
    w->btn_GoUnPaidBills->setEnabled(true);
    const QColor enabled = fill(w->btn_GoUnPaidBills);
    QVERIFY2(disabled != enabled, qPrintable(disabled.name()));
    QVERIFY2(disabled.saturationF() < enabled.saturationF(), qPrintable(disabled.name() + " " + enabled.name()));

    // A disabled tile keeps its icon under the pointer (the other icon is white on grey).
    QVERIFY(!w->btn_DineIn->isEnabled());
    // The disabled tile's background, sampled near its top-left corner.
    const QColor grey = w->btn_DineIn->grab().toImage().pixelColor(10, 10);
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QCoreApplication::sendEvent(w->btn_DineIn, &enter);
    const QImage icon = w->btn_DineIn->icon().pixmap(QSize(72, 72), 2.0).toImage();
    bool visible = false;
    // Looks for an opaque pixel that is neither white nor the tile's grey, which shows the normal
    // ink is still used under the pointer.
    for (int y = 0; y < icon.height() && !visible; ++y)
        for (int x = 0; x < icon.width() && !visible; ++x)
            visible = icon.pixelColor(x, y).alpha() == 255 && icon.pixelColor(x, y) != QColor(Qt::white) &&
                      icon.pixelColor(x, y) != grey;
    QVERIFY(visible);
}

void tst_MainForm::errorsShowTheErrorIcon()
{
    // Captures real message boxes, because showMessage is emptied below.
    ScriptedDialogs dialogs;
    TMainFormOptions o = options();
    // With an empty showMessage, the window shows its own message box.
    o.showMessage = {};
    auto w = makeWindow(o);
    m_sandbox->script(QStringLiteral("Invoicing/GetCountUnPaidInvoices"), {500, R"({"detail":"billing offline"})"});
    w->CheckUnPaidInvoicesCount();
    // The failed count leads to exactly one box.
    QTRY_COMPARE(dialogs.messages().size(), 1);
    QCOMPARE(dialogs.messages().first(),
             QStringLiteral("We Could Not Check Your Bills\r\nServer Error: billing offline"));
    // The box carries the critical icon.
    QCOMPARE(dialogs.messageIcons(), QList<QMessageBox::Icon>{QMessageBox::Critical});
}

QTEST_MAIN(tst_MainForm)
#include "tst_mainform.moc"
