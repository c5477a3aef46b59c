/*
 * Builds the main window's widgets: a status bar across the top, a warning banner hidden at first,
 * then a body row of the logged-out background, the function panel and the order-kind grid, and
 * last the menu bar. The function panel and the menus are generated by walking
 * MainCommands::Table() in order: each PanelGroup row becomes a group box, each Menu row a menu,
 * and each placed entry a button or an action. Each button and action is recorded in m_places with
 * its row and entry, and each menu in m_menus, so the window can gate them later. Because the walk
 * is single-pass, a group or menu row must come before the rows placed in it, or those rows are
 * dropped. setupUi must run before action, functionButton or layoutStatusBar, which read what it
 * built.
 */
#include "app/MainFormLayout.h"

#include "app/ElidedLabel.h"
#include "app/LoggedOutView.h"
#include "app/MainIcons.h"
#include "app/OrderKindButton.h"
#include "controls/UFetchingDataForm.h"
#include "core/ScreenIds.h"
#include "core/TerminalConstants.h"
#include "printdialogs/PrintQueueIndicator.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Applied to the window at the end of setupUi, so its rules reach the widgets built here through
// their object names; the red working-date badge shows only while that label's "unavailable"
// property is "true".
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

} // namespace

// The central column stacks status bar, banner and body; only the body gets a stretch, so the
// status bar and banner keep their own heights. Menus are built after the panels, and the style
// sheet is set once everything exists.
void TMainFormLayout::setupUi(QMainWindow *window, TDataModule1 *dataModule)
{
    // Kept so that action() can fall back to searching the window's children.
    m_window = window;
    auto *central = new QWidget(window);
    auto *column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    window->setCentralWidget(central);

    buildStatusBar(window);
    column->addWidget(pnl_Status);
    buildWarningBanner(window);
    column->addWidget(pnl_Warnings);

    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // The background and the order-kind grid each take stretch 1 beside the function panel's fixed
    // 400 pixels, so they split the remaining width equally.
    buildBackground(window, dataModule);
    buildFunctions(window);
    buildOrderKinds(window);
    body->addWidget(img_Background, 1);
    body->addWidget(pnl_Functions);
    body->addWidget(pnl_Buttons, 1);
    column->addLayout(body, 1);

    buildMenus(window);
    window->setStyleSheet(QString::fromLatin1(MainStyleSheet));
}

void TMainFormLayout::buildStatusBar(QWidget *window)
{
    pnl_Status = new QFrame(window);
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
    // Capped at 360 pixels so a long user name is shortened instead of widening the row and
    // pushing the buttons away.
    lbl_LoggedIn_Waiter_Name = new TElidedLabel(NotLoggedInText, pnl_Status);
    lbl_LoggedIn_Waiter_Name->setObjectName(QStringLiteral("lbl_LoggedIn_Waiter_Name"));
    lbl_LoggedIn_Waiter_Name->setMaximumWidth(360);
    Label2 = label(QStringLiteral("Label2"), QStringLiteral("Working Date:"));
    // Starts empty; the caption is set elsewhere.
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
    // Everything added after this stretch is pushed against the right edge of the bar.
    row->addStretch(1);

    ActivityIndicator1 = new TActivityIndicator(pnl_Status);
    ActivityIndicator1->setObjectName(QStringLiteral("ActivityIndicator1"));
    QSizePolicy keep = ActivityIndicator1->sizePolicy();
    // The indicator keeps its space while hidden, so showing or hiding it never shifts the buttons
    // to its right.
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
    // Hidden until needed; whoever shows or hides it calls layoutStatusBar so the gap before it
    // follows.
    btn_GoUnPaidBills->hide();
    // Its caption is whole whatever the width: the name label gives way instead.
    btn_GoUnPaidBills->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    // From the right edge: Exit, Log Out and Log In 8 apart; the unpaid-bills button 12 further left when
    // shown; the sand glass 6 left of it (12 left of Log In without it).
    m_gapBeforeUnpaid = new QSpacerItem(6, 1, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // Both gaps are members so layoutStatusBar can resize them; they start at 6 and 12 pixels wide
    // and 1 pixel tall.
    m_gapBeforeLogin = new QSpacerItem(12, 1, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // Left to right after the stretch: print queue, 8, sand glass, gap, unpaid bills, 12, Log In,
    // 8, Log Out, 8, Exit.
    btn_PrintQueue = new TPrintQueueIndicator(nullptr, pnl_Status);
    row->addWidget(btn_PrintQueue);
    row->addSpacing(8);
    row->addWidget(ActivityIndicator1);
    row->addItem(m_gapBeforeUnpaid);
    row->addWidget(btn_GoUnPaidBills);
    row->addItem(m_gapBeforeLogin);
    row->addWidget(btn_Login);
    row->addSpacing(8);
    row->addWidget(btn_LogOut);
    row->addSpacing(8);
    row->addWidget(btn_Exit);
}

void TMainFormLayout::buildWarningBanner(QWidget *window)
{
    pnl_Warnings = new QFrame(window);
    pnl_Warnings->setObjectName(QStringLiteral("pnl_Warnings"));
    auto *row = new QHBoxLayout(pnl_Warnings);
    row->setContentsMargins(20, 10, 12, 10);
    row->setSpacing(16);
    lbl_Warnings = new QLabel(pnl_Warnings);
    lbl_Warnings->setObjectName(QStringLiteral("lbl_Warnings"));
    lbl_Warnings->setWordWrap(true);
    // Plain text, so the warning text is shown as written and never read as markup.
    lbl_Warnings->setTextFormat(Qt::PlainText);
    row->addWidget(lbl_Warnings, 1);
    btn_DismissWarnings = new QPushButton(QStringLiteral("Dismiss"), pnl_Warnings);
    btn_DismissWarnings->setObjectName(QStringLiteral("btn_DismissWarnings"));
    btn_DismissWarnings->setAutoDefault(false);
    // Aligned to the top, so the button stays level with the first line however many lines the
    // warning wraps to.
    row->addWidget(btn_DismissWarnings, 0, Qt::AlignTop);
    pnl_Warnings->hide();
}

void TMainFormLayout::buildOrderKinds(QWidget *window)
{
    auto *panel = new QFrame(window);
    panel->setObjectName(QStringLiteral("pnl_Buttons"));
    pnl_Buttons = panel;
    // A 2 by 2 grid: dine-in and takeaway on the first row, the two delivery kinds on the second,
    // 28 pixels around and between them.
    auto *grid = new QGridLayout(panel);
    grid->setContentsMargins(28, 28, 28, 28);
    grid->setSpacing(28);

    auto make = [this](const QString &name, const QString &icon, const QString &caption) {
        auto *b = new TOrderKindButton(icon, pnl_Buttons);
        b->setObjectName(name);
        b->setText(caption);
        return b;
    };
    btn_DineIn = make(QStringLiteral("btn_DineIn"), QStringLiteral("ic_waiter"), QStringLiteral("Dine In"));
    btn_Takeaway = make(QStringLiteral("btn_Takeaway"), QStringLiteral("ic_takeaway_1"), QStringLiteral("Takeaway"));
    // The line break splits the caption over two lines on the button.
    btn_DirectDelivery = make(QStringLiteral("btn_DirectDelivery"), QStringLiteral("ic_food_delivery_van"),
                              QStringLiteral("Direct\r\nDelivery"));
    btn_DeliveryCompanies = make(QStringLiteral("btn_DeliveryCompanies"), QStringLiteral("ic_delivery_company"),
                                 QStringLiteral("Delivery\r\nCompanies"));
    grid->addWidget(btn_DineIn, 0, 0);
    grid->addWidget(btn_Takeaway, 0, 1);
    grid->addWidget(btn_DirectDelivery, 1, 0);
    grid->addWidget(btn_DeliveryCompanies, 1, 1);
}

void TMainFormLayout::buildFunctions(QWidget *window)
{
    auto *panel = new QFrame(window);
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
    // Rows are taken in table order: a button whose group row has not appeared yet, or does not
    // exist at all, is skipped by the check below.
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
        // Rows without a panel button are reached from the menus or the status bar; the group rows
        // themselves were handled above.
        if (!place.isPlaced() || !groups.contains(place.Parent))
            continue;
        TGroup &group = groups[place.Parent];
        auto *b = new QPushButton(place.Caption, group.box);
        b->setObjectName(place.Name);
        b->setAutoDefault(false);
        // Panel buttons never take keyboard focus, so pressing one leaves the focus where it was.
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
        // Holds pointers into the table's rows and entries, which stay valid as long as the list
        // returned by Table() is not changed; the action slot stays null for a panel button.
        m_places.append({&row, &place, nullptr, b});
    }
    for (const QString &name : std::as_const(order)) {
        const TGroup &group = groups.value(name);
        column->addWidget(group.box, std::max(1, group.line + (group.column > 0 ? 1 : 0)));
    }
    // This trailing stretch takes a share of the spare height beside the groups' stretches, so the
    // groups do not fill the whole column.
    column->addStretch(1);
    // Looked up by object name once every button exists; null when the table places no button of
    // that name.
    btn_Func_OrdersScreen = functionButton(PanelIds::btn_Func_OrdersScreen);
    btn_Func_Close_Working_Day = functionButton(PanelIds::btn_Func_Close_Working_Day);
}

// The logged-out view fills the left part of the body; two stretches push the translucent white
// logo into its bottom-right corner.
void TMainFormLayout::buildBackground(QWidget *window, TDataModule1 *dataModule)
{
    auto *view = new TLoggedOutView(dataModule, window);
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

void TMainFormLayout::buildMenus(QMainWindow *window)
{
    QMenuBar *bar = window->menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    QHash<QString, QMenu *> menus;
    for (const TMainCommand &row : MainCommands::Table()) {
        const TMainCommandEntry &place = row.InMenu;
        // Looked up before the kind is tested: a menu whose parent was already built becomes its
        // submenu, and one with no known parent goes on the menu bar.
        QMenu *parent = menus.value(place.Parent);
        if (row.Kind == TMainCommandKind::Menu) {
            QMenu *m = parent ? parent->addMenu(place.Caption) : bar->addMenu(place.Caption);
            m->setObjectName(place.Name);
            // The menu's action carries the name as well, so it can be found by name like any
            // other item.
            m->menuAction()->setObjectName(place.Name);
            // A hidden menu is still built and recorded, so the rows under it still get their
            // items, but the menu never appears.
            if (row.Flags.testFlag(TMainCommandFlag::Hidden))
                m->menuAction()->setVisible(false);
            menus.insert(place.Name, m);
            // Each menu is kept with its row, so the menus can be gated against the user.
            m_menus << qMakePair(&row, m);
            continue;
        }
        // A row without a menu item is reached from the function panel or the status bar.
        if (!parent)
            continue;
        // A separator row only takes effect inside a menu that exists.
        if (row.Kind == TMainCommandKind::Separator) {
            parent->addSeparator();
            continue;
        }
        QAction *a = parent->addAction(place.Caption);
        a->setObjectName(place.Name);
        if (row.Flags.testFlag(TMainCommandFlag::Hidden))
            a->setVisible(false);
        // Recorded with a null button; the same row may also have a panel button recorded by
        // buildFunctions.
        m_places.append({&row, &place, a, nullptr});
    }
    using namespace MenuIds;
    // The menus the window reaches directly, resolved by name once all are built; in a debug build
    // the assertion stops a table that lacks one, otherwise the member stays null.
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
    // Leaf items the window reaches directly; any of them is null if neither the table nor the
    // window has an action of that name.
    Menu_ChangePassword = action(MenuIds::Menu_ChangePassword);
    Menu_Style = action(MenuIds::Menu_Style);
    Menu_About = action(MenuIds::Menu_About);
}

// Searches the recorded menu items first, skipping panel buttons, whose action slot is null;
// otherwise searches the window's children by object name, and returns null before setupUi has
// stored the window.
QAction *TMainFormLayout::action(const QString &name) const
{
    for (const TPlace &place : m_places) {
        if (place.action && place.entry->Name == name)
            return place.action;
    }
    return m_window ? m_window->findChild<QAction *>(name) : nullptr;
}

QPushButton *TMainFormLayout::functionButton(const QString &name) const
{
    // Null before buildFunctions has built the panel, or when no button of that name was created.
    return pnl_Functions ? pnl_Functions->findChild<QPushButton *>(name) : nullptr;
}

QList<QPair<QToolButton *, int>> TMainFormLayout::OrderKindButtons() const
{
    // Pairs each order-kind button with its order kind as an int, in grid order: dine-in,
    // takeaway, direct delivery, delivery company.
    return {{btn_DineIn, TOrderKind::DineIn},
            {btn_Takeaway, TOrderKind::Takeaway},
            {btn_DirectDelivery, TOrderKind::DirectDelivery},
            {btn_DeliveryCompanies, TOrderKind::DeliveryCompany}};
}

void TMainFormLayout::layoutStatusBar()
{
    // isHidden reads the button's own hidden state, so the result is right even before the window
    // is shown.
    const bool unpaid = !btn_GoUnPaidBills->isHidden();
    // With the unpaid button hidden, the first gap shrinks to 0, which leaves 0 + 12 = 12 pixels
    // between the sand glass and Log In; shown, it gets 6 before it and 12 after it.
    m_gapBeforeUnpaid->changeSize(unpaid ? 6 : 0, 1, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_gapBeforeLogin->changeSize(12, 1, QSizePolicy::Fixed, QSizePolicy::Minimum);
    // changeSize does not lay the row out again by itself; invalidating the layout makes the new
    // gap widths apply.
    pnl_Status->layout()->invalidate();
}
