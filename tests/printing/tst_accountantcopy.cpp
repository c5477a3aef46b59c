/*
 * Exercises the accountant-copy printing module against a real outlet database, with
 * TRecordingPrinting recording each output call and document. Each test builds order 10 through
 * settledOrder, sets fields of m_scope, calls PrintAccountantCopy and checks three things: the
 * "Code | Desc" outcome, the sink's recorded calls, and that the connection's transaction state is
 * back to Idle. The module reads m_scope through a lambda on every call, so changes a test makes
 * after init still reach it. init rebuilds the printing, scope and module before every test, so
 * nothing one test sets carries into the next.
 */
#include "PrintingFixtures.h"
#include "core/FormatSettingsUnit.h"
#include "printing/AccountantCopyPrintingDataModule.h"
#include "support/OrderTestCase.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>

using namespace OrderTestOutlet;
using namespace PrintingFixtures;

namespace {

// Joins a result's code and description so one QCOMPARE checks both; Code "OK" with Desc
// "Everything is OK" gives "OK | Everything is OK".
QString outcome(const TReceiptResult &r)
{
    return r.Code + QStringLiteral(" | ") + r.Desc;
}

// Start of every error outcome of a failed copy; tests append the specific reason. Failed.mid(8)
// drops the leading "Error | " (8 characters) to get the wording told to the cashier.
const QString Failed = QStringLiteral("Error | Accountant-copy printing failed: ");
// Ending that the expected dispatch-failure texts share, saying output had already been requested
// when the printer failed.
const QString OutputRequested = QStringLiteral(" Output was requested; verify the printer/preview before retrying.");

} // namespace

// QtTest runs each private slot as a test; each xxx_data slot supplies the rows its xxx slot is
// run once per.
class tst_AccountantCopy : public OrderTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void accountantCopy_data();
    void accountantCopy();
    void paymentsByAccount();
    void languageFolders_data();
    void languageFolders();
    void templateFailures_data();
    void templateFailures();
    void guards();
    void printerFailureSaysOutputWasRequested();
    void readsEndBeforeOutput();

private:
    // A settled order 10 with two lines and payments on two accounts.
    void settledOrder(const QString &financialStatus = QStringLiteral("Closed"),
                      const QString &payOption = QStringLiteral("Multi"))
    {
        // The grand and net totals of 4.000 equal the two lines (1.500 + 2.500) and the two
        // payments (2.5 + 1.5).
        addOrder(m_db, 10, 1, financialStatus);
        // payOption lets rows such as "forced closed" reach the settlement check. It is
        // substituted into the SQL with arg, so only literal test values belong here.
        exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Order_PayOption='%1', Value_Grand=4.000, Value_Net=4.000 "
                                  "WHERE Master_ID=10")
                       .arg(payOption));
        addLine(
            m_db, 10, 101,
            TLine{QStringLiteral("Hummus"), QStringLiteral("حمص"), 1, QStringLiteral("Food"), QStringLiteral("1.500")});
        addLine(m_db, 10, 102,
                TLine{QStringLiteral("Kunafa"), QStringLiteral("كنافة"), 1, QStringLiteral("Food"),
                      QStringLiteral("2.500")});
        // Payment 1 is then moved to the card account; payment 2 keeps the fixture's account name,
        // which paymentsByAccount expects to be "Cash Box".
        addPayment(m_db, 10, 1, m("2.5"));
        addPayment(m_db, 10, 2, m("1.5"));
        exec(m_db, QStringLiteral("UPDATE OrdersPayments SET Account_Name='Visa Terminal', Order_PayOption='Card' "
                                  "WHERE Payment_ID=1"));
    }

    // Owns the sink and spooler; m_sink points into it and is valid only until init replaces it.
    std::unique_ptr<TRecordingPrinting> m_printing;
    TRecordingSink *m_sink = nullptr;
    // Returned by copy from the module's lambda on each call, so a field set after the module is
    // built still takes effect.
    TPrintingScope m_scope;
    std::unique_ptr<TAccountantCopyPrintingDataModule> m_module;
};

void tst_AccountantCopy::initTestCase()
{
    // openOutletDatabase returns the reason text, empty on success; a non-empty reason skips the
    // whole test case.
    if (const QString why = openOutletDatabase(); !why.isEmpty())
        QSKIP(qPrintable(why));
    // Applied once for the run, before any amount is formatted.
    FormatSettings::ApplyFormatSettings(3);
}

void tst_AccountantCopy::init()
{
    resetOutlet();
    // Menu categories are emptied so no test sees categories left behind by earlier data.
    exec(m_db, QStringLiteral("DELETE FROM MenusCategories"));
    m_printing = std::make_unique<TRecordingPrinting>();
    m_sink = m_printing->sink.get();
    m_scope = outletScope(m_db);
    m_scope.Spooler = &m_printing->spooler;
    // The lambda captures this, so it always yields the current m_scope rather than the one at
    // construction.
    m_module = std::make_unique<TAccountantCopyPrintingDataModule>([this] { return m_scope; });
}

void tst_AccountantCopy::accountantCopy_data()
{
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("financialStatus");
    QTest::addColumn<QString>("payOption");
    QTest::addColumn<bool>("force");
    QTest::addColumn<bool>("setting");
    QTest::addColumn<bool>("training");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("output");

    // Expected texts shared by several rows below.
    const QString ok = QStringLiteral("OK | Everything is OK");
    const QString printed = QStringLiteral("print Receipt_80 silent");
    const QString notSettled =
        QStringLiteral("Invalid | The order is not successfully settled. Accountant copy was not printed.");

    // With the setting on and no force, the copy is printed silently on Receipt_80. With the
    // setting off, nothing prints unless force is passed. Training mode previews instead of
    // printing.
    QTest::newRow("setting on") << qint64(10) << "Closed"
                                << "Multi" << false << true << false << ok << printed;
    QTest::newRow("setting off: nothing printed")
        << qint64(10) << "Closed"
        << "Multi" << false << false << false << "OK | Accountant-copy printing is disabled."
        << "";
    QTest::newRow("setting off, forced after a close") << qint64(10) << "Closed"
                                                       << "Multi" << true << false << false << ok << printed;
    QTest::newRow("training mode: previewed") << qint64(10) << "Closed"
                                              << "Cash" << true << false << true << ok << "preview Receipt_80 silent";
    // Orders not successfully settled are refused even when forced and with the setting on: a
    // "forced closed" pay option, a Check, or one locked for closing.
    QTest::newRow("force-closed") << qint64(10) << "Closed"
                                  << "forced closed" << true << true << false << notSettled << "";
    QTest::newRow("a check") << qint64(10) << "Check"
                             << "Pending" << true << true << false << notSettled << "";
    QTest::newRow("locked for closing") << qint64(10) << "Locked for Closing"
                                        << "Pending" << true << true << false << notSettled << "";
    // Order 11 was never created, and id 0 is rejected before any lookup text about the outlet.
    QTest::newRow("not in this outlet") << qint64(11) << "Closed"
                                        << "Cash" << true << true << false
                                        << "Invalid | The order does not exist in this outlet."
                                        << "";
    QTest::newRow("id 0") << qint64(0) << "Closed"
                          << "Cash" << true << true << false << "Invalid | A valid order ID is required."
                          << "";
}

void tst_AccountantCopy::accountantCopy()
{
    QFETCH(qint64, id);
    QFETCH(QString, financialStatus);
    QFETCH(QString, payOption);
    QFETCH(bool, force);
    QFETCH(bool, setting);
    QFETCH(bool, training);
    QFETCH(QString, result);
    QFETCH(QString, output);
    settledOrder(financialStatus, payOption);
    m_scope.PrintAccountantCopy = setting;
    m_scope.Training_Mode = training;
    QCOMPARE(outcome(m_module->PrintAccountantCopy(id, force)), result);
    QCOMPARE(m_sink->calls.join(u';'), output);
    // Every row, printed or refused, must leave the module's reads closed.
    QCOMPARE(DbTransactionState(m_db), TDbTransactionState::Idle);
    // Only rows that printed have a document whose title and restaurant name can be checked.
    if (!output.isEmpty()) {
        QCOMPARE(m_sink->documents.last().title, QStringLiteral("Accountant Copy"));
        QCOMPARE(m_sink->lastTextsOf(QStringLiteral("Mem_RestName_en")),
                 QStringList{QStringLiteral("Test Restaurant")});
    }
}

void tst_AccountantCopy::paymentsByAccount()
{
    settledOrder();
    // Forced, so the result does not depend on the scope's PrintAccountantCopy default.
    QCOMPARE(outcome(m_module->PrintAccountantCopy(10, true)), QStringLiteral("OK | Everything is OK"));
    // One row per payment, by account name; the items as on the receipts.
    const QStringList texts = m_sink->lastTexts();
    // lastTexts lists the last document's texts in order, with each amount right after its account
    // name. Cash Box (1.500) comes before Visa Terminal (2.500).
    const qsizetype cash = texts.indexOf(QStringLiteral("Cash Box"));
    const qsizetype visa = texts.indexOf(QStringLiteral("Visa Terminal"));
    QVERIFY2(cash >= 0 && visa > cash, qPrintable(texts.join(u'|')));
    QCOMPARE(texts.at(cash + 1), QStringLiteral("1.500"));
    QCOMPARE(texts.at(visa + 1), QStringLiteral("2.500"));
    QVERIFY(texts.contains(QStringLiteral("Hummus")));
    QVERIFY(texts.contains(QStringLiteral("Kunafa")));
}

void tst_AccountantCopy::languageFolders_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("folder");

    // Languages other than ar and mix fall back to the en folder. The " MIX " row shows the value
    // is trimmed and lowercased before choosing the folder.
    QTest::newRow("fr: English, not both") << "fr"
                                           << "en";
    QTest::newRow(" MIX ") << " MIX "
                           << "mix";
    QTest::newRow("ar") << "ar"
                        << "ar";
}

void tst_AccountantCopy::languageFolders()
{
    QFETCH(QString, language);
    QFETCH(QString, folder);
    settledOrder();
    m_scope.Receipt_Language = language;
    QCOMPARE(outcome(m_module->PrintAccountantCopy(10, true)), QStringLiteral("OK | Everything is OK"));
    // Compares the path of the template the module loaded, under ReportTemplates::Folder().
    QCOMPARE(m_module->rep_Check().reportTemplate().path(),
             QDir(ReportTemplates::Folder()).filePath(folder + QStringLiteral("/rep_AccountantCheck.fr3")));
}

void tst_AccountantCopy::templateFailures_data()
{
    // from and to are text replaced in a copy of the template, producing a template the module
    // must reject.
    QTest::addColumn<QString>("from"); // empty: the template is removed
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("error");

    QTest::newRow("missing template") << ""
                                      << ""
                                      << "Accountant-copy template not found: %1";
    // Renaming the memo removes the restaurant-name field; aliasing payments to repDS_Payments
    // introduces a dataset name the module does not own.
    QTest::newRow("no Mem_RestName_en") << R"(name="Mem_RestName_en")"
                                        << R"(name="Mem_Header")"
                                        << "Accountant-copy template requires Mem_RestName_en.";
    QTest::newRow("an alias it does not own") << "[repDS_PaymentsQ.Account_Name]"
                                              << "[repDS_Payments.Account_Name]"
                                              << R"(Unexpected accountant-copy dataset alias "repDS_Payments".)";
}

void tst_AccountantCopy::templateFailures()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, error);
    TTemplateCopy copy;
    const QString relative = QStringLiteral("en/rep_AccountantCheck.fr3");
    if (from.isEmpty())
        QVERIFY(copy.remove(relative));
    else
        QVERIFY(copy.edit(relative, from, to));
    // The expected "not found" path is the copy's, so while this object is in scope the module
    // reads templates from the copy's folder.
    TScopedTemplateFolder folder(copy.folder());
    settledOrder();
    // Rows with %1 get the copy's path filled in; other rows compare the error as it stands.
    QCOMPARE(outcome(m_module->PrintAccountantCopy(10, true)),
             Failed + (error.contains(QLatin1String("%1")) ? error.arg(copy.path(relative)) : error));
    // The read transaction is not left open.
    QCOMPARE(DbTransactionState(m_db), TDbTransactionState::Idle);
    // A bad template is caught before anything reaches the sink.
    QVERIFY(m_sink->calls.isEmpty());
}

void tst_AccountantCopy::guards()
{
    settledOrder();
    // With the caller's transaction open the module refuses, and leaves that transaction Active;
    // the test rolls it back itself.
    QCOMPARE(DbBeginTransaction(m_db), QString());
    QCOMPARE(outcome(m_module->PrintAccountantCopy(10, true)),
             Failed + QStringLiteral("Accountant-copy printing must follow a successful settlement commit. An active "
                                     "transaction exists."));
    QCOMPARE(DbTransactionState(m_db), TDbTransactionState::Active);
    QCOMPARE(DbRollbackTransaction(m_db), QString());

    // A zero middle id makes the tenant identity invalid. The valid ids are restored so the next
    // guard is reached.
    m_scope.Terminal.Tenant = TTenant::fromIds(7, 0, 9);
    QCOMPARE(outcome(m_module->PrintAccountantCopy(10, true)),
             Failed + QStringLiteral("The POS tenant/outlet identity is invalid."));
    m_scope.Terminal.Tenant = TTenant::fromIds(7, 8, 9);

    // A default QSqlDatabase is an invalid connection. It is not restored, since init rebuilds
    // m_scope for the next test.
    m_scope.Terminal.Connection = QSqlDatabase();
    QCOMPARE(outcome(m_module->PrintAccountantCopy(10, true)),
             Failed + QStringLiteral("The shared POS connection is not available."));
    // None of the three refused calls reached the sink.
    QVERIFY(m_sink->calls.isEmpty());
}

void tst_AccountantCopy::printerFailureSaysOutputWasRequested()
{
    // The copy is on its way once read; a printer that refuses it is told afterwards, worded as the copy's failure,
    // after what the caller says of it.
    settledOrder();
    // The sink answers every report with a failure.
    m_sink->answer = [](const TPreparedReport &) { return TReportOutputResult::Failed(QStringLiteral("Paper out.")); };
    // The third argument carries the caller's failure text, which the test expects as the first
    // line of the told message.
    const TReceiptResult r =
        m_module->PrintAccountantCopy(10, true, {QStringLiteral("Accountant-copy printing failed."), QString()});
    // The outcome stays OK because the failure arrives after hand-off; it is reported through told
    // instead.
    QCOMPARE(outcome(r), QStringLiteral("OK | Everything is OK"));
    // Told text is: caller's line, newline, the error wording without "Error | ", the dispatch
    // reason, then OutputRequested.
    QCOMPARE(m_printing->told, QStringList{QStringLiteral("Accountant-copy printing failed.\n") + Failed.mid(8) +
                                           QStringLiteral("Accountant-copy printer dispatch did not complete. Paper "
                                                          "out.") +
                                           OutputRequested});
    // The "Output was requested" sentence appears once, not once from the caller's text and again
    // from the module's.
    QCOMPARE(m_printing->told.first().count(QStringLiteral("Output was requested")), 1);
    // The failed paper stays in the spooler with a caption naming the order.
    QCOMPARE(m_printing->spooler.papers().first().Caption, QStringLiteral("Accountant copy, order 10"));

    // No printer chosen: nothing to hand it to, said at once.
    m_sink->answer = {};
    // With no station printer, the failure is returned directly as the error outcome instead of
    // being told later.
    m_scope.Terminal.ThisStationPrinter.clear();
    QCOMPARE(outcome(m_module->PrintAccountantCopy(10, true)),
             Failed +
                 QStringLiteral("Accountant-copy printer dispatch did not complete. No printer is chosen for this "
                                "station.") +
                 OutputRequested);
}

void tst_AccountantCopy::readsEndBeforeOutput()
{
    settledOrder();
    // While the copy is printed no transaction of the module is open, and nothing it read is held locked: another
    // terminal can reopen the order at once.
    QSqlDatabase other = connectAs(QStringLiteral("other terminal"));
    // Starts at Closed, so if the lambda never runs the comparison against Idle fails.
    TDbTransactionState during = TDbTransactionState::Closed;
    QString otherWrite;
    // Runs while the module hands the report to the sink. It records the module connection's
    // transaction state and writes to the order's payments from a second connection.
    m_sink->answer = [&](const TPreparedReport &) {
        during = DbTransactionState(m_db);
        QSqlQuery q(other);
        // lock_timeout of 2000 ms makes the update fail with an error, rather than wait, if a row
        // lock is still held. Amount=Amount changes nothing but still locks the rows.
        if (!q.exec(QStringLiteral("SET lock_timeout = 2000")) ||
            !q.exec(QStringLiteral("UPDATE OrdersPayments SET Amount=Amount WHERE Master_ID=10")))
            otherWrite = q.lastError().text();
        return TReportOutputResult::Done();
    };
    QCOMPARE(outcome(m_module->PrintAccountantCopy(10, true)), QStringLiteral("OK | Everything is OK"));
    QCOMPARE(during, TDbTransactionState::Idle);
    // An empty error means the other connection's write went through while the copy was being
    // output.
    QCOMPARE(otherWrite, QString());
}

QTEST_MAIN(tst_AccountantCopy)
#include "tst_accountantcopy.moc"
