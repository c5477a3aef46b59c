/*
 * Runs the day close on screen. The form drives a TCloseDayService in two steps, Prepare and then
 * UploadAndClose, and shows what the service reports through its logLine, countersChanged and
 * workingDateChanged signals in a coloured log, six counter labels and two progress bars. Upload
 * is enabled only by a Prepare that returns true and is disabled after each upload, so every
 * upload follows its own Prepare. While a step runs, m_running keeps both buttons' handlers,
 * Close, Escape and the window's close button from acting.
 */
#include "backofficeforms/UploadOrdersRestUnit.h"

#include "controls/DialogFactory.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QScroller>
#include <QTextEdit>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The smallest height of the form's buttons and message-box buttons, in pixels.
constexpr int TouchTarget = 56;
const QString LogGreen = QStringLiteral("#1b7a2e");
const QString LogRed = QStringLiteral("#c62828");

// Scroll bars a finger can hold.
class TouchScrollBarStyle : public QProxyStyle
{
public:
    // Only the scroll bar's thickness is changed, to 40 pixels; every other metric comes from the
    // wrapped style.
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_ScrollBarExtent)
            return 40;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

QLabel *counterLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setMinimumHeight(40);
    label->setStyleSheet(QStringLiteral("QLabel { background: #f1f4f8; border: 1px solid #d5dbe3; border-radius: 6px; "
                                        "padding: 4px 12px; }"));
    return label;
}

QProgressBar *progressBar(QWidget *parent, const char *name)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(QLatin1String(name));
    bar->setMinimumHeight(32);
    bar->setTextVisible(true);
    bar->setAlignment(Qt::AlignCenter);
    return bar;
}

} // namespace

// The service is built in the initializer list with options whose uncertain-step question, unless
// one was given, calls back into this form's ask. Its signals are connected before FormCreate,
// which then reads the service's working date and counters directly.
TUploadOrdersRestForm::TUploadOrdersRestForm(const TCloseDayScope &scope, const TCloseDayOptions &options,
                                             QWidget *parent)
    : QDialog(parent), m_service(new TCloseDayService(scope, withQuestion(options, this), this))
{
    setObjectName(QStringLiteral("UploadOrdersRestForm"));
    setWindowTitle(QStringLiteral("Upload Sales and Close Day Form"));
    buildLayout();
    connect(m_service, &TCloseDayService::logLine, this, &TUploadOrdersRestForm::LogLine);
    connect(m_service, &TCloseDayService::countersChanged, this, &TUploadOrdersRestForm::UpdateCounterLabels);
    connect(m_service, &TCloseDayService::workingDateChanged, this, &TUploadOrdersRestForm::showWorkingDate);
    FormCreate();
}

int TUploadOrdersRestForm::execDayClose(const TCloseDayScope &scope, QWidget *parent)
{
    // The form lives on the stack for the modal run with default options, so uncertain steps are
    // always asked through ask here. The factory's exec result is returned.
    TUploadOrdersRestForm form(scope, TCloseDayOptions(), parent);
    return Dialogs().exec(form);
}

void TUploadOrdersRestForm::buildLayout()
{
    QFont base = font();
    base.setPointSize(13);
    setFont(base);

    lblWorkingDate = new QLabel(this);
    lblWorkingDate->setObjectName(QStringLiteral("lblWorkingDate"));
    QFont title = base;
    title.setPointSize(20);
    title.setBold(true);
    lblWorkingDate->setFont(title);

    lblTotal = counterLabel(this, "lblTotal");
    lblProcessed = counterLabel(this, "lblProcessed");
    lblRemaining = counterLabel(this, "lblRemaining");
    lblSuccess = counterLabel(this, "lblSuccess");
    lblSkipped = counterLabel(this, "lblSkipped");
    lblFailed = counterLabel(this, "lblFailed");
    auto *counters = new QGridLayout;
    counters->setHorizontalSpacing(12);
    counters->setVerticalSpacing(8);
    counters->addWidget(lblTotal, 0, 0);
    counters->addWidget(lblProcessed, 0, 1);
    counters->addWidget(lblRemaining, 0, 2);
    counters->addWidget(lblSuccess, 1, 0);
    counters->addWidget(lblSkipped, 1, 1);
    counters->addWidget(lblFailed, 1, 2);

    pbOrders = progressBar(this, "pbOrders");
    pbEOD = progressBar(this, "pbEOD");
    auto *bars = new QGridLayout;
    bars->setHorizontalSpacing(12);
    bars->addWidget(new QLabel(QStringLiteral("Orders"), this), 0, 0);
    bars->addWidget(pbOrders, 0, 1);
    bars->addWidget(new QLabel(QStringLiteral("End of day"), this), 1, 0);
    bars->addWidget(pbEOD, 1, 1);
    bars->setColumnStretch(1, 1);

    reLog = new QTextEdit(this);
    reLog->setObjectName(QStringLiteral("reLog"));
    reLog->setReadOnly(true);
    reLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    reLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A face with Arabic letters: names and the back office's words may be Arabic.
    QFont logFont(
        QStringList{QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Arabic"), QStringLiteral("DejaVu Sans")});
    logFont.setPointSize(12);
    reLog->setFont(logFont);
    auto *scrollBarStyle = new TouchScrollBarStyle;
    // QWidget::setStyle does not take ownership, so the form owns the one style that both scroll
    // bars share and deletes it with itself.
    scrollBarStyle->setParent(this);
    reLog->verticalScrollBar()->setStyle(scrollBarStyle);
    reLog->horizontalScrollBar()->setStyle(scrollBarStyle);
    // Dragging the log's viewport with a finger scrolls it kinetically, besides the enlarged bars.
    QScroller::grabGesture(reLog->viewport(), QScroller::TouchGesture);

    btnPrepare = new QPushButton(QStringLiteral("Prepare Uploads"), this);
    btnPrepare->setObjectName(QStringLiteral("btnPrepare"));
    btnUpload = new QPushButton(QStringLiteral("Upload Sales Data"), this);
    btnUpload->setObjectName(QStringLiteral("btnUpload"));
    btnClose = new QPushButton(QStringLiteral("Close"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    for (QPushButton *b : {btnPrepare, btnUpload, btnClose}) {
        b->setMinimumSize(200, TouchTarget);
        b->setAutoDefault(false);
    }
    connect(btnPrepare, &QPushButton::clicked, this, &TUploadOrdersRestForm::btnPrepareClick);
    connect(btnUpload, &QPushButton::clicked, this, &TUploadOrdersRestForm::btnUploadClick);
    connect(btnClose, &QPushButton::clicked, this, &TUploadOrdersRestForm::btnCloseClick);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    buttons->addWidget(btnPrepare);
    buttons->addWidget(btnUpload);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);
    layout->addWidget(lblWorkingDate);
    layout->addLayout(counters);
    layout->addLayout(bars);
    layout->addWidget(reLog, 1);
    layout->addLayout(buttons);
    resize(1000, 720);
}

void TUploadOrdersRestForm::FormCreate()
{
    // Starts with an empty log, Upload disabled until a Prepare succeeds, and counters reset in
    // the service as well as on the labels.
    reLog->clear();
    showWorkingDate(m_service->FWorkingDate);
    btnUpload->setEnabled(false);
    ResetCounters();
}

void TUploadOrdersRestForm::showWorkingDate(const QDateTime &day)
{
    // An invalid date, which the shown text treats as an unreachable database, is shown as words
    // instead of an empty date. QLocale::c() keeps the weekday name in English whatever the system
    // locale.
    lblWorkingDate->setText(QStringLiteral("Working Day: ") +
                            (day.isValid() ? QLocale::c().toString(day, QStringLiteral("ddd dd/MM/yyyy"))
                                           : QStringLiteral("unknown (the database cannot be reached)")));
}

void TUploadOrdersRestForm::LogLine(const QString &Text, bool IsError)
{
    // An empty text adds a blank separator line with no time stamp and no colour.
    if (Text.isEmpty()) {
        reLog->append(QString());
    } else {
        const QString line = QStringLiteral("%1 - %2").arg(m_service->now().toString(QStringLiteral("HH:mm:ss")), Text);
        // The text is HTML-escaped before it is wrapped in the coloured span, so characters such
        // as "<" in a message show as typed.
        reLog->append(QStringLiteral("<span style=\"color:%1\">%2</span>")
                          .arg(IsError ? LogRed : LogGreen, line.toHtmlEscaped()));
    }
    // Scrolls to the newest line after each append.
    reLog->verticalScrollBar()->setValue(reLog->verticalScrollBar()->maximum());
    // Prepare and UploadAndClose run on this thread, so this lets the log and counters repaint
    // mid-run. Other events, clicks included, also run here, which is why the handlers, reject and
    // closeEvent check m_running.
    QCoreApplication::processEvents();
}

void TUploadOrdersRestForm::ResetCounters()
{
    m_service->ResetCounters();
    UpdateCounterLabels();
}

void TUploadOrdersRestForm::UpdateCounterLabels()
{
    const TCloseDayService &s = *m_service;
    lblTotal->setText(QStringLiteral("Total: %1").arg(s.FTotal));
    lblProcessed->setText(QStringLiteral("Processed: %1").arg(s.FProcessed));
    // Remaining is derived as total minus processed, for example 10 total and 7 processed shows 3.
    lblRemaining->setText(QStringLiteral("Remaining: %1").arg(s.FTotal - s.FProcessed));
    lblSuccess->setText(QStringLiteral("Success: %1").arg(s.FSuccess));
    lblSkipped->setText(QStringLiteral("Skipped: %1").arg(s.FSkipped));
    lblFailed->setText(QStringLiteral("Failed: %1").arg(s.FFailed));
    // A range of 0..0 would show a busy bar; an empty day shows an empty one.
    pbOrders->setRange(0, std::max(s.FTotal, 1));
    // Clamped so a processed count above the total still shows a full bar while the text keeps the
    // real numbers.
    pbOrders->setValue(std::min(s.FProcessed, pbOrders->maximum()));
    pbOrders->setFormat(QStringLiteral("%1 / %2").arg(s.FProcessed).arg(s.FTotal));
    // The end-of-day bar adds 4 to the order total and counts processed orders plus FEodSteps,
    // clamped to the maximum. With 10 orders, all processed, and 2 steps done, it stands at 12 of
    // 14.
    pbEOD->setRange(0, s.FTotal + 4);
    pbEOD->setValue(std::min(s.FProcessed + s.FEodSteps, pbEOD->maximum()));
    pbEOD->setFormat(QStringLiteral("%p%"));
}

void TUploadOrdersRestForm::btnPrepareClick()
{
    // Re-entry through processEvents while a step runs is ignored.
    if (m_running)
        return;
    m_running = true;
    btnPrepare->setEnabled(false);
    btnUpload->setEnabled(false);
    btnClose->setEnabled(false);
    bool ready = false;
    try {
        // A thrown exception is logged as an error line and leaves ready false, so Upload stays
        // disabled.
        ready = m_service->Prepare();
    } catch (const std::exception &e) {
        LogLine(QString::fromUtf8(e.what()), true);
    }
    UpdateCounterLabels();
    m_running = false;
    btnPrepare->setEnabled(true);
    // Upload is enabled only when Prepare reported the day ready.
    btnUpload->setEnabled(ready);
    btnClose->setEnabled(true);
}

void TUploadOrdersRestForm::btnUploadClick()
{
    if (m_running)
        return;
    m_running = true;
    btnUpload->setEnabled(false);
    btnPrepare->setEnabled(false);
    btnClose->setEnabled(false);
    TCloseDayRunResult result;
    try {
        // An exception is logged and turned into Refused, which shows no message box, because its
        // text is already in the log.
        result = m_service->UploadAndClose();
    } catch (const std::exception &e) {
        LogLine(QString::fromUtf8(e.what()), true);
        result.Outcome = TCloseDayOutcome::Refused;
    }
    UpdateCounterLabels();
    m_running = false;
    btnPrepare->setEnabled(true);
    // Upload stays disabled after any outcome, so another upload needs a new Prepare.
    btnUpload->setEnabled(false);
    btnClose->setEnabled(true);

    // Completed informs, upload errors and failed end-of-day steps warn with details, and a failed
    // flip is critical. Refused, whether the service's or from an exception, shows nothing.
    switch (result.Outcome) {
    case TCloseDayOutcome::Completed:
        tell(QMessageBox::Information, result.Message);
        break;
    case TCloseDayOutcome::UploadErrors:
    case TCloseDayOutcome::EndOfDayStepsFailed:
        tell(QMessageBox::Warning, result.Message, result.Details);
        break;
    case TCloseDayOutcome::FlipFailed:
        tell(QMessageBox::Critical, result.Message, result.Details);
        break;
    case TCloseDayOutcome::Refused:
        break;
    }
}

void TUploadOrdersRestForm::btnCloseClick()
{
    // Close is disabled during a run, and this check also covers a click delivered through
    // processEvents.
    if (!m_running)
        accept();
}

void TUploadOrdersRestForm::reject()
{
    // Escape and the window's close button wait for the run to end.
    if (!m_running)
        QDialog::reject();
}

void TUploadOrdersRestForm::closeEvent(QCloseEvent *event)
{
    // Ignoring the event keeps the window open until the running step returns.
    if (m_running)
        event->ignore();
    else
        QDialog::closeEvent(event);
}

TCloseDayOptions TUploadOrdersRestForm::withQuestion(TCloseDayOptions options, TUploadOrdersRestForm *form)
{
    // The options are taken by value, so the caller's copy is untouched. A question handler
    // already set is kept, and only an empty one is replaced by this form's ask.
    if (!options.askUncertainStep)
        options.askUncertainStep = [form](const TUncertainStep &step) { return form->ask(step); };
    return options;
}

TUncertainStepAnswer TUploadOrdersRestForm::ask(const TUncertainStep &step)
{
    // When m_question is set, it answers instead of the message box.
    if (m_question)
        return m_question(step);
    QMessageBox box(QMessageBox::Question, windowTitle(), step.Question, QMessageBox::NoButton, this);
    box.setObjectName(QStringLiteral("UncertainStepQuestion"));
    box.setFont(font());
    box.setStyleSheet(
        QStringLiteral("QLabel#qt_msgbox_label, QLabel#qt_msgbox_informativelabel { min-width: 560px; }"));
    box.setInformativeText(step.Details);
    QPushButton *sendAgain = box.addButton(QStringLiteral("Send Again"), QMessageBox::AcceptRole);
    QPushButton *there = box.addButton(QStringLiteral("It Is There"), QMessageBox::ActionRole);
    QPushButton *notNow = box.addButton(QStringLiteral("Not Now"), QMessageBox::RejectRole);
    for (QPushButton *b : {sendAgain, there, notNow}) {
        b->setFont(font());
        b->setMinimumSize(180, TouchTarget);
    }
    // Nothing is sent by a key pressed without reading.
    box.setDefaultButton(notNow);
    // Escape counts as clicking Not Now, so closing the box in any way other than the other two
    // buttons returns NotNow.
    box.setEscapeButton(notNow);
    Dialogs().exec(box);
    if (box.clickedButton() == sendAgain)
        return TUncertainStepAnswer::SendAgain;
    if (box.clickedButton() == there)
        return TUncertainStepAnswer::AlreadyThere;
    return TUncertainStepAnswer::NotNow;
}

void TUploadOrdersRestForm::tell(QMessageBox::Icon icon, const QString &text, const QString &details)
{
    // When m_message is set, it receives the icon, text and details instead of a box being shown.
    if (m_message) {
        m_message(icon, text, details);
        return;
    }
    QMessageBox box(icon, windowTitle(), text, QMessageBox::Ok, this);
    box.setFont(font());
    // Room for the back office's words without a narrow column of wrapped text.
    box.setStyleSheet(
        QStringLiteral("QLabel#qt_msgbox_label, QLabel#qt_msgbox_informativelabel { min-width: 460px; }"));
    // Details, when present, go in the informative text under the main message.
    if (!details.isEmpty())
        box.setInformativeText(details);
    box.button(QMessageBox::Ok)->setMinimumSize(120, TouchTarget);
    Dialogs().exec(box);
}
