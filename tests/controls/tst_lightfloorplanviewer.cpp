// The floor-plan viewer: its geometry, zoom rules, hit testing, gestures (on a manual clock), wheel, context menu,
// captions and drawing.
#include "controls/LightFloorPlanViewer.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

namespace {

// A shape added with its bounds, as the owner of a plan adds it.
TLightFloorPlanItem *addShape(TLightFloorPlanViewer &viewer, qint64 id, const QRectF &bounds, int z = 0,
                              TFloorPlanShapeKind kind = skRect)
{
    // Add and SetBounds each notify the owning collection (collectionNotifications counts such
    // changes), so a viewer on automatic plan size and fit reworks them while the shape is built;
    // SetZOrder is stored without a notice.
    TLightFloorPlanItem *item = viewer.Items().Add();
    item->SetShapeId(id);
    item->SetKind(kind);
    item->SetBounds(bounds);
    item->SetZOrder(z);
    return item;
}

void mouse(QWidget *w, QEvent::Type type, Qt::MouseButton button, const QPoint &pos,
           Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // A release carries no held buttons, while a press or a move holds the one button it names.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
    QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), button, type == QEvent::MouseMove ? held : held,
                  modifiers);
    QApplication::sendEvent(w, &e);
}

void wheel(QWidget *w, const QPoint &pos, int delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    // The angle delta is in eighths of a degree, so 120 is one wheel notch; no pixel delta is
    // given and the event is not inverted.
    QWheelEvent e(QPointF(pos), w->mapToGlobal(QPointF(pos)), QPoint(), QPoint(0, delta), Qt::NoButton, modifiers,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &e);
}

// A viewer 800 x 600 pixels on screen (offscreen, 96 dpi) whose long press runs on a manual clock.
struct TViewerFixture {
    TLightFloorPlanViewer viewer;
    // Points into the clock the viewer owns once the constructor has moved it in; the fixture
    // keeps it only to advance time and to ask whether it is armed.
    TManualGestureClock *clock = nullptr;

    TViewerFixture()
    {
        auto manual = std::make_unique<TManualGestureClock>();
        clock = manual.get();
        viewer.SetGestureClock(std::move(manual));
        // The window size against which the expected fits in this file are worked out, e.g. 0.768
        // for a 1000 x 700 plan.
        viewer.resize(800, 600);
        viewer.show();
    }
    // Plan pixels are view pixels: no fitting, zoom 1, no pan.
    void identityView()
    {
        // Without this the next shape added would refit zoom and pan, so tests that read view
        // pixels as plan pixels call it before adding shapes.
        viewer.SetAutoZoomToFitOnContentChange(false);
        viewer.SetPan(QPointF(0, 0));
    }
};

} // namespace

class tst_LightFloorPlanViewer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void transforms_data();
    void transforms();
    void viewRectRoundsTiesToEven_data();
    void viewRectRoundsTiesToEven();
    void zoomSteps_data();
    void zoomSteps();
    void planSizeAndFit();
    void zoomSequences_data();
    void zoomSequences();
    void zoomKeepsTheFocusPoint();
    void panningDoesNotStopARefitButZoomingDoes();
    void hitTesting_data();
    void hitTesting();
    void selectionRefusals();
    void gestures_data();
    void gestures();
    void doubleClickSequence();
    void wheel_data();
    void wheel();
    void contextMenu();
    void collectionNotifications();
    void captions_data();
    void captions();
    void drawing();
};

void tst_LightFloorPlanViewer::initTestCase()
{
    // With DpiScale(8) equal to 8, the 8-pixel gesture limits in gestures_data apply unscaled.
    TLightFloorPlanViewer probe;
    // The pixel thresholds of the gestures are given at 96 dpi.
    QCOMPARE(probe.DpiScale(8), 8);
    QCOMPARE(probe.Zoom(), 1.0);
    QCOMPARE(probe.SelectionMarkerColor(), QColor(0, 0, 128));
    QCOMPARE(probe.LongPressMs(), 600);
    QCOMPARE(probe.PanMouseButton(), Qt::MiddleButton);
}

void tst_LightFloorPlanViewer::transforms_data()
{
    QTest::addColumn<int>("rotation");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPointF>("pan");
    QTest::addColumn<QPointF>("turned"); // where the plan point (30, 50) of a 300 x 200 plan goes before zoom and pan
    QTest::addColumn<QSizeF>("turnedPlan");

    const QSizeF wide(300, 200), tall(200, 300);
    const QPointF pans[] = {QPointF(0, 0), QPointF(17.25, -40.5)};
    const double zooms[] = {0.5, 1.0, 2.37};
    // A quarter turn clockwise maps (x, y) of the 300 x 200 plan to (200 - y, x), so (30, 50)
    // lands at (150, 30); a half turn gives (300 - 30, 200 - 50) = (270, 150), three quarters give
    // (50, 300 - 30) = (50, 270).
    const QPointF turned[] = {QPointF(30, 50), QPointF(150, 30), QPointF(270, 150), QPointF(50, 270)};
    // 4 rotations times 3 zooms times 2 pans make 24 rows; each row name gives the rotation in
    // degrees.
    for (int r = 0; r < 4; ++r) {
        for (double zoom : zooms) {
            for (const QPointF &pan : pans) {
                QTest::addRow("fr%d zoom %g pan %g,%g", r * 90, zoom, pan.x(), pan.y())
                    << r << zoom << pan << turned[r] << (r % 2 ? tall : wide);
            }
        }
    }
}

void tst_LightFloorPlanViewer::transforms()
{
    QFETCH(int, rotation);
    QFETCH(double, zoom);
    QFETCH(QPointF, pan);
    QFETCH(QPointF, turned);
    QFETCH(QSizeF, turnedPlan);

    TViewerFixture f;
    // The fit of a 300 x 200 plan in 100 x 100 is min(100 / 300, 100 / 200) * 0.96 = 0.32, below
    // every zoom of the table, and the steps "1;10" put the ceiling at 10, so 2.37 is not clamped
    // either.
    f.viewer.resize(100, 100); // a small fit zoom, so every zoom of the table is allowed
    f.viewer.SetAutoZoomToFitOnContentChange(false);
    // A fixed size, so the plan keeps 300 x 200 instead of the extent of its shapes, of which
    // there are none.
    f.viewer.SetAutoPlanSize(false);
    f.viewer.SetPlanWidth(300);
    f.viewer.SetPlanHeight(200);
    f.viewer.SetPlanRotation(TFloorPlanRotation(rotation));
    f.viewer.SetZoomSteps(QStringLiteral("1;10"));
    f.viewer.SetZoom(zoom);
    f.viewer.SetPan(pan);
    QCOMPARE(f.viewer.Zoom(), zoom);
    QCOMPARE(f.viewer.RotatedPlanSize(), turnedPlan);

    // The mapping turns first, then scales by the zoom, then adds the pan: at zoom 2.37 with pan
    // (17.25, -40.5) a quarter turn sends (30, 50) to (150 * 2.37 + 17.25, 30 * 2.37 - 40.5) =
    // (372.75, 30.6).
    QCOMPARE(f.viewer.PlanToView(QPointF(30, 50)), turned * zoom + pan);
    // Every point comes back from the view to where it was on the plan.
    for (const QPointF &p : {QPointF(0, 0), QPointF(300, 200), QPointF(12.5, 187.25), QPointF(299.9, 0.1)}) {
        // ViewToPlan must undo PlanToView within 1e-9, for the corners and for off-grid points
        // alike, at every rotation.
        const QPointF back = f.viewer.ViewToPlan(f.viewer.PlanToView(p));
        QVERIFY2(
            qAbs(back.x() - p.x()) < 1e-9 && qAbs(back.y() - p.y()) < 1e-9,
            qPrintable(
                QStringLiteral("(%1, %2) came back as (%3, %4)").arg(p.x()).arg(p.y()).arg(back.x()).arg(back.y())));
    }
    // A turned plan still covers the same view rectangle it is drawn in.
    const QRect whole = f.viewer.PlanRectToView(QRectF(0, 0, 300, 200));
    // std::nearbyint rounds halves to even under the default rounding mode; each edge is rounded
    // on its own and the size is their difference. Example: pan 17.25, zoom 0.5, wide plan gives
    // left 17 and right nearbyint(167.25) = 167, so width 150.
    const int left = int(std::nearbyint(pan.x())), top = int(std::nearbyint(pan.y()));
    QCOMPARE(whole, QRect(left, top, int(std::nearbyint(pan.x() + turnedPlan.width() * zoom)) - left,
                          int(std::nearbyint(pan.y() + turnedPlan.height() * zoom)) - top));
}

void tst_LightFloorPlanViewer::viewRectRoundsTiesToEven_data()
{
    QTest::addColumn<QPointF>("pan");
    QTest::addColumn<QRect>("expected");
    // Plan (0, 0, 10, 10) at zoom 1.
    QTest::newRow("0.5 and 10.5 go down to even") << QPointF(0.5, 0.5) << QRect(0, 0, 10, 10);
    QTest::newRow("1.5 and 11.5 go up to even") << QPointF(1.5, 1.5) << QRect(2, 2, 10, 10);
    // Vertically the pan is -0.5: the top rounds to 0 and the bottom 9.5 rounds up to 10, so the
    // height is still 10.
    QTest::newRow("2.5 goes down, 12.5 down") << QPointF(2.5, -0.5) << QRect(2, 0, 10, 10);
    // Away from halves ordinary rounding applies: 0.6 and 10.6 give 1 and 11, 0.4 and 10.4 give 0
    // and 10.
    QTest::newRow("not a tie") << QPointF(0.6, 0.4) << QRect(1, 0, 10, 10);
}

void tst_LightFloorPlanViewer::viewRectRoundsTiesToEven()
{
    QFETCH(QPointF, pan);
    QFETCH(QRect, expected);
    TViewerFixture f;
    f.identityView();
    f.viewer.SetPan(pan);
    QCOMPARE(f.viewer.PlanRectToView(QRectF(0, 0, 10, 10)), expected);
}

void tst_LightFloorPlanViewer::zoomSteps_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<double>>("steps");
    // The rows show the parse rules: commas, semicolons and blanks split; words, inf, nan and
    // anything below 1 are dropped; 1 is added when missing; the result is sorted; values within
    // the tolerance collapse into the smaller one (3.0002 joins 3 while 3.001 stays apart).
    QTest::newRow("default") << "1;1.25;1.5;2" << QList<double>{1, 1.25, 1.5, 2};
    QTest::newRow("below 1 dropped, 1 added") << "0.5,3" << QList<double>{1, 3};
    QTest::newRow("a word, a negative and zero") << "abc -1 0" << QList<double>{1};
    QTest::newRow("empty") << "" << QList<double>{1};
    QTest::newRow("unsorted, blanks and empty parts") << " 4, 2;;2.5\t1.5 " << QList<double>{1, 1.5, 2, 2.5, 4};
    QTest::newRow("near 1 within tolerance") << "1.0001;2" << QList<double>{1, 2};
    QTest::newRow("near duplicates keep the smaller") << "3.0002;3;1" << QList<double>{1, 3};
    QTest::newRow("just outside the tolerance") << "3;3.001" << QList<double>{1, 3, 3.001};
    QTest::newRow("exponent") << "1e1" << QList<double>{1, 10};
    QTest::newRow("a decimal comma splits") << "1,5" << QList<double>{1, 5};
    QTest::newRow("not a number") << "inf;nan;2" << QList<double>{1, 2};
}

void tst_LightFloorPlanViewer::zoomSteps()
{
    QFETCH(QString, text);
    QFETCH(QList<double>, steps);
    // ParseZoomSteps is static, so the text is checked without a viewer before the same text goes
    // through SetZoomSteps.
    QCOMPARE(TLightFloorPlanViewer::ParseZoomSteps(text), steps);

    TLightFloorPlanViewer viewer;
    QSignalSpy viewChanged(&viewer, &TLightFloorPlanViewer::OnViewChanged);
    viewer.SetZoomSteps(text);
    QCOMPARE(viewer.ParsedZoomSteps(), steps);
    QCOMPARE(viewChanged.count(), 0); // new steps neither zoom nor repaint
}

void tst_LightFloorPlanViewer::planSizeAndFit()
{
    TViewerFixture f;
    TLightFloorPlanViewer &v = f.viewer;
    // Nothing to show: no plan, and a fit of 1.
    v.ZoomToFit();
    QCOMPARE(v.PlanWidth(), 0.0f);
    QCOMPARE(v.PlanHeight(), 0.0f);
    QCOMPARE(v.FitZoom(), 1.0);
    QCOMPARE(v.Zoom(), 1.0);

    // The shapes' extent plus 40; hidden shapes do not count.
    addShape(v, 1, QRectF(10, 20, 100, 50));
    addShape(v, 2, QRectF(500, 500, 10, 10))->SetVisible(false);
    // Items()[1] is the hidden shape 2, whose width is already 10; the setter is called only for
    // the notification that makes the viewer measure the plan again.
    v.Items()[1]->SetWidth(10); // a notifying change, so the plan size is worked out again
    // Only the visible shape 1 counts: its right edge 110 and bottom 70, each plus 40, give 150 x
    // 110.
    QCOMPARE(v.PlanWidth(), 150.0f);
    QCOMPARE(v.PlanHeight(), 110.0f);
    // min(800 / 150, 600 / 110) = 5.333, times 0.96 is 5.12, and the pan centres the fitted plan
    // at ((800 - 768) / 2, (600 - 563.2) / 2) = (16, 18.4).
    const double fit = std::min(800.0 / 150, 600.0 / 110) * 0.96;
    QCOMPARE(v.FitZoom(), fit);
    QCOMPARE(v.Zoom(), fit);
    QCOMPARE(v.Pan(), QPointF((800 - 150 * fit) / 2, (600 - 110 * fit) / 2));

    // A background picture gives its own size.
    QImage picture(400, 300, QImage::Format_RGB32);
    picture.fill(Qt::darkGray);
    // The picture's 400 x 300 replaces the shape extent outright, without the 40 margin.
    v.SetBackgroundImage(picture);
    QCOMPARE(v.PlanWidth(), 400.0f);
    QCOMPARE(v.PlanHeight(), 300.0f);

    // A fixed plan keeps what it is given, negative sizes becoming 0.
    v.SetAutoPlanSize(false);
    v.SetPlanWidth(-5);
    QCOMPARE(v.PlanWidth(), 0.0f);
    // An empty plan leaves nothing to fit, so the fit zoom falls back to 1.
    QCOMPARE(v.FitZoom(), 1.0);

    // Clear forgets the automatic plan size and the selection.
    v.SetAutoPlanSize(true);
    // Clearing the picture hands the plan size back to the shapes before Clear removes them.
    v.SetBackgroundImage(QImage());
    v.SetSelectedShapeId(1);
    v.Clear();
    QCOMPARE(v.Items().Count(), 0);
    QCOMPARE(v.PlanWidth(), 0.0f);
    QCOMPARE(v.SelectedShapeId(), 0);
}

void tst_LightFloorPlanViewer::zoomSequences_data()
{
    QTest::addColumn<QSizeF>("plan");
    QTest::addColumn<QString>("steps");
    QTest::addColumn<QString>("actions");
    QTest::addColumn<QList<double>>("zooms"); // 0 stands for the fit zoom

    const QSizeF large(1000, 700); // fit = 0.768 in 800 x 600
    // Zoom In from the fit takes the first step, 1; at the largest step 2 a further In stays
    // there; Zoom Out below 1 returns to the fit and stays there.
    QTest::newRow("in through the steps and out again")
        << large << "1;1.25;1.5;2"
        << "in in in in in out out out out out" << QList<double>{1, 1.25, 1.5, 2, 2, 1.5, 1.25, 1, 0, 0};
    // From 1.4, which lies between steps, Zoom Out takes the next step below, 1.25.
    QTest::newRow("out from between two steps") << large << "1;1.25;1.5;2"
                                                << "in in zoom:1.4 out" << QList<double>{1, 1.25, 1.4, 1.25};
    QTest::newRow("a zoom beyond the steps stops at the largest") << large << "1;1.25;1.5;2"
                                                                  << "zoom:7" << QList<double>{2};
    QTest::newRow("a zoom below the fit stops at the fit") << large << "1;1.25;1.5;2"
                                                           << "in zoom:0.1" << QList<double>{1, 0};
    // Empty steps parse to the single step 1, so Zoom In stops there.
    QTest::newRow("without steps Zoom In never passes 1") << large << ""
                                                          << "in in in" << QList<double>{1, 1, 1};
    // The fit zoom of this plan is 2.5, above the largest step: Zoom In goes down to 2, as the rules say.
    QTest::newRow("Zoom In can zoom out") << QSizeF(307.2, 230.4) << "1;1.25;1.5;2"
                                          << "in" << QList<double>{2};
}

void tst_LightFloorPlanViewer::zoomSequences()
{
    QFETCH(QSizeF, plan);
    QFETCH(QString, steps);
    QFETCH(QString, actions);
    QFETCH(QList<double>, zooms);

    TViewerFixture f;
    TLightFloorPlanViewer &v = f.viewer;
    v.SetAutoPlanSize(false);
    v.SetPlanWidth(float(plan.width()));
    v.SetPlanHeight(float(plan.height()));
    v.SetZoomSteps(steps);
    v.ZoomToFit();
    const double fit = v.FitZoom();
    // Only the small-plan row has a width under 400, and its fit must be the 2.5 that row relies
    // on.
    if (plan.width() < 400)
        QVERIFY(qAbs(fit - 2.5) < 1e-4);
    const QStringList list = actions.split(u' ');
    QCOMPARE(list.size(), zooms.size());
    for (int i = 0; i < list.size(); ++i) {
        const QString &a = list[i];
        // Each word is one action: "in" and "out" step the zoom, "zoom:x" calls SetZoom with the
        // number after the colon, which is then held between the fit and the largest step.
        if (a == QLatin1String("in"))
            v.ZoomIn();
        else if (a == QLatin1String("out"))
            v.ZoomOut();
        else
            v.SetZoom(a.section(u':', 1).toDouble());
        // A listed 0 stands for this plan's fit zoom.
        const double expected = zooms[i] == 0 ? fit : zooms[i];
        QVERIFY2(TLightFloorPlanViewer::SameValue(v.Zoom(), expected),
                 qPrintable(QStringLiteral("after %1: %2, expected %3").arg(a).arg(v.Zoom()).arg(expected)));
    }
}

void tst_LightFloorPlanViewer::zoomKeepsTheFocusPoint()
{
    TViewerFixture f;
    TLightFloorPlanViewer &v = f.viewer;
    // The shape gives a 1000 x 700 plan; turned a quarter it is 700 x 1000, so the fit is min(800
    // / 700, 600 / 1000) * 0.96 = 0.576 and Zoom In goes to the step 1.
    addShape(v, 1, QRectF(0, 0, 960, 660));
    v.SetPlanRotation(fr90);
    // An off-centre point, so holding it still needs the pan to change as well as the zoom.
    const QPoint focus(213, 377);
    const QPointF before = v.ViewToPlan(QPointF(focus));
    QSignalSpy viewChanged(&v, &TLightFloorPlanViewer::OnViewChanged);
    v.ZoomIn(focus);
    // Zoom and pan change together, with a single OnViewChanged.
    QCOMPARE(viewChanged.count(), 1);
    QVERIFY(v.Zoom() > v.FitZoom());
    const QPointF after = v.ViewToPlan(QPointF(focus));
    QVERIFY(qAbs(after.x() - before.x()) < 1e-6 && qAbs(after.y() - before.y()) < 1e-6);
    // A zoom by the user marks the view as adjusted, which stops refits on content changes (see
    // panningDoesNotStopARefitButZoomingDoes).
    QVERIFY(v.UserAdjustedView());
}

void tst_LightFloorPlanViewer::panningDoesNotStopARefitButZoomingDoes()
{
    TViewerFixture f;
    TLightFloorPlanViewer &v = f.viewer;
    // The plan is 1040 x 740, fitted at about 0.738 and centred, so the view point (5, 5) lies
    // above and left of the plan, away from the shape.
    addShape(v, 1, QRectF(0, 0, 1000, 700)); // fitted below zoom 1
    const QPointF fitted = v.Pan();
    // A drag on empty plan pans.
    mouse(&v, QEvent::MouseButtonPress, Qt::LeftButton, QPoint(5, 5));
    mouse(&v, QEvent::MouseMove, Qt::LeftButton, QPoint(65, 45));
    mouse(&v, QEvent::MouseButtonRelease, Qt::LeftButton, QPoint(65, 45));
    // A drag moves the pan by exactly the mouse movement, (60, 40), and leaves the zoom alone.
    QCOMPARE(v.Pan(), fitted + QPointF(60, 40));
    // Panning does not mark the view as adjusted, so the next content change still refits.
    QVERIFY(!v.UserAdjustedView());
    // The next change of the shapes fits the view again.
    addShape(v, 2, QRectF(1010, 0, 20, 20));
    QCOMPARE(v.Zoom(), v.FitZoom());
    const double fit = v.Zoom();

    v.ZoomIn();
    const double zoomed = v.Zoom();
    QVERIFY(zoomed > fit);
    addShape(v, 3, QRectF(0, 710, 20, 20));
    // After Zoom In the view counts as adjusted, so adding shape 3 keeps the zoom.
    QCOMPARE(v.Zoom(), zoomed);
    // A content change does not refit, and rotating always does.
    v.SetPlanRotation(fr180);
    // Rotating refits and clears the adjusted mark.
    QVERIFY(!v.UserAdjustedView());
    QCOMPARE(v.Zoom(), v.FitZoom());
}

void tst_LightFloorPlanViewer::hitTesting_data()
{
    QTest::addColumn<QList<QRectF>>("shapes"); // ids 1, 2, ... in this order
    QTest::addColumn<QList<int>>("z");
    QTest::addColumn<QString>("change"); // what is done to shape 2
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<qint64>("expected");

    const QList<QRectF> overlap{QRectF(100, 100, 200, 100), QRectF(150, 120, 200, 100)};
    // Both shapes contain (200, 150) with equal z, and the one added later is reported.
    QTest::newRow("equal z: the later shape") << overlap << QList<int>{0, 0} << "" << QPoint(200, 150) << qint64(2);
    QTest::newRow("higher z wins") << overlap << QList<int>{5, 0} << "" << QPoint(200, 150) << qint64(1);
    QTest::newRow("only the first") << overlap << QList<int>{0, 0} << "" << QPoint(120, 110) << qint64(1);
    QTest::newRow("hidden shape is passed over")
        << overlap << QList<int>{0, 0} << "hide" << QPoint(200, 150) << qint64(1);
    QTest::newRow("unselectable shape is passed over")
        << overlap << QList<int>{0, 0} << "unselectable" << QPoint(200, 150) << qint64(1);
    // Bounds are half-open: x 150 is the right edge of a shape spanning 100 to 150, so it misses,
    // while the top-left corner (100, 100) hits.
    QTest::newRow("right and bottom edges are outside")
        << QList<QRectF>{QRectF(100, 100, 50, 50)} << QList<int>{0} << "" << QPoint(150, 120) << qint64(0);
    QTest::newRow("left and top edges are inside")
        << QList<QRectF>{QRectF(100, 100, 50, 50)} << QList<int>{0} << "" << QPoint(100, 100) << qint64(1);
    // An ellipse 200 x 100 is hit-tested as the circle of radius 50 in its middle.
    const QList<QRectF> ellipse{QRectF(100, 100, 1, 1), QRectF(100, 100, 200, 100)};
    QTest::newRow("ellipse: inside its inscribed circle")
        << ellipse << QList<int>{0, 0} << "circle" << QPoint(200, 105) << qint64(2);
    // (110, 150) is 90 from the centre (200, 150): inside an ellipse with half-axes 100 and 50,
    // since (90 / 100)^2 = 0.81, but outside the radius-50 circle, so nothing is hit; (200, 105),
    // 45 away, is inside.
    QTest::newRow("ellipse: at its long end, outside the circle")
        << ellipse << QList<int>{0, 0} << "circle" << QPoint(110, 150) << qint64(0);
    QTest::newRow("empty plan") << overlap << QList<int>{0, 0} << "" << QPoint(700, 500) << qint64(0);
}

void tst_LightFloorPlanViewer::hitTesting()
{
    QFETCH(QList<QRectF>, shapes);
    QFETCH(QList<int>, z);
    QFETCH(QString, change);
    QFETCH(QPoint, point);
    QFETCH(qint64, expected);

    TViewerFixture f;
    f.identityView();
    for (int i = 0; i < shapes.size(); ++i)
        addShape(f.viewer, i + 1, shapes[i], z[i]);
    TLightFloorPlanItem *second = f.viewer.ItemById(2);
    if (change == QLatin1String("hide"))
        second->SetVisible(false);
    else if (change == QLatin1String("unselectable"))
        second->SetSelectable(false);
    else if (change == QLatin1String("circle"))
        second->SetKind(skCircle);
    // Zoom 1 and pan 0 make each view point the same as its plan point.
    QCOMPARE(f.viewer.Zoom(), 1.0);
    QCOMPARE(f.viewer.ShapeAtPoint(point), expected);
}

void tst_LightFloorPlanViewer::selectionRefusals()
{
    TViewerFixture f;
    TLightFloorPlanViewer &v = f.viewer;
    // Shape 10 is the only one that may be selected: 11 is hidden, 12 unselectable, and 99 does
    // not exist.
    addShape(v, 10, QRectF(0, 0, 50, 50));
    addShape(v, 11, QRectF(60, 0, 50, 50))->SetVisible(false);
    addShape(v, 12, QRectF(120, 0, 50, 50))->SetSelectable(false);
    QSignalSpy changed(&v, &TLightFloorPlanViewer::OnSelectionChanged);

    for (qint64 refused : {11, 12, 99}) {
        v.SetSelectedShapeId(refused);
        QCOMPARE(v.SelectedShapeId(), 0);
    }
    // A refused id neither selects nor signals.
    QCOMPARE(changed.count(), 0);
    v.SetSelectedShapeId(10);
    // Selecting the shape that is already selected signals nothing more.
    v.SetSelectedShapeId(10);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toLongLong(), 10);
    QCOMPARE(v.SelectedItem(), v.ItemById(10));
    v.SetSelectedShapeId(99);
    // A refused id keeps the current selection instead of clearing it.
    QCOMPARE(v.SelectedShapeId(), 10);
    v.ClearSelection();
    QCOMPARE(changed.count(), 2);
    // ClearSelection signals with id 0.
    QCOMPARE(changed.at(1).at(0).toLongLong(), 0);
    QCOMPARE(v.SelectedItem(), nullptr);
}

void tst_LightFloorPlanViewer::gestures_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<int>("button");
    QTest::addColumn<QPoint>("move");    // relative to the press; (0, 0): no move
    QTest::addColumn<int>("holdMs");     // the manual clock moves on before the release
    QTest::addColumn<QPoint>("release"); // relative to the press
    QTest::addColumn<int>("clicks");
    QTest::addColumn<int>("longPresses");
    QTest::addColumn<QPointF>("panMoved");
    QTest::addColumn<qint64>("selected");

    // onShape lies inside the shape (100, 100, 200, 100) and empty lies outside it; with the
    // identity view these are plan points too.
    const QPoint onShape(150, 150), empty(600, 500);
    const int left = Qt::LeftButton;
    QTest::newRow("click") << onShape << left << QPoint() << 0 << QPoint() << 1 << 0 << QPointF() << qint64(1);
    // (8, -8) is over 11 pixels away in a straight line yet still a click, so the 8-pixel limit is
    // expected on each axis rather than on the straight distance.
    QTest::newRow("click released 8 px away")
        << onShape << left << QPoint(8, -8) << 0 << QPoint(8, -8) << 1 << 0 << QPointF() << qint64(1);
    QTest::newRow("9 px cancels the click")
        << onShape << left << QPoint(9, 0) << 0 << QPoint(9, 0) << 0 << 0 << QPointF() << qint64(1);
    QTest::newRow("held 599 ms is still a click")
        << onShape << left << QPoint() << 599 << QPoint() << 1 << 0 << QPointF() << qint64(1);
    // 600 ms equals LongPressMs, so the hold becomes a long press instead of a click; the shape is
    // selected either way.
    QTest::newRow("held 600 ms is a long press, no click")
        << onShape << left << QPoint() << 600 << QPoint() << 0 << 1 << QPointF() << qint64(1);
    QTest::newRow("9 px cancels the long press")
        << onShape << left << QPoint(0, 9) << 600 << QPoint(0, 9) << 0 << 0 << QPointF() << qint64(1);
    QTest::newRow("8 px keeps the long press")
        << onShape << left << QPoint(0, 8) << 600 << QPoint(0, 8) << 0 << 1 << QPointF() << qint64(1);
    // A drag on empty plan, or any drag with the middle button, pans by the mouse movement and
    // selects nothing.
    QTest::newRow("left drag on empty plan pans")
        << empty << left << QPoint(-30, 20) << 700 << QPoint(-30, 20) << 0 << 0 << QPointF(-30, 20) << qint64(0);
    QTest::newRow("middle drag pans over a shape") << onShape << int(Qt::MiddleButton) << QPoint(25, 5) << 700
                                                   << QPoint(25, 5) << 0 << 0 << QPointF(25, 5) << qint64(0);
    // The right button leaves the selection at 0 and fires no shape signal.
    QTest::newRow("right press neither clicks nor long-presses")
        << onShape << int(Qt::RightButton) << QPoint() << 700 << QPoint() << 0 << 0 << QPointF() << qint64(0);
}

void tst_LightFloorPlanViewer::gestures()
{
    QFETCH(QPoint, press);
    QFETCH(int, button);
    QFETCH(QPoint, move);
    QFETCH(int, holdMs);
    QFETCH(QPoint, release);
    QFETCH(int, clicks);
    QFETCH(int, longPresses);
    QFETCH(QPointF, panMoved);
    QFETCH(qint64, selected);

    TViewerFixture f;
    f.identityView();
    addShape(f.viewer, 1, QRectF(100, 100, 200, 100));
    QSignalSpy clickSpy(&f.viewer, &TLightFloorPlanViewer::OnShapeClick);
    QSignalSpy longSpy(&f.viewer, &TLightFloorPlanViewer::OnShapeLongPress);
    const QPointF panBefore = f.viewer.Pan();
    const auto b = Qt::MouseButton(button);

    mouse(&f.viewer, QEvent::MouseButtonPress, b, press);
    if (!move.isNull())
        mouse(&f.viewer, QEvent::MouseMove, b, press + move);
    // The manual clock moves only here, so the hold lasts exactly holdMs before the release.
    f.clock->advance(holdMs);
    mouse(&f.viewer, QEvent::MouseButtonRelease, b, press + release);

    QCOMPARE(clickSpy.count(), clicks);
    QCOMPARE(longSpy.count(), longPresses);
    if (clicks)
        QCOMPARE(clickSpy.at(0).at(0).toLongLong(), 1);
    if (longPresses)
        QCOMPARE(longSpy.at(0).at(0).toLongLong(), 1);
    QCOMPARE(f.viewer.Pan() - panBefore, panMoved);
    QCOMPARE(f.viewer.SelectedShapeId(), selected);
    // Whatever the gesture, the release ends the press and disarms the long-press clock.
    QVERIFY(!f.viewer.isPressed());
    QVERIFY(!f.clock->isArmed());
}

void tst_LightFloorPlanViewer::doubleClickSequence()
{
    TViewerFixture f;
    f.identityView();
    addShape(f.viewer, 1, QRectF(100, 100, 200, 100));
    QStringList events;
    connect(&f.viewer, &TLightFloorPlanViewer::OnShapeClick, this,
            [&](qint64 id) { events << "click " + QString::number(id); });
    connect(&f.viewer, &TLightFloorPlanViewer::OnShapeDblClick, this,
            [&](qint64 id) { events << "double " + QString::number(id); });
    const QPoint at(150, 150);
    // Qt delivers the second press of a double click as a double-click event alone.
    mouse(&f.viewer, QEvent::MouseButtonPress, Qt::LeftButton, at);
    mouse(&f.viewer, QEvent::MouseButtonRelease, Qt::LeftButton, at);
    mouse(&f.viewer, QEvent::MouseButtonDblClick, Qt::LeftButton, at);
    mouse(&f.viewer, QEvent::MouseButtonRelease, Qt::LeftButton, at);
    // The release after the double-click event counts as a click again, so the owner hears click,
    // double, click.
    QCOMPARE(events, (QStringList{"click 1", "double 1", "click 1"}));
    QCOMPARE(f.viewer.SelectedShapeId(), 1);
}

void tst_LightFloorPlanViewer::wheel_data()
{
    QTest::addColumn<int>("delta");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("allowPan");
    QTest::addColumn<QPointF>("panMoved");
    QTest::addColumn<double>("zoom"); // 0: the fit zoom

    // One notch is 120; 60 is less than that and moves neither pan nor zoom.
    QTest::newRow("half a notch does nothing") << 60 << 0 << true << QPointF() << 0.0;
    // Each notch pans 40 pixels; a positive delta moves the pan down, a negative one up.
    QTest::newRow("one notch pans down") << 120 << 0 << true << QPointF(0, 40) << 0.0;
    QTest::newRow("two notches back pan up") << -240 << 0 << true << QPointF(0, -80) << 0.0;
    QTest::newRow("shift pans sideways") << 120 << int(Qt::ShiftModifier) << true << QPointF(40, 0) << 0.0;
    QTest::newRow("no panning allowed") << 120 << 0 << false << QPointF() << 0.0;
    // With Ctrl, 360 is three notches yet the zoom takes one step, from the fit to the first step
    // 1; the pan column's (-1, -1) means the pan is not checked.
    QTest::newRow("ctrl and three notches zoom in one step")
        << 360 << int(Qt::ControlModifier) << true << QPointF(-1, -1) << 1.0;
    QTest::newRow("ctrl and half a notch does nothing") << 60 << int(Qt::ControlModifier) << true << QPointF() << 0.0;
}

void tst_LightFloorPlanViewer::wheel()
{
    QFETCH(int, delta);
    QFETCH(int, modifiers);
    QFETCH(bool, allowPan);
    QFETCH(QPointF, panMoved);
    QFETCH(double, zoom);

    TViewerFixture f;
    // The plan is 1040 x 740, whose fit in 800 x 600 is min(800 / 1040, 600 / 740) * 0.96, about
    // 0.738.
    addShape(f.viewer, 1, QRectF(0, 0, 1000, 700)); // fit 0.73 or so
    f.viewer.SetAllowPan(allowPan);
    const QPointF before = f.viewer.Pan();
    const double fit = f.viewer.FitZoom();
    ::wheel(&f.viewer, QPoint(400, 300), delta, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(f.viewer.Zoom(), zoom == 0 ? fit : zoom);
    if (panMoved != QPointF(-1, -1))
        QCOMPARE(f.viewer.Pan() - before, panMoved);
}

void tst_LightFloorPlanViewer::contextMenu()
{
    TViewerFixture f;
    f.identityView();
    addShape(f.viewer, 1, QRectF(100, 100, 200, 100));
    QMenu menu;
    menu.addAction(QStringLiteral("Details"));
    f.viewer.SetPopupMenu(&menu);
    // Sends a context-menu event at a view point and reports whether the popup menu opened, hiding
    // it again for the next call.
    auto rightClick = [&](const QPoint &at) {
        QContextMenuEvent e(QContextMenuEvent::Mouse, at, f.viewer.mapToGlobal(at));
        QApplication::sendEvent(&f.viewer, &e);
        const bool shown = menu.isVisible();
        menu.hide();
        return shown;
    };

    QList<qint64> rightClicked;
    bool handle = true;
    // The owner's hook hears the shape id and the global point of the click; setting handled to
    // true is expected to suppress the menu.
    f.viewer.OnShapeRightClick = [&](TLightFloorPlanViewer *, qint64 id, const QPoint &screen, bool &handled) {
        rightClicked << id;
        QCOMPARE(screen, f.viewer.mapToGlobal(QPoint(150, 150)));
        handled = handle;
    };
    // The owner handled it: it is selected and no menu follows.
    QVERIFY(!rightClick(QPoint(150, 150)));
    QCOMPARE(rightClicked, QList<qint64>{1});
    QCOMPARE(f.viewer.SelectedShapeId(), 1);
    // Not handled: the control's menu.
    handle = false;
    QVERIFY(rightClick(QPoint(150, 150)));
    // Not on shapes when told so; still on empty plan, where the owner hears nothing.
    f.viewer.SetUsePopupMenuOnShape(false);
    QVERIFY(!rightClick(QPoint(150, 150)));
    QVERIFY(rightClick(QPoint(600, 500)));
    // The hook ran for the three right clicks on the shape but not for the one on empty plan.
    QCOMPARE(rightClicked.size(), 3);
}

void tst_LightFloorPlanViewer::collectionNotifications()
{
    TLightFloorPlanItems items;
    int changes = 0;
    items.OnChange = [&] { ++changes; };
    TLightFloorPlanItem *a = items.Add();
    // Adding an item notifies once.
    QCOMPARE(changes, 1);
    // Stored as they are: nobody is told.
    a->SetX(5);
    a->SetCaption(QStringLiteral("T1"));
    a->SetZOrder(3);
    QCOMPARE(changes, 1);
    // A negative width is stored as 0 and, being a size change, notifies.
    a->SetWidth(-4);
    QCOMPARE(a->Width(), 0.0f);
    QCOMPARE(changes, 2);
    a->SetBounds(QRectF(QPointF(50, 40), QPointF(10, 20))); // given the wrong way round
    QCOMPARE(a->Bounds(), QRectF(10, 20, 40, 20));
    a->SetKind(skSquare);
    // A square takes its width, 40, as its height too.
    QCOMPARE(a->Bounds(), QRectF(10, 20, 40, 40));
    a->SetHeight(25);
    // Setting the height of a square sets its width to match; the bounds, kind and height changes
    // give three more notices, 5 in all.
    QCOMPARE(a->Width(), 25.0f);
    QCOMPARE(changes, 5);

    // Between BeginUpdate and EndUpdate the three Adds are held back and reported as one notice at
    // the end.
    items.BeginUpdate();
    for (int i = 0; i < 3; ++i)
        items.Add()->SetShapeId(100 + i);
    items.EndUpdate();
    QCOMPARE(changes, 6);
    QCOMPARE(items.FindById(101), items[2]);
    // Ids 100 to 102 follow item a at index 0, so 101 sits at index 2.
    QCOMPARE(items[2]->Index(), 2);
    QCOMPARE(items.FindById(7), nullptr);

    // The copy has no OnChange, so nothing counts its Assign.
    TLightFloorPlanItems copy;
    copy.Assign(items);
    QCOMPARE(copy.Count(), 4);
    QCOMPARE(copy[0]->Bounds(), a->Bounds());
    QCOMPARE(copy[0]->Caption(), QStringLiteral("T1"));
    // The copy's items belong to the copy's own collection, with bounds and caption carried over.
    QCOMPARE(copy[0]->Collection(), &copy);
    // Assigning back into items notifies once.
    items.Assign(copy);
    QCOMPARE(changes, 7);
    items.Delete(0);
    QCOMPARE(changes, 8);
    items.Clear();
    // Clearing an already empty collection sends no notice, so two Clears add only one.
    items.Clear();
    QCOMPARE(changes, 9);
}

void tst_LightFloorPlanViewer::captions_data()
{
    QTest::addColumn<QRectF>("shape");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<int>("minSize");
    QTest::addColumn<int>("maxSize");
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("expectedSize");
    QTest::addColumn<bool>("elided");
    QTest::addColumn<QString>("placed"); // the edge the text sits on, inside the shape

    // A 300 x 200 shape in which "T1" is expected to fit at every size of the table.
    const QRectF roomy(100, 100, 300, 200);
    QTest::newRow("the font's size at zoom 1")
        << roomy << "T1" << 1.0 << 10 << 7 << 20 << int(cpCenter) << 10 << false << "centre";
    QTest::newRow("scaled with the zoom")
        << roomy << "T1" << 1.5 << 10 << 7 << 20 << int(cpCenter) << 15 << false << "centre";
    QTest::newRow("no larger than the largest")
        << roomy << "T1" << 3.0 << 10 << 7 << 20 << int(cpCenter) << 20 << false << "centre";
    QTest::newRow("the smallest wins when the limits cross")
        << roomy << "T1" << 1.0 << 10 << 14 << 12 << int(cpCenter) << 14 << false << "centre";
    QTest::newRow("shrunk to fit a small shape")
        << QRectF(100, 100, 70, 40) << "Window 12" << 1.0 << 20 << 7 << 20 << int(cpCenter) << -1 << false << "centre";
    QTest::newRow("the smallest size with an ellipsis")
        << QRectF(100, 100, 40, 20) << "A long table name that never fits" << 1.0 << 12 << 7 << 20 << int(cpCenter) << 7
        << true << "";
    QTest::newRow("top is kept inside") << roomy << "T1" << 1.0 << 10 << 7 << 20 << int(cpTop) << 10 << false << "top";
    QTest::newRow("bottom right is kept inside")
        << roomy << "T1" << 1.0 << 10 << 7 << 20 << int(cpBottomRight) << 10 << false << "bottom right";
    QTest::newRow("left is kept inside") << roomy << "T1" << 1.0 << 10 << 7 << 20 << int(cpLeft) << 10 << false
                                         << "left";
}

void tst_LightFloorPlanViewer::captions()
{
    QFETCH(QRectF, shape);
    QFETCH(QString, text);
    QFETCH(double, zoom);
    QFETCH(int, fontSize);
    QFETCH(int, minSize);
    QFETCH(int, maxSize);
    QFETCH(int, position);
    QFETCH(int, expectedSize);
    QFETCH(bool, elided);
    QFETCH(QString, placed);

    TViewerFixture f;
    // The fit of the 1000 x 1000 plan in a 100 x 100 view is 0.096, and the steps "1;10" allow
    // zooms up to 3.
    f.viewer.resize(100, 100);
    f.identityView();
    f.viewer.SetAutoPlanSize(false);
    f.viewer.SetPlanWidth(1000);
    f.viewer.SetPlanHeight(1000);
    f.viewer.SetZoomSteps(QStringLiteral("1;10"));
    f.viewer.SetZoom(zoom);
    // The pan goes back to 0 after the zoom, so the shape's view rectangle is its plan rectangle
    // times the zoom.
    f.viewer.SetPan(QPointF(0, 0));
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSize(fontSize);
    f.viewer.SetCaptionFont(font);
    f.viewer.SetCaptionMinSize(minSize);
    f.viewer.SetCaptionMaxSize(maxSize);
    f.viewer.SetCaptionPosition(TFloorPlanCaptionPosition(position));
    TLightFloorPlanItem *item = addShape(f.viewer, 1, shape);
    item->SetCaption(text);
    // The owner's font size gives way to the fitting.
    f.viewer.OnGetItemCaption = [](TLightFloorPlanViewer *, qint64, QString &, QFont &font, TFloorPlanCaptionPosition &,
                                   bool &, QColor &) { font.setPointSize(72); };

    const TFloorPlanCaptionLayout layout = f.viewer.CaptionLayout(*item);
    QCOMPARE(layout.Text, text);
    if (expectedSize > 0)
        QCOMPARE(layout.PointSize, expectedSize);
    else
        QVERIFY2(layout.PointSize > minSize && layout.PointSize < fontSize,
                 qPrintable(QString::number(layout.PointSize)));
    QCOMPARE(layout.Elided, elided);
    if (elided)
        QVERIFY2(layout.Lines.last().endsWith(QChar(0x2026)), qPrintable(layout.Lines.join(u'|')));
    const QRect view = f.viewer.PlanRectToView(shape);
    // The text is laid out and clipped 2 pixels inside the shape's view rectangle on each side.
    const QRect inner = view.adjusted(2, 2, -2, -2);
    QCOMPARE(layout.ClipRect, inner);
    if (!elided) {
        QVERIFY(inner.contains(layout.TextRect));
        // Unelided, the lines joined with single spaces give back the caption, so wrapping breaks
        // only at spaces and drops no text.
        QCOMPARE(layout.Lines.join(u' '), text);
    }
    const QPoint centre = layout.TextRect.center();
    if (placed == QLatin1String("centre"))
        QVERIFY(qAbs(centre.x() - view.center().x()) <= 1 && qAbs(centre.y() - view.center().y()) <= 1);
    else if (placed == QLatin1String("top"))
        QCOMPARE(layout.TextRect.top(), inner.top());
    else if (placed == QLatin1String("left"))
        QCOMPARE(layout.TextRect.left(), inner.left());
    else if (placed == QLatin1String("bottom right"))
        QVERIFY(layout.TextRect.bottom() == inner.bottom() && layout.TextRect.right() == inner.right());
}

void tst_LightFloorPlanViewer::drawing()
{
    TViewerFixture f;
    TLightFloorPlanViewer &v = f.viewer;
    // Captions off, so no text colours the sampled pixels.
    v.SetShowCaptions(false);
    v.SetAutoPlanSize(false);
    v.SetPlanWidth(400);
    v.SetPlanHeight(300);
    addShape(v, 1, QRectF(20, 20, 100, 60), 0);
    addShape(v, 2, QRectF(250, 150, 100, 100), 1, skCircle);
    addShape(v, 3, QRectF(60, 40, 100, 60), 5); // on top of shape 1 where they meet
    // Each shape is filled by id: 1 red, 2 green, 3 blue.
    v.OnGetItemStyle = [](TLightFloorPlanViewer *, qint64 id, QColor &fill, QColor &, QColor &, int &) {
        fill = id == 1 ? QColor(Qt::red) : id == 2 ? QColor(Qt::green) : QColor(Qt::blue);
    };
    v.ZoomToFit();
    auto colourAt = [&](const QPointF &plan) {
        // The widget is grabbed afresh for each sample, and the plan point is mapped through the
        // current view to find its pixel.
        const QImage image = v.grab().toImage();
        return QColor(image.pixel(v.PlanToView(plan).toPoint()));
    };
    QCOMPARE(colourAt(QPointF(30, 30)), QColor(Qt::red));
    // (300, 200) is the centre of circle 2, (250, 150, 100, 100).
    QCOMPARE(colourAt(QPointF(300, 200)), QColor(Qt::green));
    QCOMPARE(colourAt(QPointF(100, 60)), QColor(Qt::blue)); // the higher z is drawn last
    // (390, 10) is inside the 400 x 300 plan but on no shape, and the test expects white there.
    QCOMPARE(colourAt(QPointF(390, 10)), QColor(Qt::white));

    // Turned a quarter: the same plan point is drawn where the turn puts it.
    v.RotateCW();
    QCOMPARE(v.PlanRotation(), fr90);
    QCOMPARE(colourAt(QPointF(30, 30)), QColor(Qt::red));
    // Turned a quarter clockwise, the 400 x 300 plan becomes 300 x 400 and (x, y) goes to (300 -
    // y, x), so the plan origin lands at the turned point (300, 0).
    QCOMPARE(v.PlanToView(QPointF(0, 0)).toPoint(), (QPointF(300, 0) * v.Zoom() + v.Pan()).toPoint());
    v.RotateCCW();
    // RotateCCW undoes RotateCW.
    QCOMPARE(v.PlanRotation(), fr0);

    // The selection marker: navy around the shape, outside it.
    v.SetSelectionMarkerStyle(smCornerTicks);
    v.SetSelectedShapeId(1);
    const QRect r = v.PlanRectToView(QRectF(20, 20, 100, 60));
    const QImage image = v.grab().toImage();
    // r.topLeft() - (3, 3) + (3, 0) is 3 pixels straight above the shape's top-left corner,
    // outside the shape.
    const QColor tick(image.pixel(r.topLeft() - QPoint(3, 3) + QPoint(3, 0)));
    // The check accepts any strongly blue pixel rather than exactly (0, 0, 128).
    QVERIFY2(tick.blue() > 60 && tick.red() < 80 && tick.green() < 80, qPrintable(tick.name()));
}

QTEST_MAIN(tst_LightFloorPlanViewer)
#include "tst_lightfloorplanviewer.moc"
