// The terminal as a cashier meets it, at an outlet's size: each run is a process of the terminal's own program
// (bench_terminal_driven: corvane-pelvoro's main with a finger beside it, started as a station starts it, its settings
// in the user's settings file), offscreen, against a database with an outlet's history and a big menu and the sandbox
// back office:
//
// - start: from starting the process to the main window shown, and to the window logged in after a PIN login (the
//   PIN typed on the keypad as soon as the login form has its users), then from the tap on "Login" to the orders
//   screen shown after a tap on "Dine-In". Median, 99th percentile and the largest of --runs starts, after one start
//   left out (the first after seeding reads a cold database).
// - shift: the peak memory of the process (VmHWM) over a scripted shift: --rounds times a dine-in (table from the
//   floor plan, items with add-ons, kitchen, check, card), a takeaway (guest's mobile, add-ons, kitchen, cash and
//   card) and a delivery (address found by phone, kitchen, check, card), each with two items of the big category;
//   the documents written as PDF files; then the day closed and uploaded. All of it by taps: mouse presses and
//   releases on the widgets, the on-screen keyboard and keypad.
//
//     scripts/bench terminal [--history N] [--menu N] [--runs R] [--rounds N] [--no-shift] [--no-statistics]
//                            [--log FILE]
//
// --history N: N settled orders before today, 400 a working day (default 150,000). --menu N: N more items in the
// category the orders screen opens on (default 5,000). --log FILE: the terminal's log of every run, each line with
// the seconds since its process started, appended to FILE. --no-statistics: the seeded tables are not analysed, as
// at an outlet right after its first download, before autovacuum has been round.
// PELVORO_BENCH_WRAPPER="valgrind --tool=massif --massif-out-file=/tmp/massif.%p" runs every terminal under that
// tool (its times are then the tool's); PELVORO_BENCH_SMAPS=FILE writes the terminal's memory map at the end of a run;
// PELVORO_BENCH_TRACE=1 prints every change of a MiB of the terminal's anonymous memory with the step it came in.
//
// Memory: the shift's peaks of resident memory (VmHWM), of the proportional set size (Pss) and of private memory,
// sampled by a thread of the terminal every 5 ms, the step at which it peaked, and the memory map by part (heap,
// program and libraries, fonts and locale data, other mappings) after the orders and at the end.
//
// Goals: login to the orders screen under 300 ms at 150,000 orders and 5,000 items; the terminal's own (anonymous)
// memory at most 40 MiB at its peak over the shift, and flat from the 40th order to the 200th (--rounds 67); its
// resident memory is printed beside it. The machine's load is printed at the start and the end.
#include "OutletSeed.h"
#include "core/RegistrySettingsUnit.h"
#include "support/MachineLoad.h"
#include "support/OrderHistory.h"
#include "support/SandboxBackOffice.h"
#include "support/SourceTree.h"
#include "support/StationSettings.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <map>
#include <nlohmann/json.hpp>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace {

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct TRun {
    std::map<QString, double> ms;     // mark name -> ms after the process was started
    std::map<QString, double> values; // value name -> number
    QStringList lines;
    QStringList files; // "<when> <KiB> <path>": the mapped files with the most resident pages
    QString peakStep;  // what the terminal was doing when its resident memory peaked
    bool ok = false;
};

struct TStation {
    QProcessEnvironment environment;
    QString logFile; // where the terminal's own log goes (appended); empty: kept for a failure's report
};

// The demo outlet of `demoFile` with `count` more items ("Menu item N", ids from 900,000 on) in the category the
// orders screen opens on (the first active one of the default menu), written to `outFile`.
bool writeOutletWithMenu(const QString &demoFile, int count, const QString &outFile, QString *why)
{
    QFile in(demoFile);
    if (!in.open(QIODevice::ReadOnly)) {
        *why = demoFile + QStringLiteral(": ") + in.errorString();
        return false;
    }
    nlohmann::ordered_json outlet = nlohmann::ordered_json::parse(in.readAll().toStdString(), nullptr, false);
    if (outlet.is_discarded() || !outlet.contains("tables")) {
        *why = demoFile + QStringLiteral(": not an outlet file");
        return false;
    }
    nlohmann::ordered_json &tables = outlet["tables"];
    if (count > 0) {
        long long defaultMenu = -1;
        for (const auto &menu : tables["Menus"]) {
            if (menu.value("isDefault", false))
                defaultMenu = menu.value("Menu_ID", -1LL);
        }
        const nlohmann::ordered_json *opening = nullptr;
        for (const auto &category : tables["MenusCategories"]) {
            if (!category.value("isActive", false) || category.value("Menu_ID", -2LL) != defaultMenu)
                continue;
            if (!opening || category.value("Display_Order", 0) < opening->value("Display_Order", 0))
                opening = &category;
        }
        if (!opening || tables["MenusItems"].empty()) {
            *why = demoFile + QStringLiteral(": no active category in the default menu");
            return false;
        }
        const long long categoryId = opening->value("Category_ID", 0LL);
        const nlohmann::ordered_json pattern = tables["MenusItems"].front();
        for (int i = 0; i < count; ++i) {
            const long long id = 900000 + i;
            nlohmann::ordered_json item = pattern;
            item["Item_ID"] = id;
            item["Item_Name_PL"] = "Menu item " + std::to_string(i + 1);
            item["Item_Name_SL"] = "Menu item " + std::to_string(i + 1);
            item["Price"] = 10 + i % 40;
            item["Taxed_Price"] = 10 + i % 40;
            tables["MenusItems"].push_back(item);
            tables["MenusItemsInCategories"].push_back({{"Category_ID", categoryId}, {"Item_ID", id}});
            tables["MenusItemsInStations"].push_back({{"Item_ID", id}, {"Station_ID", 2}});
        }
    }
    QFile out(outFile);
    if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray::fromStdString(outlet.dump())) < 0) {
        *why = outFile + QStringLiteral(": ") + out.errorString();
        return false;
    }
    return true;
}

TRun runProcess(const TStation &station, const QString &mode, int rounds)
{
    TRun run;
    QProcess process;
    process.setProcessEnvironment(station.environment);
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/bench_terminal_driven");
    // A tool the terminal runs under, for a closer look (e.g. "valgrind --tool=massif"); its times are its own.
    const QStringList wrapper = QProcess::splitCommand(qEnvironmentVariable("PELVORO_BENCH_WRAPPER"));
    process.setProgram(wrapper.isEmpty() ? program : wrapper.first());
    process.setArguments(wrapper.mid(1) + (wrapper.isEmpty() ? QStringList() : QStringList{program}) +
                         QStringList{mode, QString::number(rounds)});
    if (!station.logFile.isEmpty())
        process.setStandardErrorFile(station.logFile, QIODevice::Append);
    const qint64 started = monotonicNs();
    process.start();
    if (!process.waitForStarted(30000) || !process.waitForFinished(700000 + 30000 * rounds)) {
        process.kill();
        process.waitForFinished(5000);
        run.lines << QStringLiteral("the terminal did not finish");
        return run;
    }
    for (const QByteArray &raw : process.readAllStandardOutput().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const QStringList words = line.split(u' ');
        if (words.size() == 3 && words[0] == QLatin1String("mark"))
            run.ms[words[1]] = double(words[2].toLongLong() - started) / 1e6;
        else if (words.size() == 3 && words[0] == QLatin1String("value"))
            run.values[words[1]] = words[2].toDouble();
        else if (words.size() >= 2 && words[0] == QLatin1String("peak-step"))
            run.peakStep = line.mid(10);
        else if (words.size() >= 4 && words[0] == QLatin1String("file"))
            run.files << line.mid(5);
        else if (!line.isEmpty())
            run.lines << line;
    }
    run.ok = process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
             run.ms.count(QStringLiteral("screen")) + run.ms.count(QStringLiteral("logged-in")) > 0;
    if (!run.ok) {
        run.lines << QStringLiteral("exit code %1").arg(process.exitCode());
        const QList<QByteArray> errors = process.readAllStandardError().split('\n');
        for (qsizetype i = std::max<qsizetype>(0, errors.size() - 30); i < errors.size(); ++i)
            run.lines << QString::fromUtf8(errors[i]);
    }
    return run;
}

// The "value floor-<name> <KiB>" lines of a program showing the floor window.
std::map<QString, double> runFloor(const TStation &station, const QString &program, const QStringList &arguments)
{
    std::map<QString, double> values;
    QProcess process;
    process.setProcessEnvironment(station.environment);
    process.start(QCoreApplication::applicationDirPath() + u'/' + program, arguments);
    if (!process.waitForStarted(30000) || !process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished(5000);
        return values;
    }
    for (const QByteArray &line : process.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> words = line.split(' ');
        if (words.size() == 3 && words[0] == "value")
            values[QString::fromLatin1(words[1])] = words[2].toDouble() / 1024.0;
    }
    return values;
}

void report(const QString &what, std::vector<double> v, const char *unit = "ms")
{
    if (v.empty())
        return;
    std::sort(v.begin(), v.end());
    const double median = v[v.size() / 2];
    const double p99 = v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))];
    std::printf("%-56s n=%2zu  median %8.1f %s  p99 %8.1f %s  max %8.1f %s\n", qPrintable(what), v.size(), median, unit,
                p99, unit, v.back(), unit);
}

int fail(const QString &why)
{
    std::fprintf(stderr, "bench_terminal: %s\n", qPrintable(why));
    return 1;
}

int runBenchmark(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int historyOrders = 150000, menuItems = 5000, runs = 7, rounds = 3;
    bool withShift = true, withStatistics = true;
    QString logFile;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        const bool hasValue = i + 1 < args.size();
        if (args[i] == QLatin1String("--history") && hasValue)
            historyOrders = args[++i].toInt();
        else if (args[i] == QLatin1String("--menu") && hasValue)
            menuItems = args[++i].toInt();
        else if (args[i] == QLatin1String("--runs") && hasValue)
            runs = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--rounds") && hasValue)
            rounds = std::max(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--no-shift"))
            withShift = false;
        else if (args[i] == QLatin1String("--no-statistics"))
            withStatistics = false;
        else if (args[i] == QLatin1String("--log") && hasValue)
            logFile = args[++i];
        else {
            std::fprintf(stderr, "usage: bench_terminal [--history N] [--menu N] [--runs R] [--rounds N] [--no-shift] "
                                 "[--no-statistics] [--log FILE]\n");
            return 2;
        }
    }

    // A station of its own: the user's folders of the terminal's processes are below a folder of the benchmark's.
    QTemporaryDir home;
    if (!home.isValid())
        return fail(QStringLiteral("no temporary folder"));
    QString why;
    // The outlet as its back office knows it, with the big menu: the terminal downloads its menu at every start
    // and replaces what the database held, as at an outlet.
    const QString outletFile = home.filePath(QStringLiteral("outlet.json"));
    const QString backOfficeFile = home.filePath(QStringLiteral("backoffice.json"));
    if (!writeOutletWithMenu(SandboxBackOffice::demoOutletPath(), menuItems, outletFile, &why) ||
        !QFile::copy(SandboxBackOffice::demoBackOfficePath(), backOfficeFile))
        return fail(why.isEmpty() ? QStringLiteral("the demo outlet could not be copied") : why);

    auto tdb = TestDatabase::create(&why);
    if (!tdb)
        return fail(why);
    tdb->applySchema();
    QSqlDatabase db = tdb->connect(QStringLiteral("bench-seed"));
    TDemoOutlet demo;
    TSeedResult seeded;
    QElapsedTimer seeding;
    seeding.start();
    if (!loadDemoOutlet(outletFile, &demo, &why) || !seedDemoOutlet(db, demo, QDate::currentDate(), &seeded, &why))
        return fail(why);
    const TTenant tenant = TTenant::fromIds(demo.customerId, demo.restaurantId, demo.outletId);
    if (historyOrders > 0) {
        OrderHistory::TSettledOrders history;
        history.Orders = historyOrders;
        history.LastDay = QDate::currentDate().addDays(-1);
        if (!OrderHistory::SeedSettledOrders(db, tenant, history, &why))
            return fail(why);
    }
    // Statistics, as an outlet's server has them by the time a terminal starts (autovacuum gathers them within a
    // minute or so of a change); without them every join over the menu runs as a nested loop.
    if (QSqlQuery analyze(db); withStatistics && !analyze.exec(QStringLiteral("ANALYZE")))
        return fail(analyze.lastError().text());
    const QString loadAtStart = MachineLoad::average();
    std::printf("seeded %d settled orders (%d working days) and %d more menu items in %.1f s\n", historyOrders,
                (historyOrders + 399) / 400, menuItems, double(seeding.elapsed()) / 1000.0);
    std::fflush(stdout);

    SandboxBackOffice sandbox(QString(), outletFile, backOfficeFile);
    if (!sandbox.isRunning())
        return fail(sandbox.errorString());

    TStation station;
    for (const char *folder : {"config", "cache", "data", "runtime", "documents"}) {
        const QString path = home.filePath(QLatin1String(folder));
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    {
        QDir().mkpath(home.filePath(QStringLiteral("config/") + TSettingsTree::Organisation));
        TSettingsTree tree(home.filePath(
            QStringLiteral("config/%1/%2.ini").arg(TSettingsTree::Organisation, TSettingsTree::Application)));
        StationSettings::write(tree, tdb->params(), sandbox);
        TStationSetup setup;
        setup.dbHost = tdb->params().host;
        setup.dbPort = tdb->params().port;
        setup.dbName = tdb->params().database;
        setup.dbUser = tdb->params().user;
        setup.dbPassword = tdb->params().password;
        setup.apiUrl = sandbox.baseUrl();
        setup.pdfFolder = home.filePath(QStringLiteral("documents"));
        QStringList written;
        if (!tree.set(TSetting::Restaurant_Name_PL, demo.restaurantName) ||
            !tree.set(TSetting::Outlet_Name_PL, demo.outletName) ||
            !writeStationSettings(tree, demo, setup, &written, &why))
            return fail(why.isEmpty() ? QStringLiteral("the station's settings could not be written") : why);
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : environment.keys()) {
        if (name.startsWith(QLatin1String("PELVORO_TEST_PG")))
            environment.remove(name);
    }
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.filePath(QStringLiteral("runtime")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The LAN discovery sweeps this computer only, as ./scripts/run has it.
    environment.insert(QStringLiteral("PELVORO_DISCOVERY_SUBNETS"), QStringLiteral("127.0.0.0/29"));
    if (!logFile.isEmpty()) {
        // Every line of the terminal's log with the time since its process started.
        environment.insert(QStringLiteral("QT_MESSAGE_PATTERN"),
                           QStringLiteral("%{time process} %{category}: %{message}"));
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("pelvoro.*.debug=true"));
        station.logFile = QFileInfo(logFile).absoluteFilePath();
    }
    station.environment = environment;

    std::vector<double> window, loggedIn, pinToLoggedIn, pinToScreen, kindToScreen, hwm, processUp;
    double tiles = -1, listed = -1;
    for (int i = 0; i <= runs; ++i) {
        const TRun run = runProcess(station, QStringLiteral("start"), 0);
        if (!run.ok) {
            for (const QString &line : run.lines)
                std::fprintf(stderr, "  %s\n", qPrintable(line));
            return fail(QStringLiteral("start %1 failed").arg(i));
        }
        auto at = [&run](const char *name) { return run.ms.at(QLatin1String(name)); };
        if (i == 0) {
            std::printf("%-56s %.1f ms to the logged-in window, %.1f ms login -> orders screen\n",
                        "first start (left out)", at("logged-in"), at("screen") - at("pin"));
            continue;
        }
        processUp.push_back(at("main"));
        window.push_back(at("window"));
        loggedIn.push_back(at("logged-in"));
        pinToLoggedIn.push_back(at("logged-in") - at("pin"));
        pinToScreen.push_back(at("screen") - at("pin"));
        kindToScreen.push_back(at("screen") - at("logged-in"));
        hwm.push_back(run.values.at(QStringLiteral("hwm")) / 1024.0);
        tiles = run.values.at(QStringLiteral("tiles"));
        listed = run.values.at(QStringLiteral("orders-listed"));
    }
    std::printf("the terminal, offscreen: %d settled orders of history, %.0f item tiles in the category the orders "
                "screen opens on, %.0f unsettled orders listed\n",
                historyOrders, tiles, listed);
    report(QStringLiteral("process started -> its main() runs"), processUp);
    report(QStringLiteral("process started -> main window shown"), window);
    report(QStringLiteral("process started -> logged in (PIN login at once)"), loggedIn);
    report(QStringLiteral("tap on \"Login\" -> logged-in window"), pinToLoggedIn);
    report(QStringLiteral("logged in -> tap \"Dine-In\" -> orders screen shown"), kindToScreen);
    report(QStringLiteral("login -> orders screen (tap on \"Login\" to screen)"), pinToScreen);
    report(QStringLiteral("peak memory of a start (VmHWM)"), hwm, "MiB");

    // The floor under the figures above and below: one bare window, shown by Qt alone and by the terminal's program.
    for (const auto &[what, program, arguments] :
         {std::tuple{"floor: a bare Qt Widgets program, one window", "bench_terminal_floor", QStringList()},
          std::tuple{"floor: the terminal's program, the same window", "bench_terminal_driven",
                     QStringList{QStringLiteral("floor")}}}) {
        const std::map<QString, double> floor = runFloor(station, QString::fromLatin1(program), arguments);
        if (floor.size() != 3)
            return fail(QStringLiteral("%1 did not show its window").arg(QLatin1String(program)));
        std::printf("%-56s %.1f MiB (VmHWM; %.1f MiB of files, %.1f MiB anonymous)\n", what,
                    floor.at(QStringLiteral("floor-vmhwm")), floor.at(QStringLiteral("floor-rssfile")),
                    floor.at(QStringLiteral("floor-rssanon")));
    }

    if (withShift) {
        const TRun run = runProcess(station, QStringLiteral("shift"), rounds);
        for (const QString &line : run.lines)
            std::printf("  %s\n", qPrintable(line));
        if (!run.ok)
            return fail(QStringLiteral("the shift failed"));
        auto mib = [&run](const QString &name) {
            const auto found = run.values.find(name);
            return found == run.values.end() ? -1.0 : found->second / 1024.0;
        };
        std::printf("shift: %.0f orders (dine-in, takeaway, delivery, each with add-ons, kitchen, payments; checks and "
                    "invoices as PDF), then the day closed\n",
                    run.values.at(QStringLiteral("orders")));
        std::printf("%-56s %.1f MiB\n", "RSS logged in", mib(QStringLiteral("rss-logged-in")));
        for (int round = 1; round <= rounds; ++round)
            std::printf("%-56s %.1f MiB\n", qPrintable(QStringLiteral("RSS after round %1").arg(round)),
                        mib(QStringLiteral("rss-round-%1").arg(round)));
        // Each order's memory; over a long shift the first few, every tenth and the last.
        int orders = 0;
        while (run.values.count(QStringLiteral("rss-order-%1").arg(orders + 1)))
            ++orders;
        auto order = [&mib](const char *what, int n) {
            return mib(QStringLiteral("%1-order-%2").arg(QLatin1String(what)).arg(n));
        };
        for (int n = 1; n <= orders; ++n) {
            if (orders > 12 && n > 3 && n % 10 != 0 && n != orders)
                continue;
            std::printf("%-32s anonymous %5.1f MiB (heap in use %5.1f), resident %5.1f MiB (peak so far %5.1f)\n",
                        qPrintable(QStringLiteral("after order %1").arg(n)), order("anon", n), order("heap", n),
                        order("rss", n), order("hwm", n));
        }
        std::printf("%-56s %.1f MiB\n", "peak memory before the day close (VmHWM)", mib(QStringLiteral("hwm-orders")));
        std::printf("goal: the terminal's private (anonymous) memory <= 40 MiB at its peak over the shift, no growth "
                    "from 40 to 200 orders\n"
                    "  before: 36 MiB at its peak (resident 83 MiB over 3 rounds, 85.8 MiB over 40 rounds)\n");
        std::printf("%-56s %.1f MiB (resident beside it: %.1f MiB VmHWM)\n",
                    "peak private (anonymous) memory of the shift", mib(QStringLiteral("anonymous-peak")),
                    mib(QStringLiteral("hwm")));
        constexpr int GrowthFrom = 40;
        if (orders > GrowthFrom) {
            // The trend over the orders after the 40th, a least-squares line through each order's figure.
            auto trend = [&](const char *what) {
                double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
                for (int k = GrowthFrom; k <= orders; ++k) {
                    const double y = order(what, k) * 1024.0;
                    n += 1, sx += k, sy += y, sxx += double(k) * k, sxy += k * y;
                }
                return (n * sxy - sx * sy) / (n * sxx - sx * sx);
            };
            std::printf(
                "%-56s %+.1f MiB (%+.1f KiB an order), heap in use %+.1f MiB (%+.1f KiB an order)\n",
                qPrintable(QStringLiteral("anonymous memory from order %1 to order %2").arg(GrowthFrom).arg(orders)),
                order("anon", orders) - order("anon", GrowthFrom), trend("anon"),
                order("heap", orders) - order("heap", GrowthFrom), trend("heap"));
        }
        std::printf("%-56s %.1f MiB\n", "peak memory of the shift (VmHWM: resident, shared pages whole)",
                    mib(QStringLiteral("hwm")));
        std::printf("%-56s %s, %.0f ms after the process started\n", "  reached while", qPrintable(run.peakStep),
                    run.ms.count(QStringLiteral("peak")) ? run.ms.at(QStringLiteral("peak")) : -1.0);
        std::printf("%-56s %.1f MiB\n", "peak proportional set size (Pss: shared pages divided)",
                    mib(QStringLiteral("pss-peak")));
        std::printf("%-56s %.1f MiB\n", "peak private memory (Private_Clean + Private_Dirty)",
                    mib(QStringLiteral("private-peak")));
        for (const QString &when : {QStringLiteral("orders"), QStringLiteral("end")}) {
            std::printf("%s\n", when == QLatin1String("end") ? "at the end of the shift, by part:"
                                                             : "after the orders, before the day close, by part:");
            std::printf("  %-22s %9s %9s %9s\n", "part (MiB)", "Rss", "Pss", "private");
            for (const char *part : {"heap", "libraries", "fonts", "other"}) {
                const QString key = QStringLiteral("mem-%1-%2-").arg(when, QLatin1String(part));
                std::printf("  %-22s %9.1f %9.1f %9.1f\n",
                            part == QByteArrayView("heap")        ? "heap and anonymous"
                            : part == QByteArrayView("libraries") ? "program and libraries"
                            : part == QByteArrayView("fonts")     ? "fonts and locale data"
                                                                  : "other mappings",
                            mib(key + QLatin1String("rss")), mib(key + QLatin1String("pss")),
                            mib(key + QLatin1String("private")));
            }
        }
        std::printf("%-56s %.1f MiB (%.1f MiB heap and other private, %.1f MiB of files: code and data of the "
                    "libraries, fonts)\n",
                    "at the end", mib(QStringLiteral("rss-end")), mib(QStringLiteral("rss-anon")),
                    mib(QStringLiteral("rss-file")));
        std::printf("mapped files with the most resident pages at the end (MiB):\n");
        for (const QString &file : run.files) {
            const QStringList words = file.split(u' ');
            if (words.value(0) == QLatin1String("end"))
                std::printf("  %7.1f  %s\n", words.value(1).toDouble() / 1024.0, qPrintable(words.mid(2).join(u' ')));
        }
        std::printf("%-56s %.1f ms\n", "median tap on an item tile -> line (add-item dialog)",
                    run.values.at(QStringLiteral("tap-median")));
    }
    std::printf("%-56s %s at the start, %s at the end (1, 5, 15 minutes; %ld CPUs)\n", "the machine's load",
                qPrintable(loadAtStart), qPrintable(MachineLoad::average()), sysconf(_SC_NPROCESSORS_ONLN));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    return runBenchmark(argc, argv);
}
