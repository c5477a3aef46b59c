/*
 * Keeps one process-wide set of format settings behind a read-write lock. ApplyFormatSettings
 * normalises the currency decimals, derives the currency mask and stores both. It also makes the C
 * locale the process default. Current returns a copy under the read lock. The money and date
 * formatters read that copy on each call.
 */
#include "core/FormatSettingsUnit.h"

#include <QLocale>
#include <QReadWriteLock>
#include <algorithm>

namespace FormatSettings {

namespace {

QReadWriteLock &settingsLock()
{
    static QReadWriteLock lock;
    return lock;
}

TFormatSettings &settings()
{
    static TFormatSettings current;
    return current;
}

} // namespace

int NormalizeCurrencyDecimals(int decimals)
{
    // Negative means 2, and anything above 3 is held at 3: 5 gives 3.
    if (decimals < 0)
        return 2;
    return std::min(decimals, 3);
}

QString CurrencyFormatFor(int decimals)
{
    const int d = NormalizeCurrencyDecimals(decimals);
    if (d < 1)
        return QStringLiteral("#,##0");
    // For example, 2 gives "#,##0.00".
    return QStringLiteral("#,##0.") + QString(d, QLatin1Char('0'));
}

TFormatSettings ApplyFormatSettings(int currencyDecimals)
{
    TFormatSettings applied;
    applied.CurrencyDecimals = NormalizeCurrencyDecimals(currencyDecimals);
    applied.CurrencyFormat = CurrencyFormatFor(applied.CurrencyDecimals);
    {
        QWriteLocker guard(&settingsLock());
        // The other fields come from a default TFormatSettings, so they are reset on every apply.
        settings() = applied;
    }
    QLocale locale(QLocale::C);
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    QLocale::setDefault(locale);
    return applied;
}

TFormatSettings Current()
{
    QReadLocker guard(&settingsLock());
    return settings();
}

QString FormatMoney(TMoney value)
{
    return FormatMoneyMask(value, Current().CurrencyFormat);
}

QString FormatMoney(TMoney value, int decimals)
{
    return FormatMoneyMask(value, CurrencyFormatFor(decimals));
}

QString FormatDate(const QDate &date)
{
    if (!date.isValid())
        return QString();
    // The format is the stored ShortDateFormat, which ApplyFormatSettings leaves at its default.
    return date.toString(Current().ShortDateFormat);
}

QString FormatDate(const QDateTime &dateTime)
{
    return FormatDate(dateTime.date());
}

} // namespace FormatSettings
