// The receipt queries: the order row, the item aggregate and the payments that receipts and copies print.
#pragma once

#include "core/SqlStatement.h"
#include "core/Tenant.h"
#include "reporting/ReportDataset.h"

#include <QSqlDatabase>
#include <QString>

// The dataset aliases the receipt, accountant-copy and kitchen templates bind.
namespace ReportAlias {
inline const QString OrdersMaster = QStringLiteral("repDS_OrdersMaster");
inline const QString ItemsInOrder = QStringLiteral("repDS_ItemsInOrder");
inline const QString Payments = QStringLiteral("repDS_PaymentsQ");
inline const QString KitchenOrders = QStringLiteral("repDS_KitchenOrders");
} // namespace ReportAlias

// Each read is for the tenant and the order's Master_ID and raises EDatabaseError when it fails.
namespace ReceiptQueries {

// The item aggregate ("repDS_ItemsInOrder"): the order's lines grouped by category kind, both names with their
// add-on lines, and the unit price, numbered with fee lines last, then by the category's display order, category
// name and item name. Columns: Serial_Number, Category_Name_PL ("Fees" for fee lines), Item_Name_PL,
// Category_Name_SL ("الرسوم"), Item_Name_SL, Item_TaxedPrice (unit price), QTY, Price (the group's sum).
// Complimentary lines keep their own names and price 0, so they form groups of their own.
extern const QString ItemsInOrderSql;
TCapturedRecordset ItemsInOrder(const QSqlDatabase &connection, const TTenant &tenant, qint64 MasterID);

// The order's OrdersMasterView row (no row when the order is not in the outlet), with Order_Kind_Desc_SL: the
// kind's second-language name from OrdersKinds (Order_Kind_Desc when the reference data has none).
TCapturedRecordset OrderRow(const QSqlDatabase &connection, const TTenant &tenant, qint64 MasterID);
// Order_PayOption, Order_PayOption_SL (the payment method's second-language name, else the option itself) and
// SUM(Amount) AS Amount per tender, in tender order (receipts).
TCapturedRecordset TenderTotals(const QSqlDatabase &connection, const TTenant &tenant, qint64 MasterID);
// Account_Name and Amount of every payment, in account order (the accountant copy, and the check's payment test).
TCapturedRecordset PaymentsByAccount(const QSqlDatabase &connection, const TTenant &tenant, qint64 MasterID);

// A captured result as the rows a report reads.
TReportDataset ReportDataset(const TCapturedRecordset &rows);
// The order row as the receipts read it: each VAT bucket of Tax_Summary_Json also names its category in Arabic
// ("taxCategorySL"), for the Arabic papers, and Discount is the part of the order's discount its figures took (no
// more than Value_With_Delivery_Charges), so that the paper adds up. The stored row is not changed.
TReportDataset OrderDataset(const TCapturedRecordset &order);

} // namespace ReceiptQueries
