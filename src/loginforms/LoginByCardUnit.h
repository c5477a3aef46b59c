// The login by staff card only ("Login", login method "Card Only"): the form over the login controller.
#pragma once

#include "loginforms/UserMessageUnit.h"

#include <QDialog>
#include <QPointer>

class QLineEdit;
class QPushButton;
class TActivityIndicator;
class TBusyWidgets;
class TDataModule1;
class TLoginController;

// The reader types the card's text into edt_Card_Info and ends it with Enter: the card is checked, its
// user looked up in the restaurant's users and the user's roles loaded; Login then writes the user, the
// name and the roles into the data module in one step and closes with Accepted. While a request runs the
// card field, Login and Clear are disabled; Cancel is not, and an answer that arrives after the form was
// closed changes nothing.
class TLoginByCardForm : public QDialog
{
    Q_OBJECT
public:
    // `dataModule` receives the login.
    explicit TLoginByCardForm(TDataModule1 *dataModule, TShowMessageFunc showMessage = {}, QWidget *parent = nullptr);
    ~TLoginByCardForm() override;

    QLineEdit *edt_Card_Info = nullptr;
    QLineEdit *edt_User_On_Card = nullptr;
    QPushButton *btn_Save = nullptr;
    QPushButton *btn_Reset_Card = nullptr;
    QPushButton *btn_Cancel = nullptr;
    TActivityIndicator *ActivityIndicator1 = nullptr;

    // A card was read, its user found and the user's roles loaded.
    bool FAllIsOK() const;
    QString FSelectedUserID() const;
    QString FSelectedUserName() const;
    bool isBusy() const;
    TLoginController *controller() const { return m_controller; }

public Q_SLOTS:
    void CheckCardInfo();
    void btn_SaveClick();
    // Forgets the card and empties both fields.
    void ClearCard();

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    void buildLayout();

    QPointer<TDataModule1> m_dataModule;
    TShowMessageFunc m_showMessage;
    TLoginController *m_controller = nullptr;
    TBusyWidgets *m_busy = nullptr;
    bool m_shown = false;
};
