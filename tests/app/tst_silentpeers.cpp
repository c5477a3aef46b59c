// The terminal when its database or its back office stops answering, driven through its own screens on the demo
// outlet: the database behind a TCP proxy that goes silent in the middle of an order, then the back office answering
// every request 20 s late. Each wait ends at its deadline with a clear message while the peer is still silent, the
// window keeps painting and shows the busy form meanwhile, and the same terminal goes on taking and closing orders
// once its peers answer again. (How long the loop may go without painting is bench_silent_peers' goal.)

#include "OutletSeed.h"
#include "app/MainUnit.h"
#include "app/TerminalWiring.h"
#include "controls/StyleManagerUnit.h"
#include "controls/UFetchingDataForm.h"
#include "controls/UTouchCheckbox.h"
#include "core/MainThreadWait.h"
#include "core/PgConnection.h"
#include "core/RegistrySettingsUnit.h"
#include "core/TerminalConstants.h"
#include "loginforms/LogInNumbersUnit.h"
#include "reporting/ReportOutputService.h"
#include "screenforms/NeoQtyUnit.h"
#include "screenforms/OrderKindDialogs.h"
#include "screenforms/OrdersManagementUnit.h"
#include "screenforms/PaymentDialogs.h"
#include "screenforms/PostCloseDialogUnit.h"
#include "screens/PaymentDialogsController.h"
#include "support/SandboxBackOffice.h"
#include "support/ScreenPicture.h"
#include "support/ScriptedDialogs.h"
#include "support/SourceTree.h"
#include "support/StallMeter.h"
#include "support/StationSettings.h"
#include "support/TcpProxy.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMutex>
#include <QPushButton>
#include <QSqlQuery>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

const QString Printer = QStringLiteral("Receipt_80");
// The station's interactive deadline in this test, in seconds (the shortest the setting takes).
constexpr int DeadlineSeconds = 3;
// What the terminal fetches for the address on a delivery order's check.
const QString CheckAddressRoute = QStringLiteral("DeliveryAddresses/GetAddressDetailsString");

// Keeps the titles of the documents the printing modules hand over (the spooler's thread prints them).
class TitlesSink : public TReportOutputSink
{
public:
    QStringList printerNames(TPrintBatch &) override { return {Printer}; }
    QString defaultPrinterName(TPrintBatch &) override { return Printer; }
    TReportOutputResult print(const TPreparedReport &report, const TReportPrintJob &, TPrintBatch &) override
    {
        add(report.title);
        return TReportOutputResult::Done();
    }
    TReportOutputResult preview(const TPreparedReport &report, const TReportPrintJob &, TPrintSpooler *) override
    {
        add(report.title);
        return TReportOutputResult::Done();
    }
    bool openDocument(const QString &) override { return true; }
    int count() const
    {
        QMutexLocker lock(&m_lock);
        return int(m_titles.size());
    }
    // The titles from the `first`, the kitchen's chits (which print on their own) left out.
    QStringList titlesSince(int first) const
    {
        QMutexLocker lock(&m_lock);
        QStringList titles = m_titles.mid(first);
        titles.removeAll(QStringLiteral("Kitchen Order"));
        return titles;
    }

private:
    void add(const QString &title)
    {
        QMutexLocker lock(&m_lock);
        m_titles << title;
    }
    mutable QMutex m_lock;
    QStringList m_titles;
};

} // namespace

class tst_SilentPeers : public QObject
{
    Q_OBJECT
public:
    // The terminal's screen: 1024 x 768 (the offscreen platform's own is smaller).
    static void initMain() { UseOffscreenScreen(QSize(1024, 768)); }

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void databaseStopsAnswering();
    void linkDiesWhileTheCloseCommits();
    void backOfficeAnswersLate();

private:
    // Runs `work` on the orders screen that `kindButton` opens, then goes back home.
    void onOrdersScreen(QAbstractButton *kindButton, const std::function<void(TOrdersManagementForm &)> &work);
    void addItem(TOrdersManagementForm &screen, qint64 category, qint64 item);
    // "Close" with a single card payment; the post-close outputs with the tax invoice and, when asked, the SMS.
    void closeOrder(TOrdersManagementForm &screen, bool sms);
    // The answers of the payment type (single) and of the close dialog (a card payment); `beforeConfirm` runs just
    // before the payment is confirmed (the closing lock is taken by then).
    void answerCardPayment(const std::function<void()> &beforeConfirm = {});
    // Watches the screen while the meter runs: how many of its ticks found the busy form (the screen's own or the
    // terminal's) showing, that is the event loop painting while the terminal waited.
    void watchBusyForm(StallMeter &meter);
    QVariant scalar(const QString &sql) const;

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<SandboxBackOffice> m_sandbox;
    std::unique_ptr<TestDatabase> m_db;
    std::unique_ptr<TcpProxy> m_proxy;
    QSqlDatabase m_check;
    std::shared_ptr<TitlesSink> m_sink;
    std::unique_ptr<ScriptedDialogs> m_dialogs;
    TStartupHooks m_hooks;
    std::unique_ptr<TStartupContext> m_context;
    std::unique_ptr<QWidget> m_windowHolder;
    TMainForm *m_window = nullptr;
    QStringList m_mainMessages;
    int m_busyFormTicks = 0;
};

QVariant tst_SilentPeers::scalar(const QString &sql) const
{
    QSqlQuery q(m_check);
    if (!q.exec(sql) || !q.next())
        return QVariant();
    return q.value(0);
}

void tst_SilentPeers::initTestCase()
{
    // The terminal's own look, as its start-up sets it.
    TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
    QString why;
    m_db = TestDatabase::create(&why);
    if (!m_db)
        QSKIP(qPrintable(why));
    m_db->applySchema();
    m_check = m_db->connect(QStringLiteral("silent-check"));
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_sandbox = std::make_unique<SandboxBackOffice>();
    QVERIFY2(m_sandbox->isRunning(), qPrintable(m_sandbox->errorString()));
    // The terminal reaches its database only through the proxy.
    m_proxy = std::make_unique<TcpProxy>(m_db->params().host, m_db->params().port);
    QVERIFY(m_proxy->isListening());

    const QString settingsFile = m_dir->filePath(QStringLiteral("Corvane RMS.ini"));
    {
        TDemoOutlet demo;
        QString error;
        QVERIFY2(loadDemoOutlet(SourceTreePath(QStringLiteral("demo/outlet.json")), &demo, &error), qPrintable(error));
        TSeedResult seeded;
        QVERIFY2(seedDemoOutlet(m_check, demo, QDate(2025, 6, 14), &seeded, &error), qPrintable(error));
        TDbConnectionParams proxied = m_db->params();
        proxied.host = QStringLiteral("127.0.0.1");
        proxied.port = m_proxy->port();
        TSettingsTree tree(settingsFile);
        StationSettings::write(tree, proxied, *m_sandbox);
        TStationSetup setup;
        setup.dbHost = proxied.host;
        setup.dbPort = proxied.port;
        setup.dbName = proxied.database;
        setup.dbUser = proxied.user;
        setup.dbPassword = proxied.password;
        setup.apiUrl = m_sandbox->baseUrl();
        QStringList written;
        QVERIFY2(writeStationSettings(tree, demo, setup, &written, &error), qPrintable(error));
        QVERIFY(tree.set(TSetting::This_Station_Printer, Printer));
        QVERIFY(tree.set(TSetting::Interactive_Deadline_Seconds, QString::number(DeadlineSeconds)));
    }
    m_sink = std::make_shared<TitlesSink>();
    m_dialogs = std::make_unique<ScriptedDialogs>();

    // The terminal as its start-up builds it: the data modules, the wiring and the main window.
    TTerminalWiringOptions options;
    options.dataModule.settingsFileName = settingsFile;
    options.dataModule.silentSyncRunner = [](const TSilentSyncJob &) {};
    options.dataModule.internetProbe = [] { return true; };
    options.openDatabaseSettings = [](TDataModule1 &, const QString &) {};
    options.mainForm.showMessage = [this](QWidget *, const QString &text) { m_mainMessages << text; };
    options.outputSink = [sink = m_sink] { return sink; };
    m_hooks = TerminalWiring::MakeStartupHooks(std::move(options));
    m_hooks.initialiseUnits();
    m_context = std::make_unique<TStartupContext>();
    QVERIFY(m_hooks.createDataModules(*m_context));
    QCOMPARE(InteractiveDeadline::ms(), DeadlineSeconds * 1000);
    m_windowHolder = m_hooks.createMainWindow(*m_context);
    m_window = qobject_cast<TMainForm *>(m_windowHolder.get());
    QVERIFY(m_window);
    m_window->resize(1024, 768);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));

    // A cashier logs in by PIN.
    m_dialogs->answerNext([](QDialog &d) {
        auto &form = static_cast<TLogInNumbersForm &>(d);
        if (!QTest::qWaitFor([&] { return !form.isBusy() && form.cb_Users->count() >= 2; }, 10000))
            return int(QDialog::Rejected);
        form.cb_Users->setCurrentIndex(form.cb_Users->findText(QStringLiteral("Omar Khalil")));
        for (const QChar c : QStringLiteral("2222"))
            form.btn_Digits.at(c.digitValue())->click();
        form.btn_Save->click();
        (void)QTest::qWaitFor([&] { return form.result() == QDialog::Accepted; }, 10000);
        return form.result();
    });
    m_window->btn_Login->click();
    QVERIFY2(m_window->LoggedIn(), qPrintable(m_dialogs->messages().join(u'|') + m_mainMessages.join(u'|')));

    m_dialogs->answerEvery(QStringLiteral("TNeoQtyForm"), [](QDialog &d) {
        auto &form = static_cast<TNeoQtyForm &>(d);
        form.btn_Confirm->click();
        return form.result();
    });
    m_dialogs->answerEvery(QStringLiteral("TTakeawayRemarksForm"), [](QDialog &d) {
        auto &form = static_cast<TTakeawayRemarksForm &>(d);
        form.btn_Confirm->click();
        return form.result();
    });
}

// Whatever a case's verdict, the next one meets peers that answer: the link forwards again, the back office answers
// at once, no scripted answer is left over, and the action that met the silence has ended.
void tst_SilentPeers::cleanup()
{
    m_proxy->silenceWhenClientSends(QByteArray(), false);
    m_proxy->setMode(TcpProxy::Mode::Forward);
    m_sandbox->setAnswerDelay(0);
    m_dialogs->forgetQueuedAnswers();
    QTRY_VERIFY(!PgReopeningHeld());
}

void tst_SilentPeers::cleanupTestCase()
{
    m_windowHolder.reset();
    m_context.reset();
    if (m_hooks.finaliseUnits)
        m_hooks.finaliseUnits();
    m_dialogs.reset();
    m_check = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("silent-check"));
    m_proxy.reset();
    m_db.reset();
    m_sandbox.reset();
}

void tst_SilentPeers::onOrdersScreen(QAbstractButton *kindButton,
                                     const std::function<void(TOrdersManagementForm &)> &work)
{
    bool ran = false;
    m_dialogs->answerEvery(QStringLiteral("TOrdersManagementForm"), [&](QDialog &d) {
        auto &screen = static_cast<TOrdersManagementForm &>(d);
        ran = true;
        screen.setWindowState(Qt::WindowNoState);
        screen.resize(1024, 768);
        screen.show();
        (void)QTest::qWaitForWindowExposed(&screen);
        work(screen);
        screen.hide();
        return int(QDialog::Rejected);
    });
    QTest::mouseClick(kindButton, Qt::LeftButton);
    QVERIFY2(ran, qPrintable(m_mainMessages.join(u'|')));
}

void tst_SilentPeers::addItem(TOrdersManagementForm &screen, qint64 category, qint64 item)
{
    auto *categoryTile = screen.findChild<TMenuTile *>(QStringLiteral("tile_Category_%1").arg(category));
    QVERIFY2(categoryTile, qPrintable(QString::number(category)));
    QTest::mouseClick(categoryTile, Qt::LeftButton);
    auto *itemTile = screen.findChild<TMenuTile *>(QStringLiteral("tile_Item_%1").arg(item));
    QVERIFY2(itemTile, qPrintable(QString::number(item)));
    QTest::mouseClick(itemTile, Qt::LeftButton);
}

void tst_SilentPeers::closeOrder(TOrdersManagementForm &screen, bool sms)
{
    answerCardPayment();
    m_dialogs->answerNext([sms](QDialog &d) {
        auto &form = static_cast<TPostCloseDialogForm &>(d);
        form.chk_TaxInvoice->SetChecked(true);
        form.chk_SMS->SetChecked(sms);
        form.edt_Mobile->setText(QStringLiteral("0559870011"));
        form.btn_Proceed->click();
        return form.result();
    });
    QTest::mouseClick(screen.btn_Close, Qt::LeftButton);
}

void tst_SilentPeers::answerCardPayment(const std::function<void()> &beforeConfirm)
{
    m_dialogs->answerNext([](QDialog &d) {
        auto &form = static_cast<TPaymentTypeForm &>(d);
        form.btn_Single->click();
        return form.result();
    });
    m_dialogs->answerNext([beforeConfirm](QDialog &d) {
        auto &form = static_cast<TCloseTableForm &>(d);
        form.cb_Payment_Method->setCurrentIndex(PaymentTenders::CardIndex);
        if (form.cb_Accounts->currentIndex() < 0 && form.cb_Accounts->count() > 0)
            form.cb_Accounts->setCurrentIndex(0);
        if (beforeConfirm)
            beforeConfirm();
        form.btn_Confirm->click();
        return form.result();
    });
}

void tst_SilentPeers::watchBusyForm(StallMeter &meter)
{
    m_busyFormTicks = 0;
    meter.onTick([this] {
        const QWidgetList windows = QApplication::topLevelWidgets();
        for (QWidget *w : windows) {
            if (qobject_cast<TFetchingDataForm *>(w) && w->isVisible()) {
                ++m_busyFormTicks;
                return;
            }
        }
    });
}

void tst_SilentPeers::databaseStopsAnswering()
{
    qint64 masterId = 0;
    onOrdersScreen(m_window->btn_Takeaway, [&](TOrdersManagementForm &screen) {
        QVERIFY(!screen.pnl_LoadFailed->isVisible());
        QTest::mouseClick(screen.btn_Open, Qt::LeftButton);
        masterId = screen.controller()->SelectedOrder_ID();
        QVERIFY2(masterId > 0, qPrintable(m_dialogs->messages().join(u'|')));
        addItem(screen, 104, 1301);
        QCOMPARE(screen.grd_Lines->model()->rowCount(), 1);

        // The link goes silent in the middle of the next item: the action ends at the deadline, with a message,
        // while the link is still silent, and the window kept painting meanwhile, the busy form showing.
        const int messages = int(m_dialogs->messages().size());
        m_proxy->setMode(TcpProxy::Mode::Silent);
        StallMeter meter;
        watchBusyForm(meter);
        auto *itemTile = screen.findChild<TMenuTile *>(QStringLiteral("tile_Item_1301"));
        QVERIFY(itemTile);
        QTest::mouseClick(itemTile, Qt::LeftButton);
        QVERIFY(m_busyFormTicks > 0);
        QCOMPARE(m_dialogs->messages().size(), messages + 1);
        QVERIFY2(m_dialogs->messages().last().contains(
                     QStringLiteral("The database did not answer within %1 seconds").arg(DeadlineSeconds)),
                 qPrintable(m_dialogs->messages().last()));
        QCOMPARE(
            scalar(QStringLiteral("SELECT COUNT(*) FROM OrdersDetails WHERE Master_ID = %1").arg(masterId)).toInt(), 1);

        // The next action, still silent: "Refresh" cannot load anything, and says so on the screen with a way to
        // try again. It comes once the terminal's event loop has ended the last action, which held the connection.
        QTRY_VERIFY(!PgReopeningHeld());
        const int ticksBefore = meter.ticks();
        QTest::mouseClick(screen.btn_Refresh, Qt::LeftButton);
        QVERIFY(meter.ticks() > ticksBefore);
        QVERIFY(screen.pnl_LoadFailed->isVisible());
        QVERIFY2(screen.lbl_LoadFailed->text().contains(QStringLiteral("cannot be reached")),
                 qPrintable(screen.lbl_LoadFailed->text()));
        QVERIFY(screen.btn_Retry->height() >= 48);
        PELVORO_VERIFY_PICTURE(&screen, QStringLiteral("app"), QStringLiteral("orders-screen-database-unavailable"));
    });
    if (QTest::currentTestFailed())
        return;

    // The link is back: the same terminal opens the orders screen with its order and the menu, adds an item and
    // closes the order.
    m_proxy->setMode(TcpProxy::Mode::Forward);
    // A silent wait holds the connection closed for the rest of its action: the next one begins once the terminal's
    // event loop has ended that action, as a person's next tap does.
    QTRY_VERIFY(!PgReopeningHeld());
    onOrdersScreen(m_window->btn_Takeaway, [&](TOrdersManagementForm &screen) {
        QVERIFY2(!screen.pnl_LoadFailed->isVisible(), qPrintable(screen.lbl_LoadFailed->text()));
        QVERIFY(!screen.controller()->categories().isEmpty());
        QVERIFY(!screen.controller()->items().isEmpty());
        QCOMPARE(screen.lst_Orders->model()->rowCount(), 1);
        QCOMPARE(screen.controller()->SelectedOrder_ID(), masterId);
        QCOMPARE(screen.grd_Lines->model()->rowCount(), 1);
        addItem(screen, 104, 1301);
        QCOMPARE(screen.grd_Lines->model()->rowCount(), 2);
        const int printed = m_sink->count();
        QTest::mouseClick(screen.btn_Kitchen, Qt::LeftButton);
        closeOrder(screen, false);
        QTRY_COMPARE(m_sink->titlesSince(printed), QStringList{QStringLiteral("Tax Invoice")});
        QCOMPARE(screen.lst_Orders->model()->rowCount(), 0);
    });
    QCOMPARE(scalar(QStringLiteral("SELECT Financial_Status FROM OrdersMaster WHERE Master_ID = %1").arg(masterId))
                 .toString()
                 .trimmed(),
             QString(TFinancialStatus::Closed));
}

// The link dies as the settlement commits: the close ends at the deadline, says that the database did not confirm
// it, and its closing lock cannot be given back over the dead link. Once the link is back, the same cashier adds to
// the order and settles it at once: the terminal gives its own lock back before the next action.
void tst_SilentPeers::linkDiesWhileTheCloseCommits()
{
    const auto status = [this](qint64 id) {
        return scalar(QStringLiteral("SELECT Financial_Status FROM OrdersMaster WHERE Master_ID = %1").arg(id))
            .toString()
            .trimmed();
    };
    const auto payments = [this](qint64 id) {
        return scalar(QStringLiteral("SELECT COUNT(*) FROM OrdersPayments WHERE Master_ID = %1").arg(id)).toInt();
    };
    qint64 masterId = 0;
    onOrdersScreen(m_window->btn_Takeaway, [&](TOrdersManagementForm &screen) {
        QTest::mouseClick(screen.btn_Open, Qt::LeftButton);
        masterId = screen.controller()->SelectedOrder_ID();
        QVERIFY2(masterId > 0, qPrintable(m_dialogs->messages().join(u'|')));
        addItem(screen, 104, 1301);
        QTest::mouseClick(screen.btn_Kitchen, Qt::LeftButton);
        int messages = int(m_dialogs->messages().size());

        // The batch with the settlement's writes and its COMMIT never reaches the server.
        answerCardPayment([this] { m_proxy->silenceWhenClientSends("COMMIT", false); });
        QTest::mouseClick(screen.btn_Close, Qt::LeftButton);
        QVERIFY(m_proxy->silencedByMarker());
        QVERIFY2(m_dialogs->messages().size() == messages + 1,
                 qPrintable(m_dialogs->messages().mid(messages).join(u'#')));
        const QString told = m_dialogs->messages().last();
        QVERIFY2(told.startsWith(QStringLiteral("The database did not confirm the settlement: it may or may not be "
                                                "stored.")),
                 qPrintable(told));
        QVERIFY2(told.contains(QStringLiteral("Commit failed; the outcome may be uncertain: The database did not "
                                              "answer within %1 seconds")
                                   .arg(DeadlineSeconds)),
                 qPrintable(told));
        QCOMPARE(payments(masterId), 0);
        QCOMPARE(status(masterId), TFinancialStatus::LockedForClosing);

        // The link is back: the next tap, once the action that met the silence has ended, adds the item, with no
        // word of a lock.
        m_proxy->setMode(TcpProxy::Mode::Forward);
        QTRY_VERIFY(!PgReopeningHeld());
        messages = int(m_dialogs->messages().size());
        addItem(screen, 104, 1301);
        QVERIFY2(m_dialogs->messages().size() == messages, qPrintable(m_dialogs->messages().mid(messages).join(u'#')));
        QCOMPARE(screen.grd_Lines->model()->rowCount(), 2);
        QCOMPARE(status(masterId), TFinancialStatus::Open);
        QTest::mouseClick(screen.btn_Kitchen, Qt::LeftButton);
        closeOrder(screen, false);
        QVERIFY2(m_dialogs->messages().size() == messages, qPrintable(m_dialogs->messages().join(u'|')));
    });
    QCOMPARE(status(masterId), TFinancialStatus::Closed);
    QCOMPARE(payments(masterId), 1);
}

void tst_SilentPeers::backOfficeAnswersLate()
{
    onOrdersScreen(m_window->btn_DirectDelivery, [&](TOrdersManagementForm &screen) {
        // A delivery order while the back office still answers at once.
        m_dialogs->answerNext([](QDialog &d) {
            auto &form = static_cast<TChooseDeliveryAddressForm &>(d);
            form.edt_Phone->setText(QStringLiteral("0501234567"));
            form.btn_Search->click();
            (void)QTest::qWaitFor(
                [&] {
                    return form.btn_Search->isEnabled() && form.grd_Addresses->model() &&
                           form.grd_Addresses->model()->rowCount() > 0;
                },
                10000);
            form.grd_Addresses->selectRow(0);
            form.btn_Confirm->click();
            return form.result();
        });
        QTest::mouseClick(screen.btn_Open, Qt::LeftButton);
        const qint64 masterId = screen.controller()->SelectedOrder_ID();
        QVERIFY2(masterId > 0, qPrintable(m_dialogs->messages().join(u'|')));
        QVERIFY(scalar(QStringLiteral("SELECT Address_ID FROM OrdersMaster WHERE Master_ID = %1").arg(masterId))
                    .toLongLong() > 0);
        addItem(screen, 104, 1301);
        QTest::mouseClick(screen.btn_Kitchen, Qt::LeftButton);

        // Now every answer of the back office comes 20 s late; the client gives a request 4 s.
        m_sandbox->configureClients(4000);
        m_sandbox->setAnswerDelay(20000);
        const int messages = int(m_dialogs->messages().size());
        StallMeter meter;
        watchBusyForm(meter);

        // The check of a delivery order prints its address: the fetch gives up, and the check prints without it,
        // while the back office still holds its answer.
        int printed = m_sink->count();
        const int asked = m_sandbox->arrivals(CheckAddressRoute);
        const int answered = int(m_sandbox->requestsTo(CheckAddressRoute).size());
        QTest::mouseClick(screen.btn_Check, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_sink->titlesSince(printed), QStringList{QStringLiteral("Pro-Forma Check")}, 15000);
        QCOMPARE(m_dialogs->messages().size(), messages);
        QCOMPARE(m_sandbox->arrivals(CheckAddressRoute), asked + 1);
        QCOMPARE(int(m_sandbox->requestsTo(CheckAddressRoute).size()), answered);

        // The close, its tax invoice (the address again) and the digital receipt by SMS: settled, with the
        // post-close warning for the link the back office did not give in time.
        printed = m_sink->count();
        closeOrder(screen, true);
        QTRY_COMPARE(m_sink->titlesSince(printed), QStringList{QStringLiteral("Tax Invoice")});
        QCOMPARE(m_dialogs->messages().size(), messages + 1);
        QVERIFY2(m_dialogs->messages().last().startsWith(
                     QStringLiteral("The order was settled, but digital receipt link generation failed.\n")),
                 qPrintable(m_dialogs->messages().last()));
        QVERIFY2(m_dialogs->messages().last().contains(QStringLiteral("timed out")),
                 qPrintable(m_dialogs->messages().last()));
        QVERIFY(m_busyFormTicks > 0);
        QCOMPARE(scalar(QStringLiteral("SELECT Financial_Status FROM OrdersMaster WHERE Master_ID = %1").arg(masterId))
                     .toString()
                     .trimmed(),
                 QString(TFinancialStatus::Closed));
        QVERIFY(m_sandbox->requestsTo(QStringLiteral("UniversalGuestCommunication/sendSMSGuest")).isEmpty());
        m_sandbox->setAnswerDelay(0);
    });
}

QTEST_MAIN(tst_SilentPeers)
#include "tst_silentpeers.moc"
