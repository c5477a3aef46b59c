// The layers of src/: every #include of every folder, and every library a folder's CMakeLists links, goes
// only to the folder itself or to a layer below it, in the order docs/architecture.md writes out; and only the
// libraries that line names as having widgets link or include any.
#include "support/SourceTree.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLibraryInfo>
#include <QRegularExpression>
#include <QSet>
#include <QtTest>

namespace {

// The layers as one line of docs/architecture.md writes them: "`core` < `api`, `controls` < `data` < ...". Folders
// separated by commas share a layer and may not use each other.
class TLayerOrder
{
public:
    // Gives each folder the index of the '<'-separated part it sits in, so a lower index means a
    // lower layer. On any malformed entry it writes the reason into *error and returns an empty
    // order. Callers therefore check the error or isEmpty and never receive a partial order. The
    // error pointer must not be null.
    static TLayerOrder parse(const QString &line, QString *error)
    {
        TLayerOrder order;
        // An empty line still yields one empty part, which then fails the backtick check below.
        const QStringList layers = line.split(u'<');
        for (int rank = 0; rank < layers.size(); ++rank) {
            for (const QString &entry : layers.at(rank).split(u',')) {
                QString folder = entry.trimmed();
                // At least one character must sit between the backticks. An empty part between two
                // '<' is refused, giving the message "\"\" is not a `folder`" that the "empty
                // layer" row expects.
                if (folder.size() < 3 || !folder.startsWith(u'`') || !folder.endsWith(u'`')) {
                    *error = QStringLiteral("\"%1\" is not a `folder`").arg(entry.trimmed());
                    return {};
                }
                folder = folder.mid(1, folder.size() - 2);
                // Without this check, a folder named twice would silently take the rank of its
                // later mention.
                if (order.m_rank.contains(folder)) {
                    *error = QStringLiteral("`%1` is named twice").arg(folder);
                    return {};
                }
                order.m_rank.insert(folder, rank);
            }
        }
        // Cleared on success, so a caller may pass a string that still holds an earlier message.
        error->clear();
        return order;
    }

    bool isEmpty() const { return m_rank.isEmpty(); }
    bool contains(const QString &folder) const { return m_rank.contains(folder); }
    // Returns false when either folder is unknown, so an order that lacks one of them never counts
    // as putting both on one layer.
    bool sameLayer(const QString &a, const QString &b) const
    {
        return m_rank.contains(a) && m_rank.contains(b) && m_rank.value(a) == m_rank.value(b);
    }
    // The keys come out in hash order, not layer order.
    QStringList folders() const { return m_rank.keys(); }

    // Why `folder` may not use `used`, or nothing when it may.
    QString refusal(const QString &folder, const QString &used) const
    {
        // A folder may always use itself. This is checked first, so even a folder missing from the
        // order may include its own headers.
        if (used == folder)
            return {};
        // The used folder is checked before the using one, so when both are unknown the message
        // names the included folder.
        if (!m_rank.contains(used))
            return QStringLiteral("\"%1\" is not a layer").arg(used);
        if (!m_rank.contains(folder))
            return QStringLiteral("\"%1\" is not a layer").arg(folder);
        const int from = m_rank.value(folder);
        const int to = m_rank.value(used);
        // With the example order, api using controls (both rank 1) is refused as one layer, data
        // (2) using orders (3) gives "orders is above data", and orders using core (0) passes.
        if (to == from)
            return QStringLiteral("%1 and %2 are one layer").arg(folder, used);
        if (to > from)
            return QStringLiteral("%1 is above %2").arg(used, folder);
        return {};
    }

private:
    // Maps each folder to its zero-based layer index.
    QHash<QString, int> m_rank;
};

// The includes of one file that go against the order, as "file:line: include (why)". A quoted include
// whose first path part names a folder of src/ counts; local ("tst_x.moc", "Routes.h") and system
// includes do not.
// The lines of a source file with what block comments hide blanked, so that their numbers stay.
QStringList codeLines(const QString &text)
{
    // Splitting on '\n' keeps one entry per source line, so an index plus one is the line number
    // reported to the user.
    QStringList lines = text.split(u'\n');
    bool inComment = false;
    for (QString &line : lines) {
        if (inComment) {
            const qsizetype end = line.indexOf(QLatin1String("*/"));
            if (end < 0) {
                line.clear();
                continue;
            }
            line = line.mid(end + 2);
            inComment = false;
        }
        // Only a comment still open at the end of the line is cut. One closed on the same line, or
        // a "//" comment, is left as is, because the include patterns anchor '#' at the start of
        // the line and cannot match behind either.
        const qsizetype start = line.indexOf(QLatin1String("/*"));
        if (start >= 0 && line.indexOf(QLatin1String("*/"), start) < 0) {
            inComment = true;
            line = line.left(start);
        }
    }
    return lines;
}

// Judges each quoted, folder-qualified include in the text against the order for the given folder,
// and reports each one refused with its 1-based line.
QStringList includeViolations(const TLayerOrder &order, const QString &folder, const QString &fileName,
                              const QString &text)
{
    // Group 1 is the text before the first '/'. Quoted names without a slash and angle-bracket
    // includes never match, so they are never judged. Spaces around '#' are allowed.
    static const QRegularExpression include(QStringLiteral(R"(^\s*#\s*include\s*"([^"/]+)/[^"]*")"));
    QStringList found;
    const QStringList lines = codeLines(text);
    for (int i = 0; i < lines.size(); ++i) {
        const QRegularExpressionMatch m = include.match(lines.at(i));
        if (!m.hasMatch())
            continue;
        const QString why = order.refusal(folder, m.captured(1));
        if (!why.isEmpty())
            found << QStringLiteral("%1:%2: %3 (%4)").arg(fileName).arg(i + 1).arg(lines.at(i).trimmed(), why);
    }
    return found;
}

// What a folder's CMakeLists links, through pelvoro_library or target_link_libraries: our libraries by folder
// ("pelvoro_core" gives "core") and Qt's modules ("Qt6::Widgets").
QStringList linksOf(const QString &cmakeText)
{
    // Matches each call up to its first ')' and skips the first argument, which is the target's
    // own name; capture 1 holds the rest. [^)]* also crosses newlines, so arguments spread over
    // several lines are read, as the "above" row shows.
    static const QRegularExpression library(
        QStringLiteral(R"(\b(?:pelvoro_library|target_link_libraries)\s*\(\s*[^\s)]+([^)]*)\))"));
    // Our libraries yield their folder without the prefix, and Qt modules yield their full name.
    // Keywords such as PUBLIC, PRIVATE or DEPS match neither group and are dropped.
    static const QRegularExpression dependency(QStringLiteral(R"(\bpelvoro_(\w+)|\b(Qt6::\w+))"));
    QStringList linked;
    for (auto call = library.globalMatch(cmakeText); call.hasNext();) {
        const QString arguments = call.next().captured(1);
        for (auto dep = dependency.globalMatch(arguments); dep.hasNext();) {
            const QRegularExpressionMatch m = dep.next();
            // Exactly one of the two alternatives has captured.
            linked << (m.hasCaptured(1) ? m.captured(1) : m.captured(2));
        }
    }
    return linked;
}

// The libraries of ours that a folder's CMakeLists links.
QStringList linkedLayers(const QString &cmakeText)
{
    QStringList layers = linksOf(cmakeText);
    // Qt modules have no layer, so they are removed before the libraries are ranked.
    layers.removeIf([](const QString &linked) { return linked.startsWith(QLatin1String("Qt6::")); });
    return layers;
}

// The Qt modules that are widgets or bring them along, and the folders of their headers.
const QStringList WidgetModules = {QStringLiteral("Qt6::Widgets"), QStringLiteral("Qt6::PrintSupport"),
                                   QStringLiteral("Qt6::Charts"), QStringLiteral("Qt6::SvgWidgets"),
                                   QStringLiteral("Qt6::OpenGLWidgets")};
// Lists the header folders of the same modules, in the same order. This lets both <QtWidgets> and
// <QtWidgets/QWidget> be recognised.
const QStringList WidgetHeaderFolders = {QStringLiteral("QtWidgets"), QStringLiteral("QtPrintSupport"),
                                         QStringLiteral("QtCharts"), QStringLiteral("QtSvgWidgets"),
                                         QStringLiteral("QtOpenGLWidgets")};

// The class headers of those modules as this Qt installs them (<QDialog>, <QPrinter>, <QChartView>, ...).
QSet<QString> installedWidgetHeaders()
{
    QSet<QString> headers;
    // Looks at the headers of the Qt the test runs with, so the set matches that installation.
    const QDir root(QLibraryInfo::path(QLibraryInfo::HeadersPath));
    for (const QString &folder : WidgetHeaderFolders) {
        // Class headers have no extension; the lower-case .h files behind them are reached only through them.
        for (const QString &name : QDir(root.filePath(folder)).entryList(QDir::Files)) {
            if (!name.contains(u'.'))
                headers.insert(name);
        }
    }
    return headers;
}

// Which libraries may have widgets and what a widget header is. Every library not named is widget-free: it links no
// widget module, no library with widgets (also not through another library), and includes no widget header.
class TWidgetRule
{
public:
    // Takes the folders allowed to have widgets and the bare class-header names that count as
    // widget headers.
    TWidgetRule(QSet<QString> widgetLibraries, QSet<QString> widgetHeaders)
        : m_libraries(std::move(widgetLibraries)), m_headers(std::move(widgetHeaders))
    {}

    bool allowsWidgets(const QString &folder) const { return m_libraries.contains(folder); }

    // Why `folder`, given every folder's CMakeLists text, breaks the rule by what it links, one line per link.
    QStringList linkViolations(const QString &folder, const QHash<QString, QString> &cmakeTexts) const
    {
        // A widget library may link anything, so only widget-free folders are examined.
        if (allowsWidgets(folder))
            return {};
        QStringList found;
        // A folder missing from the map yields an empty text and so has no links.
        for (const QString &linked : linksOf(cmakeTexts.value(folder))) {
            // The checked folder seeds the seen set, so a chain of links leading back to it stops
            // there.
            const QString why = widgetsOf(linked, cmakeTexts, {folder});
            if (!why.isEmpty())
                found << QStringLiteral("src/%1/CMakeLists.txt links %2 (%3; %1 is widget-free)")
                             .arg(folder, displayName(linked), why);
        }
        return found;
    }

    // The includes of a file of `folder` that bring widgets into a widget-free library.
    QStringList includeViolations(const QString &folder, const QString &fileName, const QString &text) const
    {
        // Group 1 is the whole name for <QDialog> but only the module folder for
        // <QtWidgets/QWidget>. Both forms are therefore caught by one lookup.
        static const QRegularExpression angle(QStringLiteral(R"(^\s*#\s*include\s*<([^>/]+)(/[^>]*)?>)"));
        static const QRegularExpression quoted(QStringLiteral(R"(^\s*#\s*include\s*"([^"/]+)/[^"]*")"));
        if (allowsWidgets(folder))
            return {};
        QStringList found;
        const QStringList lines = codeLines(text);
        for (int i = 0; i < lines.size(); ++i) {
            const QString &line = lines.at(i);
            QString why;
            // Angle and quoted forms are tried in turn, so a line is reported at most once.
            if (const QRegularExpressionMatch m = angle.match(line); m.hasMatch()) {
                const QString first = m.captured(1);
                // Headers such as <QPainter> or <QtConcurrent> belong to no widget module and
                // pass.
                if (WidgetHeaderFolders.contains(first) || m_headers.contains(first))
                    why = QStringLiteral("a widget header");
            } else if (const QRegularExpressionMatch q = quoted.match(line);
                       q.hasMatch() && allowsWidgets(q.captured(1))) {
                // Catches a quoted include of a widget library's headers, e.g. controls included
                // from login, even though the layer order may allow it.
                why = QStringLiteral("%1 has widgets").arg(q.captured(1));
            }
            if (!why.isEmpty())
                found << QStringLiteral("%1:%2: %3 (%4; %5 is widget-free)")
                             .arg(fileName)
                             .arg(i + 1)
                             .arg(line.trimmed(), why, folder);
        }
        return found;
    }

private:
    static QString displayName(const QString &linked)
    {
        // Spells a link as the CMakeLists writes it: Qt modules unchanged, and our folders with
        // the library prefix put back.
        return linked.startsWith(QLatin1String("Qt6::")) ? linked : QStringLiteral("pelvoro_") + linked;
    }

    // Why linking `linked` brings widgets, or nothing when it does not. `seen` guards against a cycle.
    QString widgetsOf(const QString &linked, const QHash<QString, QString> &cmakeTexts, QSet<QString> seen) const
    {
        // A widget module is reported first. Any other Qt module ends the search, because Qt
        // modules are never followed further.
        if (WidgetModules.contains(linked))
            return QStringLiteral("a widget module");
        if (linked.startsWith(QLatin1String("Qt6::")))
            return {};
        // A library that may have widgets counts at once, without a look into its own links.
        if (allowsWidgets(linked))
            return QStringLiteral("a library with widgets");
        // The seen set is passed by value, so it holds only the current chain. A library reached
        // by two routes is walked once on each route.
        if (seen.contains(linked))
            return {};
        seen.insert(linked);
        // Names only the direct next link that leads to widgets. For example, when orders links
        // data and data links Qt6::Widgets, this gives "which links Qt6::Widgets" and
        // linkViolations names data.
        for (const QString &next : linksOf(cmakeTexts.value(linked))) {
            if (!widgetsOf(next, cmakeTexts, seen).isEmpty())
                return QStringLiteral("which links %1").arg(displayName(next));
        }
        return {};
    }

    QSet<QString> m_libraries;
    QSet<QString> m_headers;
};

// A missing or unreadable file gives an empty string, which callers treat as having no includes or
// links.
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

// With this order, core has rank 0; api and controls 1; data 2; orders and login 3; app 4.
const QString ExampleOrder = QStringLiteral("`core` < `api`, `controls` < `data` < `orders`, `login` < `app`");

// The libraries docs/architecture.md names on its line "Widget libraries: `controls`, `app`, ...".
QSet<QString> parseWidgetLibraries(const QString &text)
{
    // A line counts only if its trimmed text starts with this prefix. Every backticked word on
    // such a line is taken, and several such lines add up.
    static const QString prefix = QStringLiteral("Widget libraries:");
    QSet<QString> libraries;
    for (const QString &line : text.split(u'\n')) {
        if (!line.trimmed().startsWith(prefix))
            continue;
        static const QRegularExpression name(QStringLiteral("`(\\w+)`"));
        for (auto m = name.globalMatch(line); m.hasNext();)
            libraries.insert(m.next().captured(1));
    }
    return libraries;
}

// The rule of the tests' made-up cases: controls and app have widgets, and a few headers stand for Qt's.
TWidgetRule exampleWidgetRule()
{
    return TWidgetRule({QStringLiteral("controls"), QStringLiteral("app")},
                       {QStringLiteral("QDialog"), QStringLiteral("QWidget"), QStringLiteral("QPrintPreviewDialog"),
                        QStringLiteral("QPrinter")});
}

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
    void widgetLinks_data();
    void widgetLinks();
    void widgetIncludes_data();
    void widgetIncludes();
    void sourceTreeFollowsTheReadme();

private:
    // Reads and parses the layer line of docs/architecture.md, returning an empty order when it is
    // missing or malformed.
    TLayerOrder readmeOrder();
};

TLayerOrder tst_IncludeOrder::readmeOrder()
{
    const QStringList lines = readText(sourceDir() + QStringLiteral("/docs/architecture.md")).split(u'\n');
    // The line is found by its start, so core must be written first, and only the first such line
    // is used.
    const auto it = std::find_if(lines.cbegin(), lines.cend(),
                                 [](const QString &l) { return l.trimmed().startsWith(QLatin1String("`core` <")); });
    if (it == lines.cend())
        return {};
    QString error;
    const TLayerOrder order = TLayerOrder::parse(*it, &error);
    // A malformed line is only warned about here. parse has already returned an empty order, which
    // the tree test then fails on.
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
    // On each row exactly one of the two holds: either there is an error or the order is
    // non-empty.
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
    // Neither the angle include nor the slash-less quoted names are judged, even from the lowest
    // layer.
    QTest::newRow("system and local includes") << "core"
                                               << "#include <QString>\n#include \"tst_x.moc\"\n"
                                                  "#include \"Routes.h\"\n"
                                               << QStringList();
    // The "//" line is passed over only because the pattern needs '#' at the start of the line;
    // the block comment is blanked by codeLines.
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
    // The report quotes the trimmed line, so the spaces after '#' stay in it.
    QTest::newRow("same layer") << "api"
                                << "  #  include \"controls/UTouchCheckbox.h\"\n"
                                << QStringList{"x.cpp:1: #  include \"controls/UTouchCheckbox.h\" (api and controls "
                                               "are one layer)"};
    // support has no rank in the order, so any use of it is refused as not a layer.
    QTest::newRow("not a layer") << "data"
                                 << "#include \"support/TestDatabase.h\"\n"
                                 << QStringList{"x.cpp:1: #include \"support/TestDatabase.h\" (\"support\" is not a "
                                                "layer)"};
    // A folder missing from the order is refused even when it includes the lowest layer.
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
    // Every row uses the example order, so its ranks decide each expected result.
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
    // Mirrors the CMakeLists check of the tree test. Qt modules are dropped, and DEPS in the older
    // form is not captured. In the "same layer" row, login and orders share rank 3.
    for (const QString &layer : linkedLayers(cmake)) {
        if (!order.refusal(folder, layer).isEmpty())
            found << layer;
    }
    QCOMPARE(found, refused);
}

void tst_IncludeOrder::widgetLinks_data()
{
    // Each row: the folder checked and the CMakeLists of the folders of the example, one per line as
    // "folder: text".
    QTest::addColumn<QString>("folder");
    // Each entry is "folder: text" and is split at its first colon in widgetLinks.
    QTest::addColumn<QStringList>("cmake");
    QTest::addColumn<QStringList>("refused");
    const QString core = QStringLiteral("core: pelvoro_library(core PUBLIC Qt6::Core Qt6::Sql)");
    const QString controls = QStringLiteral("controls: pelvoro_library(controls PUBLIC pelvoro_core Qt6::Widgets)");
    QTest::newRow("widget-free") << "orders"
                                 << QStringList{core, "orders: pelvoro_library(orders PUBLIC pelvoro_core Qt6::Gui)"}
                                 << QStringList();
    QTest::newRow("Qt Widgets into orders")
        << "orders"
        << QStringList{core, "orders: pelvoro_library(orders PUBLIC pelvoro_core\n    PRIVATE Qt6::Widgets)"}
        << QStringList{"src/orders/CMakeLists.txt links Qt6::Widgets (a widget module; orders is widget-free)"};
    QTest::newRow("print support brings widgets")
        << "data" << QStringList{"data: pelvoro_library(data PUBLIC Qt6::PrintSupport)"}
        << QStringList{"src/data/CMakeLists.txt links Qt6::PrintSupport (a widget module; data is widget-free)"};
    QTest::newRow("a library with widgets")
        << "login"
        << QStringList{core, controls, "login: pelvoro_library(login PUBLIC pelvoro_core PRIVATE pelvoro_controls)"}
        << QStringList{
               "src/login/CMakeLists.txt links pelvoro_controls (a library with widgets; login is widget-free)"};
    // data is not a widget library, yet it links Qt6::Widgets, so orders is refused for linking
    // data.
    QTest::newRow("widgets through a widget-free library")
        << "orders"
        << QStringList{core, "data: pelvoro_library(data PUBLIC pelvoro_core Qt6::Widgets)",
                       "orders: pelvoro_library(orders PUBLIC pelvoro_data)"}
        << QStringList{
               "src/orders/CMakeLists.txt links pelvoro_data (which links Qt6::Widgets; orders is widget-free)"};
    // A second call in the same file is read too, because globalMatch walks every call.
    QTest::newRow("a later target_link_libraries")
        << "orders"
        << QStringList{core, "orders: pelvoro_library(orders PUBLIC pelvoro_core)\n"
                             "target_link_libraries(pelvoro_orders PRIVATE Qt6::Widgets)"}
        << QStringList{"src/orders/CMakeLists.txt links Qt6::Widgets (a widget module; orders is widget-free)"};
    QTest::newRow("a library with widgets may")
        << "app"
        << QStringList{controls, "app: pelvoro_library(app PUBLIC pelvoro_controls "
                                 "Qt6::Widgets Qt6::Charts)"}
        << QStringList();
}

void tst_IncludeOrder::widgetLinks()
{
    QFETCH(QString, folder);
    QFETCH(QStringList, cmake);
    QFETCH(QStringList, refused);
    QHash<QString, QString> texts;
    for (const QString &entry : std::as_const(cmake)) {
        // Only the first colon splits the entry, so the "::" of Qt6:: later in the text stays in
        // the CMakeLists text.
        const qsizetype colon = entry.indexOf(u':');
        texts.insert(entry.left(colon), entry.mid(colon + 1));
    }
    QCOMPARE(exampleWidgetRule().linkViolations(folder, texts), refused);
}

void tst_IncludeOrder::widgetIncludes_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("violations");
    QTest::newRow("Qt without widgets") << "orders"
                                        << "#include <QString>\n#include <QPainter>\n#include <QtConcurrent>\n"
                                        << QStringList();
    QTest::newRow("a dialog in orders") << "orders"
                                        << "#include <QString>\n#include <QDialog>\n"
                                        << QStringList{
                                               "x.cpp:2: #include <QDialog> (a widget header; orders is widget-free)"};
    QTest::newRow("the whole module") << "data"
                                      << "#  include <QtWidgets>\n#include <QtWidgets/QWidget>\n"
                                      << QStringList{"x.cpp:1: #  include <QtWidgets> (a widget header; data is "
                                                     "widget-free)",
                                                     "x.cpp:2: #include <QtWidgets/QWidget> (a widget header; data is "
                                                     "widget-free)"};
    QTest::newRow("print dialogs in the report engine")
        << "reporting"
        << "#include <QPrintPreviewDialog>\n"
        << QStringList{"x.cpp:1: #include <QPrintPreviewDialog> (a widget header; reporting is widget-free)"};
    QTest::newRow("a library with widgets")
        << "login"
        << "#include \"core/Money.h\"\n#include \"controls/DialogFactory.h\"\n"
        << QStringList{"x.cpp:2: #include \"controls/DialogFactory.h\" (controls has widgets; login is widget-free)"};
    QTest::newRow("commented out") << "orders"
                                   << "// #include <QDialog>\n/*\n#include <QWidget>\n*/\n"
                                   << QStringList();
    QTest::newRow("a library with widgets may") << "controls"
                                                << "#include <QDialog>\n#include <QPrinter>\n"
                                                << QStringList();
}

void tst_IncludeOrder::widgetIncludes()
{
    QFETCH(QString, folder);
    QFETCH(QString, text);
    QFETCH(QStringList, violations);
    QCOMPARE(exampleWidgetRule().includeViolations(folder, QStringLiteral("x.cpp"), text), violations);
}

// Applies every rule to the real tree. The layer order and widget libraries come from
// docs/architecture.md, widget headers from the installed Qt, and the sources are every .h and
// .cpp under each top-level folder of src/ plus each folder's CMakeLists. All breaks are collected
// and reported in one failure.
void tst_IncludeOrder::sourceTreeFollowsTheReadme()
{
    const TLayerOrder order = readmeOrder();
    // An empty order here means the layer line was missing or malformed.
    QVERIFY2(!order.isEmpty(), "docs/architecture.md has no line \"`core` < ...\" with the layers");

    const QSet<QString> widgetLibraries =
        parseWidgetLibraries(readText(sourceDir() + QStringLiteral("/docs/architecture.md")));
    QVERIFY2(!widgetLibraries.isEmpty(), "docs/architecture.md has no line \"Widget libraries: ...\"");
    const QSet<QString> widgetHeaders = installedWidgetHeaders();
    // Fails if the installed Qt has no widget headers, since the header rule would then catch
    // nothing.
    QVERIFY2(widgetHeaders.contains(QStringLiteral("QDialog")) && widgetHeaders.contains(QStringLiteral("QPrinter")),
             qPrintable(
                 QStringLiteral("no Qt Widgets headers under %1").arg(QLibraryInfo::path(QLibraryInfo::HeadersPath))));
    const TWidgetRule widgets(widgetLibraries, widgetHeaders);

    const QDir src(sourceDir() + QStringLiteral("/src"));
    // Only the top-level folders of src/ are layers. Their subfolders are walked below as part of
    // their parent.
    const QStringList folders = src.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QVERIFY(folders.contains(QStringLiteral("core")));
    QHash<QString, QString> cmakeTexts;
    // All CMakeLists texts are read before any check, because the widget check follows links into
    // other folders.
    for (const QString &folder : folders)
        cmakeTexts.insert(folder, readText(src.filePath(folder + QStringLiteral("/CMakeLists.txt"))));
    QStringList violations;
    int files = 0;
    for (const QString &folder : folders) {
        // A folder outside the order is reported here, and each of its includes of other folders
        // is also refused by refusal.
        if (!order.contains(folder))
            violations << QStringLiteral("src/%1 has no place in the layers of docs/architecture.md").arg(folder);
        QDirIterator it(src.filePath(folder), {QStringLiteral("*.h"), QStringLiteral("*.cpp")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString text = readText(path);
            // Files are named relative to src/ in the reports.
            violations << includeViolations(order, folder, src.relativeFilePath(path), text);
            violations << widgets.includeViolations(folder, src.relativeFilePath(path), text);
            ++files;
        }
        // The same refusal as for includes applies to linked libraries, so a folder may link its
        // own library.
        for (const QString &layer : linkedLayers(cmakeTexts.value(folder))) {
            const QString why = order.refusal(folder, layer);
            if (!why.isEmpty())
                violations << QStringLiteral("src/%1/CMakeLists.txt links pelvoro_%2 (%3)").arg(folder, layer, why);
        }
        violations << widgets.linkViolations(folder, cmakeTexts);
    }
    // The reverse check: every layer named in the document must exist in src/.
    for (const QString &layer : order.folders()) {
        if (!folders.contains(layer))
            violations << QStringLiteral("docs/architecture.md names `%1`, which src/ does not have").arg(layer);
    }
    for (const QString &library : widgetLibraries) {
        if (!folders.contains(library))
            violations << QStringLiteral(
                              "docs/architecture.md names `%1` as a widget library, which src/ does not have")
                              .arg(library);
    }
    // The engine, the data module, the report engine, the services and every screen's controllers stay widget-free
    // whatever the line says.
    for (const char *library : {"core", "api", "displays", "reporting", "data", "orders", "login", "printing",
                                "settings", "screens", "backoffice"}) {
        // These folders are refused widgets even when the document's line names them.
        if (widgetLibraries.contains(QLatin1String(library)))
            violations << QStringLiteral("docs/architecture.md lets `%1` have widgets").arg(QLatin1String(library));
    }
    // The order engine works on the core alone: on the layer of the API clients it can reach neither them nor the data
    // module above them.
    if (!order.sameLayer(QStringLiteral("orders"), QStringLiteral("api")))
        violations << QStringLiteral("docs/architecture.md puts `orders` elsewhere than on the layer of `api`");
    // A minimum file count catches a wrong source root, which would otherwise find no files and
    // pass.
    QVERIFY(files > 50);
    QVERIFY2(violations.isEmpty(), qPrintable(violations.join(u'\n')));
}

QTEST_GUILESS_MAIN(tst_IncludeOrder)
#include "tst_includeorder.moc"
