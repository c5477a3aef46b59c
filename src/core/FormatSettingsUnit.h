// The terminal's own number and date formats.
#pragma once

#include "core/Money.h"

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>

// The terminal's own number and date formats. They do not follow the computer's regional settings:
// every screen, report and receipt shows amounts and dates through this one service, so that a station
// set up in another language still shows "1,234.500" and "31/12/2024".
struct TFormatSettings {
    QChar DecimalSeparator = QLatin1Char('.');
    QChar ThousandSeparator = QLatin1Char(',');
    QString ShortDateFormat = QStringLiteral("dd/MM/yyyy");
    int CurrencyDecimals = 2;
    // The mask amounts are shown with ("#,##0.00"; FormatMoneyMask reads it).
    QString CurrencyFormat = QStringLiteral("#,##0.00");
};

namespace FormatSettings {

// The restaurant's currency decimals as the terminal uses them: a negative value means 2, and nothing
// above 3 (the finest currency unit money is rounded to).
int NormalizeCurrencyDecimals(int decimals);
// "#,##0" below 1 decimal, else "#,##0." followed by one "0" per decimal (decimals normalised first).
QString CurrencyFormatFor(int decimals);

// Puts the formats in force for the whole process (again after every change of the currency decimals)
// and returns them. The default locale becomes the C locale with thousands grouping, so that number
// widgets also show "." and "," and Western digits.
TFormatSettings ApplyFormatSettings(int currencyDecimals);
// The formats in force (the defaults before the first ApplyFormatSettings). Safe on any thread.
TFormatSettings Current();

// An amount with the current currency format ("-1,234.50").
QString FormatMoney(TMoney value);
// An amount with the currency format of `decimals` decimals, whatever is in force.
QString FormatMoney(TMoney value, int decimals);
// A date with the short date format; an invalid date gives an empty text.
QString FormatDate(const QDate &date);
QString FormatDate(const QDateTime &dateTime);

} // namespace FormatSettings
