// A loopback HTTPS server with a self-signed certificate made when it starts, standing in for an on-premises API.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

// Listens on 127.0.0.1 (a free port) with a certificate of its own, signed by nobody but itself, and answers every
// request with one fixed reply; it records the head (request line and headers) of each request it got, so a test
// sees whether a key ever reached it. A client that refuses the certificate ends the handshake and is not recorded.
//
//     TlsTestServer api;
//     QVERIFY2(api.isRunning(), qPrintable(api.errorString()));
//     TApiHttp::Local()->ConfigureLocal(api.baseUrl(), "key", 2000, 2000, api.fingerprint());
class TlsTestServer
{
public:
    explicit TlsTestServer(int status = 200, QByteArray body = R"({"Status":"Healthy","ServerTime":"now"})");
    ~TlsTestServer();
    TlsTestServer(const TlsTestServer &) = delete;
    TlsTestServer &operator=(const TlsTestServer &) = delete;

    bool isRunning() const { return m_port > 0; }
    QString errorString() const { return m_error; }
    quint16 port() const { return m_port; }
    // "https://127.0.0.1:<port>/api/v1/"
    QString baseUrl() const;
    // The SHA-256 fingerprint of its certificate, "AB:CD:...".
    QString fingerprint() const { return m_fingerprint; }
    // The heads of the requests received, in order.
    QList<QByteArray> requests() const;
    // Connections whose handshake failed (the client refused the certificate, or spoke no TLS).
    int refusedHandshakes() const { return m_refused.load(); }

private:
    struct TState;
    void serve();
    void answer(int fd);

    std::unique_ptr<TState> m_state;
    QString m_error;
    QString m_fingerprint;
    quint16 m_port = 0;
    int m_status;
    QByteArray m_body;
    int m_listener = -1;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_refused{0};
    mutable std::mutex m_lock;
    QList<QByteArray> m_requests;
    std::thread m_thread;
};
