// The ports of a screen controller: how a controller without widgets asks for messages, answers, approvals, prints and
// displays.
#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

enum class TMessageKind {
    Information,
    Error, // a failure: the error icon
};

// What an approval step gave: a manager's yes with who approved and why, or a refusal.
struct TApprovalAnswer {
    bool Approved = false;
    QString AuthorizedBy;
    QString Reason;
};

// The back office's answer to a manager notification: "OK" and its message, or a code such as "Error" or
// "Not Connected" with the reason.
using TNotificationDone = std::function<void(const QString &Code, const QString &Description)>;

// What a controller reaches outside itself, each as a function its form (or a test) hands in. A port
// left empty has a safe stand-in: a message goes to the log, a question is answered "no", an approval is
// refused, a print fails, the displays stay as they are and a notification fails with "Error".
// Controllers call the helpers, never the functions directly.
struct TControllerPorts {
    // One message box with the system's text.
    std::function<void(const QString &text, TMessageKind kind)> message;
    // A yes/no question; true for yes.
    std::function<bool(const QString &question)> confirm;
    // A manager's approval of an action that needs the role, with a reason of the category ("Void Reasons").
    std::function<TApprovalAnswer(const QString &Reason_Category, const QString &Role_ID)> approve;
    // Prints a document of an order on the station's printer; false with the reason when nothing printed.
    std::function<bool(const QString &document, qint64 MasterID, QString *error)> print;
    // Shows two lines on the customer displays (pole display and second screen).
    std::function<void(const QString &upper, const QString &lower)> showOnDisplays;
    // Sends a manager notification of a kind ("ChangeWorkingDay"); `done`, when given, receives the answer on
    // the main thread, possibly after the screen has closed.
    std::function<void(const QString &message, const QString &kind, TNotificationDone done)> notify;

    void tell(const QString &text, TMessageKind kind = TMessageKind::Information) const;
    bool ask(const QString &question) const;
    TApprovalAnswer approval(const QString &Reason_Category, const QString &Role_ID) const;
    bool printDocument(const QString &document, qint64 MasterID, QString *error = nullptr) const;
    void display(const QString &upper, const QString &lower) const;
    void sendNotification(const QString &message, const QString &kind, TNotificationDone done = {}) const;
};
