/*
 * Parses ISO 8601 date and date-time texts into local QDateTime values, and prepares text for JSON
 * by doubling backslashes and turning CR LF pairs into blanks. TryParseIso8601ToDateTime tries the
 * extended layout first and the basic one only when that fails. It then checks the date, builds
 * the time, applies the zone and converts the result to local time. Dt is written only once every
 * check has passed.
 */
#include "data/DataUtilsUnit.h"

#include <QRegularExpression>
#include <QTimeZone>

QString PrepareForJson(const QString &str)
{
    QString result = str;
    result.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    result.replace(QLatin1String("\r\n"), QLatin1String(" "));
    return result;
}

namespace {

// Groups: 1 year, 2 month, 3 day, 4 hour, 5 minute, 6 second, 7 fraction, 8 zone.
// [0-9] rather than \d: \d would also take Arabic-Indic and other digits.
const QRegularExpression &extendedFormat()
{
    static const QRegularExpression re(QStringLiteral(
        R"(^([0-9]{4})-([0-9]{2})-([0-9]{2}))"
        R"((?:T([0-9]{2}):([0-9]{2})(?::([0-9]{2})(?:[.,]([0-9]+))?)?(Z|[+-][0-9]{2}(?::?[0-9]{2})?)?)?$)"));
    return re;
}

const QRegularExpression &basicFormat()
{
    static const QRegularExpression re(
        QStringLiteral(R"(^([0-9]{4})([0-9]{2})([0-9]{2}))"
                       R"((?:T([0-9]{2})([0-9]{2})(?:([0-9]{2})(?:[.,]([0-9]+))?)?(Z|[+-][0-9]{2}(?:[0-9]{2})?)?)?$)"));
    return re;
}

// Seconds east of UTC for "+03:00", "+0300", "-05"; false when out of range.
bool parseOffset(const QString &zone, int &seconds)
{
    // Only a "+" or "-" text reaches here, so the regex guarantees two hour digits and optionally
    // two minute digits; "-05" gives -18000, "+0330" gives 12600.
    const int sign = zone.at(0) == QLatin1Char('-') ? -1 : 1;
    const QString digits = zone.mid(1).remove(QLatin1Char(':'));
    const int hours = digits.left(2).toInt();
    const int minutes = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
    if (hours > 23 || minutes > 59)
        return false;
    seconds = sign * (hours * 3600 + minutes * 60);
    return true;
}

} // namespace

bool TryParseIso8601ToDateTime(const QString &S, QDateTime &Dt)
{
    QRegularExpressionMatch m = extendedFormat().match(S);
    if (!m.hasMatch())
        m = basicFormat().match(S);
    if (!m.hasMatch())
        return false;

    // An impossible calendar date such as 2023-02-30 fails here.
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return false;

    QTime time(0, 0);
    bool endOfDay = false;
    if (m.hasCaptured(4)) {
        const int hour = m.captured(4).toInt();
        const int minute = m.captured(5).toInt();
        const int second = m.hasCaptured(6) ? m.captured(6).toInt() : 0;
        const QString fraction = m.captured(7);
        // ISO-8601 writes the end of a day as 24:00; it is midnight of the next day.
        if (hour == 24 && minute == 0 && second == 0 && fraction.count(QLatin1Char('0')) == fraction.size()) {
            endOfDay = true;
        } else {
            // Milliseconds are the finest unit kept; further digits are cut off.
            const int msec = fraction.isEmpty() ? 0 : fraction.left(3).leftJustified(3, QLatin1Char('0')).toInt();
            time = QTime(hour, minute, second, msec);
            // Hour 24 with nonzero minutes, or hour 25, is rejected here.
            if (!time.isValid())
                return false;
        }
    }

    QDateTime moment;
    const QString zone = m.captured(8);
    if (zone.isEmpty()) {
        moment = QDateTime(date, time);
    } else if (zone == QLatin1String("Z")) {
        moment = QDateTime(date, time, QTimeZone::utc());
    } else {
        int offsetSeconds = 0;
        if (!parseOffset(zone, offsetSeconds))
            return false;
        moment = QDateTime(date, time, QTimeZone(offsetSeconds));
    }
    // The day is added after the zone is applied, so "2024-05-01T24:00Z" becomes 2 May 00:00 UTC.
    if (endOfDay)
        moment = moment.addDays(1);
    if (!moment.isValid())
        return false;
    Dt = moment.toLocalTime();
    return true;
}
