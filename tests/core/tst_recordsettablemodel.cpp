/*
 * Checks how the recordset table model turns captured rows into grid cells. The static formatter
 * is tested against the global format settings. A live query checks the column kinds, alignment,
 * edit and raw values. Chosen columns are matched to recordset names and given headers. Reloads
 * with a key column must report exactly which rows came, went or changed. The lines helper builds
 * small recordsets from text, and TToldViews records the model's signals in the order they arrive.
 */
#include "core/FormatSettingsUnit.h"
#include "core/RecordsetTableModel.h"
#include "support/TestDatabase.h"

#include <QAbstractItemModelTester>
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
    void keyedChanges_data();
    void keyedChanges();
    void keyedChangesOfCapturedRows();
};

namespace {

// Rows written "key:name:hidden,key:name:hidden" ("" for none); the model shows the key and the name.
TCapturedRecordset lines(const QString &rows)
{
    // Only Detail_ID and Item_Name are given to the model in keyedChanges; Remarks stays hidden,
    // so a change to it alone must produce no signal.
    TCapturedRecordset set({"Detail_ID", "Item_Name", "Remarks"},
                           {TSqlColumnKind::Integer, TSqlColumnKind::Text, TSqlColumnKind::Text});
    // SkipEmptyParts turns "" into a recordset with no rows, which the "every line went" and
    // "lines into an empty list" rows rely on.
    for (const QString &row : rows.split(u',', Qt::SkipEmptyParts)) {
        const QStringList cells = row.split(u':');
        // QStringList::value returns an empty string for a missing part, so "1:Tea" yields key 1,
        // name Tea and empty Remarks.
        set.appendRow({cells.value(0).toLongLong(), cells.value(1), cells.value(2)});
    }
    return set;
}

// What the views were told, one entry a signal: "reset", "removed 1-2", "inserted 0-0", "changed 3-4".
struct TToldViews {
    // Entries are kept in the order the signals were emitted, so a comparison also checks the
    // order of removals, insertions and changes.
    QStringList told;
    explicit TToldViews(QAbstractItemModel &model)
    {
        QObject::connect(&model, &QAbstractItemModel::modelReset, &model, [this] { told << QStringLiteral("reset"); });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &model, [this](const QModelIndex &, int f, int l) {
            told << QStringLiteral("removed %1-%2").arg(f).arg(l);
        });
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &model, [this](const QModelIndex &, int f, int l) {
            told << QStringLiteral("inserted %1-%2").arg(f).arg(l);
        });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &model,
                         [this](const QModelIndex &from, const QModelIndex &to) {
                             // Only rows are recorded, not columns or roles, so one entry such as
                             // "changed 0-1" covers a run of neighbouring rows.
                             told << QStringLiteral("changed %1-%2").arg(from.row()).arg(to.row());
                         });
    }
};

} // namespace

void tst_RecordsetTableModel::cleanup()
{
    // Tests change the decimals globally; putting 2 back keeps chosenColumns and the two-decimal
    // rows independent of the order the tests run in.
    FormatSettings::ApplyFormatSettings(2);
}

void tst_RecordsetTableModel::formats_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("format");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("shown");
    // With Auto, the column kind decides the format.
    const int Auto = int(TColumnFormat::Auto);
    // Decimal text 1234.5 with 3 decimals gets grouping and padding: "1,234.500".
    QTest::newRow("numeric as money, 3 decimals")
        << QVariant(QStringLiteral("1234.5")) << Auto << int(TSqlColumnKind::Decimal) << 3 << "1,234.500";
    // -0.125 rounded to 2 decimals must come out as "-0.13".
    QTest::newRow("numeric as money, 2 decimals")
        << QVariant(QStringLiteral("-0.125")) << Auto << int(TSqlColumnKind::Decimal) << 2 << "-0.13";
    // The amount arrives as text, and every digit must appear in the result, including all three
    // decimals.
    QTest::newRow("exact beyond a double") << QVariant(QStringLiteral("123456789012.345")) << Auto
                                           << int(TSqlColumnKind::Decimal) << 3 << "123,456,789,012.345";
    // An Integer column ignores the decimals setting and adds no grouping, so 4300000123 stays as
    // it is.
    QTest::newRow("integer without grouping")
        << QVariant(qlonglong(4300000123)) << Auto << int(TSqlColumnKind::Integer) << 2 << "4300000123";
    QTest::newRow("date") << QVariant(QDate(2024, 12, 31)) << Auto << int(TSqlColumnKind::Date) << 2 << "31/12/2024";
    // The seconds are dropped; only hours and minutes are shown.
    QTest::newRow("date-time") << QVariant(QDateTime(QDate(2024, 5, 1), QTime(13, 45, 12))) << Auto
                               << int(TSqlColumnKind::DateTime) << 2 << "01/05/2024 13:45";
    QTest::newRow("flag column") << QVariant(1) << int(TColumnFormat::Flag) << int(TSqlColumnKind::Integer) << 2
                                 << "Yes";
    // The trailing zeros of "12.500" are dropped even though decimals is 2, giving "12.5%".
    QTest::newRow("percentage") << QVariant(QStringLiteral("12.500")) << int(TColumnFormat::Percentage)
                                << int(TSqlColumnKind::Decimal) << 2 << "12.5%";
    // The Text format shows the stored text unchanged, trailing zeros included.
    QTest::newRow("numeric shown as text") << QVariant(QStringLiteral("15.000")) << int(TColumnFormat::Text)
                                           << int(TSqlColumnKind::Decimal) << 2 << "15.000";
    // A null QString variant on a Decimal column shows as empty text, not as a zero amount.
    QTest::newRow("null") << QVariant(QMetaType::fromType<QString>()) << Auto << int(TSqlColumnKind::Decimal) << 2
                          << "";
    // Values no amount holds are shown as they came rather than as 0.
    QTest::newRow("money beyond the range")
        << QVariant(1e300) << int(TColumnFormat::Money) << int(TSqlColumnKind::Decimal) << 2 << "1e+300";
    // 1e16 as a whole number is shown as plain digits, with no grouping and no decimals.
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
    // formatValue reads the global settings, so the decimals must be applied before the call.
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
        // q is destroyed at the closing brace, so every read below comes from what setRecordset
        // received.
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
    // toLower keeps the check independent of the case in which the server reports column names.
    QCOMPARE(model.headerData(1, Qt::Horizontal).toString().toLower(), QStringLiteral("value_net"));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("1.500"));
    QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("1,234.250"));
    // EditRole gives the exact ungrouped text, unlike the grouped DisplayRole text one line above.
    QCOMPARE(model.data(model.index(1, 1), Qt::EditRole).toString(), QStringLiteral("1234.250"));
    QCOMPARE(model.data(model.index(0, 2)).toString(), QStringLiteral("7"));
    // A TIMESTAMP that holds only a date is shown with 00:00.
    QCOMPARE(model.data(model.index(0, 3)).toString(), QStringLiteral("01/05/2024 00:00"));
    QCOMPARE(model.data(model.index(1, 3)).toString(), QString());
    // Numeric columns align to the trailing edge, and the text column to the leading edge.
    QVERIFY(model.data(model.index(0, 1), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignTrailing);
    QVERIFY(model.data(model.index(0, 0), Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignLeading);
    // "SEQ" finds the column named Seq, so rawValue matches names regardless of case.
    QCOMPARE(model.rawValue(1, QStringLiteral("SEQ")).toLongLong(), 8);

    // The currency decimals change: the grid shows the same amount with the new format.
    FormatSettings::ApplyFormatSettings(2);
    // No new recordset is set: the cell is formatted again on read with the current decimals.
    QCOMPARE(model.data(model.index(1, 1)).toString(), QStringLiteral("1,234.25"));
}

void tst_RecordsetTableModel::chosenColumns()
{
    TCapturedRecordset set({"Master_ID", "Value_Net", "isPaid"},
                           {TSqlColumnKind::Integer, TSqlColumnKind::Decimal, TSqlColumnKind::Integer});
    set.appendRow({qlonglong(12), QStringLiteral("20.000"), 1});
    // This row has only its key; its missing cells must read as empty text.
    set.appendRow({qlonglong(13)});
    TRecordsetTableModel model;
    // "value_net" matches Value_Net in spite of its case; "Missing" is absent from the recordset,
    // and its empty title makes the header fall back to the name.
    model.setColumns({{"value_net", "Net", TColumnFormat::Auto},
                      {"isPaid", "Paid", TColumnFormat::Flag},
                      {"Missing", QString(), TColumnFormat::Text}});
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    model.setRecordset(set);
    // Without a key column, loading a recordset resets the model exactly once.
    QCOMPARE(reset.count(), 1);
    QCOMPARE(model.columnCount(), 3);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Net"));
    QCOMPARE(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("Missing"));
    // Auto on a Decimal column with the 2 decimals restored by cleanup turns "20.000" into
    // "20.00".
    QCOMPARE(model.data(model.index(0, 0)).toString(), QStringLiteral("20.00"));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QStringLiteral("Yes"));
    QCOMPARE(model.data(model.index(1, 0)).toString(), QString());
    QCOMPARE(model.data(model.index(1, 1)).toString(), QString());
    // A chosen column that the recordset lacks reads as empty text.
    QCOMPARE(model.data(model.index(0, 2)).toString(), QString());
}

void tst_RecordsetTableModel::keyedChanges_data()
{
    QTest::addColumn<bool>("keyed");
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QStringList>("told");
    // Juice lands at row 1; Cola and Water move down but are unchanged, so only the insertion is
    // reported.
    QTest::newRow("a line added between two") << true << "1:Tea,2:Cola,3:Water"
                                              << "1:Tea,4:Juice,2:Cola,3:Water" << QStringList{"inserted 1-1"};
    QTest::newRow("a name changed") << true << "1:Tea,2:Cola,3:Water"
                                    << "1:Tea,2:Cola Zero,3:Water" << QStringList{"changed 1-1"};
    QTest::newRow("only a column not shown changed") << true << "1:Tea:,2:Cola:"
                                                     << "1:Tea:no sugar,2:Cola:" << QStringList{};
    // Juice (3) is removed before Cola (1), highest first, so the lower index is still valid when
    // its removal is reported. That leaves keys 1, 3, 5, and Soup is inserted at row 2. The
    // changes are then reported at new positions: Tea at 0 and Ayran at 3.
    QTest::newRow("two went, one came, two changed")
        << true << "1:Tea,2:Cola,3:Water,4:Juice,5:Ayran"
        << "1:Tea!,3:Water,6:Soup,5:Ayran!"
        << QStringList{"removed 3-3", "removed 1-1", "inserted 2-2", "changed 0-0", "changed 3-3"};
    // Adjacent changed rows are reported together as one range.
    QTest::newRow("neighbours changed, told together") << true << "1:Tea,2:Cola,3:Water"
                                                       << "1:Tea!,2:Cola!,3:Water" << QStringList{"changed 0-1"};
    QTest::newRow("every line went") << true << "1:Tea,2:Cola"
                                     << "" << QStringList{"removed 0-1"};
    QTest::newRow("lines into an empty list") << true << ""
                                              << "7:Tea,8:Cola" << QStringList{"inserted 0-1"};
    // The same keys in a different order cannot be described as inserts and removes, so the model
    // resets.
    QTest::newRow("rows in another order: reset") << true << "1:Tea,2:Cola,3:Water"
                                                  << "2:Cola,1:Tea,3:Water" << QStringList{"reset"};
    QTest::newRow("a key twice: reset") << true << "1:Tea,2:Cola"
                                        << "1:Tea,1:Tea,2:Cola" << QStringList{"reset"};
    // Without a key column, even a plain insertion is reported as a reset.
    QTest::newRow("no key column: reset") << false << "1:Tea,2:Cola"
                                          << "1:Tea,3:Juice,2:Cola" << QStringList{"reset"};
}

// With a key column the views are told which rows came, went and changed; what they then read is the new recordset,
// row for row, and an index kept on a row that stayed still points at it.
void tst_RecordsetTableModel::keyedChanges()
{
    QFETCH(bool, keyed);
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(QStringList, told);
    TRecordsetTableModel model;
    // The tester checks every signal and index against the item model rules, and turns any breach
    // into a test failure.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    model.setColumns({{"Detail_ID", "M", TColumnFormat::Integer}, {"Item_Name", "Item Name", TColumnFormat::Text}});
    if (keyed)
        model.setKeyColumn(QStringLiteral("detail_id"));
    model.setRecordset(lines(before));
    // The index stays invalid when the before list has no key 3.
    QPersistentModelIndex water;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.rawValue(row, QStringLiteral("Detail_ID")).toInt() == 3)
            water = model.index(row, 1);
    }
    // The recorder is attached after the first load, so only the signals of the second
    // setRecordset are compared.
    TToldViews views(model);
    const TCapturedRecordset now = lines(after);
    model.setRecordset(now);
    QCOMPARE(views.told, told);
    QCOMPARE(model.rowCount(), now.rowCount());
    for (int row = 0; row < now.rowCount(); ++row) {
        QCOMPARE(model.data(model.index(row, 0)).toString(), now.value(row, 0).toString());
        QCOMPARE(model.data(model.index(row, 1)).toString(), now.value(row, 1).toString());
        // Remarks is not a shown column, yet rawValue must still return the new value.
        QCOMPARE(model.rawValue(row, QStringLiteral("Remarks")), now.value(row, 2));
    }
    // The position is checked only when the model did not reset, because a reset does not keep
    // persistent indexes pointing at their rows.
    if (water.isValid() && told != QStringList{"reset"})
        QCOMPARE(water.data().toString(), QStringLiteral("Water"));
}

// Rows as the server sent them are compared as the text it sent: the same list read again changes nothing, a
// changed amount changes its row.
void tst_RecordsetTableModel::keyedChangesOfCapturedRows()
{
    PELVORO_TEST_DATABASE(tdb);
    QSqlDatabase db = tdb->connect(QStringLiteral("keyed"));
    // Both rows are always the same except the second row's Value_Net, which is spliced into the
    // SQL from net.
    auto read = [&](const char *net) {
        TSqlStatement q(db, QStringLiteral("SELECT v.Master_ID, v.Value_Net, v.Opened FROM (VALUES "
                                           "(CAST(7 AS BIGINT), CAST(1.5 AS NUMERIC(18,3)), CAST('2024-05-01 10:00' "
                                           "AS TIMESTAMP(3))), (CAST(8 AS BIGINT), CAST(%1 AS NUMERIC(18,3)), NULL)) "
                                           "AS v(Master_ID, Value_Net, Opened) ORDER BY v.Master_ID")
                                .arg(QLatin1String(net)));
        q.exec();
        return q.capture();
    };
    TRecordsetTableModel model;
    model.setKeyColumn(QStringLiteral("Master_ID"));
    model.setRecordset(read("2"));
    TToldViews views(model);
    // The same query returns the same text for every cell, so reloading must emit nothing.
    model.setRecordset(read("2"));
    QCOMPARE(views.told, QStringList());
    model.setRecordset(read("2.25"));
    // Only the row with key 8 has a new amount, so only row 1 is reported.
    QCOMPARE(views.told, QStringList{"changed 1-1"});
    // The edit value keeps the three decimals of NUMERIC(18,3), so 2.25 reads back as "2.250".
    QCOMPARE(model.data(model.index(1, 1), Qt::EditRole).toString(), QStringLiteral("2.250"));
}

QTEST_GUILESS_MAIN(tst_RecordsetTableModel)
#include "tst_recordsettablemodel.moc"
