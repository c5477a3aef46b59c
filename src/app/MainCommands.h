// The main window's command table: every place a command of the window is reached from (its menus and menu items in
// menu order, the function panel's groups and buttons) and every screen it opens, with the roles each place asks for
// and the factory that opens the screen. The main window builds its menus and its function panel and gates them from
// it; the wiring registers the screens from it.
#pragma once

#include "app/TerminalServices.h"
#include "core/SettingKeys.h"

#include <QFlags>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QWidget;

enum class TMainCommandKind {
    Menu,         // a menu of the menu bar or, in a menu of its own, a submenu
    PanelGroup,   // a group of buttons on the function panel
    Screen,       // opens a screen, from a menu item, a button of the function panel or both (or from neither: the
                  // window's status bar)
    OrdersScreen, // opens the orders screen without an order kind
    WebPage,      // opens one of the maker's web pages
    Separator,    // a line in the menu
    Exit,         // closes the main window
    Inert,        // an item without a command
};

enum class TMainCommandFlag {
    Hidden = 0x1,               // never shown and never enabled, whoever logs in
    RefreshesWorkingDate = 0x2, // the window reads the working date again once the screen has closed
    Standalone = 0x4,           // opens without the terminal's services: the window has it without the wiring too
    AfterLogin = 0x8,           // enabled only while somebody is logged in (the function panel always is)
    ChecksConnections = 0x10,   // the network and the back office are asked first; without them the user is logged out
};
Q_DECLARE_FLAGS(TMainCommandFlags, TMainCommandFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMainCommandFlags)

// Opens a screen modally over `parent` with the modules the start-up made (null for a Standalone screen).
using TScreenFactory = std::function<void(const TTerminalServicesPtr &services, QWidget *parent)>;

// One place a command is reached from: a menu item or a button of the function panel (for a Menu or a PanelGroup row,
// the menu or the group itself). Unplaced (no name): the row is not reached from there.
struct TMainCommandEntry {
    QString Name;      // the object name ("Menu_DailyReport", "btn_FastReports_ManagerSummary", "Menu_Reports")
    QString Caption;   // "&&" shows as one "&"
    QString Parent;    // the menu or the panel's group it sits in; a menu without one is on the menu bar
    QStringList Roles; // asked for here, any one of them: a menu stays disabled for a user without one, a command
                       // says "No Privilege!" and opens nothing; none: everybody may
    bool Wide = false; // a button as wide as its group, on a line of its own

    bool isPlaced() const { return !Name.isEmpty(); }
};

// One row of the table. A screen has one row: its id (its class name), the places it is reached from with the roles
// each asks for, its flags and its factory.
struct TMainCommand {
    TMainCommandKind Kind = TMainCommandKind::Screen;
    TMainCommandEntry InMenu;  // its menu item, or the menu itself
    TMainCommandEntry OnPanel; // its button on the function panel, or the panel's group itself
    QString Screen;            // the screen's id: its class name, by which the window and the wiring know it
    TMainCommandFlags Flags;
    TScreenFactory Open;
    std::optional<TSetting> Page; // a web page: the station setting that holds its address

    // The same row reached from a menu item, from a button of the function panel, with more flags.
    TMainCommand inMenu(const QString &name, const QString &caption, const QString &menu,
                        const QStringList &roles = {}) const;
    TMainCommand onPanel(const QString &name, const QString &caption, const QString &group,
                         const QStringList &roles = {}) const;
    TMainCommand wide() const;
    TMainCommand with(TMainCommandFlags flags) const;
};

// Who stands at the window: nobody, or a logged-in user and the roles they hold.
struct TMainCommandUser {
    bool LoggedIn = false;
    // Whether the user holds the role (the terminal's one role check); empty: none.
    std::function<bool(const QString &Role_ID)> HasRole;

    // Logged in, holding exactly these roles.
    static TMainCommandUser Holding(const QStringList &roles);
};

namespace MainCommands {
// Every row: the function panel's groups, then the menus and their items in menu order, then the places reached only
// from the function panel.
const QList<TMainCommand> &Table();

// The row of a menu or a panel group by its name; null when there is none.
const TMainCommand *Container(const QString &name);

// Whether the menu or panel group of the row is open to `user`: shown, logged in where it asks for it, one of its
// roles held, and so is every menu above it.
bool ContainerOpenTo(const TMainCommand &container, const TMainCommandUser &user);

// Whether `user` finds the entry (a row's InMenu or OnPanel) enabled where it sits: the row shown, logged in where it
// asks for it, and what it sits in open to them. Its own roles are asked only when it is used.
bool EnabledFor(const TMainCommand &row, const TMainCommandEntry &entry, const TMainCommandUser &user);

// Whether `user` gets what the entry opens: enabled for them and, where it asks for roles, one of them held.
bool OpensFor(const TMainCommand &row, const TMainCommandEntry &entry, const TMainCommandUser &user);
} // namespace MainCommands
