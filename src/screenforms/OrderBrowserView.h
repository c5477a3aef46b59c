// The order browser's widgets: filters, order cards, the current order's details and totals, its lines and a row of
// commands, shared by the reprint, reopen, force-close and customer-history screens.
#pragma once

#include "core/RecordsetTableModel.h"

#include <QHash>
#include <QStringList>
#include <QWidget>

class QComboBox;
class QDateEdit;
class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QListView;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class TOrderBrowserController;
class TOrderCardListModel;

struct TOrderBrowserViewOptions {
    bool DateFilter = false;  // "Order Date:"
    bool KindFilter = true;   // "Order Kind:"
    bool SearchBy = true;     // "Search By:"
    bool SearchPhrase = true; // the phrase and "Go"
    QString PhraseCaption = QStringLiteral("Search Phrase:");
    // The details shown beside "Order No." and "Sequence", by caption; the totals follow them.
    QStringList Details;
    QList<TRecordsetColumn> LineColumns;
};

class TOrderBrowserView : public QWidget
{
    Q_OBJECT
public:
    TOrderBrowserView(TOrderBrowserController *controller, TOrderBrowserViewOptions options, QWidget *parent);

    QDateEdit *dt_Order_Date = nullptr;
    QComboBox *cb_Order_Kind = nullptr;
    QComboBox *cb_Search_By = nullptr;
    QLineEdit *edt_Search_Phrase = nullptr;
    QPushButton *btn_ApplyFilters = nullptr;
    QListView *grid_DineInOrders = nullptr;
    QLabel *lbl_OrderNo = nullptr;
    QLabel *lbl_Sequence = nullptr;
    QLabel *lbl_TotalWithTips = nullptr;
    QPlainTextEdit *mem_Remarks = nullptr;
    QTableView *grid_Items = nullptr;
    QWidget *pnl_Extra = nullptr;     // across the screen under the lists: a browser's own panel (the guest summary)
    QHBoxLayout *buttonRow = nullptr; // the form's commands

    QLabel *detailValue(const QString &caption) const { return m_values.value(caption); }
    TRecordsetTableModel *linesModel() const { return m_linesModel; }

    // Reads the filters into the controller and applies them.
    void ApplyFilters();
    // Shows the controller's list, current order and lines again.
    void refreshFromController();

    // A command button of the form's row.
    QPushButton *addCommand(const QString &caption, const char *role, const QString &objectName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showCurrent();
    void showBreakdown(const QString &caption);
    QLabel *addDetail(QGridLayout *grid, int row, int column, const QString &caption);

    TOrderBrowserController *m_controller = nullptr;
    TOrderBrowserViewOptions m_options;
    TOrderCardListModel *m_cards = nullptr;
    TRecordsetTableModel *m_linesModel = nullptr;
    QHash<QString, QLabel *> m_values;
    QHash<QString, QLabel *> m_captions;
};
