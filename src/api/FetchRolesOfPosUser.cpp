/*
 * Fetches one user's roles without blocking through JsonLookup::FetchAsync, sending Customer_ID,
 * Restaurant_ID and User_ID to POSUsers/GetPOSRolesOfUser. FromJson keeps the order of the answer
 * and reads each member through exactMember.
 */
#include "api/FetchRolesOfPosUser.h"

#include "api/JsonLookup.h"

namespace {

// Looks the member up with the JSON object's own find, so only the exact name matches. A missing
// member gives an empty string, and a present one is turned into text by MemberText.
QString exactMember(const TJson &obj, const char *name)
{
    const auto it = obj.find(name);
    return it == obj.end() ? QString() : CorvaneJsonSafe::MemberText(*it);
}

} // namespace

TPosRolesDataSet TFetchRolesOfPosUser::FromJson(const TJson &Array)
{
    return JsonLookup::Rows<TPosRoleRow>(Array, [](const TJson &element) {
        return std::optional<TPosRoleRow>(
            {exactMember(element, "Role_ID"), exactMember(element, "Role_Name"), exactMember(element, "Role_Group")});
    });
}

void TFetchRolesOfPosUser::FetchAsync(const QString &Customer_ID, const QString &Restaurant_ID, const QString &User_ID,
                                      const QString &DefaultErrorDescription, QObject *context,
                                      TOnCompleted OnCompletedOnUi)
{
    JsonLookup::FetchAsync<TPosRolesDataSet>(QStringLiteral("POSUsers/GetPOSRolesOfUser"),
                                             {{QStringLiteral("Customer_ID"), Customer_ID},
                                              {QStringLiteral("Restaurant_ID"), Restaurant_ID},
                                              {QStringLiteral("User_ID"), User_ID}},
                                             DefaultErrorDescription, context, &FromJson, OnCompletedOnUi);
}
