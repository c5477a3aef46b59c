/*
 * Turns a TDatabaseParameter into the three things a text-format statement parameter needs: a type
 * OID from PgText, a null flag and the value's text. The static constructors build parameters of
 * fixed field types. `BindSqlParameter` first checks the value, type, capacity, text length and
 * decimal precision, then calls `boundText`, which picks a helper by field type to convert the
 * QVariant, check its range and format it. Every refusal throws EDatabaseError, except over-long
 * text, which throws EDatabaseValueTooLong; each message carries the parameter's name. Null is a
 * valid QVariant holding nullptr (`DbNull`), while an unset, default-constructed QVariant is
 * refused.
 */
#include "core/SqlParameter.h"

#include "core/DatabaseError.h"
#include "core/PgText.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace {

// Lists the types that `boundText` and `oidOf` can handle. ftUnknown and ftBlob fall through to
// false, so `BindSqlParameter` refuses them before any conversion is tried.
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

// ftBoolean is sent as a 2-byte integer, which matches flags stored as SMALLINT 0/1 in the schema
// catalogue. The three decimal-like types all map to numeric. The result 0 is never sent, because
// unsupported types are refused first.
unsigned int oidOf(TFieldType t)
{
    switch (t) {
    case TFieldType::ftSmallint:
    case TFieldType::ftBoolean:
        return PgText::Int2Oid;
    case TFieldType::ftInteger:
        return PgText::Int4Oid;
    case TFieldType::ftLargeint:
        return PgText::Int8Oid;
    case TFieldType::ftFloat:
        return PgText::Float8Oid;
    case TFieldType::ftCurrency:
    case TFieldType::ftBCD:
    case TFieldType::ftFMTBcd:
        return PgText::NumericOid;
    case TFieldType::ftDate:
        return PgText::DateOid;
    case TFieldType::ftTime:
        return PgText::TimeOid;
    case TFieldType::ftDateTime:
        return PgText::TimestampOid;
    case TFieldType::ftWideString:
    case TFieldType::ftWideMemo:
        return PgText::TextOid;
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
    // Counts UTF-16 units but skips low surrogates, so a surrogate pair counts as one character.
    // For example, "a" followed by an emoji is three units but counts as 2 against the capacity.
    qsizetype n = 0;
    for (QChar c : s) {
        if (!c.isLowSurrogate())
            ++n;
    }
    return n;
}

// Every refusal goes through here with a Latin-1 format holding %1 for the parameter's name.
// Because it never returns, the helpers can end on it without a return value.
[[noreturn]] void refuse(const char *format, const QString &name)
{
    throw EDatabaseError(QString::fromLatin1(format).arg(name));
}

// Accepts a bool as 0 or 1, and a double or float only when it is finite and whole. A value below
// 9.2e18 in magnitude can be converted to qint64 without overflow. Any other type goes through
// toLongLong, so text such as "12" is accepted. For example, 3.0 gives "3", 3.5 is refused, and
// 40000 is refused for a smallint because it is above 32767.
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

// A TMoney is used as it is, numbers go through TMoney::fromVariant, and text goes through
// TMoney::parse. Every other type, and text that does not parse, is refused. Null values never
// reach this point, because `BindSqlParameter` does not format them.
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
        // NaN and infinity are refused here, before fromVariant ever sees them.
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
    // ftCurrency always uses TMoney::MaxDecimals, while BCD types use their own scale capped at
    // that maximum.
    const int scale =
        p.DataType == TFieldType::ftCurrency ? TMoney::MaxDecimals : std::min(p.Scale, TMoney::MaxDecimals);
    const TMoney rounded = MulDivMoney(moneyValue(p), 1, 1, scale);
    // The check applies only to ftBCD and ftFMTBcd, and only with fewer than 15 integer digits;
    // wider columns and ftCurrency skip it. For example, decimal(10,2) gives a limit of 10^8, so a
    // whole part of 123456789 throws.
    if (isDecimal(p.DataType) && p.Precision - p.Scale < 15) {
        int64_t limit = 1;
        for (int i = 0; i < p.Precision - p.Scale; ++i)
            limit *= 10;
        // The magnitude of the raw value divided by TMoney::Scale gives the integer part,
        // truncated, so -99999999.99 gives 99999999 and passes for decimal(10,2).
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

// Accepts a QDateTime, a QDate (taken at the start of that day) or ISO text with milliseconds. Any
// other type, or text that does not parse, leaves `dt` invalid and is refused.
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
    // Only years 1 to 9999 fit the fixed four-digit pattern below, so other years go through
    // QDate's own formatting.
    if (d.year() < 1 || d.year() > 9999)
        return d.toString(QStringLiteral("yyyy-MM-dd")).toLatin1();
    // Sixteen bytes hold the ten characters of the date plus the terminator.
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
        // Text that does not convert, and non-finite values, are refused. Writing 17 significant
        // digits is enough to bring the same double back when it is read.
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
        // A QTime is taken directly; any other value goes through `dateTimeValue`, so its time
        // part is the local one. An invalid QTime is refused below.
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
        // Appends a space and HH:MM:SS.mmm, with milliseconds always written as three digits.
        std::snprintf(clock, sizeof clock, " %02d:%02d:%02d.%03d", t.hour(), t.minute(), t.second(), t.msec());
        return text.append(clock);
    }
    case TFieldType::ftWideString:
    case TFieldType::ftWideMemo:
        // Text is sent as UTF-8. Its length has already been checked in characters by
        // `BindSqlParameter`.
        return p.Value.toString().toUtf8();
    case TFieldType::ftUnknown:
    case TFieldType::ftBlob:
        break;
    }
    // Unreachable through `BindSqlParameter`, which refuses these types first; it is kept as the
    // end of the switch.
    refuse("Parameter \"%1\" has an unsupported or undefined type.", p.Name);
}

} // namespace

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
    // Binds as a smallint, and `integerText` turns the bool into 1 or 0.
    return Create(name, TFieldType::ftBoolean, QVariant(value), 0, 0, 0);
}

TDatabaseParameter TDatabaseParameter::Money(const QString &name, TMoney value, int precision, int scale)
{
    // Precision and scale are checked only at bind time: precision 1 to 38, and scale from 0 up to
    // the precision.
    return Create(name, TFieldType::ftBCD, QVariant::fromValue(value), 0, precision, scale);
}

TDatabaseParameter TDatabaseParameter::WideString(const QString &name, const QString &value, int capacity)
{
    // A null QString becomes an empty one, so empty text is sent rather than a database null. The
    // capacity must be positive, or binding refuses it.
    return Create(name, TFieldType::ftWideString, QVariant(value.isNull() ? QStringLiteral("") : value), capacity, 0,
                  0);
}

TDatabaseParameter TDatabaseParameter::WideMemo(const QString &name, const QString &value)
{
    // The size is 0, so no length limit is checked at bind time.
    return Create(name, TFieldType::ftWideMemo, QVariant(value.isNull() ? QStringLiteral("") : value), 0, 0, 0);
}

TDatabaseParameter TDatabaseParameter::DateTime(const QString &name, const QDateTime &value)
{
    // An invalid QDateTime binds as a database null instead of being refused.
    return Create(name, TFieldType::ftDateTime, value.isValid() ? QVariant(value) : DbNull(), 0, 0, 0);
}

TDatabaseParameter TDatabaseParameter::Date(const QString &name, const QDate &value)
{
    return Create(name, TFieldType::ftDate, value.isValid() ? QVariant(value) : DbNull(), 0, 0, 0);
}

TDatabaseParameter TDatabaseParameter::Null(const QString &name, TFieldType dataType, int size, int precision,
                                            int scale)
{
    // The type is kept, so the correct OID is still sent alongside the null.
    return Create(name, dataType, DbNull(), size, precision, scale);
}

QVariant DbNull()
{
    // This QVariant is valid but null, so it passes the first check in `BindSqlParameter` and sets
    // the null flag there.
    return QVariant::fromValue(nullptr);
}

TBoundSqlParameter BindSqlParameter(const TDatabaseParameter &p)
{
    // Only an unset QVariant fails here; a `DbNull` passes on to the null flag.
    if (!p.Value.isValid())
        refuse("Parameter \"%1\" has no assigned value.", p.Name);
    if (!isSupported(p.DataType))
        refuse("Parameter \"%1\" has an unsupported or undefined type.", p.Name);
    if (p.Size < 0)
        refuse("Parameter \"%1\" has an invalid size.", p.Name);
    // Every ftWideString parameter must have a positive capacity. ftWideMemo alone may leave its
    // size at 0.
    if (p.DataType == TFieldType::ftWideString && p.Size <= 0)
        refuse("Parameter \"%1\" requires an explicit text capacity.", p.Name);
    const bool isNullValue = p.Value.isNull();
    // Runs before any formatting, and only for non-null text with a positive capacity.
    if (isText(p.DataType) && !isNullValue && p.Size > 0 && characterCount(p.Value.toString()) > p.Size) {
        throw EDatabaseValueTooLong(
            QStringLiteral("The value for \"%1\" exceeds its %2-character capacity.").arg(p.Name).arg(p.Size));
    }
    // Checked before `boundText`, so `decimalText` can rely on a sane precision and scale.
    if (isDecimal(p.DataType) && (p.Precision < 1 || p.Precision > 38 || p.Scale < 0 || p.Scale > p.Precision))
        refuse("Parameter \"%1\" requires valid decimal precision and scale.", p.Name);
    // For a null value, empty text is sent and `boundText` is never called, so a null of any
    // supported type binds without conversion.
    return {oidOf(p.DataType), isNullValue, isNullValue ? QByteArray() : boundText(p)};
}
