/*
 * Builds the SQL text of the line order. Each helper qualifies columns with the given alias and
 * combines the same terms, so orderBy and comesBefore stay in step.
 */
#include "orders/OrderLinesOrder.h"

#include "core/TerminalConstants.h"

namespace OrderLinesOrder {

namespace {

QString column(const QString &alias, const char *name)
{
    return alias.isEmpty() ? QString::fromLatin1(name) : alias + u'.' + QLatin1String(name);
}

// Gives 1 for fee lines and 0 for the rest, so an ascending order puts fees last.
QString feesLast(const QString &alias)
{
    return QStringLiteral("CASE WHEN %1 = %2 THEN 1 ELSE 0 END")
        .arg(column(alias, "Category_Kind"), SqlLiteral::text(FeesKind));
}

// The terms before the name, which are never NULL.
QString group(const QString &alias)
{
    return QStringLiteral("(%1, %2, %3)").arg(feesLast(alias), column(alias, "Seat_No"), column(alias, "isSent"));
}

} // namespace

QString orderBy(const QString &alias)
{
    return QStringLiteral("%1, %2, %3, %4, %5")
        .arg(feesLast(alias), column(alias, "Seat_No"), column(alias, "isSent"), column(alias, "Item_Name_PL"),
             column(alias, "Detail_ID"));
}

// The three leading terms compare as one row value, and names decide only when those rows are
// equal. IS NOT DISTINCT FROM lets two NULL names fall through to the Detail_ID tie-break.
QString comesBefore(const QString &earlier, const QString &line)
{
    const QString a = column(earlier, "Item_Name_PL"), b = column(line, "Item_Name_PL");
    // An ascending ORDER BY puts NULL after every name; a comparison with NULL would say neither.
    return QStringLiteral("(%1 < %2 OR (%1 = %2 AND (%3 < %4 OR (%3 IS NOT NULL AND %4 IS NULL) OR "
                          "(%3 IS NOT DISTINCT FROM %4 AND %5 < %6))))")
        .arg(group(earlier), group(line), a, b, column(earlier, "Detail_ID"), column(line, "Detail_ID"));
}

QString rowVersion(const QString &alias)
{
    // xmin has type xid, which PostgreSQL does not cast straight to bigint, hence the cast through
    // text.
    return QStringLiteral("CAST(CAST(%1 AS TEXT) AS BIGINT)").arg(column(alias, "xmin"));
}

} // namespace OrderLinesOrder
