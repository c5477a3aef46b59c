/*
 * Talks to the station's CUPS server through libcups: it lists queues, reads a queue's state and
 * paper, submits PDF jobs, polls jobs and cancels them. Each public call first goes through
 * connect(), which opens the HTTP connection once and reuses it. IPP calls go through request(),
 * which takes ownership of the request. Every wait is bounded by the connection's deadline through
 * TState::bounded(), which resets libcups's timeout before each call. Failures leave a user-facing
 * text in m_error and set m_unreachable when the server did not answer; failed() drops the
 * connection so the next call reconnects.
 */
#include "printdialogs/CupsQueues.h"

#include <QFileInfo>
#include <QIODevice>
#include <cerrno>
#include <cstring>
#include <cups/cups.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// How long libcups may wait in one go when the connection has no deadline.
constexpr double UnboundedWaitSeconds = 30.0;

// A null C string becomes a null QString, so missing IPP strings read as empty.
QString text(const char *value)
{
    return value ? QString::fromUtf8(value) : QString();
}

// An index past the attribute's values yields null from ippGetString, and so an empty string here.
QString keyword(ipp_attribute_t *attribute, int index = 0)
{
    return text(ippGetString(attribute, index, nullptr));
}

QByteArray printerUri(const QString &queue)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/printers/%s",
                     queue.toUtf8().constData());
    return QByteArray(uri);
}

QByteArray jobUri(int id)
{
    char uri[HTTP_MAX_URI];
    httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", 0, "/jobs/%d", id);
    return QByteArray(uri);
}

// The paper a queue is loaded with: media-col-default's size, else the size media-default names.
QSizeF mediaOf(ipp_t *response)
{
    // IPP sizes are in hundredths of a millimetre: an x-dimension of 8000 is an 80 mm roll.
    if (ipp_attribute_t *col = ippFindAttribute(response, "media-col-default", IPP_TAG_BEGIN_COLLECTION)) {
        if (ipp_t *media = ippGetCollection(col, 0)) {
            if (ipp_attribute_t *sizeAttr = ippFindAttribute(media, "media-size", IPP_TAG_BEGIN_COLLECTION)) {
                ipp_t *size = ippGetCollection(sizeAttr, 0);
                ipp_attribute_t *x = ippFindAttribute(size, "x-dimension", IPP_TAG_INTEGER);
                ipp_attribute_t *y = ippFindAttribute(size, "y-dimension", IPP_TAG_INTEGER);
                if (x && y && ippGetInteger(x, 0) > 0)
                    return QSizeF(ippGetInteger(x, 0) / 100.0, ippGetInteger(y, 0) / 100.0);
            }
        }
    }
    // IPP_TAG_ZERO accepts the attribute whatever its value tag. The PWG table's width and length
    // are also in hundredths of a millimetre.
    if (ipp_attribute_t *media = ippFindAttribute(response, "media-default", IPP_TAG_ZERO)) {
        const char *name = ippGetString(media, 0, nullptr);
        if (pwg_media_t *pwg = name ? pwgMediaForPWG(name) : nullptr; pwg && pwg->width > 0)
            return QSizeF(pwg->width / 100.0, pwg->length / 100.0);
    }
    // An empty size means the paper is unknown, which isRoll and mediaText treat as "not known".
    return QSizeF();
}

// Any printer-state outside idle, processing and stopped maps to Unknown.
TCupsQueue::State printerState(int value)
{
    switch (value) {
    case IPP_PSTATE_IDLE:
        return TCupsQueue::State::Idle;
    case IPP_PSTATE_PROCESSING:
        return TCupsQueue::State::Processing;
    case IPP_PSTATE_STOPPED:
        return TCupsQueue::State::Stopped;
    default:
        return TCupsQueue::State::Unknown;
    }
}

TCupsJob::State jobState(int value)
{
    switch (value) {
    case IPP_JSTATE_PENDING:
        return TCupsJob::State::Pending;
    case IPP_JSTATE_HELD:
        return TCupsJob::State::Held;
    case IPP_JSTATE_PROCESSING:
        return TCupsJob::State::Processing;
    case IPP_JSTATE_STOPPED:
        return TCupsJob::State::Stopped;
    case IPP_JSTATE_CANCELED:
        return TCupsJob::State::Canceled;
    case IPP_JSTATE_ABORTED:
        return TCupsJob::State::Aborted;
    case IPP_JSTATE_COMPLETED:
        return TCupsJob::State::Completed;
    default:
        return TCupsJob::State::Unknown;
    }
}

// The three successful-ok statuses (plain, ignored-or-substituted, conflicting) count as success;
// anything above them is a failure.
bool failedStatus(ipp_status_t status)
{
    return status > IPP_STATUS_OK_CONFLICTING;
}

} // namespace

bool TCupsQueue::isPaused() const
{
    // A stopped queue is either paused or faulted, never both. A queue that is not stopped is
    // neither.
    return PrinterState == State::Stopped && !isFaulted();
}

bool TCupsQueue::isFaulted() const
{
    if (PrinterState != State::Stopped)
        return false;
    // A reason without a severity counts as an error; reports and warnings leave the printer able to print.
    for (const QString &reason : Reasons) {
        // Example: reasons {"paused", "toner-low-warning"} are all skipped, so the result depends
        // on the message; {"media-empty-error"} returns true at once.
        if (reason == QLatin1String("none") || reason == QLatin1String("paused") ||
            reason.endsWith(QLatin1String("-report")) || reason.endsWith(QLatin1String("-warning")))
            continue;
        return true;
    }
    // Stopped with no reason but the stop: an operator's pause leaves no message (or the print system's own
    // "Paused"); a printer whose backend stopped the queue leaves what it said ("cable unplugged").
    return !Message.isEmpty() && Message.compare(QLatin1String("Paused"), Qt::CaseInsensitive) != 0;
}

bool TCupsQueue::isRoll() const
{
    // 140 mm lies below an A5 sheet's 148 mm width, so an 80 mm or 58 mm roll counts while any
    // A-series sheet up to A5 does not.
    return !MediaMm.isEmpty() && MediaMm.width() < 140;
}

QString TCupsQueue::mediaText() const
{
    if (MediaMm.isEmpty())
        return QString();
    // A 2 mm tolerance on both sides, so 209.9 x 297.1 still reads as A4.
    const auto near = [this](double width, double length) {
        return qAbs(MediaMm.width() - width) < 2 && qAbs(MediaMm.height() - length) < 2;
    };
    // The roll check comes first, so a narrow medium is always described by its width alone,
    // whatever its length.
    if (isRoll())
        return QStringLiteral("%1 mm roll").arg(qRound(MediaMm.width()));
    if (near(210, 297))
        return QStringLiteral("A4");
    if (near(215.9, 279.4))
        return QStringLiteral("Letter");
    // Sizes that match no known sheet, including A4 turned landscape (297 x 210), are described by
    // their rounded dimensions.
    return QStringLiteral("%1 x %2 mm").arg(qRound(MediaMm.width())).arg(qRound(MediaMm.height()));
}

// The connection's libcups handle and its deadline, kept out of the header so it does not need the
// cups headers.
struct TCupsConnection::TState {
    QDeadlineTimer deadline;
    // Holds the server given to the constructor, as UTF-8.
    QByteArray server; // empty: libcups's default for this thread
    http_t *http = nullptr;

    // The connection, its waits bounded by what is left of the deadline. libcups waits for the rest of an answer
    // (the IPP message after its HTTP header) for its timeout in one go, without asking whether to go on, so the
    // timeout must be the whole time left: a short slice fails an answer that a busy server sends in pieces.
    http_t *bounded()
    {
        if (!http)
            return nullptr;
        // QDeadlineTimer gives a negative remaining time for a deadline that never expires. Such a
        // connection waits 30 seconds per attempt, and its callback keeps it waiting.
        const qint64 left = deadline.remainingTime();
        // The 1 ms floor keeps an already expired deadline from handing libcups a zero timeout.
        // With 2500 ms left, the timeout becomes 2.5 seconds.
        const double seconds = left < 0 ? UnboundedWaitSeconds : double(std::max<qint64>(left, 1)) / 1000.0;
        // When the timeout runs out, libcups asks the callback whether to keep waiting. It goes on
        // (1) until the deadline has expired, then gives up (0).
        httpSetTimeout(
            http, seconds,
            [](http_t *, void *data) -> int { return static_cast<TState *>(data)->deadline.hasExpired() ? 0 : 1; },
            this);
        return http;
    }
};

namespace {

// Whether nothing listens where the print system should be: its socket is missing, or the connection is refused.
bool nothingListens(const char *server, int port)
{
    // A missing server name cannot be probed, so it is not taken as proof that nothing listens.
    if (!server || !*server)
        return false;
    // A server that starts with '/' is the path of a local socket.
    if (server[0] == '/') {
        if (!QFileInfo::exists(QString::fromLocal8Bit(server)))
            return true;
        // If no socket can be created, nothing is known about the server, so the answer is "not
        // shown to be down".
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, server, sizeof address.sun_path - 1);
        // errno is read within the condition, before close() can change it. ENOENT covers the
        // socket file vanishing between the existence check and the connect.
        const bool refused = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 &&
                             (errno == ECONNREFUSED || errno == ENOENT);
        ::close(fd);
        return refused;
    }
    // A host: only the local machine is asked whether it listens; a remote one may simply not answer.
    const QByteArray host(server);
    if (host != "localhost" && !host.startsWith("127.") && host != "::1")
        return false;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    // A name that does not resolve gives false, so the caller reports a failure to answer rather
    // than a stopped service.
    if (::getaddrinfo(server, QByteArray::number(port).constData(), &hints, &found) != 0 || !found)
        return false;
    // Stays true unless one address accepts the connection or fails for a reason other than
    // refusal, for example a timeout.
    bool refused = true;
    for (addrinfo *a = found; a; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        const bool ok = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0 || errno != ECONNREFUSED;
        ::close(fd);
        if (ok) {
            refused = false;
            break;
        }
    }
    ::freeaddrinfo(found);
    return refused;
}

} // namespace

QString TCupsConnection::notRunningText()
{
    return QStringLiteral("The print service of this station (CUPS) is not running, so nothing can be printed here. "
                          "Start it again (restarting the computer does), then press Retry.");
}

QString TCupsConnection::notAnsweringText(const QString &why)
{
    return QStringLiteral("The print system of this station (CUPS) does not answer: %1").arg(why);
}

QString TCupsConnection::noAnswerInTimeText()
{
    return QStringLiteral("The print system of this station (CUPS) did not answer in time.");
}

// Nothing is opened here; the first call that needs the server connects.
TCupsConnection::TCupsConnection(QDeadlineTimer deadline, const QString &server) : m_state(std::make_unique<TState>())
{
    m_state->deadline = deadline;
    m_state->server = server.toUtf8();
}

TCupsConnection::~TCupsConnection()
{
    if (m_state->http)
        httpClose(m_state->http);
}

QString TCupsConnection::server() const
{
    // An empty server means libcups's own choice, which is reported as it resolves it for this
    // thread.
    return m_state->server.isEmpty() ? text(cupsServer()) : QString::fromUtf8(m_state->server);
}

void TCupsConnection::failed(const QString &what)
{
    // A connection that gave up in the middle of an answer cannot be read again.
    if (m_state->http) {
        httpClose(m_state->http);
        m_state->http = nullptr;
    }
    m_unreachable = true;
    // An expired deadline gets the "did not answer in time" text instead of `what`, which may be
    // empty.
    if (m_state->deadline.hasExpired())
        m_error = noAnswerInTimeText();
    else
        m_error = notAnsweringText(what);
}

void TCupsConnection::notRunning()
{
    m_unreachable = true;
    m_error = notRunningText();
}

bool TCupsConnection::connect()
{
    // Cleared first, so any call that gets past connect() starts with no error, as error()
    // promises after a success.
    m_error.clear();
    m_unreachable = false;
    if (m_state->http)
        return true;
    // Once the deadline has passed, no attempt is made to connect, so every later call fails at
    // once.
    if (m_state->deadline.hasExpired()) {
        failed(QString());
        return false;
    }
    const QByteArray server = m_state->server.isEmpty() ? QByteArray(cupsServer()) : m_state->server;
    const int port = ippPort();
    const qint64 left = m_state->deadline.remainingTime();
    // The connect wait is clamped to 1 ms to 30 s of what is left; for example, 45 s left gives
    // 30000 ms.
    const int msec = left < 0 ? 30000 : int(std::clamp<qint64>(left, 1, 30000));
    m_state->http = httpConnect2(server.constData(), port, nullptr, AF_UNSPEC, cupsEncryption(), 1, msec, nullptr);
    if (!m_state->http) {
        // Saved at once, because the probe in nothingListens makes its own system calls that
        // overwrite errno.
        const int error = errno;
        // Tells a stopped print service apart from one that exists but does not answer, so the
        // user gets the matching text.
        if (nothingListens(server.constData(), port)) {
            notRunning();
            return false;
        }
        failed(QStringLiteral("%1 (%2)").arg(QString::fromUtf8(server), text(std::strerror(error))));
        return false;
    }
    return true;
}

// Always takes ownership of `ipp`: it is deleted here when there is no connection, and otherwise
// cupsDoRequest consumes it. A non-null response may still carry a failing status, which the
// callers read from cupsLastError().
void *TCupsConnection::request(void *ipp, const char *resource)
{
    if (!connect()) {
        ippDelete(static_cast<ipp_t *>(ipp));
        return nullptr;
    }
    ipp_t *response = cupsDoRequest(m_state->bounded(), static_cast<ipp_t *>(ipp), resource);
    if (!response) {
        failed(text(cupsLastErrorString()));
        return nullptr;
    }
    return response;
}

QStringList TCupsConnection::queueNames()
{
    ipp_t *ipp = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
    ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-name");
    auto *response = static_cast<ipp_t *>(request(ipp, "/"));
    if (!response)
        return {};
    QStringList names;
    // A server without queues answers "not found".
    if (cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND && failedStatus(cupsLastError())) {
        m_error = QStringLiteral("The print system did not list its printers: %1").arg(text(cupsLastErrorString()));
    } else {
        // Each printer's name arrives as its own "printer-name" attribute, so every attribute of
        // the response is scanned and not just the first match.
        for (ipp_attribute_t *a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
            if (ippGetName(a) && std::strcmp(ippGetName(a), "printer-name") == 0)
                names << keyword(a);
        }
    }
    ippDelete(response);
    names.sort(Qt::CaseInsensitive);
    return names;
}

QString TCupsConnection::defaultQueue()
{
    // cupsGetDefault2 returns null when there is no default, which text() turns into an empty
    // string.
    if (!connect())
        return QString();
    // The user's own default (LPDEST, PRINTER, lpoptions) before the server's.
    return text(cupsGetDefault2(m_state->bounded()));
}

TCupsQueue TCupsConnection::queue(const QString &name)
{
    TCupsQueue queue;
    queue.Name = name;
    static const char *const wanted[] = {
        "printer-state",          "printer-state-reasons", "printer-state-message", "printer-is-accepting-jobs",
        "printer-make-and-model", "media-default",         "media-col-default"};
    ipp_t *ipp = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
    ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri(name).constData());
    ippAddStrings(ipp, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(wanted)), nullptr,
                  wanted);
    auto *response = static_cast<ipp_t *>(request(ipp, "/"));
    if (!response)
        return queue;
    // "Not found" leaves Found false with an empty error(), so callers can tell a missing queue
    // from a failed question.
    const ipp_status_t status = cupsLastError();
    if (status == IPP_STATUS_ERROR_NOT_FOUND) {
        ippDelete(response);
        return queue;
    }
    if (failedStatus(status)) {
        m_error = QStringLiteral("The print system did not describe the printer \"%1\": %2")
                      .arg(name, text(cupsLastErrorString()));
        ippDelete(response);
        return queue;
    }
    // Only attributes the server actually sent overwrite the defaults, so a missing state stays
    // Unknown and a missing accepting flag stays false.
    queue.Found = true;
    if (ipp_attribute_t *a = ippFindAttribute(response, "printer-is-accepting-jobs", IPP_TAG_BOOLEAN))
        queue.Accepting = ippGetBoolean(a, 0);
    if (ipp_attribute_t *a = ippFindAttribute(response, "printer-state", IPP_TAG_ENUM))
        queue.PrinterState = printerState(ippGetInteger(a, 0));
    if (ipp_attribute_t *a = ippFindAttribute(response, "printer-state-reasons", IPP_TAG_KEYWORD)) {
        for (int i = 0; i < ippGetCount(a); ++i)
            queue.Reasons << keyword(a, i);
    }
    if (ipp_attribute_t *a = ippFindAttribute(response, "printer-state-message", IPP_TAG_TEXT))
        queue.Message = keyword(a).trimmed();
    if (ipp_attribute_t *a = ippFindAttribute(response, "printer-make-and-model", IPP_TAG_TEXT))
        queue.MakeAndModel = keyword(a).trimmed();
    queue.MediaMm = mediaOf(response);
    ippDelete(response);
    return queue;
}

int TCupsConnection::submit(const QString &queue, QIODevice &pdf, const TCupsJobOptions &options)
{
    const QByteArray name = queue.toUtf8();
    const QByteArray title = options.Title.toUtf8();
    ipp_t *ipp = ippNewRequest(IPP_OP_CREATE_JOB);
    ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, printerUri(queue).constData());
    ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    if (!title.isEmpty())
        ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, title.constData());
    // At least one copy is requested even when options ask for zero or fewer.
    ippAddInteger(ipp, IPP_TAG_JOB, IPP_TAG_INTEGER, "copies", std::max(1, options.Copies));
    if (!options.Media.isEmpty())
        ippAddString(ipp, IPP_TAG_JOB, IPP_TAG_KEYWORD, "media", nullptr, options.Media.toUtf8().constData());
    auto *response = static_cast<ipp_t *>(request(ipp, "/"));
    if (!response)
        return 0;
    const ipp_status_t status = cupsLastError();
    // A successful status without a job-id is still treated as refusal, because no document could
    // be sent to an unknown job.
    ipp_attribute_t *idAttribute = ippFindAttribute(response, "job-id", IPP_TAG_INTEGER);
    const int id = idAttribute ? ippGetInteger(idAttribute, 0) : 0;
    ippDelete(response);
    const auto refused = [&] {
        m_error = status == IPP_STATUS_ERROR_NOT_FOUND
                      ? QStringLiteral("The printer \"%1\" is not installed on this station.").arg(queue)
                      : QStringLiteral("The printer \"%1\" did not take the document: %2")
                            .arg(queue, text(cupsLastErrorString()));
    };
    if (failedStatus(status) || id <= 0) {
        refused();
        return 0;
    }

    // The document follows in the job's only Send-Document; a job left without it would wait for it.
    const auto abandon = [&](const QString &why) {
        m_error = QStringLiteral("The printer \"%1\" did not take the document: %2").arg(queue, why);
        const QString reason = m_error;
        const bool unreachable = m_unreachable;
        if (m_state->http)
            cupsCancelJob2(m_state->bounded(), name.constData(), id, 0);
        m_error = reason;
        m_unreachable = unreachable;
        return 0;
    };
    // The final argument marks this document as the job's last, so CUPS prints it once it is
    // complete.
    if (cupsStartDocument(m_state->bounded(), name.constData(), id, title.constData(), CUPS_FORMAT_PDF, 1) !=
        HTTP_STATUS_CONTINUE) {
        failed(text(cupsLastErrorString()));
        return abandon(m_error);
    }
    QByteArray chunk;
    while (!pdf.atEnd()) {
        // Sent in pieces of 64 KiB. An empty read before the end of the device counts as a read
        // error.
        chunk = pdf.read(64 * 1024);
        if (chunk.isEmpty())
            return abandon(QStringLiteral("the document could not be read (%1).").arg(pdf.errorString()));
        if (cupsWriteRequestData(m_state->bounded(), chunk.constData(), size_t(chunk.size())) != HTTP_STATUS_CONTINUE) {
            failed(text(cupsLastErrorString()));
            return abandon(m_error);
        }
    }
    // cupsFinishDocument returns the IPP status of Send-Document. An expired deadline is reported
    // as "did not answer in time", and any other failure as the server's own error text.
    if (failedStatus(cupsFinishDocument(m_state->bounded(), name.constData()))) {
        if (m_state->deadline.hasExpired())
            failed(QString());
        return abandon(m_state->deadline.hasExpired() ? m_error : text(cupsLastErrorString()));
    }
    return id;
}

TCupsJob TCupsConnection::job(int id)
{
    TCupsJob job;
    job.Id = id;
    static const char *const wanted[] = {"job-state", "job-state-reasons", "job-state-message",
                                         "job-printer-state-message"};
    ipp_t *ipp = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
    ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, jobUri(id).constData());
    ippAddString(ipp, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    ippAddStrings(ipp, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", int(std::size(wanted)), nullptr,
                  wanted);
    // Job attributes are asked at the "/jobs/" resource, and the user name is sent so the server
    // answers for the requesting user's job.
    auto *response = static_cast<ipp_t *>(request(ipp, "/jobs/"));
    if (!response)
        return job;
    // "Not found" becomes Gone rather than an error, because the server forgets finished jobs
    // after a while.
    if (cupsLastError() == IPP_STATUS_ERROR_NOT_FOUND) {
        job.JobState = TCupsJob::State::Gone;
        ippDelete(response);
        return job;
    }
    if (failedStatus(cupsLastError())) {
        m_error =
            QStringLiteral("The print system did not describe job %1: %2").arg(id).arg(text(cupsLastErrorString()));
        ippDelete(response);
        return job;
    }
    if (ipp_attribute_t *a = ippFindAttribute(response, "job-state", IPP_TAG_ENUM))
        job.JobState = jobState(ippGetInteger(a, 0));
    if (ipp_attribute_t *a = ippFindAttribute(response, "job-state-reasons", IPP_TAG_KEYWORD)) {
        for (int i = 0; i < ippGetCount(a); ++i)
            job.Reasons << keyword(a, i);
    }
    if (ipp_attribute_t *a = ippFindAttribute(response, "job-state-message", IPP_TAG_TEXT))
        job.Message = keyword(a).trimmed();
    // Without a message of its own, the job takes the printer's message, which often says why it
    // is stuck.
    if (job.Message.isEmpty()) {
        if (ipp_attribute_t *a = ippFindAttribute(response, "job-printer-state-message", IPP_TAG_TEXT))
            job.Message = keyword(a).trimmed();
    }
    ippDelete(response);
    return job;
}

bool TCupsConnection::cancel(const QString &queue, int id)
{
    if (!connect())
        return false;
    if (failedStatus(cupsCancelJob2(m_state->bounded(), queue.toUtf8().constData(), id, 0))) {
        // A failure with no error string, or one after the deadline, is taken as no answer: the
        // connection is dropped and the timeout or not-answering text is used.
        if (!cupsLastErrorString() || m_state->deadline.hasExpired()) {
            failed(QString());
            return false;
        }
        m_error = QStringLiteral("The print system did not cancel job %1: %2").arg(id).arg(text(cupsLastErrorString()));
        return false;
    }
    return true;
}
