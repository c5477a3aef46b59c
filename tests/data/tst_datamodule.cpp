// The shared data module: station settings, the connect sequence against a real database and the
// sandbox back office, the settings kept for an outage, notifications and the silent download's launch.

#include "api/ApiHttp.h"
#include "core/MainThreadWait.h"
#include "core/RegistrySettingsUnit.h"
#include "data/DataUnit1.h"
#include "data/LastKnownSettingsUnit.h"
#include "support/LateEvents.h"
#include "support/SandboxBackOffice.h"
#include "support/StationSettings.h"
#include "support/TcpProxy.h"
#include "support/TestDatabase.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMutex>
#include <QRegularExpression>
#include <QSemaphore>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QtTest>
#include <sys/stat.h>

namespace {

// Stands in for the download worker: records every job and, when asked, holds the run until released.
class TSyncRecorder
{
public:
    // Returns a download runner that captures this recorder, so the recorder has to outlive every
    // run (cleanup waits for the thread pool first). The job is recorded under the lock before any
    // wait, so jobs() shows a run that is still being held.
    TSilentSyncRunner runner()
    {
        return [this](const TSilentSyncJob &job) {
            {
                QMutexLocker guard(&m_lock);
                m_jobs << job;
            }
            // A blocking recorder holds each run on the semaphore until release() gives it a
            // permit.
            if (m_blocking)
                m_gate.acquire();
            // Lets a test see how the data module copes with a worker that throws.
            if (m_throw)
                throw std::runtime_error("worker failed");
        };
    }
    // The flags are atomic because worker threads read them while the test thread sets them.
    void setBlocking(bool blocking) { m_blocking = blocking; }
    void setThrowing(bool throwing) { m_throw = throwing; }
    // Each call lets one held run go on. A permit given while no run is waiting is kept, so the
    // next blocked run passes at once.
    void release() { m_gate.release(); }
    // Returns a copy taken under the lock, so the test thread never reads the list while a worker
    // is appending.
    QList<TSilentSyncJob> jobs()
    {
        QMutexLocker guard(&m_lock);
        return m_jobs;
    }

private:
    QMutex m_lock;
    QList<TSilentSyncJob> m_jobs;
    QSemaphore m_gate;
    std::atomic<bool> m_blocking{false};
    std::atomic<bool> m_throw{false};
};

// An 8 by 4 image encoded as PNG; badImageLeavesConnectIntact checks that size after decoding.
QByteArray pngBytes()
{
    QImage image(8, 4, QImage::Format_ARGB32);
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Runs a fixture statement. If it fails, qFatal ends the whole process with the error and the SQL,
// so no test goes on with a half-built fixture.
void exec(QSqlDatabase db, const QString &sql, const QVariantList &values = {})
{
    QSqlQuery q(db);
    // Statements without values (the schema changes among them) cannot be prepared.
    bool ok = false;
    if (values.isEmpty()) {
        ok = q.exec(sql);
    } else {
        // Values are bound in order to the "?" placeholders.
        q.prepare(sql);
        for (const QVariant &v : values)
            q.addBindValue(v);
        ok = q.exec();
    }
    if (!ok)
        qFatal("fixture statement failed: %s\n%s", qPrintable(q.lastError().text()), qPrintable(sql));
}

// Returns the first column of the first row as text. On failure it returns the error in angle
// brackets, so a QCOMPARE against it fails with the error on show.
QString scalar(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next())
        return QStringLiteral("<%1>").arg(q.lastError().text());
    return q.value(0).toString();
}

// The outlet's settings row and a small menu: what is searchable and what is not.
void seedOutlet(QSqlDatabase db, const SandboxBackOffice &sandbox)
{
    const qint64 c = sandbox.customerId().toLongLong();
    const qint64 r = sandbox.restaurantId().toLongLong();
    const qint64 o = sandbox.outletId().toLongLong();
    // The outlet's settings row. connectSequence reads its working date 2024-05-01 back from
    // WhatIsToday, and its printing options, inventory account and store 77 from the matching
    // fields.
    exec(db,
         "INSERT INTO POSGeneralSettings (Customer_ID, Restaurant_ID, Outlet_ID, Working_Date, Printing_Options, "
         "Inventory_Account, Default_Store_ID) VALUES (?, ?, ?, '2024-05-01 00:00:00', 'Kitchen Printers', 10501001, "
         "77)",
         {c, r, o});
    // id, name, active: category 3 is inactive.
    const QList<QVariantList> categories{{1, "Mains", 1}, {2, "Drinks", 1}, {3, "Old Menu", 0}};
    for (const QVariantList &cat : categories)
        exec(db,
             "INSERT INTO MenusCategories (Customer_ID, Restaurant_ID, Category_ID, Category_Name_PL, isActive) "
             "VALUES (?, ?, ?, ?, ?)",
             {c, r, cat[0], cat[1], cat[2]});
    // id, name, active, published, category
    const QList<QVariantList> items{{10, "Burger", 1, 1, 1},      {11, "Arabic Salad", 1, 1, 1},
                                    {12, "Hidden Dish", 1, 0, 1}, {13, "Retired Dish", 0, 1, 1},
                                    {20, "Cola", 1, 1, 2},        {30, "Old Item", 1, 1, 3}};
    // Each item is linked to its category. The search list expected in connectSequence keeps only
    // 10, 11 and 20, so the unpublished item 12, the inactive item 13 and item 30 in the inactive
    // category 3 all drop out.
    for (const QVariantList &item : items) {
        exec(db,
             "INSERT INTO MenusItems (Customer_ID, Restaurant_ID, Item_ID, Item_Name_PL, isActive, isPublished) "
             "VALUES (?, ?, ?, ?, ?, ?)",
             {c, r, item[0], item[1], item[2], item[3]});
        exec(db,
             "INSERT INTO MenusItemsInCategories (Customer_ID, Restaurant_ID, Category_ID, Item_ID) "
             "VALUES (?, ?, ?, ?)",
             {c, r, item[4], item[0]});
    }
    // Another restaurant's menu in the same database is not this terminal's.
    exec(db,
         "INSERT INTO MenusCategories (Customer_ID, Restaurant_ID, Category_ID, Category_Name_PL, isActive) "
         "VALUES (?, ?, 1, 'Alien Mains', 1)",
         {c, r + 1});
    // The other restaurant reuses item 10 and category 1, so only the restaurant condition keeps
    // "Alien Burger" out of the search list.
    exec(db,
         "INSERT INTO MenusItems (Customer_ID, Restaurant_ID, Item_ID, Item_Name_PL, isActive, isPublished) "
         "VALUES (?, ?, 10, 'Alien Burger', 1, 1)",
         {c, r + 1});
    exec(db,
         "INSERT INTO MenusItemsInCategories (Customer_ID, Restaurant_ID, Category_ID, Item_ID) VALUES (?, ?, 1, 10)",
         {c, r + 1});
}

// The connectStep names of a full connect, in order; sequenceStopsAtFirstFailure expects a prefix
// of this list that ends at the failing step.
const QStringList FullSequence{"ConfigureApiClients",           "ApplyCustomerDisplayPort", "ReadOutletGeneralSettings",
                               "Fill_Search_By_Name",           "CheckDatabaseVersion",     "RunSilentSync",
                               "ReadRestaurantGeneralSettings", "ReadReceiptSettings"};

// The routes in the order the sandbox received the requests.
QStringList routes(const QList<SandboxRequest> &requests)
{
    QStringList r;
    for (const SandboxRequest &q : requests)
        r << q.route;
    return r;
}

// Every message the program logs while it lives.
QStringList *g_log = nullptr;
// Adds every message as "category text" while g_log points at a list; a message without a category
// starts with a blank.
void collectMessages(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    if (g_log)
        *g_log << QString::fromLatin1(context.category ? context.category : "") + QLatin1Char(' ') + text;
}

} // namespace

class tst_DataModule : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void creationDefaults();
    void terminalScope();
    void registrySettings_data();
    void registrySettings();
    void missingKeyKeepsFields();
    void settingsFileMadeOwnerOnly();

    void connectSequence();
    void sequenceStopsAtFirstFailure_data();
    void sequenceStopsAtFirstFailure();
    void outletWithoutSettingsRow();
    void databaseGoneAndBack();
    void emptyDatabaseGetsItsTables();
    void badImageLeavesConnectIntact();
    void lastKnownSettingsWhenBackOfficeDown();
    void currencyDecimalsFromBackOffice_data();
    void currencyDecimalsFromBackOffice();
    void secretsStayOutOfTheLog();

    void notificationFields();
    void notificationWithoutInternet();
    void notificationError();

    void apiReachable();
    void silentSyncFillsReferenceTables();
    void silentSyncOneAtATime();
    void deadlinesOfTheConnection_data();
    void deadlinesOfTheConnection();
    void normalizeLocalApiUrl_data();
    void normalizeLocalApiUrl();
    void updateLocalApiConfig();
    void updateLocalApiConfigNotStored();

private:
    TDataModuleOptions options();
    std::unique_ptr<TSettingsTree> tree();
    void writeStation(const TDbConnectionParams &db);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SandboxBackOffice> m_sandbox;
    std::unique_ptr<TSyncRecorder> m_sync;
    QString m_settingsFile;
};

void tst_DataModule::init()
{
    // A fresh folder, back office and recorder for each test, so no settings, cached files or
    // requests carry over.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // The station's settings file lives in the temporary folder; its name contains a blank.
    m_settingsFile = m_dir->filePath(QStringLiteral("Corvane RMS.ini"));
    m_sandbox = std::make_unique<SandboxBackOffice>();
    QVERIFY2(m_sandbox->isRunning(), qPrintable(m_sandbox->errorString()));
    m_sync = std::make_unique<TSyncRecorder>();
}

void tst_DataModule::cleanup()
{
    // Pending HTTP requests and queued runs are finished before the recorder and the sandbox are
    // destroyed, since the runs call into the recorder through its captured pointer.
    TApiHttp::WaitForPendingRequests();
    // The recorder must outlive every run it was handed.
    QThreadPool::globalInstance()->waitForDone();
    m_sync.reset();
    m_sandbox.reset();
    m_dir.reset();
    // A data module that read a station's deadline set it for the whole process.
    InteractiveDeadline::setMs(InteractiveDeadline::DefaultMs);
}

// The settings file in the temporary folder, the recorder as the download worker, and an internet
// probe that always answers yes; tests change fields on the copy they get.
TDataModuleOptions tst_DataModule::options()
{
    TDataModuleOptions o;
    o.settingsFileName = m_settingsFile;
    o.silentSyncRunner = m_sync->runner();
    o.internetProbe = [] { return true; };
    return o;
}

// The scope is the data module's state when it is taken, with the tenant parsed once; the working date is
// read when asked for.
void tst_DataModule::terminalScope()
{
    TDataModule1 dm(options());
    // The leading blank is kept in the raw text (checked below), while the parsed id is 7.
    dm.Customer_ID = QStringLiteral(" 7");
    dm.Restaurant_ID = QStringLiteral("8");
    // "9x" does not parse, so the tenant is invalid and names it as the first invalid text.
    dm.Outlet_ID = QStringLiteral("9x");
    dm.LoggedIn_Waiter_ID = QStringLiteral("u-1");
    dm.LoggedIn_Waiter_Name = QStringLiteral("Layla Haddad");
    dm.MyRolesQ.append(QStringLiteral("Cashier_CanCloseOrder"), QString(), QString());
    dm.Currency_Decimals = 3;
    dm.Sales_VAT_Percentage = TPercentage::fromUnits(15);
    dm.ThisStationPrinter = QStringLiteral("Receipt-1");
    dm.ThisStationCashBox = QStringLiteral("10102001");
    dm.Default_Store_ID = 77;

    TTerminalScope scope = dm.Scope();
    QCOMPARE(scope.Tenant.Customer_ID, QStringLiteral(" 7"));
    QCOMPARE(scope.Tenant.CustomerId, 7);
    QVERIFY(!scope.Tenant.isValid());
    QCOMPARE(scope.Tenant.firstInvalidText(), QStringLiteral("9x"));
    QCOMPARE(scope.LoggedIn_Waiter_Name, QStringLiteral("Layla Haddad"));
    QVERIFY(scope.hasRole(QStringLiteral("Cashier_CanCloseOrder")));
    // Role names are compared case-sensitively.
    QVERIFY(!scope.hasRole(QStringLiteral("cashier_cancloseorder")));
    QCOMPARE(scope.Currency_Decimals, 3);
    QCOMPARE(scope.Sales_VAT_Percentage, TPercentage::fromUnits(15));
    QCOMPARE(scope.ThisStationPrinter, QStringLiteral("Receipt-1"));
    QCOMPARE(scope.ThisStationCashBox, QStringLiteral("10102001"));
    QCOMPARE(scope.Default_Store_ID, 77);
    // Not connected: the data module gives the zero date, the scope's reader no date at all.
    QCOMPARE(dm.WhatIsToday(), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
    QVERIFY(!scope.WorkingDate().isValid());

    // A copy does not follow the log-out; a role of nobody logged in counts for nothing.
    dm.ClearLoggedInUser();
    // The scope is a copy: clearing the module's user leaves the copy's role in place, while a
    // fresh scope has none.
    QVERIFY(scope.hasRole(QStringLiteral("Cashier_CanCloseOrder")));
    QVERIFY(!dm.Scope().hasRole(QStringLiteral("Cashier_CanCloseOrder")));
    // Waiter id "0" means nobody is logged in, so hasRole is false even though the role list still
    // holds the role.
    scope.LoggedIn_Waiter_ID = QStringLiteral("0");
    QVERIFY(!scope.hasRole(QStringLiteral("Cashier_CanCloseOrder")));
}

// Opens a new settings tree on the station's file at each call, so a test can write through one
// tree and read the file back through the data module.
std::unique_ptr<TSettingsTree> tst_DataModule::tree()
{
    return std::make_unique<TSettingsTree>(m_settingsFile);
}

void tst_DataModule::writeStation(const TDbConnectionParams &db)
{
    // Writes the database parameters together with the sandbox's tenant, address and token values
    // into the station's file.
    StationSettings::write(*tree(), db, *m_sandbox);
}

void tst_DataModule::creationDefaults()
{
    {
        TDataModule1 dm(options());
        // Constructing the module makes it the process-wide DataModule1; leaving the block resets
        // that to nullptr and removes its named database connection.
        QCOMPARE(DataModule1, &dm);
        QCOMPARE(dm.LoggedIn_Waiter_ID, QStringLiteral("0"));
        QVERIFY(dm.LoggedIn_Waiter_Name.isEmpty());
        QCOMPARE(dm.Currency_Decimals, 2);
        QCOMPARE(dm.Currency_Format, QStringLiteral("#,##0.00"));
        QCOMPARE(dm.CustomerDisplayState(), dsIdle);
        // Closing the customer display while it is idle reports success.
        QVERIFY(dm.CloseCustomerDisplay());
        QVERIFY(!dm.isConnected());
        // High precision keeps numeric columns exact instead of turning them into doubles;
        // connectSequence checks 12.345 against this.
        QCOMPARE(dm.ADOConnection1().numericalPrecisionPolicy(), QSql::HighPrecision);

        dm.MyRolesQ.append(QStringLiteral("Waiter_OpenNewOrder"), QStringLiteral("Open"), QStringLiteral("Waiter"));
        QVERIFY(dm.MyRolesQ.hasRole(QStringLiteral("Waiter_OpenNewOrder")));
        // Role lookup is by exact name: case, a missing last letter or an empty name all fail.
        QVERIFY(!dm.MyRolesQ.hasRole(QStringLiteral("waiter_opennewOrder")));
        QVERIFY(!dm.MyRolesQ.hasRole(QStringLiteral("Waiter_OpenNewOrde")));
        QVERIFY(!dm.MyRolesQ.hasRole(QString()));
        dm.LoggedIn_Waiter_ID = QStringLiteral("15");
        // Clearing the user sets the waiter id back to "0" and empties the role list.
        dm.ClearLoggedInUser();
        QCOMPARE(dm.LoggedIn_Waiter_ID, QStringLiteral("0"));
        QVERIFY(dm.MyRolesQ.isEmpty());
    }
    QCOMPARE(DataModule1, nullptr);
    QVERIFY(!QSqlDatabase::contains(TDataModule1::ConnectionName));
}

using TEntries = QList<QStringList>; // key, value name, value
using TExpected = QMap<QString, QString>;

// Each entry is a key, a value name and a value, and an empty key puts the value straight under
// the root group. A row compares only the fields it lists.
void tst_DataModule::registrySettings_data()
{
    QTest::addColumn<TEntries>("entries");
    QTest::addColumn<TExpected>("expected");

    const QString root;
    // With no file content, the header and the language stay empty, and the other fields take
    // their built-in defaults: 180 seconds and the local API's default address and key.
    QTest::newRow("no settings at all") << TEntries{}
                                        << TExpected{{"Customer_ID", ""},
                                                     {"Notifications_Language", ""},
                                                     {"Training_Mode", "off"},
                                                     {"Limit_To_Waiter_Orders", "off"},
                                                     {"Remote_Approval_Waiting_Period", "180"},
                                                     {"Api_Base_Url", ""},
                                                     {"Api_Local_Url", "http://127.0.0.1:5151/api/v1/"},
                                                     {"Api_Local_Key", "Pelvoro-Local-Api-Key-5151"},
                                                     {"Api_Local_Certificate_SHA256", ""},
                                                     {"Invoice_Pages_Url", ""},
                                                     {"Update_Download_Page", ""},
                                                     {"Report_Header", ""}};
    // Once the file holds any value, the language falls back to "en" and the header becomes the
    // two empty names joined as " - ".
    QTest::newRow("root without its values")
        << TEntries{{"Database Local", "Catalog", "outlet"}}
        << TExpected{{"Customer_ID", ""},      {"Notifications_Language", "en"}, {"Report_Header", " - "},
                     {"Training_Mode", "off"}, {"SQL_Catalog_Local", "outlet"},  {"SQL_Source_Local", ""}};
    // The header joins the restaurant and outlet names with " - ", and Cashbox_Account_ID is what
    // fills ThisStationCashBox.
    QTest::newRow("root values") << TEntries{{root, "Customer_ID", "43"},
                                             {root, "Restaurant_ID", "4301"},
                                             {root, "Outlet_ID", "430101"},
                                             {root, "Restaurant_Name_PL", "Grill"},
                                             {root, "Outlet_Name_PL", "Marina"},
                                             {root, "Cashbox_Account_ID", "10102001"},
                                             {root, "Notifications_Language", "ar"}}
                                 << TExpected{{"Customer_ID", "43"},
                                              {"Restaurant_ID", "4301"},
                                              {"Outlet_ID", "430101"},
                                              {"Report_Header", "Grill - Marina"},
                                              {"ThisStationCashBox", "10102001"},
                                              {"Notifications_Language", "ar"}};
    // Only the exact word "Yes" switches these on; "yes" and "YES" below leave them off.
    QTest::newRow("Yes switches on") << TEntries{{root, "Training_Mode", "Yes"},
                                                 {root, "Limit_To_Waiter_Orders", "Yes"}}
                                     << TExpected{{"Training_Mode", "on"}, {"Limit_To_Waiter_Orders", "on"}};
    QTest::newRow("yes in lower case does not")
        << TEntries{{root, "Training_Mode", "yes"}, {root, "Limit_To_Waiter_Orders", "YES"}}
        << TExpected{{"Training_Mode", "off"}, {"Limit_To_Waiter_Orders", "off"}};
    // The back office's web pages and the local API's pinned certificate reach the screens through the scope.
    QTest::newRow("web pages and the pinned certificate")
        << TEntries{{"Web Pages", "Invoice_Pages_Url", " https://billing.outlet.example/Invoicing/ "},
                    {"Web Pages", "Update_Download_Page", "https://updates.outlet.example/pelvoro/"},
                    {"Api Local", "Api_Local_Certificate_SHA256", " AB:CD "}}
        << TExpected{{"Invoice_Pages_Url", "https://billing.outlet.example/Invoicing/"},
                     {"Update_Download_Page", "https://updates.outlet.example/pelvoro/"},
                     {"Api_Local_Certificate_SHA256", "AB:CD"}};
    // Blank local API values count as missing and fall back to the defaults.
    QTest::newRow("blank local API values")
        << TEntries{{"Api Local", "Api_Local_Url", "   "}, {"Api Local", "Api_Local_Key", " "}}
        << TExpected{{"Api_Local_Url", "http://127.0.0.1:5151/api/v1/"},
                     {"Api_Local_Key", "Pelvoro-Local-Api-Key-5151"}};
    // Local API values are trimmed before use.
    QTest::newRow("local API values trimmed")
        << TEntries{{"Api Local", "Api_Local_Url", " http://10.1.1.9:5151/api/v1/ "},
                    {"Api Local", "Api_Local_Key", " k-1 "}}
        << TExpected{{"Api_Local_Url", "http://10.1.1.9:5151/api/v1/"}, {"Api_Local_Key", "k-1"}};
    QTest::newRow("Api key without its value leaves the cloud unset")
        << TEntries{{"Api", "Other", "x"}} << TExpected{{"Api_Base_Url", ""}};
    QTest::newRow("Remote Approvals without its value")
        << TEntries{{"Remote Approvals", "Other", "1"}} << TExpected{{"Remote_Approval_Waiting_Period", "180"}};
    QTest::newRow("Remote Approvals with a period")
        << TEntries{{"Remote Approvals", "Remote_Approval_Waiting_Period", "95"}}
        << TExpected{{"Remote_Approval_Waiting_Period", "95"}};
    // A period that is not a number falls back to 180, the same as a missing one.
    QTest::newRow("Remote Approvals not a number")
        << TEntries{{"Remote Approvals", "Remote_Approval_Waiting_Period", "soon"}}
        << TExpected{{"Remote_Approval_Waiting_Period", "180"}};
    // The port is read even when the display flag is missing, which leaves the display off.
    QTest::newRow("Two Lines Display without its flag")
        << TEntries{{"Two Lines Display", "ComPort", "/dev/ttyUSB0"}}
        << TExpected{{"UseCustomerDisplay", "off"}, {"ComPort", "/dev/ttyUSB0"}};
    QTest::newRow("Two Lines Display on")
        << TEntries{{"Two Lines Display", "Use2LinesDisplay", "1"}, {"Two Lines Display", "ComPort", "/dev/ttyS1"}}
        << TExpected{{"UseCustomerDisplay", "on"}, {"ComPort", "/dev/ttyS1"}};
    // The database password is kept exactly, blanks and semicolon included, unlike the trimmed
    // local API values.
    QTest::newRow("database and printer") << TEntries{{"Database Local", "Source", "10.0.0.4,5433"},
                                                      {"Database Local", "Catalog", "corvane_outlet"},
                                                      {"Database Local", "UserName", "corvane"},
                                                      {"Database Local", "Password", " pass;word "},
                                                      {"Local Printer", "This Station Printer", "Kitchen Laser"}}
                                          << TExpected{{"SQL_Source_Local", "10.0.0.4,5433"},
                                                       {"SQL_Catalog_Local", "corvane_outlet"},
                                                       {"SQL_UserName_Local", "corvane"},
                                                       {"SQL_Password_Local", " pass;word "},
                                                       {"ThisStationPrinter", "Kitchen Laser"}};
}

void tst_DataModule::registrySettings()
{
    QFETCH(TEntries, entries);
    QFETCH(TExpected, expected);
    {
        // Written as a station's file holds them, by their keys and names.
        QSettings file(m_settingsFile, QSettings::IniFormat);
        // Written through QSettings in its ini form and closed at the end of the block, so
        // everything is on disk before the module reads it.
        file.beginGroup(TSettingsTree::RootGroup);
        // "group/name" for a value under a key, or the bare name for a value under the root group.
        for (const QStringList &e : entries)
            file.setValue(e[0].isEmpty() ? e[1] : e[0] + QLatin1Char('/') + e[1], e[2]);
    }
    TDataModule1 dm(options());
    dm.LoadRegistrySettings();
    // Flags are shown as on or off so that every field can be compared as text.
    const auto onOff = [](bool b) { return QString::fromLatin1(b ? "on" : "off"); };
    const QMap<QString, QString> fields{
        {"Customer_ID", dm.Customer_ID},
        {"Restaurant_ID", dm.Restaurant_ID},
        {"Outlet_ID", dm.Outlet_ID},
        {"Report_Header", dm.Report_Header},
        {"ThisStationCashBox", dm.ThisStationCashBox},
        {"Notifications_Language", dm.Notifications_Language},
        {"Training_Mode", onOff(dm.Training_Mode)},
        {"Limit_To_Waiter_Orders", onOff(dm.Limit_To_Waiter_Orders)},
        {"Remote_Approval_Waiting_Period", QString::number(dm.Remote_Approval_Waiting_Period)},
        {"Api_Base_Url", dm.Api_Base_Url},
        {"Api_Local_Url", dm.Api_Local_Url},
        {"Api_Local_Key", dm.Api_Local_Key},
        {"Api_Local_Certificate_SHA256", dm.Api_Local_Certificate_SHA256},
        {"Invoice_Pages_Url", dm.Scope().Invoice_Pages_Url},
        {"Update_Download_Page", dm.Scope().Update_Download_Page},
        {"UseCustomerDisplay", onOff(dm.UseCustomerDisplay)},
        {"ComPort", dm.ComPort},
        {"SQL_Source_Local", dm.SQL_Source_Local},
        {"SQL_Catalog_Local", dm.SQL_Catalog_Local},
        {"SQL_UserName_Local", dm.SQL_UserName_Local},
        {"SQL_Password_Local", dm.SQL_Password_Local},
        {"ThisStationPrinter", dm.ThisStationPrinter},
    };
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        // An expected name missing from this map fails at once, so a misspelled name in the data
        // cannot pass unnoticed.
        QVERIFY2(fields.contains(it.key()), qPrintable(it.key()));
        QCOMPARE(fields.value(it.key()), it.value());
    }
}

void tst_DataModule::settingsFileMadeOwnerOnly()
{
    {
        QFile f(m_settingsFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[Vantrel%20Edition]\nCustomer_ID=1\n");
    }
    // Group and others get read access, so the test can tell whether the module tightens it.
    QVERIFY(QFile::setPermissions(m_settingsFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                      QFileDevice::ReadGroup | QFileDevice::ReadOther));
    TDataModule1 dm(options());
    struct stat st {
    };
    QCOMPARE(::stat(QFile::encodeName(m_settingsFile).constData(), &st), 0);
    // Constructing the module alone, before any settings are loaded, brings the file down to 0600.
    QCOMPARE(st.st_mode & 0777, mode_t(0600));
    dm.LoadRegistrySettings();
    QCOMPARE(dm.Customer_ID, QStringLiteral("1"));
}

void tst_DataModule::missingKeyKeepsFields()
{
    // The file holds only Customer_ID, so every other key is missing.
    QVERIFY(tree()->set(TSetting::Customer_ID, QStringLiteral("1")));
    TDataModule1 dm(options());
    dm.ThisStationPrinter = QStringLiteral("Front Printer");
    dm.ComPort = QStringLiteral("/dev/ttyS0");
    dm.SQL_Source_Local = QStringLiteral("db,5432");
    // Missing keys leave the fields as they were set before loading.
    dm.LoadRegistrySettings();
    QCOMPARE(dm.ThisStationPrinter, QStringLiteral("Front Printer"));
    QCOMPARE(dm.ComPort, QStringLiteral("/dev/ttyS0"));
    QCOMPARE(dm.SQL_Source_Local, QStringLiteral("db,5432"));
}

void tst_DataModule::emptyDatabaseGetsItsTables()
{
    PELVORO_TEST_DATABASE(tdb);
    // No schema is applied here, so Connect meets an empty database.
    writeStation(tdb->params());

    TDataModule1 dm(options());
    QStringList steps;
    connect(&dm, &TDataModule1::connectStep, this, [&steps](const QString &s) { steps << s; });
    QVERIFY2(dm.Connect(), qPrintable(dm.LastConnectError()));
    // The schema is created before the outlet's settings are read, and the version is checked only
    // once even though the schema was just created.
    QVERIFY(steps.indexOf(QStringLiteral("CreateSchema")) < steps.indexOf(QStringLiteral("ReadOutletGeneralSettings")));
    QCOMPARE(steps.count(QStringLiteral("CheckDatabaseVersion")), 1);

    QSqlDatabase check = tdb->connect(QStringLiteral("check"));
    QSqlQuery q(check);
    QVERIFY(q.exec(QStringLiteral("SELECT Version FROM DatabaseVersion")) && q.next());
    // The version the new schema records.
    QCOMPARE(q.value(0).toString(), QStringLiteral("5.0.0"));
}

void tst_DataModule::connectSequence()
{
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase fixture = tdb->connect(QStringLiteral("fixture"));
    seedOutlet(fixture, *m_sandbox);
    writeStation(tdb->params());

    TDataModule1 dm(options());
    QStringList steps;
    connect(&dm, &TDataModule1::connectStep, this, [&steps](const QString &s) { steps << s; });
    // Blocking keeps the first download running through the reconnect below.
    m_sync->setBlocking(true);

    QVERIFY2(dm.Connect(), qPrintable(dm.LastConnectError()));
    QVERIFY(dm.isConnected());
    QCOMPARE(steps, FullSequence);
    // Connect makes exactly two back-office requests, restaurant settings then receipt settings.
    QCOMPARE(routes(m_sandbox->requests()),
             QStringList({"OnPremisesSync/GetRestaurantSettings", "OnPremisesSync/GetReceiptSettings"}));
    const SandboxRequest restaurant = m_sandbox->requests().at(0);
    QCOMPARE(restaurant.queryValue(QStringLiteral("Customer_ID")), m_sandbox->customerId());
    QCOMPARE(restaurant.queryValue(QStringLiteral("Restaurant_ID")), m_sandbox->restaurantId());
    QCOMPARE(m_sandbox->requests().at(1).queryValue(QStringLiteral("Outlet_ID")), m_sandbox->outletId());
    // The device token travels as a header.
    QCOMPARE(restaurant.header(QStringLiteral("X-Device-Token")), m_sandbox->deviceToken());

    // The outlet's row and the search list.
    QCOMPARE(dm.PrintingOptions, QStringLiteral("Kitchen Printers"));
    QCOMPARE(dm.Inventory_Account, qint64(10501001));
    QCOMPARE(dm.Default_Store_ID, qint64(77));
    QStringList search;
    for (const TSearchableItem &i : dm.SearchableItemsList)
        search << QStringLiteral("%1/%2/%3/%4/%5").arg(i.Caption, i.Description, i.Type).arg(i.Tag).arg(i.CategoryId);
    // Caption, category name, type, item id and category id. Drinks comes before Mains, and inside
    // Mains the items are ordered by name.
    QCOMPARE(search, QStringList({"Cola/Drinks/item/20/2", "Arabic Salad/Mains/item/11/1", "Burger/Mains/item/10/1"}));
    QCOMPARE(dm.WhatIsToday(), QDateTime(QDate(2024, 5, 1), QTime(0, 0)));
    const TTerminalScope scope = dm.Scope();
    QVERIFY(scope.Tenant.isComplete());
    QCOMPARE(scope.Tenant.OutletId, m_sandbox->outletId().toLongLong());
    QCOMPARE(scope.Connection.connectionName(), TDataModule1::ConnectionName);
    QCOMPARE(scope.WorkingDate(), QDateTime(QDate(2024, 5, 1), QTime(0, 0)));

    // The back office's settings, with the header kept from the station's own names.
    QVERIFY(!dm.Restaurant_Name_PL.isEmpty());
    // The back office's restaurant name is not the station's, yet the report header keeps the
    // station's own names.
    QVERIFY(dm.Restaurant_Name_PL != StationSettings::RestaurantName);
    QCOMPARE(dm.Report_Header, StationSettings::RestaurantName + " - " + StationSettings::OutletName);
    QCOMPARE(dm.Sales_VAT_Percentage, TPercentage::fromUnits(15));
    QCOMPARE(dm.Currency_Decimals, 2);
    QCOMPARE(dm.Currency_Format, QStringLiteral("#,##0.00"));
    QCOMPARE(dm.Currency_Symbol_PL, QStringLiteral("SAR"));
    QCOMPARE(dm.Wastage_Account, qint64(50301001));
    QCOMPARE(dm.Sales_TAX_Account, qint64(20400001));
    QVERIFY(dm.Takeaway_Ask_For_Customer_Info);
    QCOMPARE(dm.Login_Method, QStringLiteral("User Combo with Password"));
    QVERIFY(dm.Receipt_Header.startsWith(QStringLiteral("Olive & Ember Grill")));
    QVERIFY(!dm.LogoGraphic.isNull());
    // The back office sends no kitchen copy image, so it stays null; the logo decodes.
    QVERIFY(dm.KitchenCopyGraphic.isNull());
    // A connect where every step succeeded leaves no settings warnings.
    QVERIFY(dm.TakeSettingsWarnings().isEmpty());

    // The connection: exact numbers, the statement time-out and the terminal's zone, kept after a reopen.
    QSqlDatabase db = dm.ADOConnection1();
    // TDataModule1::ConnectionName, compared with Scope() above, has this value.
    QCOMPARE(db.connectionName(), QStringLiteral("pelvoro-main"));
    const QString zone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    // The second pass runs after a close and reopen, showing the time-out, zone and precision are
    // set on every open and not only the first.
    for (int pass = 0; pass < 2; ++pass) {
        QCOMPARE(scalar(db, "SHOW statement_timeout"), QStringLiteral("2min"));
        QCOMPARE(scalar(db, "SHOW TimeZone"), zone);
        QSqlQuery q(db);
        QVERIFY(q.exec("SELECT CAST(12.345 AS NUMERIC(18,3))") && q.next());
        QCOMPARE(q.value(0).toString(), QStringLiteral("12.345"));
        // Releases the result before the connection is closed.
        q.finish();
        db.close();
        QVERIFY(db.open());
    }

    // The download got the settings in force, once.
    QTRY_COMPARE(m_sync->jobs().size(), 1);
    // The job carries the database parameters and the tenant in force when it started.
    const TSilentSyncJob job = m_sync->jobs().at(0);
    QCOMPARE(job.Db.host, tdb->params().host);
    QCOMPARE(job.Db.port, tdb->params().port);
    QCOMPARE(job.Db.database, tdb->params().database);
    QCOMPARE(job.Db.user, tdb->params().user);
    QCOMPARE(job.Db.password, tdb->params().password);
    QCOMPARE(job.Customer_ID, m_sandbox->customerId());
    QCOMPARE(job.Restaurant_ID, m_sandbox->restaurantId());
    QCOMPARE(job.Outlet_ID, m_sandbox->outletId());

    // A reconnect runs every step again; the download still running is not started twice.
    steps.clear();
    m_sandbox->clearRequests();
    // A change made in the database, so the values re-read by Reconnect can be told from the old
    // ones.
    exec(fixture, "UPDATE POSGeneralSettings SET Printing_Options = 'Receipt Printer'");
    QVERIFY2(dm.Reconnect(), qPrintable(dm.LastConnectError()));
    QCOMPARE(steps, FullSequence);
    QCOMPARE(dm.PrintingOptions, QStringLiteral("Receipt Printer"));
    QCOMPARE(m_sandbox->requests().size(), 2);
    // The first download is still held by the recorder, so Reconnect starts no second job.
    QVERIFY(dm.isSilentSyncRunning());
    QCOMPARE(m_sync->jobs().size(), 1);

    // Once the first run is released and no longer running, a reconnect that does not block starts
    // the second job.
    m_sync->release();
    QTRY_VERIFY(!dm.isSilentSyncRunning());
    m_sync->setBlocking(false);
    QVERIFY(dm.Reconnect());
    QTRY_COMPARE(m_sync->jobs().size(), 2);
}

void tst_DataModule::sequenceStopsAtFirstFailure_data()
{
    // Either "port", for a closed database port, or a statement run on the fixture to break one
    // step.
    QTest::addColumn<QString>("breakIt");
    QTest::addColumn<QString>("lastStep");
    QTest::addColumn<bool>("connected");

    // When the database cannot be reached no step is signalled, not even the ones before the
    // database is read, and the module is not connected.
    QTest::newRow("database unreachable") << "port" << QString() << false;
    // The connection stays open even though a later step fails, so isConnected is true.
    QTest::newRow("outlet settings unreadable") << "DROP TABLE POSGeneralSettings"
                                                << "ReadOutletGeneralSettings" << true;
    QTest::newRow("item list unreadable") << "DROP TABLE MenusItemsInCategories"
                                          << "Fill_Search_By_Name" << true;
    // With the version column renamed, the version check fails.
    QTest::newRow("schema check fails") << "ALTER TABLE DatabaseVersion RENAME COLUMN Version TO Old_Version"
                                        << "CheckDatabaseVersion" << true;
}

void tst_DataModule::sequenceStopsAtFirstFailure()
{
    QFETCH(QString, breakIt);
    QFETCH(QString, lastStep);
    QFETCH(bool, connected);

    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase fixture = tdb->connect(QStringLiteral("fixture"));
    seedOutlet(fixture, *m_sandbox);
    TDbConnectionParams params = tdb->params();
    if (breakIt == QLatin1String("port")) {
        QTcpServer closed; // a port nobody listens on once it is released
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        params.port = closed.serverPort();
        closed.close();
    } else {
        exec(fixture, breakIt);
    }
    writeStation(params);
    // The DatabaseBatches count is compared afterwards to show no schema change ran.
    const QString versionBefore = scalar(fixture, "SELECT COUNT(*) FROM DatabaseBatches");

    TDataModule1 dm(options());
    QStringList steps;
    connect(&dm, &TDataModule1::connectStep, this, [&steps](const QString &s) { steps << s; });
    QVERIFY(!dm.Connect());
    QVERIFY(!dm.LastConnectError().isEmpty());
    QCOMPARE(dm.isConnected(), connected);
    // The steps are FullSequence up to and including the failing one, so each step is signalled
    // before it runs.
    if (lastStep.isEmpty())
        QVERIFY(steps.isEmpty());
    else
        QCOMPARE(steps, FullSequence.mid(0, FullSequence.indexOf(lastStep) + 1));

    // Nothing after the failed step ran: no download, no back-office request, no schema change.
    letLateEventsArrive();
    // Any download that was started would have been recorded by now.
    QThreadPool::globalInstance()->waitForDone();
    QVERIFY(m_sync->jobs().isEmpty());
    QVERIFY(m_sandbox->requests().isEmpty());
    QCOMPARE(scalar(fixture, "SELECT COUNT(*) FROM DatabaseBatches"), versionBefore);
    // The settings the terminal has no values for are pointed out.
    if (connected)
        QCOMPARE(dm.TakeSettingsWarnings().size(), 2);
}

void tst_DataModule::databaseGoneAndBack()
{
    // PostgreSQL stops and starts again under a running terminal (here: the link to it goes down and
    // comes back). While it is away the working date says so instead of a date of 1899; afterwards the
    // data module's next read opens the connection again, without a restart.
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase fixture = tdb->connect(QStringLiteral("fixture"));
    seedOutlet(fixture, *m_sandbox);
    // The proxy sits between the terminal and the database so the link can be cut and restored.
    TcpProxy proxy(tdb->params().host, tdb->params().port);
    QVERIFY(proxy.isListening());
    TDbConnectionParams params = tdb->params();
    params.host = QStringLiteral("127.0.0.1");
    // The station is pointed at the proxy rather than at the database.
    params.port = proxy.port();
    writeStation(params);
    TDataModule1 dm(options());
    QVERIFY2(dm.Connect(), qPrintable(dm.LastConnectError()));
    const QDateTime day(QDate(2024, 5, 1), QTime(0, 0));
    QCOMPARE(dm.Scope().WorkingDate(), day);

    proxy.setMode(TcpProxy::Mode::Down);
    // The start of the error expected while the link is down; it names the proxy's address and
    // port.
    const QString away = QStringLiteral("The database server 127.0.0.1, port %1 cannot be reached").arg(proxy.port());
    // Read twice: a second read while the link is down still reports the server as unreachable,
    // and the scope has no date.
    for (int read = 0; read < 2; ++read) {
        QDateTime today;
        QString error;
        QVERIFY(!dm.ReadWorkingDate(today, &error));
        QVERIFY2(error.startsWith(away), qPrintable(error));
        QVERIFY(!dm.Scope().WorkingDate().isValid());
    }
    QDateTime today;
    QString error;

    proxy.setMode(TcpProxy::Mode::Forward);
    // With the link back, the next read opens the connection again and the working date returns.
    QVERIFY2(dm.ReadWorkingDate(today, &error), qPrintable(error));
    QCOMPARE(today, day);
    QCOMPARE(dm.WhatIsToday(), day);
    QCOMPARE(dm.Scope().WorkingDate(), day);
}

void tst_DataModule::outletWithoutSettingsRow()
{
    // A schema without the outlet's row: Connect still succeeds, with empty and zero fields, no
    // search items, and the zero date 1899-12-30.
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    writeStation(tdb->params());
    TDataModule1 dm(options());
    QVERIFY2(dm.Connect(), qPrintable(dm.LastConnectError()));
    QVERIFY(dm.PrintingOptions.isEmpty());
    QCOMPARE(dm.Inventory_Account, qint64(0));
    QCOMPARE(dm.Default_Store_ID, qint64(0));
    QVERIFY(dm.SearchableItemsList.isEmpty());
    QCOMPARE(dm.WhatIsToday(), QDateTime(QDate(1899, 12, 30), QTime(0, 0)));
}

void tst_DataModule::badImageLeavesConnectIntact()
{
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    seedOutlet(tdb->connect(QStringLiteral("fixture")), *m_sandbox);
    writeStation(tdb->params());
    // Base64 of bytes that are not a PNG.
    const QByteArray notPng = QByteArray("GIF89a and then some bytes that are no image").toBase64();
    // The receipt settings carry a bad logo and a valid kitchen-copy image.
    m_sandbox->script(QStringLiteral("OnPremisesSync/GetReceiptSettings"),
                      {200, "[{\"Receipt_Header\":\"Header\",\"Login_Method\":\"Card\",\"Receipt_Image_Base64\":\"" +
                                notPng + "\",\"KitchenCopyImage_Base64\":\"" + pngBytes().toBase64() + "\"}]"});

    TDataModule1 dm(options());
    dm.LogoGraphic = QImage(2, 2, QImage::Format_RGB32); // an older logo does not survive a bad one
    QVERIFY2(dm.Connect(), qPrintable(dm.LastConnectError()));
    // A bad image sets no connect error and adds no settings warning; only the logo is lost.
    QVERIFY(dm.LastConnectError().isEmpty());
    QVERIFY(dm.LogoGraphic.isNull());
    QCOMPARE(dm.KitchenCopyGraphic.size(), QSize(8, 4));
    QCOMPARE(dm.Receipt_Header, QStringLiteral("Header"));
    QCOMPARE(dm.Login_Method, QStringLiteral("Card"));
    QVERIFY(dm.TakeSettingsWarnings().isEmpty());

    QImage image;
    // No bytes counts as success with a null image, while a broken PNG header fails; both leave
    // the image null.
    QVERIFY(TDataModule1::LoadPngFromBytes(image, QByteArray()));
    QVERIFY(image.isNull());
    QVERIFY(!TDataModule1::LoadPngFromBytes(image, QByteArray("\x89PNG broken", 11)));
    QVERIFY(image.isNull());
}

void tst_DataModule::lastKnownSettingsWhenBackOfficeDown()
{
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    seedOutlet(tdb->connect(QStringLiteral("fixture")), *m_sandbox);
    writeStation(tdb->params());
    // The last known settings are kept in a file beside the station's settings file.
    const QString cacheFile = TLastKnownSettings::fileNameBeside(m_settingsFile);

    QString nameSl;
    QString namePl;
    QString header;
    {
        // The first connect, with the back office up, fills that file.
        TDataModule1 dm(options());
        QVERIFY(dm.Connect());
        nameSl = dm.Restaurant_Name_SL;
        namePl = dm.Restaurant_Name_PL;
        header = dm.Receipt_Header;
    }
    QVERIFY(!nameSl.isEmpty());
    struct stat st {
    };
    QCOMPARE(::stat(QFile::encodeName(cacheFile).constData(), &st), 0);
    // The kept settings are owner-only, like the station's file.
    QCOMPARE(st.st_mode & 0777, mode_t(0600));

    // The back office is down at the next start.
    for (const char *route : {"OnPremisesSync/GetRestaurantSettings", "OnPremisesSync/GetReceiptSettings"})
        m_sandbox->script(QLatin1String(route), {503, R"({"title":"Service Unavailable"})"});
    {
        TDataModule1 dm(options());
        QStringList shown;
        // The signalled warnings are also returned by TakeSettingsWarnings, in the same order.
        connect(&dm, &TDataModule1::settingsWarning, this, [&shown](const QString &t) { shown << t; });
        QVERIFY(dm.Connect());
        QCOMPARE(dm.Sales_VAT_Percentage, TPercentage::fromUnits(15));
        QCOMPARE(dm.Currency_Format, QStringLiteral("#,##0.00"));
        QCOMPARE(dm.Restaurant_Name_SL, nameSl);
        // The discounts account comes from the kept settings.
        QCOMPARE(dm.Sales_Discounts_Account, qint64(40102001));
        QCOMPARE(dm.Receipt_Header, header);
        QVERIFY(!dm.LogoGraphic.isNull());
        const QStringList warnings = dm.TakeSettingsWarnings();
        QCOMPARE(warnings, shown);
        QCOMPARE(warnings.size(), 2);
        QVERIFY(warnings[0].startsWith(QStringLiteral("The restaurant settings could not be fetched")));
        // The warning says when the kept settings were fetched.
        QVERIFY(warnings[0].contains(QStringLiteral("The settings fetched on ")));
        QVERIFY(warnings[1].startsWith(QStringLiteral("The receipt settings could not be fetched")));
        // TakeSettingsWarnings empties the list.
        QVERIFY(dm.TakeSettingsWarnings().isEmpty());

        // Later failures on a reconnect keep what is in use and say so again.
        QVERIFY(dm.Reconnect());
        QCOMPARE(dm.Sales_VAT_Percentage, TPercentage::fromUnits(15));
        QCOMPARE(dm.Restaurant_Name_PL, namePl);
        QCOMPARE(dm.Report_Header, StationSettings::RestaurantName + " - " + StationSettings::OutletName);
        QCOMPARE(dm.TakeSettingsWarnings().size(), 2);
    }

    // Settings kept for another restaurant are not this one's: the terminal says it knows none.
    QVERIFY(tree()->set(TSetting::Restaurant_ID, QStringLiteral("1")));
    {
        TDataModule1 dm(options());
        QVERIFY(dm.Connect());
        // The kept settings belong to another restaurant, so none apply and the VAT stays zero.
        QVERIFY(dm.Sales_VAT_Percentage.isZero());
        const QStringList warnings = dm.TakeSettingsWarnings();
        QCOMPARE(warnings.size(), 2);
        QVERIFY(warnings[0].contains(QStringLiteral("never fetched")));
        QVERIFY(warnings[0].contains(QStringLiteral("do not take orders")));
        QVERIFY(warnings[1].contains(QStringLiteral("The settings fetched on "))); // the outlet is the same
    }
}

void tst_DataModule::currencyDecimalsFromBackOffice_data()
{
    QTest::addColumn<int>("minorUnit");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("format");
    QTest::newRow("3") << 3 << 3 << "#,##0.000";
    QTest::newRow("0") << 0 << 0 << "#,##0";
    QTest::newRow("2") << 2 << 2 << "#,##0.00";
    // A negative minor unit falls back to 2 decimals, and one above 3 is capped at 3.
    QTest::newRow("negative") << -1 << 2 << "#,##0.00";
    QTest::newRow("above 3") << 6 << 3 << "#,##0.000";
}

void tst_DataModule::currencyDecimalsFromBackOffice()
{
    QFETCH(int, minorUnit);
    QFETCH(int, decimals);
    QFETCH(QString, format);
    // Default database parameters: only the back office is used here.
    StationSettings::write(*tree(), TDbConnectionParams(), *m_sandbox);
    m_sandbox->script(
        QStringLiteral("OnPremisesSync/GetRestaurantSettings"),
        {200,
         QStringLiteral(R"({"Currency_Minor_Unit": %1, "Sales_VAT_Percentage": "12.5"})").arg(minorUnit).toUtf8()});
    TDataModule1 dm(options());
    dm.LoadRegistrySettings();
    // Called in the order a connect runs them: the settings are loaded first, then the API clients
    // are set up from them.
    dm.ConfigureApiClients();
    QVERIFY(dm.ReadRestaurantGeneralSettings());
    QCOMPARE(dm.Currency_Decimals, decimals);
    QCOMPARE(dm.Currency_Format, format);
    // The VAT arrives as the text "12.5" and is compared with the same text parsed.
    QCOMPARE(dm.Sales_VAT_Percentage, *TPercentage::parse(u"12.5"));
}

void tst_DataModule::secretsStayOutOfTheLog()
{
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    TDbConnectionParams params = tdb->params();
    writeStation(params);

    QStringList log;
    g_log = &log;
    // Collects every message from here until the previous handler is put back.
    const QtMessageHandler previous = qInstallMessageHandler(collectMessages);
    {
        TDataModule1 dm(options());
        QVERIFY(dm.Connect());
        // A failing connect with a wrong password, and the back office refusing.
        QVERIFY(tree()->set(TSetting::Database_Password, QStringLiteral("Wr0ng-Secret")));
        m_sandbox->script(QStringLiteral("OnPremisesSync/GetRestaurantSettings"), {401, R"({"detail":"no"})"});
        QVERIFY(!dm.Reconnect());
        dm.RunSilentSync();
    }
    // The background download's messages are in the list before the handler is removed.
    QThreadPool::globalInstance()->waitForDone();
    qInstallMessageHandler(previous);
    g_log = nullptr;

    QVERIFY(!log.isEmpty());
    const QString all = log.join(QLatin1Char('\n'));
    for (const QString &secret :
         {params.password, QStringLiteral("Wr0ng-Secret"), m_sandbox->licenseCode(), m_sandbox->deviceToken()}) {
        // An empty secret would make the "not contained" check pass for nothing.
        QVERIFY(!secret.isEmpty());
        QVERIFY2(!all.contains(secret), qPrintable(all));
    }
}

void tst_DataModule::notificationFields()
{
    StationSettings::write(*tree(), TDbConnectionParams(), *m_sandbox);
    TDataModule1 dm(options());
    dm.LoadRegistrySettings();
    dm.ConfigureApiClients();

    QList<QPair<QString, QString>> done;
    dm.SendNotificationAsyncWithReturn(QStringLiteral("Grill - Marina\nOrder 12 reopened"),
                                       TNotificationKind::ReOpening, [&done](const QString &c, const QString &d) {
                                           done.append({c, d});
                                       });
    dm.SendNotificationAsync(QStringLiteral("Item moved"), TNotificationKind::MovingItem);
    // The callback is not called during the send.
    QVERIFY(done.isEmpty()); // the answer comes later, on the main thread
    QTRY_COMPARE(m_sandbox->requestsTo(QStringLiteral("Notifications/RegisterNotification")).size(), 2);
    QTRY_COMPARE(done.size(), 1);
    QCOMPARE(done[0], qMakePair(QStringLiteral("OK"), QStringLiteral("Notification registered")));
    QTRY_COMPARE(dm.SendNotification_Response_Code, QStringLiteral("OK"));

    const QList<SandboxRequest> sent = m_sandbox->requestsTo(QStringLiteral("Notifications/RegisterNotification"));
    // An upper-case GUID without braces.
    const QRegularExpression guid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    QStringList ids;
    QStringList kinds;
    for (const SandboxRequest &r : sent) {
        QCOMPARE(r.method, QStringLiteral("POST"));
        QVERIFY(r.contentType.startsWith(QStringLiteral("multipart/form-data")));
        // Exactly these four form fields, in this order.
        QCOMPARE(r.fieldNames(),
                 QStringList({"Device_Token", "Notification_ID", "Notification_Kind", "Notification_Message"}));
        QCOMPARE(r.field(QStringLiteral("Device_Token")), m_sandbox->deviceToken());
        QVERIFY2(guid.match(r.field(QStringLiteral("Notification_ID"))).hasMatch(),
                 qPrintable(r.field(QStringLiteral("Notification_ID"))));
        ids << r.field(QStringLiteral("Notification_ID"));
        kinds << r.field(QStringLiteral("Notification_Kind")) + QLatin1Char(':') +
                     r.field(QStringLiteral("Notification_Message"));
    }
    // Each notification gets its own id.
    QVERIFY(ids[0] != ids[1]);
    // Sorted because the two requests may arrive in either order.
    kinds.sort();
    QCOMPARE(kinds, QStringList({"MovingItem:Item moved", "ReOpening:Grill - Marina\nOrder 12 reopened"}));
}

void tst_DataModule::notificationWithoutInternet()
{
    StationSettings::write(*tree(), TDbConnectionParams(), *m_sandbox);
    TDataModuleOptions o = options();
    // The probe reports no internet.
    o.internetProbe = [] { return false; };
    TDataModule1 dm(o);
    dm.LoadRegistrySettings();
    dm.ConfigureApiClients();
    dm.SendNotification_Response_Code = QStringLiteral("OK");
    dm.SendNotification_Response_Desc = QStringLiteral("earlier");

    QList<QPair<QString, QString>> done;
    dm.SendNotificationAsyncWithReturn(QStringLiteral("x"), TNotificationKind::ChangeWorkingDay,
                                       [&done](const QString &c, const QString &d) {
                                           done.append({c, d});
                                       });
    // Without internet the callback is called at once with "Not Connected".
    QCOMPARE(done, (QList<QPair<QString, QString>>{{"Not Connected", "No Internet Connection"}}));
    dm.SendNotificationAsync(QStringLiteral("y"), TNotificationKind::Voiding);
    TApiHttp::WaitForPendingRequests();
    letLateEventsArrive();
    // No request was sent, and the stored response fields keep their earlier values.
    QVERIFY(m_sandbox->requests().isEmpty());
    QCOMPARE(done.size(), 1);
    QCOMPARE(dm.SendNotification_Response_Code, QStringLiteral("OK"));
    QCOMPARE(dm.SendNotification_Response_Desc, QStringLiteral("earlier"));
}

void tst_DataModule::notificationError()
{
    StationSettings::write(*tree(), TDbConnectionParams(), *m_sandbox);
    // The server answers 500 with a detail text.
    m_sandbox->script(QStringLiteral("Notifications/RegisterNotification"), {500, R"({"detail":"queue full"})"});
    TDataModule1 dm(options());
    dm.LoadRegistrySettings();
    dm.ConfigureApiClients();
    QString code;
    QString desc;
    dm.SendNotificationAsyncWithReturn(QStringLiteral("summary"), TNotificationKind::DailySummary,
                                       [&](const QString &c, const QString &d) {
                                           code = c;
                                           desc = d;
                                       });
    QTRY_COMPARE(code, QStringLiteral("Error"));
    // The description passed to the callback includes the server's detail.
    QVERIFY2(desc.contains(QStringLiteral("queue full")), qPrintable(desc));
    // The module's response fields hold the same code and description as the callback.
    QCOMPARE(dm.SendNotification_Response_Code, QStringLiteral("Error"));
    QCOMPARE(dm.SendNotification_Response_Desc, desc);
}

void tst_DataModule::apiReachable()
{
    StationSettings::write(*tree(), TDbConnectionParams(), *m_sandbox);
    TDataModule1 dm(options());
    dm.LoadRegistrySettings();
    dm.ConfigureApiClients();
    QVERIFY(dm.apiReachable());
    QCOMPARE(m_sandbox->lastRequest(QStringLiteral("GeneralUtilities/GetApiStatus"))->method, QStringLiteral("GET"));
    m_sandbox->script(QStringLiteral("GeneralUtilities/GetApiStatus"), {503, R"({"status":"down"})"});
    QVERIFY(!dm.apiReachable());
    // The 503 script is removed before the next one is added.
    m_sandbox->clearScripts();
    m_sandbox->script(QStringLiteral("GeneralUtilities/GetApiStatus"), {200, "", "text/plain", 0, true});
    // Even with status 200, this scripted reply does not count as reachable.
    QVERIFY(!dm.apiReachable());
}

void tst_DataModule::silentSyncFillsReferenceTables()
{
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase fixture = tdb->connect(QStringLiteral("fixture"));
    writeStation(tdb->params());
    // The menu table is empty before the real download runs.
    QCOMPARE(scalar(fixture, "SELECT COUNT(*) FROM MenusItems"), QStringLiteral("0"));

    TDataModuleOptions o = options();
    // nullptr makes the module use the real download worker.
    o.silentSyncRunner = nullptr; // the real download worker
    TDataModule1 dm(o);
    QVERIFY2(dm.Connect(), qPrintable(dm.LastConnectError()));
    // The real download may take up to 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!dm.isSilentSyncRunning(), 30000);
    const QString items = scalar(fixture, QStringLiteral("SELECT COUNT(*) FROM MenusItems WHERE Customer_ID = %1 AND "
                                                         "Restaurant_ID = %2")
                                              .arg(m_sandbox->customerId(), m_sandbox->restaurantId()));
    QVERIFY2(items.toInt() > 0, qPrintable(items));
    QVERIFY(!m_sandbox->requestsTo(QStringLiteral("OnPremisesSync/GetReferenceTableDataByRestaurant")).isEmpty());
}

void tst_DataModule::deadlinesOfTheConnection_data()
{
    QTest::addColumn<QString>("setting"); // Interactive_Deadline_Seconds; null: not set
    QTest::addColumn<int>("interactiveMs");
    QTest::newRow("not set") << QString() << 10000;
    QTest::newRow("five seconds") << "5" << 5000;
    // The value is clamped: 1 s becomes 3000 ms and 600 s becomes 60000 ms. Text that is not a
    // number gives the 10000 ms default.
    QTest::newRow("too short") << "1" << 3000;
    QTest::newRow("too long") << "600" << 60000;
    QTest::newRow("not a number") << "ten" << 10000;
}

void tst_DataModule::deadlinesOfTheConnection()
{
    QFETCH(QString, setting);
    QFETCH(int, interactiveMs);
    TDbConnectionParams db;
    db.host = QStringLiteral("db.outlet");
    db.database = QStringLiteral("outlet");
    db.user = QStringLiteral("corvane");
    // No server runs at this address, and InitializeLocalDatabase is still expected to succeed.
    writeStation(db);
    if (!setting.isNull())
        QVERIFY(tree()->set(TSetting::Interactive_Deadline_Seconds, setting));
    TDataModule1 dm(options());
    dm.LoadRegistrySettings();
    QVERIFY(dm.InitializeLocalDatabase());
    // The deadline is set for the whole process, which is why cleanup puts the default back.
    QCOMPARE(InteractiveDeadline::ms(), interactiveMs);
    // A screen's statement waits the interactive deadline; a report's and the day close's the server's own
    // time-out and its grace.
    const TDbCallBounds bounds = DbCallBounds::of(TDataModule1::ConnectionName);
    QCOMPARE(bounds.statementMs, interactiveMs);
    QCOMPARE(bounds.longStatementMs, TDataModule1::StatementTimeoutMs + DbConnection::StatementDeadlineGraceMs);
    // The download's connection of its own waits as long as the server lets a statement run.
    QVERIFY(dm.RunSilentSync());
    QTRY_COMPARE(m_sync->jobs().size(), 1);
    // The bounds for the download's own connection, taken from the job's database parameters.
    const TDbCallBounds download = DbConnection::callBounds(m_sync->jobs().first().Db);
    QCOMPARE(download.statementMs, TDataModule1::StatementTimeoutMs + DbConnection::StatementDeadlineGraceMs);
}

void tst_DataModule::silentSyncOneAtATime()
{
    TDataModule1 dm(options());
    // "host,port" is split into the host and port 5433.
    dm.SQL_Source_Local = QStringLiteral("db.outlet,5433");
    dm.SQL_Catalog_Local = QStringLiteral("outlet");
    dm.SQL_UserName_Local = QStringLiteral("corvane");
    dm.SQL_Password_Local = QStringLiteral("pw");
    dm.Customer_ID = QStringLiteral("1");
    dm.Restaurant_ID = QStringLiteral("2");
    dm.Outlet_ID = QStringLiteral("3");
    m_sync->setBlocking(true);

    QVERIFY(dm.RunSilentSync());
    QVERIFY(dm.isSilentSyncRunning());
    // Values changed after the start do not reach the run that was started.
    dm.Outlet_ID = QStringLiteral("4");
    dm.SQL_Catalog_Local = QStringLiteral("other");
    // While a run is going, further starts are refused and return false.
    QVERIFY(!dm.RunSilentSync());
    QVERIFY(!dm.RunSilentSync());
    QTRY_COMPARE(m_sync->jobs().size(), 1);
    const TSilentSyncJob first = m_sync->jobs().at(0);
    QCOMPARE(first.Db.host, QStringLiteral("db.outlet"));
    QCOMPARE(first.Db.port, 5433);
    QCOMPARE(first.Db.database, QStringLiteral("outlet"));
    QCOMPARE(first.Db.user, QStringLiteral("corvane"));
    QCOMPARE(first.Db.password, QStringLiteral("pw"));
    QCOMPARE(first.Outlet_ID, QStringLiteral("3"));
    // Each job is handed a logger.
    QVERIFY(first.Logger);

    m_sync->release();
    QTRY_VERIFY(!dm.isSilentSyncRunning());

    // A worker that fails ends its run quietly and leaves the way free for the next.
    m_sync->setBlocking(false);
    // A throwing worker still ends its run. The next job gets the values in force when it starts:
    // outlet 4 and database "other".
    m_sync->setThrowing(true);
    QVERIFY(dm.RunSilentSync());
    QTRY_VERIFY(!dm.isSilentSyncRunning());
    QCOMPARE(m_sync->jobs().size(), 2);
    QCOMPARE(m_sync->jobs().at(1).Outlet_ID, QStringLiteral("4"));
    QCOMPARE(m_sync->jobs().at(1).Db.database, QStringLiteral("other"));

    // Without a database address there is nothing to download into.
    dm.SQL_Source_Local.clear();
    // An empty database address refuses the start.
    QVERIFY(!dm.RunSilentSync());
    QVERIFY(!dm.isSilentSyncRunning());
}

void tst_DataModule::normalizeLocalApiUrl_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("url");
    QTest::newRow("empty") << ""
                           << "http://127.0.0.1:5151/api/v1/";
    // A bare host gets http, port 5151 and the /api/v1/ path.
    QTest::newRow("bare address") << "10.0.0.5"
                                  << "http://10.0.0.5:5151/api/v1/";
    QTest::newRow("full") << "https://api.local:8443/api/v1/"
                          << "https://api.local:8443/api/v1/";
    // Trimmed, scheme lower-cased, path kept, with a trailing slash added.
    QTest::newRow("scheme case") << " HTTPS://host:99/x "
                                 << "https://host:99/x/";
    // Another scheme becomes http, the out-of-range port 70000 becomes 5151, and the path is kept
    // with a slash added.
    QTest::newRow("other scheme, bad port, one segment") << "ftp://srv:70000/svc"
                                                         << "http://srv:5151/svc/";
    // A port alone gets the default host 127.0.0.1.
    QTest::newRow("port only") << ":6000"
                               << "http://127.0.0.1:6000/api/v1/";
    // A root path is replaced by the default /api/v1/.
    QTest::newRow("root path") << "http://h/"
                               << "http://h:5151/api/v1/";
}

void tst_DataModule::normalizeLocalApiUrl()
{
    QFETCH(QString, text);
    QFETCH(QString, url);
    QCOMPARE(NormalizeLocalApiUrl(text), url);
}

void tst_DataModule::updateLocalApiConfig()
{
    // The station's key, stored before loading.
    QVERIFY(tree()->set(TSetting::Api_Local_Key, QStringLiteral("station-key")));
    TDataModule1 dm(options());
    dm.LoadRegistrySettings();

    // Without a scheme, the local API service's own http, taken on the outlet's network.
    dm.UpdateLocalApiConfig(QStringLiteral("10.0.0.5"), QStringLiteral("  "), QString());
    QCOMPARE(dm.Api_Local_Url, QStringLiteral("http://10.0.0.5:5151/api/v1/"));
    QCOMPARE(dm.Api_Local_Key, QStringLiteral("station-key"));
    QCOMPARE(TApiHttp::Local()->BaseUrl(), QStringLiteral("http://10.0.0.5:5151/api/v1/"));
    QVERIFY(TApiHttp::Local()->ConfigurationError().isEmpty());
    // The local client's time-out equals the 10000 ms interactive default seen in
    // deadlinesOfTheConnection.
    QCOMPARE(TApiHttp::Local()->ResponseTimeoutMS(), 10000);

    // The pinned certificate is kept in the one way the screen shows it.
    const QString pin = QStringLiteral("AB:") + QStringList(31, QStringLiteral("01")).join(u':');
    dm.UpdateLocalApiConfig(QStringLiteral("https://api.lan:7000"), QStringLiteral(" new-key "),
                            QString(pin).remove(u':').toLower());
    {
        auto t = tree();
        QCOMPARE(t->text(TSetting::Api_Local_Url), QStringLiteral("https://api.lan:7000/api/v1/"));
        QCOMPARE(t->text(TSetting::Api_Local_Key), QStringLiteral("new-key"));
        QCOMPARE(t->text(TSetting::Api_Local_Certificate_SHA256), pin);
    }
    QCOMPARE(dm.Api_Local_Certificate_SHA256, pin);
    // A fresh module reads the stored pin back from the file.
    TDataModule1 reread(options());
    reread.LoadRegistrySettings();
    QCOMPARE(reread.Api_Local_Certificate_SHA256, pin);
    struct stat st {
    };
    QCOMPARE(::stat(QFile::encodeName(m_settingsFile).constData(), &st), 0);
    // Writing the settings keeps the file owner-only.
    QCOMPARE(st.st_mode & 0777, mode_t(0600));

    // With the key cleared and nothing given, the address and the key fall back to their defaults.
    dm.Api_Local_Key.clear();
    dm.UpdateLocalApiConfig(QString(), QString(), QString());
    QCOMPARE(dm.Api_Local_Url, QStringLiteral("http://127.0.0.1:5151/api/v1/"));
    QCOMPARE(dm.Api_Local_Key, ApiDefaults::LocalApiKey());
}

void tst_DataModule::updateLocalApiConfigNotStored()
{
    // The settings file cannot be written: the user is told why, the address serves this run, and nothing
    // of it is read back from the settings as if it had been stored.
    QVERIFY(tree()->set(TSetting::Api_Local_Url, QStringLiteral("http://10.0.0.5:5151/api/v1/")));
    QFile file(m_settingsFile);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The file's content, written back at the end.
    const QByteArray stored = file.readAll();
    file.close();
    TDataModule1 dm(options());
    dm.LoadRegistrySettings();
    QStringList told;
    connect(&dm, &TDataModule1::settingsWarning, this, [&told](const QString &t) { told << t; });

    QVERIFY(QFile::remove(m_settingsFile));
    // A folder in place of the file makes the write fail.
    QVERIFY(QDir().mkpath(m_settingsFile));
    // UpdateLocalApiConfig returns false and sends one warning that names the file and the reason.
    QVERIFY(!dm.UpdateLocalApiConfig(QStringLiteral("10.9.9.9"), QStringLiteral("other-key"), QString()));
    QCOMPARE(told.size(), 1);
    QVERIFY2(told.first().startsWith(QStringLiteral("The local API settings could not be saved (cannot write %1: "
                                                    "Filename refers to a directory).")
                                         .arg(m_settingsFile)),
             qPrintable(told.first()));
    // The new address is still used for this run, by the module and by the local client.
    QCOMPARE(dm.Api_Local_Url, QStringLiteral("http://10.9.9.9:5151/api/v1/"));
    QCOMPARE(TApiHttp::Local()->BaseUrl(), QStringLiteral("http://10.9.9.9:5151/api/v1/"));

    // The file is back as it was: the settings read again are the stored ones.
    QVERIFY(QDir(m_settingsFile).removeRecursively());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(stored);
    file.close();
    // Reading the settings again gives the stored address, not the one that could not be saved.
    dm.LoadRegistrySettings();
    QCOMPARE(dm.Api_Local_Url, QStringLiteral("http://10.0.0.5:5151/api/v1/"));
}

QTEST_MAIN(tst_DataModule)
#include "tst_datamodule.moc"
