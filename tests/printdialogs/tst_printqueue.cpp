// What the cashier sees of the papers the spooler prints: a failure told once, with Retry, and only between the
// cashier's actions; the outcomes that come together in one prompt; a paper that waits told without Retry; the
// indicator of papers not printed and its list, where a paper is printed again or given up; and their pictures.
#include "controls/DialogFactory.h"
#include "controls/StyleManagerUnit.h"
#include "core/MainThreadWait.h"
#include "printdialogs/PrintOutcomePresenter.h"
#include "printdialogs/PrintQueueIndicator.h"
#include "reporting/PrintSpooler.h"
#include "reporting/ReportFixtures.h"
#include "support/ScreenPicture.h"
#include "support/ScriptedDialogs.h"

#include <QApplication>
#include <QDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace ReportFixtures;

namespace {

// A printer that answers what the test says, paper after paper (Done when it says nothing more).
class TAnsweringSink : public TReportOutputSink
{
public:
    QList<TReportOutputResult> answers;
    int printed = 0;
    QStringList printerNames(TPrintBatch &) override { return {QStringLiteral("receipt")}; }
    QString defaultPrinterName(TPrintBatch &) override { return QStringLiteral("receipt"); }
    TReportOutputResult print(const TPreparedReport &, const TReportPrintJob &, TPrintBatch &) override
    {
        ++printed;
        return answers.isEmpty() ? TReportOutputResult::Done() : answers.takeFirst();
    }
    TReportOutputResult preview(const TPreparedReport &, const TReportPrintJob &, TPrintSpooler *) override
    {
        return TReportOutputResult::Done();
    }
    bool openDocument(const QString &) override { return true; }
};

TPrintPaper paper(const QString &caption, const QString &failed = QString())
{
    TPrintPaper p;
    p.Report = std::make_shared<const TPreparedReport>(sampleReceipt());
    p.Job.PrinterName = QStringLiteral("receipt");
    p.Caption = caption;
    p.Notice.Failed = failed;
    p.Notice.Waiting = caption + QStringLiteral(" has not printed yet.");
    return p;
}

const QString Jammed =
    QStringLiteral("The printer \"receipt\" is stopped (Paper jam). Check the printer (paper, cover, "
                   "cable, power) and restart it.");

} // namespace

class tst_PrintQueue : public QObject
{
    Q_OBJECT
public:
    static void initMain() { UseOffscreenScreen(QSize(1024, 768)); }

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void failureToldOnceBetweenActions();
    void outcomesThatComeTogetherAreOnePrompt();
    void waitingPaperToldWithoutRetry();
    void screenIsFreeOnlyBetweenActions();
    void indicatorAndItsList();
    void pictures_data();
    void pictures();

private:
    std::shared_ptr<TAnsweringSink> m_sink;
    std::unique_ptr<TPrintSpooler> m_spooler;
    std::unique_ptr<TPrintOutcomePresenter> m_presenter;
    QStringList m_prompts;
    bool m_free = true;
    int m_asked = 0;
    bool m_retry = false;
};

void tst_PrintQueue::initTestCase()
{
    TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
}

void tst_PrintQueue::init()
{
    m_sink = std::make_shared<TAnsweringSink>();
    m_spooler = std::make_unique<TPrintSpooler>(m_sink, TPrintSpooler::TLimits(), TPrintSpooler::TMode::Inline);
    m_presenter = std::make_unique<TPrintOutcomePresenter>(*m_spooler);
    m_prompts.clear();
    m_free = true;
    m_asked = 0;
    m_retry = false;
    m_presenter->setBetweenActions([this] {
        ++m_asked;
        return m_free;
    });
    m_presenter->setPrompt([this](const QString &text, bool canRetry) {
        m_prompts << (canRetry ? QStringLiteral("retry? ") : QStringLiteral("told: ")) + text;
        return m_retry;
    });
    m_presenter->setNotice([this](const QString &text) { m_prompts << QStringLiteral("notice: ") + text; });
}

void tst_PrintQueue::cleanup()
{
    m_presenter.reset();
    m_spooler.reset();
}

void tst_PrintQueue::failureToldOnceBetweenActions()
{
    // The cashier is in the middle of something: the failure waits, and is told once the screen is free.
    m_free = false;
    m_sink->answers = {TReportOutputResult::Failed(Jammed)};
    const qint64 id =
        m_spooler->submit(paper(QStringLiteral("Kitchen chit, order 15"),
                                QStringLiteral("The kitchen send was saved, but local printing failed.")));
    QVERIFY(QTest::qWaitFor([this] { return m_asked >= 2; }, 5000));
    QVERIFY(m_prompts.isEmpty());
    QCOMPARE(m_presenter->pending(), 1);
    m_free = true;
    QVERIFY(QTest::qWaitFor([this] { return !m_prompts.isEmpty(); }, 5000));
    QCOMPARE(m_prompts,
             QStringList{QStringLiteral("retry? The kitchen send was saved, but local printing failed.\n") + Jammed});
    // Closed: it stays in the list, failed, and is not told again.
    QCOMPARE(m_spooler->paper(id)->State, TPaperState::Failed);
    QCOMPARE(m_presenter->pending(), 0);
    QCOMPARE(m_prompts.size(), 1);

    // Printed again from the list and failing again: a new attempt, told once more; its Retry prints it.
    m_sink->answers = {TReportOutputResult::Failed(Jammed)};
    m_retry = true;
    m_spooler->retry(id);
    QVERIFY(QTest::qWaitFor([this, id] { return !m_spooler->paper(id).has_value(); }, 5000));
    QCOMPARE(m_prompts.size(), 2);
    QCOMPARE(m_prompts.at(1), m_prompts.at(0));
    QCOMPARE(m_sink->printed, 3);
}

void tst_PrintQueue::outcomesThatComeTogetherAreOnePrompt()
{
    m_free = false;
    m_sink->answers = {TReportOutputResult::Failed(Jammed), TReportOutputResult::Failed(Jammed)};
    m_spooler->submit(paper(QStringLiteral("Tax invoice, order 15"),
                            QStringLiteral("The order was settled, but taxed invoice printing failed.")));
    m_spooler->submit(paper(QStringLiteral("Accountant copy, order 15"),
                            QStringLiteral("The order was settled, but accountant-copy printing failed.")));
    m_retry = true;
    m_free = true;
    QVERIFY(QTest::qWaitFor([this] { return !m_prompts.isEmpty(); }, 5000));
    QCOMPARE(m_prompts,
             QStringList{QStringLiteral("retry? The order was settled, but taxed invoice printing failed.\n") + Jammed +
                         QStringLiteral("\n\nThe order was settled, but accountant-copy printing "
                                        "failed.\n") +
                         Jammed});
    // Its Retry printed both again.
    QVERIFY(QTest::qWaitFor([this] { return m_spooler->papers().isEmpty(); }, 5000));
    QCOMPARE(m_sink->printed, 4);
    QCOMPARE(m_prompts.size(), 1);
}

void tst_PrintQueue::waitingPaperToldWithoutRetry()
{
    const QString paused = QStringLiteral("The printer \"receipt\" is paused.");
    m_sink->answers = {TReportOutputResult::Queued(paused)};
    m_spooler->submit(paper(QStringLiteral("Check, order 15")));
    QVERIFY(QTest::qWaitFor([this] { return !m_prompts.isEmpty(); }, 5000));
    QCOMPARE(m_prompts, QStringList{QStringLiteral("notice: Check, order 15 has not printed yet.\n") + paused});
    QCOMPARE(m_spooler->papers().first().State, TPaperState::Waiting);
}

void tst_PrintQueue::screenIsFreeOnlyBetweenActions()
{
    QVERIFY(TPrintOutcomePresenter::BetweenActions());
    // A call of the main thread waiting on the outside (an engine call, a request).
    {
        TMainThreadWait wait;
        QVERIFY(!TPrintOutcomePresenter::BetweenActions());
    }
    // A dialog of a step is open.
    QDialog step;
    step.setModal(true);
    step.resize(400, 300);
    step.show();
    QVERIFY(QTest::qWaitForWindowExposed(&step));
    QCOMPARE(QApplication::activeModalWidget(), &step);
    QVERIFY(!TPrintOutcomePresenter::BetweenActions());
    step.hide();
    // A screen (a window on the whole screen) is where the cashier works between actions.
    QDialog screen;
    screen.setModal(true);
    screen.setWindowState(Qt::WindowMaximized);
    screen.show();
    QVERIFY(QTest::qWaitForWindowExposed(&screen));
    QCOMPARE(QApplication::activeModalWidget(), &screen);
    QVERIFY(TPrintOutcomePresenter::BetweenActions());
}

void tst_PrintQueue::indicatorAndItsList()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *indicator = new TPrintQueueIndicator(m_spooler.get(), &window);
    layout->addWidget(indicator);
    window.resize(400, 200);
    window.show();
    QVERIFY(indicator->isHidden()); // nothing to show
    QVERIFY(indicator->minimumHeight() >= 48);

    m_free = false; // nobody tells it: the indicator shows it
    m_sink->answers = {TReportOutputResult::Failed(Jammed)};
    int dismissed = 0;
    TPaperHooks hooks;
    hooks.dismissed = [&dismissed] { ++dismissed; };
    m_spooler->submit(paper(QStringLiteral("Kitchen chit, order 15")), hooks);
    QVERIFY(!indicator->isHidden());
    QCOMPARE(indicator->text(), QStringLiteral("Not printed: 1"));

    // The list: printed again from it, then failing again and given up there after the question.
    ScriptedDialogs dialogs;
    QStringList rows;
    bool bothOffered = false;
    dialogs.answerNext([&](QDialog &d) {
        auto &list = dynamic_cast<TPrintQueueDialog &>(d);
        rows << list.lst_Papers->item(0)->text();
        bothOffered = list.btn_PrintAgain->isEnabled() && list.btn_GiveUp->isEnabled();
        m_sink->answers = {TReportOutputResult::Failed(Jammed)};
        list.btn_PrintAgain->click();
        rows << list.lst_Papers->item(0)->text();
        dialogs.confirmNext(true);
        list.btn_GiveUp->click();
        rows << QString::number(list.lst_Papers->count());
        list.btn_Close->click();
        return list.result();
    });
    QTest::mouseClick(indicator, Qt::LeftButton);
    QVERIFY(bothOffered);
    QCOMPARE(rows.size(), 3);
    QVERIFY2(rows.at(0).startsWith(QStringLiteral("Kitchen chit, order 15 on \"receipt\", ")) &&
                 rows.at(0).endsWith(QStringLiteral("\nNot printed: ") + Jammed),
             qPrintable(rows.at(0)));
    QCOMPARE(rows.at(2), QStringLiteral("0"));
    QCOMPARE(dialogs.questions(), QStringList{QStringLiteral("Give up \"Kitchen chit, order 15\"? It will not be "
                                                             "printed.")});
    QCOMPARE(m_sink->printed, 2);
    QCOMPARE(dismissed, 1);
    QVERIFY(indicator->isHidden());
}

void tst_PrintQueue::pictures_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("1024x768") << QSize(1024, 768);
    QTest::newRow("1920x1080") << QSize(1920, 1080);
}

void tst_PrintQueue::pictures()
{
    // The list of papers not printed and the prompt of a failed chit, each over a screen, a finger's targets.
    QFETCH(QSize, size);
    const QString suffix = QStringLiteral("-%1x%2").arg(size.width()).arg(size.height());
    m_free = false;
    m_sink->answers = {
        TReportOutputResult::Failed(Jammed),
        TReportOutputResult::Queued(QStringLiteral("The printer \"receipt\" is paused: the document is "
                                                   "waiting in its queue and prints as soon as the printer "
                                                   "is resumed."))};
    m_spooler->submit(paper(QStringLiteral("Kitchen chit, order 15"),
                            QStringLiteral("The kitchen send was saved, but local printing failed.")));
    m_spooler->submit(paper(QStringLiteral("Check, order 16")));
    TPrintQueueDialog list(*m_spooler);
    PELVORO_VERIFY_DIALOG_PICTURE(&list, size, QStringLiteral("printdialogs"), QStringLiteral("print-queue") + suffix);

    // The terminal's own prompt of a failed paper, with Retry.
    ScriptedDialogs dialogs;
    QStringList problems;
    dialogs.answerNext([&](QDialog &d) {
        problems = DialogPictureProblems(&d, size, QStringLiteral("printdialogs"),
                                         QStringLiteral("print-failed-retry") + suffix);
        return int(QMessageBox::Close);
    });
    AskToRetry(nullptr,
               QStringLiteral("The kitchen send was saved, but local printing failed. Do not send the order again; "
                              "press Retry to print the same chit again.\nLocal kitchen/void chit printing failed: "
                              "Kitchen/void printer dispatch did not complete. ") +
                   Jammed + QStringLiteral(" Output was requested; verify the printer/preview before retrying."),
               true);
    QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
}

QTEST_MAIN(tst_PrintQueue)
#include "tst_printqueue.moc"
