// The program's own modules that are globals (the data module, the receipt printing module, the on-screen keyboard)
// are read only by the start-up and its wiring in src/app, which hand every screen what it needs, and by their own
// units; anywhere else a use would hide a missing seam from the tests.
#include "support/SourceTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

struct TProgramGlobal {
    QString name;
    QStringList ownUnits; // the files under src/ that define it
};

const QList<TProgramGlobal> &programGlobals()
{
    static const QList<TProgramGlobal> globals = {
        {QStringLiteral("DataModule1"), {QStringLiteral("data/DataUnit1.h"), QStringLiteral("data/DataUnit1.cpp")}},
        {QStringLiteral("ReceiptPrintingDataModule"),
         {QStringLiteral("printing/ReceiptPrintingDataModule.h"),
          QStringLiteral("printing/ReceiptPrintingDataModule.cpp")}},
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

} // namespace

class tst_ProgramGlobals : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void uses_data();
    void uses();
    void sourceTree();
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
    QTest::newRow("a controller printing on the receipt module")
        << "screens/Y.cpp"
        << "#include \"printing/ReceiptPrintingDataModule.h\"\n"
           "    return ReceiptPrintingDataModule->PrintCustomerReceipt(id, rpsThermal, rpCustomerCheck);\n"
        << QStringList{"screens/Y.cpp:2: ReceiptPrintingDataModule"};
    QTest::newRow("a form opening the program's keyboard")
        << "backofficeforms/Z.cpp"
        << "    if (TouchKeyboard1)\n        TouchKeyboard1->PopupFor(edit);\n"
        << QStringList{"backofficeforms/Z.cpp:1: TouchKeyboard1", "backofficeforms/Z.cpp:2: TouchKeyboard1"};
    QTest::newRow("the classes and their makers")
        << "screens/Y.cpp"
        << "TDataModule1 &dm;\nTReceiptPrintingDataModule module(scope);\nCreateTouchKeyboard1();\n"
        << QStringList();
    QTest::newRow("the wiring") << "app/TerminalWiring.cpp"
                                << "ReceiptPrintingDataModule = context.adopt(module);\nDataModule1->Scope();\n"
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

void tst_ProgramGlobals::sourceTree()
{
    const QDir src(SourceTreeRoot() + QStringLiteral("/src"));
    QVERIFY(src.exists(QStringLiteral("data/DataUnit1.cpp")));
    QStringList found;
    int files = 0;
    QDirIterator it(src.path(), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        found << misplacedUses(src.relativeFilePath(path), QString::fromUtf8(file.readAll()));
        ++files;
    }
    QVERIFY(files > 50);
    QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));
}

QTEST_GUILESS_MAIN(tst_ProgramGlobals)
#include "tst_programglobals.moc"
