// Where the terminal's windows go on their screen, also on a kiosk display that has no window manager.
#pragma once

#include <QObject>

class QWidget;

namespace WindowPlacement {

// Fits a top-level window to its screen before it shows: a maximised or full-screen window takes the screen's
// available area (or the whole screen) itself, since without a window manager nobody else does; any other window
// is made no larger than that area and moved inside it. Popups and tool tips place themselves.
void FitToScreen(QWidget *window);

} // namespace WindowPlacement

// Installed on the application, fits every window to its screen as it shows, and again when it is maximised later.
class TWindowPlacementFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
