#include "backoffice/CloseDayOrderUpload.h"

#include "backoffice/CloseDayRequests.h"
#include "backoffice/CloseDaySnapshotReader.h"
#include "backoffice/CloseDaySql.h"
#include "core/DbTransaction.h"
#include "core/PgConnection.h"
#include "core/SqlStatement.h"
#include "core/TerminalConstants.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

namespace {

// Snapshots are built a batch at a time: one transaction for many documents, and memory bounded by the batch, not
// by the day. The first batch is small, since the first upload waits for it; so is the second, which the close
// often reads itself while the reader's connection is still being opened. The later ones are large: each costs
// the reader a transaction, four round trips and a wake-up, which on a till with one CPU the uploads pay for.
constexpr int FirstSnapshotBatch = 8;
constexpr int SecondSnapshotBatch = 64;
constexpr int SnapshotBatch = 128;
// Orders the back office took whose marks are still being written, at most this many: the repeats a crash can leave
// to the next run stay few. Above the marker's batch (`TCloseDayUploadMarker`), so that the uploads go on while a
// batch is being marked instead of waiting for it.
constexpr int MarksAhead = 48;

bool isForcedClosed(const QString &payOption)
{
    return payOption.trimmed().compare(TPayOption::ForcedClosed, Qt::CaseInsensitive) == 0;
}

// While it lives, the session's commits return without waiting for the server to flush them to disk
// (synchronous_commit off), and the setting it found is put back afterwards. Used for the marking of
// uploaded orders: each mark is still one atomic statement, visible to every terminal at once and holding
// its row locks no longer than before; only a crash of the database server itself could lose the marks
// of its last moments, and those orders would be sent again by the next run, which the back office takes
// as a repeat. The flip commits in full and so writes every mark before it to disk: a closed day never
// depends on a lost mark. Best effort: where the setting cannot be changed, marks commit as before.
class TDeferredFlush
{
public:
    explicit TDeferredFlush(const QSqlDatabase &db) : m_db(db)
    {
        try {
            TSqlStatement before(m_db, QStringLiteral("SELECT current_setting('synchronous_commit') AS Setting"));
            before.exec();
            if (!before.next())
                return;
            m_before = before.text(QStringLiteral("Setting"));
            TSqlStatement(m_db, QStringLiteral("SELECT set_config('synchronous_commit', 'off', false)")).exec();
        } catch (const EDatabaseError &) {
            m_before.clear();
        }
    }
    ~TDeferredFlush()
    {
        if (m_before.isEmpty() || DbTransactionState(m_db) != TDbTransactionState::Idle)
            return;
        try {
            TSqlStatement(m_db, QStringLiteral("SELECT set_config('synchronous_commit', :Setting, false)"),
                          {TDatabaseParameter::WideString(QStringLiteral("Setting"), m_before, 64)})
                .exec();
        } catch (const EDatabaseError &) {
            // A connection the server dropped meanwhile is opened afresh with the server's own setting.
        }
    }
    TDeferredFlush(const TDeferredFlush &) = delete;
    TDeferredFlush &operator=(const TDeferredFlush &) = delete;

private:
    QSqlDatabase m_db;
    QString m_before;
};

} // namespace

TCloseDayOrderUpload::TCloseDayOrderUpload(const TCloseDayScope &scope, decltype(TCloseDayOptions::snapshot) snapshot,
                                           TSettled settled)
    : m_scope(scope), m_snapshot(std::move(snapshot)), m_settled(std::move(settled))
{}

TCloseDayOrderUpload::~TCloseDayOrderUpload() = default;

QString TCloseDayOrderUpload::run(const TCapturedRecordset &pending, std::unique_ptr<TCloseDayUploadMarker> marker)
{
    // Each order's cells are read by their column's place, looked up once.
    m_idColumn = pending.columnIndex(QStringLiteral("Master_ID"));
    m_payOptionColumn = pending.columnIndex(QStringLiteral("Order_PayOption"));
    // Restored before the end-of-day steps and the flip, which commit in full.
    std::optional<TDeferredFlush> deferredFlush(std::in_place, m_scope.Connection);
    // The orders go one after another over one kept connection.
    TApiHttpSession connections;
    planBatches(pending);
    // The first batch is read here at once; the later ones ahead of the upload, on a connection of their own. A
    // snapshot builder of the options runs on the service's connection alone.
    if (!m_snapshot && m_batchIds.size() > 1)
        m_reader = std::make_unique<TCloseDaySnapshotReader>(m_scope.Connection, m_scope.CustomerID,
                                                             m_scope.RestaurantID, m_scope.OutletID, m_batchIds.mid(1));

    QList<TSnapshot> batch;
    int batchStart = 0;
    int index = -1;
    for (int row = 0; row < pending.rowCount(); ++row) {
        const qint64 masterId = pending.value(row, m_idColumn).toLongLong();
        if (row == batchStart + batch.size()) {
            batchStart = row;
            batch = batchAt(pending, row, ++index);
        }
        if (isForcedClosed(pending.value(row, m_payOptionColumn).toString())) {
            settledNow(masterId, TKind::Skipped,
                       QStringLiteral("Order %1: Skipped as it is closed forcefully").arg(masterId));
        } else {
            const TSnapshot snapshot = std::exchange(batch[row - batchStart], TSnapshot());
            if (!snapshot.ok) {
                settledNow(masterId, TKind::Failed,
                           QStringLiteral("Order %1 JSON Error: %2").arg(masterId).arg(snapshot.error));
            } else {
                const TCloseDayResult sent = CloseDayService::UploadFullOrder(snapshot.json, &connections);
                if (!sent.Success) {
                    settledNow(masterId, TKind::Failed,
                               QStringLiteral("Order %1: FAILED - %2").arg(masterId).arg(sent.Message));
                } else {
                    m_outcomes.push_back({masterId, false, TKind::Success, QString()});
                    if (m_marksHere)
                        markHere(m_outcomes.back(), snapshot.reopenCount);
                    else
                        marker->add(masterId, snapshot.reopenCount);
                }
            }
        }
        settle(marker->take(MarksAhead, m_scope.Connection));
        logSettled();
        if (!m_markingError.isEmpty())
            break;
    }
    settle(marker->take(0, m_scope.Connection));
    marker.reset();
    m_reader.reset();
    deferredFlush.reset();
    return m_markingError;
}

void TCloseDayOrderUpload::planBatches(const TCapturedRecordset &pending)
{
    m_batchIds.clear();
    m_batchEnds.clear();
    for (int start = 0; start < pending.rowCount(); start = m_batchEnds.constLast()) {
        const int size = m_batchEnds.isEmpty()     ? FirstSnapshotBatch
                         : m_batchEnds.size() == 1 ? SecondSnapshotBatch
                                                   : SnapshotBatch;
        const int end = std::min(pending.rowCount(), start + size);
        QList<qint64> ids;
        for (int r = start; r < end; ++r) {
            if (!isForcedClosed(pending.value(r, m_payOptionColumn).toString()))
                ids << pending.value(r, m_idColumn).toLongLong();
        }
        m_batchIds << ids;
        m_batchEnds << end;
    }
}

QList<TCloseDayOrderUpload::TSnapshot> TCloseDayOrderUpload::batchAt(const TCapturedRecordset &pending, int row,
                                                                     int index)
{
    QList<TSnapshot> built;
    std::optional<TCloseDaySnapshotReader::TBatch> ahead;
    if (index > 0 && m_reader)
        ahead = m_reader->next();
    if (ahead) {
        for (const OrderJsonHelper::TOrderJsonResult &result : std::as_const(*ahead))
            built << snapshotOf(result);
    } else {
        built = buildSnapshots(m_batchIds[index]);
    }
    QList<TSnapshot> batch;
    for (int r = row, next = 0; r < m_batchEnds[index]; ++r)
        batch << (isForcedClosed(pending.value(r, m_payOptionColumn).toString()) ? TSnapshot() : built.value(next++));
    return batch;
}

TCloseDayOrderUpload::TSnapshot TCloseDayOrderUpload::snapshotOf(const OrderJsonHelper::TOrderJsonResult &built)
{
    TSnapshot snapshot;
    snapshot.ok = built.ok;
    snapshot.json = built.json;
    snapshot.error = built.error;
    if (built.ok && built.reopenCount >= 0) {
        snapshot.reopenCount = built.reopenCount;
    } else if (built.ok) {
        const nlohmann::ordered_json doc = nlohmann::ordered_json::parse(built.json.toStdString(), nullptr, false);
        if (doc.is_object() && doc.contains("ReOpenedOrders") && doc["ReOpenedOrders"].is_array())
            snapshot.reopenCount = int(doc["ReOpenedOrders"].size());
    }
    return snapshot;
}

QList<TCloseDayOrderUpload::TSnapshot> TCloseDayOrderUpload::buildSnapshots(const QList<qint64> &masterIds)
{
    QList<TSnapshot> snapshots;
    if (masterIds.isEmpty())
        return snapshots;
    snapshots.reserve(masterIds.size());
    // One database snapshot for a batch of documents, so that each one's header, lines and reopen records
    // agree even while another terminal changes the order; the marking checks again that nothing changed.
    TDbTransaction tx(m_scope.Connection);
    const QString beginError = tx.tryBegin("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY");
    if (!beginError.isEmpty()) {
        TSnapshot failed;
        failed.error = beginError;
        return QList<TSnapshot>(masterIds.size(), failed);
    }
    const auto take = [&snapshots](const OrderJsonHelper::TOrderJsonResult &built) { snapshots << snapshotOf(built); };
    if (!m_snapshot) {
        // The whole batch from one set of statements.
        const QList<int64_t> ids(masterIds.cbegin(), masterIds.cend());
        for (const OrderJsonHelper::TOrderJsonResult &built : OrderJsonHelper::BuildOrderJsons(
                 m_scope.Connection, m_scope.CustomerID, m_scope.RestaurantID, m_scope.OutletID, ids))
            take(built);
    } else {
        for (const qint64 masterId : masterIds) {
            // A failed statement ends what the transaction can read: the rest start another one.
            if (DbTransactionState(m_scope.Connection) != TDbTransactionState::Active) {
                tx.rollback();
                const QString error = tx.tryBegin("BEGIN ISOLATION LEVEL REPEATABLE READ, READ ONLY");
                if (!error.isEmpty()) {
                    TSnapshot failed;
                    failed.error = error;
                    snapshots << failed;
                    continue;
                }
            }
            take(m_snapshot(m_scope.Connection, m_scope.CustomerID, m_scope.RestaurantID, m_scope.OutletID, masterId));
        }
    }
    tx.rollback();
    return snapshots;
}

void TCloseDayOrderUpload::settledNow(qint64 masterId, TKind kind, const QString &text)
{
    m_outcomes.push_back({masterId, true, kind, text});
}

void TCloseDayOrderUpload::logSettled()
{
    while (!m_outcomes.empty() && m_outcomes.front().settled) {
        const TOutcomeLine line = std::move(m_outcomes.front());
        m_outcomes.pop_front();
        m_settled(line.kind, line.text);
    }
}

void TCloseDayOrderUpload::noteMarkingError(qint64 masterId, const QString &message)
{
    // The database failed under us: the upload stops here; the orders taken and not marked are sent again next time.
    if (m_markingError.isEmpty()) {
        m_markingError = QStringLiteral("Order %1 was taken by the back office but could not be marked uploaded: %2")
                             .arg(masterId)
                             .arg(message);
    }
}

void TCloseDayOrderUpload::markHere(TOutcomeLine &line, int expectedReopens)
{
    line.settled = true;
    try {
        TCloseDayUploadMarker::MarkOne(m_scope.Connection, CloseDaySql::tenant(m_scope), line.masterId,
                                       expectedReopens);
        line.text = QStringLiteral("Order %1: OK").arg(line.masterId);
    } catch (const ECloseDayRefused &e) {
        line.kind = TKind::Failed;
        line.text = QStringLiteral("Order %1: FAILED - %2").arg(line.masterId).arg(e.message());
    } catch (const EDatabaseError &e) {
        line.kind = TKind::Failed;
        line.text = QStringLiteral("Order %1: FAILED - %2").arg(line.masterId).arg(e.message());
        noteMarkingError(line.masterId, e.message());
    }
}

void TCloseDayOrderUpload::settle(const QList<TCloseDayUploadMarker::TOutcome> &marks)
{
    for (const TCloseDayUploadMarker::TOutcome &mark : marks) {
        const auto line = std::find_if(m_outcomes.begin(), m_outcomes.end(), [&mark](const TOutcomeLine &l) {
            return !l.settled && l.masterId == mark.masterId;
        });
        if (line == m_outcomes.end())
            continue;
        if (mark.kind == TCloseDayUploadMarker::TKind::NotWritten) {
            // Its connection could not be opened: marked here, as the orders after it will be.
            m_marksHere = true;
            if (m_markingError.isEmpty())
                markHere(*line, mark.expectedReopens);
            else
                *line = {line->masterId, true, TKind::Failed,
                         QStringLiteral("Order %1: FAILED - the close stopped before it was marked uploaded")
                             .arg(line->masterId)};
            continue;
        }
        line->settled = true;
        if (mark.kind == TCloseDayUploadMarker::TKind::Marked) {
            line->text = QStringLiteral("Order %1: OK").arg(mark.masterId);
            continue;
        }
        line->kind = TKind::Failed;
        line->text = QStringLiteral("Order %1: FAILED - %2").arg(mark.masterId).arg(mark.message);
        if (mark.kind == TCloseDayUploadMarker::TKind::Failed)
            noteMarkingError(mark.masterId, mark.message);
    }
    logSettled();
}
