/*
 * A touch button sums the attached spooler's papers into one caption and colour, refreshing on
 * each papersChanged, and hides itself when there is nothing to say. A tap on the button opens
 * TPrintQueueDialog on the same spooler. The dialog rebuilds its rows on each papersChanged and
 * keeps the selected paper by id. It enables Print Again and Give Up from that paper's current
 * state and hands both actions back to the spooler. Held and Failed count as not printed in both.
 * The busy states show on the button only after BusyShownAfterMs of continuous business.
 */
#include "printdialogs/PrintQueueIndicator.h"

#include "controls/DialogFactory.h"
#include "controls/TouchControlsCommon.h"
#include "reporting/PrintSpooler.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScroller>
#include <QVBoxLayout>

namespace {

constexpr int TouchHeight = 56;

// Papers still on their way to a printer; only these start the delay before "Printing" shows.
bool isBusy(TPaperState state)
{
    return state == TPaperState::Queued || state == TPaperState::Sending || state == TPaperState::Choosing ||
           state == TPaperState::Printing;
}

bool notPrinted(TPaperState state)
{
    // The paper never printed and needs the cashier.
    return state == TPaperState::Failed || state == TPaperState::Held;
}

} // namespace

// ---- The indicator -----------------------------------------------------------------------------------------

TPrintQueueIndicator::TPrintQueueIndicator(TPrintSpooler *spooler, QWidget *parent)
    : QPushButton(parent), m_spooler(spooler)
{
    setObjectName(QStringLiteral("btn_PrintQueue"));
    setMinimumHeight(TouchHeight);
    setMinimumWidth(120);
    setFont(touchFont(16, true));
    setFocusPolicy(Qt::NoFocus);
    m_busyTimer.setSingleShot(true);
    m_busyTimer.setInterval(BusyShownAfterMs);
    // Fires BusyShownAfterMs after business began; from then on the busy count shows until no
    // paper is busy.
    connect(&m_busyTimer, &QTimer::timeout, this, [this] {
        m_busyLong = true;
        refresh();
    });
    connect(this, &QPushButton::clicked, this, &TPrintQueueIndicator::openList);
    // The initializer already stored the spooler; clearing it makes setSpooler attach as on a
    // first call and run the first refresh.
    m_spooler = nullptr;
    setSpooler(spooler);
}

void TPrintQueueIndicator::setSpooler(TPrintSpooler *spooler)
{
    // Drops every connection from the old spooler to this button, so only the current spooler's
    // papersChanged reaches refresh.
    if (m_spooler)
        disconnect(m_spooler, nullptr, this, nullptr);
    m_spooler = spooler;
    if (spooler)
        connect(spooler, &TPrintSpooler::papersChanged, this, &TPrintQueueIndicator::refresh);
    refresh();
}

QString TPrintQueueIndicator::caption(const QList<TPaperStatus> &papers, bool showBusy)
{
    int failed = 0;
    int waiting = 0;
    int busy = 0;
    for (const TPaperStatus &paper : papers) {
        if (notPrinted(paper.State))
            ++failed;
        else if (paper.State == TPaperState::Waiting)
            ++waiting;
        else if (isBusy(paper.State))
            ++busy;
    }
    // One line, by priority: not printed, then waiting, then busy. Example: one Failed, two
    // Waiting and one Printing give "Not printed: 1"; with the Failed one gone, "Waiting to print:
    // 2"; busy papers show only with showBusy.
    if (failed > 0)
        return QStringLiteral("Not printed: %1").arg(failed);
    if (waiting > 0)
        return QStringLiteral("Waiting to print: %1").arg(waiting);
    if (busy > 0 && showBusy)
        return QStringLiteral("Printing: %1").arg(busy);
    return QString();
}

void TPrintQueueIndicator::refresh()
{
    const QList<TPaperStatus> papers = m_spooler ? m_spooler->papers() : QList<TPaperStatus>();
    const bool busy =
        std::any_of(papers.cbegin(), papers.cend(), [](const TPaperStatus &p) { return isBusy(p.State); });
    // When business ends the delay resets. The timer starts once per busy spell, so a stream of
    // papersChanged does not keep pushing the caption back.
    if (!busy) {
        m_busyTimer.stop();
        m_busyLong = false;
    } else if (!m_busyLong && !m_busyTimer.isActive()) {
        m_busyTimer.start();
    }
    const QString text = caption(papers, m_busyLong);
    const bool failed =
        std::any_of(papers.cbegin(), papers.cend(), [](const TPaperStatus &p) { return notPrinted(p.State); });
    setText(text);
    // Red while any paper is not printed, amber otherwise.
    setStyleSheet(failed ? QStringLiteral("QPushButton { background: #c0392b; color: white; border-radius: 6px; "
                                          "padding: 4px 14px; }")
                         : QStringLiteral("QPushButton { background: #f0b429; color: #1f2933; border-radius: 6px; "
                                          "padding: 4px 14px; }"));
    // An empty caption hides the button, which is how a print that finishes within the delay never
    // shows.
    setVisible(!text.isEmpty());
}

void TPrintQueueIndicator::openList()
{
    if (!m_spooler)
        return;
    // A modal dialog on the stack, run through the dialog factory; it follows the spooler live
    // until closed.
    TPrintQueueDialog dialog(*m_spooler, window());
    Dialogs().exec(dialog);
}

// ---- The list ---------------------------------------------------------------------------------------------

TPrintQueueDialog::TPrintQueueDialog(TPrintSpooler &spooler, QWidget *parent) : QDialog(parent), m_spooler(&spooler)
{
    setObjectName(QStringLiteral("TPrintQueueDialog"));
    setWindowTitle(QStringLiteral("Papers Not Printed Yet"));
    setFont(touchFont(16));
    resize(760, 520);
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("Papers not printed yet"), this);
    heading->setFont(touchFont(20, true));
    layout->addWidget(heading);
    m_empty = new QLabel(QStringLiteral("Every paper has been printed."), this);
    layout->addWidget(m_empty);
    lst_Papers = new QListWidget(this);
    lst_Papers->setObjectName(QStringLiteral("lst_Papers"));
    // Every word of a row shows, wrapped to the list's width: nothing of why a paper did not print is cut off.
    lst_Papers->setWordWrap(true);
    lst_Papers->setResizeMode(QListView::Adjust);
    lst_Papers->setTextElideMode(Qt::ElideNone);
    lst_Papers->setStyleSheet(QStringLiteral("QListWidget::item { padding: 8px; min-height: %1px; }").arg(TouchHeight));
    lst_Papers->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // A finger drag scrolls the list.
    QScroller::grabGesture(lst_Papers->viewport(), QScroller::LeftMouseButtonGesture);
    layout->addWidget(lst_Papers, 1);
    auto *buttons = new QHBoxLayout();
    btn_PrintAgain = new QPushButton(QStringLiteral("Print Again"), this);
    btn_PrintAgain->setObjectName(QStringLiteral("btn_PrintAgain"));
    btn_GiveUp = new QPushButton(QStringLiteral("Give Up"), this);
    btn_GiveUp->setObjectName(QStringLiteral("btn_GiveUp"));
    btn_Close = new QPushButton(QStringLiteral("Close"), this);
    btn_Close->setObjectName(QStringLiteral("btn_Close"));
    for (QPushButton *button : {btn_PrintAgain, btn_GiveUp, btn_Close}) {
        button->setMinimumSize(150, TouchHeight);
        button->setFont(touchFont(18, true));
        button->setFocusPolicy(Qt::NoFocus);
    }
    buttons->addWidget(btn_PrintAgain);
    buttons->addWidget(btn_GiveUp);
    buttons->addStretch(1);
    buttons->addWidget(btn_Close);
    layout->addLayout(buttons);

    connect(btn_PrintAgain, &QPushButton::clicked, this, &TPrintQueueDialog::printAgain);
    connect(btn_GiveUp, &QPushButton::clicked, this, &TPrintQueueDialog::giveUp);
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::accept);
    connect(lst_Papers, &QListWidget::currentRowChanged, this, &TPrintQueueDialog::updateButtons);
    connect(&spooler, &TPrintSpooler::papersChanged, this, &TPrintQueueDialog::reload);
    // Fills the list once; later reloads come from papersChanged.
    reload();
}

QString TPrintQueueDialog::stateText(TPaperState state)
{
    switch (state) {
    case TPaperState::Held:
        return QStringLiteral("Not printed: the terminal stopped before it reached the printer");
    case TPaperState::Queued:
        return QStringLiteral("Waiting for its turn");
    case TPaperState::Sending:
        return QStringLiteral("Going to the printer");
    case TPaperState::Choosing:
        return QStringLiteral("Waiting for a printer to be chosen");
    case TPaperState::Printing:
        return QStringLiteral("Printing");
    case TPaperState::Waiting:
        return QStringLiteral("Waiting in the printer's queue");
    case TPaperState::Failed:
        return QStringLiteral("Not printed");
    case TPaperState::Printed:
        return QStringLiteral("Printed");
    case TPaperState::Cancelled:
        return QStringLiteral("Cancelled");
    case TPaperState::Dismissed:
        return QStringLiteral("Given up");
    }
    return QString();
}

QString TPrintQueueDialog::describe(const TPaperStatus &paper)
{
    // Two lines: caption, printer and submit time, then the state and its reason. Held leaves the
    // reason out because its state text already says why.
    QString text = paper.Caption;
    if (!paper.Printer.isEmpty())
        text += QStringLiteral(" on \"%1\"").arg(paper.Printer);
    if (paper.Submitted.isValid())
        text += QStringLiteral(", ") + paper.Submitted.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    text += QLatin1Char('\n') + stateText(paper.State);
    if (!paper.Reason.isEmpty() && paper.State != TPaperState::Held)
        text += QStringLiteral(": ") + paper.Reason;
    return text;
}

QString TPrintQueueDialog::giveUpQuestion(const TPaperStatus &paper)
{
    return QStringLiteral("Give up \"%1\"? It will not be printed.").arg(paper.Caption);
}

void TPrintQueueDialog::reload()
{
    // The selection is remembered by paper id, not by row, so a reload that adds or removes rows
    // keeps the same paper selected. If that paper left, the first row is chosen.
    const qint64 current = currentId();
    lst_Papers->clear();
    const QList<TPaperStatus> papers = m_spooler ? m_spooler->papers() : QList<TPaperStatus>();
    for (const TPaperStatus &paper : papers) {
        auto *item = new QListWidgetItem(describe(paper), lst_Papers);
        item->setData(Qt::UserRole, paper.Id);
        if (notPrinted(paper.State))
            item->setForeground(QColor(0xb0, 0x1e, 0x1e));
        if (paper.Id == current)
            lst_Papers->setCurrentItem(item);
    }
    if (!lst_Papers->currentItem() && lst_Papers->count() > 0)
        lst_Papers->setCurrentRow(0);
    m_empty->setVisible(papers.isEmpty());
    updateButtons();
}

qint64 TPrintQueueDialog::currentId() const
{
    const QListWidgetItem *item = lst_Papers ? lst_Papers->currentItem() : nullptr;
    // 0 when nothing is selected or the list is empty.
    return item ? item->data(Qt::UserRole).toLongLong() : 0;
}

void TPrintQueueDialog::updateButtons()
{
    const std::optional<TPaperStatus> paper = m_spooler ? m_spooler->paper(currentId()) : std::nullopt;
    // Print Again needs a Failed or Held paper that allows retry. Give Up also covers Waiting and
    // Printing, but never Queued, Sending or Choosing.
    btn_PrintAgain->setEnabled(paper && notPrinted(paper->State) && paper->CanRetry);
    btn_GiveUp->setEnabled(paper && (notPrinted(paper->State) || paper->State == TPaperState::Waiting ||
                                     paper->State == TPaperState::Printing));
}

void TPrintQueueDialog::printAgain()
{
    // An id of 0 means no selection, and the spooler is not called.
    if (m_spooler && currentId() > 0)
        m_spooler->retry(currentId());
}

void TPrintQueueDialog::giveUp()
{
    const qint64 id = currentId();
    // The paper is read again so the question names it as it is now; a paper gone meanwhile gets
    // no question.
    const std::optional<TPaperStatus> paper = m_spooler ? m_spooler->paper(id) : std::nullopt;
    if (!paper || !Dialogs().confirm(this, giveUpQuestion(*paper)))
        return;
    // Checked again: the QPointer clears if the spooler is destroyed while the confirmation is
    // open.
    if (m_spooler)
        m_spooler->dismiss(id);
}
