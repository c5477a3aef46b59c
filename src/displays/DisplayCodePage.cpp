/*
 * Maps printable Unicode characters to single bytes by decoding every byte of a named code page
 * once. It also picks an ANSI code page name from a locale name. encode() then only looks
 * characters up in the table that the constructor built.
 */
#include "displays/DisplayCodePage.h"

#include <QLocale>
#include <QStringDecoder>

DisplayCodePage::DisplayCodePage(const QByteArray &name) : m_name(name)
{
    // QStringDecoder takes the name as a C string; an unknown name leaves it invalid.
    QStringDecoder decoder(name.constData());
    m_known = decoder.isValid();
    for (int byte = 0x20; byte <= 0xFF; ++byte) {
        if (byte == 0x7F)
            continue;
        const char c = char(byte);
        QString decoded;
        if (m_known) {
            decoded = decoder.decode(QByteArrayView(&c, 1));
            // Each byte is decoded on its own; resetting drops any state it left, so the next byte
            // starts fresh.
            decoder.resetState();
        } else if (byte < 0x7F) {
            // Without a known decoder, only printable ASCII 0x20..0x7E is mapped, each to itself.
            decoded = QChar(byte);
        }
        // Skips bytes the code page leaves undefined, and results that are not exactly one UTF-16
        // unit.
        if (decoded.size() != 1 || decoded.at(0) == QChar::ReplacementCharacter)
            continue;
        const char32_t ch = decoded.at(0).unicode();
        // If two bytes decode to the same character, the lower byte is kept.
        if (!m_bytes.contains(ch))
            m_bytes.insert(ch, c);
    }
}

QByteArray DisplayCodePage::systemAnsiCodePage()
{
    // The first non-empty variable decides, even "C", which leads to windows-1252.
    for (const char *variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
        const QString value = qEnvironmentVariable(variable);
        if (!value.isEmpty())
            return ansiCodePageForLocale(value);
    }
    return ansiCodePageForLocale(QString());
}

QByteArray DisplayCodePage::ansiCodePageForLocale(const QString &localeName)
{
    // The encoding and modifier are cut off: "de_DE.UTF-8" becomes "de_DE". German is not listed
    // below, so it gets windows-1252.
    QString name = localeName.section(u'.', 0, 0).section(u'@', 0, 0);
    if (name.isEmpty() || name == u"C" || name == u"POSIX")
        return "windows-1252";
    const QLocale locale(name);
    // The script matters only for the languages below that are written in both Cyrillic and Latin.
    const bool cyrillic = locale.script() == QLocale::CyrillicScript;
    switch (locale.language()) {
    case QLocale::Arabic:
    case QLocale::Persian:
    case QLocale::Urdu:
    case QLocale::Pashto:
    case QLocale::Sindhi:
    case QLocale::Uyghur:
    case QLocale::CentralKurdish:
        return "windows-1256";
    case QLocale::Hebrew:
    case QLocale::Yiddish:
        return "windows-1255";
    case QLocale::Greek:
        return "windows-1253";
    case QLocale::Turkish:
        return "windows-1254";
    case QLocale::Azerbaijani:
    case QLocale::Uzbek:
        return cyrillic ? "windows-1251" : "windows-1254";
    case QLocale::Serbian:
    case QLocale::Bosnian:
        return cyrillic ? "windows-1251" : "windows-1250";
    case QLocale::Russian:
    case QLocale::Ukrainian:
    case QLocale::Belarusian:
    case QLocale::Bulgarian:
    case QLocale::Macedonian:
    case QLocale::Kazakh:
    case QLocale::Kyrgyz:
    case QLocale::Tatar:
    case QLocale::Mongolian:
    case QLocale::Bashkir:
    case QLocale::Tajik:
        return "windows-1251";
    case QLocale::Polish:
    case QLocale::Czech:
    case QLocale::Slovak:
    case QLocale::Hungarian:
    case QLocale::Romanian:
    case QLocale::Croatian:
    case QLocale::Slovenian:
    case QLocale::Albanian:
    case QLocale::Turkmen:
        return "windows-1250";
    case QLocale::Estonian:
    case QLocale::Latvian:
    case QLocale::Lithuanian:
        return "windows-1257";
    case QLocale::Vietnamese:
        return "windows-1258";
    case QLocale::Thai:
        return "windows-874";
    default:
        return "windows-1252";
    }
}

QByteArray DisplayCodePage::encode(const QString &text) const
{
    QByteArray out;
    out.reserve(text.size());
    // As UCS-4, a character outside the BMP is one code point, so it becomes one "?" rather than
    // two.
    for (const char32_t ch : text.toUcs4()) {
        if (ch < 0x20 || ch == 0x7F) {
            out.append(' ');
            continue;
        }
        // U+0080..U+009F and everything above go through the table; only C0 and DEL are blanked
        // first.
        const auto it = m_bytes.constFind(ch);
        out.append(it == m_bytes.constEnd() ? '?' : it.value());
    }
    return out;
}
