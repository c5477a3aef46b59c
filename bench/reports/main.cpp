// The month report over a year of history: the detailed sales report of May (its detail and totals queries) and its
// A4 pages, timed as the history grows from 10,000 to 100,000 orders. With the index on the working date the query
// reads only the month, so its time stays flat while the history grows.
//
//     ./scripts/bench reports [largest history, default 100000] [--explain]
//
// --explain prints the plan of the detail query at the largest history: the month is read through the index on the
// working date.
//
// Prints, for each history size (all orders, the month's 3,000 included), the orders of the month, the query time
// and the layout time (the best of five).
#include "backoffice/ReportsBetweenDates.h"
#include "core/FormatSettingsUnit.h"
#include "core/Tenant.h"
#include "reporting/ReportRenderer.h"
#include "reporting/ReportTemplates.h"
#include "support/TestDatabase.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <cstdio>

namespace {

constexpr qint64 CustomerId = 7, RestaurantId = 8, OutletId = 9;

bool exec(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return true;
    std::fprintf(stderr, "%s\n%s\n", qPrintable(q.lastError().text()), qPrintable(sql));
    return false;
}

// The working date of order g: the month reported on (May 2024) for `month`, else a day of the eleven months before
// it, spread evenly.
QString workingDate(bool month)
{
    return month ? QStringLiteral("DATE '2024-05-01' + (g %% 31)")
                 : QStringLiteral("DATE '2023-06-01' + (g * 7919 %% 335)");
}

// Orders `from` + 1 .. `to` with their payments, in the month or before it.
bool addOrders(QSqlDatabase db, int from, int to, bool month)
{
    const QString rows = QStringLiteral("FROM generate_series(%1, %2) g").arg(from + 1).arg(to);
    const QString day = workingDate(month);
    return exec(db, QStringLiteral("INSERT INTO OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, "
                                   "Order_Seq, Order_Kind, Working_Date, Open_DateTime, Close_DateTime, Waiter_Name, "
                                   "Cashier_Name, Financial_Status, Kitchen_Status, Order_PayOption, Order_Upper_Line, "
                                   "Order_ItemsQty, Value_Grand, Value_After_Discount, Tax_VAT, Value_Net, "
                                   "Value_Net_Without_VAT, Order_Covers) "
                                   "SELECT %1, %2, %3, g, g %% 500 + 1, (ARRAY[1,2,3,6])[g %% 4 + 1], "
                                   "%4, LOCALTIMESTAMP, LOCALTIMESTAMP, "
                                   "'Waiter ' || g %% 7, 'Cashier ' || g %% 3, 'Closed', 'Served', "
                                   "CASE WHEN g %% 50 = 0 THEN 'Forced Closed' ELSE 'Cash' END, 'Hall', 3, 34.500, "
                                   "34.500, 4.500, 34.500, 30.000, 2 ")
                            .arg(CustomerId)
                            .arg(RestaurantId)
                            .arg(OutletId)
                            .arg(day)
                            .replace(QStringLiteral("%%"), QStringLiteral("%")) +
                        rows) &&
           exec(db, QStringLiteral("INSERT INTO OrdersPayments (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, "
                                   "Payment_ID, Working_Date, Order_PayOption, Account_ID, Account_Name, Amount) "
                                   "SELECT %1, %2, %3, g, g, %4, 'Cash', 10102001, "
                                   "'Cash Box', 34.500 ")
                            .arg(CustomerId)
                            .arg(RestaurantId)
                            .arg(OutletId)
                            .arg(day)
                            .replace(QStringLiteral("%%"), QStringLiteral("%")) +
                        rows) &&
           exec(db, QStringLiteral("ANALYZE OrdersMaster")) && exec(db, QStringLiteral("ANALYZE OrdersPayments"));
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QGuiApplication app(argc, argv);
    int largest = 100000;
    bool explain = false;
    for (const QString &arg : app.arguments().mid(1)) {
        if (arg == QLatin1String("--explain"))
            explain = true;
        else
            largest = arg.toInt();
    }
    QString why;
    auto tdb = TestDatabase::create(&why);
    if (!tdb) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    tdb->applySchema();
    QSqlDatabase db = tdb->connect(QStringLiteral("bench"));
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    FormatSettings::ApplyFormatSettings(3);

    TTerminalScope scope;
    scope.Connection = db;
    scope.Tenant = TTenant::fromIds(CustomerId, RestaurantId, OutletId);
    scope.Report_Header = QStringLiteral("Corvane Grill");
    TReportScreenController report(ReportsBetweenDates::SalesByDateDetails(), scope, {});
    TReportFilterState may;
    may.Start_Date = QDate(2024, 5, 1);
    may.End_Date = QDate(2024, 5, 31);

    // A busy month of 3,000 orders, then more and more history before it.
    constexpr int MonthOrders = 3000;
    if (!addOrders(db, 0, MonthOrders, true))
        return 1;
    std::printf("%10s %14s %12s %12s\n", "history", "month orders", "query ms", "layout ms");
    int history = MonthOrders;
    for (int size : {10000, 25000, 50000, 100000}) {
        size = std::min(size, largest);
        if (size <= history)
            continue;
        if (!addOrders(db, history, size, false))
            return 1;
        history = size;
        double bestQuery = 1e9, bestLayout = 1e9;
        int rows = 0;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer t;
            t.start();
            if (!report.Generate(may))
                return 1;
            bestQuery = std::min(bestQuery, t.nsecsElapsed() / 1e6);
            rows = report.details().rowCount();

            t.restart();
            TReportRenderer renderer;
            if (!renderer.load(ReportTemplates::TemplatePath(
                    QStringLiteral("en"), QStringLiteral("rep_Sales_Report_Detailed_Between_Dates_A4.fr3")))) {
                std::fprintf(stderr, "%s\n", qPrintable(renderer.errorString()));
                return 1;
            }
            QStringList columns;
            for (int c = 0; c < report.details().columnCount(); ++c)
                columns << report.details().columnName(c);
            QList<QVariantList> values;
            for (int r = 0; r < rows; ++r) {
                QVariantList cells;
                for (int c = 0; c < columns.size(); ++c)
                    cells << report.details().value(r, c);
                values << cells;
            }
            renderer.bind(QStringLiteral("repDS_Details"), TReportDataset(columns, values));
            QStringList totalColumns;
            QVariantList totals;
            for (int c = 0; c < report.totals().columnCount(); ++c) {
                totalColumns << report.totals().columnName(c);
                totals << report.totals().value(0, c);
            }
            renderer.bind(QStringLiteral("repDS_Totals"), TReportDataset(totalColumns, {totals}));
            if (!renderer.prepare()) {
                std::fprintf(stderr, "%s\n", qPrintable(renderer.errors().join(u'\n')));
                return 1;
            }
            bestLayout = std::min(bestLayout, t.nsecsElapsed() / 1e6);
        }
        std::printf("%10d %14d %12.1f %12.1f\n", history, rows, bestQuery, bestLayout);
    }
    if (explain) {
        const QString sql =
            QStringLiteral("EXPLAIN ANALYZE ") + TenantFilter::Sql(ReportsBetweenDates::SalesByDateDetails().DetailSql);
        TSqlStatement plan(db, sql,
                           TenantFilter::Parameters(
                               scope.Tenant, {TDatabaseParameter::Date(QStringLiteral("Start_Date"), may.Start_Date),
                                              TDatabaseParameter::Date(QStringLiteral("End_Date"), may.End_Date),
                                              TDatabaseParameter::Integer(QStringLiteral("All_Kinds"), 0),
                                              TDatabaseParameter::Integer(QStringLiteral("Order_Kind"), 0),
                                              TDatabaseParameter::Integer(QStringLiteral("All_Waiters"), 0),
                                              TDatabaseParameter::WideString(QStringLiteral("Waiter_Name"), {}, 255)}));
        plan.exec();
        while (plan.next())
            std::printf("%s\n", qPrintable(plan.value(0).toString()));
    }
    return 0;
}
