/*
 * Wraps the back office's credit-customer endpoints. Reads build their query pairs and go through
 * fetchTable to TCorvaneApi::GetJsonArrayAsync; the returned array is handed to a table builder,
 * which applies a fixed column list through readCell. The summary read takes its own path so that
 * a parse failure becomes an error. Writes build ordered form fields and go through post to
 * PostMultipartOkAsync, which reduces the reply to an error text; creation instead reads the new
 * id from the answer object. Each completion is checked for emptiness before it is called.
 */
#include "api/CreditCustomerService.h"

#include "api/CorvaneApiHelpers.h"
#include "api/JsonLookup.h"

#include <exception>
#include <memory>

namespace {

using namespace CorvaneJsonSafe;

// How one column of a table is read from an element.
enum class TRead { Id, Count, Text, Amount, Date, Active };

// `name` is used both as the JSON member read from each element and as the column's name in the
// recordset.
struct TColumn {
    const char *name;
    TRead read;
};

// Text is handled after the switch, so any value not listed in it also comes out as a Text column.
TSqlColumnKind kindOf(TRead read)
{
    switch (read) {
    case TRead::Id:
    case TRead::Count:
        return TSqlColumnKind::Integer;
    case TRead::Amount:
        return TSqlColumnKind::Decimal;
    case TRead::Date:
        return TSqlColumnKind::DateTime;
    case TRead::Active:
        return TSqlColumnKind::Boolean;
    case TRead::Text:
        break;
    }
    return TSqlColumnKind::Text;
}

// Each kind has its own default when the member is missing: 0 for ids and counts, "0" for amounts,
// true for Active, an empty string for Text, and a null QVariant for a date that is absent or
// unreadable.
QVariant readCell(const TJson &element, const TColumn &column)
{
    switch (column.read) {
    case TRead::Id:
        return GetInt64(element, column.name, 0);
    case TRead::Count:
        return GetInt(element, column.name, 0);
    case TRead::Amount:
        return GetDecimalText(element, column.name, QStringLiteral("0"));
    case TRead::Date: {
        const QDateTime when = GetDateTime(element, column.name);
        // The date is rebuilt from its date and time fields alone, so the UTC clock reading is
        // kept but no longer marked as UTC; for example, 14:30 UTC is stored as 14:30.
        return when.isValid() ? QVariant(QDateTime(when.date(), when.time())) : QVariant();
    }
    case TRead::Active:
        return GetBool(element, column.name, true);
    case TRead::Text:
        break;
    }
    return GetStr(element, column.name);
}

// The column names and kinds are set before the input is checked, so a null or non-array input
// still gives an empty table with all its columns; this is how the builders' default null argument
// yields the empty tables.
TCapturedRecordset table(const QList<TColumn> &columns, const TJson *array)
{
    QStringList names;
    QList<TSqlColumnKind> kinds;
    for (const TColumn &c : columns) {
        names << QLatin1String(c.name);
        kinds << kindOf(c.read);
    }
    TCapturedRecordset result(names, kinds);
    if (!array || !array->is_array())
        return result;
    for (const TJson &element : *array) {
        // Elements that are not objects are skipped without a placeholder row, so the row count
        // can be lower than the array's size.
        if (!element.is_object())
            continue;
        QVariantList row;
        row.reserve(columns.size());
        for (const TColumn &c : columns)
            row << readCell(element, c);
        result.appendRow(std::move(row));
    }
    return result;
}

QString idText(qint64 id)
{
    return QString::number(id);
}

QString dayText(const QDate &day)
{
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

// `make` is one of the New...Table builders. It runs only when the error is empty and an array
// arrived. An empty error with no array is reported as `defaultError`, so a failure always carries
// some text.
void fetchTable(const QString &path, const TNameValuePairs &query, const QString &defaultError, QObject *context,
                TCapturedRecordset (*make)(const TJson *), TCreditCustomerService::TTableProc OnCompleted)
{
    TCorvaneApi::GetJsonArrayAsync(path, query, defaultError, context,
                                   [make, defaultError, OnCompleted](const std::optional<TJson> &array,
                                                                     const QString &error, const THttpResult &result) {
                                       if (!OnCompleted)
                                           return;
                                       if (!error.isEmpty() || !array)
                                           OnCompleted(std::nullopt, error.isEmpty() ? defaultError : error, result);
                                       else
                                           OnCompleted(make(&*array), QString(), result);
                                   });
}

// Only the error text reaches the caller; the HTTP result is dropped.
void post(const QString &path, const TNameValuePairs &fields, const QString &defaultError, QObject *context,
          TCreditCustomerService::TWriteProc OnCompleted)
{
    TCorvaneApi::PostMultipartOkAsync(path, fields, defaultError, context,
                                      [OnCompleted](const QString &error, const THttpResult &) {
                                          if (OnCompleted)
                                              OnCompleted(error);
                                      });
}

} // namespace

TCapturedRecordset TCreditCustomerService::NewCreditCustomersTable(const TJson *Array)
{
    return table({{"Customer_ID", TRead::Id},
                  {"Restaurant_ID", TRead::Id},
                  {"CreditCustomer_ID", TRead::Id},
                  {"Account_ID", TRead::Id},
                  {"CreditCustomer_Kind", TRead::Text},
                  {"CreditCustomer_Name", TRead::Text},
                  {"CreditCustomer_Mobile", TRead::Text},
                  {"Remarks", TRead::Text},
                  {"isActive", TRead::Active},
                  {"Transactions_Count", TRead::Count},
                  {"Total_Debit", TRead::Amount},
                  {"Total_Credit", TRead::Amount},
                  {"Balance", TRead::Amount}},
                 Array);
}

TCapturedRecordset TCreditCustomerService::NewCreditPaymentsTable(const TJson *Array)
{
    return table({{"Payment_ID", TRead::Id},
                  {"Payment_Date", TRead::Date},
                  {"CreditCustomer_ID", TRead::Id},
                  {"JVs_Master_ID", TRead::Id},
                  {"CreditCustomer_Name", TRead::Text},
                  {"CreditCustomers_Account_ID", TRead::Id},
                  {"Payment_Kind", TRead::Text},
                  {"Payment_Amount", TRead::Amount},
                  {"Payment_Method", TRead::Text},
                  {"Remarks", TRead::Text},
                  {"Receiving_Outlet_ID", TRead::Id},
                  {"Receiving_Outlet_Name", TRead::Text},
                  {"Receiving_Account_ID", TRead::Id},
                  {"Receiving_Account_Name", TRead::Text},
                  {"Customer_ID", TRead::Id},
                  {"Restaurant_ID", TRead::Id}},
                 Array);
}

TCapturedRecordset TCreditCustomerService::NewCustomerBalancesTable(const TJson *Array)
{
    return table({{"Account_ID", TRead::Id}, {"Account_Name", TRead::Text}, {"Balance", TRead::Amount}}, Array);
}

// GetDecimalText falls back to "0", so a missing Total_Amount gives a zero amount. Only a value
// that TMoney::parse rejects throws, and GetPaymentSummaryAsync catches std::exception around this
// call and reports SummaryReadError instead.
TPaymentSummaryList TCreditCustomerService::PaymentSummaryFromJson(const TJson &Array)
{
    return JsonLookup::Rows<TPaymentSummaryDto>(Array, [](const TJson &e) -> std::optional<TPaymentSummaryDto> {
        const std::optional<TMoney> amount = TMoney::parse(GetDecimalText(e, "Total_Amount"));
        if (!amount)
            throw std::runtime_error("Total_Amount out of range");
        return TPaymentSummaryDto{GetStr(e, "Payment_Kind"), GetInt(e, "Total_Qty", 0), *amount};
    });
}

void TCreditCustomerService::FetchListAsync(qint64 RestaurantID, const QString &StatusFilter,
                                            const QString &BalanceFilter, QObject *context, TTableProc OnCompleted)
{
    fetchTable(QStringLiteral("CreditCustomers/GetCreditCustomers"),
               {{QStringLiteral("Restaurant_ID"), idText(RestaurantID)},
                {QStringLiteral("Status_Filter"), StatusFilter},
                {QStringLiteral("Balance_Filter"), BalanceFilter}},
               ListError, context, &NewCreditCustomersTable, std::move(OnCompleted));
}

void TCreditCustomerService::FetchPaymentsAsync(qint64 CustomerID, qint64 RestaurantID, qint64 ReceivingOutletID,
                                                const QDate &DateFrom, const QDate &DateTo, QObject *context,
                                                TTableProc OnCompleted)
{
    // An open bound asks for every payment on that side.
    const QString from = DateFrom.isValid() ? dayText(DateFrom) : QStringLiteral("1900-01-01");
    const QString to = DateTo.isValid() ? dayText(DateTo) : QStringLiteral("2900-01-01");
    fetchTable(QStringLiteral("CreditCustomers/GetCreditCustomerPaymentsForOutlet"),
               {{QStringLiteral("Customer_ID"), idText(CustomerID)},
                {QStringLiteral("Restaurant_ID"), idText(RestaurantID)},
                {QStringLiteral("Receiving_Outlet_ID"), idText(ReceivingOutletID)},
                {QStringLiteral("Filter_Start_Date"), from},
                {QStringLiteral("Filter_End_Date"), to}},
               PaymentsError, context, &NewCreditPaymentsTable, std::move(OnCompleted));
}

void TCreditCustomerService::FetchBalancesAsync(qint64 CustomerID, qint64 RestaurantID, QObject *context,
                                                TTableProc OnCompleted)
{
    fetchTable(
        QStringLiteral("CreditCustomers/GetCreditCustomersWithBalance"),
        {{QStringLiteral("Customer_ID"), idText(CustomerID)}, {QStringLiteral("Restaurant_ID"), idText(RestaurantID)}},
        BalancesError, context, &NewCustomerBalancesTable, std::move(OnCompleted));
}

// SummaryError is only the default passed to the request helper. Here an error text that is empty
// or only whitespace, with no usable array, is reported as SummaryReadError.
void TCreditCustomerService::GetPaymentSummaryAsync(qint64 CustomerID, qint64 RestaurantID, qint64 ReceivingOutletID,
                                                    const QDate &TheDay, QObject *context, TSummaryProc OnCompleted)
{
    TCorvaneApi::GetJsonArrayAsync(
        QStringLiteral("CreditCustomers/GetCreditPaymentsSummary"),
        {{QStringLiteral("Customer_ID"), idText(CustomerID)},
         {QStringLiteral("Restaurant_ID"), idText(RestaurantID)},
         {QStringLiteral("Receiving_Outlet_ID"), idText(ReceivingOutletID)},
         {QStringLiteral("The_Day"), dayText(TheDay)}},
        SummaryError, context,
        [OnCompleted](const std::optional<TJson> &array, const QString &error, const THttpResult &) {
            if (!OnCompleted)
                return;
            // Whatever went wrong has a text: a report must never take a failure for a day without payments.
            if (!error.trimmed().isEmpty() || !array) {
                OnCompleted(std::nullopt, error.trimmed().isEmpty() ? SummaryReadError : error);
                return;
            }
            // A summary that throws while being read is turned into an error, never into an empty
            // list.
            try {
                OnCompleted(PaymentSummaryFromJson(*array), QString());
            } catch (const std::exception &) {
                OnCompleted(std::nullopt, SummaryReadError);
            }
        });
}

// A creation answer may name the id either way. For example, {"CreditCustomer_ID":0,"id":42} gives
// 42, and an answer holding neither gives 0. Names are looked up as JsonFind does, first exactly
// and then ignoring the case of ASCII letters.
qint64 TCreditCustomerService::CreatedId(const TJson &Answer)
{
    const qint64 id = GetInt64(Answer, "CreditCustomer_ID", 0);
    return id != 0 ? id : GetInt64(Answer, "id", 0);
}

// Creation sends CreatedBy but no CreditCustomer_ID or Account_ID; UpdateFields does the reverse.
TNameValuePairs TCreditCustomerService::CreateFields(const TCreditCustomerFields &c)
{
    return {{QStringLiteral("Customer_ID"), idText(c.CustomerID)},
            {QStringLiteral("Restaurant_ID"), idText(c.RestaurantID)},
            {QStringLiteral("Name"), c.Name},
            {QStringLiteral("Mobile"), c.Mobile},
            {QStringLiteral("Kind"), c.Kind},
            {QStringLiteral("Remarks"), c.Remarks},
            {QStringLiteral("isActive"), BoolToApiText(c.IsActive)},
            {QStringLiteral("CreatedBy"), c.CreatedBy}};
}

TNameValuePairs TCreditCustomerService::UpdateFields(const TCreditCustomerFields &c)
{
    return {{QStringLiteral("Customer_ID"), idText(c.CustomerID)},
            {QStringLiteral("Restaurant_ID"), idText(c.RestaurantID)},
            {QStringLiteral("CreditCustomer_ID"), idText(c.CreditCustomerID)},
            {QStringLiteral("Account_ID"), idText(c.AccountID)},
            {QStringLiteral("Name"), c.Name},
            {QStringLiteral("Mobile"), c.Mobile},
            {QStringLiteral("Kind"), c.Kind},
            {QStringLiteral("Remarks"), c.Remarks},
            {QStringLiteral("isActive"), BoolToApiText(c.IsActive)}};
}

// Amount is sent as TMoney's shortest text and never as a double. UpdatePaymentFields adds
// JVs_Master_ID, which names the payment being replaced, and lists Payment_Kind in a different
// position.
TNameValuePairs TCreditCustomerService::AddPaymentFields(const TCreditPaymentFields &p)
{
    return {{QStringLiteral("Customer_ID"), idText(p.CustomerID)},
            {QStringLiteral("Restaurant_ID"), idText(p.RestaurantID)},
            {QStringLiteral("CreditCustomer_ID"), idText(p.CreditCustomerID)},
            {QStringLiteral("Customer_Account_ID"), idText(p.CustomerAccountID)},
            {QStringLiteral("Payment_Account_ID"), idText(p.PaymentAccountID)},
            {QStringLiteral("Outlet_ID"), idText(p.OutletID)},
            {QStringLiteral("Payment_Method"), p.PaymentMethod},
            {QStringLiteral("Amount"), p.Amount.toShortestString()},
            {QStringLiteral("Payment_Date"), dayText(p.PaymentDate)},
            {QStringLiteral("Remarks"), p.Remarks},
            {QStringLiteral("CreatedBy"), p.CreatedBy},
            {QStringLiteral("Payment_Kind"), p.PaymentKind}};
}

TNameValuePairs TCreditCustomerService::UpdatePaymentFields(const TCreditPaymentFields &p)
{
    return {{QStringLiteral("Customer_ID"), idText(p.CustomerID)},
            {QStringLiteral("Restaurant_ID"), idText(p.RestaurantID)},
            {QStringLiteral("JVs_Master_ID"), idText(p.JVsMasterID)},
            {QStringLiteral("CreditCustomer_ID"), idText(p.CreditCustomerID)},
            {QStringLiteral("Customer_Account_ID"), idText(p.CustomerAccountID)},
            {QStringLiteral("Payment_Account_ID"), idText(p.PaymentAccountID)},
            {QStringLiteral("Outlet_ID"), idText(p.OutletID)},
            {QStringLiteral("Payment_Method"), p.PaymentMethod},
            {QStringLiteral("Payment_Kind"), p.PaymentKind},
            {QStringLiteral("Amount"), p.Amount.toShortestString()},
            {QStringLiteral("Payment_Date"), dayText(p.PaymentDate)},
            {QStringLiteral("Remarks"), p.Remarks},
            {QStringLiteral("CreatedBy"), p.CreatedBy}};
}

void TCreditCustomerService::CreateAsync(const TCreditCustomerFields &Customer, QObject *context,
                                         TCreateProc OnCompleted)
{
    TCorvaneApi::PostMultipartJsonObjectAsync(
        QStringLiteral("CreditCustomers/CreateCreditCustomer"), CreateFields(Customer), CreateError, context,
        [OnCompleted](const std::optional<TJson> &answer, const QString &error, const THttpResult &) {
            if (!OnCompleted)
                return;
            if (!error.isEmpty() || !answer) {
                OnCompleted(0, error.isEmpty() ? CreateError : error);
                return;
            }
            const qint64 id = CreatedId(*answer);
            // An id of 0 or below is refused with NoIdError, even though the request itself
            // succeeded.
            if (id <= 0)
                OnCompleted(0, NoIdError);
            else
                OnCompleted(id, QString());
        });
}

void TCreditCustomerService::UpdateAsync(const TCreditCustomerFields &Customer, QObject *context,
                                         TWriteProc OnCompleted)
{
    post(QStringLiteral("CreditCustomers/UpdateCreditCustomer"), UpdateFields(Customer), UpdateError, context,
         std::move(OnCompleted));
}

void TCreditCustomerService::AddPaymentAsync(const TCreditPaymentFields &Payment, QObject *context,
                                             TWriteProc OnCompleted)
{
    post(QStringLiteral("CreditCustomers/AddCreditCustomerPayment"), AddPaymentFields(Payment), AddPaymentError,
         context, std::move(OnCompleted));
}

void TCreditCustomerService::UpdatePaymentAsync(const TCreditPaymentFields &Payment, QObject *context,
                                                TWriteProc OnCompleted)
{
    // The change is sent to the drop-and-create endpoint, which takes the payment's JVs_Master_ID
    // from UpdatePaymentFields.
    post(QStringLiteral("CreditCustomers/DropAndCreateCreditCustomerPayment"), UpdatePaymentFields(Payment),
         UpdatePaymentError, context, std::move(OnCompleted));
}

void TCreditCustomerService::DeletePaymentAsync(qint64 CustomerID, qint64 RestaurantID, qint64 PaymentID,
                                                qint64 JVsMasterID, QObject *context, TWriteProc OnCompleted)
{
    // A deletion names both the payment and its journal voucher.
    post(QStringLiteral("CreditCustomers/DeleteCreditCustomerPayment"),
         {{QStringLiteral("Customer_ID"), idText(CustomerID)},
          {QStringLiteral("Restaurant_ID"), idText(RestaurantID)},
          {QStringLiteral("Payment_ID"), idText(PaymentID)},
          {QStringLiteral("JVs_Master_ID"), idText(JVsMasterID)}},
         DeletePaymentError, context, std::move(OnCompleted));
}
