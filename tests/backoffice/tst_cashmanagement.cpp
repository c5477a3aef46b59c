/*
 * Tests the cash-box statement screen and its controller against a sandbox back office that is
 * started once per run. Each test builds a TCashManagementController or a TCashManagementForm from
 * the sandbox's scope and scripts answers on the statement route where a case needs them. It then
 * checks the rows, messages, recorded requests, prints and exported workbook that result. init
 * resets the sandbox's clients, requests and scripts and the collected messages before every test.
 * cleanup waits for any request still in flight, so a late answer cannot reach the next test.
 */
#include "BackOfficeFixture.h"
#include "backoffice/CashVoucherController.h"
#include "backofficeforms/CashManagementUnit.h"
#include "core/RecordsetTableModel.h"
#include "reporting/ReportTemplates.h"
#include "support/LateEvents.h"
#include "support/ScriptedDialogs.h"
#include "support/SourceTree.h"

#include <QDateEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <minizip/unzip.h>

namespace {
// Tests script answers on this route and read back the requests the sandbox recorded for it.
const QString StatementRoute = QStringLiteral("Reports/GetStatementOfAccount");

// The entries of an .xlsx file this test needs: the sheet and its shared strings.
QByteArray xlsxEntry(const QString &path, const char *name)
{
    // Stays empty on every failure path, so a missing file or entry makes the callers' contains
    // checks fail instead of crashing.
    QByteArray data;
    unzFile zip = unzOpen(QFile::encodeName(path).constData());
    if (!zip)
        return data;
    // The 1 asks minizip for a case-sensitive match on the entry name.
    if (unzLocateFile(zip, name, 1) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
        char buffer[8192];
        int n = 0;
        // Reads in chunks until unzReadCurrentFile returns 0 at the end of the entry or a negative
        // error; in either case the bytes read so far are kept.
        while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
            data.append(buffer, n);
        unzCloseCurrentFile(zip);
    }
    // Reached whether or not the entry was found, so the archive is always closed once it was
    // opened.
    unzClose(zip);
    return data;
}

// Takes the running balance of the last row, which is the closing balance once rows are in
// Detail_ID order; an empty statement gives a default TMoney.
TMoney balanceOf(const TSoaDataSet &statement)
{
    return statement.rowCount() ? TMoney::fromVariant(statement.value(statement.rowCount() - 1, "Balance")) : TMoney();
}
} // namespace

// The cash-box statement: its loading, the vouchers that change it, its prints and its export, through the
// sandbox back office.
class tst_CashManagement : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void loadsTheCashBoxStatement();
    void errorsAreShown_data();
    void errorsAreShown();
    void stationWithoutCashBoxAsksNothing();
    void vouchersChangeTheStatementByTheirAmounts();
    void voucherDoorsNeedTheRole();
    void voucherDialogCancelledDoesNotRefresh();
    void printsOnA4AndTheRoll();
    void emptyStatementPrintsAndExportsNothing();
    void exportsToExcel();
    void closingDuringAFetchIsSafe();

private:
    // Starts a refresh and blocks until the guard is idle again; fails if the refresh never went
    // busy, so a refused refresh is not taken for a finished one, or if it runs past 10 seconds.
    void refreshAndWait(TCashManagementController &c, const QDate &from, const QDate &to);
    TControllerPorts ports();

    // Created once in initTestCase and kept across tests; only its clients, requests and scripts
    // are reset by init.
    std::unique_ptr<SandboxBackOffice> m_sandbox;
    // Texts sent through the message port, in order; cleared by init so each test compares only
    // its own.
    QStringList m_messages;
};

void tst_CashManagement::initTestCase()
{
    m_sandbox = std::make_unique<SandboxBackOffice>();
    // Stops the run at once with the sandbox's own error text when it could not start.
    QVERIFY2(m_sandbox->isRunning(), qPrintable(m_sandbox->errorString()));
    // Report templates are read from the source tree's Reports folder, which the print tests
    // render.
    ReportTemplates::SetFolder(SourceTreePath(QStringLiteral("Reports")));
}

void tst_CashManagement::init()
{
    // Redone before every test together with the clears below, so a script or recorded request
    // from one test never reaches another.
    m_sandbox->configureClients(5000);
    m_sandbox->clearRequests();
    m_sandbox->clearScripts();
    m_messages.clear();
}

void tst_CashManagement::cleanup()
{
    // A request left in flight, like the slow one in closingDuringAFetchIsSafe, must finish within
    // 20 s; processEvents then delivers its queued events before the next init.
    QVERIFY(TApiHttp::WaitForPendingRequests(20000));
    QCoreApplication::processEvents();
}

TControllerPorts tst_CashManagement::ports()
{
    TControllerPorts p;
    // The message kind is dropped; tests compare only the texts and their order.
    p.message = [this](const QString &text, TMessageKind) { m_messages << text; };
    return p;
}

void tst_CashManagement::refreshAndWait(TCashManagementController &c, const QDate &from, const QDate &to)
{
    QSignalSpy changed(&c, &TCashManagementController::statementChanged);
    c.RefreshSOA(from, to);
    // Checking busy right after the call proves that a request really started.
    QVERIFY(c.guard()->isBusy());
    QVERIFY(QTest::qWaitFor([&] { return !c.guard()->isBusy(); }, 10000));
}

void tst_CashManagement::loadsTheCashBoxStatement()
{
    TCashManagementController c(BackOfficeFixture::scopeOf(*m_sandbox), ports());
    QCOMPARE(c.WorkingDate(), QDate(2025, 3, 10));
    QVERIFY(!c.HasRows()); // nothing until Refresh
    refreshAndWait(c, QDate(2025, 1, 1), QDate(2025, 1, 31));
    QCOMPARE(m_messages, QStringList());
    // With nothing scripted the sandbox answers with its default statement, a single opening row.
    QCOMPARE(c.Statement().rowCount(), 1);
    QCOMPARE(c.Statement().value(0, "Reference_ID").toString(), QStringLiteral("OPEN-2025"));
    QCOMPARE(TMoney::fromVariant(c.Statement().value(0, "Amount_Debit")), TMoney::fromUnits(500));
    const SandboxRequest req = *m_sandbox->lastRequest(StatementRoute);
    // The pairs are compared as an ordered list, so names, values and order all count; dates go as
    // yyyy-MM-dd.
    QCOMPARE(req.query, (QList<QPair<QString, QString>>{{"Restaurant_ID", m_sandbox->restaurantId()},
                                                        {"Account_ID", "10102001"},
                                                        {"Start_Date", "2025-01-01"},
                                                        {"End_Date", "2025-01-31"}}));

    // Rows arriving out of order show in Detail_ID order.
    m_sandbox->script(StatementRoute, {200, R"([{"Detail_ID":3},{"Detail_ID":1},{"Detail_ID":2}])"});
    // The script replaces the default answer; the rows carry only Detail_ID and arrive as 3, 1, 2,
    // so the sorted statement holds 1 at index 0 and 3 at index 2.
    refreshAndWait(c, QDate(2025, 1, 1), QDate(2025, 1, 31));
    QCOMPARE(c.Statement().value(0, "Detail_ID").toInt(), 1);
    QCOMPARE(c.Statement().value(2, "Detail_ID").toInt(), 3);
}

void tst_CashManagement::errorsAreShown_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    // A status with no body is reported by its HTTP code, a 200 whose body is an object instead of
    // a list is refused as invalid JSON, and a server detail field is shown as its own text.
    QTest::newRow("401 without a body") << 401 << QByteArray() << "Error: HTTP 401";
    QTest::newRow("object") << 200 << QByteArray("{}") << "Error: Invalid JSON response";
    QTest::newRow("server words") << 400 << QByteArray(R"({"detail":"Unknown account"})") << "Error: Unknown account";
}

void tst_CashManagement::errorsAreShown()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    TCashManagementController c(BackOfficeFixture::scopeOf(*m_sandbox), ports());
    refreshAndWait(c, QDate(2025, 1, 1), QDate(2025, 1, 31));
    // The first refresh uses the default answer and fills one row, so the later check shows that a
    // failed refresh leaves the shown rows in place.
    QCOMPARE(c.Statement().rowCount(), 1);
    m_sandbox->script(StatementRoute, {status, body});
    refreshAndWait(c, QDate(2025, 1, 1), QDate(2025, 1, 31));
    // Exactly one message: the error, with nothing from the first, successful refresh.
    QCOMPARE(m_messages, QStringList{message});
    QCOMPARE(c.Statement().rowCount(), 1); // the rows shown stay
}

void tst_CashManagement::stationWithoutCashBoxAsksNothing()
{
    TBackOfficeScope scope = BackOfficeFixture::scopeOf(*m_sandbox);
    scope.Terminal.ThisStationCashBox.clear();
    TCashManagementController c(scope, ports());
    // Called directly, since refreshAndWait would fail on a refresh that never goes busy.
    c.RefreshSOA(QDate(2025, 1, 1), QDate(2025, 1, 31));
    QVERIFY(!c.guard()->isBusy());
    QVERIFY(!c.MayOpenVoucher());
    // The missing cash box is reported twice in all, and no request of any kind reaches the
    // sandbox.
    QCOMPARE(m_messages, (QStringList{CashManagementTexts::NoCashBox, CashManagementTexts::NoCashBox}));
    QVERIFY(m_sandbox->requests().isEmpty());
}

void tst_CashManagement::vouchersChangeTheStatementByTheirAmounts()
{
    // The statement of the working date, before and after one increase and one decrease sent by the vouchers, in a
    // currency of three decimals, which a typed amount may use all of.
    TBackOfficeScope scope = BackOfficeFixture::scopeOf(*m_sandbox);
    // Three decimals make 40.125 a valid amount; the balance should then move by 150.25 - 40.125 =
    // 110.125.
    scope.Terminal.Currency_Decimals = 3;
    const QDate day(2025, 3, 10);
    TCashManagementController c(scope, ports());
    refreshAndWait(c, QDate(2025, 1, 1), day);
    const int rowsBefore = c.Statement().rowCount();
    const TMoney before = balanceOf(c.Statement());

    // Each voucher gets its own TCashVoucherController: it chooses the source, waits for that
    // range's accounts, saves with account index 0 and waits for saved.
    auto send = [&](TCashVoucherKind kind, int source, const QString &amount) {
        TCashVoucherController voucher(scope, kind, ports());
        QSignalSpy saved(&voucher, &TCashVoucherController::saved);
        voucher.ChooseSource(source);
        QVERIFY(QTest::qWaitFor([&] { return !voucher.isLoadingAccounts(); }, 10000));
        QVERIFY(!voucher.Accounts().isEmpty());
        // The fields are source index, account index, date, amount, reference and remarks; the
        // reference is built from the amount so the two vouchers differ.
        voucher.Save({source, 0, day, *TMoney::parse(amount), QStringLiteral("V-") + amount, QStringLiteral("test")});
        QVERIFY(QTest::qWaitFor([&] { return saved.size() == 1; }, 10000));
    };
    send(TCashVoucherKind::Increase, 1, QStringLiteral("150.25"));
    send(TCashVoucherKind::Decrease, 6, QStringLiteral("40.125"));

    refreshAndWait(c, QDate(2025, 1, 1), day);
    // The two vouchers add two rows at the end: the increase on the debit side, then the decrease
    // on the credit side.
    QCOMPARE(c.Statement().rowCount(), rowsBefore + 2);
    const int last = c.Statement().rowCount() - 1;
    QCOMPARE(TMoney::fromVariant(c.Statement().value(last - 1, "Amount_Debit")), *TMoney::parse(u"150.25"));
    QCOMPARE(c.Statement().value(last - 1, "Transaction_Kind").toString(), QStringLiteral("Cash Increase"));
    QCOMPARE(TMoney::fromVariant(c.Statement().value(last, "Amount_Credit")), *TMoney::parse(u"40.125"));
    QCOMPARE(c.Statement().value(last, "Transaction_Kind").toString(), QStringLiteral("Cash Decrease"));
    QCOMPARE(balanceOf(c.Statement()), before + *TMoney::parse(u"150.25") - *TMoney::parse(u"40.125"));
    QCOMPARE(m_messages, (QStringList{"Cash increase saved successfully.", "Cash decrease saved successfully."}));
}

void tst_CashManagement::voucherDoorsNeedTheRole()
{
    ScriptedDialogs dialogs;
    QList<TCashVoucherKind> opened;
    // The {} scope lacks the role, so both buttons answer with No Privilege! and the opener lambda
    // is never called.
    TCashManagementForm withoutRole(BackOfficeFixture::scopeOf(*m_sandbox, {}), nullptr,
                                    [&](TCashVoucherKind kind, QWidget *) {
                                        opened << kind;
                                        return false;
                                    });
    QTest::mouseClick(withoutRole.btn_IncreaseCash, Qt::LeftButton);
    QTest::mouseClick(withoutRole.btn_DecreaseCash, Qt::LeftButton);
    QCOMPARE(dialogs.messages(), (QStringList{"No Privilege!", "No Privilege!"}));
    QVERIFY(opened.isEmpty());

    // This opener reports a saved voucher by returning true, which makes the form refresh its
    // statement.
    TCashManagementForm withRole(BackOfficeFixture::scopeOf(*m_sandbox), nullptr,
                                 [&](TCashVoucherKind kind, QWidget *) {
                                     opened << kind;
                                     return true;
                                 });
    // The start date is moved back so the refresh range covers the sandbox's opening row, which
    // the rowCount > 0 check then sees.
    withRole.dtp_Start_Date->setDate(QDate(2025, 1, 1));
    QTest::mouseClick(withRole.btn_DecreaseCash, Qt::LeftButton);
    QCOMPARE(opened, QList<TCashVoucherKind>{TCashVoucherKind::Decrease});
    // A saved voucher refreshes the statement.
    QTRY_COMPARE(withRole.SoaMemTable()->rowCount(), withRole.controller()->Statement().rowCount());
    QTRY_VERIFY(withRole.SoaMemTable()->rowCount() > 0);
    // Exactly one statement request, the one after the saved voucher; neither form fetched
    // anything when it was built.
    QCOMPARE(m_sandbox->requestsTo(StatementRoute).size(), 1);
}

void tst_CashManagement::voucherDialogCancelledDoesNotRefresh()
{
    ScriptedDialogs dialogs;
    QStringList titles;
    // Notes the title of the next dialog shown and rejects it, as a user who cancels would.
    dialogs.answerNext([&](QDialog &d) {
        titles << d.windowTitle();
        return int(QDialog::Rejected);
    });
    TCashManagementForm form(BackOfficeFixture::scopeOf(*m_sandbox));
    QTest::mouseClick(form.btn_IncreaseCash, Qt::LeftButton);
    QCOMPARE(titles, QStringList{"Increase Cash Form"});
    // Gives any queued refresh the chance to start; none may reach the sandbox.
    letLateEventsArrive();
    QVERIFY(m_sandbox->requestsTo(StatementRoute).isEmpty());
}

void tst_CashManagement::printsOnA4AndTheRoll()
{
    // The sink records the print calls and the rendered documents instead of printing them.
    BackOfficeFixture::TRecordingPrinting printing;
    auto &sink = printing.sink;
    TCashManagementController c(printing.with(BackOfficeFixture::scopeOf(*m_sandbox)), ports());
    // Two rows, so the A4 print ends on the balance 500 - 12.5 = 487.5, shown with two decimals as
    // 487.50.
    m_sandbox->script(StatementRoute, {200, R"([
        {"Detail_ID":1,"Working_Date":"2025-01-01T00:00:00","Reference_ID":"OPEN-2025","Transaction_Kind":"Opening Balance",
         "Amount_Debit":500,"Amount_Credit":0,"Balance":500},
        {"Detail_ID":2,"Working_Date":"2025-01-02T00:00:00","Reference_ID":"EXP-1","Transaction_Kind":"Cash Decrease",
         "Amount_Debit":0,"Amount_Credit":12.5,"Balance":487.5}])"});
    refreshAndWait(c, QDate(2025, 1, 1), QDate(2025, 1, 31));

    c.PrintA4(QDate(2025, 1, 1), QDate(2025, 1, 31));
    // A narrower range than the A4 print, so the roll heading must show its own dates.
    c.PrintNarrow(QDate(2025, 1, 2), QDate(2025, 1, 3));
    QCOMPARE(m_messages, QStringList());
    // Compared exactly: an A4 preview that names no template, then a Receipt_80 preview, both as
    // dialogs.
    QCOMPARE(sink->calls, (QStringList{"preview  dialog", "preview Receipt_80 dialog"}));
    const QStringList a4 = sink->documents.at(0).texts();
    // On failure every rendered text is printed, joined by |, to show what the page held.
    QVERIFY2(a4.contains(QStringLiteral("Olive & Ember Grill")), qPrintable(a4.join(u'|')));
    QVERIFY(a4.contains(QStringLiteral("CashBox: 10102001")));
    QVERIFY(a4.contains(QStringLiteral("From 01/01/2025 To 31/01/2025")));
    QVERIFY(a4.contains(QStringLiteral("Opening Balance")));
    QVERIFY(a4.contains(QStringLiteral("487.50")));
    const QStringList roll = sink->documents.at(1).texts();
    QVERIFY(roll.contains(QStringLiteral("Olive & Ember - Marina Walk")));
    QVERIFY(roll.contains(QStringLiteral("From 02/01/2025 To 03/01/2025")));
    // The reference may sit inside a longer text on the roll, so the joined texts are searched.
    QVERIFY(roll.join(u'|').contains(QStringLiteral("EXP-1")));
}

void tst_CashManagement::emptyStatementPrintsAndExportsNothing()
{
    BackOfficeFixture::TRecordingPrinting printing;
    auto &sink = printing.sink;
    ScriptedDialogs dialogs;
    // An empty list is a valid answer and not an error, so the refresh succeeds with no rows.
    m_sandbox->script(StatementRoute, {200, "[]"});
    TCashManagementForm form(printing.with(BackOfficeFixture::scopeOf(*m_sandbox)));
    bool asked = false;
    // Records whether the export asked for a file name, which it must not do when there is nothing
    // to export.
    form.ExcelHooks.askFileName = [&](const QString &) {
        asked = true;
        return QString();
    };
    QTest::mouseClick(form.btn_Refresh, Qt::LeftButton);
    // The button is disabled while the fetch runs and enabled again when it ends.
    QVERIFY(!form.btn_Refresh->isEnabled());
    QTRY_VERIFY(form.btn_Refresh->isEnabled());
    QCOMPARE(form.SoaMemTable()->rowCount(), 0);
    QTest::mouseClick(form.btn_PrintA4, Qt::LeftButton);
    QTest::mouseClick(form.btn_PrintSOA, Qt::LeftButton);
    QTest::mouseClick(form.btn_ExportExcel, Qt::LeftButton);
    QVERIFY(sink->calls.isEmpty());
    QVERIFY(!asked);
    // Only the export reports; both print buttons stay silent with no rows.
    QCOMPARE(dialogs.messages(), QStringList{"Nothing To Export"});
}

void tst_CashManagement::exportsToExcel()
{
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TCashManagementForm form(BackOfficeFixture::scopeOf(*m_sandbox));
    form.dtp_Start_Date->setDate(QDate(2025, 1, 1));
    form.dtp_End_Date->setDate(QDate(2025, 1, 31));
    QString suggested;
    form.ExcelHooks.askFileName = [&](const QString &name) {
        suggested = name;
        return dir.filePath(QStringLiteral("statement.xlsx"));
    };
    // The click handlers are called directly here instead of through mouse clicks.
    form.btn_RefreshClick();
    QTRY_COMPARE(form.SoaMemTable()->rowCount(), 1);
    // Header texts at columns 2 and 6 pin the table's column order.
    QCOMPARE(form.SoaMemTable()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Kind"));
    QCOMPARE(form.SoaMemTable()->headerData(6, Qt::Horizontal).toString(), QStringLiteral("Reference"));
    form.btn_ExportExcelClick();
    // The suggested name is the statement title with .xlsx appended.
    QCOMPARE(suggested, QStringLiteral("Cash Box Statement of Account.xlsx"));
    QCOMPARE(dialogs.messages(), QStringList());
    // Each entry is read again from the written file; the title in workbook.xml means the sheet
    // carries that name.
    const QByteArray workbook = xlsxEntry(dir.filePath(QStringLiteral("statement.xlsx")), "xl/workbook.xml");
    const QByteArray strings = xlsxEntry(dir.filePath(QStringLiteral("statement.xlsx")), "xl/sharedStrings.xml");
    const QByteArray sheet = xlsxEntry(dir.filePath(QStringLiteral("statement.xlsx")), "xl/worksheets/sheet1.xml");
    QVERIFY(workbook.contains("Cash Box Statement of Account"));
    QVERIFY(strings.contains("Opening Balance"));
    QVERIFY(strings.contains("OPEN-2025"));
    QVERIFY(strings.contains("Balance"));
    // In .xlsx, text goes to sharedStrings.xml while a number is written inline as a <v> value in
    // the sheet.
    QVERIFY(sheet.contains("<v>500</v>")); // the amounts are numbers
}

void tst_CashManagement::closingDuringAFetchIsSafe()
{
    ScriptedDialogs dialogs;
    SandboxAnswer slow{200, R"([{"Detail_ID":1}])"};
    // The answer comes 300 ms late, so the form is gone before it arrives.
    slow.delayMs = 300;
    m_sandbox->script(StatementRoute, slow);
    auto form = std::make_unique<TCashManagementForm>(BackOfficeFixture::scopeOf(*m_sandbox));
    form->RefreshSOA();
    // The form is rejected and destroyed while its request is still in flight.
    form->reject();
    form.reset();
    QVERIFY(TApiHttp::WaitForPendingRequests(20000));
    letLateEventsArrive(100);
    // Delivering the late answer after the form is destroyed must not raise any message box.
    QCOMPARE(dialogs.messages(), QStringList());
}

QTEST_MAIN(tst_CashManagement)
#include "tst_cashmanagement.moc"
