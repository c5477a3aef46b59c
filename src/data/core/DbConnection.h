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
};

namespace DbConnection {

// Adds (or replaces) the named QPSQL connection, sets it up with the driver's own setters and opens
// it. Returns the connection; on failure it is closed and `error` says why.
QSqlDatabase open(const QString &connectionName, const TDbConnectionParams &params, QString *error = nullptr);

// Closes the named connection and removes it from Qt's registry.
void close(const QString &connectionName);

// The "Source" of the "Database Local" settings: "host,port" (the form SQL Server tools write) or a
// bare host, which means port 5432. Returns false for an empty host or a port outside 1..65535.
bool parseSource(const QString &source, QString *host, int *port);
QString formatSource(const QString &host, int port);

} // namespace DbConnection
