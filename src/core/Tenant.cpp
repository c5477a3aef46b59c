/*
 * Parses a terminal's tenant ids from text into numbers and rewrites SQL markers into tenant
 * conditions. fromText keeps each text as given, stores its trimmed numeric value, and is valid
 * only when all three parse. Sql turns each {TENANT} or {RESTAURANT} marker into conditions on
 * named placeholders. Parameters and RestaurantParameters supply values under those same names, so
 * a statement expanded from {TENANT} pairs with Parameters and one from {RESTAURANT} pairs with
 * RestaurantParameters.
 */
#include "core/Tenant.h"

#include <QHash>
#include <QRegularExpression>

namespace {

// Writes 0 on failure so no stale value stays behind: " 42 " gives 42 and true, while "abc" or ""
// gives 0 and false.
bool readId(const QString &text, qint64 *id)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    *id = ok ? value : 0;
    return ok;
}

} // namespace

TTenant TTenant::fromText(const QString &Customer_ID, const QString &Restaurant_ID, const QString &Outlet_ID)
{
    TTenant t;
    t.Customer_ID = Customer_ID;
    t.Restaurant_ID = Restaurant_ID;
    t.Outlet_ID = Outlet_ID;
    // All three are parsed unconditionally, so every numeric field is set even when an earlier
    // text fails.
    const bool customer = readId(Customer_ID, &t.CustomerId);
    const bool restaurant = readId(Restaurant_ID, &t.RestaurantId);
    const bool outlet = readId(Outlet_ID, &t.OutletId);
    t.m_valid = customer && restaurant && outlet;
    return t;
}

TTenant TTenant::fromIds(qint64 customerId, qint64 restaurantId, qint64 outletId)
{
    // Goes through text so the text fields hold decimal numbers; any qint64 printed this way
    // parses back, so the result is always valid.
    return fromText(QString::number(customerId), QString::number(restaurantId), QString::number(outletId));
}

QString TTenant::firstInvalidText() const
{
    // Only whether each text parses matters here, not its value.
    qint64 unused = 0;
    for (const QString *text : {&Customer_ID, &Restaurant_ID, &Outlet_ID}) {
        if (!readId(*text, &unused))
            return *text;
    }
    return {};
}

namespace TenantFilter {

QString Sql(QString sql)
{
    // The same few texts come through again and again; each is expanded once per thread.
    constexpr qsizetype MaxCached = 4096;
    // One cache per thread needs no locking; it is keyed by the unexpanded text.
    thread_local QHash<QString, QString> expanded;
    if (const auto found = expanded.constFind(sql); found != expanded.cend())
        return *found;
    // Kept as the cache key because sql is rewritten in place below.
    const QString original = sql;
    static const QRegularExpression marker(QStringLiteral("\\{(TENANT|RESTAURANT)(?::([A-Za-z_][A-Za-z0-9_]*))?\\}"));
    QRegularExpressionMatch match;
    // Each pass matches from the start again; the inserted conditions contain no braces, so the
    // loop ends. For example, "{TENANT:om}" becomes "om.Customer_ID=:Customer_ID AND
    // om.Restaurant_ID=:Restaurant_ID AND om.Outlet_ID=:Outlet_ID".
    while ((match = marker.match(sql)).hasMatch()) {
        const QString prefix = match.captured(2).isEmpty() ? QString() : match.captured(2) + u'.';
        QString conditions =
            QStringLiteral("%1Customer_ID=:Customer_ID AND %1Restaurant_ID=:Restaurant_ID").arg(prefix);
        if (match.captured(1) == QLatin1String("TENANT"))
            conditions += QStringLiteral(" AND %1Outlet_ID=:Outlet_ID").arg(prefix);
        sql.replace(match.capturedStart(), match.capturedLength(), conditions);
    }
    // A full cache is emptied as a whole rather than one entry at a time.
    if (expanded.size() >= MaxCached)
        expanded.clear();
    expanded.insert(original, sql);
    return sql;
}

TDatabaseParameters Parameters(const TTenant &tenant, TDatabaseParameters extra)
{
    // The names match the placeholders Sql writes, with the outlet only for {TENANT} conditions.
    TDatabaseParameters p{TDatabaseParameter::LargeInt(QStringLiteral("Customer_ID"), tenant.CustomerId),
                          TDatabaseParameter::LargeInt(QStringLiteral("Restaurant_ID"), tenant.RestaurantId),
                          TDatabaseParameter::LargeInt(QStringLiteral("Outlet_ID"), tenant.OutletId)};
    p.append(extra);
    return p;
}

TDatabaseParameters RestaurantParameters(const TTenant &tenant, TDatabaseParameters extra)
{
    TDatabaseParameters p{TDatabaseParameter::LargeInt(QStringLiteral("Customer_ID"), tenant.CustomerId),
                          TDatabaseParameter::LargeInt(QStringLiteral("Restaurant_ID"), tenant.RestaurantId)};
    p.append(extra);
    return p;
}

} // namespace TenantFilter
