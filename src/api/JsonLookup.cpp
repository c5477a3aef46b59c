/*
 * Reads a back-office answer that should hold a JSON array, after fetching it in FetchSync, and
 * turns each kind of failure into one error text.
 */
#include "api/JsonLookup.h"

namespace JsonLookup {

bool FetchSync(const QString &path, const TNameValuePairs &query, const QString &defaultError, TEmptyAnswer empty,
               TJson *array, THttpResult &Result, QString &Error)
{
    Result = TApiHttp::Shared()->GetSync(path, query);
    return ReadArrayReply(Result, defaultError, empty, array, Error);
}

bool ReadArrayReply(const THttpResult &Result, const QString &defaultError, TEmptyAnswer empty, TJson *array,
                    QString &Error)
{
    // Both outputs are reset first, so a failure never leaves an earlier array.
    Error.clear();
    *array = TJson();
    // Status 0 means no answer arrived, and the transport leaves its text in Body.
    if (Result.StatusCode == 0) {
        Error = Result.Body.trimmed().isEmpty() ? defaultError : Result.Body;
        return false;
    }
    if (!Result.Ok()) {
        Error = ExtractApiErrorMessage(Result.Body);
        if (Error.isEmpty())
            Error = QStringLiteral("HTTP %1").arg(Result.StatusCode);
        return false;
    }
    if (empty == TEmptyAnswer::NoRows && Result.Body.trimmed().isEmpty())
        return true;
    QString why;
    const std::optional<TJson> parsed = CorvaneJsonSafe::ParseJson(Result.Body, &why);
    // A page that is not JSON (a proxy's or a portal's) is a failure, not an empty list.
    if (!parsed || (empty == TEmptyAnswer::Invalid && !parsed->is_array())) {
        Error = CorvaneJsonSafe::InvalidReplyText(parsed ? QString() : why);
        return false;
    }
    // Only NoRows reaches this point with null, since Invalid already refused every non-array; the
    // result is true with the array left null.
    if (parsed->is_null())
        return true;
    if (!parsed->is_array()) {
        Error = QStringLiteral("Invalid JSON response (Expected Array)");
        return false;
    }
    *array = *parsed;
    return true;
}

} // namespace JsonLookup
