// The outlet settings forms: the default store and the orders printing method, written into this outlet's settings
// row only, refused without a choice, rolled back and reported on a failure.

#include "core/PgConnection.h"
#include "settingsforms/OutletSettingsUnits.h"
#include "support/OrderTestOutlet.h"
#include "support/ScriptedDialogs.h"
#include "support/TestDatabase.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

using namespace OrderTestOutlet;

namespace {

// Runs both outlet settings dialogs against a real test database, with the stores list scripted
// rather than read from it. Each init rebuilds the same rows: this outlet on store 22 with account
// 14010022, plus a neighbouring outlet (OutletId + 1) holding different values that every save
// must leave alone. The store form takes its list through a fetch callback made by storesAnswer,
// so a test picks both the stores and a fetch failure. Server-side failures come from a trigger
// that failUpdates installs and init always drops. ScriptedDialogs collects the message boxes the
// forms raise, and the tests compare their exact texts.
const TOutletStoresDataSet DemoStores{{11, QStringLiteral("Main Store"), 14010011},
                                      {22, QStringLiteral("Bar Store"), 14010022}};

// The callback always clears the target first, so a failing fetch hands the form an empty list; a
// non-empty error makes it return false with that text in why. Its two QString arguments are
// ignored.
TOutletStoreSettingsController::TFetchStores storesAnswer(const TOutletStoresDataSet &stores, const QString &error = {})
{
    return [stores, error](TOutletStoresDataSet *target, const QString &, const QString &, QString &why) {
        target->clear();
        if (!error.isEmpty()) {
            why = error;
            return false;
        }
        *target = stores;
        return true;
    };
}

} // namespace

// QtTest runs initTestCase once and init before every test function and every data row, so each
// case starts from the same rows with no trigger.
class tst_OutletSettings : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void storeFormShowsTheStoredStore();
    void storeFormSavesThisOutletOnly();
    void storeFormWithoutStoresRefusesToSave();
    void storeFormFailureRollsBack();
    void kitchenFormStoresTheExactText_data();
    void kitchenFormStoresTheExactText();
    void kitchenFormReadsAnyLetterCase_data();
    void kitchenFormReadsAnyLetterCase();
    void kitchenFormRefusesNoChoice();
    void kitchenFormFailureStaysOpen();

private:
    // Passing another outlet id makes a form that writes a different row;
    // storeFormFailureRollsBack uses OutletId + 5, which has no row at all.
    TTerminalScope scope(qint64 outlet = OutletId) const;
    QVariant outletValue(const QString &column, qint64 outlet = OutletId) const;
    void failUpdates(bool fail);

    std::unique_ptr<TestDatabase> m_tdb;
    QSqlDatabase m_db;
};

void tst_OutletSettings::initTestCase()
{
    QString why;
    m_tdb = TestDatabase::create(&why);
    if (!m_tdb)
        QSKIP(qPrintable(why));
    // The schema is applied once here; per-test data is rebuilt in init.
    m_tdb->applySchema();
    m_db = OrderTestOutlet::connect(*m_tdb, QStringLiteral("outlet settings"));
}

void tst_OutletSettings::init()
{
    // Dropped first: a test that stopped before its own failUpdates(false) would otherwise leave
    // the trigger in place, and the UPDATE below would be refused.
    failUpdates(false);
    reset(m_db);
    // Another outlet of the same restaurant, whose row no form of this terminal may touch.
    exec(m_db, QStringLiteral("INSERT INTO POSGeneralSettings (Customer_ID, Restaurant_ID, Outlet_ID, Working_Date, "
                              "Printing_Options, Inventory_Account, Default_Store_ID) VALUES "
                              "(%1, %2, %3, '2024-05-01', 'Kitchen Printers', 555, 55)")
                   .arg(CustomerId)
                   .arg(RestaurantId)
                   .arg(OutletId + 1));
    // Store 22 and account 14010022 match the second DemoStores entry, so a form opened with
    // DemoStores starts on "Bar Store", and the rollback tests can check that 22 survives.
    exec(m_db, QStringLiteral("UPDATE POSGeneralSettings SET Inventory_Account = 14010022, Default_Store_ID = 22 "
                              "WHERE Outlet_ID = %1")
                   .arg(OutletId));
}

TTerminalScope tst_OutletSettings::scope(qint64 outlet) const
{
    TTerminalScope s;
    s.Connection = m_db;
    s.Tenant = TTenant::fromIds(CustomerId, RestaurantId, outlet);
    return s;
}

QVariant tst_OutletSettings::outletValue(const QString &column, qint64 outlet) const
{
    return scalar(m_db,
                  QStringLiteral("SELECT %1 FROM POSGeneralSettings WHERE Outlet_ID = %2").arg(column).arg(outlet));
}

// A server-side refusal of every update of the settings row.
void tst_OutletSettings::failUpdates(bool fail)
{
    if (fail) {
        // The function raises for every updated row; its message text is what
        // storeFormFailureRollsBack looks for in the error dialog.
        exec(m_db, QStringLiteral("CREATE OR REPLACE FUNCTION refuse_settings() RETURNS trigger AS $$ BEGIN "
                                  "RAISE EXCEPTION 'settings are locked by the back office'; END $$ LANGUAGE plpgsql"));
        exec(m_db, QStringLiteral("CREATE TRIGGER refuse_settings BEFORE UPDATE ON POSGeneralSettings "
                                  "FOR EACH ROW EXECUTE FUNCTION refuse_settings()"));
    } else {
        // IF EXISTS keeps this harmless when no trigger was created, which is the usual case in
        // init.
        exec(m_db, QStringLiteral("DROP TRIGGER IF EXISTS refuse_settings ON POSGeneralSettings"));
    }
}

void tst_OutletSettings::storeFormShowsTheStoredStore()
{
    ScriptedDialogs dialogs;
    TOutletStoreSettingsForm form(scope(), nullptr, storesAnswer(DemoStores));
    QCOMPARE(form.windowTitle(), QStringLiteral("Outlet Store Settings Form"));
    QCOMPARE(form.cb_DefaultStore->count(), 2);
    // Preselected because its id 22 matches the stored Default_Store_ID; the account field then
    // follows the selection, 14010011 for index 0.
    QCOMPARE(form.cb_DefaultStore->currentText(), QStringLiteral("Bar Store"));
    QCOMPARE(form.edt_StoreAccount->text(), QStringLiteral("14010022"));
    QVERIFY(form.edt_StoreAccount->isReadOnly());
    form.cb_DefaultStore->setCurrentIndex(0);
    QCOMPARE(form.edt_StoreAccount->text(), QStringLiteral("14010011"));
    QCOMPARE(form.controller()->ChosenStoreId(), qint64(11));
    QVERIFY(dialogs.messages().isEmpty());
}

void tst_OutletSettings::storeFormSavesThisOutletOnly()
{
    ScriptedDialogs dialogs;
    TOutletStoreSettingsForm form(scope(), nullptr, storesAnswer(DemoStores));
    form.cb_DefaultStore->setCurrentIndex(0);
    QTest::mouseClick(form.btn_Save, Qt::LeftButton);
    QCOMPARE(dialogs.messages(), QStringList{"Settings Saved Successfully!\nAll POS terminals must be restarted"});
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(outletValue(QStringLiteral("Inventory_Account")).toLongLong(), 14010011);
    QCOMPARE(outletValue(QStringLiteral("Default_Store_ID")).toLongLong(), 11);
    // The neighbour still holds 555 and 55, so the update reached only this outlet's row.
    QCOMPARE(outletValue(QStringLiteral("Inventory_Account"), OutletId + 1).toLongLong(), 555);
    QCOMPARE(outletValue(QStringLiteral("Default_Store_ID"), OutletId + 1).toLongLong(), 55);
    // Idle means the save left no transaction open on the shared connection.
    QCOMPARE(DbTransactionState(m_db), TDbTransactionState::Idle);
}

void tst_OutletSettings::storeFormWithoutStoresRefusesToSave()
{
    {
        ScriptedDialogs dialogs;
        // The fetch fails while the form is being built, so its error message is already recorded
        // before any click.
        TOutletStoreSettingsForm form(scope(), nullptr, storesAnswer({}, QStringLiteral("Could not load stores list")));
        QCOMPARE(dialogs.messages(), QStringList{"Error fetching stores: Could not load stores list"});
        QCOMPARE(form.cb_DefaultStore->count(), 0);
        // The stored account is still shown, and saving would overwrite it with 0: refused.
        QCOMPARE(form.edt_StoreAccount->text(), QStringLiteral("14010022"));
        QTest::mouseClick(form.btn_Save, Qt::LeftButton);
        QCOMPARE(dialogs.messages().size(), 2);
        QCOMPARE(dialogs.messages().last(), QStringLiteral("Please choose the default store."));
        QVERIFY(form.result() != QDialog::Accepted);
    }
    {
        // The stored store is not among those of the outlet any more: nothing is chosen, nothing saved.
        ScriptedDialogs dialogs;
        // Store 33 does not match the stored 22, so the combo starts with no choice (index -1).
        TOutletStoreSettingsForm form(scope(), nullptr, storesAnswer({{33, QStringLiteral("New Store"), 14010033}}));
        QCOMPARE(form.cb_DefaultStore->currentIndex(), -1);
        QTest::mouseClick(form.btn_Save, Qt::LeftButton);
        QCOMPARE(dialogs.messages(), QStringList{"Please choose the default store."});
    }
    QCOMPARE(outletValue(QStringLiteral("Inventory_Account")).toLongLong(), 14010022);
    QCOMPARE(outletValue(QStringLiteral("Default_Store_ID")).toLongLong(), 22);
}

void tst_OutletSettings::storeFormFailureRollsBack()
{
    failUpdates(true);
    ScriptedDialogs dialogs;
    TOutletStoreSettingsForm form(scope(), nullptr, storesAnswer(DemoStores));
    form.cb_DefaultStore->setCurrentIndex(0);
    // Save is called directly to get its result; the trigger makes the UPDATE fail on the server.
    QVERIFY(!form.controller()->Save());
    QCOMPARE(dialogs.messages().size(), 1);
    QVERIFY2(dialogs.messages().first().startsWith(QStringLiteral("Something went wrong!\n")),
             qPrintable(dialogs.messages().first()));
    QVERIFY(dialogs.messages().first().contains(QStringLiteral("settings are locked by the back office")));
    QCOMPARE(dialogs.messageIcons().first(), QMessageBox::Critical);
    // The failed save was rolled back and left no transaction open on the connection.
    QCOMPARE(DbTransactionState(m_db), TDbTransactionState::Idle);
    failUpdates(false);
    QCOMPARE(outletValue(QStringLiteral("Default_Store_ID")).toLongLong(), 22);

    // An outlet without a settings row: nothing was saved, and it says so.
    ScriptedDialogs again;
    // No settings row exists for OutletId + 5, so the update touches nothing, and the form reports
    // that as a failure, not as a save.
    TOutletStoreSettingsForm other(scope(OutletId + 5), nullptr, storesAnswer(DemoStores));
    other.cb_DefaultStore->setCurrentIndex(1);
    QVERIFY(!other.controller()->Save());
    QCOMPARE(again.messages(), QStringList{"Something went wrong!\nThe settings of this outlet were not found."});
}

void tst_OutletSettings::kitchenFormStoresTheExactText_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("stored");
    QTest::newRow("0") << 0 << "Receipt Printer";
    QTest::newRow("1") << 1 << "Kitchen Printers";
    // The stored text keeps the list's own spelling; kitchenFormReadsAnyLetterCase depends on the
    // same spelling.
    QTest::newRow("2, as it is spelt") << 2 << "Kichen Tablets or KDS";
    QTest::newRow("3") << 3 << "Mix Mode (Kitchen Printers and Tablets)";
}

void tst_OutletSettings::kitchenFormStoresTheExactText()
{
    QFETCH(int, row);
    QFETCH(QString, stored);
    ScriptedDialogs dialogs;
    TKitchenOrdersSettingsForm form(scope());
    QCOMPARE(form.windowTitle(), QStringLiteral("Kitchen Orders Settings Form"));
    form.Reload();
    // Row 0 because the rebuilt row holds "Receipt Printer", as kitchenFormFailureStaysOpen
    // confirms after its refused update.
    QCOMPARE(form.lst_PrintingOptions->currentRow(), 0);
    form.lst_PrintingOptions->setCurrentRow(row);
    QTest::mouseClick(form.btn_Save, Qt::LeftButton);
    // This message is spelt differently from the store form's, and the comparison is exact.
    QCOMPARE(dialogs.messages(), QStringList{"Settings Saved Successfuly!\nAll POS terminals must be restarted"});
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(outletValue(QStringLiteral("Printing_Options")).toString(), stored);
    QCOMPARE(outletValue(QStringLiteral("Printing_Options"), OutletId + 1).toString(),
             QStringLiteral("Kitchen Printers"));
    QCOMPARE(form.controller()->StoredPrintingOptions(), stored);
}

void tst_OutletSettings::kitchenFormReadsAnyLetterCase_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<int>("row");
    QTest::newRow("lower case") << "receipt printer" << 0;
    QTest::newRow("upper case") << "KICHEN TABLETS OR KDS" << 2;
    // The correctly spelt "Kitchen" does not match the list's "Kichen" entry: case is ignored,
    // spelling is not, so nothing is selected.
    QTest::newRow("unknown") << "Kitchen Tablets or KDS" << -1;
    QTest::newRow("empty") << "" << -1;
}

void tst_OutletSettings::kitchenFormReadsAnyLetterCase()
{
    QFETCH(QString, stored);
    QFETCH(int, row);
    exec(m_db, QStringLiteral("UPDATE POSGeneralSettings SET Printing_Options = '%1' WHERE Outlet_ID = %2")
                   .arg(stored)
                   .arg(OutletId));
    ScriptedDialogs dialogs;
    TKitchenOrdersSettingsForm form(scope());
    form.show();
    // Expects an empty selection exactly when the data row gives -1, and otherwise the expected
    // row selected.
    QCOMPARE(form.lst_PrintingOptions->selectedItems().isEmpty(), row < 0);
    if (row >= 0)
        QCOMPARE(form.lst_PrintingOptions->row(form.lst_PrintingOptions->selectedItems().first()), row);

    // Saving the method read writes its canonical text.
    if (row >= 0) {
        QTest::mouseClick(form.btn_Save, Qt::LeftButton);
        // Saving writes the list's own text, so a stored "receipt printer" comes back as the entry
        // at row 0.
        QCOMPARE(outletValue(QStringLiteral("Printing_Options")).toString(),
                 TKitchenOrdersSettingsController::PrintingMethods().at(row));
    }
}

void tst_OutletSettings::kitchenFormRefusesNoChoice()
{
    // A value outside the list opens with nothing selected; the refused save must leave this text
    // in place.
    exec(m_db, QStringLiteral("UPDATE POSGeneralSettings SET Printing_Options = 'Something Else' WHERE Outlet_ID = %1")
                   .arg(OutletId));
    ScriptedDialogs dialogs;
    TKitchenOrdersSettingsForm form(scope());
    form.show();
    QVERIFY(form.lst_PrintingOptions->selectedItems().isEmpty());
    QTest::mouseClick(form.btn_Save, Qt::LeftButton);
    QCOMPARE(dialogs.messages(), QStringList{"Please choose the orders printing method."});
    QVERIFY(form.result() != QDialog::Accepted);
    QCOMPARE(outletValue(QStringLiteral("Printing_Options")).toString(), QStringLiteral("Something Else"));
}

void tst_OutletSettings::kitchenFormFailureStaysOpen()
{
    failUpdates(true);
    ScriptedDialogs dialogs;
    TKitchenOrdersSettingsForm form(scope());
    form.Reload();
    // Row 1 differs from the stored row 0, so any write that got through would show in the final
    // check.
    form.lst_PrintingOptions->setCurrentRow(1);
    QTest::mouseClick(form.btn_Save, Qt::LeftButton);
    QCOMPARE(dialogs.messages().size(), 1);
    QVERIFY(dialogs.messages().first().startsWith(QStringLiteral("Something went wrong!\n")));
    QVERIFY(form.result() != QDialog::Accepted);
    QCOMPARE(DbTransactionState(m_db), TDbTransactionState::Idle);
    failUpdates(false);
    // Still the rebuilt value, so the refused update wrote nothing.
    QCOMPARE(outletValue(QStringLiteral("Printing_Options")).toString(), QStringLiteral("Receipt Printer"));
}

QTEST_MAIN(tst_OutletSettings)
#include "tst_outletsettings.moc"
