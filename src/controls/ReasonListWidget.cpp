/*
 * Fills a one-column table and a search line's completer from the same reason list. m_reasons is
 * the source both read, and the grid's current row is the selection. Choosing from the completer,
 * or finishing an edit, calls pick(), which matches a reason by trimmed, case-insensitive text and
 * moves the grid. Each change of the current cell is re-emitted as currentReasonChanged().
 */
#include "controls/ReasonListWidget.h"

#include "controls/TouchControlsCommon.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QHeaderView>
#include <QLineEdit>
#include <QStringListModel>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

// A finger's height at the least, however short the text.
constexpr int MinimumRowHeight = 52;

} // namespace

TReasonList::TReasonList(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TReasonList"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    edt_Search_Reason = new QLineEdit(this);
    edt_Search_Reason->setObjectName(QStringLiteral("edt_Search_Reason"));
    edt_Search_Reason->setPlaceholderText(QStringLiteral("Search Reason..."));
    edt_Search_Reason->setClearButtonEnabled(true);
    edt_Search_Reason->setFont(touchFont(20));
    edt_Search_Reason->setMinimumHeight(52);
    // The completer's string model is parented to this widget; setReasons() fills it.
    // MatchContains offers a reason when the typed text appears anywhere in it.
    auto *completer = new QCompleter(new QStringListModel(this), this);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    completer->setFilterMode(Qt::MatchContains);
    completer->setCompletionMode(QCompleter::PopupCompletion);
    completer->popup()->setFont(touchFont(20));
    edt_Search_Reason->setCompleter(completer);
    connect(completer, qOverload<const QString &>(&QCompleter::activated), this,
            [this](const QString &text) { pick(text); });
    // Enter, leaving the field or the keyboard's OK: a reason typed in full is chosen.
    connect(edt_Search_Reason, &QLineEdit::editingFinished, this, [this] { pick(edt_Search_Reason->text()); });
    layout->addWidget(edt_Search_Reason);

    grid_Reasons = new QTableWidget(0, 1, this);
    grid_Reasons->setObjectName(QStringLiteral("grid_Reasons"));
    grid_Reasons->horizontalHeader()->hide();
    grid_Reasons->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    grid_Reasons->verticalHeader()->hide();
    grid_Reasons->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grid_Reasons->verticalHeader()->setMinimumSectionSize(MinimumRowHeight);
    grid_Reasons->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_Reasons->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_Reasons->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_Reasons->setWordWrap(true);
    grid_Reasons->setShowGrid(true);
    grid_Reasons->setFont(touchFont(20));
    grid_Reasons->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    grid_Reasons->setMinimumHeight(4 * MinimumRowHeight);
    connect(grid_Reasons, &QTableWidget::currentCellChanged, this,
            [this](int row, int, int, int) { Q_EMIT currentReasonChanged(m_reasons.value(row)); });
    layout->addWidget(grid_Reasons, 1);
}

void TReasonList::setReasons(const QStringList &reasons)
{
    m_reasons = reasons;
    // Dropping to zero rows first deletes every old item, so no stale text is left in rows that
    // are reused.
    grid_Reasons->setRowCount(0);
    grid_Reasons->setRowCount(int(reasons.size()));
    for (int row = 0; row < reasons.size(); ++row) {
        auto *item = new QTableWidgetItem(reasons.at(row));
        item->setTextAlignment(Qt::AlignVCenter | Qt::AlignLeading);
        grid_Reasons->setItem(row, 0, item);
    }
    // The rows are sized after all items exist; the vertical header keeps each row at least
    // MinimumRowHeight tall.
    grid_Reasons->resizeRowsToContents();
    // The cast returns null if the completer was given another kind of model; that model is then
    // left as it is.
    if (auto *model = qobject_cast<QStringListModel *>(edt_Search_Reason->completer()->model()))
        model->setStringList(reasons);
    edt_Search_Reason->clear();
    // setCurrentCell() may already emit through currentCellChanged, so listeners can hear the
    // reason twice; the last signal always carries currentReason().
    if (!reasons.isEmpty())
        grid_Reasons->setCurrentCell(0, 0);
    Q_EMIT currentReasonChanged(currentReason());
}

int TReasonList::currentRow() const
{
    const int row = grid_Reasons->currentRow();
    // Rows outside m_reasons count as no current reason.
    return row >= 0 && row < m_reasons.size() ? row : -1;
}

QString TReasonList::currentReason() const
{
    const int row = currentRow();
    return row < 0 ? QString() : m_reasons.at(row);
}

bool TReasonList::pick(const QString &text)
{
    // Both sides are trimmed: " Damaged " picks "damaged". With duplicate texts, the first row
    // that matches wins.
    const QString wanted = text.trimmed();
    for (int row = 0; row < m_reasons.size(); ++row) {
        if (m_reasons.at(row).trimmed().compare(wanted, Qt::CaseInsensitive) == 0) {
            grid_Reasons->setCurrentCell(row, 0);
            grid_Reasons->scrollToItem(grid_Reasons->item(row, 0));
            return true;
        }
    }
    return false;
}

void TReasonList::clearSearch()
{
    edt_Search_Reason->clear();
}
