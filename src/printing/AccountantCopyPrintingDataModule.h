// The accountant-copy printing module: the accountant's copy of a settled order.
#pragma once

#include "printing/PrintingScope.h"
#include "reporting/ReceiptTypes.h"
#include "reporting/ReportOutputService.h"
#include "reporting/ReportRenderer.h"

#include <QObject>
#include <QString>

// Prints the accountant's copy of a settled order (not force-closed): the order, its item aggregate and its
// payments per account, read in one read-only snapshot that ends before anything is printed, on the station's
// printer (the preview in training mode). Answers with a TReceiptResult and never throws; main thread only, one
// copy at a time. "OK" means the copy is on its way through the scope's spooler; what the printer makes of it
// reaches the cashier later.
class TAccountantCopyPrintingDataModule : public QObject
{
    Q_OBJECT
public:
    explicit TAccountantCopyPrintingDataModule(TPrintingScopeProvider scope, QObject *parent = nullptr);
    ~TAccountantCopyPrintingDataModule() override;

    // With ForcePrint false the copy is printed only when the receipt settings ask for accountant copies.
    // `Notice`: what the cashier is told, before the printer's reason, should the copy fail or wait.
    TReceiptResult PrintAccountantCopy(qint64 MasterID, bool ForcePrint, const TPaperNotice &Notice = {});

    // The template: rep_AccountantCheck.fr3 in the receipt language's folder ("en" for any other setting).
    virtual QString GetTemplatePath() const;
    virtual TReportOutputResult OutputPreparedReport(bool Preview);

    const TReportRenderer &rep_Check() const { return m_report; }
    const TPrintingScope &scope() const { return m_scope; }

private:
    void run(qint64 MasterID, bool ForcePrint, TReceiptResult &result);
    void finish(TReceiptResult &result);

    TPrintingScopeProvider m_scopeProvider;
    TPrintingScope m_scope;
    TReportRenderer m_report;
    bool m_busy = false;
    bool m_readBegun = false;
    bool m_readCommitted = false;
    bool m_outputRequested = false;
    TPaperNotice m_notice;
    QString m_caption;
};
