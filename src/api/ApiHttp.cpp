/*
 * Sends the terminal's HTTP requests, to the cloud API and to the local service, over libcurl, and
 * turns each outcome into a THttpResult or an EApiHttpError. Each TApiHttp holds an immutable
 * Config behind a mutex: Configure, ConfigureLocal and SetMaxReplyBytes swap in a new copy, and
 * every request works on a snapshot, so reconfiguring never changes a request already running.
 * Sync calls go through blocking(), which on the main thread runs the exchange on a thread of its
 * own while TMainThreadWait waits. Async calls run on a dedicated pool and hand their result to
 * the main thread by a queued call. perform() drives one exchange in a multi-handle loop that
 * watches silence, a whole deadline and the closing flag, while callbacks cap the reply size,
 * check the connected address and check or pin the server's certificate; ShutDown sets the closing
 * flag.
 */
#include "api/ApiHttp.h"

#include "api/OutletNetwork.h"
#include "api/ReplyLogText.h"
#include "core/MainThreadWait.h"
#include "core/SettingKeys.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QThreadPool>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <curl/curl.h>
#include <exception>
#include <openssl/evp.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <thread>
#include <utility>

// Replies carry guests' names, mobiles and addresses: a reply's text is logged (debug) only as ReplyLogText gives
// it, without them, so that no switch of the logging rules writes them.
Q_LOGGING_CATEGORY(lcApiHttp, "pelvoro.api.http", QtInfoMsg)

struct TApiHttp::Config {
    // Normalised to end with '/', so BuildUrl can append a relative path beneath it; empty means
    // unconfigured, which checkReady refuses.
    QString BaseUrl;
    // Sent as X-Api-Key; only ConfigureLocal sets it.
    QString ApiKey;
    // This and the next two go out as headers only when non-empty.
    QString LicenseCode;
    QString DeviceToken;
    QString ServiceID;
    // Both time-outs pass through effectiveTimeout, so they are never below 1 ms.
    int ConnectionTimeoutMS = DefaultTimeoutMS;
    int ResponseTimeoutMS = DefaultTimeoutMS;
    // Configure and ConfigureLocal carry this over from the previous snapshot, so reconfiguring
    // keeps a cap set by SetMaxReplyBytes.
    qint64 MaxReplyBytes = DefaultMaxReplyBytes;
    // Non-empty: every request fails at once with EApiHttpAddressRefused and this text, and the
    // Configure call that set it returned false.
    QString Refusal;
    // The local service and the probes: the certificate's fingerprint is read during the handshake, to be
    // compared with the pinned one (32 bytes; empty: none pinned) or named when the certificate is refused.
    bool WatchCertificate = false;
    // Raw digest bytes, decoded from NormalizeFingerprint's text.
    QByteArray PinnedCertificate;
    // The whole exchange's bound when it is shorter than the two time-outs together (0: their sum).
    int WholeDeadlineMS = 0;
    // Plain http to the local service: the address each connection reaches must be on the outlet's network.
    bool OutletOnly = false;
    // Consulted only when OutletOnly is set.
    QList<TScanRange> OutletRanges;
};

namespace {

const QString NotConfiguredText = QStringLiteral("TApiHttp is not configured. Call Configure(...) first.");

// Set while the terminal closes: requests still running end at their next look, new ones at once.
std::atomic<bool> s_closing{false};

// A function-local static, so the mutex exists on first use. Both Shared and Local create their
// instance under it.
std::mutex &instanceLock()
{
    static std::mutex lock;
    return lock;
}

// HTTP calls wait on the network, not the CPU: a pool of their own keeps them from starving
// QtConcurrent work in the global pool.
QThreadPool *requestPool()
{
    // Created once, on first use, and not deleted here. At most 16 requests run at once and later
    // ones queue; an idle thread ends after 30 s.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(16);
        p->setExpiryTimeout(30000);
        return p;
    }();
    return pool;
}

// curl_global_init runs once per process whichever thread gets here first. perform, the session
// constructor and InitialiseUnit all pass through here before any handle is made.
void ensureCurlInitialised()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Order is kept, and an empty list gives an empty string; {("a","1 2"),("b","x")} gives
// "a=1%202&b=x".
QString encodePairs(const TNameValuePairs &pairs)
{
    QStringList parts;
    parts.reserve(pairs.size());
    for (const TNameValuePair &p : pairs)
        parts << TApiHttp::UrlEncode(p.first) + QLatin1Char('=') + TApiHttp::UrlEncode(p.second);
    return parts.join(QLatin1Char('&'));
}

const QString FormContentType = QStringLiteral("application/x-www-form-urlencoded; charset=utf-8");
const QString JsonContentType = QStringLiteral("application/json; charset=utf-8");

// 0 or a negative value selects the default, so 0 gives DefaultTimeoutMS and 2500 stays 2500.
int effectiveTimeout(int ms)
{
    return ms < 1 ? TApiHttp::DefaultTimeoutMS : ms;
}

// Header values come from settings; a line break would split the header.
QByteArray headerLine(const char *name, const QString &value)
{
    // For example "ab\ncd" as the key gives "X-Api-Key: abcd".
    QByteArray v = value.toUtf8();
    v.replace('\r', "").replace('\n', "");
    return QByteArray(name) + ": " + v;
}

enum class Method { Get, Post };

// The extras of one perform call. data and contentType serve only a POST without multipart. The
// pointers borrow the caller's objects, which must outlive the call.
struct Body {
    QByteArray data;
    QString contentType;
    // When set, takes precedence over data: the POST goes out as multipart/form-data.
    const TNameValuePairs *multipart = nullptr;
    const TNameValuePairs *headers = nullptr; // the caller's own
    TApiHttpSession *session = nullptr;       // kept handles and connections
    bool keepBytes = false;                   // a successful reply stays as bytes (THttpResult::Bytes)
};

// One per perform call, on its stack. The callbacks reach it through their user pointer, and the
// loop reads it between polls. curl_multi_perform runs the callbacks on the calling thread, so all
// of this happens on one thread.
struct TransferState {
    using Clock = std::chrono::steady_clock;
    QByteArray response;
    bool connected = false;
    // Refreshed by every header line, every body chunk and every change of the progress counters.
    // Once connected, the loop measures silence from it.
    Clock::time_point lastActivity = Clock::now();
    // Progress counters as of the last callback; only a change counts as activity.
    curl_off_t lastDown = 0;
    curl_off_t lastUp = 0;
    qint64 maxReplyBytes = TApiHttp::DefaultMaxReplyBytes;
    // Set when the reply passed the cap: as sent, or once unpacked (a small compressed reply can unpack
    // to gigabytes).
    bool tooLarge = false;
    bool compressed = false; // what onWrite sees is the unpacked reply
    QByteArray statusText;   // of the last status line (a 100 Continue comes before the real one)
    // Set for plain http to the local service: the connection's address must be on the outlet's network.
    const QList<TScanRange> *outletRanges = nullptr;
    QString refusedAddress; // the address off that network the connection reached; nothing was sent to it
};

// Appends each body chunk, already decoded because of CURLOPT_ACCEPT_ENCODING. With a cap of
// 1,048,576 and 1,048,000 bytes held, a 1,000-byte chunk would make 1,049,000: it is not appended,
// tooLarge is set, and returning 0 makes libcurl end with a write error.
size_t onWrite(char *data, size_t size, size_t count, void *user)
{
    auto *state = static_cast<TransferState *>(user);
    const qint64 n = qint64(size * count);
    if (state->response.size() + n > state->maxReplyBytes) {
        state->tooLarge = true;
        return 0; // libcurl ends the transfer
    }
    state->response.append(data, qsizetype(n));
    state->lastActivity = TransferState::Clock::now();
    return size * count;
}

// Called for each header line, status lines included, and each one counts as activity.
size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *state = static_cast<TransferState *>(user);
    state->lastActivity = TransferState::Clock::now();
    const QByteArray raw = QByteArray::fromRawData(data, qsizetype(size * count)).trimmed();
    // For "HTTP/1.1 503 Service Unavailable" the parts are 8 and 3 bytes long, so mid(13) gives
    // "Service Unavailable"; "HTTP/2 200" has two parts and gives empty text. A later status line
    // overwrites an earlier one.
    if (raw.startsWith("HTTP/")) {
        // "HTTP/1.1 503 Service Unavailable": the phrase after the code (HTTP/2 sends none).
        const QList<QByteArray> parts = raw.split(' ');
        state->statusText =
            parts.size() > 2 ? raw.mid(parts.at(0).size() + parts.at(1).size() + 2).trimmed() : QByteArray();
        return size * count;
    }
    // Lower-cased, so "Content-Encoding: GZIP" matches as well.
    const QByteArray line = raw.toLower();
    if (line.startsWith("content-encoding:")) {
        // sizeof counts the terminating NUL, hence the minus 1, which skips 17 characters. "gzip"
        // marks the reply as compressed; "identity" or nothing does not.
        const QByteArray coding = line.mid(int(sizeof "content-encoding:") - 1).trimmed();
        state->compressed = !coding.isEmpty() && coding != "identity";
    }
    return size * count;
}

// dlnow is libcurl's running count of bytes received. Past the cap, a non-zero return aborts the
// transfer even when no size was announced. libcurl also calls this while nothing moves, so only
// changed counters refresh lastActivity.
int onProgress(void *user, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t ulnow)
{
    auto *state = static_cast<TransferState *>(user);
    if (dlnow > state->maxReplyBytes) {
        state->tooLarge = true;
        return 1; // libcurl ends the transfer
    }
    if (dlnow != state->lastDown || ulnow != state->lastUp) {
        state->lastDown = dlnow;
        state->lastUp = ulnow;
        state->lastActivity = TransferState::Clock::now();
    }
    return 0;
}

// Called once the connection stands, just before the request goes out: from here on the response
// time-out applies instead of the connection time-out.
int onConnected(void *user, char *primaryIp, char *, int, int)
{
    // Runs after the connection is made and before the request is sent. primaryIp is the address
    // actually reached after name resolution, so a host name that resolves off the outlet's
    // network is caught here. Aborting means nothing went out. Without outletRanges every address
    // passes.
    auto *state = static_cast<TransferState *>(user);
    if (state->outletRanges) {
        const QString address = QString::fromLatin1(primaryIp ? primaryIp : "");
        if (!OutletNetwork::IsOutletAddress(address, *state->outletRanges)) {
            state->refusedAddress = address.isEmpty() ? QStringLiteral("an unknown address") : address;
            return CURL_PREREQFUNC_ABORT;
        }
    }
    state->connected = true;
    state->lastActivity = TransferState::Clock::now();
    return CURL_PREREQFUNC_OK;
}

QString fingerprintText(const QByteArray &digest)
{
    // Bytes 0xAB 0x01 give "AB:01"; a 32-byte SHA-256 digest gives 95 characters.
    return QString::fromLatin1(digest.toHex(':').toUpper());
}

// What the handshake showed of the server's certificate. Lives on the stack of the request it belongs to.
struct TlsCheck {
    QByteArray pinned;    // 32 bytes; empty: the system's authorities decide
    QByteArray seen;      // the fingerprint of the certificate the server presented
    bool refused = false; // a pinned check failed
};

// Replaces the chain check of the handshake: with a pin, the server's own certificate must be exactly the
// pinned one (no authority, no host name: the station was told which certificate to trust); without one,
// OpenSSL's usual check runs, and the certificate's fingerprint is kept for the message when it fails.
int checkCertificate(X509_STORE_CTX *store, void *arg)
{
    auto *check = static_cast<TlsCheck *>(arg);
    X509 *leaf = X509_STORE_CTX_get0_cert(store);
    // Sized for any digest. SHA-256 fills 32 bytes of it, and length says how many.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // The leaf is digested before either branch, so the fingerprint is at hand for a failure with
    // or without a pin.
    if (leaf && X509_digest(leaf, EVP_sha256(), digest, &length) == 1)
        check->seen = QByteArray(reinterpret_cast<const char *>(digest), int(length));
    // Without a pin the answer is OpenSSL's own chain verification. A failure surfaces as a
    // libcurl error, to which perform adds the fingerprint.
    if (check->pinned.isEmpty())
        return X509_verify_cert(store);
    // A match accepts the certificate with no chain check at all.
    if (!check->seen.isEmpty() && check->seen == check->pinned)
        return 1;
    // perform reports a refusal through this flag, ahead of libcurl's generic error code.
    check->refused = true;
    X509_STORE_CTX_set_error(store, X509_V_ERR_CERT_REJECTED);
    return 0;
}

CURLcode installCertificateCheck(CURL *, void *sslContext, void *arg)
{
    // libcurl calls this with the SSL_CTX before the handshake. arg is &tls on perform's stack,
    // which lives until perform returns, past the transfer.
    SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX *>(sslContext), checkCertificate, arg);
    return CURLE_OK;
}

[[noreturn]] void throwTransportError(CURLcode code, const char *errorBuffer)
{
    // libcurl's own message from the error buffer is preferred; an empty buffer falls back to the
    // generic text for the code.
    QString detail = QString::fromUtf8(errorBuffer).trimmed();
    if (detail.isEmpty())
        detail = QString::fromUtf8(curl_easy_strerror(code));
    // Each group of codes maps to one error class with a fixed message prefix. Any unlisted code
    // becomes EHttpClientError with the detail alone.
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        throw EApiHttpError(QStringLiteral("EHttpNameNotResolved"),
                            QStringLiteral("(12007) The server name or address could not be resolved. ") + detail);
    case CURLE_OPERATION_TIMEDOUT:
        throw EApiHttpError(QStringLiteral("EHttpTimeout"),
                            QStringLiteral("(12002) The operation timed out. ") + detail);
    case CURLE_COULDNT_CONNECT:
        throw EApiHttpError(QStringLiteral("EHttpConnectionFailed"),
                            QStringLiteral("(12029) A connection with the server could not be established. ") + detail);
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
        throw EApiHttpError(QStringLiteral("EHttpSecureChannelError"),
                            QStringLiteral("(12175) A security error occurred. ") + detail);
    case CURLE_URL_MALFORMAT:
    case CURLE_UNSUPPORTED_PROTOCOL:
        throw EApiHttpError(QStringLiteral("EHttpInvalidUrl"), QStringLiteral("(12005) The URL is invalid. ") + detail);
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        throw EApiHttpError(QStringLiteral("EHttpConnectionLost"),
                            QStringLiteral("(12030) The connection with the server was terminated abnormally. ") +
                                detail);
    default:
        throw EApiHttpError(QStringLiteral("EHttpClientError"), detail);
    }
}

// The path of a request's URL without its query, which may carry a guest's mobile or name.
QString requestPathOf(const QByteArray &url)
{
    return QUrl::fromEncoded(url).path();
}

QString megabytes(qint64 bytes)
{
    // Exact multiples are shown in megabytes: 8388608 gives "8 MB" and 8388609 gives "8388609
    // bytes".
    const qint64 mb = bytes / (1024 * 1024);
    return mb * 1024 * 1024 == bytes ? QStringLiteral("%1 MB").arg(mb) : QStringLiteral("%1 bytes").arg(bytes);
}

[[noreturn]] void throwTooLarge(const TApiHttp::Config &cfg, bool unpacked)
{
    // unpacked selects the wording for a reply that grew past the cap once decompressed.
    const QString limit = megabytes(cfg.MaxReplyBytes);
    throw EApiHttpError(QStringLiteral("EHttpReplyTooLarge"),
                        (unpacked ? QStringLiteral("The server's reply unpacks to more than %1")
                                  : QStringLiteral("The server's reply is larger than %1"))
                                .arg(limit) +
                            QStringLiteral(", the most this terminal accepts (setting %1); it was refused.")
                                .arg(SettingKeys::path(TSetting::Api_Max_Reply_MB)));
}

[[noreturn]] void throwClosing()
{
    throw EApiHttpError(QStringLiteral("EHttpCancelled"),
                        QStringLiteral("The request was cancelled because the terminal is closing."));
}

void checkReady(const TApiHttp::Config &cfg)
{
    // The checks run in this order: closing first, then a configured refusal, then an empty URL.
    // AddressRefusal returns no refusal for an empty URL, so an unconfigured API reaches the last
    // check.
    if (s_closing.load())
        throwClosing();
    if (!cfg.Refusal.isEmpty())
        throw EApiHttpError(QStringLiteral("EApiHttpAddressRefused"), cfg.Refusal);
    if (cfg.BaseUrl.trimmed().isEmpty())
        throw EApiHttpError(QStringLiteral("EApiHttpNotConfigured"), NotConfiguredText);
}

// One exchange on a handle of its own. Throws EApiHttpError when no response arrives.
THttpResult perform(const TApiHttp::Config &cfg, Method method, const QString &relativePath,
                    const TNameValuePairs &query, const Body &body)
{
    // Runs before any handle is made, so a refused or unconfigured API costs no connection.
    checkReady(cfg);
    ensureCurlInitialised();

    // The query goes into the URL only for GET; a POST carries its fields in the body. BuildUrl
    // throws EHttpInvalidUrl for an unusable URL.
    const QString url =
        TApiHttp::BuildUrl(cfg.BaseUrl, relativePath, method == Method::Get ? query : TNameValuePairs());
    const QByteArray urlBytes = url.toUtf8();

    // A session lends its handles (set afresh for each request) and keeps its connections between them.
    CURL *const kept = body.session ? static_cast<CURL *>(body.session->easyHandle()) : nullptr;
    // Handles are borrowed only when the session has both. Otherwise easy owns a fresh handle, and
    // the unique_ptr cleans up only a handle made here.
    CURLM *const keptMulti = body.session ? static_cast<CURLM *>(body.session->multiHandle()) : nullptr;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(kept && keptMulti ? nullptr : curl_easy_init(),
                                                             &curl_easy_cleanup);
    CURL *h = kept && keptMulti ? kept : easy.get();
    if (!h)
        throw EApiHttpError(QStringLiteral("EHttpClientError"), QStringLiteral("Could not create an HTTP client."));

    char errorBuffer[CURL_ERROR_SIZE] = {};
    // Read by the callbacks and the loop; it must outlive the transfer, which it does by living on
    // this stack.
    TransferState state;
    state.maxReplyBytes = cfg.MaxReplyBytes;
    // Silence between bytes is watched below; this is the whole exchange's limit, which a server
    // dripping one byte at a time cannot stretch.
    const int deadlineMs = cfg.WholeDeadlineMS > 0
                               ? std::min(cfg.WholeDeadlineMS, cfg.ConnectionTimeoutMS + cfg.ResponseTimeoutMS)
                               : cfg.ConnectionTimeoutMS + cfg.ResponseTimeoutMS;
    // On the deadline above: with connection 5,000 ms and response 10,000 ms the sum is 15,000. A
    // WholeDeadlineMS of 8,000 makes it 8,000; one of 20,000 leaves 15,000.
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_URL, urlBytes.constData());
    // A URL with any other scheme fails with CURLE_UNSUPPORTED_PROTOCOL, reported as
    // EHttpInvalidUrl.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // Keeps libcurl from using signals for its time-outs, which a program with many threads needs.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(cfg.ConnectionTimeoutMS));
    // A backstop only: the loop below ends the exchange at the deadline with its own words.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(deadlineMs) + 1000);
    // A reply that announces its size is refused before any of it is read.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(cfg.MaxReplyBytes));
    curl_easy_setopt(h, CURLOPT_USERAGENT, "CorvanePelvoro/" PELVORO_VERSION);
    // An empty string offers every encoding libcurl supports and has it decode the reply, so
    // onWrite sees the unpacked body.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &state);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &state);
    // Without this libcurl would never call onProgress.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &state);
    // onConnected runs once the connection stands.
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, onConnected);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &state);
    // Set only for plain http to the local service.
    if (cfg.OutletOnly) {
        state.outletRanges = &cfg.OutletRanges;
        // A proxy would be the address checked, not the service.
        curl_easy_setopt(h, CURLOPT_NOPROXY, "*");
    }

    // Passed by address to the SSL context callback; the transfer that uses it ends before this
    // frame does.
    TlsCheck tls;
    tls.pinned = cfg.PinnedCertificate;
    // Only local-service configurations and probes watch the certificate. Cloud requests rely on
    // libcurl's default verification alone.
    if (cfg.WatchCertificate) {
        // The pinned certificate stands for the host name as well: a self-signed one rarely names the address.
        if (!tls.pinned.isEmpty())
            curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 0L);
        // The context callback works only with a TLS backend exposing an SSL_CTX, so libcurl may
        // reject these options. Without a pin the request then goes ahead with default
        // verification, only without the fingerprint for messages.
        if (curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, installCertificateCheck) != CURLE_OK ||
            curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, &tls) != CURLE_OK) {
            // Without the check a pin could not be kept: refuse rather than trust the authorities instead.
            if (!tls.pinned.isEmpty())
                throw EApiHttpError(QStringLiteral("EHttpSecureChannelError"),
                                    QStringLiteral("(12175) A security error occurred. This build cannot check a "
                                                   "pinned certificate."));
        }
    }

    // Owned here. It is freed only after the handle has let go of it, further down.
    curl_slist *headers = nullptr;
    auto addHeader = [&headers](const QByteArray &line) { headers = curl_slist_append(headers, line.constData()); };
    addHeader("Accept: application/json");
    if (!cfg.ApiKey.isEmpty())
        addHeader(headerLine("X-Api-Key", cfg.ApiKey));
    if (!cfg.LicenseCode.isEmpty())
        addHeader(headerLine("X-License-Code", cfg.LicenseCode));
    if (!cfg.DeviceToken.isEmpty())
        addHeader(headerLine("X-Device-Token", cfg.DeviceToken));
    if (!cfg.ServiceID.isEmpty())
        addHeader(headerLine("X-Service-ID", cfg.ServiceID));
    // The caller's headers follow the configured ones, each value cleaned by headerLine.
    if (body.headers) {
        for (const TNameValuePair &header : *body.headers)
            addHeader(headerLine(header.first.toLatin1().constData(), header.second));
    }

    curl_mime *mime = nullptr;
    if (method == Method::Post) {
        // An empty "Expect:" removes the header libcurl would otherwise add to a POST.
        addHeader("Expect:"); // no 100-continue round trip
        // Each field becomes one text part. The mime tree is freed at the end, after the handle is
        // detached.
        if (body.multipart) {
            mime = curl_mime_init(h);
            for (const TNameValuePair &field : *body.multipart) {
                curl_mimepart *part = curl_mime_addpart(mime);
                const QByteArray name = field.first.toUtf8();
                const QByteArray value = field.second.toUtf8();
                curl_mime_name(part, name.constData());
                // curl_mime_name and curl_mime_data copy their input, so the loop's temporaries
                // may go.
                curl_mime_data(part, value.constData(), size_t(value.size()));
            }
            curl_easy_setopt(h, CURLOPT_MIMEPOST, mime);
        } else {
            addHeader(headerLine("Content-Type", body.contentType));
            // The size must be set before COPYPOSTFIELDS, so that the copy takes exactly that many
            // bytes rather than stopping at a NUL.
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(body.data.size()));
            curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, body.data.constData());
        }
    }
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);

    // A session's multi handle keeps its connections alive between requests. Otherwise a fresh
    // multi handle is made and discarded after this one exchange.
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> ownMulti(h == kept ? nullptr : curl_multi_init(),
                                                                   &curl_multi_cleanup);
    CURLM *const multi = h == kept ? keptMulti : ownMulti.get();
    curl_multi_add_handle(multi, h);

    // libcurl has no time-out between bytes of a response, so the loop keeps its own watch.
    const auto responseTimeout = std::chrono::milliseconds(cfg.ResponseTimeoutMS);
    const auto deadline = TransferState::Clock::now() + std::chrono::milliseconds(deadlineMs);
    // The loop wakes at least this often to check silence, the deadline and closing: 10,000 ms
    // gives 100, 200 gives 50, and 8 gives 5.
    const int pollMs = std::clamp(cfg.ResponseTimeoutMS / 4, 5, 100);
    bool responseTimedOut = false;
    bool pastDeadline = false;
    bool closing = false;
    CURLcode code = CURLE_OK;
    int running = 1;
    while (true) {
        const CURLMcode mc = curl_multi_perform(multi, &running);
        // A failure of the multi interface is reported as CURLE_FAILED_INIT with the multi error
        // text, which throwTransportError turns into EHttpClientError.
        if (mc != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            qstrncpy(errorBuffer, curl_multi_strerror(mc), sizeof errorBuffer);
            break;
        }
        // Finished. The result comes from the DONE message; without one, code stays CURLE_OK.
        if (!running) {
            int left = 0;
            while (CURLMsg *msg = curl_multi_info_read(multi, &left)) {
                if (msg->msg == CURLMSG_DONE)
                    code = msg->data.result;
            }
            break;
        }
        const auto now = TransferState::Clock::now();
        // Silence counts only after onConnected. Before that, the connection time-out and the
        // deadline bound the wait.
        if (state.connected && now - state.lastActivity > responseTimeout) {
            responseTimedOut = true;
            break;
        }
        if (now > deadline) {
            pastDeadline = true;
            break;
        }
        if (s_closing.load()) {
            closing = true;
            break;
        }
        // Waits for socket activity on the transfer, or at most pollMs.
        curl_multi_poll(multi, nullptr, 0, pollMs, nullptr);
    }

    long status = 0;
    const char *contentType = nullptr;
    // After a stop or a libcurl error, status stays 0 and no content type is read; StatusCode 0
    // marks "no response".
    const bool stopped = responseTimedOut || pastDeadline || closing;
    if (!stopped && code == CURLE_OK) {
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
        curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &contentType);
    }
    THttpResult result;
    result.StatusCode = int(status);
    // Only a result that Ok() accepts keeps raw bytes. The move empties state.response, which is
    // read again only on the not-Ok path below.
    if (body.keepBytes && result.Ok())
        result.Bytes = std::exchange(state.response, QByteArray());
    else
        result.Body = QString::fromUtf8(state.response);
    // contentType points into the handle, so it is copied before the handle is reset or cleaned
    // up.
    result.ContentType = QString::fromUtf8(contentType);
    if (result.StatusCode != 0)
        result.StatusText = QString::fromUtf8(state.statusText);

    // The handle leaves the multi handle before either one is cleaned up: first the multi handle
    // made here, then the easy handle made here.
    curl_multi_remove_handle(multi, h);
    ownMulti.reset();
    easy.reset();
    // A kept handle lets go of this request's headers and form before they are freed.
    if (h == kept)
        curl_easy_reset(h);
    // Safe to free only now, after curl_easy_reset or curl_easy_cleanup has dropped the handle's
    // pointer to it.
    curl_slist_free_all(headers);
    if (mime)
        curl_mime_free(mime);

    // Stops come first, because the loop's break left code at CURLE_OK. A refused address comes
    // before the libcurl code, because aborting in onConnected leaves only a generic abort code
    // that would hide the reason.
    if (closing)
        throwClosing();
    if (responseTimedOut)
        throw EApiHttpError(QStringLiteral("EHttpTimeout"),
                            QStringLiteral("(12002) The operation timed out. No response from the server within %1 ms.")
                                .arg(cfg.ResponseTimeoutMS));
    if (pastDeadline)
        throw EApiHttpError(
            QStringLiteral("EHttpTimeout"),
            QStringLiteral("(12002) The operation timed out. The server did not complete its answer within %1 ms.")
                .arg(deadlineMs));
    if (!state.refusedAddress.isEmpty())
        throw EApiHttpError(QStringLiteral("EApiHttpAddressRefused"),
                            OutletNetwork::ConnectedRefusal(cfg.BaseUrl, state.refusedAddress));
    // CURLE_FILESIZE_EXCEEDED means the announced size was over CURLOPT_MAXFILESIZE_LARGE, so the
    // "unpacks to" wording is used only when the callbacks stopped a compressed reply.
    if (state.tooLarge || code == CURLE_FILESIZE_EXCEEDED)
        throwTooLarge(cfg, state.compressed && code != CURLE_FILESIZE_EXCEEDED);
    if (tls.refused)
        throw EApiHttpError(QStringLiteral("EHttpSecureChannelError"),
                            QStringLiteral("(12175) A security error occurred. The server's certificate (SHA-256 %1) "
                                           "is not the one pinned for it (%2).")
                                .arg(tls.seen.isEmpty() ? QStringLiteral("unreadable") : fingerprintText(tls.seen),
                                     fingerprintText(tls.pinned)));
    // For verification failures where the leaf was read, its fingerprint is appended to libcurl's
    // message. qstrncpy truncates the result to CURL_ERROR_SIZE.
    if (code != CURLE_OK) {
        // The fingerprint lets the user compare it with the one the service's own computer shows, and pin it.
        if (!tls.seen.isEmpty() && (code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_CONNECT_ERROR)) {
            const QByteArray detail = (QString::fromUtf8(errorBuffer).trimmed() +
                                       QStringLiteral(" (the server's certificate has the SHA-256 fingerprint %1)")
                                           .arg(fingerprintText(tls.seen)))
                                          .toUtf8();
            qstrncpy(errorBuffer, detail.constData(), sizeof errorBuffer);
        }
        throwTransportError(code, errorBuffer);
    }
    const char *verb = method == Method::Get ? "GET" : "POST";
    if (result.Ok()) {
        // relativePath carries no query, since the query travels in QueryParams.
        qCDebug(lcApiHttp) << verb << relativePath << "->" << result.StatusCode;
    } else {
        // The status, the path and the size only: the text may hold guests' names, mobiles and addresses.
        qCInfo(lcApiHttp).noquote() << verb << requestPathOf(urlBytes) << "->" << result.StatusCode << result.StatusText
                                    << "with" << state.response.size() << "bytes";
        // Redaction runs only when debug output is on, so the work is skipped otherwise.
        if (lcApiHttp().isDebugEnabled()) {
            const QString shown = ReplyLogText::Redacted(result.Body.toUtf8());
            qCDebug(lcApiHttp).noquote() << verb << requestPathOf(urlBytes) << "reply"
                                         << (shown.isEmpty() ? QStringLiteral("(not JSON, not shown)")
                                                             : QStringLiteral("without personal data: ") + shown);
        }
    }
    return result;
}

// Every failure becomes a result: StatusCode stays at its default, and Body is "Class: message".
// Only EApiHttpError failures are logged, with the URL's path alone.
THttpResult performCatching(const TApiHttp::Config &cfg, Method method, const QString &relativePath,
                            const TNameValuePairs &query, const Body &body)
{
    try {
        return perform(cfg, method, relativePath, query, body);
    } catch (const EApiHttpError &e) {
        qCInfo(lcApiHttp).noquote() << (method == Method::Get ? "GET" : "POST")
                                    << QUrl(cfg.BaseUrl + relativePath).path() << "failed:" << e.ResultBody();
        return e.ToResult();
    } catch (const std::exception &e) {
        return EApiHttpError(QStringLiteral("Exception"), QString::fromUtf8(e.what())).ToResult();
    }
}

// The settings of one blocking call that must end within `deadlineMs`: the exchange as a whole, and half of it
// at most for the connection.
TApiHttp::Config within(TApiHttp::Config cfg, int deadlineMs)
{
    // With deadlineMs 4,000, connection 5,000, response 10,000 and no whole bound, the result is
    // 2,000, 4,000 and 4,000. A deadline of 1 still leaves 1 ms to connect; 0 or less changes
    // nothing.
    if (deadlineMs <= 0)
        return cfg;
    cfg.ConnectionTimeoutMS = std::min(cfg.ConnectionTimeoutMS, std::max(1, deadlineMs / 2));
    cfg.ResponseTimeoutMS = std::min(cfg.ResponseTimeoutMS, deadlineMs);
    cfg.WholeDeadlineMS = cfg.WholeDeadlineMS > 0 ? std::min(cfg.WholeDeadlineMS, deadlineMs) : deadlineMs;
    return cfg;
}

// A blocking call. Made on the main thread, it runs on a thread of its own while the main thread waits with
// the window painting and the busy form showing (TMainThreadWait), and outside a long-call scope it ends within
// the interactive deadline. Elsewhere it simply runs.
template <class TCall> THttpResult blocking(const TApiHttp::Config &cfg, TCall call)
{
    // Off the main thread the call runs right here, without the interactive bound.
    if (!TMainThreadWait::onMainThread())
        return call(cfg);
    // Inside a TLongCallScope the configuration stays whole; otherwise within() shortens it to the
    // interactive deadline.
    const TApiHttp::Config bounded = TLongCallScope::active() ? cfg : within(cfg, InteractiveDeadline::ms());
    std::mutex lock;
    std::condition_variable finished;
    bool done = false;
    THttpResult result;
    std::exception_ptr failure;
    // Captures locals by reference: join() below keeps them alive until the worker ends. An
    // exception is carried over and rethrown on the calling thread.
    std::thread worker([&] {
        THttpResult answer;
        std::exception_ptr thrown;
        try {
            answer = call(bounded);
        } catch (...) {
            thrown = std::current_exception();
        }
        std::lock_guard guard(lock);
        result = std::move(answer);
        failure = thrown;
        done = true;
        finished.notify_all();
    });
    {
        // The usual quick answer is awaited without letting the event loop in.
        std::unique_lock guard(lock);
        // Waits at most FirstIdleMs without handling events; a quick answer sets done before that.
        finished.wait_for(guard, std::chrono::milliseconds(TMainThreadWait::FirstIdleMs), [&] { return done; });
    }
    TMainThreadWait::until(
        [&] {
            std::lock_guard guard(lock);
            return done;
        },
        TMainThreadWait::BackOfficeText);
    // The worker has set done by now or will shortly; join waits for it either way before its
    // captures go out of scope.
    worker.join();
    if (failure)
        std::rethrow_exception(failure);
    return result;
}

} // namespace

// what() carries "Class: message"; the two parts are also kept apart for ResultBody.
EApiHttpError::EApiHttpError(const QString &className, const QString &message)
    : std::runtime_error((className + QStringLiteral(": ") + message).toStdString()), m_className(className),
      m_message(message)
{}

QString EApiHttpError::ResultBody() const
{
    // A blank message gives "Unknown error": ("EHttpTimeout", "") becomes "EHttpTimeout: Unknown
    // error".
    const QString message = m_message.trimmed();
    return m_className + QStringLiteral(": ") + (message.isEmpty() ? QStringLiteral("Unknown error") : message);
}

THttpResult EApiHttpError::ToResult() const
{
    // Only Body is set; the status stays at THttpResult's default.
    THttpResult result;
    result.Body = ResultBody();
    return result;
}

// Starts with a default Config whose BaseUrl is empty, so requests fail as not configured until
// Configure or ConfigureLocal runs. m_cloud decides whether Configure applies the https rule.
TApiHttp::TApiHttp(bool cloud) : m_cloud(cloud), m_config(std::make_shared<const Config>()) {}

TApiHttp *TApiHttp::Shared()
{
    // Made on the first call under instanceLock and not deleted here.
    static TApiHttp *instance = nullptr;
    std::lock_guard guard(instanceLock());
    if (!instance)
        instance = new TApiHttp(true);
    return instance;
}

TApiHttp *TApiHttp::Local()
{
    static TApiHttp *instance = nullptr;
    std::lock_guard guard(instanceLock());
    if (!instance)
        instance = new TApiHttp(false);
    return instance;
}

void TApiHttp::InitialiseUnit()
{
    // Clears the closing flag, so the unit takes requests again after a ShutDown. Both instances
    // are created up front.
    s_closing.store(false);
    ensureCurlInitialised();
    Shared();
    Local();
}

std::shared_ptr<const TApiHttp::Config> TApiHttp::snapshot() const
{
    // The Config behind the pointer is const and is replaced, never changed. A caller may read it
    // without the lock while another thread stores a new one.
    std::lock_guard guard(m_configLock);
    return m_config;
}

void TApiHttp::store(std::shared_ptr<const Config> config)
{
    std::lock_guard guard(m_configLock);
    m_config = std::move(config);
}

bool TApiHttp::Configure(const QString &ApiBaseUrl, const QString &LicenseCode, const QString &DeviceToken,
                         const QString &ServiceID, int ConnectionTimeoutMS, int ResponseTimeoutMS)
{
    // Built from scratch: ApiKey, the pin and OutletOnly stay at their defaults.
    auto cfg = std::make_shared<Config>();
    cfg->BaseUrl = NormalizeBaseUrl(ApiBaseUrl);
    cfg->LicenseCode = LicenseCode.trimmed();
    cfg->DeviceToken = DeviceToken.trimmed();
    cfg->ServiceID = ServiceID.trimmed();
    cfg->ConnectionTimeoutMS = effectiveTimeout(ConnectionTimeoutMS);
    cfg->ResponseTimeoutMS = effectiveTimeout(ResponseTimeoutMS);
    cfg->MaxReplyBytes = snapshot()->MaxReplyBytes;
    // PINs, card ids and the station's identity travel to the cloud: never in clear text across a network.
    if (m_cloud)
        cfg->Refusal = AddressRefusal(QStringLiteral("cloud API"), cfg->BaseUrl);
    // The configuration is stored even when refused, so ConfigurationError can say why and each
    // request fails with that text.
    const bool usable = cfg->Refusal.isEmpty();
    store(std::move(cfg));
    return usable;
}

bool TApiHttp::ConfigureLocal(const QString &LocalBaseUrl, const QString &LocalApiKey, int ConnectionTimeoutMS,
                              int ResponseTimeoutMS, const QString &CertificateSHA256,
                              const QList<TScanRange> &OutletRanges)
{
    // Built from scratch like Configure's, but always watching the certificate.
    auto cfg = std::make_shared<Config>();
    cfg->BaseUrl = NormalizeBaseUrl(LocalBaseUrl);
    cfg->ApiKey = LocalApiKey.trimmed();
    cfg->ConnectionTimeoutMS = effectiveTimeout(ConnectionTimeoutMS);
    cfg->ResponseTimeoutMS = effectiveTimeout(ResponseTimeoutMS);
    cfg->MaxReplyBytes = snapshot()->MaxReplyBytes;
    cfg->WatchCertificate = true;
    // The key travels in a header: in clear text only on the outlet's own network.
    cfg->Refusal = OutletNetwork::AddressRefusal(cfg->BaseUrl, OutletRanges);
    // Only plain http has its connected address checked against the outlet's ranges; https is not
    // checked here.
    cfg->OutletOnly = QUrl(cfg->BaseUrl).scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0;
    cfg->OutletRanges = OutletRanges;
    bool pinOk = false;
    const QString pin = NormalizeFingerprint(CertificateSHA256, &pinOk);
    // The address's refusal, if any, takes precedence over a malformed fingerprint's.
    if (!pinOk && cfg->Refusal.isEmpty())
        cfg->Refusal = QStringLiteral("The local API certificate fingerprint \"%1\" is refused: it must be a SHA-256 "
                                      "fingerprint, 64 hexadecimal digits.")
                           .arg(CertificateSHA256.trimmed());
    // fromHex skips the colons that NormalizeFingerprint put in, giving 32 raw bytes. A blank
    // fingerprint gives an empty array: no pin.
    cfg->PinnedCertificate = QByteArray::fromHex(pin.toLatin1());
    const bool usable = cfg->Refusal.isEmpty();
    store(std::move(cfg));
    return usable;
}

void TApiHttp::SetMaxReplyBytes(qint64 bytes)
{
    // Copies the current configuration and changes only the cap. 0 or less restores the default.
    auto cfg = std::make_shared<Config>(*snapshot());
    cfg->MaxReplyBytes = bytes > 0 ? bytes : DefaultMaxReplyBytes;
    store(std::move(cfg));
}

qint64 TApiHttp::MaxReplyBytes() const
{
    return snapshot()->MaxReplyBytes;
}

QString TApiHttp::BaseUrl() const
{
    return snapshot()->BaseUrl;
}

int TApiHttp::ConnectionTimeoutMS() const
{
    return snapshot()->ConnectionTimeoutMS;
}

int TApiHttp::ResponseTimeoutMS() const
{
    return snapshot()->ResponseTimeoutMS;
}

QString TApiHttp::ConfigurationError() const
{
    return snapshot()->Refusal;
}

QString TApiHttp::NormalizeBaseUrl(const QString &url)
{
    QString result = url.trimmed();
    if (!result.isEmpty() && !result.endsWith(QLatin1Char('/')))
        result += QLatin1Char('/');
    return result;
}

QString TApiHttp::UrlEncode(const QString &text)
{
    // Encodes the UTF-8 bytes of every character except the unreserved ones: "a b&c" gives
    // "a%20b%26c".
    return QString::fromLatin1(QUrl::toPercentEncoding(text));
}

QString TApiHttp::BuildUrl(const QString &baseUrl, const QString &RelativePath, const TNameValuePairs &QueryParams)
{
    QString path = RelativePath;
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    const QString joined = baseUrl + path;
    const QUrl uri(joined, QUrl::StrictMode);
    // A strictly parsed URL without scheme or host throws before any handle is made.
    if (!uri.isValid() || uri.scheme().isEmpty() || uri.host().isEmpty())
        throw EApiHttpError(QStringLiteral("EHttpInvalidUrl"), QStringLiteral("Invalid URL: ") + joined);
    QString result = QString::fromLatin1(uri.toEncoded());
    // The query is appended after encoding, its pairs encoded by encodePairs.
    if (!QueryParams.isEmpty())
        result += QLatin1Char('?') + encodePairs(QueryParams);
    return result;
}

bool TApiHttp::IsLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

QString TApiHttp::AddressRefusal(const QString &service, const QString &url)
{
    const QString text = url.trimmed();
    // An empty address is not refused here; checkReady reports it as not configured.
    if (text.isEmpty())
        return QString();
    const QUrl parsed(text);
    const bool https = parsed.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    if (https || IsLoopbackHost(parsed.host()))
        return QString();
    return QStringLiteral("The %1 address \"%2\" is refused: it must begin with https:// "
                          "(plain http is accepted only for this computer).")
        .arg(service, text);
}

QString TApiHttp::NormalizeFingerprint(const QString &text, bool *ok)
{
    QString hex;
    // Colons, dashes and whitespace are dropped, so "ab:cd" and "AB CD" read alike.
    for (const QChar c : text) {
        if (c == u':' || c == u'-' || c.isSpace())
            continue;
        hex += c;
    }
    const bool empty = hex.isEmpty();
    static const QRegularExpression sha256(QStringLiteral("^[0-9A-Fa-f]{64}$"));
    // Blank input counts as valid and yields an empty result, meaning no pin. Otherwise exactly 64
    // hex digits give the upper-case, colon-separated form; anything else sets *ok false.
    const bool valid = empty || sha256.match(hex).hasMatch();
    if (ok)
        *ok = valid;
    if (empty || !valid)
        return QString();
    return fingerprintText(QByteArray::fromHex(hex.toLatin1()));
}

THttpResult TApiHttp::GetSync(const QString &RelativePath, const TNameValuePairs &QueryParams) const
{
    // The lambda captures by reference; blocking finishes the call before this returns.
    return blocking(*snapshot(), [&](const Config &cfg) {
        return performCatching(cfg, Method::Get, RelativePath, QueryParams, {});
    });
}

THttpResult TApiHttp::GetSync(const QString &RelativePath, const TNameValuePairs &QueryParams, int DeadlineMS) const
{
    // Bounded before blocking, so the deadline holds off the main thread and inside a long-call
    // scope as well.
    return blocking(within(*snapshot(), DeadlineMS), [&](const Config &cfg) {
        return performCatching(cfg, Method::Get, RelativePath, QueryParams, {});
    });
}

THttpResult TApiHttp::GetBytesSync(const QString &RelativePath, const TNameValuePairs &QueryParams) const
{
    // Keeps an Ok reply as raw bytes instead of decoding it as text.
    Body bytes;
    bytes.keepBytes = true;
    return blocking(*snapshot(), [&](const Config &cfg) {
        return performCatching(cfg, Method::Get, RelativePath, QueryParams, bytes);
    });
}

THttpResult TApiHttp::PostJsonSync(const QString &RelativePath, const QString &JsonBody) const
{
    return blocking(*snapshot(), [&](const Config &cfg) {
        return performCatching(cfg, Method::Post, RelativePath, {}, {JsonBody.toUtf8(), JsonContentType});
    });
}

THttpResult TApiHttp::PostFormSync(const QString &RelativePath, const TNameValuePairs &FormFields) const
{
    return blocking(*snapshot(), [&](const Config &cfg) {
        return performCatching(cfg, Method::Post, RelativePath, {},
                               {encodePairs(FormFields).toUtf8(), FormContentType});
    });
}

THttpResult TApiHttp::PostMultipartSync(const QString &RelativePath, const TNameValuePairs &FormFields) const
{
    // The overloads pass no session and no extra headers down to the full form.
    return PostMultipartSync(RelativePath, FormFields, nullptr);
}

THttpResult TApiHttp::PostMultipartSync(const QString &RelativePath, const TNameValuePairs &FormFields,
                                        TApiHttpSession *Session) const
{
    return PostMultipartSync(RelativePath, FormFields, Session, {});
}

THttpResult TApiHttp::PostMultipartSync(const QString &RelativePath, const TNameValuePairs &FormFields,
                                        TApiHttpSession *Session, const TNameValuePairs &Headers) const
{
    // Calls perform, not performCatching: a failure arrives as a thrown EApiHttpError, which
    // blocking rethrows on the calling thread. A session's handles serve one request at a time.
    Body body;
    body.multipart = &FormFields;
    // An empty header list is passed as null.
    body.headers = Headers.isEmpty() ? nullptr : &Headers;
    body.session = Session;
    return blocking(*snapshot(), [&](const Config &cfg) { return perform(cfg, Method::Post, RelativePath, {}, body); });
}

TApiHttpSession::TApiHttpSession()
{
    ensureCurlInitialised();
    // Either handle may be null if creation failed. perform borrows them only when both exist, and
    // otherwise makes its own.
    m_easy = curl_easy_init();
    m_multi = curl_multi_init();
}

TApiHttpSession::~TApiHttpSession()
{
    // The connections go with the multi handle, after the easy handle that used them.
    if (m_easy)
        curl_easy_cleanup(static_cast<CURL *>(m_easy));
    if (m_multi)
        curl_multi_cleanup(static_cast<CURLM *>(m_multi));
}

THttpResult TApiHttp::ProbeGetSync(const QString &Url, int ConnectionTimeoutMS, int ResponseTimeoutMS,
                                   qint64 MaxReplyBytes, const QString &CertificateSHA256)
{
    // A stand-alone configuration that is never stored. It has no key, licence or refusal rule, so
    // plain http to any address is probed as given.
    Config cfg;
    cfg.BaseUrl = Url.trimmed();
    cfg.ConnectionTimeoutMS = effectiveTimeout(ConnectionTimeoutMS);
    cfg.ResponseTimeoutMS = effectiveTimeout(ResponseTimeoutMS);
    cfg.MaxReplyBytes = MaxReplyBytes > 0 ? MaxReplyBytes : DefaultMaxReplyBytes;
    cfg.WatchCertificate = true;
    bool pinOk = false;
    const QString pin = NormalizeFingerprint(CertificateSHA256, &pinOk);
    // A malformed fingerprint yields an error result without any connection.
    if (!pinOk)
        return EApiHttpError(QStringLiteral("EApiHttpAddressRefused"),
                             QStringLiteral("The certificate fingerprint \"%1\" is not a SHA-256 fingerprint.")
                                 .arg(CertificateSHA256.trimmed()))
            .ToResult();
    cfg.PinnedCertificate = QByteArray::fromHex(pin.toLatin1());
    // The URL is used as given, with an empty relative path appended.
    return blocking(cfg, [](const Config &c) { return performCatching(c, Method::Get, QString(), {}, {}); });
}

void TApiHttp::runAsync(std::function<THttpResult(const Config &)> call, QObject *context, TInterpret OnPool) const
{
    // The guard is taken here, on the thread that owns `context`, and checked on the main thread.
    const QPointer<QObject> guard(context);
    const bool guarded = context != nullptr;
    // Taken now, so a later Configure does not change this request.
    std::shared_ptr<const Config> cfg = snapshot();
    requestPool()->start([cfg, call = std::move(call), guard, guarded, OnPool = std::move(OnPool)] {
        THttpResult result;
        // Both the call and OnPool run on a pool thread, so a reply can be parsed off the main
        // thread. Only the function that OnPool returns is posted to the main thread, queued on
        // the application object.
        try {
            result = call(*cfg);
        } catch (const EApiHttpError &e) {
            result = e.ToResult();
        } catch (const std::exception &e) {
            result = EApiHttpError(QStringLiteral("Exception"), QString::fromUtf8(e.what())).ToResult();
        }
        // No interpreter, or a terminal that is closing: the result is dropped and nothing is
        // posted.
        if (!OnPool || s_closing.load())
            return;
        std::function<void()> onMain;
        try {
            onMain = OnPool(result);
        } catch (const std::exception &e) {
            // Not the parser's message: it may quote the reply.
            qCWarning(lcApiHttp) << "reading a reply failed";
            return;
        }
        QCoreApplication *app = QCoreApplication::instance();
        if (!app || !onMain)
            return;
        QMetaObject::invokeMethod(
            app,
            [guard, guarded, onMain = std::move(onMain)] {
                // A call given a context is dropped if that object is gone by the time the main
                // thread runs it; a call without a context always runs.
                if (guarded && guard.isNull())
                    return;
                onMain();
            },
            Qt::QueuedConnection);
    });
}

namespace {

TApiHttp::TInterpret deliverAsIs(TApiHttp::TOnCompleted OnCompleted)
{
    // Without a callback, runAsync gets an empty interpreter and posts nothing after the request.
    if (!OnCompleted)
        return {};
    return [OnCompleted = std::move(OnCompleted)](const THttpResult &result) -> std::function<void()> {
        // No work on the pool: the result is copied into the main-thread call as it is.
        return [OnCompleted, result] { OnCompleted(result); };
    };
}

} // namespace

void TApiHttp::GetAsync(const QString &RelativePath, const TNameValuePairs &QueryParams, QObject *context,
                        TOnCompleted OnCompleted) const
{
    GetAsyncInterpreted(RelativePath, QueryParams, context, deliverAsIs(std::move(OnCompleted)));
}

void TApiHttp::GetAsyncInterpreted(const QString &RelativePath, const TNameValuePairs &QueryParams, QObject *context,
                                   TInterpret OnPool) const
{
    // Captures by value, since the request runs after the caller has returned.
    runAsync([RelativePath, QueryParams](
                 const Config &cfg) { return performCatching(cfg, Method::Get, RelativePath, QueryParams, {}); },
             context, std::move(OnPool));
}

void TApiHttp::PostJsonAsync(const QString &RelativePath, const QString &JsonBody, QObject *context,
                             TOnCompleted OnCompleted) const
{
    runAsync(
        [RelativePath, JsonBody](const Config &cfg) {
            return performCatching(cfg, Method::Post, RelativePath, {}, {JsonBody.toUtf8(), JsonContentType});
        },
        context, deliverAsIs(std::move(OnCompleted)));
}

void TApiHttp::PostFormAsync(const QString &RelativePath, const TNameValuePairs &FormFields, QObject *context,
                             TOnCompleted OnCompleted) const
{
    // Encoded at once, on the caller's thread, so only the bytes are captured.
    const QByteArray data = encodePairs(FormFields).toUtf8();
    runAsync(
        [RelativePath, data](const Config &cfg) {
            return performCatching(cfg, Method::Post, RelativePath, {}, {data, FormContentType});
        },
        context, deliverAsIs(std::move(OnCompleted)));
}

void TApiHttp::PostMultipartAsync(const QString &RelativePath, const TNameValuePairs &FormFields, QObject *context,
                                  TOnCompleted OnCompleted) const
{
    PostMultipartAsyncInterpreted(RelativePath, FormFields, context, deliverAsIs(std::move(OnCompleted)));
}

void TApiHttp::PostMultipartAsyncInterpreted(const QString &RelativePath, const TNameValuePairs &FormFields,
                                             QObject *context, TInterpret OnPool) const
{
    runAsync(
        [RelativePath, FormFields](const Config &cfg) {
            Body body;
            // Points into the lambda's own copy of the fields, which lives for the call. An error
            // thrown by perform is caught in runAsync.
            body.multipart = &FormFields;
            return perform(cfg, Method::Post, RelativePath, {}, body);
        },
        context, std::move(OnPool));
}

bool TApiHttp::WaitForPendingRequests(int msecs)
{
    // Does not set the closing flag; true when the pool has emptied within msecs.
    return requestPool()->waitForDone(msecs);
}

bool TApiHttp::ShutDown(int msecs)
{
    // Set first: running loops break within one poll interval, at most 100 ms. Queued calls fail
    // at checkReady, and no async result is delivered.
    s_closing.store(true);
    const bool done = requestPool()->waitForDone(msecs);
    if (!done)
        qCWarning(lcApiHttp) << "requests still running after" << msecs << "ms at shutdown; not waiting for them";
    return done;
}
