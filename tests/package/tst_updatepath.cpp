// The self-update's whole path with a real package: the sandbox back office offers the package the build made (the
// version it announces, its SHA-256, the download), the terminal's workflow downloads and checks it, and hands it to
// the installer command: pkexec (a stand-in that records how it was called) running the package's own
// install-update, which checks the file it is given. A package the helper refuses is reported and the terminal
// carries on.
#include "api/ApiHttp.h"
#include "app/PosUpdateUnit.h"
#include "support/SandboxBackOffice.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

namespace {

QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

class tst_UpdatePath : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void handsThePackageToTheInstaller_data();
    void handsThePackageToTheInstaller();

private:
    QString m_package;
    QTemporaryDir m_dir;
    QString m_helper;
};

void tst_UpdatePath::initTestCase()
{
    const QFileInfoList made = QDir(QStringLiteral(PELVORO_PACKAGE_DIR))
                                   .entryInfoList({QStringLiteral("corvane-pelvoro_*.deb")}, QDir::Files, QDir::Time);
    QVERIFY2(!made.isEmpty(), "no package in " PELVORO_PACKAGE_DIR ": run the test package/build first");
    m_package = made.first().absoluteFilePath();
    QVERIFY(m_dir.isValid());
    // The package's own update helper, as the station has it.
    QProcess unpack;
    unpack.start(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_package, m_dir.filePath(QStringLiteral("root"))});
    QVERIFY(unpack.waitForFinished(60000));
    QCOMPARE(unpack.exitCode(), 0);
    m_helper = m_dir.filePath(QStringLiteral("root/usr/lib/corvane-pelvoro/install-update"));
    QVERIFY(QFileInfo(m_helper).isExecutable());
}

void tst_UpdatePath::cleanup()
{
    TApiHttp::WaitForPendingRequests();
    QThreadPool::globalInstance()->waitForDone();
    QCoreApplication::processEvents();
}

void tst_UpdatePath::handsThePackageToTheInstaller_data()
{
    QTest::addColumn<bool>("builtPackage"); // the package the build made, or the sandbox's own test bytes
    QTest::addColumn<bool>("installed");
    QTest::addColumn<QString>("message");
    QTest::newRow("the package the build made") << true << true << QString();
    // The checksum holds, but the file is no package of the terminal: the helper refuses it and says why.
    QTest::newRow("not a package") << false << false
                                   << "message: The update was downloaded, but it could not be installed. Error code: "
                                      "4\r\n\r\ninstall-update: ";
}

void tst_UpdatePath::handsThePackageToTheInstaller()
{
    QFETCH(bool, builtPackage);
    QFETCH(bool, installed);
    QFETCH(QString, message);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // The back office announces 9.9.9.0 and offers the package; the terminal runs 5.0.0.0.
    QJsonObject backOffice = QJsonDocument::fromJson(readAll(SandboxBackOffice::demoBackOfficePath())).object();
    QJsonObject application = backOffice.value(QStringLiteral("application")).toObject();
    application.insert(QStringLiteral("Latest_Version"), QStringLiteral("9.9.9.0"));
    application.insert(QStringLiteral("Download_URL"), QStringLiteral("Updates/Corvane_Pelvoro_Test_Package.deb"));
    if (builtPackage)
        application.insert(QStringLiteral("Package_File"), m_package);
    backOffice.insert(QStringLiteral("application"), application);
    const QString backOfficeFile = dir.filePath(QStringLiteral("backoffice.json"));
    QVERIFY(writeFile(backOfficeFile, QJsonDocument(backOffice).toJson()));
    SandboxBackOffice sandbox(QString(), SandboxBackOffice::demoOutletPath(), backOfficeFile);
    QVERIFY2(sandbox.isRunning(), qPrintable(sandbox.errorString()));
    sandbox.configureClients(5000);

    // pkexec's stand-in: records its arguments, then runs what it was given as the tester, the helper only checking.
    const QString calls = dir.filePath(QStringLiteral("pkexec-calls"));
    const QString pkexec = dir.filePath(QStringLiteral("pkexec"));
    QVERIFY(writeFile(pkexec, "#!/bin/sh\nprintf '%s\\n' \"$@\" >>'" + calls.toUtf8() +
                                  "'\nhelper=$1\nshift\nexec \"$helper\" --check \"$@\"\n"));
    QVERIFY(QFile::setPermissions(pkexec, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

    QStringList events;
    TPosUpdateHooks hooks;
    hooks.Prompt = [&](const QString &Msg, bool Required) {
        events << QStringLiteral("prompt%1: %2").arg(Required ? " (required)" : "", Msg);
        return true;
    };
    hooks.Close = [&] { events << QStringLiteral("close"); };
    hooks.OnFinished = [&] { events << QStringLiteral("finished"); };
    hooks.Message = [&](const QString &text) { events << QStringLiteral("message: ") + text; };
    hooks.Open = [&](const QString &target) {
        events << QStringLiteral("open: ") + target;
        return 0;
    };
    hooks.LocalVersion = [] { return QStringLiteral("5.0.0.0"); };
    hooks.UpdatesFolder = dir.filePath(QStringLiteral("Updates"));
    hooks.InstallCommand = {pkexec, m_helper};
    TPosUpdateWorkflow workflow(hooks, QStringLiteral("POS"), QStringLiteral("Corvane_Pelvoro_Installer.deb"),
                                QStringLiteral("Pelvoro"));
    QSignalSpy ended(&workflow, &TPosUpdateWorkflow::ended);
    workflow.Start();
    QVERIFY(ended.wait(60000));

    // The version the back office announced, the checksum it gave for the very file it served.
    const auto check = sandbox.lastRequest(QStringLiteral("Licencing/CheckApplicationVersion"));
    QVERIFY(check);
    QCOMPARE(check->queryValue(QStringLiteral("Local_Version")), QStringLiteral("5.0.0.0"));
    QCOMPARE(events.value(0), QStringLiteral("prompt: Version 9.9.9.0 is available. Would you like to upgrade?"));
    const auto address = sandbox.lastRequest(QStringLiteral("Licencing/GetApplicationDownloadURL"));
    QVERIFY(address);
    const QByteArray served = builtPackage ? readAll(m_package) : QByteArray();
    const QString file = workflow.InstallerPath();
    QCOMPARE(file, dir.filePath(QStringLiteral("Updates/Corvane_Pelvoro_Installer.deb")));
    QVERIFY(sandbox.lastRequest(QStringLiteral("Updates/Corvane_Pelvoro_Test_Package.deb")));
    // Handed over only with the SHA-256 the back office gave for what it served: the very bytes of the package.
    if (builtPackage)
        QCOMPARE(readAll(file), served);

    // The installer was run once, as pkexec <the package's helper> <the downloaded file>.
    QCOMPARE(QString::fromUtf8(readAll(calls)).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             QStringList({m_helper, file}));
    QVERIFY2(!events.join(QLatin1Char('|')).contains(QStringLiteral("open: ")), qPrintable(events.join('|')));
    if (installed) {
        QCOMPARE(events.last(), QStringLiteral("close"));
    } else {
        QVERIFY2(events.join(QLatin1Char('|')).contains(message), qPrintable(events.join(QLatin1Char('|'))));
        QVERIFY2(events.join(QLatin1Char('|')).contains(QStringLiteral("is not a Debian package")),
                 qPrintable(events.join(QLatin1Char('|'))));
        QCOMPARE(events.last(), QStringLiteral("finished"));
    }
}

QTEST_MAIN(tst_UpdatePath)
#include "tst_updatepath.moc"
