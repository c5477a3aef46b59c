/*
 * Checks the form that turns a typed master id into an order's JSON snapshot, taking the tenant
 * keys from the terminal scope it is built with. The layout test needs no database. The other
 * tests each apply the schema to a fresh test database, seed it, and drive the form through the id
 * field and the Generate button as a user would. Success is judged against the JSON helper's own
 * output for the same keys. Failure is judged by the caught message box's text, title and icon,
 * and by the memo keeping its earlier text.
 */
#include "OrderSnapshotFixture.h"
#include "backoffice/OrderJsonHelper.h"
#include "backofficeforms/PrpareJsonForOrderUnit.h"
#include "controls/StyleManagerUnit.h"
#include "support/MessageBoxCatcher.h"
#include "support/ScreenPicture.h"
#include "support/TestDatabase.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

using namespace OrderSnapshotFixture;

namespace {

// The form over the terminal's 1024 x 768 screen, held to the fit rules.
void saveScreenshot(QWidget *widget, const QString &name)
{
    PELVORO_VERIFY_DIALOG_PICTURE(widget, QSize(1024, 768), QStringLiteral("backoffice"), name);
}

// The station's scope as the terminal hands it to the form: its connection and its tenant as the settings hold it.
TTerminalScope stationScope(const QSqlDatabase &db, const QString &customer, const QString &restaurant,
                            const QString &outlet)
{
    TTerminalScope scope;
    scope.Connection = db;
    // The ids go in as text, blanks included, so trimming and parsing are left to the form; an
    // empty customer reaches the form as '' and is refused like a bad master id.
    scope.Tenant = TTenant::fromText(customer, restaurant, outlet);
    return scope;
}

void generate(TPrpareJsonForOrderForm &form, const QString &masterId)
{
    // keyClicks appends to what the field already holds, so without the clear a second call would
    // send both ids run together.
    form.edt_Master_ID->clear();
    QTest::keyClicks(form.edt_Master_ID, masterId);
    QTest::mouseClick(form.btn_Generate, Qt::LeftButton);
}

} // namespace

// QtTest runs the private slots in declaration order, initTestCase first, and runs each test once
// per row of its _data slot.
class tst_PrpareJsonForOrderForm : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void layout();
    void generatesTheSnapshot();
    void badInputLeavesTheMemo_data();
    void badInputLeavesTheMemo();
};

void tst_PrpareJsonForOrderForm::initTestCase()
{
    // Style and zone are set once, before any form exists, so every later layout check and picture
    // uses the same style.
    TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
    setLocalZone("Asia/Riyadh");
}

void tst_PrpareJsonForOrderForm::layout()
{
    // An empty scope is enough here, since the layout checks read no data.
    TPrpareJsonForOrderForm form(TTerminalScope{});
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QCOMPARE(form.windowTitle(), QStringLiteral("Prpare Json For Order"));
    QCOMPARE(form.Label1->text(), QStringLiteral("Master ID:"));
    QCOMPARE(form.btn_Generate->text(), QStringLiteral("Generate"));
    QCOMPARE(form.edt_Master_ID->objectName(), QStringLiteral("edt_Master_ID"));
    QCOMPARE(form.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QCOMPARE(form.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
    // Touch targets.
    QVERIFY(form.edt_Master_ID->height() >= 48);
    QVERIFY(form.btn_Generate->height() >= 48);
    QVERIFY(form.btn_Generate->width() >= 48);
    QVERIFY(form.Memo1->verticalScrollBar()->width() >= 48);
    QVERIFY(form.Memo1->horizontalScrollBar()->height() >= 48);
    // The memo takes the room below the input row.
    QVERIFY(form.Memo1->geometry().top() > form.btn_Generate->geometry().bottom());
    QVERIFY(form.Memo1->height() > form.height() / 2);
}

void tst_PrpareJsonForOrderForm::generatesTheSnapshot()
{
    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase db = tdb->connect(QStringLiteral("preview"));
    QVERIFY(seed(db));
    // Settings may carry blanks around the ids.
    TPrpareJsonForOrderForm form(
        stationScope(db, QStringLiteral(" 9007199254740993 "), QStringLiteral("42"), QStringLiteral("7 ")));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The catcher records any message box; an empty text afterwards means none was shown.
    MessageBoxCatcher catcher;
    // The master id is the largest signed 64-bit value with blanks on both sides, so the form must
    // trim it and parse it without loss.
    generate(form, QStringLiteral("  9223372036854775807 "));
    QCOMPARE(catcher.text(), QString());
    const OrderJsonHelper::TOrderJsonResult expected =
        OrderJsonHelper::BuildOrderJson(db, CustomerID, RestaurantID, OutletID, MasterID);
    // The helper is called with the fixture's keys, so equality also shows that the blank-padded
    // settings resolved to those same keys.
    QVERIFY(expected.ok);
    QCOMPARE(form.Memo1->toPlainText(), expected.json);

    // Long single line: the horizontal scroll bar carries it.
    QVERIFY(form.Memo1->horizontalScrollBar()->maximum() > 0);
    saveScreenshot(&form, QStringLiteral("prpare-json-for-order"));

    // A second order replaces the text rather than adding to it.
    QVERIFY(exec(db, QStringLiteral("INSERT INTO OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID,"
                                    " Order_Seq, Order_Kind, Working_Date)"
                                    " VALUES (9007199254740993, 42, 7, 5, 2, 2, '2024-03-06')")));
    generate(form, QStringLiteral("5"));
    QCOMPARE(catcher.text(), QString());
    // The customer id appears as its exact 16 digits, a value a double could not hold.
    QVERIFY(form.Memo1->toPlainText().startsWith(
        QStringLiteral("{\"Master\":{\"Customer_ID\":9007199254740993,\"Restaurant_ID\":42,\"Outlet_ID\":7,"
                       "\"Master_ID\":5,")));
    QVERIFY(!form.Memo1->toPlainText().contains(QStringLiteral("9223372036854775807")));
}

void tst_PrpareJsonForOrderForm::badInputLeavesTheMemo_data()
{
    QTest::addColumn<QString>("customerSetting");
    QTest::addColumn<QString>("masterId");
    QTest::addColumn<QString>("message");
    QTest::newRow("letters") << "9007199254740993"
                             << "12a"
                             << "'12a' is not a valid integer value";
    // The message quotes the trimmed input, so three blanks show as ''.
    QTest::newRow("empty") << "9007199254740993"
                           << "   "
                           << "'' is not a valid integer value";
    QTest::newRow("decimal") << "9007199254740993"
                             << "1.5"
                             << "'1.5' is not a valid integer value";
    // One past the largest signed 64-bit value gets the same message as letters.
    QTest::newRow("beyond 64 bits") << "9007199254740993"
                                    << "9223372036854775808"
                                    << "'9223372036854775808' is not a valid integer value";
    QTest::newRow("tenant not set up") << ""
                                       << "9223372036854775807"
                                       << "'' is not a valid integer value";
    QTest::newRow("no such order") << "9007199254740993"
                                   << "123"
                                   << "OrdersMaster not found for given keys.";
    // This customer id and the seeded one round to the same double, so a lookup through doubles
    // would match the seeded order; only an integer comparison finds nothing.
    QTest::newRow("other customer") << "9007199254740992"
                                    << "9223372036854775807"
                                    << "OrdersMaster not found for given keys.";
}

void tst_PrpareJsonForOrderForm::badInputLeavesTheMemo()
{
    QFETCH(QString, customerSetting);
    QFETCH(QString, masterId);
    QFETCH(QString, message);

    PELVORO_TEST_DATABASE(tdb);
    tdb->applySchema();
    QSqlDatabase db = tdb->connect(QStringLiteral("preview"));
    QVERIFY(seed(db));
    // Clears whatever the seed put under the neighbouring customer id, so the other-customer row
    // can only be answered with not found.
    QVERIFY(exec(db, QStringLiteral("DELETE FROM OrdersMaster WHERE Customer_ID = 9007199254740992")));
    TPrpareJsonForOrderForm form(stationScope(db, customerSetting, QStringLiteral("42"), QStringLiteral("7")));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // A marker text: anything a failed generate wrote would replace it.
    form.Memo1->setPlainText(QStringLiteral("previous document"));

    MessageBoxCatcher catcher;
    // Only the first row saves a picture, so one image stands for the error box.
    if (QTest::currentDataTag() == QLatin1String("letters"))
        catcher.savePictureAs(QStringLiteral("backoffice"), QStringLiteral("prpare-json-for-order-error"));
    generate(form, masterId);
    QCOMPARE(catcher.text(), message);
    QCOMPARE(catcher.title(), QStringLiteral("Prpare Json For Order"));
    QCOMPARE(catcher.icon(), QMessageBox::Critical);
    QCOMPARE(form.Memo1->toPlainText(), QStringLiteral("previous document"));
    // An error leaves the form open for another try.
    QVERIFY(form.isVisible());
}

QTEST_MAIN(tst_PrpareJsonForOrderForm)
#include "tst_prparejsonfororderform.moc"
