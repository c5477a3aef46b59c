// The approval hub ("Approval Hub"): how a manager approves an action the user may not do alone.
#pragma once

#include "core/TerminalScope.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QPushButton;
class TTickSource;
class TTouchKeyboard;

// "Choose Approval Method": "Manager Card", "Manager Password" and "Manager Mobile" each run their dialog
// for Needed_Role and Reason_Category; the first to be approved closes the hub with Accepted, its manager
// in AuthorizedUser and its reason in ChosenReason. A dialog cancelled returns here, so another method can
// be tried; "Cancel" closes the hub with Rejected.
class TApprovalHubForm : public QDialog
{
    Q_OBJECT
public:
    // `ticks` is handed to the remote approval (null: a one-second timer), `keyboard` (the program's on-screen
    // keyboard, null: none) to the reason dialogs.
    TApprovalHubForm(const TTerminalScope &scope, const QString &Needed_Role, const QString &Reason_Category,
                     QWidget *parent = nullptr, TTickSource *ticks = nullptr, TTouchKeyboard *keyboard = nullptr);

    QString Needed_Role() const { return m_role; }
    QString Reason_Category() const { return m_category; }
    QString AuthorizedUser;
    QString AuthorizedUserId;
    QString ChosenReason;

    QPushButton *btn_Manager_Card = nullptr;
    QPushButton *btn_Manager_Password = nullptr;
    QPushButton *btn_Manager_Mobile = nullptr;
    QPushButton *btn_Cancel = nullptr;

public Q_SLOTS:
    void btn_Manager_CardClick();
    void btn_Manager_PasswordClick();
    void btn_Manager_MobileClick();

private:
    TTerminalScope m_scope;
    QString m_role;
    QString m_category;
    TTickSource *m_ticks = nullptr;
    QPointer<TTouchKeyboard> m_keyboard;
};
