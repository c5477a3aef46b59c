#include "api/FetchRolesOfPosUser.h"

#include "api/CorvaneApiHelpers.h"

namespace {

QString exactMember(const TJson &obj, const char *name)
{
    const auto it = obj.find(name);
    return it == obj.end() ? QString() : CorvaneJsonSafe::MemberText(*it);
}

} // namespace

TPosRolesDataSet TFetchRolesOfPosUser::FromJson(const TJson &Array)
{
    TPosRolesDataSet rows;
    if (!Array.is_array())
        return rows;
    for (const TJson &element : Array) {
        if (!element.is_object())
            continue;
        rows.append(
            {exactMember(element, "Role_ID"), exactMember(element, "Role_Name"), exactMember(element, "Role_Group")});
    }
    return rows;
}

void TFetchRolesOfPosUser::FetchAsync(const QString &Customer_ID, const QString &Restaurant_ID, const QString &User_ID,
                                      const QString &DefaultErrorDescription, QObject *context,
                                      TOnCompleted OnCompletedOnUi)
{
    TCorvaneApi::GetJsonArrayAsync(
        QStringLiteral("POSUsers/GetPOSRolesOfUser"),
        {{QStringLiteral("Customer_ID"), Customer_ID},
         {QStringLiteral("Restaurant_ID"), Restaurant_ID},
         {QStringLiteral("User_ID"), User_ID}},
        DefaultErrorDescription, context,
        [OnCompletedOnUi](const std::optional<TJson> &array, const QString &error, const THttpResult &result) {
            if (!OnCompletedOnUi)
                return;
            if (!error.isEmpty() || !array)
                OnCompletedOnUi(std::nullopt, error, result);
            else
                OnCompletedOnUi(FromJson(*array), QString(), result);
        });
}
