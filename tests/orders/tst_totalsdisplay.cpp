/*
 * Checks the text built from an order's extra-fee and VAT summary JSON documents: the bullet
 * lines, the framed message with its total, the display rows, the empty result for documents that
 * cannot be read, and which hints a totals panel gets. Every test reads the shared Fees and
 * Summary documents and compares exact strings.
 */
#include "orders/OrderTotalsDisplay.h"
#include "support/OrderTestOutlet.h"

#include <QtTest>

using OrderTestOutlet::m;

namespace {

// Four fee entries: a named one, one with an empty primary name whose second-language name is used
// instead, an object with no name or amount that still yields a 'Fee: 0.00' row, and a bare string
// that yields no row, so three rows come out.
const QString Fees = QString::fromUtf8(
    R"({"version":1,"fees":[{"feeNamePL":"Service","amountIncludingVat":11.5},)"
    R"({"feeNamePL":"","feeNameSL":"\u062E\u062F\u0645\u0629","amountIncludingVat":2.005},{"qty":1},"skipped"]})");
// The second breakdown entry has no category and no VAT amount, so its row reads 'VAT' with VAT
// 0.00, and its 3.005 taxable amount rounds up to 3.01.
const QString Summary = QString::fromUtf8(
    R"({"version":1,"total_net_inclusive":126.500,"total_vat_exclusive":110.000,"total_vated_inclusive":126.500,)"
    R"("vat_tax":16.500,"breakdown":[{"taxCategory":"Standard Rated","taxRate":15.000,"taxExemptionReasonCode":null,)"
    R"("taxExemptionReason":null,"taxableAmount":110.000,"vatAmount":16.500,"grossAmount":126.500},)"
    R"({"taxRate":0,"taxableAmount":3.005}]})");

} // namespace

class tst_TotalsDisplay : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void feeBreakdown();
    void vatBreakdown();
    void unreadableDocuments_data();
    void unreadableDocuments();
    void panelHints_data();
    void panelHints();
};

void tst_TotalsDisplay::feeBreakdown()
{
    // 2.005 shows as 2.01: the document's decimal value is rounded, not its binary neighbour.
    const QString lines = QString::fromUtf8("• Service: 11.50\n• خدمة: 2.01\n• Fee: 0.00");
    QCOMPARE(FormatExtraFeesBreakdown(Fees), lines);
    // The title and its rule end in CRLF while the lines and footer use LF; the total is the
    // amount passed in, not the sum of the rows, and it keeps its grouping separator.
    const QString message = QStringLiteral("Extra Fees Breakdown\r\n--------------------\r\n") + lines +
                            QStringLiteral("\n--------------------\nTotal Extra Fees: 1,234.505");
    QCOMPARE(ShowExtraFeesBreakdown(Fees, m("1234.505")), message);
    // With no document only a one-line total comes back, padded to two decimals.
    QCOMPARE(ShowExtraFeesBreakdown(QString(), m("13.5")), QStringLiteral("Extra Fees: 13.50"));
    const QList<TExtraFeeDisplayRow> rows = ExtraFeesDisplayRows(Fees);
    QCOMPARE(rows.size(), 3);
    QCOMPARE(rows[1].Name, QString::fromUtf8("خدمة"));
    QCOMPARE(rows[1].AmountIncludingVat, m("2.005"));
}

void tst_TotalsDisplay::vatBreakdown()
{
    const QString lines = QString::fromUtf8("• Standard Rated (15.00%): Net 110.00 | VAT 16.50\n"
                                            "• VAT (0.00%): Net 3.01 | VAT 0.00");
    QCOMPARE(FormatVATBreakdown(Summary), lines);
    const QString message = QStringLiteral("VAT Summary Breakdown\r\n---------------------\r\n") + lines +
                            QStringLiteral("\n---------------------\nTotal VAT: 16.50");
    QCOMPARE(ShowVATBreakdown(Summary, m("16.5")), message);
    // An object with no breakdown list falls back to the one-line VAT total, grouped as 1,016.50.
    QCOMPARE(ShowVATBreakdown(QStringLiteral("{}"), m("1016.5")), QStringLiteral("VAT: 1,016.50"));
    const QList<TVATDisplayRow> rows = VATDisplayRows(Summary);
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].Rate, TPercentage::fromUnits(15));
    QCOMPARE(rows[0].TaxableAmount, m("110"));
    QCOMPARE(rows[1].Category, QStringLiteral("VAT"));
}

void tst_TotalsDisplay::unreadableDocuments_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("not JSON") << QStringLiteral("fees");
    QTest::newRow("an array") << QStringLiteral("[]");
    // Both keys are present here but neither holds an array; every row must give an empty string
    // from both formatters.
    QTest::newRow("lists of another type") << QStringLiteral(R"({"fees":1,"breakdown":"x"})");
}

void tst_TotalsDisplay::unreadableDocuments()
{
    QFETCH(QString, text);
    QCOMPARE(FormatExtraFeesBreakdown(text), QString());
    QCOMPARE(FormatVATBreakdown(text), QString());
}

void tst_TotalsDisplay::panelHints_data()
{
    QTest::addColumn<bool>("orderShown");
    QTest::addColumn<QString>("vat");
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("fees");
    QTest::addColumn<bool>("feeHint");
    QTest::addColumn<bool>("vatHint");
    QTest::newRow("order with fees and VAT") << true << "16.5" << Summary << "13.505" << true << true;
    QTest::newRow("no order shown") << false << "16.5" << Summary << "13.505" << false << false;
    QTest::newRow("no fee value") << true << "16.5" << Summary << "0" << false << true;
    // A zero VAT value still gets the VAT hint while a summary is present; a zero fee value drops
    // the fee hint, and no order shown drops both.
    QTest::newRow("no VAT but a summary") << true << "0" << Summary << "13.505" << true << true;
    QTest::newRow("no VAT and no summary") << true << "0" << QString() << "13.505" << true << false;
}

void tst_TotalsDisplay::panelHints()
{
    QFETCH(bool, orderShown);
    QFETCH(QString, vat);
    QFETCH(QString, summary);
    QFETCH(QString, fees);
    QFETCH(bool, feeHint);
    QFETCH(bool, vatHint);
    // The fee document is always Fees; only the amounts, the summary and whether an order is shown
    // vary.
    const TTotalsPanelHints hints =
        TotalsPanelHints(summary, *TMoney::parse(vat), Fees, *TMoney::parse(fees), orderShown);
    QCOMPARE(hints.ExtraFeesHint, feeHint ? FormatExtraFeesBreakdown(Fees) : QString());
    QCOMPARE(hints.VATHint, vatHint ? FormatVATBreakdown(summary) : QString());
}

// Runs the test slots without creating an application object.
QTEST_APPLESS_MAIN(tst_TotalsDisplay)
#include "tst_totalsdisplay.moc"
