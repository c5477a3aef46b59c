// The day close's upload marker: orders the back office took marked uploaded, on a thread of their own.
#pragma once

#include "backoffice/CloseDayWorker.h"
#include "core/SqlParameter.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <chrono>
#include <deque>
#include <vector>

// The marks of the orders the back office took, written on a connection and a thread of their own, so that
// an order's mark is written while the next orders travel. Whatever waits when a mark is due goes in one
// statement (at most a batch), each order marked whole or not at all, committed without waiting for the disk
// flush, as the marks on the service's connection. A mark is due once `Together` orders wait, once the
// oldest of them has waited `Longest`, or once the service waits for outcomes: one statement and one wake-up
// of this thread for many orders instead of one for each, while the back office answers quickly; one order
// at a time while it answers slowly. A database failure marks nothing of its batch nor anything after it:
// those orders are sent again by the next run, which the back office takes as repeats.
class TCloseDayUploadMarker : public TCloseDayWorker
{
public:
    // NotWritten: its connection could not be opened; the service marks the order itself.
    enum class TKind { Marked, Refused, Failed, NotWritten };
    struct TOutcome {
        qint64 masterId = 0;
        TKind kind = TKind::Marked;
        QString message;
        int expectedReopens = -1;
    };

    // Marks one order and its voids and reopen records uploaded on `db`, in one statement. With
    // `expectedReopens` >= 0 it refuses an order that is no longer closed or was reopened since its snapshot
    // was taken: ECloseDayRefused, as for an order that is gone. A database failure raises EDatabaseError.
    static void MarkOne(const QSqlDatabase &db, const TDatabaseParameters &tenant, qint64 masterId,
                        int expectedReopens);

    TCloseDayUploadMarker(const QSqlDatabase &connection, TDatabaseParameters tenant);
    ~TCloseDayUploadMarker() override;

    void add(qint64 masterId, int expectedReopens);
    // Orders added and not yet taken back with their outcome.
    int unsettled() const;
    // The outcomes written so far, in the order the orders were added; waits (letting the window paint)
    // until at most `leaveUnsettled` orders are without one. While this marker's connection is still being
    // opened, the orders waiting are marked on `here` (the service's connection) instead of waited for.
    QList<TOutcome> take(int leaveUnsettled, const QSqlDatabase &here);

private:
    using TClock = std::chrono::steady_clock;
    static constexpr size_t Batch = 64;
    // Each statement costs this thread a wake-up and a round trip, which on a till with one CPU the uploads pay
    // for: while the back office answers quickly (an order every half millisecond), about one statement for
    // every 32 orders.
    static constexpr size_t Together = 32;
    static constexpr auto Longest = std::chrono::milliseconds(25);
    struct TWanted {
        qint64 masterId;
        int expectedReopens;
        TClock::time_point since; // when the back office took it
    };

    void run() override;
    std::vector<TOutcome> mark(const QSqlDatabase &db, const std::vector<TWanted> &wanted, QString *failure) const;

    const TDatabaseParameters m_tenant;
    std::deque<TWanted> m_waiting;
    std::deque<TOutcome> m_done;
    int m_unsettled = 0;
    // The service waits for outcomes.
    int m_hurried = 0;
    // Whether the attempt to open the connection is over.
    bool m_opened = false;
};
