// The outcomes of the papers the spooler printed, told to the cashier between actions.
#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <functional>

class TPrintSpooler;

// Tells the cashier what became of a paper that failed (its text, with Retry, which prints the same pages again) or
// waits in its printer's queue (its text, no Retry), once per attempt, and never on top of a step: only between the
// cashier's actions (BetweenActions), as soon as the screen is free. Outcomes that come together are told in one
// prompt, and its Retry prints every one of them again.
class TPrintOutcomePresenter : public QObject
{
    Q_OBJECT
public:
    // A failure with "Retry" and "Close" (only a close when `canRetry` is false); true for Retry.
    using TRetryPrompt = std::function<bool(const QString &text, bool canRetry)>;
    // Something the cashier should know that is no failure (a paper that waits).
    using TNotice = std::function<void(const QString &text)>;

    // The terminal's prompts (AskToRetry, a warning box) through the dialog factory in force.
    explicit TPrintOutcomePresenter(TPrintSpooler &spooler, QObject *parent = nullptr);

    void setPrompt(TRetryPrompt prompt) { m_prompt = std::move(prompt); }
    void setNotice(TNotice notice) { m_notice = std::move(notice); }
    // When the screen is free; empty: BetweenActions(). The spooler's print dialogs follow the same rule.
    void setBetweenActions(std::function<bool()> betweenActions);

    // The terminal's rule: no wait of the main thread under way (an engine call, a request), no menu open, and no
    // modal window but a screen (a window on the whole screen: the orders screen, a report, a preview): a dialog or
    // a question is a step of an action.
    static bool BetweenActions();

    // Outcomes waiting to be told.
    int pending() const { return int(m_due.size()); }

private:
    void due(qint64 id);
    void tellWhenFree();
    bool free() const;

    QPointer<TPrintSpooler> m_spooler;
    TRetryPrompt m_prompt;
    TNotice m_notice;
    std::function<bool()> m_betweenActions;
    QList<qint64> m_due;
    QTimer m_retryTimer;
    bool m_telling = false;
};
