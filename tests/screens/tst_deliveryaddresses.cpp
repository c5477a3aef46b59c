/*
 * Exercises the delivery address controller and its two dialogs against a sandbox back office that
 * records every request and answers with scripted replies. Each test builds a TTerminalScope from
 * the sandbox's tenant ids and collects controller messages through ports(). Tests either drive
 * TDeliveryAddressesController directly, with an entry callable that edits the address or returns
 * false, or click the forms' buttons. init() clears the sandbox's requests and scripts before
 * every test, and cleanup() waits for outstanding HTTP calls so a reply from one test cannot reach
 * the next. Exported workbooks are checked by opening the saved zip with minizip.
 */
#include "core/LiteralFilterProxyModel.h"
#include "screenforms/DeliveryAddressesUnit.h"
#include "support/LateEvents.h"
#include "support/SandboxBackOffice.h"
#include "support/ScreenPicture.h"
#include "support/ScriptedDialogs.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>
#include <minizip/unzip.h>

namespace {
// Routes the sandbox matches when recording requests and serving scripted answers; the same
// strings are used to count what the controller sent.
const QString AllRoute = QStringLiteral("DeliveryAddresses/GetAllDeliveryAddresses");
const QString AddRoute = QStringLiteral("DeliveryAddresses/AddDeliveryAddress");
const QString ModifyRoute = QStringLiteral("DeliveryAddresses/ModifyDeliveryAddress");

// Five addresses chosen for the filter rows: two names containing "ahm" in different case, an
// apostrophe, a literal % and a literal _, with a city only on the first two so a city search can
// be shown to miss.
const QByteArray Book = R"([
    {"Address_ID":1,"Phone_Number":"0501234567","Customer_Name":"Ahmed Ali","City":"Riyadh","Area":"Al Olaya"},
    {"Address_ID":2,"Phone_Number":"0559876543","Customer_Name":"AHMAD Saleh","City":"Jeddah"},
    {"Address_ID":3,"Phone_Number":"0533333333","Customer_Name":"Sean O\u0027Neil"},
    {"Address_ID":4,"Phone_Number":"0544444444","Customer_Name":"Shop 100%"},
    {"Address_ID":5,"Phone_Number":"0566666666","Customer_Name":"Nora_Q"}])";

// Returns the bytes of one named entry inside a zip file such as an .xlsx, or an empty array when
// the file cannot be opened or the entry is absent, so a failed export shows up as failed
// contains() checks rather than a crash.
QByteArray xlsxEntry(const QString &path, const char *name)
{
    QByteArray data;
    unzFile zip = unzOpen(QFile::encodeName(path).constData());
    if (!zip)
        return data;
    // The 1 asks minizip for a case-sensitive name match; the entry is only opened once it has
    // been found.
    if (unzLocateFile(zip, name, 1) == UNZ_OK && unzOpenCurrentFile(zip) == UNZ_OK) {
        char buffer[8192];
        int n = 0;
        // Reads in 8 KB chunks until unzReadCurrentFile returns 0 at the end or a negative error,
        // keeping whatever arrived before an error.
        while ((n = unzReadCurrentFile(zip, buffer, sizeof buffer)) > 0)
            data.append(buffer, n);
        unzCloseCurrentFile(zip);
    }
    // The archive is closed on every path that opened it, whether or not the entry was found.
    unzClose(zip);
    return data;
}
} // namespace

// The delivery address book and the full list, through the sandbox back office; the address entry dialog is a
// stand-in that edits the address as a user would.
class tst_DeliveryAddresses : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void filterIsLiteralAndCaseBlind_data();
    void filterIsLiteralAndCaseBlind();
    void addNewStartsFromTheFilterPhone();
    void modifyKeepsCityAndStreet();
    void modifyRefusesAnAddressGone();
    void errorsHaveTheirPrefixes_data();
    void errorsHaveTheirPrefixes();
    void withoutTheEntryNothingIsSent();
    void fullListCountsAndExports();
    void closingDuringALoadIsSafe();
    void gridsShowCaptionsThatFit();

private:
    TTerminalScope scope() const;
    TControllerPorts ports();
    void loadAndWait(TDeliveryAddressesController &c);

    // Created once in initTestCase and shared by all tests; per-test state is reset in init().
    std::unique_ptr<SandboxBackOffice> m_sandbox;
    // Every text the controller reports through ports(), in order; it is compared whole, so an
    // unexpected extra message fails a test.
    QStringList m_messages;
};

void tst_DeliveryAddresses::initTestCase()
{
    m_sandbox = std::make_unique<SandboxBackOffice>();
    // Without a running sandbox every later test would fail on timeouts, so the whole case stops
    // here with the sandbox's own error.
    QVERIFY2(m_sandbox->isRunning(), qPrintable(m_sandbox->errorString()));
}

void tst_DeliveryAddresses::init()
{
    m_sandbox->configureClients(5000);
    // Requests and scripted answers left by the previous test would skew the request counts and
    // replies below.
    m_sandbox->clearRequests();
    m_sandbox->clearScripts();
    m_messages.clear();
}

void tst_DeliveryAddresses::cleanup()
{
    // A reply still in flight could otherwise arrive during the next test and be recorded as its
    // request or message; processEvents then delivers anything those replies queued.
    QVERIFY(TApiHttp::WaitForPendingRequests(20000));
    QCoreApplication::processEvents();
}

TTerminalScope tst_DeliveryAddresses::scope() const
{
    TTerminalScope s;
    // The tenant comes from the sandbox's ids, which addNewStartsFromTheFilterPhone expects back
    // in the Customer_ID and Restaurant_ID fields of the request.
    s.Tenant = TTenant::fromText(m_sandbox->customerId(), m_sandbox->restaurantId(), m_sandbox->outletId());
    return s;
}

TControllerPorts tst_DeliveryAddresses::ports()
{
    TControllerPorts p;
    // Only the text is kept; the message kind is ignored by these tests.
    p.message = [this](const QString &text, TMessageKind) { m_messages << text; };
    return p;
}

void tst_DeliveryAddresses::loadAndWait(TDeliveryAddressesController &c)
{
    // RefreshList starts the load and returns; the guard stays busy until the reply is handled, so
    // waiting on it rather than on row counts also covers loads that fail or return nothing.
    c.RefreshList();
    QVERIFY(QTest::qWaitFor([&] { return !c.guard()->isBusy(); }, 10000));
}

void tst_DeliveryAddresses::filterIsLiteralAndCaseBlind_data()
{
    // Each row is the typed text and the Address_IDs expected to stay visible, in list order, out
    // of Book.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QList<qint64>>("ids");
    QTest::newRow("part of a name, any case") << "ahm" << QList<qint64>{1, 2};
    QTest::newRow("part of a phone") << "0559" << QList<qint64>{2};
    QTest::newRow("a quote") << "o'n" << QList<qint64>{3};
    // % and _ must match only themselves: "%" finds just "Shop 100%" and "a_" just "Nora_Q", where
    // a LIKE-style wildcard would match every name.
    QTest::newRow("% is itself") << "%" << QList<qint64>{4};
    QTest::newRow("_ is itself") << "a_" << QList<qint64>{5};
    // Riyadh is stored on address 1, so the empty result shows the filter reads only name and
    // phone.
    QTest::newRow("city is not searched") << "riyadh" << QList<qint64>{};
    QTest::newRow("cleared") << "" << QList<qint64>{1, 2, 3, 4, 5};
}

void tst_DeliveryAddresses::filterIsLiteralAndCaseBlind()
{
    QFETCH(QString, text);
    QFETCH(QList<qint64>, ids);
    m_sandbox->script(AllRoute, {200, Book});
    TDeliveryAddressesManagementForm form(scope(), {});
    form.show(); // the book loads when it shows
    QTRY_COMPARE_WITH_TIMEOUT(form.controller()->addresses()->rowCount(), 5, 10000);
    // Typing "zz" first hides every row and clearing restores them, so the filter is seen to
    // narrow and widen before the row's text is typed.
    QTest::keyClicks(form.edt_Phone_No, QStringLiteral("zz"));
    form.edt_Phone_No->clear();
    QTest::keyClicks(form.edt_Phone_No, text);
    QList<qint64> shown;
    for (int r = 0; r < form.controller()->visibleAddresses()->rowCount(); ++r)
        shown << form.controller()->visibleAddress(r).Address_ID;
    QCOMPARE(shown, ids);
    // The name edit follows the first visible row, and is empty when nothing matches.
    QCOMPARE(form.edt_Name->text(), ids.isEmpty() ? QString() : form.controller()->visibleAddress(0).Customer_Name);
    // Filtering never goes back to the server: only the load made on show is recorded.
    QCOMPARE(m_sandbox->requestsTo(AllRoute).size(), 1);
}

void tst_DeliveryAddresses::addNewStartsFromTheFilterPhone()
{
    QStringList phones;
    bool confirm = false;
    // The entry records the phone it was opened with, then either fills the address and accepts
    // or, while confirm is false, refuses; its return value decides whether anything is sent.
    TDeliveryAddressesController c(scope(), ports(), [&](TDeliveryAddress &a) {
        phones << a.Phone_Number;
        if (confirm) {
            a.Customer_Name = QStringLiteral("Lina Haddad");
            a.Area = QStringLiteral("Al Malqa");
            a.Flat = QStringLiteral("4");
        }
        return confirm;
    });
    loadAndWait(c);
    const int before = c.addresses()->rowCount();
    c.AddNew(QString()); // an empty filter gives an empty phone, which the entry refuses
    // Surrounding spaces are dropped before the phone reaches the entry, as the second element of
    // phones shows.
    c.AddNew(QStringLiteral(" 0512345678 "));
    QVERIFY(m_sandbox->requestsTo(AddRoute).isEmpty()); // cancelled: nothing sent
    confirm = true;
    c.AddNew(QStringLiteral("0512345678"));
    // The add is sent asynchronously and the list only grows once the reply is handled, so the
    // request and the new row are waited for separately.
    QVERIFY(QTest::qWaitFor([&] { return m_sandbox->requestsTo(AddRoute).size() == 1; }, 10000));
    QVERIFY(QTest::qWaitFor([&] { return c.addresses()->rowCount() == before + 1; }, 10000));
    QCOMPARE(phones, (QStringList{"", "0512345678", "0512345678"}));
    const SandboxRequest sent = *m_sandbox->lastRequest(AddRoute);
    // Tenant ids are taken from the scope, not from the entry.
    QCOMPARE(sent.field("Customer_ID"), m_sandbox->customerId());
    QCOMPARE(sent.field("Restaurant_ID"), m_sandbox->restaurantId());
    QCOMPARE(sent.field("Customer_Name"), QStringLiteral("Lina Haddad"));
    QCOMPARE(sent.field("Area"), QStringLiteral("Al Malqa"));
    QCOMPARE(m_messages, QStringList());
}

void tst_DeliveryAddresses::modifyKeepsCityAndStreet()
{
    TDeliveryAddress seen;
    // seen keeps the address as the controller handed it to the entry, before the edits below.
    TDeliveryAddressesController c(scope(), ports(), [&](TDeliveryAddress &a) {
        seen = a;
        // The entry knows no city or street: what it hands back has them empty.
        a.City.clear();
        a.Street.clear();
        a.Area = QStringLiteral("Al Nakheel");
        a.Remarks = QStringLiteral("Gate 2");
        return true;
    });
    loadAndWait(c);
    // No script is set, so the sandbox's own address list is served; this phone is expected there
    // with a city and a street.
    c.setFilterText(QStringLiteral("0501234567"));
    QVERIFY(c.visibleAddresses()->rowCount() > 0);
    const TDeliveryAddress stored = c.visibleAddress(0);
    QVERIFY(!stored.City.isEmpty() && !stored.Street.isEmpty());
    c.Modify(-1); // no row: nothing opens
    // seen still holds a default address, so an Address_ID of 0 shows the entry was not opened.
    QCOMPARE(seen.Address_ID, qint64(0));
    c.Modify(0);
    QCOMPARE(seen.Address_ID, stored.Address_ID);
    QCOMPARE(seen.Customer_Name, stored.Customer_Name);
    QVERIFY(QTest::qWaitFor([&] { return m_sandbox->requestsTo(ModifyRoute).size() == 1; }, 10000));
    // A second GetAllDeliveryAddresses request shows the list is reloaded after a successful
    // modify.
    QVERIFY(
        QTest::qWaitFor([&] { return m_sandbox->requestsTo(AllRoute).size() == 2 && !c.guard()->isBusy(); }, 10000));
    const SandboxRequest sent = *m_sandbox->lastRequest(ModifyRoute);
    QCOMPARE(sent.field("Address_ID").toLongLong(), stored.Address_ID);
    // City and Street are sent from the stored address even though the entry returned them empty,
    // while Area comes from the entry.
    QCOMPARE(sent.field("City"), stored.City);
    QCOMPARE(sent.field("Street"), stored.Street);
    QCOMPARE(sent.field("Area"), QStringLiteral("Al Nakheel"));
    // The reloaded list is searched by id, so nothing relies on the row order after a reload.
    const TDeliveryAddress after = c.addresses()->address(c.addresses()->rowOf(stored.Address_ID));
    QCOMPARE(after.City, stored.City);
    QCOMPARE(after.Street, stored.Street);
    QCOMPARE(after.Remarks, QStringLiteral("Gate 2"));
}

void tst_DeliveryAddresses::modifyRefusesAnAddressGone()
{
    // The list is loaded again while the entry is open, and address 1 is no longer in it.
    SandboxAnswer first{200, Book};
    // times = 1 makes the full book answer only the first load; later loads fall through to the
    // next script.
    first.times = 1;
    m_sandbox->script(AllRoute, first);
    SandboxAnswer without{200, R"([{"Address_ID":2,"Phone_Number":"0559876543","Customer_Name":"AHMAD Saleh"}])"};
    // The delay keeps the reload busy for a while, so the entry really has to wait for it.
    without.delayMs = 200;
    m_sandbox->script(AllRoute, without);
    // The entry lambda is built before c exists, so it reaches the controller through this
    // pointer, which is set right after construction.
    TDeliveryAddressesController *controller = nullptr;
    bool landed = false;
    TDeliveryAddressesController c(scope(), ports(), [&](TDeliveryAddress &a) {
        controller->RefreshList();
        // landed records whether the reload finished inside the entry, so the controller must look
        // the edited address up in the new list.
        landed = QTest::qWaitFor([&] { return !controller->guard()->isBusy(); }, 10000);
        a.Area = QStringLiteral("Al Nakheel");
        return true;
    });
    controller = &c;
    loadAndWait(c);
    QCOMPARE(c.visibleAddress(0).Address_ID, qint64(1));
    c.Modify(0);
    QVERIFY(landed);
    // Address 1 is missing from the reloaded list, so the controller reports AddressGone and sends
    // no modify request.
    QCOMPARE(m_messages, QStringList{DeliveryAddressesTexts::AddressGone});
    QVERIFY(m_sandbox->requestsTo(ModifyRoute).isEmpty());
}

void tst_DeliveryAddresses::errorsHaveTheirPrefixes_data()
{
    // Each route is failed with status 400 and a detail of "Not now"; the expected message is the
    // operation's prefix followed by that detail.
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("message");
    QTest::newRow("load") << AllRoute << "Error loading data: Not now";
    QTest::newRow("add") << AddRoute << "Failed to add: Not now";
    QTest::newRow("modify") << ModifyRoute << "Failed to modify: Not now";
}

void tst_DeliveryAddresses::errorsHaveTheirPrefixes()
{
    QFETCH(QString, route);
    QFETCH(QString, message);
    // The entry always accepts, so add and modify reach the server and meet the scripted failure.
    TDeliveryAddressesController c(scope(), ports(), [](TDeliveryAddress &a) {
        a.Customer_Name = QStringLiteral("X");
        return true;
    });
    loadAndWait(c);
    // Scripted only after the first load, so the list is already filled when the failure arrives.
    m_sandbox->script(route, {400, R"({"detail":"Not now"})"});
    if (route == AllRoute)
        loadAndWait(c);
    else if (route == AddRoute)
        c.AddNew(QStringLiteral("0500000000"));
    else
        c.Modify(0);
    // The message comes from the reply, so the comparison retries until it arrives.
    QTRY_COMPARE_WITH_TIMEOUT(m_messages, QStringList{message}, 10000);
    QVERIFY(c.addresses()->rowCount() > 0); // the list stays
}

void tst_DeliveryAddresses::withoutTheEntryNothingIsSent()
{
    // ScriptedDialogs captures message boxes so their texts can be read back instead of blocking
    // the test.
    ScriptedDialogs dialogs;
    // The form is built with an empty second argument, and pressing Add then reports NoEntryDialog
    // instead of opening anything.
    TDeliveryAddressesManagementForm form(scope(), {});
    form.RefreshList();
    QTRY_VERIFY_WITH_TIMEOUT(form.controller()->addresses()->rowCount() > 0, 10000);
    QTest::mouseClick(form.btn_Add, Qt::LeftButton);
    QCOMPARE(dialogs.messages(), QStringList{DeliveryAddressesTexts::NoEntryDialog});
    QVERIFY(m_sandbox->requestsTo(AddRoute).isEmpty());
}

void tst_DeliveryAddresses::fullListCountsAndExports()
{
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    m_sandbox->script(AllRoute, {200, Book});
    TDeliveryAddressesFullListForm form(scope());
    QString suggested;
    // Replaces the save-file question: records the suggested name and returns a path inside the
    // temporary directory.
    form.ExcelHooks.askFileName = [&](const QString &name) {
        suggested = name;
        return dir.filePath(QStringLiteral("addresses.xlsx"));
    };
    // Before any load the count is 0, and Export refuses with "Nothing To Export" without asking
    // for a file name.
    QCOMPARE(form.lbl_Count->text(), QStringLiteral("Phone Numbers Count: 0"));
    QTest::mouseClick(form.btn_Export, Qt::LeftButton);
    QCOMPARE(dialogs.messages(), QStringList{"Nothing To Export"});
    QVERIFY(suggested.isEmpty());
    QVERIFY(m_sandbox->requestsTo(AllRoute).isEmpty()); // nothing until asked

    QTest::mouseClick(form.btn_GetData, Qt::LeftButton);
    // The button is disabled while the load runs and enabled again once it has been handled, which
    // is what the next line waits for.
    QVERIFY(!form.btn_GetData->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(form.btn_GetData->isEnabled(), 10000);
    QCOMPARE(form.lbl_Count->text(), QStringLiteral("Phone Numbers Count: 5"));
    QTest::mouseClick(form.btn_Export, Qt::LeftButton);
    QCOMPARE(suggested, QStringLiteral("Delivery Addresses.xlsx"));
    const QString path = dir.filePath(QStringLiteral("addresses.xlsx"));
    // Cell texts of an xlsx are stored in xl/sharedStrings.xml and the sheet names in
    // xl/workbook.xml.
    const QByteArray strings = xlsxEntry(path, "xl/sharedStrings.xml");
    QVERIFY(xlsxEntry(path, "xl/workbook.xml").contains("Delivery Addresses"));
    // The apostrophe may be written in the XML either escaped as &apos; or as itself.
    QVERIFY(strings.contains("Sean O&apos;Neil") || strings.contains("Sean O'Neil"));
    QVERIFY(strings.contains("0559876543"));
    QVERIFY(strings.contains("Phone"));
    QVERIFY(strings.contains("Riyadh") || strings.contains("Jeddah")); // every stored field is exported
    // A successful export adds no dialog, so the only message is still the first refusal.
    QCOMPARE(dialogs.messages(), QStringList{"Nothing To Export"});

    m_sandbox->clearScripts();
    // With scripts cleared, a 500 with an empty body is the only answer, and its message becomes
    // the second dialog.
    m_sandbox->script(AllRoute, {500, QByteArray()});
    form.RefreshList();
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages().size(), 2, 10000);
    QCOMPARE(dialogs.messages().last(),
             QStringLiteral("Error loading addresses: Server Internal Error (500). Please contact support."));
}

void tst_DeliveryAddresses::closingDuringALoadIsSafe()
{
    ScriptedDialogs dialogs;
    SandboxAnswer slow{200, Book};
    slow.delayMs = 300;
    m_sandbox->script(AllRoute, slow);
    // Held in a unique_ptr so the form can be destroyed while its 300 ms load is still pending.
    auto form = std::make_unique<TDeliveryAddressesFullListForm>(scope());
    form->RefreshList();
    form->reject();
    form.reset();
    // Lets the delayed reply arrive after the form is gone; letLateEventsArrive then gives queued
    // events a further 100 ms.
    QVERIFY(TApiHttp::WaitForPendingRequests(20000));
    letLateEventsArrive(100);
    // No error dialog may come from a reply whose form no longer exists.
    QCOMPARE(dialogs.messages(), QStringList());
}

void tst_DeliveryAddresses::gridsShowCaptionsThatFit()
{
    // The book and the full list: every caption a word for the eye, never a column's name, and whole on the
    // screens of a till.
    m_sandbox->script(AllRoute, {200, Book});
    // Both screens are checked at 1024x768 and at 1920x1080, each size with freshly built forms.
    for (const QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
        TDeliveryAddressesManagementForm book(scope(), {});
        book.resize(size);
        book.show();
        QTRY_COMPARE_WITH_TIMEOUT(book.controller()->addresses()->rowCount(), 5, 10000);
        TDeliveryAddressesFullListForm list(scope());
        list.resize(size);
        list.show();
        QTest::mouseClick(list.btn_GetData, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(list.btn_GetData->isEnabled(), 10000);
        for (QDialog *screen : {static_cast<QDialog *>(&book), static_cast<QDialog *>(&list)}) {
            // Both dialogs are expected to hold a QTableView named grd_Addresses, whose model's
            // header supplies the captions.
            const QAbstractItemModel *grid = screen->findChild<QTableView *>(QStringLiteral("grd_Addresses"))->model();
            QCOMPARE(grid->headerData(TDeliveryAddressesModel::colCustomer_Name, Qt::Horizontal).toString(),
                     QStringLiteral("Customer Name"));
            QCOMPARE(grid->headerData(TDeliveryAddressesModel::colPhone_Number, Qt::Horizontal).toString(),
                     QStringLiteral("Phone"));
            PELVORO_VERIFY_FITS(screen, size);
        }
        // A picture of the address book at each size is saved under "screens", with the size in
        // its name.
        SaveScreenPicture(&book, QStringLiteral("screens"),
                          QStringLiteral("delivery-addresses-%1x%2").arg(size.width()).arg(size.height()));
    }
}

QTEST_MAIN(tst_DeliveryAddresses)
#include "tst_deliveryaddresses.moc"
