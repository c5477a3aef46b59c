/*
 * Loads the orders of a date range that carry at least one complimentary line, keeps one of them
 * selected, and reloads that order's lines each time the selection changes. GetResults clears both
 * recordsets and the selection, runs the master statement, emits ordersReset and then selects the
 * first row (or none) through setCurrentRow. setCurrentRow clamps the row and calls
 * OrdersMasterQAfterScroll, which runs loadLines and then emits currentChanged. loadLines copies
 * the detail rows and appends an Item_Name_Full text column built by OrderDetailedQCalcFields.
 * Database errors are logged and told through the ports, and they never leave these methods.
 */
#include "backoffice/OrdersWithComplementaryItemsController.h"

#include "core/Money.h"
#include "core/Tenant.h"
#include "core/TerminalConstants.h"

#include <QLoggingCategory>

// The category under which this browser logs its database warnings.
Q_LOGGING_CATEGORY(lcComplimentaryBrowser, "pelvoro.complimentarybrowser")

namespace {

using P = TDatabaseParameter;

// Settled orders and printed checks of the range with at least one complimentary line; a force-closed order is
// no sale, and a printed check has no payment option yet.
const QString OrdersMasterSql =
    QStringLiteral(
        "SELECT m.* FROM OrdersMasterView m WHERE {TENANT:m} AND m.Financial_Status IN (%1) AND "
        "COALESCE(m.Order_PayOption, '') <> %2 AND m.Working_Date >= CAST(:Start_Date AS DATE) AND "
        "m.Working_Date < CAST(:End_Date AS DATE) + 1 AND EXISTS (SELECT 1 FROM OrdersDetails d WHERE "
        "d.Customer_ID = m.Customer_ID AND d.Restaurant_ID = m.Restaurant_ID AND d.Outlet_ID = m.Outlet_ID AND "
        "d.Master_ID = m.Master_ID AND d.isComplementary = 1) "
        "ORDER BY m.Order_Kind, m.Order_Upper_Line, m.Order_Downer_Line, m.Master_ID")
        .arg(SqlLiteral::list({TFinancialStatus::Closed, TFinancialStatus::Check}),
             SqlLiteral::text(TPayOption::ForcedClosed));

// The lines of one order, sorted by seat, then by printed state, then by name, with Detail_ID as
// the final tie-break. The QTY and Taxed_Price aliases become the column names that the lines
// recordset carries.
const QString OrderDetailedSql = QStringLiteral(
    "SELECT Detail_ID, Seat_No, isPrinted, isComplementary, Item_Name_PL, Remarks, AddOns_Names_PL, Item_Qty AS QTY, "
    "Item_TaxedPrice AS Taxed_Price FROM OrdersDetails WHERE {TENANT} AND Master_ID = :Master_ID "
    "ORDER BY Seat_No, isPrinted, Item_Name_PL, Detail_ID");

} // namespace

TOrdersWithComplementaryItemsController::TOrdersWithComplementaryItemsController(const TTerminalScope &scope,
                                                                                 TControllerPorts ports,
                                                                                 QObject *parent)
    : QObject(parent), m_scope(scope), m_ports(std::move(ports))
{}

bool TOrdersWithComplementaryItemsController::GetResults(const QDate &start, const QDate &end)
{
    // The reset comes before the query, so a failed query leaves both lists empty and nothing
    // selected.
    m_orders = TCapturedRecordset();
    m_lines = TCapturedRecordset();
    m_current = -1;
    bool ok = true;
    try {
        TSqlStatement q(m_scope.Connection, TenantFilter::Sql(OrdersMasterSql),
                        TenantFilter::Parameters(m_scope.Tenant, {P::Date(QStringLiteral("Start_Date"), start),
                                                                  P::Date(QStringLiteral("End_Date"), end)}));
        q.exec();
        // m_orders gets the captured rows only when exec succeeded; an exception skips this
        // assignment.
        m_orders = q.capture();
    } catch (const EDatabaseError &e) {
        qCWarning(lcComplimentaryBrowser).noquote() << "orders:" << e.message();
        m_ports.tell(e.message(), TMessageKind::Error);
        ok = false;
    }
    // Emitted on failure as well, so the view drops the old rows. It is emitted before the
    // selection, so currentChanged always follows the reset.
    Q_EMIT ordersReset();
    // With no rows, -1 is passed, loadLines leaves m_lines empty and currentChanged is still
    // emitted.
    setCurrentRow(m_orders.rowCount() > 0 ? 0 : -1);
    return ok;
}

QVariant TOrdersWithComplementaryItemsController::currentValue(const QString &column) const
{
    return hasCurrentOrder() ? m_orders.value(m_current, column) : QVariant();
}

void TOrdersWithComplementaryItemsController::setCurrentRow(int row)
{
    // Any row outside the recordset becomes -1 (no selection); for example, row 5 with three
    // orders.
    m_current = row >= 0 && row < m_orders.rowCount() ? row : -1;
    OrdersMasterQAfterScroll();
}

void TOrdersWithComplementaryItemsController::OrdersMasterQAfterScroll()
{
    loadLines();
    Q_EMIT currentChanged();
}

void TOrdersWithComplementaryItemsController::loadLines()
{
    // Cleared first, so that having no selection or a failed query leaves no lines instead of the
    // previous order's lines.
    m_lines = TCapturedRecordset();
    if (!hasCurrentOrder())
        return;
    try {
        TSqlStatement q(m_scope.Connection, TenantFilter::Sql(OrderDetailedSql),
                        TenantFilter::Parameters(
                            m_scope.Tenant, {P::LargeInt(QStringLiteral("Master_ID"),
                                                         currentValue(QStringLiteral("Master_ID")).toLongLong())}));
        q.exec();
        const TCapturedRecordset raw = q.capture();
        QStringList columns;
        QList<TSqlColumnKind> kinds;
        for (int c = 0; c < raw.columnCount(); ++c) {
            columns << raw.columnName(c);
            kinds << raw.columnKind(c);
        }
        // The computed column comes after every driver column, so its index equals
        // raw.columnCount().
        columns << QStringLiteral("Item_Name_Full");
        kinds << TSqlColumnKind::Text;
        TCapturedRecordset lines(columns, kinds);
        for (int row = 0; row < raw.rowCount(); ++row) {
            QVariantList values;
            for (int c = 0; c < raw.columnCount(); ++c)
                values << raw.value(row, c);
            values << OrderDetailedQCalcFields(raw.value(row, QStringLiteral("Item_Name_PL")).toString(),
                                               raw.value(row, QStringLiteral("Remarks")).toString(),
                                               raw.value(row, QStringLiteral("AddOns_Names_PL")).toString());
            lines.appendRow(values);
        }
        // Assigned only once every row is built, so an exception part way through leaves m_lines
        // empty.
        m_lines = lines;
    } catch (const EDatabaseError &e) {
        qCWarning(lcComplimentaryBrowser).noquote() << "lines:" << e.message();
        m_ports.tell(e.message(), TMessageKind::Error);
    }
}

QString TOrdersWithComplementaryItemsController::OrderDetailedQCalcFields(const QString &itemName,
                                                                          const QString &remarks,
                                                                          const QString &addOnNames)
{
    QString text = itemName;
    // Remarks made only of blanks add no Notes line.
    if (const QString notes = remarks.trimmed(); !notes.isEmpty())
        text += QStringLiteral("\nNotes: ") + notes;
    if (!addOnNames.trimmed().isEmpty()) {
        text += QStringLiteral("\nAdd-Ons:\n");
        // For example, "Burger" with "Cheese#Bacon" gives "Burger\nAdd-Ons:\nCheese\nBacon" once
        // chop removes the final newline. The pieces are not trimmed, so "##" yields an empty
        // add-on line.
        for (const QString &name : addOnNames.split(u'#'))
            text += name + u'\n';
        text.chop(1);
    }
    return text;
}

QString TOrdersWithComplementaryItemsController::OrderTipGetText(const QVariant &tip)
{
    return FormatMoneyMask(TMoney::fromVariant(tip), u"#,##0.00#");
}

int TOrdersWithComplementaryItemsController::OrderKindIconIndex(int orderKind)
{
    // Any kind outside these four returns -1, which means no icon.
    switch (orderKind) {
    case TOrderKind::DineIn:
        return 0;
    case TOrderKind::Takeaway:
        return 1;
    case TOrderKind::DirectDelivery:
        return 2;
    case TOrderKind::DeliveryCompany:
        return 3;
    default:
        return -1;
    }
}

bool TOrdersWithComplementaryItemsController::deliveryChargesVisible() const
{
    // Hidden when no order is selected or when the order's delivery charge is zero.
    return hasCurrentOrder() && !TMoney::fromVariant(currentValue(QStringLiteral("Delivery_Charges"))).isZero();
}
