// The PIN change controller: the checks of a new PIN and its request to the back office, without widgets.
#pragma once

#include "core/ControllerPorts.h"
#include "core/TerminalScope.h"

#include <QObject>
#include <QString>

// Sets a new 4-digit PIN for the logged-in user. Confirm checks the two entries ("Passwords can not be
// blank!", "Passwords must be 4 numbers!", "Passwords do not match!"), then sends the PIN; while it runs
// nothing can send a second one. The answer is told ("Error: ..." or "Password Changed Successfully");
// after Cancel (the form closed) a late answer is dropped without a word.
class TChangePasswordController : public QObject
{
    Q_OBJECT
public:
    static constexpr int PinLength = 4;

    TChangePasswordController(const TTerminalScope &scope, TControllerPorts ports, QObject *parent = nullptr);

    bool isBusy() const { return m_busy; }

    // False when a check refused the entries (its message told) or a request is running; nothing is sent then.
    bool Confirm(const QString &Password1, const QString &Password2);
    // The form closed: answers that arrive later change nothing.
    void Cancel();

    // The first refusal of the checks, in their order; empty when the two entries are a good PIN.
    static QString CheckEntries(const QString &Password1, const QString &Password2);

Q_SIGNALS:
    void busyChanged(bool busy);
    // The back office took the new PIN (and "Password Changed Successfully" was told).
    void passwordChanged();

private:
    void setBusy(bool busy);
    void answered(const QString &error);

    TTerminalScope m_scope;
    TControllerPorts m_ports;
    bool m_busy = false;
    bool m_closed = false;
};
