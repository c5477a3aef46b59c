// The main window: log in and out, the order kinds, the commands of the function panel and the menus, their gating
// by the user's roles; its layout and its lifecycle are units of their own (MainFormLayout, MainFormLifecycle).
#pragma once

#include "app/MainCommands.h"
#include "app/MainFormLayout.h"
#include "app/MainFormLifecycle.h"
#include "app/PosUpdateUnit.h"
#include "core/SettingKeys.h"
#include "login/SessionController.h"
#include "loginforms/UserMessageUnit.h"

#include <QDialog>
#include <QHash>
#include <QMainWindow>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <functional>
#include <memory>

class QAction;
class TPrintSpooler;
class QMenu;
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
    // The print spooler whose papers not printed yet the status bar shows (btn_PrintQueue); null: none.
    QPointer<TPrintSpooler> spooler;
    // The maker's web pages of the Help menu are the station's settings ("Web Pages"), as the data module read them.
};

// The terminal's main window, alive for the whole run. It starts logged out; "Log In" checks the network
// and the back office, then runs the login form of the outlet's login method. Logged in, it shows the
// order-kind buttons, the function panel and the menus that the user's roles allow; each command checks
// its own role when invoked. It closes only once the pole display has stopped (or a time limit passed).
class TMainForm : public QMainWindow, public TMainFormLayout
{
    Q_OBJECT
public:
    static inline const QString InitialCaption =
        QStringLiteral("Corvane Restaurant Management System - Pelvoro Module");
    // What the working date shows while the database cannot be reached.
    static inline const QString WorkingDateUnavailableText = QStringLiteral("Database unavailable");
    // How soon the working date is read again when it was asked while another call waited for the database.
    static constexpr int WorkingDateRetryMs = 100;

    explicit TMainForm(TDataModule1 *dataModule, TMainFormOptions options = {}, QWidget *parent = nullptr);
    ~TMainForm() override;

    // Who stands at the window now, as the command table gates its places.
    TMainCommandUser CommandUser() const;
    bool LoggedIn() const { return m_loggedIn; }
    // The update check started when the window was first shown (null before, or without one).
    IPosUpdateWorkflow *UpdateWorkflow() const;
    bool RestartRequested() const;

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
    void connectWidgets();
    void connectCommand(const TPlace &place);
    void openWebPage(const TMainCommand &row, QAction *action);
    void runCommand(const TPlace &place);
    bool hasScreen(const QString &screen) const;
    void applyLoginState();
    void setMenuEnabled(QMenu *menu, bool enabled);
    bool CheckConnections();
    void OpenOrdersScreen(int orderKind);
    void LayoutStatusBar();
    void refreshWorkingDate();
    void message(const QString &text);
    void errorMessage(const QString &text);
    void takeDataModuleWarnings();

    QPointer<TDataModule1> m_dataModule;
    TMainFormOptions m_options;
    TSessionController *m_session = nullptr;
    std::unique_ptr<TMainFormLifecycle> m_lifecycle;
    bool m_loggedIn = false;
    bool m_checkingConnections = false;
    bool m_warningsQueued = false;
};
