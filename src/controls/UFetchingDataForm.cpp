/*
 * A frameless, non-modal wait box with a painted spinner, and a presenter that shows, updates and
 * removes that box during long waits on the main thread. TActivityIndicator advances its frame on
 * a 100 ms timer that runs only while the widget is shown. TFetchingDataForm lays out fixed panels
 * and labels, and ShowAndPaint centres, shows and paints it before the caller goes on to block.
 * WaitPresenter returns a closure that remembers the one box it created, so repeated busy calls
 * update that box and the not-busy call hides and deletes it.
 */
#include "controls/UFetchingDataForm.h"

#include "controls/TouchControlsCommon.h"

#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <cmath>
#include <memory>

namespace {

constexpr int DotCount = 8;

} // namespace

TActivityIndicator::TActivityIndicator(QWidget *parent) : QWidget(parent)
{
    setFixedSize(IndicatorSize, IndicatorSize);
    FTimer = new QTimer(this);
    FTimer->setInterval(100);
    connect(FTimer, &QTimer::timeout, this, [this] {
        // The frame wraps from 7 back to 0, so the leading dot goes once round the circle every
        // 800 ms.
        FFrame = (FFrame + 1) % DotCount;
        update();
    });
}

bool TActivityIndicator::Animate() const
{
    return FTimer->isActive();
}

void TActivityIndicator::SetAnimate(bool value)
{
    if (value)
        FTimer->start();
    else
        FTimer->stop();
}

void TActivityIndicator::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Starting on show and stopping on hide ties the timer to visibility, so a hidden indicator
    // gets no ticks.
    SetAnimate(true);
}

void TActivityIndicator::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    SetAnimate(false);
}

void TActivityIndicator::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF centre = QRectF(rect()).center();
    // For the 24-pixel widget the dots sit on a radius of 8.5, so with their 2.8 radius they end
    // at 11.3, inside the 12-pixel half width.
    const qreal radius = width() / 2.0 - 3.5;
    for (int i = 0; i < DotCount; ++i) {
        // The leading dot is darkest; the tail fades behind it.
        const int age = (FFrame - i + DotCount) % DotCount;
        QColor c(0x30, 0x30, 0x30);
        // Alpha runs from 1.0 at age 0 down to 0.23 at age 7.
        c.setAlphaF(1.0 - age * 0.11);
        // The quarter-turn offset puts dot 0 at the top; with y growing downward, the later dots
        // follow clockwise.
        const qreal angle = i * 2 * M_PI / DotCount - M_PI / 2;
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(centre + QPointF(std::cos(angle), std::sin(angle)) * radius, 2.8, 2.8);
    }
}

TFetchingDataForm::TFetchingDataForm(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint)
{
    setModal(false);
    setFixedSize(280, 121);
    setFont(touchFont(16, false, QStringLiteral("Tahoma")));

    FOuterPanel = new QFrame(this);
    // The outer panel fills the whole dialog; the inner one is inset 8 pixels on each side, which
    // makes it 264 by 105.
    FOuterPanel->setGeometry(rect());
    FOuterPanel->setFrameStyle(QFrame::Panel | QFrame::Raised);
    FOuterPanel->setAutoFillBackground(true);
    QPalette pal = FOuterPanel->palette();
    pal.setColor(QPalette::Window, QColor(vclColor(0xC9C2B3)));
    pal.setColor(QPalette::WindowText, Qt::black);
    FOuterPanel->setPalette(pal);

    FInnerPanel = new QFrame(FOuterPanel);
    FInnerPanel->setGeometry(rect().adjusted(8, 8, -8, -8));
    FInnerPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);

    ActivityIndicator1 = new TActivityIndicator(FInnerPanel);
    ActivityIndicator1->move(10, 12);

    lbl_PleaseWait = new QLabel(QStringLiteral("Please Wait..."), FInnerPanel);
    lbl_PleaseWait->move(48, 17);
    lbl_PleaseWait->adjustSize();

    lbl_Message = new QLabel(QStringLiteral("Trying to get data from the  server..."), FInnerPanel);
    // Anchored on all sides: it takes the panel's height below it, as the substitute faces of "Tahoma"
    // set their lines further apart than 39 pixels hold for two lines.
    lbl_Message->setGeometry(9, 42, 232, FInnerPanel->height() - 42 - 4);
    lbl_Message->setWordWrap(true);
    lbl_Message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
}

void TFetchingDataForm::CentreOnMainWindow()
{
    // The parent's top-level window if there is a parent, else whatever window is active; the box
    // itself is not taken as the area.
    QWidget *main = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
    QRect area;
    if (main && main != this)
        area = main->frameGeometry();
    else if (QScreen *screen = QGuiApplication::primaryScreen())
        area = screen->availableGeometry();
    // With neither a window nor a screen the area stays null, and the box keeps its position.
    if (!area.isNull())
        move(area.center() - QPoint(width() / 2, height() / 2));
}

void TFetchingDataForm::ShowAndPaint()
{
    CentreOnMainWindow();
    show();
    raise();
    // Pending show and layout events are handled here so the box is on screen before repaint
    // paints it synchronously, ahead of the caller's blocking work.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    repaint();
}

TMainThreadWait::TPresenter TFetchingDataForm::WaitPresenter()
{
    // Shared so that every copy of the returned function sees the same box; the QPointer turns
    // null if the box is deleted elsewhere.
    auto shown = std::make_shared<QPointer<TFetchingDataForm>>();
    return [shown](bool busy, const QString &message) {
        if (!busy) {
            if (TFetchingDataForm *form = shown->data()) {
                form->hide();
                form->deleteLater();
            }
            // Cleared at once, so the next busy call creates a fresh box instead of finding one
            // that is about to be deleted.
            shown->clear();
            return;
        }
        if (TFetchingDataForm *form = shown->data()) {
            // The wait goes on with news of how far it is.
            form->lbl_Message->setText(message);
            form->repaint();
            return;
        }
        // Any visible wait box, including one a screen made itself, stops a second one. In that
        // case nothing is stored, and the later not-busy call has nothing to hide.
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *w : windows) {
            if (qobject_cast<TFetchingDataForm *>(w) && w->isVisible())
                return; // the screen's own wait box says it already
        }
        // A modal dialog is preferred as the owner, so the box sits over it rather than over the
        // window behind it.
        QWidget *owner = QApplication::activeModalWidget();
        if (!owner)
            owner = QApplication::activeWindow();
        auto *form = new TFetchingDataForm(owner);
        form->lbl_Message->setText(message);
        *shown = form;
        form->ShowAndPaint();
    };
}
