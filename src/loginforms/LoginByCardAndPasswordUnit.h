// The login by staff card and PIN ("Login", login method "Card with Password"): the form over the login controller.
#pragma once

#include "loginforms/UserMessageUnit.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class QLineEdit;
class QPushButton;
class TActivityIndicator;
class TBusyWidgets;
class TDataModule1;
class TLoginController;

// The reader types the card's text into edt_Card_Info and ends it with Enter: the card is checked and its
// user looked up and named. The PIN comes from the keypad; Login checks it with the back office, loads the
// user's roles and only when both have succeeded writes the user, the name and the roles into the data
// module, in one step, and closes with Accepted. While a request runs the card field, the keypad, Clear,
// Reset and Login are disabled, so a double press never sends the PIN twice; Cancel stays, and an answer
// that arrives after the form was closed changes nothing.
class TLoginByCardAndPasswordForm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int PinLength = 4;

    // `dataModule` receives the login.
    explicit TLoginByCardAndPasswordForm(TDataModule1 *dataModule, TShowMessageFunc showMessage = {},
                                         QWidget *parent = nullptr);
    ~TLoginByCardAndPasswordForm() override;

    QLineEdit *edt_Card_Info = nullptr;
    QLineEdit *edt_User_On_Card = nullptr;
    QPushButton *btn_Reset_Card = nullptr;
    QLineEdit *edt_Password = nullptr;
    QList<QPushButton *> btn_Digits; // index = the digit
    QPushButton *btn_Reset = nullptr;
    QPushButton *btn_Save = nullptr;
    QPushButton *btn_Cancel = nullptr;
    TActivityIndicator *ActivityIndicator1 = nullptr;

    // A card was read and its user may log in.
    bool AllisOK() const;
    QString SelectedUserID() const;
    QString SelectedUserName() const;
    bool isBusy() const;
    TLoginController *controller() const { return m_controller; }

public Q_SLOTS:
    void CheckCardInfo();
    void btn_SaveClick();
    // Forgets the card, its user and the user list, and empties the card fields.
    void ClearCard();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void buildLayout();
    void appendDigit(QChar digit);

    QPointer<TDataModule1> m_dataModule;
    TShowMessageFunc m_showMessage;
    TLoginController *m_controller = nullptr;
    TBusyWidgets *m_busy = nullptr;
    bool m_shown = false;
};
