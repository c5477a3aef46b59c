// The switch screens: "Switch Order - Change Tables" and "Switch Orders - Change Waiter Form".
#pragma once

#include "core/ControllerPorts.h"
#include "core/TerminalScope.h"
#include "screenforms/PosUserCombo.h"
#include "screens/SwitchOrderControllers.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;
class TRecordsetTableModel;
class TSharedOrderFunctionsHelper;

// Dialog over TSwitchOrderChangeTableController with grids of opened and available tables and a
// new-waiter combo. The constructor refreshes the lists and starts loading the waiters.
class TSwitchOrderChangeTableForm : public QDialog
{
    Q_OBJECT
public:
    // Empty loader: the restaurant's users from the back office.
    TSwitchOrderChangeTableForm(const TTerminalScope &scope, TSharedOrderFunctionsHelper *engine,
                                TPosUserCombo::TLoader loadWaiters = {}, QWidget *parent = nullptr);
    // Builds the form with the default loader and runs it modally through the dialog factory.
    static void Execute(const TTerminalScope &scope, TSharedOrderFunctionsHelper *engine, QWidget *parent = nullptr);

    TSwitchOrderChangeTableController *controller() const { return m_controller; }
    QTableView *grid_OpenedTables = nullptr;
    QTableView *grid_AvailableTables = nullptr;
    TPosUserCombo *cb_NewWaiter = nullptr;
    QLabel *lbl_WaiterError = nullptr;
    QPushButton *btn_Save = nullptr;
    QPushButton *btn_Leave = nullptr;

private:
    // Slot for the controller's listsReset signal: rebinds both models and restores the stored
    // selections.
    void showLists();
    void SelectCurrentWaiter();
    TSwitchOrderChangeTableController *m_controller = nullptr;
    TRecordsetTableModel *m_opened = nullptr;
    TRecordsetTableModel *m_available = nullptr;
};

// Dialog over TSwitchOrderChangeWaiterController that moves orders from one chosen waiter to
// another and closes after a successful switch.
class TSwitchOrderChangeWaiterForm : public QDialog
{
    Q_OBJECT
public:
    TSwitchOrderChangeWaiterForm(const TTerminalScope &scope, TSharedOrderFunctionsHelper *engine,
                                 TPosUserCombo::TLoader loadWaiters = {}, QWidget *parent = nullptr);
    static void Execute(const TTerminalScope &scope, TSharedOrderFunctionsHelper *engine, QWidget *parent = nullptr);

    TSwitchOrderChangeWaiterController *controller() const { return m_controller; }
    TPosUserCombo *cb_From = nullptr;
    TPosUserCombo *cb_To = nullptr;
    QLabel *lbl_Error = nullptr;
    QPushButton *btn_Save = nullptr;
    QPushButton *btn_Leave = nullptr;

    // Clears both lists and loads the users again (on every activation).
    void LoadWaiters();

protected:
    // Reloads both waiter lists after the base show handling.
    void showEvent(QShowEvent *event) override;

private:
    TSwitchOrderChangeWaiterController *m_controller = nullptr;
    // Called by every LoadWaiters. The constructor sets it to the back-office loader when an empty
    // one is passed.
    TPosUserCombo::TLoader m_loader;
    // Combo answers still outstanding in the current load; Save is enabled when it reaches zero.
    int m_pending = 0;
};
