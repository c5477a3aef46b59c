/*
 * Turns the text a card reader typed into the card's pieces and checks them against the station.
 * Parse passes the text through ReaderText, which maps a text typed under the Arabic layout back
 * key by key to Latin characters, and then trims it. It checks the length and separators for the
 * variant, cuts out the id, the account holder and the restaurant, and compares the last two with
 * the station's tenant.
 */
#include "login/StaffCard.h"

#include "core/Tenant.h"

#include <QHash>
#include <algorithm>

namespace {

// Card-only and manager-card texts need at least 40 characters; a card-and-PIN text needs 36 and
// always takes exactly 36 as its id.
constexpr int CardOnlyMinimumLength = 40;
constexpr int CardAndPinMinimumLength = 36;
constexpr int CardAndPinIdLength = 36;

const QString StartSentinel = QStringLiteral("%");
const QString AccountSeparator = QStringLiteral("?;");
const QString RestaurantSeparator = QStringLiteral("?+");
const QString EndSentinel = QStringLiteral("?");

// What each key of the Arabic layout (xkb "ara", first and second level) types, against what the same key
// types on the Latin (US) layout. Keys that type the same character on both are left out.
const QHash<QChar, QChar> &arabicToLatin()
{
    // Built once, on the first call, as a function-local static.
    static const QHash<QChar, QChar> map = [] {
        const QList<QPair<char16_t, char16_t>> keys{
            // the row of digits: the parentheses are swapped for right-to-left writing
            {u'\u0630', u'`'},
            {u'\u0651', u'~'},
            {u')', u'('},
            {u'(', u')'},
            // q w e r t y u i o p [ ]
            {u'\u0636', u'q'},
            {u'\u064E', u'Q'},
            {u'\u0635', u'w'},
            {u'\u064B', u'W'},
            {u'\u062B', u'e'},
            {u'\u064F', u'E'},
            {u'\u0642', u'r'},
            {u'\u064C', u'R'},
            {u'\u0641', u't'},
            {u'\uFEF9', u'T'},
            {u'\u063A', u'y'},
            {u'\u0625', u'Y'},
            {u'\u0639', u'u'},
            {u'`', u'U'},
            {u'\u0647', u'i'},
            {u'\u00F7', u'I'},
            {u'\u062E', u'o'},
            {u'\u00D7', u'O'},
            {u'\u062D', u'p'},
            {u'\u061B', u'P'},
            {u'\u062C', u'['},
            {u'<', u'{'},
            {u'\u062F', u']'},
            {u'>', u'}'},
            // a s d f g h j k l ; '
            {u'\u0634', u'a'},
            {u'\u0650', u'A'},
            {u'\u0633', u's'},
            {u'\u064D', u'S'},
            {u'\u064A', u'd'},
            {u']', u'D'},
            {u'\u0628', u'f'},
            {u'[', u'F'},
            {u'\u0644', u'g'},
            {u'\uFEF7', u'G'},
            {u'\u0627', u'h'},
            {u'\u0623', u'H'},
            {u'\u062A', u'j'},
            {u'\u0640', u'J'},
            {u'\u0646', u'k'},
            {u'\u060C', u'K'},
            {u'\u0645', u'l'},
            {u'/', u'L'},
            {u'\u0643', u';'},
            {u'\u0637', u'\''},
            {u'\u2026', u'|'},
            // z x c v b n m , . /
            {u'\u0626', u'z'},
            {u'~', u'Z'},
            {u'\u0621', u'x'},
            {u'\u0652', u'X'},
            {u'\u0624', u'c'},
            {u'}', u'C'},
            {u'\u0631', u'v'},
            {u'{', u'V'},
            {u'\uFEFB', u'b'},
            {u'\uFEF5', u'B'},
            {u'\u0649', u'n'},
            {u'\u0622', u'N'},
            {u'\u0629', u'm'},
            {u'\'', u'M'},
            {u'\u0648', u','},
            {u',', u'<'},
            {u'\u0632', u'.'},
            {u'.', u'>'},
            {u'\u0638', u'/'},
            {u'\u061F', u'?'},
        };
        QHash<QChar, QChar> m;
        for (const auto &[arabic, latin] : keys)
            m.insert(QChar(arabic), QChar(latin));
        // Arabic-Indic digits, of the layouts that type them.
        for (char16_t d = 0; d < 10; ++d) {
            m.insert(QChar(char16_t(0x0660 + d)), QChar(char16_t(u'0' + d)));
            m.insert(QChar(char16_t(0x06F0 + d)), QChar(char16_t(u'0' + d)));
        }
        return m;
    }();
    return map;
}

bool isArabic(QChar c)
{
    const char16_t u = c.unicode();
    // Four code-point ranges are tested; one character in any of them is enough for ReaderText to
    // map the whole text.
    return (u >= 0x0600 && u <= 0x06FF) || (u >= 0x0750 && u <= 0x077F) || (u >= 0xFB50 && u <= 0xFDFF) ||
           (u >= 0xFE70 && u <= 0xFEFF);
}

} // namespace

namespace StaffCard {

QString ReaderText(const QString &typed)
{
    // A text with no such character comes back untouched, not even trimmed; Parse trims
    // afterwards.
    if (std::none_of(typed.begin(), typed.end(), isArabic))
        return typed;
    const QHash<QChar, QChar> &map = arabicToLatin();
    QString latin;
    latin.reserve(typed.size());
    // map.value(c, c) keeps every character missing from the table, such as '%', as typed.
    for (const QChar c : typed)
        latin += map.value(c, c);
    return latin;
}

QString OtherRestaurantText(TStaffCardVariant variant)
{
    // Card-only and card-and-PIN have their own wordings; the manager card leaves the switch and
    // gets the shared one.
    switch (variant) {
    case TStaffCardVariant::CardOnly:
        return QStringLiteral("This card belongs to another restaurant!");
    case TStaffCardVariant::CardAndPin:
        return QStringLiteral("This card is for other restaurant!");
    case TStaffCardVariant::ManagerCard:
        break;
    }
    return QStringLiteral("This card is for another restaurant!");
}

TStaffCard Parse(const QString &typed, TStaffCardVariant variant, const TTenant &station)
{
    TStaffCard card;
    const QString text = ReaderText(typed).trimmed();
    const qsizetype account = text.indexOf(AccountSeparator);
    const qsizetype restaurant = text.indexOf(RestaurantSeparator);
    const bool pinVariant = variant == TStaffCardVariant::CardAndPin;
    const int minimum = pinVariant ? CardAndPinMinimumLength : CardOnlyMinimumLength;
    // Every failed shape check gives the same NotValidText: too short, no leading "%", or either
    // separator missing.
    if (text.size() < minimum || !text.startsWith(StartSentinel) || account < 0 || restaurant < 0) {
        card.Error = NotValidText;
        return card;
    }

    // Card-only example: "%" + a 30-character id + "?;C7?+R9?" is 40 long. "?;" sits at 31 and
    // "?+" at 35, so Card_ID is the 30 characters from 1, Customer_ID is mid(33, 2) = "C7", and
    // Restaurant_ID is mid(37) = "R9?", chopped to "R9".
    card.Card_ID = pinVariant ? text.mid(1, CardAndPinIdLength) : text.mid(1, account - 1);
    // The separators' order is not checked: "?+" before "?;" leaves no account holder, which never matches.
    if (restaurant > account)
        card.Customer_ID = text.mid(account + AccountSeparator.size(), restaurant - account - AccountSeparator.size());
    card.Restaurant_ID = text.mid(restaurant + RestaurantSeparator.size());
    if (pinVariant)
        card.Restaurant_ID.chop(1); // always, whether or not the text ends with "?"
    else if (card.Restaurant_ID.endsWith(EndSentinel))
        card.Restaurant_ID.chop(1);

    // An empty account holder is refused even when the station's own Customer_ID is empty; both
    // ids compare as exact, case-sensitive text.
    if (card.Customer_ID.isEmpty() || card.Customer_ID != station.Customer_ID ||
        card.Restaurant_ID != station.Restaurant_ID) {
        card.Error = OtherRestaurantText(variant);
        return card;
    }
    // Accepted is set only here, and Error stays empty.
    card.Accepted = true;
    return card;
}

} // namespace StaffCard
