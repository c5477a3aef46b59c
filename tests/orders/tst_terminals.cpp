// Several terminals of one outlet, each a process of its own with its own connection and engine, working
// on the same orders at the same time.
#include "OrderInvariants.h"
#include "OrderResults.h"
#include "TerminalDriverProcess.h"
#include "orders/SharedOrderFunctionsHelperUnit.h"
#include "support/OrderTestCase.h"
#include "support/OrderTestOutlet.h"

#include <QJsonArray>
#include <QSet>
#include <QtTest>
#include <memory>

using namespace OrderTestOutlet;

using namespace OrderResults;

namespace {

// Reads a JSON number as a double and truncates it to qint64; a missing key reads as 0, so a
// result without the field cannot be told apart from id 0.
qint64 id(const QJsonObject &o, const char *key)
{
    return qint64(o.value(QLatin1String(key)).toDouble());
}

// Renders a driver result as one compact JSON line, used only in failure messages so the whole
// answer shows up in the test log.
QString show(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// The exact refusal text a losing terminal must get when the table it tried to open already has an
// order; any other refusal fails sameTablesFromManyTerminals.
const QString TableTaken = QStringLiteral("Table is already occupied! Cannot open a new order.");

} // namespace

// Runs several TerminalDriver processes against one outlet database and checks what they wrote
// through m_db. m_holder is a second connection whose open transaction holds row locks, so that
// the drivers pile up behind the same row and start together.
class tst_Terminals : public OrderTestCase
{
    Q_OBJECT
private Q_SLOTS:
    // Skips the whole test case when the outlet database cannot be opened, and opens the holder
    // connection once for all tests.
    void initTestCase();
    // Every test function and every data row starts from a freshly reset outlet, so ids and
    // counters restart and earlier rows cannot leak into the counts checked below.
    void init();

    void sameTablesFromManyTerminals();
    void sameOrdersSettledByManyTerminals_data();
    void sameOrdersSettledByManyTerminals();
    void closeRaceLoserIsToldTheOrderWasSettled();
    void countersDrawnByManyTerminals();
    void closingLockTakenOverAfterTwoMinutes_data();
    void closingLockTakenOverAfterTwoMinutes();
    void discountWhileAnotherTerminalChangesTheLines_data();
    void discountWhileAnotherTerminalChangesTheLines();
    void forceClosedTwiceFromTwoTerminals();

private:
    // Started and connected, or the test fails.
    std::vector<std::unique_ptr<TerminalDriver>> terminals(int count, const QStringList &arguments = {});
    // An order with two sent lines, opened by this process's own engine; dine-in when a table is given.
    qint64 closableOrder(qint64 table);
    // Inserts unoccupied tables with DT_ID first..last inclusive, named "T<id>" in section 1;
    // 201..240 gives forty tables.
    void addTables(qint64 first, qint64 last);
    // An empty string means no invariant is broken, which is why every test ends by comparing it
    // with QString().
    QString violations(qint64 sequenceStart = 0);
    // Holds the rows a SELECT ... FOR UPDATE picks, so that the terminals needing them queue up and then
    // all go for them at the same moment, when release() lets go.
    void hold(const QString &selectForUpdate);
    // Polls pg_stat_activity for up to 10 s and succeeds only when exactly `count` driver backends
    // of this database are waiting on a lock. The holder and the observer are left out by the
    // application_name filter, and more waiters than expected also counts as a failure.
    bool waitForQueuedTerminals(int count);
    // Committing ends the holder's transaction and drops its row locks, so all queued terminals go
    // for the row at once.
    void release();

    // Kept apart from m_db so that its transaction can hold locks, or carry uncommitted writes,
    // while m_db keeps reading.
    QSqlDatabase m_holder;
};

void tst_Terminals::initTestCase()
{
    if (const QString why = openOutletDatabase(QStringLiteral("observer")); !why.isEmpty())
        QSKIP(qPrintable(why));
    m_holder = connectAs(QStringLiteral("holder"));
}

void tst_Terminals::init()
{
    resetOutlet();
    m_context.LoggedIn_Waiter_Name = QStringLiteral("Waiter");
}

// Terminals are named "Terminal 1" to "Terminal N"; that name is what later shows up as waiter or
// cashier in the rows. A driver that fails to start ends the whole run through qFatal, not just
// the current test.
std::vector<std::unique_ptr<TerminalDriver>> tst_Terminals::terminals(int count, const QStringList &arguments)
{
    std::vector<std::unique_ptr<TerminalDriver>> out;
    for (int i = 1; i <= count; ++i) {
        out.push_back(std::make_unique<TerminalDriver>(QStringLiteral("Terminal %1").arg(i)));
        QString why;
        if (!out.back()->start(m_tdb->params().database, arguments, &why))
            qFatal("%s", qPrintable(why));
    }
    return out;
}

void tst_Terminals::addTables(qint64 first, qint64 last)
{
    for (qint64 t = first; t <= last; ++t) {
        exec(m_db, QStringLiteral("INSERT INTO DinnerTables (Customer_ID, Restaurant_ID, Outlet_ID, DT_ID, Section_ID, "
                                  "DT_Name, isOccupied) VALUES (%1, %2, %3, %4, 1, 'T%4', 0)")
                       .arg(CustomerId)
                       .arg(RestaurantId)
                       .arg(OutletId)
                       .arg(t));
    }
}

// Any failure of the in-process engine aborts the run, since no test can go on without its order.
// The single line holds two burgers at 10.125 with a 1.5 add-on, 11.625 each.
qint64 tst_Terminals::closableOrder(qint64 table)
{
    TOrderOpenInput in;
    // Table 0 selects kind 2, the order without a table; any other table id makes it kind 1.
    in.OrderKind = table ? 1 : 2;
    in.TableID = table;
    in.PersonsCount = 2;
    TOrderOpenInfo opened;
    TOrderFunctionResult r = m_engine->OpenNewOrder(in, opened);
    if (!r.isOk())
        qFatal("opening: %s", qPrintable(r.Desc));
    TOrderItemInput item;
    item.ItemID = 501;
    item.CategoryID = 21;
    item.NamePL = QStringLiteral("Burger");
    item.Quantity = 2;
    // The chained assignment gives the displayed, selected and base price the same value.
    item.DisplayedPrice = item.SelectedPrice = item.BasePrice = m("10.125");
    item.AddOnsPrice = m("1.5");
    item.AddOnsIDs = QStringLiteral("11");
    item.AddOnsNamesPL = QStringLiteral("Cheese");
    TOrderItemAddInfo added;
    r = m_engine->AddItem(opened.MasterID, item, added);
    if (!r.isOk())
        qFatal("adding: %s", qPrintable(r.Desc));
    TOrderKitchenSendInfo sent;
    r = m_engine->SendToKitchen(opened.MasterID, sent);
    if (!r.isOk())
        qFatal("sending: %s", qPrintable(r.Desc));
    return opened.MasterID;
}

QString tst_Terminals::violations(qint64 sequenceStart)
{
    return OrderInvariants::violations(m_db, sequenceStart).join(u'\n');
}

// Leaves the transaction open on purpose; every hold() must be followed by release(), or the locks
// stay on into the next step.
void tst_Terminals::hold(const QString &selectForUpdate)
{
    exec(m_holder, QStringLiteral("BEGIN"));
    exec(m_holder, selectForUpdate);
}

bool tst_Terminals::waitForQueuedTerminals(int count)
{
    return QTest::qWaitFor(
        [&] {
            return scalar(m_db,
                          QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE datname=current_database() "
                                         "AND wait_event_type='Lock' AND application_name LIKE 'pelvoro-driver-%'"))
                       .toInt() == count;
        },
        10000);
}

void tst_Terminals::release()
{
    exec(m_holder, QStringLiteral("COMMIT"));
}

// ---------------------------------------------------------------------------------------------------

void tst_Terminals::sameTablesFromManyTerminals()
{
    // Five terminals open the same forty tables: each table goes to exactly one of them, and the others
    // are told it is taken. The first ten tables are held until all five wait for the table row; the
    // others the terminals go through one after another, each starting elsewhere in the list.
    constexpr int Terminals = 5;
    // The tables from First to Held are raced under a held lock, one at a time; the ones after
    // Held are raced without one.
    constexpr qint64 First = 201;
    constexpr qint64 Held = 210;
    constexpr qint64 Last = 240;
    addTables(First, Last);
    auto all = terminals(Terminals);

    // Table id to the names of the terminals whose open came back OK; it must end with exactly one
    // name per table.
    QHash<qint64, QStringList> winners;
    QHash<qint64, qint64> orderOfTable;
    // Waits up to two minutes for a terminal's answers. `complete` stays false on a timeout, and
    // every answer must be either OK or the exact TableTaken refusal.
    auto collect = [&](TerminalDriver &t, int expectedCount) {
        bool complete = false;
        const QList<QJsonObject> results = t.results(120000, &complete);
        QVERIFY2(complete, qPrintable(t.name()));
        QCOMPARE(results.size(), expectedCount);
        for (const QJsonObject &r : results) {
            const qint64 table = id(r, "table");
            if (str(r, "code") == QLatin1String("OK")) {
                winners[table] << t.name();
                orderOfTable[table] = id(r, "master");
            } else {
                QCOMPARE(str(r, "code") + QStringLiteral(" | ") + str(r, "desc"),
                         QStringLiteral("Invalid | ") + TableTaken);
            }
        }
    };
    // For each held table, the row is locked first, then all five terminals ask for it with 3
    // covers, so all five are already queued on the row when it is released.
    for (qint64 table = First; table <= Held; ++table) {
        hold(QStringLiteral("SELECT 1 FROM DinnerTables WHERE DT_ID=%1 FOR UPDATE").arg(table));
        for (auto &t : all)
            t->send(QStringLiteral("open-tables 3 %1").arg(table));
        const bool queued = waitForQueuedTerminals(Terminals);
        // Released before QVERIFY: a failed wait returns from the test, and releasing after it
        // would leave the holder's lock in place.
        release();
        QVERIFY(queued);
        for (auto &t : all)
            collect(*t, 1);
    }
    // Tables 211..240, thirty of them.
    QList<qint64> rest;
    for (qint64 table = Held + 1; table <= Last; ++table)
        rest << table;
    for (int i = 0; i < Terminals; ++i) {
        QStringList tables;
        // Terminal i starts its list at offset 6·i and wraps around: terminal 0 starts at 211,
        // terminal 1 at 217, and terminal 4 at 235 before going back to 211. This way the
        // terminals meet on different tables at different times.
        for (int k = 0; k < rest.size(); ++k)
            tables << QString::number(rest.at((k + i * 6) % rest.size()));
        all[i]->send(QStringLiteral("open-tables 3 ") + tables.join(u' '));
    }
    // Each terminal answers once for every table in its list, thirty answers each.
    for (auto &t : all)
        collect(*t, int(rest.size()));

    QHash<QString, int> won;
    for (qint64 table = First; table <= Last; ++table) {
        QVERIFY2(winners.value(table).size() == 1,
                 qPrintable(QStringLiteral("table %1 opened by: %2").arg(table).arg(winners.value(table).join(", "))));
        ++won[winners.value(table).first()];
        // The winning terminal's name must be stored as the order's waiter, together with the
        // table and the 3 covers it asked for, e.g. "Terminal 2|215|3".
        QCOMPARE(scalar(m_db, QStringLiteral("SELECT Waiter_Name || '|' || DT_ID || '|' || Order_Covers FROM "
                                             "OrdersMaster WHERE Master_ID=%1")
                                  .arg(orderOfTable.value(table)))
                     .toString(),
                 QStringLiteral("%1|%2|3").arg(winners.value(table).first()).arg(table));
    }
    // Forty orders in all: a refused open must not leave an order row behind.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM OrdersMaster")).toInt(), int(Last - First + 1));
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM DinnerTables WHERE isOccupied=1")).toInt(),
             int(Last - First + 1));
    QCOMPARE(violations(), QString());
    qInfo() << "tables won:" << won;
}

void tst_Terminals::sameOrdersSettledByManyTerminals_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QStringList>("refusals");
    // Matched literally, so it is escaped below; the other refusals are already written as
    // patterns.
    const QString closed = QStringLiteral("This order is already closed or cannot be closed. Refresh your orders.");
    // "\\d" matches any single-digit terminal name, and "\\d\\d:\\d\\d" the lock time as HH:MM.
    const QString lockedBy =
        QStringLiteral("This order is locked for closing by Terminal \\d \\(since \\d\\d:\\d\\d\\)\\.");
    const QString beingClosed =
        QStringLiteral("This order is already closed or being closed \\(Closed\\)\\. Refresh your "
                       "orders\\.");
    const QString justLocked =
        QStringLiteral("This order was just locked or closed by another terminal\\. Refresh your orders\\.");
    const QString settledElsewhere =
        QStringLiteral("The order changed or was settled by another POS\\. Refresh and try again\\.");
    // Through the closing lock, the way the orders screen settles.
    QTest::newRow("closing lock, one payment")
        << "lock"
        << "single" << QStringList{QRegularExpression::escape(closed), lockedBy, beingClosed, justLocked};
    QTest::newRow("closing lock, split payments")
        << "lock"
        << "split" << QStringList{QRegularExpression::escape(closed), lockedBy, beingClosed, justLocked};
    // Straight to the close, which also accepts an order nobody locked.
    QTest::newRow("no lock, one payment")
        << "nolock"
        << "single" << QStringList{QRegularExpression::escape(closed), settledElsewhere};
    QTest::newRow("no lock, split payments")
        << "nolock"
        << "split" << QStringList{QRegularExpression::escape(closed), settledElsewhere};
}

void tst_Terminals::sameOrdersSettledByManyTerminals()
{
    // Four cashiers settle each of twelve orders at the same moment: each order is settled once, with its
    // payments written once, and every other cashier gets the engine's refusal.
    QFETCH(QString, mode);
    QFETCH(QString, kind);
    QFETCH(QStringList, refusals);
    QList<qint64> orders;
    QStringList ids;
    // Two dine-in orders on the two test tables, then ten orders without a table, all opened by
    // this process's engine.
    for (qint64 table : {TableId, SecondTableId, qint64(0), qint64(0), qint64(0), qint64(0), qint64(0), qint64(0),
                         qint64(0), qint64(0), qint64(0), qint64(0)}) {
        orders << closableOrder(table);
        ids << QString::number(orders.last());
    }
    // Only the fourth order carries tips, so at least one amount due differs from Value_Net.
    QCOMPARE(outcome(m_engine->ApplyTips(orders.at(3), m("2.5"))), QStringLiteral("OK | Everything is OK"));
    QHash<qint64, TMoney> due;
    for (qint64 o : orders)
        due[o] = money(m_db, QStringLiteral("SELECT Value_Net + COALESCE(Order_Tips, 0) FROM OrdersMaster WHERE "
                                            "Master_ID=%1")
                                 .arg(o));

    constexpr int Terminals = 4;
    auto all = terminals(Terminals);
    // Anchored alternation: the whole description must equal one of the accepted refusals, not
    // merely contain it.
    const QRegularExpression refused(QStringLiteral("^(%1)$").arg(refusals.join(u'|')));
    QHash<qint64, QStringList> settledBy;
    QSet<QString> seenRefusals;
    for (qint64 o : orders) {
        // Every cashier has read the order and now waits for its row.
        hold(QStringLiteral("SELECT 1 FROM OrdersMaster WHERE Master_ID=%1 FOR UPDATE").arg(o));
        for (auto &t : all)
            t->send(QStringLiteral("settle %1 %2 %3").arg(mode, kind).arg(o));
        const bool queued = waitForQueuedTerminals(Terminals);
        release();
        QVERIFY(queued);
        for (auto &t : all) {
            bool complete = false;
            const QList<QJsonObject> results = t->results(60000, &complete);
            QVERIFY2(complete && results.size() == 1, qPrintable(t->name()));
            const QJsonObject &r = results.first();
            QVERIFY2(str(r, "op") == QLatin1String("settle"), qPrintable(show(r)));
            if (str(r, "code") == QLatin1String("OK")) {
                settledBy[o] << t->name();
            } else {
                QVERIFY2(str(r, "code") == QLatin1String("Invalid") && refused.match(str(r, "desc")).hasMatch(),
                         qPrintable(t->name() + QStringLiteral(": ") + show(r)));
                // Records which step refused and with what text, only for the summary printed at
                // the end.
                seenRefusals << str(r, "step") + QStringLiteral(": ") + str(r, "desc");
            }
        }
    }
    // A split settlement writes two payment rows and a single one writes one.
    const int paymentsEach = kind == QLatin1String("split") ? 2 : 1;
    for (qint64 o : orders) {
        QVERIFY2(settledBy.value(o).size() == 1,
                 qPrintable(QStringLiteral("order %1 settled by: %2").arg(o).arg(settledBy.value(o).join(", "))));
        // Each order must read "Closed|<winner>|<payment count>|<sum>", where the sum equals the
        // due amount read before the race, formatted with three decimals.
        QCOMPARE(scalar(m_db, QStringLiteral("SELECT om.Financial_Status || '|' || om.Cashier_Name || '|' || "
                                             "(SELECT COUNT(*) || '|' || SUM(Amount) FROM OrdersPayments p WHERE "
                                             "p.Master_ID=om.Master_ID) FROM OrdersMaster om WHERE om.Master_ID=%1")
                                  .arg(o))
                     .toString(),
                 QStringLiteral("Closed|%1|%2|%3")
                     .arg(settledBy.value(o).first())
                     .arg(paymentsEach)
                     .arg(due[o].toString(3)));
    }
    // Both dine-in tables must be freed once their orders are settled.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM DinnerTables WHERE isOccupied=1")).toInt(), 0);
    // The Payment_ID counter equals orders × payments per order, e.g. 12 × 2 = 24 for split. A
    // loser that drew a payment id before being refused would push it higher.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT Counter_Value FROM OutletsCounters WHERE Counter_Kind='Payment_ID'"))
                 .toInt(),
             int(orders.size()) * paymentsEach);
    QCOMPARE(violations(), QString());
    qInfo() << "refusals seen:" << QStringList(seenRefusals.begin(), seenRefusals.end());
}

void tst_Terminals::closeRaceLoserIsToldTheOrderWasSettled()
{
    // Two cashiers settle the same order at the same moment, a hundred times over, nothing held: the one
    // who loses is told the order was settled elsewhere, never that its payments do not add up (which
    // reading the status and the payments at two moments would say).
    constexpr int Races = 100;
    auto all = terminals(2);
    const QStringList lost{
        QStringLiteral("The order changed or was settled by another POS. Refresh and try again."),
        QStringLiteral("This order is already closed or cannot be closed. Refresh your orders."),
    };
    QHash<QString, int> refusals;
    for (int race = 0; race < Races; ++race) {
        // A fresh order without a table for each race; the orders of earlier races stay closed in
        // the database.
        const qint64 order = closableOrder(0);
        // Both commands go out back to back with nothing held, so the order in which the two
        // cashiers reach the row is left to chance.
        for (auto &t : all)
            t->send(QStringLiteral("settle nolock single %1").arg(order));
        int won = 0;
        for (auto &t : all) {
            bool complete = false;
            const QList<QJsonObject> results = t->results(60000, &complete);
            QVERIFY2(complete && results.size() == 1, qPrintable(t->name()));
            const QJsonObject &r = results.first();
            if (str(r, "code") == QLatin1String("OK")) {
                ++won;
                continue;
            }
            QVERIFY2(str(r, "code") == QLatin1String("Invalid") && lost.contains(str(r, "desc")),
                     qPrintable(QStringLiteral("race %1, %2: %3").arg(race).arg(t->name(), show(r))));
            ++refusals[str(r, "desc")];
        }
        QCOMPARE(won, 1);
    }
    // One payment row per race, 100 in all: the loser wrote none.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM OrdersPayments")).toInt(), Races);
    QCOMPARE(violations(), QString());
    qInfo() << "refusals:" << refusals;
}

void tst_Terminals::countersDrawnByManyTerminals()
{
    // Six terminals draw from all seven counters as fast as they can, across the wrap of the order number
    // after 1000: no id and no order number is handed out twice, and no drawing is lost.
    constexpr int Terminals = 6;
    constexpr int Rounds = 8;
    constexpr qint64 SequenceStart = 985;
    // Starts the order number 15 below 1000, so the wrap is reached part way through the 48
    // orders.
    exec(m_db, QStringLiteral("UPDATE OutletsCounters SET Counter_Value=%1 WHERE Counter_Kind='OrdersMaster_Seq'")
                   .arg(SequenceStart));
    auto all = terminals(Terminals, {QStringLiteral("--printing"), PrintingOption::KitchenPrinters});
    for (auto &t : all)
        t->send(QStringLiteral("draw %1").arg(Rounds));

    QHash<QString, QList<qint64>> drawn; // counter kind -> every id handed out
    QList<qint64> numbers;
    for (auto &t : all) {
        bool complete = false;
        const QList<QJsonObject> results = t->results(180000, &complete);
        QVERIFY2(complete, qPrintable(t->name()));
        // Each round gives seven answers per terminal, all of which must be OK.
        QCOMPARE(results.size(), Rounds * 7);
        for (const QJsonObject &r : results) {
            QVERIFY2(str(r, "code") == QLatin1String("OK"), qPrintable(t->name() + QStringLiteral(": ") + show(r)));
            const QString op = str(r, "op");
            if (op == QLatin1String("open")) {
                drawn[QStringLiteral("OrdersMaster_ID")] << id(r, "master");
                numbers << id(r, "seq");
            } else if (op == QLatin1String("add")) {
                // One add answer can list several detail ids; each one is counted separately.
                for (const QJsonValue v : r.value(QStringLiteral("details")).toArray())
                    drawn[QStringLiteral("OrdersDetail_ID")] << qint64(v.toDouble());
            } else if (op == QLatin1String("send")) {
                drawn[QStringLiteral("RTP_ID")] << id(r, "queue");
            } else if (op == QLatin1String("void")) {
                for (const QJsonValue v : r.value(QStringLiteral("akv")).toArray())
                    drawn[QStringLiteral("AKV_ID")] << qint64(v.toDouble());
            } else if (op == QLatin1String("reopen")) {
                drawn[QStringLiteral("ROO_ID")] << id(r, "roo");
            }
        }
    }
    // 6 × 8 = 48 orders; with two lines each that is 96 detail ids.
    constexpr int Orders = Terminals * Rounds;
    const QHash<QString, int> expected = {{QStringLiteral("OrdersMaster_ID"), Orders},
                                          {QStringLiteral("OrdersDetail_ID"), 2 * Orders},
                                          {QStringLiteral("RTP_ID"), Orders},
                                          {QStringLiteral("AKV_ID"), Orders},
                                          {QStringLiteral("ROO_ID"), Orders},
                                          // split into two, reopened, settled again in one
                                          {QStringLiteral("Payment_ID"), 3 * Orders}};
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QList<qint64> ids = drawn.value(it.key());
        // No answer carries payment ids, so Payment_ID is checked only through its counter.
        if (it.key() != QLatin1String("Payment_ID")) {
            // As many distinct ids as expected, with the smallest at 1 and the largest at the
            // count, means the ids are exactly 1..N with no gaps and no repeats.
            QCOMPARE(QSet<qint64>(ids.begin(), ids.end()).size(), it.value());
            QCOMPARE(*std::min_element(ids.begin(), ids.end()), 1);
            QCOMPARE(*std::max_element(ids.begin(), ids.end()), it.value());
        }
        // A drawing lost between two terminals would leave the counter short.
        QCOMPARE(
            scalar(m_db,
                   QStringLiteral("SELECT Counter_Value FROM OutletsCounters WHERE Counter_Kind='%1'").arg(it.key()))
                .toInt(),
            it.value());
    }
    // Order numbers must also be unique across all 48 orders, including the ones after the wrap.
    QCOMPARE(QSet<qint64>(numbers.begin(), numbers.end()).size(), Orders);
    // Starting from 985, master 15 takes 985 + 15 = 1000; master 16 wraps to 1 and master 17 takes
    // 2.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT string_agg(Order_Seq::text, ',' ORDER BY Master_ID) FROM OrdersMaster "
                                         "WHERE Master_ID IN (15, 16, 17)"))
                 .toString(),
             QStringLiteral("1000,1,2"));
    // Only one payment row per order remains, even though the Payment_ID counter drew three per
    // order.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM OrdersPayments")).toInt(), Orders);
    // Passes the starting sequence value so the invariant check knows where the order numbers
    // began.
    QCOMPARE(violations(SequenceStart), QString());
}

// The take-over threshold lies between the 110 s row and the 121 s row, on either side of the two
// minutes.
void tst_Terminals::closingLockTakenOverAfterTwoMinutes_data()
{
    QTest::addColumn<qint64>("laterMs");
    QTest::addColumn<bool>("holderCrashed");
    QTest::addColumn<bool>("takenOver");
    QTest::newRow("a minute later") << qint64(60'000) << false << false;
    QTest::newRow("almost two minutes later") << qint64(110'000) << false << false;
    QTest::newRow("two minutes later") << qint64(121'000) << false << true;
    QTest::newRow("holder crashed, a minute later") << qint64(60'000) << true << false;
    QTest::newRow("holder crashed, two minutes later") << qint64(121'000) << true << true;
    QTest::newRow("holder crashed, an hour later") << qint64(3'600'000) << true << true;
}

// Comment above: only a two-minute-old lock can be taken over.
void tst_Terminals::closingLockTakenOverAfterTwoMinutes()
{
    // One cashier takes the closing lock; another terminal, whose database clock reads `laterMs` later,
    // gets the order only once the lock is 2 minutes old, whether the first terminal is still there or
    // went down holding it.
    QFETCH(qint64, laterMs);
    QFETCH(bool, holderCrashed);
    QFETCH(bool, takenOver);
    // A dine-in order, so the table must also be freed when it is settled.
    const qint64 order = closableOrder(TableId);
    const QString due =
        money(m_db, QStringLiteral("SELECT Value_Net FROM OrdersMaster WHERE Master_ID=%1").arg(order)).toString(3);
    // Reads "status|locker|count", where the count covers every row in OrdersPayments; that is
    // fine because only this order exists after the reset.
    auto lockState = [&] {
        return scalar(m_db,
                      QStringLiteral("SELECT Financial_Status || '|' || COALESCE(Closing_Locked_By, '') || '|' || "
                                     "(SELECT COUNT(*) FROM OrdersPayments) FROM OrdersMaster WHERE Master_ID=%1")
                          .arg(order))
            .toString();
    };
    // Lock time as HH:MM, in the same form it takes in the refusal text.
    auto lockTime = [&] {
        return scalar(m_db, QStringLiteral("SELECT to_char(Closing_Locked_At, 'HH24:MI') FROM OrdersMaster WHERE "
                                           "Master_ID=%1")
                                .arg(order))
            .toString();
    };
    // Sends one command and returns its single answer. On a timeout or a wrong number of answers
    // it returns code "none", which fails every comparison below while still printing readably.
    auto one = [](TerminalDriver &t, const QString &command) {
        t.send(command);
        bool complete = false;
        const QList<QJsonObject> r = t.results(60000, &complete);
        return complete && r.size() == 1 ? r.first() : QJsonObject{{QStringLiteral("code"), QStringLiteral("none")}};
    };
    auto outcomeOf = [](const QJsonObject &r) { return str(r, "code") + QStringLiteral(" | ") + str(r, "desc"); };

    TerminalDriver holder(QStringLiteral("Terminal A"));
    TerminalDriver other(QStringLiteral("Terminal B"));
    QString why;
    QVERIFY2(holder.start(m_tdb->params().database, {}, &why), qPrintable(why));
    // Only terminal B runs with its clock shifted by laterMs.
    QVERIFY2(
        other.start(m_tdb->params().database, {QStringLiteral("--clock-offset-ms"), QString::number(laterMs)}, &why),
        qPrintable(why));

    const QJsonObject locked = one(holder, QStringLiteral("lock %1").arg(order));
    QCOMPARE(outcomeOf(locked), QStringLiteral("OK | Everything is OK"));
    // The lock answer reports the status the order had before it was locked.
    QCOMPARE(str(locked, "previous"), QStringLiteral("Open"));
    const QString firstLock = lockTime();
    // Killing the process leaves its lock in the database, exactly as a terminal going down
    // mid-payment would.
    if (holderCrashed)
        holder.kill();
    QCOMPARE(lockState(), QStringLiteral("Locked for Closing|Terminal A|0"));

    const QJsonObject attempt = one(other, QStringLiteral("lock %1").arg(order));
    if (!takenOver) {
        const QString refused =
            QStringLiteral("Invalid | This order is locked for closing by Terminal A (since %1).").arg(firstLock);
        QCOMPARE(outcomeOf(attempt), refused);
        // Closing without the lock is refused with the same text as locking.
        QCOMPARE(outcomeOf(one(other, QStringLiteral("close %1 single").arg(order))), refused);
        QCOMPARE(lockState(), QStringLiteral("Locked for Closing|Terminal A|0"));
        // The lock holder can still finish, which leaves the order closed with one payment and no
        // locker.
        if (!holderCrashed) {
            QCOMPARE(outcomeOf(one(holder, QStringLiteral("close %1 single").arg(order))),
                     QStringLiteral("OK | Everything is OK"));
            QCOMPARE(lockState(), QStringLiteral("Closed||1"));
        }
    } else {
        QCOMPARE(outcomeOf(attempt), QStringLiteral("OK | Everything is OK"));
        QCOMPARE(str(attempt, "previous"), QStringLiteral("Open"));
        QCOMPARE(lockState(), QStringLiteral("Locked for Closing|Terminal B|0"));
        if (!holderCrashed) {
            // The first cashier comes back from the payment dialog: the lock is no longer theirs, and giving
            // it back changes nothing.
            QCOMPARE(
                outcomeOf(one(holder, QStringLiteral("close %1 single").arg(order))),
                QStringLiteral("Invalid | This order is locked for closing by Terminal B (since %1).").arg(lockTime()));
            // The old holder's release answers OK but leaves B's lock and the order untouched.
            QCOMPARE(outcomeOf(one(holder, QStringLiteral("release %1 Open").arg(order))),
                     QStringLiteral("OK | Everything is OK"));
            QCOMPARE(lockState(), QStringLiteral("Locked for Closing|Terminal B|0"));
        }
        QCOMPARE(outcomeOf(one(other, QStringLiteral("close %1 single").arg(order))),
                 QStringLiteral("OK | Everything is OK"));
        QCOMPARE(lockState(), QStringLiteral("Closed||1"));
        // The order ends closed by terminal B, and the payment sum equals the amount due read at
        // the start.
        QCOMPARE(scalar(m_db, QStringLiteral("SELECT Cashier_Name || '|' || (SELECT SUM(Amount) FROM OrdersPayments) "
                                             "FROM OrdersMaster WHERE Master_ID=%1")
                                  .arg(order))
                     .toString(),
                 QStringLiteral("Terminal B|%1").arg(due));
    }
    QCOMPARE(violations(), QString());
}

void tst_Terminals::discountWhileAnotherTerminalChangesTheLines_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("expected");
    // Totals read "items|Value_Grand|Discount|Value_After_Discount|Value_Net".
    QTest::addColumn<QString>("totals");
    const QString ok = QStringLiteral("OK | Everything is OK");
    // Two burgers of 11.625 each; the other terminal adds a third or voids one.
    QTest::newRow("item added meanwhile") << "add"
                                          << "5" << ok << "3|34.875|5.000|29.875|29.875";
    // Voiding one burger leaves 11.625, and 11.625 − 5 = 6.625.
    QTest::newRow("item voided meanwhile, discount still within") << "void"
                                                                  << "5" << ok << "1|11.625|5.000|6.625|6.625";
    // A discount of 20 is more than 11.625, so it is refused and the discount stays at 0.
    QTest::newRow("item voided meanwhile, discount now above the order")
        << "void"
        << "20" << QStringLiteral("Invalid | The discount exceeds the current order value.")
        << "1|11.625|0.000|11.625|11.625";
}

void tst_Terminals::discountWhileAnotherTerminalChangesTheLines()
{
    // A cashier applies a discount while a waiter on another terminal is adding or voiding a line of the
    // same order: the discount waits for the waiter's change and is worked out on the lines as they are
    // once it is committed, so the amount due always follows the lines.
    QFETCH(QString, change);
    QFETCH(QString, discount);
    QFETCH(QString, expected);
    QFETCH(QString, totals);
    const qint64 order = closableOrder(0);
    // After the reset, the only lines in OrdersDetails are the two of this order, so the smallest
    // Detail_ID is its first line.
    const qint64 firstLine = scalar(m_db, QStringLiteral("SELECT MIN(Detail_ID) FROM OrdersDetails")).toLongLong();
    TerminalDriver cashier(QStringLiteral("Terminal A"));
    QString why;
    QVERIFY2(cashier.start(m_tdb->params().database, {}, &why), qPrintable(why));

    // The waiter's terminal, halfway through its change: lines written, transaction still open.
    TSharedOrderFunctionsHelper waiter;
    waiter.setConnection(m_holder);
    waiter.setContext(context());
    QVERIFY(DbBeginTransaction(m_holder).isEmpty());
    if (change == QLatin1String("add")) {
        TOrderItemInput item;
        item.ItemID = 501;
        item.CategoryID = 21;
        item.NamePL = QStringLiteral("Burger");
        item.Quantity = 1;
        item.DisplayedPrice = item.SelectedPrice = item.BasePrice = m("10.125");
        item.AddOnsPrice = m("1.5");
        TOrderItemAddInfo added;
        // Only the first two characters are compared: the code must be OK, whatever the
        // description says.
        QCOMPARE(outcome(waiter.AddItemInTransaction(m_holder, order, item, added)).left(2), QStringLiteral("OK"));
    } else {
        TOrderVoidInfo voided;
        QCOMPARE(outcome(waiter.VoidItemInTransaction(m_holder, order, firstLine, QStringLiteral("Manager One"),
                                                      QStringLiteral("Wrong item"), voided))
                     .left(2),
                 QStringLiteral("OK"));
    }
    // Sent while the waiter's transaction is still open, so the discount has to wait for it.
    cashier.send(QStringLiteral("discount %1 %2").arg(order).arg(discount));
    const bool queued = waitForQueuedTerminals(1);
    // Committed before QVERIFY, so a failed wait cannot leave the transaction open.
    QVERIFY(DbCommitTransaction(m_holder).isEmpty());
    QVERIFY(queued);
    bool complete = false;
    const QList<QJsonObject> results = cashier.results(60000, &complete);
    QVERIFY(complete && results.size() == 1);
    QCOMPARE(str(results.first(), "code") + QStringLiteral(" | ") + str(results.first(), "desc"), expected);
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT concat_ws('|', Order_ItemsQty, Value_Grand, Discount, "
                                         "Value_After_Discount, Value_Net) FROM OrdersMaster WHERE Master_ID=%1")
                              .arg(order))
                 .toString(),
             totals);
    QCOMPARE(violations(), QString());
}

void tst_Terminals::forceClosedTwiceFromTwoTerminals()
{
    // Two terminals both list an empty dine-in order. The first force-closes it and a new party is seated
    // at the table; the second, its list not yet refreshed, force-closes the same order again. The table
    // stays with the new party.
    TOrderOpenInput in;
    in.OrderKind = 1;
    in.TableID = TableId;
    in.PersonsCount = 2;
    TOrderOpenInfo empty;
    QCOMPARE(outcome(m_engine->OpenNewOrder(in, empty)), QStringLiteral("OK | Everything is OK"));
    auto all = terminals(2);
    auto one = [](TerminalDriver &t, const QString &command) {
        t.send(command);
        bool complete = false;
        const QList<QJsonObject> r = t.results(60000, &complete);
        return complete && r.size() == 1 ? str(r.first(), "code") + QStringLiteral(" | ") + str(r.first(), "desc")
                                         : QStringLiteral("no answer");
    };
    const QString ok = QStringLiteral("OK | Everything is OK");
    // The first terminal force-closes the empty order, which frees the table.
    QCOMPARE(one(*all[0], QStringLiteral("forceclose %1").arg(empty.MasterID)), ok);
    // The same terminal seats a new party of 4 at the freed table.
    QCOMPARE(one(*all[0], QStringLiteral("open-tables 4 %1").arg(TableId)), ok);
    // The repeated force close of the stale order id still answers OK.
    QCOMPARE(one(*all[1], QStringLiteral("forceclose %1").arg(empty.MasterID)), ok);
    // Expected result: order 1 closed as Forced Closed, order 2 open and Pending, and the table
    // still marked occupied (1).
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT string_agg(Master_ID || ':' || Financial_Status || ':' || "
                                         "Kitchen_Status, ',' ORDER BY Master_ID) || '|' || (SELECT isOccupied FROM "
                                         "DinnerTables WHERE DT_ID=%1) FROM OrdersMaster")
                              .arg(TableId))
                 .toString(),
             QStringLiteral("1:Closed:Forced Closed,2:Open:Pending|1"));
    QCOMPARE(violations(), QString());
}

// Runs the tests without creating a GUI application.
QTEST_GUILESS_MAIN(tst_Terminals)
#include "tst_terminals.moc"
