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

char *writeTwoDigits(char *out, int value)
{
    *out++ = char('0' + value / 10);
    *out++ = char('0' + value % 10);
    return out;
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

namespace {

// The bytes a text of `size` code units (UTF-16, or Latin-1 bytes) takes as a JSON string, quotes included.
template <typename Unit> qsizetype escapedSize(const Unit *text, qsizetype size)
{
    qsizetype bytes = size + 2;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = char16_t(text[i]);
        if (u == u'"' || u == u'\\')
            bytes += 1;
        else if (u < 32 || u > 127)
            bytes += 5;
    }
    return bytes;
}

// Writes the text as a JSON string at `out`, which has room for escapedSize() bytes; returns the end.
template <typename Unit> char *writeEscaped(char *out, const Unit *text, qsizetype size)
{
    *out++ = '"';
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t u = char16_t(text[i]);
        if (u == u'"' || u == u'\\') {
            *out++ = '\\';
            *out++ = char(u);
        } else if (u < 32 || u > 127) {
            *out++ = '\\';
            *out++ = 'u';
            *out++ = HexDigits[(u >> 12) & 0xF];
            *out++ = HexDigits[(u >> 8) & 0xF];
            *out++ = HexDigits[(u >> 4) & 0xF];
            *out++ = HexDigits[u & 0xF];
        } else {
            *out++ = char(u);
        }
    }
    *out++ = '"';
    return out;
}

qsizetype escapedSize(QStringView text)
{
    return escapedSize(text.utf16(), text.size());
}

char *writeEscaped(char *out, QStringView text)
{
    return writeEscaped(out, text.utf16(), text.size());
}

template <typename Unit> QByteArray escaped(const Unit *text, qsizetype size)
{
    QByteArray out(escapedSize(text, size), Qt::Uninitialized);
    writeEscaped(out.data(), text, size);
    return out;
}

template <typename Unit> bool isDigitUnit(Unit c)
{
    return char16_t(c) >= u'0' && char16_t(c) <= u'9';
}

// Writes the decimal of an already trimmed text of `size` code units at `out`, which has room for `size` + 2
// bytes; returns the end, or nullptr (nothing written) for a text that is not a decimal.
template <typename Unit> char *writeDecimalOf(char *out, const Unit *text, qsizetype size)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < size && (char16_t(text[i]) == u'-' || char16_t(text[i]) == u'+')) {
        negative = char16_t(text[i]) == u'-';
        ++i;
    }
    const qsizetype wholeFrom = i;
    while (i < size && isDigitUnit(text[i]))
        ++i;
    const qsizetype wholeTo = i;
    qsizetype fractionFrom = i, fractionTo = i;
    if (i < size && char16_t(text[i]) == u'.') {
        fractionFrom = ++i;
        while (i < size && isDigitUnit(text[i]))
            ++i;
        fractionTo = i;
    }
    if (i != size || (wholeTo == wholeFrom && fractionTo == fractionFrom))
        return nullptr;

    // JSON allows no leading zeros in the whole part and no empty part on either side of the point.
    qsizetype firstSignificant = wholeFrom;
    while (firstSignificant < wholeTo - 1 && char16_t(text[firstSignificant]) == u'0')
        ++firstSignificant;
    const bool noWhole = wholeTo == wholeFrom;
    const qsizetype fractionDigits = fractionTo - fractionFrom;

    char *o = out;
    if (negative)
        *o++ = '-';
    if (noWhole)
        *o++ = '0';
    for (qsizetype d = firstSignificant; d < wholeTo; ++d)
        *o++ = char(text[d]);
    if (fractionDigits > 0) {
        *o++ = '.';
        for (qsizetype d = fractionFrom; d < fractionTo; ++d)
            *o++ = char(text[d]);
    }
    return o;
}

template <typename Unit> std::optional<QByteArray> decimalOf(const Unit *text, qsizetype size)
{
    QByteArray out(size + 2, Qt::Uninitialized);
    const char *end = writeDecimalOf(out.data(), text, size);
    if (!end)
        return std::nullopt;
    out.truncate(end - out.constData());
    return out;
}

} // namespace

QByteArray string(QStringView text)
{
    return escaped(text.utf16(), text.size());
}

QByteArray string(QLatin1StringView text)
{
    return escaped(reinterpret_cast<const uchar *>(text.data()), text.size());
}

void appendString(QByteArray &out, QLatin1StringView text)
{
    const uchar *units = reinterpret_cast<const uchar *>(text.data());
    const qsizetype at = out.size();
    out.resize(at + escapedSize(units, text.size()));
    writeEscaped(out.data() + at, units, text.size());
}

qsizetype escapedSize(QLatin1StringView text)
{
    return escapedSize(reinterpret_cast<const uchar *>(text.data()), text.size());
}

char *writeString(char *out, QLatin1StringView text)
{
    return writeEscaped(out, reinterpret_cast<const uchar *>(text.data()), text.size());
}

char *writeDecimal(char *out, QLatin1StringView text)
{
    text = text.trimmed();
    return writeDecimalOf(out, reinterpret_cast<const uchar *>(text.data()), text.size());
}

std::optional<QByteArray> decimal(QStringView text)
{
    text = text.trimmed();
    return decimalOf(text.utf16(), text.size());
}

std::optional<QByteArray> decimal(QLatin1StringView text)
{
    text = text.trimmed();
    return decimalOf(reinterpret_cast<const uchar *>(text.data()), text.size());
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
    QByteArray text(LocalDateTimeSize, Qt::Uninitialized);
    text.truncate(writeLocalDateTime(text.data(), date, time) - text.constData());
    return text;
}

char *writeLocalDateTime(char *out, QDate date, QTime time)
{
    if (!date.isValid()) {
        const QByteArray text = null();
        return std::copy(text.cbegin(), text.cend(), out);
    }
    if (!time.isValid())
        time = QTime(0, 0);

    *out++ = '"';
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    if (year >= 1 && year <= 9999) {
        // The digits written directly: the locale's formatter took longer than the rest of a document.
        out = writeTwoDigits(out, year / 100);
        out = writeTwoDigits(out, year % 100);
        *out++ = '-';
        out = writeTwoDigits(out, month);
        *out++ = '-';
        out = writeTwoDigits(out, day);
    } else {
        const QByteArray text = date.toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
        out = std::copy(text.cbegin(), text.cend(), out);
    }
    *out++ = 'T';
    out = writeTwoDigits(out, time.hour());
    *out++ = ':';
    out = writeTwoDigits(out, time.minute());
    *out++ = ':';
    out = writeTwoDigits(out, time.second());
    *out++ = '.';
    *out++ = char('0' + time.msec() / 100);
    out = writeTwoDigits(out, time.msec() % 100);

    // The offset the local zone has at this wall-clock time, asked now: the zone may have changed
    // since the value was read.
    const int offsetSeconds = localOffsetSeconds(date, time);
    const int offsetMinutes = std::abs(offsetSeconds) / 60;
    if (offsetMinutes == 0) {
        *out++ = 'Z';
    } else {
        *out++ = offsetSeconds < 0 ? '-' : '+';
        out = writeTwoDigits(out, offsetMinutes / 60);
        *out++ = ':';
        out = writeTwoDigits(out, offsetMinutes % 60);
    }
    *out++ = '"';
    return out;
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
    // Sized first, then written in place: a document is thousands of members.
    qsizetype size = 2 + std::max<qsizetype>(m_members.size() - 1, 0);
    for (const auto &[name, value] : m_members)
        size += escapedSize(name) + 1 + value.size();
    QByteArray out(size, Qt::Uninitialized);
    char *o = out.data();
    *o++ = '{';
    bool first = true;
    for (const auto &[name, value] : m_members) {
        if (!first)
            *o++ = ',';
        first = false;
        o = writeEscaped(o, name);
        *o++ = ':';
        o = std::copy(value.cbegin(), value.cend(), o);
    }
    *o++ = '}';
    return out;
}

QByteArray array(const QList<QByteArray> &values)
{
    qsizetype size = 2 + std::max<qsizetype>(values.size() - 1, 0);
    for (const QByteArray &value : values)
        size += value.size();
    QByteArray out(size, Qt::Uninitialized);
    char *o = out.data();
    *o++ = '[';
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i)
            *o++ = ',';
        o = std::copy(values[i].cbegin(), values[i].cend(), o);
    }
    *o++ = ']';
    return out;
}

} // namespace JsonAscii
