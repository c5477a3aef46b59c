// The add-item dialog and the notes dialog, driven without being shown: the modifier pages and their minimum choice,
// the add-on texts as the engine receives them, the rights behind complimentary and open price, and the refusals.
#include "OrdersScreenFixture.h"
#include "controls/StyleManagerUnit.h"
#include "controls/UPosTouchKeyboard.h"
#include "controls/UTouchCalcEdit.h"
#include "controls/UTouchCheckbox.h"
#include "controls/UTouchModifierList.h"
#include "screenforms/NeoQtyUnit.h"
#include "screenforms/NotesUnit.h"
#include "support/ScreenPicture.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

// Runs the add-item dialog and the notes dialog offscreen, setting their fields and clicking their
// buttons directly, then checks what each leaves behind: the current modifier page, the result
// code, the add-on strings and totals, the choice object and the messages that ScriptedDialogs
// records. Each test builds a fresh form from the fixture's scope, engine and roles, and init
// calls resetDemo before every test slot. Data-driven slots pair a column table with a slot that
// replays the row. Two tests also show the dialogs, one to check the keyboard they are handed and
// one to save pictures at two screen sizes. The metatype declaration lets lists of TModifierSet be
// used as a QTest data column.
Q_DECLARE_METATYPE(TModifierSet)

namespace {

// Builds a modifier set whose add-ons are numbered id*10+i for i from 1 to addOns, so set 5 with 3
// add-ons holds 51, 52 and 53. Each add-on's price is its number times 100 raw units and its cost
// its number times 10, its name is the title plus its index ("Cooking 2"), and its last field is
// false. With addOns 0 the set starts empty, and callers append their own add-ons.
TModifierSet set(qint64 id, const QString &title, int minChoice, int maxChoice, int addOns)
{
    TModifierSet s;
    s.Set_ID = id;
    s.Set_Title = title;
    s.Min_Choice = minChoice;
    s.Max_Choice = maxChoice;
    s.Message_Waiter = title + QStringLiteral(" for the kitchen");
    for (int i = 1; i <= addOns; ++i) {
        const qint64 addOn = id * 10 + i;
        s.AddOns.append({addOn, QStringLiteral("%1 %2").arg(title).arg(i), QStringLiteral("ع%1").arg(addOn),
                         TMoney::fromRaw(addOn * 100), TMoney::fromRaw(addOn * 10), false});
    }
    return s;
}

// The item every add-item test uses: item 1201 at a displayed price of 3.25. openPrice sets
// Allow_Open_Price, which the rights test pairs with the Waiter_OpenPrice role to decide whether
// the price pad shows.
TMenuItem burger(bool openPrice = false)
{
    TMenuItem item;
    item.Item_ID = 1201;
    item.Item_Name_PL = QStringLiteral("Classic Beef Burger");
    item.Item_Name_SL = QStringLiteral("برجر لحم كلاسيك");
    item.Displayed_Price = *TMoney::parse(u"3.25");
    item.Allow_Open_Price = openPrice;
    return item;
}

// The pictures of the dialogs for review.
void savePicture(QWidget *widget, const QString &name, QWidget *dialog = nullptr)
{
    // Pending events are processed first, so layout and paint work queued by show() has run before
    // the picture is taken.
    QCoreApplication::processEvents();
    PELVORO_VERIFY_PICTURE(widget, QStringLiteral("screens"), name, dialog);
}

} // namespace

// Built on OrdersScreenFixture, whose scope(), m_engine, m_roles and demo data every test here
// builds its forms from.
class tst_NeoQtyForm : public OrdersScreenFixture
{
    Q_OBJECT
public:
    // The terminal's screen: the dialogs show in the middle of it.
    static void initMain() { UseOffscreenScreen(QSize(1024, 768)); }

private Q_SLOTS:
    // The style is chosen once for the whole run, before the demo data is seeded. The picture and
    // button-size checks below are taken under this style.
    void initTestCase()
    {
        TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
        seedDemo();
    }
    void init() { resetDemo(); }

    void itemWithoutSets();
    void modifierRules_data();
    void modifierRules();
    void addOnTextsAsTheEngineTakesThem();
    void openedAgainStartsAfresh();
    void rights_data();
    void rights();
    void quantityAndPriceRefusals_data();
    void quantityAndPriceRefusals();
    void notesDialog_data();
    void notesDialog();
    void keyboardHandedIn();
    void pictures();
};

// With no modifier sets the panel hides, the page label drops its count and CurrentSetIndex is -1.
// The quantity starts at 1 and the price at the item's displayed price. The seat list holds "No
// Seat Number" plus seats 1 to 68, 69 entries in all. Confirm then accepts at once with empty
// add-on strings, zero totals and no message.
void tst_NeoQtyForm::itemWithoutSets()
{
    TNeoQtyForm form(scope(), QStringLiteral("SAR"), nullptr);
    form.SetItem(burger(), {});
    QVERIFY(form.pnl_Modifiers->isHidden());
    QCOMPARE(form.lbl_Page->text(), QStringLiteral("Modifiers"));
    QCOMPARE(form.CurrentSetIndex(), -1);
    QCOMPARE(form.edt_Qty->ExactValue(), TMoney::fromUnits(1));
    QCOMPARE(form.edt_Price->ExactValue(), *TMoney::parse(u"3.25"));
    QCOMPARE(form.cb_Seats->count(), 69);
    QCOMPARE(form.cb_Seats->itemText(0), QStringLiteral("No Seat Number"));
    QCOMPARE(form.cb_Seats->itemText(68), QStringLiteral("Seat 68"));
    QVERIFY(!form.chk_Custody->isEnabled());
    // Created before Confirm so that any message Confirm shows is recorded in dialogs.messages();
    // here there must be none.
    ScriptedDialogs dialogs;
    form.Confirm();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(form.AddOns_IDs, QString());
    QCOMPARE(form.AddOns_Names_PL, QString());
    QVERIFY(form.TotalAddOns_Price.isZero());
    QVERIFY(form.TotalAddOns_Cost.isZero());
    QVERIFY(dialogs.messages().isEmpty());
}

// Each step: "tick N" (row of the page), "next", "previous" or "confirm"; the messages shown and where the dialog
// ends.
void tst_NeoQtyForm::modifierRules_data()
{
    // "page" is the CurrentSetIndex the dialog must end on, and "accepted" is whether result()
    // must be Accepted. A refusal from Next gives the bare rule, while a refusal from Confirm
    // first names the failing set on a line of its own.
    QTest::addColumn<QList<TModifierSet>>("sets");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("accepted");
    // Cooking needs exactly one of its three add-ons. Extras takes up to three of its four and may
    // stay empty.
    const QList<TModifierSet> cookingAndExtras = {set(5, QStringLiteral("Cooking"), 1, 1, 3),
                                                  set(6, QStringLiteral("Extras"), 0, 3, 4)};
    QTest::newRow("required set, nothing chosen: Next refuses")
        << cookingAndExtras << QStringList{"next"} << QStringList{"Please choose at least 1"} << 0 << false;
    QTest::newRow("required set, nothing chosen: Confirm refuses")
        << cookingAndExtras << QStringList{"confirm"} << QStringList{"Cooking\nPlease choose at least 1"} << 0 << false;
    QTest::newRow("required set chosen, optional left empty")
        << cookingAndExtras << QStringList{"tick 1", "next", "confirm"} << QStringList{} << 1 << true;
    // Ticking row 2 after row 0 in a one-choice set leaves a single tick, so Confirm passes on
    // page 0 with no message.
    QTest::newRow("single choice keeps one")
        << cookingAndExtras << QStringList{"tick 0", "tick 2", "confirm"} << QStringList{} << 0 << true;
    const QList<TModifierSet> twoRequired = {set(7, QStringLiteral("Sauces"), 2, 3, 3),
                                             set(8, QStringLiteral("Sides"), 1, 2, 2)};
    QTest::newRow("minimum 2, one ticked: Next refuses")
        << twoRequired << QStringList{"tick 0", "next"} << QStringList{"Please choose at least 2"} << 0 << false;
    QTest::newRow("minimum 2, one ticked: Confirm names the set")
        << twoRequired << QStringList{"tick 0", "confirm"} << QStringList{"Sauces\nPlease choose at least 2"} << 0
        << false;
    // Two ticks satisfy Sauces, and Next moves to Sides. Previous returns to page 0 without
    // testing Sides. Confirm then checks every set and refuses on Sides, which still has no tick,
    // while the page stays at 0.
    QTest::newRow("Previous never tests, Confirm tests every set")
        << twoRequired << QStringList{"tick 0", "tick 1", "next", "previous", "confirm"}
        << QStringList{"Sides\nPlease choose at least 1"} << 0 << false;
    QTest::newRow("both sets satisfied") << twoRequired << QStringList{"tick 0", "tick 2", "next", "tick 1", "confirm"}
                                         << QStringList{} << 1 << true;
    // With a maximum of 2 the third tick is refused with a message, but Confirm still accepts
    // because the set has no minimum.
    QTest::newRow("maximum reached refuses a fourth tick")
        << QList<TModifierSet>{set(9, QStringLiteral("Toppings"), 0, 2, 4)}
        << QStringList{"tick 0", "tick 1", "tick 2", "confirm"} << QStringList{"You can not choose more than 2"} << 0
        << true;
}

// Replays the steps against a fresh form. "tick N" selects row N of the current page through
// SetItemSelected with both flags true, "next" and "previous" click the page buttons, and any
// other step clicks Confirm. Before the steps, page 1 of N is shown, Previous is disabled, and
// Next is enabled only when there is a second set. After them, Previous must be enabled exactly
// when the dialog is past the first page.
void tst_NeoQtyForm::modifierRules()
{
    QFETCH(QList<TModifierSet>, sets);
    QFETCH(QStringList, steps);
    QFETCH(QStringList, messages);
    QFETCH(int, page);
    QFETCH(bool, accepted);
    ScriptedDialogs dialogs;
    TNeoQtyForm form(scope(), QStringLiteral("SAR"), nullptr);
    form.SetItem(burger(), sets);
    QCOMPARE(form.lbl_Page->text(), QStringLiteral("Modifiers 1 of %1").arg(sets.size()));
    QVERIFY(!form.btn_Previous->isEnabled());
    QCOMPARE(form.btn_Next->isEnabled(), sets.size() > 1);
    for (const QString &step : steps) {
        // mid(5) drops the five characters of "tick ", so "tick 2" selects row 2.
        if (step.startsWith(QLatin1String("tick ")))
            form.lst_Modifiers->SetItemSelected(step.mid(5).toInt(), true, true);
        else if (step == QLatin1String("next"))
            form.btn_Next->click();
        else if (step == QLatin1String("previous"))
            form.btn_Previous->click();
        else
            form.btn_Confirm->click();
    }
    QCOMPARE(dialogs.messages(), messages);
    QCOMPARE(form.CurrentSetIndex(), page);
    QCOMPARE(form.result() == QDialog::Accepted, accepted);
    QCOMPARE(form.btn_Previous->isEnabled(), page > 0);
}

// Picks add-on 5 on the first page and add-on 12 on the second, then sets quantity 2, seat 4 and a
// remark. Confirm must leave each ID followed by a comma and each name followed by '#'. The price
// total must be 0.5 + 0.25 = 0.75 and the cost total 0.1 + 0.08 = 0.18. The choice then goes to
// the engine's AddItem for order 900, and the stored row holds the IDs and names without their
// trailing separator. Its taxed price 4.000 is 3.25 plus 0.75.
void tst_NeoQtyForm::addOnTextsAsTheEngineTakesThem()
{
    // Add-ons 5 and 12 from two sets.
    TModifierSet first = set(1, QStringLiteral("First"), 0, 3, 0);
    first.AddOns.append(
        {5, QStringLiteral("Rare"), QStringLiteral("نصف"), *TMoney::parse(u"0.5"), *TMoney::parse(u"0.1"), false});
    TModifierSet second = set(2, QStringLiteral("Second"), 0, 3, 0);
    second.AddOns.append({12, QStringLiteral("Cheese"), QStringLiteral("جبنة"), *TMoney::parse(u"0.25"),
                          *TMoney::parse(u"0.08"), false});
    ScriptedDialogs dialogs;
    TNeoQtyForm form(scope(), QStringLiteral("SAR"), nullptr);
    form.SetItem(burger(), {first, second});
    form.lst_Modifiers->SetItemSelected(0, true, true);
    form.btn_Next->click();
    form.lst_Modifiers->SetItemSelected(0, true, true);
    // Quantity 1, plus one, plus one, minus one, ends at 2.
    form.btn_Plus->click();
    form.btn_Plus->click();
    form.btn_Minus->click();
    // Index 4 of the seat list is "Seat 4", since index 0 is "No Seat Number".
    form.cb_Seats->setCurrentIndex(4);
    form.Mem_Remarks->setPlainText(QStringLiteral("well done"));
    form.btn_Confirm->click();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(form.AddOns_IDs, QStringLiteral("5,12,"));
    QCOMPARE(form.AddOns_Names_PL, QStringLiteral("Rare#Cheese#"));
    QCOMPARE(form.AddOns_Names_SL, QStringLiteral("نصف#جبنة#"));
    QCOMPARE(form.TotalAddOns_Price.toString(2), QStringLiteral("0.75"));
    QCOMPARE(form.TotalAddOns_Cost.toString(2), QStringLiteral("0.18"));
    const TAddItemChoice choice = form.Choice();
    QCOMPARE(choice.Quantity, 2);
    QCOMPARE(choice.SeatNumber, 4);
    QCOMPARE(choice.Remarks, QStringLiteral("well done"));
    QVERIFY(!choice.Custody);

    // What the engine keeps of them.
    addDemoOrder(900, TOrderKind::Takeaway);
    // Only the add-on fields come from the dialog's choice; the rest of the input is filled in by
    // hand for item 1201.
    TOrderItemInput input;
    input.ItemID = 1201;
    input.CategoryID = 103;
    input.NamePL = QStringLiteral("Classic Beef Burger");
    input.Quantity = 1;
    input.DisplayedPrice = input.SelectedPrice = input.BasePrice = *TMoney::parse(u"3.25");
    input.AddOnsIDs = choice.AddOnsIDs;
    input.AddOnsNamesPL = choice.AddOnsNamesPL;
    input.AddOnsNamesSL = choice.AddOnsNamesSL;
    input.AddOnsPrice = choice.TotalAddOnsPrice;
    input.RecipeIDIsNull = input.RawItemIDIsNull = input.CostPolicyIsNull = true;
    TOrderItemAddInfo info;
    QVERIFY(m_engine->AddItem(900, input, info).isOk());
    // concat_ws joins the four stored columns with '|', so a single scalar compares them at once.
    QCOMPARE(
        scalar(QStringLiteral("SELECT concat_ws('|', AddOns_IDs, AddOns_Names_PL, AddOns_Names_SL, Item_TaxedPrice) "
                              "FROM OrdersDetails WHERE Master_ID = 900"))
            .toString(),
        QStringLiteral("5,12|Rare#Cheese|نصف#جبنة|4.000"));
}

// The orders screen keeps one dialog for item after item: each opening starts as a new dialog would, and an
// answer from the last opening is never taken for this one's.
void tst_NeoQtyForm::openedAgainStartsAfresh()
{
    // One form serves three items in turn: the burger with every field changed, a cola with no
    // sets, and the burger again. Each SetItem must reset result() to 0, return the fields to
    // their defaults, and rebuild the modifier list for the new item.
    ScriptedDialogs dialogs;
    TNeoQtyForm form(scope(), QStringLiteral("SAR"), nullptr);
    const QList<TModifierSet> sets = {set(5, QStringLiteral("Cooking"), 1, 1, 3),
                                      set(6, QStringLiteral("Extras"), 0, 3, 4)};
    form.SetItem(burger(true), sets);
    // Row 1 of Cooking is add-on 52, and row 2 of Extras (ticked after Next) is 63, which gives
    // the accepted IDs "52,63,".
    form.lst_Modifiers->SetItemSelected(1, true, true);
    form.btn_Next->click();
    form.lst_Modifiers->SetItemSelected(2, true, true);
    form.btn_Plus->click();
    form.cb_Seats->setCurrentIndex(4);
    form.chk_Complimentary->SetChecked(true);
    form.edt_Price->SetExactValue(*TMoney::parse(u"4"));
    form.Mem_Remarks->setPlainText(QStringLiteral("no onions"));
    form.btn_Confirm->click();
    QCOMPARE(form.result(), int(QDialog::Accepted));
    QCOMPARE(form.AddOns_IDs, QStringLiteral("52,63,"));

    TMenuItem cola;
    cola.Item_ID = 1301;
    cola.Item_Name_PL = QStringLiteral("Cola");
    cola.Displayed_Price = *TMoney::parse(u"1.5");
    form.SetItem(cola, {});
    // result() back at 0 shows the earlier Accepted is not carried over to the cola.
    QCOMPARE(form.result(), 0);
    QCOMPARE(form.FItem_ID, 1301);
    QCOMPARE(form.edt_Qty->ExactValue(), TMoney::fromUnits(1));
    QCOMPARE(form.edt_Price->ExactValue(), *TMoney::parse(u"1.5"));
    QCOMPARE(form.cb_Seats->currentIndex(), 0);
    QVERIFY(!form.chk_Complimentary->Checked());
    QVERIFY(!form.chk_Custody->Checked());
    QVERIFY(form.Mem_Remarks->toPlainText().isEmpty());
    QVERIFY(form.pnl_Modifiers->isHidden());
    QCOMPARE(form.lbl_Page->text(), QStringLiteral("Modifiers"));
    QCOMPARE(form.lst_Modifiers->Items().Count(), 0);
    // Confirm on the cola must give a choice with only the defaults: quantity 1, no seat, no
    // remark and no add-ons.
    form.btn_Confirm->click();
    const TAddItemChoice choice = form.Choice();
    QCOMPARE(choice.Quantity, 1);
    QCOMPARE(choice.SeatNumber, 0);
    QVERIFY(!choice.Complimentary);
    QVERIFY(choice.Remarks.isEmpty());
    QVERIFY(choice.AddOnsIDs.isEmpty());
    QVERIFY(choice.TotalAddOnsPrice.isZero());

    // The burger again: its sets from the first page, nothing chosen; a refused Confirm is no answer.
    form.SetItem(burger(), sets);
    QCOMPARE(form.CurrentSetIndex(), 0);
    QCOMPARE(form.lbl_Page->text(), QStringLiteral("Modifiers 1 of 2"));
    QVERIFY(!form.btn_Previous->isEnabled());
    QVERIFY(!form.pnl_Modifiers->isHidden());
    // Every row of the rebuilt first page starts unticked, so Confirm fails on Cooking's minimum
    // and the result stays unaccepted.
    for (int row = 0; row < form.lst_Modifiers->Items().Count(); ++row)
        QVERIFY(!form.lst_Modifiers->Items()[row]->isSelected());
    form.btn_Confirm->click();
    QCOMPARE(dialogs.messages(), QStringList{"Cooking\nPlease choose at least 1"});
    QVERIFY(form.result() != QDialog::Accepted);
}

// Pairs the roles handed to the fixture with what the dialog enables. The complimentary box is
// enabled only with Supervisor_AddComplimentaryItem. The price pad shows only when the
// Waiter_OpenPrice role and an open-price item come together: the right alone on a fixed-price
// item gives no pad.
void tst_NeoQtyForm::rights_data()
{
    QTest::addColumn<QStringList>("roles");
    QTest::addColumn<bool>("openPriceItem");
    QTest::addColumn<bool>("complimentary");
    QTest::addColumn<bool>("pricePad");
    QTest::newRow("waiter") << QStringList{} << true << false << false;
    QTest::newRow("open price right, open price item")
        << QStringList{TRoleIds::Waiter_OpenPrice} << true << false << true;
    QTest::newRow("open price right, fixed price item")
        << QStringList{TRoleIds::Waiter_OpenPrice} << false << false << false;
    QTest::newRow("complimentary right") << QStringList{TRoleIds::Supervisor_AddComplimentaryItem} << false << true
                                         << false;
}

void tst_NeoQtyForm::rights()
{
    QFETCH(QStringList, roles);
    QFETCH(bool, openPriceItem);
    QFETCH(bool, complimentary);
    QFETCH(bool, pricePad);
    // Set before the form is built, so the form is created under these roles.
    m_roles = roles;
    TNeoQtyForm form(scope(), QStringLiteral("SAR"), nullptr);
    form.SetItem(burger(openPriceItem), {});
    QCOMPARE(form.chk_Complimentary->isEnabled(), complimentary);
    QCOMPARE(form.edt_Price->ShowButton(), pricePad);
    // Custody stays disabled and unchecked in every row, whatever the roles.
    QVERIFY(!form.chk_Custody->isEnabled());
    QVERIFY(!form.chk_Custody->Checked());
}

// Each row gives a quantity, a price and the single message Confirm must show, or an empty message
// when Confirm must accept. The rows bound a whole quantity from 1 to 999 and a price that is not
// negative and has at most the two decimals the message names. A price of 0 with quantity 999
// passes.
void tst_NeoQtyForm::quantityAndPriceRefusals_data()
{
    QTest::addColumn<QString>("quantity");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("message");
    QTest::newRow("quantity 0") << "0"
                                << "3.25"
                                << "Please Enter Qty!";
    QTest::newRow("quantity 1000") << "1000"
                                   << "3.25"
                                   << "Quantity must be between 1 and 999.";
    QTest::newRow("negative open price") << "1"
                                         << "-2"
                                         << "Item pricing cannot be negative.";
    QTest::newRow("999 at a price of 0") << "999"
                                         << "0"
                                         << "";
    QTest::newRow("half a unit") << "2.5"
                                 << "3.25"
                                 << "Quantity must be a whole number.";
    QTest::newRow("open price finer than the currency") << "1"
                                                        << "3.255"
                                                        << "Enter the amount with no more than 2 decimal places.";
    QTest::newRow("open price in the currency's decimals") << "2"
                                                           << "3.3"
                                                           << "";
}

void tst_NeoQtyForm::quantityAndPriceRefusals()
{
    QFETCH(QString, quantity);
    QFETCH(QString, price);
    QFETCH(QString, message);
    // The open-price right and burger(true) make the price field editable, so the price rows reach
    // Confirm's price checks.
    m_roles = {TRoleIds::Waiter_OpenPrice};
    ScriptedDialogs dialogs;
    TNeoQtyForm form(scope(), QStringLiteral("SAR"), nullptr);
    form.SetItem(burger(true), {});
    // Min and max are set to an empty TMoney before the values are set, so that 0, 1000 and 2.5
    // are left to Confirm's own checks.
    form.edt_Qty->SetMinValue(TMoney());
    form.edt_Qty->SetMaxValue(TMoney());
    form.edt_Qty->SetExactValue(*TMoney::parse(quantity));
    form.edt_Price->SetExactValue(*TMoney::parse(price));
    form.btn_Confirm->click();
    QCOMPARE(dialogs.messages(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(form.result() == QDialog::Accepted, message.isEmpty());
}

// The typed text has its surrounding spaces dropped and its lines joined by " - ". Text of nothing
// but spaces and line breaks is refused with a message, and a long note is cut to 99 characters.
void tst_NeoQtyForm::notesDialog_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("message");
    QTest::newRow("two lines") << "  no salt\nextra lemon "
                               << "no salt - extra lemon"
                               << "";
    QTest::newRow("empty") << " \n "
                           << ""
                           << "Your Note Is Empty !!!";
    QTest::newRow("cut at 99") << QString(120, u'x') << QString(99, u'x') << "";
}

void tst_NeoQtyForm::notesDialog()
{
    QFETCH(QString, typed);
    QFETCH(QString, note);
    QFETCH(QString, message);
    ScriptedDialogs dialogs;
    TNotesForm form(nullptr);
    QCOMPARE(form.windowTitle(), QStringLiteral("Notes Dialog"));
    form.memo_Notes->setPlainText(typed);
    form.btn_Confirm->click();
    QCOMPARE(dialogs.messages(), message.isEmpty() ? QStringList() : QStringList{message});
    QCOMPARE(form.result() == QDialog::Accepted, message.isEmpty());
    // Notes() is compared even after a refusal, where the expected note is empty.
    QCOMPARE(form.Notes(), note);
}

// The keyboard the screen hands in opens when the notes are touched.
void tst_NeoQtyForm::keyboardHandedIn()
{
    TTouchKeyboard keyboard;
    // Clicks the middle of the edit's viewport, waits until the keyboard reports open, checks that
    // it targets that edit, then closes it so the next form starts with the keyboard shut.
    const auto touch = [&keyboard](QPlainTextEdit *edit) {
        QTest::mouseClick(edit->viewport(), Qt::LeftButton, {}, edit->viewport()->rect().center());
        QTRY_VERIFY(keyboard.IsOpen());
        QCOMPARE(keyboard.Target(), edit);
        keyboard.Close();
    };
    {
        TNeoQtyForm form(scope(), QStringLiteral("SAR"), &keyboard);
        form.SetItem(burger(), LoadModifierSets(scope(), 1201));
        // The form is shown and waited on until exposed before the click, so the click reaches a
        // visible viewport.
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        touch(form.Mem_Remarks);
    }
    {
        TNotesForm form(&keyboard);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        touch(form.memo_Notes);
    }
}

// At 1024x768 and 1920x1080, builds a plain screen with a fixed window colour and opens both
// dialogs over it. After adjustSize the add-item dialog must fit within 1024x768 at either size,
// and every visible button must be at least 48 pixels each way. The add-item dialog is hidden
// before the notes dialog is shown, so each picture holds a single dialog.
void tst_NeoQtyForm::pictures()
{
    for (const QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
        QWidget screen;
        screen.resize(size);
        QPalette backdrop = screen.palette();
        backdrop.setColor(QPalette::Window, QColor(0x56, 0x60, 0x6b));
        screen.setPalette(backdrop);
        screen.setAutoFillBackground(true);
        // The dialogs over the screen, as the orders screen opens them.
        TNeoQtyForm form(scope(), QStringLiteral("SAR"), nullptr, &screen);
        form.SetItem(burger(), LoadModifierSets(scope(), 1201));
        // One row is ticked so the picture shows a chosen modifier.
        form.lst_Modifiers->SetItemSelected(1, true, false);
        form.adjustSize();
        QVERIFY2(form.width() <= 1024 && form.height() <= 768,
                 qPrintable(QStringLiteral("%1x%2").arg(form.width()).arg(form.height())));
        screen.show();
        form.show();
        for (QPushButton *b : form.findChildren<QPushButton *>()) {
            if (b->isVisible())
                QVERIFY2(b->height() >= 48 && b->width() >= 48, qPrintable(b->objectName()));
        }
        savePicture(&screen, QStringLiteral("neoqty-%1x%2").arg(size.width()).arg(size.height()), &form);
        form.hide();
        TNotesForm notes(nullptr, &screen);
        notes.memo_Notes->setPlainText(QStringLiteral("No onions, sauce on the side"));
        notes.show();
        savePicture(&screen, QStringLiteral("notes-%1x%2").arg(size.width()).arg(size.height()), &notes);
    }
}

QTEST_MAIN(tst_NeoQtyForm)
#include "tst_neoqtyform.moc"
