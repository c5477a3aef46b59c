/*
 * Loads and saves two outlet-wide settings kept in the tenant's POSGeneralSettings row: the
 * default store with its inventory account, and the orders printing method. Each controller reads
 * the row with tenant-filtered SQL on the scope's shared connection and keeps what it read as its
 * stored values. Saving runs one update inside a transaction that rolls back unless exactly one
 * row changed. The store controller also fetches the outlet's stores through a replaceable fetch
 * function, so Load has to run before ChooseStore or Save can pick a real store; errors reach the
 * user through the controller ports instead of being thrown.
 */
#include "settings/OutletSettingsControllers.h"

#include "core/DbTransaction.h"
#include "core/SqlStatement.h"
#include "core/Tenant.h"
#include "orders/OrderOperationRecords.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcOutletSettings, "pelvoro.settings.outlet")

namespace {

// Both controllers use the same settings row: the store pair is written by one statement so the
// account never disagrees with the store, while the printing update leaves Print_Double_Check
// untouched.
const char *const StoreSettingsSql =
    "Select Inventory_Account, Default_Store_ID From POSGeneralSettings Where {TENANT}";
const char *const SaveStoreSettingsSql = "Update POSGeneralSettings set Inventory_Account = :Inventory_Account"
                                         ", Default_Store_ID = :Default_Store_ID Where {TENANT}";
const char *const PrintingSettingsSql =
    "Select Printing_Options, Print_Double_Check From POSGeneralSettings Where {TENANT}";
const char *const SavePrintingOptionsSql =
    "Update POSGeneralSettings set Printing_Options= :Printing_Options Where {TENANT}";

QString sql(const char *text)
{
    // The texts carry a {TENANT} condition that TenantFilter::Sql expands; each statement adds
    // TenantFilter::Parameters for the scope's tenant to match it.
    return TenantFilter::Sql(QString::fromLatin1(text));
}

// Runs `write` in one transaction of the shared connection; the error text when it failed (rolled back).
QString inTransaction(const QSqlDatabase &db, const std::function<void()> &write)
{
    TDbTransaction tx(db);
    // Only EDatabaseError is caught here; requireOneRow throws that same type, so an update that
    // found no row is rolled back and reported like a database failure.
    try {
        tx.begin();
        write();
        tx.commit();
        return QString();
    } catch (const EDatabaseError &e) {
        tx.rollback();
        return e.message();
    }
}

// The settings row must be there: an update that touched nothing saved nothing.
void requireOneRow(const TSqlStatement &q)
{
    // Zero rows means the outlet has no settings row; more than one would write the value into
    // several rows, so both count as failures.
    if (q.numRowsAffected() != 1)
        throw EDatabaseError(QStringLiteral("The settings of this outlet were not found."));
}

} // namespace

// ---- The default store -------------------------------------------------------------------------------

TOutletStoreSettingsController::TOutletStoreSettingsController(TTerminalScope scope, TControllerPorts ports,
                                                               TFetchStores fetchStores, QObject *parent)
    : QObject(parent), m_scope(std::move(scope)), m_ports(std::move(ports)), m_fetchStores(std::move(fetchStores))
{
    if (!m_fetchStores) {
        // Without an injected fetch, the back office is asked; the HTTP result is kept local
        // because only the success flag and error text are used.
        m_fetchStores = [](TOutletStoresDataSet *stores, const QString &outlet, const QString &defaultError,
                           QString &error) {
            THttpResult result;
            return FetchOutletStoresInto(stores, outlet, defaultError, result, error);
        };
    }
}

bool TOutletStoreSettingsController::Load()
{
    // Resetting the list and the choice first means a failed fetch leaves nothing chosen, so Save
    // refuses instead of writing stale ids.
    m_stores.clear();
    m_storedRow = -1;
    m_chosenStoreId = 0;
    m_chosenAccountId = 0;
    try {
        TSqlStatement q(m_scope.Connection, sql(StoreSettingsSql), TenantFilter::Parameters(m_scope.Tenant));
        q.exec();
        if (q.next()) {
            m_storedInventoryAccount = q.largeInt(QStringLiteral("Inventory_Account"));
            m_storedDefaultStoreId = q.largeInt(QStringLiteral("Default_Store_ID"));
        }
    } catch (const EDatabaseError &e) {
        // A failed read is reported, but the stores are still fetched so the form can list them.
        m_ports.tell(OutletSettingsTexts::SomethingWentWrong + QLatin1Char('\n') + e.message(), TMessageKind::Error);
    }

    QString error;
    TOutletStoresDataSet stores;
    if (!m_fetchStores(&stores, m_scope.Tenant.Outlet_ID, QStringLiteral("Could not load stores list"), error)) {
        m_ports.tell(QStringLiteral("Error fetching stores: ") + error, TMessageKind::Error);
        // Signalled so the form clears its selection to match the reset choice.
        Q_EMIT chosenChanged();
        return false;
    }
    m_stores = stores;
    // The first store whose id equals the stored one gives the row; e.g. ids 5, 9, 12 with stored
    // 9 give row 1. A stored id of 0 or one not listed leaves -1, and ChooseStore(-1) clears the
    // choice.
    for (int i = 0; i < m_stores.size(); ++i) {
        if (m_stores.at(i).Store_ID == m_storedDefaultStoreId) {
            m_storedRow = i;
            break;
        }
    }
    ChooseStore(m_storedRow);
    return true;
}

void TOutletStoreSettingsController::ChooseStore(int row)
{
    // The account always comes from the same row as the store; a row outside the list clears both
    // to 0, which Save treats as no choice.
    if (row >= 0 && row < m_stores.size()) {
        m_chosenStoreId = m_stores.at(row).Store_ID;
        m_chosenAccountId = m_stores.at(row).Store_Account_ID;
    } else {
        m_chosenStoreId = 0;
        m_chosenAccountId = 0;
    }
    Q_EMIT chosenChanged();
}

bool TOutletStoreSettingsController::Save()
{
    if (m_chosenStoreId == 0) {
        m_ports.tell(QStringLiteral("Please choose the default store."), TMessageKind::Error);
        return false;
    }
    // The lambda runs synchronously inside inTransaction, so capturing this reads the current
    // choice.
    const QString error = inTransaction(m_scope.Connection, [this] {
        TSqlStatement q(
            m_scope.Connection, sql(SaveStoreSettingsSql),
            TenantFilter::Parameters(
                m_scope.Tenant, {TDatabaseParameter::LargeInt(QStringLiteral("Inventory_Account"), m_chosenAccountId),
                                 TDatabaseParameter::LargeInt(QStringLiteral("Default_Store_ID"), m_chosenStoreId)}));
        q.exec();
        requireOneRow(q);
    });
    if (!error.isEmpty()) {
        qCWarning(lcOutletSettings).noquote() << "the store settings were not saved:" << error;
        m_ports.tell(OutletSettingsTexts::SomethingWentWrong + QLatin1Char('\n') + error, TMessageKind::Error);
        return false;
    }
    // The stored values follow the choice only after the commit, so they always match what the row
    // holds.
    m_storedDefaultStoreId = m_chosenStoreId;
    m_storedInventoryAccount = m_chosenAccountId;
    m_ports.tell(QStringLiteral("Settings Saved Successfully!") + QLatin1Char('\n') +
                 OutletSettingsTexts::RestartTerminals);
    return true;
}

// ---- The orders printing method ----------------------------------------------------------------------

QStringList TKitchenOrdersSettingsController::PrintingMethods()
{
    // This order defines the indices that Load returns and Save takes.
    return {PrintingOption::ReceiptPrinter, PrintingOption::KitchenPrinters, PrintingOption::KitchenTablets,
            PrintingOption::MixMode};
}

TKitchenOrdersSettingsController::TKitchenOrdersSettingsController(TTerminalScope scope, TControllerPorts ports,
                                                                   QObject *parent)
    : QObject(parent), m_scope(std::move(scope)), m_ports(std::move(ports))
{}

int TKitchenOrdersSettingsController::Load()
{
    // Cleared first so a failed read leaves no previous text to match.
    m_stored.clear();
    m_printDoubleCheck = false;
    try {
        TSqlStatement q(m_scope.Connection, sql(PrintingSettingsSql), TenantFilter::Parameters(m_scope.Tenant));
        q.exec();
        if (q.next()) {
            m_stored = q.text(QStringLiteral("Printing_Options"));
            m_printDoubleCheck = q.flag(QStringLiteral("Print_Double_Check"));
        }
    } catch (const EDatabaseError &e) {
        m_ports.tell(OutletSettingsTexts::SomethingWentWrong + QLatin1Char('\n') + e.message(), TMessageKind::Error);
        // A read failure returns -1 like an unknown text, but is also reported.
        return -1;
    }
    const QStringList methods = PrintingMethods();
    for (int i = 0; i < methods.size(); ++i) {
        // The stored text is trimmed and compared ignoring letter case, so a variant spelling
        // still selects its method; Save then writes the list's exact text.
        if (methods.at(i).compare(m_stored.trimmed(), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

bool TKitchenOrdersSettingsController::Save(int index)
{
    const QStringList methods = PrintingMethods();
    // The kitchen send compares the text exactly: an empty or differently written one would print nothing.
    if (index < 0 || index >= methods.size()) {
        m_ports.tell(QStringLiteral("Please choose the orders printing method."), TMessageKind::Error);
        return false;
    }
    // Copied out of the list so the reference captured below stays valid during the synchronous
    // write.
    const QString method = methods.at(index);
    const QString error = inTransaction(m_scope.Connection, [this, &method] {
        TSqlStatement q(
            m_scope.Connection, sql(SavePrintingOptionsSql),
            TenantFilter::Parameters(
                m_scope.Tenant, {TDatabaseParameter::WideString(QStringLiteral("Printing_Options"), method, 255)}));
        q.exec();
        requireOneRow(q);
    });
    if (!error.isEmpty()) {
        qCWarning(lcOutletSettings).noquote() << "the printing method was not saved:" << error;
        m_ports.tell(OutletSettingsTexts::SomethingWentWrong + QLatin1Char('\n') + error, TMessageKind::Error);
        return false;
    }
    // Re-read so StoredPrintingOptions reflects the text now in the row; the returned index is not
    // needed here.
    Load();
    m_ports.tell(QStringLiteral("Settings Saved Successfuly!") + QLatin1Char('\n') +
                 OutletSettingsTexts::RestartTerminals);
    return true;
}
