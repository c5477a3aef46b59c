// The dining tables while the reference download replaces them: occupancy and guest sessions are the
// terminal's own, and a download never frees a table an order sits at.
#include "OrderResults.h"
#include "api/ReferenceTableSync.h"
#include "support/OrderTestCase.h"
#include "support/SandboxBackOffice.h"

#include <QtTest>

using namespace OrderTestOutlet;
using namespace ReferenceTableSync;

using namespace OrderResults;

namespace {

const QString Taken = QStringLiteral("Invalid | Table is already occupied! Cannot open a new order.");

// The back office's rows of the outlet's tables: no occupancy, no session (it knows neither), and a
// renamed table.
const QByteArray DownloadedTables =
    QStringLiteral(R"([{"Customer_ID":%1,"Restaurant_ID":%2,"Outlet_ID":%3,"DT_ID":%4,)"
                   R"("Section_ID":1,"DT_Name":"Window 1","DT_Seats":4,"isActive":true},)"
                   R"({"Customer_ID":%1,"Restaurant_ID":%2,"Outlet_ID":%3,"DT_ID":%5,)"
                   R"("Section_ID":1,"DT_Name":"T2","isActive":true,"isOccupied":true},)"
                   R"({"Customer_ID":%1,"Restaurant_ID":%2,"Outlet_ID":%3,"DT_ID":103,)"
                   R"("Section_ID":1,"DT_Name":"New","isActive":true}])")
        .arg(CustomerId)
        .arg(RestaurantId)
        .arg(OutletId)
        .arg(TableId)
        .arg(SecondTableId)
        .toUtf8();

} // namespace

class tst_TablesDuringDownload : public OrderTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void downloadKeepsOccupiedTables();

private:
    TTableSyncResult download();
    QString tables();

    std::unique_ptr<SandboxBackOffice> m_sandbox;
};

void tst_TablesDuringDownload::initTestCase()
{
    if (const QString why = openOutletDatabase(); !why.isEmpty())
        QSKIP(qPrintable(why));
    m_sandbox = std::make_unique<SandboxBackOffice>();
    QVERIFY2(m_sandbox->isRunning(), qPrintable(m_sandbox->errorString()));
    m_sandbox->configureClients(5000);
}

void tst_TablesDuringDownload::init()
{
    resetOutlet();
    m_sandbox->script(endpoint(TReferenceLevel::Outlet), {200, DownloadedTables});
}

TTableSyncResult tst_TablesDuringDownload::download()
{
    const TTenantScope scope{QString::number(CustomerId), QString::number(RestaurantId), QString::number(OutletId)};
    return syncTable(m_db, TReferenceTable{QStringLiteral("DinnerTables"), TReferenceLevel::Outlet}, scope);
}

QString tst_TablesDuringDownload::tables()
{
    return scalar(m_db, QStringLiteral("SELECT string_agg(concat_ws('/', DT_ID, DT_Name, isOccupied, "
                                       "COALESCE(Table_Session_Token, '-')), ', ' ORDER BY DT_ID) FROM DinnerTables"))
        .toString();
}

void tst_TablesDuringDownload::downloadKeepsOccupiedTables()
{
    // A dine-in order is open at the first table, with a guest ordering from it.
    TOrderOpenInput in;
    in.OrderKind = 1;
    in.TableID = TableId;
    in.PersonsCount = 2;
    TOrderOpenInfo opened;
    QCOMPARE(outcome(m_engine->OpenNewOrder(in, opened)), OK);
    exec(m_db,
         QStringLiteral("UPDATE DinnerTables SET Table_Session_Token = 'guest \"7\"' WHERE DT_ID = %1").arg(TableId));
    // Another channel settled an order at the second table and wrote its status its own way; it holds
    // nothing, whatever the back office's row says.
    addOrder(m_db, 900, 1, QStringLiteral(" closed "));
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET DT_ID = %1 WHERE Master_ID = 900").arg(SecondTableId));

    const TTableSyncResult result = download();
    QCOMPARE(result.logText(), QStringLiteral("Table DinnerTables OK. 3 rows synced."));
    QCOMPARE(tables(), QStringLiteral("101/Window 1/1/guest \"7\", 102/T2/0/-, 103/New/0/-"));

    // A second order at the occupied table is refused; the free ones open.
    TOrderOpenInfo second;
    QCOMPARE(outcome(m_engine->OpenNewOrder(in, second)), Taken);
    in.TableID = 103;
    QCOMPARE(outcome(m_engine->OpenNewOrder(in, second)), OK);

    // Once the first order is settled elsewhere, the next download frees its table.
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Financial_Status = 'Closed' WHERE Master_ID = %1")
                   .arg(opened.MasterID));
    QCOMPARE(download().outcome, TTableSyncResult::Outcome::Synced);
    QCOMPARE(tables(), QStringLiteral("101/Window 1/0/-, 102/T2/0/-, 103/New/1/-"));
}

QTEST_GUILESS_MAIN(tst_TablesDuringDownload)
#include "tst_tablesduringdownload.moc"
