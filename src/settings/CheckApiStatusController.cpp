/*
 * Runs health checks against the cloud service and the local API service, turns each reply into a
 * text report, and drives saving and LAN search for the local service's address. CheckBoth,
 * CheckLocal, SaveAndTest and AutoDiscover do nothing while a check or a search is running. A
 * check goes through startCheck, which raises a generation counter so that cloudReplied and
 * localReplied ignore replies from an earlier check; finishIfDone clears the busy state once both
 * halves are in. AutoDiscover runs the blocking search as a background job and posts its progress
 * and result back to the main thread through queued calls guarded by a QPointer.
 */
#include "settings/CheckApiStatusController.h"

#include "api/ApiSettings.h"
#include "api/CorvaneJsonSafe.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <exception>

namespace {

// Used by both per-service reports; the full report stamps its own "yyyy-MM-dd" time instead.
const QString TimeFormat = QStringLiteral("dd/MM/yyyy HH:mm:ss");
const QString NoPayload = QStringLiteral("(No response payload)");
const QString Failed = QStringLiteral("Status      : FAILED / UNREACHABLE");

// The "Status" and "Server Time" lines of a 2xx reply that is a JSON object; none for any other body.
void appendServiceLines(QStringList &lines, const THttpResult &reply)
{
    const std::optional<TJson> json = CorvaneJsonSafe::ParseJson(reply.Body);
    if (!json || !json->is_object())
        return;
    // A member missing from the object shows as "?" rather than dropping its line, so a JSON
    // object reply always yields both lines.
    const auto member = [&json](std::string_view name) {
        const TJson *value = JsonFind(*json, name);
        return value ? CorvaneJsonSafe::MemberText(*value) : QStringLiteral("?");
    };
    lines << QStringLiteral("Status      : ") + member("Status");
    lines << QStringLiteral("Server Time : ") + member("ServerTime");
}

// Only a status of 0 adds the body as an error line. Any other failing status shows only its
// number above, and its body appears in the raw section.
void appendFailure(QStringList &lines, const THttpResult &reply)
{
    lines << Failed;
    if (reply.StatusCode == 0)
        lines << QStringLiteral("Error       : ") + reply.Body;
}

// A body of only whitespace counts as no payload.
void appendRawResponse(QStringList &lines, const THttpResult &reply)
{
    lines << QString() << QStringLiteral("=== Raw Response =========================");
    lines << (reply.Body.trimmed().isEmpty() ? NoPayload : reply.Body);
}

} // namespace

TCheckApiStatusController::TCheckApiStatusController(TCheckApiStatusPorts ports, TControllerPorts messages,
                                                     QObject *parent)
    : QObject(parent), m_ports(std::move(ports)), m_messages(std::move(messages))
{}

QDateTime TCheckApiStatusController::now() const
{
    // Each port is optional. Without a clock port the reports use the current local time.
    return m_ports.now ? m_ports.now() : QDateTime::currentDateTime();
}

TApiStatusSettings TCheckApiStatusController::settings() const
{
    // Without a settings port every field is empty: URLs print blank and Redact replaces nothing.
    return m_ports.settings ? m_ports.settings() : TApiStatusSettings();
}

// ---- The reports -------------------------------------------------------------------------------------

QString TCheckApiStatusController::MaskIdentity(const QString &value)
{
    // Example: "ABCDEFGHIJ" (10 characters) becomes "ABCD...GHIJ". An 8-character value is
    // returned whole, and so is an empty one.
    if (value.size() <= 8)
        return value;
    return value.left(4) + QStringLiteral("...") + value.right(4);
}

QString TCheckApiStatusController::Redact(const QString &text, const TApiStatusSettings &settings)
{
    QString result = text;
    // Uses the same threshold of more than 8 characters as MaskIdentity. Shorter identities, which
    // MaskIdentity would return whole anyway, are not searched for. The masked form never contains
    // the full value, so lines already masked are untouched.
    for (const QString &identity : {settings.License_Code, settings.Device_Token}) {
        if (identity.size() > 8)
            result.replace(identity, MaskIdentity(identity));
    }
    // The local key is replaced by a fixed mask only when it has at least 6 characters; shorter
    // keys are not searched for.
    if (settings.Api_Local_Key.size() >= 6)
        result.replace(settings.Api_Local_Key, QStringLiteral("********"));
    return result;
}

QString TCheckApiStatusController::CloudReport(const TApiStatusSettings &settings, const THttpResult &reply,
                                               const QDateTime &now)
{
    // Sections in order: time and URL, status with either the service lines or the failure lines,
    // the masked identities, then the raw body.
    QStringList lines;
    lines << QStringLiteral("=== Cloud API Status =====================");
    lines << QStringLiteral("Time        : ") + now.toString(TimeFormat);
    lines << QStringLiteral("API URL     : ") + settings.Api_Base_Url;
    lines << QStringLiteral("HTTP Status : ") + QString::number(reply.StatusCode);
    if (reply.Ok())
        appendServiceLines(lines, reply);
    else
        appendFailure(lines, reply);
    lines << QString() << QStringLiteral("=== Authentication =======================");
    lines << QStringLiteral("License Code : ") + MaskIdentity(settings.License_Code);
    lines << QStringLiteral("Device Token : ") + MaskIdentity(settings.Device_Token);
    lines << QStringLiteral("Service ID   : ") + QString::fromLatin1(ApiDefaults::ServiceID);
    appendRawResponse(lines, reply);
    // Redaction runs over the joined text, so a secret echoed anywhere in the raw body is masked
    // as well.
    return Redact(lines.join(QLatin1Char('\n')), settings);
}

TLocalApiReport TCheckApiStatusController::LocalReport(const TApiStatusSettings &settings, const THttpResult &reply,
                                                       const QDateTime &now)
{
    // The endpoint parts give the scheme for the encryption line and the host and port for the
    // target shown in the hint and the report.
    const TLocalApiEndpointParts parts = TLocalApiAutoDiscovery::ParseEndpoint(settings.Api_Local_Url);
    const QString target = QStringLiteral("%1:%2").arg(parts.Host).arg(parts.Port);
    TLocalApiReport report;
    QStringList lines;
    lines << QStringLiteral("=== Local API Status =====================");
    lines << QStringLiteral("Time        : ") + now.toString(TimeFormat);
    lines << QStringLiteral("Local URL   : ") + settings.Api_Local_Url;
    lines << QStringLiteral("HTTP Status : ") + QString::number(reply.StatusCode);
    // The hint and its tone follow the same 2xx test as the report body. Unlike the report text,
    // the hint is not redacted; it holds only the target address.
    if (reply.Ok()) {
        report.Hint = QStringLiteral("Connected to ") + target;
        report.HintTone = TStatusTone::Success;
        appendServiceLines(lines, reply);
    } else {
        report.Hint = QStringLiteral("Unreachable \u2014 click Auto-Discover or update URL/port and Save & Test.");
        report.HintTone = TStatusTone::Failure;
        appendFailure(lines, reply);
    }
    lines << QString() << QStringLiteral("=== Authentication & Network =============");
    lines << QStringLiteral("Auth Header : X-Api-Key");
    // Only the address itself counts as this computer here, not the name localhost.
    lines << QStringLiteral("Target Host : ") + target +
                 (parts.Host == QLatin1String("127.0.0.1") ? QStringLiteral(" (Local Loopback)")
                                                           : QStringLiteral(" (On-Premises LAN)"));
    // Which certificate the terminal accepts from the service, so that it can be compared with the service's.
    const QString pinned = TApiHttp::NormalizeFingerprint(settings.Api_Local_Certificate_SHA256);
    // Plain http wins over any pinned fingerprint, because nothing is encrypted. Only https
    // reports the pinned fingerprint, or the system authorities when none is stored.
    if (parts.Scheme != QLatin1String("https"))
        lines << QStringLiteral("Encryption  : not encrypted (plain http)");
    else if (!pinned.isEmpty())
        lines << QStringLiteral("Certificate : pinned, SHA-256 ") + pinned;
    else
        lines << QStringLiteral("Certificate : checked against the system's certificate authorities");
    appendRawResponse(lines, reply);
    // The hint stays outside the redacted text; callers show it separately.
    report.Text = Redact(lines.join(QLatin1Char('\n')), settings);
    return report;
}

QString TCheckApiStatusController::LocalEncryptionWarning(const QString &localUrl)
{
    // Any scheme other than "https" yields the warning.
    return TLocalApiAutoDiscovery::ParseEndpoint(localUrl).Scheme == QLatin1String("https")
               ? QString()
               : QStringLiteral("Not encrypted");
}

QString TCheckApiStatusController::FullReport(const QString &cloudText, const QString &localText, const QDateTime &now)
{
    // Both rules are RuleWidth (72) characters long. The heavy one frames the report, and the
    // light one separates the two services.
    const QString heavy(RuleWidth, QLatin1Char('='));
    const QString light(RuleWidth, QLatin1Char('-'));
    QStringList lines;
    // The service texts are inserted as given; CopyFullReport redacts the assembled result.
    lines << heavy << QStringLiteral("  CORVANE RMS - DUAL API HEALTH & CONNECTIVITY REPORT")
          << QStringLiteral("  Timestamp: ") + now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) << heavy << QString()
          << QStringLiteral("[ 1. CLOUD API (CRMSCloudServices) ]") << cloudText << light
          << QStringLiteral("[ 2. LOCAL API (CorvaneLocalAPI) ]") << localText << heavy;
    return lines.join(QLatin1Char('\n'));
}

// ---- State -------------------------------------------------------------------------------------------

void TCheckApiStatusController::setCloudText(const QString &text)
{
    // These setters store and emit on every call, even when the text is unchanged.
    m_cloudText = text;
    Q_EMIT cloudTextChanged(text);
}

void TCheckApiStatusController::setLocalText(const QString &text)
{
    m_localText = text;
    Q_EMIT localTextChanged(text);
}

void TCheckApiStatusController::setHint(const QString &text, TStatusTone tone)
{
    m_hint = text;
    Q_EMIT hintChanged(text, tone);
}

void TCheckApiStatusController::setBusy()
{
    // Busy is recomputed from both flags and emitted only on a change, so callers may call this
    // after changing either flag without sending duplicate signals.
    const bool busy = isBusy();
    if (busy == m_lastBusy)
        return;
    m_lastBusy = busy;
    Q_EMIT busyChanged(busy);
}

// ---- Checks ------------------------------------------------------------------------------------------

void TCheckApiStatusController::CheckBoth()
{
    if (m_discovering || m_checking)
        return;
    startCheck(true);
}

void TCheckApiStatusController::CheckLocal()
{
    if (m_discovering || m_checking)
        return;
    startCheck(false);
}

void TCheckApiStatusController::startCheck(bool cloudToo)
{
    // A local-only check marks the cloud half done up front, so finishIfDone waits only for the
    // local reply.
    m_checking = true;
    m_cloudCompleted = !cloudToo;
    m_localCompleted = false;
    setBusy();
    // The counter is raised before any request goes out, so each callback captures this check's
    // number. A reply from an older check carries a smaller number and is dropped.
    const quint64 generation = ++m_generation;
    if (cloudToo)
        setCloudText(QStringLiteral("Checking Cloud API..."));
    setLocalText(QStringLiteral("Checking Local API..."));
    // The warning is recomputed from the stored URL at the start of every check, including the one
    // that follows a save or a search.
    Q_EMIT localEncryptionChanged(LocalEncryptionWarning(settings().Api_Local_Url));
    // After a save or a search the hint keeps saying which address is being tried.
    if (cloudToo)
        setHint(QStringLiteral("Testing Local API connectivity..."), TStatusTone::Working);

    // A completion that arrives after the controller is destroyed finds the pointer null and does
    // nothing.
    const QPointer<TCheckApiStatusController> self(this);
    if (cloudToo) {
        // Without a cloud port, the reply is produced synchronously as a not-configured error, so
        // the cloud report and its completion flag are still set. If both ports are missing, the
        // whole check finishes before startCheck returns.
        if (m_ports.cloudHealth)
            m_ports.cloudHealth(this, [self, generation](const THttpResult &reply) {
                if (self)
                    self->cloudReplied(generation, reply);
            });
        else
            cloudReplied(
                generation,
                EApiHttpError(QStringLiteral("EApiHttpNotConfigured"), QStringLiteral("No cloud client.")).ToResult());
    }
    if (m_ports.localHealth)
        m_ports.localHealth(this, [self, generation](const THttpResult &reply) {
            if (self)
                self->localReplied(generation, reply);
        });
    else
        localReplied(
            generation,
            EApiHttpError(QStringLiteral("EApiHttpNotConfigured"), QStringLiteral("No local client.")).ToResult());
}

void TCheckApiStatusController::cloudReplied(quint64 generation, const THttpResult &reply)
{
    // A stale reply changes neither the text nor the completion flags of the current check.
    if (generation != m_generation)
        return;
    setCloudText(CloudReport(settings(), reply, now()));
    m_cloudCompleted = true;
    finishIfDone();
}

void TCheckApiStatusController::localReplied(quint64 generation, const THttpResult &reply)
{
    if (generation != m_generation)
        return;
    // The local reply also replaces the hint, overwriting "Testing..." or "Saved to registry..."
    // with the outcome.
    const TLocalApiReport report = LocalReport(settings(), reply, now());
    setLocalText(report.Text);
    setHint(report.Hint, report.HintTone);
    m_localCompleted = true;
    finishIfDone();
}

void TCheckApiStatusController::finishIfDone()
{
    // Busy clears only when both halves have completed.
    if (!m_cloudCompleted || !m_localCompleted)
        return;
    m_checking = false;
    setBusy();
}

// ---- Save, search, copy, close -----------------------------------------------------------------------

bool TCheckApiStatusController::SaveAndTest(const QString &typedUrl, const QString &typedKey,
                                            const QString &typedCertificate)
{
    // Returns false while busy, just as for a refusal; nothing is stored.
    if (m_discovering || m_checking)
        return false;
    // The normalised URL is pushed back to the field before validation, so the field shows it even
    // when the save is refused.
    const QString url = TLocalApiAutoDiscovery::NormalizeApiBaseUrl(typedUrl, TLocalApiAutoDiscovery::DefaultPort);
    Q_EMIT localUrlChanged(url);
    // Said here, where the address is typed, rather than as an "Unreachable" that never explains itself.
    if (const QString refusal = TLocalApiAutoDiscovery::SaveRefusal(url, typedCertificate, settings().OutletRanges);
        !refusal.isEmpty()) {
        // A refusal shows in both the hint and a message; nothing is stored and no check starts.
        setHint(QStringLiteral("Not saved: ") + refusal, TStatusTone::Failure);
        m_messages.tell(refusal + QStringLiteral("\nThe settings stored before stay in use."), TMessageKind::Error);
        return false;
    }
    // The fingerprint is stored and shown in its normalised form.
    const QString certificate = TApiHttp::NormalizeFingerprint(typedCertificate);
    Q_EMIT localCertificateChanged(certificate);
    // The key is trimmed before it is stored.
    if (m_ports.updateLocalApiConfig)
        m_ports.updateLocalApiConfig(url, typedKey.trimmed(), certificate);
    setHint(QStringLiteral("Saved to registry. Testing ") + url + QStringLiteral("..."), TStatusTone::Working);
    // The check that follows tests the settings just stored, through the local health port.
    startCheck(false);
    return true;
}

void TCheckApiStatusController::AutoDiscover(const QString &typedUrl, const QString &typedKey,
                                             const QString &typedCertificate)
{
    // Does nothing while busy.
    if (m_discovering || m_checking)
        return;
    // An empty field falls back to the stored URL. Its port is shown in the hints and in the
    // not-found message.
    QString supplied = typedUrl.trimmed();
    if (supplied.isEmpty())
        supplied = settings().Api_Local_Url;
    const int port = TLocalApiAutoDiscovery::ParseEndpoint(supplied).Port;
    bool fingerprint = false;
    // When NormalizeFingerprint does not accept the typed certificate, SaveRefusal is asked with
    // an empty URL for the reason, and no search starts.
    const QString certificate = TApiHttp::NormalizeFingerprint(typedCertificate, &fingerprint);
    if (!fingerprint) {
        const QString refusal = TLocalApiAutoDiscovery::SaveRefusal(QString(), typedCertificate);
        setHint(refusal, TStatusTone::Failure);
        m_messages.tell(refusal, TMessageKind::Error);
        return;
    }

    // Set before the job starts, so every entry point and RequestClose refuse until
    // discoveryFinished runs.
    m_discovering = true;
    setBusy();
    setHint(QStringLiteral("Checking 127.0.0.1 & physical LAN on port %1...").arg(port), TStatusTone::Working);
    setLocalText(QStringLiteral("Auto-Discovering CorvaneLocalAPI (port %1)...").arg(port));

    const QPointer<TCheckApiStatusController> self(this);
    const QString key = typedKey.trimmed();
    // Progress is reported on the worker thread. Each call is posted to the application object's
    // thread with copied arguments and is dropped if the controller is gone.
    const TDiscoveryProgressProc progress = [self, port](int scanned, int total, const QString &address) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, port, scanned, total, address] {
                if (self)
                    self->discoveryProgress(port, scanned, total, address);
            },
            Qt::QueuedConnection);
    };
    // The job captures copies of the discover port and its inputs, not this, so no controller
    // member is touched off the main thread.
    auto job = [self, discover = m_ports.discover, supplied, certificate, progress, key, port] {
        TLocalApiDiscoveryResult result;
        // An exception becomes a default result. A std::exception keeps its text as the message;
        // any other throw leaves the message empty.
        try {
            // Without a discover port, a default result is posted.
            if (discover)
                result = discover(supplied, certificate, progress);
        } catch (const std::exception &e) {
            result = TLocalApiDiscoveryResult();
            result.Message = QString::fromLocal8Bit(e.what());
        } catch (...) {
            result = TLocalApiDiscoveryResult();
        }
        // The result is posted back even after an exception, so m_discovering is cleared whenever
        // the controller still exists.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, result, key, certificate, port] {
                if (self)
                    self->discoveryFinished(result, key, certificate, port);
            },
            Qt::QueuedConnection);
    };
    // The runInBackground port can replace the global thread pool.
    if (m_ports.runInBackground)
        m_ports.runInBackground(std::move(job));
    else
        QThreadPool::globalInstance()->start(std::move(job));
}

void TCheckApiStatusController::discoveryProgress(int port, int scanned, int total, const QString &address)
{
    // A queued progress call that lands after the search finished, or while the screen is hidden,
    // cannot overwrite the final hint.
    if (!m_discovering || !m_showing)
        return;
    setHint(QStringLiteral("Scanning LAN port %1 (%2/%3): %4").arg(port).arg(scanned).arg(total).arg(address),
            TStatusTone::Working);
}

void TCheckApiStatusController::discoveryFinished(const TLocalApiDiscoveryResult &result, const QString &key,
                                                  const QString &certificate, int port)
{
    // Cleared first. Busy is emitted later on each branch: directly, or through startCheck after a
    // save.
    m_discovering = false;
    if (result.Found) {
        // The URL field takes the found address even if the user then declines it.
        Q_EMIT localUrlChanged(result.DiscoveredUrl);
        // The key goes only to an address the user has accepted: whatever answered "Healthy" on the port
        // may be any program of the network.
        const bool accepted = m_messages.ask(QStringLiteral("CorvaneLocalAPI answers at %1.\n"
                                                            "Use this address and send it this terminal's local "
                                                            "API key?")
                                                 .arg(result.DiscoveredUrl));
        // When declined, nothing is stored and the key is not sent. The search message is appended
        // to the local text.
        if (!accepted) {
            setHint(QStringLiteral("Discovered (not saved): ") + result.DiscoveredUrl, TStatusTone::Working);
            setLocalText(m_localText + QStringLiteral("\n\n") + result.Message);
            setBusy();
            return;
        }
        // Stores the key and certificate captured when the search started; the local check that
        // follows tests them.
        if (m_ports.updateLocalApiConfig)
            m_ports.updateLocalApiConfig(result.DiscoveredUrl, key, certificate);
        setHint(QStringLiteral("Discovered & saved: ") + result.DiscoveredUrl, TStatusTone::Success);
        startCheck(false);
        return;
    }
    // Not found: the search message goes to both the local text and an error message.
    setBusy();
    setHint(QStringLiteral("Local API not found on port %1.").arg(port), TStatusTone::Failure);
    setLocalText(m_localText + QStringLiteral("\n\nAuto-Discovery failed: ") + result.Message);
    m_messages.tell(result.Message, TMessageKind::Error);
}

void TCheckApiStatusController::CopyFullReport()
{
    // Redacts again with the current settings, which also covers discovery messages appended to
    // the local text without redaction.
    const QString report = Redact(FullReport(m_cloudText, m_localText, now()), settings());
    if (m_ports.copyToClipboard)
        m_ports.copyToClipboard(report);
    // The confirmation appears even when no clipboard port is set.
    m_messages.tell(QStringLiteral("Dual API connectivity report copied to clipboard."));
}

bool TCheckApiStatusController::RequestClose()
{
    // Only a running search blocks closing; a health check in progress does not.
    if (!m_discovering)
        return true;
    m_messages.tell(QStringLiteral("Local API auto-discovery is currently running. Please wait for it to finish."));
    return false;
}
