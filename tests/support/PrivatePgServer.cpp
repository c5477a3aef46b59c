/*
 * Runs a PostgreSQL cluster of the test program's own. start() finds the server tools, makes a
 * cluster in a temporary folder with a random superuser password, and starts it on a loopback port
 * that freePort() picks; the connection parameters are filled in only once the server is up. Each
 * tool call goes through run(), which, when the test runs as root, passes the tool to runuser so
 * that it runs as the "postgres" user. The destructor stops the server before the QTemporaryDir
 * member is destroyed, so the folder is removed only after the server has stopped.
 */
#include "support/PrivatePgServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

bool runsAsRoot()
{
    // The effective user decides both the cluster's owner and whether tools are wrapped in
    // runuser.
    return ::geteuid() == 0;
}

// The cluster's owner: the "postgres" user for a test run as root (the server refuses to run as root), else the
// test's own user.
QString ownerName()
{
    if (runsAsRoot())
        return QStringLiteral("postgres");
    // getpwuid may give null, and the owner name is then empty.
    const passwd *pw = ::getpwuid(::geteuid());
    return pw ? QString::fromLocal8Bit(pw->pw_name) : QString();
}

// A port nothing listens on at this moment.
int freePort()
{
    // Binding to port 0 lets the kernel pick an unused port, which getsockname then reads back.
    // The socket is closed before the server binds, and 0 is returned when any step fails, which
    // start() reports as "no free port".
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    if (fd >= 0)
        ::close(fd);
    return port;
}

QString randomPassword()
{
    // Base64url without padding turns 18 bytes into 24 characters, none of which needs quoting in
    // the password file.
    QByteArray bytes(18, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

// The folder of the server's tools: beside pg_config's answer, else the Debian path of the version the terminal
// is built for.
QString toolFolder()
{
    // A fixed folder is tried first; otherwise the folder of whatever pg_ctl the PATH finds, and
    // empty when there is none.
    const QString known = QStringLiteral("/usr/lib/postgresql/15/bin");
    if (QFileInfo::exists(known + QStringLiteral("/pg_ctl")))
        return known;
    const QString pgCtl = QStandardPaths::findExecutable(QStringLiteral("pg_ctl"));
    return pgCtl.isEmpty() ? QString() : QFileInfo(pgCtl).absolutePath();
}

} // namespace

std::unique_ptr<PrivatePgServer> PrivatePgServer::start(QString *why)
{
    // The constructor is private, so std::make_unique cannot reach it.
    std::unique_ptr<PrivatePgServer> server(new PrivatePgServer);
    // On each failure path the half-built server is destroyed; m_started is still false, so its
    // destructor runs no pg_ctl, and the temporary folder goes with it.
    const auto fail = [why](const QString &text) {
        if (why)
            *why = text;
        return nullptr;
    };
    server->m_bin = toolFolder();
    if (server->m_bin.isEmpty())
        return fail(QStringLiteral("the PostgreSQL server tools (initdb, pg_ctl) are not installed"));
    if (!server->m_dir.isValid())
        return fail(QStringLiteral("no folder for a private cluster"));
    const QString owner = ownerName();
    const QString root = server->m_dir.path();
    server->m_data = root + QStringLiteral("/data");
    // The cluster's owner must reach its folder; nobody else gets into the data folder itself.
    if (runsAsRoot()) {
        // Mode 0755 on the folder lets the "postgres" user pass through it once chown has made it
        // the owner.
        QFile(root).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                   QFileDevice::ReadOther | QFileDevice::ExeOther | QFileDevice::ReadGroup |
                                   QFileDevice::ExeGroup);
        // QProcess::execute gives the tool's exit code, or a negative value when chown could not
        // be started or crashed, and any non-zero value fails.
        if (QProcess::execute(QStringLiteral("chown"), {owner, root}) != 0)
            return fail(QStringLiteral("cannot hand %1 to %2").arg(root, owner));
    }

    const QString password = randomPassword();
    const QString passwordFile = root + QStringLiteral("/superuser-password");
    {
        QFile file(passwordFile);
        // The password file is created readable by its owner only.
        if (!file.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
            return fail(QStringLiteral("cannot write %1").arg(passwordFile));
        file.write(password.toLatin1() + '\n');
    }
    // initdb runs as the owner, who must be able to read the file.
    if (runsAsRoot())
        QProcess::execute(QStringLiteral("chown"), {owner, passwordFile});
    // Local socket logins use peer authentication, while TCP logins (the only kind params()
    // describes) need the password. --no-sync skips initdb's flush to disk.
    const QString init = server->run(
        QStringLiteral("initdb"),
        {QStringLiteral("-D"), server->m_data, QStringLiteral("-U"), owner, QStringLiteral("--pwfile=") + passwordFile,
         QStringLiteral("--auth-local=peer"), QStringLiteral("--auth-host=scram-sha-256"), QStringLiteral("-E"),
         QStringLiteral("UTF8"), QStringLiteral("--locale=C.UTF-8"), QStringLiteral("--no-sync")});
    // The file is removed before the result is checked, so the password stays on disk neither on
    // success nor on failure.
    QFile::remove(passwordFile);
    if (!init.isEmpty())
        return fail(QStringLiteral("initdb failed: ") + init);

    const int port = freePort();
    if (port == 0)
        return fail(QStringLiteral("no free port"));
    // The unix socket goes into the private folder rather than the system default. fsync,
    // synchronous_commit and full_page_writes are off to keep disk writes down.
    const QString options = QStringLiteral("-p %1 -c listen_addresses=127.0.0.1 -c unix_socket_directories=%2 "
                                           "-c fsync=off -c synchronous_commit=off -c full_page_writes=off "
                                           "-c max_connections=40")
                                .arg(port)
                                .arg(root);
    // -w with -t 60 waits up to 60 seconds for the server to accept connections; the server log
    // stays in the folder.
    const QString started = server->run(
        QStringLiteral("pg_ctl"), {QStringLiteral("-D"), server->m_data, QStringLiteral("-l"),
                                   root + QStringLiteral("/server.log"), QStringLiteral("-w"), QStringLiteral("-t"),
                                   QStringLiteral("60"), QStringLiteral("-o"), options, QStringLiteral("start")});
    if (!started.isEmpty())
        return fail(QStringLiteral("the private cluster did not start: ") + started);
    server->m_started = true;
    server->m_params.host = QStringLiteral("127.0.0.1");
    server->m_params.port = port;
    server->m_params.user = owner;
    server->m_params.password = password;
    server->m_params.database = QStringLiteral("postgres");
    return server;
}

PrivatePgServer::~PrivatePgServer()
{
    // Immediate mode skips the shutdown checkpoint, since the data folder is removed right after.
    if (m_started)
        run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), m_data, QStringLiteral("-m"), QStringLiteral("immediate"),
                                       QStringLiteral("-w"), QStringLiteral("stop")});
}

QString PrivatePgServer::restart()
{
    // Fast mode rolls back open transactions and disconnects every session instead of waiting for
    // them.
    return run(QStringLiteral("pg_ctl"),
               {QStringLiteral("-D"), m_data, QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"),
                QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("restart")});
}

QString PrivatePgServer::run(const QString &tool, const QStringList &arguments, int timeoutMs) const
{
    QProcess process;
    // Merging stderr into stdout lets one readAll() give all of the tool's messages.
    process.setProcessChannelMode(QProcess::MergedChannels);
    const QString path = m_bin + u'/' + tool;
    if (runsAsRoot())
        process.start(QStringLiteral("runuser"),
                      QStringList{QStringLiteral("-u"), ownerName(), QStringLiteral("--"), path} + arguments);
    else
        process.start(path, arguments);
    // A tool that does not finish in time is killed and reaped, so none is left running; the
    // returned text is never empty in this case.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished();
        return tool + QStringLiteral(" did not finish: ") + QString::fromLocal8Bit(process.readAll());
    }
    // A crash or a non-zero exit counts as failure, and the tool's output is returned trimmed.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QString::fromLocal8Bit(process.readAll()).trimmed();
    return QString();
}
