// Order rows have one writer, the order engine (src/orders): a statement anywhere else in src/ that writes
// OrdersMaster, OrdersDetails, OrdersPayments or DinnerTables fails this test, unless the terminal's design gives that
// write to another module (the list below, each with its reason).
#include "support/SourceTree.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QtTest>

namespace {

struct TOrderWrite {
    QString table;
    QString statement; // the start of the statement, for the message
};

// The writes to the order tables that a source text holds. String literals written next to each other (the way a
// long statement is split over lines) are read as one text first.
QList<TOrderWrite> orderWrites(QString source)
{
    static const QRegularExpression adjacentLiterals(QStringLiteral("\"\\s*\""));
    static const QRegularExpression write(
        QStringLiteral("\\b(?:UPDATE|INSERT\\s+INTO|DELETE\\s+FROM)\\s+(OrdersMaster|OrdersDetails|OrdersPayments|"
                       "DinnerTables)\\b"),
        QRegularExpression::CaseInsensitiveOption);
    source.replace(adjacentLiterals, QString());
    QList<TOrderWrite> found;
    for (auto it = write.globalMatch(source); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString table = m.captured(1);
        for (const char *name : {"OrdersMaster", "OrdersDetails", "OrdersPayments", "DinnerTables"}) {
            if (table.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                table = QLatin1String(name);
        }
        found.append({table, source.mid(m.capturedStart(), 70).simplified()});
    }
    return found;
}

// The writes that belong to another module, by file name (the folders may be split or renamed) and table.
struct TAllowedWrite {
    const char *file;
    const char *table;
    const char *reason;
};

const TAllowedWrite Allowed[] = {
    {"CloseDayUploadMarker.cpp", "OrdersMaster", "the day close marks the orders it uploaded"},
    {"CloseDayService.cpp", "OrdersDetails", "the day close marks the day's sent lines served"},
    {"ReferenceTableSync.cpp", "DinnerTables",
     "the reference download replaces the outlet's dining tables and keeps the occupancy their orders give them"},
};

} // namespace

class tst_OrderWriters : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void writesAreFound_data();
    void writesAreFound();
    void onlyTheEngineWritesOrderRows();
};

void tst_OrderWriters::writesAreFound_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("tables");

    QTest::newRow("one literal") << R"(q("UPDATE OrdersMaster SET Waiter_Name = :W");)" << QStringList{"OrdersMaster"};
    QTest::newRow("split over literals") << "QStringLiteral(\"UPDATE \"\n    \"DinnerTables SET isOccupied = 0\")"
                                         << QStringList{"DinnerTables"};
    QTest::newRow("lower case, in a CTE")
        << R"("WITH x AS (update ordersdetails SET isSent = 1 RETURNING 1) SELECT 1")" << QStringList{"OrdersDetails"};
    QTest::newRow("insert and delete")
        << R"("INSERT INTO OrdersPayments (Payment_ID) VALUES (1); DELETE FROM OrdersMaster WHERE Master_ID = 1")"
        << QStringList{"OrdersPayments", "OrdersMaster"};
    QTest::newRow("reads") << R"("SELECT * FROM OrdersMaster m JOIN DinnerTables t ON t.DT_ID = m.DT_ID FOR UPDATE")"
                           << QStringList();
    QTest::newRow("another table") << R"("UPDATE OrdersMasterArchive SET x = 1; UPDATE OutletsCounters SET y = 2")"
                                   << QStringList();
}

void tst_OrderWriters::writesAreFound()
{
    QFETCH(QString, source);
    QFETCH(QStringList, tables);
    QStringList found;
    for (const TOrderWrite &w : orderWrites(source))
        found << w.table;
    QCOMPARE(found, tables);
}

void tst_OrderWriters::onlyTheEngineWritesOrderRows()
{
    const QDir src(SourceTreePath(QStringLiteral("src")));
    QVERIFY2(src.exists(), qPrintable(src.path()));
    QStringList refused;
    QSet<int> allowedUsed;
    int files = 0;
    for (QDirIterator it(src.path(), {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                         QDirIterator::Subdirectories);
         it.hasNext();) {
        const QString path = it.next();
        const QString relative = src.relativeFilePath(path);
        if (relative.startsWith(QLatin1String("orders/")))
            continue;
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        ++files;
        const QString name = QFileInfo(path).fileName();
        for (const TOrderWrite &w : orderWrites(QString::fromUtf8(file.readAll()))) {
            bool allowed = false;
            for (int i = 0; i < int(std::size(Allowed)); ++i) {
                if (name == QLatin1String(Allowed[i].file) && w.table == QLatin1String(Allowed[i].table)) {
                    allowed = true;
                    allowedUsed.insert(i);
                }
            }
            if (!allowed)
                refused << QStringLiteral("src/%1: %2 (an order operation of the engine writes it)")
                               .arg(relative, w.statement);
        }
    }
    QVERIFY(files > 100);
    QVERIFY2(refused.isEmpty(), qPrintable(refused.join(u'\n')));
    // An allowance nothing needs any more is taken off the list.
    for (int i = 0; i < int(std::size(Allowed)); ++i)
        QVERIFY2(allowedUsed.contains(i),
                 qPrintable(QStringLiteral("%1 no longer writes %2 (%3)")
                                .arg(QLatin1String(Allowed[i].file), QLatin1String(Allowed[i].table),
                                     QLatin1String(Allowed[i].reason))));
}

QTEST_GUILESS_MAIN(tst_OrderWriters)
#include "tst_orderwriters.moc"
