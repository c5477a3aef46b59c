// The outlet settings forms: the default store ("Store Settings") and the orders printing method ("Kitchen Orders").
#pragma once

#include "settings/OutletSettingsControllers.h"

#include <QDialog>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

// The outlet's default store and its inventory account, shared by every terminal of the outlet.
class TOutletStoreSettingsForm : public QDialog
{
    Q_OBJECT
public:
    TOutletStoreSettingsForm(TTerminalScope scope, QWidget *parent = nullptr,
                             TOutletStoreSettingsController::TFetchStores fetchStores = {});

    QComboBox *cb_DefaultStore = nullptr;
    QLineEdit *edt_StoreAccount = nullptr;
    QLabel *lbl_Restart = nullptr;
    QPushButton *btn_Save = nullptr;
    QPushButton *btn_Close = nullptr;

    TOutletStoreSettingsController *controller() const { return m_controller; }

public Q_SLOTS:
    void btn_SaveClick();

private:
    TOutletStoreSettingsController *m_controller = nullptr;
};

// The outlet's orders printing method, read again whenever the form is shown.
class TKitchenOrdersSettingsForm : public QDialog
{
    Q_OBJECT
public:
    explicit TKitchenOrdersSettingsForm(TTerminalScope scope, QWidget *parent = nullptr);

    QListWidget *lst_PrintingOptions = nullptr;
    QLabel *lbl_Restart = nullptr;
    QPushButton *btn_Save = nullptr;
    QPushButton *btn_Close = nullptr;

    TKitchenOrdersSettingsController *controller() const { return m_controller; }
    // Reads the stored method and selects it.
    void Reload();

public Q_SLOTS:
    void btn_SaveClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    TKitchenOrdersSettingsController *m_controller = nullptr;
};
