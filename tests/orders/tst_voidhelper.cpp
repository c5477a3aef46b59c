/*
 * Checks the void helpers that build bilingual item names, the item list and notification text for
 * a void, and that fill a void chit template. item() and voidContext() build fixed inputs.
 * FakeTemplate records each memo text and visibility change, so tests can read back what
 * FillVoidReport did and, when it refuses, that it changed no visibility. completeTemplate() holds
 * every object FillVoidReport needs, and the refusal test removes or retypes one entry at a time.
 */
#include "orders/OrderExceptions.h"
#include "orders/VoidHelper.h"

#include <QMap>
#include <QtTest>

namespace {

TVoidItem item(const QString &pl, const QString &sl, const QString &full, const QString &remarks = QString())
{
    TVoidItem i;
    i.NamePL = pl;
    i.NameSL = sl;
    i.FullDisplayedName = full;
    i.Remarks = remarks;
    return i;
}

// The header is padded so tests can tell where it is trimmed (the notification) and where it
// passes through (the report memo); the 250 ms part of the time never appears, since the texts
// show seconds only.
TVoidContext voidContext(const QString &header = QStringLiteral("  Pelvoro Grill - Marina  "))
{
    TVoidContext c;
    c.Master_ID = 7001;
    c.Master_Seq = 42;
    c.VoidDateTime = QDateTime(QDate(2024, 5, 1), QTime(14, 5, 9, 250));
    c.RestaurantHeader = header;
    c.AuthorizedBy = QStringLiteral("Mona");
    c.Reason = QStringLiteral("Guest changed mind");
    return c;
}

// A void chit template: a name maps to "memo" or to any other kind of object.
class FakeTemplate : public TVoidReportTemplate
{
public:
    explicit FakeTemplate(QMap<QString, QString> objects) : m_objects(std::move(objects)) {}
    // Unknown names report Missing, a 'memo' entry reports MemoView and any other kind reports
    // Other, so a template can hold a heading that is not a memo.
    TObjectKind objectKind(const QString &name) const override
    {
        if (!m_objects.contains(name))
            return TObjectKind::Missing;
        return m_objects[name] == QLatin1String("memo") ? TObjectKind::MemoView : TObjectKind::Other;
    }
    void setMemoText(const QString &name, const QString &text) override { texts[name] = text; }
    void setObjectVisible(const QString &name, bool visible) override { shown[name] = visible; }

    // Last text and visibility set for each object name, read back by the tests.
    QMap<QString, QString> texts;
    QMap<QString, bool> shown;

private:
    QMap<QString, QString> m_objects;
};

// The eight memo objects of a complete template; each must report MemoView.
const QStringList MemoNames = {
    QStringLiteral("Mem_RestaurantHeader"), QStringLiteral("Mem_OrderSequence"), QStringLiteral("Mem_OrderReference"),
    QStringLiteral("Mem_AffectedCount"),    QStringLiteral("Mem_Items"),         QStringLiteral("Mem_Reason"),
    QStringLiteral("Mem_AuthorizedBy"),     QStringLiteral("Mem_VoidDateTime")};

QMap<QString, QString> completeTemplate()
{
    QMap<QString, QString> objects;
    for (const QString &name : MemoNames)
        objects[name] = QStringLiteral("memo");
    objects[QStringLiteral("Title_Single")] = QStringLiteral("memo");
    // The whole-order heading is a picture, so headings only need to exist, while memo objects
    // must be memo views (see the 'items is a picture' refusal).
    objects[QStringLiteral("Title_All")] = QStringLiteral("picture");
    return objects;
}

} // namespace

// Lets both types be stored in QTest data columns and read with QFETCH.
Q_DECLARE_METATYPE(TVoidItem)
Q_DECLARE_METATYPE(TVoidContext)

class tst_VoidHelper : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bilingualName_data();
    void bilingualName();
    void nameFits();
    void itemsText_data();
    void itemsText();
    void notification_data();
    void notification();
    void fillReport();
    void fillReportRefusals_data();
    void fillReportRefusals();
};

void tst_VoidHelper::bilingualName_data()
{
    QTest::addColumn<QString>("namePL");
    QTest::addColumn<QString>("addOnsPL");
    QTest::addColumn<QString>("nameSL");
    QTest::addColumn<QString>("addOnsSL");
    QTest::addColumn<QString>("expected");
    // The primary name and each '#'-separated add-on go on their own lines, then a blank line,
    // then the second-language block; the trailing '#' leaves no empty line.
    QTest::newRow("both languages with add-ons") << "Burger"
                                                 << "Cheese#Onion#"
                                                 << "برجر"
                                                 << "جبن#"
                                                 << "Burger\nCheese\nOnion\n\nبرجر\nجبن";
    // Names and add-ons are trimmed and blank add-on pieces dropped, including one holding only
    // spaces and a newline; an empty second language adds no blank separator.
    QTest::newRow("blank add-ons and padding") << "  Burger "
                                               << "# Cheese ## \n Onion#"
                                               << ""
                                               << ""
                                               << "Burger\nCheese\nOnion";
    QTest::newRow("second language only") << ""
                                          << ""
                                          << "برجر"
                                          << ""
                                          << "برجر";
    // A blank name is dropped but its add-ons stay, and the two blocks are still parted by a blank
    // line.
    QTest::newRow("add-ons without a name") << " "
                                            << "Cheese"
                                            << ""
                                            << "جبن"
                                            << "Cheese\n\nجبن";
    QTest::newRow("nothing") << ""
                             << ""
                             << ""
                             << ""
                             << "";
}

void tst_VoidHelper::bilingualName()
{
    QFETCH(QString, namePL);
    QFETCH(QString, addOnsPL);
    QFETCH(QString, nameSL);
    QFETCH(QString, addOnsSL);
    QFETCH(QString, expected);
    QCOMPARE(BuildBilingualItemName(namePL, addOnsPL, nameSL, addOnsSL), expected);
}

void tst_VoidHelper::nameFits()
{
    // 1024 characters is the largest accepted length and throws nothing.
    EnsureVoidNameFits(QString(1024, u'x'));
    try {
        // One more character throws EOrderError rather than being cut short.
        EnsureVoidNameFits(QString(1025, u'x'));
        QFAIL("a name of 1025 characters was accepted");
    } catch (const EOrderError &e) {
        QCOMPARE(e.message(), QStringLiteral("The bilingual void item name and add-ons exceed 1024 characters. Nothing "
                                             "has been voided."));
    }
}

void tst_VoidHelper::itemsText_data()
{
    QTest::addColumn<QList<TVoidItem>>("items");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << QList<TVoidItem>() << "";
    // Each item reads '1 x ' plus its full displayed name; remarks follow under a bilingual label
    // and keep their spaces.
    QTest::newRow("one with remarks") << QList<TVoidItem>({item("Burger", "برجر", "Burger\n\nبرجر", " no salt ")})
                                      << "1 x Burger\n\nبرجر\nRemarks | ملاحظات:\n no salt ";
    // Remarks of spaces only are left out, and items are parted by a blank line and a 24-dash
    // rule.
    QTest::newRow("two, blank remarks") << QList<TVoidItem>(
                                               {item("Burger", "", "Burger", "   "), item("Cola", "", "Cola\nLarge")})
                                        << "1 x Burger\n\n------------------------\n1 x Cola\nLarge";
}

void tst_VoidHelper::itemsText()
{
    QFETCH(QList<TVoidItem>, items);
    QFETCH(QString, expected);
    QCOMPARE(BuildVoidItemsText(items), expected);
}

void tst_VoidHelper::notification_data()
{
    QTest::addColumn<TVoidContext>("context");
    QTest::addColumn<QList<TVoidItem>>("items");
    QTest::addColumn<bool>("allItems");
    QTest::addColumn<QString>("expected");
    const QList<TVoidItem> one = {item("  Burger ", " برجر ", "Burger\n\nبرجر")};
    const QList<TVoidItem> three = {item("Burger", "", ""), item("Cola", "", ""), item("Fries", "", "")};
    // The header is trimmed, the order line shows Master_Seq (42) rather than Master_ID, a single
    // void lists the trimmed primary and second-language names on separate lines instead of the
    // full displayed name, and the time shows to the second.
    QTest::newRow("one item") << voidContext() << one << false
                              << "Pelvoro Grill - Marina\nITEM VOIDED | إلغاء صنف\nOrder | الطلب: 42\nBurger\nبرجر\n"
                                 "Reason | السبب: Guest changed mind\nAuthorized by | اعتماد: Mona\n"
                                 "Void time | وقت الإلغاء: 2024-05-01 14:05:09";
    // A whole-order void names no items, only their count of 3.
    QTest::newRow("all items") << voidContext() << three << true
                               << "Pelvoro Grill - Marina\nALL ITEMS VOIDED | إلغاء جميع الأصناف\nOrder | الطلب: 42\n"
                                  "Items | الأصناف: 3\nReason | السبب: Guest changed mind\nAuthorized by | اعتماد: "
                                  "Mona\nVoid time | وقت الإلغاء: 2024-05-01 14:05:09";
    // A header of spaces and a blank second name each drop their line entirely.
    QTest::newRow("no header, no second name")
        << voidContext(QStringLiteral("   ")) << QList<TVoidItem>({item("Burger", "  ", "Burger")}) << false
        << "ITEM VOIDED | إلغاء صنف\nOrder | الطلب: 42\nBurger\nReason | السبب: Guest changed mind\n"
           "Authorized by | اعتماد: Mona\nVoid time | وقت الإلغاء: 2024-05-01 14:05:09";
}

void tst_VoidHelper::notification()
{
    QFETCH(TVoidContext, context);
    QFETCH(QList<TVoidItem>, items);
    QFETCH(bool, allItems);
    QFETCH(QString, expected);
    QCOMPARE(BuildVoidNotificationText(context, items, allItems), expected);
}

void tst_VoidHelper::fillReport()
{
    const QList<TVoidItem> items = {item("Burger", "", "Burger"), item("Cola", "", "Cola")};
    // Each mode gets a fresh template; the memo texts are the same in both and only the two
    // headings swap visibility.
    for (bool allItems : {false, true}) {
        FakeTemplate report(completeTemplate());
        FillVoidReport(report, voidContext(), items, allItems);
        // The report memo keeps the header untrimmed, unlike the notification.
        QCOMPARE(report.texts.value(QStringLiteral("Mem_RestaurantHeader")),
                 QStringLiteral("  Pelvoro Grill - Marina  "));
        QCOMPARE(report.texts.value(QStringLiteral("Mem_OrderSequence")), QStringLiteral("42"));
        // The reference memo carries Master_ID (7001), the sequence memo Master_Seq (42), and the
        // affected count is the number of items passed.
        QCOMPARE(report.texts.value(QStringLiteral("Mem_OrderReference")), QStringLiteral("7001"));
        QCOMPARE(report.texts.value(QStringLiteral("Mem_AffectedCount")), QStringLiteral("2"));
        QCOMPARE(report.texts.value(QStringLiteral("Mem_Items")), BuildVoidItemsText(items));
        QCOMPARE(report.texts.value(QStringLiteral("Mem_Reason")), QStringLiteral("Guest changed mind"));
        QCOMPARE(report.texts.value(QStringLiteral("Mem_AuthorizedBy")), QStringLiteral("Mona"));
        QCOMPARE(report.texts.value(QStringLiteral("Mem_VoidDateTime")), QStringLiteral("2024-05-01 14:05:09"));
        QCOMPARE(report.shown.value(QStringLiteral("Title_Single")), !allItems);
        QCOMPARE(report.shown.value(QStringLiteral("Title_All")), allItems);
    }
}

void tst_VoidHelper::fillReportRefusals_data()
{
    QTest::addColumn<QString>("remove");
    QTest::addColumn<QString>("kind"); // what the object becomes; empty: removed
    QTest::addColumn<QString>("expected");
    QTest::newRow("no items memo") << "Mem_Items"
                                   << ""
                                   << "Void report is missing Mem_Items.";
    QTest::newRow("items is a picture") << "Mem_Items"
                                        << "picture"
                                        << "Void report is missing Mem_Items.";
    QTest::newRow("no void time") << "Mem_VoidDateTime"
                                  << ""
                                  << "Void report is missing Mem_VoidDateTime.";
    // A missing heading gives the same message whichever heading is gone and whichever mode is
    // filled.
    QTest::newRow("no whole-order heading") << "Title_All"
                                            << ""
                                            << "The Mix void template is missing its action headings.";
    QTest::newRow("no single-line heading") << "Title_Single"
                                            << ""
                                            << "The Mix void template is missing its action headings.";
}

void tst_VoidHelper::fillReportRefusals()
{
    QFETCH(QString, remove);
    QFETCH(QString, kind);
    QFETCH(QString, expected);
    QMap<QString, QString> objects = completeTemplate();
    // An empty kind removes the object; any other kind replaces its 'memo' entry.
    if (kind.isEmpty())
        objects.remove(remove);
    else
        objects[remove] = kind;
    FakeTemplate report(objects);
    try {
        FillVoidReport(report, voidContext(), {item("Burger", "", "Burger")}, false);
        QFAIL("an incomplete template was filled");
    } catch (const EOrderError &e) {
        QCOMPARE(e.message(), expected);
    }
    // The template is checked before any object is shown or hidden, so a refusal leaves no
    // visibility set.
    QVERIFY(report.shown.isEmpty());
}

QTEST_MAIN(tst_VoidHelper)
#include "tst_voidhelper.moc"
