// The API status screen: connectivity diagnostics of the cloud back office and of the local API service.
#pragma once

#include "api/DiscoveryScan.h"
#include "settings/CheckApiStatusController.h"

#include <QDialog>
#include <QPointer>
#include <functional>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class TActivityIndicator;
class TDataModule1;

// How the screen is opened; the defaults are the terminal's own.
struct TCheckApiStatusOptions {
    // Where the local API search may look (the scan ranges of the station's setting).
    // Unset: the station's (StationDiscoveryEnvironment).
    std::optional<TDiscoveryEnvironment> discovery;
    // Replaces the ports the screen builds from the data module and the two clients (tests).
    std::function<void(TCheckApiStatusPorts &ports)> adjustPorts;
};

// "API Status & Connectivity Diagnostics": checks both REST services on show and on "Check Both APIs", lets
// the user correct, save and test the local service's address and key, finds the local service on the LAN,
// and copies a combined report without secrets to the clipboard. Closing is refused while a search runs.
class TCheckApiStatusForm : public QDialog
{
    Q_OBJECT
public:
    explicit TCheckApiStatusForm(TDataModule1 *dataModule, TCheckApiStatusOptions options = {},
                                 QWidget *parent = nullptr);
    ~TCheckApiStatusForm() override;

    QGroupBox *grp_Cloud = nullptr;
    QPlainTextEdit *MemoCloud = nullptr;
    QGroupBox *grp_Local = nullptr;
    QLineEdit *edt_LocalUrl = nullptr;
    // "Not encrypted" while the local API in use is reached over plain http; hidden otherwise.
    QLabel *lblLocalEncryption = nullptr;
    QLineEdit *edt_LocalKey = nullptr;
    // The pinned certificate of the local API: its SHA-256 fingerprint, empty when none is pinned.
    QLineEdit *edt_LocalCertificate = nullptr;
    QPushButton *btn_AutoDiscover = nullptr;
    QPushButton *btn_SaveTest = nullptr;
    QLabel *lblLocalHint = nullptr;
    QPlainTextEdit *MemoLocal = nullptr;
    QPushButton *btn_CheckBoth = nullptr;
    QPushButton *btn_CopyReport = nullptr;
    QPushButton *btn_Close = nullptr;
    TActivityIndicator *ActivityIndicator1 = nullptr;

    TCheckApiStatusController *controller() const { return m_controller; }
    bool FIsDiscovering() const { return m_controller->FIsDiscovering(); }

public Q_SLOTS:
    void btn_CheckBothClick();
    void btn_SaveTestClick();
    void btn_AutoDiscoverClick();
    void btn_CopyReportClick();
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void buildLayout();
    void showBusy(bool busy);
    void showHint(const QString &text, TStatusTone tone);
    void showEncryption(const QString &warning);

    QPointer<TDataModule1> m_dataModule;
    TCheckApiStatusController *m_controller = nullptr;
    bool m_checkedOnShow = false;
};
