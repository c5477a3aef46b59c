// The account pickers' lookups by range, over the demo outlet's chart of accounts.

#include "core/AccountsRepo.h"
#include "core/SqlStatement.h"
#include "support/TestDatabase.h"
#include "support/SourceTree.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// The demo outlet's file is the source of the tenant and of every chart row the range tests
// expect.
const QString DemoFile = SourceTreePath(QStringLiteral("demo/outlet.json"));

// Returns an empty object when the file cannot be opened. initTestCase then reads an empty tenant
// and an empty chart, and its checks fail instead of the tests running over missing rows.
QJsonObject demoDocument()
{
    QFile f(DemoFile);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

// Inserts one chart row with typed, named parameters. The name is bound as a wide string with a
// length of 255.
void insertAccount(const QSqlDatabase &db, qint64 customer, qint64 restaurant, qint64 id, const QString &name,
                   bool active)
{
    TSqlStatement(db,
                  QStringLiteral("INSERT INTO CustomersCOA (Customer_ID, Restaurant_ID, Account_ID, Account_Name, "
                                 "isActive) VALUES (:Customer_ID, :Restaurant_ID, :Account_ID, :Account_Name, "
                                 ":isActive)"),
                  {TDatabaseParameter::LargeInt(QStringLiteral("Customer_ID"), customer),
                   TDatabaseParameter::LargeInt(QStringLiteral("Restaurant_ID"), restaurant),
                   TDatabaseParameter::LargeInt(QStringLiteral("Account_ID"), id),
                   TDatabaseParameter::WideString(QStringLiteral("Account_Name"), name, 255),
                   TDatabaseParameter::Flag(QStringLiteral("isActive"), active)})
        .exec();
}

// Keeps the order of the rows, so comparing the lists also checks the order a picker returns.
QList<qint64> ids(const TAccountRows &rows)
{
    QList<qint64> result;
    for (const TAccountRow &r : rows)
        result << r.Account_ID;
    return result;
}

} // namespace

class tst_AccountsRepo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void inRange_data();
    void inRange();
    void allInactiveGivesEmptyPicker();
    void cashBoxPickerIgnoresActivity();
    void creditCustomerAccount_data();
    void creditCustomerAccount();
    void indexOf_data();
    void indexOf();

private:
    // Null when no test database could be made, in which case initTestCase skips the whole test
    // case with the reason create gave.
    std::unique_ptr<TestDatabase> m_tdb;
    QSqlDatabase m_db;
    // The connection and tenant every repository call is scoped to. Tests copy it to ask for
    // another tenant or a dead connection.
    TTerminalScope m_scope;
};

void tst_AccountsRepo::initTestCase()
{
    QString why;
    m_tdb = TestDatabase::create(&why);
    if (!m_tdb)
        QSKIP(qPrintable(why));
    // The schema must exist before the chart rows are inserted below.
    m_tdb->applySchema();
    m_db = m_tdb->connect(QStringLiteral("accounts"));

    const QJsonObject demo = demoDocument();
    const QJsonObject tenant = demo.value(QStringLiteral("tenant")).toObject();
    m_scope.Connection = m_db;
    m_scope.Tenant = TTenant::fromText(tenant.value(QStringLiteral("Customer_ID")).toString(),
                                       tenant.value(QStringLiteral("Restaurant_ID")).toString(),
                                       tenant.value(QStringLiteral("Outlet_ID")).toString());
    QVERIFY(m_scope.Tenant.isComplete());

    const QJsonArray chart =
        demo.value(QStringLiteral("tables")).toObject().value(QStringLiteral("CustomersCOA")).toArray();
    QVERIFY(!chart.isEmpty());
    for (const QJsonValue &v : chart) {
        const QJsonObject a = v.toObject();
        // JSON numbers are read as doubles and cast to qint64 for the account id.
        insertAccount(m_db, m_scope.Tenant.CustomerId, m_scope.Tenant.RestaurantId,
                      qint64(a.value(QStringLiteral("Account_ID")).toDouble()),
                      a.value(QStringLiteral("Account_Name")).toString(), a.value(QStringLiteral("isActive")).toBool());
    }
    // A cash box taken out of use, and accounts of another restaurant of the same customer and of another
    // customer, which no picker of this terminal may offer.
    insertAccount(m_db, m_scope.Tenant.CustomerId, m_scope.Tenant.RestaurantId, 10102003,
                  QStringLiteral("Cash Box - Bar (closed)"), false);
    // The same customer with restaurant id plus one. cashBoxPickerIgnoresActivity asks for this
    // tenant and expects only this box.
    insertAccount(m_db, m_scope.Tenant.CustomerId, m_scope.Tenant.RestaurantId + 1, 10102009,
                  QStringLiteral("Cash Box - Other Restaurant"), true);
    insertAccount(m_db, m_scope.Tenant.CustomerId + 1, m_scope.Tenant.RestaurantId, 10301009,
                  QStringLiteral("Card - Other Customer"), true);
}

void tst_AccountsRepo::inRange_data()
{
    QTest::addColumn<TAccountRange>("range");
    QTest::addColumn<QList<qint64>>("expected");
    QTest::addColumn<QStringList>("names");
    // Each row gives the range, the ids expected in order and the names in the same order.
    QTest::newRow("petty cash") << TAccountRanges::PettyCash << QList<qint64>{10101001} << QStringList{"Petty Cash"};
    QTest::newRow("active cash boxes") << TAccountRanges::CashBoxes << QList<qint64>{10102001, 10102002}
                                       << QStringList{"Cash Box - Counter 1", "Cash Box - Counter 2"};
    QTest::newRow("bank accounts") << TAccountRanges::BankAccounts << QList<qint64>{10201001}
                                   << QStringList{"Main Bank Account"};
    QTest::newRow("card tenders") << TAccountRanges::CardTenders << QList<qint64>{10301001}
                                  << QStringList{"Card Terminal - Main Counter"};
    QTest::newRow("complimentary") << TAccountRanges::Complimentary << QList<qint64>{10303001}
                                   << QStringList{"Complimentary - Management"};
    QTest::newRow("online payment") << TAccountRanges::OnlinePayment << QList<qint64>{10306001}
                                    << QStringList{"Online Payment Gateway"};
    // The parent 10390000 is not a customer's account.
    QTest::newRow("credit customers, by name")
        << TAccountRanges::CreditCustomers << QList<qint64>{10390001, 10390002}
        << QStringList{"0501234567 - Al Noor Trading", "0559876543 - Harbour Offices"};
    QTest::newRow("cash over and short, one account")
        << TAccountRanges::CashOverShort << QList<qint64>{50305004} << QStringList{"Cash Over and Short"};
    // A range with no accounts gives an empty list rather than an error.
    QTest::newRow("partners, none in the demo") << TAccountRanges::Partners << QList<qint64>{} << QStringList{};
}

void tst_AccountsRepo::inRange()
{
    QFETCH(TAccountRange, range);
    QFETCH(QList<qint64>, expected);
    QFETCH(QStringList, names);
    const TAccountRows rows = AccountsRepo::inRange(m_scope, range);
    QCOMPARE(ids(rows), expected);
    QStringList got;
    for (const TAccountRow &r : rows)
        got << r.Account_Name;
    // Names are checked separately, so a row with the right id but the wrong name still fails.
    QCOMPARE(got, names);
}

void tst_AccountsRepo::allInactiveGivesEmptyPicker()
{
    // Deactivates the only complimentary account. The scope guard restores it even when a check
    // fails, because every test shares these rows.
    TSqlStatement(m_db, QStringLiteral("UPDATE CustomersCOA SET isActive = 0 WHERE Account_ID = 10303001")).exec();
    const auto restore = qScopeGuard([this] {
        TSqlStatement(m_db, QStringLiteral("UPDATE CustomersCOA SET isActive = 1 WHERE Account_ID = 10303001")).exec();
    });
    QVERIFY(AccountsRepo::inRange(m_scope, TAccountRanges::Complimentary).isEmpty());
    // With TActivity::Any the inactive account comes back, while the default call leaves it out.
    QCOMPARE(ids(AccountsRepo::inRange(m_scope, TAccountRanges::Complimentary, AccountsRepo::TActivity::Any)),
             QList<qint64>{10303001});
}

void tst_AccountsRepo::cashBoxPickerIgnoresActivity()
{
    const TAccountRows boxes = AccountsRepo::cashBoxes(m_scope);
    // The closed box 10102003 is expected first, before the active ones, so this list is not in
    // ascending id order.
    QCOMPARE(ids(boxes), (QList<qint64>{10102003, 10102001, 10102002}));
    QCOMPARE(boxes.first().Account_Name, QStringLiteral("Cash Box - Bar (closed)"));

    // Nothing of another tenant, and a broken connection raises rather than offering an empty list.
    TTerminalScope other = m_scope;
    // Another restaurant of the same customer, outlet 1.
    other.Tenant = TTenant::fromIds(m_scope.Tenant.CustomerId, m_scope.Tenant.RestaurantId + 1, 1);
    QCOMPARE(ids(AccountsRepo::cashBoxes(other)), QList<qint64>{10102009});
    TTerminalScope closed = m_scope;
    // A default-constructed QSqlDatabase is invalid, and cashBoxes is expected to throw
    // EDatabaseError for it.
    closed.Connection = QSqlDatabase();
    QVERIFY_THROWS_EXCEPTION(EDatabaseError, AccountsRepo::cashBoxes(closed));
}

void tst_AccountsRepo::creditCustomerAccount_data()
{
    QTest::addColumn<qint64>("customerId");
    QTest::addColumn<qint64>("account");
    QTest::newRow("first") << qint64(1) << qint64(10390001);
    QTest::newRow("demo second") << qint64(2) << qint64(10390002);
    QTest::newRow("last the range holds") << qint64(9999) << qint64(10399999);
    QTest::newRow("beyond the range") << qint64(10000) << qint64(0);
    QTest::newRow("zero is the parent, not a customer") << qint64(0) << qint64(0);
    QTest::newRow("negative") << qint64(-5) << qint64(0);
}

void tst_AccountsRepo::creditCustomerAccount()
{
    QFETCH(qint64, customerId);
    QFETCH(qint64, account);
    // The rows expect 10390000 plus the customer id for ids 1 to 9999, for example 2 giving
    // 10390002, and 0 for zero, negatives and anything from 10000 up.
    QCOMPARE(AccountsRepo::creditCustomerAccount(customerId), account);
}

void tst_AccountsRepo::indexOf_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("index");
    QTest::newRow("listed") << "10102002" << 1;
    // Blanks around the stored id are tolerated. Empty, non-numeric, unlisted and "0" all give -1.
    QTest::newRow("blanks around") << " 10102001 " << 0;
    QTest::newRow("empty, a new station") << "" << -1;
    QTest::newRow("not a number") << "cash" << -1;
    QTest::newRow("not listed") << "10102999" << -1;
    QTest::newRow("zero") << "0" << -1;
}

void tst_AccountsRepo::indexOf()
{
    QFETCH(QString, stored);
    QFETCH(int, index);
    // Two rows, so 0 and 1 are the only indexes that can be found.
    const TAccountRows rows{{10102001, QStringLiteral("Counter 1")}, {10102002, QStringLiteral("Counter 2")}};
    QCOMPARE(AccountsRepo::indexOf(rows, stored), index);
}

QTEST_GUILESS_MAIN(tst_AccountsRepo)
#include "tst_accountsrepo.moc"
