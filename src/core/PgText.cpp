/*
 * Reads PostgreSQL cell values written in text form into QVariants of the matching Qt type, chosen
 * by the column's type id. fromText dispatches on that id. Dates and plain timestamps first go
 * through hand-written digit scanners and fall back to Qt's format parsers only when the text does
 * not fit the usual shape. The four-argument fromText adds a one-entry, per-thread memo for
 * timestamp cells, keyed by a result number that newResultNumber hands out.
 */
#include "core/PgText.h"

#include <QDateTime>
#include <QString>
#include <QStringView>
#include <algorithm>

namespace {

// Expects at least "HH:MM:SS"; shorter text gives an invalid QTime. Hours, minutes and seconds are
// read at fixed offsets 0, 3 and 6.
QTime parseTime(QStringView s)
{
    // HH:MM:SS[.ffffff]; stored times have milliseconds, finer digits are dropped.
    if (s.size() < 8)
        return {};
    const int h = s.mid(0, 2).toInt();
    const int m = s.mid(3, 2).toInt();
    const int sec = s.mid(6, 2).toInt();
    int ms = 0;
    // A fraction needs at least one digit after the dot. It is right-padded to three digits, so
    // "12:34:56.7" reads as 700 ms and "12:34:56.123456" as 123 ms.
    if (s.size() > 9 && s[8] == u'.') {
        QString frac = s.mid(9, 3).toString();
        while (frac.size() < 3)
            frac += u'0';
        ms = frac.toInt();
    }
    return QTime(h, m, sec, ms);
}

// "YYYY-MM-DD" as the server writes it, read without a format parser (every date and timestamp of every
// row passes here); anything else (a year past 9999, BC, infinity) goes through the parser.
QDate parseDate(QByteArrayView raw)
{
    const auto digit = [&raw](qsizetype i) { return raw[i] >= '0' && raw[i] <= '9'; };
    const auto number = [&raw](qsizetype from, qsizetype count) {
        int n = 0;
        for (qsizetype i = from; i < from + count; ++i)
            n = n * 10 + (raw[i] - '0');
        return n;
    };
    // The fast path takes exactly ten characters, or ten followed by the space of a timestamp, so
    // "2024-12-31 13:45:00" is read here.
    if (raw.size() >= 10 && digit(0) && digit(1) && digit(2) && digit(3) && raw[4] == '-' && digit(5) && digit(6) &&
        raw[7] == '-' && digit(8) && digit(9) && (raw.size() == 10 || raw[10] == ' ')) {
        return QDate(number(0, 4), number(5, 2), number(8, 2));
    }
    // The fallback sees at most the first ten bytes; text that does not match "yyyy-MM-dd" there
    // yields an invalid QDate.
    return QDate::fromString(QString::fromLatin1(raw.first(std::min<qsizetype>(raw.size(), 10))),
                             QStringLiteral("yyyy-MM-dd"));
}

} // namespace

namespace PgText {

// Gives a typed null, so a NULL cell still carries its column's type; NUMERIC, TEXT and unknown
// ids all come back as a null QString.
QVariant nullOf(unsigned int type)
{
    switch (type) {
    case BoolOid:
        return QVariant(QMetaType::fromType<bool>());
    case Int8Oid:
        return QVariant(QMetaType::fromType<qlonglong>());
    case Int2Oid:
    case Int4Oid:
    case OidOid:
        return QVariant(QMetaType::fromType<int>());
    case Float4Oid:
    case Float8Oid:
        return QVariant(QMetaType::fromType<double>());
    case DateOid:
        return QVariant(QMetaType::fromType<QDate>());
    case TimeOid:
        return QVariant(QMetaType::fromType<QTime>());
    case TimestampOid:
    case TimestampTzOid:
        return QVariant(QMetaType::fromType<QDateTime>());
    default:
        return QVariant(QMetaType::fromType<QString>());
    }
}

// NUMERIC is Decimal here, although fromText keeps its value as a QString.
TSqlColumnKind kindOf(unsigned int type)
{
    switch (type) {
    case BoolOid:
        return TSqlColumnKind::Boolean;
    case Int8Oid:
    case Int2Oid:
    case Int4Oid:
    case OidOid:
        return TSqlColumnKind::Integer;
    case Float4Oid:
    case Float8Oid:
        return TSqlColumnKind::Float;
    case NumericOid:
        return TSqlColumnKind::Decimal;
    case DateOid:
        return TSqlColumnKind::Date;
    case TimeOid:
        return TSqlColumnKind::Time;
    case TimestampOid:
    case TimestampTzOid:
        return TSqlColumnKind::DateTime;
    default:
        return TSqlColumnKind::Text;
    }
}

// "YYYY-MM-DD HH:MM:SS[.ffffff]" as the server writes a TIMESTAMP, read without a parser; false for any
// other text.
bool parseTimestamp(const QByteArray &raw, QDate *date, QTime *time)
{
    // Returns -1 on any non-digit, so every caller can reject the text with one sign test.
    const auto digits = [&raw](qsizetype from, qsizetype count) {
        int n = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            if (raw[i] < '0' || raw[i] > '9')
                return -1;
            n = n * 10 + (raw[i] - '0');
        }
        return n;
    };
    // 19 characters means no fraction; up to 26 allows a dot at index 19 and one to six digits. A
    // bare trailing dot (size 20) is refused. Only the time separators are checked here; the date
    // part is left to parseDate.
    if (raw.size() < 19 || raw.size() > 26 || raw[13] != ':' || raw[16] != ':' ||
        !(raw.size() == 19 || (raw.size() > 20 && raw[19] == '.' && digits(20, raw.size() - 20) >= 0)))
        return false;
    const int h = digits(11, 2), m = digits(14, 2), sec = digits(17, 2);
    if (h < 0 || m < 0 || sec < 0)
        return false;
    // Stored times have milliseconds: the first three digits, finer ones dropped.
    int ms = 0;
    // Missing digits count as 0: ".7" gives 700, ".123456" gives 123.
    for (qsizetype i = 20; i < 23; ++i)
        ms = ms * 10 + (i < raw.size() ? raw[i] - '0' : 0);
    *date = parseDate(raw);
    *time = QTime(h, m, sec, ms);
    return true;
}

QVariant fromText(const char *text, int length, unsigned int type)
{
    // fromRawData does not copy, so `raw` is valid only while `text` is; each branch builds its
    // own value before returning.
    const QByteArray raw = QByteArray::fromRawData(text, length);
    switch (type) {
    case BoolOid:
        // The server writes booleans as "t" or "f"; empty text is false.
        return QVariant(length > 0 && text[0] == 't');
    case Int8Oid:
        return QVariant(qlonglong(raw.toLongLong()));
    case Int2Oid:
    case Int4Oid:
    case OidOid:
        return QVariant(raw.toInt());
    case Float4Oid:
    case Float8Oid:
        return QVariant(raw.toDouble());
    case DateOid:
        return QVariant(parseDate(raw));
    case TimeOid:
        return QVariant(parseTime(QString::fromLatin1(raw)));
    case TimestampOid: {
        QDate date;
        QTime time;
        if (parseTimestamp(raw, &date, &time))
            return QVariant(QDateTime(date, time, Qt::LocalTime));
        const QString s = QString::fromLatin1(raw);
        // Fallback for text the fast scanner refused: the date comes from the first ten characters
        // and the time from index 11 on.
        return QVariant(QDateTime(parseDate(raw), parseTime(QStringView(s).mid(11)), Qt::LocalTime));
    }
    case TimestampTzOid: {
        QString s = QString::fromLatin1(raw);
        // "infinity" and "-infinity" have no date part to mark; they read as no date-time.
        if (s.size() <= 10)
            return QVariant(QDateTime());
        // "2024-12-31 13:45:00+03" becomes "2024-12-31T13:45:00+03" for ISO parsing.
        s[10] = u'T';
        // "+03" or "+05:30" after the time; ISO parsing wants "+03:00".
        const qsizetype sign = std::max(s.lastIndexOf(u'+'), s.lastIndexOf(u'-'));
        if (sign > 10 && s.size() - sign == 3)
            s += QStringLiteral(":00");
        return QVariant(QDateTime::fromString(s, Qt::ISODateWithMs).toLocalTime());
    }
    default:
        // NUMERIC stays exact text; everything else is text as well.
        return QVariant(QString::fromUtf8(raw));
    }
}

// Only timestamp types with a non-zero result number are memoised; 0 turns the memo off.
QVariant fromText(const char *text, int length, unsigned int type, quint64 result)
{
    if ((type != TimestampOid && type != TimestampTzOid) || result == 0)
        return fromText(text, length, type);
    struct TLast {
        quint64 result = 0;
        unsigned int type = 0;
        int length = 0;
        char text[40] = {};
        QVariant value;
    };
    // One entry per thread, so no locking is needed. It starts with result 0, which never matches
    // a real result number.
    thread_local TLast last;
    if (last.result == result && last.type == type && last.length == length &&
        std::memcmp(last.text, text, size_t(length)) == 0)
        return last.value;
    QVariant value = fromText(text, length, type);
    // Longer text is not stored, which keeps the memcmp above within the 40-byte buffer; the
    // previous entry stays in place.
    if (length <= int(sizeof last.text)) {
        last.result = result;
        last.type = type;
        last.length = length;
        std::memcpy(last.text, text, size_t(length));
        last.value = value;
    }
    return value;
}

quint64 newResultNumber()
{
    // Starts at 1, so 0 stays free to mean "no result". Relaxed order is enough because only
    // uniqueness matters.
    static std::atomic<quint64> next{1};
    return next.fetch_add(1, std::memory_order_relaxed);
}

} // namespace PgText
