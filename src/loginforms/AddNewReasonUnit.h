// The add-reason dialog ("Add New Reason"): a new reason for a category's list in the back office.
#pragma once

#include "core/TerminalScope.h"

#include <QDialog>
#include <QPointer>

class QLineEdit;
class QPushButton;
class TAddReasonController;
class TTouchKeyboard;

// A click into the reason field opens the touch keyboard for it. Confirm refuses a blank reason ("Reason
// is Empty!"), otherwise sends it with the field and both buttons disabled; a stored reason closes the
// dialog with Accepted, a refusal is shown and the dialog stays.
class TAddNewReasonForm : public QDialog
{
    Q_OBJECT
public:
    // `keyboard`: the program's on-screen keyboard (null: none).
    TAddNewReasonForm(const TTerminalScope &scope, const QString &Reason_Category, TTouchKeyboard *keyboard,
                      QWidget *parent = nullptr);
    ~TAddNewReasonForm() override;

    QString Reason_Category() const { return m_category; }
    QLineEdit *edt_Reason = nullptr;
    QPushButton *btn_Confirm = nullptr;
    QPushButton *btn_Cancel = nullptr;
    TAddReasonController *controller() const { return m_controller; }

public Q_SLOTS:
    void btn_ConfirmClick();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void showBusy(bool busy);

    QString m_category;
    QPointer<TTouchKeyboard> m_keyboard;
    TAddReasonController *m_controller = nullptr;
    bool m_waitCursor = false;
};
