/*
 * Collects the paper ids the spooler reports through needsTelling and tells them from the event
 * loop, only once free() holds. When it tells, it reads each paper's current status, puts all
 * failures into one retry prompt and all waiting papers into one notice. A single-shot timer
 * drives every attempt: zero delay after a new id, and 50 ms while the screen is busy. While a
 * prompt is open, m_telling blocks a second telling and, through the rule handed to the spooler,
 * the spooler's own dialogs too.
 */
#include "printdialogs/PrintOutcomePresenter.h"

#include "controls/DialogFactory.h"
#include "core/MainThreadWait.h"
#include "reporting/PrintSpooler.h"

#include <QApplication>
#include <QWidget>

TPrintOutcomePresenter::TPrintOutcomePresenter(TPrintSpooler &spooler, QObject *parent)
    : QObject(parent), m_spooler(&spooler)
{
    setObjectName(QStringLiteral("TPrintOutcomePresenter"));
    m_prompt = [](const QString &text, bool canRetry) { return AskToRetry(nullptr, text, canRetry); };
    m_notice = [](const QString &text) { Dialogs().message(nullptr, text, QMessageBox::Warning); };
    m_retryTimer.setSingleShot(true);
    m_retryTimer.setInterval(50);
    connect(&m_retryTimer, &QTimer::timeout, this, &TPrintOutcomePresenter::tellWhenFree);
    connect(&spooler, &TPrintSpooler::needsTelling, this, &TPrintOutcomePresenter::due);
    // The spooler asks this presenter, so its print dialogs also hold back while one of this
    // class's prompts is open.
    spooler.setBetweenActions([this] { return free(); });
}

void TPrintOutcomePresenter::setBetweenActions(std::function<bool()> betweenActions)
{
    m_betweenActions = std::move(betweenActions);
}

bool TPrintOutcomePresenter::BetweenActions()
{
    if (TMainThreadWait::depth() > 0 || QApplication::activePopupWidget())
        return false;
    const QWidget *modal = QApplication::activeModalWidget();
    if (!modal)
        return true;
    // A maximized or full-screen modal counts as a screen, such as the orders screen, and leaves
    // the terminal free; any smaller modal is a dialog and keeps it busy.
    return (modal->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)) != 0;
}

bool TPrintOutcomePresenter::free() const
{
    if (m_telling)
        return false;
    return m_betweenActions ? m_betweenActions() : BetweenActions();
}

void TPrintOutcomePresenter::due(qint64 id)
{
    // An id reported twice before it is told is told once.
    if (!m_due.contains(id))
        m_due.append(id);
    // Told from the event loop, never from inside the call that learnt it.
    m_retryTimer.start(0);
}

void TPrintOutcomePresenter::tellWhenFree()
{
    if (m_due.isEmpty() || !m_spooler)
        return;
    // While busy, polls every 50 ms; m_due keeps its ids meanwhile.
    if (!free()) {
        m_retryTimer.start(50);
        return;
    }
    QList<TPaperStatus> failed;
    QList<TPaperStatus> waiting;
    for (const qint64 id : std::as_const(m_due)) {
        const std::optional<TPaperStatus> paper = m_spooler->paper(id);
        if (!paper)
            continue; // printed or given up meanwhile
        if (paper->State == TPaperState::Failed)
            failed << *paper;
        else if (paper->State == TPaperState::Waiting)
            waiting << *paper;
    }
    m_due.clear();
    m_telling = true;
    // Runs on every return below: it clears m_telling and, if due() added ids while a prompt was
    // open, tells them on the next turn of the event loop.
    const auto done = qScopeGuard([this] {
        m_telling = false;
        if (!m_due.isEmpty())
            m_retryTimer.start(0);
    });
    if (!failed.isEmpty()) {
        QStringList texts;
        bool canRetry = false;
        for (const TPaperStatus &paper : std::as_const(failed)) {
            texts << paper.Text;
            canRetry = canRetry || paper.CanRetry;
        }
        // Retry is offered if any failure allows it; on Retry only papers marked CanRetry go back.
        // m_spooler is checked again because the QPointer clears if the spooler is destroyed while
        // the prompt is open.
        if (m_prompt(texts.join(QStringLiteral("\n\n")), canRetry) && m_spooler) {
            for (const TPaperStatus &paper : std::as_const(failed)) {
                if (paper.CanRetry)
                    m_spooler->retry(paper.Id);
            }
        }
    }
    if (!waiting.isEmpty() && m_spooler) {
        QStringList texts;
        for (const TPaperStatus &paper : std::as_const(waiting)) {
            // Printed meanwhile (the printer was resumed while the failure above was read): nothing to tell.
            const std::optional<TPaperStatus> now = m_spooler->paper(paper.Id);
            if (now && now->State == TPaperState::Waiting)
                texts << paper.Text;
        }
        if (!texts.isEmpty())
            m_notice(texts.join(QStringLiteral("\n\n")));
    }
}
