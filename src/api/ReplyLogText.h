// A back-office reply as the log may show it: its JSON with every member that can hold a guest's personal data
// (names, mobiles and phones, addresses, e-mail, remarks and notes, free-text messages) or a secret emptied.
#pragma once

#include <QByteArray>
#include <QString>
#include <string_view>

namespace ReplyLogText {

// True for a member name that can carry personal data or a secret, whatever its case and separators
// ("Customer_Name", "mobileNo", "E-Mail", "Delivery_Address", "Remarks").
bool IsPersonalMember(std::string_view name);

// The reply's JSON, compact, with the value of every personal member (at any depth, whatever it holds) replaced by
// "<removed>", and cut at `maxChars` characters; empty when the reply is not JSON: a text nobody can sort is not
// logged.
QString Redacted(const QByteArray &reply, int maxChars = 4096);

} // namespace ReplyLogText
