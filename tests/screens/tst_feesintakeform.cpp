// The extra-fees dialog: the fee rules (unique, the same fee twice, external amounts), the quantity bound, the
// stored document read and written byte for byte, and the form driven by synthetic taps.
#include "controls/StyleManagerUnit.h"
#include "screenforms/FeesIntakeUnit.h"
#include "support/ScreenPicture.h"
#include "support/ScriptedDialogs.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

namespace {

using TAdds = QList<QPair<int, QString>>;

TMoney m(const QString &text)
{
    // Dereferences the parse result without checking, so only valid amount texts are passed.
    return *TMoney::parse(text);
}

TAvailableFeeDef fee(qint64 id, const QString &name, const QString &method, const QString &amount, bool unique = false,
                     const QString &percent = QStringLiteral("0"))
{
    // Gives every fee the same second-language name, tax category and tax source, and an account
    // id of 40101000 plus the fee id, which the stored document shows as 40101005 and 40101007.
    TAvailableFeeDef f;
    f.FeeID = id;
    f.FeeNamePL = name;
    f.FeeNameSL = QStringLiteral("رسوم");
    f.CalculationMethod = method;
    f.Amount = m(amount);
    f.Percentage = *TPercentage::parse(percent);
    f.TaxCategory = QStringLiteral("Standard Rated");
    f.TaxRateSource = QStringLiteral("Outlet");
    f.AccountID = 40101000 + id;
    f.UniquePerOrder = unique;
    return f;
}

// Service (fixed 10), Packaging (unique, fixed 2.5), Tip jar (external 5), Service charge (10 %).
QList<TAvailableFeeDef> demoFees(int)
{
    // The int argument is ignored, so every call returns the same four fees.
    return {fee(5, QStringLiteral("Service"), QStringLiteral("Fixed"), QStringLiteral("10")),
            fee(6, QStringLiteral("Packaging"), QStringLiteral("Fixed Amount"), QStringLiteral("2.5"), true),
            fee(7, QStringLiteral("Tip jar"), QStringLiteral("external amount"), QStringLiteral("5")),
            fee(8, QStringLiteral("Service charge"), QStringLiteral("Percentage"), QStringLiteral("0"), false,
                QStringLiteral("10"))};
}

// The demo fees and two whose settings no order may carry: a fixed fee of -50 and a percentage of -10.
QList<TAvailableFeeDef> feesWithBadSettings(int kind)
{
    // Appended after the demo fees, so in addRules they are indexes 4 and 5.
    return demoFees(kind) << fee(11, QStringLiteral("Refund"), QStringLiteral("Fixed"), QStringLiteral("-50"))
                          << fee(12, QStringLiteral("Rebate"), QStringLiteral("Percentage"), QStringLiteral("0"), false,
                                 QStringLiteral("-10"));
}

TTerminalScope scope()
{
    TTerminalScope s;
    // Two currency decimals and a 15% sales VAT, which every VAT figure below is computed with.
    s.Currency_Decimals = 2;
    s.Sales_VAT_Percentage = TPercentage::fromUnits(15);
    return s;
}

struct Told {
    QStringList texts;
    QStringList questions;
    bool answer = false;
    TControllerPorts ports()
    {
        TControllerPorts p;
        p.message = [this](const QString &text, TMessageKind) { texts.append(text); };
        // confirm records each question and answers with answer, which is false unless a test sets
        // it.
        p.confirm = [this](const QString &q) {
            questions.append(q);
            return answer;
        };
        return p;
    }
};

} // namespace

class tst_FeesIntakeForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void comboTexts();
    void addRules_data();
    void addRules();
    void rowButtons();
    void documentByteForByte();
    void storedDocumentRoundTrip();
    void damagedDocument_data();
    void damagedDocument();
    void itemsNet_data();
    void itemsNet();
    void formByTaps();
    void pictures();
};

void tst_FeesIntakeForm::initTestCase()
{
    // The style is set before any form exists, so taps and pictures use the same look.
    TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
}

void tst_FeesIntakeForm::comboTexts()
{
    const QList<TAvailableFeeDef> fees = demoFees(1);
    // Fixed fees show their amount with two decimals, external fees the word External, and
    // percentage fees the percentage with a % sign.
    QCOMPARE(FeeComboText(fees.at(0)), QStringLiteral("Service (10.00)"));
    QCOMPARE(FeeComboText(fees.at(1)), QStringLiteral("Packaging (2.50)"));
    QCOMPARE(FeeComboText(fees.at(2)), QStringLiteral("Tip jar (External)"));
    QCOMPARE(FeeComboText(fees.at(3)), QStringLiteral("Service charge (10.00%)"));
    // A third decimal is kept when present and thousands are grouped, so 1234.125 shows as
    // 1,234.125.
    QCOMPARE(FeeComboText(fee(9, QStringLiteral("Big"), QStringLiteral("Fixed"), QStringLiteral("1234.125"))),
             QStringLiteral("Big (1,234.125)"));
}

void tst_FeesIntakeForm::addRules_data()
{
    QTest::addColumn<TAdds>("adds"); // fee index, typed text
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<QStringList>("entries"); // "id x qty @ amount = incl"
    using A = QList<QPair<int, QString>>;
    // Adding a fixed fee again merges into one entry: 2 + 3 = 5 units at 10 is 50, plus 15% VAT of
    // 7.5, giving 57.5.
    QTest::newRow("same fixed fee 2 then 3")
        << A{{0, "2"}, {0, "3"}} << QStringList() << QStringList{"5 x5 @10 = 57.5"};
    // A second external amount merges and replaces the amount, giving 2 units at 12.5. VAT is
    // rounded per unit, 1.875 to 1.88, so the total is 2 x 14.38 = 28.76 rather than 28.75.
    QTest::newRow("external 10 then 12.5")
        << A{{2, "10"}, {2, "12.5"}} << QStringList() << QStringList{"7 x2 @12.5 = 28.76"};
    // A unique fee is added once with quantity 1 whatever text is typed, and a second add is
    // refused by name; its VAT of 0.375 rounds to 0.38, giving 2.88.
    QTest::newRow("unique twice") << A{{1, "7"}, {1, "1"}}
                                  << QStringList{"\"Packaging\" is unique per order and is already applied."}
                                  << QStringList{"6 x1 @2.5 = 2.88"};
    // Quantities must be whole and positive, so 0, text and 1.5 are each refused.
    QTest::newRow("quantity 0 and x") << A{{0, "0"}, {0, "x"}, {0, "1.5"}}
                                      << QStringList{FeesMessages::InvalidQuantity, FeesMessages::InvalidQuantity,
                                                     FeesMessages::InvalidQuantity}
                                      << QStringList();
    // Amounts with a comma, zero, negative amounts and exponent forms are each refused.
    QTest::newRow("amount of another locale") << A{{2, "12,5"}, {2, "1,250"}, {2, "0"}, {2, "-3"}, {2, "1e3"}}
                                              << QStringList(5, FeesMessages::InvalidAmount) << QStringList();
    // Quantity is bounded at 999 per entry: 1000 is refused, 999 is accepted as 999 x 11.5 =
    // 11488.5, and adding 1 more would reach 1000 and is refused too.
    QTest::newRow("quantity bound") << A{{0, "1000"}, {0, "999"}, {0, "1"}}
                                    << QStringList{FeesMessages::QuantityRange, FeesMessages::QuantityRange}
                                    << QStringList{"5 x999 @10 = 11488.5"};
    // The context has items of 100 with a discount of 10, so the percentage fee works on a net of
    // 90; two units are expected to give 18.
    QTest::newRow("percentage of the net") << A{{3, "2"}} << QStringList() << QStringList{"8 x2 @0 = 18"};
    // An external amount finer than the currency is refused; 12.34 is accepted, with VAT 1.851
    // rounded to 1.85, 14.19 in all.
    QTest::newRow("external amount finer than the currency")
        << A{{2, "12.345"}, {2, "12.34"}} << QStringList{"Enter the amount with no more than 2 decimal places."}
        << QStringList{"7 x1 @12.34 = 14.19"};
    // A negative fixed amount or percentage in the definition is refused with the fee's name, and
    // nothing is added.
    QTest::newRow("negative settings") << A{{4, "1"}, {5, "1"}}
                                       << QStringList{FeesMessages::NegativeSetting.arg("Refund"),
                                                      FeesMessages::NegativeSetting.arg("Rebate")}
                                       << QStringList();
}

void tst_FeesIntakeForm::addRules()
{
    QFETCH(TAdds, adds);
    QFETCH(QStringList, messages);
    QFETCH(QStringList, entries);
    Told told;
    // feesWithBadSettings supplies the definitions, so indexes 4 and 5 reach the negative ones.
    TFeesIntakeController c(scope(), told.ports(), feesWithBadSettings);
    c.InitializeOrderContext(1, m("100"), m("10"), QString());
    c.Start();
    // Each pair chooses a fee by its combo index, then adds it with the typed text.
    for (const auto &[index, text] : adds) {
        c.Choose(index);
        c.Add(text);
    }
    QCOMPARE(told.texts, messages);
    QStringList got;
    for (const TAppliedFeeEntry &e : c.Applied())
        got.append(QStringLiteral("%1 x%2 @%3 = %4")
                       .arg(e.Def.FeeID)
                       .arg(e.Qty)
                       .arg((e.Def.isExternal() ? e.ExternalAmount : e.Def.Amount).toShortestString(),
                            e.AmountIncludingVAT.toShortestString()));
    QCOMPARE(got, entries);
}

void tst_FeesIntakeForm::rowButtons()
{
    Told told;
    TFeesIntakeController c(scope(), told.ports(), demoFees);
    c.InitializeOrderContext(2, m("50"), TMoney(), QString());
    c.Start();
    QCOMPARE(c.InputLabel(), QStringLiteral("Qty:"));
    QVERIFY(c.InputEnabled());
    c.Choose(1);
    QVERIFY(!c.InputEnabled()); // unique: quantity 1
    QVERIFY(c.Add(QStringLiteral("1")));
    c.Choose(2);
    QCOMPARE(c.InputLabel(), QStringLiteral("Amount:"));
    // Choosing an external fee fills the input with the definition amount in currency format.
    QCOMPARE(c.InputText(), QStringLiteral("5.00"));
    c.Choose(0);
    QVERIFY(c.Add(QStringLiteral("2")));
    // Remove needs a selected row, and adding a fee does not select one.
    QVERIFY(!c.CanRemove());
    c.Select(0);
    QVERIFY(c.CanRemove());
    // The unique fee in row 0 keeps quantity 1, so both quantity buttons are off for it.
    QVERIFY(!c.CanIncreaseQty());
    QVERIFY(!c.CanDecreaseQty());
    c.Select(1);
    QVERIFY(c.CanIncreaseQty());
    QVERIFY(c.CanDecreaseQty());
    c.DecreaseQty();
    QCOMPARE(c.Applied().at(1).Qty, 1);
    // Decreasing cannot take a quantity below 1.
    QVERIFY(!c.CanDecreaseQty());
    c.IncreaseQty();
    c.IncreaseQty();
    QCOMPARE(c.Applied().at(1).Qty, 3);
    // Row 0, packaging at 2.88, plus row 1, service at 3 x 11.5 = 34.5.
    QCOMPARE(c.TotalExtraFees(), m("2.88") + m("34.5"));
    // Removes the selected row 1; row 0 must then be selected before it can be removed.
    c.Remove();
    c.Select(0);
    c.Remove();
    QVERIFY(c.Applied().isEmpty());
    QVERIFY(c.Confirm());
    // Confirming with no fees gives an empty document and a zero value, not a document with an
    // empty list.
    QCOMPARE(c.ResultExtraFeesJson(), QString());
    QCOMPARE(c.ResultValueExtraFees(), TMoney());
}

void tst_FeesIntakeForm::documentByteForByte()
{
    Told told;
    TFeesIntakeController c(scope(), told.ports(), demoFees);
    c.InitializeOrderContext(1, m("100"), TMoney(), QString());
    c.Start();
    c.Choose(0);
    QVERIFY(c.Add(QStringLiteral("2")));
    c.Choose(2);
    QVERIFY(c.Add(QStringLiteral("12.5")));
    QVERIFY(c.Confirm());
    // 2 x 10 = 20 plus VAT 3 gives 23, and 12.5 plus VAT 1.88 gives 14.38; together they make
    // 37.38.
    QCOMPARE(c.ResultValueExtraFees(), m("37.38"));
    const QString expected = QStringLiteral(
        R"({"version":1,"fees":[)"
        R"({"feeId":5,"feeNamePL":"Service","feeNameSL":"\u0631\u0633\u0648\u0645","calculationMethod":"Fixed",)"
        R"("amount":10,"percentage":0,"priceIncludesVat":false,"taxCategory":"Standard Rated",)"
        R"("taxRateSource":"Outlet","resolvedTaxPercentage":15,"taxExemptionReasonCode":null,)"
        R"("taxExemptionReason":null,"accountId":40101005,"uniquePerOrder":false,"qty":2,)"
        R"("amountExcludingVat":20,"vatAmount":3,"amountIncludingVat":23},)"
        R"({"feeId":7,"feeNamePL":"Tip jar","feeNameSL":"\u0631\u0633\u0648\u0645",)"
        R"("calculationMethod":"external amount","amount":12.5,"percentage":0,"priceIncludesVat":false,)"
        R"("taxCategory":"Standard Rated","taxRateSource":"Outlet","resolvedTaxPercentage":15,)"
        R"("taxExemptionReasonCode":null,"taxExemptionReason":null,"accountId":40101007,"uniquePerOrder":false,)"
        R"("qty":1,"amountExcludingVat":12.5,"vatAmount":1.88,"amountIncludingVat":14.38}]})");
    QCOMPARE(c.ResultExtraFeesJson(), expected);
    // toUtf8 and toLatin1 agree only when every character is below 128.
    QVERIFY(c.ResultExtraFeesJson().toUtf8() == c.ResultExtraFeesJson().toLatin1()); // plain ASCII
}

void tst_FeesIntakeForm::storedDocumentRoundTrip()
{
    // Written, read back and written again: the same bytes; unknown members and odd values are tolerated.
    Told told;
    TFeesIntakeController c(scope(), told.ports(), demoFees);
    c.InitializeOrderContext(1, m("100"), TMoney(), QString());
    c.Start();
    c.Choose(1);
    // The unique fee is added with an empty input, since its quantity is always 1.
    QVERIFY(c.Add(QString()));
    c.Choose(3);
    QVERIFY(c.Add(QStringLiteral("3")));
    QVERIFY(c.Confirm());
    const QString first = c.ResultExtraFeesJson();

    TFeesIntakeController again(scope(), told.ports(), demoFees);
    // The first document is fed back as the stored one, and Start loads it into Applied.
    again.InitializeOrderContext(1, m("100"), TMoney(), first);
    again.Start();
    QCOMPARE(again.Applied().size(), 2);
    QVERIFY(again.Applied().at(0).Def.UniquePerOrder);
    QCOMPARE(again.Applied().at(1).Qty, 3);
    QVERIFY(again.Confirm());
    // Confirming the unchanged fees writes exactly the bytes that were read.
    QCOMPARE(again.ResultExtraFeesJson(), first);
    QCOMPARE(told.texts, QStringList());

    // A non-object in fees is skipped, so three elements give two entries. String values are
    // converted where they parse, feeId "12" to 12 and "TRUE" to true, while accountId "x" falls
    // back to 0 and qty "x" to 1; the unknown extra member is ignored.
    const QList<TAppliedFeeEntry> odd = ReadExtraFeesJson(
        QStringLiteral(R"({"fees":[7,{"feeId":"12","accountId":"x","qty":"x","uniquePerOrder":"TRUE","extra":[1],)"
                       R"("taxExemptionReason":null,"amount":"3.5"},{"qty":5}]})"));
    QCOMPARE(odd.size(), 2);
    QCOMPARE(odd.at(0).Def.FeeID, qint64(12));
    QCOMPARE(odd.at(0).Def.AccountID, qint64(0));
    QCOMPARE(odd.at(0).Qty, 1);
    QVERIFY(odd.at(0).Def.UniquePerOrder);
    // The amount is read into ExternalAmount, here from the string "3.5".
    QCOMPARE(odd.at(0).ExternalAmount, m("3.5"));
    // The last element has only a qty, and that qty is read as given.
    QCOMPARE(odd.at(1).Qty, 5);
}

void tst_FeesIntakeForm::damagedDocument_data()
{
    // Each row gives a stored document, whether it counts as damaged, and whether the replace
    // question is answered yes.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<bool>("damaged");
    QTest::addColumn<bool>("replace");
    // Blank text and an empty fees list are not damage: no warning, and the new fee is saved.
    QTest::newRow("blank") << "  " << false << false;
    QTest::newRow("no fees yet") << R"({"version":1,"fees":[]})" << false << false;
    // Text that is not JSON, an array, or an object without fees all count as damage.
    QTest::newRow("not JSON, kept") << "{fees:" << true << false;
    QTest::newRow("not JSON, replaced") << "{fees:" << true << true;
    QTest::newRow("an array") << "[1,2]" << true << true;
    QTest::newRow("no fees member") << R"({"version":1})" << true << false;
    // Values the calculator would quietly make 1 or 0 are not shown as if they were what was stored.
    QTest::newRow("a quantity of -3") << R"({"version":1,"fees":[{"feeId":5,"amount":10,"qty":-3}]})" << true << false;
    // A negative external amount is treated as damage as well.
    QTest::newRow("an amount of -50") << R"({"version":1,"fees":[{"feeId":7,"calculationMethod":"External Amount",)"
                                         R"("amount":-50,"qty":1}]})"
                                      << true << true;
}

void tst_FeesIntakeForm::damagedDocument()
{
    QFETCH(QString, stored);
    QFETCH(bool, damaged);
    QFETCH(bool, replace);
    Told told;
    told.answer = replace;
    TFeesIntakeController c(scope(), told.ports(), demoFees);
    c.InitializeOrderContext(1, m("100"), TMoney(), stored);
    c.Start();
    // A damaged document loads no entries, and the valid ones used here hold none either.
    QVERIFY(c.Applied().isEmpty());
    QCOMPARE(told.texts, damaged ? QStringList{FeesMessages::DamagedWarning} : QStringList());
    // Add works without a Choose, on whichever fee is current after Start.
    QVERIFY(c.Add(QStringLiteral("1")));
    // When the document is damaged, Confirm asks before replacing it and fails if refused, and the
    // result document then stays empty.
    QCOMPARE(c.Confirm(), !damaged || replace);
    QCOMPARE(told.questions, damaged ? QStringList{FeesMessages::ReplaceDamaged} : QStringList());
    QCOMPARE(c.ResultExtraFeesJson().isEmpty(), damaged && !replace);
}

void tst_FeesIntakeForm::itemsNet_data()
{
    QTest::addColumn<QString>("gross");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("net");
    QTest::newRow("plain") << "100"
                           << "10"
                           << "90";
    // The net is the gross less the discount, floored at zero, so 10 - 25 gives 0.
    QTest::newRow("discount above the gross") << "10"
                                              << "25"
                                              << "0";
}

void tst_FeesIntakeForm::itemsNet()
{
    QFETCH(QString, gross);
    QFETCH(QString, discount);
    QFETCH(QString, net);
    TFeesIntakeForm form(scope(), demoFees);
    form.InitializeOrderContext(1, m(gross), m(discount), QString());
    form.Prepare();
    QCOMPARE(form.controller()->ItemsNet(), m(net));
    // The label formats the net with the #,##0.00# mask.
    QCOMPARE(form.lbl_ItemsNet->text(), FormatMoneyMask(m(net), u"#,##0.00#"));
}

void tst_FeesIntakeForm::formByTaps()
{
    ScriptedDialogs dialogs;
    dialogs.answerNext([](QDialog &d) {
        auto &form = static_cast<TFeesIntakeForm &>(d);
        // Packaging is unique, so its input is disabled; an enabled input rejects the dialog and
        // fails the comparison below.
        form.cb_Fees->setCurrentIndex(1); // unique: the edit is disabled
        if (form.edt_Input->isEnabled())
            return int(QDialog::Rejected);
        form.btn_AddFee->click();
        // The second add of the unique fee is refused, with the message checked after exec.
        form.btn_AddFee->click(); // refused
        form.cb_Fees->setCurrentIndex(0);
        form.edt_Input->setText(QStringLiteral("2"));
        form.btn_AddFee->click();
        // Row 1 is Service with quantity 2, and one increase makes it 3.
        form.grd_AppliedFees->setCurrentCell(1, 0);
        form.btn_IncQty->click();
        form.grd_AppliedFees->setCurrentCell(0, 0);
        // Row 0 is the unique fee, whose quantity buttons must both be disabled.
        if (form.btn_IncQty->isEnabled() || form.btn_DecQty->isEnabled())
            return int(QDialog::Rejected);
        form.btn_Confirm->click();
        return d.result();
    });
    TFeesIntakeForm form(scope(), demoFees);
    form.InitializeOrderContext(1, m("80"), TMoney(), QString());
    form.Prepare();
    // Dialogs().exec runs the form through ScriptedDialogs, which calls the answer above.
    QCOMPARE(Dialogs().exec(form), int(QDialog::Accepted));
    QCOMPARE(dialogs.messages(), QStringList{"\"Packaging\" is unique per order and is already applied."});
    QCOMPARE(form.grd_AppliedFees->rowCount(), 2);
    // Column 2 shows the quantity and column 1 the method with its amount.
    QCOMPARE(form.grd_AppliedFees->item(1, 2)->text(), QStringLiteral("3"));
    QCOMPARE(form.grd_AppliedFees->item(1, 1)->text(), QStringLiteral("Fixed (10.00)"));
    // 2.88 + 3 x 11.5 = 37.38.
    QCOMPARE(form.lbl_TotalFees->text(), QStringLiteral("37.38"));
    QCOMPARE(form.controller()->ResultValueExtraFees(), m("37.38"));
}

void tst_FeesIntakeForm::pictures()
{
    TFeesIntakeForm form(scope(), demoFees);
    // Items of 120 less a discount of 20, so the percentage fee works on 100.
    form.InitializeOrderContext(1, m("120"), m("20"), QString());
    form.Prepare();
    // Adds the fee current after Prepare with quantity 2, then the percentage and external fees,
    // and selects the second row for the picture.
    form.controller()->Add(QStringLiteral("2"));
    form.controller()->Choose(3);
    form.controller()->Add(QStringLiteral("1"));
    form.controller()->Choose(2);
    form.controller()->Add(QStringLiteral("7.5"));
    form.controller()->Select(1);
    PELVORO_VERIFY_PICTURE(&form, QStringLiteral("screens"), QStringLiteral("extra-fees"), nullptr, QSize(1024, 768));
}

QTEST_MAIN(tst_FeesIntakeForm)
#include "tst_feesintakeform.moc"
