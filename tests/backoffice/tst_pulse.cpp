// The pulse snapshot on a seeded working day: the JSON byte for byte with an injected clock and GUID, each alert
// just above and not just below its threshold, the text lines, and Notify through the sandbox back office.
#include "ReportsFixture.h"
#include "backofficeforms/PulseUnit.h"
#include "core/FormatSettingsUnit.h"
#include "support/SandboxBackOffice.h"
#include "support/ScriptedDialogs.h"

#include <QDateEdit>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

using namespace OrderTestOutlet;

namespace {

// The fixed instant that every options() call hands the controller as its clock; the golden JSON,
// the snapshot's time line and the Generated_At_Local field all follow from it.
const QDateTime Clock(QDate(2024, 5, 31), QTime(21, 40, 5));
// Returned for every new GUID, so Pulse_ID and meta.pulse_id are the same on each run.
const QUuid Guid(QStringLiteral("{3f2504e0-4f89-11d3-9a0c-0305e82c3301}"));
// Read by the byte-for-byte test, and rewritten by it first when PELVORO_WRITE_GOLDEN is set.
const QString GoldenPath = QStringLiteral(PELVORO_BACKOFFICE_TEST_DATA "/pulse-2024-05-31.json");

// The demo outlet speaking for the test outlet's restaurant, written into `dir`; the sandbox refuses a pulse of
// any other restaurant.
QString outletOfTheTestTenant(const QTemporaryDir &dir)
{
    QFile demo(SandboxBackOffice::demoOutletPath());
    // On any failure an empty string goes back to the caller in place of a file name.
    if (!demo.open(QIODevice::ReadOnly))
        return {};
    QJsonObject outlet = QJsonDocument::fromJson(demo.readAll()).object();
    // The tenant ids are written as decimal strings, not as JSON numbers.
    outlet[QLatin1String("tenant")] = QJsonObject{{QLatin1String("Customer_ID"), QString::number(CustomerId)},
                                                  {QLatin1String("Restaurant_ID"), QString::number(RestaurantId)},
                                                  {QLatin1String("Outlet_ID"), QString::number(OutletId)}};
    QFile out(dir.filePath(QStringLiteral("outlet.json")));
    if (!out.open(QIODevice::WriteOnly))
        return {};
    out.write(QJsonDocument(outlet).toJson());
    // The QFile flushes and closes when it leaves scope, after its name has been taken; the file
    // lasts as long as the caller's QTemporaryDir.
    return out.fileName();
}

} // namespace

// All tests share the one day seeded in initTestCase, so a test that adds rows removes them again;
// init and cleanup wrap each test in scripted dialogs and an empty message list.
class tst_Pulse : public ReportsFixture
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void pulseJsonByteForByte();
    void tipsAreTheDaysTips();
    void averageCheckHasTwoDecimals();
    void alertsAtTheirThresholds_data();
    void alertsAtTheirThresholds();
    void quietDayHasNoAlertsAndPrintingMode();
    void notifyPostsTheFiguresDayWithOneId();
    void notifyBeforeGenerateAndOnError();

private:
    // The clock is captured by value, so each controller sees one fixed time; the message port
    // captures this, so the options must not outlive the test object.
    TPulseOptions options(QDateTime clock = Clock);
    void seedDay();
    QJsonObject generate(TPulseController &controller);
    // Every text the controller passed to its message port, in order; emptied before each test.
    QStringList m_told;
};

TPulseOptions tst_Pulse::options(QDateTime clock)
{
    TPulseOptions o;
    o.clock = [clock] { return clock; };
    o.newGuid = [] { return Guid; };
    o.ports.message = [this](const QString &text, TMessageKind) { m_told << text; };
    return o;
}

void tst_Pulse::seedDay()
{
    addCompanies();
    exec(m_db, QStringLiteral("UPDATE DinnerSections SET isActive = 1"));
    exec(m_db, QStringLiteral("UPDATE DinnerTables SET isActive = 1"));
    sellDay(last(), 1); // settled sales, a void, one open takeaway, a force-closed order
    // A dine-in table seated now and a delivery-company order still open; fixed opening times.
    TSale seated;
    // Left open, so they count among the active orders in the live part.
    seated.close = false;
    seated.persons = 4;
    sell(seated);
    TSale company;
    company.kind = 6;
    company.company = Talabat;
    company.price = "20";
    company.close = false;
    sell(company);
    // The seated sale's table is flagged occupied to match it.
    exec(m_db, QStringLiteral("UPDATE DinnerTables SET isOccupied = 1 WHERE DT_ID = %1").arg(TableId));
    // Each open or checked order opens at a fixed time plus one minute per Master_ID, so every age
    // is known: Master_ID 3 opens three minutes after the base time, and the oldest active order
    // is the one with the lowest id.
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Open_DateTime = TIMESTAMP '2024-05-31 21:00:00' + Master_ID * "
                              "INTERVAL '1 minute' WHERE Financial_Status IN ('Open', 'Check')"));
}

void tst_Pulse::initTestCase()
{
    // Without the reports database every test in the class is skipped.
    if (const QString why = openReports(false); !why.isEmpty())
        QSKIP(qPrintable(why));
    seedDay();
}

void tst_Pulse::init()
{
    m_told.clear();
    scriptDialogs();
}

void tst_Pulse::cleanup()
{
    endDialogs();
}

QJsonObject tst_Pulse::generate(TPulseController &controller)
{
    // An empty object stands for a failed Generate; callers print m_told to show why.
    if (!controller.Generate())
        return {};
    return QJsonDocument::fromJson(controller.json()).object();
}

void tst_Pulse::pulseJsonByteForByte()
{
    TPulseController controller(scope(), options());
    QVERIFY2(controller.Generate(), qPrintable(m_told.join(u'\n')));
    const QByteArray json = controller.json();
    // With the variable set the golden is overwritten with this output first, so the comparison
    // below runs against the new file.
    if (qEnvironmentVariableIsSet("PELVORO_WRITE_GOLDEN")) {
        QFile out(GoldenPath);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(json + '\n');
    }
    QFile golden(GoldenPath);
    QVERIFY(golden.open(QIODevice::ReadOnly));
    // trimmed drops the newline written after the JSON.
    QCOMPARE(json, golden.readAll().trimmed());
    // Plain ASCII, and the bullet travels escaped.
    for (char c : json)
        QVERIFY(uchar(c) < 128);
    QVERIFY(json.contains("\\u2022"));
}

void tst_Pulse::tipsAreTheDaysTips()
{
    TPulseController controller(scope(), options());
    QVERIFY(controller.Generate());
    // The tips are summed straight from the table with the report's day and status, leaving out
    // forced closes.
    const TMoney tips = money(m_db, QStringLiteral("SELECT SUM(Order_Tips) FROM OrdersMaster WHERE Working_Date = "
                                                   "'2024-05-31' AND Financial_Status = 'Closed' AND Order_PayOption "
                                                   "<> 'Forced Closed'"));
    // A zero sum would let the comparison prove nothing.
    QVERIFY(tips > TMoney());
    QCOMPARE(controller.figures().Tips, tips);
}

void tst_Pulse::averageCheckHasTwoDecimals()
{
    // The day's 124.999 over 6 orders is 20.8331666...: 20.83, in the figures, the message and the headline.
    TPulseController controller(scope(), options());
    QVERIFY(controller.Generate());
    const TMoney average = money(m_db, QStringLiteral("SELECT CAST(AVG(Value_Net) AS DECIMAL(10,2)) FROM OrdersMaster "
                                                      "WHERE Working_Date = '2024-05-31' AND Financial_Status = "
                                                      "'Closed' AND Order_PayOption <> 'Forced Closed' AND "
                                                      "Order_Kind <> 5"));
    QCOMPARE(average, m("20.83"));
    QCOMPARE(controller.figures().AvgCheck, average);
    const QJsonObject pulse = QJsonDocument::fromJson(controller.json()).object();
    QCOMPARE(pulse[u"snapshot"][u"headline"][u"avg_check"].toDouble(), 20.83);
    // The text message prints money with three decimals, so the two-decimal average shows as
    // 20.830.
    QVERIFY(pulse[u"meta"][u"message"].toString().contains(QStringLiteral("Avg Check: 20.830\n")));
}

void tst_Pulse::alertsAtTheirThresholds_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("setup"); // SQL run before Generate, undone after
    QTest::addColumn<QString>("undo");
    QTest::addColumn<int>("clockMinutes"); // minutes after 21:00 plus the oldest order's own offset
    QTest::addColumn<bool>("fires");
    QTest::addColumn<QString>("detail");
    // Adds 18 active tables to the outlet, the first %1 of them occupied. With the outlet's own
    // two tables, one of them occupied, that makes %1 + 1 occupied of 20: 16 gives 17/20 = 85% and
    // stays quiet, while 17 gives 18/20 = 90% and fires. The ids 7, 8, 9 are replaced with the
    // test tenant's ids before the SQL runs.
    const QString tables = QStringLiteral(
        "INSERT INTO DinnerTables (Customer_ID, Restaurant_ID, Outlet_ID, DT_ID, Section_ID, DT_Name, isActive, "
        "isOccupied) SELECT 7, 8, 9, 200 + g, 1, 'X' || g, 1, CASE WHEN g <= %1 THEN 1 ELSE 0 END FROM "
        "generate_series(1, 18) g");
    const QString untables = QStringLiteral("DELETE FROM DinnerTables WHERE DT_ID > 200");
    // 2 tables of the outlet (one occupied) and 18 more: 20 in all.
    QTest::newRow("occupancy 17/20") << "High occupancy" << tables.arg(16) << untables << 0 << false << QString();
    QTest::newRow("occupancy 18/20") << "High occupancy" << tables.arg(17) << untables << 0 << true
                                     << QStringLiteral("Occupancy is 90% (18/20).");
    const QString voids = QStringLiteral(
        "INSERT INTO AfterKitchenVoids (Customer_ID, Restaurant_ID, Outlet_ID, AKV_ID, Void_WorkingDate, Master_ID, "
        "Item_Name, Item_Price) SELECT 7, 8, 9, 700 + g, '2024-05-31', 1, 'Extra', 1.5 FROM generate_series(1, %1) g");
    const QString unvoids = QStringLiteral("DELETE FROM AfterKitchenVoids WHERE AKV_ID > 700");
    // One void added to the seeded day's one makes 2 and stays quiet; two added make 3 and fire.
    QTest::newRow("2 voids") << "High after-kitchen voids" << voids.arg(1) << unvoids << 0 << false << QString();
    QTest::newRow("3 voids") << "High after-kitchen voids" << voids.arg(2) << unvoids << 0 << true
                             << QStringLiteral("3 items voided after kitchen (value %1).");
    const QString reopens = QStringLiteral(
        "INSERT INTO ReOpenedOrders (Customer_ID, Restaurant_ID, Outlet_ID, ROO_ID, Master_ID, Working_Date) SELECT 7, "
        "8, 9, 800 + g, 1, '2024-05-31' FROM generate_series(1, %1) g");
    const QString unreopens = QStringLiteral("DELETE FROM ReOpenedOrders");
    // The seeded day has no re-opened orders, so the added rows are the whole count; the undo
    // empties the table.
    QTest::newRow("1 reopen") << "Orders re-opened" << reopens.arg(1) << unreopens << 0 << false << QString();
    QTest::newRow("2 reopens") << "Orders re-opened" << reopens.arg(2) << unreopens << 0 << true
                               << QStringLiteral("2 orders re-opened today.");
    // No SQL here: only the clock moves. With 59 seconds added, 19 minutes 59 seconds stays quiet
    // and 20 minutes 59 seconds fires and is reported as 20 minutes, so part minutes are dropped.
    QTest::newRow("19 minutes") << "Old active order detected" << QString() << QString() << 19 << false << QString();
    QTest::newRow("20 minutes") << "Old active order detected" << QString() << QString() << 20 << true
                                << QStringLiteral("Oldest active order is 20 minutes.");
}

void tst_Pulse::alertsAtTheirThresholds()
{
    QFETCH(QString, title);
    QFETCH(QString, setup);
    QFETCH(QString, undo);
    QFETCH(int, clockMinutes);
    QFETCH(bool, fires);
    QFETCH(QString, detail);
    if (!setup.isEmpty())
        exec(m_db, setup.replace(QLatin1String("7, 8, 9"),
                                 QStringLiteral("%1, %2, %3").arg(CustomerId).arg(RestaurantId).arg(OutletId)));
    // The oldest pending order not at a table: the clock is that many minutes after its opening.
    const QDateTime oldest =
        scalar(m_db, QStringLiteral("SELECT MIN(Open_DateTime) FROM OrdersMaster WHERE Order_Kind <> 1 AND "
                                    "Financial_Status IN ('Open', 'Check')"))
            .toDateTime();
    TPulseController controller(
        scope(), options(clockMinutes ? oldest.addSecs(clockMinutes * 60 + 59) : oldest.addSecs(5 * 60)));
    const QJsonObject pulse = generate(controller);
    // Undone before any check, so a failing check leaves no extra rows behind for the tests after
    // it.
    if (!undo.isEmpty())
        exec(m_db, undo);
    QVERIFY2(!pulse.isEmpty(), qPrintable(m_told.join(u'\n')));
    QJsonObject found;
    // When a title repeats, the last alert with that title is kept.
    for (const QJsonValue &a : pulse[QLatin1String("snapshot")][QLatin1String("alerts")].toArray()) {
        if (a[QLatin1String("title")].toString() == title)
            found = a.toObject();
    }
    QCOMPARE(!found.isEmpty(), fires);
    if (fires && detail.contains(QLatin1String("%1"))) {
        // The value of every void of the day, as money text.
        exec(m_db, setup);
        detail = detail.arg(FormatSettings::FormatMoney(
            money(m_db, QStringLiteral("SELECT SUM(Item_Price) FROM AfterKitchenVoids WHERE Void_WorkingDate = "
                                       "'2024-05-31'"))));
        exec(m_db, undo);
    }
    if (fires)
        QCOMPARE(found[QLatin1String("detail")].toString(), detail);
}

void tst_Pulse::quietDayHasNoAlertsAndPrintingMode()
{
    TTerminalScope s = scope();
    // A working day with no orders: no alerts, no active orders, and the kitchen shown in printing
    // mode with a note.
    s.WorkingDateReader = [] { return QDateTime(QDate(2024, 6, 2), QTime()); };
    TPulseController controller(s, options());
    const QJsonObject pulse = generate(controller);
    const QJsonObject snapshot = pulse[QLatin1String("snapshot")].toObject();
    QCOMPARE(snapshot[QLatin1String("alerts")].toArray().size(), 0);
    const QJsonObject live = snapshot[QLatin1String("live")].toObject();
    QCOMPARE(live[QLatin1String("active_orders_count")].toInt(), 0);
    QCOMPARE(live[QLatin1String("oldest_active_minutes")].toInt(), 0);
    QCOMPARE(live[QLatin1String("active_orders_top")].toArray().size(), 0);
    QCOMPARE(live[QLatin1String("kitchen")][QLatin1String("mode")].toString(), QStringLiteral("Printing"));
    QVERIFY(live[QLatin1String("kitchen")].toObject().contains(QLatin1String("note")));
    QCOMPARE(pulse[QLatin1String("meta")][QLatin1String("working_date")].toString(), QStringLiteral("2024-06-02"));
    const QString message = pulse[QLatin1String("meta")][QLatin1String("message")].toString();
    // The header takes the weekday and date from the working day but the time of day from the
    // injected clock.
    QVERIFY(message.startsWith(QStringLiteral("Situation Snapshot\nSun 02/06/2024 \u2022 21:40\n\nNet Sales: 0.000")));
}

void tst_Pulse::notifyPostsTheFiguresDayWithOneId()
{
    QTemporaryDir dir;
    // dir is declared before the sandbox, so the outlet file outlives it.
    SandboxBackOffice sandbox(QString(), outletOfTheTestTenant(dir), SandboxBackOffice::demoBackOfficePath());
    QVERIFY2(sandbox.isRunning(), qPrintable(sandbox.errorString()));
    sandbox.configureClients();
    TPulseForm form(scope(), options());
    // The picker opens on the seeded working day.
    QCOMPARE(form.dtp_The_Day->date(), last());
    form.btn_Generate->click();
    QVERIFY(form.Memo1->toPlainText().startsWith(QStringLiteral("{\"v\":2,")));
    // A day picked after Generate does not relabel the figures.
    form.dtp_The_Day->setDate(QDate(2024, 5, 20));
    form.btn_Notify->click();
    // The upload runs asynchronously; QTRY waits until the single success text arrives.
    QTRY_COMPARE(m_told, QStringList{TPulseController::UploadedText});
    const auto request = sandbox.lastRequest(TPulseController::Route);
    QVERIFY(request);
    // Both the field names and their order are checked.
    QCOMPARE(request->fieldNames(), (QStringList{"Customer_ID", "Restaurant_ID", "Outlet_ID", "Pulse_ID",
                                                 "Generated_At_Local", "Working_Date", "Pulse_Data"}));
    // The working date is the generated one, not the date picked after Generate.
    QCOMPARE(request->field(QStringLiteral("Working_Date")), QStringLiteral("2024-05-31"));
    QCOMPARE(request->field(QStringLiteral("Generated_At_Local")), QStringLiteral("2024-05-31 21:40:05"));
    QCOMPARE(request->field(QStringLiteral("Pulse_ID")), Guid.toString(QUuid::WithoutBraces));
    const QJsonObject meta =
        QJsonDocument::fromJson(request->field(QStringLiteral("Pulse_Data")).toUtf8()).object()["meta"].toObject();
    // The id sent as a field and the id inside the JSON are the same.
    QCOMPARE(meta[QLatin1String("pulse_id")].toString(), request->field(QStringLiteral("Pulse_ID")));
    QCOMPARE(meta[QLatin1String("working_date")].toString(), QStringLiteral("2024-05-31"));
    // The sandbox keeps the very text sent.
    const sandbox::Json stored = sandbox.stored()["pulses"].back();
    // toLatin1 gives back the same bytes because the pulse JSON is plain ASCII, as the first test
    // checks.
    QCOMPARE(QString::fromStdString(stored["Pulse_Text"].get<std::string>()).toLatin1(), form.controller()->json());
}

void tst_Pulse::notifyBeforeGenerateAndOnError()
{
    QTemporaryDir dir;
    SandboxBackOffice sandbox(QString(), outletOfTheTestTenant(dir), SandboxBackOffice::demoBackOfficePath());
    QVERIFY2(sandbox.isRunning(), qPrintable(sandbox.errorString()));
    sandbox.configureClients();
    TPulseController controller(scope(), options());
    // Before Generate, SendPulseAsync answers at once with GenerateFirstText and sends nothing.
    controller.SendPulseAsync();
    QCOMPARE(m_told, QStringList{TPulseController::GenerateFirstText});
    QVERIFY(sandbox.requestsTo(TPulseController::Route).isEmpty());
    m_told.clear();
    QVERIFY(controller.Generate());
    // The next post to the route is answered with status 500 and an empty object.
    sandbox.script(TPulseController::Route, {500, QByteArray("{}")});
    controller.SendPulseAsync();
    QTRY_COMPARE(m_told.size(), 1);
    // The error message begins with ErrorTitle on a line of its own.
    QVERIFY2(m_told.constFirst().startsWith(TPulseController::ErrorTitle + u'\n'), qPrintable(m_told.constFirst()));
    // The failed post leaves nothing stored.
    QVERIFY(sandbox.stored()["pulses"].empty());
}

QTEST_MAIN(tst_Pulse)
#include "tst_pulse.moc"
