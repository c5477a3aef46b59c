// The layers of src/: every #include of every folder, and every library a folder's CMakeLists links, goes
// only to the folder itself or to a layer below it, in the order docs/architecture.md writes out.
#include "support/SourceTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

// The layers as one line of docs/architecture.md writes them: "`core` < `api`, `controls` < `data` < ...". Folders
// separated by commas share a layer and may not use each other.
class TLayerOrder
{
public:
    static TLayerOrder parse(const QString &line, QString *error)
    {
        TLayerOrder order;
        const QStringList layers = line.split(u'<');
        for (int rank = 0; rank < layers.size(); ++rank) {
            for (const QString &entry : layers.at(rank).split(u',')) {
                QString folder = entry.trimmed();
                if (folder.size() < 3 || !folder.startsWith(u'`') || !folder.endsWith(u'`')) {
                    *error = QStringLiteral("\"%1\" is not a `folder`").arg(entry.trimmed());
                    return {};
                }
                folder = folder.mid(1, folder.size() - 2);
                if (order.m_rank.contains(folder)) {
                    *error = QStringLiteral("`%1` is named twice").arg(folder);
                    return {};
                }
                order.m_rank.insert(folder, rank);
            }
        }
        error->clear();
        return order;
    }

    bool isEmpty() const { return m_rank.isEmpty(); }
    bool contains(const QString &folder) const { return m_rank.contains(folder); }
    QStringList folders() const { return m_rank.keys(); }

    // Why `folder` may not use `used`, or nothing when it may.
    QString refusal(const QString &folder, const QString &used) const
    {
        if (used == folder)
            return {};
        if (!m_rank.contains(used))
            return QStringLiteral("\"%1\" is not a layer").arg(used);
        if (!m_rank.contains(folder))
            return QStringLiteral("\"%1\" is not a layer").arg(folder);
        const int from = m_rank.value(folder);
        const int to = m_rank.value(used);
        if (to == from)
            return QStringLiteral("%1 and %2 are one layer").arg(folder, used);
        if (to > from)
            return QStringLiteral("%1 is above %2").arg(used, folder);
        return {};
    }

private:
    QHash<QString, int> m_rank;
};

// The includes of one file that go against the order, as "file:line: include (why)". A quoted include
// whose first path part names a folder of src/ counts; local ("tst_x.moc", "Routes.h") and system
// includes do not.
QStringList includeViolations(const TLayerOrder &order, const QString &folder, const QString &fileName,
                              const QString &text)
{
    static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*"([^"/]+)/[^"]*")"));
    QStringList found;
    const QStringList lines = text.split(u'\n');
    bool inComment = false;
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (inComment) {
            const qsizetype end = line.indexOf(QLatin1String("*/"));
            if (end < 0)
                continue;
            line = line.mid(end + 2);
            inComment = false;
        }
        const qsizetype start = line.indexOf(QLatin1String("/*"));
        if (start >= 0 && line.indexOf(QLatin1String("*/"), start) < 0) {
            inComment = true;
            line = line.left(start);
        }
        const QRegularExpressionMatch m = include.match(line);
        if (!m.hasMatch())
            continue;
        const QString why = order.refusal(folder, m.captured(1));
        if (!why.isEmpty())
            found << QStringLiteral("%1:%2: %3 (%4)").arg(fileName).arg(i + 1).arg(line.trimmed(), why);
    }
    return found;
}

// The libraries of ours that a folder's CMakeLists links ("pelvoro_core" gives "core").
QStringList linkedLayers(const QString &cmakeText)
{
    static const QRegularExpression library(QStringLiteral(R"(\bpelvoro_library\s*\(\s*\w+([^)]*)\))"));
    static const QRegularExpression dependency(QStringLiteral(R"(\bpelvoro_(\w+))"));
    QStringList layers;
    for (auto call = library.globalMatch(cmakeText); call.hasNext();) {
        const QString arguments = call.next().captured(1);
        for (auto dep = dependency.globalMatch(arguments); dep.hasNext();)
            layers << dep.next().captured(1);
    }
    return layers;
}

QString readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QString sourceDir()
{
    return SourceTreeRoot();
}

const QString ExampleOrder = QStringLiteral("`core` < `api`, `controls` < `data` < `orders`, `login` < `app`");

} // namespace

class tst_IncludeOrder : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void orderLine_data();
    void orderLine();
    void includes_data();
    void includes();
    void linkedLibraries_data();
    void linkedLibraries();
    void sourceTreeFollowsTheReadme();

private:
    TLayerOrder readmeOrder();
};

TLayerOrder tst_IncludeOrder::readmeOrder()
{
    const QStringList lines = readText(sourceDir() + QStringLiteral("/docs/architecture.md")).split(u'\n');
    const auto it = std::find_if(lines.cbegin(), lines.cend(),
                                 [](const QString &l) { return l.trimmed().startsWith(QLatin1String("`core` <")); });
    if (it == lines.cend())
        return {};
    QString error;
    const TLayerOrder order = TLayerOrder::parse(*it, &error);
    if (!error.isEmpty())
        qWarning("the layer line of docs/architecture.md: %s", qPrintable(error));
    return order;
}

void tst_IncludeOrder::orderLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("error");
    QTest::newRow("layers") << ExampleOrder << "";
    QTest::newRow("one layer") << "`core`"
                               << "";
    QTest::newRow("folder without backticks") << "`core` < api"
                                              << "\"api\" is not a `folder`";
    QTest::newRow("empty layer") << "`core` < < `app`"
                                 << "\"\" is not a `folder`";
    QTest::newRow("folder twice") << "`core` < `api` < `core`"
                                  << "`core` is named twice";
}

void tst_IncludeOrder::orderLine()
{
    QFETCH(QString, line);
    QFETCH(QString, error);
    QString why;
    const TLayerOrder order = TLayerOrder::parse(line, &why);
    QCOMPARE(why, error);
    QCOMPARE(order.isEmpty(), !error.isEmpty());
}

void tst_IncludeOrder::includes_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("violations");
    QTest::newRow("own folder") << "orders"
                                << "#include \"orders/OrderJson.h\"\n"
                                << QStringList();
    QTest::newRow("a layer below") << "orders"
                                   << "#include \"core/Money.h\"\n"
                                   << QStringList();
    QTest::newRow("two layers below") << "app"
                                      << "#include \"api/ApiHttp.h\"\n"
                                      << QStringList();
    QTest::newRow("system and local includes") << "core"
                                               << "#include <QString>\n#include \"tst_x.moc\"\n"
                                                  "#include \"Routes.h\"\n"
                                               << QStringList();
    QTest::newRow("commented out") << "core"
                                   << "// #include \"app/MainUnit.h\"\n/*\n#include \"data/X.h\"\n*/\n"
                                   << QStringList();
    QTest::newRow("a layer above") << "data"
                                   << "#include \"core/Money.h\"\n#include \"orders/OrderJson.h\"\n"
                                   << QStringList{"x.cpp:2: #include \"orders/OrderJson.h\" (orders is above data)"};
    QTest::newRow("the lowest layer reaching up")
        << "core"
        << "#include \"app/MainUnit.h\"\n"
        << QStringList{"x.cpp:1: #include \"app/MainUnit.h\" (app is above core)"};
    QTest::newRow("same layer") << "api"
                                << "  #  include \"controls/UTouchCheckbox.h\"\n"
                                << QStringList{"x.cpp:1: #  include \"controls/UTouchCheckbox.h\" (api and controls "
                                               "are one layer)"};
    QTest::newRow("not a layer") << "data"
                                 << "#include \"support/TestDatabase.h\"\n"
                                 << QStringList{"x.cpp:1: #include \"support/TestDatabase.h\" (\"support\" is not a "
                                                "layer)"};
    QTest::newRow("folder not in the order") << "reports"
                                             << "#include \"core/Money.h\"\n"
                                             << QStringList{"x.cpp:1: #include \"core/Money.h\" (\"reports\" is not a "
                                                            "layer)"};
}

void tst_IncludeOrder::includes()
{
    QFETCH(QString, folder);
    QFETCH(QString, text);
    QFETCH(QStringList, violations);
    QString error;
    const TLayerOrder order = TLayerOrder::parse(ExampleOrder, &error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    QCOMPARE(includeViolations(order, folder, QStringLiteral("x.cpp"), text), violations);
}

void tst_IncludeOrder::linkedLibraries_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("cmake");
    QTest::addColumn<QStringList>("refused");
    QTest::newRow("below") << "data"
                           << "pelvoro_library(data PUBLIC pelvoro_core pelvoro_api PRIVATE Qt6::Network)"
                           << QStringList();
    QTest::newRow("older form") << "orders"
                                << "pelvoro_library(orders DEPS pelvoro_core)" << QStringList();
    QTest::newRow("above") << "data"
                           << "pelvoro_library(data PUBLIC pelvoro_core\n    PRIVATE pelvoro_orders)"
                           << QStringList{"orders"};
    QTest::newRow("same layer") << "login"
                                << "pelvoro_library(login PUBLIC pelvoro_orders)" << QStringList{"orders"};
}

void tst_IncludeOrder::linkedLibraries()
{
    QFETCH(QString, folder);
    QFETCH(QString, cmake);
    QFETCH(QStringList, refused);
    QString error;
    const TLayerOrder order = TLayerOrder::parse(ExampleOrder, &error);
    QStringList found;
    for (const QString &layer : linkedLayers(cmake)) {
        if (!order.refusal(folder, layer).isEmpty())
            found << layer;
    }
    QCOMPARE(found, refused);
}

void tst_IncludeOrder::sourceTreeFollowsTheReadme()
{
    const TLayerOrder order = readmeOrder();
    QVERIFY2(!order.isEmpty(), "docs/architecture.md has no line \"`core` < ...\" with the layers");

    const QDir src(sourceDir() + QStringLiteral("/src"));
    const QStringList folders = src.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QVERIFY(folders.contains(QStringLiteral("core")));
    QStringList violations;
    int files = 0;
    for (const QString &folder : folders) {
        if (!order.contains(folder))
            violations << QStringLiteral("src/%1 has no place in the layers of docs/architecture.md").arg(folder);
        QDirIterator it(src.filePath(folder), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            violations << includeViolations(order, folder, src.relativeFilePath(path), readText(path));
            ++files;
        }
        for (const QString &layer : linkedLayers(readText(src.filePath(folder + QStringLiteral("/CMakeLists.txt"))))) {
            const QString why = order.refusal(folder, layer);
            if (!why.isEmpty())
                violations << QStringLiteral("src/%1/CMakeLists.txt links pelvoro_%2 (%3)").arg(folder, layer, why);
        }
    }
    for (const QString &layer : order.folders()) {
        if (!folders.contains(layer))
            violations << QStringLiteral("docs/architecture.md names `%1`, which src/ does not have").arg(layer);
    }
    QVERIFY(files > 50);
    QVERIFY2(violations.isEmpty(), qPrintable(violations.join(u'\n')));
}

QTEST_GUILESS_MAIN(tst_IncludeOrder)
#include "tst_includeorder.moc"
