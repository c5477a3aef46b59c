// libFuzzer target: the tolerant JSON readers and the reference download's row reader, fed any bytes.
// Every reader runs on every member it finds, under the member's own name and under the same name in
// another letter case (the case-insensitive fallback).

#include "api/CorvaneJsonSafe.h"
#include "api/ReferenceTableSync.h"

#include <cstddef>
#include <cstdint>

using namespace CorvaneJsonSafe;

namespace {

// Enough to reach every reader without spending the run on one huge document.
constexpr int MaxMembersVisited = 2000;

std::string otherCase(const std::string &name)
{
    std::string s = name;
    for (char &c : s) {
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
        else if (c >= 'A' && c <= 'Z')
            c = char(c - 'A' + 'a');
    }
    return s;
}

void readMember(const TJson &object, const std::string &name)
{
    GetStr(object, name, QStringLiteral("d"));
    GetInt(object, name, -1);
    GetInt64(object, name, -1);
    GetBool(object, name, true);
    GetFloat(object, name, -1.0);
    GetDateTime(object, name);
    GetDecimalText(object, name);
    ErrorsToText(JsonFind(object, name));
}

void walk(const TJson &value, int &budget)
{
    if (--budget < 0)
        return;
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end() && budget > 0; ++it) {
            readMember(value, it.key());
            readMember(value, otherCase(it.key()));
            for (const auto type : {SchemaCatalogue::TColumnType::Int64, SchemaCatalogue::TColumnType::Bool,
                                    SchemaCatalogue::TColumnType::Decimal, SchemaCatalogue::TColumnType::Timestamp,
                                    SchemaCatalogue::TColumnType::Date, SchemaCatalogue::TColumnType::Text})
                ReferenceTableSync::columnValue(&it.value(), type);
            walk(it.value(), budget);
        }
    } else if (value.is_array()) {
        FirstObjectOfArray(&value);
        ErrorsToText(&value);
        for (const TJson &element : value) {
            if (budget <= 0)
                break;
            walk(element, budget);
        }
    } else {
        MemberText(value);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const QString text = QString::fromUtf8(bytes);

    ExtractApiErrorMessage(text);
    ParseFloatText(text);
    ParseIntegerText(text);

    QString why;
    if (const std::optional<TJson> document = ParseJson(bytes, &why)) {
        int budget = MaxMembersVisited;
        walk(*document, budget);
        // A value wrapped as a member, so that every reader also sees the top-level value.
        TJson wrapper = TJson::object();
        wrapper["v"] = *document;
        readMember(wrapper, "v");
    }

    const ReferenceTableSync::TParsedRows rows = ReferenceTableSync::parseRows(text);
    int budget = MaxMembersVisited;
    for (const TJson &row : rows.rows)
        walk(row, budget);
    return 0;
}
