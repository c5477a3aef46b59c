#pragma once

// A working day ready to close: the test outlet of OrderTestOutlet (working date 2024-05-01) with closed
// orders, their lines, payments, a void and a reopen record, and a sandbox back office that speaks for
// the same tenant.

#include "backoffice/CloseDayService.h"
#include "support/OrderTestOutlet.h"
#include "support/SandboxBackOffice.h"

#include <QDir>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <memory>

namespace DayCloseFixture {

using namespace OrderTestOutlet;

inline const QDate Day(2024, 5, 1);
constexpr qint64 FirstOrder = 1001;
// The same order id in another outlet of the same restaurant (ids come from per-outlet counters).
constexpr qint64 OtherOutletId = 10;

// The sandbox with this test outlet's tenant and the demo back office (stations, keys).
inline std::unique_ptr<SandboxBackOffice> startSandbox(QTemporaryDir &dir)
{
    QFile outlet(dir.filePath(QStringLiteral("outlet.json")));
    if (!outlet.open(QIODevice::WriteOnly))
        return nullptr;
    outlet.write(
        QStringLiteral(R"({"tenant": {"Customer_ID": "%1", "Restaurant_ID": "%2", "Outlet_ID": "%3"},)"
                       R"( "outlet": {"Restaurant_Name_PL": "Test Restaurant", "Outlet_Name_PL": "Test Outlet"},)"
                       R"( "tables": {}})")
            .arg(CustomerId)
            .arg(RestaurantId)
            .arg(OutletId)
            .toUtf8());
    outlet.close();
    auto sandbox =
        std::make_unique<SandboxBackOffice>(QString(), outlet.fileName(), SandboxBackOffice::demoBackOfficePath());
    if (sandbox->isRunning())
        sandbox->configureClients(5000);
    return sandbox;
}

// `closed` closed orders from FirstOrder on (two lines each, one of them sent, one payment), then
// `forced` force-closed ones. The first order also has an after-kitchen void and a reopen record.
// The day's counter of order numbers restarts at the close; the others keep counting.
inline void seedDay(QSqlDatabase db, int closed, int forced = 0)
{
    seed(db);
    exec(db, QStringLiteral("UPDATE OutletsCounters SET Counter_Value = 500"));
    exec(db, QStringLiteral("UPDATE OutletsCounters SET Counter_Value = 57, Reset_At_Close_Day = 1 "
                            "WHERE Counter_Kind = 'OrdersMaster_Seq'"));
    qint64 id = FirstOrder;
    for (int i = 0; i < closed + forced; ++i, ++id) {
        addOrder(db, id, 2, QStringLiteral("Closed"));
        addLine(db, id, id * 10 + 1, m("12.500"), TMoney(), m("4.250"));
        addLine(db, id, id * 10 + 2, m("3.000"));
        addPayment(db, id, id, m("15.500"));
        exec(db, QStringLiteral("UPDATE OrdersDetails SET isSent = 1 WHERE Detail_ID = %1").arg(id * 10 + 1));
        exec(db, QStringLiteral("UPDATE OrdersMaster SET Order_PayOption = '%1', Close_DateTime = LOCALTIMESTAMP "
                                "WHERE Master_ID = %2")
                     .arg(i < closed ? QStringLiteral("Cash") : QStringLiteral(" forced closed "))
                     .arg(id));
    }
    if (closed + forced > 0) {
        exec(db, QStringLiteral("INSERT INTO AfterKitchenVoids (Customer_ID, Restaurant_ID, Outlet_ID, AKV_ID, "
                                "Void_WorkingDate, Master_ID, Item_Name) VALUES (%1, %2, %3, 1, '2024-05-01', %4, "
                                "'Soup')")
                     .arg(CustomerId)
                     .arg(RestaurantId)
                     .arg(OutletId)
                     .arg(FirstOrder));
        exec(db, QStringLiteral("INSERT INTO ReOpenedOrders (Customer_ID, Restaurant_ID, Outlet_ID, ROO_ID, Master_ID, "
                                "Working_Date, ReOpen_By) VALUES (%1, %2, %3, 1, %4, '2024-05-01', 'Manager')")
                     .arg(CustomerId)
                     .arg(RestaurantId)
                     .arg(OutletId)
                     .arg(FirstOrder));
    }
}

// Rows the close must leave alone: a closed order of the day before, and another outlet's order that
// carries the same id as the first order of the day.
inline void seedBystanders(QSqlDatabase db)
{
    addOrder(db, 900, 2, QStringLiteral("Closed"));
    exec(db, QStringLiteral("UPDATE OrdersMaster SET Working_Date = '2024-04-30' WHERE Master_ID = 900"));
    exec(db,
         QStringLiteral("INSERT INTO OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Order_Seq, "
                        "Order_Kind, Working_Date, Financial_Status, Order_PayOption) VALUES (%1, %2, %3, %4, 1, 2, "
                        "'2024-05-01', 'Closed', 'Cash')")
             .arg(CustomerId)
             .arg(RestaurantId)
             .arg(OtherOutletId)
             .arg(FirstOrder));
    exec(db, QStringLiteral("INSERT INTO OrdersDetails (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Detail_ID, "
                            "Working_Date, isSent, isServed) VALUES (%1, %2, %3, %4, 1, '2024-05-01', 1, 0)")
                 .arg(CustomerId)
                 .arg(RestaurantId)
                 .arg(OtherOutletId)
                 .arg(FirstOrder));
}

inline TCloseDayScope scope(QSqlDatabase db)
{
    TCloseDayScope s;
    s.Connection = db;
    s.CustomerID = CustomerId;
    s.RestaurantID = RestaurantId;
    s.OutletID = OutletId;
    s.Outlet_ID = QString::number(OutletId);
    s.CashierName = QStringLiteral("Cashier One");
    s.Default_Store_ID = 3;
    s.WorkingDate = QDateTime(Day, QTime(0, 0));
    return s;
}

inline int uploadedCount(QSqlDatabase db)
{
    return scalar(db, QStringLiteral("SELECT COUNT(1) FROM OrdersMaster WHERE isUploaded = 1")).toInt();
}

inline QDate workingDate(QSqlDatabase db)
{
    return scalar(db, QStringLiteral("SELECT Working_Date FROM POSGeneralSettings WHERE Outlet_ID = %1").arg(OutletId))
        .toDateTime()
        .date();
}

} // namespace DayCloseFixture
