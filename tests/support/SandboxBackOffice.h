// The sandbox back office in the test process, with scripted answers and every request recorded.
#pragma once

#include "BackOfficeSandbox.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

// One request as the sandbox received it.
struct SandboxRequest {
    QString method;
    QString path;                         // "/api/v1/POSUsers/ValidatePOSUserPIN"
    QString route;                        // "POSUsers/ValidatePOSUserPIN"
    QList<QPair<QString, QString>> query; // decoded, in the order sent
    QList<QPair<QString, QString>> headers;
    QList<QPair<QString, QString>> fields; // multipart or url-encoded form fields, in the order sent
    QStringList fieldContentTypes;         // per multipart field, empty when the part named none
    QString contentType;
    QByteArray body;
    int status = 0; // what the sandbox answered; 0 for a dropped connection

    QString header(const QString &name) const;
    bool hasHeader(const QString &name) const;
    QString queryValue(const QString &name) const;
    QString field(const QString &name) const;
    QStringList fieldNames() const;
};

// An answer played instead of the demo answer, for one request path.
struct SandboxAnswer {
    int status = 200;
    QByteArray body;
    QString contentType = QStringLiteral("application/json; charset=utf-8");
    int delayMs = 0;
    bool dropConnection = false;  // status line and headers, then the connection closes
    int times = -1;               // requests it answers before the next scripted answer (or the demo) takes over
    int dripIntervalMs = 0;       // the body one byte at a time, this long apart
    QString contentEncoding = {}; // sent as Content-Encoding; the body is already encoded
    bool asUsual = false;         // answered as without a script: lets `times` requests through first
};

// The sandbox back office running in the test process on a free loopback port, serving the demo data
// of the source tree (demo/outlet.json and demo/backoffice.json). It records every request and plays
// scripted answers per path, falling back to the demo answers:
//
//     SandboxBackOffice sandbox;
//     QVERIFY2(sandbox.isRunning(), qPrintable(sandbox.errorString()));
//     sandbox.configureClients();            // both TApiHttp instances now talk to it
//     sandbox.script("POSUsers/ValidatePOSUserPIN", {400, R"({"detail":"Wrong PIN"})"});
//     ... run the code under test ...
//     QCOMPARE(sandbox.lastRequest("POSUsers/ValidatePOSUserPIN")->field("PIN"), "1234");
class SandboxBackOffice
{
public:
    // `dataDir` keeps posted data in a file there, as the tool's --data does; empty keeps them in memory.
    // The demo files default to those of the source tree; a test that depends on their exact content
    // passes files of its own (backoffice.json is then read beside `outletPath` unless named).
    explicit SandboxBackOffice(const QString &dataDir = QString(), const QString &outletPath = QString(),
                               const QString &backOfficePath = QString());
    ~SandboxBackOffice();
    SandboxBackOffice(const SandboxBackOffice &) = delete;
    SandboxBackOffice &operator=(const SandboxBackOffice &) = delete;

    bool isRunning() const { return m_port > 0; }
    QString errorString() const { return m_error; }
    int port() const { return m_port; }
    QString baseUrl() const; // "http://127.0.0.1:<port>/api/v1/"

    // The demo tenant and the first demo station, as the terminal's settings would hold them.
    QString customerId() const;
    QString restaurantId() const;
    QString outletId() const;
    QString licenseCode() const;
    QString deviceToken() const;
    QString serviceId() const;
    QString localApiKey() const;

    // Points TApiHttp::Shared() (identity headers of the first station, service id) and TApiHttp::Local()
    // (the local key) at this sandbox, with the given time-outs.
    void configureClients(int timeoutMs = 15000) const;

    void script(const QString &route, const SandboxAnswer &answer);
    void clearScripts();
    // Every answer from now on waits this long first (0: none), as a back office that has slowed down.
    void setAnswerDelay(int delayMs);

    QList<SandboxRequest> requests() const;
    QList<SandboxRequest> requestsTo(const QString &route) const;
    std::optional<SandboxRequest> lastRequest(const QString &route) const;
    void clearRequests();

    // A request is listed above only once answered; these see it as soon as it has arrived, while a scripted delay
    // still holds its answer back. How many requests to `route` have arrived since the last clearRequests(), and a
    // wait (running the event loop) until `count` have, false after `timeoutMs`.
    int arrivals(const QString &route) const;
    bool waitForArrival(const QString &route, int count = 1, int timeoutMs = 10000) const;

    // Everything kept from posted requests (orders, vouchers, notifications, ...).
    sandbox::Json stored() const;
    sandbox::BackOfficeSandbox &server() { return *m_server; }

    // The demo files of the source tree.
    static QString demoOutletPath();
    static QString demoBackOfficePath();

private:
    std::unique_ptr<sandbox::BackOfficeSandbox> m_server;
    int m_port = 0;
    QString m_error;
};
