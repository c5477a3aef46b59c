// "Orders With Complimentary Items": the orders of a range that carry a complimentary line, one panel each, with
// the selected order's details and lines. A browser: it has no outputs.
#pragma once

#include "backoffice/OrdersWithComplementaryItemsController.h"

#include <QDialog>
#include <QHash>
#include <QIcon>
#include <QList>

class QDateEdit;
class QFormLayout;
class QLabel;
class QListView;
class QPainter;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class TOrderPanelsModel;
class TRecordsetTableModel;

struct TOrdersWithComplementaryItemsOptions {
    TControllerPorts ports; // message; empty: message boxes through the dialog factory
};

class TOrdersWithComplementaryItemsForm : public QDialog
{
    Q_OBJECT
public:
    TOrdersWithComplementaryItemsForm(const TTerminalScope &scope, TOrdersWithComplementaryItemsOptions options = {},
                                      QWidget *parent = nullptr);

    QDateEdit *dtp_Start_Date = nullptr;
    QDateEdit *dtp_End_Date = nullptr;
    QPushButton *Button1 = nullptr; // "Show Orders"
    QPushButton *btn_Close = nullptr;
    QListView *grid_DineInOrders = nullptr;
    QTableView *grid_OrderDetails = nullptr;
    QPlainTextEdit *mem_Master_Remarks = nullptr;
    // The four order-kind icons: dine-in, takeaway, direct delivery, delivery company.
    QList<QIcon> il_OrderKindIcons;

    TOrdersWithComplementaryItemsController *controller() const { return m_controller; }
    // The details panel's value of an order column ("Value_Net"), null for a column it does not show.
    QLabel *detailValue(const QString &column) const { return m_values.value(column); }
    // Whether the details panel shows the row of an order column.
    bool detailRowShown(const QString &column) const;

    // Paints the panel of an order row; `selected` draws the marker.
    void grid_DineInOrdersPaintPanel(QPainter *painter, const QRect &rect, int row, bool selected) const;

public Q_SLOTS:
    void FormCreate();
    void Button1Click();
    void OrderDetailsDataChange();

private:
    void addDetail(QFormLayout *form, const QString &column, const QString &caption);
    void ordersReset();

    TOrdersWithComplementaryItemsController *m_controller = nullptr;
    TTerminalScope m_scope;
    TOrderPanelsModel *m_panels = nullptr;
    TRecordsetTableModel *m_linesModel = nullptr;
    QHash<QString, QLabel *> m_values;
    QHash<QString, QFormLayout *> m_forms;
};
