// The database connection settings and their application to a connection.
#pragma once

#include "core/DbCallDeadline.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

// One database server: a host and its port.
struct TDbServer {
    QString host;
    int port = 5432;

    bool operator==(const TDbServer &) const = default;
};

// Where an outlet database lives and how to log in to it. The password is kept only here and in
// the settings file; it is never written to a log or shown.
struct TDbConnectionParams {
    QString host;
    int port = 5432;
    // The outlet's other servers (a standby that may be promoted), tried in order after host:port; the
    // connection takes the first server that accepts writes, so a promoted standby is found by itself.
    QList<TDbServer> otherServers;
    QString database;
    QString user;
    QString password;
    int connectTimeoutSeconds = 10;
    // A link that goes silent without a reset (a cable pulled, a router gone) is found by TCP itself:
    // probes after this much idle time, and data left unacknowledged for tcpUserTimeoutMs drops it. The
    // server is asked to probe its side alike.
    int keepalivesIdleSeconds = 30;
    int keepalivesIntervalSeconds = 10;
    int keepalivesCount = 3;
    int tcpUserTimeoutMs = 60000;
    // How long the client waits for an answer before it gives the connection up (0: statementTimeoutMs
    // plus a grace for the server's own cancel, or no bound without a statement time-out), and for the
    // liveness check's round trip. Within a long-call scope (TLongCallScope) a statement waits for the
    // server's time-out plus the grace instead.
    int responseDeadlineMs = 0;
    int livenessDeadlineMs = 5000;
    // Session settings sent with every (re)open of the connection, so that a connection the server
    // dropped and that is opened again keeps them. 0 / empty: the server's own.
    int statementTimeoutMs = 0;
    QString timeZone;        // an IANA name such as "Asia/Riyadh"
    QString applicationName; // shown in the server's activity view
};

namespace DbConnection {

// Adds (or replaces) the named QPSQL connection, sets it up with the driver's own setters and opens
// it. Returns the connection; on failure it is closed and `error` says why.
QSqlDatabase open(const QString &connectionName, const TDbConnectionParams &params, QString *error = nullptr);

// Sets up an existing (closed) connection with the driver's own setters and registers its call bounds.
// Every copy of `db` shares the change, so a connection that others already hold can be pointed at
// another database.
void configure(QSqlDatabase &db, const TDbConnectionParams &params);

// The driver's connect options for `params`: the time-out, the keepalives and the session settings, each
// value quoted for the connection string. A time zone that is not a plain zone name is left out.
QString connectOptions(const TDbConnectionParams &params);

// The servers of a configured connection, in the order they are tried.
QList<TDbServer> serversOf(const QSqlDatabase &db);
// A connection of several servers (configured from otherServers) tries `server` first from now on, the others
// after it in their order: the one found to take writes, so that opening it does not wait again on one that is gone.
void preferServer(QSqlDatabase &db, const TDbServer &server);

// How long a call on a connection of `params` may wait for the server (see TDbCallDeadline).
TDbCallBounds callBounds(const TDbConnectionParams &params);
// The client's wait beyond the server's statement time-out: the server's cancel comes first.
constexpr int StatementDeadlineGraceMs = 10000;

// The user's words for a database that cannot be reached: which server, and why.
QString unavailableText(const QString &host, int port, const QString &reason);

// Closes the named connection and removes it from Qt's registry (and its call bounds).
void close(const QString &connectionName);

// The "Source" of the "Database Local" settings: one server as "host,port" (the form SQL Server tools
// write) or a bare host, which means port 5432; or the outlet's servers in the order they are tried,
// separated by commas, each "host" or "host:port" (an IPv6 address in brackets when a port follows), a
// last item that is a bare number being the port of every host that names none: "db1,db2",
// "db1:5432,db2:5433", "db1,db2,5433". Returns false for an empty host or a port outside 1..65535.
bool parseSource(const QString &source, QList<TDbServer> *servers);
// The same into `params`: its host and port, and its other servers.
bool parseSource(const QString &source, TDbConnectionParams *params);
// The first server of the source.
bool parseSource(const QString &source, QString *host, int *port);
QString formatSource(const QString &host, int port);
// The user's words for a source that parseSource refuses (not empty).
QString sourceRefusedText(const QString &source);

} // namespace DbConnection
