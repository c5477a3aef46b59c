/*
 * Turns one HTTP result into a typed value plus an error text for the user, and ties each such
 * reading to an asynchronous GET or multipart POST on the shared client. FriendlyApiError decides
 * success or failure first. The Interpret* methods then parse the body with the guarded JSON
 * reader and fall back to fixed defaults. Each *Async method runs one Interpret* inside the
 * client's interpreting callback and returns a closure that holds only copied results. QueueOnUi
 * is a separate way onto the application thread; an optional QObject cancels the queued call when
 * it is destroyed.
 */
#include "api/CorvaneApiHelpers.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>

namespace {

// Preset description in ParseCodeDescription; it stays when the body is not a JSON object.
const QString InvalidJsonText = QStringLiteral("Invalid JSON response");

// True only when an application object exists and the caller is on the thread that owns it; with
// no application, every caller counts as off the main thread.
bool onMainThread()
{
    QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

} // namespace

void TCorvaneApi::QueueOnUi(QObject *context, std::function<void()> UiProc)
{
    // An empty function is ignored rather than queued.
    if (!UiProc)
        return;
    // On the main thread the call runs at once without looking at `context`, so the
    // cancel-on-destroy rule applies only to the queued path.
    if (onMainThread()) {
        UiProc();
        return;
    }
    QCoreApplication *app = QCoreApplication::instance();
    // Off the main thread with no application object, the function is dropped without any notice.
    if (!app)
        return;
    // A QPointer to nullptr is also null, so `guarded` separates a destroyed context, which
    // cancels the call, from a null context, which never does.
    const QPointer<QObject> guard(context);
    const bool guarded = context != nullptr;
    // The lambda is queued on the application object, so it runs from the event loop of the thread
    // that owns that object.
    QMetaObject::invokeMethod(
        app,
        [guard, guarded, UiProc = std::move(UiProc)] {
            if (guarded && guard.isNull())
                return;
            UiProc();
        },
        Qt::QueuedConnection);
}

QString TCorvaneApi::FriendlyApiError(const THttpResult &Result, const QString &DefaultErrorDescription)
{
    // Status 0 means the reply has no HTTP status, and its body is matched by text. This is
    // checked before Ok() so such replies never reach the body-based wording below.
    if (Result.StatusCode == 0) {
        const QString message = Result.Body.trimmed();
        const QString lower = message.toLower();
        // A message that contains that numeric code, or the word "resolve" in any case, is
        // reported as no connection.
        if (message.contains(QLatin1String("12007")) || lower.contains(QLatin1String("resolve")))
            return QStringLiteral("No Internet Connection. Please check your network.");
        // Both words anywhere, as in "Operation timed out", mean a timeout. Other texts pass
        // through as they are, and only a blank one becomes the default description.
        if (lower.contains(QLatin1String("time")) && lower.contains(QLatin1String("out")))
            return QStringLiteral("Connection Timed Out. Server is not responding.");
        return message.isEmpty() ? DefaultErrorDescription : message;
    }
    // An empty string means success; callers test for emptiness, not for the status.
    if (Result.Ok())
        return QString();
    // ExtractApiErrorMessage returns empty only for a blank body, and returns the raw body when it
    // is not a JSON object, so a plain-text error page is shown as it is.
    const QString extracted = ExtractApiErrorMessage(Result.Body);
    // Example: a 503 with {"detail":"Down"} gives "Server Error: Down"; a 503 with an empty body
    // gives the support text with 503.
    if (Result.StatusCode >= 500 && Result.StatusCode <= 599) {
        if (!extracted.isEmpty())
            return QStringLiteral("Server Error: ") + extracted;
        return QStringLiteral("Server Internal Error (%1). Please contact support.").arg(Result.StatusCode);
    }
    if (!extracted.isEmpty())
        return extracted;
    // Example: default "Load failed", status 404 and a blank body give "Load failed (HTTP 404)".
    return QStringLiteral("%1 (HTTP %2)").arg(DefaultErrorDescription).arg(Result.StatusCode);
}

bool TCorvaneApi::TryParseJsonObject(const QString &Body, TJson &Value, QString *why)
{
    // A blank body fails before ParseJson and leaves `why` untouched, which InvalidReplyText words
    // as the bare invalid-JSON text. Value is written only on success.
    if (Body.trimmed().isEmpty())
        return false;
    std::optional<TJson> parsed = CorvaneJsonSafe::ParseJson(Body, why);
    // Valid JSON that is not an object also fails, with no reason, since ParseJson sets `why` only
    // when it refuses.
    if (!parsed || !parsed->is_object())
        return false;
    Value = std::move(*parsed);
    return true;
}

bool TCorvaneApi::TryParseJsonArray(const QString &Body, TJson &Value, QString *why)
{
    if (Body.trimmed().isEmpty())
        return false;
    std::optional<TJson> parsed = CorvaneJsonSafe::ParseJson(Body, why);
    // As in TryParseJsonObject, an object or scalar body fails here with no reason set.
    if (!parsed || !parsed->is_array())
        return false;
    Value = std::move(*parsed);
    return true;
}

bool TCorvaneApi::ParseCodeDescription(const QString &Body, QString &Code, QString &Description)
{
    // The outputs are preset, so a failed parse leaves Code "Error" and the invalid-JSON
    // description.
    Code = QStringLiteral("Error");
    Description = InvalidJsonText;
    TJson obj;
    if (!TryParseJsonObject(Body, obj))
        return false;
    // Missing or null members fall back one member at a time; a non-string member becomes its
    // text, so a numeric Code 5 gives "5".
    Code = CorvaneJsonSafe::GetStr(obj, "Code", QStringLiteral("Error"));
    Description = CorvaneJsonSafe::GetStr(obj, "Description", QStringLiteral("No description returned"));
    return true;
}

void TCorvaneApi::InterpretCodeDescription(const THttpResult &Result, const QString &DefaultErrorDescription,
                                           QString &Code, QString &Description)
{
    // Transport and HTTP failures take priority over the body. Only a successful reply is parsed,
    // and ParseCodeDescription's presets stand when its body is not a JSON object.
    const QString error = FriendlyApiError(Result, DefaultErrorDescription);
    if (!error.isEmpty()) {
        Code = QStringLiteral("Error");
        Description = error;
        return;
    }
    ParseCodeDescription(Result.Body, Code, Description);
}

QString TCorvaneApi::InterpretStringField(const THttpResult &Result, const QString &JsonFieldName,
                                          const QString &DefaultValue)
{
    TJson obj;
    // There is no error wording here. A failed request, a non-object body, a missing or null
    // member and empty text all yield DefaultValue, so callers cannot tell these cases apart.
    if (!Result.Ok() || !TryParseJsonObject(Result.Body, obj))
        return DefaultValue;
    const QString value = CorvaneJsonSafe::GetStr(obj, JsonFieldName.toStdString(), DefaultValue);
    return value.isEmpty() ? DefaultValue : value;
}

QString TCorvaneApi::InterpretIntField(const THttpResult &Result, const QString &JsonFieldName, int DefaultValue,
                                       const QString &DefaultErrorDescription, int &Value)
{
    // Value holds the default on every early return. It also does when the member is missing or
    // does not fit an int, and then the error text stays empty.
    Value = DefaultValue;
    QString error = FriendlyApiError(Result, DefaultErrorDescription);
    if (!error.isEmpty())
        return error;
    TJson obj;
    QString why;
    if (!TryParseJsonObject(Result.Body, obj, &why))
        return CorvaneJsonSafe::InvalidReplyText(why);
    Value = CorvaneJsonSafe::GetInt(obj, JsonFieldName.toStdString(), DefaultValue);
    return QString();
}

QString TCorvaneApi::InterpretJsonArray(const THttpResult &Result, const QString &DefaultErrorDescription,
                                        std::optional<TJson> &Value)
{
    // Reset first, so the optional is empty on every failure path and set only when the returned
    // error is empty.
    Value.reset();
    QString error = FriendlyApiError(Result, DefaultErrorDescription);
    if (!error.isEmpty())
        return error;
    TJson array;
    QString why;
    if (!TryParseJsonArray(Result.Body, array, &why))
        return CorvaneJsonSafe::InvalidReplyText(why);
    Value = std::move(array);
    return QString();
}

QString TCorvaneApi::InterpretJsonObject(const THttpResult &Result, const QString &DefaultErrorDescription,
                                         std::optional<TJson> &Value)
{
    // Same contract as InterpretJsonArray, for a body that must be a JSON object.
    Value.reset();
    QString error = FriendlyApiError(Result, DefaultErrorDescription);
    if (!error.isEmpty())
        return error;
    TJson obj;
    QString why;
    if (!TryParseJsonObject(Result.Body, obj, &why))
        return CorvaneJsonSafe::InvalidReplyText(why);
    Value = std::move(obj);
    return QString();
}

void TCorvaneApi::InterpretMessageAsCodeDescription(const THttpResult &Result, const QString &DefaultErrorDescription,
                                                    QString &Code, QString &Description)
{
    std::optional<TJson> obj;
    // An empty error implies `obj` was set, so the dereference below only ever sees a parsed
    // object.
    const QString error = InterpretJsonObject(Result, DefaultErrorDescription, obj);
    if (!error.isEmpty()) {
        Code = QStringLiteral("Error");
        Description = error;
        return;
    }
    Code = QStringLiteral("OK");
    const QString message = CorvaneJsonSafe::GetStr(*obj, "Message");
    // Without a non-empty Message member, the whole raw body becomes the description.
    Description = message.isEmpty() ? Result.Body : message;
}

// Each helper reads its reply on the pool thread (a large one takes a while to parse) and hands only
// the typed values to the main thread.

void TCorvaneApi::GetCodeDescriptionAsync(const QString &RelativePath, const TNameValuePairs &QueryParams,
                                          const QString &DefaultErrorDescription, QObject *context,
                                          TCodeDescriptionProc OnCompletedOnUi)
{
    // [=] copies every argument into the outer lambda, and the returned closure copies the
    // computed values and the result. Nothing refers to this call's arguments after it returns,
    // and an empty completion simply discards the answer.
    TApiHttp::Shared()->GetAsyncInterpreted(
        RelativePath, QueryParams, context, [=](const THttpResult &result) -> std::function<void()> {
            QString code;
            QString description;
            InterpretCodeDescription(result, DefaultErrorDescription, code, description);
            return [=] {
                if (OnCompletedOnUi)
                    OnCompletedOnUi(code, description, result);
            };
        });
}

void TCorvaneApi::GetJsonStringFieldAsync(const QString &RelativePath, const TNameValuePairs &QueryParams,
                                          const QString &JsonFieldName, const QString &DefaultValue, QObject *context,
                                          TStringFieldProc OnCompletedOnUi)
{
    TApiHttp::Shared()->GetAsyncInterpreted(
        RelativePath, QueryParams, context, [=](const THttpResult &result) -> std::function<void()> {
            const QString value = InterpretStringField(result, JsonFieldName, DefaultValue);
            return [=] {
                if (OnCompletedOnUi)
                    OnCompletedOnUi(value, result);
            };
        });
}

void TCorvaneApi::GetJsonIntFieldAsync(const QString &RelativePath, const TNameValuePairs &QueryParams,
                                       const QString &JsonFieldName, int DefaultValue,
                                       const QString &DefaultErrorDescription, QObject *context,
                                       TIntFieldProc OnCompletedOnUi)
{
    TApiHttp::Shared()->GetAsyncInterpreted(
        RelativePath, QueryParams, context, [=](const THttpResult &result) -> std::function<void()> {
            int value = DefaultValue;
            const QString error =
                InterpretIntField(result, JsonFieldName, DefaultValue, DefaultErrorDescription, value);
            return [=] {
                if (OnCompletedOnUi)
                    OnCompletedOnUi(value, error, result);
            };
        });
}

void TCorvaneApi::GetJsonArrayAsync(const QString &RelativePath, const TNameValuePairs &QueryParams,
                                    const QString &DefaultErrorDescription, QObject *context, TJsonProc OnCompletedOnUi)
{
    TApiHttp::Shared()->GetAsyncInterpreted(
        RelativePath, QueryParams, context, [=](const THttpResult &result) -> std::function<void()> {
            // The optional sits behind a shared pointer, so copies of the returned closure share
            // one parsed document instead of each copying it.
            auto value = std::make_shared<std::optional<TJson>>();
            const QString error = InterpretJsonArray(result, DefaultErrorDescription, *value);
            return [=] {
                if (OnCompletedOnUi)
                    OnCompletedOnUi(*value, error, result);
            };
        });
}

void TCorvaneApi::PostMultipartJsonObjectAsync(const QString &RelativePath, const TNameValuePairs &FormFields,
                                               const QString &DefaultErrorDescription, QObject *context,
                                               TJsonProc OnCompletedOnUi)
{
    TApiHttp::Shared()->PostMultipartAsyncInterpreted(
        RelativePath, FormFields, context, [=](const THttpResult &result) -> std::function<void()> {
            auto value = std::make_shared<std::optional<TJson>>();
            const QString error = InterpretJsonObject(result, DefaultErrorDescription, *value);
            return [=] {
                if (OnCompletedOnUi)
                    OnCompletedOnUi(*value, error, result);
            };
        });
}

void TCorvaneApi::PostMultipartMessageAsCodeDescAsync(const QString &RelativePath, const TNameValuePairs &FormFields,
                                                      const QString &DefaultErrorDescription, QObject *context,
                                                      TCodeDescriptionProc OnCompletedOnUi)
{
    TApiHttp::Shared()->PostMultipartAsyncInterpreted(
        RelativePath, FormFields, context, [=](const THttpResult &result) -> std::function<void()> {
            QString code;
            QString description;
            InterpretMessageAsCodeDescription(result, DefaultErrorDescription, code, description);
            return [=] {
                if (OnCompletedOnUi)
                    OnCompletedOnUi(code, description, result);
            };
        });
}

void TCorvaneApi::PostMultipartOkAsync(const QString &RelativePath, const TNameValuePairs &FormFields,
                                       const QString &DefaultErrorDescription, QObject *context,
                                       TOkProc OnCompletedOnUi)
{
    TApiHttp::Shared()->PostMultipartAsyncInterpreted(
        RelativePath, FormFields, context, [=](const THttpResult &result) -> std::function<void()> {
            // The body is not parsed; success is only an empty error, and the body can still be
            // reached through the raw result.
            const QString error = FriendlyApiError(result, DefaultErrorDescription);
            return [=] {
                if (OnCompletedOnUi)
                    OnCompletedOnUi(error, result);
            };
        });
}
