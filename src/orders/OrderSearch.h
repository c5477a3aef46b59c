// The order search of the order browsers: the kind filter, the search condition and the display lines of an order.
#pragma once

#include "core/SqlStatement.h"
#include "core/Tenant.h"

#include <QList>
#include <QString>
#include <QStringList>

// What "Search By:" searches.
enum class TOrderSearchField {
    OrderSeq,     // "Order Seq.": Order_Seq
    OrderNumber,  // "Order Number": Master_ID, 64-bit
    NetAmount,    // "Net Amount": Value_Net, an exact decimal
    MobileNumber, // "Mobile Number": the lower line of takeaway and direct-delivery orders, or DC_Customer_Mobile
};

// A condition to append to a WHERE clause (" And ..."), with its bound values; empty when there is nothing to search.
struct TOrderSearchCondition {
    QString Sql;
    TDatabaseParameters Parameters;
    bool isEmpty() const { return Sql.isEmpty(); }
};

namespace OrderSearch {

// One entry of the "Order Kind:" list.
struct TKindEntry {
    QString Text;
    int Kind; // 0: every kind
};
// "Show All" 0, "Dine In Orders" 1, "Takeaway Orders" 2, "Direct Delivery" 3, "Delivery Companies" 6.
QList<TKindEntry> KindEntries();
// The kind of an entry; an entry out of range is "Show All".
int KindOfEntry(int entry);
// " And (:All_Kinds = 0 Or Order_Kind = :Order_Kind)" and its two values.
TOrderSearchCondition KindCondition(int kind);

// "Order Seq.", "Order Number", "Net Amount", "Mobile Number", in the order of TOrderSearchField.
QStringList FieldCaptions();
TOrderSearchField FieldOfEntry(int entry);

// The condition for the trimmed phrase; none for an empty phrase. A phrase that is not a number searches for 0
// (a sequence above 2^31 is not a number either). An order number is read as 64 bits and an amount as an exact
// decimal, so "12.5" finds 12.500. The mobile phrase matches as a substring: "%" and "_" in it are plain text.
TOrderSearchCondition Condition(TOrderSearchField field, const QString &phrase);
// The mobile condition alone (the customer history always searches by mobile).
TOrderSearchCondition MobileCondition(const QString &phrase);
// The phrase with LIKE's wildcards and the escape character escaped, between "%" and "%".
QString ContainsPattern(const QString &phrase);

// Runs "SELECT * FROM OrdersMasterView WHERE {TENANT} <where> <conditions> <orderBy>" for the tenant; raises
// EDatabaseError.
TCapturedRecordset Orders(const QSqlDatabase &connection, const TTenant &tenant, const QString &where,
                          const TDatabaseParameters &whereParameters, const QList<TOrderSearchCondition> &conditions,
                          const QString &orderBy);

// The display lines of an order, read by the tenant and the order id: its lines grouped by category kind, displayed
// name and taxed unit price, the displayed name being Item_Name_PL, then "Add-Ons:" and one add-on per line when it
// has add-ons, then the remarks. Columns: Serial_Number (fee lines last, then the category's display order, its
// name and the displayed name), Category_Name_PL ("Fees" for fee lines), Displayed_Name_PL, Unit_Price, QTY,
// Total_Price. Raises EDatabaseError.
TCapturedRecordset DisplayLines(const QSqlDatabase &connection, const TTenant &tenant, qint64 MasterID);

} // namespace OrderSearch
