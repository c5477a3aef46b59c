#include "core/FormatSettingsUnit.h"
#include "core/RecordsetTableModel.h"
#include "support/TestDatabase.h"

#include <QtTest>

class tst_RecordsetTableModel : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();
    void formats_data();
    void formats();
    void capturedFromTheDatabase();
    void chosenColumns();
};

void tst_RecordsetTableModel::cleanup()
{
    FormatSettings::ApplyFormatSettings(2);
}

void tst_RecordsetTableModel::formats_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("shown");
    const int Auto = int(TColumnFormat::Auto);
    QTest::newRow("numeric as money, 3 decimals")
        << QVariant(QStringLiteral("1234.5")) << Auto << int(TSqlColumnKind::Decimal) << 3 << "1,234.500";
    QTest::newRow("numeric as money, 2 decimals")
        << QVariant(QStringLiteral("-0.125")) << Auto << int(TSqlColumnKind::Decimal) << 2 << "-0.13";
    QTest::newRow("exact beyond a double") << QVariant(QStringLiteral("123456789012.345")) << Auto
                                           << int(TSqlColumnKind::Decimal) << 3 << "123,456,789,012.345";
    QTest::newRow("integer without grouping")
        << QVariant(qlonglong(4300000123)) << Auto << int(TSqlColumnKind::Integer) << 2 << "4300000123";
    QTest::newRow("date") << QVariant(QDate(2024, 12, 31)) << Auto << int(TSqlColumnKind::Date) << 2 << "31/12/2024";
    QTest::newRow("date-time") << QVariant(QDateTime(QDate(2024, 5, 1), QTime(13, 45, 12))) << Auto
                               << int(TSqlColumnKind::DateTime) << 2 << "01/05/2024 13:45";
    QTest::newRow("flag column") << QVariant(1) << int(TColumnFormat::Flag) << int(TSqlColumnKind::Integer) << 2
                                 << "Yes";
    QTest::newRow("percentage") << QVariant(QStringLiteral("12.500")) << int(TColumnFormat::Percentage)
                                << int(TSqlColumnKind::Decimal) << 2 << "12.5%";
    QTest::newRow("numeric shown as text") << QVariant(QStringLiteral("15.000")) << int(TColumnFormat::Text)
                                           << int(TSqlColumnKind::Decimal) << 2 << "15.000";
    QTest::newRow("null") << QVariant(QMetaType::fromType<QString>()) << Auto << int(TSqlColumnKind::Decimal) << 2
                          << "";
    // Values no amount holds are shown as they came rather than as 0.
    QTest::newRow("money beyond the range")
        << QVariant(1e300) << int(TColumnFormat::Money) << int(TSqlColumnKind::Decimal) << 2 << "1e+300";
    QTest::newRow("whole money beyond the range") << QVariant(qlonglong(1e16)) << int(TColumnFormat::Money)
                                                  << int(TSqlColumnKind::Decimal) << 2 << "10000000000000000";
    QTest::newRow("percentage beyond the range")
        << QVariant(-1e300) << int(TColumnFormat::Percentage) << int(TSqlColumnKind::Decimal) << 2 << "-1e+300%";
}

void tst_RecordsetTableModel::formats()
{
    QFETCH(QVariant, value);
    QFETCH(int, format);
    QFETCH(int, kind);
    QFETCH(int, decimals);
    QFETCH(QString, shown);
    FormatSettings::ApplyFormatSettings(decimals);
    QCOMPARE(TRecordsetTableModel::formatValue(value, TColumnFormat(format), TSqlColumnKind(kind)), shown);
}

// A grid over a real result: kinds come from the database's types, the exact value stays reachable, and
// the model keeps its rows after the statement is gone.
void tst_RecordsetTableModel::capturedFromTheDatabase()
{
    PELVORO_TEST_DATABASE(tdb);
    QSqlDatabase db = tdb->connect(QStringLiteral("model"));
    FormatSettings::ApplyFormatSettings(3);
    TRecordsetTableModel model;
    {
        TSqlStatement q(db, QStringLiteral("SELECT v.Name, v.Value_Net, v.Seq, v.Working_Date FROM (VALUES "
                                           "('Tea', CAST(1.5 AS NUMERIC(18,3)), CAST(7 AS BIGINT), "
                                           "CAST('2024-05-01' AS TIMESTAMP(3))), "
                                           "('Kunafa', CAST(1234.25 AS NUMERIC(18,3)), CAST(8 AS BIGINT), NULL)) "
                                           "AS v(Name, Value_Net, Seq, Working_Date) ORDER BY v.Seq"));
        q.exec();
        model.setRecordset(q.capture());
    }
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.columnCount(), 4);
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString().toLower(), QStringLiteral("value_net"));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("1.500"));
    QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("1,234.250"));
    QCOMPARE(model.data(model.index(1, 1), Qt::EditRole).toString(), QStringLiteral("1234.250"));
    QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("7"));
    QCOMPARE(model.data(model.index(0, 3)).toString(), QStringLiteral("01/05/2024 00:00"));
    QCOMPARE(model.data(model.index(1, 3)).toString(), QString());
    QVERIFY(model.data(model.index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignTrailing);
    QVERIFY(model.data(model.index(0, 0), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignLeading);
    QCOMPARE(model.rawValue(1, QStringLiteral("SEQ")).toLongLong(), 8);

    // The currency decimals change: the grid shows the same amount with the new format.
    FormatSettings::ApplyFormatSettings(2);
    QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("1,234.25"));
}

void tst_RecordsetTableModel::chosenColumns()
{
    TCapturedRecordset set({"Master_ID", "Value_Net", "isPaid"},
                           {TSqlColumnKind::Integer, TSqlColumnKind::Decimal, TSqlColumnKind::Integer});
    set.appendRow({qlonglong(12), QStringLiteral("20.000"), 1});
    set.appendRow({qlonglong(13)});
    TRecordsetTableModel model;
    model.setColumns({{"value_net", "Net", TColumnFormat::Auto},
                      {"isPaid", "Paid", TColumnFormat::Flag},
                      {"Missing", QString(), TColumnFormat::Text}});
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setRecordset(set);
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Net"));
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Missing"));
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("20.00"));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("Yes"));
    QCOMPARE(model.data(model.index(1, 0)).toString(), QString());
    QCOMPARE(model.data(model.index(1, 1)).toString(), QString());
    QCOMPARE(model.data(model.index(0, 2)).toString(), QString());
}

QTEST_GUILESS_MAIN(tst_RecordsetTableModel)
#include "tst_recordsettablemodel.moc"
