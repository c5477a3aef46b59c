/*
 * Checks the CorvaneJsonSafe helpers against small JSON documents built in the tests. ParseJson
 * turns text into a TJson, and the lookup and conversion functions then read one member, named "v"
 * in most rows, and return a fallback when the value is absent or unusable. Most checks are
 * data-driven: each xxx_data slot fills a table of rows and the matching xxx slot runs once per
 * row, fetching the columns by name. The tables cover member lookup, conversion to text, integers,
 * floats, decimal text, booleans and date-times, plus error-message extraction and the size and
 * depth limits ParseJson enforces.
 */
#include "api/CorvaneJsonSafe.h"

#include <QtTest>

using namespace CorvaneJsonSafe;

namespace {

// Fixture text is expected to be valid JSON, so a parse failure stops the whole test run through
// qFatal rather than failing one row.
TJson parse(const char *text)
{
    std::optional<TJson> j = ParseJson(QString::fromUtf8(text));
    if (!j)
        qFatal("test JSON does not parse: %s", text);
    return *j;
}

} // namespace

// QtTest runs each private slot as a test function; a slot named xxx_data supplies the row table
// for the slot xxx.
class tst_CorvaneJsonSafe : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lookup_data();
    void lookup();
    void strings_data();
    void strings();
    void integers_data();
    void integers();
    void floats_data();
    void floats();
    void decimalText_data();
    void decimalText();
    void booleans_data();
    void booleans();
    void dateTimes_data();
    void dateTimes();
    void unixSecondsAndMillisecondsAgree();
    void firstObjectOfArray();
    void errorMessages_data();
    void errorMessages();
    void bigIntegersStayExact();
    void replyShapeIsBounded_data();
    void replyShapeIsBounded();
};

// The rows pin the lookup order: an exact name match wins even when a case-insensitive match comes
// earlier, and otherwise the first case-insensitive match in document order is taken.
void tst_CorvaneJsonSafe::lookup_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected"); // "<none>" when nothing is found

    QTest::newRow("exact") << QByteArray(R"({"Name":"a"})") << "Name"
                           << "a";
    QTest::newRow("other case") << QByteArray(R"({"NAME":"a"})") << "name"
                                << "a";
    QTest::newRow("exact wins over earlier case match") << QByteArray(R"({"name":"lower","Name":"exact"})") << "Name"
                                                        << "exact";
    QTest::newRow("first case match in document order") << QByteArray(R"({"NAME":"first","nAmE":"second"})") << "Name"
                                                        << "first";
    QTest::newRow("missing") << QByteArray(R"({"Other":1})") << "Name"
                             << "<none>";
    // A top-level array is not searched, even when its first element has the member.
    QTest::newRow("not an object") << QByteArray(R"([{"Name":1}])") << "Name"
                                   << "<none>";
    // Letters are compared without regard to case, but other characters still count, so "User_ID"
    // never matches "UserID".
    QTest::newRow("underscore is not a letter") << QByteArray(R"({"User_ID":"x"})") << "UserID"
                                                << "<none>";
}

void tst_CorvaneJsonSafe::lookup()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    const TJson obj = parse(json.constData());
    const TJson *found = JsonFind(obj, name.toStdString());
    // MemberText renders the found value so that every row can compare it as a string.
    QCOMPARE(found ? MemberText(*found) : QStringLiteral("<none>"), expected);
}

void tst_CorvaneJsonSafe::strings_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");

    QTest::newRow("text") << QByteArray(R"({"v":"Grill \u0645\u0634\u0648\u064a"})") << QString::fromUtf8("Grill مشوي");
    QTest::newRow("empty text") << QByteArray(R"({"v":""})") << "";
    QTest::newRow("integer") << QByteArray(R"({"v":42})") << "42";
    QTest::newRow("negative") << QByteArray(R"({"v":-7})") << "-7";
    QTest::newRow("fraction") << QByteArray(R"({"v":12.5})") << "12.5";
    QTest::newRow("true") << QByteArray(R"({"v":true})") << "true";
    QTest::newRow("false") << QByteArray(R"({"v":false})") << "false";
    // An object or array yields empty text while null or a missing member yields the default, so a
    // caller can tell "present but not text" from "absent".
    QTest::newRow("object is empty text, not the default") << QByteArray(R"({"v":{"a":1}})") << "";
    QTest::newRow("array is empty text") << QByteArray(R"({"v":[1,2]})") << "";
    QTest::newRow("null gives the default") << QByteArray(R"({"v":null})") << "DEF";
    QTest::newRow("missing gives the default") << QByteArray(R"({"w":"x"})") << "DEF";
}

void tst_CorvaneJsonSafe::strings()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    QCOMPARE(GetStr(parse(json.constData()), "v", QStringLiteral("DEF")), expected);
}

void tst_CorvaneJsonSafe::integers_data()
{
    QTest::addColumn<QByteArray>("json");
    // GetInt64 and GetInt read the same member, so each row shows where the 32-bit reader gives up
    // and the 64-bit reader does not.
    QTest::addColumn<qint64>("asInt64"); // default -1
    QTest::addColumn<int>("asInt");      // default -1

    QTest::newRow("number") << QByteArray(R"({"v":12})") << qint64(12) << 12;
    QTest::newRow("number 12.9 truncates") << QByteArray(R"({"v":12.9})") << qint64(12) << 12;
    // A single comma is read as a decimal separator ("12,9" gives 12), while in "1,234.5" the
    // comma is dropped as grouping and the point is the decimal, giving 1234.
    QTest::newRow("text 12,9 truncates") << QByteArray(R"({"v":"12,9"})") << qint64(12) << 12;
    QTest::newRow("text -3.7 toward zero") << QByteArray(R"({"v":"-3.7"})") << qint64(-3) << -3;
    QTest::newRow("text 1,234.5") << QByteArray(R"({"v":"1,234.5"})") << qint64(1234) << 1234;
    QTest::newRow("text with blanks") << QByteArray(R"({"v":" 42 "})") << qint64(42) << 42;
    QTest::newRow("text with a plus") << QByteArray(R"({"v":"+42"})") << qint64(42) << 42;
    // 3000000000 is above 2147483647, so GetInt returns its default of -1 while GetInt64 keeps the
    // value.
    QTest::newRow("3000000000 is beyond 32 bits") << QByteArray(R"({"v":"3000000000"})") << qint64(3000000000LL) << -1;
    QTest::newRow("int32 bounds") << QByteArray(R"({"v":-2147483648})") << qint64(-2147483648LL)
                                  << int(-2147483647 - 1);
    QTest::newRow("just past int32") << QByteArray(R"({"v":2147483648})") << qint64(2147483648LL) << -1;
    // 2^53 is 9007199254740992; the next integer cannot be held by a double, so this row only
    // passes if the reader keeps the literal's exact digits.
    QTest::newRow("id above 2^53 stays exact")
        << QByteArray(R"({"v":9007199254740993})") << qint64(9007199254740993LL) << -1;
    QTest::newRow("id above 2^53 as text")
        << QByteArray(R"({"v":"9223372036854775807"})") << qint64(9223372036854775807LL) << -1;
    // Exponent forms parse, but 1e20 exceeds the int64 range, so both readers return the default
    // instead of a clamped or wrapped value.
    QTest::newRow("text 1e20 is out of range") << QByteArray(R"({"v":"1e20"})") << qint64(-1) << -1;
    QTest::newRow("number 1e20 is out of range") << QByteArray(R"({"v":1e20})") << qint64(-1) << -1;
    QTest::newRow("past int64 as a number") << QByteArray(R"({"v":9223372036854775808})") << qint64(-1) << -1;
    QTest::newRow("huge integer literal") << QByteArray(R"({"v":123456789012345678901234567890})") << qint64(-1) << -1;
    QTest::newRow("not a number") << QByteArray(R"({"v":"abc"})") << qint64(-1) << -1;
    QTest::newRow("empty text") << QByteArray(R"({"v":""})") << qint64(-1) << -1;
    QTest::newRow("true is not a number") << QByteArray(R"({"v":true})") << qint64(-1) << -1;
    QTest::newRow("null") << QByteArray(R"({"v":null})") << qint64(-1) << -1;
    QTest::newRow("missing") << QByteArray(R"({})") << qint64(-1) << -1;
    QTest::newRow("infinity text") << QByteArray(R"({"v":"inf"})") << qint64(-1) << -1;
}

void tst_CorvaneJsonSafe::integers()
{
    QFETCH(QByteArray, json);
    QFETCH(qint64, asInt64);
    QFETCH(int, asInt);
    const TJson obj = parse(json.constData());
    QCOMPARE(GetInt64(obj, "v", -1), asInt64);
    QCOMPARE(GetInt(obj, "v", -1), asInt);
}

void tst_CorvaneJsonSafe::floats_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<double>("expected"); // default -1

    // QCOMPARE on doubles compares with a relative tolerance, so a value such as 1.2345 only has
    // to match closely.
    QTest::newRow("number") << QByteArray(R"({"v":15.75})") << 15.75;
    QTest::newRow("integer") << QByteArray(R"({"v":15})") << 15.0;
    QTest::newRow("text with a point") << QByteArray(R"({"v":"15.75"})") << 15.75;
    QTest::newRow("text with a comma") << QByteArray(R"({"v":"15,75"})") << 15.75;
    QTest::newRow("1 234,50 with a blank") << QByteArray(R"({"v":"1 234,50"})") << 1234.5;
    // The literal is split after the \xA0 escape because a hex escape would otherwise keep
    // consuming the digits 2, 3 and 4.
    QTest::newRow("no-break space") << QByteArray("{\"v\":\"1\xC2\xA0"
                                                  "234.5\"}")
                                    << 1234.5;
    // With both separators present, the commas are removed and the point stays the decimal, so
    // "1.234,50" becomes 1.23450, that is 1.2345, not 1234.5.
    QTest::newRow("1.234,50 drops the commas") << QByteArray(R"({"v":"1.234,50"})") << 1.2345;
    QTest::newRow("exponent") << QByteArray(R"({"v":"1e3"})") << 1000.0;
    QTest::newRow("not a number") << QByteArray(R"({"v":"12a"})") << -1.0;
    // Hexadecimal, "nan" and trailing letters all fall back to the default.
    QTest::newRow("hexadecimal is not a number") << QByteArray(R"({"v":"0x1A"})") << -1.0;
    QTest::newRow("nan is not a number") << QByteArray(R"({"v":"nan"})") << -1.0;
    QTest::newRow("null") << QByteArray(R"({"v":null})") << -1.0;
}

void tst_CorvaneJsonSafe::floats()
{
    QFETCH(QByteArray, json);
    QFETCH(double, expected);
    QCOMPARE(GetFloat(parse(json.constData()), "v", -1.0), expected);
}

void tst_CorvaneJsonSafe::decimalText_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("expected");

    QTest::newRow("number") << QByteArray(R"({"v":2.5})") << "2.5";
    QTest::newRow("integer") << QByteArray(R"({"v":7})") << "7";
    // Text values keep their digits as written, trailing zeros included, while commas, grouping, a
    // plus sign and exponents are normalised ("1.5e2" becomes "150").
    QTest::newRow("text keeps its digits") << QByteArray(R"({"v":"12.500"})") << "12.500";
    QTest::newRow("comma text") << QByteArray(R"({"v":"12,5"})") << "12.5";
    QTest::newRow("grouped text") << QByteArray(R"({"v":"1,234.5"})") << "1234.5";
    QTest::newRow("plus sign dropped") << QByteArray(R"({"v":"+3"})") << "3";
    QTest::newRow("exponent text") << QByteArray(R"({"v":"1.5e2"})") << "150";
    QTest::newRow("small number") << QByteArray(R"({"v":0.0001})") << "0.0001";
    QTest::newRow("not a number") << QByteArray(R"({"v":"x"})") << "D";
    QTest::newRow("missing") << QByteArray(R"({})") << "D";
}

void tst_CorvaneJsonSafe::decimalText()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, expected);
    QCOMPARE(GetDecimalText(parse(json.constData()), "v", QStringLiteral("D")), expected);
}

void tst_CorvaneJsonSafe::booleans_data()
{
    QTest::addColumn<QByteArray>("json");
    // Each row is read with both defaults: a value that came from the default flips between the
    // columns, while a recognised value gives the same result in both.
    QTest::addColumn<int>("withFalseDefault"); // 0/1
    QTest::addColumn<int>("withTrueDefault");

    QTest::newRow("true literal") << QByteArray(R"({"v":true})") << 1 << 1;
    QTest::newRow("false literal") << QByteArray(R"({"v":false})") << 0 << 0;
    QTest::newRow("Yes") << QByteArray(R"({"v":"Yes"})") << 1 << 1;
    QTest::newRow(" NO ") << QByteArray(R"({"v":"  NO "})") << 0 << 0;
    QTest::newRow("t") << QByteArray(R"({"v":"t"})") << 1 << 1;
    QTest::newRow("F") << QByteArray(R"({"v":"F"})") << 0 << 0;
    QTest::newRow("text 1") << QByteArray(R"({"v":"1"})") << 1 << 1;
    QTest::newRow("text 0") << QByteArray(R"({"v":"0"})") << 0 << 0;
    QTest::newRow("number 1") << QByteArray(R"({"v":1})") << 1 << 1;
    QTest::newRow("number 0") << QByteArray(R"({"v":0})") << 0 << 0;
    // Only the numbers 0 and 1 count as booleans; 2 falls back to the default.
    QTest::newRow("number 2 is the default") << QByteArray(R"({"v":2})") << 0 << 1;
    QTest::newRow("maybe is the default") << QByteArray(R"({"v":"maybe"})") << 0 << 1;
    QTest::newRow("null") << QByteArray(R"({"v":null})") << 0 << 1;
    QTest::newRow("missing") << QByteArray(R"({})") << 0 << 1;
}

void tst_CorvaneJsonSafe::booleans()
{
    QFETCH(QByteArray, json);
    QFETCH(int, withFalseDefault);
    QFETCH(int, withTrueDefault);
    const TJson obj = parse(json.constData());
    QCOMPARE(GetBool(obj, "v", false), bool(withFalseDefault));
    QCOMPARE(GetBool(obj, "v", true), bool(withTrueDefault));
}

void tst_CorvaneJsonSafe::dateTimes_data()
{
    QTest::addColumn<QByteArray>("json");
    // A default-constructed, invalid QDateTime marks rows where GetDateTime must return no date.
    QTest::addColumn<QDateTime>("expected"); // invalid: the default

    const auto utc = [](int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
        return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC);
    };
    // The offset is subtracted to reach UTC: 10:00 at +03:00 is 07:00Z, and 22:30 at -02:00
    // crosses midnight to 00:30 on the next day.
    QTest::newRow("offset applied") << QByteArray(R"({"v":"2024-05-01T10:00:00+03:00"})") << utc(2024, 5, 1, 7);
    QTest::newRow("zulu") << QByteArray(R"({"v":"2024-05-01T10:00:00Z"})") << utc(2024, 5, 1, 10);
    QTest::newRow("no zone taken as UTC") << QByteArray(R"({"v":"2024-05-01T10:00:00"})") << utc(2024, 5, 1, 10);
    // The fraction .1234567 keeps only whole milliseconds, 123, dropping the rest rather than
    // rounding.
    QTest::newRow("seven fraction digits")
        << QByteArray(R"({"v":"2024-05-01T10:00:00.1234567"})") << utc(2024, 5, 1, 10, 0, 0, 123);
    QTest::newRow("date only") << QByteArray(R"({"v":"2024-05-01"})") << utc(2024, 5, 1);
    QTest::newRow("negative offset over midnight")
        << QByteArray(R"({"v":"2024-05-01T22:30:00-02:00"})") << utc(2024, 5, 2, 0, 30);
    // 1714557600 seconds is 2024-05-01T10:00:00Z; the same instant with 250 added in milliseconds,
    // 1714557600250, must be told apart from seconds and read as milliseconds.
    QTest::newRow("unix seconds") << QByteArray(R"({"v":1714557600})") << utc(2024, 5, 1, 10);
    QTest::newRow("unix milliseconds") << QByteArray(R"({"v":1714557600250})") << utc(2024, 5, 1, 10, 0, 0, 250);
    QTest::newRow("unix seconds as text") << QByteArray(R"({"v":"1714557600"})") << utc(2024, 5, 1, 10);
    // "01/05/2024" could be read either way and is taken month first; "13/05" has no month 13, so
    // it is read day first.
    QTest::newRow("month first when both fit") << QByteArray(R"({"v":"01/05/2024"})") << utc(2024, 1, 5);
    QTest::newRow("day first when the month cannot be")
        << QByteArray(R"({"v":"13/05/2024 08:15"})") << utc(2024, 5, 13, 8, 15);
    // February 30 is rejected rather than rolled over into March.
    QTest::newRow("invalid date") << QByteArray(R"({"v":"2024-02-30"})") << QDateTime();
    QTest::newRow("empty") << QByteArray(R"({"v":"  "})") << QDateTime();
    QTest::newRow("words") << QByteArray(R"({"v":"yesterday"})") << QDateTime();
    QTest::newRow("null") << QByteArray(R"({"v":null})") << QDateTime();
    // Seconds times 1000 would not fit in 64 bits: no date, never a wrapped one.
    QTest::newRow("seconds far below the range") << QByteArray(R"({"v":-9223372036854775807})") << QDateTime();
    // -10^16 seconds times 1000 is -10^19, below the int64 minimum of about -9.22 * 10^18, so this
    // row also expects no date.
    QTest::newRow("seconds as text below the range") << QByteArray(R"({"v":"-10000000000000000"})") << QDateTime();
}

void tst_CorvaneJsonSafe::dateTimes()
{
    QFETCH(QByteArray, json);
    QFETCH(QDateTime, expected);
    const QDateTime got = GetDateTime(parse(json.constData()), "v");
    // Validity is compared first so that an invalid result is never asked for its epoch value; the
    // UTC check ensures the result is not carried in local time.
    QCOMPARE(got.isValid(), expected.isValid());
    if (expected.isValid()) {
        QCOMPARE(got.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
        QCOMPARE(got.timeSpec(), Qt::UTC);
    }
}

void tst_CorvaneJsonSafe::unixSecondsAndMillisecondsAgree()
{
    const TJson obj = parse(R"({"s":1700000000,"ms":1700000000000})");
    // 1700000000 seconds and 1700000000000 milliseconds are the same instant, so the two
    // conversions must compare equal.
    QCOMPARE(GetDateTime(obj, "s"), GetDateTime(obj, "ms"));
}

// Only the first element is considered: a later object does not help when the first is not one,
// and an empty array, a bare object and a null pointer all give null.
void tst_CorvaneJsonSafe::firstObjectOfArray()
{
    const TJson good = parse(R"([{"a":1},2])");
    const TJson firstNotObject = parse(R"([2,{"a":1}])");
    const TJson empty = parse("[]");
    const TJson object = parse(R"({"a":1})");
    QVERIFY(FirstObjectOfArray(&good));
    // The two-argument GetInt is used here, relying on a default that is not 1 for the check to
    // mean anything.
    QCOMPARE(GetInt(FirstObjectOfArray(&good), "a"), 1);
    QVERIFY(!FirstObjectOfArray(&firstNotObject));
    QVERIFY(!FirstObjectOfArray(&empty));
    QVERIFY(!FirstObjectOfArray(&object));
    QVERIFY(!FirstObjectOfArray(nullptr));
}

void tst_CorvaneJsonSafe::errorMessages_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("expected");

    // Expected messages use CRLF line ends: the title, a blank line, then one "Name: item, item"
    // line per error member in document order.
    QTest::newRow("title and errors")
        << R"({"title":"One or more validation errors occurred.","errors":{"Name":["required","too short"]}})"
        << "One or more validation errors occurred.\r\n\r\nName: required, too short\r\n";
    QTest::newRow("errors in document order")
        << R"({"title":"T","errors":{"Name":["required"],"Age":"must be a number"}})"
        << "T\r\n\r\nName: required\r\nAge: must be a number\r\n";
    // Without a title the errors follow a fixed "Validation Error:" heading with no blank line,
    // and an errors array puts each entry on its own line, empty entries included.
    QTest::newRow("errors without title") << R"({"errors":{"PIN":["wrong"]}})"
                                          << "Validation Error:\r\nPIN: wrong\r\n";
    QTest::newRow("errors array keeps empty lines") << R"({"errors":["first","","third"]})"
                                                    << "Validation Error:\r\nfirst\r\n\r\nthird\r\n";
    // A member whose error list is empty produces no line.
    QTest::newRow("empty error members skipped") << R"({"title":"T","errors":{"A":[],"B":["x"]}})"
                                                 << "T\r\n\r\nB: x\r\n";
    // Without errors, detail is preferred over title and title over message, and "Message" is
    // matched regardless of case.
    QTest::newRow("detail before title") << R"({"title":"T","detail":"D"})"
                                         << "D";
    QTest::newRow("title") << R"({"title":"T"})"
                           << "T";
    QTest::newRow("message") << R"({"message":"M"})"
                             << "M";
    QTest::newRow("Message in other case") << R"({"Message":"M"})"
                                           << "M";
    // A body with none of these members, or one that is not a JSON object (HTML, an array, a bare
    // value), comes back unchanged; a blank body gives empty text.
    QTest::newRow("object without any") << R"({"code":5})"
                                        << R"({"code":5})";
    QTest::newRow("html unchanged") << "<html><body>Bad Gateway</body></html>"
                                    << "<html><body>Bad Gateway</body></html>";
    QTest::newRow("array unchanged") << R"(["a","b"])"
                                     << R"(["a","b"])";
    QTest::newRow("bare value unchanged") << "42"
                                          << "42";
    QTest::newRow("blank") << "   "
                           << "";
}

void tst_CorvaneJsonSafe::errorMessages()
{
    QFETCH(QString, body);
    QFETCH(QString, expected);
    QCOMPARE(ExtractApiErrorMessage(body), expected);
}

void tst_CorvaneJsonSafe::bigIntegersStayExact()
{
    // Ids near the top of 64 bits would lose their last digits through a double.
    const TJson obj = parse(R"({"Master_ID":9007199254740993,"Account_ID":"9007199254740995"})");
    QCOMPARE(GetInt64(obj, "Master_ID"), Q_INT64_C(9007199254740993));
    QCOMPARE(GetInt64(obj, "Account_ID"), Q_INT64_C(9007199254740995));
    // GetStr on the same numeric member must also give the exact digits, not a double-rounded
    // form.
    QCOMPARE(GetStr(obj, "Master_ID"), QStringLiteral("9007199254740993"));
}

void tst_CorvaneJsonSafe::replyShapeIsBounded_data()
{
    QTest::addColumn<QByteArray>("json");
    // Each refusal is a fragment of the reason ParseJson reports; it need only be contained in
    // that text, not equal to it.
    QTest::addColumn<QString>("refusal"); // empty: parsed

    // Builds a flat object with members "k0":0, "k1":1 and so on, members entries long.
    const auto object = [](int members) {
        QByteArray body = "{";
        for (int i = 0; i < members; ++i)
            body += (i ? ",\"k" : "\"k") + QByteArray::number(i) + "\":" + QByteArray::number(i);
        return body + "}";
    };
    // 4096 members in one object pass and 4097 are refused, so the limit per object is exactly
    // 4096.
    QTest::newRow("4096 members") << object(4096) << "";
    QTest::newRow("4097 members") << object(4097) << "more than 4096 members";
    // 850 KB: took 8 s to build with the order-keeping map.
    QTest::newRow("80,000 members") << object(80000) << "more than 4096 members";
    // 39999 objects of two members plus one of one make 79999 members, far above the per-object
    // limit but under the total limit, so the document is accepted.
    QTest::newRow("80,000 members in small objects")
        << "[" + QByteArray("{\"a\":1,\"b\":2},").repeated(39999) + "{\"a\":1}]"
        << "";
    // 15 MB: each object within its bound, but building all of them took 24 s.
    QTest::newRow("400 objects of 4,000 members") << "[" + (object(4000) + ",").repeated(399) + object(4000) + "]"
                                                  << "too large together to be read in time";
    // A large reference table as a restaurant's back office sends it.
    QTest::newRow("10,000 rows of 60 members") << "[" + (object(60) + ",").repeated(9999) + object(60) + "]"
                                               << "";
    // 500000 two-member objects plus a final one make 1,000,001 members, one past the total limit.
    QTest::newRow("a million members in small objects")
        << "[" + QByteArray("{\"a\":1,\"b\":2},").repeated(500000) + "{\"a\":1}]"
        << "more than 1,000,000 members in all";
    // 63 arrays around one object make 64 levels, which pass; 64 arrays make 65 and are refused.
    QTest::newRow("64 levels") << QByteArray(63, '[') + "{\"a\":1}" + QByteArray(63, ']') << "";
    QTest::newRow("65 levels") << QByteArray(64, '[') + "{\"a\":1}" + QByteArray(64, ']') << "deeper than 64 levels";
    // A million unclosed brackets must be refused for depth rather than reported only as malformed
    // text.
    QTest::newRow("a million levels") << QByteArray(1000000, '[') << "deeper than 64 levels";
    QTest::newRow("not JSON") << QByteArray("{\"a\":") << "not a JSON document";
}

void tst_CorvaneJsonSafe::replyShapeIsBounded()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, refusal);
    QString why;
    const std::optional<TJson> parsed = ParseJson(QString::fromUtf8(json), &why);
    // A refusal must return an empty optional, and an empty refusal column means the document has
    // to parse.
    QCOMPARE(parsed.has_value(), refusal.isEmpty());
    if (!refusal.isEmpty())
        QVERIFY2(why.contains(refusal), qPrintable(why));
}

// The test needs no GUI application object; the moc include is required because the Q_OBJECT class
// is declared in this .cpp file.
QTEST_GUILESS_MAIN(tst_CorvaneJsonSafe)
#include "tst_corvanejsonsafe.moc"
