#include "printing/ReceiptQueries.h"

#include "core/TerminalConstants.h"
#include "orders/SharedOrderFunctionsHelperUnit.h"
#include "orders/TaxCalculatorHelperUnit.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

using P = TDatabaseParameter;

QString tenantSql(const char *sql)
{
    return TenantFilter::Sql(QString::fromUtf8(sql));
}

TDatabaseParameters orderParameters(const TTenant &tenant, qint64 MasterID, TDatabaseParameters extra = {})
{
    TDatabaseParameters parameters = {P::LargeInt(QStringLiteral("Master_ID"), MasterID)};
    parameters << extra;
    return TenantFilter::Parameters(tenant, parameters);
}

TCapturedRecordset capture(const QSqlDatabase &connection, const QString &sql, const TDatabaseParameters &parameters)
{
    TSqlStatement statement(connection, sql, parameters);
    statement.exec();
    return statement.capture();
}

// A name with its add-ons below it, one per line, as the receipt prints it.
#define NAME_WITH_ADDONS(name, addOns)                                                                                 \
    "COALESCE(d." name ", '') || CASE WHEN COALESCE(d." addOns ", '') <> '' "                                          \
    "THEN E'\\n' || replace(d." addOns ", '#', E'\\n') ELSE '' END"

// The summary document with each VAT bucket's category named in Arabic as well; a text that is no document as it is.
QVariant withArabicCategoryNames(const QVariant &stored)
{
    QJsonDocument document = QJsonDocument::fromJson(stored.toString().toUtf8());
    if (!document.isObject())
        return stored;
    QJsonObject summary = document.object();
    QJsonArray breakdown = summary.value(QLatin1String("breakdown")).toArray();
    for (QJsonValueRef bucket : breakdown) {
        QJsonObject named = bucket.toObject();
        named.insert(QLatin1String("taxCategorySL"),
                     TaxCategoryNameSL(named.value(QLatin1String("taxCategory")).toString()));
        bucket = named;
    }
    summary.insert(QLatin1String("breakdown"), breakdown);
    return QString::fromUtf8(QJsonDocument(summary).toJson(QJsonDocument::Compact));
}

// The discount the order's figures were worked out with. An order keeps its discount when a line is voided or moved
// away, also where that leaves the discount larger than the goods and the delivery charge; the figures then take
// only what is left, and so does the paper, which must add up to its total.
QVariant appliedDiscount(const QVariant &discount, const QVariant &valueWithDelivery)
{
    if (discount.isNull() || valueWithDelivery.isNull())
        return discount;
    return TMoney::fromVariant(discount) > TMoney::fromVariant(valueWithDelivery) ? valueWithDelivery : discount;
}

} // namespace

namespace ReceiptQueries {

// The letter-case-blind order and NULLS FIRST keep the order the receipts have always had; the second name and
// the price only make the numbering the same on every print.
const QString ItemsInOrderSql = TenantFilter::Sql(QStringLiteral(
    "SELECT CAST(ROW_NUMBER() OVER (ORDER BY g.Is_Fee, mc.Display_Order NULLS FIRST, "
    "lower(mc.Category_Name_PL) NULLS FIRST, lower(g.Item_Name_PL), lower(g.Item_Name_SL), g.Item_TaxedPrice) "
    "AS INTEGER) AS Serial_Number, "
    "CASE WHEN g.Is_Fee = 1 THEN 'Fees' ELSE mc.Category_Name_PL END AS Category_Name_PL, g.Item_Name_PL, "
    "CASE WHEN g.Is_Fee = 1 THEN 'الرسوم' ELSE mc.Category_Name_SL END AS Category_Name_SL, g.Item_Name_SL, "
    "g.Item_TaxedPrice, g.QTY, g.Price "
    "FROM (SELECT COALESCE(d.Category_Kind, '') AS Category_Kind, "
    "CASE WHEN lower(btrim(COALESCE(d.Category_Kind, ''))) = 'fees' THEN 1 ELSE 0 END AS "
    "Is_Fee, " NAME_WITH_ADDONS("Item_Name_PL", "AddOns_Names_PL") " AS Item_Name_PL, " NAME_WITH_ADDONS(
        "Item_Name_SL",
        "AddOns_Names_SL") " AS Item_Name_SL, d.Item_TaxedPrice, CAST(SUM(d.Item_Qty) AS INTEGER) AS QTY, "
                           "CAST(SUM(d.Item_TaxedPrice) AS NUMERIC(18,3)) AS Price, MAX(d.Category_ID) AS "
                           "Category_ID "
                           "FROM OrdersDetails d WHERE {TENANT:d} AND d.Master_ID=:Master_ID "
                           "GROUP BY 1, 2, 3, 4, 5) g "
                           "LEFT JOIN MenusCategories mc ON mc.Customer_ID=:Customer_ID AND "
                           "mc.Restaurant_ID=:Restaurant_ID "
                           "AND mc.Category_ID=g.Category_ID "
                           "ORDER BY Serial_Number"));

TCapturedRecordset ItemsInOrder(const QSqlDatabase &connection, const TTenant &tenant, qint64 MasterID)
{
    return capture(connection, ItemsInOrderSql, orderParameters(tenant, MasterID));
}

// The order kind's second-language name as the outlet's reference data carries it, else its primary name.
const QString OrderRowSql = TenantFilter::Sql(
    QStringLiteral("SELECT v.*, CAST(COALESCE((SELECT NULLIF(btrim(k.Kind_Name_SL), '') FROM OrdersKinds k "
                   "WHERE k.Order_Kind = v.Order_Kind), v.Order_Kind_Desc) AS VARCHAR(50)) AS Order_Kind_Desc_SL "
                   "FROM OrdersMasterView v WHERE {TENANT:v} AND v.Master_ID=:Master_ID"));

// Each tender's second-language name from the payment methods, matched as the payments store the name (letter
// case and spaces around aside), else the name itself.
const QString TenderTotalsSql = TenantFilter::Sql(QStringLiteral(
    "SELECT t.Order_PayOption, CAST(COALESCE((SELECT NULLIF(btrim(m.Payment_Method_SL), '') FROM PaymentMethods m "
    "WHERE lower(btrim(m.Payment_Method)) = lower(btrim(t.Order_PayOption)) "
    "ORDER BY m.isActive DESC NULLS LAST, m.Display_Order NULLS LAST, m.Payment_Method_ID LIMIT 1), "
    "t.Order_PayOption) AS VARCHAR(50)) AS Order_PayOption_SL, t.Amount "
    "FROM (SELECT Order_PayOption, CAST(SUM(Amount) AS NUMERIC(18,3)) AS Amount FROM OrdersPayments "
    "WHERE {TENANT} AND Master_ID=:Master_ID GROUP BY Order_PayOption) t ORDER BY t.Order_PayOption"));

TCapturedRecordset OrderRow(const QSqlDatabase &connection, const TTenant &tenant, qint64 MasterID)
{
    return capture(connection, OrderRowSql, orderParameters(tenant, MasterID));
}

TCapturedRecordset TenderTotals(const QSqlDatabase &connection, const TTenant &tenant, qint64 MasterID)
{
    return capture(connection, TenderTotalsSql, orderParameters(tenant, MasterID));
}

TCapturedRecordset PaymentsByAccount(const QSqlDatabase &connection, const TTenant &tenant, qint64 MasterID)
{
    return capture(connection,
                   tenantSql("SELECT Account_Name, Amount FROM OrdersPayments WHERE {TENANT} AND Master_ID=:Master_ID "
                             "ORDER BY Account_Name, Payment_ID"),
                   orderParameters(tenant, MasterID));
}

TReportDataset ReportDataset(const TCapturedRecordset &rows)
{
    QStringList columns;
    for (int column = 0; column < rows.columnCount(); ++column)
        columns << rows.columnName(column);
    QList<QVariantList> values;
    values.reserve(rows.rowCount());
    for (int row = 0; row < rows.rowCount(); ++row) {
        QVariantList cells;
        cells.reserve(rows.columnCount());
        for (int column = 0; column < rows.columnCount(); ++column)
            cells << rows.value(row, column);
        values << cells;
    }
    return TReportDataset(columns, values);
}

TReportDataset OrderDataset(const TCapturedRecordset &order)
{
    TReportDataset rows = ReportDataset(order);
    if (rows.rowCount() == 0)
        return rows;
    const int summary = rows.columnIndex(u"Tax_Summary_Json");
    const int discount = rows.columnIndex(u"Discount");
    const int valueWithDelivery = rows.columnIndex(u"Value_With_Delivery_Charges");
    QVariantList row;
    for (int c = 0; c < rows.columns().size(); ++c) {
        const QVariant value = rows.value(0, c);
        if (c == summary)
            row << withArabicCategoryNames(value);
        else if (c == discount && valueWithDelivery >= 0)
            row << appliedDiscount(value, rows.value(0, valueWithDelivery));
        else
            row << value;
    }
    return TReportDataset(rows.columns(), {row});
}

} // namespace ReceiptQueries
