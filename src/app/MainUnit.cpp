/*
 * Runs the terminal's main window. It builds the layout and wires each place of the command table
 * to a screen, the orders screen, a web page or the close. It switches every widget between the
 * logged-out and logged-in state. A log-in goes CheckConnections, the unpaid-bills count, the
 * login form, CompleteLogin, then applyLoginState. LogOut runs in the constructor, so the window
 * starts logged out. Screens, messages, the URL opener and login forms come from the options when
 * given, with built-in fallbacks. Updates, restart and the close's wait go to the lifecycle
 * object, which is destroyed first.
 */
#include "app/MainUnit.h"

#include "app/MainCommands.h"
#include "controls/DialogFactory.h"
#include "controls/TouchControlsCommon.h"
#include "controls/UFetchingDataForm.h"
#include "core/PgConnection.h"
#include "core/ScreenIds.h"
#include "core/WebAddress.h"
#include "data/DataUnit1.h"
#include "login/LoginState.h"
#include "login/RolesUnit.h"
#include "login/SessionController.h"
#include "loginforms/LogInNumbersUnit.h"
#include "loginforms/LoginByCardAndPasswordUnit.h"
#include "loginforms/LoginByCardUnit.h"
#include "printdialogs/PrintQueueIndicator.h"
#include "reporting/PrintSpooler.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QEventLoop>
#include <QLabel>
#include <QLocale>
#include <QLoggingCategory>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <exception>

Q_LOGGING_CATEGORY(lcMainForm, "pelvoro.app.main")

namespace {

const QString WebPageNotOpenedText = QStringLiteral("The page %1 could not be opened: no web browser answered.");

// Whether the item and every menu above it are shown: an item of a hidden menu is as hidden as the menu.
bool shownInMenus(const QAction *action)
{
    // An item hidden itself is refused before its menus are looked at.
    if (!action->isVisible())
        return false;
    // Walks up the QObject parents while they are menus and stops at the first parent that is not
    // a QMenu, such as the menu bar. An item in a submenu of a hidden menu therefore reads as
    // hidden.
    for (QObject *o = action->parent(); auto *menu = qobject_cast<QMenu *>(o); o = o->parent()) {
        if (!menu->menuAction()->isVisible())
            return false;
    }
    return true;
}

} // namespace

TMainForm::TMainForm(TDataModule1 *dataModule, TMainFormOptions options, QWidget *parent)
    : QMainWindow(parent), m_dataModule(dataModule), m_options(std::move(options)),
      m_session(new TSessionController(dataModule, this))
{
    setObjectName(QString::fromLatin1(staticMetaObject.className()));
    setWindowTitle(InitialCaption);
    // The screens that need nothing of the terminal's are the window's own, wired or not.
    for (const TMainCommand &row : MainCommands::Table()) {
        // Standalone rows get a screen that calls the row's Open with no data module. A screen the
        // options already map to that id is kept.
        if (row.Flags.testFlag(TMainCommandFlag::Standalone) && !m_options.screens.contains(row.Screen))
            m_options.screens.insert(row.Screen, [open = row.Open](QWidget *parent) { open(nullptr, parent); });
    }
    // Without an opener the desktop's default handler is asked. openWebPage reads false as "no web
    // browser answered".
    if (!m_options.openUrl)
        m_options.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    // Made before setupUi and LogOut. It holds m_options by reference, so it sees the screens and
    // opener added above.
    m_lifecycle = std::make_unique<TMainFormLifecycle>(*this, dataModule, m_options,
                                                       [this](const QString &text) { errorMessage(text); });

    setupUi(this, m_dataModule);
    btn_PrintQueue->setSpooler(m_options.spooler);
    connectWidgets();
    resize(1280, 800);
    setWindowState(windowState() | Qt::WindowMaximized);

    if (m_dataModule) {
        // Warnings of a reconnect (settings the back office could not give) come while people work.
        connect(m_dataModule, &TDataModule1::settingsWarning, this, [this] {
            // Several signals in one pass of the event loop queue a single read. The flag stays
            // set until takeDataModuleWarnings runs.
            if (m_warningsQueued)
                return;
            m_warningsQueued = true;
            QTimer::singleShot(0, this, [this] { takeDataModuleWarnings(); });
        });
    }
    // Clears the session and puts every widget in the logged-out state before the window first
    // shows.
    LogOut();
}

TMainForm::~TMainForm()
{
    // The update check and the close's wait go first: nothing of theirs may reach a window being taken apart.
    m_lifecycle.reset();
    // The second screen is shut down after the lifecycle, and only while the data module still
    // exists.
    if (m_dataModule)
        m_dataModule->SecondScreen().Shutdown();
}

// ---- The widgets' commands ---------------------------------------------------------------------------

void TMainForm::connectWidgets()
{
    connect(btn_Login, &QPushButton::clicked, this, &TMainForm::btn_LoginClick);
    connect(btn_LogOut, &QPushButton::clicked, this, &TMainForm::LogOut);
    connect(btn_Exit, &QPushButton::clicked, this, &TMainForm::btn_ExitClick);
    connect(btn_GoUnPaidBills, &QPushButton::clicked, this, [this] {
        // Does nothing when no unpaid-bills screen is wired; CheckUnPaidInvoicesCount also
        // disables the button then.
        if (const auto open = m_options.screens.value(ScreenIds::TUnPaidBillsForm))
            open(this);
    });
    connect(btn_DismissWarnings, &QPushButton::clicked, this, [this] {
        lbl_Warnings->clear();
        pnl_Warnings->hide();
    });
    for (const auto &[button, kind] : OrderKindButtons()) {
        // Without an orders-screen opener the kind buttons stay disabled, and OpenOrdersScreen
        // would return at once anyway.
        button->setEnabled(bool(m_options.openOrdersScreen));
        connect(button, &QToolButton::clicked, this, [this, kind = kind] { OpenOrdersScreen(kind); });
    }
    // The places come from setupUi, so this wiring has to follow it.
    for (const TPlace &place : std::as_const(m_places))
        connectCommand(place);
}

void TMainForm::connectCommand(const TPlace &command)
{
    const TMainCommand &row = *command.row;
    // A place has a menu item or a panel button. The item is used when it is set.
    auto connectTo = [&](auto slot) {
        if (command.action)
            connect(command.action, &QAction::triggered, this, slot);
        else
            connect(command.button, &QPushButton::clicked, this, slot);
    };
    switch (row.Kind) {
    case TMainCommandKind::Screen:
        // The place is copied into the lambda; its pointers refer to the command table's row and
        // entry and to the built widgets.
        connectTo([this, command] { runCommand(command); });
        break;
    case TMainCommandKind::OrdersScreen:
        // The panel's orders entry opens with TOrderKind::None, which also makes OpenOrdersScreen
        // hold that panel button.
        connectTo([this] { OpenOrdersScreen(TOrderKind::None); });
        break;
    case TMainCommandKind::WebPage:
        connectTo([this, command] { openWebPage(*command.row, command.action); });
        break;
    case TMainCommandKind::Exit:
        connectTo([this] { close(); });
        break;
    // These rows only group or separate, and nothing runs from them.
    case TMainCommandKind::Inert:
    case TMainCommandKind::Menu:
    case TMainCommandKind::PanelGroup:
    case TMainCommandKind::Separator:
        break;
    }
}

void TMainForm::openWebPage(const TMainCommand &row, QAction *action)
{
    // A panel button has no action and skips this check.
    if (action && !shownInMenus(action))
        return;
    const TSetting page = *row.Page;
    const QString caption = row.InMenu.Caption;
    // The address is a station setting (read at the connect): a page without one says so, and a page that is not a
    // web page is refused, with the reason.
    const QString address = m_dataModule ? m_dataModule->WebPageAddress(page) : QString();
    if (address.isEmpty()) {
        qCInfo(lcMainForm).noquote() << "no address is set in" << SettingKeys::path(page);
        // Doubled ampersands in a menu caption show as one literal "&", so they are undone for the
        // message: "Terms && Conditions" becomes "Terms & Conditions".
        errorMessage(SettingKeys::notSetText(
            page,
            QStringLiteral("the page \"%1\"").arg(QString(caption).replace(QStringLiteral("&&"), QStringLiteral("&"))),
            QStringLiteral("it cannot be opened")));
        return;
    }
    QString refusal;
    const QUrl url = WebAddress::Checked(address, &refusal);
    // An invalid result counts as a refusal, and the text Checked wrote into refusal is what the
    // user sees.
    if (!url.isValid()) {
        qCWarning(lcMainForm).noquote() << "a page address was refused:" << address;
        errorMessage(refusal);
        return;
    }
    // False from the default desktop call or from an opener in the options gets the same message.
    if (!m_options.openUrl(url)) {
        qCWarning(lcMainForm).noquote() << "the page could not be opened:" << url.toString();
        errorMessage(WebPageNotOpenedText.arg(url.toString()));
    }
}

// ---- Commands ----------------------------------------------------------------------------------------

bool TMainForm::hasScreen(const QString &screen) const
{
    // An empty id, a missing id or an id mapped to an empty function all count as no screen.
    return !screen.isEmpty() && bool(m_options.screens.value(screen));
}

void TMainForm::runCommand(const TPlace &command)
{
    const TMainCommand &row = *command.row;
    // A hidden item never runs, whatever reaches it.
    if (command.action && !shownInMenus(command.action))
        return;
    // An empty role list leaves the command open to all; otherwise any one of the listed roles is
    // enough.
    if (!command.entry->Roles.isEmpty() && !Roles::HasAnyRole(m_dataModule, command.entry->Roles)) {
        message(Roles::NoPrivilegeText);
        return;
    }
    // A failed check has already shown why and logged the user out, so the screen does not open.
    if (row.Flags.testFlag(TMainCommandFlag::ChecksConnections) && !CheckConnections())
        return;
    // A row with no wired screen opens nothing, but the working date below is still refreshed.
    if (const auto open = m_options.screens.value(row.Screen)) {
        try {
            open(this);
        } catch (const std::exception &e) {
            qCWarning(lcMainForm).noquote() << row.Screen << "failed:" << e.what();
            errorMessage(QString::fromLocal8Bit(e.what()));
        } catch (...) {
            qCWarning(lcMainForm).noquote() << row.Screen << "failed";
        }
    }
    // Runs after open returns, so the label reads the date again once the screen is done.
    if (row.Flags.testFlag(TMainCommandFlag::RefreshesWorkingDate))
        refreshWorkingDate();
}

void TMainForm::message(const QString &text)
{
    MessageFuncOrDefault(m_options.showMessage)(this, text);
}

void TMainForm::errorMessage(const QString &text)
{
    // A failure looks like one: the error icon, not the information sign.
    if (m_options.showMessage)
        m_options.showMessage(this, text);
    else
        Dialogs().message(this, text, QMessageBox::Critical);
}

QMessageBox::StandardButton TMainForm::MyMessageDlg(const QString &Msg, QMessageBox::Icon DlgTypt,
                                                    const QString &dlgcaption, const QStringList &captions,
                                                    QMessageBox::StandardButtons buttons)
{
    QMessageBox box(DlgTypt, dlgcaption, Msg, QMessageBox::NoButton, this);
    box.setFont(touchFont(20));
    // The buttons in the order a dialog of this kind creates them, relabelled in that order.
    static const QList<QMessageBox::StandardButton> order{
        QMessageBox::Yes,     QMessageBox::No,    QMessageBox::Ok,     QMessageBox::Cancel,
        QMessageBox::Abort,   QMessageBox::Retry, QMessageBox::Ignore, QMessageBox::YesToAll,
        QMessageBox::NoToAll, QMessageBox::Help,  QMessageBox::Close};
    int next = 0;
    for (QMessageBox::StandardButton kind : order) {
        if (!buttons.testFlag(kind))
            continue;
        QAbstractButton *b = box.addButton(kind);
        if (next < captions.size())
            b->setText(captions.at(next));
        // Counts every button added, so captions are matched by position among the present
        // buttons, not by flag.
        ++next;
        b->setMinimumSize(140, 56);
    }
    Dialogs().exec(box);
    // Callers compare this with Yes, so any other button counts as a no.
    return box.standardButton(box.clickedButton());
}

bool TMainForm::UpdatePrompt(const QString &Msg, bool Required)
{
    return m_lifecycle->UpdatePrompt(Msg, Required);
}

QString TMainForm::UpdateDownloadPage() const
{
    return m_lifecycle->UpdateDownloadPage();
}

IPosUpdateWorkflow *TMainForm::UpdateWorkflow() const
{
    return m_lifecycle->UpdateWorkflow();
}

void TMainForm::UpdateClose()
{
    // Logs out first, so the session ends even when the close is refused while the display stops.
    LogOut();
    close();
}

// ---- Activation and show -----------------------------------------------------------------------------

bool TMainForm::event(QEvent *event)
{
    // Each activation refreshes the title, the working date and the delivery captions before Qt
    // handles the event.
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QMainWindow::event(event);
}

void TMainForm::changeEvent(QEvent *event)
{
    QMainWindow::changeEvent(event);
    // The terminal's number and date formats stay its own whatever the desktop's regional settings say.
    if (event->type() == QEvent::LocaleChange && m_dataModule)
        m_dataModule->ApplyFormatSettings();
}

void TMainForm::FormActivate()
{
    if (m_dataModule)
        setWindowTitle(QStringLiteral("Corvane Restaurant Management System - ") + m_dataModule->Restaurant_Name_PL +
                       QStringLiteral(", ") + m_dataModule->Outlet_Name_PL);
    refreshWorkingDate();
    btn_DirectDelivery->setText(QStringLiteral("Direct\r\nDelivery"));
    btn_DeliveryCompanies->setText(QStringLiteral("Delivery\r\nCompanies"));
}

void TMainForm::refreshWorkingDate()
{
    if (!m_dataModule)
        return;
    QDateTime today;
    QString error;
    // A date of 1899 would read as a day to work on: while the database is away, the label says so.
    const bool read = m_dataModule->ReadWorkingDate(today, &error);
    // PgWaitingText is the error a read gives while another call waits on the server. Any other
    // failure goes on the label at once.
    if (!read && error == PgWaitingText()) {
        // Asked from an event that another call's wait for the server let in: the database is there, only busy with
        // that call. The label keeps what it shows and is read again once the wait is over.
        QTimer::singleShot(WorkingDateRetryMs, this, &TMainForm::refreshWorkingDate);
        return;
    }
    // The C locale keeps the weekday abbreviation in English whatever the desktop's language,
    // followed by day/month/year.
    lbl_Working_Date->setText(read ? QLocale::c().toString(today.date(), QStringLiteral("ddd dd/MM/yyyy"))
                                   : WorkingDateUnavailableText);
    lbl_Working_Date->setToolTip(read ? QString() : error);
    // The unavailable property lets the style sheet colour the label. Unpolish and polish make the
    // style read the changed property.
    lbl_Working_Date->setProperty("unavailable", !read);
    lbl_Working_Date->style()->unpolish(lbl_Working_Date);
    lbl_Working_Date->style()->polish(lbl_Working_Date);
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // The status bar's gaps depend on which widgets are visible, so they are laid out again once
    // the window shows.
    LayoutStatusBar();
    if (m_dataModule) {
        m_dataModule->WriteWelcome();
        m_dataModule->SecondScreen().ShowWelcome(m_dataModule->Restaurant_Name_PL, m_dataModule->LoggedIn_Waiter_Name);
        m_dataModule->SecondScreen().StartOrRefresh();
    }
    FormActivate();
    // StartUpdateCheck runs only once, so later shows start no second check.
    m_lifecycle->StartUpdateCheck();
}

void TMainForm::LayoutStatusBar()
{
    layoutStatusBar();
}

void TMainForm::ShowSandGlass(const QString &)
{
    ActivityIndicator1->show();
}

void TMainForm::HideSandGlass()
{
    ActivityIndicator1->hide();
}

void TMainForm::ShowWarningBanner(const QString &text)
{
    // Blank text adds nothing. Other text is appended after a blank line, and the banner stays
    // until the dismiss button clears it.
    if (text.trimmed().isEmpty())
        return;
    const QString shown = lbl_Warnings->text();
    lbl_Warnings->setText(shown.isEmpty() ? text : shown + QStringLiteral("\n\n") + text);
    pnl_Warnings->show();
}

void TMainForm::takeDataModuleWarnings()
{
    m_warningsQueued = false;
    if (!m_dataModule)
        return;
    const QStringList warnings = m_dataModule->TakeSettingsWarnings();
    if (!warnings.isEmpty())
        ShowWarningBanner(warnings.join(QStringLiteral("\n\n")));
}

// ---- Log in and out ----------------------------------------------------------------------------------

bool TMainForm::CheckConnections()
{
    // The back office's status request blocks for up to the cloud time-outs. It runs off the main thread while
    // the window waits disabled, so the sand glass keeps turning and no second tap can start another check.
    m_checkingConnections = true;
    setEnabled(false);
    ShowSandGlass();
    QString problem;
    bool answered = false;
    // A local loop waits for the answer. ExcludeUserInputEvents keeps taps out while timers and
    // painting still run.
    QEventLoop loop;
    m_session->CheckConnections([&](const QString &why) {
        problem = why;
        answered = true;
        loop.quit();
    });
    // The answer can come before CheckConnections returns. The loop is then skipped, because a
    // quit() before exec() would not end it.
    if (!answered)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    HideSandGlass();
    // A restart requested during the wait keeps the window disabled until it closes.
    if (!m_lifecycle->RestartRequested())
        setEnabled(true);
    m_checkingConnections = false;
    if (!problem.isEmpty()) {
        // A failed check logs the user out, so no session goes on without its connections.
        errorMessage(problem);
        LogOut();
        return false;
    }
    return true;
}

void TMainForm::btn_LoginClick()
{
    // Taps during a restart or a running check are ignored.
    if (m_lifecycle->RestartRequested() || m_checkingConnections)
        return;
    if (!CheckConnections())
        return;
    ShowSandGlass();
    // The count can arrive later through the session's callback, which then shows the button.
    CheckUnPaidInvoicesCount();
    HideSandGlass();
    btn_Login->setFocus();
    LogIn();
}

void TMainForm::LogIn()
{
    if (!m_dataModule)
        return;
    QString problem;
    const TLoginFormKind kind = m_session->LoginFormKind(&problem);
    // A problem reading the method is shown, and the form still opens for the method returned.
    if (!problem.isEmpty())
        errorMessage(problem);

    auto create = [this](TLoginFormKind k) -> std::unique_ptr<QDialog> {
        // A factory in the options replaces the built-in forms for every kind.
        if (m_options.createLoginForm)
            return m_options.createLoginForm(k, this);
        // The login goes into the data module.
        const TTerminalScope scope = m_dataModule ? m_dataModule->Scope() : TTerminalScope();
        switch (k) {
        case TLoginFormKind::CardWithPassword:
            return std::make_unique<TLoginByCardAndPasswordForm>(scope, CommitLoginTo(m_dataModule),
                                                                 m_options.showMessage, this);
        case TLoginFormKind::CardOnly:
            return std::make_unique<TLoginByCardForm>(scope, CommitLoginTo(m_dataModule), m_options.showMessage, this);
        case TLoginFormKind::UserComboWithPassword:
            break;
        }
        return std::make_unique<TLogInNumbersForm>(scope, CommitLoginTo(m_dataModule), m_options.showMessage, this);
    };
    std::unique_ptr<QDialog> form = create(kind);
    // A factory without a form for the method falls back to the user-and-PIN form.
    if (!form && kind != TLoginFormKind::UserComboWithPassword)
        form = create(TLoginFormKind::UserComboWithPassword);
    if (!form)
        return;

    // The dialog can be destroyed while it runs, for example with its parent, and the QPointer
    // then reads null.
    const QPointer<QDialog> alive(form.get());
    const int result = Dialogs().exec(*form);
    if (!alive) {
        (void)form.release(); // its parent took it along
        return;
    }
    form.reset();
    // Only an accepted form whose login the session completes logs in; a cancel leaves the
    // logged-out state as it is.
    if (result != QDialog::Accepted || !m_session->CompleteLogin())
        return;

    m_loggedIn = true;
    applyLoginState();
    CheckAuthorities();
    lbl_LoggedIn_Waiter_Name->setText(m_session->LoggedInName());
    lbl_LoggedIn_Waiter_Name->setToolTip(m_session->LoggedInName());
}

void TMainForm::setMenuEnabled(QMenu *menu, bool enabled)
{
    // On the menu itself, so that disabling and enabling the whole window leaves it as set here.
    menu->setEnabled(enabled);
    menu->menuAction()->setEnabled(enabled);
}

TMainCommandUser TMainForm::CommandUser() const
{
    // Pairs the logged-in flag with a role test. applyLoginState passes it to every menu and
    // place.
    return {m_loggedIn, [dm = m_dataModule](const QString &role) { return Roles::HasRole(dm, role); }};
}

void TMainForm::applyLoginState()
{
    pnl_Functions->setVisible(m_loggedIn);
    pnl_Functions->setEnabled(m_loggedIn);
    pnl_Buttons->setVisible(m_loggedIn);
    img_Background->setVisible(!m_loggedIn);
    img_Logo->setVisible(!m_loggedIn);
    // Every menu, group, item and button as its row asks; a role a command asks for is checked when it runs.
    const TMainCommandUser user = CommandUser();
    // Menus first, then places. A place in a disabled menu is still set, so it is right once the
    // menu opens again.
    for (const auto &[row, menu] : std::as_const(m_menus))
        setMenuEnabled(menu, MainCommands::ContainerOpenTo(*row, user));
    for (const TPlace &c : std::as_const(m_places)) {
        const TMainCommand &row = *c.row;
        bool enabled = MainCommands::EnabledFor(row, *c.entry, user);
        // A screen row is also disabled when its screen is not wired, and the orders row when
        // there is no orders opener, so no enabled place does nothing.
        if (row.Kind == TMainCommandKind::Screen)
            enabled = enabled && hasScreen(row.Screen);
        else if (row.Kind == TMainCommandKind::OrdersScreen)
            enabled = enabled && bool(m_options.openOrdersScreen);
        if (c.action)
            c.action->setEnabled(enabled);
        else
            c.button->setEnabled(enabled);
    }
}

void TMainForm::CheckAuthorities()
{
    // Runs after a successful log-in: of the two buttons only log-out is enabled.
    btn_Login->setEnabled(false);
    btn_LogOut->setEnabled(true);
    applyLoginState();
}

void TMainForm::LogOut()
{
    // The session ends before the widgets change, so applyLoginState sees a logged-out user.
    m_session->LogOut();
    m_loggedIn = false;
    lbl_LoggedIn_Waiter_Name->setText(NotLoggedInText);
    lbl_LoggedIn_Waiter_Name->setToolTip(QString());
    applyLoginState();
    btn_Login->setEnabled(true);
    btn_LogOut->setEnabled(false);
}

void TMainForm::btn_ExitClick()
{
    LogOut();
    close();
}

void TMainForm::CheckUnPaidInvoicesCount()
{
    // Hidden and cleared before the check, so an old count never shows while the new one is read,
    // and the gaps are laid out again.
    btn_GoUnPaidBills->hide();
    btn_GoUnPaidBills->setText(QString());
    LayoutStatusBar();
    m_session->CheckUnpaidBills([this](int count, const QString &error) {
        if (!error.isEmpty()) {
            errorMessage(TSessionController::BillsNotCheckedText + QStringLiteral("\r\n") + error);
            return;
        }
        // A count of zero leaves the button hidden. A positive count shows it, for example "(3)
        // Unpaid Bills", enabled only when the unpaid-bills screen is wired.
        if (count > 0) {
            btn_GoUnPaidBills->setText(QStringLiteral("(%1) Unpaid Bills").arg(count));
            btn_GoUnPaidBills->setEnabled(hasScreen(ScreenIds::TUnPaidBillsForm));
            btn_GoUnPaidBills->show();
        }
        LayoutStatusBar();
    });
}

// ---- Order kinds -------------------------------------------------------------------------------------

void TMainForm::OpenOrdersScreen(int orderKind)
{
    if (!m_options.openOrdersScreen)
        return;
    // The panel's orders entry holds its own button, and a kind button holds the whole row of
    // kinds, so neither is tapped twice while the screen runs.
    QWidget *held = orderKind == TOrderKind::None ? static_cast<QWidget *>(btn_Func_OrdersScreen) : pnl_Buttons;
    held->setEnabled(false);
    QString failure;
    try {
        m_options.openOrdersScreen(orderKind);
    } catch (const std::exception &e) {
        failure = QString::fromLocal8Bit(e.what());
    } catch (...) {
        failure = QStringLiteral("The orders screen closed after an error.");
    }
    // The held widget is enabled again, and the second screen goes back to idle, whether the call
    // returned or threw.
    held->setEnabled(true);
    if (m_dataModule) {
        m_dataModule->WriteWelcome();
        m_dataModule->SecondScreen().ShowIdle();
    }
    if (!failure.isEmpty()) {
        qCWarning(lcMainForm).noquote() << "the orders screen failed:" << failure;
        errorMessage(failure);
    }
}

// ---- Restart and close -------------------------------------------------------------------------------

void TMainForm::RestartApplication()
{
    m_lifecycle->RestartApplication();
}

bool TMainForm::RestartRequested() const
{
    return m_lifecycle->RestartRequested();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // The window waits disabled while the back office is asked; that wait ends by itself.
    if (m_checkingConnections || !m_lifecycle->MayClose()) {
        event->ignore();
        return;
    }
    QMainWindow::closeEvent(event);
}
