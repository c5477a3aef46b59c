/*
 * Queues marks for kitchen chits (accepted by the print system, taken back, or dismissed) and
 * writes them to KitchenChits later from the event loop, driven by a single-shot timer. flush
 * writes the marks in arrival order, and only when no main-thread wait is running and the shared
 * connection is open and idle. Otherwise it tries again after 200 ms. A failed statement leaves
 * that mark and all later ones queued for another try a second later. unprinted reads a station's
 * chits that were neither accepted nor dismissed.
 */
#include "printing/KitchenChitJournal.h"

#include "core/DatabaseError.h"
#include "core/MainThreadWait.h"
#include "core/PgConnection.h"
#include "core/SqlStatement.h"
#include "core/Tenant.h"
#include "orders/KitchenChitRecord.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcChitJournal, "pelvoro.printing.chits")

namespace {

using P = TDatabaseParameter;

// TenantFilter::Sql replaces {TENANT}, and tenantParameters supplies its values; Accepted_At
// records when the print system took the job.
const char *const AcceptedSql = "UPDATE KitchenChits SET Accepted_At=LOCALTIMESTAMP(3), Print_Job=:Print_Job "
                                "WHERE {TENANT} AND Chit_ID=:Chit_ID";
// Taking a chit back clears both accept columns, so unprinted lists it again.
const char *const TakenBackSql =
    "UPDATE KitchenChits SET Accepted_At=NULL, Print_Job=NULL WHERE {TENANT} AND Chit_ID=:Chit_ID";
const char *const DismissedSql = "UPDATE KitchenChits SET Dismissed_At=LOCALTIMESTAMP(3), Dismissed_By=:Dismissed_By "
                                 "WHERE {TENANT} AND Chit_ID=:Chit_ID";
// Oldest first attempt comes first, and Chit_ID breaks ties so the order is stable.
const char *const UnprintedSql =
    "SELECT Chit_ID, Master_ID, Chit_Kind, Printer_Name, First_Attempt, Chit_Data FROM KitchenChits "
    "WHERE {TENANT} AND Station_Name=:Station_Name AND Accepted_At IS NULL AND Dismissed_At IS NULL "
    "ORDER BY First_Attempt, Chit_ID";

constexpr int RetryMs = 200;
// Job references and names are cut to these column widths before they are queued.
constexpr int PrintJobWidth = 300;
constexpr int DismissedByWidth = 255;

// Joins the tenant filter's own parameters with the statement's.
TDatabaseParameters tenantParameters(const TTenant &tenant, TDatabaseParameters more)
{
    return TenantFilter::Parameters(tenant, std::move(more));
}

} // namespace

TKitchenChitJournal::TKitchenChitJournal(TPrintingScopeProvider scope, QObject *parent)
    : QObject(parent), m_scope(std::move(scope))
{
    setObjectName(QStringLiteral("TKitchenChitJournal"));
    // Each add restarts this timer, so several marks told within one call are written together in
    // one flush.
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { flush(); });
}

void TKitchenChitJournal::markAccepted(const QString &chitId, const QString &jobRef)
{
    add({TMark::Kind::Accepted, chitId, jobRef.left(PrintJobWidth)});
}

void TKitchenChitJournal::markTakenBack(const QString &chitId)
{
    add({TMark::Kind::TakenBack, chitId, QString()});
}

void TKitchenChitJournal::markDismissed(const QString &chitId, const QString &by)
{
    add({TMark::Kind::Dismissed, chitId, by.left(DismissedByWidth)});
}

void TKitchenChitJournal::add(TMark mark)
{
    // A mark without a chit ID could match no row, so it is dropped.
    if (mark.chitId.isEmpty())
        return;
    m_marks.append(std::move(mark));
    // Written from the event loop, never from inside the call that told it.
    m_timer.start(0);
}

bool TKitchenChitJournal::connectionFree(const TPrintingScope &scope) const
{
    const QSqlDatabase db = scope.Terminal.Connection;
    // All of these must hold: no main-thread wait in progress, a valid and open connection, and no
    // transaction on it.
    return TMainThreadWait::depth() == 0 && db.isValid() && db.isOpen() &&
           DbTransactionState(db) == TDbTransactionState::Idle;
}

bool TKitchenChitJournal::flush()
{
    if (m_marks.isEmpty())
        return true;
    TPrintingScope scope;
    try {
        // The provider is asked at each flush, so the connection in use now is taken even if it
        // changed after the mark was queued.
        scope = m_scope ? m_scope() : TPrintingScope();
    } catch (...) {
        scope = TPrintingScope();
    }
    if (!connectionFree(scope) || !scope.Terminal.Tenant.isComplete()) {
        // The marks stay queued in their order and are tried again in 200 ms.
        m_timer.start(RetryMs);
        return false;
    }
    while (!m_marks.isEmpty()) {
        // The mark is copied here and removed only after its statement succeeds, so a failure
        // leaves it at the head of the queue.
        const TMark mark = m_marks.first();
        try {
            const P id = P::WideString(QStringLiteral("Chit_ID"), mark.chitId, KitchenChitRecord::ChitIDWidth);
            switch (mark.kind) {
            case TMark::Kind::Accepted:
                TSqlStatement(scope.Terminal.Connection, TenantFilter::Sql(QString::fromUtf8(AcceptedSql)),
                              tenantParameters(scope.Terminal.Tenant, {id, P::WideString(QStringLiteral("Print_Job"),
                                                                                         mark.text, PrintJobWidth)}))
                    .exec();
                break;
            case TMark::Kind::TakenBack:
                TSqlStatement(scope.Terminal.Connection, TenantFilter::Sql(QString::fromUtf8(TakenBackSql)),
                              tenantParameters(scope.Terminal.Tenant, {id}))
                    .exec();
                break;
            case TMark::Kind::Dismissed:
                TSqlStatement(scope.Terminal.Connection, TenantFilter::Sql(QString::fromUtf8(DismissedSql)),
                              tenantParameters(scope.Terminal.Tenant, {id, P::WideString(QStringLiteral("Dismissed_By"),
                                                                                         mark.text, DismissedByWidth)}))
                    .exec();
                break;
            }
        } catch (const EDatabaseError &e) {
            // Kept: the chit stays offered at the next start until its mark is written.
            qCWarning(lcChitJournal).noquote()
                << "the mark of kitchen chit" << mark.chitId << "waits to be written:" << e.message();
            // The next try is a second later. Later marks wait behind this one, so for example a
            // take-back is never written before its acceptance.
            m_timer.start(1000);
            return false;
        }
        m_marks.removeFirst();
    }
    // Emitted only when the whole queue is written, never on an early return.
    Q_EMIT flushed();
    return true;
}

QList<TKeptChit> TKitchenChitJournal::unprinted(const QString &station) const
{
    // Unlike flush, this reads at once without checking that the connection is free, and a
    // provider or database error reaches the caller.
    const TPrintingScope scope = m_scope ? m_scope() : TPrintingScope();
    TSqlStatement query(scope.Terminal.Connection, TenantFilter::Sql(QString::fromUtf8(UnprintedSql)),
                        tenantParameters(scope.Terminal.Tenant, {P::WideString(QStringLiteral("Station_Name"), station,
                                                                               KitchenChitRecord::StationNameWidth)}));
    // The rows are captured whole before they are mapped into chits.
    const TCapturedRecordset rows = query.execAndCapture();
    QList<TKeptChit> chits;
    for (int row = 0; row < rows.rowCount(); ++row) {
        TKeptChit chit;
        chit.ChitID = rows.value(row, QStringLiteral("Chit_ID")).toString();
        chit.MasterID = rows.value(row, QStringLiteral("Master_ID")).toLongLong();
        chit.Kind = rows.value(row, QStringLiteral("Chit_Kind")).toString();
        chit.Printer = rows.value(row, QStringLiteral("Printer_Name")).toString();
        chit.FirstAttempt = rows.value(row, QStringLiteral("First_Attempt")).toDateTime();
        chit.Data = rows.value(row, QStringLiteral("Chit_Data")).toString();
        chits << chit;
    }
    return chits;
}
