/*
 * Reads JSON replies defensively and converts their members into Qt values with lenient fallbacks.
 * ParseJson first runs a SAX pass that builds nothing, through ShapeCheck and TJsonShapeGuard,
 * which cap depth, member counts and lookup cost; only then does it build the document. A refusal
 * becomes a readable reason for InvalidReplyText. Members are found through JsonFind and
 * findValue, and the Get* readers accept typed numbers or text, returning the caller's default
 * when conversion fails. ExtractApiErrorMessage and ErrorsToText turn error bodies into display
 * text.
 */
#include "api/CorvaneJsonSafe.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>
#include <cmath>
#include <limits>

namespace {

// Only ASCII A–Z are folded, byte by byte, so non-ASCII UTF-8 names must match exactly; names of
// different lengths never match.
bool asciiEqualsIgnoringCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        unsigned char x = static_cast<unsigned char>(a[i]);
        unsigned char y = static_cast<unsigned char>(b[i]);
        if (x >= 'A' && x <= 'Z')
            x = static_cast<unsigned char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<unsigned char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

// Present and not JSON null.
const TJson *findValue(const TJson *obj, std::string_view name)
{
    const TJson *v = JsonFind(obj, name);
    return v && !v->is_null() ? v : nullptr;
}

// Blanks and no-break spaces go; with both marks the commas are thousands marks, a lone comma is
// the decimal mark.
QString normaliseNumberText(const QString &text)
{
    QString s = text.trimmed();
    s.remove(QLatin1Char(' '));
    s.remove(QChar(0x00A0));
    // Examples: "1,234.50" becomes "1234.50", "12,5" becomes "12.5" and "1,234" becomes "1.234".
    // Several commas with no dot all become dots, which the later number parse rejects.
    const bool hasDot = s.contains(QLatin1Char('.'));
    const bool hasComma = s.contains(QLatin1Char(','));
    if (hasDot && hasComma)
        s.remove(QLatin1Char(','));
    else if (hasComma)
        s.replace(QLatin1Char(','), QLatin1Char('.'));
    return s;
}

std::optional<qint64> truncateToInt64(double v)
{
    // 2^63 is exact as a double; anything at or beyond it has no int64 value.
    constexpr double limit = 9223372036854775808.0;
    // -2^63 itself is kept since it fits. The value is cut toward zero, so 3.9 gives 3 and -3.9
    // gives -3, while NaN and infinities give nothing.
    if (!std::isfinite(v) || v >= limit || v < -limit)
        return std::nullopt;
    return static_cast<qint64>(std::trunc(v));
}

// Plain decimal text of a double for money: no exponent, no trailing zeros after the point.
QString plainDecimal(double v)
{
    // Six fraction digits are kept, so 1.5e3 gives "1500" and 1e-7 prints as "0.000000", which is
    // trimmed to "0".
    QString s = QString::number(v, 'f', 6);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    // A tiny negative value rounds to "-0.000000" and is trimmed to "-0", which is shown as "0".
    return s == QLatin1String("-0") ? QStringLiteral("0") : s;
}

QDateTime utcFromFields(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::UTC);
}

std::optional<QDateTime> parseIso8601(const QString &text)
{
    // Accepts a date alone or a date with hh:mm, with optional seconds and a fraction after a dot
    // or comma. An offset may follow as Z, ±hh, ±hhmm or ±hh:mm.
    static const QRegularExpression re(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[T ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    if (!date.isValid())
        return std::nullopt;
    int msec = 0;
    if (m.hasCaptured(7)) {
        // The fraction is padded or cut to three digits: ".5" gives 500 ms and ".123456" gives 123
        // ms.
        const QString fraction = (m.captured(7) + QStringLiteral("000")).left(3);
        msec = fraction.toInt();
    }
    // A date without a time is midnight; QTime rejects values such as hour 24 or minute 60.
    QTime time(0, 0);
    if (m.hasCaptured(4)) {
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.hasCaptured(6) ? m.captured(6).toInt() : 0, msec);
        if (!time.isValid())
            return std::nullopt;
    }
    // The fields are read as UTC and then the offset is subtracted, so "10:00+02:00" becomes 08:00
    // UTC; text with no offset is taken as UTC already.
    QDateTime result = utcFromFields(date, time);
    const QString zone = m.captured(8);
    if (!zone.isEmpty() && zone.compare(QLatin1String("Z"), Qt::CaseInsensitive) != 0) {
        const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        QString digits = zone.mid(1);
        digits.remove(QLatin1Char(':'));
        const int hours = digits.left(2).toInt();
        const int minutes = digits.size() > 2 ? digits.mid(2).toInt() : 0;
        // Offsets up to 23:59 in either direction are accepted.
        if (hours > 23 || minutes > 59)
            return std::nullopt;
        result = result.addSecs(-sign * (hours * 3600 + minutes * 60));
    }
    return result;
}

// "MM/dd/yyyy" first (the invariant order), then the terminal's own "dd/MM/yyyy"; a time may follow.
std::optional<QDateTime> parseSlashDate(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral(R"(^(\d{1,2})/(\d{1,2})/(\d{4})(?:\s+(\d{1,2}):(\d{2})(?::(\d{2}))?)?$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    QTime time(0, 0);
    if (m.hasCaptured(4)) {
        time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.hasCaptured(6) ? m.captured(6).toInt() : 0);
        if (!time.isValid())
            return std::nullopt;
    }
    const int first = m.captured(1).toInt();
    const int second = m.captured(2).toInt();
    const int year = m.captured(3).toInt();
    // Example: "03/04/…" is month 3, day 4. "13/05/…" fails as month 13 and is retried as day 13
    // of month 5. A text invalid in both orders, such as one with a first field of 0, gives
    // nothing.
    QDate date(year, first, second);
    if (!date.isValid())
        date = QDate(year, second, first);
    if (!date.isValid())
        return std::nullopt;
    // The result has no offset and is labelled UTC, like the ISO form.
    return utcFromFields(date, time);
}

} // namespace

const TJson *JsonFind(const TJson *Obj, std::string_view Name)
{
    // A null or non-object value yields null, so a lookup on a missing parent also gives null.
    if (!Obj || !Obj->is_object())
        return nullptr;
    const auto exact = Obj->find(std::string(Name));
    if (exact != Obj->end())
        return &exact.value();
    // An exact key wins; otherwise the first key, in iteration order, that differs only in ASCII
    // case is taken.
    for (auto it = Obj->begin(); it != Obj->end(); ++it) {
        if (asciiEqualsIgnoringCase(it.key(), Name))
            return &it.value();
    }
    return nullptr;
}

QString ExtractApiErrorMessage(const QString &Body)
{
    using namespace CorvaneJsonSafe;
    // A blank body gives empty text, which FriendlyApiError reads as nothing extracted. Bodies
    // that are not JSON, not an object, or refused by the shape check are returned whole.
    if (Body.trimmed().isEmpty())
        return QString();
    const std::optional<TJson> parsed = ParseJson(Body);
    if (!parsed || !parsed->is_object())
        return Body;
    const QString detail = GetStr(*parsed, "detail");
    const QString title = GetStr(*parsed, "title");
    // Priority: an errors member (under the title, or under a "Validation Error:" heading), then
    // detail, title, message and finally the raw body. Example:
    // {"title":"Bad","errors":{"Name":["Required"]}} gives "Bad", a blank line, then "Name:
    // Required".
    const QString errors = ErrorsToText(JsonFind(*parsed, "errors"));
    if (!errors.isEmpty()) {
        if (!title.isEmpty())
            return title + QStringLiteral("\r\n\r\n") + errors;
        return QStringLiteral("Validation Error:\r\n") + errors;
    }
    if (!detail.isEmpty())
        return detail;
    if (!title.isEmpty())
        return title;
    const QString message = GetStr(*parsed, "message");
    if (!message.isEmpty())
        return message;
    return Body;
}

namespace CorvaneJsonSafe {

bool TJsonShapeGuard::open()
{
    // Every object or array pushes one count, so the stack size is the current depth; the limit is
    // checked before pushing.
    if (int(m_members.size()) >= MaxNestingDepth) {
        m_passed = Limit::Depth;
        return false;
    }
    m_members.push_back(0);
    return true;
}

void TJsonShapeGuard::close()
{
    if (!m_members.empty())
        m_members.pop_back();
}

bool TJsonShapeGuard::key()
{
    // A key with no open container is refused without recording which limit it hit.
    if (m_members.empty())
        return false;
    // Building the object, this key is looked for among the members before it.
    m_memberWalks += m_members.back();
    // The lookup cost grows as 0+1+…+(n−1), so an object of 4 members adds 6 walks, and a few very
    // large objects can pass the walk limit before the document-wide member count.
    if (++m_members.back() > MaxMembersPerObject) {
        m_passed = Limit::ObjectMembers;
        return false;
    }
    if (++m_totalMembers > MaxMembersPerDocument) {
        m_passed = Limit::DocumentMembers;
        return false;
    }
    if (m_memberWalks > MaxMemberWalksPerDocument) {
        m_passed = Limit::MemberWalks;
        return false;
    }
    return true;
}

QString TJsonShapeGuard::refusal() const
{
    // m_passed holds the limit that stopped the pass; ObjectMembers and None share the per-object
    // wording below.
    switch (m_passed) {
    case Limit::Depth:
        return QStringLiteral("JSON nested deeper than %1 levels").arg(MaxNestingDepth);
    case Limit::DocumentMembers:
        return QStringLiteral("a JSON reply with more than %1 members in all")
            .arg(QLocale(QLocale::English).toString(MaxMembersPerDocument));
    case Limit::MemberWalks:
        return QStringLiteral("a JSON reply whose objects are too large together to be read in time (more than "
                              "%1 member lookups to build them)")
            .arg(QLocale(QLocale::English).toString(MaxMemberWalksPerDocument));
    case Limit::ObjectMembers:
    case Limit::None:
        break;
    }
    return QStringLiteral("a JSON object with more than %1 members").arg(MaxMembersPerObject);
}

QString InvalidReplyText(const QString &why)
{
    const QString invalid = QStringLiteral("Invalid JSON response");
    // Example: the reason "JSON nested deeper than N levels" gives "Invalid JSON response: JSON
    // nested deeper than N levels."; an empty or NotJsonText reason gives the bare text.
    return why.isEmpty() || why == NotJsonText ? invalid : invalid + QStringLiteral(": ") + why + QLatin1Char('.');
}

namespace {

// One pass that builds nothing: the shape is checked before the document is built.
class ShapeCheck
{
public:
    // Scalars are always accepted; only containers and keys reach the guard, and any false return
    // stops sax_parse.
    bool null() { return true; }
    bool boolean(bool) { return true; }
    bool number_integer(TJson::number_integer_t) { return true; }
    bool number_unsigned(TJson::number_unsigned_t) { return true; }
    bool number_float(TJson::number_float_t, const TJson::string_t &) { return true; }
    bool string(TJson::string_t &) { return true; }
    bool binary(TJson::binary_t &) { return true; }
    bool start_object(std::size_t) { return limitPassed(m_guard.open()); }
    bool key(TJson::string_t &) { return limitPassed(m_guard.key()); }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return limitPassed(m_guard.open()); }
    bool end_array() { return close(); }
    // A syntax error stops the pass without setting m_refused, so ParseJson reports NotJsonText
    // rather than a limit.
    bool parse_error(std::size_t, const std::string &, const TJson::exception &) { return false; }

    bool refused() const { return m_refused; }
    QString refusal() const { return m_guard.refusal(); }

private:
    bool limitPassed(bool ok)
    {
        // Once any limit fails, the refusal stays recorded.
        m_refused = m_refused || !ok;
        return ok;
    }
    bool close()
    {
        m_guard.close();
        return true;
    }

    TJsonShapeGuard m_guard;
    bool m_refused = false;
};

} // namespace

std::optional<TJson> ParseJson(const QByteArray &utf8, QString *why)
{
    ShapeCheck check;
    // The guarded pass runs first, so a body that is too large or too deep is refused before any
    // memory goes into building it; the input is then parsed a second time.
    if (!TJson::sax_parse(utf8.constBegin(), utf8.constEnd(), &check)) {
        if (why)
            *why = check.refused() ? check.refusal() : NotJsonText;
        return std::nullopt;
    }
    // Exceptions are turned off, so a failure returns a discarded value instead of throwing.
    TJson parsed = TJson::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
    if (parsed.is_discarded()) {
        if (why)
            *why = NotJsonText;
        return std::nullopt;
    }
    return parsed;
}

std::optional<TJson> ParseJson(const QString &text, QString *why)
{
    return ParseJson(text.toUtf8(), why);
}

QString MemberText(const TJson &value)
{
    switch (value.type()) {
    case TJson::value_t::string:
        // Floats use dump(), the serializer's own text, which may contain an exponent; null,
        // objects and arrays give empty text.
        return QString::fromStdString(value.get_ref<const std::string &>());
    case TJson::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
    case TJson::value_t::number_integer:
        return QString::number(value.get<qint64>());
    case TJson::value_t::number_unsigned:
        return QString::number(value.get<quint64>());
    case TJson::value_t::number_float:
        return QString::fromStdString(value.dump());
    default:
        return QString();
    }
}

std::optional<double> ParseFloatText(const QString &text)
{
    const QString s = normaliseNumberText(text);
    if (s.isEmpty())
        return std::nullopt;
    bool ok = false;
    // The C locale reads only a dot as the decimal mark, which normaliseNumberText ensures, so "1
    // 234,5" reads as 1234.5.
    const double v = QLocale::c().toDouble(s, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

std::optional<qint64> ParseIntegerText(const QString &text)
{
    const QString s = text.trimmed();
    bool ok = false;
    // Whole-number text is read exactly first, so large values keep every digit; otherwise "12.9"
    // becomes 12 and "1,5" becomes 1.
    const qint64 v = s.toLongLong(&ok, 10);
    if (ok)
        return v;
    if (const std::optional<double> d = ParseFloatText(s))
        return truncateToInt64(*d);
    return std::nullopt;
}

QString GetStr(const TJson *Obj, std::string_view Name, const QString &Default)
{
    const TJson *v = findValue(Obj, Name);
    return v ? MemberText(*v) : Default;
}

qint64 GetInt64(const TJson *Obj, std::string_view Name, qint64 Default)
{
    const TJson *v = findValue(Obj, Name);
    if (!v)
        return Default;
    switch (v->type()) {
    case TJson::value_t::number_integer:
        return v->get<qint64>();
    case TJson::value_t::number_unsigned: {
        const quint64 u = v->get<quint64>();
        // Unsigned values above the int64 maximum give Default rather than wrapping.
        return u <= quint64(std::numeric_limits<qint64>::max()) ? qint64(u) : Default;
    }
    case TJson::value_t::number_float:
        return truncateToInt64(v->get<double>()).value_or(Default);
    default:
        // Strings and booleans go through their text, so "42" gives 42 and true gives Default.
        return ParseIntegerText(MemberText(*v)).value_or(Default);
    }
}

int GetInt(const TJson *Obj, std::string_view Name, int Default)
{
    // A sentinel cannot tell "missing" from a real value, so the lookup is repeated here.
    if (!findValue(Obj, Name))
        return Default;
    // The fallback INT_MAX+1 is not an int value, so any conversion failure inside GetInt64 lands
    // outside the int range and ends at Default, like a real out-of-range number.
    const qint64 wide = GetInt64(Obj, Name, qint64(std::numeric_limits<int>::max()) + 1);
    if (wide < std::numeric_limits<int>::min() || wide > std::numeric_limits<int>::max())
        return Default;
    return int(wide);
}

bool GetBool(const TJson *Obj, std::string_view Name, bool Default)
{
    const TJson *v = findValue(Obj, Name);
    if (!v)
        return Default;
    if (v->is_boolean())
        return v->get<bool>();
    // Numbers count only through their text: 1 and 0 match, but 1.0 or 2 give Default.
    const QString word = MemberText(*v).trimmed().toLower();
    if (word == QLatin1String("true") || word == QLatin1String("t") || word == QLatin1String("1") ||
        word == QLatin1String("yes"))
        return true;
    if (word == QLatin1String("false") || word == QLatin1String("f") || word == QLatin1String("0") ||
        word == QLatin1String("no"))
        return false;
    return Default;
}

double GetFloat(const TJson *Obj, std::string_view Name, double Default)
{
    const TJson *v = findValue(Obj, Name);
    if (!v)
        return Default;
    // Any JSON number converts directly; a boolean goes through the text "true" or "false", which
    // fails to parse and gives Default.
    if (v->is_number())
        return v->get<double>();
    return ParseFloatText(MemberText(*v)).value_or(Default);
}

QString GetDecimalText(const TJson *Obj, std::string_view Name, const QString &Default)
{
    const TJson *v = findValue(Obj, Name);
    if (!v)
        return Default;
    if (v->is_number_integer())
        return MemberText(*v);
    if (v->is_number_float()) {
        const QString text = MemberText(*v);
        // Serializer text is kept unless it has an exponent, which is rewritten in six-place plain
        // form: 1e+20 becomes "100000000000000000000".
        return text.contains(QLatin1Char('e'), Qt::CaseInsensitive) ? plainDecimal(v->get<double>()) : text;
    }
    if (!v->is_string())
        return Default;
    QString s = normaliseNumberText(MemberText(*v));
    // Plain digits with an optional sign and one point keep the digits as sent, minus a leading
    // plus, so "+12.50" gives "12.50". Other forms such as "1.2e3" are parsed and rewritten,
    // giving "1200".
    static const QRegularExpression plain(QStringLiteral(R"(^[+-]?(\d+(\.\d*)?|\.\d+)$)"));
    if (plain.match(s).hasMatch()) {
        if (s.startsWith(QLatin1Char('+')))
            s.remove(0, 1);
        return s;
    }
    if (const std::optional<double> d = ParseFloatText(s))
        return plainDecimal(*d);
    return Default;
}

QDateTime GetDateTime(const TJson *Obj, std::string_view Name, const QDateTime &Default)
{
    const TJson *v = findValue(Obj, Name);
    if (!v)
        return Default;
    const QString text = MemberText(*v).trimmed();
    if (text.isEmpty())
        return Default;
    if (const std::optional<QDateTime> iso = parseIso8601(text))
        return *iso;
    // Numbers, whether JSON numbers or digit text, count as epoch time; a float such as 1.5 is cut
    // to 1.
    if (const std::optional<qint64> n = ParseIntegerText(text)) {
        // Example: 86400 is taken as seconds and becomes 86,400,000 ms, one day after the epoch;
        // values from 10^12 up are already milliseconds.
        constexpr qint64 millisecondsFrom = 1000000000000LL;
        // Any value below the mark counts as seconds, a large negative one too: multiplied only when the
        // product fits.
        qint64 ms = *n;
        if (*n < millisecondsFrom && __builtin_mul_overflow(*n, qint64(1000), &ms))
            return Default;
        const QDateTime dt = QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
        return dt.isValid() ? dt : Default;
    }
    // Slash dates are tried last, after the ISO form and epoch numbers.
    if (const std::optional<QDateTime> slash = parseSlashDate(text))
        return *slash;
    return Default;
}

const TJson *FirstObjectOfArray(const TJson *Value)
{
    // Only the first element is checked; later elements may be of any kind.
    if (!Value || !Value->is_array() || Value->empty() || !Value->front().is_object())
        return nullptr;
    return &Value->front();
}

QString ErrorsToText(const TJson *Value)
{
    QStringList lines;
    if (Value && Value->is_object()) {
        for (auto it = Value->begin(); it != Value->end(); ++it) {
            QString text;
            // An array member joins its element texts with commas, and a member whose text is
            // empty is left out. In a top-level array every element gives a line, even an empty
            // one.
            if (it.value().is_array()) {
                QStringList parts;
                for (const TJson &element : it.value())
                    parts << MemberText(element);
                text = parts.join(QStringLiteral(", "));
            } else {
                text = MemberText(it.value());
            }
            if (!text.isEmpty())
                lines << QStringLiteral("%1: %2").arg(QString::fromStdString(it.key()), text);
        }
    } else if (Value && Value->is_array()) {
        for (const TJson &element : *Value)
            lines << MemberText(element);
    }
    QString result;
    // Every line ends with CRLF, the last one too; with no lines the result is empty, which
    // ExtractApiErrorMessage treats as no errors.
    for (const QString &line : lines)
        result += line + QStringLiteral("\r\n");
    return result;
}

} // namespace CorvaneJsonSafe
