/*
 * Reads one order of the outlet and its lines for the summary screen, both kept as captured
 * recordsets that the screen reads after loaded(). Load takes the order row first and aggregates
 * the items only when that row exists. orderValue, addressVisible and ShowAddress all answer from
 * the row Load captured, so they follow the last Load and not the current Selected_Master_ID.
 * ShowAddress turns the address lookup, injected or the back office's service, into a message
 * through the ports, and reports every failure the same way.
 */
#include "screens/SummarizedOrderController.h"

#include "api/DeliveryAddressesService.h"
#include "core/Tenant.h"
#include "core/TerminalConstants.h"
#include "printing/ReceiptQueries.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcSummarizedOrder, "pelvoro.screens.summary")

using P = TDatabaseParameter;

namespace {

// Groups by category kind, display name and taxed unit price; the display name is the name, the add-ons under
// "Add-Ons:" one per line, then the remarks. Fees last, then the category's display order, its name and the
// display name. The closing "#" of the add-on list is dropped so that no empty line follows the last add-on.
constexpr const char *ItemsAggregateSql =
    "SELECT CAST(ROW_NUMBER() OVER (ORDER BY g.Is_Fee, mc.Display_Order NULLS FIRST, mc.Category_Name_PL NULLS FIRST, "
    "g.Display_Name, g.Unit_Price) AS INTEGER) AS Serial_Number, "
    "CASE WHEN g.Is_Fee = 1 THEN 'Fees' ELSE COALESCE(mc.Category_Name_PL, '') END || E'\\n' || g.Display_Name "
    "AS Item_Name, g.Unit_Price, g.QTY, g.Total_Price, g.Category_ID "
    "FROM (SELECT COALESCE(d.Category_Kind, '') AS Category_Kind, "
    "CASE WHEN lower(btrim(COALESCE(d.Category_Kind, ''))) = lower(:Fees_Kind) THEN 1 ELSE 0 END AS Is_Fee, "
    "COALESCE(d.Item_Name_PL, '') "
    "|| CASE WHEN COALESCE(d.AddOns_Names_PL, '') <> '' "
    "THEN E'\\nAdd-Ons:\\n' || replace(rtrim(d.AddOns_Names_PL, '#'), '#', E'\\n') ELSE '' END "
    "|| CASE WHEN COALESCE(d.Remarks, '') <> '' THEN E'\\n' || d.Remarks ELSE '' END AS Display_Name, "
    "d.Item_TaxedPrice AS Unit_Price, CAST(SUM(d.Item_Qty) AS INTEGER) AS QTY, "
    "CAST(SUM(d.Item_TaxedPrice) AS NUMERIC(18,3)) AS Total_Price, MAX(d.Category_ID) AS Category_ID "
    "FROM OrdersDetails d WHERE {TENANT:d} AND d.Master_ID = :Master_ID GROUP BY 1, 2, 3, 4) g "
    "LEFT JOIN MenusCategories mc ON mc.Customer_ID = :Customer_ID AND mc.Restaurant_ID = :Restaurant_ID "
    "AND mc.Category_ID = g.Category_ID "
    "ORDER BY Serial_Number";

const QString AddressFailedText = QStringLiteral("The delivery address could not be loaded.");

} // namespace

TSummarizedOrderController::TSummarizedOrderController(const TTerminalScope &scope, TControllerPorts ports,
                                                       TAddressLookup lookup, QObject *parent)
    : QObject(parent), m_scope(scope), m_ports(std::move(ports)), m_lookup(std::move(lookup))
{
    // Filled here so that ShowAddress can always call m_lookup without checking it.
    if (!m_lookup)
        m_lookup = [](const TTenant &tenant, qint64 Address_ID) {
            return TDeliveryAddressesService::GetAddressDetailsString(tenant, Address_ID);
        };
}

TCapturedRecordset TSummarizedOrderController::ItemsAggregate(const QSqlDatabase &connection, const TTenant &tenant,
                                                              qint64 MasterID)
{
    // The join's :Customer_ID and :Restaurant_ID are not in this list, so they must come from
    // TenantFilter::Parameters with the tenant. Fees_Kind is matched trimmed and
    // case-insensitively in the SQL, so a kind of " fees " also sorts last under "Fees".
    TSqlStatement q(
        connection, TenantFilter::Sql(QString::fromUtf8(ItemsAggregateSql)),
        TenantFilter::Parameters(tenant, {P::LargeInt(QStringLiteral("Master_ID"), MasterID),
                                          P::WideString(QStringLiteral("Fees_Kind"), QStringLiteral("Fees"), 50)}));
    // A refusal by the database raises here, and Load lets it pass to its caller.
    q.exec();
    return q.capture();
}

void TSummarizedOrderController::Load()
{
    // The row is replaced first. If the items query then raises, m_order is already the new order
    // while m_items still holds the previous one, and loaded() is not emitted.
    m_order = ReceiptQueries::OrderRow(m_scope.Connection, m_scope.Tenant, Selected_Master_ID);
    // Without an order the items are emptied, so a grid from an earlier Selected_Master_ID is not
    // left behind.
    m_items =
        hasOrder() ? ItemsAggregate(m_scope.Connection, m_scope.Tenant, Selected_Master_ID) : TCapturedRecordset();
    Q_EMIT loaded();
}

QVariant TSummarizedOrderController::orderValue(const QString &column) const
{
    // Reads only the first row, and gives an invalid QVariant when there is no order.
    return hasOrder() ? m_order.value(0, column) : QVariant();
}

bool TSummarizedOrderController::addressVisible() const
{
    // Any other order kind, or no order at all, hides the "Address" action.
    return hasOrder() && orderValue(QStringLiteral("Order_Kind")).toInt() == TOrderKind::DirectDelivery;
}

void TSummarizedOrderController::ShowAddress()
{
    // Checked again here, so a call made while the action is hidden does nothing.
    if (!addressVisible())
        return;
    const qint64 addressId = orderValue(QStringLiteral("Address_ID")).toLongLong();
    // A zero, negative or null Address_ID means no address was set; the lookup is not called.
    if (addressId <= 0) {
        m_ports.tell(QStringLiteral("This order has no delivery address."), TMessageKind::Error);
        return;
    }
    QString text;
    try {
        // Only std::exception is caught: it is logged with the address id, and the cashier gets
        // the fixed text followed by e.what() on a new line.
        text = m_lookup(m_scope.Tenant, addressId);
    } catch (const std::exception &e) {
        qCWarning(lcSummarizedOrder).noquote() << "address" << addressId << "failed:" << e.what();
        m_ports.tell(AddressFailedText + u'\n' + QString::fromUtf8(e.what()), TMessageKind::Error);
        return;
    }
    // Whitespace-only text counts as empty and gets the fixed text with no detail.
    if (text.trimmed().isEmpty()) {
        m_ports.tell(AddressFailedText, TMessageKind::Error);
        return;
    }
    m_ports.tell(text);
}
