// The second screen window: fitting, the front/back slide protocol, the push animation, texts and focus.

#include "displays/SecondScreenUnit.h"
#include "support/LateEvents.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QPainter>
#include <QRasterWindow>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Encodes a solid image of the given size and colour as PNG bytes, the input the window's slide
// loaders take.
QByteArray pngBytes(const QSize &size, const QColor &color)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Compares only red, green and blue within a tolerance and ignores alpha, so pixels shifted
// slightly by scaling still match.
bool near(QRgb a, const QColor &b, int tolerance = 6)
{
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

// A window with the manual clock, shown, counting its requests for the next slide.
struct TWindowFixture {
    // The manual clock moves only when a test calls advance() and counts its active timers, so the
    // tests run without real waiting.
    std::shared_ptr<TManualDisplayClock> clock = std::make_shared<TManualDisplayClock>();
    // Members are built in declaration order, so the clock exists before the window that takes it.
    TSecondScreenForm window{clock};
    // Counts OnNeedBackSlide calls, that is, how often the window asked for the next slide.
    int needs = 0;

    TWindowFixture()
    {
        window.OnNeedBackSlide = [this] { ++needs; };
        window.show();
    }
};

} // namespace

class tst_SecondScreenForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fitSlide_data();
    void fitSlide();
    void transitionOffset_data();
    void transitionOffset();
    void slideInterval_data();
    void slideInterval();
    void singleSlideStays();
    void pushOfTheNextSlide();
    void backSlideReadyBeforeTheHoldEnds();
    void decoding();
    void texts();
    void clearSlide();
    void neverTakesTheFocus();
};

void tst_SecondScreenForm::fitSlide_data()
{
    QTest::addColumn<QSize>("image");
    QTest::addColumn<QSize>("area");
    QTest::addColumn<QRect>("drawn");
    // The image scales by the smaller ratio, here 0.5, to 800x200 and is centred: top is
    // (400-200)/2 = 100.
    QTest::newRow("wide image: bars above and below") << QSize(1600, 400) << QSize(800, 400) << QRect(0, 100, 800, 200);
    // Scale min(8, 4) = 4 gives 400x400; left is (800-400)/2 = 200.
    QTest::newRow("square image: bars left and right") << QSize(100, 100) << QSize(800, 400) << QRect(200, 0, 400, 400);
    QTest::newRow("exact fit") << QSize(400, 200) << QSize(800, 400) << QRect(0, 0, 800, 400);
    // Scale 0.2 would give a height of 0.2, raised to 1 pixel; top is (400-1)/2 = 199, rounded
    // down.
    QTest::newRow("a line stays at least one pixel") << QSize(4000, 1) << QSize(800, 400) << QRect(0, 199, 800, 1);
}

void tst_SecondScreenForm::fitSlide()
{
    QFETCH(QSize, image);
    QFETCH(QSize, area);
    QFETCH(QRect, drawn);
    const QColor background(0xF0, 0xF0, 0xF0);
    const QColor colour(0x20, 0x40, 0xC0);
    QImage source(image, QImage::Format_RGB32);
    source.fill(colour);
    // FitSlide is static and returns a new image of the area's size, with the scaled source on the
    // background.
    const QImage fitted = TSecondScreenForm::FitSlide(source, area, background);
    QCOMPARE(fitted.size(), area);
    QCOMPARE(fitted.format(), QImage::Format_RGB32);
    // Inside the drawn rectangle the image, outside it the background.
    QVERIFY(near(fitted.pixel(drawn.center()), colour));
    QVERIFY(near(fitted.pixel(drawn.topLeft()), colour));
    QVERIFY(near(fitted.pixel(drawn.bottomRight()), colour));
    // Each point just outside the drawn rectangle must be background; a check is skipped where the
    // rectangle touches that edge.
    if (drawn.top() > 0)
        QVERIFY(near(fitted.pixel(drawn.center().x(), drawn.top() - 1), background));
    if (drawn.left() > 0)
        QVERIFY(near(fitted.pixel(drawn.left() - 1, drawn.center().y()), background));
    if (drawn.bottom() < area.height() - 1)
        QVERIFY(near(fitted.pixel(drawn.center().x(), drawn.bottom() + 1), background));
}

void tst_SecondScreenForm::transitionOffset_data()
{
    QTest::addColumn<int>("step");
    QTest::addColumn<int>("offset");
    QTest::newRow("start") << 0 << 0;
    // The offset climbs fast at first, 114 after the first of 20 steps on an 800 pixel width, and
    // already reaches the full width at step 19.
    QTest::newRow("first frame") << 1 << 114;
    QTest::newRow("half way, most of the way across") << 10 << 700;
    QTest::newRow("last frame before the swap") << 19 << 800;
    QTest::newRow("end") << 20 << 800;
}

void tst_SecondScreenForm::transitionOffset()
{
    QFETCH(int, step);
    QFETCH(int, offset);
    // 800 is the width the slide travels across.
    QCOMPARE(TSecondScreenForm::TransitionOffset(step, 800), offset);
}

void tst_SecondScreenForm::slideInterval_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<int>("ms");
    // The interval is held within 1 to 60 seconds and returned in milliseconds: 0 and negative
    // give 1000, and 120 gives 60000.
    QTest::newRow("0 holds 1 s") << 0 << 1000;
    QTest::newRow("negative") << -4 << 1000;
    QTest::newRow("7") << 7 << 7000;
    QTest::newRow("120 holds 60 s") << 120 << 60000;
}

void tst_SecondScreenForm::slideInterval()
{
    QFETCH(int, seconds);
    QFETCH(int, ms);
    TWindowFixture f;
    f.window.SetSlideIntervalSeconds(seconds);
    QCOMPARE(f.window.SlideIntervalMs(), ms);
}

void tst_SecondScreenForm::singleSlideStays()
{
    TWindowFixture f;
    // Slide 1 of 1: with nothing to push to, no hold timer starts and the window never asks for
    // another slide.
    QVERIFY(f.window.LoadInitialForegroundSlide(pngBytes({40, 30}, Qt::red), "/slides/only.png", 1, 1));
    QVERIFY(f.window.HasFrontSlide());
    // The info gives index/total and the file name only, without the folder.
    QCOMPARE(f.window.FrontSlideInfo(), QStringLiteral("[1/1]: only.png"));
    QVERIFY(!f.window.IsHoldTimerActive());
    QVERIFY(!f.window.IsTransitionRunning());
    QCOMPARE(f.clock->activeTimers(), 0);
    QCOMPARE(f.needs, 0);

    // A slide for a one-image run is dropped, and the front slide stays.
    QVERIFY(f.window.PreloadBackSlide(pngBytes({40, 30}, Qt::blue), "/slides/other.png", 1, 1));
    // PreloadBackSlide still reports true, but no back slide is kept.
    QVERIFY(!f.window.HasBackSlide());
    // A whole minute on the clock changes nothing.
    f.clock->advance(60000);
    QCOMPARE(f.window.FrontSlideInfo(), QStringLiteral("[1/1]: only.png"));
    QCOMPARE(f.needs, 0);
}

void tst_SecondScreenForm::pushOfTheNextSlide()
{
    TWindowFixture f;
    // A 3 s interval, so the hold ends at 3000 ms.
    f.window.SetSlideIntervalSeconds(3);
    // Slides of the area's shape fill it without bars.
    const QSize shape = f.window.Image1().size();
    // Loading the first of two slides asks for the back slide at once, making needs 1.
    QVERIFY(f.window.LoadInitialForegroundSlide(pngBytes(shape, Qt::red), "/slides/a.png", 1, 2));
    QCOMPARE(f.needs, 1);
    QVERIFY(f.window.IsHoldTimerActive());

    // The hold ends before the next slide came: the front waits and asks again.
    f.clock->advance(3000);
    // Waiting for the back slide stops the hold timer, and the window asks once more.
    QVERIFY(f.window.FrontWaitingForBack());
    QVERIFY(!f.window.IsHoldTimerActive());
    QCOMPARE(f.needs, 2);

    // The slide arrives late: the push starts on arrival, its first frame drawn at once.
    QVERIFY(f.window.PreloadBackSlide(pngBytes(shape, Qt::blue), "/slides/b.png", 2, 2));
    QVERIFY(f.window.IsTransitionRunning());
    // SlideStep counts animation frames; the frame drawn on arrival is step 1.
    QCOMPARE(f.window.SlideStep(), 1);

    // Mid-push the old slide leaves on the left while the new one comes in from the right.
    f.clock->advance(15 * 4);
    QCOMPARE(f.window.SlideStep(), 5);
    const QImage frame = f.window.Render();
    const QRect area = f.window.Image1();
    const int offset = TSecondScreenForm::TransitionOffset(5, area.width());
    // The border between the slides lies at left + width - offset: 5 pixels to its left is still
    // the old red slide, 5 pixels to its right the new blue one.
    QVERIFY(near(frame.pixel(area.left() + area.width() - offset - 5, area.center().y()), Qt::red));
    QVERIFY(near(frame.pixel(area.left() + area.width() - offset + 5, area.center().y()), Qt::blue));

    // The swap comes on the 19th tick after the start.
    f.clock->advance(15 * 13);
    // After 13 more ticks the step is 18 and the push is still running.
    QCOMPARE(f.window.SlideStep(), 18);
    QVERIFY(f.window.IsTransitionRunning());
    f.clock->advance(15);
    QCOMPARE(f.window.SlideStep(), 19);
    f.clock->advance(15);
    // On the tick after step 19 the back slide becomes the front, the back is emptied, the hold
    // restarts and the window asks again, making needs 3.
    QVERIFY(!f.window.IsTransitionRunning());
    QCOMPARE(f.window.FrontSlideInfo(), QStringLiteral("[2/2]: b.png"));
    QVERIFY(!f.window.HasBackSlide());
    QVERIFY(!f.window.FrontWaitingForBack());
    QVERIFY(f.window.IsHoldTimerActive());
    QCOMPARE(f.needs, 3);
    QVERIFY(near(f.window.Render().pixel(area.center()), Qt::blue));
}

void tst_SecondScreenForm::backSlideReadyBeforeTheHoldEnds()
{
    TWindowFixture f;
    f.window.SetSlideIntervalSeconds(5);
    QVERIFY(f.window.LoadInitialForegroundSlide(pngBytes({80, 60}, Qt::red), "/slides/1.png", 1, 3));
    // The back slide is ready while the front is still held, so the push waits for the whole
    // interval.
    QVERIFY(f.window.PreloadBackSlide(pngBytes({80, 60}, Qt::green), "/slides/2.png", 2, 3));
    QVERIFY(f.window.HasBackSlide());
    QCOMPARE(f.window.BackSlideInfo(), QStringLiteral("[2/3]: 2.png"));
    // Held for the whole interval first.
    f.clock->advance(4999);
    QVERIFY(!f.window.IsTransitionRunning());
    f.clock->advance(1);
    QVERIFY(f.window.IsTransitionRunning());
    // 19 ticks of 15 ms after the start complete the push, as in the previous test.
    f.clock->advance(19 * 15);
    QCOMPARE(f.window.FrontSlideInfo(), QStringLiteral("[2/3]: 2.png"));
    // needs is 2: one ask at the initial load and one after the swap; the early back slide caused
    // no extra ask.
    QCOMPARE(f.needs, 2);

    // A hidden window stops its timers at the next tick.
    f.window.hide();
    f.clock->advance(5000);
    // Past the next hold, the clock shows no timers left.
    QCOMPARE(f.clock->activeTimers(), 0);
}

void tst_SecondScreenForm::decoding()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString goodFile = dir.filePath(QStringLiteral("good.png"));
    QVERIFY(QImage::fromData(pngBytes({20, 20}, Qt::green)).save(goodFile));
    const QByteArray garbage("this is not an image at all");

    // The file is tried only when the bytes are not empty but fail to decode: empty bytes give a
    // null image even with a good file.
    QVERIFY(TSecondScreenForm::DecodeSlide(QByteArray(), goodFile).isNull());
    QVERIFY(!TSecondScreenForm::DecodeSlide(garbage, goodFile).isNull());
    QVERIFY(TSecondScreenForm::DecodeSlide(garbage, dir.filePath(QStringLiteral("missing.png"))).isNull());

    TWindowFixture f;
    QVERIFY(f.window.LoadInitialForegroundSlide(pngBytes({20, 20}, Qt::red), "/slides/1.png", 1, 3));
    // Bytes that do not decode, but whose file does: shown from the file.
    QVERIFY(f.window.PreloadBackSlide(garbage, goodFile, 2, 3));
    QVERIFY(f.window.HasBackSlide());
    // Neither: refused, and the slide on screen stays.
    QVERIFY(!f.window.PreloadBackSlide(garbage, dir.filePath(QStringLiteral("gone.png")), 3, 3));
    // Empty bytes are refused outright, even with a readable file.
    QVERIFY(!f.window.PreloadBackSlide(QByteArray(), goodFile, 3, 3));
    QCOMPARE(f.window.FrontSlideInfo(), QStringLiteral("[1/3]: 1.png"));
    // A back slide read from the file takes its name from the file path, good.png.
    QCOMPARE(f.window.BackSlideInfo(), QStringLiteral("[2/3]: good.png"));

    // A large image is decoded at the size it is shown at, and still fitted whole: 1600 x 400 in 784 x 288.
    TWindowFixture big;
    QVERIFY(big.window.LoadInitialForegroundSlide(pngBytes({1600, 400}, Qt::red), "/slides/wide.png", 1, 1));
    const QImage &front = big.window.FrontSlide();
    // The front slide is stored already fitted to the image area.
    QCOMPARE(front.size(), big.window.Image1().size());
    // Scale min(784/1600, 288/400) = 0.49 turns 1600x400 into 784x196 with top (288-196)/2 = 46,
    // covering rows 46 to 241; so rows 47 and 144 are red, and rows 44 and 243 are background.
    QCOMPARE(front.size(), QSize(784, 288));
    QVERIFY(near(front.pixel(392, 144), Qt::red));
    QVERIFY(near(front.pixel(392, 47), Qt::red));
    QVERIFY(near(front.pixel(392, 44), big.window.BackgroundColor()));
    QVERIFY(near(front.pixel(392, 243), big.window.BackgroundColor()));

    TWindowFixture g;
    // Undecodable bytes with no file: refused, nothing is shown, and no back slide is asked for.
    QVERIFY(!g.window.LoadInitialForegroundSlide(garbage, QString(), 1, 2));
    QVERIFY(!g.window.HasFrontSlide());
    QCOMPARE(g.needs, 0);
}

void tst_SecondScreenForm::texts()
{
    TWindowFixture f;
    // With no header set, the default caption is shown.
    QCOMPARE(f.window.lbl_Header().Caption, QStringLiteral("Welcome To Corvane RMS"));
    f.window.SetHeaderText(QStringLiteral("Welcome To Olive & Ember"));
    QCOMPARE(f.window.lbl_Header().Caption, QStringLiteral("Welcome To Olive & Ember"));
    // Blank text restores the default caption instead of showing spaces.
    f.window.SetHeaderText(QStringLiteral("   "));
    QCOMPARE(f.window.lbl_Header().Caption, QStringLiteral("Welcome To Corvane RMS"));

    QVERIFY(f.window.lbl_IdleFooter().Visible);
    QCOMPARE(f.window.lbl_IdleFooter().Caption, QStringLiteral("Powered by Corvane RMS"));
    // The order state hides the idle footer, shows kind and total, and draws the total in a fixed
    // colour.
    f.window.ShowOrderState(QStringLiteral("Takeaway"), QStringLiteral("Total: 12.50"));
    QVERIFY(!f.window.lbl_IdleFooter().Visible);
    QVERIFY(f.window.lbl_OrderKind().Visible);
    QVERIFY(f.window.lbl_OrderTotal().Visible);
    QCOMPARE(f.window.lbl_OrderTotal().Caption, QStringLiteral("Total: 12.50"));
    QCOMPARE(f.window.lbl_OrderTotal().Color, QColor(0x1B, 0x7A, 0x50));
    // Hiding and showing again keeps the order.
    f.window.hide();
    f.window.show();
    QVERIFY(f.window.lbl_OrderKind().Visible);
    // ShowIdleState reverses the order state.
    f.window.ShowIdleState();
    QVERIFY(f.window.lbl_IdleFooter().Visible);
    QVERIFY(!f.window.lbl_OrderKind().Visible);
    QVERIFY(!f.window.lbl_OrderTotal().Visible);

    // Arabic is drawn (shaped, right to left) with a font that has its letters: the header is not blank.
    f.window.SetHeaderText(QString::fromUtf8("أهلاً بكم في مطعم النيل"));
    const QImage image = f.window.Render();
    const QRect header = f.window.lbl_Header().Bounds;
    const QColor background = f.window.BackgroundColor();
    // Counts header pixels more than 40 per channel away from the background; more than 200 of
    // them means glyphs were drawn.
    int ink = 0;
    for (int y = header.top(); y <= header.bottom(); ++y)
        for (int x = header.left(); x <= header.right(); ++x)
            ink += near(image.pixel(x, y), background, 40) ? 0 : 1;
    QVERIFY2(ink > 200, qPrintable(QString::number(ink)));
}

void tst_SecondScreenForm::clearSlide()
{
    TWindowFixture f;
    QVERIFY(f.window.LoadInitialForegroundSlide(pngBytes({20, 20}, Qt::red), "/slides/1.png", 1, 2));
    QVERIFY(f.window.PreloadBackSlide(pngBytes({20, 20}, Qt::blue), "/slides/2.png", 2, 2));
    // ClearSlide stops every timer and drops both slides and the total.
    f.window.ClearSlide();
    QCOMPARE(f.clock->activeTimers(), 0);
    QVERIFY(!f.window.HasFrontSlide());
    QVERIFY(!f.window.HasBackSlide());
    QCOMPARE(f.window.TotalSlides(), 0);
    QVERIFY(f.window.FrontSlideInfo().isEmpty());
    // The image area then renders as plain background.
    QVERIFY(near(f.window.Render().pixel(f.window.Image1().center()), f.window.BackgroundColor()));
}

void tst_SecondScreenForm::neverTakesTheFocus()
{
    // A plain window takes focus first, so the test can see whether the second screen takes it
    // away.
    QRasterWindow cashier;
    cashier.resize(400, 300);
    cashier.show();
    cashier.requestActivate();
    QTRY_COMPARE(QGuiApplication::focusWindow(), &cashier);

    TSecondScreenForm screen(std::make_shared<TManualDisplayClock>());
    // The constructor sets both flags before the window is shown.
    QVERIFY(screen.flags().testFlag(Qt::WindowDoesNotAcceptFocus));
    QVERIFY(screen.flags().testFlag(Qt::FramelessWindowHint));
    screen.PlaceOnMonitor(10, 20, 640, 400);
    screen.ShowWithoutFocus();
    QVERIFY(screen.isVisible());
    // The geometry is exactly the rectangle given to PlaceOnMonitor.
    QCOMPARE(screen.geometry(), QRect(10, 20, 640, 400));
    // Activation can arrive after the show call returns, so late events are let through before
    // focus is checked.
    letLateEventsArrive();
    QCOMPARE(QGuiApplication::focusWindow(), &cashier);
}

QTEST_MAIN(tst_SecondScreenForm)
#include "tst_secondscreenform.moc"
