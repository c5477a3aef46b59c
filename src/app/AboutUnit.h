// The about dialog.
#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

// The about box of the main window's "About" menu item; created, shown modally and freed by its caller.
class TAboutForm : public QDialog
{
    Q_OBJECT
public:
    explicit TAboutForm(QWidget *parent = nullptr);

    static QString GetAppVersionStr();

    QLabel *lbl_ProductName;
    QLabel *Label2;
    QLabel *Label1;
    QLabel *lbl_Version;
    QLabel *lbl_LastUpdated;
    QLabel *lbl_CopyRight;
    QLabel *ProgramIcon;
    QPlainTextEdit *Memo1;
    QPushButton *btn_Close;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void fillLabels();
};
