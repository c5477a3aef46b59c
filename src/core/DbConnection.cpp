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
    return QStringLiteral("The database server %1, port %2 cannot be reached%3")
        .arg(host.isEmpty() ? QStringLiteral("(no host)") : host)
        .arg(port)
        .arg(why.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + why);
}

void configure(QSqlDatabase &db, const TDbConnectionParams &params)
{
    DbCallBounds::set(db.connectionName(), callBounds(params));
    db.setHostName(params.host);
    db.setPort(params.port);
    db.setDatabaseName(params.database);
    db.setUserName(params.user);
    db.setPassword(params.password);
    db.setConnectOptions(connectOptions(params));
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

bool parseSource(const QString &source, QString *host, int *port)
{
    const QString text = source.trimmed();
    const qsizetype comma = text.lastIndexOf(QLatin1Char(','));
    QString h = comma < 0 ? text : text.left(comma).trimmed();
    int p = 5432;
    if (comma >= 0) {
        bool ok = false;
        p = text.mid(comma + 1).trimmed().toInt(&ok);
        if (!ok || p < 1 || p > 65535)
            return false;
    }
    if (h.isEmpty())
        return false;
    *host = h;
    *port = p;
    return true;
}

QString formatSource(const QString &host, int port)
{
    return host + QLatin1Char(',') + QString::number(port);
}

} // namespace DbConnection
