// The self-update: asks the back office for a newer version, offers it, downloads the package and hands it to the
// desktop's installer.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

// The update check the main window starts once per run and detaches on restart and at its destruction.
class IPosUpdateWorkflow
{
public:
    virtual ~IPosUpdateWorkflow() = default;
    // Runs once; later calls do nothing.
    virtual void Start() = 0;
    // From now on nothing pending does anything: the progress window goes, a running download is abandoned
    // (its partial file discarded) and the window is never called again.
    virtual void Detach() = 0;
};

// Asks whether to update, with the back office's message; true when the user chose "Upgrade".
using TPosUpdatePrompt = std::function<bool(const QString &Msg, bool Required)>;

// The progress window of a download: freed when the download ends.
class IPosUpdateProgress
{
public:
    virtual ~IPosUpdateProgress() = default;
    // The bar in percent (0..100) and the detail line under it.
    virtual void setProgress(int percent, const QString &detail) = 0;
};

// What the workflow reaches outside itself; the main window fills it, tests replace each part.
struct TPosUpdateHooks {
    TPosUpdatePrompt Prompt;
    // Logs out and closes the terminal.
    std::function<void()> Close;
    // Called when the workflow finishes without closing the terminal; may be empty.
    std::function<void()> OnFinished;
    // One plain message box.
    std::function<void(const QString &text)> Message;
    // The owner window's enabled state, kept while an update is required or downloading.
    std::function<bool()> OwnerEnabled;
    std::function<void(bool enabled)> SetOwnerEnabled;
    // Shows the progress window for the file; freeing it closes it. Empty: no window.
    std::function<std::unique_ptr<IPosUpdateProgress>(const QString &fileName)> CreateProgress;
    // Hands a web page (or, with no installer command, a downloaded package) to the desktop, which picks the
    // browser (or the software installer). Returns 0 when it was handed over, else an error code. Empty: xdg-open
    // with the target as its only argument.
    std::function<int(const QString &target)> Open;
    // The installer of a downloaded package: the program and its first arguments, the package's path goes last.
    // It installs the package and ends with 0; the workflow waits for it, then closes the terminal. Empty:
    // DefaultInstallCommand(); when that is empty too, the package goes to Open.
    QStringList InstallCommand;
    // The longest the installer may take before it counts as failed (it then goes on by itself).
    int InstallTimeoutMs = 15 * 60 * 1000;
    // The running program's version as "major.minor.release.build"; empty when it cannot be read (the check
    // is then skipped). Empty function: the program's own.
    std::function<QString()> LocalVersion;
    // The owner-only folder the package is saved in. Empty: "Updates" in the program's data folder.
    QString UpdatesFolder;
    // The station's update download page, opened when the back office names no download address. Empty: none
    // is set, and such an update is refused with a message saying so.
    QString DownloadPage;
};

// Reports a download's progress at most once per 100 ms of the tick source, except that the report
// completing an announced length always passes.
class TPosUpdateDownloadObserver
{
public:
    using TProgress = std::function<void(qint64 read, qint64 total)>;
    // No tick source: a monotonic clock in milliseconds.
    explicit TPosUpdateDownloadObserver(TProgress progress, std::function<qint64()> tick = {});
    // The download's data event: `contentLength` is -1 (or 0) when the server announced none.
    void ReceiveData(qint64 contentLength, qint64 readCount, bool &abort);

private:
    TProgress m_progress;
    std::function<qint64()> m_tick;
    qint64 m_lastReport = 0;
    bool m_reported = false;
};

// The conversation of Start: the version check ("OK", "Optional", "Need to Upgrade"), the download
// address, the prompt, then the package or the web page, and finally the close. The terminal closes only when
// it handed the package to the installer or the page to the browser, or when the user declined a required
// update ("Exit"); an update that fails or is refused lets it carry on, required or not, since closing then
// would only repeat at every start. A package is downloaded only with the SHA-256 the back office gives for
// it, from an address whose file name is a plain name, and kept only when it arrived whole with that
// checksum; it is saved under a fixed name in an owner-only folder (a refused or partial download never
// stays) and never run: the installer gets it (on a station, the package's own "install-update" through pkexec,
// which installs only the terminal's package; elsewhere the desktop's installer, which asks and authenticates).
class TPosUpdateWorkflow : public QObject, public IPosUpdateWorkflow
{
    Q_OBJECT
public:
    static inline const QString LineBreak = QStringLiteral("\r\n");

    TPosUpdateWorkflow(TPosUpdateHooks hooks, QString DisplayName, QString DefaultInstallerName, QString AppID,
                       QObject *parent = nullptr);
    ~TPosUpdateWorkflow() override;

    void Start() override;
    void Detach() override;

    bool isActive() const { return m_attached && !m_finished; }
    bool isFinished() const { return m_finished; }
    bool isMandatory() const { return m_mandatory; }
    // Where the package is saved.
    QString InstallerPath() const;

    // The program's own version, "5.0.0.0"; empty when the version text is not three numbers.
    static QString RunningVersion();
    // An address for the package (rather than a web page): cut at its first "?" and trimmed, it ends with
    // the installer name's suffix (".deb"), letters in any case.
    static bool IsPackageAddress(const QString &address, const QString &installerName);
    // The file name a package address ends in (the last segment before any "?", percent-decoding undone), and
    // whether it is a plain name: not "." or "..", no "/" or "\" and no control character.
    static QString PackageFileName(const QString &address);
    static bool IsPlainFileName(const QString &name);
    // The installer of the installed program: pkexec running "install-update" beside the executable, which installs
    // the terminal's own package as root (a polkit rule lets the station's group do so without a password). Empty
    // when either is missing (a build tree): the package then goes to the desktop.
    static QStringList DefaultInstallCommand();
    // "512 bytes", "1.5 KB", "2.0 MB", "1.1 GB" (units of 1024).
    static QString SizeText(qint64 bytes);
    // "1.0 MB of 2.0 MB", or "1.5 KB downloaded" without a total.
    static QString ProgressDetail(qint64 read, qint64 total);
    static int ProgressPercent(qint64 read, qint64 total);

Q_SIGNALS:
    // The workflow finished or closed the terminal (for tests and logs).
    void ended();

private:
    struct TDownloadJob;

    void versionChecked(const QString &Code, const QString &Description);
    void fetchDownloadAddress(const QString &message);
    void offerUpdate(const QString &message, const QString &address, const QString &sha256);
    void startDownload(const QString &address, const QString &sha256);
    void downloadProgress(qint64 read, qint64 total);
    void downloadDone(const QString &error, const QString &file);
    void install(const QStringList &command, const QString &file);
    void installDone(int code, const QString &output);
    void failurePath(const QString &message);
    void lockOwner();
    void Finish();
    void CloseTerminal();
    int open(const QString &target);

    TPosUpdateHooks m_hooks;
    QString m_displayName;
    QString m_defaultInstallerName;
    QString m_appId;
    bool m_attached = true;
    bool m_started = false;
    bool m_finished = false;
    bool m_mandatory = false;
    bool m_ownerLocked = false;
    bool m_ownerWasEnabled = true;
    std::unique_ptr<IPosUpdateProgress> m_progress;
    std::shared_ptr<TDownloadJob> m_job;
};

// A new workflow with these hooks and names.
std::shared_ptr<TPosUpdateWorkflow> NewPosUpdateWorkflow(TPosUpdateHooks hooks, const QString &DisplayName,
                                                         const QString &DefaultInstallerName, const QString &AppID);
