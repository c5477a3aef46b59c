// A terminal killed outright between the kitchen send's commit and the moment its printer takes the chit: the send
// is saved with its chit, the chit is offered at the station's next start with its first attempt's time, and it
// prints once, when the cashier chooses.
#include "PrintingFixtures.h"
#include "core/DbConnection.h"
#include "core/FormatSettingsUnit.h"
#include "printdialogs/QtReportOutputSink.h"
#include "printing/KitchenPrintingDataModule.h"
#include "support/CupsServer.h"
#include "support/OrderTestCase.h"
#include "support/PrintLimits.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace OrderTestOutlet;
using namespace PrintingFixtures;

namespace {

const QString Station = QStringLiteral("receipt");
const QString StationName = QStringLiteral("till-1");

// A print server that takes connections and never answers: a socket that listens and reads nothing.
class THungPrintServer
{
public:
    explicit THungPrintServer(const QString &path) : m_path(path)
    {
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path.toLocal8Bit().constData(), sizeof address.sun_path - 1);
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
            ::listen(m_fd, 16) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~THungPrintServer()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        ::unlink(m_path.toLocal8Bit().constData());
    }
    bool isListening() const { return m_fd >= 0; }

private:
    QString m_path;
    int m_fd = -1;
};

TPrintingScope stationScope(const QSqlDatabase &db, TPrintSpooler *spooler)
{
    TPrintingScope scope = outletScope(db);
    scope.Terminal.ThisStationPrinter = Station;
    scope.Terminal.Station_Name = StationName;
    scope.Spooler = spooler;
    return scope;
}

// The helper mode of this program: a terminal that sends order 10 to the kitchen and hands its chit to a print server
// that never answers, says "sent" with the chit's key, and waits there until it is killed.
int sendToKitchenHelper(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    TDbConnectionParams params;
    params.host = env.value(QStringLiteral("PELVORO_TEST_PGHOST"));
    params.port = env.value(QStringLiteral("PELVORO_TEST_PGPORT"), QStringLiteral("5432")).toInt();
    params.user = env.value(QStringLiteral("PELVORO_TEST_PGUSER"));
    params.password = env.value(QStringLiteral("PELVORO_TEST_PGPASSWORD"));
    params.database = env.value(QStringLiteral("PELVORO_CRASH_DATABASE"));
    params.applicationName = QStringLiteral("pelvoro-chit-crash-helper");
    QString error;
    QSqlDatabase db = DbConnection::open(QStringLiteral("terminal"), params, &error);
    if (!db.isOpen()) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 2;
    }
    FormatSettings::ApplyFormatSettings(3);
    TOrderEngineContext context = OrderTestOutlet::context();
    context.PrintingOptions = PrintingOption::ReceiptPrinter;
    context.Station_Name = StationName;
    context.ThisStationPrinter = Station;
    TSharedOrderFunctionsHelper engine;
    engine.setConnection(db);
    engine.setContext(context);
    TOrderKitchenSendInfo info;
    if (!engine.SendToKitchen(10, info).isOk())
        return 3;
    TPrintSpooler::TLimits limits;
    limits.batchMs = 600000;
    TPrintSpooler spooler(std::make_shared<TQtReportOutputSink>(
                              TQtReportOutputSink::TDialogs(), env.value(QStringLiteral("PELVORO_CRASH_PRINT_SERVER"))),
                          limits);
    TKitchenPrintingDataModule kitchen([&db, &spooler] { return stationScope(db, &spooler); });
    if (!kitchen.PrintKitchenOrder(info).isOk())
        return 4;
    std::printf("sent %s\n", qPrintable(info.ChitID));
    std::fflush(stdout);
    return app.exec();
}

} // namespace

class tst_ChitCrash : public OrderTestCase
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void killedBeforeThePrinterTookTheChit();
};

void tst_ChitCrash::initTestCase()
{
    QString why;
    if (!TCupsServer::available(&why))
        QSKIP(qPrintable(why));
    if (why = openOutletDatabase(); !why.isEmpty())
        QSKIP(qPrintable(why));
    FormatSettings::ApplyFormatSettings(3);
}

void tst_ChitCrash::killedBeforeThePrinterTookTheChit()
{
    TCupsServer cups;
    QVERIFY2(cups.isRunning(), qPrintable(cups.error()));
    QVERIFY2(cups.addQueue(Station, TCupsServer::TPaper::Roll80), qPrintable(cups.error()));
    resetOutlet();
    addOrder(m_db, 10);
    addLine(m_db, 10, 101,
            TLine{QStringLiteral("Hummus"), QStringLiteral("حمص"), 1, QStringLiteral("Food"), QStringLiteral("1.500"),
                  QString(), QString(), QString(), false, false});
    addLine(m_db, 10, 102,
            TLine{QStringLiteral("Mixed Grill"), QStringLiteral("مشاوي مشكلة"), 1, QStringLiteral("Food"),
                  QStringLiteral("6.500"), QStringLiteral("Medium"), QStringLiteral("متوسط"), QString(), false, false});

    // The terminal, with a print server that never takes its chit.
    QTemporaryDir dir;
    const QString hungPath = dir.filePath(QStringLiteral("hung.sock"));
    THungPrintServer hung(hungPath);
    QVERIFY(hung.isListening());
    QProcess terminal;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PELVORO_CRASH_DATABASE"), m_tdb->params().database);
    env.insert(QStringLiteral("PELVORO_CRASH_PRINT_SERVER"), hungPath);
    terminal.setProcessEnvironment(env);
    terminal.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    terminal.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--send-to-kitchen")});
    QVERIFY(terminal.waitForStarted(30000));
    const auto killAnyway = qScopeGuard([&terminal] {
        terminal.kill();
        terminal.waitForFinished(30000);
    });
    QByteArray said;
    const QDeadlineTimer until(60000);
    while (!said.contains('\n') && !until.hasExpired() && terminal.state() == QProcess::Running) {
        if (terminal.waitForReadyRead(1000))
            said += terminal.readAllStandardOutput();
    }
    QVERIFY2(said.startsWith("sent "), said.constData());
    const QString chitId = QString::fromUtf8(said.mid(5).trimmed());

    // Killed outright while the chit waits for the printer.
    terminal.kill();
    QVERIFY(terminal.waitForFinished(30000));
    // The send is saved, and so is its chit, which no printer ever took.
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT COUNT(*) FROM OrdersDetails WHERE isSent = 1")).toInt(), 2);
    QCOMPARE(scalar(m_db, QStringLiteral("SELECT (Accepted_At IS NULL) || '/' || (Dismissed_At IS NULL) || '/' || "
                                         "Station_Name FROM KitchenChits WHERE Chit_ID = '%1'")
                              .arg(chitId))
                 .toString(),
             QStringLiteral("true/true/till-1"));
    const QDateTime firstAttempt =
        scalar(m_db, QStringLiteral("SELECT Sent_DateTime FROM OrdersDetails WHERE Detail_ID = 101")).toDateTime();

    // The station's next start: the chit is held for the cashier, named with its first attempt's time, and nothing
    // prints before the cashier says so.
    TPrintSpooler spooler(std::make_shared<TQtReportOutputSink>(TQtReportOutputSink::TDialogs()), patientPrintLimits());
    TKitchenPrintingDataModule kitchen([this, &spooler] { return stationScope(m_db, &spooler); });
    QList<qint64> held;
    QString error;
    const QStringList lines = kitchen.HoldKeptChits(&held, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(lines, QStringList{QStringLiteral("Kitchen chit, order 10, sent ") +
                                firstAttempt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"))});
    QCOMPARE(held.size(), 1);
    QCOMPARE(spooler.paper(held.first())->State, TPaperState::Held);
    QCOMPARE(cups.jobs(Station).size(), 0);

    // Chosen: printed once, as it was sent, and no longer kept.
    spooler.retry(held.first());
    const QList<TCapturedJob> jobs = cups.waitForJobs(Station, 1);
    QCOMPARE(jobs.size(), 1);
    const QString text = jobs.first().text().simplified();
    QVERIFY2(text.contains(QStringLiteral("1 x Hummus")) && text.contains(QStringLiteral("1 x Mixed Grill")),
             qPrintable(text));
    QVERIFY(QTest::qWaitFor([&spooler] { return spooler.papers().isEmpty(); }, 30000));
    QVERIFY(kitchen.journal().flush());
    QCOMPARE(scalar(m_db,
                    QStringLiteral("SELECT Accepted_At IS NOT NULL FROM KitchenChits WHERE Chit_ID = '%1'").arg(chitId))
                 .toBool(),
             true);
    TKitchenPrintingDataModule nextStart([this, &spooler] { return stationScope(m_db, &spooler); });
    QVERIFY(nextStart.HoldKeptChits().isEmpty());
    QCOMPARE(cups.jobs(Station).size(), 1);
}

int main(int argc, char *argv[])
{
    if (argc == 2 && std::strcmp(argv[1], "--send-to-kitchen") == 0)
        return sendToKitchenHelper(argc, argv);
    QApplication app(argc, argv);
    tst_ChitCrash test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_chitcrash.moc"
