#include "controls/WindowPlacement.h"

#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

namespace WindowPlacement {

void FitToScreen(QWidget *window)
{
    if (!window || !window->isWindow())
        return;
    const Qt::WindowType type = window->windowType();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop || type == Qt::SubWindow)
        return;
    QScreen *screen = window->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    const Qt::WindowStates state = window->windowState();
    // A frame is known once the window has its native window; full screen has none.
    const QMargins frame = window->windowHandle() ? window->windowHandle()->frameMargins() : QMargins();
    if (state.testFlag(Qt::WindowFullScreen) || state.testFlag(Qt::WindowMaximized)) {
        const QRect whole = state.testFlag(Qt::WindowFullScreen) ? screen->geometry() : area.marginsRemoved(frame);
        if (window->geometry() != whole) {
            window->setGeometry(whole);
            // Setting the geometry by hand clears the state; a window manager, where there is one, takes it back.
            window->setWindowState(state);
        }
        return;
    }
    const QSize frameExtra(frame.left() + frame.right(), frame.top() + frame.bottom());
    QSize size = window->size().boundedTo(area.size() - frameExtra);
    size = size.expandedTo(window->minimumSize());
    if (size != window->size())
        window->resize(size);
    // A dialog not placed by anybody yet is centred over its parent, inside the screen, by the toolkit as it shows:
    // moving it first would pin it to the corner.
    if (qobject_cast<QDialog *>(window) && !window->testAttribute(Qt::WA_Moved))
        return;
    const QSize outer = size + frameExtra;
    const QPoint was = window->frameGeometry().topLeft();
    QPoint at = was;
    at.setX(qBound(area.left(), at.x(), qMax(area.left(), area.right() + 1 - outer.width())));
    at.setY(qBound(area.top(), at.y(), qMax(area.top(), area.bottom() + 1 - outer.height())));
    if (at != was)
        window->move(at);
}

} // namespace WindowPlacement

bool TWindowPlacementFilter::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if ((type == QEvent::Show || type == QEvent::WindowStateChange) && watched->isWidgetType()) {
        auto *widget = static_cast<QWidget *>(watched);
        if (widget->isWindow() && (type == QEvent::Show || widget->isVisible()))
            WindowPlacement::FitToScreen(widget);
    }
    return QObject::eventFilter(watched, event);
}
