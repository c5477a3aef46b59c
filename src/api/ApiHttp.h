// The HTTP client of the back office and the local API (libcurl): blocking and asynchronous requests.
#pragma once

#include "api/DiscoveryScan.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>

// The outcome of one exchange with a REST service.
struct THttpResult {
    int StatusCode = 0;  // 0 when no response arrived; Body then holds "<error class>: <message>"
    QString Body;        // the response decoded as UTF-8
    QByteArray Bytes;    // a successful reply as received, for GetBytesSync (Body then stays empty)
    QString ContentType; // empty for status 0
    QString StatusText;  // the reason phrase of the status line ("Service Unavailable"); empty for status 0

    bool Ok() const { return StatusCode >= 200 && StatusCode <= 299; }
};

// Query parameters and form fields: sent in list order.
using TNameValuePair = QPair<QString, QString>;
using TNameValuePairs = QList<TNameValuePair>;

// A request that got no response. ClassName() is the error's kind as the status-0 body names it; the
// texts carry "12007"/"resolve" for a name that does not resolve and "timed out" for a time-out,
// which is what the user wording of TCorvaneApi::FriendlyApiError looks for.
class EApiHttpError : public std::runtime_error
{
public:
    EApiHttpError(const QString &className, const QString &message);
    const QString &ClassName() const { return m_className; }
    const QString &Message() const { return m_message; }
    // "<class>: <trimmed message>", "Unknown error" standing in for an empty message.
    QString ResultBody() const;
    THttpResult ToResult() const;

private:
    QString m_className;
    QString m_message;
};

// Connections kept open between the requests made through it, so that a run of many requests to one
// server (the orders of a day close) connects once instead of once per request. A server that closed a
// kept connection is connected to afresh. One thread at a time.
class TApiHttpSession
{
public:
    TApiHttpSession();
    ~TApiHttpSession();
    TApiHttpSession(const TApiHttpSession &) = delete;
    TApiHttpSession &operator=(const TApiHttpSession &) = delete;
    // The libcurl handles lent to each request (CURL and CURLM); null when they could not be made.
    void *easyHandle() const { return m_easy; }
    void *multiHandle() const { return m_multi; }

private:
    void *m_easy = nullptr;
    void *m_multi = nullptr;
};

// The one client of the terminal's two REST services: Shared() is the cloud back office, Local() the
// on-premises API service. Every request uses a libcurl handle of its own and reads an immutable
// snapshot of the instance's settings, so a reconnect that reconfigures never races a request that is
// running on another thread.
class TApiHttp
{
public:
    static constexpr int DefaultTimeoutMS = 15000;
    // The largest reply body accepted, counted once unpacked; a larger one is refused with status 0.
    static constexpr qint64 DefaultMaxReplyBytes = 16 * 1024 * 1024;

    static TApiHttp *Shared();
    static TApiHttp *Local();
    // At program start, before any other thread runs: libcurl's global set-up and the two instances.
    static void InitialiseUnit();

    // The cloud: identity headers, no key. A base URL that is not https is refused (every request then
    // fails with the reason) unless its host is this computer; returns false in that case.
    bool Configure(const QString &ApiBaseUrl, const QString &LicenseCode, const QString &DeviceToken,
                   const QString &ServiceID, int ConnectionTimeoutMS, int ResponseTimeoutMS);
    // The local service: the key only. It is an on-premises peer: https anywhere, or plain http on the outlet's
    // own network (OutletNetwork: this computer, private and link-local addresses, and `OutletRanges`, the networks
    // of "Discovery/Scan_Subnets"); returns false when the address is refused. Over plain http every connection is
    // checked before the key goes out: a host name that reaches an address off that network is refused then, and
    // no proxy is used.
    // `CertificateSHA256`, when not empty, pins the service's certificate: exactly the certificate with that
    // SHA-256 fingerprint is accepted (a self-signed one, whatever host name it carries) and no other, whoever
    // signed it. A fingerprint that is not 32 bytes of hexadecimal refuses the configuration.
    bool ConfigureLocal(const QString &LocalBaseUrl, const QString &LocalApiKey, int ConnectionTimeoutMS,
                        int ResponseTimeoutMS, const QString &CertificateSHA256 = QString(),
                        const QList<TScanRange> &OutletRanges = {});
    // The reply cap; it survives later Configure calls. 0 or less restores the default.
    void SetMaxReplyBytes(qint64 bytes);
    qint64 MaxReplyBytes() const;

    QString BaseUrl() const;
    int ConnectionTimeoutMS() const;
    int ResponseTimeoutMS() const;
    // Why the configured address is refused; empty when it is usable (or not configured at all).
    QString ConfigurationError() const;

    // Every request ends by the connection time-out plus the response time-out, however slowly a server
    // sends; besides, it ends when the server stays silent for the response time-out.
    // These block the calling thread. Transport failures come back as status 0. Called on the main thread, a
    // request runs on a thread of its own while the window keeps painting and the busy form shows, and ends
    // within the interactive deadline unless a long-call scope lives (see core/MainThreadWait.h).
    THttpResult GetSync(const QString &RelativePath, const TNameValuePairs &QueryParams = {}) const;
    // The same, ending within `DeadlineMS` as a whole (half of it at most for the connection).
    THttpResult GetSync(const QString &RelativePath, const TNameValuePairs &QueryParams, int DeadlineMS) const;
    // GetSync for a reply read as bytes (a big download parsed as it is): a successful reply's bytes are in
    // Bytes, not decoded into Body; any other reply comes as from GetSync.
    THttpResult GetBytesSync(const QString &RelativePath, const TNameValuePairs &QueryParams = {}) const;
    THttpResult PostJsonSync(const QString &RelativePath, const QString &JsonBody) const;
    THttpResult PostFormSync(const QString &RelativePath, const TNameValuePairs &FormFields) const;
    // Unlike the others this one throws EApiHttpError when no response arrives; callers must catch.
    THttpResult PostMultipartSync(const QString &RelativePath, const TNameValuePairs &FormFields) const;
    // The same over the kept connections of `Session` (none: a connection of its own).
    THttpResult PostMultipartSync(const QString &RelativePath, const TNameValuePairs &FormFields,
                                  TApiHttpSession *Session) const;
    // The same with headers of the caller's after the identity headers (name and value; line breaks dropped).
    THttpResult PostMultipartSync(const QString &RelativePath, const TNameValuePairs &FormFields,
                                  TApiHttpSession *Session, const TNameValuePairs &Headers) const;

    // One GET of an absolute http or https URL with a client of its own, for probing a service that is not
    // configured (the LAN search of the local API): no key and no identity headers go with it, certificates
    // are checked as always (or pinned, as ConfigureLocal's), and the same deadline and reply cap apply.
    // Blocks; failures come back as status 0.
    static THttpResult ProbeGetSync(const QString &Url, int ConnectionTimeoutMS, int ResponseTimeoutMS,
                                    qint64 MaxReplyBytes = 1024 * 1024, const QString &CertificateSHA256 = QString());

    // The same calls on a pool thread. OnCompleted runs on the main thread, queued behind what is already
    // waiting there; when `context` is given and has been destroyed by then, the result is dropped.
    using TOnCompleted = std::function<void(const THttpResult &)>;
    void GetAsync(const QString &RelativePath, const TNameValuePairs &QueryParams, QObject *context,
                  TOnCompleted OnCompleted) const;
    void PostJsonAsync(const QString &RelativePath, const QString &JsonBody, QObject *context,
                       TOnCompleted OnCompleted) const;
    void PostFormAsync(const QString &RelativePath, const TNameValuePairs &FormFields, QObject *context,
                       TOnCompleted OnCompleted) const;
    void PostMultipartAsync(const QString &RelativePath, const TNameValuePairs &FormFields, QObject *context,
                            TOnCompleted OnCompleted) const;

    // As GetAsync and PostMultipartAsync, but OnPool reads the result on the pool thread, so that parsing a
    // large reply never holds the main thread; what it returns runs on the main thread (dropped, as above,
    // when `context` is gone).
    using TInterpret = std::function<std::function<void()>(const THttpResult &)>;
    void GetAsyncInterpreted(const QString &RelativePath, const TNameValuePairs &QueryParams, QObject *context,
                             TInterpret OnPool) const;
    void PostMultipartAsyncInterpreted(const QString &RelativePath, const TNameValuePairs &FormFields, QObject *context,
                                       TInterpret OnPool) const;

    // Trimmed, with a trailing "/" when not empty.
    static QString NormalizeBaseUrl(const QString &url);
    // Base URL + relative path without its leading "/"s, then "?" and the encoded query when there is one.
    static QString BuildUrl(const QString &baseUrl, const QString &RelativePath, const TNameValuePairs &QueryParams);
    // Percent-encoding of one key or value: everything but letters, digits and "-._~", UTF-8 underneath.
    static QString UrlEncode(const QString &text);
    // True for 127.0.0.0/8, ::1 and "localhost".
    static bool IsLoopbackHost(const QString &host);
    // The cloud's rule for an address that a PIN or the station's identity travels to: https, or plain http to
    // this computer only. Empty when `url` may be used (or is empty); else the reason, naming `service`.
    // (The local service's rule is OutletNetwork::AddressRefusal.)
    static QString AddressRefusal(const QString &service, const QString &url);
    // A SHA-256 fingerprint as "AB:CD:...:EF" (32 pairs, upper case) from hexadecimal written with or without
    // ":", blanks or "-" between the pairs; empty for an empty text. `ok` is false for anything else.
    static QString NormalizeFingerprint(const QString &text, bool *ok = nullptr);

    // Waits for the requests still running on pool threads (in tests).
    static bool WaitForPendingRequests(int msecs = -1);
    // At shutdown: requests still running end at once as cancelled (their completions are dropped), new
    // ones fail; waits at most `msecs` for the pool threads. False when some were still running then.
    // InitialiseUnit opens the client again.
    static bool ShutDown(int msecs);

    struct Config;

private:
    explicit TApiHttp(bool cloud);
    std::shared_ptr<const Config> snapshot() const;
    void store(std::shared_ptr<const Config> config);
    void runAsync(std::function<THttpResult(const Config &)> call, QObject *context, TInterpret OnPool) const;

    const bool m_cloud;
    mutable std::mutex m_configLock;
    std::shared_ptr<const Config> m_config;
};
