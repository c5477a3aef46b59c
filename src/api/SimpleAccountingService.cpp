/*
 * Asks the back office for the accounts of a range and creates cash vouchers.
 * GetAccountsInRangeAsync turns the answer's array into account rows through AccountsFromJson; any
 * exception from that conversion becomes ParseError. The two voucher requests share postVoucher
 * and differ only in path and in the Debit_ or Credit_ prefix of the cash box fields.
 * VoucherFields includes DetailsJson's text as one field. Every completion is skipped when the
 * caller passed an empty std::function.
 */
#include "api/SimpleAccountingService.h"

#include "api/CorvaneApiHelpers.h"
#include "api/JsonLookup.h"
#include "core/JsonAsciiWriter.h"

#include <exception>

namespace {

QString idText(qint64 id)
{
    return QString::number(id);
}

// Posts the multipart form and reduces the completion to its error text; the HTTP result is
// ignored and the callback is captured by copy.
void postVoucher(const QString &path, const TCashVoucher &Voucher, bool increase, QObject *context,
                 TSimpleAccountingService::TVoucherProc OnCompleted)
{
    // The fields, the details document included, are built now: the caller's lists may go at once.
    TCorvaneApi::PostMultipartOkAsync(path, TSimpleAccountingService::VoucherFields(Voucher, increase),
                                      TSimpleAccountingService::VoucherError, context,
                                      [OnCompleted](const QString &error, const THttpResult &) {
                                          // An empty std::function would throw
                                          // std::bad_function_call if called, so it is checked
                                          // first.
                                          if (OnCompleted)
                                              OnCompleted(error);
                                      });
}

} // namespace

TAccountSelectionList TSimpleAccountingService::AccountsFromJson(const TJson &Array)
{
    return JsonLookup::Rows<TAccountSelectionDto>(
        Array, [](const TJson &element) -> std::optional<TAccountSelectionDto> {
            // A missing Account_ID reads as 0. The lambda never returns nullopt, so it drops no
            // element itself.
            return TAccountSelectionDto{CorvaneJsonSafe::GetInt64(element, "Account_ID", 0),
                                        CorvaneJsonSafe::GetStr(element, "Account_Display_Name")};
        });
}

void TSimpleAccountingService::GetAccountsInRangeAsync(qint64 RestaurantID, qint64 RangeStart, qint64 RangeEnd,
                                                       QObject *context, TAccountsProc OnCompleted)
{
    const TNameValuePairs query = {{QStringLiteral("Restaurant_ID"), idText(RestaurantID)},
                                   {QStringLiteral("Range_Start"), idText(RangeStart)},
                                   {QStringLiteral("Range_End"), idText(RangeEnd)}};
    TCorvaneApi::GetJsonArrayAsync(
        QStringLiteral("SimplifiedAccounting/GetAccountsInRange"), query, AccountsError, context,
        [OnCompleted](const std::optional<TJson> &array, const QString &error, const THttpResult &) {
            // With no one to report to, the conversion is skipped as well.
            if (!OnCompleted)
                return;
            // An error text from the request wins. A missing array with no text still reports
            // AccountsError, so the caller never gets no accounts together with an empty error.
            if (!error.isEmpty() || !array) {
                OnCompleted(std::nullopt, error.isEmpty() ? AccountsError : error);
                return;
            }
            std::optional<TAccountSelectionList> accounts;
            // AccountsFromJson may throw while reading the elements. The exception is caught here
            // so it never leaves the completion, and it reaches the caller as ParseError.
            try {
                accounts = AccountsFromJson(*array);
            } catch (const std::exception &) {
                OnCompleted(std::nullopt, ParseError);
                return;
            }
            OnCompleted(std::move(accounts), QString());
        });
}

QByteArray TSimpleAccountingService::DetailsJson(const TVoucherDetailList &Details)
{
    QList<QByteArray> lines;
    lines.reserve(Details.size());
    for (const TVoucherDetailItem &item : Details) {
        JsonAscii::TObject line;
        line.append(QStringLiteral("Account_ID"), JsonAscii::integer(item.Account_ID));
        line.append(QStringLiteral("Outlet_ID"), JsonAscii::integer(item.Outlet_ID));
        // The amount is written from its shortest decimal text, so the back office receives the
        // exact digits rather than a binary double.
        line.append(QStringLiteral("Amount"), *JsonAscii::decimal(item.Amount.toShortestString()));
        line.append(QStringLiteral("Due_Date"),
                    item.Due_Date.isEmpty() ? JsonAscii::null() : JsonAscii::string(item.Due_Date));
        lines << line.toJson();
    }
    return JsonAscii::array(lines);
}

TNameValuePairs TSimpleAccountingService::VoucherFields(const TCashVoucher &Voucher, bool increase)
{
    // An increase names the cash box fields Debit_Account_ID and Debit_Outlet_ID; a decrease names
    // them Credit_Account_ID and Credit_Outlet_ID. No other field changes.
    const QString side = increase ? QStringLiteral("Debit") : QStringLiteral("Credit");
    return {{QStringLiteral("Customer_ID"), idText(Voucher.CustomerID)},
            {QStringLiteral("Restaurant_ID"), idText(Voucher.RestaurantID)},
            {side + QStringLiteral("_Account_ID"), idText(Voucher.CashAccountID)},
            {side + QStringLiteral("_Outlet_ID"), idText(Voucher.CashOutletID)},
            {QStringLiteral("Transaction_Date"), Voucher.TransactionDate.toString(QStringLiteral("yyyy-MM-dd"))},
            {QStringLiteral("Transaction_Kind"), Voucher.TransactionKind},
            {QStringLiteral("Reference_Number"), Voucher.ReferenceNumber},
            {QStringLiteral("Remarks"), Voucher.Remarks},
            {QStringLiteral("Created_By"), Voucher.CreatedBy},
            {QStringLiteral("Details"), QString::fromLatin1(DetailsJson(Voucher.Details))}};
}

void TSimpleAccountingService::CreateIncreaseVoucherAsync(const TCashVoucher &Voucher, QObject *context,
                                                          TVoucherProc OnCompleted)
{
    postVoucher(QStringLiteral("SimplifiedAccounting/CreateIncreaseVoucher"), Voucher, true, context,
                std::move(OnCompleted));
}

void TSimpleAccountingService::CreateDecreaseVoucherAsync(const TCashVoucher &Voucher, QObject *context,
                                                          TVoucherProc OnCompleted)
{
    postVoucher(QStringLiteral("SimplifiedAccounting/CreateDecreaseVoucher"), Voucher, false, context,
                std::move(OnCompleted));
}
