/*
 * Writes the order documents' JSON text by hand and reads members of parsed documents without
 * throwing. TOrderJsonWriter appends to one QString, and every value or key call first runs
 * beforeValue. beforeValue places commas from a stack holding one flag per open container, plus an
 * after-key flag. So callers must pair each begin with its end and, inside objects, alternate key
 * and value. value() replays a parsed nlohmann document through the same calls. The readers all
 * look members up through member(), so a missing member or a non-object gives an empty or default
 * result.
 */
#include "orders/OrderJson.h"

#include <QLocale>
#include <cmath>

QString JsonQuoted(QStringView value)
{
    QString out;
    out.reserve(value.size() + 2);
    out += u'"';
    for (QChar c : value) {
        const char16_t u = c.unicode();
        if (u == u'"') {
            out += QLatin1String("\\\"");
        } else if (u == u'\\') {
            out += QLatin1String("\\\\");
        } else if (u < 32 || u > 127) {
            out += QLatin1String("\\u") + QStringLiteral("%1").arg(uint(u), 4, 16, QLatin1Char('0')).toUpper();
        } else {
            out += c;
        }
    }
    out += u'"';
    return out;
}

QString JsonNumberText(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    if (value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', QLocale::FloatingPointShortest);
}

nlohmann::ordered_json ParseOrderJson(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    // The last argument turns exceptions off, which is what makes a parse failure give the
    // discarded value instead of a throw.
    return nlohmann::ordered_json::parse(utf8.cbegin(), utf8.cend(), nullptr, false);
}

// Right after key() the comma was already placed before the key, so only the flag is cleared.
// Otherwise, inside a container, a comma goes in when that container already has a member, and at
// top level (empty stack) nothing is added. For example, beginObject, key a, integer 1, key b
// gives {"a":1,"b":
void TOrderJsonWriter::beforeValue()
{
    if (m_afterKey) {
        m_afterKey = false;
        return;
    }
    if (!m_hasMember.empty()) {
        if (m_hasMember.back())
            m_text += u',';
        m_hasMember.back() = true;
    }
}

TOrderJsonWriter &TOrderJsonWriter::beginObject()
{
    beforeValue();
    m_text += u'{';
    m_hasMember.push_back(false);
    return *this;
}

// Pops without checking, so it must match an earlier beginObject; a closing brace never takes a
// comma.
TOrderJsonWriter &TOrderJsonWriter::endObject()
{
    m_hasMember.pop_back();
    m_text += u'}';
    return *this;
}

TOrderJsonWriter &TOrderJsonWriter::beginArray()
{
    beforeValue();
    m_text += u'[';
    m_hasMember.push_back(false);
    return *this;
}

TOrderJsonWriter &TOrderJsonWriter::endArray()
{
    m_hasMember.pop_back();
    m_text += u']';
    return *this;
}

TOrderJsonWriter &TOrderJsonWriter::key(QStringView name)
{
    beforeValue();
    m_text += JsonQuoted(name);
    m_text += u':';
    m_afterKey = true;
    return *this;
}

TOrderJsonWriter &TOrderJsonWriter::string(QStringView value)
{
    beforeValue();
    m_text += JsonQuoted(value);
    return *this;
}

TOrderJsonWriter &TOrderJsonWriter::null()
{
    beforeValue();
    m_text += QLatin1String("null");
    return *this;
}

TOrderJsonWriter &TOrderJsonWriter::boolean(bool value)
{
    beforeValue();
    m_text += value ? QLatin1String("true") : QLatin1String("false");
    return *this;
}

TOrderJsonWriter &TOrderJsonWriter::integer(qint64 value)
{
    beforeValue();
    m_text += QString::number(value);
    return *this;
}

TOrderJsonWriter &TOrderJsonWriter::number(QStringView exactText)
{
    beforeValue();
    m_text += exactText;
    return *this;
}

// Objects keep their member order because ordered_json keeps it. Unsigned values are written
// directly, since integer() takes a qint64 and a value above its maximum would not fit. Null,
// binary and discarded values all end as null.
TOrderJsonWriter &TOrderJsonWriter::value(const nlohmann::ordered_json &json)
{
    using value_t = nlohmann::ordered_json::value_t;
    switch (json.type()) {
    case value_t::object:
        beginObject();
        for (auto it = json.begin(); it != json.end(); ++it) {
            key(QString::fromStdString(it.key()));
            value(it.value());
        }
        return endObject();
    case value_t::array:
        beginArray();
        for (const auto &element : json)
            value(element);
        return endArray();
    case value_t::string:
        return string(QString::fromStdString(json.get<std::string>()));
    case value_t::boolean:
        return boolean(json.get<bool>());
    case value_t::number_integer:
        return integer(json.get<std::int64_t>());
    case value_t::number_unsigned:
        beforeValue();
        m_text += QString::number(json.get<std::uint64_t>());
        return *this;
    case value_t::number_float:
        return number(JsonNumberText(json.get<double>()));
    case value_t::null:
    case value_t::binary:
    case value_t::discarded:
        break;
    }
    return null();
}

namespace {

const nlohmann::ordered_json *member(const nlohmann::ordered_json &object, const char *name)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

// Text is trimmed and must read entirely as a finite double: " 3.5 " gives 3.5, while "abc" gives
// none.
std::optional<double> numberOf(const nlohmann::ordered_json &v)
{
    if (v.is_number())
        return v.get<double>();
    if (v.is_string()) {
        bool ok = false;
        const double d = QString::fromStdString(v.get<std::string>()).trimmed().toDouble(&ok);
        if (ok && std::isfinite(d))
            return d;
    }
    return std::nullopt;
}

} // namespace

QString JsonText(const nlohmann::ordered_json &object, const char *name)
{
    const auto *v = member(object, name);
    return v && v->is_string() ? QString::fromStdString(v->get<std::string>()) : QString();
}

QString ExtraFeeName(const nlohmann::ordered_json &fee)
{
    QString name = JsonText(fee, "feeNamePL");
    if (name.isEmpty())
        name = JsonText(fee, "feeNameSL");
    if (name.isEmpty())
        name = QStringLiteral("Fee");
    return name;
}

// Integers go to fromUnits and text to TMoney::parse; other numbers go through numberOf to
// fromDouble. Text that does not parse gives zero rather than being retried as a double.
TMoney JsonMoney(const nlohmann::ordered_json &object, const char *name)
{
    const auto *v = member(object, name);
    if (!v)
        return {};
    if (v->is_number_integer())
        return TMoney::fromUnits(v->get<std::int64_t>());
    if (v->is_string())
        return TMoney::parse(QString::fromStdString(v->get<std::string>())).value_or(TMoney());
    const auto d = numberOf(*v);
    return d ? TMoney::fromDouble(*d) : TMoney();
}

TPercentage JsonPercentage(const nlohmann::ordered_json &object, const char *name)
{
    const auto *v = member(object, name);
    if (!v)
        return {};
    if (v->is_number_integer())
        return TPercentage::fromUnits(v->get<std::int64_t>());
    if (v->is_string())
        return TPercentage::parse(QString::fromStdString(v->get<std::string>())).value_or(TPercentage());
    const auto d = numberOf(*v);
    return d ? TPercentage::fromDouble(*d) : TPercentage();
}

std::optional<QString> JsonNumberProblem(const nlohmann::ordered_json &object, const char *name)
{
    const auto *v = member(object, name);
    if (!v)
        return std::nullopt;
    if (v->is_number_integer() || v->is_number_unsigned())
        return std::nullopt;
    if (v->is_number_float()) {
        if (std::isfinite(v->get<double>()))
            return std::nullopt;
        return QString::fromStdString(v->dump());
    }
    if (v->is_string()) {
        const QString text = QString::fromStdString(v->get<std::string>());
        if (TMoney::parse(text) || TPercentage::parse(text))
            return std::nullopt;
        return JsonQuoted(text);
    }
    // null, true, an object, an array.
    return QString::fromStdString(v->dump());
}

bool JsonTextIsTrue(const nlohmann::ordered_json &object, const char *name)
{
    const auto *v = member(object, name);
    if (!v)
        return false;
    if (v->is_boolean())
        return v->get<bool>();
    return v->is_string() &&
           QString::fromStdString(v->get<std::string>()).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

// Values above 1e9 also give 1, which keeps the int cast in range: 2.7 gives 2, 0.5 gives 1 and
// "3" gives 3.
int JsonQuantity(const nlohmann::ordered_json &object, const char *name)
{
    const auto *v = member(object, name);
    const auto d = v ? numberOf(*v) : std::nullopt;
    if (!d || *d < 1 || *d > 1e9)
        return 1;
    return int(std::trunc(*d));
}

// A float counts only when it is whole and under 9e18 in magnitude, which keeps the cast within
// qint64: 4.0 gives 4 and 4.5 gives none. Text is trimmed and must be a whole decimal.
std::optional<qint64> JsonInt64(const nlohmann::ordered_json &value)
{
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9e18)
            return qint64(d);
        return std::nullopt;
    }
    if (value.is_string()) {
        bool ok = false;
        const qint64 n = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        if (ok)
            return n;
    }
    return std::nullopt;
}
