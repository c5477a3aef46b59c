/*
 * Hands a query's rows from one reader thread to layout threads in chunks of ChunkRows rows.
 * append publishes a chunk by storing its pointer in the slot numbered by the rows already
 * published and only then raising m_published, so value() reads published rows without taking the
 * lock. Everything else runs under m_lock and wakes waiters through m_changed. The feed ends once,
 * by finish, fail, cancel or a wait that saw the reader stall, and the first reason given is the
 * one kept.
 */
#include "reporting/ReportRowFeed.h"

#include "core/MainThreadWait.h"

#include <limits>

namespace {
const QString StalledText = QStringLiteral("The report's rows stopped coming from the database.");
const QString TooManyText = QStringLiteral("The report has too many rows to be laid out.");
} // namespace

// Every slot starts null. With MaxChunks slots the feed holds at most 65,536 × 1,024 = 67,108,864
// rows.
TReportRowFeed::TReportRowFeed(std::chrono::milliseconds stall)
    : m_stall(stall), m_chunks(new std::atomic<const TCapturedRecordset *>[MaxChunks])
{
    for (int i = 0; i < MaxChunks; ++i)
        m_chunks[i].store(nullptr, std::memory_order_relaxed);
}

TReportRowFeed::~TReportRowFeed() = default;

void TReportRowFeed::setColumns(const QStringList &columns)
{
    {
        std::lock_guard locked(m_lock);
        // Only the first column list counts, whether it came here or from the names in the first
        // chunk.
        if (m_hasColumns)
            return;
        m_columns = columns;
        m_hasColumns = true;
    }
    m_changed.notify_all();
}

bool TReportRowFeed::append(TCapturedRecordset chunk)
{
    {
        std::lock_guard locked(m_lock);
        if (m_ended || cancelled())
            return false;
        // An empty chunk changes nothing and is not taken for the short last one.
        if (chunk.rowCount() == 0)
            return true;
        const int published = m_published.load(std::memory_order_relaxed);
        // Every chunk before this one was full, so `published` is a multiple of ChunkRows: after
        // three chunks it is 3072 and this chunk goes to slot 3.
        const int slot = published / ChunkRows;
        // Rows are found by their chunk's number: only the last chunk may be short.
        if (m_short || chunk.rowCount() > ChunkRows || slot >= MaxChunks) {
            end(slot >= MaxChunks ? TooManyText : QStringLiteral("The report's rows came out of order."));
        } else {
            if (!m_hasColumns) {
                for (int c = 0; c < chunk.columnCount(); ++c)
                    m_columns << chunk.columnName(c);
                m_hasColumns = true;
            }
            m_short = chunk.rowCount() < ChunkRows;
            m_owned.push_back(std::make_unique<const TCapturedRecordset>(std::move(chunk)));
            // The slot is stored before the count is raised, so a row below m_published always
            // finds its chunk.
            m_chunks[slot].store(m_owned.back().get(), std::memory_order_release);
            m_published.store(published + m_owned.back()->rowCount(), std::memory_order_release);
        }
    }
    m_changed.notify_all();
    // False also when this very chunk ended the feed: too many rows, or a chunk after a short one.
    return !m_ended;
}

void TReportRowFeed::finish()
{
    {
        std::lock_guard locked(m_lock);
        if (!m_ended) {
            m_ended = true;
            // A result that ends without columns still counts as having them (an empty list), so
            // waitForColumns tells a plain end from a failure.
            m_hasColumns = true;
        }
    }
    m_changed.notify_all();
}

void TReportRowFeed::fail(const QString &why)
{
    {
        std::lock_guard locked(m_lock);
        // An empty reason is reported to the user as a stall.
        end(why.isEmpty() ? StalledText : why);
    }
    m_changed.notify_all();
}

void TReportRowFeed::end(const QString &why) const
{
    if (m_ended)
        return;
    m_ended = true;
    m_failure = why;
}

void TReportRowFeed::cancel()
{
    {
        std::lock_guard locked(m_lock);
        m_cancelled.store(true, std::memory_order_release);
        end(QStringLiteral("The report was stopped."));
    }
    m_changed.notify_all();
}

bool TReportRowFeed::waitForColumns() const
{
    std::unique_lock locked(m_lock);
    waitUntil(locked, [this] { return m_hasColumns || m_ended; });
    return m_hasColumns;
}

void TReportRowFeed::waitUntil(std::unique_lock<std::mutex> &locked, const std::function<bool()> &ready) const
{
    // Waits on the main thread let the window paint; a reader that hands nothing over for m_stall has stalled.
    TMainThreadWait wait;
    int seen = m_published.load(std::memory_order_relaxed);
    auto lastChange = std::chrono::steady_clock::now();
    while (!ready()) {
        // The wait is cut into the slices TMainThreadWait gives, or into one stall period when its
        // slice is negative, so the stall is checked at least that often.
        const auto slice = wait.sliceMs() < 0 ? m_stall : std::chrono::milliseconds(wait.sliceMs());
        m_changed.wait_for(locked, slice);
        if (ready())
            break;
        const auto now = std::chrono::steady_clock::now();
        // Any rise in published rows restarts the stall clock; only m_stall without a new row ends
        // the feed.
        if (const int published = m_published.load(std::memory_order_relaxed); published != seen) {
            seen = published;
            lastChange = now;
        } else if (now - lastChange >= m_stall) {
            end(StalledText);
            break;
        }
        if (wait.pumps()) {
            // The lock is let go around idle() so the reader can append in the meantime.
            locked.unlock();
            wait.idle();
            locked.lock();
        }
    }
}

QStringList TReportRowFeed::columns() const
{
    std::lock_guard locked(m_lock);
    return m_columns;
}

bool TReportRowFeed::waitForRow(int row) const
{
    std::unique_lock locked(m_lock);
    const auto ready = [this, row] { return row < m_published.load(std::memory_order_acquire) || m_ended; };
    if (!ready()) {
        waitUntil(locked, ready);
        locked.unlock();
        // This wait may have ended a stalled feed, so the other waiters are woken to see the end.
        m_changed.notify_all();
    }
    return row < m_published.load(std::memory_order_acquire);
}

int TReportRowFeed::rowCount() const
{
    // The last row there is: waits for every row (or the end).
    hasRow(std::numeric_limits<int>::max() - 1);
    return m_published.load(std::memory_order_acquire);
}

QVariant TReportRowFeed::value(int row, int column) const
{
    if (row < 0 || row >= m_published.load(std::memory_order_acquire))
        return QVariant();
    // Row 2500 is row 452 of chunk 2. The acquire load of m_published above makes the slot's
    // pointer visible.
    const TCapturedRecordset *chunk = m_chunks[row / ChunkRows].load(std::memory_order_acquire);
    return chunk ? chunk->value(row % ChunkRows, column) : QVariant();
}

QString TReportRowFeed::failure() const
{
    // Waits for the end first, so an empty answer means every row came.
    rowCount();
    std::lock_guard locked(m_lock);
    return m_failure;
}

bool TReportRowFeed::ended() const
{
    std::lock_guard locked(m_lock);
    return m_ended;
}

QList<TCapturedRecordset> TReportRowFeed::chunks() const
{
    QList<TCapturedRecordset> all;
    // A failed feed gives no chunks at all, never just the rows that came before the failure.
    if (!failure().isEmpty())
        return all;
    std::lock_guard locked(m_lock);
    all.reserve(qsizetype(m_owned.size()));
    for (const auto &chunk : m_owned)
        all << *chunk;
    return all;
}
