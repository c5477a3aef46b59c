#include "core/JsonAsciiWriter.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <algorithm>
#include <cmath>
#include <limits>

namespace JsonAscii {

namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

void appendUnicodeEscape(QByteArray &out, char16_t unit)
{
    out += "\\u";
    out += HexDigits[(unit >> 12) & 0xF];
    out += HexDigits[(unit >> 8) & 0xF];
    out += HexDigits[(unit >> 4) & 0xF];
    out += HexDigits[unit & 0xF];
}

void appendTwoDigits(QByteArray &out, int value)
{
    out += char('0' + value / 10);
    out += char('0' + value % 10);
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

QByteArray null()
{
    return QByteArrayLiteral("null");
}

QByteArray boolean(bool value)
{
    return value ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
}

QByteArray integer(int64_t value)
{
    return QByteArray::number(qint64(value));
}

QByteArray unsignedInteger(uint64_t value)
{
    return QByteArray::number(quint64(value));
}

QByteArray string(QStringView text)
{
    QByteArray out;
    out.reserve(text.size() + 2);
    out += '"';
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"')
            out += "\\\"";
        else if (u == u'\\')
            out += "\\\\";
        else if (u < 32 || u > 127)
            appendUnicodeEscape(out, u);
        else
            out += char(u);
    }
    out += '"';
    return out;
}

std::optional<QByteArray> decimal(QStringView text)
{
    text = text.trimmed();
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) {
        negative = text[i] == u'-';
        ++i;
    }
    QByteArray whole;
    while (i < text.size() && isDigit(text[i]))
        whole += char(text[i++].unicode());
    QByteArray fraction;
    if (i < text.size() && text[i] == u'.') {
        ++i;
        while (i < text.size() && isDigit(text[i]))
            fraction += char(text[i++].unicode());
    }
    if (i != text.size() || (whole.isEmpty() && fraction.isEmpty()))
        return std::nullopt;

    // JSON allows no leading zeros in the whole part and no empty part on either side of the point.
    qsizetype firstSignificant = 0;
    while (firstSignificant < whole.size() - 1 && whole[firstSignificant] == '0')
        ++firstSignificant;
    whole = whole.isEmpty() ? QByteArrayLiteral("0") : whole.mid(firstSignificant);

    QByteArray out;
    if (negative)
        out += '-';
    out += whole;
    if (!fraction.isEmpty()) {
        out += '.';
        out += fraction;
    }
    return out;
}

QByteArray floating(double value)
{
    if (!std::isfinite(value))
        return null();
    // "1e+20" and "-0" are JSON numbers as they stand.
    return QByteArray::number(value, 'g', QLocale::FloatingPointShortest);
}

namespace {

// The offsets asked for while a TLocalOffsetsOnce lives on this thread, by wall-clock hour; an hour near a
// change of the zone's offset (a gap or a repeated hour) holds no answer and is asked value by value.
constexpr int NoSingleOffset = std::numeric_limits<int>::min();
thread_local QHash<qint64, int> *t_offsets = nullptr;

// The zone's offsets three hours before and four hours after `hour`:00 on `date`. Zones change their offset by at
// most a few hours at a time and months apart: the same offset at both ends means one offset for the whole hour, no
// gap and no repeated time in it.
struct TOffsetsAround {
    int before = 0;
    int after = 0;
};
TOffsetsAround offsetsAround(QDate date, int hour)
{
    const auto offsetHoursAway = [&](int hours) {
        const QDateTime wall = QDateTime(date, QTime(hour, 0), Qt::UTC).addSecs(qint64(hours) * 3600);
        return QDateTime(wall.date(), wall.time(), Qt::LocalTime).offsetFromUtc();
    };
    return {offsetHoursAway(-3), offsetHoursAway(4)};
}

// The one offset of the wall-clock hour of `time` while a TLocalOffsetsOnce lives; NoSingleOffset otherwise.
int hourOffset(QDate date, QTime time)
{
    if (!t_offsets)
        return NoSingleOffset;
    const qint64 hour = date.toJulianDay() * 24 + time.hour();
    auto known = t_offsets->constFind(hour);
    if (known == t_offsets->cend()) {
        const TOffsetsAround around = offsetsAround(date, time.hour());
        known = t_offsets->insert(hour, around.before == around.after ? around.before : NoSingleOffset);
    }
    return *known;
}

// The offset of a wall-clock time, the same whatever was asked before: near a change of the zone's offset, of the
// offsets before and after the change the one the zone has at the instant it makes of the time. A time the clocks
// show twice (the repeated autumn hour) or skip (the spring gap) takes the smaller of the two, as the outlet's
// database reads such a time: the second of the two instants, or the one the clock would have shown had it not jumped.
int localOffsetSeconds(QDate date, QTime time)
{
    if (const int offset = hourOffset(date, time); offset != NoSingleOffset)
        return offset;
    const auto [before, after] = offsetsAround(date, time.hour());
    if (before == after)
        return before;
    const qint64 wallMs = QDateTime(date, time, Qt::UTC).toMSecsSinceEpoch();
    const auto holds = [wallMs](int offset) {
        return QDateTime::fromMSecsSinceEpoch(wallMs - qint64(offset) * 1000, Qt::LocalTime).offsetFromUtc() == offset;
    };
    const bool beforeHolds = holds(before), afterHolds = holds(after);
    if (beforeHolds != afterHolds)
        return beforeHolds ? before : after;
    return std::min(before, after);
}

} // namespace

TLocalOffsetsOnce::TLocalOffsetsOnce()
{
    if (!t_offsets) {
        t_offsets = new QHash<qint64, int>();
        m_outermost = true;
    }
}

TLocalOffsetsOnce::~TLocalOffsetsOnce()
{
    if (m_outermost) {
        delete t_offsets;
        t_offsets = nullptr;
    }
}

QByteArray localDateTime(QDate date, QTime time)
{
    if (!date.isValid())
        return null();
    if (!time.isValid())
        time = QTime(0, 0);

    QByteArray text;
    text.reserve(32);
    text += '"';
    if (date.year() >= 1 && date.year() <= 9999) {
        // The digits written directly: the locale's formatter took longer than the rest of a document.
        appendTwoDigits(text, date.year() / 100);
        appendTwoDigits(text, date.year() % 100);
        text += '-';
        appendTwoDigits(text, date.month());
        text += '-';
        appendTwoDigits(text, date.day());
    } else {
        text += date.toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    }
    text += 'T';
    appendTwoDigits(text, time.hour());
    text += ':';
    appendTwoDigits(text, time.minute());
    text += ':';
    appendTwoDigits(text, time.second());
    text += '.';
    text += char('0' + time.msec() / 100);
    appendTwoDigits(text, time.msec() % 100);

    // The offset the local zone has at this wall-clock time, asked now: the zone may have changed
    // since the value was read.
    const int offsetSeconds = localOffsetSeconds(date, time);
    const int offsetMinutes = std::abs(offsetSeconds) / 60;
    if (offsetMinutes == 0) {
        text += 'Z';
    } else {
        text += offsetSeconds < 0 ? '-' : '+';
        appendTwoDigits(text, offsetMinutes / 60);
        text += ':';
        appendTwoDigits(text, offsetMinutes % 60);
    }
    text += '"';
    return text;
}

void TObject::set(const QString &name, const QByteArray &value)
{
    for (auto &member : m_members) {
        if (member.first == name) {
            member.second = value;
            return;
        }
    }
    m_members.append({name, value});
}

void TObject::setIgnoringCase(const QString &name, const QByteArray &value)
{
    for (auto &member : m_members) {
        if (member.first.compare(name, Qt::CaseInsensitive) == 0) {
            member = {name, value};
            return;
        }
    }
    m_members.append({name, value});
}

void TObject::append(const QString &name, const QByteArray &value)
{
    m_members.append({name, value});
}

QByteArray TObject::toJson() const
{
    QByteArray out = "{";
    bool first = true;
    for (const auto &[name, value] : m_members) {
        if (!first)
            out += ',';
        first = false;
        out += string(name);
        out += ':';
        out += value;
    }
    out += '}';
    return out;
}

QByteArray array(const QList<QByteArray> &values)
{
    QByteArray out = "[";
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i)
            out += ',';
        out += values[i];
    }
    out += ']';
    return out;
}

} // namespace JsonAscii
