#include "data/DataUnit1.h"

#include "api/ApiHttp.h"
#include "api/AutoDiscoveryHelper.h"
#include "api/CorvaneApiHelpers.h"
#include "api/CorvaneSilentAssetsSync.h"
#include "api/FetchOutletReceiptSettings.h"
#include "api/FetchRestaurantGeneralSettings.h"
#include "core/DatabaseVersionUnit.h"
#include "core/FormatSettingsUnit.h"
#include "core/MainThreadWait.h"
#include "core/PgConnection.h"
#include "core/ProcessMemory.h"
#include "core/RegistrySettingsUnit.h"
#include "core/SqlStatement.h"
#include "data/DataUtilsUnit.h"
#include "data/LastKnownSettingsUnit.h"
#include "displays/CustomerDisplayFacade.h"

#include <QFile>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QPointer>
#include <QSqlError>
#include <QSysInfo>
#include <QThreadPool>
#include <QTimeZone>
#include <QUuid>

Q_LOGGING_CATEGORY(lcDataModule, "pelvoro.data")
Q_LOGGING_CATEGORY(lcSilentSync, "pelvoro.data.sync")

TDataModule1 *DataModule1 = nullptr;

namespace {

const char *const OutletSettingsSql = "SELECT * FROM POSGeneralSettings WHERE {TENANT}";

const char *const TodayIsSql = "SELECT Working_Date FROM POSGeneralSettings WHERE {TENANT}";

const char *const ItemsViewSql =
    "SELECT MenusCategories.Category_ID, MenusCategories.Category_Name_PL, MenusItems.Item_ID, MenusItems.Item_Name_PL "
    "FROM MenusItemsInCategories "
    "LEFT OUTER JOIN MenusCategories ON MenusCategories.Customer_ID = MenusItemsInCategories.Customer_ID "
    "AND MenusCategories.Restaurant_ID = MenusItemsInCategories.Restaurant_ID "
    "AND MenusCategories.Category_ID = MenusItemsInCategories.Category_ID "
    "LEFT OUTER JOIN MenusItems ON MenusItems.Customer_ID = MenusItemsInCategories.Customer_ID "
    "AND MenusItems.Restaurant_ID = MenusItemsInCategories.Restaurant_ID "
    "AND MenusItems.Item_ID = MenusItemsInCategories.Item_ID "
    "WHERE MenusCategories.isActive = 1 "
    "And MenusItems.isActive = 1 "
    "And MenusItems.isPublished = 1 "
    "AND {RESTAURANT:MenusItemsInCategories} "
    "Order by Category_Name_PL, Item_Name_PL, MenusItems.Item_ID";

// The zero date of the settings forms and reports: 30/12/1899 00:00.
QDateTime zeroDate()
{
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

QString tenantSql(const char *sql)
{
    return TenantFilter::Sql(QString::fromLatin1(sql));
}

QString shortReason(const QString &why)
{
    const QString text = why.simplified();
    return text.size() > 300 ? text.left(300) + QStringLiteral("...") : text;
}

QString fetchedOn(const QDateTime &when)
{
    return when.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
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
    TAssetsSyncWorker worker(job.Db, job.Logger);
    worker.SetCurrencyDecimals(job.Currency_Decimals);
    worker.Execute(job.Customer_ID, job.Restaurant_ID, job.Outlet_ID);
}

} // namespace

// ---- TMyRoles --------------------------------------------------------------------------------------

bool TMyRoles::hasRole(const QString &Role_ID) const
{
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
    m_settings = m_options.settingsFileName.isEmpty() ? std::make_unique<TSettingsTree>()
                                                      : std::make_unique<TSettingsTree>(m_options.settingsFileName);
    m_lastKnown = std::make_unique<TLastKnownSettings>(m_options.lastKnownSettingsFileName.isEmpty()
                                                           ? TLastKnownSettings::fileNameBeside(m_settings->fileName())
                                                           : m_options.lastKnownSettingsFileName);
    TSecondScreenOptions secondScreen = m_options.secondScreenOptions;
    if (!secondScreen.currencySymbol)
        secondScreen.currencySymbol = [self = QPointer<TDataModule1>(this)] {
            return self ? self->Currency_Symbol_PL : QString();
        };
    m_customerDisplay =
        std::make_unique<TCustomerDisplayFacade>(m_options.displayOptions, m_settings->fileName(), secondScreen);
    // The file holds the database password and the station's credentials, whoever wrote it.
    const QString settingsFile = m_settings->fileName();
    if (QFileInfo::exists(settingsFile) &&
        !QFile::setPermissions(settingsFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        qCWarning(lcDataModule).noquote() << "the settings file" << settingsFile << "cannot be made owner-only";

    LoggedIn_Waiter_ID = QStringLiteral("0");
    LoggedIn_Waiter_Name.clear();
    Currency_Decimals = 2;
    ApplyFormatSettings();

    m_db = QSqlDatabase::contains(ConnectionName) ? QSqlDatabase::database(ConnectionName, false)
                                                  : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), ConnectionName);
    m_db.setNumericalPrecisionPolicy(QSql::HighPrecision);

    DataModule1 = this;
}

TDataModule1::~TDataModule1()
{
    if (DataModule1 == this)
        DataModule1 = nullptr;
    m_customerDisplay.reset();
    if (m_db.isOpen())
        m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(ConnectionName);
}

// ---- Settings ----------------------------------------------------------------------------------------

void TDataModule1::LoadRegistrySettings()
{
    TSettingsTree &tree = *m_settings;
    using S = TSetting;

    if (tree.hasKey(TSettingGroup::Root)) {
        Customer_ID = tree.text(S::Customer_ID);
        Restaurant_ID = tree.text(S::Restaurant_ID);
        Outlet_ID = tree.text(S::Outlet_ID);
        Restaurant_Name_PL = tree.text(S::Restaurant_Name_PL);
        Outlet_Name_PL = tree.text(S::Outlet_Name_PL);
        Report_Header = Restaurant_Name_PL + QStringLiteral(" - ") + Outlet_Name_PL;
        ThisStationCashBox = tree.text(S::Cashbox_Account_ID);
        Training_Mode = tree.isOn(S::Training_Mode);
        Limit_To_Waiter_Orders = tree.isOn(S::Limit_To_Waiter_Orders);
        Notifications_Language = tree.text(S::Notifications_Language);
    }

    // The endpoints and the station's identity follow the API settings' own rules.
    m_endpoints = ReadApiEndpointSettings(tree);
    Api_Base_Url = m_endpoints.Api_Base_Url;
    Api_Local_Url = m_endpoints.Api_Local_Url;
    Api_Local_Key = m_endpoints.Api_Local_Key;
    Api_Local_Certificate_SHA256 = m_endpoints.Api_Local_Certificate_SHA256;

    m_webPages.clear();
    for (const TSettingKey &key : SettingKeys::all()) {
        if (key.Group == TSettingGroup::WebPages)
            m_webPages.insert(key.Id, tree.text(key.Id).trimmed());
    }

    if (tree.hasKey(TSettingGroup::DatabaseLocal)) {
        SQL_Source_Local = tree.text(S::Database_Source);
        SQL_Catalog_Local = tree.text(S::Database_Catalog);
        SQL_UserName_Local = tree.text(S::Database_UserName);
        SQL_Password_Local = tree.text(S::Database_Password);
    }
    if (m_tryingDatabase) {
        SQL_Source_Local = m_tryingDatabase->Source;
        SQL_Catalog_Local = m_tryingDatabase->Catalog;
        SQL_UserName_Local = m_tryingDatabase->UserName;
        SQL_Password_Local = m_tryingDatabase->Password;
    }

    if (tree.hasKey(TSettingGroup::LocalPrinter))
        ThisStationPrinter = tree.text(S::This_Station_Printer);

    if (tree.hasKey(TSettingGroup::TwoLinesDisplay)) {
        // A missing flag means off rather than a failed connect.
        UseCustomerDisplay = tree.isOn(S::Use2LinesDisplay);
        ComPort = tree.text(S::ComPort);
    }

    m_customerDisplay->SecondScreen().LoadSettingsFromRegistry();

    bool ok = false;
    const int seconds = tree.number(S::Interactive_Deadline_Seconds, &ok);
    InteractiveDeadline::setMs(seconds * 1000);
    if (!ok)
        qCWarning(lcDataModule).noquote()
            << SettingKeys::path(S::Interactive_Deadline_Seconds) << "is not a number of seconds; 10 are used";

    Remote_Approval_Waiting_Period = tree.number(S::Remote_Approval_Waiting_Period, &ok);
    if (!ok)
        qCWarning(lcDataModule).noquote()
            << SettingKeys::path(S::Remote_Approval_Waiting_Period) << "is not a number of seconds; 180 is used";
}

TDbConnectionParams TDataModule1::currentDbParams(QString *error) const
{
    TDbConnectionParams p;
    if (!DbConnection::parseSource(SQL_Source_Local, &p.host, &p.port)) {
        if (error) {
            *error = SQL_Source_Local.trimmed().isEmpty()
                         ? QStringLiteral("No database server is set for this terminal.")
                         : QStringLiteral("The database server \"%1\" is not a host or \"host,port\".")
                               .arg(SQL_Source_Local.trimmed());
        }
        return p;
    }
    p.database = SQL_Catalog_Local.trimmed();
    p.user = SQL_UserName_Local.trimmed();
    p.password = SQL_Password_Local;
    // The server cancels a statement after the long bound (a report, the day close); the terminal waits only
    // the interactive deadline for a statement run for a screen.
    p.statementTimeoutMs = StatementTimeoutMs;
    p.responseDeadlineMs = InteractiveDeadline::ms();
    p.timeZone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    p.applicationName = QSysInfo::machineHostName() + QStringLiteral(" - Pelvoro");
    if (error)
        error->clear();
    return p;
}

bool TDataModule1::InitializeLocalDatabase(QString *error)
{
    if (m_db.isOpen()) {
        m_db.rollback();
        m_db.close();
    }
    QString why;
    const TDbConnectionParams params = currentDbParams(&why);
    if (!why.isEmpty()) {
        if (error)
            *error = why;
        return false;
    }
    DbConnection::configure(m_db, params);
    if (error)
        error->clear();
    return true;
}

// ---- Connecting --------------------------------------------------------------------------------------

bool TDataModule1::isConnected() const
{
    return m_db.isOpen();
}

TTenant TDataModule1::tenant() const
{
    return TTenant::fromText(Customer_ID, Restaurant_ID, Outlet_ID);
}

TTerminalScope TDataModule1::Scope() const
{
    TTerminalScope scope;
    scope.Connection = m_db;
    scope.Tenant = tenant();
    scope.LoggedIn_Waiter_ID = LoggedIn_Waiter_ID;
    scope.LoggedIn_Waiter_Name = LoggedIn_Waiter_Name;
    scope.MyRoles = MyRolesQ.roleIds();
    scope.Currency_Decimals = Currency_Decimals;
    scope.Sales_VAT_Percentage = Sales_VAT_Percentage;
    scope.ThisStationPrinter = ThisStationPrinter;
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

bool TDataModule1::failStep(const QString &step, const QString &error)
{
    m_lastConnectError = error.trimmed().isEmpty() ? QStringLiteral("%1 failed.").arg(step) : error.trimmed();
    qCWarning(lcDataModule).noquote() << "connect step" << step << "failed:" << m_lastConnectError;
    return false;
}

bool TDataModule1::Connect()
{
    m_lastConnectError.clear();
    LoadRegistrySettings();

    QString error;
    if (!InitializeLocalDatabase(&error))
        return failStep(QStringLiteral("InitializeLocalDatabase"), error);
    if (!m_db.isValid())
        return failStep(QStringLiteral("Open"), QStringLiteral("The PostgreSQL driver (QPSQL) is not available."));

    qCInfo(lcDataModule).noquote() << "connecting to" << m_db.databaseName() << "on" << m_db.hostName() << "port"
                                   << m_db.port() << "as" << m_db.userName();
    if (!m_db.open()) {
        const QString openError = m_db.lastError().text();
        // A zone name the server does not know must not keep the terminal from its database.
        if (openError.contains(QLatin1String("TimeZone"), Qt::CaseInsensitive)) {
            qCWarning(lcDataModule).noquote()
                << "the server refused the time zone" << QString::fromUtf8(QTimeZone::systemTimeZoneId())
                << "; the server's own zone is used";
            TDbConnectionParams params = currentDbParams(nullptr);
            params.timeZone.clear();
            DbConnection::configure(m_db, params);
            if (!m_db.open())
                return failStep(QStringLiteral("Open"),
                                DbConnection::unavailableText(m_db.hostName(), m_db.port(), m_db.lastError().text()));
        } else {
            return failStep(QStringLiteral("Open"),
                            DbConnection::unavailableText(m_db.hostName(), m_db.port(), openError));
        }
    }

    const bool completed = runConnectSequence();
    if (!completed) {
        // The cloud settings were not reached: go on with those known before rather than none at all.
        fallBackToKnownRestaurantSettings(m_lastConnectError);
        fallBackToKnownReceiptSettings(m_lastConnectError);
    }
    return completed;
}

bool TDataModule1::ApplyDatabaseSettings(const QString &Source, const QString &Catalog, const QString &UserName,
                                         const QString &Password, QString *error, QString *storeError)
{
    if (storeError)
        storeError->clear();
    const bool wasConnected = isConnected();
    m_tryingDatabase = TDatabaseValues{Source, Catalog, UserName, Password};
    const bool connected = Connect();
    m_tryingDatabase.reset();
    if (!connected) {
        const QString why = m_lastConnectError;
        if (error)
            *error = why;
        // Back to what the file holds: the connection the terminal had, or none at all.
        if (wasConnected) {
            if (!Connect())
                qCWarning(lcDataModule).noquote()
                    << "the previous database connection did not come back:" << m_lastConnectError;
        } else {
            LoadRegistrySettings();
            InitializeLocalDatabase();
        }
        m_lastConnectError = why;
        return false;
    }
    if (error)
        error->clear();
    QString why;
    TSettingsTree &tree = *m_settings;
    if (!tree.set(TSetting::Database_Source, Source, &why) || !tree.set(TSetting::Database_Catalog, Catalog, &why) ||
        !tree.set(TSetting::Database_UserName, UserName, &why) ||
        !tree.set(TSetting::Database_Password, Password, &why)) {
        qCWarning(lcDataModule).noquote() << "the database settings were not stored:" << why;
        if (storeError)
            *storeError = why;
    }
    return true;
}

bool TDataModule1::runConnectSequence()
{
    // The schema upgrade and the cloud settings keep their own, longer deadlines.
    const TLongCallScope longCalls(m_db);
    Q_EMIT connectStep(QStringLiteral("ConfigureApiClients"));
    ConfigureApiClients();
    Q_EMIT connectStep(QStringLiteral("ApplyCustomerDisplayPort"));
    ApplyCustomerDisplayPort();
    if (!CreateSchemaOfEmptyDatabase())
        return false;
    Q_EMIT connectStep(QStringLiteral("ReadOutletGeneralSettings"));
    if (!ReadOutletGeneralSettings())
        return false;
    Q_EMIT connectStep(QStringLiteral("Fill_Search_By_Name"));
    if (!Fill_Search_By_Name())
        return false;
    Q_EMIT connectStep(QStringLiteral("CheckDatabaseVersion"));
    if (!CheckDatabaseVersion())
        return false;
    Q_EMIT connectStep(QStringLiteral("ReadRestaurantGeneralSettings"));
    ReadRestaurantGeneralSettings();
    Q_EMIT connectStep(QStringLiteral("ReadReceiptSettings"));
    ReadReceiptSettings();
    return true;
}

bool TDataModule1::ConfigureApiClients()
{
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
    try {
        TSqlStatement q(m_db, tenantSql(OutletSettingsSql), TenantFilter::Parameters(tenant()));
        if (q.exec().next()) {
            PrintingOptions = q.text(QStringLiteral("Printing_Options"));
            Inventory_Account = q.largeInt(QStringLiteral("Inventory_Account"));
            Default_Store_ID = q.largeInt(QStringLiteral("Default_Store_ID"));
        } else {
            qCWarning(lcDataModule).noquote() << "the outlet" << Outlet_ID << "has no settings row";
        }
    } catch (const EDatabaseError &e) {
        return failStep(QStringLiteral("ReadOutletGeneralSettings"), e.message());
    }
    return true;
}

bool TDataModule1::Fill_Search_By_Name()
{
    QList<TSearchableItem> items;
    try {
        TSqlStatement q(m_db, tenantSql(ItemsViewSql), TenantFilter::RestaurantParameters(tenant()));
        q.exec();
        while (q.next()) {
            TSearchableItem item;
            item.Caption = q.text(QStringLiteral("Item_Name_PL"));
            item.Description = q.text(QStringLiteral("Category_Name_PL"));
            item.Type = QStringLiteral("item");
            item.Tag = q.largeInt(QStringLiteral("Item_ID"));
            item.CategoryId = q.largeInt(QStringLiteral("Category_ID"));
            items.append(item);
        }
    } catch (const EDatabaseError &e) {
        return failStep(QStringLiteral("Fill_Search_By_Name"), e.message());
    }
    SearchableItemsList = std::move(items);
    return true;
}

bool TDataModule1::CreateSchemaOfEmptyDatabase()
{
    // The settings row is read before the schema check, so a new outlet database gets its tables first;
    // the check that follows later finds them up to date.
    bool empty = false;
    try {
        TSqlStatement q(m_db, QStringLiteral("SELECT CASE WHEN to_regclass('ordersmaster') IS NULL AND "
                                             "to_regclass('databaseversion') IS NULL THEN 1 ELSE 0 END AS Empty"));
        empty = q.exec().next() && q.integer(QStringLiteral("Empty")) == 1;
    } catch (const EDatabaseError &e) {
        return failStep(QStringLiteral("CheckDatabaseVersion"), e.message());
    }
    if (!empty)
        return true;
    Q_EMIT connectStep(QStringLiteral("CreateSchema"));
    TDatabaseVersionChecker checker(m_db);
    const TSchemaCheckResult result = checker.CheckDatabaseVersion();
    if (!result.connectMayContinue())
        return failStep(QStringLiteral("CheckDatabaseVersion"), result.error);
    return true;
}

bool TDataModule1::CheckDatabaseVersion()
{
    TDatabaseVersionChecker checker(m_db);
    checker.setAfterCheck([this] {
        Q_EMIT connectStep(QStringLiteral("RunSilentSync"));
        RunSilentSync();
    });
    const TSchemaCheckResult result = checker.CheckDatabaseVersion();
    if (!result.connectMayContinue())
        return failStep(QStringLiteral("CheckDatabaseVersion"), result.error);
    return true;
}

bool TDataModule1::ReadRestaurantGeneralSettings()
{
    TRestaurantGeneralSettings s;
    QString error;
    if (!FetchRestaurantSettings(Customer_ID, Restaurant_ID, s, error)) {
        qCWarning(lcDataModule).noquote() << "restaurant settings not fetched:" << error;
        fallBackToKnownRestaurantSettings(error);
        return false;
    }
    TKnownRestaurantSettings known;
    known.Settings = s;
    try {
        known.Sales_VAT_Percentage = TPercentage::fromDouble(s.Sales_VAT_Percentage);
    } catch (const EMoneyRange &e) {
        // No VAT rate at all is not 0 %: the settings answer is refused as a whole.
        error = QString::fromStdString(e.what());
        qCWarning(lcDataModule).noquote() << "restaurant settings refused:" << error;
        fallBackToKnownRestaurantSettings(error);
        return false;
    }
    known.FetchedAt = QDateTime::currentDateTimeUtc();
    applyRestaurantSettings(known.Settings, known.Sales_VAT_Percentage);
    m_restaurantSettingsFrom = known.FetchedAt;
    m_restaurantSettingsTenant = Customer_ID.trimmed() + QLatin1Char('/') + Restaurant_ID.trimmed();
    QString storeError;
    if (!m_lastKnown->storeRestaurant(Customer_ID, Restaurant_ID, known, &storeError))
        qCWarning(lcDataModule).noquote() << "the restaurant settings are not kept for later:" << storeError;
    return true;
}

bool TDataModule1::ReadReceiptSettings()
{
    TKnownReceiptSettings known;
    QString error;
    if (!FetchReceiptSettings(Outlet_ID, known.Settings, error)) {
        qCWarning(lcDataModule).noquote() << "receipt settings not fetched:" << error;
        fallBackToKnownReceiptSettings(error);
        return false;
    }
    known.FetchedAt = QDateTime::currentDateTimeUtc();
    applyReceiptSettings(known.Settings);
    m_receiptSettingsFrom = known.FetchedAt;
    m_receiptSettingsTenant = Outlet_ID.trimmed();
    QString storeError;
    if (!m_lastKnown->storeReceipt(Outlet_ID, known, &storeError))
        qCWarning(lcDataModule).noquote() << "the receipt settings are not kept for later:" << storeError;
    return true;
}

void TDataModule1::applyRestaurantSettings(const TRestaurantGeneralSettings &s, TPercentage vat)
{
    Restaurant_Name_PL = s.Restaurant_Name_PL;
    Restaurant_Name_SL = s.Restaurant_Name_SL;
    Currency_Symbol_PL = s.Currency_Symbol_PL;
    Currency_Symbol_SL = s.Currency_Symbol_SL;
    GMT_Offset_In_Minutes = s.GMT_Offset_In_Minutes;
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
    LoadPngFromBytes(LogoGraphic, s.Receipt_Image_Bytes, QStringLiteral("receipt logo"));
    LoadPngFromBytes(KitchenCopyGraphic, s.KitchenCopyImage_Bytes, QStringLiteral("kitchen copy image"));
}

void TDataModule1::fallBackToKnownRestaurantSettings(const QString &why)
{
    // What was fetched for another restaurant (the station was set up anew) is not this one's.
    const QString tenant = Customer_ID.trimmed() + QLatin1Char('/') + Restaurant_ID.trimmed();
    if (m_restaurantSettingsTenant != tenant)
        m_restaurantSettingsFrom = QDateTime();
    // The registry read has put its own restaurant name back; the kept settings restore the rest too.
    if (const auto known = m_lastKnown->restaurant(Customer_ID, Restaurant_ID)) {
        applyRestaurantSettings(known->Settings, known->Sales_VAT_Percentage);
        m_restaurantSettingsFrom = known->FetchedAt;
        m_restaurantSettingsTenant = tenant;
    }
    if (m_restaurantSettingsFrom.isValid()) {
        warn(QStringLiteral("The restaurant settings could not be fetched from the back office (%1).\n"
                            "The settings fetched on %2 are used.")
                 .arg(shortReason(why), fetchedOn(m_restaurantSettingsFrom)));
    } else {
        warn(QStringLiteral("The restaurant settings could not be fetched from the back office (%1), and this "
                            "terminal has never fetched them.\nThe VAT rate, the currency decimals and the accounts "
                            "are not known: do not take orders until the terminal has fetched them (restart it "
                            "once the back office can be reached).")
                 .arg(shortReason(why)));
    }
}

void TDataModule1::fallBackToKnownReceiptSettings(const QString &why)
{
    const QString tenant = Outlet_ID.trimmed();
    if (m_receiptSettingsTenant != tenant)
        m_receiptSettingsFrom = QDateTime();
    if (const auto known = m_lastKnown->receipt(Outlet_ID)) {
        applyReceiptSettings(known->Settings);
        m_receiptSettingsFrom = known->FetchedAt;
        m_receiptSettingsTenant = tenant;
    }
    if (m_receiptSettingsFrom.isValid()) {
        warn(QStringLiteral("The receipt settings could not be fetched from the back office (%1).\n"
                            "The settings fetched on %2 are used.")
                 .arg(shortReason(why), fetchedOn(m_receiptSettingsFrom)));
    } else {
        warn(QStringLiteral("The receipt settings could not be fetched from the back office (%1), and this "
                            "terminal has never fetched them.\nReceipts print without the outlet's header, "
                            "footer and logo, and the login method is not known.")
                 .arg(shortReason(why)));
    }
}

void TDataModule1::warn(const QString &text)
{
    m_pendingWarnings << text;
    Q_EMIT settingsWarning(text);
}

QStringList TDataModule1::TakeSettingsWarnings()
{
    return std::exchange(m_pendingWarnings, QStringList());
}

bool TDataModule1::LoadPngFromBytes(QImage &Graphic, const QByteArray &Bytes, const QString &what)
{
    Graphic = QImage();
    if (Bytes.isEmpty())
        return true;
    if (Graphic.loadFromData(Bytes, "PNG"))
        return true;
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
        return zeroDate();
    }
    return today;
}

bool TDataModule1::ReadWorkingDate(QDateTime &today, QString *error)
{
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
    return m_options.internetProbe ? m_options.internetProbe() : defaultHasInternet();
}

bool TDataModule1::apiReachable() const
{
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
    const QString url = NormalizeLocalApiUrl(ANewUrl, 5151);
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
    const bool stored = m_settings->set(TSetting::Api_Local_Url, url, &error) &&
                        m_settings->set(TSetting::Api_Local_Key, key, &error) &&
                        m_settings->set(TSetting::Api_Local_Certificate_SHA256, certificate, &error);
    if (!stored) {
        qCWarning(lcDataModule).noquote() << "the local API settings were not stored:" << error;
        warn(QStringLiteral("The local API settings could not be saved (%1).\nThey are used until the terminal "
                            "closes; the settings stored before come back at the next start.")
                 .arg(error));
    }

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
    job.Db = currentDbParams(&error);
    // The download's own connection waits as long as the server lets a statement run.
    job.Db.responseDeadlineMs = 0;
    if (!error.isEmpty()) {
        qCWarning(lcSilentSync).noquote() << "no reference-data download:" << error;
        return false;
    }
    job.Customer_ID = Customer_ID;
    job.Restaurant_ID = Restaurant_ID;
    job.Outlet_ID = Outlet_ID;
    job.Currency_Decimals = KnownCurrencyDecimals();
    job.Logger = [](bool isError, const QString &text) {
        if (isError)
            qCWarning(lcSilentSync).noquote() << text;
        else
            qCInfo(lcSilentSync).noquote() << text;
    };

    if (m_syncRunning->exchange(true)) {
        qCInfo(lcSilentSync) << "a reference-data download is still running; no second one is started";
        return false;
    }
    const TSilentSyncRunner runner = m_options.silentSyncRunner ? m_options.silentSyncRunner : runAssetsSyncWorker;
    const std::shared_ptr<std::atomic<bool>> running = m_syncRunning;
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
        running->store(false);
    });
    return true;
}

std::optional<int> TDataModule1::KnownCurrencyDecimals() const
{
    const QString tenant = Customer_ID.trimmed() + QLatin1Char('/') + Restaurant_ID.trimmed();
    if (m_restaurantSettingsFrom.isValid() && m_restaurantSettingsTenant == tenant)
        return Currency_Decimals;
    // The connect starts the download before it fetches the settings: those of an earlier connect serve.
    if (const auto known = m_lastKnown->restaurant(Customer_ID, Restaurant_ID))
        return FormatSettings::NormalizeCurrencyDecimals(known->Settings.Currency_Minor_Unit);
    return std::nullopt;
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
    return TLocalApiAutoDiscovery::NormalizeApiBaseUrl(text, quint16(defaultPort));
}
