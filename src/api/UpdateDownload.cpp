/*
 * Downloads one file with libcurl's multi interface on the calling thread. It polls in steps of at
 * most 100 ms, so cancellation, a silence limit and an overall deadline are checked between
 * transfer steps. A TTransfer on the stack is shared by three callbacks: onHeader records each
 * answer's status, length and chunking; onWrite passes 2xx bodies to the sink within maxBytes;
 * onConnected starts the silence clock. After the loop, Download reports one user-worded error for
 * the first cause that applies: stop reason, size, sink, transport code, status, then unproven
 * completeness.
 */
#include "api/UpdateDownload.h"

#include "api/ApiHttp.h"

#include <QLoggingCategory>
#include <chrono>
#include <curl/curl.h>
#include <memory>
#include <mutex>

Q_LOGGING_CATEGORY(lcUpdateDownload, "pelvoro.api.update")

namespace {

using Clock = std::chrono::steady_clock;

// Shared by every callback of one download. `write` and `progress` point at Download's own
// arguments, so a TTransfer is valid only for the duration of that call.
struct TTransfer {
    const std::function<bool(const char *, qint64)> *write = nullptr;
    const std::function<void(qint64, qint64)> *progress = nullptr;
    qint64 maxBytes = 0;
    int status = 0;
    QString statusText;
    qint64 total = -1;    // announced by the final answer
    bool chunked = false; // the final answer comes in chunks, whose last one marks its end
    qint64 read = 0;
    bool connected = false;
    bool tooLarge = false;
    bool sinkFailed = false;
    // Set at construction, but silence is measured only once `connected` is true; before that only
    // libcurl's connect time-out applies.
    Clock::time_point lastActivity = Clock::now();
};

bool isSuccess(int status)
{
    return status >= 200 && status <= 299;
}

// libcurl calls this once per header line, status lines of redirects included. Returning size *
// count accepts the line; any other value would abort the transfer.
size_t onHeader(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<TTransfer *>(user);
    t->lastActivity = Clock::now();
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new answer (after a redirect or a 100 Continue): what it announces replaces the last one's.
        const QList<QByteArray> parts = line.split(' ');
        // "HTTP/1.1 404 Not Found" splits into at least three parts, giving status 404. The text
        // after the second space, "Not Found", becomes statusText. "HTTP/2 200" has only two
        // parts, so its statusText is empty.
        t->status = parts.size() > 1 ? parts.at(1).toInt() : 0;
        t->statusText =
            parts.size() > 2 ? QString::fromLatin1(line.mid(line.indexOf(' ', line.indexOf(' ') + 1) + 1)) : QString();
        t->total = -1;
        t->chunked = false;
    } else if (line.toLower().startsWith("content-length:")) {
        bool ok = false;
        // sizeof "content-length:" counts the terminating NUL (16), so minus 1 gives the
        // 15-character prefix. A value that is not a number leaves total at -1, as if none was
        // announced.
        const qint64 length = line.mid(int(sizeof "content-length:") - 1).trimmed().toLongLong(&ok);
        t->total = ok ? length : -1;
    } else if (line.toLower().startsWith("transfer-encoding:")) {
        t->chunked = line.toLower().contains("chunked");
    }
    return size * count;
}

// Returning anything other than size * count makes libcurl stop with a write error; the flags set
// here tell Download which cause it was.
size_t onWrite(char *data, size_t size, size_t count, void *user)
{
    auto *t = static_cast<TTransfer *>(user);
    const qint64 n = qint64(size * count);
    t->lastActivity = Clock::now();
    // The body of a refusal is not the file.
    if (!isSuccess(t->status))
        return size * count;
    // Catches bodies larger than maxBytes that announced no length (announced ones are refused by
    // CURLOPT_MAXFILESIZE_LARGE). tooLarge is checked before the transport code, so the size
    // message wins.
    if (t->read + n > t->maxBytes) {
        t->tooLarge = true;
        return 0;
    }
    if (!(*t->write)(data, n)) {
        t->sinkFailed = true;
        return 0;
    }
    t->read += n;
    // An empty progress function converts to false and is skipped.
    if (*t->progress)
        (*t->progress)(t->read, t->total);
    return size * count;
}

// The pre-request callback runs once the connection is made, just before the request is sent.
// Returning CURL_PREREQFUNC_OK lets the request go.
int onConnected(void *user, char *, char *, int, int)
{
    auto *t = static_cast<TTransfer *>(user);
    t->connected = true;
    t->lastActivity = Clock::now();
    return CURL_PREREQFUNC_OK;
}

// Prefers libcurl's detailed error buffer and falls back to the generic text of the code. Common
// codes get a leading sentence worded for the user.
QString transportText(CURLcode code, const char *errorBuffer)
{
    QString detail = QString::fromUtf8(errorBuffer).trimmed();
    if (detail.isEmpty())
        detail = QString::fromUtf8(curl_easy_strerror(code));
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("The server name or address could not be resolved. ") + detail;
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("A connection with the server could not be established. ") + detail;
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("The operation timed out. ") + detail;
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return QStringLiteral("The connection with the server was terminated abnormally. ") + detail;
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_TOO_MANY_REDIRECTS:
        // CURLE_UNSUPPORTED_PROTOCOL is what a redirect to a non-https address yields under
        // CURLOPT_REDIR_PROTOCOLS_STR.
        return QStringLiteral("The server sent the download elsewhere, to an address that is refused. ") + detail;
    default:
        return detail;
    }
}

// Integer division truncates: 512 * 1024 * 1024 gives "512 MB", and 1.5 MiB gives "1 MB".
QString megabytes(qint64 bytes)
{
    return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
}

} // namespace

namespace UpdateDownload {

namespace {

QString refusalFor(const QUrl &url, const QString &shown)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty()) {
        if (shown.isEmpty())
            return QStringLiteral("The update address is not a valid web address.");
        return QStringLiteral("The update address \"%1\" is not a valid web address.").arg(shown);
    }
    if (scheme == QLatin1String("https"))
        return QString();
    if (scheme == QLatin1String("http") && TApiHttp::IsLoopbackHost(url.host()))
        return QString();
    return QStringLiteral("The update address \"%1\" is refused: it must begin with https:// "
                          "(plain http is accepted only for this computer).")
        .arg(shown);
}

} // namespace

QString PrintableAddress(const QString &address)
{
    QString shown;
    shown.reserve(address.size());
    // By code point: a letter outside the basic plane is two QChars, a lone half of one is not a letter.
    for (const char32_t c : address.toUcs4()) {
        switch (QChar::category(c)) {
        case QChar::Other_Control:
        case QChar::Other_Format:
        case QChar::Other_Surrogate:
        case QChar::Other_NotAssigned:
        case QChar::Other_PrivateUse:
        case QChar::Separator_Line:
        case QChar::Separator_Paragraph:
            shown += (c < 0x100 ? QStringLiteral("\\x") : QStringLiteral("\\u")) +
                     QString::number(c, 16).toUpper().rightJustified(c < 0x100 ? 2 : 4, u'0');
            break;
        default:
            shown += QString::fromUcs4(&c, 1);
        }
    }
    return shown;
}

QString AddressRefusal(const QUrl &url)
{
    // An invalid QUrl keeps no text of what it was parsed from.
    return refusalFor(url, PrintableAddress(url.toString()));
}

QString AddressRefusal(const QString &address)
{
    // In StrictMode a parsing error leaves the QUrl invalid instead of being corrected, so a
    // malformed address gets the invalid-address message.
    return refusalFor(QUrl(address, QUrl::StrictMode), PrintableAddress(address));
}

TUpdateDownloadResult Download(const QUrl &url, const std::function<bool(const char *, qint64)> &write,
                               const std::function<void(qint64, qint64)> &progress, const std::atomic<bool> *cancelled,
                               const TUpdateDownloadOptions &options)
{
    TUpdateDownloadResult result;
    // Refused before any libcurl work, so status stays 0 and bytes stays 0.
    if (const QString refusal = AddressRefusal(url); !refusal.isEmpty()) {
        result.error = refusal;
        return result;
    }
    static std::once_flag once;
    // std::call_once makes curl_global_init run once per process, even when downloads start on
    // several threads.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    // Both handles are released on every return. `multi` is declared later, so it is destroyed
    // first; by then the easy handle has already been removed from it.
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy) {
        result.error = QStringLiteral("Could not create an HTTP client.");
        return result;
    }
    CURL *h = easy.get();
    const QByteArray address = url.toEncoded();
    // libcurl writes its detailed error text here; it lives in this scope for as long as the
    // handle uses it.
    char errorBuffer[CURL_ERROR_SIZE] = {};
    TTransfer t;
    t.write = &write;
    t.progress = &progress;
    t.maxBytes = options.maxBytes;
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(h, CURLOPT_URL, address.constData());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // A redirect never leaves https: a plain http hop would let anyone on the way swap the package.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    // A sixth hop ends the transfer with CURLE_TOO_MANY_REDIRECTS.
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    // Stops libcurl from using signals for its time-outs, since this runs on whatever thread calls
    // it.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(options.connectionTimeoutMs));
    // libcurl's own limit sits one second past the deadline, so the loop's Deadline check normally
    // fires first with its own message.
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(options.deadlineMs) + 1000);
    // libcurl refuses an announced Content-Length above the limit with CURLE_FILESIZE_EXCEEDED;
    // onWrite covers bodies of unknown length.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options.maxBytes));
    curl_easy_setopt(h, CURLOPT_USERAGENT, "CorvanePelvoro/" PELVORO_VERSION);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, onConnected);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, &t);

    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), &curl_multi_cleanup);
    curl_multi_add_handle(multi.get(), h);

    const auto silence = std::chrono::milliseconds(options.responseTimeoutMs);
    const auto deadline = Clock::now() + std::chrono::milliseconds(options.deadlineMs);
    enum class Stop { None, Silence, Deadline, Cancelled } stop = Stop::None;
    CURLcode code = CURLE_OK;
    int running = 1;
    while (true) {
        // A failure of the multi interface is reported as CURLE_FAILED_INIT, and its text is
        // copied into errorBuffer so that transportText's default branch shows it.
        const CURLMcode mc = curl_multi_perform(multi.get(), &running);
        if (mc != CURLM_OK) {
            code = CURLE_FAILED_INIT;
            qstrncpy(errorBuffer, curl_multi_strerror(mc), sizeof errorBuffer);
            break;
        }
        // When nothing runs any more, the finished transfer's message carries its final result
        // code.
        if (!running) {
            int left = 0;
            while (CURLMsg *msg = curl_multi_info_read(multi.get(), &left)) {
                if (msg->msg == CURLMSG_DONE)
                    code = msg->data.result;
            }
            break;
        }
        const auto now = Clock::now();
        // Checked on every pass; because the poll below waits at most 100 ms, a cancel takes
        // effect within about that time.
        if (cancelled && cancelled->load()) {
            stop = Stop::Cancelled;
            break;
        }
        // Silence is the time since the last header line, body piece or connection, and it counts
        // only after the connection.
        if (t.connected && now - t.lastActivity > silence) {
            stop = Stop::Silence;
            break;
        }
        if (now > deadline) {
            stop = Stop::Deadline;
            break;
        }
        curl_multi_poll(multi.get(), nullptr, 0, 100, nullptr);
    }
    // The easy handle leaves the multi handle before either one is cleaned up.
    curl_multi_remove_handle(multi.get(), h);

    // Status, reason and byte count are filled in for failures too.
    result.status = t.status;
    result.statusText = t.statusText;
    result.bytes = t.read;
    // A stop of the loop takes precedence over whatever the transport code says.
    switch (stop) {
    case Stop::Cancelled:
        result.error = QStringLiteral("The download was cancelled.");
        return result;
    case Stop::Silence:
        result.error = QStringLiteral("The operation timed out. The server sent nothing for %1 seconds.")
                           .arg(options.responseTimeoutMs / 1000);
        return result;
    case Stop::Deadline:
        result.error = QStringLiteral("The operation timed out. The download did not complete within %1 minutes.")
                           .arg(options.deadlineMs / 60000);
        return result;
    case Stop::None:
        break;
    }
    // Covers both the limit in onWrite and libcurl's refusal of an announced length.
    if (t.tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
        result.error = QStringLiteral("The update is larger than %1, the most this terminal accepts; it was refused.")
                           .arg(megabytes(options.maxBytes));
        return result;
    }
    if (t.sinkFailed) {
        result.error = QStringLiteral("The update could not be written to the disk.");
        return result;
    }
    if (code != CURLE_OK) {
        const bool redirectRefused = code == CURLE_UNSUPPORTED_PROTOCOL || code == CURLE_TOO_MANY_REDIRECTS;
        // A refusal that came with its status line counts as the refusal, not as a lost connection.
        if (redirectRefused || t.status == 0 || isSuccess(t.status)) {
            result.error = transportText(code, errorBuffer);
            return result;
        }
    }
    if (!isSuccess(t.status)) {
        // trimmed() drops the trailing space left when statusText is empty, as with HTTP/2.
        result.error = QStringLiteral("Update download failed. HTTP %1 %2").arg(t.status).arg(t.statusText).trimmed();
        return result;
    }
    // Over HTTP/1 a body without a length or chunks ends where the connection ends, so a file cut short looks
    // whole. HTTP/2 and later mark the end of every answer themselves.
    long version = CURL_HTTP_VERSION_NONE;
    curl_easy_getinfo(h, CURLINFO_HTTP_VERSION, &version);
    const bool framed = version >= CURL_HTTP_VERSION_2_0 || t.chunked;
    // With a length, any mismatch is refused: 900 of 1000 bytes gives "(900 of 1000 bytes)".
    // Without a length, the file passes only when chunked or carried over HTTP/2 or later.
    if (t.total >= 0 ? t.read != t.total : !framed) {
        result.error = t.total >= 0 ? QStringLiteral("The update arrived incomplete (%1 of %2 bytes); it was refused.")
                                          .arg(t.read)
                                          .arg(t.total)
                                    : QStringLiteral("The server did not say how large the update is, so a download "
                                                     "cut short could not be told from a whole one; it was refused.");
        return result;
    }
    // Only the host is logged, not the full address.
    qCInfo(lcUpdateDownload).noquote() << "downloaded" << t.read << "bytes from" << url.host();
    return result;
}

} // namespace UpdateDownload
