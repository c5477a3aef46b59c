// How smoothly the second screen pushes one slide out with the next: the window runs its real timers and draws
// every frame of the 20-step animation; the benchmark times each frame's drawing, the ticks of the 15 ms timer
// and the whole push, and counts the frames that came later than a 60 Hz monitor shows them (a dropped frame).
// It also times the decoding and fitting of a slide, which happens between two pushes. Needs a GUI platform
// (QT_QPA_PLATFORM=offscreen serves; under X11 the window really shows) and no database:
//
//     build/bin/bench_second_screen [--pushes 12] [--size 1920x1080] [--image 3840x2160]
#include "displays/SecondScreenUnit.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPainter>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

constexpr double FrameBudgetMs = 1000.0 / 60.0;

[[noreturn]] void fail(const QString &what)
{
    std::fprintf(stderr, "bench_second_screen: %s\n", qPrintable(what));
    std::exit(1);
}

struct TFigures {
    double median = 0;
    double p99 = 0;
    double max = 0;
};

TFigures figures(std::vector<double> ms)
{
    if (ms.empty())
        return {};
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms[std::min(ms.size() - 1, size_t(double(ms.size()) * 0.99))], ms.back()};
}

void printRow(const char *what, const TFigures &f)
{
    std::printf("| %-48s | %8.2f | %8.2f | %8.2f |\n", what, f.median, f.p99, f.max);
}

QSize parseSize(const QString &text, const QSize &fallback)
{
    const QStringList parts = text.split(QLatin1Char('x'));
    if (parts.size() != 2)
        return fallback;
    const QSize s(parts[0].toInt(), parts[1].toInt());
    return s.isValid() && !s.isEmpty() ? s : fallback;
}

// A photograph-like slide: gradients, shapes and text, as JPEG bytes.
QByteArray slide(const QSize &size, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor::fromHsv((seed * 67) % 360, 160, 230));
    g.setColorAt(1, QColor::fromHsv((seed * 67 + 140) % 360, 200, 120));
    p.fillRect(image.rect(), g);
    for (int i = 0; i < 60; ++i) {
        p.setBrush(QColor::fromHsv((seed * 31 + i * 23) % 360, 180, 220, 140));
        p.setPen(Qt::NoPen);
        const int r = size.height() / 8 + (i * 37) % (size.height() / 6);
        p.drawEllipse(QPoint((i * 211 + seed * 97) % size.width(), (i * 131) % size.height()), r, r);
    }
    p.setPen(Qt::white);
    QFont font;
    font.setPixelSize(size.height() / 10);
    font.setBold(true);
    p.setFont(font);
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Slide %1").arg(seed));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

} // namespace

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("The second screen's push animation: frame and tick times."));
    parser.addHelpOption();
    parser.addOption({QStringLiteral("pushes"), QStringLiteral("Slides pushed in (default 12)."), QStringLiteral("n"),
                      QStringLiteral("12")});
    parser.addOption({QStringLiteral("size"), QStringLiteral("The window's size (default 1920x1080)."),
                      QStringLiteral("WxH"), QStringLiteral("1920x1080")});
    parser.addOption({QStringLiteral("image"), QStringLiteral("The slides' own size (default 3840x2160)."),
                      QStringLiteral("WxH"), QStringLiteral("3840x2160")});
    parser.process(app);
    const int pushes = std::max(1, parser.value(QStringLiteral("pushes")).toInt());
    const QSize windowSize = parseSize(parser.value(QStringLiteral("size")), QSize(1920, 1080));
    const QSize imageSize = parseSize(parser.value(QStringLiteral("image")), QSize(3840, 2160));

    const QList<QByteArray> slides{slide(imageSize, 1), slide(imageSize, 2), slide(imageSize, 3)};

    TSecondScreenForm window;
    window.setGeometry(QRect(QPoint(0, 0), windowSize));
    window.SetSlideIntervalSeconds(1);
    window.SetHeaderText(QStringLiteral("Welcome To Olive & Ember Grill\r\nYou're being served by Layla Haddad"));
    window.ShowOrderState(QStringLiteral("Dine-In"), QStringLiteral("Total: 12.500 BHD"));
    window.show();

    std::vector<double> paintMs;
    std::vector<double> frameGapMs;
    std::vector<double> pushMs;
    std::vector<double> decodeMs;
    int framesPerPush = 0;
    int dropped = 0;
    int lastStep = 0;
    int pushed = 0;
    int next = 1;
    QElapsedTimer clock;
    clock.start();
    qint64 lastFrameNs = -1;
    qint64 pushStartNs = 0;
    std::vector<int> frames;

    window.setFrameObserver([&](int step, qint64 paintNs) {
        const qint64 now = clock.nsecsElapsed();
        if (step > 0) {
            paintMs.push_back(paintNs / 1e6);
            if (lastStep == 0) {
                pushStartNs = now;
                framesPerPush = 0;
            } else if (lastFrameNs >= 0) {
                const double gap = (now - lastFrameNs) / 1e6;
                frameGapMs.push_back(gap);
                // Later than two refreshes of a 60 Hz monitor: a refresh showed the old frame again.
                if (gap > 2 * FrameBudgetMs)
                    ++dropped;
            }
            ++framesPerPush;
            lastFrameNs = now;
        } else if (lastStep > 0) {
            // The new slide stands in place: the push is over (timed up to its last moving frame).
            pushMs.push_back((lastFrameNs - pushStartNs) / 1e6);
            frames.push_back(framesPerPush + 1);
            ++pushed;
            lastFrameNs = -1;
        }
        lastStep = step;
    });
    // The slides come as the controller hands them over: a queued call, after the window asked.
    window.OnNeedBackSlide = [&] {
        QTimer::singleShot(0, &window, [&] {
            QElapsedTimer t;
            t.start();
            const int index = next % int(slides.size());
            if (!window.PreloadBackSlide(slides.at(index), QStringLiteral("/slides/%1.jpg").arg(index + 1), index + 1,
                                         int(slides.size())))
                fail(QStringLiteral("a slide did not decode"));
            decodeMs.push_back(t.nsecsElapsed() / 1e6);
            ++next;
        });
    };
    {
        QElapsedTimer t;
        t.start();
        if (!window.LoadInitialForegroundSlide(slides.at(0), QStringLiteral("/slides/1.jpg"), 1, int(slides.size())))
            fail(QStringLiteral("the first slide did not decode"));
        decodeMs.push_back(t.nsecsElapsed() / 1e6);
    }
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &app, [] { fail(QStringLiteral("the pushes did not finish in time")); });
    limit.start(pushes * 3000 + 10000);
    while (pushed < pushes)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);

    std::printf("second screen %dx%d on \"%s\", slides %dx%d JPEG, %d pushes, %d cores (%s)\n\n", windowSize.width(),
                windowSize.height(), qPrintable(QGuiApplication::platformName()), imageSize.width(), imageSize.height(),
                pushes, QThread::idealThreadCount(), qPrintable(QSysInfo::prettyProductName()));
    std::printf("| %-48s | %8s | %8s | %8s |\n", "step (ms)", "median", "p99", "max");
    std::printf("|%s|---------:|---------:|---------:|\n", std::string(50, '-').c_str());
    printRow("drawing one frame of the push", figures(paintMs));
    printRow("from one frame to the next (15 ms timer)", figures(frameGapMs));
    printRow("first to last moving frame (18 ticks = 270 ms)", figures(pushMs));
    printRow("decoding and fitting a slide (between pushes)", figures(decodeMs));
    std::vector<double> frameCounts(frames.begin(), frames.end());
    const TFigures f = figures(frameCounts);
    std::printf("\nframes drawn per push: median %.0f, fewest %.0f; frames later than two 60 Hz refreshes: %d of %zu\n",
                f.median, *std::min_element(frameCounts.begin(), frameCounts.end()), dropped, frameGapMs.size());
    const TFigures paint = figures(paintMs);
    std::printf("goal: every frame drawn within %.1f ms: %s (slowest %.2f ms)\n", FrameBudgetMs,
                paint.max < FrameBudgetMs ? "met" : "NOT met", paint.max);
    return 0;
}
