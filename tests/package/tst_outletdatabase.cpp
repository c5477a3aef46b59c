// The outlet database as docs/deployment.md sets it up, on clusters of Debian's own PostgreSQL 15 that the test makes
// (pg_createcluster) and removes again, configured by the scripts of the outlet database's package:
// - outlet-db-setup, with the server in a network namespace of its own and tills in two others, joined by veth
//   pairs: a till on the outlet's subnet connects over TLS with the terminal's connection code, one outside the
//   subnet, one without TLS and one with a wrong password are refused; run again, the script changes nothing;
// - outlet-db-standby, on two clusters over loopback: the terminal (its data module and order engine on the
//   connection it makes from a list of both servers) takes an order; the primary stops, or its computer goes silent
//   and is then gone, the standby is promoted, and the terminal carries on there, every order kept.
// Making clusters and namespaces needs root: elsewhere the test is skipped.
#include "core/DbConnection.h"
#include "core/PgConnection.h"
#include "support/OrderTestOutlet.h"
#include "support/SandboxStation.h"
#include "support/SourceTree.h"
#include "support/TcpProxy.h"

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

// Network namespaces of the test's own, deleted again with their links.
class TNamespaces
{
public:
    ~TNamespaces()
    {
        for (const QString &name : std::as_const(m_names))
            command(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("delete"), name});
    }
    QString add(const QString &name)
    {
        const TCommandRun added = command(QStringLiteral("ip"), {QStringLiteral("netns"), QStringLiteral("add"), name});
        if (added.exitCode != 0)
            return added.output;
        m_names << name;
        return ip(name, {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
    }
    // A veth pair between two namespaces, each end with its address.
    QString link(const QString &from, const QString &fromAddress, const QString &to, const QString &toAddress,
                 const QString &ends)
    {
        const QString a = ends + QStringLiteral("a");
        const QString b = ends + QStringLiteral("b");
        for (const QStringList &step :
             QList<QStringList>{{QStringLiteral("link"), QStringLiteral("add"), a, QStringLiteral("type"),
                                 QStringLiteral("veth"), QStringLiteral("peer"), QStringLiteral("name"), b},
                                {QStringLiteral("link"), QStringLiteral("set"), a, QStringLiteral("netns"), from},
                                {QStringLiteral("link"), QStringLiteral("set"), b, QStringLiteral("netns"), to}}) {
            const TCommandRun r = command(QStringLiteral("ip"), step);
            if (r.exitCode != 0)
                return r.output;
        }
        for (const auto &[ns, end, address] : {std::tuple{from, a, fromAddress}, std::tuple{to, b, toAddress}}) {
            if (QString why =
                    ip(ns, {QStringLiteral("addr"), QStringLiteral("add"), address, QStringLiteral("dev"), end});
                !why.isEmpty())
                return why;
            if (QString why = ip(ns, {QStringLiteral("link"), QStringLiteral("set"), end, QStringLiteral("up")});
                !why.isEmpty())
                return why;
        }
        return QString();
    }

private:
    static QString ip(const QString &ns, QStringList arguments)
    {
        arguments.prepend(ns);
        arguments.prepend(QStringLiteral("-n"));
        const TCommandRun r = command(QStringLiteral("ip"), arguments);
        return r.exitCode == 0 ? QString() : r.output;
    }
    QStringList m_names;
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
    // A thread of its own enters the namespace: the sockets it makes are the till's.
    std::thread station([&] {
        const int fd = ::open(QStringLiteral("/run/netns/%1").arg(ns).toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::setns(fd, CLONE_NEWNET) != 0) {
            answer.error = QStringLiteral("cannot enter the namespace %1: %2").arg(ns, qt_error_string(errno));
            if (fd >= 0)
                ::close(fd);
            return;
        }
        ::close(fd);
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

// Why this machine cannot run the test (empty when it can).
QString unavailable()
{
    if (::geteuid() != 0)
        return QStringLiteral("making PostgreSQL clusters and network namespaces needs root");
    for (const char *tool : {"pg_createcluster", "pg_ctlcluster", "ip", "openssl"})
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
            return QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool));
    if (!QFileInfo::exists(QStringLiteral("/usr/lib/postgresql/15/bin/postgres")))
        return QStringLiteral("PostgreSQL 15 is not installed");
    return QString();
}

const QString Subnet = QStringLiteral("10.213.1.0/24");
const QString ServerOnTheSubnet = QStringLiteral("10.213.1.1");
const QString ServerSeenFromOutside = QStringLiteral("10.213.2.1");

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
    void theOutletKeepsRunningOnTheStandby_data();
    void theOutletKeepsRunningOnTheStandby();

private:
    TDbConnectionParams outletDatabase(const QString &host, const QString &password) const;

    QTemporaryDir m_dir;
    QString m_certificate;
    QString m_key;
    QString m_prefix;
    std::unique_ptr<TNamespaces> m_namespaces;
    std::unique_ptr<TDebianCluster> m_lanCluster;
    QString m_serverNs;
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
    if (const QString why = unavailable(); !why.isEmpty())
        QSKIP(qPrintable(why));
    QVERIFY(m_dir.isValid());
    m_prefix = QStringLiteral("pv%1").arg(QCoreApplication::applicationPid());
    // The outlet's own certificate, for its server's TLS.
    m_certificate = m_dir.filePath(QStringLiteral("outlet-db.crt"));
    m_key = m_dir.filePath(QStringLiteral("outlet-db.key"));
    const TCommandRun certificate =
        command(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                 QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                 QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=outlet-db"),
                 QStringLiteral("-keyout"), m_key, QStringLiteral("-out"), m_certificate});
    QVERIFY2(certificate.exitCode == 0, qPrintable(certificate.output));

    // The database's computer, a till on the outlet's subnet and a computer of another network that reaches the
    // database's computer through a second link.
    m_namespaces = std::make_unique<TNamespaces>();
    m_serverNs = m_prefix + QStringLiteral("-db");
    const QString till = m_prefix + QStringLiteral("-till");
    const QString outside = m_prefix + QStringLiteral("-far");
    for (const QString &ns : {m_serverNs, till, outside})
        QCOMPARE(m_namespaces->add(ns), QString());
    QCOMPARE(m_namespaces->link(m_serverNs, ServerOnTheSubnet + QStringLiteral("/24"), till,
                                QStringLiteral("10.213.1.2/24"), m_prefix + QStringLiteral("t")),
             QString());
    QCOMPARE(m_namespaces->link(m_serverNs, ServerSeenFromOutside + QStringLiteral("/24"), outside,
                                QStringLiteral("10.213.2.2/24"), m_prefix + QStringLiteral("f")),
             QString());

    // The cluster is set up from inside the database's computer, where the script starts it.
    m_lanCluster = std::make_unique<TDebianCluster>(m_prefix + QStringLiteral("_lan"), freePort());
    QCOMPARE(m_lanCluster->make(), QString());
    const TCommandRun setup =
        command(QStringLiteral("ip"),
                {QStringLiteral("netns"), QStringLiteral("exec"), m_serverNs, script(QStringLiteral("outlet-db-setup")),
                 QStringLiteral("--cluster"), m_lanCluster->name, QStringLiteral("--subnet"), Subnet,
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
    m_namespaces.reset();
}

void tst_OutletDatabase::tillsOfTheSubnet_data()
{
    QTest::addColumn<QString>("from");    // the namespace's suffix
    QTest::addColumn<QString>("server");  // the database's address as that computer reaches it
    QTest::addColumn<bool>("withoutTls"); // sslmode=disable
    QTest::addColumn<bool>("password");   // the right one
    QTest::addColumn<QString>("refusal"); // empty: connected over TLS
    QTest::newRow("a till of the subnet") << "till" << ServerOnTheSubnet << false << true << "";
    QTest::newRow("a till of the subnet without TLS")
        << "till" << ServerOnTheSubnet << true << true << "no pg_hba.conf entry for host \"10.213.1.2\"";
    QTest::newRow("a computer outside the subnet")
        << "far" << ServerSeenFromOutside << false << true << "no pg_hba.conf entry for host \"10.213.2.2\"";
    QTest::newRow("a till with a wrong password")
        << "till" << ServerOnTheSubnet << false << false << "password authentication failed for user \"corvane\"";
}

void tst_OutletDatabase::tillsOfTheSubnet()
{
    QFETCH(QString, from);
    QFETCH(QString, server);
    QFETCH(bool, withoutTls);
    QFETCH(bool, password);
    QFETCH(QString, refusal);
    const TStationAnswer answer =
        connectFrom(m_prefix + QLatin1Char('-') + from,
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
        command(QStringLiteral("ip"),
                {QStringLiteral("netns"), QStringLiteral("exec"), m_serverNs, script(QStringLiteral("outlet-db-setup")),
                 QStringLiteral("--cluster"), m_lanCluster->name, QStringLiteral("--subnet"), Subnet,
                 QStringLiteral("--certificate"), m_certificate, QStringLiteral("--key"), m_key});
    QVERIFY2(again.exitCode == 0, qPrintable(again.output));
    QVERIFY2(!again.output.contains(QStringLiteral("password of")), qPrintable(again.output));
    QCOMPARE(fileBytes(m_lanCluster->conf(QStringLiteral("conf.d/corvane-pelvoro.conf"))), conf);
    QCOMPARE(fileBytes(m_lanCluster->conf(QStringLiteral("pg_hba.conf"))), hba);
    QCOMPARE(m_lanCluster->password(), password);
    const TStationAnswer answer =
        connectFrom(m_prefix + QStringLiteral("-till"), outletDatabase(ServerOnTheSubnet, password), false);
    QVERIFY2(answer.connected && answer.tls, qPrintable(answer.error));
}

void tst_OutletDatabase::theOutletKeepsRunningOnTheStandby_data()
{
    QTest::addColumn<bool>("silent");
    // A primary that stops says so to its sessions: the terminal's next action goes to the standby at once.
    QTest::newRow("the primary stops") << false;
    // A computer that hangs says nothing: the action under way ends at its deadline, the next one finds the standby.
    QTest::newRow("the primary's computer goes silent") << true;
}

void tst_OutletDatabase::theOutletKeepsRunningOnTheStandby()
{
    QFETCH(bool, silent);
    const QString tag = silent ? QStringLiteral("s") : QStringLiteral("c");
    TDebianCluster primary(m_prefix + QStringLiteral("_p") + tag, freePort());
    TDebianCluster standby(m_prefix + QStringLiteral("_s") + tag, freePort());
    QCOMPARE(primary.make(), QString());
    QCOMPARE(standby.make(), QString());
    const QStringList tls{QStringLiteral("--certificate"), m_certificate, QStringLiteral("--key"), m_key};
    const QStringList loopback{QStringLiteral("--subnet"), QStringLiteral("127.0.0.0/8"), QStringLiteral("--listen"),
                               QStringLiteral("127.0.0.1")};

    const TCommandRun setup = command(script(QStringLiteral("outlet-db-setup")),
                                      QStringList{QStringLiteral("--cluster"), primary.name} + loopback + tls);
    QVERIFY2(setup.exitCode == 0, qPrintable(setup.output));
    const TCommandRun allow =
        command(script(QStringLiteral("outlet-db-standby")),
                {QStringLiteral("--allow"), QStringLiteral("127.0.0.1"), QStringLiteral("--cluster"), primary.name});
    QVERIFY2(allow.exitCode == 0, qPrintable(allow.output));
    const QString replicationPassword = primary.password(QStringLiteral("replication"));
    QVERIFY(allow.output.contains(replicationPassword));
    const TCommandRun from =
        command(script(QStringLiteral("outlet-db-standby")),
                QStringList{QStringLiteral("--from"), QStringLiteral("127.0.0.1"), QStringLiteral("--port"),
                            QString::number(primary.port), QStringLiteral("--cluster"), standby.name} +
                    loopback + tls,
                replicationPassword.toUtf8() + '\n');
    QVERIFY2(from.exitCode == 0, qPrintable(from.output));
    QVERIFY2(from.output.contains(QStringLiteral(", streaming.")), qPrintable(from.output));
    // The replication's password is in no command line and no file of the primary's others.
    QVERIFY(!fileBytes(standby.conf(QStringLiteral("pg_hba.conf"))).contains(replicationPassword.toUtf8()));

    // The terminal: its server is the list of both; the primary behind a link that may go silent.
    TcpProxy link(QStringLiteral("127.0.0.1"), primary.port);
    QVERIFY(link.isListening());
    TDbConnectionParams outlet;
    outlet.host = QStringLiteral("127.0.0.1");
    outlet.port = link.port();
    outlet.otherServers = {TDbServer{QStringLiteral("127.0.0.1"), standby.port}};
    outlet.database = QStringLiteral("corvane_outlet");
    outlet.user = QStringLiteral("corvane");
    outlet.password = primary.password();
    const auto closed = qScopeGuard([this] { closeStation(); });
    QCOMPARE(openStation(outlet), QString());
    QSqlDatabase connection = m_dm->Scope().Connection;
    QVERIFY(connection.hostName().contains(QLatin1Char(',')));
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

    // The primary's computer is gone: silent first (a hang), then off; the standby is promoted.
    if (silent)
        link.setMode(TcpProxy::Mode::Silent);
    const TCommandRun stopped =
        command(QStringLiteral("pg_ctlcluster"), {QStringLiteral("15"), primary.name, QStringLiteral("stop"),
                                                  QStringLiteral("-m"), QStringLiteral("fast")});
    QVERIFY2(stopped.exitCode == 0, qPrintable(stopped.output));
    const TCommandRun promoted =
        command(QStringLiteral("pg_ctlcluster"), {QStringLiteral("15"), standby.name, QStringLiteral("promote")});
    QVERIFY2(promoted.exitCode == 0, qPrintable(promoted.output));

    if (silent) {
        // The order under way meets the silence and ends at the deadline, in the terminal's words; nothing half-done.
        const QString failure = takeOrder();
        QVERIFY2(failure.contains(QStringLiteral("did not answer")), qPrintable(failure));
        QCoreApplication::processEvents();
    }
    for (int next = 0; next < 3; ++next)
        QCOMPARE(takeOrder(), QString());
    QVERIFY2(
        connection.hostName() == QStringLiteral("127.0.0.1,127.0.0.1") &&
            connection.connectOptions().contains(QStringLiteral("port='%1,%2'").arg(standby.port).arg(link.port())),
        qPrintable(connection.connectOptions()));

    // On the promoted standby: every order, the one taken on the primary among them, and nothing else.
    QSqlQuery q(connection);
    QVERIFY(q.exec(QStringLiteral("SELECT Master_ID FROM OrdersMaster ORDER BY Master_ID")));
    QList<qint64> there;
    while (q.next())
        there << q.value(0).toLongLong();
    QCOMPARE(there, orders);
    QVERIFY(q.exec(QStringLiteral("SELECT pg_is_in_recovery(), inet_server_port()")) && q.next());
    QCOMPARE(q.value(0).toBool(), false);
    QCOMPARE(q.value(1).toInt(), standby.port);
}

QTEST_MAIN(tst_OutletDatabase)
#include "tst_outletdatabase.moc"
