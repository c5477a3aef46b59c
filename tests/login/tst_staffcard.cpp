// The staff card's text, as the card-only login, the card-and-PIN login and the manager's card read it: the
// shape rules, the pieces, the station's restaurant, each reader's words, and a reader that types through
// the Arabic keyboard layout.

#include "core/Tenant.h"
#include "login/StaffCard.h"

#include <QtTest>

// Registers the variant enum with the meta-type system so it can be a QTest data column.
Q_DECLARE_METATYPE(TStaffCardVariant)

namespace {

// The card's id is 36 characters long, and the card rules below measure lengths against it.
const QString Id = QStringLiteral("5f0e7c1a-3b2d-4c8e-9a61-0d4b7e2f8c11"); // 36 characters
// After the id: "?;" and the account holder 1001, "?+" and the restaurant 2002, then the final
// "?", 13 characters in all.
const QString Tail = QStringLiteral("?;1001?+2002?");

QString card(const QString &id, const QString &tail = Tail)
{
    // The "%" start sentinel goes first, so card(Id) is 1 + 36 + 13 = 50 characters.
    return QStringLiteral("%") + id + tail;
}

// What the reader types for `latin` while the Arabic layout (xkb "ara") is active.
QString underArabicLayout(const QString &latin)
{
    // Only the keys listed change; digits, "%", "+" and the id's hyphens pass through unchanged,
    // which is all a card of hexadecimal id and digit tail needs.
    const QHash<QChar, QChar> keys{{u'a', u'\u0634'}, {u'b', u'\uFEFB'}, {u'c', u'\u0624'}, {u'd', u'\u064A'},
                                   {u'e', u'\u062B'}, {u'f', u'\u0628'}, {u'?', u'\u061F'}, {u';', u'\u0643'}};
    QString typed;
    for (const QChar c : latin)
        typed += keys.value(c, c);
    return typed;
}

} // namespace

class tst_StaffCard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void parse_data();
    void parse();
    void readerText_data();
    void readerText();
};

void tst_StaffCard::parse_data()
{
    QTest::addColumn<QString>("text");
    // Each shape is read by all three readers; they share the shape rules but word a foreign
    // restaurant differently.
    QTest::addColumn<TStaffCardVariant>("variant");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("cardId");
    QTest::addColumn<QString>("restaurant");
    QTest::addColumn<QString>("error");

    const auto only = TStaffCardVariant::CardOnly;
    const auto pin = TStaffCardVariant::CardAndPin;
    const auto manager = TStaffCardVariant::ManagerCard;
    // The texts must equal the parser's own; parse() compares them as whole strings.
    const QString notValid = QStringLiteral("This is not a valid Corvane RMS card!");
    const QString belongs = QStringLiteral("This card belongs to another restaurant!");
    const QString forOther = QStringLiteral("This card is for other restaurant!");
    const QString forAnother = QStringLiteral("This card is for another restaurant!");

    QTest::newRow("good, card only") << card(Id) << only << true << Id << "2002"
                                     << "";
    QTest::newRow("good, card and PIN") << card(Id) << pin << true << Id << "2002"
                                        << "";
    QTest::newRow("good, manager") << card(Id) << manager << true << Id << "2002"
                                   << "";

    // 39 characters of the right shape: too short for the card-only rule of 40, long enough for the 36 of
    // the card-and-PIN rule, which then takes 36 characters as the id whatever they are.
    const QString short25 = Id.left(25);
    // Guards the fixture: 1 + 25 + 13 characters.
    QVERIFY(card(short25).size() == 39);
    QTest::newRow("39 characters, card only") << card(short25) << only << false << ""
                                              << "" << notValid;
    QTest::newRow("39 characters, manager") << card(short25) << manager << false << ""
                                            << "" << notValid;
    QTest::newRow("39 characters, card and PIN")
        << card(short25) << pin << true << (short25 + QStringLiteral("?;1001?+200")) << "2002"
        << "";

    // Without the final "?": the card-and-PIN rule still drops the last character of the restaurant.
    QTest::newRow("no final ?, card only") << card(Id, QStringLiteral("?;1001?+2002")) << only << true << Id << "2002"
                                           << "";
    QTest::newRow("no final ?, manager") << card(Id, QStringLiteral("?;1001?+2002")) << manager << true << Id << "2002"
                                         << "";
    QTest::newRow("no final ?, card and PIN")
        << card(Id, QStringLiteral("?;1001?+2002")) << pin << false << Id << "200" << forOther;

    // Leading and trailing blanks, tabs and line ends are ignored by all three readers.
    const QString blanks = QStringLiteral("  \t") + card(Id) + QStringLiteral("  \r\n");
    QTest::newRow("blanks, card only") << blanks << only << true << Id << "2002"
                                       << "";
    QTest::newRow("blanks, card and PIN") << blanks << pin << true << Id << "2002"
                                          << "";
    QTest::newRow("blanks, manager") << blanks << manager << true << Id << "2002"
                                     << "";

    // "?+" before "?;": no account holder, which never matches.
    const QString swapped = card(Id, QStringLiteral("?+2002?;1001?"));
    // The card-only and manager readers take the id up to "?;", so it runs on through "?+2002",
    // and the restaurant after "?+" becomes "2002?;1001".
    const QString upToAccount = Id + QStringLiteral("?+2002");
    QTest::newRow("swapped separators, card only")
        << swapped << only << false << upToAccount << "2002?;1001" << belongs;
    // The card-and-PIN reader still takes exactly 36 characters, so its id is the real one.
    QTest::newRow("swapped separators, card and PIN") << swapped << pin << false << Id << "2002?;1001" << forOther;
    QTest::newRow("swapped separators, manager")
        << swapped << manager << false << upToAccount << "2002?;1001" << forAnother;

    const QString otherRestaurant = card(Id, QStringLiteral("?;1001?+2003?"));
    // A foreign restaurant is refused with id and restaurant still filled in, which parse() checks
    // because the error is not the shape error.
    QTest::newRow("other restaurant, card only") << otherRestaurant << only << false << Id << "2003" << belongs;
    QTest::newRow("other restaurant, card and PIN") << otherRestaurant << pin << false << Id << "2003" << forOther;
    QTest::newRow("other restaurant, manager") << otherRestaurant << manager << false << Id << "2003" << forAnother;
    QTest::newRow("other account holder, card only")
        << card(Id, QStringLiteral("?;1009?+2002?")) << only << false << Id << "2002" << belongs;

    // Broken shapes, with no "%", a wrong separator or no text, give the shape error alone.
    QTest::newRow("no start sentinel") << (QStringLiteral("X") + Id + Tail) << only << false << ""
                                       << "" << notValid;
    QTest::newRow("no start sentinel, card and PIN") << (QStringLiteral("X") + Id + Tail) << pin << false << ""
                                                     << "" << notValid;
    QTest::newRow("no account separator") << card(Id, QStringLiteral("?:1001?+2002?")) << only << false << ""
                                          << "" << notValid;
    QTest::newRow("no restaurant separator") << card(Id, QStringLiteral("?;1001?-2002?")) << pin << false << ""
                                             << "" << notValid;
    QTest::newRow("empty") << "" << manager << false << ""
                           << "" << notValid;

    // An id of another length: the card-and-PIN rule takes 36 characters anyway, so no user has it.
    const QString id32 = QStringLiteral("5f0e7c1a3b2d4c8e9a610d4b7e2f8c11");
    QTest::newRow("32-character id, card only") << card(id32) << only << true << id32 << "2002"
                                                << "";
    QTest::newRow("32-character id, card and PIN")
        << card(id32) << pin << true << (id32 + QStringLiteral("?;10")) << "2002"
        << "";

    // Text typed under the Arabic layout is accepted by each reader with the same id and
    // restaurant as the Latin text.
    QTest::newRow("Arabic layout, card only") << underArabicLayout(card(Id)) << only << true << Id << "2002"
                                              << "";
    QTest::newRow("Arabic layout, card and PIN") << underArabicLayout(card(Id)) << pin << true << Id << "2002"
                                                 << "";
    QTest::newRow("Arabic layout, manager") << underArabicLayout(card(Id)) << manager << true << Id << "2002"
                                            << "";
}

void tst_StaffCard::parse()
{
    QFETCH(QString, text);
    QFETCH(TStaffCardVariant, variant);
    QFETCH(bool, accepted);
    QFETCH(QString, cardId);
    QFETCH(QString, restaurant);
    QFETCH(QString, error);
    // The station's first id is the account holder and its second the restaurant the cards are
    // checked against.
    const TTenant station = TTenant::fromText(QStringLiteral("1001"), QStringLiteral("2002"), QStringLiteral("3003"));
    const TStaffCard result = StaffCard::Parse(text, variant, station);
    QCOMPARE(result.Accepted, accepted);
    QCOMPARE(result.Error, error);
    // After the shape error the id and restaurant are not compared, since the rows leave them
    // empty.
    if (error != StaffCard::NotValidText) {
        QCOMPARE(result.Card_ID, cardId);
        QCOMPARE(result.Restaurant_ID, restaurant);
    }
}

void tst_StaffCard::readerText_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("read");
    QTest::newRow("Latin text stays") << card(Id) << card(Id);
    // Without an Arabic character nothing is mapped, not even the symbols the Arabic layout puts elsewhere.
    QTest::newRow("Latin symbols stay") << "[]{}~'/"
                                        << "[]{}~'/";
    QTest::newRow("Arabic layout") << underArabicLayout(card(Id)) << card(Id);
    // The shifted keys of the layout come back as the upper-case letters and the two separators.
    QTest::newRow("upper-case letters under the Arabic layout")
        << QStringLiteral("%\u0650\uFEF5}]\u064F[\u061F\u0643") << "%ABCDEF?;";
    // Both forms of Arabic-Indic digits in the row come back as ASCII digits.
    QTest::newRow("Arabic-Indic digits") << QStringLiteral("%\u0661\u0662\u061F\u0643\u06F3") << "%12?;3";
}

void tst_StaffCard::readerText()
{
    QFETCH(QString, typed);
    QFETCH(QString, read);
    QCOMPARE(StaffCard::ReaderText(typed), read);
}

// The card tests need no GUI, so only a core application is created.
QTEST_GUILESS_MAIN(tst_StaffCard)
#include "tst_staffcard.moc"
