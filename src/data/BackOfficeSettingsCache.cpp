/*
 * Fetches restaurant and receipt settings from the back office, keeps each accepted answer in a
 * last-known store, and falls back to the kept copy with a warning for the user when fetching
 * fails. m_restaurantFrom and m_restaurantTenant record when, and for which customer and
 * restaurant, the settings in use were fetched; m_receiptFrom and m_receiptTenant do the same per
 * outlet. The Known methods reset these when the tenant differs, and KnownCurrencyDecimals reads
 * them to decide whether the decimals in use can stand.
 */
#include "data/BackOfficeSettingsCache.h"

#include "core/FormatSettingsUnit.h"
#include "data/DataUnit1.h"

namespace {

QString shortReason(const QString &why)
{
    const QString text = why.simplified();
    // Whitespace is collapsed first; a 400-character reason keeps its first 300 characters
    // followed by "...".
    return text.size() > 300 ? text.left(300) + QStringLiteral("...") : text;
}

QString fetchedOn(const QDateTime &when)
{
    // Fetch times are held in UTC and shown in local time.
    return when.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
}

QString restaurantTenant(const QString &Customer_ID, const QString &Restaurant_ID)
{
    // Trimmed so that " 7" with "12" and "7" with "12 " both give the same key, "7/12".
    return Customer_ID.trimmed() + QLatin1Char('/') + Restaurant_ID.trimmed();
}

} // namespace

TBackOfficeSettingsCache::TBackOfficeSettingsCache(const QString &fileName) : m_lastKnown(fileName) {}

TBackOfficeSettingsCache::TRestaurantRead TBackOfficeSettingsCache::ReadRestaurant(const QString &Customer_ID,
                                                                                   const QString &Restaurant_ID)
{
    TRestaurantGeneralSettings s;
    QString error;
    if (!FetchRestaurantSettings(Customer_ID, Restaurant_ID, s, error)) {
        qCWarning(lcDataModule).noquote() << "restaurant settings not fetched:" << error;
        // The fallback read is returned in place of a fresh one.
        return KnownRestaurant(Customer_ID, Restaurant_ID, error);
    }
    TKnownRestaurantSettings known;
    known.Settings = s;
    try {
        // fromDouble can throw EMoneyRange; that refusal is treated like a failed fetch.
        known.Sales_VAT_Percentage = TPercentage::fromDouble(s.Sales_VAT_Percentage);
    } catch (const EMoneyRange &e) {
        // No VAT rate at all is not 0 %: the settings answer is refused as a whole.
        error = QString::fromStdString(e.what());
        qCWarning(lcDataModule).noquote() << "restaurant settings refused:" << error;
        return KnownRestaurant(Customer_ID, Restaurant_ID, error);
    }
    // Set only after both the fetch and the VAT conversion succeed, so a refused answer leaves the
    // earlier fetch time in place.
    known.FetchedAt = QDateTime::currentDateTimeUtc();
    m_restaurantFrom = known.FetchedAt;
    m_restaurantTenant = restaurantTenant(Customer_ID, Restaurant_ID);
    QString storeError;
    // A failed store is only logged; the fresh settings are still returned.
    if (!m_lastKnown.storeRestaurant(Customer_ID, Restaurant_ID, known, &storeError))
        qCWarning(lcDataModule).noquote() << "the restaurant settings are not kept for later:" << storeError;
    return {true, known, {}};
}

TBackOfficeSettingsCache::TReceiptRead TBackOfficeSettingsCache::ReadReceipt(const QString &Outlet_ID)
{
    TKnownReceiptSettings known;
    QString error;
    if (!FetchReceiptSettings(Outlet_ID, known.Settings, error)) {
        qCWarning(lcDataModule).noquote() << "receipt settings not fetched:" << error;
        return KnownReceipt(Outlet_ID, error);
    }
    known.FetchedAt = QDateTime::currentDateTimeUtc();
    m_receiptFrom = known.FetchedAt;
    m_receiptTenant = Outlet_ID.trimmed();
    QString storeError;
    if (!m_lastKnown.storeReceipt(Outlet_ID, known, &storeError))
        qCWarning(lcDataModule).noquote() << "the receipt settings are not kept for later:" << storeError;
    return {true, known, {}};
}

TBackOfficeSettingsCache::TRestaurantRead
TBackOfficeSettingsCache::KnownRestaurant(const QString &Customer_ID, const QString &Restaurant_ID, const QString &why)
{
    TRestaurantRead read;
    // What was fetched for another restaurant (the station was set up anew) is not this one's.
    const QString tenant = restaurantTenant(Customer_ID, Restaurant_ID);
    // Reset so the warning never dates a fetch made for another tenant.
    if (m_restaurantTenant != tenant)
        m_restaurantFrom = QDateTime();
    // The station's settings have put their own restaurant name back; the kept settings restore the rest too.
    if (const auto known = m_lastKnown.restaurant(Customer_ID, Restaurant_ID)) {
        read.Settings = *known;
        m_restaurantFrom = known->FetchedAt;
        m_restaurantTenant = tenant;
    }
    // Valid either from the kept copy just read or from an earlier accepted read of the same
    // tenant in this run.
    if (m_restaurantFrom.isValid()) {
        read.Warning = QStringLiteral("The restaurant settings could not be fetched from the back office (%1).\n"
                                      "The settings fetched on %2 are used.")
                           .arg(shortReason(why), fetchedOn(m_restaurantFrom));
    } else {
        read.Warning =
            QStringLiteral("The restaurant settings could not be fetched from the back office (%1), and this "
                           "terminal has never fetched them.\nThe VAT rate, the currency decimals and the accounts "
                           "are not known: do not take orders until the terminal has fetched them (restart it "
                           "once the back office can be reached).")
                .arg(shortReason(why));
    }
    return read;
}

TBackOfficeSettingsCache::TReceiptRead TBackOfficeSettingsCache::KnownReceipt(const QString &Outlet_ID,
                                                                              const QString &why)
{
    TReceiptRead read;
    const QString tenant = Outlet_ID.trimmed();
    // As for restaurants: a different outlet's fetch time does not carry over.
    if (m_receiptTenant != tenant)
        m_receiptFrom = QDateTime();
    // The kept copy, when there is one, supplies both the settings and the date shown.
    if (const auto known = m_lastKnown.receipt(Outlet_ID)) {
        read.Settings = *known;
        m_receiptFrom = known->FetchedAt;
        m_receiptTenant = tenant;
    }
    if (m_receiptFrom.isValid()) {
        read.Warning = QStringLiteral("The receipt settings could not be fetched from the back office (%1).\n"
                                      "The settings fetched on %2 are used.")
                           .arg(shortReason(why), fetchedOn(m_receiptFrom));
    } else {
        read.Warning = QStringLiteral("The receipt settings could not be fetched from the back office (%1), and this "
                                      "terminal has never fetched them.\nReceipts print without the outlet's header, "
                                      "footer and logo, and the login method is not known.")
                           .arg(shortReason(why));
    }
    return read;
}

std::optional<int> TBackOfficeSettingsCache::KnownCurrencyDecimals(const QString &Customer_ID,
                                                                   const QString &Restaurant_ID, int inUse) const
{
    // Settings for this tenant were fetched or restored in this run, so the decimals in use stand
    // as they are.
    if (m_restaurantFrom.isValid() && m_restaurantTenant == restaurantTenant(Customer_ID, Restaurant_ID))
        return inUse;
    // The connect starts the download before it fetches the settings: those of an earlier connect serve.
    if (const auto known = m_lastKnown.restaurant(Customer_ID, Restaurant_ID))
        return FormatSettings::NormalizeCurrencyDecimals(known->Settings.Currency_Minor_Unit);
    // Nothing is known for this tenant, in this run or in the store.
    return std::nullopt;
}
