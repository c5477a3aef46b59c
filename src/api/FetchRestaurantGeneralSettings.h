// The restaurant's general settings lookup of the back office.
#pragma once

#include "api/ApiHttp.h"

#include <QString>
#include <QtGlobal>

// The restaurant's settings as the back office keeps them; read at every database connect.
struct TRestaurantGeneralSettings {
    QString Restaurant_Name_PL;
    QString Restaurant_Name_SL;
    QString Receipt_Footer;
    QString Printing_Options;
    QString Currency_Symbol_PL;
    QString Currency_Symbol_SL;
    int GMT_Offset_In_Minutes = 0;
    int Currency_Minor_Unit = 0;
    bool Print_Accountant_Copy = false;
    bool Print_Double_Check = false;
    bool Takeaway_Ask_For_Customer_Info = false;
    bool Revenue_Voucher_is_Needed = false;
    bool Cost_Voucher_is_Needed = false;
    qint64 Sales_Discounts_Account = 0;
    qint64 Payable_Custody_Account = 0;
    qint64 Tips_Accrual_Account = 0;
    qint64 Inventory_Account = 0;
    qint64 General_Wastage_Account = 0;
    qint64 Sales_Tax_Account = 0;
    qint64 Selective_TAX_Account = 0;
    qint64 Purchasing_Discount_Account = 0;
    qint64 Purchasing_TAX_Account = 0;
    qint64 Delivery_Revenue_Account = 0;
    double Sales_VAT_Percentage = 0.0;
};

// Blocks the caller for up to the cloud client's time-outs. On failure the record is cleared and
// `Error` says why ("Network error", "Invalid JSON response", "No settings returned", the server's words
// or "HTTP <status>").
bool FetchRestaurantSettings(const QString &Customer_ID, const QString &Restaurant_ID,
                             TRestaurantGeneralSettings &Settings, QString &Error);
// How FetchRestaurantSettings reads the back office's answer.
bool ReadRestaurantSettingsReply(const THttpResult &Result, TRestaurantGeneralSettings &Settings, QString &Error);
