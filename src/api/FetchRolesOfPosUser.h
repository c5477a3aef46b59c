// The lookup of one user's roles in the back office.
#pragma once

#include "api/ApiHttp.h"
#include "api/CorvaneJsonSafe.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

struct TPosRoleRow {
    QString Role_ID;
    QString Role_Name;
    QString Role_Group;
};
// In the order the back office returned them.
using TPosRolesDataSet = QList<TPosRoleRow>;

// The roles of one user; a role check compares Role_ID whole and in the same letter case.
struct TFetchRolesOfPosUser {
    using TOnCompleted =
        std::function<void(std::optional<TPosRolesDataSet> Roles, const QString &Error, const THttpResult &Result)>;

    static void FetchAsync(const QString &Customer_ID, const QString &Restaurant_ID, const QString &User_ID,
                           const QString &DefaultErrorDescription, QObject *context, TOnCompleted OnCompletedOnUi);
    // One row per object element; the members are read by their exact names only.
    static TPosRolesDataSet FromJson(const TJson &Array);
};
