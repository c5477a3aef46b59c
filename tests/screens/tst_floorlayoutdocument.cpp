// The floor layout document, read all or nothing, and the automatic grid.
#include "controls/LightFloorPlanViewer.h"
#include "screenforms/ChooseTableFromMapUnit.h"
#include "screens/FloorLayoutDocument.h"

#include <QTest>
#include <functional>
#include <nlohmann/json.hpp>

using TJsonDoc = nlohmann::ordered_json;

namespace {

// Tenant ids the document must match; validDocument writes Customer and Outlet as digit strings
// and Restaurant as a number, so both spellings pass for tenant ids.
constexpr qint64 Customer = 4300000017;
constexpr qint64 Restaurant = 4300000123;
constexpr qint64 Outlet = 4300000456;
constexpr qint64 Section = 201;

// The reader checks the document against this context: the tenant, the section, and the set of
// tables that must each appear as an interactive item.
FloorLayout::TContext context()
{
    FloorLayout::TContext c;
    c.Tenant = TTenant::fromIds(Customer, Restaurant, Outlet);
    c.Section_ID = Section;
    // Each of these three DT_IDs must be named in the document; the "a table left out" and "a
    // table of another section" rows are refused because of this set.
    c.ActiveTables = {2001, 2002, 2003};
    return c;
}

// A document that passes every rule: three tables, a wall and a plant.
TJsonDoc validDocument()
{
    // Mixes the accepted spellings on purpose: item 2's DT_ID is a digit string, item 3's z is the
    // 32-bit minimum and item 9's the maximum, and item 1's cornerRadius of 500 is clamped later.
    // The infrastructure item's non-numeric DT_ID does not refuse the document, because its shape
    // takes minus its id instead.
    TJsonDoc doc = TJsonDoc::parse(R"({
        "Customer_ID": "4300000017", "Restaurant_ID": 4300000123, "Outlet_ID": "4300000456", "Section_ID": 201,
        "plan": {"width": 1000, "height": 700.5, "rotation": 1, "zoomSteps": "1;1.5"},
        "items": [
            {"id": 1, "role": "interactive", "kind": "roundrect", "x": 60, "y": 60, "w": 160, "h": 110,
             "cornerRadius": 500, "z": 10, "visible": true, "DT_ID": 2001, "caption": "T1"},
            {"id": 2, "role": "interactive", "kind": "circle", "x": 520.5, "y": 50, "w": 130, "h": 130,
             "cornerRadius": 0, "z": 12, "visible": true, "DT_ID": "2002", "caption": "T2"},
            {"id": 3, "role": "interactive", "kind": "square", "x": 340, "y": 300, "w": 120, "h": 120,
             "cornerRadius": 8, "z": -2147483648, "visible": true, "DT_ID": 2003},
            {"id": 7, "role": "infrastructure", "kind": "rect", "x": 820, "y": 40, "w": 180, "h": 560,
             "cornerRadius": 0, "z": 1, "visible": true, "caption": "Bar", "DT_ID": "not a table"},
            {"id": 9, "role": "decorative", "kind": "circle", "x": 60, "y": 560, "w": 80, "h": 80,
             "cornerRadius": 0, "z": 2147483647, "visible": false, "icon": "Plant", "rot": 3}
        ]})");
    return doc;
}

using TEdit = std::function<void(TJsonDoc &)>;

// Builds one row's text: a fresh valid document, changed by the edit and dumped back to JSON, so
// each row differs from the valid one only by its edit.
QString edited(const TEdit &edit)
{
    TJsonDoc doc = validDocument();
    edit(doc);
    return QString::fromStdString(doc.dump());
}

// Reaches an item by position: index 0 is table T1, 1 the circle T2, 2 the square, 3 the bar and 4
// the plant.
TJsonDoc &item(TJsonDoc &doc, int index)
{
    return doc["items"][size_t(index)];
}

} // namespace

class tst_FloorLayoutDocument : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void documents_data();
    void documents();
    void shapesOfAValidDocument();
    void appliedToTheViewer();
    void grid_data();
    void grid();
    void gridOfNoTables();
};

void tst_FloorLayoutDocument::documents_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("accepted");

    // Each row pairs an edited document with whether Read must accept it; documents also requires
    // a refusal text exactly when it is refused.
    auto row = [](const char *name, const TEdit &edit, bool accepted) {
        QTest::newRow(name) << edited(edit) << accepted;
    };
    row(
        "valid", [](TJsonDoc &) {}, true);
    // An id may be a non-negative integer or a string of plain digits; signs, decimals, blanks and
    // values past the signed 64-bit maximum are refused, as the rows down to the 64-bit ones show.
    row(
        "an id as a string of digits", [](TJsonDoc &d) { item(d, 0)["id"] = "12"; }, true);
    row(
        "an id as \"+5\"", [](TJsonDoc &d) { item(d, 0)["id"] = "+5"; }, false);
    row(
        "an id as \"5.0\"", [](TJsonDoc &d) { item(d, 0)["id"] = "5.0"; }, false);
    row(
        "an id as 5.0", [](TJsonDoc &d) { item(d, 0)["id"] = 5.0; }, false);
    row(
        "an id as -5", [](TJsonDoc &d) { item(d, 0)["id"] = -5; }, false);
    row(
        "an id with a blank", [](TJsonDoc &d) { item(d, 0)["id"] = " 5"; }, false);
    row(
        "the largest 64-bit id", [](TJsonDoc &d) { item(d, 0)["id"] = "9223372036854775807"; }, true);
    row(
        "an id beyond 64 bits", [](TJsonDoc &d) { item(d, 0)["id"] = "9223372036854775808"; }, false);
    // Item 1's id becomes 1 and collides with item 0's.
    row(
        "an id used twice", [](TJsonDoc &d) { item(d, 1)["id"] = 1; }, false);
    row(
        "another customer", [](TJsonDoc &d) { d["Customer_ID"] = "4300000018"; }, false);
    row(
        "another restaurant", [](TJsonDoc &d) { d["Restaurant_ID"] = 4300000124; }, false);
    row(
        "another outlet", [](TJsonDoc &d) { d["Outlet_ID"] = "0"; }, false);
    row(
        "another section", [](TJsonDoc &d) { d["Section_ID"] = 202; }, false);
    row(
        "the section missing", [](TJsonDoc &d) { d.erase("Section_ID"); }, false);
    row(
        "a tenant id as a decimal", [](TJsonDoc &d) { d["Customer_ID"] = 4300000017.0; }, false);
    row(
        "rotation 4", [](TJsonDoc &d) { d["plan"]["rotation"] = 4; }, false);
    row(
        "rotation 1.0", [](TJsonDoc &d) { d["plan"]["rotation"] = 1.0; }, false);
    row(
        "rotation as a string", [](TJsonDoc &d) { d["plan"]["rotation"] = "1"; }, false);
    row(
        "plan width below 1", [](TJsonDoc &d) { d["plan"]["width"] = 0.5; }, false);
    row(
        "plan width as a string", [](TJsonDoc &d) { d["plan"]["width"] = "1000"; }, false);
    row(
        "plan is not an object", [](TJsonDoc &d) { d["plan"] = TJsonDoc::array(); }, false);
    // A square or circle needs equal w and h: 100 by 100.5 refuses a square but not a rect, and a
    // difference near 1e-13 on a circle is within the tolerance.
    row(
        "a square 100 by 100.5",
        [](TJsonDoc &d) {
            item(d, 2)["h"] = 100.5;
            item(d, 2)["w"] = 100;
        },
        false);
    row(
        "a rect 100 by 100.5",
        [](TJsonDoc &d) {
            item(d, 2)["kind"] = "rect";
            item(d, 2)["h"] = 100.5;
            item(d, 2)["w"] = 100;
        },
        true);
    row(
        "a circle within the tolerance", [](TJsonDoc &d) { item(d, 1)["h"] = 130.0000000000001; }, true);
    row(
        "cornerRadius missing", [](TJsonDoc &d) { item(d, 3).erase("cornerRadius"); }, false);
    row(
        "cornerRadius negative", [](TJsonDoc &d) { item(d, 3)["cornerRadius"] = -1; }, false);
    row(
        "visible missing", [](TJsonDoc &d) { item(d, 4).erase("visible"); }, false);
    row(
        "visible as a string", [](TJsonDoc &d) { item(d, 0)["visible"] = "true"; }, false);
    // A table must be visible, while the plant (item 4) is already hidden in the valid document
    // and passes.
    row(
        "a hidden table", [](TJsonDoc &d) { item(d, 0)["visible"] = false; }, false);
    // rot is lenient: missing, out of range or a string, the document is still accepted.
    row(
        "rot missing", [](TJsonDoc &d) { item(d, 4).erase("rot"); }, true);
    row(
        "rot out of range", [](TJsonDoc &d) { item(d, 4)["rot"] = 7; }, true);
    row(
        "rot as a string", [](TJsonDoc &d) { item(d, 4)["rot"] = "2"; }, true);
    // Each active table must be named once, and only tables from the context may be named.
    row(
        "a table named twice", [](TJsonDoc &d) { item(d, 1)["DT_ID"] = 2001; }, false);
    row(
        "a table of another section", [](TJsonDoc &d) { item(d, 2)["DT_ID"] = 2101; }, false);
    row(
        "a table left out", [](TJsonDoc &d) { d["items"].erase(2); }, false);
    row(
        "a table without DT_ID", [](TJsonDoc &d) { item(d, 2).erase("DT_ID"); }, false);
    row(
        "no tables at all", [](TJsonDoc &d) { d["items"] = TJsonDoc::array(); }, false);
    // Roles are matched case by case: "Interactive" is refused where "interactive" passes.
    row(
        "an unknown role", [](TJsonDoc &d) { item(d, 3)["role"] = "Interactive"; }, false);
    row(
        "an unknown kind", [](TJsonDoc &d) { item(d, 3)["kind"] = "ellipse"; }, false);
    // Items must fit the plan: x + w may equal the width (820 + 180 = 1000) but not pass it (820 +
    // 180.5), and y 141 + h 560 = 701 passes the height 700.5.
    row(
        "w reaching the plan's edge",
        [](TJsonDoc &d) {
            item(d, 3)["x"] = 820;
            item(d, 3)["w"] = 180;
        },
        true);
    row(
        "w beyond the plan's edge", [](TJsonDoc &d) { item(d, 3)["w"] = 180.5; }, false);
    row(
        "h beyond the plan's edge", [](TJsonDoc &d) { item(d, 3)["y"] = 141; }, false);
    row(
        "w below 1", [](TJsonDoc &d) { item(d, 3)["w"] = 0.9; }, false);
    row(
        "x negative", [](TJsonDoc &d) { item(d, 3)["x"] = -1; }, false);
    row(
        "x as a string", [](TJsonDoc &d) { item(d, 3)["x"] = "820"; }, false);
    // One past the 32-bit maximum that item 4 already uses.
    row(
        "z beyond 32 bits", [](TJsonDoc &d) { item(d, 4)["z"] = 2147483648LL; }, false);
    row(
        "z as a decimal", [](TJsonDoc &d) { item(d, 4)["z"] = 2.0; }, false);
    row(
        "an item that is not an object", [](TJsonDoc &d) { d["items"].push_back(5); }, false);
    row(
        "items missing", [](TJsonDoc &d) { d.erase("items"); }, false);
    // A caption of another type does not refuse the document.
    row(
        "a caption that is not a string", [](TJsonDoc &d) { item(d, 0)["caption"] = 12; }, true);
    row(
        "zoomSteps missing", [](TJsonDoc &d) { d["plan"].erase("zoomSteps"); }, true);
    // dump writes compact JSON, so the first item's id appears as "id":1, and the replace turns it
    // into a number with a leading plus, which JSON does not allow.
    QTest::newRow("a number written with a plus sign")
        << edited([](TJsonDoc &) {}).replace(QLatin1String("\"id\":1,"), QLatin1String("\"id\":+1,")) << false;
    QTest::newRow("the root is an array") << QStringLiteral("[1, 2]") << false;
    QTest::newRow("blank text") << QStringLiteral("  \n ") << false;
    QTest::newRow("not JSON") << QStringLiteral("{\"plan\":") << false;
}

// The failure message shows the refusal, or the document when the reader gave none.
void tst_FloorLayoutDocument::documents()
{
    QFETCH(QString, json);
    QFETCH(bool, accepted);
    QString refusal;
    const std::optional<TFloorPlanContent> content = FloorLayout::Read(json, context(), &refusal);
    QVERIFY2(content.has_value() == accepted, qPrintable(refusal.isEmpty() ? json : refusal));
    // Read must fill the refusal exactly when it returns nothing.
    QCOMPARE(refusal.isEmpty(), accepted);
}

void tst_FloorLayoutDocument::shapesOfAValidDocument()
{
    const auto content = FloorLayout::Read(QString::fromStdString(validDocument().dump()), context());
    QVERIFY(content);
    // FromDocument marks content read from a document; BuildGrid output has it false.
    QVERIFY(content->FromDocument);
    QCOMPARE(content->PlanWidth, 1000.0f);
    QCOMPARE(content->PlanHeight, 700.5f);
    // Plan rotation 1 maps to fr90, as item rot 3 maps to fr270 below.
    QCOMPARE(content->Rotation, fr90);
    QCOMPARE(content->ZoomSteps, QStringLiteral("1;1.5"));
    // Shapes keep the document's item order.
    const TLightFloorPlanItems &shapes = *content->Shapes;
    QCOMPARE(shapes.Count(), 5);

    // Tables carry their DT_ID and can be selected; the rest carry minus their id and cannot.
    const qint64 ids[] = {2001, 2002, 2003, -7, -9};
    const bool selectable[] = {true, true, true, false, false};
    for (int i = 0; i < 5; ++i) {
        QCOMPARE(shapes[i]->ShapeId(), ids[i]);
        QCOMPARE(shapes[i]->Selectable(), selectable[i]);
    }
    QCOMPARE(shapes[0]->Kind(), skRoundRect);
    QCOMPARE(shapes[0]->Bounds(), QRectF(60, 60, 160, 110));
    QCOMPARE(shapes[0]->CornerRadius(), 110.0f); // no larger than the shape's smaller side
    QCOMPARE(shapes[0]->Caption(), QStringLiteral("T1"));
    QCOMPARE(shapes[1]->Kind(), skCircle);
    QCOMPARE(shapes[1]->X(), 520.5f);
    QCOMPARE(shapes[2]->Kind(), skSquare);
    QCOMPARE(shapes[2]->ZOrder(), std::numeric_limits<int>::min());
    // An item without a caption gets an empty caption.
    QCOMPARE(shapes[2]->Caption(), QString());
    QCOMPARE(shapes[3]->Caption(), QStringLiteral("Bar"));
    QCOMPARE(shapes[4]->IconName(), QStringLiteral("Plant"));
    QCOMPARE(shapes[4]->ItemRotation(), fr270);
    QCOMPARE(shapes[4]->Visible(), false);
    QCOMPARE(shapes[4]->ZOrder(), std::numeric_limits<int>::max());

    // Without zoomSteps the single step 1.
    TJsonDoc doc = validDocument();
    doc["plan"].erase("zoomSteps");
    const auto noSteps = FloorLayout::Read(QString::fromStdString(doc.dump()), context());
    QVERIFY(noSteps);
    QCOMPARE(TLightFloorPlanViewer::ParseZoomSteps(noSteps->ZoomSteps), QList<double>{1});
}

void tst_FloorLayoutDocument::appliedToTheViewer()
{
    TLightFloorPlanViewer viewer;
    viewer.resize(800, 600);
    // What the viewer showed before: a grid.
    ApplyFloorPlanContent(FloorLayout::BuildGrid({{1, QStringLiteral("A")}, {2, QStringLiteral("B")}}, 800), viewer);
    QCOMPARE(viewer.Items().Count(), 2);

    auto content = FloorLayout::Read(QString::fromStdString(validDocument().dump()), context());
    QVERIFY(content);
    ApplyFloorPlanContent(*content, viewer);
    // Applying document content turns off the viewer's automatic plan size and replaces the two
    // grid shapes with the document's five.
    QCOMPARE(viewer.AutoPlanSize(), false);
    QCOMPARE(viewer.PlanWidth(), 1000.0f);
    QCOMPARE(viewer.PlanHeight(), 700.5f);
    QCOMPARE(viewer.PlanRotation(), fr90);
    QCOMPARE(viewer.ParsedZoomSteps(), (QList<double>{1, 1.5}));
    QCOMPARE(viewer.Items().Count(), 5);
    // The viewer holds copies of its own.
    content->Shapes->Clear();
    QCOMPARE(viewer.Items().Count(), 5);
    // The copy is found by 2002, the DT_ID that the circle's shape carries.
    QCOMPARE(viewer.ItemById(2002)->Kind(), skCircle);
}

void tst_FloorLayoutDocument::grid_data()
{
    QTest::addColumn<int>("tables");
    QTest::addColumn<int>("clientWidth");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QSizeF>("plan");

    // Cells step 188 across and 128 down from an 18 margin and hold a 170 by 110 table; each plan
    // side is at least 300. With no width yet four columns are used: six tables give 18 + 3*188 +
    // 188 = 770 wide and two rows, 18 + 128 + 128 = 274, raised to 300.
    QTest::newRow("no width yet: four columns") << 6 << 0 << 4 << QSizeF(18 + 3 * 188 + 188, 300);
    // One column at width 100: three rows give 18 + 2*128 + 128 = 402 high, and the width 206 is
    // raised to 300.
    QTest::newRow("narrow: one column") << 3 << 100 << 1 << QSizeF(300, 18 + 2 * 128 + 128);
    QTest::newRow("800 wide: four columns") << 12 << 800 << 4 << QSizeF(770, 402);
    QTest::newRow("1920 wide: ten columns") << 12 << 1920 << 10 << QSizeF(18 + 9 * 188 + 188, 300);
    QTest::newRow("one table: the smallest plan") << 1 << 800 << 4 << QSizeF(300, 300);
}

void tst_FloorLayoutDocument::grid()
{
    QFETCH(int, tables);
    QFETCH(int, clientWidth);
    QFETCH(int, columns);
    QFETCH(QSizeF, plan);

    QList<TFloorLayoutTable> rows;
    for (int i = 0; i < tables; ++i)
        rows.append({qint64(9007199254740993LL + i), QStringLiteral("Table %1").arg(i + 1)});
    const TFloorPlanContent content = FloorLayout::BuildGrid(rows, clientWidth);
    QVERIFY(!content.FromDocument);
    QCOMPARE(QSizeF(content.PlanWidth, content.PlanHeight), plan);
    QCOMPARE(content.Rotation, fr0);
    // Grid content always has no rotation and these four zoom steps.
    QCOMPARE(content.ZoomSteps, QStringLiteral("1;1.25;1.5;2"));
    QCOMPARE(content.Shapes->Count(), tables);
    for (int n = 0; n < tables; ++n) {
        const TLightFloorPlanItem *s = (*content.Shapes)[n];
        QCOMPARE(s->ShapeId(), rows[n].DT_ID);
        QCOMPARE(s->Caption(), rows[n].DT_Name);
        QCOMPARE(s->Kind(), skRoundRect);
        // Tables fill rows first: table n goes to column n % columns and row n / columns, and its
        // z is n.
        QCOMPARE(s->Bounds(), QRectF(18 + (n % columns) * 188, 18 + (n / columns) * 128, 170, 110));
        QCOMPARE(s->CornerRadius(), 10.0f);
        QCOMPARE(s->ZOrder(), n);
        QVERIFY(s->Visible() && s->Selectable());
    }
}

void tst_FloorLayoutDocument::gridOfNoTables()
{
    // With no tables the plan is 800 by 600, whatever the client width.
    const TFloorPlanContent content = FloorLayout::BuildGrid({}, 1200);
    QCOMPARE(content.Shapes->Count(), 0);
    QCOMPARE(QSizeF(content.PlanWidth, content.PlanHeight), QSizeF(800, 600));
    TLightFloorPlanViewer viewer;
    viewer.resize(400, 300);
    ApplyFloorPlanContent(content, viewer);
    viewer.ZoomToFit();
    QCOMPARE(viewer.AutoPlanSize(), false);
    QCOMPARE(viewer.PlanWidth(), 800.0f);
    // Fit zoom is the smaller of the two size ratios times 0.96: min(0.5, 0.5) * 0.96 = 0.48.
    QCOMPARE(viewer.FitZoom(), std::min(400.0 / 800, 300.0 / 600) * 0.96);
}

QTEST_MAIN(tst_FloorLayoutDocument)
#include "tst_floorlayoutdocument.moc"
