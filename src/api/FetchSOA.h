// The statement of account of one account between two dates, as the back office computes it.
#pragma once

#include "api/ApiHttp.h"
#include "core/SqlStatement.h"

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// A statement is a captured recordset with the columns Detail_ID (integer), Working_Date (date-time),
// Reference_ID and Transaction_Kind (text), Amount_Debit, Amount_Credit and Balance (exact decimals), its rows
// in ascending Detail_ID order. The cash-box statement and the credit customers' statements read it.
using TSoaDataSet = TCapturedRecordset;

// An empty statement with its columns.
TSoaDataSet CreateSoaDataSet();

// Empties `DataSet`, asks GET "Reports/GetStatementOfAccount" (Restaurant_ID, Account_ID, Start_Date, End_Date,
// as given) and appends one row per object element of the answer. Blocks: a pool thread's call. False with
// `ErrorText` when there is no dataset ("Target dataset is nil"), no answer (the transport's text, else
// `DefaultError`), a status outside 2xx (the back office's words, else "HTTP <status>") or a 2xx answer that is
// not a JSON array ("Invalid JSON response"). `HttpResult` is the answer as it came.
bool FillSoaFromApi(TSoaDataSet *DataSet, const QString &RestaurantID, const QString &AccountID,
                    const QString &StartDate, const QString &EndDate, const QString &DefaultError,
                    THttpResult &HttpResult, QString &ErrorText);

// A new statement filled by FillSoaFromApi; none on a failure.
bool FetchSoa(const QString &RestaurantID, const QString &AccountID, const QString &StartDate, const QString &EndDate,
              const QString &DefaultError, std::optional<TSoaDataSet> &DataSet, THttpResult &HttpResult,
              QString &ErrorText);

// The same request on a pool thread, read there; `OnCompleted` runs on the main thread with the statement
// (none and the error text on a failure), and is dropped once `context` is gone.
using TSoaCompleted =
    std::function<void(std::optional<TSoaDataSet> DataSet, const QString &ErrorText, const THttpResult &HttpResult)>;
void FetchSoaAsync(const QString &RestaurantID, const QString &AccountID, const QString &StartDate,
                   const QString &EndDate, const QString &DefaultError, QObject *context, TSoaCompleted OnCompleted);

// How an answer becomes a statement, without a server.
bool ReadSoaReply(const THttpResult &HttpResult, const QString &DefaultError, TSoaDataSet &DataSet, QString &ErrorText);
