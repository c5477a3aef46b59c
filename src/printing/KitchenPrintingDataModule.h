// The kitchen printing module: the chits of kitchen sends and voids, printed from what the order engine captured.
#pragma once

#include "orders/OrderOperationRecords.h"
#include "printing/KitchenChitJournal.h"
#include "printing/PrintingScope.h"
#include "reporting/ReceiptTypes.h"
#include "reporting/ReportOutputService.h"
#include "reporting/ReportRenderer.h"

#include <QObject>
#include <QSet>
#include <QString>

// Prints on the station's own printer the kitchen chit of a kitchen send (Reports/en/rep_KitchenOrder.fr3) and the
// void chit of a void of lines the kitchen had seen (Reports/mix/rep_KitchenVoid.fr3), right after the engine
// committed the change. It prints only from the records the engine captured inside that transaction and never
// reads or writes the order tables, so a chit printed again shows exactly what was sent.
//
// The prepared chit goes to the scope's print spooler and the call returns; the chit's record, which the engine
// wrote with the send or void, is marked once the print system has taken its job (TKitchenChitJournal). A chit
// that fails or waits is told to the cashier by the spooler's outcome, with Retry that prints the same chit. A
// chit a stopped terminal never printed is held for the cashier at the next start (HoldKeptChits).
//
// Answers with a TReceiptResult and never throws; main thread only, one chit at a time. A failed chit never
// undoes the stored change.
class TKitchenPrintingDataModule : public QObject
{
    Q_OBJECT
public:
    explicit TKitchenPrintingDataModule(TPrintingScopeProvider scope, QObject *parent = nullptr);
    ~TKitchenPrintingDataModule() override;

    // "OK" once the chit is on its way (or none is due); "Invalid" or "Error" when it could not be made.
    TReceiptResult PrintKitchenOrder(const TOrderKitchenSendInfo &Info);
    TReceiptResult PrintKitchenVoid(const TOrderVoidInfo &Info);

    // The chits of this station that never reached its printer and were not given up (its terminal stopped
    // first), each held in the spooler's list as not printed, printed only when the cashier says so (or given
    // up). Chits this run has printed are left alone. The lines that name them for the cashier; `error` when the
    // database could not be read (nothing is held then).
    QStringList HoldKeptChits(QList<qint64> *papers = nullptr, QString *error = nullptr);
    // The question at a start that held kept chits: their lines, "Print them now?".
    static QString KeptChitsQuestion(const QStringList &lines);

    // Where a template is: the template folder and `relativePath` ("en/rep_KitchenOrder.fr3").
    virtual QString GetTemplatePath(const QString &relativePath) const;

    const TReportRenderer &rep_KitchenOrder() const { return m_kitchenReport; }
    const TReportRenderer &rep_KitchenVoid() const { return m_voidReport; }
    const TPrintingScope &scope() const { return m_scope; }
    TKitchenChitJournal &journal() { return m_journal; }

    static inline const QString KitchenOrderTemplate = QStringLiteral("en/rep_KitchenOrder.fr3");
    static inline const QString KitchenVoidTemplate = QStringLiteral("mix/rep_KitchenVoid.fr3");

    // What the cashier is told of a chit that failed (then the reason; Retry prints the same chit), of one that
    // cannot be made at all, and of one the printer's queue keeps without printing it yet (no Retry: printing it
    // again would bring the kitchen two).
    static inline const QString KitchenFailedText = QStringLiteral(
        "The kitchen send was saved, but local printing failed. Do not send the order again; press Retry to print "
        "the same chit again.");
    static inline const QString KitchenRefusedText = QStringLiteral(
        "The kitchen send was saved, but local printing failed. Do not send the order again; arrange a kitchen "
        "reprint.");
    static inline const QString VoidFailedText = QStringLiteral(
        "The void was saved, but kitchen printing failed. Do not void the items again; press Retry to print the same "
        "chit again.");
    static inline const QString VoidRefusedText =
        QStringLiteral("The void was saved, but kitchen printing failed. Do not void the items again.");
    static inline const QString KitchenWaitingText =
        QStringLiteral("The kitchen send was saved, but its chit has not printed yet. Do not send the order again.");
    static inline const QString VoidWaitingText =
        QStringLiteral("The void was saved, but its chit has not printed yet. Do not void the items again.");
    // The reason of a chit that did not print, as the chit's own failure is worded.
    static inline const QString DispatchFailedText =
        QStringLiteral("Local kitchen/void chit printing failed: Kitchen/void printer dispatch did not complete. ");
    // Why a chit is in the list without having been sent in this run.
    static inline const QString KeptReasonText =
        QStringLiteral("The terminal stopped before this chit reached the printer.");

protected:
    // The routine both chits run; each passes an empty record of the other kind. `hold`: listed for the cashier,
    // not sent.
    TReceiptResult PrintKitchenChit(bool Void, const TOrderKitchenSendInfo &SendInfo, const TOrderVoidInfo &VoidInfo,
                                    bool hold = false, qint64 *paperId = nullptr);

private:
    void printVoid(const TOrderVoidInfo &info, TReceiptResult &result);
    void printKitchenOrder(const TOrderKitchenSendInfo &info, TReceiptResult &result);
    void loadTemplate(TReportRenderer &report, const QString &relativePath);
    void guardTransaction() const;
    void output(TReportRenderer &report, const QDateTime &chitTime, const QString &chitId, const QString &caption,
                bool isVoid, TReceiptResult &result);

    TPrintingScopeProvider m_scopeProvider;
    TPrintingScope m_scope;
    TKitchenChitJournal m_journal;
    TReportRenderer m_kitchenReport;
    TReportRenderer m_voidReport;
    bool m_busy = false;
    bool m_hold = false;
    qint64 m_paperId = 0;
    // The chits handed to the spooler in this run (they are not kept from a stop).
    QSet<QString> m_handled;
};
