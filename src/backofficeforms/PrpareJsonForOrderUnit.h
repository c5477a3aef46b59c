// The developer preview of an order's snapshot.
#pragma once

#include "core/TerminalScope.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// Developer preview of an order's snapshot as the day close uploads it, for the order whose id is
// typed in, under the tenant of this station and on its connection (the scope's).
class TPrpareJsonForOrderForm : public QDialog
{
    Q_OBJECT
public:
    explicit TPrpareJsonForOrderForm(TTerminalScope scope, QWidget *parent = nullptr);

    QLabel *Label1 = nullptr;
    QLineEdit *edt_Master_ID = nullptr;
    QPushButton *btn_Generate = nullptr;
    QPlainTextEdit *Memo1 = nullptr;

public Q_SLOTS:
    void btn_GenerateClick();

private:
    void showError(const QString &text);

    TTerminalScope m_scope;
};
