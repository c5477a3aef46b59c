// What both staff-card login forms share: the card field, the user it names, the login controller behind them,
// the busy state and Login, Clear and Cancel.
#pragma once

#include "login/LoginController.h"
#include "login/StaffCard.h"
#include "loginforms/UserMessageUnit.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class QLineEdit;
class QPushButton;
class QVBoxLayout;
class TActivityIndicator;
class TBusyWidgets;
class TLoginController;

// The reader types the card's text into edt_Card_Info and ends it with Enter: the controller checks the card by
// the rules of the form's variant and names its user in edt_User_On_Card. Login hands over to the variant (the
// card alone, or the card with a PIN); once the controller has committed the login the form closes with Accepted.
// While a request runs the card field, Login, Clear and whatever the variant adds are disabled; Cancel is not, and
// an answer that arrives after the form was closed changes nothing.
class TCardLoginForm : public QDialog
{
    Q_OBJECT
public:
    ~TCardLoginForm() override;

    QLineEdit *edt_Card_Info = nullptr;
    QLineEdit *edt_User_On_Card = nullptr;
    QPushButton *btn_Reset_Card = nullptr;
    QPushButton *btn_Save = nullptr;
    QPushButton *btn_Cancel = nullptr;
    TActivityIndicator *ActivityIndicator1 = nullptr;

    // A card was read and its user may log in.
    bool AllIsOK() const;
    QString SelectedUserID() const;
    QString SelectedUserName() const;
    bool isBusy() const;
    TLoginController *controller() const { return m_controller; }

public Q_SLOTS:
    void CheckCardInfo();
    virtual void btn_SaveClick() = 0;
    // Forgets the card, its user and the user list, and empties the card fields.
    void ClearCard();

protected:
    // `scope` gives the tenant and `commit` receives the login. The variant builds its widgets and then calls
    // connectController.
    TCardLoginForm(TStaffCardVariant variant, const QString &objectName, TTerminalScope scope,
                   TLoginController::TCommitLogin commit, TShowMessageFunc showMessage, QWidget *parent);

    // The heading, the card field with `cardFieldWidth` and its user go into `fields`; the Clear, Cancel and Login
    // buttons are made for the variant to place.
    void buildCardFields(QVBoxLayout *fields, int cardFieldWidth);
    void makeButtons();
    // Applies the style, makes the controller and follows it; `alsoBusy` are the variant's widgets disabled while a
    // request runs.
    void connectController(const QList<QWidget *> &alsoBusy);

    // What the variant does when the controller refused a card and when it accepted one.
    virtual void cardRefused() = 0;
    virtual void cardAccepted() = 0;

    void showEvent(QShowEvent *event) override;
    void done(int result) override;

    TStaffCardVariant m_variant;
    TShowMessageFunc m_showMessage;
    TTerminalScope m_scope;
    TLoginController::TCommitLogin m_commit;
    TLoginController *m_controller = nullptr;
    TBusyWidgets *m_busy = nullptr;
    bool m_shown = false;
};
