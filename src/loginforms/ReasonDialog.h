// The reason dialog: what the three reason dialogs and the remote approval share (the reason list, adding a
// reason, confirm and cancel).
#pragma once

#include "core/ControllerPorts.h"
#include "core/TerminalScope.h"

#include <QDialog>
#include <QPointer>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QVBoxLayout;
class TActivityIndicator;
class TTouchKeyboard;
class TBusyWidgets;
class TReasonList;
class TReasonsController;

// Loads the reasons of its category when created (it is created for one use, right before it is shown)
// into the reason list; "Add New Reason" opens the add-reason dialog and, when a reason was stored, loads
// the list again. The confirm button is the subclass's; while the reasons load it is disabled, with
// "Add New Reason". A subclass puts what identifies the manager into side(), adds its guards to busy(),
// and calls the base's done() when it overrides it. Messages go through the dialog factory.
class TReasonDialog : public QDialog
{
    Q_OBJECT
public:
    TReasonDialog(const TTerminalScope &scope, const QString &Reason_Category, const QString &loadError,
                  const QString &objectName, const QString &confirmCaption, const QString &confirmName,
                  QWidget *parent = nullptr);
    ~TReasonDialog() override;

    QString Reason_Category() const { return m_category; }
    // The reason confirmed (empty until then).
    QString ChosenReason;

    TReasonList *ReasonList = nullptr;
    QLineEdit *edt_Search_Reason = nullptr;
    QTableWidget *grid_Reasons = nullptr;
    QPushButton *btn_Add_Reason = nullptr;
    QPushButton *btn_Confirm = nullptr;
    QPushButton *btn_Cancel = nullptr;
    TActivityIndicator *ActivityIndicator1 = nullptr;

    TReasonsController *reasons() const { return m_reasons; }
    // The program's on-screen keyboard, for the add-reason dialog (none until set).
    void setKeyboard(TTouchKeyboard *keyboard);
    // A request of the dialog is running.
    bool isBusy() const;

public Q_SLOTS:
    void LoadReasons();
    void AddNewReason();

protected:
    virtual void btn_ConfirmClick() = 0;
    void done(int result) override;

    // The column beside the reasons, for what identifies the manager.
    QVBoxLayout *side() const { return m_side; }
    TBusyWidgets *busy() const { return m_busy; }
    // Messages to the dialog factory, with the error icon for failures.
    TControllerPorts ports();
    const TTerminalScope &scope() const { return m_scope; }
    // The reason list holds reasons to confirm.
    bool haveReasons() const;
    QString currentReason() const;
    // Applies the shared look; subclasses call it once their widgets are built.
    void applyStyle();

private:
    TTerminalScope m_scope;
    QString m_category;
    TReasonsController *m_reasons = nullptr;
    QPointer<TTouchKeyboard> m_keyboard;
    TBusyWidgets *m_busy = nullptr;
    QVBoxLayout *m_side = nullptr;
};
