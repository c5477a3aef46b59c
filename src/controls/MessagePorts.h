// The message ports of a form: its controller's messages and yes/no questions as boxes over the form.
#pragma once

#include "core/ControllerPorts.h"

#include <QMessageBox>
#include <QString>
#include <functional>

class QWidget;

// How a form's messages are shown when the terminal's own box is not what it wants.
struct TMessagePortOptions {
    // Shows the text alone over the given parent instead of the terminal's box (the login forms' message function).
    std::function<void(QWidget *parent, const QString &text)> showText;
    // With `showText`: a failure still goes to the terminal's box with the error icon.
    bool errorsInOwnBox = false;
    // The icon of a failure in the terminal's box.
    QMessageBox::Icon errorIcon = QMessageBox::Critical;
};

// The message and confirm ports of `owner`, through the dialog factory in force: a failure with the error icon, a
// question answered "Yes" or "No". A box comes up over the owner while it is on screen; once it is closed or gone
// (a late reply), over its parent, else over the active window. Nothing is held but a guarded pointer, so a port
// may outlive its form.
TControllerPorts MessagePorts(QWidget *owner, TMessagePortOptions options = {});
// `given` with its empty message and confirm ports filled as above; the ports it has are kept.
TControllerPorts MessagePorts(QWidget *owner, TControllerPorts given, TMessagePortOptions options = {});
