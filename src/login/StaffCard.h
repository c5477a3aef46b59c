// The staff card: the text a card reader types, read into the card id and the restaurant it belongs to.
#pragma once

#include <QString>

struct TTenant;

// The staff card's text is "%" + card id + "?;" + Customer_ID + "?+" + Restaurant_ID + "?", laid out as
// the three tracks of a magnetic-stripe card. Three readers take it, each with its own rules and words.
enum class TStaffCardVariant {
    CardOnly,    // the card-only login: at least 40 characters, the id up to "?;"
    CardAndPin,  // the card-and-PIN login: at least 36 characters, the id always the 36 after "%"
    ManagerCard, // a manager's approval by card: as the card-only login, in its own words
};

// What a card text gave: the pieces, and whether the card is one of this station's restaurant.
struct TStaffCard {
    bool Accepted = false;
    QString Card_ID;
    QString Customer_ID;   // the account holder on the card
    QString Restaurant_ID; // the restaurant on the card
    QString Error;         // the refusal in the reader's words; empty when accepted
};

namespace StaffCard {

inline const QString NotValidText = QStringLiteral("This is not a valid Corvane RMS card!");

// Reads a card text as the reader typed it: the text trimmed, the keys of an Arabic keyboard layout
// mapped back to the Latin ones first (ReaderText), then the variant's shape rules, then the account holder
// and the restaurant compared as text with the station's own ids.
TStaffCard Parse(const QString &typed, TStaffCardVariant variant, const TTenant &station);

// A card reader types through the active keyboard layout: under the Arabic one, "?" arrives as "؟", ";" as
// "ك" and the card id's letters as Arabic ones. Such a text (one with any Arabic character, which a card
// never holds) is mapped back key by key to what the Latin layout gives; any other text is returned as it is.
QString ReaderText(const QString &typed);

// "This card belongs to another restaurant!" and its two other wordings.
QString OtherRestaurantText(TStaffCardVariant variant);

} // namespace StaffCard
