/*
 * Thin helpers around Qt's named QPSQL connections: open() replaces any connection of the same
 * name and opens a new one with a connect timeout, close() releases and unregisters it, and
 * parseSource/formatSource convert between the "host,port" text of the settings and separate host
 * and port.
 */
#include "data/core/DbConnection.h"

#include <QSqlError>

namespace DbConnection {

QSqlDatabase open(const QString &connectionName, const TDbConnectionParams &params, QString *error)
{
    // A name already in use is closed and removed first, so addDatabase never meets a duplicate.
    if (QSqlDatabase::contains(connectionName))
        close(connectionName);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
    db.setHostName(params.host);
    db.setPort(params.port);
    db.setDatabaseName(params.database);
    db.setUserName(params.user);
    db.setPassword(params.password);
    // The timeout bounds how long open() can block when the server does not answer.
    db.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(params.connectTimeoutSeconds));
    if (!db.open()) {
        if (error)
            *error = db.lastError().text();
        // On failure the handle is returned closed but still registered under the name; close()
        // removes it.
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
}

// Splits at the last comma: "db1, 5433" gives "db1" and 5433, "db1" gives port 5432, ",5432" and
// "db1,abc" give false. On false, `host` and `port` are left as they were.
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
