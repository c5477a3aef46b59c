/*
 * Installs one application-wide event filter. On each combo box's Polish event, the filter gives
 * the combo's pop-up frame a style sheet holding only a comment, unless the frame already has a
 * sheet, and it never consumes an event. The filter's object name lets a second install find the
 * first one and return.
 */
#include "controls/ComboPopupGuard.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>

namespace {

class TComboPopupGuard : public QObject
{
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Polish) {
            if (auto *combo = qobject_cast<QComboBox *>(watched)) {
                // The pop-up list's frame, made by the combo box when it is first asked for its list.
                QWidget *frame = combo->view() ? combo->view()->parentWidget() : nullptr;
                // The frame != combo test skips a view whose parent is the combo box itself rather
                // than a separate frame.
                if (frame && frame != combo && frame->styleSheet().isEmpty())
                    frame->setStyleSheet(QStringLiteral("/* followed by the style */"));
            }
        }
        return false;
    }
};

} // namespace

void InstallComboPopupGuard(QApplication &app)
{
    if (app.findChild<TComboPopupGuard *>(QStringLiteral("comboPopupGuard"), Qt::FindDirectChildrenOnly))
        return;
    auto *guard = new TComboPopupGuard(&app);
    guard->setObjectName(QStringLiteral("comboPopupGuard"));
    app.installEventFilter(guard);
}
