/*
 * Builds and refills one fixed outlet for the order tests: reset() deletes the tables' rows and
 * calls seed(), and the add functions then write single orders, lines and payments on the working
 * date seed() gives. Every fixture statement goes through exec() or scalar(), which end the run on
 * a database error instead of returning it. ProxiedConnection opens a terminal connection routed
 * through a TcpProxy.
 */
#include "support/OrderTestOutlet.h"

#include <QSqlError>
#include <QSqlQuery>

namespace OrderTestOutlet {

namespace {

QString tenantValues()
{
    return QStringLiteral("%1, %2, %3").arg(CustomerId).arg(RestaurantId).arg(OutletId);
}

} // namespace

TOrderEngineContext context()
{
    TOrderEngineContext c;
    c.Customer_ID = QString::number(CustomerId);
    c.Restaurant_ID = QString::number(RestaurantId);
    c.Outlet_ID = QString::number(OutletId);
    c.LoggedIn_Waiter_Name = QStringLiteral("Cashier One");
    c.MyRoles = {QStringLiteral("Cashier_CanCloseOrder"), QStringLiteral("Supervisor_GiveDiscount")};
    c.Currency_Decimals = 3;
    c.Sales_VAT_Percentage = TPercentage::fromUnits(15);
    c.PrintingOptions = QStringLiteral("Receipt Printer");
    c.Report_Header = QStringLiteral("Test Restaurant - Test Outlet");
    return c;
}

QSqlDatabase connect(TestDatabase &db, const QString &name)
{
    QSqlDatabase c = db.connect(name);
    // HighPrecision makes Qt return NUMERIC values as strings rather than doubles, so money
    // amounts keep their exact decimals.
    c.setNumericalPrecisionPolicy(QSql::HighPrecision);
    return c;
}

ProxiedConnection::ProxiedConnection(TDbConnectionParams database, const TcpProxy &proxy, const QString &name,
                                     int responseDeadlineMs)
    : m_name(name)
{
    // Host and port are replaced by the proxy's local port, so all traffic of this connection
    // passes through the proxy; the short connect timeout keeps a failing open from stalling the
    // test.
    database.host = QStringLiteral("127.0.0.1");
    database.port = proxy.port();
    database.connectTimeoutSeconds = 2;
    database.responseDeadlineMs = responseDeadlineMs;
    db = DbConnection::open(name, database, &error);
    db.setNumericalPrecisionPolicy(QSql::HighPrecision);
}

ProxiedConnection::~ProxiedConnection()
{
    // The handle is dropped before the named connection is closed, so no copy held by this object
    // still refers to it at that point.
    db = QSqlDatabase();
    DbConnection::close(m_name);
}

void exec(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    // qFatal ends the process, so a fixture failure stops every later test instead of letting them
    // run on a half-seeded outlet.
    if (!q.exec(sql))
        qFatal("fixture statement failed: %s\n%s", qPrintable(q.lastError().text()), qPrintable(sql));
}

QVariant scalar(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        qFatal("fixture query failed: %s\n%s", qPrintable(q.lastError().text()), qPrintable(sql));
    return q.next() ? q.value(0) : QVariant();
}

TMoney money(QSqlDatabase db, const QString &sql)
{
    return TMoney::fromVariant(scalar(db, sql));
}

void seed(QSqlDatabase db)
{
    // Each statement's %1 takes all three tenant values, so the VALUES lists hold fewer markers
    // than columns.
    exec(db, QStringLiteral("INSERT INTO POSGeneralSettings (Customer_ID, Restaurant_ID, Outlet_ID, Working_Date, "
                            "Printing_Options) VALUES (%1, '2024-05-01', 'Receipt Printer')")
                 .arg(tenantValues()));
    for (const char *kind :
         {"OrdersMaster_ID", "OrdersMaster_Seq", "OrdersDetail_ID", "Payment_ID", "AKV_ID", "ROO_ID", "RTP_ID"}) {
        exec(db, QStringLiteral("INSERT INTO OutletsCounters (Customer_ID, Restaurant_ID, Outlet_ID, Counter_Kind, "
                                "Counter_Value) VALUES (%1, '%2', 0)")
                     .arg(tenantValues(), QLatin1String(kind)));
    }
    exec(db, QStringLiteral("INSERT INTO DinnerSections (Customer_ID, Restaurant_ID, Outlet_ID, Section_ID, "
                            "Section_Name) VALUES (%1, 1, 'Hall')")
                 .arg(tenantValues()));
    // %2 appears twice, so table 101 gets DT_ID 101 and the name 'T101'; both tables start
    // unoccupied in section 1 with no session token.
    for (qint64 table : {TableId, SecondTableId}) {
        exec(db, QStringLiteral("INSERT INTO DinnerTables (Customer_ID, Restaurant_ID, Outlet_ID, DT_ID, Section_ID, "
                                "DT_Name, isOccupied, Table_Session_Token) VALUES (%1, %2, 1, 'T%2', 0, NULL)")
                     .arg(tenantValues())
                     .arg(table));
    }
}

void reset(QSqlDatabase db)
{
    // Deletes run in this listed order, lines and payments before their orders; counters, settings
    // and tables go too because seed() writes them again.
    for (const char *table :
         {"OrdersPayments", "OrdersDetails", "OrdersMaster", "AfterKitchenVoids", "ReOpenedOrders", "ReadyToPrint",
          "KitchenChits", "OutletsCounters", "POSGeneralSettings", "DinnerTables", "DinnerSections"}) {
        exec(db, QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    }
    // to_regclass gives NULL for a table the schema lacks, so RestaurantFees is emptied only where
    // it exists.
    if (scalar(db, QStringLiteral("SELECT to_regclass('restaurantfees') IS NOT NULL")).toBool())
        exec(db, QStringLiteral("DELETE FROM RestaurantFees"));
    seed(db);
}

void addOrder(QSqlDatabase db, qint64 masterId, int kind, const QString &status, TMoney delivery, int origin)
{
    // Order_Seq is masterId % 1000 (1234 gives 234), and only kind 1 gets a table, TableId, the
    // others DT_ID 0. The status is quoted into the SQL and the delivery charge written as
    // TMoney's database text.
    exec(db,
         QStringLiteral("INSERT INTO OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Order_Seq, "
                        "Order_Kind, Order_Origin, Working_Date, Open_DateTime, Waiter_Name, DT_ID, "
                        "Financial_Status, Delivery_Charges, Order_Tips) "
                        "VALUES (%1, %2, %3, %4, %5, '2024-05-01', LOCALTIMESTAMP, 'Waiter One', %6, '%7', %8, NULL)")
             .arg(tenantValues())
             .arg(masterId)
             .arg(masterId % 1000)
             .arg(kind)
             .arg(origin)
             .arg(kind == 1 ? TableId : 0)
             .arg(status, delivery.toDbText()));
}

void addLine(QSqlDatabase db, qint64 masterId, qint64 detailId, TMoney taxedPrice, TMoney selectiveTax, TMoney cost)
{
    // Item_Price is the taxed price less the selective tax, so 11.500 and 1.500 give 10.000; %3
    // also names the item, as 'Item 42' for detail id 42.
    exec(db, QStringLiteral("INSERT INTO OrdersDetails (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Detail_ID, "
                            "Working_Date, Added_DateTime, Added_By, Category_ID, Item_ID, Item_Name_PL, "
                            "Item_Cost, Item_Price, Item_Selective_Tax_Amount, Item_TaxedPrice) "
                            "VALUES (%1, %2, %3, '2024-05-01', LOCALTIMESTAMP, 'Waiter One', 1, 1, 'Item %3', "
                            "%4, %5, %6, %7)")
                 .arg(tenantValues())
                 .arg(masterId)
                 .arg(detailId)
                 .arg(cost.toDbText(), (taxedPrice - selectiveTax).toDbText(), selectiveTax.toDbText(),
                      taxedPrice.toDbText()));
}

void addPayment(QSqlDatabase db, qint64 masterId, qint64 paymentId, TMoney amount)
{
    exec(db, QStringLiteral("INSERT INTO OrdersPayments (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Payment_ID, "
                            "Working_Date, Order_PayOption, Account_ID, Account_Name, Amount, Cashier_Name) "
                            "VALUES (%1, %2, %3, '2024-05-01', 'Cash', 5, 'Cash Box', %4, 'Cashier One')")
                 .arg(tenantValues())
                 .arg(masterId)
                 .arg(paymentId)
                 .arg(amount.toDbText()));
}

} // namespace OrderTestOutlet
