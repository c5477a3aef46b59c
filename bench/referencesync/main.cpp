// Replacement of one reference table with N downloaded rows (parse, conversion, DELETE and INSERTs in one
// transaction) against the throwaway PostgreSQL server of scripts/test. Goal: a few thousand menu items
// well under a second.
//
//     source <server env>; build/bin/bench_referencesync [rows...]
#include "api/ReferenceTableSync.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QElapsedTimer>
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
    return 0;
}
