// The program's own modules that are globals (the data module, the on-screen keyboard) are read only by the start-up
// and its wiring in src/app, which hand every screen what it needs, and by their own units; anywhere else a use would
// hide a missing seam from the tests. The data module's class itself is taken only by the wiring, its own folder and
// the few units that change the data module rather than read a copy of it. Printing has no global at all: the print
// spooler, the output sink and the printing modules are objects of the terminal's services, handed to those who
// print; the few static parts of printing left are listed with their reasons.
#include "support/SourceTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>
#include <algorithm>

namespace {

struct TProgramGlobal {
    QString name;
    QStringList ownUnits; // the files under src/ that define it
};

const QList<TProgramGlobal> &programGlobals()
{
    static const QList<TProgramGlobal> globals = {
        {QStringLiteral("DataModule1"), {QStringLiteral("data/DataUnit1.h"), QStringLiteral("data/DataUnit1.cpp")}},
        {QStringLiteral("TouchKeyboard1"),
         {QStringLiteral("controls/UPosTouchKeyboard.h"), QStringLiteral("controls/UPosTouchKeyboard.cpp")}},
    };
    return globals;
}

// The uses of the globals in one file of src/ (`path` relative to src/) where they may not be, as "path:line: name".
// The names count as words (TDataModule1 is the class, not the global); include lines name files, not globals.
QStringList misplacedUses(const QString &path, const QString &text)
{
    if (path.startsWith(QLatin1String("app/")))
        return {};
    QStringList found;
    const QStringList lines = text.split(u'\n');
    for (const TProgramGlobal &global : programGlobals()) {
        if (global.ownUnits.contains(path))
            continue;
        const QRegularExpression word(QStringLiteral("\\b%1\\b").arg(global.name));
        static const QRegularExpression include(QStringLiteral("^\\s*#\\s*include\\b"));
        for (int i = 0; i < lines.size(); ++i) {
            if (include.match(lines.at(i)).hasMatch())
                continue;
            if (word.match(lines.at(i)).hasMatch())
                found << QStringLiteral("%1:%2: %3").arg(path).arg(i + 1).arg(global.name);
        }
    }
    return found;
}

// The units besides src/app and src/data that take the data module itself (a path under src/ without its extension),
// each with its reason. Everything else takes the terminal scope and the ports the wiring builds from the data module.
struct TDataModuleUser {
    QString unit;
    QString reason;
};

const QList<TDataModuleUser> &dataModuleUsers()
{
    static const QList<TDataModuleUser> users = {
        {QStringLiteral("login/LoginState"),
         QStringLiteral("writes a login (the user, the name and the roles) into the data module; the login forms get "
                        "it as their commit")},
        {QStringLiteral("login/SessionController"),
         QStringLiteral("the main window's session: logs the user out of the data module and asks it for the network, "
                        "the back office and the login method")},
        {QStringLiteral("login/RolesUnit"), QStringLiteral("the role check of the user the data module holds")},
        {QStringLiteral("settings/DatabaseConnectionController"),
         QStringLiteral("tries new database values on the data module's own connection and stores them once it "
                        "connects")},
        {QStringLiteral("settings/StationDiscovery"),
         QStringLiteral("where the LAN searches may look, from the data module's settings file")},
        {QStringLiteral("settingsforms/DatabaseConnectionSettingsUnit"),
         QStringLiteral("the database settings form over that controller")},
        {QStringLiteral("settingsforms/CheckApiStatusUnit"),
         QStringLiteral("stores the local API's address in the data module and reconfigures its client")},
        {QStringLiteral("settingsforms/SyncAssetsUnit"),
         QStringLiteral("downloads with the \"Database Local\" values the data module connected with")},
    };
    return users;
}

// The lines of one file of src/ (`path` relative to src/) outside src/app and src/data that name the data module's
// class or include its header, as "path:line".
QStringList dataModuleMentions(const QString &path, const QString &text)
{
    if (path.startsWith(QLatin1String("app/")) || path.startsWith(QLatin1String("data/")))
        return {};
    static const QRegularExpression mention(
        QStringLiteral("\\bTDataModule1\\b|^\\s*#\\s*include\\s*\"data/DataUnit1\\.h\""));
    QStringList found;
    const QStringList lines = text.split(u'\n');
    for (int i = 0; i < lines.size(); ++i) {
        if (mention.match(lines.at(i)).hasMatch())
            found << QStringLiteral("%1:%2").arg(path).arg(i + 1);
    }
    return found;
}

// The ways printing was once reached process-wide, gone for good: a paper goes to the print spooler the wiring hands
// the one who prints, so a test gives it a spooler of its own and nothing prints behind its back.
const QStringList &goneEntryPoints()
{
    static const QStringList names = {
        QStringLiteral("ReceiptPrintingDataModule"),        // the receipt module is the services' object
        QStringLiteral("AccountantCopyPrintingDataModule"), // so is the accountant-copy module
        QStringLiteral("KitchenPrintingDataModule"),        // and the kitchen module, no longer made by its first chit
        QStringLiteral("installSink"),                      // the output sink is the spooler's, not the process's
        QStringLiteral("installedSink"),
        QStringLiteral("TScopedReportOutputSink"),
        QStringLiteral("setDefaultScopeProvider"), // the modules take their scope when they are made
        QStringLiteral("setKitchenChitPort"),      // the engine prints nothing: the commands hand the chit over
    };
    return names;
}

// The uses of the gone entry points in a file of src/, tools/ or bench/, as "path:line: name".
QStringList goneEntryPointUses(const QString &path, const QString &text)
{
    QStringList found;
    const QStringList lines = text.split(u'\n');
    for (const QString &name : goneEntryPoints()) {
        const QRegularExpression word(QStringLiteral("\\b%1\\b").arg(name));
        for (int i = 0; i < lines.size(); ++i) {
            // A header of the same name is the services' object's own, not the gone global.
            if (!lines.at(i).trimmed().startsWith(QLatin1String("#include")) && word.match(lines.at(i)).hasMatch())
                found << QStringLiteral("%1:%2: %3").arg(path).arg(i + 1).arg(name);
        }
    }
    return found;
}

// The static parts of printing that are left, each in the one file that declares it, with its reason: settings and
// folders read by who prints, no printer and no paper.
struct TPrintStatic {
    QString declaration; // as it stands in the header
    QString file;        // relative to src/
    QString reason;
};

const QList<TPrintStatic> &printStaticsLeft()
{
    static const QList<TPrintStatic> left = {
        {QStringLiteral("QString read();"), QStringLiteral("printdialogs/StationA4Printer.h"),
         QStringLiteral("the station's A4 printer is a station setting, which the print dialog reads and writes")},
        {QStringLiteral("QString Folder();"), QStringLiteral("reporting/ReportTemplates.h"),
         QStringLiteral("where the report templates ship beside the program; tests point it at a copy")},
        {QStringLiteral("static bool BetweenActions();"), QStringLiteral("printdialogs/PrintOutcomePresenter.h"),
         QStringLiteral("the terminal's rule of when the screen is free, read from Qt's own state; a presenter takes "
                        "another when given one")},
    };
    return left;
}

// The unit a file belongs to: its path without the extension.
QString unitOf(const QString &path)
{
    return path.left(path.lastIndexOf(u'.'));
}

} // namespace

class tst_ProgramGlobals : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void uses_data();
    void uses();
    void dataModuleMentions_data();
    void dataModuleMentions();
    void sourceTree();
    void goneEntryPoints_data();
    void goneEntryPoints();
    void printingHasNoGlobals();
};

void tst_ProgramGlobals::uses_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("a form falling back on the data module")
        << "loginforms/X.cpp"
        << "#include \"data/DataUnit1.h\"\n\nX::X(TDataModule1 *dm) : m_dm(dm ? dm : DataModule1) {}\n"
        << QStringList{"loginforms/X.cpp:3: DataModule1"};
    QTest::newRow("a controller reaching the keyboard") << "screens/Y.cpp"
                                                        << "#include \"controls/UPosTouchKeyboard.h\"\n"
                                                           "    TouchKeyboard1->PopupFor(edit);\n"
                                                        << QStringList{"screens/Y.cpp:2: TouchKeyboard1"};
    QTest::newRow("a form opening the program's keyboard")
        << "backofficeforms/Z.cpp"
        << "    if (TouchKeyboard1)\n        TouchKeyboard1->PopupFor(edit);\n"
        << QStringList{"backofficeforms/Z.cpp:1: TouchKeyboard1", "backofficeforms/Z.cpp:2: TouchKeyboard1"};
    QTest::newRow("the classes and their makers")
        << "screens/Y.cpp"
        << "TDataModule1 &dm;\nTReceiptPrintingDataModule module(scope);\nCreateTouchKeyboard1();\n"
        << QStringList();
    QTest::newRow("the wiring") << "app/TerminalWiring.cpp"
                                << "TouchKeyboard1 = context.adopt(keyboard);\nDataModule1->Scope();\n"
                                << QStringList();
    QTest::newRow("its own unit") << "data/DataUnit1.cpp"
                                  << "TDataModule1 *DataModule1 = nullptr;\n"
                                  << QStringList();
    QTest::newRow("another's unit") << "data/DataUnit1.cpp"
                                    << "TouchKeyboard1->Close();\n"
                                    << QStringList{"data/DataUnit1.cpp:1: TouchKeyboard1"};
}

void tst_ProgramGlobals::uses()
{
    QFETCH(QString, path);
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    QCOMPARE(misplacedUses(path, text), found);
}

void tst_ProgramGlobals::dataModuleMentions_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("a form's factory on the data module")
        << "backofficeforms/X.h"
        << "class TDataModule1;\n\nclass X : public QDialog\n{\n"
           "    static std::unique_ptr<X> create(TDataModule1 &dm);\n"
        << QStringList{"backofficeforms/X.h:1", "backofficeforms/X.h:5"};
    QTest::newRow("its header") << "screens/Y.cpp"
                                << "#include \"core/TerminalScope.h\"\n#  include \"data/DataUnit1.h\"\n"
                                << QStringList{"screens/Y.cpp:2"};
    QTest::newRow("the scope and the data folder's other units")
        << "screens/Y.cpp"
        << "#include \"data/DataUtilsUnit.h\"\nY::Y(TTerminalScope scope) : m_scope(scope) {}\n"
           "TDataModuleOptions options; // the data module hands it the scope\n"
        << QStringList();
    QTest::newRow("the wiring") << "app/MainCommands.cpp"
                                << "TBackOfficeScope backOfficeScope(const TDataModule1 &dm);\n"
                                << QStringList();
    QTest::newRow("its own folder") << "data/LastKnownSettingsUnit.cpp"
                                    << "#include \"data/DataUnit1.h\"\n"
                                    << QStringList();
}

void tst_ProgramGlobals::dataModuleMentions()
{
    QFETCH(QString, path);
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    QCOMPARE(::dataModuleMentions(path, text), found);
}

void tst_ProgramGlobals::sourceTree()
{
    const QDir src(SourceTreeRoot() + QStringLiteral("/src"));
    QVERIFY(src.exists(QStringLiteral("data/DataUnit1.cpp")));
    QStringList found;
    QSet<QString> usersSeen;
    int files = 0;
    QDirIterator it(src.path(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        const QString relative = src.relativeFilePath(path);
        const QString text = QString::fromUtf8(file.readAll());
        found << misplacedUses(relative, text);
        const QStringList mentions = ::dataModuleMentions(relative, text);
        const bool allowed = std::any_of(dataModuleUsers().cbegin(), dataModuleUsers().cend(),
                                         [&](const TDataModuleUser &u) { return u.unit == unitOf(relative); });
        if (allowed && !mentions.isEmpty())
            usersSeen.insert(unitOf(relative));
        else
            for (const QString &m : mentions)
                found << m + QStringLiteral(": TDataModule1 (take the terminal scope and the wiring's ports)");
        ++files;
    }
    QVERIFY(files > 50);
    // A unit that no longer needs the data module itself comes off the list.
    for (const TDataModuleUser &user : dataModuleUsers()) {
        if (!usersSeen.contains(user.unit))
            found << QStringLiteral("%1 no longer takes the data module (%2)").arg(user.unit, user.reason);
    }
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

void tst_ProgramGlobals::goneEntryPoints_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("found");
    QTest::newRow("a chit printed on the kitchen module of the process")
        << "    KitchenPrintingDataModule->PrintKitchenOrder(info);\n"
        << QStringList{"x.cpp:1: KitchenPrintingDataModule"};
    QTest::newRow("the output sink of the process")
        << "TReportOutputService::installSink(sink);\nTScopedReportOutputSink scoped(sink);\n"
        << QStringList{"x.cpp:1: installSink", "x.cpp:2: TScopedReportOutputSink"};
    QTest::newRow("the classes and the services")
        << "TKitchenPrintingDataModule kitchen(scope);\nservices->kitchen();\n"
        << QStringList();
}

void tst_ProgramGlobals::goneEntryPoints()
{
    QFETCH(QString, text);
    QFETCH(QStringList, found);
    QCOMPARE(goneEntryPointUses(QStringLiteral("x.cpp"), text), found);
}

void tst_ProgramGlobals::printingHasNoGlobals()
{
    QStringList found;
    for (const char *folder : {"src", "tools", "bench"}) {
        const QDir root(SourceTreeRoot() + u'/' + QLatin1String(folder));
        QDirIterator it(root.path(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile file(path);
            QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
            found << goneEntryPointUses(QLatin1String(folder) + u'/' + root.relativeFilePath(path),
                                        QString::fromUtf8(file.readAll()));
        }
    }
    // What is left is still there, where it is said to be; one that goes comes off the list.
    const QDir src(SourceTreeRoot() + QStringLiteral("/src"));
    for (const TPrintStatic &left : printStaticsLeft()) {
        QFile file(src.filePath(left.file));
        if (!file.open(QIODevice::ReadOnly) || !QString::fromUtf8(file.readAll()).contains(left.declaration))
            found << QStringLiteral("%1 no longer declares %2 (%3)").arg(left.file, left.declaration, left.reason);
    }
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

QTEST_GUILESS_MAIN(tst_ProgramGlobals)
#include "tst_programglobals.moc"
