/*
 * Turns the back office's statement-of-account answer into a recordset ordered by Detail_ID, with
 * one reader shared by three entry points. FillSoaFromApi makes a blocking GET and passes the
 * reply to ReadSoaReply. FetchSoa wraps FillSoaFromApi to return an optional statement.
 * FetchSoaAsync sends the same query and runs ReadSoaReply in its interpretation step.
 * ReadSoaReply checks the reply through JsonLookup, reads each object element into a row, then
 * sorts the rows.
 */
#include "api/FetchSOA.h"

#include "api/CorvaneJsonSafe.h"
#include "api/JsonLookup.h"

#include <algorithm>
#include <memory>

namespace {

const QString StatementRoute = QStringLiteral("Reports/GetStatementOfAccount");

// The query pairs go out in this order, and the dates are passed exactly as the caller wrote them,
// never parsed here.
TNameValuePairs statementQuery(const QString &RestaurantID, const QString &AccountID, const QString &StartDate,
                               const QString &EndDate)
{
    return {{QStringLiteral("Restaurant_ID"), RestaurantID},
            {QStringLiteral("Account_ID"), AccountID},
            {QStringLiteral("Start_Date"), StartDate},
            {QStringLiteral("End_Date"), EndDate}};
}

} // namespace

TSoaDataSet CreateSoaDataSet()
{
    return TSoaDataSet({QStringLiteral("Detail_ID"), QStringLiteral("Working_Date"), QStringLiteral("Reference_ID"),
                        QStringLiteral("Transaction_Kind"), QStringLiteral("Amount_Debit"),
                        QStringLiteral("Amount_Credit"), QStringLiteral("Balance")},
                       {TSqlColumnKind::Integer, TSqlColumnKind::DateTime, TSqlColumnKind::Text, TSqlColumnKind::Text,
                        TSqlColumnKind::Decimal, TSqlColumnKind::Decimal, TSqlColumnKind::Decimal});
}

bool ReadSoaReply(const THttpResult &HttpResult, const QString &DefaultError, TSoaDataSet &DataSet, QString &ErrorText)
{
    // Reset first, so a failed reply still leaves an empty statement with its seven columns rather
    // than the caller's old rows.
    DataSet = CreateSoaDataSet();
    TJson array;
    // Invalid means an empty body or JSON null is a failure here, not an empty statement.
    if (!JsonLookup::ReadArrayReply(HttpResult, DefaultError, JsonLookup::TEmptyAnswer::Invalid, &array, ErrorText))
        return false;
    struct TLine {
        qint64 id;
        QVariantList cells;
    };
    QList<TLine> lines = JsonLookup::Rows<TLine>(array, [](const TJson &e) -> std::optional<TLine> {
        using namespace CorvaneJsonSafe;
        // A missing or unreadable Detail_ID reads as 0, which sorts that row ahead of every
        // positive id.
        const qint64 id = GetInt64(e, "Detail_ID", 0);
        const QDateTime date = GetDateTime(e, "Working_Date");
        // Amounts stay exact decimal text. A working date is a day of the outlet's calendar: its fields are
        // kept as they were written, never shifted into this computer's time zone.
        return TLine{id,
                     {id, date.isValid() ? QVariant(QDateTime(date.date(), date.time())) : QVariant(),
                      GetStr(e, "Reference_ID"), GetStr(e, "Transaction_Kind"), GetDecimalText(e, "Amount_Debit"),
                      GetDecimalText(e, "Amount_Credit"), GetDecimalText(e, "Balance")}};
    });
    // The sort is stable, so rows with equal ids keep their array order; two elements that both
    // read as 0 stay as sent.
    std::stable_sort(lines.begin(), lines.end(), [](const TLine &a, const TLine &b) { return a.id < b.id; });
    for (TLine &line : lines)
        DataSet.appendRow(std::move(line.cells));
    return true;
}

bool FillSoaFromApi(TSoaDataSet *DataSet, const QString &RestaurantID, const QString &AccountID,
                    const QString &StartDate, const QString &EndDate, const QString &DefaultError,
                    THttpResult &HttpResult, QString &ErrorText)
{
    // Cleared first, so the nil-dataset failure never returns an earlier answer.
    HttpResult = THttpResult();
    if (!DataSet) {
        ErrorText = QStringLiteral("Target dataset is nil");
        return false;
    }
    *DataSet = CreateSoaDataSet();
    HttpResult =
        TApiHttp::Shared()->GetSync(StatementRoute, statementQuery(RestaurantID, AccountID, StartDate, EndDate));
    // Read into a local set, so *DataSet is replaced only on success and otherwise stays the empty
    // statement set just above.
    TSoaDataSet read;
    if (!ReadSoaReply(HttpResult, DefaultError, read, ErrorText))
        return false;
    *DataSet = std::move(read);
    return true;
}

bool FetchSoa(const QString &RestaurantID, const QString &AccountID, const QString &StartDate, const QString &EndDate,
              const QString &DefaultError, std::optional<TSoaDataSet> &DataSet, THttpResult &HttpResult,
              QString &ErrorText)
{
    // Cleared first, so on any failure the caller holds no statement rather than a stale one.
    DataSet.reset();
    TSoaDataSet filled = CreateSoaDataSet();
    if (!FillSoaFromApi(&filled, RestaurantID, AccountID, StartDate, EndDate, DefaultError, HttpResult, ErrorText))
        return false;
    DataSet = std::move(filled);
    return true;
}

void FetchSoaAsync(const QString &RestaurantID, const QString &AccountID, const QString &StartDate,
                   const QString &EndDate, const QString &DefaultError, QObject *context, TSoaCompleted OnCompleted)
{
    TApiHttp::Shared()->GetAsyncInterpreted(
        StatementRoute, statementQuery(RestaurantID, AccountID, StartDate, EndDate), context,
        [DefaultError, OnCompleted](const THttpResult &result) -> std::function<void()> {
            // The reading happens here, in the interpretation step. The statement and error sit
            // behind shared pointers, so every copy of the returned closure shares one of each.
            auto dataSet = std::make_shared<TSoaDataSet>();
            auto error = std::make_shared<QString>();
            const bool ok = ReadSoaReply(result, DefaultError, *dataSet, *error);
            // This closure only delivers the result, and a missing completion is skipped. On
            // failure the statement goes out as none, together with ReadSoaReply's error text.
            return [=] {
                if (OnCompleted)
                    OnCompleted(ok ? std::optional<TSoaDataSet>(*dataSet) : std::nullopt, *error, result);
            };
        });
}
