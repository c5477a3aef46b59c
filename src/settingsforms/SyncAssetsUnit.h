// The manual reference download dialog ("Download Assets Form"): connect, download, the timestamped log and the
// progress, over the manual download controller.
#pragma once

#include <QDialog>
#include <QPointer>

class QLabel;
class QProgressBar;
class QPushButton;
class QTextEdit;
class TDataModule1;
class TSyncAssetsController;

// "Connect to Local Server" opens the download's own connection with the "Database Local" settings; then
// "Download Assets" replaces every reference table and logs each one, in green or, for a failure, in red.
// The dialog cannot be closed while a step runs.
class TSyncAssetsForm : public QDialog
{
    Q_OBJECT
public:
    static inline const QString WarningText =
        QStringLiteral("Do not download assets if you have active orders, always make sure that your orders are "
                       "closed before downloading assets");

    // `dataModule` gives the settings and the tenant.
    explicit TSyncAssetsForm(TDataModule1 *dataModule, QWidget *parent = nullptr);
    ~TSyncAssetsForm() override;

    QString SQL_Source_Local;
    QString SQL_Catalog_Local;
    QString SQL_UserName_Local;
    QString SQL_Password_Local; // never shown or logged

    QPushButton *btn_Connect_To_Local = nullptr;
    QPushButton *btn_Download = nullptr;
    QPushButton *btn_Close = nullptr;
    QLabel *lbl_Warning = nullptr;
    QTextEdit *RichEdit1 = nullptr;
    QProgressBar *ProgressBar1 = nullptr;

    TSyncAssetsController *controller() const { return m_controller; }
    // The log as plain text, one entry per line.
    QString LogText() const;

public Q_SLOTS:
    void btn_Connect_To_LocalClick();
    void btn_DownloadClick();
    // Adds one entry: the date and time, " - " and the text; an empty text adds an empty line.
    void Log(bool isError, const QString &text);
    // "Close" and Escape: refused while a step runs.
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildLayout();
    void showBusy(bool busy);

    QPointer<TDataModule1> m_dataModule;
    TSyncAssetsController *m_controller = nullptr;
};
