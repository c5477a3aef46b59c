/*
 * Builds the shared order browser. It shows optional filter rows, a card list of orders, a details
 * panel for the current order, a table of its lines, a hidden extra panel and a command row that
 * the hosting dialog fills through addCommand. ApplyFilters copies the filter widgets into the
 * controller's KindEntry, SearchEntry, SearchPhrase and, for the reprint controller, WorkingDate,
 * then asks the controller to read again. The controller's ordersReset signal refills the cards,
 * and currentOrderChanged redraws the selection, the details and the lines through showCurrent.
 * The VAT and Extra Fees rows open their breakdowns when clicked. Wheel turns over the cards move
 * the current order through the controller.
 */
#include "screenforms/OrderBrowserView.h"

#include "controls/DialogFactory.h"
#include "controls/OrderCardDelegate.h"
#include "core/Money.h"
#include "orders/OrderTotalsDisplay.h"
#include "screenforms/OrdersScreenStyle.h"
#include "screens/OrderBrowserController.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QWheelEvent>

namespace {

// How a detail's value is turned into text in formatted.
enum class TDetailFormat { Text, Amount, DateTime };

// A detail row as the table below describes it: the shown caption, the column read from the
// current order and the format.
struct TDetail {
    const char *Caption;
    const char *Column;
    TDetailFormat Format;
};

// Every detail a browser may show, by its caption.
const TDetail Details[] = {
    {"Status", "Financial_Status", TDetailFormat::Text},
    {"Closed", "Close_DateTime", TDetailFormat::DateTime},
    {"Paid By", "Order_PayOption", TDetailFormat::Text},
    {"Opened", "Open_DateTime", TDetailFormat::DateTime},
    {"Waiter", "Waiter_Name", TDetailFormat::Text},
    {"Cashier", "Cashier_Name", TDetailFormat::Text},
    {"Driver", "Driver_Name", TDetailFormat::Text},
    {"Order Value", "Value_Grand", TDetailFormat::Amount},
    {"Delivery Charge", "Delivery_Charges", TDetailFormat::Amount},
    {"Discount", "Discount", TDetailFormat::Amount},
    {"Extra Fees", "Value_ExtraFees", TDetailFormat::Amount},
    {"Net", "Value_Net", TDetailFormat::Amount},
    {"VAT", "Tax_VAT", TDetailFormat::Amount},
    {"Registered Tip", "Order_Tips", TDetailFormat::Amount},
};

// Linear search of the table by exact caption. It returns nullptr when the caption is not in the
// table, and showCurrent then leaves that row blank.
const TDetail *detailOf(const QString &caption)
{
    for (const TDetail &d : Details) {
        if (caption == QLatin1String(d.Caption))
            return &d;
    }
    return nullptr;
}

QString amountText(const QVariant &value)
{
    // Amounts use the mask "#,##0.00#", which gives a thousands separator, at least two decimals
    // and an optional third.
    return FormatMoneyMask(TMoney::fromVariant(value), u"#,##0.00#");
}

QString formatted(const QVariant &value, TDetailFormat format)
{
    // An empty or null amount still goes through the money mask with an empty variant. An empty or
    // null text or date is shown blank.
    if (!value.isValid() || value.isNull())
        return format == TDetailFormat::Amount ? amountText(QVariant()) : QString();
    switch (format) {
    case TDetailFormat::Amount:
        return amountText(value);
    case TDetailFormat::DateTime:
        // Date-times are shown down to the minute, for example "05/03/2024 14:07".
        return value.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    case TDetailFormat::Text:
        break;
    }
    return value.toString();
}

QLabel *captionLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    // The "role" property tags the label as a caption, as the value, title and total labels are
    // tagged with their own roles.
    label->setProperty("role", QStringLiteral("caption"));
    return label;
}

} // namespace

TOrderBrowserView::TOrderBrowserView(TOrderBrowserController *controller, TOrderBrowserViewOptions options,
                                     QWidget *parent)
    : QWidget(parent), m_controller(controller), m_options(std::move(options))
{
    // Top to bottom: filter row, optional search row, body, pnl_Extra, buttonRow.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);

    // Filters.
    auto *filters = new QHBoxLayout;
    filters->setSpacing(8);
    if (m_options.DateFilter) {
        filters->addWidget(captionLabel(QStringLiteral("Order Date:"), this));
        dt_Order_Date = new QDateEdit(this);
        dt_Order_Date->setObjectName(QStringLiteral("dt_Order_Date"));
        dt_Order_Date->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
        dt_Order_Date->setCalendarPopup(true);
        // A date reads day, month, year from the left whichever way the screen reads.
        dt_Order_Date->setLayoutDirection(Qt::LeftToRight);
        dt_Order_Date->setMinimumHeight(OrdersScreenStyle::TouchTarget);
        filters->addWidget(dt_Order_Date);
    }
    if (m_options.KindFilter) {
        filters->addWidget(captionLabel(QStringLiteral("Order Kind:"), this));
        cb_Order_Kind = new QComboBox(this);
        cb_Order_Kind->setObjectName(QStringLiteral("cb_Order_Kind"));
        // One entry per kind, in KindEntries order. ApplyFilters passes the combo's index to the
        // controller as KindEntry, so the two orders must match.
        for (const OrderSearch::TKindEntry &entry : OrderSearch::KindEntries())
            cb_Order_Kind->addItem(entry.Text);
        cb_Order_Kind->setMinimumHeight(OrdersScreenStyle::TouchTarget);
        filters->addWidget(cb_Order_Kind);
    }
    // The search takes a row of its own under the date and kind: side by side they are wider than the screen.
    QHBoxLayout *searchRow = filters;
    // A second row is needed only when there is a search and the date or kind filter already sits
    // in the first row. The stretch keeps those filters packed to the left. With no date or kind,
    // the search widgets go into filters itself.
    if ((m_options.SearchBy || m_options.SearchPhrase) && !filters->isEmpty()) {
        searchRow = new QHBoxLayout;
        searchRow->setSpacing(8);
        filters->addStretch(1);
    }
    if (m_options.SearchBy) {
        searchRow->addWidget(captionLabel(QStringLiteral("Search By:"), this));
        cb_Search_By = new QComboBox(this);
        cb_Search_By->setObjectName(QStringLiteral("cb_Search_By"));
        // As with the kinds, the index in this list becomes the controller's SearchEntry.
        cb_Search_By->addItems(OrderSearch::FieldCaptions());
        cb_Search_By->setMinimumHeight(OrdersScreenStyle::TouchTarget);
        searchRow->addWidget(cb_Search_By);
    }
    if (m_options.SearchPhrase) {
        QLabel *phraseCaption = captionLabel(m_options.PhraseCaption, this);
        searchRow->addWidget(phraseCaption);
        edt_Search_Phrase = new QLineEdit(this);
        edt_Search_Phrase->setObjectName(QStringLiteral("edt_Search_Phrase"));
        // Every search is by a number (an order's sequence or number, an amount, a mobile number): the keyboard
        // opens on its numbers, titled after the caption.
        edt_Search_Phrase->setInputMethodHints(Qt::ImhPreferNumbers);
        phraseCaption->setBuddy(edt_Search_Phrase);
        edt_Search_Phrase->setMinimumHeight(OrdersScreenStyle::TouchTarget);
        edt_Search_Phrase->setMinimumWidth(140);
        // The phrase box takes stretch factor 1, so it fills the row's spare width and no trailing
        // stretch is added when it is present.
        searchRow->addWidget(edt_Search_Phrase, 1);
        btn_ApplyFilters =
            OrdersScreenStyle::button(QStringLiteral("Go"), "primary", QStringLiteral("btn_ApplyFilters"), this);
        btn_ApplyFilters->setMinimumWidth(80);
        searchRow->addWidget(btn_ApplyFilters);
        connect(btn_ApplyFilters, &QPushButton::clicked, this, &TOrderBrowserView::ApplyFilters);
        // Return in the phrase box reads the list the same way "Go" does.
        connect(edt_Search_Phrase, &QLineEdit::returnPressed, this, &TOrderBrowserView::ApplyFilters);
    }
    if (!filters->isEmpty()) {
        // Without a phrase box on this row, a stretch keeps the widgets to the left.
        if (!m_options.SearchPhrase && searchRow == filters)
            filters->addStretch(1);
        layout->addLayout(filters);
    } else {
        // An empty layout is never added to the view and so has no parent. It is freed here. It is
        // empty only when no filter and no search was asked for.
        delete filters;
    }
    if (searchRow != filters) {
        if (!m_options.SearchPhrase)
            searchRow->addStretch(1);
        layout->addLayout(searchRow);
    }
    if (cb_Order_Kind)
        connect(cb_Order_Kind, &QComboBox::activated, this, &TOrderBrowserView::ApplyFilters);
    if (dt_Order_Date)
        connect(dt_Order_Date, &QDateEdit::dateChanged, this, &TOrderBrowserView::ApplyFilters);

    // Cards | details | lines.
    auto *body = new QHBoxLayout;
    body->setSpacing(8);
    grid_DineInOrders = new QListView(this);
    grid_DineInOrders->setObjectName(QStringLiteral("grid_DineInOrders"));
    m_cards = new TOrderCardListModel(this);
    grid_DineInOrders->setModel(m_cards);
    grid_DineInOrders->setItemDelegate(new TOrderCardDelegate(grid_DineInOrders));
    // The list is as wide as one card plus 24 pixels, so the cards form one column.
    grid_DineInOrders->setFixedWidth(TOrderCardDelegate::CardWidth + 24);
    grid_DineInOrders->setSpacing(3);
    grid_DineInOrders->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Wheel turns over the list are caught in eventFilter and are not used to scroll it.
    grid_DineInOrders->viewport()->installEventFilter(this);
    connect(grid_DineInOrders, &QListView::clicked, this,
            [this](const QModelIndex &index) { m_controller->SetCurrentOrderRow(index.row()); });
    body->addWidget(grid_DineInOrders);

    auto *middle = new QVBoxLayout;
    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("panel"));
    auto *summary = new QVBoxLayout(panel);
    summary->setContentsMargins(12, 8, 12, 8);
    auto *head = new QHBoxLayout;
    head->addWidget(captionLabel(QStringLiteral("Order No."), panel));
    lbl_OrderNo = new QLabel(panel);
    lbl_OrderNo->setObjectName(QStringLiteral("lbl_OrderNo"));
    lbl_OrderNo->setProperty("role", QStringLiteral("title"));
    head->addWidget(lbl_OrderNo);
    head->addSpacing(16);
    head->addWidget(captionLabel(QStringLiteral("Sequence"), panel));
    lbl_Sequence = new QLabel(panel);
    lbl_Sequence->setObjectName(QStringLiteral("lbl_Sequence"));
    lbl_Sequence->setProperty("role", QStringLiteral("title"));
    head->addWidget(lbl_Sequence);
    head->addStretch(1);
    summary->addLayout(head);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    grid->setVerticalSpacing(2);
    const QStringList totals = {QStringLiteral("Order Value"),   QStringLiteral("Delivery Charge"),
                                QStringLiteral("Discount"),      QStringLiteral("Extra Fees"),
                                QStringLiteral("Net"),           QStringLiteral("VAT"),
                                QStringLiteral("Registered Tip")};
    // One column of captions and values: a date and a long caption stay whole at 1024 x 768.
    for (int i = 0; i < m_options.Details.size(); ++i)
        addDetail(grid, i, 0, m_options.Details.at(i));
    for (int i = 0; i < totals.size(); ++i)
        addDetail(grid, int(m_options.Details.size()) + i, 0, totals.at(i));
    grid->setColumnStretch(1, 1);
    summary->addLayout(grid);
    // VAT and Extra Fees are always among the totals, so both lookups find labels. A release on
    // either the caption or the value opens the breakdown.
    for (const QString &caption : {QStringLiteral("VAT"), QStringLiteral("Extra Fees")}) {
        m_captions.value(caption)->installEventFilter(this);
        m_values.value(caption)->installEventFilter(this);
        m_captions.value(caption)->setCursor(Qt::PointingHandCursor);
    }
    auto *totalRow = new QHBoxLayout;
    totalRow->addWidget(captionLabel(QStringLiteral("Total Including Tips"), panel));
    totalRow->addStretch(1);
    lbl_TotalWithTips = new QLabel(panel);
    lbl_TotalWithTips->setObjectName(QStringLiteral("lbl_TotalWithTips"));
    lbl_TotalWithTips->setProperty("role", QStringLiteral("total"));
    totalRow->addWidget(lbl_TotalWithTips);
    summary->addLayout(totalRow);
    mem_Remarks = new QPlainTextEdit(panel);
    mem_Remarks->setObjectName(QStringLiteral("mem_Remarks"));
    mem_Remarks->setReadOnly(true);
    // Remarks are read-only and at most 64 pixels tall, so a long remark scrolls inside the box.
    mem_Remarks->setMaximumHeight(64);
    mem_Remarks->setPlaceholderText(QStringLiteral("Remarks"));
    summary->addWidget(mem_Remarks);
    middle->addWidget(panel);
    middle->addStretch(1);
    auto *middleHost = new QWidget(this);
    middleHost->setLayout(middle);
    middle->setContentsMargins(0, 0, 0, 0);
    // The details column stays between 330 and 520 pixels. Within that range the body shares space
    // between it and the lines table at 2 : 3.
    middleHost->setMinimumWidth(330);
    middleHost->setMaximumWidth(520);
    body->addWidget(middleHost, 2);

    grid_Items = new QTableView(this);
    grid_Items->setObjectName(QStringLiteral("grid_Items"));
    m_linesModel = new TRecordsetTableModel(this);
    m_linesModel->setColumns(m_options.LineColumns);
    grid_Items->setModel(m_linesModel);
    grid_Items->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_Items->setWordWrap(true);
    grid_Items->verticalHeader()->setVisible(false);
    grid_Items->verticalHeader()->setDefaultSectionSize(34);
    grid_Items->horizontalHeader()->setStretchLastSection(false);
    // The amounts as wide as they need, the name takes the rest and wraps: every column stays in view.
    grid_Items->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Column 1 of whatever LineColumns the form gave takes the remaining width. All other columns
    // fit their contents.
    if (m_linesModel->columnCount() > 1)
        grid_Items->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    body->addWidget(grid_Items, 3);
    layout->addLayout(body, 1);
    // Across the screen under the lists: the details column has no room left at 1024 x 768.
    pnl_Extra = new QWidget(this);
    pnl_Extra->setObjectName(QStringLiteral("pnl_Extra"));
    // Hidden until a form places its own widgets in it, as the customer history form does.
    pnl_Extra->setVisible(false);
    layout->addWidget(pnl_Extra);

    // Empty here. The hosting form fills it in order through addCommand and adds its own
    // stretches.
    buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(8);
    layout->addLayout(buttonRow);

    connect(m_controller, &TOrderBrowserController::ordersReset, this,
            [this] { m_cards->setRecordset(m_controller->orders()); });
    connect(m_controller, &TOrderBrowserController::currentOrderChanged, this, &TOrderBrowserView::showCurrent);
}

QPushButton *TOrderBrowserView::addCommand(const QString &caption, const char *role, const QString &objectName)
{
    // Buttons are appended left to right in call order, each at least 56 pixels tall.
    QPushButton *b = OrdersScreenStyle::button(caption, role, objectName, this);
    b->setMinimumHeight(56);
    buttonRow->addWidget(b);
    return b;
}

// Creates a caption and value pair in the given grid row, in column and column + 1. The value is
// also registered under its caption for showCurrent. The value's object name is the caption with
// spaces and dots removed, so "Registered Tip" becomes "lbl_RegisteredTip".
QLabel *TOrderBrowserView::addDetail(QGridLayout *grid, int row, int column, const QString &caption)
{
    QLabel *label = captionLabel(caption, this);
    auto *value = new QLabel(this);
    value->setProperty("role", QStringLiteral("value"));
    value->setObjectName(QStringLiteral("lbl_") + QString(caption).remove(u' ').remove(u'.'));
    value->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    grid->addWidget(label, row, column);
    grid->addWidget(value, row, column + 1);
    m_captions.insert(caption, label);
    m_values.insert(caption, value);
    return value;
}

void TOrderBrowserView::ApplyFilters()
{
    // Only widgets this view built are copied. For an option left off, the controller keeps its
    // own value.
    if (cb_Order_Kind)
        m_controller->KindEntry = cb_Order_Kind->currentIndex();
    if (cb_Search_By)
        m_controller->SearchEntry = cb_Search_By->currentIndex();
    if (edt_Search_Phrase)
        m_controller->SearchPhrase = edt_Search_Phrase->text().trimmed();
    if (dt_Order_Date) {
        // Only the reprint controller has WorkingDate. Other controllers never get the date even
        // if their view shows the editor.
        if (auto *reprint = qobject_cast<TRePrintReceipetController *>(m_controller))
            reprint->WorkingDate = dt_Order_Date->date();
    }
    m_controller->ApplyFilters();
    // The phrase is selected after the read, so the next typing replaces it.
    if (edt_Search_Phrase)
        edt_Search_Phrase->selectAll();
}

// Redraws cards and details together, without waiting for the controller's signals.
void TOrderBrowserView::refreshFromController()
{
    m_cards->setRecordset(m_controller->orders());
    showCurrent();
}

void TOrderBrowserView::showCurrent()
{
    const bool shown = m_controller->hasCurrentOrder();
    const int row = m_controller->currentOrderRow();
    // With no current order, the selection is cleared.
    if (shown)
        grid_DineInOrders->setCurrentIndex(m_cards->index(row, 0));
    else
        grid_DineInOrders->setCurrentIndex(QModelIndex());
    auto value = [this](const char *column) { return m_controller->currentOrderValue(QLatin1String(column)); };
    lbl_OrderNo->setText(shown ? value("Master_ID").toString() : QString());
    lbl_Sequence->setText(shown ? value("Order_Seq").toString() : QString());
    // Each registered detail and total is filled through the table. Captions not in the table, or
    // any caption while no order is current, are set blank.
    for (auto it = m_values.cbegin(); it != m_values.cend(); ++it) {
        const TDetail *detail = detailOf(it.key());
        it.value()->setText(shown && detail ? formatted(value(detail->Column), detail->Format) : QString());
    }
    // The close time's row only for an order that has one.
    if (QLabel *closed = m_values.value(QStringLiteral("Closed"))) {
        // The Closed row exists only in views that list "Closed", as the reprint does. It is
        // hidden when there is no current order or the order's close time is null.
        const bool hasClose = shown && !value("Close_DateTime").isNull();
        closed->setVisible(hasClose);
        m_captions.value(QStringLiteral("Closed"))->setVisible(hasClose);
    }
    lbl_TotalWithTips->setText(shown ? amountText(value("Value_With_Tips")) : QString());
    mem_Remarks->setPlainText(shown ? value("Master_Remarks").toString() : QString());
    // The hints are computed even with no current order, and the shown flag is passed along with
    // the values read.
    const TTotalsPanelHints hints =
        TotalsPanelHints(value("Tax_Summary_Json").toString(), TMoney::fromVariant(value("Tax_VAT")),
                         value("Extra_Fees_Json").toString(), TMoney::fromVariant(value("Value_ExtraFees")), shown);
    m_values.value(QStringLiteral("VAT"))->setToolTip(hints.VATHint);
    m_values.value(QStringLiteral("Extra Fees"))->setToolTip(hints.ExtraFeesHint);
    m_linesModel->setRecordset(m_controller->lines());
    // Rows are resized after each refill, so wrapped item names stay fully visible.
    grid_Items->resizeRowsToContents();
}

void TOrderBrowserView::showBreakdown(const QString &caption)
{
    // Clicks while no order is current do nothing.
    if (!m_controller->hasCurrentOrder())
        return;
    auto value = [this](const char *column) { return m_controller->currentOrderValue(QLatin1String(column)); };
    // Any caption other than "VAT" shows the extra-fees breakdown. eventFilter passes only these
    // two captions.
    const QString text =
        caption == QLatin1String("VAT")
            ? ShowVATBreakdown(value("Tax_Summary_Json").toString(), TMoney::fromVariant(value("Tax_VAT")))
            : ShowExtraFeesBreakdown(value("Extra_Fees_Json").toString(),
                                     TMoney::fromVariant(value("Value_ExtraFees")));
    // The breakdown text is shown in a message over the top-level window.
    Dialogs().message(window(), text);
}

bool TOrderBrowserView::eventFilter(QObject *watched, QEvent *event)
{
    // Every wheel event over the cards is consumed, including a zero vertical delta, which moves
    // nothing. This way the controller moves the current order instead of the list scrolling.
    if (watched == grid_DineInOrders->viewport() && event->type() == QEvent::Wheel) {
        const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
        if (delta != 0)
            m_controller->MoveByWheel(delta);
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease) {
        for (const QString &caption : {QStringLiteral("VAT"), QStringLiteral("Extra Fees")}) {
            // Only the VAT and Extra Fees labels have this filter installed. A release on either
            // label opens its breakdown and is consumed.
            if (watched == m_captions.value(caption) || watched == m_values.value(caption)) {
                showBreakdown(caption);
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}
