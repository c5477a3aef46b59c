// Which addresses the terminal hands to the desktop's browser: web pages only.
#pragma once

#include <QString>
#include <QUrl>

namespace WebAddress {

// What the user is told when a page has no address at all.
inline const QString NoAddressText = QStringLiteral("No web address is set for this page.");
// What the user is told when the address is anything but a web page; %1 is the address.
inline const QString NotAWebPageText =
    QStringLiteral("\"%1\" is not a web page address (http or https), so it was not opened.");

// The address as a web page to open: double quotes written as "%22" and the blanks around it dropped. Anything
// but an absolute http or https address with a host (a file, a program, a script, a relative path) gives an
// invalid QUrl and, in `refusal`, the message to show.
QUrl Checked(const QString &address, QString *refusal = nullptr);

} // namespace WebAddress
