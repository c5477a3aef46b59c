// The terminal's log: the line a support engineer reads (date-time, level, category), the journal's form, the file
// rotated by size in an owner-only folder, where that folder is, and that the guide's table of logging categories is
// the program's: every category in it, and no other.
#include "core/TerminalLog.h"
#include "support/SourceTree.h"

#include <QDirIterator>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <cstdio>
#include <sys/stat.h>

// A category used only by these tests; the expected log lines and the filter rules below name it.
Q_LOGGING_CATEGORY(lcLogTest, "pelvoro.test.log")

namespace {

// The prefix every line in the log file must carry: date, time to the millisecond, UTC offset as
// ±hh:mm, one of the five level words, and a category without blanks, followed by ": ".
const QRegularExpression FileLine(QStringLiteral(
    R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} [+-]\d\d:\d\d (debug|info|warning|critical|fatal) \S+: )"));

// Reads a file as UTF-8 and splits it at newlines, dropping empty pieces, so the final newline
// adds no empty line. A file that cannot be opened gives an empty list, which the callers' size
// and isEmpty checks then report as a failure.
QStringList linesOf(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

class tst_TerminalLog : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void fileLine_data();
    void fileLine();
    void journalLine_data();
    void journalLine();
    void rotatesBySize();
    void debugLinesOnlyWhenAsked();
    void folder_data();
    void folder();
    void journalDetected_data();
    void journalDetected();
    void everyCategoryDocumented();
};

// Removes the log installed by a test, so that later tests do not write into the previous test's
// temporary folder, which is gone by then.
void tst_TerminalLog::cleanup()
{
    TerminalLog::uninstall();
}

void tst_TerminalLog::fileLine_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("offsetSeconds");
    QTest::addColumn<QString>("expected");
    // An offset of 3 * 3600 = 10800 seconds is printed as +03:00.
    QTest::newRow("warning, east of UTC") << int(QtWarningMsg) << "the download failed" << 3 * 3600
                                          << "2025-03-14 20:38:01.007 +03:00 warning pelvoro.app.update: the download "
                                             "failed\n";
    QTest::newRow("info, UTC") << int(QtInfoMsg) << "started" << 0
                               << "2025-03-14 20:38:01.007 +00:00 info pelvoro.app.update: started\n";
    // -(5 * 3600 + 1800) = -19800 seconds is printed as -05:30, so the offset's minutes are kept
    // along with its hours.
    QTest::newRow("critical, half an hour west") << int(QtCriticalMsg) << "no database" << -(5 * 3600 + 1800)
                                                 << "2025-03-14 20:38:01.007 -05:30 critical pelvoro.app.update: no "
                                                    "database\n";
    QTest::newRow("debug") << int(QtDebugMsg) << "x" << 0
                           << "2025-03-14 20:38:01.007 +00:00 debug pelvoro.app.update: x\n";
    // A reply quoted over several lines stays one entry to the eye: its other lines are indented.
    QTest::newRow("several lines") << int(QtFatalMsg) << "first\nsecond" << 0
                                   << "2025-03-14 20:38:01.007 +00:00 fatal pelvoro.app.update: first\n    second\n";
}

void tst_TerminalLog::fileLine()
{
    QFETCH(int, type);
    QFETCH(QString, message);
    QFETCH(int, offsetSeconds);
    QFETCH(QString, expected);
    // A fixed time in a fixed offset; millisecond 7 shows as ".007", so the milliseconds are
    // padded to three digits.
    const QDateTime when(QDate(2025, 3, 14), QTime(20, 38, 1, 7), Qt::OffsetFromUTC, offsetSeconds);
    // formatLine takes the time as an argument, which makes its output fully predictable.
    QCOMPARE(TerminalLog::formatLine(QtMsgType(type), "pelvoro.app.update", message, when), expected);
}

void tst_TerminalLog::journalLine_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("expected");
    // A journal line starts with its syslog priority in angle brackets and has no time stamp:
    // debug 7, info 6, warning 4, critical 3, fatal 2, as the rows show.
    QTest::newRow("debug") << int(QtDebugMsg) << "m"
                           << "<7>debug pelvoro.data: m\n";
    QTest::newRow("info") << int(QtInfoMsg) << "m"
                          << "<6>info pelvoro.data: m\n";
    QTest::newRow("warning") << int(QtWarningMsg) << "m"
                             << "<4>warning pelvoro.data: m\n";
    QTest::newRow("critical") << int(QtCriticalMsg) << "m"
                              << "<3>critical pelvoro.data: m\n";
    QTest::newRow("fatal") << int(QtFatalMsg) << "m"
                           << "<2>fatal pelvoro.data: m\n";
    // The journal makes an entry of each line: each keeps the message's level.
    QTest::newRow("several lines") << int(QtWarningMsg) << "a\nb"
                                   << "<4>warning pelvoro.data: a\n<4>    b\n";
}

void tst_TerminalLog::journalLine()
{
    QFETCH(int, type);
    QFETCH(QString, message);
    QFETCH(QString, expected);
    QCOMPARE(TerminalLog::formatJournalLine(QtMsgType(type), "pelvoro.data", message), expected);
}

void tst_TerminalLog::rotatesBySize()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A folder two levels deep that does not exist yet, so install has to create it.
    const QString folder = dir.filePath(QStringLiteral("state/corvane-pelvoro"));
    TerminalLog::TOptions options;
    options.folder = folder;
    // Files roll over past 1000 bytes; keep = 2 leaves terminal.log plus .1 and .2.
    options.maxBytes = 1000;
    options.keep = 2;
    // Without the copy to standard error, only the file receives the lines.
    options.alsoStandardError = false;
    // install returns the path of the file now being written: terminal.log inside the folder.
    const QString file = TerminalLog::install(options);
    QCOMPARE(file, folder + QStringLiteral("/terminal.log"));
    QCOMPARE(TerminalLog::currentFile(), file);
    // Lines of about 100 bytes: 55 of them fill five files of 1000 bytes and half a sixth; three files stay.
    for (int i = 0; i < 55; ++i)
        qCWarning(lcLogTest, "line %03d %s", i, QByteArray(40, 'x').constData());

    QStringList all;
    // Read oldest first (.2, .1, then the current file), so "all" ends up in the order the lines
    // were written.
    for (const QString &name : {QStringLiteral(".2"), QStringLiteral(".1"), QString()}) {
        const QString path = file + name;
        QVERIFY2(QFile::exists(path), qPrintable(path));
        // A file may pass maxBytes by up to one line of about 100 bytes, hence 1100.
        QVERIFY(QFileInfo(path).size() <= 1100);
        // Masking with 0xF077 drops Qt's "User" bits, which depend on who runs the test, and keeps
        // the owner, group and other bits; only owner read and write may be set.
        QCOMPARE(QFile::permissions(path) & 0xF077, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QStringList lines = linesOf(path);
        QVERIFY(!lines.isEmpty());
        for (const QString &line : lines) {
            QVERIFY2(FileLine.match(line).hasMatch(), qPrintable(line));
            QVERIFY2(line.contains(QStringLiteral(" warning pelvoro.test.log: line ")), qPrintable(line));
        }
        all += lines;
    }
    // A .3 file would mean more than keep old files were left.
    QVERIFY(!QFile::exists(file + QStringLiteral(".3")));
    // Oldest first across the files, none lost between them, and the newest line last.
    for (int i = 1; i < all.size(); ++i)
        QCOMPARE(all.at(i).section(QStringLiteral("line "), 1).left(3).toInt(),
                 all.at(i - 1).section(QStringLiteral("line "), 1).left(3).toInt() + 1);
    // The newest line, number 54 of 0 to 54, is last, so nothing was lost at the end.
    QVERIFY(all.last().contains(QStringLiteral("line 054")));
    // The folder gives its owner read, write and execute, and nobody else anything.
    QCOMPARE(QFile::permissions(folder) & 0xF077,
             QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // A second start appends to the same file.
    TerminalLog::uninstall();
    // The line count is taken after the first install's lines are written and before the second
    // start.
    const int before = linesOf(file).size();
    TerminalLog::install(options);
    qCInfo(lcLogTest, "again");
    // Exactly one more line: the second install appended to the file instead of starting it over.
    QCOMPARE(linesOf(file).size(), before + 1);
}

void tst_TerminalLog::debugLinesOnlyWhenAsked()
{
    QTemporaryDir dir;
    TerminalLog::TOptions options;
    options.folder = dir.path();
    options.alsoStandardError = false;
    const QString file = TerminalLog::install(options);
    // Written before any rule turns this category's debug output on, so it must not reach the
    // file.
    qCDebug(lcLogTest, "hidden");
    qCInfo(lcLogTest, "shown");
    // Turns debug on for the test category both by a wildcard rule and by its exact name.
    QLoggingCategory::setFilterRules(QStringLiteral("pelvoro.test.*.debug=true\npelvoro.test.log.debug=true"));
    qCDebug(lcLogTest, "asked for");
    const QStringList lines = linesOf(file);
    // Two lines only: "hidden" never reached the file.
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines.at(0).endsWith(QStringLiteral(" info pelvoro.test.log: shown")));
    QVERIFY(lines.at(1).endsWith(QStringLiteral(" debug pelvoro.test.log: asked for")));
}

void tst_TerminalLog::folder_data()
{
    QTest::addColumn<QByteArray>("stateHome");
    QTest::addColumn<QString>("expected"); // "~" is the home folder
    // An absolute XDG_STATE_HOME is used as given, with the program's folder name appended.
    QTest::newRow("XDG_STATE_HOME") << QByteArray("/var/tmp/state") << "/var/tmp/state/corvane-pelvoro";
    // When the variable is unset, the folder falls back to .local/state under the home folder.
    QTest::newRow("not set") << QByteArray() << "~/.local/state/corvane-pelvoro";
    // A relative value is to be ignored, as the XDG rules say.
    QTest::newRow("relative") << QByteArray("state") << "~/.local/state/corvane-pelvoro";
}

void tst_TerminalLog::folder()
{
    QFETCH(QByteArray, stateHome);
    QFETCH(QString, expected);
    // The variable is saved and put back after the call, so later tests see the environment as it
    // was. "had" tells unset apart from set but empty, which qgetenv alone cannot do.
    const QByteArray saved = qgetenv("XDG_STATE_HOME");
    const bool had = qEnvironmentVariableIsSet("XDG_STATE_HOME");
    // An empty data value stands for "unset".
    if (stateHome.isEmpty())
        qunsetenv("XDG_STATE_HOME");
    else
        qputenv("XDG_STATE_HOME", stateHome);
    // Read while the test's value is in place, before the environment is restored.
    const QString folder = TerminalLog::defaultFolder();
    if (had)
        qputenv("XDG_STATE_HOME", saved);
    else
        qunsetenv("XDG_STATE_HOME");
    // The data writes the home folder as "~"; it is replaced with the real path before comparing.
    expected.replace(QLatin1Char('~'), QDir::homePath());
    QCOMPARE(folder, expected);
}

void tst_TerminalLog::journalDetected_data()
{
    struct stat st {
    };
    // fstat on standard error's descriptor gives its device and inode numbers.
    QVERIFY(::fstat(fileno(stderr), &st) == 0);
    // JOURNAL_STREAM holds "device:inode" in decimal; this value is built from the test's own
    // standard error, so it matches.
    const QByteArray mine = QByteArray::number(qulonglong(st.st_dev)) + ':' + QByteArray::number(qulonglong(st.st_ino));
    QTest::addColumn<QByteArray>("stream");
    QTest::addColumn<bool>("journal");
    QTest::newRow("standard error is the stream") << mine << true;
    // Started under systemd, but standard error was sent elsewhere (a file, a pipe): not the journal.
    QTest::newRow("another stream") << QByteArray::number(qulonglong(st.st_dev)) + ':' +
                                           QByteArray::number(qulonglong(st.st_ino) + 1)
                                    << false;
    // Unset, and a value that is not two numbers, both mean standard error is not the journal.
    QTest::newRow("not set") << QByteArray() << false;
    QTest::newRow("not two numbers") << QByteArray("journal") << false;
}

void tst_TerminalLog::journalDetected()
{
    QFETCH(QByteArray, stream);
    QFETCH(bool, journal);
    // Saved and restored in the same way as XDG_STATE_HOME in folder().
    const QByteArray saved = qgetenv("JOURNAL_STREAM");
    const bool had = qEnvironmentVariableIsSet("JOURNAL_STREAM");
    if (stream.isEmpty())
        qunsetenv("JOURNAL_STREAM");
    else
        qputenv("JOURNAL_STREAM", stream);
    // The direct check and the default options are both read while the test's value is set, so
    // defaultOptions().journal has to follow the same detection.
    const bool detected = TerminalLog::standardErrorIsJournal();
    const bool options = TerminalLog::defaultOptions().journal;
    if (had)
        qputenv("JOURNAL_STREAM", saved);
    else
        qunsetenv("JOURNAL_STREAM");
    QCOMPARE(detected, journal);
    QCOMPARE(options, journal);
}

void tst_TerminalLog::everyCategoryDocumented()
{
    QFile doc(SourceTreePath(QStringLiteral("docs/deployment.md")));
    QVERIFY(doc.open(QIODevice::ReadOnly | QIODevice::Text));
    const QString text = QString::fromUtf8(doc.readAll());
    // Captures the quoted name from every Q_LOGGING_CATEGORY(identifier, "name") declaration.
    const QRegularExpression declared(QStringLiteral(R"(Q_LOGGING_CATEGORY\(\s*\w+\s*,\s*"([^"]+)\")"));
    QSet<QString> categories;
    // Scans only .cpp and .h files under src, recursively, so this file's test category is not
    // counted.
    QDirIterator it(SourceTreePath(QStringLiteral("src")), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                    QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile source(it.next());
        QVERIFY(source.open(QIODevice::ReadOnly | QIODevice::Text));
        for (const QRegularExpressionMatch &m : declared.globalMatch(QString::fromUtf8(source.readAll())))
            categories.insert(m.captured(1));
    }
    // More than one category must be found; an empty set would let both checks pass without
    // testing anything.
    QVERIFY(categories.size() > 1);
    QStringList missing;
    // A category counts as documented if it appears in backquotes anywhere in the guide.
    for (const QString &category : std::as_const(categories))
        if (!text.contains(QLatin1Char('`') + category + QLatin1Char('`')))
            missing << category;
    // Sorted so the failure message lists the missing names in a fixed order.
    missing.sort();
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not in docs/deployment.md: ") + missing.join(u' ')));
    // Nor does the table name one the program no longer has: a switch that turns nothing on misleads.
    QStringList stale;
    // Table rows whose first cell is a backquoted name starting with "pelvoro."; the multiline
    // option lets ^ match at the start of each line.
    const QRegularExpression row(QStringLiteral(R"(^\| `(pelvoro\.[^`]+)` \|)"), QRegularExpression::MultilineOption);
    for (const QRegularExpressionMatch &m : row.globalMatch(text))
        if (!categories.contains(m.captured(1)))
            stale << m.captured(1);
    QVERIFY2(stale.isEmpty(), qPrintable(QStringLiteral("in docs/deployment.md only: ") + stale.join(u' ')));
}

// The tests run under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(tst_TerminalLog)
#include "tst_terminallog.moc"
