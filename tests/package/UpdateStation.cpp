/*
 * Builds disposable update stations for the package tests and reports what a sandboxed run did in
 * them. Each station is a tree under one temporary folder, holding a trust policy and keyring, a
 * list of installed packages, a user line and a link to a local repository. The constructor makes
 * a private GnuPG home with two signing keys, and their fingerprints later choose the signer and
 * name the trust folders. Packages come from build, sign and changeAfterSigning, station puts them
 * into a tree, run executes the sandbox program there and after reads back what it recorded. When
 * the constructor fails it leaves a message in m_error, and later calls rely on the keys it made.
 */
#include "UpdateStation.h"

#include "support/SourceTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace {

// Result of one child process; exitCode stays -1 when the program did not start, timed out or
// crashed, so any check against 0 treats all three as failure.
struct TRun {
    int exitCode = -1;
    QByteArray output;
};

// Merges stdout and stderr into one buffer and gives the child the null device as stdin, so a tool
// that asks for input reads end-of-file instead of blocking. An empty environment means the child
// inherits this process's environment. The default timeout of 300000 ms is five minutes.
TRun runProgram(const QString &program, const QStringList &arguments, const QProcessEnvironment &environment = {},
                const QString &folder = QString(), int timeoutMs = 300000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (!environment.isEmpty())
        process.setProcessEnvironment(environment);
    if (!folder.isEmpty())
        process.setWorkingDirectory(folder);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    TRun result;
    if (!process.waitForStarted(10000)) {
        result.output = process.errorString().toUtf8();
        return result;
    }
    // On timeout the child is killed and given 10 s to exit; the output is prefixed with "timed
    // out:" and exitCode stays -1.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(10000);
        result.output = "timed out: " + process.readAll();
        return result;
    }
    // A crash is not a normal exit, so it maps to -1 rather than to whatever exitCode() reports.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = process.readAll();
    return result;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // Counts as success only if every byte was written; a short write returns false.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file yields an empty array, which callers treat as absent.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList linesOf(const QString &path)
{
    // Empty parts are skipped, so a trailing newline adds no blank line.
    return QString::fromUtf8(readFile(path)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

TUpdateStation::TUpdateStation()
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return;
    }
    // Others (the caller the helper is asked for) find their files below it.
    QFile::setPermissions(m_dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                            QFileDevice::ExeGroup | QFileDevice::ExeOther);
    // The GnuPG home is owner-only, as gpg expects of its home folder.
    QDir().mkpath(m_dir.filePath(QStringLiteral("gnupg")));
    QFile::setPermissions(m_dir.filePath(QStringLiteral("gnupg")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Index 0 is the vendor key and index 1 the stranger; sign() and station() both depend on this
    // order.
    const char *names[] = {"Corvane Pelvoro test vendor <vendor@example.invalid>",
                           "A stranger <stranger@example.invalid>"};
    for (int key = 0; key < 2; ++key) {
        QByteArray listed;
        // Signing-only ed25519 keys that expire after one day; gpg() supplies an empty passphrase,
        // so generation never prompts.
        if (!gpg({QStringLiteral("--quick-gen-key"), QString::fromLatin1(names[key]), QStringLiteral("ed25519"),
                  QStringLiteral("sign"), QStringLiteral("1d")}) ||
            !gpg({QStringLiteral("--with-colons"), QStringLiteral("--list-keys"), QString::fromLatin1(names[key])},
                 &listed)) {
            m_error = QStringLiteral("gpg could not make a key");
            return;
        }
        // In the colon listing the fpr record's empty fields come before the fingerprint, and the
        // pattern takes the first such record, which belongs to the first key listed.
        const QRegularExpressionMatch fpr =
            QRegularExpression(QStringLiteral("^fpr:+([0-9A-F]{40}):"), QRegularExpression::MultilineOption)
                .match(QString::fromLatin1(listed));
        if (!fpr.hasMatch()) {
            m_error = QStringLiteral("no fingerprint in: ") + QString::fromLatin1(listed);
            return;
        }
        m_fingerprint[key] = fpr.captured(1);
    }
}

// Stops the gpg daemons started for this GnuPG home, so they do not keep running once the station
// folder is gone.
TUpdateStation::~TUpdateStation()
{
    if (!m_dir.isValid())
        return;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GNUPGHOME"), m_dir.filePath(QStringLiteral("gnupg")));
    runProgram(QStringLiteral("gpgconf"), {QStringLiteral("--kill"), QStringLiteral("all")}, environment, QString(),
               30000);
}

// Runs gpg in batch mode against the private home, with loopback pinentry and an empty passphrase
// so nothing prompts. The merged output goes to output when asked for and is logged on failure;
// returns true only on exit code 0.
bool TUpdateStation::gpg(const QStringList &arguments, QByteArray *output)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GNUPGHOME"), m_dir.filePath(QStringLiteral("gnupg")));
    const TRun made =
        runProgram(QStringLiteral("gpg"),
                   QStringList{QStringLiteral("--batch"), QStringLiteral("--quiet"), QStringLiteral("--pinentry-mode"),
                               QStringLiteral("loopback"), QStringLiteral("--passphrase"), QString()} +
                       arguments,
                   environment, QString(), 60000);
    if (output)
        *output = made.output;
    if (made.exitCode != 0)
        qWarning().noquote() << "gpg" << arguments.join(QLatin1Char(' ')) << "failed:" << made.output;
    return made.exitCode == 0;
}

// Returns an empty string when stations can run here, otherwise the first reason they cannot: not
// root, a missing tool found through command -v, or a trial unshare with private mount, network
// and pid namespaces that fails.
QString TUpdateStation::unavailable()
{
    if (::geteuid() != 0)
        return QStringLiteral("a station of the test's own needs root (a private mount namespace, a second user)");
    for (const char *tool : {"unshare", "debsig-verify", "debsigs", "gpg", "dpkg-scanpackages", "ar"})
        if (runProgram(QStringLiteral("sh"),
                       {QStringLiteral("-c"), QStringLiteral("command -v ") + QLatin1String(tool)})
                .exitCode != 0)
            return QStringLiteral("%1 is not installed").arg(QLatin1String(tool));
    const TRun probe = runProgram(QStringLiteral("unshare"),
                                  {QStringLiteral("--mount"), QStringLiteral("--net"), QStringLiteral("--pid"),
                                   QStringLiteral("--fork"), QStringLiteral("--mount-proc"),
                                   QStringLiteral("--propagation"), QStringLiteral("private"), QStringLiteral("true")});
    if (probe.exitCode != 0)
        return QStringLiteral("no private namespace here: ") + QString::fromLocal8Bit(probe.output);
    return QString();
}

// The first number from 61000 upward that is neither a user id nor a group id. It is computed once
// per process, so every station in a run gets the same id.
int TUpdateStation::tillUserId()
{
    static const int id = [] {
        int candidate = 61000;
        while (::getpwuid(uid_t(candidate)) || ::getgrgid(gid_t(candidate)))
            ++candidate;
        return candidate;
    }();
    return id;
}

QString TUpdateStation::sandboxProgram()
{
    return SourceTreePath(QStringLiteral("tests/package/station-sandbox"));
}

// fields holds "Name: value" lines that replace a default in place or are appended after the five
// default fields, in the order given. Only the first colon splits, so "Depends: a (>= 1:2)" keeps
// "a (>= 1:2)" as its value. With "Version: 10.0\nDepends: foo", Version changes in place and
// Depends becomes the sixth field.
bool TUpdateStation::build(const QString &deb, const QString &fields)
{
    QStringList order{QStringLiteral("Package"), QStringLiteral("Version"), QStringLiteral("Architecture"),
                      QStringLiteral("Maintainer"), QStringLiteral("Description")};
    QMap<QString, QString> values{{QStringLiteral("Package"), QStringLiteral("corvane-pelvoro")},
                                  {QStringLiteral("Version"), QStringLiteral("9.9.9")},
                                  {QStringLiteral("Architecture"), QStringLiteral("all")},
                                  {QStringLiteral("Maintainer"), QStringLiteral("Test <test@example.invalid>")},
                                  {QStringLiteral("Description"), QStringLiteral("an update for the tests")}};
    for (const QString &line : fields.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString name = line.section(QLatin1Char(':'), 0, 0).trimmed();
        if (!values.contains(name))
            order << name;
        values[name] = line.section(QLatin1Char(':'), 1).trimmed();
    }
    QByteArray control;
    for (const QString &name : order)
        control += (name + QStringLiteral(": ") + values.value(name) + QLatin1Char('\n')).toUtf8();
    const QString tree = deb + QStringLiteral(".tree");
    // A leftover tree from an earlier build is removed first, so no stray files end up in the
    // package.
    QDir(tree).removeRecursively();
    if (!QDir().mkpath(tree + QStringLiteral("/DEBIAN")) ||
        !writeFile(tree + QStringLiteral("/DEBIAN/control"), control))
        return false;
    const TRun made =
        runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("--root-owner-group"), QStringLiteral("-Zgzip"),
                                                QStringLiteral("--build"), tree, deb});
    QDir(tree).removeRecursively();
    if (made.exitCode != 0)
        qWarning().noquote() << "dpkg-deb could not build" << deb << ":" << made.output;
    return made.exitCode == 0;
}

// Adds an origin signature made with the vendor's or the stranger's key, picked by fingerprint,
// and run with the private GnuPG home.
bool TUpdateStation::sign(const QString &deb, TSigner signer)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("GNUPGHOME"), m_dir.filePath(QStringLiteral("gnupg")));
    const TRun signed_ =
        runProgram(QStringLiteral("debsigs"),
                   {QStringLiteral("--sign=origin"),
                    QStringLiteral("--default-key=") + m_fingerprint[signer == TSigner::Vendor ? 0 : 1], deb},
                   environment);
    if (signed_.exitCode != 0)
        qWarning().noquote() << "debsigs could not sign" << deb << ":" << signed_.output;
    return signed_.exitCode == 0;
}

// Extracts the _gpgorigin member, rebuilds the package from the old control fields plus an
// executable postinst script, then appends the old signature with ar q. The result carries a
// valid-looking signature over contents it was not made for.
bool TUpdateStation::changeAfterSigning(const QString &deb)
{
    // The signature taken from the package, put under another package of the same fields with a maintainer script.
    const QString folder = deb + QStringLiteral(".parts");
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    // ar runs in the parts folder, so the extracted member lands there and the later ar q finds it
    // by its bare name.
    if (runProgram(QStringLiteral("ar"), {QStringLiteral("x"), deb, QStringLiteral("_gpgorigin")}, {}, folder)
            .exitCode != 0)
        return false;
    const TRun fields = runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), deb});
    const QString tree = folder + QStringLiteral("/tree");
    QDir().mkpath(tree + QStringLiteral("/DEBIAN"));
    if (!writeFile(tree + QStringLiteral("/DEBIAN/control"), fields.output) ||
        !writeFile(tree + QStringLiteral("/DEBIAN/postinst"), "#!/bin/sh\necho changed after signing\n") ||
        !QFile::setPermissions(tree + QStringLiteral("/DEBIAN/postinst"),
                               QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                   QFileDevice::ReadGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                   QFileDevice::ExeOther))
        return false;
    // The old archive is deleted first, so the rebuilt package starts fresh and ar q appends the
    // signature to it.
    QFile::remove(deb);
    const bool made =
        runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("--root-owner-group"), QStringLiteral("-Zgzip"),
                                                QStringLiteral("--build"), tree, deb})
                .exitCode == 0 &&
        runProgram(QStringLiteral("ar"), {QStringLiteral("q"), deb, QStringLiteral("_gpgorigin")}, {}, folder)
                .exitCode == 0;
    QDir(folder).removeRecursively();
    return made;
}

// Each call makes a new numbered tree, for example station-1, then station-2. Trust folders are
// named after the vendor fingerprint, and the policy is the shipped template with @FINGERPRINT@
// replaced. The exported keyring is kept in m_keyring and each control stanza in m_controls, so
// repeated stations do not call gpg or dpkg-deb again. Returns an empty string on any failure, and
// otherwise the station root, with its tmp folder in *temporary when asked.
QString TUpdateStation::station(const QStringList &installed, const QStringList &offered, QString *temporary)
{
    const QString root = m_dir.filePath(QStringLiteral("station-%1").arg(++m_stations));
    const QString policies = root + QStringLiteral("/trust/policies/") + m_fingerprint[0];
    const QString keyrings = root + QStringLiteral("/trust/keyrings/") + m_fingerprint[0];
    for (const QString &folder : {policies, keyrings, root + QStringLiteral("/tmp")})
        QDir().mkpath(folder);
    // The trust the package ships for the vendor's key: its policy (the package's own template) and its keyring.
    QByteArray policy = readFile(SourceTreePath(QStringLiteral("packaging/update/corvane-pelvoro.pol.in")));
    policy.replace("@FINGERPRINT@", m_fingerprint[0].toLatin1());
    if (m_keyring.isEmpty() && !gpg({QStringLiteral("--export"), m_fingerprint[0]}, &m_keyring))
        return QString();
    if (policy.isEmpty() || m_keyring.isEmpty() ||
        !writeFile(policies + QStringLiteral("/corvane-pelvoro.pol"), policy) ||
        !writeFile(keyrings + QStringLiteral("/corvane-pelvoro.gpg"), m_keyring))
        return QString();

    QByteArray status;
    for (const QString &deb : installed) {
        QByteArray &control = m_controls[deb];
        if (control.isEmpty()) {
            const TRun fields = runProgram(QStringLiteral("dpkg-deb"), {QStringLiteral("--field"), deb});
            if (fields.exitCode != 0)
                return QString();
            control = fields.output;
            // Adds the Status field that a dpkg status entry needs; it relies on some field, such
            // as Package, coming before Version.
            control.replace("\nVersion:", "\nStatus: install ok installed\nVersion:");
        }
        // Status-file entries are separated by one blank line.
        status += control.trimmed() + "\n\n";
    }
    if (!writeFile(root + QStringLiteral("/installed"), status) ||
        !writeFile(root + QStringLiteral("/user"),
                   QStringLiteral("%1 %2\n").arg(tillUser()).arg(tillUserId()).toUtf8()))
        return QString();

    // Stations offered the same list of packages in the same order share one repository folder.
    const QString key = offered.join(QLatin1Char('|'));
    QString &repository = m_repositories[key];
    if (repository.isEmpty()) {
        // The map already holds the new empty entry, so the first repository is repository-1.
        const QString folder = m_dir.filePath(QStringLiteral("repository-%1").arg(m_repositories.size()));
        QDir().mkpath(folder);
        for (const QString &deb : offered)
            QFile::copy(deb, folder + QLatin1Char('/') + QFileInfo(deb).fileName());
        const TRun index =
            runProgram(QStringLiteral("sh"),
                       {QStringLiteral("-c"), QStringLiteral("dpkg-scanpackages --multiversion . /dev/null >Packages")},
                       {}, folder);
        if (index.exitCode != 0) {
            qWarning().noquote() << "dpkg-scanpackages:" << index.output;
            // The empty cache entry is dropped, so a later call with the same list tries again
            // instead of linking an empty path.
            m_repositories.remove(key);
            return QString();
        }
        repository = folder;
    }
    // A symbolic link; it fails if repo already exists.
    if (!QFile::link(repository, root + QStringLiteral("/repo")))
        return QString();
    if (temporary)
        *temporary = root + QStringLiteral("/tmp");
    return root;
}

// The sandbox gets the station, then env with the VAR=value entries and the command, so the
// command runs with those variables. after() gathers the files the run left, and the exit code and
// text output are then placed over its result.
TStationRun TUpdateStation::run(const QString &station, const QStringList &environment, const QStringList &command)
{
    const TRun ran = runProgram(sandboxProgram(), QStringList{station, QStringLiteral("env")} + environment + command);
    TStationRun result = after(station);
    result.exitCode = ran.exitCode;
    result.output = QString::fromUtf8(ran.output);
    return result;
}

// Reads back what the sandbox recorded: installed packages, file reads and leftovers in tmp.
TStationRun TUpdateStation::after(const QString &station)
{
    TStationRun result;
    for (const QString &line : linesOf(station + QStringLiteral("/after"))) {
        const QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // A line such as "corvane-pelvoro 9.9.9 ii" becomes "corvane-pelvoro 9.9.9"; lines with
        // any other third field are skipped.
        if (parts.size() >= 3 && parts.at(2) == QLatin1String("ii"))
            result.installed << parts.at(0) + QLatin1Char(' ') + parts.at(1);
    }
    // Reads by dpkg are apt's install, after every check passed; the others are the helper's.
    for (const QString &line : linesOf(station + QStringLiteral("/reads"))) {
        QStringList parts = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Only six-field lines count; the second field, the program name, is removed before the
        // rest is stored.
        if (parts.size() == 6 && parts.at(1) != QLatin1String("dpkg")) {
            parts.removeAt(1);
            result.reads << parts.join(QLatin1Char(' '));
        }
    }
    // Lists every entry left in the station's tmp folder, recursively and including hidden ones.
    QDirIterator it(station + QStringLiteral("/tmp"), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        result.leftBehind << it.next();
    return result;
}
