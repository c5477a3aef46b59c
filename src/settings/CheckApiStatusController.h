// The API status controller: the health of the cloud back office and of the local API service, their reports and
// the local service's address, without widgets.
#pragma once

#include "api/ApiHttp.h"
#include "api/AutoDiscoveryHelper.h"
#include "core/ControllerPorts.h"
#include "settings/StatusTone.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <functional>

// The settings the reports show, as the data module holds them.
struct TApiStatusSettings {
    QString Api_Base_Url;
    QString Api_Local_Url;
    QString Api_Local_Key;                // never shown
    QString Api_Local_Certificate_SHA256; // the pinned certificate's fingerprint; empty: none pinned
    QString License_Code;                 // shown masked
    QString Device_Token;                 // shown masked
    // The networks of "Discovery/Scan_Subnets": with the private and link-local ones, where plain http is accepted.
    QList<TScanRange> OutletRanges;
};

// What the local check tells: the report and the hint under the address.
struct TLocalApiReport {
    QString Text;
    QString Hint;
    TStatusTone HintTone = TStatusTone::Plain;
};

// What the controller reaches outside itself; the form fills them from the data module and the two clients.
struct TCheckApiStatusPorts {
    std::function<TApiStatusSettings()> settings;
    // The health request ("GeneralUtilities/GetApiStatus") to each service; the completion runs on the main thread
    // and is dropped once `context` is gone.
    using THealthRequest = std::function<void(QObject *context, std::function<void(const THttpResult &)> done)>;
    THealthRequest cloudHealth;
    THealthRequest localHealth;
    // Stores the local API's address, key and pinned certificate and reconfigures the local client.
    std::function<void(const QString &url, const QString &key, const QString &certificate)> updateLocalApiConfig;
    // The LAN search (blocks; runs off the main thread); `certificate` is the fingerprint its probes accept as
    // the service's own certificate (empty: the system's authorities decide).
    std::function<TLocalApiDiscoveryResult(const QString &suppliedUrl, const QString &certificate,
                                           const TDiscoveryProgressProc &progress)>
        discover;
    // Runs a job off the main thread; empty: the global thread pool.
    std::function<void(std::function<void()> job)> runInBackground;
    std::function<QDateTime()> now;
    std::function<void(const QString &text)> copyToClipboard;
};

// "Check Both APIs", the local check after "Save && Test" and after a search, "Auto-Discover" and "Copy Full
// Report". A service counts as reachable exactly when it answers 2xx. The station's license code and device token
// appear only masked, the local key never, in the reports as in the copied text. A service the search finds gets
// the key only after the user has confirmed its address. "Save && Test" stores only what the terminal's client
// will use (plain http only on the outlet's own network, a certificate fingerprint of 64 hexadecimal digits or none)
// and says why otherwise; the search asks hosts off that network only over https, so it never finds what the
// client refuses. A local API reached over plain http is reported "not encrypted".
class TCheckApiStatusController : public QObject
{
    Q_OBJECT
public:
    static constexpr int RuleWidth = 72;

    TCheckApiStatusController(TCheckApiStatusPorts ports, TControllerPorts messages, QObject *parent = nullptr);

    QString CloudText() const { return m_cloudText; }
    QString LocalText() const { return m_localText; }
    QString Hint() const { return m_hint; }
    // A check or a search runs: "Check Both APIs", "Auto-Discover" and "Save && Test" are disabled.
    bool isBusy() const { return m_checking || m_discovering; }
    bool FIsDiscovering() const { return m_discovering; }
    bool FCloudCompleted() const { return m_cloudCompleted; }
    bool FLocalCompleted() const { return m_localCompleted; }
    void setShowing(bool showing) { m_showing = showing; }

    void CheckBoth();
    void CheckLocal();
    // `typedUrl`, `typedKey` and `typedCertificate` as the fields hold them. False when nothing was saved.
    bool SaveAndTest(const QString &typedUrl, const QString &typedKey, const QString &typedCertificate);
    void AutoDiscover(const QString &typedUrl, const QString &typedKey, const QString &typedCertificate);
    void CopyFullReport();
    // False (after saying why) while a search runs.
    bool RequestClose();

    // The reports, as pure functions of what they show.
    static QString CloudReport(const TApiStatusSettings &settings, const THttpResult &reply, const QDateTime &now);
    static TLocalApiReport LocalReport(const TApiStatusSettings &settings, const THttpResult &reply,
                                       const QDateTime &now);
    static QString FullReport(const QString &cloudText, const QString &localText, const QDateTime &now);
    // What the screen shows beside the local API address: "Not encrypted" for plain http, empty for
    // https.
    static QString LocalEncryptionWarning(const QString &localUrl);
    // A token longer than 8 characters as its first 4, "..." and its last 4; a shorter one whole.
    static QString MaskIdentity(const QString &value);
    // `text` with every occurrence of the station's secrets replaced by its mask (a server may echo them).
    static QString Redact(const QString &text, const TApiStatusSettings &settings);

Q_SIGNALS:
    void cloudTextChanged(const QString &text);
    void localTextChanged(const QString &text);
    void hintChanged(const QString &text, TStatusTone tone);
    void busyChanged(bool busy);
    // The URL field takes `url` (normalised, or found).
    void localUrlChanged(const QString &url);
    // The certificate field takes the fingerprint as saved ("AB:CD:...").
    void localCertificateChanged(const QString &fingerprint);
    // A check of the local API starts: LocalEncryptionWarning of the address it uses.
    void localEncryptionChanged(const QString &warning);

private:
    void startCheck(bool cloudToo);
    void cloudReplied(quint64 generation, const THttpResult &reply);
    void localReplied(quint64 generation, const THttpResult &reply);
    void finishIfDone();
    void setCloudText(const QString &text);
    void setLocalText(const QString &text);
    void setHint(const QString &text, TStatusTone tone);
    void setBusy();
    void discoveryProgress(int port, int scanned, int total, const QString &address);
    void discoveryFinished(const TLocalApiDiscoveryResult &result, const QString &key, const QString &certificate,
                           int port);
    QDateTime now() const;
    TApiStatusSettings settings() const;

    TCheckApiStatusPorts m_ports;
    TControllerPorts m_messages;
    QString m_cloudText;
    QString m_localText;
    QString m_hint;
    bool m_cloudCompleted = false;
    bool m_localCompleted = false;
    bool m_checking = false;
    bool m_discovering = false;
    bool m_showing = true;
    bool m_lastBusy = false;
    // Replies of an earlier check that come late are dropped.
    quint64 m_generation = 0;
};
