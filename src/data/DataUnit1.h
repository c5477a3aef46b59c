// The shared data module: connection, settings and logged-in user, from which it builds the terminal scope.
#pragma once

#include "api/ApiSettings.h"
#include "core/DbConnection.h"
#include "core/Money.h"
#include "core/TerminalScope.h"
#include "displays/SecondScreenHelperUnit.h"
#include "displays/TwoLineDisplaySerialDataUnit.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QLoggingCategory>
#include <QMap>
#include <QObject>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

Q_DECLARE_LOGGING_CATEGORY(lcDataModule)
Q_DECLARE_LOGGING_CATEGORY(lcSilentSync)

class QAbstractItemModel;
class TBackOfficeSettingsCache;
class TConnectSequence;
class TCustomerDisplayFacade;
class TSettingsTree;
struct TOutletReceiptSettings;
struct TRestaurantGeneralSettings;

// The roles of the logged-in user, as the login fills them. A role check compares the whole role id,
// letter case included.
class TMyRoles
{
public:
    struct TRole {
        QString Role_ID;
        QString Role_Name;
        QString Role_Group;
    };

    void clear() { m_rows.clear(); }
    void append(const TRole &role) { m_rows.append(role); }
    void append(const QString &Role_ID, const QString &Role_Name, const QString &Role_Group)
    {
        m_rows.append({Role_ID, Role_Name, Role_Group});
    }
    bool hasRole(const QString &Role_ID) const;
    QStringList roleIds() const;
    const QList<TRole> &rows() const { return m_rows; }
    qsizetype count() const { return m_rows.size(); }
    bool isEmpty() const { return m_rows.isEmpty(); }

private:
    QList<TRole> m_rows;
};

// One entry of the item search of the orders screen: an active, published menu item in an active category.
struct TSearchableItem {
    QString Caption;     // Item_Name_PL
    QString Description; // Category_Name_PL
    QString Type;        // "item"
    qint64 Tag = 0;      // Item_ID
    qint64 CategoryId = 0;
};

// The kinds of manager notification the back office knows.
namespace TNotificationKind {
inline const QString AppliedDiscount = QStringLiteral("AppliedDiscount");
inline const QString MovingItem = QStringLiteral("MovingItem");
inline const QString ReOpening = QStringLiteral("ReOpening");
inline const QString ComplimentaryItem = QStringLiteral("ComplimentaryItem");
inline const QString Voiding = QStringLiteral("Voiding");
inline const QString RePrinting = QStringLiteral("RePrinting");
inline const QString DailySummary = QStringLiteral("DailySummary");
inline const QString ChangeWorkingDay = QStringLiteral("ChangeWorkingDay");
} // namespace TNotificationKind

// What one run of the silent reference-data download gets: the values in force when it was started.
struct TSilentSyncJob {
    TDbConnectionParams Db;
    QString Customer_ID;
    QString Restaurant_ID;
    QString Outlet_ID;
    // The restaurant's currency decimals when the terminal knows them (fetched, or kept from an earlier fetch);
    // the download rounds the amounts it stores to them, and asks the back office itself when they are unknown.
    std::optional<int> Currency_Decimals;
    // The worker's log lines (error flag, text); they go to the log, never to the user.
    std::function<void(bool isError, const QString &text)> Logger;
};
// Runs one download on the calling (pool) thread and returns when it is done.
using TSilentSyncRunner = std::function<void(const TSilentSyncJob &job)>;

// How the data module is set up; the defaults are the terminal's own.
struct TDataModuleOptions {
    // The station's settings file; empty: the user's.
    QString settingsFileName;
    // The restaurant and receipt settings last fetched; empty: beside the settings file.
    QString lastKnownSettingsFileName;
    // Whether the computer has a network connection; empty: the operating system's view.
    std::function<bool()> internetProbe;
    // The silent reference-data download; empty: the download worker.
    TSilentSyncRunner silentSyncRunner;
    // The pole display's timings.
    TTwoLineDisplayOptions displayOptions;
    // The second screen's monitors, clock and window (the currency symbol is the restaurant's).
    TSecondScreenOptions secondScreenOptions;
};

// The terminal's shared data module: the one database connection of the main thread, the station's
// settings, the outlet's and the restaurant's settings, the logged-in user and the shared services.
// One instance lives from start-up to exit and is reachable through DataModule1. Main thread only.
class TDataModule1 : public QObject
{
    Q_OBJECT
public:
    static inline const QString ConnectionName = QStringLiteral("pelvoro-main");
    // How long the server lets a statement run (a report, the day close); statements run for a screen end
    // within the interactive deadline (core/MainThreadWait.h).
    static constexpr int StatementTimeoutMs = 120000;
    static constexpr int DefaultRemoteApprovalWaitingPeriod = 180;

    // Sets the defaults; the connection is opened by Connect().
    explicit TDataModule1(TDataModuleOptions options = {}, QObject *parent = nullptr);
    // Frees the pole display first, then closes the connection.
    ~TDataModule1() override;

    // ---- The connection ---------------------------------------------------------------------------
    // Reads the settings, opens the connection and runs the connect sequence: the API clients, the pole
    // display's port, the outlet's settings row and the item search list, the schema check (which starts
    // the silent download), the restaurant and receipt settings. The first step that fails ends it: false,
    // with LastConnectError() saying why. Runs again on every reconnect.
    bool Connect();
    // For the database settings form after it stored new values: the same as Connect().
    bool Reconnect() { return Connect(); }
    // For the database settings form: connects with these "Database Local" values instead of the stored
    // ones and stores them only once the connect has succeeded. When it fails, the stored values (and the
    // connection, when there was one) come back and `error` says why; the settings file is not touched.
    // A connect that succeeds but whose values cannot be stored returns true with `storeError` set.
    // `storeAnyway`: the values are stored before the connect is tried and stay stored when it fails (the
    // connection the terminal had, if any, comes back); without a connection the module then holds the new values.
    bool ApplyDatabaseSettings(const QString &Source, const QString &Catalog, const QString &UserName,
                               const QString &Password, QString *error, QString *storeError = nullptr,
                               bool storeAnyway = false);
    // The station's settings file, for the settings forms.
    TSettingsTree &SettingsTree() const { return *m_settings; }
    bool isConnected() const;
    QString LastConnectError() const;
    // The shared connection for the order engine, printing and screens (NUMERIC read exactly).
    QSqlDatabase ADOConnection1() const { return m_db; }
    // The terminal as it stands now: connection, tenant (parsed here, once), logged-in user and roles,
    // currency and VAT, printer, cash box and a reader of the working date. Services and screens take it
    // instead of the data module.
    TTerminalScope Scope() const;

    // The steps of Connect(), each usable on its own.
    void LoadRegistrySettings();
    // Closes the connection (rolling back what is open) and sets it up from the "Database Local" values.
    bool InitializeLocalDatabase(QString *error = nullptr);
    bool ConfigureApiClients();
    void ApplyCustomerDisplayPort();
    bool ReadOutletGeneralSettings();
    bool Fill_Search_By_Name();
    bool CreateSchemaOfEmptyDatabase();
    bool CheckDatabaseVersion();
    // True when fetched; otherwise the settings fetched before (or kept from an earlier run) stay in use
    // and a warning goes out.
    bool ReadRestaurantGeneralSettings();
    bool ReadReceiptSettings();
    // A PNG from bytes: empty bytes give an empty image, bytes that are not a PNG an empty image and a log line.
    static bool LoadPngFromBytes(QImage &Graphic, const QByteArray &Bytes, const QString &what = QString());

    // The outlet's working date (a zero date, 30/12/1899, when the outlet has no settings row, or when
    // the database cannot be read: ReadWorkingDate tells the two apart).
    QDateTime WhatIsToday();
    // The working date read afresh, the connection opened again first when the database dropped it. False
    // while the database cannot be reached or read, with `error` saying why.
    bool ReadWorkingDate(QDateTime &today, QString *error = nullptr);
    bool hasInternet() const;
    // A GET of the back office's status: true for a 2xx answer. Blocks up to the cloud client's time-outs.
    bool apiReachable() const;
    // Stores the local API's address (normalised, port 5151 when none is given), key and pinned certificate
    // (its SHA-256 fingerprint; empty: none), and reconfigures the local client. When the settings file cannot
    // be written the three are used for this run only, and a settings warning gives the system's reason: false
    // then.
    bool UpdateLocalApiConfig(const QString &ANewUrl, const QString &ANewKey, const QString &ANewCertificate);
    // The process-wide number and date formats with the current currency decimals; sets Currency_Format.
    void ApplyFormatSettings();

    // ---- Services ---------------------------------------------------------------------------------
    using TNotificationDoneProc = std::function<void(const QString &Code, const QString &Desc)>;
    // A manager notification to the back office, never retried. Without a network connection OnDone gets
    // "Not Connected" / "No Internet Connection" before the call returns and nothing is sent.
    void SendNotificationAsync(const QString &Notification_Message, const QString &Notification_Kind);
    void SendNotificationAsyncWithReturn(const QString &Notification_Message, const QString &Notification_Kind,
                                         TNotificationDoneProc OnDone);

    // Starts the reference-data download on a pool thread with the settings in force now. One run at a
    // time: false (nothing started) while a run is still going.
    bool RunSilentSync();
    bool isSilentSyncRunning() const;
    // The restaurant's currency decimals as fetched from the back office, now or at an earlier connect; unknown
    // while this terminal has never fetched them for its restaurant (Currency_Decimals is then only a default).
    std::optional<int> KnownCurrencyDecimals() const;

    QString PrepareForJson(const QString &str) const;
    bool TryParseIso8601ToDateTime(const QString &S, QDateTime &Dt) const;

    // The pole display.
    void ShowCustomerDisplay(const QString &Upper, const QString &Lower);
    void WriteWelcome();
    bool CloseCustomerDisplay();
    bool BeginCustomerDisplayTest(const QString &PortName);
    void ShowCustomerDisplayTest(const QString &Upper, const QString &Lower);
    void EndCustomerDisplayTest();
    TTwoLineDisplayState CustomerDisplayState() const;
    // The second screen's controller; its settings are read again at every connect.
    TSecondScreenHelper &SecondScreen();

    // Back to nobody logged in: waiter "0", no name, no roles.
    void ClearLoggedInUser();

    // Warnings for the user that came up since the last call (settings that could not be fetched).
    QStringList TakeSettingsWarnings();

    // The station's settings file (the INI file of the settings tree).
    QString SettingsFileName() const;

    // The station's identity towards the back office. Credentials: never log or show them.
    QString License_Code() const { return m_endpoints.License_Code; }
    QString Device_Token() const { return m_endpoints.Device_Token; }
    // The address of one of the station's web pages (a setting of the "Web Pages" key) as read at the last connect,
    // trimmed; empty: not set.
    QString WebPageAddress(TSetting page) const { return m_webPages.value(page); }

    // ---- Settings (public fields, read by every screen) ------------------------------------------------
    QString Customer_ID;
    QString Restaurant_ID;
    QString Outlet_ID;
    QString Restaurant_Name_PL;
    QString Restaurant_Name_SL;
    QString Outlet_Name_PL;
    QString Report_Header;
    QString Receipt_Header;
    QString Receipt_Footer;
    QString Receipt_Language;
    QString Currency_Symbol_PL;
    QString Currency_Symbol_SL;
    int Currency_Decimals = 2;
    QString Currency_Format;
    int GMT_Offset_In_Minutes = 0;
    QImage LogoGraphic;
    QImage KitchenCopyGraphic;
    QString ThisStationPrinter;
    QString ThisStationCashBox;
    QString PrintingOptions;
    bool PrintDoubleCheck = false;
    bool PrintAccountantCopy = false;
    QString LoggedIn_Waiter_ID = QStringLiteral("0");
    QString LoggedIn_Waiter_Name;
    qint64 Delivery_Revenue_Account = 0;
    qint64 Sales_Discounts_Account = 0;
    qint64 Payable_Custody_Account = 0;
    qint64 Tips_Accrual_Account = 0;
    qint64 Wastage_Account = 0;
    qint64 Sales_TAX_Account = 0;
    qint64 Selective_TAX_Account = 0;
    qint64 Inventory_Account = 0;
    qint64 Default_Store_ID = 0;
    TPercentage Sales_VAT_Percentage;
    bool Takeaway_Ask_For_Customer_Info = false;
    bool Training_Mode = false;
    bool Limit_To_Waiter_Orders = false;
    QString Login_Method;
    QString Reason_Method;
    int Remote_Approval_Waiting_Period = DefaultRemoteApprovalWaitingPeriod;
    QString Notifications_Language;
    QString SQL_Source_Local;
    QString SQL_Catalog_Local;
    QString SQL_UserName_Local;
    QString SQL_Password_Local; // never logged or shown
    QString Api_Base_Url;
    QString Api_Local_Url;
    QString Api_Local_Key;
    QString Api_Local_Certificate_SHA256; // "AB:CD:..." or empty
    QString SendNotification_Response_Code;
    QString SendNotification_Response_Desc;
    QList<TSearchableItem> SearchableItemsList;
    bool UseCustomerDisplay = false;
    QString ComPort;

    TMyRoles MyRolesQ;

Q_SIGNALS:
    // A connect step begins ("ConfigureApiClients", "ReadOutletGeneralSettings", ...).
    void connectStep(const QString &step);
    // Something the user should know and that needs no answer (settings that could not be fetched).
    void settingsWarning(const QString &text);

private:
    TTenant tenant() const;
    void applyRestaurantSettings(const TRestaurantGeneralSettings &s, TPercentage vat);
    void applyReceiptSettings(const TOutletReceiptSettings &s);
    // The back office's settings fetched before, for a connect that did not get as far as fetching them.
    void useKnownBackOfficeSettings(const QString &why);
    void warn(const QString &text);

    TDataModuleOptions m_options;
    std::unique_ptr<TSettingsTree> m_settings;
    std::unique_ptr<TBackOfficeSettingsCache> m_backOffice;
    std::unique_ptr<TCustomerDisplayFacade> m_customerDisplay;
    QSqlDatabase m_db;
    // Runs on m_db, so it comes after it.
    std::unique_ptr<TConnectSequence> m_connect;
    TApiEndpointSettings m_endpoints;
    QMap<TSetting, QString> m_webPages;
    QStringList m_pendingWarnings;
    std::shared_ptr<std::atomic<bool>> m_syncRunning;
};

// The one data module while it exists (null before and after).
extern TDataModule1 *DataModule1;

// The local API's base address by the discovery's rule: the scheme as written, else http for this computer and
// https for any other host; host 127.0.0.1 when empty, `defaultPort` when the text names none, path "/api/v1/"
// when none ("10.0.0.5" gives "https://10.0.0.5:5151/api/v1/").
QString NormalizeLocalApiUrl(const QString &text, int defaultPort = 5151);
