#include "core/SqlStatement.h"

#include "core/DbCallDeadline.h"
#include "core/MainThreadWait.h"
#include "core/PgConnection.h"

#include <QScopeGuard>
#include <QSqlDriver>
#include <QSqlError>
#include <QTimeZone>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <libpq-fe.h>
#include <limits>
#include <optional>

namespace {

// Type ids of the PostgreSQL catalogue that parameters declare and results are read by.
enum : Oid {
    BoolOid = 16,
    Int8Oid = 20,
    Int2Oid = 21,
    Int4Oid = 23,
    TextOid = 25,
    OidOid = 26,
    Float4Oid = 700,
    Float8Oid = 701,
    DateOid = 1082,
    TimeOid = 1083,
    TimestampOid = 1114,
    TimestampTzOid = 1184,
    NumericOid = 1700,
};

// The server refuses a prepared statement whose result columns changed since it was prepared (a column added to
// a table that a "SELECT *" reads, by an upgrade on another terminal): it has to be prepared again.
bool isStalePlan(PGresult *res)
{
    const char *state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    const char *primary = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    return state && qstrcmp(state, "0A000") == 0 && primary &&
           std::strstr(primary, "cached plan must not change result type");
}

bool isIdentifierStart(QChar c)
{
    return c.isLetter() || c == u'_';
}

bool isIdentifierChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_';
}

bool isSupported(TFieldType t)
{
    switch (t) {
    case TFieldType::ftSmallint:
    case TFieldType::ftInteger:
    case TFieldType::ftBoolean:
    case TFieldType::ftFloat:
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftDate:
    case TFieldType::ftTime:
    case TFieldType::ftDateTime:
    case TFieldType::ftWideString:
    case TFieldType::ftLargeint:
    case TFieldType::ftFMTBcd:
    case TFieldType::ftWideMemo:
        return true;
    case TFieldType::ftUnknown:
    case TFieldType::ftBlob:
        break;
    }
    return false;
}

Oid oidOf(TFieldType t)
{
    switch (t) {
    case TFieldType::ftSmallint:
    case TFieldType::ftBoolean:
        return Int2Oid;
    case TFieldType::ftInteger:
        return Int4Oid;
    case TFieldType::ftLargeint:
        return Int8Oid;
    case TFieldType::ftFloat:
        return Float8Oid;
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
        return NumericOid;
    case TFieldType::ftDate:
        return DateOid;
    case TFieldType::ftTime:
        return TimeOid;
    case TFieldType::ftDateTime:
        return TimestampOid;
    case TFieldType::ftWideString:
    case TFieldType::ftWideMemo:
        return TextOid;
    case TFieldType::ftUnknown:
    case TFieldType::ftBlob:
        break;
    }
    return 0;
}

bool isDecimal(TFieldType t)
{
    return t == TFieldType::ftBCD || t == TFieldType::ftFMTBcd;
}

bool isText(TFieldType t)
{
    return t == TFieldType::ftWideString || t == TFieldType::ftWideMemo;
}

// Characters as the database counts them (a character outside the basic plane is one, not two).
qsizetype characterCount(const QString &s)
{
    qsizetype n = 0;
    for (QChar c : s) {
        if (!c.isLowSurrogate())
            ++n;
    }
    return n;
}

[[noreturn]] void refuse(const char *format, const QString &name)
{
    throw EDatabaseError(QString::fromLatin1(format).arg(name));
}

QByteArray integerText(const TDatabaseParameter &p, qint64 min, qint64 max)
{
    const QVariant &v = p.Value;
    bool ok = false;
    qint64 n = 0;
    if (v.typeId() == QMetaType::Bool) {
        n = v.toBool() ? 1 : 0;
        ok = true;
    } else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) {
        const double d = v.toDouble();
        ok = std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18;
        n = ok ? qint64(d) : 0;
    } else {
        n = v.toLongLong(&ok);
    }
    if (!ok || n < min || n > max)
        refuse("Parameter \"%1\" holds a value that its type cannot take.", p.Name);
    return QByteArray::number(n);
}

TMoney moneyValue(const TDatabaseParameter &p)
{
    const QVariant &v = p.Value;
    if (v.userType() == qMetaTypeId<TMoney>())
        return v.value<TMoney>();
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        if ((v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) && !std::isfinite(v.toDouble()))
            break;
        return TMoney::fromVariant(v);
    case QMetaType::QString:
    case QMetaType::QByteArray:
        if (const auto m = TMoney::parse(v.toString()))
            return *m;
        break;
    default:
        break;
    }
    refuse("Parameter \"%1\" holds a value that its type cannot take.", p.Name);
}

QByteArray decimalText(const TDatabaseParameter &p)
{
    const int scale =
        p.DataType == TFieldType::ftCurrency ? TMoney::MaxDecimals : std::min(p.Scale, TMoney::MaxDecimals);
    const TMoney rounded = MulDivMoney(moneyValue(p), 1, 1, scale);
    if (isDecimal(p.DataType) && p.Precision - p.Scale < 15) {
        int64_t limit = 1;
        for (int i = 0; i < p.Precision - p.Scale; ++i)
            limit *= 10;
        const int64_t whole = (rounded.raw() < 0 ? -rounded.raw() : rounded.raw()) / TMoney::Scale;
        if (whole >= limit) {
            throw EDatabaseError(QStringLiteral("Parameter \"%1\" does not fit decimal(%2,%3).")
                                     .arg(p.Name)
                                     .arg(p.Precision)
                                     .arg(p.Scale));
        }
    }
    return rounded.toString(scale).toLatin1();
}

QDateTime dateTimeValue(const TDatabaseParameter &p)
{
    const QVariant &v = p.Value;
    QDateTime dt;
    if (v.typeId() == QMetaType::QDateTime)
        dt = v.toDateTime();
    else if (v.typeId() == QMetaType::QDate)
        dt = v.toDate().startOfDay();
    else if (v.typeId() == QMetaType::QString)
        dt = QDateTime::fromString(v.toString(), Qt::ISODateWithMs);
    if (!dt.isValid())
        refuse("Parameter \"%1\" holds a value that its type cannot take.", p.Name);
    // Stamps are the outlet's wall-clock time, as TIMESTAMP WITHOUT TIME ZONE keeps them.
    if (dt.timeSpec() != Qt::LocalTime)
        dt = dt.toLocalTime();
    return dt;
}

// "YYYY-MM-DD", written without a format parser; years outside 1-9999 as the format parser writes them.
QByteArray dateText(QDate d)
{
    if (d.year() < 1 || d.year() > 9999)
        return d.toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    char text[16];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", d.year(), d.month(), d.day());
    return QByteArray(text);
}

QByteArray boundText(const TDatabaseParameter &p)
{
    switch (p.DataType) {
    case TFieldType::ftSmallint:
    case TFieldType::ftBoolean:
        return integerText(p, std::numeric_limits<qint16>::min(), std::numeric_limits<qint16>::max());
    case TFieldType::ftInteger:
        return integerText(p, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max());
    case TFieldType::ftLargeint:
        return integerText(p, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max());
    case TFieldType::ftFloat: {
        bool ok = false;
        const double d = p.Value.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            refuse("Parameter \"%1\" holds a value that its type cannot take.", p.Name);
        return QByteArray::number(d, 'g', 17);
    }
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
        return decimalText(p);
    case TFieldType::ftDate:
        return dateText(dateTimeValue(p).date());
    case TFieldType::ftTime: {
        const QTime t = p.Value.typeId() == QMetaType::QTime ? p.Value.toTime() : dateTimeValue(p).time();
        if (!t.isValid())
            refuse("Parameter \"%1\" holds a value that its type cannot take.", p.Name);
        return t.toString(QStringLiteral("HH:mm:ss.zzz")).toLatin1();
    }
    case TFieldType::ftDateTime: {
        const QDateTime dt = dateTimeValue(p);
        const QTime t = dt.time();
        QByteArray text = dateText(dt.date());
        char clock[16];
        std::snprintf(clock, sizeof clock, " %02d:%02d:%02d.%03d", t.hour(), t.minute(), t.second(), t.msec());
        return text.append(clock);
    }
    case TFieldType::ftWideString:
    case TFieldType::ftWideMemo:
        return p.Value.toString().toUtf8();
    case TFieldType::ftUnknown:
    case TFieldType::ftBlob:
        break;
    }
    refuse("Parameter \"%1\" has an unsupported or undefined type.", p.Name);
}

QTime parseTime(QStringView s)
{
    // HH:MM:SS[.ffffff]; stored times have milliseconds, finer digits are dropped.
    if (s.size() < 8)
        return {};
    const int h = s.mid(0, 2).toInt();
    const int m = s.mid(3, 2).toInt();
    const int sec = s.mid(6, 2).toInt();
    int ms = 0;
    if (s.size() > 9 && s[8] == u'.') {
        QString frac = s.mid(9, 3).toString();
        while (frac.size() < 3)
            frac += u'0';
        ms = frac.toInt();
    }
    return QTime(h, m, sec, ms);
}

QVariant nullOf(Oid type)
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

TSqlColumnKind kindOf(Oid type)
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
    if (raw.size() >= 10 && digit(0) && digit(1) && digit(2) && digit(3) && raw[4] == '-' && digit(5) && digit(6) &&
        raw[7] == '-' && digit(8) && digit(9) && (raw.size() == 10 || raw[10] == ' ')) {
        return QDate(number(0, 4), number(5, 2), number(8, 2));
    }
    return QDate::fromString(QString::fromLatin1(raw.first(std::min<qsizetype>(raw.size(), 10))),
                             QStringLiteral("yyyy-MM-dd"));
}

// "YYYY-MM-DD HH:MM:SS[.ffffff]" as the server writes a TIMESTAMP, read without a parser; false for any
// other text.
bool parseTimestamp(const QByteArray &raw, QDate *date, QTime *time)
{
    const auto digits = [&raw](qsizetype from, qsizetype count) {
        int n = 0;
        for (qsizetype i = from; i < from + count; ++i) {
            if (raw[i] < '0' || raw[i] > '9')
                return -1;
            n = n * 10 + (raw[i] - '0');
        }
        return n;
    };
    if (raw.size() < 19 || raw.size() > 26 || raw[13] != ':' || raw[16] != ':' ||
        !(raw.size() == 19 || (raw.size() > 20 && raw[19] == '.' && digits(20, raw.size() - 20) >= 0)))
        return false;
    const int h = digits(11, 2), m = digits(14, 2), sec = digits(17, 2);
    if (h < 0 || m < 0 || sec < 0)
        return false;
    // Stored times have milliseconds: the first three digits, finer ones dropped.
    int ms = 0;
    for (qsizetype i = 20; i < 23; ++i)
        ms = ms * 10 + (i < raw.size() ? raw[i] - '0' : 0);
    *date = parseDate(raw);
    *time = QTime(h, m, sec, ms);
    return true;
}

QVariant fromText(const char *text, int length, Oid type)
{
    const QByteArray raw = QByteArray::fromRawData(text, length);
    switch (type) {
    case BoolOid:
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
        return QVariant(QDateTime(parseDate(raw), parseTime(QStringView(s).mid(11)), Qt::LocalTime));
    }
    case TimestampTzOid: {
        QString s = QString::fromLatin1(raw);
        // "infinity" and "-infinity" have no date part to mark; they read as no date-time.
        if (s.size() <= 10)
            return QVariant(QDateTime());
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

} // namespace

// ---------------------------------------------------------------------------------------------------
// EDatabaseError

EDatabaseError::EDatabaseError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}

// ---------------------------------------------------------------------------------------------------
// TDatabaseParameter

TDatabaseParameter TDatabaseParameter::Create(const QString &name, TFieldType dataType, const QVariant &value, int size,
                                              int precision, int scale)
{
    return TDatabaseParameter{name, dataType, value, size, precision, scale};
}

TDatabaseParameter TDatabaseParameter::LargeInt(const QString &name, qint64 value)
{
    return Create(name, TFieldType::ftLargeint, QVariant(qlonglong(value)), 0, 0, 0);
}

TDatabaseParameter TDatabaseParameter::Integer(const QString &name, int value)
{
    return Create(name, TFieldType::ftInteger, QVariant(value), 0, 0, 0);
}

TDatabaseParameter TDatabaseParameter::SmallInt(const QString &name, int value)
{
    return Create(name, TFieldType::ftSmallint, QVariant(value), 0, 0, 0);
}

TDatabaseParameter TDatabaseParameter::Flag(const QString &name, bool value)
{
    return Create(name, TFieldType::ftBoolean, QVariant(value), 0, 0, 0);
}

TDatabaseParameter TDatabaseParameter::Money(const QString &name, TMoney value, int precision, int scale)
{
    return Create(name, TFieldType::ftBCD, QVariant::fromValue(value), 0, precision, scale);
}

TDatabaseParameter TDatabaseParameter::WideString(const QString &name, const QString &value, int capacity)
{
    return Create(name, TFieldType::ftWideString, QVariant(value.isNull() ? QStringLiteral("") : value), capacity, 0,
                  0);
}

TDatabaseParameter TDatabaseParameter::WideMemo(const QString &name, const QString &value)
{
    return Create(name, TFieldType::ftWideMemo, QVariant(value.isNull() ? QStringLiteral("") : value), 0, 0, 0);
}

TDatabaseParameter TDatabaseParameter::DateTime(const QString &name, const QDateTime &value)
{
    return Create(name, TFieldType::ftDateTime, value.isValid() ? QVariant(value) : DbNull(), 0, 0, 0);
}

TDatabaseParameter TDatabaseParameter::Date(const QString &name, const QDate &value)
{
    return Create(name, TFieldType::ftDate, value.isValid() ? QVariant(value) : DbNull(), 0, 0, 0);
}

TDatabaseParameter TDatabaseParameter::Null(const QString &name, TFieldType dataType, int size, int precision,
                                            int scale)
{
    return Create(name, dataType, DbNull(), size, precision, scale);
}

QVariant DbNull()
{
    return QVariant::fromValue(nullptr);
}

// ---------------------------------------------------------------------------------------------------
// ParseNamedParameters

TNamedParameterSql ParseNamedParameters(QStringView sql)
{
    TNamedParameterSql out;
    const qsizetype n = sql.size();
    QString &text = out.Text;
    text.reserve(n + 16);
    const QString unterminated = QStringLiteral("The database statement has an unterminated quoted text or comment.");
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql[i];
        const QChar next = i + 1 < n ? sql[i + 1] : QChar();
        const QChar prev = i > 0 ? sql[i - 1] : QChar();
        if (c == u'\'') {
            // E'...' allows backslash escapes; the E is already copied.
            const bool escapes = (prev == u'E' || prev == u'e') && (i < 2 || !isIdentifierChar(sql[i - 2]));
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                if (escapes && sql[j] == u'\\') {
                    j += 2;
                    continue;
                }
                if (sql[j] == u'\'') {
                    if (j + 1 < n && sql[j + 1] == u'\'') {
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                ++j;
            }
            if (!closed) {
                out.Error = unterminated;
                return out;
            }
            text += sql.mid(i, j - i + 1);
            i = j + 1;
        } else if (c == u'"') {
            qsizetype j = i + 1;
            bool closed = false;
            while (j < n) {
                if (sql[j] == u'"') {
                    if (j + 1 < n && sql[j + 1] == u'"') {
                        j += 2;
                        continue;
                    }
                    closed = true;
                    break;
                }
                ++j;
            }
            if (!closed) {
                out.Error = unterminated;
                return out;
            }
            text += sql.mid(i, j - i + 1);
            i = j + 1;
        } else if (c == u'-' && next == u'-') {
            qsizetype j = i;
            while (j < n && sql[j] != u'\n')
                ++j;
            text += sql.mid(i, j - i);
            i = j;
        } else if (c == u'/' && next == u'*') {
            // Block comments nest in PostgreSQL.
            int depth = 0;
            qsizetype j = i;
            while (j < n) {
                if (sql[j] == u'/' && j + 1 < n && sql[j + 1] == u'*') {
                    ++depth;
                    j += 2;
                } else if (sql[j] == u'*' && j + 1 < n && sql[j + 1] == u'/') {
                    --depth;
                    j += 2;
                    if (depth == 0)
                        break;
                } else {
                    ++j;
                }
            }
            if (depth != 0) {
                out.Error = unterminated;
                return out;
            }
            text += sql.mid(i, j - i);
            i = j;
        } else if (c == u'$' && !isIdentifierChar(prev)) {
            if (next.isDigit()) {
                out.Error = QStringLiteral("The database statement must name its parameters (\":Name\").");
                return out;
            }
            // A dollar-quoted text: $tag$ ... $tag$ with an optional tag.
            qsizetype j = i + 1;
            while (j < n && isIdentifierChar(sql[j]) && !(j == i + 1 && sql[j].isDigit()))
                ++j;
            if (j < n && sql[j] == u'$') {
                const QStringView tag = sql.mid(i, j - i + 1);
                const qsizetype end = sql.indexOf(tag, j + 1);
                if (end < 0) {
                    out.Error = unterminated;
                    return out;
                }
                text += sql.mid(i, end + tag.size() - i);
                i = end + tag.size();
            } else {
                text += c;
                ++i;
            }
        } else if (c == u':' && next == u':') {
            text += QStringLiteral("::");
            i += 2;
        } else if (c == u':' && isIdentifierStart(next)) {
            qsizetype j = i + 1;
            while (j < n && isIdentifierChar(sql[j]))
                ++j;
            out.Names << sql.mid(i + 1, j - i - 1).toString();
            text += u'$' + QString::number(out.Names.size());
            i = j;
        } else {
            text += c;
            ++i;
        }
    }
    return out;
}

namespace {

// A statement text as the database receives it, parsed once per thread: the engine runs the same few
// dozen texts over and over.
struct TParsedStatement {
    QString Text;
    QByteArray Utf8;
    QStringList Names;
    QStringList FoldedNames;
    QString Error;
    bool Empty = false;
    // The parameter names a statement was last given, in their order, and for each placeholder the
    // parameter it takes: a caller passes the same names in the same order every time, so they are
    // matched and checked once. Cached per thread like the entry itself.
    mutable bool Bound = false;
    mutable QStringList BoundNames;
    mutable std::vector<int> BoundIndex;
};

std::shared_ptr<const TParsedStatement> parsedStatement(const QString &sql)
{
    constexpr qsizetype MaxCached = 4096;
    thread_local QHash<QString, std::shared_ptr<const TParsedStatement>> cache;
    if (const auto found = cache.constFind(sql); found != cache.cend())
        return *found;
    const TNamedParameterSql parsed = ParseNamedParameters(sql);
    auto entry = std::make_shared<TParsedStatement>();
    entry->Empty = sql.trimmed().isEmpty();
    entry->Text = parsed.Text;
    entry->Utf8 = parsed.Text.toUtf8();
    entry->Error = parsed.Error;
    entry->Names = parsed.Names;
    for (const QString &name : parsed.Names)
        entry->FoldedNames << name.toCaseFolded();
    if (cache.size() >= MaxCached)
        cache.clear();
    cache.insert(sql, entry);
    return entry;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// TCapturedRecordset

TCapturedRecordset::TCapturedRecordset(const QStringList &columns, const QList<TSqlColumnKind> &kinds)
    : m_columns(columns)
{
    for (int i = 0; i < columns.size(); ++i)
        m_kinds << kinds.value(i, TSqlColumnKind::Text);
}

void TCapturedRecordset::appendRow(QVariantList row)
{
    row.resize(m_columns.size());
    m_rows << std::move(row);
}

int TCapturedRecordset::columnIndex(const QString &name) const
{
    for (int i = 0; i < m_columns.size(); ++i) {
        if (m_columns[i].compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// The rows' text, cell after cell, row after row: where each cell ends, and which are NULL.
struct TCapturedRecordset::TRowText {
    std::vector<Oid> types;
    std::vector<char> bytes;
    std::vector<quint32> ends;
    std::vector<bool> nulls;

    void setColumns(const PGresult *res)
    {
        for (int c = 0; c < PQnfields(res); ++c)
            types.push_back(PQftype(res, c));
    }
    void appendRow(const PGresult *res, int row)
    {
        for (int c = 0; c < int(types.size()); ++c) {
            const bool null = PQgetisnull(res, row, c);
            if (!null) {
                const char *value = PQgetvalue(res, row, c);
                bytes.insert(bytes.end(), value, value + PQgetlength(res, row, c));
            }
            ends.push_back(quint32(bytes.size()));
            nulls.push_back(null);
        }
    }
    QVariant value(int row, int column) const
    {
        const size_t cell = size_t(row) * types.size() + size_t(column);
        if (nulls[cell])
            return nullOf(types[size_t(column)]);
        const quint32 start = cell == 0 ? 0 : ends[cell - 1];
        return fromText(bytes.data() + start, int(ends[cell] - start), types[size_t(column)]);
    }
};

QVariant TCapturedRecordset::value(int row, int column) const
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= m_columns.size())
        return {};
    if (row < m_textRows)
        return m_text->value(row, column);
    return m_rows[row - m_textRows].value(column);
}

QVariant TCapturedRecordset::value(int row, const QString &column) const
{
    return value(row, columnIndex(column));
}

// ---------------------------------------------------------------------------------------------------
// TSqlStatement

struct TSqlStatement::Result {
    PGresult *res = nullptr;
    // The columns callers asked for by name, as they spelt them: a loop over thousands of rows asks for the
    // same few names on every row, and finding a name among the result's columns costs far more than this look-up.
    QHash<QString, int> byName;
    ~Result() { PQclear(res); }
};

namespace {

// A result's column name against the name a caller asks for, in lower case both.
bool sameColumnName(const char *field, const QString &column)
{
    const char16_t *c = reinterpret_cast<const char16_t *>(column.constData());
    const qsizetype n = column.size();
    qsizetype i = 0;
    for (; i < n && field[i]; ++i) {
        const unsigned char f = static_cast<unsigned char>(field[i]);
        if (f >= 0x80 || c[i] >= 0x80)
            return QString::fromUtf8(field).toLower() == column.toLower();
        const auto lower = [](char16_t x) { return x >= u'A' && x <= u'Z' ? char16_t(x + 32) : x; };
        if (lower(f) != lower(c[i]))
            return false;
    }
    return i == n && !field[i];
}

} // namespace

TSqlStatement::TSqlStatement(const QSqlDatabase &connection, const QString &sql, const TDatabaseParameters &parameters)
    : m_connection(connection)
{
    const std::shared_ptr<const TParsedStatement> parsed = parsedStatement(sql);
    if (parsed->Empty)
        throw EDatabaseError(QStringLiteral("The database statement is empty."));
    if (!parsed->Error.isEmpty())
        throw EDatabaseError(parsed->Error);

    // Which parameter each placeholder takes: matched by name (case and surrounding blanks aside) the
    // first time, then taken from the statement's cache while the names come the same.
    bool sameNames = parsed->Bound && parsed->BoundNames.size() == parameters.size();
    for (qsizetype i = 0; sameNames && i < parameters.size(); ++i)
        sameNames = parameters[i].Name == parsed->BoundNames[i];
    std::vector<int> fresh;
    QList<bool> used;
    if (!sameNames) {
        QHash<QString, int> byName; // case-folded name -> index into parameters
        for (int i = 0; i < parameters.size(); ++i) {
            const QString name = parameters[i].Name.trimmed();
            if (name.isEmpty())
                throw EDatabaseError(QStringLiteral("A database parameter has no name."));
            const QString key = name.toCaseFolded();
            if (byName.contains(key))
                refuse("Parameter \"%1\" was defined more than once.", parameters[i].Name);
            byName.insert(key, i);
        }
        fresh.reserve(size_t(parsed->FoldedNames.size()));
        for (const QString &folded : parsed->FoldedNames)
            fresh.push_back(byName.value(folded, -1));
        used.resize(parameters.size(), false);
    }
    const std::vector<int> &index = sameNames ? parsed->BoundIndex : fresh;

    m_types.reserve(index.size());
    m_nulls.reserve(index.size());
    m_values.reserve(index.size());
    for (size_t m = 0; m < index.size(); ++m) {
        if (index[m] < 0)
            refuse("SQL parameter \"%1\" has no typed value.", parsed->Names[qsizetype(m)]);
        const TDatabaseParameter &p = parameters[index[m]];
        if (!sameNames)
            used[index[m]] = true;
        if (!p.Value.isValid())
            refuse("Parameter \"%1\" has no assigned value.", p.Name);
        if (!isSupported(p.DataType))
            refuse("Parameter \"%1\" has an unsupported or undefined type.", p.Name);
        if (p.Size < 0)
            refuse("Parameter \"%1\" has an invalid size.", p.Name);
        if (p.DataType == TFieldType::ftWideString && p.Size <= 0)
            refuse("Parameter \"%1\" requires an explicit text capacity.", p.Name);
        const bool isNullValue = p.Value.isNull();
        if (isText(p.DataType) && !isNullValue && p.Size > 0 && characterCount(p.Value.toString()) > p.Size) {
            throw EDatabaseValueTooLong(
                QStringLiteral("The value for \"%1\" exceeds its %2-character capacity.").arg(p.Name).arg(p.Size));
        }
        if (isDecimal(p.DataType) && (p.Precision < 1 || p.Precision > 38 || p.Scale < 0 || p.Scale > p.Precision))
            refuse("Parameter \"%1\" requires valid decimal precision and scale.", p.Name);
        m_types.push_back(oidOf(p.DataType));
        m_nulls.push_back(isNullValue);
        m_values.push_back(isNullValue ? QByteArray() : boundText(p));
    }
    if (!sameNames) {
        for (int i = 0; i < parameters.size(); ++i) {
            if (!used[i])
                refuse("Typed parameter \"%1\" does not occur in the SQL.", parameters[i].Name);
        }
        QStringList names;
        names.reserve(parameters.size());
        for (const TDatabaseParameter &p : parameters)
            names << p.Name;
        parsed->BoundNames = std::move(names);
        parsed->BoundIndex = std::move(fresh);
        parsed->Bound = true;
    }
    m_sql = parsed->Text;
    m_utf8 = parsed->Utf8;
}

TSqlStatement::~TSqlStatement()
{
    if (m_queuedIn)
        m_queuedIn->withdraw(this);
}

QByteArray TSqlStatement::preparedKey() const
{
    QByteArray key = m_utf8;
    key.append('\0');
    key.append(reinterpret_cast<const char *>(m_types.data()), qsizetype(m_types.size() * sizeof(unsigned int)));
    return key;
}

void TSqlStatement::adopt(pg_result *res)
{
    m_result = std::make_unique<Result>();
    m_result->res = res;
    m_row = -1;
}

void TSqlStatement::awaitResult() const
{
    if (m_queuedIn)
        m_queuedIn->flush();
    if (!m_error.isEmpty())
        throw EDatabaseError(m_error);
}

TSqlStatement &TSqlStatement::exec(int expectedRows, TRowCheck refuse)
{
    close();
    if (TSqlPipeline *pipeline = TSqlPipeline::of(m_connection)) {
        m_check = std::move(refuse);
        m_expectedRows = expectedRows;
        pipeline->enqueue(this);
        return *this;
    }
    exec();
    if (const int rows = numRowsAffected(); rows != expectedRows && refuse)
        refuse(rows);
    return *this;
}

TSqlStatement &TSqlStatement::queue()
{
    close();
    if (TSqlPipeline *pipeline = TSqlPipeline::of(m_connection)) {
        pipeline->enqueue(this);
        return *this;
    }
    return exec();
}

TSqlStatement &TSqlStatement::exec()
{
    close();
    if (TSqlPipeline *pipeline = TSqlPipeline::of(m_connection)) {
        pipeline->enqueue(this);
        pipeline->flush();
        return *this;
    }
    PGconn *conn = nullptr;
    if (const QString error = PgConnectionForWork(m_connection, &conn); !error.isEmpty())
        throw EDatabaseError(error);
    std::vector<const char *> values(m_values.size());
    for (size_t i = 0; i < m_values.size(); ++i)
        values[i] = m_nulls[i] ? nullptr : m_values[i].constData();
    // A statement is prepared on its connection at its first run, then only bound and executed.
    const QByteArray key = preparedKey();
    const TDbCallDeadline deadline(m_connection);
    TMainThreadWait wait(TMainThreadWait::DatabaseText);
    const TPgCallInProgress inProgress(conn);
    PgDiscardPendingResults(conn, wait);
    PGresult *res = nullptr;
    for (int attempt = 0;; ++attempt) {
        QByteArray name = PgPreparedName(conn, key);
        if (name.isEmpty()) {
            name = PgNewPreparedName(conn);
            if (!name.isEmpty()) {
                res = PQsendPrepare(conn, name.constData(), m_utf8.constData(), int(m_types.size()), m_types.data())
                          ? PgLastResult(conn, wait)
                          : nullptr;
                if (res && PQresultStatus(res) == PGRES_COMMAND_OK) {
                    PgRememberPrepared(conn, key, name);
                    PQclear(res);
                    res = nullptr;
                } else {
                    name.clear();
                }
            }
        }
        if (!res) {
            const bool sent = name.isEmpty() ? PQsendQueryParams(conn, m_utf8.constData(), int(values.size()),
                                                                 m_types.data(), values.data(), nullptr, nullptr, 0)
                                             : PQsendQueryPrepared(conn, name.constData(), int(values.size()),
                                                                   values.data(), nullptr, nullptr, 0);
            res = sent ? PgLastResult(conn, wait) : nullptr;
        }
        // The server no longer knows the connection's statements (DISCARD ALL, DEALLOCATE ALL), or no longer runs
        // this one as it was prepared: they are prepared again; outside a transaction the failed run is simply
        // repeated.
        const char *state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
        if (isStalePlan(res))
            PgForgetPrepared(conn, key);
        else if (state && qstrcmp(state, "26000") == 0)
            PgForgetPrepared(conn);
        else
            break;
        if (attempt > 0 || PQtransactionStatus(conn) != PQTRANS_IDLE)
            break;
        PQclear(res);
        res = nullptr;
    }
    const ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
    PgNoteTransactionState(conn);
    if (deadline.expired()) {
        PQclear(res);
        PgHoldReopening(m_connection, deadline.expiredText());
        throw EDatabaseError(deadline.expiredText());
    }
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        const QString message = PgResultError(res, conn);
        PQclear(res);
        throw EDatabaseError(message);
    }
    adopt(res);
    return *this;
}

bool TSqlStatement::next()
{
    awaitResult();
    if (!m_result || m_row + 1 >= PQntuples(m_result->res))
        return false;
    ++m_row;
    return true;
}

int TSqlStatement::rowCount() const
{
    awaitResult();
    return m_result ? PQntuples(m_result->res) : 0;
}

int TSqlStatement::numRowsAffected() const
{
    awaitResult();
    if (!m_result)
        return -1;
    const char *tuples = PQcmdTuples(m_result->res);
    return (tuples && *tuples) ? QByteArray(tuples).toInt() : 0;
}

int TSqlStatement::columnIndex(const QString &column) const
{
    awaitResult();
    if (!m_result)
        return -1;
    if (const auto known = m_result->byName.constFind(column); known != m_result->byName.cend())
        return *known;
    // The last column of that name wins, as it always has.
    int found = -1;
    for (int c = PQnfields(m_result->res) - 1; c >= 0 && found < 0; --c) {
        if (sameColumnName(PQfname(m_result->res, c), column))
            found = c;
    }
    m_result->byName.insert(column, found);
    return found;
}

int TSqlStatement::columnCount() const
{
    awaitResult();
    return m_result ? PQnfields(m_result->res) : 0;
}

QString TSqlStatement::columnName(int column) const
{
    awaitResult();
    if (!m_result || column < 0 || column >= PQnfields(m_result->res))
        return {};
    return QString::fromUtf8(PQfname(m_result->res, column));
}

TSqlColumnKind TSqlStatement::columnKind(int column) const
{
    awaitResult();
    if (!m_result || column < 0 || column >= PQnfields(m_result->res))
        return TSqlColumnKind::Text;
    return kindOf(PQftype(m_result->res, column));
}

QVariant TSqlStatement::cell(int row, int column) const
{
    awaitResult();
    if (!m_result || row < 0 || row >= PQntuples(m_result->res) || column < 0 || column >= PQnfields(m_result->res))
        return {};
    const Oid type = PQftype(m_result->res, column);
    if (PQgetisnull(m_result->res, row, column))
        return nullOf(type);
    return fromText(PQgetvalue(m_result->res, row, column), PQgetlength(m_result->res, row, column), type);
}

bool TSqlStatement::wallClock(int column, QDate *date, QTime *time) const
{
    awaitResult();
    if (!m_result || m_row < 0 || m_row >= PQntuples(m_result->res) || column < 0 ||
        column >= PQnfields(m_result->res) || PQftype(m_result->res, column) != TimestampOid ||
        PQgetisnull(m_result->res, m_row, column))
        return false;
    return parseTimestamp(
        QByteArray::fromRawData(PQgetvalue(m_result->res, m_row, column), PQgetlength(m_result->res, m_row, column)),
        date, time);
}

QVariant TSqlStatement::value(const QString &column) const
{
    const int index = columnIndex(column);
    if (index < 0 && m_result) {
        throw EDatabaseError(QStringLiteral("The statement returned no column \"%1\".").arg(column));
    }
    return cell(m_row, index);
}

QVariant TSqlStatement::value(int column) const
{
    return cell(m_row, column);
}

bool TSqlStatement::flag(const QString &column) const
{
    const QVariant v = value(column);
    if (v.typeId() == QMetaType::QString)
        return v.toString().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || v.toString() == u"1";
    return v.toLongLong() != 0 || (v.typeId() == QMetaType::Bool && v.toBool());
}

TCapturedRecordset TSqlStatement::capture() const
{
    awaitResult();
    TCapturedRecordset copy;
    if (!m_result)
        return copy;
    const PGresult *res = m_result->res;
    for (int c = 0; c < PQnfields(res); ++c) {
        copy.m_columns << QString::fromUtf8(PQfname(res, c));
        copy.m_kinds << kindOf(PQftype(res, c));
    }
    auto text = std::make_shared<TCapturedRecordset::TRowText>();
    text->setColumns(res);
    const int rows = PQntuples(res);
    for (int r = 0; r < rows; ++r)
        text->appendRow(res, r);
    copy.m_text = std::move(text);
    copy.m_textRows = rows;
    return copy;
}

TCapturedRecordset TSqlStatement::execAndCapture()
{
    if (TSqlPipeline::of(m_connection)) {
        exec();
        return capture();
    }
    close();
    PGconn *conn = nullptr;
    if (const QString error = PgConnectionForWork(m_connection, &conn); !error.isEmpty())
        throw EDatabaseError(error);
    std::vector<const char *> values(m_values.size());
    for (size_t i = 0; i < m_values.size(); ++i)
        values[i] = m_nulls[i] ? nullptr : m_values[i].constData();
    const QByteArray key = preparedKey();
    TCapturedRecordset rows;
    auto text = std::make_shared<TCapturedRecordset::TRowText>();
    QString failure;
    bool prepareAgain = false;
    {
        const TDbCallDeadline deadline(m_connection);
        TMainThreadWait wait(TMainThreadWait::DatabaseText);
        const TPgCallInProgress inProgress(conn);
        PgDiscardPendingResults(conn, wait);
        QByteArray name = PgPreparedName(conn, key);
        if (name.isEmpty()) {
            name = PgNewPreparedName(conn);
            if (!name.isEmpty()) {
                PGresult *prepared =
                    PQsendPrepare(conn, name.constData(), m_utf8.constData(), int(m_types.size()), m_types.data())
                        ? PgLastResult(conn, wait)
                        : nullptr;
                if (prepared && PQresultStatus(prepared) == PGRES_COMMAND_OK)
                    PgRememberPrepared(conn, key, name);
                else
                    name.clear();
                PQclear(prepared);
            }
        }
        const bool sent = name.isEmpty() ? PQsendQueryParams(conn, m_utf8.constData(), int(values.size()),
                                                             m_types.data(), values.data(), nullptr, nullptr, 0)
                                         : PQsendQueryPrepared(conn, name.constData(), int(values.size()),
                                                               values.data(), nullptr, nullptr, 0);
        if (!sent || !PQsetSingleRowMode(conn)) {
            failure = PgConnectionError(conn);
            PgDiscardPendingResults(conn, wait);
        } else {
            // A row at a time, then the end of the result (without rows), or a failure that ends it.
            bool columns = false, answered = false;
            while (PGresult *res = PgGetResult(conn, wait)) {
                answered = true;
                const ExecStatusType status = PQresultStatus(res);
                if ((status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) && !columns) {
                    columns = true;
                    for (int c = 0; c < PQnfields(res); ++c) {
                        rows.m_columns << QString::fromUtf8(PQfname(res, c));
                        rows.m_kinds << kindOf(PQftype(res, c));
                    }
                    text->setColumns(res);
                }
                if (status == PGRES_SINGLE_TUPLE) {
                    text->appendRow(res, 0);
                    ++rows.m_textRows;
                } else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK && failure.isEmpty()) {
                    failure = PgResultError(res, conn);
                    const char *state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
                    const bool lost = state && qstrcmp(state, "26000") == 0;
                    prepareAgain = lost || isStalePlan(res);
                    if (lost)
                        PgForgetPrepared(conn);
                    else if (prepareAgain)
                        PgForgetPrepared(conn, key);
                }
                PQclear(res);
            }
            if (!answered)
                failure = PgConnectionError(conn);
        }
        PgNoteTransactionState(conn);
        if (deadline.expired()) {
            PgHoldReopening(m_connection, deadline.expiredText());
            throw EDatabaseError(deadline.expiredText());
        }
    }
    if (!failure.isEmpty()) {
        // A statement the server no longer knows as it was prepared runs again, prepared anew, when no
        // transaction is open (as exec() does).
        if (prepareAgain && PQtransactionStatus(conn) == PQTRANS_IDLE) {
            exec();
            return capture();
        }
        throw EDatabaseError(failure);
    }
    rows.m_text = std::move(text);
    return rows;
}

void TSqlStatement::close()
{
    if (m_queuedIn)
        m_queuedIn->withdraw(this);
    m_check = nullptr;
    m_expectedRows = -1;
    m_result.reset();
    m_error.clear();
    m_row = -1;
}

// ---------------------------------------------------------------------------------------------------
// TSqlPipeline

namespace {

// The pipelines alive on this thread, by connection name (every copy of a QSqlDatabase shares it).
thread_local QHash<QString, TSqlPipeline *> livePipelines;

constexpr char GuardMark[] = "pelvoro-rows:";

// The write, counting its rows: a count other than `expected` fails the statement with an error that
// names the count (the text of the mark does not cast to a number).
QByteArray guardedText(QByteArray write, int expected)
{
    while (!write.isEmpty() && (write.back() == ';' || QChar::isSpace(uchar(write.back()))))
        write.chop(1);
    return "WITH pelvoro_rows AS (" + write +
           " RETURNING 1) SELECT CASE WHEN COUNT(*) = " + QByteArray::number(expected) + " THEN COUNT(*) ELSE ('" +
           GuardMark + "' || COUNT(*))::bigint END FROM pelvoro_rows";
}

// The rows a guarded write changed, from its failure; -1 when the failure is another one.
int guardedRows(PGresult *res)
{
    if (!res)
        return -1;
    const char *state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
    const char *primary = PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY);
    if (!state || qstrcmp(state, "22P02") != 0 || !primary)
        return -1;
    const QByteArray message(primary);
    const qsizetype at = message.indexOf(GuardMark);
    if (at < 0)
        return -1;
    QByteArray digits;
    for (qsizetype i = at + qsizetype(sizeof GuardMark) - 1; i < message.size() && std::isdigit(uchar(message[i])); ++i)
        digits.append(message[i]);
    bool ok = false;
    const int rows = digits.toInt(&ok);
    return ok ? rows : -1;
}

} // namespace

TSqlPipeline::TSqlPipeline(const QSqlDatabase &connection)
    : m_connection(connection), m_name(connection.connectionName())
{
    m_outer = livePipelines.value(m_name, nullptr);
    livePipelines.insert(m_name, this);
}

TSqlPipeline::~TSqlPipeline()
{
    discard();
    if (m_outer)
        livePipelines.insert(m_name, m_outer);
    else
        livePipelines.remove(m_name);
}

TSqlPipeline *TSqlPipeline::of(const QSqlDatabase &connection)
{
    if (livePipelines.isEmpty())
        return nullptr;
    return livePipelines.value(connection.connectionName(), nullptr);
}

void TSqlPipeline::enqueue(TSqlStatement *statement)
{
    statement->m_queuedIn = this;
    m_queue.push_back({statement, nullptr});
}

void TSqlPipeline::withdraw(TSqlStatement *statement)
{
    for (auto it = m_queue.begin(); it != m_queue.end(); ++it) {
        if (it->statement == statement) {
            m_queue.erase(it);
            break;
        }
    }
    statement->m_queuedIn = nullptr;
}

bool TSqlPipeline::hasQueuedStatements() const
{
    for (const Entry &e : m_queue) {
        if (e.statement)
            return true;
    }
    return false;
}

void TSqlPipeline::begin()
{
    m_queue.push_back({nullptr, "BEGIN"});
    PgSetBeginQueued(m_name, true);
}

bool TSqlPipeline::inTransaction() const
{
    // A BEGIN still queued counts as begun (PgSetBeginQueued).
    return DbTransactionState(m_connection) == TDbTransactionState::Active;
}

void TSqlPipeline::discard()
{
    for (const Entry &e : m_queue) {
        if (e.statement) {
            e.statement->m_queuedIn = nullptr;
            e.statement->m_check = nullptr;
            e.statement->m_expectedRows = -1;
        }
    }
    for (const Entry &e : m_queue) {
        if (!e.statement && qstrcmp(e.command, "COMMIT") == 0)
            m_commitQueued = false;
    }
    m_queue.clear();
    PgSetBeginQueued(m_name, false);
}

void TSqlPipeline::flush()
{
    if (m_queue.empty())
        return;
    if (const QString error = send(true); !error.isEmpty())
        throw EDatabaseError(error);
}

void TSqlPipeline::queueCommit(bool waitForDisk)
{
    if (!waitForDisk)
        m_queue.push_back({nullptr, "SET LOCAL synchronous_commit TO OFF"});
    m_queue.push_back({nullptr, "COMMIT"});
    m_commitQueued = true;
    m_commitError.clear();
}

QString TSqlPipeline::commit(const std::function<void()> &thenQueue)
{
    m_queue.push_back({nullptr, "COMMIT"});
    m_commitError.clear();
    if (thenQueue)
        thenQueue();
    if (const QString error = send(false); !error.isEmpty())
        throw EDatabaseError(error);
    m_begun = false;
    return m_commitError;
}

// Sends the queue as one batch and hands each statement its result. Returns the first server error in
// queue order (empty when none), or raises the first refusal of a row check when it comes earlier.
QString TSqlPipeline::send(bool retryLostStatements)
{
    std::vector<Entry> entries;
    entries.swap(m_queue);
    PgSetBeginQueued(m_name, false);
    bool hasCommand = false;
    bool hasCommit = false;
    for (const Entry &e : entries) {
        if (e.statement)
            e.statement->m_queuedIn = nullptr;
        else
            hasCommand = true;
        if (!e.statement && qstrcmp(e.command, "COMMIT") == 0)
            hasCommit = true;
    }
    const auto forgetChecks = qScopeGuard([&entries] {
        for (const Entry &e : entries) {
            if (e.statement) {
                e.statement->m_check = nullptr;
                e.statement->m_expectedRows = -1;
            }
        }
    });

    ++m_batches;
    if (TPgCallInProgress::isWaiting(m_connection))
        return PgWaitingText();
    PGconn *conn = PgConnectionOf(m_connection);
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return PgConnectionError(conn);

    const TDbCallDeadline deadline(m_connection);
    TMainThreadWait wait(TMainThreadWait::DatabaseText);
    std::optional<TPgCallInProgress> inProgress(std::in_place, conn);
    PgDiscardPendingResults(conn, wait);
    if (!PQenterPipelineMode(conn))
        return PgConnectionError(conn);

    // What went out, in order: a statement's own command, or the preparation of its text before it.
    struct Sent {
        size_t entry = 0;
        QByteArray preparedKey; // a preparation: the key it is remembered under
        QByteArray preparedName;
    };
    std::vector<Sent> sent;
    sent.reserve(entries.size() + 8);
    QHash<QByteArray, QByteArray> preparedHere;
    std::vector<QByteArray> keys(entries.size()); // each statement's key, to forget a stale one
    bool sendFailed = false;
    for (size_t i = 0; i < entries.size() && !sendFailed; ++i) {
        const Entry &e = entries[i];
        if (!e.statement) {
            sendFailed = !PQsendQueryParams(conn, e.command, 0, nullptr, nullptr, nullptr, nullptr, 0);
            sent.push_back({i, {}, {}});
            continue;
        }
        const TSqlStatement &s = *e.statement;
        // A write with a row count to keep counts its own rows and fails when they are wrong. Its key
        // leads with the count (a plain statement's key leads with its text), and its text is written
        // only when it goes out as text.
        const bool guarded = s.m_expectedRows >= 0;
        QByteArray key = s.preparedKey();
        if (guarded)
            key.prepend('\0' + QByteArray::number(s.m_expectedRows) + '\0');
        keys[i] = key;
        QByteArray text;
        const auto sqlText = [&]() -> const QByteArray & {
            if (text.isEmpty())
                text = guarded ? guardedText(s.m_utf8, s.m_expectedRows) : s.m_utf8;
            return text;
        };
        QByteArray name = preparedHere.value(key);
        if (name.isEmpty())
            name = PgPreparedName(conn, key);
        if (name.isEmpty()) {
            name = PgNewPreparedName(conn);
            if (!name.isEmpty()) {
                sendFailed = !PQsendPrepare(conn, name.constData(), sqlText().constData(), int(s.m_types.size()),
                                            s.m_types.data());
                sent.push_back({i, key, name});
                preparedHere.insert(key, name);
                if (sendFailed)
                    break;
            }
        }
        std::vector<const char *> values(s.m_values.size());
        for (size_t v = 0; v < s.m_values.size(); ++v)
            values[v] = s.m_nulls[v] ? nullptr : s.m_values[v].constData();
        sendFailed = name.isEmpty() ? !PQsendQueryParams(conn, sqlText().constData(), int(values.size()),
                                                         s.m_types.data(), values.data(), nullptr, nullptr, 0)
                                    : !PQsendQueryPrepared(conn, name.constData(), int(values.size()), values.data(),
                                                           nullptr, nullptr, 0);
        sent.push_back({i, {}, {}});
    }
    if (!sendFailed)
        sendFailed = !PQpipelineSync(conn);

    // Every command answers with its result and then a null; the Sync answers last.
    std::vector<PGresult *> results(entries.size(), nullptr);
    QString transportError;
    if (sendFailed) {
        transportError = PgConnectionError(conn);
    } else {
        for (const Sent &s : sent) {
            PGresult *res = PgGetResult(conn, wait);
            if (!res) {
                transportError = PgConnectionError(conn);
                break;
            }
            while (PGresult *more = PgGetResult(conn, wait))
                PQclear(more);
            if (!s.preparedKey.isEmpty()) {
                if (PQresultStatus(res) == PGRES_COMMAND_OK)
                    PgRememberPrepared(conn, s.preparedKey, s.preparedName);
                else if (!results[s.entry])
                    results[s.entry] = res, res = nullptr; // the statement's failure is its preparation's
                PQclear(res);
                continue;
            }
            if (results[s.entry])
                PQclear(res); // its preparation failed first
            else
                results[s.entry] = res;
        }
        if (transportError.isEmpty()) {
            PGresult *sync = PgGetResult(conn, wait);
            if (!sync || PQresultStatus(sync) != PGRES_PIPELINE_SYNC)
                transportError = PgConnectionError(conn);
            PQclear(sync);
        }
    }
    if (!PQexitPipelineMode(conn)) {
        // Unread answers of a batch cut short: the connection cannot be trusted with the next one.
        PgDiscardPendingResults(conn, wait);
        PQexitPipelineMode(conn);
    }
    PgNoteTransactionState(conn);
    const auto clearResults = qScopeGuard([&results] {
        for (PGresult *r : results)
            PQclear(r);
    });
    if (deadline.expired()) {
        PgHoldReopening(m_connection, deadline.expiredText());
        return deadline.expiredText();
    }

    // The results in queue order: the first failure counts, whatever came after it did not run. Reads queued
    // behind the COMMIT only follow the transaction: each keeps its own failure.
    QString firstError;
    bool lostStatements = false;
    bool stalePlan = false;
    size_t commitAt = entries.size();
    for (size_t i = 0; i < entries.size(); ++i) {
        if (!entries[i].statement && qstrcmp(entries[i].command, "COMMIT") == 0) {
            commitAt = i;
            break;
        }
    }
    for (size_t i = 0; i < entries.size(); ++i) {
        PGresult *res = results[i];
        if (i > commitAt && entries[i].statement) {
            TSqlStatement &statement = *entries[i].statement;
            const ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
            if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) {
                results[i] = nullptr;
                statement.adopt(res);
            } else if (!firstError.isEmpty() || !m_commitError.isEmpty()) {
                statement.m_error = QStringLiteral("The transaction before this read did not commit.");
            } else if (status == PGRES_PIPELINE_ABORTED) {
                statement.m_error = transportError.isEmpty()
                                        ? QStringLiteral("A read before this one in its batch failed.")
                                        : transportError;
            } else if (!res) {
                statement.m_error = transportError.isEmpty() ? PgConnectionError(conn) : transportError;
            } else {
                statement.m_error = PgResultError(res, conn);
                const char *state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
                lostStatements = lostStatements || (state && qstrcmp(state, "26000") == 0);
            }
            continue;
        }
        if (!res && !transportError.isEmpty() && hasCommit && firstError.isEmpty()) {
            // The link broke before the batch's answers came back: whether its COMMIT took effect is
            // not known, which is what the caller of commit() is told.
            m_commitError = transportError;
            break;
        }
        const ExecStatusType status = res ? PQresultStatus(res) : PGRES_FATAL_ERROR;
        const bool ok = status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
        if (!entries[i].statement) {
            if (qstrcmp(entries[i].command, "BEGIN") == 0 && ok)
                m_begun = true;
            // A COMMIT that ran ends the transaction whatever it answered; one cut short by an earlier
            // failure leaves it aborted, for a ROLLBACK.
            if (qstrcmp(entries[i].command, "COMMIT") == 0 && firstError.isEmpty()) {
                m_begun = false;
                if (!ok)
                    m_commitError = PgResultError(res, conn);
                else if (qstrcmp(PQcmdStatus(res), "COMMIT") != 0)
                    m_commitError =
                        QStringLiteral("The database rolled the transaction back instead of committing it.");
                continue;
            }
            if (!ok && firstError.isEmpty())
                firstError = transportError.isEmpty() || res ? PgResultError(res, conn) : transportError;
            continue;
        }
        if (!ok) {
            if (firstError.isEmpty()) {
                TSqlStatement &statement = *entries[i].statement;
                if (const int rows = guardedRows(res); rows >= 0 && statement.m_check) {
                    const TSqlStatement::TRowCheck refuse = std::move(statement.m_check);
                    refuse(rows);
                }
                if (status == PGRES_PIPELINE_ABORTED || !res)
                    firstError = transportError.isEmpty() ? PgConnectionError(conn) : transportError;
                else
                    firstError = PgResultError(res, conn);
                const char *state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
                lostStatements = state && qstrcmp(state, "26000") == 0;
                if (isStalePlan(res)) {
                    PgForgetPrepared(conn, keys[i]);
                    stalePlan = true;
                }
            }
            continue;
        }
        results[i] = nullptr;
        entries[i].statement->adopt(res);
    }
    if (lostStatements || stalePlan) {
        // The server no longer knows the connection's statements (DISCARD ALL, DEALLOCATE ALL), or no longer runs
        // one as it was prepared: they are prepared again. A batch of reads outside a transaction is simply sent
        // again.
        if (lostStatements)
            PgForgetPrepared(conn);
        if (retryLostStatements && !hasCommand && PQtransactionStatus(conn) == PQTRANS_IDLE) {
            for (const Entry &e : entries) {
                e.statement->m_result.reset();
                enqueue(e.statement);
            }
            inProgress.reset();
            return send(false);
        }
    }
    return firstError;
}
