// How long the floor-plan viewer takes to paint one frame of a 120-table plan at 1920 x 1080: the plan fitted, the
// plan dragged (a pan on every frame, as a finger moves it), zoomed in to 2 and dragged, and the same plan with four
// chairs at every table. A third of the tables are taken, with the two-line captions the table picker gives them.
// Each frame is painted into an image through the control's own paint code. Prints the median, the 99th
// percentile and the largest time of each; the goal is under 8 ms a frame, so that panning stays smooth. Needs no
// database and no display:
//
//     build/bin/bench_floor_plan [--frames 600]        (or: scripts/bench floor_plan)
#include "controls/LightFloorPlanViewer.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QPainter>
#include <QSysInfo>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr int Columns = 12;
constexpr int Rows = 10;

struct TFigures {
    double median = 0;
    double p99 = 0;
    double max = 0;
};

TFigures figures(std::vector<double> ms)
{
    std::sort(ms.begin(), ms.end());
    TFigures f;
    f.median = ms[ms.size() / 2];
    f.p99 = ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))];
    f.max = ms.back();
    return f;
}

void print(const char *what, const TFigures &f)
{
    std::printf("| %-52s | %8.2f | %8.2f | %8.2f |\n", what, f.median, f.p99, f.max);
}

// 120 tables on a 12 x 10 grid of a 2880 x 1800 plan, of every kind, with walls and plants; `chairs` adds four
// chairs around each table.
void fillPlan(TLightFloorPlanViewer &viewer, bool chairs)
{
    TLightFloorPlanItems shapes;
    qint64 decoration = -1;
    auto add = [&](qint64 id, TFloorPlanShapeKind kind, const QRectF &r, int z) {
        TLightFloorPlanItem *s = shapes.Add();
        s->SetShapeId(id);
        s->SetKind(kind);
        s->SetBounds(r);
        s->SetZOrder(z);
        s->SetCornerRadius(14);
        return s;
    };
    for (int row = 0; row < Rows; ++row) {
        for (int column = 0; column < Columns; ++column) {
            const int n = row * Columns + column;
            const double x = 60 + column * 230;
            const double y = 60 + row * 170;
            const TFloorPlanShapeKind kind = n % 3 == 0 ? skRoundRect : n % 3 == 1 ? skCircle : skRect;
            const QRectF table = kind == skCircle ? QRectF(x + 25, y, 110, 110) : QRectF(x, y, 160, 110);
            TLightFloorPlanItem *t = add(1000 + n, kind, table, 10);
            t->SetCaption(QStringLiteral("T%1").arg(n + 1));
            if (!chairs)
                continue;
            const QPointF c = table.center();
            const QRectF seats[] = {
                QRectF(c.x() - 20, table.top() - 44, 40, 40), QRectF(table.right() + 4, c.y() - 20, 40, 40),
                QRectF(c.x() - 20, table.bottom() + 4, 40, 40), QRectF(table.left() - 44, c.y() - 20, 40, 40)};
            for (int i = 0; i < 4; ++i) {
                TLightFloorPlanItem *chair = add(decoration--, skRect, seats[i], 5);
                chair->SetSelectable(false);
                chair->SetIconName(QStringLiteral("Chair"));
                chair->SetItemRotation(TFloorPlanRotation(i));
            }
        }
    }
    add(decoration--, skRect, QRectF(0, 0, 2880, 20), 1)->SetSelectable(false);
    add(decoration--, skRect, QRectF(0, 1780, 2880, 20), 1)->SetSelectable(false);
    for (int i = 0; i < 6; ++i) {
        TLightFloorPlanItem *plant = add(decoration--, skCircle, QRectF(20 + i * 480, 1720, 56, 56), 2);
        plant->SetSelectable(false);
        plant->SetIconName(QStringLiteral("Plant"));
    }
    viewer.SetAutoPlanSize(false);
    viewer.SetPlanWidth(2880);
    viewer.SetPlanHeight(1800);
    viewer.Items().Assign(shapes);
    viewer.ZoomToFit();
}

// Paints `frames` frames, calling `step` before each, and returns the time of each.
template <typename Step> std::vector<double> paint(TLightFloorPlanViewer &viewer, QImage &frame, int frames, Step step)
{
    std::vector<double> ms;
    ms.reserve(size_t(frames));
    for (int i = 0; i < frames; ++i) {
        step(i);
        QElapsedTimer timer;
        timer.start();
        QPainter painter(&frame);
        viewer.PaintPlan(painter);
        painter.end();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption framesOption(QStringLiteral("frames"), QStringLiteral("frames painted in each scene"),
                                          QStringLiteral("n"), QStringLiteral("600"));
    parser.addOption(framesOption);
    parser.addHelpOption();
    parser.process(app);
    const int frames = std::max(20, parser.value(framesOption).toInt());

    TLightFloorPlanViewer viewer;
    viewer.resize(1920, 1080);
    QFont captions(QStringLiteral("DejaVu Sans"));
    captions.setPointSize(13);
    captions.setBold(true);
    viewer.SetCaptionFont(captions);
    // As the table picker colours and labels its tables: a third of them taken, with time and covers.
    viewer.OnGetItemStyle = [](TLightFloorPlanViewer *, qint64 id, QColor &fill, QColor &border, QColor &text,
                               int &width) {
        width = 1;
        border = Qt::black;
        text = Qt::black;
        fill = id >= 1000 && id % 3 == 0 ? QColor(255, 69, 0) : QColor(192, 192, 192);
    };
    viewer.OnGetItemCaption = [](TLightFloorPlanViewer *, qint64 id, QString &text, QFont &,
                                 TFloorPlanCaptionPosition &, bool &, QColor &) {
        if (id >= 1000 && id % 3 == 0)
            text += QStringLiteral("\n%1h %2m  %3p").arg(id % 3).arg(id % 60, 2, 10, QLatin1Char('0')).arg(id % 8 + 1);
    };
    QImage frame(1920, 1080, QImage::Format_ARGB32_Premultiplied);

    std::printf("%s, %s, %d cores; %d frames each, 1920 x 1080\n\n", qPrintable(QSysInfo::prettyProductName()),
                qPrintable(QSysInfo::currentCpuArchitecture()), QThread::idealThreadCount(), frames);
    std::printf("| frame (ms)                                           |   median |      p99 |      max |\n");
    std::printf("|------------------------------------------------------|---------:|---------:|---------:|\n");

    fillPlan(viewer, false);
    print("first frame (fonts loaded, captions fitted)", figures(paint(viewer, frame, 1, [](int) {})));
    print("120 tables, fitted", figures(paint(viewer, frame, frames, [](int) {})));
    const QPointF fitted = viewer.Pan();
    print("the same, panned on every frame", figures(paint(viewer, frame, frames, [&](int i) {
              viewer.SetPan(fitted + QPointF((i % 200) - 100, (i % 120) - 60));
          })));
    viewer.SetZoom(2);
    print("first frame at zoom 2 (captions fitted to it)", figures(paint(viewer, frame, 1, [](int) {})));
    const QPointF zoomed = viewer.Pan();
    print("zoomed in to 2, panned on every frame", figures(paint(viewer, frame, frames, [&](int i) {
              viewer.SetPan(zoomed + QPointF(-(i % 400), -(i % 300)));
          })));
    fillPlan(viewer, true);
    print("120 tables and 480 chairs, panned on every frame", figures(paint(viewer, frame, frames, [&](int i) {
              viewer.SetPan(fitted + QPointF((i % 200) - 100, (i % 120) - 60));
          })));
    return 0;
}
