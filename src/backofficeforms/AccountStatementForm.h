// The statement-of-account window: what the cash management screen and a credit customer's statement share.
#pragma once

#include "backoffice/AccountStatementController.h"
#include "controls/ExcelExportUnit.h"

#include <QDialog>

class QDateEdit;
class QLabel;
class QPushButton;
class QTableView;
class TActivityIndicator;
class TRecordsetTableModel;

// The two dates (the working date at first), the button that loads the statement (disabled while it loads) with the
// activity indicator, the account's heading, the statement's grid, and the commands of each screen below it. A
// closed window acts on no late answer.
class TAccountStatementForm : public QDialog
{
    Q_OBJECT
public:
    ~TAccountStatementForm() override;

    QDateEdit *dtp_Start_Date = nullptr;
    QDateEdit *dtp_End_Date = nullptr;
    TActivityIndicator *ActivityIndicator1 = nullptr;
    QLabel *lbl_Account = nullptr;
    QTableView *grd_SOA = nullptr;

    // The Excel export's dialogs; tests replace them.
    TExcelExportHooks ExcelHooks;

    TRecordsetTableModel *SoaMemTable() const { return m_model; }

public Q_SLOTS:
    void RefreshSOA();

protected:
    TAccountStatementForm(const QString &name, const QString &caption, QWidget *parent);
    // Lays the window out around `statement`: `load` beside the dates, `left` and `right` the bottom row's commands
    // on either side. `readers` (among them) print or export the rows shown: they wait, like `load`, while a load
    // that replaces those rows runs.
    void build(TAccountStatementController *statement, QPushButton *load, const QList<QPushButton *> &left,
               const QList<QPushButton *> &right, const QList<QPushButton *> &readers);
    QPushButton *button(const QString &caption, const QString &name, bool primary = false);
    // The statement to an Excel file named `exportName`, or `nothingText` without rows.
    void exportStatement(const QString &exportName, const QString &nothingText);
    // Hands the controller what the opener set on the window; called before the statement is used.
    virtual void syncAccount() {}
    void showEvent(QShowEvent *event) override;
    void done(int result) override;

private:
    TAccountStatementController *m_statement = nullptr;
    TRecordsetTableModel *m_model = nullptr;
};
