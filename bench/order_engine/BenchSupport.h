// What the three paths of the order-engine benchmark share: the operations of one order, their timing,
// the round-trip count read from libpq's protocol trace, and the menu every order takes.
#pragma once

#include "orders/SharedOrderFunctionsHelperUnit.h"
#include "support/RoundTrips.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <array>
#include <cstdio>
#include <libpq-fe.h>
#include <utility>
#include <vector>

namespace OrderBench {

enum Op { Open, Add, Send, VoidCheck, Void, Validate, Lock, Close, OpCount };
extern const char *const OpNames[OpCount];
constexpr int ItemsPerOrder = 6;
// Open, six AddItems, SendToKitchen, GetVoidRequirements, VoidItem, ValidateOrderCanClose,
// AcquireClosingLock, CloseOrder.
constexpr int OpsPerOrder = 7 + ItemsPerOrder;

[[noreturn]] void fail(const QString &what);

// The order engine's own outlet settings, which the floors compute their amounts with too.
TOrderEngineContext benchContext();
TOrderItemInput menuItem(int n);

// Counts a connection's round trips (shared with the tests).
using RoundTrips = TRoundTrips;

struct Measurements {
    std::array<std::vector<qint64>, OpCount> ns;
    std::array<std::vector<qint64>, OpCount> cpuNs; // this thread's own processing, libpq's and the kernel's included
    std::vector<qint64> orderNs;
    std::vector<qint64> orderCpuNs;
    std::array<std::vector<int>, OpCount> trips;
    // With a trace attached: each order's operations with the protocol trace of each.
    std::vector<std::vector<std::pair<Op, QByteArray>>> traces;
};

class Timer
{
public:
    Timer(Measurements *m, RoundTrips *trips) : m_m(m), m_trips(trips) {}
    template <typename F> void operator()(Op op, F &&f)
    {
        const bool counting = m_m && m_trips && m_trips->active();
        if (counting)
            m_trips->take();
        const qint64 cpuBefore = threadCpuNs();
        const qint64 before = wallNs();
        f();
        const qint64 ns = wallNs() - before;
        const qint64 cpu = threadCpuNs() - cpuBefore;
        m_orderNs += ns;
        m_orderCpuNs += cpu;
        if (m_m) {
            m_m->ns[op].push_back(ns);
            m_m->cpuNs[op].push_back(cpu);
        }
        if (counting) {
            QByteArray trace;
            m_m->trips[op].push_back(m_trips->take(&trace));
            m_order.emplace_back(op, std::move(trace));
        }
    }
    void endOrder();

private:
    Measurements *m_m;
    RoundTrips *m_trips;
    qint64 m_orderNs = 0;
    qint64 m_orderCpuNs = 0;
    std::vector<std::pair<Op, QByteArray>> m_order;

    static qint64 threadCpuNs();
    static qint64 wallNs();
};

// A result of libpq, freed with its owner.
class PgResult
{
public:
    PgResult() = default;
    explicit PgResult(PGresult *res) : m_res(res) {}
    PgResult(PgResult &&o) noexcept : m_res(std::exchange(o.m_res, nullptr)) {}
    PgResult &operator=(PgResult &&o) noexcept
    {
        std::swap(m_res, o.m_res);
        return *this;
    }
    ~PgResult() { PQclear(m_res); }
    PGresult *get() const { return m_res; }
    int rows() const { return PQntuples(m_res); }
    bool isNull(int row, int column) const { return PQgetisnull(m_res, row, column); }
    QByteArray value(int row = 0, int column = 0) const
    {
        return isNull(row, column) ? QByteArray()
                                   : QByteArray(PQgetvalue(m_res, row, column), PQgetlength(m_res, row, column));
    }
    QString text(int row = 0, int column = 0) const { return QString::fromUtf8(value(row, column)); }

private:
    PGresult *m_res = nullptr;
};

// Fails the run unless the result is a success.
void requireOk(PGconn *conn, const PgResult &res, const QByteArray &what);

} // namespace OrderBench
