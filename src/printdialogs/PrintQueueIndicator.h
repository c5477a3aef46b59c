// The papers on their way to the printer or not printed, as a touch-sized button and the list it opens.
#pragma once

#include "reporting/PaperStatus.h"

#include <QDialog>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

class QLabel;
class QListWidget;
class TPrintSpooler;

// Shows while papers were not printed ("Not printed: 2", red), wait in their printer's queue ("Waiting to print: 1")
// or take a while to go ("Printing: 1", once they have taken more than a moment); hidden otherwise, so that a quick
// print never blinks. A tap opens the list (TPrintQueueDialog). At least 48 pixels high, a finger's target.
class TPrintQueueIndicator : public QPushButton
{
    Q_OBJECT
public:
    explicit TPrintQueueIndicator(TPrintSpooler *spooler, QWidget *parent = nullptr);
    // Shows the papers of `spooler` from now on (null: none).
    void setSpooler(TPrintSpooler *spooler);

    // The caption for these papers; empty when there is nothing to show.
    static QString caption(const QList<TPaperStatus> &papers, bool showBusy);
    // Opens the list (the tap does).
    void openList();

    static constexpr int BusyShownAfterMs = 1000;

private:
    void refresh();

    QPointer<TPrintSpooler> m_spooler;
    QTimer m_busyTimer;
    bool m_busyLong = false;
};

// The list of the papers not printed yet, one row each (what, where, since when, where it stands and why), with
// "Print Again" for one that failed (or was kept from before a restart), "Give Up" for one the cashier no longer
// wants (after a question), and "Close".
class TPrintQueueDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TPrintQueueDialog(TPrintSpooler &spooler, QWidget *parent = nullptr);

    // One row's text.
    static QString describe(const TPaperStatus &paper);
    static QString stateText(TPaperState state);

    QListWidget *lst_Papers = nullptr;
    QPushButton *btn_PrintAgain = nullptr;
    QPushButton *btn_GiveUp = nullptr;
    QPushButton *btn_Close = nullptr;

    // The question before a paper is given up.
    static QString giveUpQuestion(const TPaperStatus &paper);

private:
    void reload();
    void updateButtons();
    qint64 currentId() const;
    void printAgain();
    void giveUp();

    QPointer<TPrintSpooler> m_spooler;
    QLabel *m_empty = nullptr;
};
