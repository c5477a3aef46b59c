// The payment dialogs without a database: tenders and their accounts, the close dialog's cash and change, the split
// dialog's rows and exact balance, the tips, and the forms driven by synthetic taps.
#include "controls/StyleManagerUnit.h"
#include "controls/UTouchCalcEdit.h"
#include "screenforms/PaymentDialogs.h"
#include "support/ScreenPicture.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

namespace {

using TRows = QList<QPair<int, QString>>;

// Tests the payment controllers and forms against in-memory account lists and a terminal scope
// built per test, with no database behind them. Controllers take a scope, message ports and an
// account lookup (the split controller also takes a lookup for earlier payments). Tests then call
// Start, or Prepare on a form, before choosing tenders, entering amounts and confirming. Each call
// to Start rebuilds the rows. Messages are recorded by Told, or by ScriptedDialogs, which answers
// the next modal dialog with a callback and keeps the texts it would have shown. The pictures test
// renders every form in both layout directions.
TMoney m(const char *text)
{
    // The parse result is dereferenced unchecked, so callers pass only decimal literals that
    // parse.
    return *TMoney::parse(QString::fromLatin1(text));
}

// Two accounts in every range, the credit customers with two of one name.
TAccountRows accountsOf(TAccountRange range)
{
    // A one-account range, as asked for the station's cash box, yields just that id: First
    // 10102001 gives the single 10102001 the cash row expects.
    if (range.First == range.Last)
        return {{range.First, QStringLiteral("Main Cash Box")}};
    // Entries 3 and 4 share a name, so a typed name can match two accounts and must resolve only
    // through the entry shown.
    if (range.First == TAccountRanges::CreditCustomers.First)
        return {{10390001, QStringLiteral("Acme Trading")},
                {10390002, QStringLiteral("Blue Hotel")},
                {10390003, QStringLiteral("Nour Catering")},
                {10390004, QStringLiteral("Nour Catering")}};
    // Every other range yields two ids, First and First + 1, whose names carry First: the card
    // range gives "First of 10301001", which splitAdd compares.
    return {{range.First, QStringLiteral("First of %1").arg(range.First)},
            {range.First + 1, QStringLiteral("Second of %1").arg(range.First)}};
}

// The default cash box matches the one-account range above, so the cash tender finds exactly one
// account.
TTerminalScope scope(int decimals = 2, const QString &cashBox = QStringLiteral("10102001"))
{
    TTerminalScope s;
    s.Currency_Decimals = decimals;
    s.ThisStationCashBox = cashBox;
    return s;
}

// Keeps every message text sent through its port. The lambda captures this, so a Told must outlive
// any controller given its ports.
struct Told {
    QStringList texts;
    TControllerPorts ports()
    {
        TControllerPorts p;
        // The message kind is dropped; tests compare texts only.
        p.message = [this](const QString &text, TMessageKind) { texts.append(text); };
        return p;
    }
};

void savePicture(QWidget *widget, const QString &name)
{
    // Right to left only at 1024 x 768 ("-rtl").
    const bool rtl = QApplication::layoutDirection() == Qt::RightToLeft;
    // Left to right is pictured at two sizes, right to left at one, giving names with and without
    // the "-rtl" part.
    const QList<QSize> sizes = rtl ? QList<QSize>{QSize(1024, 768)} : QList<QSize>{{1024, 768}, {1920, 1080}};
    for (const QSize size : sizes) {
        // qMin never grows the widget: an 800 x 600 form stays 800 x 600, while a larger one is
        // cut to the target size.
        widget->resize(qMin(widget->width(), size.width()), qMin(widget->height(), size.height()));
        widget->show();
        // The grid places its row buttons once it is shown.
        QVERIFY(QTest::qWaitForWindowExposed(widget));
        // The picture name joins the form name, the direction suffix and the size, for example
        // "close-order-rtl-1024x768".
        PELVORO_VERIFY_PICTURE(widget, QStringLiteral("screens"),
                               QStringLiteral("%1%2-%3x%4")
                                   .arg(name, rtl ? QStringLiteral("-rtl") : QString())
                                   .arg(size.width())
                                   .arg(size.height()),
                               nullptr, size);
        // Hidden again so that the next size shows it afresh and the exposure wait applies to that
        // showing.
        widget->hide();
    }
}

} // namespace

// Each slot with a _data partner runs once per data row, and QFETCH reads that row's columns.
class tst_PaymentDialogs : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void tenderAccounts_data();
    void tenderAccounts();
    void creditCustomerResolvesStrictly_data();
    void creditCustomerResolvesStrictly();
    void closeDialog_data();
    void closeDialog();
    void splitAdd_data();
    void splitAdd();
    void splitSettlesExactly_data();
    void splitSettlesExactly();
    void earlierPaymentsComeFirst();
    void amountFieldDecimals();
    void tipsForm_data();
    void tipsForm();
    void formsByTaps();
    void pictures();
};

void tst_PaymentDialogs::initTestCase()
{
    // The style is set once, before any form is built, so layouts and pictures use it.
    TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
}

void tst_PaymentDialogs::tenderAccounts_data()
{
    QTest::addColumn<int>("tender");
    QTest::addColumn<QString>("cashBox");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::addColumn<bool>("missing");
    // Tender indices run card, cash, online, credit customers and complimentary; the cash box
    // column matters only to the cash rows.
    QTest::newRow("card") << 0 << "10102001" << QList<qint64>{10301001, 10301002} << false;
    QTest::newRow("cash: the station's box only") << 1 << "10102001" << QList<qint64>{10102001} << false;
    QTest::newRow("online") << 2 << "" << QList<qint64>{10306001, 10306002} << false;
    QTest::newRow("credit") << 3 << "" << QList<qint64>{10390001, 10390002, 10390003, 10390004} << false;
    QTest::newRow("complimentary") << 4 << "" << QList<qint64>{10303001, 10303002} << false;
    // Empty, zero, non-numeric, fractional and negative cash boxes each leave cash with no account
    // and must ask for a box to be configured.
    for (const char *box : {"", "0", "abc", "1.5", "-3"})
        QTest::newRow(qPrintable(QStringLiteral("cash box '%1'").arg(box))) << 1 << box << QList<qint64>{} << true;
}

void tst_PaymentDialogs::tenderAccounts()
{
    QFETCH(int, tender);
    QFETCH(QString, cashBox);
    QFETCH(QList<qint64>, ids);
    QFETCH(bool, missing);
    Told told;
    TCloseTableController c(scope(2, cashBox), told.ports(), accountsOf);
    // Messages raised by Start are cleared so that only those from SelectTender are compared.
    c.Start(m("50"), TMoney());
    told.texts.clear();
    c.SelectTender(tender);
    QList<qint64> got;
    for (const TAccountRow &row : c.Accounts())
        got.append(row.Account_ID);
    QCOMPARE(got, ids);
    // With no accounts the index is -1; otherwise the first account is chosen.
    QCOMPARE(c.AccountIndex(), ids.isEmpty() ? -1 : 0);
    QCOMPARE(told.texts, missing ? QStringList{PaymentMessages::ConfigureCashBox} : QStringList());
    // The calculator button belongs to cash alone, and a typed account to credit customers alone.
    QCOMPARE(c.CalcButtonVisible(), tender == PaymentTenders::CashIndex);
    QCOMPARE(c.AccountsEditable(), tender == PaymentTenders::CreditCustomersIndex);
    if (missing) {
        // With no cash account, Confirm refuses and adds ChooseAccount after the configure
        // message.
        QVERIFY(!c.Confirm());
        QCOMPARE(told.texts.last(), PaymentMessages::ChooseAccount);
    }
}

void tst_PaymentDialogs::creditCustomerResolvesStrictly_data()
{
    QTest::addColumn<int>("current");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<qint64>("account");
    QTest::newRow("the entry shown") << 1 << "Blue Hotel" << qint64(10390002);
    // Matching ignores case: "blue hotel" typed over Acme Trading still picks 10390002.
    QTest::newRow("typed name of another entry") << 0 << "blue hotel" << qint64(10390002);
    QTest::newRow("typed over the shown entry") << 0 << "Blue Hotel" << qint64(10390002);
    // A prefix is no match, and whitespace only counts as empty.
    QTest::newRow("no such customer") << 0 << "Blue" << qint64(0);
    QTest::newRow("empty") << 0 << "  " << qint64(0);
    // The duplicate name resolves only when the entry shown carries it: index 3 gives 10390004,
    // and index 0 gives nothing.
    QTest::newRow("two of that name, neither shown") << 0 << "Nour Catering" << qint64(0);
    QTest::newRow("two of that name, one shown") << 3 << "Nour Catering" << qint64(10390004);
}

void tst_PaymentDialogs::creditCustomerResolvesStrictly()
{
    QFETCH(int, current);
    QFETCH(QString, typed);
    QFETCH(qint64, account);
    Told told;
    TCloseTableController c(scope(), told.ports(), accountsOf);
    c.Start(m("80"), TMoney());
    c.SelectTender(PaymentTenders::CreditCustomersIndex);
    // The entry is chosen before the text is typed, so the typed text decides over the shown
    // entry.
    c.SelectAccount(current);
    c.SetAccountText(typed);
    // An account of 0 in the data marks a refusal.
    QCOMPARE(c.Confirm(), account != 0);
    if (account == 0) {
        QCOMPARE(told.texts, QStringList{PaymentMessages::ChooseAccount});
        return;
    }
    QCOMPARE(c.Result().Pay_Account_ID, account);
    // The name booked is the name of the same entry, never the text as typed.
    for (const TAccountRow &row : accountsOf(TAccountRanges::CreditCustomers))
        if (row.Account_ID == account)
            QCOMPARE(c.Result().Pay_Account_Name, row.Account_Name);
    QCOMPARE(c.Result().Pay_Option, PaymentTenders::CreditCustomers);
}

void tst_PaymentDialogs::closeDialog_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("total");
    QTest::addColumn<int>("tender");
    QTest::addColumn<QString>("cash"); // typed in the calculator; empty: untouched
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("customer");
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("cashDecimals");
    // With card, the customer cash stays the total and the change is zero.
    QTest::newRow("card pays the total") << 2 << "50" << 0 << ""
                                         << ""
                                         << "50"
                                         << "0" << 2;
    // A shortfall is refused, but the change still reads negative: 45 - 50 = -5.
    QTest::newRow("cash 45 below 50") << 2 << "50" << 1 << "45" << PaymentMessages::CashBelowTotal << "45"
                                      << "-5" << 2;
    QTest::newRow("cash 60 gives 10") << 2 << "50" << 1 << "60"
                                      << ""
                                      << "60"
                                      << "10" << 2;
    QTest::newRow("cash exactly the total") << 2 << "50" << 1 << ""
                                            << ""
                                            << "50"
                                            << "0" << 2;
    // A total finer than the currency widens the cash field to 3 places: 20 - 10.125 = 9.875.
    QTest::newRow("three-decimal total") << 2 << "10.125" << 1 << "20"
                                         << ""
                                         << "20"
                                         << "9.875" << 3;
    // Typed cash with 3 places also widens the field, and the change is 10.005 - 10 = 0.005.
    QTest::newRow("cash typed with 3 decimals") << 2 << "10" << 1 << "10.005"
                                                << ""
                                                << "10.005"
                                                << "0.005" << 3;
    // In a 3-place currency, 10.0006 is kept as 10.001, giving change 0.001.
    QTest::newRow("cash kept to 3 decimals") << 3 << "10" << 1 << "10.0006"
                                             << ""
                                             << "10.001"
                                             << "0.001" << 3;
    // Amounts compare by value, so a change of 2.75 equals 10 - 7.250.
    QTest::newRow("3-decimal currency") << 3 << "7.250" << 1 << "10"
                                        << ""
                                        << "10"
                                        << "2.75" << 3;
}

void tst_PaymentDialogs::closeDialog()
{
    QFETCH(int, decimals);
    QFETCH(QString, total);
    QFETCH(int, tender);
    QFETCH(QString, cash);
    QFETCH(QString, message);
    QFETCH(QString, customer);
    QFETCH(QString, change);
    QFETCH(int, cashDecimals);
    Told told;
    TCloseTableController c(scope(decimals), told.ports(), accountsOf);
    // The second amount given to Start does not enter the expected change: with cash 60 on a total
    // of 50 the change is 10.
    c.Start(*TMoney::parse(total), m("2"));
    // Before any tender is chosen the tender is card (index 0), and the customer cash defaults to
    // the total.
    QCOMPARE(c.Tender(), 0);
    QCOMPARE(c.CustomerCash(), *TMoney::parse(total));
    c.SelectTender(tender);
    if (!cash.isEmpty())
        c.SetCustomerCash(*TMoney::parse(cash));
    QCOMPARE(c.CustomerCashDecimals(), cashDecimals);
    QCOMPARE(c.Confirm(), message.isEmpty());
    QCOMPARE(told.texts, message.isEmpty() ? QStringList() : QStringList{message});
    // After a refusal the typed cash is kept, 45 in the shortfall row.
    QCOMPARE(c.CustomerCash(), *TMoney::parse(customer));
    QCOMPARE(c.Change(), *TMoney::parse(change));
    if (message.isEmpty()) {
        // The booked option is the text of the chosen tender index.
        QCOMPARE(c.Result().Pay_Option, PaymentTenders::text(tender));
        QCOMPARE(c.Result().Customer_Cash, *TMoney::parse(customer));
        QCOMPARE(c.Result().Change, *TMoney::parse(change));
    }
}

void tst_PaymentDialogs::splitAdd_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<QString>("message");
    // Zero, negative and one billion amounts fall outside the range; more than 3 places in a
    // 3-place currency gets the places message.
    const QString range = PaymentMessages::AmountRange;
    const QString places = PaymentMessages::AmountDecimals;
    QTest::newRow("0") << 3 << "0" << range;
    QTest::newRow("-1") << 3 << "-1" << range;
    QTest::newRow("1000000000") << 3 << "1000000000" << range;
    QTest::newRow("1.2345") << 3 << "1.2345" << places;
    // 0.0004 is refused for its places, not read as zero.
    QTest::newRow("0.0004") << 3 << "0.0004" << places;
    // The balance is 100, so 0.001 above it is refused.
    QTest::newRow("balance + 0.001") << 3 << "100.001" << PaymentMessages::AmountAboveBalance;
    QTest::newRow("0.001") << 3 << "0.001"
                           << "";
    // The places message carries the currency's count, and a currency with no places gets its own
    // wording.
    QTest::newRow("0.001 finer than the currency")
        << 2 << "0.001" << QStringLiteral("Enter the amount with no more than 2 decimal places.");
    QTest::newRow("0.5 with no decimals in the currency")
        << 0 << "0.5" << QStringLiteral("Enter a whole amount: this currency has no decimal places.");
    QTest::newRow("the whole balance") << 2 << "100"
                                       << "";
}

void tst_PaymentDialogs::splitAdd()
{
    QFETCH(int, decimals);
    QFETCH(QString, amount);
    QFETCH(QString, message);
    Told told;
    // The earlier-payments lookup returns no rows, so the balance starts at the whole total.
    TSplitPaymentController c(scope(decimals), told.ports(), accountsOf, [](qint64) { return TSplitPaymentRows(); });
    c.Start(0, m("100"), TMoney());
    QCOMPARE(c.Add(*TMoney::parse(amount)), message.isEmpty());
    QCOMPARE(told.texts, message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(c.Payments().size(), message.isEmpty() ? 1 : 0);
    if (message.isEmpty()) {
        // The default tender is card, so the row books the first card account under "Debit".
        QCOMPARE(c.Payments().first(),
                 (TSplitPaymentRow{10301001, QStringLiteral("First of 10301001"), QStringLiteral("Debit"),
                                   *TMoney::parse(amount), PaymentTenders::Card}));
        // One row that covers everything still needs a second: a single payment goes through the close dialog.
        QVERIFY(!c.ConfirmEnabled());
    }
}

void tst_PaymentDialogs::splitSettlesExactly_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("total");
    QTest::addColumn<TRows>("rows"); // tender, amount
    QTest::addColumn<bool>("confirm");
    using R = QList<QPair<int, QString>>;
    // Amounts add exactly: 33.33 + 33.33 + 33.34 = 100 leaves a zero balance.
    QTest::newRow("thirds in 2 decimals") << 2 << "100" << R{{0, "33.33"}, {1, "33.33"}, {2, "33.34"}} << true;
    QTest::newRow("thirds in 3 decimals") << 3 << "10.000" << R{{0, "3.333"}, {1, "3.333"}, {4, "3.334"}} << true;
    // Three tenths reach exactly 0.3 with no leftover.
    QTest::newRow("tenths never drift") << 2 << "0.3" << R{{0, "0.1"}, {1, "0.1"}, {2, "0.1"}} << true;
    QTest::newRow("cash and card") << 2 << "57.85" << R{{1, "50"}, {0, "7.85"}} << true;
    // 5 + 5.124 = 10.124 is 0.001 short of 10.125, so confirming stays off.
    QTest::newRow("one short") << 3 << "10.125" << R{{0, "5"}, {1, "5.124"}} << false;
    // One row that covers the total is still not confirmable.
    QTest::newRow("one row") << 2 << "20" << R{{0, "20"}} << false;
}

void tst_PaymentDialogs::splitSettlesExactly()
{
    QFETCH(int, decimals);
    QFETCH(QString, total);
    QFETCH(TRows, rows);
    QFETCH(bool, confirm);
    Told told;
    TSplitPaymentController c(scope(decimals), told.ports(), accountsOf, [](qint64) { return TSplitPaymentRows(); });
    c.Start(0, *TMoney::parse(total), TMoney());
    for (const auto &[tender, amount] : rows) {
        c.SelectTender(tender);
        // On failure the recorded messages are shown joined by '|'.
        QVERIFY2(c.Add(*TMoney::parse(amount)), qPrintable(told.texts.join(u'|')));
    }
    if (confirm)
        QVERIFY(c.Balance().isZero());
    QCOMPARE(c.ConfirmEnabled(), confirm);
    QCOMPARE(c.Confirm(), confirm);
    // Adding stays enabled only while some balance remains.
    QCOMPARE(c.AddEnabled(), !c.Balance().isZero());
    // Every added row counts as new, whether or not Confirm was allowed.
    QCOMPARE(c.Result().NewPayments().size(), rows.size());
}

void tst_PaymentDialogs::earlierPaymentsComeFirst()
{
    Told told;
    qint64 asked = 0;
    // The lookup records the order id it was asked for.
    TSplitPaymentController c(scope(), told.ports(), accountsOf, [&asked](qint64 MasterID) {
        asked = MasterID;
        return TSplitPaymentRows{
            {10301001, QStringLiteral("Visa"), QStringLiteral("PrePaid"), m("30"), PaymentTenders::Card}};
    });
    // An earlier 30 against 100 leaves 70; the third amount does not enter the balance.
    c.Start(77, m("100"), m("5"));
    QCOMPARE(asked, qint64(77));
    QCOMPARE(c.FExistingPaymentsCount(), 1);
    QCOMPARE(c.Balance(), m("70"));
    // The balance is still 70, so confirming stays off.
    QVERIFY(!c.ConfirmEnabled());
    // Earlier payments count against the balance.
    QVERIFY(!c.Add(m("70.01")));
    QCOMPARE(told.texts, QStringList{PaymentMessages::AmountAboveBalance});
    // Exactly the balance is accepted, which zeroes it and enables confirming.
    QVERIFY(c.Add(m("70")));
    QVERIFY(c.ConfirmEnabled());
    // An earlier payment cannot be removed; a new one can.
    QVERIFY(!c.Remove(0));
    QCOMPARE(c.Payments().size(), 2);
    QVERIFY(c.Remove(1));
    QCOMPARE(c.Balance(), m("70"));
    QVERIFY(c.Add(m("70")));
    // The earlier row is not among the new payments.
    QCOMPARE(c.Result().NewPayments().size(), 1);
    QCOMPARE(c.Result().NewPayments().first().Amount, m("70"));
    // Shown afresh, the rows start again from the earlier payments.
    c.Start(77, m("100"), m("5"));
    QCOMPARE(c.Payments().size(), 1);
    // No order: nothing is read.
    asked = 0;
    c.Start(0, m("100"), TMoney());
    QCOMPARE(asked, qint64(0));
    QCOMPARE(c.FExistingPaymentsCount(), 0);
}

void tst_PaymentDialogs::amountFieldDecimals()
{
    Told told;
    TSplitPaymentController c(scope(2), told.ports(), accountsOf, [](qint64) { return TSplitPaymentRows(); });
    // A 10.125 balance in a 2-place currency needs a 3-place field; once 0.125 is added the
    // balance 10 fits 2 places again.
    c.Start(0, m("10.125"), TMoney());
    QCOMPARE(c.AmountDecimals(), 3);
    QVERIFY(c.Add(m("0.125")));
    QCOMPARE(c.AmountDecimals(), 2);
    // The text groups thousands and shows at least two places, and it keeps a third where the
    // amount has one.
    QCOMPARE(PaymentAmountText(m("1234.5")), QStringLiteral("1,234.50"));
    QCOMPARE(PaymentAmountText(m("10.125")), QStringLiteral("10.125"));
}

void tst_PaymentDialogs::tipsForm_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<QString>("refusal");
    // Negative tips are refused, zero is accepted, and the places rules match the split amount's.
    QTest::newRow("-1 refused") << 2 << "-1" << PaymentMessages::NegativeTip;
    QTest::newRow("0 clears") << 2 << "0"
                              << "";
    QTest::newRow("12.345 with three decimals") << 3 << "12.345"
                                                << "";
    QTest::newRow("12.345 finer than the currency")
        << 2 << "12.345" << QStringLiteral("Enter the amount with no more than 2 decimal places.");
    QTest::newRow("0.5 with no decimals in the currency")
        << 0 << "0.5" << QStringLiteral("Enter a whole amount: this currency has no decimal places.");
}

void tst_PaymentDialogs::tipsForm()
{
    QFETCH(int, decimals);
    QFETCH(QString, tip);
    QFETCH(QString, refusal);
    const bool accepted = refusal.isEmpty();
    // The refusal text must be the same message the form shows.
    QCOMPARE(TipRefusal(*TMoney::parse(tip), decimals), refusal);
    ScriptedDialogs dialogs;
    // A refused tip leaves the dialog open, so Cancel is clicked to close it.
    dialogs.answerNext([&](QDialog &d) {
        auto &form = static_cast<TRegisterTipsForm &>(d);
        form.edt_Tip->SetExactValue(*TMoney::parse(tip));
        form.btn_Confirm->click();
        if (d.result() != QDialog::Accepted)
            form.btn_Cancel->click();
        return d.result();
    });
    // The value starts at 99, so a refused tip must leave it untouched.
    TMoney value = m("99");
    QCOMPARE(TRegisterTipsForm::Execute(scope(decimals), QStringLiteral("SAR"), m("3"), value), accepted);
    QCOMPARE(value, accepted ? *TMoney::parse(tip) : m("99"));
    QCOMPARE(dialogs.messages(), accepted ? QStringList() : QStringList{refusal});
}

void tst_PaymentDialogs::formsByTaps()
{
    ScriptedDialogs dialogs;
    // Payment type: "Split Payments".
    dialogs.answerNext([](QDialog &d) {
        // The split button ends the dialog with the type "Split".
        d.findChild<QPushButton *>(QStringLiteral("btn_Split"))->click();
        return d.result();
    });
    QString type;
    QVERIFY(TPaymentTypeForm::Execute(type));
    QCOMPARE(type, QStringLiteral("Split"));

    // Close: cash, 45 refused, then 60.
    dialogs.answerNext([](QDialog &d) {
        auto &form = static_cast<TCloseTableForm &>(d);
        form.cb_Payment_Method->setCurrentIndex(PaymentTenders::CashIndex);
        // Each round clears the calculator, keys the digits and commits them with OK. The first
        // confirm is refused with 45, and the second accepts 60.
        form.edt_Customer->ShowCalc();
        for (const char *key : {"C", "4", "5", "OK"})
            form.edt_Customer->CalcPopup()->PressKey(QString::fromLatin1(key));
        form.btn_Confirm->click();
        form.edt_Customer->ShowCalc();
        for (const char *key : {"C", "6", "0", "OK"})
            form.edt_Customer->CalcPopup()->PressKey(QString::fromLatin1(key));
        form.btn_Confirm->click();
        return d.result();
    });
    TCloseTableForm close(scope(), accountsOf);
    close.Prepare(m("50"), m("2"));
    QCOMPARE(close.lbl_Total->text(), QStringLiteral("50.00"));
    // The calculator button is hidden while the default card tender is shown.
    QVERIFY(!close.edt_Customer->ShowButton());
    QCOMPARE(Dialogs().exec(close), int(QDialog::Accepted));
    QCOMPARE(dialogs.messages(), QStringList{PaymentMessages::CashBelowTotal});
    QCOMPARE(close.controller()->Result().Change, m("10"));
    // The cash tender books the station's cash box from the scope.
    QCOMPARE(close.controller()->Result().Pay_Account_ID, qint64(10102001));
    QCOMPARE(close.edt_Change->ExactValue(), m("10"));

    // Split: two rows by taps, the confirm button follows the balance.
    TSplitPaymentForm split(scope(), QStringLiteral("SAR"), accountsOf, [](qint64) { return TSplitPaymentRows(); });
    split.Prepare(0, m("30"), TMoney());
    QVERIFY(!split.btn_Confirm->isEnabled());
    // After 10 is added, the amount field is preset to the remaining 20.
    split.edt_Amount->SetExactValue(m("10"));
    split.btn_Add->click();
    split.cb_Payment_Method->setCurrentIndex(PaymentTenders::OnlinePaymentIndex);
    // Index 1 picks the second online account, 10306002.
    split.cb_Accounts->setCurrentIndex(1);
    QCOMPARE(split.edt_Amount->ExactValue(), m("20"));
    split.btn_Add->click();
    QCOMPARE(split.grd_Payments->rowCount(), 2);
    QCOMPARE(split.lbl_Balance->text(), QStringLiteral("0.00"));
    QCOMPARE(split.lbl_PaymentsCount->text(), QStringLiteral("2"));
    QVERIFY(split.btn_Confirm->isEnabled());
    QVERIFY(!split.btn_Add->isEnabled());
    QCOMPARE(split.controller()->Payments().at(1).Account_ID, qint64(10306002));
    // Column 2 holds each row's remove button; removing the 10 card row brings the balance back to
    // 10.00.
    qobject_cast<QPushButton *>(split.grd_Payments->cellWidget(0, 2))->click();
    QCOMPARE(split.grd_Payments->rowCount(), 1);
    QVERIFY(!split.btn_Confirm->isEnabled());
    QCOMPARE(split.lbl_Balance->text(), QStringLiteral("10.00"));
}

void tst_PaymentDialogs::pictures()
{
    // Left to right, then mirrored for the Arabic side.
    const auto restoreDirection = qScopeGuard([] { QApplication::setLayoutDirection(Qt::LeftToRight); });
    for (const bool rtl : {false, true}) {
        QApplication::setLayoutDirection(rtl ? Qt::RightToLeft : Qt::LeftToRight);
        TPaymentTypeForm type;
        savePicture(&type, QStringLiteral("payment-type"));
        TCloseTableForm close(scope(), accountsOf);
        close.Prepare(m("57.85"), m("2.5"));
        close.cb_Payment_Method->setCurrentIndex(PaymentTenders::CashIndex);
        // The cash is set through the controller so that the picture shows a change.
        close.controller()->SetCustomerCash(m("60"));
        savePicture(&close, QStringLiteral("close-order"));
        TSplitPaymentForm split(scope(), QStringLiteral("SAR"), accountsOf, [](qint64) {
            return TSplitPaymentRows{
                {10301001, QStringLiteral("Visa"), QStringLiteral("PrePaid"), m("20"), PaymentTenders::Card}};
        });
        // The earlier 20 and the added 30 leave 7.85 of 57.85 in the picture.
        split.Prepare(5, m("57.85"), m("2.5"));
        split.edt_Amount->SetExactValue(m("30"));
        split.btn_Add->click();
        savePicture(&split, QStringLiteral("split-payment"));
        TRegisterTipsForm tips(scope(), QStringLiteral("SAR"));
        savePicture(&tips, QStringLiteral("register-tips"));
    }
}

// QTEST_MAIN creates the QApplication that the widget tests need before any slot runs.
QTEST_MAIN(tst_PaymentDialogs)
#include "tst_paymentdialogs.moc"
