// The daily manager report on days of orders made by the engine: its lines in order, the companies' commission,
// the credit summary that arrives late, fails or belongs to an earlier Generate, the notification and the prints.
#include "BackOfficeFixture.h"
#include "ReportsFixture.h"
#include "backofficeforms/DailyManagerReportUnit.h"
#include "core/FormatSettingsUnit.h"
#include "reporting/ReportOutputService.h"
#include "support/ScriptedDialogs.h"

#include <QDateEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSqlQuery>

using namespace OrderTestOutlet;

namespace {

// Credit summary requests kept until the test answers them.
struct TPendingCredit {
    // Each requested day, in call order; the tests compare it to see which Generate asked and for
    // which day.
    QList<QDate> days;
    // Callbacks kept in the same order as days, so answers[i] answers the i-th request; calling
    // one delivers a summary or an error to the controller.
    QList<TCreditSummaryDone> answers;
    // The returned request captures this, so the TPendingCredit must outlive every call to it;
    // each test declares it before the controller or form, so it is destroyed after them.
    TCreditSummaryRequest port()
    {
        // The scope and QObject arguments are ignored; nothing is answered here, and the test
        // later decides when and with what.
        return [this](const TTerminalScope &, const QDate &day, QObject *, TCreditSummaryDone done) {
            days << day;
            answers << std::move(done);
        };
    }
};

// Expected lines go through the same FormatSettings money formatting the report's lines show, e.g.
// 4 becomes "4.000" in the payment line checked below.
QString fmt(const TMoney &value)
{
    return FormatSettings::FormatMoney(value);
}

} // namespace

class tst_DailyManagerReport : public ReportsFixture
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void linesOfASeededDay();
    void valuePerCheckHasTwoDecimals_data();
    void valuePerCheckHasTwoDecimals();
    void companyLine_data();
    void companyLine();
    void emptyDay();
    void lateCreditSummaryOfAnEarlierGenerateIsDropped();
    void creditFailureIsShownAsAFailure_data();
    void creditFailureIsShownAsAFailure();
    void notifyWaitsForTheWholeReport_data();
    void notifyWaitsForTheWholeReport();
    void printsPutTheTextIntoMemData_data();
    void printsPutTheTextIntoMemData();
    void pictures();

private:
    // Without a pending object creditSummary stays unset, which emptyDay shows ends in the "not
    // available on this terminal" line; messages go to the scripted dialogs so the notify test can
    // read them back.
    TDailyManagerReportOptions options(TPendingCredit *credit);
};

void tst_DailyManagerReport::initTestCase()
{
    // openReports returns a reason when the reports database can't be used; a non-empty reason
    // skips the whole test case.
    if (const QString why = openReports(); !why.isEmpty())
        QSKIP(qPrintable(why));
    // A staff meal (kind 5) of the first day: left out of the orders, but its payment counts.
    addOrder(m_db, 990001, 5, QStringLiteral("Closed"));
    // The staff meal gets a net of 4 paid by House Account, and the matching payment row below
    // carries the same 4, so it shows in the payment method section while Order_Kind<>5 keeps it
    // out of the orders summary.
    exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Value_Net=4, Order_PayOption='House Account' WHERE "
                              "Master_ID=990001"));
    exec(m_db, QStringLiteral("INSERT INTO OrdersPayments (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, "
                              "Payment_ID, Working_Date, Order_PayOption, Account_ID, Amount) VALUES (%1, %2, %3, "
                              "990001, 990001, '2024-05-01', 'House Account', 9, 4)")
                   .arg(CustomerId)
                   .arg(RestaurantId)
                   .arg(OutletId));
}

void tst_DailyManagerReport::init()
{
    // Dialogs are scripted before each test and ended after it, so messages() holds only the
    // current test's messages.
    scriptDialogs();
}

void tst_DailyManagerReport::cleanup()
{
    endDialogs();
}

TDailyManagerReportOptions tst_DailyManagerReport::options(TPendingCredit *credit)
{
    TDailyManagerReportOptions o;
    o.Receipt_Header = QStringLiteral("Corvane Grill");
    if (credit)
        o.creditSummary = credit->port();
    o.ports.message = [this](const QString &text, TMessageKind) {
        m_dialogs->message(nullptr, text, QMessageBox::Information);
    };
    return o;
}

void tst_DailyManagerReport::linesOfASeededDay()
{
    TPendingCredit credit;
    // Generate returns true at once and asks the credit port exactly once, for the generated day.
    TDailyManagerReportController report(scope(), options(&credit));
    QVERIFY(report.Generate(first()));
    QCOMPARE(credit.days, QList<QDate>{first()});

    // A day's orders are the closed ones not marked Forced Closed; sales also drop kind 5, while
    // the covers figure uses day with Order_Kind=1 only.
    const QString day =
        QStringLiteral(" FROM OrdersMaster WHERE Working_Date='2024-05-01' AND Financial_Status='Closed' "
                       "AND Order_PayOption<>'Forced Closed'");
    const QString sales = day + QStringLiteral(" AND Order_Kind<>5");
    // Header: title, receipt header, the day as weekday and dd/MM/yyyy, a blank line, then the
    // first section.
    QStringList expected{QStringLiteral("Daily Report"), QStringLiteral("Corvane Grill"),
                         QStringLiteral("Wed 01/05/2024"), QString(), QStringLiteral("Orders Summary")};
    // Each figure is recomputed by an independent SQL statement, so the test follows the seeded
    // data instead of fixed numbers.
    expected << QStringLiteral("Orders Count: ") + scalar(m_db, QStringLiteral("SELECT COUNT(*)") + sales).toString()
             << QStringLiteral("Grand Total: ") + fmt(money(m_db, QStringLiteral("SELECT SUM(Value_Grand)") + sales))
             << QStringLiteral("Delivery Charges: ") +
                    fmt(money(m_db, QStringLiteral("SELECT SUM(Delivery_Charges)") + sales))
             << QStringLiteral("Discounts: ") + fmt(money(m_db, QStringLiteral("SELECT SUM(Discount)") + sales))
             << QStringLiteral("VAT / TAX: ") + fmt(money(m_db, QStringLiteral("SELECT SUM(Tax_VAT)") + sales))
             << QStringLiteral("Net Total: ") + fmt(money(m_db, QStringLiteral("SELECT SUM(Value_Net)") + sales))
             << QStringLiteral("Value Per Check: ") +
                    fmt(money(m_db, QStringLiteral("SELECT CAST(AVG(Value_Net) AS DECIMAL(10,2))") + sales))
             << QStringLiteral("Items Per Check: ") +
                    fmt(money(m_db, QStringLiteral("SELECT ROUND(SUM(Order_ItemsQty) * 1.0 / COUNT(*), 2)") + sales))
             << QStringLiteral("Covers Per Check (Dine In): ") +
                    fmt(money(m_db, QStringLiteral("SELECT ROUND(AVG(Order_Covers), 2)") + day +
                                        QStringLiteral(" AND Order_Kind=1")))
             << QString() << QStringLiteral("Sales By Order Kind");
    // OrdersMasterView supplies the kind's description; one line per kind, ordered by kind, as
    // "Desc: (count) net".
    QSqlQuery kinds(m_db);
    QVERIFY(kinds.exec(QStringLiteral("SELECT Order_Kind_Desc, COUNT(*), SUM(Value_Net) FROM OrdersMasterView WHERE "
                                      "Working_Date='2024-05-01' AND Financial_Status='Closed' AND "
                                      "Order_PayOption<>'Forced Closed' AND Order_Kind<>5 GROUP BY Order_Kind, "
                                      "Order_Kind_Desc ORDER BY Order_Kind")));
    while (kinds.next())
        expected << QStringLiteral("%1: (%2) %3")
                        .arg(kinds.value(0).toString(), kinds.value(1).toString(),
                             fmt(TMoney::fromVariant(kinds.value(2))));
    expected << QString() << QStringLiteral("Sales By Payment Method");
    // Payments are not filtered by order kind or status, so every payment row of the day counts.
    QSqlQuery methods(m_db);
    // Every payment of the day, the staff meal's and the complimentary order's included.
    QVERIFY(methods.exec(QStringLiteral("SELECT Order_PayOption, SUM(Amount) FROM OrdersPayments WHERE "
                                        "Working_Date='2024-05-01' GROUP BY Order_PayOption ORDER BY 1")));
    while (methods.next())
        expected << methods.value(0).toString() + QStringLiteral(": ") + fmt(TMoney::fromVariant(methods.value(1)));
    // Guards that the seeded House Account payment really reached the expected lines.
    QVERIFY(expected.contains(QStringLiteral("House Account: 4.000")));
    // Company 78 feeds the Careem line at 0%, company 77 the Talabat line at 12.5%, so its
    // after-commission total is net times 0.875 to three decimals, e.g. 40 becomes 35.000.
    const TMoney careem =
        money(m_db, QStringLiteral("SELECT SUM(Value_Net)") + day + QStringLiteral(" AND Company_ID=78"));
    const TMoney talabat =
        money(m_db, QStringLiteral("SELECT SUM(Value_Net)") + day + QStringLiteral(" AND Company_ID=77"));
    const TMoney talabatAfter = money(m_db, QStringLiteral("SELECT ROUND(SUM(Value_Net) * 0.875, 3)") + day +
                                                QStringLiteral(" AND Company_ID=77"));
    // Until the credit answer arrives the lines end with the credit heading and a blank line.
    expected << QString() << QStringLiteral("Mobile Companies Sales")
             << QStringLiteral("Careem: 1 Orders, Total: %1 - 0% = %1").arg(fmt(careem))
             << QStringLiteral("Talabat: 1 Orders, Total: %1 - 12.5% = %2").arg(fmt(talabat), fmt(talabatAfter))
             << QString() << QStringLiteral("Credit Customers Payments") << QString();
    QCOMPARE(report.lines(), expected);
    // The report stays incomplete while its credit request is unanswered.
    QVERIFY(!report.isComplete());

    // Answering appends one "name: (count) amount" line per entry after the blank line, leaving
    // every earlier line unchanged.
    credit.answers.takeFirst()(
        TCreditPaymentSummary{{QStringLiteral("Cash"), 2, m("15")}, {QStringLiteral("Card"), 1, m("7.25")}}, QString());
    QCOMPARE(report.lines().mid(expected.size()),
             (QStringList{QStringLiteral("Cash: (2) 15.000"), QStringLiteral("Card: (1) 7.250")}));
    QVERIFY(report.isComplete());
    // text() is the lines joined with CRLF.
    QCOMPARE(report.text(), report.lines().join(QStringLiteral("\r\n")));
}

void tst_DailyManagerReport::valuePerCheckHasTwoDecimals_data()
{
    QTest::addColumn<QStringList>("nets");
    QTest::addColumn<QString>("line");
    // 145.224666... is 145.22 (never 145.225); exactly 10.005 rounds half away from zero.
    QTest::newRow("145.2246...") << QStringList{"145.000", "145.224", "145.450"} << "Value Per Check: 145.220";
    QTest::newRow("exactly half") << QStringList{"10.000", "10.010"} << "Value Per Check: 10.010";
}

void tst_DailyManagerReport::valuePerCheckHasTwoDecimals()
{
    QFETCH(QStringList, nets);
    QFETCH(QString, line);
    const QDate day(2024, 7, 3);
    for (int i = 0; i < nets.size(); ++i) {
        // Kind 2 Cash orders get ids counting up from 900201, one per net in the row.
        addOrder(m_db, 900201 + i, 2, QStringLiteral("Closed"));
        exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Working_Date='%1', Value_Net=%2, Order_PayOption='Cash' "
                                  "WHERE Master_ID=%3")
                       .arg(day.toString(Qt::ISODate), nets.at(i))
                       .arg(900201 + i));
    }
    // The guard deletes the row's orders on every exit, a failed check included, so the next data
    // row starts without them.
    const auto removeOrders = qScopeGuard(
        [this] { exec(m_db, QStringLiteral("DELETE FROM OrdersMaster WHERE Master_ID BETWEEN 900201 AND 900299")); });
    TDailyManagerReportController report(scope(), options(nullptr));
    QVERIFY(report.Generate(day));
    // The same figure as an independent statement over the day's orders.
    QCOMPARE(line, QStringLiteral("Value Per Check: ") +
                       fmt(money(m_db, QStringLiteral("SELECT CAST(AVG(Value_Net) AS DECIMAL(10,2)) FROM OrdersMaster "
                                                      "WHERE Working_Date='%1'")
                                           .arg(day.toString(Qt::ISODate)))));
    // On failure every line is printed, joined by "|".
    QVERIFY2(report.lines().contains(line), qPrintable(report.lines().join(u'|')));
}

void tst_DailyManagerReport::companyLine_data()
{
    QTest::addColumn<QString>("percentage");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QString>("expected");
    // 200 less 12.5% is 175; a zero commission prints as "0%"; 7.12345 prints as 7.123%.
    QTest::newRow("12.5 %") << "12.5"
                            << "175"
                            << "Talabat: 3 Orders, Total: 200.000 - 12.5% = 175.000";
    QTest::newRow("no commission") << "0"
                                   << "200"
                                   << "Talabat: 3 Orders, Total: 200.000 - 0% = 200.000";
    QTest::newRow("three decimals at most") << "7.12345"
                                            << "185.753"
                                            << "Talabat: 3 Orders, Total: 200.000 - 7.123% = 185.753";
}

void tst_DailyManagerReport::companyLine()
{
    QFETCH(QString, percentage);
    QFETCH(QString, after);
    QFETCH(QString, expected);
    // CompanyLine is handed the after-commission amount and only formats it, so each row gives
    // that amount precomputed; every row's strings parse, which makes the dereferences hold.
    QCOMPARE(TDailyManagerReportController::CompanyLine(QStringLiteral("Talabat"), 3, m("200"),
                                                        *TPercentage::parse(percentage), *TMoney::parse(after)),
             expected);
}

void tst_DailyManagerReport::emptyDay()
{
    TDailyManagerReportController report(scope(), options(nullptr));
    // The test treats this day as having no orders: the figures print as zero and averages as
    // 0.000.
    QVERIFY(report.Generate(QDate(2024, 8, 1)));
    const QStringList lines = report.lines();
    QVERIFY(lines.contains(QStringLiteral("Orders Count: 0")));
    QVERIFY(lines.contains(QStringLiteral("Net Total: 0.000")));
    QVERIFY(lines.contains(QStringLiteral("Value Per Check: 0.000")));
    QVERIFY(lines.contains(QStringLiteral("Covers Per Check (Dine In): 0.000")));
    // Three separate sections each print "No Sales Orders" in place of their lines.
    QCOMPARE(lines.count(QStringLiteral("No Sales Orders")), 3);
    // Without the credit service the credit lines say so, and the report is complete.
    QCOMPARE(lines.last(), QStringLiteral("Credit payments could not be loaded: not available on this terminal"));
    QVERIFY(report.isComplete());
}

void tst_DailyManagerReport::lateCreditSummaryOfAnEarlierGenerateIsDropped()
{
    TPendingCredit credit;
    TDailyManagerReportController report(scope(), options(&credit));
    QVERIFY(report.Generate(first()));
    // A second Generate on the same controller sends a second request and replaces the first day's
    // lines.
    QVERIFY(report.Generate(last()));
    QCOMPARE(credit.days, (QList<QDate>{first(), last()}));
    QVERIFY(report.lines().contains(QStringLiteral("Fri 31/05/2024")));
    const QStringList before = report.lines();
    // The first day's answer arrives after the second Generate began: it is not the second day's.
    credit.answers[0](TCreditPaymentSummary{{QStringLiteral("Cash"), 9, m("99")}}, QString());
    QCOMPARE(report.lines(), before);
    QVERIFY(!report.isComplete());
    // An empty summary without error yields a single "No Payments" line and completes the report.
    credit.answers[1](TCreditPaymentSummary{}, QString());
    QCOMPARE(report.lines(), before + QStringList{QStringLiteral("No Payments")});
    QVERIFY(report.isComplete());
}

void tst_DailyManagerReport::creditFailureIsShownAsAFailure_data()
{
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("line");
    QTest::newRow("server error") << "Server Error: x"
                                  << "Credit payments could not be loaded: Server Error: x";
    QTest::newRow("unreadable answer, no text") << ""
                                                << "Credit payments could not be loaded";
}

void tst_DailyManagerReport::creditFailureIsShownAsAFailure()
{
    QFETCH(QString, error);
    QFETCH(QString, line);
    TPendingCredit credit;
    TDailyManagerReportController report(scope(), options(&credit));
    QVERIFY(report.Generate(first()));
    // No summary plus an error text; an empty text drops the colon and detail from the failure
    // line.
    credit.answers[0](std::nullopt, error);
    QCOMPARE(report.lines().last(), line);
    // A failure must not read as an empty day of payments.
    QVERIFY(!report.lines().contains(QStringLiteral("No Payments")));
    QVERIFY(report.isComplete());
}

void tst_DailyManagerReport::notifyWaitsForTheWholeReport_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("message");
    QTest::newRow("sent") << "OK"
                          << "Registered"
                          << "Notification Sent Successfully!";
    QTest::newRow("no internet") << "Not Connected"
                                 << "No Internet Connection"
                                 << "Failed (Not Connected): No Internet Connection";
}

void tst_DailyManagerReport::notifyWaitsForTheWholeReport()
{
    QFETCH(QString, code);
    QFETCH(QString, description);
    QFETCH(QString, message);
    TPendingCredit credit;
    TDailyManagerReportOptions o = options(&credit);
    QStringList sent;
    TNotificationDone answer;
    // The notify port records "kind|text" and keeps the callback so the test can answer later.
    o.ports.notify = [&](const QString &text, const QString &kind, TNotificationDone done) {
        sent << kind + u'|' + text;
        answer = std::move(done);
    };
    TReports_DailyManagerReportForm form(scope(), o);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The date edit starts on the fixture's last day; the test moves it to the first.
    QCOMPARE(form.dtp_The_Day->date(), last());
    QVERIFY(!form.btn_Notify->isEnabled()); // nothing generated yet
    form.dtp_The_Day->setDate(first());
    form.btn_Generate->click();
    // The memo shows the lines joined with newlines.
    QVERIFY(form.Memo1->toPlainText().startsWith(QStringLiteral("Daily Report\nCorvane Grill\nWed 01/05/2024")));
    QVERIFY(!form.btn_Notify->isEnabled()); // the credit lines are still on their way
    credit.answers[0](TCreditPaymentSummary{{QStringLiteral("Cash"), 1, m("5")}}, QString());
    // Notify turns on only once the credit answer has made the report complete.
    QVERIFY(form.btn_Notify->isEnabled());
    QVERIFY(form.Memo1->toPlainText().endsWith(QStringLiteral("Cash: (1) 5.000")));

    form.btn_Notify->click();
    QCOMPARE(sent, QStringList{QStringLiteral("DailySummary|") + form.controller()->text()});
    // While a notification is outstanding the button is off, so the second click sends nothing.
    QVERIFY(!form.btn_Notify->isEnabled()); // one at a time
    form.btn_Notify->click();
    QCOMPARE(sent.size(), 1);
    // "OK" gives the success message; any other code reads "Failed (code): description".
    answer(code, description);
    QCOMPARE(m_dialogs->messages(), QStringList{message});
    QVERIFY(form.btn_Notify->isEnabled()); // the text stays and may be sent again
}

void tst_DailyManagerReport::printsPutTheTextIntoMemData_data()
{
    QTest::addColumn<bool>("narrow");
    QTest::newRow("A4") << false;
    QTest::newRow("80 mm") << true;
}

void tst_DailyManagerReport::printsPutTheTextIntoMemData()
{
    QFETCH(bool, narrow);
    // Output goes to a recording sink under the printer name "Receipt Printer" instead of a real
    // printer.
    BackOfficeFixture::TRecordingPrinting printing(QStringLiteral("Receipt Printer"));
    auto &sink = printing.sink;
    TDailyManagerReportController report(scope(), printing.withOptions(options(nullptr)));
    QVERIFY(report.Generate(first()));
    const TReportOutputResult result = narrow ? report.PrintNarrow() : report.PrintA4();
    QVERIFY2(result.isDone(), qPrintable(result.Desc));
    // Both widths make one silent preview call on the receipt printer.
    QCOMPARE(sink->calls, QStringList{QStringLiteral("preview Receipt Printer silent")});
    // The texts of the first recorded document, one per line, are searched for the report's key
    // lines.
    const QString printed = sink->documents.constFirst().texts().join(u'\n');
    QVERIFY(printed.contains(QStringLiteral("Daily Report")));
    QVERIFY(printed.contains(QStringLiteral("Mobile Companies Sales")));
    QVERIFY(printed.contains(QStringLiteral("Talabat: 1 Orders")));
}

// The report of the month's first day on the terminal's screen and a large one.
void tst_DailyManagerReport::pictures()
{
    TPendingCredit credit;
    TReports_DailyManagerReportForm form(scope(), options(&credit));
    // verifyPictures runs the lambda to fill the form before taking its pictures; answers.last()
    // answers the request this Generate just made.
    verifyPictures(form, QStringLiteral("TReports_DailyManagerReportForm"), [&] {
        form.dtp_The_Day->setDate(first());
        form.btn_Generate->click();
        credit.answers.last()(
            TCreditPaymentSummary{{QStringLiteral("Cash"), 2, m("15")}, {QStringLiteral("Card"), 1, m("7.25")}},
            QString());
    });
}

QTEST_MAIN(tst_DailyManagerReport)
#include "tst_dailymanagerreport.moc"
