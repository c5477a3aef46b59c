// The data utilities: JSON text preparation and ISO 8601 dates.
#pragma once

#include <QDateTime>
#include <QString>

// Text and date helpers of the data module (TDataModule1 forwards to them).

// Every backslash doubled and every CR LF pair replaced by one blank; a lone CR or LF and every other
// character are left as they are.
QString PrepareForJson(const QString &str);

// True, with `Dt` set to the moment in local time, when `S` is an ISO-8601 date ("2024-05-01") or date-time
// ("2024-05-01T13:45", "...:30", "...:30.125"), extended or basic ("20240501T134530"), with an optional "Z" or
// offset ("+03:00", "+0300", "-05") after a time. A text without offset is already local time. Anything else
// (blanks, Unix times, other layouts, impossible dates) gives False and leaves `Dt` unchanged.
bool TryParseIso8601ToDateTime(const QString &S, QDateTime &Dt);
