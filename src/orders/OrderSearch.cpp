/*
 * Builds the orders screen's searches. The kind and field pickers map a list index to a kind or a
 * field. Condition turns a typed phrase into an SQL fragment starting with " And", together with
 * its named parameters. Orders appends such fragments, after the tenant filter and the caller's
 * where text, to a query over OrdersMasterView. DisplayLines reads one order's lines grouped for
 * display.
 */
#include "orders/OrderSearch.h"

#include "core/TerminalConstants.h"

#include <QLocale>
#include <QRegularExpression>

namespace {

using P = TDatabaseParameter;

// Must stay the same character as the Escape '!' in MobileCondition's SQL, since ContainsPattern
// puts it before wildcards.
const QChar LikeEscape = u'!';

// The phrase as plain decimal text ("12.5", "-3", ".25"), also in the desktop's number format; empty when it is
// not a number.
QString decimalText(const QString &phrase)
{
    // The plain form is tried first, so "12.5" is kept even where the locale groups digits with a
    // dot. Otherwise the system locale's group separators are removed and its decimal point
    // becomes '.'. Where ',' is the decimal point and '.' groups, "1.234,5" gives "1234.5".
    static const QRegularExpression plain(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
    QString text = phrase;
    if (plain.match(text).hasMatch())
        return text;
    const QLocale locale;
    text.remove(locale.groupSeparator());
    text.replace(locale.decimalPoint(), QStringLiteral("."));
    return plain.match(text).hasMatch() ? text : QString();
}

} // namespace

namespace OrderSearch {

QList<TKindEntry> KindEntries()
{
    return {{QStringLiteral("Show All"), 0},
            {QStringLiteral("Dine In Orders"), TOrderKind::DineIn},
            {QStringLiteral("Takeaway Orders"), TOrderKind::Takeaway},
            {QStringLiteral("Direct Delivery"), TOrderKind::DirectDelivery},
            {QStringLiteral("Delivery Companies"), TOrderKind::DeliveryCompany}};
}

int KindOfEntry(int entry)
{
    const QList<TKindEntry> entries = KindEntries();
    // Any index outside the list maps to 0, which KindCondition treats as every kind.
    return entry >= 0 && entry < entries.size() ? entries.at(entry).Kind : 0;
}

TOrderSearchCondition KindCondition(int kind)
{
    // Both parameters carry the same value. 0 makes the first test true for every row, and any
    // other kind leaves only the Order_Kind match.
    return {QStringLiteral(" And (:All_Kinds = 0 Or Order_Kind = :Order_Kind)"),
            {P::Integer(QStringLiteral("All_Kinds"), kind), P::Integer(QStringLiteral("Order_Kind"), kind)}};
}

QStringList FieldCaptions()
{
    return {QStringLiteral("Order Seq."), QStringLiteral("Order Number"), QStringLiteral("Net Amount"),
            QStringLiteral("Mobile Number")};
}

TOrderSearchField FieldOfEntry(int entry)
{
    // Indexes follow FieldCaptions; 0 and any index outside 1 to 3 fall to the order sequence.
    switch (entry) {
    case 1:
        return TOrderSearchField::OrderNumber;
    case 2:
        return TOrderSearchField::NetAmount;
    case 3:
        return TOrderSearchField::MobileNumber;
    default:
        return TOrderSearchField::OrderSeq;
    }
}

QString ContainsPattern(const QString &phrase)
{
    // Each %, _ and the escape character itself gets the escape in front, so it matches literally:
    // "10%" gives "%10!%%".
    QString escaped;
    escaped.reserve(phrase.size() + 4);
    for (const QChar c : phrase) {
        if (c == u'%' || c == u'_' || c == LikeEscape)
            escaped += LikeEscape;
        escaped += c;
    }
    return u'%' + escaped + u'%';
}

TOrderSearchCondition MobileCondition(const QString &phrase)
{
    // The trimmed phrase becomes one contains-pattern bound to both placeholders.
    // DC_Customer_Mobile is tested whatever the order kind.
    const QString pattern = ContainsPattern(phrase.trimmed());
    return {
        // Takeaway and direct-delivery orders carry the guest's mobile on their lower line.
        QStringLiteral(" And ((Order_Kind in (%1, %2) And Order_Downer_Line Like :SearchValue1 Escape '!') "
                       "Or DC_Customer_Mobile Like :SearchValue2 Escape '!')")
            .arg(SqlLiteral::number(TOrderKind::Takeaway), SqlLiteral::number(TOrderKind::DirectDelivery)),
        {P::WideMemo(QStringLiteral("SearchValue1"), pattern), P::WideMemo(QStringLiteral("SearchValue2"), pattern)}};
}

TOrderSearchCondition Condition(TOrderSearchField field, const QString &phrase)
{
    const QString text = phrase.trimmed();
    // An empty or blank phrase adds no condition, so the search is not narrowed.
    if (text.isEmpty())
        return {};
    switch (field) {
    case TOrderSearchField::OrderSeq: {
        bool ok = false;
        const int seq = text.toInt(&ok);
        // Text that is not a whole number searches for sequence 0.
        return {QStringLiteral(" And Order_Seq = :SearchValue"),
                {P::Integer(QStringLiteral("SearchValue"), ok ? seq : 0)}};
    }
    case TOrderSearchField::OrderNumber: {
        bool ok = false;
        const qint64 id = text.toLongLong(&ok);
        return {QStringLiteral(" And Master_ID = :SearchValue"),
                {P::LargeInt(QStringLiteral("SearchValue"), ok ? id : 0)}};
    }
    case TOrderSearchField::NetAmount: {
        // Compared as exact decimals on the server: no rounding to the column's scale, no binary fraction.
        QString amount = decimalText(text);
        // Text that is not a number, or is longer than the 40-character parameter, is searched as
        // 0.
        if (amount.isEmpty() || amount.size() > 40)
            amount = QStringLiteral("0");
        return {QStringLiteral(" And Value_Net = CAST(:SearchValue AS NUMERIC)"),
                {P::WideString(QStringLiteral("SearchValue"), amount, 40)}};
    }
    case TOrderSearchField::MobileNumber:
        return MobileCondition(text);
    }
    return {};
}

TCapturedRecordset Orders(const QSqlDatabase &connection, const TTenant &tenant, const QString &where,
                          const TDatabaseParameters &whereParameters, const QList<TOrderSearchCondition> &conditions,
                          const QString &orderBy)
{
    // TenantFilter::Sql expands {TENANT}. The caller's where text and each condition's SQL follow
    // it in order, which is why the fragments from Condition begin with " And". orderBy is
    // appended as given, after one space.
    QString sql = QStringLiteral("SELECT * FROM OrdersMasterView WHERE {TENANT}") + where;
    TDatabaseParameters parameters = whereParameters;
    for (const TOrderSearchCondition &condition : conditions) {
        sql += condition.Sql;
        parameters << condition.Parameters;
    }
    sql += u' ' + orderBy;
    TSqlStatement statement(connection, TenantFilter::Sql(sql), TenantFilter::Parameters(tenant, parameters));
    statement.exec();
    return statement.capture();
}

// The trailing "#" of the stored add-on list would leave an empty line under the last add-on.
static const QString DisplayLinesSql = TenantFilter::Sql(QStringLiteral(
    "SELECT CAST(ROW_NUMBER() OVER (ORDER BY g.Is_Fee, mc.Display_Order NULLS FIRST, mc.Category_Name_PL NULLS FIRST, "
    "g.Displayed_Name_PL, g.Unit_Price) AS INTEGER) AS Serial_Number, "
    "CASE WHEN g.Is_Fee = 1 THEN 'Fees' ELSE mc.Category_Name_PL END AS Category_Name_PL, g.Displayed_Name_PL, "
    "g.Unit_Price, g.QTY, g.Total_Price "
    "FROM (SELECT COALESCE(d.Category_Kind, '') AS Category_Kind, "
    "CASE WHEN lower(btrim(COALESCE(d.Category_Kind, ''))) = 'fees' THEN 1 ELSE 0 END AS Is_Fee, "
    "COALESCE(d.Item_Name_PL, '') "
    "|| CASE WHEN COALESCE(d.AddOns_Names_PL, '') <> '' "
    "THEN E'\\nAdd-Ons:\\n' || replace(rtrim(d.AddOns_Names_PL, '#'), '#', E'\\n') ELSE '' END "
    "|| CASE WHEN COALESCE(d.Remarks, '') <> '' THEN E'\\n' || d.Remarks ELSE '' END AS Displayed_Name_PL, "
    "d.Item_TaxedPrice AS Unit_Price, CAST(SUM(d.Item_Qty) AS INTEGER) AS QTY, "
    "CAST(SUM(d.Item_TaxedPrice) AS NUMERIC(18,3)) AS Total_Price, MAX(d.Category_ID) AS Category_ID "
    "FROM OrdersDetails d WHERE {TENANT:d} AND d.Master_ID = :Master_ID GROUP BY 1, 2, 3, 4) g "
    "LEFT JOIN MenusCategories mc ON mc.Customer_ID = :Customer_ID AND mc.Restaurant_ID = :Restaurant_ID "
    "AND mc.Category_ID = g.Category_ID "
    "ORDER BY Serial_Number"));

// Lines sharing category kind, displayed name (name, add-ons one per line, remarks) and unit price
// collapse into one row with summed quantity and total. Fee groups show under 'Fees'. Serial
// numbers put fees last, and categories without a display order, or not found, come first. The
// LEFT JOIN keeps lines whose category is not found.
TCapturedRecordset DisplayLines(const QSqlDatabase &connection, const TTenant &tenant, qint64 MasterID)
{
    TSqlStatement statement(connection, DisplayLinesSql,
                            TenantFilter::Parameters(tenant, {P::LargeInt(QStringLiteral("Master_ID"), MasterID)}));
    statement.exec();
    return statement.capture();
}

} // namespace OrderSearch
