// One terminal of the test outlet in a process of its own, for the tests that run several terminals at
// once and kill them: its own connections (one for the engine, one for what its screens read) and its
// own engine, driven either by commands on standard input or by a seeded loop of mixed operations that
// runs until it is killed. Every result is one JSON line on standard output, flushed at once, so that a
// killed terminal has told everything it finished. After each success the terminal reads the order back
// on its other connection and reports {"op":"audit","code":"Mismatch"} when the change is not there
// (--no-audit when other terminals may change the same order in between).
//
//   order_terminal_driver --database NAME --terminal NAME [--clock-offset-ms N] [--printing OPTION]
//                         [--mixed SEED [--iterations N]] [--no-audit]
//
// The server comes from the PELVORO_TEST_PG* environment of the tests (the password only from there).
// The engine's connection carries the application name "pelvoro-driver-<terminal>-engine", so a test
// can find its server process.
//
// Commands (each answered by its result lines and then {"op":"done"}):
//   open-tables PERSONS TABLE...      open a dine-in order on each table in turn
//   open-takeaway
//   add MASTER QTY                    a burger with two add-ons, QTY units
//   send MASTER
//   discount MASTER AMOUNT
//   forceclose MASTER
//   lock MASTER                       AcquireClosingLock
//   release MASTER STATUS
//   close MASTER single|split         CloseOrder alone, for the amount the order shows now
//   settle lock|nolock single|split MASTER...   the cashier's whole settlement of each order in turn
//   draw ROUNDS                       a round draws from every counter: open, add 2, send, void one,
//                                     settle split, reopen settled, settle single
//   quit
#include "orders/SharedOrderFunctionsHelperUnit.h"
#include "support/OrderTestOutlet.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTextStream>
#include <cstdio>
#include <iterator>

using namespace OrderTestOutlet;

namespace {

// Builds the filter that limits a query to the test outlet's customer, restaurant and outlet. With
// an alias each column is qualified: tenant("od") gives "od.Customer_ID=… AND od.Restaurant_ID=…
// AND od.Outlet_ID=…". With no alias the names stay bare, which also works inside a query that
// aliases OrdersMaster as om.
QString tenant(const QString &alias = QString())
{
    const QString p = alias.isEmpty() ? QString() : alias + u'.';
    return QStringLiteral("%1Customer_ID=%2 AND %1Restaurant_ID=%3 AND %1Outlet_ID=%4")
        .arg(p)
        .arg(CustomerId)
        .arg(RestaurantId)
        .arg(OutletId);
}

void emitLine(const QJsonObject &object)
{
    // Compact JSON keeps the whole object on one line, and the newline ends it, so a reader that
    // takes one line at a time gets exactly one object.
    const QByteArray line = QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    // Flushed after every line, so that output is already written out when SIGKILL ends the
    // process.
    std::fflush(stdout);
}

// Every engine result is reported with the same four keys: op, master, code and desc. Callers add
// their own keys to the object before they emit it.
QJsonObject resultLine(const QString &op, qint64 master, const TOrderFunctionResult &r)
{
    return {{QStringLiteral("op"), op},
            {QStringLiteral("master"), master},
            {QStringLiteral("code"), r.Code},
            {QStringLiteral("desc"), r.Desc}};
}

QJsonArray idArray(const QList<qint64> &ids)
{
    QJsonArray a;
    for (qint64 id : ids)
        a.append(id);
    return a;
}

// Opens a named PostgreSQL connection from the PELVORO_TEST_PG* environment. On failure it writes
// the driver's error text into *error and still returns the handle, so callers must check the
// error string rather than the return value.
QSqlDatabase openConnection(const QString &name, const QString &database, const QString &applicationName,
                            QString *error)
{
    const auto env = QProcessEnvironment::systemEnvironment();
    // Each connection name ("engine", "screen") registers its own connection. The engine's writes
    // and the screen's reads therefore never share a session.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(env.value(QStringLiteral("PELVORO_TEST_PGHOST")));
    // The port falls back to 5432 when the environment does not set one.
    db.setPort(env.value(QStringLiteral("PELVORO_TEST_PGPORT"), QStringLiteral("5432")).toInt());
    db.setUserName(env.value(QStringLiteral("PELVORO_TEST_PGUSER")));
    db.setPassword(env.value(QStringLiteral("PELVORO_TEST_PGPASSWORD")));
    db.setDatabaseName(database);
    // The driver passes the options on unquoted, so the name carries no blanks.
    db.setConnectOptions(QStringLiteral("connect_timeout=10;application_name=%1").arg(applicationName));
    // HighPrecision makes Qt return numeric columns as strings instead of doubles, so
    // TMoney::fromVariant gets the exact decimal.
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    if (!db.open())
        *error = db.lastError().text();
    return db;
}

// One menu entry, written as text that item() parses into money and percentage values.
struct MenuItem {
    const char *name;
    const char *nameSL;
    const char *price;
    const char *promotion; // nullptr: no promotion
    const char *selectiveTax;
    const char *cost;
};

// Prices with odd decimals and selective taxes, so that rounding meets every sum.
const MenuItem Menu[] = {
    {"Burger", "برجر", "10", nullptr, "0", "3.5"},      {"Juice", "عصير", "4.25", nullptr, "50", "1.1"},
    {"Shisha", "شيشة", "7.333", nullptr, "10", "2.05"}, {"Salad", "سلطة", "6", "4.995", "0", "1.7"},
    {"Coffee", "قهوة", "2.9995", nullptr, "0", "0.4"},
};

TOrderItemInput item(const MenuItem &m)
{
    TOrderItemInput i;
    // The pointer difference is the entry's index in Menu, so m must be an element of Menu. Burger
    // becomes 500, Juice 501 and so on up to Coffee at 504.
    i.ItemID = 500 + qint64(&m - Menu);
    i.CategoryID = 21;
    i.RevenueAccount = 4100;
    i.ExpensesAccount = 5100;
    i.CategoryKind = QStringLiteral("Food");
    i.NamePL = QString::fromUtf8(m.name);
    i.NameSL = QString::fromUtf8(m.nameSL);
    // The test items have no recipe, no raw item and no cost policy.
    i.RecipeIDIsNull = i.RawItemIDIsNull = i.CostPolicyIsNull = true;
    i.Quantity = 1;
    // One parsed price fills the displayed, selected and base price alike. mixed() later raises
    // only SelectedPrice when it wants an open price.
    i.DisplayedPrice = i.SelectedPrice = i.BasePrice = *TMoney::parse(QString::fromLatin1(m.price));
    // Only Salad carries a promotion, so only its items are sent with ActivePromotion set.
    if (m.promotion) {
        i.PromotionPrice = *TMoney::parse(QString::fromLatin1(m.promotion));
        i.ActivePromotion = true;
    }
    i.SelectiveTaxPercentage = *TPercentage::parse(QString::fromLatin1(m.selectiveTax));
    i.UnitCost = *TMoney::parse(QString::fromLatin1(m.cost));
    return i;
}

// The usual burger with two add-ons.
TOrderItemInput burger(int quantity)
{
    // Built on Menu[0], so it keeps ItemID 500 and the burger's price and cost.
    TOrderItemInput i = item(Menu[0]);
    i.Quantity = quantity;
    // Add-on ids and names are given with a trailing separator after each one: "11,12," and
    // "Cheese#Bacon#".
    i.AddOnsIDs = QStringLiteral("11,12,");
    i.AddOnsNamesPL = QStringLiteral("Cheese#Bacon#");
    i.AddOnsNamesSL = QStringLiteral("جبن#لحم مقدد#");
    i.AddOnsPrice = *TMoney::parse(u"2.5");
    return i;
}

// One terminal: its own engine writes through engineDb, and every check and every list it picks
// orders from is read through the separate screen connection.
class Terminal
{
public:
    Terminal(const QString &name, QSqlDatabase engineDb, QSqlDatabase screenDb) : m_name(name), m_screen(screenDb)
    {
        // The outlet's context is copied once. Only the waiter name is replaced, by the terminal's
        // own name, which the open audit later expects in Waiter_Name.
        m_context = context();
        m_context.LoggedIn_Waiter_Name = name;
        m_engine.setConnection(engineDb);
        // The provider hands the engine a copy of m_context on each call. Changes made later, such
        // as setPrinting or mixed() choosing a printing option before a send, reach every engine
        // call that follows.
        m_engine.setContextProvider([this] { return m_context; });
    }

    void setClockOffset(qint64 ms) { m_engine.setDatabaseClockOffset(ms); }
    void setPrinting(const QString &option) { m_context.PrintingOptions = option; }
    // Whether a success is checked from the other connection; pointless while other terminals may change
    // the same order between the commit and the check.
    void setAudit(bool on) { m_audit = on; }

    bool command(const QString &line);
    void mixed(quint64 seed, qint64 iterations);

private:
    struct Settlement {
        QString step;
        TOrderFunctionResult result;
    };

    QSqlQuery read(const QString &sql);
    QList<qint64> column(const QString &sql);
    TMoney amountDue(qint64 master);
    TOrderClosureInput closure(qint64 master, bool split);
    Settlement settle(qint64 master, bool lock, bool split);
    void emitSettlement(qint64 master, const Settlement &s);

    TOrderFunctionResult open(const TOrderOpenInput &input, qint64 table, qint64 *master = nullptr);
    TOrderFunctionResult add(qint64 master, const TOrderItemInput &input, QList<qint64> *details = nullptr);
    TOrderFunctionResult send(qint64 master);
    TOrderFunctionResult voidLine(qint64 master, qint64 detail, bool all, QList<qint64> *audits = nullptr);
    TOrderFunctionResult reopen(qint64 master, qint64 *log = nullptr);
    void draw(int rounds);

    // After a success: what another connection must now see.
    void audit(const QString &op, qint64 master, const QString &mismatch);
    QString expectOrder(qint64 master, const QString &columns, const QString &expected);

    QString m_name;
    QSqlDatabase m_screen;
    TOrderEngineContext m_context;
    TSharedOrderFunctionsHelper m_engine;
    QRandomGenerator m_rng;
    bool m_audit = true;
};

// Runs a forward-only read on the screen connection. A failed query emits a "read" Error line with
// the SQL and is still returned. Its next() then yields nothing, so callers see an empty result.
QSqlQuery Terminal::read(const QString &sql)
{
    QSqlQuery q(m_screen);
    q.setForwardOnly(true);
    if (!q.exec(sql)) {
        emitLine({{QStringLiteral("op"), QStringLiteral("read")},
                  {QStringLiteral("code"), QStringLiteral("Error")},
                  {QStringLiteral("desc"), q.lastError().text() + QStringLiteral(" in ") + sql}});
    }
    return q;
}

QList<qint64> Terminal::column(const QString &sql)
{
    QList<qint64> out;
    QSqlQuery q = read(sql);
    // Only the first column is taken, as a 64-bit id. A failed read gives an empty list.
    while (q.next())
        out << q.value(0).toLongLong();
    return out;
}

TMoney Terminal::amountDue(qint64 master)
{
    // The amount due is the net value plus tips, with missing tips counted as 0. When no row comes
    // back, a default TMoney is returned.
    QSqlQuery q = read(QStringLiteral("SELECT Value_Net + COALESCE(Order_Tips, 0) FROM OrdersMaster "
                                      "WHERE %1 AND Master_ID=%2")
                           .arg(tenant())
                           .arg(master));
    return q.next() ? TMoney::fromVariant(q.value(0)) : TMoney();
}

// What the payment dialogs hand over: the amount the order shows, in one payment or two.
TOrderClosureInput Terminal::closure(qint64 master, bool split)
{
    TOrderClosureInput in;
    in.ExpectedTotal = amountDue(master);
    const TOrderClosurePayment cash{QStringLiteral("Cash"), QStringLiteral("Cash Box"), 5, in.ExpectedTotal};
    // A split is made only for a positive total. A zero total, or an order that is not found, is
    // closed as a single payment.
    if (split && in.ExpectedTotal > TMoney()) {
        in.Kind = TOrderClosureKind::ockSplit;
        // The cash half is rounded down to a multiple of 10 raw units, and the card takes the
        // rest. For raw 12345: 12345/20 = 617, times 10 = 6170 cash, and 6175 card, which together
        // give exactly the total.
        const TMoney half = TMoney::fromRaw(in.ExpectedTotal.raw() / 20 * 10);
        in.Payments = {{QStringLiteral("Cash"), QStringLiteral("Cash Box"), 5, half},
                       {QStringLiteral("Card"), QStringLiteral("Visa"), 7, in.ExpectedTotal - half}};
    } else {
        in.Kind = TOrderClosureKind::ockSingle;
        // The customer hands over exactly the amount due.
        in.CustomerCash = in.ExpectedTotal;
        in.Payments = {cash};
    }
    return in;
}

// The cashier's whole settlement. With lock it first validates, then takes the closing lock, then
// closes. The step that stopped it is reported as "validate", "lock" or "close".
Terminal::Settlement Terminal::settle(qint64 master, bool lock, bool split)
{
    // This status is passed to AcquireClosingLock, and the same variable is handed back to
    // ReleaseClosingLock if the close fails.
    QString previous = QStringLiteral("Open");
    if (lock) {
        TOrderFunctionResult r = m_engine.ValidateOrderCanClose(master);
        if (!r.isOk())
            return {QStringLiteral("validate"), r};
        r = m_engine.AcquireClosingLock(master, previous);
        if (!r.isOk())
            return {QStringLiteral("lock"), r};
    }
    TOrderClosureInfo info;
    // The closure reads the amount due only now, after the lock is taken, so it matches what the
    // order shows at that moment.
    const TOrderFunctionResult r = m_engine.CloseOrder(master, closure(master, split), info);
    // A failed close under our own lock gives the lock back. Only a release that fails is
    // reported; a successful release prints nothing. Without lock, as for the close command,
    // nothing is released.
    if (!r.isOk() && lock) {
        const TOrderFunctionResult released = m_engine.ReleaseClosingLock(master, previous);
        if (!released.isOk())
            emitLine(resultLine(QStringLiteral("release"), master, released));
    }
    return {QStringLiteral("close"), r};
}

void Terminal::emitSettlement(qint64 master, const Settlement &s)
{
    QJsonObject line = resultLine(QStringLiteral("settle"), master, s.result);
    line.insert(QStringLiteral("step"), s.step);
    emitLine(line);
    // A successful settlement must show up on the other connection as Closed, with at least one
    // payment. The payments must add up to the net value plus tips; in PostgreSQL the boolean is
    // concatenated as the text "true".
    if (s.result.isOk()) {
        audit(QStringLiteral("settle"), master,
              expectOrder(master,
                          QStringLiteral("om.Financial_Status || '|' || (SELECT COUNT(*) > 0 AND SUM(Amount) = "
                                         "om.Value_Net + COALESCE(om.Order_Tips, 0) FROM OrdersPayments p WHERE "
                                         "p.Customer_ID=om.Customer_ID AND p.Restaurant_ID=om.Restaurant_ID AND "
                                         "p.Outlet_ID=om.Outlet_ID AND p.Master_ID=om.Master_ID)"),
                          QStringLiteral("Closed|true")));
    }
}

// Returns an empty string when the screen connection sees exactly the expected text, and a
// description of the difference otherwise. "<no order>" stands for a missing row or a failed read.
QString Terminal::expectOrder(qint64 master, const QString &columns, const QString &expected)
{
    QSqlQuery q = read(QStringLiteral("SELECT %1 FROM OrdersMaster om WHERE %2 AND om.Master_ID=%3")
                           .arg(columns, tenant(QStringLiteral("om")))
                           .arg(master));
    const QString seen = q.next() ? q.value(0).toString() : QStringLiteral("<no order>");
    return seen == expected ? QString() : QStringLiteral("expected %1, another connection sees %2").arg(expected, seen);
}

void Terminal::audit(const QString &op, qint64 master, const QString &mismatch)
{
    // Silent when the order matched, and also when --no-audit turned auditing off.
    if (mismatch.isEmpty() || !m_audit)
        return;
    emitLine({{QStringLiteral("op"), QStringLiteral("audit")},
              {QStringLiteral("of"), op},
              {QStringLiteral("master"), master},
              {QStringLiteral("code"), QStringLiteral("Mismatch")},
              {QStringLiteral("desc"), mismatch}});
}

TOrderFunctionResult Terminal::open(const TOrderOpenInput &input, qint64 table, qint64 *master)
{
    TOrderOpenInfo info;
    const TOrderFunctionResult r = m_engine.OpenNewOrder(input, info);
    // The open line is emitted even on failure, with whatever MasterID and sequence the info
    // holds.
    QJsonObject line = resultLine(QStringLiteral("open"), info.MasterID, r);
    line.insert(QStringLiteral("table"), table);
    line.insert(QStringLiteral("kind"), input.OrderKind);
    line.insert(QStringLiteral("seq"), info.OrderSequence);
    emitLine(line);
    if (r.isOk()) {
        // The audit expects "Open|<terminal name>|<table>". For takeaway, draw() and open-takeaway
        // pass table 0, so DT_ID must read 0.
        audit(QStringLiteral("open"), info.MasterID,
              expectOrder(info.MasterID, QStringLiteral("Financial_Status || '|' || Waiter_Name || '|' || DT_ID"),
                          QStringLiteral("Open|%1|%2").arg(m_name).arg(table)));
        // *master is set only on success, so draw() can skip a round whose open failed.
        if (master)
            *master = info.MasterID;
    }
    return r;
}

TOrderFunctionResult Terminal::add(qint64 master, const TOrderItemInput &input, QList<qint64> *details)
{
    TOrderItemAddInfo info;
    const TOrderFunctionResult r = m_engine.AddItem(master, input, info);
    QJsonObject line = resultLine(QStringLiteral("add"), master, r);
    line.insert(QStringLiteral("details"), idArray(info.DetailIDs));
    emitLine(line);
    if (r.isOk()) {
        QStringList ids;
        for (qint64 id : std::as_const(info.DetailIDs))
            ids << QString::number(id);
        // Counts how many of the returned detail ids the other connection sees under this order.
        // The count must equal the number of ids returned.
        audit(
            QStringLiteral("add"), master,
            expectOrder(master,
                        QStringLiteral("(SELECT COUNT(*) FROM OrdersDetails od WHERE %1 AND od.Master_ID=om.Master_ID "
                                       "AND od.Detail_ID IN (%2))")
                            .arg(tenant(QStringLiteral("od")), ids.join(u',')),
                        QString::number(ids.size())));
        if (details)
            *details = info.DetailIDs;
    }
    return r;
}

TOrderFunctionResult Terminal::send(qint64 master)
{
    TOrderKitchenSendInfo info;
    const TOrderFunctionResult r = m_engine.SendToKitchen(master, info);
    QJsonObject line = resultLine(QStringLiteral("send"), master, r);
    line.insert(QStringLiteral("queue"), info.QueueID);
    line.insert(QStringLiteral("sent"), info.SentCount);
    emitLine(line);
    if (r.isOk()) {
        // After a successful send, no line of the order may still be unsent.
        audit(
            QStringLiteral("send"), master,
            expectOrder(master,
                        QStringLiteral("(SELECT COUNT(*) FROM OrdersDetails od WHERE %1 AND od.Master_ID=om.Master_ID "
                                       "AND od.isSent=0)")
                            .arg(tenant(QStringLiteral("od"))),
                        QStringLiteral("0")));
    }
    return r;
}

TOrderFunctionResult Terminal::voidLine(qint64 master, qint64 detail, bool all, QList<qint64> *audits)
{
    bool approval = false;
    // Asks first whether the void needs a manager's approval. Only then does it supply a manager
    // name and reason; otherwise both are empty.
    TOrderFunctionResult r = m_engine.GetVoidRequirements(master, detail, all, approval);
    TOrderVoidInfo info;
    if (r.isOk()) {
        const QString by = approval ? QStringLiteral("Manager One") : QString();
        const QString reason = approval ? QStringLiteral("Guest changed mind") : QString();
        r = all ? m_engine.VoidAllItems(master, by, reason, info) : m_engine.VoidItem(master, detail, by, reason, info);
    }
    QList<qint64> akv;
    // Collects the void audit ids of the voided lines, counting only positive ones. The list is
    // empty when the void did not run.
    for (const TVoidItem &v : std::as_const(info.Items)) {
        if (v.AKV_ID > 0)
            akv << v.AKV_ID;
    }
    QJsonObject line = resultLine(QStringLiteral("void"), master, r);
    line.insert(QStringLiteral("akv"), idArray(akv));
    line.insert(QStringLiteral("all"), all);
    emitLine(line);
    if (r.isOk()) {
        // The voided line has to be gone from OrdersDetails. For a void of all lines the TRUE term
        // makes the check require that no line of the order is left at all.
        audit(
            QStringLiteral("void"), master,
            expectOrder(master,
                        QStringLiteral("(SELECT COUNT(*) FROM OrdersDetails od WHERE %1 AND od.Master_ID=om.Master_ID "
                                       "AND (%2 OR od.Detail_ID=%3))")
                            .arg(tenant(QStringLiteral("od")), all ? QStringLiteral("TRUE") : QStringLiteral("FALSE"))
                            .arg(detail),
                        QStringLiteral("0")));
        if (audits)
            *audits = akv;
    }
    return r;
}

TOrderFunctionResult Terminal::reopen(qint64 master, qint64 *log)
{
    TOrderReopenInfo info;
    const TOrderFunctionResult r =
        m_engine.ReopenSettledOrder(master, QStringLiteral("Manager One"), QStringLiteral("Wrong payment"), info);
    QJsonObject line = resultLine(QStringLiteral("reopen"), master, r);
    line.insert(QStringLiteral("roo"), info.ReopenLogID);
    emitLine(line);
    if (r.isOk()) {
        // A reopened order must read "Open|0|1": open again, with no payments left, and exactly
        // one reopen log row with the returned ROO_ID.
        audit(QStringLiteral("reopen"), master,
              expectOrder(master,
                          QStringLiteral("om.Financial_Status || '|' || (SELECT COUNT(*) FROM OrdersPayments p WHERE "
                                         "%1 AND p.Master_ID=om.Master_ID) || '|' || (SELECT COUNT(*) FROM "
                                         "ReOpenedOrders r WHERE %2 AND r.Master_ID=om.Master_ID AND r.ROO_ID=%3)")
                              .arg(tenant(QStringLiteral("p")), tenant(QStringLiteral("r")))
                              .arg(info.ReopenLogID),
                          QStringLiteral("Open|0|1")));
        if (log)
            *log = info.ReopenLogID;
    }
    return r;
}

// Each round runs open, add 2 burgers, send, void the first line, split settlement, reopen, and
// single settlement. Every step reports its own line. A failed step skips the rest of that round,
// and the loop goes on to the next round.
void Terminal::draw(int rounds)
{
    TOrderOpenInput takeaway;
    takeaway.OrderKind = 2;
    for (int i = 0; i < rounds; ++i) {
        qint64 master = 0;
        if (!open(takeaway, 0, &master).isOk())
            continue;
        QList<qint64> details;
        if (!add(master, burger(2), &details).isOk() || !send(master).isOk())
            continue;
        // Voids the first detail id that the add returned.
        if (!voidLine(master, details.first(), false).isOk())
            continue;
        emitSettlement(master, settle(master, true, true));
        if (!reopen(master).isOk())
            continue;
        emitSettlement(master, settle(master, true, false));
    }
}

bool Terminal::command(const QString &line)
{
    // Words are split on spaces, and repeated spaces are ignored. A blank line prints nothing, not
    // even "done", and keeps the loop running.
    const QStringList a = line.split(u' ', Qt::SkipEmptyParts);
    if (a.isEmpty())
        return true;
    const QString &cmd = a.first();
    // A missing or non-numeric word gives 0. QStringList::value returns an empty string past the
    // end, and that converts to 0.
    auto id = [&](int i) { return a.value(i).toLongLong(); };
    // quit ends the loop before any "done" line is printed.
    if (cmd == QLatin1String("quit"))
        return false;
    if (cmd == QLatin1String("open-tables")) {
        // Word 1 is the persons count and every word from 2 on is a table. For example
        // "open-tables 4 3 7" opens tables 3 and 7 for 4 persons each, one after the other.
        for (int i = 2; i < a.size(); ++i) {
            const qint64 table = id(i);
            TOrderOpenInput in;
            in.OrderKind = 1;
            in.TableID = table;
            in.PersonsCount = int(id(1));
            in.TableSectionName = QStringLiteral("Hall");
            in.TableName = QStringLiteral("T%1").arg(table);
            open(in, table);
        }
    } else if (cmd == QLatin1String("open-takeaway")) {
        TOrderOpenInput in;
        in.OrderKind = 2;
        open(in, 0);
    } else if (cmd == QLatin1String("add")) {
        add(id(1), burger(int(id(2))));
    } else if (cmd == QLatin1String("send")) {
        send(id(1));
    } else if (cmd == QLatin1String("forceclose")) {
        // In command mode forceclose, discount, lock and release print their result but run no
        // audit.
        emitLine(resultLine(QStringLiteral("forceclose"), id(1), m_engine.ForceCloseOrder(id(1))));
    } else if (cmd == QLatin1String("discount")) {
        // An amount that does not parse becomes a zero discount.
        const TOrderFunctionResult r = m_engine.ApplyDiscount(id(1), TMoney::parse(a.value(2)).value_or(TMoney()),
                                                              QStringLiteral("Regular guest"));
        emitLine(resultLine(QStringLiteral("discount"), id(1), r));
    } else if (cmd == QLatin1String("lock")) {
        QString previous;
        const TOrderFunctionResult r = m_engine.AcquireClosingLock(id(1), previous);
        QJsonObject out = resultLine(QStringLiteral("lock"), id(1), r);
        out.insert(QStringLiteral("previous"), previous);
        emitLine(out);
    } else if (cmd == QLatin1String("release")) {
        // STATUS is the third word, and it is empty when the word is missing.
        emitLine(resultLine(QStringLiteral("release"), id(1), m_engine.ReleaseClosingLock(id(1), a.value(2))));
    } else if (cmd == QLatin1String("close")) {
        // close is a settlement without the lock: no validation and no lock, only CloseOrder.
        emitSettlement(id(1), settle(id(1), false, a.value(2) == QLatin1String("split")));
    } else if (cmd == QLatin1String("settle")) {
        const bool lock = a.value(1) == QLatin1String("lock");
        const bool split = a.value(2) == QLatin1String("split");
        for (int i = 3; i < a.size(); ++i)
            emitSettlement(id(i), settle(id(i), lock, split));
    } else if (cmd == QLatin1String("draw")) {
        draw(int(id(1)));
    } else {
        // An unknown command is answered with an Error line that carries the command's name as op,
        // and then with "done" like every other command.
        emitLine({{QStringLiteral("op"), cmd},
                  {QStringLiteral("code"), QStringLiteral("Error")},
                  {QStringLiteral("desc"), QStringLiteral("unknown command")}});
    }
    // The done line names the command, so a reader can match it to what it sent.
    emitLine({{QStringLiteral("op"), QStringLiteral("done")}, {QStringLiteral("cmd"), cmd}});
    return true;
}

// A waiter and a cashier at work: every operation the terminal offers, on orders picked at random from
// what the screens list, each followed by a check from the other connection that a success is there.
void Terminal::mixed(quint64 seed, qint64 iterations)
{
    // The 64-bit seed is folded into 32 bits by XOR-ing its two halves, so the same seed always
    // replays the same choices.
    m_rng.seed(quint32(seed) ^ quint32(seed >> 32));
    // %1 takes the tenant filter and %2 an extra condition; an empty string lists every open
    // order.
    const QString openOrders = QStringLiteral("SELECT Master_ID FROM OrdersMaster om WHERE %1 AND "
                                              "om.Financial_Status='Open' %2 ORDER BY Master_ID");
    const QString hasLines = QStringLiteral("AND EXISTS (SELECT 1 FROM OrdersDetails od WHERE %1 AND "
                                            "od.Master_ID=om.Master_ID)")
                                 .arg(tenant(QStringLiteral("od")));
    // Picks an id at random. An empty list gives 0, and every caller treats 0 as "nothing to do".
    auto pick = [this](const QList<qint64> &ids) { return ids.isEmpty() ? 0 : ids.at(m_rng.bounded(int(ids.size()))); };
    const QStringList printing = {PrintingOption::ReceiptPrinter, PrintingOption::KitchenPrinters,
                                  PrintingOption::MixMode, PrintingOption::KitchenTablets};

    // An iterations count of 0 or less runs the loop until the process is killed.
    for (qint64 n = 0; iterations <= 0 || n < iterations; ++n) {
        // The roll chooses the operation by band: under 14 open, 14–41 add, 42–53 send, 54–61
        // void, 62–66 discount, 67–70 tips, 71–87 settle, 88–92 reopen, 93–95 force close, and
        // 96–99 move.
        const int roll = m_rng.bounded(100);
        if (roll < 14) {
            const qint64 unsettled = column(QStringLiteral("SELECT COUNT(*) FROM OrdersMaster WHERE %1 AND "
                                                           "Financial_Status <> 'Closed'")
                                                .arg(tenant()))
                                         .value(0);
            // New orders stop once ten orders are not closed. The same roll is used for nothing
            // else in that case; the step is simply skipped. A failed count reads as 0.
            if (unsettled >= 10)
                continue;
            const QList<qint64> free = column(QStringLiteral("SELECT DT_ID FROM DinnerTables WHERE %1 AND "
                                                             "isOccupied=0 ORDER BY DT_ID")
                                                  .arg(tenant()));
            TOrderOpenInput in;
            // Rolls 0–5 open a dine-in order on a free table, 6–7 a takeaway, and 8–9 a delivery.
            // When no table is free, rolls 0–7 all give a takeaway.
            const int kind = m_rng.bounded(10);
            if (kind < 6 && !free.isEmpty()) {
                in.OrderKind = 1;
                in.TableID = pick(free);
                in.PersonsCount = 1 + m_rng.bounded(6);
                in.TableSectionName = QStringLiteral("Hall");
                in.TableName = QStringLiteral("T%1").arg(in.TableID);
            } else if (kind < 8) {
                in.OrderKind = 2;
                in.CustomerName = QStringLiteral("Guest %1").arg(n);
            } else {
                in.OrderKind = 3;
                in.AddressID = 1 + m_rng.bounded(50);
                // Delivery charges run from 0 to 9750 raw units in steps of 250.
                in.DeliveryCharges = TMoney::fromRaw(m_rng.bounded(40) * 250);
                in.CustomerName = QStringLiteral("Guest %1").arg(n);
                // The number is not padded: n = 1234 appends 234, and n = 7 appends 7.
                in.CustomerMobile = QStringLiteral("0500000%1").arg(n % 1000);
            }
            // The table reported, and expected by the open audit, is whatever in.TableID holds for
            // the chosen kind.
            open(in, in.TableID);
        } else if (roll < 42) {
            const qint64 master = pick(column(openOrders.arg(tenant(), QString())));
            if (!master)
                continue;
            const MenuItem &m = Menu[m_rng.bounded(int(std::size(Menu)))];
            // One add in three is a burger with add-ons rather than the randomly drawn entry.
            // Either way the quantity is then re-rolled to 1–3.
            TOrderItemInput in = m_rng.bounded(3) == 0 ? burger(1) : item(m);
            in.Quantity = 1 + m_rng.bounded(3);
            // One item in twelve is complimentary, and one in eight gets a selected price 5 raw
            // units above the displayed one.
            in.Complimentary = m_rng.bounded(12) == 0;
            if (m_rng.bounded(8) == 0)
                in.SelectedPrice = in.DisplayedPrice + TMoney::fromRaw(5); // an open price
            in.SeatNumber = m_rng.bounded(4);
            add(master, in);
        } else if (roll < 54) {
            const qint64 master = pick(column(
                openOrders.arg(tenant(), QStringLiteral("AND EXISTS (SELECT 1 FROM OrdersDetails od WHERE %1 AND "
                                                        "od.Master_ID=om.Master_ID AND od.isSent=0)")
                                             .arg(tenant(QStringLiteral("od"))))));
            if (!master)
                continue;
            // The printing option chosen here stays in m_context, so it also applies to later
            // sends and overrides --printing.
            m_context.PrintingOptions = printing.at(m_rng.bounded(int(printing.size())));
            send(master);
        } else if (roll < 62) {
            const qint64 master = pick(column(openOrders.arg(tenant(), hasLines)));
            if (!master)
                continue;
            // One void in five clears the whole order and passes detail 0. Otherwise a random line
            // of the order is voided.
            const bool all = m_rng.bounded(5) == 0;
            const qint64 detail =
                all ? 0
                    : pick(column(QStringLiteral("SELECT Detail_ID FROM OrdersDetails WHERE %1 AND Master_ID=%2 "
                                                 "ORDER BY Detail_ID")
                                      .arg(tenant())
                                      .arg(master)));
            voidLine(master, detail, all);
        } else if (roll < 67) {
            const qint64 master = pick(column(openOrders.arg(tenant(), hasLines)));
            if (!master)
                continue;
            QSqlQuery q = read(QStringLiteral("SELECT Value_Grand + Delivery_Charges FROM OrdersMaster WHERE %1 AND "
                                              "Master_ID=%2")
                                   .arg(tenant())
                                   .arg(master));
            const TMoney limit = q.next() ? TMoney::fromVariant(q.value(0)) : TMoney();
            // The discount is a random 0–59 percent of the grand value plus delivery, cut down to
            // a multiple of 10 raw units. For raw 12345 and a roll of 37: 12345·37/100 = 4567, and
            // 4567/10·10 = 4560.
            const TMoney discount = TMoney::fromRaw(limit.raw() * m_rng.bounded(60) / 100 / 10 * 10);
            const TOrderFunctionResult r = m_engine.ApplyDiscount(master, discount, QStringLiteral("Regular guest"));
            emitLine(resultLine(QStringLiteral("discount"), master, r));
            if (r.isOk())
                audit(QStringLiteral("discount"), master,
                      expectOrder(master, QStringLiteral("Discount"), discount.toString(3)));
        } else if (roll < 71) {
            const qint64 master = pick(column(openOrders.arg(tenant(), QString())));
            if (!master)
                continue;
            // Tips run from 0 to 49990 raw units in steps of 10.
            const TMoney tips = TMoney::fromRaw(m_rng.bounded(5000) * 10);
            const TOrderFunctionResult r = m_engine.ApplyTips(master, tips);
            emitLine(resultLine(QStringLiteral("tips"), master, r));
            if (r.isOk())
                audit(QStringLiteral("tips"), master,
                      expectOrder(master, QStringLiteral("Order_Tips"), tips.toString(3)));
        } else if (roll < 88) {
            // Orders a terminal that was killed left locked are among them: the lock is stale by now.
            const qint64 master = pick(column(
                QStringLiteral("SELECT Master_ID FROM OrdersMaster om WHERE %1 AND om.Financial_Status IN ('Open', "
                               "'Locked for Closing') %2 AND NOT EXISTS (SELECT 1 FROM OrdersDetails od WHERE %3 AND "
                               "od.Master_ID=om.Master_ID AND od.isSent=0) ORDER BY Master_ID")
                    .arg(tenant(QStringLiteral("om")), hasLines, tenant(QStringLiteral("od")))));
            if (!master)
                continue;
            // One settlement in seven only takes the lock and gives it back. The release is tried
            // only when the lock was taken, and the previous status from the lock is passed back.
            if (m_rng.bounded(7) == 0) {
                // The cashier opens the payment dialog and cancels it.
                QString previous;
                TOrderFunctionResult r = m_engine.AcquireClosingLock(master, previous);
                emitLine(resultLine(QStringLiteral("lock"), master, r));
                if (r.isOk())
                    emitLine(
                        resultLine(QStringLiteral("release"), master, m_engine.ReleaseClosingLock(master, previous)));
                continue;
            }
            // Half of the settlements are split into cash and card.
            emitSettlement(master, settle(master, true, m_rng.bounded(2) == 0));
        } else if (roll < 93) {
            // Only closed orders that were not force-closed are candidates for reopening.
            const qint64 master = pick(column(QStringLiteral("SELECT Master_ID FROM OrdersMaster WHERE %1 AND "
                                                             "Financial_Status='Closed' AND Kitchen_Status <> "
                                                             "'Forced Closed' ORDER BY Master_ID")
                                                  .arg(tenant())));
            if (master)
                reopen(master);
        } else if (roll < 96) {
            // Force close is tried only on open orders that have no lines.
            const qint64 master = pick(column(
                openOrders.arg(tenant(), QStringLiteral("AND NOT EXISTS (SELECT 1 FROM OrdersDetails od WHERE %1 AND "
                                                        "od.Master_ID=om.Master_ID)")
                                             .arg(tenant(QStringLiteral("od"))))));
            if (!master)
                continue;
            const TOrderFunctionResult r = m_engine.ForceCloseOrder(master);
            emitLine(resultLine(QStringLiteral("forceclose"), master, r));
            if (r.isOk())
                audit(QStringLiteral("forceclose"), master,
                      expectOrder(master, QStringLiteral("Financial_Status || '|' || Kitchen_Status"),
                                  QStringLiteral("Closed|Forced Closed")));
        } else {
            const QList<qint64> dineIn = column(openOrders.arg(tenant(), QStringLiteral("AND om.Order_Kind=1")));
            // A move needs two different open dine-in orders.
            if (dineIn.size() < 2)
                continue;
            const qint64 from = pick(dineIn);
            qint64 to = pick(dineIn);
            // When both picks hit the same order, the destination becomes the next order in the
            // list, wrapping around. With [4, 9, 12] and from = 12, index (2+1) mod 3 = 0 gives 4.
            if (to == from)
                to = dineIn.at((dineIn.indexOf(from) + 1) % dineIn.size());
            const qint64 detail = pick(column(QStringLiteral("SELECT Detail_ID FROM OrdersDetails WHERE %1 AND "
                                                             "Master_ID=%2 ORDER BY Detail_ID")
                                                  .arg(tenant())
                                                  .arg(from)));
            if (!detail)
                continue;
            const TOrderFunctionResult r = m_engine.MoveItem(from, to, detail);
            QJsonObject line = resultLine(QStringLiteral("move"), from, r);
            line.insert(QStringLiteral("to"), to);
            emitLine(line);
            // The audit checks the destination order: the moved detail must now be listed under
            // it.
            if (r.isOk())
                audit(QStringLiteral("move"), to,
                      expectOrder(to,
                                  QStringLiteral("(SELECT COUNT(*) FROM OrdersDetails od WHERE %1 AND "
                                                 "od.Master_ID=om.Master_ID AND od.Detail_ID=%2)")
                                      .arg(tenant(QStringLiteral("od")))
                                      .arg(detail),
                                  QStringLiteral("1")));
        }
    }
}

} // namespace

// Exits with 2 when --database or --terminal is missing, and with 1 after a "ready" Error line
// when a connection fails. Otherwise it exits with 0.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOptions({
        {QStringLiteral("database"), QStringLiteral("Database on the test server."), QStringLiteral("name")},
        {QStringLiteral("terminal"), QStringLiteral("The logged-in user of this terminal."), QStringLiteral("name")},
        {QStringLiteral("clock-offset-ms"), QStringLiteral("Shift of the engine's database clock."),
         QStringLiteral("ms"), QStringLiteral("0")},
        {QStringLiteral("printing"), QStringLiteral("The outlet's printing option."), QStringLiteral("option"),
         PrintingOption::ReceiptPrinter},
        {QStringLiteral("mixed"), QStringLiteral("Run the seeded loop of mixed operations."), QStringLiteral("seed")},
        {QStringLiteral("iterations"), QStringLiteral("Stop the loop after this many steps (0: never)."),
         QStringLiteral("n"), QStringLiteral("0")},
        {QStringLiteral("no-audit"), QStringLiteral("Do not check successes from the other connection.")},
    });
    parser.process(app);
    const QString terminalName = parser.value(QStringLiteral("terminal"));
    if (parser.value(QStringLiteral("database")).isEmpty() || terminalName.isEmpty()) {
        std::fprintf(stderr, "--database and --terminal are required\n");
        return 2;
    }
    // Non-alphanumeric characters in the terminal name become "-", just as in
    // TerminalDriver::engineApplicationName. For example "Cashier 1" gives
    // "pelvoro-driver-Cashier-1".
    const QString appName =
        QStringLiteral("pelvoro-driver-") +
        QString(terminalName).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]")), QStringLiteral("-"));

    QString error;
    QSqlDatabase engineDb = openConnection(QStringLiteral("engine"), parser.value(QStringLiteral("database")),
                                           appName + QStringLiteral("-engine"), &error);
    QSqlDatabase screenDb;
    // The screen connection is opened only once the engine connection has succeeded, so error
    // always describes the first failure.
    if (error.isEmpty())
        screenDb = openConnection(QStringLiteral("screen"), parser.value(QStringLiteral("database")),
                                  appName + QStringLiteral("-screen"), &error);
    if (!error.isEmpty()) {
        emitLine({{QStringLiteral("op"), QStringLiteral("ready")},
                  {QStringLiteral("code"), QStringLiteral("Error")},
                  {QStringLiteral("desc"), error}});
        return 1;
    }

    Terminal terminal(terminalName, engineDb, screenDb);
    terminal.setClockOffset(parser.value(QStringLiteral("clock-offset-ms")).toLongLong());
    terminal.setPrinting(parser.value(QStringLiteral("printing")));
    terminal.setAudit(!parser.isSet(QStringLiteral("no-audit")));
    // "ready OK" is printed only after both connections are open and every setting is applied, and
    // TerminalDriver::start waits for exactly this line.
    emitLine({{QStringLiteral("op"), QStringLiteral("ready")}, {QStringLiteral("code"), QStringLiteral("OK")}});

    // In mixed mode standard input is never read. The final done line appears only when a positive
    // iteration count runs out.
    if (parser.isSet(QStringLiteral("mixed"))) {
        terminal.mixed(parser.value(QStringLiteral("mixed")).toULongLong(),
                       parser.value(QStringLiteral("iterations")).toLongLong());
        emitLine({{QStringLiteral("op"), QStringLiteral("done")}, {QStringLiteral("cmd"), QStringLiteral("mixed")}});
        return 0;
    }
    QTextStream in(stdin);
    QString line;
    // Commands are read until end of input or quit.
    while (in.readLineInto(&line)) {
        if (!terminal.command(line))
            break;
    }
    return 0;
}
