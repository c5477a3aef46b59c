// The ASCII JSON writer: compact JSON with exact numbers and non-ASCII characters escaped.
#pragma once

#include <QByteArray>
#include <QDate>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <QStringView>
#include <QTime>
#include <cstdint>
#include <optional>
#include <utility>

// Compact JSON whose number texts are fixed by us and which is plain ASCII: every character below 32
// or above 127 travels as a \u escape (UTF-16 code units, so characters beyond the BMP become a
// surrogate pair). Values are encoded once into their JSON text and then assembled, which lets exact
// decimals go out unquoted with all their digits.
namespace JsonAscii {

QByteArray null();
QByteArray boolean(bool value);
QByteArray integer(int64_t value);
QByteArray unsignedInteger(uint64_t value);
QByteArray string(QStringView text);
// The same for Latin-1 text (plain ASCII read straight from a database's text, say), also appended in place.
QByteArray string(QLatin1StringView text);
void appendString(QByteArray &out, QLatin1StringView text);

// Exact decimal text with a "." ("-12.500", "+3", ".5", "7.", "007") as a JSON number with the same
// digits ("-12.500", "3", "0.5", "7", "7"). Nullopt for anything else: empty text, a "," (grouping or a
// locale's decimal comma, which cannot be told apart), exponents, "NaN".
std::optional<QByteArray> decimal(QStringView text);
std::optional<QByteArray> decimal(QLatin1StringView text);

// The shortest text that reads back as the same double; null for NaN and the infinities.
QByteArray floating(double value);

// "yyyy-MM-ddTHH:mm:ss.zzz" followed by the offset of the process's local time zone at that wall-clock
// time ("+03:00", "-04:30") or "Z" when it is zero. The wall-clock time itself is written as given; one the
// clocks skip or show twice takes the smaller of the offsets before and after the change, as PostgreSQL reads it.
QByteArray localDateTime(QDate date, QTime time);

// The same texts written at `out`, into room the caller has made, each returning the end of what it wrote: for
// writers that assemble many values in one buffer without a container of their own for each. escapedSize() is the
// room writeString() needs; writeDecimal() needs the text's size plus 2, and writes nothing and returns nullptr where
// decimal() has no number; writeLocalDateTime() needs LocalDateTimeSize.
qsizetype escapedSize(QLatin1StringView text);
char *writeString(char *out, QLatin1StringView text);
char *writeDecimal(char *out, QLatin1StringView text);
inline constexpr qsizetype LocalDateTimeSize = 48;
char *writeLocalDateTime(char *out, QDate date, QTime time);

// While one lives, localDateTime on this thread asks the zone about each wall-clock hour once, not about every
// value (asking costs a look at the zone's file each time): a batch of documents written at one moment reads
// the zone as it is at that moment. Hours next to a change of the zone's offset are still asked value by
// value. Nested ones share the outermost one's answers.
class TLocalOffsetsOnce
{
public:
    TLocalOffsetsOnce();
    ~TLocalOffsetsOnce();
    TLocalOffsetsOnce(const TLocalOffsetsOnce &) = delete;
    TLocalOffsetsOnce &operator=(const TLocalOffsetsOnce &) = delete;

private:
    bool m_outermost = false;
};

// The members of one JSON object in the order they were set.
class TObject
{
public:
    // Replaces the value of an existing member of that name in place, or appends the member.
    void set(const QString &name, const QByteArray &value);
    // The same, but an existing member is found whatever its letter case, and takes `name`'s spelling.
    void setIgnoringCase(const QString &name, const QByteArray &value);
    void append(const QString &name, const QByteArray &value);

    qsizetype size() const { return m_members.size(); }
    const QList<std::pair<QString, QByteArray>> &members() const { return m_members; }
    QByteArray toJson() const;

private:
    QList<std::pair<QString, QByteArray>> m_members;
};

QByteArray array(const QList<QByteArray> &values);

} // namespace JsonAscii
