// The database connection settings and their application to a connection.
#pragma once

#include "core/DbCallDeadline.h"

#include <QSqlDatabase>
#include <QString>

// Where an outlet database lives and how to log in to it. The password is kept only here and in
// the settings file; it is never written to a log or shown.
struct TDbConnectionParams {
    QString host;
    int port = 5432;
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

// How long a call on a connection of `params` may wait for the server (see TDbCallDeadline).
TDbCallBounds callBounds(const TDbConnectionParams &params);
// The client's wait beyond the server's statement time-out: the server's cancel comes first.
constexpr int StatementDeadlineGraceMs = 10000;

// The user's words for a database that cannot be reached: which server, and why.
QString unavailableText(const QString &host, int port, const QString &reason);

// Closes the named connection and removes it from Qt's registry (and its call bounds).
void close(const QString &connectionName);

// The "Source" of the "Database Local" settings: "host,port" (the form SQL Server tools write) or a
// bare host, which means port 5432. Returns false for an empty host or a port outside 1..65535.
bool parseSource(const QString &source, QString *host, int *port);
QString formatSource(const QString &host, int port);

} // namespace DbConnection
