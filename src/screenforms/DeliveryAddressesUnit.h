// The delivery address book: the management screen ("Delivery Addresses Management Form") and the full list with its
// Excel export ("Delivery Addresses Full List").
#pragma once

#include "controls/ExcelExportUnit.h"
#include "screens/DeliveryAddressesController.h"

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class TActivityIndicator;

// The address entry of the book: edits an address in a modal dialog over `parent`, true when confirmed.
using TAddressEntry = std::function<bool(TDeliveryAddress &address, QWidget *parent)>;

// Exposes its widgets as public members and keeps the address data behind m_controller.
// RefreshList only forwards to the controller, so the list shown depends on how the controller
// reacts to that call.
class TDeliveryAddressesManagementForm : public QDialog
{
    Q_OBJECT
public:
    TDeliveryAddressesManagementForm(TTerminalScope scope, TAddressEntry entry, QWidget *parent = nullptr);
    ~TDeliveryAddressesManagementForm() override;

    // edt_Phone_No is separate from edt_Phone below. It alone has a key-up slot
    // (edt_Phone_NoKeyUp), while edt_Phone through edt_Remarks hold the fields of one address.
    QLineEdit *edt_Phone_No = nullptr;
    QTableView *grd_Addresses = nullptr;
    QLineEdit *edt_Phone = nullptr;
    QLineEdit *edt_Name = nullptr;
    QLineEdit *edt_Area = nullptr;
    QLineEdit *edt_Building = nullptr;
    QLineEdit *edt_Floor = nullptr;
    QLineEdit *edt_Flat = nullptr;
    QLineEdit *edt_Remarks = nullptr;
    QPushButton *btn_Add = nullptr;
    QPushButton *btn_Modify = nullptr;
    QPushButton *btn_Close = nullptr;
    TActivityIndicator *ActivityIndicator1 = nullptr;

    TDeliveryAddressesController *controller() const { return m_controller; }
    int currentRow() const;

public Q_SLOTS:
    void RefreshList() { m_controller->RefreshList(); }
    void edt_Phone_NoKeyUp();
    void btn_AddClick();
    void btn_ModifyClick();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void showCurrent();

    TDeliveryAddressesController *m_controller = nullptr;
};

// Follows the management form's pattern: public widgets, a controller behind them, and RefreshList
// and btn_ExportClick as the slots the buttons can reach.
class TDeliveryAddressesFullListForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDeliveryAddressesFullListForm(TTerminalScope scope, QWidget *parent = nullptr);
    ~TDeliveryAddressesFullListForm() override;

    QPushButton *btn_GetData = nullptr;
    QPushButton *btn_Export = nullptr;
    QPushButton *btn_Close = nullptr;
    TActivityIndicator *ActivityIndicator1 = nullptr;
    QTableView *grd_Addresses = nullptr;
    QPlainTextEdit *mem_Remarks = nullptr;
    QLabel *lbl_Count = nullptr;

    // Held by value and public, so code outside the form can set the Excel export hooks directly
    // on an instance.
    TExcelExportHooks ExcelHooks;

    TDeliveryAddressesController *controller() const { return m_controller; }

public Q_SLOTS:
    void RefreshList();
    void btn_ExportClick();

protected:
    // Both forms override done(int), the one path through which accept() and reject() close a
    // QDialog.
    void done(int result) override;

private:
    TDeliveryAddressesController *m_controller = nullptr;
};
