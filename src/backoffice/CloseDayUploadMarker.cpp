#include "backoffice/CloseDayUploadMarker.h"

#include "backoffice/CloseDayService.h"
#include "core/SqlStatement.h"
#include "core/Tenant.h"
#include "core/TerminalConstants.h"

#include <QSet>
#include <QStringList>

namespace {

using P = TDatabaseParameter;

// Statuses are compared as the engine compares them: another channel may write "closed" or " Closed ".
// The order, its voids and its reopen records marked in one statement (one round trip, atomic on its
// own). With :Check_Changes = 1 an order that is no longer closed, or whose reopen records are not the
// ones its snapshot held, is left alone: a reopen changes the status under the order row's lock, so a
// reopen committed while this waited for that lock is seen in the row it then reads.
const QString MarkUploadedSql =
    QStringLiteral(
        "WITH Marked AS (UPDATE OrdersMaster SET isUploaded=1, Uploaded_DateTime=LOCALTIMESTAMP(3) "
        "WHERE {TENANT} AND Master_ID=:Master_ID AND (:Check_Changes = 0 OR (lower(btrim(Financial_Status)) = %1 "
        "AND (SELECT COUNT(1) FROM ReOpenedOrders r WHERE {TENANT:r} AND r.Master_ID=:Master_ID) = :Expected_Reopens)) "
        "RETURNING Master_ID), "
        "Voids AS (UPDATE AfterKitchenVoids SET isUploaded=1, Uploaded_DateTime=LOCALTIMESTAMP(3) "
        "WHERE {TENANT} AND Master_ID IN (SELECT Master_ID FROM Marked) RETURNING 1), "
        "Reopens AS (UPDATE ReOpenedOrders SET isUploaded=1, Uploaded_DateTime=LOCALTIMESTAMP(3) "
        "WHERE {TENANT} AND Master_ID IN (SELECT Master_ID FROM Marked) RETURNING 1) "
        "SELECT (SELECT COUNT(1) FROM Marked) AS Marked, (SELECT COUNT(1) FROM Voids) AS Voids, "
        "(SELECT COUNT(1) FROM Reopens) AS Reopens")
        .arg(SqlLiteral::text(TFinancialStatus::Closed.toLower()));
// The same for a batch of orders the back office took, in one statement: each order is marked with its
// voids and reopen records or not at all, under the same checks (an expected count below 0 checks nothing).
// Returns the orders it marked.
const QString MarkBatchUploadedSql =
    QStringLiteral(
        "WITH Wanted AS (SELECT w.Master_ID, w.Expected_Reopens FROM unnest(CAST(:Order_IDs AS BIGINT[]), "
        "CAST(:Expected_Reopens AS INTEGER[])) AS w(Master_ID, Expected_Reopens)), "
        "Marked AS (UPDATE OrdersMaster m SET isUploaded=1, Uploaded_DateTime=LOCALTIMESTAMP(3) FROM Wanted w "
        "WHERE {TENANT:m} AND m.Master_ID=w.Master_ID AND (w.Expected_Reopens < 0 OR "
        "(lower(btrim(m.Financial_Status)) = %1 AND (SELECT COUNT(1) FROM ReOpenedOrders r WHERE {TENANT:r} "
        "AND r.Master_ID=m.Master_ID) = w.Expected_Reopens)) RETURNING m.Master_ID), "
        "Voids AS (UPDATE AfterKitchenVoids SET isUploaded=1, Uploaded_DateTime=LOCALTIMESTAMP(3) "
        "WHERE {TENANT} AND Master_ID IN (SELECT Master_ID FROM Marked)), "
        "Reopens AS (UPDATE ReOpenedOrders SET isUploaded=1, Uploaded_DateTime=LOCALTIMESTAMP(3) "
        "WHERE {TENANT} AND Master_ID IN (SELECT Master_ID FROM Marked)) "
        "SELECT Master_ID FROM Marked")
        .arg(SqlLiteral::text(TFinancialStatus::Closed.toLower()));
const char *const OrderExistsSql = "SELECT 1 FROM OrdersMaster WHERE {TENANT} AND Master_ID=:Master_ID";

// Why an order was not marked uploaded: ECloseDayRefused when it is gone or changed since its snapshot
// (`expectedReopens` >= 0), else EDatabaseError.
[[noreturn]] void refuseMark(const QSqlDatabase &db, const TDatabaseParameters &tenant, qint64 masterId,
                             int expectedReopens)
{
    TDatabaseParameters keys = tenant;
    keys.append(P::LargeInt(QStringLiteral("Master_ID"), masterId));
    TSqlStatement exists(db, TenantFilter::Sql(QString::fromLatin1(OrderExistsSql)), keys);
    if (!exists.exec().next())
        throw ECloseDayRefused(QStringLiteral("The order no longer exists in this outlet."));
    if (expectedReopens >= 0) {
        throw ECloseDayRefused(QStringLiteral("The order was reopened on another terminal while it was being "
                                              "uploaded; it is uploaded again by the next run."));
    }
    throw EDatabaseError(QStringLiteral("The order could not be marked uploaded."));
}

} // namespace

void TCloseDayUploadMarker::MarkOne(const QSqlDatabase &db, const TDatabaseParameters &tenant, qint64 masterId,
                                    int expectedReopens)
{
    TDatabaseParameters parameters = tenant;
    parameters << P::LargeInt(QStringLiteral("Master_ID"), masterId)
               << P::Flag(QStringLiteral("Check_Changes"), expectedReopens >= 0)
               << P::Integer(QStringLiteral("Expected_Reopens"), std::max(expectedReopens, 0));
    TSqlStatement marked(db, TenantFilter::Sql(MarkUploadedSql), parameters);
    if (marked.exec().next() && marked.integer(QStringLiteral("Marked")) == 1)
        return;
    refuseMark(db, tenant, masterId, expectedReopens);
}

TCloseDayUploadMarker::TCloseDayUploadMarker(const QSqlDatabase &connection, TDatabaseParameters tenant)
    : TCloseDayWorker(connection), m_tenant(std::move(tenant))
{
    start();
}

TCloseDayUploadMarker::~TCloseDayUploadMarker()
{
    stop();
}

void TCloseDayUploadMarker::add(qint64 masterId, int expectedReopens)
{
    bool due = false;
    {
        std::lock_guard guard(m_lock);
        m_waiting.push_back({masterId, expectedReopens, TClock::now()});
        ++m_unsettled;
        due = m_waiting.size() >= Together;
    }
    // Otherwise the thread wakes by itself when the oldest has waited long enough.
    if (due)
        m_changed.notify_all();
}

int TCloseDayUploadMarker::unsettled() const
{
    std::lock_guard guard(m_lock);
    return m_unsettled;
}

QList<TCloseDayUploadMarker::TOutcome> TCloseDayUploadMarker::take(int leaveUnsettled, const QSqlDatabase &here)
{
    std::unique_lock lock(m_lock);
    QList<TOutcome> outcomes;
    if (m_unsettled - int(m_done.size()) > leaveUnsettled && !m_opened && !m_waiting.empty()) {
        const std::vector<TWanted> wanted(m_waiting.cbegin(), m_waiting.cend());
        m_waiting.clear();
        lock.unlock();
        QString failure;
        for (const TOutcome &outcome : mark(here, wanted, &failure))
            outcomes << outcome;
        lock.lock();
        m_unsettled -= int(wanted.size());
    }
    if (m_unsettled - int(m_done.size()) > leaveUnsettled) {
        // The marks are due now.
        ++m_hurried;
        m_changed.notify_all();
        waitFor(lock, [&] { return m_unsettled - int(m_done.size()) <= leaveUnsettled; });
        --m_hurried;
    }
    outcomes.append(QList<TOutcome>(m_done.cbegin(), m_done.cend()));
    m_unsettled -= int(m_done.size());
    m_done.clear();
    return outcomes;
}

void TCloseDayUploadMarker::run()
{
    TCloseDayWorkerConnection connection(m_sourceName, "marks", this);
    const QSqlDatabase &db = connection.db();
    const bool opened = connection.open();
    if (opened) {
        try {
            // As on the service's connection: the flip's full commit writes every mark to disk.
            TSqlStatement(db, QStringLiteral("SELECT set_config('synchronous_commit', 'off', false)")).exec();
        } catch (const EDatabaseError &) {
            // Marks then wait for the flush; slower, no less safe.
        }
    }
    {
        std::lock_guard guard(m_lock);
        m_opened = true;
    }
    QString failure;
    while (true) {
        std::vector<TWanted> wanted;
        {
            std::unique_lock lock(m_lock);
            // With nothing waiting only the end is due: a service waiting for outcomes gets
            // them from the batch being marked, and orders may still come after it.
            const auto due = [this] {
                if (m_waiting.empty())
                    return m_stop;
                return m_stop || m_hurried > 0 || m_waiting.size() >= Together ||
                       TClock::now() - m_waiting.front().since >= Longest;
            };
            while (!due()) {
                if (m_waiting.empty())
                    m_changed.wait(lock);
                else
                    m_changed.wait_until(lock, m_waiting.front().since + Longest);
            }
            if (m_waiting.empty())
                break;
            while (!m_waiting.empty() && wanted.size() < Batch) {
                wanted.push_back(m_waiting.front());
                m_waiting.pop_front();
            }
        }
        std::vector<TOutcome> outcomes;
        if (!opened)
            for (const TWanted &order : wanted)
                outcomes.push_back({order.masterId, TKind::NotWritten, QString(), order.expectedReopens});
        else if (failure.isEmpty())
            outcomes = mark(db, wanted, &failure);
        else
            for (const TWanted &order : wanted)
                outcomes.push_back({order.masterId, TKind::Failed, failure});
        {
            std::lock_guard guard(m_lock);
            m_done.insert(m_done.end(), outcomes.begin(), outcomes.end());
        }
        m_changed.notify_all();
    }
}

std::vector<TCloseDayUploadMarker::TOutcome>
TCloseDayUploadMarker::mark(const QSqlDatabase &db, const std::vector<TWanted> &wanted, QString *failure) const
{
    QStringList ids, reopens;
    for (const TWanted &order : wanted) {
        ids << QString::number(order.masterId);
        reopens << QString::number(order.expectedReopens);
    }
    std::vector<TOutcome> outcomes;
    QSet<qint64> marked;
    try {
        TDatabaseParameters parameters = m_tenant;
        parameters << P::WideMemo(QStringLiteral("Order_IDs"), u'{' + ids.join(u',') + u'}')
                   << P::WideMemo(QStringLiteral("Expected_Reopens"), u'{' + reopens.join(u',') + u'}');
        TSqlStatement rows(db, TenantFilter::Sql(MarkBatchUploadedSql), parameters);
        rows.exec();
        while (rows.next())
            marked.insert(rows.largeInt(QStringLiteral("Master_ID")));
    } catch (const EDatabaseError &e) {
        *failure = e.message();
        for (const TWanted &order : wanted)
            outcomes.push_back({order.masterId, TKind::Failed, *failure});
        return outcomes;
    }
    for (const TWanted &order : wanted) {
        if (marked.contains(order.masterId)) {
            outcomes.push_back({order.masterId, TKind::Marked, QString()});
            continue;
        }
        try {
            refuseMark(db, m_tenant, order.masterId, order.expectedReopens);
        } catch (const ECloseDayRefused &e) {
            outcomes.push_back({order.masterId, TKind::Refused, e.message()});
        } catch (const EDatabaseError &e) {
            // Nothing after it is marked: the close stops at this order.
            if (failure->isEmpty())
                *failure = e.message();
            outcomes.push_back({order.masterId, TKind::Failed, e.message()});
        }
    }
    return outcomes;
}
