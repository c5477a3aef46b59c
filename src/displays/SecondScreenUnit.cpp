/*
 * The customer display window: a header panel on top, an image area in the middle and a bottom
 * panel that shows either the idle footer or the order kind and total, all laid out from fixed
 * pixel margins. Slides arrive as encoded bytes. The first is decoded and shown at once, and each
 * later one is preloaded as the back slide. When the hold timer expires, the animation timer
 * pushes the back slide in from the right, and then OnNeedBackSlide asks for the next one. Both
 * timers come from the given clock, placement follows a target rectangle except on Wayland, and
 * the window hands focus back to the cashier's window.
 */
#include "displays/SecondScreenUnit.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPaintEvent>
#include <QPainter>
#include <QPalette>
#include <QScreen>
#include <QTextOption>
#include <cmath>

namespace {

// The panels and margins of the layout, in pixels, as designed at 800 x 480.
constexpr int PanelHeight = 82;
constexpr int PanelOuterMargin = 6;
constexpr int PanelInnerMargin = 4;
constexpr int OrderKindHeight = 34;
constexpr int DefaultHoldMs = 5000;

// The total's colour survives any visual style.
const QColor TotalColor(0x1B, 0x7A, 0x50);

// Pixel sizes rather than point sizes keep the text in step with the fixed pixel layout.
QFont screenFont(int pixelSize, bool bold)
{
    QFont font;
    // Segoe UI where it is installed; Noto Sans and DejaVu Sans have the Arabic letters.
    font.setFamilies({QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Arabic"),
                      QStringLiteral("DejaVu Sans")});
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

bool isWayland()
{
    // A prefix match, so any platform name beginning with "wayland" counts.
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

TSecondScreenForm::TSecondScreenForm(std::shared_ptr<TDisplayClock> clock, QWindow *parent)
    : QRasterWindow(parent), m_clock(clock ? std::move(clock) : TDisplayClock::system())
{
    setObjectName(QStringLiteral("TSecondScreenForm"));
    setTitle(QStringLiteral("Corvane RMS - Customer Display"));
    // Frameless and refusing focus, so the customer display does not take the keyboard from the
    // cashier.
    setFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus);
    // Read by the X11 platform when the window is shown: map it without activating it.
    setProperty("_q_showWithoutActivating", true);

    m_header.Caption = DefaultHeader;
    m_header.Font = screenFont(24, true);
    m_idleFooter.Caption = IdleFooter;
    m_idleFooter.Font = screenFont(21, true);
    m_orderKind.Font = screenFont(24, true);
    m_orderKind.Visible = false;
    m_orderTotal.Font = screenFont(27, true);
    m_orderTotal.Color = TotalColor;
    m_orderTotal.Visible = false;

    m_holdTimer = m_clock->createTimer();
    m_holdTimer->setCallback([this] { holdTimerTick(); });
    m_animTimer = m_clock->createTimer();
    m_animTimer->setCallback([this] { animTimerTick(); });
    // Until SetSlideIntervalSeconds is called, each slide is held for 5 seconds.
    m_holdInterval = DefaultHoldMs;

    // Starts at the design size so the label bounds are valid before any resize event arrives.
    resize(800, 480);
    layoutLabels();

    // A platform that activates the window anyway gives the focus straight back to the cashier's window.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Remembers the last other window that had focus; if this window gets focus anyway, that
        // remembered window is activated again.
        connect(app, &QGuiApplication::focusWindowChanged, this, [this](QWindow *focused) {
            if (focused && focused != this)
                m_cashierWindow = focused;
            else if (focused == this && m_cashierWindow)
                m_cashierWindow->requestActivate();
        });
    }
}

TSecondScreenForm::~TSecondScreenForm()
{
    // Set first so that needBackSlide and both timer ticks do nothing while the window is torn
    // down.
    m_destroying = true;
    OnNeedBackSlide = nullptr;
    m_holdTimer->stop();
    m_animTimer->stop();
    // The callbacks capture this; clearing them leaves the timers holding no reference to the
    // window.
    m_holdTimer->setCallback(nullptr);
    m_animTimer->setCallback(nullptr);
}

// ---- Layout ------------------------------------------------------------------------------------------

QRect TSecondScreenForm::pnl_Top() const
{
    // The width is kept at 1 or more, so a tiny window still gives a valid rectangle; at 800
    // pixels wide it is 788.
    return QRect(PanelOuterMargin, PanelOuterMargin, std::max(1, width() - 2 * PanelOuterMargin), PanelHeight);
}

QRect TSecondScreenForm::pnl_Bottom() const
{
    // Anchored to the bottom edge: at 480 pixels high its top is 480 - 6 - 82 = 392.
    return QRect(PanelOuterMargin, height() - PanelOuterMargin - PanelHeight,
                 std::max(1, width() - 2 * PanelOuterMargin), PanelHeight);
}

QRect TSecondScreenForm::Image1() const
{
    // 6 + 82 + 4 + 4 = 96 pixels are reserved above and below, so at 800 x 480 the image area is
    // 784 x 288 at (8, 96).
    const int top = PanelOuterMargin + PanelHeight + PanelInnerMargin + 4;
    const int bottom = PanelOuterMargin + PanelHeight + PanelInnerMargin + 4;
    return QRect(8, top, std::max(1, width() - 16), std::max(1, height() - top - bottom));
}

QSize TSecondScreenForm::areaSize() const
{
    return Image1().size().expandedTo(QSize(1, 1));
}

// Const, yet it rewrites the label bounds from the current size; paintContent calls it too, so the
// bounds never lag behind the size.
void TSecondScreenForm::layoutLabels() const
{
    m_header.Bounds = pnl_Top().adjusted(12, 4, -12, -4);
    const QRect bottom = pnl_Bottom();
    m_idleFooter.Bounds = bottom;
    // At 480 pixels high the order kind takes rows 392 to 425, and the total gets the remaining 48
    // rows from 426.
    m_orderKind.Bounds = QRect(bottom.left(), bottom.top(), bottom.width(), OrderKindHeight);
    m_orderTotal.Bounds =
        QRect(bottom.left(), bottom.top() + OrderKindHeight, bottom.width(), bottom.height() - OrderKindHeight);
}

void TSecondScreenForm::resizeEvent(QResizeEvent *event)
{
    QRasterWindow::resizeEvent(event);
    layoutLabels();
}

QColor TSecondScreenForm::BackgroundColor() const
{
    // The same colour fills the panels and the letterbox bars of every fitted slide.
    return QGuiApplication::palette().color(QPalette::Button);
}

// ---- Placing and showing -----------------------------------------------------------------------------

void TSecondScreenForm::PlaceOnMonitor(int ALeft, int ATop, int AWidth, int AHeight)
{
    // Kept so that ShowWithoutFocus can place the window again later; the width and height are at
    // least 1.
    m_targetBounds = QRect(ALeft, ATop, std::max(1, AWidth), std::max(1, AHeight));
    m_hasTargetBounds = true;
    // Separate X screens all start at (0, 0): a screen chosen already that holds the rectangle is kept.
    if (!screen() || !screen()->geometry().contains(m_targetBounds.center())) {
        if (QScreen *s = QGuiApplication::screenAt(m_targetBounds.center()); s && s != screen())
            setScreen(s);
    }
    // On Wayland the geometry is never applied. A hidden window only records the target here and
    // goes full screen when ShowWithoutFocus shows it.
    if (isWayland()) {
        // A Wayland client cannot place itself: it asks to fill the output it was given.
        if (isVisible())
            showFullScreen();
        return;
    }
    setGeometry(m_targetBounds);
}

void TSecondScreenForm::ShowWithoutFocus()
{
    // An already visible window is only placed again, not shown again.
    if (isVisible()) {
        if (m_hasTargetBounds)
            PlaceOnMonitor(m_targetBounds.left(), m_targetBounds.top(), m_targetBounds.width(),
                           m_targetBounds.height());
        return;
    }
    // Noted before showing, so focus can go back to this window if showing activates the display.
    if (QWindow *focused = QGuiApplication::focusWindow(); focused && focused != this)
        m_cashierWindow = focused;
    if (m_hasTargetBounds)
        PlaceOnMonitor(m_targetBounds.left(), m_targetBounds.top(), m_targetBounds.width(), m_targetBounds.height());
    if (isWayland())
        showFullScreen();
    else
        show();
    // The geometry is applied once more after show, so the window ends on the target rectangle.
    if (m_hasTargetBounds && !isWayland())
        setGeometry(m_targetBounds);
    if (m_cashierWindow && QGuiApplication::focusWindow() == this)
        m_cashierWindow->requestActivate();
}

void TSecondScreenForm::showEvent(QShowEvent *event)
{
    QRasterWindow::showEvent(event);
    // Showing with no active order resets the bottom panel to the idle footer.
    if (!m_hasActiveOrder)
        ShowIdleState();
}

// ---- Texts -------------------------------------------------------------------------------------------

void TSecondScreenForm::SetHeaderText(const QString &AHeaderText)
{
    // A blank or whitespace-only header falls back to DefaultHeader; any other text is kept as
    // given, untrimmed.
    m_header.Caption = AHeaderText.trimmed().isEmpty() ? DefaultHeader : AHeaderText;
    update(pnl_Top());
}

void TSecondScreenForm::ShowIdleState()
{
    m_hasActiveOrder = false;
    m_orderKind.Visible = false;
    m_orderTotal.Visible = false;
    m_idleFooter.Visible = true;
    update(pnl_Bottom());
}

void TSecondScreenForm::ShowOrderState(const QString &AOrderKind, const QString &AFormattedTotal)
{
    m_hasActiveOrder = true;
    m_idleFooter.Visible = false;
    m_orderKind.Caption = AOrderKind;
    m_orderTotal.Caption = AFormattedTotal;
    m_orderKind.Visible = true;
    m_orderTotal.Visible = true;
    update(pnl_Bottom());
}

// ---- Slides ------------------------------------------------------------------------------------------

void TSecondScreenForm::SetSlideIntervalSeconds(int ASeconds)
{
    // For example, 0 gives 1000 ms and 90 gives 60000 ms. A running hold timer restarts, so the
    // current slide's hold begins again with the new length.
    m_holdInterval = std::clamp(ASeconds, 1, 60) * 1000;
    if (m_holdTimer->isActive())
        m_holdTimer->start(m_holdInterval);
}

int TSecondScreenForm::SlideIntervalMs() const
{
    return m_holdInterval;
}

bool TSecondScreenForm::IsHoldTimerActive() const
{
    return m_holdTimer->isActive();
}

bool TSecondScreenForm::IsTransitionRunning() const
{
    return m_animTimer->isActive();
}

void TSecondScreenForm::stopTimers()
{
    m_holdTimer->stop();
    m_animTimer->stop();
}

// Resets every slide field and repaints the whole window; it does not ask for a new slide.
void TSecondScreenForm::ClearSlide()
{
    stopTimers();
    m_slideStep = 0;
    m_totalSlides = 0;
    m_hasFrontSlide = false;
    m_hasBackSlide = false;
    m_frontWaitingForBack = false;
    m_frontSlideInfo.clear();
    m_backSlideInfo.clear();
    m_frontBmp = QImage();
    m_backBmp = QImage();
    update();
}

// Decodes from memory first, then from the file with EXIF orientation applied; a null image means
// that both ways failed.
QImage TSecondScreenForm::DecodeSlide(const QByteArray &bytes, const QString &filePath)
{
    if (bytes.isEmpty())
        return QImage();
    QImage image;
    if (image.loadFromData(bytes) && !image.isNull() && image.width() > 0 && image.height() > 0)
        return image;
    // Some files decode only with the hint their name gives (or were replaced since they were read).
    if (!filePath.isEmpty() && QFileInfo(filePath).isFile()) {
        QImageReader reader(filePath);
        reader.setAutoTransform(true);
        image = reader.read();
        if (!image.isNull() && image.width() > 0 && image.height() > 0)
            return image;
    }
    return QImage();
}

// Letterboxes the image, scaling it up or down. For example, 1920 x 1080 into 784 x 288 gives a
// scale of 0.2667, so 512 x 288 drawn at (136, 0).
QImage TSecondScreenForm::FitSlide(const QImage &image, const QSize &area, const QColor &background)
{
    const QSize target = area.expandedTo(QSize(1, 1));
    QImage fitted(target, QImage::Format_RGB32);
    fitted.fill(background);
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        return fitted;
    const double scale = std::min(double(target.width()) / image.width(), double(target.height()) / image.height());
    const int w = std::max(1, int(std::lround(image.width() * scale)));
    const int h = std::max(1, int(std::lround(image.height() * scale)));
    const QImage scaled = image.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QPainter p(&fitted);
    // Transparent parts show the background.
    p.drawImage((target.width() - w) / 2, (target.height() - h) / 2, scaled);
    return fitted;
}

bool TSecondScreenForm::decodeInto(const QByteArray &bytes, const QString &path, QImage &target) const
{
    if (bytes.isEmpty())
        return false;
    const QSize area = areaSize();
    // Decoded straight at the size it is shown at: a photograph of 4K or more then costs a fraction of a full
    // decode on the main thread (JPEG scales while it decodes).
    QByteArray data = bytes;
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize source = reader.size();
    if (source.isValid() && source.width() > 0 && source.height() > 0) {
        const double scale = std::min(double(area.width()) / source.width(), double(area.height()) / source.height());
        // Only shrinking is done while decoding; a smaller image is scaled up later by FitSlide.
        if (scale < 1.0) {
            reader.setScaledSize(QSize(std::max(1, int(std::lround(source.width() * scale))),
                                       std::max(1, int(std::lround(source.height() * scale)))));
        }
    }
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0 || image.height() <= 0)
        image = DecodeSlide(bytes, path);
    if (image.isNull())
        return false;
    target = FitSlide(image, area, BackgroundColor());
    return true;
}

namespace {

QString slideInfo(int index, int total, const QString &path)
{
    // For example "[2/7]: beach.jpg": only the file name, without its folder.
    return QStringLiteral("[%1/%2]: %3").arg(index).arg(total).arg(QFileInfo(path).fileName());
}

} // namespace

void TSecondScreenForm::showFrontSlide()
{
    update(Image1());
}

void TSecondScreenForm::needBackSlide()
{
    // A run of a single slide never asks for a back slide.
    if (m_totalSlides > 1 && OnNeedBackSlide && !m_destroying)
        OnNeedBackSlide();
}

bool TSecondScreenForm::LoadInitialForegroundSlide(const QByteArray &ABytes, const QString &AFilePath, int ASlideIndex,
                                                   int ATotalSlides)
{
    // The old state is dropped before decoding, so if decoding fails no front slide is drawn.
    stopTimers();
    m_totalSlides = ATotalSlides;
    m_hasFrontSlide = false;
    m_hasBackSlide = false;
    m_frontWaitingForBack = false;
    m_frontSlideInfo.clear();
    m_backSlideInfo.clear();
    QImage front;
    if (!decodeInto(ABytes, AFilePath, front))
        return false;
    m_frontBmp = std::move(front);
    m_backBmp = QImage();
    m_hasFrontSlide = true;
    m_frontSlideInfo = slideInfo(ASlideIndex, ATotalSlides, AFilePath);
    showFrontSlide();
    // With a single slide nothing is timed: it simply stays on screen.
    if (ATotalSlides >= 2) {
        m_holdTimer->start(m_holdInterval);
        needBackSlide();
    }
    return true;
}

bool TSecondScreenForm::PreloadBackSlide(const QByteArray &ABytes, const QString &AFilePath, int ASlideIndex,
                                         int ATotalSlides)
{
    // Before any front slide exists, a preloaded slide becomes the front slide.
    if (!m_hasFrontSlide)
        return TSecondScreenForm::LoadInitialForegroundSlide(ABytes, AFilePath, ASlideIndex, ATotalSlides);
    // A run of a single slide discards any back slide, stops both timers and still reports
    // success.
    if (m_totalSlides <= 1 || ATotalSlides <= 1) {
        stopTimers();
        m_hasBackSlide = false;
        m_backSlideInfo.clear();
        m_backBmp = QImage();
        return true;
    }
    QImage back;
    if (!decodeInto(ABytes, AFilePath, back))
        return false;
    // A slide that arrives while one is being pushed in waits for the end of the push.
    if (IsTransitionRunning())
        return true;
    m_backBmp = std::move(back);
    m_hasBackSlide = true;
    m_backSlideInfo = slideInfo(ASlideIndex, ATotalSlides, AFilePath);
    // The hold expired while no back slide was ready, so the push starts as soon as one arrives.
    if (m_frontWaitingForBack)
        startTransition();
    return true;
}

void TSecondScreenForm::holdTimerTick()
{
    // A hidden window or a single slide stops both timers; a later LoadInitialForegroundSlide or
    // finishTransition starts them again.
    if (m_destroying || !isVisible() || m_totalSlides <= 1) {
        stopTimers();
        return;
    }
    if (IsTransitionRunning() || !m_hasFrontSlide)
        return;
    m_holdTimer->stop();
    if (m_hasBackSlide) {
        startTransition();
    } else {
        // PreloadBackSlide sees this flag and starts the push as soon as the back slide arrives.
        m_frontWaitingForBack = true;
        needBackSlide();
    }
}

void TSecondScreenForm::startTransition()
{
    if (m_totalSlides <= 1 || !m_hasFrontSlide || !m_hasBackSlide)
        return;
    m_holdTimer->stop();
    m_slideStep = 0;
    m_animTimer->start(AnimationIntervalMs);
    // The first step is run at once, so the push is visible without waiting one animation
    // interval.
    animTimerTick();
}

void TSecondScreenForm::animTimerTick()
{
    if (m_destroying || !isVisible() || !m_hasFrontSlide || !m_hasBackSlide) {
        m_animTimer->stop();
        return;
    }
    ++m_slideStep;
    // Steps between 1 and AnimationSteps - 1 only repaint; the final step swaps the slides.
    if (m_slideStep < AnimationSteps) {
        update(Image1());
        return;
    }
    finishTransition();
}

void TSecondScreenForm::finishTransition()
{
    m_animTimer->stop();
    // The pushed-in back slide becomes the front slide; the old front image is then released.
    std::swap(m_frontBmp, m_backBmp);
    m_frontSlideInfo = m_backSlideInfo;
    m_backSlideInfo.clear();
    m_backBmp = QImage();
    m_hasBackSlide = false;
    m_frontWaitingForBack = false;
    m_slideStep = 0;
    showFrontSlide();
    // Each front slide gets a full hold, and the next back slide is requested at once.
    m_holdTimer->start(m_holdInterval);
    needBackSlide();
}

int TSecondScreenForm::TransitionOffset(int step, int width)
{
    // A cubic ease-out: halfway through (t = 0.5) on a 784-pixel area the offset is 784 x 0.875 =
    // 686.
    const double t = std::clamp(step, 0, AnimationSteps) / double(AnimationSteps);
    return int(std::lround(width * (1.0 - std::pow(1.0 - t, 3))));
}

// ---- Drawing -----------------------------------------------------------------------------------------

void TSecondScreenForm::paintLabel(QPainter &painter, const TSecondScreenLabel &label, Qt::Alignment alignment,
                                   bool wrap) const
{
    if (!label.Visible || label.Caption.isEmpty())
        return;
    QTextOption option(alignment);
    option.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
    // Arabic runs right to left, shaped by the font engine.
    option.setTextDirection(label.Caption.isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
    painter.setFont(label.Font);
    // A label without a colour of its own uses the palette's ButtonText.
    painter.setPen(label.Color.isValid() ? label.Color : QGuiApplication::palette().color(QPalette::ButtonText));
    QString text = label.Caption;
    // Windows line breaks become single breaks, so they do not add empty lines.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    painter.drawText(QRectF(label.Bounds), text, option);
}

void TSecondScreenForm::paintContent(QPainter &painter, const QRect &clip) const
{
    // Called here as well, so that Render also lays out for the current size.
    layoutLabels();
    const QColor background = BackgroundColor();
    painter.fillRect(clip, background);

    const QRect area = Image1();
    if (clip.intersects(area)) {
        painter.save();
        painter.setClipRect(area);
        // Steps 0 and AnimationSteps show the front slide alone; between them, the front moves
        // left by the offset and the back follows just to its right.
        const bool pushing = IsTransitionRunning() && m_slideStep > 0 && m_slideStep < AnimationSteps &&
                             m_hasFrontSlide && m_hasBackSlide;
        if (pushing) {
            const int offset = TransitionOffset(m_slideStep, area.width());
            painter.drawImage(area.left() - offset, area.top(), m_frontBmp);
            painter.drawImage(area.left() + area.width() - offset, area.top(), m_backBmp);
        } else if (m_hasFrontSlide) {
            painter.drawImage(area.topLeft(), m_frontBmp);
        }
        painter.restore();
    }
    // Labels are drawn only when their panel lies in the repainted region.
    if (clip.intersects(pnl_Top()))
        paintLabel(painter, m_header, Qt::AlignCenter, true);
    if (clip.intersects(pnl_Bottom())) {
        paintLabel(painter, m_idleFooter, Qt::AlignCenter, false);
        paintLabel(painter, m_orderKind, Qt::AlignCenter, false);
        paintLabel(painter, m_orderTotal, Qt::AlignCenter, false);
    }
}

void TSecondScreenForm::paintEvent(QPaintEvent *event)
{
    QElapsedTimer timer;
    timer.start();
    {
        QPainter painter(this);
        paintContent(painter, event->rect());
    }
    if (m_frameObserver)
        m_frameObserver(IsTransitionRunning() ? m_slideStep : 0, timer.nsecsElapsed());
}

QImage TSecondScreenForm::Render() const
{
    // Paints the whole window into an image of at least 1 x 1 with the same code as paintEvent,
    // without showing the window.
    QImage image(size().expandedTo(QSize(1, 1)), QImage::Format_RGB32);
    QPainter painter(&image);
    paintContent(painter, QRect(QPoint(0, 0), image.size()));
    return image;
}
