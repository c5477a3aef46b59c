// The chart screens on a month of orders made by the engine: the points of each chart against independent counts
// and sums, the range, the kinds left out, Save as bmp, and dates that stay when the screen shows again.
#include "ReportsFixture.h"
#include "backofficeforms/ChartScreens.h"
#include "core/FormatSettingsUnit.h"
#include "support/ScriptedDialogs.h"

#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QImageReader>
#include <QPieSeries>
#include <QPushButton>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>

using namespace OrderTestOutlet;

// Registering the type lets QTest::addColumn and QFETCH carry chart definitions through the data
// rows as QVariant values.
Q_DECLARE_METATYPE(TChartDefinition)

namespace {

// Keeps the controller's order, so a comparison checks the order of the points as well as their
// names.
QStringList labels(const TChartPoints &points)
{
    QStringList out;
    for (const TChartPoint &p : points)
        out << p.Label;
    return out;
}

// "label=value" of every point of a query's rows (label, value).
QStringList expectedPoints(QSqlDatabase db, const QString &sql, bool dateLabels = false)
{
    QStringList out;
    QSqlQuery q(db);
    // A query that fails to run aborts the whole run, so an empty expectation cannot be mistaken
    // for an empty chart.
    if (!q.exec(sql))
        qFatal("%s", qPrintable(sql));
    // Each row becomes "label=value", formatted the same way as points(). With dateLabels set, a
    // row of 2024-05-31 gets the label 31/05/2024, which is the chart's date label.
    while (q.next())
        out << (dateLabels ? q.value(0).toDate().toString(QStringLiteral("dd/MM/yyyy")) : q.value(0).toString()) +
                   u'=' + TMoney::fromVariant(q.value(1)).toString(3);
    return out;
}

// Gives the same "label=value" shape as expectedPoints, so a failed QCOMPARE shows which point
// differs.
QStringList points(const TChartPoints &points)
{
    QStringList out;
    for (const TChartPoint &p : points)
        out << p.Label + u'=' + p.Value.toString(3);
    return out;
}

} // namespace

// QtTest runs initTestCase once, then calls init and cleanup around every test slot.
class tst_Charts : public ReportsFixture
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void pointsEqualIndependentSums_data();
    void pointsEqualIndependentSums();
    void oneWorkingDateGivesOneBar();
    void emptyRangeLeavesTheChartsEmpty();
    void screenDrawsTheSeries();
    void saveAsBmp();
    void showingAgainStartsFromTheWorkingDate();
    void tablesPieShowsTheTopTen();
    void pictures();
};

void tst_Charts::initTestCase()
{
    // An empty reason means the reports database opened. Any other text skips every test of the
    // class.
    if (const QString why = openReports(); !why.isEmpty())
        QSKIP(qPrintable(why));
    // A staff meal (kind 5) in the month: never on the bar charts.
    addOrder(m_db, 990001, 5, QStringLiteral("Closed"));
    // The order is closed, is not force-closed, and falls inside May. The only thing that keeps it
    // off the bar charts is its kind, which tests that the charts exclude kind 5.
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Value_Net=4, Order_PayOption='House Account', "
                              "Working_Date='2024-05-15' WHERE Master_ID=990001"));
}

void tst_Charts::init()
{
    // Scripted dialogs are set up before each test and ended in cleanup. No dialog from one test
    // reaches the next.
    scriptDialogs();
}

void tst_Charts::cleanup()
{
    endDialogs();
}

void tst_Charts::pointsEqualIndependentSums_data()
{
    // Each row holds a chart, the queries for its upper and lower points, and whether the first
    // column is a date.
    QTest::addColumn<TChartDefinition>("definition");
    QTest::addColumn<QString>("upper");
    QTest::addColumn<QString>("lower");
    QTest::addColumn<bool>("dates");
    // These are the charts' own filters: May 2024, closed, and not force-closed. The spaces at
    // both ends let it sit between the SELECT and the extra AND.
    const QString month =
        QStringLiteral(" FROM OrdersMasterView WHERE Working_Date BETWEEN '2024-05-01' AND "
                       "'2024-05-31' AND Financial_Status='Closed' AND Order_PayOption<>'Forced Closed' ");
    // The bar chart is expected to show order counts per working date above and net sums below,
    // with staff meals left out.
    QTest::newRow("counts and values by date") << ChartDefinitions::SalesOrdersCountsValues()
                                               << QStringLiteral("SELECT Working_Date, COUNT(*)") + month +
                                                      QStringLiteral("AND Order_Kind<>5 GROUP BY 1 ORDER BY 1")
                                               << QStringLiteral("SELECT Working_Date, SUM(Value_Net)") + month +
                                                      QStringLiteral("AND Order_Kind<>5 GROUP BY 1 ORDER BY 1")
                                               << true;
    QTest::newRow("kinds") << ChartDefinitions::SalesOrdersKinds()
                           << QStringLiteral("SELECT Order_Kind_Desc, COUNT(*)") + month +
                                  QStringLiteral("AND Order_Kind<>5 GROUP BY 1 ORDER BY 1")
                           << QStringLiteral("SELECT Order_Kind_Desc, SUM(Value_Net)") + month +
                                  QStringLiteral("AND Order_Kind<>5 GROUP BY 1 ORDER BY 1")
                           << false;
    // Only kind 6 orders are counted, grouped by their upper line.
    QTest::newRow("delivery companies") << ChartDefinitions::DeliveryCompanies()
                                        << QStringLiteral("SELECT Order_Upper_Line, COUNT(*)") + month +
                                               QStringLiteral("AND Order_Kind=6 GROUP BY 1 ORDER BY 1")
                                        << QStringLiteral("SELECT Order_Upper_Line, SUM(Value_Net)") + month +
                                               QStringLiteral("AND Order_Kind=6 GROUP BY 1 ORDER BY 1")
                                        << false;
    // Every section has its slice; the tables with the most orders have theirs, ten at most.
    QTest::newRow("dine-in sections and tables")
        << ChartDefinitions::DineInSectionsTables()
        << QStringLiteral("SELECT Order_Upper_Line, COUNT(*)") + month +
               QStringLiteral("AND Order_Kind=1 GROUP BY 1 ORDER BY 1")
        << QStringLiteral("SELECT Order_Downer_Line, COUNT(*)") + month +
               QStringLiteral("AND Order_Kind=1 GROUP BY 1 ORDER BY 2 DESC, 1 LIMIT 10")
        << false;
}

void tst_Charts::pointsEqualIndependentSums()
{
    QFETCH(TChartDefinition, definition);
    QFETCH(QString, upper);
    QFETCH(QString, lower);
    QFETCH(bool, dates);
    // A new controller is built for each row, and Generate covers the fixture's whole range.
    TChartController controller(definition, scope());
    QVERIFY(controller.Generate(first(), last()));
    const QStringList expectedUpper = expectedPoints(m_db, upper, dates);
    // Two or more groups are required, so a chart that lumps everything into one point cannot
    // pass.
    QVERIFY(expectedUpper.size() >= 2);
    QCOMPARE(points(controller.upper()), expectedUpper);
    // For dine-in, the lower query orders tables by count, highest first, breaks ties by name, and
    // keeps ten.
    QCOMPARE(points(controller.lower()), expectedPoints(m_db, lower, dates));
}

void tst_Charts::oneWorkingDateGivesOneBar()
{
    TChartController controller(ChartDefinitions::SalesOrdersCountsValues(), scope());
    // With a range of a single day, each chart is expected to have one bar, labelled with that
    // day.
    QVERIFY(controller.Generate(last(), last()));
    QCOMPARE(labels(controller.upper()), QStringList{QStringLiteral("31/05/2024")});
    QCOMPARE(labels(controller.lower()), QStringList{QStringLiteral("31/05/2024")});
    // The staff meal of the 15th does not count.
    QVERIFY(controller.Generate(QDate(2024, 5, 15), QDate(2024, 5, 15)));
    // Chart values are TMoney even for counts, so the count is wrapped with fromUnits. If the
    // staff meal were counted, the value would be one higher.
    QCOMPARE(controller.upper().constFirst().Value,
             TMoney::fromUnits(scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM OrdersMaster WHERE "
                                                           "Working_Date='2024-05-15' AND Financial_Status='Closed' "
                                                           "AND Order_PayOption<>'Forced Closed' AND Order_Kind<>5"))
                                   .toLongLong()));
}

void tst_Charts::emptyRangeLeavesTheChartsEmpty()
{
    // No fixture data is expected in January 2023. Generate still succeeds, so an empty range is
    // not treated as a failure.
    for (const TChartDefinition &d : ChartDefinitions::All()) {
        TChartController controller(d, scope());
        QVERIFY(controller.Generate(QDate(2023, 1, 1), QDate(2023, 1, 31)));
        QVERIFY(controller.upper().isEmpty());
        QVERIFY(controller.lower().isEmpty());
    }
}

void tst_Charts::screenDrawsTheSeries()
{
    TCharts_SalesOrdersCountsValuesForm bars(scope());
    bars.show();
    QVERIFY(QTest::qWaitForWindowExposed(&bars));
    // Nothing is drawn until Generate.
    auto *series = qobject_cast<QBarSeries *>(bars.Chart_Upper->chart()->series().value(0));
    // Before Generate, the series already exists but has no bars. The null check keeps a missing
    // series from crashing the test.
    QVERIFY(series && series->barSets().value(0)->count() == 0);
    // Only the start is moved. The end keeps the screen's default, the working date.
    bars.dtp_Start->setDate(first());
    bars.btn_Generate->click();
    // The series is looked up again so the check does not depend on the earlier pointer.
    series = qobject_cast<QBarSeries *>(bars.Chart_Upper->chart()->series().value(0));
    QCOMPARE(series->objectName(), QStringLiteral("Series_OrdersCounts"));
    // Five bars are expected, one for each working date in the fixture's range.
    QCOMPARE(series->barSets().value(0)->count(), 5);
    QVERIFY(series->isLabelsVisible());
    QVERIFY(!bars.Chart_Upper->chart()->legend()->isVisible());

    TCharts_DineInSectionsTablesForm pies(scope());
    pies.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pies));
    pies.dtp_Start->setDate(first());
    pies.btn_Generate->click();
    auto *tables = qobject_cast<QPieSeries *>(pies.Chart_Downer->chart()->series().value(0));
    QCOMPARE(tables->objectName(), QStringLiteral("Series_Tables"));
    // Three slices are expected for the fixture's dine-in tables.
    QCOMPARE(tables->count(), 3);
    QCOMPARE(pies.Chart_Downer->chart()->title(), QStringLiteral("Dining Tables (Top 10)"));
    // The downer chart's legend is expected on the left.
    QCOMPARE(pies.Chart_Downer->chart()->legend()->alignment(), Qt::AlignLeft);
}

void tst_Charts::saveAsBmp()
{
    QTemporaryDir folder;
    TChartScreenOptions options;
    QString answer = folder.filePath(QStringLiteral("counts.bmp"));
    // The lambda stands in for the file dialog. It captures answer by reference, so clearing
    // answer later makes the next save see an empty name.
    options.askBmpFileName = [&answer] { return answer; };
    TCharts_SalesOrdersKindsForm form(scope(), options);
    // The window is made large enough that the saved picture must be wider than 300 pixels.
    form.resize(1024, 768);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.dtp_Start->setDate(first());
    form.btn_Generate->click();
    form.Chart_Upper_SaveAsBmpClick();
    QImageReader reader(answer);
    // Reading the file back checks that a bmp was written at the chosen path.
    QCOMPARE(reader.format(), QByteArray("bmp"));
    QVERIFY(reader.read().width() > 300);
    // A cancelled dialog writes nothing.
    answer.clear();
    form.Chart_Downer_SaveAsBmpClick();
    // Only counts.bmp is in the folder, so the cancelled save wrote nothing.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 1);
    // No message is shown either, so a cancel is not reported as an error.
    QVERIFY(m_dialogs->messages().isEmpty());
}

void tst_Charts::showingAgainStartsFromTheWorkingDate()
{
    TCharts_DeliveryCompaniesForm form(scope());
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // A newly shown screen starts on the working date, which equals the fixture's last().
    QCOMPARE(form.dtp_Start->date(), last()); // the working date
    form.dtp_Start->setDate(first());
    form.btn_Generate->click();
    // The window regaining the focus (after the save dialog, say) keeps the range of the charts shown.
    QEvent activate(QEvent::WindowActivate);
    // The event is delivered synchronously, so the date can be checked right after.
    QCoreApplication::sendEvent(&form, &activate);
    QCOMPARE(form.dtp_Start->date(), first());
    // Shown again, the screen starts from the working date.
    form.hide();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.dtp_Start->date(), last());
    QCOMPARE(form.dtp_End->date(), last());
}

void tst_Charts::tablesPieShowsTheTopTen()
{
    // July: twelve tables, table n with n dine-in orders.
    const qint64 firstId = 9700000;
    // id moves with each insert, so the guard deletes only the rows that were actually added, even
    // if an insert fails partway through.
    qint64 id = firstId;
    // The guard runs when the function exits, including the early return of a failed QCOMPARE.
    // This keeps July out of the other tests.
    const auto removeJuly = qScopeGuard([&] {
        exec(m_db,
             QStringLiteral("DELETE FROM OrdersMaster WHERE Master_ID > %1 AND Master_ID <= %2").arg(firstId).arg(id));
    });
    // Table n gets n orders, so the counts never tie: T12 ranks first with 12, and T01 and T02
    // fall outside the top ten.
    for (int table = 1; table <= 12; ++table) {
        for (int n = 0; n < table; ++n) {
            // Each order is closed, paid in cash, and a dine-in (kind 1) in section Terrace, so
            // every filter of the chart admits it.
            exec(m_db, QStringLiteral("INSERT INTO OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, "
                                      "Order_Seq, Order_Kind, Working_Date, Financial_Status, Order_PayOption, "
                                      "Order_Upper_Line, Order_Downer_Line, Value_Net) VALUES (%1, %2, %3, %4, 1, 1, "
                                      "'2024-07-02', 'Closed', 'Cash', 'Terrace', 'T%5', 10)")
                           .arg(OrderTestOutlet::CustomerId)
                           .arg(OrderTestOutlet::RestaurantId)
                           .arg(OrderTestOutlet::OutletId)
                           .arg(++id)
                           .arg(table, 2, 10, QLatin1Char('0')));
        }
    }
    TChartController controller(ChartDefinitions::DineInSectionsTables(), scope());
    QVERIFY(controller.Generate(QDate(2024, 7, 1), QDate(2024, 7, 31)));
    // The ten tables with the most orders are expected in descending count order. T03 is last with
    // 3 orders.
    QCOMPARE(labels(controller.lower()),
             QStringList({"T12", "T11", "T10", "T09", "T08", "T07", "T06", "T05", "T04", "T03"}));
    QCOMPARE(controller.lower().constFirst().Value, TMoney::fromUnits(12));
    QCOMPARE(controller.lower().constLast().Value, TMoney::fromUnits(3));
    // The sections pie keeps every section.
    QCOMPARE(labels(controller.upper()), QStringList{QStringLiteral("Terrace")});
}

// Every chart screen with the month's sales, on the terminal's screen and a large one.
void tst_Charts::pictures()
{
    for (const TChartDefinition &d : ChartDefinitions::All()) {
        // A form is built for each definition, so the pictures cover every chart screen.
        TChartScreenForm form(d, scope());
        verifyPictures(form, d.FormName, [&form, this] {
            // The month's range is used so the pictures show data instead of empty charts.
            form.dtp_Start->setDate(first());
            form.btn_Generate->click();
        });
    }
}

// Creates the application and runs the slots. The moc include that follows is needed because the
// Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(tst_Charts)
#include "tst_charts.moc"
