// The reason list (the first reason chosen until another is picked, the search that picks regardless of letter
// case) and the busy widgets that follow request guards.

#include "controls/BusyWidgets.h"
#include "controls/ReasonListWidget.h"
#include "core/AsyncRequestGuard.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QtTest>

class tst_ReasonList : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void firstReasonIsTheChoice();
    void search_data();
    void search();
    void searchBoxOffersTheReasons();
    void busyWidgetsFollowTheirGuards();
};

void tst_ReasonList::firstReasonIsTheChoice()
{
    TReasonList list;
    QVERIFY(list.isEmpty());
    QVERIFY(list.currentReason().isEmpty());
    // The spy is connected before setReasons; only at least one emission is required, not an exact
    // count.
    QSignalSpy changed(&list, &TReasonList::currentReasonChanged);
    list.setReasons({QStringLiteral("Customer changed mind"), QStringLiteral("Wrong item ordered")});
    QCOMPARE(list.currentReason(), QStringLiteral("Customer changed mind"));
    QCOMPARE(list.grid_Reasons->rowCount(), 2);
    QVERIFY(changed.count() >= 1);
    // The grid's current row is the choice.
    list.grid_Reasons->setCurrentCell(1, 0);
    QCOMPARE(list.currentReason(), QStringLiteral("Wrong item ordered"));
    // A reload starts from the first again, with the search emptied.
    list.edt_Search_Reason->setText(QStringLiteral("wrong"));
    list.setReasons({QStringLiteral("A"), QStringLiteral("B")});
    QCOMPARE(list.currentReason(), QStringLiteral("A"));
    QVERIFY(list.edt_Search_Reason->text().isEmpty());
    // An empty list leaves no current row: currentRow() is -1 and currentReason() is an empty
    // string.
    list.setReasons({});
    QVERIFY(list.currentReason().isEmpty());
    QCOMPARE(list.currentRow(), -1);
}

// Each row types a text and presses Return. The match ignores letter case and surrounding blanks,
// and it takes the first of reasons that differ only in case. A text that is not a whole reason
// ("wrong" occurs only inside one) leaves the first reason chosen.
void tst_ReasonList::search_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("chosen");
    QTest::newRow("other letter case") << "VOID - wrong item"
                                       << "Void - Wrong Item";
    QTest::newRow("first of two equal texts") << "item returned cold"
                                              << "Item returned cold";
    QTest::newRow("blanks around") << "  kitchen could not prepare "
                                   << "Kitchen could not prepare";
    QTest::newRow("no such reason: the grid stays") << "wrong"
                                                    << "Customer changed mind";
}

void tst_ReasonList::search()
{
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    TReasonList list;
    list.setReasons({QStringLiteral("Customer changed mind"), QStringLiteral("Void - Wrong Item"),
                     QStringLiteral("Item returned cold"), QStringLiteral("ITEM RETURNED COLD"),
                     QStringLiteral("Kitchen could not prepare")});
    // Shown and focused so the simulated key clicks reach the search box.
    list.show();
    list.edt_Search_Reason->setFocus();
    QTest::keyClicks(list.edt_Search_Reason, typed);
    QTest::keyClick(list.edt_Search_Reason, Qt::Key_Return);
    QCOMPARE(list.currentReason(), chosen);
    // Both "Item returned cold" and "ITEM RETURNED COLD" match; row 2 shows the earlier one wins.
    if (chosen == QLatin1String("Item returned cold"))
        QCOMPARE(list.currentRow(), 2);
}

void tst_ReasonList::searchBoxOffersTheReasons()
{
    TReasonList list;
    list.setReasons({QStringLiteral("Wrong payment method"), QStringLiteral("Cashier mistake")});
    QCompleter *completer = list.edt_Search_Reason->completer();
    QVERIFY(completer);
    QCOMPARE(completer->caseSensitivity(), Qt::CaseInsensitive);
    // MISTAKE sits in the middle of "Cashier mistake" and in other letters, so a single completion
    // shows the completer ignores case and matches inside a reason, not only at its start.
    completer->setCompletionPrefix(QStringLiteral("MISTAKE"));
    QCOMPARE(completer->completionCount(), 1);
    QCOMPARE(completer->currentCompletion(), QStringLiteral("Cashier mistake"));
    // Picking an offered text moves the grid to it.
    Q_EMIT completer->activated(QStringLiteral("Cashier mistake"));
    QCOMPARE(list.currentReason(), QStringLiteral("Cashier mistake"));
}

void tst_ReasonList::busyWidgetsFollowTheirGuards()
{
    QWidget form;
    auto *submit = new QPushButton(&form);
    auto *other = new QPushButton(&form);
    auto *indicator = new QWidget(&form);
    // The form is shown because isVisible() on the indicator can only be true when its ancestors
    // are visible too.
    form.show();
    TAsyncRequestGuard reasons(&form);
    // Two independent guards; the widgets count as busy while either one has a request started and
    // not yet finished.
    TAsyncRequestGuard users(&form);
    TBusyWidgets busy(&form);
    QSignalSpy changed(&busy, &TBusyWidgets::busyChanged);
    // Each call returns the TBusyWidgets itself so the setup chains. disable() takes the widgets
    // to turn off while busy, and indicate() the one to show.
    busy.watch(&reasons).watch(&users).disable({submit, other}).indicate(indicator);
    QVERIFY(submit->isEnabled());
    QVERIFY(!indicator->isVisible());

    const TRequestTicket r = reasons.start();
    const TRequestTicket u = users.start();
    QVERIFY(!submit->isEnabled());
    QVERIFY(!other->isEnabled());
    QVERIFY(indicator->isVisible());
    reasons.finish(r);
    QVERIFY2(!submit->isEnabled(), "the users still load");
    users.finish(u);
    QVERIFY(submit->isEnabled());
    QVERIFY(other->isEnabled());
    QVERIFY(!indicator->isVisible());
    // Two changes in all: busy at the first start and idle at the last finish. The second start
    // and the first finish leave the state as it was.
    QCOMPARE(changed.count(), 2);
}

QTEST_MAIN(tst_ReasonList)
#include "tst_reasonlist.moc"
