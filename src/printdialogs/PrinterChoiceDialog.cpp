/*
 * Builds a modal chooser from a TPrintDialogRequest. Each CUPS queue becomes a row that stores its
 * name in UserRole, and the start printer is preselected. The copy count is kept in m_copyCount
 * between 1 and 99. The caller runs the dialog and reads choice() after acceptance. Print is
 * enabled only while a row is current. An empty queue list hides the list and shows a notice
 * instead.
 */
#include "printdialogs/PrinterChoiceDialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScroller>
#include <QVBoxLayout>

namespace {

constexpr int MaxCopies = 99;

// 56 px tall with no keyboard focus: a finger target that never takes focus from the list.
QPushButton *bigButton(const QString &text, const QString &name, QWidget *parent)
{
    auto *button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setMinimumSize(140, 56);
    button->setFocusPolicy(Qt::NoFocus);
    QFont font = button->font();
    font.setPixelSize(20);
    font.setBold(true);
    button->setFont(font);
    return button;
}

QFont pixelFont(const QFont &base, int pixels, bool bold = false)
{
    QFont font = base;
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

} // namespace

QString TPrinterChoiceDialog::describe(const TCupsQueue &queue)
{
    QString state;
    // The first matching state wins: missing, refusing, faulted, paused, then printing or ready.
    // Example: a found, accepting, faulted queue with message "out of paper" and media "80 mm
    // roll" reads "80 mm roll · Stopped: out of paper".
    if (!queue.Found)
        state = QStringLiteral("Not installed");
    else if (!queue.Accepting)
        state = QStringLiteral("Refusing jobs");
    else if (queue.isFaulted())
        state = queue.Message.isEmpty() ? QStringLiteral("Stopped") : QStringLiteral("Stopped: ") + queue.Message;
    else if (queue.isPaused())
        state = QStringLiteral("Paused");
    else if (queue.PrinterState == TCupsQueue::State::Processing)
        state = QStringLiteral("Printing");
    else
        state = QStringLiteral("Ready");
    const QString media = queue.mediaText();
    return media.isEmpty() ? state : media + QStringLiteral(" · ") + state;
}

TPrinterChoiceDialog::TPrinterChoiceDialog(const TPrintDialogRequest &request, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PrinterChoiceDialog"));
    setWindowTitle(QStringLiteral("Print"));
    setModal(true);

    auto *title = new QLabel(request.DocumentName.isEmpty() ? QStringLiteral("Print")
                                                            : QStringLiteral("Print: ") + request.DocumentName,
                             this);
    title->setObjectName(QStringLiteral("lbl_Document"));
    title->setFont(pixelFont(font(), 24, true));
    title->setWordWrap(true);

    auto *note = new QLabel(request.Note, this);
    note->setObjectName(QStringLiteral("lbl_Note"));
    note->setWordWrap(true);
    note->setFont(pixelFont(font(), 18));
    note->setStyleSheet(QStringLiteral("QLabel { color: #8a4b00; }"));
    note->setVisible(!request.Note.isEmpty());

    auto *caption = new QLabel(QStringLiteral("Printer:"), this);
    caption->setFont(pixelFont(font(), 18, true));

    m_printers = new QListWidget(this);
    m_printers->setObjectName(QStringLiteral("lst_Printers"));
    m_printers->setFont(pixelFont(font(), 18));
    m_printers->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_printers->setTextElideMode(Qt::ElideNone);
    m_printers->setWordWrap(true);
    QScroller::grabGesture(m_printers->viewport(), QScroller::LeftMouseButtonGesture);
    for (const TCupsQueue &queue : request.Queues) {
        // The first line is the queue name and the second its state; the 72 px height fits both.
        auto *item = new QListWidgetItem(queue.Name + u'\n' + describe(queue), m_printers);
        item->setData(Qt::UserRole, queue.Name);
        item->setSizeHint(QSize(0, 72));
        // If StartPrinter names no queue, no row becomes current and Print stays disabled until a
        // row is tapped.
        if (queue.Name == request.StartPrinter)
            m_printers->setCurrentItem(item);
    }
    auto *none = new QLabel(QStringLiteral("No printer is installed on this station."), this);
    none->setObjectName(QStringLiteral("lbl_NoPrinter"));
    none->setFont(pixelFont(font(), 18));
    none->setVisible(request.Queues.isEmpty());
    m_printers->setVisible(!request.Queues.isEmpty());

    auto *copiesCaption = new QLabel(QStringLiteral("Copies:"), this);
    copiesCaption->setFont(pixelFont(font(), 18, true));
    m_less = bigButton(QStringLiteral("-"), QStringLiteral("btn_LessCopies"), this);
    m_less->setMinimumSize(64, 56);
    m_copies = new QLabel(this);
    m_copies->setObjectName(QStringLiteral("lbl_Copies"));
    m_copies->setAlignment(Qt::AlignCenter);
    m_copies->setMinimumWidth(64);
    m_copies->setFont(pixelFont(font(), 24, true));
    m_more = bigButton(QStringLiteral("+"), QStringLiteral("btn_MoreCopies"), this);
    m_more->setMinimumSize(64, 56);
    auto *copiesRow = new QHBoxLayout;
    copiesRow->addWidget(copiesCaption);
    copiesRow->addWidget(m_less);
    copiesRow->addWidget(m_copies);
    copiesRow->addWidget(m_more);
    copiesRow->addStretch(1);

    m_print = bigButton(QStringLiteral("Print"), QStringLiteral("btn_Print"), this);
    auto *cancel = bigButton(QStringLiteral("Cancel"), QStringLiteral("btn_Cancel"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_print);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    layout->addWidget(title);
    layout->addWidget(note);
    layout->addWidget(caption);
    layout->addWidget(m_printers, 1);
    layout->addWidget(none);
    layout->addLayout(copiesRow);
    layout->addLayout(buttons);

    connect(m_less, &QPushButton::clicked, this, [this] { setCopies(m_copyCount - 1); });
    connect(m_more, &QPushButton::clicked, this, [this] { setCopies(m_copyCount + 1); });
    connect(m_printers, &QListWidget::currentItemChanged, this, [this] { updateControls(); });
    connect(m_print, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    // Called only after every control exists, because it runs updateControls. The request's count
    // is clamped like any other.
    setCopies(request.Copies);
    // Big enough for a few printers and still inside the smallest screen; a kiosk has no window manager to place it.
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // Example: an available area of 800 by 480 gives 720 by 440, centred in that area. Without a
    // screen, a 1024 by 768 area is assumed.
    const QSize size(std::min(720, area.width() - 40), std::min(600, area.height() - 40));
    setGeometry(QRect(area.center() - QPoint(size.width() / 2, size.height() / 2), size));
}

void TPrinterChoiceDialog::choosePrinter(const QString &name)
{
    for (int row = 0; row < m_printers->count(); ++row) {
        // Rows match on the stored queue name, not the shown text; with a duplicate name, the last
        // matching row ends up current.
        if (m_printers->item(row)->data(Qt::UserRole).toString() == name)
            m_printers->setCurrentRow(row);
    }
}

TPrintChoice TPrinterChoiceDialog::choice() const
{
    TPrintChoice chosen;
    if (const QListWidgetItem *item = m_printers->currentItem())
        chosen.Printer = item->data(Qt::UserRole).toString();
    chosen.Copies = m_copyCount;
    return chosen;
}

void TPrinterChoiceDialog::setCopies(int copies)
{
    // Example: 0 becomes 1 and 150 becomes 99, so the label never shows a count out of range.
    m_copyCount = std::clamp(copies, 1, MaxCopies);
    m_copies->setText(QString::number(m_copyCount));
    updateControls();
}

void TPrinterChoiceDialog::updateControls()
{
    // "-" and "+" disable at the bounds, and Print follows the current row.
    m_less->setEnabled(m_copyCount > 1);
    m_more->setEnabled(m_copyCount < MaxCopies);
    m_print->setEnabled(m_printers->currentItem() != nullptr);
}
