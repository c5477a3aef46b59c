#include "controls/MessagePorts.h"

#include "controls/DialogFactory.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace {

// Where a box goes: the owner while it is on screen, else the nearest living parent, else the active window. A
// closed dialog may still be alive, but a box over it would come up over nothing the cashier sees.
class TMessageTarget
{
public:
    explicit TMessageTarget(QWidget *owner) : m_owner(owner), m_parent(owner ? owner->parentWidget() : nullptr) {}

    QWidget *over() const
    {
        if (m_owner && m_owner->isVisible())
            return m_owner;
        if (QWidget *parent = m_owner ? m_owner->parentWidget() : m_parent.data())
            return parent;
        if (m_owner)
            return m_owner;
        return QApplication::activeWindow();
    }

private:
    QPointer<QWidget> m_owner;
    QPointer<QWidget> m_parent;
};

} // namespace

TControllerPorts MessagePorts(QWidget *owner, TMessagePortOptions options)
{
    return MessagePorts(owner, TControllerPorts(), std::move(options));
}

TControllerPorts MessagePorts(QWidget *owner, TControllerPorts given, TMessagePortOptions options)
{
    const TMessageTarget target(owner);
    if (!given.message) {
        given.message = [target, options](const QString &text, TMessageKind kind) {
            const bool error = kind == TMessageKind::Error;
            if (options.showText && !(error && options.errorsInOwnBox))
                options.showText(target.over(), text);
            else
                Dialogs().message(target.over(), text, error ? options.errorIcon : QMessageBox::Information);
        };
    }
    if (!given.confirm)
        given.confirm = [target](const QString &question) { return Dialogs().confirm(target.over(), question); };
    return given;
}
