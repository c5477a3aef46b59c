/*
 * Makes an EC P-256 key and a self-signed certificate, builds a server TLS context from them,
 * listens on a loopback port the kernel picks, and starts a thread running serve. serve polls the
 * listener every 50 ms so it can notice m_stop, accepts one connection at a time and hands it to
 * answer. answer does the handshake, reads the request head, records it under m_lock and writes
 * the fixed reply. A failed construction step sets m_error and returns before m_port is set, so
 * isRunning stays false and no thread runs.
 */
#include "TlsTestServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

// Owns the OpenSSL objects; their free functions do nothing on null, so a constructor that stopped
// half way still tears down cleanly.
struct TlsTestServer::TState {
    EVP_PKEY *key = nullptr;
    X509 *certificate = nullptr;
    SSL_CTX *context = nullptr;

    ~TState()
    {
        SSL_CTX_free(context);
        X509_free(certificate);
        EVP_PKEY_free(key);
    }
};

namespace {

// A self-signed certificate for "Pelvoro test local API", valid from a minute ago for a day.
X509 *selfSigned(EVP_PKEY *key)
{
    X509 *x = X509_new();
    if (!x)
        return nullptr;
    // Versions count from zero, so 2 makes an X.509 v3 certificate.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 4711);
    // Valid from a minute back, so a client whose clock runs slightly behind still accepts it.
    X509_gmtime_adj(X509_getm_notBefore(x), -60);
    X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
    X509_set_pubkey(x, key);
    X509_NAME *name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char *>("Pelvoro test local API"), -1, -1, 0);
    // Issuer equal to subject, signed with its own key, makes it self-signed.
    X509_set_issuer_name(x, name);
    if (X509_sign(x, key, EVP_sha256()) <= 0) {
        X509_free(x);
        return nullptr;
    }
    return x;
}

} // namespace

TlsTestServer::TlsTestServer(int status, QByteArray body)
    : m_state(std::make_unique<TState>()), m_status(status), m_body(std::move(body))
{
    // When key generation fails the certificate stays null, so one check covers both failures.
    m_state->key = EVP_EC_gen("P-256");
    m_state->certificate = m_state->key ? selfSigned(m_state->key) : nullptr;
    if (!m_state->certificate) {
        m_error = QStringLiteral("the test certificate could not be made");
        return;
    }
    // Colon-separated upper-case hex: bytes 0xab, 0xcd give "AB:CD"; SHA-256's 32 bytes give 95
    // characters.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    X509_digest(m_state->certificate, EVP_sha256(), digest, &length);
    m_fingerprint =
        QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(digest), int(length)).toHex(':').toUpper());

    m_state->context = SSL_CTX_new(TLS_server_method());
    if (!m_state->context || SSL_CTX_use_certificate(m_state->context, m_state->certificate) != 1 ||
        SSL_CTX_use_PrivateKey(m_state->context, m_state->key) != 1) {
        m_error = QStringLiteral("the TLS context could not be set up");
        return;
    }

    // Port 0 lets the kernel choose a free port; getsockname then reads back which one.
    m_listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t size = sizeof address;
    if (m_listener < 0 || ::bind(m_listener, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(m_listener, 16) != 0 ||
        ::getsockname(m_listener, reinterpret_cast<sockaddr *>(&address), &size) != 0) {
        m_error = QStringLiteral("cannot listen on 127.0.0.1");
        return;
    }
    // Set only after listen succeeded, just before the thread starts.
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

TlsTestServer::~TlsTestServer()
{
    // The thread sees the flag within one 50 ms poll and exits; it must be joined before the
    // listener is closed and the members it uses are destroyed.
    m_stop.store(true);
    if (m_thread.joinable())
        m_thread.join();
    if (m_listener >= 0)
        ::close(m_listener);
}

QString TlsTestServer::baseUrl() const
{
    return QStringLiteral("https://127.0.0.1:%1/api/v1/").arg(m_port);
}

QList<QByteArray> TlsTestServer::requests() const
{
    std::lock_guard guard(m_lock);
    return m_requests;
}

void TlsTestServer::serve()
{
    // A blocking accept would never see m_stop; the poll timeout bounds how long shutdown waits.
    while (!m_stop.load()) {
        pollfd p{m_listener, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        // A client that connects and says nothing cannot hold the server for longer than this.
        timeval limit{5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        // Connections are served one after another on this thread; the timeouts above keep one
        // stalled client from blocking the rest for long.
        answer(fd);
        ::close(fd);
    }
}

void TlsTestServer::answer(int fd)
{
    SSL *ssl = SSL_new(m_state->context);
    SSL_set_fd(ssl, fd);
    // A failed handshake is only counted, never recorded or answered.
    if (SSL_accept(ssl) != 1) {
        m_refused.fetch_add(1);
        ERR_clear_error();
        SSL_free(ssl);
        return;
    }
    QByteArray head;
    char buffer[4096];
    // Reads until the blank line ending the head, or 64 KiB; any body is not read.
    while (!head.contains("\r\n\r\n") && head.size() < 65536) {
        const int n = SSL_read(ssl, buffer, sizeof buffer);
        if (n <= 0)
            break;
        head.append(buffer, n);
    }
    // Only a complete head is recorded and answered; otherwise the connection closes with no
    // reply.
    if (head.contains("\r\n\r\n")) {
        {
            std::lock_guard guard(m_lock);
            m_requests << head.left(head.indexOf("\r\n\r\n"));
        }
        // 2xx statuses get " OK", any other " Error": 503 gives "HTTP/1.1 503 Error". Connection:
        // close because each connection gets just this one reply.
        const QByteArray reply =
            "HTTP/1.1 " + QByteArray::number(m_status) + (m_status / 100 == 2 ? " OK" : " Error") +
            "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(m_body.size()) +
            "\r\nConnection: close\r\n\r\n" + m_body;
        SSL_write(ssl, reply.constData(), int(reply.size()));
        SSL_shutdown(ssl);
    }
    // Empties this thread's OpenSSL error queue so a failure here does not show up on the next
    // connection.
    ERR_clear_error();
    SSL_free(ssl);
}
