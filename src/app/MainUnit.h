// The main window: log in and out, the order kinds, the function panel and the menus.
#pragma once

#include "app/MainCommands.h"
#include "app/PosUpdateUnit.h"
#include "core/SettingKeys.h"
#include "login/SessionController.h"
#include "loginforms/UserMessageUnit.h"

#include <QDialog>
#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QSpacerItem;
class QTimer;
class QToolButton;
class TActivityIndicator;
class TDataModule1;
class TMainForm;

// What the main window opens and how it reaches the world outside; the defaults are the terminal's own.
struct TMainFormOptions {
    // The orders screen, for an order kind (a TOrderKind) or, with TOrderKind::None, without one. Empty: the order-kind
    // buttons and "Orders Screen" stay disabled.
    std::function<void(int orderKind)> openOrdersScreen;
    // The screens of the command table by class name ("TSwitchOrderChangeTableForm", "TUploadOrdersRestForm", ...),
    // opened modally by the function; the main window checks what the command's row asks for first. A command whose
    // screen is not here stays disabled. The screens the command table marks Standalone (TAboutForm, TStyleForm) are
    // built in.
    QHash<QString, std::function<void(QWidget *parent)>> screens;
    // Creates the update check when the window is first shown; the window starts it once per run, keeps it,
    // and detaches it on a restart and when the window goes. It answers through UpdatePrompt and
    // UpdateClose. Empty (or null returned): no check.
    std::function<std::shared_ptr<IPosUpdateWorkflow>(TMainForm &window)> startUpdateCheck;
    // The login form of a login method. Empty: the terminal's own form of the method; null for a card
    // method: the user-and-PIN form.
    std::function<std::unique_ptr<QDialog>(TLoginFormKind kind, QWidget *parent)> createLoginForm;
    // Where messages go; empty: the terminal's message box.
    TShowMessageFunc showMessage;
    // Asks the pole display to stop and says whether it has; empty: the data module's.
    std::function<bool()> closeCustomerDisplay;
    int displayCloseRetryMs = 50;
    // A pole display that has not stopped by then no longer holds the window open.
    int displayCloseLimitMs = 5000;
    // Starts the program again; empty: a detached process. False with `error` when it could not start.
    std::function<bool(const QString &program, const QStringList &arguments, const QString &workingDirectory,
                       QString *error)>
        startProgram;
    // Opens a web page; empty: the desktop's browser.
    std::function<bool(const QUrl &url)> openUrl;
    // The maker's web pages of the Help menu are the station's settings ("Web Pages"), as the data module read them.
};

// The terminal's main window, alive for the whole run. It starts logged out; "Log In" checks the network
// and the back office, then runs the login form of the outlet's login method. Logged in, it shows the
// order-kind buttons, the function panel and the menus that the user's roles allow; each command checks
// its own role when invoked. It closes only once the pole display has stopped (or a time limit passed).
class TMainForm : public QMainWindow
{
    Q_OBJECT
public:
    static inline const QString InitialCaption =
        QStringLiteral("Corvane Restaurant Management System - Pelvoro Module");
    // What the working date shows while the database cannot be reached.
    static inline const QString WorkingDateUnavailableText = QStringLiteral("Database unavailable");

    explicit TMainForm(TDataModule1 *dataModule, TMainFormOptions options = {}, QWidget *parent = nullptr);
    ~TMainForm() override;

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
    // Who stands at the window now, as the command table gates its places.
    TMainCommandUser CommandUser() const;

    bool LoggedIn() const { return m_loggedIn; }
    // The update check started when the window was first shown (null before, or without one).
    IPosUpdateWorkflow *UpdateWorkflow() const { return m_updateWorkflow.get(); }
    bool RestartRequested() const { return m_restartRequested; }

public Q_SLOTS:
    void btn_LoginClick();
    void LogIn();
    void LogOut();
    void CheckAuthorities();
    void CheckUnPaidInvoicesCount();
    void RestartApplication();
    void ShowSandGlass(const QString &Msg = QString());
    void HideSandGlass();
    // Caption, working date and the two-line captions; runs whenever the window becomes active.
    void FormActivate();
    // Shows `text` in the warnings banner (added to what it shows already).
    void ShowWarningBanner(const QString &text);
    // "Exit" of the status bar: logs out, then closes.
    void btn_ExitClick();

public:
    // A message box with the given type, caption and buttons, whose buttons are relabelled in order with
    // `captions`; returns the button chosen.
    QMessageBox::StandardButton MyMessageDlg(const QString &Msg, QMessageBox::Icon DlgTypt, const QString &dlgcaption,
                                             const QStringList &captions, QMessageBox::StandardButtons buttons);
    // For the update check: asks whether to upgrade (true: yes).
    bool UpdatePrompt(const QString &Msg, bool Required);
    // For the update check: logs out and closes the window.
    void UpdateClose();
    // For the update check: the station's update download page (empty: none is set).
    QString UpdateDownloadPage() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    struct TCommand;

    void buildStatusBar();
    void buildWarningBanner();
    void buildOrderKinds();
    void buildFunctions();
    void buildBackground();
    void buildMenus();
    void connectCommand(const TCommand &command);
    void openWebPage(const TMainCommand &row, QAction *action);
    void runCommand(const TCommand &command);
    bool hasScreen(const QString &screen) const;
    void applyLoginState();
    void setMenuEnabled(QMenu *menu, bool enabled);
    bool CheckConnections();
    void OpenOrdersScreen(int orderKind);
    void LayoutStatusBar();
    void RetryCloseCustomerDisplay();
    bool customerDisplayStopped();
    void refreshWorkingDate();
    void message(const QString &text);
    void errorMessage(const QString &text);
    void takeDataModuleWarnings();

    QPointer<TDataModule1> m_dataModule;
    TMainFormOptions m_options;
    TSessionController *m_session = nullptr;
    QList<TCommand> m_commands;
    QList<QPair<const TMainCommand *, QMenu *>> m_menus;
    bool m_loggedIn = false;
    bool m_updateCheckStarted = false;
    std::shared_ptr<IPosUpdateWorkflow> m_updateWorkflow;
    bool m_restartRequested = false;
    bool m_checkingConnections = false;
    bool m_closeAllowed = false;
    bool m_warningsQueued = false;
    QTimer *m_displayCloseTimer = nullptr;
    QElapsedTimer m_displayCloseClock;
    QSpacerItem *m_gapBeforeUnpaid = nullptr;
    QSpacerItem *m_gapBeforeLogin = nullptr;
};
