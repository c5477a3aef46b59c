/*
 * Reads the restaurant's general settings: names, currency, printing switches, ledger account
 * numbers and the VAT rate. FetchRestaurantSettings does a blocking GET
 * OnPremisesSync/GetRestaurantSettings with Customer_ID and Restaurant_ID and passes the reply to
 * ReadRestaurantSettingsReply. That reader resets the record, turns failures into Error text and
 * fills every field from one JSON object.
 */
#include "api/FetchRestaurantGeneralSettings.h"

#include "api/ApiHttp.h"
#include "api/CorvaneJsonSafe.h"

using namespace CorvaneJsonSafe;

bool FetchRestaurantSettings(const QString &Customer_ID, const QString &Restaurant_ID,
                             TRestaurantGeneralSettings &Settings, QString &Error)
{
    const THttpResult result = TApiHttp::Shared()->GetSync(
        QStringLiteral("OnPremisesSync/GetRestaurantSettings"),
        {{QStringLiteral("Customer_ID"), Customer_ID}, {QStringLiteral("Restaurant_ID"), Restaurant_ID}});
    return ReadRestaurantSettingsReply(result, Settings, Error);
}

bool ReadRestaurantSettingsReply(const THttpResult &result, TRestaurantGeneralSettings &Settings, QString &Error)
{
    // The record is reset first so a failed read never leaves values from an earlier call in it.
    Settings = TRestaurantGeneralSettings();
    Error.clear();
    if (result.StatusCode == 0) {
        Error = result.Body.trimmed().isEmpty() ? QStringLiteral("Network error") : result.Body;
        return false;
    }
    if (!result.Ok()) {
        // The error text falls back in three steps: the message the server put in its body, then
        // the trimmed raw body, then "HTTP <status>", for example "HTTP 500" for an empty 500
        // reply.
        Error = ExtractApiErrorMessage(result.Body);
        if (Error.isEmpty())
            Error = result.Body.trimmed();
        if (Error.isEmpty())
            Error = QStringLiteral("HTTP %1").arg(result.StatusCode);
        return false;
    }
    // An empty or whitespace-only body is never handed to the parser and counts as invalid JSON.
    const std::optional<TJson> parsed = result.Body.trimmed().isEmpty() ? std::nullopt : ParseJson(result.Body);
    if (!parsed) {
        Error = QStringLiteral("Invalid JSON response");
        return false;
    }
    // A bare object is used as it is; otherwise the first object element of the parsed value is
    // taken, and without one the call fails with "No settings returned".
    const TJson *obj = parsed->is_object() ? &*parsed : FirstObjectOfArray(&*parsed);
    if (!obj) {
        Error = QStringLiteral("No settings returned");
        return false;
    }

    TRestaurantGeneralSettings &s = Settings;
    s.Restaurant_Name_PL = GetStr(obj, "Restaurant_Name_PL");
    s.Restaurant_Name_SL = GetStr(obj, "Restaurant_Name_SL");
    s.Receipt_Footer = GetStr(obj, "Receipt_Footer");
    s.Printing_Options = GetStr(obj, "Printing_Options");
    s.Currency_Symbol_PL = GetStr(obj, "Currency_Symbol_PL");
    s.Currency_Symbol_SL = GetStr(obj, "Currency_Symbol_SL");
    s.GMT_Offset_In_Minutes = GetInt(obj, "GMT_Offset_In_Minutes", 0);
    // A reply without Currency_Minor_Unit gets 2, while a reset or failed record holds the
    // struct's 0.
    s.Currency_Minor_Unit = GetInt(obj, "Currency_Minor_Unit", 2);
    s.Print_Accountant_Copy = GetBool(obj, "Print_Accountant_Copy");
    s.Print_Double_Check = GetBool(obj, "Print_Double_Check");
    s.Takeaway_Ask_For_Customer_Info = GetBool(obj, "Takeaway_Ask_For_Customer_Info");
    s.Revenue_Voucher_is_Needed = GetBool(obj, "Revenue_Voucher_is_Needed");
    s.Cost_Voucher_is_Needed = GetBool(obj, "Cost_Voucher_is_Needed");
    s.Sales_Discounts_Account = GetInt64(obj, "Sales_Discounts_Account");
    s.Payable_Custody_Account = GetInt64(obj, "Payable_Custody_Account");
    s.Tips_Accrual_Account = GetInt64(obj, "Tips_Accrual_Account");
    s.Inventory_Account = GetInt64(obj, "Inventory_Account");
    s.General_Wastage_Account = GetInt64(obj, "General_Wastage_Account");
    s.Sales_Tax_Account = GetInt64(obj, "Sales_Tax_Account");
    s.Selective_TAX_Account = GetInt64(obj, "Selective_TAX_Account");
    s.Purchasing_Discount_Account = GetInt64(obj, "Purchasing_Discount_Account");
    s.Purchasing_TAX_Account = GetInt64(obj, "Purchasing_TAX_Account");
    s.Delivery_Revenue_Account = GetInt64(obj, "Delivery_Revenue_Account");
    s.Sales_VAT_Percentage = GetFloat(obj, "Sales_VAT_Percentage");
    return true;
}
