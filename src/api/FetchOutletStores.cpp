/*
 * Loads the stores of one outlet, sorted by Full_Store_Name. FetchOutletStoresInto checks and
 * empties the caller's dataset, does a blocking GET RestaurantSettings/GetStoresOfOutlet with
 * Outlet_ID, and hands the reply to ReadOutletStoresReply. LoadOutletStores wraps the same call
 * around a newly allocated dataset.
 */
#include "api/FetchOutletStores.h"

#include "api/JsonLookup.h"

using namespace CorvaneJsonSafe;

std::unique_ptr<TOutletStoresDataSet> NewOutletStoresDataSet()
{
    return std::make_unique<TOutletStoresDataSet>();
}

TOutletStoresDataSet OutletStoresFromJson(const TJson &Array)
{
    TOutletStoresDataSet rows = JsonLookup::Rows<TOutletStoreRow>(Array, [](const TJson &element) {
        // The brace initializer follows the field order of TOutletStoreRow, so changing that order
        // changes which value lands in which field; the two qint64 members could swap without any
        // compile error.
        return std::optional<TOutletStoreRow>(
            {GetInt64(element, "Store_ID"), GetStr(element, "Full_Store_Name"), GetInt64(element, "Store_Account_ID")});
    });
    JsonLookup::SortByName(rows, &TOutletStoreRow::Full_Store_Name);
    return rows;
}

bool FetchOutletStoresInto(TOutletStoresDataSet *Target, const QString &Outlet_ID, const QString &DefaultErrorText,
                           THttpResult &Result, QString &Error)
{
    Error.clear();
    if (!Target) {
        Error = QStringLiteral("Target dataset is nil");
        return false;
    }
    Target->clear();
    Result = TApiHttp::Shared()->GetSync(QStringLiteral("RestaurantSettings/GetStoresOfOutlet"),
                                         {{QStringLiteral("Outlet_ID"), Outlet_ID}});
    return ReadOutletStoresReply(Result, DefaultErrorText, *Target, Error);
}

bool ReadOutletStoresReply(const THttpResult &Result, const QString &DefaultErrorText, TOutletStoresDataSet &Target,
                           QString &Error)
{
    Target.clear();
    TJson array;
    // NoRows lets an empty or null answer succeed with no stores, unlike the other readers here,
    // which pass Invalid.
    if (!JsonLookup::ReadArrayReply(Result, DefaultErrorText, JsonLookup::TEmptyAnswer::NoRows, &array, Error))
        return false;
    Target = OutletStoresFromJson(array);
    return true;
}

std::unique_ptr<TOutletStoresDataSet> LoadOutletStores(const QString &Outlet_ID, const QString &DefaultErrorText,
                                                       THttpResult &Result, QString &Error)
{
    std::unique_ptr<TOutletStoresDataSet> stores = NewOutletStoresDataSet();
    // On failure the new dataset is freed and null is returned, while Result and Error still carry
    // what went wrong.
    if (!FetchOutletStoresInto(stores.get(), Outlet_ID, DefaultErrorText, Result, Error))
        return nullptr;
    return stores;
}
