// The remote-approval requests of the back office: the managers who can approve, sending a request, its status.
#pragma once

#include "api/ApiHttp.h"
#include "api/CorvaneJsonSafe.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// One manager who holds a role at the outlet; members missing from the answer read 0 or empty.
struct TApproverRow {
    qint64 Manager_ID = 0;
    QString Manager_Name;
    QString Manager_Email;
    QString Notifications_Language;
};
// In the order of the answer.
using TApproversDataSet = QList<TApproverRow>;

// The state of one approval request; "Error" with no notes until an answer was read.
struct TApprovalStatusDto {
    QString Status = QStringLiteral("Error");
    QString Notes;
};

// What a request for a manager's approval carries.
struct TApprovalRequest {
    QString Customer_ID;
    QString Restaurant_ID;
    QString Outlet_ID;
    QString Requester_Name;
    qint64 Target_Manager_ID = 0;
    QString Request_Type; // the role the action needs
    QString Request_Details;
    QString Reason_Text;
};

// The three requests of a remote approval, without state. Each completion runs on the main thread and is
// dropped when `context` is gone first.
struct TApprovalService {
    using TApproversProc =
        std::function<void(std::optional<TApproversDataSet> Approvers, const QString &Error, const THttpResult &)>;
    using TInitiateProc = std::function<void(const QString &Request_ID, const QString &Error)>;
    using TStatusProc = std::function<void(const TApprovalStatusDto &Status, const QString &Error)>;

    static inline const QString InitiateErrorText = QStringLiteral("Failed to send request");
    static inline const QString CheckStatusErrorText = QStringLiteral("Check Status Failed");

    // GET "Approvals/GetApprovers" with Outlet_ID and Permission_Type (the role); `DefaultError` stands when
    // the answer gives no better text.
    static void GetApproversAsync(const QString &Outlet_ID, const QString &Permission_Type, const QString &DefaultError,
                                  QObject *context, TApproversProc OnCompletedOnUi);
    // Multipart POST "Approvals/InitiateRequest", the fields in their fixed order. An answer without a
    // Request_ID is a failed request, and a target manager of 0 or less is refused before anything is sent:
    // either way the completion gets "Failed to send request" and no id, so nobody ever waits on an empty id.
    static void InitiateRequestAsync(const TApprovalRequest &Request, QObject *context, TInitiateProc OnCompletedOnUi);
    // GET "Approvals/CheckStatus" with Request_ID: "Check Status Failed" when the status is not 2xx (or the
    // id is empty, which is not sent), "Invalid JSON response" when the body is not an object.
    static void CheckStatusAsync(const QString &Request_ID, QObject *context, TStatusProc OnCompletedOnUi);

    // "<requester> is requesting approval for <role>".
    static QString RequestDetails(const QString &Requester_Name, const QString &Role_ID);

    // How each answer is read, apart from the transport.
    static TApproversDataSet ApproversFromJson(const TJson &Array);
    static QString InterpretInitiate(const THttpResult &Result, QString &Request_ID);
    static QString InterpretStatus(const THttpResult &Result, TApprovalStatusDto &Status);
};
