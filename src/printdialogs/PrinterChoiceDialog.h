// The print dialog: which of the station's printers, and how many copies; made for a finger.
#pragma once

#include "printdialogs/CupsQueues.h"

#include <QDialog>
#include <QList>

class QLabel;
class QListWidget;
class QPushButton;

// What the user chose.
struct TPrintChoice {
    QString Printer;
    int Copies = 1;
};

// What the dialog offers.
struct TPrintDialogRequest {
    QString DocumentName;
    QList<TCupsQueue> Queues; // the installed queues with their state
    QString StartPrinter;     // chosen when the dialog opens
    int Copies = 1;
    bool SheetPages = false; // the document's pages are A4 sheets
    QString Note;            // why the dialog opened by itself, shown above the printers
};

// The printers as big rows (name, paper, state), copies with "-" and "+", "Print" and "Cancel". Nothing is printed
// here: the caller prints on the choice once the dialog is accepted.
class TPrinterChoiceDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TPrinterChoiceDialog(const TPrintDialogRequest &request, QWidget *parent = nullptr);

    TPrintChoice choice() const;
    // Chooses a printer by its queue name (a test's finger does the same on the list).
    void choosePrinter(const QString &name);

    // One row's second line: "80 mm roll · Ready", "A4 · Paused", "Stopped: out of paper".
    static QString describe(const TCupsQueue &queue);

private:
    void setCopies(int copies);
    void updateControls();

    QListWidget *m_printers = nullptr;
    QLabel *m_copies = nullptr;
    QPushButton *m_less = nullptr;
    QPushButton *m_more = nullptr;
    QPushButton *m_print = nullptr;
    int m_copyCount = 1;
};
