// The move-item dialog ("Move Item To Table Form"): which open dine-in order an item moves to.
#pragma once

#include "core/TerminalScope.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;
class TMoveItemToTableController;
class TRecordsetTableModel;

// The caller sets Current_Master_ID (through the constructor), runs the dialog and reads New_Master_ID on OK.
// The grid lists the other open dine-in orders; "Confirm" without a row is refused. Nothing is written.
//
//     qint64 destination = 0;
//     if (TMoveItemToTableForm::Execute(scope, SelectedOrder_ID, destination, this))
//         engine->MoveItem(SelectedOrder_ID, destination, detailId);
class TMoveItemToTableForm : public QDialog
{
    Q_OBJECT
public:
    TMoveItemToTableForm(const TTerminalScope &scope, qint64 Current_Master_ID, QWidget *parent = nullptr);

    // Lists the candidates and runs the dialog through the dialog factory; true with New_Master_ID on OK. A
    // database failure is shown as a message and gives false.
    static bool Execute(const TTerminalScope &scope, qint64 Current_Master_ID, qint64 &New_Master_ID,
                        QWidget *parent = nullptr);

    TMoveItemToTableController *controller() const { return m_controller; }
    qint64 Current_Master_ID() const;
    qint64 New_Master_ID() const;

    // Reads the candidates (on activation); false after showing the database's refusal.
    bool Load();
    void Confirm();

    QLabel *lbl_Title = nullptr;
    QTableView *grd_Orders = nullptr;
    QPushButton *btn_Confirm = nullptr;
    QPushButton *btn_Cancel = nullptr;

private:
    TMoveItemToTableController *m_controller = nullptr;
    TRecordsetTableModel *m_model = nullptr;
};
