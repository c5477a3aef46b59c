/*
 * Sends the three remote-approval requests through the shared cloud client and reads their
 * answers. The approvers go through JsonLookup::FetchAsync, with ApproversFromJson reading each
 * row. Initiate and status use the Interpreted async calls: their pool-thread lambda runs the
 * static Interpret function and returns a closure that hands the id or status and the error to the
 * completion on the main thread. Requests refused before sending still answer asynchronously
 * through answerLater, so callers always get their completion later and never inside the call
 * itself.
 */
#include "api/ApprovalService.h"

#include "api/CorvaneApiHelpers.h"
#include "api/JsonLookup.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

using namespace CorvaneJsonSafe;

namespace {

// A refusal that sends nothing still answers later, on the main thread, as a real answer would.
void answerLater(QObject *context, std::function<void()> answer)
{
    // The QPointer turns null when the context is destroyed, and `guarded` tells that case apart
    // from a null context given on purpose, whose answer always runs.
    const QPointer<QObject> guard(context);
    const bool guarded = context != nullptr;
    // A zero-delay timer owned by the application object runs the answer from the main thread's
    // event loop, after the caller has returned.
    QTimer::singleShot(0, QCoreApplication::instance(), [guard, guarded, answer = std::move(answer)] {
        if (guarded && guard.isNull())
            return;
        answer();
    });
}

} // namespace

QString TApprovalService::RequestDetails(const QString &Requester_Name, const QString &Role_ID)
{
    // The two-argument arg fills %1 and %2 in one pass, so a requester named "%2" is not
    // substituted a second time.
    return QStringLiteral("%1 is requesting approval for %2").arg(Requester_Name, Role_ID);
}

TApproversDataSet TApprovalService::ApproversFromJson(const TJson &Array)
{
    // Every element yields a row, and the GetInt64 and GetStr defaults fill in the members it
    // lacks.
    return JsonLookup::Rows<TApproverRow>(Array, [](const TJson &element) {
        TApproverRow row;
        row.Manager_ID = GetInt64(element, "Manager_ID", 0);
        row.Manager_Name = GetStr(element, "Manager_Name");
        row.Manager_Email = GetStr(element, "Manager_Email");
        row.Notifications_Language = GetStr(element, "Notifications_Language");
        return std::optional<TApproverRow>(row);
    });
}

void TApprovalService::GetApproversAsync(const QString &Outlet_ID, const QString &Permission_Type,
                                         const QString &DefaultError, QObject *context, TApproversProc OnCompletedOnUi)
{
    JsonLookup::FetchAsync<TApproversDataSet>(
        QStringLiteral("Approvals/GetApprovers"),
        {{QStringLiteral("Outlet_ID"), Outlet_ID}, {QStringLiteral("Permission_Type"), Permission_Type}}, DefaultError,
        context, &ApproversFromJson, OnCompletedOnUi);
}

QString TApprovalService::InterpretInitiate(const THttpResult &Result, QString &Request_ID)
{
    // The id is cleared first, so an error return never leaves a stale id in the caller's
    // variable.
    Request_ID.clear();
    std::optional<TJson> obj;
    // Returns the error text, with InitiateErrorText as the fallback, or fills `obj` with the
    // parsed object.
    const QString error = TCorvaneApi::InterpretJsonObject(Result, InitiateErrorText, obj);
    if (!error.isEmpty())
        return error;
    // Waiting on an empty id would let any answer for "" approve the action.
    const QString id = GetStr(*obj, "Request_ID").trimmed();
    if (id.isEmpty())
        return InitiateErrorText;
    Request_ID = id;
    return QString();
}

void TApprovalService::InitiateRequestAsync(const TApprovalRequest &Request, QObject *context,
                                            TInitiateProc OnCompletedOnUi)
{
    // A missing or negative manager id sends nothing and gets the same error as a failed request.
    if (Request.Target_Manager_ID <= 0) {
        answerLater(context, [OnCompletedOnUi] {
            if (OnCompletedOnUi)
                OnCompletedOnUi(QString(), InitiateErrorText);
        });
        return;
    }
    const TNameValuePairs fields{{QStringLiteral("Customer_ID"), Request.Customer_ID},
                                 {QStringLiteral("Restaurant_ID"), Request.Restaurant_ID},
                                 {QStringLiteral("Outlet_ID"), Request.Outlet_ID},
                                 {QStringLiteral("Requester_Name"), Request.Requester_Name},
                                 {QStringLiteral("Target_Manager_ID"), QString::number(Request.Target_Manager_ID)},
                                 {QStringLiteral("Request_Type"), Request.Request_Type},
                                 {QStringLiteral("Request_Details"), Request.Request_Details},
                                 {QStringLiteral("Reason_Text"), Request.Reason_Text}};
    TApiHttp::Shared()->PostMultipartAsyncInterpreted(
        QStringLiteral("Approvals/InitiateRequest"), fields, context,
        [OnCompletedOnUi](const THttpResult &result) -> std::function<void()> {
            QString id;
            const QString error = InterpretInitiate(result, id);
            return [OnCompletedOnUi, id, error] {
                if (OnCompletedOnUi)
                    OnCompletedOnUi(id, error);
            };
        });
}

QString TApprovalService::InterpretStatus(const THttpResult &Result, TApprovalStatusDto &Status)
{
    // The status is reset to "Error" first, so every failure path leaves that default behind.
    Status = TApprovalStatusDto();
    // Any non-2xx reply gets this one fixed text, whatever body the server sent.
    if (!Result.Ok())
        return CheckStatusErrorText;
    TJson obj;
    if (!TCorvaneApi::TryParseJsonObject(Result.Body, obj))
        return QStringLiteral("Invalid JSON response");
    Status.Status = GetStr(obj, "Status");
    Status.Notes = GetStr(obj, "Notes");
    return QString();
}

void TApprovalService::CheckStatusAsync(const QString &Request_ID, QObject *context, TStatusProc OnCompletedOnUi)
{
    // An id of only blanks counts as empty, but a non-blank id is sent untrimmed.
    if (Request_ID.trimmed().isEmpty()) {
        answerLater(context, [OnCompletedOnUi] {
            if (OnCompletedOnUi)
                OnCompletedOnUi(TApprovalStatusDto(), CheckStatusErrorText);
        });
        return;
    }
    TApiHttp::Shared()->GetAsyncInterpreted(QStringLiteral("Approvals/CheckStatus"),
                                            {{QStringLiteral("Request_ID"), Request_ID}}, context,
                                            [OnCompletedOnUi](const THttpResult &result) -> std::function<void()> {
                                                TApprovalStatusDto status;
                                                const QString error = InterpretStatus(result, status);
                                                return [OnCompletedOnUi, status, error] {
                                                    if (OnCompletedOnUi)
                                                        OnCompletedOnUi(status, error);
                                                };
                                            });
}
