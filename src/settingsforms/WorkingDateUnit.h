// The working-date dialog ("Working Date Form"): the outlet's working date and last closing date, over the working-date
// controller.
#pragma once

#include "core/ControllerPorts.h"
#include "core/NotificationText.h"
#include "core/TerminalScope.h"

#include <QDialog>
#include <QPointer>

class QDateEdit;
class QLabel;
class QPushButton;
class TWorkingDateController;

// Shows the stored working date (the earliest it may be set to) and the last closing date (the latest it may
// be set to); "Confirm" writes them and closes with Accepted, "Cancel" closes without a change. Messages go
// through the dialog factory; the notification's answer comes after the dialog has closed, over its parent.
class TWorkingDateForm : public QDialog
{
    Q_OBJECT
public:
    // Sends the manager notification of the change; its answer may come after the dialog has closed.
    using TNotify = decltype(TControllerPorts::notify);

    // `scope` gives the connection, the tenant and the user; `notify` sends the notification.
    TWorkingDateForm(TTerminalScope scope, TNotify notify, QWidget *parent = nullptr, TNotificationClock clock = {});
    ~TWorkingDateForm() override;

    QLabel *lbl_Working_Date = nullptr;
    QLabel *lbl_Close_Date = nullptr;
    QDateEdit *dtp_Working_Date = nullptr;
    QDateEdit *dtp_Close_Date = nullptr;
    QPushButton *btn_Save = nullptr; // "Confirm"
    QPushButton *btn_Cancel = nullptr;

    TWorkingDateController *controller() const { return m_controller; }

public Q_SLOTS:
    // Reads the outlet's row into the pickers and bounds them.
    void FormActivate();
    void btn_SaveClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildLayout();

    TWorkingDateController *m_controller = nullptr;
};
