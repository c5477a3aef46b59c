// The day-close dialog.
#pragma once

#include "backoffice/CloseDayService.h"

#include <QDialog>
#include <QMessageBox>
#include <functional>

class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;

// The day close: a supervisor checks that the working day can be closed, uploads its orders, has the back
// office post the day's vouchers and manager report, and advances the working date. Created, shown
// modally and freed by the main window (execDayClose).
class TUploadOrdersRestForm : public QDialog
{
    Q_OBJECT
public:
    // On the scope's connection, tenant, user and working date.
    TUploadOrdersRestForm(const TCloseDayScope &scope, const TCloseDayOptions &options, QWidget *parent = nullptr);

    // What the main window's "Close Working Day" button opens once the role and the connectivity checks
    // passed: creates the dialog, shows it modally and frees it. Returns the dialog's result.
    static int execDayClose(const TCloseDayScope &scope, QWidget *parent);

    TCloseDayService *service() const { return m_service; }
    bool isRunning() const { return m_running; }

    // How the dialog tells the user something (a message box unless replaced, as tests do).
    using TMessageProc = std::function<void(QMessageBox::Icon icon, const QString &text, const QString &details)>;
    void setMessageProc(TMessageProc proc) { m_message = std::move(proc); }
    // How the dialog asks about an end-of-day step whose outcome is not known (a question box with "Send Again",
    // "It Is There" and "Not Now" unless replaced, as tests do; options that bring their own keep theirs).
    using TQuestionProc = std::function<TUncertainStepAnswer(const TUncertainStep &step)>;
    void setQuestionProc(TQuestionProc proc) { m_question = std::move(proc); }

    QLabel *lblWorkingDate = nullptr;
    QLabel *lblTotal = nullptr;
    QLabel *lblProcessed = nullptr;
    QLabel *lblRemaining = nullptr;
    QLabel *lblSuccess = nullptr;
    QLabel *lblSkipped = nullptr;
    QLabel *lblFailed = nullptr;
    QProgressBar *pbOrders = nullptr;
    QProgressBar *pbEOD = nullptr;
    QPushButton *btnPrepare = nullptr;
    QPushButton *btnUpload = nullptr;
    QPushButton *btnClose = nullptr;
    QTextEdit *reLog = nullptr;

    // One log line: "hh:mm:ss - text" in green, or red for an error; an empty text is an empty line.
    // Window events run before it returns, so the dialog keeps drawing during the close.
    void LogLine(const QString &Text, bool IsError = false);
    void ResetCounters();
    void UpdateCounterLabels();

public Q_SLOTS:
    void btnPrepareClick();
    void btnUploadClick();
    void btnCloseClick();
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void FormCreate();
    void buildLayout();
    void showWorkingDate(const QDateTime &day);
    void tell(QMessageBox::Icon icon, const QString &text, const QString &details = QString());
    TUncertainStepAnswer ask(const TUncertainStep &step);
    static TCloseDayOptions withQuestion(TCloseDayOptions options, TUploadOrdersRestForm *form);

    TCloseDayService *m_service = nullptr;
    TMessageProc m_message;
    TQuestionProc m_question;
    bool m_running = false;
};
