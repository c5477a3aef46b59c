// The discount dialog: the list from the back office, exact percentage rounding, the refusals, and the form driven by
// synthetic taps.
#include "controls/StyleManagerUnit.h"
#include "controls/UTouchCalcEdit.h"
#include "screenforms/DiscountUnit.h"
#include "support/SandboxBackOffice.h"
#include "support/ScreenPicture.h"
#include "support/ScriptedDialogs.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {

TMoney m(const QString &text)
{
    // Dereferences the parse result without checking, so every text passed here must be a valid
    // amount.
    return *TMoney::parse(text);
}

TTerminalScope scope(int decimals)
{
    // Only the currency decimals vary between tests; the tenant's restaurant id is the one
    // listFromTheBackOffice expects in the GetDiscounts query.
    TTerminalScope s;
    s.Currency_Decimals = decimals;
    s.Tenant = TTenant::fromText(QStringLiteral("4300000017"), QStringLiteral("4300000123"), QStringLiteral("1"));
    return s;
}

// One discount, served without a back office.
TDiscountsFetcher oneDiscount(const QString &percent, const QString &rounding, bool active = true)
{
    // The fetcher ignores its other arguments and never fails: it replaces the data set with one
    // discount, id 9, named "Promo", whose percentage, rounding text and active flag come from the
    // caller.
    return [=](TDiscountsDataSet *target, const QString &, const QString &, THttpResult &, QString &) {
        TDiscountRow row;
        row.Discount_ID = 9;
        row.Name = QStringLiteral("Promo");
        row.Percentage = *TPercentage::parse(percent);
        row.Rounding = rounding;
        row.isActive = active;
        *target = {row};
        return true;
    };
}

// Collects every message the controller reports, so tests can compare the whole list.
struct Told {
    QStringList texts;
    TControllerPorts ports()
    {
        TControllerPorts p;
        p.message = [this](const QString &text, TMessageKind) { texts.append(text); };
        return p;
    }
};

} // namespace

class tst_DiscountForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void percentageRounding_data();
    void percentageRounding();
    void refusals_data();
    void refusals();
    void listFromTheBackOffice();
    void failedFetch_data();
    void failedFetch();
    void formByTaps();
    void pictures();

private:
    // Shared by all tests, though only tests that pass no fetcher of their own reach it.
    std::unique_ptr<SandboxBackOffice> m_sandbox;
};

void tst_DiscountForm::initTestCase()
{
    // The style is set before any form exists, so taps and pictures use the same look.
    TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
    m_sandbox = std::make_unique<SandboxBackOffice>();
    QVERIFY2(m_sandbox->isRunning(), qPrintable(m_sandbox->errorString()));
}

void tst_DiscountForm::init()
{
    // Scripts and recorded requests are dropped before each test, so failedFetch's failure script
    // and the request checks start clean.
    m_sandbox->configureClients(5000);
    m_sandbox->clearScripts();
    m_sandbox->clearRequests();
}

void tst_DiscountForm::percentageRounding_data()
{
    // Each row gives the discount's percentage, the subtotal, the currency decimals and the
    // rounding text, then the expected discount and the text of its entry.
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QString>("subTotal");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("rounding");
    QTest::addColumn<QString>("discount");
    QTest::addColumn<QString>("entry");
    // 15% of 47.50 is 7.125; with two currency decimals the discount is rounded to a whole amount,
    // so up gives 8 and down gives 7.
    QTest::newRow("15% of 47.50 up") << "15"
                                     << "47.50" << 2 << "Round Up"
                                     << "8"
                                     << "Promo (15%)";
    QTest::newRow("15% of 47.50 down") << "15"
                                       << "47.50" << 2 << "Round Down"
                                       << "7"
                                       << "Promo (15%)";
    // With three decimals the same 7.125 is rounded to one decimal place: up gives 7.2 and down
    // 7.1.
    QTest::newRow("15% of 47.500 up, 3 decimals") << "15"
                                                  << "47.500" << 3 << "Round Up"
                                                  << "7.2"
                                                  << "Promo (15%)";
    QTest::newRow("15% of 47.500 down, 3 decimals") << "15"
                                                    << "47.500" << 3 << "Round Down"
                                                    << "7.1"
                                                    << "Promo (15%)";
    // 50% of 5 is 2.5, a tie that this rounding sends to the even 2; 50% of 7 is 3.5 and goes to
    // the even 4.
    QTest::newRow("50% of 5 fair: tie to even") << "50"
                                                << "5" << 2 << "Fiar Round"
                                                << "2"
                                                << "Promo (50%)";
    QTest::newRow("50% of 7 fair: tie to even") << "50"
                                                << "7" << 2 << "Fiar Round"
                                                << "4"
                                                << "Promo (50%)";
    QTest::newRow("50% of 5 up") << "50"
                                 << "5" << 2 << "Round Up"
                                 << "3"
                                 << "Promo (50%)";
    // Exact results are not moved by any rounding, so 7, 29 and 15 stay as they are.
    QTest::newRow("7% of 100 up is exact") << "7"
                                           << "100" << 2 << "Round Up"
                                           << "7"
                                           << "Promo (7%)";
    QTest::newRow("29% of 100 down is exact") << "29"
                                              << "100" << 2 << "Round Down"
                                              << "29"
                                              << "Promo (29%)";
    QTest::newRow("15% of 100 up is exact") << "15"
                                            << "100" << 2 << "Round Up"
                                            << "15"
                                            << "Promo (15%)";
    // The rounding text is matched without regard to case.
    QTest::newRow("lower-case round up") << "15"
                                         << "47.50" << 2 << "round up"
                                         << "8"
                                         << "Promo (15%)";
    // Unrecognised rounding text rounds to the nearest, so 7.125 gives 7.
    QTest::newRow("unknown text: nearest") << "15"
                                           << "47.50" << 2 << "xyz"
                                           << "7"
                                           << "Promo (15%)";
    // The entry label shows the percentage as a whole number with ties to even, 12.5 as 12 and
    // 13.5 as 14; the amounts 1.25 and 1.35 both round down to 1.
    QTest::newRow("12.5% shown as 12") << "12.5"
                                       << "10" << 2 << "Round Down"
                                       << "1"
                                       << "Promo (12%)";
    QTest::newRow("13.5% shown as 14") << "13.5"
                                       << "10" << 2 << "Round Down"
                                       << "1"
                                       << "Promo (14%)";
    // 100% of 33.33 rounded down is 33, not the whole subtotal.
    QTest::newRow("all of it") << "100"
                               << "33.33" << 2 << "Round Down"
                               << "33"
                               << "Promo (100%)";
}

void tst_DiscountForm::percentageRounding()
{
    QFETCH(QString, percent);
    QFETCH(QString, subTotal);
    QFETCH(int, decimals);
    QFETCH(QString, rounding);
    QFETCH(QString, discount);
    QFETCH(QString, entry);
    Told told;
    TDiscountController c(scope(decimals), told.ports(), oneDiscount(percent, rounding));
    // Start takes the subtotal, a zero second amount and the total; the entries are the
    // placeholder, Amount Discount and the one fetched discount, so the discount sits at index 2.
    c.Start(m(subTotal), TMoney(), m(subTotal));
    QCOMPARE(c.Entries().size(), 3);
    QCOMPARE(c.Entries().at(2).Text, entry);
    c.Select(2);
    QCOMPARE(c.Discount(), m(discount));
    QCOMPARE(c.Total(), m(subTotal) - m(discount));
    // The calculator button is shown only for amount discounts.
    QVERIFY(!c.CalcButtonVisible());
    // Remarks are trimmed and appended to the entry text after " - ".
    QVERIFY(c.Confirm(QStringLiteral(" regular guest ")));
    QCOMPARE(c.Result().Discount, m(discount));
    QCOMPARE(c.Result().DiscountRemarks(), entry + QStringLiteral(" - regular guest"));
    // A successful confirm reports nothing.
    QCOMPARE(told.texts, QStringList());
}

void tst_DiscountForm::refusals_data()
{
    // The fetched discount is 120% and the total is 50; entry 0 is no discount, 1 an amount
    // discount and 2 the 120% one.
    QTest::addColumn<int>("decimals"); // the currency's
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("amount"); // an amount discount typed
    QTest::addColumn<QString>("remarks");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("discount");
    // Remarks of only spaces count as empty.
    QTest::newRow("blank remarks") << 2 << 1 << "5"
                                   << "   " << DiscountMessages::RemarksEmpty << "";
    // 120% of 50 is 60, above the total of 50.
    QTest::newRow("120% exceeds the total") << 2 << 2 << ""
                                            << "x" << DiscountMessages::AboveTotal << "";
    QTest::newRow("negative amount") << 2 << 1 << "-10"
                                     << "x" << DiscountMessages::Negative << "";
    // With three decimals 50.001 is allowed by its decimals, so it is refused only for lying just
    // above the total.
    QTest::newRow("amount above the total") << 3 << 1 << "50.001"
                                            << "x" << DiscountMessages::AboveTotal << "";
    QTest::newRow("amount, 3 decimals of the currency kept") << 3 << 1 << "7.125"
                                                             << "x"
                                                             << ""
                                                             << "7.125";
    // The decimals allowed follow Currency_Decimals: 7.125 passes with 3 and is refused with 2.
    QTest::newRow("amount finer than the currency") << 2 << 1 << "7.125"
                                                    << "x"
                                                    << "Enter the amount with no more than 2 decimal places."
                                                    << "";
    QTest::newRow("a fraction with no decimals in the currency")
        << 0 << 1 << "0.4"
        << "x"
        << "Enter a whole amount: this currency has no decimal places."
        << "";
    // 0.0005 has four decimals and is refused, however small it is.
    QTest::newRow("0.0005 with three decimals") << 3 << 1 << "0.0005"
                                                << "x"
                                                << "Enter the amount with no more than 3 decimal places."
                                                << "";
    // A discount equal to the whole total is accepted.
    QTest::newRow("the whole total") << 2 << 1 << "50"
                                     << "x"
                                     << ""
                                     << "50";
    // Choosing no discount confirms with a discount of zero.
    QTest::newRow("no discount") << 2 << 0 << ""
                                 << "x"
                                 << ""
                                 << "0";
}

void tst_DiscountForm::refusals()
{
    QFETCH(int, decimals);
    QFETCH(int, entry);
    QFETCH(QString, amount);
    QFETCH(QString, remarks);
    QFETCH(QString, message);
    QFETCH(QString, discount);
    Told told;
    TDiscountController c(scope(decimals), told.ports(),
                          oneDiscount(QStringLiteral("120"), QStringLiteral("Round Up")));
    c.Start(m("50"), TMoney(), m("50"));
    c.Select(entry);
    QCOMPARE(c.CalcButtonVisible(), entry == 1);
    // Rows with no amount type nothing, so the selected entry alone decides the discount.
    if (!amount.isEmpty())
        c.SetAmountDiscount(m(amount));
    // Confirm succeeds exactly when the row expects no message, and each refusal reports a single
    // message.
    QCOMPARE(c.Confirm(remarks), message.isEmpty());
    QCOMPARE(told.texts, message.isEmpty() ? QStringList() : QStringList{message});
    if (message.isEmpty())
        QCOMPARE(c.Result().Discount, m(discount));
}

void tst_DiscountForm::listFromTheBackOffice()
{
    Told told;
    // No fetcher is given, so the list comes from the sandbox's GetDiscounts route.
    TDiscountController c(scope(2), told.ports());
    c.Start(m("80"), TMoney(), m("80"));
    QCOMPARE(told.texts, QStringList());
    QStringList texts;
    // Each entry is listed with its Discount_ID: -1 for the placeholder, 0 for Amount Discount,
    // then each fetched discount's id.
    for (const TDiscountEntry &e : c.Entries())
        texts.append(QStringLiteral("%1|%2").arg(e.Text).arg(e.Discount_ID));
    // Active only, in name order; "Winter Promo" is inactive.
    QCOMPARE(texts, (QStringList{"Choose Discount Type|-1", "Amount Discount|0", "Loyalty (10%)|2",
                                 "Manager Special (15%)|3", "Staff Meal (50%)|1"}));
    // The restaurant id from the scope is sent as a query value.
    QCOMPARE(m_sandbox->lastRequest(QStringLiteral("RestaurantSettings/GetDiscounts"))->queryValue("Restaurant_ID"),
             QStringLiteral("4300000123"));
}

void tst_DiscountForm::failedFetch_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // A 200 whose body is an object rather than an array is refused as invalid JSON; a 500 reports
    // the server's own message text.
    QTest::newRow("not an array") << 200 << QByteArray(R"({"a":1})") << "Invalid JSON response";
    QTest::newRow("server message") << 500 << QByteArray(R"({"message":"Database down"})") << "Database down";
}

void tst_DiscountForm::failedFetch()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    Told told;
    TDiscountController c(scope(2), told.ports());
    // The first Start loads the sandbox's list, so there is something to keep when the second one
    // fails.
    c.Start(m("80"), TMoney(), m("80"));
    QCOMPARE(c.Entries().size(), 5);
    // Scripted between the two Starts, so only the second fetch fails.
    m_sandbox->script(QStringLiteral("RestaurantSettings/GetDiscounts"), {status, body});
    c.Start(m("80"), TMoney(), m("80"));
    QCOMPARE(told.texts, QStringList{message});
    // The list stays as it was and still offers an amount discount.
    QCOMPARE(c.Entries().size(), 5);
    // Amount Discount is still at index 1 and confirms despite the failed fetch.
    c.Select(1);
    c.SetAmountDiscount(m("5"));
    QVERIFY(c.Confirm(QStringLiteral("ok")));

    // A dialog whose first fetch fails still offers no discount and an amount discount.
    Told first;
    // A controller whose very first fetch fails has nothing to keep, so only the two fixed entries
    // are offered, with the placeholder selected.
    TDiscountController offline(scope(2), first.ports());
    offline.Start(m("80"), TMoney(), m("80"));
    QCOMPARE(first.texts, QStringList{message});
    QStringList texts;
    for (const TDiscountEntry &e : offline.Entries())
        texts.append(QStringLiteral("%1|%2").arg(e.Text).arg(e.Discount_ID));
    QCOMPARE(texts, (QStringList{"Choose Discount Type|-1", "Amount Discount|0"}));
    QCOMPARE(offline.Current(), 0);
    offline.Select(1);
    QVERIFY(offline.CalcButtonVisible());
    offline.SetAmountDiscount(m("5"));
    QVERIFY(offline.Confirm(QStringLiteral("ok")));
    QCOMPARE(offline.Result().Discount, m("5"));
}

void tst_DiscountForm::formByTaps()
{
    ScriptedDialogs dialogs;
    // The scripted answer drives the modal dialog opened by Execute and returns its result code.
    dialogs.answerNext([](QDialog &d) {
        auto &form = static_cast<TDiscountForm &>(d);
        // findText finds the entry by its label, so its position does not matter; activated is
        // emitted by hand because setCurrentIndex alone does not emit it.
        const int index = form.cb_Discounts->findText(QStringLiteral("Manager Special (15%)"));
        form.cb_Discounts->setCurrentIndex(index);
        emit form.cb_Discounts->activated(index);
        form.btn_Save->click(); // no remarks yet
        form.edt_Discount_Remarks->setText(QStringLiteral("birthday"));
        // With remarks the save is accepted, which sets the dialog's result.
        form.btn_Save->click();
        return d.result();
    });
    TDiscountResult result;
    QVERIFY(TDiscountForm::Execute(scope(2), QStringLiteral("SAR"), m("47.50"), result));
    // The first save, made without remarks, produced the only message box.
    QCOMPARE(dialogs.messages(), QStringList{DiscountMessages::RemarksEmpty});
    // 15% of 47.50 is 7.125 and comes out as 8, leaving a total of 39.50; the id 3 comes from the
    // back office's list.
    QCOMPARE(result.Discount, m("8"));
    QCOMPARE(result.Total, m("39.50"));
    QCOMPARE(result.Discount_ID, qint64(3));
    QCOMPARE(result.DiscountRemarks(), QStringLiteral("Manager Special (15%) - birthday"));

    // An amount through the calculator, which only an amount discount offers.
    TDiscountForm form(scope(2), QStringLiteral("SAR"));
    // A form prepared directly, without exec, so its widgets can be inspected and tapped.
    form.Prepare(m("20"), TMoney(), m("20"));
    QVERIFY(!form.edt_Discount->ShowButton());
    form.cb_Discounts->setCurrentIndex(1);
    emit form.cb_Discounts->activated(1);
    QVERIFY(form.edt_Discount->ShowButton());
    form.edt_Discount->ShowCalc();
    // C clears the calculator, then 2, point, 5 and OK enter 2.5, which leaves 20 - 2.5 = 17.5 as
    // the total.
    for (const char *key : {"C", "2", ".", "5", "OK"})
        form.edt_Discount->CalcPopup()->PressKey(QString::fromLatin1(key));
    QCOMPARE(form.edt_Total->ExactValue(), m("17.5"));
}

void tst_DiscountForm::pictures()
{
    TDiscountForm form(scope(2), QStringLiteral("SAR"));
    form.Prepare(m("47.50"), TMoney(), m("47.50"));
    // Index 3 is Manager Special (15%) in the sandbox's name-ordered list.
    form.controller()->Select(3);
    form.edt_Discount_Remarks->setText(QStringLiteral("Regular guest"));
    PELVORO_VERIFY_PICTURE(&form, QStringLiteral("screens"), QStringLiteral("discount"), nullptr, QSize(1024, 768));
}

QTEST_MAIN(tst_DiscountForm)
#include "tst_discountform.moc"
