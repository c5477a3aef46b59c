// The outlet database as docs/deployment.md sets it up, on clusters of Debian's own PostgreSQL 15 that the test makes
// (pg_createcluster) and removes again, configured by the scripts of the outlet database's package:
// on the outlet's LAN, made of network namespaces joined by a bridge: the database's computer, its standby's, a till
// of the outlet's subnet and a computer of another network.
// - outlet-db-setup: the till connects over TLS with the terminal's connection code; the computer outside the
//   subnet, a till without TLS and one with a wrong password are refused; run again, the script changes nothing;
// - outlet-db-standby: the standby streams from the primary over the LAN; the terminal on the till (its data module
//   and order engine on the connection it makes from a list of both servers) takes an order; the primary stops, or
//   its computer is unplugged and then stops, the standby is promoted, and the terminal carries on there, every
//   order kept.
// Where no network namespace can be made (not root) the test is skipped.
#include "core/DbConnection.h"
#include "core/PgConnection.h"
#include "support/OrderTestOutlet.h"
#include "support/SandboxStation.h"
#include "support/SourceTree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>
#include <fcntl.h>
#include <sched.h>
#include <thread>
#include <unistd.h>

namespace {

struct TCommandRun {
    int exitCode = -1;
    QString output;
};

TCommandRun command(const QString &program, const QStringList &arguments, const QByteArray &input = QByteArray(),
                    int timeoutMs = 180000)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // pg_ctlcluster runs the cluster itself, in the namespace it is started from, even where systemd runs.
    env.insert(QStringLiteral("_SYSTEMCTL_SKIP_REDIRECT"), QStringLiteral("1"));
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    TCommandRun result;
    if (!process.waitForStarted(10000)) {
        result.output = program + QStringLiteral(": ") + process.errorString();
        return result;
    }
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs))
        process.kill();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

QString script(const QString &name)
{
    return SourceTreePath(QStringLiteral("packaging/outlet-database/") + name);
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

int freePort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort();
}

// A cluster of Debian's PostgreSQL 15 made for the test, dropped (stopped, its settings, data and log removed) with the
// password files the scripts kept for it.
class TDebianCluster
{
public:
    TDebianCluster(QString name, int port) : name(std::move(name)), port(port) {}
    ~TDebianCluster()
    {
        if (!made)
            return;
        command(QStringLiteral("pg_dropcluster"), {QStringLiteral("--stop"), QStringLiteral("15"), name});
        QFile::remove(QStringLiteral("/root/corvane-outlet-db-password-") + name);
        QFile::remove(QStringLiteral("/root/corvane-outlet-replication-password-") + name);
        for (const QString &kept : QDir(QStringLiteral("/var/lib/postgresql/15"))
                                       .entryList({name + QStringLiteral(".before-standby-*")}, QDir::Dirs))
            QDir(QStringLiteral("/var/lib/postgresql/15/") + kept).removeRecursively();
    }
    TDebianCluster(const TDebianCluster &) = delete;
    TDebianCluster &operator=(const TDebianCluster &) = delete;

    QString make()
    {
        const TCommandRun created =
            command(QStringLiteral("pg_createcluster"), {QStringLiteral("--locale=C.UTF-8"), QStringLiteral("-p"),
                                                         QString::number(port), QStringLiteral("15"), name});
        made = created.exitCode == 0;
        return made ? QString() : created.output;
    }
    QString password(const QString &kind = QStringLiteral("db")) const
    {
        return QString::fromUtf8(fileBytes(QStringLiteral("/root/corvane-outlet-%1-password-%2").arg(kind, name)))
            .trimmed();
    }
    QString conf(const QString &file) const { return QStringLiteral("/etc/postgresql/15/%1/%2").arg(name, file); }

    const QString name;
    const int port;
    bool made = false;
};

// The outlet's LAN: computers in network namespaces of the test's own, each plugged by a veth pair into a bridge
// in a namespace of its own (the switch); deleting the namespaces deletes their links.
class TLan
{
public:
    ~TLan()
    {
        for (const QString &name : std::as_const(m_names))
            command(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("delete"), name});
    }
    // The switch: a namespace with the bridge every computer is plugged into.
    QString make(const QString &switchNs)
    {
        if (QString why = add(switchNs); !why.isEmpty())
            return why;
        m_switch = switchNs;
        for (const QStringList &step :
             QList<QStringList>{{QStringLiteral("link"), QStringLiteral("add"), Bridge, QStringLiteral("type"),
                                 QStringLiteral("bridge")},
                                {QStringLiteral("link"), QStringLiteral("set"), Bridge, QStringLiteral("up")}})
            if (QString why = ip(m_switch, step); !why.isEmpty())
                return why;
        return QString();
    }
    // A computer: its namespace and its network card `card`, with its addresses, plugged into the switch.
    QString plug(const QString &ns, const QString &card, const QStringList &addresses)
    {
        if (QString why = add(ns); !why.isEmpty())
            return why;
        const QString port = card + QStringLiteral("p");
        const TCommandRun pair =
            command(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("add"), card, QStringLiteral("netns"),
                                           ns, QStringLiteral("type"), QStringLiteral("veth"), QStringLiteral("peer"),
                                           QStringLiteral("name"), port, QStringLiteral("netns"), m_switch});
        if (pair.exitCode != 0)
            return pair.output;
        QList<std::pair<QString, QStringList>> steps{
            {m_switch, {QStringLiteral("link"), QStringLiteral("set"), port, QStringLiteral("master"), Bridge}},
            {m_switch, {QStringLiteral("link"), QStringLiteral("set"), port, QStringLiteral("up")}}};
        for (const QString &address : addresses)
            steps.append({ns, {QStringLiteral("addr"), QStringLiteral("add"), address, QStringLiteral("dev"), card}});
        steps.append({ns, {QStringLiteral("link"), QStringLiteral("set"), card, QStringLiteral("up")}});
        for (const auto &[where, step] : std::as_const(steps))
            if (QString why = ip(where, step); !why.isEmpty())
                return why;
        return QString();
    }
    // The computer's cable pulled out (false) or plugged in again.
    QString connect(const QString &ns, const QString &card, bool up)
    {
        return ip(ns, {QStringLiteral("link"), QStringLiteral("set"), card,
                       up ? QStringLiteral("up") : QStringLiteral("down")});
    }

private:
    QString add(const QString &name)
    {
        const TCommandRun added = command(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("add"), name});
        if (added.exitCode != 0)
            return added.output;
        m_names << name;
        return ip(name, {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
    }
    static QString ip(const QString &ns, QStringList arguments)
    {
        arguments.prepend(ns);
        arguments.prepend(QStringLiteral("-n"));
        const TCommandRun r = command(QStringLiteral("ip"), arguments);
        return r.exitCode == 0 ? QString() : r.output;
    }
    static inline const QString Bridge = QStringLiteral("lan");
    QStringList m_names;
    QString m_switch;
};

// A program run on a computer of the LAN.
TCommandRun commandIn(const QString &ns, const QString &program, const QStringList &arguments,
                      const QByteArray &input = QByteArray())
{
    return command(QStringLiteral("ip"),
                   QStringList{QStringLiteral("netns"), QStringLiteral("exec"), ns, program} + arguments, input);
}

// The calling thread on a computer of the LAN while it lives: the sockets it makes, and the threads it starts, are
// that computer's. Back where it was afterwards.
class TOnComputer
{
public:
    explicit TOnComputer(const QString &ns)
    {
        m_home = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
        const int there =
            ::open(QStringLiteral("/run/netns/%1").arg(ns).toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
        if (m_home < 0 || there < 0 || ::setns(there, CLONE_NEWNET) != 0)
            error = QStringLiteral("cannot enter the namespace %1: %2").arg(ns, qt_error_string(errno));
        if (there >= 0)
            ::close(there);
    }
    ~TOnComputer()
    {
        if (m_home < 0)
            return;
        if (error.isEmpty() && ::setns(m_home, CLONE_NEWNET) != 0)
            qFatal("cannot return to the test's own network namespace: %s", qPrintable(qt_error_string(errno)));
        ::close(m_home);
    }
    TOnComputer(const TOnComputer &) = delete;
    TOnComputer &operator=(const TOnComputer &) = delete;
    QString error;

private:
    int m_home = -1;
};

// What a till in namespace `ns` gets when it connects with the terminal's connection code.
struct TStationAnswer {
    bool connected = false;
    bool tls = false;
    QString error;
};

TStationAnswer connectFrom(const QString &ns, const TDbConnectionParams &params, bool withoutTls)
{
    TStationAnswer answer;
    // A thread of its own goes to the till: the main thread stays where it is.
    std::thread station([&] {
        const TOnComputer there(ns);
        if (!there.error.isEmpty()) {
            answer.error = there.error;
            return;
        }
        const QString name = QStringLiteral("station-") + ns;
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
            DbConnection::configure(db, params);
            if (withoutTls)
                db.setConnectOptions(db.connectOptions() + QStringLiteral(";sslmode=disable"));
            if (db.open()) {
                answer.connected = true;
                QSqlQuery q(db);
                answer.tls = q.exec(QStringLiteral("SELECT ssl FROM pg_stat_ssl WHERE pid = pg_backend_pid()")) &&
                             q.next() && q.value(0).toBool();
            } else {
                answer.error = db.lastError().text();
            }
        }
        DbConnection::close(name);
    });
    station.join();
    return answer;
}

// Why this machine cannot make the outlet's LAN (empty when it can): the one reason to skip. What ./scripts/test
// installs is not looked for: a computer without it fails the test.
QString namespacesUnavailable(const QString &probe)
{
    if (::geteuid() != 0)
        return QStringLiteral("network namespaces need root (./scripts/test runs as root in CI)");
    const TCommandRun added = command(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("add"), probe});
    if (added.exitCode != 0)
        return QStringLiteral("no network namespace can be made here: ") + added.output.trimmed();
    command(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("delete"), probe});
    return QString();
}

// The outlet's LAN: the database's computer (which also holds an address of another network), its standby and a
// till on the outlet's subnet, and a computer of another network on the same wire.
const QString Subnet = QStringLiteral("10.213.1.0/24");
const QString PrimaryAddress = QStringLiteral("10.213.1.1");
const QString TillAddress = QStringLiteral("10.213.1.2");
const QString StandbyAddress = QStringLiteral("10.213.1.3");
const QString PrimarySeenFromOutside = QStringLiteral("10.213.2.1");
const QString OutsideAddress = QStringLiteral("10.213.2.2");

} // namespace

class tst_OutletDatabase : public QObject, public SandboxStation
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void tillsOfTheSubnet_data();
    void tillsOfTheSubnet();
    void setupRunAgainChangesNothing();
    void theOutletKeepsRunningWhenThePrimaryStops() { keepsRunningOnTheStandby(false); }
    void theOutletKeepsRunningWhenThePrimarysComputerIsUnplugged() { keepsRunningOnTheStandby(true); }

private:
    // Each case makes a primary and its standby of its own, a whole cluster copied over the LAN: a test function of
    // its own each, so that a loaded machine's slower copies count against neither's time limit twice.
    void keepsRunningOnTheStandby(bool silent);
    TDbConnectionParams outletDatabase(const QString &host, const QString &password) const;
    QString computer(const QString &name) const { return m_prefix + QLatin1Char('-') + name; }
    QString card(const QString &name) const { return m_prefix + name; }

    QTemporaryDir m_dir;
    QString m_certificate;
    QString m_key;
    QString m_prefix;
    std::unique_ptr<TLan> m_lan;
    std::unique_ptr<TDebianCluster> m_lanCluster;
};

TDbConnectionParams tst_OutletDatabase::outletDatabase(const QString &host, const QString &password) const
{
    TDbConnectionParams p;
    p.host = host;
    p.port = m_lanCluster->port;
    p.database = QStringLiteral("corvane_outlet");
    p.user = QStringLiteral("corvane");
    p.password = password;
    p.connectTimeoutSeconds = 5;
    return p;
}

void tst_OutletDatabase::initTestCase()
{
    m_prefix = QStringLiteral("pv%1").arg(QCoreApplication::applicationPid());
    if (const QString why = namespacesUnavailable(computer(QStringLiteral("probe"))); !why.isEmpty())
        QSKIP(qPrintable(why));
    for (const char *tool : {"pg_createcluster", "pg_ctlcluster", "openssl"})
        QVERIFY2(
            !QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
            qPrintable(QStringLiteral("%1 is not installed (./scripts/test installs it)").arg(QLatin1String(tool))));
    QVERIFY2(QFileInfo::exists(QStringLiteral("/usr/lib/postgresql/15/bin/postgres")),
             "PostgreSQL 15 is not installed (./scripts/test installs it)");
    QVERIFY(m_dir.isValid());
    // The outlet's own certificate, for its servers' TLS.
    m_certificate = m_dir.filePath(QStringLiteral("outlet-db.crt"));
    m_key = m_dir.filePath(QStringLiteral("outlet-db.key"));
    const TCommandRun certificate =
        command(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                 QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                 QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=outlet-db"),
                 QStringLiteral("-keyout"), m_key, QStringLiteral("-out"), m_certificate});
    QVERIFY2(certificate.exitCode == 0, qPrintable(certificate.output));

    m_lan = std::make_unique<TLan>();
    QCOMPARE(m_lan->make(computer(QStringLiteral("switch"))), QString());
    QCOMPARE(m_lan->plug(computer(QStringLiteral("db")), card(QStringLiteral("db")),
                         {PrimaryAddress + QStringLiteral("/24"), PrimarySeenFromOutside + QStringLiteral("/24")}),
             QString());
    QCOMPARE(m_lan->plug(computer(QStringLiteral("till")), card(QStringLiteral("till")),
                         {TillAddress + QStringLiteral("/24")}),
             QString());
    QCOMPARE(m_lan->plug(computer(QStringLiteral("standby")), card(QStringLiteral("sb")),
                         {StandbyAddress + QStringLiteral("/24")}),
             QString());
    QCOMPARE(m_lan->plug(computer(QStringLiteral("far")), card(QStringLiteral("far")),
                         {OutsideAddress + QStringLiteral("/24")}),
             QString());

    // The cluster is set up on the database's computer, where the script starts it.
    m_lanCluster = std::make_unique<TDebianCluster>(m_prefix + QStringLiteral("_lan"), freePort());
    QCOMPARE(m_lanCluster->make(), QString());
    const TCommandRun setup =
        commandIn(computer(QStringLiteral("db")), script(QStringLiteral("outlet-db-setup")),
                  {QStringLiteral("--cluster"), m_lanCluster->name, QStringLiteral("--subnet"), Subnet,
                   QStringLiteral("--certificate"), m_certificate, QStringLiteral("--key"), m_key});
    QVERIFY2(setup.exitCode == 0, qPrintable(setup.output));
    QVERIFY2(
        setup.output.contains(QStringLiteral("The password of corvane (also in /root/corvane-outlet-db-password-") +
                              m_lanCluster->name + QStringLiteral("): ") + m_lanCluster->password()),
        qPrintable(setup.output));
    QVERIFY(fileBytes(m_lanCluster->conf(QStringLiteral("conf.d/corvane-pelvoro.conf")))
                .contains("listen_addresses = '*'\n"));
}

void tst_OutletDatabase::cleanupTestCase()
{
    m_lanCluster.reset();
    m_lan.reset();
}

void tst_OutletDatabase::tillsOfTheSubnet_data()
{
    QTest::addColumn<QString>("from");    // the computer
    QTest::addColumn<QString>("server");  // the database's address as that computer reaches it
    QTest::addColumn<bool>("withoutTls"); // sslmode=disable
    QTest::addColumn<bool>("password");   // the right one
    QTest::addColumn<QString>("refusal"); // empty: connected over TLS
    QTest::newRow("a till of the subnet") << "till" << PrimaryAddress << false << true << "";
    QTest::newRow("a till of the subnet without TLS")
        << "till" << PrimaryAddress << true << true << "no pg_hba.conf entry for host \"" + TillAddress + "\"";
    QTest::newRow("a computer outside the subnet") << "far" << PrimarySeenFromOutside << false << true
                                                   << "no pg_hba.conf entry for host \"" + OutsideAddress + "\"";
    QTest::newRow("a till with a wrong password")
        << "till" << PrimaryAddress << false << false << "password authentication failed for user \"corvane\"";
}

void tst_OutletDatabase::tillsOfTheSubnet()
{
    QFETCH(QString, from);
    QFETCH(QString, server);
    QFETCH(bool, withoutTls);
    QFETCH(bool, password);
    QFETCH(QString, refusal);
    const TStationAnswer answer =
        connectFrom(computer(from),
                    outletDatabase(server, password ? m_lanCluster->password() : QStringLiteral("wrong")), withoutTls);
    if (refusal.isEmpty()) {
        QVERIFY2(answer.connected, qPrintable(answer.error));
        QVERIFY(answer.tls);
    } else {
        QVERIFY(!answer.connected);
        QVERIFY2(answer.error.contains(refusal), qPrintable(answer.error));
    }
}

void tst_OutletDatabase::setupRunAgainChangesNothing()
{
    const QByteArray conf = fileBytes(m_lanCluster->conf(QStringLiteral("conf.d/corvane-pelvoro.conf")));
    const QByteArray hba = fileBytes(m_lanCluster->conf(QStringLiteral("pg_hba.conf")));
    const QString password = m_lanCluster->password();
    const TCommandRun again =
        commandIn(computer(QStringLiteral("db")), script(QStringLiteral("outlet-db-setup")),
                  {QStringLiteral("--cluster"), m_lanCluster->name, QStringLiteral("--subnet"), Subnet,
                   QStringLiteral("--certificate"), m_certificate, QStringLiteral("--key"), m_key});
    QVERIFY2(again.exitCode == 0, qPrintable(again.output));
    QVERIFY2(!again.output.contains(QStringLiteral("password of")), qPrintable(again.output));
    QCOMPARE(fileBytes(m_lanCluster->conf(QStringLiteral("conf.d/corvane-pelvoro.conf"))), conf);
    QCOMPARE(fileBytes(m_lanCluster->conf(QStringLiteral("pg_hba.conf"))), hba);
    QCOMPARE(m_lanCluster->password(), password);
    const TStationAnswer answer =
        connectFrom(computer(QStringLiteral("till")), outletDatabase(PrimaryAddress, password), false);
    QVERIFY2(answer.connected && answer.tls, qPrintable(answer.error));
}

// A primary that stops says so to its sessions: the terminal's next action goes to the standby at once. A computer
// unplugged (silent) says nothing: the next order meets the silence at a deadline, the ones after it are taken on the
// standby.
void tst_OutletDatabase::keepsRunningOnTheStandby(bool silent)
{
    const QString tag = silent ? QStringLiteral("s") : QStringLiteral("c");
    const QString primaryComputer = computer(QStringLiteral("db"));
    const QString standbyComputer = computer(QStringLiteral("standby"));
    TDebianCluster primary(m_prefix + QStringLiteral("_p") + tag, freePort());
    TDebianCluster standby(m_prefix + QStringLiteral("_s") + tag, freePort());
    QCOMPARE(primary.make(), QString());
    QCOMPARE(standby.make(), QString());
    const QStringList tls{QStringLiteral("--certificate"), m_certificate, QStringLiteral("--key"), m_key};

    // The primary set up as the guide says, then the standby made on its own computer, over the LAN.
    const TCommandRun setup =
        commandIn(primaryComputer, script(QStringLiteral("outlet-db-setup")),
                  QStringList{QStringLiteral("--cluster"), primary.name, QStringLiteral("--subnet"), Subnet} + tls);
    QVERIFY2(setup.exitCode == 0, qPrintable(setup.output));
    const TCommandRun allow =
        commandIn(primaryComputer, script(QStringLiteral("outlet-db-standby")),
                  {QStringLiteral("--allow"), StandbyAddress, QStringLiteral("--cluster"), primary.name});
    QVERIFY2(allow.exitCode == 0, qPrintable(allow.output));
    const QString replicationPassword = primary.password(QStringLiteral("replication"));
    QVERIFY(allow.output.contains(replicationPassword));
    const TCommandRun from = commandIn(standbyComputer, script(QStringLiteral("outlet-db-standby")),
                                       QStringList{QStringLiteral("--from"), PrimaryAddress, QStringLiteral("--port"),
                                                   QString::number(primary.port), QStringLiteral("--subnet"), Subnet,
                                                   QStringLiteral("--cluster"), standby.name} +
                                           tls,
                                       replicationPassword.toUtf8() + '\n');
    QVERIFY2(from.exitCode == 0, qPrintable(from.output));
    QVERIFY2(from.output.contains(QStringLiteral(", streaming.")), qPrintable(from.output));
    // The replication's password is in no command line and no file of the primary's others.
    QVERIFY(!fileBytes(standby.conf(QStringLiteral("pg_hba.conf"))).contains(replicationPassword.toUtf8()));

    // The terminal, on the till: its server is the list of both.
    const TOnComputer till(computer(QStringLiteral("till")));
    QVERIFY2(till.error.isEmpty(), qPrintable(till.error));
    const auto plugged = qScopeGuard([&] { m_lan->connect(primaryComputer, card(QStringLiteral("db")), true); });
    TDbConnectionParams outlet;
    outlet.host = PrimaryAddress;
    outlet.port = primary.port;
    outlet.otherServers = {TDbServer{StandbyAddress, standby.port}};
    outlet.database = QStringLiteral("corvane_outlet");
    outlet.user = QStringLiteral("corvane");
    outlet.password = primary.password();
    const auto closed = qScopeGuard([this] { closeStation(); });
    QCOMPARE(openStation(outlet), QString());
    QSqlDatabase connection = m_dm->Scope().Connection;
    QCOMPARE(connection.hostName(), PrimaryAddress + QLatin1Char(',') + StandbyAddress);
    OrderTestOutlet::seed(connection);
    TSharedOrderFunctionsHelper engine;
    engine.setConnection(connection);
    engine.setContextProvider([] { return OrderTestOutlet::context(); });
    QList<qint64> orders;
    const auto takeOrder = [&engine, &orders]() -> QString {
        TOrderOpenInput in;
        in.OrderKind = 2;
        in.PersonsCount = 1;
        TOrderOpenInfo opened;
        const TOrderFunctionResult r = engine.OpenNewOrder(in, opened);
        if (!r.isOk())
            return r.Desc;
        orders << opened.MasterID;
        return QString();
    };
    QCOMPARE(takeOrder(), QString());

    // The primary's computer is gone (unplugged first, so that it says nothing), and the standby is promoted.
    if (silent)
        QCOMPARE(m_lan->connect(primaryComputer, card(QStringLiteral("db")), false), QString());
    const TCommandRun stopped = commandIn(
        primaryComputer, QStringLiteral("pg_ctlcluster"),
        {QStringLiteral("15"), primary.name, QStringLiteral("stop"), QStringLiteral("-m"), QStringLiteral("fast")});
    QVERIFY2(stopped.exitCode == 0, qPrintable(stopped.output));
    const TCommandRun promoted = commandIn(standbyComputer, QStringLiteral("pg_ctlcluster"),
                                           {QStringLiteral("15"), standby.name, QStringLiteral("promote")});
    QVERIFY2(promoted.exitCode == 0, qPrintable(promoted.output));

    if (silent) {
        // The first order meets the silence: in the check of the idle connection before it (then it is taken on the
        // standby), or under way, where it ends at its deadline in the terminal's words, nothing of it kept.
        const QString first = takeOrder();
        QVERIFY2(first.isEmpty() || first.contains(QStringLiteral("did not answer")), qPrintable(first));
        QCoreApplication::processEvents();
    }
    for (int next = 0; next < 3; ++next)
        QCOMPARE(takeOrder(), QString());
    // Opened again with the server that answered first.
    QCOMPARE(connection.hostName(), StandbyAddress + QLatin1Char(',') + PrimaryAddress);

    // On the promoted standby: every order, the one taken on the primary among them, and nothing else.
    QSqlQuery q(connection);
    QVERIFY(q.exec(QStringLiteral("SELECT Master_ID FROM OrdersMaster ORDER BY Master_ID")));
    QList<qint64> there;
    while (q.next())
        there << q.value(0).toLongLong();
    QCOMPARE(there, orders);
    QVERIFY(q.exec(QStringLiteral("SELECT pg_is_in_recovery(), host(inet_server_addr()), inet_server_port()")) &&
            q.next());
    QCOMPARE(q.value(0).toBool(), false);
    QCOMPARE(q.value(1).toString(), StandbyAddress);
    QCOMPARE(q.value(2).toInt(), standby.port);
}

QTEST_MAIN(tst_OutletDatabase)
#include "tst_outletdatabase.moc"
