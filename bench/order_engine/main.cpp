// A dine-in order end to end through the order engine (open, six items with add-ons, kitchen send, one
// void after the send, validate, closing lock, close with two payments), repeated, beside the same work
// written as plain SQL statements sent with libpq, one transaction per operation: the floor the engine
// stands on. Prints per operation the engine's median and 99th percentile latency, the median of the
// plain SQL, their ratio, the terminal's own processing time and the round trips to the server of each.
//
//     scripts/bench                      (a throwaway server, then this program)
//     PELVORO_TEST_PG*=... build/bin/bench_order_engine [--orders N] [--warmup N]
//     PELVORO_TEST_PGPASSWORD=... build/bin/bench_order_engine --host H --port P --user U
//
// It creates a database of its own on the server and drops it at the end. The password comes only from
// the environment (PELVORO_TEST_PGPASSWORD, else PGPASSWORD).
#include "orders/SharedOrderFunctionsHelperUnit.h"
#include "support/OrderTestOutlet.h"
#include "support/TestDatabase.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QProcessEnvironment>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSysInfo>
#include <QThread>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <libpq-fe.h>
#include <tuple>
#include <utility>
#include <vector>

using namespace OrderTestOutlet;

namespace {

enum Op { Open, Add, Send, VoidCheck, Void, Validate, Lock, Close, OpCount };
const char *const OpNames[OpCount] = {"OpenNewOrder",        "AddItem (x6)",           "SendToKitchen",
                                      "GetVoidRequirements", "VoidItem (sent line)",   "ValidateOrderCanClose",
                                      "AcquireClosingLock",  "CloseOrder (2 payments)"};
constexpr int ItemsPerOrder = 6;

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench_order_engine: %s\n", qPrintable(what));
    std::exit(1);
}

PGconn *pgConnection(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "PGconn*") != 0 && qstrcmp(handle.typeName(), "pg_conn*") != 0)
        fail(QStringLiteral("the connection is not a PostgreSQL one"));
    return *static_cast<PGconn *const *>(handle.constData());
}

// Counts a connection's round trips from libpq's protocol trace: each Query or Sync message the client
// sends is answered by the server's ReadyForQuery before the next one goes out.
class RoundTrips
{
public:
    void attach(PGconn *conn)
    {
        m_conn = conn;
        m_file = std::tmpfile();
        if (!m_file)
            fail(QStringLiteral("no temporary file for the protocol trace"));
        PQtrace(conn, m_file);
        PQsetTraceFlags(conn, PQTRACE_SUPPRESS_TIMESTAMPS);
    }
    void detach()
    {
        if (!m_conn)
            return;
        PQuntrace(m_conn);
        std::fclose(m_file);
        m_conn = nullptr;
    }
    bool active() const { return m_conn != nullptr; }
    // Round trips since the last call.
    int take()
    {
        std::fflush(m_file);
        std::fseek(m_file, m_offset, SEEK_SET);
        int count = 0;
        char line[4096];
        while (std::fgets(line, sizeof line, m_file)) {
            const QList<QByteArray> fields = QByteArray(line).split('\t');
            if (fields.size() >= 3 && fields[0] == "F" &&
                (fields[2].startsWith("Query") || fields[2].startsWith("Sync")))
                ++count;
        }
        m_offset = std::ftell(m_file);
        return count;
    }

private:
    PGconn *m_conn = nullptr;
    FILE *m_file = nullptr;
    long m_offset = 0;
};

struct Measurements {
    std::array<std::vector<qint64>, OpCount> ns;
    std::array<std::vector<qint64>, OpCount> cpuNs; // this process's own processing, libpq's included
    std::vector<qint64> orderNs;
    std::vector<qint64> orderCpuNs;
    std::array<std::vector<int>, OpCount> trips;
};

class Timer
{
public:
    Timer(Measurements *m, RoundTrips *trips) : m_m(m), m_trips(trips) {}
    template <typename F> void operator()(Op op, F &&f)
    {
        if (m_trips && m_trips->active())
            m_trips->take();
        const qint64 cpuBefore = threadCpuNs();
        QElapsedTimer t;
        t.start();
        f();
        const qint64 ns = t.nsecsElapsed();
        const qint64 cpu = threadCpuNs() - cpuBefore;
        m_orderNs += ns;
        m_orderCpuNs += cpu;
        if (m_m) {
            m_m->ns[op].push_back(ns);
            m_m->cpuNs[op].push_back(cpu);
        }
        if (m_m && m_trips && m_trips->active())
            m_m->trips[op].push_back(m_trips->take());
    }
    void endOrder()
    {
        if (m_m) {
            m_m->orderNs.push_back(m_orderNs);
            m_m->orderCpuNs.push_back(m_orderCpuNs);
        }
        m_orderNs = m_orderCpuNs = 0;
    }

private:
    Measurements *m_m;
    RoundTrips *m_trips;
    qint64 m_orderNs = 0;
    qint64 m_orderCpuNs = 0;

    static qint64 threadCpuNs()
    {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    }
};

TOrderItemInput menuItem(int n)
{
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
        {"Coffee", "2.9995", "19,20", "Oat milk#Extra shot", "1.5"},
    };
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
    i.Remarks = n == 0 ? QStringLiteral("Well done") : QString();
    return i;
}

// ---------------------------------------------------------------------------------------------------
// Through the engine

class EngineOrders
{
public:
    EngineOrders(QSqlDatabase db, QSqlDatabase screen) : m_db(db), m_screen(screen)
    {
        m_engine.setConnection(db);
        m_engine.setContext(context());
    }
    PGconn *conn() const { return pgConnection(m_db); }

    void order(Timer &time)
    {
        auto check = [](const TOrderFunctionResult &r, const char *what) {
            if (!r.isOk())
                fail(QStringLiteral("%1: %2 | %3").arg(QLatin1String(what), r.Code, r.Desc));
        };
        TOrderOpenInput in;
        in.OrderKind = 1;
        in.TableID = TableId;
        in.PersonsCount = 4;
        in.TableSectionName = QStringLiteral("Hall");
        in.TableName = QStringLiteral("T101");
        TOrderOpenInfo opened;
        time(Open, [&] { check(m_engine.OpenNewOrder(in, opened), "OpenNewOrder"); });
        const qint64 master = opened.MasterID;
        QList<qint64> lines;
        for (int n = 0; n < ItemsPerOrder; ++n) {
            const TOrderItemInput item = menuItem(n);
            TOrderItemAddInfo added;
            time(Add, [&] { check(m_engine.AddItem(master, item, added), "AddItem"); });
            lines << added.DetailIDs;
        }
        TOrderKitchenSendInfo sent;
        time(Send, [&] { check(m_engine.SendToKitchen(master, sent), "SendToKitchen"); });
        bool approval = false;
        time(VoidCheck, [&] {
            check(m_engine.GetVoidRequirements(master, lines.last(), false, approval), "GetVoidRequirements");
        });
        TOrderVoidInfo voided;
        time(Void, [&] {
            check(m_engine.VoidItem(master, lines.last(), QStringLiteral("Manager One"),
                                    QStringLiteral("Guest changed mind"), voided),
                  "VoidItem");
        });
        time(Validate, [&] { check(m_engine.ValidateOrderCanClose(master), "ValidateOrderCanClose"); });
        QString previous;
        time(Lock, [&] { check(m_engine.AcquireClosingLock(master, previous), "AcquireClosingLock"); });

        // What the payment dialog shows, read by the screen on its own connection.
        QSqlQuery q(m_screen);
        q.exec(QStringLiteral("SELECT Value_Net + COALESCE(Order_Tips, 0) FROM OrdersMaster WHERE Master_ID=%1")
                   .arg(master));
        q.next();
        TOrderClosureInput close;
        close.Kind = TOrderClosureKind::ockSplit;
        close.ExpectedTotal = TMoney::fromVariant(q.value(0));
        const TMoney half = TMoney::fromRaw(close.ExpectedTotal.raw() / 20 * 10);
        close.Payments = {{QStringLiteral("Cash"), QStringLiteral("Cash Box"), 5, half},
                          {QStringLiteral("Card"), QStringLiteral("Visa"), 7, close.ExpectedTotal - half}};
        TOrderClosureInfo closed;
        time(Close, [&] { check(m_engine.CloseOrder(master, close, closed), "CloseOrder"); });
        time.endOrder();
    }

private:
    QSqlDatabase m_db;
    QSqlDatabase m_screen;
    TSharedOrderFunctionsHelper m_engine;
};

// ---------------------------------------------------------------------------------------------------
// The same work as plain statements

// The tenant ids are $1..$3 of every statement (the restaurant's own tables have no outlet).
const char *const LockTable =
    "SELECT isOccupied FROM DinnerTables WHERE Customer_ID=$1 AND Restaurant_ID=$2 AND Outlet_ID=$3 AND DT_ID=$4 "
    "FOR UPDATE";
const char *const ReadClock = "SELECT LOCALTIMESTAMP(3), Working_Date FROM POSGeneralSettings WHERE Customer_ID=$1 "
                              "AND Restaurant_ID=$2 AND Outlet_ID=$3 FOR SHARE";
const char *const DrawCounter = "UPDATE OutletsCounters SET Counter_Value=Counter_Value+1 WHERE Customer_ID=$1 AND "
                                "Restaurant_ID=$2 AND Outlet_ID=$3 AND Counter_Kind=$4 RETURNING Counter_Value";
const char *const DrawSequence = "UPDATE OutletsCounters SET Counter_Value=Counter_Value % 1000 + 1 WHERE "
                                 "Customer_ID=$1 AND Restaurant_ID=$2 AND Outlet_ID=$3 AND "
                                 "Counter_Kind='OrdersMaster_Seq' RETURNING Counter_Value";
const char *const ReadFees =
    "SELECT Fee_ID, Fee_Name_PL, Fee_Name_SL, Calculation_Method, Amount, Percentage, Price_Includes_VAT, "
    "Tax_Category, Tax_Rate_Source, Tax_Percentage, Account_ID, Unique_Per_Order, Apply_On_Order_Types, "
    "Apply_On_Outlets FROM RestaurantFees WHERE Customer_ID=$1 AND Restaurant_ID=$2 AND isActive=1 AND Auto_Apply=1 "
    "ORDER BY Display_Order, Fee_ID";
const char *const InsertOrder =
    "INSERT INTO OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Order_Seq, Order_Kind, Order_Origin, "
    "Working_Date, Open_DateTime, Waiter_Name, Address_ID, Company_ID, DT_ID, Financial_Status, Kitchen_Status, "
    "Order_PayOption, Order_Upper_Line, Order_Downer_Line, Order_ItemsQty, Value_Grand, Delivery_Charges, "
    "Value_With_Delivery_Charges, Discount, Value_After_Discount, Extra_Fees_Json, Value_ExtraFees, Tax_VAT, "
    "Value_Net, Value_Net_Without_VAT, Tax_Summary_Json, Account_ID, Customer_Cash, Customer_Change, Order_Covers, "
    "Order_Selective_TAX, Order_Tips, Tentative_Cost) VALUES ($1, $2, $3, $4, $5, 1, 1, $6, $7, 'Cashier One', 0, 0, "
    "$8, 'Open', 'Pending', 'Pending', 'Hall', 'T102', 0, 0, 0, 0, 0, 0, NULL, 0, 0, 0, 0, $9, 0, 0, 0, 4, 0, 0, 0)";
const char *const OccupyTable = "UPDATE DinnerTables SET isOccupied=$5 WHERE Customer_ID=$1 AND Restaurant_ID=$2 AND "
                                "Outlet_ID=$3 AND DT_ID=$4";
const char *const LockOrder = "SELECT Order_Kind, Financial_Status, Order_Seq, DT_ID, Value_Net, "
                              "COALESCE(Order_Tips, 0), Closing_Locked_By, Closing_Locked_At FROM OrdersMaster WHERE "
                              "Customer_ID=$1 AND Restaurant_ID=$2 AND Outlet_ID=$3 AND Master_ID=$4 FOR UPDATE";
const char *const HasPayments = "SELECT 1 FROM OrdersPayments WHERE Customer_ID=$1 AND Restaurant_ID=$2 AND "
                                "Outlet_ID=$3 AND Master_ID=$4 LIMIT 1";
const char *const InsertLine =
    "INSERT INTO OrdersDetails (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Detail_ID, Working_Date, "
    "Added_DateTime, Added_By, Category_Kind, Category_ID, Item_ID, Item_Name_PL, Item_Name_SL, Item_Cost, Item_Price, "
    "Item_Selective_Tax_Amount, Item_TaxedPrice, Item_Qty, withRemarks, Remarks, AddOns_IDs, AddOns_Names_PL, "
    "AddOns_Names_SL, Seat_No, isComplementary, isCustody, isPrinted, isServed, isVoided, Revenue_Account, "
    "Expenses_Account) VALUES ($1, $2, $3, $4, $5, $6, $7, 'Cashier One', 'Food', 21, $8, $9, $10, 1.2, $11, 0, $11, "
    "1, 0, '', $12, $13, $13, 0, 0, 0, 0, 0, 0, 4100, 5100)";
const char *const ReadSummary =
    "SELECT om.Delivery_Charges, om.Discount, om.Extra_Fees_Json, s.n, s.grand FROM OrdersMaster om CROSS JOIN "
    "LATERAL (SELECT COUNT(*) AS n, COALESCE(SUM(Item_TaxedPrice), 0) AS grand FROM OrdersDetails od WHERE "
    "od.Customer_ID=om.Customer_ID AND od.Restaurant_ID=om.Restaurant_ID AND od.Outlet_ID=om.Outlet_ID AND "
    "od.Master_ID=om.Master_ID) s WHERE om.Customer_ID=$1 AND om.Restaurant_ID=$2 AND om.Outlet_ID=$3 AND "
    "om.Master_ID=$4";
const char *const WriteTotals =
    "UPDATE OrdersMaster om SET Order_ItemsQty=s.n, Value_Grand=s.grand, Value_With_Delivery_Charges=s.grand + "
    "om.Delivery_Charges, Value_After_Discount=s.grand + om.Delivery_Charges - om.Discount, Value_ExtraFees=$5, "
    "Tax_VAT=$6, Value_Net=$7, Value_Net_Without_VAT=$8, Tax_Summary_Json=$9, Order_Selective_TAX=s.sel, "
    "Tentative_Cost=s.cost FROM (SELECT COUNT(*) AS n, COALESCE(SUM(Item_TaxedPrice), 0) AS grand, "
    "COALESCE(SUM(Item_Selective_Tax_Amount), 0) AS sel, COALESCE(SUM(Item_Cost), 0) AS cost FROM OrdersDetails WHERE "
    "Customer_ID=$1 AND Restaurant_ID=$2 AND Outlet_ID=$3 AND Master_ID=$4) s WHERE om.Customer_ID=$1 AND "
    "om.Restaurant_ID=$2 AND om.Outlet_ID=$3 AND om.Master_ID=$4";
const char *const LockLines = "SELECT Detail_ID, isSent FROM OrdersDetails WHERE Customer_ID=$1 AND Restaurant_ID=$2 "
                              "AND Outlet_ID=$3 AND Master_ID=$4 ORDER BY Detail_ID FOR UPDATE";
const char *const ReadHeaderView = "SELECT * FROM OrdersMasterView WHERE Customer_ID=$1 AND Restaurant_ID=$2 AND "
                                   "Outlet_ID=$3 AND Master_ID=$4";
const char *const ReadKitchenItems =
    "SELECT t.Displayed_Name_PL, t.Displayed_Name_SL, t.Remarks, t.Category_ID, t.QTY, mc.Category_Name_PL, "
    "mc.Category_Name_SL FROM (SELECT Displayed_Name_PL, Displayed_Name_SL, Remarks, MAX(Category_ID) AS Category_ID, "
    "COALESCE(SUM(Item_QTY), 0) AS QTY FROM OrdersDetailsStationsView WHERE Customer_ID=$1 AND Restaurant_ID=$2 AND "
    "Outlet_ID=$3 AND Master_ID=$4 AND isPrinted=0 GROUP BY Displayed_Name_PL, Displayed_Name_SL, Remarks) t LEFT JOIN "
    "MenusCategories mc ON mc.Customer_ID=$1 AND mc.Restaurant_ID=$2 AND mc.Category_ID=t.Category_ID ORDER BY "
    "mc.Display_Order NULLS FIRST, lower(mc.Category_Name_PL) NULLS FIRST, lower(t.Displayed_Name_PL), "
    "lower(t.Displayed_Name_SL), lower(t.Remarks) NULLS FIRST";
const char *const MarkSent = "UPDATE OrdersDetails SET isSent=1, Sent_DateTime=LOCALTIMESTAMP(3), Sent_By='Cashier "
                             "One' WHERE Customer_ID=$1 AND Restaurant_ID=$2 AND Outlet_ID=$3 AND Master_ID=$4 AND "
                             "isSent=0";
const char *const MarkPrinted = "UPDATE OrdersDetails SET isPrinted=1 WHERE Customer_ID=$1 AND Restaurant_ID=$2 AND "
                                "Outlet_ID=$3 AND Master_ID=$4";
const char *const LockLine = "SELECT *, Item_Price AS Price FROM OrdersDetails WHERE Customer_ID=$1 AND "
                             "Restaurant_ID=$2 AND Outlet_ID=$3 AND Master_ID=$4 AND Detail_ID=$5 FOR UPDATE";
const char *const InsertVoid =
    "INSERT INTO AfterKitchenVoids (Customer_ID, Restaurant_ID, Outlet_ID, AKV_ID, Void_WorkingDate, Void_DateTime, "
    "Void_By, Void_Reason, Master_Seq, Master_ID, Item_ID, Item_Name, Item_Price, isPrinted, isServed, withRemarks, "
    "Remarks, isNoted) VALUES ($1, $2, $3, $5, $6, $7, 'Manager One', 'Guest changed mind', $8, $4, $9, $10, $11, 1, "
    "0, 0, NULL, 0)";
const char *const DeleteLine = "DELETE FROM OrdersDetails WHERE Customer_ID=$1 AND Restaurant_ID=$2 AND Outlet_ID=$3 "
                               "AND Master_ID=$4 AND Detail_ID=$5";
const char *const ReadClosable =
    "SELECT om.Financial_Status, (SELECT COUNT(*) FROM OrdersDetails od WHERE od.Customer_ID=om.Customer_ID AND "
    "od.Restaurant_ID=om.Restaurant_ID AND od.Outlet_ID=om.Outlet_ID AND od.Master_ID=om.Master_ID), (SELECT COUNT(*) "
    "FROM OrdersDetails od WHERE od.Customer_ID=om.Customer_ID AND od.Restaurant_ID=om.Restaurant_ID AND "
    "od.Outlet_ID=om.Outlet_ID AND od.Master_ID=om.Master_ID AND od.isSent=0) FROM OrdersMaster om WHERE "
    "om.Customer_ID=$1 AND om.Restaurant_ID=$2 AND om.Outlet_ID=$3 AND om.Master_ID=$4";
const char *const TakeLock =
    "UPDATE OrdersMaster SET Financial_Status='Locked for Closing', Closing_Locked_By='Cashier "
    "One', Closing_Locked_At=LOCALTIMESTAMP(3) WHERE Customer_ID=$1 AND Restaurant_ID=$2 AND "
    "Outlet_ID=$3 AND Master_ID=$4 AND Financial_Status IN ('Open', 'Check')";
const char *const ReadPaid = "SELECT COALESCE(SUM(Amount), 0) FROM OrdersPayments WHERE Customer_ID=$1 AND "
                             "Restaurant_ID=$2 AND Outlet_ID=$3 AND Master_ID=$4";
const char *const WriteBeforeClose =
    "UPDATE OrdersMaster SET Close_DateTime=LOCALTIMESTAMP(3), Cashier_Name='Cashier One', "
    "Financial_Status='BeforeClose', Order_PayOption='Split Payments', Account_ID=0, Customer_Cash=0, "
    "Customer_Change=0, Closing_Locked_By=NULL, Closing_Locked_At=NULL WHERE Customer_ID=$1 AND Restaurant_ID=$2 AND "
    "Outlet_ID=$3 AND Master_ID=$4 AND Financial_Status='Locked for Closing'";
const char *const InsertPayment =
    "INSERT INTO OrdersPayments (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Payment_ID, Working_Date, "
    "Order_PayOption, Account_ID, Account_Name, Amount, Cashier_Name) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $7, $9, "
    "'Cashier One')";
const char *const WriteClosed = "UPDATE OrdersMaster SET Financial_Status='Closed' WHERE Customer_ID=$1 AND "
                                "Restaurant_ID=$2 AND Outlet_ID=$3 AND Master_ID=$4 AND Financial_Status='BeforeClose'";

class RawOrders
{
public:
    explicit RawOrders(PGconn *conn) : m_conn(conn) {}
    ~RawOrders() { PQfinish(m_conn); }
    PGconn *conn() const { return m_conn; }

    void order(Timer &time)
    {
        QByteArray master;
        QByteArray sequence;
        QList<QByteArray> lines;
        time(Open, [&] {
            begin();
            run(LockTable, {"102"});
            const Result clock = run(ReadClock);
            const QByteArray id = run(DrawCounter, {"OrdersMaster_ID"}).value();
            sequence = run(DrawSequence).value();
            run(ReadFees, {}, 2);
            run(InsertOrder, {id, sequence, clock.value(0, 1), clock.value(0, 0), "102", "{}"});
            run(OccupyTable, {"102", "1"});
            commit();
            master = id;
        });
        for (int n = 0; n < ItemsPerOrder; ++n) {
            const TOrderItemInput item = menuItem(n);
            time(Add, [&] {
                begin();
                run(LockOrder, {master});
                run(HasPayments, {master});
                const Result clock = run(ReadClock);
                const QByteArray id = run(DrawCounter, {"OrdersDetail_ID"}).value();
                run(InsertLine, {master, id, clock.value(0, 1), clock.value(0, 0), QByteArray::number(item.ItemID),
                                 item.NamePL.toUtf8(), item.NameSL.toUtf8(),
                                 (item.BasePrice + item.AddOnsPrice).toString(3).toUtf8(), item.AddOnsIDs.toUtf8(),
                                 item.AddOnsNamesPL.toUtf8()});
                writeTotals(master);
                commit();
                lines << id;
            });
        }
        time(Send, [&] {
            begin();
            run(LockOrder, {master});
            run(HasPayments, {master});
            run(LockLines, {master});
            run(ReadHeaderView, {master});
            run(ReadKitchenItems, {master});
            run(MarkSent, {master});
            run(MarkPrinted, {master});
            commit();
        });
        time(VoidCheck, [&] {
            begin();
            run(LockOrder, {master});
            run(HasPayments, {master});
            run(LockLine, {master, lines.last()});
            commit();
        });
        time(Void, [&] {
            begin();
            run(LockOrder, {master});
            run(HasPayments, {master});
            const Result line = run(LockLine, {master, lines.last()});
            const Result clock = run(ReadClock);
            const QByteArray id = run(DrawCounter, {"AKV_ID"}).value();
            run(InsertVoid,
                {master, id, clock.value(0, 1), clock.value(0, 0), sequence,
                 line.value(0, PQfnumber(line.res, "item_id")), line.value(0, PQfnumber(line.res, "item_name_pl")),
                 line.value(0, PQfnumber(line.res, "price"))});
            run(DeleteLine, {master, lines.last()});
            writeTotals(master);
            commit();
        });
        time(Validate, [&] { run(ReadClosable, {master}); });
        time(Lock, [&] {
            begin();
            run(LockOrder, {master});
            run(TakeLock, {master});
            commit();
        });
        time(Close, [&] {
            begin();
            const Result order = run(LockOrder, {master});
            run(ReadPaid, {master});
            run(ReadClosable, {master});
            const Result clock = run(ReadClock);
            run(WriteBeforeClose, {master});
            run(OccupyTable, {"102", "0"});
            const TMoney due = *TMoney::parse(QString::fromLatin1(order.value(0, 4)));
            const TMoney half = TMoney::fromRaw(due.raw() / 20 * 10);
            for (const auto &[option, account, amount] :
                 {std::tuple{"Cash", "5", half}, std::tuple{"Visa", "7", due - half}}) {
                const QByteArray id = run(DrawCounter, {"Payment_ID"}).value();
                run(InsertPayment, {master, id, clock.value(0, 1), option, account, amount.toString(3).toUtf8()});
            }
            run(WriteClosed, {master});
            commit();
        });
        time.endOrder();
    }

private:
    struct Result {
        PGresult *res = nullptr;
        Result(PGresult *r) : res(r) {}
        Result(Result &&o) noexcept : res(std::exchange(o.res, nullptr)) {}
        ~Result() { PQclear(res); }
        QByteArray value(int row = 0, int column = 0) const
        {
            return QByteArray(PQgetvalue(res, row, column), PQgetlength(res, row, column));
        }
    };

    // `tenant`: how many of the three tenant ids the statement uses.
    Result run(const char *sql, const QList<QByteArray> &more = {}, int tenant = 3)
    {
        QList<QByteArray> params = QList<QByteArray>{QByteArray::number(CustomerId), QByteArray::number(RestaurantId),
                                                     QByteArray::number(OutletId)}
                                       .first(tenant);
        params << more;
        std::vector<const char *> values;
        for (const QByteArray &p : params)
            values.push_back(p.constData());
        PGresult *res = PQexecParams(m_conn, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0);
        const ExecStatusType status = PQresultStatus(res);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            fail(QStringLiteral("%1\n%2").arg(QString::fromUtf8(PQresultErrorMessage(res)), QString::fromUtf8(sql)));
        return Result(res);
    }
    void control(const char *command)
    {
        PGresult *res = PQexec(m_conn, command);
        if (PQresultStatus(res) != PGRES_COMMAND_OK)
            fail(QString::fromUtf8(PQresultErrorMessage(res)));
        PQclear(res);
    }
    void begin() { control("BEGIN"); }
    void commit() { control("COMMIT"); }
    // The engine works the VAT out between these two; the plain path writes what it read.
    void writeTotals(const QByteArray &master)
    {
        const Result s = run(ReadSummary, {master});
        const QByteArray grand = s.value(0, 4);
        run(WriteTotals, {master, "0", "0", grand, grand, "{}"});
    }

    PGconn *m_conn;
};

// ---------------------------------------------------------------------------------------------------

double ms(qint64 ns)
{
    return double(ns) / 1e6;
}

qint64 percentile(std::vector<qint64> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t rank = size_t(std::ceil(p * double(v.size())));
    return v[std::clamp<size_t>(rank, 1, v.size()) - 1];
}

QString tripsText(std::vector<int> v)
{
    if (v.empty())
        return QStringLiteral("-");
    std::sort(v.begin(), v.end());
    return v.front() == v.back() ? QString::number(v.front()) : QStringLiteral("%1-%2").arg(v.front()).arg(v.back());
}

QString setting(QSqlDatabase db, const char *name)
{
    QSqlQuery q(db);
    return q.exec(QStringLiteral("SHOW %1").arg(QLatin1String(name))) && q.next() ? q.value(0).toString()
                                                                                  : QStringLiteral("?");
}

QString cpuModel()
{
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (f.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : f.readAll().split('\n')) {
            if (line.startsWith("model name"))
                return QString::fromUtf8(line.mid(line.indexOf(':') + 1).trimmed());
        }
    }
    return QSysInfo::currentCpuArchitecture();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("pelvoro.schema.info=false"));
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Latency of the order engine beside the plain SQL it stands on."));
    parser.addHelpOption();
    parser.addOptions({
        {QStringLiteral("host"), QStringLiteral("PostgreSQL host (else PELVORO_TEST_PGHOST)."), QStringLiteral("host")},
        {QStringLiteral("port"), QStringLiteral("PostgreSQL port (else PELVORO_TEST_PGPORT)."), QStringLiteral("port")},
        {QStringLiteral("user"), QStringLiteral("PostgreSQL user (else PELVORO_TEST_PGUSER)."), QStringLiteral("user")},
        {QStringLiteral("orders"), QStringLiteral("Orders measured on each path."), QStringLiteral("n"),
         QStringLiteral("300")},
        {QStringLiteral("warmup"), QStringLiteral("Orders run first and not measured."), QStringLiteral("n"),
         QStringLiteral("30")},
    });
    parser.process(app);
    const auto env = QProcessEnvironment::systemEnvironment();
    for (const char *option : {"host", "port", "user"}) {
        if (parser.isSet(QLatin1String(option)))
            qputenv(QByteArray("PELVORO_TEST_PG") + QByteArray(option).toUpper(),
                    parser.value(QLatin1String(option)).toUtf8());
    }
    if (env.value(QStringLiteral("PELVORO_TEST_PGPASSWORD")).isEmpty() && env.contains(QStringLiteral("PGPASSWORD")))
        qputenv("PELVORO_TEST_PGPASSWORD", env.value(QStringLiteral("PGPASSWORD")).toUtf8());
    const int orders = parser.value(QStringLiteral("orders")).toInt();
    const int warmup = parser.value(QStringLiteral("warmup")).toInt();
    if (orders < 1 || warmup < 0)
        fail(QStringLiteral("--orders must be at least 1 and --warmup not negative"));

    QString why;
    auto tdb = TestDatabase::create(&why);
    if (!tdb)
        fail(
            QStringLiteral("%1 (or give --host, --port, --user and the password in PELVORO_TEST_PGPASSWORD)").arg(why));
    tdb->applySchema();
    QSqlDatabase db = OrderTestOutlet::connect(*tdb, QStringLiteral("engine"));
    QSqlDatabase screen = OrderTestOutlet::connect(*tdb, QStringLiteral("screen"));
    seed(db);
    // A service charge on dine-in orders, as most outlets have: every change of the lines re-evaluates it.
    exec(db,
         QStringLiteral("INSERT INTO RestaurantFees (Customer_ID, Restaurant_ID, Fee_ID, Fee_Name_PL, Fee_Name_SL, "
                        "Calculation_Method, Amount, Percentage, Price_Includes_VAT, Tax_Category, Tax_Rate_Source, "
                        "Tax_Percentage, Account_ID, Unique_Per_Order, Apply_On_Order_Types, Apply_On_Outlets, "
                        "isActive, Auto_Apply, Display_Order) VALUES (%1, %2, 3, 'Service', 'Service', "
                        "'Percentage', 0, 10, 0, 'Standard Rated', 'Outlet', 0, 4001, 1, '[1]', '', 1, 1, 1)")
             .arg(CustomerId)
             .arg(RestaurantId));

    const TDbConnectionParams &p = tdb->params();
    const QByteArray host = p.host.toUtf8(), port = QByteArray::number(p.port), user = p.user.toUtf8(),
                     password = p.password.toUtf8(), database = p.database.toUtf8();
    const char *keys[] = {"host", "port", "user", "password", "dbname", "application_name", nullptr};
    const char *values[] = {host.constData(),     port.constData(),         user.constData(), password.constData(),
                            database.constData(), "bench-order-engine-raw", nullptr};
    PGconn *rawConn = PQconnectdbParams(keys, values, 0);
    if (PQstatus(rawConn) != CONNECTION_OK)
        fail(QString::fromUtf8(PQerrorMessage(rawConn)));

    EngineOrders engine(db, screen);
    RawOrders raw(rawConn);
    Measurements engineM;
    Measurements rawM;
    {
        Timer none(nullptr, nullptr);
        for (int i = 0; i < warmup; ++i) {
            engine.order(none);
            raw.order(none);
        }
    }
    // Taken in turns, so that both paths meet the server in the same state.
    Timer engineTime(&engineM, nullptr);
    Timer rawTime(&rawM, nullptr);
    for (int i = 0; i < orders; ++i) {
        engine.order(engineTime);
        raw.order(rawTime);
    }
    // The round trips, counted apart: tracing slows the connection down.
    RoundTrips engineTrips;
    RoundTrips rawTrips;
    engineTrips.attach(engine.conn());
    rawTrips.attach(raw.conn());
    Measurements engineCount;
    Measurements rawCount;
    Timer engineCounted(&engineCount, &engineTrips);
    Timer rawCounted(&rawCount, &rawTrips);
    for (int i = 0; i < 3; ++i) {
        engine.order(engineCounted);
        raw.order(rawCounted);
    }
    engineTrips.detach();
    rawTrips.detach();

    // Both paths did the whole work: every order closed with its two payments, the voided line audited.
    QSqlQuery done(db);
    done.exec(QStringLiteral("SELECT (SELECT COUNT(*) FROM OrdersMaster WHERE Financial_Status <> 'Closed'), "
                             "(SELECT COUNT(*) FROM OrdersMaster), (SELECT COUNT(*) FROM OrdersPayments), "
                             "(SELECT COUNT(*) FROM AfterKitchenVoids), (SELECT COUNT(*) FROM OrdersDetails)"));
    done.next();
    const qint64 total = done.value(1).toLongLong();
    if (done.value(0).toLongLong() != 0 || done.value(2).toLongLong() != 2 * total ||
        done.value(3).toLongLong() != total || done.value(4).toLongLong() != (ItemsPerOrder - 1) * total)
        fail(QStringLiteral("the orders were not all closed as expected"));
    // And with the right amounts: the five lines left after the void, the header summing its lines, the
    // payments settling exactly what the header asks.
    QSqlQuery amounts(db);
    amounts.exec(QStringLiteral(
        "SELECT COUNT(*) FROM OrdersMaster om WHERE om.Value_Grand <> 43.25 OR om.Order_ItemsQty <> %1 "
        "OR om.Value_Grand <> (SELECT COALESCE(SUM(Item_TaxedPrice), 0) FROM OrdersDetails od "
        "WHERE od.Master_ID = om.Master_ID) "
        "OR om.Value_Net + COALESCE(om.Order_Tips, 0) <> (SELECT COALESCE(SUM(Amount), 0) FROM OrdersPayments op "
        "WHERE op.Master_ID = om.Master_ID)")
                     .arg(ItemsPerOrder - 1));
    if (!amounts.next() || amounts.value(0).toLongLong() != 0)
        fail(QStringLiteral("%1 orders do not hold the amounts they should").arg(amounts.value(0).toLongLong()));

    // What one round trip costs on this machine, with nothing to do on the server.
    std::vector<qint64> empty;
    for (int i = 0; i < 1000; ++i) {
        QElapsedTimer t;
        t.start();
        PQclear(PQexec(raw.conn(), ""));
        empty.push_back(t.nsecsElapsed());
    }

    std::printf("Order engine: a dine-in order end to end, %d orders after %d warm-up orders, engine and plain SQL "
                "taken in turns\n",
                orders, warmup);
    std::printf("CPU %s, %d logical CPUs; PostgreSQL %s on %s; fsync=%s synchronous_commit=%s full_page_writes=%s "
                "shared_buffers=%s\n",
                qPrintable(cpuModel()), QThread::idealThreadCount(), qPrintable(setting(db, "server_version")),
                qPrintable(p.host), qPrintable(setting(db, "fsync")), qPrintable(setting(db, "synchronous_commit")),
                qPrintable(setting(db, "full_page_writes")), qPrintable(setting(db, "shared_buffers")));
    std::printf("One empty round trip to the server: median %.3f ms, p99 %.3f ms\n\n", ms(percentile(empty, 0.5)),
                ms(percentile(empty, 0.99)));
    const char *const row = "%-24s %8.3f %8.3f %8.3f %8.3f %6.2f %14s\n";
    const char *const head = "%-24s %8s %8s %8s %8s %6s %14s\n";
    std::printf(head, "", "engine", "engine", "engine", "SQL", "ratio", "round trips");
    std::printf(head, "operation (ms)", "median", "p99", "CPU", "median", "", "engine / SQL");
    for (int op = 0; op < OpCount; ++op) {
        const qint64 e = percentile(engineM.ns[op], 0.5);
        const qint64 r = percentile(rawM.ns[op], 0.5);
        std::printf(
            row, OpNames[op], ms(e), ms(percentile(engineM.ns[op], 0.99)), ms(percentile(engineM.cpuNs[op], 0.5)),
            ms(r), r ? double(e) / double(r) : 0.0,
            qPrintable(tripsText(engineCount.trips[op]) + QStringLiteral(" / ") + tripsText(rawCount.trips[op])));
    }
    auto orderTrips = [](const Measurements &m) {
        int sum = 0;
        for (int op = 0; op < OpCount; ++op) {
            if (!m.trips[op].empty())
                sum += *std::min_element(m.trips[op].begin(), m.trips[op].end()) * (op == Add ? ItemsPerOrder : 1);
        }
        return sum;
    };
    const qint64 e = percentile(engineM.orderNs, 0.5);
    const qint64 r = percentile(rawM.orderNs, 0.5);
    std::printf(row, "whole order", ms(e), ms(percentile(engineM.orderNs, 0.99)),
                ms(percentile(engineM.orderCpuNs, 0.5)), ms(r), r ? double(e) / double(r) : 0.0,
                qPrintable(QStringLiteral("%1 / %2").arg(orderTrips(engineCount)).arg(orderTrips(rawCount))));
    std::printf("\nengine CPU: the median time this process itself computed during the operation (the engine, Qt and "
                "libpq);\nthe rest of the latency is the server's work and the wait for it.\n");
    return 0;
}
