// The last known restaurant and receipt settings, kept for a start without the back office.
#pragma once

#include "api/FetchOutletReceiptSettings.h"
#include "api/FetchRestaurantGeneralSettings.h"
#include "core/Money.h"

#include <QDateTime>
#include <QString>
#include <optional>

// The restaurant's VAT rate travels beside the record as exact text; the record's double is not used.
struct TKnownRestaurantSettings {
    TRestaurantGeneralSettings Settings;
    TPercentage Sales_VAT_Percentage;
    QDateTime FetchedAt;
};

struct TKnownReceiptSettings {
    TOutletReceiptSettings Settings;
    QDateTime FetchedAt;
};

// The restaurant and receipt settings last fetched from the back office, kept in a JSON file beside the
// station's settings file (owner-only, replaced whole on every write) so that a terminal that starts
// while the back office cannot be reached goes on with the real VAT rate, currency decimals and
// accounts. Each part is kept with the tenant it belongs to and is given back only for that tenant.
class TLastKnownSettings
{
public:
    explicit TLastKnownSettings(QString fileName);

    // The file beside `settingsFileName` ("<dir>/Corvane RMS.last-settings.json").
    static QString fileNameBeside(const QString &settingsFileName);

    QString fileName() const { return m_fileName; }

    std::optional<TKnownRestaurantSettings> restaurant(const QString &Customer_ID, const QString &Restaurant_ID) const;
    std::optional<TKnownReceiptSettings> receipt(const QString &Outlet_ID) const;

    // False, with `error`, when the file could not be written (the settings in memory stay in use).
    bool storeRestaurant(const QString &Customer_ID, const QString &Restaurant_ID,
                         const TKnownRestaurantSettings &known, QString *error = nullptr);
    bool storeReceipt(const QString &Outlet_ID, const TKnownReceiptSettings &known, QString *error = nullptr);

private:
    QString m_fileName;
};
