// The pulse screen: Generate takes the working day's snapshot and shows its JSON, Notify posts it.
#pragma once

#include "backoffice/PulseController.h"

#include <QDialog>

class QDateEdit;
class QPlainTextEdit;
class QPushButton;

class TPulseForm : public QDialog
{
    Q_OBJECT
public:
    TPulseForm(const TTerminalScope &scope, TPulseOptions options = {}, QWidget *parent = nullptr);

    QDateEdit *dtp_The_Day = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *btn_Generate = nullptr;
    QPushButton *btn_Notify = nullptr;
    QPushButton *btn_Close = nullptr;

    TPulseController *controller() const { return m_controller; }

public Q_SLOTS:
    void FormCreate();
    void btn_GenerateClick();
    void btn_NotifyClick();

protected:
    void done(int result) override;

private:
    TPulseController *m_controller = nullptr;
    TTerminalScope m_scope;
};
