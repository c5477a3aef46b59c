/*
 * Sends a user's new PIN to the back office as a multipart POST and reports back only an error
 * text.
 */
#include "api/POSUsersService.h"

#include "api/CorvaneApiHelpers.h"

void TPOSUsersService::ChangePasswordAsync(const QString &Customer_ID, const QString &Restaurant_ID,
                                           const QString &User_ID, const QString &New_Password, QObject *context,
                                           TErrorProc OnDone)
{
    // ChangePasswordErrorText is the fallback text passed to the helper for the failure message.
    TCorvaneApi::PostMultipartOkAsync(QStringLiteral("POSUsers/ChangePosUserPassword"),
                                      {{QStringLiteral("Customer_ID"), Customer_ID},
                                       {QStringLiteral("Restaurant_ID"), Restaurant_ID},
                                       {QStringLiteral("User_ID"), User_ID},
                                       {QStringLiteral("New_Password"), New_Password}},
                                      ChangePasswordErrorText, context,
                                      [OnDone = std::move(OnDone)](const QString &error, const THttpResult &) {
                                          // The HTTP result is dropped and a missing completion is
                                          // skipped, so an empty error text alone tells the caller
                                          // the change was taken.
                                          if (OnDone)
                                              OnDone(error);
                                      });
}
