/*
 * Reads, for the move-item dialog, the open dine-in orders an item can move to, and maps the row
 * the user picks to that order's Master_ID. Load binds Current_Master_ID as the order to leave
 * out, so it must be set before Load is called. Load captures the rows and emits candidatesReset.
 * Confirm then reads Master_ID from the captured rows.
 */
#include "screens/MoveItemToTableController.h"

#include "core/Tenant.h"
#include "core/TerminalConstants.h"

using P = TDatabaseParameter;

namespace {

// Ordering by the upper line, then the lower line, then Master_ID groups the candidates by section
// and then by table.
constexpr const char *CandidatesSql =
    "SELECT Master_ID, Order_Seq, Order_Upper_Line, Order_Downer_Line FROM OrdersMasterView "
    "WHERE {TENANT} AND Order_Kind = :Order_Kind AND Financial_Status = :Financial_Status "
    "AND Master_ID <> :Current_Master_ID ORDER BY Order_Upper_Line, Order_Downer_Line, Master_ID";

} // namespace

TMoveItemToTableController::TMoveItemToTableController(const TTerminalScope &scope, TControllerPorts ports,
                                                       QObject *parent)
    : QObject(parent), m_scope(scope), m_ports(std::move(ports))
{}

void TMoveItemToTableController::Load()
{
    TSqlStatement q(m_scope.Connection, TenantFilter::Sql(QString::fromUtf8(CandidatesSql)),
                    TenantFilter::Parameters(
                        m_scope.Tenant, {P::Integer(QStringLiteral("Order_Kind"), TOrderKind::DineIn),
                                         P::WideString(QStringLiteral("Financial_Status"), TFinancialStatus::Open, 50),
                                         P::LargeInt(QStringLiteral("Current_Master_ID"), Current_Master_ID)}));
    q.exec();
    // capture() keeps the rows after q goes out of scope, and Confirm indexes into them.
    m_candidates = q.capture();
    Q_EMIT candidatesReset();
}

bool TMoveItemToTableController::Confirm(int row)
{
    // -1 from the view, or any row beyond the last Load, counts as no choice, and New_Master_ID is
    // left unchanged.
    if (row < 0 || row >= m_candidates.rowCount()) {
        m_ports.tell(QStringLiteral("Please Choose The New Dining Table !"), TMessageKind::Error);
        return false;
    }
    New_Master_ID = m_candidates.value(row, QStringLiteral("Master_ID")).toLongLong();
    return true;
}
