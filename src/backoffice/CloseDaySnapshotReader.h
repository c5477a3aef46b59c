// The day close's snapshot reader: the order documents of the batches ahead, read on a thread of their own.
#pragma once

#include "backoffice/CloseDayWorker.h"
#include "backoffice/OrderJsonHelper.h"

#include <QList>
#include <QSqlDatabase>
#include <map>
#include <optional>

// The snapshots of the batches after the first, read ahead of the upload on a connection and a thread of
// their own: while an order travels to the back office and is marked, the documents of the next orders are
// read. Each batch is read in one repeatable-read transaction, as on the service's own connection, and at
// most two batches wait, so memory stays bounded by the batch, not by the day. Whatever it cannot read
// (no connection of its own, a connection lost) the service reads itself, and so is a batch the service
// needs while this reader's connection is still being opened: the uploads never wait for a connection.
class TCloseDaySnapshotReader : public TCloseDayWorker
{
public:
    using TBatch = QList<OrderJsonHelper::TOrderJsonResult>;

    TCloseDaySnapshotReader(const QSqlDatabase &connection, qint64 customerId, qint64 restaurantId, qint64 outletId,
                            QList<QList<qint64>> batches);
    ~TCloseDaySnapshotReader() override;

    // The documents of the batch after the one asked for last, in the order of its ids; none when the
    // service is to read it itself: this reader could not read it, or had not begun to when asked.
    std::optional<TBatch> next();

private:
    static constexpr size_t Ahead = 2;

    void run() override;
    std::optional<TBatch> read(const QSqlDatabase &db, const QList<qint64> &ids) const;

    const qint64 m_customerId, m_restaurantId, m_outletId;
    const QList<QList<qint64>> m_batches;
    // Read batches by their index, until the service takes them.
    std::map<size_t, std::optional<TBatch>> m_ready;
    // The batches begun, by this reader or by the service, and the batches the service asked for.
    size_t m_claimed = 0;
    size_t m_asked = 0;
    bool m_opened = false;
    bool m_done = false;
};
