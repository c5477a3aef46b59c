// The table picker as the waiter sees it, on the demo outlet's two sections ("Main Hall" drawn, "Terrace" as a
// grid), and the persons dialog; pictures of both for review.
#include "controls/LightFloorPlanViewer.h"
#include "controls/StyleManagerUnit.h"
#include "controls/UDBIDComboBox.h"
#include "controls/UPosTouchKeyboard.h"
#include "screenforms/ChangePersonsCountUnit.h"
#include "screenforms/ChooseTableFromMapUnit.h"
#include "screens/ChangePersonsCountController.h"
#include "screens/ChooseTableFromMapController.h"
#include "support/OrderTestCase.h"
#include "support/ScreenPicture.h"
#include "support/ScriptedDialogs.h"
#include "support/SourceTree.h"
#include "support/TapDriver.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <QTimer>
#include <nlohmann/json.hpp>

using namespace OrderTestOutlet;

namespace {

// Fixed moment used for every picker's clock and every order: each order opens minutesAgo before
// it, so the panel's durations come out exact, and the scope's working date is this day at
// midnight.
const QDateTime Now(QDate(2025, 3, 14), QTime(20, 30));

// Pictures for review (PELVORO_TEST_OUTPUT/screens, else the temporary folder), held to the fit rules.
// `screen`: that of a dialog pictured alone; a screen's own size when not given.
void savePicture(QWidget *widget, const QString &name, QSize screen = QSize())
{
    // Runs pending layout and paint events first, so the picture shows the settled screen and not
    // a half-laid-out one.
    QCoreApplication::processEvents();
    PELVORO_VERIFY_PICTURE(widget, QStringLiteral("screens"), name, nullptr, screen);
}

// Maps the shape's bounds from plan units into viewer pixels and takes the middle, so a click
// there hits that shape at any zoom. ItemById must find the shape, since its result is used
// without a check.
QPoint centreOf(TLightFloorPlanViewer *plan, qint64 shape)
{
    return plan->PlanRectToView(plan->ItemById(shape)->Bounds()).center();
}

// Weights red, green and blue by how bright each looks: white gives 1.0, black 0, pure green
// 0.7152. The info panel test compares label and panel with it.
double lightness(const QColor &c)
{
    return 0.2126 * c.redF() + 0.7152 * c.greenF() + 0.0722 * c.blueF();
}

} // namespace

// Qt Test case: each private slot is one test, initTestCase runs once before all of them, and init
// runs before each, so every test starts from the demo outlet with no orders.
class tst_ChooseTableFromMapForm : public OrderTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void demoSections();
    void pickAndConfirm();
    void confirmRefusals();
    void infoPanel();
    void longPressShowsTheInfoPanel();
    void refitsWhenTheMapResizes();
    void pictures();
    void personsDialog();

private:
    // Terminal scope shared by every picker: the test's connection and demo tenant, three decimals
    // and a fixed working date.
    TTerminalScope scope() const;
    // Opens a picker sized as given, on the fixed clock; the caller owns it, and it is destroyed
    // when the pointer goes out of scope.
    std::unique_ptr<TChooseTableFromMapForm> openPicker(const QSize &size = QSize(1024, 768));
    // Writes one order straight into OrdersMaster for the demo outlet; tests use it to make a
    // table occupied and give the info panel something to show.
    void addOrder(qint64 masterId, qint64 table, const QString &status, int minutesAgo, int covers);

    // Demo tenant read from the demo file in init; the rows inserted and deleted there, addOrder
    // and scope all use it.
    TTenant m_demo;
};

// The style is set once here, before any picture is taken.
void tst_ChooseTableFromMapForm::initTestCase()
{
    // The pictures show the terminal's own style.
    TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
    // openOutletDatabase returns a reason when the database cannot be used; the whole class is
    // then skipped, not failed.
    if (const QString why = openOutletDatabase(); !why.isEmpty())
        QSKIP(qPrintable(why));
}

void tst_ChooseTableFromMapForm::init()
{
    // After the reset, the demo sections and tables are loaded again, so a test cannot see changes
    // a previous one made.
    resetOutlet();
    // The demo outlet's sections and tables, as the seed writes them.
    QFile file(SourceTreePath(QStringLiteral("demo/outlet.json")));
    // On failure QVERIFY returns from init, so the test is marked failed and does not run on empty
    // tables.
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The ordered variant keeps the file's key and row order, so sections and tables are inserted
    // in the order the file lists them.
    const auto demo = nlohmann::ordered_json::parse(file.readAll().toStdString());
    m_demo = TTenant::fromText(QString::fromStdString(demo["tenant"]["Customer_ID"].get<std::string>()),
                               QString::fromStdString(demo["tenant"]["Restaurant_ID"].get<std::string>()),
                               QString::fromStdString(demo["tenant"]["Outlet_ID"].get<std::string>()));
    // The outlet's orders, tables and sections are all removed first, so no order left by an
    // earlier test marks a table occupied.
    for (const char *table : {"OrdersMaster", "DinnerTables", "DinnerSections"})
        exec(m_db, QStringLiteral("DELETE FROM %1 WHERE Outlet_ID=%2").arg(QLatin1String(table)).arg(m_demo.OutletId));
    // Builds a prepared INSERT with the three tenant columns first, then the listed ones, one mark
    // per value: four listed columns give seven marks. Each JSON value is bound by its type: null
    // as a null string, a boolean as 1 or 0, an integer as qint64, anything else read as a string.
    auto insert = [&](const char *table, const nlohmann::ordered_json &row, const QStringList &columns) {
        QSqlQuery q(m_db);
        QStringList marks;
        for (int i = 0; i < columns.size() + 3; ++i)
            marks << QStringLiteral("?");
        q.prepare(QStringLiteral("INSERT INTO %1 (Customer_ID, Restaurant_ID, Outlet_ID, %2) VALUES (%3)")
                      .arg(QLatin1String(table), columns.join(u','), marks.join(u',')));
        q.addBindValue(m_demo.CustomerId);
        q.addBindValue(m_demo.RestaurantId);
        q.addBindValue(m_demo.OutletId);
        for (const QString &column : columns) {
            const auto &v = row[column.toStdString()];
            if (v.is_null())
                q.addBindValue(QVariant(QMetaType::fromType<QString>()));
            else if (v.is_boolean())
                q.addBindValue(v.get<bool>() ? 1 : 0);
            else if (v.is_number_integer())
                q.addBindValue(qint64(v.get<qint64>()));
            else
                q.addBindValue(QString::fromStdString(v.get<std::string>()));
        }
        // Reports the database's own error text when an insert fails.
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    };
    // Sections go in before the tables that name their Section_ID.
    for (const auto &row : demo["tables"]["DinnerSections"])
        insert("DinnerSections", row, {"Section_ID", "Section_Name", "isActive", "Floor_Layout_Json"});
    for (const auto &row : demo["tables"]["DinnerTables"])
        insert("DinnerTables", row, {"DT_ID", "Section_ID", "DT_Name", "DT_Seats", "isActive", "isOccupied"});
}

TTerminalScope tst_ChooseTableFromMapForm::scope() const
{
    TTerminalScope s;
    s.Connection = m_db;
    s.Tenant = m_demo;
    // Three decimals is why the panel shows a net of 48.75 as 48.750.
    s.Currency_Decimals = 3;
    s.WorkingDateReader = [] { return QDateTime(Now.date(), QTime(0, 0)); };
    return s;
}

std::unique_ptr<TChooseTableFromMapForm> tst_ChooseTableFromMapForm::openPicker(const QSize &size)
{
    auto form = std::make_unique<TChooseTableFromMapForm>(scope());
    // The form's controller reads this fixed clock, not the system time.
    form->controller()->SetClock([] { return Now; });
    form->resize(size);
    form->show();
    return form;
}

void tst_ChooseTableFromMapForm::addOrder(qint64 masterId, qint64 table, const QString &status, int minutesAgo,
                                          int covers)
{
    // Values are built into the SQL text, not bound. Order_Seq is masterId % 1000, and the
    // two-argument arg fills %6 and %7 together: the working date and Now less 60 * minutesAgo
    // seconds, so minutesAgo 35 opens the order 2100 seconds before Now.
    exec(m_db, QStringLiteral("INSERT INTO OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Order_Seq, "
                              "Order_Kind, Working_Date, Open_DateTime, Waiter_Name, DT_ID, Financial_Status, "
                              "Order_Covers, Order_ItemsQty, Value_Net, Master_Remarks) VALUES (%1, %2, %3, %4, %5, 1, "
                              "'%6', '%7', 'Sami Nasser', %8, '%9', %10, 6, 48.75, "
                              "'Birthday: the cake comes after the mains')")
                   .arg(m_demo.CustomerId)
                   .arg(m_demo.RestaurantId)
                   .arg(m_demo.OutletId)
                   .arg(masterId)
                   .arg(masterId % 1000)
                   .arg(Now.date().toString(Qt::ISODate),
                        Now.addSecs(-60 * minutesAgo).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")))
                   .arg(table)
                   .arg(status)
                   .arg(covers));
}

void tst_ChooseTableFromMapForm::demoSections()
{
    auto form = openPicker();
    QCOMPARE(form->windowTitle(), QStringLiteral("Choose Table Form"));
    QCOMPARE(form->cb_Sections->count(), 2);
    QCOMPARE(form->cb_Sections->itemText(0), QStringLiteral("Main Hall"));
    QCOMPARE(form->cb_Sections->itemText(1), QStringLiteral("Terrace"));
    QCOMPARE(form->cb_Sections->currentIndex(), 0);
    // The captions timer is running as soon as the picker opens, every 30 seconds.
    QVERIFY(form->tmr_Captions->isActive());
    QCOMPARE(form->tmr_Captions->interval(), 30000);

    // The Main Hall's drawn plan: six tables, the bar, the entrance and two plants.
    TLightFloorPlanViewer *plan = form->FloorPlan;
    // The Main Hall's plan has ten items, of which only the six tables count as tables.
    QCOMPARE(plan->Items().Count(), 10);
    QVERIFY(!plan->AutoPlanSize());
    QCOMPARE(QSizeF(plan->PlanWidth(), plan->PlanHeight()), QSizeF(1000, 700));
    QCOMPARE(plan->ItemById(2003)->Kind(), skCircle);
    // Shape -9, a plant, is decor: not selectable.
    QVERIFY(!plan->ItemById(-9)->Selectable());
    QCOMPARE(plan->ItemById(-9)->IconName(), QStringLiteral("Plant"));
    // The picker opens with the plan fitted to the view.
    QCOMPARE(plan->Zoom(), plan->FitZoom());
    QCOMPARE(form->Section_Name(), QStringLiteral("Main Hall"));

    // The Terrace has no plan of its own: its six tables as a grid, by name.
    form->cb_Sections->setCurrentIndex(1);
    // setCurrentIndex alone does not emit activated, which Qt raises only for a user's choice; it
    // is emitted here so the form loads the section as if a waiter had picked it.
    Q_EMIT form->cb_Sections->activated(1);
    QCOMPARE(plan->Items().Count(), 6);
    // The Terrace grid places tables in cells 188 wide and 128 tall after an 18-pixel margin, as
    // many columns as fit and at least one. A plan 600 wide gives (600 - 18) / 188 = 3 columns, so
    // the fourth table (n = 3) starts a new row at (18, 146).
    const int columns = std::max(1, (plan->width() - 18) / 188);
    for (int n = 0; n < 6; ++n) {
        const TLightFloorPlanItem *table = plan->Items()[n];
        QCOMPARE(table->Caption(), QStringLiteral("P%1").arg(n + 1));
        QCOMPARE(table->ShapeId(), 2101 + n);
        QCOMPARE(table->Bounds().topLeft(), QPointF(18 + (n % columns) * 188, 18 + (n / columns) * 128));
    }
    QCOMPARE(form->Section_ID(), 202);
    QCOMPARE(form->Section_Name(), QStringLiteral("Terrace"));
}

void tst_ChooseTableFromMapForm::pickAndConfirm()
{
    ScriptedDialogs dialogs;
    auto form = openPicker();
    // A click at the table's centre selects it.
    QTest::mouseClick(form->FloorPlan, Qt::LeftButton, Qt::NoModifier, centreOf(form->FloorPlan, 2003));
    QCOMPARE(form->FloorPlan->SelectedShapeId(), 2003);
    QCOMPARE(form->DT_ID(), 2003);

    QString shownCount;
    // Scripts the next dialog: it records the count shown, presses plus twice and accepts, so the
    // 1 shown becomes 1 + 2 = 3, the Persons_Qty checked below.
    dialogs.answerNext([&](QDialog &d) {
        auto &persons = dynamic_cast<TChangePersonsCountForm &>(d);
        shownCount = persons.edt_Persons->text();
        persons.btn_Plus->click();
        persons.btn_Plus->click();
        return QDialog::Accepted;
    });
    QSignalSpy accepted(form.get(), &QDialog::accepted);
    form->btn_Confirm->click();
    QCOMPARE(accepted.count(), 1);
    // The log holds each dialog's class and title, in the order they were shown.
    QCOMPARE(dialogs.log(), QStringList{QStringLiteral("TChangePersonsCountForm Choose Persons Count")});
    QCOMPARE(shownCount, QStringLiteral("1"));
    // No scripted dialog is left open after the confirm.
    QVERIFY(!dialogs.anyShown());
    QCOMPARE(form->DT_ID(), 2003);
    QCOMPARE(form->DT_Name(), QStringLiteral("T3"));
    QCOMPARE(form->Section_Name(), QStringLiteral("Main Hall"));
    QCOMPARE(form->Persons_Qty(), 3);
}

void tst_ChooseTableFromMapForm::confirmRefusals()
{
    // An open order on table 2002 makes it occupied for this test.
    addOrder(1, 2002, QStringLiteral("Open"), 35, 2);
    ScriptedDialogs dialogs;
    auto form = openPicker();
    QSignalSpy accepted(form.get(), &QDialog::accepted);
    // Nothing is selected yet, so the confirm is refused with a message.
    form->btn_Confirm->click();
    QCOMPARE(dialogs.messages(), QStringList{QStringLiteral("Please Choose a Table")});

    // A plant cannot be picked: the selection stays empty.
    QTest::mouseClick(form->FloorPlan, Qt::LeftButton, Qt::NoModifier, centreOf(form->FloorPlan, -9));
    // A DT_ID of 0 means no table is picked.
    QCOMPARE(form->DT_ID(), 0);

    QTest::mouseClick(form->FloorPlan, Qt::LeftButton, Qt::NoModifier, centreOf(form->FloorPlan, 2002));
    form->btn_Confirm->click();
    QCOMPARE(dialogs.messages().last(), QStringLiteral("Table is already occupied!"));

    // The persons dialog cancelled: the picker stays open, nothing is said.
    QTest::mouseClick(form->FloorPlan, Qt::LeftButton, Qt::NoModifier, centreOf(form->FloorPlan, 2001));
    // The persons dialog is cancelled this time.
    dialogs.answerNext([](QDialog &) { return QDialog::Rejected; });
    form->btn_Confirm->click();
    // Still two messages: a cancelled persons dialog adds none.
    QCOMPARE(dialogs.messages().size(), 2);
    QCOMPARE(accepted.count(), 0);
    QVERIFY(form->isVisible());
}

void tst_ChooseTableFromMapForm::infoPanel()
{
    addOrder(1, 2002, QStringLiteral("Open"), 35, 2);
    auto form = openPicker();
    const QPoint at = centreOf(form->FloorPlan, 2002);
    // A context menu event sent straight to the viewer stands for the right click.
    QContextMenuEvent rightClick(QContextMenuEvent::Mouse, at, form->FloorPlan->mapToGlobal(at));
    QApplication::sendEvent(form->FloorPlan, &rightClick);

    QVERIFY(form->pnl_TableInfo->isVisible());
    QCOMPARE(form->FloorPlan->SelectedShapeId(), 2002);
    QCOMPARE(form->lbl_InfoTitle->text(), QStringLiteral("T2"));
    // The subtitle joins the order's status, its age in minutes and its covers with bullets.
    QCOMPARE(form->lbl_InfoSubtitle->text(), QStringLiteral("Open \u2022 35m \u2022 2p"));
    QVERIFY(form->lbl_InfoBody->text().startsWith(QStringLiteral("Waiter: Sami Nasser\nItems: 6\nNet: 48.750\n")));
    // The accent colour follows the order's status; the Check order in the long press test shows
    // another one.
    QCOMPARE(form->pnl_InfoAccent->palette().color(QPalette::Window), QColor(255, 69, 0));
    // Placed 12 pixels right of and below the point, inside the map.
    QCOMPARE(form->pnl_TableInfo->pos(),
             form->pnl_Map->mapFromGlobal(form->FloorPlan->mapToGlobal(at)) + QPoint(12, 12));
    // The texts read light on the dark panel.
    const QColor panel = form->pnl_TableInfo->palette().color(QPalette::Window);
    QCOMPARE(panel, QColor(0x20, 0x20, 0x20));
    for (QLabel *label : {form->lbl_InfoTitle, form->lbl_InfoSubtitle, form->lbl_InfoBody})
        QVERIFY2(lightness(label->palette().color(QPalette::WindowText)) - lightness(panel) > 0.6,
                 qPrintable(label->objectName()));
    // Showing the panel starts a timer that hides it after 4.5 seconds.
    QVERIFY(form->tmr_HideInfo->isActive());
    QCOMPARE(form->tmr_HideInfo->interval(), 4500);
    // Every line of the body shows, the remarks last.
    QVERIFY(
        form->lbl_InfoBody->text().endsWith(QStringLiteral("\n\nRemarks: Birthday: the cake comes after the mains")));
    QVERIFY(form->lbl_InfoBody->geometry().bottom() < form->pnl_TableInfo->height());
    // The body label is at least as tall as its text needs at its width, so no line is cut off.
    QVERIFY(form->lbl_InfoBody->height() >= form->lbl_InfoBody->heightForWidth(form->lbl_InfoBody->width()));
    QCOMPARE(form->pnl_TableInfo->width(), 360);

    // A click elsewhere hides it.
    QTest::mouseClick(form->FloorPlan, Qt::LeftButton, Qt::NoModifier, centreOf(form->FloorPlan, 2003));
    // Hiding the panel also stops its timer.
    QVERIFY(!form->pnl_TableInfo->isVisible());
    QVERIFY(!form->tmr_HideInfo->isActive());

    // Near the map's far corner it is moved back inside, 8 pixels from the edges.
    const QPoint corner(form->pnl_Map->width() - 3, form->pnl_Map->height() - 3);
    // ShowTableInfo takes a global point, so the map point is mapped out first.
    form->ShowTableInfo(2005, form->pnl_Map->mapToGlobal(corner));
    QCOMPARE(form->lbl_InfoTitle->text(), QStringLiteral("T5"));
    // A table with no order shows only this hint as its body.
    QCOMPARE(form->lbl_InfoBody->text(), QStringLiteral("Tap to select. Confirm to open."));
    QCOMPARE(form->pnl_TableInfo->height(), 150);
    // QRect's bottomRight is inclusive, so one is added before comparing it with the 8-pixel inset
    // from the map's size.
    QCOMPARE(form->pnl_TableInfo->geometry().bottomRight() + QPoint(1, 1),
             QPoint(form->pnl_Map->width() - 8, form->pnl_Map->height() - 8));
}

void tst_ChooseTableFromMapForm::longPressShowsTheInfoPanel()
{
    addOrder(1, 2005, QStringLiteral("Check"), 75, 4);
    auto form = openPicker();
    // A manual clock replaces the viewer's gesture clock, whose ownership moves to the viewer; the
    // raw pointer is kept to move time by hand.
    auto manual = std::make_unique<TManualGestureClock>();
    TManualGestureClock *clock = manual.get();
    form->FloorPlan->SetGestureClock(std::move(manual));
    const QPoint at = centreOf(form->FloorPlan, 2005);
    QTest::mousePress(form->FloorPlan, Qt::LeftButton, Qt::NoModifier, at);
    // At 599 ms the press is not yet long; one more millisecond, 600 in all, shows the panel.
    clock->advance(599);
    QVERIFY(!form->pnl_TableInfo->isVisible());
    clock->advance(1);
    QVERIFY(form->pnl_TableInfo->isVisible());
    // Ages of an hour or more read in hours and minutes: 75 minutes gives 1h 15m.
    QCOMPARE(form->lbl_InfoSubtitle->text(), QStringLiteral("Check \u2022 1h 15m \u2022 4p"));
    QCOMPARE(form->pnl_InfoAccent->palette().color(QPalette::Window), QColor(173, 255, 47));
    // The release after a long press is no click: the panel stays.
    QTest::mouseRelease(form->FloorPlan, Qt::LeftButton, Qt::NoModifier, at);
    QVERIFY(form->pnl_TableInfo->isVisible());
    form->HideTableInfo();
    QVERIFY(!form->pnl_TableInfo->isVisible());
}

void tst_ChooseTableFromMapForm::refitsWhenTheMapResizes()
{
    auto form = openPicker();
    TLightFloorPlanViewer *plan = form->FloorPlan;
    const double small = plan->Zoom();
    form->resize(1920, 1080);
    QCoreApplication::processEvents();
    // The larger window fits the plan at a larger zoom, and the stored fit zoom matches a fresh
    // computation.
    QVERIFY(plan->Zoom() > small);
    QCOMPARE(plan->Zoom(), plan->FitZoom());
    QCOMPARE(plan->Zoom(), plan->ComputeFitZoom());

    // A plan the waiter zoomed stays as it is.
    form->btn_ZoomIn->click();
    const double zoomed = plan->Zoom();
    QVERIFY(zoomed > plan->FitZoom());
    form->resize(1024, 768);
    QCoreApplication::processEvents();
    QCOMPARE(plan->Zoom(), zoomed);
    form->btn_ZoomOut->click();
    QVERIFY(plan->Zoom() < zoomed);
}

void tst_ChooseTableFromMapForm::pictures()
{
    // Three orders in the Main Hall and two on the Terrace (table ids 2101 to 2106), with both
    // statuses, so both pictures show occupied tables.
    addOrder(1, 2002, QStringLiteral("Open"), 35, 2);
    addOrder(2, 2005, QStringLiteral("Check"), 75, 4);
    addOrder(3, 2006, QStringLiteral("Open"), 125, 7);
    addOrder(4, 2103, QStringLiteral("Open"), 65, 3);
    addOrder(5, 2105, QStringLiteral("Check"), 20, 5);
    for (const QSize &size : {QSize(1024, 768), QSize(1920, 1080)}) {
        auto form = openPicker(size);
        const QString suffix = QStringLiteral("-%1x%2").arg(size.width()).arg(size.height());
        form->FloorPlan->SetSelectedShapeId(2003);
        // The info panel is only pictured in the larger size.
        if (size.width() > 1024) {
            const QPoint at = centreOf(form->FloorPlan, 2002);
            form->ShowTableInfo(2002, form->FloorPlan->mapToGlobal(at));
        }
        savePicture(form.get(), QStringLiteral("table-picker-main-hall") + suffix);
        form->cb_Sections->setCurrentIndex(1);
        Q_EMIT form->cb_Sections->activated(1);
        form->FloorPlan->SetSelectedShapeId(2101);
        savePicture(form.get(), QStringLiteral("table-picker-terrace") + suffix);
    }
    // Right to left, as an Arabic station shows it.
    qApp->setLayoutDirection(Qt::RightToLeft);
    {
        // The guard restores left to right even when a check below fails and returns early, so
        // later tests are not drawn mirrored.
        const auto restoreDirection = qScopeGuard([] { qApp->setLayoutDirection(Qt::LeftToRight); });
        auto form = openPicker();
        form->FloorPlan->SetSelectedShapeId(2003);
        form->ShowTableInfo(2005, form->FloorPlan->mapToGlobal(centreOf(form->FloorPlan, 2005)));
        // In right-to-left the accent strip sits to the right of the title.
        QVERIFY(form->pnl_InfoAccent->x() > form->lbl_InfoTitle->x());
        savePicture(form.get(), QStringLiteral("table-picker-main-hall-rtl"));
    }
    TChangePersonsCountForm persons;
    persons.setWindowTitle(QStringLiteral("Choose Persons Count"));
    persons.SetPersons_Qty(4);
    persons.show();
    // The dialog is pictured alone, so the screen size is given for each picture.
    savePicture(&persons, QStringLiteral("persons-count"), QSize(1024, 768));
    savePicture(&persons, QStringLiteral("persons-count-1920x1080"), QSize(1920, 1080));
}

void tst_ChooseTableFromMapForm::personsDialog()
{
    TChangePersonsCountForm d;
    // Built alone, the dialog has its own title and starts at one person.
    QCOMPARE(d.windowTitle(), QStringLiteral("Change Persons Count"));
    QCOMPARE(d.lbl_Persons->text(), QStringLiteral("Persons:"));
    QCOMPARE(d.Persons_Qty(), 1);
    QCOMPARE(d.edt_Persons->text(), QStringLiteral("1"));
    d.show();
    // Every button is at least 48 by 48 pixels, a size for fingers.
    for (QPushButton *b : {d.btn_Minus, d.btn_Plus, d.btn_Confirm, d.btn_Cancel})
        QVERIFY2(b->height() >= 48 && b->width() >= 48, qPrintable(b->objectName()));

    d.btn_Minus->click(); // stops at 1
    QCOMPARE(d.Persons_Qty(), 1);
    d.btn_Plus->click();
    d.btn_Plus->click();
    QCOMPARE(d.Persons_Qty(), 3);
    QCOMPARE(d.edt_Persons->text(), QStringLiteral("3"));
    d.btn_Minus->click();
    QCOMPARE(d.edt_Persons->text(), QStringLiteral("2"));

    // Typed: digits only, never a leading 0.
    d.edt_Persons->clear();
    // The leading 0 and the letter are refused, so only 1 and 2 go in: 12.
    QTest::keyClicks(d.edt_Persons, QStringLiteral("0a12"));
    QCOMPARE(d.edt_Persons->text(), QStringLiteral("12"));
    QCOMPARE(d.Persons_Qty(), 12);
    d.btn_Plus->click();
    QCOMPARE(d.Persons_Qty(), 13);
    d.edt_Persons->clear();
    QCOMPARE(d.Persons_Qty(), 13); // an empty field keeps the count

    // Typed on the on-screen keyboard, which opens on its numbers and is titled after the field's label: the count
    // the dialog hands back is the one typed.
    {
        // The keyboard only lives for this block; tapping the field while it exists opens its
        // popup.
        const std::unique_ptr<TTouchKeyboard> keyboard = CreateTouchKeyboard1();
        QVERIFY(TapDriver::tap(d.edt_Persons));
        TKeyboardPopup *popup = keyboard->Popup();
        QVERIFY(popup && popup->isVisible());
        QCOMPARE(popup->Mode(), kmNumeric);
        // The title is the field's label without its colon.
        QCOMPARE(popup->Title(), QStringLiteral("Persons"));
        popup->close();
        QVERIFY(TapDriver::typeOnKeyboard(d.edt_Persons, QStringLiteral("2")));
        QCOMPARE(d.Persons_Qty(), 2);
        d.btn_Plus->click();
        QCOMPARE(d.Persons_Qty(), 3);
    }

    QSignalSpy finished(&d, &QDialog::finished);
    d.btn_Confirm->click();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toInt(), int(QDialog::Accepted));
    // The dialog is shown again so the cancel gives a second finished signal.
    d.show();
    d.btn_Cancel->click();
    QCOMPARE(finished.at(1).at(0).toInt(), int(QDialog::Rejected));

    // The controller alone keeps the same rules: decrease stops at 1, and text that is not a
    // number leaves the count unchanged.
    TChangePersonsCountController c;
    c.SetPersons_Qty(2);
    c.Decrease();
    c.Decrease();
    QCOMPARE(c.Persons_Qty(), 1);
    c.SetText(QStringLiteral("x"));
    QCOMPARE(c.Persons_Qty(), 1);
}

// QTEST_MAIN creates the QApplication and runs every test slot; the moc include is needed because
// the Q_OBJECT class is declared in this file.
QTEST_MAIN(tst_ChooseTableFromMapForm)
#include "tst_choosetablefrommapform.moc"
