// The back-office settings cache: the restaurant's settings and the outlet's receipt settings fetched from the back
// office at every connect, those of an earlier fetch while it cannot be reached, and what to tell the user then.
#pragma once

#include "data/LastKnownSettingsUnit.h"

#include <QDateTime>
#include <QString>
#include <optional>

// Knows which settings are in use and since when, for which tenant, and keeps each fresh fetch in the file of the
// last known settings (TLastKnownSettings), so that a terminal that starts while the back office cannot be reached
// goes on with the real VAT rate, currency decimals and accounts. Main thread only.
class TBackOfficeSettingsCache
{
public:
    // What a read gives the data module: the settings to take (none: keep those it has) and, when they are not
    // freshly fetched, the warning for the user.
    template <class T> struct TRead {
        bool Fetched = false;
        std::optional<T> Settings;
        QString Warning;
    };
    using TRestaurantRead = TRead<TKnownRestaurantSettings>;
    using TReceiptRead = TRead<TKnownReceiptSettings>;

    explicit TBackOfficeSettingsCache(const QString &fileName);

    // Fetched from the back office (blocking, up to the cloud client's time-outs) and kept; when that fails, those
    // fetched before.
    TRestaurantRead ReadRestaurant(const QString &Customer_ID, const QString &Restaurant_ID);
    TReceiptRead ReadReceipt(const QString &Outlet_ID);
    // Those fetched before, for a connect that did not get as far as the fetch; `why` says why.
    TRestaurantRead KnownRestaurant(const QString &Customer_ID, const QString &Restaurant_ID, const QString &why);
    TReceiptRead KnownReceipt(const QString &Outlet_ID, const QString &why);

    // The restaurant's currency decimals as fetched, now or at an earlier connect: `inUse` while the settings in use
    // were fetched for this restaurant; unknown while the terminal has never fetched them for it.
    std::optional<int> KnownCurrencyDecimals(const QString &Customer_ID, const QString &Restaurant_ID, int inUse) const;

private:
    TLastKnownSettings m_lastKnown;
    // When the settings in use were fetched (invalid: none yet), and for which tenant.
    QDateTime m_restaurantFrom;
    QString m_restaurantTenant;
    QDateTime m_receiptFrom;
    QString m_receiptTenant;
};
