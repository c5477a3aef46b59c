/*
 * Keeps one JSON object on disk with two independent sections, "Restaurant" and "Receipt", each a
 * flat copy of one settings record plus the tenant ID it was fetched for and the fetch time.
 * Readers reopen and parse the whole file on every call and give back nothing when the section is
 * absent, belongs to another tenant or lacks a valid time. Each store first reads the file,
 * replaces only its own section, then rewrites the whole file through QSaveFile. A store therefore
 * keeps whatever the other section held.
 */
#include "data/LastKnownSettingsUnit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

constexpr QFileDevice::Permissions OwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Every text field goes into the JSON as UTF-8.
std::string s(const QString &text)
{
    return text.toStdString();
}

// A missing or non-string member reads as an empty string, so absent text fields come back empty
// rather than failing the read.
QString q(const Json &obj, const char *name)
{
    const auto it = obj.find(name);
    return it != obj.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

// A missing or non-integer member, including a float such as 2.5, reads as 0.
qint64 i64(const Json &obj, const char *name)
{
    const auto it = obj.find(name);
    return it != obj.end() && it->is_number_integer() ? it->get<qint64>() : 0;
}

// Only a real JSON true gives true; a missing member, a string "true" or the number 1 give false.
bool flag(const Json &obj, const char *name)
{
    const auto it = obj.find(name);
    return it != obj.end() && it->is_boolean() && it->get<bool>();
}

// A missing member decodes from empty text to an empty array.
QByteArray bytes(const Json &obj, const char *name)
{
    return QByteArray::fromBase64(q(obj, name).toLatin1());
}

// Times are stored in UTC with milliseconds, so fromIso gets back the same instant whatever the
// local zone.
std::string isoTime(const QDateTime &t)
{
    return s(t.toUTC().toString(Qt::ISODateWithMs));
}

QDateTime fromIso(const QString &text)
{
    return QDateTime::fromString(text, Qt::ISODateWithMs);
}

// A file that is missing, unreadable, not JSON or not a JSON object all read as an empty object;
// parse is called without exceptions, so bad text yields a non-object value and falls through to
// Json::object().
Json readFile(const QString &fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        return Json::object();
    Json doc = Json::parse(f.readAll().toStdString(), nullptr, false);
    return doc.is_object() ? doc : Json::object();
}

// Writes go through QSaveFile, so the old file stays whole until commit() succeeds; any failed
// step leaves the previous content in place and sets `error` when it is given.
bool writeFile(const QString &fileName, const Json &doc, QString *error)
{
    const auto fail = [error](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
        return fail(QStringLiteral("cannot create the folder of %1").arg(fileName));
    QSaveFile f(fileName);
    if (!f.open(QIODevice::WriteOnly))
        return fail(QStringLiteral("cannot write %1: %2").arg(fileName, f.errorString()));
    // The rights are set on the new file before anything is in it.
    if (!f.setPermissions(OwnerOnly))
        return fail(QStringLiteral("cannot protect %1").arg(fileName));
    // Indented by one space per level.
    const std::string text = doc.dump(1);
    if (f.write(text.data(), qint64(text.size())) != qint64(text.size()) || !f.commit())
        return fail(QStringLiteral("cannot write %1: %2").arg(fileName, f.errorString()));
    return true;
}

} // namespace

TLastKnownSettings::TLastKnownSettings(QString fileName) : m_fileName(std::move(fileName)) {}

// Keeps the folder and every suffix but the last: "dir/station.ini" gives
// "dir/station.last-settings.json".
QString TLastKnownSettings::fileNameBeside(const QString &settingsFileName)
{
    const QFileInfo info(settingsFileName);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QStringLiteral(".last-settings.json");
}

std::optional<TKnownRestaurantSettings> TLastKnownSettings::restaurant(const QString &Customer_ID,
                                                                       const QString &Restaurant_ID) const
{
    // The file is read fresh on every call; nothing is cached in the object.
    const Json doc = readFile(m_fileName);
    const auto it = doc.find("Restaurant");
    if (it == doc.end() || !it->is_object())
        return std::nullopt;
    const Json &o = *it;
    // The stored IDs were trimmed when written, so the arguments are trimmed too; " 42 " matches a
    // stored "42".
    if (q(o, "Customer_ID") != Customer_ID.trimmed() || q(o, "Restaurant_ID") != Restaurant_ID.trimmed())
        return std::nullopt;
    // The VAT rate is kept as text and must parse, and the fetch time must be valid; without
    // either the whole record is refused rather than given back with a guessed rate.
    const std::optional<TPercentage> vat = TPercentage::parse(q(o, "Sales_VAT_Percentage"));
    const QDateTime fetchedAt = fromIso(q(o, "Fetched_At"));
    if (!vat || !fetchedAt.isValid())
        return std::nullopt;

    TKnownRestaurantSettings known;
    known.FetchedAt = fetchedAt;
    known.Sales_VAT_Percentage = *vat;
    TRestaurantGeneralSettings &r = known.Settings;
    r.Restaurant_Name_PL = q(o, "Restaurant_Name_PL");
    r.Restaurant_Name_SL = q(o, "Restaurant_Name_SL");
    r.Receipt_Footer = q(o, "Receipt_Footer");
    r.Printing_Options = q(o, "Printing_Options");
    r.Currency_Symbol_PL = q(o, "Currency_Symbol_PL");
    r.Currency_Symbol_SL = q(o, "Currency_Symbol_SL");
    // Stored as a JSON integer and narrowed back to int.
    r.GMT_Offset_In_Minutes = int(i64(o, "GMT_Offset_In_Minutes"));
    r.Currency_Minor_Unit = int(i64(o, "Currency_Minor_Unit"));
    r.Print_Accountant_Copy = flag(o, "Print_Accountant_Copy");
    r.Print_Double_Check = flag(o, "Print_Double_Check");
    r.Takeaway_Ask_For_Customer_Info = flag(o, "Takeaway_Ask_For_Customer_Info");
    r.Revenue_Voucher_is_Needed = flag(o, "Revenue_Voucher_is_Needed");
    r.Cost_Voucher_is_Needed = flag(o, "Cost_Voucher_is_Needed");
    r.Sales_Discounts_Account = i64(o, "Sales_Discounts_Account");
    r.Payable_Custody_Account = i64(o, "Payable_Custody_Account");
    r.Tips_Accrual_Account = i64(o, "Tips_Accrual_Account");
    r.Inventory_Account = i64(o, "Inventory_Account");
    r.General_Wastage_Account = i64(o, "General_Wastage_Account");
    r.Sales_Tax_Account = i64(o, "Sales_Tax_Account");
    r.Selective_TAX_Account = i64(o, "Selective_TAX_Account");
    r.Purchasing_Discount_Account = i64(o, "Purchasing_Discount_Account");
    r.Purchasing_TAX_Account = i64(o, "Purchasing_TAX_Account");
    r.Delivery_Revenue_Account = i64(o, "Delivery_Revenue_Account");
    // The record's double is filled from the exact percentage so both copies agree.
    r.Sales_VAT_Percentage = vat->toDouble();
    return known;
}

std::optional<TKnownReceiptSettings> TLastKnownSettings::receipt(const QString &Outlet_ID) const
{
    // Same read-and-match rule as restaurant(), keyed on the trimmed outlet ID alone.
    const Json doc = readFile(m_fileName);
    const auto it = doc.find("Receipt");
    if (it == doc.end() || !it->is_object())
        return std::nullopt;
    const Json &o = *it;
    const QDateTime fetchedAt = fromIso(q(o, "Fetched_At"));
    if (q(o, "Outlet_ID") != Outlet_ID.trimmed() || !fetchedAt.isValid())
        return std::nullopt;

    TKnownReceiptSettings known;
    known.FetchedAt = fetchedAt;
    TOutletReceiptSettings &r = known.Settings;
    r.Receipt_Header = q(o, "Receipt_Header");
    r.Receipt_Footer = q(o, "Receipt_Footer");
    r.Print_Accountant_Copy = flag(o, "Print_Accountant_Copy");
    r.Print_Double_Check = flag(o, "Print_Double_Check");
    r.Receipt_Language = q(o, "Receipt_Language");
    r.Login_Method = q(o, "Login_Method");
    r.Reason_Method = q(o, "Reason_Method");
    // Images are kept as Base64 text; a missing or empty member gives an empty array.
    r.Receipt_Image_Bytes = bytes(o, "Receipt_Image_Base64");
    r.KitchenCopyImage_Bytes = bytes(o, "KitchenCopyImage_Base64");
    return known;
}

bool TLastKnownSettings::storeRestaurant(const QString &Customer_ID, const QString &Restaurant_ID,
                                         const TKnownRestaurantSettings &known, QString *error)
{
    const TRestaurantGeneralSettings &r = known.Settings;
    Json o = Json::object();
    // IDs are trimmed here so that the trimmed comparison in restaurant() matches.
    o["Customer_ID"] = s(Customer_ID.trimmed());
    o["Restaurant_ID"] = s(Restaurant_ID.trimmed());
    o["Fetched_At"] = isoTime(known.FetchedAt);
    o["Restaurant_Name_PL"] = s(r.Restaurant_Name_PL);
    o["Restaurant_Name_SL"] = s(r.Restaurant_Name_SL);
    o["Receipt_Footer"] = s(r.Receipt_Footer);
    o["Printing_Options"] = s(r.Printing_Options);
    o["Currency_Symbol_PL"] = s(r.Currency_Symbol_PL);
    o["Currency_Symbol_SL"] = s(r.Currency_Symbol_SL);
    o["GMT_Offset_In_Minutes"] = r.GMT_Offset_In_Minutes;
    o["Currency_Minor_Unit"] = r.Currency_Minor_Unit;
    o["Print_Accountant_Copy"] = r.Print_Accountant_Copy;
    o["Print_Double_Check"] = r.Print_Double_Check;
    o["Takeaway_Ask_For_Customer_Info"] = r.Takeaway_Ask_For_Customer_Info;
    o["Revenue_Voucher_is_Needed"] = r.Revenue_Voucher_is_Needed;
    o["Cost_Voucher_is_Needed"] = r.Cost_Voucher_is_Needed;
    o["Sales_Discounts_Account"] = r.Sales_Discounts_Account;
    o["Payable_Custody_Account"] = r.Payable_Custody_Account;
    o["Tips_Accrual_Account"] = r.Tips_Accrual_Account;
    o["Inventory_Account"] = r.Inventory_Account;
    o["General_Wastage_Account"] = r.General_Wastage_Account;
    o["Sales_Tax_Account"] = r.Sales_Tax_Account;
    o["Selective_TAX_Account"] = r.Selective_TAX_Account;
    o["Purchasing_Discount_Account"] = r.Purchasing_Discount_Account;
    o["Purchasing_TAX_Account"] = r.Purchasing_TAX_Account;
    o["Delivery_Revenue_Account"] = r.Delivery_Revenue_Account;
    // The rate is written as its shortest exact text so TPercentage::parse reads back the same
    // value.
    o["Sales_VAT_Percentage"] = s(known.Sales_VAT_Percentage.toShortestString());

    // Read-modify-write: the "Receipt" section already in the file is carried over unchanged.
    Json doc = readFile(m_fileName);
    doc["Restaurant"] = o;
    return writeFile(m_fileName, doc, error);
}

bool TLastKnownSettings::storeReceipt(const QString &Outlet_ID, const TKnownReceiptSettings &known, QString *error)
{
    const TOutletReceiptSettings &r = known.Settings;
    Json o = Json::object();
    o["Outlet_ID"] = s(Outlet_ID.trimmed());
    o["Fetched_At"] = isoTime(known.FetchedAt);
    o["Receipt_Header"] = s(r.Receipt_Header);
    o["Receipt_Footer"] = s(r.Receipt_Footer);
    o["Print_Accountant_Copy"] = r.Print_Accountant_Copy;
    o["Print_Double_Check"] = r.Print_Double_Check;
    o["Receipt_Language"] = s(r.Receipt_Language);
    o["Login_Method"] = s(r.Login_Method);
    o["Reason_Method"] = s(r.Reason_Method);
    o["Receipt_Image_Base64"] = r.Receipt_Image_Bytes.toBase64().toStdString();
    o["KitchenCopyImage_Base64"] = r.KitchenCopyImage_Bytes.toBase64().toStdString();

    // Read-modify-write: the "Restaurant" section already in the file is carried over unchanged.
    Json doc = readFile(m_fileName);
    doc["Receipt"] = o;
    return writeFile(m_fileName, doc, error);
}
