// The order kind and delivery dialogs: kind of a new order, takeaway guest, delivery address, new address,
// delivery company and driver.
#pragma once

#include "api/DeliveryAddressesService.h"
#include "core/Money.h"
#include "core/TerminalScope.h"
#include "screens/OrderKindDialogsController.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;
class TBusyWidgets;
class TTouchCalcEdit;
class TTouchKeyboard;

// "Choose Order Kind": four kinds of a new order.
class TChooseOrderKindForm : public QDialog
{
    Q_OBJECT
public:
    explicit TChooseOrderKindForm(QWidget *parent = nullptr);
    // Entry point for the orders screen: true with a TOrderKind after a choice.
    static bool Execute(int &ChosenOrder_Kind, QWidget *parent = nullptr);

    int ChosenOrder_Kind = 0;
    QPushButton *btn_DineIn = nullptr;
    QPushButton *btn_Takeaway = nullptr;
    QPushButton *btn_DirectDelivery = nullptr;
    QPushButton *btn_MobileApp = nullptr;
    QPushButton *btn_Cancel = nullptr;
};

// "Takeaway Remarks": the guest's name and mobile; Enter anywhere confirms.
class TTakeawayRemarksForm : public QDialog
{
    Q_OBJECT
public:
    explicit TTakeawayRemarksForm(QWidget *parent = nullptr);
    // Entry point for the orders screen: the name preset to "Guest"; true with both texts trimmed.
    static bool Execute(QString &Customer_Name, QString &Mobile_Number, QWidget *parent = nullptr);

    QLineEdit *edt_Customer_Name = nullptr;
    QLineEdit *edt_Mobile_Number = nullptr;
    QPushButton *btn_Confirm = nullptr;
    QPushButton *btn_Cancel = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
};

// "Address Detail Form": a new delivery address; the phone is required.
class TAddressDetForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAddressDetForm(QWidget *parent = nullptr);
    // The address as entered (no id, no city or street).
    TDeliveryAddress Address() const;
    void SetAddress(const TDeliveryAddress &address);

    QLineEdit *edt_Phone = nullptr;
    QLineEdit *edt_Customer_Name = nullptr;
    QLineEdit *edt_Area = nullptr;
    QLineEdit *edt_Building = nullptr;
    QLineEdit *edt_Floor = nullptr;
    QLineEdit *edt_Flat = nullptr;
    QPlainTextEdit *edt_Remarks = nullptr;
    QPushButton *btn_Save = nullptr;
    QPushButton *btn_Cancel = nullptr;
};

// What the address choice hands back.
struct TChosenDeliveryAddress {
    qint64 SelectedAddress = 0;
    QString Customer_Name;
    QString Customer_Phone;
    TMoney Delivery_Charges;
};

// "Choose Address Form": a direct-delivery guest's address found by phone, and the delivery charge.
class TChooseDeliveryAddressForm : public QDialog
{
    Q_OBJECT
public:
    TChooseDeliveryAddressForm(const TTerminalScope &scope, const QString &currencySymbol, QWidget *parent = nullptr);
    ~TChooseDeliveryAddressForm() override;

    // Entry point for the orders screen: the charge preset to `defaultCharge` (10). True with the address after
    // "Confirm".
    static bool Execute(const TTerminalScope &scope, const QString &currencySymbol, TMoney defaultCharge,
                        TChosenDeliveryAddress &result, QWidget *parent = nullptr);

    TChooseDeliveryAddressController *controller() const { return m_controller; }
    int currentRow() const;
    void done(int result) override;

    qint64 SelectedAddress = 0;
    QString Customer_Name;
    QString Customer_Phone;

    QLineEdit *edt_Phone = nullptr;
    QPushButton *btn_Search = nullptr;
    QPushButton *btn_New = nullptr;
    QPushButton *btn_History = nullptr;
    // Says what to type when Search is pressed without a phone; hidden otherwise.
    QLabel *lbl_Hint = nullptr;
    QTableView *grd_Addresses = nullptr;
    QLabel *lbl_Details = nullptr;
    QLabel *ActivityIndicator = nullptr;
    TTouchCalcEdit *edt_Delivery_Charges = nullptr;
    QPushButton *btn_Confirm = nullptr;
    QPushButton *btn_Cancel = nullptr;

private:
    void showDetails();

    TChooseDeliveryAddressController *m_controller = nullptr;
    TBusyWidgets *m_busy = nullptr;
};

// What the delivery-company dialog hands back; the texts as entered (the reference trimmed).
struct TChosenDeliveryCompany {
    qint64 Company_ID = 0;
    QString Company_Name;
    QString Order_Number;
    QString Customer_Name;
    QString Customer_Mobile;
};

// "Choose Delivery Company": the company, its order reference and its customer.
class TChooseDeliveryCompanyForm : public QDialog
{
    Q_OBJECT
public:
    explicit TChooseDeliveryCompanyForm(const TTerminalScope &scope, QWidget *parent = nullptr);
    // Entry point for the orders screen (a new delivery-company order or a change of company).
    static bool Execute(const TTerminalScope &scope, TChosenDeliveryCompany &result, QWidget *parent = nullptr);

    TChosenDeliveryCompany Choice() const;

    QComboBox *cb_Companies = nullptr;
    QLineEdit *edt_Order_Number = nullptr;
    QLineEdit *edt_DC_Customer_Name = nullptr;
    QLineEdit *edt_DC_Customer_Mobile = nullptr;
    QPushButton *btn_Confirm = nullptr;
    QPushButton *btn_Cancel = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void confirm();
    TTouchKeyboard *m_keyboard = nullptr;
};

// "Driver Order Assignment": the driver of a direct-delivery order.
class TDriverOrderAssignmentForm : public QDialog
{
    Q_OBJECT
public:
    explicit TDriverOrderAssignmentForm(const TTerminalScope &scope, QWidget *parent = nullptr);
    // Entry point for the orders screen: true with the driver's id and name after "Confirm". The engine's
    // AssignDriver takes the name.
    static bool Execute(const TTerminalScope &scope, qint64 &Selected_Driver_ID, QString &Selected_Driver_Name,
                        QWidget *parent = nullptr);

    TDriverListController *controller() const { return m_controller; }
    void done(int result) override;

    qint64 Selected_Driver_ID = 0;
    QString Selected_Driver_Name;
    QComboBox *cb_Drivers = nullptr;
    QPushButton *btn_Confirm = nullptr;
    QPushButton *btn_Cancel = nullptr;

private:
    TDriverListController *m_controller = nullptr;
};
