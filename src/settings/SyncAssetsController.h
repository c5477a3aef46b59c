// The manual reference download controller: connects to the outlet database and replaces the reference tables on a
// worker thread, without widgets.
#pragma once

#include "core/Tenant.h"

#include <QObject>
#include <QString>
#include <QThread>
#include <memory>
#include <optional>

class TSyncAssetsWorker;

// Where the outlet database is, as the "Database Local" settings hold it. The password is never logged.
struct TSyncAssetsDatabase {
    QString Source; // "host,port" or a bare host (port 5432)
    QString Catalog;
    QString UserName;
    QString Password;
};

// Downloads every reference table from the back office on demand (the general, restaurant and outlet groups,
// 20 tables) through the shared replacement rule, on a thread of its own with a database connection of its
// own, so the window stays responsive. Connect opens that connection; Download then refuses to start while
// any order of the outlet is not closed, and once started replaces every table (an order opened elsewhere meanwhile
// keeps its dining table occupied). Each step is told as a log line (logLine) and every
// table moves the progress on by one, whatever its outcome. Amounts of money are stored rounded to the restaurant's
// currency decimals: those given (the terminal's, when it knows them), else those the back office gives.
class TSyncAssetsController : public QObject
{
    Q_OBJECT
public:
    static inline const QString PleaseConnectText = QStringLiteral("Please connect to local server");
    static inline const QString ConnectionStatusText = QStringLiteral("Connection To Local Server Status: ");
    static inline const QString OpenOrdersText =
        QStringLiteral("Download refused: there are orders that are not closed. Close every order, then download "
                       "the assets again.");

    TSyncAssetsController(const TSyncAssetsDatabase &database, const TTenant &tenant,
                          std::optional<int> currencyDecimals = std::nullopt, QObject *parent = nullptr);
    // Waits for the worker thread, which has nothing left to do once the busy state is over.
    ~TSyncAssetsController() override;

    // The first line of the log.
    void Begin();
    // Opens the worker's connection; connectedChanged(true) when it stands.
    void Connect();
    // Runs the whole download; finished() when it is over (also when refused).
    void Download();

    bool isBusy() const { return m_busy; }
    bool isConnected() const { return m_connected; }
    // The number of tables of one download.
    static int TableCount();

Q_SIGNALS:
    void logLine(bool isError, const QString &text);
    void progress(int position, int maximum);
    void busyChanged(bool busy);
    void connectedChanged(bool connected);
    void finished();

private:
    void setBusy(bool busy);

    TSyncAssetsDatabase m_database;
    TTenant m_tenant;
    QThread m_thread;
    TSyncAssetsWorker *m_worker = nullptr;
    bool m_busy = false;
    bool m_connected = false;
};
