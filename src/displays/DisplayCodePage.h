// The code page of the pole display.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>

// A single-byte code page in which the pole display receives its text. Characters the code page
// cannot show become "?", as Windows does when it converts text to its ANSI code page.
class DisplayCodePage
{
public:
    // `name` is any name QStringDecoder knows ("windows-1256", "IBM864", "ISO-8859-1"). An unknown name
    // falls back to plain ASCII.
    explicit DisplayCodePage(const QByteArray &name);

    // The ANSI code page Windows would use for the system locale (LC_ALL, else LC_CTYPE, else LANG):
    // "windows-1256" for Arabic, Persian and Urdu, "windows-1252" for western languages, and so on.
    static QByteArray systemAnsiCodePage();
    static QByteArray ansiCodePageForLocale(const QString &localeName);

    const QByteArray &name() const { return m_name; }
    bool isKnown() const { return m_known; }

    // Control characters (C0 and DEL) become a blank first, so no text can carry a command to the device.
    QByteArray encode(const QString &text) const;

private:
    QByteArray m_name;
    bool m_known = false;
    QHash<char32_t, char> m_bytes; // printable characters of the code page and their byte
};
