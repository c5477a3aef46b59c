/*
 * Runs one update check of the terminal. Start asks the back office how the running version
 * stands. For "Optional" or "Need to Upgrade" it fetches a download address and a SHA-256, prompts
 * through the hooks, then either opens a web page or downloads the package on the thread pool,
 * checks its hash and hands it to an installer or the desktop opener. Each path ends in Finish,
 * which re-enables the owner and lets the terminal carry on, or in CloseTerminal. Worker-thread
 * results come back through queued calls guarded by a QPointer. Detach cuts every hook and cancels
 * a running download, and each callback first checks isActive.
 */
#include "app/PosUpdateUnit.h"

#include "api/CorvaneApiHelpers.h"
#include "api/UpdateDownload.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcPosUpdate, "pelvoro.app.update")

namespace {

const QString CheckFailedText = QStringLiteral("Could not check application version.");
const QString ChecksumMismatchText =
    QStringLiteral("The downloaded file does not match the SHA-256 checksum the back office gave for it; it was "
                   "deleted.");
const QString BadChecksumText =
    QStringLiteral("The back office gave a checksum for the update that is not a SHA-256; nothing was downloaded.");
const QString NoChecksumText =
    QStringLiteral("The back office gave no SHA-256 checksum for the update, so it could not be checked; nothing "
                   "was downloaded.");

// Queues `call` to the main thread; dropped there when the workflow is gone by then.
void toMainThread(const QPointer<TPosUpdateWorkflow> &workflow, std::function<void(TPosUpdateWorkflow &)> call)
{
    QCoreApplication *app = QCoreApplication::instance();
    // Without an application object nothing is queued, and the call is lost.
    if (!app)
        return;
    QMetaObject::invokeMethod(
        app,
        [workflow, call = std::move(call)] {
            // The guard is read on the main thread when the call runs. A workflow deleted after
            // queueing but before running gets nothing.
            if (workflow)
                call(*workflow);
        },
        Qt::QueuedConnection);
}

// The desktop's opener: it picks the software installer for a package and the browser for a page.
int openWithDesktop(const QString &target)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty())
        return 2; // no such program
    return QProcess::startDetached(opener, {target}) ? 0 : 1;
}

bool isSha256Text(const QString &text)
{
    // Exactly 64 hex digits in either case. A prefix, inner spaces or a shorter digest fail;
    // surrounding spaces were already trimmed by the caller.
    static const QRegularExpression hex(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    return hex.match(text).hasMatch();
}

// The folder of the package: created when missing, a real folder of this user, readable by nobody else.
QString prepareFolder(const QString &folder)
{
    // mkpath also succeeds when the folder already exists, so the checks below cover an existing
    // one too.
    if (!QDir().mkpath(folder))
        return QStringLiteral("The folder \"%1\" could not be created.").arg(folder);
    const QFileInfo info(folder);
    // The link check comes first because a link to a folder elsewhere would also pass isDir.
    if (info.isSymLink() || !info.isDir())
        return QStringLiteral("\"%1\" is not a folder.").arg(folder);
    if (info.ownerId() != uint(::geteuid()))
        return QStringLiteral("The folder \"%1\" belongs to another user.").arg(folder);
    // Owner read, write and search only. A folder that cannot be restricted refuses the download.
    if (!QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return QStringLiteral("The folder \"%1\" could not be made private.").arg(folder);
    return QString();
}

} // namespace

// ---- The download's observer ---------------------------------------------------------------------------

TPosUpdateDownloadObserver::TPosUpdateDownloadObserver(TProgress progress, std::function<qint64()> tick)
    : m_progress(std::move(progress)), m_tick(std::move(tick))
{
    // The default clock counts milliseconds from construction. A supplied tick lets the throttle
    // run on another time source.
    if (!m_tick) {
        auto clock = std::make_shared<QElapsedTimer>();
        clock->start();
        m_tick = [clock] { return clock->elapsed(); };
    }
}

void TPosUpdateDownloadObserver::ReceiveData(qint64 contentLength, qint64 readCount, bool &abort)
{
    // Always left false here; cancelling goes through the job's flag instead.
    abort = false;
    const qint64 now = m_tick();
    const bool completes = contentLength > 0 && readCount >= contentLength;
    // Reports at most once per 100 ms, except the first call and the completing one. For example,
    // with reports at 0 and 150, a call at 220 is skipped (70 ms later), a call at 250 reports,
    // and the chunk that reaches contentLength always reports.
    if (!completes && m_reported && now - m_lastReport < 100)
        return;
    m_reported = true;
    m_lastReport = now;
    if (m_progress)
        m_progress(readCount, contentLength > 0 ? contentLength : -1);
}

// ---- The workflow ----------------------------------------------------------------------------------------

struct TPosUpdateWorkflow::TDownloadJob {
    // Set on the main thread by Detach and read by the download on the worker thread, hence
    // atomic.
    std::atomic<bool> cancelled{false};
};

TPosUpdateWorkflow::TPosUpdateWorkflow(TPosUpdateHooks hooks, QString DisplayName, QString DefaultInstallerName,
                                       QString AppID, QObject *parent)
    : QObject(parent), m_hooks(std::move(hooks)), m_displayName(std::move(DisplayName)),
      m_defaultInstallerName(std::move(DefaultInstallerName)), m_appId(std::move(AppID))
{}

TPosUpdateWorkflow::~TPosUpdateWorkflow()
{
    // A workflow destroyed mid-download cancels the transfer and drops every hook.
    Detach();
}

std::shared_ptr<TPosUpdateWorkflow> NewPosUpdateWorkflow(TPosUpdateHooks hooks, const QString &DisplayName,
                                                         const QString &DefaultInstallerName, const QString &AppID)
{
    return std::make_shared<TPosUpdateWorkflow>(std::move(hooks), DisplayName, DefaultInstallerName, AppID);
}

QString TPosUpdateWorkflow::RunningVersion()
{
    const QStringList parts = QStringLiteral(PELVORO_VERSION).split(QLatin1Char('.'));
    if (parts.size() != 3)
        return QString();
    QStringList numbers;
    for (const QString &part : parts) {
        bool ok = false;
        const int n = part.toInt(&ok);
        if (!ok || n < 0)
            return QString();
        numbers << QString::number(n);
    }
    return numbers.join(QLatin1Char('.')) + QLatin1Char('.') + QString::number(PELVORO_BUILD);
}

bool TPosUpdateWorkflow::IsPackageAddress(const QString &address, const QString &installerName)
{
    // With an installer name that has no suffix, no address counts as a package, and every address
    // goes the web-page way.
    const QString suffix = QFileInfo(installerName).suffix();
    if (suffix.isEmpty())
        return false;
    const QString path = address.section(QLatin1Char('?'), 0, 0).trimmed();
    return path.endsWith(QLatin1Char('.') + suffix, Qt::CaseInsensitive);
}

QString TPosUpdateWorkflow::PackageFileName(const QString &address)
{
    const QString path = address.section(QLatin1Char('?'), 0, 0).section(QLatin1Char('#'), 0, 0).trimmed();
    // The segment is cut while still encoded: an encoded "/" belongs to the name and must be seen there.
    return QUrl::fromPercentEncoding(path.section(QLatin1Char('/'), -1).toUtf8());
}

bool TPosUpdateWorkflow::IsPlainFileName(const QString &name)
{
    // Refuses empty, ".", "..", any slash or backslash, and control characters.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return std::none_of(name.cbegin(), name.cend(),
                        [](QChar c) { return c == u'/' || c == u'\\' || c.category() == QChar::Other_Control; });
}

// Uses steps of 1024 with one decimal: 1023 gives "1023 bytes", 1536 gives "1.5 KB" and 5242880
// gives "5.0 MB".
QString TPosUpdateWorkflow::SizeText(qint64 bytes)
{
    constexpr double KiB = 1024.0;
    if (bytes < 1024)
        return QStringLiteral("%1 bytes").arg(bytes);
    if (bytes < 1024 * 1024)
        return QString::number(double(bytes) / KiB, 'f', 1) + QStringLiteral(" KB");
    if (bytes < qint64(1024) * 1024 * 1024)
        return QString::number(double(bytes) / (KiB * KiB), 'f', 1) + QStringLiteral(" MB");
    return QString::number(double(bytes) / (KiB * KiB * KiB), 'f', 1) + QStringLiteral(" GB");
}

QString TPosUpdateWorkflow::ProgressDetail(qint64 read, qint64 total)
{
    if (total > 0)
        return QStringLiteral("%1 of %2").arg(SizeText(read), SizeText(total));
    return SizeText(read) + QStringLiteral(" downloaded");
}

int TPosUpdateWorkflow::ProgressPercent(qint64 read, qint64 total)
{
    if (total <= 0)
        return 0;
    // Rounds to the nearest percent and clamps: 1 of 3 gives 33, and reading past the total still
    // gives 100.
    return std::clamp(int(qRound64(double(read) * 100.0 / double(total))), 0, 100);
}

QString TPosUpdateWorkflow::InstallerPath() const
{
    QString folder = m_hooks.UpdatesFolder;
    // Without a configured folder, the package goes to "Updates" under the application's local
    // data location.
    if (folder.isEmpty())
        folder = QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) + QStringLiteral("/Updates");
    // A fixed name of our own, never one the server chose.
    return QDir(folder).filePath(QFileInfo(m_defaultInstallerName).fileName());
}

int TPosUpdateWorkflow::open(const QString &target)
{
    // A supplied opener must follow the same codes, with 0 meaning started.
    return m_hooks.Open ? m_hooks.Open(target) : openWithDesktop(target);
}

void TPosUpdateWorkflow::Start()
{
    if (m_started)
        return;
    // Marked started before the activity check, so a second Start never runs, even after an
    // inactive first one.
    m_started = true;
    if (!isActive())
        return;
    const QString version = m_hooks.LocalVersion ? m_hooks.LocalVersion() : RunningVersion();
    // An unreadable version ends the check quietly, without asking the back office.
    if (version.isEmpty()) {
        qCInfo(lcPosUpdate) << "the program's version cannot be read; no update check";
        Finish();
        return;
    }
    // Only a throw while setting up the request lands here. An answer of the back office arrives
    // as a Code in versionChecked.
    try {
        TCorvaneApi::GetCodeDescriptionAsync(
            QStringLiteral("Licencing/CheckApplicationVersion"),
            {{QStringLiteral("App_ID"), m_appId}, {QStringLiteral("Local_Version"), version}},
            QStringLiteral("Could not check application version"), this,
            [this](const QString &Code, const QString &Description, const THttpResult &) {
                versionChecked(Code, Description);
            });
    } catch (const std::exception &e) {
        failurePath(CheckFailedText + LineBreak + QString::fromLocal8Bit(e.what()));
    }
}

void TPosUpdateWorkflow::versionChecked(const QString &Code, const QString &Description)
{
    if (!isActive())
        return;
    qCInfo(lcPosUpdate).noquote() << "version check:" << Code;
    // "OK" means up to date. Any code other than the three listed becomes a failure message
    // showing the code and its description.
    if (Code == QLatin1String("OK")) {
        Finish();
    } else if (Code == QLatin1String("Optional")) {
        m_mandatory = false;
        fetchDownloadAddress(Description);
    } else if (Code == QLatin1String("Need to Upgrade")) {
        // A required update locks the owner before the address is fetched, so the window stays
        // unusable until the update is settled.
        m_mandatory = true;
        lockOwner();
        fetchDownloadAddress(Description);
    } else {
        failurePath(CheckFailedText + LineBreak + QStringLiteral("Response: ") + Code + LineBreak + Description);
    }
}

void TPosUpdateWorkflow::fetchDownloadAddress(const QString &message)
{
    TApiHttp::Shared()->GetAsyncInterpreted(
        QStringLiteral("Licencing/GetApplicationDownloadURL"), {{QStringLiteral("App_ID"), m_appId}}, this,
        [this, message](const THttpResult &result) -> std::function<void()> {
            // Both fields are read from the reply here; the returned closure then does the work on
            // the workflow.
            const QString address =
                TCorvaneApi::InterpretStringField(result, QStringLiteral("URL"), QString()).trimmed();
            const QString sha256 =
                TCorvaneApi::InterpretStringField(result, QStringLiteral("SHA256"), QString()).trimmed();
            return [this, message, address, sha256] {
                if (!isActive())
                    return;
                // The back office's address wins. Without one, the station's page is offered with
                // no checksum, which only works if it is a web page: a page ending like a package
                // is refused by startDownload for lacking a checksum.
                if (!address.isEmpty()) {
                    offerUpdate(message, address, sha256);
                    return;
                }
                const QString page = m_hooks.DownloadPage.trimmed();
                if (page.isEmpty()) {
                    failurePath(QStringLiteral("Could not start the %1 update.").arg(m_displayName) + LineBreak +
                                QStringLiteral("The back office named no download address, and no update download "
                                               "page is set for this station."));
                    return;
                }
                offerUpdate(message, page, QString());
            };
        });
}

void TPosUpdateWorkflow::offerUpdate(const QString &message, const QString &address, const QString &sha256)
{
    const QPointer<TPosUpdateWorkflow> self(this);
    // Without a Prompt hook the answer counts as no.
    const bool accepted = m_hooks.Prompt && m_hooks.Prompt(message, m_mandatory);
    // The prompt waits for the user: the window may have let go of the workflow meanwhile.
    if (!self || !isActive())
        return;
    if (!accepted) {
        // Refusing a required update closes the terminal; refusing an optional one only ends the
        // check.
        if (m_mandatory)
            CloseTerminal();
        else
            Finish();
        return;
    }
    // Locks for an optional update too. For a required one it is already locked, and lockOwner
    // returns early.
    lockOwner();
    if (IsPackageAddress(address, m_defaultInstallerName)) {
        startDownload(address, sha256);
        return;
    }
    const QUrl page(address, QUrl::StrictMode);
    const QString scheme = page.scheme().toLower();
    // Only an absolute http or https address with a host is handed to the opener.
    if (!page.isValid() || page.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        failurePath(QStringLiteral("Could not start the %1 update.").arg(m_displayName) + LineBreak +
                    QStringLiteral("The download address \"%1\" is not a web page.")
                        .arg(UpdateDownload::PrintableAddress(address)));
        return;
    }
    const int code = open(page.toString(QUrl::FullyEncoded));
    if (!self || !isActive())
        return;
    // Once the page is open, the terminal closes so the update can be installed from the browser.
    if (code == 0)
        CloseTerminal();
    else
        failurePath(QStringLiteral("Could not open the update download page. Error code: %1").arg(code));
}

void TPosUpdateWorkflow::startDownload(const QString &address, const QString &sha256)
{
    const QString downloadFailed =
        QStringLiteral("Could not download the %1 update.").arg(m_displayName) + LineBreak + LineBreak;
    const QUrl url(address, QUrl::StrictMode);
    // The checks run in order: the address, then a checksum present and well formed, then the file
    // name, then the folder. The name is only checked and never used for saving, since the file
    // goes to InstallerPath.
    if (const QString refusal = UpdateDownload::AddressRefusal(address); !refusal.isEmpty()) {
        failurePath(downloadFailed + refusal);
        return;
    }
    // Fail closed: a package that cannot be checked is not fetched at all.
    if (sha256.isEmpty()) {
        failurePath(downloadFailed + NoChecksumText);
        return;
    }
    if (!isSha256Text(sha256)) {
        failurePath(downloadFailed + BadChecksumText);
        return;
    }
    if (const QString name = PackageFileName(address); !IsPlainFileName(name)) {
        failurePath(downloadFailed +
                    QStringLiteral("The update's file name \"%1\" holds a path; nothing was downloaded.").arg(name));
        return;
    }
    const QString file = InstallerPath();
    if (const QString error = prepareFolder(QFileInfo(file).absolutePath()); !error.isEmpty()) {
        failurePath(downloadFailed + error);
        return;
    }
    if (m_hooks.CreateProgress)
        m_progress = m_hooks.CreateProgress(QFileInfo(file).fileName());

    auto job = std::make_shared<TDownloadJob>();
    m_job = job;
    const QPointer<TPosUpdateWorkflow> self(this);
    // Lowercased so it compares with toHex, which yields lowercase digits.
    const QByteArray expected = sha256.toLatin1().toLower();
    qCInfo(lcPosUpdate).noquote() << "downloading the update from" << url.host() << "into" << file;
    // Everything is captured by value. The workflow itself is never touched on the worker thread;
    // only its guard travels back through toMainThread.
    QThreadPool::globalInstance()->start([job, url, file, expected, self] {
        QString error;
        {
            QSaveFile out(file);
            // Without direct writing, the target file appears only at commit. A failed or
            // cancelled download never leaves a half-written package in its place.
            out.setDirectWriteFallback(false);
            if (!out.open(QIODevice::WriteOnly)) {
                error = QStringLiteral("The update could not be saved: ") + out.errorString();
            } else {
                // Readable and writable by the owner only, like the folder.
                out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                QCryptographicHash hash(QCryptographicHash::Sha256);
                // Progress is throttled on the worker thread before crossing threads, so the main
                // thread gets about ten updates a second at most.
                TPosUpdateDownloadObserver observer([self](qint64 read, qint64 total) {
                    toMainThread(self, [read, total](TPosUpdateWorkflow &w) { w.downloadProgress(read, total); });
                });
                const TUpdateDownloadResult result = UpdateDownload::Download(
                    url,
                    [&](const char *data, qint64 size) {
                        hash.addData(QByteArrayView(data, size));
                        // Each chunk is hashed and written. The result tells the download whether
                        // every byte reached the file.
                        return out.write(data, size) == size;
                    },
                    [&](qint64 read, qint64 total) {
                        bool abort = false;
                        // The observer takes the total first and the count read second.
                        observer.ReceiveData(total, read, abort);
                    },
                    &job->cancelled);
                error = result.error;
                // The hash is compared only after a download without error.
                if (error.isEmpty() && hash.result().toHex() != expected)
                    error = ChecksumMismatchText;
                if (error.isEmpty() && !out.commit())
                    error = QStringLiteral("The update could not be saved: ") + out.errorString();
                // Drops the temporary file, so nothing of a failed or mismatched download stays on
                // disk.
                if (!error.isEmpty())
                    out.cancelWriting(); // nothing of a failed download stays on the disk
            }
        }
        // The outcome is always queued, error or not, and is dropped if the workflow is gone by
        // then.
        toMainThread(self, [error, file](TPosUpdateWorkflow &w) { w.downloadDone(error, file); });
    });
}

void TPosUpdateWorkflow::downloadProgress(qint64 read, qint64 total)
{
    if (!isActive() || !m_progress)
        return;
    m_progress->setProgress(ProgressPercent(read, total), ProgressDetail(read, total));
}

void TPosUpdateWorkflow::downloadDone(const QString &error, const QString &file)
{
    // The job is forgotten before the activity check, so a detached workflow keeps no finished
    // job.
    m_job.reset();
    if (!isActive())
        return;
    m_progress.reset();
    if (!error.isEmpty()) {
        qCWarning(lcPosUpdate).noquote() << "the update download failed:" << error;
        failurePath(QStringLiteral("Could not download the %1 update.").arg(m_displayName) + LineBreak + LineBreak +
                    error);
        return;
    }
    // An empty hook command falls back to the default. If that is empty too, the file is opened
    // with the desktop opener instead.
    const QStringList command = m_hooks.InstallCommand.isEmpty() ? DefaultInstallCommand() : m_hooks.InstallCommand;
    if (!command.isEmpty()) {
        // The installer takes a file by its own path only: none through a link (a home folder reached by one).
        const QString ownPath = QFileInfo(file).canonicalFilePath();
        // canonicalFilePath is empty when the file does not exist, and then the plain path is
        // used.
        install(command, ownPath.isEmpty() ? file : ownPath);
        return;
    }
    const QPointer<TPosUpdateWorkflow> self(this);
    const int code = open(file);
    if (!self || !isActive())
        return;
    if (code == 0)
        CloseTerminal();
    else
        failurePath(QStringLiteral("The update was downloaded, but the installer could not be launched. Error code: %1")
                        .arg(code));
}

QStringList TPosUpdateWorkflow::DefaultInstallCommand()
{
    // Both the helper beside the executable and pkexec must exist, otherwise there is no install
    // command.
    const QString helper = QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("install-update"));
    const QString pkexec = QStandardPaths::findExecutable(QStringLiteral("pkexec"));
    if (pkexec.isEmpty() || !QFileInfo(helper).isExecutable())
        return {};
    return {pkexec, helper};
}

void TPosUpdateWorkflow::install(const QStringList &command, const QString &file)
{
    // The window stays up, the owner locked, while the package is installed: the terminal closes only once it is.
    if (m_hooks.CreateProgress)
        m_progress = m_hooks.CreateProgress(QFileInfo(file).fileName());
    if (m_progress)
        m_progress->setProgress(100, QStringLiteral("Installing the update..."));
    // Not a child of the workflow: an installer that is running when the window lets go of the workflow is left to
    // finish (it is never cut off in the middle), and the process object goes when it ends.
    auto *process = new QProcess();
    process->setProgram(command.first());
    process->setArguments(command.mid(1) << file);
    process->setProcessChannelMode(QProcess::MergedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    // Deletes itself when it ends or fails to start, independent of the workflow.
    connect(process, &QProcess::finished, process, &QObject::deleteLater);
    connect(process, &QProcess::errorOccurred, process, [process](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            process->deleteLater();
    });
    // A child of the workflow, so it also goes when the workflow does.
    auto *deadline = new QTimer(this);
    deadline->setSingleShot(true);
    const QPointer<TPosUpdateWorkflow> self(this);
    // Shared by the three endings so that only the first of finished, failed-to-start or timeout
    // counts. The codes are -1 for no start, -2 for time out and -3 for an abnormal stop.
    auto ended = std::make_shared<bool>(false);
    auto finish = [self, deadline, ended](int code, const QString &output) {
        if (*ended)
            return;
        *ended = true;
        deadline->deleteLater();
        if (self)
            self->installDone(code, output);
    };
    connect(process, &QProcess::finished, this, [process, finish](int exitCode, QProcess::ExitStatus status) {
        const QString output = QString::fromLocal8Bit(process->readAll()).trimmed();
        if (status == QProcess::NormalExit)
            finish(exitCode, output);
        else
            finish(-3, output + QStringLiteral("\nThe installer stopped abnormally."));
    });
    connect(process, &QProcess::errorOccurred, this, [process, finish](QProcess::ProcessError error) {
        if (error == QProcess::FailedToStart)
            finish(-1, process->errorString());
    });
    connect(deadline, &QTimer::timeout, this, [finish, timeout = m_hooks.InstallTimeoutMs] {
        // The message gives whole minutes; for example, 600000 ms reads "10 minutes".
        finish(-2, QStringLiteral("The installer did not end within %1 minutes.").arg(timeout / 60000));
    });
    qCInfo(lcPosUpdate).noquote() << "handing the update to" << command.join(QLatin1Char(' '));
    // The timer only reports; the installer keeps running past it.
    deadline->start(m_hooks.InstallTimeoutMs);
    process->start();
}

void TPosUpdateWorkflow::installDone(int code, const QString &output)
{
    if (!isActive())
        return;
    m_progress.reset();
    if (code == 0) {
        qCInfo(lcPosUpdate) << "the update was installed";
        CloseTerminal();
        return;
    }
    qCWarning(lcPosUpdate).noquote() << "the installer ended with" << code << ":" << output;
    // -1 means the installer never started, and the output then holds the process's error text.
    if (code == -1) {
        failurePath(QStringLiteral("The update was downloaded, but the installer could not be launched. Error code: %1")
                        .arg(code) +
                    LineBreak + output);
        return;
    }
    // The installer's last words say why (apt's refusal, polkit's "Not authorized").
    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Keeps the last three non-empty lines: of five lines, lines three to five are shown.
    const QString tail = lines.mid(std::max<qsizetype>(0, lines.size() - 3)).join(LineBreak);
    failurePath(QStringLiteral("The update was downloaded, but it could not be installed. Error code: %1").arg(code) +
                (tail.isEmpty() ? QString() : LineBreak + LineBreak + tail));
}

void TPosUpdateWorkflow::failurePath(const QString &message)
{
    const QPointer<TPosUpdateWorkflow> self(this);
    // The message is shown only while active. The hook may show a modal box during which the
    // workflow is detached or deleted, hence the second check.
    if (isActive()) {
        m_progress.reset();
        if (m_hooks.Message)
            m_hooks.Message(message);
    }
    if (!self || !isActive())
        return;
    // Nothing was handed over: closing would leave the outlet without a terminal, and a required update would
    // close it again at every start. The terminal carries on with the version it has.
    if (m_mandatory)
        qCWarning(lcPosUpdate) << "a required update could not be installed; the terminal carries on";
    Finish();
}

void TPosUpdateWorkflow::lockOwner()
{
    if (m_ownerLocked || !m_hooks.SetOwnerEnabled)
        return;
    // Remembers whether the owner was enabled, so Finish restores that state rather than enabling
    // it blindly. Without an OwnerEnabled hook, enabled is assumed.
    m_ownerWasEnabled = m_hooks.OwnerEnabled ? m_hooks.OwnerEnabled() : true;
    m_ownerLocked = true;
    m_hooks.SetOwnerEnabled(false);
}

void TPosUpdateWorkflow::Finish()
{
    m_progress.reset();
    if (m_ownerLocked && m_hooks.SetOwnerEnabled)
        m_hooks.SetOwnerEnabled(m_ownerWasEnabled);
    m_ownerLocked = false;
    m_finished = true;
    // The hook is copied before emitting, because a slot of ended may detach the workflow, which
    // clears m_hooks.
    const std::function<void()> finished = m_hooks.OnFinished;
    Q_EMIT ended();
    if (finished)
        finished();
}

void TPosUpdateWorkflow::CloseTerminal()
{
    m_progress.reset();
    // The owner is not re-enabled here; it stays locked as the terminal closes.
    m_finished = true;
    const std::function<void()> close = m_hooks.Close;
    Q_EMIT ended();
    // The close may take the window, and with it this workflow, along.
    if (close)
        close();
}

void TPosUpdateWorkflow::Detach()
{
    m_progress.reset();
    if (m_job) {
        m_job->cancelled.store(true);
        m_job.reset();
    }
    // Every callback is cleared so no later step reaches the window. Detach neither emits ended
    // nor restores the owner.
    m_hooks.Prompt = nullptr;
    m_hooks.Close = nullptr;
    m_hooks.OnFinished = nullptr;
    m_hooks.Message = nullptr;
    m_hooks.OwnerEnabled = nullptr;
    m_hooks.SetOwnerEnabled = nullptr;
    m_hooks.CreateProgress = nullptr;
    m_hooks.Open = nullptr;
    m_attached = false;
    m_finished = true;
}
