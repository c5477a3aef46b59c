/*
 * Runs the order-closing engine against a real PostgreSQL outlet database. It checks whether an
 * order may close, takes and gives back the closing lock, settles orders with single, split,
 * company and prepaid payments, rolls back on injected faults, and handles races between
 * terminals. Each case builds order 1 with addClosableOrder and the named steps of applySetup,
 * records snapshot() or state() text, calls the engine and compares strings. The race cases open
 * their own connections in threads, hold the order row with FOR UPDATE on m_second, and poll
 * pg_stat_activity until the expected number of sessions wait on a lock before letting the row go.
 * init resets the outlet data and pins the terminal clock before every case, and cleanup drops the
 * trigger that one fault row creates.
 */
#include "OrderResults.h"
#include "core/DbConnection.h"
#include "orders/SharedOrderFunctionsHelperUnit.h"
#include "support/OrderTestCase.h"
#include "support/OrderTestOutlet.h"
#include "support/TcpProxy.h"

#include <QSemaphore>
#include <QThread>
#include <QtTest>

using namespace OrderTestOutlet;

using namespace OrderResults;

namespace {

// Fixed moment returned by every engine's terminal clock. Successful closes expect Close_DateTime
// and info.EventTime to equal it to the millisecond, so the ".250" in the expected texts comes
// from its 250 ms.
const QDateTime TerminalNow(QDate(2024, 5, 1), QTime(13, 45, 10, 250));

// Builds the text outcome() gives for a refused call: the code "Invalid", the separator " | ",
// then the description. Failures inside the commit use "Error" instead, as closeFailureRollsBack
// shows.
QString invalid(const QString &text)
{
    // Every expected refusal in the data tables goes through here, so the separator must match
    // outcome()'s format exactly.
    return QStringLiteral("Invalid | ") + text;
}

// "Cash/5/Cash Box/22;Visa/6/Bank/10" -> payments
QList<TOrderClosurePayment> payments(const QString &text)
{
    // Each ';'-separated row becomes one payment, in input order. The close cases expect payment
    // ids 1, 2, … to be drawn in that same order.
    QList<TOrderClosurePayment> out;
    // SkipEmptyParts turns an empty text into an empty list, which the "no single payment",
    // company and prepaid rows rely on. A trailing ';' adds no payment.
    for (const QString &row : text.split(u';', Qt::SkipEmptyParts)) {
        // Fields are split on '/', so an account name cannot hold a '/'. Spaces are kept, which
        // lets "  /5/Cash Box/22" reach the engine as a blank pay option.
        const QStringList f = row.split(u'/');
        TOrderClosurePayment p;
        p.PayOption = f.value(0);
        // A missing or non-numeric account field becomes 0, the value the "no account" row uses to
        // get the choose-an-account refusal.
        p.AccountID = f.value(1).toLongLong();
        p.AccountName = f.value(2);
        // The four-decimal and negative split rows need parse to accept "10.0005" and "-8", so
        // that CloseOrder and not this helper refuses them with its own messages.
        p.Amount = *TMoney::parse(f.value(3));
        out << p;
    }
    return out;
}

// Builds a closure request. ExpectedTotal is the total the payment screen last saw, and CloseOrder
// compares it with the order's due amount: Value_Net 20 plus tips 2 gives 22 for addClosableOrder
// orders. Cash and change default to "0".
TOrderClosureInput closure(TOrderClosureKind kind, const char *total, const QString &paymentText = QString(),
                           const char *cash = "0", const char *change = "0")
{
    TOrderClosureInput input;
    input.Kind = kind;
    input.ExpectedTotal = m(total);
    input.CustomerCash = m(cash);
    input.CustomerChange = m(change);
    // Payments come from the same text format as the data tables, so close() can pass a table
    // column straight through.
    input.Payments = payments(paymentText);
    return input;
}

} // namespace

// Test case on the shared order fixture; m_db, m_engine, m_context and the id constants come from
// OrderTestCase, and outcome() and the SQL helpers from the OrderTestOutlet namespace.
class tst_Closing : public OrderTestCase
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once: skips the whole case without a database, opens the extra connections and creates
    // the trigger function.
    void initTestCase();
    // Runs before each test function and before each data row, so every row starts from a reset
    // outlet.
    void init();
    void cleanup();

    // Each test with a _data twin runs once per row, with the columns fetched by QFETCH in the
    // same order as they were added.
    void validate_data();
    void validate();
    void acquire_data();
    void acquire();
    void release_data();
    void release();
    void releaseNeedsNoRole();
    void close_data();
    void close();
    void closeWithinOwnLock();
    void closeDrawsPaymentIdsFromTheCounter();
    void largeAmountsSoldAndClosed_data();
    void largeAmountsSoldAndClosed();
    void closeFailureRollsBack_data();
    void closeFailureRollsBack();
    void orderChangedDuringPayment();

    // Terminal-race cases: each terminal is its own engine with its own connection, built by
    // terminal() or inside a thread.
    void sameUserOnTwoTerminals();
    void lockTakenOverAfterTwoMinutes();
    void twoTerminalsLockAtOnce();
    void twoTerminalsCloseAtOnce();
    void twoTerminalsSettleTheSameOrder();

    // Lock reuse by the same engine, and the dead-link recovery driven through TcpProxy.
    void ownLockTakenAgain();
    void linkDiesDuringTheCommit_data();
    void linkDiesDuringTheCommit();

private:
    // An order of `kind` worth 20.000 with tips 2.000 and one line sent to the kitchen; a dine-in order
    // occupies TableId.
    void addClosableOrder(qint64 id, int kind = 1, const QString &status = QStringLiteral("Open"));
    // Applies comma-separated named steps to order 1 in the order given; an unknown step fails the
    // case so a typo in a data row cannot pass silently.
    void applySetup(const QString &setup);
    // Financial_Status|Order_PayOption|Account_ID|Customer_Cash|Customer_Change|Cashier_Name|Close_DateTime|
    // Closing_Locked_By # payments # table
    QString state(qint64 masterId = 1);
    // Everything a close may write, to show that nothing was.
    QString snapshot();
    // Hours and minutes of Closing_Locked_At, the form the "(since …)" part of lock messages uses.
    // With no lock time it gives an empty text.
    QString lockTime(qint64 masterId = 1);
    // "status|holder", with an empty holder when none is set, e.g. "Check|" after a lock is given
    // back.
    QString lockedBy(qint64 masterId = 1);
    // Writes a lock straight into the row, bypassing the engine, so that no engine holds a claim
    // on it. An empty user is stored as NULL.
    void lockAs(const QString &user, const char *age, qint64 masterId = 1);
    // A separate engine for one terminal: its own connection and waiter name, the fixture's roles
    // and outlet, and the pinned clock.
    std::unique_ptr<TSharedOrderFunctionsHelper> terminal(QSqlDatabase db, const QString &user);

    // Second connection: another terminal in the lock cases, and the holder of the order row under
    // FOR UPDATE while race threads queue behind it.
    QSqlDatabase m_second;
    QSqlDatabase m_watch; // sees who waits for a lock, from outside any transaction
};

void tst_Closing::initTestCase()
{
    // openOutletDatabase returns a reason when no database is reachable; the case is then skipped
    // instead of failing.
    if (const QString why = openOutletDatabase(); !why.isEmpty())
        QSKIP(qPrintable(why));
    m_second = connectAs(QStringLiteral("second terminal"));
    m_watch = connectAs(QStringLiteral("watch"));
    // Only the function is created here. The trigger that uses it is created by the "trigger" row
    // of closeFailureRollsBack and raises on any update that sets Financial_Status to 'Closed', so
    // the close fails inside its own transaction.
    exec(m_db, QStringLiteral("CREATE FUNCTION refuse_closed() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                              "IF NEW.Financial_Status = 'Closed' THEN RAISE EXCEPTION 'closing refused by the "
                              "database'; END IF; RETURN NEW; END $$"));
}

void tst_Closing::init()
{
    // Restores the base outlet rows, so the effects of one row, such as used payment ids or a
    // deleted table, do not reach the next.
    resetOutlet();
    // The delivery company is replaced by one row with Company_ID 77 and receivables account 4100.
    // Company settlements expect that account on the header and on the payment, and the company
    // name as the payment's account name.
    exec(m_db, QStringLiteral("DELETE FROM DeliveryCompanies"));
    exec(m_db, QStringLiteral("INSERT INTO DeliveryCompanies (Customer_ID, Restaurant_ID, Company_ID, Company_Name, "
                              "isActive, Receivables_Account) VALUES (%1, %2, 77, 'Talabat', 1, 4100)")
                   .arg(CustomerId)
                   .arg(RestaurantId));
    // Pins the fixture engine's clock. Lock stamps still come from the database clock, which
    // acquire() checks separately.
    m_engine->setTerminalClock([] { return TerminalNow; });
}

void tst_Closing::cleanup()
{
    // The trigger exists only after the "trigger" row, and DROP TRIGGER on a missing trigger would
    // raise, so it is looked up in pg_trigger first.
    if (scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM pg_trigger WHERE tgname='refuse_closed'")).toInt() > 0)
        exec(m_db, QStringLiteral("DROP TRIGGER refuse_closed ON OrdersMaster"));
}

void tst_Closing::addClosableOrder(qint64 id, int kind, const QString &status)
{
    // The order is created with the given kind and Financial_Status; addOrder supplies the
    // remaining columns.
    addOrder(m_db, id, kind, status);
    addLine(m_db, id, id * 10 + 1, m("20"));
    // Every line is marked sent, so validation passes unless a step adds an unsent line or removes
    // the lines.
    exec(m_db, QStringLiteral("UPDATE OrdersDetails SET isSent=1 WHERE Master_ID=%1").arg(id));
    // Value_Net 20 plus tips 2 gives the due amount of 22 that the close rows pay; the discount
    // and its remarks come back through TOrderClosureInfo. Only kind 6 orders get company 77,
    // matching the row written in init.
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Value_Net=20, Order_Tips=2, Discount=1.5, "
                              "Discount_Remarks='Regular guest', Company_ID=CASE WHEN Order_Kind=6 THEN 77 ELSE 0 END "
                              "WHERE Master_ID=%1")
                   .arg(id));
    // Only a dine-in order (kind 1) occupies TableId with a session token; a successful close of
    // it expects the table to read "0|<null>" afterwards.
    if (kind == 1)
        exec(m_db, QStringLiteral("UPDATE DinnerTables SET isOccupied=1, Table_Session_Token='guest-session' "
                                  "WHERE DT_ID=%1")
                       .arg(TableId));
}

void tst_Closing::applySetup(const QString &setup)
{
    // Inserts an earlier payment on order 1 with a working date before the terminal's day, the
    // account name 'Earlier' and the cashier 'Online'. A null option is written as SQL NULL, while
    // an empty text is written as ''. Ids 900 and up sort after the ids 1, 2, … that a close draws
    // from the counter.
    const auto payment = [this](qint64 id, const char *option, qint64 account, const char *amount) {
        exec(m_db, QStringLiteral("INSERT INTO OrdersPayments (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, "
                                  "Payment_ID, Working_Date, Order_PayOption, Account_ID, Account_Name, Amount, "
                                  "Cashier_Name) VALUES (%1, %2, %3, 1, %4, '2024-04-30', %5, %6, 'Earlier', %7, "
                                  "'Online')")
                       .arg(CustomerId)
                       .arg(RestaurantId)
                       .arg(OutletId)
                       .arg(id)
                       .arg(option ? QStringLiteral("'%1'").arg(QLatin1String(option)) : QStringLiteral("NULL"))
                       .arg(account)
                       .arg(QLatin1String(amount)));
    };
    // Steps are trimmed, so "paid 5, no role" and "paid 5,no role" are the same setup.
    for (const QString &step : setup.split(u',', Qt::SkipEmptyParts)) {
        const QString s = step.trimmed();
        if (s == u"paid 5") {
            // An earlier payment of 5 on order 1; the "split completing an earlier payment" row
            // pays only the remaining 17.
            payment(900, "Cash", 9, "5");
        } else if (s == u"prepaid Cash 12 + Visa 10") {
            // The greatest pay option is on the payment with the smaller account.
            payment(900, "Cash", 9, "12");
            // 12 plus 10 covers the due amount of 22, so a prepaid close needs no new payment.
            payment(901, "Visa", 6, "10");
        } else if (s == u"prepaid 12") {
            // 12 is below the due amount of 22, so the "prepaid not covered" row is refused.
            payment(900, "Cash", 9, "12");
        } else if (s == u"prepaid 25 without options") {
            // 15 plus 10 gives 25, above the due amount. The first payment has a NULL option and
            // the second an empty one, so neither carries a pay option.
            payment(900, nullptr, 3, "15");
            payment(901, "", 4, "10");
        } else if (s == u"zero due") {
            // Due becomes 0: Value_Net 0 and no tips, the case the split row refuses as not
            // logical.
            exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Value_Net=0, Order_Tips=NULL WHERE Master_ID=1"));
        } else if (s == u"tips null") {
            // With NULL tips the due amount is 20, which the "tips null count as 0" row pays.
            exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Order_Tips=NULL WHERE Master_ID=1"));
        } else if (s == u"no table") {
            // Detaches the order from its table; the close then leaves the table occupied with its
            // session token ("1|guest-session").
            exec(m_db, QStringLiteral("UPDATE OrdersMaster SET DT_ID=0 WHERE Master_ID=1"));
        } else if (s == u"table gone") {
            // Removed in the back office, and by the reference download from the outlet.
            exec(m_db, QStringLiteral("DELETE FROM DinnerTables WHERE DT_ID=%1").arg(TableId));
        } else if (s == u"unsent line") {
            addLine(m_db, 1, 12, m("0"));
        } else if (s == u"no lines") {
            exec(m_db, QStringLiteral("DELETE FROM OrdersDetails WHERE Master_ID=1"));
        } else if (s == u"company missing") {
            exec(m_db, QStringLiteral("DELETE FROM DeliveryCompanies"));
        } else if (s == u"no role") {
            // Clearing the fixture context's roles must reach m_engine without a new setContext,
            // since the "no role" rows expect the refusal from m_engine.
            m_context.MyRoles.clear();
        } else if (s == u"locked by Sara 1 minute ago") {
            // One minute old: a fresh lock that other terminals must respect.
            lockAs(QStringLiteral("Sara"), "1 minute");
        } else if (s == u"locked by nobody 1 minute ago") {
            lockAs(QString(), "1 minute");
        } else if (s == u"locked by Sara 3 minutes ago") {
            // Three minutes old: older than the two minutes after which
            // lockTakenOverAfterTwoMinutes shows a lock can be taken over.
            lockAs(QStringLiteral("Sara"), "3 minutes");
        } else if (s == u"locked without a time") {
            // A lock with a holder but no time counts as not held: the "lock without a time" row
            // takes it and reports "Open" as the previous status.
            exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Financial_Status='Locked for Closing', "
                                      "Closing_Locked_By='Sara', Closing_Locked_At=NULL WHERE Master_ID=1"));
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown setup ") + s));
        }
    }
}

void tst_Closing::lockAs(const QString &user, const char *age, qint64 masterId)
{
    // The lock is stamped from the database clock minus the age text, e.g. '3 minutes', the same
    // clock AcquireClosingLock uses. The two-argument arg() fills %1 and %2 at once, and the next
    // arg() fills %3.
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Financial_Status='Locked for Closing', Closing_Locked_By=%1, "
                              "Closing_Locked_At=LOCALTIMESTAMP(3) - INTERVAL '%2' WHERE Master_ID=%3")
                   .arg(user.isEmpty() ? QStringLiteral("NULL") : QStringLiteral("'%1'").arg(user), QLatin1String(age))
                   .arg(masterId));
}

QString tst_Closing::state(qint64 masterId)
{
    // concat_ws leaves out NULL columns, so fields shift when one is NULL: an open order reads
    // "Open|Pending|0|0.000|0.000|" with no cashier or close time. The holder is coalesced to ''
    // so a cleared lock still ends the header with '|'.
    const QString header =
        scalar(m_db, QStringLiteral("SELECT concat_ws('|', Financial_Status, Order_PayOption, Account_ID, "
                                    "Customer_Cash, Customer_Change, Cashier_Name, "
                                    "to_char(Close_DateTime, 'YYYY-MM-DD HH24:MI:SS.MS'), "
                                    "COALESCE(Closing_Locked_By, '')) FROM OrdersMaster WHERE Master_ID=%1")
                         .arg(masterId))
            .toString();
    // Payments ordered by id; NULL fields are left out and empty ones kept, e.g. "900/3/Earlier/…"
    // for the NULL option and "901//4/Earlier/…" for the empty one. With no payments the part is
    // ''.
    const QString paid =
        scalar(m_db, QStringLiteral("SELECT COALESCE(string_agg(concat_ws('/', Payment_ID, Order_PayOption, "
                                    "Account_ID, Account_Name, Amount, Working_Date, Cashier_Name), ';' "
                                    "ORDER BY Payment_ID), '') FROM OrdersPayments WHERE Master_ID=%1")
                         .arg(masterId))
            .toString();
    // The table part reads "occupied|token", with "<null>" for a NULL token. It is read by TableId
    // whichever order is asked for, and it is empty when the table row is gone, as the "dine-in
    // whose table is gone" row expects.
    const QString table = scalar(m_db, QStringLiteral("SELECT concat_ws('|', isOccupied, COALESCE("
                                                      "Table_Session_Token, '<null>')) FROM DinnerTables "
                                                      "WHERE DT_ID=%1")
                                           .arg(TableId))
                              .toString();
    // Parts are joined by " # ", the separator close() uses with section() to cut out the header
    // and payments.
    return header + QStringLiteral(" # ") + paid + QStringLiteral(" # ") + table;
}

QString tst_Closing::snapshot()
{
    // Every row of the four tables a close may write, as text. Equal snapshots before and after a
    // call show that nothing was written, not even a payment id drawn from OutletsCounters.
    // concat_ws drops a sub-select that is NULL because its table is empty.
    return scalar(m_db, QStringLiteral("SELECT concat_ws(' # ', (SELECT string_agg(om::text, ';' ORDER BY Master_ID) "
                                       "FROM OrdersMaster om), (SELECT string_agg(p::text, ';' ORDER BY Payment_ID) "
                                       "FROM OrdersPayments p), (SELECT string_agg(t::text, ';' ORDER BY DT_ID) FROM "
                                       "DinnerTables t), (SELECT string_agg(c::text, ';' ORDER BY Counter_Kind) FROM "
                                       "OutletsCounters c))"))
        .toString();
}

QString tst_Closing::lockTime(qint64 masterId)
{
    // Read after the lock is taken so the expected message carries the same HH:MM the engine
    // prints.
    return scalar(m_db, QStringLiteral("SELECT to_char(Closing_Locked_At, 'HH24:MI') FROM OrdersMaster "
                                       "WHERE Master_ID=%1")
                            .arg(masterId))
        .toString();
}

QString tst_Closing::lockedBy(qint64 masterId)
{
    // Used to check who holds the lock and what status a release restored.
    return scalar(m_db,
                  QStringLiteral(
                      "SELECT concat_ws('|', Financial_Status, COALESCE(Closing_Locked_By, '')) FROM OrdersMaster "
                      "WHERE Master_ID=%1")
                      .arg(masterId))
        .toString();
}

std::unique_ptr<TSharedOrderFunctionsHelper> tst_Closing::terminal(QSqlDatabase db, const QString &user)
{
    // Each engine instance holds its own lock claims; sameUserOnTwoTerminals shows that two
    // engines with the same user name do not share them.
    auto engine = std::make_unique<TSharedOrderFunctionsHelper>();
    TOrderEngineContext c = context();
    // The waiter name is the holder written to Closing_Locked_By, the name other terminals'
    // refusals print, and the Cashier_Name on the closed header and its payments.
    c.LoggedIn_Waiter_Name = user;
    engine->setConnection(db);
    engine->setContext(c);
    // The pinned clock makes the close time of any terminal equal TerminalNow, so the race cases
    // can compare the full header.
    engine->setTerminalClock([] { return TerminalNow; });
    return engine;
}

// ---------------------------------------------------------------------------------------------------
// Validating, locking, releasing

void tst_Closing::validate_data()
{
    // "status" is the Financial_Status the order is created with, "setup" the applySetup steps,
    // "masterId" the order asked about.
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<qint64>("masterId");
    QTest::addColumn<QString>("expected");
    const QString cannot = invalid(QStringLiteral("This order is already closed or cannot be closed. Refresh your "
                                                  "orders."));
    // Open, Check, BeforeClose and an existing closing lock may all be closed; the status is
    // compared without regard to letter case, as "CHECK" shows.
    QTest::newRow("open") << "Open"
                          << "" << qint64(1) << OK;
    QTest::newRow("check") << "Check"
                           << "" << qint64(1) << OK;
    QTest::newRow("left before close") << "BeforeClose"
                                       << "" << qint64(1) << OK;
    QTest::newRow("locked for closing") << "Locked for Closing"
                                        << "" << qint64(1) << OK;
    QTest::newRow("status in other letters") << "CHECK"
                                             << "" << qint64(1) << OK;
    // Closed and Pending are refused with the same refresh message.
    QTest::newRow("closed") << "Closed"
                            << "" << qint64(1) << cannot;
    QTest::newRow("pending") << "Pending"
                             << "" << qint64(1) << cannot;
    QTest::newRow("no lines") << "Open"
                              << "no lines" << qint64(1) << invalid(QStringLiteral("The order has no items."));
    QTest::newRow("unsent line") << "Open"
                                 << "unsent line" << qint64(1)
                                 << invalid(QStringLiteral("There are items not sent to the kitchen yet."));
    // Order 5 does not exist, and its refusal differs from the one for id 0.
    QTest::newRow("unknown order") << "Open"
                                   << "" << qint64(5) << invalid(QStringLiteral("There Are No Orders To Close!"));
    QTest::newRow("order id 0") << "Open"
                                << "" << qint64(0) << invalid(QStringLiteral("Order ID must be greater than zero."));
    // Validation needs the closing role, as closing does; only the release works without it.
    QTest::newRow("no role") << "Open"
                             << "no role" << qint64(1) << invalid(QStringLiteral("No Privilege!"));
}

void tst_Closing::validate()
{
    QFETCH(QString, status);
    QFETCH(QString, setup);
    QFETCH(qint64, masterId);
    QFETCH(QString, expected);
    // Every row builds order 1; the "unknown order" and "order id 0" rows ask about another id
    // against the same data.
    addClosableOrder(1, 1, status);
    applySetup(setup);
    const QString before = snapshot();
    QCOMPARE(outcome(m_engine->ValidateOrderCanClose(masterId)), expected);
    // Validation only reads: the data is unchanged even when it answers OK.
    QCOMPARE(snapshot(), before);
}

void tst_Closing::acquire_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<qint64>("masterId");
    QTest::addColumn<QString>("expected");
    // The status AcquireClosingLock reports the order had before the lock, which the screen later
    // passes to ReleaseClosingLock.
    QTest::addColumn<QString>("previous");
    QTest::newRow("open") << "Open"
                          << "" << qint64(1) << OK << "Open";
    QTest::newRow("check") << "Check"
                           << "" << qint64(1) << OK << "Check";
    // lockAs has already overwritten the Check status with 'Locked for Closing', so when the stale
    // lock is taken over the real earlier status is unknown and "Open" is reported.
    QTest::newRow("stale lock") << "Check"
                                << "locked by Sara 3 minutes ago" << qint64(1) << OK << "Open";
    QTest::newRow("lock without a time") << "Open"
                                         << "locked without a time" << qint64(1) << OK << "Open";
    // A lock younger than two minutes refuses and names its holder; acquire() fills {since} with
    // the stored HH:MM.
    QTest::newRow("fresh lock") << "Open"
                                << "locked by Sara 1 minute ago" << qint64(1)
                                << invalid(QStringLiteral("This order is locked for closing by Sara (since {since})."))
                                << "Open";
    // A lock with no holder name is reported as held by another terminal.
    QTest::newRow("fresh lock of nobody")
        << "Open"
        << "locked by nobody 1 minute ago" << qint64(1)
        << invalid(QStringLiteral("This order is locked for closing by another terminal (since {since}).")) << "Open";
    // Statuses of settled orders are refused and quoted as stored, spaces and letter case
    // included. BeforeClose validates OK but cannot be locked, while a close without a lock still
    // settles it ("single left before close").
    QTest::newRow("closed") << "Closed"
                            << "" << qint64(1)
                            << invalid(QStringLiteral("This order is already closed or being closed (Closed). Refresh "
                                                      "your orders."))
                            << "Open";
    QTest::newRow("before close") << "BeforeClose"
                                  << "" << qint64(1)
                                  << invalid(QStringLiteral("This order is already closed or being closed "
                                                            "(BeforeClose). Refresh your orders."))
                                  << "Open";
    QTest::newRow("before close spaced") << "Before Close"
                                         << "" << qint64(1)
                                         << invalid(QStringLiteral("This order is already closed or being closed "
                                                                   "(Before Close). Refresh your orders."))
                                         << "Open";
    QTest::newRow("forced closed") << "forced closed"
                                   << "" << qint64(1)
                                   << invalid(QStringLiteral("This order is already closed or being closed (forced "
                                                             "closed). Refresh your orders."))
                                   << "Open";
    // Pending gets its own message about another terminal.
    QTest::newRow("pending") << "Pending"
                             << "" << qint64(1)
                             << invalid(QStringLiteral("This order was just locked or closed by another terminal. "
                                                       "Refresh your orders."))
                             << "Open";
    // Even on refusal the previous status is reported as "Open".
    QTest::newRow("unknown order") << "Open"
                                   << "" << qint64(5) << invalid(QStringLiteral("There Are No Orders To Close!"))
                                   << "Open";
    QTest::newRow("no role") << "Open"
                             << "no role" << qint64(1) << invalid(QStringLiteral("No Privilege!")) << "Open";
}

void tst_Closing::acquire()
{
    QFETCH(QString, status);
    QFETCH(QString, setup);
    QFETCH(qint64, masterId);
    QFETCH(QString, expected);
    QFETCH(QString, previous);
    addClosableOrder(1, 1, status);
    applySetup(setup);
    // Filled before the call, from the lock the setup wrote; rows without a lock have no {since}
    // to replace.
    expected.replace(QStringLiteral("{since}"), lockTime());
    const QString before = snapshot();
    // Preset to garbage so the comparison proves AcquireClosingLock overwrites it on every path,
    // refusals included.
    QString previousStatus = QStringLiteral("garbage");
    QCOMPARE(outcome(m_engine->AcquireClosingLock(masterId, previousStatus)), expected);
    QCOMPARE(previousStatus, previous);
    // A refused lock leaves the data untouched and gives the engine no claim.
    if (expected != OK) {
        QCOMPARE(snapshot(), before);
        QVERIFY(!m_engine->hasClosingLockClaim(1));
        return;
    }
    // The holder is the fixture engine's user, and the status becomes 'Locked for Closing'.
    QCOMPARE(lockedBy(), QStringLiteral("Locked for Closing|Cashier One"));
    // Stamped by the database clock.
    QVERIFY(scalar(m_db, QStringLiteral("SELECT abs(extract(epoch FROM LOCALTIMESTAMP - Closing_Locked_At)) < 60 "
                                        "FROM OrdersMaster WHERE Master_ID=1"))
                .toBool());
    // The claim is what later lets this engine close within its own lock or release it.
    QVERIFY(m_engine->hasClosingLockClaim(1));
}

void tst_Closing::release_data()
{
    QTest::addColumn<QString>("status");
    // The status handed to ReleaseClosingLock; "after" is the resulting lockedBy() text.
    QTest::addColumn<QString>("restore");
    QTest::addColumn<QString>("after");
    QTest::newRow("back to open") << "Open"
                                  << "Open"
                                  << "Open|";
    QTest::newRow("back to check") << "Check"
                                   << "Check"
                                   << "Check|";
    // The restore text is trimmed and matched without regard to letter case, then stored in its
    // canonical form.
    QTest::newRow("check in other letters") << "Check"
                                            << " check "
                                            << "Check|";
    // Closed and an empty text are no status to give back, so the order returns to Open.
    QTest::newRow("closed is no status to restore") << "Open"
                                                    << "Closed"
                                                    << "Open|";
    QTest::newRow("empty") << "Check"
                           << ""
                           << "Open|";
}

void tst_Closing::release()
{
    QFETCH(QString, status);
    QFETCH(QString, restore);
    QFETCH(QString, after);
    addClosableOrder(1, 1, status);
    QString previous;
    // The lock must be this engine's own claim for the release to restore anything.
    QCOMPARE(outcome(m_engine->AcquireClosingLock(1, previous)), OK);
    QCOMPARE(outcome(m_engine->ReleaseClosingLock(1, restore)), OK);
    QCOMPARE(lockedBy(), after);
    // The release also clears the lock time, so no stale stamp remains for the age check.
    QVERIFY(
        scalar(m_db, QStringLiteral("SELECT Closing_Locked_At IS NULL FROM OrdersMaster WHERE Master_ID=1")).toBool());
    QVERIFY(!m_engine->hasClosingLockClaim(1));

    // Nothing is held any more: a second release changes nothing.
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Financial_Status='Locked for Closing' WHERE Master_ID=1"));
    const QString before = snapshot();
    QCOMPARE(outcome(m_engine->ReleaseClosingLock(1, QStringLiteral("Open"))), OK);
    QCOMPARE(snapshot(), before);
    // An id of 0 is refused as in validation, even though a release needs no role.
    QCOMPARE(outcome(m_engine->ReleaseClosingLock(0, QStringLiteral("Open"))),
             invalid(QStringLiteral("Order ID must be greater than zero.")));
}

void tst_Closing::releaseNeedsNoRole()
{
    addClosableOrder(1, 1, QStringLiteral("Check"));
    QString previous;
    QCOMPARE(outcome(m_engine->AcquireClosingLock(1, previous)), OK);
    // The role is taken away while the order is locked, as if the cashier's rights changed
    // mid-dialog.
    m_context.MyRoles.clear();
    TOrderClosureInfo info;
    QCOMPARE(outcome(m_engine->CloseOrder(1, closure(TOrderClosureKind::ockSingle, "22", "Cash/5/Cash Box/22"), info)),
             invalid(QStringLiteral("No Privilege!")));
    QCOMPARE(outcome(m_engine->ValidateOrderCanClose(1)), invalid(QStringLiteral("No Privilege!")));
    // Only the release still works, and it returns the order to Check, the status recorded when
    // the lock was taken.
    QCOMPARE(outcome(m_engine->ReleaseClosingLock(1, previous)), OK);
    QCOMPARE(lockedBy(), QStringLiteral("Check|"));
}

// ---------------------------------------------------------------------------------------------------
// Closing

void tst_Closing::close_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("setup");
    QTest::addColumn<int>("closureKind");
    QTest::addColumn<QString>("total");
    QTest::addColumn<QString>("paymentRows");
    QTest::addColumn<QString>("cash");
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("expected");
    // "after" is compared with state(1) on success; "expected" may hold {since}, filled from
    // lockTime().
    QTest::addColumn<QString>("after"); // empty: nothing written

    // Kinds are held as ints because the data column is int; close() casts them back, and the
    // "unknown settlement kind" row passes 9.
    const int single = int(TOrderClosureKind::ockSingle);
    const int split = int(TOrderClosureKind::ockSplit);
    const int company = int(TOrderClosureKind::ockCompany);
    const int prepaid = int(TOrderClosureKind::ockPrePaid);
    // Tail of a closed header: the cashier name, the pinned close time and an empty lock holder.
    const QString closedAt = QStringLiteral("Cashier One|2024-05-01 13:45:10.250|");
    // Table part of a freed dine-in table: not occupied, token cleared.
    const QString freed = QStringLiteral("0|<null>");
    const QString mismatch = invalid(QStringLiteral("The total order value does not match the total payment value."));
    const QString chooseAccount = invalid(QStringLiteral("Please choose a payment method and account."));
    const QString oneSingle = invalid(QStringLiteral("Single settlement requires one payment."));

    // Single cash settlement: cash 30 and change 8 are stored on the header, the payment is the
    // due 22, and the header takes the payment's option and account.
    QTest::newRow("single cash with change")
        << 1 << "Open"
        << "" << single << "22"
        << "Cash/5/Cash Box/22"
        << "30"
        << "8" << OK
        << "Closed|Cash|5|30.000|8.000|" + closedAt + " # 1/Cash/5/Cash Box/22.000/2024-05-01/Cashier One # " + freed;
    // A kind 2 order never occupied the table, so the table part still reads free.
    QTest::newRow("single of a check") << 2 << "Check"
                                       << "" << single << "22"
                                       << "Card/7/Visa/22"
                                       << "22"
                                       << "0" << OK
                                       << "Closed|Card|7|22.000|0.000|" + closedAt +
                                              " # 1/Card/7/Visa/22.000/2024-05-01/Cashier One # 0|<null>";
    QTest::newRow("single left before close")
        << 2 << "BeforeClose"
        << "" << single << "22"
        << "Card/7/Visa/22"
        << "22"
        << "0" << OK
        << "Closed|Card|7|22.000|0.000|" + closedAt + " # 1/Card/7/Visa/22.000/2024-05-01/Cashier One # 0|<null>";
    // Due is Value_Net 20 alone, so total and payment are 20.
    QTest::newRow("tips null count as 0")
        << 2 << "Open"
        << "tips null" << single << "20"
        << "Card/7/Visa/20"
        << "20"
        << "0" << OK
        << "Closed|Card|7|20.000|0.000|" + closedAt + " # 1/Card/7/Visa/20.000/2024-05-01/Cashier One # 0|<null>";
    // 0.001 short of 22 is a mismatch: amounts are compared exactly to three decimals.
    QTest::newRow("single short by 0.001") << 1 << "Open"
                                           << "" << single << "22"
                                           << "Cash/5/Cash Box/21.999"
                                           << "22"
                                           << "0" << mismatch << "";
    // The screen's total of 21 differs from the due 22, so the close refuses even though the
    // payment matches 21.
    QTest::newRow("total changed") << 1 << "Open"
                                   << "" << single << "21"
                                   << "Cash/5/Cash Box/21"
                                   << "21"
                                   << "0"
                                   << invalid(QStringLiteral("The order total changed. Refresh and prepare payment "
                                                             "again."))
                                   << "";
    // A single settlement takes exactly one payment, even when two add up to the total.
    QTest::newRow("two single payments") << 1 << "Open"
                                         << "" << single << "22"
                                         << "Cash/5/Cash Box/11;Cash/5/Cash Box/11"
                                         << "0"
                                         << "0" << oneSingle << "";
    QTest::newRow("no single payment") << 1 << "Open"
                                       << "" << single << "22"
                                       << ""
                                       << "0"
                                       << "0" << oneSingle << "";
    // Account 0 means none was chosen.
    QTest::newRow("no account") << 1 << "Open"
                                << "" << single << "22"
                                << "Cash/0/Cash Box/22"
                                << "22"
                                << "0" << chooseAccount << "";
    // A pay option of spaces alone counts as blank.
    QTest::newRow("blank pay option") << 1 << "Open"
                                      << "" << single << "22"
                                      << "  /5/Cash Box/22"
                                      << "22"
                                      << "0" << chooseAccount << "";
    // 256 characters is one over the 255 the pay option may hold.
    QTest::newRow("pay option too long") << 1 << "Open"
                                         << "" << single << "22" << QString(256, u'P') + "/5/Cash Box/22"
                                         << "22"
                                         << "0"
                                         << invalid(QStringLiteral(
                                                "The value for \"PayOption\" exceeds its 255-character capacity."))
                                         << "";

    // A split stores "Split Payments" with account 0 and zero cash and change on the header,
    // ignoring the 5 and 1 passed; each payment gets its own id in input order.
    QTest::newRow("split") << 1 << "Open"
                           << "" << split << "22"
                           << "Cash/5/Cash Box/10;Card/7/Visa/12"
                           << "5"
                           << "1" << OK
                           << "Closed|Split Payments|0|0.000|0.000|" + closedAt +
                                  " # 1/Cash/5/Cash Box/10.000/2024-05-01/Cashier One;"
                                  "2/Card/7/Visa/12.000/2024-05-01/Cashier One # " +
                                  freed;
    // A split needs at least two payments in all.
    QTest::newRow("split of one payment")
        << 1 << "Open"
        << "" << split << "22"
        << "Cash/5/Cash Box/22"
        << "0"
        << "0" << invalid(QStringLiteral("Split settlement requires at least two payments.")) << "";
    // One new payment of 17 plus the earlier 5 makes two, so the split is accepted; the new
    // payment takes id 1 and the earlier id 900 stays.
    QTest::newRow("split completing an earlier payment")
        << 1 << "Open"
        << "paid 5" << split << "22"
        << "Card/7/Visa/17"
        << "0"
        << "0" << OK
        << "Closed|Split Payments|0|0.000|0.000|" + closedAt +
               " # 1/Card/7/Visa/17.000/2024-05-01/Cashier One;900/Cash/9/Earlier/5.000/2024-04-30/Online # " + freed;
    // Two payments of 0 on a due of 0 are refused.
    QTest::newRow("split of nothing due")
        << 1 << "Open"
        << "zero due" << split << "0"
        << "Cash/5/Cash Box/0;Card/7/Visa/0"
        << "0"
        << "0" << invalid(QStringLiteral("The total payments value is not logical.")) << "";
    // The amounts add up to 22.000 but each has a fourth decimal, so they are refused.
    QTest::newRow("split with a fourth decimal")
        << 1 << "Open"
        << "" << split << "22"
        << "Cash/5/Cash Box/10.0005;Card/7/Visa/11.9995"
        << "0"
        << "0" << invalid(QStringLiteral("Payment amounts support up to three decimal places.")) << "";
    // 30 and -8 add up to 22, but a negative amount is refused.
    QTest::newRow("split with a negative payment")
        << 1 << "Open"
        << "" << split << "22"
        << "Cash/5/Cash Box/30;Card/7/Visa/-8"
        << "0"
        << "0" << invalid(QStringLiteral("Payment amounts cannot be negative.")) << "";

    // Company settlement of a kind 6 order: the given payment, cash and change are ignored. One
    // payment of the due 22 is written under "Mobile App Company" to the company's account 4100,
    // named after the company.
    QTest::newRow("company") << 6 << "Open"
                             << "" << company << "22"
                             << "Cash/5/Cash Box/1"
                             << "9"
                             << "9" << OK
                             << "Closed|Mobile App Company|4100|0.000|0.000|" + closedAt +
                                    " # 1/Mobile App Company/4100/Talabat/22.000/2024-05-01/Cashier One # 0|<null>";
    // A delivery-company order cannot be settled as single.
    QTest::newRow("company order settled single")
        << 6 << "Open"
        << "" << single << "22"
        << "Cash/5/Cash Box/22"
        << "22"
        << "0" << invalid(QStringLiteral("Delivery-company orders require company settlement.")) << "";
    // Company settlement is refused for a dine-in order.
    QTest::newRow("company settlement of a dine-in order")
        << 1 << "Open"
        << "" << company << "22"
        << ""
        << "0"
        << "0" << invalid(QStringLiteral("This order is not a delivery-company order.")) << "";
    // With the company row deleted, its financial data is missing.
    QTest::newRow("company not downloaded")
        << 6 << "Open"
        << "company missing" << company << "22"
        << ""
        << "0"
        << "0" << invalid(QStringLiteral("We could not find the company financial data. Please download assets first."))
        << "";

    // The header takes option and account from the same payment, the second one with account 6,
    // not the greatest option and the smallest account taken separately. The given payment and the
    // cash and change are ignored: no payment is written and cash and change stay 0.
    QTest::newRow("prepaid: option and account of one payment")
        << 1 << "Open"
        << "prepaid Cash 12 + Visa 10" << prepaid << "22"
        << "Cash/5/Cash Box/22"
        << "9"
        << "9" << OK
        << "Closed|Visa|6|0.000|0.000|" + closedAt +
               " # 900/Cash/9/Earlier/12.000/2024-04-30/Online;901/Visa/6/Earlier/10.000/2024-04-30/Online # " + freed;
    // With no pay option on any earlier payment the header falls back to "Online Payment", here
    // with account 4; the overpaid 25 covers the 22 due.
    QTest::newRow("prepaid without pay options")
        << 2 << "Open"
        << "prepaid 25 without options" << prepaid << "22"
        << ""
        << "0"
        << "0" << OK
        << "Closed|Online Payment|4|0.000|0.000|" + closedAt +
               " # 900/3/Earlier/15.000/2024-04-30/Online;901//4/Earlier/10.000/2024-04-30/Online # 0|<null>";
    // 12 prepaid does not cover 22, so nothing is written.
    QTest::newRow("prepaid not covered") << 1 << "Open"
                                         << "prepaid 12" << prepaid << "22"
                                         << ""
                                         << "0"
                                         << "0"
                                         << invalid(
                                                QStringLiteral("Existing payments do not cover the full order total."))
                                         << "";

    // An order whose table is not there any more is settled all the same: nothing keeps it open for ever.
    QTest::newRow("dine-in without table")
        << 1 << "Open"
        << "no table" << single << "22"
        << "Cash/5/Cash Box/22"
        << "22"
        << "0" << OK
        << "Closed|Cash|5|22.000|0.000|" + closedAt +
               " # 1/Cash/5/Cash Box/22.000/2024-05-01/Cashier One # 1|guest-session";
    // The table row is gone, so the table part of state() is empty after the close.
    QTest::newRow("dine-in whose table is gone")
        << 1 << "Open"
        << "table gone" << single << "22"
        << "Cash/5/Cash Box/22"
        << "22"
        << "0" << OK
        << "Closed|Cash|5|22.000|0.000|" + closedAt + " # 1/Cash/5/Cash Box/22.000/2024-05-01/Cashier One # ";
    // Closing repeats the validation checks: unsent lines and orders without lines are refused.
    QTest::newRow("unsent line") << 1 << "Open"
                                 << "unsent line" << single << "22"
                                 << "Cash/5/Cash Box/22"
                                 << "22"
                                 << "0" << invalid(QStringLiteral("There are items not sent to the kitchen yet."))
                                 << "";
    QTest::newRow("no lines") << 1 << "Open"
                              << "no lines" << single << "22"
                              << "Cash/5/Cash Box/22"
                              << "22"
                              << "0" << invalid(QStringLiteral("The order has no items.")) << "";
    // A settled order is refused with validation's message.
    QTest::newRow("closed") << 1 << "Closed"
                            << "" << single << "22"
                            << "Cash/5/Cash Box/22"
                            << "22"
                            << "0"
                            << invalid(QStringLiteral("This order is already closed or cannot be closed. Refresh your "
                                                      "orders."))
                            << "";
    QTest::newRow("no role") << 1 << "Open"
                             << "no role" << single << "22"
                             << "Cash/5/Cash Box/22"
                             << "22"
                             << "0" << invalid(QStringLiteral("No Privilege!")) << "";
    // 9 is no settlement kind.
    QTest::newRow("unknown settlement kind") << 1 << "Open"
                                             << "" << 9 << "22"
                                             << "Cash/5/Cash Box/22"
                                             << "22"
                                             << "0" << invalid(QStringLiteral("Unknown settlement kind.")) << "";
    // The order is freshly locked by another holder, so a close without this engine's lock is
    // refused with the lock message.
    QTest::newRow("locked by another terminal")
        << 1 << "Open"
        << "locked by Sara 1 minute ago" << single << "22"
        << "Cash/5/Cash Box/22"
        << "22"
        << "0" << invalid(QStringLiteral("This order is locked for closing by Sara (since {since}).")) << "";
    // A stale lock does not stop a close without acquiring first; the close clears it.
    QTest::newRow("lock of another terminal gone stale")
        << 1 << "Open"
        << "locked by Sara 3 minutes ago" << single << "22"
        << "Cash/5/Cash Box/22"
        << "22"
        << "0" << OK
        << "Closed|Cash|5|22.000|0.000|" + closedAt + " # 1/Cash/5/Cash Box/22.000/2024-05-01/Cashier One # " + freed;
}

void tst_Closing::close()
{
    QFETCH(int, kind);
    QFETCH(QString, status);
    QFETCH(QString, setup);
    QFETCH(int, closureKind);
    QFETCH(QString, total);
    QFETCH(QString, paymentRows);
    QFETCH(QString, cash);
    QFETCH(QString, change);
    QFETCH(QString, expected);
    QFETCH(QString, after);
    // Order 1 gets the row's kind and status before the setup steps.
    addClosableOrder(1, kind, status);
    // A second order on the other table, which no close of order 1 may touch.
    addOrder(m_db, 2, 2);
    applySetup(setup);
    // Read before the close, from the lock the setup wrote; it stays empty for rows without a
    // lock.
    expected.replace(QStringLiteral("{since}"), lockTime());

    // qPrintable gives pointers that live only until the end of this statement, which is enough
    // because closure turns them into money values at once.
    TOrderClosureInput input =
        closure(TOrderClosureKind(closureKind), qPrintable(total), paymentRows, qPrintable(cash), qPrintable(change));
    const QString before = snapshot();
    // Only the header and payments of order 2; its table part is left out because it reads the
    // same shared table that closing order 1 frees.
    const auto otherOrder = [this] { return state(2).section(QStringLiteral(" # "), 0, 1); };
    const QString otherBefore = otherOrder();
    TOrderClosureInfo info;
    // Preset to 99 so a failed close must be seen resetting it to 0.
    info.MasterID = 99;
    QCOMPARE(outcome(m_engine->CloseOrder(1, input, info)), expected);
    QCOMPARE(otherOrder(), otherBefore);
    // A refused close writes nothing and clears the info: MasterID 0 and no event time.
    if (after.isEmpty()) {
        QCOMPARE(snapshot(), before);
        QCOMPARE(info.MasterID, 0);
        QVERIFY(!info.EventTime.isValid());
        return;
    }
    // On success the info carries the closed order's id, its sequence, the discount of 1.5 with
    // its remarks, and the pinned event time.
    QCOMPARE(state(1), after);
    QCOMPARE(info.MasterID, 1);
    QCOMPARE(info.OrderSequence, 1);
    QCOMPARE(info.Discount, m("1.5"));
    QCOMPARE(info.DiscountRemarks, QStringLiteral("Regular guest"));
    QCOMPARE(info.EventTime, TerminalNow);
}

void tst_Closing::closeWithinOwnLock()
{
    // The full screen flow: validate, lock, then close within the lock.
    addClosableOrder(1, 1, QStringLiteral("Check"));
    QCOMPARE(outcome(m_engine->ValidateOrderCanClose(1)), OK);
    QString previous;
    QCOMPARE(outcome(m_engine->AcquireClosingLock(1, previous)), OK);
    QCOMPARE(previous, QStringLiteral("Check"));
    TOrderClosureInfo info;
    // Cash 50 with change 28 on a due of 22 is stored as given on the header.
    QCOMPARE(outcome(m_engine->CloseOrder(
                 1, closure(TOrderClosureKind::ockSingle, "22", "Cash/5/Cash Box/22", "50", "28"), info)),
             OK);
    QCOMPARE(state(1), QStringLiteral("Closed|Cash|5|50.000|28.000|Cashier One|2024-05-01 13:45:10.250| # "
                                      "1/Cash/5/Cash Box/22.000/2024-05-01/Cashier One # 0|<null>"));
    // Closing within the lock clears the lock time and this engine's claim.
    QVERIFY(
        scalar(m_db, QStringLiteral("SELECT Closing_Locked_At IS NULL FROM OrdersMaster WHERE Master_ID=1")).toBool());
    QVERIFY(!m_engine->hasClosingLockClaim(1));
    // The screen releases only after a failed close; a stray release changes nothing.
    const QString before = snapshot();
    QCOMPARE(outcome(m_engine->ReleaseClosingLock(1, previous)), OK);
    QCOMPARE(snapshot(), before);
    // And a settled order cannot be settled again.
    QCOMPARE(outcome(m_engine->CloseOrder(1, closure(TOrderClosureKind::ockSingle, "22", "Cash/5/Cash Box/22"), info)),
             invalid(QStringLiteral("This order is already closed or cannot be closed. Refresh your orders.")));
}

void tst_Closing::closeDrawsPaymentIdsFromTheCounter()
{
    // A kind 2 order, so the table plays no part.
    addClosableOrder(1, 2);
    // The counter is set to 40, so the three split payments must take ids 41, 42 and 43.
    exec(m_db, QStringLiteral("UPDATE OutletsCounters SET Counter_Value=40 WHERE Counter_Kind='Payment_ID'"));
    // The payments' working date comes from POSGeneralSettings, not from the terminal clock, so
    // the new date must appear on every payment.
    exec(m_db, QStringLiteral("UPDATE POSGeneralSettings SET Working_Date='2024-05-02'"));
    TOrderClosureInfo info;
    QCOMPARE(outcome(m_engine->CloseOrder(
                 1, closure(TOrderClosureKind::ockSplit, "22", "Cash/5/Cash Box/7;Card/7/Visa/8;Card/8/Amex/7"), info)),
             OK);
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT string_agg(concat_ws('/', Payment_ID, Account_ID, Amount, "
                                         "Working_Date), ';' ORDER BY Payment_ID) FROM OrdersPayments"))
                 .toString(),
             QStringLiteral("41/5/7.000/2024-05-02;42/7/8.000/2024-05-02;43/8/7.000/2024-05-02"));
    // The counter is left at the last id drawn.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT Counter_Value FROM OutletsCounters WHERE Counter_Kind='Payment_ID'"))
                 .toLongLong(),
             43);
}

void tst_Closing::largeAmountsSoldAndClosed_data()
{
    QTest::addColumn<QString>("price");
    QTest::addColumn<int>("quantity");
    QTest::addColumn<QString>("selectiveTax"); // percent
    QTest::addColumn<QString>("tips");
    QTest::addColumn<QString>("taxedPrice");

    // The money columns are NUMERIC(18,3): a dish is not refused for a price no column is too narrow for.
    QTest::newRow("a 150,000.000 dish") << "150000.000" << 1 << "0"
                                        << "0"
                                        << "150000";
    // 50% selective tax makes 225,000 per dish, so 450,000 for the two.
    QTest::newRow("two of them with selective tax") << "150000.000" << 2 << "50"
                                                    << "0"
                                                    << "225000";
    // 15,000,000 three times gives 45,000,000 in taxed lines, with tips of 250,000 on top of the
    // due amount.
    QTest::newRow("a banquet in a currency without decimals") << "15000000" << 3 << "0"
                                                              << "250000"
                                                              << "15000000";
}

void tst_Closing::largeAmountsSoldAndClosed()
{
    QFETCH(QString, price);
    QFETCH(int, quantity);
    QFETCH(QString, selectiveTax);
    QFETCH(QString, tips);
    QFETCH(QString, taxedPrice);
    // The order goes through the engine's own open, add, send and tips steps, so the money values
    // are computed by the engine, not written by the test.
    TOrderOpenInput in;
    in.OrderKind = 2;
    in.PersonsCount = 1;
    TOrderOpenInfo opened;
    QCOMPARE(outcome(m_engine->OpenNewOrder(in, opened)), OK);
    TOrderItemInput item;
    item.ItemID = 501;
    item.CategoryID = 21;
    item.NamePL = QStringLiteral("Feast");
    item.Quantity = quantity;
    // The displayed, selected and base prices are all set to the same amount.
    item.DisplayedPrice = item.SelectedPrice = item.BasePrice = *TMoney::parse(price);
    item.SelectiveTaxPercentage = *TPercentage::parse(selectiveTax);
    TOrderItemAddInfo added;
    QCOMPARE(outcome(m_engine->AddItem(opened.MasterID, item, added)), OK);
    TOrderKitchenSendInfo sent;
    QCOMPARE(outcome(m_engine->SendToKitchen(opened.MasterID, sent)), OK);
    QCOMPARE(outcome(m_engine->ApplyTips(opened.MasterID, *TMoney::parse(tips))), OK);

    const TMoney taxed = *TMoney::parse(taxedPrice);
    // The sum of the lines' taxed prices is the per-dish taxed price times the quantity.
    QCOMPARE(
        money(m_db,
              QStringLiteral("SELECT SUM(Item_TaxedPrice) FROM OrdersDetails WHERE Master_ID=%1").arg(opened.MasterID)),
        taxed * quantity);
    // The due amount is read back and paid exactly, so tips and any other charges the engine added
    // are included.
    const TMoney due = money(m_db, QStringLiteral("SELECT Value_Net + COALESCE(Order_Tips, 0) FROM OrdersMaster "
                                                  "WHERE Master_ID=%1")
                                       .arg(opened.MasterID));
    // Tips can only add to the taxed lines, so the due amount is at least their sum.
    QVERIFY(due >= taxed * quantity);
    TOrderClosureInput input;
    input.Kind = TOrderClosureKind::ockSingle;
    input.ExpectedTotal = due;
    // Cash equal to the due amount leaves no change.
    input.CustomerCash = due;
    TOrderClosurePayment cash;
    cash.PayOption = QStringLiteral("Cash");
    cash.AccountID = 5;
    cash.AccountName = QStringLiteral("Cash Box");
    cash.Amount = due;
    input.Payments = {cash};
    TOrderClosureInfo info;
    QCOMPARE(outcome(m_engine->CloseOrder(opened.MasterID, input, info)), OK);
    QCOMPARE(scalar(m_db,
                    QStringLiteral("SELECT Financial_Status FROM OrdersMaster WHERE Master_ID=%1").arg(opened.MasterID))
                 .toString(),
             QStringLiteral("Closed"));
    QCOMPARE(
        money(m_db, QStringLiteral("SELECT SUM(Amount) FROM OrdersPayments WHERE Master_ID=%1").arg(opened.MasterID)),
        due);
}

void tst_Closing::closeFailureRollsBack_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("expected");
    // An existing payment takes id 2, so the second payment the split draws collides with it after
    // the first was inserted.
    QTest::newRow("second payment id already taken")
        << "taken id"
        << "Error | Closing order failed: duplicate key value violates unique constraint";
    QTest::newRow("status refused by the database") << "trigger"
                                                    << "Error | Closing order failed: closing refused by the database";
    // With the Payment_ID counter row deleted, no id can be drawn.
    QTest::newRow("payment counter missing") << "no counter"
                                             << "Error | Closing order failed: Payment counter is missing.";
    // With the settings row deleted there is no working date for the payments.
    QTest::newRow("working date missing") << "no working date"
                                          << "Error | Closing order failed: The outlet working date is not configured.";
}

void tst_Closing::closeFailureRollsBack()
{
    QFETCH(QString, fault);
    QFETCH(QString, expected);
    addClosableOrder(1, 1, QStringLiteral("Check"));
    // A second order, closed, to carry the payment that takes id 2.
    addOrder(m_db, 2, 2, QStringLiteral("Closed"));
    QString previous;
    // The lock is taken before the fault is injected, so the close runs within its own lock.
    QCOMPARE(outcome(m_engine->AcquireClosingLock(1, previous)), OK);
    if (fault == u"taken id")
        addPayment(m_db, 2, 2, m("3"));
    else if (fault == u"trigger")
        exec(m_db, QStringLiteral("CREATE TRIGGER refuse_closed BEFORE UPDATE ON OrdersMaster FOR EACH ROW "
                                  "EXECUTE FUNCTION refuse_closed()"));
    else if (fault == u"no counter")
        exec(m_db, QStringLiteral("DELETE FROM OutletsCounters WHERE Counter_Kind='Payment_ID'"));
    else if (fault == u"no working date")
        exec(m_db, QStringLiteral("DELETE FROM POSGeneralSettings"));
    // Taken after the fault, so the comparison covers only what the close itself might write.
    const QString before = snapshot();

    TOrderClosureInfo info;
    const TOrderFunctionResult r =
        m_engine->CloseOrder(1, closure(TOrderClosureKind::ockSplit, "22", "Cash/5/Cash Box/10;Card/7/Visa/12"), info);
    // startsWith because the database's own text may follow, and the message is printed when it
    // does not match.
    QVERIFY2(outcome(r).startsWith(expected), qPrintable(outcome(r)));
    // The failure text is kept to one line.
    QVERIFY(!outcome(r).contains(u'\n'));
    // Every payment inserted before the failure went with the rest.
    QCOMPARE(snapshot(), before);
    QCOMPARE(info.MasterID, 0);

    // The lock is still this terminal's: it gives the order back as it was.
    QVERIFY(m_engine->hasClosingLockClaim(1));
    QCOMPARE(outcome(m_engine->ReleaseClosingLock(1, previous)), OK);
    // The release gives back Check, the status recorded by the lock.
    QCOMPARE(lockedBy(), QStringLiteral("Check|"));
}

void tst_Closing::orderChangedDuringPayment()
{
    // The total changes on another terminal after the close read it and before its transaction locks the
    // order: the header guard refuses and nothing is written.
    addClosableOrder(1, 1);
    // Released by the other terminal once its uncommitted change is in place.
    QSemaphore changing;
    // Lets the other terminal commit; released by the watcher, and once more by the guard in case
    // the watcher never ran.
    QSemaphore commit;
    const TDbConnectionParams params = m_tdb->params();
    // The other terminal updates Value_Net to 25 inside an open transaction, which holds the order
    // row until it commits.
    std::unique_ptr<QThread> other(QThread::create([&] {
        {
            QSqlDatabase db = DbConnection::open(QStringLiteral("changing terminal"), params);
            exec(db, QStringLiteral("BEGIN"));
            exec(db, QStringLiteral("UPDATE OrdersMaster SET Value_Net=25 WHERE Master_ID=1"));
            changing.release();
            commit.acquire();
            exec(db, QStringLiteral("COMMIT"));
        }
        DbConnection::close(QStringLiteral("changing terminal"));
    }));
    std::unique_ptr<QThread> watcher;
    // Whatever the verdict, the terminals are let go and have ended before the case does.
    const auto joinTerminals = qScopeGuard([&] {
        if (watcher)
            watcher->wait();
        commit.release();
        other->wait();
    });
    other->start();
    // Up to 20 seconds for the uncommitted change; without it the close could read the committed
    // 22 and win the race.
    QVERIFY(changing.tryAcquire(1, 20000));

    // Lets the change commit once this terminal's close waits for the order row.
    watcher.reset(QThread::create([&] {
        {
            QSqlDatabase db = DbConnection::open(QStringLiteral("watching terminal"), params);
            // Polls up to 800 times 25 ms, about 20 seconds, for exactly one session waiting on a
            // lock, which is this close blocked on the held row; commit is released whether or not
            // the count was reached.
            for (int i = 0; i < 800; ++i) {
                if (scalar(db, QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE "
                                              "datname=current_database() AND wait_event_type='Lock'"))
                        .toInt() == 1)
                    break;
                QThread::msleep(25);
            }
        }
        DbConnection::close(QStringLiteral("watching terminal"));
        commit.release();
    }));
    watcher->start();
    // The close reads the committed total of 22, matching the expected 22, then waits on the row;
    // after the commit its header guard sees 25 and refuses.
    TOrderClosureInfo info;
    QCOMPARE(outcome(m_engine->CloseOrder(1, closure(TOrderClosureKind::ockSingle, "22", "Cash/5/Cash Box/22"), info)),
             invalid(QStringLiteral("The order changed or was settled by another POS. Refresh and try again.")));
    QVERIFY(watcher->wait(30000));
    QVERIFY(other->wait(30000));
    // The other terminal's change was committed.
    QCOMPARE(money(m_db, QStringLiteral("SELECT Value_Net FROM OrdersMaster WHERE Master_ID=1")), m("25"));
    // Nothing of the close was written: no payments, the header still open and the table still
    // occupied.
    QCOMPARE(state(1), QStringLiteral("Open|Pending|0|0.000|0.000| #  # 1|guest-session"));
}

// ---------------------------------------------------------------------------------------------------
// Many terminals

void tst_Closing::sameUserOnTwoTerminals()
{
    // One user logged in at two stations: the lock belongs to the station that took it.
    addClosableOrder(1, 1, QStringLiteral("Check"));
    // Both terminals carry the same user name, so only the engine's own claim can tell them apart.
    auto first = terminal(m_db, QStringLiteral("Cashier One"));
    auto second = terminal(m_second, QStringLiteral("Cashier One"));
    QString previous;
    QCOMPARE(outcome(first->AcquireClosingLock(1, previous)), OK);
    const QString locked =
        invalid(QStringLiteral("This order is locked for closing by Cashier One (since %1).").arg(lockTime()));

    QString otherPrevious;
    // The second engine is refused and told the lock holder's name, which is its own user name
    // too.
    QCOMPARE(outcome(second->AcquireClosingLock(1, otherPrevious)), locked);
    const QString before = snapshot();
    TOrderClosureInfo info;
    QCOMPARE(outcome(second->CloseOrder(1, closure(TOrderClosureKind::ockSingle, "22", "Card/7/Visa/22"), info)),
             locked);
    // The second engine holds no claim, so its release answers OK but changes nothing.
    QCOMPARE(outcome(second->ReleaseClosingLock(1, QStringLiteral("Open"))), OK);
    // A forced close is refused by the same lock.
    QCOMPARE(outcome(second->ForceCloseOrder(1)), locked);
    QCOMPARE(snapshot(), before);

    // The first engine closes within its claim; no cash was given, so cash and change are stored
    // as 0.
    QCOMPARE(outcome(first->CloseOrder(1, closure(TOrderClosureKind::ockSingle, "22", "Cash/5/Cash Box/22"), info)),
             OK);
    QCOMPARE(state(1), QStringLiteral("Closed|Cash|5|0.000|0.000|Cashier One|2024-05-01 13:45:10.250| # "
                                      "1/Cash/5/Cash Box/22.000/2024-05-01/Cashier One # 0|<null>"));
}

void tst_Closing::lockTakenOverAfterTwoMinutes()
{
    addClosableOrder(1, 1, QStringLiteral("Check"));
    auto first = terminal(m_db, QStringLiteral("Cashier One"));
    auto second = terminal(m_second, QStringLiteral("Cashier Two"));
    QString previous;
    QCOMPARE(outcome(first->AcquireClosingLock(1, previous)), OK);
    QCOMPARE(previous, QStringLiteral("Check"));
    // Kept to check that each refusal of the second engine names the first lock time.
    const QString firstLock = lockTime();

    // The second terminal's reading of the database clock moves on.
    for (qint64 offset : {qint64(0), qint64(60'000), qint64(115'000)}) {
        // The offset is in milliseconds and moves the second engine's reading of the database
        // clock: 0, 60 s and 115 s all fall within the two minutes.
        second->setDatabaseClockOffset(offset);
        QString otherPrevious;
        QCOMPARE(outcome(second->AcquireClosingLock(1, otherPrevious)),
                 invalid(QStringLiteral("This order is locked for closing by Cashier One (since %1).").arg(firstLock)));
        TOrderClosureInfo info;
        QCOMPARE(outcome(second->CloseOrder(1, closure(TOrderClosureKind::ockSingle, "22", "Card/7/Visa/22"), info)),
                 invalid(QStringLiteral("This order is locked for closing by Cashier One (since %1).").arg(firstLock)));
    }
    QCOMPARE(lockedBy(), QStringLiteral("Locked for Closing|Cashier One"));

    // At exactly 120 seconds the lock counts as stale and the second engine takes it over.
    second->setDatabaseClockOffset(120'000);
    QString takenOver;
    QCOMPARE(outcome(second->AcquireClosingLock(1, takenOver)), OK);
    // The status row held 'Locked for Closing', so the earlier Check is unknown and "Open" is
    // reported.
    QCOMPARE(takenOver, QStringLiteral("Open"));
    QCOMPARE(lockedBy(), QStringLiteral("Locked for Closing|Cashier Two"));
    const QString secondLock = lockTime();

    // The first terminal comes back from its payment dialog: the lock is no longer its own.
    TOrderClosureInfo info;
    // The first engine still thinks it holds the lock, but the row names the second holder and its
    // own lock time, so it is refused.
    QCOMPARE(outcome(first->CloseOrder(1, closure(TOrderClosureKind::ockSingle, "22", "Cash/5/Cash Box/22"), info)),
             invalid(QStringLiteral("This order is locked for closing by Cashier Two (since %1).").arg(secondLock)));
    const QString before = snapshot();
    // The first engine's release must not undo the second engine's lock.
    QCOMPARE(outcome(first->ReleaseClosingLock(1, previous)), OK);
    QCOMPARE(snapshot(), before);

    // The second engine settles within its claim, under its own cashier name.
    QCOMPARE(outcome(second->CloseOrder(1, closure(TOrderClosureKind::ockSingle, "22", "Card/7/Visa/22"), info)), OK);
    QCOMPARE(state(1), QStringLiteral("Closed|Card|7|0.000|0.000|Cashier Two|2024-05-01 13:45:10.250| # "
                                      "1/Card/7/Visa/22.000/2024-05-01/Cashier Two # 0|<null>"));
}

void tst_Closing::ownLockTakenAgain()
{
    // A lock this terminal holds is its own, however fresh; another terminal still waits the two minutes out.
    addClosableOrder(1, 1, QStringLiteral("Check"));
    auto first = terminal(m_db, QStringLiteral("Cashier One"));
    auto second = terminal(m_second, QStringLiteral("Cashier One"));
    QString previous;
    QCOMPARE(outcome(first->AcquireClosingLock(1, previous)), OK);
    QString again;
    // Taking its own lock again succeeds at once and reports the status remembered from the first
    // claim, since the row now reads 'Locked for Closing'.
    QCOMPARE(outcome(first->AcquireClosingLock(1, again)), OK);
    QCOMPARE(again, QStringLiteral("Check")); // what the order was before this terminal locked it
    QCOMPARE(lockedBy(), QStringLiteral("Locked for Closing|Cashier One"));
    QString otherPrevious;
    // The other engine with the same user name is still refused while the lock is fresh.
    QCOMPARE(outcome(second->AcquireClosingLock(1, otherPrevious)),
             invalid(QStringLiteral("This order is locked for closing by Cashier One (since %1).").arg(lockTime())));
    TOrderClosureInfo info;
    QCOMPARE(outcome(first->CloseOrder(1, closure(TOrderClosureKind::ockSingle, "22", "Cash/5/Cash Box/22"), info)),
             OK);
    // The close clears the lock holder.
    QCOMPARE(lockedBy(), QStringLiteral("Closed|"));
}

void tst_Closing::linkDiesDuringTheCommit_data()
{
    QTest::addColumn<bool>("commitArrives"); // the server gets the COMMIT (and closes the order); its answer is lost
    QTest::addColumn<QString>("next");       // the terminal's next action once the link is back
    // AddItem is the next action in this row, the close is retried in the others.
    QTest::newRow("commit lost, then an item") << false << "add";
    QTest::newRow("commit lost, then Close again") << false << "close";
    QTest::newRow("answer lost, then Close again") << true << "close";
}

// The link to the database dies while the close commits: the close ends at the deadline, its lock cannot be given
// back on the dead link, and the terminal gives it back itself as soon as the database answers again, before its
// next action; the same cashier then goes on with the order at once, and another terminal meanwhile still respects
// the lock.
void tst_Closing::linkDiesDuringTheCommit()
{
    QFETCH(bool, commitArrives);
    QFETCH(QString, next);
    addClosableOrder(1);
    // The proxy sits between this terminal and the server so the link can be silenced mid-call.
    TcpProxy proxy(m_tdb->params().host, m_tdb->params().port);
    QVERIFY(proxy.isListening());
    // 1500 ms is the deadline after which a call on this connection gives up, the "1.5 seconds" of
    // the expected message.
    const ProxiedConnection proxied(m_tdb->params(), proxy, QStringLiteral("proxied terminal"), 1500);
    QVERIFY2(proxied.db.isOpen(), qPrintable(proxied.error));
    auto cashier = terminal(proxied.db, QStringLiteral("Cashier One"));
    auto other = terminal(m_second, QStringLiteral("Cashier Two"));

    QCOMPARE(outcome(cashier->ValidateOrderCanClose(1)), OK);
    QString previous;
    QCOMPARE(outcome(cashier->AcquireClosingLock(1, previous)), OK);
    // Kept to check that another terminal still sees this lock time while the link is down.
    const QString lockedAt = lockTime();

    // The proxy goes silent when the client sends COMMIT; commitArrives decides whether the COMMIT
    // is passed to the server first or dropped.
    proxy.silenceWhenClientSends("COMMIT", commitArrives);
    TOrderClosureInfo info;
    const TOrderFunctionResult closed =
        cashier->CloseOrder(1, closure(TOrderClosureKind::ockSingle, "22", "Cash/5/Cash Box/22"), info);
    // Proves the close really reached its COMMIT before the link went silent.
    QVERIFY(proxy.silencedByMarker());
    // The COMMIT went out and no answer came: whether the order was settled is not known, and the close says so.
    QVERIFY2(closed.isOutcomeUncertain(), qPrintable(closed.Desc));
    QVERIFY2(closed.Desc.startsWith(QStringLiteral("Commit failed; the outcome may be uncertain: The database did not "
                                                   "answer within 1.5 seconds")),
             qPrintable(closed.Desc));
    // The orders screen gives the lock back after a close that failed: not on a dead link.
    QCOMPARE(cashier->ReleaseClosingLock(1, previous).Code, QStringLiteral("Error"));
    // The engine remembers that a lock could not be given back.
    QVERIFY(cashier->hasUnreleasedClosingLocks());

    // The link works again from here on.
    proxy.setMode(TcpProxy::Mode::Forward);
    QCoreApplication::processEvents(); // the action is over
    // The server has let go of the dead session (its transaction, or the close it committed).
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Waits up to 5 seconds until no other backend holds a RowShareLock on ordersmaster,
            // i.e. the dead session's transaction has ended on the server; pg_backend_pid leaves
            // out the watch connection's own locks.
            return scalar(m_watch, QStringLiteral("SELECT COUNT(*) FROM pg_locks l JOIN pg_class c ON c.oid = "
                                                  "l.relation WHERE c.relname = 'ordersmaster' AND l.mode = "
                                                  "'RowShareLock' AND l.pid <> pg_backend_pid()"))
                       .toInt() == 0;
        },
        5000));
    // The payment expected when the COMMIT reached the server.
    const QString paid = commitArrives ? QStringLiteral("1/Cash/5/Cash Box/22.000/2024-05-01/Cashier One") : QString();
    if (commitArrives) {
        // The COMMIT arrived, so the order is closed and its lock holder cleared.
        QCOMPARE(lockedBy(), QStringLiteral("Closed|"));
    } else {
        // Until this terminal acts again, the lock stands: another terminal keeps off it for its two minutes.
        QCOMPARE(lockedBy(), QStringLiteral("Locked for Closing|Cashier One"));
        QString otherPrevious;
        QCOMPARE(outcome(other->AcquireClosingLock(1, otherPrevious)),
                 invalid(QStringLiteral("This order is locked for closing by Cashier One (since %1).").arg(lockedAt)));
    }

    // Before adding the item the engine gives back its unreleased lock, restoring Open, the
    // order's status when it was locked.
    if (next == QLatin1String("add")) {
        TOrderItemAddInfo added;
        TOrderItemInput item;
        item.ItemID = 501;
        item.CategoryID = 21;
        item.NamePL = QStringLiteral("Tea");
        item.Quantity = 1;
        item.DisplayedPrice = item.SelectedPrice = item.BasePrice = m("3");
        QCOMPARE(outcome(cashier->AddItem(1, item, added)), OK);
        QCOMPARE(lockedBy(), QStringLiteral("Open|"));
    } else {
        QString again;
        // If the COMMIT arrived the retry finds the order closed; otherwise the engine first gives
        // back its old lock, then takes a new one and settles with the card payment.
        const TOrderFunctionResult locked = cashier->AcquireClosingLock(1, again);
        if (commitArrives) {
            QCOMPARE(outcome(locked), invalid(QStringLiteral("This order is already closed or being closed (Closed). "
                                                             "Refresh your orders.")));
        } else {
            QCOMPARE(outcome(locked), OK);
            QCOMPARE(again, QStringLiteral("Open"));
            QCOMPARE(
                outcome(cashier->CloseOrder(1, closure(TOrderClosureKind::ockSingle, "22", "Card/7/Visa/22"), info)),
                OK);
        }
    }
    // In every row the unreleased lock is handled by the next action.
    QVERIFY(!cashier->hasUnreleasedClosingLocks());
    // Never two settlements: one payment at most, the one that reached the database.
    const QString payments =
        scalar(m_db, QStringLiteral("SELECT COALESCE(string_agg(concat_ws('/', Payment_ID, Order_PayOption, "
                                    "Account_ID, Account_Name, Amount, Working_Date, Cashier_Name), ';' "
                                    "ORDER BY Payment_ID), '') FROM OrdersPayments WHERE Master_ID=1"))
            .toString();
    // At most one settlement: the first payment when it was committed, none after adding an item,
    // or the retry's payment alone.
    if (commitArrives || next == QLatin1String("add"))
        QCOMPARE(payments, paid);
    else
        QCOMPARE(payments, QStringLiteral("1/Card/7/Visa/22.000/2024-05-01/Cashier One"));
}

void tst_Closing::twoTerminalsLockAtOnce()
{
    // Both terminals try while a third one holds the order row: the first to get it takes the lock, the other
    // then reads the fresh lock.
    addClosableOrder(1, 1);
    // m_second holds the order row, so both terminals queue behind it.
    exec(m_second, QStringLiteral("BEGIN"));
    exec(m_second, QStringLiteral("SELECT 1 FROM OrdersMaster WHERE Master_ID=1 FOR UPDATE"));

    const TDbConnectionParams params = m_tdb->params();
    struct Outcome {
        QString result;
        QString previous;
    };
    Outcome one;
    Outcome two;
    // Each thread opens its own named connection; the inner block ends the connection and engine
    // handles before DbConnection::close removes the connection.
    auto run = [&](const QString &user, Outcome &out) {
        {
            QSqlDatabase db = DbConnection::open(user, params);
            auto engine = terminal(db, user);
            out.result = outcome(engine->AcquireClosingLock(1, out.previous));
        }
        DbConnection::close(user);
    };
    std::unique_ptr<QThread> first(QThread::create([&] { run(QStringLiteral("Cashier One"), one); }));
    std::unique_ptr<QThread> second(QThread::create([&] { run(QStringLiteral("Cashier Two"), two); }));
    // Whatever the verdict, the terminals are let go and have ended before the case does.
    const auto joinTerminals = qScopeGuard([&] {
        first->wait();
        second->wait();
    });
    first->start();
    second->start();
    bool bothWaited = false;
    // Polls up to about 20 seconds until both terminals wait on the held row.
    for (int i = 0; i < 800 && !bothWaited; ++i) {
        bothWaited = scalar(m_watch, QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE "
                                                    "datname=current_database() AND wait_event_type='Lock'"))
                         .toInt() == 2;
        if (!bothWaited)
            QThread::msleep(25);
    }
    // Releasing the row lets one terminal take the lock; the other then finds it fresh.
    exec(m_second, QStringLiteral("COMMIT"));
    QVERIFY(first->wait(30000));
    QVERIFY(second->wait(30000));
    // Checked after the joins, so the threads have ended even when the wait was not seen.
    QVERIFY(bothWaited);

    // The winner is read from the row, since either thread may get the row first.
    const QString winner = scalar(m_db, QStringLiteral("SELECT Closing_Locked_By FROM OrdersMaster")).toString();
    const Outcome &won = winner == u"Cashier One" ? one : two;
    const Outcome &lost = winner == u"Cashier One" ? two : one;
    QCOMPARE(won.result, OK);
    QCOMPARE(won.previous, QStringLiteral("Open"));
    // The loser's refusal names the winner and its lock time.
    QCOMPARE(lost.result,
             invalid(QStringLiteral("This order is locked for closing by %1 (since %2).").arg(winner, lockTime())));
}

void tst_Closing::twoTerminalsCloseAtOnce()
{
    // Both terminals settle an order nobody locked, at once: one close wins, the other one's payment is
    // never written.
    addClosableOrder(1, 1);
    // m_second holds the row, so both closes run their checks and queue for it.
    exec(m_second, QStringLiteral("BEGIN"));
    exec(m_second, QStringLiteral("SELECT 1 FROM OrdersMaster WHERE Master_ID=1 FOR UPDATE"));
    const TDbConnectionParams params = m_tdb->params();
    QString one;
    QString two;
    auto run = [&](const QString &user, const QString &payment, QString &out) {
        {
            QSqlDatabase db = DbConnection::open(user, params);
            auto engine = terminal(db, user);
            TOrderClosureInfo info;
            out = outcome(engine->CloseOrder(1, closure(TOrderClosureKind::ockSingle, "22", payment), info));
        }
        DbConnection::close(user);
    };
    std::unique_ptr<QThread> first(
        QThread::create([&] { run(QStringLiteral("Cashier One"), QStringLiteral("Cash/5/Cash Box/22"), one); }));
    std::unique_ptr<QThread> second(
        QThread::create([&] { run(QStringLiteral("Cashier Two"), QStringLiteral("Card/7/Visa/22"), two); }));
    // Whatever the verdict, the terminals are let go and have ended before the case does.
    const auto joinTerminals = qScopeGuard([&] {
        first->wait();
        second->wait();
    });
    first->start();
    second->start();
    bool bothWaited = false;
    for (int i = 0; i < 800 && !bothWaited; ++i) {
        bothWaited = scalar(m_watch, QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE "
                                                    "datname=current_database() AND wait_event_type='Lock'"))
                         .toInt() == 2;
        if (!bothWaited)
            QThread::msleep(25);
    }
    exec(m_second, QStringLiteral("COMMIT"));
    QVERIFY(first->wait(30000));
    QVERIFY(second->wait(30000));
    QVERIFY(bothWaited);

    const QString changed =
        invalid(QStringLiteral("The order changed or was settled by another POS. Refresh and try again."));
    // Exactly one close wins; the other's header guard sees the order already closed.
    QVERIFY2((one == OK && two == changed) || (one == changed && two == OK), qPrintable(one + u'\n' + two));
    const QString winner = one == OK ? QStringLiteral("Cashier One") : QStringLiteral("Cashier Two");
    const QString payment = one == OK ? QStringLiteral("Cash/5/Cash Box/22.000") : QStringLiteral("Card/7/Visa/22.000");
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT concat_ws('|', Financial_Status, Cashier_Name) FROM OrdersMaster"))
                 .toString(),
             QStringLiteral("Closed|") + winner);
    // A single payment with id 1, under the winner's cashier name.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT string_agg(concat_ws('/', Payment_ID, Order_PayOption, Account_ID, "
                                         "Account_Name, Amount, Cashier_Name), ';') FROM OrdersPayments"))
                 .toString(),
             QStringLiteral("1/") + payment + u'/' + winner);
}

void tst_Closing::twoTerminalsSettleTheSameOrder()
{
    // The whole settlement on two stations: the one that locks first settles, the other is told who holds
    // the order while the first one's payment dialog is open.
    addClosableOrder(1, 1, QStringLiteral("Check"));
    const TDbConnectionParams params = m_tdb->params();
    // Released by the first terminal once it holds the lock, which is the moment its payment
    // dialog is open.
    QSemaphore firstLocked;
    // Released by the second terminal when it is done; until then the first one keeps the lock
    // without closing.
    QSemaphore secondDone;
    QStringList firstSteps;
    QStringList secondSteps;
    auto settle = [&](const QString &user, const QString &payment, QStringList &steps, bool first) {
        {
            QSqlDatabase db = DbConnection::open(user, params);
            auto engine = terminal(db, user);
            // The second terminal starts only once the first one holds the lock.
            if (!first)
                firstLocked.acquire();
            // Validation accepts an order locked for closing, so the second terminal's first step
            // is OK too.
            steps << outcome(engine->ValidateOrderCanClose(1));
            QString previous;
            const TOrderFunctionResult lock = engine->AcquireClosingLock(1, previous);
            steps << outcome(lock);
            if (first) {
                // The payment dialog is open.
                firstLocked.release();
                secondDone.acquire();
            }
            // Only a terminal that got the lock closes; a failed close gives the lock back with
            // the remembered status.
            if (lock.isOk()) {
                TOrderClosureInfo info;
                const TOrderFunctionResult closed =
                    engine->CloseOrder(1, closure(TOrderClosureKind::ockSingle, "22", payment), info);
                steps << outcome(closed);
                if (!closed.isOk())
                    steps << outcome(engine->ReleaseClosingLock(1, previous));
            }
            if (!first)
                secondDone.release();
        }
        DbConnection::close(user);
    };
    std::unique_ptr<QThread> first(QThread::create(
        [&] { settle(QStringLiteral("Cashier One"), QStringLiteral("Cash/5/Cash Box/22"), firstSteps, true); }));
    std::unique_ptr<QThread> second(QThread::create(
        [&] { settle(QStringLiteral("Cashier Two"), QStringLiteral("Card/7/Visa/22"), secondSteps, false); }));
    // Whatever the verdict, the terminals are let go and have ended before the case does.
    const auto joinTerminals = qScopeGuard([&] {
        first->wait();
        second->wait();
    });
    first->start();
    second->start();
    QVERIFY(first->wait(30000));
    QVERIFY(second->wait(30000));

    // First terminal: validated, locked, closed.
    QCOMPARE(firstSteps, QStringList({OK, OK, OK}));
    // Second terminal: validated, then refused by the lock, with no close.
    QCOMPARE(secondSteps.size(), 2);
    QCOMPARE(secondSteps.at(0), OK);
    // Matched by pattern because the lock time is known only inside the first thread.
    QVERIFY2(QRegularExpression(QStringLiteral("^Invalid \\| This order is locked for closing by Cashier One "
                                               "\\(since \\d\\d:\\d\\d\\)\\.$"))
                 .match(secondSteps.at(1))
                 .hasMatch(),
             qPrintable(secondSteps.at(1)));
    QCOMPARE(state(1), QStringLiteral("Closed|Cash|5|0.000|0.000|Cashier One|2024-05-01 13:45:10.250| # "
                                      "1/Cash/5/Cash Box/22.000/2024-05-01/Cashier One # 0|<null>"));
}

// Runs the tests under a QCoreApplication without a GUI, which the processEvents call in
// linkDiesDuringTheCommit needs.
QTEST_GUILESS_MAIN(tst_Closing)
#include "tst_closing.moc"
