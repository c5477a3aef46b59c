// The working-date change: the refusals (orders not closed, a date backwards), the dates written without a time,
// the notification's exact text and answer, a database failure, two terminals racing an order against the change,
// and the dialog over a real data module and the sandbox back office.

#include "api/ApiHttp.h"
#include "controls/StyleManagerUnit.h"
#include "core/RegistrySettingsUnit.h"
#include "data/DataUnit1.h"
#include "settings/WorkingDateController.h"
#include "settingsforms/WorkingDateUnit.h"
#include "support/OrderTestCase.h"
#include "support/SandboxBackOffice.h"
#include "support/ScreenPicture.h"
#include "support/ScriptedDialogs.h"
#include "support/StationSettings.h"

#include <QDateEdit>
#include <QPainter>
#include <QPushButton>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>
#include <thread>

using namespace OrderTestOutlet;

namespace {

const QDate Stored(2024, 5, 1);
const QDateTime Clock(QDate(2024, 5, 2), QTime(21, 15, 30));

struct TSent {
    QString message;
    QString kind;
};

void savePicture(QWidget *dialog, const QSize &screen, const QString &name)
{
    PELVORO_VERIFY_DIALOG_PICTURE(dialog, screen, QStringLiteral("settings"), name);
}

} // namespace

class tst_WorkingDate : public OrderTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();

    void confirm_data();
    void confirm();
    void notificationText();
    void notificationAnswer_data();
    void notificationAnswer();
    void databaseFailureRollsBack();
    void orderOpenedDuringTheChange();
    void orderAndChangeRacing();
    void formOverTheDataModule();

private:
    TTerminalScope scope(const QSqlDatabase &connection) const;
    std::unique_ptr<TWorkingDateController> controller(const QSqlDatabase &connection);
    QString settingsRow() const;

    QStringList m_messages;
    QList<TSent> m_sent;
    QString m_answerCode = QStringLiteral("OK");
    QString m_answerDesc = QStringLiteral("Notification registered");
};

void tst_WorkingDate::initTestCase()
{
    if (const QString why = openOutletDatabase(); !why.isEmpty())
        QSKIP(qPrintable(why));
    TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
}

void tst_WorkingDate::init()
{
    resetOutlet();
    exec(m_db, QStringLiteral("UPDATE POSGeneralSettings SET Last_Closed_Day = '2024-04-30 23:10:45'"));
    m_messages.clear();
    m_sent.clear();
    m_answerCode = QStringLiteral("OK");
    m_answerDesc = QStringLiteral("Notification registered");
}

TTerminalScope tst_WorkingDate::scope(const QSqlDatabase &connection) const
{
    TTerminalScope s;
    s.Connection = connection;
    s.Tenant = TTenant::fromIds(CustomerId, RestaurantId, OutletId);
    s.LoggedIn_Waiter_ID = QStringLiteral("104");
    s.LoggedIn_Waiter_Name = QStringLiteral("Rana Aziz");
    s.MyRoles = {QStringLiteral("Supervisor_ChangeWorkingDay")};
    s.Report_Header = QStringLiteral("Olive & Ember Grill - Marina Walk");
    return s;
}

std::unique_ptr<TWorkingDateController> tst_WorkingDate::controller(const QSqlDatabase &connection)
{
    TControllerPorts ports;
    ports.message = [this](const QString &text, TMessageKind) { m_messages << text; };
    ports.notify = [this](const QString &message, const QString &kind, TNotificationDone done) {
        m_sent << TSent{message, kind};
        if (done)
            done(m_answerCode, m_answerDesc);
    };
    auto c = std::make_unique<TWorkingDateController>(scope(connection), ports, [] { return Clock; });
    [&] { QVERIFY(c->Load()); }();
    return c;
}

QString tst_WorkingDate::settingsRow() const
{
    return scalar(m_db, QStringLiteral("SELECT to_char(Working_Date, 'YYYY-MM-DD HH24:MI:SS') || ' | ' || "
                                       "COALESCE(to_char(Last_Closed_Day, 'YYYY-MM-DD HH24:MI:SS'), 'NULL') "
                                       "FROM POSGeneralSettings"))
        .toString();
}

void tst_WorkingDate::confirm_data()
{
    QTest::addColumn<QStringList>("orders"); // "status" or "status@working date"
    QTest::addColumn<int>("days");           // the chosen working date, from the stored one
    QTest::addColumn<int>("outcome");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("row");

    const int saved = int(TWorkingDateController::TOutcome::Saved);
    const int refused = int(TWorkingDateController::TOutcome::Refused);
    const QString untouched = QStringLiteral("2024-05-01 00:00:00 | 2024-04-30 23:10:45");
    const QString open = TWorkingDateController::OpenOrdersText;
    const QString backward = QStringLiteral("You can not change the working date backword!");

    QTest::newRow("no orders, next day") << QStringList{} << 1 << saved << ""
                                         << "2024-05-02 00:00:00 | 2024-04-30 00:00:00";
    QTest::newRow("no orders, a week on") << QStringList{} << 7 << saved << ""
                                          << "2024-05-08 00:00:00 | 2024-04-30 00:00:00";
    // Unchanged is allowed; the last closing date loses its time of day.
    QTest::newRow("no orders, same day") << QStringList{} << 0 << saved << ""
                                         << "2024-05-01 00:00:00 | 2024-04-30 00:00:00";
    QTest::newRow("closed orders only") << QStringList{"Closed", "Closed"} << 1 << saved << ""
                                        << "2024-05-02 00:00:00 | 2024-04-30 00:00:00";
    QTest::newRow("an open order") << QStringList{"Closed", "Open"} << 1 << refused << open << untouched;
    QTest::newRow("a check from an earlier day")
        << QStringList{"Check@2024-04-12"} << 1 << refused << open << untouched;
    QTest::newRow("locked for closing") << QStringList{"Locked for Closing"} << 0 << refused << open << untouched;
    QTest::newRow("before close") << QStringList{"BeforeClose"} << 1 << refused << open << untouched;
    QTest::newRow("no orders, a day back") << QStringList{} << -1 << refused << backward << untouched;
    QTest::newRow("open order and a day back") << QStringList{"Open"} << -1 << refused << open << untouched;
}

void tst_WorkingDate::confirm()
{
    QFETCH(QStringList, orders);
    QFETCH(int, days);
    QFETCH(int, outcome);
    QFETCH(QString, message);
    QFETCH(QString, row);

    qint64 master = 9001;
    for (const QString &order : orders) {
        const QString status = order.section(QLatin1Char('@'), 0, 0);
        addOrder(m_db, master, 2, status);
        if (order.contains(QLatin1Char('@')))
            exec(m_db, QStringLiteral("UPDATE OrdersMaster SET Working_Date = '%1' WHERE Master_ID = %2")
                           .arg(order.section(QLatin1Char('@'), 1), QString::number(master)));
        ++master;
    }
    auto c = controller(m_db);
    QCOMPARE(c->StoredWorkingDate(), QDateTime(Stored, QTime(0, 0)));
    QCOMPARE(c->StoredLastClosedDay(), QDateTime(QDate(2024, 4, 30), QTime(23, 10, 45)));

    QCOMPARE(int(c->Confirm(Stored.addDays(days), QDate(2024, 4, 30))), outcome);
    QCOMPARE(settingsRow(), row);
    QCOMPARE(DbTransactionState(m_db), TDbTransactionState::Idle);
    if (outcome == int(TWorkingDateController::TOutcome::Saved)) {
        // Saved: the notification goes out, and its answer is told.
        QCOMPARE(m_sent.size(), 1);
        QCOMPARE(m_sent.at(0).kind, QStringLiteral("ChangeWorkingDay"));
        QVERIFY(m_sent.at(0).message.contains(QStringLiteral("\r\nTo: ") +
                                              Stored.addDays(days).toString(QStringLiteral("dd/MM/yyyy")) +
                                              QStringLiteral("\r\n")));
        QCOMPARE(m_messages, QStringList{"Notification Sent Successfully!"});
    } else {
        QCOMPARE(m_messages, QStringList{message});
        QVERIFY(m_sent.isEmpty());
    }
}

void tst_WorkingDate::notificationText()
{
    exec(m_db, QStringLiteral("UPDATE POSGeneralSettings SET Working_Date = '2024-03-05'"));
    TControllerPorts ports;
    ports.notify = [this](const QString &message, const QString &kind, TNotificationDone) {
        m_sent << TSent{message, kind};
    };
    TWorkingDateController c(scope(m_db), ports, [] { return QDateTime(QDate(2024, 3, 6), QTime(21, 15)); });
    QVERIFY(c.Load());
    QCOMPARE(c.Confirm(QDate(2024, 3, 6), QDate(2024, 3, 5)), TWorkingDateController::TOutcome::Saved);
    QCOMPARE(m_sent.size(), 1);
    QCOMPARE(m_sent.at(0).kind, QStringLiteral("ChangeWorkingDay"));
    QCOMPARE(m_sent.at(0).message, QStringLiteral("Olive & Ember Grill - Marina Walk\r\n"
                                                  "Working Date has been changed:\r\n"
                                                  "From: 05/03/2024\r\n"
                                                  "To: 06/03/2024\r\n"
                                                  "By: Rana Aziz.\r\n"
                                                  "Date: 2024-03-06\r\n"
                                                  "Time: 09:15 PM"));
}

void tst_WorkingDate::notificationAnswer_data()
{
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("shown");
    QTest::newRow("sent") << "OK"
                          << "Notification registered"
                          << "Notification Sent Successfully!";
    QTest::newRow("offline") << "Not Connected"
                             << "No Internet Connection"
                             << "Failed (Not Connected): No Internet Connection";
    QTest::newRow("refused") << "Error"
                             << "Server Error: down"
                             << "Failed (Error): Server Error: down";
}

void tst_WorkingDate::notificationAnswer()
{
    QFETCH(QString, code);
    QFETCH(QString, description);
    QFETCH(QString, shown);
    // The answer comes after the controller (and its dialog) are gone; the change stays.
    TNotificationDone answer;
    {
        TControllerPorts ports;
        ports.message = [this](const QString &text, TMessageKind) { m_messages << text; };
        ports.notify = [&](const QString &, const QString &, TNotificationDone done) { answer = done; };
        TWorkingDateController c(scope(m_db), ports);
        QVERIFY(c.Load());
        QCOMPARE(c.Confirm(QDate(2024, 5, 3), QDate(2024, 4, 30)), TWorkingDateController::TOutcome::Saved);
    }
    QVERIFY(m_messages.isEmpty());
    QVERIFY(answer);
    answer(code, description);
    QCOMPARE(m_messages, QStringList{shown});
    QCOMPARE(settingsRow(), QStringLiteral("2024-05-03 00:00:00 | 2024-04-30 00:00:00"));
}

void tst_WorkingDate::databaseFailureRollsBack()
{
    // The update fails on the server after the checks passed: everything is rolled back.
    exec(m_db, QStringLiteral("CREATE OR REPLACE FUNCTION refuse_settings() RETURNS trigger AS $$ BEGIN "
                              "RAISE EXCEPTION 'settings are read-only today'; END $$ LANGUAGE plpgsql"));
    exec(m_db, QStringLiteral("CREATE TRIGGER refuse_settings BEFORE UPDATE ON POSGeneralSettings "
                              "FOR EACH ROW EXECUTE FUNCTION refuse_settings()"));
    auto c = controller(m_db);
    const auto outcome = c->Confirm(QDate(2024, 5, 2), QDate(2024, 4, 30));
    exec(m_db, QStringLiteral("DROP TRIGGER refuse_settings ON POSGeneralSettings"));
    exec(m_db, QStringLiteral("DROP FUNCTION refuse_settings()"));
    QCOMPARE(outcome, TWorkingDateController::TOutcome::Failed);
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.at(0).startsWith(QStringLiteral("Sometiong Went Wrong!\n\rPlease Retry or Call System "
                                                        "Administrator\n\r\n\rError Message:\n\r")),
             qPrintable(m_messages.at(0)));
    QVERIFY(m_messages.at(0).contains(QStringLiteral("settings are read-only today")));
    QVERIFY(m_sent.isEmpty());
    QCOMPARE(settingsRow(), QStringLiteral("2024-05-01 00:00:00 | 2024-04-30 23:10:45"));
    QCOMPARE(DbTransactionState(m_db), TDbTransactionState::Idle);
}

void tst_WorkingDate::orderOpenedDuringTheChange()
{
    // This terminal is opening an order: its transaction read the working date and holds the settings row
    // shared. Another terminal changes the date meanwhile; it must wait, then see the order and refuse.
    QVERIFY(DbBeginTransaction(m_db).isEmpty());
    TOrderOpenInput in;
    in.OrderKind = 2;
    in.PersonsCount = 1;
    TOrderOpenInfo opened;
    const TOrderFunctionResult r = m_engine->OpenNewOrderInTransaction(m_db, in, opened);
    QVERIFY2(r.isOk(), qPrintable(r.Desc));

    QSemaphore finished;
    int outcome = -1;
    QStringList told;
    const TDbConnectionParams params = m_tdb->params();
    std::thread other([&] {
        const QString name = QStringLiteral("other terminal");
        {
            QString error;
            QSqlDatabase db = DbConnection::open(name, params, &error);
            if (db.isOpen()) {
                TControllerPorts ports;
                ports.message = [&](const QString &text, TMessageKind) { told << text; };
                TWorkingDateController c(scope(db), ports);
                if (c.Load())
                    outcome = int(c.Confirm(QDate(2024, 5, 2), QDate(2024, 4, 30)));
            } else {
                told << error;
            }
        }
        DbConnection::close(name);
        finished.release();
    });
    // Whatever the verdict, this terminal's transaction ends and lets the other one finish before the case does.
    const auto joinOther = qScopeGuard([&] {
        if (const TDbTransactionState t = DbTransactionState(m_db);
            t == TDbTransactionState::Active || t == TDbTransactionState::Aborted)
            DbRollbackTransaction(m_db);
        other.join();
    });
    // The other terminal waits for this one's row lock.
    const QSqlDatabase observer = connectAs(QStringLiteral("observer"));
    const bool waiting = QTest::qWaitFor(
        [&] {
            return scalar(observer, QStringLiteral("SELECT COUNT(*) FROM pg_stat_activity WHERE "
                                                   "datname = current_database() AND wait_event_type = 'Lock'"))
                       .toInt() == 1;
        },
        20000);
    QVERIFY(!finished.tryAcquire(1, 0));
    QVERIFY(DbCommitTransaction(m_db).isEmpty());
    QVERIFY(finished.tryAcquire(1, 20000));
    QVERIFY(waiting);

    QCOMPARE(outcome, int(TWorkingDateController::TOutcome::Refused));
    QCOMPARE(told, QStringList{TWorkingDateController::OpenOrdersText});
    QCOMPARE(settingsRow(), QStringLiteral("2024-05-01 00:00:00 | 2024-04-30 23:10:45"));
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT to_char(Working_Date, 'YYYY-MM-DD') FROM OrdersMaster WHERE "
                                         "Master_ID = %1")
                              .arg(opened.MasterID))
                 .toString(),
             QStringLiteral("2024-05-01"));
}

void tst_WorkingDate::orderAndChangeRacing()
{
    // One terminal opens an order while another moves the date, started together, again and again. Never
    // both: either the change is refused, or every order carries the new date.
    const TDbConnectionParams params = m_tdb->params();
    int changes = 0;
    int refusals = 0;
    for (int round = 0; round < 16; ++round) {
        resetOutlet();
        // Each side starts a little later than the other in turn, so that either comes first.
        const int delayMs = (round / 2) % 4 * 3;
        QSemaphore ready;
        QSemaphore go;
        int outcome = -1;
        std::thread other([&] {
            const QString name = QStringLiteral("racing terminal");
            {
                QSqlDatabase db = DbConnection::open(name, params);
                TControllerPorts quiet;
                quiet.message = [](const QString &, TMessageKind) {};
                TWorkingDateController c(scope(db), quiet);
                const bool loaded = c.Load();
                ready.release();
                go.acquire();
                if (round % 2)
                    QThread::msleep(delayMs);
                if (loaded)
                    outcome = int(c.Confirm(QDate(2024, 5, 2), QDate(2024, 4, 30)));
            }
            DbConnection::close(name);
        });
        ready.acquire();
        TOrderOpenInput in;
        in.OrderKind = 2;
        in.PersonsCount = 1;
        TOrderOpenInfo opened;
        go.release();
        if (round % 2 == 0)
            QThread::msleep(delayMs);
        const TOrderFunctionResult r = m_engine->OpenNewOrder(in, opened);
        other.join();
        QVERIFY2(r.isOk(), qPrintable(r.Desc));
        const QString day =
            scalar(m_db, QStringLiteral("SELECT to_char(Working_Date, 'YYYY-MM-DD') FROM POSGeneralSettings"))
                .toString();
        const QString orderDay = scalar(m_db, QStringLiteral("SELECT to_char(Working_Date, 'YYYY-MM-DD') FROM "
                                                             "OrdersMaster WHERE Master_ID = %1")
                                                  .arg(opened.MasterID))
                                     .toString();
        if (outcome == int(TWorkingDateController::TOutcome::Saved)) {
            ++changes;
            QCOMPARE(day, QStringLiteral("2024-05-02"));
            QCOMPARE(orderDay, QStringLiteral("2024-05-02"));
        } else {
            ++refusals;
            QCOMPARE(outcome, int(TWorkingDateController::TOutcome::Refused));
            QCOMPARE(day, QStringLiteral("2024-05-01"));
            QCOMPARE(orderDay, QStringLiteral("2024-05-01"));
        }
    }
    qInfo() << "date changed first:" << changes << "order opened first:" << refusals;
}

void tst_WorkingDate::formOverTheDataModule()
{
    // The dialog as the main window opens it: the data module's connection and the sandbox's notifications.
    QTemporaryDir dir;
    SandboxBackOffice sandbox;
    QVERIFY2(sandbox.isRunning(), qPrintable(sandbox.errorString()));
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    {
        QSqlDatabase fixture = tdb->connect(QStringLiteral("fixture"));
        exec(fixture, QStringLiteral("INSERT INTO POSGeneralSettings (Customer_ID, Restaurant_ID, Outlet_ID, "
                                     "Working_Date, Last_Closed_Day, Printing_Options) VALUES (%1, %2, %3, "
                                     "'2025-06-14', '2025-06-13 23:40:00', 'Receipt Printer')")
                          .arg(sandbox.customerId(), sandbox.restaurantId(), sandbox.outletId()));
    }
    const QString settings = dir.filePath(QStringLiteral("Corvane RMS.ini"));
    {
        TSettingsTree tree(settings);
        StationSettings::write(tree, tdb->params(), sandbox);
    }
    TDataModuleOptions o;
    o.settingsFileName = settings;
    o.internetProbe = [] { return true; };
    o.silentSyncRunner = [](const TSilentSyncJob &) {};
    TDataModule1 dm(o);
    QVERIFY2(dm.Connect(), qPrintable(dm.LastConnectError()));
    dm.LoggedIn_Waiter_ID = QStringLiteral("101");
    dm.LoggedIn_Waiter_Name = QStringLiteral("Layla Haddad");

    ScriptedDialogs dialogs;
    QWidget window;
    window.resize(1024, 768);
    // The notification goes through the data module, as the terminal sends it.
    const auto notify = [module = QPointer<TDataModule1>(&dm)](const QString &message, const QString &kind,
                                                               TNotificationDone done) {
        if (module)
            module->SendNotificationAsyncWithReturn(message, kind, std::move(done));
    };
    auto form = std::make_unique<TWorkingDateForm>(dm.Scope(), notify, &window,
                                                   [] { return QDateTime(QDate(2025, 6, 15), QTime(0, 7)); });
    form->show();
    QCOMPARE(form->windowTitle(), QStringLiteral("Working Date Form"));
    // The working date only forward, the last closing date only back.
    QCOMPARE(form->dtp_Working_Date->date(), QDate(2025, 6, 14));
    QCOMPARE(form->dtp_Working_Date->minimumDate(), QDate(2025, 6, 14));
    QCOMPARE(form->dtp_Close_Date->date(), QDate(2025, 6, 13));
    QCOMPARE(form->dtp_Close_Date->maximumDate(), QDate(2025, 6, 13));
    form->dtp_Working_Date->setDate(QDate(2025, 6, 10));
    QCOMPARE(form->dtp_Working_Date->date(), QDate(2025, 6, 14));
    form->dtp_Close_Date->setDate(QDate(2025, 6, 20));
    QCOMPARE(form->dtp_Close_Date->date(), QDate(2025, 6, 13));

    // The day buttons stay within the bounds too.
    auto *workingBack = form->findChild<QPushButton *>(QStringLiteral("btn_Working_Date_Back"));
    auto *workingOn = form->findChild<QPushButton *>(QStringLiteral("btn_Working_Date_On"));
    auto *closeOn = form->findChild<QPushButton *>(QStringLiteral("btn_Close_Date_On"));
    auto *closeBack = form->findChild<QPushButton *>(QStringLiteral("btn_Close_Date_Back"));
    QVERIFY(workingBack && workingOn && closeOn && closeBack);
    workingBack->click();
    QCOMPARE(form->dtp_Working_Date->date(), QDate(2025, 6, 14));
    closeOn->click();
    QCOMPARE(form->dtp_Close_Date->date(), QDate(2025, 6, 13));
    workingOn->click();
    QCOMPARE(form->dtp_Working_Date->date(), QDate(2025, 6, 15));
    closeBack->click();
    closeOn->click();
    QCOMPARE(form->dtp_Close_Date->date(), QDate(2025, 6, 13));
    savePicture(form.get(), QSize(1024, 768), QStringLiteral("working-date-1024x768"));
    savePicture(form.get(), QSize(1920, 1080), QStringLiteral("working-date-1920x1080"));
    for (QPushButton *b : form->findChildren<QPushButton *>())
        QVERIFY2(b->height() >= 48, qPrintable(b->objectName()));

    form->btn_Save->click();
    // Closed at once, without waiting for the notification.
    QVERIFY(!form->isVisible());
    QCOMPARE(form->result(), int(QDialog::Accepted));
    form.reset();
    QCOMPARE(dm.WhatIsToday(), QDateTime(QDate(2025, 6, 15), QTime(0, 0)));

    // The answer arrives afterwards, over the window.
    QTRY_COMPARE_WITH_TIMEOUT(dialogs.messages(), QStringList{"Notification Sent Successfully!"}, 10000);
    const auto sent = sandbox.lastRequest(QStringLiteral("Notifications/RegisterNotification"));
    QVERIFY(sent);
    QCOMPARE(sent->field(QStringLiteral("Notification_Kind")), QStringLiteral("ChangeWorkingDay"));
    QCOMPARE(sent->field(QStringLiteral("Notification_Message")),
             dm.Report_Header + QStringLiteral("\r\nWorking Date has been changed:\r\nFrom: 14/06/2025\r\n"
                                               "To: 15/06/2025\r\nBy: Layla Haddad.\r\nDate: 2025-06-15\r\n"
                                               "Time: 12:07 AM"));
    QCOMPARE(dm.SendNotification_Response_Code, QStringLiteral("OK"));
    TApiHttp::WaitForPendingRequests();
}

QTEST_MAIN(tst_WorkingDate)
#include "tst_workingdate.moc"
