/*
 * Exercises the report renderer end to end on small XML templates. Each test loads a template into
 * a TReportRenderer, binds every dataset the template names to an in-memory table or a cell
 * callback, and then calls prepare or prepareStreamed. The resulting prepared pages are searched
 * by object name for text, rectangle, direction and drawing attributes. Binding comes after
 * loading and before preparing; a dataset or field left unbound makes prepare fail with a message.
 * Streamed runs hand pages to TReportPageStream callbacks and must match a plain prepare item for
 * item, including layout on extra threads, a page count filled in later through fillTotalPages,
 * and a round trip through TPreparedPageStore.
 */
#include "ReportFixtures.h"
#include "reporting/PreparedPageStore.h"
#include "reporting/ReportPainter.h"
#include "reporting/ReportTextLayout.h"

#include <QGlyphRun>
#include <QtTest>

using namespace ReportFixtures;

// Prepared pages of small templates: what the printing modules rely on, read without any printer.
class tst_ReportRenderer : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs each private slot as one test function in declaration order. A slot with a
    // matching _data slot runs once per row that slot adds and reads its columns with QFETCH.
    void rowsInOrderWithFormats();
    void groups();
    void hiddenObjectTakesNoSpace_data();
    void hiddenObjectTakesNoSpace();
    void rollGrowsWithItsContent();
    void a4BreaksWithHeadersRepeated();
    void streamedPagesAreThePreparedPages();
    void streamStopsWhenItsPageIsRefused();
    void rowsLaidOutAheadGiveTheSamePages_data();
    void rowsLaidOutAheadGiveTheSamePages();
    void pageCountMayWait_data();
    void pageCountMayWait();
    void storedPagesComeBackWhole();
    void arabicRightToLeft();
    void arabicIsShaped();
    void jsonSubBand_data();
    void jsonSubBand();
    void jsonSubBandPerRow();
    void valuesAndCodeTextAreLiteral_data();
    void valuesAndCodeTextAreLiteral();
    void richTextEscapesValues();
    void unopenedUnboundAndUnknown();
    void namesMatchWhateverTheLetterCase();
};

// One data band over three rows shows the line counter, a number mask and a date mask. The mask
// "#,##0.00#" groups thousands and keeps two to three decimals, so 1234.5 prints as "1,234.50",
// 2.125 keeps its third decimal and 3 becomes "3.00". Prices bound as strings are formatted like
// numbers.
void tst_ReportRenderer::rowsInOrderWithFormats()
{
    TReportRenderer report;
    LOAD_TEMPLATE(report, rollTemplate(R"(
        <data dataset="repDS_ItemsInOrder" height="5">
          <memo name="Name" width="40" height="5">[Line]. [repDS_ItemsInOrder.Item_Name_PL]</memo>
          <memo name="Price" left="40" width="20" height="5" format="#,##0.00#">[repDS_ItemsInOrder.Price]</memo>
          <memo name="When" left="60" width="20" height="5">[repDS_ItemsInOrder.Added|dd/MM/yyyy HH:mm]</memo>
        </data>)"));
    // The name passed to bind has to match the band's dataset attribute. The columns of table are
    // the fields the memos refer to, and rows print in the order given.
    report.bind(
        QStringLiteral("repDS_ItemsInOrder"),
        table({"Item_Name_PL", "Price", "Added"}, {{"Hummus", "1234.5", QDateTime(QDate(2025, 3, 14), QTime(19, 5))},
                                                   {"Kunafa", "2.125", QDateTime(QDate(2025, 3, 14), QTime(19, 6))},
                                                   {"Cola", 3, QDateTime(QDate(2025, 12, 31), QTime(23, 59))}}));
    PREPARE(report);
    // Three 5 mm rows fit, so one page results.
    QCOMPARE(report.prepared().pages.size(), 1);
    const TPreparedPage &page = report.prepared().pages.first();
    QCOMPARE(page.textsOf(u"Name"), (QStringList{"1. Hummus", "2. Kunafa", "3. Cola"}));
    QCOMPARE(page.textsOf(u"Price"), (QStringList{"1,234.50", "2.125", "3.00"}));
    QCOMPARE(page.textsOf(u"When"), (QStringList{"14/03/2025 19:05", "14/03/2025 19:06", "31/12/2025 23:59"}));
    const QList<const TPreparedItem *> names = page.itemsNamed(u"Name");
    // Each row is placed exactly one band height below the previous one, with no gap.
    QCOMPARE(names[1]->rect.top() - names[0]->rect.top(), 5.0);
    QCOMPARE(names[2]->rect.top() - names[1]->rect.top(), 5.0);
    // The page height follows the content: three rows of 5 give 15.
    QCOMPARE(page.size, QSizeF(80, 15));
}

// The group header already shows the count of its own rows (2, then 1, then 1) before those rows
// are printed. The group footer sums only its group, 13.000 + 6.250 = 19.250. The band footer sums
// all four rows, 13 + 6.25 + 2.2 + 5.1 = 26.550, and counts them.
void tst_ReportRenderer::groups()
{
    TReportRenderer report;
    LOAD_TEMPLATE(report, rollTemplate(R"(
        <data dataset="ds" height="4">
          <header height="4"><memo name="Head" width="80" height="4">Items</memo></header>
          <group condition="ds.Category">
            <groupHeader height="4"><memo name="Cat" width="80" height="4">[ds.Category] ([COUNT(ds)])</memo></groupHeader>
            <groupFooter height="4"><memo name="CatTotal" width="80" height="4">[SUM(ds.Price)|0.000]</memo></groupFooter>
          </group>
          <memo name="Item" width="80" height="4">[ds.Item]</memo>
          <footer height="4"><memo name="Total" width="80" height="4">[SUM(ds.Price)|0.000] in [COUNT(ds)]</memo></footer>
        </data>)"));
    // Prices bound as three-decimal strings still sum as numbers through the 0.000 mask.
    report.bind(QStringLiteral("ds"), table({"Category", "Item", "Price"}, {{"Grills", "Mixed Grill", "13.000"},
                                                                            {"Grills", "Lamb Kebab", "6.250"},
                                                                            {"Desserts", "Kunafa", "2.200"},
                                                                            {"Grills", "Chicken Tikka", "5.100"}}));
    PREPARE(report);
    // A group ends wherever the value changes, as the rows come.
    QCOMPARE(report.prepared().texts(),
             (QStringList{"Items", "Grills (2)", "Mixed Grill", "Lamb Kebab", "19.250", "Desserts (1)", "Kunafa",
                          "2.200", "Grills (1)", "Chicken Tikka", "5.100", "26.550 in 4"}));
}

// Each row names the objects to hide, separated by commas, and gives the expected summary height
// and the top of Total. The 3 mm page footer follows the summary, so its top equals the band
// height.
void tst_ReportRenderer::hiddenObjectTakesNoSpace_data()
{
    QTest::addColumn<QString>("hide");
    QTest::addColumn<qreal>("bandHeight");
    QTest::addColumn<qreal>("totalTop"); // where "Total" ends up

    // Rows: Header 0-5, Cash label and value 5-10 (side by side), Change label and value 10-15, Total 15-20.
    QTest::newRow("nothing hidden") << "" << 20.0 << 15.0;
    // Hiding both objects of the Cash row frees the whole 5 mm strip from 5 to 10. The band
    // shrinks from 20 to 15, and Total moves up from 15 to 10.
    QTest::newRow("one row hidden") << "lbl_Cash,val_Cash" << 15.0 << 10.0;
    // With the Change row gone as well, 10 mm are freed: the band is 10 high and Total sits at 5.
    QTest::newRow("two rows hidden") << "lbl_Cash,val_Cash,lbl_Change,val_Change" << 10.0 << 5.0;
    // The Cash value still covers 5 to 10, so no strip is empty and nothing moves.
    QTest::newRow("half a row hidden keeps the row") << "lbl_Cash" << 20.0 << 15.0;
    // This is not an object name. The test body makes the Cash label grow with its text, empties
    // it and hides the value, and expects the same result as hiding the whole row.
    QTest::newRow("empty grown memo gives its space up") << "empty-address" << 15.0 << 10.0;
}

// The summary is laid out with some objects hidden. Vertical strips that no visible object covers
// are expected to close up, and the roll page ends after the 3 mm page footer.
void tst_ReportRenderer::hiddenObjectTakesNoSpace()
{
    QFETCH(QString, hide);
    QFETCH(qreal, bandHeight);
    QFETCH(qreal, totalTop);
    TReportRenderer report;
    LOAD_TEMPLATE(report, rollTemplate(R"(
        <summary height="20">
          <memo name="Header" width="80" height="5">Olive &amp; Ember</memo>
          <memo name="lbl_Cash" top="5" width="50" height="5">Cash</memo>
          <memo name="val_Cash" left="50" top="5" width="30" height="5">30.000</memo>
          <memo name="lbl_Change" top="10" width="50" height="5">Change</memo>
          <memo name="val_Change" left="50" top="10" width="30" height="5">5.766</memo>
          <memo name="Total" top="15" width="80" height="5">Total</memo>
        </summary>
        <pageFooter height="3"><memo name="Below" width="80" height="3">end</memo></pageFooter>)"));
    // An auto-height memo given an empty text shrinks to no height. With its neighbour hidden as
    // well, the strip from 5 to 10 is empty and the band loses 5 mm, as when both are hidden.
    if (hide == QLatin1String("empty-address")) {
        // An address memo that follows its text, empty for an order that is not delivered.
        TReportObject *cash = report.findObject(u"lbl_Cash");
        cash->autoHeight = true;
        QVERIFY(cash->setText(QString()));
        report.setVisible(u"val_Cash", false);
    } else {
        // SkipEmptyParts makes the row with an empty list hide nothing. QVERIFY requires every
        // listed name to be found.
        for (const QString &name : hide.split(u',', Qt::SkipEmptyParts))
            QVERIFY(report.setVisible(name, false));
    }
    PREPARE(report);
    // A roll template gives a single page here, so only the first page is read.
    const TPreparedPage &page = report.prepared().pages.first();
    QCOMPARE(page.itemsNamed(u"Total").first()->rect.top(), totalTop);
    QCOMPARE(page.itemsNamed(u"Below").first()->rect.top(), bandHeight);
    // The page height is the band plus the 3 mm page footer, for example 10 + 3 = 13 when two rows
    // are hidden.
    QCOMPARE(page.size.height(), bandHeight + 3);
    // A hidden object leaves no item on the prepared page, not an invisible one.
    for (const QString &name : hide.split(u',', Qt::SkipEmptyParts))
        QVERIFY(page.itemsNamed(name).isEmpty());
}

// A roll page has no fixed height. It is as tall as its margins plus the bands it holds, so 3 rows
// and 40 rows both give one page, of different heights.
void tst_ReportRenderer::rollGrowsWithItsContent()
{
    // The checks below read the extra margins as 3 above and 8 below the content; the expected
    // width of 80 equals 4 + 72 + 4.
    const QByteArray xml = rollTemplate(R"(
        <title height="10"><memo name="Head" width="72" height="10">Tax Invoice</memo></title>
        <data dataset="ds" height="4.5">
          <memo name="Item" width="44" height="4.5" autoheight="true">[ds.Name]</memo>
          <memo name="Qty" left="44" width="8" height="4.5">[ds.Qty]</memo>
        </data>
        <summary height="6"><memo name="Thanks" width="72" height="6">Thank you</memo></summary>)",
                                        QStringLiteral(R"(margins="4 3 4 8")"));
    // Each call builds its own renderer, so runs share no state. The lambda's deduced return type
    // is a value, so the prepared report is copied out before the renderer is destroyed.
    auto prepare = [&](const QList<QVariantList> &rows) {
        TReportRenderer report;
        report.loadFromData(xml, QStringLiteral("roll.fr3"));
        report.bind(QStringLiteral("ds"), table({"Name", "Qty"}, rows));
        report.prepare();
        return report.prepared();
    };
    QList<QVariantList> three, forty;
    // Rows 0 to 2 go to three and rows 3 to 39 go to forty. Appending three afterwards makes forty
    // hold 37 + 3 = 40 rows.
    for (int i = 0; i < 40; ++i)
        (i < 3 ? three : forty).append({QStringLiteral("Item %1").arg(i), 1});
    forty.append(three);
    const TPreparedReport short_ = prepare(three);
    const TPreparedReport long_ = prepare(forty);
    QVERIFY(short_.errors.isEmpty());
    QCOMPARE(short_.pages.size(), 1);
    // Even 40 rows stay on a single roll page.
    QCOMPARE(long_.pages.size(), 1);
    QCOMPARE(short_.pages.first().size.width(), 80.0);
    // Margins, title, rows and summary: the page ends where its content does.
    QCOMPARE(short_.pages.first().size.height(), 3 + 10 + 3 * 4.5 + 6 + 8);
    // 3 + 10 + 40 × 4.5 + 6 + 8 = 207.
    QCOMPARE(long_.pages.first().size.height(), 3 + 10 + 40 * 4.5 + 6 + 8);
    QCOMPARE(long_.pages.first().textsOf(u"Item").size(), 40);

    // A name with add-on lines grows its row; the quantity beside it stays on the first line, the rows below move.
    const TPreparedReport grown =
        prepare({{QStringLiteral("Ribeye Steak\nMedium\nMushrooms"), 1}, {QStringLiteral("Cola"), 2}});
    // The name holds two line breaks, so its auto-height memo needs three lines.
    const TPreparedPage &page = grown.pages.first();
    const TPreparedItem *steak = page.itemsNamed(u"Item").at(0);
    const TPreparedItem *cola = page.itemsNamed(u"Item").at(1);
    // The memo grows past its 4.5 mm to hold three lines. Its height is printed if the check
    // fails.
    QVERIFY2(steak->rect.height() > 3 * 3.5, qPrintable(QString::number(steak->rect.height())));
    // The quantity memo is not auto-height; it keeps the row's top.
    QCOMPARE(page.itemsNamed(u"Qty").at(0)->rect.top(), steak->rect.top());
    // The next row starts at the bottom of the grown memo, so the whole row took the grown height.
    QCOMPARE(cola->rect.top(), steak->rect.bottom());
    // The page height is the plain formula with the grown row in place of one 4.5 mm row.
    QCOMPARE(page.size.height(), 3 + 10 + steak->rect.height() + 4.5 + 6 + 8);
}

// On A4 the page size is fixed and rows break onto new pages. The page header and the data header
// marked repeat print on every page, the title only on the first, and [TotalPages] shows the final
// count on every page.
void tst_ReportRenderer::a4BreaksWithHeadersRepeated()
{
    TReportRenderer report;
    LOAD_TEMPLATE(report, a4Template(R"(
        <title height="20"><memo name="Title" width="190" height="20">Sold items</memo></title>
        <pageHeader height="10"><memo name="Company" width="190" height="10">Olive &amp; Ember Grill</memo></pageHeader>
        <data dataset="ds" height="10">
          <header height="8" repeat="true"><memo name="Columns" width="190" height="8">Item / Qty</memo></header>
          <memo name="Row" width="190" height="10">[ds.Item]</memo>
          <footer height="10"><memo name="Total" width="190" height="10">[COUNT(ds)] items</memo></footer>
        </data>
        <pageFooter height="12"><memo name="PageNo" width="190" height="12">Page [Page] of [TotalPages]</memo></pageFooter>)"));
    QList<QVariantList> rows;
    // 60 rows of 10 mm, far more than one page holds.
    for (int i = 1; i <= 60; ++i)
        rows.append({QStringLiteral("Item %1").arg(i)});
    report.bind(QStringLiteral("ds"), table({"Item"}, rows));
    PREPARE(report);
    const TPreparedReport &prepared = report.prepared();
    // Body: 297 - 20 margins - 12 footer = 265 mm. Page 1: title 20 + header 10 + columns 8 leaves room for 22
    // rows; later pages: header 10 + columns 8 leave room for 24.
    QCOMPARE(prepared.pages.size(), 3);
    QStringList printed;
    for (int p = 0; p < prepared.pages.size(); ++p) {
        const TPreparedPage &page = prepared.pages.at(p);
        // A4 in millimetres, 210 by 297, on every page.
        QCOMPARE(page.size, QSizeF(210, 297));
        QCOMPARE(page.textsOf(u"Title").size(), p == 0 ? 1 : 0);
        // The template writes &amp;, which XML parsing turns into a single ampersand in the
        // printed text.
        QCOMPARE(page.textsOf(u"Company"), QStringList{"Olive & Ember Grill"});
        // The page header sits under the 10 mm top margin. On the first page only, the 20 mm title
        // pushes it down: 10 + 20 = 30.
        QCOMPARE(page.itemsNamed(u"Company").first()->rect.top(), p == 0 ? 30.0 : 10.0);
        QCOMPARE(page.textsOf(u"Columns"), QStringList{"Item / Qty"});
        // Page 1 already shows 3, so the page count is known before the first page is final.
        QCOMPARE(page.textsOf(u"PageNo"), QStringList{QStringLiteral("Page %1 of 3").arg(p + 1)});
        const qreal footerTop = page.itemsNamed(u"PageNo").first()->rect.top();
        // The page footer is anchored to the bottom: 297 minus the 10 mm margin minus its own 12
        // mm gives 275, whatever the rows above do.
        QCOMPARE(footerTop, 297.0 - 10 - 12);
        for (const TPreparedItem *row : page.itemsNamed(u"Row"))
            QVERIFY(row->rect.bottom() <= footerTop + 1e-6);
        // Rows of all pages are collected to check below that none is lost, repeated or reordered
        // at a break.
        printed << page.textsOf(u"Row");
    }
    QCOMPARE(prepared.pages.at(0).textsOf(u"Row").size(), 22);
    // The last page holds the remaining 60 − 22 − 24 = 14 rows and the band footer.
    QCOMPARE(prepared.pages.at(1).textsOf(u"Row").size(), 24);
    QStringList expected;
    for (const QVariantList &row : rows)
        expected << row.first().toString();
    QCOMPARE(printed, expected);
    // The band footer counts all 60 rows, not only those on its own page.
    QCOMPARE(prepared.pages.last().textsOf(u"Total"), QStringList{"60 items"});
}

namespace {

// A long A4 report with what moves rows between pages: groups with sums, a repeated header, rows that grow with
// their text, and the number of pages in the footer.
QByteArray longA4Template()
{
    // Rows vary in height through the auto-height Remarks memo. Order is numbered by [Line], Net
    // is formatted, day groups carry counts and sums, and the footer's [TotalPages] needs the
    // final page count.
    return a4Template(R"(
        <title height="20"><memo name="Title" width="190" height="20">Detailed sales</memo></title>
        <data dataset="ds" height="6">
          <header height="8" repeat="true"><memo name="Columns" width="190" height="8">Order / Remarks / Net</memo></header>
          <group condition="ds.Day">
            <groupHeader height="6"><memo name="Day" width="190" height="6">[ds.Day] ([COUNT(ds)])</memo></groupHeader>
            <groupFooter height="6"><memo name="DayTotal" width="190" height="6">[SUM(ds.Net)|#,##0.000]</memo></groupFooter>
          </group>
          <memo name="Order" width="30" height="6">[Line]. [ds.Order]</memo>
          <memo name="Remarks" left="30" width="60" height="6" autoheight="true">[ds.Remarks]</memo>
          <memo name="Net" left="90" width="40" height="6" format="#,##0.000">[ds.Net]</memo>
          <footer height="10"><memo name="Total" width="190" height="10">[SUM(ds.Net)|#,##0.000] in [COUNT(ds)]</memo></footer>
        </data>
        <pageFooter height="12"><memo name="PageNo" width="190" height="12">Page [Page] of [TotalPages]</memo></pageFooter>)");
}

// Builds 230 rows. Every seventh row gets long remarks that fill the 60 mm memo; the others leave
// it empty. The day text ends in the two-digit number 1 + i / 40, so the group changes every 40
// rows: i = 39 gives 01, i = 40 gives 02 and i = 230 gives 06. Order is 1000 + i. Net is i × 3
// with i as three decimals, so i = 7 gives "21.007".
QList<QVariantList> longRows()
{
    QList<QVariantList> rows;
    for (int i = 1; i <= 230; ++i) {
        const QString remarks = i % 7 == 0 ? QStringLiteral("Birthday table, extra plates, candles and a cake brought "
                                                            "in by the guests at nine in the evening")
                                           : QString();
        rows.append({QStringLiteral("2024-05-%1").arg(1 + i / 40, 2, 10, QLatin1Char('0')), 1000 + i, remarks,
                     QStringLiteral("%1.%2").arg(i * 3).arg(i % 1000, 3, 10, QLatin1Char('0'))});
    }
    return rows;
}

} // namespace

// A report laid out through the stream, with rows read by callback and pages handed over as they
// are made, must match a plain prepare page for page and item for item.
void tst_ReportRenderer::streamedPagesAreThePreparedPages()
{
    const QStringList columns{"Day", "Order", "Remarks", "Net"};
    const QList<QVariantList> rows = longRows();
    TReportRenderer whole;
    LOAD_TEMPLATE(whole, longA4Template());
    whole.bind(QStringLiteral("ds"), table(columns, rows));
    PREPARE(whole);
    const QList<TPreparedPage> &expected = whole.prepared().pages;
    // At least four pages, so page breaks take part in the comparison.
    QVERIFY(expected.size() >= 4);

    // The same rows read where they are, as a report screen hands them over.
    TReportRenderer streamed;
    LOAD_TEMPLATE(streamed, longA4Template());
    // This dataset form takes the column names, the row count and a function that returns one
    // cell. The function captures rows by reference, so rows must outlive the prepare.
    streamed.bind(QStringLiteral("ds"), TReportDataset(columns, int(rows.size()),
                                                       [&rows](int row, int column) { return rows[row][column]; }));
    QList<TPreparedPage> pages;
    QList<int> numbers;
    QList<double> progress;
    TReportPageStream stream;
    // The page callback takes each page by rvalue together with its number, counted from 1.
    // Returning true lets the layout go on; streamStopsWhenItsPageIsRefused shows that false stops
    // it.
    stream.page = [&](TPreparedPage &&page, int number) {
        pages.append(std::move(page));
        numbers.append(number);
        return true;
    };
    // Returning true from progress lets the layout continue. The checks below expect the values to
    // stay between 0 and 1.
    stream.progress = [&](double done) {
        progress.append(done);
        return true;
    };
    // The result carries the error messages, whether a callback stopped the run, and the number of
    // pages handed over.
    const TStreamedReport made = streamed.prepareStreamed(stream);
    QVERIFY2(made.errors.isEmpty(), qPrintable(made.errors.join(u'\n')));
    QVERIFY(!made.stopped);
    // Streamed pages go to the callback and are not also kept in prepared().
    QVERIFY(streamed.prepared().pages.isEmpty());
    QCOMPARE(made.pages, int(expected.size()));
    QCOMPARE(pages.size(), expected.size());
    for (int p = 0; p < pages.size(); ++p) {
        // Pages arrive in order, numbered from 1.
        QCOMPARE(numbers[p], p + 1);
        QCOMPARE(pages[p].size, expected[p].size);
        QCOMPARE(pages[p].items.size(), expected[p].items.size());
        for (int i = 0; i < pages[p].items.size(); ++i) {
            const TPreparedItem &a = pages[p].items[i];
            const TPreparedItem &b = expected[p].items[i];
            QCOMPARE(a.name, b.name);
            QCOMPARE(a.text, b.text);
            QCOMPARE(a.rect, b.rect);
        }
    }
    QCOMPARE(pages.last().textsOf(u"Total"), QStringList{whole.prepared().pages.last().textsOf(u"Total")});
    // The first page handed over already shows the total, so the count was known before that page
    // was sent.
    QCOMPARE(pages.first().textsOf(u"PageNo"), QStringList{QStringLiteral("Page 1 of %1").arg(expected.size())});
    // Told for every page of both passes (the first one counts the pages), never going back, up to the end.
    QCOMPARE(progress.size(), 2 * expected.size());
    // is_sorted allows equal neighbours, so a repeated value passes but a step backwards fails.
    QVERIFY(std::is_sorted(progress.cbegin(), progress.cend()));
    QVERIFY(progress.first() >= 0);
    // The last value lies close to 1 and not above it.
    QVERIFY(progress.last() > 0.9 && progress.last() <= 1.0);

    // Told of its progress, the whole report is laid out the same.
    TReportRenderer told;
    LOAD_TEMPLATE(told, longA4Template());
    told.bind(QStringLiteral("ds"), table(columns, rows));
    int tellings = 0;
    // This prepare overload takes only a progress callback. The pre-increment makes the callback
    // return true on every call, so it never cancels.
    QVERIFY(told.prepare([&tellings](double) { return ++tellings > 0; }));
    QCOMPARE(told.prepared().texts(), whole.prepared().texts());
    // Two tellings per page, as in the streamed run.
    QCOMPARE(tellings, 2 * int(expected.size()));
}

namespace {

// Compares two page lists field by field, including every drawn attribute of each item. Enums are
// cast to int so that a failing QCOMPARE can print them, and images are compared only by size. A
// failed QCOMPARE returns from this helper alone, and the failure is still recorded for the
// running test.
void comparePages(const QList<TPreparedPage> &actual, const QList<TPreparedPage> &expected)
{
    QCOMPARE(actual.size(), expected.size());
    for (int p = 0; p < actual.size(); ++p) {
        QCOMPARE(actual[p].size, expected[p].size);
        QCOMPARE(actual[p].items.size(), expected[p].items.size());
        for (int i = 0; i < actual[p].items.size(); ++i) {
            const TPreparedItem &a = actual[p].items[i];
            const TPreparedItem &b = expected[p].items[i];
            QCOMPARE(int(a.kind), int(b.kind));
            QCOMPARE(a.name, b.name);
            QCOMPARE(a.band, b.band);
            QCOMPARE(a.text, b.text);
            QCOMPARE(a.html, b.html);
            QCOMPARE(a.rect, b.rect);
            QCOMPARE(a.font, b.font);
            QCOMPARE(a.color, b.color);
            QCOMPARE(a.fill, b.fill);
            QCOMPARE(int(a.align), int(b.align));
            QCOMPARE(int(a.valign), int(b.valign));
            QCOMPARE(int(a.direction), int(b.direction));
            QCOMPARE(a.wordWrap, b.wordWrap);
            QCOMPARE(a.frame, b.frame);
            QCOMPARE(a.penWidth, b.penWidth);
            QCOMPARE(a.image.size(), b.image.size());
            QCOMPARE(a.svg, b.svg);
            QCOMPARE(a.totalPagesPending, b.totalPagesPending);
        }
    }
}

} // namespace

// Each row swaps in a page footer memo and says whether the page count may wait. Only the fixed
// memo with an unmasked [TotalPages] waits. An auto-height memo or a masked count gives a two-pass
// layout even when waiting is allowed.
void tst_ReportRenderer::pageCountMayWait_data()
{
    QTest::addColumn<QString>("footer");
    QTest::addColumn<bool>("waits");
    QTest::newRow("a fixed footer")
        << R"(<memo name="PageNo" width="190" height="12">Page [Page] of [TotalPages]</memo>)" << true;
    QTest::newRow("a footer that grows")
        << R"(<memo name="PageNo" width="190" height="12" autoheight="true">Page [Page] of [TotalPages]</memo>)"
        << false;
    QTest::newRow("a masked number")
        << R"(<memo name="PageNo" width="190" height="12">Page [Page] of [TotalPages|#,##0]</memo>)" << false;
}

void tst_ReportRenderer::pageCountMayWait()
{
    // A preview shows the first pages before the last is laid out: the number of pages waits in the texts that
    // print it, where it cannot move anything, and is filled in afterwards. The pages then equal those laid out
    // in two passes.
    QFETCH(QString, footer);
    QFETCH(bool, waits);
    QByteArray xml = longA4Template();
    // Replaces the footer memo of longA4Template with this row's variant; the first row replaces
    // it with itself.
    xml.replace(R"(<memo name="PageNo" width="190" height="12">Page [Page] of [TotalPages]</memo>)", footer.toUtf8());
    // Confirms the replacement happened, since a mismatch would leave the original footer in
    // place.
    QVERIFY(xml.contains(footer.toUtf8()));
    const QStringList columns{"Day", "Order", "Remarks", "Net"};
    TReportRenderer whole;
    LOAD_TEMPLATE(whole, xml);
    whole.bind(QStringLiteral("ds"), table(columns, longRows()));
    PREPARE(whole);
    const QList<TPreparedPage> &expected = whole.prepared().pages;
    QVERIFY(expected.size() >= 4);

    TReportRenderer lazy;
    LOAD_TEMPLATE(lazy, xml);
    lazy.bind(QStringLiteral("ds"), table(columns, longRows()));
    QList<TPreparedPage> pages;
    int tellings = 0;
    TReportPageStream stream;
    // Lets the stream send pages whose page-count text is still pending, instead of laying out a
    // counting pass first.
    stream.totalPagesMayWait = true;
    stream.page = [&pages](TPreparedPage &&page, int) {
        pages.append(std::move(page));
        return true;
    };
    stream.progress = [&tellings](double) { return ++tellings > 0; };
    const TStreamedReport made = lazy.prepareStreamed(stream);
    QVERIFY2(made.errors.isEmpty(), qPrintable(made.errors.join(u'\n')));
    QCOMPARE(made.pages, int(expected.size()));
    // Waiting saves the counting pass: one progress telling per page instead of two.
    QCOMPARE(tellings, (waits ? 1 : 2) * int(expected.size()));
    const QString first = pages.first().textsOf(u"PageNo").value(0);
    // The pending count is held in the text as the TotalPagesMark character.
    QCOMPARE(first.contains(QChar(TotalPagesMark)), waits);
    if (waits) {
        QCOMPARE(first, QStringLiteral("Page 1 of ") + QChar(TotalPagesMark));
        TPreparedPage unknown = pages.first();
        // fillTotalPages with 0 writes "..." in place of the mark, for a count not yet known.
        unknown.fillTotalPages(0);
        QCOMPARE(unknown.textsOf(u"PageNo"), QStringList{QStringLiteral("Page 1 of ...")});
    }
    for (TPreparedPage &page : pages)
        page.fillTotalPages(made.pages);
    comparePages(pages, expected);
}

// Pages are written into a TPreparedPageStore and read back one at a time, and each must equal
// what went in.
void tst_ReportRenderer::storedPagesComeBackWhole()
{
    // The preview keeps a long report's pages compact; each comes back exactly as it was laid out, texts that
    // wait for the number of pages, pictures, rich text and lines included.
    TReportRenderer receipt;
    QVERIFY(receipt.load(sourceFile(QStringLiteral("Reports/mix/rep_TaxInvoice.fr3"))));
    bindSampleReceipt(receipt);
    PREPARE(receipt);
    TReportRenderer report;
    LOAD_TEMPLATE(report, longA4Template());
    report.bind(QStringLiteral("ds"), table({"Day", "Order", "Remarks", "Net"}, longRows()));
    // The receipt's pages come first, followed by the long report's streamed pages. Those still
    // hold their page-count mark, because nothing fills it in here.
    QList<TPreparedPage> pages = receipt.prepared().pages;
    TReportPageStream stream;
    stream.totalPagesMayWait = true;
    stream.page = [&pages](TPreparedPage &&page, int) {
        pages.append(std::move(page));
        return true;
    };
    QVERIFY(report.prepareStreamed(stream).errors.isEmpty());
    // Gives one item a right-to-left direction and adds a rich-text copy of another item with its
    // own html, so direction and html also take part in the round trip.
    pages.last().items.last().direction = Qt::RightToLeft;
    TPreparedItem rich = pages.last().items.first();
    rich.kind = TPreparedItem::Kind::RichText;
    rich.html = QStringLiteral("<b>Total</b> &amp; more");
    pages.last().items.append(rich);

    TPreparedPageStore store;
    for (const TPreparedPage &page : std::as_const(pages))
        store.append(page);
    // size() counts the pages appended.
    QCOMPARE(store.size(), int(pages.size()));
    QList<TPreparedPage> back;
    for (int p = 0; p < store.size(); ++p)
        back.append(store.page(p));
    comparePages(back, pages);
    // Asking for the index one past the end gives a page without items.
    QVERIFY(store.page(store.size()).items.isEmpty());
}

namespace {

// A long report with everything that decides where its rows go: a title, a header repeated on every page, groups
// with counts and sums, rows that grow with their text or give their space up when it is empty, a line number, each
// row's fees from its JSON, the number of pages in the footer, a summary.
QByteArray manyPagesTemplate(const QString &rowExtra)
{
    // The row's Extra memo takes rowExtra as its text, so a data row can add a reference to every
    // row. The nested Fees band prints one line per element of the fees array in each row's JSON.
    return a4Template(QStringLiteral(R"(
        <title height="20"><memo name="Title" width="190" height="20" font-size="15" bold="true">Detailed sales</memo></title>
        <data dataset="ds" height="5.2">
          <header height="8" repeat="true"><memo name="Columns" width="190" height="8" fill="#e2efda">Order / Waiter / Remarks / Net</memo></header>
          <group condition="ds.Day">
            <groupHeader height="6"><memo name="Day" width="190" height="6" bold="true">[ds.Day|dd/MM/yyyy] ([COUNT(ds)])</memo></groupHeader>
            <groupFooter height="6"><memo name="DayTotal" width="190" height="6" align="right">[SUM(ds.Net)|#,##0.000]</memo></groupFooter>
          </group>
          <memo name="Order" width="25" height="4.6" wrap="false">[Line]. [ds.Order]</memo>
          <memo name="Waiter" left="25" width="25" height="4.6" autoheight="true">[ds.Waiter]</memo>
          <memo name="Remarks" left="50" width="60" height="4.6" autoheight="true">[ds.Remarks]</memo>
          <memo name="Net" left="110" width="30" height="4.6" align="right" format="currency">[ds.Net]</memo>
          <memo name="Extra" left="140" width="50" height="4.6" autoheight="true">%1</memo>
          <data name="Fees" source="ds.Fees" path="fees" height="4">
            <memo name="Fee" left="50" width="90" height="4">[Fees.name] [Fees.amount|0.000]</memo>
          </data>
          <footer height="10"><memo name="Total" width="190" height="10">[SUM(ds.Net)|#,##0.000] in [COUNT(ds)]</memo></footer>
        </data>
        <summary height="8"><memo name="Thanks" width="190" height="8">End of the report</memo></summary>
        <pageFooter height="8"><memo name="PageNo" width="190" height="6" align="right">Page [Page] of [TotalPages]</memo></pageFooter>)")
                          .arg(rowExtra));
}

// Builds count rows. Every eleventh row gets long remarks and every other fifth row a short
// remark, so row 55 gets the long text. The four waiter names cycle; one is much longer than the
// others and one is in Arabic script. Every thirteenth row has fees JSON with two entries, and the
// others have empty text. The day advances every 97 rows (i / 97), which starts a new group. Net
// is i % 90 + 3 with i as three decimals, so i = 100 gives "13.100".
TReportDataset manyRows(int count)
{
    const QStringList waiters{"Sami", "Layla Haddad", "Omar Khalil the younger, night shift", "رنا عزيز"};
    QList<QVariantList> rows;
    for (int i = 1; i <= count; ++i) {
        QString remarks;
        if (i % 11 == 0)
            remarks = QStringLiteral("Birthday table, extra plates, candles and a cake brought in by the guests");
        else if (i % 5 == 0)
            remarks = QStringLiteral("No onions");
        const QString fees = i % 13 == 0 ? QStringLiteral(R"({"fees":[{"name":"Service","amount":1.5},)"
                                                          R"({"name":"Corkage","amount":4}]})")
                                         : QString();
        rows.append({QDate(2024, 1, 1).addDays(i / 97), 100000 + i, waiters[i % waiters.size()], remarks,
                     QStringLiteral("%1.%2").arg(i % 90 + 3).arg(i % 1000, 3, 10, QLatin1Char('0')), fees});
    }
    return table({"Day", "Order", "Waiter", "Remarks", "Net", "Fees"}, rows);
}

// The outcome of one streamed layout: the result, the pages in the order they were handed over,
// and every progress value.
struct TLaidOut {
    TStreamedReport made;
    QList<TPreparedPage> pages;
    QList<double> progress;
};

// Lays the template out over manyRows(rows) with the given thread count. The test passes 0 for the
// run it treats as in order.
TLaidOut layOut(const QByteArray &xml, int rows, int threads, bool totalPagesMayWait)
{
    TLaidOut out;
    TReportRenderer report;
    // A failed load is kept as an error, so the two runs can still be compared.
    if (!report.loadFromData(xml, QStringLiteral("test.fr3"))) {
        out.made.errors << report.errorString();
        return out;
    }
    report.bind(QStringLiteral("ds"), manyRows(rows));
    // A fixed clock, so both runs see the same current time.
    report.setClock([] { return QDateTime(QDate(2024, 6, 1), QTime(9, 0)); });
    TReportPageStream stream;
    stream.layoutThreads = threads;
    stream.totalPagesMayWait = totalPagesMayWait;
    stream.page = [&out](TPreparedPage &&page, int) {
        out.pages.append(std::move(page));
        return true;
    };
    stream.progress = [&out](double done) {
        out.progress.append(done);
        return true;
    };
    out.made = report.prepareStreamed(stream);
    return out;
}

// Where two laid-out items differ, or empty.
QString itemDifference(const TPreparedItem &a, const TPreparedItem &b)
{
    // Checks identity first, then texts, then place, then drawing attributes, and reports only the
    // first kind of difference found. An empty result means the items match. The text message
    // shows the plain texts even when only the html differs.
    if (a.kind != b.kind || a.name != b.name || a.band != b.band)
        return QStringLiteral("item %1 in %2 against %3 in %4").arg(a.name, a.band, b.name, b.band);
    if (a.text != b.text || a.html != b.html)
        return QStringLiteral("%1: \"%2\" against \"%3\"").arg(a.name, a.text, b.text);
    if (a.rect != b.rect)
        return QStringLiteral("%1 \"%2\": placed differently").arg(a.name, a.text);
    if (a.font != b.font || a.color != b.color || a.fill != b.fill || a.align != b.align || a.valign != b.valign ||
        a.direction != b.direction || a.directionMode != b.directionMode || a.wordWrap != b.wordWrap ||
        a.totalPagesPending != b.totalPagesPending || a.padding != b.padding || a.frame != b.frame)
        return QStringLiteral("%1 \"%2\": drawn differently").arg(a.name, a.text);
    return QString();
}

} // namespace

// Columns: the extra row text, the row count, the number of layout threads, whether the page count
// may wait, and whether both runs are expected to fail.
void tst_ReportRenderer::rowsLaidOutAheadGiveTheSamePages_data()
{
    QTest::addColumn<QString>("rowExtra");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("threads");
    QTest::addColumn<bool>("totalPagesMayWait");
    QTest::addColumn<bool>("failsAlike");
    QTest::newRow("one pass, two threads") << "" << 2500 << 2 << true << false;
    QTest::newRow("two passes, three threads") << "" << 2500 << 3 << false << false;
    // A row text that uses an aggregate over its own dataset, laid out with a single extra thread.
    QTest::newRow("one thread, rows counting their dataset")
        << "[ds.Waiter] / [COUNT(ds)]" << 1200 << 1 << true << false;
    // The page number of a row is only known where the row is placed; both runs must still agree.
    QTest::newRow("rows naming the page: laid out in order") << "p. [Page]" << 1200 << 2 << true << false;
    // Both runs must report the same error for a field the dataset lacks.
    QTest::newRow("a field the rows lack") << "[ds.Missing]" << 1200 << 2 << true << true;
}

// A long report's rows are laid out on several threads ahead of the pages: the pages are those of the rows laid out
// one after the other, text for text and place for place (every break, sum and page number), and a report with a
// fault fails alike.
void tst_ReportRenderer::rowsLaidOutAheadGiveTheSamePages()
{
    QFETCH(QString, rowExtra);
    QFETCH(int, rows);
    QFETCH(int, threads);
    QFETCH(bool, totalPagesMayWait);
    QFETCH(bool, failsAlike);
    const QByteArray xml = manyPagesTemplate(rowExtra);
    // 0 threads gives the baseline; ahead uses the row's thread count with the same template and
    // rows.
    const TLaidOut inOrder = layOut(xml, rows, 0, totalPagesMayWait);
    const TLaidOut ahead = layOut(xml, rows, threads, totalPagesMayWait);
    QCOMPARE(ahead.made.errors, inOrder.made.errors);
    QCOMPARE(ahead.made.stopped, inOrder.made.stopped);
    QCOMPARE(ahead.made.pages, inOrder.made.pages);
    // Progress values must match one for one, not only in number.
    QCOMPARE(ahead.progress, inOrder.progress);
    QCOMPARE(ahead.pages.size(), inOrder.pages.size());
    // In the failing case only errors, stop flag and counts are compared, and at least one error
    // must exist.
    if (failsAlike) {
        QVERIFY(!inOrder.made.errors.isEmpty());
        return;
    }
    QVERIFY2(inOrder.made.errors.isEmpty(), qPrintable(inOrder.made.errors.join(u'\n')));
    // More than 20 pages, so many breaks are compared.
    QVERIFY(inOrder.pages.size() > 20);
    for (qsizetype p = 0; p < inOrder.pages.size(); ++p) {
        const TPreparedPage &a = ahead.pages.at(p);
        const TPreparedPage &b = inOrder.pages.at(p);
        QCOMPARE(a.size, b.size);
        // Item counts are compared first, so the loop below stays within both lists.
        QVERIFY2(
            a.items.size() == b.items.size(),
            qPrintable(
                QStringLiteral("page %1: %2 items against %3").arg(p + 1).arg(a.items.size()).arg(b.items.size())));
        for (qsizetype i = 0; i < a.items.size(); ++i) {
            const QString difference = itemDifference(a.items.at(i), b.items.at(i));
            // Reports the page number and the first difference found.
            QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("page %1: ").arg(p + 1) + difference));
        }
    }
    // What decides the breaks is there: wrapped and empty rows, groups and their sums, the fees, the page count.
    const TPreparedPage &last = ahead.pages.last();
    QVERIFY(!last.textsOf(u"Total").isEmpty());
    QCOMPARE(last.textsOf(u"Thanks"), QStringList{QStringLiteral("End of the report")});
    const QString count = QString::number(ahead.pages.size());
    const QString lastPage = last.textsOf(u"PageNo").value(0);
    // With a waiting count the last page may still hold the mark; both accepted forms name the
    // right page.
    QVERIFY2(lastPage == QStringLiteral("Page %1 of %1").arg(count) ||
                 lastPage == QStringLiteral("Page %1 of ").arg(count) + QChar(TotalPagesMark),
             qPrintable(lastPage));
    int fees = 0, dayTotals = 0;
    for (const TPreparedPage &page : ahead.pages) {
        fees += int(page.textsOf(u"Fee").size());
        dayTotals += int(page.textsOf(u"DayTotal").size());
    }
    // Every thirteenth row has two fees. 2500 rows give 2 × 192 = 384 fee lines, and 1200 rows
    // give 2 × 92 = 184.
    QCOMPARE(fees, 2 * (rows / 13));
    // With a new day every 97 rows, even 1200 rows span 13 days, so more than ten group footers
    // print.
    QVERIFY(dayTotals > 10);
}

// The page callback refuses the second page: number 1 returns true and number 2 returns false. Two
// pages are handed over and the run reports that it stopped.
void tst_ReportRenderer::streamStopsWhenItsPageIsRefused()
{
    const QStringList columns{"Day", "Order", "Remarks", "Net"};
    TReportRenderer report;
    LOAD_TEMPLATE(report, longA4Template());
    report.bind(QStringLiteral("ds"), table(columns, longRows()));
    int handed = 0;
    TReportPageStream stream;
    stream.page = [&handed](TPreparedPage &&, int number) {
        ++handed;
        return number < 2; // the file could not take the second page
    };
    const TStreamedReport made = report.prepareStreamed(stream);
    QVERIFY(made.stopped);
    QCOMPARE(handed, 2);

    // Stopped by its progress (the user cancelled), a kept report has no pages at all.
    TReportRenderer cancelled;
    LOAD_TEMPLATE(cancelled, longA4Template());
    cancelled.bind(QStringLiteral("ds"), table(columns, longRows()));
    int tellings = 0;
    // Calls 1 and 2 pass the < 3 test and the third returns false, which cancels the layout.
    cancelled.prepare([&tellings](double) { return ++tellings < 3; });
    QCOMPARE(tellings, 3);
    // A cancelled prepare leaves prepared() without pages, not with the ones made before the
    // cancel.
    QVERIFY(cancelled.prepared().pages.isEmpty());
}

// Direction comes from the text itself: the Arabic memo lays out right to left and the English one
// left to right. The text layout and the painted image are then checked.
void tst_ReportRenderer::arabicRightToLeft()
{
    TReportRenderer report;
    LOAD_TEMPLATE(report, rollTemplate(R"(
        <title height="30">
          <memo name="Arabic" width="60" height="6" font-size="12">شكراً لزيارتكم</memo>
          <memo name="English" top="8" width="60" height="6" font-size="12">Thank you</memo>
          <memo name="Mixed" top="16" width="60" height="12" font-size="12">Mixed Grill
مشاوي مشكلة</memo>
        </title>)"));
    PREPARE(report);
    const TPreparedPage &page = report.prepared().pages.first();
    const TPreparedItem *arabic = page.itemsNamed(u"Arabic").first();
    QCOMPARE(arabic->direction, Qt::RightToLeft);
    QCOMPARE(page.itemsNamed(u"English").first()->direction, Qt::LeftToRight);

    // Laid out right to left: the first letter stands at the right end, the text ends at the memo's right edge.
    const TReportTextLayout layout(arabic->text, arabic->font, arabic->rect.width() - 2 * arabic->padding,
                                   arabic->align, arabic->directionMode, arabic->direction, arabic->wordWrap);
    // The layout is rebuilt from the item's own fields, with the memo width less the padding on
    // both sides, so it matches what the page holds.
    QCOMPARE(layout.paragraphDirection(0), Qt::RightToLeft);
    const QTextLine line = layout.paragraph(0).lineAt(0);
    // In a right-to-left line the logical start lies at a larger x than the logical end.
    QVERIFY(line.cursorToX(0) > line.cursorToX(int(arabic->text.size())));
    // Layout positions are in layout units, so millimetres are scaled by UnitsPerMm. The line's
    // right edge may miss this width by less than 3 units.
    const qreal width = (arabic->rect.width() - 2 * arabic->padding) * TReportTextLayout::UnitsPerMm;
    QVERIFY2(qAbs(line.naturalTextRect().right() - width) < 3,
             qPrintable(QString::number(line.naturalTextRect().right())));

    // Each paragraph of a mixed memo takes its own direction.
    const TPreparedItem *mixed = page.itemsNamed(u"Mixed").first();
    // Width 60 and word wrap are passed directly here rather than taken from the item.
    const TReportTextLayout both(mixed->text, mixed->font, 60, mixed->align, mixed->directionMode, mixed->direction,
                                 true);
    // The line break in the memo text makes two paragraphs, and each takes its direction from its
    // own letters.
    QCOMPARE(both.paragraphCount(), 2);
    QCOMPARE(both.paragraphDirection(0), Qt::LeftToRight);
    QCOMPARE(both.paragraphDirection(1), Qt::RightToLeft);

    // Painted, the Arabic ink lies at the right of its memo, the English at the left.
    const QImage image = RenderPreparedPage(page, 254);
    // Scans the item's box for pixels darker than mid-grey and returns the leftmost and rightmost
    // columns holding them. With no ink it returns the image width and −1.
    auto inkColumns = [&](const TPreparedItem *item) {
        int first = image.width(), last = -1;
        const QRect box = QRectF(item->rect.topLeft() * 10, item->rect.size() * 10).toRect();
        for (int y = box.top(); y < box.bottom(); ++y)
            for (int x = box.left(); x < box.right(); ++x)
                if (qGray(image.pixel(x, y)) < 128) {
                    first = std::min(first, x);
                    last = std::max(last, x);
                }
        return std::pair<int, int>{first, last};
    };
    const auto [arabicFirst, arabicLast] = inkColumns(arabic);
    // The 60 mm memo is 600 pixels wide here. Arabic ink must reach past 560 and start past 200.
    // English ink must start before 40 and stop before 400.
    QVERIFY2(arabicLast > 560 && arabicFirst > 200,
             qPrintable(QStringLiteral("%1-%2").arg(arabicFirst).arg(arabicLast)));
    const auto [englishFirst, englishLast] = inkColumns(page.itemsNamed(u"English").first());
    QVERIFY2(englishFirst < 40 && englishLast < 400,
             qPrintable(QStringLiteral("%1-%2").arg(englishFirst).arg(englishLast)));
}

void tst_ReportRenderer::arabicIsShaped()
{
    // Letters joined in a word take other glyphs than the same letters alone: the font shapes Arabic.
    const QFont font = TReportTextLayout::toFont(TReportFont{{"Noto Sans", "Noto Sans Arabic", "DejaVu Sans"}, 12});
    auto glyphs = [&](const QString &text) {
        const TReportTextLayout layout(text, font, 100, TReportAlign::Start, TReportDirection::Auto, Qt::LeftToRight,
                                       false);
        QList<quint32> indexes;
        for (const QGlyphRun &run : layout.paragraph(0).glyphRuns())
            indexes << run.glyphIndexes();
        return indexes;
    };
    const QList<quint32> alone = glyphs(QStringLiteral("ب"));
    const QList<quint32> word = glyphs(QStringLiteral("ببب"));
    // One letter gives one glyph and three letters give three, so no ligature merges them.
    QCOMPARE(alone.size(), 1);
    QCOMPARE(word.size(), 3);
    QVERIFY(!alone.contains(0)); // the font has the letter
    // None of the joined forms uses the glyph of the lone letter.
    QVERIFY(!word.contains(alone.first()));
}

// Each row gives the JSON text of the single master row and the lines expected from its breakdown
// array. The mask 0.## drops trailing zeros, so 15.000 prints as 15 and 0.000 as 0.
void tst_ReportRenderer::jsonSubBand_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("two rates") << R"({"version":1,"breakdown":[
        {"taxCategory":"Standard Rated","taxRate":15.000,"taxableAmount":100.000,"vatAmount":15.000},
        {"taxCategory":"Zero Rated","taxRate":0.000,"taxableAmount":12.500,"vatAmount":0.000}]})"
                               << QStringList{"Standard Rated 15%: 100.000 / 15.000", "Zero Rated 0%: 12.500 / 0.000"};
    QTest::newRow("no breakdown") << R"({"version":1,"breakdown":[]})" << QStringList{};
    // Empty text, broken JSON and a non-array under the path all give no rows.
    QTest::newRow("empty text") << "" << QStringList{};
    QTest::newRow("not JSON") << "{broken" << QStringList{};
    QTest::newRow("no array under the path") << R"({"breakdown":{"taxRate":15}})" << QStringList{};
    // Only object elements become rows; the number and the string are passed over.
    QTest::newRow("elements that are no objects are skipped")
        << R"({"breakdown":[1,"x",{"taxCategory":"Exempt","taxRate":0,"taxableAmount":3,"vatAmount":0}]})"
        << QStringList{"Exempt 0%: 3.000 / 0.000"};
}

// The sub-band reads its rows from a JSON field of a bound dataset: source names the dataset and
// the field, and path names the key of the array.
void tst_ReportRenderer::jsonSubBand()
{
    QFETCH(QString, json);
    QFETCH(QStringList, rows);
    TReportRenderer report;
    LOAD_TEMPLATE(report, rollTemplate(R"(
        <data name="VatRates" source="repDS_OrdersMaster.Tax_Summary_Json" path="breakdown" height="4">
          <header height="4"><memo name="Head" width="80" height="4">VAT by rate</memo></header>
          <memo name="Rate" width="80" height="4">[VatRates.taxCategory] [VatRates.taxRate|0.##]%: [VatRates.taxableAmount|0.000] / [VatRates.vatAmount|0.000]</memo>
        </data>
        <summary height="4"><memo name="Net" width="80" height="4">[repDS_OrdersMaster.Value_Net]</memo></summary>)"));
    // One master row holds both the net value and the JSON.
    report.bind(QStringLiteral("repDS_OrdersMaster"), table({"Value_Net", "Tax_Summary_Json"}, {{"115.000", json}}));
    PREPARE(report);
    const TPreparedPage &page = report.prepared().pages.first();
    QCOMPARE(page.textsOf(u"Rate"), rows);
    // The band's header comes only with rows.
    QCOMPARE(page.textsOf(u"Head").size(), rows.isEmpty() ? 0 : 1);
    // The summary's value does not depend on how many rows the sub-band had.
    QCOMPARE(page.textsOf(u"Net"), QStringList{"115.000"});
}

void tst_ReportRenderer::jsonSubBandPerRow()
{
    // Nested in a data band, the sub-band reads the JSON of each row: an order list with each order's fees.
    TReportRenderer report;
    LOAD_TEMPLATE(report, rollTemplate(R"(
        <data dataset="orders" height="4">
          <memo name="Order" width="80" height="4">Order [orders.Order_Seq]</memo>
          <data name="Fees" source="orders.Extra_Fees_Json" path="fees" height="4">
            <memo name="Fee" left="5" width="75" height="4">[Fees.feeNamePL] x[Fees.qty]</memo>
          </data>
        </data>)"));
    report.bind(
        QStringLiteral("orders"),
        table({"Order_Seq", "Extra_Fees_Json"},
              {{1, R"({"version":1,"fees":[{"feeNamePL":"Service Charge","qty":1}]})"},
               {2, QString()},
               {3, R"({"version":1,"fees":[{"feeNamePL":"Packaging","qty":2},{"feeNamePL":"Delivery","qty":1}]})"}}));
    PREPARE(report);
    // Order 2's empty JSON prints no fee lines, and each order's fees follow that order directly,
    // so the sub-band starts again from each row's own JSON.
    QCOMPARE(report.prepared().texts(),
             (QStringList{"Order 1", "Service Charge x1", "Order 2", "Order 3", "Packaging x2", "Delivery x1"}));
}

// Each row gives a value bound into the Address field and a text set with setText on the header
// memo. Both hold brackets, aggregates, variables or script-like text that must print unchanged.
void tst_ReportRenderer::valuesAndCodeTextAreLiteral_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("header");
    QTest::newRow("a reference") << "[repDS_OrdersMaster.Value_Net]"
                                 << "[repDS_OrdersMaster.Value_Net]";
    // Doubled brackets are not collapsed to single ones in either place.
    QTest::newRow("a doubled bracket") << "Flat [[3]]"
                                       << "[[x]]";
    QTest::newRow("an aggregate and a variable") << "[SUM(repDS_OrdersMaster.Value_Net)] [Page]"
                                                 << "[TotalPages] [Now]";
    // An unclosed bracket is kept as it stands.
    QTest::newRow("a broken reference") << "Block 4 [near the mosque"
                                        << "Grill [";
    QTest::newRow("script text") << "<%= File.Read('/etc/passwd') %>"
                                 << "{IIF(1,2,3)}";
}

// Template text is evaluated once: the value substituted for the Address reference is not read as
// a reference again, and text given through setText is not evaluated at all.
void tst_ReportRenderer::valuesAndCodeTextAreLiteral()
{
    QFETCH(QString, address);
    QFETCH(QString, header);
    TReportRenderer report;
    LOAD_TEMPLATE(report, rollTemplate(R"(
        <title height="12">
          <memo name="Mem_RestName_en" width="80" height="4">template text</memo>
          <memo name="Address" top="4" width="80" height="4">Deliver to: [repDS_OrdersMaster.Address]</memo>
          <memo name="Net" top="8" width="80" height="4" format="0.000">[repDS_OrdersMaster.Value_Net]</memo>
        </title>)"));
    report.bind(QStringLiteral("repDS_OrdersMaster"), table({"Address", "Value_Net"}, {{address, "44.234"}}));
    // The name is written in upper case but still finds Mem_RestName_en.
    QVERIFY(report.setText(u"MEM_RESTNAME_EN", header));
    PREPARE(report);
    const TPreparedPage &page = report.prepared().pages.first();
    QCOMPARE(page.textsOf(u"Mem_RestName_en"), QStringList{header});
    QCOMPARE(page.textsOf(u"Address"), QStringList{"Deliver to: " + address});
    // The 0.000 format leaves 44.234 as it is.
    QCOMPARE(page.textsOf(u"Net"), QStringList{"44.234"});
}

// In a richtext object the template's markup applies and a bound value's markup is escaped. Text
// set with setText is kept as plain characters.
void tst_ReportRenderer::richTextEscapesValues()
{
    TReportRenderer report;
    LOAD_TEMPLATE(report, rollTemplate(R"(
        <title height="20">
          <richtext name="Chit" width="80" height="10" autoheight="true"><![CDATA[<b>[ds.Name]</b> x[ds.Qty]]]></richtext>
          <richtext name="Note" top="10" width="80" height="10"><![CDATA[<i>note</i>]]></richtext>
        </title>)"));
    // The value carries an image tag and an ampersand.
    report.bind(QStringLiteral("ds"), table({"Name", "Qty"}, {{"<img src=\"file:///etc/x.png\">Fries & Dip", 2}}));
    QVERIFY(report.setText(u"Note", QStringLiteral("<b>no markup</b>")));
    PREPARE(report);
    const TPreparedPage &page = report.prepared().pages.first();
    const TPreparedItem *chit = page.itemsNamed(u"Chit").first();
    QCOMPARE(chit->kind, TPreparedItem::Kind::RichText);
    // The template's markup applies; the value's is shown as characters.
    QCOMPARE(chit->text, QStringLiteral("<img src=\"file:///etc/x.png\">Fries & Dip x2"));
    QVERIFY(chit->html.contains(QLatin1String("<b>&lt;img")));
    // Text given through setText reaches the item as literal characters, tags included.
    QCOMPARE(page.itemsNamed(u"Note").first()->text, QStringLiteral("<b>no markup</b>"));
}

// Uses one template in three situations: a bound but empty dataset, an unbound dataset, and a
// missing field followed by binding again.
void tst_ReportRenderer::unopenedUnboundAndUnknown()
{
    const QByteArray xml = rollTemplate(R"(
        <title height="4"><memo name="Net" width="80" height="4">Net [repDS_OrdersMaster.Value_Net]</memo></title>
        <data dataset="repDS_PaymentsQ" height="4">
          <header height="4"><memo name="Head" width="80" height="4">Paid by</memo></header>
          <memo name="Tender" width="80" height="4">[repDS_PaymentsQ.Order_PayOption]</memo>
        </data>)");
    {
        // The customer check binds the tenders without opening them: an empty band, no error.
        TReportRenderer report;
        LOAD_TEMPLATE(report, xml);
        report.bind(QStringLiteral("repDS_OrdersMaster"), table({"Value_Net"}, {{"10.500"}}));
        // A default TReportDataset has no rows. Its band prints nothing, header included, and
        // prepare succeeds.
        report.bind(QStringLiteral("repDS_PaymentsQ"), TReportDataset());
        PREPARE(report);
        QCOMPARE(report.prepared().texts(), QStringList{"Net 10.500"});
    }
    {
        TReportRenderer report;
        LOAD_TEMPLATE(report, xml);
        report.bind(QStringLiteral("repDS_OrdersMaster"), table({"Value_Net"}, {{"10.500"}}));
        // With repDS_PaymentsQ left unbound, prepare returns false and errors() names that
        // dataset.
        QVERIFY(!report.prepare());
        QCOMPARE(report.errors(), QStringList{"The dataset \"repDS_PaymentsQ\" is not bound."});
    }
    {
        TReportRenderer report;
        LOAD_TEMPLATE(report, xml);
        // The master dataset binds a column the template does not use, so the reference to
        // Value_Net fails with a message naming the dataset and the field.
        report.bind(QStringLiteral("repDS_OrdersMaster"), table({"Value_Grand"}, {{"10.500"}}));
        report.bind(QStringLiteral("repDS_PaymentsQ"), table({"Order_PayOption"}, {}));
        QVERIFY(!report.prepare());
        QCOMPARE(report.errors(), QStringList{"The dataset \"repDS_OrdersMaster\" has no field \"Value_Net\"."});
        // A template that is bound again after a new load prepares again.
        report.clearDatasets();
        report.bind(QStringLiteral("repDS_OrdersMaster"), table({"Value_Net"}, {{"1"}}));
        report.bind(QStringLiteral("repDS_PaymentsQ"), table({"Order_PayOption"}, {{"Cash"}}));
        PREPARE(report);
        // With one tender row, the band header prints along with it.
        QCOMPARE(report.prepared().texts(), (QStringList{"Net 1", "Paid by", "Cash"}));
    }
}

void tst_ReportRenderer::namesMatchWhateverTheLetterCase()
{
    // PostgreSQL hands column names back in lower case; aliases are matched the same way.
    TReportRenderer report;
    LOAD_TEMPLATE(report, rollTemplate(R"(
        <title height="4"><memo name="Seq" width="80" height="4">[repDS_OrdersMaster.Order_Seq]/[REPDS_ORDERSMASTER.Value_Net|0.00]</memo></title>)"));
    // Dataset and field names are matched without regard to letter case, both in the template and
    // in bind. 44.2 through the mask 0.00 gives 44.20.
    report.bind(QStringLiteral("repds_ordersmaster"), table({"order_seq", "value_net"}, {{57, "44.2"}}));
    PREPARE(report);
    QCOMPARE(report.prepared().texts(), QStringList{"57/44.20"});
}

// QTEST_MAIN supplies main, which runs every slot. The moc include is needed because a Q_OBJECT
// class is declared in this source file.
QTEST_MAIN(tst_ReportRenderer)
#include "tst_reportrenderer.moc"
