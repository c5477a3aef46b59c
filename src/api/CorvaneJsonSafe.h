// The JSON readers: members of the back office's answers read tolerantly, with the caller's defaults.
#pragma once

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

// Lenient readers of the back office's answers, whose member names, number formats and value kinds
// vary between endpoints. They never throw on bad data: a missing, null or unreadable member gives
// the caller's default. Members keep document order and integers stay exact up to 64 bits.
using TJson = nlohmann::ordered_json;

// The member `Name` of an object: the exact name first, else the first member in document order whose
// name matches ignoring the case of ASCII letters. Null when `Obj` is not an object or has no such member.
const TJson *JsonFind(const TJson *Obj, std::string_view Name);
inline const TJson *JsonFind(const TJson &Obj, std::string_view Name)
{
    return JsonFind(&Obj, Name);
}

// A problem-details body (or any other error body) as a message for the user; empty for a blank body,
// the body unchanged when it is not a JSON object.
QString ExtractApiErrorMessage(const QString &Body);

namespace CorvaneJsonSafe {

// The shape a reply may have. The order-keeping object finds a member by walking its members, so
// building an object costs the square of its member count (80,000 keys took 8 s), and a document of many
// large objects costs that many times over (400 objects of 4,000 members took 24 s, far past the request's
// deadline); nothing the back office sends nests deeper than a few levels, while code that walks or copies
// a document recurses once per level. So a reply is measured before it is built: members per object,
// members in all, the members walked to build its objects, and levels. The bounds leave room for the
// largest reference table a restaurant sends (tens of thousands of rows of a few dozen columns), and a
// reply within them is built in well under a second.
inline constexpr int MaxMembersPerObject = 4096;
inline constexpr qint64 MaxMembersPerDocument = 1000000;
inline constexpr qint64 MaxMemberWalksPerDocument = 64000000;
inline constexpr int MaxNestingDepth = 64;

// Counts members and levels for a SAX parser; open() and key() turn false once a limit is passed.
class TJsonShapeGuard
{
public:
    bool open();
    void close();
    bool key();
    // Why the last false came, for an error text.
    QString refusal() const;

private:
    enum class Limit { None, Depth, ObjectMembers, DocumentMembers, MemberWalks };
    std::vector<int> m_members; // per open container; objects count their keys
    qint64 m_totalMembers = 0;
    qint64 m_memberWalks = 0; // the members an insertion walks past, summed
    Limit m_passed = Limit::None;
};

// Why ParseJson refused a text that is not JSON at all (a size refusal says which bound it passed).
inline const QString NotJsonText = QStringLiteral("not a JSON document");

// The parsed text, or nothing when it is not JSON or passes the limits above (`why`, when given, says
// which). Integers beyond 64 bits become doubles.
std::optional<TJson> ParseJson(const QString &text, QString *why = nullptr);
std::optional<TJson> ParseJson(const QByteArray &utf8, QString *why = nullptr);
// The user's words for a reply that ParseJson refused: "Invalid JSON response", followed by the bound it
// passed when it was JSON too large to read.
QString InvalidReplyText(const QString &why);

// A value as text: a string's content, a number's text, "true"/"false", empty for objects, arrays and null.
QString MemberText(const TJson &value);

QString GetStr(const TJson *Obj, std::string_view Name, const QString &Default = QString());
int GetInt(const TJson *Obj, std::string_view Name, int Default = 0);
qint64 GetInt64(const TJson *Obj, std::string_view Name, qint64 Default = 0);
bool GetBool(const TJson *Obj, std::string_view Name, bool Default = false);
double GetFloat(const TJson *Obj, std::string_view Name, double Default = 0.0);
// Always in UTC.
QDateTime GetDateTime(const TJson *Obj, std::string_view Name, const QDateTime &Default = QDateTime());
// A number as exact decimal text ("12.5", "-3", "1234.50") for money, which must never pass through a
// double on its way to TMoney; the same normalisation as GetFloat. Default when missing or not a number.
QString GetDecimalText(const TJson *Obj, std::string_view Name, const QString &Default = QStringLiteral("0"));

inline QString GetStr(const TJson &Obj, std::string_view Name, const QString &Default = QString())
{
    return GetStr(&Obj, Name, Default);
}
inline int GetInt(const TJson &Obj, std::string_view Name, int Default = 0)
{
    return GetInt(&Obj, Name, Default);
}
inline qint64 GetInt64(const TJson &Obj, std::string_view Name, qint64 Default = 0)
{
    return GetInt64(&Obj, Name, Default);
}
inline bool GetBool(const TJson &Obj, std::string_view Name, bool Default = false)
{
    return GetBool(&Obj, Name, Default);
}
inline double GetFloat(const TJson &Obj, std::string_view Name, double Default = 0.0)
{
    return GetFloat(&Obj, Name, Default);
}
inline QDateTime GetDateTime(const TJson &Obj, std::string_view Name, const QDateTime &Default = QDateTime())
{
    return GetDateTime(&Obj, Name, Default);
}
inline QString GetDecimalText(const TJson &Obj, std::string_view Name, const QString &Default = QStringLiteral("0"))
{
    return GetDecimalText(&Obj, Name, Default);
}

// The first element when `Value` is a non-empty array whose first element is an object; else null.
const TJson *FirstObjectOfArray(const TJson *Value);

// The "errors" member of a problem-details body as lines, each ending in "\r\n".
QString ErrorsToText(const TJson *Value);

// The parsers behind the numeric readers, for texts that do not come from JSON.
std::optional<double> ParseFloatText(const QString &text);
std::optional<qint64> ParseIntegerText(const QString &text);

} // namespace CorvaneJsonSafe
