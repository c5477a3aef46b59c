/*
 * Connects the data module to the outlet's PostgreSQL database and then runs the steps that follow
 * every open, in a fixed order. Run loads the station's settings, or the values a settings form is
 * trying, configures the connection and opens it, retrying once without a time zone if the server
 * refuses the zone. runSteps then works through the module's steps, and each step writes its
 * results straight into the module's public fields. Every step announces itself through began,
 * which emits the module's connectStep signal, and ends through failStep, which records LastError
 * and returns false. ApplyDatabaseSettings reuses the module's Connect with m_trying in force, and
 * restores the previous state when it fails.
 */
#include "data/ConnectSequence.h"

#include "core/DatabaseVersionUnit.h"
#include "core/MainThreadWait.h"
#include "core/PgConnection.h"
#include "core/RegistrySettingsUnit.h"
#include "core/SqlStatement.h"
#include "data/DataUnit1.h"

#include <QSqlError>
#include <QSysInfo>
#include <QTimeZone>

namespace {

// TenantFilter::Sql expands the {TENANT} placeholder, and the values come from
// TenantFilter::Parameters, so both must be given the same tenant.
const char *const OutletSettingsSql = "SELECT * FROM POSGeneralSettings WHERE {TENANT}";

// Active, published items of active categories, sorted by category name, then item name, with
// Item_ID breaking ties. The WHERE conditions on both joined tables drop any row where either join
// found nothing. The {RESTAURANT:...} placeholder pairs with TenantFilter::RestaurantParameters,
// so the rows are filtered by restaurant and not by outlet.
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

// Yields 1 only when neither ordersmaster nor databaseversion exists, because to_regclass gives
// NULL for an unknown name. A database that holds either table is never treated as empty.
const char *const EmptyDatabaseSql = "SELECT CASE WHEN to_regclass('ordersmaster') IS NULL AND "
                                     "to_regclass('databaseversion') IS NULL THEN 1 ELSE 0 END AS Empty";

} // namespace

// Holds references only, so the module and the connection must outlive this sequence.
TConnectSequence::TConnectSequence(TDataModule1 &dataModule, QSqlDatabase &connection)
    : m_dm(dataModule), m_db(connection)
{}

// Only announces the step; it neither logs nor touches m_lastError.
void TConnectSequence::began(const QString &step)
{
    Q_EMIT m_dm.connectStep(step);
}

bool TConnectSequence::failStep(const QString &step, const QString &error)
{
    // A blank error becomes "<step> failed.": failStep("Open", " ") sets "Open failed.". The
    // result is always false, so a step can end with return failStep(...).
    m_lastError = error.trimmed().isEmpty() ? QStringLiteral("%1 failed.").arg(step) : error.trimmed();
    qCWarning(lcDataModule).noquote() << "connect step" << step << "failed:" << m_lastError;
    return false;
}

TConnectSequence::TOutcome TConnectSequence::Run()
{
    // Cleared first, so that LastError after a run describes only that run.
    m_lastError.clear();
    // Reloaded on every run so edits to the settings file take effect at a reconnect. m_trying
    // then overrides only the four database values and leaves the identity and endpoints as
    // loaded.
    m_dm.LoadRegistrySettings();
    if (m_trying) {
        m_dm.SQL_Source_Local = m_trying->Source;
        m_dm.SQL_Catalog_Local = m_trying->Catalog;
        m_dm.SQL_UserName_Local = m_trying->UserName;
        m_dm.SQL_Password_Local = m_trying->Password;
    }

    QString error;
    // InitializeLocalDatabase closes any open connection before it looks at the values, so a
    // failure here leaves the module disconnected.
    if (!InitializeLocalDatabase(&error)) {
        failStep(QStringLiteral("InitializeLocalDatabase"), error);
        return TOutcome::NotOpened;
    }
    // The constructor asked for the QPSQL driver; an invalid handle means that driver could not be
    // loaded.
    if (!m_db.isValid()) {
        failStep(QStringLiteral("Open"), QStringLiteral("The PostgreSQL driver (QPSQL) is not available."));
        return TOutcome::NotOpened;
    }
    // open() has already recorded its error through failStep.
    if (!open())
        return TOutcome::NotOpened;
    // StepFailed tells the module's Connect to fall back on the back-office settings fetched
    // before; NotOpened does not.
    return runSteps() ? TOutcome::Completed : TOutcome::StepFailed;
}

bool TConnectSequence::open()
{
    // Of a primary and its standby, the one that takes writes, without blocking on one that is gone.
    DbPreferAnsweringServer(m_db);
    // For the log only, e.g. "db1 port 5432 or db2 port 5432".
    QStringList servers;
    for (const TDbServer &server : DbConnection::serversOf(m_db))
        servers << QStringLiteral("%1 port %2").arg(server.host).arg(server.port);
    qCInfo(lcDataModule).noquote() << "connecting to" << m_db.databaseName() << "on"
                                   << servers.join(QStringLiteral(" or ")) << "as" << m_db.userName();
    if (m_db.open())
        return true;
    // Only an error text that mentions TimeZone, in any case, leads to the retry; any other error
    // fails the Open step at once.
    const QString openError = m_db.lastError().text();
    // A zone name the server does not know must not keep the terminal from its database.
    if (!openError.contains(QLatin1String("TimeZone"), Qt::CaseInsensitive))
        return failStep(QStringLiteral("Open"), DbConnection::unavailableText(m_db.hostName(), m_db.port(), openError));
    qCWarning(lcDataModule).noquote() << "the server refused the time zone"
                                      << QString::fromUtf8(QTimeZone::systemTimeZoneId())
                                      << "; the server's own zone is used";
    // Rebuilt from the module's values with an empty timeZone. nullptr is passed because those
    // values already parsed once, since InitializeLocalDatabase succeeded.
    TDbConnectionParams params = ConnectionParams(nullptr);
    params.timeZone.clear();
    DbConnection::configure(m_db, params);
    // Applied again after configure, as it was before the first open.
    DbPreferAnsweringServer(m_db);
    if (!m_db.open())
        return failStep(QStringLiteral("Open"),
                        DbConnection::unavailableText(m_db.hostName(), m_db.port(), m_db.lastError().text()));
    return true;
}

bool TConnectSequence::runSteps()
{
    // The schema upgrade and the cloud settings keep their own, longer deadlines.
    const TLongCallScope longCalls(m_db);
    // The result is ignored: a refused back-office address is only warned about and does not stop
    // the sequence.
    began(QStringLiteral("ConfigureApiClients"));
    m_dm.ConfigureApiClients();
    began(QStringLiteral("ApplyCustomerDisplayPort"));
    m_dm.ApplyCustomerDisplayPort();
    // Runs before ReadOutletGeneralSettings, so a new database has POSGeneralSettings to query. It
    // announces its own CreateSchema step only when the database is empty.
    if (!CreateSchemaOfEmptyDatabase())
        return false;
    began(QStringLiteral("ReadOutletGeneralSettings"));
    if (!ReadOutletGeneralSettings())
        return false;
    began(QStringLiteral("Fill_Search_By_Name"));
    if (!Fill_Search_By_Name())
        return false;
    // The checker's after-check hook also starts the reference-data download.
    began(QStringLiteral("CheckDatabaseVersion"));
    if (!CheckDatabaseVersion())
        return false;
    // Without the back office the settings fetched before stay in use: these steps do not end the sequence.
    began(QStringLiteral("ReadRestaurantGeneralSettings"));
    // Both results are ignored: a failed fetch applies the settings fetched before and queues a
    // warning instead.
    m_dm.ReadRestaurantGeneralSettings();
    began(QStringLiteral("ReadReceiptSettings"));
    m_dm.ReadReceiptSettings();
    return true;
}

bool TConnectSequence::ApplyDatabaseSettings(const TStationDatabase &values, QString *error, QString *storeError,
                                             bool storeAnyway)
{
    if (storeError)
        storeError->clear();
    // Writes the four values in order and stops at the first refused one. A refusal is logged and
    // passed through storeError, but it never changes the result of the connect.
    const auto store = [&] {
        QString why;
        TSettingsTree &tree = m_dm.SettingsTree();
        if (!tree.set(TSetting::Database_Source, values.Source, &why) ||
            !tree.set(TSetting::Database_Catalog, values.Catalog, &why) ||
            !tree.set(TSetting::Database_UserName, values.UserName, &why) ||
            !tree.set(TSetting::Database_Password, values.Password, &why)) {
            qCWarning(lcDataModule).noquote() << "the database settings were not stored:" << why;
            if (storeError)
                *storeError = why;
        }
    };
    if (storeAnyway)
        store();
    // Read before Connect, which closes any open connection, so it still tells whether there was
    // one to bring back.
    const bool wasConnected = m_db.isOpen();
    // The values in force now. If the new ones fail, they are put back as m_trying, so the file is
    // not consulted; with storeAnyway it may already hold the new values.
    const TStationDatabase previous{m_dm.SQL_Source_Local, m_dm.SQL_Catalog_Local, m_dm.SQL_UserName_Local,
                                    m_dm.SQL_Password_Local};
    // Run picks m_trying up after LoadRegistrySettings, so the new values are tried without being
    // in the file.
    m_trying = values;
    const bool connected = m_dm.Connect();
    // Reset at once, so that later reconnects use the stored values again.
    m_trying.reset();
    if (!connected) {
        // Saved because the reconnect with the previous values overwrites m_lastError. It is put
        // back below, so LastError describes why the new values failed.
        const QString why = m_lastError;
        if (error)
            *error = why;
        if (wasConnected) {
            // The file may hold the new values already: the connection comes back with the ones it had.
            m_trying = previous;
            if (!m_dm.Connect())
                qCWarning(lcDataModule).noquote()
                    << "the previous database connection did not come back:" << m_lastError;
            m_trying.reset();
        } else {
            // Back to what the file holds.
            m_dm.LoadRegistrySettings();
            // Configures the connection from the file's values without opening it; its error is
            // not kept.
            InitializeLocalDatabase(nullptr);
        }
        m_lastError = why;
        return false;
    }
    if (error)
        error->clear();
    // By default the values are stored only after a successful connect, so a failed trial leaves
    // the file untouched.
    if (!storeAnyway)
        store();
    return true;
}

TDbConnectionParams TConnectSequence::ConnectionParams(QString *error) const
{
    TDbConnectionParams p;
    // A source that does not parse returns p with its defaults and the error set. Callers treat a
    // non-empty error as the failure and do not inspect p.
    if (!DbConnection::parseSource(m_dm.SQL_Source_Local, &p)) {
        if (error) {
            *error = m_dm.SQL_Source_Local.trimmed().isEmpty()
                         ? QStringLiteral("No database server is set for this terminal.")
                         : DbConnection::sourceRefusedText(m_dm.SQL_Source_Local);
        }
        return p;
    }
    // The catalog and user are trimmed; the password is not, so leading or trailing spaces stay
    // part of it.
    p.database = m_dm.SQL_Catalog_Local.trimmed();
    p.user = m_dm.SQL_UserName_Local.trimmed();
    p.password = m_dm.SQL_Password_Local;
    // The server cancels a statement after the long bound (a report, the day close); the terminal waits only
    // the interactive deadline for a statement run for a screen.
    p.statementTimeoutMs = TDataModule1::StatementTimeoutMs;
    p.responseDeadlineMs = InteractiveDeadline::ms();
    // This computer's zone id; open() retries without it when the server refuses it.
    p.timeZone = QString::fromUtf8(QTimeZone::systemTimeZoneId());
    // A host named TILL-01, for example, gives "TILL-01 - Pelvoro".
    p.applicationName = QSysInfo::machineHostName() + QStringLiteral(" - Pelvoro");
    if (error)
        error->clear();
    return p;
}

bool TConnectSequence::InitializeLocalDatabase(QString *error)
{
    // Any uncommitted transaction is rolled back before the close, so the connection is never
    // reconfigured while open.
    if (m_db.isOpen()) {
        m_db.rollback();
        m_db.close();
    }
    QString why;
    const TDbConnectionParams params = ConnectionParams(&why);
    // A non-empty reason from ConnectionParams is the only failure; the connection is left closed
    // and unconfigured.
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

bool TConnectSequence::ReadOutletGeneralSettings()
{
    const TTenant tenant = TTenant::fromText(m_dm.Customer_ID, m_dm.Restaurant_ID, m_dm.Outlet_ID);
    try {
        TSqlStatement q(m_db, TenantFilter::Sql(QString::fromLatin1(OutletSettingsSql)),
                        TenantFilter::Parameters(tenant));
        // Only the first row is read. With no row, the module keeps its previous PrintingOptions,
        // Inventory_Account and Default_Store_ID, and the step still succeeds.
        if (q.exec().next()) {
            m_dm.PrintingOptions = q.text(QStringLiteral("Printing_Options"));
            m_dm.Inventory_Account = q.largeInt(QStringLiteral("Inventory_Account"));
            m_dm.Default_Store_ID = q.largeInt(QStringLiteral("Default_Store_ID"));
        } else {
            qCWarning(lcDataModule).noquote() << "the outlet" << m_dm.Outlet_ID << "has no settings row";
        }
    } catch (const EDatabaseError &e) {
        // A database error ends the connect sequence at this step.
        return failStep(QStringLiteral("ReadOutletGeneralSettings"), e.message());
    }
    return true;
}

bool TConnectSequence::Fill_Search_By_Name()
{
    const TTenant tenant = TTenant::fromText(m_dm.Customer_ID, m_dm.Restaurant_ID, m_dm.Outlet_ID);
    // Filled locally and moved into the module only on success, so a failed query leaves the
    // previous search list in place.
    QList<TSearchableItem> items;
    try {
        TSqlStatement q(m_db, TenantFilter::Sql(QString::fromLatin1(ItemsViewSql)),
                        TenantFilter::RestaurantParameters(tenant));
        q.exec();
        while (q.next()) {
            TSearchableItem item;
            item.Caption = q.text(QStringLiteral("Item_Name_PL"));
            item.Description = q.text(QStringLiteral("Category_Name_PL"));
            item.Type = QStringLiteral("item");
            // Tag carries the item's id and CategoryId its category, with the category name as the
            // description.
            item.Tag = q.largeInt(QStringLiteral("Item_ID"));
            item.CategoryId = q.largeInt(QStringLiteral("Category_ID"));
            items.append(item);
        }
    } catch (const EDatabaseError &e) {
        return failStep(QStringLiteral("Fill_Search_By_Name"), e.message());
    }
    m_dm.SearchableItemsList = std::move(items);
    return true;
}

bool TConnectSequence::CreateSchemaOfEmptyDatabase()
{
    // The settings row is read before the schema check, so a new outlet database gets its tables first;
    // the check that follows later finds them up to date.
    bool empty = false;
    try {
        TSqlStatement q(m_db, QString::fromLatin1(EmptyDatabaseSql));
        // No row, or any value other than 1, counts as not empty.
        empty = q.exec().next() && q.integer(QStringLiteral("Empty")) == 1;
    } catch (const EDatabaseError &e) {
        return failStep(QStringLiteral("CheckDatabaseVersion"), e.message());
    }
    if (!empty)
        return true;
    began(QStringLiteral("CreateSchema"));
    // The same checker that CheckDatabaseVersion uses, but without the after-check hook, so
    // creating the schema starts no download here.
    TDatabaseVersionChecker checker(m_db);
    const TSchemaCheckResult result = checker.CheckDatabaseVersion();
    if (!result.connectMayContinue())
        return failStep(QStringLiteral("CheckDatabaseVersion"), result.error);
    return true;
}

bool TConnectSequence::CheckDatabaseVersion()
{
    TDatabaseVersionChecker checker(m_db);
    // The hook announces RunSilentSync as its own step. RunSilentSync only queues the download on
    // the thread pool, so the connect does not wait for it to finish.
    checker.setAfterCheck([this] {
        began(QStringLiteral("RunSilentSync"));
        m_dm.RunSilentSync();
    });
    const TSchemaCheckResult result = checker.CheckDatabaseVersion();
    if (!result.connectMayContinue())
        return failStep(QStringLiteral("CheckDatabaseVersion"), result.error);
    return true;
}
