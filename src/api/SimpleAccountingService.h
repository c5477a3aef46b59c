// The simplified accounting service: the accounts of a range and the cash vouchers, asked of the back office.
#pragma once

#include "api/ApiHttp.h"
#include "api/CorvaneJsonSafe.h"
#include "core/Money.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// One account of a range as the back office offers it for a voucher.
struct TAccountSelectionDto {
    qint64 Account_ID = 0;
    QString Account_Display_Name;
};
using TAccountSelectionList = QList<TAccountSelectionDto>;

// One line of a voucher against the cash box. The amount is exact: it travels as its decimal text.
struct TVoucherDetailItem {
    qint64 Account_ID = 0;
    qint64 Outlet_ID = 0;
    TMoney Amount;
    QString Due_Date; // empty: none
};
using TVoucherDetailList = QList<TVoucherDetailItem>;

// What a cash voucher sends besides its lines: the cash box is the debit side of an increase and the
// credit side of a decrease.
struct TCashVoucher {
    qint64 CustomerID = 0;
    qint64 RestaurantID = 0;
    qint64 CashAccountID = 0;
    qint64 CashOutletID = 0;
    QDate TransactionDate;
    QString TransactionKind;
    QString ReferenceNumber;
    QString Remarks;
    QString CreatedBy;
    TVoucherDetailList Details;
};

// The three requests of the simplified accounting. Completions run on the main thread with an error text
// that is empty on success, and are dropped once `context` is gone.
struct TSimpleAccountingService {
    static inline const QString AccountsError = QStringLiteral("Could not load accounts");
    static inline const QString ParseError = QStringLiteral("Error parsing account list");
    static inline const QString VoucherError = QStringLiteral("Failed to create voucher");

    using TAccountsProc = std::function<void(std::optional<TAccountSelectionList> Accounts, const QString &Error)>;
    using TVoucherProc = std::function<void(const QString &Error)>;

    // GET "SimplifiedAccounting/GetAccountsInRange": the accounts in array order, or none and the error.
    static void GetAccountsInRangeAsync(qint64 RestaurantID, qint64 RangeStart, qint64 RangeEnd, QObject *context,
                                        TAccountsProc OnCompleted);
    // POST "SimplifiedAccounting/CreateIncreaseVoucher": the cash box as Debit_Account_ID / Debit_Outlet_ID.
    static void CreateIncreaseVoucherAsync(const TCashVoucher &Voucher, QObject *context, TVoucherProc OnCompleted);
    // POST "SimplifiedAccounting/CreateDecreaseVoucher": the cash box as Credit_Account_ID / Credit_Outlet_ID.
    static void CreateDecreaseVoucherAsync(const TCashVoucher &Voucher, QObject *context, TVoucherProc OnCompleted);

    // The form fields of a voucher, in the order the back office reads them.
    static TNameValuePairs VoucherFields(const TCashVoucher &Voucher, bool increase);
    // The Details document: compact ASCII JSON, one object per line in list order
    // ({"Account_ID":..,"Outlet_ID":..,"Amount":..,"Due_Date":null}), the amount with its exact digits.
    static QByteArray DetailsJson(const TVoucherDetailList &Details);
    // The accounts of an answer's array: one per object element, in array order.
    static TAccountSelectionList AccountsFromJson(const TJson &Array);
};
