// The daily manager report screen ("Reports - Daily Manager Report") over its controller.
#pragma once

#include "backoffice/DailyManagerReportController.h"

#include <QDialog>
#include <QPointer>

class QDateEdit;
class QPlainTextEdit;
class QPushButton;
class TActivityIndicator;
class TFetchingDataForm;

// One working day's summary in a read-only memo, with its prints and the notification to the managers. Notify
// waits until the report is complete, credit lines included.
class TReports_DailyManagerReportForm : public QDialog
{
    Q_OBJECT
public:
    explicit TReports_DailyManagerReportForm(const TTerminalScope &scope, TDailyManagerReportOptions options = {},
                                             QWidget *parent = nullptr);
    ~TReports_DailyManagerReportForm() override;

    QDateEdit *dtp_The_Day = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    QPushButton *btn_Generate = nullptr;
    QPushButton *btn_Print_A4 = nullptr;
    QPushButton *btn_Print_Narrow = nullptr;
    QPushButton *btn_Notify = nullptr;
    QPushButton *btn_Close = nullptr;
    TActivityIndicator *ActivityIndicator1 = nullptr;

    TDailyManagerReportController *controller() const { return m_controller; }

public Q_SLOTS:
    void FormShow();
    void btn_GenerateClick();
    void btn_Print_A4Click();
    void btn_Print_NarrowClick();
    void btn_NotifyClick();
    void ShowSandGlass();
    void HideSandGlass();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildLayout();
    void refresh();

    TTerminalScope m_scope;
    TDailyManagerReportController *m_controller = nullptr;
    QPointer<TFetchingDataForm> m_waitBox;
    bool m_shown = false;
};
