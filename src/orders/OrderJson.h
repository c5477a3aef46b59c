// The order JSON helpers: the exact JSON writer of the engine's documents and the readers of stored ones.
#pragma once

#include "core/Money.h"

#include <QString>
#include <QStringView>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

// Writes the JSON text of the order documents: members in the order they are written, no blanks, every
// character below 32 or above 127 escaped as \uXXXX (UTF-16 units), and numbers with exactly the text
// the caller gives ("12.500"), which no general JSON library lets us fix.
class TOrderJsonWriter
{
public:
    TOrderJsonWriter &beginObject();
    TOrderJsonWriter &endObject();
    TOrderJsonWriter &beginArray();
    TOrderJsonWriter &endArray();
    TOrderJsonWriter &key(QStringView name);

    TOrderJsonWriter &string(QStringView value);
    TOrderJsonWriter &null();
    TOrderJsonWriter &boolean(bool value);
    TOrderJsonWriter &integer(qint64 value);
    // A number whose text is already decided, e.g. an amount with the currency's decimals.
    TOrderJsonWriter &number(QStringView exactText);
    // Any value read from a document, written back with the rules above; floating-point numbers in
    // their shortest exact form (see JsonNumberText).
    TOrderJsonWriter &value(const nlohmann::ordered_json &json);

    const QString &text() const { return m_text; }

private:
    void beforeValue();

    QString m_text;
    std::vector<bool> m_hasMember; // per open container: a value was already written
    bool m_afterKey = false;
};

// A JSON string literal with its quotes, escaped as TOrderJsonWriter does.
QString JsonQuoted(QStringView value);
// The shortest text that reads back as the same double; whole values without a fraction ("2").
QString JsonNumberText(double value);

// Parses a document; a text that is not JSON gives a discarded value (is_discarded()).
nlohmann::ordered_json ParseOrderJson(const QString &text);

// Tolerant readers of a member of a JSON object: a member that is missing or of another type gives
// the empty text or zero. Numbers may also arrive as numeric text.
QString JsonText(const nlohmann::ordered_json &object, const char *member);
TMoney JsonMoney(const nlohmann::ordered_json &object, const char *member);
TPercentage JsonPercentage(const nlohmann::ordered_json &object, const char *member);
// A member that is there but is no number the two readers above take (null, an empty or other text, a number beyond
// a double): the member as it stands, for a message. None when it is missing or a number.
std::optional<QString> JsonNumberProblem(const nlohmann::ordered_json &object, const char *member);
// True when the member's text (a JSON true, or a string) equals "true" in any letter case.
bool JsonTextIsTrue(const nlohmann::ordered_json &object, const char *member);
// The name an extra fee of an order's fee list is shown under: its primary-language name, else its second-language
// one, else "Fee".
QString ExtraFeeName(const nlohmann::ordered_json &fee);
// A count of at least 1: missing, non-numeric and values below 1 give 1; fractions are cut off.
int JsonQuantity(const nlohmann::ordered_json &object, const char *member);
// A whole number given as a JSON number or as numeric text.
std::optional<qint64> JsonInt64(const nlohmann::ordered_json &value);
