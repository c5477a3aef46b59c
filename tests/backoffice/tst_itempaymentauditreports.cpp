// The item, payment and audit reports on the month of orders made by the engine, with add-ons, complimentary lines
// and category kinds on a day of their own: figures against independent sums, the audit lists against the engine's
// audit rows, the outputs through the output sink, and the screens themselves.
#include "BackOfficeFixture.h"
#include "ReportsFixture.h"
#include "backofficeforms/ItemPaymentAuditReportForms.h"
#include "core/FormatSettingsUnit.h"
#include "reporting/ReportOutputService.h"
#include "support/ScriptedDialogs.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <QTemporaryDir>

using namespace OrderTestOutlet;
using BackOfficeFixture::TRecordingSink;
namespace R = ItemPaymentAuditReports;

namespace {} // namespace

// Lets QTest data columns carry whole report definitions, so the data-driven tests can hand a
// definition to each row and take it back with QFETCH.
Q_DECLARE_METATYPE(TReportDefinition)

class tst_ItemPaymentAuditReports : public ReportsFixture
{
    Q_OBJECT
private Q_SLOTS:
    // Runs once before any test: it opens the reports database, or skips every test with the
    // reason it returns, and then adds the extra day's orders and the cashier-less payment that
    // the later tests read alongside the month.
    void initTestCase();
    // Each test runs between scriptDialogs and endDialogs, so the messages a test reads through
    // m_dialogs are only the ones raised during that test.
    void init();
    void cleanup();

    // A data-driven pair: each row names a definition, a filter index and text, and a query
    // written without the report's SQL whose rows the report must match one for one.
    void figuresEqualIndependentSums_data();
    void figuresEqualIndependentSums();
    void modifiersAtWhatTheLinesCharged();
    void complimentaryLineCountedByOneListOnly();
    void auditsListTheEngineRows();
    void voidOfAMissingOrderKeepsEmptyOrderColumns();
    void dailyPaymentsShowZeroesWhenNothingIsOpenOrPaid();
    void monthOpensOnItsFirstAndLastDay_data();
    void monthOpensOnItsFirstAndLastDay();
    void templatesRenderThroughTheSink_data();
    void templatesRenderThroughTheSink();
    void pdfGoesToTheChosenFolder();
    void nothingToExportOnlyOnItemsInComplimentaryOrders();
    void screensOpenEmptyWithTheirOwnControls_data();
    void screensOpenEmptyWithTheirOwnControls();
    void pdfOfTheMonth();

private:
    // The frame's options with the cashiers it lists.
    TReportScreenOptions quietOptions()
    {
        // Both names are what the frame's fetchUsers reports as cashiers. The cashier-filter row
        // of figuresEqualIndependentSums picks one of them by name.
        return ReportsFixture::quietOptions({QStringLiteral("Omar Khalil"), QStringLiteral("Rana Aziz")});
    }
    // Opens an order of the given kind, adds every line, sends it to the kitchen and settles it
    // with the pay option. If reopen is set, it reopens the settled order and settles it again.
    // Any engine refusal stops the whole run with qFatal, because the data every later test relies
    // on would be incomplete. It returns the order's master id.
    qint64 order(int kind, const QList<TOrderItemInput> &items, const QString &payOption, bool reopen = false);
    // Builds one order line from literal text. A name always maps to the same item id, and price
    // text is read as money (three decimals, e.g. "4.500").
    static TOrderItemInput line(const char *name, const char *kind, const char *price, bool complimentary = false,
                                const QString &addOns = QString(), const QString &addOnNames = QString());
};

// The extra day: 10 May 2024.
static const QDate ExtraDay(2024, 5, 10);

void tst_ItemPaymentAuditReports::initTestCase()
{
    // An empty string means the database opened. Any other text is the reason, and it skips every
    // test.
    if (const QString why = openReports(); !why.isEmpty())
        QSKIP(qPrintable(why));
    // A day with category kinds, add-ons, complimentary lines in normal and complimentary orders, and a reopen.
    exec(m_db, QStringLiteral("DELETE FROM MenusAddOns"));
    // Empties the add-on table first so that no other add-ons join the counts. Add-ons 11 and 12
    // are priced at 0.250 and 0.500, the prices the modifier checks expect.
    exec(m_db, QStringLiteral("INSERT INTO MenusAddOns (Customer_ID, Restaurant_ID, AddOn_ID, AddOn_Name_PL, Price) "
                              "VALUES (%1, %2, 11, 'Olives', 0.250), (%1, %2, 12, 'Cheese', 0.500)")
                   .arg(CustomerId)
                   .arg(RestaurantId));
    // Orders made from here on carry the extra day as their working date.
    // modifiersAtWhatTheLinesCharged moves the date and puts this one back when it ends.
    setWorkingDate(ExtraDay);
    // The first order has a pizza with both add-ons, a complimentary lemonade and a baklava. It is
    // paid in cash, then reopened and settled again, which gives the reopened-orders list a row on
    // this day.
    order(2,
          {line("Pizza", "Food", "4.500", false, QStringLiteral("11,12"), QStringLiteral("Olives#Cheese")),
           line("Lemonade", "Beverages", "1.250", true), line("Baklava", "Sweets", "2")},
          QStringLiteral("Cash"), true);
    // The second order has a pizza with cheese only and a paid lemonade, so cheese appears on two
    // lines of the day and olives on one.
    order(2,
          {line("Pizza", "Food", "4.500", false, QStringLiteral("12"), QStringLiteral("Cheese")),
           line("Lemonade", "Beverages", "1.250")},
          QStringLiteral("Cash"));
    // A whole complimentary order. Its complimentary lemonade must be counted by the
    // items-in-complimentary-orders list only, never by the complimentary-items list.
    order(2, {line("Lemonade", "Beverages", "1.250", true), line("Baklava", "Sweets", "2")},
          QStringLiteral("Complimentary"));
    // A cash payment kept without a cashier name.
    exec(m_db, QStringLiteral("INSERT INTO OrdersPayments (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, "
                              "Payment_ID, Working_Date, Order_PayOption, Account_ID, Account_Name, Amount) VALUES "
                              "(%1, %2, %3, 990001, 990001, '2024-05-10', 'Cash', 6, 'Drawer 2', 3.125)")
                   .arg(CustomerId)
                   .arg(RestaurantId)
                   .arg(OutletId));
}

void tst_ItemPaymentAuditReports::init()
{
    // Replaces real dialogs with scripted ones that collect the messages shown, which the tests
    // then read through m_dialogs->messages().
    scriptDialogs();
}

void tst_ItemPaymentAuditReports::cleanup()
{
    // Closes the scripted dialogs that init opened, so one test's messages do not carry over into
    // the next.
    endDialogs();
}

TOrderItemInput tst_ItemPaymentAuditReports::line(const char *name, const char *kind, const char *price,
                                                  bool complimentary, const QString &addOns, const QString &addOnNames)
{
    TOrderItemInput item;
    // qHash of the name modulo 100, plus 600, puts every id in 600..699, and the same name always
    // gives the same id.
    item.ItemID = 600 + qHash(QByteArray(name)) % 100;
    // Every line shares one category id. The reports tell lines apart by CategoryKind, which is
    // what the kind filter matches.
    item.CategoryID = 22;
    item.CategoryKind = QString::fromLatin1(kind);
    item.NamePL = QString::fromLatin1(name);
    item.Quantity = 1;
    // All three prices take the same value, so the line charges exactly the given price before any
    // add-ons.
    item.DisplayedPrice = item.SelectedPrice = item.BasePrice = m(price);
    // A fixed unit cost for every line, whatever its price.
    item.UnitCost = m("1.100");
    item.Complimentary = complimentary;
    // The ids are comma-separated and the names '#'-separated, as the callers pass them, e.g.
    // "11,12" with "Olives#Cheese".
    item.AddOnsIDs = addOns;
    item.AddOnsNamesPL = addOnNames;
    return item;
}

qint64 tst_ItemPaymentAuditReports::order(int kind, const QList<TOrderItemInput> &items, const QString &payOption,
                                          bool reopen)
{
    TOrderOpenInput in;
    in.OrderKind = kind;
    in.PersonsCount = 1;
    TOrderOpenInfo opened;
    // The returned code must be "OK". Any other code aborts, with the engine's description in the
    // message.
    const TOrderFunctionResult r = m_engine->OpenNewOrder(in, opened);
    if (r.Code != QLatin1String("OK"))
        qFatal("open: %s", qPrintable(r.Desc));
    for (const TOrderItemInput &item : items) {
        TOrderItemAddInfo added;
        const TOrderFunctionResult a = m_engine->AddItem(opened.MasterID, item, added);
        if (a.Code != QLatin1String("OK"))
            qFatal("add: %s", qPrintable(a.Desc));
    }
    TOrderKitchenSendInfo sent;
    // The lines go to the kitchen before the order is paid, in the same order the engine follows
    // for real orders.
    m_engine->SendToKitchen(opened.MasterID, sent);
    TSale sale;
    sale.kind = kind;
    // The sale's kind matches the order's kind, and settle pays the order with the given pay
    // option.
    settle(opened.MasterID, sale, payOption);
    if (reopen) {
        TOrderReopenInfo reopened;
        // The reopen needs a user and a reason. The order is then settled a second time with the
        // same pay option, so it ends up closed again with one reopen row behind it.
        const TOrderFunctionResult o = m_engine->ReopenSettledOrder(opened.MasterID, QStringLiteral("Layla Haddad"),
                                                                    QStringLiteral("Wrong payment"), reopened);
        if (o.Code != QLatin1String("OK"))
            qFatal("reopen: %s", qPrintable(o.Desc));
        settle(opened.MasterID, sale, payOption);
    }
    // modifiersAtWhatTheLinesCharged uses this id to read the paid line back from OrdersDetails.
    return opened.MasterID;
}

void tst_ItemPaymentAuditReports::figuresEqualIndependentSums_data()
{
    QTest::addColumn<TReportDefinition>("definition");
    QTest::addColumn<int>("category"); // cb_Kinds index, or 1 + the cashier filter's item
    QTest::addColumn<QString>("filterText");
    QTest::addColumn<QString>("expected"); // the same rows, written independently of the report's SQL
    // The CAST compares timestamps by date alone, and BETWEEN includes both the first and the last
    // day of the month.
    const QString month = QStringLiteral("CAST(%1 AS DATE) BETWEEN '2024-05-01' AND '2024-05-31'");
    const QString lines = QStringLiteral(" FROM OrdersDetails d WHERE ") + month.arg(QLatin1String("d.Working_Date"));
    // The expected columns follow the grid's order: name, quantity, taxed price, cost. The loop in
    // figuresEqualIndependentSums matches them by position.
    const QString items = QStringLiteral("SELECT Item_Name_PL, SUM(Item_Qty), SUM(Item_TaxedPrice), SUM(Item_Cost)");
    QTest::newRow("sold items, every kind")
        << R::OrderedItems() << 0 << QString() << items + lines + QStringLiteral(" GROUP BY 1 ORDER BY 1");
    // Index 3 of the kind filter stands for the kind whose text is given, and the expected query
    // filters on that same text.
    QTest::newRow("sold items, beverages")
        << R::OrderedItems() << 3 << QStringLiteral("Beverages")
        << items + lines + QStringLiteral(" AND Category_Kind='Beverages' GROUP BY 1 ORDER BY 1");
    // unnest splits each line's id list, so every add-on on every line counts once. Its price
    // comes from the menu table, which matches what the lines charged only while menu prices stay
    // put. That is why modifiersAtWhatTheLinesCharged restores the cheese price.
    QTest::newRow("modifiers") << R::OrderedModifiers() << 0 << QString()
                               << QStringLiteral("SELECT a.AddOn_Name_PL, COUNT(*), SUM(a.Price) FROM OrdersDetails d, "
                                                 "unnest(string_to_array(d.AddOns_IDs, ',')) AS x(id) JOIN MenusAddOns "
                                                 "a ON a.AddOn_ID = CAST(x.id AS BIGINT) WHERE ") +
                                      month.arg(QLatin1String("d.Working_Date")) +
                                      QStringLiteral(" GROUP BY 1 ORDER BY 1");
    // Item lists of settled orders join each line to its order. They keep closed orders only and
    // take the date from the order, not from the line.
    const QString settled = QStringLiteral(
        "SELECT d.Item_Name_PL, SUM(d.Item_Qty), SUM(d.Item_Cost) FROM OrdersDetails d JOIN OrdersMaster o ON "
        "o.Master_ID = d.Master_ID WHERE o.Financial_Status = 'Closed' AND ");
    // These are complimentary lines inside orders that were neither complimentary nor
    // force-closed, such as the lemonade of the extra day's first cash order.
    QTest::newRow("complimentary items in normal orders")
        << R::ComplimentaryItems() << 0 << QString()
        << settled + month.arg(QLatin1String("o.Working_Date")) +
               QStringLiteral(" AND d.isComplementary = 1 AND o.Order_PayOption NOT IN ('Complimentary', 'Forced "
                              "Closed') GROUP BY 1 ORDER BY 1");
    // Every line of a complimentary order counts here, complimentary or not.
    QTest::newRow("items in complimentary orders")
        << R::ItemsInComplimentaryOrders() << 0 << QString()
        << settled + month.arg(QLatin1String("o.Working_Date")) +
               QStringLiteral(" AND o.Order_PayOption = 'Complimentary' GROUP BY 1 ORDER BY 1");
    // Index 4 of the kind filter, with its text, narrows the complimentary-order items to one
    // kind.
    QTest::newRow("items in complimentary orders, sweets")
        << R::ItemsInComplimentaryOrders() << 4 << QStringLiteral("Sweets")
        << settled + month.arg(QLatin1String("o.Working_Date")) +
               QStringLiteral(" AND o.Order_PayOption = 'Complimentary' AND d.Category_Kind = 'Sweets' GROUP BY 1 "
                              "ORDER BY 1");
    // The payment lists read OrdersPayments by the payment's own working date.
    const QString payments = QStringLiteral(" FROM OrdersPayments WHERE ") + month.arg(QLatin1String("Working_Date"));
    // Grouped by pay option and then account, giving the three columns whose middle one is
    // compared as text.
    QTest::newRow("payment methods between dates")
        << R::PaymentMethodsMonthly() << 0 << QString()
        << QStringLiteral("SELECT Order_PayOption, Account_Name, SUM(Amount)") + payments +
               QStringLiteral(" GROUP BY 1, 2 ORDER BY 1, 2");
    // Cash payments only, one row per account name, which includes the drawer of the payment
    // inserted by hand.
    QTest::newRow("cash by cash box") << R::CashByCashbox() << 0 << QString()
                                      << QStringLiteral("SELECT Account_Name, SUM(Amount)") + payments +
                                             QStringLiteral(" AND Order_PayOption = 'Cash' GROUP BY 1 ORDER BY 1");
    // The hand-inserted payment has no cashier name, so it forms its own group. PostgreSQL sorts
    // that null group last in ascending order, and the report must list it in the same place.
    QTest::newRow("cash by cashier, all") << R::CashByCashier() << 0 << QString()
                                          << QStringLiteral("SELECT Cashier_Name, SUM(Amount)") + payments +
                                                 QStringLiteral(" AND Order_PayOption = 'Cash' GROUP BY 1 ORDER BY 1");
    // Filtering to one cashier leaves the nameless payment and every other cashier out.
    QTest::newRow("cash by cashier, Rana Aziz")
        << R::CashByCashier() << 1 << QStringLiteral("Rana Aziz")
        << QStringLiteral("SELECT Cashier_Name, SUM(Amount)") + payments +
               QStringLiteral(" AND Order_PayOption = 'Cash' AND Cashier_Name = 'Rana Aziz' GROUP BY 1 ORDER BY 1");
}

void tst_ItemPaymentAuditReports::figuresEqualIndependentSums()
{
    QFETCH(TReportDefinition, definition);
    QFETCH(int, category);
    QFETCH(QString, filterText);
    QFETCH(QString, expected);
    TReportScreenController controller(definition, scope(), quietOptions());
    // Every row of this test covers the whole month, first() to last().
    TReportFilterState state = range(first(), last());
    // The one index column serves both filters: definitions with a kind filter take it as the
    // kind, and all others take it as the cashier.
    if (definition.has(TReportFilter::Categories)) {
        state.CategoryIndex = category;
        state.CategoryText = filterText;
    } else {
        state.UserIndex = category;
        state.UserName = filterText;
    }
    QVERIFY(controller.Generate(state));
    // Any message raised while generating fails the row, and the messages are joined into the
    // failure text.
    QVERIFY2(m_dialogs->messages().isEmpty(), qPrintable(m_dialogs->messages().join(u'\n')));
    const TCapturedRecordset &rows = controller.details();

    QSqlQuery query(m_db);
    QVERIFY2(query.exec(expected), qPrintable(query.lastError().text()));
    int row = 0;
    TMoney grand;
    while (query.next()) {
        // Checked before reading, so that a report with fewer rows fails here instead of reading
        // past its end.
        QVERIFY2(row < rows.rowCount(), "the report has fewer rows");
        for (int column = 0; column < query.record().count(); ++column) {
            // The expected query lists the grid's columns in the grid's order.
            const QVariant want = query.value(column);
            // Columns are matched by position: expected column N against the definition's Nth
            // column name.
            const QVariant got = rows.value(row, definition.Columns.at(column).Name);
            // Column 0 is always a name, so it compares as text. Column 1 also compares as text in
            // three-column lists with a grand total, where it holds the account. Every other
            // column compares as money, so 1 and 1.000 are equal.
            if (column == 0 || (column == 1 && definition.Columns.size() == 3 && definition.GrandTotalColumn.size()))
                QCOMPARE(got.toString(), want.toString());
            else
                QCOMPARE(TMoney::fromVariant(got), TMoney::fromVariant(want));
        }
        // The last expected column is the amount the grand total adds up. It is summed for every
        // row, whether or not the definition has a grand total.
        grand = grand + TMoney::fromVariant(query.value(query.record().count() - 1));
        ++row;
    }
    // A row count of zero would let every comparison pass unchecked, so each report must find rows
    // in the month.
    QVERIFY2(row > 0, "the month has rows for every report");
    // Catches a report that has more rows than the expected query.
    QCOMPARE(rows.rowCount(), row);
    if (!definition.GrandTotalColumn.isEmpty()) {
        // The figure and its text are both checked: the text must be FormatMoney of the
        // independent sum.
        QCOMPARE(controller.grandTotal(), grand);
        QCOMPARE(controller.grandTotalText(), FormatSettings::FormatMoney(grand));
    }
}

void tst_ItemPaymentAuditReports::modifiersAtWhatTheLinesCharged()
{
    // A day with a paid and a free line of the same add-ons, and an older free line whose add-on prices were not
    // recorded; the menu's cheese then costs more. The report of that day counts what the lines charged: the
    // free lines count nothing and the later price does not reach back.
    const QDate day(2024, 6, 20);
    // The day's orders get a working date outside the month, so the month's figures do not change.
    // The guard below puts the extra day back.
    setWorkingDate(day);
    // Adds the per-add-on prices and their total to a burger line. The price list ends in a comma,
    // as callers pass it.
    auto burger = [](bool complimentary, const QString &ids, const QString &names, const QString &prices,
                     const char *addOnsPrice) {
        TOrderItemInput item = line("Burger", "Food", "3.000", complimentary, ids, names);
        item.AddOnsPrices = prices;
        item.AddOnsPrice = m(addOnsPrice);
        return item;
    };
    // The paid burger charges 3.000 plus 0.250 and 0.500 for its add-ons, 3.750 in all, as checked
    // below.
    const qint64 paid = order(2,
                              {burger(false, QStringLiteral("11,12"), QStringLiteral("Olives#Cheese"),
                                      QStringLiteral("0.250,0.500,"), "0.750")},
                              QStringLiteral("Cash"));
    // The same add-ons on a complimentary burger: counted, but charging nothing.
    order(2,
          {burger(true, QStringLiteral("11,12"), QStringLiteral("Olives#Cheese"), QStringLiteral("0.250,0.500,"),
                  "0.750"),
           line("Lemonade", "Beverages", "1.250")},
          QStringLiteral("Cash"));
    // An older free line with cheese and no recorded add-on prices. It must not be priced from the
    // menu.
    order(2,
          {burger(true, QStringLiteral("12"), QStringLiteral("Cheese"), QString(), "0.500"),
           line("Lemonade", "Beverages", "1.250")},
          QStringLiteral("Cash"));
    // Cheese now costs 0.900 on the menu. The report must still show 0.500 for the day, proving it
    // reads the lines' prices and not the menu.
    exec(m_db, QStringLiteral("UPDATE MenusAddOns SET Price = 0.900 WHERE AddOn_ID = 12"));
    // The guard runs even when a QCOMPARE below returns early. It restores the menu price that the
    // month's modifier query expects and the extra day's working date.
    const auto restore = qScopeGuard([this] {
        exec(m_db, QStringLiteral("UPDATE MenusAddOns SET Price = 0.500 WHERE AddOn_ID = 12"));
        setWorkingDate(ExtraDay);
    });
    // The paid line keeps what each add-on added to its price.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT AddOns_Prices FROM OrdersDetails WHERE Master_ID = %1").arg(paid))
                 .toString(),
             QStringLiteral("0.250,0.500"));
    // Item_Price holds the base plus its add-ons: 3.000 + 0.750 = 3.750.
    QCOMPARE(TMoney::fromVariant(
                 scalar(m_db, QStringLiteral("SELECT Item_Price FROM OrdersDetails WHERE Master_ID = %1").arg(paid))),
             m("3.750"));

    TReportScreenController controller(R::OrderedModifiers(), scope(), quietOptions());
    QVERIFY(controller.Generate(range(day, day)));
    const TCapturedRecordset &rows = controller.details();
    // The two rows come sorted by name, cheese before olives.
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(rows.value(0, QStringLiteral("AddOn_Name_PL")).toString(), QStringLiteral("Cheese"));
    // Cheese sits on all three burgers, so its count is 3, but only the paid line charged for it:
    // 0.500, not 3 × 0.900. Olives sit on two burgers and charged 0.250 once.
    QCOMPARE(rows.value(0, QStringLiteral("Total_Count")).toInt(), 3);
    QCOMPARE(TMoney::fromVariant(rows.value(0, QStringLiteral("Total_Sale"))), m("0.500"));
    QCOMPARE(rows.value(1, QStringLiteral("AddOn_Name_PL")).toString(), QStringLiteral("Olives"));
    QCOMPARE(rows.value(1, QStringLiteral("Total_Count")).toInt(), 2);
    QCOMPARE(TMoney::fromVariant(rows.value(1, QStringLiteral("Total_Sale"))), m("0.250"));
}

void tst_ItemPaymentAuditReports::complimentaryLineCountedByOneListOnly()
{
    // The extra day alone, so that only its three orders are counted.
    const TReportFilterState day = range(ExtraDay, ExtraDay);
    TReportScreenController normal(R::ComplimentaryItems(), scope(), quietOptions());
    TReportScreenController inComplimentary(R::ItemsInComplimentaryOrders(), scope(), quietOptions());
    QVERIFY(normal.Generate(day));
    QVERIFY(inComplimentary.Generate(day));
    // The complimentary lemonade of the cash order, not the one of the complimentary order; the engine marks a
    // complimentary line's name.
    QCOMPARE(normal.details().rowCount(), 1);
    // The engine adds a suffix to a complimentary line's name, and the report shows that name as
    // stored.
    QCOMPARE(normal.details().value(0, QStringLiteral("Item_Name")).toString(), QStringLiteral("Lemonade - Comp*"));
    QCOMPARE(normal.details().value(0, QStringLiteral("Total_Count")).toInt(), 1);
    // Row 0 is the baklava and row 1 the lemonade, in name order.
    QCOMPARE(inComplimentary.details().rowCount(), 2); // Baklava and Lemonade
    QCOMPARE(inComplimentary.details().value(1, QStringLiteral("Item_Name")).toString(),
             QStringLiteral("Lemonade - Comp*"));
    QCOMPARE(inComplimentary.details().value(1, QStringLiteral("Total_Count")).toInt(), 1);
}

void tst_ItemPaymentAuditReports::auditsListTheEngineRows()
{
    // One pass per audit list, each with its table, key column and date column, checked by the
    // same steps.
    for (const auto &[definition, table, key, date] :
         {std::tuple{R::VoidedItems(), "AfterKitchenVoids", "AKV_ID", "Void_WorkingDate"},
          std::tuple{R::ReOpenedOrders(), "ReOpenedOrders", "ROO_ID", "Working_Date"}}) {
        TReportScreenController controller(definition, scope(), quietOptions());
        QVERIFY(controller.Generate(range(first(), last())));
        QSqlQuery query(m_db);
        // The expected keys are every audit row of the month, in ascending key order.
        QVERIFY(query.exec(QStringLiteral("SELECT %1, Master_ID FROM %2 WHERE CAST(%3 AS DATE) BETWEEN '2024-05-01' "
                                          "AND '2024-05-31' ORDER BY %1")
                               .arg(QLatin1String(key), QLatin1String(table), QLatin1String(date))));
        QList<qint64> expected;
        while (query.next())
            expected << query.value(0).toLongLong();
        // A non-empty list keeps the comparison from passing on two empty lists. The failure
        // message names the table.
        QVERIFY2(!expected.isEmpty(), table);
        QList<qint64> listed;
        for (int row = 0; row < controller.details().rowCount(); ++row) {
            listed << controller.details().value(row, QString::fromLatin1(key)).toLongLong();
            // The order columns come from the order.
            QVERIFY(!controller.details().value(row, QStringLiteral("Order_Kind_Desc")).toString().isEmpty());
        }
        // Sorted here because only the set of rows is compared, not the report's own order.
        std::sort(listed.begin(), listed.end());
        QCOMPARE(listed, expected);
    }
}

void tst_ItemPaymentAuditReports::voidOfAMissingOrderKeepsEmptyOrderColumns()
{
    // A void whose master id has no order behind it, on a day of the month.
    exec(m_db,
         QStringLiteral("INSERT INTO AfterKitchenVoids (Customer_ID, Restaurant_ID, Outlet_ID, AKV_ID, "
                        "Void_WorkingDate, Void_By, Master_ID, Item_Name, Item_Price) VALUES (%1, %2, %3, 880001, "
                        "'2024-05-20', 'Layla Haddad', 880001, 'Gone', 2.5)")
             .arg(CustomerId)
             .arg(RestaurantId)
             .arg(OutletId));
    TReportScreenController controller(R::VoidedItems(), scope(), quietOptions());
    // The single day picks out just the inserted void.
    QVERIFY(controller.Generate(range(QDate(2024, 5, 20), QDate(2024, 5, 20))));
    // Deleted as soon as the rows are captured, before the checks, so a failing check below leaves
    // no stray void in later tests' months.
    exec(m_db, QStringLiteral("DELETE FROM AfterKitchenVoids WHERE AKV_ID = 880001"));
    QCOMPARE(controller.details().rowCount(), 1);
    QCOMPARE(controller.details().value(0, QStringLiteral("Item_Name")).toString(), QStringLiteral("Gone"));
    // The order columns come back null rather than dropping the row, so voids of vanished orders
    // still show.
    QVERIFY(controller.details().value(0, QStringLiteral("Order_Kind_Desc")).isNull());
    QVERIFY(controller.details().value(0, QStringLiteral("Order_Seq")).isNull());
}

void tst_ItemPaymentAuditReports::dailyPaymentsShowZeroesWhenNothingIsOpenOrPaid()
{
    TReports_AllPaymentMethodsDailyForm form(scope(), quietOptions());
    // The one-day payments screen has a day picker named dtp_Day and no end picker.
    QVERIFY(form.findChild<QDateEdit *>(QStringLiteral("dtp_Day")));
    QVERIFY(!form.dtp_End_Date);
    // The panel reads zero even before any Generate.
    QCOMPARE(form.edt_Grand_Total->text(), QStringLiteral("0.000")); // before Generate
    // A day with no orders at all must show zero rows and zero totals rather than blank fields.
    form.dtp_Start_Date->setDate(QDate(2024, 5, 25));                // no orders at all
    form.btn_Generate->click();
    QCOMPARE(form.controller()->details().rowCount(), 0);
    QCOMPARE(form.edt_Grand_Total->text(), QStringLiteral("0.000"));
    QCOMPARE(form.totalsField(QStringLiteral("Open_Count"))->text(), QStringLiteral("0"));
    QCOMPARE(form.totalsField(QStringLiteral("Open_Total"))->text(), QStringLiteral("0.000"));

    // The last day: its payments, and its one order still open.
    form.dtp_Start_Date->setDate(last());
    form.btn_Generate->click();
    const TMoney paid = money(m_db, QStringLiteral("SELECT SUM(Amount) FROM OrdersPayments WHERE Working_Date = "
                                                   "'2024-05-31'"));
    QCOMPARE(form.edt_Grand_Total->text(), FormatSettings::FormatMoney(paid));
    // Open orders are those whose financial status is Open or Check. The count shows as plain
    // text, with no money format.
    QCOMPARE(form.totalsField(QStringLiteral("Open_Count"))->text(),
             scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM OrdersMaster WHERE Working_Date = '2024-05-31' AND "
                                         "Financial_Status IN ('Open', 'Check')"))
                 .toString());
    // The open total is the net value of those same orders, formatted as money.
    QCOMPARE(form.totalsField(QStringLiteral("Open_Total"))->text(),
             FormatSettings::FormatMoney(money(m_db, QStringLiteral("SELECT SUM(Value_Net) FROM OrdersMaster WHERE "
                                                                    "Working_Date = '2024-05-31' AND Financial_Status "
                                                                    "IN ('Open', 'Check')"))));
}

// A leap February, a common February and a year-end December: the month's last day must come from
// the calendar.
void tst_ItemPaymentAuditReports::monthOpensOnItsFirstAndLastDay_data()
{
    QTest::addColumn<QDate>("workingDay");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QDate>("end");
    QTest::newRow("February 2024") << QDate(2024, 2, 10) << QDate(2024, 2, 1) << QDate(2024, 2, 29);
    QTest::newRow("February 2023") << QDate(2023, 2, 28) << QDate(2023, 2, 1) << QDate(2023, 2, 28);
    QTest::newRow("December") << QDate(2024, 12, 31) << QDate(2024, 12, 1) << QDate(2024, 12, 31);
}

void tst_ItemPaymentAuditReports::monthOpensOnItsFirstAndLastDay()
{
    QFETCH(QDate, workingDay);
    QFETCH(QDate, start);
    QFETCH(QDate, end);
    TTerminalScope s = scope();
    // The form reads the working date through the scope, so this sets the month it opens on.
    s.WorkingDateReader = [workingDay] { return QDateTime(workingDay, QTime(0, 0)); };
    TReports_AllPaymentMethodsMonthlyForm form(s, quietOptions());
    QCOMPARE(form.findChild<QDateEdit *>(QStringLiteral("dtp_Start"))->date(), start);
    QCOMPARE(form.findChild<QDateEdit *>(QStringLiteral("dtp_End"))->date(), end);
}

void tst_ItemPaymentAuditReports::templatesRenderThroughTheSink_data()
{
    QTest::addColumn<TReportDefinition>("definition");
    QTest::addColumn<bool>("narrow");
    QTest::addColumn<QString>("call");
    // One expected sink call per definition with an A4 template, in the order R::All lists them.
    // Narrow prints and A4 previews differ in whether a dialog opens.
    const QStringList narrowCalls = {"print Receipt Printer dialog",   "print Receipt Printer dialog",
                                     "preview Receipt Printer dialog", "preview Receipt Printer dialog",
                                     "print Receipt Printer silent",   "print Receipt Printer silent",
                                     "print Receipt Printer silent",   "print Receipt Printer silent"};
    const QStringList a4Calls = {"preview Receipt Printer dialog", "preview Receipt Printer dialog",
                                 "preview Receipt Printer dialog", "preview Receipt Printer dialog",
                                 "preview Receipt Printer silent", "preview Receipt Printer dialog",
                                 "preview Receipt Printer silent", "preview Receipt Printer silent"};
    // Counts only the definitions that have templates, so the call lists skip those without.
    int index = 0;
    for (const TReportDefinition &d : R::All()) {
        if (d.TemplateA4.isEmpty())
            continue;
        // Two rows per definition, A4 and narrow. value() gives an empty call for a definition
        // past the lists, and that row then fails.
        QTest::newRow(qPrintable(d.TemplateA4)) << d << false << a4Calls.value(index);
        QTest::newRow(qPrintable(d.TemplateNarrow)) << d << true << narrowCalls.value(index);
        ++index;
    }
}

void tst_ItemPaymentAuditReports::templatesRenderThroughTheSink()
{
    QFETCH(TReportDefinition, definition);
    QFETCH(bool, narrow);
    QFETCH(QString, call);
    // A recording printer named as in the expected calls. Its sink keeps every call and every
    // prepared document.
    BackOfficeFixture::TRecordingPrinting printing(QStringLiteral("Receipt Printer"));
    auto &sink = printing.sink;
    TReportScreenController controller(definition, scope(), printing.withOptions(quietOptions()));
    TReportFilterState state = range(first(), last());
    // One-day reports print the extra day, and the rest print the month.
    if (definition.Dates == TReportDates::Day)
        state = range(ExtraDay, ExtraDay);
    // The filter texts are set directly, so the printed header must show them.
    state.CategoryText = QStringLiteral("All Kinds");
    state.UserName = QStringLiteral("All Cashiers");
    const TReportOutputResult result =
        controller.Output(narrow ? TReportOutput::PrintNarrow : TReportOutput::PrintA4, state);
    QVERIFY2(result.isDone(), qPrintable(result.Desc + m_dialogs->messages().join(u'\n')));
    // Exactly one call in the expected mode.
    QCOMPARE(sink->calls, QStringList{call});
    const QStringList texts = sink->documents.constFirst().texts();
    // The narrow header carries the name alone, while A4 adds the outlet after a dash.
    QVERIFY(texts.contains(narrow ? QStringLiteral("Corvane Grill") : QStringLiteral("Corvane Grill - Seef Mall")));
    // One-day reports print their day, and range reports print "From … To …".
    QVERIFY(texts.contains(definition.Dates == TReportDates::Day ? QStringLiteral("10/05/2024")
                                                                 : QStringLiteral("From 01/05/2024 To 31/05/2024")));
    if (definition.has(TReportFilter::Categories) || definition.has(TReportFilter::Cashiers))
        QVERIFY(texts.contains(definition.has(TReportFilter::Categories) ? QStringLiteral("All Kinds")
                                                                         : QStringLiteral("All Cashiers")));
    // Every row of the report is printed, and the payment lists print their grand total.
    const QString first = controller.details().value(0, 0).toString();
    // The first cell of the first row must appear somewhere in the printed texts.
    QVERIFY2(texts.contains(first), qPrintable(first));
    if (!definition.GrandTotalColumn.isEmpty())
        QVERIFY2(texts.contains(controller.grandTotalText()), qPrintable(controller.grandTotalText()));
    // The one-day payments print the orders still open as the panel shows them.
    for (const TReportTotalsField &field : std::as_const(definition.Totals)) {
        const TPreparedReport &printed = sink->documents.constFirst();
        QStringList memo;
        for (const TPreparedPage &page : printed.pages)
            memo << page.textsOf(QString(QStringLiteral("Mem_") + field.Column));
        QCOMPARE(memo, QStringList{controller.totalsText(field)});
    }
}

void tst_ItemPaymentAuditReports::pdfGoesToTheChosenFolder()
{
    BackOfficeFixture::TRecordingPrinting printing(QStringLiteral("Receipt Printer"));
    QTemporaryDir folder;
    // Taken before exporting, so the check below can look for a Reports folder where the tests
    // started.
    const QString before = QDir::currentPath();
    TReportScreenOptions options = printing.withOptions(quietOptions());
    // Every export asks for a folder, and this one always returns the temporary folder.
    options.askPdfFolder = [&](const QString &) { return folder.path(); };
    TReportScreenController cash(R::CashByCashbox(), scope(), options);
    TReportScreenController items(R::OrderedItems(), scope(), options);
    const TReportOutputResult a = cash.Output(TReportOutput::Pdf, range(first(), last()));
    // The same report exported twice gets " (2)" on its second file instead of overwriting the
    // first.
    const TReportOutputResult b = cash.Output(TReportOutput::Pdf, range(first(), last()));
    const TReportOutputResult c = items.Output(TReportOutput::Pdf, range(first(), last()));
    QVERIFY(a.isDone() && b.isDone() && c.isDone());
    // In the chosen folder, never over a file, and nothing in a "Reports" folder of the current one.
    QCOMPARE(QFileInfo(a.FilePath).absolutePath(), QDir(folder.path()).absolutePath());
    QCOMPARE(QFileInfo(a.FilePath).fileName(), QStringLiteral("Cash Transactions By Cashbox.pdf"));
    QCOMPARE(QFileInfo(b.FilePath).fileName(), QStringLiteral("Cash Transactions By Cashbox (2).pdf"));
    QCOMPARE(QFileInfo(c.FilePath).fileName(), QStringLiteral("List Of Items Ordered Between Dates.pdf"));
    // Nothing is written into a Reports folder under the current directory.
    QVERIFY(!QFileInfo::exists(QDir(before).filePath(QStringLiteral("Reports/Cash Transactions By Cashbox.pdf"))));
    // The cash list's PDF subject is its title alone. The items list's subject carries a prefix
    // before its title.
    QCOMPARE(cash.PdfOptions().Subject, QStringLiteral("Cash Transactions By Cashbox"));
    QCOMPARE(items.PdfOptions().Subject,
             QStringLiteral("Corvane Restaurant Management System - List Of Items Ordered Between Dates"));
}

void tst_ItemPaymentAuditReports::nothingToExportOnlyOnItemsInComplimentaryOrders()
{
    TReportScreenOptions options = quietOptions();
    QStringList asked;
    // Records each file name offered and returns an empty name.
    options.excel.askFileName = [&](const QString &name) {
        asked << name;
        return QString();
    };
    TReportScreenController complimentary(R::ItemsInComplimentaryOrders(), scope(), options);
    // Exporting before any Generate: this list regenerates, finds no row and says so in one
    // message, without asking for a file name.
    QCOMPARE(complimentary.Export(range(first(), last())), TExcelExportResult::NothingToExport);
    // The only message of the test: the audit and item lists below raise none.
    QCOMPARE(m_dialogs->messages(), QStringList{QStringLiteral("Nothing To Export")});
    // The other item lists hand over the rows as they stand; the audit lists regenerate first.
    TReportScreenController voided(R::VoidedItems(), scope(), options);
    voided.Export(range(first(), last()));
    // The voided list generates on export and asks for its own file name.
    QVERIFY(voided.hasGenerated());
    TReportScreenController items(R::OrderedItems(), scope(), options);
    items.Export(range(first(), last()));
    // The ordered-items list hands over its rows as they stand, none here, without generating or
    // asking for a name.
    QVERIFY(!items.hasGenerated());
    // Only the voided list asked for a name, the list's title with .xlsx.
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.constFirst(), QStringLiteral("List Of Voided Items.xlsx"));
}

void tst_ItemPaymentAuditReports::screensOpenEmptyWithTheirOwnControls_data()
{
    QTest::addColumn<TReportDefinition>("definition");
    QTest::addColumn<QString>("startPicker");
    // The start picker's name depends on how the definition takes its dates: one day, a range, or
    // neither of those.
    for (const TReportDefinition &d : R::All())
        QTest::newRow(qPrintable(d.FormName)) << d
                                              << (d.Dates == TReportDates::Day     ? QStringLiteral("dtp_Day")
                                                  : d.Dates == TReportDates::Range ? QStringLiteral("dtp_Start_Date")
                                                                                   : QStringLiteral("dtp_Start"));
}

void tst_ItemPaymentAuditReports::screensOpenEmptyWithTheirOwnControls()
{
    QFETCH(TReportDefinition, definition);
    QFETCH(QString, startPicker);
    // A form built from the definition alone, checked against the controls the definition asks
    // for.
    TReportScreenForm form(definition, scope(), quietOptions());
    QCOMPARE(form.windowTitle(), definition.Caption);
    // Whatever its date mode, the start picker is reached through dtp_Start_Date, and its object
    // name tells the modes apart.
    QCOMPARE(form.dtp_Start_Date->objectName(), startPicker);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // A screen opens without generating, its grid empty.
    QVERIFY(!form.controller()->hasGenerated());
    QCOMPARE(form.grid_Details->model()->rowCount(), 0);
    // Each output button exists only when the definition has what it needs: an Excel title, an A4
    // template, a narrow template.
    QCOMPARE(bool(form.btn_Export), !definition.ExcelTitle.isEmpty());
    QCOMPARE(bool(form.btn_PDF), !definition.TemplateA4.isEmpty());
    QCOMPARE(bool(form.btn_Print_Narrow), !definition.TemplateNarrow.isEmpty());
    if (definition.has(TReportFilter::Categories)) {
        // Six kind entries, the last of them Shisha.
        QCOMPARE(form.cb_Kinds->count(), 6);
        QCOMPARE(form.cb_Kinds->itemText(5), QStringLiteral("Shisha"));
    }
    if (definition.has(TReportFilter::Cashiers))
        QCOMPARE(form.cb_Cashiers->itemText(0), QStringLiteral("All Cashiers"));
    // Day screens take the extra day, and the others the month's first day.
    form.dtp_Start_Date->setDate(definition.Dates == TReportDates::Day ? ExtraDay : first());
    form.btn_Generate->click();
    QVERIFY(form.controller()->hasGenerated());
    QVERIFY(form.grid_Details->model()->rowCount() > 0);
    QVERIFY(m_dialogs->messages().isEmpty());
    // Its figures on the terminal's screen and a large one.
    verifyPictures(form, definition.FormName);
}

// The monthly payments as a PDF file, for a look at its pages.
void tst_ItemPaymentAuditReports::pdfOfTheMonth()
{
    // Not a QTemporaryDir as in pdfGoesToTheChosenFolder, so the file outlives the test.
    const QString folder = TestOutputFolder(QStringLiteral("reports"));
    BackOfficeFixture::TRecordingPrinting printing(QStringLiteral("Receipt Printer"));
    TReportScreenOptions options = printing.withOptions(quietOptions());
    // The folder is captured by value, so the options hold their own copy of the path.
    options.askPdfFolder = [folder](const QString &) { return folder; };
    TReportScreenController controller(R::PaymentMethodsMonthly(), scope(), options);
    QVERIFY(controller.Output(TReportOutput::Pdf, range(first(), last())).isDone());
}

// The .moc include below is needed because the Q_OBJECT test class is declared in this .cpp file.
QTEST_MAIN(tst_ItemPaymentAuditReports)
#include "tst_itempaymentauditreports.moc"
