/*
 * Each helper calls the port its form set and, for a port left empty, falls back: a log warning, a
 * "no", a refused approval, a failed print with a reason, unchanged displays, or an "Error" answer
 * to the notification.
 */
#include "core/ControllerPorts.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcPorts, "pelvoro.ports")

void TControllerPorts::tell(const QString &text, TMessageKind kind) const
{
    if (message)
        message(text, kind);
    else
        qCWarning(lcPorts).noquote() << "a message with nowhere to go:" << text;
}

bool TControllerPorts::ask(const QString &question) const
{
    if (confirm)
        return confirm(question);
    qCWarning(lcPorts).noquote() << "a question with nobody to answer it, taken as no:" << question;
    return false;
}

TApprovalAnswer TControllerPorts::approval(const QString &Reason_Category, const QString &Role_ID) const
{
    // A default answer has Approved false, so a missing port refuses.
    return approve ? approve(Reason_Category, Role_ID) : TApprovalAnswer();
}

bool TControllerPorts::printDocument(const QString &document, qint64 MasterID, QString *error) const
{
    if (print)
        return print(document, MasterID, error);
    // The reason is written only when the caller gave somewhere to put it.
    if (error)
        *error = QStringLiteral("No printer is set up for this screen.");
    return false;
}

void TControllerPorts::display(const QString &upper, const QString &lower) const
{
    if (showOnDisplays)
        showOnDisplays(upper, lower);
}

void TControllerPorts::sendNotification(const QString &message, const QString &kind, TNotificationDone done) const
{
    if (notify) {
        // `done` moves into the port, which may call it later.
        notify(message, kind, std::move(done));
        return;
    }
    qCWarning(lcPorts).noquote() << "a notification with nowhere to go:" << kind;
    // Without a port, `done` runs at once, before sendNotification returns.
    if (done)
        done(QStringLiteral("Error"), QStringLiteral("Notifications are not set up for this screen."));
}
