// The lookups that fill a list from a JSON array of the back office: reading the rows, ordering them, fetching the
// array.
#pragma once

#include "api/ApiHttp.h"
#include "api/CorvaneApiHelpers.h"
#include "api/CorvaneJsonSafe.h"

#include <QList>
#include <QObject>
#include <QString>
#include <algorithm>
#include <functional>
#include <optional>

namespace JsonLookup {

// Every object element of `array` read into a row by `read`, in array order; `read` returns the row, or
// nothing to leave the element out. Elements that are not objects are left out; a value that is not an
// array gives no rows.
template <class TRow, class TRead> QList<TRow> Rows(const TJson &array, TRead read)
{
    QList<TRow> rows;
    if (!array.is_array())
        return rows;
    for (const TJson &element : array) {
        if (!element.is_object())
            continue;
        if (std::optional<TRow> row = read(element))
            rows.append(std::move(*row));
    }
    return rows;
}

// The rows ordered by a name, without regard to case and then exactly; rows of equal names keep their order.
template <class TRow> void SortByName(QList<TRow> &rows, QString TRow::*name)
{
    std::stable_sort(rows.begin(), rows.end(), [name](const TRow &a, const TRow &b) {
        const int c = (a.*name).compare(b.*name, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a.*name < b.*name;
    });
}

// An asynchronous GET of an array (TCorvaneApi::GetJsonArrayAsync): the completion gets the rows read by
// `fromJson`, or no rows and the error text; it is dropped when `context` is gone.
template <class TRows>
void FetchAsync(const QString &path, const TNameValuePairs &query, const QString &defaultError, QObject *context,
                std::function<TRows(const TJson &)> fromJson,
                std::function<void(std::optional<TRows>, const QString &, const THttpResult &)> done)
{
    TCorvaneApi::GetJsonArrayAsync(
        path, query, defaultError, context,
        [fromJson, done](const std::optional<TJson> &array, const QString &error, const THttpResult &result) {
            if (!done)
                return;
            if (!error.isEmpty() || !array)
                done(std::nullopt, error, result);
            else
                done(fromJson(*array), QString(), result);
        });
}

// What a blocking fetch makes of an answer that holds no array.
enum class TEmptyAnswer {
    Invalid, // an empty body or null is "Invalid JSON response"
    NoRows,  // an empty body or null means no rows; another value is "Invalid JSON response (Expected Array)"
};

// A blocking GET of an array on the cloud client. No answer: the transport's text, else `defaultError`;
// a status outside 2xx: the back office's message, else "HTTP <status>"; then the array as `empty` says.
// True with `array` set (null for no rows), or false with `Error`.
bool FetchSync(const QString &path, const TNameValuePairs &query, const QString &defaultError, TEmptyAnswer empty,
               TJson *array, THttpResult &Result, QString &Error);

// How FetchSync reads an answer it got, on its own so that the readers can be exercised without a server.
bool ReadArrayReply(const THttpResult &Result, const QString &defaultError, TEmptyAnswer empty, TJson *array,
                    QString &Error);

} // namespace JsonLookup
