// The POS users service: the back-office requests about a user's own account.
#pragma once

#include "api/ApiHttp.h"

#include <QObject>
#include <QString>
#include <functional>

// Requests about the logged-in user's own account in the cloud back office.
struct TPOSUsersService {
    static inline const QString ChangePasswordErrorText = QStringLiteral("Failed to change password");

    // The completion gets the error text worded for the user; empty when the back office took the change.
    using TErrorProc = std::function<void(const QString &Error)>;

    // Sets a new PIN for the user: a multipart POST of Customer_ID, Restaurant_ID, User_ID and New_Password,
    // accepted on a 2xx status. The completion runs on the main thread and is dropped when `context` is gone
    // by then.
    static void ChangePasswordAsync(const QString &Customer_ID, const QString &Restaurant_ID, const QString &User_ID,
                                    const QString &New_Password, QObject *context, TErrorProc OnDone);
};
