// The database connection settings form: host, catalog, user and password of the outlet database.
#pragma once

#include "api/DiscoveryScan.h"
#include "settings/DatabaseConnectionController.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class TDataModule1;

// How the form is opened; the defaults are the terminal's own.
struct TDatabaseConnectionSettingsOptions {
    // Where the search may look (the scan ranges of the station's setting).
    // Unset: the station's (StationDiscoveryEnvironment).
    std::optional<TDiscoveryEnvironment> discovery;
    // Whether the main window shows; empty: it does not (start-up), so no restart is offered.
    std::function<bool()> mainWindowShowing;
    // Replaces the ports the form builds from the data module (tests).
    std::function<void(TDatabaseConnectionPorts &ports)> adjustPorts;
};

// "Database Connection Settings": edits the four "Database Local" values, tests them, searches the network
// for a server, and saves them once the terminal's shared connection has connected with them. Opened at
// start-up when the database cannot be reached, and from the main window's "Database Connection".
// Closing is refused while a search runs. The stored password is never shown: the password field starts
// empty and stands for it as long as the host stays the stored one.
class TDatabaseConnectionSettingsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDatabaseConnectionSettingsForm(TDataModule1 *dataModule, TDatabaseConnectionSettingsOptions options = {},
                                             QWidget *parent = nullptr);
    ~TDatabaseConnectionSettingsForm() override;

    QLineEdit *edt_Source = nullptr;
    QLineEdit *edt_Catalog = nullptr;
    QLineEdit *edt_User = nullptr;
    QLineEdit *edt_Password = nullptr;
    QLabel *lbl_Status = nullptr;
    QPushButton *btn_AutoDiscover = nullptr;
    QPushButton *btn_TestConnection = nullptr;
    QPushButton *btn_SaveApply = nullptr;
    QPushButton *btn_Close = nullptr;

    bool FIsScanning() const { return m_controller->isScanning(); }
    TDatabaseConnectionController *controller() const { return m_controller; }
    // The user chose "Yes" to the restart question after saving.
    bool RestartChosen() const { return m_controller->RestartChosen(); }

    // The status line in the tone given (start-up shows its reason in red).
    void SetStatus(const QString &text, TStatusTone tone);
    // The four fields as the controller takes them.
    TDatabaseConnectionValues Values() const;

public Q_SLOTS:
    void btn_TestConnectionClick();
    void btn_AutoDiscoverClick();
    void btn_SaveApplyClick();
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildLayout();
    void showScanning(bool scanning);
    void takeDiscoveredSource(const QString &source, bool verified);

    QPointer<TDataModule1> m_dataModule;
    TDatabaseConnectionController *m_controller = nullptr;
    bool m_passwordTyped = false;
};
