#include "app/MainUnit.h"

#include "app/ElidedLabel.h"
#include "app/LoggedOutView.h"
#include "app/MainCommands.h"
#include "app/MainIcons.h"
#include "app/OrderKindButton.h"
#include "app/RestartGuardUnit.h"
#include "controls/DialogFactory.h"
#include "controls/TouchControlsCommon.h"
#include "controls/UFetchingDataForm.h"
#include "core/ScreenIds.h"
#include "core/WebAddress.h"
#include "data/DataUnit1.h"
#include "login/LoginState.h"
#include "login/RolesUnit.h"
#include "login/SessionController.h"
#include "loginforms/LogInNumbersUnit.h"
#include "loginforms/LoginByCardAndPasswordUnit.h"
#include "loginforms/LoginByCardUnit.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <exception>

Q_LOGGING_CATEGORY(lcMainForm, "pelvoro.app.main")

namespace {

const QString NotLoggedInText = QStringLiteral("Not Logged In Yet !");
const QString WebPageNotOpenedText = QStringLiteral("The page %1 could not be opened: no web browser answered.");

const char MainStyleSheet[] = R"(
TMainForm { background: #F3F4F6; }
QMenuBar { font-size: 18px; background: #FFFFFF; border-bottom: 1px solid #D1D5DB; }
QMenuBar::item { padding: 12px 18px; color: #111827; }
QMenuBar::item:selected { background: #0B3D91; color: #FFFFFF; }
QMenuBar::item:disabled { color: #9CA3AF; }
QMenu { font-size: 18px; background: #FFFFFF; border: 1px solid #9CA3AF; }
QMenu::item { padding: 12px 36px 12px 20px; color: #111827; }
QMenu::item:selected { background: #0B3D91; color: #FFFFFF; }
QMenu::item:disabled { color: #9CA3AF; }
QMenu::separator { height: 2px; background: #E5E7EB; margin: 4px 8px; }
QFrame#pnl_Status { background: #0A2F6B; }
QFrame#pnl_Status QLabel { color: #DBE4F3; font-size: 15px; }
QFrame#pnl_Status QLabel#lbl_LoggedIn_Waiter_Name, QFrame#pnl_Status QLabel#lbl_Working_Date {
    color: #FFFFFF; font-size: 20px; font-weight: 700;
}
QFrame#pnl_Status QLabel#lbl_Working_Date[unavailable="true"] {
    color: #FFFFFF; background: #B91C1C; border-radius: 6px; padding: 2px 8px;
}
QFrame#pnl_Status QPushButton {
    min-width: 72px; min-height: 52px; padding: 0px 14px; border-radius: 8px;
    font-size: 19px; font-weight: 700; color: #FFFFFF; border: 2px solid #FFFFFF;
}
QFrame#pnl_Status QPushButton#btn_Login:enabled { background: #15803D; }
QFrame#pnl_Status QPushButton#btn_LogOut:enabled { background: #1D4ED8; }
QFrame#pnl_Status QPushButton#btn_Exit:enabled { background: #B91C1C; }
QFrame#pnl_Status QPushButton#btn_GoUnPaidBills { background: #B45309; border-color: #FCD34D; }
QFrame#pnl_Status QPushButton:disabled { background: #1F3A6B; color: #7F93BA; border-color: #34507F; }
QFrame#pnl_Status QPushButton#btn_GoUnPaidBills:disabled { background: #5B4A3A; color: #C9B9A6; border-color: #7C6650; }
QFrame#pnl_Warnings { background: #FEF3C7; border-bottom: 2px solid #F59E0B; }
QFrame#pnl_Warnings QLabel { color: #78350F; font-size: 17px; }
QFrame#pnl_Warnings QPushButton {
    min-width: 120px; min-height: 48px; padding: 0px 16px; border-radius: 8px;
    font-size: 17px; font-weight: 700; color: #FFFFFF; background: #B45309; border: 2px solid #B45309;
}
QFrame#pnl_Functions { background: #FFFFFF; border-right: 1px solid #D1D5DB; }
QFrame#pnl_Functions QGroupBox {
    font-size: 18px; font-weight: 700; color: #111827;
    border: 2px solid #D1D5DB; border-radius: 10px; margin-top: 14px; padding: 10px 6px 6px 6px;
}
QFrame#pnl_Functions QGroupBox::title { subcontrol-origin: margin; left: 12px; padding: 0px 4px; }
QFrame#pnl_Functions QPushButton {
    min-height: 48px; max-height: 76px; padding: 0px 4px; border-radius: 8px;
    font-size: 17px; font-weight: 600; color: #FFFFFF; background: #0B3D91; border: 2px solid #0B3D91;
}
QFrame#pnl_Functions QPushButton:pressed { background: #082C69; }
QFrame#pnl_Functions QPushButton:disabled { color: #6B7280; background: #E5E7EB; border-color: #E5E7EB; }
QFrame#pnl_Buttons QToolButton {
    border: 3px solid #0B3D91; border-radius: 18px; background: #FFFFFF; color: #0B3D91;
    font-size: 34px; font-weight: 700; padding: 16px;
}
QFrame#pnl_Buttons QToolButton:hover { background: #0B3D91; color: #FFFFFF; }
QFrame#pnl_Buttons QToolButton:pressed { background: #082C69; border-color: #082C69; color: #FFFFFF; }
QFrame#pnl_Buttons QToolButton:disabled { background: #E5E7EB; color: #6B7280; border-color: #D1D5DB; }
)";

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

// Whether the item and every menu above it are shown: an item of a hidden menu is as hidden as the menu.
bool shownInMenus(const QAction *action)
{
    if (!action->isVisible())
        return false;
    for (QObject *o = action->parent(); auto *menu = qobject_cast<QMenu *>(o); o = o->parent()) {
        if (!menu->menuAction()->isVisible())
            return false;
    }
    return true;
}

} // namespace

// A place of the command table as the window built it: a menu item or a button of the function panel.
struct TMainForm::TCommand {
    const TMainCommand *row = nullptr;
    const TMainCommandEntry *entry = nullptr; // the row's InMenu or OnPanel
    QAction *action = nullptr;
    QPushButton *button = nullptr;
};

TMainForm::TMainForm(TDataModule1 *dataModule, TMainFormOptions options, QWidget *parent)
    : QMainWindow(parent), m_dataModule(dataModule), m_options(std::move(options)),
      m_session(new TSessionController(dataModule, this))
{
    setObjectName(QString::fromLatin1(staticMetaObject.className()));
    setWindowTitle(InitialCaption);
    // The screens that need nothing of the terminal's are the window's own, wired or not.
    for (const TMainCommand &row : MainCommands::Table()) {
        if (row.Flags.testFlag(TMainCommandFlag::Standalone) && !m_options.screens.contains(row.Screen))
            m_options.screens.insert(row.Screen, [open = row.Open](QWidget *parent) { open(nullptr, parent); });
    }
    if (!m_options.startProgram)
        m_options.startProgram = startDetachedProgram;
    if (!m_options.openUrl)
        m_options.openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };

    auto *central = new QWidget(this);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    setCentralWidget(central);

    buildStatusBar();
    column->addWidget(pnl_Status);
    buildWarningBanner();
    column->addWidget(pnl_Warnings);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    buildBackground();
    buildFunctions();
    buildOrderKinds();
    body->addWidget(img_Background, 1);
    body->addWidget(pnl_Functions);
    body->addWidget(pnl_Buttons, 1);
    column->addLayout(body, 1);

    buildMenus();
    setStyleSheet(QString::fromLatin1(MainStyleSheet));
    resize(1280, 800);
    setWindowState(windowState() | Qt::WindowMaximized);

    if (m_dataModule) {
        // Warnings of a reconnect (settings the back office could not give) come while people work.
        connect(m_dataModule, &TDataModule1::settingsWarning, this, [this] {
            if (m_warningsQueued)
                return;
            m_warningsQueued = true;
            QTimer::singleShot(0, this, [this] { takeDataModuleWarnings(); });
        });
    }
    LogOut();
}

TMainForm::~TMainForm()
{
    if (m_dataModule)
        m_dataModule->SecondScreen().Shutdown();
    if (m_displayCloseTimer)
        m_displayCloseTimer->stop();
    // Nothing the update check still waits for may reach this window once it is gone.
    if (m_updateWorkflow) {
        m_updateWorkflow->Detach();
        m_updateWorkflow.reset();
    }
}

// ---- Building ----------------------------------------------------------------------------------------

void TMainForm::buildStatusBar()
{
    pnl_Status = new QFrame(this);
    pnl_Status->setObjectName(QStringLiteral("pnl_Status"));
    auto *row = new QHBoxLayout(pnl_Status);
    row->setContentsMargins(20, 8, 8, 8);
    row->setSpacing(0);

    auto label = [this](const QString &name, const QString &text) {
        auto *l = new QLabel(text, pnl_Status);
        l->setObjectName(name);
        return l;
    };
    Label1 = label(QStringLiteral("Label1"), QStringLiteral("Logged In User:"));
    lbl_LoggedIn_Waiter_Name = new TElidedLabel(NotLoggedInText, pnl_Status);
    lbl_LoggedIn_Waiter_Name->setObjectName(QStringLiteral("lbl_LoggedIn_Waiter_Name"));
    lbl_LoggedIn_Waiter_Name->setMaximumWidth(360);
    Label2 = label(QStringLiteral("Label2"), QStringLiteral("Working Date:"));
    lbl_Working_Date = label(QStringLiteral("lbl_Working_Date"), QString());
    // Each caption above its value: side by side they would push Exit off a 1024-pixel screen.
    auto stacked = [&](QLabel *caption, QLabel *value) {
        auto *pair = new QVBoxLayout;
        pair->setSpacing(0);
        pair->addWidget(caption);
        pair->addWidget(value);
        return pair;
    };
    row->addLayout(stacked(Label1, lbl_LoggedIn_Waiter_Name));
    row->addSpacing(28);
    row->addLayout(stacked(Label2, lbl_Working_Date));
    row->addStretch(1);

    ActivityIndicator1 = new TActivityIndicator(pnl_Status);
    ActivityIndicator1->setObjectName(QStringLiteral("ActivityIndicator1"));
    QSizePolicy keep = ActivityIndicator1->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    ActivityIndicator1->setSizePolicy(keep);
    ActivityIndicator1->hide();

    auto button = [this](const QString &name, const QString &text) {
        auto *b = new QPushButton(text, pnl_Status);
        b->setObjectName(name);
        b->setAutoDefault(false);
        return b;
    };
    btn_GoUnPaidBills = button(QStringLiteral("btn_GoUnPaidBills"), QString());
    btn_Login = button(QStringLiteral("btn_Login"), QStringLiteral("Log In"));
    btn_LogOut = button(QStringLiteral("btn_LogOut"), QStringLiteral("Log Out"));
    btn_Exit = button(QStringLiteral("btn_Exit"), QStringLiteral("Exit"));
    btn_GoUnPaidBills->hide();
    // Its caption is whole whatever the width: the name label gives way instead.
    btn_GoUnPaidBills->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // From the right edge: Exit, Log Out and Log In 8 apart; the unpaid-bills button 12 further left when
    // shown; the sand glass 6 left of it (12 left of Log In without it).
    m_gapBeforeUnpaid = new QSpacerItem(6, 1, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_gapBeforeLogin = new QSpacerItem(12, 1, QSizePolicy::Fixed, QSizePolicy::Minimum);
    row->addWidget(ActivityIndicator1);
    row->addItem(m_gapBeforeUnpaid);
    row->addWidget(btn_GoUnPaidBills);
    row->addItem(m_gapBeforeLogin);
    row->addWidget(btn_Login);
    row->addSpacing(8);
    row->addWidget(btn_LogOut);
    row->addSpacing(8);
    row->addWidget(btn_Exit);

    connect(btn_Login, &QPushButton::clicked, this, &TMainForm::btn_LoginClick);
    connect(btn_LogOut, &QPushButton::clicked, this, &TMainForm::LogOut);
    connect(btn_Exit, &QPushButton::clicked, this, &TMainForm::btn_ExitClick);
    connect(btn_GoUnPaidBills, &QPushButton::clicked, this, [this] {
        if (const auto open = m_options.screens.value(ScreenIds::TUnPaidBillsForm))
            open(this);
    });
}

void TMainForm::buildWarningBanner()
{
    pnl_Warnings = new QFrame(this);
    pnl_Warnings->setObjectName(QStringLiteral("pnl_Warnings"));
    auto *row = new QHBoxLayout(pnl_Warnings);
    row->setContentsMargins(20, 10, 12, 10);
    row->setSpacing(16);
    lbl_Warnings = new QLabel(pnl_Warnings);
    lbl_Warnings->setObjectName(QStringLiteral("lbl_Warnings"));
    lbl_Warnings->setWordWrap(true);
    lbl_Warnings->setTextFormat(Qt::PlainText);
    row->addWidget(lbl_Warnings, 1);
    btn_DismissWarnings = new QPushButton(QStringLiteral("Dismiss"), pnl_Warnings);
    btn_DismissWarnings->setObjectName(QStringLiteral("btn_DismissWarnings"));
    btn_DismissWarnings->setAutoDefault(false);
    row->addWidget(btn_DismissWarnings, 0, Qt::AlignTop);
    pnl_Warnings->hide();
    connect(btn_DismissWarnings, &QPushButton::clicked, this, [this] {
        lbl_Warnings->clear();
        pnl_Warnings->hide();
    });
}

void TMainForm::buildOrderKinds()
{
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("pnl_Buttons"));
    pnl_Buttons = panel;
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(28, 28, 28, 28);
    grid->setSpacing(28);

    auto make = [this](const QString &name, const QString &icon, const QString &caption, int kind) {
        auto *b = new TOrderKindButton(icon, pnl_Buttons);
        b->setObjectName(name);
        b->setText(caption);
        b->setEnabled(bool(m_options.openOrdersScreen));
        connect(b, &QToolButton::clicked, this, [this, kind] { OpenOrdersScreen(kind); });
        return b;
    };
    btn_DineIn =
        make(QStringLiteral("btn_DineIn"), QStringLiteral("ic_waiter"), QStringLiteral("Dine In"), TOrderKind::DineIn);
    btn_Takeaway = make(QStringLiteral("btn_Takeaway"), QStringLiteral("ic_takeaway_1"), QStringLiteral("Takeaway"),
                        TOrderKind::Takeaway);
    btn_DirectDelivery = make(QStringLiteral("btn_DirectDelivery"), QStringLiteral("ic_food_delivery_van"),
                              QStringLiteral("Direct\r\nDelivery"), TOrderKind::DirectDelivery);
    btn_DeliveryCompanies = make(QStringLiteral("btn_DeliveryCompanies"), QStringLiteral("ic_delivery_company"),
                                 QStringLiteral("Delivery\r\nCompanies"), TOrderKind::DeliveryCompany);
    grid->addWidget(btn_DineIn, 0, 0);
    grid->addWidget(btn_Takeaway, 0, 1);
    grid->addWidget(btn_DirectDelivery, 1, 0);
    grid->addWidget(btn_DeliveryCompanies, 1, 1);
}

void TMainForm::buildFunctions()
{
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("pnl_Functions"));
    pnl_Functions = panel;
    panel->setFixedWidth(400);
    auto *column = new QVBoxLayout(panel);
    column->setContentsMargins(14, 4, 14, 12);
    column->setSpacing(8);

    // Each group's buttons two to a line, a wide one on a line of its own; the groups grow with the screen in
    // proportion to their lines.
    struct TGroup {
        QGroupBox *box = nullptr;
        QGridLayout *grid = nullptr;
        int line = 0;
        int column = 0;
    };
    QHash<QString, TGroup> groups;
    QStringList order;
    for (const TMainCommand &row : MainCommands::Table()) {
        const TMainCommandEntry &place = row.OnPanel;
        if (row.Kind == TMainCommandKind::PanelGroup) {
            auto *box = new QGroupBox(place.Caption, panel);
            box->setObjectName(place.Name);
            auto *grid = new QGridLayout(box);
            grid->setHorizontalSpacing(10);
            grid->setVerticalSpacing(10);
            grid->setContentsMargins(4, 4, 4, 4);
            groups.insert(place.Name, {box, grid});
            order << place.Name;
            continue;
        }
        if (!place.isPlaced() || !groups.contains(place.Parent))
            continue;
        TGroup &group = groups[place.Parent];
        auto *b = new QPushButton(place.Caption, group.box);
        b->setObjectName(place.Name);
        b->setAutoDefault(false);
        b->setFocusPolicy(Qt::NoFocus);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        if (place.Wide) {
            if (group.column == 1) {
                ++group.line;
                group.column = 0;
            }
            group.grid->addWidget(b, group.line++, 0, 1, 2);
        } else {
            group.grid->addWidget(b, group.line, group.column);
            if (++group.column == 2) {
                group.column = 0;
                ++group.line;
            }
        }
        const TCommand command{&row, &place, nullptr, b};
        m_commands << command;
        connectCommand(command);
    }
    for (const QString &name : std::as_const(order)) {
        const TGroup &group = groups.value(name);
        column->addWidget(group.box, std::max(1, group.line + (group.column > 0 ? 1 : 0)));
    }
    column->addStretch(1);
    btn_Func_OrdersScreen = functionButton(PanelIds::btn_Func_OrdersScreen);
    btn_Func_Close_Working_Day = functionButton(PanelIds::btn_Func_Close_Working_Day);
}

void TMainForm::buildBackground()
{
    auto *view = new TLoggedOutView(m_dataModule, this);
    view->setObjectName(QStringLiteral("img_Background"));
    img_Background = view;
    auto *column = new QVBoxLayout(view);
    column->setContentsMargins(32, 32, 32, 32);
    column->addStretch(1);
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    img_Logo = new QLabel(view);
    img_Logo->setObjectName(QStringLiteral("img_Logo"));
    img_Logo->setPixmap(MainIcons::Tinted(QStringLiteral(":/icons/logo.svg"), QColor(255, 255, 255, 210), 120));
    row->addWidget(img_Logo);
    column->addLayout(row);
}

void TMainForm::connectCommand(const TCommand &command)
{
    const TMainCommand &row = *command.row;
    auto connectTo = [&](auto slot) {
        if (command.action)
            connect(command.action, &QAction::triggered, this, slot);
        else
            connect(command.button, &QPushButton::clicked, this, slot);
    };
    switch (row.Kind) {
    case TMainCommandKind::Screen:
        connectTo([this, command] { runCommand(command); });
        break;
    case TMainCommandKind::OrdersScreen:
        connectTo([this] { OpenOrdersScreen(TOrderKind::None); });
        break;
    case TMainCommandKind::WebPage:
        connectTo([this, command] { openWebPage(*command.row, command.action); });
        break;
    case TMainCommandKind::Exit:
        connectTo([this] { close(); });
        break;
    case TMainCommandKind::Inert:
    case TMainCommandKind::Menu:
    case TMainCommandKind::PanelGroup:
    case TMainCommandKind::Separator:
        break;
    }
}

void TMainForm::openWebPage(const TMainCommand &row, QAction *action)
{
    if (action && !shownInMenus(action))
        return;
    const TSetting page = *row.Page;
    const QString caption = row.InMenu.Caption;
    // The address is a station setting (read at the connect): a page without one says so, and a page that is not a
    // web page is refused, with the reason.
    const QString address = m_dataModule ? m_dataModule->WebPageAddress(page) : QString();
    if (address.isEmpty()) {
        qCInfo(lcMainForm).noquote() << "no address is set in" << SettingKeys::path(page);
        errorMessage(SettingKeys::notSetText(
            page,
            QStringLiteral("the page \"%1\"").arg(QString(caption).replace(QStringLiteral("&&"), QStringLiteral("&"))),
            QStringLiteral("it cannot be opened")));
        return;
    }
    QString refusal;
    const QUrl url = WebAddress::Checked(address, &refusal);
    if (!url.isValid()) {
        qCWarning(lcMainForm).noquote() << "a page address was refused:" << address;
        errorMessage(refusal);
        return;
    }
    if (!m_options.openUrl(url)) {
        qCWarning(lcMainForm).noquote() << "the page could not be opened:" << url.toString();
        errorMessage(WebPageNotOpenedText.arg(url.toString()));
    }
}

void TMainForm::buildMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    QHash<QString, QMenu *> menus;
    for (const TMainCommand &row : MainCommands::Table()) {
        const TMainCommandEntry &place = row.InMenu;
        QMenu *parent = menus.value(place.Parent);
        if (row.Kind == TMainCommandKind::Menu) {
            QMenu *m = parent ? parent->addMenu(place.Caption) : bar->addMenu(place.Caption);
            m->setObjectName(place.Name);
            m->menuAction()->setObjectName(place.Name);
            if (row.Flags.testFlag(TMainCommandFlag::Hidden))
                m->menuAction()->setVisible(false);
            menus.insert(place.Name, m);
            m_menus << qMakePair(&row, m);
            continue;
        }
        // A row without a menu item is reached from the function panel or the status bar.
        if (!parent)
            continue;
        if (row.Kind == TMainCommandKind::Separator) {
            parent->addSeparator();
            continue;
        }
        QAction *a = parent->addAction(place.Caption);
        a->setObjectName(place.Name);
        if (row.Flags.testFlag(TMainCommandFlag::Hidden))
            a->setVisible(false);
        const TCommand command{&row, &place, a, nullptr};
        m_commands << command;
        connectCommand(command);
    }
    using namespace MenuIds;
    const QList<QPair<QMenu **, QString>> named = {
        {&Menu_File, MenuIds::Menu_File},         {&Menu_Tools, MenuIds::Menu_Tools},
        {&Menu_Reports, MenuIds::Menu_Reports},   {&Menu_Charts, MenuIds::Menu_Charts},
        {&Menu_Settings, MenuIds::Menu_Settings}, {&Menu_OutletSettings, MenuIds::Menu_OutletSettings},
        {&Menu_Bills, MenuIds::Menu_Bills},       {&Menu_Help, MenuIds::Menu_Help},
        {&Menu_Support, MenuIds::Menu_Support}};
    for (const auto &[member, name] : named) {
        *member = menus.value(name);
        Q_ASSERT(*member);
    }
    Menu_ChangePassword = action(MenuIds::Menu_ChangePassword);
    Menu_Style = action(MenuIds::Menu_Style);
    Menu_About = action(MenuIds::Menu_About);
}

// ---- Commands ----------------------------------------------------------------------------------------

bool TMainForm::hasScreen(const QString &screen) const
{
    return !screen.isEmpty() && bool(m_options.screens.value(screen));
}

QAction *TMainForm::action(const QString &name) const
{
    for (const TCommand &c : m_commands) {
        if (c.action && c.entry->Name == name)
            return c.action;
    }
    return findChild<QAction *>(name);
}

QPushButton *TMainForm::functionButton(const QString &name) const
{
    return pnl_Functions->findChild<QPushButton *>(name);
}

QList<QPair<QToolButton *, int>> TMainForm::OrderKindButtons() const
{
    return {{btn_DineIn, TOrderKind::DineIn},
            {btn_Takeaway, TOrderKind::Takeaway},
            {btn_DirectDelivery, TOrderKind::DirectDelivery},
            {btn_DeliveryCompanies, TOrderKind::DeliveryCompany}};
}

void TMainForm::runCommand(const TCommand &command)
{
    const TMainCommand &row = *command.row;
    // A hidden item never runs, whatever reaches it.
    if (command.action && !shownInMenus(command.action))
        return;
    if (!command.entry->Roles.isEmpty() && !Roles::HasAnyRole(m_dataModule, command.entry->Roles)) {
        message(Roles::NoPrivilegeText);
        return;
    }
    if (row.Flags.testFlag(TMainCommandFlag::ChecksConnections) && !CheckConnections())
        return;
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
        ++next;
        b->setMinimumSize(140, 56);
    }
    Dialogs().exec(box);
    return box.standardButton(box.clickedButton());
}

bool TMainForm::UpdatePrompt(const QString &Msg, bool Required)
{
    if (Required)
        return MyMessageDlg(Msg, QMessageBox::Warning, QStringLiteral("Update Required"),
                            {QStringLiteral("Upgrade"), QStringLiteral("Exit")},
                            QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    return MyMessageDlg(Msg, QMessageBox::Information, QStringLiteral("New Version Available"),
                        {QStringLiteral("Upgrade"), QStringLiteral("Not Now")},
                        QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

QString TMainForm::UpdateDownloadPage() const
{
    return m_dataModule ? m_dataModule->Scope().Update_Download_Page : QString();
}

void TMainForm::UpdateClose()
{
    LogOut();
    close();
}

// ---- Activation and show -----------------------------------------------------------------------------

bool TMainForm::event(QEvent *event)
{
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
    lbl_Working_Date->setText(read ? QLocale::c().toString(today.date(), QStringLiteral("ddd dd/MM/yyyy"))
                                   : WorkingDateUnavailableText);
    lbl_Working_Date->setToolTip(read ? QString() : error);
    lbl_Working_Date->setProperty("unavailable", !read);
    lbl_Working_Date->style()->unpolish(lbl_Working_Date);
    lbl_Working_Date->style()->polish(lbl_Working_Date);
}

void TMainForm::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    LayoutStatusBar();
    if (m_dataModule) {
        m_dataModule->WriteWelcome();
        m_dataModule->SecondScreen().ShowWelcome(m_dataModule->Restaurant_Name_PL, m_dataModule->LoggedIn_Waiter_Name);
        m_dataModule->SecondScreen().StartOrRefresh();
    }
    FormActivate();
    if (!m_updateCheckStarted) {
        m_updateCheckStarted = true;
        if (m_options.startUpdateCheck) {
            try {
                m_updateWorkflow = m_options.startUpdateCheck(*this);
                if (m_updateWorkflow)
                    m_updateWorkflow->Start();
            } catch (const std::exception &e) {
                qCWarning(lcMainForm) << "the update check could not start:" << e.what();
            } catch (...) {
                qCWarning(lcMainForm) << "the update check could not start";
            }
        }
    }
}

void TMainForm::LayoutStatusBar()
{
    const bool unpaid = !btn_GoUnPaidBills->isHidden();
    m_gapBeforeUnpaid->changeSize(unpaid ? 6 : 0, 1, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_gapBeforeLogin->changeSize(12, 1, QSizePolicy::Fixed, QSizePolicy::Minimum);
    pnl_Status->layout()->invalidate();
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
    QEventLoop loop;
    m_session->CheckConnections([&](const QString &why) {
        problem = why;
        answered = true;
        loop.quit();
    });
    if (!answered)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    HideSandGlass();
    if (!m_restartRequested)
        setEnabled(true);
    m_checkingConnections = false;
    if (!problem.isEmpty()) {
        errorMessage(problem);
        LogOut();
        return false;
    }
    return true;
}

void TMainForm::btn_LoginClick()
{
    if (m_restartRequested || m_checkingConnections)
        return;
    if (!CheckConnections())
        return;
    ShowSandGlass();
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
    if (!problem.isEmpty())
        errorMessage(problem);

    auto create = [this](TLoginFormKind k) -> std::unique_ptr<QDialog> {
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

    const QPointer<QDialog> alive(form.get());
    const int result = Dialogs().exec(*form);
    if (!alive) {
        (void)form.release(); // its parent took it along
        return;
    }
    form.reset();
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
    for (const auto &[row, menu] : std::as_const(m_menus))
        setMenuEnabled(menu, MainCommands::ContainerOpenTo(*row, user));
    for (const TCommand &c : std::as_const(m_commands)) {
        const TMainCommand &row = *c.row;
        bool enabled = MainCommands::EnabledFor(row, *c.entry, user);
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
    btn_Login->setEnabled(false);
    btn_LogOut->setEnabled(true);
    applyLoginState();
}

void TMainForm::LogOut()
{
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
    btn_GoUnPaidBills->hide();
    btn_GoUnPaidBills->setText(QString());
    LayoutStatusBar();
    m_session->CheckUnpaidBills([this](int count, const QString &error) {
        if (!error.isEmpty()) {
            errorMessage(TSessionController::BillsNotCheckedText + QStringLiteral("\r\n") + error);
            return;
        }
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
    if (m_restartRequested)
        return;
    QString error;
    const bool started = m_options.startProgram(
        QCoreApplication::applicationFilePath(),
        {QString::fromLatin1(RestartAfterPidSwitch), QString::number(QCoreApplication::applicationPid())},
        QCoreApplication::applicationDirPath(), &error);
    if (!started) {
        errorMessage(QStringLiteral("Corvane Pelvoro could not restart automatically.\r\n") + error +
                     QStringLiteral("\r\n") + QStringLiteral("Please close Corvane Pelvoro and start it again."));
        return;
    }
    m_restartRequested = true;
    setEnabled(false);
    if (m_updateWorkflow)
        m_updateWorkflow->Detach();
    try {
        LogOut();
    } catch (...) {
        qCWarning(lcMainForm) << "the log-out before the restart failed";
    }
    close();
}

bool TMainForm::customerDisplayStopped()
{
    if (m_options.closeCustomerDisplay)
        return m_options.closeCustomerDisplay();
    return !m_dataModule || m_dataModule->CloseCustomerDisplay();
}

void TMainForm::closeEvent(QCloseEvent *event)
{
    // The window waits disabled while the back office is asked; that wait ends by itself.
    if (m_checkingConnections) {
        event->ignore();
        return;
    }
    if (m_closeAllowed || customerDisplayStopped()) {
        if (m_displayCloseTimer)
            m_displayCloseTimer->stop();
        m_closeAllowed = true;
        QMainWindow::closeEvent(event);
        return;
    }
    event->ignore();
    if (!m_displayCloseTimer) {
        m_displayCloseTimer = new QTimer(this);
        m_displayCloseTimer->setInterval(m_options.displayCloseRetryMs);
        connect(m_displayCloseTimer, &QTimer::timeout, this, &TMainForm::RetryCloseCustomerDisplay);
        m_displayCloseClock.start();
        setEnabled(false);
        m_displayCloseTimer->start();
    }
}

void TMainForm::RetryCloseCustomerDisplay()
{
    const bool stopped = customerDisplayStopped();
    if (!stopped && !m_displayCloseClock.hasExpired(m_options.displayCloseLimitMs))
        return;
    if (!stopped)
        qCWarning(lcMainForm) << "the pole display did not stop in time; the window closes anyway";
    m_displayCloseTimer->stop();
    m_closeAllowed = true;
    close();
}
