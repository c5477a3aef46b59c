/*
 * Tests TTouchModifierList by driving its viewport with synthetic mouse and wheel events, then
 * checking the selection, captured refusal texts, OnChange and OnTotalChange counts, and scroll
 * state. Most tests use ListFixture, which fills the list with priced items and routes refusals
 * into a string list so no modal box blocks the run. Data-driven tests pair a _data function that
 * declares columns and rows with a body that fetches them in the same order. Tap points come from
 * ListRect, RowHeight and ScrollPosY, so they stay on the intended row after the content has
 * scrolled.
 */
#include "controls/UTouchModifierList.h"

#include <QMessageBox>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>

using IntList = QList<int>;

// A list the size the add-item dialog gives it (380 x 320, rows of 52 and the total band), its refusals
// recorded instead of shown.
struct ListFixture {
    TTouchModifierList list;
    // Every refusal text, in arrival order; tests compare the whole list, so both the number of
    // messages and their order matter.
    QStringList messages;

    // With 380 x 320 and the default 52 px total band, the rows get 268 px (checked in
    // totalBandAndScrollRange). Indexes in selected start out selected, before any choice limits
    // are set.
    explicit ListFixture(int count = 4, const IntList &selected = {})
    {
        list.setGeometry(10, 10, 380, 320);
        // The lambda captures this, which is only sound because the list is a member and cannot
        // outlive the fixture.
        list.SetDenyMessageHandler([this](const QString &m) { messages << m; });
        fill(count, selected);
        list.show();
    }

    // Rebuilds the items with IDs 1000 + i and raw prices of 2500 * (i + 1). Row 2, for example,
    // gets ID 1002 and raw price 7500.
    void fill(int count, const IntList &selected = {})
    {
        list.Items().Clear();
        for (int i = 0; i < count; ++i)
            list.Items().Add(1000 + i, QStringLiteral("Extra %1").arg(i), QStringLiteral("إضافة %1").arg(i),
                             TMoney::fromRaw(2500 * (i + 1)), TMoney(), selected.contains(i));
    }

    QPoint rowCentre(int row) const
    {
        // The y value is the list top, plus the row offset, plus half a row, minus the scroll. Row
        // 2 at 52 px with scroll 0 gives top + 130. Subtracting the scroll keeps the point on the
        // same row after the content moves.
        return QPoint(100, list.ListRect().top() + row * list.RowHeight() + list.RowHeight() / 2 - list.ScrollPosY());
    }

    // A press and release at one point with no move in between, so the list treats it as a tap and
    // not a scroll.
    void tap(int row) { QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, rowCentre(row)); }

    // Returns the selected indexes in ascending order, matching the form of the expected lists.
    IntList selection() const
    {
        IntList out;
        for (int i = 0; i < list.Items().Count(); ++i)
            if (list.Items()[i]->isSelected())
                out << i;
        return out;
    }
};

class tst_TouchModifierList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void choiceRules_data();
    void choiceRules();
    void validateMinChoice();
    void dragSelectStopsAtTheLimitWithOneMessage();
    void dragSelectEndsWhenTheReleaseIsLost();
    void tapAgainstScroll_data();
    void tapAgainstScroll();
    void vetoByTheOwner();
    void firstNotificationReportsTheTotal();
    void totalBandAndScrollRange();
    void wheel();
    void setterLimits_data();
    void setterLimits();
    void formatAmount_data();
    void formatAmount();
    void languages();
    void rebuildingTheItemsScrollsBackToTheTop();
    void refusalIsAnInformationBox();
    void refusalsCanBeSilenced();
};

void tst_TouchModifierList::choiceRules_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("minChoice");
    QTest::addColumn<int>("maxChoice");
    QTest::addColumn<IntList>("initial");
    QTest::addColumn<IntList>("taps");
    QTest::addColumn<IntList>("expected");
    QTest::addColumn<QStringList>("messages");
    // The number of OnChange emissions during the taps. Refused taps add none.
    QTest::addColumn<int>("changes");

    // Refusal texts are one of these prefixes followed by the limit number.
    const QString atLeast = QStringLiteral("Please choose at least ");
    const QString atMost = QStringLiteral("You can not choose more than ");
    // In single mode with min 1, tapping the only chosen row would leave nothing chosen, so it is
    // refused with "at least 1" and no change.
    QTest::newRow("single, min 1: the chosen row stays")
        << int(cmSingle) << 1 << 1 << IntList{0} << IntList{0} << IntList{0} << QStringList{atLeast + "1"} << 0;
    QTest::newRow("single, min 1: another row moves the choice")
        << int(cmSingle) << 1 << 1 << IntList{0} << IntList{2} << IntList{2} << QStringList{} << 1;
    // The first tap selects row 1 and the second clears it again, which counts as two changes.
    QTest::newRow("single, no minimum: the row can be cleared")
        << int(cmSingle) << 0 << 1 << IntList{} << IntList{1, 1} << IntList{} << QStringList{} << 2;
    // Max 0 does not stop single mode: row 1 replaces row 3 and emits a single change.
    QTest::newRow("single ignores the maximum")
        << int(cmSingle) << 0 << 0 << IntList{3} << IntList{1} << IntList{1} << QStringList{} << 1;
    QTest::newRow("multiple, max 2 reached")
        << int(cmMultiple) << 0 << 2 << IntList{0, 1} << IntList{2} << IntList{0, 1} << QStringList{atMost + "2"} << 0;
    QTest::newRow("multiple, max 2: select and clear again")
        << int(cmMultiple) << 0 << 2 << IntList{0} << IntList{1, 1} << IntList{0} << QStringList{} << 2;
    // Taps 0, 1 and 2 select and give 3 changes. Both taps on row 3 arrive with 3 already chosen,
    // so each is refused and each adds its own message.
    QTest::newRow("multiple, min 2 max 3: each refused tap is told")
        << int(cmMultiple) << 2 << 3 << IntList{} << IntList{0, 1, 2, 3, 3} << IntList{0, 1, 2}
        << QStringList{atMost + "3", atMost + "3"} << 3;
    // Max 0 means no upper limit here. Clearing row 0 would leave one choice, below min 2.
    QTest::newRow("multiple, min 2: cannot go below")
        << int(cmMultiple) << 2 << 0 << IntList{0, 1} << IntList{0} << IntList{0, 1} << QStringList{atLeast + "2"} << 0;
    QTest::newRow("multiple, no limits") << int(cmMultiple) << 0 << 0 << IntList{} << IntList{0, 1, 2, 3}
                                         << IntList{0, 1, 2, 3} << QStringList{} << 4;
    QTest::newRow("multiple, clearing everything without a minimum")
        << int(cmMultiple) << 0 << 0 << IntList{0, 1, 2, 3} << IntList{3, 2, 1, 0} << IntList{} << QStringList{} << 4;
}

// Limits are set after the fixture preselects rows, and the spy is created afterwards, so only the
// taps are counted.
void tst_TouchModifierList::choiceRules()
{
    QFETCH(int, mode);
    QFETCH(int, minChoice);
    QFETCH(int, maxChoice);
    QFETCH(IntList, initial);
    QFETCH(IntList, taps);
    QFETCH(IntList, expected);
    QFETCH(QStringList, messages);
    QFETCH(int, changes);
    ListFixture f(4, initial);
    f.list.SetChoiceMode(TChoiceMode(mode));
    f.list.SetMinChoice(minChoice);
    f.list.SetMaxChoice(maxChoice);
    QSignalSpy changed(&f.list, &TTouchModifierList::OnChange);
    for (int row : taps)
        f.tap(row);
    QCOMPARE(f.selection(), expected);
    QCOMPARE(f.messages, messages);
    QCOMPARE(changed.count(), changes);
    // SelectedCount must agree with the per-item flags that selection() reads.
    QCOMPARE(f.list.SelectedCount(), int(expected.size()));
}

void tst_TouchModifierList::validateMinChoice()
{
    ListFixture f(4, {1});
    f.list.SetMinChoice(2);
    // Seeded with text to show that ValidateMinChoice overwrites the out parameter on failure and
    // clears it on success.
    QString deny = QStringLiteral("stale");
    QVERIFY(!f.list.ValidateMinChoice(deny));
    QCOMPARE(deny, QStringLiteral("Please choose at least 2"));
    f.tap(2);
    QVERIFY(f.list.ValidateMinChoice(deny));
    QCOMPARE(deny, QString());
    // Validation only reports through its out parameter and never through the deny handler.
    QVERIFY(f.messages.isEmpty());
}

// With max 2, the press selects row 0 and the sweep adds row 1. Rows 2 to 4 are then refused, yet
// the whole gesture yields a single message and two changes.
void tst_TouchModifierList::dragSelectStopsAtTheLimitWithOneMessage()
{
    ListFixture f(5);
    f.list.SetMaxChoice(2);
    f.list.SetInteractionMode(imDragSelect);
    QSignalSpy changed(&f.list, &TTouchModifierList::OnChange);
    QTest::mousePress(f.list.viewport(), Qt::LeftButton, {}, f.rowCentre(0));
    for (int row = 1; row < 5; ++row)
        QTest::mouseMove(f.list.viewport(), f.rowCentre(row));
    QTest::mouseRelease(f.list.viewport(), Qt::LeftButton, {}, f.rowCentre(4));
    QCOMPARE(f.selection(), (IntList{0, 1}));
    QCOMPARE(f.messages, QStringList{"You can not choose more than 2"});
    QCOMPARE(changed.count(), 2);

    // A sweep starting on a selected row clears the rows it crosses.
    QTest::mousePress(f.list.viewport(), Qt::LeftButton, {}, f.rowCentre(1));
    QTest::mouseMove(f.list.viewport(), f.rowCentre(0));
    QTest::mouseRelease(f.list.viewport(), Qt::LeftButton, {}, f.rowCentre(0));
    QCOMPARE(f.selection(), IntList{});
}

// Simulates a release that never reaches the list by sending moves with no buttons held.
void tst_TouchModifierList::dragSelectEndsWhenTheReleaseIsLost()
{
    ListFixture f(5);
    f.list.SetInteractionMode(imDragSelect);
    QTest::mousePress(f.list.viewport(), Qt::LeftButton, {}, f.rowCentre(0));
    QCOMPARE(f.selection(), IntList{0});
    // The button is up but the release never reached the list (a modal box took it).
    QMouseEvent hover(QEvent::MouseMove, f.rowCentre(2), f.list.viewport()->mapToGlobal(f.rowCentre(2)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    // QTest::mouseMove would carry the pressed button, so a QMouseEvent built with Qt::NoButton is
    // sent directly instead.
    QCoreApplication::sendEvent(f.list.viewport(), &hover);
    QMouseEvent hover2(QEvent::MouseMove, f.rowCentre(3), f.list.viewport()->mapToGlobal(f.rowCentre(3)), Qt::NoButton,
                       Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(f.list.viewport(), &hover2);
    // Neither hover added rows 2 or 3, so a move with no button ends the sweep.
    QCOMPARE(f.selection(), IntList{0});
    // Releases the button left pressed by the earlier mousePress.
    QTest::mouseRelease(f.list.viewport(), Qt::LeftButton, {}, f.rowCentre(3));
}

// A move of up to 12 px still counts as a tap, while from 13 px on the gesture becomes a scroll of
// exactly the finger's distance.
void tst_TouchModifierList::tapAgainstScroll_data()
{
    QTest::addColumn<int>("moveBy");
    QTest::addColumn<bool>("toggled");
    QTest::addColumn<int>("scrolled");
    QTest::newRow("no move") << 0 << true << 0;
    QTest::newRow("exactly the threshold still taps") << 12 << true << 0;
    QTest::newRow("past the threshold scrolls") << 13 << false << 13;
    QTest::newRow("a long drag scrolls the content with the finger") << 100 << false << 100;
}

void tst_TouchModifierList::tapAgainstScroll()
{
    QFETCH(int, moveBy);
    QFETCH(bool, toggled);
    QFETCH(int, scrolled);
    // Twelve rows span 624 px against 268 visible, so MaxScroll is 356 and a 100 px drag stays
    // within range.
    ListFixture f(12); // 624 px of rows in a 268 px list
    const QPoint start = f.rowCentre(2);
    QTest::mousePress(f.list.viewport(), Qt::LeftButton, {}, start);
    // Upwards: the content follows the finger and scrolls down.
    for (int dy = 4; dy < moveBy; dy += 4)
        QTest::mouseMove(f.list.viewport(), start - QPoint(0, dy));
    QTest::mouseMove(f.list.viewport(), start - QPoint(0, moveBy));
    QTest::mouseRelease(f.list.viewport(), Qt::LeftButton, {}, start - QPoint(0, moveBy));
    QCOMPARE(f.selection(), toggled ? IntList{2} : IntList{});
    QCOMPARE(f.list.ScrollPosY(), scrolled);
    // The scroll bar value must track ScrollPosY.
    QCOMPARE(f.list.verticalScrollBar()->value(), scrolled);
}

// OnBeforeToggle is asked before each toggle. It receives the item, the state it would get and the
// current selected count, and it can refuse by clearing allow and filling deny.
void tst_TouchModifierList::vetoByTheOwner()
{
    ListFixture f(4);
    QSignalSpy changed(&f.list, &TTouchModifierList::OnChange);
    QList<std::tuple<qint64, bool, int>> asked;
    f.list.OnBeforeToggle = [&](TTouchModifierList *sender, TModifierItem *item, bool newState, int count, bool &allow,
                                QString &deny) {
        QCOMPARE(sender, &f.list);
        asked.append({item->Addon_ID(), newState, count});
        if (item->Addon_ID() == 1003) {
            allow = false;
            deny = QStringLiteral("Not with this item");
        }
    };
    // The three gestures are an allowed tap on row 0 (count 0), then two refused attempts on row 3
    // (count 1). The middle attempt is a plain press and release.
    f.tap(0);
    QTest::mousePress(f.list.viewport(), Qt::LeftButton, {}, f.rowCentre(3));
    QTest::mouseRelease(f.list.viewport(), Qt::LeftButton, {}, f.rowCentre(3));
    f.tap(3);
    QCOMPARE(f.selection(), IntList{0});
    QCOMPARE(changed.count(), 1);
    QCOMPARE(f.messages, (QStringList{"Not with this item", "Not with this item"})); // once per gesture
    // Only the allowed tap counts as a change, and each refused gesture asks once and reports
    // once.
    QCOMPARE(asked.size(), 3);
    QCOMPARE(asked.at(0), std::make_tuple(qint64(1000), true, 0));
    QCOMPARE(asked.at(1), std::make_tuple(qint64(1003), true, 1));
}

// Uses a bare list without the fixture, so no items are present and no deny handler is set.
void tst_TouchModifierList::firstNotificationReportsTheTotal()
{
    TTouchModifierList list;
    QSignalSpy total(&list, &TTouchModifierList::OnTotalChange);
    QSignalSpy changed(&list, &TTouchModifierList::OnChange);
    list.NotifyItemsChanged();
    QCOMPARE(total.count(), 1); // 0 differs from the initial -1
    QCOMPARE(changed.count(), 1);
    // Adding an unselected item changes no total, so only OnChange fires.
    list.Items().Add(1, QStringLiteral("Cheese"), QString(), TMoney::fromUnits(2), TMoney());
    QCOMPARE(total.count(), 1);
    QCOMPARE(changed.count(), 3); // the name and the price each notify
    list.Items()[0]->SetIsSelected(true);
    // Selecting the item moves the total from 0 to 2 units and emits OnTotalChange.
    QCOMPARE(total.count(), 2);
    QCOMPARE(list.TotalSelected(), TMoney::fromUnits(2));
    list.Items()[0]->SetCost(TMoney::fromUnits(1)); // the cost does not notify
    // Unlike SetCost, changing the ID emits OnChange, which takes the count from 3 to 4.
    list.Items()[0]->SetAddon_ID(7);
    QCOMPARE(changed.count(), 4);
}

void tst_TouchModifierList::totalBandAndScrollRange()
{
    // Eight 52 px rows make 416 px, so the maximum scroll is 416 - 268 = 148. Rows 1 and 6 carry
    // raw prices of 5000 and 17500.
    ListFixture f(8, {1, 6});
    QCOMPARE(f.list.ListRect().height(), 320 - 52);
    QCOMPARE(f.list.MaxScroll(), 8 * 52 - 268);
    QCOMPARE(f.list.TotalSelected(), TMoney::fromRaw(2500 * 2 + 2500 * 7));
    // Without the total the rows take the whole height; the total is still worked out.
    QSignalSpy total(&f.list, &TTouchModifierList::OnTotalChange);
    f.list.SetShowTotal(false);
    QCOMPARE(f.list.ListRect().height(), 320);
    QCOMPARE(f.list.MaxScroll(), 8 * 52 - 320);
    QCOMPARE(f.list.TotalSelected(), TMoney::fromRaw(2500 * 2 + 2500 * 7));
    QCOMPARE(total.count(), 0);
    // Exactly one page of rows: no scroll bar.
    f.list.SetRowHeight(40);
    QCOMPARE(f.list.MaxScroll(), 0);
    QCOMPARE(f.list.verticalScrollBar()->maximum(), 0);
    // QTRY_VERIFY is used because the scroll bar's visibility can update later through the event
    // loop.
    QTRY_VERIFY(!f.list.verticalScrollBar()->isVisible());
    f.fill(9);
    QTRY_VERIFY(f.list.verticalScrollBar()->isVisible());
    // y 319 falls in row 7 (280 to 319). y 320 gives -1 even though a ninth row now exists,
    // because it lies outside the 320 px list rect.
    QCOMPARE(f.list.ItemAtPoint(QPoint(50, 319)), 7);
    QCOMPARE(f.list.ItemAtPoint(QPoint(50, 320)), -1);
}

void tst_TouchModifierList::wheel()
{
    ListFixture f(12);
    // Sends a wheel event with only a vertical angle delta, where negative values scroll the
    // content down.
    auto turn = [&](int delta) {
        QWheelEvent e(QPointF(50, 50), f.list.viewport()->mapToGlobal(QPointF(50, 50)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(f.list.viewport(), &e);
    };
    // Half a notch (-60) does not move the content.
    turn(-60);
    QCOMPARE(f.list.ScrollPosY(), 0);
    // Two notches of 120 move it by 52 px, 26 px per notch, and +120 moves it back by one notch.
    turn(-240);
    QCOMPARE(f.list.ScrollPosY(), 2 * 26);
    turn(120);
    QCOMPARE(f.list.ScrollPosY(), 26);
    // An oversized turn is clamped to MaxScroll.
    turn(-120 * 100);
    QCOMPARE(f.list.ScrollPosY(), f.list.MaxScroll());
}

// A rejected value falls back to the default instead of being clamped to the limit. A row height
// of 31 becomes 52, not 32, and decimals outside 0 to 6 become 2.
void tst_TouchModifierList::setterLimits_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("stored");
    QTest::newRow("row height below 32") << "RowHeight" << 31 << 52;
    QTest::newRow("row height 32") << "RowHeight" << 32 << 32;
    QTest::newRow("box below 18") << "BoxSize" << 17 << 30;
    QTest::newRow("box 18") << "BoxSize" << 18 << 18;
    QTest::newRow("negative spacing") << "Spacing" << -1 << 12;
    QTest::newRow("no spacing") << "Spacing" << 0 << 0;
    QTest::newRow("negative corner") << "CornerRadius" << -2 << 6;
    QTest::newRow("tick below 1") << "TickWidth" << 0 << 4;
    QTest::newRow("price column below 70") << "PriceColumnWidth" << 69 << 120;
    QTest::newRow("price column 70") << "PriceColumnWidth" << 70 << 70;
    QTest::newRow("decimals 7") << "CurrencyDecimals" << 7 << 2;
    QTest::newRow("decimals 6") << "CurrencyDecimals" << 6 << 6;
    QTest::newRow("decimals -1") << "CurrencyDecimals" << -1 << 2;
    QTest::newRow("negative minimum") << "MinChoice" << -1 << 0;
    QTest::newRow("negative maximum") << "MaxChoice" << -1 << 0;
}

// Maps each property name to its setter and getter on a fresh list, so the value read back shows
// whether the setter accepted or replaced the input.
void tst_TouchModifierList::setterLimits()
{
    QFETCH(QString, property);
    QFETCH(int, value);
    QFETCH(int, stored);
    TTouchModifierList list;
    const QHash<QString, std::pair<std::function<void(int)>, std::function<int()>>> props = {
        {"RowHeight", {[&](int v) { list.SetRowHeight(v); }, [&] { return list.RowHeight(); }}},
        {"BoxSize", {[&](int v) { list.SetBoxSize(v); }, [&] { return list.BoxSize(); }}},
        {"Spacing", {[&](int v) { list.SetSpacing(v); }, [&] { return list.Spacing(); }}},
        {"CornerRadius", {[&](int v) { list.SetCornerRadius(v); }, [&] { return list.CornerRadius(); }}},
        {"TickWidth", {[&](int v) { list.SetTickWidth(v); }, [&] { return list.TickWidth(); }}},
        {"PriceColumnWidth", {[&](int v) { list.SetPriceColumnWidth(v); }, [&] { return list.PriceColumnWidth(); }}},
        {"CurrencyDecimals", {[&](int v) { list.SetCurrencyDecimals(v); }, [&] { return list.CurrencyDecimals(); }}},
        {"MinChoice", {[&](int v) { list.SetMinChoice(v); }, [&] { return list.MinChoice(); }}},
        {"MaxChoice", {[&](int v) { list.SetMaxChoice(v); }, [&] { return list.MaxChoice(); }}},
    };
    // Fails loudly if a data row names a property that has no entry in the table.
    QVERIFY(props.contains(property));
    props[property].first(value);
    QCOMPARE(props[property].second(), stored);
}

// With an empty mask, the amount gets CurrencyDecimals places and the trimmed symbol after a
// space. A blank symbol drops both the space and the symbol, and 0 decimals rounds 2.5 to 3.
void tst_TouchModifierList::formatAmount_data()
{
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("format");
    QTest::addColumn<QString>("symbol");
    QTest::addColumn<bool>("showSymbol");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("text");
    QTest::newRow("three decimals, trimmed symbol") << 3 << ""
                                                    << " SAR " << true << "2.5"
                                                    << "2.500 SAR";
    QTest::newRow("symbol hidden") << 3 << ""
                                   << "SAR" << false << "2.5"
                                   << "2.500";
    QTest::newRow("blank symbol") << 2 << ""
                                  << "   " << true << "2.5"
                                  << "2.50";
    QTest::newRow("no decimals") << 0 << ""
                                 << "" << true << "2.5"
                                 << "3";
    QTest::newRow("six decimals") << 6 << ""
                                  << "" << true << "1.2345"
                                  << "1.234500";
    // A non-empty mask decides grouping and places itself: "#,##0.00#" gives 1,234.568 even though
    // decimals is 2, and -0.125 becomes -0.13.
    QTest::newRow("mask with grouping") << 2 << "#,##0.00"
                                        << "$" << true << "1234.5"
                                        << "1,234.50 $";
    QTest::newRow("mask rounds half away") << 2 << "0.00"
                                           << "" << true << "-0.125"
                                           << "-0.13";
    QTest::newRow("mask with optional digit") << 2 << "#,##0.00#"
                                              << "" << true << "1234.5678"
                                              << "1,234.568";
}

void tst_TouchModifierList::formatAmount()
{
    QFETCH(int, decimals);
    QFETCH(QString, format);
    QFETCH(QString, symbol);
    QFETCH(bool, showSymbol);
    QFETCH(QString, price);
    QFETCH(QString, text);
    TTouchModifierList list;
    list.SetCurrencyDecimals(decimals);
    list.SetCurrencyFormat(format);
    list.SetCurrencySymbol(symbol);
    list.SetShowCurrencySymbol(showSymbol);
    // value() unwraps the parse result, and every data row holds a parsable amount.
    QCOMPARE(list.FormatAmount(TMoney::parse(price).value()), text);
}

// ItemText returns the name in the chosen language and falls back to the other one when that name
// is empty.
void tst_TouchModifierList::languages()
{
    TTouchModifierList list;
    TModifierItem *both = list.Items().Add(1, QStringLiteral("Cheese"), QStringLiteral("جبن"), TMoney(), TMoney());
    TModifierItem *primaryOnly = list.Items().Add(2, QStringLiteral("Onion"), QString(), TMoney(), TMoney());
    TModifierItem *secondaryOnly = list.Items().Add(3, QString(), QStringLiteral("ثوم"), TMoney(), TMoney());
    QCOMPARE(list.ItemText(both), QStringLiteral("Cheese"));
    QCOMPARE(list.ItemText(secondaryOnly), QStringLiteral("ثوم"));
    list.SetPrimaryLanguage(plSecondary);
    QCOMPARE(list.ItemText(both), QStringLiteral("جبن"));
    QCOMPARE(list.ItemText(primaryOnly), QStringLiteral("Onion"));
}

void tst_TouchModifierList::rebuildingTheItemsScrollsBackToTheTop()
{
    ListFixture f(12);
    // 200 lies within the 356 px range of twelve rows.
    f.list.SetScrollPos(200);
    QCOMPARE(f.list.ScrollPosY(), 200);
    QSignalSpy changed(&f.list, &TTouchModifierList::OnChange);
    // Clearing resets the scroll and its range to 0 without emitting OnChange. Adding a default
    // item and deleting it also emit nothing.
    f.list.Items().Clear();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(f.list.ScrollPosY(), 0);
    QCOMPARE(f.list.MaxScroll(), 0);
    QCOMPARE(f.list.verticalScrollBar()->maximum(), 0);
    f.list.Items().Add();
    f.list.Items().Delete(0);
    QCOMPARE(changed.count(), 0);
}

void tst_TouchModifierList::refusalIsAnInformationBox()
{
    // Without a deny handler, a refusal shown to the user opens a modal QMessageBox.
    TTouchModifierList list;
    list.Items().Add(1, QStringLiteral("A"), QString(), TMoney(), TMoney(), true);
    list.SetMinChoice(1);
    QString seen;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // The zero-delay timer fires inside the box's own event loop, reads its text and icon, then
    // accepts it so the test does not hang.
    QTimer::singleShot(0, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            seen = box->text();
            icon = box->icon();
            box->accept();
        }
    });
    // Returns false because deselecting would drop below min 1; the third argument asks for the
    // refusal to be reported.
    QVERIFY(!list.SetItemSelected(0, false, true));
    QCOMPARE(seen, QStringLiteral("Please choose at least 1"));
    QCOMPARE(icon, QMessageBox::Information);
    QVERIFY(list.Items()[0]->isSelected());
}

void tst_TouchModifierList::refusalsCanBeSilenced()
{
    // Row 2 is tapped while rows 0 and 1 already fill max 2.
    ListFixture f(3, {0, 1});
    f.list.SetMaxChoice(2);
    // With deny messages off, the tap is still refused but nothing is reported.
    f.list.SetShowDenyMessage(false);
    f.tap(2);
    QCOMPARE(f.selection(), (IntList{0, 1}));
    QVERIFY(f.messages.isEmpty());
    // Code may also refuse quietly.
    f.list.SetShowDenyMessage(true);
    // A false third argument keeps this refusal silent even with messages switched back on.
    QVERIFY(!f.list.SetItemSelected(2, true, false));
    QVERIFY(f.messages.isEmpty());
    QVERIFY(f.list.SetItemSelected(1, true, false)); // already selected: nothing to do
    // An index past the three items returns false.
    QVERIFY(!f.list.SetItemSelected(5, true, false));
}

QTEST_MAIN(tst_TouchModifierList)
#include "tst_touchmodifierlist.moc"
