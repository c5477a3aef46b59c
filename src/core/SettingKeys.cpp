/*
 * Holds every station setting in one constant table and answers lookups from it. Each row stands
 * at the position of its TSetting value, so `find` is a bounds-checked index into the table rather
 * than a search; `name`, `defaultValue` and `path` all go through `find`. `path` joins the file
 * key from `groupName` with the value's name, and `notSetText` wraps that path in the message
 * shown when an address is missing. Two compile-time checks tie the table's order and length to
 * the enum, which is what makes the direct indexing valid. Nothing here changes at run time, so no
 * state is shared beyond the constant table.
 */
#include "core/SettingKeys.h"

#include <array>

namespace {

using G = TSettingGroup;
using S = TSetting;
using T = TSettingType;

// The station's settings. A value read by the terminal, written by one of its forms or by a tool preparing a
// station is declared here and nowhere else; docs/configuration.md lists the same rows and a test keeps the two
// equal. The defaults are those a reader takes for a missing value; where a whole key decides (the tenant ids
// stay as they were without a ROOT key), the meaning says so.
constexpr std::array Keys{
    // ---- ROOT
    TSettingKey{.Id = S::Customer_ID,
                .Group = G::Root,
                .Name = "Customer_ID",
                .Type = T::Text,
                .Meaning = "the customer's id (decimal text), the first part of the tenant every statement and "
                           "request is scoped to; written at installation"},
    TSettingKey{.Id = S::Restaurant_ID,
                .Group = G::Root,
                .Name = "Restaurant_ID",
                .Type = T::Text,
                .Meaning = "the restaurant's id (decimal text); written at installation"},
    TSettingKey{.Id = S::Outlet_ID,
                .Group = G::Root,
                .Name = "Outlet_ID",
                .Type = T::Text,
                .Meaning = "the outlet's id (decimal text); written at installation"},
    TSettingKey{.Id = S::Restaurant_Name_PL,
                .Group = G::Root,
                .Name = "Restaurant_Name_PL",
                .Type = T::Text,
                .Meaning = "the restaurant's name until the back office sends its own, and the first half of the "
                           "reports' header"},
    TSettingKey{.Id = S::Outlet_Name_PL,
                .Group = G::Root,
                .Name = "Outlet_Name_PL",
                .Type = T::Text,
                .Meaning = "the outlet's name: the window's caption and the second half of the reports' header"},
    TSettingKey{.Id = S::Cashbox_Account_ID,
                .Group = G::Root,
                .Name = "Cashbox_Account_ID",
                .Type = T::Text,
                .Meaning = "this station's cash box, an account from 10102001 to 10102999; chosen in This POS "
                           "Settings"},
    TSettingKey{.Id = S::Training_Mode,
                .Group = G::Root,
                .Name = "Training_Mode",
                .Type = T::YesNo,
                .DefaultShown = "off",
                .Meaning = "\"Yes\": receipts, copies and chits are previewed instead of printed"},
    TSettingKey{.Id = S::Limit_To_Waiter_Orders,
                .Group = G::Root,
                .Name = "Limit_To_Waiter_Orders",
                .Type = T::YesNo,
                .DefaultShown = "off",
                .Meaning = "\"Yes\": the orders screen lists only the logged-in waiter's orders"},
    TSettingKey{.Id = S::Notifications_Language,
                .Group = G::Root,
                .Name = "Notifications_Language",
                .Type = T::Text,
                .Default = "en",
                .Meaning = "the language of the managers' notifications (empty when ROOT holds no value at all)"},
    TSettingKey{.Id = S::Interactive_Deadline_Seconds,
                .Group = G::Root,
                .Name = "Interactive_Deadline_Seconds",
                .Type = T::Number,
                .Default = "10",
                .Meaning = "how long a screen waits for the database or the back office, from 3 to 60 seconds"},
    TSettingKey{.Id = S::License_Code,
                .Group = G::Root,
                .Name = "License_Code",
                .Type = T::Secret,
                .Meaning = "the station's license, sent to the back office with every request; written at "
                           "installation"},
    TSettingKey{.Id = S::Device_Token,
                .Group = G::Root,
                .Name = "Device_Token",
                .Type = T::Secret,
                .Meaning = "the station's device token, sent to the back office with every request and "
                           "notification; written at installation"},
    // ---- "Api"
    TSettingKey{.Id = S::Api_Base_Url,
                .Group = G::Api,
                .Name = "Api_Base_Url",
                .Type = T::WebAddress,
                .Meaning = "the cloud back office (https, or http on this computer only); not set: every request "
                           "to it fails and the terminal says so at start"},
    TSettingKey{.Id = S::Api_Max_Reply_MB,
                .Group = G::Api,
                .Name = "Api_Max_Reply_MB",
                .Type = T::Number,
                .Default = "16",
                .Meaning = "the largest reply either service may send, in MB (1 to 2047); a larger one is refused"},
    // ---- "Api Local"
    TSettingKey{.Id = S::Api_Local_Url,
                .Group = G::ApiLocal,
                .Name = "Api_Local_Url",
                .Type = T::WebAddress,
                .Default = "http://127.0.0.1:5151/api/v1/",
                .Meaning = "the local API service (also when blank); saved by the API status screen"},
    TSettingKey{.Id = S::Api_Local_Key,
                .Group = G::ApiLocal,
                .Name = "Api_Local_Key",
                .Type = T::Secret,
                .Default = "Pelvoro-Local-Api-Key-5151",
                .Meaning = "the key the local API service is called with (the built-in one also when blank, with a "
                           "warning in the log); saved by the API status screen"},
    TSettingKey{.Id = S::Api_Local_Certificate_SHA256,
                .Group = G::ApiLocal,
                .Name = "Api_Local_Certificate_SHA256",
                .Type = T::Text,
                .Meaning = "the SHA-256 fingerprint of the local service's own certificate, the only one then "
                           "accepted; empty: the system's authorities decide"},
    // ---- "Database Local"
    TSettingKey{.Id = S::Database_Source,
                .Group = G::DatabaseLocal,
                .Name = "Source",
                .Type = T::Text,
                .Meaning = "the outlet database's server, \"host,port\" (a bare host: port 5432), or a primary and its "
                           "standby in the order they are tried, \"host1:port1,host2:port2\"; saved by Database "
                           "Connection"},
    TSettingKey{.Id = S::Database_Catalog,
                .Group = G::DatabaseLocal,
                .Name = "Catalog",
                .Type = T::Text,
                .Meaning = "the outlet database's name; saved by Database Connection"},
    TSettingKey{.Id = S::Database_UserName,
                .Group = G::DatabaseLocal,
                .Name = "UserName",
                .Type = T::Text,
                .Meaning = "the database role the terminal logs in as; saved by Database Connection"},
    TSettingKey{.Id = S::Database_Password,
                .Group = G::DatabaseLocal,
                .Name = "Password",
                .Type = T::Secret,
                .Meaning = "that role's password; saved by Database Connection"},
    // ---- "Local Printer"
    TSettingKey{.Id = S::This_Station_Printer,
                .Group = G::LocalPrinter,
                .Name = "This Station Printer",
                .Type = T::Text,
                .Meaning = "the receipt printer: a CUPS queue, or \"PDF:<folder>\" to write every document as a PDF "
                           "file; chosen in This POS Settings"},
    TSettingKey{.Id = S::A4_Printer,
                .Group = G::LocalPrinter,
                .Name = "A4 Printer",
                .Type = T::Text,
                .Meaning = "the CUPS queue the print dialog of an A4 paper starts on; written by that dialog"},
    // ---- "Two Lines Display"
    TSettingKey{.Id = S::Use2LinesDisplay,
                .Group = G::TwoLinesDisplay,
                .Name = "Use2LinesDisplay",
                .Type = T::Flag,
                .Default = "0",
                .Meaning = "1: the pole display on `ComPort` is used; chosen in This POS Settings"},
    TSettingKey{.Id = S::ComPort,
                .Group = G::TwoLinesDisplay,
                .Name = "ComPort",
                .Type = T::Text,
                .Meaning = "the pole display's serial port (\"/dev/ttyUSB0\"); chosen in This POS Settings"},
    // ---- "Images Display"
    TSettingKey{.Id = S::UseImagesDisplay,
                .Group = G::ImagesDisplay,
                .Name = "UseImagesDisplay",
                .Type = T::Flag,
                .Default = "0",
                .Meaning = "1: the second monitor shows the slideshow; chosen in This POS Settings"},
    TSettingKey{.Id = S::SecondsToSwitch,
                .Group = G::ImagesDisplay,
                .Name = "SecondsToSwitch",
                .Type = T::Number,
                .Default = "5",
                .Meaning = "seconds between two slides (0 or less: 5, above 60: 60); chosen in This POS Settings"},
    TSettingKey{.Id = S::ImagesFolder,
                .Group = G::ImagesDisplay,
                .Name = "ImagesFolder",
                .Type = T::Text,
                .DefaultShown = "the user's Pictures folder's `CorvaneSlides/`",
                .Meaning = "the folder of the slideshow's pictures (.jpg, .jpeg, .png, .bmp); chosen in This POS "
                           "Settings"},
    // ---- "Remote Approvals"
    TSettingKey{.Id = S::Remote_Approval_Waiting_Period,
                .Group = G::RemoteApprovals,
                .Name = "Remote_Approval_Waiting_Period",
                .Type = T::Number,
                .Default = "180",
                .Meaning = "how many seconds a remote approval waits for the manager's answer"},
    // ---- "Web Pages"
    TSettingKey{.Id = S::Invoice_Pages_Url,
                .Group = G::WebPages,
                .Name = "Invoice_Pages_Url",
                .Type = T::WebAddress,
                .Meaning = "the folder of the back office's invoice pages (PayInvoice.aspx, PrintInvoice.aspx); not "
                           "set: the bills' pages say so"},
    TSettingKey{.Id = S::Update_Download_Page,
                .Group = G::WebPages,
                .Name = "Update_Download_Page",
                .Type = T::WebAddress,
                .Meaning = "the page opened for an update whose download address the back office does not name"},
    TSettingKey{.Id = S::Support_Ticket_Page,
                .Group = G::WebPages,
                .Name = "Support_Ticket_Page",
                .Type = T::WebAddress,
                .Meaning = "the maker's page for a new support ticket (Help > Support); not set: the command says so"},
    TSettingKey{.Id = S::Ticket_Status_Page,
                .Group = G::WebPages,
                .Name = "Ticket_Status_Page",
                .Type = T::WebAddress,
                .Meaning = "the maker's page of a ticket's status (Help > Support); not set: the command says so"},
    TSettingKey{.Id = S::Training_Manuals_Page,
                .Group = G::WebPages,
                .Name = "Training_Manuals_Page",
                .Type = T::WebAddress,
                .Meaning = "the maker's training manuals (Help > Training); not set: the command says so"},
    TSettingKey{.Id = S::Training_Videos_Page,
                .Group = G::WebPages,
                .Name = "Training_Videos_Page",
                .Type = T::WebAddress,
                .Meaning = "the maker's training videos (Help > Training); not set: the command says so"},
    TSettingKey{.Id = S::Users_FAQ_Page,
                .Group = G::WebPages,
                .Name = "Users_FAQ_Page",
                .Type = T::WebAddress,
                .Meaning = "the maker's answers to frequent questions (Help > Training); not set: the command says "
                           "so"},
    // ---- "Discovery"
    TSettingKey{.Id = S::Scan_Subnets,
                .Group = G::Discovery,
                .Name = "Scan_Subnets",
                .Type = T::Text,
                .DefaultShown = "the /24 networks of the physical adapters",
                .Meaning = "where the LAN searches look, and where the local API may answer over plain http: "
                           "networks in CIDR form, separated by commas (from /16 to single addresses)"},
};

// Each row stands at its id's place, so that an id finds its row at once.
constexpr bool inIdOrder()
{
    // Runs at compile time through the static_assert below. Enumerators of TSetting start at 0 and
    // go up by one, so row i must carry the id whose value is i: for example Keys[2] must be
    // Outlet_ID, and Keys[17] must be Database_Source.
    for (std::size_t i = 0; i < Keys.size(); ++i) {
        // A row that is inserted out of place, or a missing row, shifts every later row, so the
        // first shifted row has an Id that differs from its index and the check fails.
        if (static_cast<std::size_t>(Keys[i].Id) != i)
            return false;
    }
    // Reached only when every row's Id matches its position.
    return true;
}
// If this fails, the build stops. That is wanted: without it, `find` would hand back the wrong row
// for an id instead of failing loudly.
static_assert(inIdOrder(), "the settings' declarations must follow the order of TSetting");
// Scan_Subnets is the last enumerator, so its value plus one is the enumerator count: 37 settings,
// values 0 to 36, need 37 rows. The check names Scan_Subnets directly, so a setting added after it
// needs this line changed to name the new last enumerator.
static_assert(static_cast<std::size_t>(TSetting::Scan_Subnets) + 1 == Keys.size(),
              "every TSetting needs its declaration");

} // namespace

namespace SettingKeys {

// Returns the whole table, in TSetting order as the assertions above guarantee. The span refers to
// a namespace-scope constant, so it stays valid for the whole run of the program. Callers that
// walk every setting, such as a writer of the full list, use this rather than looping over enum
// values.
std::span<const TSettingKey> all()
{
    return Keys;
}

// Gives the declaration of a setting, or null when the id is not one of TSetting's enumerators.
const TSettingKey *find(TSetting setting)
{
    // This is a direct index, valid only because of the order check above. The enum's underlying
    // type is int, so a negative number cast to TSetting converts to a very large size_t here. The
    // bounds test below therefore turns it away as well.
    const auto index = static_cast<std::size_t>(setting);
    // Examples: TSetting(36) gives the Scan_Subnets row, while TSetting(40) and TSetting(-1) both
    // give null. Every caller in this file must test the result before using it.
    return index < Keys.size() ? &Keys[index] : nullptr;
}

// Gives the group key under ROOT, as the settings file spells it. These spellings must stay equal
// to the group comments in the table and in TSetting, because `path` and the messages built from
// it show them to users.
QString groupName(TSettingGroup group)
{
    switch (group) {
    case TSettingGroup::Root:
        // Values in ROOT stand directly under it, with no key of their own. The empty result is
        // what `path` tests to leave out the prefix.
        return {};
    case TSettingGroup::Api:
        return QStringLiteral("Api");
    case TSettingGroup::ApiLocal:
        return QStringLiteral("Api Local");
    case TSettingGroup::DatabaseLocal:
        return QStringLiteral("Database Local");
    case TSettingGroup::LocalPrinter:
        return QStringLiteral("Local Printer");
    case TSettingGroup::TwoLinesDisplay:
        return QStringLiteral("Two Lines Display");
    case TSettingGroup::ImagesDisplay:
        return QStringLiteral("Images Display");
    case TSettingGroup::RemoteApprovals:
        return QStringLiteral("Remote Approvals");
    case TSettingGroup::WebPages:
        return QStringLiteral("Web Pages");
    case TSettingGroup::Discovery:
        return QStringLiteral("Discovery");
    }
    // Reached only for a number cast to TSettingGroup that matches none of its enumerators. It is
    // treated like ROOT: there is no prefix.
    return {};
}

// The file spelling can differ from the enumerator's own name. For example, Database_Source reads
// "Source", and This_Station_Printer reads "This Station Printer".
QString name(TSetting setting)
{
    const TSettingKey *key = find(setting);
    // An unknown id gives a null QString, not a crash. The names are plain ASCII, so reading them
    // as Latin-1 keeps every character.
    return key ? QString::fromLatin1(key->Name) : QString();
}

// Gives the text a reader should use when the value is missing, in the file's own form.
QString defaultValue(TSetting setting)
{
    const TSettingKey *key = find(setting);
    // Only `Default` is read here, never `DefaultShown`. A default worked out at run time
    // therefore comes back empty, and the reader must compute it itself. For example,
    // Interactive_Deadline_Seconds gives "10", while ImagesFolder and Customer_ID give "".
    return key ? QString::fromLatin1(key->Default) : QString();
}

// Examples: Database_Source gives "Database Local/Source", and Customer_ID gives "Customer_ID"
// alone, because ROOT has no group key.
QString path(TSetting setting)
{
    const TSettingKey *key = find(setting);
    // An unknown id gives an empty path, before `groupName` or `name` is consulted.
    if (!key)
        return {};
    const QString group = groupName(key->Group);
    // `name` repeats the lookup, but only after it has already succeeded above, so it cannot come
    // back empty here.
    return group.isEmpty() ? name(setting) : group + QLatin1Char('/') + name(setting);
}

// Builds the text of the message described in the header, for a setting whose address is missing.
QString notSetText(TSetting setting, const QString &what, const QString &consequence)
{
    // The multi-argument `arg` fills %1 to %3 in a single pass, so a percent sign inside `what` or
    // `consequence` is not substituted again. For example, Support_Ticket_Page with what "the
    // support ticket page" and consequence "no ticket can be opened" ends with "(Web
    // Pages/Support_Ticket_Page)."
    return QStringLiteral("The address of %1 is not set for this station, so %2. Ask your administrator to set it "
                          "(%3).")
        .arg(what, consequence, path(setting));
}

} // namespace SettingKeys
