/*
 * Lays out and paints a scrollable, finger-sized check list of priced modifier rows, with an
 * optional total band below, and applies the set's choice rules to each tap or drag.
 * TModifierItems owns the rows. A row's name, price and selection setters reach the list's
 * NotifyItemsChanged, which fixes the scroll range, repaints, emits OnChange and then
 * OnTotalChange when the selected total moved. Adding, deleting or copying rows only calls
 * Relayout, which keeps the scroll range right without raising events. Input from taps and drags
 * goes through SetItemSelected, which checks the maximum, the minimum and OnBeforeToggle in that
 * order before changing anything, and batches the change so one notification goes out.
 */
#include "controls/UTouchModifierList.h"

#include "controls/DialogFactory.h"

#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

namespace {

// Fixed colours for row separators and the total band's top line, plus the disabled look, which
// replaces the configurable box, tick, text and separator colours while the widget is disabled.
constexpr QRgb SeparatorColor = vclColor(0xE0E0E0);
constexpr QRgb TotalLineColor = vclColor(0xCFCFCF);
constexpr QRgb DisabledBorder = vclColor(0xB0B0B0);
constexpr QRgb DisabledFill = vclColor(0xEAEAEA);
constexpr QRgb DisabledTick = vclColor(0xA0A0A0);
constexpr QRgb DisabledText = vclColor(0x888888);
constexpr QRgb DisabledSeparator = vclColor(0xEEEEEE);

} // namespace

// ---------------------------------------------------------------------------------------------------------------------

void TModifierItem::Changed()
{
    // A collection built without an owner, such as a standalone set handed to SetItems, swallows
    // changes here.
    if (FCollection && FCollection->Owner())
        FCollection->Owner()->NotifyItemsChanged();
}

void TModifierItem::SetAddOn_Name_PL(const QString &value)
{
    // Equal values return early so a no-op set raises no OnChange and no repaint.
    if (FAddOn_Name_PL == value)
        return;
    FAddOn_Name_PL = value;
    Changed();
}

void TModifierItem::SetAddOn_Name_SL(const QString &value)
{
    if (FAddOn_Name_SL == value)
        return;
    FAddOn_Name_SL = value;
    Changed();
}

void TModifierItem::SetPrice(TMoney value)
{
    if (FPrice == value)
        return;
    FPrice = value;
    Changed();
}

void TModifierItem::SetIsSelected(bool value)
{
    if (FisSelected == value)
        return;
    FisSelected = value;
    Changed();
}

// Linear search by pointer, so the cost grows with the row count; -1 for a row without a
// collection.
int TModifierItem::Index() const
{
    if (!FCollection)
        return -1;
    for (int i = 0; i < FCollection->Count(); ++i) {
        if (FCollection->Items(i) == this)
            return i;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------------------------------

TModifierItem *TModifierItems::Add()
{
    // The item constructor is private and only friends may call it, so the item is made with new
    // here; Relayout(false) keeps the current scroll position.
    FItems.push_back(std::unique_ptr<TModifierItem>(new TModifierItem(this)));
    Relayout(false);
    return FItems.back().get();
}

TModifierItem *TModifierItems::Add(qint64 addonId, const QString &namePL, const QString &nameSL, TMoney price,
                                   TMoney cost, bool selected)
{
    // With an owner, each of the name, price and selection setters that changes a value notifies
    // the list, so one call can raise OnChange several times; the ID and cost setters notify
    // nothing.
    TModifierItem *item = Add();
    item->SetAddon_ID(addonId);
    item->SetAddOn_Name_PL(namePL);
    item->SetAddOn_Name_SL(nameSL);
    item->SetPrice(price);
    item->SetCost(cost);
    item->SetIsSelected(selected);
    return item;
}

void TModifierItems::Delete(int index)
{
    // An index outside the rows is ignored without a signal.
    if (index < 0 || index >= Count())
        return;
    // Erasing destroys the item, so any TModifierItem pointer a caller still holds for it dangles.
    FItems.erase(FItems.begin() + index);
    Relayout(false);
}

void TModifierItems::Clear()
{
    FItems.clear();
    Relayout(true);
}

void TModifierItems::Assign(const TModifierItems &source)
{
    // Without this guard the clear below would destroy the source rows before they were copied.
    if (&source == this)
        return;
    FItems.clear();
    for (const auto &from : source.FItems) {
        // Fields are copied directly rather than through the setters, so the copy raises no
        // per-row notification; the new rows belong to this collection, not the source.
        auto item = std::unique_ptr<TModifierItem>(new TModifierItem(this));
        item->FAddon_ID = from->FAddon_ID;
        item->FAddOn_Name_PL = from->FAddOn_Name_PL;
        item->FAddOn_Name_SL = from->FAddOn_Name_SL;
        item->FPrice = from->FPrice;
        item->FCost = from->FCost;
        item->FisSelected = from->FisSelected;
        FItems.push_back(std::move(item));
    }
    Relayout(true);
}

void TModifierItems::Relayout(bool toTop)
{
    if (!FOwner)
        return;
    // Rows are gone or new: keep the scroll range true without raising the list's events.
    if (toTop)
        FOwner->FScrollPosY = 0;
    // UpdateScrollBar clamps the position to the new range, so deleting rows near the bottom pulls
    // the view back up.
    FOwner->UpdateScrollBar();
    FOwner->viewport()->update();
}

// ---------------------------------------------------------------------------------------------------------------------

TTouchModifierList::TTouchModifierList(QWidget *AOwner)
    : QAbstractScrollArea(AOwner), FItems(this), FBoxFillColor(QColor(vclColor(0xFFFFFF))),
      FBoxBorderColor(QColor(vclColor(0x606060))), FTickColor(QColor(vclColor(0x00A2FF)))
{
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // paintEvent fills the whole viewport itself, so Qt need not clear it first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    QFont f = font();
    f.setPixelSize(TouchTextPixelSize);
    setFont(f);
    resize(380, 320);
    // UpdateScrollBar sets FUpdatingBar while it moves the bar; this filter keeps that move from
    // re-entering SetScrollPos.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        if (!FUpdatingBar)
            SetScrollPos(value);
    });
    UpdateScrollBar();
}

TTouchModifierList::~TTouchModifierList() = default;

void TTouchModifierList::SetItems(const TModifierItems &value)
{
    // Assign raises no events, so one notification follows for the whole new set, including
    // OnTotalChange when the total differs.
    FItems.Assign(value);
    NotifyItemsChanged();
}

void TTouchModifierList::SetRowHeight(int value)
{
    // Heights below 32 are ignored; the row height sets the content height, so the scroll range
    // must follow.
    if (value < 32 || value == FRowHeight)
        return;
    FRowHeight = value;
    UpdateScrollBar();
    viewport()->update();
}

void TTouchModifierList::SetBoxSize(int value)
{
    // Sizes below 18 are ignored; the box does not change row height, so only a repaint is needed.
    if (value < 18 || value == FBoxSize)
        return;
    FBoxSize = value;
    viewport()->update();
}

void TTouchModifierList::SetSpacing(int value)
{
    if (value < 0 || value == FSpacing)
        return;
    FSpacing = value;
    viewport()->update();
}

void TTouchModifierList::SetCornerRadius(int value)
{
    if (value < 0 || value == FCornerRadius)
        return;
    FCornerRadius = value;
    viewport()->update();
}

void TTouchModifierList::SetBoxFillColor(const QColor &value)
{
    FBoxFillColor = value;
    viewport()->update();
}

void TTouchModifierList::SetBoxBorderColor(const QColor &value)
{
    FBoxBorderColor = value;
    viewport()->update();
}

void TTouchModifierList::SetTickColor(const QColor &value)
{
    FTickColor = value;
    viewport()->update();
}

void TTouchModifierList::SetTickWidth(int value)
{
    if (value < 1 || value == FTickWidth)
        return;
    FTickWidth = value;
    viewport()->update();
}

void TTouchModifierList::SetPriceColumnWidth(int value)
{
    // Widths below 70 are ignored.
    if (value < 70 || value == FPriceColumnWidth)
        return;
    FPriceColumnWidth = value;
    viewport()->update();
}

void TTouchModifierList::SetPrimaryLanguage(TPrimaryLanguage value)
{
    FPrimaryLanguage = value;
    viewport()->update();
}

void TTouchModifierList::SetCurrencySymbol(const QString &value)
{
    FCurrencySymbol = value;
    viewport()->update();
}

void TTouchModifierList::SetShowCurrencySymbol(bool value)
{
    FShowCurrencySymbol = value;
    viewport()->update();
}

void TTouchModifierList::SetCurrencyDecimals(int value)
{
    // Values outside 0 to 6 are ignored; an equal value still repaints.
    if (value < 0 || value > 6)
        return;
    FCurrencyDecimals = value;
    viewport()->update();
}

void TTouchModifierList::SetCurrencyFormat(const QString &value)
{
    FCurrencyFormat = value;
    viewport()->update();
}

void TTouchModifierList::SetShowTotal(bool value)
{
    if (value == FShowTotal)
        return;
    FShowTotal = value;
    // The total band takes one row height from the list area, changing the scroll range.
    UpdateScrollBar();
    viewport()->update();
    // FLastTotal starts at -1 units, so the first check after construction reports any other
    // total.
    CheckTotalChanged();
}

void TTouchModifierList::SetTotalCaption(const QString &value)
{
    FTotalCaption = value;
    viewport()->update();
}

void TTouchModifierList::SetMinChoice(int value)
{
    // Negative values are ignored; zero turns the limit off, as SetItemSelected tests only values
    // above zero.
    if (value >= 0)
        FMinChoice = value;
}

void TTouchModifierList::SetMaxChoice(int value)
{
    if (value >= 0)
        FMaxChoice = value;
}

void TTouchModifierList::SetInteractionMode(TInteractionMode value)
{
    if (value == FInteractionMode)
        return;
    FInteractionMode = value;
    // A gesture in progress is dropped so state recorded under one mode is never read by the
    // other.
    ResetGesture();
    FDeniedShown = false;
    FDragTargetState = false;
}

void TTouchModifierList::SetColor(const QColor &value)
{
    FColor = value;
    viewport()->update();
}

void TTouchModifierList::ResetGesture()
{
    FMouseDown = false;
    FIsDraggingScroll = false;
    FLastIndex = -1;
    FDownIndex = -1;
}

// ---------------------------------------------------------------------------------------------------------------------

void TTouchModifierList::NotifyItemsChanged()
{
    // Inside a batch the change is only marked; EndBatch replays it once.
    if (FBatching > 0) {
        FDirty = true;
        return;
    }
    UpdateScrollBar();
    viewport()->update();
    Q_EMIT OnChange();
    CheckTotalChanged();
}

void TTouchModifierList::EndBatch()
{
    // The counter never goes below zero; only the outermost EndBatch that finds a marked change
    // notifies.
    if (FBatching > 0)
        --FBatching;
    if (FBatching == 0 && FDirty) {
        FDirty = false;
        NotifyItemsChanged();
    }
}

int TTouchModifierList::SelectedCount() const
{
    int n = 0;
    for (int i = 0; i < FItems.Count(); ++i)
        n += FItems[i]->isSelected() ? 1 : 0;
    return n;
}

TMoney TTouchModifierList::TotalSelected() const
{
    TMoney total;
    for (int i = 0; i < FItems.Count(); ++i) {
        if (!FItems[i]->isSelected())
            continue;
        // Called from paint and input handlers, which must not throw: a sum past the money range (prices
        // no menu holds) stops at the last total that fits; the engine refuses such an item anyway.
        try {
            total += FItems[i]->Price();
        } catch (const EMoneyRange &e) {
            qWarning("modifier total out of range: %s", e.what());
            break;
        }
    }
    return total;
}

bool TTouchModifierList::ValidateMinChoice(QString &DenyMessage) const
{
    // For callers checking the set before accepting it; same wording as the refusal in
    // SetItemSelected, and the message is cleared on success.
    if (SelectedCount() < FMinChoice) {
        DenyMessage = QStringLiteral("Please choose at least ") + QString::number(FMinChoice);
        return false;
    }
    DenyMessage.clear();
    return true;
}

void TTouchModifierList::CheckTotalChanged()
{
    const TMoney total = TotalSelected();
    // Compares against the last reported total, so repeated changes that leave the sum equal raise
    // no OnTotalChange.
    if (total != FLastTotal) {
        FLastTotal = total;
        Q_EMIT OnTotalChange();
    }
}

void TTouchModifierList::ShowDeny(const QString &message, bool showMessage)
{
    // FDeniedShown limits refusals to one per gesture: dragging across five rows past the maximum
    // shows one box. Press and mode changes reset it; an empty message, such as a hook refusal
    // without text, shows nothing.
    if (!showMessage || !FShowDenyMessage || FDeniedShown || message.isEmpty())
        return;
    FDeniedShown = true;
    if (FDenyHandler)
        FDenyHandler(message);
    else {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Information"), message, QMessageBox::Ok, this);
        Dialogs().exec(box);
    }
}

bool TTouchModifierList::SetItemSelected(int Index, bool NewState, bool ShowMessage)
{
    // A bad index is refused silently; a row already in the wanted state counts as success.
    if (Index < 0 || Index >= FItems.Count())
        return false;
    TModifierItem *item = FItems[Index];
    if (item->isSelected() == NewState)
        return true;
    const int count = SelectedCount();
    // Only multiple mode checks the maximum, since selecting in single mode replaces the other
    // row; with a maximum of 3 and 3 chosen, a fourth is refused.
    if (NewState && FChoiceMode == cmMultiple && FMaxChoice > 0 && count >= FMaxChoice) {
        ShowDeny(QStringLiteral("You can not choose more than ") + QString::number(FMaxChoice), ShowMessage);
        return false;
    }
    // Clearing is refused when it would drop below the minimum: a minimum of 1 with one row chosen
    // gives 1 <= 1.
    if (!NewState && FMinChoice > 0 && count <= FMinChoice) {
        ShowDeny(QStringLiteral("Please choose at least ") + QString::number(FMinChoice), ShowMessage);
        return false;
    }
    if (OnBeforeToggle) {
        bool allow = true;
        QString denyMessage;
        // The hook sees the count before the change and may refuse with its own message.
        OnBeforeToggle(this, item, NewState, count, allow, denyMessage);
        if (!allow) {
            ShowDeny(denyMessage, ShowMessage);
            return false;
        }
    }
    // In single mode other rows are cleared by direct field writes, which notify nothing; the
    // setter and the explicit call only mark the batch, so EndBatch emits a single OnChange.
    BeginBatch();
    if (FChoiceMode == cmSingle && NewState) {
        for (int i = 0; i < FItems.Count(); ++i) {
            if (i != Index)
                FItems[i]->FisSelected = false;
        }
    }
    item->SetIsSelected(NewState);
    NotifyItemsChanged();
    EndBatch();
    return true;
}

// ---------------------------------------------------------------------------------------------------------------------

QRect TTouchModifierList::ListRect() const
{
    QRect r = viewport()->rect();
    // The total band takes the bottom row height: a 320 pixel viewport with 52 pixel rows leaves a
    // list 268 high.
    if (FShowTotal)
        r.setBottom(r.bottom() - FRowHeight);
    return r;
}

QRect TTouchModifierList::TotalRect() const
{
    const QRect client = viewport()->rect();
    // The band covers the last FRowHeight pixels: top 319 + 1 - 52 = 268.
    return QRect(client.left(), client.bottom() + 1 - FRowHeight, client.width(), FRowHeight);
}

int TTouchModifierList::MaxScroll() const
{
    // Never negative: 8 rows of 52 make 416, minus 268 visible gives 148.
    return std::max(0, FRowHeight * FItems.Count() - ListRect().height());
}

int TTouchModifierList::LineStep() const
{
    // Half a row, at least 10: 52 gives 26.
    return std::max(10, FRowHeight / 2);
}

void TTouchModifierList::UpdateScrollBar()
{
    // Clamped first because rows or height may have shrunk the range.
    FScrollPosY = std::clamp(FScrollPosY, 0, MaxScroll());
    QScrollBar *bar = verticalScrollBar();
    // The bar's own signals still run (they show and hide it); only its value reports are ignored.
    const QScopedValueRollback updating(FUpdatingBar, true);
    bar->setRange(0, MaxScroll());
    bar->setPageStep(std::max(1, ListRect().height()));
    bar->setSingleStep(LineStep());
    // Set after the range so the value fits; this can emit valueChanged, which the rollback flag
    // above makes the constructor's connection ignore.
    bar->setValue(FScrollPosY);
}

void TTouchModifierList::SetScrollPos(int Y)
{
    // An equal position returns early to skip the repaint; UpdateScrollBar keeps the bar in step
    // when scrolling comes from the wheel or a drag.
    Y = std::clamp(Y, 0, MaxScroll());
    if (Y == FScrollPosY)
        return;
    FScrollPosY = Y;
    UpdateScrollBar();
    viewport()->update();
}

int TTouchModifierList::ItemAtPoint(const QPoint &P) const
{
    const QRect list = ListRect();
    if (!list.contains(P))
        return -1;
    // Content offset divided by row height: y 100 scrolled by 148 gives 248 / 52 = 4; points in
    // the total band already failed the contains test.
    const int index = (P.y() + FScrollPosY - list.top()) / FRowHeight;
    return index >= 0 && index < FItems.Count() ? index : -1;
}

void TTouchModifierList::scrollContentsBy(int, int)
{
    // The scroll bar reports through SetScrollPos; nothing is moved here.
}

void TTouchModifierList::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    // A new height changes ListRect and so the scroll range.
    UpdateScrollBar();
    viewport()->update();
}

void TTouchModifierList::wheelEvent(QWheelEvent *event)
{
    // One notch up gives +120, so with a line step of 26 the view moves up 26 pixels.
    const int notches = event->angleDelta().y() / 120; // a part of a notch does not scroll
    SetScrollPos(FScrollPosY - notches * LineStep());
    event->accept();
}

void TTouchModifierList::mousePressEvent(QMouseEvent *event)
{
    // Presses in the total band, with other buttons or while disabled start no gesture.
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    const QPoint pos = event->position().toPoint();
    if (!ListRect().contains(pos))
        return;
    if (FInteractionMode == imTouchScroll) {
        FMouseDown = true;
        FMouseStartY = pos.y();
        FScrollStartY = FScrollPosY;
        FIsDraggingScroll = false;
        FDeniedShown = false;
        // May be -1 when the press lands below the last row; then release toggles nothing.
        FDownIndex = ItemAtPoint(pos);
        return;
    }
    const int row = ItemAtPoint(pos);
    if (row < 0)
        return;
    FMouseDown = true;
    FLastIndex = -1;
    FDeniedShown = false;
    // Every row crossed in this drag gets the opposite of the first row's state, starting with
    // that row.
    FDragTargetState = !FItems[row]->isSelected();
    DragTo(row);
}

void TTouchModifierList::DragTo(int row)
{
    // Staying inside one row must not toggle it again; FLastIndex is set even after a refusal, so
    // a refused row is not retried.
    if (row == FLastIndex)
        return;
    SetItemSelected(row, FDragTargetState, true);
    FLastIndex = row;
}

void TTouchModifierList::mouseMoveEvent(QMouseEvent *event)
{
    if (!FMouseDown)
        return;
    if (!(event->buttons() & Qt::LeftButton)) {
        // The release went elsewhere (a refusal box took it): the gesture is over.
        ResetGesture();
        return;
    }
    const QPoint pos = event->position().toPoint();
    if (FInteractionMode == imTouchScroll) {
        // TapThreshold 12 lies within 8 to 25, so 12 is used; once past it the gesture stays a
        // scroll and release toggles nothing.
        const int threshold = std::clamp(TapThreshold, 8, 25);
        if (!FIsDraggingScroll && std::abs(pos.y() - FMouseStartY) > threshold)
            FIsDraggingScroll = true;
        if (FIsDraggingScroll)
            SetScrollPos(FScrollStartY + FMouseStartY - pos.y());
        return;
    }
    // Moving over empty space or the total band keeps the gesture alive without selecting.
    const int row = ItemAtPoint(pos);
    if (row >= 0)
        DragTo(row);
}

void TTouchModifierList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    // A tap toggles the row that was pressed, not the one under the release point, and only if it
    // still exists.
    if (FInteractionMode == imTouchScroll && FMouseDown && !FIsDraggingScroll && FDownIndex >= 0 &&
        FDownIndex < FItems.Count()) {
        const int row = FDownIndex;
        // Gesture state is cleared before the toggle, so it is already reset when a refusal box or
        // handler runs.
        ResetGesture();
        SetItemSelected(row, !FItems[row]->isSelected(), true);
        return;
    }
    ResetGesture();
}

// ---------------------------------------------------------------------------------------------------------------------

QString TTouchModifierList::FormatAmount(TMoney Value) const
{
    QString pattern = FCurrencyFormat;
    // Without an explicit format the pattern comes from the decimals: 2 gives "0.00", 0 gives "0".
    if (pattern.isEmpty()) {
        pattern = QStringLiteral("0");
        if (FCurrencyDecimals > 0)
            pattern += u'.' + QString(FCurrencyDecimals, u'0');
    }
    QString text = FormatMoneyMask(Value, pattern);
    // A symbol of only spaces is not shown; a shown symbol follows the amount after one space.
    const QString symbol = FCurrencySymbol.trimmed();
    if (FShowCurrencySymbol && !symbol.isEmpty())
        text += u' ' + symbol;
    return text;
}

QString TTouchModifierList::ItemText(const TModifierItem *item) const
{
    return PickLanguageText(FPrimaryLanguage, item->AddOn_Name_PL(), item->AddOn_Name_SL());
}

void TTouchModifierList::paintEvent(QPaintEvent *)
{
    QPainter p(viewport());
    const QRect client = viewport()->rect();
    // The whole viewport is filled here because Qt does not clear it first.
    p.fillRect(client, FColor);

    const bool enabled = isEnabled();
    const QColor border = enabled ? FBoxBorderColor : QColor(DisabledBorder);
    const QColor fill = enabled ? FBoxFillColor : QColor(DisabledFill);
    const QColor tick = enabled ? FTickColor : QColor(DisabledTick);
    const QColor text = enabled ? palette().color(QPalette::Text) : QColor(DisabledText);
    const QColor separator = enabled ? QColor(SeparatorColor) : QColor(DisabledSeparator);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // Rows are worked out left to right and mirrored as a whole for right-to-left screens.
    auto visual = [&](const QRect &r) { return QStyle::visualRect(layoutDirection(), client, r); };
    // Rectangles are already mirrored, so AlignAbsolute keeps Qt from flipping these alignments a
    // second time.
    const Qt::Alignment leading = Qt::AlignAbsolute | (rtl ? Qt::AlignRight : Qt::AlignLeft);
    const Qt::Alignment trailing = Qt::AlignAbsolute | (rtl ? Qt::AlignLeft : Qt::AlignRight);

    p.setFont(font());
    const QFontMetrics fm(font());
    const QRect list = ListRect();
    const int rowH = FRowHeight;
    const int box = FBoxSize;
    const int pad = InnerMargin;
    p.save();
    p.setClipRect(list);
    // Rows wholly above the list are skipped and the loop stops at the first row below it.
    int top = list.top() - FScrollPosY;
    for (int i = 0; i < FItems.Count(); ++i, top += rowH) {
        if (top + rowH <= list.top())
            continue;
        if (top >= list.bottom() + 1)
            break;
        const TModifierItem *item = FItems[i];
        const QRect row(list.left(), top, list.width(), rowH);

        // The box is centred in the row: (52 - 30) / 2 = 11 pixels down.
        const QRect boxRect(row.left() + pad, top + (rowH - box) / 2, box, box);
        const QRect boxVisual = visual(boxRect);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(border, 1));
        p.setBrush(fill);
        // The half-pixel inset keeps the one-pixel antialiased border inside the box; the
        // configured radius is halved.
        p.drawRoundedRect(QRectF(boxVisual).adjusted(0.5, 0.5, -0.5, -0.5), FCornerRadius / 2.0, FCornerRadius / 2.0);
        if (item->isSelected()) {
            QPen pen(tick, std::max(1, FTickWidth));
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            p.setPen(pen);
            const QPoint o = boxVisual.topLeft();
            // Tick corners as shares of the box: for 30 they are (6,16), (12,21), (23,9) from the
            // mirrored top-left, so the tick's shape never flips.
            const QPoint points[3] = {o + QPoint(box * 22 / 100, box * 55 / 100),
                                      o + QPoint(box * 42 / 100, box * 72 / 100),
                                      o + QPoint(box * 78 / 100, box * 32 / 100)};
            p.drawPolyline(points, 3);
        }
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setBrush(Qt::NoBrush);

        // At width 380 the price column starts at 380 - 10 - 120 = 250; the name starts at 40 + 12
        // = 52 and gets 250 - 12 - 52 = 186 pixels.
        const QRect price(row.right() + 1 - pad - FPriceColumnWidth, top, FPriceColumnWidth, rowH);
        const QRect name(boxRect.right() + 1 + FSpacing, top,
                         price.left() - FSpacing - (boxRect.right() + 1 + FSpacing), rowH);
        p.setPen(text);
        const QRect priceVisual = visual(price);
        const QRect nameVisual = visual(name);
        p.drawText(priceVisual, trailing | Qt::AlignVCenter | Qt::TextSingleLine,
                   fm.elidedText(FormatAmount(item->Price()), Qt::ElideRight, priceVisual.width()));
        p.drawText(nameVisual, leading | Qt::AlignVCenter | Qt::TextSingleLine,
                   fm.elidedText(ItemText(item), Qt::ElideRight, nameVisual.width()));

        p.setPen(separator);
        p.drawLine(row.left(), row.bottom(), row.right(), row.bottom());
    }
    // Removes the list clip so the total band can be drawn below it.
    p.restore();

    if (FShowTotal) {
        const QRect band = TotalRect();
        p.fillRect(band, FColor);
        p.setPen(QColor(TotalLineColor));
        p.drawLine(band.left(), band.top(), band.right(), band.top());
        QFont bold = font();
        bold.setBold(true);
        p.setFont(bold);
        const QFontMetrics bfm(bold);
        p.setPen(text);
        // Caption width at 380 is 380 - 20 - 120 - 12 = 228; the amount is recomputed on every
        // paint.
        const QRect caption = visual(
            QRect(band.left() + pad, band.top(), band.width() - 2 * pad - FPriceColumnWidth - FSpacing, band.height()));
        const QRect amount =
            visual(QRect(band.right() + 1 - pad - FPriceColumnWidth, band.top(), FPriceColumnWidth, band.height()));
        p.drawText(caption, leading | Qt::AlignVCenter | Qt::TextSingleLine,
                   bfm.elidedText(FTotalCaption, Qt::ElideRight, caption.width()));
        p.drawText(amount, trailing | Qt::AlignVCenter | Qt::TextSingleLine,
                   bfm.elidedText(FormatAmount(TotalSelected()), Qt::ElideRight, amount.width()));
    }
}
