#include "api/ReplyLogText.h"

#include "api/CorvaneJsonSafe.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace ReplyLogText {

namespace {

// Parts of a member name (lower case, letters and digits only) that mark a guest's data or a secret. A part matches
// anywhere in the name: "Customer_Mobile_No" and "guestName" as much as "Mobile" and "Name". Removing a member
// that holds no personal data costs a support engineer a detail; logging one that does cannot be undone.
constexpr std::array PersonalParts{
    std::string_view("name"),     std::string_view("mobile"),      std::string_view("phone"),
    std::string_view("whatsapp"), std::string_view("address"),     std::string_view("street"),
    std::string_view("building"), std::string_view("flat"),        std::string_view("floor"),
    std::string_view("area"),     std::string_view("city"),        std::string_view("landmark"),
    std::string_view("location"), std::string_view("latitude"),    std::string_view("longitude"),
    std::string_view("mail"),     std::string_view("remark"),      std::string_view("note"),
    std::string_view("comment"),  std::string_view("instruction"), std::string_view("contact"),
    std::string_view("birth"),    std::string_view("nationalid"),  std::string_view("passport"),
    std::string_view("password"), std::string_view("passwd"),      std::string_view("token"),
    std::string_view("secret"),   std::string_view("apikey"),      std::string_view("licensecode"),
    std::string_view("pincode")};
// Whole names of free text, which may quote anything a guest said or gave (a problem's "detail" naming the
// address it could not find); "OrderDetails" and the like are not free text.
constexpr std::array FreeTextNames{std::string_view("detail"),      std::string_view("message"),
                                   std::string_view("messages"),    std::string_view("msg"),
                                   std::string_view("description"), std::string_view("title"),
                                   std::string_view("text"),        std::string_view("error"),
                                   std::string_view("errors"),      std::string_view("reason")};

const TJson Removed = "<removed>";

void redact(TJson &value)
{
    if (value.is_object()) {
        for (auto &member : value.items()) {
            if (IsPersonalMember(member.key()))
                member.value() = Removed;
            else
                redact(member.value());
        }
    } else if (value.is_array()) {
        for (TJson &element : value)
            redact(element);
    }
}

} // namespace

bool IsPersonalMember(std::string_view name)
{
    std::string folded;
    folded.reserve(name.size());
    for (const char c : name)
        if (std::isalnum(static_cast<unsigned char>(c)))
            folded += char(std::tolower(static_cast<unsigned char>(c)));
    const std::string_view whole(folded);
    return std::any_of(PersonalParts.begin(), PersonalParts.end(),
                       [&](std::string_view part) { return whole.find(part) != std::string_view::npos; }) ||
           std::find(FreeTextNames.begin(), FreeTextNames.end(), whole) != FreeTextNames.end() ||
           whole.ends_with("pin");
}

QString Redacted(const QByteArray &reply, int maxChars)
{
    std::optional<TJson> parsed = CorvaneJsonSafe::ParseJson(reply);
    if (!parsed)
        return QString();
    redact(*parsed);
    // A bare string at the top is free text the back office wrote: it is one of the members above in all but name.
    if (parsed->is_string())
        *parsed = Removed;
    QString text = QString::fromStdString(parsed->dump(-1, ' ', false, TJson::error_handler_t::replace));
    if (text.size() > maxChars)
        text = text.left(maxChars) + QStringLiteral("... (%1 characters in all)").arg(text.size());
    return text;
}

} // namespace ReplyLogText
