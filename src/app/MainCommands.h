// The main window's command table: its menus and menu items in menu order, and every screen it opens, each with the
// factory that opens it. The main window builds its menus from it; the wiring registers the screens from it.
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
    Menu,      // a menu of the menu bar or, with a Menu of its own, a submenu
    Screen,    // opens a screen: a menu item, or without a Menu a screen the window opens from elsewhere
    WebPage,   // opens one of the maker's web pages
    Separator, // a line in the menu
    Exit,      // closes the main window
    Inert,     // an item without a command
};

enum class TMainCommandFlag {
    Hidden = 0x1,               // never shown and never enabled, whoever logs in
    RefreshesWorkingDate = 0x2, // the window reads the working date again once the screen has closed
    Standalone = 0x4,           // opens without the terminal's services: the window has it without the wiring too
};
Q_DECLARE_FLAGS(TMainCommandFlags, TMainCommandFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TMainCommandFlags)

// Opens a screen modally over `parent` with the modules the start-up made (null for a Standalone screen).
using TScreenFactory = std::function<void(const TTerminalServicesPtr &services, QWidget *parent)>;

// One row of the table. A screen has one row: its id, its menu item's name and caption, the menu it sits in, the roles
// its command asks for and its factory.
struct TMainCommand {
    TMainCommandKind Kind = TMainCommandKind::Screen;
    QString Name;      // the object name of the menu or item ("Menu_Reports", "Menu_DailyReport")
    QString Caption;   // "&&" shows as one "&"
    QString Menu;      // the object name of the menu it sits in; a menu without one is on the menu bar
    QString Screen;    // the screen's id: its class name, by which the window and the wiring know it
    QStringList Roles; // the command asks for one of them; none: everybody may use it
    TMainCommandFlags Flags;
    TScreenFactory Open;
    std::optional<TSetting> Page; // a web page: the station setting that holds its address
};

namespace MainCommands {
// Every row in menu order; the screens without a menu item come last.
const QList<TMainCommand> &Table();
} // namespace MainCommands
