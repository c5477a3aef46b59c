/*
 * Reads batches of order snapshots on a worker thread with its own connection, ahead of the
 * caller. The worker claims batch indices in order and keeps at most Ahead results waiting in
 * m_ready, while next hands them out one index per call in the same order. An index belongs to
 * whichever side claims it first: a batch the worker has not begun is claimed by next and returned
 * empty, so the caller builds it itself. m_lock guards the shared indices and the map, and
 * m_changed wakes both sides.
 */
#include "backoffice/CloseDaySnapshotReader.h"

#include "core/PgConnection.h"
#include "core/SqlStatement.h"

TCloseDaySnapshotReader::TCloseDaySnapshotReader(const QSqlDatabase &connection, qint64 customerId, qint64 restaurantId,
                                                 qint64 outletId, QList<QList<qint64>> batches)
    : TCloseDayWorker(connection), m_customerId(customerId), m_restaurantId(restaurantId), m_outletId(outletId),
      m_batches(std::move(batches))
{
    start();
}

TCloseDaySnapshotReader::~TCloseDaySnapshotReader()
{
    stop();
}

std::optional<TCloseDaySnapshotReader::TBatch> TCloseDaySnapshotReader::next()
{
    std::unique_lock lock(m_lock);
    // Calls must follow batch order, since each call takes the next index whatever it returns.
    const size_t index = m_asked++;
    // Not begun: while the connection is being opened, or after the reader gave up.
    const auto notBegun = [&] { return index >= m_claimed && (!m_opened || m_done); };
    waitFor(lock, [&] { return m_ready.count(index) > 0 || notBegun(); });
    if (const auto ready = m_ready.find(index); ready != m_ready.end()) {
        std::optional<TBatch> batch = std::move(ready->second);
        m_ready.erase(ready);
        m_changed.notify_all();
        return batch;
    }
    // Claiming the index here makes the worker skip it; the empty result tells the caller to read
    // this batch itself.
    m_claimed = index + 1;
    return std::nullopt;
}

void TCloseDaySnapshotReader::run()
{
    {
        TCloseDayWorkerConnection connection(m_sourceName, "snapshots", this);
        bool usable = connection.open();
        {
            std::lock_guard guard(m_lock);
            m_opened = true;
        }
        m_changed.notify_all();
        // A failed read stores its empty result and stops the loop, so next claims the later
        // indices once m_done is set.
        while (usable) {
            size_t index = 0;
            {
                std::unique_lock lock(m_lock);
                m_changed.wait(lock, [this] { return m_stop || m_ready.size() < Ahead; });
                if (m_stop || m_claimed >= size_t(m_batches.size()))
                    break;
                index = m_claimed++;
            }
            std::optional<TBatch> batch = read(connection.db(), m_batches[index]);
            usable = batch.has_value();
            {
                std::lock_guard guard(m_lock);
                m_ready.emplace(index, std::move(batch));
            }
            m_changed.notify_all();
        }
    }
    {
        std::lock_guard guard(m_lock);
        // Set only after the connection has closed at the end of its scope.
        m_done = true;
    }
    m_changed.notify_all();
}

std::optional<TCloseDaySnapshotReader::TBatch> TCloseDaySnapshotReader::read(const QSqlDatabase &db,
                                                                             const QList<qint64> &ids) const
{
    try {
        // Repeatable read makes every statement of the batch see the same snapshot of the
        // database.
        TSqlStatement(db, QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY")).exec();
    } catch (const EDatabaseError &) {
        return std::nullopt;
    }
    const QList<int64_t> keys(ids.cbegin(), ids.cend());
    TBatch batch = OrderJsonHelper::BuildOrderJsons(db, m_customerId, m_restaurantId, m_outletId, keys);
    const TDbTransactionState state = DbTransactionState(db);
    // If the transaction is Closed or Idle after the build, it ended while the batch was being
    // read, so the batch is discarded.
    const bool lost = state == TDbTransactionState::Closed || state == TDbTransactionState::Idle;
    DbRollbackTransaction(db);
    // A connection lost on the way reads nothing more: the service reads this batch itself.
    if (lost)
        return std::nullopt;
    return batch;
}
