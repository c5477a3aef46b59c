// Replacement of one reference table with N downloaded rows (parse, conversion, DELETE and INSERTs in one
// transaction) against the throwaway PostgreSQL server of scripts/test. Goal: a few thousand menu items
// well under a second. Then the terminal's own path: the same rows downloaded from the sandbox back office in
// process and converted as they are parsed (syncTable), with the growth of the process's resident memory over it.
//
//     source <server env>; build/bin/bench_referencesync [rows...]
#include "api/ApiHttp.h"
#include "api/ReferenceTableSync.h"
#include "core/ProcessMemory.h"
#include "support/SandboxBackOffice.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>

using namespace ReferenceTableSync;

namespace {

QString menuItems(int count)
{
    QString json = QStringLiteral("[");
    for (int id = 1; id <= count; ++id) {
        json +=
            QStringLiteral(R"({"Item_ID":%1,"Item_Name_PL":"Item %1","Item_Name_SL":"صنف %1","Category_Kind":"Food",)"
                           R"("Revenue_Account":40101001,"Cost_Account":50101001,"Preparation_Period":5,)"
                           R"("Dinein_Only":false,"Price":%1.25,"Cost":0.3,"Selective_TAX_Percentage":0,)"
                           R"("Taxed_Price":%1.25,"Under_Promotion":false,"Promotion_Price":0,)"
                           R"("Promotion_Start_Date":"2025-01-01T00:00:00+03:00","isActive":true})")
                .arg(id);
        json += id < count ? QLatin1Char(',') : QLatin1Char(']');
    }
    return json;
}

// A value of /proc/self/status in KiB ("VmRSS", "VmHWM").
qint64 statusKiB(const char *field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field) + 1).simplified().split(' ').value(0).toLongLong();
    }
    return 0;
}

// The peak of resident memory starts again from what is resident now.
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    for (const QString &arg : app.arguments().mid(1))
        sizes << arg.toInt();
    if (sizes.isEmpty())
        sizes = {1000, 5000, 20000};

    QString why;
    auto tdb = TestDatabase::create(&why);
    if (!tdb) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    tdb->applySchema();
    QSqlDatabase db = tdb->connect(QStringLiteral("bench"));
    const TTenantScope scope{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")};
    TTableLayout layout;
    QString error;
    if (!readTableLayout(db, QStringLiteral("MenusItems"), &layout, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }

    std::printf("%8s %10s %10s %10s\n", "rows", "parse ms", "replace ms", "rows/s");
    for (int size : std::as_const(sizes)) {
        const QString body = menuItems(size);
        QElapsedTimer timer;
        timer.start();
        const TParsedRows parsed = parseRows(body);
        const qint64 parseMs = timer.restart();
        // Twice: the second run deletes what the first wrote, as every refresh after the first does.
        replaceRows(db, layout, TReferenceLevel::Restaurant, scope, parsed.rows);
        timer.restart();
        const TTableSyncResult result = replaceRows(db, layout, TReferenceLevel::Restaurant, scope, parsed.rows);
        const qint64 replaceMs = timer.elapsed();
        if (result.isError()) {
            std::fprintf(stderr, "%s\n", qPrintable(result.logText()));
            return 1;
        }
        std::printf("%8d %10lld %10lld %10.0f\n", size, parseMs, replaceMs,
                    replaceMs > 0 ? size * 1000.0 / replaceMs : 0.0);
    }

    SandboxBackOffice sandbox;
    if (!sandbox.isRunning()) {
        std::fprintf(stderr, "%s\n", qPrintable(sandbox.errorString()));
        return 1;
    }
    sandbox.configureClients(60000);
    const TTenantScope sandboxScope{sandbox.customerId(), sandbox.restaurantId(), sandbox.outletId()};
    std::printf("\nthe terminal's download from the back office (in process), each row converted as it is parsed:\n");
    std::printf("%8s %10s %10s %14s\n", "rows", "reply MiB", "sync ms", "resident +MiB");
    for (int size : std::as_const(sizes)) {
        const QByteArray reply = menuItems(size).toUtf8();
        SandboxAnswer answer{200, reply};
        answer.times = 2; // the two downloads below
        sandbox.script(endpoint(TReferenceLevel::Restaurant), answer);
        const TReferenceTable table{QStringLiteral("MenusItems"), TReferenceLevel::Restaurant};
        syncTable(db, table, sandboxScope); // the first fills the table, as the second replaces it
        ProcessMemory::releaseFreed();      // what the first one freed is not there to be reused
        resetPeak();
        const qint64 before = statusKiB("VmRSS");
        QElapsedTimer timer;
        timer.start();
        const TTableSyncResult result = syncTable(db, table, sandboxScope);
        const qint64 syncMs = timer.elapsed();
        if (result.isError() || result.rows != size) {
            std::fprintf(stderr, "%s\n", qPrintable(result.logText()));
            return 1;
        }
        std::printf("%8d %10.1f %10lld %14.1f\n", size, reply.size() / 1048576.0, syncMs,
                    (statusKiB("VmHWM") - before) / 1024.0);
    }
    return 0;
}
