// The outlet-stores lookup of the back office.
#pragma once

#include "api/ApiHttp.h"
#include "api/CorvaneJsonSafe.h"

#include <QList>
#include <QString>
#include <memory>

struct TOutletStoreRow {
    qint64 Store_ID = 0;
    QString Full_Store_Name;
    qint64 Store_Account_ID = 0;
};
// Ordered by Full_Store_Name.
using TOutletStoresDataSet = QList<TOutletStoreRow>;

std::unique_ptr<TOutletStoresDataSet> NewOutletStoresDataSet();

// Blocks the caller. Empties `Target` first. An answer of JSON null or an empty body means the outlet
// has no stores (success, no rows); a body that is not JSON fails with "Invalid JSON response", any
// other JSON value with "Invalid JSON response (Expected Array)".
bool FetchOutletStoresInto(TOutletStoresDataSet *Target, const QString &Outlet_ID, const QString &DefaultErrorText,
                           THttpResult &Result, QString &Error);
// A new, filled dataset, or null on failure.
std::unique_ptr<TOutletStoresDataSet> LoadOutletStores(const QString &Outlet_ID, const QString &DefaultErrorText,
                                                       THttpResult &Result, QString &Error);
TOutletStoresDataSet OutletStoresFromJson(const TJson &Array);
// How FetchOutletStoresInto reads the back office's answer.
bool ReadOutletStoresReply(const THttpResult &Result, const QString &DefaultErrorText, TOutletStoresDataSet &Target,
                           QString &Error);
