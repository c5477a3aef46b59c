// The rows of a report still arriving: a query read on a thread of its own while the pages are laid out.
#pragma once

#include "core/CapturedRecordset.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

// One thread (the reader) hands the rows over in chunks as they come; the layout reads them on its threads, waiting
// for a row only until it has come or the rows have ended. The rows stay until the feed is gone: a report reads rows
// again (its groups, its sums), so nothing is dropped once it is read. A reader that stalls for longer than `stall`
// ends the rows with a failure, so no layout waits without end.
class TReportRowFeed
{
public:
    // Every chunk but the last holds exactly this many rows.
    static constexpr int ChunkRows = 1024;
    static constexpr int MaxChunks = 1 << 16;

    explicit TReportRowFeed(std::chrono::milliseconds stall = std::chrono::minutes(5));
    ~TReportRowFeed();
    TReportRowFeed(const TReportRowFeed &) = delete;
    TReportRowFeed &operator=(const TReportRowFeed &) = delete;

    // ---- The reader.
    // The result's columns, known before its first row (or its end).
    void setColumns(const QStringList &columns);
    // The next rows: ChunkRows of them, or fewer in the last chunk. False once the feed is cancelled or ended:
    // the reader stops reading.
    bool append(TCapturedRecordset chunk);
    // Every row has come.
    void finish();
    // The rows end here because reading them failed; `why` is told to the user.
    void fail(const QString &why);
    // Whether the layout no longer wants rows (the report stopped, its output failed).
    bool cancelled() const { return m_cancelled.load(std::memory_order_acquire); }

    // ---- The layout (any thread).
    // Waits for the columns (or the end); false when the rows ended before any column came (a failure).
    bool waitForColumns() const;
    QStringList columns() const;
    // Whether `row` exists, waiting until it has come or the rows have ended.
    bool hasRow(int row) const
    {
        return row >= 0 && (row < m_published.load(std::memory_order_acquire) || waitForRow(row));
    }
    // The rows come so far (every row once ended).
    int rowsSoFar() const { return m_published.load(std::memory_order_acquire); }
    // Every row: waits for the end.
    int rowCount() const;
    // A cell of a row that has come (hasRow first); null otherwise.
    QVariant value(int row, int column) const;
    // Waits for the end; the failure that ended the rows, empty when they all came.
    QString failure() const;
    bool ended() const;
    // No more rows are wanted: the reader stops and every wait ends.
    void cancel();
    // Every row, once they have all come without a failure: the chunks as they came (they share their text).
    QList<TCapturedRecordset> chunks() const;

private:
    bool waitForRow(int row) const;
    // Under `locked`, until `ready` or the feed stalls (it is then ended with the reason).
    void waitUntil(std::unique_lock<std::mutex> &locked, const std::function<bool()> &ready) const;
    void end(const QString &why) const; // under m_lock

    const std::chrono::milliseconds m_stall;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    QStringList m_columns;
    bool m_hasColumns = false;
    mutable bool m_ended = false; // a stalled reader is ended by the wait that saw it
    mutable QString m_failure;
    // The chunks in order; a chunk's slot is written once, before the rows it holds are published.
    std::unique_ptr<std::atomic<const TCapturedRecordset *>[]> m_chunks;
    std::vector<std::unique_ptr<const TCapturedRecordset>> m_owned;
    std::atomic<int> m_published{0};
    std::atomic<bool> m_cancelled{false};
    bool m_short = false; // a chunk shorter than ChunkRows came: it was the last
};
