/*
 * Turns a template's bracketed text into a list of literal and reference segments and back, and
 * formats field values for display under an optional mask. parse walks the source character by
 * character, turns "[[" into a literal bracket and hands each bracket's body to parseReference,
 * which tries the variable names first, then SUM and COUNT calls, then a plain alias.Field through
 * ParseFieldReference. source() rebuilds bracketed text from the segments, spelling each reference
 * in its canonical form. FormatValue picks plain text, an amount read by ReadAmount or a date read
 * by readDateTime according to the mask, and keeps a per-thread memo of the last date it
 * formatted.
 */
#include "reporting/ReportText.h"

#include "core/FormatSettingsUnit.h"
#include "core/Money.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>
#include <limits>

// Empty text gives no segments, so isEmpty() holds for literal(""); any other text becomes one
// literal segment and is never scanned for brackets.
TReportText TReportText::literal(const QString &text)
{
    TReportText result;
    if (!text.isEmpty())
        result.m_segments.append(TSegment{text, false, {}});
    return result;
}

namespace {

// True only for a non-empty run of letters, digits and underscores: "a b" and "a.b" fail. Letters
// of any script pass, since QChar::isLetterOrNumber follows Unicode categories.
bool isIdentifier(QStringView text)
{
    if (text.isEmpty())
        return false;
    for (QChar c : text) {
        if (!(c.isLetterOrNumber() || c == u'_'))
            return false;
    }
    return true;
}

// Fills ref from one bracket's body, such as "SUM(o.Total)|#,##0.00". The variable names are tried
// first, then the function form, then alias.Field, so a field can never be called "Page" without
// an alias.
bool parseReference(QString body, TReportReference &ref, QString &error)
{
    // The format is split off at the first "|" before any trimming, so the mask keeps its own
    // spaces, and "Page|" gives hasFormat true with an empty format.
    const qsizetype bar = body.indexOf(u'|');
    if (bar >= 0) {
        ref.format = body.mid(bar + 1);
        ref.hasFormat = true;
        body.truncate(bar);
    }
    body = body.trimmed();
    using K = TReportReference::Kind;
    // Matched case-insensitively after trimming, so "[ page ]" and "[PAGE]" both read as Page.
    static const QList<std::pair<QString, K>> variables = {
        {QStringLiteral("Page"), K::Page},
        {QStringLiteral("TotalPages"), K::TotalPages},
        {QStringLiteral("Line"), K::Line},
        {QStringLiteral("Now"), K::Now},
    };
    for (const auto &[name, kind] : variables) {
        if (body.compare(name, Qt::CaseInsensitive) == 0) {
            ref.kind = kind;
            return true;
        }
    }
    // The name is \w+, spaces may precede "(", and the argument runs to the last ")": "SUM (
    // o.Total )" gives argument "o.Total".
    static const QRegularExpression function(QStringLiteral("^(\\w+)\\s*\\((.*)\\)$"));
    const QRegularExpressionMatch call = function.match(body);
    if (call.hasMatch()) {
        const QString name = call.captured(1);
        const QString argument = call.captured(2).trimmed();
        if (name.compare(QLatin1String("SUM"), Qt::CaseInsensitive) == 0) {
            // The kind is set before the argument is checked, so on false ref is left partly
            // filled.
            ref.kind = K::Sum;
            if (ParseFieldReference(argument, ref))
                return true;
            error = QStringLiteral("SUM needs alias.Field in [%1]").arg(body);
            return false;
        }
        if (name.compare(QLatin1String("COUNT"), Qt::CaseInsensitive) == 0) {
            ref.kind = K::Count;
            // COUNT takes a bare alias: "COUNT(o)" reads, while "COUNT(o.Id)" fails because the
            // dot makes it no identifier.
            if (isIdentifier(argument)) {
                ref.alias = argument;
                return true;
            }
            error = QStringLiteral("COUNT needs a dataset alias in [%1]").arg(body);
            return false;
        }
        error = QStringLiteral("unknown function in [%1]").arg(body);
        return false;
    }
    // Anything that is neither a variable nor a call must be alias.Field; "Order Total" or "o."
    // gives the "unknown reference" error.
    ref.kind = K::Field;
    if (ParseFieldReference(body, ref))
        return true;
    error = QStringLiteral("unknown reference [%1]").arg(body);
    return false;
}

} // namespace

// Splits at the first dot, and dot <= 0 rejects both a missing dot and a leading one. "a.b.c"
// gives field "b.c", which fails isIdentifier, so exactly one dot is accepted. Each side is
// trimmed: " o . Total " gives alias "o" and field "Total". result is written only on success.
bool ParseFieldReference(const QString &text, TReportReference &result)
{
    const QString trimmed = text.trimmed();
    const qsizetype dot = trimmed.indexOf(u'.');
    if (dot <= 0)
        return false;
    const QString alias = trimmed.left(dot).trimmed();
    const QString field = trimmed.mid(dot + 1).trimmed();
    if (!isIdentifier(alias) || !isIdentifier(field))
        return false;
    result.alias = alias;
    result.field = field;
    return true;
}

// result is cleared first; on false it holds the segments read before the failing bracket, and
// error carries the reason.
bool TReportText::parse(const QString &source, TReportText &result, QString &error)
{
    result.m_segments.clear();
    QString literal;
    // Consecutive literal characters accumulate and become one segment only when a reference or
    // the end interrupts them: "Total: [o.Sum]" gives two segments.
    auto flushLiteral = [&] {
        if (!literal.isEmpty())
            result.m_segments.append(TSegment{literal, false, {}});
        literal.clear();
    };
    for (qsizetype i = 0; i < source.size(); ++i) {
        const QChar c = source.at(i);
        if (c != u'[') {
            literal += c;
            continue;
        }
        // "[[" yields one "["; a lone "]" outside a reference needs no escape and stays literal.
        if (i + 1 < source.size() && source.at(i + 1) == u'[') {
            literal += u'[';
            ++i;
            continue;
        }
        // The reference ends at the first "]" after it, so a mask cannot contain "]".
        const qsizetype close = source.indexOf(u']', i + 1);
        if (close < 0) {
            error = QStringLiteral("a \"[\" is not closed (write \"[[\" for the character itself)");
            return false;
        }
        TSegment segment;
        segment.isReference = true;
        // A bad reference fails the whole parse with parseReference's message.
        if (!parseReference(source.mid(i + 1, close - i - 1), segment.reference, error))
            return false;
        // The pending literal is flushed before the reference is appended, so the segments keep
        // the source's order.
        flushLiteral();
        result.m_segments.append(std::move(segment));
        // The loop's ++i then resumes just after the "]".
        i = close;
    }
    flushLiteral();
    return true;
}

// A linear scan: true when any reference segment has this kind, false for an empty text.
bool TReportText::refersTo(TReportReference::Kind kind) const
{
    for (const TSegment &segment : m_segments) {
        if (segment.isReference && segment.reference.kind == kind)
            return true;
    }
    return false;
}

// Inverse of parse: literals get "[" doubled, and references are written in canonical spelling
// with the stored, trimmed alias and field.
QString TReportText::source() const
{
    QString text;
    for (const TSegment &segment : m_segments) {
        if (!segment.isReference) {
            // replace works in place, so the literal is copied first; only "[" needs doubling,
            // since parse never treats a lone "]" as special.
            text += QString(segment.literal).replace(QLatin1String("["), QLatin1String("[["));
            continue;
        }
        const TReportReference &ref = segment.reference;
        QString body;
        switch (ref.kind) {
        case TReportReference::Kind::Field:
            body = ref.alias + u'.' + ref.field;
            break;
        case TReportReference::Kind::Sum:
            body = QStringLiteral("SUM(%1.%2)").arg(ref.alias, ref.field);
            break;
        case TReportReference::Kind::Count:
            body = QStringLiteral("COUNT(%1)").arg(ref.alias);
            break;
        case TReportReference::Kind::Page:
            body = QStringLiteral("Page");
            break;
        case TReportReference::Kind::TotalPages:
            body = QStringLiteral("TotalPages");
            break;
        case TReportReference::Kind::Line:
            body = QStringLiteral("Line");
            break;
        case TReportReference::Kind::Now:
            body = QStringLiteral("Now");
            break;
        }
        // "|" is written whenever hasFormat is set, even with an empty format, so "[Page|]" reads
        // back the same.
        if (ref.hasFormat)
            body += u'|' + ref.format;
        text += u'[' + body + u']';
    }
    return text;
}

namespace ReportFormat {

// "0" or "#" anywhere makes a number mask: "#,##0.00" is one, "dd/MM/yyyy" is not.
bool IsNumberMask(const QString &mask)
{
    return mask.contains(u'0') || mask.contains(u'#');
}

namespace {

// The display used when no mask is given, or when a mask cannot read the value.
QString plainText(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
        // 15 significant digits in 'g' form: 0.1 + 0.2 shows "0.3", and 1e20 shows "1e+20".
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::QDate:
        return FormatSettings::FormatDate(value.toDate());
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        // An invalid date and time shows as empty text.
        if (!dt.isValid())
            return QString();
        // At exactly midnight only the date is shown; otherwise the time follows on a 24-hour
        // clock in the C locale, whatever the system locale.
        if (dt.time() == QTime(0, 0))
            return FormatSettings::FormatDate(dt);
        return FormatSettings::FormatDate(dt) + QLatin1Char(' ') + QLocale::c().toString(dt.time(), u"HH:mm:ss");
    }
    default:
        return value.toString();
    }
}

} // namespace

// Integers count whole units, doubles go through TMoney::fromDouble, and text is parsed; any other
// type reads only if QVariant can convert it to TMoney.
std::optional<TMoney> ReadAmount(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort: {
        // The bounds keep units multiplied by TMoney::Scale within int64, and a value outside them
        // is not an amount.
        const qlonglong units = value.toLongLong();
        if (units > std::numeric_limits<int64_t>::max() / TMoney::Scale ||
            units < std::numeric_limits<int64_t>::min() / TMoney::Scale)
            return std::nullopt;
        return TMoney::fromUnits(units);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // Not an amount (NaN, an infinity, beyond the range): printed as it stands, never as 0.
        const double number = value.toDouble();
        if (!std::isfinite(number) || std::fabs(number) > 9.0e14)
            return std::nullopt;
        return TMoney::fromDouble(number);
    }
    case QMetaType::QString:
    case QMetaType::QByteArray:
        // Text is trimmed before TMoney::parse, so " 12.50 " reads like "12.50".
        return TMoney::parse(value.toString().trimmed());
    default:
        if (value.canConvert<TMoney>())
            return value.value<TMoney>();
        return std::nullopt;
    }
}

namespace {

// A whole number too large for an amount (an order's 64-bit id): its digits, grouped when the mask groups.
std::optional<QString> largeWholeNumber(const QVariant &value, const QString &mask)
{
    // Only 64-bit integers, or text that toLongLong reads, qualify; other types fall through. The
    // sign is removed before grouping and put back afterwards, so it never counts as a digit:
    // -1234567 becomes "1,234,567", then "-1,234,567".
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    if (!ok || (value.typeId() != QMetaType::LongLong && value.typeId() != QMetaType::ULongLong &&
                value.typeId() != QMetaType::QString))
        return std::nullopt;
    QString digits = QString::number(number).remove(u'-');
    // Any "," in the mask turns grouping on; commas are inserted every three digits from the
    // right.
    if (mask.contains(u','))
        for (qsizetype i = digits.size() - 3; i > 0; i -= 3)
            digits.insert(i, u',');
    return number < 0 ? u'-' + digits : digits;
}

// Two dates, or two dates and times that read alike: the same date and time of day in the same kind of zone. (Their
// moments are not compared: finding a local time's moment asks the C library for the zone, which looks at the
// zone's file again each time.)
bool readAlike(const QVariant &a, const QVariant &b)
{
    // FormatValue only compares values of the same type, so a QDate needs only a date comparison.
    if (a.typeId() == QMetaType::QDate)
        return a.toDate() == b.toDate();
    const QDateTime x = a.toDateTime();
    const QDateTime y = b.toDateTime();
    if (x.date() != y.date() || x.time() != y.time() || x.timeSpec() != y.timeSpec())
        return false;
    // Local time and UTC carry no further zone data, so an equal date, time and spec is enough for
    // them.
    switch (x.timeSpec()) {
    case Qt::OffsetFromUTC:
        return x.offsetFromUtc() == y.offsetFromUtc();
    case Qt::TimeZone:
        return x.timeZone() == y.timeZone();
    default:
        return true;
    }
}

// Reads a date or time value, or text as ISO with milliseconds, then "yyyy-MM-dd HH:mm:ss", then a
// bare ISO date at midnight. Any other type gives nullopt, and a QDateTime is returned even when
// invalid.
std::optional<QDateTime> readDateTime(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDateTime:
        return value.toDateTime();
    case QMetaType::QDate:
        return value.toDate().startOfDay();
    case QMetaType::QString: {
        const QString text = value.toString().trimmed();
        QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!dt.isValid())
            dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        if (!dt.isValid()) {
            const QDate date = QDate::fromString(text, Qt::ISODate);
            if (date.isValid())
                dt = date.startOfDay();
        }
        if (dt.isValid())
            return dt;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

QString FormatValue(const QVariant &value, const QString &givenMask)
{
    // Null gives empty text before any mask is looked at.
    if (!value.isValid() || value.isNull())
        return QString();
    if (givenMask.isEmpty())
        return plainText(value);
    // "currency", in any letter case, is replaced by the current currency mask before the number
    // test.
    const QString mask = givenMask.compare(QLatin1String("currency"), Qt::CaseInsensitive) == 0
                             ? FormatSettings::Current().CurrencyFormat
                             : givenMask;
    // Under a number mask the value is tried as an amount, then as a large whole number, then
    // shown plain: text "abc" under "#,##0" shows "abc".
    if (IsNumberMask(mask)) {
        if (const std::optional<TMoney> amount = ReadAmount(value))
            return FormatMoneyMask(*amount, mask);
        if (const std::optional<QString> whole = largeWholeNumber(value, mask))
            return *whole;
        return plainText(value);
    }
    // The rows of a long report come a day at a time: the last date shown is shown again.
    thread_local QVariant lastDate;
    // Kept per thread, so threads laying out reports never share the memo.
    thread_local QString lastMask;
    thread_local QString lastText;
    // (A mask naming the zone, "t", is formatted each time: two zones may share an offset and not a name.)
    const bool isDate =
        (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime) && !mask.contains(u't');
    // A hit needs the same value type, the same mask and a value that reads alike, and returns the
    // earlier text without formatting again; date strings are never memoised.
    if (isDate && value.typeId() == lastDate.typeId() && mask == lastMask && readAlike(value, lastDate))
        return lastText;
    if (const std::optional<QDateTime> dt = readDateTime(value)) {
        // A QDateTime value that is invalid shows as empty text.
        if (!dt->isValid())
            return QString();
        QString qtMask = mask;
        // Only the exact spellings "AM/PM" and "am/pm" are rewritten to Qt's "AP" and "ap".
        qtMask.replace(QLatin1String("AM/PM"), QLatin1String("AP"))
            .replace(QLatin1String("am/pm"), QLatin1String("ap"));
        // The C locale gives month and day names and digits that do not depend on the system
        // locale.
        QString text = QLocale::c().toString(*dt, qtMask);
        if (isDate) {
            lastDate = value;
            lastMask = mask;
            lastText = text;
        }
        return text;
    }
    // A value no mask reads, such as an integer under "dd/MM", is shown as plainText gives it.
    return plainText(value);
}

} // namespace ReportFormat
