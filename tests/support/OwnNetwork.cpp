/*
 * Runs the test process inside network and mount namespaces of its own: Enter() re-executes the
 * same program under "unshare -rnm" with a marker variable set, and the copy that finds the marker
 * brings up loopback, puts the given host addresses on it and bind-mounts a hosts file naming
 * them. On success the outer process is replaced, so Enter() must run early; the result is kept in
 * file-level values that Inside(), Unavailable() and SetUpFailed() read.
 */
#include "support/OwnNetwork.h"

#include <QByteArray>
#include <QFile>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace OwnNetwork {
namespace {

const char *const InsideVariable = "PELVORO_OWN_NETWORK";
// Non-empty means not inside a ready namespace; it starts as "not entered" so Inside() stays false
// until Enter() succeeds in the re-executed copy.
QString s_unavailable = QStringLiteral("not entered");
bool s_failed = false;

// Runs a program with its arguments (no shell) and waits; its exit status, or -1 when it could not start.
int run(const std::vector<std::string> &arguments)
{
    std::vector<char *> argv;
    for (const std::string &a : arguments)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    // posix_spawnp searches PATH for argv[0] and hands the child this process's environment.
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> ownCommandLine()
{
    QFile file(QStringLiteral("/proc/self/cmdline"));
    std::vector<std::string> arguments;
    if (!file.open(QIODevice::ReadOnly))
        return arguments;
    const QList<QByteArray> parts = file.readAll().split('\0');
    for (const QByteArray &part : parts)
        arguments.emplace_back(part.toStdString());
    // The text ends with a NUL, which leaves one empty part behind.
    if (!arguments.empty() && arguments.back().empty())
        arguments.pop_back();
    return arguments;
}

// "ip" lives in /usr/sbin, which a user's PATH often lacks.
std::string ipProgram()
{
    for (const char *path : {"/usr/sbin/ip", "/sbin/ip", "/usr/bin/ip", "/bin/ip"}) {
        if (access(path, X_OK) == 0)
            return path;
    }
    return "ip";
}

QString setUpInside(const QList<THost> &hosts)
{
    const std::string ip = ipProgram();
    // Loopback starts down in a new network namespace, so nothing, localhost included, is
    // reachable until this succeeds.
    if (run({ip, "link", "set", "lo", "up"}) != 0)
        return QStringLiteral("\"ip link set lo up\" failed inside the namespace");
    QByteArray table = "127.0.0.1 localhost\n::1 localhost\n";
    for (const THost &host : hosts) {
        // Each address goes on lo as a single-host /32; a host with an empty name gets the address
        // but no hosts line.
        if (run({ip, "addr", "add", host.Address.toStdString() + "/32", "dev", "lo"}) != 0)
            return QStringLiteral("\"ip addr add %1/32 dev lo\" failed inside the namespace").arg(host.Address);
        if (!host.Name.isEmpty())
            table += host.Address.toLatin1() + ' ' + host.Name.toLatin1() + '\n';
    }
    // The namespace's own /etc/hosts, over the system's one in this mount namespace only.
    char folder[] = "/tmp/pelvoro-own-network.XXXXXX";
    if (!mkdtemp(folder))
        return QStringLiteral("no folder for the namespace's hosts file");
    const std::string path = std::string(folder) + "/hosts";
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly) || file.write(table) != table.size())
        return QStringLiteral("the namespace's hosts file could not be written");
    file.close();
    // The result is kept so the temporary file and folder are removed whether or not the mount
    // succeeded.
    const bool mounted = run({"mount", "--bind", path, "/etc/hosts"}) == 0;
    // The mount keeps the file; nothing is left behind in /tmp.
    unlink(path.c_str());
    rmdir(folder);
    if (!mounted)
        return QStringLiteral("\"mount --bind\" of the namespace's hosts file failed");
    return QString();
}

} // namespace

void Enter(const QList<THost> &hosts)
{
    // The re-executed copy finds the variable and only sets up the namespace; an empty
    // s_unavailable then marks success.
    if (qEnvironmentVariable(InsideVariable) == QLatin1String("inside")) {
        const QString failed = setUpInside(hosts);
        s_failed = !failed.isEmpty();
        s_unavailable = failed.isEmpty() ? QString() : QStringLiteral("the test's own network: ") + failed;
        return;
    }
    // Can this user make the namespaces at all (a container may forbid it)?
    if (run({"unshare", "-rnm", "true"}) != 0) {
        s_unavailable = QStringLiteral("this system does not let the test make network namespaces of its own "
                                       "(\"unshare -rnm\" failed)");
        return;
    }
    std::vector<std::string> arguments{"unshare", "-rnm", "--"};
    const std::vector<std::string> own = ownCommandLine();
    if (own.empty()) {
        s_unavailable = QStringLiteral("/proc/self/cmdline could not be read");
        return;
    }
    char exe[4096] = {};
    // readlink does not end its text with a NUL, so the length builds the string; the real
    // executable path replaces argv[0], which may be relative or bare, with argv[0] kept when the
    // link cannot be read.
    const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
    arguments.emplace_back(length > 0 ? std::string(exe, size_t(length)) : own.front());
    // The remaining original arguments follow unchanged, so the copy runs the same tests with the
    // same options.
    arguments.insert(arguments.end(), own.begin() + 1, own.end());
    // Set before execvp so the copy inherits it and takes the inside branch instead of
    // re-executing again.
    setenv(InsideVariable, "inside", 1);
    std::vector<char *> argv;
    for (std::string &a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    // On success execvp does not return: this process becomes the copy, and the lines below run
    // only when unshare could not be started.
    execvp(argv[0], argv.data());
    unsetenv(InsideVariable);
    s_unavailable = QStringLiteral("\"unshare\" could not be started: ") + QString::fromLocal8Bit(std::strerror(errno));
}

bool Inside()
{
    return s_unavailable.isEmpty();
}

QString Unavailable()
{
    return s_unavailable;
}

bool SetUpFailed()
{
    return s_failed;
}

} // namespace OwnNetwork
