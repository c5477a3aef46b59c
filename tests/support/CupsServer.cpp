/*
 * Runs a private cupsd for tests. The constructor checks that the daemon is installed and lays out
 * a temporary server root with configuration, shell backends, two paper driver files and a blank
 * PDF. It then points libcups and any child CUPS commands at that socket, starts cupsd and polls
 * the socket until it answers; on any failure it leaves error() set and no process. The queue
 * methods drive the server through the CUPS command-line tools via run(), which records each
 * failure in m_error. Backends drop each printed job into the jobs folder, which jobs(),
 * waitForJobs() and forgetJobs() read and clear, while hold() and release() freeze and thaw the
 * daemon with signals.
 */
#include "support/CupsServer.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QThread>
#include <csignal>
#include <cups/cups.h>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// These are fixed system locations. available() needs the daemon here and cups-exec under the
// library folder, and the constructor links that folder's daemon and notifier subfolders into the
// private ServerBin.
const QString CupsDaemon = QStringLiteral("/usr/sbin/cupsd");
const QString CupsLibrary = QStringLiteral("/usr/lib/cups");

// Writes every job to <folder>/<queue>-<job id>.job, with its title, copies and options in a .info beside it. As
// pelvoroslow:<seconds>:<folder> it is a printer that takes that long over each job first.
const char *const CaptureBackend = R"(#!/bin/sh
if [ $# -eq 0 ]; then
    echo 'direct pelvorojob "Unknown" "Job capture"'
    exit 0
fi
dir=${DEVICE_URI#*:}
case "$DEVICE_URI" in
pelvoroslow:*) sleep "${dir%%:*}"; dir=${dir#*:} ;;
esac
name="$dir/${PRINTER}-$1"
if [ -n "$6" ]; then cat "$6" > "$name.tmp" || exit 1; else cat > "$name.tmp" || exit 1; fi
printf '%s\n%s\n%s\n' "$3" "$4" "$5" > "$name.info"
mv "$name.tmp" "$name.job"
exit 0
)";

// A printer out of paper: it says so and the print system stops the queue (CUPS_BACKEND_STOP).
const char *const FaultBackend = R"(#!/bin/sh
if [ $# -eq 0 ]; then
    exit 0
fi
cat > /dev/null
echo "STATE: +media-empty-error" >&2
echo "ERROR: Out of paper" >&2
exit 4
)";

// A printer whose cable came out: the backend says so and stops the queue, with no reason keyword of its own.
const char *const UnpluggedBackend = R"(#!/bin/sh
if [ $# -eq 0 ]; then
    exit 0
fi
cat > /dev/null
echo "ERROR: cable unplugged" >&2
exit 4
)";

// A driver file that only names the paper: the PDF goes to the device as it is.
QByteArray paperPpd(const QByteArray &model, const QByteArray &size, double widthPt, double heightPt, double marginPt)
{
    // This is the page size in points with one decimal each, so 226.8 by 841.9 gives "226.8 841.9"
    // for both PageSize and PaperDimension.
    const QByteArray dims = QByteArray::number(widthPt, 'f', 1) + ' ' + QByteArray::number(heightPt, 'f', 1);
    // The imageable area is left, bottom, right, top: only side margins and the full height. For
    // the roll this is "8.5 0 218.3 841.9".
    const QByteArray area = QByteArray::number(marginPt, 'f', 1) + " 0 " +
                            QByteArray::number(widthPt - marginPt, 'f', 1) + ' ' + QByteArray::number(heightPt, 'f', 1);
    // A cupsFilter with cost 0 and program "-" passes application/pdf through without filtering,
    // so the backend receives the document exactly as submitted. The single size is the default
    // for every paper keyword.
    return "*PPD-Adobe: \"4.3\"\n*FormatVersion: \"4.3\"\n*FileVersion: \"1.0\"\n*LanguageVersion: English\n"
           "*LanguageEncoding: ISOLatin1\n*PCFileName: \"PELVORO.PPD\"\n*Manufacturer: \"Test\"\n*Product: \"(" +
           model + ")\"\n*ModelName: \"" + model + "\"\n*ShortNickName: \"" + model + "\"\n*NickName: \"" + model +
           "\"\n*PSVersion: \"(3010.000) 0\"\n*LanguageLevel: \"3\"\n*ColorDevice: False\n*DefaultColorSpace: Gray\n"
           "*FileSystem: False\n*Throughput: \"1\"\n*LandscapeOrientation: Plus90\n*TTRasterizer: Type42\n"
           "*cupsFilter: \"application/pdf 0 -\"\n"
           "*OpenUI *PageSize/Media Size: PickOne\n*OrderDependency: 10 AnySetup *PageSize\n*DefaultPageSize: " +
           size + "\n*PageSize " + size + ": \"<</PageSize[" + dims + "]>>setpagedevice\"\n*CloseUI: *PageSize\n" +
           "*OpenUI *PageRegion: PickOne\n*OrderDependency: 10 AnySetup *PageRegion\n*DefaultPageRegion: " + size +
           "\n*PageRegion " + size + ": \"<</PageSize[" + dims + "]>>setpagedevice\"\n*CloseUI: *PageRegion\n" +
           "*DefaultImageableArea: " + size + "\n*ImageableArea " + size + ": \"" + area + "\"\n" +
           "*DefaultPaperDimension: " + size + "\n*PaperDimension " + size + ": \"" + dims + "\"\n";
}

// Existing files are truncated. A failed open, a short write or a failed chmod returns false.
bool writeFile(const QString &path, const QByteArray &data, QFileDevice::Permissions permissions)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data) != data.size())
        return false;
    file.close();
    return file.setPermissions(permissions);
}

// Falls back to the numeric uid when there is no passwd entry, so cups-files.conf still gets a
// User value.
QString userName()
{
    const passwd *pw = getpwuid(getuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString::number(getuid());
}

// Falls back to the numeric gid when the group has no entry, for the Group and SystemGroup lines.
QString groupName()
{
    const group *gr = getgrgid(getgid());
    return gr ? QString::fromLocal8Bit(gr->gr_name) : QString::number(getgid());
}

// Returns an empty string if the tool does not finish within 30 s. Otherwise it returns stdout
// whatever the exit code, and stderr is not read.
QString runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000))
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// Non-PDF data gives an empty string. The output file "-" makes pdftotext write to stdout, where
// runTool collects it.
QString TCapturedJob::text() const
{
    if (!isPdf())
        return QString();
    return runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), Path, QStringLiteral("-")});
}

QList<QSizeF> TCapturedJob::pageSizesMm() const
{
    QList<QSizeF> sizes;
    if (!isPdf())
        return sizes;
    // The page range 1 to 100000 makes pdfinfo print one "Page N size" line per page instead of
    // only the first page's size.
    const QString info = runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                                             QStringLiteral("-l"), QStringLiteral("100000"), Path});
    static const QRegularExpression page(QStringLiteral("Page\\s+\\d+\\s+size:\\s+([0-9.]+) x ([0-9.]+) pts"));
    for (auto it = page.globalMatch(info); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        // Converts points to millimetres as pt * 25.4 / 72, so 595.3 pt becomes about 210.0 mm.
        sizes << QSizeF(match.captured(1).toDouble() * 25.4 / 72, match.captured(2).toDouble() * 25.4 / 72);
    }
    return sizes;
}

// This static check works without a server. *why is written only when the check fails.
bool TCupsServer::available(QString *why)
{
    if (QFileInfo(CupsDaemon).isExecutable() && QFileInfo(CupsLibrary + QStringLiteral("/daemon/cups-exec")).exists())
        return true;
    if (why)
        *why = QStringLiteral("cupsd is not installed (the package cups-daemon)");
    return false;
}

// QTemporaryDir replaces the XXXXXX template with a unique name. Each early return below leaves
// m_error set and m_cupsd null, so isRunning() stays false.
TCupsServer::TCupsServer() : m_dir(QDir::tempPath() + QStringLiteral("/pelvoro-cups-XXXXXX"))
{
    if (!available(&m_error))
        return;
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder for cupsd");
        return;
    }
    const QDir base(m_dir.path());
    // This layout mirrors cups-files.conf below: bin is ServerBin, spool and spool/temp hold
    // requests and temporaries, and log, cache and state hold the daemon's files. jobs receives
    // captured output and ppd holds the driver files.
    for (const char *sub : {"bin/backend", "spool/temp", "log", "cache", "state", "jobs", "ppd"})
        base.mkpath(QString::fromLatin1(sub));
    // The daemon's helpers come from the system; the backends are ours. As root the print system runs a backend
    // as root only when no one else may read it.
    const bool root = getuid() == 0;
    // Scripts get mode 0700 as root and 0755 otherwise. Plain files get 0644.
    const QFileDevice::Permissions script =
        root ? QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
             : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                   QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    constexpr QFileDevice::Permissions plain =
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    // ServerBin is this folder's bin, so the system's daemon helpers and notifiers are reached
    // through symlinks. bin/backend holds only the fixture's scripts.
    QFile::link(CupsLibrary + QStringLiteral("/daemon"), base.filePath(QStringLiteral("bin/daemon")));
    QFile::link(CupsLibrary + QStringLiteral("/notifier"), base.filePath(QStringLiteral("bin/notifier")));
    // A Unix socket path inside the temporary folder. cupsd listens on it and httpConnect2 later
    // connects by the same name.
    const QString sock = socketPath();
    const QString b = base.path();
    // The open policy without authentication lets lpadmin and the other tools manage queues
    // without credentials. PreserveJobHistory keeps finished jobs recorded, while their spool
    // files are dropped.
    const QByteArray cupsdConf = "Listen " + sock.toUtf8() +
                                 "\nBrowsing Off\nLogLevel info\nMaxLogSize 0\nWebInterface No\n"
                                 "DefaultAuthType None\nPreserveJobHistory Yes\nPreserveJobFiles No\n"
                                 "<Policy default>\n<Limit All>\nOrder Allow,Deny\nAllow all\n</Limit>\n</Policy>\n";
    // %1 is the server root. As root, User and Group become lp and SystemGroup becomes root.
    // Otherwise all three use the test's own user and group, so a non-root cupsd runs everything
    // as the invoking user.
    const QByteArray filesConf =
        QStringLiteral("ServerRoot %1\nStateDir %1/state\nCacheDir %1/cache\n"
                       "DataDir /usr/share/cups\nServerBin %1/bin\nRequestRoot %1/spool\n"
                       "TempDir %1/spool/temp\nAccessLog %1/log/access_log\n"
                       "ErrorLog %1/log/error_log\nPageLog %1/log/page_log\n"
                       "Printcap %1/printcap\nUser %2\nGroup %3\nSystemGroup %4\n")
            .arg(b, root ? QStringLiteral("lp") : userName(), root ? QStringLiteral("lp") : groupName(),
                 root ? QStringLiteral("root") : groupName())
            .toUtf8();
    // Stops at the first failed write. pelvoroslow reuses the capture script, which recognises the
    // slow URI by its DEVICE_URI prefix. The roll driver is 226.8 by 841.9 pt (about 80 by 297 mm)
    // with 8.5 pt margins, and A4 is 595.3 by 841.9 pt with 12 pt margins.
    if (!writeFile(base.filePath(QStringLiteral("cupsd.conf")), cupsdConf, plain) ||
        !writeFile(base.filePath(QStringLiteral("cups-files.conf")), filesConf, plain) ||
        !writeFile(base.filePath(QStringLiteral("bin/backend/pelvorojob")), CaptureBackend, script) ||
        !writeFile(base.filePath(QStringLiteral("bin/backend/pelvorofault")), FaultBackend, script) ||
        !writeFile(base.filePath(QStringLiteral("bin/backend/pelvorounplugged")), UnpluggedBackend, script) ||
        !writeFile(base.filePath(QStringLiteral("bin/backend/pelvoroslow")), CaptureBackend, script) ||
        !writeFile(base.filePath(QStringLiteral("ppd/roll80.ppd")),
                   paperPpd("Pelvoro Test Roll 80", "X80MMY297MM", 226.8, 841.9, 8.5), plain) ||
        !writeFile(base.filePath(QStringLiteral("ppd/a4.ppd")), paperPpd("Pelvoro Test A4", "A4", 595.3, 841.9, 12.0),
                   plain) ||
        !writeFile(base.filePath(QStringLiteral("blank.pdf")), "%PDF-1.4\n%%EOF\n", plain)) {
        m_error = QStringLiteral("the configuration of cupsd could not be written in %1").arg(b);
        return;
    }
    // As root, cupsd-files.conf names lp as the user, so that account must exist before the daemon
    // starts.
    if (root && getpwnam("lp") == nullptr) {
        m_error = QStringLiteral("the account \"lp\" that cupsd runs its helpers as is missing");
        return;
    }

    // This process and the commands it starts print on the private server, whatever the system has.
    qputenv("CUPS_SERVER", sock.toUtf8());
    // lp and related commands would take LPDEST or PRINTER as their default destination, so both
    // are cleared and the server default set by setDefault() applies.
    qunsetenv("LPDEST");
    qunsetenv("PRINTER");
    // The environment variable reaches child processes started from now on, while cupsSetServer
    // redirects libcups calls made in this process.
    cupsSetServer(sock.toUtf8().constData());

    m_cupsd = std::make_unique<QProcess>();
    m_cupsd->setProcessChannelMode(QProcess::MergedChannels);
    m_cupsd->setStandardOutputFile(base.filePath(QStringLiteral("log/cupsd.out")));
    // -f keeps cupsd in the foreground, so this QProcess owns the daemon itself and its pid is the
    // one hold() and release() signal. -c and -s name the two generated files.
    m_cupsd->start(CupsDaemon, {QStringLiteral("-f"), QStringLiteral("-c"), base.filePath(QStringLiteral("cupsd.conf")),
                                QStringLiteral("-s"), base.filePath(QStringLiteral("cups-files.conf"))});
    if (!m_cupsd->waitForStarted(10000)) {
        m_error = QStringLiteral("cupsd did not start: %1").arg(m_cupsd->errorString());
        m_cupsd.reset();
        return;
    }
    // Tries to connect every 20 ms for up to 15 s, with a 1 s connect timeout per try. The first
    // connection that succeeds means cupsd accepts requests, and a daemon that has exited ends the
    // loop early.
    const QDeadlineTimer ready(15000);
    while (!ready.hasExpired()) {
        if (m_cupsd->state() != QProcess::Running)
            break;
        if (http_t *http = httpConnect2(sock.toUtf8().constData(), ippPort(), nullptr, AF_UNSPEC,
                                        HTTP_ENCRYPTION_IF_REQUESTED, 1, 1000, nullptr)) {
            httpClose(http);
            return;
        }
        QThread::msleep(20);
    }
    // On a timeout or early exit, m_error gets the last 2000 bytes of cupsd's error log. The
    // daemon is then killed and dropped, so isRunning() reports false.
    QFile log(base.filePath(QStringLiteral("log/error_log")));
    log.open(QIODevice::ReadOnly);
    m_error = QStringLiteral("cupsd did not answer on %1: %2").arg(sock, QString::fromUtf8(log.readAll().right(2000)));
    m_cupsd->kill();
    m_cupsd->waitForFinished(5000);
    m_cupsd.reset();
}

TCupsServer::~TCupsServer()
{
    if (!m_cupsd)
        return;
    // A stopped daemon cannot act on SIGTERM, so a held server is continued first. terminate()
    // gets 10 s before kill() is used.
    release();
    m_cupsd->terminate();
    if (!m_cupsd->waitForFinished(10000)) {
        m_cupsd->kill();
        m_cupsd->waitForFinished(5000);
    }
}

bool TCupsServer::isRunning() const
{
    return m_cupsd && m_cupsd->state() == QProcess::Running;
}

// Computed from m_dir on every call, which is why the constructor can use it before cupsd exists.
QString TCupsServer::socketPath() const
{
    return QDir(m_dir.path()).filePath(QStringLiteral("cups.sock"));
}

// Blocks for up to 30 s and kills the child on timeout. *output is filled even when the command
// then fails. A failure sets m_error to the command line plus its trimmed stderr, and success
// leaves m_error untouched.
bool TCupsServer::run(const QString &program, const QStringList &arguments, QString *output)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        m_error = QStringLiteral("%1 %2 did not finish").arg(program, arguments.join(u' '));
        return false;
    }
    if (output)
        *output = QString::fromUtf8(process.readAllStandardOutput());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        m_error = QStringLiteral("%1 %2 failed: %3")
                      .arg(program, arguments.join(u' '), QString::fromUtf8(process.readAllStandardError()).trimmed());
        return false;
    }
    return true;
}

bool TCupsServer::addQueue(const QString &name, TPaper paper)
{
    // -E enables the queue and makes it accept jobs. The URI scheme selects the pelvorojob
    // backend, and the part after the colon is the jobs folder the script writes into.
    QStringList arguments = {QStringLiteral("-p"), name, QStringLiteral("-E"), QStringLiteral("-v"),
                             QStringLiteral("pelvorojob:") + QDir(m_dir.path()).filePath(QStringLiteral("jobs"))};
    // With Unknown no driver file is given, so the queue is raw. Any paper other than Roll80
    // selects the A4 file.
    if (paper != TPaper::Unknown)
        arguments << QStringLiteral("-P")
                  << QDir(m_dir.path())
                         .filePath(paper == TPaper::Roll80 ? QStringLiteral("ppd/roll80.ppd")
                                                           : QStringLiteral("ppd/a4.ppd"));
    return run(QStringLiteral("lpadmin"), arguments);
}

bool TCupsServer::removeQueue(const QString &name)
{
    return run(QStringLiteral("lpadmin"), {QStringLiteral("-x"), name});
}

bool TCupsServer::reject(const QString &name)
{
    return run(QStringLiteral("cupsreject"), {name});
}

bool TCupsServer::accept(const QString &name)
{
    return run(QStringLiteral("cupsaccept"), {name});
}

bool TCupsServer::pause(const QString &name)
{
    return run(QStringLiteral("cupsdisable"), {name});
}

bool TCupsServer::resume(const QString &name)
{
    // fault(), unplug() and slowDown() replace the device URI, so the capture device is restored
    // before the queue is enabled again.
    if (!run(QStringLiteral("lpadmin"),
             {QStringLiteral("-p"), name, QStringLiteral("-v"),
              QStringLiteral("pelvorojob:") + QDir(m_dir.path()).filePath(QStringLiteral("jobs"))}))
        return false;
    return run(QStringLiteral("cupsenable"), {name});
}

bool TCupsServer::slowDown(const QString &name, int seconds)
{
    // With seconds = 3 the URI is "pelvoroslow:3:<root>/jobs". The script sleeps for the field
    // before the second colon and writes to the remainder.
    return run(
        QStringLiteral("lpadmin"),
        {QStringLiteral("-p"), name, QStringLiteral("-v"),
         QStringLiteral("pelvoroslow:%1:%2").arg(seconds).arg(QDir(m_dir.path()).filePath(QStringLiteral("jobs")))});
}

bool TCupsServer::holdNewJobs(const QString &name)
{
    // Sets the queue's default job-hold-until value, which is what makes jobs submitted afterwards
    // wait.
    return run(QStringLiteral("lpadmin"),
               {QStringLiteral("-p"), name, QStringLiteral("-o"), QStringLiteral("job-hold-until-default=indefinite")});
}

bool TCupsServer::setDefault(const QString &name)
{
    return run(QStringLiteral("lpadmin"), {QStringLiteral("-d"), name});
}

// Runs lpstat -p every 50 ms for up to 15 s and looks for word as a substring, for example
// "disabled". On timeout the last lpstat output is included in the message.
bool TCupsServer::waitForState(const QString &name, const QString &word)
{
    const QDeadlineTimer until(15000);
    QString output;
    while (!until.hasExpired()) {
        if (run(QStringLiteral("lpstat"), {QStringLiteral("-p"), name}, &output) && output.contains(word))
            return true;
        QThread::msleep(50);
    }
    m_error = QStringLiteral("the queue %1 did not become \"%2\": %3").arg(name, word, output);
    return false;
}

bool TCupsServer::fault(const QString &name)
{
    // One job on a device out of paper stops the queue with the printer's reason; the job is taken away again.
    if (!run(QStringLiteral("lpadmin"),
             {QStringLiteral("-p"), name, QStringLiteral("-v"), QStringLiteral("pelvorofault:/")}))
        return false;
    // The blank PDF reaches the fault backend, which exits with 4 and so stops the queue. Once the
    // queue shows as disabled, cancel -a removes the job so it cannot print after resume()
    // restores the device.
    if (!run(QStringLiteral("lp"),
             {QStringLiteral("-d"), name, QDir(m_dir.path()).filePath(QStringLiteral("blank.pdf"))}))
        return false;
    if (!waitForState(name, QStringLiteral("disabled")))
        return false;
    return run(QStringLiteral("cancel"), {QStringLiteral("-a"), name});
}

bool TCupsServer::unplug(const QString &name, bool stopNow)
{
    // One job on a printer whose cable is out stops the queue with the printer's own words; the job goes again.
    if (!run(QStringLiteral("lpadmin"),
             {QStringLiteral("-p"), name, QStringLiteral("-v"), QStringLiteral("pelvorounplugged:/")}))
        return false;
    // With stopNow false only the device changes, and the queue stops when its next job reaches
    // the backend.
    if (!stopNow)
        return true;
    if (!run(QStringLiteral("lp"),
             {QStringLiteral("-d"), name, QDir(m_dir.path()).filePath(QStringLiteral("blank.pdf"))}))
        return false;
    if (!waitForState(name, QStringLiteral("disabled")))
        return false;
    return run(QStringLiteral("cancel"), {QStringLiteral("-a"), name});
}

bool TCupsServer::hold()
{
    // SIGSTOP freezes cupsd, so connections to its socket are still accepted but get no answer.
    // m_held tells release() and the destructor to send SIGCONT.
    if (!isRunning() || ::kill(pid_t(m_cupsd->processId()), SIGSTOP) != 0)
        return false;
    m_held = true;
    return true;
}

bool TCupsServer::release()
{
    // Releasing a server that is not held succeeds without sending a signal.
    if (!m_held)
        return true;
    if (!m_cupsd || ::kill(pid_t(m_cupsd->processId()), SIGCONT) != 0)
        return false;
    m_held = false;
    return true;
}

QList<TCapturedJob> TCupsServer::jobs(const QString &queue) const
{
    const QDir folder(QDir(m_dir.path()).filePath(QStringLiteral("jobs")));
    QList<TCapturedJob> found;
    const QString prefix = queue + u'-';
    for (const QString &file : folder.entryList({queue + QStringLiteral("-*.job")}, QDir::Files)) {
        bool ok = false;
        // The id sits between "queue-" and the four characters of ".job", so "q-12.job" yields 12.
        // A name such as "q-a-3.job" matched for queue q is skipped, because "a-3" is not a
        // number.
        const int id = file.mid(prefix.size(), file.size() - prefix.size() - 4).toInt(&ok);
        if (!ok)
            continue;
        TCapturedJob job;
        job.Queue = queue;
        job.Id = id;
        job.Path = folder.filePath(file);
        QFile data(job.Path);
        if (data.open(QIODevice::ReadOnly))
            job.Data = data.readAll();
        QFile info(folder.filePath(prefix + QString::number(id) + QStringLiteral(".info")));
        if (info.open(QIODevice::ReadOnly)) {
            // The three lines come from the backend's $3, $4 and $5: title, copies and options in
            // the CUPS backend calling convention. If the .info file is missing, those fields keep
            // their defaults.
            const QStringList lines = QString::fromUtf8(info.readAll()).split(u'\n');
            job.Title = lines.value(0);
            job.Copies = lines.value(1).toInt();
            job.Options = lines.value(2);
        }
        found << job;
    }
    // Directory listing order is by name, which puts "q-10" before "q-9". Sorting by the numeric
    // id restores 9 before 10.
    std::sort(found.begin(), found.end(), [](const TCapturedJob &a, const TCapturedJob &b) { return a.Id < b.Id; });
    return found;
}

QList<TCapturedJob> TCupsServer::waitForJobs(const QString &queue, int count) const
{
    // The event loop runs meanwhile: what prints the jobs may need it (the spooler's answers, a print dialog).
    QList<TCapturedJob> found = jobs(queue);
    (void)QTest::qWaitFor(
        [&] {
            // Rescans the folder on each poll. After 15 s the last scan is returned even if it
            // holds fewer than count jobs, so callers check the size.
            found = jobs(queue);
            return found.size() >= count;
        },
        15000);
    return found;
}

void TCupsServer::forgetJobs(const QString &queue)
{
    const QDir folder(QDir(m_dir.path()).filePath(QStringLiteral("jobs")));
    // The pattern queue-* removes both .job and .info files, so a queue recreated under the same
    // name finds no earlier captures.
    for (const QString &file : folder.entryList({queue + QStringLiteral("-*")}, QDir::Files))
        QFile::remove(folder.filePath(file));
}

QStringList TCupsServer::pendingJobs(const QString &queue) const
{
    // Each non-empty line of lpstat -o is one job still waiting. The list is empty when lpstat
    // prints nothing or runs past 30 s.
    const QString output = runTool(QStringLiteral("lpstat"), {QStringLiteral("-o"), queue});
    return output.split(u'\n', Qt::SkipEmptyParts);
}
