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

} // namespace DbConnection
