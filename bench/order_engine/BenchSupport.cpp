/*
 * Holds the pieces the order-engine benchmark paths share: the printable name of each operation,
 * the exit on failure, the outlet context and menu every order uses, the end-of-order bookkeeping
 * and clock reads of Timer, and the status check on libpq results. Each failure goes through fail,
 * so one bad step ends the whole run with status 1.
 */
#include "BenchSupport.h"

#include "support/OrderTestOutlet.h"

#include <cstdlib>
#include <ctime>

namespace OrderBench {

// Indexed by Op, so the names must stay in the order of the enum's members.
const char *const OpNames[OpCount] = {"OpenNewOrder",        "AddItem (x6)",           "SendToKitchen",
                                      "GetVoidRequirements", "VoidItem (sent line)",   "ValidateOrderCanClose",
                                      "AcquireClosingLock",  "CloseOrder (2 payments)"};

// Declared [[noreturn]]; callers rely on it and do not return after calling it.
void fail(const QString &what)
{
    std::fprintf(stderr, "bench_order_engine: %s\n", qPrintable(what));
    std::exit(1);
}

TOrderEngineContext benchContext()
{
    return OrderTestOutlet::context();
}

TOrderItemInput menuItem(int n)
{
    // Six entries, one per item of an order; the add-on ids, names (split by '#') and the single
    // add-on price are given as text.
    static const struct {
        const char *name;
        const char *price;
        const char *addOnIds;
        const char *addOns;
        const char *addOnsPrice;
    } menu[ItemsPerOrder] = {
        {"Burger", "10", "11,12", "Cheese#Bacon", "2.5"},
        {"Fries", "3.25", "13", "Large", "1"},
        {"Juice", "4.25", "14", "No ice", "0"},
        {"Pizza", "12.5", "15,16,17", "Olives#Peppers#Extra cheese", "3.75"},
        {"Salad", "6", "18", "Dressing aside", "0"},
        {"Coffee", "2.995", "19,20", "Oat milk#Extra shot", "1.5"},
    };
    // The menu wraps with n, so n = 7 takes Fries again, while the ids and the second-language
    // name below still use n itself and stay distinct.
    const auto &m = menu[n % ItemsPerOrder];
    TOrderItemInput i;
    i.ItemID = 500 + n;
    i.CategoryID = 21;
    i.RevenueAccount = 4100;
    i.ExpensesAccount = 5100;
    i.CategoryKind = QStringLiteral("Food");
    i.NamePL = QString::fromLatin1(m.name);
    i.NameSL = QStringLiteral("صنف %1").arg(n);
    i.RecipeIDIsNull = i.RawItemIDIsNull = i.CostPolicyIsNull = true;
    i.Quantity = 1;
    i.DisplayedPrice = i.SelectedPrice = i.BasePrice = *TMoney::parse(QString::fromLatin1(m.price));
    i.UnitCost = *TMoney::parse(u"1.2");
    i.AddOnsIDs = QString::fromLatin1(m.addOnIds);
    i.AddOnsNamesPL = QString::fromLatin1(m.addOns);
    i.AddOnsNamesSL = QString::fromLatin1(m.addOns);
    i.AddOnsPrice = *TMoney::parse(QString::fromLatin1(m.addOnsPrice));
    // Only the first item of an order carries remarks, so one line per order exercises the
    // withRemarks path.
    i.Remarks = n == 0 ? QStringLiteral("Well done") : QString();
    return i;
}

// ---------------------------------------------------------------------------------------------------

void Timer::endOrder()
{
    // Without Measurements the order's totals are dropped; the trace list is only filled while
    // round trips are counted, so an empty one is not kept.
    if (m_m) {
        m_m->orderNs.push_back(m_orderNs);
        m_m->orderCpuNs.push_back(m_orderCpuNs);
        if (!m_order.empty())
            m_m->traces.push_back(std::move(m_order));
    }
    // Resets the per-order sums and the trace list for the next order; the clear also leaves the
    // moved-from vector in a known empty state.
    m_order.clear();
    m_orderNs = m_orderCpuNs = 0;
}

qint64 Timer::threadCpuNs()
{
    // CPU time of the calling thread only, so time spent blocked waiting on the server is left out
    // of the CPU figure.
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

qint64 Timer::wallNs()
{
    // Monotonic clock, so wall time is unaffected by changes to the system clock.
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

void requireOk(PGconn *conn, const PgResult &res, const QByteArray &what)
{
    // A missing result counts as a fatal error, and its message is then taken from the connection
    // instead.
    const ExecStatusType status = res.get() ? PQresultStatus(res.get()) : PGRES_FATAL_ERROR;
    if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)
        return;
    const char *message = res.get() ? PQresultErrorMessage(res.get()) : PQerrorMessage(conn);
    fail(QStringLiteral("%1: %2").arg(QString::fromUtf8(what), QString::fromUtf8(message).trimmed()));
}

} // namespace OrderBench
