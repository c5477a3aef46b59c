// The database connection settings and their application to a connection.
#pragma once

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

// Sets up an existing (closed) connection with the driver's own setters. Every copy of `db` shares
// the change, so a connection that others already hold can be pointed at another database.
void configure(QSqlDatabase &db, const TDbConnectionParams &params);

// The driver's connect options for `params`: the time-out and the session settings, each value quoted
// for the connection string. A time zone that is not a plain zone name is left out.
QString connectOptions(const TDbConnectionParams &params);

// Closes the named connection and removes it from Qt's registry.
void close(const QString &connectionName);

// The "Source" of the "Database Local" settings: "host,port" (the form SQL Server tools write) or a
// bare host, which means port 5432. Returns false for an empty host or a port outside 1..65535.
bool parseSource(const QString &source, QString *host, int *port);
QString formatSource(const QString &host, int port);

} // namespace DbConnection
