// The restaurant's terminal users lookup of the back office.
#pragma once

#include "api/ApiHttp.h"
#include "api/CorvaneJsonSafe.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

struct TPosUserRow {
    QString User_ID;
    QString User_Name;
    QString User_Mobile;
    QString User_Email;
    bool IsActive = true;
    bool IsBlocked = false;
    QString Card_ID;
    qint64 CashBox_ID = 0;
    QString CashBox_Name;
};
// Ordered by User_Name; users of the same name keep their arrival order.
using TPosUsersDataSet = QList<TPosUserRow>;

// The restaurant's terminal users.
struct TFetchPosUsers {
    using TOnCompleted =
        std::function<void(std::optional<TPosUsersDataSet> Users, const QString &Error, const THttpResult &Result)>;

    static void FetchAsync(const QString &Customer_ID, const QString &Restaurant_ID,
                           const QString &DefaultErrorDescription, QObject *context, TOnCompleted OnCompletedOnUi);
    // One row per object element: a missing User_ID reads "N/A", a missing User_Name "Unknown", a missing
    // IsActive true, a missing IsBlocked false.
    static TPosUsersDataSet FromJson(const TJson &Array);
};
