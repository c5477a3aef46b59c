// The station's settings are declared once. Their list in docs/configuration.md and the sample settings file of a new
// station are made from the declarations and kept equal to them; no code of src/ or tools/ reads or writes the
// settings file past the tree, or spells a setting's key or name outside its declaration.
#include "core/RegistrySettingsUnit.h"
#include "core/SettingKeys.h"
#include "support/SourceTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The generated list sits between these two markers in the docs. Each marker includes its line end
// and is found verbatim, so its text must not change on either side.
const QString DocsFile = QStringLiteral("docs/configuration.md");
const QString SampleFile = QStringLiteral("docs/station-settings.sample.ini");
const QString ListBegins = QStringLiteral("<!-- the settings' list: made from src/core/SettingKeys.cpp -->\n");
const QString ListEnds = QStringLiteral("<!-- end of the settings' list -->\n");
// Set to 1, the test writes the list and the sample afresh from the declarations instead of failing on them.
const char *const RewriteVariable = "PELVORO_WRITE_SETTINGS_DOCS";

// Gives the wording for a type in both the docs and the sample file; an empty string comes only
// from a value outside the enumerators.
QString typeText(TSettingType type)
{
    switch (type) {
    case TSettingType::Text:
        return QStringLiteral("text");
    case TSettingType::Secret:
        return QStringLiteral("secret text");
    case TSettingType::YesNo:
        return QStringLiteral("\"Yes\" or not");
    case TSettingType::Flag:
        return QStringLiteral("1 or 0");
    case TSettingType::Number:
        return QStringLiteral("whole number");
    case TSettingType::WebAddress:
        return QStringLiteral("web address");
    }
    return {};
}

// As the docs give it (`markdown`: values as code), or as plain text.
QString defaultText(const TSettingKey &key, bool markdown = true)
{
    // A hand-written DefaultShown wins; declarations() ensures a key never has both it and
    // Default. Plain text drops its backticks.
    if (key.DefaultShown) {
        QString shown = QString::fromUtf8(key.DefaultShown);
        return markdown ? shown : shown.remove(u'`');
    }
    // An empty Default reads "none", so a secret's built-in value is never written out.
    if (!*key.Default)
        return QStringLiteral("none");
    if (key.Type == TSettingType::Secret)
        return QStringLiteral("built in");
    // For example, a flag defaulting to 0 reads "`0`" in the docs and "0" in the sample.
    return QString(markdown ? QStringLiteral("`%1`") : QStringLiteral("%1")).arg(QString::fromUtf8(key.Default));
}

// The docs' list of every setting, one row a setting.
QString docsList()
{
    // Starts and ends with the markers, so the result compares directly with the slice cut from
    // the docs.
    QString text = ListBegins;
    text += QStringLiteral("| key | value | type | default | meaning |\n|---|---|---|---|---|\n");
    for (const TSettingKey &key : SettingKeys::all()) {
        const QString group = SettingKeys::groupName(key.Group);
        // Root keys show "(root)" and other groups are quoted. A "|" in the meaning becomes "\|"
        // so it cannot split the table's cells.
        text += QStringLiteral("| %1 | `%2` | %3 | %4 | %5 |\n")
                    .arg(group.isEmpty() ? QStringLiteral("(root)") : QStringLiteral("\"%1\"").arg(group),
                         QString::fromUtf8(key.Name), typeText(key.Type), defaultText(key),
                         QString::fromUtf8(key.Meaning).replace(u'|', QStringLiteral("\\|")));
    }
    return text + ListEnds;
}

// A key as the settings file spells it below ROOT's section: blanks as "%20", a subkey's values after a backslash.
QString iniName(const TSettingKey &key)
{
    const QString group = SettingKeys::groupName(key.Group);
    const QString name = QString::fromUtf8(key.Name);
    // For example, "This Station Printer" in group "Local Printer" becomes
    // "Local%20Printer\This%20Station%20Printer".
    return QString(group.isEmpty() ? name : group + u'\\' + name).replace(u' ', QStringLiteral("%20"));
}

// The sample file of a new station: every setting, commented out, with its default where it has one.
QString sampleFile()
{
    QString text = QStringLiteral(
        "; The settings of a new station. Copy this file to ~/.config/Kelvadre Solutions/Corvane RMS.ini under the\n"
        "; station's user, make it readable by that user only (chmod 600: it will hold the database password), remove\n"
        "; the \";\" before each value the station sets and fill it in. A value left out takes its default.\n"
        "; docs/configuration.md says more; this file is made from the settings' declarations "
        "(src/core/SettingKeys.cpp).\n"
        "\n[Vantrel%20Edition]\n");
    // Starts empty so the first key always opens a heading. A heading is written whenever the
    // group changes, so a group whose keys are not adjacent in all() gets more than one.
    std::optional<TSettingGroup> group;
    for (const TSettingKey &key : SettingKeys::all()) {
        if (group != key.Group) {
            group = key.Group;
            const QString name = SettingKeys::groupName(key.Group);
            text += QStringLiteral("\n; ---- %1\n").arg(name.isEmpty() ? QStringLiteral("ROOT") : name);
        }
        // Secrets and keys without a default get an empty value after "=", so the sample reveals
        // no built-in secret.
        const bool shownValue = *key.Default && key.Type != TSettingType::Secret;
        // Each key gives a comment line ("; " with a blank) and an assignment with ";" directly
        // before the key. sampleFileOfANewStation removes only the second kind.
        text += QStringLiteral("; %1 (%2; default: %3): %4\n;%5=%6\n")
                    .arg(QString::fromUtf8(key.Name), typeText(key.Type), defaultText(key, false),
                         QString::fromUtf8(key.Meaning).remove(u'`'), iniName(key),
                         shownValue ? QString::fromUtf8(key.Default) : QString());
    }
    return text;
}

QString readSourceFile(const QString &relative)
{
    QFile f(SourceTreePath(relative));
    // Returns an empty string when the file cannot be opened; the docs test fails on that.
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool writeSourceFile(const QString &relative, const QString &text)
{
    QFile f(SourceTreePath(relative));
    // Truncates first, and succeeds only when every byte of the UTF-8 text is written.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(text.toUtf8()) == text.toUtf8().size();
}

// ---- The source scan

// A C++ source split into its code (comments and string literals blanked) and its string literals, each with its
// line.
struct TSourceParts {
    // Has the same line breaks as the source, so a line index in code is the source line.
    QString code;
    // Holds the text of each double-quoted or raw literal, paired with the line it begins on.
    QList<QPair<int, QString>> literals;
};

TSourceParts splitSource(const QString &text)
{
    TSourceParts parts;
    parts.code.reserve(text.size());
    // Counts source lines; keep advances it on every newline it copies.
    int line = 1;
    qsizetype i = 0;
    const auto keep = [&](QChar c) {
        parts.code += c;
        if (c == u'\n')
            ++line;
    };
    while (i < text.size()) {
        const QChar c = text.at(i);
        // Stops at the newline without consuming it, so the next pass keeps that line break.
        if (c == u'/' && text.mid(i, 2) == QLatin1String("//")) {
            while (i < text.size() && text.at(i) != u'\n')
                ++i;
        } else if (c == u'/' && text.mid(i, 2) == QLatin1String("/*")) {
            // A block comment's newlines are kept to preserve line numbers; an unterminated one
            // runs to the end of the text.
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            const qsizetype stop = end < 0 ? text.size() : end + 2;
            for (; i < stop; ++i) {
                if (text.at(i) == u'\n')
                    keep(u'\n');
            }
        } else if (c == u'R' && text.mid(i, 2) == QLatin1String("R\"") &&
                   (i == 0 || !(text.at(i - 1).isLetterOrNumber() || text.at(i - 1) == u'_'))) {
            const qsizetype open = text.indexOf(u'(', i + 2);
            // Built from the delimiter between R" and "(": with delimiter x, the literal closes at
            // )x".
            const QString closing = u')' + text.mid(i + 2, open - i - 2) + u'"';
            const qsizetype end = text.indexOf(closing, open);
            const int startLine = line;
            const QString literal = text.mid(open + 1, end - open - 1);
            parts.literals.append({startLine, literal});
            for (QChar ch : literal) {
                if (ch == u'\n')
                    keep(u'\n');
            }
            // Leaves an empty pair of quotes in code, so the literal's words never reach the
            // QSettings scan.
            parts.code += QStringLiteral("\"\"");
            i = end + closing.size();
        } else if (c == u'"' || c == u'\'') {
            QString literal;
            ++i;
            // Ends at the matching quote or at the line end; a character literal is blanked but
            // not collected.
            while (i < text.size() && text.at(i) != c && text.at(i) != u'\n') {
                if (text.at(i) == u'\\' && i + 1 < text.size()) {
                    // An escaped quote is stored bare, so the literal of "a \"quoted\" b" reads a
                    // "quoted" b; other escapes keep both characters.
                    literal += text.at(i + 1) == u'"' ? QStringLiteral("\"") : text.mid(i, 2);
                    i += 2;
                    continue;
                }
                literal += text.at(i++);
            }
            // Steps past the closing quote.
            ++i;
            if (c == u'"')
                parts.literals.append({line, literal});
            parts.code += QStringLiteral("\"\"");
        } else {
            keep(c);
            ++i;
        }
    }
    return parts;
}

// Declared names that are also the back office's, the database's or a connection's words (a tenant id, a JSON member,
// a header): only their keys' paths count as spelling the setting.
const QSet<QString> &sharedWords()
{
    static const QSet<QString> words{
        QStringLiteral("Customer_ID"),    QStringLiteral("Restaurant_ID"),
        QStringLiteral("Outlet_ID"),      QStringLiteral("Restaurant_Name_PL"),
        QStringLiteral("Outlet_Name_PL"), QStringLiteral("License_Code"),
        QStringLiteral("Device_Token"),   QStringLiteral("Notifications_Language"),
        QStringLiteral("Source"),         QStringLiteral("Catalog"),
        QStringLiteral("UserName"),       QStringLiteral("Password"),
    };
    return words;
}

// Where a file (path relative to the source tree) reads or writes the settings file past the tree, or spells a
// setting's key or name outside its declaration, as "path:line: what".
QStringList settingsSpelledOutside(const QString &path, const QString &text)
{
    // These files declare or read the settings, so they are not scanned at all.
    static const QStringList ownUnits{QStringLiteral("src/core/SettingKeys.cpp"),
                                      QStringLiteral("src/core/RegistrySettingsUnit.h"),
                                      QStringLiteral("src/core/RegistrySettingsUnit.cpp")};
    if (ownUnits.contains(path))
        return {};
    const TSourceParts parts = splitSource(text);
    QStringList found;
    // The word boundaries keep a name such as TSettingsTree from matching.
    static const QRegularExpression rawSettings(QStringLiteral("\\bQSettings\\b"));
    const QStringList codeLines = parts.code.split(u'\n');
    for (int i = 0; i < codeLines.size(); ++i) {
        // Lines starting with "#" are skipped, so including the header is not reported; comments
        // are already blanked out of code.
        if (rawSettings.match(codeLines.at(i)).hasMatch() && !codeLines.at(i).trimmed().startsWith(u'#'))
            found << QStringLiteral("%1:%2: QSettings").arg(path).arg(i + 1);
    }
    QSet<QString> groups;
    QStringList paths;
    QSet<QString> names;
    // Non-root groups and the full paths of their keys are collected. Root keys are reported only
    // by their bare names, and shared words are never matched by name.
    for (const TSettingKey &key : SettingKeys::all()) {
        const QString group = SettingKeys::groupName(key.Group);
        if (!group.isEmpty()) {
            groups << group;
            paths << SettingKeys::path(key.Id);
        }
        if (!sharedWords().contains(QString::fromUtf8(key.Name)))
            names << QString::fromUtf8(key.Name);
    }
    // A literal counts when it equals a group or a name, or contains a full path anywhere, as a
    // message might. It is reported once, under the last path it contains.
    for (const auto &[line, literal] : parts.literals) {
        QString what;
        if (groups.contains(literal) || names.contains(literal))
            what = literal;
        for (const QString &p : std::as_const(paths)) {
            if (literal.contains(p))
                what = p;
        }
        if (!what.isEmpty())
            found << QStringLiteral("%1:%2: \"%3\"").arg(path).arg(line).arg(what);
    }
    return found;
}

} // namespace

class tst_SettingKeys : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void declarations();
    void notSetText();
    void docsListTheDeclarations();
    void sampleFileOfANewStation();
    void spelledOutside_data();
    void spelledOutside();
    void sourceTree();
};

// Each setting once, every value a place of its own in the file, every row saying what it is; a number's default is a
// number and a flag's is 0 or 1.
void tst_SettingKeys::declarations()
{
    // Paths are compared in lower case, so two declarations differing only in letter case are
    // caught.
    QSet<QString> paths;
    for (const TSettingKey &key : SettingKeys::all()) {
        const QString path = SettingKeys::path(key.Id);
        QVERIFY2(!QString::fromUtf8(key.Name).trimmed().isEmpty(), qPrintable(path));
        QVERIFY2(!paths.contains(path.toLower()), qPrintable(path + QStringLiteral(" is declared twice")));
        paths << path.toLower();
        // A meaning must be longer than ten characters and fit on one line, because it becomes one
        // table row and one comment line in the sample.
        QVERIFY2(QString::fromUtf8(key.Meaning).size() > 10, qPrintable(path));
        QVERIFY2(!QString::fromUtf8(key.Meaning).contains(u'\n'), qPrintable(path));
        QVERIFY2(!(*key.Default && key.DefaultShown), qPrintable(path + QStringLiteral(": two defaults")));
        // A number's default must parse as an int.
        if (key.Type == TSettingType::Number && *key.Default) {
            bool ok = false;
            QString::fromUtf8(key.Default).toInt(&ok);
            QVERIFY2(ok, qPrintable(path));
        }
        if (key.Type == TSettingType::Flag)
            QVERIFY2(QByteArray(key.Default) == "0" || QByteArray(key.Default) == "1", qPrintable(path));
    }
    QCOMPARE(SettingKeys::path(TSetting::This_Station_Printer), QStringLiteral("Local Printer/This Station Printer"));
    QCOMPARE(SettingKeys::path(TSetting::Training_Mode), QStringLiteral("Training_Mode"));
    // An id outside the declarations finds nothing.
    QCOMPARE(SettingKeys::find(static_cast<TSetting>(-1)), nullptr);
}

// A command whose address is not set says which setting to set, in the words the invoice pages have always used.
void tst_SettingKeys::notSetText()
{
    QCOMPARE(
        SettingKeys::notSetText(TSetting::Invoice_Pages_Url, QStringLiteral("the back office's invoice pages"),
                                QStringLiteral("the invoice cannot be opened")),
        QStringLiteral("The address of the back office's invoice pages is not set for this station, so the "
                       "invoice cannot be opened. Ask your administrator to set it (Web Pages/Invoice_Pages_Url)."));
}

// docs/configuration.md lists every declared setting, with its key, type, default and meaning, and nothing else.
void tst_SettingKeys::docsListTheDeclarations()
{
    QString docs = readSourceFile(DocsFile);
    QVERIFY(!docs.isEmpty());
    const qsizetype begins = docs.indexOf(ListBegins);
    const qsizetype ends = docs.indexOf(ListEnds);
    QVERIFY2(begins >= 0 && ends > begins, "docs/configuration.md has no list of the settings");
    // The slice includes both markers, so it compares directly with docsList().
    const QString listed = docs.mid(begins, ends + ListEnds.size() - begins);
    const QString declared = docsList();
    // Rewrites only when the list differs and the variable is exactly "1". Only the slice is
    // replaced, the rest of the docs is kept, and the test passes.
    if (listed != declared && qEnvironmentVariable(RewriteVariable) == QLatin1String("1")) {
        docs.replace(begins, listed.size(), declared);
        QVERIFY(writeSourceFile(DocsFile, docs));
        return;
    }
    // Lists missing and extra rows to point at the change. A change of order alone lists none, but
    // the comparison below still fails.
    const QStringList listedRows = listed.split(u'\n');
    const QStringList declaredRows = declared.split(u'\n');
    QStringList differences;
    for (const QString &row : declaredRows) {
        if (!listedRows.contains(row))
            differences << QStringLiteral("missing: ") + row;
    }
    for (const QString &row : listedRows) {
        if (!declaredRows.contains(row))
            differences << QStringLiteral("not declared: ") + row;
    }
    QVERIFY2(listed == declared,
             qPrintable(QStringLiteral("the settings' list in %1 differs from the declarations (%2=1 writes it "
                                       "afresh):\n%3")
                            .arg(DocsFile, QLatin1String(RewriteVariable), differences.join(u'\n'))));
}

// The sample file holds every declared setting, commented out, spelled as the tree reads it: with the ";" taken
// away, each reads as its default, and as shipped it sets nothing.
void tst_SettingKeys::sampleFileOfANewStation()
{
    const QString sample = readSourceFile(SampleFile);
    const QString declared = sampleFile();
    if (sample != declared && qEnvironmentVariable(RewriteVariable) == QLatin1String("1")) {
        QVERIFY(writeSourceFile(SampleFile, declared));
        return;
    }
    QVERIFY2(sample == declared, qPrintable(QStringLiteral("%1 differs from the declarations (%2=1 writes it afresh)")
                                                .arg(SampleFile, QLatin1String(RewriteVariable))));

    // Both versions of the sample are written into a temporary folder and read through the same
    // tree class that stations use.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const auto load = [&dir](const QString &name, const QString &text) {
        QFile f(dir.filePath(name));
        if (f.open(QIODevice::WriteOnly))
            f.write(text.toUtf8());
        return f.fileName();
    };
    const TSettingsTree shipped(load(QStringLiteral("shipped.ini"), sample));
    QString filledIn = sample;
    // Removes a ";" only when a non-blank follows it. The ";key=value" lines are uncommented,
    // while "; text" lines stay comments.
    filledIn.replace(QRegularExpression(QStringLiteral("^;(?=\\S)"), QRegularExpression::MultilineOption), QString());
    const TSettingsTree uncommented(load(QStringLiteral("uncommented.ini"), filledIn));
    for (const TSettingKey &key : SettingKeys::all()) {
        const QString path = SettingKeys::path(key.Id);
        QVERIFY2(!shipped.has(key.Id), qPrintable(path));
        QVERIFY2(uncommented.has(key.Id), qPrintable(path + QStringLiteral(" is not in the sample")));
        // Secrets are written without a value, so they read back empty.
        const QString expected = key.Type == TSettingType::Secret ? QString() : QString::fromUtf8(key.Default);
        QCOMPARE(uncommented.text(key.Id), expected);
    }
}

void tst_SettingKeys::spelledOutside_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("a name spelled again")
        << "src/data/DataUnit1.cpp"
        << "ThisStationPrinter = text(TSettingsTree::LocalPrinter, QStringLiteral(\"This Station Printer\"));\n"
        << QStringList{"src/data/DataUnit1.cpp:1: \"This Station Printer\""};
    QTest::newRow("the settings file read past the tree")
        << "src/api/ApiSettings.cpp"
        << "#include <QSettings>\nvoid f() {\n    QSettings s(file, QSettings::IniFormat);\n"
           "    e.Api_Max_Reply_MB = s.value(QStringLiteral(\"Api/Api_Max_Reply_MB\")).toInt();\n}\n"
        << QStringList{"src/api/ApiSettings.cpp:3: QSettings", "src/api/ApiSettings.cpp:4: \"Api/Api_Max_Reply_MB\""};
    // Group and name are separate literals, and each is reported.
    QTest::newRow("a key's name")
        << "src/settings/StationDiscovery.cpp"
        << "tree.stringValue(QStringLiteral(\"Discovery\"), QStringLiteral(\"Scan_Subnets\"));"
        << QStringList{"src/settings/StationDiscovery.cpp:1: \"Discovery\"",
                       "src/settings/StationDiscovery.cpp:1: \"Scan_Subnets\""};
    QTest::newRow("a message naming the setting")
        << "src/backoffice/X.h"
        << "const QString T = QStringLiteral(\"Ask your administrator to set it (Web Pages/Invoice_Pages_Url).\");"
        << QStringList{"src/backoffice/X.h:1: \"Web Pages/Invoice_Pages_Url\""};
    QTest::newRow("a tool preparing a station") << "tools/outlet-seed/OutletSeed.cpp"
                                                << "\n\n{TSettingsTree::Root, QLatin1String(\"Training_Mode\"), x},"
                                                << QStringList{"tools/outlet-seed/OutletSeed.cpp:3: \"Training_Mode\""};
    // Comments are blanked, TSetting::ComPort is not a literal, and Customer_ID and Device_Token
    // are shared words, so nothing is found.
    QTest::newRow("comments, declared ids and shared words")
        << "src/api/FetchPosUsers.cpp"
        << "// reads \"Api Local/Api_Local_Url\" and QSettings\n/* \"ComPort\"\n QSettings */\n"
           "tree.text(TSetting::ComPort);\nq.bindValue(\"Customer_ID\", id); json[\"Device_Token\"] = t;\n"
        << QStringList();
    QTest::newRow("raw strings and escapes")
        << "src/x/Y.cpp"
        << "const char *s = R\"(\n \"ComPort\" )\"; f(\"a \\\"quoted\\\" Use2LinesDisplay\");\n"
           "g(\"Use2LinesDisplay\");\n"
        << QStringList{"src/x/Y.cpp:3: \"Use2LinesDisplay\""};
    // Declaring files are exempt, even from the QSettings check.
    QTest::newRow("the declarations themselves") << "src/core/SettingKeys.cpp"
                                                 << "TSettingKey{.Name = \"ComPort\"}; QSettings;" << QStringList();
}

void tst_SettingKeys::spelledOutside()
{
    QFETCH(QString, path);
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    QCOMPARE(settingsSpelledOutside(path, text), found);
}

void tst_SettingKeys::sourceTree()
{
    const QDir root(SourceTreeRoot());
    // Checks that SourceTreeRoot() is this tree before scanning it.
    QVERIFY(root.exists(QStringLiteral("src/core/SettingKeys.cpp")));
    QStringList found;
    int files = 0;
    for (const QString &folder : {QStringLiteral("src"), QStringLiteral("tools")}) {
        QDirIterator it(root.filePath(folder), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            // Paths are made relative so they match ownUnits and read as paths in the report.
            found << settingsSpelledOutside(root.relativeFilePath(path), QString::fromUtf8(file.readAll()));
            ++files;
        }
    }
    // More than 100 files shows the walk reached the sources and not an empty folder.
    QVERIFY(files > 100);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

// Builds main() on a QCoreApplication; these tests need no GUI.
QTEST_GUILESS_MAIN(tst_SettingKeys)
#include "tst_settingkeys.moc"
