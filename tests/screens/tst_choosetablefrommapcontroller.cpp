// The table picker's controller on a real outlet database: sections, tables with the orders on them, the plan of a
// section, colours and captions, the information panel's texts and Confirm.
#include "core/TerminalConstants.h"
#include "screens/ChooseTableFromMapController.h"
#include "support/OrderTestCase.h"

#include <QTest>

using namespace OrderTestOutlet;

namespace {

// The fixed clock of every controller built here; elapsed times are measured from it.
const QDateTime Noon(QDate(2024, 5, 1), QTime(12, 0));

// Builds a section's floor layout document: one interactive rectangle per table, linked to it by
// DT_ID and placed 120 units apart (x 10, 130, 250 for three tables), then one decorative circle,
// id 99 with the icon "Plant". Each table item ends in a comma because the decorative item always
// follows it.
QString layoutOf(qint64 section, const QList<qint64> &tables)
{
    QString items;
    int id = 1;
    for (qint64 table : tables) {
        items += QStringLiteral("{\"id\":%1,\"role\":\"interactive\",\"kind\":\"rect\",\"x\":%2,\"y\":10,\"w\":100,"
                                "\"h\":80,\"cornerRadius\":0,\"z\":0,\"visible\":true,\"DT_ID\":%3},")
                     .arg(id)
                     .arg(10 + (id - 1) * 120)
                     .arg(table);
        ++id;
    }
    items += QStringLiteral("{\"id\":99,\"role\":\"decorative\",\"kind\":\"circle\",\"x\":10,\"y\":200,\"w\":50,"
                            "\"h\":50,\"cornerRadius\":0,\"z\":0,\"visible\":true,\"icon\":\"Plant\"}");
    // The layout carries its own tenant and Section_ID, which the layoutOrGrid rows vary to see a
    // document of another section refused.
    return QStringLiteral("{\"Customer_ID\":%1,\"Restaurant_ID\":%2,\"Outlet_ID\":%3,\"Section_ID\":%4,"
                          "\"plan\":{\"width\":600,\"height\":300,\"rotation\":0},\"items\":[%5]}")
        .arg(CustomerId)
        .arg(RestaurantId)
        .arg(OutletId)
        .arg(section)
        .arg(items);
}

} // namespace

// Drives the table picker's controller against a real outlet database: init seeds four sections
// and six tables, each test adds the orders it needs, and controller() records the messages and
// the calls to the persons dialog so that Confirm's outcome can be compared row by row.
class tst_ChooseTableFromMapController : public OrderTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void sections();
    void tableStates();
    void stylesAndCaptions();
    void formatElapsed_data();
    void formatElapsed();
    void tableInfo();
    void layoutOrGrid_data();
    void layoutOrGrid();
    void confirm_data();
    void confirm();
    void confirmThenTheEngineOpensTheOrder();
    void confirmKeepsTheTablePressed();
    void databaseFailures();

private:
    // Three currency decimals, so a net of 12.5 shows as 12.500; the working date is 2024-05-01,
    // which decides which orders count as on a table.
    TTerminalScope scope() const;
    // A controller whose messages and persons dialog are recorded (persons 0: the dialog is cancelled); the clock
    // stands at Noon.
    std::unique_ptr<TChooseTableFromMapController> controller(int persons = 2);
    // The outlet can be overridden to add a section of another outlet that shares a Section_ID
    // with this one.
    void addSection(qint64 id, const QString &name, int active, qint64 outlet = OutletId);
    void addTable(qint64 id, qint64 section, const QString &name, int active = 1, int occupied = 0);
    // Each order gets 4 covers, 3 items, a net of 12.5 and the remarks "No onions"; tests change
    // these with UPDATE where needed.
    void addOrder(qint64 masterId, qint64 table, const QString &status, const QDateTime &opened,
                  const QString &workingDate = QStringLiteral("2024-05-01"), int kind = TOrderKind::DineIn,
                  qint64 outlet = OutletId);

    // What the controller reported and how many times it asked for persons; init clears them
    // before every test.
    QStringList m_messages;
    QList<TMessageKind> m_kinds;
    int m_personsAsked = 0;
};

void tst_ChooseTableFromMapController::initTestCase()
{
    if (const QString why = openOutletDatabase(); !why.isEmpty())
        QSKIP(qPrintable(why));
}

void tst_ChooseTableFromMapController::init()
{
    // Clears the outlet's rows, so each test starts from the sections and tables added below.
    resetOutlet();
    m_messages.clear();
    m_kinds.clear();
    m_personsAsked = 0;
    // Two sections of this outlet, one closed, and one of another outlet with the same id.
    addSection(12, QStringLiteral("Main Hall"), 1);
    addSection(11, QStringLiteral("Terrace"), 1);
    addSection(13, QStringLiteral("Closed Wing"), 0);
    addSection(12, QStringLiteral("Other Outlet Hall"), 1, 99);
    // The names T1, T2 and T10 make name order differ from id order (T1, T10, T2), and T9 is
    // inactive, so it must not appear among the states or in the grid.
    addTable(1201, 12, QStringLiteral("T1"));
    addTable(1202, 12, QStringLiteral("T2"));
    addTable(1203, 12, QStringLiteral("T10"));
    addTable(1204, 12, QStringLiteral("T9"), 0);
    addTable(1101, 11, QStringLiteral("P1"));
    addTable(1301, 13, QStringLiteral("W1"));
}

TTerminalScope tst_ChooseTableFromMapController::scope() const
{
    TTerminalScope s;
    s.Connection = m_db;
    s.Tenant = TTenant::fromIds(CustomerId, RestaurantId, OutletId);
    s.Currency_Decimals = 3;
    // The picker counts only orders of this working date, whatever the clock says.
    s.WorkingDateReader = [] { return QDateTime(QDate(2024, 5, 1), QTime(0, 0)); };
    return s;
}

std::unique_ptr<TChooseTableFromMapController> tst_ChooseTableFromMapController::controller(int persons)
{
    TControllerPorts ports;
    // Every message is recorded with its kind, so a failure reported as an error can be told apart
    // from a notice.
    ports.message = [this](const QString &text, TMessageKind kind) {
        m_messages << text;
        m_kinds << kind;
    };
    // Counts each call of the persons dialog; a persons value of 0 makes it return no value, as a
    // cancelled dialog does.
    auto c = std::make_unique<TChooseTableFromMapController>(scope(), ports, [this, persons] {
        ++m_personsAsked;
        return persons > 0 ? std::optional<int>(persons) : std::nullopt;
    });
    // Pins the controller's clock at Noon, so the elapsed times in captions and panels are fixed.
    c->SetClock([] { return Noon; });
    return c;
}

void tst_ChooseTableFromMapController::addSection(qint64 id, const QString &name, int active, qint64 outlet)
{
    // Names are formatted into the SQL text, so they must not hold quotes.
    exec(m_db, QStringLiteral("INSERT INTO DinnerSections (Customer_ID, Restaurant_ID, Outlet_ID, Section_ID, "
                              "Section_Name, isActive) VALUES (%1, %2, %3, %4, '%5', %6)")
                   .arg(CustomerId)
                   .arg(RestaurantId)
                   .arg(outlet)
                   .arg(id)
                   .arg(name)
                   .arg(active));
}

void tst_ChooseTableFromMapController::addTable(qint64 id, qint64 section, const QString &name, int active,
                                                int occupied)
{
    exec(m_db, QStringLiteral("INSERT INTO DinnerTables (Customer_ID, Restaurant_ID, Outlet_ID, DT_ID, Section_ID, "
                              "DT_Name, DT_Seats, isActive, isOccupied) VALUES (%1, %2, %3, %4, %5, '%6', 4, %7, %8)")
                   .arg(CustomerId)
                   .arg(RestaurantId)
                   .arg(OutletId)
                   .arg(id)
                   .arg(section)
                   .arg(name)
                   .arg(active)
                   .arg(occupied));
}

void tst_ChooseTableFromMapController::addOrder(qint64 masterId, qint64 table, const QString &status,
                                                const QDateTime &opened, const QString &workingDate, int kind,
                                                qint64 outlet)
{
    // Order_Seq is masterId % 1000; the status is stored as given, letter case included, so tests
    // can check how it is compared.
    exec(m_db, QStringLiteral("INSERT INTO OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Order_Seq, "
                              "Order_Kind, Working_Date, Open_DateTime, Waiter_Name, DT_ID, Financial_Status, "
                              "Order_Covers, Order_ItemsQty, Value_Net, Master_Remarks) "
                              "VALUES (%1, %2, %3, %4, %5, %6, '%7', '%8', 'Sami Nasser', %9, '%10', 4, 3, 12.5, "
                              "'No onions')")
                   .arg(CustomerId)
                   .arg(RestaurantId)
                   .arg(outlet)
                   .arg(masterId)
                   .arg(masterId % 1000)
                   .arg(kind)
                   .arg(workingDate, opened.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                   .arg(table)
                   .arg(status));
}

void tst_ChooseTableFromMapController::sections()
{
    auto c = controller();
    // Only the active sections of this outlet come back: the closed wing and the other outlet's
    // hall with the same id are left out, and the expected order is 12 before 11, not by ascending
    // id.
    const QList<TDiningSection> sections = c->LoadSections();
    QCOMPARE(sections.size(), 2);
    QCOMPARE(sections[0].Section_ID, 12);
    QCOMPARE(sections[0].Section_Name, QStringLiteral("Main Hall"));
    QCOMPARE(sections[1].Section_ID, 11);
    QCOMPARE(sections[1].Section_Name, QStringLiteral("Terrace"));
    QVERIFY(m_messages.isEmpty());
}

void tst_ChooseTableFromMapController::tableStates()
{
    const QDateTime ten(QDate(2024, 5, 1), QTime(10, 0));
    addOrder(1, 1201, QStringLiteral("Open"), ten);
    addOrder(2, 1201, QStringLiteral("Closed"), ten.addSecs(3600));                      // closed: not on it
    addOrder(3, 1202, QStringLiteral("Open"), ten, QStringLiteral("2024-04-30"));        // an earlier day
    addOrder(4, 1202, QStringLiteral("Open"), ten, QStringLiteral("2024-05-01"), 2);     // a takeaway
    addOrder(5, 1202, QStringLiteral("Open"), ten, QStringLiteral("2024-05-01"), 1, 99); // another outlet
    addOrder(6, 1203, QStringLiteral("Open"), ten);
    addOrder(7, 1203, QStringLiteral("check"), ten.addSecs(600)); // the latest wins
    // The latest order on T10 gets no covers and no remarks, so its values can be told apart from
    // the earlier open order 6 and show that nothing is merged from it.
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Order_Covers=0, Master_Remarks=NULL WHERE Master_ID=7"));

    auto c = controller();
    c->LoadSection(12, QStringLiteral("Main Hall"), 800);
    const QHash<qint64, TTableState> &states = c->TableStates();
    QCOMPARE(states.size(), 3); // the inactive table is not there
    const TTableState &t1 = states[1201];
    QCOMPARE(t1.DT_Name, QStringLiteral("T1"));
    QVERIFY(t1.IsOccupied);
    QCOMPARE(t1.OrderMaster_ID, 1);
    QCOMPARE(t1.Order_Status, QStringLiteral("Open"));
    QCOMPARE(t1.Covers, 4);
    QCOMPARE(t1.Open_DateTime, ten);
    QCOMPARE(t1.Waiter_Name, QStringLiteral("Sami Nasser"));
    QCOMPARE(t1.Master_Remarks, QStringLiteral("No onions"));
    QCOMPARE(t1.Order_ItemsQty, 3);
    QCOMPARE(t1.Value_Net, m("12.5"));
    // None of T2's orders count: one is of an earlier working date, one is a takeaway and one
    // belongs to another outlet.
    QVERIFY(!states[1202].IsOccupied);
    QCOMPARE(states[1202].OrderMaster_ID, 0);
    QVERIFY(!states[1202].Open_DateTime.isValid());
    QCOMPARE(states[1203].OrderMaster_ID, 7);
    QCOMPARE(states[1203].Order_Status, QStringLiteral("check"));
    QCOMPARE(states[1203].Covers, 0);
}

void tst_ChooseTableFromMapController::stylesAndCaptions()
{
    // Opened 75 minutes before Noon, shown as "1h 15m"; its 4 covers add "4p" to the caption.
    addOrder(1, 1201, QStringLiteral("Open"), Noon.addSecs(-75 * 60));
    addOrder(2, 1203, QStringLiteral("CHECK"), Noon.addSecs(-35 * 60));
    // With 0 covers the caption leaves out the persons part: "T10\n35m".
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Order_Covers=0 WHERE Master_ID=2"));
    auto c = controller();
    c->LoadSection(12, QStringLiteral("Main Hall"), 800);

    // The status is matched regardless of case ("CHECK" gets the same colour as "check"), and a
    // free table gets silver.
    struct TExpected {
        qint64 shape;
        QColor fill;
        QString caption;
    } const expected[] = {
        {1201, QColor(255, 69, 0), QStringLiteral("T1\n1h 15m  4p")},
        {1202, QColor(192, 192, 192), QStringLiteral("T2")},
        {1203, QColor(173, 255, 47), QStringLiteral("T10\n35m")},
        {-99, QColor(192, 192, 192), QStringLiteral("Plant")}, // not a table: left as it is
    };
    for (const TExpected &e : expected) {
        // Every output starts at a value the controller never sets (red, width 7), so each
        // comparison proves the value was written.
        QColor fill(Qt::red), border(Qt::red), text(Qt::red);
        int width = 7;
        c->TableItemStyle(e.shape, fill, border, text, width);
        QCOMPARE(fill, e.fill);
        QCOMPARE(border, QColor(Qt::black));
        QCOMPARE(text, QColor(Qt::black));
        QCOMPARE(width, 1);
        // The caption starts as "Plant"; a table replaces it, while the decorative shape -99 keeps
        // it.
        QString caption = QStringLiteral("Plant");
        c->TableItemCaption(e.shape, caption);
        QCOMPARE(caption, e.caption);
    }
}

void tst_ChooseTableFromMapController::formatElapsed_data()
{
    QTest::addColumn<QDateTime>("opened");
    QTest::addColumn<QString>("text");
    // The elapsed time is rounded to the whole minute with halves going to the even one: 59.5 and
    // 60.5 minutes both give 60, 61.5 gives 62. Hours are not carried into days (25h 00m), an
    // opening after the clock gives 0m, and an invalid time or the 1899-12-30 zero date gives no
    // text.
    QTest::newRow("just now") << Noon << "0m";
    QTest::newRow("59 minutes 29 seconds") << Noon.addSecs(-(59 * 60 + 29)) << "59m";
    QTest::newRow("59 and a half minutes: to the even 60") << Noon.addSecs(-(59 * 60 + 30)) << "1h 00m";
    QTest::newRow("60 and a half minutes: to the even 60") << Noon.addSecs(-(60 * 60 + 30)) << "1h 00m";
    QTest::newRow("61 and a half minutes: to the even 62") << Noon.addSecs(-(61 * 60 + 30)) << "1h 02m";
    QTest::newRow("75 minutes") << Noon.addSecs(-75 * 60) << "1h 15m";
    QTest::newRow("a day and an hour") << Noon.addSecs(-25 * 3600) << "25h 00m";
    QTest::newRow("opened later (another station's clock)") << Noon.addSecs(300) << "0m";
    QTest::newRow("no time") << QDateTime() << "";
    QTest::newRow("the zero date") << QDateTime(QDate(1899, 12, 30), QTime(0, 0)) << "";
}

void tst_ChooseTableFromMapController::formatElapsed()
{
    QFETCH(QDateTime, opened);
    QFETCH(QString, text);
    QCOMPARE(controller()->FormatElapsed(opened), text);
}

void tst_ChooseTableFromMapController::tableInfo()
{
    addOrder(1, 1201, QStringLiteral("Open"), Noon.addSecs(-75 * 60));
    addOrder(2, 1203, QStringLiteral("Check"), Noon.addSecs(-5 * 60));
    // 125 characters, over the 120 the panel keeps.
    const QString longRemarks = QString(125, u'r');
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Master_Remarks='%1', Order_ItemsQty=0, Value_Net=0, "
                              "Waiter_Name='' WHERE Master_ID=2")
                   .arg(longRemarks));
    auto c = controller();
    c->LoadSection(12, QStringLiteral("Main Hall"), 800);

    TTableInfo info = c->TableInfo(1201);
    QCOMPARE(info.Title, QStringLiteral("T1"));
    // Status, elapsed time and covers joined by bullets.
    QCOMPARE(info.Subtitle, QStringLiteral("Open \u2022 1h 15m \u2022 4p"));
    // The net uses the scope's three decimals.
    QCOMPARE(info.Body, QStringLiteral("Waiter: Sami Nasser\nItems: 3\nNet: 12.500\nOrder: #1\n\nRemarks: No onions"));
    QCOMPARE(info.Accent, QColor(255, 69, 0));

    info = c->TableInfo(1203);
    QCOMPARE(info.Subtitle, QStringLiteral("Check \u2022 5m \u2022 4p"));
    // With no waiter, no items and a net of 0, those lines are left out; the 125-character remarks
    // are cut to 119 characters plus an ellipsis, 120 in all.
    QCOMPARE(info.Body, QStringLiteral("Order: #2\n\nRemarks: ") + QString(119, u'r') + QChar(0x2026));
    QCOMPARE(info.Accent, QColor(173, 255, 47));

    info = c->TableInfo(1202);
    QCOMPARE(info.Title, QStringLiteral("T2"));
    QCOMPARE(info.Subtitle, QStringLiteral("Free"));
    QCOMPARE(info.Body, QStringLiteral("Tap to select. Confirm to open."));
    // A free table gets a grey accent and an invitation instead of order details.
    QCOMPARE(info.Accent, QColor(128, 128, 128));

    info = c->TableInfo(-99);
    // An id that is not a table of the loaded section gets placeholder texts and an empty body.
    QCOMPARE(info.Title, QStringLiteral("Table"));
    QCOMPARE(info.Subtitle, QStringLiteral("Details not available"));
    QCOMPARE(info.Body, QString());

    // Exactly 120 characters stay whole; another status shows as it is stored.
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Master_Remarks='%1', Financial_Status='Locked for Closing' "
                              "WHERE Master_ID=2")
                   .arg(QString(120, u'r')));
    // The states are read once per LoadSection, so the updated row is seen only after reloading.
    c->LoadSection(12, QStringLiteral("Main Hall"), 800);
    info = c->TableInfo(1203);
    QVERIFY(info.Body.endsWith(QString(120, u'r')));
    QVERIFY(info.Subtitle.startsWith(QStringLiteral("Locked for Closing \u2022 ")));
    // A status other than open or check is shown as stored and takes the same accent as an open
    // order.
    QCOMPARE(info.Accent, QColor(255, 69, 0));
}

void tst_ChooseTableFromMapController::layoutOrGrid_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<bool>("fromDocument");
    QTest::addColumn<int>("shapes");
    // A document is used only when its Section_ID is the section's and it names exactly the
    // section's active tables; its 4 shapes are the 3 tables plus the decorative circle. Any other
    // case falls back to a grid of the 3 active tables.
    QTest::newRow("every table named") << layoutOf(12, {1201, 1202, 1203}) << true << 4;
    QTest::newRow("a table left out: the grid") << layoutOf(12, {1201, 1202}) << false << 3;
    QTest::newRow("the inactive table named too: the grid") << layoutOf(12, {1201, 1202, 1203, 1204}) << false << 3;
    QTest::newRow("another section's document: the grid") << layoutOf(11, {1201, 1202, 1203}) << false << 3;
    QTest::newRow("no document: the grid") << QString() << false << 3;
}

void tst_ChooseTableFromMapController::layoutOrGrid()
{
    QFETCH(QString, layout);
    QFETCH(bool, fromDocument);
    QFETCH(int, shapes);
    // An empty layout row stores SQL NULL rather than an empty text.
    exec(m_db, QStringLiteral("UPDATE DinnerSections SET Floor_Layout_Json=%1 WHERE Section_ID=12")
                   .arg(layout.isEmpty() ? QStringLiteral("NULL") : u'\'' + layout + u'\''));
    auto c = controller();
    const TFloorPlanContent content = c->LoadSection(12, QStringLiteral("Main Hall"), 1000);
    QCOMPARE(content.FromDocument, fromDocument);
    QCOMPARE(content.Shapes->Count(), shapes);
    if (!fromDocument) {
        // The grid in name order: T1, T10, T2.
        QCOMPARE((*content.Shapes)[0]->Caption(), QStringLiteral("T1"));
        QCOMPARE((*content.Shapes)[1]->Caption(), QStringLiteral("T10"));
        QCOMPARE((*content.Shapes)[2]->Caption(), QStringLiteral("T2"));
        QCOMPARE((*content.Shapes)[2]->ShapeId(), 1202);
    }
    // The stored text comes back unchanged, whether the document was used or refused, and empty
    // when the column is NULL.
    QCOMPARE(c->LoadFloorLayoutJson(12), layout);
    QVERIFY(m_messages.isEmpty()); // a refused layout is not reported

    // A section without tables, and no section at all.
    exec(m_db, QStringLiteral("DELETE FROM DinnerTables WHERE Section_ID=11"));
    const TFloorPlanContent empty = c->LoadSection(11, QStringLiteral("Terrace"), 1000);
    QCOMPARE(empty.Shapes->Count(), 0);
    // A section with no tables still gets a plan of 800 by 600.
    QCOMPARE(QSizeF(empty.PlanWidth, empty.PlanHeight), QSizeF(800, 600));
    // Section 0 loads nothing and also clears the states left by the previous load.
    QCOMPARE(c->LoadSection(0, QString(), 1000).Shapes->Count(), 0);
    QVERIFY(c->TableStates().isEmpty());
}

void tst_ChooseTableFromMapController::confirm_data()
{
    QTest::addColumn<qint64>("select");
    QTest::addColumn<QString>("before"); // SQL run before the section loads
    QTest::addColumn<QString>("after");  // SQL run after it loaded: another station at work
    QTest::addColumn<int>("persons");    // 0: the persons dialog is cancelled
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("personsAsked");
    QTest::addColumn<QString>("message");

    // An open dine-in order on T2 for the working date, written either before the section loads or
    // after it, as another station would.
    const QString openOnT2 =
        QStringLiteral("INSERT INTO OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Order_Seq, "
                       "Order_Kind, Working_Date, "
                       "Open_DateTime, DT_ID) VALUES (7, 8, 9, 50, 50, 1, '2024-05-01', '2024-05-01 11:00', 1202)");
    const int three = 3;
    // Columns: the table selected, the SQL before and after the load, the persons answer, whether
    // Confirm passes, how many times persons were asked, and the one message expected.
    QTest::newRow("a free table") << qint64(1202) << ""
                                  << "" << three << true << 1 << "";
    QTest::newRow("no table chosen") << qint64(0) << ""
                                     << "" << three << false << 0 << "Please Choose a Table";
    QTest::newRow("not a table") << qint64(-99) << ""
                                 << "" << three << false << 0 << "Please Choose a Table";
    QTest::newRow("taken when the section was read")
        << qint64(1202) << openOnT2 << "" << three << false << 0 << "Table is already occupied!";
    QTest::newRow("persons cancelled") << qint64(1202) << ""
                                       << "" << 0 << false << 1 << "";
    QTest::newRow("taken meanwhile at another station")
        << qint64(1202) << "" << openOnT2 << three << false << 1 << "Table is already occupied!";
    QTest::newRow("closed meanwhile: still taken as the picker saw it")
        << qint64(1202) << openOnT2 << "UPDATE OrdersMaster SET Financial_Status='Closed' WHERE Master_ID=50" << three
        << false << 0 << "Table is already occupied!";
    // The table's own occupied flag is seen only after the persons dialog, when Confirm reads the
    // database again.
    QTest::newRow("the table's own flag set meanwhile") << qint64(1202) << ""
                                                        << "UPDATE DinnerTables SET isOccupied=1 WHERE DT_ID=1202"
                                                        << three << false << 1 << "Table is already occupied!";
    // An open order of another working date does not occupy the table, and the flag is clear, so
    // the table is accepted.
    QTest::newRow("an order of another day left open, flag clear")
        << qint64(1202)
        << "INSERT INTO OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Order_Seq, Order_Kind, "
           "Working_Date, DT_ID) VALUES (7, 8, 9, 51, 51, 1, '2024-04-30', 1202)"
        << "" << three << true << 1 << "";
}

void tst_ChooseTableFromMapController::confirm()
{
    QFETCH(qint64, select);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, persons);
    QFETCH(bool, accepted);
    QFETCH(int, personsAsked);
    QFETCH(QString, message);

    // Section 12 gets a document naming all its active tables, so Confirm works on shapes from the
    // document.
    exec(m_db, layoutOf(12, {1201, 1202, 1203})
                   .prepend(QStringLiteral("UPDATE DinnerSections SET "
                                           "Floor_Layout_Json='"))
                   .append(QStringLiteral("' WHERE Section_ID=12")));
    if (!before.isEmpty())
        exec(m_db, before);
    auto c = controller(persons);
    // The first section is shown without the list being touched: its name is kept all the same.
    c->LoadSection(12, QStringLiteral("Main Hall"), 800);
    c->SelectionChanged(select);
    if (!after.isEmpty())
        exec(m_db, after);

    // Confirm refuses at once when no table is selected or the loaded states show it taken;
    // otherwise it asks for persons, stops silently on a cancel, then reads the table again and
    // refuses if it is taken now.
    QCOMPARE(c->Confirm(), accepted);
    QCOMPARE(m_personsAsked, personsAsked);
    QCOMPARE(m_messages, message.isEmpty() ? QStringList() : QStringList{message});
    if (accepted) {
        // On acceptance the controller holds the table, its section, the section's name and the
        // persons given.
        QCOMPARE(c->DT_ID(), 1202);
        QCOMPARE(c->DT_Name(), QStringLiteral("T2"));
        QCOMPARE(c->Section_ID(), 12);
        QCOMPARE(c->Section_Name(), QStringLiteral("Main Hall"));
        QCOMPARE(c->Persons_Qty(), 3);
    }
}

void tst_ChooseTableFromMapController::confirmThenTheEngineOpensTheOrder()
{
    auto c = controller(4);
    c->LoadSection(12, QStringLiteral("Main Hall"), 800);
    c->SelectionChanged(1201);
    QVERIFY(c->Confirm());

    // What the orders screen does with the answer.
    TOrderOpenInput input;
    input.OrderKind = TOrderKind::DineIn;
    input.TableID = c->DT_ID();
    input.TableSectionName = c->Section_Name();
    input.TableName = c->DT_Name();
    input.PersonsCount = c->Persons_Qty();
    TOrderOpenInfo info;
    // The engine from the base opens the order with the picker's answer, marking T1 as taken in
    // the database.
    const TOrderFunctionResult opened = m_engine->OpenNewOrder(input, info);
    QVERIFY2(opened.Code == QLatin1String("OK"), qPrintable(opened.Code));

    // The next picker sees the table taken, and a picker opened before the order refuses it at Confirm.
    auto later = controller();
    later->LoadSection(12, QStringLiteral("Main Hall"), 800);
    QVERIFY(later->TableStates()[1201].IsOccupied);
    QCOMPARE(later->TableStates()[1201].Covers, 4);
    // The earlier picker's states still show T1 free, but Confirm reads the database again and
    // refuses.
    QVERIFY(!c->Confirm());
    QCOMPARE(m_messages.last(), QStringLiteral("Table is already occupied!"));
}

void tst_ChooseTableFromMapController::confirmKeepsTheTablePressed()
{
    // Another table is chosen while the persons dialog is open: nothing is confirmed.
    TControllerPorts ports;
    ports.message = [this](const QString &text, TMessageKind) { m_messages << text; };
    // The persons dialog needs the controller it is given to, so the pointer is set after
    // construction; during Confirm it switches the selection to T10.
    TChooseTableFromMapController *self = nullptr;
    TChooseTableFromMapController c(scope(), ports, [&self] {
        self->SelectionChanged(1203);
        return std::optional<int>(2);
    });
    self = &c;
    c.LoadSection(12, QStringLiteral("Main Hall"), 800);
    c.SelectionChanged(1201);
    // Confirm notices that the selection changed while the dialog was open and refuses as if no
    // table were chosen.
    QVERIFY(!c.Confirm());
    QCOMPARE(m_messages, QStringList{QStringLiteral("Please Choose a Table")});
}

void tst_ChooseTableFromMapController::databaseFailures()
{
    auto c = controller();
    c->LoadSection(12, QStringLiteral("Main Hall"), 800);
    c->SelectionChanged(1201);
    // The tables cannot be read: the failure is told, as an error, and Confirm does not pass.
    struct TTablesGone {
        QSqlDatabase db;
        explicit TTablesGone(QSqlDatabase d) : db(d)
        {
            exec(db, QStringLiteral("ALTER TABLE DinnerTables RENAME TO DinnerTablesGone"));
        }
        ~TTablesGone() { exec(db, QStringLiteral("ALTER TABLE DinnerTablesGone RENAME TO DinnerTables")); }
    } gone(m_db);
    QVERIFY(!c->Confirm());
    // The failed read during Confirm is reported once, as an error.
    QCOMPARE(m_kinds.size(), 1);
    QCOMPARE(m_kinds.first(), TMessageKind::Error);
    QVERIFY(!m_messages.first().isEmpty());
    // Loading with the tables gone gives no shapes, clears the states and reports a second error.
    const TFloorPlanContent content = c->LoadSection(12, QStringLiteral("Main Hall"), 800);
    QCOMPARE(content.Shapes->Count(), 0);
    QVERIFY(c->TableStates().isEmpty());
    QCOMPARE(m_kinds.size(), 2);
}

QTEST_MAIN(tst_ChooseTableFromMapController)
#include "tst_choosetablefrommapcontroller.moc"
