// The Debian package as a station gets it, unpacked into a folder of the test's: what it holds (the program with its
// report templates beside it, the launcher, the desktop entry and icon, the kiosk's and the backup's units, the
// update's helper and polkit files), every path those files name, the program stripped, nothing for building or
// testing, the dependencies it declares (every library the program links among them, no build or test tool), the
// update helper's refusals, and the unpacked program started offscreen as far as its database settings form.
#include "support/SourceTree.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

struct TRun {
    int exitCode = -1;
    QString output;
};

TRun run(const QString &program, const QStringList &arguments, int timeoutMs = 60000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    TRun result;
    if (!process.waitForStarted(10000)) {
        result.output = process.errorString();
        return result;
    }
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs))
        process.kill();
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The package names of a Depends field: "a (>= 1), b | c" gives a, b, c.
QSet<QString> packageNames(const QString &field)
{
    QSet<QString> names;
    for (const QString &alternatives : field.split(QLatin1Char(','), Qt::SkipEmptyParts))
        for (const QString &entry : alternatives.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            names.insert(entry.trimmed().section(QLatin1Char(' '), 0, 0).section(QLatin1Char(':'), 0, 0));
    return names;
}

const QString AppDir = QStringLiteral("usr/lib/corvane-pelvoro");

} // namespace

class tst_DebianPackage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void contents_data();
    void contents();
    void everyPathNamedIsInThePackage();
    void reportTemplatesBesideTheProgram();
    void scriptsAreShellScripts();
    void programIsStripped();
    void nothingForBuildingOrTesting();
    void declaredDependencies_data();
    void declaredDependencies();
    void everyLinkedLibraryIsADependency();
    void updateHelperChecks_data();
    void updateHelperChecks();
    void startsOffscreenAsFarAsTheDatabaseSettings();

private:
    QString path(const QString &relative) const { return m_root.filePath(relative); }
    QString field(const QString &name) const { return m_fields.value(name); }

    QString m_package;
    QTemporaryDir m_dir;
    QDir m_root;
    QMap<QString, QString> m_fields;
};

void tst_DebianPackage::initTestCase()
{
    // The newest package the test package/build made.
    const QFileInfoList made = QDir(QStringLiteral(PELVORO_PACKAGE_DIR))
                                   .entryInfoList({QStringLiteral("corvane-pelvoro_*.deb")}, QDir::Files, QDir::Time);
    QVERIFY2(!made.isEmpty(), "no package in " PELVORO_PACKAGE_DIR ": run the test package/build first");
    m_package = made.first().absoluteFilePath();
    QVERIFY(m_dir.isValid());
    m_root = QDir(m_dir.filePath(QStringLiteral("root")));
    const TRun unpack = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_package, m_root.path()});
    QVERIFY2(unpack.exitCode == 0, qPrintable(unpack.output));
    const TRun control = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-e"), m_package, m_dir.filePath("DEBIAN")});
    QVERIFY2(control.exitCode == 0, qPrintable(control.output));
    // "Field: value" lines, continuation lines joined.
    QString last;
    for (const QString &line : readText(m_dir.filePath(QStringLiteral("DEBIAN/control"))).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char(' ')) && !last.isEmpty()) {
            m_fields[last] += QLatin1Char('\n') + line.trimmed();
        } else if (line.contains(QLatin1Char(':'))) {
            last = line.section(QLatin1Char(':'), 0, 0);
            m_fields[last] = line.section(QLatin1Char(':'), 1).trimmed();
        }
    }
    QCOMPARE(field(QStringLiteral("Package")), QStringLiteral("corvane-pelvoro"));
    // The build number is the Debian revision ("5.0.0-1500"); build 0 has none.
    const QString version = field(QStringLiteral("Version"));
    QVERIFY2(version == QStringLiteral(PELVORO_VERSION) || version.startsWith(QStringLiteral(PELVORO_VERSION "-")),
             qPrintable(version));
}

void tst_DebianPackage::contents_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QStringList>("holds"); // texts the file must hold
    QTest::newRow("launcher") << "usr/bin/corvane-pelvoro" << true
                              << QStringList{"../lib/corvane-pelvoro/corvane-pelvoro", "exec \"$program\" \"$@\""};
    QTest::newRow("program") << AppDir + "/corvane-pelvoro" << true << QStringList();
    QTest::newRow("update helper") << AppDir + "/install-update" << true
                                   << QStringList{"PACKAGE=corvane-pelvoro", "apt-get install"};
    QTest::newRow("kiosk session") << AppDir + "/kiosk-session" << true
                                   << QStringList{"xset -dpms", "xset s off", "corvane-pelvoro-kiosk.service"};
    QTest::newRow("database set-up") << AppDir + "/outlet-db-setup" << true << QStringList{"pg_hba.conf"};
    QTest::newRow("backup") << AppDir + "/outlet-db-backup" << true << QStringList{"pg_dump", "--keep-days"};
    QTest::newRow("restore") << AppDir + "/outlet-db-restore" << true << QStringList{"pg_restore"};
    QTest::newRow("desktop entry") << "usr/share/applications/corvane-pelvoro.desktop" << false
                                   << QStringList{"[Desktop Entry]", "\nExec=corvane-pelvoro\n",
                                                  "\nIcon=corvane-pelvoro\n", "\nType=Application\n"};
    QTest::newRow("icon") << "usr/share/icons/hicolor/256x256/apps/corvane-pelvoro.png" << false << QStringList{"PNG"};
    QTest::newRow("scalable icon") << "usr/share/icons/hicolor/scalable/apps/corvane-pelvoro.svg" << false
                                   << QStringList{"<svg"};
    // Started again after a crash, not after the cashier's Exit; its own restart is the status it restarts on.
    QTest::newRow("kiosk unit") << "usr/lib/systemd/user/corvane-pelvoro-kiosk.service" << false
                                << QStringList{"\nExecStart=/usr/bin/corvane-pelvoro\n", "\nRestart=on-failure\n",
                                               "\nEnvironment=PELVORO_RESTART_EXIT_STATUS=75\n",
                                               "\nRestartForceExitStatus=75\n"};
    QTest::newRow("kiosk session entry") << "usr/share/xsessions/corvane-pelvoro-kiosk.desktop" << false
                                         << QStringList{"\nExec=/usr/lib/corvane-pelvoro/kiosk-session\n"};
    QTest::newRow("backup unit") << "usr/lib/systemd/system/corvane-outlet-backup.service" << false
                                 << QStringList{"\nUser=postgres\n",
                                                "\nExecStart=/usr/lib/corvane-pelvoro/outlet-db-backup\n"};
    QTest::newRow("backup timer") << "usr/lib/systemd/system/corvane-outlet-backup.timer" << false
                                  << QStringList{"\nOnCalendar=", "\nPersistent=true\n"};
    QTest::newRow("update's polkit action")
        << "usr/share/polkit-1/actions/com.corvane.pelvoro.install-update.policy" << false
        << QStringList{"org.freedesktop.policykit.exec.path\">/usr/lib/"
                       "corvane-pelvoro/install-update<"};
    QTest::newRow("update's polkit rule")
        << "usr/share/polkit-1/rules.d/50-corvane-pelvoro.rules" << false
        << QStringList{"\"com.corvane.pelvoro.install-update\"", "subject.isInGroup(\"corvane-pelvoro\")"};
    QTest::newRow("deployment guide") << "usr/share/doc/corvane-pelvoro/deployment.md" << false
                                      << QStringList{"pg_hba.conf"};
    QTest::newRow("settings guide") << "usr/share/doc/corvane-pelvoro/configuration.md" << false
                                    << QStringList{"| \"Api\" | `Api_Base_Url` |"};
    QTest::newRow("a new station's settings") << "usr/share/doc/corvane-pelvoro/station-settings.sample.ini" << false
                                              << QStringList{"\n[Vantrel%20Edition]\n", "\n;Api\\Api_Base_Url=\n"};
}

void tst_DebianPackage::contents()
{
    QFETCH(QString, file);
    QFETCH(bool, executable);
    QFETCH(QStringList, holds);
    const QFileInfo info(path(file));
    QVERIFY2(info.isFile(), qPrintable(file + " is not in the package"));
    QCOMPARE(info.isExecutable(), executable);
    const QString text = readText(info.filePath());
    for (const QString &expected : holds)
        QVERIFY2(text.contains(expected), qPrintable(file + " lacks " + expected));
}

void tst_DebianPackage::everyPathNamedIsInThePackage()
{
    // Units, sessions, the polkit action and the scripts name each other by their installed paths.
    const QRegularExpression named(
        QStringLiteral(R"((/usr/(?:bin/corvane-pelvoro|lib/corvane-pelvoro/[A-Za-z0-9_.-]+)))"));
    QStringList missing;
    int checked = 0;
    QDirIterator it(m_root.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        if (file.endsWith(QLatin1String("/corvane-pelvoro/corvane-pelvoro")) || file.endsWith(QLatin1String(".png")) ||
            file.contains(QLatin1String("/Reports/")))
            continue;
        for (const QRegularExpressionMatch &m : named.globalMatch(readText(file))) {
            ++checked;
            if (!QFileInfo::exists(m_root.path() + m.captured(1)))
                missing << m_root.relativeFilePath(file) + ": " + m.captured(1);
        }
    }
    QVERIFY(checked > 0);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
}

void tst_DebianPackage::reportTemplatesBesideTheProgram()
{
    const QDir source(SourceTreePath(QStringLiteral("Reports")));
    QDirIterator it(source.path(), QDir::Files, QDirIterator::Subdirectories);
    int templates = 0;
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = source.relativeFilePath(file);
        QFile shipped(path(AppDir + QStringLiteral("/Reports/") + relative));
        QVERIFY2(shipped.open(QIODevice::ReadOnly), qPrintable(relative + " is not beside the program"));
        QFile original(file);
        QVERIFY(original.open(QIODevice::ReadOnly));
        QVERIFY2(shipped.readAll() == original.readAll(), qPrintable(relative));
        ++templates;
    }
    QVERIFY(templates > 0);
}

void tst_DebianPackage::scriptsAreShellScripts()
{
    const QStringList scripts{QStringLiteral("usr/bin/corvane-pelvoro"),
                              AppDir + "/install-update",
                              AppDir + "/kiosk-session",
                              AppDir + "/outlet-db-setup",
                              AppDir + "/outlet-db-backup",
                              AppDir + "/outlet-db-restore",
                              m_dir.filePath(QStringLiteral("DEBIAN/postinst"))};
    for (const QString &script : scripts) {
        const QString file = QDir::isAbsolutePath(script) ? script : path(script);
        QVERIFY2(readText(file).startsWith(QLatin1String("#!/bin/sh\n")), qPrintable(script));
        const TRun check = run(QStringLiteral("sh"), {QStringLiteral("-n"), file});
        QVERIFY2(check.exitCode == 0, qPrintable(script + ": " + check.output));
    }
    // The group of the update's polkit rule comes with the package.
    QVERIFY(readText(m_dir.filePath(QStringLiteral("DEBIAN/postinst")))
                .contains(QStringLiteral("groupadd --system corvane-pelvoro")));
}

void tst_DebianPackage::programIsStripped()
{
    const TRun sections = run(QStringLiteral("objdump"), {QStringLiteral("-h"), path(AppDir + "/corvane-pelvoro")});
    QVERIFY2(sections.exitCode == 0, qPrintable(sections.output));
    QVERIFY(sections.output.contains(QStringLiteral(".text")));
    QVERIFY2(!sections.output.contains(QStringLiteral(".debug_")), "the program in the package keeps its debug data");
}

void tst_DebianPackage::nothingForBuildingOrTesting()
{
    const QRegularExpression notShipped(QStringLiteral(
        R"((^usr/include/|\.a$|\.h$|_tests$|/fuzz_|backoffice-sandbox|outlet-seed|terminal-check|/bench)|)"
        R"(^(?!usr/))"));
    QStringList found;
    QDirIterator it(m_root.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString relative = m_root.relativeFilePath(it.next());
        if (notShipped.match(relative).hasMatch())
            found << relative;
    }
    QVERIFY2(found.isEmpty(), qPrintable(found.join(QLatin1Char(' '))));
}

void tst_DebianPackage::declaredDependencies_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<bool>("declared");
    // What the program loads or runs by name, which no link shows.
    for (const char *needed : {"libqt6sql6-psql", "libqt6svg6", "fonts-noto-core", "pkexec", "polkitd"})
        QTest::newRow(needed) << QString::fromLatin1(needed) << true;
    // What it links, found by dpkg-shlibdeps.
    for (const char *linked : {"libqt6core6", "libqt6widgets6", "libqt6sql6", "libqt6network6", "libqt6serialport6",
                               "libqt6charts6", "libcurl4", "libpq5", "libcups2", "libc6"})
        QTest::newRow(linked) << QString::fromLatin1(linked) << true;
    // No compiler, build or test tool, no development package, and not the database server (it may be elsewhere).
    for (const char *tool : {"cmake", "ninja-build", "g++", "gcc", "clang-14", "ccache", "mold", "poppler-utils",
                             "qt6-base-dev", "libpq-dev", "dpkg-dev", "postgresql-15"})
        QTest::newRow(tool) << QString::fromLatin1(tool) << false;
}

void tst_DebianPackage::declaredDependencies()
{
    QFETCH(QString, package);
    QFETCH(bool, declared);
    const QSet<QString> depends = packageNames(field(QStringLiteral("Depends")));
    QCOMPARE(depends.contains(package), declared);
    if (!declared) {
        QVERIFY(!packageNames(field(QStringLiteral("Recommends"))).contains(package));
        for (const QString &name : depends)
            QVERIFY2(!name.endsWith(QLatin1String("-dev")), qPrintable(name));
    }
}

void tst_DebianPackage::everyLinkedLibraryIsADependency()
{
    // Each library the program links belongs (on this machine) to a package the package depends on.
    const TRun dynamic = run(QStringLiteral("objdump"), {QStringLiteral("-p"), path(AppDir + "/corvane-pelvoro")});
    QVERIFY2(dynamic.exitCode == 0, qPrintable(dynamic.output));
    const QSet<QString> depends = packageNames(field(QStringLiteral("Depends")));
    const QRegularExpression needed(QStringLiteral(R"(^\s*NEEDED\s+(\S+)$)"), QRegularExpression::MultilineOption);
    QStringList undeclared;
    int libraries = 0;
    for (const QRegularExpressionMatch &m : needed.globalMatch(dynamic.output)) {
        ++libraries;
        const TRun owner = run(QStringLiteral("dpkg"), {QStringLiteral("-S"), QStringLiteral("*/") + m.captured(1)});
        QVERIFY2(owner.exitCode == 0, qPrintable(m.captured(1) + ": " + owner.output));
        bool found = false;
        for (const QString &line : owner.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            for (const QString &name : line.section(QStringLiteral(": "), 0, 0).split(QStringLiteral(", ")))
                found = found || depends.contains(name.section(QLatin1Char(':'), 0, 0).trimmed());
        if (!found)
            undeclared << m.captured(1) + " (" + owner.output.trimmed() + ")";
    }
    QVERIFY(libraries > 5);
    QVERIFY2(undeclared.isEmpty(), qPrintable(undeclared.join(QLatin1Char('\n'))));
}

void tst_DebianPackage::updateHelperChecks_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    QTest::newRow("the terminal's package") << "package" << 0 << "corvane-pelvoro " + field("Version");
    QTest::newRow("another package") << "other" << 4 << "is the package \"not-the-terminal\", not corvane-pelvoro";
    QTest::newRow("not a package") << "text" << 4 << "is not a Debian package";
    QTest::newRow("a link to the package") << "link" << 3 << "is not a file";
    QTest::newRow("no such file") << "missing" << 3 << "is not a file";
    QTest::newRow("a relative path") << "relative" << 2 << "is not an absolute path";
}

void tst_DebianPackage::updateHelperChecks()
{
    QFETCH(QString, kind);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    QTemporaryDir dir;
    QString file = dir.filePath(QStringLiteral("update.deb"));
    if (kind == QLatin1String("package") || kind == QLatin1String("relative")) {
        QVERIFY(QFile::copy(m_package, file));
        if (kind == QLatin1String("relative"))
            file = QStringLiteral("update.deb");
    } else if (kind == QLatin1String("other")) {
        // A package of another name, made here.
        const QString tree = dir.filePath(QStringLiteral("tree"));
        QVERIFY(QDir().mkpath(tree + QStringLiteral("/DEBIAN")));
        QFile control(tree + QStringLiteral("/DEBIAN/control"));
        QVERIFY(control.open(QIODevice::WriteOnly));
        control.write("Package: not-the-terminal\nVersion: 9.9\nArchitecture: all\nMaintainer: Test <t@example.com>\n"
                      "Description: not the terminal\n");
        control.close();
        const TRun build = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--build"), tree, file});
        QVERIFY2(build.exitCode == 0, qPrintable(build.output));
    } else if (kind == QLatin1String("text")) {
        QFile text(file);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("Corvane Pelvoro sandbox test package. It installs nothing.\n");
    } else if (kind == QLatin1String("link")) {
        QVERIFY(QFile::link(m_package, file));
    }
    const TRun check = run(path(AppDir + "/install-update"), {QStringLiteral("--check"), file});
    QVERIFY2(check.output.contains(says), qPrintable(check.output));
    QCOMPARE(check.exitCode, exitCode);
}

void tst_DebianPackage::startsOffscreenAsFarAsTheDatabaseSettings()
{
    // A new station: no settings at all, so the program asks for its database; its log goes to the state folder.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("run"))));
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("pelvoro.app.windows.debug=true"));
    env.remove(QStringLiteral("JOURNAL_STREAM"));
    env.remove(QStringLiteral("PELVORO_REPORTS_DIR"));
    QProcess terminal;
    terminal.setProcessEnvironment(env);
    terminal.setProcessChannelMode(QProcess::MergedChannels);
    terminal.setWorkingDirectory(home.path());
    terminal.start(path(QStringLiteral("usr/bin/corvane-pelvoro")), {});
    QVERIFY2(terminal.waitForStarted(10000), qPrintable(terminal.errorString()));

    const QString log = home.filePath(QStringLiteral("state/corvane-pelvoro/terminal.log"));
    const QString shown = QStringLiteral("debug pelvoro.app.windows: window shown: TDatabaseConnectionSettingsForm");
    QElapsedTimer waited;
    waited.start();
    while (!readText(log).contains(shown) && terminal.state() == QProcess::Running && waited.elapsed() < 90000)
        terminal.waitForFinished(200);
    const QString text = readText(log);
    const bool running = terminal.state() == QProcess::Running;
    terminal.terminate();
    if (!terminal.waitForFinished(10000))
        terminal.kill();
    terminal.waitForFinished(5000);
    const QString output = QString::fromLocal8Bit(terminal.readAll());
    QVERIFY2(running, qPrintable(QStringLiteral("the program ended:\n") + output + text));
    QVERIFY2(text.contains(shown), qPrintable(text + output));
    // Each line of the log with its date-time, level and category; the program found beside the launcher's link.
    const QRegularExpression line(
        QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d\d:\d\d (debug|info|warning|critical) \S+: )"));
    for (const QString &entry : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!entry.startsWith(QLatin1String("    ")))
            QVERIFY2(line.match(entry).hasMatch(), qPrintable(entry));
    QVERIFY2(text.contains(QStringLiteral("info pelvoro.app.startup: Corvane Pelvoro " PELVORO_VERSION " starts")),
             qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral(" from ") + QFileInfo(path(AppDir)).canonicalFilePath()), qPrintable(text));
    // The settings file was made owner-only for the password it will hold.
    QVERIFY(!text.contains(QStringLiteral("cannot be made owner-only")));
}

QTEST_MAIN(tst_DebianPackage)
#include "tst_debianpackage.moc"
