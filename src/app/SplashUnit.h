// The splash screen shown while the terminal connects.
#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

// The window shown while the terminal connects and reads its settings. It is not modal: start-up keeps
// working behind it and moves its progress bar along.
class TSplashForm : public QDialog
{
    Q_OBJECT
public:
    explicit TSplashForm(QWidget *parent = nullptr);

    static QString GetAppVersionStr();

    // Shows the splash and waits until the window system has put it on the screen, so that later repaints
    // appear at once. It runs the events already queued, so call it only when nothing half-built can receive
    // them: at the first show, and again right after a modal dialog (which ran them already).
    void showNow();
    // Moves the bar and repaints at once: the event loop does not run yet while start-up works.
    void setProgress(int value);
    int progress() const;

    QLabel *lbl_ProductName;
    QLabel *Label2;
    QLabel *Label1;
    QLabel *lbl_Version;
    QLabel *lbl_LastUpdated;
    QLabel *lbl_CopyRight;
    QLabel *Image1;
    QProgressBar *ProgressBar1;

protected:
    void showEvent(QShowEvent *event) override;
};
