/*
 * Brings the connected PostgreSQL database to the version the program expects, and adds the
 * terminal's own tables, column, storage setting and indexes when they are missing.
 * CheckDatabaseVersion first reads the version rows without a lock. Only when the expected version
 * is absent does CheckDatabaseBatches open a transaction that holds a transaction-level advisory
 * lock, read again under it, and create the version tables if needed. It then runs the baseline
 * and upgrade scripts inside a savepoint and records the batch and the version. Unless the check
 * failed or its upgrade failed, the supplement steps then run, and each missing change is made in
 * a locked transaction of its own. Every statement goes through run(), unprepared and bounded by
 * callBoundMs(), and a caught EDatabaseError becomes a false or null return with its message.
 */
#include "core/DatabaseVersionUnit.h"

#include "core/DatabaseSchema.h"
#include "core/DbCallDeadline.h"
#include "core/DbConnection.h"
#include "core/PgConnection.h"
#include "core/SqlStatement.h"
#include "core/TerminalConstants.h"

#include <QDateTime>
#include <QSqlError>

Q_LOGGING_CATEGORY(lcDatabaseVersion, "pelvoro.schema")

namespace {

// The key of the transaction-level advisory lock that serialises schema checks ("PELVORO1").
constexpr qint64 SchemaLockKey = 0x50454C564F524F31;

// The upgrade's work is rolled back to this savepoint when it fails, which keeps the version
// tables created before it.
const QString UpgradeSavepoint = QStringLiteral("pelvoro_schema_upgrade");

using P = TDatabaseParameter;
// The widths of the version tables' columns.
constexpr int VersionWidth = 50;
constexpr int BatchDescriptionWidth = 255;

} // namespace

// By default scripts come from the program's resources; setScriptSource replaces this before a
// check.
TDatabaseVersionChecker::TDatabaseVersionChecker(QSqlDatabase db)
    : m_db(std::move(db)), m_scriptSource([](const QString &name) { return DatabaseSchema::scriptText(name); })
{}

void TDatabaseVersionChecker::setScriptSource(TScriptSource source)
{
    m_scriptSource = std::move(source);
}

void TDatabaseVersionChecker::setTimeLimit(std::chrono::milliseconds limit)
{
    // callBoundMs and beginLocked read this on every call, so a change applies from the next
    // statement or transaction.
    m_timeLimit = limit;
}

void TDatabaseVersionChecker::setAfterCheck(std::function<void()> afterCheck)
{
    m_afterCheck = std::move(afterCheck);
}

TSchemaCheckResult TDatabaseVersionChecker::CheckDatabaseVersion()
{
    TSchemaCheckResult result;
    // With no version table, versions stays empty and ExpectedVersion is not found, so the locked
    // path runs with an empty versionFound.
    bool exists = false;
    QStringList versions;
    // The common case, an up-to-date database, is one read without any lock.
    if (!tableExists(QStringLiteral("databaseversion"), &exists, &result.error) ||
        (exists && !readVersions(&versions, &result.error))) {
        result.outcome = TSchemaCheckResult::Outcome::CheckFailed;
    } else if (versions.contains(ExpectedVersion)) {
        result.outcome = TSchemaCheckResult::Outcome::UpToDate;
        result.versionFound = ExpectedVersion;
    } else {
        // versions is read in ascending order, so the version passed on is the smallest of the
        // rows, or "" when there are none.
        result = CheckDatabaseBatches(versions.value(0));
    }

    if (result.outcome == TSchemaCheckResult::Outcome::CheckFailed) {
        qCWarning(lcDatabaseVersion).noquote() << "schema check failed:" << result.error;
        return result;
    }
    // A database whose upgrade failed may still be one without the terminal's tables: it stays empty,
    // so that the next connect gives it the baseline.
    if (result.outcome != TSchemaCheckResult::Outcome::UpgradeFailed) {
        QString error;
        // The supplement steps are independent: a failure is only logged, the later ones still
        // run, and the outcome stays as it is. EnsureSupplementaryTables runs first, even on a
        // database without the terminal's tables. hasNoBusinessTables leaves endofdaysteps out of
        // its count so that this table does not keep the baseline from running.
        if (!EnsureSupplementaryTables(&error))
            qCWarning(lcDatabaseVersion).noquote()
                << "the table of the end-of-day steps could not be created; it is tried again at the next "
                   "connect:"
                << error;
        if (!EnsureAddOnPrices(&error))
            qCWarning(lcDatabaseVersion).noquote()
                << "the add-on prices of order lines could not be added; it is tried again at the next connect:"
                << error;
        if (!EnsureKitchenChits(&error))
            qCWarning(lcDatabaseVersion).noquote()
                << "the table of the kitchen chits could not be created; it is tried again at the next connect:"
                << error;
        if (!EnsureLinesFillFactor(&error))
            qCWarning(lcDatabaseVersion).noquote()
                << "the order lines' pages could not be given room for updates; it is tried again at the next "
                   "connect:"
                << error;
        if (!EnsureReadIndexes(&error))
            qCWarning(lcDatabaseVersion).noquote()
                << "the indexes of the order reads could not be created; they are tried again at the next connect:"
                << error;
    }
    // This also runs on UpgradeFailed, since only CheckFailed returned early.
    if (m_afterCheck)
        m_afterCheck();
    return result;
}

TSchemaCheckResult TDatabaseVersionChecker::CheckDatabaseBatches(const QString &versionFound)
{
    TSchemaCheckResult result;
    result.versionFound = versionFound;
    // Rolls back the whole transaction, which releases the lock with it, and returns a copy of
    // result marked CheckFailed. Every failure of the check's own statements ends here.
    const auto fail = [&](const QString &error) {
        rollback();
        result.outcome = TSchemaCheckResult::Outcome::CheckFailed;
        result.error = error;
        return result;
    };

    QString error;
    if (!beginLocked(&error))
        return fail(error);

    // From here on this connection is the only one checking; what another terminal did before is visible.
    bool exists = false;
    // Asked again under the lock, because another terminal may have created the table since the
    // unlocked read.
    if (!tableExists(QStringLiteral("databaseversion"), &exists, &error))
        return fail(error);
    if (!exists) {
        // A newly created version table gets InitialVersion, so a database that never had one is
        // then upgraded from that version within the same transaction.
        if (!exec(QStringLiteral("CREATE TABLE DatabaseVersion (Version VARCHAR(50) NOT NULL PRIMARY KEY)"), &error) ||
            !run(QStringLiteral("INSERT INTO DatabaseVersion (Version) VALUES (:Version)"), &error,
                 {P::WideString(QStringLiteral("Version"), InitialVersion, VersionWidth)}))
            return fail(error);
    }
    QStringList versions;
    if (!readVersions(&versions, &error))
        return fail(error);
    // versionFound now holds the locked read, but the log line further down still names the
    // version read before the lock.
    result.versionFound = versions.value(0);
    // Another terminal may have finished the upgrade between the unlocked read and the lock.
    // Committing keeps any version table just created here.
    if (versions.contains(ExpectedVersion)) {
        result.outcome = TSchemaCheckResult::Outcome::UpToDate;
        if (!commit(&error))
            return fail(error);
        return result;
    }

    if (!tableExists(QStringLiteral("databasebatches"), &exists, &error))
        return fail(error);
    if (!exists && !exec(QStringLiteral("CREATE TABLE DatabaseBatches (Batch_ID VARCHAR(50) NOT NULL PRIMARY KEY, "
                                        "Batch_Desc VARCHAR(255) NOT NULL, Batch_Date TIMESTAMP(3) NOT NULL)"),
                         &error))
        return fail(error);
    {
        const auto q = run(QStringLiteral("SELECT Batch_ID FROM DatabaseBatches WHERE Batch_ID = :Batch_ID"), &error,
                           {P::WideString(QStringLiteral("Batch_ID"), BatchId, VersionWidth)});
        if (!q)
            return fail(error);
        if (q->next()) {
            // The batch counts as applied whatever the version row says.
            result.outcome = TSchemaCheckResult::Outcome::BatchRecorded;
            if (!commit(&error))
                return fail(error);
            return result;
        }
    }

    // The upgrade may fail without taking the version tables the check created with it.
    if (!exec(QStringLiteral("SAVEPOINT ") + UpgradeSavepoint, &error))
        return fail(error);
    // The baseline (for an empty database), the upgrade script and the batch and version rows all
    // run after the savepoint. The && chain stops at the first failure and leaves its reason in
    // error.
    if (ExecuteSQLScript(&error) && UpdateVersionsAndBatch(&error)) {
        result.outcome = TSchemaCheckResult::Outcome::Upgraded;
    } else {
        result.outcome = TSchemaCheckResult::Outcome::UpgradeFailed;
        result.error = error;
        QString rollbackError;
        // After a failed statement PostgreSQL refuses everything in the transaction except a
        // rollback. Going back to the savepoint makes the transaction usable again, so the commit
        // below keeps the version tables created before it. If even this fails, the whole
        // transaction is dropped as CheckFailed.
        if (!exec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + UpgradeSavepoint, &rollbackError))
            return fail(rollbackError);
    }
    // The commit ends the transaction and so releases the advisory lock.
    if (!commit(&error))
        return fail(error);

    if (result.outcome == TSchemaCheckResult::Outcome::Upgraded) {
        // versionFound here is the argument from the unlocked read; an empty one is logged as
        // "nothing".
        qCInfo(lcDatabaseVersion).noquote()
            << "database upgraded from" << (versionFound.isEmpty() ? "nothing" : versionFound) << "to"
            << ExpectedVersion;
    } else {
        qCWarning(lcDatabaseVersion).noquote()
            << "upgrade" << ScriptName
            << "failed and was rolled back; it runs again at the next connect:" << result.error;
    }
    return result;
}

bool TDatabaseVersionChecker::ExecuteSQLScript(QString *error)
{
    bool empty = false;
    // An empty database gets the baseline and then the upgrade script, both after the caller's
    // savepoint. A database with any other table gets the upgrade script alone.
    if (!hasNoBusinessTables(&empty, error))
        return false;
    if (empty) {
        // A null source, or an empty or blank text, counts as a missing script and fails the
        // upgrade.
        const QString baseline = m_scriptSource ? m_scriptSource(BaselineScriptName) : QString();
        if (baseline.trimmed().isEmpty()) {
            *error = QStringLiteral("The schema script %1 is missing.").arg(BaselineScriptName);
            return false;
        }
        if (!DatabaseSchema::runScript(m_db, baseline, error, callBoundMs()))
            return false;
    }
    const QString script = m_scriptSource ? m_scriptSource(ScriptName) : QString();
    if (script.trimmed().isEmpty()) {
        *error = QStringLiteral("The schema script %1 is missing.").arg(ScriptName);
        return false;
    }
    return DatabaseSchema::runScript(m_db, script, error, callBoundMs());
}

bool TDatabaseVersionChecker::EnsureSupplementaryTables(QString *error)
{
    bool exists = false;
    // Unlike ensureSupplement, this step does not wait for the terminal's tables, so the
    // end-of-day table is made even in an otherwise empty database.
    if (!tableExists(QStringLiteral("endofdaysteps"), &exists, error))
        return false;
    // A table made before the steps kept their state gets it.
    bool current = false;
    // A table without step_state counts as lacking the change, so the script runs on it. current
    // also stays false when the table does not exist at all.
    if (exists && !columnExists(QStringLiteral("endofdaysteps"), QStringLiteral("step_state"), &current, error))
        return false;
    if (current)
        return true;
    if (!runSupplement(SupplementScriptName, error))
        return false;
    qCInfo(lcDatabaseVersion) << (exists ? "the end-of-day steps keep their state"
                                         : "the table of the end-of-day "
                                           "steps was created");
    return true;
}

bool TDatabaseVersionChecker::EnsureAddOnPrices(QString *error)
{
    return ensureSupplement(
        AddOnPricesScriptName, QStringLiteral("the add-on prices of order lines were added"),
        [this](bool *present, QString *e) {
            // Catalogue names are lower case, because unquoted identifiers are folded to lower
            // case.
            return columnExists(QStringLiteral("ordersdetails"), QStringLiteral("addons_prices"), present, e);
        },
        error);
}

bool TDatabaseVersionChecker::EnsureKitchenChits(QString *error)
{
    return ensureSupplement(
        KitchenChitsScriptName, QStringLiteral("the table of the kitchen chits was created"),
        [this](bool *present, QString *e) { return tableExists(QStringLiteral("kitchenchits"), present, e); }, error);
}

bool TDatabaseVersionChecker::EnsureLinesFillFactor(QString *error)
{
    // reloptions holds storage settings as "name=value" text, such as "fillfactor=90". A table
    // with none has a null array, which unnest turns into no rows, so such a table counts as
    // lacking its fillfactor.
    return ensureSupplement(
        LinesFillFactorScriptName, QStringLiteral("the order lines' pages keep room for their updates"),
        [this](bool *present, QString *e) {
            // Any fillfactor counts: one an administrator chose is kept.
            const auto q = run(QStringLiteral("SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                              "WHERE n.nspname = current_schema() AND c.relname = 'ordersdetails' "
                                              "AND EXISTS (SELECT 1 FROM unnest(c.reloptions) AS o(option) "
                                              "WHERE o.option LIKE 'fillfactor=%')"),
                               e);
            if (!q)
                return false;
            *present = q->next();
            return true;
        },
        error);
}

bool TDatabaseVersionChecker::ensureSupplement(const QString &scriptName, const QString &doneText,
                                               const std::function<bool(bool *present, QString *error)> &present,
                                               QString *error)
{
    bool lines = false;
    // The lines' table stands for the terminal's tables as a whole. Without it the supplement is
    // skipped and reported as done, and the baseline brings the change later.
    if (!tableExists(QStringLiteral("ordersdetails"), &lines, error))
        return false;
    if (!lines)
        return true; // a database without the terminal's tables gets them from the baseline first
    bool exists = false;
    // present decides whether the change is already in place; if the lookup itself fails, the step
    // ends with its message.
    if (!present(&exists, error))
        return false;
    if (exists)
        return true;
    if (!runSupplement(scriptName, error))
        return false;
    qCInfo(lcDatabaseVersion).noquote() << doneText;
    return true;
}

bool TDatabaseVersionChecker::runSupplement(const QString &scriptName, QString *error)
{
    // A null source, or a blank text, makes the step fail with the script named, and no
    // transaction is begun.
    const QString script = m_scriptSource ? m_scriptSource(scriptName) : QString();
    if (script.trimmed().isEmpty()) {
        *error = QStringLiteral("The schema script %1 is missing.").arg(scriptName);
        return false;
    }
    // Under the schema lock like an upgrade; the version rows stay as they are.
    if (!beginLocked(error) || !DatabaseSchema::runScript(m_db, script, error, callBoundMs()) || !commit(error)) {
        // A rollback follows whichever step failed, so a script that stopped partway leaves none
        // of its statements behind and the lock is released.
        rollback();
        return false;
    }
    return true;
}

bool TDatabaseVersionChecker::EnsureReadIndexes(QString *error)
{
    struct TIndex {
        const char *table; // as the catalogue names it
        const char *name;
        QString create;
    };
    // Built once, on the first call. Table names are given in lower case as the catalogue stores
    // them, and the unquoted names in CREATE fold the same way, so OrdersDetails_Master_Index is
    // found as "ordersdetails_master_index".
    static const TIndex indexes[] = {
        {"ordersdetails", "ordersdetails_master_index",
         "CREATE INDEX IF NOT EXISTS OrdersDetails_Master_Index "
         "ON OrdersDetails (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID)"},
        {"orderspayments", "orderspayments_master_index",
         "CREATE INDEX IF NOT EXISTS OrdersPayments_Master_Index "
         "ON OrdersPayments (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID)"},
        // The day's lines, payments, voids and reopens of the one-day reports, and the unsettled orders of the
        // screens' lists, without reading the outlet's whole history.
        {"ordersdetails", "ordersdetails_workingdate_index",
         "CREATE INDEX IF NOT EXISTS OrdersDetails_WorkingDate_Index "
         "ON OrdersDetails (Customer_ID, Restaurant_ID, Outlet_ID, Working_Date)"},
        {"orderspayments", "orderspayments_workingdate_index",
         "CREATE INDEX IF NOT EXISTS OrdersPayments_WorkingDate_Index "
         "ON OrdersPayments (Customer_ID, Restaurant_ID, Outlet_ID, Working_Date)"},
        {"afterkitchenvoids", "afterkitchenvoids_workingdate_index",
         "CREATE INDEX IF NOT EXISTS AfterKitchenVoids_WorkingDate_Index "
         "ON AfterKitchenVoids (Customer_ID, Restaurant_ID, Outlet_ID, Void_WorkingDate)"},
        {"reopenedorders", "reopenedorders_workingdate_index",
         "CREATE INDEX IF NOT EXISTS ReOpenedOrders_WorkingDate_Index "
         "ON ReOpenedOrders (Customer_ID, Restaurant_ID, Outlet_ID, Working_Date)"},
        {"ordersmaster", "ordersmaster_unsettled_index",
         "CREATE INDEX IF NOT EXISTS OrdersMaster_Unsettled_Index "
         "ON OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Order_Kind, DT_ID) "
         "WHERE Financial_Status <> " +
             SqlLiteral::text(TFinancialStatus::Closed)},
    };
    QStringList missing;
    // These lookups run before the lock is taken. A terminal that finds an index missing may find
    // it built by another once it holds the lock, and IF NOT EXISTS then turns its CREATE into
    // nothing.
    for (const TIndex &index : indexes) {
        bool exists = false;
        if (!tableExists(QString::fromLatin1(index.table), &exists, error))
            return false;
        if (!exists)
            continue; // a database without the terminal's tables gets them, indexes included, from the baseline
        const auto q =
            run(QStringLiteral("SELECT 1 FROM pg_indexes WHERE schemaname = current_schema() AND indexname = :Name"),
                error, {P::WideMemo(QStringLiteral("Name"), QString::fromLatin1(index.name))});
        if (!q)
            return false;
        if (!q->next())
            missing << index.create;
    }
    if (missing.isEmpty())
        return true;
    // Under the schema lock like an upgrade: two terminals connecting at once build each index once.
    if (!beginLocked(error)) {
        rollback();
        return false;
    }
    // All missing indexes are built in one transaction, so one failure undoes every index built in
    // this pass.
    for (const QString &create : std::as_const(missing)) {
        if (!exec(create, error)) {
            rollback();
            return false;
        }
    }
    if (!commit(error)) {
        rollback();
        return false;
    }
    qCInfo(lcDatabaseVersion) << "the indexes of the order reads were created";
    return true;
}

int TDatabaseVersionChecker::callBoundMs() const
{
    // The limit is capped at a day, 86,400,000 ms, so the sum stays within int. The default five
    // minutes give 300,000 ms plus the grace, and a limit of 0 leaves only the grace.
    return int(std::min<qint64>(m_timeLimit.count(), 24 * 3600 * 1000)) + DbConnection::StatementDeadlineGraceMs;
}

std::unique_ptr<TSqlStatement> TDatabaseVersionChecker::run(const QString &sql, QString *error,
                                                            const TDatabaseParameters &parameters)
{
    try {
        // Each statement of the check runs once per connect: sent as it is, not prepared.
        auto statement = std::make_unique<TSqlStatement>(m_db, sql, parameters);
        statement->setDeadlineMs(callBoundMs()).setPrepared(false).exec();
        return statement;
    } catch (const EDatabaseError &e) {
        *error = e.message();
        return nullptr;
    }
}

bool TDatabaseVersionChecker::beginLocked(QString *error)
{
    {
        // Beginning the transaction is itself a call to the server and gets the same bound; the
        // deadline lives only for the begin.
        const TDbCallDeadline deadline(PgConnectionOf(m_db), callBoundMs());
        if (!m_db.transaction()) {
            *error = deadline.expired() ? deadline.expiredText() : m_db.lastError().text().trimmed();
            return false;
        }
    }
    // The limits hold until the transaction ends; they also bound the wait for the lock.
    const QString limit = QString::number(qMax<qint64>(1, m_timeLimit.count()));
    // pg_advisory_xact_lock waits while another session holds the same key, for at most
    // lock_timeout. The lock is released when the transaction commits or rolls back.
    return run(QStringLiteral("SELECT set_config('statement_timeout', :Limit, true), "
                              "set_config('lock_timeout', :Limit, true), "
                              "set_config('client_min_messages', 'warning', true)"),
               error, {P::WideMemo(QStringLiteral("Limit"), limit)}) &&
           run(QStringLiteral("SELECT pg_advisory_xact_lock(:Lock_Key)"), error,
               {P::LargeInt(QStringLiteral("Lock_Key"), SchemaLockKey)});
}

bool TDatabaseVersionChecker::commit(QString *error)
{
    // The commit is bounded as well. When the deadline expires, its text is reported instead of
    // the driver's error.
    const TDbCallDeadline deadline(PgConnectionOf(m_db), callBoundMs());
    if (m_db.commit())
        return true;
    *error = deadline.expired() ? deadline.expiredText() : m_db.lastError().text().trimmed();
    return false;
}

void TDatabaseVersionChecker::rollback()
{
    // The result is ignored, because a rollback only follows a failure whose message is already in
    // error.
    const TDbCallDeadline deadline(PgConnectionOf(m_db), callBoundMs());
    m_db.rollback();
}

bool TDatabaseVersionChecker::UpdateVersionsAndBatch(QString *error)
{
    // One version row afterwards, however many the table held (an UPDATE of several rows would collide on the key).
    return run(QStringLiteral("INSERT INTO DatabaseBatches (Batch_ID, Batch_Desc, Batch_Date) "
                              "VALUES (:Batch_ID, :Batch_Desc, :Batch_Date)"),
               error,
               {P::WideString(QStringLiteral("Batch_ID"), BatchId, VersionWidth),
                P::WideString(QStringLiteral("Batch_Desc"), BatchDescription, BatchDescriptionWidth),
                P::DateTime(QStringLiteral("Batch_Date"), QDateTime::currentDateTime())}) &&
           exec(QStringLiteral("DELETE FROM DatabaseVersion"), error) &&
           run(QStringLiteral("INSERT INTO DatabaseVersion (Version) VALUES (:Version)"), error,
               {P::WideString(QStringLiteral("Version"), ExpectedVersion, VersionWidth)});
}

// For statements whose rows are not needed; the statement is freed at once.
bool TDatabaseVersionChecker::exec(const QString &sql, QString *error)
{
    return run(sql, error) != nullptr;
}

bool TDatabaseVersionChecker::tableExists(const QString &lowerName, bool *exists, QString *error)
{
    // lowerName must be lower case. current_schema() limits the lookup to the schema that
    // unqualified names resolve to first.
    const auto q = run(QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() "
                                      "AND table_name = :Table_Name"),
                       error, {P::WideMemo(QStringLiteral("Table_Name"), lowerName)});
    if (!q)
        return false;
    *exists = q->next();
    return true;
}

bool TDatabaseVersionChecker::columnExists(const QString &lowerTable, const QString &lowerColumn, bool *exists,
                                           QString *error)
{
    const auto q = run(QStringLiteral("SELECT 1 FROM information_schema.columns WHERE table_schema = current_schema() "
                                      "AND table_name = :Table_Name AND column_name = :Column_Name"),
                       error,
                       {P::WideMemo(QStringLiteral("Table_Name"), lowerTable),
                        P::WideMemo(QStringLiteral("Column_Name"), lowerColumn)});
    if (!q)
        return false;
    *exists = q->next();
    return true;
}

bool TDatabaseVersionChecker::readVersions(QStringList *versions, QString *error)
{
    // Ordered as text, so "5.0.0" sorts before "V 3.8.0": the first entry is the smallest string,
    // not the newest version.
    const auto q = run(QStringLiteral("SELECT Version FROM DatabaseVersion ORDER BY Version"), error);
    if (!q)
        return false;
    // Cleared first, so the list holds only this read's rows.
    versions->clear();
    while (q->next())
        *versions << q->value(0).toString();
    return true;
}

bool TDatabaseVersionChecker::hasNoBusinessTables(bool *empty, QString *error)
{
    // information_schema.tables lists views too, so a view with any other name also makes the
    // database count as not empty.
    const auto q =
        run(QStringLiteral("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = current_schema() "
                           "AND table_name NOT IN ('databaseversion', 'databasebatches', 'endofdaysteps')"),
            error);
    if (!q)
        return false;
    *empty = q->next() && q->value(0).toLongLong() == 0;
    return true;
}
