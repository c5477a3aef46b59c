// libFuzzer target: every reader of a back-office reply, fed a status and any body. The first byte
// picks the status; the rest is the body as the HTTP client would hand it over.

#include "api/CorvaneApiHelpers.h"
#include "api/FetchDeliveryCompanies.h"
#include "api/FetchOutletReceiptSettings.h"
#include "api/FetchOutletStores.h"
#include "api/FetchPosUsers.h"
#include "api/FetchReasons.h"
#include "api/FetchRestaurantGeneralSettings.h"
#include "api/FetchRolesOfPosUser.h"

#include <cstddef>
#include <cstdint>

// Every reader gets the same status and body, and the results are thrown away. Returning 0 for
// every input leaves crashes and sanitizer findings as the only signal the run gives.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The list has 12 entries, one or more from each class plus 0, so readers meet success and
    // failure branches alike. The first byte is taken modulo 12; for example, 13 gives index 1 and
    // status 200.
    static const int statuses[] = {0, 200, 201, 204, 302, 400, 401, 403, 404, 409, 500, 503};
    // Empty input has no status byte, and returning here keeps data[0] in bounds.
    if (size == 0)
        return 0;
    THttpResult result;
    result.StatusCode = statuses[data[0] % (sizeof statuses / sizeof *statuses)];
    // The body is decoded as UTF-8, and invalid sequences become replacement characters.
    result.Body = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QString fallback = QStringLiteral("Default error");

    TCorvaneApi::FriendlyApiError(result, fallback);
    QString code;
    QString description;
    // Both interpreters write into the same code and description, so the second overwrites
    // whatever the first set.
    TCorvaneApi::InterpretCodeDescription(result, fallback, code, description);
    TCorvaneApi::InterpretMessageAsCodeDescription(result, fallback, code, description);
    TCorvaneApi::InterpretStringField(result, QStringLiteral("URL"), QStringLiteral("none"));
    int number = 0;
    TCorvaneApi::InterpretIntField(result, QStringLiteral("Count"), -1, fallback, number);

    std::optional<TJson> array;
    // The array readers run only on arrays the interpreter accepted: the returned text must be
    // empty and the optional filled.
    if (TCorvaneApi::InterpretJsonArray(result, fallback, array).isEmpty() && array) {
        TFetchReasons::FromJson(*array);
        TFetchPosUsers::FromJson(*array);
        TFetchRolesOfPosUser::FromJson(*array);
    }
    std::optional<TJson> object;
    TCorvaneApi::InterpretJsonObject(result, fallback, object);

    // All four settings readers share this error text, and each may overwrite it.
    QString error;
    TRestaurantGeneralSettings restaurant;
    ReadRestaurantSettingsReply(result, restaurant, error);
    TOutletReceiptSettings receipt;
    ReadReceiptSettingsReply(result, receipt, error);
    TOutletStoresDataSet stores;
    ReadOutletStoresReply(result, fallback, stores, error);
    TDeliveryCompaniesDataSet companies;
    ReadDeliveryCompaniesReply(result, fallback, companies, error);
    DecodeImageText(result.Body);
    return 0;
}
