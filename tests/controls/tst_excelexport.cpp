/*
 * Tests the Excel export. writeXlsx turns an item model into a one-sheet .xlsx file,
 * validExcelSheetName makes a title usable as a sheet name, and ExportToExcel wraps them with a
 * file-name question and an error message, reached through TExcelExportHooks. Each written file is
 * opened again by a small reader built on minizip and QXmlStreamReader. The reader maps each cell
 * reference to its type, value and style, and resolves styles to number formats, fills and bold
 * fonts. Models come from hand-built standard items, a model that hands out rows in batches, and
 * recordsets captured from the test database. init gives each test a fresh temporary folder, so
 * the folder checks see only that test's files.
 */
#include "controls/ExcelExportUnit.h"
#include "core/ExcelWriter.h"
#include "core/Money.h"
#include "core/RecordsetTableModel.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QtTest>
#include <minizip/unzip.h>

namespace {

// Just enough of an .xlsx reader to check what the export wrote: cells with their types and styles, the
// fills, fonts and number formats of the styles, the column widths and the sheet's name.
class TXlsxReader
{
public:
    // One cell as read from the sheet: value holds the <v> or inline <t> text, and style indexes
    // xfs.
    struct TCell {
        QString type; // "" number, "s" shared string, "b" Boolean, "str"/"inlineStr" text
        QString value;
        int style = 0;
        bool formula = false;
    };
    // One cellXfs entry; its ids index numFmts, boldFonts and fills.
    struct TXf {
        int numFmtId = 0;
        int fontId = 0;
        int fillId = 0;
    };

    // Reads the sheet, styles, workbook and shared strings out of the zip, then parses each. Only
    // the shared strings may be missing; the lookups run later, when text() is called.
    bool load(const QString &path)
    {
        unzFile zip = unzOpen(QFile::encodeName(path).constData());
        if (!zip)
            return false;
        // Returns an empty array when the entry is missing or cannot be opened. The 1 passed to
        // unzLocateFile makes the name match case-sensitively.
        const auto entry = [zip](const char *name) {
            QByteArray data;
            if (unzLocateFile(zip, name, 1) != UNZ_OK || unzOpenCurrentFile(zip) != UNZ_OK)
                return data;
            char buffer[8192];
            int n = 0;
            // Reads 8 KB chunks until unzReadCurrentFile returns 0 at the end or a negative error;
            // either way the loop stops with what was read.
            while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
                data.append(buffer, n);
            unzCloseCurrentFile(zip);
            return data;
        };
        sheetXml = entry("xl/worksheets/sheet1.xml");
        stylesXml = entry("xl/styles.xml");
        const QByteArray workbook = entry("xl/workbook.xml");
        const QByteArray shared = entry("xl/sharedStrings.xml");
        unzClose(zip);
        // sharedStrings.xml may be absent, since a sheet can hold no shared text.
        if (sheetXml.isEmpty() || stylesXml.isEmpty() || workbook.isEmpty())
            return false;
        readWorkbook(workbook);
        readSharedStrings(shared);
        readSheet();
        readStyles();
        return true;
    }

    bool has(const QString &ref) const { return cells.contains(ref); }
    TCell cell(const QString &ref) const { return cells.value(ref); }
    QString text(const QString &ref) const
    {
        const TCell c = cell(ref);
        // A shared-string cell holds an index, so value "3" gives the fourth string and an index
        // out of range gives an empty one. Other cells hold their text directly.
        return c.type == QLatin1String("s") ? sharedStrings.value(c.value.toInt()) : c.value;
    }
    double number(const QString &ref) const { return cell(ref).value.toDouble(); }
    QString numberFormat(const QString &ref) const
    {
        // A style past the end of xfs gives a default TXf with numFmtId 0, read as General. A
        // built-in id that is not in numFmts shows as "builtin N".
        const int id = xfs.value(cell(ref).style).numFmtId;
        return id == 0 ? QStringLiteral("General") : numFmts.value(id, QStringLiteral("builtin %1").arg(id));
    }
    // Out-of-range ids give an empty fill and a font that is not bold.
    QString fill(const QString &ref) const { return fills.value(xfs.value(cell(ref).style).fillId); }
    bool bold(const QString &ref) const { return boldFonts.value(xfs.value(cell(ref).style).fontId); }
    // -1 marks a column that has no <col> entry.
    double width(int column) const { return widths.value(column, -1); }

    QString sheetName;
    QByteArray sheetXml;
    QByteArray stylesXml;
    QMap<QString, TCell> cells;
    QStringList sharedStrings;
    QMap<int, double> widths; // by 1-based column
    QList<TXf> xfs;
    QMap<int, QString> numFmts;
    QStringList fills; // fgColor rgb of each fill, empty when none
    QList<bool> boldFonts;

private:
    // Stops at the first <sheet> start element anywhere in the document. When readNextStartElement
    // returns false at an end tag, the atEnd test keeps the loop going and readNext steps past
    // that tag.
    void readWorkbook(const QByteArray &xml)
    {
        QXmlStreamReader r(xml);
        while (r.readNextStartElement() || !r.atEnd()) {
            if (r.isStartElement() && r.name() == QLatin1String("sheet")) {
                sheetName = r.attributes().value(QLatin1String("name")).toString();
                return;
            }
            r.readNext();
        }
    }

    // Joins every <t> inside one <si>, so rich-text runs become one string. Strings are appended
    // in document order, so their positions are the indexes that cells use.
    void readSharedStrings(const QByteArray &xml)
    {
        QXmlStreamReader r(xml);
        QString current;
        bool inSi = false;
        while (!r.atEnd()) {
            r.readNext();
            if (r.isStartElement() && r.name() == QLatin1String("si")) {
                inSi = true;
                current.clear();
            } else if (r.isStartElement() && r.name() == QLatin1String("t") && inSi) {
                current += r.readElementText();
            } else if (r.isEndElement() && r.name() == QLatin1String("si")) {
                sharedStrings.append(current);
                inSi = false;
            }
        }
    }

    // Walks the sheet once. A <c> start resets the current cell and reads its r, t and s
    // attributes, with s defaulting to 0. <v>, <t> and <f> inside the cell fill it in, and the
    // </c> end stores it under its reference.
    void readSheet()
    {
        QXmlStreamReader r(sheetXml);
        QString ref;
        TCell c;
        while (!r.atEnd()) {
            r.readNext();
            if (!r.isStartElement()) {
                if (r.isEndElement() && r.name() == QLatin1String("c"))
                    cells.insert(ref, c);
                continue;
            }
            const auto a = r.attributes();
            if (r.name() == QLatin1String("col")) {
                const int min = a.value(QLatin1String("min")).toInt();
                const int max = a.value(QLatin1String("max")).toInt();
                // A range such as min 2, max 4 gives the same width to columns 2, 3 and 4.
                for (int col = min; col <= max; ++col)
                    widths.insert(col, a.value(QLatin1String("width")).toDouble());
            } else if (r.name() == QLatin1String("c")) {
                ref = a.value(QLatin1String("r")).toString();
                c = TCell();
                c.type = a.value(QLatin1String("t")).toString();
                c.style = a.value(QLatin1String("s")).toInt();
            } else if (r.name() == QLatin1String("v")) {
                // readElementText consumes through </v>, so the next token read is a sibling or
                // </c>.
                c.value = r.readElementText();
            } else if (r.name() == QLatin1String("f")) {
                c.formula = true;
            } else if (r.name() == QLatin1String("t")) {
                c.value = r.readElementText();
            }
        }
    }

    // Tracks the top-level section it is in, so <font>, <fill> and <xf> count only inside fonts,
    // fills and cellXfs. The <xf> entries of cellStyleXfs are skipped because a cell's s attribute
    // indexes cellXfs. Fonts and fills are appended in order, so a fontId or fillId is a plain
    // list index.
    void readStyles()
    {
        QXmlStreamReader r(stylesXml);
        QString section;
        while (!r.atEnd()) {
            r.readNext();
            // Leaving a section clears it, so later elements are not taken as its children.
            if (r.isEndElement() && r.name() == section)
                section.clear();
            if (!r.isStartElement())
                continue;
            const auto a = r.attributes();
            const auto name = r.name();
            if (name == QLatin1String("numFmts") || name == QLatin1String("fonts") || name == QLatin1String("fills") ||
                name == QLatin1String("cellXfs") || name == QLatin1String("cellStyleXfs")) {
                section = name.toString();
            } else if (name == QLatin1String("numFmt")) {
                numFmts.insert(a.value(QLatin1String("numFmtId")).toInt(),
                               a.value(QLatin1String("formatCode")).toString());
            } else if (section == QLatin1String("fonts") && name == QLatin1String("font")) {
                // Each <font> adds a not-bold entry; a <b> inside it sets that last entry to bold.
                boldFonts.append(false);
            } else if (section == QLatin1String("fonts") && name == QLatin1String("b")) {
                boldFonts.last() = true;
            } else if (section == QLatin1String("fills") && name == QLatin1String("fill")) {
                fills.append(QString());
            } else if (section == QLatin1String("fills") && name == QLatin1String("fgColor")) {
                // A fill without fgColor, such as a fill with no pattern, stays empty.
                fills.last() = a.value(QLatin1String("rgb")).toString();
            } else if (section == QLatin1String("cellXfs") && name == QLatin1String("xf")) {
                xfs.append({a.value(QLatin1String("numFmtId")).toInt(), a.value(QLatin1String("fontId")).toInt(),
                            a.value(QLatin1String("fillId")).toInt()});
            }
        }
    }
};

// Puts each value in an item's edit role as given, so the export sees the original types: int,
// TMoney, bool, QDate, QDateTime, qlonglong, double and text. A null QVariant leaves the item
// without data.
QList<QStandardItem *> rowOf(const QVariantList &values)
{
    QList<QStandardItem *> items;
    for (const QVariant &v : values) {
        auto *item = new QStandardItem;
        item->setData(v, Qt::EditRole);
        items.append(item);
    }
    return items;
}

// Hands its rows out in batches, as models over large results do.
class TBatchModel : public QAbstractTableModel
{
public:
    // initial sets how many rows are fetched at the start; by default one batch, capped at the
    // total. rowCount reports only fetched rows, so the export has to call fetchMore while
    // canFetchMore holds to see them all.
    TBatchModel(int total, int batch, int initial = -1)
        : m_total(total), m_batch(batch), m_fetched(initial < 0 ? std::min(batch, total) : initial)
    {}
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : m_fetched; }
    int columnCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : 1; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Every cell holds its 1-based row number, so row 1000 holds 1000 and lands in A1001,
        // below the title row.
        return role == Qt::DisplayRole || role == Qt::EditRole ? QVariant(index.row() + 1) : QVariant();
    }
    QVariant headerData(int, Qt::Orientation orientation, int role) const override
    {
        return orientation == Qt::Horizontal && role == Qt::DisplayRole ? QVariant(QStringLiteral("No")) : QVariant();
    }
    bool canFetchMore(const QModelIndex &parent) const override { return !parent.isValid() && m_fetched < m_total; }
    void fetchMore(const QModelIndex &parent) override
    {
        if (parent.isValid())
            return;
        // The last batch is cut to what remains: total 5, batch 3, with 3 fetched, gives 2.
        const int more = std::min(m_batch, m_total - m_fetched);
        // begin/endInsertRows around the change in count let views and the export see the new
        // rows.
        beginInsertRows({}, m_fetched, m_fetched + more - 1);
        m_fetched += more;
        endInsertRows();
    }

private:
    int m_total;
    int m_batch;
    int m_fetched;
};

// Long enough that the Note column's width comes from this text and not from its title.
const QString LongNote = QStringLiteral("Allergic to nuts; call the guest before sending the dessert course");

} // namespace

class tst_ExcelExport : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void typedCellsTitleFillAndWidths();
    void sheetName_data();
    void sheetName();
    void sheetNameAcceptedByWorkbook();
    void rowsNotFetchedYetAreExported();
    void exactDecimalsAndAllRowsOfAStatement();
    void decimalsOfACapturedRecordsetAreNumbers();
    void emptyModelOpensNoDialog();
    void cancelledDialogWritesNothing();
    void savesUnderChosenName();
    void failureIsShownCursorRestoredOldFileKept();

private:
    std::unique_ptr<QStandardItemModel> sampleModel();
    std::unique_ptr<QTemporaryDir> m_dir;
};

// Runs before each test function. The previous folder is removed with its files when the pointer
// is replaced.
void tst_ExcelExport::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Two data rows cover the kinds of cell the export handles: whole numbers, text (Arabic and
// formula-like), TMoney, Booleans, dates, date-times, a 19-digit id, a fraction and a long note.
// The second row adds a date before 1900 and two null values.
std::unique_ptr<QStandardItemModel> tst_ExcelExport::sampleModel()
{
    auto model = std::make_unique<QStandardItemModel>(0, 9);
    model->setHorizontalHeaderLabels(
        {"Order No", "Customer", "Amount", "Paid", "Date", "Opened", "Master ID", "Rate", "Note"});
    model->appendRow(rowOf({1001, QStringLiteral("مطعم الواحة"), QVariant::fromValue(TMoney::parse(u"12.5").value()),
                            true, QDate(2024, 5, 1), QDateTime(QDate(2024, 5, 1), QTime(13, 45)),
                            qlonglong(1234567890123456789LL), 0.15, LongNote}));
    model->appendRow(rowOf({1002, QStringLiteral("=SUM(A1:A2)"), QVariant::fromValue(TMoney::parse(u"-3.125").value()),
                            false, QDate(1899, 12, 31), QVariant(), qlonglong(42), 2.0, QVariant()}));
    return model;
}

void tst_ExcelExport::typedCellsTitleFillAndWidths()
{
    auto model = sampleModel();
    const QString path = m_dir->filePath(QStringLiteral("typed.xlsx"));
    QString error;
    QVERIFY2(writeXlsx(model.get(), QStringLiteral("Orders"), path, &error), qPrintable(error));

    TXlsxReader x;
    QVERIFY(x.load(path));
    QCOMPARE(x.sheetName, QStringLiteral("Orders"));

    // Title row: row 1, text, bold, filled with red 226, green 239, blue 218.
    const QStringList titles{"Order No", "Customer", "Amount", "Paid", "Date", "Opened", "Master ID", "Rate", "Note"};
    for (int c = 0; c < titles.size(); ++c) {
        const QString ref = QString(QChar(u'A' + c)) + QLatin1Char('1');
        QCOMPARE(x.text(ref), titles.at(c));
        QCOMPARE(x.fill(ref), QStringLiteral("FFE2EFDA"));
        QVERIFY(x.bold(ref));
    }
    // No title beyond the ninth column, and data rows carry no fill.
    QVERIFY(!x.has(QStringLiteral("J1")));
    QCOMPARE(x.fill(QStringLiteral("A2")), QString());

    // Whole numbers without grouping (they are often ids), exact to 15 digits.
    QCOMPARE(x.cell("A2").type, QString());
    QCOMPARE(x.number("A2"), 1001.0);
    QCOMPARE(x.numberFormat("A2"), QStringLiteral("0"));
    // Text stays text, a leading "=" included: never a formula.
    QCOMPARE(x.cell("B2").type, QStringLiteral("s"));
    QCOMPARE(x.text("B2"), QStringLiteral("مطعم الواحة"));
    QCOMPARE(x.text("B3"), QStringLiteral("=SUM(A1:A2)"));
    QVERIFY(!x.cell("B3").formula);
    // Money as a number.
    QCOMPARE(x.cell("C2").type, QString());
    QCOMPARE(x.number("C2"), 12.5);
    QCOMPARE(x.number("C3"), -3.125);
    QCOMPARE(x.numberFormat("C2"), QStringLiteral("#,##0.00##"));
    // Booleans.
    QCOMPARE(x.cell("D2").type, QStringLiteral("b"));
    QCOMPARE(x.cell("D2").value, QStringLiteral("1"));
    QCOMPARE(x.cell("D3").value, QStringLiteral("0"));
    // Dates as Excel serial numbers with a date format; 1 May 2024 is day 45413.
    QCOMPARE(x.cell("E2").type, QString());
    QCOMPARE(x.number("E2"), 45413.0);
    QCOMPARE(x.numberFormat("E2"), QStringLiteral("dd/mm/yyyy"));
    QCOMPARE(x.text("E3"), QStringLiteral("1899-12-31")); // before Excel's first day: kept as text
    // 13:45 adds (13 * 60 + 45) / 1440 = 825 / 1440 of a day to the date's serial number 45413.
    QVERIFY(qAbs(x.number("F2") - (45413.0 + (13 * 60 + 45) / 1440.0)) < 1e-9);
    QCOMPARE(x.numberFormat("F2"), QStringLiteral("dd/mm/yyyy hh:mm"));
    // A 64-bit id longer than Excel's 15 digits goes in as text, every digit kept.
    QCOMPARE(x.text("G2"), QStringLiteral("1234567890123456789"));
    QCOMPARE(x.cell("G2").type, QStringLiteral("s"));
    QCOMPARE(x.number("G3"), 42.0);
    QCOMPARE(x.number("H2"), 0.15);
    QCOMPARE(x.numberFormat("H2"), QStringLiteral("General"));
    // Empty values leave empty cells.
    QVERIFY(!x.has(QStringLiteral("F3")));
    QVERIFY(!x.has(QStringLiteral("I3")));

    // Widths follow the longest text of each column, titles included.
    for (int c = 1; c <= 9; ++c)
        QVERIFY2(x.width(c) >= 6 && x.width(c) <= 101, qPrintable(QString::number(x.width(c))));
    // The note's width must fall between its length + 1 and its length + 3.
    QVERIFY(x.width(9) >= LongNote.size() + 1 && x.width(9) < LongNote.size() + 4);
    // Nineteen digits of the id.
    QVERIFY(x.width(7) >= 19); // the long id
    QVERIFY(x.width(1) < x.width(2));
    QVERIFY(x.width(4) < x.width(9));
}

void tst_ExcelExport::sheetName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "Cash Box Statement of Account"
                           << "Cash Box Statement of Account";
    QTest::newRow("slashes of a date") << "Sales 01/05/2024"
                                       << "Sales 01_05_2024";
    QTest::newRow("every forbidden character") << "a[b]c:d*e?f/g\\h"
                                               << "a_b_c_d_e_f_g_h";
    QTest::newRow("longer than 31") << "Mobile App Companies Sales Report Detailed"
                                    << "Mobile App Companies Sales Repo";
    QTest::newRow("cut leaves no blank at the end") << "Mobile App Companies Sales Rep Detailed"
                                                    << "Mobile App Companies Sales Rep";
    QTest::newRow("apostrophes at the ends") << "'Quoted'"
                                             << "Quoted";
    QTest::newRow("apostrophe inside kept") << "Chef's Specials"
                                            << "Chef's Specials";
    QTest::newRow("empty") << ""
                           << "Sheet1";
    QTest::newRow("only forbidden") << "???"
                                    << "___";
    QTest::newRow("only blanks") << "   "
                                 << "Sheet1";
    QTest::newRow("reserved") << "history"
                              << "history_";
    QTest::newRow("Arabic") << QStringLiteral("تقرير المبيعات") << QStringLiteral("تقرير المبيعات");
    // Thirty x then the emoji make 31 characters but 32 UTF-16 units. The expected result keeps
    // the whole emoji and drops the y, so the cut counts a surrogate pair as one.
    QTest::newRow("emoji at the limit not split")
        << QString(30, u'x') + QStringLiteral("😀y") << QString(30, u'x') + QStringLiteral("😀");
}

void tst_ExcelExport::sheetName()
{
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(validExcelSheetName(name), expected);
}

// A title that breaks several rules at once must reach the workbook exactly as validExcelSheetName
// gives it, cut to the full 31.
void tst_ExcelExport::sheetNameAcceptedByWorkbook()
{
    QStandardItemModel model(1, 1);
    model.setData(model.index(0, 0), 1);
    const QString raw = QStringLiteral("Items: [all] / by date? 'x' and a very long tail");
    const QString path = m_dir->filePath(QStringLiteral("name.xlsx"));
    QString error;
    QVERIFY2(writeXlsx(&model, raw, path, &error), qPrintable(error));
    TXlsxReader x;
    QVERIFY(x.load(path));
    QCOMPARE(x.sheetName, validExcelSheetName(raw));
    QCOMPARE(x.sheetName.size(), 31);
}

void tst_ExcelExport::rowsNotFetchedYetAreExported()
{
    // 1000 rows in all, with only the first 100 fetched.
    TBatchModel model(1000, 100);
    QCOMPARE(model.rowCount(), 100);
    const QString path = m_dir->filePath(QStringLiteral("batches.xlsx"));
    QString error;
    QVERIFY2(writeXlsx(&model, QStringLiteral("Batches"), path, &error), qPrintable(error));
    TXlsxReader x;
    QVERIFY(x.load(path));
    // Row 1000 lands in A1001 because row 1 holds the title.
    QCOMPARE(x.number("A1001"), 1000.0);
    QVERIFY(!x.has(QStringLiteral("A1002")));

    // An export of a model that has fetched nothing yet is not "empty".
    TBatchModel unfetched(5, 5, 0);
    QCOMPARE(unfetched.rowCount(), 0);
    int asked = 0;
    TExcelExportHooks hooks;
    hooks.askFileName = [&](const QString &) {
        ++asked;
        return m_dir->filePath(QStringLiteral("unfetched.xlsx"));
    };
    QCOMPARE(ExportToExcel(&unfetched, QStringLiteral("Unfetched"), hooks), TExcelExportResult::Saved);
    QCOMPARE(asked, 1);
}

void tst_ExcelExport::exactDecimalsAndAllRowsOfAStatement()
{
    PELVORO_TEST_DATABASE(tdb);
    QSqlDatabase db = tdb->connect(QStringLiteral("excel"));
    // 600 rows: amount = n * 1.125 + 1000 with three decimals, code = n padded with zeros to five
    // digits, tenth = 0.1 * n. So n = 1 gives 1001.125, 00001 and 0.1, and n = 600 gives 1675.000.
    TSqlStatement statement(
        db, QStringLiteral("SELECT n AS row_no, (n * 1.125 + 1000)::NUMERIC(18,3) AS amount, lpad(n::text, 5, '0') AS "
                           "code, 0.1::NUMERIC(18,3) * n AS tenth FROM generate_series(1, 600) AS n ORDER BY n"));
    TRecordsetTableModel model;
    model.setRecordset(statement.execAndCapture());

    const QString path = m_dir->filePath(QStringLiteral("query.xlsx"));
    QString error;
    QVERIFY2(writeXlsx(&model, QStringLiteral("Query"), path, &error), qPrintable(error));
    TXlsxReader x;
    QVERIFY(x.load(path));
    QCOMPARE(x.text("A1"), QStringLiteral("row_no"));
    QCOMPARE(x.number("A601"), 600.0);
    QVERIFY(!x.has(QStringLiteral("A602")));
    // NUMERIC arrives as exact text and lands as a number with its decimals.
    QCOMPARE(x.cell("B2").type, QString());
    QCOMPARE(x.number("B2"), 1001.125);
    // The three decimals of NUMERIC(18,3) give a format with three fixed places.
    QCOMPARE(x.numberFormat("B2"), QStringLiteral("#,##0.000"));
    QCOMPARE(x.number("B601"), 1675.0);
    // Text of digits in a text column stays text, leading zeros kept.
    QCOMPARE(x.cell("C2").type, QStringLiteral("s"));
    QCOMPARE(x.text("C2"), QStringLiteral("00001"));
    // D4 is the third data row, so 0.1 * 3 = 0.3.
    QCOMPARE(x.number("D4"), 0.3);
    QCOMPARE(x.width(2) >= 9, true); // "1,675.000"
}

void tst_ExcelExport::decimalsOfACapturedRecordsetAreNumbers()
{
    // A grid over a captured recordset (a statement from the back office) holds amounts as exact text.
    TCapturedRecordset rows({QStringLiteral("Amount"), QStringLiteral("Code")},
                            {TSqlColumnKind::Decimal, TSqlColumnKind::Text});
    rows.appendRow({QStringLiteral("1150.125"), QStringLiteral("00042")});
    rows.appendRow({QStringLiteral("-3"), QStringLiteral("7")});
    TRecordsetTableModel model;
    model.setRecordset(rows);
    const QString path = m_dir->filePath(QStringLiteral("captured.xlsx"));
    QString error;
    QVERIFY2(writeXlsx(&model, QStringLiteral("Captured"), path, &error), qPrintable(error));
    TXlsxReader x;
    QVERIFY(x.load(path));
    // The Decimal column's text "1150.125" is written as a number with the same three-place format
    // as a NUMERIC column, and "-3" reads back as -3.
    QCOMPARE(x.cell("A2").type, QString());
    QCOMPARE(x.number("A2"), 1150.125);
    QCOMPARE(x.numberFormat("A2"), QStringLiteral("#,##0.000"));
    QCOMPARE(x.number("A3"), -3.0);
    // The Text column stays text even where its value, "7", is all digits.
    QCOMPARE(x.cell("B2").type, QStringLiteral("s"));
    QCOMPARE(x.text("B3"), QStringLiteral("7"));
}

void tst_ExcelExport::emptyModelOpensNoDialog()
{
    int asked = 0;
    TExcelExportHooks hooks;
    hooks.askFileName = [&asked](const QString &) {
        ++asked;
        return QString();
    };
    // Any error shown here fails the test.
    hooks.showError = [](const QString &text) { QFAIL(qPrintable(text)); };

    QStandardItemModel empty(0, 3);
    // A model with no rows, a null model and rows without columns all count as nothing to export,
    // before any file name is asked.
    QCOMPARE(ExportToExcel(&empty, QStringLiteral("Empty"), hooks), TExcelExportResult::NothingToExport);
    QCOMPARE(ExportToExcel(nullptr, QStringLiteral("Missing"), hooks), TExcelExportResult::NothingToExport);
    QStandardItemModel noColumns(3, 0);
    QCOMPARE(ExportToExcel(&noColumns, QStringLiteral("Empty"), hooks), TExcelExportResult::NothingToExport);
    QCOMPARE(asked, 0);
    // Hidden files are listed too, so a leftover temporary file would be caught.
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

void tst_ExcelExport::cancelledDialogWritesNothing()
{
    auto model = sampleModel();
    TExcelExportHooks hooks;
    // An empty file name stands for a cancelled dialog.
    hooks.askFileName = [](const QString &) { return QString(); };
    hooks.showError = [](const QString &text) { QFAIL(qPrintable(text)); };
    QCOMPARE(ExportToExcel(model.get(), QStringLiteral("Orders"), hooks), TExcelExportResult::Cancelled);
    QVERIFY(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    // No override cursor may be left behind after the cancel.
    QVERIFY(!QGuiApplication::overrideCursor());
}

void tst_ExcelExport::savesUnderChosenName()
{
    auto model = sampleModel();
    QStringList suggested;
    const QString chosen = m_dir->filePath(QStringLiteral("chosen by user.xlsx"));
    TExcelExportHooks hooks;
    hooks.askFileName = [&](const QString &name) {
        suggested << name;
        return chosen;
    };
    hooks.showError = [](const QString &text) { QFAIL(qPrintable(text)); };

    QCOMPARE(ExportToExcel(model.get(), QStringLiteral("Cash Box Statement of Account"), hooks),
             TExcelExportResult::Saved);
    QCOMPARE(ExportToExcel(model.get(), QStringLiteral("Sales 01/05/2024"), hooks), TExcelExportResult::Saved);
    // Each suggested name is the title with its slashes turned into underscores, plus .xlsx.
    QCOMPARE(suggested, QStringList({"Cash Box Statement of Account.xlsx", "Sales 01_05_2024.xlsx"}));
    QVERIFY(!QGuiApplication::overrideCursor());

    TXlsxReader x;
    QVERIFY(x.load(chosen));
    QCOMPARE(x.sheetName, QStringLiteral("Sales 01_05_2024")); // the second export replaced the first
    QCOMPARE(x.number("A3"), 1002.0);
    // Nothing but the workbook is left in the folder.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList({"chosen by user.xlsx"}));
}

void tst_ExcelExport::failureIsShownCursorRestoredOldFileKept()
{
    QStringList errors;
    TExcelExportHooks hooks;
    hooks.showError = [&errors](const QString &text) {
        QVERIFY(!QGuiApplication::overrideCursor()); // restored before the message shows
        errors << text;
    };

    // A folder that does not exist.
    auto model = sampleModel();
    // A path inside a folder that does not exist makes the save fail.
    const QString missing = m_dir->filePath(QStringLiteral("no such folder/x.xlsx"));
    hooks.askFileName = [&missing](const QString &) { return missing; };
    QCOMPARE(ExportToExcel(model.get(), QStringLiteral("Orders"), hooks), TExcelExportResult::Failed);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors.at(0).startsWith(QStringLiteral("The Excel file could not be saved as")), qPrintable(errors.at(0)));
    QVERIFY(!QGuiApplication::overrideCursor());

    // More columns than a sheet holds: the workbook already there is left exactly as it was.
    const QString existing = m_dir->filePath(QStringLiteral("existing.xlsx"));
    {
        QFile f(existing);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("previous export");
    }
    // 16385 columns is one more than the 16384 a sheet holds, and the error text must name that
    // limit.
    QStandardItemModel wide(1, 16385);
    wide.setData(wide.index(0, 0), 1);
    hooks.askFileName = [&existing](const QString &) { return existing; };
    QCOMPARE(ExportToExcel(&wide, QStringLiteral("Wide"), hooks), TExcelExportResult::Failed);
    QCOMPARE(errors.size(), 2);
    QVERIFY2(errors.at(1).contains(QStringLiteral("16384 columns")), qPrintable(errors.at(1)));
    QFile f(existing);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("previous export"));
    // The folder holds only the old file, so no partial or temporary file is left.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList({"existing.xlsx"}));
}

QTEST_MAIN(tst_ExcelExport)
#include "tst_excelexport.moc"
