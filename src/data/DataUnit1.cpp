/*
 * Implements the terminal's central data module. It owns the settings file, the back-office
 * settings cache, the pole display and second-screen facade, and one named PostgreSQL connection,
 * and it hands the connect order to TConnectSequence, which calls back into its public step
 * methods. Values from the settings file, the outlet's database and the back office land in public
 * fields, and Scope() copies them for the screens. A failed back-office fetch falls back on cached
 * settings and queues a warning, which is emitted as settingsWarning and kept until
 * TakeSettingsWarnings. The module also sends notifications asynchronously and runs the
 * reference-data download on the global thread pool, one at a time.
 */
#include "data/DataUnit1.h"

#include "api/ApiHttp.h"
#include "api/AutoDiscoveryHelper.h"
#include "api/CorvaneApiHelpers.h"
#include "api/CorvaneSilentAssetsSync.h"
#include "core/FormatSettingsUnit.h"
#include "core/MainThreadWait.h"
#include "core/PgConnection.h"
#include "core/ProcessMemory.h"
#include "core/RegistrySettingsUnit.h"
#include "core/SqlStatement.h"
#include "data/BackOfficeSettingsCache.h"
#include "data/ConnectSequence.h"
#include "data/DataUtilsUnit.h"
#include "data/StationSettingsLoader.h"
#include "displays/CustomerDisplayFacade.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QPointer>
#include <QThreadPool>
#include <QUuid>

// Two categories, so that the download's messages can be filtered apart from the rest of the
// module's.
Q_LOGGING_CATEGORY(lcDataModule, "pelvoro.data")
Q_LOGGING_CATEGORY(lcSilentSync, "pelvoro.data.sync")

TDataModule1 *DataModule1 = nullptr;

namespace {

const char *const TodayIsSql = "SELECT Working_Date FROM POSGeneralSettings WHERE {TENANT}";

// The zero date of the settings forms and reports: 30/12/1899 00:00.
QDateTime zeroDate()
{
    // Returned when the working date cannot be read or the settings row is missing.
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

QString tenantSql(const char *sql)
{
    return TenantFilter::Sql(QString::fromLatin1(sql));
}

// Whether the station has a network connection: an adapter other than the loopback that is up, running and has an
// address. Nothing is sent. (Qt's reachability backends would load GLib's GIO and its modules into the terminal for
// this one question.)
bool defaultHasInternet()
{
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &i : interfaces) {
        const auto flags = i.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning) &&
            !flags.testFlag(QNetworkInterface::IsLoopBack) && !i.addressEntries().isEmpty())
            return true;
    }
    return false;
}

void runAssetsSyncWorker(const TSilentSyncJob &job)
{
    // The worker gets the job's connection parameters, not the module's m_db, because it runs on a
    // pool thread.
    TAssetsSyncWorker worker(job.Db, job.Logger);
    worker.SetCurrencyDecimals(job.Currency_Decimals);
    worker.Execute(job.Customer_ID, job.Restaurant_ID, job.Outlet_ID);
}

} // namespace

// ---- TMyRoles --------------------------------------------------------------------------------------

bool TMyRoles::hasRole(const QString &Role_ID) const
{
    // An exact, case-sensitive match on Role_ID; false when there are no rows.
    return std::any_of(m_rows.cbegin(), m_rows.cend(), [&](const TRole &r) { return r.Role_ID == Role_ID; });
}

QStringList TMyRoles::roleIds() const
{
    QStringList ids;
    ids.reserve(m_rows.size());
    for (const TRole &r : m_rows)
        ids << r.Role_ID;
    return ids;
}

// ---- Creation ----------------------------------------------------------------------------------------

TDataModule1::TDataModule1(TDataModuleOptions options, QObject *parent)
    : QObject(parent), m_options(std::move(options)), m_syncRunning(std::make_shared<std::atomic<bool>>(false))
{
    setObjectName(QStringLiteral("TDataModule1"));
    // An empty settingsFileName makes TSettingsTree use its default file.
    m_settings = m_options.settingsFileName.isEmpty() ? std::make_unique<TSettingsTree>()
                                                      : std::make_unique<TSettingsTree>(m_options.settingsFileName);
    // The file of last known settings sits beside the settings file unless the options name one.
    m_backOffice = std::make_unique<TBackOfficeSettingsCache>(
        m_options.lastKnownSettingsFileName.isEmpty() ? TLastKnownSettings::fileNameBeside(m_settings->fileName())
                                                      : m_options.lastKnownSettingsFileName);
    TSecondScreenOptions secondScreen = m_options.secondScreenOptions;
    // Asked for each time the second screen needs it. The QPointer makes it return an empty string
    // once the module is gone, instead of reading a destroyed object.
    if (!secondScreen.currencySymbol)
        secondScreen.currencySymbol = [self = QPointer<TDataModule1>(this)] {
            return self ? self->Currency_Symbol_PL : QString();
        };
    m_customerDisplay =
        std::make_unique<TCustomerDisplayFacade>(m_options.displayOptions, m_settings->fileName(), secondScreen);
    // The file holds the database password and the station's credentials, whoever wrote it.
    const QString settingsFile = m_settings->fileName();
    // Tightened only when the file exists; a failure is logged and does not stop construction.
    if (QFileInfo::exists(settingsFile) &&
        !QFile::setPermissions(settingsFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        qCWarning(lcDataModule).noquote() << "the settings file" << settingsFile << "cannot be made owner-only";

    // "0" means that no waiter is logged in, the same value ClearLoggedInUser sets.
    LoggedIn_Waiter_ID = QStringLiteral("0");
    LoggedIn_Waiter_Name.clear();
    // Two decimals until the back office's settings arrive; ApplyFormatSettings may change that
    // value.
    Currency_Decimals = 2;
    ApplyFormatSettings();

    // Reuses a connection already registered under ConnectionName without opening it; otherwise it
    // registers a new QPSQL one.
    m_db = QSqlDatabase::contains(ConnectionName) ? QSqlDatabase::database(ConnectionName, false)
                                                  : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), ConnectionName);
    // HighPrecision makes Qt return NUMERIC values as strings rather than doubles, so money
    // amounts are not rounded on the way in.
    m_db.setNumericalPrecisionPolicy(QSql::HighPrecision);
    // The sequence keeps references to this module and to m_db; it is owned here so that it cannot
    // outlive them.
    m_connect = std::make_unique<TConnectSequence>(*this, m_db);

    // The global points at the newest module; the destructor clears it only if it still points at
    // this one.
    DataModule1 = this;
}

TDataModule1::~TDataModule1()
{
    if (DataModule1 == this)
        DataModule1 = nullptr;
    m_customerDisplay.reset();
    if (m_db.isOpen())
        m_db.close();
    // Qt's removeDatabase expects no QSqlDatabase handle to the connection to remain, so this one
    // is emptied first.
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(ConnectionName);
}

// ---- Settings ----------------------------------------------------------------------------------------

void TDataModule1::LoadRegistrySettings()
{
    // The identity, database, printer and pole-display groups are applied only when the loader
    // returned them; otherwise the values of the last load stay. The endpoints, web pages and
    // deadlines are always replaced.
    const TStationSettings station = StationSettingsLoader::Load(*m_settings);
    if (const auto &id = station.Identity) {
        Customer_ID = id->Customer_ID;
        Restaurant_ID = id->Restaurant_ID;
        Outlet_ID = id->Outlet_ID;
        Restaurant_Name_PL = id->Restaurant_Name_PL;
        Outlet_Name_PL = id->Outlet_Name_PL;
        // Restaurant "Central" with outlet "Terrace" gives "Central - Terrace".
        Report_Header = Restaurant_Name_PL + QStringLiteral(" - ") + Outlet_Name_PL;
        ThisStationCashBox = id->Cashbox_Account_ID;
        Training_Mode = id->Training_Mode;
        Limit_To_Waiter_Orders = id->Limit_To_Waiter_Orders;
        Notifications_Language = id->Notifications_Language;
    }
    m_endpoints = station.Endpoints;
    Api_Base_Url = m_endpoints.Api_Base_Url;
    Api_Local_Url = m_endpoints.Api_Local_Url;
    Api_Local_Key = m_endpoints.Api_Local_Key;
    Api_Local_Certificate_SHA256 = m_endpoints.Api_Local_Certificate_SHA256;
    m_webPages = station.WebPages;
    if (const auto &db = station.Database) {
        SQL_Source_Local = db->Source;
        SQL_Catalog_Local = db->Catalog;
        SQL_UserName_Local = db->UserName;
        SQL_Password_Local = db->Password;
    }
    if (station.ThisStationPrinter)
        ThisStationPrinter = *station.ThisStationPrinter;
    if (const auto &display = station.PoleDisplay) {
        UseCustomerDisplay = display->Use2LinesDisplay;
        ComPort = display->ComPort;
    }
    m_customerDisplay->SecondScreen().LoadSettingsFromRegistry();
    // Sets the process-wide deadline that ConnectionParams and apiReachable read.
    InteractiveDeadline::setMs(station.InteractiveDeadlineMs);
    Remote_Approval_Waiting_Period = station.Remote_Approval_Waiting_Period;
}

bool TDataModule1::InitializeLocalDatabase(QString *error)
{
    return m_connect->InitializeLocalDatabase(error);
}

// ---- Connecting --------------------------------------------------------------------------------------

bool TDataModule1::isConnected() const
{
    // Only the open state of the handle; no query is sent to check on the server.
    return m_db.isOpen();
}

TTenant TDataModule1::tenant() const
{
    return TTenant::fromText(Customer_ID, Restaurant_ID, Outlet_ID);
}

TTerminalScope TDataModule1::Scope() const
{
    TTerminalScope scope;
    // A QSqlDatabase copy refers to the same named connection, so closing or reopening m_db
    // affects this scope too.
    scope.Connection = m_db;
    scope.Tenant = tenant();
    scope.LoggedIn_Waiter_ID = LoggedIn_Waiter_ID;
    scope.LoggedIn_Waiter_Name = LoggedIn_Waiter_Name;
    scope.MyRoles = MyRolesQ.roleIds();
    scope.Currency_Decimals = Currency_Decimals;
    scope.Sales_VAT_Percentage = Sales_VAT_Percentage;
    scope.ThisStationPrinter = ThisStationPrinter;
    scope.Station_Name = QSysInfo::machineHostName();
    scope.ThisStationCashBox = ThisStationCashBox;
    scope.PrintingOptions = PrintingOptions;
    scope.Payable_Custody_Account = Payable_Custody_Account;
    scope.Default_Store_ID = Default_Store_ID;
    scope.Report_Header = Report_Header;
    scope.Remote_Approval_Waiting_Period = Remote_Approval_Waiting_Period;
    scope.Invoice_Pages_Url = m_endpoints.Invoice_Pages_Url;
    scope.Update_Download_Page = m_endpoints.Update_Download_Page;
    // The date is read when asked for, so a scope taken before a day close reads the new day after it.
    scope.WorkingDateReader = [self = QPointer<TDataModule1>(const_cast<TDataModule1 *>(this))] {
        QDateTime today;
        return self && self->ReadWorkingDate(today) ? today : QDateTime();
    };
    return scope;
}

bool TDataModule1::Connect()
{
    const TConnectSequence::TOutcome outcome = m_connect->Run();
    // The cloud settings were not reached: go on with those known before rather than none at all.
    if (outcome == TConnectSequence::TOutcome::StepFailed)
        useKnownBackOfficeSettings(LastConnectError());
    // On NotOpened nothing known is applied and the module's settings stay as they were; only
    // Completed gives true.
    return outcome == TConnectSequence::TOutcome::Completed;
}

QString TDataModule1::LastConnectError() const
{
    return m_connect->LastError();
}

bool TDataModule1::ApplyDatabaseSettings(const QString &Source, const QString &Catalog, const QString &UserName,
                                         const QString &Password, QString *error, QString *storeError, bool storeAnyway)
{
    return m_connect->ApplyDatabaseSettings({Source, Catalog, UserName, Password}, error, storeError, storeAnyway);
}

bool TDataModule1::ConfigureApiClients()
{
    // The :: prefix calls the free function of the same name, not this member.
    const bool ok = ::ConfigureApiClients(m_endpoints);
    if (!ok) {
        qCWarning(lcDataModule).noquote()
            << "the back office address is refused:" << TApiHttp::Shared()->ConfigurationError();
    } else if (m_endpoints.Api_Base_Url.trimmed().isEmpty()) {
        // No address is made up for it: the station says what is missing.
        qCWarning(lcDataModule) << "no back office address is set; every back-office request will fail";
        warn(SettingKeys::notSetText(TSetting::Api_Base_Url, QStringLiteral("the cloud back office"),
                                     QStringLiteral("every request to it fails")));
    }
    return ok;
}

void TDataModule1::ApplyCustomerDisplayPort()
{
    m_customerDisplay->ApplyCustomerDisplayPort(UseCustomerDisplay, ComPort);
}

bool TDataModule1::ReadOutletGeneralSettings()
{
    return m_connect->ReadOutletGeneralSettings();
}

bool TDataModule1::Fill_Search_By_Name()
{
    return m_connect->Fill_Search_By_Name();
}

bool TDataModule1::CreateSchemaOfEmptyDatabase()
{
    return m_connect->CreateSchemaOfEmptyDatabase();
}

bool TDataModule1::CheckDatabaseVersion()
{
    return m_connect->CheckDatabaseVersion();
}

// ---- The back office's settings ----------------------------------------------------------------------

bool TDataModule1::ReadRestaurantGeneralSettings()
{
    // The cache chooses between fresh and earlier settings. No settings leaves the module's values
    // unchanged, and a warning is queued only when the cache gives one.
    const TBackOfficeSettingsCache::TRestaurantRead read = m_backOffice->ReadRestaurant(Customer_ID, Restaurant_ID);
    if (read.Settings)
        applyRestaurantSettings(read.Settings->Settings, read.Settings->Sales_VAT_Percentage);
    if (!read.Warning.isEmpty())
        warn(read.Warning);
    // Also false when earlier settings were applied, so the caller can tell a fresh fetch from a
    // fallback.
    return read.Fetched;
}

bool TDataModule1::ReadReceiptSettings()
{
    const TBackOfficeSettingsCache::TReceiptRead read = m_backOffice->ReadReceipt(Outlet_ID);
    if (read.Settings)
        applyReceiptSettings(read.Settings->Settings);
    if (!read.Warning.isEmpty())
        warn(read.Warning);
    return read.Fetched;
}

void TDataModule1::useKnownBackOfficeSettings(const QString &why)
{
    // The station's settings have put their own restaurant name back; the kept settings restore the rest too.
    const TBackOfficeSettingsCache::TRestaurantRead restaurant =
        m_backOffice->KnownRestaurant(Customer_ID, Restaurant_ID, why);
    if (restaurant.Settings)
        applyRestaurantSettings(restaurant.Settings->Settings, restaurant.Settings->Sales_VAT_Percentage);
    warn(restaurant.Warning);
    // Receipt settings are looked up by outlet alone, the restaurant's by customer and restaurant.
    const TBackOfficeSettingsCache::TReceiptRead receipt = m_backOffice->KnownReceipt(Outlet_ID, why);
    if (receipt.Settings)
        applyReceiptSettings(receipt.Settings->Settings);
    warn(receipt.Warning);
}

void TDataModule1::applyRestaurantSettings(const TRestaurantGeneralSettings &s, TPercentage vat)
{
    Restaurant_Name_PL = s.Restaurant_Name_PL;
    Restaurant_Name_SL = s.Restaurant_Name_SL;
    Currency_Symbol_PL = s.Currency_Symbol_PL;
    Currency_Symbol_SL = s.Currency_Symbol_SL;
    GMT_Offset_In_Minutes = s.GMT_Offset_In_Minutes;
    // The raw minor unit is set first. ApplyFormatSettings then replaces Currency_Decimals with
    // the value the format settings took, so the field ends up holding the applied value.
    Currency_Decimals = s.Currency_Minor_Unit;
    if (s.Currency_Minor_Unit > 3)
        qCWarning(lcDataModule) << "the back office gives" << s.Currency_Minor_Unit << "currency decimals; 3 are used";
    ApplyFormatSettings();
    Sales_Discounts_Account = s.Sales_Discounts_Account;
    Payable_Custody_Account = s.Payable_Custody_Account;
    Tips_Accrual_Account = s.Tips_Accrual_Account;
    Wastage_Account = s.General_Wastage_Account;
    Sales_TAX_Account = s.Sales_Tax_Account;
    Selective_TAX_Account = s.Selective_TAX_Account;
    Delivery_Revenue_Account = s.Delivery_Revenue_Account;
    // The VAT rate comes alongside the settings from the cache, not from s.
    Sales_VAT_Percentage = vat;
    Takeaway_Ask_For_Customer_Info = s.Takeaway_Ask_For_Customer_Info;
}

void TDataModule1::applyReceiptSettings(const TOutletReceiptSettings &s)
{
    Receipt_Footer = s.Receipt_Footer;
    Receipt_Header = s.Receipt_Header;
    PrintAccountantCopy = s.Print_Accountant_Copy;
    PrintDoubleCheck = s.Print_Double_Check;
    Receipt_Language = s.Receipt_Language;
    Login_Method = s.Login_Method;
    Reason_Method = s.Reason_Method;
    // Each image is cleared first. Empty bytes leave it empty without a warning; bytes that are
    // not a PNG leave it empty and log a warning.
    LoadPngFromBytes(LogoGraphic, s.Receipt_Image_Bytes, QStringLiteral("receipt logo"));
    LoadPngFromBytes(KitchenCopyGraphic, s.KitchenCopyImage_Bytes, QStringLiteral("kitchen copy image"));
}

void TDataModule1::warn(const QString &text)
{
    // Both queued and emitted: listeners get the warning at once, and a screen that opens later
    // can collect it with TakeSettingsWarnings.
    m_pendingWarnings << text;
    Q_EMIT settingsWarning(text);
}

QStringList TDataModule1::TakeSettingsWarnings()
{
    // Returns the queued warnings and leaves the queue empty, so each warning is taken only once.
    return std::exchange(m_pendingWarnings, QStringList());
}

bool TDataModule1::LoadPngFromBytes(QImage &Graphic, const QByteArray &Bytes, const QString &what)
{
    Graphic = QImage();
    // No image is not an error: the result is true and Graphic stays null.
    if (Bytes.isEmpty())
        return true;
    if (Graphic.loadFromData(Bytes, "PNG"))
        return true;
    // Reset again, so that a failed load always leaves Graphic null.
    Graphic = QImage();
    qCWarning(lcDataModule).noquote() << "the" << (what.isEmpty() ? QStringLiteral("image") : what) << "("
                                      << Bytes.size() << "bytes) is not a PNG image; it is left empty";
    return false;
}

// ---- Other settings services -----------------------------------------------------------------------

QDateTime TDataModule1::WhatIsToday()
{
    QDateTime today;
    QString error;
    if (!ReadWorkingDate(today, &error)) {
        qCWarning(lcDataModule).noquote() << "the working date could not be read:" << error;
        // A failure is logged and yields the zero date, so this always gives a date; use
        // ReadWorkingDate to tell a failure apart.
        return zeroDate();
    }
    return today;
}

bool TDataModule1::ReadWorkingDate(QDateTime &today, QString *error)
{
    // A connection that was never configured has neither a host nor a database name.
    if (m_db.hostName().isEmpty() && m_db.databaseName().isEmpty()) {
        if (error)
            *error = QStringLiteral("The database connection is not available.");
        return false;
    }
    // The database may have gone away and come back since the last read.
    if (const QString lost = DbReopenIfLost(m_db); !lost.isEmpty()) {
        if (error)
            *error = lost;
        return false;
    }
    try {
        TSqlStatement q(m_db, tenantSql(TodayIsSql), TenantFilter::Parameters(tenant()));
        // No settings row gives the zero date and still counts as success.
        today = q.exec().next() ? q.dateTime(QStringLiteral("Working_Date")) : zeroDate();
    } catch (const EDatabaseError &e) {
        if (error)
            *error = e.message();
        return false;
    }
    if (error)
        error->clear();
    return true;
}

bool TDataModule1::hasInternet() const
{
    // An injected probe replaces the interface scan entirely.
    return m_options.internetProbe ? m_options.internetProbe() : defaultHasInternet();
}

bool TDataModule1::apiReachable() const
{
    // Ok() of the status call within the cashier's deadline; any exception counts as unreachable.
    try {
        // A check before the login: the cashier waits for it.
        return TApiHttp::Shared()
            ->GetSync(QStringLiteral("GeneralUtilities/GetApiStatus"), {}, InteractiveDeadline::ms())
            .Ok();
    } catch (...) {
        return false;
    }
}

bool TDataModule1::UpdateLocalApiConfig(const QString &ANewUrl, const QString &ANewKey, const QString &ANewCertificate)
{
    // Normalised with 5151 passed as the default port.
    const QString url = NormalizeLocalApiUrl(ANewUrl, 5151);
    // An empty key falls back first to the key in use, then to the built-in default.
    QString key = ANewKey.trimmed();
    if (key.isEmpty())
        key = Api_Local_Key;
    if (key.isEmpty())
        key = ApiDefaults::LocalApiKey();
    // Kept as typed when it is no fingerprint: the client then refuses the service and says why.
    bool fingerprint = false;
    QString certificate = TApiHttp::NormalizeFingerprint(ANewCertificate, &fingerprint);
    if (!fingerprint)
        certificate = ANewCertificate.trimmed();

    QString error;
    // Stops at the first refused write, so the earlier keys may be stored while the later ones are
    // not.
    const bool stored = m_settings->set(TSetting::Api_Local_Url, url, &error) &&
                        m_settings->set(TSetting::Api_Local_Key, key, &error) &&
                        m_settings->set(TSetting::Api_Local_Certificate_SHA256, certificate, &error);
    if (!stored) {
        qCWarning(lcDataModule).noquote() << "the local API settings were not stored:" << error;
        warn(QStringLiteral("The local API settings could not be saved (%1).\nThey are used until the terminal "
                            "closes; the settings stored before come back at the next start.")
                 .arg(error));
    }

    // Applied in memory and to the client whether or not storing succeeded; the return value
    // reports only the storing.
    Api_Local_Url = url;
    Api_Local_Key = key;
    Api_Local_Certificate_SHA256 = certificate;
    m_endpoints.Api_Local_Url = url;
    m_endpoints.Api_Local_Key = key;
    m_endpoints.Api_Local_Certificate_SHA256 = certificate;
    ConfigureLocalApiClient(m_endpoints);
    return stored;
}

void TDataModule1::ApplyFormatSettings()
{
    // Currency_Decimals takes the value the format settings applied, so it stays in step with
    // Currency_Format.
    const TFormatSettings applied = FormatSettings::ApplyFormatSettings(Currency_Decimals);
    Currency_Decimals = applied.CurrencyDecimals;
    Currency_Format = applied.CurrencyFormat;
}

void TDataModule1::ClearLoggedInUser()
{
    LoggedIn_Waiter_ID = QStringLiteral("0");
    LoggedIn_Waiter_Name.clear();
    MyRolesQ.clear();
}

// ---- Notifications ---------------------------------------------------------------------------------

void TDataModule1::SendNotificationAsync(const QString &Notification_Message, const QString &Notification_Kind)
{
    SendNotificationAsyncWithReturn(Notification_Message, Notification_Kind, TNotificationDoneProc());
}

void TDataModule1::SendNotificationAsyncWithReturn(const QString &Notification_Message,
                                                   const QString &Notification_Kind, TNotificationDoneProc OnDone)
{
    // Without a network adapter the callback runs at once with "Not Connected", and nothing is
    // sent.
    if (!hasInternet()) {
        if (OnDone)
            OnDone(QStringLiteral("Not Connected"), QStringLiteral("No Internet Connection"));
        return;
    }
    const TNameValuePairs fields{
        {QStringLiteral("Device_Token"), m_endpoints.Device_Token},
        {QStringLiteral("Notification_ID"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()},
        {QStringLiteral("Notification_Kind"), Notification_Kind},
        {QStringLiteral("Notification_Message"), Notification_Message},
    };
    TCorvaneApi::PostMultipartMessageAsCodeDescAsync(
        QStringLiteral("Notifications/RegisterNotification"), fields, QStringLiteral("Notification failed"), this,
        [this, OnDone = std::move(OnDone)](const QString &Code, const QString &Description, const THttpResult &) {
            // The last response is kept in the module's fields before OnDone sees it, so a call
            // without a callback can still be checked afterwards.
            SendNotification_Response_Code = Code;
            SendNotification_Response_Desc = Description;
            if (OnDone)
                OnDone(Code, Description);
        });
}

// ---- Silent download -------------------------------------------------------------------------------

bool TDataModule1::RunSilentSync()
{
    QString error;
    TSilentSyncJob job;
    // The same parameters as the module's own connection: tenant's database, user, zone and the
    // server's statement bound.
    job.Db = m_connect->ConnectionParams(&error);
    // The download's own connection waits as long as the server lets a statement run.
    job.Db.responseDeadlineMs = 0;
    // On an error the parameters are unusable and nothing is started.
    if (!error.isEmpty()) {
        qCWarning(lcSilentSync).noquote() << "no reference-data download:" << error;
        return false;
    }
    job.Customer_ID = Customer_ID;
    job.Restaurant_ID = Restaurant_ID;
    job.Outlet_ID = Outlet_ID;
    // May be empty when this terminal has never fetched the restaurant's settings, rather than
    // passing the default of 2.
    job.Currency_Decimals = KnownCurrencyDecimals();
    job.Logger = [](bool isError, const QString &text) {
        if (isError)
            qCWarning(lcSilentSync).noquote() << text;
        else
            qCInfo(lcSilentSync).noquote() << text;
    };

    // exchange sets the flag and returns its old value in one step, so two calls never both start
    // a download.
    if (m_syncRunning->exchange(true)) {
        qCInfo(lcSilentSync) << "a reference-data download is still running; no second one is started";
        return false;
    }
    const TSilentSyncRunner runner = m_options.silentSyncRunner ? m_options.silentSyncRunner : runAssetsSyncWorker;
    // The flag is shared by pointer, so the pool thread can clear it even after the module is
    // destroyed.
    const std::shared_ptr<std::atomic<bool>> running = m_syncRunning;
    // The runner, the job and the flag are captured by value, so the task holds its own copies of
    // the tenant and parameters.
    QThreadPool::globalInstance()->start([runner, job, running] {
        try {
            runner(job);
        } catch (const std::exception &e) {
            qCWarning(lcSilentSync) << "the reference-data download ended:" << e.what();
        } catch (...) {
            qCWarning(lcSilentSync) << "the reference-data download ended with an unknown error";
        }
        // The downloaded rows are freed by now: their pages go back rather than wait for the screens to reuse them.
        ProcessMemory::releaseFreed();
        // Reached on every path, because both catch blocks swallow the exception, so the flag is
        // always cleared.
        running->store(false);
    });
    return true;
}

std::optional<int> TDataModule1::KnownCurrencyDecimals() const
{
    // The current Currency_Decimals is passed as the value in use; the cache counts it only when
    // the settings in use are this restaurant's.
    return m_backOffice->KnownCurrencyDecimals(Customer_ID, Restaurant_ID, Currency_Decimals);
}

bool TDataModule1::isSilentSyncRunning() const
{
    return m_syncRunning->load();
}

// ---- Helpers ---------------------------------------------------------------------------------------

QString TDataModule1::PrepareForJson(const QString &str) const
{
    return ::PrepareForJson(str);
}

bool TDataModule1::TryParseIso8601ToDateTime(const QString &S, QDateTime &Dt) const
{
    return ::TryParseIso8601ToDateTime(S, Dt);
}

// ---- Pole display ----------------------------------------------------------------------------------

void TDataModule1::ShowCustomerDisplay(const QString &Upper, const QString &Lower)
{
    m_customerDisplay->ShowCustomerDisplay(Upper, Lower);
}

void TDataModule1::WriteWelcome()
{
    // Uses the restaurant name in force now, which the back office's settings may have replaced
    // since the station's settings were loaded.
    m_customerDisplay->WriteWelcome(Restaurant_Name_PL);
}

bool TDataModule1::CloseCustomerDisplay()
{
    return m_customerDisplay->CloseCustomerDisplay();
}

bool TDataModule1::BeginCustomerDisplayTest(const QString &PortName)
{
    return m_customerDisplay->BeginCustomerDisplayTest(PortName);
}

void TDataModule1::ShowCustomerDisplayTest(const QString &Upper, const QString &Lower)
{
    m_customerDisplay->ShowCustomerDisplayTest(Upper, Lower);
}

void TDataModule1::EndCustomerDisplayTest()
{
    m_customerDisplay->EndCustomerDisplayTest();
}

TTwoLineDisplayState TDataModule1::CustomerDisplayState() const
{
    return m_customerDisplay->CustomerDisplayState();
}

TSecondScreenHelper &TDataModule1::SecondScreen()
{
    return m_customerDisplay->SecondScreen();
}

QString TDataModule1::SettingsFileName() const
{
    return m_settings->fileName();
}

// ---- Local API address -----------------------------------------------------------------------------

QString NormalizeLocalApiUrl(const QString &text, int defaultPort)
{
    // Uses the auto-discovery helper's normaliser, with the default port narrowed to quint16.
    return TLocalApiAutoDiscovery::NormalizeApiBaseUrl(text, quint16(defaultPort));
}
