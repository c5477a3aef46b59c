// The self-update against the sandbox back office: the version answers, the prompt and what each choice does, the
// package saved under a fixed name in an owner-only folder and handed to the desktop; refused packages (no or a
// wrong checksum, a path in the name, plain http, cut short or not proven whole) that leave no file and the
// terminal running; a web page, the station's download page, a detach in the middle, and the progress window.

#include "api/ApiHttp.h"
#include "app/PosUpdateUnit.h"
#include "app/PosUpdateWindowUnit.h"
#include "controls/StyleManagerUnit.h"
#include "support/LateEvents.h"
#include "support/SandboxBackOffice.h"
#include "support/ScreenPicture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPainter>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

namespace {

// The three routes of the sandbox that the workflow calls: the version check, the download
// address, and the test package that the sandbox serves itself. Requests are matched against these
// to tell which calls were made.
const QString CheckRoute = QStringLiteral("Licencing/CheckApplicationVersion");
const QString AddressRoute = QStringLiteral("Licencing/GetApplicationDownloadURL");
const QString PackageRoute = QStringLiteral("Updates/Corvane_Pelvoro_Test_Package.deb");

// One HTTP answer served by hand on loopback: the headers, then `sent` bytes of a body that announces `length`
// (none when it is negative: the body then ends where the connection does), then (unless `hold`) the connection
// closes.
class THandServer : public QObject
{
public:
    // Listening starts here, on a free loopback port that the system picks, so url() can be built
    // as soon as the object exists. Each new connection is answered by the lambdas below.
    THandServer(qint64 length, qint64 sent, bool hold) : m_length(length), m_sent(sent), m_hold(hold)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            QTcpSocket *socket = m_server.nextPendingConnection();
            m_socket = socket;
            connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                m_request += socket->readAll();
                // A request can arrive in pieces, so the answer waits for the blank line that ends
                // the headers. It goes out only once, even if more bytes follow on the same
                // socket.
                if (!m_request.contains("\r\n\r\n") || m_answered)
                    return;
                m_answered = true;
                const QByteArray length =
                    m_length < 0 ? QByteArray() : "Content-Length: " + QByteArray::number(m_length) + "\r\n";
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n" + length +
                              "Connection: close\r\n\r\n");
                // The body can be shorter than the announced length: 70000 bytes of an announced
                // 200000 reach the client as a connection cut short.
                socket->write(body(m_sent));
                socket->flush();
                // With hold set, the socket stays open after the partial body, so the client's
                // download is still running until finish() is called.
                if (!m_hold)
                    socket->disconnectFromHost();
            });
        });
        m_server.listen(QHostAddress::LocalHost);
    }
    QString url(const QString &file) const
    {
        return QStringLiteral("http://127.0.0.1:%1/%2").arg(m_server.serverPort()).arg(file);
    }
    bool answered() const { return m_answered; }
    // The first `size` bytes of the file it serves.
    static QByteArray body(qint64 size) { return QByteArray(int(size), 'x'); }
    // The checksum of the whole file, even when fewer bytes are sent. It lets the back office's
    // checksum be right for a file the client never gets in full.
    static QString sha256Of(qint64 size)
    {
        return QString::fromLatin1(QCryptographicHash::hash(body(size), QCryptographicHash::Sha256).toHex());
    }
    // Ends an answer that was held open. m_socket is a QPointer, so once the socket has been
    // deleted this does nothing.
    void finish()
    {
        if (m_socket)
            m_socket->disconnectFromHost();
    }

private:
    QTcpServer m_server;
    // Becomes null when the server deletes the socket, which is what finish() relies on.
    QPointer<QTcpSocket> m_socket;
    QByteArray m_request;
    qint64 m_length;
    qint64 m_sent;
    bool m_hold;
    // Set by the first complete request and read by tests to prove the download really reached
    // this server.
    bool m_answered = false;
};

class TRecordedProgress : public IPosUpdateProgress
{
public:
    // The log is borrowed, not owned. It must outlive this object, which m_events does for as long
    // as a workflow lives in a test.
    explicit TRecordedProgress(QStringList *log) : m_log(log) {}
    ~TRecordedProgress() override { *m_log << QStringLiteral("closed"); }
    void setProgress(int percent, const QString &detail) override
    {
        *m_log << QStringLiteral("%1% %2").arg(percent).arg(detail);
    }

private:
    QStringList *m_log;
};

// The bytes the sandbox's own test package must hold: the line repeated until 96 KiB (98304
// bytes). The saved file is compared with this, and its hash is the "good" checksum.
QByteArray package()
{
    const QByteArray line = "Corvane Pelvoro sandbox test package. It installs nothing.\n";
    QByteArray data;
    // The loop overshoots by up to one line. The truncate below brings the size back to exactly
    // 98304.
    while (data.size() < 96 * 1024)
        data += line;
    data.truncate(96 * 1024);
    return data;
}

// A 200 answer with the given body, in the form SandboxBackOffice::script takes.
SandboxAnswer answer(const QByteArray &body)
{
    return SandboxAnswer{200, body};
}

// The version answer of one check only.
SandboxAnswer optionalOnce()
{
    // The Description becomes the prompt's text, as declined_data's events show. The times field
    // limits the scripted answer to a single check.
    SandboxAnswer a{200, R"({"Code":"Optional","Description":"Version 5.1 is available."})"};
    a.times = 1;
    return a;
}

} // namespace

// Each test builds a workflow through make(). Its hooks record what it does into m_events instead
// of showing windows or starting programs. The test runs it against a fresh sandbox back office
// and compares the recorded order.
class tst_PosUpdate : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void noUpdate();
    void startsOnce();
    void unreadableVersionSkipsTheCheck();
    void declined_data();
    void declined();
    void checkFailures_data();
    void checkFailures();
    void requiredUpdateHandedToTheInstaller();
    void refusedDownloads_data();
    void refusedDownloads();
    void downloadNotProvenWhole_data();
    void downloadNotProvenWhole();
    void detachDuringTheDownload();
    void webPage_data();
    void webPage();
    void noDownloadAddress_data();
    void noDownloadAddress();
    void installerCannotStart();
    void installerOutcomes_data();
    void installerOutcomes();
    void packageAddresses_data();
    void packageAddresses();
    void sizes_data();
    void sizes();
    void progressReportsThrottled();
    void progressWindow();

private:
    std::unique_ptr<TPosUpdateWorkflow> make(const QString &version = QStringLiteral("5.0.0.0"),
                                             const QString &downloadPage = QString(),
                                             const QStringList &installCommand = QStringList());
    // Starts the workflow and waits until it reports itself finished, failing the test on timeout.
    void runUntilEnded(TPosUpdateWorkflow &w, int timeoutMs = 20000);
    // Scripts the address route's JSON answer, with or without a checksum.
    void scriptAddress(const QString &url, const QString &sha256 = QString());
    QString updatesFolder() const
    {
        // When m_home is "linked", the folder is <dir>/linked/Updates, which is reached through a
        // symbolic link.
        return m_dir->filePath(m_home.isEmpty() ? QStringLiteral("Updates") : m_home + QStringLiteral("/Updates"));
    }
    // Hidden files are listed too, so a dot-named partial download would also be seen.
    QStringList leftInFolder() const { return QDir(updatesFolder()).entryList(QDir::Files | QDir::Hidden); }
    // Every file under the test's folder, the updates folder's included.
    QStringList filesAnywhere() const;

    // Created anew in init() and removed in cleanup(), so every test starts with no updates folder
    // at all.
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_home; // the folder under m_dir that holds the updates folder, when not m_dir itself
    std::unique_ptr<SandboxBackOffice> m_sandbox;
    // The workflow's visible actions in order: prompts, messages, progress reports, opens, closes,
    // and "finished".
    QStringList m_events; // what the workflow did outside itself, in order
    // One entry per prompt shown: whether that prompt was for a required update.
    QList<bool> m_prompts;
    // What the Prompt hook answers: true accepts the update.
    bool m_accept = false;
    // The main window's enabled state as the workflow leaves it. A required update disables the
    // window before asking, and the prompt text records that.
    bool m_ownerEnabled = true;
    // What the Open hook returns. A nonzero value is reported as a launch failure, as
    // installerCannotStart shows with 2.
    int m_openResult = 0;
};

void tst_PosUpdate::initTestCase()
{
    TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
}

void tst_PosUpdate::init()
{
    // All per-test state is reset here, because QtTest reuses one fixture object for every test
    // and data row.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_home.clear();
    m_sandbox = std::make_unique<SandboxBackOffice>();
    // The test stops here if the sandbox could not start, showing its error text.
    QVERIFY2(m_sandbox->isRunning(), qPrintable(m_sandbox->errorString()));
    m_sandbox->configureClients(5000);
    m_events.clear();
    m_prompts.clear();
    m_accept = false;
    m_ownerEnabled = true;
    m_openResult = 0;
}

void tst_PosUpdate::cleanup()
{
    // Pending HTTP requests and pool jobs are waited for before the sandbox and the folder go.
    // Queued results are then delivered, so no late answer outlives the server or the folder it
    // would write into.
    TApiHttp::WaitForPendingRequests();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
    m_sandbox.reset();
    m_dir.reset();
}

QStringList tst_PosUpdate::filesAnywhere() const
{
    QStringList files;
    // Walks the whole temporary tree, hidden files included, and returns paths relative to its
    // root.
    QDirIterator it(m_dir->path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(m_dir->path()).relativeFilePath(it.next());
    return files;
}

std::unique_ptr<TPosUpdateWorkflow> tst_PosUpdate::make(const QString &version, const QString &downloadPage,
                                                        const QStringList &installCommand)
{
    TPosUpdateHooks hooks;
    // Records whether the update was required, and the message with the window's state at the time
    // of asking. It then answers with m_accept.
    hooks.Prompt = [this](const QString &Msg, bool Required) {
        m_prompts << Required;
        // The text reads "prompt: …" while the window is enabled and "prompt (window disabled): …"
        // once the workflow has disabled it.
        m_events << QStringLiteral("prompt%1: %2").arg(m_ownerEnabled ? "" : " (window disabled)", Msg);
        return m_accept;
    };
    hooks.Close = [this] { m_events << QStringLiteral("close"); };
    hooks.OnFinished = [this] { m_events << QStringLiteral("finished"); };
    hooks.Message = [this](const QString &text) { m_events << QStringLiteral("message: ") + text; };
    hooks.OwnerEnabled = [this] { return m_ownerEnabled; };
    hooks.SetOwnerEnabled = [this](bool enabled) { m_ownerEnabled = enabled; };
    // Logs the file name the window is opened for. It then returns a recorder that writes into the
    // same list, so progress lines interleave with the other events.
    hooks.CreateProgress = [this](const QString &fileName) -> std::unique_ptr<IPosUpdateProgress> {
        m_events << QStringLiteral("progress: ") + fileName;
        return std::make_unique<TRecordedProgress>(&m_events);
    };
    hooks.Open = [this](const QString &target) {
        m_events << QStringLiteral("open: ") + target;
        return m_openResult;
    };
    // The version is captured by value. An empty one is how unreadableVersionSkipsTheCheck gives
    // the workflow a version it cannot read.
    hooks.LocalVersion = [version] { return version; };
    hooks.UpdatesFolder = updatesFolder();
    hooks.DownloadPage = downloadPage;
    hooks.InstallCommand = installCommand;
    // "POS" appears in the captions and messages, the file name is the fixed name the package is
    // saved under, and "Pelvoro" is sent as App_ID.
    return std::make_unique<TPosUpdateWorkflow>(
        hooks, QStringLiteral("POS"), QStringLiteral("Corvane_Pelvoro_Installer.deb"), QStringLiteral("Pelvoro"));
}

void tst_PosUpdate::runUntilEnded(TPosUpdateWorkflow &w, int timeoutMs)
{
    // The spy exists before Start, because Start can end synchronously. Hence isFinished is
    // checked before waiting, rather than waiting for a signal that already went.
    QSignalSpy ended(&w, &TPosUpdateWorkflow::ended);
    w.Start();
    if (!w.isFinished())
        QVERIFY(ended.wait(timeoutMs));
    QVERIFY(w.isFinished());
}

void tst_PosUpdate::scriptAddress(const QString &url, const QString &sha256)
{
    // This gives, for example, {"URL":"…","SHA256":"…"}. With an empty checksum the key is left
    // out entirely, which the "no checksum" row relies on.
    QJsonObject body{{QStringLiteral("URL"), url}};
    if (!sha256.isEmpty())
        body.insert(QStringLiteral("SHA256"), sha256);
    m_sandbox->script(AddressRoute, answer(QJsonDocument(body).toJson(QJsonDocument::Compact)));
}

void tst_PosUpdate::noUpdate()
{
    auto w = make();
    runUntilEnded(*w);
    // No prompt, no message, the window as it was.
    QCOMPARE(m_events, QStringList{"finished"});
    QVERIFY(m_ownerEnabled);
    const auto check = m_sandbox->lastRequest(CheckRoute);
    QVERIFY(check);
    QCOMPARE(check->queryValue(QStringLiteral("App_ID")), QStringLiteral("Pelvoro"));
    QCOMPARE(check->queryValue(QStringLiteral("Local_Version")), QStringLiteral("5.0.0.0"));
    // With no update, the download address is never asked for.
    QVERIFY(m_sandbox->requestsTo(AddressRoute).isEmpty());
}

void tst_PosUpdate::startsOnce()
{
    auto w = make();
    runUntilEnded(*w);
    // A second Start after the workflow has ended must not check again or record anything.
    w->Start();
    TApiHttp::WaitForPendingRequests();
    QCoreApplication::processEvents();
    QCOMPARE(m_sandbox->requestsTo(CheckRoute).size(), 1);
    QCOMPARE(m_events, QStringList{"finished"});
    // The program's own version text, four numbers.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d+\\.\\d+\\.\\d+\\.\\d+$"))
                .match(TPosUpdateWorkflow::RunningVersion())
                .hasMatch());
}

void tst_PosUpdate::unreadableVersionSkipsTheCheck()
{
    // With an empty local version, Start finishes synchronously and sends no request at all.
    auto w = make(QString());
    w->Start();
    QVERIFY(w->isFinished());
    QCOMPARE(m_events, QStringList{"finished"});
    TApiHttp::WaitForPendingRequests();
    QVERIFY(m_sandbox->requests().isEmpty());
}

void tst_PosUpdate::declined_data()
{
    QTest::addColumn<bool>("optional");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QStringList>("events");
    // The optional row scripts its check answer. The required row uses the sandbox's own answer
    // for a version below 5.0.0.0.
    QTest::newRow("optional update, not now")
        << true << "4.9.9.9" << QStringList{"prompt: Version 5.1 is available.", "finished"};
    // The demo has 5.0.0.0 as the least version.
    QTest::newRow("required update, exit")
        << false << "4.0.0.0"
        << QStringList{"prompt (window disabled): Version 5.0.0.0 is required. Please upgrade now.", "close"};
}

void tst_PosUpdate::declined()
{
    QFETCH(bool, optional);
    QFETCH(QString, version);
    QFETCH(QStringList, events);
    if (optional)
        m_sandbox->script(CheckRoute, optionalOnce());
    auto w = make(version);
    runUntilEnded(*w);
    QCOMPARE(m_events, events);
    // Exactly one prompt was shown, marked required exactly when the update was not optional.
    QCOMPARE(m_prompts, QList<bool>{!optional});
    // Nothing was downloaded either way, and an optional update gave the window back.
    QVERIFY(m_sandbox->requestsTo(PackageRoute).isEmpty());
    QVERIFY(leftInFolder().isEmpty());
    // After a declined required update the window stays disabled, since the terminal is closing.
    QCOMPARE(m_ownerEnabled, optional);
}

void tst_PosUpdate::checkFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("message");
    QTest::newRow("unknown answer") << 200 << QByteArray(R"({"Code":"Maybe","Description":"Ask later"})")
                                    << "Could not check application version.\r\nResponse: Maybe\r\nAsk later";
    QTest::newRow("server error") << 500 << QByteArray(R"({"detail":"licence store down"})")
                                  << "Could not check application version.\r\nResponse: Error\r\n"
                                     "Server Error: licence store down";
    QTest::newRow("no answer") << 0 << QByteArray() << "Could not check application version.\r\nResponse: Error\r\n";
}

void tst_PosUpdate::checkFailures()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, message);
    // A status of 0 stands for a check that got no answer at all.
    if (status == 0) {
        SandboxAnswer dropped{200, "{}"};
        // The sandbox closes the connection without answering, so the 200 and its body never reach
        // the workflow.
        dropped.dropConnection = true;
        m_sandbox->script(CheckRoute, dropped);
    } else {
        m_sandbox->script(CheckRoute, {status, body});
    }
    auto w = make();
    runUntilEnded(*w);
    // Exactly two events: the message, then "finished". There is no prompt and no close.
    QCOMPARE(m_events.size(), 2);
    // Only the start of the message is compared, because text from the network layer can follow
    // it.
    QVERIFY2(m_events.at(0).startsWith(QStringLiteral("message: ") + message), qPrintable(m_events.at(0)));
    // Not knowing is not a required update: the terminal carries on.
    QCOMPARE(m_events.at(1), QStringLiteral("finished"));
    QVERIFY(m_prompts.isEmpty());
}

void tst_PosUpdate::requiredUpdateHandedToTheInstaller()
{
    // The demo's address is the sandbox's own test package, with its checksum.
    m_accept = true;
    auto w = make(QStringLiteral("4.0.0.0"));
    runUntilEnded(*w);
    const QString file = QDir(updatesFolder()).filePath(QStringLiteral("Corvane_Pelvoro_Installer.deb"));
    // The package is saved under the fixed installer name in the updates folder, not under the
    // name in its address (Corvane_Pelvoro_Test_Package.deb).
    QCOMPARE(w->InstallerPath(), file);
    QCOMPARE(m_events.first(), QStringLiteral("prompt (window disabled): Version 5.0.0.0 is required. Please "
                                              "upgrade now."));
    QCOMPARE(m_events.at(1), QStringLiteral("progress: Corvane_Pelvoro_Installer.deb"));
    // 98304 bytes show as "96.0 KB of 96.0 KB" at 100%. The progress window closes before the
    // package is handed to Open, and only then does the terminal close.
    QCOMPARE(m_events.mid(m_events.size() - 4),
             QStringList({"100% 96.0 KB of 96.0 KB", "closed", "open: " + file, "close"}));
    const auto address = m_sandbox->lastRequest(AddressRoute);
    QVERIFY(address);
    QCOMPARE(address->queryValue(QStringLiteral("App_ID")), QStringLiteral("Pelvoro"));
    // The download carries no identity of the station.
    const auto download = m_sandbox->lastRequest(PackageRoute);
    QVERIFY(download);
    QVERIFY(!download->hasHeader(QStringLiteral("X-Device-Token")));
    QVERIFY(!download->hasHeader(QStringLiteral("X-License-Code")));

    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), package());
    // The User bits describe the running user, who owns the file, so they are masked off. What
    // remains must be owner read and write only: nothing for the group or others, and no execute
    // bit.
    QCOMPARE(saved.permissions() & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // The same holds for the updates folder: only its owner may read, write or enter it.
    QCOMPARE(QFileInfo(updatesFolder()).permissions() &
                 ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(leftInFolder(), QStringList{"Corvane_Pelvoro_Installer.deb"});
    QVERIFY(!m_ownerEnabled); // the terminal is closing
}

void tst_PosUpdate::refusedDownloads_data()
{
    QTest::addColumn<QString>("url"); // relative to the sandbox's address when it has no scheme
    QTest::addColumn<QString>("sha256");
    QTest::addColumn<int>("status"); // of the package's answer; 0 for the demo's
    QTest::addColumn<QString>("reason");
    // The hex SHA-256 of package(), which is right for every row that downloads the sandbox's
    // package.
    const QString good = QString::fromLatin1(QCryptographicHash::hash(package(), QCryptographicHash::Sha256).toHex());
    QTest::newRow("no checksum") << ""
                                 << "" << 0
                                 << "The back office gave no SHA-256 checksum for the update, so it could not be "
                                    "checked; nothing was downloaded.";
    // The name is percent-decoded before it is checked: "..%2F..%2Fevil.deb" becomes
    // "../../evil.deb" and is refused.
    QTest::newRow("path in its name") << "Updates/..%2F..%2Fevil.deb" << good << 0
                                      << "The update's file name \"../../evil.deb\" holds a path; nothing was "
                                         "downloaded.";
    // %5C decodes to a backslash, which counts as a path too.
    QTest::newRow("backslashes in its name") << "Updates/x%5C..%5Cevil.deb" << good << 0
                                             << "The update's file name \"x\\..\\evil.deb\" holds a path; nothing "
                                                "was downloaded.";
    // Sixty-four hex digits pass as a SHA-256, so this package is downloaded. It fails only
    // against the file itself, unlike the "not a checksum" row.
    QTest::newRow("wrong checksum") << "" << QString(64, QLatin1Char('0')) << 0
                                    << "The downloaded file does not match the SHA-256 checksum the back office gave "
                                       "for it; it was deleted.";
    QTest::newRow("not a checksum") << ""
                                    << "abc" << 0
                                    << "The back office gave a checksum for the update that is not a SHA-256; "
                                       "nothing was downloaded.";
    QTest::newRow("plain http elsewhere")
        << "http://updates.corvane.example/pelvoro/Corvane_Pelvoro_Installer.deb" << good << 0
        << "The update address \"http://updates.corvane.example/pelvoro/Corvane_Pelvoro_Installer.deb\" is refused: "
           "it must begin with https:// (plain http is accepted only for this computer).";
    // An address that is no web address is quoted as it came, whatever it holds.
    QTest::newRow("backslashes in its address")
        << "https://updates.corvane.example\\pelvoro\\Corvane_Pelvoro_Installer.deb" << good << 0
        << "The update address \"https://updates.corvane.example\\pelvoro\\Corvane_Pelvoro_Installer.deb\" is not a "
           "valid web address.";
    QTest::newRow("control characters in its address")
        << QStringLiteral("https://updates.corvane.example/pel\x1B[2Jvoro\u202E/Corvane_Pelvoro_Installer.deb") << good
        << 0
        << "The update address "
           "\"https://updates.corvane.example/pel\\x1B[2Jvoro\\u202E/Corvane_Pelvoro_Installer.deb\" "
           "is not a valid web address.";
    // The sandbox's own package route, scripted to answer 404.
    QTest::newRow("not found") << "" << good << 404 << "Update download failed. HTTP 404 Not Found";
}

void tst_PosUpdate::refusedDownloads()
{
    QFETCH(QString, url);
    QFETCH(QString, sha256);
    QFETCH(int, status);
    QFETCH(QString, reason);
    // An address without a scheme is taken relative to the sandbox. An empty one means the test
    // package's route.
    const bool ownRequest = !url.contains(QLatin1String("://"));
    scriptAddress(ownRequest ? m_sandbox->baseUrl() + (url.isEmpty() ? PackageRoute : url) : url, sha256);
    if (status)
        m_sandbox->script(PackageRoute, {status, R"({"title":"Not Found"})"});
    m_accept = true;
    // Each row runs twice, first for an optional update and then for a required one. Each run has
    // fresh events and window state, and both must end the same way.
    for (const bool required : {false, true}) {
        m_events.clear();
        m_ownerEnabled = true;
        auto w = make(required ? QStringLiteral("4.0.0.0") : QStringLiteral("4.9.9.9"));
        // An optional update needs the scripted check answer at 4.9.9.9. A required one comes from
        // the sandbox's own answer at 4.0.0.0.
        if (!required)
            m_sandbox->script(CheckRoute, optionalOnce());
        runUntilEnded(*w);
        const QString message = QStringLiteral("message: Could not download the POS update.\r\n\r\n") + reason;
        QVERIFY2(m_events.contains(message), qPrintable(m_events.join(QLatin1Char('|'))));
        QVERIFY(!m_events.join(QLatin1Char('|')).contains(QStringLiteral("open: ")));
        // Nothing was handed over: the terminal carries on, the window usable again, even for a required update.
        QCOMPARE(m_events.last(), QStringLiteral("finished"));
        QVERIFY(!m_events.contains(QStringLiteral("close")));
        QVERIFY(m_ownerEnabled);
        // The whole temporary tree is searched, so a path in the name cannot have written a file
        // outside the updates folder.
        QVERIFY2(filesAnywhere().isEmpty(), qPrintable(filesAnywhere().join(' ')));
    }
    // A package that cannot be checked, or whose name holds a path, is not even asked for.
    if (sha256.isEmpty() || url.contains(QLatin1Char('%')) || url.startsWith(QLatin1String("http://updates"))) {
        const QList<SandboxRequest> asked = m_sandbox->requests();
        // Every request of both runs must have been to the check or address routes, never to a
        // package.
        for (const SandboxRequest &r : asked)
            QVERIFY2(r.route.startsWith(QLatin1String("Licencing/")), qPrintable(r.path));
    }
}

void tst_PosUpdate::downloadNotProvenWhole_data()
{
    // A negative value sends no Content-Length header.
    QTest::addColumn<qint64>("announced"); // -1: no length
    QTest::addColumn<qint64>("sent");
    QTest::addColumn<QString>("reason");
    const QString lost = QStringLiteral("The connection with the server was terminated abnormally.");
    const QString unproven = QStringLiteral("The server did not say how large the update is, so a download cut short "
                                            "could not be told from a whole one; it was refused.");
    // 70000 bytes of an announced 200000, then the connection closes.
    QTest::newRow("cut short with a length") << qint64(200000) << qint64(70000) << lost;
    // Without a length, a body cut at 70000 bytes looks exactly like a complete one.
    QTest::newRow("cut short without a length") << qint64(-1) << qint64(70000) << unproven;
    // Even a whole file, checksum right, proves nothing without a length: refused all the same.
    QTest::newRow("whole without a length") << qint64(-1) << qint64(200000) << unproven;
}

void tst_PosUpdate::downloadNotProvenWhole()
{
    QFETCH(qint64, announced);
    QFETCH(qint64, sent);
    QFETCH(QString, reason);
    // An older package is already there: a cut download must neither leave a part nor spoil it.
    QVERIFY(QDir().mkpath(updatesFolder()));
    const QString file = QDir(updatesFolder()).filePath(QStringLiteral("Corvane_Pelvoro_Installer.deb"));
    {
        QFile old(file);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the package of last month");
    }
    THandServer server(announced, sent, false);
    // The checksum of the file the server would have sent whole.
    scriptAddress(server.url(QStringLiteral("pelvoro/Corvane_Pelvoro_Installer.deb")),
                  THandServer::sha256Of(std::max(announced, sent)));
    m_accept = true;
    auto w = make(QStringLiteral("4.0.0.0"));
    runUntilEnded(*w);
    QVERIFY(server.answered());
    const QString joined = m_events.join(QLatin1Char('|'));
    QVERIFY2(joined.contains(QStringLiteral("message: Could not download the POS update.\r\n\r\n") + reason),
             qPrintable(joined));
    QVERIFY(!joined.contains(QStringLiteral("open: ")));
    // A required update that was not handed over leaves the terminal running.
    QCOMPARE(m_events.last(), QStringLiteral("finished"));
    QVERIFY(m_ownerEnabled);
    // Only the old file is left, with no partial download beside it, and its contents are
    // untouched.
    QCOMPARE(leftInFolder(), QStringList{"Corvane_Pelvoro_Installer.deb"});
    QFile kept(file);
    QVERIFY(kept.open(QIODevice::ReadOnly));
    QCOMPARE(kept.readAll(), QByteArray("the package of last month"));
}

void tst_PosUpdate::detachDuringTheDownload()
{
    // After 5000 of an announced 200000 bytes the connection is held open, so the download is
    // still running when Detach is called.
    THandServer server(200000, 5000, true);
    scriptAddress(server.url(QStringLiteral("Corvane_Pelvoro_Installer.deb")), THandServer::sha256Of(200000));
    m_accept = true;
    auto w = make(QStringLiteral("4.0.0.0"));
    w->Start();
    // 200000 bytes are 195.3 KB (200000 / 1024 = 195.3125), so this waits until a progress report
    // has come in.
    QTRY_VERIFY_WITH_TIMEOUT(m_events.join(QLatin1Char('|')).contains(QStringLiteral(" of 195.3 KB")), 20000);
    // After Detach, the workflow must stop at once and close its progress window, with nothing
    // further reaching the hooks.
    w->Detach();
    QVERIFY(!w->isActive());
    QCOMPARE(m_events.last(), QStringLiteral("closed")); // the progress window went at once
    const QStringList before = m_events;
    // The download ends by itself; nothing of it reaches the window or the disk.
    QThreadPool::globalInstance()->waitForDone(10000);
    server.finish();
    letLateEventsArrive(100);
    QCOMPARE(m_events, before);
    QVERIFY(leftInFolder().isEmpty());
    // And a workflow that is gone takes its late answers with it.
    auto other = make();
    other->Start();
    other.reset();
    TApiHttp::WaitForPendingRequests();
    letLateEventsArrive();
    QCOMPARE(m_events, before);
}

void tst_PosUpdate::webPage_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("downloadPage"); // the station's setting
    QTest::addColumn<QString>("expected");
    // The final event: "close" when something was opened for a required update, "finished" when
    // the terminal carries on.
    QTest::addColumn<QString>("last");
    // An address that is not a package, here a folder, is opened as a page rather than downloaded.
    QTest::newRow("a page") << "https://www.corvane.example/pelvoro/"
                            << ""
                            << "open: https://www.corvane.example/pelvoro/"
                            << "close";
    // With no address from the back office, the station's own download page is opened instead.
    QTest::newRow("no address: the station's page") << ""
                                                    << "https://updates.outlet.example/pelvoro/"
                                                    << "open: https://updates.outlet.example/pelvoro/"
                                                    << "close";
    // Not handed over: the terminal carries on although the update is required.
    QTest::newRow("not a web page") << "file:///etc/passwd"
                                    << ""
                                    << "message: Could not start the POS update.\r\nThe download address "
                                       "\"file:///etc/passwd\" is not a web page."
                                    << "finished";
}

void tst_PosUpdate::webPage()
{
    QFETCH(QString, url);
    QFETCH(QString, downloadPage);
    QFETCH(QString, expected);
    QFETCH(QString, last);
    scriptAddress(url);
    m_accept = true;
    auto w = make(QStringLiteral("4.0.0.0"), downloadPage);
    runUntilEnded(*w);
    // Exactly three events: the prompt, the expected opening or message, then the last one.
    QCOMPARE(m_events.size(), 3);
    QCOMPARE(m_events.at(1), expected);
    QCOMPARE(m_events.at(2), last);
    QVERIFY(m_sandbox->requestsTo(PackageRoute).isEmpty());
}

void tst_PosUpdate::noDownloadAddress_data()
{
    QTest::addColumn<bool>("required");
    QTest::newRow("optional") << false;
    QTest::newRow("required") << true;
}

void tst_PosUpdate::noDownloadAddress()
{
    // Neither the back office nor the station names a page: said so at once, nothing is offered or opened, and
    // the terminal carries on.
    QFETCH(bool, required);
    // No URL from the back office, and make() below gets no station page either.
    scriptAddress(QString());
    if (!required)
        m_sandbox->script(CheckRoute, optionalOnce());
    m_accept = true;
    auto w = make(required ? QStringLiteral("4.0.0.0") : QStringLiteral("4.9.9.9"));
    runUntilEnded(*w);
    QCOMPARE(m_events, QStringList({"message: Could not start the POS update.\r\nThe back office named no download "
                                    "address, and no update download page is set for this station.",
                                    "finished"}));
    // The update is not even offered: there is no prompt.
    QVERIFY(m_prompts.isEmpty());
    QVERIFY(m_ownerEnabled);
}

void tst_PosUpdate::installerCannotStart()
{
    m_accept = true;
    // With no install command, the downloaded package goes to Open, which reports failure code 2
    // here.
    m_openResult = 2;
    m_sandbox->script(CheckRoute, optionalOnce());
    auto w = make(QStringLiteral("4.9.9.9"));
    runUntilEnded(*w);
    QCOMPARE(m_events.mid(m_events.size() - 2),
             QStringList({"message: The update was downloaded, but the installer could not be launched. Error code: 2",
                          "finished"}));
    // The optional update failed to launch, so the window is usable again.
    QVERIFY(m_ownerEnabled);
}

void tst_PosUpdate::installerOutcomes_data()
{
    QTest::addColumn<QString>("script"); // run by /bin/sh with the package's path as $1; empty: no such program
    QTest::addColumn<QStringList>("ending");
    QTest::addColumn<bool>("linkedHome"); // the updates folder is reached through a link to its parent
    // The script exits 0, so the installer succeeded and the terminal closes.
    QTest::newRow("installed") << "exit 0" << QStringList{"close"} << false;
    // The installer refuses a path through a link: it is given the file's own.
    QTest::newRow("installed, from a home reached through a link") << "exit 0" << QStringList{"close"} << true;
    // pkexec's answer when polkit says no: its words reach the cashier.
    QTest::newRow("not authorised")
        << "echo 'Error executing command as another user: Not authorized' >&2; exit 127"
        << QStringList{"message: The update was downloaded, but it could not be installed. Error code: 127\r\n\r\n"
                       "Error executing command as another user: Not authorized",
                       "finished"}
        << false;
    // An empty script stands for a command that names a program which does not exist. Its failure
    // is reported with code -1.
    QTest::newRow("no installer") << ""
                                  << QStringList{"message: The update was downloaded, but the installer could not be "
                                                 "launched. Error code: -1\r\n",
                                                 "finished"}
                                  << false;
}

void tst_PosUpdate::installerOutcomes()
{
    // The package is handed to the installer command, the terminal waits for it, and closes only once it installed.
    QFETCH(QString, script);
    QFETCH(QStringList, ending);
    QFETCH(bool, linkedHome);
    if (linkedHome) {
        // <dir>/linked points to <dir>/home, so the updates folder becomes <dir>/linked/Updates.
        QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("home")));
        QVERIFY(QFile::link(m_dir->filePath(QStringLiteral("home")), m_dir->filePath(QStringLiteral("linked"))));
        m_home = QStringLiteral("linked");
    }
    const QString record = m_dir->filePath(QStringLiteral("installer-was-given"));
    m_accept = true;
    m_sandbox->script(CheckRoute, optionalOnce());
    // Under sh -c the word "installer" becomes $0, so the package path that follows it is $1. The
    // script writes $1 into the record file before doing its part.
    const QStringList command =
        script.isEmpty() ? QStringList{m_dir->filePath(QStringLiteral("no-such-installer"))}
                         : QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                       QStringLiteral("printf %s \"$1\" >'") + record + QStringLiteral("'; ") + script,
                                       QStringLiteral("installer")};
    auto w = make(QStringLiteral("4.9.9.9"), QString(), command);
    runUntilEnded(*w);
    const QString file = QDir(updatesFolder()).filePath(QStringLiteral("Corvane_Pelvoro_Installer.deb"));
    QVERIFY2(!m_events.join(QLatin1Char('|')).contains(QStringLiteral("open: ")), qPrintable(m_events.join('|')));
    // The window says it installs while the installer runs, and goes before the terminal closes or carries on.
    const int installing = m_events.indexOf(QStringLiteral("100% Installing the update..."));
    QVERIFY2(installing > 0, qPrintable(m_events.join(QLatin1Char('|'))));
    QCOMPARE(m_events.at(installing + 1), QStringLiteral("closed"));
    // The message as far as the table gives it: the system's words after it vary.
    const QStringList last = m_events.mid(m_events.size() - ending.size());
    QCOMPARE(last.size(), ending.size());
    for (int i = 0; i < ending.size(); ++i)
        QVERIFY2(last.at(i).startsWith(ending.at(i)), qPrintable(last.at(i)));
    if (!script.isEmpty()) {
        QFile given(record);
        QVERIFY(given.open(QIODevice::ReadOnly));
        const QString handed = QString::fromUtf8(given.readAll());
        // The installer was given the canonical path of the saved package, with any link resolved.
        QCOMPARE(handed, QFileInfo(file).canonicalFilePath());
        // Through the link, the canonical path runs through home/Updates. Without the link it does
        // not.
        QCOMPARE(handed.contains(QLatin1String("/home/Updates/")), linkedHome);
    }
    // The window is usable again only when the terminal carries on.
    QCOMPARE(m_ownerEnabled, ending.last() == QLatin1String("finished"));
}

void tst_PosUpdate::packageAddresses_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("package");
    // The rows show the rule: the last segment of the address's path must end in .deb, whatever
    // its case. The query is ignored, and blanks around the address are too.
    QTest::newRow("package") << "https://h.example/x/Setup.deb" << true;
    QTest::newRow("upper case with a query") << "https://h.example/x/Setup.DEB?sig=1&x=.html" << true;
    QTest::newRow("blanks around") << "  https://h.example/x/setup.deb  " << true;
    QTest::newRow("a folder") << "https://h.example/x/" << false;
    // ".deb" inside the query does not count, because the path itself ends in "page".
    QTest::newRow("deb only in the query") << "https://h.example/x/page?file=a.deb" << false;
    QTest::newRow("a Windows installer") << "https://h.example/x/Setup.exe" << false;
    QTest::newRow("no dot") << "https://h.example/x/deb" << false;
}

void tst_PosUpdate::packageAddresses()
{
    QFETCH(QString, address);
    QFETCH(bool, package);
    QCOMPARE(TPosUpdateWorkflow::IsPackageAddress(address, QStringLiteral("Corvane_Pelvoro_Installer.deb")), package);
}

void tst_PosUpdate::sizes_data()
{
    QTest::addColumn<qint64>("read");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<int>("percent");
    // Below 1024, whole bytes are shown. Without a total, the text says "downloaded" and the
    // percent is 0.
    QTest::newRow("bytes") << qint64(1023) << qint64(-1) << "1023 bytes downloaded" << 0;
    QTest::newRow("kilobytes without a total") << qint64(1536) << qint64(-1) << "1.5 KB downloaded" << 0;
    // 1 MiB of 2 MiB is 50%. The sizes are shown with one decimal in the largest unit that fits.
    QTest::newRow("megabytes") << qint64(1024 * 1024) << qint64(2 * 1024 * 1024) << "1.0 MB of 2.0 MB" << 50;
    QTest::newRow("gigabytes") << qint64(1536) * 1024 * 1024 << qint64(3) * 1024 * 1024 * 1024 << "1.5 GB of 3.0 GB"
                               << 50;
    // 2 of 3 is 66.7%, rounded to 67.
    QTest::newRow("rounded") << qint64(2) << qint64(3) << "2 bytes of 3 bytes" << 67;
}

void tst_PosUpdate::sizes()
{
    QFETCH(qint64, read);
    QFETCH(qint64, total);
    QFETCH(QString, detail);
    QFETCH(int, percent);
    QCOMPARE(TPosUpdateWorkflow::ProgressDetail(read, total), detail);
    QCOMPARE(TPosUpdateWorkflow::ProgressPercent(read, total), percent);
}

void tst_PosUpdate::progressReportsThrottled()
{
    qint64 now = 1000;
    QList<qint64> reported;
    // The observer takes a report callback and a clock. The test drives the clock through now and
    // records each read count that gets reported.
    TPosUpdateDownloadObserver observer([&](qint64 read, qint64) { reported << read; }, [&] { return now; });
    // This starts true, so the check at the end shows that ReceiveData left it false.
    bool abort = true;
    auto data = [&](qint64 at, qint64 read, qint64 length = 5000) {
        now = at;
        observer.ReceiveData(length, read, abort);
    };
    data(1000, 100);  // the first report passes
    data(1050, 200);  // too soon
    data(1099, 300);  // too soon
    // A report passes once at least 100 ms have gone since the last one that passed.
    data(1100, 400);  // 100 ms on
    data(1150, 5000); // completes the length: passes at once
    data(1160, 5000); // completes it again: passes again
    // With an unknown length (-1), 6000 bytes cannot complete anything. Only 20 ms after the last
    // report, it is held back.
    data(1170, 6000, -1);
    QCOMPARE(reported, QList<qint64>({100, 400, 5000, 5000}));
    QVERIFY(!abort);
}

void tst_PosUpdate::progressWindow()
{
    QWidget window;
    window.resize(1024, 768);
    window.show();
    // The form is owned by the shown main window, as it would be in the program.
    TPosUpdateProgressForm form(QStringLiteral("POS"), QStringLiteral("Corvane_Pelvoro_Installer.deb"), &window);
    form.show();
    QCOMPARE(form.windowTitle(), QStringLiteral("Downloading Update"));
    // The size is fixed at 500 by 150, and the window is not modal, so the terminal keeps drawing
    // behind it.
    QCOMPARE(form.size(), QSize(500, 150));
    QVERIFY(!form.isModal());
    // No close button is offered.
    QVERIFY(!(form.windowFlags() & Qt::WindowCloseButtonHint));
    QCOMPARE(form.lbl_Caption->text(), QStringLiteral("Downloading POS update..."));
    QCOMPARE(form.FDetail->text(), QStringLiteral("Corvane_Pelvoro_Installer.deb"));
    form.setProgress(42, QStringLiteral("40.3 KB of 96.0 KB"));
    QCOMPARE(form.FProgressBar->value(), 42);
    // The user cannot close it.
    form.close();
    QVERIFY(form.isVisible());
    QTest::keyClick(&form, Qt::Key_Escape);
    QVERIFY(form.isVisible());

    // The form's picture is checked at two screen sizes, one for each of the sizes listed.
    for (const QSize screen : {QSize(1024, 768), QSize(1920, 1080)})
        PELVORO_VERIFY_DIALOG_PICTURE(&form, screen, QStringLiteral("app"),
                                      QStringLiteral("update-progress-%1x%2").arg(screen.width()).arg(screen.height()));
}

QTEST_MAIN(tst_PosUpdate)
#include "tst_posupdate.moc"
