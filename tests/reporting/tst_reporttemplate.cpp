/*
 * Qt Test cases for TReportTemplate and the ReportTemplates helpers check how report XML is
 * loaded, checked and queried. Most cases load a template from bytes built by rollTemplate. They
 * then check the aliases it names, the objects it holds by name and kind, and the error text a
 * rejected template leaves behind. Other cases check which files a picture may come from, and how
 * a language setting and the folder setting, environment variable or executable location turn into
 * a template path. The folder case changes process-wide state and restores it before it ends.
 */
#include "ReportFixtures.h"
#include "reporting/ReportTemplate.h"
#include "reporting/ReportTemplates.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace ReportFixtures;

class tst_ReportTemplate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void aliasesNamedAnywhere();
    void foreignAliasIsReportedByName();
    void objectsFoundWhateverTheLetterCase();
    void objectsTakeOnlyWhatFitsTheirKind();
    void invalidTemplates_data();
    void invalidTemplates();
    void missingFileNamesItsPath();
    void picturesOnlyFromTheTemplateFolder();
    void languageFolders_data();
    void languageFolders();
    void templateFolder();
};

namespace {

// One receipt shared by several cases. It has a title with named memos and a picture, a dataset
// band with a group, a JSON band reading repDS_OrdersMaster.Tax_Summary_Json, and a summary with a
// line. Some objects have no name, so the loader has to make names for them.
const QString Receipt = QStringLiteral(R"(
    <title height="10">
      <memo name="Mem_RestName_en" width="72" height="5"/>
      <picture name="img_Logo" width="20" height="10"/>
      <memo name="Mem_Order" top="5" width="72" height="5">No. [repDS_OrdersMaster.Order_Seq]</memo>
    </title>
    <data name="Items" dataset="repDS_ItemsInOrder" height="5">
      <group condition="repDS_ItemsInOrder.Category_Name_PL">
        <groupHeader height="5"><memo width="72" height="5">[repDS_ItemsInOrder.Category_Name_PL]</memo></groupHeader>
      </group>
      <memo name="Mem_Item" width="50" height="5" dataset="repDS_ItemsInOrder" field="Item_Name_PL"/>
    </data>
    <data name="VatRates" source="repDS_OrdersMaster.Tax_Summary_Json" path="breakdown" height="4">
      <memo width="72" height="4">[VatRates.taxRate] [SUM(repDS_PaymentsQ.Amount)]</memo>
    </data>
    <summary height="5"><line width="72" height="0"/></summary>)");

} // namespace

void tst_ReportTemplate::aliasesNamedAnywhere()
{
    TReportTemplate t;
    // The third argument is empty, so no picture folder is given; Receipt's picture names no file
    // to load.
    QVERIFY2(t.loadFromData(rollTemplate(Receipt), QStringLiteral("receipt.fr3"), QString()),
             qPrintable(t.errorString()));
    // Each alias once, as first named; the JSON band's own name is not a dataset alias.
    QCOMPARE(t.aliases(), (QStringList{"repDS_OrdersMaster", "repDS_ItemsInOrder", "repDS_PaymentsQ"}));
}

void tst_ReportTemplate::foreignAliasIsReportedByName()
{
    TReportTemplate t;
    const QString bands =
        Receipt +
        QStringLiteral(
            R"(<data dataset="repDS_KitchenOrders" height="4"><memo width="10" height="4">[repDS_KitchenOrders.QTY]</memo></data>)");
    QVERIFY(t.loadFromData(rollTemplate(bands), QStringLiteral("receipt.fr3"), QString()));
    // Owned aliases match whatever the letter case: REPDS_PAYMENTSQ covers repDS_PaymentsQ, so
    // only repDS_KitchenOrders is left over.
    const QStringList owned = {"repDS_OrdersMaster", "repDS_ItemsInOrder", "REPDS_PAYMENTSQ"};
    QCOMPARE(t.foreignAliases(owned), QStringList{"repDS_KitchenOrders"});
    // A reference alone also names an alias.
    const QByteArray referenceOnly =
        rollTemplate(R"(<title height="5"><memo width="10" height="5">[repDS_Secret.Password]</memo></title>)");
    // Loading again on the same object replaces what it held, so repDS_KitchenOrders from the
    // first load is no longer reported.
    QVERIFY(t.loadFromData(referenceOnly, QStringLiteral("x.fr3"), QString()));
    QCOMPARE(t.foreignAliases(owned), QStringList{"repDS_Secret"});
}

void tst_ReportTemplate::objectsFoundWhateverTheLetterCase()
{
    TReportTemplate t;
    QVERIFY(t.loadFromData(rollTemplate(Receipt), QStringLiteral("receipt.fr3"), QString()));
    // Lookup ignores case, but the object keeps its name as written in the template.
    TReportObject *memo = t.findObject(u"mem_restname_EN");
    QVERIFY(memo);
    QCOMPARE(memo->name(), QStringLiteral("Mem_RestName_en"));
    QCOMPARE(t.objectKind(u"IMG_LOGO"), TReportObjectKind::Picture);
    QCOMPARE(t.objectKind(u"mem_item"), TReportObjectKind::Memo);
    // A name that is not in the template gives Missing from objectKind and null from findObject
    // instead of failing.
    QCOMPARE(t.objectKind(u"mem_Reprinted"), TReportObjectKind::Missing);
    QVERIFY(!t.findObject(u"mem_Reprinted"));
    // Unnamed objects get names of their own, which are unique.
    QSet<QString> names;
    // Receipt has unnamed memos in the group header and the VatRates band, plus an unnamed line.
    // Lowercasing before inserting checks that the made-up names don't clash even when case is
    // ignored.
    for (const TReportObject *object : t.objects())
        names.insert(object->name().toLower());
    QCOMPARE(names.size(), t.objects().size());
}

void tst_ReportTemplate::objectsTakeOnlyWhatFitsTheirKind()
{
    TReportTemplate t;
    QVERIFY(t.loadFromData(rollTemplate(Receipt), QStringLiteral("receipt.fr3"), QString()));
    TReportObject *memo = t.findObject(u"Mem_Order");
    TReportObject *picture = t.findObject(u"img_Logo");
    // Each setter returns false when the value does not fit the object's kind: text for a picture,
    // or an image for a memo.
    QVERIFY(!picture->setText(QStringLiteral("x")));
    QVERIFY(!memo->setPicture(QImage(4, 4, QImage::Format_RGB32)));
    // Bytes that don't decode as a picture are refused and leave the image as it was, null here.
    QVERIFY(!picture->setPicture(QByteArray("this is no picture")));
    QVERIFY(picture->image.isNull());
    QVERIFY(picture->setPicture(QByteArray()));
    const QByteArray svg(R"(<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>)");
    // SVG bytes are kept as SVG, in the svg member.
    QVERIFY(picture->setPicture(svg));
    QVERIFY(!picture->svg.isEmpty());
    // Text set by code is kept as it stands: the brackets are characters, not a reference.
    QVERIFY(memo->setText(QStringLiteral("[repDS_OrdersMaster.Value_Net]")));
    QCOMPARE(memo->content.segments().size(), 1);
    QVERIFY(!memo->content.segments().first().isReference);
}

void tst_ReportTemplate::invalidTemplates_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("reason");

    // Each row gives the bytes and a piece of the expected error; invalidTemplates only checks
    // that the error contains that piece.
    QTest::newRow("not XML") << QByteArray("rep_TaxInvoice") << "not a report template";
    QTest::newRow("other root") << QByteArray("<TfrxReport/>") << "root element must be <report>";
    QTest::newRow("no page") << QByteArray(R"(<report version="1"/>)") << "one <page>";
    QTest::newRow("later version") << QByteArray(R"(<report version="2"><page/></report>)") << "only version 1";
    QTest::newRow("script element") << rollTemplate("<script>Memo1.Text := 'x';</script>") << "not <script>";
    QTest::newRow("misspelt attribute") << rollTemplate(
                                               R"(<title height="5"><memo name="a" widht="5" height="5"/></title>)")
                                        << "<memo> has no attribute \"widht\"";
    QTest::newRow("band without height") << rollTemplate("<summary/>") << "<summary> needs \"height\"";
    QTest::newRow("length not a number") << rollTemplate(R"(<summary height="five"/>)") << "must be a length";
    QTest::newRow("two objects of one name")
        << rollTemplate(
               R"(<title height="5"><memo name="Mem_A" width="5" height="5"/><memo name="mem_a" width="5" height="5"/></title>)")
        << "two objects are named \"mem_a\"";
    QTest::newRow("bad reference")
        << rollTemplate(R"(<title height="5"><memo name="Mem_A" width="5" height="5">[ds.Amount</memo></title>)")
        << "\"Mem_A\": a \"[\" is not closed";
    QTest::newRow("data band with both") << rollTemplate(R"(<data dataset="a" source="b.c" name="x" height="4"/>)")
                                         << "either \"dataset\" or \"source\"";
    QTest::newRow("JSON band without name")
        << rollTemplate(R"(<data source="repDS_OrdersMaster.Tax_Summary_Json" height="4"/>)") << "needs a name";
    QTest::newRow("JSON band named like an alias")
        << rollTemplate(R"(<data dataset="Rates" height="4"/><data name="rates" source="o.Json" height="4"/>)")
        << "has the name of a dataset alias";
    QTest::newRow("group without field") << rollTemplate(
                                                R"(<data dataset="a" height="4"><group condition="Category"/></data>)")
                                         << "alias.Field";
    QTest::newRow("bad direction") << rollTemplate(
                                          R"(<title height="5"><memo width="5" height="5" direction="up"/></title>)")
                                   << "\"direction\" must be one of auto, ltr, rtl";
    // The second rollTemplate argument gives the roll a width of 30, and the two margins of 15 add
    // up to that width, leaving nothing for content.
    QTest::newRow("margins wider than the roll")
        << rollTemplate("", R"(width="30" margins="15 0 15 0")") << "margins leave no room";
}

void tst_ReportTemplate::invalidTemplates()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, reason);
    TReportTemplate t;
    // The path only names the template in messages here. A failed load must leave the template
    // empty rather than half loaded, and the error must name this path.
    QVERIFY(!t.loadFromData(xml, QStringLiteral("/opt/pos/Reports/en/rep_Bad.fr3"), QString()));
    QVERIFY(!t.isLoaded());
    QVERIFY2(t.errorString().contains(reason), qPrintable(t.errorString()));
    QVERIFY2(t.errorString().contains(QLatin1String("/opt/pos/Reports/en/rep_Bad.fr3")), qPrintable(t.errorString()));
    QVERIFY(t.aliases().isEmpty());
    QVERIFY(t.objects().isEmpty());
}

void tst_ReportTemplate::missingFileNamesItsPath()
{
    TReportTemplate t;
    // load reads from disk; a missing file fails, and the message names the full path.
    QVERIFY(!t.load(QStringLiteral("/nonexistent/Reports/en/rep_TaxInvoice.fr3")));
    QVERIFY2(t.errorString().contains(QLatin1String("/nonexistent/Reports/en/rep_TaxInvoice.fr3")),
             qPrintable(t.errorString()));
}

void tst_ReportTemplate::picturesOnlyFromTheTemplateFolder()
{
    QTemporaryDir dir;
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("Reports/en"))));
    QImage logo(8, 8, QImage::Format_RGB32);
    logo.fill(Qt::black);
    QVERIFY(logo.save(dir.filePath(QStringLiteral("Reports/en/logo.png"))));
    QVERIFY(logo.save(dir.filePath(QStringLiteral("outside.png"))));
    const QString folder = dir.filePath(QStringLiteral("Reports/en"));
    // Builds a template whose one picture, p, reads the given file.
    auto withFile = [](const QString &file) {
        return rollTemplate(
            QStringLiteral(R"(<title height="5"><picture name="p" width="5" height="5" file="%1"/></title>)")
                .arg(file));
    };
    TReportTemplate t;
    // Relative file names are looked up in folder, so logo.png resolves to Reports/en/logo.png and
    // loads as 8x8.
    QVERIFY2(t.loadFromData(withFile(QStringLiteral("logo.png")), QStringLiteral("t.fr3"), folder),
             qPrintable(t.errorString()));
    QCOMPARE(t.findObject(u"p")->image.size(), QSize(8, 8));
    // Three ways to name outside.png: climbing out with .., an absolute path, and a path that goes
    // down and then climbs out. Each one must be refused with the same message.
    for (const QString &escape : {QStringLiteral("../../outside.png"), dir.filePath(QStringLiteral("outside.png")),
                                  QStringLiteral("sub/../../../outside.png")}) {
        QVERIFY2(!t.loadFromData(withFile(escape), QStringLiteral("t.fr3"), folder), qPrintable(escape));
        QVERIFY2(t.errorString().contains(QLatin1String("must lie in the template's folder")),
                 qPrintable(t.errorString()));
    }
}

void tst_ReportTemplate::languageFolders_data()
{
    QTest::addColumn<QString>("setting");
    QTest::addColumn<QString>("fallback");
    QTest::addColumn<QString>("folder");
    // Columns: the language setting, the folder to use when the setting isn't accepted, and the
    // folder expected.
    QTest::newRow("en") << "en"
                        << "mix"
                        << "en";
    // The setting is trimmed and lowercased before it is checked.
    QTest::newRow("trimmed, any case") << " AR "
                                       << "mix"
                                       << "ar";
    QTest::newRow("mix") << "Mix"
                         << "en"
                         << "mix";
    // A language with no folder falls back to the caller's choice, so receipts and accountant
    // copies can fall back differently.
    QTest::newRow("other language: receipts") << "fr"
                                              << "mix"
                                              << "mix";
    QTest::newRow("other language: accountant copy") << "fr"
                                                     << "en"
                                                     << "en";
    QTest::newRow("empty") << ""
                           << "mix"
                           << "mix";
    // A path is not taken as a language, so it cannot move the lookup out of the templates folder.
    QTest::newRow("a path is no language") << "../../etc"
                                           << "mix"
                                           << "mix";
}

void tst_ReportTemplate::languageFolders()
{
    QFETCH(QString, setting);
    QFETCH(QString, fallback);
    QFETCH(QString, folder);
    QCOMPARE(ReportTemplates::LanguageFolder(setting, fallback), folder);
}

void tst_ReportTemplate::templateFolder()
{
    // By default beside the executable; a setting or the environment may point elsewhere.
    QCOMPARE(ReportTemplates::Folder(), QCoreApplication::applicationDirPath() + QStringLiteral("/Reports"));
    // QCOMPARE returns from the function on failure, so the guard resets the folder setting and
    // the variable even then. Without it, a failed comparison would leave them set for later
    // tests.
    const auto restore = qScopeGuard([] {
        ReportTemplates::SetFolder(QString());
        qunsetenv(ReportTemplates::FolderVariable);
    });
    qputenv(ReportTemplates::FolderVariable, "/srv/pos/templates/");
    // The trailing slash from the variable is dropped.
    QCOMPARE(ReportTemplates::Folder(), QStringLiteral("/srv/pos/templates"));
    // The setting wins over the environment variable, which is still set at this point.
    ReportTemplates::SetFolder(QStringLiteral("/tmp/reports"));
    QCOMPARE(ReportTemplates::TemplatePath(QStringLiteral("ar"), QStringLiteral("rep_TaxInvoice.fr3")),
             QStringLiteral("/tmp/reports/ar/rep_TaxInvoice.fr3"));
    // A language that isn't accepted falls back to mix here too.
    QCOMPARE(ReportTemplates::TemplatePath(QStringLiteral("../.."), QStringLiteral("rep_TaxInvoice.fr3")),
             QStringLiteral("/tmp/reports/mix/rep_TaxInvoice.fr3"));
    // Clearing both here lets the last comparison see the default again; the guard then repeats
    // this harmlessly.
    ReportTemplates::SetFolder(QString());
    qunsetenv(ReportTemplates::FolderVariable);
    QCOMPARE(ReportTemplates::Folder(), QCoreApplication::applicationDirPath() + QStringLiteral("/Reports"));
}

QTEST_MAIN(tst_ReportTemplate)
#include "tst_reporttemplate.moc"
