// The orders screen ("Orders Management"): the unsettled orders, the selected order's lines and totals, and the menu.
#pragma once

#include "controls/GestureClock.h"
#include "core/TerminalScope.h"
#include "printdialogs/PrintQueueIndicator.h"
#include "reporting/PrintSpooler.h"
#include "screenforms/MenuTileGrid.h"
#include "screenforms/OrderDialogsWiring.h"
#include "screens/OrderCommands.h"
#include "screens/OrdersManagementController.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

class QComboBox;
class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class TOrderSummaryPanel;
class QToolButton;
class TFetchingDataForm;
class TOrderCardDelegate;
class TOrderCardListModel;
class TOrderLinesGrid;
class TRecordsetTableModel;
class TSharedOrderFunctionsHelper;
class TTouchKeyboard;

// What the screen needs besides the scope and the engine: the settings and the displays; tests replace
// the add-item dialog through the dialog factory. The commands' dialogs left empty are the screen's own where it
// has them (table picker, add item, notes, seat, persons count, post-close outputs); the ports left empty are the
// dialog factory's (messages, questions) and the approval hub (approvals).
struct TOrdersManagementOptions {
    TOrdersScreenSettings settings;
    TOrdersScreenDisplays displays;
    TControllerPorts ports;
    TOrderCommandDialogs dialogs;
    TOrderCommandSettings commands;
    // The program's on-screen keyboard, for the kitchen notes, the order's remarks and the reasons of an approval
    // (null: none).
    QPointer<TTouchKeyboard> keyboard;
    // The print spooler whose papers not printed yet the screen shows (btn_PrintQueue; null: none).
    QPointer<TPrintSpooler> spooler;
};

// The form of the orders screen over TOrdersManagementController. Created for one order kind
// (CreateWithOrderKind) or for all kinds (0), shown maximised and modal by the main window.
class TOrdersManagementForm : public QDialog
{
    Q_OBJECT
public:
    TOrdersManagementForm(int AInitialOrderKind, const TTerminalScope &scope, TSharedOrderFunctionsHelper *engine,
                          TOrdersManagementOptions options, QWidget *parent = nullptr);
    ~TOrdersManagementForm() override;
    static std::unique_ptr<TOrdersManagementForm>
    CreateWithOrderKind(int AInitialOrderKind, const TTerminalScope &scope, TSharedOrderFunctionsHelper *engine,
                        TOrdersManagementOptions options, QWidget *owner = nullptr);

    TOrdersManagementController *controller() const { return m_controller; }

    // Loads everything (the "Refresh" button). A load that fails leaves the screen saying why, with "Retry".
    void InitScreen();
    void ShowSandGlass(const QString &SandMessage);
    void HideSandGlass();

    // ---- Widgets by the screen's names
    QComboBox *cb_OrderKind = nullptr;
    QListView *lst_Orders = nullptr;
    QTableView *grd_Lines = nullptr;
    QLineEdit *edt_Search = nullptr;
    QListWidget *lst_Search = nullptr;
    TTileGrid *grd_Categories = nullptr;
    TTileGrid *grd_Items = nullptr;
    TOrderSummaryPanel *pnl_Summary = nullptr;
    QFrame *pnl_Details = nullptr;
    // The papers on their way or not printed (hidden while there are none).
    TPrintQueueIndicator *btn_PrintQueue = nullptr;
    QPushButton *btn_ToggleDetails = nullptr;
    QLabel *lbl_OrderNo = nullptr;
    QLabel *lbl_Sequence = nullptr;
    QLabel *lbl_TotalWithTips = nullptr;
    QPlainTextEdit *mem_Remarks = nullptr;
    QPushButton *btn_Remarks = nullptr;
    QFrame *pnl_Commands = nullptr;
    QFrame *pnl_HomeRefresh = nullptr;
    QFrame *pnl_OrderCommands = nullptr;
    QPushButton *btn_Open = nullptr;
    QPushButton *btn_Kitchen = nullptr;
    QPushButton *btn_Check = nullptr;
    QPushButton *btn_Close = nullptr;
    QPushButton *btn_Info = nullptr;
    QPushButton *btn_Fees = nullptr;
    QPushButton *btn_Tip = nullptr;
    QPushButton *btn_Discount = nullptr;
    QPushButton *btn_Home = nullptr;
    QPushButton *btn_Refresh = nullptr;
    // Shown while the last load failed: why, and "Retry".
    QFrame *pnl_LoadFailed = nullptr;
    QLabel *lbl_LoadFailed = nullptr;
    QPushButton *btn_Retry = nullptr;
    // The details' value labels by their captions ("Status", "Net", "VAT", ...), and their caption labels.
    QLabel *detailValue(const QString &caption) const;
    QLabel *detailCaption(const QString &caption) const;
    TFetchingDataForm *waitForm() const { return m_wait; }

    // Shows / hides the order details ("Show / Hide Order Details").
    void ToggleSummaryDetails();
    // Runs the search text as typed and shows the matches under the field.
    void Fill_Search_By_Name(const QString &text);
    // The action menus (shown with popup, never modal): the current line's and the current order's. The order's
    // opens on a tap on the kind icon of the current card (below the icon), on a long press of a card and on a right
    // click on the list.
    QMenu *ItemActionsMenu();
    QMenu *OrderActionsMenu();
    // Where the card of the order list's row shows its kind icon, in the list's viewport; empty when the row is not
    // shown. A tap there on the current card opens the order's actions.
    QRect KindIconRect(int row) const;
    // The long press of the cards runs on this clock (a timer unless a test drives it).
    void SetGestureClock(std::unique_ptr<TGestureClock> clock);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLeft(QWidget *host);
    void buildMiddle(QWidget *host);
    void buildRight(QWidget *host);
    void rebuildCategoryTiles();
    void rebuildItemTiles();
    void showOrders();
    void showCurrentOrder();
    void showLines();
    void showSandGlassNow();
    void applyCheckButton();
    void placeSearchPopup();
    void runGuarded(const std::function<void()> &work);
    // What the screen's dialogs are opened with.
    TOrderDialogsContext dialogsContext() const;
    void wireCommands();
    void runCommand(TOrderCommand command);
    void popupOrderActions(const QPoint &globalPos);
    bool cardPressEvent(QEvent *event);

    TTerminalScope m_scope;
    TOrdersManagementOptions m_options;
    TOrdersManagementController *m_controller = nullptr;
    TOrderCardListModel *m_ordersModel = nullptr;
    TOrderCardDelegate *m_cardDelegate = nullptr;
    TOrderLinesGrid *m_linesGrid = nullptr;
    int m_checkPlaced = -1; // whether "Check" is in its place (1) or "Close" takes it (0); -1 before the first
    TRecordsetTableModel *m_linesModel = nullptr;
    TFetchingDataForm *m_wait = nullptr;
    QTimer m_sandGlassDue; // shows the wait of a quick command that lasts
    QGridLayout *m_commandGrid = nullptr;
    QMenu *m_itemMenu = nullptr;
    QMenu *m_orderMenu = nullptr;
    TLongPress m_cardPress;
    bool m_pressOnCurrentIcon = false;
};
