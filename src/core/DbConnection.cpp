#include "core/DbConnection.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QStringList>
#include <algorithm>

namespace DbConnection {

namespace {

// A value of the connection string in single quotes, with the quote and the backslash escaped.
QString quoted(QString value)
{
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    value.replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return QLatin1Char('\'') + value + QLatin1Char('\'');
}

bool isZoneName(const QString &zone)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_+\\-]+(/[A-Za-z0-9_+\\-]+)*$"));
    return plain.match(zone).hasMatch();
}

} // namespace

QString connectOptions(const TDbConnectionParams &params)
{
    QStringList options{QStringLiteral("connect_timeout=%1").arg(params.connectTimeoutSeconds)};
    if (!params.otherServers.isEmpty()) {
        QStringList ports{QString::number(params.port)};
        for (const TDbServer &server : params.otherServers)
            ports << QString::number(server.port);
        // Of the outlet's servers the one that takes writes: a standby still replicating is passed over, and
        // after its promotion it is the one found.
        options << QStringLiteral("port='%1'").arg(ports.join(QLatin1Char(',')))
                << QStringLiteral("target_session_attrs=read-write");
    }
    if (params.keepalivesIdleSeconds > 0) {
        options << QStringLiteral("keepalives=1")
                << QStringLiteral("keepalives_idle=%1").arg(params.keepalivesIdleSeconds)
                << QStringLiteral("keepalives_interval=%1").arg(std::max(1, params.keepalivesIntervalSeconds))
                << QStringLiteral("keepalives_count=%1").arg(std::max(1, params.keepalivesCount));
    }
    if (params.tcpUserTimeoutMs > 0)
        options << QStringLiteral("tcp_user_timeout=%1").arg(params.tcpUserTimeoutMs);
    if (!params.applicationName.isEmpty())
        options << QStringLiteral("application_name=") + quoted(params.applicationName.left(63));
    // Server options travel as one value; a zone name has no blank, so no further escaping is needed.
    QStringList server;
    // The server probes the link the same way: a session whose terminal went away with its link (and the locks
    // it holds, such as the day close's) ends once the link is back, not hours later.
    if (params.keepalivesIdleSeconds > 0) {
        server << QStringLiteral("-c tcp_keepalives_idle=%1").arg(params.keepalivesIdleSeconds)
               << QStringLiteral("-c tcp_keepalives_interval=%1").arg(std::max(1, params.keepalivesIntervalSeconds))
               << QStringLiteral("-c tcp_keepalives_count=%1").arg(std::max(1, params.keepalivesCount));
    }
    // The terminal's statements read at most a year of one outlet's orders. Compiling them (JIT, on in a server built
    // with it) cost more than it saved: most of the second a year's report query took, 90 ms of a month's; and a
    // month's parallel plan waited longer for its workers to start than they saved, on a server its tills share.
    server << QStringLiteral("-c jit=off -c max_parallel_workers_per_gather=0");
    if (params.statementTimeoutMs > 0)
        server << QStringLiteral("-c statement_timeout=%1").arg(params.statementTimeoutMs);
    if (!params.timeZone.isEmpty() && isZoneName(params.timeZone))
        server << QStringLiteral("-c TimeZone=") + params.timeZone;
    options << QStringLiteral("options=") + quoted(server.join(QLatin1Char(' ')));
    return options.join(QLatin1Char(';'));
}

TDbCallBounds callBounds(const TDbConnectionParams &params)
{
    TDbCallBounds bounds;
    const int serverBound = params.statementTimeoutMs > 0 ? params.statementTimeoutMs + StatementDeadlineGraceMs : 0;
    bounds.statementMs = params.responseDeadlineMs > 0 ? params.responseDeadlineMs : serverBound;
    // A long call waits for the server's own time-out (and its cancel), never less than any other call.
    bounds.longStatementMs = serverBound > 0 ? std::max(serverBound, bounds.statementMs) : 0;
    bounds.livenessMs = std::max(0, params.livenessDeadlineMs);
    return bounds;
}

QString unavailableText(const QString &host, int port, const QString &reason)
{
    const QString why = reason.simplified();
    const QString ending = why.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + why;
    // Several servers: the reason names each with its port.
    if (port <= 0 && host.contains(QLatin1Char(',')))
        return QStringLiteral("None of the database servers can be reached") + ending;
    return QStringLiteral("The database server %1, port %2 cannot be reached%3")
        .arg(host.isEmpty() ? QStringLiteral("(no host)") : host)
        .arg(port)
        .arg(ending);
}

void configure(QSqlDatabase &db, const TDbConnectionParams &params)
{
    DbCallBounds::set(db.connectionName(), callBounds(params));
    if (params.otherServers.isEmpty()) {
        db.setHostName(params.host);
        db.setPort(params.port);
    } else {
        // libpq's list of hosts; their ports go with the connect options, since Qt's driver takes one number.
        QStringList hosts{params.host};
        for (const TDbServer &server : params.otherServers)
            hosts << server.host;
        db.setHostName(hosts.join(QLatin1Char(',')));
        db.setPort(-1);
    }
    db.setDatabaseName(params.database);
    db.setUserName(params.user);
    db.setPassword(params.password);
    db.setConnectOptions(connectOptions(params));
}

namespace {

// The ports of a connection of several servers, which travel with its connect options.
const QRegularExpression &portListOption()
{
    static const QRegularExpression portList(QStringLiteral("(^|;)port='([0-9,]*)'"));
    return portList;
}

} // namespace

QList<TDbServer> serversOf(const QSqlDatabase &db)
{
    const QStringList hosts = db.hostName().split(QLatin1Char(','));
    if (hosts.size() < 2)
        return {TDbServer{db.hostName(), db.port() > 0 ? db.port() : 5432}};
    const QStringList ports = portListOption().match(db.connectOptions()).captured(2).split(QLatin1Char(','));
    QList<TDbServer> servers;
    for (qsizetype i = 0; i < hosts.size(); ++i)
        servers << TDbServer{hosts.at(i), i < ports.size() && ports.at(i).toInt() > 0 ? ports.at(i).toInt() : 5432};
    return servers;
}

void preferServer(QSqlDatabase &db, const TDbServer &server)
{
    QList<TDbServer> servers = serversOf(db);
    const qsizetype at = servers.indexOf(server);
    if (servers.size() < 2 || at <= 0)
        return;
    servers.move(at, 0);
    QStringList hosts;
    QStringList ports;
    for (const TDbServer &s : std::as_const(servers)) {
        hosts << s.host;
        ports << QString::number(s.port);
    }
    QString options = db.connectOptions();
    const QRegularExpressionMatch list = portListOption().match(options);
    if (list.hasMatch())
        options.replace(list.capturedStart(2), list.capturedLength(2), ports.join(QLatin1Char(',')));
    else
        options += QStringLiteral(";port='%1'").arg(ports.join(QLatin1Char(',')));
    db.setHostName(hosts.join(QLatin1Char(',')));
    db.setConnectOptions(options);
}

QSqlDatabase open(const QString &connectionName, const TDbConnectionParams &params, QString *error)
{
    if (QSqlDatabase::contains(connectionName))
        close(connectionName);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    configure(db, params);
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        db.close();
    } else if (error) {
        error->clear();
    }
    return db;
}

void close(const QString &connectionName)
{
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName, false);
        if (db.isOpen())
            db.close();
    }
    QSqlDatabase::removeDatabase(connectionName);
    DbCallBounds::forget(connectionName);
}

namespace {

bool isPortText(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); });
}

bool toPort(const QString &text, int *port)
{
    bool ok = false;
    const int p = text.toInt(&ok);
    if (!ok || p < 1 || p > 65535)
        return false;
    *port = p;
    return true;
}

// "host", "host:port", "[IPv6]" or "[IPv6]:port"; an IPv6 address without brackets takes no port.
bool parseServer(const QString &item, int defaultPort, TDbServer *server)
{
    QString host = item;
    int port = defaultPort;
    if (item.startsWith(QLatin1Char('['))) {
        const qsizetype close = item.indexOf(QLatin1Char(']'));
        if (close < 0)
            return false;
        host = item.mid(1, close - 1).trimmed();
        const QString rest = item.mid(close + 1).trimmed();
        if (!rest.isEmpty() && (!rest.startsWith(QLatin1Char(':')) || !toPort(rest.mid(1).trimmed(), &port)))
            return false;
    } else if (item.count(QLatin1Char(':')) == 1) {
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        host = item.left(colon).trimmed();
        if (!toPort(item.mid(colon + 1).trimmed(), &port))
            return false;
    }
    if (host.isEmpty() || std::any_of(host.cbegin(), host.cend(), [](QChar c) { return c.isSpace(); }))
        return false;
    *server = TDbServer{host, port};
    return true;
}

} // namespace

bool parseSource(const QString &source, QList<TDbServer> *servers)
{
    QStringList items = source.split(QLatin1Char(','));
    for (QString &item : items)
        item = item.trimmed();
    int defaultPort = 5432;
    // "host,port" as SQL Server tools write it, and a port shared by a list of hosts.
    if (items.size() >= 2 && isPortText(items.last())) {
        if (!toPort(items.takeLast(), &defaultPort))
            return false;
    }
    QList<TDbServer> parsed;
    for (const QString &item : std::as_const(items)) {
        TDbServer server;
        if (!parseServer(item, defaultPort, &server))
            return false;
        parsed << server;
    }
    *servers = parsed;
    return true;
}

bool parseSource(const QString &source, TDbConnectionParams *params)
{
    QList<TDbServer> servers;
    if (!parseSource(source, &servers))
        return false;
    params->host = servers.first().host;
    params->port = servers.first().port;
    params->otherServers = servers.mid(1);
    return true;
}

bool parseSource(const QString &source, QString *host, int *port)
{
    QList<TDbServer> servers;
    if (!parseSource(source, &servers))
        return false;
    *host = servers.first().host;
    *port = servers.first().port;
    return true;
}

QString sourceRefusedText(const QString &source)
{
    return QStringLiteral("The database server \"%1\" is not a host, \"host,port\" or a list of servers such as "
                          "\"db1:5432,db2:5432\".")
        .arg(source.trimmed());
}

QString formatSource(const QString &host, int port)
{
    return host + QLatin1Char(',') + QString::number(port);
}

} // namespace DbConnection
