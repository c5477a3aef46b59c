// The self-update's whole path with real packages: the sandbox back office offers an update (the version it
// announces, its SHA-256, the download), the terminal's workflow downloads and checks it, and hands it to the
// installer command: pkexec (a stand-in that records how it was called) running the package's own install-update as
// root for the tester, on a station of the test's own where a signed update is installed for real. A package the
// helper refuses is reported and the terminal carries on.
#include "UpdateStation.h"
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
#include <memory>
#include <unistd.h>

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
    // The throwaway keys, made for the first case.
    std::unique_ptr<TUpdateStation> m_station;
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
    QTest::addColumn<QString>("served");  // signed (an update of the tests), built (the package the build made,
                                          // signed), unsigned, text (the sandbox's own test bytes)
    QTest::addColumn<bool>("install");    // installed for real on the station, or only checked
    QTest::addColumn<bool>("anywhere");   // also without root: the checks only, on this computer's keys
    QTest::addColumn<QString>("message"); // empty: installed, and the terminal closes
    QTest::addColumn<QString>("version"); // of corvane-pelvoro on the station afterwards
    QTest::newRow("a signed update, installed") << "signed" << true << false << QString() << "9.9.9";
    QTest::newRow("the package the build made, signed") << "built" << false << false << QString() << "1.0.0";
    // The checksum holds, but the file is no update of the vendor's: the helper refuses it and says why.
    const QString refused =
        QStringLiteral("message: The update was downloaded, but it could not be installed. Error code: 7\r\n\r\n");
    QTest::newRow("unsigned") << "unsigned" << true << true << refused + "install-update: "
                              << "1.0.0";
    QTest::newRow("not a package") << "text" << true << true << refused << "1.0.0";
}

void tst_UpdatePath::handsThePackageToTheInstaller()
{
    QFETCH(QString, served);
    QFETCH(bool, install);
    QFETCH(bool, anywhere);
    QFETCH(QString, message);
    QFETCH(QString, version);
    const QString unavailable = TUpdateStation::unavailable();
    if (!unavailable.isEmpty() && !anywhere)
        QSKIP(qPrintable(unavailable));
    if (!m_station) {
        m_station = std::make_unique<TUpdateStation>();
        QVERIFY2(m_station->error().isEmpty(), qPrintable(m_station->error()));
    }
    QTemporaryDir dir;
    QVERIFY(dir.isValid());

    // What the back office serves.
    QString package;
    if (served == QLatin1String("built")) {
        package = dir.filePath(QStringLiteral("built.deb"));
        QVERIFY(QFile::copy(m_package, package));
        QVERIFY(m_station->sign(package));
    } else if (served != QLatin1String("text")) {
        package = dir.filePath(QStringLiteral("update.deb"));
        QVERIFY(m_station->build(package));
        if (served == QLatin1String("signed"))
            QVERIFY(m_station->sign(package));
    }

    // The back office announces 9.9.9.0 and offers the package; the terminal runs 5.0.0.0.
    QJsonObject backOffice = QJsonDocument::fromJson(readAll(SandboxBackOffice::demoBackOfficePath())).object();
    QJsonObject application = backOffice.value(QStringLiteral("application")).toObject();
    application.insert(QStringLiteral("Latest_Version"), QStringLiteral("9.9.9.0"));
    application.insert(QStringLiteral("Download_URL"), QStringLiteral("Updates/Corvane_Pelvoro_Test_Package.deb"));
    if (!package.isEmpty())
        application.insert(QStringLiteral("Package_File"), package);
    backOffice.insert(QStringLiteral("application"), application);
    const QString backOfficeFile = dir.filePath(QStringLiteral("backoffice.json"));
    QVERIFY(writeFile(backOfficeFile, QJsonDocument(backOffice).toJson()));
    SandboxBackOffice sandbox(QString(), SandboxBackOffice::demoOutletPath(), backOfficeFile);
    QVERIFY2(sandbox.isRunning(), qPrintable(sandbox.errorString()));
    sandbox.configureClients(5000);

    // pkexec's stand-in: records its arguments, then runs what it was given as root does for the tester, on a
    // station of the test's own with the terminal 1.0.0 installed; without root, the helper only checking.
    const QString calls = dir.filePath(QStringLiteral("pkexec-calls"));
    const QString pkexec = dir.filePath(QStringLiteral("pkexec"));
    QString station;
    QByteArray runs = "exec \"$helper\" --check \"$@\"\n";
    if (unavailable.isEmpty()) {
        const QString terminal = dir.filePath(QStringLiteral("terminal-1.0.0.deb"));
        QVERIFY(m_station->build(terminal, QStringLiteral("Version: 1.0.0")));
        QString temporary;
        station = m_station->station({terminal}, {}, &temporary);
        QVERIFY(!station.isEmpty());
        runs = "exec '" + TUpdateStation::sandboxProgram().toUtf8() + "' '" + station.toUtf8() + "' env TMPDIR='" +
               temporary.toUtf8() + "' PKEXEC_UID=" + QByteArray::number(::getuid()) + " \"$helper\"" +
               (install ? "" : " --check") + " \"$@\"\n";
    }
    QVERIFY(
        writeFile(pkexec, "#!/bin/sh\nprintf '%s\\n' \"$@\" >>'" + calls.toUtf8() + "'\nhelper=$1\nshift\n" + runs));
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
    QVERIFY(ended.wait(300000));

    // The version the back office announced, the checksum it gave for the very file it served.
    const auto check = sandbox.lastRequest(QStringLiteral("Licencing/CheckApplicationVersion"));
    QVERIFY(check);
    QCOMPARE(check->queryValue(QStringLiteral("Local_Version")), QStringLiteral("5.0.0.0"));
    QCOMPARE(events.value(0), QStringLiteral("prompt: Version 9.9.9.0 is available. Would you like to upgrade?"));
    const auto address = sandbox.lastRequest(QStringLiteral("Licencing/GetApplicationDownloadURL"));
    QVERIFY(address);
    const QString file = workflow.InstallerPath();
    QCOMPARE(file, dir.filePath(QStringLiteral("Updates/Corvane_Pelvoro_Installer.deb")));
    QVERIFY(sandbox.lastRequest(QStringLiteral("Updates/Corvane_Pelvoro_Test_Package.deb")));
    // Handed over only with the SHA-256 the back office gave for what it served: the very bytes of the package.
    if (!package.isEmpty())
        QCOMPARE(readAll(file), readAll(package));

    // The installer was run once, as pkexec <the package's helper> <the downloaded file>.
    QCOMPARE(QString::fromUtf8(readAll(calls)).split(QLatin1Char('\n'), Qt::SkipEmptyParts),
             QStringList({m_helper, file}));
    const QString seen = events.join(QLatin1Char('|'));
    QVERIFY2(!seen.contains(QStringLiteral("open: ")), qPrintable(seen));
    if (message.isEmpty()) {
        QCOMPARE(events.last(), QStringLiteral("close"));
    } else {
        QVERIFY2(seen.contains(message), qPrintable(seen));
        QCOMPARE(events.last(), QStringLiteral("finished"));
    }
    if (!station.isEmpty()) {
        const TStationRun after = TUpdateStation::after(station);
        QCOMPARE(after.installed, QStringList{QStringLiteral("corvane-pelvoro ") + version});
        QVERIFY2(after.leftBehind.isEmpty(), qPrintable(after.leftBehind.join(QLatin1Char(' '))));
    }
}

QTEST_MAIN(tst_UpdatePath)
#include "tst_updatepath.moc"
