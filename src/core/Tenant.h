// The tenant of a terminal (customer, restaurant, outlet) and the one filter that confines SQL to it.
#pragma once

#include "core/SqlStatement.h"

#include <QString>

// The customer, restaurant and outlet a terminal works for: the ids as the station's settings hold them
// (text) and as numbers, parsed once here. An id whose text is not a number is 0.
struct TTenant {
    QString Customer_ID;
    QString Restaurant_ID;
    QString Outlet_ID;
    qint64 CustomerId = 0;
    qint64 RestaurantId = 0;
    qint64 OutletId = 0;

    // Each text trimmed and read as a 64-bit integer.
    static TTenant fromText(const QString &Customer_ID, const QString &Restaurant_ID, const QString &Outlet_ID);
    static TTenant fromIds(qint64 customerId, qint64 restaurantId, qint64 outletId);

    // All three texts are numbers.
    bool isValid() const { return m_valid; }
    // All three are numbers above 0: a tenant that rows can belong to.
    bool isComplete() const { return m_valid && CustomerId > 0 && RestaurantId > 0 && OutletId > 0; }
    // The first text (as held, untrimmed) that is not a number; empty when all are.
    QString firstInvalidText() const;

private:
    bool m_valid = false;
};

namespace TenantFilter {

// The statement with every "{TENANT}" replaced by the three tenant conditions
// ("Customer_ID=:Customer_ID AND Restaurant_ID=:Restaurant_ID AND Outlet_ID=:Outlet_ID"), "{TENANT:om}" by
// the same on the alias om, and "{RESTAURANT}" / "{RESTAURANT:m}" by the customer and restaurant
// conditions alone (the menus belong to a restaurant, not an outlet).
QString Sql(QString sql);

// ":Customer_ID", ":Restaurant_ID" and ":Outlet_ID" of the tenant, then `extra`.
TDatabaseParameters Parameters(const TTenant &tenant, TDatabaseParameters extra = {});
// ":Customer_ID" and ":Restaurant_ID" only, then `extra`.
TDatabaseParameters RestaurantParameters(const TTenant &tenant, TDatabaseParameters extra = {});

} // namespace TenantFilter
