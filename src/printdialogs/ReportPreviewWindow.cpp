/*
 * Shows a report's prepared pages one at a time while the layout is still producing them. addPage
 * appends each page and shows the first as soon as it arrives, and layoutFinished records the
 * total so the pages can carry their page count. A page view keeps its drawing as an image and is
 * resized by its scroll area whenever the viewport changes. A print pressed before the layout ends
 * is held as pending and runs from layoutFinished, unless the window closed first; setPrintOutcome
 * puts the result in the status line.
 */
#include "printdialogs/ReportPreviewWindow.h"

#include "reporting/ReportPainter.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QScroller>
#include <QVBoxLayout>

// One page drawn to fit the width of the view or the whole view; the drawing is kept until the page or the size
// changes, so scrolling never lays the page's text out again.
class TReportPageView : public QWidget
{
public:
    // paintEvent fills its whole rectangle itself, so Qt need not erase the background before each
    // paint.
    explicit TReportPageView(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }

    void setPage(const TPreparedPage &page)
    {
        m_page = page;
        // Dropping the kept image makes the next paint draw the new page.
        m_drawn = QImage();
        update();
    }
    // The room the view has, and whether the page fills its width (scrolling down) or fits whole.
    void fitInto(QSize room, bool fitWidth)
    {
        m_room = room;
        m_fitWidth = fitWidth;
        // The view takes the scaled page's size, so the scroll area scrolls once the page is
        // larger than the viewport.
        resize(pageSize());
        m_drawn = QImage();
        update();
    }
    bool fitsWidth() const { return m_fitWidth; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), QColor(0x60, 0x60, 0x60));
        if (m_page.size.isEmpty())
            return;
        const QSize size = pageSize();
        // Centres the page in the widget; when the widget is exactly the page size this is (0, 0).
        const QPoint at((width() - size.width()) / 2, (height() - size.height()) / 2);
        const qreal ratio = devicePixelRatioF();
        if (m_drawn.isNull()) {
            // The image is sized in device pixels so text stays sharp on high-density screens; it
            // is drawn once and reused on every paint until it is dropped.
            m_drawn = QImage(size * ratio, QImage::Format_RGB32);
            m_drawn.setDevicePixelRatio(ratio);
            m_drawn.fill(Qt::white);
            QPainter page(&m_drawn);
            // Maps page units to view pixels: a page 210 wide shown 992 pixels wide is scaled by
            // about 4.72.
            page.scale(size.width() / m_page.size.width(), size.height() / m_page.size.height());
            PaintPreparedPage(page, m_page);
        }
        painter.drawImage(at, m_drawn);
    }

private:
    // With no page it takes the whole room. Otherwise the scale fits the width less a 16 pixel
    // margin on each side, never below 50 pixels, and for the whole page also fits the height. For
    // example, room 1024 by 700 and a page 210 by 297 give a width scale of 4.72 and a height
    // scale of 668 / 297 = 2.25; the smaller one yields 472 by 668.
    QSize pageSize() const
    {
        if (m_page.size.isEmpty())
            return m_room;
        const qreal margin = 16;
        const qreal width = std::max<qreal>(50, m_room.width() - 2 * margin);
        qreal scale = width / m_page.size.width();
        if (!m_fitWidth)
            scale = std::min(scale, std::max<qreal>(50, m_room.height() - 2 * margin) / m_page.size.height());
        return QSize(qRound(m_page.size.width() * scale), qRound(m_page.size.height() * scale));
    }

    TPreparedPage m_page;
    QImage m_drawn;
    QSize m_room;
    bool m_fitWidth = false;
};

namespace {

// Buttons big enough for a finger; without focus, a tap does not move the keyboard focus.
QPushButton *toolButton(const QString &text, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setMinimumSize(96, 48);
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Scroll area that tells the page how much room it has whenever it changes.
class TPageScrollArea : public QScrollArea
{
public:
    TPageScrollArea(TReportPageView *view, QWidget *parent) : QScrollArea(parent), m_view(view)
    {
        setWidget(view);
        setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        setBackgroundRole(QPalette::Dark);
        // A page wider or taller than the screen moves with the finger; the scroll bars are too thin to touch.
        QScroller::grabGesture(viewport(), QScroller::LeftMouseButtonGesture);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QScrollArea::resizeEvent(event);
        // Keeps the current fit mode; only the room changes.
        m_view->fitInto(viewport()->size(), m_view->fitsWidth());
    }

private:
    TReportPageView *m_view;
};

} // namespace

TReportPreviewWindow::TReportPreviewWindow(const QString &title, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ReportPreviewWindow"));
    setWindowTitle(title.isEmpty() ? QStringLiteral("Print Preview") : title);
    setModal(true);
    // The terminal's style makes every button wide; seven of them and the page count must still fit a 1024 pixel
    // screen, where the last ones (Print, Close) would otherwise lie beyond its edge.
    setStyleSheet(QStringLiteral("QPushButton { min-width: 72px; padding: 0px 10px; }"));

    m_first = toolButton(QStringLiteral("First"), this);
    m_previous = toolButton(QStringLiteral("Previous"), this);
    m_next = toolButton(QStringLiteral("Next"), this);
    m_last = toolButton(QStringLiteral("Last"), this);
    m_fit = toolButton(QStringLiteral("Fit Width"), this);
    m_fit->setCheckable(true);
    m_printButton = toolButton(QStringLiteral("Print"), this);
    m_close = toolButton(QStringLiteral("Close"), this);
    m_caption = new QLabel(this);
    m_caption->setObjectName(QStringLiteral("lbl_Pages"));
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setMinimumWidth(150);
    QFont big = m_caption->font();
    big.setPointSizeF(big.pointSizeF() * 1.25);
    m_caption->setFont(big);
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lbl_Status"));
    m_status->setWordWrap(true);

    auto *bar = new QHBoxLayout;
    bar->addWidget(m_first);
    bar->addWidget(m_previous);
    bar->addWidget(m_caption, 1);
    bar->addWidget(m_next);
    bar->addWidget(m_last);
    bar->addSpacing(16);
    bar->addWidget(m_fit);
    bar->addWidget(m_printButton);
    bar->addWidget(m_close);

    m_view = new TReportPageView(this);
    m_scroll = new TPageScrollArea(m_view, this);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_status);
    layout->addWidget(m_scroll, 1);

    connect(m_first, &QPushButton::clicked, this, [this] { showPage(0); });
    connect(m_previous, &QPushButton::clicked, this, [this] { showPage(m_current - 1); });
    connect(m_next, &QPushButton::clicked, this, [this] { showPage(m_current + 1); });
    connect(m_last, &QPushButton::clicked, this, [this] { showPage(pageCount() - 1); });
    connect(m_fit, &QPushButton::toggled, this, &TReportPreviewWindow::setFitWidth);
    connect(m_printButton, &QPushButton::clicked, this, &TReportPreviewWindow::printClicked);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    // The whole screen: a kiosk display has no window manager to maximise it.
    if (const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen())
        setGeometry(screen->availableGeometry());
    // The window is also flagged as maximised, on top of the geometry set from the screen.
    setWindowState(windowState() | Qt::WindowMaximized);
    // With no pages yet, the caption reads that the report is being prepared and Print stays
    // disabled.
    updateControls();
}

TReportPreviewWindow::~TReportPreviewWindow() = default;

void TReportPreviewWindow::addPage(const TPreparedPage &page)
{
    m_pages.append(page);
    // A negative current index means nothing is shown yet, so the first page to arrive is shown;
    // later pages only update the caption and buttons.
    if (m_current < 0)
        showPage(0);
    else
        updateControls();
    Q_EMIT pagesChanged();
}

void TReportPreviewWindow::layoutFinished(int totalPages)
{
    m_finished = true;
    m_totalPages = totalPages;
    // The page on view learns its number of pages.
    if (m_current >= 0)
        m_view->setPage(page(m_current));
    updateControls();
    Q_EMIT pagesChanged();
    // A print requested while pages were still coming runs now, unless the window was closed in
    // the meantime.
    if (m_printPending && !m_closed) {
        m_printPending = false;
        // Refreshes the controls first so the pending message is gone before printing starts.
        updateControls();
        if (m_print)
            m_print();
    }
}

void TReportPreviewWindow::showPage(int index)
{
    // Indexes out of range are ignored, so First or Last with no pages and Previous on the first
    // page do nothing.
    if (index < 0 || index >= pageCount())
        return;
    if (index != m_current) {
        m_current = index;
        m_view->setPage(page(index));
        // Each newly shown page starts scrolled to its top.
        m_scroll->verticalScrollBar()->setValue(0);
    }
    updateControls();
}

TPreparedPage TReportPreviewWindow::page(int index) const
{
    TPreparedPage shown = m_pages.page(index);
    // Passes 0 as the total until the layout has finished.
    shown.fillTotalPages(m_finished ? m_totalPages : 0);
    return shown;
}

QString TReportPreviewWindow::pageCaption() const
{
    if (pageCount() == 0)
        return QStringLiteral("Preparing the report...");
    // While pages are still coming the count ends in dots, as in "Page 3 of 12...".
    const QString of = m_finished ? QString::number(pageCount()) : QString::number(pageCount()) + QStringLiteral("...");
    return QStringLiteral("Page %1 of %2").arg(m_current + 1).arg(of);
}

void TReportPreviewWindow::updateControls()
{
    m_caption->setText(pageCaption());
    m_first->setEnabled(m_current > 0);
    m_previous->setEnabled(m_current > 0);
    m_next->setEnabled(m_current + 1 < pageCount());
    m_last->setEnabled(m_current + 1 < pageCount());
    // Disabled while a print is pending, so a second tap cannot queue another one.
    m_printButton->setEnabled(!m_printPending && pageCount() > 0);
    bool failed = false;
    // The status line shows the pending print first, then layout progress, and the print outcome
    // only after the layout has finished; only a failed outcome is shown in bold red.
    if (m_printPending) {
        m_status->setText(QStringLiteral("The report prints as soon as all its pages are prepared."));
    } else if (!m_finished) {
        m_status->setText(QStringLiteral("Preparing the remaining pages..."));
    } else {
        m_status->setText(m_outcome);
        failed = m_outcomeFailed;
    }
    m_status->setStyleSheet(failed ? QStringLiteral("QLabel { color: #b00020; font-weight: bold; }") : QString());
    // The line is hidden when it has nothing to say.
    m_status->setVisible(!m_status->text().isEmpty());
}

void TReportPreviewWindow::printClicked()
{
    // Printing needs every page, so the request waits for layoutFinished.
    if (!m_finished) {
        m_printPending = true;
        updateControls();
        return;
    }
    if (m_print)
        m_print();
}

void TReportPreviewWindow::setPrintOutcome(const QString &text, bool failed)
{
    m_outcome = text;
    m_outcomeFailed = failed;
    updateControls();
    Q_EMIT printOutcomeChanged(text, failed);
}

void TReportPreviewWindow::setFitWidth(bool fitWidth)
{
    m_fit->setText(fitWidth ? QStringLiteral("Whole Page") : QStringLiteral("Fit Width"));
    m_view->fitInto(m_scroll->viewport()->size(), fitWidth);
}

// Marking the window closed stops a layoutFinished that arrives afterwards from starting a print.
void TReportPreviewWindow::done(int result)
{
    m_closed = true;
    m_printPending = false;
    QDialog::done(result);
}
