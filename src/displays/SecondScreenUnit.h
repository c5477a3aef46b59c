// The second screen window: the guest's slideshow, greeting and order total on the second monitor.
#pragma once

#include "displays/DisplayClock.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRasterWindow>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>

// One text of the window (a label of the layout): where it is drawn, with which font and colour, and
// whether it shows.
struct TSecondScreenLabel {
    QString Caption;
    bool Visible = true;
    QFont Font;
    QColor Color; // invalid: the window's text colour
    QRect Bounds;
};

// The guest-facing window on the second monitor: a header at the top, the slideshow in the middle and a
// footer with either "Powered by Corvane RMS" or the selected order's kind and total. Frameless, and it
// never takes the keyboard focus from the cashier's window. The second screen controller creates, places
// and feeds it: slides arrive as file bytes, are fitted proportionally into the slide area, held for the
// slide interval and pushed out to the left by the next one in a 20-step ease-out animation on a 15 ms
// timer. A window of the GUI library alone (no widgets), so the data module stays free of widgets.
class TSecondScreenForm : public QRasterWindow
{
    Q_OBJECT
public:
    static inline const QString DefaultHeader = QStringLiteral("Welcome To Corvane RMS");
    static inline const QString IdleFooter = QStringLiteral("Powered by Corvane RMS");
    static constexpr int AnimationSteps = 20;
    static constexpr int AnimationIntervalMs = 15;

    explicit TSecondScreenForm(std::shared_ptr<TDisplayClock> clock = TDisplayClock::system(),
                               QWindow *parent = nullptr);
    ~TSecondScreenForm() override;

    // ---- Placing and showing
    // The window covers the rectangle (in the desktop's coordinates), on the screen that holds it.
    void PlaceOnMonitor(int ALeft, int ATop, int AWidth, int AHeight);
    // Shows the window without taking the focus (the cashier's window keeps it); when visible, places it
    // again on its monitor.
    void ShowWithoutFocus();
    QRect TargetBounds() const { return m_targetBounds; }

    // ---- Texts
    void SetHeaderText(const QString &AHeaderText);
    void ShowIdleState();
    void ShowOrderState(const QString &AOrderKind, const QString &AFormattedTotal);
    bool HasActiveOrder() const { return m_hasActiveOrder; }

    // ---- Slides
    // Hold time between slides: ASeconds x 1000 ms, at least 1 s and at most 60 s.
    void SetSlideIntervalSeconds(int ASeconds);
    int SlideIntervalMs() const;
    void ClearSlide();
    // The first slide of a run: shown at once; with 2 or more slides the hold starts and the next is asked
    // for. False when the bytes cannot be decoded (nothing changes on screen then).
    virtual bool LoadInitialForegroundSlide(const QByteArray &ABytes, const QString &AFilePath, int ASlideIndex,
                                            int ATotalSlides);
    // The next slide, held back until the hold ends (at once when the hold has already ended).
    virtual bool PreloadBackSlide(const QByteArray &ABytes, const QString &AFilePath, int ASlideIndex,
                                  int ATotalSlides);
    // Called when the window wants the next slide.
    std::function<void()> OnNeedBackSlide;

    // ---- What the window shows (tests, the benchmark, the pictures of the README)
    const TSecondScreenLabel &lbl_Header() const { return layoutLabels(), m_header; }
    const TSecondScreenLabel &lbl_IdleFooter() const { return layoutLabels(), m_idleFooter; }
    const TSecondScreenLabel &lbl_OrderKind() const { return layoutLabels(), m_orderKind; }
    const TSecondScreenLabel &lbl_OrderTotal() const { return layoutLabels(), m_orderTotal; }
    QRect pnl_Top() const;
    QRect pnl_Bottom() const;
    // The slide area.
    QRect Image1() const;
    // The slide on screen, fitted to the slide area (null without one).
    const QImage &FrontSlide() const { return m_frontBmp; }
    bool HasFrontSlide() const { return m_hasFrontSlide; }
    bool HasBackSlide() const { return m_hasBackSlide; }
    bool FrontWaitingForBack() const { return m_frontWaitingForBack; }
    QString FrontSlideInfo() const { return m_frontSlideInfo; }
    QString BackSlideInfo() const { return m_backSlideInfo; }
    int TotalSlides() const { return m_totalSlides; }
    bool IsHoldTimerActive() const;
    bool IsTransitionRunning() const;
    int SlideStep() const { return m_slideStep; }
    QColor BackgroundColor() const;
    // The whole window as it is drawn now.
    QImage Render() const;
    // Observes every frame drawn on screen: the animation step (0 when none runs) and the drawing time.
    void setFrameObserver(std::function<void(int step, qint64 paintNs)> observer)
    {
        m_frameObserver = std::move(observer);
    }

    // The push offset of step `step` of 20 across `width` pixels: width x (1 - (1 - t)^3), t = step / 20, rounded.
    static int TransitionOffset(int step, int width);
    // `image` scaled to fit `area` (aspect kept, at least 1 px each way), centred on `background`.
    static QImage FitSlide(const QImage &image, const QSize &area, const QColor &background);
    // Decodes slide bytes, falling back to the file itself when the bytes give no image; null when neither does.
    static QImage DecodeSlide(const QByteArray &bytes, const QString &filePath);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The labels' places follow the window's size, also before the platform reported a resize.
    void layoutLabels() const;
    QSize areaSize() const;
    bool decodeInto(const QByteArray &bytes, const QString &path, QImage &target) const;
    void showFrontSlide();
    void stopTimers();
    void holdTimerTick();
    void animTimerTick();
    void startTransition();
    void finishTransition();
    void needBackSlide();
    void paintContent(QPainter &painter, const QRect &clip) const;
    void paintLabel(QPainter &painter, const TSecondScreenLabel &label, Qt::Alignment alignment, bool wrap) const;
    bool isClosing() const { return m_destroying; }

    std::shared_ptr<TDisplayClock> m_clock;
    mutable TSecondScreenLabel m_header;
    mutable TSecondScreenLabel m_idleFooter;
    mutable TSecondScreenLabel m_orderKind;
    mutable TSecondScreenLabel m_orderTotal;

    bool m_hasActiveOrder = false;
    QRect m_targetBounds;
    bool m_hasTargetBounds = false;
    std::unique_ptr<TDisplayTimer> m_holdTimer;
    std::unique_ptr<TDisplayTimer> m_animTimer;
    QImage m_frontBmp;
    QImage m_backBmp;
    int m_holdInterval = 5000;
    int m_slideStep = 0;
    int m_totalSlides = 0;
    bool m_hasFrontSlide = false;
    bool m_hasBackSlide = false;
    bool m_frontWaitingForBack = false;
    QString m_frontSlideInfo;
    QString m_backSlideInfo;
    bool m_destroying = false;
    QPointer<QWindow> m_cashierWindow; // the window that had the focus before this one showed
    std::function<void(int, qint64)> m_frameObserver;
};
