// The station's settings, each declared once: its key, value name, type, default and meaning.
#pragma once

#include <QString>
#include <span>

// The keys of the settings tree below ROOT (the group "Vantrel Edition" of the station's settings file); Root is
// ROOT itself.
enum class TSettingGroup {
    Root,
    Api,
    ApiLocal,
    DatabaseLocal,
    LocalPrinter,
    TwoLinesDisplay,
    ImagesDisplay,
    RemoteApprovals,
    WebPages,
    Discovery,
};

// Every value of the settings tree that the terminal or a tool preparing a station reads or writes. Readers and
// writers name a value by its id; its key and name as they stand in the file, its type and its default come from
// its declaration (SettingKeys.cpp), and the docs' list of settings is made from the same declarations.
enum class TSetting {
    // ROOT
    Customer_ID,
    Restaurant_ID,
    Outlet_ID,
    Restaurant_Name_PL,
    Outlet_Name_PL,
    Cashbox_Account_ID,
    Training_Mode,
    Limit_To_Waiter_Orders,
    Notifications_Language,
    Interactive_Deadline_Seconds,
    License_Code,
    Device_Token,
    // "Api"
    Api_Base_Url,
    Api_Max_Reply_MB,
    // "Api Local"
    Api_Local_Url,
    Api_Local_Key,
    Api_Local_Certificate_SHA256,
    // "Database Local"
    Database_Source,
    Database_Catalog,
    Database_UserName,
    Database_Password,
    // "Local Printer"
    This_Station_Printer,
    A4_Printer,
    // "Two Lines Display"
    Use2LinesDisplay,
    ComPort,
    // "Images Display"
    UseImagesDisplay,
    SecondsToSwitch,
    ImagesFolder,
    // "Remote Approvals"
    Remote_Approval_Waiting_Period,
    // "Web Pages"
    Invoice_Pages_Url,
    Update_Download_Page,
    Support_Ticket_Page,
    Ticket_Status_Page,
    Training_Manuals_Page,
    Training_Videos_Page,
    Users_FAQ_Page,
    // "Discovery"
    Scan_Subnets,
};

// How a value is written and read.
enum class TSettingType {
    Text,       // any text
    Secret,     // text that is never logged or shown: a password, a key, a token
    YesNo,      // on only for exactly "Yes"
    Flag,       // 1 or 0 (a hand-written "true" or "false" too)
    Number,     // a whole number
    WebAddress, // an http or https address
};

struct TSettingKey {
    TSetting Id;
    TSettingGroup Group;
    const char *Name; // as it stands in the file
    TSettingType Type;
    // What a missing value reads as, in the file's own form; empty: nothing.
    const char *Default = "";
    // How the docs give the default when it is worked out at run time (no `Default` then); null: `Default`.
    const char *DefaultShown = nullptr;
    // One line: what the value is, who writes it, what an empty one means.
    const char *Meaning = "";
};

namespace SettingKeys {

// Every declared setting, in the order of TSetting.
std::span<const TSettingKey> all();
// The declaration of `setting`; null for an id that is none of TSetting's (a number cast to it).
const TSettingKey *find(TSetting setting);

// The key's name in the file: empty for ROOT, "Api Local", ...
QString groupName(TSettingGroup group);
QString name(TSetting setting);
QString defaultValue(TSetting setting);
// "Key/Name" ("Name" alone in ROOT): how the docs and the messages name a setting.
QString path(TSetting setting);
// The message of a command that needs an address no one has set, as the invoice pages give it: "The address of
// <what> is not set for this station, so <consequence>. Ask your administrator to set it (<path>)."
QString notSetText(TSetting setting, const QString &what, const QString &consequence);

} // namespace SettingKeys
