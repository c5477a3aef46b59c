// The fixture of the orders screen's tests: the demo outlet (menu, modifiers, fees) seeded once, its orders emptied
// before every test, and an engine and a terminal scope for a user who may take orders.
#pragma once

#include "OutletSeed.h"
#include "core/FormatSettingsUnit.h"
#include "core/TerminalConstants.h"
#include "screens/OrdersManagementController.h"
#include "support/OrderTestCase.h"
#include "support/SourceTree.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>

// Shared by the orders screen's tests: seedDemo runs once from initTestCase and fills m_demo and
// m_tenant, resetDemo runs before each test and rebuilds m_context, m_roles and m_engine, and
// scope() and the addDemo helpers then read those fields. m_db, m_context and m_engine belong to
// the OrderTestCase base, and every helper writes the working date 2025-03-14, the date the seed
// is given.
class OrdersScreenFixture : public OrderTestCase
{
protected:
    // From initTestCase: false (with the test skipped) without a test server. On `server` when given (a
    // PrivatePgServer's), else on the suite's.
    bool seedDemo(const TDbConnectionParams *server = nullptr)
    {
        // With a server passed in, its open is not checked and the test is not skipped; only the
        // suite's own database can cause a skip.
        if (server) {
            openOutletDatabaseOn(*server);
        } else if (const QString why = openOutletDatabase(); !why.isEmpty()) {
            // The QSKIP macro returns void, which this bool helper cannot do, so qSkip is called
            // directly and false is returned for initTestCase to stop on.
            QTest::qSkip(qPrintable(why), __FILE__, __LINE__);
            return false;
        }
        QString error;
        // A demo that cannot be loaded or seeded aborts the whole run instead of skipping, because
        // no test of the suite can run without it.
        if (!loadDemoOutlet(SourceTreePath(QStringLiteral("demo/outlet.json")), &m_demo, &error))
            qFatal("demo outlet: %s", qPrintable(error));
        TSeedResult seeded;
        // The seed date must stay equal to the literal working date in addDemoOrder,
        // addDemoPayment and addDemoLine, or the rows they write fall on another day than the
        // seeded outlet.
        if (!seedDemoOutlet(m_db, m_demo, QDate(2025, 3, 14), &seeded, &error))
            qFatal("demo seed: %s", qPrintable(error));
        // Built once from the demo's ids; scope() hands it to each screen.
        m_tenant = TTenant::fromIds(m_demo.customerId, m_demo.restaurantId, m_demo.outletId);
        FormatSettings::ApplyFormatSettings(2);
        return true;
    }

    // From init: the demo outlet without orders, its counters at 0, a fresh engine, every order role.
    void resetDemo()
    {
        // A test that failed inside a transaction leaves it open; rolling it back first keeps the
        // DELETEs below from running inside it.
        if (m_db.isOpen() && DbTransactionState(m_db) != TDbTransactionState::Idle)
            DbRollbackTransaction(m_db);
        // Only order tables are emptied, so the seeded menu, modifiers and fees stay for every
        // test.
        for (const char *table : {"OrdersPayments", "OrdersDetails", "OrdersMaster", "AfterKitchenVoids",
                                  "ReOpenedOrders", "ReadyToPrint", "KitchenChits"})
            OrderTestOutlet::exec(m_db, QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
        // Resetting every counter makes the sequence numbers the engine hands out the same in each
        // test, whatever ran before.
        OrderTestOutlet::exec(m_db, QStringLiteral("UPDATE OutletsCounters SET Counter_Value = 0"));
        // Kept apart from m_context.MyRoles: the provider below copies m_roles into each context
        // it returns, so a test that changes m_roles changes what the engine sees on its next
        // call.
        m_roles = {TRoleIds::Waiter_OpenNewOrder, TRoleIds::Waiter_AddItemToOrder, TRoleIds::Waiter_SendToKitchen,
                   TRoleIds::Cashier_CanCloseOrder};
        // Starting from a default context drops any field an earlier test changed.
        m_context = TOrderEngineContext();
        m_context.Customer_ID = QString::number(m_demo.customerId);
        m_context.Restaurant_ID = QString::number(m_demo.restaurantId);
        m_context.Outlet_ID = QString::number(m_demo.outletId);
        m_context.LoggedIn_Waiter_Name = QStringLiteral("Sami Nasser");
        m_context.MyRoles = m_roles;
        m_context.Currency_Decimals = 2;
        m_context.Sales_VAT_Percentage = TPercentage::fromUnits(15);
        m_context.PrintingOptions = QStringLiteral("Kichen Tablets or KDS");
        m_context.Report_Header = m_demo.restaurantName;
        // A new engine per test; the previous one is released by the unique_ptr.
        m_engine = std::make_unique<TSharedOrderFunctionsHelper>();
        m_engine->setConnection(m_db);
        // The provider captures this and copies m_context at each call, so edits a test makes to
        // m_context after resetDemo still reach the engine.
        m_engine->setContextProvider([this] {
            TOrderEngineContext c = m_context;
            c.MyRoles = m_roles;
            return c;
        });
    }

    // Uses the same decimals, VAT and header as the engine's context, so the screen and the engine
    // price and print alike; the waiter id is fixed at 17.
    TTerminalScope scope() const
    {
        TTerminalScope s;
        s.Connection = m_db;
        s.Tenant = m_tenant;
        s.LoggedIn_Waiter_ID = QStringLiteral("17");
        s.LoggedIn_Waiter_Name = m_context.LoggedIn_Waiter_Name;
        s.MyRoles = m_roles;
        s.Currency_Decimals = 2;
        s.Sales_VAT_Percentage = TPercentage::fromUnits(15);
        s.Report_Header = m_context.Report_Header;
        return s;
    }

    // An order written directly (kind, status, origin, waiter and net value).
    void addDemoOrder(qint64 masterId, int kind, const QString &status = QStringLiteral("Open"), int origin = 1,
                      const QString &waiter = QStringLiteral("Sami Nasser"), const QString &net = QStringLiteral("0"),
                      const QString &upper = QString())
    {
        // Values are formatted into the SQL text, so they must not hold quotes. Order_Seq is
        // masterId % 1000 (1042 gives 42), net fills both Value_Grand and Value_Net through %11,
        // and an empty upper gives "Order <masterId>".
        OrderTestOutlet::exec(
            m_db,
            QStringLiteral("INSERT INTO OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Order_Seq, "
                           "Order_Kind, Order_Origin, Working_Date, Open_DateTime, Waiter_Name, Financial_Status, "
                           "Order_Upper_Line, Order_Downer_Line, Value_Grand, Value_Net) VALUES (%1, %2, %3, %4, %5, "
                           "%6, %7, '2025-03-14', '2025-03-14 12:00', '%8', '%9', '%10', 'Guest', %11, %11)")
                .arg(m_demo.customerId)
                .arg(m_demo.restaurantId)
                .arg(m_demo.outletId)
                .arg(masterId)
                .arg(masterId % 1000)
                .arg(kind)
                .arg(origin)
                .arg(waiter, status, upper.isEmpty() ? QStringLiteral("Order %1").arg(masterId) : upper, net));
    }

    // Payment_ID repeats Master_ID, so each order takes one payment through this helper.
    void addDemoPayment(qint64 masterId, const QString &amount)
    {
        OrderTestOutlet::exec(m_db, QStringLiteral("INSERT INTO OrdersPayments (Customer_ID, Restaurant_ID, Outlet_ID, "
                                                   "Master_ID, Payment_ID, Working_Date, Amount) VALUES (%1, %2, %3, "
                                                   "%4, %4, '2025-03-14', %5)")
                                        .arg(m_demo.customerId)
                                        .arg(m_demo.restaurantId)
                                        .arg(m_demo.outletId)
                                        .arg(masterId)
                                        .arg(amount));
    }

    // A line written directly: item and category, taxed price, category kind, add-on names and remarks.
    void addDemoLine(qint64 masterId, qint64 detailId, qint64 itemId, qint64 categoryId, const QString &name,
                     const QString &taxedPrice, const QString &kind = QString(), const QString &addOns = QString(),
                     const QString &remarks = QString())
    {
        // Unlike the order and payment helpers, the line is written with bound values, so names
        // and remarks may hold any text.
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("INSERT INTO OrdersDetails (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, "
                                 "Detail_ID, Working_Date, Added_DateTime, Added_By, Category_Kind, Category_ID, "
                                 "Item_ID, Item_Name_PL, Item_Name_SL, Item_Price, Item_TaxedPrice, AddOns_Names_PL, "
                                 "Remarks, withRemarks) VALUES (:c, :r, :o, :m, :d, '2025-03-14', "
                                 "'2025-03-14 12:00', 'Sami Nasser', :k, :cat, :i, :n, :n, :p, :p, :a, :rem, :w)"));
        q.bindValue(QStringLiteral(":c"), m_demo.customerId);
        q.bindValue(QStringLiteral(":r"), m_demo.restaurantId);
        q.bindValue(QStringLiteral(":o"), m_demo.outletId);
        q.bindValue(QStringLiteral(":m"), masterId);
        q.bindValue(QStringLiteral(":d"), detailId);
        // A null kind is bound as a typed null, storing SQL NULL; an empty but non-null string is
        // stored as ''.
        q.bindValue(QStringLiteral(":k"), kind.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(kind));
        q.bindValue(QStringLiteral(":cat"), categoryId);
        q.bindValue(QStringLiteral(":i"), itemId);
        // :n fills both the primary and secondary item names, and :p fills both Item_Price and
        // Item_TaxedPrice.
        q.bindValue(QStringLiteral(":n"), name);
        q.bindValue(QStringLiteral(":p"), taxedPrice);
        q.bindValue(QStringLiteral(":a"), addOns);
        q.bindValue(QStringLiteral(":rem"), remarks);
        // withRemarks is 1 exactly when remarks are given.
        q.bindValue(QStringLiteral(":w"), remarks.isEmpty() ? 0 : 1);
        if (!q.exec())
            qFatal("demo line: %s", qPrintable(q.lastError().text()));
    }

    // Runs the query on this fixture's connection through the OrderTestOutlet helper.
    QVariant scalar(const QString &sql) const { return OrderTestOutlet::scalar(m_db, sql); }

    TDemoOutlet m_demo;
    TTenant m_tenant;
    QStringList m_roles;
};

// What the customer displays were told, in order.
struct RecordedDisplays {
    // One text per call, in call order, e.g. "pole Total | 12.50", "idle".
    QStringList calls;
    // Each port captures this, so this RecordedDisplays must outlive the TOrdersScreenDisplays it
    // returns.
    TOrdersScreenDisplays ports()
    {
        TOrdersScreenDisplays d;
        d.pole = [this](const QString &u, const QString &l) { calls << QStringLiteral("pole %1 | %2").arg(u, l); };
        d.showOrder = [this](int kind, const QString &desc, TMoney net) {
            // The net is written with two decimals, e.g. kind 1, "Table 5" and 12.5 give "order 1
            // Table 5 12.50".
            calls << QStringLiteral("order %1 %2 %3").arg(kind).arg(desc, net.toString(2));
        };
        d.showIdle = [this] { calls << QStringLiteral("idle"); };
        return d;
    }
};
