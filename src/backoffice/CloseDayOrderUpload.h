// The day close's order upload: the working day's pending orders sent to the back office and marked uploaded.
#pragma once

#include "backoffice/CloseDayService.h"
#include "backoffice/CloseDayUploadMarker.h"
#include "core/CapturedRecordset.h"

#include <QList>
#include <QString>
#include <deque>
#include <functional>
#include <memory>

class TApiHttpSession;
class TCloseDaySnapshotReader;

// The upload of the pending orders, in their order: a force-closed order is skipped, every other one is sent as
// its snapshot and, once the back office took it, marked uploaded. The snapshots are read a batch at a time (the
// later batches ahead of the upload, on a connection of their own), the marks are written on the marker's
// connection while the next orders travel. An order is never sent twice in one upload; one whose mark failed on
// the database ends it, and is sent again by the next run.
class TCloseDayOrderUpload
{
public:
    enum class TKind { Success, Skipped, Failed };
    // Told each order's outcome in the order of the orders, once it is known: an order the back office took only
    // once its mark is written.
    using TSettled = std::function<void(TKind kind, const QString &line)>;

    // `scope` outlives the upload; `snapshot` is the options' snapshot builder (empty: whole batches at once).
    TCloseDayOrderUpload(const TCloseDayScope &scope, decltype(TCloseDayOptions::snapshot) snapshot, TSettled settled);
    ~TCloseDayOrderUpload();
    TCloseDayOrderUpload(const TCloseDayOrderUpload &) = delete;
    TCloseDayOrderUpload &operator=(const TCloseDayOrderUpload &) = delete;

    // Uploads the orders of `pending` (their Master_ID and Order_PayOption), marking them with `marker`, which
    // ends with it. Empty when every mark due was written, else what the database said to the one that failed.
    QString run(const TCapturedRecordset &pending, std::unique_ptr<TCloseDayUploadMarker> marker);

private:
    struct TSnapshot {
        bool ok = false;
        QString json;
        QString error;
        int reopenCount = -1;
    };
    // An order's line, logged once its outcome is known.
    struct TOutcomeLine {
        qint64 masterId = 0;
        bool settled = false;
        TKind kind = TKind::Success;
        QString text;
    };

    static TSnapshot snapshotOf(const OrderJsonHelper::TOrderJsonResult &built);
    // The pending rows cut into batches of snapshots: the ids to read (force-closed orders left out) and where each
    // batch ends.
    void planBatches(const TCapturedRecordset &pending);
    // The snapshots of the batch that begins at `row` (an empty one for a force-closed order), read ahead or here.
    QList<TSnapshot> batchAt(const TCapturedRecordset &pending, int row, int index);
    QList<TSnapshot> buildSnapshots(const QList<qint64> &masterIds);
    void uploadOne(qint64 masterId, const TSnapshot &snapshot, TApiHttpSession *connections);
    void settledNow(qint64 masterId, TKind kind, const QString &text);
    // Hands the lines whose outcome is known, from the first on, to `settled`.
    void logSettled();
    // Marks the order on the service's own connection.
    void markHere(TOutcomeLine &line, int expectedReopens);
    // Takes the marker's outcomes into their lines.
    void settle(const QList<TCloseDayUploadMarker::TOutcome> &marks);
    void noteMarkingError(qint64 masterId, const QString &message);

    const TCloseDayScope &m_scope;
    decltype(TCloseDayOptions::snapshot) m_snapshot;
    TSettled m_settled;
    int m_idColumn = -1;
    int m_payOptionColumn = -1;
    QList<QList<qint64>> m_batchIds;
    QList<int> m_batchEnds;
    std::unique_ptr<TCloseDaySnapshotReader> m_reader;
    std::deque<TOutcomeLine> m_outcomes;
    // Where the marks' connection could not be opened, the marks are written on the service's connection.
    bool m_marksHere = false;
    QString m_markingError;
};
