// The PIN change dialog ("Change Password Form"): two PIN fields, a keypad that follows the focused field, over the
// PIN change controller.
#pragma once

#include "core/TerminalScope.h"
#include "loginforms/UserMessageUnit.h"

#include <QDialog>
#include <QLineEdit>
#include <QList>
#include <QPointer>

class QLabel;
class QLineEdit;
class QPushButton;
class TActivityIndicator;
class TChangePasswordController;

// The logged-in user types the new PIN twice, by keyboard or keypad; "Confirm" checks and sends it and the
// dialog closes with Accepted once the back office took it. The keypad and both "<" buttons act on the
// field that last had the focus (FocusedEditControl), which is painted yellow while it has it. "Cancel"
// stays available while the request runs; an answer that comes after the dialog closed is dropped.
class TChangePasswordForm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int PinLength = 4;

    // `scope` gives the user and the tenant.
    explicit TChangePasswordForm(TTerminalScope scope, TShowMessageFunc showMessage = {}, QWidget *parent = nullptr);
    ~TChangePasswordForm() override;

    QLabel *lbl_Password1 = nullptr;
    QLabel *lbl_Password2 = nullptr;
    QLineEdit *edt_Password1 = nullptr;
    QLineEdit *edt_Password2 = nullptr;
    QPushButton *btn_Back1 = nullptr; // "<" beside the first field
    QPushButton *btn_Back2 = nullptr; // "<" beside the second field
    QList<QPushButton *> btn_Digits;  // index = the digit
    QPushButton *btn_Reset = nullptr;
    QPushButton *btn_Cancel = nullptr;
    QPushButton *btn_Save = nullptr; // "Confirm"
    TActivityIndicator *ActivityIndicator1 = nullptr;

    // The PIN field that last received the focus.
    QLineEdit *FocusedEditControl() const { return m_focused; }
    bool isBusy() const;
    TChangePasswordController *controller() const { return m_controller; }

public Q_SLOTS:
    void btn_SaveClick();
    void btn_ResetClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void done(int result) override;

private:
    void buildLayout();
    void showBusy(bool busy);
    void appendDigit(QChar digit);
    void backspace();
    void focusField(QLineEdit *field);

    TShowMessageFunc m_showMessage;
    TChangePasswordController *m_controller = nullptr;
    QPointer<QLineEdit> m_focused;
};
