// The typed API helpers: one request read in one fixed way, with the terminal's error wording.
#pragma once

#include "api/ApiHttp.h"
#include "api/CorvaneJsonSafe.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// Typed wrappers over the cloud client's asynchronous requests. Each sends one request, reads the answer
// in one fixed way on the pool thread and calls the completion on the main thread with the value, an
// error text already worded for the user (empty on success) and the raw result. Completions are dropped when `context`
// is given and has been destroyed before the answer arrives. FriendlyApiError is the one source of the terminal's
// connection and server error wording, but for the few replies whose readers keep a wording of their own that
// operators and logs already know: the settings and lookup reads ("Network error", "HTTP <status>"), the day close
// ("Network Error: "), the discovery probe and the update download ("HTTP <status> <reason>"), the reference-data
// download ("API Error: "), the guest-receipt requests and the connection diagnostics.
struct TCorvaneApi {
    using TCodeDescriptionProc =
        std::function<void(const QString &Code, const QString &Description, const THttpResult &)>;
    using TStringFieldProc = std::function<void(const QString &Value, const THttpResult &)>;
    using TIntFieldProc = std::function<void(int Value, const QString &Error, const THttpResult &)>;
    // The value is the parsed array or object, or nothing on an error.
    using TJsonProc = std::function<void(const std::optional<TJson> &Value, const QString &Error, const THttpResult &)>;
    using TOkProc = std::function<void(const QString &Error, const THttpResult &)>;

    static void GetCodeDescriptionAsync(const QString &RelativePath, const TNameValuePairs &QueryParams,
                                        const QString &DefaultErrorDescription, QObject *context,
                                        TCodeDescriptionProc OnCompletedOnUi);
    static void GetJsonStringFieldAsync(const QString &RelativePath, const TNameValuePairs &QueryParams,
                                        const QString &JsonFieldName, const QString &DefaultValue, QObject *context,
                                        TStringFieldProc OnCompletedOnUi);
    static void GetJsonIntFieldAsync(const QString &RelativePath, const TNameValuePairs &QueryParams,
                                     const QString &JsonFieldName, int DefaultValue,
                                     const QString &DefaultErrorDescription, QObject *context,
                                     TIntFieldProc OnCompletedOnUi);
    static void GetJsonArrayAsync(const QString &RelativePath, const TNameValuePairs &QueryParams,
                                  const QString &DefaultErrorDescription, QObject *context, TJsonProc OnCompletedOnUi);
    static void PostMultipartJsonObjectAsync(const QString &RelativePath, const TNameValuePairs &FormFields,
                                             const QString &DefaultErrorDescription, QObject *context,
                                             TJsonProc OnCompletedOnUi);
    static void PostMultipartMessageAsCodeDescAsync(const QString &RelativePath, const TNameValuePairs &FormFields,
                                                    const QString &DefaultErrorDescription, QObject *context,
                                                    TCodeDescriptionProc OnCompletedOnUi);
    static void PostMultipartOkAsync(const QString &RelativePath, const TNameValuePairs &FormFields,
                                     const QString &DefaultErrorDescription, QObject *context, TOkProc OnCompletedOnUi);

    // Runs UiProc at once on the main thread, else queues it there (dropped when `context` is gone by then).
    static void QueueOnUi(QObject *context, std::function<void()> UiProc);
    static QString FriendlyApiError(const THttpResult &Result, const QString &DefaultErrorDescription);
    // `why`, when given, says why a body that is not the kind asked for was refused (ParseJson's reason).
    static bool TryParseJsonObject(const QString &Body, TJson &Value, QString *why = nullptr);
    static bool TryParseJsonArray(const QString &Body, TJson &Value, QString *why = nullptr);
    static bool ParseCodeDescription(const QString &Body, QString &Code, QString &Description);

    // How each helper reads a result, apart from the transport.
    static void InterpretCodeDescription(const THttpResult &Result, const QString &DefaultErrorDescription,
                                         QString &Code, QString &Description);
    static QString InterpretStringField(const THttpResult &Result, const QString &JsonFieldName,
                                        const QString &DefaultValue);
    static QString InterpretIntField(const THttpResult &Result, const QString &JsonFieldName, int DefaultValue,
                                     const QString &DefaultErrorDescription, int &Value);
    static QString InterpretJsonArray(const THttpResult &Result, const QString &DefaultErrorDescription,
                                      std::optional<TJson> &Value);
    static QString InterpretJsonObject(const THttpResult &Result, const QString &DefaultErrorDescription,
                                       std::optional<TJson> &Value);
    static void InterpretMessageAsCodeDescription(const THttpResult &Result, const QString &DefaultErrorDescription,
                                                  QString &Code, QString &Description);
};
