// The async request guard: one request at a time, answers that count only for the request still running,
// nothing delivered after the owner closed or was destroyed; and the tick source tests drive by hand.

#include "core/AsyncRequestGuard.h"
#include "core/TickSource.h"

#include <QSignalSpy>
#include <QtTest>
#include <functional>
#include <memory>

class tst_AsyncRequestGuard : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void oneRequestAtATime();
    void lateAnswersAreDropped_data();
    void lateAnswersAreDropped();
    void answerAfterTheOwnerIsGone();
    void stepsOfOneRequest();
    void finishingLetsTheAnswerStartTheNext();
    void manualTicks();
};

void tst_AsyncRequestGuard::oneRequestAtATime()
{
    TAsyncRequestGuard guard;
    QSignalSpy busy(&guard, &TAsyncRequestGuard::busyChanged);
    const TRequestTicket first = guard.start();
    QVERIFY(first.isValid());
    QVERIFY(guard.isBusy());
    // A double click: the second start is refused and changes nothing.
    QVERIFY(!guard.start().isValid());
    QCOMPARE(guard.generation(), first.generation());
    guard.finish(first);
    QVERIFY(!guard.isBusy());
    const TRequestTicket second = guard.start();
    QVERIFY(second.isValid());
    QVERIFY(second.generation() > first.generation());
    QCOMPARE(busy.count(), 3);
    QCOMPARE(busy.at(0).at(0).toBool(), true);
    QCOMPARE(busy.at(1).at(0).toBool(), false);
}

// What happened between sending a request and its answer decides whether the answer counts.
void tst_AsyncRequestGuard::lateAnswersAreDropped_data()
{
    QTest::addColumn<QString>("between");
    QTest::addColumn<bool>("delivered");
    QTest::newRow("nothing") << "" << true;
    QTest::newRow("finished") << "finish" << false;
    QTest::newRow("given up") << "abandon" << false;
    QTest::newRow("given up, then a new request") << "abandon+start" << false;
    QTest::newRow("owner closed") << "close" << false;
}

void tst_AsyncRequestGuard::lateAnswersAreDropped()
{
    QFETCH(QString, between);
    QFETCH(bool, delivered);
    TAsyncRequestGuard guard;
    const TRequestTicket t = guard.start();
    int answers = 0;
    auto answer = guard.finishing(t, [&answers](int value) { answers += value; });
    if (between == QLatin1String("finish"))
        guard.finish(t);
    if (between.startsWith(QLatin1String("abandon")))
        guard.abandon();
    if (between.endsWith(QLatin1String("start")))
        QVERIFY(guard.start().isValid());
    if (between == QLatin1String("close"))
        guard.close();
    answer(1);
    QCOMPARE(answers, delivered ? 1 : 0);
    // Nothing starts once the owner closed.
    const bool canStart = between != QLatin1String("close") && !guard.isBusy();
    QCOMPARE(guard.start().isValid(), canStart);
}

void tst_AsyncRequestGuard::answerAfterTheOwnerIsGone()
{
    auto owner = std::make_unique<QObject>();
    auto *guard = new TAsyncRequestGuard(owner.get());
    const TRequestTicket t = guard->start();
    bool ran = false;
    std::function<void(const QString &)> answer = guard->finishing(t, [&ran](const QString &) { ran = true; });
    owner.reset();
    answer(QStringLiteral("late"));
    QVERIFY(!ran);
}

// A PIN check and then the roles: the first answer keeps the request running, the last ends it.
void tst_AsyncRequestGuard::stepsOfOneRequest()
{
    TAsyncRequestGuard guard;
    const TRequestTicket t = guard.start();
    QStringList steps;
    auto roles = guard.finishing(t, [&steps] { steps << QStringLiteral("roles"); });
    auto pin = guard.whileCurrent(t, [&steps, roles] {
        steps << QStringLiteral("pin");
        roles();
    });
    pin();
    QCOMPARE(steps, (QStringList{QStringLiteral("pin"), QStringLiteral("roles")}));
    QVERIFY(!guard.isBusy());
    // The same answers again (a duplicate delivery) do nothing.
    pin();
    roles();
    QCOMPARE(steps.size(), 2);
}

void tst_AsyncRequestGuard::finishingLetsTheAnswerStartTheNext()
{
    TAsyncRequestGuard guard;
    const TRequestTicket t = guard.start();
    TRequestTicket next;
    guard.finishing(t, [&guard, &next] { next = guard.start(); })();
    QVERIFY(next.isValid());
    QVERIFY(guard.isBusy());
}

void tst_AsyncRequestGuard::manualTicks()
{
    TManualTickSource ticks;
    QSignalSpy spy(&ticks, &TTickSource::tick);
    ticks.fire(3);
    QCOMPARE(spy.count(), 0); // not started
    ticks.start(1000);
    QVERIFY(ticks.isActive());
    QCOMPARE(ticks.interval(), 1000);
    // A tick that stops the source ends the burst.
    connect(&ticks, &TTickSource::tick, &ticks, [&ticks, &spy] {
        if (spy.count() == 2)
            ticks.stop();
    });
    ticks.fire(5);
    QCOMPARE(spy.count(), 2);
    QVERIFY(!ticks.isActive());
}

QTEST_GUILESS_MAIN(tst_AsyncRequestGuard)
#include "tst_asyncrequestguard.moc"
