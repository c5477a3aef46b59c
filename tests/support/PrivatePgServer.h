// A PostgreSQL server of a test's own, which the test may restart without disturbing any other test.
#pragma once

#include "core/DbConnection.h"

#include <QString>
#include <QTemporaryDir>
#include <memory>

// A cluster made for one test program in a folder of its own, on a free loopback port, with a password of its own:
// the server the whole suite shares cannot be restarted under the other tests, this one can. Made with the
// server's own tools (initdb, pg_ctl; as the "postgres" user when the test runs as root), without writing to disk
// more than it must, and stopped and removed when the object goes.
class PrivatePgServer
{
public:
    // Null, with `why` set, when the server's tools are not installed or the cluster cannot be started.
    static std::unique_ptr<PrivatePgServer> start(QString *why);
    ~PrivatePgServer();
    PrivatePgServer(const PrivatePgServer &) = delete;
    PrivatePgServer &operator=(const PrivatePgServer &) = delete;

    // The superuser on the maintenance database; a TestDatabase made on these has databases of its own here.
    const TDbConnectionParams &params() const { return m_params; }
    // "pg_ctl restart -m fast": every session is ended (the server tells each one why), the server comes back on
    // the same port. Empty on success, else the tool's output.
    QString restart();

private:
    PrivatePgServer() = default;
    // Runs one of the server's tools as the cluster's owner; empty on success, else what it printed.
    QString run(const QString &tool, const QStringList &arguments, int timeoutMs = 60000) const;

    QTemporaryDir m_dir;
    QString m_bin;
    QString m_data;
    bool m_started = false;
    TDbConnectionParams m_params;
};
