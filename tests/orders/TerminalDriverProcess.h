#pragma once

// A terminal of the test outlet as a process of its own (tests/orders/terminal-driver). It inherits the
// test server's PELVORO_TEST_PG* environment, so no password ever stands on a command line; it answers
// every command with JSON lines on its standard output.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <csignal>
#include <sys/types.h>

class TerminalDriver
{
public:
    explicit TerminalDriver(const QString &name) : m_name(name) {}
    ~TerminalDriver()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    TerminalDriver(const TerminalDriver &) = delete;
    TerminalDriver &operator=(const TerminalDriver &) = delete;

    const QString &name() const { return m_name; }
    // The application name of the terminal's engine connection, as pg_stat_activity shows it.
    QString engineApplicationName() const
    {
        return QStringLiteral("pelvoro-driver-") +
               QString(m_name).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("-")) +
               QStringLiteral("-engine");
    }
    QString applicationNamePrefix() const { return engineApplicationName().chopped(int(qstrlen("engine"))); }

    // Starts the terminal and waits until it has connected; false (with the reason in `why`) otherwise.
    bool start(const QString &database, const QStringList &arguments = {}, QString *why = nullptr)
    {
        m_process.setProgram(QCoreApplication::applicationDirPath() + QStringLiteral("/order_terminal_driver"));
        m_process.setArguments(
            QStringList{QStringLiteral("--database"), database, QStringLiteral("--terminal"), m_name} + arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(10000)) {
            if (why)
                *why = m_process.errorString();
            return false;
        }
        const QJsonObject ready = next(30000);
        if (ready.value(QStringLiteral("op")).toString() != QLatin1String("ready") ||
            ready.value(QStringLiteral("code")).toString() != QLatin1String("OK")) {
            if (why)
                *why = QStringLiteral("%1 did not come up: %2")
                           .arg(m_name, QString::fromUtf8(QJsonDocument(ready).toJson(QJsonDocument::Compact)));
            return false;
        }
        return true;
    }

    // Handed over at once: a wait for another terminal's results would otherwise hold this command back,
    // and terminals sent a command together would not start it together.
    void send(const QString &command)
    {
        m_process.write(command.toUtf8() + '\n');
        m_process.waitForBytesWritten(5000);
    }

    // The next line the terminal printed; an empty object when none came in time (or it was cut short).
    QJsonObject next(int milliseconds)
    {
        const QDeadlineTimer deadline(milliseconds);
        while (!m_process.canReadLine()) {
            if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
                return {};
            m_process.waitForReadyRead(int(std::min<qint64>(100, std::max<qint64>(1, deadline.remainingTime()))));
        }
        QJsonObject line = QJsonDocument::fromJson(m_process.readLine()).object();
        m_lines << line;
        return line;
    }

    // Every result line of the command just sent, up to its "done"; what came before a time-out otherwise.
    QList<QJsonObject> results(int milliseconds = 120000, bool *complete = nullptr)
    {
        QList<QJsonObject> out;
        const QDeadlineTimer deadline(milliseconds);
        for (;;) {
            const QJsonObject line = next(int(std::max<qint64>(0, deadline.remainingTime())));
            if (line.isEmpty())
                break;
            if (line.value(QStringLiteral("op")).toString() == QLatin1String("done")) {
                if (complete)
                    *complete = true;
                return out;
            }
            out << line;
        }
        if (complete)
            *complete = false;
        return out;
    }

    // Ends the terminal as a power cut would, and collects the lines it finished before.
    void kill()
    {
        if (m_process.state() != QProcess::NotRunning) {
            ::kill(pid_t(m_process.processId()), SIGKILL);
            m_process.waitForFinished(10000);
        }
        while (m_process.canReadLine()) {
            const QJsonObject line = QJsonDocument::fromJson(m_process.readLine()).object();
            if (!line.isEmpty())
                m_lines << line;
        }
    }

    // Every complete line read so far.
    const QList<QJsonObject> &lines() const { return m_lines; }
    QProcess &process() { return m_process; }

private:
    QString m_name;
    QProcess m_process;
    QList<QJsonObject> m_lines;
};
