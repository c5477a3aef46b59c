/*
 * Puts Qt types on the sandbox back office that runs in the test process. The constructor builds
 * the sandbox options, loads the demo data and starts the server; a failure leaves the port at 0
 * with the server's error text. Recorded requests are converted from std::string to Qt on each
 * call, and the name lookups on them match case-insensitively and return the first match. The
 * identity values come from the loaded tenant and from the first station.
 */
#include "support/SandboxBackOffice.h"

#include "SandboxRoutes.h"
#include "api/ApiHttp.h"
#include "support/SourceTree.h"

#include <QTest>

namespace {

QList<QPair<QString, QString>> toQt(const sandbox::Pairs &pairs)
{
    QList<QPair<QString, QString>> result;
    for (const auto &p : pairs)
        result.append({QString::fromStdString(p.first), QString::fromStdString(p.second)});
    return result;
}

// A name that is missing and one that has an empty value both give an empty string; only
// hasHeader() tells these apart, and it does so for headers only.
QString firstOf(const QList<QPair<QString, QString>> &pairs, const QString &name)
{
    for (const auto &p : pairs) {
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return p.second;
    }
    return QString();
}

SandboxRequest toQt(const sandbox::RecordedRequest &r)
{
    SandboxRequest q;
    q.method = QString::fromStdString(r.method);
    q.path = QString::fromStdString(r.path);
    q.route = QString::fromStdString(r.route);
    q.query = toQt(r.query);
    q.headers = toQt(r.headers);
    q.fields = toQt(r.fields);
    for (const std::string &t : r.fieldContentTypes)
        q.fieldContentTypes << QString::fromStdString(t);
    q.contentType = QString::fromStdString(r.contentType);
    q.body = QByteArray::fromStdString(r.body);
    q.status = r.status;
    return q;
}

QString stationValue(const sandbox::BackOfficeSandbox &server, const char *key)
{
    // A station without the key gives a default null Json to sandbox::text.
    return QString::fromStdString(sandbox::text(server.station(0).value(key, sandbox::Json())));
}

QString tenantValue(const sandbox::BackOfficeSandbox &server, const char *key)
{
    return QString::fromStdString(server.tenant()[key].get<std::string>());
}

} // namespace

QString SandboxRequest::header(const QString &name) const
{
    return firstOf(headers, name);
}

bool SandboxRequest::hasHeader(const QString &name) const
{
    for (const auto &p : headers) {
        if (p.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString SandboxRequest::queryValue(const QString &name) const
{
    return firstOf(query, name);
}

QString SandboxRequest::field(const QString &name) const
{
    return firstOf(fields, name);
}

QStringList SandboxRequest::fieldNames() const
{
    QStringList names;
    for (const auto &p : fields)
        names << p.first;
    return names;
}

QString SandboxBackOffice::demoOutletPath()
{
    return SourceTreePath(QStringLiteral("demo/outlet.json"));
}

QString SandboxBackOffice::demoBackOfficePath()
{
    return SourceTreePath(QStringLiteral("demo/backoffice.json"));
}

SandboxBackOffice::SandboxBackOffice(const QString &dataDir, const QString &outletPath, const QString &backOfficePath)
{
    sandbox::SandboxOptions options;
    // An empty outletPath selects the demo outlet file of the source tree.
    options.demoPath = (outletPath.isEmpty() ? demoOutletPath() : outletPath).toStdString();
    // Without an outlet file of its own, the demo pair; with one, backoffice.json beside it unless named.
    if (!backOfficePath.isEmpty())
        options.backOfficePath = backOfficePath.toStdString();
    else if (outletPath.isEmpty())
        options.backOfficePath = demoBackOfficePath().toStdString();
    options.dataDir = dataDir.toStdString();
    // Port 0 lets the sandbox pick a free port; start() returns the one it bound.
    options.port = 0;
    m_server = std::make_unique<sandbox::BackOfficeSandbox>(options);
    std::string error;
    // load() must succeed before start() is tried. Any start() result of 0 or less counts as
    // failure, and m_port is then reset to 0 so that isRunning() is false.
    if (!m_server->load(&error) || (m_port = m_server->start(&error)) <= 0) {
        m_port = 0;
        m_error = QString::fromStdString(error);
    }
}

SandboxBackOffice::~SandboxBackOffice()
{
    // m_server is always created in the constructor, so stop() is reached even when starting
    // failed.
    m_server->stop();
}

QString SandboxBackOffice::baseUrl() const
{
    return QString::fromStdString(m_server->baseUrl());
}

QString SandboxBackOffice::customerId() const
{
    return tenantValue(*m_server, "Customer_ID");
}

QString SandboxBackOffice::restaurantId() const
{
    return tenantValue(*m_server, "Restaurant_ID");
}

QString SandboxBackOffice::outletId() const
{
    return tenantValue(*m_server, "Outlet_ID");
}

QString SandboxBackOffice::licenseCode() const
{
    return stationValue(*m_server, "License_Code");
}

QString SandboxBackOffice::deviceToken() const
{
    return stationValue(*m_server, "Device_Token");
}

QString SandboxBackOffice::serviceId() const
{
    return QString::fromStdString(m_server->serviceId());
}

QString SandboxBackOffice::localApiKey() const
{
    return QString::fromStdString(m_server->localApiKey());
}

void SandboxBackOffice::configureClients(int timeoutMs) const
{
    // The one timeoutMs value is passed for both time-out arguments of each client.
    TApiHttp::Shared()->Configure(baseUrl(), licenseCode(), deviceToken(), serviceId(), timeoutMs, timeoutMs);
    TApiHttp::Local()->ConfigureLocal(baseUrl(), localApiKey(), timeoutMs, timeoutMs);
}

void SandboxBackOffice::script(const QString &route, const SandboxAnswer &answer)
{
    sandbox::ScriptedAnswer a;
    a.status = answer.status;
    a.body = answer.body.toStdString();
    a.contentType = answer.contentType.toStdString();
    a.delayMs = answer.delayMs;
    a.dropConnection = answer.dropConnection;
    a.dripIntervalMs = answer.dripIntervalMs;
    a.contentEncoding = answer.contentEncoding.toStdString();
    a.times = answer.times;
    a.asUsual = answer.asUsual;
    // A later script for the same route is handled by the sandbox itself; this wrapper only copies
    // the fields across.
    m_server->script(route.toStdString(), a);
}

void SandboxBackOffice::setAnswerDelay(int delayMs)
{
    m_server->setAnswerDelay(delayMs);
}

void SandboxBackOffice::clearScripts()
{
    m_server->clearScripts();
}

QList<SandboxRequest> SandboxBackOffice::requests() const
{
    QList<SandboxRequest> result;
    // The result is a snapshot: requests answered after this call are not in it.
    for (const sandbox::RecordedRequest &r : m_server->requests())
        result.append(toQt(r));
    return result;
}

QList<SandboxRequest> SandboxBackOffice::requestsTo(const QString &route) const
{
    QList<SandboxRequest> result;
    for (const SandboxRequest &r : requests()) {
        // The comparison is case-insensitive and uses the route, the path without its "/api/v1/"
        // prefix.
        if (r.route.compare(route, Qt::CaseInsensitive) == 0)
            result.append(r);
    }
    return result;
}

std::optional<SandboxRequest> SandboxBackOffice::lastRequest(const QString &route) const
{
    const QList<SandboxRequest> matching = requestsTo(route);
    if (matching.isEmpty())
        return std::nullopt;
    // The last request in recorded order, which is the last one answered.
    return matching.last();
}

void SandboxBackOffice::clearRequests()
{
    m_server->clearRequests();
}

int SandboxBackOffice::arrivals(const QString &route) const
{
    return int(m_server->arrivals(route.toStdString()));
}

bool SandboxBackOffice::waitForArrival(const QString &route, int count, int timeoutMs) const
{
    // qWaitFor keeps the event loop running while it checks the count, and returns true as soon as
    // `count` arrivals are reached.
    return QTest::qWaitFor([&] { return arrivals(route) >= count; }, timeoutMs);
}

sandbox::Json SandboxBackOffice::stored() const
{
    return m_server->stored();
}
