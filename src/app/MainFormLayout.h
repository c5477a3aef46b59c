// The main window's layout: its status bar, warnings banner, order-kind buttons, function panel, logged-out view and
// menus, the panel and the menus built from the command table. No behaviour: the window connects what it builds.
#pragma once

#include "app/MainCommands.h"

#include <QList>
#include <QPair>
#include <QString>

class QAction;
class QFrame;
class QLabel;
class QMainWindow;
class QMenu;
class QPushButton;
class QSpacerItem;
class QToolButton;
class QWidget;
class TActivityIndicator;
class TDataModule1;
class TPrintQueueIndicator;

// The widgets of the main window under the names the window and its tests know them by, as a form's generated
// interface holds them: the window inherits them and builds them with setupUi().
class TMainFormLayout
{
public:
    // What the logged-in user's name reads while nobody is logged in.
    static inline const QString NotLoggedInText = QStringLiteral("Not Logged In Yet !");

    // ---- Status bar
    QFrame *pnl_Status = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *lbl_LoggedIn_Waiter_Name = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *lbl_Working_Date = nullptr;
    TActivityIndicator *ActivityIndicator1 = nullptr;
    QPushButton *btn_GoUnPaidBills = nullptr;
    QPushButton *btn_Login = nullptr;
    QPushButton *btn_LogOut = nullptr;
    QPushButton *btn_Exit = nullptr;
    // The papers on their way to the printer or not printed (hidden while there are none).
    TPrintQueueIndicator *btn_PrintQueue = nullptr;
    // ---- The data module's warnings, shown without stopping anybody
    QFrame *pnl_Warnings = nullptr;
    QLabel *lbl_Warnings = nullptr;
    QPushButton *btn_DismissWarnings = nullptr;
    // ---- Order kinds
    QWidget *pnl_Buttons = nullptr;
    QToolButton *btn_DineIn = nullptr;
    QToolButton *btn_Takeaway = nullptr;
    QToolButton *btn_DirectDelivery = nullptr;
    QToolButton *btn_DeliveryCompanies = nullptr;
    // ---- Function panel (its groups and buttons are the command table's; functionButton() finds them by name)
    QWidget *pnl_Functions = nullptr;
    QPushButton *btn_Func_OrdersScreen = nullptr;
    QPushButton *btn_Func_Close_Working_Day = nullptr;
    // ---- Logged-out view
    QWidget *img_Background = nullptr;
    QLabel *img_Logo = nullptr;
    // ---- Menus (every item also carries its name as objectName)
    QMenu *Menu_File = nullptr;
    QMenu *Menu_Tools = nullptr;
    QMenu *Menu_Reports = nullptr;
    QMenu *Menu_Charts = nullptr;
    QMenu *Menu_Settings = nullptr;
    QMenu *Menu_OutletSettings = nullptr;
    QMenu *Menu_Bills = nullptr;
    QMenu *Menu_Help = nullptr;
    QMenu *Menu_Support = nullptr;
    QAction *Menu_ChangePassword = nullptr;
    QAction *Menu_Style = nullptr;
    QAction *Menu_About = nullptr;

    // The order-kind buttons with their kinds.
    QList<QPair<QToolButton *, int>> OrderKindButtons() const;
    // Every menu item and button of the function panel, by name.
    QAction *action(const QString &name) const;
    QPushButton *functionButton(const QString &name) const;

protected:
    // A place of the command table as built: the menu item or the panel's button made for a row's entry.
    struct TPlace {
        const TMainCommand *row = nullptr;
        const TMainCommandEntry *entry = nullptr; // the row's InMenu or OnPanel
        QAction *action = nullptr;
        QPushButton *button = nullptr;
    };

    TMainFormLayout() = default;
    ~TMainFormLayout() = default;
    TMainFormLayout(const TMainFormLayout &) = delete;
    TMainFormLayout &operator=(const TMainFormLayout &) = delete;

    // Builds the widgets on `window`: its central widget, its menu bar and its style sheet. The logged-out view shows
    // the data module's restaurant.
    void setupUi(QMainWindow *window, TDataModule1 *dataModule);
    // The status bar's gaps after the unpaid-bills button showed or hid.
    void layoutStatusBar();

    // Every menu item and panel button of the command table, in the table's order; the menus with their rows.
    QList<TPlace> m_places;
    QList<QPair<const TMainCommand *, QMenu *>> m_menus;

private:
    void buildStatusBar(QWidget *window);
    void buildWarningBanner(QWidget *window);
    void buildOrderKinds(QWidget *window);
    void buildFunctions(QWidget *window);
    void buildBackground(QWidget *window, TDataModule1 *dataModule);
    void buildMenus(QMainWindow *window);

    QMainWindow *m_window = nullptr;
    QSpacerItem *m_gapBeforeUnpaid = nullptr;
    QSpacerItem *m_gapBeforeLogin = nullptr;
};
