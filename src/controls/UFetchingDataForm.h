// The wait box shown while data is fetched, and the turning activity indicator.
#pragma once

#include "core/MainThreadWait.h"

#include <QDialog>

class QFrame;
class QLabel;
class QTimer;

// The small spinning indicator of the wait box.
class TActivityIndicator : public QWidget
{
    Q_OBJECT
public:
    static constexpr int IndicatorSize = 24;
    explicit TActivityIndicator(QWidget *parent = nullptr);

    bool Animate() const;
    void SetAnimate(bool value);
    int Frame() const { return FFrame; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QTimer *FTimer = nullptr;
    int FFrame = 0;
};

// The wait box screens show while they load: "Please Wait..." over a message. Create it, optionally set
// the caption and lbl_Message, call ShowAndPaint, do the work, then hide (or delete) it.
class TFetchingDataForm : public QDialog
{
    Q_OBJECT
public:
    explicit TFetchingDataForm(QWidget *parent = nullptr);

    QLabel *lbl_Message = nullptr;
    QLabel *lbl_PleaseWait = nullptr;
    TActivityIndicator *ActivityIndicator1 = nullptr;

    // Shows the box without a modal loop, centred on the main window, and paints it at once. Only
    // paint and timer events are let through here, so a tap cannot start a second load meanwhile.
    void ShowAndPaint();

    // The busy form of the main thread's long waits (TMainThreadWait::setPresenter): this box over the active
    // window, unless a screen already shows its own.
    static TMainThreadWait::TPresenter WaitPresenter();

private:
    void CentreOnMainWindow();

    QFrame *FOuterPanel = nullptr;
    QFrame *FInnerPanel = nullptr;
};
