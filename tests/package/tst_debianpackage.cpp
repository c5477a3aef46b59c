// The Debian packages as a station and the outlet database's computer get them, unpacked into folders of the test's:
// what each holds (the terminal: the program with its report templates beside it, the launcher, the desktop entry
// and icon, the kiosk's session, unit and command, the update's helper and polkit files; the outlet database's: its
// scripts on the PATH and the backup's units), every path those files name, the program stripped, nothing for
// building or testing, the dependencies each declares (every library the program links among them, no build or test
// tool; the database's scripts without the terminal), descriptions, copyright files and changelogs as Debian wants
// them, lintian, desktop-file-validate and systemd-analyze on them, the update helper's checks and its polkit rule,
// and the unpacked program started offscreen as far as its database settings form, then ended by SIGTERM.
#include "UpdateStation.h"
#include "support/SourceTree.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <unistd.h>

namespace {

// Result of one child process: output holds stdout and stderr merged, and exitCode stays -1 when
// the process never started, crashed or had to be killed, so any check against 0 fails for those
// cases.
struct TRun {
    int exitCode = -1;
    QString output;
};

// Starts the program, waits up to 10 s for it to start and then up to timeoutMs (60 s by default)
// for it to end, killing it if it overruns, and returns its exit code and all of its output.
TRun run(const QString &program, const QStringList &arguments, int timeoutMs = 60000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    TRun result;
    // A program that cannot be started returns -1 with Qt's error string as its output, so callers
    // print why instead of an empty message.
    if (!process.waitForStarted(10000)) {
        result.output = process.errorString();
        return result;
    }
    // Standard input is closed at once, so a tool that reads input gets end-of-file and does not
    // wait until the timeout.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs))
        process.kill();
    // Only a normal exit yields the program's own code. A crash or the kill above gives -1, which
    // no row or check expects.
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // Whatever was written before the end, or before the kill, is read here, so a timed-out run
    // still reports its partial output.
    result.output = QString::fromLocal8Bit(process.readAll());
    return result;
}

// Returns the whole file decoded as UTF-8, or an empty string when it cannot be opened. A missing
// file therefore fails the callers' "contains" checks rather than stopping the test, and cannot be
// told apart from an empty file.
QString readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The package names of a Depends field: "a (>= 1), b | c" gives a, b, c.
QSet<QString> packageNames(const QString &field)
{
    // Splits on commas, then on '|', then keeps the first word of each trimmed entry and drops any
    // ":arch" qualifier. For "a (>= 1), b | c" the pieces "a (>= 1)", " b " and " c" give a, b and
    // c; "libc6:any (>= 2)" gives libc6.
    QSet<QString> names;
    for (const QString &alternatives : field.split(QLatin1Char(','), Qt::SkipEmptyParts))
        for (const QString &entry : alternatives.split(QLatin1Char('|'), Qt::SkipEmptyParts))
            names.insert(entry.trimmed().section(QLatin1Char(' '), 0, 0).section(QLatin1Char(':'), 0, 0));
    return names;
}

// Relative to an unpacked root, with no leading slash, so root().filePath() and path() can join
// it.
const QString AppDir = QStringLiteral("usr/lib/corvane-pelvoro");
const QString Terminal = QStringLiteral("corvane-pelvoro");
const QString OutletDb = QStringLiteral("corvane-pelvoro-outlet-db");

// "Field: value" lines of a control file, continuation lines joined.
QMap<QString, QString> controlFields(const QString &text)
{
    // Each field is keyed by the text before its first colon, and its value is the trimmed rest of
    // the line. A repeated field keeps its last value. Lines with neither a leading space nor a
    // colon are ignored.
    QMap<QString, QString> fields;
    QString last;
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        // A continuation line loses its one leading space and is joined with a newline.
        // "Description: short" followed by " more text" gives "short\nmore text", which
        // descriptions() then splits back into lines.
        if (line.startsWith(QLatin1Char(' ')) && !last.isEmpty()) {
            fields[last] += QLatin1Char('\n') + line.mid(1);
        } else if (line.contains(QLatin1Char(':'))) {
            last = line.section(QLatin1Char(':'), 0, 0);
            fields[last] = line.section(QLatin1Char(':'), 1).trimmed();
        }
    }
    return fields;
}

// Info tags lintian gives the package of the test build only, whose flags are not those of ./scripts/package:
// that one is made with Debian's hardening.
const QStringList TestBuildInfoTags{QStringLiteral("hardening-no-fortify-functions"),
                                    QStringLiteral("hardening-no-bindnow")};

} // namespace

// initTestCase unpacks both packages once into m_dir, and every other slot reads those folders and
// control fields. Qt Test runs the slots in declaration order, pairing each _data function with
// the slot of the same name.
class tst_DebianPackage : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // One row for each file a package must ship: which package, its path, whether it must be
    // executable, and texts it must contain.
    void contents_data();
    void contents();
    void eachPackageHoldsItsOwn();
    void everyPathNamedIsInThePackage();
    void reportTemplatesBesideTheProgram();
    void scriptsAreShellScripts();
    void programIsStripped();
    void nothingForBuildingOrTesting();
    // Rows for names that the terminal's Depends field must or must not list.
    void declaredDependencies_data();
    void declaredDependencies();
    void everyLinkedLibraryIsADependency();
    void outletDatabasePackage();
    void descriptions_data();
    void descriptions();
    void copyrightAndChangelog_data();
    void copyrightAndChangelog();
    void lintianFindsNoErrorOrWarning();
    void desktopEntriesAreValid();
    void unitsVerify();
    // The update helper's cases, in four groups (each a test function of its own, bounded on its own).
    void updateHelperReadsOnlyWhatTheCallerMay_data();
    void updateHelperReadsOnlyWhatTheCallerMay() { checkUpdateHelper(); }
    void updateHelperChecksTheSignatureFirst_data();
    void updateHelperChecksTheSignatureFirst() { checkUpdateHelper(); }
    void updateHelperRefusesWhatIsNotANewerTerminal_data();
    void updateHelperRefusesWhatIsNotANewerTerminal() { checkUpdateHelper(); }
    void updateHelperInstallsTheTerminalOnly_data();
    void updateHelperInstallsTheTerminalOnly() { checkUpdateHelper(); }
    // Rows that give polkit-sandbox a group membership and a kind of login session, with pkcheck's
    // expected exit code.
    void updateRuleOnlyAtTheTill_data();
    void updateRuleOnlyAtTheTill();
    void startsOffscreenAsFarAsTheDatabaseSettings();

private:
    // Joins a relative path to the terminal's unpacked root only. Files of the outlet database
    // package go through m_dbRoot or root().
    QString path(const QString &relative) const { return m_root.filePath(relative); }
    static void updateHelperColumns();
    void checkUpdateHelper();
    // Looks up the terminal's control fields only. The database package's fields are read from
    // m_dbFields directly.
    QString field(const QString &name) const { return m_fields.value(name); }
    // Any name other than OutletDb maps to the terminal's root, including names that are in
    // neither package.
    const QDir &root(const QString &package) const { return package == OutletDb ? m_dbRoot : m_root; }
    // Unpacks the newest package of that name into root/<name>, its control files into DEBIAN-<name>.
    bool unpack(const QString &name, QString *file, QDir *root, QMap<QString, QString> *fields);

    // Absolute paths of the two .deb files that were unpacked; lintian is given both.
    QString m_package;
    QString m_dbPackage;
    // Holds root/<package> for each unpacked package, DEBIAN-<package> with its control files, and
    // every update and station base package built by checkUpdateHelper. All of it is removed with
    // the test object.
    QTemporaryDir m_dir;
    QDir m_root;
    QDir m_dbRoot;
    // Control fields of the terminal's package, parsed by controlFields, so a Description arrives
    // as the synopsis and its extended lines.
    QMap<QString, QString> m_fields;
    QMap<QString, QString> m_dbFields;
    // The throwaway keys, made for the first case of the update helper that needs them.
    std::unique_ptr<TUpdateStation> m_station;
    QStringList m_installed;           // the station's packages
    QStringList m_offered;             // what its package source offers
    // Keyed by "made|fields", for example "vendor|" for a default update signed by the vendor.
    // Every row that makes its update the same way reuses one file.
    QHash<QString, QString> m_updates; // the updates made so far, by how they were made
};

// Picks the most recently modified <name>_*.deb in the package folder; QDir::Time sorts newest
// first. It unpacks the data with dpkg-deb -x and the control files with dpkg-deb -e, then parses
// the control file. On failure it warns and returns false, with file and root possibly already
// set.
bool tst_DebianPackage::unpack(const QString &name, QString *file, QDir *root, QMap<QString, QString> *fields)
{
    // The newest package the test package/build made.
    const QFileInfoList made = QDir(QStringLiteral(PELVORO_PACKAGE_DIR))
                                   .entryInfoList({name + QStringLiteral("_*.deb")}, QDir::Files, QDir::Time);
    // No package means the build step has not run. The warning names that step instead of letting
    // later slots fail on missing files.
    if (made.isEmpty()) {
        qWarning("no package %s in " PELVORO_PACKAGE_DIR ": run the test package/build first", qPrintable(name));
        return false;
    }
    *file = made.first().absoluteFilePath();
    *root = QDir(m_dir.filePath(QStringLiteral("root/") + name));
    // The target folder is created first because dpkg-deb -x extracts into an existing directory.
    QDir().mkpath(root->path());
    // Both extractions run even if the first fails, so the warning carries the output of both.
    const TRun data = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), *file, root->path()});
    const TRun control =
        run(QStringLiteral("dpkg-deb"), {QStringLiteral("-e"), *file, m_dir.filePath("DEBIAN-" + name)});
    if (data.exitCode != 0 || control.exitCode != 0) {
        qWarning("%s%s", qPrintable(data.output), qPrintable(control.output));
        return false;
    }
    *fields = controlFields(readText(m_dir.filePath(QStringLiteral("DEBIAN-%1/control").arg(name))));
    return true;
}

void tst_DebianPackage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(unpack(Terminal, &m_package, &m_root, &m_fields));
    QVERIFY(unpack(OutletDb, &m_dbPackage, &m_dbRoot, &m_dbFields));
    QCOMPARE(field(QStringLiteral("Package")), Terminal);
    QCOMPARE(m_dbFields.value(QStringLiteral("Package")), OutletDb);
    // The build number is the Debian revision ("5.0.0-1500"); build 0 has none.
    const QString version = field(QStringLiteral("Version"));
    // Accepts PELVORO_VERSION itself or PELVORO_VERSION followed by "-" and a revision. With
    // "5.0.0", both "5.0.0" and "5.0.0-1500" pass, but "5.0.01" does not, because the dash is
    // required after the base version.
    QVERIFY2(version == QStringLiteral(PELVORO_VERSION) || version.startsWith(QStringLiteral(PELVORO_VERSION "-")),
             qPrintable(version));
    QCOMPARE(m_dbFields.value(QStringLiteral("Version")), version);
}

// An empty list of texts checks only that the file exists and has the right executable bit. The
// manual pages are gzip-compressed, so they get no text checks.
void tst_DebianPackage::contents_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("executable");
    QTest::addColumn<QStringList>("holds"); // texts the file must hold
    // The launcher must reach the program by its path relative to itself and hand on every
    // argument, which startsOffscreenAsFarAsTheDatabaseSettings then exercises.
    QTest::newRow("launcher") << Terminal << "usr/bin/corvane-pelvoro" << true
                              << QStringList{"../lib/corvane-pelvoro/corvane-pelvoro", "exec \"$program\" \"$@\""};
    QTest::newRow("program") << Terminal << AppDir + "/corvane-pelvoro" << true << QStringList();
    QTest::newRow("update helper") << Terminal << AppDir + "/install-update" << true
                                   << QStringList{"PACKAGE=corvane-pelvoro", "debsig-verify --use-policy", "PKEXEC_UID",
                                                  "--no-remove"};
    QTest::newRow("kiosk session") << Terminal << AppDir + "/kiosk-session" << true
                                   << QStringList{"xset -dpms", "xset s off", "corvane-pelvoro-kiosk.service",
                                                  "/run/corvane-pelvoro/kiosk-stopped"};
    QTest::newRow("kiosk's stop") << Terminal << "usr/sbin/corvane-pelvoro-kiosk" << true
                                  << QStringList{"/run/corvane-pelvoro/kiosk-stopped", "kill -TERM"};
    QTest::newRow("desktop entry") << Terminal << "usr/share/applications/corvane-pelvoro.desktop" << false
                                   << QStringList{"[Desktop Entry]", "\nExec=corvane-pelvoro\n",
                                                  "\nIcon=corvane-pelvoro\n", "\nType=Application\n"};
    // The PNG file is read as UTF-8 text. The ASCII letters "PNG" of its signature survive the
    // decoding, while the other bytes do not matter to contains().
    QTest::newRow("icon") << Terminal << "usr/share/icons/hicolor/256x256/apps/corvane-pelvoro.png" << false
                          << QStringList{"PNG"};
    QTest::newRow("scalable icon") << Terminal << "usr/share/icons/hicolor/scalable/apps/corvane-pelvoro.svg" << false
                                   << QStringList{"<svg"};
    // Started again after a crash, not after the cashier's Exit; its own restart is the status it restarts on. It
    // belongs to the graphical session: enabled, it starts with one, never at a login without a display.
    QTest::newRow("kiosk unit") << Terminal << "usr/lib/systemd/user/corvane-pelvoro-kiosk.service" << false
                                << QStringList{"\nExecStart=/usr/bin/corvane-pelvoro\n",
                                               "\nRestart=on-failure\n",
                                               "\nEnvironment=PELVORO_RESTART_EXIT_STATUS=75\n",
                                               "\nRestartForceExitStatus=75\n",
                                               "\nPartOf=graphical-session.target\n",
                                               "\nWantedBy=graphical-session.target\n"};
    QTest::newRow("kiosk session entry") << Terminal << "usr/share/xsessions/corvane-pelvoro-kiosk.desktop" << false
                                         << QStringList{"\nExec=/usr/lib/corvane-pelvoro/kiosk-session\n"};
    // The action must name the update helper's installed path as the program that pkexec may run,
    // split across two literals here only for line length.
    QTest::newRow("update's polkit action")
        << Terminal << "usr/share/polkit-1/actions/com.corvane.pelvoro.install-update.policy" << false
        << QStringList{"org.freedesktop.policykit.exec.path\">/usr/lib/"
                       "corvane-pelvoro/install-update<"};
    QTest::newRow("update's polkit rule")
        << Terminal << "usr/share/polkit-1/rules.d/50-corvane-pelvoro.rules" << false
        << QStringList{"\"com.corvane.pelvoro.install-update\" && subject.local && subject.active &&",
                       "subject.isInGroup(\"corvane-pelvoro\")"};
    QTest::newRow("deployment guide") << Terminal << "usr/share/doc/corvane-pelvoro/deployment.md" << false
                                      << QStringList{"pg_hba.conf"};
    QTest::newRow("settings guide") << Terminal << "usr/share/doc/corvane-pelvoro/configuration.md" << false
                                    << QStringList{"| \"Api\" | `Api_Base_Url` |"};
    QTest::newRow("a new station's settings")
        << Terminal << "usr/share/doc/corvane-pelvoro/station-settings.sample.ini" << false
        << QStringList{"\n[Vantrel%20Edition]\n", "\n;Api\\Api_Base_Url=\n"};
    QTest::newRow("the terminal's manual page")
        << Terminal << "usr/share/man/man1/corvane-pelvoro.1.gz" << false << QStringList();
    QTest::newRow("the kiosk's manual page")
        << Terminal << "usr/share/man/man8/corvane-pelvoro-kiosk.8.gz" << false << QStringList();

    QTest::newRow("database set-up") << OutletDb << "usr/sbin/outlet-db-setup" << true
                                     << QStringList{"pg_hba.conf", "listen_addresses = '$addresses'"};
    QTest::newRow("backup") << OutletDb << "usr/bin/outlet-db-backup" << true
                            << QStringList{"pg_dump", "--keep-days", "pg_restore --file=/dev/null"};
    QTest::newRow("restore") << OutletDb << "usr/sbin/outlet-db-restore" << true
                             << QStringList{"pg_restore", "ALLOW_CONNECTIONS false", "RENAME TO"};
    QTest::newRow("standby") << OutletDb << "usr/sbin/outlet-db-standby" << true
                             << QStringList{"pg_basebackup", "--write-recovery-conf", "REPLICATION LOGIN"};
    QTest::newRow("backup unit") << OutletDb << "usr/lib/systemd/system/corvane-outlet-backup.service" << false
                                 << QStringList{"\nUser=postgres\n", "\nExecStart=/usr/bin/outlet-db-backup\n"};
    QTest::newRow("backup timer") << OutletDb << "usr/lib/systemd/system/corvane-outlet-backup.timer" << false
                                  << QStringList{"\nOnCalendar=", "\nPersistent=true\n"};
    // Each database manual page is its own row, named by its path below usr/share/man, and checked
    // only for presence.
    for (const char *page : {"man8/outlet-db-setup.8.gz", "man1/outlet-db-backup.1.gz", "man8/outlet-db-restore.8.gz",
                             "man8/outlet-db-standby.8.gz"})
        QTest::newRow(page) << OutletDb << QStringLiteral("usr/share/man/") + QLatin1String(page) << false
                            << QStringList();
}

// The executable bit is compared exactly, so a data file that is executable fails just as a script
// that is not executable does.
void tst_DebianPackage::contents()
{
    QFETCH(QString, package);
    QFETCH(QString, file);
    QFETCH(bool, executable);
    QFETCH(QStringList, holds);
    const QFileInfo info(root(package).filePath(file));
    QVERIFY2(info.isFile(), qPrintable(file + " is not in the package"));
    QCOMPARE(info.isExecutable(), executable);
    const QString text = readText(info.filePath());
    for (const QString &expected : holds)
        QVERIFY2(text.contains(expected), qPrintable(file + " lacks " + expected));
}

// Each package's files are matched against the other package's patterns, using paths relative to
// that package's root so that '^' anchors at "usr/". All misplaced files from both packages are
// gathered before one verdict.
void tst_DebianPackage::eachPackageHoldsItsOwn()
{
    // The terminal brings no database script or backup unit; the database's computer gets no terminal.
    QStringList misplaced;
    // One pass for each package: the terminal's tree against database names, and the database's
    // tree against the terminal's program folder, kiosk files and documentation folder.
    for (const auto &[dir, foreign] :
         {std::pair{m_root, QRegularExpression(QStringLiteral("outlet-db|corvane-outlet-backup|-outlet-db/"))},
          std::pair{m_dbRoot, QRegularExpression(QStringLiteral("^usr/lib/corvane-pelvoro/|corvane-pelvoro-kiosk|"
                                                                "^usr/share/doc/corvane-pelvoro/"))}}) {
        QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString relative = dir.relativeFilePath(it.next());
            if (foreign.match(relative).hasMatch())
                misplaced << relative;
        }
    }
    // The failure lists every misplaced path at once, not just the first.
    QVERIFY2(misplaced.isEmpty(), qPrintable(misplaced.join(QLatin1Char(' '))));
}

// Each name found is looked up in both unpacked roots, since a file of one package may name a file
// of the other. checked > 0 keeps the test from passing when the pattern matched nothing at all.
void tst_DebianPackage::everyPathNamedIsInThePackage()
{
    // Units, sessions, the polkit action and the scripts name each other by their installed paths; each path named
    // is in one of the two packages.
    const QRegularExpression named(QStringLiteral(
        R"((/usr/(?:s?bin/(?:corvane-pelvoro[A-Za-z0-9-]*|outlet-db-[a-z]+)|lib/corvane-pelvoro/[A-Za-z0-9_.-]+)))"));
    QStringList missing;
    int checked = 0;
    for (const QDir &dir : {m_root, m_dbRoot}) {
        QDirIterator it(dir.path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            // Files skipped: the program binary, images, compressed manual pages and report
            // templates. They are not scripts or units naming installed paths.
            if (file.endsWith(QLatin1String("/corvane-pelvoro/corvane-pelvoro")) ||
                file.endsWith(QLatin1String(".png")) || file.endsWith(QLatin1String(".gz")) ||
                file.contains(QLatin1String("/Reports/")))
                continue;
            for (const QRegularExpressionMatch &m : named.globalMatch(readText(file))) {
                ++checked;
                // The captured path starts with '/', and a QDir path has no trailing slash, so
                // plain concatenation gives the unpacked copy, for example <root>/usr/lib/<program
                // folder>/kiosk-session.
                if (!QFileInfo::exists(m_root.path() + m.captured(1)) &&
                    !QFileInfo::exists(m_dbRoot.path() + m.captured(1)))
                    missing << dir.relativeFilePath(file) + ": " + m.captured(1);
            }
        }
    }
    QVERIFY(checked > 0);
    QVERIFY2(missing.isEmpty(), qPrintable(missing.join(QLatin1Char('\n'))));
}

void tst_DebianPackage::reportTemplatesBesideTheProgram()
{
    // Walks the source tree's Reports folder and requires each file, at the same relative path
    // under the program's Reports folder, to be byte-for-byte identical.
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
    // A missing or empty source folder yields no iterations, so at least one template must have
    // been compared.
    QVERIFY(templates > 0);
}

// Each script, plus the terminal's postinst, must start with exactly "#!/bin/sh" and a newline and
// must parse under "sh -n", which reads it without running it.
void tst_DebianPackage::scriptsAreShellScripts()
{
    const QStringList scripts{path(QStringLiteral("usr/bin/corvane-pelvoro")),
                              path(QStringLiteral("usr/sbin/corvane-pelvoro-kiosk")),
                              path(AppDir + "/install-update"),
                              path(AppDir + "/kiosk-session"),
                              m_dbRoot.filePath(QStringLiteral("usr/sbin/outlet-db-setup")),
                              m_dbRoot.filePath(QStringLiteral("usr/bin/outlet-db-backup")),
                              m_dbRoot.filePath(QStringLiteral("usr/sbin/outlet-db-restore")),
                              m_dbRoot.filePath(QStringLiteral("usr/sbin/outlet-db-standby")),
                              m_dir.filePath(QStringLiteral("DEBIAN-corvane-pelvoro/postinst"))};
    for (const QString &file : scripts) {
        const QString script = QFileInfo(file).fileName();
        // Only the file name is reported, which is enough to tell the scripts apart.
        QVERIFY2(readText(file).startsWith(QLatin1String("#!/bin/sh\n")), qPrintable(script));
        const TRun check = run(QStringLiteral("sh"), {QStringLiteral("-n"), file});
        QVERIFY2(check.exitCode == 0, qPrintable(script + ": " + check.output));
    }
    // The group of the update's polkit rule comes with the package.
    QVERIFY(readText(m_dir.filePath(QStringLiteral("DEBIAN-corvane-pelvoro/postinst")))
                .contains(QStringLiteral("groupadd --system corvane-pelvoro")));
}

// objdump -h lists the section headers. .text must be there, so the absence of .debug_ sections
// cannot be the result of objdump failing to read the file.
void tst_DebianPackage::programIsStripped()
{
    const TRun sections = run(QStringLiteral("objdump"), {QStringLiteral("-h"), path(AppDir + "/corvane-pelvoro")});
    QVERIFY2(sections.exitCode == 0, qPrintable(sections.output));
    QVERIFY(sections.output.contains(QStringLiteral(".text")));
    QVERIFY2(!sections.output.contains(QStringLiteral(".debug_")), "the program in the package keeps its debug data");
}

// Only the terminal's tree is scanned. Any file outside usr/ also counts, through the final
// alternative ^(?!usr/), as do headers, static libraries, test and fuzz binaries, and the named
// tools.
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

// Declared rows must appear in Depends; undeclared rows must appear in neither Depends nor
// Recommends.
void tst_DebianPackage::declaredDependencies_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<bool>("declared");
    // What the program loads or runs by name, which no link shows.
    for (const char *needed :
         {"libqt6sql6-psql", "libqt6svg6", "fonts-noto-core", "pkexec", "polkitd", "debsig-verify"})
        QTest::newRow(needed) << QString::fromLatin1(needed) << true;
    // What it links, found by dpkg-shlibdeps.
    for (const char *linked : {"libqt6core6", "libqt6widgets6", "libqt6sql6", "libqt6network6", "libqt6serialport6",
                               "libqt6charts6", "libcurl4", "libpq5", "libcups2", "libc6"})
        QTest::newRow(linked) << QString::fromLatin1(linked) << true;
    // No compiler, build or test tool, no development package, and not the database server (it may be elsewhere).
    for (const char *tool :
         {"cmake", "ninja-build", "g++", "gcc", "clang-14", "ccache", "mold", "poppler-utils", "qt6-base-dev",
          "libpq-dev", "dpkg-dev", "postgresql-15", "postgresql-client-15", "util-linux"})
        QTest::newRow(tool) << QString::fromLatin1(tool) << false;
}

// For an undeclared row it also rejects any "-dev" package in Depends. The same check repeats in
// every such row, but the verdict does not change.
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

// Takes each NEEDED entry from the program's dynamic section and asks dpkg which installed
// packages own a file of that name. At least one owner must be listed in the terminal's Depends.
// The result depends on the packages of the computer running the test.
void tst_DebianPackage::everyLinkedLibraryIsADependency()
{
    // Each library the program links belongs (on this machine) to a package the package depends on.
    const TRun dynamic = run(QStringLiteral("objdump"), {QStringLiteral("-p"), path(AppDir + "/corvane-pelvoro")});
    QVERIFY2(dynamic.exitCode == 0, qPrintable(dynamic.output));
    const QSet<QString> depends = packageNames(field(QStringLiteral("Depends")));
    // Matches lines such as "  NEEDED               libc.so.6" in objdump -p output and captures
    // the library's file name.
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
    // More than five libraries must be found, which guards against a pattern or tool change that
    // finds none and passes vacuously.
    QVERIFY(libraries > 5);
    QVERIFY2(undeclared.isEmpty(), qPrintable(undeclared.join(QLatin1Char('\n'))));
}

// The database package must be architecture-independent and depend on the server and client. None
// of the listed terminal names may be in its Depends or Recommends, and the terminal must suggest
// exactly this package.
void tst_DebianPackage::outletDatabasePackage()
{
    // Scripts only, for any computer: the database server and its client, nothing of the terminal's.
    QCOMPARE(m_dbFields.value(QStringLiteral("Architecture")), QStringLiteral("all"));
    const QSet<QString> depends = packageNames(m_dbFields.value(QStringLiteral("Depends")));
    QVERIFY2(depends.contains(QStringLiteral("postgresql-15")) &&
                 depends.contains(QStringLiteral("postgresql-client-15")),
             qPrintable(m_dbFields.value(QStringLiteral("Depends"))));
    // Inside this loop the string `field` hides the member function field(). The Suggests check
    // below runs after the loop and reads the terminal's fields again.
    for (const QString &field : {QStringLiteral("Depends"), QStringLiteral("Recommends")})
        for (const QString &terminalOnly : {Terminal, QStringLiteral("xserver-xorg"), QStringLiteral("cups"),
                                            QStringLiteral("pkexec"), QStringLiteral("libqt6core6")})
            QVERIFY2(!packageNames(m_dbFields.value(field)).contains(terminalOnly), qPrintable(terminalOnly));
    // The terminal points to it, and no longer to the server alone.
    QCOMPARE(field(QStringLiteral("Suggests")), OutletDb);
}

void tst_DebianPackage::descriptions_data()
{
    QTest::addColumn<QString>("package");
    QTest::newRow("terminal") << Terminal;
    QTest::newRow("outlet database") << OutletDb;
}

// A synopsis line, then an extended description that does not repeat it, in lines of at most 80 columns (with the
// blank before each), none of them a piece of a list joined with ";".
void tst_DebianPackage::descriptions()
{
    // Picks the Description of the requested package; controlFields has already stripped the one
    // leading space of each extended line.
    QFETCH(QString, package);
    const QString description = (package == OutletDb ? m_dbFields : m_fields).value(QStringLiteral("Description"));
    const QStringList lines = description.split(QLatin1Char('\n'));
    // At least three lines are needed: the synopsis and at least two lines of the extended
    // description.
    QVERIFY2(lines.size() >= 3, qPrintable(description));
    const QString synopsis = lines.first();
    QVERIFY(!synopsis.isEmpty() && synopsis.size() <= 80);
    // The synopsis must not begin with the package's own name, in any case.
    QVERIFY(!synopsis.startsWith(package, Qt::CaseInsensitive));
    for (const QString &line : lines.mid(1)) {
        // In the control file an extended line begins with a space. At most 80 columns there means
        // at most 79 characters here, hence "< 80".
        QVERIFY2(line.size() < 80, qPrintable(line)); // 80 columns with the leading blank
        QVERIFY2(!line.startsWith(QLatin1Char(';')), qPrintable(line));
        // An extended line equal to the synopsis, apart from surrounding blanks, counts as
        // repeating it.
        QVERIFY2(line.trimmed() != synopsis, qPrintable(description));
    }
}

void tst_DebianPackage::copyrightAndChangelog_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QStringList>("notices"); // what the copyright file names
    QTest::newRow("terminal") << Terminal
                              << QStringList{"License: LicenseRef-Kelvadre-Proprietary", "Files: nlohmann/*",
                                             "Copyright: 2013-2022 Niels Lohmann", "License: Expat",
                                             "The above copyright notice and this permission notice shall be included"};
    QTest::newRow("outlet database") << OutletDb << QStringList{"License: LicenseRef-Kelvadre-Proprietary"};
}

void tst_DebianPackage::copyrightAndChangelog()
{
    QFETCH(QString, package);
    QFETCH(QStringList, notices);
    const QDir &dir = root(package);
    const QString copyright = readText(dir.filePath(QStringLiteral("usr/share/doc/%1/copyright").arg(package)));
    QVERIFY2(copyright.startsWith(
                 QLatin1String("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")),
             qPrintable(copyright.left(200)));
    for (const QString &notice : notices)
        QVERIFY2(copyright.contains(notice), qPrintable(notice));
    // A version with a Debian revision has changelog.Debian.gz, a native one changelog.gz; its newest entry is the
    // package's version.
    const QString version = field(QStringLiteral("Version"));
    const QString changelog =
        dir.filePath(QStringLiteral("usr/share/doc/%1/%2")
                         .arg(package, version.contains(QLatin1Char('-')) ? QStringLiteral("changelog.Debian.gz")
                                                                          : QStringLiteral("changelog.gz")));
    // gzip -dc decompresses to the output without touching the file. A missing file gives a
    // nonzero exit code, which fails here.
    const TRun text = run(QStringLiteral("gzip"), {QStringLiteral("-dc"), changelog});
    QCOMPARE(text.exitCode, 0);
    QVERIFY2(text.output.startsWith(QStringLiteral("%1 (%2) stable; urgency=medium\n").arg(package, version)),
             qPrintable(text.output));
}

// A missing lintian fails the test rather than skipping it. "--fail-on none" keeps lintian's exit
// code at 0 whatever tags it reports, so a nonzero code means lintian itself failed. Tags are then
// judged line by line, with up to 5 minutes allowed for both packages.
void tst_DebianPackage::lintianFindsNoErrorOrWarning()
{
    if (QStandardPaths::findExecutable(QStringLiteral("lintian")).isEmpty())
        QFAIL("lintian is not installed (scripts/test installs it)");
    const TRun lintian =
        run(QStringLiteral("lintian"),
            {QStringLiteral("--info"), QStringLiteral("--fail-on"), QStringLiteral("none"), m_package, m_dbPackage},
            300000);
    QVERIFY2(lintian.exitCode == 0, qPrintable(lintian.output));
    // Matches lines such as "W: package: tag details", capturing the severity letter and the tag
    // name.
    const QRegularExpression tag(QStringLiteral(R"(^([EWIXOP]): (\S+): (\S+)(.*)$)"),
                                 QRegularExpression::MultilineOption);
    const QString guide = readText(SourceTreePath(QStringLiteral("docs/deployment.md")));
    QStringList faults;
    for (const QRegularExpressionMatch &m : tag.globalMatch(lintian.output)) {
        const QString kind = m.captured(1);
        const QString name = m.captured(3);
        // Errors and warnings always fail. Info tags fail unless they belong to the test build or
        // the deployment guide names them in backticks. Tags of the other letters are not judged.
        if (kind == QLatin1String("E") || kind == QLatin1String("W"))
            faults << m.captured(0);
        // Every note lintian leaves is explained in the guide, but those of the test build's own flags.
        else if (kind == QLatin1String("I") && !TestBuildInfoTags.contains(name) &&
                 !guide.contains(QLatin1Char('`') + name + QLatin1Char('`')))
            faults << m.captured(0) + QStringLiteral(" (not explained in docs/deployment.md)");
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
}

void tst_DebianPackage::desktopEntriesAreValid()
{
    // Both desktop entries are checked in one call. Any output, even a warning alone, fails the
    // test, as does a nonzero exit.
    const TRun check = run(QStringLiteral("desktop-file-validate"),
                           {path(QStringLiteral("usr/share/applications/corvane-pelvoro.desktop")),
                            path(QStringLiteral("usr/share/xsessions/corvane-pelvoro-kiosk.desktop"))});
    QVERIFY2(check.exitCode == 0 && check.output.trimmed().isEmpty(), qPrintable(check.output));
}

// The units as systemd reads them, the programs they start being those of the packages (each unit copied with the
// packages' folder before its paths, which systemd-analyze checks on this computer).
void tst_DebianPackage::unitsVerify()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Writes a copy of the unit under the same file name, so systemd still sees its type. "=/usr/"
    // and "=+/usr/" are rewritten to the unpacked root, for example
    // ExecStart=/usr/bin/outlet-db-backup becomes ExecStart=<root>/usr/bin/outlet-db-backup, which
    // systemd-analyze can find.
    const auto copied = [&dir](const QDir &from, const QString &unit) {
        const QString target = dir.filePath(QFileInfo(unit).fileName());
        QFile file(target);
        if (file.open(QIODevice::WriteOnly))
            file.write(readText(from.filePath(unit))
                           .replace(QStringLiteral("=/usr/"), "=" + from.path() + "/usr/")
                           .replace(QStringLiteral("=+/usr/"), "=+" + from.path() + "/usr/")
                           .toUtf8());
        return target;
    };
    // /usr/bin/install of the backup's first step is a program of the computer's own.
    QVERIFY(QDir().mkpath(m_dbRoot.filePath(QStringLiteral("usr/bin"))));
    QFile::link(QStringLiteral("/usr/bin/install"), m_dbRoot.filePath(QStringLiteral("usr/bin/install")));
    // The service and its timer are verified in one call, from the same temporary folder.
    const TRun system = run(QStringLiteral("systemd-analyze"),
                            {QStringLiteral("verify"), QStringLiteral("--man=no"),
                             copied(m_dbRoot, QStringLiteral("usr/lib/systemd/system/corvane-outlet-backup.service")),
                             copied(m_dbRoot, QStringLiteral("usr/lib/systemd/system/corvane-outlet-backup.timer"))});
    // The link is removed again, so the unpacked tree holds only what the package shipped.
    QFile::remove(m_dbRoot.filePath(QStringLiteral("usr/bin/install")));
    QVERIFY2(system.exitCode == 0 && system.output.trimmed().isEmpty(), qPrintable(system.output));

    // The user manager's verification needs a runtime folder. An owner-only folder of the test's
    // own keeps the result independent of the caller's login session.
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("run"))));
    QFile::setPermissions(dir.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcess user;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
    user.setProcessEnvironment(env);
    user.setProcessChannelMode(QProcess::MergedChannels);
    user.start(QStringLiteral("systemd-analyze"),
               {QStringLiteral("--user"), QStringLiteral("verify"), QStringLiteral("--man=no"),
                copied(m_root, QStringLiteral("usr/lib/systemd/user/corvane-pelvoro-kiosk.service"))});
    // waitForFinished also returns false if the process never started, so both cases fail here.
    QVERIFY(user.waitForFinished(60000));
    const QString output = QString::fromLocal8Bit(user.readAll());
    QVERIFY2(user.exitCode() == 0 && output.trimmed().isEmpty(), qPrintable(output));
}

// Columns shared by all four update-helper data functions, each read by checkUpdateHelper. An
// empty "fields" builds the default update; rows with "anywhere" false run only when a station can
// be made.
void tst_DebianPackage::updateHelperColumns()
{
    QTest::addColumn<QString>("fields"); // the update's control fields over corvane-pelvoro 9.9.9
    QTest::addColumn<QString>("made");   // vendor, stranger (signed by), unsigned, changed, text, built
    QTest::addColumn<QString>("given");  // how its path is given: own, root-only, shadow, linked folder, link...
    QTest::addColumn<QString>("caller"); // the user who asked: root, or the till's user (whose own file it is)
    QTest::addColumn<bool>("install");   // installed, or only checked (--check)
    QTest::addColumn<bool>("anywhere");  // also without root (checked only, no station of the test's own)
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("says");
    QTest::addColumn<QStringList>("after"); // the corvane-pelvoro* packages installed afterwards
}

namespace {
// The station (checkUpdateHelper) has the terminal 1.0.0 and a neighbour; its package source a dependency and a
// newer neighbour.
const QStringList Before{"corvane-pelvoro 1.0.0", "corvane-pelvoro-test-neighbour 1.0"};
// What each successful install must leave: the terminal at 9.9.9 and the neighbour untouched at
// 1.0. Rows that must change nothing expect Before.
const QStringList Updated{"corvane-pelvoro 9.9.9", "corvane-pelvoro-test-neighbour 1.0"};
const QString Installed = QStringLiteral("install-update: corvane-pelvoro 9.9.9 is installed");
} // namespace

// Path and permission cases: exit code 3 for a file the caller cannot read, a path through links,
// or no file, and 2 for a relative path. Only the link cases and the checks by root run without a
// station.
void tst_DebianPackage::updateHelperReadsOnlyWhatTheCallerMay_data()
{
    updateHelperColumns();
    const QString none;
    const QString unreadable = QStringLiteral("cannot be read by the user who asked for it");
    QTest::newRow("the caller's own file") << none << "vendor"
                                           << "own"
                                           << "till" << true << false << 0 << Installed << Updated;
    // The expected text carries the till user's numeric id, so the message must name the uid of
    // the caller the helper acted for.
    QTest::newRow("a root-only file") << none << "vendor"
                                      << "root-only"
                                      << "till" << true << false << 3
                                      << unreadable + " (uid " + QString::number(TUpdateStation::tillUserId()) + ")"
                                      << Before;
    QTest::newRow("/etc/shadow") << none << "vendor"
                                 << "shadow"
                                 << "till" << true << false << 3 << unreadable << Before;
    QTest::newRow("a path through a linked folder")
        << none << "vendor"
        << "linked folder"
        << "till" << true << true << 3 << "is not the file's own path" << Before;
    QTest::newRow("a link to the package") << none << "vendor"
                                           << "link"
                                           << "till" << true << true << 3 << "is not the file's own path" << Before;
    QTest::newRow("no such file") << none << "vendor"
                                  << "missing"
                                  << "root" << true << true << 3 << "is not a file" << Before;
    QTest::newRow("a relative path") << none << "vendor"
                                     << "relative"
                                     << "root" << true << true << 2 << "is not an absolute path" << Before;
}

// Signature cases: every failed check ends with exit code 7. The row for the build's own package
// only checks it, expecting the build's version in the output while the station stays at 1.0.0.
void tst_DebianPackage::updateHelperChecksTheSignatureFirst_data()
{
    updateHelperColumns();
    const QString none;
    QTest::newRow("signed by the vendor, newer") << none << "vendor"
                                                 << "own"
                                                 << "root" << true << false << 0 << Installed << Updated;
    QTest::newRow("the package the build made, signed")
        << none << "built"
        << "own"
        << "root" << false << false << 0 << "corvane-pelvoro " + field("Version") << Before;
    QTest::newRow("unsigned") << none << "unsigned"
                              << "own"
                              << "root" << true << true << 7 << "is not signed" << Before;
    QTest::newRow("signed by another key")
        << none << "stranger"
        << "own"
        << "root" << true << false << 7 << "is not signed by a key this station trusts" << Before;
    QTest::newRow("changed after it was signed")
        << none << "changed"
        << "own"
        << "root" << true << false << 7 << "does not match its signature" << Before;
    QTest::newRow("not a package") << none << "text"
                                   << "own"
                                   << "root" << true << true << 7
                                   << "is not a Debian package whose signature can be checked" << Before;
}

void tst_DebianPackage::updateHelperRefusesWhatIsNotANewerTerminal_data()
{
    updateHelperColumns();
    const QString none;
    QTest::newRow("another package, signed")
        << "Package: not-the-terminal"
        << "vendor"
        << "own"
        << "root" << true << false << 4 << "is the package \"not-the-terminal\", not corvane-pelvoro" << Before;
    QTest::newRow("older") << "Version: 0.9"
                           << "vendor"
                           << "own"
                           << "root" << true << false << 5 << "corvane-pelvoro 0.9 is older than the installed 1.0.0"
                           << Before;
    QTest::newRow("the same version") << "Version: 1.0.0"
                                      << "vendor"
                                      << "own"
                                      << "root" << true << false << 5 << "corvane-pelvoro 1.0.0 is installed already"
                                      << Before;
    QTest::newRow("an epoch beyond the installed version's")
        << "Version: 1:1.0.1"
        << "vendor"
        << "own"
        << "root" << true << false << 5 << "carries the epoch 1" << Before;
}

// Cases about other packages: conflicts, breaks, and changing an installed package give 8, and a
// dependency no source offers gives 6. "Breaks ... (<< 1.0)" passes because the installed
// neighbour is 1.0, not older. The new dependency comes from the station's source and is installed
// beside the terminal.
void tst_DebianPackage::updateHelperInstallsTheTerminalOnly_data()
{
    updateHelperColumns();
    const QString none;
    QTest::newRow("Conflicts with an installed package")
        << "Conflicts: corvane-pelvoro-test-neighbour"
        << "vendor"
        << "own"
        << "root" << true << false << 8 << "conflicts with the installed corvane-pelvoro-test-neighbour 1.0" << Before;
    QTest::newRow("Conflicts with what an installed package provides")
        << "Conflicts: corvane-pelvoro-test-virtual"
        << "vendor"
        << "own"
        << "root" << true << false << 8
        << "conflicts with the installed corvane-pelvoro-test-neighbour (it provides corvane-pelvoro-test-virtual)"
        << Before;
    QTest::newRow("Breaks an installed package")
        << "Breaks: corvane-pelvoro-test-neighbour (<< 2.0)"
        << "vendor"
        << "own"
        << "root" << true << false << 8 << "breaks the installed corvane-pelvoro-test-neighbour 1.0" << Before;
    QTest::newRow("checked only") << none << "vendor"
                                  << "own"
                                  << "till" << false << false << 0 << "corvane-pelvoro 9.9.9" << Before;
    QTest::newRow("a new dependency, from the refreshed package lists")
        << "Depends: corvane-pelvoro-test-dep (>= 1.0)"
        << "vendor"
        << "own"
        << "root" << true << false << 0 << Installed
        << QStringList{"corvane-pelvoro 9.9.9", "corvane-pelvoro-test-dep 1.0", "corvane-pelvoro-test-neighbour 1.0"};
    QTest::newRow("Breaks only versions older than the installed one")
        << "Breaks: corvane-pelvoro-test-neighbour (<< 1.0)"
        << "vendor"
        << "own"
        << "root" << true << false << 0 << Installed << Updated;
    QTest::newRow("would upgrade an installed package")
        << "Depends: corvane-pelvoro-test-neighbour (>= 2.0)"
        << "vendor"
        << "own"
        << "root" << true << false << 8 << "would also change the installed corvane-pelvoro-test-neighbour" << Before;
    QTest::newRow("a dependency no package source has")
        << "Depends: corvane-pelvoro-test-missing"
        << "vendor"
        << "own"
        << "root" << true << false << 6
        << "needs what the package sources of this station do not offer: corvane-pelvoro-test-missing" << Before;
}

// Builds or reuses the row's update, copies it into a fresh folder, and gives its path in the
// row's way. Without a station it runs the helper's checks directly; otherwise it installs as root
// on a new station and checks the exit code, the message, the installed packages, leftovers and
// every read.
void tst_DebianPackage::checkUpdateHelper()
{
    QFETCH(QString, fields);
    QFETCH(QString, made);
    QFETCH(QString, given);
    QFETCH(QString, caller);
    QFETCH(bool, install);
    QFETCH(bool, anywhere);
    QFETCH(int, exitCode);
    QFETCH(QString, says);
    QFETCH(QStringList, after);
    // With no station possible, rows that need root are skipped and the rest run as the current
    // user.
    const QString unavailable = TUpdateStation::unavailable();
    if (!unavailable.isEmpty() && !anywhere)
        QSKIP(qPrintable(unavailable));
    // The keys are made once and kept for every later row of all four groups, since making them is
    // slow.
    if (!m_station) {
        m_station = std::make_unique<TUpdateStation>();
        QVERIFY2(m_station->error().isEmpty(), qPrintable(m_station->error()));
    }
    TUpdateStation &keys = *m_station;
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The caller finds its file below the folder, and nothing else in it.
    QVERIFY(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                                  QFileDevice::ExeGroup | QFileDevice::ExeOther));

    // The update, made once for each way of making it.
    QString &madeUpdate = m_updates[made + QLatin1Char('|') + fields];
    if (madeUpdate.isEmpty()) {
        const QString update = m_dir.filePath(QStringLiteral("update-%1.deb").arg(m_updates.size()));
        // A plain text file stands for something that is not a package at all.
        if (made == QLatin1String("text")) {
            QFile text(update);
            QVERIFY(text.open(QIODevice::WriteOnly));
            text.write("Corvane Pelvoro sandbox test package. It installs nothing.\n");
        } else if (made == QLatin1String("built")) {
            QVERIFY(QFile::copy(m_package, update));
            QVERIFY(keys.sign(update));
        } else {
            // An update built with the row's fields, signed unless it is "unsigned", and for
            // "changed" altered after signing so its signature no longer matches.
            QVERIFY(keys.build(update, fields));
            if (made != QLatin1String("unsigned"))
                QVERIFY(keys.sign(update, made == QLatin1String("stranger") ? TUpdateStation::TSigner::Stranger
                                                                            : TUpdateStation::TSigner::Vendor));
            if (made == QLatin1String("changed"))
                QVERIFY(keys.changeAfterSigning(update));
        }
        madeUpdate = update;
    }
    // Every row works on its own copy, so the ownership and mode changes below never touch the
    // cached update.
    QString deb = dir.filePath(QStringLiteral("real/update.deb"));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("real"))));
    QVERIFY(QFile::setPermissions(dir.filePath(QStringLiteral("real")),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                      QFileDevice::ExeGroup | QFileDevice::ExeOther));
    QVERIFY(QFile::copy(madeUpdate, deb));
    // The helper is told the caller through PKEXEC_UID below: 0 for root, or the station's till
    // user.
    const int callerId = caller == QLatin1String("till") ? TUpdateStation::tillUserId() : 0;
    if (given == QLatin1String("own") && callerId != 0) {
        // The till user owns the file with mode 0600, so the update is readable by that caller but
        // not by others. Only the till's "own" rows take this branch; root's "own" file stays as
        // copied.
        QVERIFY(::chown(QFile::encodeName(deb).constData(), uid_t(callerId), gid_t(-1)) == 0);
        QVERIFY(QFile::setPermissions(deb, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    } else if (given == QLatin1String("root-only")) {
        // Mode 0600 while still owned by the user running the test, so the till caller cannot read
        // it.
        QVERIFY(QFile::setPermissions(deb, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    } else if (given == QLatin1String("shadow")) {
        deb = QStringLiteral("/etc/shadow");
    } else if (given == QLatin1String("linked folder")) {
        // The path goes through a symbolic link to the real folder, so it is not the file's own
        // path even though the file is readable.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("real")), dir.filePath(QStringLiteral("linked"))));
        deb = dir.filePath(QStringLiteral("linked/update.deb"));
    } else if (given == QLatin1String("link")) {
        QVERIFY(QFile::link(deb, dir.filePath(QStringLiteral("update.deb"))));
        deb = dir.filePath(QStringLiteral("update.deb"));
    } else if (given == QLatin1String("missing")) {
        deb = dir.filePath(QStringLiteral("none.deb"));
    } else if (given == QLatin1String("relative")) {
        deb = QStringLiteral("update.deb");
    }
    // The helper is the one the package ships, run from the unpacked tree.
    const QString helper = path(AppDir + "/install-update");
    QStringList arguments;
    // Rows that only check, and every row run without a station, pass --check so nothing is
    // installed.
    if (!install || !unavailable.isEmpty())
        arguments << QStringLiteral("--check");
    arguments << deb;

    if (!unavailable.isEmpty()) {
        // Without root: the checks only, as the user who runs the test, on this computer's keys.
        const TRun check = run(helper, arguments);
        // The message is checked before the exit code, so a failure shows the helper's whole
        // output.
        QVERIFY2(check.output.contains(says), qPrintable(check.output));
        QCOMPARE(check.exitCode, exitCode);
        return;
    }

    // As root through pkexec, on a station of the test's own: the terminal 1.0.0 and a neighbour that provides a
    // virtual package; its only package source offers a new dependency and a newer neighbour.
    if (m_installed.isEmpty()) {
        const QString base = m_dir.filePath(QStringLiteral("terminal-1.0.0.deb"));
        const QString neighbour = m_dir.filePath(QStringLiteral("neighbour-1.0.deb"));
        const QString dependency = m_dir.filePath(QStringLiteral("dep-1.0.deb"));
        const QString newerNeighbour = m_dir.filePath(QStringLiteral("neighbour-2.0.deb"));
        QVERIFY(keys.build(base, QStringLiteral("Version: 1.0.0")));
        // The neighbour provides a virtual package, which the Conflicts row on that virtual name
        // relies on.
        QVERIFY(keys.build(neighbour, QStringLiteral("Package: corvane-pelvoro-test-neighbour\nVersion: 1.0\n"
                                                     "Provides: corvane-pelvoro-test-virtual")));
        QVERIFY(keys.build(dependency, QStringLiteral("Package: corvane-pelvoro-test-dep\nVersion: 1.0")));
        // Offering neighbour 2.0 lets a Depends on neighbour >= 2.0 be satisfiable, which makes
        // the helper's refusal to upgrade it testable.
        QVERIFY(keys.build(newerNeighbour, QStringLiteral("Package: corvane-pelvoro-test-neighbour\nVersion: 2.0\n"
                                                          "Provides: corvane-pelvoro-test-virtual")));
        m_installed = {base, neighbour};
        m_offered = {dependency, newerNeighbour};
    }
    QString temporary;
    const QString station = keys.station(m_installed, m_offered, &temporary);
    QVERIFY(!station.isEmpty());
    // TMPDIR points the helper at the folder whose contents are reported as leftBehind, and
    // PKEXEC_UID sets the caller as pkexec would.
    const TStationRun ran =
        keys.run(station, {QStringLiteral("TMPDIR=") + temporary, QStringLiteral("PKEXEC_UID=%1").arg(callerId)},
                 QStringList{helper} + arguments);
    // Exit code 125 is rejected on its own, with the run's output, before it can be compared with
    // the row's code.
    QVERIFY2(ran.exitCode != 125, qPrintable(ran.output));
    QVERIFY2(ran.output.contains(says), qPrintable(ran.output));
    QCOMPARE(ran.exitCode, exitCode);
    // Installed as the row says, or nothing changed.
    QCOMPARE(ran.installed, after);
    // Nothing stays behind, and whatever the checks read, nobody else could read meanwhile.
    QVERIFY2(ran.leftBehind.isEmpty(), qPrintable(ran.leftBehind.join(QLatin1Char(' '))));
    // Exit codes 2 and 3 come from rows that stop at path checks. Every other outcome must have
    // passed the package to debsig-verify, from a root-owned 0700 folder holding a root-owned 0600
    // file.
    if (exitCode == 0 || exitCode >= 4)
        QVERIFY2(ran.reads.contains(QStringLiteral("debsig-verify 700 root 600 root")),
                 qPrintable(ran.reads.join('|')));
    // Every read of any tool must use a root-only folder and file of that kind, so nobody else
    // could read or swap the file during the checks.
    for (const QString &read : ran.reads)
        QVERIFY2(read.endsWith(QLatin1String(" 700 root 600 root")), qPrintable(read));
    // Nothing of an unsigned package was looked at but its signature.
    if (exitCode == 7)
        QVERIFY2(ran.reads == QStringList{QStringLiteral("debsig-verify 700 root 600 root")},
                 qPrintable(ran.reads.join('|')));
}

// pkcheck's code 2 with the authentication message means the rule did not grant the action and
// polkit fell back to the action's defaults.
void tst_DebianPackage::updateRuleOnlyAtTheTill_data()
{
    QTest::addColumn<QString>("group");   // the group the user is in, besides its own
    QTest::addColumn<QString>("session"); // its process's login session (polkit-sandbox): till, remote, background
    QTest::addColumn<int>("exitCode");    // pkcheck's: 0 authorized, 2 only with an administrator's password
    // Anywhere but at the till, the rule does not answer, and the action's defaults ask for an administrator.
    QTest::newRow("a member of the group at the till") << "corvane-pelvoro"
                                                       << "till" << 0;
    QTest::newRow("a member of the group over ssh") << "corvane-pelvoro"
                                                    << "remote" << 2;
    QTest::newRow("a member of the group, its session in the background") << "corvane-pelvoro"
                                                                          << "background" << 2;
    QTest::newRow("a member of the group, in no session") << "corvane-pelvoro"
                                                          << "none" << 2;
    QTest::newRow("a user outside the group at the till") << ""
                                                          << "till" << 2;
}

// Needs root and the polkit daemon, pkcheck and dbus-daemon. It copies only the package's rule and
// action into a folder for polkit-sandbox, then asks as "nobody" in the row's group and session,
// expecting pkcheck's code.
void tst_DebianPackage::updateRuleOnlyAtTheTill()
{
    QFETCH(QString, group);
    QFETCH(QString, session);
    QFETCH(int, exitCode);
    if (::geteuid() != 0)
        QSKIP("polkit of the test's own needs root");
    for (const char *needed : {"/usr/lib/polkit-1/polkitd", "/usr/bin/pkcheck", "/usr/bin/dbus-daemon"})
        if (!QFileInfo(QString::fromLatin1(needed)).isExecutable())
            QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QLatin1String(needed))));
    // The package's own rule and action, and no other.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("rules.d"))));
    QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("actions"))));
    QVERIFY(QFile::copy(path(QStringLiteral("usr/share/polkit-1/rules.d/50-corvane-pelvoro.rules")),
                        dir.filePath(QStringLiteral("rules.d/50-corvane-pelvoro.rules"))));
    QVERIFY(QFile::copy(path(QStringLiteral("usr/share/polkit-1/actions/com.corvane.pelvoro.install-update.policy")),
                        dir.filePath(QStringLiteral("actions/com.corvane.pelvoro.install-update.policy"))));
    // The arguments are the rules folder, the action's id, the user, the extra group (empty for
    // none) and the kind of session.
    const QStringList arguments{dir.path(), QStringLiteral("com.corvane.pelvoro.install-update"),
                                QStringLiteral("nobody"), group, session};
    const TRun asked = run(SourceTreePath(QStringLiteral("tests/package/polkit-sandbox")), arguments);
    // Exit code 125 with "no cgroup hierarchy" means the sandbox cannot be set up on this
    // computer, so the row is skipped. Any other 125 fails.
    if (asked.exitCode == 125 && asked.output.contains(QStringLiteral("no cgroup hierarchy")))
        QSKIP(qPrintable(asked.output));
    QVERIFY2(asked.exitCode != 125, qPrintable(asked.output));
    // For a refusal the output must also show the authentication request, so exit code 2 from some
    // other failure does not pass.
    if (exitCode != 0)
        QVERIFY2(asked.output.contains(QStringLiteral("Authorization requires authentication")),
                 qPrintable(asked.output));
    QCOMPARE(asked.exitCode, exitCode);
}

// Starts the unpacked program through its launcher with a fresh home, so no settings exist. It
// waits for the database settings form to be logged, ends the program with SIGTERM, and checks the
// exit status and the log's format and contents.
void tst_DebianPackage::startsOffscreenAsFarAsTheDatabaseSettings()
{
    // A new station: no settings at all, so the program asks for its database; its log goes to the state folder.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    // The runtime folder is owner-only like a real XDG runtime folder.
    QVERIFY(QDir().mkpath(home.filePath(QStringLiteral("run"))));
    QFile::setPermissions(home.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // HOME and every XDG folder point into the temporary home, so no settings, data or state of
    // the user running the test are read or written.
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_STATE_HOME"), home.filePath(QStringLiteral("state")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // Turns on the debug category that logs "window shown", the line this test waits for.
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("pelvoro.app.windows.debug=true"));
    // Variables inherited from the test's own environment are removed so they do not change where
    // the program logs or where it looks for report templates.
    env.remove(QStringLiteral("JOURNAL_STREAM"));
    env.remove(QStringLiteral("PELVORO_REPORTS_DIR"));
    QProcess terminal;
    terminal.setProcessEnvironment(env);
    terminal.setProcessChannelMode(QProcess::MergedChannels);
    terminal.setWorkingDirectory(home.path());
    // Started through usr/bin's launcher, not the program itself, so the launcher's relative path
    // to the program is exercised.
    terminal.start(path(QStringLiteral("usr/bin/corvane-pelvoro")), {});
    QVERIFY2(terminal.waitForStarted(10000), qPrintable(terminal.errorString()));

    const QString log = home.filePath(QStringLiteral("state/corvane-pelvoro/terminal.log"));
    const QString shown = QStringLiteral("debug pelvoro.app.windows: window shown: TDatabaseConnectionSettingsForm");
    QElapsedTimer waited;
    waited.start();
    // Polls every 200 ms for up to 90 s. It stops early once the line appears or the program ends.
    while (!readText(log).contains(shown) && terminal.state() == QProcess::Running && waited.elapsed() < 90000)
        terminal.waitForFinished(200);
    const QString text = readText(log);
    // Whether the program was still running is noted before it is stopped. Otherwise a program
    // that ended on its own could not be told apart from one ended by the test.
    const bool running = terminal.state() == QProcess::Running;
    // As a stop of the kiosk's service ends it: SIGTERM, and the program closes as at Exit, with status 0.
    terminal.terminate();
    const bool ended = terminal.waitForFinished(30000);
    // A program that ignores SIGTERM for 30 s is killed, so no process outlives the test.
    if (!ended)
        terminal.kill();
    terminal.waitForFinished(5000);
    const QString output = QString::fromLocal8Bit(terminal.readAll());
    // The verdicts come after the program has been stopped, so a failing check never returns while
    // it still runs.
    QVERIFY2(running, qPrintable(QStringLiteral("the program ended:\n") + output + text));
    QVERIFY2(text.contains(shown), qPrintable(text + output));
    // A normal exit with status 0 is required, as for the cashier's Exit.
    QVERIFY2(ended && terminal.exitStatus() == QProcess::NormalExit && terminal.exitCode() == 0,
             qPrintable(readText(log) + output));
    QVERIFY2(readText(log).contains(
                 QStringLiteral("info pelvoro.app.startup: the terminal stopped at the system's request (SIGTERM)")),
             qPrintable(readText(log)));
    // Each line of the log with its date-time, level and category; the program found beside the launcher's link.
    const QRegularExpression line(
        QStringLiteral(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d\d:\d\d (debug|info|warning|critical) \S+: )"));
    // Lines beginning with four spaces continue the previous entry and are exempt from the format
    // check.
    for (const QString &entry : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!entry.startsWith(QLatin1String("    ")))
            QVERIFY2(line.match(entry).hasMatch(), qPrintable(entry));
    QVERIFY2(text.contains(QStringLiteral("info pelvoro.app.startup: Corvane Pelvoro " PELVORO_VERSION " starts")),
             qPrintable(text));
    // The path after " from " must be the canonical path of the unpacked program folder, with
    // links resolved, showing that the launcher ran the program shipped beside it.
    QVERIFY2(text.contains(QStringLiteral(" from ") + QFileInfo(path(AppDir)).canonicalFilePath()), qPrintable(text));
    // The settings file was made owner-only for the password it will hold.
    QVERIFY(!text.contains(QStringLiteral("cannot be made owner-only")));
}

// Generates main(), which creates the test object and runs every slot in declaration order.
QTEST_MAIN(tst_DebianPackage)
#include "tst_debianpackage.moc"
