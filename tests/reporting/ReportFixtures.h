#pragma once

#include "reporting/ReportRenderer.h"
#include "support/SourceTree.h"

#include <QDirIterator>
#include <QProcess>
#include <QtTest>

// Small templates and rows for the renderer's tests.
namespace ReportFixtures {

// A roll 80 mm wide holding `bands`, by default without margins.
inline QByteArray rollTemplate(const QString &bands, const QString &pageAttributes = QStringLiteral("margins=\"0\""))
{
    return QStringLiteral("<report version=\"1\"><page paper=\"roll\" %1>%2</page></report>")
        .arg(pageAttributes, bands)
        .toUtf8();
}

// An A4 page with 10 mm margins holding `bands`.
inline QByteArray a4Template(const QString &bands)
{
    return QStringLiteral("<report version=\"1\"><page paper=\"A4\" margins=\"10\">%1</page></report>")
        .arg(bands)
        .toUtf8();
}

inline TReportDataset table(const QStringList &columns, const QList<QVariantList> &rows)
{
    return TReportDataset(columns, rows);
}

// A4 pages of one row of `rowField` a line (26 a page), the count after the last and the number of pages in the
// footer.
inline QByteArray pagedTemplate(const QString &rowField = QStringLiteral("ds.Item"))
{
    return a4Template(QStringLiteral(R"(
        <data dataset="ds" height="10">
          <memo name="Row" width="190" height="10">[%1]</memo>
          <footer height="10"><memo name="Total" width="190" height="10">[COUNT(ds)] items</memo></footer>
        </data>
        <pageFooter height="12"><memo name="PageNo" width="190" height="12">Page [Page] of [TotalPages]</memo></pageFooter>)")
                          .arg(rowField));
}

// Loads `xml` or fails the test with the renderer's reason.
#define LOAD_TEMPLATE(report, xml)                                                                                     \
    do {                                                                                                               \
        if (!(report).loadFromData((xml), QStringLiteral("test.fr3")))                                                 \
            QFAIL(qPrintable((report).errorString()));                                                                 \
    } while (false)

// Prepares or fails the test with the report's errors.
#define PREPARE(report)                                                                                                \
    do {                                                                                                               \
        if (!(report).prepare())                                                                                       \
            QFAIL(qPrintable((report).errors().join(QLatin1Char('\n'))));                                              \
    } while (false)

// The order of the sample receipt: one settled dine-in order with three lines, VAT at two rates, paid in cash.
inline void bindSampleReceipt(TReportRenderer &report)
{
    report.bind(
        QStringLiteral("repDS_OrdersMaster"),
        table({QStringLiteral("Order_Seq"),         QStringLiteral("Order_Kind_Desc"),
               QStringLiteral("Order_Upper_Line"),  QStringLiteral("Order_Downer_Line"),
               QStringLiteral("Close_DateTime"),    QStringLiteral("Waiter_Name"),
               QStringLiteral("Cashier_Name"),      QStringLiteral("Value_Grand"),
               QStringLiteral("Delivery_Charges"),  QStringLiteral("Discount"),
               QStringLiteral("Value_ExtraFees"),   QStringLiteral("Tax_VAT"),
               QStringLiteral("Value_Net"),         QStringLiteral("Customer_Cash"),
               QStringLiteral("Customer_Change"),   QStringLiteral("Extra_Fees_Json"),
               QStringLiteral("Tax_Summary_Json"),  QStringLiteral("Value_Net_Without_VAT"),
               QStringLiteral("Order_Tips"),        QStringLiteral("Value_With_Tips"),
               QStringLiteral("Order_Kind_Desc_SL")},
              {{57,
                QStringLiteral("Dine-In"),
                QStringLiteral("Main Hall"),
                QStringLiteral("T7"),
                QDateTime(QDate(2025, 3, 14), QTime(20, 38)),
                QStringLiteral("Sami Nasser"),
                QStringLiteral("Omar Khalil"),
                QStringLiteral("21.600"),
                QStringLiteral("0.000"),
                QStringLiteral("0.000"),
                QStringLiteral("0.000"),
                QStringLiteral("1.964"),
                QStringLiteral("21.600"),
                QStringLiteral("25.000"),
                QStringLiteral("3.400"),
                QString(),
                QStringLiteral(R"({"version":1,"breakdown":[)"
                               R"({"taxCategory":"Standard Rated","taxCategorySL":"خاضع للنسبة الأساسية",)"
                               R"("taxRate":10.000,"taxableAmount":19.636,"vatAmount":1.964,"grossAmount":21.600}]})"),
                QStringLiteral("19.636"),
                QStringLiteral("0.000"),
                QStringLiteral("21.600"),
                QStringLiteral("محلي")}}));
    report.bind(
        QStringLiteral("repDS_ItemsInOrder"),
        table({QStringLiteral("Serial_Number"), QStringLiteral("Category_Name_PL"), QStringLiteral("Category_Name_SL"),
               QStringLiteral("Item_Name_PL"), QStringLiteral("Item_Name_SL"), QStringLiteral("QTY"),
               QStringLiteral("Price")},
              {{1, QStringLiteral("Grills"), QStringLiteral("المشويات"), QStringLiteral("Mixed Grill"),
                QStringLiteral("مشاوي مشكلة"), 2, QStringLiteral("13.000")},
               {2, QStringLiteral("Appetizers"), QStringLiteral("المقبلات"), QStringLiteral("Fattoush"),
                QStringLiteral("فتوش"), 3, QStringLiteral("4.800")},
               {3, QStringLiteral("Beverages"), QStringLiteral("المشروبات"), QStringLiteral("Fresh Orange Juice"),
                QStringLiteral("عصير برتقال طازج"), 2, QStringLiteral("3.800")}}));
    report.bind(
        QStringLiteral("repDS_PaymentsQ"),
        table({QStringLiteral("Order_PayOption"), QStringLiteral("Order_PayOption_SL"), QStringLiteral("Amount")},
              {{QStringLiteral("Cash"), QStringLiteral("نقدي"), QStringLiteral("21.600")}}));
    report.setText(QStringLiteral("Mem_RestName_en"), QStringLiteral("Olive & Ember Grill"));
    report.setText(QStringLiteral("mem_Receipt_Footer"), QStringLiteral("See you soon"));
    report.setText(QStringLiteral("mem_Address_Details"), QString());
    report.setText(QStringLiteral("mem_Reprinted"), QString());
}

// What qpdf finds wrong with the PDF at `path` (its structure, cross-reference table, streams); empty when nothing.
// Poppler's tools read a file with a broken table of offsets as if it were whole, so they cannot tell.
inline QString pdfStructureFaults(const QString &path)
{
    QProcess check;
    check.start(QStringLiteral("qpdf"), {QStringLiteral("--check"), path});
    if (!check.waitForStarted())
        return QStringLiteral("qpdf could not be started: ") + check.errorString();
    if (!check.waitForFinished(60000))
        return QStringLiteral("qpdf did not finish");
    if (check.exitStatus() == QProcess::NormalExit && check.exitCode() == 0)
        return QString();
    return QStringLiteral("qpdf --check: exit %1\n%2%3")
        .arg(check.exitCode())
        .arg(QString::fromLocal8Bit(check.readAllStandardOutput()),
             QString::fromLocal8Bit(check.readAllStandardError()));
}

#define VERIFY_PDF_STRUCTURE(path)                                                                                     \
    do {                                                                                                               \
        const QString faults = ReportFixtures::pdfStructureFaults(path);                                               \
        QVERIFY2(faults.isEmpty(), qPrintable(faults));                                                                \
    } while (false)

inline QString sourceFile(const QString &relative)
{
    return SourceTreePath(relative);
}

// The sample receipt as the tax invoice of `language` lays it out on the 80 mm roll, printed at 20:41.
inline TPreparedReport sampleReceipt(const QString &language = QStringLiteral("en"))
{
    TReportRenderer report;
    if (!report.load(sourceFile(QStringLiteral("Reports/%1/rep_TaxInvoice.fr3").arg(language))))
        qFatal("%s", qPrintable(report.errorString()));
    bindSampleReceipt(report);
    report.setClock([] { return QDateTime(QDate(2025, 3, 14), QTime(20, 41)); });
    if (!report.prepare())
        qFatal("%s", qPrintable(report.errors().join(u'\n')));
    return report.prepared();
}

// The data sets a receipt template reads.
inline const QStringList ReceiptAliases = {"repDS_OrdersMaster", "repDS_ItemsInOrder", "repDS_PaymentsQ"};

// Every template under Reports/ of the source tree, as "en/rep_TaxInvoice.fr3", sorted.
inline QStringList shippedTemplates()
{
    QStringList found;
    const QDir root(sourceFile(QStringLiteral("Reports")));
    QDirIterator it(root.path(), {QStringLiteral("*.fr3")}, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << root.relativeFilePath(it.next());
    found.sort();
    return found;
}

} // namespace ReportFixtures
