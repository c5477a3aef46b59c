/*
 * The orders screen as a dialog in three columns: order cards with the kind filter and the order's
 * own commands, then the summary, lines, remarks and the commands for taking the order, then the
 * item search with category and item tiles. Every decision is left to TOrdersManagementController:
 * a widget's signal goes through runGuarded into a controller call, the controller emits
 * categoriesReset, itemsReset, ordersReset, currentOrderChanged, linesReset or checkButtonChanged,
 * and the matching slot reads its state back into the widgets. busyChanged drives the wait
 * overlay, which a single-shot timer holds back for quick waits. Commands are bound once to
 * buttons and menus, and gestures on the cards (a tap on the kind icon, a long press, the wheel,
 * the context menu) open the order's actions or move the current order.
 */
#include "screenforms/OrdersManagementUnit.h"

#include "controls/DialogFactory.h"
#include "controls/MessagePorts.h"
#include "controls/OrderCardDelegate.h"
#include "controls/TouchControlsCommon.h"
#include "controls/UFetchingDataForm.h"
#include "controls/UPosTouchKeyboard.h"
#include "core/FormatSettingsUnit.h"
#include "core/RecordsetTableModel.h"
#include "core/TerminalConstants.h"
#include "loginforms/GetApproval.h"
#include "screenforms/OrderDialogsWiring.h"
#include "screenforms/OrderLinesGrid.h"
#include "screenforms/OrderSummaryPanel.h"
#include "screenforms/OrdersScreenStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

// The left column is one card wide plus 24 pixels of room around it.
constexpr int LeftWidth = TOrderCardDelegate::CardWidth + 24;
// Used both for each search entry's height and for the popup's height, so the popup always holds
// whole entries.
constexpr int SearchRowHeight = 48;
// A quick wait's overlay shows after this long (a tap's add takes a few milliseconds).
constexpr int QuickWaitShowsAfterMs = 150;

// A search entry: the item's name, and its category in grey italics at the far end.
class TSearchEntryDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Keeps the base width but fixes every entry at SearchRowHeight, which uniform item sizes and
    // placeSearchPopup's rows × height count on.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        return QSize(QStyledItemDelegate::sizeHint(option, index).width(), SearchRowHeight);
    }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        painter->save();
        // Alignments carry AlignAbsolute, so left and right mean the screen's sides; the code
        // picks them by direction itself, right to left putting the category at the left edge and
        // the name at the right.
        const bool rtl = option.direction == Qt::RightToLeft;
        if (option.state.testFlag(QStyle::State_Selected) || option.state.testFlag(QStyle::State_MouseOver))
            painter->fillRect(option.rect, QColor(0xD7, 0xE3, 0xF1));
        // Both texts are laid out 12 pixels in from each side of the entry.
        const QRect r = option.rect.adjusted(12, 0, -12, 0);
        QFont description = touchFont(13);
        description.setItalic(true);
        painter->setFont(description);
        painter->setPen(QColor(128, 128, 128));
        const QString category = index.data(Qt::UserRole + 3).toString();
        // The category gets its own width plus 4 but at most a third of the row, e.g. a 300-pixel
        // row gives it no more than 100 pixels, and a longer category is elided to fit.
        const int categoryWidth = qMin(QFontMetrics(description).horizontalAdvance(category) + 4, r.width() / 3);
        painter->drawText(r, (rtl ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter | Qt::AlignAbsolute,
                          QFontMetrics(description).elidedText(category, Qt::ElideRight, categoryWidth));
        painter->setFont(touchFont(16, true));
        painter->setPen(QColor(0x1B, 0x22, 0x2C));
        // The name takes what the category leaves, less an 8-pixel gap, on the opposite side, and
        // is elided to that width.
        const QRect name = rtl ? r.adjusted(categoryWidth + 8, 0, 0, 0) : r.adjusted(0, 0, -categoryWidth - 8, 0);
        painter->drawText(
            name, (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter | Qt::AlignAbsolute,
            QFontMetrics(painter->font()).elidedText(index.data().toString(), Qt::ElideRight, name.width()));
        painter->setPen(QColor(0xE3, 0xE7, 0xEC));
        painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
        painter->restore();
    }
};

} // namespace

// ---- The form ---------------------------------------------------------------------------------------

TOrdersManagementForm::TOrdersManagementForm(int AInitialOrderKind, const TTerminalScope &scope,
                                             TSharedOrderFunctionsHelper *engine, TOrdersManagementOptions options,
                                             QWidget *parent)
    : QDialog(parent), m_scope(scope), m_options(std::move(options))
{
    setObjectName(QStringLiteral("TOrdersManagementForm"));
    setWindowTitle(QStringLiteral("Orders Management"));
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);

    // The controller's ports come from the options; when none of them approves, an approval port
    // for this scope and keyboard is built.
    TControllerPorts ports = MessagePorts(this, m_options.ports);
    if (!ports.approve)
        ports.approve = Approvals::ApprovalPort([scope] { return scope; }, this, m_options.keyboard);
    m_controller =
        new TOrdersManagementController(scope, engine, m_options.settings, std::move(ports), m_options.displays, this);
    // The kind the screen was opened for is given before the filter is synced below, since
    // SyncOrderKindFilter returns the entry to select.
    m_controller->SetInitialOrderKind(AInitialOrderKind);

    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);
    root->setSpacing(8);
    auto *left = new QWidget(this);
    auto *middle = new QWidget(this);
    auto *right = new QWidget(this);
    left->setFixedWidth(LeftWidth);
    // Besides these minimums, the middle and right columns share the rest 5 to 3.
    middle->setMinimumWidth(400);
    // At 1024 x 768 the tiles take their least width, and the lines (with a finger-wide scroll bar) the rest.
    right->setMinimumWidth(300);
    buildLeft(left);
    buildMiddle(middle);
    buildRight(right);
    root->addWidget(left);
    root->addWidget(middle, 5);
    root->addWidget(right, 3);
    // The style goes on before the grid and its header are polished, so fitToContents measures
    // with the styled fonts and not the defaults.
    OrdersScreenStyle::apply(this);
    grd_Lines->ensurePolished();
    grd_Lines->horizontalHeader()->ensurePolished();
    m_linesGrid->fitToContents();

    m_wait = new TFetchingDataForm(this);
    m_sandGlassDue.setSingleShot(true);
    m_sandGlassDue.setInterval(QuickWaitShowsAfterMs);
    // When the delay ends, the overlay appears only if the controller is still busy; a wait that
    // ended sooner never shows it.
    connect(&m_sandGlassDue, &QTimer::timeout, this, [this] {
        if (m_controller->busy())
            showSandGlassNow();
    });

    connect(m_controller, &TOrdersManagementController::categoriesReset, this,
            &TOrdersManagementForm::rebuildCategoryTiles);
    connect(m_controller, &TOrdersManagementController::itemsReset, this, &TOrdersManagementForm::rebuildItemTiles);
    connect(m_controller, &TOrdersManagementController::ordersReset, this, &TOrdersManagementForm::showOrders);
    connect(m_controller, &TOrdersManagementController::currentOrderChanged, this,
            &TOrdersManagementForm::showCurrentOrder);
    connect(m_controller, &TOrdersManagementController::linesReset, this, &TOrdersManagementForm::showLines);
    connect(m_controller, &TOrdersManagementController::checkButtonChanged, this,
            &TOrdersManagementForm::applyCheckButton);
    connect(m_controller, &TOrdersManagementController::busyChanged, this, [this](bool busy, const QString &message) {
        if (busy)
            ShowSandGlass(message);
        else
            HideSandGlass();
    });

    // The kind filter, selected as the screen was created for.
    const int entry = m_controller->SyncOrderKindFilter();
    {
        // Blocked so that selecting the initial entry does not call ChooseOrderKindFilter; the
        // controller already chose it in SyncOrderKindFilter.
        QSignalBlocker block(cb_OrderKind);
        cb_OrderKind->setCurrentIndex(entry);
    }
    // Places "Check" and "Close" to match the controller's first state before anything is loaded.
    applyCheckButton();
    wireCommands();
    // A load that fails here shows the failure panel instead of throwing out of the constructor.
    InitScreen();
}

TOrdersManagementForm::~TOrdersManagementForm()
{
    // The late signals of a closing screen must not reach widgets that are going.
    m_controller->disconnect(this);
}

std::unique_ptr<TOrdersManagementForm> TOrdersManagementForm::CreateWithOrderKind(int AInitialOrderKind,
                                                                                  const TTerminalScope &scope,
                                                                                  TSharedOrderFunctionsHelper *engine,
                                                                                  TOrdersManagementOptions options,
                                                                                  QWidget *owner)
{
    return std::make_unique<TOrdersManagementForm>(AInitialOrderKind, scope, engine, std::move(options), owner);
}

void TOrdersManagementForm::buildLeft(QWidget *host)
{
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    cb_OrderKind = new QComboBox(host);
    cb_OrderKind->setObjectName(QStringLiteral("cb_OrderKind"));
    cb_OrderKind->setMinimumHeight(OrdersScreenStyle::TouchTarget);
    // Each entry's text is shown and its kind kept as item data; the handler passes the entry's
    // index, not that data, to the controller.
    for (const auto &entry : TOrdersManagementController::OrderKindFilter())
        cb_OrderKind->addItem(entry.Text, entry.Kind);
    connect(cb_OrderKind, &QComboBox::currentIndexChanged, this,
            [this](int index) { runGuarded([this, index] { m_controller->ChooseOrderKindFilter(index); }); });
    layout->addWidget(cb_OrderKind);

    lst_Orders = new QListView(host);
    lst_Orders->setObjectName(QStringLiteral("lst_Orders"));
    m_ordersModel = new TOrderCardListModel(lst_Orders);
    m_cardDelegate = new TOrderCardDelegate(lst_Orders);
    lst_Orders->setModel(m_ordersModel);
    lst_Orders->setItemDelegate(m_cardDelegate);
    lst_Orders->setSelectionMode(QAbstractItemView::SingleSelection);
    lst_Orders->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    lst_Orders->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lst_Orders->setUniformItemSizes(true);
    lst_Orders->setSpacing(2);
    connect(lst_Orders->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                // Skipped while the controller refreshes, as its own resets move the current card,
                // and when nothing is current.
                if (m_controller->isRefreshing() || !current.isValid())
                    return;
                runGuarded([this, row = current.row()] { m_controller->SetCurrentOrderRow(row); });
            });
    // A wheel turn over the cards steps the selection, one card per notch.
    lst_Orders->viewport()->installEventFilter(this);
    layout->addWidget(lst_Orders, 1);

    // Shown only while papers are on their way or were not printed: the list takes the room back otherwise.
    btn_PrintQueue = new TPrintQueueIndicator(m_options.spooler, host);
    layout->addWidget(btn_PrintQueue);

    // The order's own commands sit under its card, the taking of it (open, kitchen, check, close) under its lines.
    pnl_OrderCommands = new QFrame(host);
    pnl_OrderCommands->setObjectName(QStringLiteral("pnl_OrderCommands"));
    // Left empty here: buildMiddle fills it with the order's four commands, so buildLeft must run
    // first.
    auto *orderCommands = new QGridLayout(pnl_OrderCommands);
    orderCommands->setContentsMargins(0, 0, 0, 0);
    orderCommands->setSpacing(6);
    layout->addWidget(pnl_OrderCommands);

    pnl_HomeRefresh = new QFrame(host);
    auto *buttons = new QHBoxLayout(pnl_HomeRefresh);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(10);
    btn_Home = OrdersScreenStyle::button(QStringLiteral("Home"), "nav", QStringLiteral("btn_Home"), pnl_HomeRefresh);
    btn_Refresh =
        OrdersScreenStyle::button(QStringLiteral("Refresh"), "nav", QStringLiteral("btn_Refresh"), pnl_HomeRefresh);
    btn_Home->setMinimumHeight(56);
    btn_Refresh->setMinimumHeight(56);
    buttons->addWidget(btn_Home);
    buttons->addWidget(btn_Refresh);
    // "Home" ends the dialog as accepted; "Refresh", like "Retry", runs InitScreen again.
    connect(btn_Home, &QPushButton::clicked, this, &QDialog::accept);
    connect(btn_Refresh, &QPushButton::clicked, this, &TOrdersManagementForm::InitScreen);
    layout->addWidget(pnl_HomeRefresh);
}

void TOrdersManagementForm::buildMiddle(QWidget *host)
{
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);

    // A load that failed says so above everything else, with the way to try again.
    pnl_LoadFailed = new QFrame(host);
    pnl_LoadFailed->setObjectName(QStringLiteral("pnl_LoadFailed"));
    pnl_LoadFailed->setStyleSheet(QStringLiteral("#pnl_LoadFailed { background: #fdecea; border: 1px solid #c62828; "
                                                 "border-radius: 6px; } #pnl_LoadFailed QLabel { color: #8e1b1b; }"));
    auto *failed = new QHBoxLayout(pnl_LoadFailed);
    failed->setContentsMargins(12, 8, 8, 8);
    lbl_LoadFailed = new QLabel(pnl_LoadFailed);
    lbl_LoadFailed->setObjectName(QStringLiteral("lbl_LoadFailed"));
    lbl_LoadFailed->setWordWrap(true);
    btn_Retry =
        OrdersScreenStyle::button(QStringLiteral("Retry"), "primary", QStringLiteral("btn_Retry"), pnl_LoadFailed);
    btn_Retry->setMinimumSize(120, 56);
    failed->addWidget(lbl_LoadFailed, 1);
    failed->addWidget(btn_Retry);
    connect(btn_Retry, &QPushButton::clicked, this, &TOrdersManagementForm::InitScreen);
    // Hidden until InitScreen catches a failure.
    pnl_LoadFailed->hide();
    layout->addWidget(pnl_LoadFailed);

    // The summary: the order's number and sequence, the details that fold away (hidden at the start), and the
    // total.
    pnl_Summary = new TOrderSummaryPanel(host);
    pnl_Summary->setDetailsVisible(false);
    // The form keeps its own pointers to the panel's widgets under the same names, so both reach
    // the same widgets.
    pnl_Details = pnl_Summary->pnl_Details;
    btn_ToggleDetails = pnl_Summary->btn_ToggleDetails;
    lbl_OrderNo = pnl_Summary->lbl_OrderNo;
    lbl_Sequence = pnl_Summary->lbl_Sequence;
    lbl_TotalWithTips = pnl_Summary->lbl_TotalWithTips;
    layout->addWidget(pnl_Summary);

    m_linesGrid = new TOrderLinesGrid(host);
    grd_Lines = m_linesGrid;
    // The form writes to the grid's own model, so the grid sees every change showLines makes.
    m_linesModel = m_linesGrid->linesModel();
    layout->addWidget(grd_Lines, 1);

    auto *remarks = new QHBoxLayout;
    mem_Remarks = new QPlainTextEdit(host);
    mem_Remarks->setObjectName(QStringLiteral("mem_Remarks"));
    // Read-only: the remarks change only through btn_Remarks, which runs the OrderRemarks command.
    mem_Remarks->setReadOnly(true);
    mem_Remarks->setPlaceholderText(QStringLiteral("Order remarks"));
    mem_Remarks->setFixedHeight(OrdersScreenStyle::TouchTarget);
    btn_Remarks = OrdersScreenStyle::button(QStringLiteral("✎"), "command", QStringLiteral("btn_Remarks"), host);
    btn_Remarks->setFixedSize(OrdersScreenStyle::TouchTarget, OrdersScreenStyle::TouchTarget);
    remarks->addWidget(mem_Remarks, 1);
    remarks->addWidget(btn_Remarks);
    layout->addLayout(remarks);

    pnl_Commands = new QFrame(host);
    m_commandGrid = new QGridLayout(pnl_Commands);
    m_commandGrid->setContentsMargins(0, 0, 0, 0);
    m_commandGrid->setSpacing(6);
    auto command = [this](const QString &caption, const char *role, const QString &name) {
        QPushButton *b = OrdersScreenStyle::button(caption, role, name, pnl_Commands);
        b->setMinimumHeight(56);
        return b;
    };
    // Only "Open" and "Kitchen" are placed here; applyCheckButton places "Check" and "Close" in
    // columns 2 and 3.
    btn_Open = command(QStringLiteral("Open"), "primary", QStringLiteral("btn_Open"));
    btn_Kitchen = command(QStringLiteral("Kitchen"), "primary", QStringLiteral("btn_Kitchen"));
    btn_Check = command(QStringLiteral("Check"), "command", QStringLiteral("btn_Check"));
    btn_Close = command(QStringLiteral("Close"), "danger", QStringLiteral("btn_Close"));
    auto orderCommand = [this](const QString &caption, const QString &name) {
        // These go into pnl_OrderCommands, built in buildLeft, so they sit under the order cards
        // and not here.
        QPushButton *b = OrdersScreenStyle::button(caption, "command", name, pnl_OrderCommands);
        b->setMinimumHeight(56);
        return b;
    };
    btn_Info = orderCommand(QStringLiteral("Info"), QStringLiteral("btn_Info"));
    btn_Fees = orderCommand(QStringLiteral("Fees"), QStringLiteral("btn_Fees"));
    btn_Tip = orderCommand(QStringLiteral("Tip"), QStringLiteral("btn_Tip"));
    btn_Discount = orderCommand(QStringLiteral("Discount"), QStringLiteral("btn_Discount"));
    // The layout made in buildLeft is taken back from the frame; the four commands form a 2 × 2
    // grid.
    auto *orderCommands = static_cast<QGridLayout *>(pnl_OrderCommands->layout());
    orderCommands->addWidget(btn_Info, 0, 0);
    orderCommands->addWidget(btn_Fees, 0, 1);
    orderCommands->addWidget(btn_Tip, 1, 0);
    orderCommands->addWidget(btn_Discount, 1, 1);
    m_commandGrid->addWidget(btn_Open, 0, 0);
    m_commandGrid->addWidget(btn_Kitchen, 0, 1);
    // Four equal columns, so "Check" and "Close" take a quarter each, or "Close" alone takes half.
    for (int c = 0; c < 4; ++c)
        m_commandGrid->setColumnStretch(c, 1);
    layout->addWidget(pnl_Commands);
}

void TOrdersManagementForm::buildRight(QWidget *host)
{
    auto *layout = new QVBoxLayout(host);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    edt_Search = new QLineEdit(host);
    edt_Search->setObjectName(QStringLiteral("edt_Search"));
    edt_Search->setPlaceholderText(QStringLiteral("Search items by name"));
    edt_Search->setClearButtonEnabled(true);
    edt_Search->setMinimumHeight(OrdersScreenStyle::TouchTarget);
    // Every keystroke searches anew.
    connect(edt_Search, &QLineEdit::textChanged, this, &TOrdersManagementForm::Fill_Search_By_Name);
    layout->addWidget(edt_Search);

    grd_Categories = new TTileGrid(TMenuTile::CategoryHeight, true, host);
    connect(grd_Categories, &TTileGrid::entryClicked, this,
            [this](int entry) { runGuarded([this, entry] { m_controller->LoadCategoryItems(entry); }); });
    grd_Categories->setObjectName(QStringLiteral("grd_Categories"));
    // The categories show exactly two tile rows plus 8 pixels.
    grd_Categories->setFixedHeight(2 * TMenuTile::CategoryHeight + 8);
    layout->addWidget(grd_Categories);
    auto *divider = new QFrame(host);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: #cfd6de;"));
    layout->addWidget(divider);
    grd_Items = new TTileGrid(TMenuTile::ItemHeight, false, host);
    connect(grd_Items, &TTileGrid::entryClicked, this,
            [this](int entry) { runGuarded([this, entry] { m_controller->AddItemToOrder(entry); }); });
    grd_Items->setObjectName(QStringLiteral("grd_Items"));
    layout->addWidget(grd_Items, 1);

    // The search's matches float over the tiles, under the field.
    lst_Search = new QListWidget(this);
    lst_Search->setObjectName(QStringLiteral("lst_Search"));
    lst_Search->setItemDelegate(new TSearchEntryDelegate(lst_Search));
    lst_Search->setFrameShape(QFrame::Box);
    lst_Search->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lst_Search->setUniformItemSizes(true);
    lst_Search->setStyleSheet(QStringLiteral("QListWidget { background: white; border: 1px solid #1f5fa8; }"));
    OrdersScreenStyle::touchScrollBar(lst_Search->verticalScrollBar());
    lst_Search->hide();
    connect(lst_Search, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        TMenuSearchEntry entry;
        // The IDs come from the roles Fill_Search_By_Name stored.
        entry.Item_ID = item->data(Qt::UserRole + 1).toLongLong();
        entry.Category_ID = item->data(Qt::UserRole + 2).toLongLong();
        lst_Search->hide();
        {
            // Blocked so clearing the field does not run Fill_Search_By_Name for an empty text.
            QSignalBlocker block(edt_Search);
            edt_Search->clear();
        }
        runGuarded([this, entry] { m_controller->ChooseSearchEntry(entry); });
    });
}

QLabel *TOrdersManagementForm::detailValue(const QString &caption) const
{
    return pnl_Summary->detailValue(caption);
}

QLabel *TOrdersManagementForm::detailCaption(const QString &caption) const
{
    return pnl_Summary->detailCaption(caption);
}

void TOrdersManagementForm::runGuarded(const std::function<void()> &work)
{
    // Any std::exception from the work becomes a critical message instead of leaving the slot;
    // other exception types are not caught here.
    try {
        work();
    } catch (const std::exception &e) {
        Dialogs().message(this, QString::fromUtf8(e.what()), QMessageBox::Critical);
    }
}

void TOrdersManagementForm::InitScreen()
{
    // Applied on every load, before the controller reads, so amounts follow the terminal's
    // currency decimals.
    FormatSettings::ApplyFormatSettings(m_scope.Currency_Decimals);
    try {
        m_controller->InitScreen();
        // Hidden only after a load succeeds, so a failed Refresh or Retry keeps the failure on
        // show with the new message.
        pnl_LoadFailed->hide();
    } catch (const std::exception &e) {
        // Never an empty screen without a word: what failed, and a way to try again once it is back.
        lbl_LoadFailed->setText(QStringLiteral("The orders and the menu could not be loaded.\n") +
                                QString::fromUtf8(e.what()));
        pnl_LoadFailed->show();
    }
}

void TOrdersManagementForm::ShowSandGlass(const QString &SandMessage)
{
    m_wait->lbl_Message->setText(SandMessage);
    // Only a quick wait on a visible screen is held back; any other wait, or a hidden screen, goes
    // straight on to showSandGlassNow.
    if (m_controller->busyIsQuick() && isVisible()) {
        // A quick wait (an item added) shows once it has lasted long enough to be seen: the database's wait lets the
        // timer in. Until then the commands take no taps, without being drawn again as disabled and enabled.
        for (QWidget *panel : {static_cast<QWidget *>(pnl_Commands), static_cast<QWidget *>(pnl_OrderCommands),
                               static_cast<QWidget *>(pnl_HomeRefresh)})
            panel->setAttribute(Qt::WA_TransparentForMouseEvents, true);
        // If the wait ends first, HideSandGlass stops the timer and the overlay never appears.
        m_sandGlassDue.start();
        return;
    }
    showSandGlassNow();
}

void TOrdersManagementForm::showSandGlassNow()
{
    // Stopped so a pending quick-wait timer cannot fire again once the overlay is up.
    m_sandGlassDue.stop();
    // Unlike the quick path, the panels are drawn disabled here.
    pnl_Commands->setEnabled(false);
    pnl_OrderCommands->setEnabled(false);
    pnl_HomeRefresh->setEnabled(false);
    // The overlay shows only while the form is visible; the panels are disabled either way.
    if (isVisible())
        m_wait->ShowAndPaint();
}

void TOrdersManagementForm::HideSandGlass()
{
    // Undoes both paths, clearing the mouse transparency and enabling the panels, whichever path
    // ShowSandGlass took.
    m_sandGlassDue.stop();
    m_wait->hide();
    for (QWidget *panel : {static_cast<QWidget *>(pnl_Commands), static_cast<QWidget *>(pnl_OrderCommands),
                           static_cast<QWidget *>(pnl_HomeRefresh)}) {
        panel->setAttribute(Qt::WA_TransparentForMouseEvents, false);
        panel->setEnabled(true);
    }
}

void TOrdersManagementForm::rebuildCategoryTiles()
{
    QList<TTileEntry> entries;
    for (const TMenuCategory &category : m_controller->categories())
        entries.append(
            {category.Category_Name_PL, QString(), QStringLiteral("tile_Category_%1").arg(category.Category_ID)});
    grd_Categories->setEntries(std::move(entries));
}

void TOrdersManagementForm::rebuildItemTiles()
{
    // The category tiles mark the controller's current category before the items it chose are
    // shown.
    grd_Categories->setCurrent(m_controller->currentCategory());
    // Only the tiles in view ask for their text, so a menu of thousands of items is not formatted whole.
    grd_Items->setEntries(int(m_controller->items().size()), [this](int entry) {
        // The callback indexes the controller's list when a tile asks, so it always reads the
        // items current at that moment.
        const TMenuItem &item = m_controller->items()[entry];
        // The tile shows the menu price; the add-item dialog opens on what the line will charge (the promotion
        // price while it runs, selective tax included) before anything is added.
        const QString price = FormatMoneyMask(item.Price, u"#,##0.00# ") + m_options.settings.Currency_Symbol_PL;
        return TTileEntry{item.Item_Name_PL, price.trimmed(), QStringLiteral("tile_Item_%1").arg(item.Item_ID)};
    });
}

void TOrdersManagementForm::showOrders()
{
    m_ordersModel->setRecordset(m_controller->orders());
}

void TOrdersManagementForm::showCurrentOrder()
{
    const int row = m_controller->currentOrderRow();
    QItemSelectionModel *selection = lst_Orders->selectionModel();
    const QModelIndex index = row >= 0 ? m_ordersModel->index(row) : QModelIndex();
    const QModelIndex was = selection->currentIndex();
    // The list follows the controller without asking it again; the cards repaint only when another one is current.
    const bool same = index.isValid() ? was == index && selection->isSelected(index) : !selection->hasSelection();
    if (!same) {
        {
            // Blocked so the list's currentChanged handler does not call SetCurrentOrderRow back
            // into the controller.
            QSignalBlocker block(selection);
            if (index.isValid())
                selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
            else
                selection->clearSelection();
        }
        // Not told of the change (the signals were held back), the list repaints what it showed and shows now.
        lst_Orders->viewport()->update();
    }
    if (index.isValid())
        lst_Orders->scrollTo(index);
    const bool shown = m_controller->hasCurrentOrder();
    auto value = [this](const QString &column) { return m_controller->currentOrderValue(column); };
    pnl_Summary->setOrder(value, shown);
    const QString remarks = shown ? value(QStringLiteral("Master_Remarks")).toString() : QString();
    // Setting the same text again would still reset the edit's contents and scroll position, so it
    // is set only when it differs.
    if (mem_Remarks->toPlainText() != remarks)
        mem_Remarks->setPlainText(remarks);
    // Whether "Check" is shown may change with the current order.
    applyCheckButton();
}

void TOrdersManagementForm::showLines()
{
    // The grid is told which lines came, went or changed, and measures and repaints only those.
    m_linesModel->setRecordset(m_controller->lines());
}

void TOrdersManagementForm::applyCheckButton()
{
    const bool check = m_controller->checkVisible();
    // Placing the buttons again lays the screen out again: only when "Check" comes or goes.
    if (m_checkPlaced == int(check))
        return;
    m_checkPlaced = int(check);
    // Both buttons are taken out and put back: with "Check", in columns 2 and 3; without, "Close"
    // spans both.
    m_commandGrid->removeWidget(btn_Check);
    m_commandGrid->removeWidget(btn_Close);
    btn_Check->setVisible(check);
    // "Close" takes the place of "Check" when there is none (204 instead of 102 wide).
    if (check) {
        m_commandGrid->addWidget(btn_Check, 0, 2);
        m_commandGrid->addWidget(btn_Close, 0, 3);
    } else {
        m_commandGrid->addWidget(btn_Close, 0, 2, 1, 2);
    }
}

void TOrdersManagementForm::ToggleSummaryDetails()
{
    pnl_Summary->ToggleSummaryDetails();
}

void TOrdersManagementForm::Fill_Search_By_Name(const QString &text)
{
    // Cleared first, so a search that throws leaves an empty, hidden list.
    lst_Search->clear();
    QList<TMenuSearchEntry> found;
    // The first search reads the menu's names; a failure says so and the next letter tries again.
    runGuarded([&] { found = m_controller->Search(text); });
    for (const TMenuSearchEntry &entry : found) {
        auto *item = new QListWidgetItem(entry.Item_Name_PL, lst_Search);
        // When the second-language name contains the trimmed text, the entry reads that name, " ·
        // ", then the primary name, so the match can be seen; otherwise only the primary name
        // shows.
        if (!entry.Item_Name_SL.isEmpty() && entry.Item_Name_SL.contains(text.trimmed(), Qt::CaseInsensitive))
            item->setText(entry.Item_Name_SL + QStringLiteral(" · ") + entry.Item_Name_PL);
        item->setData(Qt::UserRole + 1, entry.Item_ID);
        item->setData(Qt::UserRole + 2, entry.Category_ID);
        item->setData(Qt::UserRole + 3, entry.Category_Name_PL);
    }
    // Hidden whenever nothing matched, including a failed search.
    lst_Search->setVisible(!found.isEmpty());
    if (!found.isEmpty()) {
        placeSearchPopup();
        // Raised so it is drawn above the tiles, which were laid out after it.
        lst_Search->raise();
    }
}

void TOrdersManagementForm::placeSearchPopup()
{
    // Placed 2 pixels below the field and 5 pixels in from each side, at least 200 wide, and tall
    // enough for up to eight entries plus 4 pixels: three matches give 3 × 48 + 4 = 148 pixels.
    const QPoint below = edt_Search->mapTo(this, QPoint(0, edt_Search->height() + 2));
    const int rows = qMin(lst_Search->count(), 8);
    lst_Search->setGeometry(below.x() + 5, below.y(), qMax(200, edt_Search->width() - 10), rows * SearchRowHeight + 4);
}

TOrderDialogsContext TOrdersManagementForm::dialogsContext() const
{
    // Held through a QPointer, so the modifier lookup returns an empty list once the controller is
    // gone instead of calling it.
    const QPointer<TOrdersManagementController> controller = m_controller;
    return {m_scope, m_options.settings.Currency_Symbol_PL, m_options.keyboard, [controller](qint64 Item_ID) {
                return controller ? controller->ModifierSetsOf(Item_ID) : QList<TModifierSet>();
            }};
}

void TOrdersManagementForm::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    // Kept under the field as the form resizes.
    if (lst_Search->isVisible())
        placeSearchPopup();
}

QRect TOrdersManagementForm::KindIconRect(int row) const
{
    const QModelIndex index = m_ordersModel->index(row);
    const QRect card = index.isValid() ? lst_Orders->visualRect(index) : QRect();
    // A row with no card, or whose card is out of view, has no place to tap.
    if (card.isEmpty())
        return QRect();
    // The icon itself is smaller than a fingertip: the place to tap reaches a little around it.
    return m_cardDelegate->iconRect(card, lst_Orders->layoutDirection()).adjusted(-6, -6, 6, 6).intersected(card);
}

void TOrdersManagementForm::SetGestureClock(std::unique_ptr<TGestureClock> clock)
{
    // The clock times the long press on the cards.
    m_cardPress.setClock(std::move(clock));
}

void TOrdersManagementForm::popupOrderActions(const QPoint &globalPos)
{
    QMenu *menu = OrderActionsMenu();
    // Right to left the menu hangs from its right edge.
    const QPoint at =
        layoutDirection() == Qt::RightToLeft ? globalPos - QPoint(menu->sizeHint().width(), 0) : globalPos;
    menu->popup(at);
}

// A finger on the order cards: a tap on the kind icon of the current card opens the order's actions below the icon,
// and so does holding a card still (which selects it first, as the press did).
bool TOrdersManagementForm::cardPressEvent(QEvent *event)
{
    // Only press, move and release events reach here, as eventFilter sends them.
    auto *mouse = static_cast<QMouseEvent *>(event);
    const QPoint at = mouse->position().toPoint();
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        if (mouse->button() != Qt::LeftButton)
            return false;
        const QModelIndex index = lst_Orders->indexAt(at);
        const int row = index.isValid() ? index.row() : -1;
        const qint64 masterId = index.data(TOrderCardRole::MasterID).toLongLong();
        // The press counts as on the icon only when its row is the controller's current row, holds
        // a positive master ID equal to the selected order's, and the point lies inside
        // KindIconRect.
        m_pressOnCurrentIcon = row >= 0 && row == m_controller->currentOrderRow() && masterId > 0 &&
                               masterId == m_controller->SelectedOrder_ID() && KindIconRect(row).contains(at);
        if (row >= 0) {
            // The long-press callback makes the row current if it is not yet, then opens the
            // actions at the press point.
            m_cardPress.press(at, [this, row] {
                if (m_controller->currentOrderRow() != row)
                    runGuarded([this, row] { m_controller->SetCurrentOrderRow(row); });
                popupOrderActions(lst_Orders->viewport()->mapToGlobal(m_cardPress.pressPoint()));
            });
        }
        // The press is not consumed, so the list still selects the card as usual.
        return false;
    }
    case QEvent::MouseMove:
        m_cardPress.move(at);
        return false;
    case QEvent::MouseButtonRelease: {
        if (mouse->button() != Qt::LeftButton)
            return false;
        // A long press is not also a tap.
        if (m_cardPress.release())
            return true;
        const int row = m_controller->currentOrderRow();
        // std::exchange clears the flag on every left release that gets here; a tap needs both its
        // press and its release inside the current card's icon.
        if (std::exchange(m_pressOnCurrentIcon, false) && KindIconRect(row).contains(at)) {
            const QRect icon = KindIconRect(row);
            const QPoint below = layoutDirection() == Qt::RightToLeft ? icon.bottomRight() : icon.bottomLeft();
            // The menu opens 1 pixel under the icon, from its bottom-left corner, or bottom-right
            // right to left.
            popupOrderActions(lst_Orders->viewport()->mapToGlobal(below + QPoint(0, 1)));
            return true;
        }
        return false;
    }
    default:
        return false;
    }
}

bool TOrdersManagementForm::eventFilter(QObject *watched, QEvent *event)
{
    // Pointer events on the cards' viewport go to the gesture handling.
    if (watched == lst_Orders->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseMove ||
         event->type() == QEvent::MouseButtonRelease))
        return cardPressEvent(event);
    if (watched == lst_Orders->viewport() && event->type() == QEvent::Wheel) {
        const int delta = static_cast<QWheelEvent *>(event)->angleDelta().y();
        if (delta != 0 && !m_controller->isRefreshing() && m_controller->orders().rowCount() > 0) {
            // A negative delta (wheel turned towards the user) moves to the next card, otherwise
            // to the one before, clamped to the list: on the last of ten orders a step down keeps
            // row 9.
            const int row = qBound(0, m_controller->currentOrderRow() + (delta < 0 ? 1 : -1),
                                   m_controller->orders().rowCount() - 1);
            runGuarded([this, row] { m_controller->SetCurrentOrderRow(row); });
        }
        // Every wheel event on the cards is consumed, even when it moved nothing, so the list
        // never scrolls on its own.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---- Commands ---------------------------------------------------------------------------------------

void TOrdersManagementForm::runCommand(TOrderCommand command)
{
    runGuarded([this, command] { m_controller->commands()->Execute(command); });
}

void TOrdersManagementForm::wireCommands()
{
    TOrderCommands *commands = m_controller->commands();
    TOrderCommandDialogs dialogs = m_options.dialogs;
    // The dialogs from the options go through FillOrderDialogs with this form's context before the
    // commands receive them.
    FillOrderDialogs(dialogs, dialogsContext(), this);
    commands->setDialogs(std::move(dialogs));
    commands->setSettings(m_options.commands);

    const QList<QPair<QPushButton *, TOrderCommand>> buttons = {{btn_Open, TOrderCommand::Open},
                                                                {btn_Kitchen, TOrderCommand::Kitchen},
                                                                {btn_Check, TOrderCommand::Check},
                                                                {btn_Close, TOrderCommand::Close},
                                                                {btn_Info, TOrderCommand::Info},
                                                                {btn_Fees, TOrderCommand::Fees},
                                                                {btn_Tip, TOrderCommand::Tip},
                                                                {btn_Discount, TOrderCommand::Discount},
                                                                {btn_Remarks, TOrderCommand::OrderRemarks}};
    // Each button is connected here, so running wireCommands twice would run each command twice
    // per click.
    for (const auto &[button, command] : buttons) {
        button->setEnabled(true);
        connect(button, &QPushButton::clicked, this, [this, command = command] { runCommand(command); });
    }
    // "Extra Fees" of an "Open" order is where its fees are changed.
    pnl_Summary->setOpenOrderFeesAction([this] { runCommand(TOrderCommand::Fees); });

    // The grid's current line is the commands' current line, and the other way round.
    connect(grd_Lines, &QTableView::clicked, this, [this](const QModelIndex &index) {
        if (!index.isValid())
            return;
        // Read before setCurrentLine, so the "⋯" menu opens only on a line that was already
        // current: the first tap makes it current, the next opens it.
        const bool wasCurrent = index.row() == m_controller->commands()->currentLine();
        m_controller->commands()->setCurrentLine(index.row());
        // "⋯" on the current line opens its actions below the cell.
        if (index.column() == 0 && wasCurrent &&
            m_controller->lines().value(index.row(), QStringLiteral("Detail_ID")).toLongLong() > 0) {
            const QRect cell = grd_Lines->visualRect(index);
            ItemActionsMenu()->popup(grd_Lines->viewport()->mapToGlobal(cell.bottomLeft()));
        }
    });
    // QTableView::selectRow finds no cell to make current right to left (it looks just past the viewport's edge):
    // the line's first cell is made current and its row selected.
    const auto selectLine = [this](int row) {
        // A row of -1, or one past the model's end, leaves the grid's selection as it was.
        if (row >= 0 && row < m_linesModel->rowCount())
            grd_Lines->selectionModel()->setCurrentIndex(
                m_linesModel->index(row, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    };
    connect(commands, &TOrderCommands::currentLineChanged, this, selectLine);
    connect(m_controller, &TOrdersManagementController::linesReset, this,
            [this, selectLine] { selectLine(m_controller->commands()->currentLine()); });
    lst_Orders->setContextMenuPolicy(Qt::CustomContextMenu);
    // A context menu request on the cards opens the order's actions at that point.
    connect(lst_Orders, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &at) { popupOrderActions(lst_Orders->viewport()->mapToGlobal(at)); });
}

QMenu *TOrdersManagementForm::ItemActionsMenu()
{
    // Built once on first use; the items do not depend on the order.
    if (!m_itemMenu) {
        m_itemMenu = new QMenu(this);
        m_itemMenu->setObjectName(QStringLiteral("pm_ItemActions"));
        m_itemMenu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 44px; padding: 4px 24px; }"));
        for (const TOrderCommand command : {TOrderCommand::ChangeSeat, TOrderCommand::MoveItem, TOrderCommand::ItemNote,
                                            TOrderCommand::VoidItem, TOrderCommand::VoidAllItems}) {
            // A separator sets the two void commands apart from the others.
            if (command == TOrderCommand::VoidItem)
                m_itemMenu->addSeparator();
            // Each caption comes from the command's row in TOrderCommands.
            m_itemMenu->addAction(TOrderCommands::Row(command)->Caption, this,
                                  [this, command] { runCommand(command); });
        }
    }
    return m_itemMenu;
}

QMenu *TOrdersManagementForm::OrderActionsMenu()
{
    if (!m_orderMenu) {
        m_orderMenu = new QMenu(this);
        m_orderMenu->setObjectName(QStringLiteral("pm_OrderActions"));
        m_orderMenu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 44px; padding: 4px 24px; }"));
    }
    // Kept but cleared and refilled on every popup, since its last entry depends on the order
    // shown.
    m_orderMenu->clear();
    const int kind =
        m_controller->SelectedOrder_ID() > 0 ? m_controller->SelectedOrder_Kind() : m_controller->Selected_Order_Kind();
    auto add = [this](TOrderCommand command) {
        m_orderMenu->addAction(TOrderCommands::Row(command)->Caption, this, [this, command] { runCommand(command); });
    };
    add(TOrderCommand::Reopen);
    add(TOrderCommand::ForceClose);
    const QList<QPair<int, TOrderCommand>> byKind = {
        {TOrderKind::DineIn, TOrderCommand::PersonsCount},
        {TOrderKind::DirectDelivery, TOrderCommand::AssignDriver},
        {TOrderKind::DeliveryCompany, TOrderCommand::ChangeDeliveryCompany}};
    // At most one kind-specific command, after a separator; a kind matching none adds nothing
    // beyond "Reopen" and "ForceClose".
    for (const auto &[menuKind, command] : byKind) {
        if (kind == menuKind) {
            m_orderMenu->addSeparator();
            add(command);
        }
    }
    return m_orderMenu;
}
