/*
 * Checks a combo box that lists the rows of a bound item model or captured recordset by a text
 * field and keeps each row's 64-bit id beside its text. Each test builds a source, binds it with
 * SetDataSource and the text and value field names, then calls Fill before it reads or sets the
 * selection by id. The headers of sections() are lowercase while the bound names are mixed case,
 * so field names are expected to match without regard to letter case. The ids sit at the edges of
 * the 64-bit range, so any pass through a double would show up as a wrong text or a failed match.
 * The last test binds rows read from a table in the test database.
 */
#include "controls/UDBIDComboBox.h"
#include "core/RecordsetTableModel.h"
#include "core/SqlStatement.h"
#include "support/TestDatabase.h"

#include <QAbstractItemView>
#include <QSignalSpy>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardItemModel>
#include <QtTest>

// Ids that a double cannot hold: 2^53 + 1, the largest 64-bit id and the smallest one.
static const qint64 AboveDouble = 9007199254740993LL;
static const qint64 Largest = 9223372036854775807LL;
static const qint64 Smallest = -9223372036854775807LL - 1;

// Dining sections as the table picker reads them: Section_ID, Section_Name.
static std::unique_ptr<QStandardItemModel> sections()
{
    // Two columns and no rows yet; the lowercase headers only match "Section_ID" and
    // "Section_Name" if the lookup ignores case.
    auto model = std::make_unique<QStandardItemModel>(0, 2);
    model->setHorizontalHeaderLabels({QStringLiteral("section_id"), QStringLiteral("section_name")});
    const QList<std::pair<qint64, QString>> rows = {
        {AboveDouble, QStringLiteral("Main Hall")},
        {AboveDouble + 1, QStringLiteral("Terrace")},
        {Largest, QStringLiteral("Family")},
        {Smallest, QStringLiteral("Staff")},
    };
    // Row order fixes the indexes the other tests expect: 0 Main Hall, 1 Terrace, 2 Family
    // (Largest), 3 Staff (Smallest).
    for (const auto &[id, name] : rows) {
        auto *idItem = new QStandardItem;
        // Stored as qlonglong so every bit is kept; as a double, 2^53 + 1 would round to 2^53 and
        // collide with nothing or the wrong row.
        idItem->setData(QVariant(qlonglong(id)), Qt::EditRole);
        model->appendRow({idItem, new QStandardItem(name)});
    }
    return model;
}

// Binds the source first, then the text and value field names, as a screen would.
static void bind(TDBIDComboBox &combo, QAbstractItemModel *model)
{
    combo.SetDataSource(model);
    combo.SetDataTextField(QStringLiteral("Section_Name"));
    combo.SetDataValueField(QStringLiteral("Section_ID"));
}

class tst_DBIDComboBox : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fillKeepsSixtyFourBitIdsExactly();
    void chooseItem();
    void indexOfIdAcceptsAnyIntegerForm_data();
    void indexOfIdAcceptsAnyIntegerForm();
    void unknownIdClearsTheSelection();
    void fillWithoutAnActiveSourceLeavesTheList_data();
    void fillWithoutAnActiveSourceLeavesTheList();
    void destroyedSourceIsForgotten();
    void fingerSized();
    void fromTheOutletDatabase();
};

// After Fill the first row is selected. SelectedID must come back as LongLong and not as a double.
// SetSelectedID is tried at both ends of the range, and Refresh must reload the same four rows.
void tst_DBIDComboBox::fillKeepsSixtyFourBitIdsExactly()
{
    auto model = sections();
    TDBIDComboBox combo;
    bind(combo, model.get());
    QVERIFY(combo.Fill());
    QCOMPARE(combo.count(), 4);
    QCOMPARE(combo.currentIndex(), 0); // the first section is selected
    QCOMPARE(combo.SelectedText(), QStringLiteral("Main Hall"));
    // The type check catches an id that has been turned into a double, even where its value
    // happens to compare equal.
    QCOMPARE(combo.SelectedID().typeId(), int(QMetaType::LongLong));
    QCOMPARE(combo.SelectedID().toLongLong(), AboveDouble);
    QCOMPARE(combo.SelectedIdValue(), std::optional<qint64>(AboveDouble));
    combo.SetSelectedID(QVariant(qlonglong(AboveDouble + 1)));
    QCOMPARE(combo.SelectedText(), QStringLiteral("Terrace"));
    QCOMPARE(combo.SelectedID().toLongLong(), AboveDouble + 1);
    combo.SetSelectedID(QVariant(qlonglong(Largest)));
    QCOMPARE(combo.SelectedIdValue(), std::optional<qint64>(Largest));
    combo.SetSelectedID(QVariant(qlonglong(Smallest)));
    QCOMPARE(combo.SelectedIdValue(), std::optional<qint64>(Smallest));
    QCOMPARE(combo.Refresh(), true);
    QCOMPARE(combo.count(), 4);
}

// With the prompt shown, Fill puts it first, so the count is 4 sections + 1 = 5, and selects it.
// Its id stays an invalid QVariant until SetChooseValue gives it one.
void tst_DBIDComboBox::chooseItem()
{
    auto model = sections();
    TDBIDComboBox combo;
    bind(combo, model.get());
    combo.SetShowChooseItem(true);
    QCOMPARE(combo.ChooseText(), QStringLiteral("--- Choose ---"));
    QVERIFY(combo.Fill());
    QCOMPARE(combo.count(), 5);
    QCOMPARE(combo.SelectedText(), QStringLiteral("--- Choose ---"));
    QVERIFY(!combo.SelectedID().isValid()); // the prompt confirms nothing
    QVERIFY(!combo.SelectedIdValue());
    // A null id finds the prompt row, whose value is null. Without a prompt, null finds nothing
    // (see the data rows below).
    QCOMPARE(combo.IndexOfID(QVariant()), 0);
    combo.SetChooseValue(QVariant(0));
    combo.SetChooseText(QStringLiteral("All sections"));
    // Fill runs again so the new prompt text and value apply. The prompt stays selected and its
    // value 0 reads back as an id.
    QVERIFY(combo.Fill());
    QCOMPARE(combo.SelectedText(), QStringLiteral("All sections"));
    QCOMPARE(combo.SelectedIdValue(), std::optional<qint64>(0));
}

// Expected indexes follow the row order of sections(); -1 means no row matches.
void tst_DBIDComboBox::indexOfIdAcceptsAnyIntegerForm_data()
{
    QTest::addColumn<QVariant>("id");
    QTest::addColumn<int>("index");
    QTest::newRow("qint64") << QVariant(qlonglong(AboveDouble + 1)) << 1;
    // An unsigned form of Largest still fits a signed 64-bit value and matches Family.
    QTest::newRow("unsigned") << QVariant(qulonglong(Largest)) << 2;
    QTest::newRow("decimal text") << QVariant(QStringLiteral("9007199254740993")) << 0;
    // Text with a zero fractional part, as a NUMERIC column gives it, must still match the largest
    // id exactly.
    QTest::newRow("NUMERIC text") << QVariant(QStringLiteral("9223372036854775807.000")) << 2;
    // The text of the smallest 64-bit value must match Staff at index 3.
    QTest::newRow("negative text") << QVariant(QStringLiteral("-9223372036854775808")) << 3;
    // A double holding 2^53 + 1 has already lost it: it must not match 2^53 + 1.
    QTest::newRow("double cannot match") << QVariant(double(AboveDouble)) << -1;
    QTest::newRow("int that is not there") << QVariant(5) << -1;
    QTest::newRow("null is not a section") << QVariant() << -1;
    QTest::newRow("text that is not a number") << QVariant(QStringLiteral("Main Hall")) << -1;
}

void tst_DBIDComboBox::indexOfIdAcceptsAnyIntegerForm()
{
    QFETCH(QVariant, id);
    QFETCH(int, index);
    auto model = sections();
    TDBIDComboBox combo;
    bind(combo, model.get());
    QVERIFY(combo.Fill());
    QCOMPARE(combo.IndexOfID(id), index);
}

// An id that is not in the list leaves no current row: index -1, an invalid id and empty text.
void tst_DBIDComboBox::unknownIdClearsTheSelection()
{
    auto model = sections();
    TDBIDComboBox combo;
    bind(combo, model.get());
    QVERIFY(combo.Fill());
    combo.SetSelectedID(QVariant(qlonglong(42)));
    QCOMPARE(combo.currentIndex(), -1);
    QVERIFY(!combo.SelectedID().isValid());
    QCOMPARE(combo.SelectedText(), QString());
}

// Three ways of having no usable source: nothing bound, a recordset model without columns, or a
// value field the model lacks.
void tst_DBIDComboBox::fillWithoutAnActiveSourceLeavesTheList_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("no data source") << "none";
    QTest::newRow("grid model without columns") << "emptygrid";
    QTest::newRow("value field missing") << "nofield";
}

void tst_DBIDComboBox::fillWithoutAnActiveSourceLeavesTheList()
{
    QFETCH(QString, source);
    TDBIDComboBox combo;
    // An item added by hand before Fill shows whether a failed Fill clears the list: it must not.
    combo.AddItem(QStringLiteral("Kept"), QVariant(qlonglong(7)));
    TRecordsetTableModel emptyGrid;
    auto model = sections();
    if (source == "emptygrid")
        bind(combo, &emptyGrid);
    else if (source == "nofield") {
        bind(combo, model.get());
        combo.SetDataValueField(QStringLiteral("Table_ID"));
    } else {
        combo.SetDataTextField(QStringLiteral("Section_Name"));
        combo.SetDataValueField(QStringLiteral("Section_ID"));
    }
    QVERIFY(!combo.Fill());
    QCOMPARE(combo.count(), 1);
    QCOMPARE(combo.SelectedText(), QStringLiteral("Kept"));

    // A default-constructed captured recordset fails the same way and also keeps the list.
    QVERIFY(!combo.Fill(TCapturedRecordset()));
    QCOMPARE(combo.count(), 1);
}

// Resetting the unique_ptr deletes the model. The combo's DataSource reads null afterwards, so it
// follows the model's lifetime. Fill then fails and the four rows loaded earlier stay.
void tst_DBIDComboBox::destroyedSourceIsForgotten()
{
    auto model = sections();
    TDBIDComboBox combo;
    bind(combo, model.get());
    QVERIFY(combo.Fill());
    model.reset();
    QVERIFY(!combo.DataSource());
    QVERIFY(!combo.Fill());
    QCOMPARE(combo.count(), 4);
}

// Both the closed box and each row of its list must be at least 48 pixels tall, to suit a finger.
void tst_DBIDComboBox::fingerSized()
{
    TDBIDComboBox combo;
    QVERIFY(combo.sizeHint().height() >= 48);
    combo.AddItem(QStringLiteral("Main Hall"), QVariant(qlonglong(1)));
    QStyleOptionViewItem option;
    // An option set from the view gives the delegate the view's font and palette, as the open list
    // would use.
    option.initFrom(combo.view());
    QVERIFY(combo.itemDelegate()->sizeHint(option, combo.model()->index(0, 0)).height() >= 48);
}

// Creates a table in the test database, inserts four sections with one of them inactive, and binds
// the active ones read through a statement.
void tst_DBIDComboBox::fromTheOutletDatabase()
{
    PELVORO_TEST_DATABASE(tdb);
    QSqlDatabase db = tdb->connect(QStringLiteral("combo"));
    QSqlQuery q(db);
    QVERIFY2(q.exec(QStringLiteral("CREATE TABLE DinnerSections (Section_ID BIGINT PRIMARY KEY, "
                                   "Section_Name VARCHAR(100), isActive SMALLINT)")),
             qPrintable(q.lastError().text()));
    QVERIFY(q.prepare(QStringLiteral("INSERT INTO DinnerSections VALUES (:id, :name, :active)")));
    const QList<std::tuple<qint64, QString, int>> rows = {{AboveDouble, QStringLiteral("Main Hall"), 1},
                                                          {AboveDouble + 1, QStringLiteral("Terrace"), 1},
                                                          {Largest, QStringLiteral("قسم العائلات"), 1},
                                                          {Largest - 1, QStringLiteral("Closed"), 0}};
    for (const auto &[id, name, active] : rows) {
        // Binding as qlonglong keeps the ids exact on their way into the BIGINT column.
        q.bindValue(QStringLiteral(":id"), QVariant(qlonglong(id)));
        q.bindValue(QStringLiteral(":name"), name);
        q.bindValue(QStringLiteral(":active"), active);
        QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
    }
    // The inactive row is left out, so three rows come back; with the prompt the combo holds 4
    // items and Main Hall is the first section, at index 1.
    const QString select =
        QStringLiteral("SELECT Section_ID, Section_Name FROM DinnerSections WHERE isActive = 1 ORDER BY Section_Name");

    // Through a grid's model over the statement's rows, as a screen binds its dataset.
    TSqlStatement statement(db, select);
    const TCapturedRecordset captured = statement.execAndCapture();
    TRecordsetTableModel model;
    model.setRecordset(captured);
    TDBIDComboBox combo;
    bind(combo, &model);
    combo.SetShowChooseItem(true);
    QVERIFY(combo.Fill());
    QCOMPARE(combo.count(), 4);
    QCOMPARE(combo.itemText(1), QStringLiteral("Main Hall"));
    combo.SetSelectedID(QVariant(qlonglong(Largest)));
    QCOMPARE(combo.SelectedText(), QStringLiteral("قسم العائلات"));
    QCOMPARE(combo.SelectedIdValue(), std::optional<qint64>(Largest));
    combo.SetSelectedID(QVariant(qlonglong(AboveDouble + 1)));
    QCOMPARE(combo.SelectedIdValue(), std::optional<qint64>(AboveDouble + 1));

    // Straight from the statement's rows, fields named in any letter case.
    TDBIDComboBox fromRows;
    fromRows.SetDataTextField(QStringLiteral("SECTION_NAME"));
    fromRows.SetDataValueField(QStringLiteral("section_id"));
    QVERIFY(fromRows.Fill(captured));
    // Without the prompt the same three rows give a count of 3, and Main Hall (AboveDouble) is
    // selected first. Largest at index 2 shows the Arabic name sorted last.
    QCOMPARE(fromRows.count(), 3);
    QCOMPARE(fromRows.SelectedIdValue(), std::optional<qint64>(AboveDouble));
    QCOMPARE(fromRows.IndexOfID(QVariant(qlonglong(Largest))), 2);
}

QTEST_MAIN(tst_DBIDComboBox)
#include "tst_dbidcombobox.moc"
